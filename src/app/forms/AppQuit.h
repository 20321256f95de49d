#pragma once

// How the program ends. A request to quit (File > Exit once its window has closed, the last window
// closed, SIGTERM or SIGINT) ends the application's event loop with QCoreApplication::exit, which no
// window can refuse and which also ends every loop nested in it: a modal question answers as if
// cancelled, and a project open that lets events through returns to its caller first. Only once the
// loop has returned, with nothing of the windows' own on the stack any more, are the windows closed,
// each with its close query. A window whose query is refused keeps the program running (its loop
// starts again); a second signal ends the program even then.

#include <functional>

class TAppQuit
{
public:
    /// Closes every window with its close query; true when none refused.
    using TCloseWindowsFn = std::function<bool()>;

    /// Without `closeWindows`: every visible top-level main window is closed (`CloseMainWindows`).
    explicit TAppQuit(TCloseWindowsFn closeWindows = {});
    TAppQuit(const TAppQuit&) = delete;
    TAppQuit& operator=(const TAppQuit&) = delete;

    /// A request to end the program (UI thread). Taken at any depth of nested loops; a request while
    /// the windows are being closed changes nothing.
    void Request();
    /// SIGTERM or SIGINT (UI thread): as `Request`; another one while the first is carried out ends
    /// the program even when a window refuses to close (and ends the close query that asks).
    void RequestFromSignal();
    bool Requested() const { return FRequested; }

    /// Runs the application's event loop until a request has been carried out (its windows closed),
    /// and answers the loop's exit code.
    int Exec();

    /// Closes every visible top-level main window of the application, each with its close query;
    /// false at the first that refuses. Windows that are not main windows (a toast that closes
    /// itself with an animation, a tool window) neither stop the quit nor are waited for.
    static bool CloseMainWindows();

    /// The last resort once the orderly end has begun: unless the process has ended within `ms`,
    /// the processes it started (the offices with their process groups) are ended and the process
    /// exits with `exitCode`, without waiting for anything more. Call it once the queued database
    /// writes have been made. Never stopped again.
    static void StartWatchdog(int ms, int exitCode);

    /// The end a quit signal promises when the program cannot carry out the orderly one: started
    /// once, before the signals are taken, a thread waits for `NoteSignalFromHandler`; unless the
    /// application's event loop has ended within `ms` of it (the request taken and every loop and
    /// open on the stack unwound, after which the orderly end runs), the processes the program
    /// started are ended and the process exits with 128 + the signal. A UI thread held in a call to
    /// an office that waits for a dialog, or an open that cannot unwind, cannot hold the program.
    static void StartSignalWatchdog(int ms);
    /// Async-signal-safe: tells the watchdog that a quit signal came.
    static void NoteSignalFromHandler(int sig);

private:
    TCloseWindowsFn FCloseWindows;
    bool FRequested = false;
    bool FForced = false;
    bool FInLoop = false;
    bool FClosingWindows = false;
    int FSignals = 0;
};
