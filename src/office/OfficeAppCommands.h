#pragma once

// The office's commands that act on the office as a whole rather than on the document in hand:
// quitting it, opening or making other documents in windows of its own, closing the window. In a
// document shown by the program they are taken from the office: one office serves every tab, so its
// Quit would end every open document, and a document it opened itself would live outside the
// program. Closing the document is the tab's business, so that it saves as the tab does.

#include <QString>
#include <QStringList>

namespace OfficeAppCommands {

enum class TCommandKind : int {
    ckKeep,   ///< a command of the document: the office runs it
    ckDrop,   ///< a command of the office as a whole: nothing happens
    ckClose,  ///< closes the document or its window: handed to the program
    ckRefuse, ///< not run in a shown document: the program tells the user why
};

/// What becomes of a command URL dispatched in a shown document's frame (".uno:Quit",
/// "private:factory/swriter", "file:///…"). Arguments after "?" are not looked at.
TCommandKind Classify(const QString& commandUrl);

/// Wildcard patterns that cover every command `Classify` does not keep (and some it keeps): the
/// office asks the program only about these, and runs everything else on its own.
QStringList InterceptedPatterns();

} // namespace OfficeAppCommands
