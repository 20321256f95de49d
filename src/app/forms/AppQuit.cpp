#include "app/forms/AppQuit.h"

#include "foundation/QzNestedWork.h"
#include "foundation/QzSysUtils.h"

#include <QApplication>
#include <QList>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QPointer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

Q_LOGGING_CATEGORY(lcAppQuit, "quire.app.quit")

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
