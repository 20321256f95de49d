#pragma once

// A snapshot of the processes running on this machine, read from /proc: executable name, ids,
// thread count, and each process's threads on first use. A process can be ended only when it is
// one of this program's own descendants; nothing here asks for more rights than the user has.

#include "AppBaseException.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QTimer;

QUIRE_DECLARE_EXCEPTION(EProcessInfoError, EAppBaseException)

/// One thread of a process.
class TThreadItem
{
public:
    quint32 ThreadID = 0;
    quint32 OwnerProcessID = 0;
    /// The kernel's scheduling priority of the thread.
    qint32 BasePriority = 0;

    /// The thread id in decimal.
    QString ToString() const { return QString::number(ThreadID); }
};

/// The threads of one process, read once when the collection is made.
class TThreadCollection
{
public:
    /// Reads the threads of `processId`; a process that cannot be read gives an empty collection.
    void UpdateThreads(quint32 processId);

    int Count() const { return int(FItems.size()); }
    const TThreadItem& operator[](int index) const { return FItems.at(size_t(index)); }
    const std::vector<TThreadItem>& Items() const { return FItems; }
    /// The thread with that id, or null.
    const TThreadItem* FindByID(quint32 threadId) const;
    QDateTime LastUpdate() const { return FLastUpdate; }

private:
    std::vector<TThreadItem> FItems;
    QDateTime FLastUpdate;
};

/// One process of a snapshot.
class TProcessItem
{
public:
    /// The executable's file name without folder, blanks trimmed.
    QString ExeFile;
    quint32 ParentProcessID = 0;
    /// The kernel's scheduling priority of the process.
    qint32 PriorityClassBase = 0;
    quint32 ProcessID = 0;
    qint32 ThreadsCount = 0;

    /// The process's threads, read on first use.
    const TThreadCollection& Threads();
    /// Ends the process when it is one of this program's descendants: asks it to end, and kills it
    /// when it has not ended after a grace period. False when the process is not ours, is gone or
    /// cannot be signalled; raises `EProcessInfoError` when signalling fails otherwise.
    bool TerminateProcess();
    /// `ExeFile`.
    QString ToString() const { return ExeFile; }

private:
    std::unique_ptr<TThreadCollection> FThreads;
};

/// The processes of one snapshot, in process-id order.
class TProcessCollection
{
public:
    /// Replaces the content with a new snapshot; raises `EProcessInfoError` when /proc cannot be read.
    void UpdateProcesses();

    int Count() const { return int(FItems.size()); }
    TProcessItem& operator[](int index) const { return *FItems.at(size_t(index)); }
    const std::vector<std::unique_ptr<TProcessItem>>& Items() const { return FItems; }
    TProcessItem* FindByID(quint32 processId) const;
    /// The first process whose executable name equals `exeFile`, ignoring case; null when none.
    TProcessItem* FindByName(const QString& exeFile) const;
    QDateTime LastUpdate() const { return FLastUpdate; }

private:
    std::vector<std::unique_ptr<TProcessItem>> FItems;
    QDateTime FLastUpdate;
};

/// The snapshot owner, with an optional refresh timer. Not thread-safe: one thread uses it; the
/// timer ticks on the thread that created it.
class TOsProcessInfo
{
public:
    /// Called before a refresh; setting the flag cancels it.
    using BeforeUpdateEvent = std::function<void(TOsProcessInfo& sender, bool& cancel)>;
    using AfterUpdateEvent = std::function<void(TOsProcessInfo& sender)>;

    TOsProcessInfo();
    ~TOsProcessInfo();
    TOsProcessInfo(const TOsProcessInfo&) = delete;
    TOsProcessInfo& operator=(const TOsProcessInfo&) = delete;

    /// The snapshot; taken first when it is empty.
    TProcessCollection& RunningProcesses();
    /// Fires the before-event and, unless cancelled, takes a new snapshot and fires the after-event.
    void UpdateList();
    /// The item of this process, from the current snapshot.
    TProcessItem* CurrentProcess();

    /// Whether the refresh timer runs; switching it on also refreshes at once.
    bool Active() const;
    void SetActive(bool value);
    /// The refresh interval in ms (default 1000).
    int UpdateInterval() const;
    void SetUpdateInterval(int ms);

    void SetOnBeforeUpdateList(BeforeUpdateEvent fn) { FOnBeforeUpdateList = std::move(fn); }
    void SetOnAfterUpdateList(AfterUpdateEvent fn) { FOnAfterUpdateList = std::move(fn); }

private:
    TProcessCollection FRunningProcesses;
    std::unique_ptr<QTimer> FTimer;
    TProcessItem* FCurrentProcess = nullptr;
    BeforeUpdateEvent FOnBeforeUpdateList;
    AfterUpdateEvent FOnAfterUpdateList;
};
