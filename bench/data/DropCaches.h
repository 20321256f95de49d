#pragma once
// Shared by the project benchmarks: the generated project they open, and what "cold" means.

#include "../BenchSize.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace BenchCommon {

/// Writes a generated project at `prj`: `folders` chapter folders of `docsPerFolder` documents each,
/// twenty chapters to a part, under Writings; each document holds `content` (by default a
/// placeholder that no reader takes for a document).
inline void WriteGeneratedProject(const QString& prj, int folders, int docsPerFolder,
                                  const QByteArray& content = QByteArray("PK"))
{
    for (int f = 0; f < folders; ++f) {
        const QString folder = prj + QStringLiteral("/Writings/Part%1/Chapter%2").arg(f / 20).arg(f);
        QDir().mkpath(folder);
        for (int d = 0; d < docsPerFolder; ++d) {
            QFile file(folder + QStringLiteral("/Scene %1.docx").arg(d));
            file.open(QIODevice::WriteOnly);
            file.write(content);
        }
    }
}

/// A generated project kept between runs: under the folder QUIRE_BENCH_PROJECTS names (outside any
/// repository) as `name`, made by `make` the first time (answering true when it is complete), and
/// reused by later runs as it is; without that variable (or in CI's tiny run, whose projects are
/// not the full ones), in a temporary folder of this process. Empty when `make` failed.
inline QString KeptProject(const QString& name, const std::function<bool(const QString&)>& make)
{
    static QTemporaryDir temp;
    const QString kept = BenchSize::Tiny() ? QString() : qEnvironmentVariable("QUIRE_BENCH_PROJECTS");
    const QString root = kept.isEmpty() ? temp.path() : kept;
    const QString prj = root + QLatin1Char('/') + name;
    // Written once the project is complete: a run stopped while making it makes it again.
    const QString done = root + QLatin1Char('/') + name + QStringLiteral(".made");
    if (!kept.isEmpty() && QFile::exists(done))
        return prj;
    QDir(prj).removeRecursively();
    QDir().mkpath(prj);
    if (!make(prj))
        return QString();
    QFile mark(done);
    if (!kept.isEmpty())
        mark.open(QIODevice::WriteOnly);
    return prj;
}

/// Makes the next read of the project cold without touching what other programs have cached: every
/// file of the project is written out and its pages evicted from the page cache (directory entries
/// and inodes stay cached). Only with QUIRE_BENCH_DROP_ALL_CACHES=1, and where the kernel lets this
/// process, are the whole machine's caches dropped instead (which slows every other program on it).
/// Answers what was done, for the label.
inline const char* DropCaches(const QString& prj)
{
    if (!BenchSize::Tiny() && qEnvironmentVariable("QUIRE_BENCH_DROP_ALL_CACHES") == QLatin1String("1")) {
        ::sync();
        const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            const bool dropped = ::write(fd, "3\n", 2) == 2;
            ::close(fd);
            if (dropped)
                return "the machine's caches dropped (QUIRE_BENCH_DROP_ALL_CACHES)";
        }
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
    return "the project's file pages evicted";
}

} // namespace BenchCommon
