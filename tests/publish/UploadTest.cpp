#include "ProtocolServers.h"
#include "TestUtils.h"

#include "data/publish/PublishTypes.h"
#include "publish/framework/PublishHistoryDb.h"
#include "publish/framework/PublishRegistries.h"
#include "publish/upload/BaseUploadImpl.h"
#include "publish/upload/FileServerSettingsEdit.h"
#include "publish/upload/SftpKnownHosts.h"
#include "publish/upload/SynapseFtpFileServerImpl.h"
#include "publish/upload/TGPuttySftpFileServerImpl.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using Kind = TTestProtocolServer::TKind;

namespace {

// One message from the publish state callback, with the state that came along with it.
struct TRunLine
{
    QString Text;
    qint32 State;
};

// The outcome of one upload. Lines keeps the order in which messages arrived, so constLast() is
// the message the run ended on. It may be empty, which is why tests check for that before reading
// the last line.
struct TRun
{
    bool Ok = false;
    int Sent = 0;
    QList<TRunLine> Lines;
    bool Has(const QString& text) const
    {
        for (const TRunLine& l : Lines)
            if (l.Text.contains(text))
                return true;
        return false;
    }
};

// Creates missing parent folders, so a test can lay out a tree just by naming its files.
// ASSERT_TRUE needs a function returning void, and a failure leaves this helper, not the calling
// test.
void WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// The marker text keeps a file that never arrived apart from one that arrived empty, and shows up
// readably in a failed comparison.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class UploadTest : public ::testing::TestWithParam<Kind>
{
public:
    // Runs once before the first test of the suite. Both servers start whichever protocol a test
    // is run for, because the test on upload targets publishes to the two of them. Registration
    // comes first so that TFileServerProvider can hand out a client for each protocol.
    static void SetUpTestSuite()
    {
        FileServers::Register();
        gFtp = new TTestProtocolServer(Kind::Ftp);
        gSftp = new TTestProtocolServer(Kind::Sftp);
    }
    static void TearDownTestSuite()
    {
        delete gFtp;
        delete gSftp;
        gFtp = gSftp = nullptr;
    }

protected:
    // A fatal failure here makes GoogleTest skip the test body, so tests can count on a running
    // server, a trusted SFTP host and an existing FRemote.
    void SetUp() override
    {
        ASSERT_TRUE(server().started()) << server().error().toStdString();
        if (GetParam() == Kind::Sftp)
            TrustSftpServer(server().port());
        // Each test works in a remote folder of its own below the shared server's root.
        FRemote = QStringLiteral("/")
            + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()).replace(u'/', u'_');
        // The client's "/" is the server's root on disk. For the test
        // WrongPasswordFailsCleanly/Ftp the slash in the name becomes an underscore, giving root()
        // + "/WrongPasswordFailsCleanly_Ftp". The protocol suffix also keeps the two runs of one
        // test apart.
        QDir().mkpath(server().root() + FRemote);
    }

    TTestProtocolServer& server() const { return GetParam() == Kind::Sftp ? *gSftp : *gFtp; }
    TFileServerProtocol protocol() const
    {
        return GetParam() == Kind::Sftp ? TFileServerProtocol::fspSFTP : TFileServerProtocol::fspFTP;
    }
    // Needs SetUp to have run, as it reads the server's port and FRemote. Passing another password
    // is how tests provoke a refused login.
    TPublishSettings settings(const QString& password = TTestProtocolServer::password()) const
    {
        TPublishSettings s(TPublishType::ptWebsite, protocol());
        s.SetServerAddress(QStringLiteral("127.0.0.1"));
        s.SetServerPortNum(server().port());
        s.SetUserName(TTestProtocolServer::user());
        s.SetPassword(password);
        s.SetRemoteFolder(FRemote);
        return s;
    }
    // Performs one complete publish and returns when it is over. The uploader, context and result
    // are fresh on each call; what carries over to the next call is FHistory and the files on both
    // sides.
    TRun Upload(const QString& local, bool forced, const TPublishSettings& s)
    {
        TRun run;
        TWebsiteUploadImpl upload;
        // Failed logins are retried, so a short pause keeps the wrong password test quick.
        upload.SetRetryPauseMs(20);
        // The callback holds a reference to the local run, which works because the uploader goes
        // away before the function returns.
        upload.SetOnPublishStateChange([&run](TPublishStage, const QString& text, qint32 state, bool, const QString&,
                                              TSQLPublishProcess*, const void*) {
            run.Lines.append({text, state});
        });
        TPublishContext ctx;
        // Pointing at the fixture's member is what makes a second Upload() of the same folder
        // aware of the first. GoogleTest builds a new fixture per test, so no history leaks
        // between tests.
        ctx.PublishHistoryDbMgr = &FHistory;
        TPublishResult result;
        run.Ok = upload.UploadFolder(nullptr, nullptr, local, s, ctx, result, nullptr, forced);
        run.Sent = result.FUploadedFileCount;
        return run;
    }
    // Gives the path on the local disk, not the path a client would use, so tests can check an
    // upload without going through the protocol under test.
    QString remote(const QString& rel) const { return server().root() + FRemote + u'/' + rel; }

    // Static because one pair of servers serves all tests of the suite, while the fixture object
    // is rebuilt for each test.
    static TTestProtocolServer* gFtp;
    static TTestProtocolServer* gSftp;
    QString FRemote;
    TPublishHistoryDbMgr FHistory;
    QuireTest::TempDir FLocal;
};

TTestProtocolServer* UploadTest::gFtp = nullptr;
TTestProtocolServer* UploadTest::gSftp = nullptr;

TEST_P(UploadTest, SendsOnlyChangedFilesAndSkipsWhatIsNotPartOfTheSite)
{
    const QString site = FLocal.path() + QStringLiteral("/out site");
    WriteFile(site + QStringLiteral("/index.html"), "<p>home</p>");
    WriteFile(site + QStringLiteral("/css/site.css"), "body{}");
    WriteFile(site + QStringLiteral("/a/b c/page.html"), "<p>page one</p>");
    WriteFile(site + QStringLiteral("/README"), "no extension is sent");
    // These cover exact names, extensions in upper and lower case, a hidden file and a file inside
    // a hidden folder.
    for (const char* skipped :
         {"PUBLISH.METAD", "Log-PublishAs-Website.txt", "x.BAK", "y.tmp", ".hidden", ".git/config"})
        WriteFile(site + u'/' + QLatin1String(skipped), "never sent");
    // An empty folder has no file to carry it, so it shows whether folders are created for their
    // own sake.
    QDir().mkpath(site + QStringLiteral("/empty"));
    ASSERT_TRUE(QFile::link(site + QStringLiteral("/index.html"), site + QStringLiteral("/link.html")));

    const TRun first = Upload(site, false, settings());
    ASSERT_TRUE(first.Ok) << (first.Lines.isEmpty() ? "" : first.Lines.constLast().Text.toStdString());
    EXPECT_EQ(first.Sent, 4);
    EXPECT_EQ(ReadFile(remote(QStringLiteral("a/b c/page.html"))), "<p>page one</p>");
    EXPECT_EQ(ReadFile(remote(QStringLiteral("README"))), "no extension is sent");
    EXPECT_TRUE(QFileInfo(remote(QStringLiteral("empty"))).isDir());
    // The metadata name is looked up in two spellings, so an upload under a changed case would be
    // noticed too. For .git the folder itself must be absent, not just its config file.
    for (const char* skipped : {"PUBLISH.METAD", "publish.metad", "Log-PublishAs-Website.txt", "x.BAK", "y.tmp",
                                ".hidden", ".git", "link.html"})
        EXPECT_FALSE(QFileInfo::exists(remote(QLatin1String(skipped)))) << skipped;
    EXPECT_TRUE(first.Has(QStringLiteral("Uploading file: /a/b c/page.html")));

    // Nothing changed on disk, so the history of the first run must account for all four files.
    const TRun second = Upload(site, false, settings());
    EXPECT_TRUE(second.Ok);
    EXPECT_EQ(second.Sent, 0);

    // Same size, new content: the checksum tells.
    WriteFile(site + QStringLiteral("/a/b c/page.html"), "<p>page two</p>");
    // Both texts are 15 bytes long, so a comparison by size alone would send 0 files here instead
    // of 1.
    const TRun third = Upload(site, false, settings());
    EXPECT_EQ(third.Sent, 1);
    EXPECT_EQ(ReadFile(remote(QStringLiteral("a/b c/page.html"))), "<p>page two</p>");

    // By now the history covers all files, so a count of 4 can come only from the forced flag
    // overriding it.
    const TRun forced = Upload(site, true, settings());
    EXPECT_EQ(forced.Sent, 4);
    // The password never reaches the log.
    for (const TRun* r : {&first, &second, &third, &forced})
        for (const TRunLine& l : r->Lines)
            EXPECT_FALSE(l.Text.contains(TTestProtocolServer::password())) << l.Text.toStdString();
}

TEST_P(UploadTest, MissingRemoteRootAndMissingLocalFolderStopTheRun)
{
    TPublishSettings s = settings();
    // This subfolder is deliberately not created. The run must stop instead of creating the
    // configured root, unlike the folders below it, which an upload does create.
    s.SetRemoteFolder(FRemote + QStringLiteral("/not here"));
    const QString site = FLocal.path() + QStringLiteral("/site");
    WriteFile(site + QStringLiteral("/index.html"), "x");
    const TRun noRoot = Upload(site, false, s);
    EXPECT_FALSE(noRoot.Ok);
    ASSERT_FALSE(noRoot.Lines.isEmpty());
    EXPECT_EQ(noRoot.Lines.constLast().State, PublishState::Failed);
    // Only the start is compared, leaving open which folder the server reports as the actual one.
    EXPECT_TRUE(noRoot.Lines.constLast().Text.startsWith(QStringLiteral("Failed changing working folder. Should be: \"")
                                                         + FRemote + QStringLiteral("/not here\"; Actual: \"")));

    const TRun noLocal = Upload(FLocal.path() + QStringLiteral("/nothing"), false, settings());
    EXPECT_FALSE(noLocal.Ok);
    EXPECT_EQ(noLocal.Lines.constLast().Text,
              QStringLiteral("Folder does not exist: ") + FLocal.path() + QStringLiteral("/nothing"));
}

TEST_P(UploadTest, WrongPasswordFailsCleanly)
{
    const QString site = FLocal.path() + QStringLiteral("/site");
    WriteFile(site + QStringLiteral("/index.html"), "x");
    // The two protocols differ in how a refused login surfaces: SFTP throws out of UploadFolder,
    // so there is no TRun to look at, while FTP returns a failed run with its messages.
    if (GetParam() == Kind::Sftp) {
        // The SFTP client raises from its login; the publish service reports the message.
        try {
            Upload(site, false, settings(QStringLiteral("wrong")));
            FAIL() << "no exception";
        } catch (const ESftpClientError& e) {
            // The words first; the library's code only after them.
            const QString what = QString::fromUtf8(e.what());
            EXPECT_TRUE(what.startsWith(QStringLiteral("Could not connect to the SFTP server: "))) << e.what();
            EXPECT_TRUE(what.endsWith(QStringLiteral(" (error 67)"))) << e.what();
        }
        return;
    }
    const TRun run = Upload(site, false, settings(QStringLiteral("wrong")));
    EXPECT_FALSE(run.Ok);
    // The login line names user, address, port and folder, but not the password.
    const QString login = QStringLiteral("Login: ftp://writer@127.0.0.1:%1%2").arg(server().port()).arg(FRemote);
    QStringList texts;
    // Lines relayed from the server are left out, so the count below depends on the uploader's own
    // messages alone.
    for (const TRunLine& l : run.Lines)
        if (!l.Text.startsWith(QStringLiteral("FTP Server Message")))
            texts << l.Text;
    // Five lines stand for four attempts: the first login, retries numbered 2 to 4, and the
    // closing error. Being fatal, the check also guards the at() calls that follow.
    ASSERT_EQ(texts.size(), 5) << texts.join(u'\n').toStdString();
    EXPECT_EQ(texts.at(0), login);
    // Retry n sits at index n - 1, so "Retry (2): " is the second line.
    for (int n = 2; n <= 4; ++n)
        EXPECT_EQ(texts.at(n - 1), QStringLiteral("Retry (%1): ").arg(n) + login);
    EXPECT_EQ(texts.at(4),
              QStringLiteral("Could not login onto remote server: 67: Access denied: 530: 530: ")
                  + QStringLiteral("530 Authentication failed."));
    EXPECT_EQ(run.Lines.constLast().State, PublishState::Failed);
}

TEST_P(UploadTest, FileServerOperationsAndMissingLocalFile)
{
    IFileServerPtr fs = TFileServerProvider::GetInst().GetFileServerService(protocol());
    ASSERT_TRUE(fs);
    // The call must fail for want of a login, before the connection exists; hence it comes ahead
    // of Login().
    EXPECT_THROW(fs->UploadFile(QStringLiteral("/etc/hostname"), QStringLiteral("x"), false), ENotLoggedIntoFileServer);
    ASSERT_TRUE(fs->Login(QStringLiteral("127.0.0.1"), QString::number(server().port()), TTestProtocolServer::user(),
                          TTestProtocolServer::password()));
    ASSERT_TRUE(fs->ChangeDir(FRemote));
    // A relative path is taken from the current folder, and both levels are created in one call.
    // Later steps rely on the session now standing in new/deeper.
    EXPECT_TRUE(fs->ChangeDirCreatingMissing(QStringLiteral("new/deeper")));
    EXPECT_EQ(fs->GetCurrentDir(), FRemote + QStringLiteral("/new/deeper"));
    EXPECT_TRUE(QFileInfo(remote(QStringLiteral("new/deeper"))).isDir());
    // A failed change must leave the current folder as it was. Otherwise the step to the parent
    // below would start from the wrong place.
    EXPECT_FALSE(fs->ChangeDir(QStringLiteral("absent")));
    EXPECT_EQ(fs->GetCurrentDir(), FRemote + QStringLiteral("/new/deeper"));
    EXPECT_TRUE(fs->ToParentDir());
    EXPECT_EQ(fs->GetCurrentDir(), FRemote + QStringLiteral("/new"));

    const QString missing = FLocal.path() + QStringLiteral("/gone.html");
    // A missing local file is an exception for SFTP, but a false return with error code and
    // message for FTP. Callers of the shared interface have to handle both.
    if (GetParam() == Kind::Sftp) {
        EXPECT_THROW(fs->UploadFile(missing, QStringLiteral("gone.html"), false), ESftpClientError);
    } else {
        EXPECT_FALSE(fs->UploadFile(missing, QStringLiteral("gone.html"), false));
        EXPECT_NE(fs->GetLastErrorCode(), 0);
        EXPECT_TRUE(fs->GetLastErrorMessage().contains(missing));
    }
    const QString local = FLocal.write(QStringLiteral("one.txt"), "one");
    EXPECT_TRUE(fs->UploadFile(local, QStringLiteral("one.txt"), false));
    EXPECT_TRUE(fs->Rename(QStringLiteral("one.txt"), QStringLiteral("two.txt")));
    // The session stands in /new after ToParentDir(), so the bare names used for upload, rename
    // and delete resolve there.
    EXPECT_EQ(ReadFile(remote(QStringLiteral("new/two.txt"))), "one");
    EXPECT_TRUE(fs->DeleteFile(QStringLiteral("two.txt")));
    EXPECT_FALSE(QFileInfo::exists(remote(QStringLiteral("new/two.txt"))));
}

TEST_P(UploadTest, ConnectionTestReportsAMissingFolderAndEnsureCreatesIt)
{
    TPublishSettings s = settings();
    // Neither www nor docs exists yet, so the later call has to create two levels. The run without
    // creation must come first, as the folder would be found afterwards.
    s.SetRemoteFolder(FRemote + QStringLiteral("/www/docs"));
    const auto missing = FileServerSettingsEdit::RunConnectionTest(s, false);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->State, TActionState::asFailed);
    EXPECT_EQ(missing->Text,
              QStringLiteral("Connection was OK but folder doesn't exist: '") + FRemote + QStringLiteral("/www/docs'"));
    const auto ensured = FileServerSettingsEdit::RunConnectionTest(s, true);
    ASSERT_TRUE(ensured);
    EXPECT_EQ(ensured->State, TActionState::asSucceeded) << ensured->Text.toStdString();
    EXPECT_TRUE(QFileInfo(remote(QStringLiteral("www/docs"))).isDir());

    const auto wrong = FileServerSettingsEdit::RunConnectionTest(settings(QStringLiteral("nope")), false);
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->State, TActionState::asFailed);
    EXPECT_TRUE(wrong->Text.startsWith(GetParam() == Kind::Sftp
                                           ? QStringLiteral("Could not connect to the SFTP server: ")
                                           : QStringLiteral("Connection failed!: 67: ")))
        << wrong->Text.toStdString();
    // A worker that was stopped reports nothing.
    EXPECT_FALSE(FileServerSettingsEdit::RunConnectionTest(s, false, [] { return true; }));
}

TEST_P(UploadTest, EveryTargetHasAHistoryOfItsOwn)
{
    // One output folder sent to this server, to another folder of it, and to the other kind of server:
    // each new target gets every file, and a second run to each sends nothing.
    const QString site = FLocal.path() + QStringLiteral("/site");
    WriteFile(site + QStringLiteral("/index.html"), "<p>home</p>");
    WriteFile(site + QStringLiteral("/css/site.css"), "body{}");
    // The third target lives on the server of the other protocol, so it differs from the first in
    // protocol and port while the remote folder has the same name.
    const bool otherIsSftp = GetParam() == Kind::Ftp;
    TTestProtocolServer& other = otherIsSftp ? *gSftp : *gFtp;
    // SetUp checked only the server of the current protocol, and likewise trusted and prepared
    // only that one. The same steps are repeated here for the other.
    ASSERT_TRUE(other.started());
    if (otherIsSftp)
        TrustSftpServer(other.port());
    TPublishSettings second = settings();
    second.SetRemoteFolder(FRemote + QStringLiteral("/second"));
    QDir().mkpath(server().root() + FRemote + QStringLiteral("/second"));
    TPublishSettings third(TPublishType::ptWebsite,
                           otherIsSftp ? TFileServerProtocol::fspSFTP : TFileServerProtocol::fspFTP);
    third.SetServerAddress(QStringLiteral("127.0.0.1"));
    third.SetServerPortNum(other.port());
    third.SetUserName(TTestProtocolServer::user());
    third.SetPassword(TTestProtocolServer::password());
    third.SetRemoteFolder(FRemote);
    QDir().mkpath(other.root() + FRemote);

    // Pairs the settings used to publish with the disk path where the files should turn up.
    struct Target
    {
        TPublishSettings Settings;
        QString Root;
    } targets[] = {{settings(), server().root() + FRemote},
                   {second, server().root() + FRemote + QStringLiteral("/second")},
                   {third, other.root() + FRemote}};
    // Each target must get 2 files on its first run and 0 on its second. If the history ignored
    // the target, the second and third targets would already report 0 on their first run.
    for (const Target& t : targets) {
        SCOPED_TRACE(qPrintable(t.Root));
        const TRun run = Upload(site, false, t.Settings);
        ASSERT_TRUE(run.Ok) << (run.Lines.isEmpty() ? "" : run.Lines.constLast().Text.toStdString());
        EXPECT_EQ(run.Sent, 2);
        EXPECT_EQ(ReadFile(t.Root + QStringLiteral("/css/site.css")), "body{}");
        EXPECT_EQ(Upload(site, false, t.Settings).Sent, 0) << "sent already";
    }
    // Rows written before targets were told apart count for none: every file goes once more.
    TPublishHistoryDb* db = FHistory.GetDb(site, false);
    // Clears the target on the rows of all three targets. The next upload then finds no match and
    // sends 2 files, and the one after sends 0 because that upload recorded its target again.
    db->Execute(QStringLiteral("UPDATE FileUploadHist SET UploadTarget = NULL"));
    EXPECT_EQ(Upload(site, false, settings()).Sent, 2);
    EXPECT_EQ(Upload(site, false, settings()).Sent, 0);
}

TEST_P(UploadTest, ANameWithAControlCharacterIsRefusedAndNamed)
{
    // FTP ends a command at a line break, so the rest of such a name would read as a command of
    // its own. The expected message shows the control character as an escape and the path only as
    // far as the offending part: the first case names the folder and leaves out page.html.
    struct Case
    {
        const char* Rel;   ///< a file below the site
        const char* Shown; ///< how the message names it
    } cases[] = {{"bad\nDELE index.html/page.html", "/bad\\nDELE index.html"},
                 {"sub/a\rb.html", "/sub/a\\rb.html"},
                 {"tab\there.html", "/tab\\there.html"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Shown);
        // A folder per case keeps the bad name of one case from stopping the run of the next.
        QuireTest::TempDir local;
        const QString site = local.path() + QStringLiteral("/site");
        WriteFile(site + u'/' + QString::fromUtf8(c.Rel), "x");
        const TRun run = Upload(site, true, settings());
        EXPECT_FALSE(run.Ok);
        ASSERT_FALSE(run.Lines.isEmpty());
        EXPECT_EQ(run.Lines.constLast().State, PublishState::Failed);
        EXPECT_EQ(
            run.Lines.constLast().Text,
            QStringLiteral("A name holds a line break or another control character and cannot be uploaded: \"%1\"")
                .arg(QString::fromUtf8(c.Shown)));
        // Looks for bad or tab at the start of a name, since a cut-off name would be as wrong as a
        // whole one. The folder sub has a valid name and is not checked.
        const QStringList remoteNames =
            QDir(server().root() + FRemote).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const QString& n : remoteNames)
            EXPECT_FALSE(n.startsWith(QStringLiteral("bad")) || n.startsWith(QStringLiteral("tab"))) << qPrintable(n);
    }
}

// The returned names become part of the test names, and so of FRemote. GoogleTest requires them to
// be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Servers, UploadTest, ::testing::Values(Kind::Ftp, Kind::Sftp),
                         [](const ::testing::TestParamInfo<Kind>& i) {
                             return std::string(i.param == Kind::Sftp ? "Sftp" : "Ftp");
                         });

TEST(FileServerSettingsEdit, LoadSaveRulesAndTheEnsureButton)
{
    // The root folder needs no creating, and blanks around it do not make it another folder.
    for (const char* off : {"", "/", " / "})
        EXPECT_FALSE(FileServerSettingsEdit::IsEnsureButtonEnabled(QString::fromLatin1(off))) << off;
    EXPECT_TRUE(FileServerSettingsEdit::IsEnsureButtonEnabled(QStringLiteral("/site")));

    // Fresh settings hold no port or folder, so loading fills in defaults. The port follows the
    // protocol passed as the second argument: the same settings give 22 for SFTP and 21 for FTP.
    TPublishSettings s(TPublishType::ptWebsite, TFileServerProtocol::fspSFTP);
    auto v = FileServerSettingsEdit::LoadFromSettings(s, TFileServerProtocol::fspSFTP);
    EXPECT_EQ(v.Port, 22);
    EXPECT_EQ(v.RemoteFolder, QStringLiteral("/"));
    EXPECT_EQ(FileServerSettingsEdit::LoadFromSettings(s, TFileServerProtocol::fspFTP).Port, 21);
    // The host is still empty, and that is the field reported.
    EXPECT_EQ(FileServerSettingsEdit::ValidateInput(v), TFileServerEditField::Host);

    // Saving tidies the input: blanks and control characters at the ends go, even from the
    // password, while the space inside "pass word" stays. Backslashes in the folder become
    // slashes.
    v.Host = QStringLiteral("\t host.example \n");
    v.UserName = QStringLiteral(" me ");
    v.Password = QStringLiteral(" pass word\x01");
    v.RemoteFolder = QStringLiteral("\\site\\docs");
    v.WebUrl = QStringLiteral(" https://x.example ");
    EXPECT_EQ(FileServerSettingsEdit::ValidateInput(v), TFileServerEditField::None);
    FileServerSettingsEdit::SaveToSettings(v, s);
    EXPECT_EQ(s.ServerAddress(), QStringLiteral("host.example"));
    EXPECT_EQ(s.UserName(), QStringLiteral("me"));
    EXPECT_EQ(s.Password(), QStringLiteral("pass word"));
    EXPECT_EQ(s.RemoteFolder(), QStringLiteral("/site/docs"));
    EXPECT_EQ(s.WebsiteUrl(), QStringLiteral("https://x.example"));
    // The other fields are still filled in, so the port alone decides the result.
    v.Port = 0;
    EXPECT_EQ(FileServerSettingsEdit::ValidateInput(v), TFileServerEditField::Port);
}

TEST(SftpHostKeyTest, UnknownKeyIsOfferedAndAChangedKeyIsRefused)
{
    QuireTest::TempDir work;
    // A server of its own with its own key file lets this test add and remove trust without
    // disturbing the suite's shared SFTP server.
    const QString hostKey = work.file(QStringLiteral("hostkey"));
    TTestProtocolServer server(Kind::Sftp, hostKey);
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    const QString port = QString::number(server.port());
    // Records are kept by address and port, and a port may have been used before. Clearing it
    // makes sure the key counts as unknown.
    SftpKnownHosts::Remove(QStringLiteral("127.0.0.1"), server.port());

    TPublishSettings s(TPublishType::ptWebsite, TFileServerProtocol::fspSFTP);
    s.SetServerAddress(QStringLiteral("127.0.0.1"));
    s.SetServerPortNum(server.port());
    s.SetUserName(TTestProtocolServer::user());
    s.SetPassword(TTestProtocolServer::password());
    // Repeated here because the fixture's registration does not run when this test is selected
    // alone.
    FileServers::Register();
    const auto first = FileServerSettingsEdit::RunConnectionTest(s, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->State, TActionState::asFailed);
    // An unknown key is a failure that carries the key along, so a caller can show the fingerprint
    // and store that very key once it is accepted.
    ASSERT_TRUE(first->HostKeyUnknown) << first->Text.toStdString();
    EXPECT_TRUE(first->OfferedKey.Fingerprint.startsWith(QStringLiteral("SHA256:")));
    EXPECT_TRUE(first->Text.contains(first->OfferedKey.Fingerprint));
    // Nothing was recorded without the user's yes.
    EXPECT_FALSE(SftpKnownHosts::Find(QStringLiteral("127.0.0.1"), server.port()));

    SftpKnownHosts::Store(QStringLiteral("127.0.0.1"), server.port(), first->OfferedKey);
    // The mask covers the group and other permission bits, so read, write and execute must all be
    // off for everyone but the owner.
    EXPECT_EQ(QFile::permissions(SftpKnownHosts::FilePath()) & 0x0077, 0) << "known_hosts readable by others";
    TTGPuttySftpFileServerImpl trusted;
    EXPECT_TRUE(
        trusted.Login(QStringLiteral("127.0.0.1"), port, TTestProtocolServer::user(), TTestProtocolServer::password()));

    // Another key at the same address: refused, naming both fingerprints.
    const TSftpHostKey other{first->OfferedKey.KeyType,
                             QStringLiteral("SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")};
    // Same address, port and key type as before, so the fingerprint is the one thing that no
    // longer matches. The server itself has not changed; the record has.
    SftpKnownHosts::Store(QStringLiteral("127.0.0.1"), server.port(), other);
    TTGPuttySftpFileServerImpl refused;
    try {
        refused.Login(QStringLiteral("127.0.0.1"), port, TTestProtocolServer::user(), TTestProtocolServer::password());
        FAIL() << "a changed key was accepted";
    } catch (const ESftpClientError& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.contains(QStringLiteral("CHANGED"))) << e.what();
        EXPECT_TRUE(text.contains(other.Fingerprint));
        EXPECT_TRUE(text.contains(first->OfferedKey.Fingerprint));
    }
    EXPECT_FALSE(refused.IsLoggedIn());
    // The record outlives this test, and a later server on the same port would otherwise be
    // refused.
    SftpKnownHosts::Remove(QStringLiteral("127.0.0.1"), server.port());
}

TEST(FtpTlsTest, ExplicitTlsIsUsedWhenOfferedAndAnUntrustedCertificateIsRefused)
{
    TTestProtocolServer tls(Kind::FtpTls);
    ASSERT_TRUE(tls.started()) << tls.error().toStdString();
    const QString port = QString::number(tls.port());
    {
        // Runs before the extra CA file is set, so the server's certificate has nothing to vouch
        // for it and the login must fail.
        TSynapseFtpFileServerImpl untrusted;
        EXPECT_FALSE(untrusted.Login(QStringLiteral("127.0.0.1"), port, TTestProtocolServer::user(),
                                     TTestProtocolServer::password()));
        EXPECT_EQ(untrusted.GetLastErrorCode(), 60) << untrusted.GetLastErrorMessage().toStdString();
    }
    // The setting is static and applies to clients across the process. It is therefore set before
    // the next login and emptied again below, so the trust does not carry over into other tests.
    TSynapseFtpFileServerImpl::SetExtraCaFile(tls.certificate());
    TSynapseFtpFileServerImpl fs;
    QStringList messages;
    fs.SetOnServerMessage([&](const QString& m, bool) { messages << m; });
    const bool ok =
        fs.Login(QStringLiteral("127.0.0.1"), port, TTestProtocolServer::user(), TTestProtocolServer::password());
    ASSERT_TRUE(ok) << fs.GetLastErrorMessage().toStdString();
    EXPECT_TRUE(fs.IsEncrypted());
    // An encrypted session has nothing to warn about. The plain server further down gives exactly
    // one message, so the two checks together tie the warning to the missing encryption.
    EXPECT_TRUE(messages.isEmpty());
    // Commands go over the protected control connection. (pyftpdlib's TLS data connections reset
    // the handshake libcurl starts on them, curl's own command line alike, so no file is sent here.)
    EXPECT_TRUE(fs.MakeDir(QStringLiteral("private")));
    EXPECT_TRUE(fs.ChangeDir(QStringLiteral("private")));
    EXPECT_TRUE(QFileInfo(tls.root() + QStringLiteral("/private")).isDir());
    TSynapseFtpFileServerImpl::SetExtraCaFile(QString());

    // A server without TLS: the session runs in clear and the log is told so.
    TTestProtocolServer plain(Kind::Ftp);
    ASSERT_TRUE(plain.started()) << plain.error().toStdString();
    TSynapseFtpFileServerImpl clear;
    // The list is used for both sessions, so it is emptied before the count of one below.
    messages.clear();
    clear.SetOnServerMessage([&](const QString& m, bool) { messages << m; });
    ASSERT_TRUE(clear.Login(QStringLiteral("127.0.0.1"), QString::number(plain.port()), TTestProtocolServer::user(),
                            TTestProtocolServer::password()));
    EXPECT_FALSE(clear.IsEncrypted());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.at(0).contains(QStringLiteral("unencrypted")));
}

} // namespace
