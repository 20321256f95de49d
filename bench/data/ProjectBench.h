#pragma once
// Shared by the project benchmarks: the data layer's managers as the program makes them, and what a
// fresh process reports of itself.

#include "data/MetadataDbMgr.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/QzThreadPool.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cstring>
#include <ctime>

namespace BenchCommon {

/// The metadata and project managers over one database worker, as the program makes them.
struct TDataLayer
{
    TQzThreadPool Pool;
    TMetadataDbMgr Meta{&Pool};
    TProjectDbMgr Projects{&Pool, &Meta};
    TDataLayer()
    {
        Pool.SetMaxThreadCount(1);
        Pool.SetMinRunningThreadCount(1);
    }
    ~TDataLayer()
    {
        Meta.WaitForQueuedWrites();
        Pool.WaitUntilIdle(10000);
    }
};

/// The nodes of the subtree that have a row.
inline int CountRows(TFileSysObjEx* node)
{
    int n = node->MetaData() ? 1 : 0;
    // A leaf has no list of children and is given none, as the program's views walk a tree.
    if (!node->HasChildrenList())
        return n;
    for (int i = 0; i < node->ChildrenEx()->Count(); ++i)
        n += CountRows(node->ChildrenEx()->Items(i));
    return n;
}

/// A line of /proc/self/status in megabytes ("VmHWM:" is this process's own peak).
inline double StatusMb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

/// CLOCK_MONOTONIC in ns: one clock for every process of the machine.
inline qint64 MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace BenchCommon
