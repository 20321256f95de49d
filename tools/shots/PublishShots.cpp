// Publishing's forms: the web page subpanel of a document's metadata, the FTP and SFTP server
// settings editors after a connection test, and the question about an SFTP server's unknown key.
#include "ShotRegistry.h"

#include "data/MetadataDb.h"
#include "data/project/WorkSpaceContext.h"
#include "publish/forms/BaseFileServerEditor.h"
#include "publish/forms/SingleWordDocCompilationSettings.h"
#include "workspace/WorkspaceHooks.h"
#include "views/WebPageGenPropertiesSubpanel.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>

namespace {

// Works through the base editor class, so the FTP and the SFTP shots share it. Only host, port and
// folder vary; user name, password and web address are the same in each picture. The port goes
// into a spin box, which clamps a number outside its range instead of refusing it.
void FillEditor(TfrmBaseFileServerEditor* form, const QString& host, int port, const QString& folder)
{
    form->edtHost->setText(host);
    form->edtPort->setValue(port);
    form->edtUserName->setText(QStringLiteral("writer"));
    form->edtPassword->setText(QStringLiteral("not the real one"));
    form->edtRemoteFolder->setText(folder);
    form->edtWebUrl->setText(QStringLiteral("https://books.example.com"));
}

} // namespace

QUIRE_SHOT(WebPageGenPropertiesSubpanel, 300, 430)
{
    auto* panel = TfrmBase::CreateForm<TfrmWebPageGenPropertiesSubpanel>(nullptr, nullptr, nullptr, nullptr, nullptr);
    // The row is built in memory and handed to the panel directly, so the shot needs no metadata
    // database and no project context.
    auto row = std::make_shared<TSQLFileMeta>();
    row->PageTemplateName = QStringLiteral("wide.templ");
    row->PageTitle = QStringLiteral("The Harbour at Dawn");
    row->PageFileName = QStringLiteral("harbour-at-dawn");
    row->MenuCaption = QStringLiteral("Harbour");
    row->IncludeInSiteMainMenu = true;
    row->DontProcessInPageShortcode = false;
    row->GenerateToc = true;
    panel->LoadMetadataToUI(QStringLiteral("/home/writer/Book/Chapter 3.docx"), row);
    return panel;
}

QUIRE_SHOT(FtpServerEditorTested, 0, 0)
{
    auto* form = new TfrmFtpServerEditor;
    FillEditor(form, QStringLiteral("ftp.example.com"), 21, QStringLiteral("/public_html/book"));
    // The result is passed in as text and state; this shot starts no connection. That keeps the
    // picture independent of the network.
    form->ShowTestState(QStringLiteral("Connection was OK but folder doesn't exist: '/public_html/book'"),
                        TActionState::asFailed);
    // Runs after the message is set, so that the size takes the added text into account.
    form->adjustSize();
    return form;
}

QUIRE_SHOT(SftpServerEditorTested, 0, 0)
{
    auto* form = new TfrmSftpServerEditor;
    FillEditor(form, QStringLiteral("sftp.example.com"), 2222, QStringLiteral("/var/www/book"));
    form->ShowTestState(QStringLiteral("Connection was OK!"), TActionState::asSucceeded);
    form->adjustSize();
    return form;
}

QUIRE_SHOT(SftpServerEditorLongFailure, 0, 0)
{
    // A failed first connection says a lot: the text wraps and the dialog keeps its width.
    auto* form = new TfrmSftpServerEditor;
    FillEditor(form, QStringLiteral("sftp.example.com"), 2222, QStringLiteral("/var/www/book"));
    // Sets the width before the long message arrives, so the text is laid out against a known
    // width; the height stays as it was.
    form->resize(520, form->height());
    form->ShowTestState(
        QStringLiteral("; ESftpClientError: sftp_connect: Error 60, the host key of sftp.example.com:2222 "
                       "is not trusted yet (ecdsa SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8); "
                       "test the connection in the server settings to see and accept the key"),
        TActionState::asFailed);
    return form;
}

QUIRE_SHOT(SftpHostKeyPrompt, 0, 0)
{
    auto* form = new TfrmSftpServerEditor;
    // Stands for the outcome of a test that reached the server but met an unknown key. The offered
    // key is given as algorithm first, then fingerprint, and the prompt is built from this result
    // alone, without a connection.
    TConnectionTestResult r;
    r.Host = QStringLiteral("sftp.example.com");
    r.Port = 2222;
    r.HostKeyUnknown = true;
    r.OfferedKey = {QStringLiteral("ecdsa"), QStringLiteral("SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8")};
    QMessageBox* box = form->CreateHostKeyPrompt(r);
    // The box must be free of any parent before the editor is placed under it below, since two
    // widgets can't be each other's parent. It is also the widget returned, so the drawing loop
    // owns and deletes it, and the editor is deleted with it as its child.
    box->setParent(nullptr);
    box->adjustSize();
    // The editor goes with the prompt.
    form->setParent(box, form->windowFlags());
    // Passing the editor's own window flags above keeps it a separate window; setParent without
    // flags would turn it into a control inside the box. The explicit hide then keeps it out of
    // the picture when the box is shown.
    form->hide();
    return box;
}

QUIRE_SHOT(SettingsCombinedDocument, 760, 300)
{
    WorkspaceHooks::Install();
    // Static, so that the context outlives the page that receives its address: the drawing loop
    // deletes the page after its picture, the context goes at program exit. The null second
    // argument means that there is no project manager behind it.
    static TWorkSpaceContext ctx(QStringLiteral("/home/writer/Books/The Long Winter"), nullptr);
    auto* page =
        TfrmBase::CreateForm<TfrmSingleWordDocCompilationSettings>(true, nullptr, nullptr, nullptr, &ctx, nullptr);
    page->chkApplyGlobalStylesToDestFile->setChecked(true);
    return page;
}
