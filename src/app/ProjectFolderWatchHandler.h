#pragma once

// What the program does with changes made to an open project's folder by other programs (another
// editor, a sync client, the file manager): the project's tree, metadata cache and file records
// follow the disk, and the views are told that the outline changed. It also answers two events of
// the global bus: a new document's file record, and a document's properties read after it was
// opened or saved elsewhere.
//
// Editors and sync clients often save by deleting a file and writing it again. A removed entry
// leaves the tree at once, but its metadata row (status, label, tags, notes) is only deleted when a
// grace period ends with the entry still gone; when the same path comes back first, the row is
// simply found again. While an editor still shows a deleted document (its writer may save it again
// there), its row waits longer. UI thread only.

#include "app/QzEventBus.h"
#include "data/project/DirectoryWatch.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

#include <map>
#include <vector>

class QTimer;
class TAppContext;
class TEventNewDocCreated;
class TEventNeedRetrieveDocProperties;
class TFileSysObjEx;

class TProjectFolderWatchHandler : public QObject
{
public:
    /// About 5 s: long enough for a save by delete-then-create or a sync client's replace.
    static constexpr int cDefaultGracePeriodMs = 5000;

    /// Subscribes to the context's global bus (new documents, document properties).
    explicit TProjectFolderWatchHandler(TAppContext& ctx, QObject* parent = nullptr);
    /// Deletes the rows of the entries still gone (as if their grace periods ended now).
    ~TProjectFolderWatchHandler() override;

    int GracePeriodMs() const { return FGraceMs; }
    void SetGracePeriodMs(int ms) { FGraceMs = ms; }

    /// The project watcher's change handler: the watcher's folder is the project folder.
    void ProjectFolderWatcher_OnChangeNotify(TDirectoryWatch* sender, TWatchAction action, const QString& fileName);
    /// The watcher lost changes: the project's tree is read from disk again.
    void ProjectFolderWatcher_OnOverflow(TDirectoryWatch* sender);
    /// One change of the project, the name relative to the project folder ("/" between parts).
    void HandleChange(const QString& prjFolder, TWatchAction action, const QString& relName);
    /// Reloads the project's tree and tells the views.
    void HandleOverflow(const QString& prjFolder);

    /// Ends the grace periods of the project's removed entries now (every project for an empty
    /// folder): the rows of those still gone are deleted, except those an editor still shows,
    /// which wait another grace period. Called when a project closes.
    void FlushPendingRemovals(const QString& prjFolder = QString());
    /// The removed entries whose grace period has not ended, in the order they went.
    QStringList PendingRemovals() const;

    /// A new document: its file record goes into the project database. Errors go to the crash
    /// reporter.
    void OnNewDocCreated(TEventNewDocCreated& e);
    /// A document was opened or saved: its properties, text and counts are read into its metadata
    /// row, the project data and the full-text index. Errors go to the crash reporter.
    void OnNeedRetrieveDocProperties(TEventNeedRetrieveDocProperties& e);

private:
    struct TPendingRemoval
    {
        QString Prj;
        QString Path;
        qint64 Deadline = 0;
    };
    void Added(const QString& prj, const QString& rel, TFileSysObjEx* root);
    void Removed(const QString& prj, const QString& rel, TFileSysObjEx* root);
    void Renamed(const QString& prj, const QString& oldRel, const QString& newRel, TFileSysObjEx* root);
    void ScheduleRemoval(const QString& prj, const QString& path);
    /// Forgets the removals of the path and of everything below it (it came back).
    void CancelRemovals(const QString& prj, const QString& path);
    void OnTimer();
    void RunRemoval(const TPendingRemoval& r);
    /// Puts the removal off by another grace period while an editor still shows the entry (see
    /// the file comment); true when it did.
    bool PostponeIfHeld(const TPendingRemoval& r);
    void Arm();
    /// Tells the views (TEventBeforeOutlineStructChange), before the first node of a burst is freed
    /// or moved, to let go of the project's nodes; they find them again by path when the burst's
    /// TEventOutlineStructChanged comes.
    void BeforeTreeChange(const QString& prj);
    /// Stamps the project's structure change and posts the burst's outline event.
    void NoteStructChange(const QString& prj);
    void PostOutlineChanged(const QString& prj);
    /// Asks the project's tabs to read the new node's documents (and those below a new folder).
    void QueueForIndexing(const QString& prj, TFileSysObjEx* node);
    /// Deletes the stored texts of the documents with these row ids.
    void ForgetStoredTexts(const QString& prj, const QVariantList& ids);

    TAppContext& FCtx;
    int FGraceMs = cDefaultGracePeriodMs;
    QTimer* FTimer = nullptr;
    std::vector<TPendingRemoval> FPending;
    std::map<QString, QString> FPendingOldName; ///< project -> the old half of a rename
    QSet<QString> FOutlinePostQueued;           ///< projects whose outline event is on its way
    QSet<QString> FChangeAnnounced;             ///< projects whose views let go of their nodes
    TQzSubscriptions FSubscriptions;
};
