#pragma once
// The processes below a process, read from /proc: what a program started (and they started), for
// tests that check that nothing is left running after it ended.

#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace QuireTest {

struct ProcessInfo
{
    pid_t Pid = 0;
    pid_t Parent = 0;
    char State = '?';
    QString Name;
};

/// Every process of the system with its parent, state and name.
inline QMap<pid_t, ProcessInfo> allProcesses()
{
    QMap<pid_t, ProcessInfo> out;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toInt(&numeric));
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets, the last ')' ends it.
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        if (rest.size() < 2)
            continue;
        ProcessInfo info;
        info.Pid = pid;
        info.Name = QString::fromUtf8(text.mid(open + 1, close - open - 1));
        info.State = rest[0].isEmpty() ? '?' : rest[0][0];
        info.Parent = pid_t(rest[1].toInt());
        out.insert(pid, info);
    }
    return out;
}

/// The live processes below `root` (children, theirs, ...), ended ones (zombies) left out, each as
/// "pid name".
inline QStringList liveDescendants(pid_t root)
{
    const QMap<pid_t, ProcessInfo> all = allProcesses();
    QStringList out;
    QList<pid_t> todo{root};
    while (!todo.isEmpty()) {
        const pid_t parent = todo.takeFirst();
        for (const ProcessInfo& p : all) {
            if (p.Parent != parent || p.Pid == root)
                continue;
            todo << p.Pid;
            if (p.State != 'Z' && p.State != 'X')
                out << QStringLiteral("%1 %2").arg(p.Pid).arg(p.Name);
        }
    }
    return out;
}

/// Makes this process the one that the orphans of its descendants are handed to, so that what a
/// program started and left behind when it ended stays below this process and can be found.
inline bool becomeSubreaper()
{
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
}

} // namespace QuireTest
