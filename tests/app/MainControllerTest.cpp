#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/GlobalDataModule.h"
#include "app/MainController.h"
#include "foundation/QzAppHooks.h"

#include "TestUtils.h"

#include <gtest/gtest.h>

// Each test runs in a process of its own, so the context made here is this test's.
TEST(MainController, WiresTheContextRoutesKnownFailuresAndShutsDownInOrder)
{
    SetAppImplementationClass([](TQzEventBus& bus, TQzThreadPool& pool) { return std::make_shared<TBaseAppImpl>(bus, pool); });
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

    QStringList boxes, crashes;
    QzAppHooks::SetErrorBoxHook([&](const QString& m) { boxes << m; });
    QzAppHooks::SetCrashReportHook([&](std::exception_ptr e, const QString&, bool) { crashes << QzAppHooks::DescribeException(e); });
    TAppGlobals::PostKnownExceptionInfoMessage(QStringLiteral("EIntfCastError"), QStringLiteral("x"), QStringLiteral("msword"));
    TAppGlobals::PostKnownExceptionInfoMessage(QStringLiteral("EOleSysError"), QStringLiteral("x"), QStringLiteral("msword"));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return boxes.size() + crashes.size() == 2; }));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Error happened when communicating with Microsoft Word.")));
    EXPECT_FALSE(boxes[0].contains(QStringLiteral("{{appName}}")));
    ASSERT_EQ(crashes.size(), 1);
    EXPECT_TRUE(crashes[0].contains(QStringLiteral("should have been processed earlier"))) << crashes[0].toStdString();
    QzAppHooks::ResetHooks();

    EXPECT_TRUE(controller.FormClose());
    EXPECT_TRUE(AppGlobals::gMainFormClosing);
    EXPECT_TRUE(AppGlobals::IsAppClosing());
    EXPECT_FALSE(ctx.GlobalEventBus->IsRegistered(&controller));
    controller.OpenNewMainWindow();
    EXPECT_EQ(windows, 2) << "no window once the program closes";
}
