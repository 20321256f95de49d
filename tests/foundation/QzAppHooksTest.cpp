#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"

#include <gtest/gtest.h>

QUIRE_DECLARE_EXCEPTION(ETestHookFailure, EAppBaseException)

TEST(QzAppHooks, DefaultsNeedNoUserInterface)
{
    QzAppHooks::ResetHooks();
    EXPECT_EQ(QzAppHooks::TranslateText("lngToday", "Today"), "Today");
    EXPECT_EQ(QzAppHooks::TranslateText("lngMissing"), "ERROR:lngMissing");
    EXPECT_FALSE(QzAppHooks::SetScreenBusyCursor(true));
    EXPECT_EQ(QzAppHooks::WrapAsRedSpan("hit", "font-weight: bold;"),
              "<span style=\"color: red; font-weight: bold;\">hit</span>");
    QzAppHooks::ReportException(std::make_exception_ptr(ETestHookFailure("boom")), "test");
}

TEST(QzAppHooks, InstalledHooksReplaceDefaults)
{
    QString reported;
    QzAppHooks::SetTranslateHook([](const QString& k, const QString&) { return "T:" + k; });
    QzAppHooks::SetCrashReportHook([&](std::exception_ptr e, const QString& ctx, bool) {
        reported = ctx + "|" + QzAppHooks::DescribeException(e);
    });
    EXPECT_EQ(QzAppHooks::TranslateText("lngToday", "Today"), "T:lngToday");
    QzAppHooks::ReportException(std::make_exception_ptr(ETestHookFailure("boom")), "worker");
    EXPECT_EQ(reported, "worker|ETestHookFailure: boom");
    QzAppHooks::ResetHooks();
    EXPECT_EQ(QzAppHooks::TranslateText("lngToday", "Today"), "Today");
}
