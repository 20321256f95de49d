// The wait form driven offscreen: the procedure runs on its own thread, the form always closes, and
// progress reaches the form in order.

#include "data/QzWaitHook.h"
#include "ui/Wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QThread>

#include <stdexcept>

namespace {

// Replaces the error display with one that records the message and whether the form was still
// visible, so no error box has to be answered.
class WaitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TWait::SetErrorDisplayer([this](QWidget* form, const QString& message) {
            Errors << message;
            ErrorFormVisible = form && form->isVisible();
        });
    }
    // Both hooks are static and outlive the fixture. The displayer captures this, so it must be
    // removed before the fixture is destroyed, and the runner would otherwise stay installed for
    // later tests.
    void TearDown() override
    {
        TWait::SetErrorDisplayer({});
        QzWaitHook::SetRunner({});
    }
    QStringList Errors;
    bool ErrorFormVisible = false;
};

} // namespace

TEST_F(WaitTest, QuickProcedureRunsOnItsOwnThreadAndEndsStart)
{
    bool ran = false;
    bool onWorker = false;
    TWait wait(nullptr, QStringLiteral("Caption"), QStringLiteral("Preparing..."));
    ASSERT_TRUE(wait.Form());
    EXPECT_EQ(wait.Form()->windowTitle(), QStringLiteral("Caption"));
    EXPECT_EQ(wait.Content(), QStringLiteral("Preparing..."));
    EXPECT_FALSE(wait.ProgressBar()->isVisible());
    // Start returns only when the procedure has ended and the form is closed, so capturing locals
    // by reference is fine and they can be read right after.
    wait.Start([&] {
        ran = true;
        onWorker = QThread::currentThread() != qApp->thread();
    });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(onWorker);
    EXPECT_TRUE(Errors.isEmpty());
    // Spent: calls after the form closed do nothing.
    EXPECT_EQ(wait.Form(), nullptr);
    // The setter still returns something to chain on after the form is gone, so late callers need
    // no check.
    wait.SetProgressText(QStringLiteral("late"))->StepProgressBar(1);
    EXPECT_EQ(wait.ProgressBar(), nullptr);
}

TEST_F(WaitTest, AnyThrownObjectIsShownAndTheFormCloses)
{
    // Not derived from std::exception, so there is no what() to show and the message falls back to
    // "Unknown error".
    struct TNotAnException
    {};
    const std::function<void()> procs[] = {
        [] { throw std::runtime_error("disk full"); },
        [] { throw TNotAnException(); },
    };
    for (const auto& proc : procs) {
        // A TWait is spent after one Start, so each procedure gets its own.
        TWait wait(nullptr, QStringLiteral("Importing"), QStringLiteral("..."));
        wait.Start(proc);
    }
    EXPECT_EQ(Errors, (QStringList{QStringLiteral("disk full"), QStringLiteral("Unknown error")}));
    EXPECT_TRUE(ErrorFormVisible); // shown over the form, before it closed
}

TEST_F(WaitTest, ProgressArrivesInOrderAndTheBarAppearsOnFirstUse)
{
    TWait wait(nullptr, QStringLiteral("Caption"), QStringLiteral("start"));
    QStringList seen;
    QList<int> values;
    bool hiddenBefore = false, visibleAfterMax = false;
    // With the form as context the lambda runs on the UI thread, so values is appended to on that
    // thread alone.
    QObject::connect(wait.Form()->ProgressBar, &QProgressBar::valueChanged, wait.Form(), [&](int v) { values << v; });
    wait.Start([&] {
        for (int i = 1; i <= 5; ++i) {
            wait.SetProgressText(QStringLiteral("step %1").arg(i));
            // Read straight after the set: it already holds the new text because the setter waits
            // for the form.
            seen << wait.Content();
        }
        // Widgets may be read only on the UI thread. The blocking call makes the worker wait until
        // the flag is written; made from the UI thread itself it would deadlock.
        QMetaObject::invokeMethod(
            wait.Form(), [&] { hiddenBefore = !wait.Form()->ProgressBar->isVisible(); }, Qt::BlockingQueuedConnection);
        wait.SetProgressBarMaxValue(50);
        QMetaObject::invokeMethod(
            wait.Form(), [&] { visibleAfterMax = wait.Form()->ProgressBar->isVisible(); },
            Qt::BlockingQueuedConnection);
        // Five steps of 10 give 10, 20, 30, 40, 50 and end exactly at the maximum.
        for (int i = 0; i < 5; ++i)
            wait.StepProgressBar(10);
        QMetaObject::invokeMethod(
            wait.Form(),
            [&] {
                // the label shows what was set last: each call returned after the form showed it
                seen << wait.Form()->lblProgressText->text();
                // Negated so that the maximum, -50, cannot be mistaken for a value the bar
                // reported.
                values << -wait.Form()->ProgressBar->maximum();
            },
            Qt::BlockingQueuedConnection);
    });
    EXPECT_EQ(seen, (QStringList{"step 1", "step 2", "step 3", "step 4", "step 5", "step 5"}));
    EXPECT_TRUE(hiddenBefore);
    EXPECT_TRUE(visibleAfterMax);
    EXPECT_EQ(values, (QList<int>{10, 20, 30, 40, 50, -50}));
}

TEST_F(WaitTest, DataLayerWorkRunsBehindTheForm)
{
    // From here on QzWaitHook::Run goes through a TWait form; TearDown takes the runner out again.
    TWait::InstallAsWaitRunner();
    QStringList texts;
    bool onWorker = false;
    QzWaitHook::Run(nullptr, QStringLiteral("Importing documents..."), QStringLiteral("Preparing..."),
                    [&](QzWaitHook::IWaitProgress& progress) {
                        onWorker = QThread::currentThread() != qApp->thread();
                        progress.SetProgressText(QStringLiteral("Working..."));
                        progress.SetProgressBarMaxValue(2);
                        progress.StepProgressBar(1);
                        // Must reach the error displayer and not leave Run, where it would end the
                        // test.
                        throw std::runtime_error("stopped");
                    });
    EXPECT_TRUE(onWorker);
    EXPECT_EQ(Errors, QStringList{QStringLiteral("stopped")});
}
