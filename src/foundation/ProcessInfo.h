#pragma once

// A snapshot of the processes running on this machine, read from /proc: executable name, ids,
// thread count, and each process's threads on first use. A process can be ended only when it is
// one of this program's own descendants; nothing here asks for more rights than the user has.

#include "foundation/AppBaseException.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QTimer;

QUIRE_DECLARE_EXCEPTION(EProcessInfoError, EAppBaseException)

/// Walks the items of a collection in order; what a range-for over the collection uses.
template <class Collection, class Item>
class TCollectionEnumerator
{
public:
    TCollectionEnumerator(const Collection& collection, int index) : FCollection(&collection), FIndex(index) {}
    Item& operator*() const { return (*FCollection)[FIndex]; }
    Item* operator->() const { return &(*FCollection)[FIndex]; }
    TCollectionEnumerator& operator++()
    {
        ++FIndex;
        return *this;
    }
    bool operator==(const TCollectionEnumerator& other) const { return FIndex == other.FIndex; }
    bool operator!=(const TCollectionEnumerator& other) const { return FIndex != other.FIndex; }

private:
    const Collection* FCollection;
    int FIndex;
};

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

    using TThreadEnumerator = TCollectionEnumerator<TThreadCollection, const TThreadItem>;
    TThreadEnumerator begin() const { return TThreadEnumerator(*this, 0); }
    TThreadEnumerator end() const { return TThreadEnumerator(*this, Count()); }

private:
    std::vector<TThreadItem> FItems;
    QDateTime FLastUpdate;
};
using TThreadEnumerator = TThreadCollection::TThreadEnumerator;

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

    using TProcessEnumerator = TCollectionEnumerator<TProcessCollection, TProcessItem>;
    TProcessEnumerator begin() const { return TProcessEnumerator(*this, 0); }
    TProcessEnumerator end() const { return TProcessEnumerator(*this, Count()); }

private:
    std::vector<std::unique_ptr<TProcessItem>> FItems;
    QDateTime FLastUpdate;
};
using TProcessEnumerator = TProcessCollection::TProcessEnumerator;

class TOsProcessInfo;
/// Called before a refresh; setting the flag cancels it.
using TOnBeforeUpdateEvent = std::function<void(TOsProcessInfo& sender, bool& cancel)>;
/// Called after a refresh.
using TOnAfterUpdateEvent = std::function<void(TOsProcessInfo& sender)>;

/// The snapshot owner, with an optional refresh timer. Not thread-safe: one thread uses it; the
/// timer ticks on the thread that created it.
class TOsProcessInfo
{
public:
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

    const TOnBeforeUpdateEvent& OnBeforeUpdateList() const { return FOnBeforeUpdateList; }
    void SetOnBeforeUpdateList(TOnBeforeUpdateEvent fn) { FOnBeforeUpdateList = std::move(fn); }
    const TOnAfterUpdateEvent& OnAfterUpdateList() const { return FOnAfterUpdateList; }
    void SetOnAfterUpdateList(TOnAfterUpdateEvent fn) { FOnAfterUpdateList = std::move(fn); }

private:
    TProcessCollection FRunningProcesses;
    std::unique_ptr<QTimer> FTimer;
    TProcessItem* FCurrentProcess = nullptr;
    TOnBeforeUpdateEvent FOnBeforeUpdateList;
    TOnAfterUpdateEvent FOnAfterUpdateList;
};
