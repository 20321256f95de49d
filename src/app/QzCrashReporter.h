#pragma once

// The program's crash reporter. A fatal signal writes a minimal report from the signal handler (no
// locks, no allocation: a file opened with open(2), fixed buffers, module-relative frame addresses)
// into the per-user crash folder; the next start reads it, and the program offers it to the user.
// C++ exceptions that reach a worker item or a slot arrive through the foundation's crash hook with
// their class and message.

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <vector>

struct TCrashReport
{
    QString FilePath; ///< where the report is kept
    QString Text;     ///< the whole report
    QString ProdVerDigits;
    QString ExceptionClassName; ///< "SIGSEGV", … or the exception's class
    QString ExceptionMsg;
    quint32 ExceptionLocationCrc = 0; ///< over the first frame inside the program
    quint32 CallStackCrc = 0;         ///< over every frame
};

namespace QzCrashReporter {

/// The folder the reports go to (the data folder + "/CrashReports").
QString CrashFolder();
/// Installs the fatal-signal handlers (on an alternate stack) and the terminate handler; safe to
/// call once per process. `crashFolder` empty: the default folder.
void Install(const QString& crashFolder = QString());
/// Reads the reports left by earlier runs that nobody has seen yet and marks them seen (the file
/// stays, renamed to .txt). Newest last.
std::vector<TCrashReport> CollectPendingReports(const QString& crashFolder = QString());
/// Parses a report text written by the signal handler.
TCrashReport ParseReport(const QString& text);

/// Where ReportException hands a described exception (the forms show it on the UI thread); an empty
/// function ends that (before what it holds goes away).
using TReportFn = std::function<void(const TCrashReport& report, bool isMainThread, bool canContinue)>;
void InstallExceptionHook(TReportFn onReport);
/// The program host's crash reporter: describes the exception with its class and message, logs it
/// and hands it to the installed `onReport`. Any thread; never throws.
void ReportException(std::exception_ptr error, const QString& context, bool canContinue);
/// What the hook makes of an exception (class, message, checksums over the current stack).
TCrashReport DescribeException(std::exception_ptr error, const QString& context);

/// The current call stack, one module-relative frame per line.
QString CallStackText();

} // namespace QzCrashReporter
