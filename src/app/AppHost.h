#pragma once

// The application core's part of the program's host (IQzAppHost, with the data layer's IDataHost):
// what the core asks of the forms
// and the workspace above it: short notifications, message boxes, the alerts and dialogs of the
// context's system services, and the event bus of an open project. The program's one host object
// implements it (with the widget kit's IQzUiApplication) and is installed with QzAppHost::Install.
// Without one, and in tests that install none, this base answers as a program without forms would:
// a toast or alert is logged, every question is answered No, a dialog answers mrNone, and a
// workspace has no bus, so nothing doubtful happens unasked.

#include "data/DataHost.h"
#include "foundation/QzUtils.h"

#include <QString>

#include <memory>

class TQzEventBus;
class TWorkSpaceContext;
enum class TAlertType : int;
enum class TMsgDlgType : int;

/// How a message is shown: an error or information box (the answer is ignored), a warning with OK
/// and Cancel, or a question with Yes and No (OK/Yes answer True).
enum class TPromptKind : int { pkError, pkInfo, pkWarning, pkQuestion };

class IAppHost : public virtual IDataHost
{
public:
    /// Shows a short notification (any thread).
    virtual void ShowToast(const QString& text, TNotificationType type, int durationMs);
    /// Shows a message box of the kind; answers True for OK or Yes.
    virtual bool Prompt(TPromptKind kind, const QString& text);
    /// The event bus of an open project's workspace; null when it has none.
    virtual TQzEventBus* WorkspaceBusOf(TWorkSpaceContext* ws);
    /// The system services' alert (a toast) and modal dialog (answers the modal result).
    virtual void ShowAlert(const QString& text, TAlertType type);
    virtual int ShowDlg(const QString& text, TMsgDlgType type, int buttons);
};

namespace AppHost {
/// The installed host's application-core part (any thread; kept alive while held), or the base
/// answers while the installed host is none or no IAppHost.
std::shared_ptr<IAppHost> Get();
} // namespace AppHost
