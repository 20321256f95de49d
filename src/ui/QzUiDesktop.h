#pragma once

// What the widget kit gives the program's host on a desktop: the busy cursor, the error box, the
// folder picker, the clipboard, opening links with the desktop's programs, and the red HTML span.
// The program's host takes them by deriving through TQzUiDesktop; tests of forms install a host
// without them, so no modal box or folder dialog waits for a user who is not there.
//
//     class TProgramHost : public TQzUiDesktop<TMyUiApplication> { ... };

#include "foundation/QzAppHost.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace QzUiDesktop {

bool SetScreenBusyCursor(bool busy, bool enabled);
/// An error box; from a worker it is shown on the UI thread while the worker goes on.
void MsgBoxErr(const QString& message);
QString WrapAsRedSpan(const QString& content, const QString& extraStyles);
/// Qt's folder dialog; empty when cancelled.
QString ChooseFolder(const QzFileUtils::TFolderDialogRequest& request);
/// The clipboard belongs to the UI thread: a worker waits for it there. Throws when it cannot.
void SetClipboardText(const QString& text);
bool OpenUrl(const QString& url);
/// From the moment the program starts closing, boxes asked for by workers go to the log and a worker
/// waiting for one goes on, so the shutdown never waits for a box nobody will see. Call once, after
/// the application object exists.
void WatchProgramClosing();
/// Starts the connection to the desktop's session bus on a worker, at once. The widget kit's
/// accessibility bridge connects to it, and waits for it, when the first widget names itself to
/// assistive tools, which the first window's tab strip does before the window is shown; without a
/// running bus the connection first starts and waits for the bus's launcher. Started early, that
/// wait overlaps the rest of the start-up. Call once, after the application object exists; later
/// users of the bus get the same connection. False when no connection was started (no
/// application object, no bus address in the environment, or a second call).
bool ConnectSessionBusInBackground();

/// Loads the image format plugins on a worker. The first image read from a file (the first icon
/// the start page draws) otherwise loads every one of them on the UI thread, before the built-in
/// reader gets the file: a tenth of the time to the first window. Started early, the load overlaps
/// the rest of the start-up. Call once, after the application object exists; false when nothing
/// was started (no application object, or a second call).
bool LoadImageFormatsInBackground();

/// Reads the system's font configuration and font caches (fontconfig's, a few milliseconds) on a
/// thread of its own. It needs no application object, so it can start at the top of main() and
/// overlap the application object's making; the widget kit's font list, read later, then finds it
/// read. The thread is joined when the program ends. False on a second call.
bool LoadFontConfigurationInBackground();

/// Drops a double click whose first click went to another widget. A click can change what is under
/// the mouse: a recent project opened by a click on the start page puts the project's outline there,
/// and the second click of a writer's habitual double click then reaches the outline as a double
/// click, which opens whatever row it falls on. Installed on the application object by
/// `IgnoreStrayDoubleClicks`; a double click whose two clicks reach one widget (or its parents, as
/// mouse events travel up) goes through unchanged.
class TQzStrayDoubleClickFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> FPressed;
};

/// Installs one `TQzStrayDoubleClickFilter` on the application object. Call once, after the
/// application object exists; false when there is none, or on a second call.
bool IgnoreStrayDoubleClicks();

} // namespace QzUiDesktop

template <class TBase>
class TQzUiDesktop : public TBase
{
public:
    bool SetScreenBusyCursor(bool busy, bool enabled) override
    {
        return QzUiDesktop::SetScreenBusyCursor(busy, enabled);
    }
    void MsgBoxErr(const QString& message) override { QzUiDesktop::MsgBoxErr(message); }
    QString WrapAsRedSpan(const QString& content, const QString& extraStyles) override
    {
        return QzUiDesktop::WrapAsRedSpan(content, extraStyles);
    }
    QString ChooseFolder(const QzFileUtils::TFolderDialogRequest& request) override
    {
        return QzUiDesktop::ChooseFolder(request);
    }
    bool HasClipboard() override { return true; }
    void SetClipboardText(const QString& text) override { QzUiDesktop::SetClipboardText(text); }
    bool OpenUrl(const QString& url) override { return QzUiDesktop::OpenUrl(url); }
};
