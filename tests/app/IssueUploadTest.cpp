// Sending issue reports to a local stand-in for the issue-report service: reports sent in order
// until the first failure, each kind of failure with its message, the addresses reports may go to,
// and the text put on the clipboard when the upload fails.

#include "LocalServiceStub.h"
#include "TestUtils.h"
#include "app/IssueUpload.h"
#include "foundation/QzRegistryUtilsU.h"

#include <QSettings>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;
using QuireAppTest::LocalServiceStub;

namespace {

// The message also serves as the subject and as part of the raw text, so a test can tell from
// ErrorMsg which report reached the hook or the service.
std::shared_ptr<TEndUserBug> Bug(const QString& msg)
{
    auto b = std::make_shared<TEndUserBug>(msg, QString(), QStringLiteral("0.1.0.0"), QStringLiteral("raw ") + msg);
    b->ErrorMsg = msg;
    b->UserEmail = QStringLiteral("me@example.org");
    return b;
}

// The upload settings and the after-upload hook are static, so they are set before each test and
// reset after it. A test adds its upload handler to the stub first and starts the stub afterwards,
// either through Upload or by itself.
struct UploadFixture : ::testing::Test
{
    LocalServiceStub stub;
    std::vector<QString> hooked;
    void SetUp() override
    {
        TIssueUploadGlobalSettings::Init();
        TIssueUploadGlobalSettings::ApiKey = QStringLiteral("client-id");
        // Answers the timestamp request for the fixture's stub, so that a test has to supply only
        // the handler for the upload itself.
        stub.Server().Post("/api/EndUserBugApi/Timestamp", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"timestamp": 1})", "application/json");
        });
        TIssueUploadThread::SetOnAfterBugUploaded(
            [this](bool ok, const TEndUserBug& bug) { hooked.push_back(bug.ErrorMsg); });
    }
    void TearDown() override
    {
        // The hook captures this fixture, which is destroyed after the test. Left in place, it
        // would write to a dead hooked vector during a later upload.
        TIssueUploadThread::SetOnAfterBugUploaded({});
        TIssueUploadGlobalSettings::Init();
    }
    // Starts the stub before asking for its address, then queues one report per message.
    // PerformUpload is called directly, so the results can be read as soon as this returns; the
    // object is handed back for that purpose.
    std::unique_ptr<TIssueUploadThread> Upload(std::initializer_list<const char*> msgs)
    {
        stub.Start();
        TIssueUploadGlobalSettings::ServerUri = stub.Url(QStringLiteral("/api"));
        auto t = std::make_unique<TIssueUploadThread>();
        t->TransferTimeoutMs = 3000;
        for (const char* m : msgs)
            t->BugList.Add(Bug(QString::fromUtf8(m)));
        t->PerformUpload();
        return t;
    }
};

} // namespace

TEST_F(UploadFixture, SendsEveryReportWithKeyAndCallsTheHookPerReport)
{
    std::vector<json> received;
    stub.Server().Post("/api/EndUserBugApi/UploadBugReport", [&](const httplib::Request& req, httplib::Response& res) {
        received.push_back(json::parse(req.body));
        res.set_content(R"({"result": true, "uploadResultMsg": ""})", "application/json");
    });
    const auto t = Upload({"one", "two"});
    EXPECT_EQ(t->UploadResult.SucceededCount, 2);
    EXPECT_TRUE(t->UploadResult.ErrorMessage.isEmpty());
    EXPECT_EQ(t->SucceededBugList.GetBugCount(), 2);
    EXPECT_EQ(hooked, (std::vector<QString>{QStringLiteral("one"), QStringLiteral("two")}));
    ASSERT_EQ(received.size(), 2u);
    // The body has two parts: the key from the settings under apiKey and the report under bug. The
    // order in received shows that the reports went out as they were queued.
    EXPECT_EQ(received[0]["apiKey"], "client-id");
    EXPECT_EQ(received[1]["bug"]["ErrorMsg"], "two");
    EXPECT_EQ(received[0]["bug"]["UserEmail"], "me@example.org");
}

TEST_F(UploadFixture, FailuresStopAtTheFirstAndSayWhy)
{
    struct Case
    {
        const char* Name;
        int Status;
        std::string Body;
        QString Expected; ///< the error message begins with it
    };
    // The status alone does not decide the message. Two rows answer 500, but one is taken as a
    // differing interface and the other as a failed upload, and a 200 without a result field also
    // counts as a differing interface.
    const Case cases[] = {
        {"refused", 200, R"({"result": false, "uploadResultMsg": "quota exceeded"})", QStringLiteral("quota exceeded")},
        {"interface differs", 500,
         R"({"errorCode": 500, "errorText": "no such method", "errorClass": "EServiceException"})",
         TIssueUploadGlobalSettings::GetApiMismatchMsg()},
        {"unknown method", 404, "", TIssueUploadGlobalSettings::GetApiMismatchMsg()},
        {"answer without result", 200, R"({"ok": 1})", TIssueUploadGlobalSettings::GetApiMismatchMsg()},
        {"server error", 500, R"({"errorText": "disk full"})",
         QStringLiteral(" Upload failed! \r\nMessage returned by UploadMadExcept: \r\nException class: ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new stub for each row keeps the request count at zero to begin with, so the check for
        // exactly one upload request holds per case.
        LocalServiceStub local;
        local.Server().Post("/api/EndUserBugApi/Timestamp", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"timestamp": 1})", "application/json");
        });
        local.Server().Post("/api/EndUserBugApi/UploadBugReport", [&](const httplib::Request&, httplib::Response& res) {
            res.status = c.Status;
            res.set_content(c.Body, "application/json");
        });
        local.Start();
        TIssueUploadGlobalSettings::ServerUri = local.Url(QStringLiteral("/api"));
        hooked.clear();
        TIssueUploadThread t;
        // The second report is there to show the stop: if sending went on after the failure, the
        // stub would count 2 upload requests.
        t.BugList.Add(Bug(QStringLiteral("a")));
        t.BugList.Add(Bug(QStringLiteral("b")));
        t.PerformUpload();
        EXPECT_EQ(t.UploadResult.SucceededCount, 0);
        EXPECT_TRUE(hooked.empty());
        EXPECT_TRUE(t.UploadResult.ErrorMessage.startsWith(c.Expected)) << qPrintable(t.UploadResult.ErrorMessage);
        EXPECT_EQ(local.CountPath("/api/EndUserBugApi/UploadBugReport"), 1) << "stops at the first failure";
    }
}

TEST_F(UploadFixture, UnreachableOrInsecureServerIsAConnectionFailure)
{
    QuireTest::HeldPort closed; // a listener of this test that never answers
    const QString nobody = QStringLiteral("http://127.0.0.1:%1/api").arg(closed.Port);
    const QString cleartext = QStringLiteral("http://example.invalid/api");
    // The three addresses fail for different reasons, a service that stays silent, plain http to a
    // host that is not local, and text that is no address, yet the user gets the same message with
    // the address filled in.
    for (const QString& uri : {nobody, cleartext, QStringLiteral("not an address")}) {
        SCOPED_TRACE(qPrintable(uri));
        TIssueUploadGlobalSettings::ServerUri = uri;
        TIssueUploadThread t;
        // Short limits, because the held port never answers and the upload would otherwise wait
        // for its normal time-outs.
        t.ConnectTimeoutMs = 500;
        t.TransferTimeoutMs = 500;
        t.BugList.Add(Bug(QStringLiteral("x")));
        t.PerformUpload();
        EXPECT_EQ(t.UploadResult.SucceededCount, 0);
        EXPECT_EQ(
            t.UploadResult.ErrorMessage,
            QStringLiteral("Failed connecting to the bug-report server (%1). Try sending it via email.").arg(uri));
    }
}

TEST_F(UploadFixture, ASlowServiceGetsTheReportOnce)
{
    // The service takes the report but answers after the time-out: the report is not sent again.
    stub.Server().Post("/api/EndUserBugApi/UploadBugReport",
                       [this](const httplib::Request&, httplib::Response&) { stub.HangUntilStopped(); });
    stub.Start();
    TIssueUploadGlobalSettings::ServerUri = stub.Url(QStringLiteral("/api"));
    TIssueUploadThread t;
    // The stub holds the request until it is stopped, so this limit of 400 ms is what ends the
    // upload.
    t.TransferTimeoutMs = 400;
    t.BugList.Add(Bug(QStringLiteral("slow")));
    t.PerformUpload();
    EXPECT_EQ(t.UploadResult.SucceededCount, 0);
    EXPECT_FALSE(t.UploadResult.ErrorMessage.isEmpty());
    // Stopped before counting, which releases the held request and makes the count final. A second
    // send of the same report would show up as 2.
    stub.Stop();
    EXPECT_EQ(stub.CountPath("/api/EndUserBugApi/UploadBugReport"), 1);
}

TEST(IssueUpload, AllowedAddresses)
{
    struct Case
    {
        const char* Uri;
        bool Allowed;
    };
    const Case cases[] = {
        {"https://bugs.example.org/api", true},
        {"http://bugs.example.org/api", false},
        {"http://127.0.0.1:8080/api", true},
        {"http://localhost/api", true},
        {"http://[::1]:9/api", true},
        {"http://127.200.0.9/api", true},
        {"http://[::ffff:127.0.0.1]/api", true},
        {"http://128.0.0.1/api", false},
        {"http://[::2]/api", false},
        {"http://[::ffff:10.0.0.1]/api", false},
        {"ftp://127.0.0.1/api", false},
        {"http://127.0.0.1.example.org/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TIssueUploadUtils::IsAllowedServerUri(QString::fromLatin1(c.Uri)), c.Allowed) << c.Uri;
}

TEST(IssueUpload, ClipboardTextAndWrapping)
{
    TIssueUploadGlobalSettings::Init();
    // After Init there is no support address, so the first line ends right after the colon and
    // space. The flag adds that line; with false the text begins at the warning not to change what
    // follows. The markers enclose the report.
    EXPECT_EQ(TIssueUploadUtils::BuildClipboardText(QStringLiteral("R"), true),
              QStringLiteral("Please send the following error messages to: \r\nDon't change the text below\r\n\r\n\r\n"
                             "{{{vexmoteReportStart source=madExcept}}}\r\nR\r\n{{{vexmoteReportEnd}}}"));
    TIssueUploadGlobalSettings::SupportEmail = QStringLiteral("help@example.org");
    EXPECT_TRUE(TIssueUploadUtils::BuildClipboardText(QStringLiteral("R"), true)
                    .startsWith(QStringLiteral("Please send the following error messages to: help@example.org\r\n")));
    EXPECT_TRUE(TIssueUploadUtils::BuildClipboardText(QStringLiteral("R"), false)
                    .startsWith(QStringLiteral("Don't change the text below")));
    // This test does not use the fixture, so it has to clear the support address itself, or later
    // tests would see it.
    TIssueUploadGlobalSettings::Init();
}

TEST(IssueUpload, TheWritersAddressIsKeptWithTheOtherSettings)
{
    // An address stored by an earlier version, in a settings file of its own, is still offered.
    const QString oldKey = QStringLiteral("VexmoteServer/BugUploader/UserEmailAddress");
    QSettings().setValue(oldKey, QStringLiteral("earlier@example.org"));
    // Clears what an earlier run may have stored in the current place, so that the read below has
    // to fall back to the old key.
    TQzRegistryUtils::SaveStringValue(QStringLiteral("Software\\VexmoteServer\\BugUploader\\"),
                                      QStringLiteral("UserEmailAddress"), QString());
    EXPECT_EQ(TIssueUploadUtils::ReadStoredEmail(), QStringLiteral("earlier@example.org"));

    // Stored now, it goes where the program's other per-user values go, and the old copy goes.
    TIssueUploadUtils::StoreEmail(QStringLiteral("writer@example.org"));
    EXPECT_EQ(TIssueUploadUtils::ReadStoredEmail(), QStringLiteral("writer@example.org"));
    QString stored;
    EXPECT_TRUE(TQzRegistryUtils::ReadStringValue(QStringLiteral("Software\\VexmoteServer\\BugUploader\\"),
                                                  QStringLiteral("UserEmailAddress"), stored));
    EXPECT_EQ(stored, QStringLiteral("writer@example.org"));
    // Looks through a new QSettings object. Were the old entry still there, the same address would
    // be kept in two places and could differ after the next change.
    EXPECT_FALSE(QSettings().contains(oldKey));
}
