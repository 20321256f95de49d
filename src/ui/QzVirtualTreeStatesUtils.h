#pragma once

// Keeps the column layout of a tree (order, visibility, width) across runs as one ColumnInfoGroup row
// of a database the caller chooses, keyed by the caller's key or the tree's dotted control path.

#include <QList>
#include <QString>

class QTreeView;
class TQzColumnInfoList;
class TQzSQLRestServerDB;

class TQzMormotVirtualTreeStatesUtils
{
public:
    /// Applies the stored layout of `storageKey` (the tree's control path when empty); nothing when
    /// there is none. `columnsToRestore` empty means every column. A save of the layout still queued
    /// is written first.
    static void RestoreTreeViewColumnStatusFromDb(QTreeView* tree, TQzSQLRestServerDB& db,
                                                  const QList<int>& columnsToRestore, const QString& storageKey);
    /// Writes the tree's layout into the key's row (created when missing). A failed write is logged.
    /// With a worker the database's queue writes it, after the writes queued before; the layout is
    /// taken from the tree at once.
    static void SaveTreeViewColumnStatusToDb(QTreeView* tree, TQzSQLRestServerDB& db, const QString& storageKey);
    /// Widths are held between 10 and 500; the auto-size (stretching) column keeps its width; columns
    /// without an entry keep their layout.
    static void RestoreColumnStatus(QTreeView* tree, const TQzColumnInfoList& list, const QList<int>& columnsToRestore);
    /// Fills entry i from column i; entries beyond the tree's columns stay as they are.
    static void SaveColumnStatus(QTreeView* tree, TQzColumnInfoList& list);
    /// The key used for an empty storage key.
    static QString StorageKey(const QTreeView* tree, const QString& storageKey);
    /// The column whose width the header sets by itself (-1 when none).
    static int AutoSizeColumn(const QTreeView* tree);
};
