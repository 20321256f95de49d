#pragma once

// "Backup The Project": asks for a target folder, a zip file name and optional comments, then zips
// the project on a thread of its own while the user goes on working; a toast or an error box tells
// the outcome.

#include "ui/FormBase.h"

#include <QDateTime>

#include <functional>
#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
struct TBackupParams;

class TfrmBackup : public TfrmBaseDialog
{
    Q_OBJECT
public:
    /// `aProjectFolder` is zipped; `aLastBackupTarget` (may be empty) is proposed as the target.
    TfrmBackup(const QString& aProjectFolder, const QString& aLastBackupTarget, const QDateTime& aLocalNow,
               QWidget* parent = nullptr);

    /// The parameters as entered.
    TBackupParams Params() const;
    /// Opens the target folder in the file manager, or tells that it does not exist.
    void RevealTarget();

    QLineEdit* edtTargetFolder = nullptr;
    QToolButton* btnChooseFolder = nullptr;
    QLineEdit* edtZipFileName = nullptr;
    QPushButton* btnReveal = nullptr;
    QPlainTextEdit* memComments = nullptr;

private:
    QString FProjectFolder;
};

namespace BackupFormU {
/// Shows the dialog for the workspace's project; on "Backup" remembers the target in the cached
/// project row and starts the backup in the background.
void ShowBackupDialog(TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                      TWorkSpaceContext* aWorkspaceCtx);
/// Runs the backup on a thread of its own and hands the outcome to `onDone` on the UI thread (not
/// called while the program is closing).
void StartBackup(std::shared_ptr<TBackupParams> aParams, std::function<void(const TBackupParams&, bool)> onDone);
/// The outcome as the user sees it: a toast on success, an error box with the code on failure.
void ShowBackupOutcome(const TBackupParams& aParams, bool aOk);
} // namespace BackupFormU
