#pragma once

// A change watcher over a folder and, on request, its whole subtree, built on inotify. Every folder
// of the subtree gets a watch of its own (inotify is not recursive); folders that appear later get one
// when they appear. The kernel's events are read through a QSocketNotifier, so the handler runs on the
// thread that owns the watcher (the UI thread for a project's watcher).
//
// What the handler is told, with the name relative to the watched folder ("/" between parts):
// - waAdded: created inside the tree, or moved into it from outside;
// - waRemoved: deleted, or moved out of the tree;
// - waModified: a file written and closed;
// - waRenamedOld then waRenamedNew: renamed or moved within the tree (the kernel's two halves of a
//   move, paired by their cookie), also between two folders of the tree.
// When the kernel's queue overflows, changes were lost: the watches are renewed over the whole tree
// and the overflow handler is told once, so that its owner reads the folder again.

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

enum class TWatchAction : int { waAdded, waRemoved, waModified, waRenamedOld, waRenamedNew };

class TDirectoryWatch;
/// The change handler: the watcher, what happened, the name relative to the watched folder.
using TFileChangeNotifyEvent =
    std::function<void(TDirectoryWatch* sender, TWatchAction action, const QString& fileName)>;

/// Told that changes were lost (the kernel's event queue overflowed).
using TWatchOverflowEvent = std::function<void(TDirectoryWatch* sender)>;

class TDirectoryWatch : public QObject
{
public:
    explicit TDirectoryWatch(QObject* parent = nullptr);
    ~TDirectoryWatch() override;

    QString Directory() const { return FDirectory; }
    /// The folder to watch; takes effect at the next Start.
    void SetDirectory(const QString& dir);
    bool WatchSubTree() const { return FWatchSubTree; }
    void SetWatchSubTree(bool v) { FWatchSubTree = v; }
    void SetOnNotify(TFileChangeNotifyEvent handler) { FOnNotify = std::move(handler); }
    void SetOnOverflow(TWatchOverflowEvent handler) { FOnOverflow = std::move(handler); }

    /// Starts watching (restarts when running); false when the folder cannot be watched.
    bool Start();
    /// The slow half of Start, a walk of the whole tree: adds the watches without listening yet, so
    /// that a large tree can be walked on a worker (no other call may use the watcher meanwhile, and
    /// it must not be listening). Start then only listens; nothing that changed in between is lost.
    /// False when the folder cannot be watched.
    bool AddWatches();
    void Stop();
    bool IsRunning() const { return FNotifier != nullptr; }
    /// Number of folders watched now (the folder itself and, with the subtree, its subfolders).
    int WatchedFolderCount() const { return int(FWatches.size()); }

private:
    void ReadEvents();
    void CloseWatches();
    void AddWatchTree(const QString& rel);
    /// AddWatchTree of the whole tree, its folders listed on a few threads.
    void AddWatchTreeOnThreads();
    bool AddWatch(const QString& rel);
    /// Adds the folder's watch to the kernel's (any thread); its descriptor, -1 when it cannot be had.
    int WatchOf(const QString& rel) const;
    void RemoveWatchesUnder(const QString& rel);
    void RenameWatchesUnder(const QString& oldRel, const QString& newRel);
    void FlushPendingMove();
    void Notify(TWatchAction action, const QString& rel);
    QString Abs(const QString& rel) const;

    QString FDirectory;
    bool FWatchSubTree = true;
    TFileChangeNotifyEvent FOnNotify;
    TWatchOverflowEvent FOnOverflow;
    int FFd = -1;
    std::unique_ptr<QSocketNotifier> FNotifier;
    QHash<int, QString> FWatches; ///< watch descriptor -> folder relative to the watched one ("" itself)
    // The first half of a move whose second half has not been read yet.
    quint32 FPendingCookie = 0;
    QString FPendingRel;
    bool FPendingIsDir = false;
    QTimer* FPendingTimer = nullptr;
};
