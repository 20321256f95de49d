#include "../ProtocolServers.h"
#include "TestUtils.h"

#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppGlobals.h"
#include "app/QzEventBus.h"
#include "data/project/CentralDb.h"
#include "foundation/ParamManager.h"
#include "foundation/QzThreadPool.h"
#include "publish/forms/BaseFileServerEditor.h"
#include "publish/upload/BaseUploadImpl.h"
#include "publish/upload/SftpKnownHosts.h"
#include "ui/QzActionStatusbarFrame.h"

#include <QCoreApplication>

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>

using Kind = TTestProtocolServer::TKind;

namespace {

// Port and remote folder are left unset, so the forms show their own defaults. The password "old"
// is the marker by which the tests see whether anything was written back.
TPublishSettings Stored()
{
    TPublishSettings s(TPublishType::ptWebsite, TFileServerProtocol::fspFTP);
    s.SetServerAddress(QStringLiteral("ftp.example.com"));
    s.SetUserName(QStringLiteral("me"));
    s.SetPassword(QStringLiteral("old"));
    return s;
}

} // namespace

TEST(ServerEditor, TestsWorkOnACopyAndOnlySaveWritesTheSettings)
{
    FileServers::Register();
    TTestProtocolServer server(Kind::Ftp);
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    // Only the parent exists beforehand, so a "docs" folder found under it later was made by the
    // editor's button.
    QDir().mkpath(server.root() + QStringLiteral("/www"));

    TPublishSettings settings = Stored();
    TfrmFtpServerEditor form;
    form.SetSettings(&settings);
    // Nothing in the settings names a port, so 21 is the FTP form's default; the SFTP form shows
    // 22 for the same stored settings.
    EXPECT_EQ(form.edtPort->value(), 21);
    EXPECT_EQ(form.edtRemoteFolder->text(), QStringLiteral("/"));
    // At the root there is no folder to create; the button becomes enabled once a deeper path is
    // typed.
    EXPECT_FALSE(form.btnEnsureRemoteRootDirExist->isEnabled());
    EXPECT_TRUE(form.pnlTestCnnStatus->isHidden());

    form.edtHost->setText(QStringLiteral(" 127.0.0.1 "));
    form.edtPort->setValue(server.port());
    form.edtUserName->setText(TTestProtocolServer::user());
    form.edtPassword->setText(TTestProtocolServer::password());
    // Backslashes are turned into slashes, so "\www\docs" becomes "/www/docs" both on the server
    // and in the saved settings.
    form.edtRemoteFolder->setText(QStringLiteral("\\www\\docs"));
    EXPECT_TRUE(form.btnEnsureRemoteRootDirExist->isEnabled());
    form.btnEnsureRemoteRootDirExist->click();
    EXPECT_FALSE(form.btnSave->isEnabled());
    // Save is disabled while the test runs, so its return marks the end of the run, not success;
    // the state is checked separately.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return form.btnSave->isEnabled(); }, 30000));
    EXPECT_EQ(form.fraConnectionTestStatus->State(), TActionState::asSucceeded);
    EXPECT_TRUE(QFileInfo(server.root() + QStringLiteral("/www/docs")).isDir());
    // The test left the edited settings alone: Cancel keeps them as they were.
    EXPECT_EQ(settings.ServerAddress(), QStringLiteral("ftp.example.com"));
    EXPECT_EQ(settings.Password(), QStringLiteral("old"));

    form.btnSave->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(settings.ServerAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(settings.ServerPortNum(), server.port());
    EXPECT_EQ(settings.RemoteFolder(), QStringLiteral("/www/docs"));
    EXPECT_EQ(settings.Password(), TTestProtocolServer::password());
}

TEST(ServerEditor, SaveRefusesAnEmptyPasswordOrPortZero)
{
    TPublishSettings settings = Stored();
    TfrmSftpServerEditor form;
    form.SetSettings(&settings);
    EXPECT_EQ(form.edtPort->value(), 22);
    form.edtPassword->clear();
    form.btnSave->click();
    // A QDialog that was never closed has the result Rejected, so anything but Accepted here means
    // Save did not go through.
    EXPECT_NE(form.result(), QDialog::Accepted);
    // With a password filled in again, port zero is the only reason left for the second refusal.
    form.edtPassword->setText(QStringLiteral("x"));
    form.edtPort->setValue(0);
    form.btnSave->click();
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_EQ(settings.Password(), QStringLiteral("old"));
}

TEST(ServerEditor, ALateResultAfterCloseIsNotShownAndAnUnknownHostKeyIsAskedAbout)
{
    FileServers::Register();
    TTestProtocolServer server(Kind::Sftp);
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    // An entry left under the same port would make the key known, and the question expected below
    // would not be asked.
    SftpKnownHosts::Remove(QStringLiteral("127.0.0.1"), server.port());
    TPublishSettings settings(TPublishType::ptWebsite, TFileServerProtocol::fspSFTP);

    // A test whose form is gone before the result arrives: nothing is shown, nothing crashes.
    std::thread worker;
    {
        auto* form = new TfrmSftpServerEditor;
        form->SetSettings(&settings);
        form->edtHost->setText(QStringLiteral("127.0.0.1"));
        form->edtPort->setValue(server.port());
        form->edtUserName->setText(TTestProtocolServer::user());
        form->edtPassword->setText(TTestProtocolServer::password());
        std::function<void(const std::function<bool()>&)> pending;
        // The runner keeps the job instead of running it, so the test decides when it runs: after
        // the form is deleted.
        form->SetJobRunner([&pending](auto job) { pending = job; });
        form->btnTestConnection->click();
        ASSERT_TRUE(pending);
        delete form;
        // The thread takes its own copy of the job, because `pending` goes out of scope before the
        // join.
        worker = std::thread([pending] { pending({}); });
    }
    // Joined first, so that whatever the finished job queued for this thread is delivered by the
    // next call, with the form already gone.
    worker.join();
    QCoreApplication::processEvents();

    // The first connection shows the fingerprint; a yes records it and tests again.
    TfrmSftpServerEditor form;
    form.SetSettings(&settings);
    form.edtHost->setText(QStringLiteral("127.0.0.1"));
    form.edtPort->setValue(server.port());
    form.edtUserName->setText(TTestProtocolServer::user());
    form.edtPassword->setText(TTestProtocolServer::password());
    QString asked;
    form.SetHostKeyDecider([&](const TConnectionTestResult& r) {
        asked = r.OfferedKey.Fingerprint;
        return true;
    });
    form.btnTestConnection->click();
    // Waits for success rather than for Save, since the run passes through an unknown key before
    // the repeated test succeeds.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return form.fraConnectionTestStatus->State() == TActionState::asSucceeded; },
                                     30000));
    EXPECT_TRUE(asked.startsWith(QStringLiteral("SHA256:")));
    const auto known = SftpKnownHosts::Find(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(known);
    EXPECT_EQ(known->Fingerprint, asked);
    SftpKnownHosts::Remove(QStringLiteral("127.0.0.1"), server.port());
}

TEST(ServerEditor, ALongTestResultWrapsAndKeepsTheDialogOnTheScreen)
{
    TPublishSettings settings = Stored();
    TfrmSftpServerEditor form;
    form.SetSettings(&settings);
    form.show();
    const int width = form.width();
    QString text = QStringLiteral("Could not connect to the SFTP server: the host key of 127.0.0.1:2222 is not trusted "
                                  "yet (ecdsa SHA256:Hw9ePuZ/vSPSJSmjwUNc8bs4o/TfZqkDfdpv2ZM4XZk) (error 60)");
    for (int i = 0; i < 4; ++i)
        text += QStringLiteral("; SFTP Server Message: Could not open directory for reading: No such file");
    form.ShowTestState(text, TActionState::asFailed);
    // The condition is never true, so the wait lasts its full 50 ms.
    QuireTest::waitUntil([] { return false; }, 50); // the layout settles
    form.layout()->activate();
    QLabel* label = form.fraConnectionTestStatus->pnlStatusText;
    // Twice the starting width leaves room for modest growth, but not for the whole message on one
    // line.
    EXPECT_LT(form.minimumSizeHint().width(), 2 * width) << "the text grows the dialog down, not sideways";
    EXPECT_LT(form.width(), 2 * width);
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "and every line shows";
}

TEST(ServerEditor, TheTestConnectsThroughTheProxyOfGlobalSettingsAsTheUploadDoes)
{
    FileServers::Register();
    TTestProtocolServer ftp(Kind::Ftp);
    TTestProtocolServer sftp(Kind::Sftp);
    TTestProtocolServer proxy(Kind::Socks5);
    for (const TTestProtocolServer* s : {&ftp, &sftp, &proxy})
        ASSERT_TRUE(s->started()) << s->error().toStdString();
    // No host key decider is set on the forms here, so the key is made known beforehand and
    // removed at the end.
    TrustSftpServer(sftp.port());
    // Declared before the context that points to it, so it is destroyed after it.
    TParamManager store;
    TAppContext ctx(QSize(800, 600), &store);
    ctx.App = std::make_shared<TBaseAppImpl>(*ctx.GlobalEventBus, *ctx.ThreadPool);
    // Global Settings → Connection, as its page leaves the row.
    const std::shared_ptr<TSQLGlobalSettings> globals = ctx.App->GetCentralDbMgr().GlobalSettings();
    ASSERT_TRUE(globals);
    globals->ProxyServer = QStringLiteral("127.0.0.1");
    globals->ProxyPort = QString::number(proxy.port());

    struct TCase
    {
        const char* Name;
        TTestProtocolServer* Server;
        TFileServerProtocol Protocol;
    };
    for (const TCase& c :
         {TCase{"FTP", &ftp, TFileServerProtocol::fspFTP}, TCase{"SFTP", &sftp, TFileServerProtocol::fspSFTP}}) {
        SCOPED_TRACE(c.Name);
        TPublishSettings settings(TPublishType::ptWebsite, c.Protocol);
        std::unique_ptr<TfrmBaseFileServerEditor> form;
        if (c.Protocol == TFileServerProtocol::fspFTP)
            form = std::make_unique<TfrmFtpServerEditor>();
        else
            form = std::make_unique<TfrmSftpServerEditor>();
        form->SetContext(&ctx, nullptr);
        form->SetSettings(&settings);
        form->edtHost->setText(QStringLiteral("127.0.0.1"));
        form->edtPort->setValue(c.Server->port());
        form->edtUserName->setText(TTestProtocolServer::user());
        form->edtPassword->setText(TTestProtocolServer::password());
        form->btnTestConnection->click();
        // Waiting for Save ends the wait on failure too, and the status text can then be printed.
        ASSERT_TRUE(QuireTest::waitUntil([&] { return form->btnSave->isEnabled(); }, 60000));
        EXPECT_EQ(form->fraConnectionTestStatus->State(), TActionState::asSucceeded)
            << form->fraConnectionTestStatus->pnlStatusText->text().toStdString();
        // Success alone proves nothing, as the server can also be reached directly. The target
        // port in the proxy's log tells the FTP and SFTP passes apart.
        EXPECT_TRUE(proxy.log().contains(QStringLiteral("CONNECT 127.0.0.1:%1").arg(c.Server->port())))
            << "the test went around the proxy: " << proxy.log().toStdString();
    }
    SftpKnownHosts::Remove(QStringLiteral("127.0.0.1"), sftp.port());
    // Each form was destroyed at the end of its loop pass, so none still uses the context here.
    ctx.Shutdown(5000, 5);
}
