#include "app/FirstFrame.h"

#include "TestUtils.h"

#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

TEST(AppFirstFrame, WorkHeldForTheFirstFrameRunsInOrderOnceItIsPaintedOrTheWaitEnds)
{
    QStringList ran;
    QObject context;
    auto gone = std::make_unique<QObject>();
    const auto note = [&ran](const char* what) { return [&ran, what] { ran << QString::fromLatin1(what); }; };

    // Without a hold the work is only queued.
    EXPECT_TRUE(AppFirstFrame::AfterFirstFrame(&context, QStringLiteral("test"), note("free")));
    EXPECT_TRUE(ran.isEmpty());
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !ran.isEmpty(); }));
    EXPECT_EQ(ran, QStringList{QStringLiteral("free")});
    ran.clear();

    // Held: nothing runs before the frame; then the work runs in order, after the painting pass,
    // and not for a context that is gone.
    AppFirstFrame::HoldUntilFirstFrame(60000);
    EXPECT_TRUE(AppFirstFrame::IsHeld());
    AppFirstFrame::AfterFirstFrame(&context, QStringLiteral("test"), note("a"));
    AppFirstFrame::AfterFirstFrame(gone.get(), QStringLiteral("test"), note("gone"));
    AppFirstFrame::AfterFirstFrame(&context, QStringLiteral("test"), note("b"));
    gone.reset();
    QuireTest::waitUntil([] { return false; }, 50);
    EXPECT_TRUE(ran.isEmpty());
    AppFirstFrame::FirstFramePainted();
    EXPECT_FALSE(AppFirstFrame::IsHeld());
    EXPECT_TRUE(ran.isEmpty());
    ASSERT_TRUE(QuireTest::waitUntil([&] { return ran.size() >= 2; }));
    QuireTest::waitUntil([] { return false; }, 20);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    ran.clear();

    // A window that paints nothing (started minimised): the hold ends by itself.
    AppFirstFrame::HoldUntilFirstFrame(20);
    AppFirstFrame::AfterFirstFrame(&context, QStringLiteral("test"), note("late"));
    EXPECT_TRUE(QuireTest::waitUntil([&] { return !ran.isEmpty(); }));
    EXPECT_EQ(ran, QStringList{QStringLiteral("late")});
    EXPECT_FALSE(AppFirstFrame::IsHeld());
    EXPECT_FALSE(AppFirstFrame::AfterFirstFrame(nullptr, QStringLiteral("test"), note("none")));
}
