#include "ui/QzUiHooks.h"

#include "foundation/QzAppHooks.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzShellUtils.h"
#include "foundation/QzSysUtils.h"
#include "foundation/AppBaseException.h"
#include "ui/QzHtmlUtils.h"
#include "ui/QzUiUtils.h"
#include "foundation/QzCallbackGuard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QUrl>

namespace QzUiHooks {

void Install()
{
    QzAppHooks::SetBusyCursorHook(
        [](bool busy, bool enabled) { return QzUiUtils::SetScreenBusyCursor(busy, enabled); });
    QzAppHooks::SetErrorBoxHook([](const QString& message) { QzUiUtils::MsgBoxErr(message); });
    QzAppHooks::SetRedSpanHook([](const QString& content, const QString& extraStyles) {
        return TQzHtmlUtils::WrapAsRedSpan(content, extraStyles);
    });
    QzFileUtils::SetFolderDialogHook([](const QzFileUtils::TFolderDialogRequest& r) {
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
    });
    QzSysUtils::SetClipboardHook([](const QString& text) {
        auto put = [text] {
            QClipboard* cb = QGuiApplication::clipboard();
            if (!cb)
                throw EAppBaseException(QStringLiteral("No clipboard"));
            cb->setText(text);
        };
        // the clipboard belongs to the UI thread; only the calling worker waits for it
        if (!QzUiUtils::RunOnUiThreadAndWait(put))
            throw EAppBaseException(QStringLiteral("The clipboard is not available while the program closes"));
    });
    // From the moment the program starts closing, boxes asked for by workers go to the log and a
    // worker waiting for one goes on, so the shutdown never waits for a box nobody will see.
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(
            app, &QCoreApplication::aboutToQuit, app,
            QzCallbackGuard::Guard(QStringLiteral("QzUiHooks"), [] { QzUiUtils::SetProgramClosing(true); }));
    QzShellUtils::SetOpenUrlHook([](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); });
}

} // namespace QzUiHooks
