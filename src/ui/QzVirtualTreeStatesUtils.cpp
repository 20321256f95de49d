/*
 * Keeps a tree view's column widths, order and visibility in a database row found by a key. A save
 * copies the header into plain values on the calling thread, then merges them into the stored
 * list, directly or through the database's write queue. A restore reads the row back and applies
 * it to the header. A shared, locked count of queued saves links the two, so a restore waits for a
 * queued save of the same layout before it reads.
 */
#include "ui/QzVirtualTreeStatesUtils.h"

#include "data/QzSQLRestServerDB.h"
#include <QDebug>
#include "foundation/QzUtils.h"

#include <QHash>
#include <QHeaderView>
#include <QPair>
#include <QScopeGuard>
#include <QTreeView>

#include <algorithm>
#include <mutex>
#include <vector>

// Save and restore both resolve their key here, so a caller that passes its own key to one must
// pass the same key to the other.
QString TQzMormotVirtualTreeStatesUtils::StorageKey(const QTreeView* tree, const QString& storageKey)
{
    return storageKey.isEmpty() ? QzUtils::GetControlPath(tree) : storageKey;
}

// Finds the column whose width the header sets itself: the first one in Stretch mode, else, with a
// stretched last section, the rightmost visible one in display order. Answers -1 when neither
// applies.
int TQzMormotVirtualTreeStatesUtils::AutoSizeColumn(const QTreeView* tree)
{
    const QHeaderView* h = tree->header();
    for (int i = 0; i < h->count(); ++i)
        if (h->sectionResizeMode(i) == QHeaderView::Stretch)
            return i;
    if (h->stretchLastSection()) {
        for (int v = h->count() - 1; v >= 0; --v) {
            const int logical = h->logicalIndex(v);
            if (!h->isSectionHidden(logical))
                return logical;
        }
    }
    return -1;
}

void TQzMormotVirtualTreeStatesUtils::RestoreColumnStatus(QTreeView* tree, const TQzColumnInfoList& list,
                                                          const QList<int>& columnsToRestore)
{
    QHeaderView* h = tree->header();
    const int autoSize = AutoSizeColumn(tree);
    const int count = h->count();
    const bool wasEnabled = h->updatesEnabled();
    h->setUpdatesEnabled(false);
    // Columns beyond the stored list keep their current state, and stored entries beyond the
    // header are ignored.
    for (int i = 0; i < count && i < list.Count(); ++i) {
        if (!columnsToRestore.isEmpty() && !columnsToRestore.contains(i))
            continue;
        const TQzColumnInfo* info = list.Info(i);
        if (!info)
            continue;
        // A stored width of 0 or less means none is known. Others are limited: 800 becomes 500 and
        // 4 becomes 10.
        if (i != autoSize && info->NewSize() > 0)
            h->resizeSection(i, std::clamp(info->NewSize(), 10, 500));
        // moveSection takes display positions, so the current one is looked up again after earlier
        // moves. Stored positions 2, 0, 1 turn the order 0 1 2 into 1 2 0 on the first move, and
        // the other two columns then already fit. A position of 7 among 4 columns becomes 3.
        if (info->NewPosition() > -1) {
            const int to = std::min(info->NewPosition(), count - 1);
            const int from = h->visualIndex(i);
            if (from != to)
                h->moveSection(from, to);
        }
        h->setSectionHidden(i, !info->Visible());
    }
    // Puts back the earlier state instead of true, so a caller that had updates off keeps them
    // off.
    h->setUpdatesEnabled(wasEnabled);
}

namespace {

/// What the header shows of one column, taken on the thread of the tree.
struct TColumnState
{
    int Position = 0;
    bool Hidden = false;
    int Size = 0;
};
// Holds no pointer to the widget, so it can be handed to another thread. Columns is indexed by
// logical column.
struct THeaderState
{
    std::vector<TColumnState> Columns;
    int DefaultSize = 0;
};

THeaderState HeaderState(const QTreeView* tree)
{
    const QHeaderView* h = tree->header();
    THeaderState state;
    state.DefaultSize = h->defaultSectionSize();
    for (int i = 0; i < h->count(); ++i)
        state.Columns.push_back({h->visualIndex(i), h->isSectionHidden(i), h->sectionSize(i)});
    return state;
}

// Updates entries in place and adds missing ones, so entries past the header's last column
// survive. A hidden column stored at 120 keeps 120, while a new hidden one gets the default size.
void FillColumnStatus(const THeaderState& state, TQzColumnInfoList& list)
{
    for (int i = 0; i < int(state.Columns.size()); ++i) {
        const TColumnState& column = state.Columns[size_t(i)];
        const bool isNew = i >= list.Count();
        TQzColumnInfo* info = isNew ? list.AddInfo() : list.Info(i);
        if (!info)
            continue;
        if (isNew) {
            info->SetVisible(true);
            info->SetNewPosition(-1);
            info->SetNewSize(-1);
        }
        info->SetNewPosition(column.Position);
        info->SetVisible(!column.Hidden);
        // A hidden section reports no width; its last shown width is what the user will see again.
        if (!column.Hidden)
            info->SetNewSize(column.Size);
        else if (isNew)
            info->SetNewSize(state.DefaultSize);
    }
}

/// The layouts whose save waits in a database's queue: a restore of one reads it once written.
std::mutex gPendingLock;
// A count instead of a flag, since several saves of one layout can be queued together.
QHash<QPair<const TQzSQLRestServerDB*, QString>, int> gPending;

void NotePending(const TQzSQLRestServerDB* db, const QString& key, int change)
{
    std::lock_guard<std::mutex> g(gPendingLock);
    const auto k = qMakePair(db, key);
    // Two queued saves give 2, the first to finish leaves 1, and the second removes the entry, so
    // presence alone means pending.
    if ((gPending[k] += change) <= 0)
        gPending.remove(k);
}

bool IsPending(const TQzSQLRestServerDB* db, const QString& key)
{
    std::lock_guard<std::mutex> g(gPendingLock);
    return gPending.contains(qMakePair(db, key));
}

/// Reads the key's row, fills it from the header's state and writes it (created when missing).
bool StoreColumnStatus(TQzSQLRestServerDB& db, const QString& key, const THeaderState& state)
{
    TSQLColumnInfoGroup group;
    // The existing row is read first because the merge needs its widths for columns now hidden.
    const bool exists = TQzMormotUtils::RetrieveByFieldValue(db, group, QStringLiteral("GroupId"), key);
    if (!exists)
        group.GroupId = key;
    FillColumnStatus(state, group.ColumnInfoList);
    const bool ok = exists
        ? TQzMormotUtils::BatchUpdateSingleRecord(db, group, QStringLiteral("GroupId,ColumnInfoList"))
        : TQzMormotUtils::BatchAddSingleRecord(db, group, true) > 0;
    if (!ok)
        qWarning().noquote() << "The column layout" << key << "could not be saved";
    return ok;
}

} // namespace

void TQzMormotVirtualTreeStatesUtils::SaveColumnStatus(QTreeView* tree, TQzColumnInfoList& list)
{
    FillColumnStatus(HeaderState(tree), list);
}

void TQzMormotVirtualTreeStatesUtils::RestoreTreeViewColumnStatusFromDb(QTreeView* tree, TQzSQLRestServerDB& db,
                                                                        const QList<int>& columnsToRestore,
                                                                        const QString& storageKey)
{
    const QString key = StorageKey(tree, storageKey);
    // A save of this layout still queued is what the writer set last.
    if (IsPending(&db, key))
        db.WaitForQueuedWrites();
    TSQLColumnInfoGroup group;
    if (!TQzMormotUtils::RetrieveByFieldValue(db, group, QStringLiteral("GroupId"), key))
        return;
    RestoreColumnStatus(tree, group.ColumnInfoList, columnsToRestore);
}

void TQzMormotVirtualTreeStatesUtils::SaveTreeViewColumnStatusToDb(QTreeView* tree, TQzSQLRestServerDB& db,
                                                                   const QString& storageKey)
{
    const QString key = StorageKey(tree, storageKey);
    // Must happen here, before queueing: the worker may not touch the widget.
    THeaderState state = HeaderState(tree);
    if (!db.HasThreadPool()) {
        StoreColumnStatus(db, key, state);
        return;
    }
    // On the database's worker, in order with its other writes: the tree's thread does not wait
    // for a transaction of another thread (the records an open writes) to end.
    NotePending(&db, key, 1);
    // The job keeps this plain pointer, so the database must outlive its queued writes.
    TQzSQLRestServerDB* target = &db;
    db.QueueRowsWrite(QStringLiteral("column layout"), TSQLColumnInfoGroup::RecordDef().TableName, 1,
                      [target, key, state = std::move(state)] {
                          // Lowers the count after the store ends, even when it fails or throws;
                          // otherwise later restores of this layout would keep waiting on the
                          // queue.
                          const auto done = qScopeGuard([&] { NotePending(target, key, -1); });
                          return StoreColumnStatus(*target, key, state);
                      });
}
