#pragma once

// System facts and the program's dealings with its own processes: the single-instance lock, the
// user name, the child processes it started, the main-thread test, program lookup, the clipboard
// and the system language.

#include <QString>
#include <functional>
#include <memory>

class TQzSingleInstance;

namespace QzSysUtils {

/// The program's single-instance name (lock file and socket carry it and the user id).
inline constexpr const char* SingleInstanceMutexName = "Mutex_Quirewright_fc9SmB9vz3";

/// True when this process is the user's first copy of `name`. With `keepOpen` the lock and the
/// listening socket are handed out in `handle` for the life of the process; without it they are
/// let go at once.
bool CreateSingleInstanceMutex(const QString& name, std::unique_ptr<TQzSingleInstance>& handle, bool keepOpen = true);

/// The name of the user the process runs as.
QString GetWinUserName();

/// When the process started, in clock ticks after the machine's start (field 22 of its stat file):
/// with its id it names one process, since an id is given again once its process is gone. 0 when
/// it cannot be read (the process is gone).
quint64 ProcessStartTime(qint64 pid);

/// True when the process has ended and only its entry waits for its parent to collect it (a
/// zombie): it still has its id and answers kill(pid, 0), yet runs nothing. False for a running
/// process and for one that is not there at all.
bool ProcessIsZombie(qint64 pid);

/// Records a process this program started, so that it may later be found and ended. `hidden`
/// marks a process without a window of its own (a headless helper).
void RegisterChildProcess(qint64 pid, bool hidden = true);
void UnregisterChildProcess(qint64 pid);
/// Ends every registered child process and the process group it leads (an office instance and the
/// soffice.bin its wrapper started). Async-signal-safe, for the fatal-signal handler: a program that
/// crashed must not leave its offices running with their profiles locked.
void EndChildProcessesFromSignalHandler();
/// True when one of the processes this program started, still running, runs the executable of
/// that name (compared without case) and is hidden. With `terminate` that process is ended and the
/// answer is whether ending it worked. Never looks at any other process.
bool FindHiddenProcess(const QString& exeName, bool terminate);

/// Called first in main(), before any thread starts: when TZ is not set, sets it to the system's
/// local time zone file (":/etc/localtime", the same zone). Without it the C library looks at that
/// file again on every local-time conversion (one stat each), and the .docx engine's package reader
/// converts the time of every part of every document it opens. The zone is then read once, so a
/// change of the system's zone shows after a restart, as in Qt's own time zone cache.
void PinLocalTimeZone();

/// Raises the process's soft limit of open files to its hard limit (called at start-up, before a
/// project opens: a large project keeps a database open for each of its folders). Answers the soft
/// limit in force afterwards.
long RaiseOpenFileLimit();
/// The process's soft limit of open files (a large number when there is none).
long OpenFileLimit();

/// True on the thread that runs the application's event loop.
bool IsMainThread();
/// The full path of a program found on the search path; empty when the name is empty or unknown.
QString GetAppPathFromRegistry(const QString& exeName);

/// Puts a text on the clipboard through the program's host (the foundation has no clipboard; without
/// one it throws at once). Tries `attempts` times, `pauseMs` apart, then throws the last failure
/// with the history of the failed tries.
void SetClipboardTextRetry(const QString& text, int attempts = 5, int pauseMs = 100);

/// True when the system language is Chinese in simplified script.
bool IsSimplifiedChineseSystem();

} // namespace QzSysUtils
