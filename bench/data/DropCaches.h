#pragma once
// Cold runs of the project benchmarks: what "cold" means is the same for all of them.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

namespace BenchCommon {

/// Drops the system's caches when the kernel lets this process; otherwise evicts every file of the
/// project from the page cache. Answers what was done, for the label.
inline const char* DropCaches(const QString& prj)
{
    ::sync();
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        const bool dropped = ::write(fd, "3\n", 2) == 2;
        ::close(fd);
        if (dropped)
            return "caches dropped";
    }
    QDirIterator it(prj, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const int f = ::open(QFile::encodeName(it.next()).constData(), O_RDONLY | O_CLOEXEC);
        if (f < 0)
            continue;
        ::fdatasync(f);
        ::posix_fadvise(f, 0, 0, POSIX_FADV_DONTNEED);
        ::close(f);
    }
    return "no permission to drop the caches: only the project's file pages evicted";
}

} // namespace BenchCommon
