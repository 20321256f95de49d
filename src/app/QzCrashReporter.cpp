/*
 * Turns fatal signals and C++ exceptions into crash reports. Install prepares the path prefix,
 * version, program address range and alternate stack in globals, because the signal handler must
 * not allocate. The handler writes a .pending file and lets the process die; CollectPendingReports
 * in a later run parses it and renames it to .txt. ReportException takes another path: it
 * describes the exception in memory and hands it to the installed callback, writing no file
 * itself. terminateHandler joins the first path by aborting.
 */
#include "app/QzCrashReporter.h"
#include "foundation/QzSysUtils.h"

#include "app/AppGlobals.h"
#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzFileOps.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <mutex>
#include <cstdlib>
#include <cxxabi.h>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcCrash, "quire.app.crash")

namespace {

// Everything the signal handler touches is prepared at install time.
char gReportPathPrefix[1024] = {0};
char gVersion[64] = {0};
uintptr_t gExeStart = 0;
uintptr_t gExeEnd = 0;
pid_t gMainTid = 0;
// Set on the first fatal signal and never cleared, since the process does not survive the handler.
volatile sig_atomic_t gInHandler = 0;
alignas(16) char gAltStack[64 * 1024];

// Callback for dl_iterate_phdr. The start is the load base, so a frame minus gExeStart is an
// address as laid out in the program file, the same in each run; the end is the highest loaded
// segment's end. Returning 1 stops the walk before the shared libraries.
int findExe(struct dl_phdr_info* info, size_t, void*)
{
    // The first entry is the program itself.
    uintptr_t lo = UINTPTR_MAX, hi = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type != PT_LOAD)
            continue;
        const uintptr_t s = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
        lo = std::min(lo, s);
        hi = std::max(hi, s + info->dlpi_phdr[i].p_memsz);
    }
    gExeStart = info->dlpi_addr;
    gExeEnd = hi;
    return 1;
}

// Async-signal-safe writers.
void writeStr(int fd, const char* s)
{
    (void)!::write(fd, s, std::strlen(s));
}
void writeHex(int fd, uintptr_t v)
{
    char buf[2 + 16 + 1];
    buf[0] = '0';
    buf[1] = 'x';
    // Highest digit first with leading zeros kept: 0x1a3 comes out as 0x00000000000001a3, the same
    // 16-digit form currentFrames produces.
    for (int i = 0; i < 16; ++i)
        buf[2 + i] = "0123456789abcdef"[(v >> ((15 - i) * 4)) & 0xf];
    buf[18] = 0;
    writeStr(fd, buf);
}
void writeDec(int fd, long v)
{
    char buf[24];
    int i = 23;
    buf[i] = 0;
    bool neg = v < 0;
    unsigned long u = neg ? -v : v;
    // Fills the buffer from its end, so no reversing is needed: 11 lands in buf[21] and buf[22].
    // The loop runs at least once, which makes 0 print as "0", and stopping at index 1 leaves room
    // for the sign.
    do {
        buf[--i] = char('0' + u % 10);
        u /= 10;
    } while (u && i > 1);
    if (neg)
        buf[--i] = '-';
    writeStr(fd, buf + i);
}

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "SIGNAL";
    }
}

// Frames inside the program are written relative to its base; others keep their absolute address
// and the "ext" mark, which ParseReport leaves out of the checksums.
void writeFrames(int fd, void* const* frames, int count)
{
    for (int i = 0; i < count; ++i) {
        const auto a = reinterpret_cast<uintptr_t>(frames[i]);
        if (a >= gExeStart && a < gExeEnd) {
            writeStr(fd, "frame exe+");
            writeHex(fd, a - gExeStart);
        } else {
            writeStr(fd, "frame ext ");
            writeHex(fd, a);
        }
        writeStr(fd, "\n");
    }
}

void fatalHandler(int sig, siginfo_t*, void*)
{
    // A second fatal signal while the report is being written, from this code or another thread,
    // gets the default action at once instead of starting another report.
    if (gInHandler) {
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    gInHandler = 1;
    char path[1100];
    // Fits without a check: Install limits the prefix to 992 bytes, and the pid digits and
    // ".pending" add fewer than 32 to it, well under 1100.
    std::strcpy(path, gReportPathPrefix);
    // Unique per process: the pid.
    char pidText[24];
    {
        int i = 23;
        pidText[i] = 0;
        long p = ::getpid();
        do {
            pidText[--i] = char('0' + p % 10);
            p /= 10;
        } while (p && i > 0);
        std::strcat(path, pidText + i);
    }
    std::strcat(path, ".pending");
    // O_TRUNC replaces a report left by an earlier process with the same pid. If the open fails
    // the report is skipped, but the steps that end the process still run.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // The labels "Version: ", "Class: ", "Message: " and "frame " are what ParseReport looks
        // for at the start of a line; change both together.
        writeStr(fd, "Quirewright crash report\nVersion: ");
        writeStr(fd, gVersion);
        writeStr(fd, "\nClass: ");
        writeStr(fd, signalName(sig));
        writeStr(fd, "\nMessage: fatal signal ");
        writeDec(fd, sig);
        writeStr(fd, "\nQuirewright Bitness: 64Bit\nThread: ");
        writeStr(fd, ::gettid() == gMainTid ? "main" : "worker");
        writeStr(fd, "\n");
        void* frames[64];
        const int n = ::backtrace(frames, 64);
        writeFrames(fd, frames, n);
        writeStr(fd, "Symbols:\n");
        ::backtrace_symbols_fd(frames, n, fd);
        ::close(fd);
    }
    // After this, the default action is restored and the signal raised again, so the process ends
    // by the original signal and its parent sees the true cause.
    QzSysUtils::EndChildProcessesFromSignalHandler();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

[[noreturn]] void terminateHandler()
{
    // Kept when terminate is called with no exception in flight, for example when a joinable
    // std::thread is destroyed. The text goes only to the log; the report file shows SIGABRT.
    QString text = QStringLiteral("terminate called");
    if (auto e = std::current_exception())
        text = QzAppHooks::DescribeException(e);
    qCCritical(lcCrash).noquote() << "Terminating:" << text;
    std::abort(); // the SIGABRT handler writes the report
}

QString defaultFolder()
{
    return AppGlobals::GetAppLocalDataFolder() + QStringLiteral("/CrashReports");
}

quint32 crcOf(const QString& text)
{
    const QByteArray b = text.toUtf8();
    return QzFileUtils::Crc32c(b.constData(), b.size());
}

QStringList currentFrames()
{
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    // Lets stack texts work even when Install has not run, as the range is then still zero.
    if (!gExeEnd)
        dl_iterate_phdr(&findExe, nullptr);
    QStringList out;
    for (int i = 0; i < n; ++i) {
        const auto a = reinterpret_cast<uintptr_t>(frames[i]);
        if (a >= gExeStart && a < gExeEnd)
            out << QStringLiteral("frame exe+0x%1").arg(qulonglong(a - gExeStart), 16, 16, QLatin1Char('0'));
    }
    return out;
}

} // namespace

namespace QzCrashReporter {

QString CrashFolder()
{
    return defaultFolder();
}

void Install(const QString& crashFolder)
{
    const QString folder = crashFolder.isEmpty() ? defaultFolder() : crashFolder;
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray prefix = QFile::encodeName(folder + QStringLiteral("/crash-"));
    // The globals start zeroed and the copy stops short of their end, so even a cut-off prefix
    // stays terminated, with 32 bytes spare.
    std::strncpy(gReportPathPrefix, prefix.constData(), sizeof(gReportPathPrefix) - 32);
    std::strncpy(gVersion, AppGlobals::GetProductVersionDigits().toLatin1().constData(), sizeof(gVersion) - 1);
    // The calling thread is recorded as the main one, so Install has to run on the main thread for
    // reports to name threads correctly.
    gMainTid = ::gettid();
    dl_iterate_phdr(&findExe, nullptr);
    // backtrace() loads its unwinder on first use, which allocates: do it now, not in the handler.
    void* warm[2];
    ::backtrace(warm, 2);

    // A stack overflow leaves no room on the normal stack for a handler. The alternate stack
    // belongs to the thread that calls Install.
    stack_t ss{};
    ss.ss_sp = gAltStack;
    ss.ss_size = sizeof(gAltStack);
    ::sigaltstack(&ss, nullptr);
    struct sigaction sa
    {};
    sa.sa_sigaction = &fatalHandler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::sigaction(sig, &sa, nullptr);
    std::set_terminate(&terminateHandler);
}

// Picks fields out by line prefix; a repeated label overrides the earlier value, and lines without
// a known prefix, such as the symbols, survive only in Text.
TCrashReport ParseReport(const QString& text)
{
    TCrashReport r;
    r.Text = text;
    QStringList exeFrames, allFrames;
    for (const QString& line : text.split(u'\n')) {
        if (line.startsWith(QLatin1String("Version: ")))
            r.ProdVerDigits = line.mid(9).trimmed();
        else if (line.startsWith(QLatin1String("Class: ")))
            r.ExceptionClassName = line.mid(7).trimmed();
        else if (line.startsWith(QLatin1String("Message: ")))
            r.ExceptionMsg = line.mid(9).trimmed();
        else if (line.startsWith(QLatin1String("frame "))) {
            allFrames << line;
            if (line.startsWith(QLatin1String("frame exe+")))
                exeFrames << line;
        }
    }
    // Library addresses move from run to run; the program's own frames identify a crash.
    r.ExceptionLocationCrc = exeFrames.isEmpty() ? 0 : crcOf(exeFrames.first());
    r.CallStackCrc = crcOf(exeFrames.join(u'\n'));
    return r;
}

std::vector<TCrashReport> CollectPendingReports(const QString& crashFolder)
{
    const QString folder = crashFolder.isEmpty() ? defaultFolder() : crashFolder;
    std::vector<TCrashReport> out;
    QDir dir(folder);
    // Chosen by their ending here rather than by a name filter, which compiles a pattern at every
    // start (a few milliseconds before the first window).
    const auto files = dir.entryInfoList(QDir::Files, QDir::Time | QDir::Reversed);
    // Time order reversed gives oldest first. A file that cannot be opened is skipped and stays
    // pending for the next start.
    for (const QFileInfo& fi : files) {
        if (!fi.fileName().endsWith(QLatin1String(".pending"), Qt::CaseInsensitive))
            continue;
        QFile f(fi.absoluteFilePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        TCrashReport r = ParseReport(QString::fromUtf8(f.readAll()));
        f.close();
        QString seen = fi.absoluteFilePath();
        // For example, crash-4711.pending becomes crash-4711.txt.
        seen.chop(int(strlen(".pending")));
        seen += QStringLiteral(".txt");
        // QFile::rename does not overwrite, and pids recur, so an older .txt of that name must go
        // first. If the rename still fails, the report is returned under its .pending path and
        // will be collected again next time.
        QFile::remove(seen);
        r.FilePath = QFile::rename(fi.absoluteFilePath(), seen) ? seen : fi.absoluteFilePath();
        out.push_back(std::move(r));
    }
    return out;
}

TCrashReport DescribeException(std::exception_ptr error, const QString& context)
{
    TCrashReport r;
    r.ProdVerDigits = AppGlobals::GetProductVersionDigits();
    try {
        // A null error throws nothing, leaving class and message empty.
        if (error)
            std::rethrow_exception(error);
    } catch (const EAppBaseException& e) {
        r.ExceptionClassName = e.ClassName();
        r.ExceptionMsg = e.Message();
    } catch (const std::exception& e) {
        int status = 0;
        // The demangled name is allocated with malloc, hence the free below; when demangling fails
        // the raw type name is used.
        char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
        r.ExceptionClassName = QString::fromLatin1(status == 0 && name ? name : typeid(e).name());
        std::free(name);
        r.ExceptionMsg = QString::fromUtf8(e.what());
    } catch (...) {
        r.ExceptionClassName = QStringLiteral("unknown");
    }
    // This is the stack of the reporting call, not of the throw, which has already been unwound.
    // The location checksum therefore uses class and context, so differing messages do not split
    // one problem into several.
    const QStringList frames = currentFrames();
    r.ExceptionLocationCrc = crcOf(r.ExceptionClassName + u'\n' + context);
    r.CallStackCrc = crcOf(frames.join(u'\n'));
    r.Text = QStringLiteral("Version: %1\nClass: %2\nMessage: %3\nContext: %4\n%5")
                 .arg(r.ProdVerDigits, r.ExceptionClassName, r.ExceptionMsg, context, frames.join(u'\n'));
    return r;
}

namespace {
std::mutex& reportLock()
{
    static std::mutex m;
    return m;
}
TReportFn& reportFn()
{
    static TReportFn fn;
    return fn;
}
} // namespace

void InstallExceptionHook(TReportFn onReport)
{
    std::lock_guard<std::mutex> g(reportLock());
    reportFn() = std::move(onReport);
}

void ReportException(std::exception_ptr error, const QString& context, bool canContinue)
{
    // Errors raised while describing or delivering the report are swallowed, so reporting cannot
    // bring down the caller.
    try {
        const TCrashReport r = DescribeException(error, context);
        qCCritical(lcCrash).noquote() << "Exception" << r.ExceptionClassName << r.ExceptionMsg << "in" << context;
        auto* app = QCoreApplication::instance();
        const bool isMain = app && QThread::currentThread() == app->thread();
        TReportFn onReport;
        {
            // Only the copy is made under the lock. The callback runs after its release, so it may
            // call InstallExceptionHook without deadlocking on this non-recursive mutex.
            std::lock_guard<std::mutex> g(reportLock());
            onReport = reportFn();
        }
        if (onReport)
            onReport(r, isMain, canContinue);
    } catch (...) {}
}

QString CallStackText()
{
    return currentFrames().join(u'\n');
}

} // namespace QzCrashReporter
