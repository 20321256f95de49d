#include "app/forms/AppQuit.h"

#include "foundation/QzNestedWork.h"
#include "foundation/QzSysUtils.h"

#include <QApplication>
#include <QList>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include <semaphore.h>

Q_LOGGING_CATEGORY(lcAppQuit, "quire.app.quit")

namespace {
// Shared with the signal handler and the watchdog's thread: a semaphore and lock-free atomics only.
sem_t gSignalSem;
std::atomic<bool> gSignalWatchdogStarted{false};
std::atomic<int> gLastSignal{0};
/// The event loop ended for a quit request: the orderly end is under way.
std::atomic<bool> gLoopEnded{false};
/// How often the loop has ended for a request, and that count when the last signal came: a loop
/// that ended and went on again (a refused close) before the watchdog looked still took the signal.
std::atomic<int> gLoopEnds{0};
std::atomic<int> gLoopEndsAtSignal{0};
} // namespace

TAppQuit::TAppQuit(TCloseWindowsFn closeWindows) : FCloseWindows(std::move(closeWindows))
{
    if (!FCloseWindows)
        FCloseWindows = &TAppQuit::CloseMainWindows;
}

void TAppQuit::Request()
{
    // The windows are being closed: what asks now is one of them going.
    if (FClosingWindows)
        return;
    FRequested = true;
    qCInfo(lcAppQuit) << "Quit requested";
    // Work that serves events on the stack (a project still opening) winds down at its next step
    // rather than running to its end first: the windows close once it has returned.
    QzNestedWork::RequestStop();
    // Before the loop runs, the loop is not entered at all (see Exec); inside it, every loop on the
    // stack ends as soon as control returns to it.
    if (FInLoop)
        QCoreApplication::exit(0);
}

void TAppQuit::RequestFromSignal()
{
    ++FSignals;
    if (FClosingWindows || (FRequested && FSignals > 1)) {
        // Asked again while the first request is carried out: the program ends whatever a window
        // answers, and a close query waiting for its answer is ended (as cancelled).
        qCInfo(lcAppQuit) << "A further quit signal: the program ends even if a window refuses to close";
        FForced = true;
        FRequested = true;
        QCoreApplication::exit(0);
        return;
    }
    Request();
}

int TAppQuit::Exec()
{
    for (;;) {
        int rc = 0;
        if (!FRequested) {
            FInLoop = true;
            rc = QCoreApplication::exec();
            FInLoop = false;
        }
        if (!FRequested)
            return rc; // ended by someone else's exit()
        gLoopEnded = true;
        ++gLoopEnds;
        qCInfo(lcAppQuit) << "The event loop ended; closing the windows";
        FClosingWindows = true;
        bool closed = false;
        try {
            closed = FCloseWindows();
        } catch (const std::exception& e) {
            qCWarning(lcAppQuit) << "Closing the windows failed:" << e.what();
            closed = true;
        }
        FClosingWindows = false;
        // The loop has returned, so the work the request stopped has unwound: a project opened
        // after a refused close runs to its end.
        QzNestedWork::ClearStopRequest();
        if (closed || FForced) {
            qCInfo(lcAppQuit) << "The windows are closed";
            return rc;
        }
        // A window stayed (its user kept it): the program runs on, and the next request asks again.
        qCInfo(lcAppQuit) << "A window refused to close; the program goes on";
        gLoopEnded = false;
        FRequested = false;
        FSignals = 0;
    }
}

bool TAppQuit::CloseMainWindows()
{
    QList<QPointer<QMainWindow>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMainWindow*>(w); m && m->isVisible())
            windows << m;
    for (const QPointer<QMainWindow>& m : std::as_const(windows))
        if (m && m->isVisible() && !m->close())
            return false;
    return true;
}

void TAppQuit::StartWatchdog(int ms, int exitCode)
{
    // Detached and sharing nothing: the process may end (and free everything) while it sleeps.
    std::thread([ms, exitCode] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        std::fprintf(stderr, "The program did not end within %d ms of its orderly end; it ends now.\n", ms);
        std::fflush(stderr);
        QzSysUtils::EndChildProcessesFromSignalHandler();
        std::_Exit(exitCode);
    }).detach();
}

void TAppQuit::StartSignalWatchdog(int ms)
{
    if (gSignalWatchdogStarted.exchange(true))
        return;
    if (::sem_init(&gSignalSem, 0, 0) != 0) {
        gSignalWatchdogStarted = false;
        return;
    }
    std::thread([ms] {
        for (;;) {
            while (::sem_wait(&gSignalSem) != 0) {}
            // Further signals meanwhile count as this one.
            while (::sem_trywait(&gSignalSem) == 0) {}
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            const auto taken = [] { return gLoopEnded || gLoopEnds != gLoopEndsAtSignal; };
            while (!taken() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (taken())
                continue; // the orderly end runs, with its own watchdog; a refused close waits again
            const int sig = gLastSignal.load();
            std::fprintf(stderr,
                         "The program could not take the quit signal within %d ms (its thread is held); it ends now.\n",
                         ms);
            std::fflush(stderr);
            QzSysUtils::EndChildProcessesFromSignalHandler();
            std::_Exit(128 + (sig > 0 ? sig : SIGTERM));
        }
    }).detach();
}

void TAppQuit::NoteSignalFromHandler(int sig)
{
    if (!gSignalWatchdogStarted.load())
        return;
    gLastSignal = sig;
    gLoopEndsAtSignal = gLoopEnds.load();
    ::sem_post(&gSignalSem);
}
