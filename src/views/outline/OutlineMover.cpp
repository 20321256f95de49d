/*
 * Carries out the outline's moves on the project tree and has the new sibling order saved.
 * MoveItems is the centre: it checks the target, reduces the selection to sorted rows of one
 * parent, then either changes the parent or reorders siblings. Indent and outdent are built from
 * calls to it, while MoveUpDown shifts positions itself. Both announce a change through postBefore
 * and postAfter. The paths to select afterwards are kept in the object, so read them before the
 * next move. SaveDisplayPositions stands apart: it is static and finishes its database work on the
 * thread pool.
 */
#include "views/outline/OutlineMover.h"

#include "data/QzDataHooks.h"
#include "foundation/QzAppHooks.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppLang.h"
#include "app/AppUtils.h"
#include "app/QzEventBus.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzThreadPool.h"
#include "workspace/AppHtmlDisplayUtils.h"

#include <algorithm>

namespace {
// The Trash folder itself does not count as inside, so it stays a valid drop target while its
// contents do not. Null gives false.
bool isInsideTrash(TFileSysObjEx* f)
{
    return f && f->IsUnderTrashBin() && !f->IsTrashFolder();
}
// Strict ancestry, found by walking up the parents: a node is not below itself, and a null node is
// below nothing.
bool isBelow(TFileSysObjEx* node, TFileSysObjEx* ancestor)
{
    for (TFileSysObjEx* p = node ? node->ParentEx() : nullptr; p; p = p->ParentEx())
        if (p == ancestor)
            return true;
    return false;
}
} // namespace

// The context and workspace are held by reference and must outlive the mover. The sender is only
// passed along with the notifications.
TOutlineMover::TOutlineMover(TAppContext& aCtx, TWorkSpaceContext& aWs, const void* aSender)
    : FCtx(aCtx), FWs(aWs), FSender(aSender)
{}

// Takes no drop mode, so it is coarser than ValidateDropTarget, which MoveItems runs again at the
// drop. One special folder or file among the items refuses the whole drag. The items must not be
// null.
bool TOutlineMover::CanDropOn(TFileSysObjEx* aTarget, const QList<TFileSysObjEx*>& aItems)
{
    if (!aTarget)
        return false;
    if (isInsideTrash(aTarget) || aTarget->IsSiteRootIndexFile() || aTarget->IsGlobalStyleFile())
        return false;
    for (TFileSysObjEx* f : aItems)
        if (f->IsSpecialFolder() || f->IsSpecialFile())
            return false;
    return true;
}

// False with an empty message is a silent refusal; MoveItems shows a toast only when there is
// text.
bool TOutlineMover::ValidateDropTarget(TFileSysObjEx* aTarget, TOutlineDropMode aMode, QString& aMsg) const
{
    aMsg.clear();
    if (!aTarget || aMode == TOutlineDropMode::dmNowhere)
        return false;
    if (aMode == TOutlineDropMode::dmOnNode) {
        if (isInsideTrash(aTarget)) {
            aMsg = QzAppHooks::Tr("lngChildNodeNotAllowed", "Child node is not allowed!");
            return false;
        }
        // The Trash skips the child check, since a drop there need not satisfy the rules for
        // ordinary parents.
        if (!aTarget->IsTrashFolder()) {
            QString why;
            if (!aTarget->CanInsertChild(why)) {
                aMsg = why.isEmpty() ? QzAppHooks::Tr("lngChildNodeNotAllowed", "Child node is not allowed!") : why;
                return false;
            }
        }
        // Only a document of the main kind can become a folder holding it as its default document.
        if (!aTarget->IsDirectory() && !QzDataHooks::IsMainDocFileExt(aTarget->FileExt())) {
            aMsg = QzAppHooks::Tr("lngChildNodeNotAllowed", "Child node is not allowed!");
            return false;
        }
    } else if (!aTarget->ParentEx()) {
        return false; // nothing goes beside the project's root
    }
    return true;
}

// Reduces a selection to rows that can move as one block. With the folder A, its child A/x and A's
// sibling B selected, A/x is dropped because it travels with A, and A and B remain. The result may
// be empty, so callers test for that before using first().
QList<TFileSysObjEx*> TOutlineMover::normalise(QList<TFileSysObjEx*> aItems, TFileSysObjEx* aTarget) const
{
    QList<TFileSysObjEx*> out;
    for (TFileSysObjEx* f : aItems) {
        if (!f || f == aTarget || out.contains(f))
            continue;
        bool below = false;
        // Compared with the full input, not with the rows kept so far: a child of the target is
        // left out too when the target itself was listed, although the target is skipped above.
        for (TFileSysObjEx* g : aItems)
            below = below || (g != f && isBelow(f, g));
        if (!below)
            out << f;
    }
    // The first surviving item decides the parent; rows from other parents are left out, because
    // callers work with a single old parent and its indexes.
    if (out.size() > 1) {
        TFileSysObjEx* parent = out.first()->ParentEx();
        out.erase(std::remove_if(out.begin(), out.end(), [&](TFileSysObjEx* f) { return f->ParentEx() != parent; }),
                  out.end());
    }
    // Tree order replaces the order of selection: rows picked at indexes 5, 2, 3 are handled as 2,
    // 3, 5.
    std::sort(out.begin(), out.end(), [](TFileSysObjEx* a, TFileSysObjEx* b) { return a->GetIndex() < b->GetIndex(); });
    return out;
}

void TOutlineMover::postBefore()
{
    TAppUtils::PostBeforeOutlineStructChange(FWs, FSender);
}

void TOutlineMover::postAfter()
{
    TAppUtils::NoteOutlineStructChange(FCtx, FWs.ProjectFolder());
    FCtx.GlobalEventBus->Post(std::make_unique<TEventOutlineStructChanged>(FSender, FWs.ProjectFolder()));
}

// Needs at least one item, all from the same parent. The result is the number moved, and the
// follow-up steps run only when it is above zero.
int TOutlineMover::moveToParent(const QList<TFileSysObjEx*>& aItems, TFileSysObjEx* aNewParent, int aIndex)
{
    TFileSysObjExList list(false);
    for (TFileSysObjEx* f : aItems)
        list.Add(f);
    // Read before the move, because afterwards the items report their new parent.
    TFileSysObjEx* oldParent = aItems.first()->ParentEx();
    TAppUtils::EnsureFsoListAreNotLocked(FCtx, list, FSender);
    const int n =
        TAppUtils::MoveFileSysObjListToAnotherBranch(FCtx, FWs.ProjectFolder(), aNewParent, aIndex, list, oldParent);
    // Opens the new parent so that the moved rows can be seen, and stores that state. The Trash
    // keeps the state it has.
    if (n > 0 && !aNewParent->IsTrashFolder())
        if (auto meta = aNewParent->MetaData(); meta && !meta->Expanded) {
            meta->Expanded = true;
            TAppUtils::SaveFileMetadata(FCtx, FWs.ProjectFolder(), aNewParent->FullPath(), meta.get(),
                                        QStringLiteral("Expanded"), true, false, true, nullptr);
        }
    if (n > 0)
        if (auto root = FWs.RootFso())
            TAppUtils::ConvertFoldersWithDefaultFileOnlyBackToFile(FSender, FWs.ProjectFolder(), FCtx, root.get(),
                                                                   true);
    return n;
}

// Returns 0 both for a refused drop and for one that changes nothing.
int TOutlineMover::MoveItems(QList<TFileSysObjEx*> aItems, TFileSysObjEx* aTarget, TOutlineDropMode aMode)
{
    // Cleared before any check, so a refused move does not leave the paths of an earlier one
    // behind.
    FPathToSelect.clear();
    FMovedPaths.clear();
    QString msg;
    if (!ValidateDropTarget(aTarget, aMode, msg)) {
        if (!msg.isEmpty())
            TAppUtils::ShowToast(msg, TNotificationType::ntInfo, 5000);
        return 0;
    }
    const QList<TFileSysObjEx*> items = normalise(std::move(aItems), aTarget);
    if (items.isEmpty())
        return 0;
    // The target itself was already taken out by normalise, so this only has to catch a target
    // deeper inside a moved folder, which would put the folder within itself.
    for (TFileSysObjEx* f : items)
        if (isBelow(aTarget, f)) {
            TAppUtils::ShowToast(QzAppHooks::Tr("lngCantDragToChildNode", "Couldn't drag and drop to a child node!"),
                                 TNotificationType::ntError, 5000);
            return 0;
        }
    // From here on each way out must go through postAfter, so that the announcement made here is
    // completed.
    postBefore();
    int n = 0;
    TFileSysObjEx* oldParent = items.first()->ParentEx();
    if (aMode == TOutlineDropMode::dmOnNode) {
        TFileSysObjEx* folder = aTarget;
        // A document has to become a folder before it can take children. If that fails nothing is
        // moved, but the change is still closed off.
        if (!folder->IsDirectory() && !TAppUtils::ConvertDocAsBranchable(FWs.ProjectFolder(), folder, FCtx, true)) {
            postAfter();
            return 0;
        }
        // Dropping rows onto the parent they already have leaves them where they are and gives 0;
        // otherwise they are appended after the existing children.
        if (folder != oldParent)
            n = moveToParent(items, folder, folder->GetChildrenCount(false));
    } else {
        TFileSysObjEx* parent = aTarget->ParentEx();
        const int index = aTarget->GetIndex() + (aMode == TOutlineDropMode::dmBelow ? 1 : 0);
        if (parent != oldParent) {
            n = moveToParent(items, parent, index);
        } else {
            // A reorder among siblings: the items go, in their order, to the place before the
            // target (after it for a drop below).
            TFileSysObjExList* kids = parent->ChildrenEx();
            // The index was counted with the moved rows still in the list, so each one that stood
            // before it lowers it by one. In A B C D, dropping A below C gives index 3, lowered to
            // 2; after A is taken out, B C D takes it at 2 and becomes B C A D.
            int at = index;
            for (TFileSysObjEx* f : items)
                if (f->GetIndex() < index)
                    --at;
            // All rows come out before any goes back in, and only after the count above, since
            // taking one out shifts the indexes of the rest.
            for (TFileSysObjEx* f : items)
                kids->Extract(f);
            for (int i = 0; i < items.size(); ++i)
                kids->Insert(qBound(0, at + i, kids->Count()), items[i]);
            n = int(items.size());
            TAppUtils::SaveFSOChildrenDisplayOrders(FCtx, parent, false);
        }
    }
    if (n > 0) {
        // Paths are read after the move, because a new parent changes them.
        FPathToSelect = items.first()->FullPath();
        for (TFileSysObjEx* f : items)
            FMovedPaths << f->FullPath();
    }
    postAfter();
    return n;
}

// Works directly on positions, without MoveItems, and leaves PathToSelect and MovedPaths as they
// were.
bool TOutlineMover::MoveUpDown(QList<TFileSysObjEx*> aItems, bool aIsUp)
{
    QList<TFileSysObjEx*> items = normalise(std::move(aItems), nullptr);
    if (items.isEmpty())
        return false;
    // Going down, the lowest row must move first. With B and C selected in A B C D, C passes D and
    // then B passes D, giving A D B C; starting with B would only swap B and C back and forth.
    if (!aIsUp)
        std::reverse(items.begin(), items.end());
    TFileSysObjEx* parent = items.first()->ParentEx();
    if (!parent)
        return false;
    // A block at the edge stays put as a whole, so its order never changes.
    const int first = items.first()->GetIndex();
    // After the possible reversal the first item is the one leading in the direction of travel, so
    // testing it alone covers the block.
    if (aIsUp ? first <= 0 : first >= parent->GetChildrenCount(false) - 1)
        return false;
    bool moved = false;
    // The call stands left of the || so that it runs for each row; the other way round, the first
    // success would skip the rest.
    for (TFileSysObjEx* f : items)
        moved = f->IncreasePosition(aIsUp ? -1 : 1) || moved;
    if (!moved)
        return false;
    postBefore();
    TAppUtils::SaveFSOChildrenDisplayOrders(FCtx, parent, false);
    postAfter();
    return true;
}

// Both directions end in MoveItems, so its checks and messages apply here too. The count returned
// leaves out the siblings that an outdent takes along as children.
int TOutlineMover::IndentOutdent(QList<TFileSysObjEx*> aItems, bool aIsIndent, const TFileSysObjEx* aViewRoot)
{
    QList<TFileSysObjEx*> items = normalise(std::move(aItems), nullptr);
    const QString prj = FWs.ProjectFolder();
    // Rows that may not be moved are dropped quietly, and the others go on without them.
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](TFileSysObjEx* f) {
                                   QString why;
                                   return !TAppUtils::CanMoveFso(prj, f, why);
                               }),
                items.end());
    if (items.isEmpty())
        return 0;
    TFileSysObjEx* parent = items.first()->ParentEx();
    if (!parent)
        return 0;
    if (aIsIndent) {
        // The previous sibling of the topmost row takes all of them, even when the selection has
        // gaps. Without one there is nothing to indent into.
        auto* prev = static_cast<TFileSysObjEx*>(items.first()->GetPrevSibing());
        return prev ? MoveItems(items, prev, TOutlineDropMode::dmOnNode) : 0;
    }
    // A row at the top of the view stays in the view: moving it out would take it, and the rows
    // that follow it, out of the folder the writer is looking at.
    auto root = FWs.RootFso();
    if (!parent->ParentEx() || parent == root.get() || parent == aViewRoot)
        return 0;
    TFileSysObjEx* last = items.last();
    // Taken before the move, while it still refers to the old parent's children.
    const int lastIndex = last->GetIndex();
    const int n = MoveItems(items, parent, TOutlineDropMode::dmBelow);
    if (n <= 0)
        return n;
    // The rows that followed the last outdented one become its children.
    QList<TFileSysObjEx*> followers;
    // The moved rows have left the parent, so the followers have slid up by their number.
    // Outdenting rows 1 and 2 of 0 to 4 gives 2 + 1 - 2 = 1, where the old rows 3 and 4 now begin.
    for (int i = lastIndex + 1 - int(items.size()); i >= 0 && i < parent->GetChildrenCount(false); ++i)
        followers << parent->ChildrenEx()->Items(i);
    // Followers are handed over only if the last row really landed beside its former parent.
    if (!followers.isEmpty() && last->ParentEx() == parent->ParentEx())
        MoveItems(followers, last, TOutlineDropMode::dmOnNode);
    // The outdented rows stay the selection, also when the last one became a folder.
    FMovedPaths.clear();
    // The nested move recorded the followers' paths, so the list is rebuilt from the outdented
    // rows, with their current paths.
    for (TFileSysObjEx* f : items)
        FMovedPaths << f->FullPath();
    FPathToSelect = last->FullPath();
    return n;
}

// The task captures the manager, the folder and the list but no mover, so it may outlive the
// object that asked for it. The manager has to live until the task ends.
std::shared_ptr<TQzWorkItem> TOutlineMover::SaveDisplayPositions(TAppContext& aCtx, const QString& aPrjFolder,
                                                                 TNodeInfoList aItems)
{
    TMetadataDbMgr* mgr = aCtx.MetadataDbMgr.get();
    TQzThreadPool* pool = aCtx.ThreadPool.get();
    if (!mgr || !pool || pool->IsStopped() || aPrjFolder.isEmpty() || aItems.isEmpty())
        return nullptr;
    // The cached rows are read by this thread without a lock: they change here, before the work
    // goes to the pool.
    {
        std::lock_guard<std::recursive_mutex> g(mgr->Locker());
        for (const TNodeInfo& item : aItems)
            if (auto row = mgr->GetCachedFileMetadata(aPrjFolder, item.AFilePath, false, false);
                row && row->DisplayOrder != item.ADisplayPos)
                row->DisplayOrder = item.ADisplayPos;
    }
    return pool->QueueAnonymousMethod(
        [mgr, aPrjFolder, items = std::move(aItems)](TQzWorkerContext& worker) {
            for (const TNodeInfo& item : items) {
                // Checked between items, so a cancelled task leaves the positions already written
                // in place.
                if (worker.IsStopped() || worker.IsCancelled())
                    return;
                try {
                    TSQLFileMeta stored;
                    {
                        // A row that is not cached yet is read (made, for a document without one)
                        // and cached with its position already in it; the lock keeps anyone else
                        // from making a second row of the document meanwhile.
                        std::lock_guard<std::recursive_mutex> g(mgr->Locker());
                        // A cached row already carries the new position, so it cannot tell whether
                        // the database is behind; the stored row is read for that comparison.
                        if (mgr->GetCachedFileMetadata(aPrjFolder, item.AFilePath, false, false)) {
                            if (!mgr->LoadFileMetadata(aPrjFolder, item.AFilePath, stored))
                                continue; // its row is still being added, with the position in it
                        } else {
                            auto row = std::make_unique<TSQLFileMeta>();
                            if (!mgr->LoadFileMetadata(aPrjFolder, item.AFilePath, *row, QString(), true))
                                continue;
                            // Remembers what the database held before the new position goes into
                            // the row; the test after the lock depends on the old value.
                            stored.ID = row->ID;
                            stored.DisplayOrder = row->DisplayOrder;
                            row->DisplayOrder = item.ADisplayPos;
                            // A row whose id another cached row had is added again under a new
                            // one, whole, its position with it.
                            if (mgr->CacheLoadedFileMetadata(aPrjFolder, item.AFilePath, row))
                                if (auto cached = mgr->GetCachedFileMetadata(aPrjFolder, item.AFilePath, false, false);
                                    !cached || cached->ID != stored.ID)
                                    continue;
                        }
                    }
                    // Skips the write when the database already has this position or there is no
                    // valid row to update.
                    if (stored.DisplayOrder == item.ADisplayPos || !stored.HasValidId())
                        continue;
                    // Only the one column, from a row of its own: nothing else is overwritten.
                    TSQLFileMeta order;
                    order.ID = stored.ID;
                    order.DisplayOrder = item.ADisplayPos;
                    mgr->UpdateMetadata(order, item.AFilePath, QStringLiteral("DisplayOrder"), false);
                } catch (const std::exception& e) {
                    // One unreadable folder database does not stop the others.
                    qWarning("The display order of %s was not saved: %s", qUtf8Printable(item.AFilePath), e.what());
                }
            }
        },
        false, true);
}
