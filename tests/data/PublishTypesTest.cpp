/*
 * Checks the publish settings, the publish steps, the tables of names and codes, and the secrets
 * file without opening a database. Settings and steps are lists that turn into JSON text and back;
 * passwords are left out of that text and travel separately through SavePasswords and
 * LoadPasswords, keyed by project folder, publish type and protocol. The secrets file is found
 * through XDG_CONFIG_HOME, so a test that touches it redirects the variable first and restores it
 * at the end. Stored numbers are compared as plain integers because existing files depend on them.
 */
#include "data/publish/PublishSecrets.h"
#include "data/publish/PublishTypes.h"

#include "TestUtils.h"
#include "foundation/AppBaseException.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

using nlohmann::json;
using TPT = TPublishType;
using FSP = TFileServerProtocol;

namespace {

/// Points the user's configuration folder at a fresh temporary folder for one test.
class ConfigHomeScope
{
public:
    // The old value is read in the initializer list, before the body replaces it; reading it in
    // the body after qputenv would save the temporary path instead.
    ConfigHomeScope() : FOld(qgetenv("XDG_CONFIG_HOME")) { qputenv("XDG_CONFIG_HOME", FDir.path().toUtf8()); }
    ~ConfigHomeScope() { qputenv("XDG_CONFIG_HOME", FOld); }

private:
    // Declared before FOld and so destroyed after it; the destructor body has already restored the
    // variable when the folder is removed.
    QuireTest::TempDir FDir;
    QByteArray FOld;
};

} // namespace

TEST(PublishSettings, JsonRoundTripKeepsEveryStoredFieldAndNoPassword)
{
    TPublishSettingsList list;
    // The returned pointer refers to the object inside the list, so the setters below change what
    // list.ToJsonText writes.
    TPublishSettings* s = list.EnsureSettingsObjectExist(TPT::ptWebsite, FSP::fspSFTP);
    s->SetEnabled(true);
    s->SetLocalTargetFolder("/home/u/site out");
    s->SetTempLocalTargetFolder("/tmp/x");
    s->SetLocalTargetFileName("book.docx");
    s->SetServerAddress("example.org");
    s->SetServerPortNum(2222);
    s->SetUserName("writer");
    // The quote in the password would be escaped in JSON, so a search for the whole password could
    // miss a leak. The check below looks for the part before the quote.
    s->SetPassword("s3cr\"et");
    s->SetRemoteFolder("/www");
    s->SetLastCompileSummary("ok");
    s->SetLastOutputFolder("/o");
    s->SetLastCompileState(TActionState::asSucceeded);
    s->SetLastUploadState(TActionState::asFailed);
    s->SetLastUploadSummary("bad");
    s->SetWebsiteUrl("https://example.org/");
    s->SetSubFolderToCompile("Writings/Part One");
    // A second target with nothing set but its type and protocol shows that an item made of
    // defaults is still written and read back as an item.
    list.EnsureSettingsObjectExist(TPT::ptMetadataToExcel, FSP::fspNone);

    const QString text = list.ToJsonText();
    EXPECT_FALSE(text.contains("Password"));
    EXPECT_FALSE(text.contains("s3cr"));

    const json arr = json::parse(text.toStdString());
    ASSERT_EQ(arr.size(), 2u);
    EXPECT_EQ(arr[0].begin().key(), "ClassName"); // object-list items start with their class name
    EXPECT_EQ(arr[0]["ClassName"], "TPublishSettings");
    // Enumerations are stored as their ordinals: 0 for ptWebsite, 2 for fspSFTP and 6 for
    // ptMetadataToExcel. Reordering an enumeration would change the meaning of stored files.
    EXPECT_EQ(arr[0]["PublishType"], 0);
    EXPECT_EQ(arr[0]["UploadProtocol"], 2);
    EXPECT_EQ(arr[0]["LastCompileState"], static_cast<int>(TActionState::asSucceeded));
    EXPECT_EQ(arr[1]["PublishType"], 6);

    const TPublishSettingsList back = TPublishSettingsList::FromText(text);
    ASSERT_EQ(back.Count(), 2);
    const TPublishSettings* b = back.GetSettngsObjectByType(TPT::ptWebsite, FSP::fspSFTP);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->Enabled());
    EXPECT_EQ(b->LocalTargetFolder(), "/home/u/site out");
    EXPECT_EQ(b->TempLocalTargetFolder(), "/tmp/x");
    EXPECT_EQ(b->LocalTargetFileName(), "book.docx");
    EXPECT_EQ(b->ServerAddress(), "example.org");
    EXPECT_EQ(b->ServerPortNum(), 2222);
    EXPECT_EQ(b->UserName(), "writer");
    // The one field that does not come back: the text has no password, so the new object keeps its
    // empty default.
    EXPECT_EQ(b->Password(), "");
    EXPECT_EQ(b->RemoteFolder(), "/www");
    EXPECT_EQ(b->LastCompileSummary(), "ok");
    EXPECT_EQ(b->LastOutputFolder(), "/o");
    EXPECT_EQ(b->LastCompileState(), TActionState::asSucceeded);
    EXPECT_EQ(b->LastUploadState(), TActionState::asFailed);
    EXPECT_EQ(b->LastUploadSummary(), "bad");
    EXPECT_EQ(b->WebsiteUrl(), "https://example.org/");
    EXPECT_EQ(b->SubFolderToCompile(), "Writings/Part One");
}

TEST(PublishSettings, ReadingToleratesForeignJson)
{
    // Hand-edited or older JSON: a duplicate pair (first wins), a stored enciphered password (ignored
    // and dropped on the next write), unknown members (kept), an out-of-range ordinal, a foreign item.
    const QString text = R"([
        {"ClassName":"TPublishSettings","PublishType":0,"UploadProtocol":1,"ServerAddress":"first","Password":"XyZ=="},
        {"ClassName":"TPublishSettings","PublishType":0,"UploadProtocol":1,"ServerAddress":"second","Extra":{"a":1}},
        {"ClassName":"TPublishSettings","PublishType":42,"UploadProtocol":0},
        {"ClassName":"TSomethingElse","x":1},
        "not an object"
    ])";
    const TPublishSettingsList list = TPublishSettingsList::FromText(text);
    // Five items go in and four come out. The bare string is dropped, while the object of an
    // unknown class keeps its place in the list.
    ASSERT_EQ(list.Count(), 4);
    // Two items share the pair website and FTP. The lookup returns the earlier one, but the later
    // one stays in the list and is written again.
    EXPECT_EQ(list.GetSettngsObjectByType(TPT::ptWebsite, FSP::fspFTP)->ServerAddress(), "first");
    EXPECT_EQ(list.GetItem(0)->Password(), "");
    // Ordinal 42 names no publish type, so the field falls back to ptWebsite, whose ordinal is 0.
    EXPECT_EQ(list.GetItem(2)->PublishType(), TPT::ptWebsite);
    // An item of another class has a position but no settings object, so code that walks the list
    // by index must expect a null pointer.
    EXPECT_EQ(list.GetItem(3), nullptr);

    const json written = json::parse(list.ToJsonText().toStdString());
    EXPECT_FALSE(written[0].contains("Password"));
    // Members the class does not know are carried from reading to writing, nested values included.
    EXPECT_EQ(written[1]["Extra"]["a"], 1);
    // The foreign item is written back at its old index, 3, so its neighbours do not shift.
    EXPECT_EQ(written[3]["ClassName"], "TSomethingElse");

    // Empty text and text that does not parse both give an empty list instead of an exception.
    EXPECT_EQ(TPublishSettingsList::FromText("").Count(), 0);
    EXPECT_EQ(TPublishSettingsList::FromText("[{").Count(), 0);
}

TEST(PublishSettings, LocalTargetIsMasterOfItsTypesLocalOutputFields)
{
    TPublishSettingsList list;
    TPublishSettings* ftp = list.EnsureSettingsObjectExist(TPT::ptWebsite, FSP::fspFTP);
    ftp->SetLocalTargetFolder("/old");
    ftp->SetTempLocalTargetFolder("/oldtmp");
    // A target of another publish type, there to show that applying the website's output settings
    // leaves it alone.
    TPublishSettings* docFtp = list.EnsureSettingsObjectExist(TPT::ptCombinedWordDoc, FSP::fspFTP);
    docFtp->SetLocalTargetFolder("/doc");

    // Without a local target the method adds an empty one and blanks the type's upload targets.
    list.ApplyLocalOutputSettingsForTheRest(TPT::ptWebsite);
    // The count goes from two to three: the two FTP targets plus the local website target that the
    // call added.
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(ftp->LocalTargetFolder(), "");
    EXPECT_EQ(ftp->TempLocalTargetFolder(), "");
    EXPECT_EQ(docFtp->LocalTargetFolder(), "/doc");

    // Fetched only after the call above, which created it; before that the lookup had nothing to
    // find.
    TPublishSettings* local = list.GetSettngsObjectByType(TPT::ptWebsite, FSP::fspNone);
    local->SetLocalTargetFolder("/site");
    local->SetLocalTargetFileName("f.html");
    TPublishSettings* sftp = list.EnsureSettingsObjectExist(TPT::ptWebsite, FSP::fspSFTP);
    // The local values are not passed on when they are set. This call copies them, and it reaches
    // the older FTP target as well as the new SFTP one.
    list.ApplyLocalOutputSettingsForTheRest(TPT::ptWebsite);
    EXPECT_EQ(ftp->LocalTargetFolder(), "/site");
    EXPECT_EQ(sftp->LocalTargetFileName(), "f.html");
    // Asking again for an existing pair gives the same object and not a duplicate, so pointers
    // handed out earlier stay the right ones.
    EXPECT_EQ(list.EnsureSettingsObjectExist(TPT::ptWebsite, FSP::fspSFTP), sftp);
}

TEST(PublishSettings, LocalOutputPathAndSummary)
{
    TPublishSettings s(TPT::ptCombinedWordDoc, FSP::fspNone);
    s.SetTempLocalTargetFolder("/tmp/out");
    s.SetLocalTargetFileName("Book.docx");
    // With true, an empty local folder is replaced by the temporary one: "/tmp/out" and
    // "Book.docx" give "/tmp/out/Book.docx".
    EXPECT_EQ(s.GetLocalOutputFilePath(true), "/tmp/out/Book.docx");
    // With false there is no such replacement, so the path is the empty folder, a slash and the
    // file name.
    EXPECT_EQ(s.GetLocalOutputFilePath(false), "/Book.docx");
    EXPECT_EQ(s.GetLocalTargetFolder(true), "/tmp/out");
    EXPECT_EQ(s.GetLocalTargetFolder(false), "");
    s.SetLocalTargetFolder("/home/u/out/");
    // A local folder that is set wins over the temporary one even with true, and its trailing
    // slash is not doubled.
    EXPECT_EQ(s.GetLocalOutputFilePath(true), "/home/u/out/Book.docx");
    // Without a server protocol the summary is the local output path.
    EXPECT_EQ(s.GenerateUploadTargetSummary(), "/home/u/out/Book.docx");

    s.SetUploadProtocol(FSP::fspFTP);
    s.SetServerAddress("host");
    s.SetServerPortNum(0);
    s.SetRemoteFolder("/pub");
    // The same object now gives a server address. No user name was set, so there is no "@", and
    // port 0 is printed as it is.
    EXPECT_EQ(s.GenerateUploadTargetSummary(), "ftp://host:0/pub");
}

TEST(PublishSettings, ServerSummaryTable)
{
    struct Case
    {
        FSP p;
        const char* host;
        int port;
        const char* folder;
        const char* user;
        const char* want;
    };
    // An empty user drops the "name@" part and an empty folder drops the path. An empty host, the
    // local protocol, or an ordinal outside the enumeration (7 here) gives an empty summary
    // whatever the other values are.
    const Case cases[] = {
        {FSP::fspFTP, "ftp.example.org", 21, "/www", "bob", "ftp://bob@ftp.example.org:21/www"},
        {FSP::fspSFTP, "h", 22, "", "", "sftp://h:22"},
        {FSP::fspFTP, "h", 0, "/a", "", "ftp://h:0/a"},
        {FSP::fspFTP, "", 21, "/a", "bob", ""},
        {FSP::fspNone, "h", 21, "/a", "bob", ""},
        {static_cast<FSP>(7), "h", 21, "/a", "bob", ""},
        {FSP::fspFTP, "h%", 21, "/100%", "a%b", "ftp://a%b@h%:21/100%"}, // a "%" in a value is not refilled
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppCommonTypes::FormatServerSummary(c.p, c.host, c.port, c.folder, c.user), c.want) << c.want;
    // Placeholders are filled from left to right. With too few values the remaining "%" signs stay
    // in the text.
    EXPECT_EQ(AppCommonTypes::FormatPct("%-%-%", {"a"}), "a-%-%");
    // Values beyond the last placeholder are ignored.
    EXPECT_EQ(AppCommonTypes::FormatPct("%", {"a", "b"}), "a");
    // A count of one takes the singular text, every other count the plural.
    for (const auto& [count, want] :
         std::initializer_list<std::pair<qint64, const char*>>{{1, "Merged 1 document!"},
                                                               {0, "Merged 0 documents!"},
                                                               {2, "Merged 2 documents!"},
                                                               {41, "Merged 41 documents!"}})
        EXPECT_EQ(AppCommonTypes::FormatCount(count, "Merged % document!", "Merged % documents!"), want) << count;
}

TEST(PublishTypes, NamesPortsAndLogFiles)
{
    // A type without a text of its own shows its identifier, so the result is not empty.
    EXPECT_EQ(AppCommonTypes::GetPublishTypeDisplayName(TPT::ptMetadataToExcel), "ptMetadataToExcel");
    EXPECT_EQ(AppCommonTypes::GetPublishTypeDisplayName(TPT::ptChm), "ptChm");
    EXPECT_EQ(AppCommonTypes::GetPublishTypeDisplayName(TPT::ptMetadataToCsv), "Metata to CSV (Excel)");
    EXPECT_EQ(AppCommonTypes::GetPublishTypeDisplayName(TPT::ptWebsite), "Website");
    EXPECT_EQ(AppCommonTypes::GetFileServerProtocolDisplayName(FSP::fspSFTP), "SFTP Server");
    EXPECT_EQ(AppCommonTypes::GetFileServerProtocolScheme(FSP::fspNone), "");
    EXPECT_EQ(AppCommonTypes::GetFileServerProtocolScheme(FSP::fspSFTP), "sftp");
    EXPECT_EQ(AppCommonTypes::GetDefaultPortOfProtocol(FSP::fspFTP), 21);
    EXPECT_EQ(AppCommonTypes::GetDefaultPortOfProtocol(FSP::fspSFTP), 22);
    // Port 0 stands for no port, since a local target has no server.
    EXPECT_EQ(AppCommonTypes::GetDefaultPortOfProtocol(FSP::fspNone), 0);

    EXPECT_EQ(TPublishSettings::CalcPublishingLogFileName(TPT::ptWebsite), "Log-PublishAs-Website.txt");
    EXPECT_EQ(TPublishSettings::CalcPublishingLogFileName(TPT::ptCombinedWordDoc), "Log-PublishAs-Word.txt");
    EXPECT_EQ(TPublishSettings::CalcPublishingLogFileName(TPT::ptPdf), "Log-PublishAs-PDF.txt");
    // Log names do not follow the display names: this type has a display text with spaces and
    // brackets, yet its log file uses the identifier.
    EXPECT_EQ(TPublishSettings::CalcPublishingLogFileName(TPT::ptMetadataToCsv), "Log-PublishAs-ptMetadataToCsv.txt");

    // Each stage is a bit at the position of its ordinal: psCompile gives 1 and psUpload gives 2,
    // so 3 holds both.
    EXPECT_EQ(TPublishStages::FromBits(3), (TPublishStages{TPublishStage::psCompile, TPublishStage::psUpload}));
    EXPECT_EQ((TPublishStages{TPublishStage::psUpload}).Bits(), 2);
}

TEST(PublishTypes, StateCodeTable)
{
    using AppCommonTypes::GetPublishStateDisplayName;
    using AppCommonTypes::GetPublishStateLogLevel;
    struct Case
    {
        int code;
        const char* name;
        TSynLogInfo level;
    };
    // Name and log level are decided separately: 4 and 5 are both "Unknown State", but 5 is logged
    // at debug level and 4 at info. Both functions take a plain number, so codes outside the known
    // ones, such as 103 or -7, must also get an answer.
    const Case cases[] = {
        {0, "Undefined", TSynLogInfo::sllInfo},       {1, "Queued", TSynLogInfo::sllInfo},
        {2, "Working...", TSynLogInfo::sllInfo},      {3, "Non-fatal Error", TSynLogInfo::sllWarning},
        {4, "Unknown State", TSynLogInfo::sllInfo},   {5, "Unknown State", TSynLogInfo::sllDebug},
        {101, "Failed", TSynLogInfo::sllError},       {102, "Cancelled", TSynLogInfo::sllInfo},
        {103, "Unknown State", TSynLogInfo::sllInfo}, {104, "Succeeded", TSynLogInfo::sllCustom1},
        {-7, "Unknown State", TSynLogInfo::sllInfo},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetPublishStateDisplayName(c.code), c.name) << c.code;
        EXPECT_EQ(GetPublishStateLogLevel(c.code), c.level) << c.code;
    }
}

TEST(PublishSteps, FinishedRuleAndJson)
{
    TPublishStepList steps;
    // An empty list counts as finished, so a caller that needs to know whether work was done has
    // to look at the steps too.
    EXPECT_TRUE(steps.AllStepsAreFinished());
    TPublishStep* compile = steps.Add(std::make_unique<TPublishStep>(TPublishStage::psCompile));
    TPublishStep* upload = steps.Add(std::make_unique<TPublishStep>(TPublishStage::psUpload));
    EXPECT_TRUE(steps.AllStepsAreFinished()); // all 0
    // A step still at state 0 is not valid, although the finished rule accepts a list made up of
    // such steps.
    EXPECT_FALSE(compile->IsValid());
    EXPECT_EQ(compile->GetStatusText(), "Undefined");

    compile->SetStatus(PublishState::LocalOutputReady);
    // Having the local output ready is only a stage on the way: one such step keeps the whole list
    // unfinished, even with the other still at 0.
    EXPECT_FALSE(steps.AllStepsAreFinished());
    compile->SetStatus(PublishState::Succeeded);
    upload->SetStatus(PublishState::Cancelled);
    upload->SetLastReceivedStatusText("stopped by user");
    upload->SetLastUpdateTimeUtc(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::UTC));
    // Succeeded and Cancelled together are finished; the rule asks whether work has ended and not
    // whether it went well.
    EXPECT_TRUE(steps.AllStepsAreFinished());
    EXPECT_EQ(steps.GetStepByType(TPublishStage::psUpload), upload);

    const QString text = steps.ToJsonText();
    const json arr = json::parse(text.toStdString());
    EXPECT_EQ(arr[1]["ClassName"], "TPublishStep");
    // The time is written as UTC without a zone suffix, so whoever reads it must take it as UTC.
    EXPECT_EQ(arr[1]["LastUpdateTimeUtc"], "2024-03-05T07:08:09");
    // A time that was never set is written as an empty text and comes back as an invalid date, as
    // checked below.
    EXPECT_EQ(arr[0]["LastUpdateTimeUtc"], "");

    const TPublishStepList back = TPublishStepList::FromText(text);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.GetItem(1)->StepType(), TPublishStage::psUpload);
    // The plain code is compared here, because 102 is what stored records contain for Cancelled.
    EXPECT_EQ(back.GetItem(1)->Status(), 102);
    EXPECT_EQ(back.GetItem(1)->GetStatusText(), "stopped by user");
    EXPECT_EQ(back.GetItem(1)->LastUpdateTimeUtc(), upload->LastUpdateTimeUtc());
    EXPECT_FALSE(back.GetItem(0)->LastUpdateTimeUtc().isValid());

    upload->InitValues();
    // InitValues clears the progress of a step but keeps its type, so the step stays in its role
    // and can be run again.
    EXPECT_EQ(upload->StepType(), TPublishStage::psUpload);
    EXPECT_EQ(upload->Status(), 0);
    EXPECT_TRUE(upload->LastReceivedStatusText().isEmpty());
}

TEST(PublishSecrets, PasswordsLiveInAPrivateUserFileKeyedByProjectAndTarget)
{
    ConfigHomeScope config;
    TPublishSettingsList list;
    list.EnsureSettingsObjectExist(TPT::ptWebsite, FSP::fspFTP)->SetPassword("ftp-pw");
    list.EnsureSettingsObjectExist(TPT::ptWebsite, FSP::fspSFTP)->SetPassword("sftp-pw");
    // Saved with a trailing slash and loaded without one further down: both spellings must lead to
    // the same entry.
    list.SavePasswords("/home/u/My Book/");

    const QString path = TPublishSecrets::FilePath();
    ASSERT_TRUE(QFileInfo::exists(path));
    // The word struct is needed because stat is also the name of a function; the braces start the
    // structure with zeros.
    struct stat st
    {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask 0777 removes the file type bits and leaves the permissions. 0600 lets the owner
    // read and write and gives group and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Reopening the project (the list read back from its JSON) finds the passwords again.
    TPublishSettingsList reopened = TPublishSettingsList::FromText(list.ToJsonText());
    reopened.LoadPasswords("/home/u/My Book");
    EXPECT_EQ(reopened.GetSettngsObjectByType(TPT::ptWebsite, FSP::fspFTP)->Password(), "ftp-pw");
    EXPECT_EQ(reopened.GetSettngsObjectByType(TPT::ptWebsite, FSP::fspSFTP)->Password(), "sftp-pw");

    // The same project elsewhere (a copy) has none.
    TPublishSettingsList copy = TPublishSettingsList::FromText(list.ToJsonText());
    // The project folder is part of the key, so identical settings under another path find no
    // entry.
    copy.LoadPasswords("/media/usb/My Book");
    EXPECT_EQ(copy.GetItem(0)->Password(), "");

    // Clearing a password removes its entry; other projects keep theirs.
    TPublishSettingsList other;
    // A second project in the same file, so that the removals below can be seen to touch only
    // their own entries.
    other.EnsureSettingsObjectExist(TPT::ptWebsite, FSP::fspFTP)->SetPassword("other");
    other.SavePasswords("/home/u/Other");
    reopened.GetItem(0)->SetPassword("");
    // Saving an empty password deletes the stored one, while the SFTP password held by the same
    // list is written again.
    reopened.SavePasswords("/home/u/My Book");
    EXPECT_EQ(TPublishSecrets::ReadPassword("/home/u/My Book", TPT::ptWebsite, FSP::fspFTP), "");
    EXPECT_EQ(TPublishSecrets::ReadPassword("/home/u/My Book", TPT::ptWebsite, FSP::fspSFTP), "sftp-pw");
    EXPECT_EQ(TPublishSecrets::ReadPassword("/home/u/Other", TPT::ptWebsite, FSP::fspFTP), "other");
    // Forgetting takes a trailing slash as well, and removes the entries of that project alone.
    TPublishSecrets::ForgetProject("/home/u/Other/");
    EXPECT_EQ(TPublishSecrets::ReadPassword("/home/u/Other", TPT::ptWebsite, FSP::fspFTP), "");
    EXPECT_EQ(TPublishSecrets::ReadPassword("/home/u/My Book", TPT::ptWebsite, FSP::fspSFTP), "sftp-pw");

    // A file this program cannot parse is never overwritten with a partial picture.
    {
        // The inner block closes the file before SavePasswords reads it, so the broken text has
        // reached the disk by then.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("{broken");
    }
    other.GetItem(0)->SetPassword("new");
    // The save must fail aloud: treating unreadable text as an empty store and writing it out
    // would lose every other project's passwords.
    EXPECT_THROW(other.SavePasswords("/home/u/Other"), EAppBaseException);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "{broken");
}

TEST(PublishSecrets, FullDiskFailsTheWriteAndKeepsTheFile)
{
    QuireTest::SmallFileSystem fs;
    // The skip leaves the test before the environment is changed, so there is nothing to restore
    // on that path.
    if (!fs.available())
        GTEST_SKIP() << "no small file system to fill: " << fs.whyNot().toStdString();
    const QByteArray oldHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(fs.path()));
    // Written while there is still room, so that there is an earlier file for the failed write to
    // preserve.
    TPublishSecrets::WritePasswords("/home/u/Book", {{TPT::ptWebsite, FSP::fspFTP, QStringLiteral("kept")}});
    QFile f(TPublishSecrets::FilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    // Closed here so that the same QFile can be opened again after the failed write.
    f.close();
    fs.fill();
    EXPECT_THROW(
        TPublishSecrets::WritePasswords("/home/u/Book", {{TPT::ptWebsite, FSP::fspFTP, QStringLiteral("new")}}),
        EAppBaseException);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The comparison covers the whole file: a write that truncated it first and then ran out of
    // space would leave it short or empty.
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(TPublishSecrets::ReadPassword("/home/u/Book", TPT::ptWebsite, FSP::fspFTP), "kept");
    qputenv("XDG_CONFIG_HOME", oldHome);
}
