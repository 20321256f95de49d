#include "foundation/QzSysUtils.h"

#include "foundation/AppBaseException.h"
#include "foundation/QzAppHost.h"
#include "foundation/QzSingleInstance.h"
#include "foundation/QzUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace QzSysUtils {

namespace {

struct Child
{
    quint64 startTime = 0; // guards against a recycled process id
    bool hidden = true;
};

struct Children
{
    std::mutex lock;
    QHash<qint64, Child> byPid;
};

Children& children()
{
    static Children c;
    return c;
}

QString processExeName(qint64 pid)
{
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (!exe.isEmpty())
        return QFileInfo(exe).fileName();
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromLocal8Bit(comm.readAll()).trimmed();
    return QString();
}

} // namespace

bool CreateSingleInstanceMutex(const QString& name, std::unique_ptr<TQzSingleInstance>& handle, bool keepOpen)
{
    auto instance = std::make_unique<TQzSingleInstance>(name);
    if (!instance->TryAcquire())
        return false;
    if (keepOpen)
        handle = std::move(instance);
    return true;
}

QString GetWinUserName()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? size_t(size) : 16384);
    struct passwd pw;
    struct passwd* result = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result)
        return QString::fromLocal8Bit(result->pw_name);
    return qEnvironmentVariable("USER");
}

namespace {
// The same pids again, readable from a signal handler (no lock, no allocation). A child beyond the
// slots is still ended normally; only a crash would miss it.
std::array<std::atomic<pid_t>, 64> gChildSlots{};
} // namespace

void RegisterChildProcess(qint64 pid, bool hidden)
{
    if (pid <= 0 || pid == ::getpid())
        return;
    auto& c = children();
    std::lock_guard<std::mutex> g(c.lock);
    c.byPid.insert(pid, Child{ProcessStartTime(pid), hidden});
    for (auto& slot : gChildSlots) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, pid_t(pid)))
            break;
    }
}

void UnregisterChildProcess(qint64 pid)
{
    auto& c = children();
    std::lock_guard<std::mutex> g(c.lock);
    c.byPid.remove(pid);
    for (auto& slot : gChildSlots) {
        pid_t mine = pid_t(pid);
        if (slot.compare_exchange_strong(mine, 0))
            break;
    }
}

void EndChildProcessesFromSignalHandler()
{
    for (auto& slot : gChildSlots) {
        const pid_t pid = slot.load();
        if (pid <= 0)
            continue;
        ::kill(-pid, SIGTERM); // its group: the wrapper and what it started
        ::kill(pid, SIGTERM);
    }
}

bool FindHiddenProcess(const QString& exeName, bool terminate)
{
    QHash<qint64, Child> known;
    {
        auto& c = children();
        std::lock_guard<std::mutex> g(c.lock);
        known = c.byPid;
    }
    for (auto it = known.cbegin(); it != known.cend(); ++it) {
        const qint64 pid = it.key();
        if (!it.value().hidden || pid == ::getpid())
            continue;
        // Gone, or its id now belongs to a process we did not start.
        const quint64 start = ProcessStartTime(pid);
        if (start == 0 || start != it.value().startTime) {
            UnregisterChildProcess(pid);
            continue;
        }
        if (processExeName(pid).compare(exeName, Qt::CaseInsensitive) != 0)
            continue;
        if (!terminate)
            return true;
        if (::kill(pid_t(pid), SIGKILL) != 0)
            throw EAppBaseException(qt_error_string(errno) + QStringLiteral(": process %1").arg(pid));
        UnregisterChildProcess(pid);
        return true;
    }
    return false;
}

long OpenFileLimit()
{
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0)
        return 1024;
    constexpr rlim_t cLarge = 1L << 30;
    return long(lim.rlim_cur == RLIM_INFINITY ? cLarge : std::min(lim.rlim_cur, cLarge));
}

long RaiseOpenFileLimit()
{
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != lim.rlim_max) {
        const rlim_t was = lim.rlim_cur;
        lim.rlim_cur = lim.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) {
            // Some systems refuse an unlimited soft limit for descriptors: ask for a high one.
            lim.rlim_cur = std::max<rlim_t>(was, std::min<rlim_t>(lim.rlim_max, 1 << 20));
            (void)::setrlimit(RLIMIT_NOFILE, &lim);
        }
    }
    return OpenFileLimit();
}

void PinLocalTimeZone()
{
    if (std::getenv("TZ")) // set, even empty (UTC): the user's choice stands
        return;
    // The C library takes a leading colon as a file name; Qt reads this value as the system zone.
    ::setenv("TZ", ":/etc/localtime", 1);
    ::tzset();
}

bool IsMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QString GetAppPathFromRegistry(const QString& exeName)
{
    if (exeName.isEmpty())
        return QString();
    return QStandardPaths::findExecutable(exeName);
}

void SetClipboardTextRetry(const QString& text, int attempts, int pauseMs)
{
    const std::shared_ptr<IQzAppHost> host = QzAppHost::Get();
    if (!host->HasClipboard())
        throw EAppBaseException(QStringLiteral("No clipboard is available."));
    TQzRetryExec::RetryExec([&] { host->SetClipboardText(text); }, nullptr, std::max(attempts, 1), pauseMs,
                            QStringLiteral("; "));
}

bool IsSimplifiedChineseSystem()
{
    const QLocale loc = QLocale::system();
    if (loc.language() != QLocale::Chinese)
        return false;
    if (loc.script() == QLocale::SimplifiedHanScript)
        return true;
    // Without an explicit script, mainland China and Singapore write simplified characters.
    return loc.script() == QLocale::AnyScript
        && (loc.territory() == QLocale::China || loc.territory() == QLocale::Singapore);
}

quint64 ProcessStartTime(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // The command name (field 2) is in parentheses and may itself hold blanks or ")".
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // fields[0] is field 3 (state), so field 22 is fields[19].
    return fields.size() > 19 ? fields.at(19).toULongLong() : 0;
}

bool ProcessIsZombie(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    // Field 3, the state: Z a zombie, X (and x) dead.
    const char state = close >= 0 && close + 2 < stat.size() ? stat.at(close + 2) : '?';
    return state == 'Z' || state == 'X' || state == 'x';
}

} // namespace QzSysUtils
