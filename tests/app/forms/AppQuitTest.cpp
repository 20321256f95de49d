// How the program ends its event loop: a quit asked from inside a nested loop (a project open that
// lets events through, a modal question) ends the program only once that loop has unwound; a toast
// that closes itself with an animation does not keep the program; a refused close keeps it until
// the next request, and a second signal ends it whatever a window answers.
#include "app/forms/AppQuit.h"
#include "foundation/QzNestedWork.h"
#include "ui/QzNotificationWindowU.h"

#include "TestUtils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

/// Runs `quit.Exec()` with a time bound: a loop still running after `ms` is ended from outside and
/// the answer is false.
bool ExecEnds(TAppQuit& quit, int ms = 5000)
{
    bool timedOut = false;
    QObject guard;
    QTimer::singleShot(ms, &guard, [&] {
        timedOut = true;
        QCoreApplication::exit(99);
    });
    quit.Exec();
    return !timedOut;
}

/// Every quit test leaves the thread as it found it: an exit() asked while no loop ran (a forced end
/// while a window asks) stays pending, and every later event loop of this process would return at
/// once. Running the application loop once takes it back.
class AppQuit : public ::testing::Test
{
protected:
    void TearDown() override
    {
        QObject guard;
        QTimer::singleShot(0, &guard, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
};

/// A main window that refuses its close until told otherwise; `whileAsking` runs inside its close
/// (a close query that asks the user).
class TRefusingWindow : public QMainWindow
{
public:
    bool Refuse = true;
    int Asked = 0;
    std::function<void()> WhileAsking;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        ++Asked;
        if (WhileAsking)
            WhileAsking();
        if (Refuse)
            e->ignore();
        else
            e->accept();
    }
};

} // namespace

TEST_F(AppQuit, AQuitFromInsideANestedLoopEndsTheProgramOnceThatLoopHasUnwound)
{
    enum class Nest {
        ServingEvents, // an open that lets events through while its worker runs
        ModalQuestion, // a question on the screen
        Both,
    };
    for (Nest nest : {Nest::ServingEvents, Nest::ModalQuestion, Nest::Both}) {
        SCOPED_TRACE(int(nest));
        bool nestedDone = false, closedAfterNested = false;
        int closes = 0, answer = -1;
        TAppQuit quit([&] {
            ++closes;
            closedAfterNested = nestedDone;
            return true;
        });
        QMainWindow window;
        window.show();
        QObject context;
        const auto askQuestion = [&] {
            QMessageBox box(QMessageBox::Question, QStringLiteral("Quirewright"),
                            QStringLiteral("Move all files into Writings?"), QMessageBox::Yes | QMessageBox::No,
                            &window);
            answer = box.exec();
        };
        QTimer::singleShot(0, &context, [&] {
            // The quit arrives while the nested work runs (the second signal of its kind as well).
            QTimer::singleShot(50, &context, [&] { quit.RequestFromSignal(); });
            if (nest != Nest::ModalQuestion) {
                QElapsedTimer t;
                t.start();
                while (t.elapsed() < 300) {
                    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
                    if (nest == Nest::Both && t.elapsed() > 20 && answer == -1)
                        askQuestion();
                }
            } else {
                askQuestion();
            }
            EXPECT_EQ(closes, 0) << "nothing is closed under the nested work";
            EXPECT_TRUE(window.isVisible()) << "the window was closed under the nested work";
            nestedDone = true;
        });
        ASSERT_TRUE(ExecEnds(quit));
        EXPECT_EQ(closes, 1);
        EXPECT_TRUE(closedAfterNested);
        EXPECT_NE(answer, QMessageBox::Yes) << "the question was answered as cancelled";
    }
}

TEST_F(AppQuit, AQuitAsksTheOpenOnTheStackToStopAndLeavesNoStopBehind)
{
    // An open serves events between its steps and ends early once asked to stop; the quit asks it,
    // so the windows close without waiting for the open's remaining steps. Whether the close is
    // then refused or taken, a later open is not stopped by the old request.
    for (bool refuseFirst : {false, true}) {
        SCOPED_TRACE(refuseFirst);
        int closes = 0;
        bool stoppedEarly = false, stopLeftAfterRefusal = true;
        TAppQuit quit([&] { return ++closes > 1 || !refuseFirst; });
        QObject context;
        QTimer::singleShot(0, &context, [&] {
            const QzNestedWork::TScope opening;
            QTimer::singleShot(0, &context, [&] { quit.RequestFromSignal(); });
            QElapsedTimer t;
            t.start();
            // The open's steps, each serving the events that came meanwhile (the bound only keeps
            // a broken build from hanging).
            while (!QzNestedWork::StopRequested() && t.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            stoppedEarly = QzNestedWork::StopRequested();
            if (refuseFirst)
                QTimer::singleShot(0, &context, [&] {
                    stopLeftAfterRefusal = QzNestedWork::StopRequested();
                    quit.Request();
                });
        });
        ASSERT_TRUE(ExecEnds(quit, 120000));
        EXPECT_TRUE(stoppedEarly) << "the open was not asked to stop";
        EXPECT_EQ(closes, refuseFirst ? 2 : 1);
        if (refuseFirst)
            EXPECT_FALSE(stopLeftAfterRefusal) << "an open after a refused close would stop at once";
        EXPECT_FALSE(QzNestedWork::StopRequested());
    }
}

TEST_F(AppQuit, AToastThatClosesItselfDoesNotKeepTheProgram)
{
    // The toast refuses a plain close (it closes with its own animation), which made the
    // application object's quit refuse the whole quit.
    TAppQuit quit;
    QMainWindow window;
    window.show();
    TNotificationWindowHelper::Inst().ShowNotification(QStringLiteral("Project opened"), TNotificationType::ntInfo,
                                                       5000, true);
    ASSERT_TRUE(QuireTest::waitUntil([] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TNotificationWindow*>(w) && w->isVisible())
                return true;
        return false;
    }));
    QObject context;
    QTimer::singleShot(0, &context, [&] { quit.Request(); });
    ASSERT_TRUE(ExecEnds(quit));
    EXPECT_FALSE(window.isVisible());
    TNotificationWindowHelper::Inst().CloseAllWindows(false);
}

TEST_F(AppQuit, ARefusedCloseKeepsTheProgramAndTheNextRequestIsTakenAgain)
{
    TAppQuit quit;
    TRefusingWindow window;
    window.show();
    QObject context;
    bool ranOn = false;
    QTimer::singleShot(0, &context, [&] { quit.Request(); });
    // Once the first request was refused, the loop runs on; the user then lets the window go and
    // quits again.
    QTimer::singleShot(300, &context, [&] {
        ranOn = true;
        window.Refuse = false;
        quit.Request();
    });
    ASSERT_TRUE(ExecEnds(quit));
    EXPECT_TRUE(ranOn);
    EXPECT_EQ(window.Asked, 2);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(AppQuit, ASecondSignalEndsTheProgramEvenWhileAWindowAsksAndRefuses)
{
    TAppQuit quit;
    TRefusingWindow window;
    // The close query asks the user; a second signal comes while it waits for the answer.
    QObject context;
    window.WhileAsking = [&] {
        QTimer::singleShot(50, &context, [&] { quit.RequestFromSignal(); });
        QEventLoop question;
        QTimer::singleShot(3000, &question, [&] { question.exit(); });
        question.exec();
    };
    window.show();
    QTimer::singleShot(0, &context, [&] { quit.RequestFromSignal(); });
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(ExecEnds(quit));
    EXPECT_LT(t.elapsed(), 2500) << "the question waiting for its answer was ended";
    EXPECT_EQ(window.Asked, 1);
}

TEST_F(AppQuit, ARequestBeforeTheLoopRunsEndsWithoutEnteringIt)
{
    int closes = 0;
    TAppQuit quit([&] { return ++closes > 0; });
    quit.Request();
    ASSERT_TRUE(ExecEnds(quit, 1000));
    EXPECT_EQ(closes, 1);
}

TEST(AppQuitDeathTest, TheWatchdogEndsAProcessWhoseEndHangs)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TAppQuit::StartWatchdog(200, 7);
            std::this_thread::sleep_for(std::chrono::seconds(30)); // an end that never comes
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(7), "did not end within 200 ms");
}

namespace {
void NoteQuitSignal(int sig)
{
    TAppQuit::NoteSignalFromHandler(sig);
}
void TakeQuitSignals()
{
    struct sigaction sa
    {};
    sa.sa_handler = &NoteQuitSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
}
} // namespace

TEST(AppQuitDeathTest, ASignalEndsAProcessWhoseThreadCannotComeBackToItsLoop)
{
    // The thread is held (in a call to an office that waits for its dialog, say): it never takes the
    // signal, and the program ends all the same, as a signal asks.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TAppQuit::StartSignalWatchdog(200);
            TakeQuitSignals();
            ::raise(SIGTERM);
            std::this_thread::sleep_for(std::chrono::seconds(30)); // held
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "could not take the quit signal");
    // Taken: once the loop has ended the orderly end runs as long as it needs (its own watchdog
    // bounds it), here longer than the signal's bound.
    EXPECT_EXIT(
        {
            TAppQuit::StartSignalWatchdog(200);
            TakeQuitSignals();
            TAppQuit quit([] {
                ::raise(SIGTERM); // a signal while the windows close
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                return true;
            });
            QTimer::singleShot(0, [&quit] { quit.RequestFromSignal(); });
            quit.Exec();
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(3), "");
    // Taken and refused (a window kept), however quickly: the program goes on past the bound, and
    // ends at the next request.
    EXPECT_EXIT(
        {
            TAppQuit::StartSignalWatchdog(200);
            TakeQuitSignals();
            int closes = 0;
            TAppQuit* self = nullptr;
            TAppQuit quit([&closes, &self] {
                if (++closes == 2)
                    return true;
                QTimer::singleShot(1500, [&self] { self->Request(); });
                return false;
            });
            self = &quit;
            QTimer::singleShot(0, [&quit] {
                ::raise(SIGTERM);
                quit.RequestFromSignal();
            });
            quit.Exec();
            std::_Exit(closes == 2 ? 4 : 5);
        },
        ::testing::ExitedWithCode(4), "");
}
