#include "ui/QzUiDesktop.h"

#include "foundation/AppBaseException.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzFileOps.h"
#include "ui/QzHtmlUtils.h"
#include "ui/QzUiUtils.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QBuffer>
#include <QImageReader>
#include <QThreadPool>
#include <QUrl>

#include <atomic>
#include <thread>

#include <fontconfig/fontconfig.h>

namespace QzUiDesktop {

bool SetScreenBusyCursor(bool busy, bool enabled)
{
    return QzUiUtils::SetScreenBusyCursor(busy, enabled);
}

void MsgBoxErr(const QString& message)
{
    QzUiUtils::MsgBoxErr(message);
}

QString WrapAsRedSpan(const QString& content, const QString& extraStyles)
{
    return TQzHtmlUtils::WrapAsRedSpan(content, extraStyles);
}

QString ChooseFolder(const QzFileUtils::TFolderDialogRequest& r)
{
    QFileDialog dlg(qobject_cast<QWidget*>(r.Owner), r.Caption, r.StartFolder);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    // the older picker is the one that can make a new folder; Qt's own dialog can in both cases
    if (!r.OkButtonText.isEmpty())
        dlg.setLabelText(QFileDialog::Accept, r.OkButtonText);
    if (!r.FileNameText.isEmpty())
        dlg.selectFile(r.FileNameText);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().first();
}

void SetClipboardText(const QString& text)
{
    auto put = [text] {
        QClipboard* cb = QGuiApplication::clipboard();
        if (!cb)
            throw EAppBaseException(QStringLiteral("No clipboard"));
        cb->setText(text);
    };
    if (!QzUiUtils::RunOnUiThreadAndWait(put))
        throw EAppBaseException(QStringLiteral("The clipboard is not available while the program closes"));
}

bool OpenUrl(const QString& url)
{
    return QDesktopServices::openUrl(QUrl(url));
}

void WatchProgramClosing()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(
            app, &QCoreApplication::aboutToQuit, app,
            QzCallbackGuard::Guard(QStringLiteral("QzUiDesktop"), [] { QzUiUtils::SetProgramClosing(true); }));
}

bool ConnectSessionBusInBackground()
{
    static std::atomic<bool> started{false};
    // Without an address the bus library starts the bus's launcher by forking this process; forked
    // from a worker, while other threads hold the allocator's locks, the child can hang for good.
    // The kit then connects on the UI thread, as it would anyway.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    if (!QCoreApplication::instance() || started.exchange(true))
        return false;
    // Qt's own pool: the application object waits for it as it goes, and the task touches nothing
    // of ours. The connection it makes is the process's shared session-bus connection.
    QThreadPool::globalInstance()->start([] { (void)QDBusConnection::sessionBus().isConnected(); });
    return true;
}

bool LoadImageFormatsInBackground()
{
    static std::atomic<bool> started{false};
    if (!QCoreApplication::instance() || started.exchange(true))
        return false;
    QThreadPool::globalInstance()->start([] {
        // A reader asked for a format with no plugin of its own asks every plugin first: each one
        // is loaded then, and stays loaded for the rest of the run.
        QBuffer none;
        none.open(QIODevice::ReadOnly);
        QImageReader reader(&none, QByteArrayLiteral("png"));
        (void)reader.canRead();
    });
    return true;
}

bool TQzStrayDoubleClickFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::MouseButtonPress) {
        // A press the widget leaves travels to its parents: the first one to see it is the one
        // under the mouse.
        if (!FPressed || !widget->isAncestorOf(FPressed))
            FPressed = widget;
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        const bool sameChain = FPressed && (FPressed == widget || widget->isAncestorOf(FPressed));
        if (!sameChain)
            return true; // the first click went elsewhere, or its widget is gone
    }
    return false;
}

bool IgnoreStrayDoubleClicks()
{
    static std::atomic<bool> installed{false};
    if (!QCoreApplication::instance() || installed.exchange(true))
        return false;
    QCoreApplication::instance()->installEventFilter(new TQzStrayDoubleClickFilter(QCoreApplication::instance()));
    return true;
}

bool LoadFontConfigurationInBackground()
{
    static std::atomic<bool> started{false};
    if (started.exchange(true))
        return false;
    // fontconfig makes its configuration once, whichever thread asks first; the widget kit's own
    // call later takes the one made here.
    static std::jthread reader([] { (void)FcInit(); });
    return true;
}

} // namespace QzUiDesktop
