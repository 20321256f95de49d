/*
 * Checks the global hooks with no host and with a test host installed. QzAppHooks functions ask
 * the host held by QzAppHost; TScopedHost swaps it for one block and takes it out again at the
 * end. Without a host, each call needs its own fallback.
 */
#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzSysUtils.h"

#include "TestHost.h"

#include <gtest/gtest.h>

QUIRE_DECLARE_EXCEPTION(ETestHookFailure, EAppBaseException)

TEST(QzAppHost, WithoutAHostTheAnswersNeedNoUserInterface)
{
    QzAppHost::TScopedHost none(nullptr);
    EXPECT_EQ(QzAppHooks::TranslateText("lngToday", "Today"), "Today");
    // With neither host nor default text, the key itself is shown behind "ERROR:", so a missing
    // translation stays visible.
    EXPECT_EQ(QzAppHooks::TranslateText("lngMissing"), "ERROR:lngMissing");
    EXPECT_EQ(QzAppHooks::Tr("lngCafe", "Caf\u00e9 \u2014 open"),
              QStringLiteral("Caf\u00e9 \u2014 open")); // UTF-8 source
    EXPECT_FALSE(QzAppHooks::SetScreenBusyCursor(true));
    EXPECT_EQ(QzAppHooks::WrapAsRedSpan("hit", "font-weight: bold;"),
              "<span style=\"color: red; font-weight: bold;\">hit</span>");
    // With no host to take the report, the call must simply return.
    QzAppHooks::ReportException(std::make_exception_ptr(ETestHookFailure("boom")), "test");
    EXPECT_THROW(QzSysUtils::SetClipboardTextRetry("x"), EAppBaseException);
}

TEST(QzAppHost, TheInstalledHostAnswersUntilTheScopeEnds)
{
    QString reported;
    auto host = std::make_shared<QuireTest::TTestHost<>>();
    host->OnTranslate = [](const QString& k, const QString&) { return "T:" + k; };
    host->OnReport = [&](std::exception_ptr e, const QString& ctx, bool) {
        reported = ctx + "|" + QzAppHooks::DescribeException(e);
    };
    {
        QzAppHost::TScopedHost installed(host);
        EXPECT_EQ(QzAppHost::Get(), host);
        EXPECT_EQ(QzAppHooks::TranslateText("lngToday", "Today"), "T:lngToday");
        EXPECT_EQ(QzAppHooks::Tr("lngToday", "Today"), "T:lngToday"); // the short form asks the host too
        QzAppHooks::ReportException(std::make_exception_ptr(ETestHookFailure("boom")), "worker");
        // The exception's class name is part of the description, not only its message.
        EXPECT_EQ(reported, "worker|ETestHookFailure: boom");
        // A host that throws from its reporter does not take the caller down.
        host->OnReport = [](std::exception_ptr, const QString&, bool) { throw 1; };
        // The int thrown here is no std::exception, so catching that type alone would let it
        // through.
        QzAppHooks::ReportException(std::make_exception_ptr(ETestHookFailure("again")), "worker");
    }
    EXPECT_NE(QzAppHost::Get(), host);
    EXPECT_EQ(QzAppHooks::TranslateText("lngToday", "Today"), "Today");
}
