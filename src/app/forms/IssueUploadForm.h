#pragma once

// "Software Error Report": the error that reached the crash reporter, with the whole report, and the
// choice to upload it, copy it for an e-mail, ignore it or end the program.

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
struct TEndUserBug;
class TIssueUploadThread;

class TfrmIssueUpload : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmIssueUpload(std::shared_ptr<TEndUserBug> aBug, QWidget* parent = nullptr);

    /// "&Upload": asks for the e-mail address, drops the screenshot when unticked and hands the
    /// report to an upload thread, which is started by `StartUpload`.
    void Upload();
    /// Replaces the e-mail box (tests): answers false for Cancel.
    std::function<bool(QString& email)> AskEmail;
    /// Replaces how the upload is started (tests).
    std::function<void(std::shared_ptr<TIssueUploadThread>)> StartUpload;
    /// Replaces how the program ends on "&Terminate" (tests).
    std::function<void()> Terminate;

    QLabel* lblErrorTitle = nullptr;
    QLabel* lblErrorMsg = nullptr;
    QLabel* lblDetailsTitle = nullptr;
    QPlainTextEdit* memDetails = nullptr;
    QLabel* lblServerAddr = nullptr;
    QLabel* lblSupportEmail = nullptr;
    QPushButton* btnUpload = nullptr;
    QPushButton* btnIgnore = nullptr;
    QPushButton* btnTerminate = nullptr;
    QPushButton* btnCopy = nullptr;
    QCheckBox* chkIncludeScreenshot = nullptr;

private:
    std::shared_ptr<TEndUserBug> FBug;
};

namespace IssueUploadForm {
/// A PNG of the program's own visible windows in Base64 (empty when there is none).
QString GrabScreenshotBase64();
/// Shows the dialog for the report (UI thread).
void ShowIssueUploadDialog(std::shared_ptr<TEndUserBug> aBug);
} // namespace IssueUploadForm
