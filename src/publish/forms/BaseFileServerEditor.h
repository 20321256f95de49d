#pragma once

// The remote server settings editors: a modal dialog over one publish target's settings (server,
// port, user, password, remote root folder, website address) that can test the connection and
// create the remote root folder on a worker. A test works on a copy made from the boxes: the edited
// settings change only on Save. An SFTP server whose host key is not recorded yet is shown with its
// fingerprint, and recorded only when the user accepts it.

#include "data/publish/PublishTypes.h"
#include "publish/upload/FileServerSettingsEdit.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QSpinBox;
class TAppContext;
class TWorkSpaceContext;
class TfraQzActionStatusbar;

class TfrmBaseFileServerEditor : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmBaseFileServerEditor(QWidget* aParent = nullptr);
    ~TfrmBaseFileServerEditor() override;

    void SetContext(TAppContext* aAppCtx, TWorkSpaceContext* aWorkspaceCtx);
    /// The settings edited (not owned); the boxes are loaded from them.
    void SetSettings(TPublishSettings* aSettings);
    virtual TFileServerProtocol GetFileServerProtocol() const { return TFileServerProtocol::fspNone; }

    /// The boxes' values.
    TFileServerEditValues Values() const;
    /// False with a message at the first box that fails (when asked to show it).
    bool ValidateInput(bool aShowMessages);
    /// Tests the connection (and creates the remote folder) on a worker over a copy of the boxes.
    void StartConnectionTestThread(bool aEnsureRemoteDirExists);
    /// Shows a test's state in the status frame; the buttons are usable again unless it is working.
    void ShowTestState(const QString& aText, TActionState aState);
    /// The question shown for an SFTP server whose key is not recorded yet (not shown yet).
    QMessageBox* CreateHostKeyPrompt(const TConnectionTestResult& aResult);

    /// Runs a connection test job; by default on the application's thread pool, else a thread of its
    /// own. Tests replace it.
    using TJobRunner = std::function<void(std::function<void(const std::function<bool()>& isStopped)>)>;
    void SetJobRunner(TJobRunner aRunner) { FRunJob = std::move(aRunner); }
    /// Answers the host key question; by default the prompt is shown modally. Tests replace it.
    void SetHostKeyDecider(std::function<bool(const TConnectionTestResult&)> aDecider)
    {
        FDecideHostKey = std::move(aDecider);
    }

    QLineEdit* edtHost = nullptr;
    QSpinBox* edtPort = nullptr;
    QLineEdit* edtUserName = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLineEdit* edtRemoteFolder = nullptr;
    QPushButton* btnEnsureRemoteRootDirExist = nullptr;
    QLineEdit* edtWebUrl = nullptr;
    QWidget* pnlTestCnnStatus = nullptr;
    TfraQzActionStatusbar* fraConnectionTestStatus = nullptr;
    QPushButton* btnTestConnection = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void LoadFromSettings();
    void SaveToSettings();
    /// Called by the subclass constructor: the caption and the protocol's defaults.
    void InitForProtocol(const QString& aCaption);
    void resizeEvent(QResizeEvent* aEvent) override;
    void showEvent(QShowEvent* aEvent) override;

private:
    void UpdateEnsureButton();
    void HandleTestResult(const TConnectionTestResult& aResult, bool aEnsure);
    /// Gives the status strip the height its wrapped text needs at the strip's width.
    void FitStatusText();

    TAppContext* FAppCtx = nullptr;
    TWorkSpaceContext* FWorkspaceCtx = nullptr;
    TPublishSettings* FSettings = nullptr;
    TJobRunner FRunJob;
    std::function<bool(const TConnectionTestResult&)> FDecideHostKey;
    int FStatusBaseHeight = 0;
};

class TfrmFtpServerEditor : public TfrmBaseFileServerEditor
{
    Q_OBJECT
public:
    explicit TfrmFtpServerEditor(QWidget* aParent = nullptr);
    TFileServerProtocol GetFileServerProtocol() const override { return TFileServerProtocol::fspFTP; }
};

class TfrmSftpServerEditor : public TfrmBaseFileServerEditor
{
    Q_OBJECT
public:
    explicit TfrmSftpServerEditor(QWidget* aParent = nullptr);
    TFileServerProtocol GetFileServerProtocol() const override { return TFileServerProtocol::fspSFTP; }
};

namespace FileServerEditors {
/// A new editor of the class a file server names (`GetEditorFormClass`); null for an unknown name.
TfrmBaseFileServerEditor* Create(const QString& aFormClass, QWidget* aParent);
} // namespace FileServerEditors
