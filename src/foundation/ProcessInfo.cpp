/*
 * Takes snapshots of the running processes from /proc, repeats them on a timer and can end
 * processes that this program started. A refresh lists the numeric folders of /proc, parses each
 * stat file and builds a fresh item per process; the threads of an item are read only when asked
 * for. Each refresh destroys the previous items, so pointers from the lookup methods last only
 * until the next one. Ending a process does not rely on the snapshot: it checks the live ancestry
 * first, then asks politely, then kills.
 */
#include "foundation/ProcessInfo.h"

#include "foundation/QzCallbackGuard.h"

#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Milliseconds between automatic refreshes until SetUpdateInterval changes it.
constexpr int kDefaultIntervalMs = 1000;
// How long a process gets to end after the polite request, and after the kill.
constexpr int kTermGraceMs = 2000;
constexpr int kKillGraceMs = 2000;

/// The fields of /proc/<pid>/stat that the snapshot uses.
struct StatFields
{
    char state = '?';
    quint32 ppid = 0;
    qint32 priority = 0;
    qint32 numThreads = 0;
    QString comm;
};

QByteArray readSmallFile(const QByteArray& path)
{
    // Files in /proc report no useful size, so the content is read until the end. A failed open or
    // read returns what was gathered so far, possibly nothing; readStat rejects content that is
    // too short.
    QByteArray data;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return data;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal interrupted the read before any data arrived; this is no error, so it is tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(buf, n);
    }
    ::close(fd);
    return data;
}

std::optional<StatFields> readStat(const QByteArray& path)
{
    const QByteArray data = readSmallFile(path);
    // "pid (comm) state ppid ..."; the name may itself hold blanks and parentheses, so the fields
    // start after the last ')'.
    const int open = data.indexOf('(');
    const int close = data.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    // For "42 (a (b) c) S 7 ..." the name is "a (b) c", and the rest starts with "S" and "7".
    // Simplifying removes the blank after the parenthesis, which would otherwise become an empty
    // first field and shift every index by one.
    const QList<QByteArray> f = data.mid(close + 1).simplified().split(' ');
    // After the name: [0] state, [1] ppid, ..., [15] priority, [16] nice, [17] num_threads.
    if (f.size() < 18 || f[0].isEmpty())
        return std::nullopt;
    StatFields s;
    s.state = f[0].at(0);
    s.ppid = f[1].toUInt();
    s.priority = f[15].toInt();
    s.numThreads = f[17].toInt();
    s.comm = QString::fromUtf8(data.mid(open + 1, close - open - 1));
    return s;
}

std::optional<StatFields> readProcessStat(pid_t pid)
{
    return readStat("/proc/" + QByteArray::number(pid) + "/stat");
}

/// The executable's file name: from the link to the executable when it can be read, else the
/// kernel's short name of the process.
QString exeFileOf(pid_t pid, const QString& comm)
{
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the returned length sets the end of the text.
    const ssize_t n = ::readlink(link.constData(), buf, sizeof buf - 1);
    if (n > 0) {
        QString path = QString::fromUtf8(buf, int(n));
        // Linux appends this mark when the executable was removed or replaced while running;
        // "/usr/bin/tool (deleted)" still has to give "tool".
        const QString deleted = QStringLiteral(" (deleted)");
        if (path.endsWith(deleted))
            path.chop(deleted.size());
        const QString name = path.section(QLatin1Char('/'), -1).trimmed();
        if (!name.isEmpty())
            return name;
    }
    // Reached, for example, for kernel threads, which have no executable, and for processes whose
    // link may not be read.
    return comm.trimmed();
}

std::vector<pid_t> numericEntries(const QByteArray& folder, bool* ok)
{
    std::vector<pid_t> ids;
    DIR* dir = ::opendir(folder.constData());
    // A folder that cannot be opened gives an empty list; `ok` is what tells this from an empty
    // folder.
    if (ok)
        *ok = dir != nullptr;
    if (!dir)
        return ids;
    while (const dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        const long v = std::strtol(e->d_name, &end, 10);
        // The whole name must be a positive number, which drops entries such as "self" and
        // "meminfo".
        if (end != e->d_name && *end == '\0' && v > 0)
            ids.push_back(pid_t(v));
    }
    ::closedir(dir);
    std::sort(ids.begin(), ids.end());
    return ids;
}

/// True when `pid` descends from this process (a child, or a child's child...).
bool isOwnDescendant(pid_t pid)
{
    const pid_t self = ::getpid();
    if (pid <= 1 || pid == self)
        return false;
    // Climbs from parent to parent. If this process is 500 and 720 was started by 610, itself
    // started by 500, the first step reads parent 610 and the second finds 500.
    pid_t p = pid;
    // The bound ends the walk even if ids are reused while it runs and the parents read form a
    // loop.
    for (int depth = 0; depth < 1024; ++depth) {
        const auto st = readProcessStat(p);
        if (!st)
            return false;
        if (pid_t(st->ppid) == self)
            return true;
        // The chain has reached init or the kernel without meeting this process. An orphan that
        // was handed over to init thus no longer counts as a descendant.
        if (st->ppid <= 1)
            return false;
        p = pid_t(st->ppid);
    }
    return false;
}

bool hasEnded(pid_t pid)
{
    const auto st = readProcessStat(pid);
    // A zombie has finished running and only waits for its parent to collect it, so it counts as
    // ended although its stat file still exists.
    return !st || st->state == 'Z' || st->state == 'X';
}

/// Waits until the process has ended or `ms` passed. With a process descriptor the kernel reports
/// the end; without one the process state is checked every 10 ms.
bool waitForEnd(int pidfd, pid_t pid, int ms)
{
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        // A fixed deadline keeps interrupting signals from stretching the wait, as each retry
        // polls only for the time left.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Clamped at 0 because poll takes a negative timeout as "wait forever".
            const int r = ::poll(&p, 1, int(std::max<long long>(left.count(), 0)));
            if (r > 0)
                return true;
            if (r == 0)
                return false;
            // Polling itself failed, so the current state is the best answer left.
            if (errno != EINTR)
                return hasEnded(pid);
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The state is checked before the deadline, so even a wait of 0 ms notices a process that has
    // already ended.
    while (!hasEnded(pid)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

/// Sends a signal through the descriptor when there is one (so a reused id cannot be hit), else by id.
int sendSignal(int pidfd, pid_t pid, int sig)
{
#ifdef SYS_pidfd_send_signal
    // Without a descriptor, or when the headers lack this call, the plain id is used.
    if (pidfd >= 0)
        return int(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
#endif
    return ::kill(pid, sig);
}

} // namespace

// ---------------------------------------------------------------------------------------------------

void TThreadCollection::UpdateThreads(quint32 processId)
{
    // Pointers handed out by FindByID earlier become invalid here.
    FItems.clear();
    const QByteArray taskDir = "/proc/" + QByteArray::number(processId) + "/task";
    // A process that is gone has no task folder, which leaves the list empty without an error.
    for (pid_t tid : numericEntries(taskDir, nullptr)) {
        const auto st = readStat(taskDir + '/' + QByteArray::number(tid) + "/stat");
        if (!st)
            continue; // the thread ended meanwhile
        TThreadItem t;
        t.ThreadID = quint32(tid);
        t.OwnerProcessID = processId;
        t.BasePriority = st->priority;
        FItems.push_back(t);
    }
    FLastUpdate = QDateTime::currentDateTime();
}

const TThreadItem* TThreadCollection::FindByID(quint32 threadId) const
{
    for (const auto& t : FItems)
        if (t.ThreadID == threadId)
            return &t;
    return nullptr;
}

const TThreadCollection& TProcessItem::Threads()
{
    // Read once per item and then kept; a newer thread list comes from UpdateThreads or from the
    // item of a later snapshot.
    if (!FThreads) {
        FThreads = std::make_unique<TThreadCollection>();
        FThreads->UpdateThreads(ProcessID);
    }
    return *FThreads;
}

bool TProcessItem::TerminateProcess()
{
    const pid_t pid = pid_t(ProcessID);
    // Besides init and this process itself, this rules out 0 and negative ids, which kill would
    // take as process groups.
    if (pid <= 1 || pid == ::getpid())
        return false;

    // Take hold of the process first, then check whose it is: the check then concerns the very
    // process that will be signalled, even if the id was reused since the snapshot.
    int pidfd = -1;
#ifdef SYS_pidfd_open
    pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    // Only "no such process" ends the attempt. Any other failure, such as a kernel without this
    // call, leaves -1 and the work goes on by id.
    if (pidfd < 0 && errno == ESRCH)
        return false;
#endif
    struct FdCloser
    {
        // Closes the descriptor on every way out below, exceptions included.
        int fd;
        ~FdCloser()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closer{pidfd};

    if (!isOwnDescendant(pid))
        return false;

    if (sendSignal(pidfd, pid, SIGTERM) != 0) {
        const int err = errno;
        // Already gone, or not permitted: an ordinary refusal reported as false, while other
        // errors raise.
        if (err == ESRCH || err == EPERM)
            return false;
        throw EProcessInfoError(
            QStringLiteral("Could not end process %1: %2").arg(pid).arg(QString::fromLocal8Bit(std::strerror(err))));
    }
    // SIGTERM can be handled or ignored by the process, so the kill follows only once the grace
    // period has run out.
    if (waitForEnd(pidfd, pid, kTermGraceMs))
        return true;
    if (sendSignal(pidfd, pid, SIGKILL) != 0) {
        const int err = errno;
        if (err == ESRCH)
            return true; // it ended just now
        throw EProcessInfoError(
            QStringLiteral("Could not end process %1: %2").arg(pid).arg(QString::fromLocal8Bit(std::strerror(err))));
    }
    // Gives the kernel time to finish the kill; the result stays true whether or not the end was
    // seen in time.
    waitForEnd(pidfd, pid, kKillGraceMs);
    return true;
}

// ---------------------------------------------------------------------------------------------------

void TProcessCollection::UpdateProcesses()
{
    bool ok = false;
    const std::vector<pid_t> ids = numericEntries("/proc", &ok);
    FLastUpdate = QDateTime::currentDateTime();
    if (!ok) {
        const int err = errno;
        throw EProcessInfoError(
            QStringLiteral("Could not read the list of processes: %1").arg(QString::fromLocal8Bit(std::strerror(err))));
    }
    // Cleared only after /proc could be listed, so a failed refresh keeps the previous items.
    FItems.clear();
    for (pid_t pid : ids) {
        const auto st = readProcessStat(pid);
        if (!st)
            continue; // the process ended meanwhile
        auto item = std::make_unique<TProcessItem>();
        item->ProcessID = quint32(pid);
        item->ParentProcessID = st->ppid;
        item->PriorityClassBase = st->priority;
        item->ThreadsCount = st->numThreads;
        item->ExeFile = exeFileOf(pid, st->comm);
        FItems.push_back(std::move(item));
    }
}

TProcessItem* TProcessCollection::FindByID(quint32 processId) const
{
    for (const auto& p : FItems)
        if (p->ProcessID == processId)
            return p.get();
    return nullptr;
}

TProcessItem* TProcessCollection::FindByName(const QString& exeFile) const
{
    // Several processes may share a name; the ids were sorted, so the one with the lowest id is
    // returned.
    for (const auto& p : FItems)
        if (p->ExeFile.compare(exeFile, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------

TOsProcessInfo::TOsProcessInfo() : FTimer(std::make_unique<QTimer>())
{
    FTimer->setInterval(kDefaultIntervalMs);
    // The timer is also the connection's context, so the callback holding `this` is disconnected
    // when the timer is destroyed.
    QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(),
                     QzCallbackGuard::Guard(QStringLiteral("process list"), [this] { UpdateList(); }));
}

TOsProcessInfo::~TOsProcessInfo() = default;

TProcessCollection& TOsProcessInfo::RunningProcesses()
{
    // Loads the list on first use. If the before-update handler cancels, the list stays empty and
    // the next call tries again.
    if (FRunningProcesses.Count() == 0)
        UpdateList();
    return FRunningProcesses;
}

void TOsProcessInfo::UpdateList()
{
    if (FOnBeforeUpdateList) {
        bool cancel = false;
        // The handler can veto the refresh; the old items and the pointer to the current process
        // then stay valid.
        FOnBeforeUpdateList(*this, cancel);
        if (cancel)
            return;
    }
    // It points into the items about to be destroyed, so it is reset first and looked up again on
    // demand.
    FCurrentProcess = nullptr;
    FRunningProcesses.UpdateProcesses();
    if (FOnAfterUpdateList)
        FOnAfterUpdateList(*this);
}

TProcessItem* TOsProcessInfo::CurrentProcess()
{
    if (!FCurrentProcess)
        FCurrentProcess = RunningProcesses().FindByID(quint32(::getpid()));
    // May be null, for instance when the refresh was cancelled before any list was loaded.
    return FCurrentProcess;
}

bool TOsProcessInfo::Active() const
{
    return FTimer->isActive();
}

void TOsProcessInfo::SetActive(bool value)
{
    // Setting the same state again neither restarts the running interval nor triggers a refresh.
    if (value == FTimer->isActive())
        return;
    if (value) {
        FTimer->start();
        // Refreshes at once, so the caller need not wait a full interval for the first list.
        UpdateList();
    } else {
        FTimer->stop();
    }
}

int TOsProcessInfo::UpdateInterval() const
{
    return FTimer->interval();
}

void TOsProcessInfo::SetUpdateInterval(int ms)
{
    // Also takes effect on a running timer, whose current wait starts anew.
    FTimer->setInterval(ms);
}
