/*
 * Runs a TMainController from FormCreate to FormClose inside the test process, with a callback
 * that counts or logs in place of the real window opener. Each test first sets the app
 * implementation, takes the context, puts its callbacks and fakes in place and only then calls
 * FormCreate. The publishing tests hand over a fake server and a fake publish module that write to
 * one shared log, so the order of start and stop steps can be compared as a plain list. Work that
 * FormCreate leaves for later needs the event loop, which the tests run by waiting or by
 * processing events themselves.
 */
#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppPublishHooks.h"
#include "app/GlobalDataModule.h"
#include "app/MainController.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzThreadPool.h"

#include "TestUtils.h"
#include "TestHost.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// Each test gets a process context of its own: the one a test closed is freed before the next test
// makes a new one.
class MainController : public ::testing::Test
{
protected:
    // Reset on both sides of a test, so a context left behind by any earlier test in the process
    // cannot reach this one.
    void SetUp() override { ResetAppCtxForTests(); }
    // Runs after the test body has ended, so the controller, a local there, is already destroyed
    // when the context is reset.
    void TearDown() override { ResetAppCtxForTests(); }
};

} // namespace

TEST_F(MainController, WiresTheContextRoutesKnownFailuresAndShutsDownInOrder)
{
    SetAppImplementationClass(
        [](TQzEventBus& bus, TQzThreadPool& pool) { return std::make_shared<TBaseAppImpl>(bus, pool); });
    TAppContext& ctx = GetAppCtx();
    TdmGlobal dm(nullptr, [](const TIconFontImageList&, int) { return QByteArray(); });
    TMainController controller;
    int windows = 0;
    controller.SetOpenWindowFn([&] { ++windows; });
    controller.FormCreate(ctx, &dm, 144);
    EXPECT_EQ(windows, 1) << "the first window opens";
    EXPECT_EQ(TMainController::Instance(), &controller);
    EXPECT_TRUE(ctx.AppLogic);
    EXPECT_EQ(dm.IconSize(), 22);
    EXPECT_NE(dm.CentralDb(), nullptr);

    // A request on the bus opens nothing; a later start's "cmd_NewWin" does.
    ctx.GlobalEventBus->Post(std::make_unique<TEventNeedOpenNewMainWindow>());
    EXPECT_EQ(windows, 1);
    controller.OpenNewMainWindow();
    EXPECT_EQ(windows, 2);

    // Declared before the host because its lambdas hold both lists by reference.
    QStringList boxes, crashes;
    auto host = std::make_shared<QuireTest::TTestHost<>>();
    host->OnErrorBox = [&](const QString& m) { boxes << m; };
    host->OnReport = [&](std::exception_ptr e, const QString&, bool) { crashes << QzAppHooks::DescribeException(e); };
    auto installed = std::make_unique<QzAppHost::TScopedHost>(host);
    // Two exception class names with the same message and application key: one has to end in an
    // error box, the other in a report.
    TAppGlobals::PostKnownExceptionInfoMessage(QStringLiteral("EIntfCastError"), QStringLiteral("x"),
                                               QStringLiteral("msword"));
    TAppGlobals::PostKnownExceptionInfoMessage(QStringLiteral("EOleSysError"), QStringLiteral("x"),
                                               QStringLiteral("msword"));
    // Waits for the sum, so it also ends when both land on the same side; the two size checks
    // below then demand one of each and guard the index 0 that follows.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return boxes.size() + crashes.size() == 2; }));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Error happened when communicating with Microsoft Word.")));
    // The key "msword" must have become the readable name in the text, with no placeholder left.
    EXPECT_FALSE(boxes[0].contains(QStringLiteral("{{appName}}")));
    ASSERT_EQ(crashes.size(), 1);
    EXPECT_TRUE(crashes[0].contains(QStringLiteral("should have been processed earlier"))) << crashes[0].toStdString();
    // Takes the test host away before the shutdown, so the steps below do not run with it
    // installed.
    installed.reset();

    EXPECT_TRUE(controller.FormClose());
    EXPECT_TRUE(ctx.RunState.IsMainFormClosing());
    EXPECT_TRUE(AppGlobals::IsAppClosing());
    // A closed controller must hold no subscription, or a later event on the bus would still reach
    // it.
    EXPECT_FALSE(ctx.GlobalEventBus->IsRegistered(&controller));
    controller.OpenNewMainWindow();
    EXPECT_EQ(windows, 2) << "no window once the program closes";
}

namespace {

/// Publishing's two parts as the controller sees them, writing what happens to one shared log.
struct TOrderLog
{
    // Guards Lines, since a database pool thread adds and looks up lines while the main thread
    // does the same. The tests read Lines without it only where no pool job is writing: before the
    // job is queued, or after FormClose has drained the pool.
    std::mutex Lock;
    QStringList Lines;
    void Add(const QString& s)
    {
        std::lock_guard<std::mutex> g(Lock);
        Lines << s;
    }
    bool Has(const QString& s)
    {
        std::lock_guard<std::mutex> g(Lock);
        return Lines.contains(s);
    }
};

class TFakeServer : public ILocalHttpServerMgr
{
public:
    explicit TFakeServer(TOrderLog& log) : FLog(log) {}
    bool StartServer(TAppContext&) override
    {
        FLog.Add(QStringLiteral("server started"));
        FStarted = true;
        return true;
    }
    bool IsServerStartedAlready() const override { return FStarted; }
    int Port() const override { return FStarted ? 8866 : 0; }
    QString GetPreviewRootUrlForProject(const QString&) override { return QString(); }
    // Logs only when the server was running, so a repeated call, or one on a server that never
    // started, adds no line and cannot upset the expected order.
    void ShutdownAndDestroy() override
    {
        if (FStarted)
            FLog.Add(QStringLiteral("server stopped"));
        FStarted = false;
    }

private:
    TOrderLog& FLog;
    bool FStarted = false;
};

class TFakePublishModule : public IPublishProcessModule
{
public:
    explicit TFakePublishModule(TOrderLog& log) : FLog(log) {}
    // The same call switches both ways: a context means on, null means off, and the log tells them
    // apart.
    void SetAppCtx(TAppContext* ctx) override
    {
        FLog.Add(ctx ? QStringLiteral("publish on") : QStringLiteral("publish off"));
    }

private:
    TOrderLog& FLog;
};

} // namespace

TEST_F(MainController, StartsPublishingAfterTheContextAndStopsItBeforeTheDatabasePoolDrains)
{
    SetAppImplementationClass(
        [](TQzEventBus& bus, TQzThreadPool& pool) { return std::make_shared<TBaseAppImpl>(bus, pool); });
    TAppContext& ctx = GetAppCtx();
    TOrderLog log;
    // Put into the context before FormCreate, so the start that FormCreate arranges goes to the
    // fake.
    ctx.LocalHttpServerMgr = std::make_shared<TFakeServer>(log);
    TMainController controller;
    controller.SetPublishProcessModule(std::make_shared<TFakePublishModule>(log));
    controller.SetOpenWindowFn([&] { log.Add(QStringLiteral("window")); });
    controller.FormCreate(ctx, nullptr, 96);
    // The first window does not wait for the preview server: it starts once the event loop runs.
    EXPECT_EQ(log.Lines, (QStringList{"publish on", "window"}));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return log.Has(QStringLiteral("server started")); }));
    EXPECT_EQ(log.Lines, (QStringList{"publish on", "window", "server started"}));

    // A database write that is still running when the program closes: it waits for publishing to
    // stop (a run under way could still queue history rows), so it only ends in time when the
    // controller stops publishing before it lets the database pool drain.
    std::atomic<bool> running{false};
    // Polls for both stop lines, at most 500 times 10 ms, about 5 seconds. Should the controller
    // drain the pool first, the job would run out its polls and log "database written" ahead of
    // the stop lines, which fails the list below instead of hanging the test.
    ctx.DbThreadPool->QueueAnonymousMethod(TQzThreadProc([&] {
        running = true;
        for (int i = 0;
             i < 500 && !(log.Has(QStringLiteral("publish off")) && log.Has(QStringLiteral("server stopped"))); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log.Add(QStringLiteral("database written"));
    }));
    // The job must be under way before the close begins; one still waiting in the queue would not
    // test the drain of a running write.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return running.load(); }));
    EXPECT_TRUE(controller.FormClose());
    // That the last line is there as soon as FormClose returns also shows that it waited for the
    // pool.
    EXPECT_EQ(
        log.Lines,
        (QStringList{"publish on", "window", "server started", "publish off", "server stopped", "database written"}));
    EXPECT_FALSE(ctx.LocalHttpServerMgr->IsServerStartedAlready());
    EXPECT_FALSE(ctx.DocTypeSvcCacher);
}

TEST_F(MainController, AProgramClosedBeforeItsLoopRanStartsNoPreviewServer)
{
    SetAppImplementationClass(
        [](TQzEventBus& bus, TQzThreadPool& pool) { return std::make_shared<TBaseAppImpl>(bus, pool); });
    TAppContext& ctx = GetAppCtx();
    TOrderLog log;
    ctx.LocalHttpServerMgr = std::make_shared<TFakeServer>(log);
    TMainController controller;
    controller.SetOpenWindowFn([&] { log.Add(QStringLiteral("window")); });
    controller.FormCreate(ctx, nullptr, 96);
    EXPECT_TRUE(controller.FormClose());
    // Gives a start queued by FormCreate its chance to run after the close. Without these two
    // calls the log would stay short merely because no event was processed. No publish module is
    // set here, so "window" is the only line expected.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(log.Lines, (QStringList{"window"}));
    EXPECT_FALSE(ctx.LocalHttpServerMgr->IsServerStartedAlready());
}
