#pragma once

// Whether the keyboard is the program's or the documents' shown in the office's windows. Those
// windows live inside the program's own, and the office takes the keys typed there for the document
// it shows even when the program's window holds the X input focus. While the program holds the
// keyboard, each shown document drops every key before it reaches its text or the office's shortcuts;
// a click into a document's window gives the keyboard back to the documents.

#include <QString>
#include <QtCore/qnamespace.h>

#include <functional>

namespace OfficeKeyboard {
/// The program's widgets hold the keyboard (true) or the documents do (false). Any thread.
void SetHeldByProgram(bool held);
bool IsHeldByProgram();

/// A key a document dropped because the program held the keyboard, as Qt names it: the writer typed
/// it for the program, but the office got it (its window inside ours kept the X input focus it took
/// while it loaded, or the pointer stood over it).
struct TProgramKey
{
    bool Press = true; // a press, or a release
    int Key = 0;       // Qt::Key; 0 when the office named no key
    Qt::KeyboardModifiers Modifiers;
    QString Text;
};

/// The office's key, as its toolkit gives it (css::awt::KeyEvent's KeyCode, KeyChar and Modifiers),
/// named as Qt names it.
TProgramKey ProgramKeyOf(bool press, int officeKeyCode, char16_t keyChar, int officeModifiers);

/// Takes the keys the documents drop while the program holds the keyboard; called on the office's
/// threads, once for each dropped press and release, in the order they were typed. Empty: they go
/// nowhere. Replacing or clearing it waits for a call in progress.
using TProgramKeyReceiver = std::function<void(const TProgramKey&)>;
void SetProgramKeyReceiver(TProgramKeyReceiver receiver);
/// Hands a dropped key to the receiver (the documents' gates call it).
void HandToProgram(const TProgramKey& key);

/// Tells whether the X input focus is on a window of the office inside one of the program's windows,
/// which is a shown document's (the office's questions are windows of their own). Asked on the
/// office's threads when the office names none of the documents' windows as its active one: it makes
/// a window it was given the X focus active a moment later, and a key typed in that moment is already
/// there. Empty: no document has the focus. Replacing or clearing it waits for a call in progress.
using TDocumentFocusProbe = std::function<bool()>;
void SetDocumentFocusProbe(TDocumentFocusProbe probe);
bool DocumentHasTheXFocus();
} // namespace OfficeKeyboard
