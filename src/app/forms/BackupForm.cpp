/*
 * Asks where a project backup should go and writes the zip on a background thread.
 * `ShowBackupDialog` runs the dialog modally, copies its fields into a `TBackupParams` and hands
 * that to `StartBackup`. The worker puts any error into the same object and queues the outcome to
 * the application object's thread, where `ShowBackupOutcome` reports it. No lock guards the
 * parameters, so the UI side must leave them alone from the start of the thread until the
 * callback.
 */
#include "app/forms/BackupForm.h"
#include "foundation/QzOwnedThreads.h"

#include "foundation/QzFileUtils.h"
#include "app/AppContext.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/IMainTabs.h"
#include "app/ZipBackupMgr.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzShellUtils.h"
#include "ui/QzUIScaleHelper.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <thread>

using QzAppHooks::Tr;

TfrmBackup::TfrmBackup(const QString& aProjectFolder, const QString& aLastBackupTarget, const QDateTime& aLocalNow,
                       QWidget* parent)
    : TfrmBaseDialog(parent), FProjectFolder(aProjectFolder)
{
    setObjectName(QStringLiteral("frmBackup"));
    setWindowTitle(QStringLiteral("Backup The Project"));
    btnOK->setText(QStringLiteral("&Backup"));

    auto* v = new QVBoxLayout(pnlClientBody);
    v->addWidget(new QLabel(QStringLiteral("Backup to folder:"), pnlClientBody));
    auto* row = new QHBoxLayout();
    edtTargetFolder = new QLineEdit(pnlClientBody);
    edtTargetFolder->setObjectName(QStringLiteral("edtTargetFolder"));
    btnChooseFolder = new QToolButton(pnlClientBody);
    btnChooseFolder->setText(QStringLiteral("..."));
    btnChooseFolder->setToolTip(Tr("lngOpenAFolder", "Open a folder"));
    row->addWidget(edtTargetFolder, 1);
    row->addWidget(btnChooseFolder);
    v->addLayout(row);
    v->addWidget(new QLabel(QStringLiteral("Target zip file name:"), pnlClientBody));
    auto* row2 = new QHBoxLayout();
    edtZipFileName = new QLineEdit(pnlClientBody);
    edtZipFileName->setObjectName(QStringLiteral("edtZipFileName"));
    btnReveal = new QPushButton(QStringLiteral("&Locate..."), pnlClientBody);
    btnReveal->setToolTip(QStringLiteral("Locate the backup target .zip file in the file manager"));
    row2->addWidget(edtZipFileName, 1);
    row2->addWidget(btnReveal);
    v->addLayout(row2);
    v->addWidget(new QLabel(QStringLiteral("Comments (Optional. Will be saved as comment of the target zip file):"),
                            pnlClientBody));
    memComments = new QPlainTextEdit(pnlClientBody);
    memComments->setObjectName(QStringLiteral("memComments"));
    v->addWidget(memComments, 1);

    edtTargetFolder->setText(aLastBackupTarget.isEmpty() ? QFileInfo(aProjectFolder).absolutePath()
                                                         : aLastBackupTarget);
    // The project folder's parent: "/a/Novel" and "/a/Novel/" both give "/a".
    if (aLastBackupTarget.isEmpty()) {
        // Replaces the text set above. Without the trimming, "/a/Novel/" would give "/a/Novel",
        // the project folder itself, because QFileInfo takes what follows the last slash as the
        // file name.
        edtTargetFolder->setText(QFileInfo(QzFileUtils::RemoveTrailingPathDelimiters(aProjectFolder)).absolutePath());
    }
    // Only a proposal: the field stays editable, and `Params` takes whatever it holds in the end.
    edtZipFileName->setText(TZipBackupMgr::ProposeZipFileName(aProjectFolder, aLocalNow));
    resize(UIScaleHelper().ScaleControlSize(620), UIScaleHelper().ScaleControlSize(380));

    connect(btnChooseFolder, &QToolButton::clicked, this, QzCallbackGuard::Guard(QStringLiteral("backup"), [this] {
                const QString dir = QFileDialog::getExistingDirectory(this, Tr("lngOpenAFolder", "Open a folder"),
                                                                      edtTargetFolder->text());
                // Cancel answers an empty string, which must not wipe the folder already entered.
                if (!dir.isEmpty())
                    edtTargetFolder->setText(dir);
            }));
    connect(btnReveal, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("backup"), [this] { RevealTarget(); }));
}

TBackupParams TfrmBackup::Params() const
{
    // Reads the controls at the time of the call, without trimming or checking: an empty name or a
    // missing folder is passed on as typed. The error fields keep their defaults for the worker to
    // fill.
    TBackupParams p;
    p.ProjectFolder = FProjectFolder;
    p.Remarks = memComments->toPlainText();
    p.DestZipFileName = edtZipFileName->text();
    p.BackupTarget = edtTargetFolder->text();
    return p;
}

void TfrmBackup::RevealTarget()
{
    const QString folder = edtTargetFolder->text();
    // A path that names a plain file also ends here, since isDir is true for folders only.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        TAppUtils::ShowToast(
            Tr("lngBackupFolderXNotExit", "The backup folder does NOT exist: %s").replace(QStringLiteral("%s"), folder),
            TNotificationType::ntError, 5000);
        return;
    }
    QzShellUtils::ShellOpen(folder, true, false);
}

namespace BackupFormU {

void StartBackup(std::shared_ptr<TBackupParams> aParams, std::function<void(const TBackupParams&, bool)> onDone)
{
    // Null when there is no application object; the backup then still runs, but nobody is told the
    // outcome.
    QObject* context = QCoreApplication::instance();
    // Joined at the program's end: a backup under way is finished, not cut off with half a zip.
    QzOwnedThreads::Start(QStringLiteral("backup"), [aParams, onDone, context] {
        // Stays false when the manager's constructor or the backup itself throws, so a throw is
        // reported like any other failure.
        bool ok = false;
        try {
            TZipBackupMgr mgr(aParams->BackupTarget);
            ok = mgr.ExecuteBackup(*aParams);
        } catch (const std::exception& e) {
            // A code set before the throw is kept, otherwise -1 stands in: 5 stays 5, 0 becomes
            // -1. The error box therefore does not show code 0 for a backup that threw.
            aParams->ErrorCode = aParams->ErrorCode ? aParams->ErrorCode : -1;
            aParams->ErrorMsg = QString::fromUtf8(e.what());
        }
        if (!context)
            return;
        // Queued, so the worker does not wait for the UI and `onDone` may touch widgets. The
        // lambda holds its own share of the parameters, which keeps them alive after the thread
        // has ended.
        QMetaObject::invokeMethod(context,
                                  QzCallbackGuard::Guard(QStringLiteral("backup"),
                                                         [aParams, onDone, ok] {
                                                             // Tested on delivery rather than when queued: a
                                                             // program that began to close in between drops the
                                                             // outcome.
                                                             if (!AppGlobals::IsAppClosing() && onDone)
                                                                 onDone(*aParams, ok);
                                                         }),
                                  Qt::QueuedConnection);
    });
}

void ShowBackupOutcome(const TBackupParams& aParams, bool aOk)
{
    // Success is a toast that passes by itself, failure a prompt. The prompt shows the code only,
    // for example -1 after an exception; `ErrorMsg` is not part of it.
    if (aOk)
        TAppUtils::ShowToast(Tr("lngBackupToZipDone", "Backup is done!"), TNotificationType::ntSuccess, 5000);
    else
        TAppUtils::Prompt(TPromptKind::pkError,
                          Tr("lngBackupToZipFailed", "Backup failed! Error code: %d")
                              .replace(QStringLiteral("%d"), QString::number(aParams.ErrorCode)));
}

void ShowBackupDialog(TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                      TWorkSpaceContext* aWorkspaceCtx)
{
    // Without a context, a workspace or an open project there is nothing to back up, and the call
    // returns without a message.
    if (!aAppCtx || !aWorkspaceCtx || aWorkspaceCtx->ProjectFolder().isEmpty())
        return;
    const QString prj = aWorkspaceCtx->ProjectFolder();
    // May be null. The dialog then proposes the project's parent folder, and the chosen target is
    // not remembered.
    std::shared_ptr<TSQLProjectData> row =
        aAppCtx->ProjectDbMgr ? aAppCtx->ProjectDbMgr->GetCachedProjectData(prj, true) : nullptr;
    TfrmBackup dlg(prj, row ? row->LastBackupTarget : QString(), QDateTime::currentDateTime());
    dlg.SetWorkspaceCtx(aWorkspaceCtx);
    dlg.SetMainTabsFormIntf(aMainTabsFormIntf);
    // Any result but 1 leaves with the cached row untouched and no thread started. The cast gives
    // a null parent when the tabs object is missing or is not a widget.
    if (dlg.ShowDialog(aAppCtx, dynamic_cast<QWidget*>(aMainTabsFormIntf.get())) != 1)
        return;
    // Copied out of the dialog, which dies with this function, into a shared object that the
    // worker can hold for longer.
    auto params = std::make_shared<TBackupParams>(dlg.Params());
    if (row) {
        // Kept in the cached row; stored with the row's next write.
        row->LastBackupTarget = params->BackupTarget;
        // The time of the start, not of the end, and in UTC, whereas the zip name is proposed from
        // local time.
        row->LastBackupTime = QDateTime::currentDateTimeUtc();
    }
    TAppUtils::ShowToast(Tr("lngBackingPrjInBackground", "Backing up the project in background, wait..."),
                         TNotificationType::ntInfo, 5000);
    // From here on the parameters belong to the worker until the outcome arrives, so read or
    // change them before this line.
    StartBackup(params, &ShowBackupOutcome);
}

} // namespace BackupFormU
