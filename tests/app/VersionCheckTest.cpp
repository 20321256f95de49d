// The version check against a local stand-in for the version service: every kind of answer the
// service may give, the skipped-version store, and the in-progress flag that must always clear.

#include "LocalServiceStub.h"
#include "TestUtils.h"
#include "app/QzVersionCheckerHelper.h"
#include "foundation/ParamManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <optional>

using QuireAppTest::LocalServiceStub;

namespace {

/// A checker whose skipped list starts empty (parameter stores of one process share their file).
std::unique_ptr<TQzVersionCheckerHelper> FreshChecker(TParamManager& params)
{
    auto checker = std::make_unique<TQzVersionCheckerHelper>(&params);
    params.SetParamValue(QString::fromLatin1(TQzVersionCheckerHelper::SkippedVersionsParamName), QString());
    return checker;
}

struct Outcome
{
    std::optional<QString> NotifiedVer, NotifiedHtml, Error;
};

/// Runs one check with notification and error callbacks and waits until it is over.
Outcome RunCheck(TQzVersionCheckerHelper& checker, const QString& server, const QString& prod = QStringLiteral("p1"))
{
    auto out = std::make_shared<Outcome>();
    TQzVersionCheckerHelper::TCheckOptions o;
    o.ServerUrl = server;
    o.ProductUid = prod;
    o.NotifyEvent = [out](const QString& ver, const QString& html) {
        out->NotifiedVer = ver;
        out->NotifiedHtml = html;
    };
    o.ShowErrorNotification = true;
    o.ShowError = [out](const QString& text) { out->Error = text; };
    EXPECT_TRUE(checker.AsyncCheckNewVersion(o));
    EXPECT_TRUE(checker.WaitUntilIdle(10000)) << "the in-progress flag is cleared";
    // Results queued by the worker just before it ended.
    QCoreApplication::processEvents();
    return *out;
}

} // namespace

TEST(VersionCheck, ServiceAnswers)
{
    struct Case
    {
        const char* Name;
        int Status;
        std::string Body;
        bool Shown;
    };
    const Case cases[] = {
        {"new version", 200, R"({"latestVer":"9.0.0.1"})", true},
        {"empty version", 200, R"({"latestVer":""})", false},
        {"no field", 200, R"({"other":"9.0"})", false},
        {"not JSON", 200, "<html>oops</html>", false},
        {"a number", 200, R"({"latestVer":9})", false},
        {"server error", 500, R"({"latestVer":"9.0.0.1"})", false},
        {"not found", 404, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        LocalServiceStub stub;
        stub.Server().Get("/svc/HasNewVersion", [&](const httplib::Request&, httplib::Response& res) {
            res.status = c.Status;
            res.set_content(c.Body, "application/json");
        });
        stub.Server().Get("/svc/WhatsNew", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<h1>What\x01's new</h1>\r\n<p>x</p>", "text/html");
        });
        stub.Start();
        TParamManager params;
        auto fresh = FreshChecker(params);
        TQzVersionCheckerHelper& checker = *fresh;
        const Outcome o = RunCheck(checker, stub.Url(QStringLiteral("/svc")));
        EXPECT_EQ(o.NotifiedHtml.has_value(), c.Shown);
        EXPECT_FALSE(o.Error.has_value());
        EXPECT_EQ(stub.CountPath("/svc/WhatsNew"), c.Shown ? 1 : 0) << "release notes only for a new version";
        if (c.Shown) {
            EXPECT_EQ(*o.NotifiedVer, TQzVersionCheckerHelper::RunningVersion());
            EXPECT_EQ(*o.NotifiedHtml, QStringLiteral("<h1>What's new</h1>\r\n<p>x</p>")) << "control characters gone";
            EXPECT_EQ(checker.LatestVersion(), QStringLiteral("9.0.0.1"));
        }
    }
}

TEST(VersionCheck, AVersionTextIsShort)
{
    // The version service's answer names a short line: a longer "latestVer" (or one holding a line
    // break, which would split into two in the skipped list) names no version, in the check and in
    // a skip that asks the service.
    const std::string longest(size_t(TQzVersionCheckerHelper::MaxVersionChars()), '7');
    struct Case
    {
        std::string Version;
        bool Taken;
    } cases[] = {{longest, true}, {longest + "7", false}, {std::string(100001, '9'), false}, {"5.0\\n6.0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Version.size());
        LocalServiceStub stub;
        stub.Server().Get("/HasNewVersion", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"latestVer":")" + c.Version + R"("})", "application/json");
        });
        stub.Server().Get("/WhatsNew", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<p>notes</p>", "text/html");
        });
        stub.Start();
        TParamManager params;
        auto checker = FreshChecker(params);
        const Outcome o = RunCheck(*checker, stub.Url());
        EXPECT_EQ(o.NotifiedHtml.has_value(), c.Taken);
        EXPECT_EQ(checker->LatestVersion().isEmpty(), !c.Taken);
        auto asking = FreshChecker(params);
        asking->SetService(stub.Url(), QStringLiteral("p1"));
        asking->IgnoreVersion(QString());
        EXPECT_EQ(asking->SkippedVersions().size(), c.Taken ? 1 : 0);
    }
}

TEST(VersionCheck, RequestCarriesEncodedVersionAndProduct)
{
    LocalServiceStub stub;
    stub.Server().Get("/HasNewVersion", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"latestVer":""})", "application/json");
    });
    stub.Start();
    TParamManager params;
    auto checker = FreshChecker(params);
    RunCheck(*checker, stub.Url(), QStringLiteral("prod&x=1 ü"));
    const auto reqs = stub.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].get_param_value("prod"), "prod&x=1 ü") << "a value cannot add a key of its own";
    EXPECT_FALSE(reqs[0].has_param("x"));
    EXPECT_EQ(QString::fromStdString(reqs[0].get_param_value("ver")), TQzVersionCheckerHelper::RunningVersion());
}

TEST(VersionCheck, SkippedVersionShowsNothingAndSkipListIsStoredOnceSorted)
{
    LocalServiceStub stub;
    stub.Server().Get("/HasNewVersion", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"latestVer":"2.0"})", "application/json");
    });
    stub.Server().Get("/WhatsNew", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<p>notes</p>", "text/html");
    });
    stub.Start();
    TParamManager params;
    {
        auto first = FreshChecker(params);
        TQzVersionCheckerHelper& checker = *first;
        checker.IgnoreVersion(QStringLiteral("2.0"));
        checker.IgnoreVersion(QStringLiteral("2.0"));
        checker.IgnoreVersion(QStringLiteral("10.0"));
        const QString stored =
            params.GetParamValue(QString::fromLatin1(TQzVersionCheckerHelper::SkippedVersionsParamName)).toString();
        EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(stored.toLatin1())), QStringLiteral("10.0\r\n2.0"));
    }
    // A new checker (the next run) reads the stored list back.
    TQzVersionCheckerHelper checker(&params);
    EXPECT_EQ(checker.SkippedVersions(), (QStringList{QStringLiteral("10.0"), QStringLiteral("2.0")}));
    const Outcome o = RunCheck(checker, stub.Url());
    EXPECT_FALSE(o.NotifiedHtml.has_value());
    EXPECT_EQ(stub.CountPath("/WhatsNew"), 0);
    EXPECT_FALSE(checker.IsCheckInProgress());
}

TEST(VersionCheck, SkippingTheLatestVersionAsksTheServiceWhenNoCheckToldIt)
{
    // "Skip This Version" in a tab opened before any check: the empty version means the latest one,
    // which the service is asked for first; a service that names none skips nothing.
    struct Case
    {
        const char* Name;
        int Status;
        std::string Body;
        QStringList Skipped;
    };
    const Case cases[] = {
        {"service names a version", 200, R"({"latestVer":"7.1"})", {QStringLiteral("7.1")}},
        {"service names none", 200, R"({"latestVer":""})", {}},
        {"service fails", 500, R"({"latestVer":"7.1"})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        LocalServiceStub stub;
        stub.Server().Get("/svc/HasNewVersion", [&](const httplib::Request&, httplib::Response& res) {
            res.status = c.Status;
            res.set_content(c.Body, "application/json");
        });
        stub.Start();
        TParamManager params;
        auto checker = FreshChecker(params);
        checker->SetService(stub.Url(QStringLiteral("/svc")), QStringLiteral("p9"));
        checker->IgnoreVersion(QString());
        EXPECT_EQ(stub.CountPath("/svc/HasNewVersion"), 1);
        EXPECT_EQ(checker->SkippedVersions(), c.Skipped);
        const auto reqs = stub.Requests();
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].get_param_value("prod"), "p9");
    }

    // After a check told the latest version, the skip takes it without asking again.
    LocalServiceStub stub;
    stub.Server().Get("/HasNewVersion", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"latestVer":"8.0"})", "application/json");
    });
    stub.Start();
    TParamManager params;
    auto checker = FreshChecker(params);
    RunCheck(*checker, stub.Url());
    ASSERT_EQ(stub.CountPath("/HasNewVersion"), 1);
    checker->IgnoreVersion(QString());
    EXPECT_EQ(stub.CountPath("/HasNewVersion"), 1);
    EXPECT_EQ(checker->SkippedVersions(), QStringList{QStringLiteral("8.0")});
}

TEST(VersionCheck, FailuresClearTheFlag)
{
    // A service that does not answer in time, and release notes that fail to download.
    LocalServiceStub slow;
    slow.Server().Get("/HasNewVersion",
                      [&](const httplib::Request&, httplib::Response& res) { slow.HangUntilStopped(); });
    slow.Start();
    TParamManager params;
    auto fresh = FreshChecker(params);
    TQzVersionCheckerHelper& checker = *fresh;
    checker.SetTimeouts(300, 300);
    Outcome o = RunCheck(checker, slow.Url());
    EXPECT_FALSE(o.NotifiedHtml.has_value());
    EXPECT_FALSE(o.Error.has_value()) << "an unreachable service shows nothing";
    slow.Stop();

    LocalServiceStub broken;
    broken.Server().Get("/HasNewVersion", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"latestVer":"3.0"})", "application/json");
    });
    broken.Server().Get("/WhatsNew", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    broken.Start();
    o = RunCheck(checker, broken.Url());
    EXPECT_FALSE(o.NotifiedHtml.has_value());
    ASSERT_TRUE(o.Error.has_value());
    EXPECT_TRUE(o.Error->startsWith(QStringLiteral("Error checking new version: "))) << qPrintable(*o.Error);
    EXPECT_TRUE(o.Error->contains(QStringLiteral("500")));
    // The flag is clear: the next check starts.
    o = RunCheck(checker, broken.Url());
    EXPECT_TRUE(o.Error.has_value());
}

TEST(VersionCheck, DialogKeepsTheCheckRunningUntilClosedAndSkipsWhenAsked)
{
    LocalServiceStub stub;
    stub.Server().Get("/HasNewVersion", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"latestVer":"4.0"})", "application/json");
    });
    stub.Server().Get("/WhatsNew", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<p>four</p>", "text/html");
    });
    stub.Start();
    TParamManager params;
    auto fresh = FreshChecker(params);
    TQzVersionCheckerHelper& checker = *fresh;
    bool secondStarted = true;
    QString shownLatest;
    TQzVersionCheckerHelper::TCheckOptions o;
    o.ServerUrl = stub.Url();
    o.ProductUid = QStringLiteral("p");
    o.ShowVerHistoryDialog = [&](const QString&, const QString&, const QString&, const QString& html,
                                 const QString& latest) {
        // While the dialog shows, another check is refused.
        secondStarted = checker.AsyncCheckNewVersion(TQzVersionCheckerHelper::TCheckOptions{});
        shownLatest = latest;
        return true; // the user chose to skip
    };
    ASSERT_TRUE(checker.AsyncCheckNewVersion(o));
    ASSERT_TRUE(checker.WaitUntilIdle(10000));
    EXPECT_FALSE(secondStarted);
    EXPECT_EQ(shownLatest, QStringLiteral("4.0"));
    EXPECT_TRUE(checker.IsVersionSkipped(QStringLiteral("4.0")));
}

TEST(VersionCheck, EndingTheCheckerNeverWaitsOnTheNetwork)
{
    // A service that takes the request and never answers, under the checker's own time limits (tens
    // of seconds): the program's end breaks the request off instead of waiting for them, and
    // nothing of the check is shown afterwards.
    LocalServiceStub hung;
    hung.Server().Get("/HasNewVersion", [&](const httplib::Request&, httplib::Response&) { hung.HangUntilStopped(); });
    hung.Start();
    TParamManager params;
    auto checker = FreshChecker(params);
    bool shown = false;
    TQzVersionCheckerHelper::TCheckOptions o;
    o.ServerUrl = hung.Url();
    o.ProductUid = QStringLiteral("p1");
    o.NotifyEvent = [&](const QString&, const QString&) { shown = true; };
    o.ShowErrorNotification = true;
    o.ShowError = [&](const QString&) { shown = true; };
    ASSERT_TRUE(checker->AsyncCheckNewVersion(o));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return hung.CountPath("/HasNewVersion") == 1; }, 60000));
    QElapsedTimer t;
    t.start();
    checker.reset();
    EXPECT_LT(t.elapsed(), 3000) << "the checker's end waited for the service";
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown);
    hung.Stop();
}
