#include "ui/QzVirtualTreeStatesUtils.h"

#include "data/QzSQLRestServerDB.h"
#include <QDebug>
#include "foundation/QzUtils.h"

#include <QHeaderView>
#include <QTreeView>

#include <algorithm>

QString TQzMormotVirtualTreeStatesUtils::StorageKey(const QTreeView* tree, const QString& storageKey)
{
    return storageKey.isEmpty() ? QzUtils::GetControlPath(tree) : storageKey;
}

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
    for (int i = 0; i < count && i < list.Count(); ++i) {
        if (!columnsToRestore.isEmpty() && !columnsToRestore.contains(i))
            continue;
        const TQzColumnInfo* info = list.Info(i);
        if (!info)
            continue;
        if (i != autoSize && info->NewSize() > 0)
            h->resizeSection(i, std::clamp(info->NewSize(), 10, 500));
        if (info->NewPosition() > -1) {
            const int to = std::min(info->NewPosition(), count - 1);
            const int from = h->visualIndex(i);
            if (from != to)
                h->moveSection(from, to);
        }
        h->setSectionHidden(i, !info->Visible());
    }
    h->setUpdatesEnabled(wasEnabled);
}

void TQzMormotVirtualTreeStatesUtils::SaveColumnStatus(QTreeView* tree, TQzColumnInfoList& list)
{
    QHeaderView* h = tree->header();
    for (int i = 0; i < h->count(); ++i) {
        const bool isNew = i >= list.Count();
        TQzColumnInfo* info = isNew ? list.AddInfo() : list.Info(i);
        if (!info)
            continue;
        if (isNew) {
            info->SetVisible(true);
            info->SetNewPosition(-1);
            info->SetNewSize(-1);
        }
        info->SetNewPosition(h->visualIndex(i));
        info->SetVisible(!h->isSectionHidden(i));
        // A hidden section reports no width; its last shown width is what the user will see again.
        if (!h->isSectionHidden(i))
            info->SetNewSize(h->sectionSize(i));
        else if (isNew)
            info->SetNewSize(h->defaultSectionSize());
    }
}

void TQzMormotVirtualTreeStatesUtils::RestoreTreeViewColumnStatusFromDb(QTreeView* tree, TQzSQLRestServerDB& db,
                                                                        const QList<int>& columnsToRestore,
                                                                        const QString& storageKey)
{
    TSQLColumnInfoGroup group;
    if (!TQzMormotUtils::RetrieveByFieldValue(db, group, QStringLiteral("GroupId"), StorageKey(tree, storageKey)))
        return;
    RestoreColumnStatus(tree, group.ColumnInfoList, columnsToRestore);
}

void TQzMormotVirtualTreeStatesUtils::SaveTreeViewColumnStatusToDb(QTreeView* tree, TQzSQLRestServerDB& db,
                                                                   const QString& storageKey)
{
    const QString key = StorageKey(tree, storageKey);
    TSQLColumnInfoGroup group;
    const bool exists = TQzMormotUtils::RetrieveByFieldValue(db, group, QStringLiteral("GroupId"), key);
    if (!exists)
        group.GroupId = key;
    SaveColumnStatus(tree, group.ColumnInfoList);
    bool ok = false;
    if (exists)
        ok = TQzMormotUtils::BatchUpdateSingleRecord(db, group, QStringLiteral("GroupId,ColumnInfoList"));
    else
        ok = TQzMormotUtils::BatchAddSingleRecord(db, group, true) > 0;
    if (!ok)
        qWarning().noquote() << "The column layout" << key << "could not be saved";
}
