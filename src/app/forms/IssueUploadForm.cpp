/*
 * Shows an error report and lets the user upload it, copy it, ignore it or end the program.
 * `ShowIssueUploadDialog` takes the screenshot before the dialog exists, so the dialog is not on
 * the picture, and then runs it modally. The constructor fills the controls from the report and
 * the global settings and sets defaults for three replaceable functions, `AskEmail`, `StartUpload`
 * and `Terminate`. `Upload` completes the report, closes the dialog and passes the report to an
 * upload thread.
 */
#include "app/forms/IssueUploadForm.h"

#include "app/AppUtils.h"
#include "app/IssueUpload.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzShellUtils.h"

#include <QApplication>
#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <unistd.h>

// `aBug` must not be null, as its texts are read without a check. The report is shared, not
// copied: what `Upload` changes, every other holder sees.
TfrmIssueUpload::TfrmIssueUpload(std::shared_ptr<TEndUserBug> aBug, QWidget* parent)
    : QDialog(parent), FBug(std::move(aBug))
{
    setObjectName(QStringLiteral("frmIssueUpload"));
    setWindowTitle(TIssueUploadGlobalSettings::ProductName + u' ' + TIssueUploadGlobalSettings::ProductVerDigits);
    auto* v = new QVBoxLayout(this);
    lblErrorTitle = new QLabel(
        QStringLiteral(
            "Sorry but the software encountered an error.You are advised to upload the error messages to our "
            "server.<b> Don't worry about privacy</b>, we'll use it for bugfixing only, all the included "
            "text are shown below."),
        this);
    lblErrorTitle->setWordWrap(true);
    lblErrorTitle->setTextFormat(Qt::RichText);
    lblErrorMsg = new QLabel(FBug->ErrorMsg, this);
    lblErrorMsg->setWordWrap(true);
    // Error texts may contain angle brackets, which a label left to detect the format could take
    // for markup and swallow.
    lblErrorMsg->setTextFormat(Qt::PlainText);
    QFont bold = lblErrorMsg->font();
    bold.setBold(true);
    lblErrorMsg->setFont(bold);
    lblDetailsTitle = new QLabel(QStringLiteral("Details:"), this);
    memDetails = new QPlainTextEdit(FBug->RawTextByExceptionCatcher, this);
    memDetails->setReadOnly(true);
    // Shows the actions added to the widget, here the copy action, in place of the editor's
    // standard menu.
    memDetails->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copyAll = new QAction(QStringLiteral("Copy All Error Messages"), memDetails);
    memDetails->addAction(copyAll);
    lblServerAddr = new QLabel(this);
    lblSupportEmail = new QLabel(this);
    for (QLabel* l : {lblServerAddr, lblSupportEmail}) {
        l->setTextFormat(Qt::RichText);
        l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        l->setWordWrap(true);
    }
    // Escaped because the text goes into a rich text label, where a bare ampersand or angle
    // bracket would be read as markup.
    const QString server = TIssueUploadGlobalSettings::ServerUri.toHtmlEscaped();
    if (!server.isEmpty())
        lblServerAddr->setText(
            QStringLiteral("The bug report will be uploaded to <a href = '%1'>%1</a> <b>encrypted</b>.").arg(server));
    const QString mail = TIssueUploadGlobalSettings::SupportEmail.toHtmlEscaped();
    if (!mail.isEmpty())
        lblSupportEmail->setText(
            QStringLiteral(
                "If you prefer to send the error messages using email, send it to <a href='mailto:%1'>%1</a>.")
                .arg(mail));
    // A setting left empty hides its whole line, so no sentence with a blank address appears.
    lblServerAddr->setVisible(!server.isEmpty());
    lblSupportEmail->setVisible(!mail.isEmpty());

    v->addWidget(lblErrorTitle);
    v->addWidget(lblErrorMsg);
    v->addWidget(lblDetailsTitle);
    v->addWidget(memDetails, 1);
    v->addWidget(lblServerAddr);
    v->addWidget(lblSupportEmail);
    auto* bar = new QHBoxLayout();
    chkIncludeScreenshot = new QCheckBox(QStringLiteral("Screenshot"), this);
    chkIncludeScreenshot->setToolTip(QStringLiteral("Include screenshot of the program (not your entire desktop)"));
    chkIncludeScreenshot->setChecked(true);
    btnUpload = new QPushButton(QStringLiteral("&Upload"), this);
    btnUpload->setToolTip(QStringLiteral("Upload the error messages to our support server."));
    btnUpload->setDefault(true);
    btnCopy = new QPushButton(QStringLiteral("&Copy"), this);
    btnCopy->setToolTip(QStringLiteral("Copy the error messages to clipboard, along with our support email address."));
    btnIgnore = new QPushButton(QStringLiteral("&Ignore Error"), this);
    btnIgnore->setToolTip(QStringLiteral("Ignore this error and continue the execution of the program."));
    btnTerminate = new QPushButton(QStringLiteral("&Terminate"), this);
    btnTerminate->setToolTip(QStringLiteral("Terminate/Close the program."));
    bar->addWidget(chkIncludeScreenshot);
    bar->addStretch(1);
    bar->addWidget(btnUpload);
    bar->addWidget(btnCopy);
    bar->addWidget(btnIgnore);
    bar->addWidget(btnTerminate);
    v->addLayout(bar);
    // Never smaller than its controls need (large fonts make them grow); maximised when that does not
    // fit on the screen, so that no button is out of reach.
    const QSize wanted = QSize(760, 560).expandedTo(minimumSizeHint());
    resize(wanted);
    if (const QScreen* s = screen()) {
        const QSize room = s->availableGeometry().size();
        // One side too large is enough: 760 x 560 fits into 1366 x 728, but on 1024 x 540 the
        // height alone maximises the dialog.
        if (wanted.width() > room.width() || wanted.height() > room.height())
            setWindowState(Qt::WindowMaximized);
    }

    AskEmail = [this](QString& email) {
        bool ok = false;
        const QString text =
            QInputDialog::getText(this, QStringLiteral("Email"), TIssueUploadGlobalSettings::GetEmailPromptMsg(),
                                  QLineEdit::Normal, email, &ok);
        // `email` comes in as the proposed text and is overwritten on OK only, so Cancel leaves
        // the caller's value as it was.
        if (ok)
            email = text;
        return ok;
    };
    StartUpload = [](std::shared_ptr<TIssueUploadThread> t) { TIssueUploadThread::Start(std::move(t)); };
    Terminate = [] {
        // Ends at once, as asked; what the user copied is handed to the clipboard manager first.
        if (QClipboard* cb = QGuiApplication::clipboard(); cb && !cb->text().isEmpty())
            cb->setText(cb->text());
        // Lets pending events, the clipboard's among them, be handled once more; _exit then ends
        // the process without destructors or exit handlers.
        QCoreApplication::processEvents();
        ::_exit(0);
    };

    const QString g = QStringLiteral("issue upload");
    connect(btnUpload, &QPushButton::clicked, this, QzCallbackGuard::Guard(g, [this] { Upload(); }));
    connect(btnIgnore, &QPushButton::clicked, this, &QDialog::reject);
    // The lambda looks up `Terminate` at the click, so a function assigned after construction is
    // the one that runs.
    connect(btnTerminate, &QPushButton::clicked, this, QzCallbackGuard::Guard(g, [this] { Terminate(); }));
    // Shared by the button and the context menu action, so both copy the same text.
    const auto copy = [this] {
        TIssueUploadUtils::CopyErrorMessagesToClipboard(FBug->RawTextByExceptionCatcher, true);
    };
    connect(btnCopy, &QPushButton::clicked, this, QzCallbackGuard::Guard(g, copy));
    connect(copyAll, &QAction::triggered, this, QzCallbackGuard::Guard(g, copy));
    // The labels do not open links by themselves (Qt's default), so linkActivated is emitted and
    // the shell opens the link.
    for (QLabel* l : {lblServerAddr, lblSupportEmail})
        connect(l, &QLabel::linkActivated, this,
                QzCallbackGuard::Guard(g, [](const QString& link) { QzShellUtils::ShellOpen(link, true, false); }));
}

void TfrmIssueUpload::Upload()
{
    QString email = TIssueUploadUtils::ReadStoredEmail();
    // Cancel in the e-mail box does not cancel the upload: the report goes out with `UserEmail`
    // unchanged, and the stored address stays. An empty text confirmed with OK is stored like any
    // other.
    if (AskEmail(email)) {
        FBug->UserEmail = email;
        TIssueUploadUtils::StoreEmail(email);
    }
    // Has to come before the report is handed over, as the upload thread works on this same
    // object.
    if (!chkIncludeScreenshot->isChecked())
        FBug->ScreenshotPngBase64.clear();
    // Hides the dialog and ends its modal loop, but `exec` returns only after this method is done,
    // so the members can still be used below.
    accept();
    TAppUtils::ShowToast(TIssueUploadGlobalSettings::GetUploadingMsg(), TNotificationType::ntInfo, 5000);
    auto thread = std::make_shared<TIssueUploadThread>();
    thread->BugList.Add(FBug);
    StartUpload(thread);
}

namespace IssueUploadForm {

QString GrabScreenshotBase64()
{
    // Only the program's own windows, each where it sits, on one picture.
    QList<QWidget*> windows;
    // Starts as a null rectangle, which `united` ignores, so the first window alone sets the area.
    QRect area;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->isMinimized() && w->windowType() != Qt::ToolTip) {
            windows << w;
            // Frames at (100,100) sized 400 x 300 and at (600,200) sized 200 x 100 give an area at
            // (100,100) sized 700 x 300.
            area = area.united(w->frameGeometry());
        }
    if (windows.isEmpty() || area.isEmpty())
        return QString();
    QImage img(area.size(), QImage::Format_RGB32);
    // Gaps between the windows, and their frames, which `grab` does not draw, stay white.
    img.fill(Qt::white);
    {
        // The block ends the painter before the image is saved.
        QPainter p(&img);
        // Screen positions become image positions by subtracting the area's corner: contents at
        // (604,230) in an area at (100,100) are drawn at (504,130). Where windows overlap, the one
        // later in the list covers the earlier.
        for (QWidget* w : windows)
            p.drawPixmap(w->geometry().topLeft() - area.topLeft(), w->grab());
    }
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    // Base64 is plain ASCII, so the Latin-1 conversion loses nothing.
    return QString::fromLatin1(png.toBase64());
}

void ShowIssueUploadDialog(std::shared_ptr<TEndUserBug> aBug)
{
    // A screenshot already in the report is kept, since it may show the program closer to the
    // error.
    if (TIssueUploadGlobalSettings::IncludeScreenshot && aBug->ScreenshotPngBase64.isEmpty())
        aBug->ScreenshotPngBase64 = GrabScreenshotBase64();
    // `aBug` is moved from here and must not be used afterwards. With no active window the parent
    // is null and the dialog stands alone.
    TfrmIssueUpload dlg(std::move(aBug), QApplication::activeWindow());
    dlg.exec();
}

} // namespace IssueUploadForm
