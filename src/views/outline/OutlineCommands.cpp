/*
 * Works out which outline commands apply to a selection and carries out those that change the
 * project's tree. IsEnabled and IsVisible look only at a snapshot of facts, never at the items. An
 * operation on the tree first sorts out what it must refuse, then changes disk and nodes, notes
 * the structure change and, in most cases, posts an event so that listeners can refresh.
 * Operations that insert one item return its path, empty when nothing was made. The sender is
 * passed along with the events.
 */
#include "views/outline/OutlineCommands.h"

#include "data/QzDataHooks.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppLang.h"
#include "app/AppUtils.h"
#include "app/QzEventBus.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/FolderMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzFileUtils.h"
#include "workspace/AppHtmlDisplayUtils.h"

#include <QDir>
#include <QFile>
#include <QSet>

// Takes nearly all facts from the first selected item; only SelectionHasSpecial looks at the whole
// selection. With nothing selected, or a null first entry, the facts about the first item keep
// their initial values.
TOutlineSelectionFacts TOutlineSelectionFacts::Of(const QList<TFileSysObjEx*>& aSelected, bool aHasRows,
                                                  bool aIsMainNav)
{
    TOutlineSelectionFacts f;
    f.HasRows = aHasRows;
    f.IsMainNav = aIsMainNav;
    TFileSysObjEx* first = aSelected.isEmpty() ? nullptr : aSelected.first();
    f.HasSelection = first != nullptr;
    if (first) {
        // Covers the trash folder itself and whatever lies below it, so one flag can switch off
        // commands for the whole trash.
        f.IsBusyRow = first->IsTrashFolder() || first->IsUnderTrashBin();
        f.IsSpecialFolder = first->IsSpecialFolder();
        f.IsDocument = !first->IsDirectory();
        QString why;
        f.CanInsertChild = first->CanInsertChild(why);
        f.IsTrashFolder = first->IsTrashFolder();
        f.IsFolderWithDefaultDoc = first->IsDirectory() && first->IsFolderWithDefaultFile();
        f.FirstHasChildren = first->GetChildrenCount(false) > 0;
    }
    // One special folder or file anywhere in the selection sets the flag, even when the first item
    // is an ordinary one.
    for (TFileSysObjEx* s : aSelected)
        if (s && (s->IsSpecialFolder() || s->IsSpecialFile()))
            f.SelectionHasSpecial = true;
    return f;
}

namespace OutlineCommands {

// A command without a case ends at the last line and is disabled, so a new command stays off until
// it gets a rule here.
bool IsEnabled(TOutlineCommand aCommand, const TOutlineSelectionFacts& f)
{
    switch (aCommand) {
    case TOutlineCommand::ocOpenInNewTab: return f.HasSelection;
    case TOutlineCommand::ocNewChildDoc:
    case TOutlineCommand::ocNewChildFolder: return f.CanInsertChild;
    // Needs no selection, unlike the sibling folder, rename and move commands that follow.
    case TOutlineCommand::ocNewSiblingDoc: return !f.IsBusyRow;
    case TOutlineCommand::ocNewSiblingFolder:
    case TOutlineCommand::ocRename:
    case TOutlineCommand::ocMoveUp:
    case TOutlineCommand::ocMoveDown: return f.HasSelection && !f.IsBusyRow;
    case TOutlineCommand::ocTrash: return f.HasSelection;
    // The one command that requires the trash or something in it to be the first selected item;
    // for many others the same flag is a reason to refuse.
    case TOutlineCommand::ocEmptyTrash: return f.IsBusyRow;
    case TOutlineCommand::ocCopyPath: return true;
    case TOutlineCommand::ocShowInFileManager: return f.HasSelection;
    case TOutlineCommand::ocReload: return f.IsMainNav;
    case TOutlineCommand::ocIndent:
    case TOutlineCommand::ocOutdent: return f.HasSelection && !f.IsSpecialFolder && !f.IsBusyRow;
    case TOutlineCommand::ocToggleStar: return f.HasSelection && f.IsDocument;
    case TOutlineCommand::ocExpandAll:
    case TOutlineCommand::ocCollapseAll:
    case TOutlineCommand::ocExpand1Level:
    case TOutlineCommand::ocExpand2Levels:
    case TOutlineCommand::ocExpand3Levels:
    case TOutlineCommand::ocExpandAllLevels: return f.HasRows;
    case TOutlineCommand::ocEditContent:
        // A document can be edited directly. A folder qualifies only through its default document,
        // and never when it is a special folder.
        return f.HasSelection && (f.IsDocument || (f.IsFolderWithDefaultDoc && !f.IsSpecialFolder));
    case TOutlineCommand::ocInsertChildFromTemplate:
    case TOutlineCommand::ocInsertSiblingFromTemplate:
    case TOutlineCommand::ocSelectAll: return true;
    case TOutlineCommand::ocDuplicate: return f.HasSelection && !f.IsTrashFolder && !f.IsBusyRow;
    case TOutlineCommand::ocConvertFolderToDoc:
        // Judged partly on the whole selection: one special item among ten disables the command.
        // ConvertFoldersToDocs filters item by item again.
        return f.HasSelection && !f.IsDocument && !f.IsFolderWithDefaultDoc && !f.SelectionHasSpecial && !f.IsBusyRow;
    case TOutlineCommand::ocSortAlphabetically:
    case TOutlineCommand::ocImportInstructions:
    case TOutlineCommand::ocApplyGlobalStyles: return !f.IsBusyRow;
    case TOutlineCommand::ocFullExpandBranch: return f.HasSelection && f.FirstHasChildren;
    // Copying files in by a file dialog is kept off: the project folder is watched, so the file
    // manager is the way in (the import instructions say so).
    case TOutlineCommand::ocImportDocs: return false;
    case TOutlineCommand::ocCount: break;
    }
    return false;
}

// The commands tested here disappear from view where they do not apply; all others stay visible
// and are at most disabled. Each test gives the same answer as IsEnabled, so none of the three is
// ever shown disabled.
bool IsVisible(TOutlineCommand aCommand, const TOutlineSelectionFacts& f)
{
    if (aCommand == TOutlineCommand::ocEmptyTrash)
        return f.IsBusyRow;
    if (aCommand == TOutlineCommand::ocReload)
        return f.IsMainNav;
    if (aCommand == TOutlineCommand::ocConvertFolderToDoc)
        return IsEnabled(aCommand, f);
    return true;
}

// An empty string means the insertion is allowed. A null target also gives an empty string, so a
// caller has to test for null itself, as InsertNewChild does.
QString RefusalToInsertChild(TAppContext& aCtx, const QString& aPrjFolder, TFileSysObjEx* aTarget)
{
    if (!aTarget)
        return QString();
    if (aTarget->IsTrashFolder() || aTarget->IsUnderTrashBin())
        return QzAppHooks::Tr("lngCantAddNewDocToTrash", "Cannot insert new document in Trash!");
    // A document becomes a folder when it gets its first child, so the file type and homepage
    // tests concern documents only; a folder goes straight to the general test.
    if (!aTarget->IsDirectory() && !QzDataHooks::IsMainDocFileExt(aTarget->FileExt()))
        return QzAppHooks::Tr("lngCantInsertChildForThisTypeOfFile",
                              "No child node is allowed for this type of files/folders!");
    if (!aTarget->IsDirectory() && TAppUtils::IsSiteRootDefaultFile(aPrjFolder, aTarget->FullPath(), aCtx))
        return QzAppHooks::Tr(
            "lngDefaultFileCantHaveChild",
            "This file is set as the homepage for website generation, so cannot have child documents");
    QString why;
    // The general text stands in when no reason is given, because an empty answer would be read as
    // permission.
    if (!aTarget->CanInsertChild(why))
        return why.isEmpty() ? QzAppHooks::Tr("lngChildNodeNotAllowed", "Child node is not allowed!") : why;
    return QString();
}

namespace {

// The last step shared by child and sibling insertion. aParent must not be null and its folder
// must exist on disk, otherwise EAppBaseException is thrown. The document is created before any
// event goes out, so a failed creation returns an empty path without disturbing listeners.
QString insertAt(TAppContext& aCtx, TWorkSpaceContext& aWs, TFileSysObjEx* aParent, int aIndex, const QString& aExt,
                 const void* aSender)
{
    const QString folder = aParent->FullPath();
    if (!QFileInfo(folder).isDir())
        throw EAppBaseException(QStringLiteral("Folder does NOT exist: ") + folder);
    std::unique_ptr<TFileSysObjEx> made = TAppUtils::CreateNewEmptyMainDocument(
        aCtx, aWs, folder, aExt, QzAppHooks::Tr("lngNewDocument", "New Document"));
    if (!made)
        return QString();
    TAppUtils::PostBeforeOutlineStructChange(aWs, aSender);
    // From here the node belongs in the tree; without the release, made would delete it when the
    // function returns.
    TFileSysObjEx* node = made.release();
    TFileSysObjExList* kids = aParent->ChildrenEx();
    // The index is clamped to the list: with 5 children, 5 appends and 9 also becomes 5.
    kids->Insert(qBound(0, aIndex, kids->Count()), node);
    node->SetParent(aParent);
    // Saved only once the node is in the list, so that its place is part of the stored order.
    TAppUtils::SaveFSOChildrenDisplayOrders(aCtx, aParent, false);
    const QString path = node->FullPath();
    // Both events go out after the node has its parent and place, so a listener can already find
    // the new row by its path.
    aCtx.GlobalEventBus->Post(std::make_unique<TEventNewDocCreated>(aSender, aWs.ProjectFolder(), path));
    TAppUtils::NoteOutlineStructChange(aCtx, aWs.ProjectFolder());
    aCtx.GlobalEventBus->Post(std::make_unique<TEventOutlineStructChanged>(aSender, aWs.ProjectFolder()));
    return path;
}

} // namespace

QString InsertNewChild(TAppContext& aCtx, TWorkSpaceContext& aWs, TFileSysObjEx* aParent, const QString& aExt,
                       const void* aSender)
{
    if (!aParent)
        return QString();
    const QString refusal = RefusalToInsertChild(aCtx, aWs.ProjectFolder(), aParent);
    if (!refusal.isEmpty()) {
        TAppUtils::ShowToast(refusal, TNotificationType::ntError, 5000);
        return QString();
    }
    if (!aParent->IsDirectory()) {
        // Stop here when the document could not become a folder: nothing may land beside it.
        if (!TAppUtils::ConvertDocAsBranchable(aWs.ProjectFolder(), aParent, aCtx, true) || !aParent->IsDirectory()) {
            // Unlike the refusals above, which only show a toast, a failed conversion is reported
            // in a message box.
            QzAppHooks::MsgBoxErr(QzAppHooks::Tr("lngFailedConvertFileToDir", "Failed converting file into folder")
                                  + QStringLiteral(": ") + aParent->FullPath());
            return QString();
        }
    }
    // The child count, read after any conversion, is the index just past the last child: with 3
    // children the new document goes in at 3.
    return insertAt(aCtx, aWs, aParent, aParent->GetChildrenCount(false), aExt, aSender);
}

QString InsertNewSibling(TAppContext& aCtx, TWorkSpaceContext& aWs, TFileSysObjEx* aAnchor, const QString& aExt,
                         const void* aSender)
{
    TFileSysObjEx* parent = aAnchor ? aAnchor->ParentEx() : nullptr;
    // The project root has no parent and so no siblings. This refusal, like the one for the trash,
    // shows no message.
    if (!parent || aAnchor->IsTrashFolder() || aAnchor->IsUnderTrashBin())
        return QString();
    // One past the anchor puts the new document directly below it: an anchor at index 2 gives 3.
    return insertAt(aCtx, aWs, parent, aAnchor->GetIndex() + 1, aExt, aSender);
}

// Has to be called before the items are trashed, since it walks the live nodes. It returns a path
// because a node pointer might not outlive the change. The entries of aItems must not be null.
QString RowToShowAfterTrashing(const QList<TFileSysObjEx*>& aItems)
{
    TFileSysObjEx* first = aItems.isEmpty() ? nullptr : aItems.first();
    // A row leaves when it is one of the items or lies below one, since a folder takes its whole
    // branch along.
    const auto leaving = [&aItems](const TQzTreeNode* n) {
        for (TFileSysObjEx* f : aItems)
            if (f == n || f->IsParentOrAncestorOf(n))
                return true;
        return false;
    };
    // Example: B and C are trashed out of A, B, C, D. If C is proposed as the row after B, it is
    // leaving too, so the walk goes on to D. When no row remains, the path is empty.
    TQzTreeNode* row = first ? first->GetNodeToSelectIfSelfIsDeleted(true) : nullptr;
    // The row below the first item may be one of the others going too.
    while (row && leaving(row))
        row = row->GetNextVertically();
    return row ? static_cast<TFileSysObjEx*>(row)->FullPath() : QString();
}

TFileSysObjEx* FindRowShownAfterTrashing(TFileSysObjEx* aRoot, const QString& aPath)
{
    if (!aRoot || aPath.isEmpty())
        return nullptr;
    if (aRoot->FullPath() == aPath)
        return aRoot;
    if (TFileSysObjEx* row = aRoot->FindByPath(aPath, true))
        return row;
    // The last attempt covers a row whose path was noted without the extension but which is now
    // listed as a document of the same name.
    return aRoot->FindByPath(aPath + QzDataHooks::MainDocFileExt(), true);
}

int TrashItems(TAppContext& aCtx, TWorkSpaceContext& aWs, const QList<TFileSysObjEx*>& aItems, const void* aSender)
{
    TFileSysObjExList list(false);
    // Items that may not be trashed are left out without a message; the others still go. The
    // number returned can therefore be smaller than the selection.
    for (TFileSysObjEx* f : aItems) {
        QString why;
        if (TAppUtils::CanTrashFSO(aWs.ProjectFolder(), f, why))
            list.Add(f);
    }
    // Leaves before the first event, so a selection with nothing to trash causes no refresh.
    if (list.Count() == 0)
        return 0;
    TAppUtils::PostBeforeOutlineStructChange(aWs, aSender);
    // Has to come before the trashing, while the items are still at the paths under which they may
    // be in use.
    TAppUtils::EnsureFsoListAreNotLocked(aCtx, list, aSender);
    const int n = TAppUtils::TrashFileSysObjList(aCtx, aWs, list, aSender);
    TAppUtils::NoteOutlineStructChange(aCtx, aWs.ProjectFolder());
    // Posted even when n is 0, because listeners were told above that a change was coming.
    aCtx.GlobalEventBus->Post(std::make_unique<TEventOutlineStructChanged>(aSender, aWs.ProjectFolder()));
    return n;
}

// True means that the emptying was carried out, not that every item went: failures are collected
// and shown at the end. False means there was no trash folder, nothing in it, or no consent.
bool EmptyTrashBin(TAppContext& aCtx, TWorkSpaceContext& aWs, const std::function<bool(const QString&)>& aConfirm,
                   const void* aSender)
{
    auto root = aWs.RootFso();
    TFileSysObjEx* trash = root ? root->ChildrenEx()->FindTrashBin() : nullptr;
    if (!trash)
        return false;
    if (trash->GetChildrenCount(false) == 0) {
        TAppUtils::ShowToast(QzAppHooks::Tr("lngTrashBinIsEmpty", "The trash bin is empty."), TNotificationType::ntInfo,
                             5000);
        return false;
    }
    // Without a confirm function the answer counts as no, so nothing is deleted unasked.
    if (!aConfirm
        || !aConfirm(QzAppHooks::Tr("lngConfirmEmptyTrashBin",
                                    "All files/folders in the Trash bin will be deleted\r\n\r\nAre you sure "
                                    "you want to empty the Trash bin?")))
        return false;
    const QString prj = aWs.ProjectFolder();
    TAppUtils::EnsureFileIsNotLocked(aCtx, trash->FullPath(), true, true);
    TAppUtils::PostBeforeOutlineStructChange(aWs, aSender);
    QString failures;
    // Backwards, because a deleted item drops out of the list. With 3 items the order is 2, 1, 0,
    // and an item that could not be deleted stays without shifting those still to come.
    for (int i = trash->GetChildrenCount(false) - 1; i >= 0; --i) {
        TFileSysObjEx* f = trash->ChildrenEx()->Items(i);
        // Copied now, because the item may no longer exist when its path is needed for the failure
        // text.
        const QString path = f->FullPath();
        // The one way out of the project: the disk entry (a link itself, never what it points to),
        // the node, its metadata row and the project's text and file records.
        QString err;
        bool gone = false;
        try {
            gone = TAppUtils::DeleteFileSysObjFromProject(prj, f, aCtx, err, true, aSender);
        } catch (const std::exception& e) {
            err = QString::fromUtf8(e.what());
            // After an exception the disk decides. exists() follows links and is false for a link
            // with a missing target, so the link itself is tested separately; only when neither is
            // found does the item count as gone. The loop then goes on with the next item.
            gone = !QFileInfo::exists(path) && !QFileInfo(path).isSymLink();
        }
        if (!gone) {
            // The heading is written once, with the first failure; each later one adds only its
            // path and, if known, the reason.
            if (failures.isEmpty())
                failures =
                    QzAppHooks::Tr("lngFailedDelFollowingFilesFolders", "Failed deleting the following files/folders")
                    + QStringLiteral(":\r\n\r\n");
            failures += QStringLiteral("\r\n") + path;
            if (!err.isEmpty())
                failures += QStringLiteral(" (") + err + u')';
        }
    }
    TAppUtils::NoteOutlineStructChange(aCtx, prj);
    aCtx.GlobalEventBus->Post(std::make_unique<TEventOutlineStructChanged>(aSender, prj));
    // Shown last, after the listeners have been told about the items that did go.
    if (!failures.isEmpty())
        QzAppHooks::MsgBoxErr(failures);
    return true;
}

// The level is one less than the number in the command: ocExpand3Levels gives 2. The negative
// values are markers: -2 collapses, and -1 is the answer for everything else, so ocExpandAll and
// ocExpandAllLevels share it with commands that have nothing to do with expanding.
int ExpandLevelOf(TOutlineCommand aCommand)
{
    switch (aCommand) {
    case TOutlineCommand::ocCollapseAll: return -2;
    case TOutlineCommand::ocExpand1Level: return 0;
    case TOutlineCommand::ocExpand2Levels: return 1;
    case TOutlineCommand::ocExpand3Levels: return 2;
    default: return -1;
    }
}

// Returns the same item once it is a folder that can take children, or null. A document is
// converted on the spot, so this changes the project even if no template is copied afterwards.
TFileSysObjEx* PrepareTemplateParent(TAppContext& aCtx, TWorkSpaceContext& aWs, TFileSysObjEx* aTarget)
{
    if (!aTarget)
        return nullptr;
    const QString prj = aWs.ProjectFolder();
    QString why;
    if (!TAppUtils::CanFileHaveChildNodes(aTarget, aCtx, prj, why)) {
        if (!why.isEmpty())
            TAppUtils::ShowToast(why, TNotificationType::ntInfo, 5000);
        return nullptr;
    }
    if (!aTarget->IsDirectory()) {
        // A template copied beside a document that stayed a file would land in the wrong folder.
        if (!TAppUtils::ConvertDocAsBranchable(prj, aTarget, aCtx, true) || !aTarget->IsDirectory()) {
            TAppUtils::ShowToast(QzAppHooks::Tr("lngFailedConvertFileToDir", "Failed converting file into folder")
                                     + QStringLiteral(": ") + aTarget->FullPath(),
                                 TNotificationType::ntError, 5000);
            return nullptr;
        }
    }
    return aTarget;
}

namespace {

// The shared copy step for templates and duplicates. The parent must already be a folder; this
// function converts nothing and returns an empty path for a document.
QString copyInto(TAppContext& aCtx, TWorkSpaceContext& aWs, TFileSysObjEx* aSource, TFileSysObjEx* aParent, int aIndex,
                 const void* aSender)
{
    if (!aSource || !aParent || !aParent->IsDirectory())
        return QString();
    const QString prj = aWs.ProjectFolder();
    TAppUtils::PostBeforeOutlineStructChange(aWs, aSender);
    TFileSysObjEx* copy = TAppUtils::CopyFileSysObj(aCtx, aWs, aSource, aParent, aIndex);
    // Noted and posted even when the copy failed, so that the announcement made before it is
    // always followed by its closing event.
    TAppUtils::NoteOutlineStructChange(aCtx, prj);
    aCtx.GlobalEventBus->Post(std::make_unique<TEventOutlineStructChanged>(aSender, prj));
    return copy ? copy->FullPath() : QString();
}

} // namespace

QString InsertFromTemplate(TAppContext& aCtx, TWorkSpaceContext& aWs, TFileSysObjEx* aTemplate, TFileSysObjEx* aParent,
                           int aIndex, const void* aSender)
{
    // PrepareTemplateParent is the way to get a parent from a document; a document passed here
    // directly is refused by copyInto.
    return copyInto(aCtx, aWs, aTemplate, aParent, aIndex, aSender);
}

QString Duplicate(TAppContext& aCtx, TWorkSpaceContext& aWs, TFileSysObjEx* aItem, const void* aSender)
{
    if (!aItem || aItem->IsTrashFolder() || aItem->IsUnderTrashBin() || aItem->IsSpecialFolder())
        return QString();
    // The copy goes directly below the original. An item without a parent, such as the root, is
    // refused inside copyInto by its null test.
    return copyInto(aCtx, aWs, aItem, aItem->ParentEx(), aItem->GetIndex() + 1, aSender);
}

int ConvertFoldersToDocs(TAppContext& aCtx, TWorkSpaceContext& aWs, const QList<TFileSysObjEx*>& aItems,
                         const void* aSender)
{
    const QString prj = aWs.ProjectFolder();
    TFileSysObjExList folders(false);
    for (TFileSysObjEx* f : aItems) {
        QString why;
        // Each item is tested by itself, so a mixed selection converts the folders that qualify
        // and skips the rest without a message. A folder that already has a default document is
        // left out.
        if (f && f->IsDirectory() && !f->IsFolderWithDefaultFile() && !f->IsSpecialFolder()
            && TAppUtils::CanMoveFso(prj, f, why))
            folders.Add(f);
    }
    if (folders.Count() == 0)
        return 0;
    TAppUtils::EnsureFsoListAreNotLocked(aCtx, folders, aSender);
    // The count returned is the number reported by the conversion, which can be below the number
    // of folders passed in; with none converted, no structure change is noted.
    const int n = TAppUtils::ConvertFoldersAsBranchableDocs(prj, folders, aCtx, false, true, aSender);
    if (n > 0)
        TAppUtils::NoteOutlineStructChange(aCtx, prj);
    return n;
}

bool SortChildren(TAppContext& aCtx, TWorkSpaceContext& aWs, const QList<TFileSysObjEx*>& aFolders, TFileSortKind aKind,
                  bool aRecursive, const void* aSender)
{
    TFileSysObjExList list(false);
    // Documents in the selection are ignored. The user gets a message only when no folder is left
    // at all.
    for (TFileSysObjEx* f : aFolders)
        if (f && f->IsDirectory())
            list.Add(f);
    if (list.Count() == 0) {
        TAppUtils::ShowToast(QzAppHooks::Tr("lngNoBranchesSelected", "No branches were selected!"),
                             TNotificationType::ntError, 5000);
        return false;
    }
    const QString prj = aWs.ProjectFolder();
    TAppUtils::PostBeforeOutlineStructChange(aWs, aSender);
    TAppUtils::SortChildrenOfFsoList(aCtx, list, aKind, aRecursive);
    TAppUtils::NoteOutlineStructChange(aCtx, prj);
    aCtx.GlobalEventBus->Post(std::make_unique<TEventOutlineStructChanged>(aSender, prj));
    return true;
}

QStringList ImportFiles(TAppContext& aCtx, TWorkSpaceContext& aWs, TFileSysObjEx* aAnchor, const QStringList& aFiles,
                        const void* aSender)
{
    QStringList made;
    auto root = aWs.RootFso();
    // Without an anchor the files go into the project's root.
    if (!aAnchor)
        aAnchor = root.get();
    if (!aAnchor || aAnchor->IsTrashFolder() || aAnchor->IsUnderTrashBin())
        return made;
    // A folder takes the files as its last children; a document gets them directly below itself,
    // in its own parent. An item without a parent can only take them inside.
    const bool intoFolder = aAnchor->IsDirectory() || !aAnchor->ParentEx();
    TFileSysObjEx* parent = intoFolder ? aAnchor : aAnchor->ParentEx();
    int index = intoFolder ? parent->GetChildrenCount(false) : aAnchor->GetIndex() + 1;
    // The mode follows the same test as parent and index, so the files land on disk in the folder
    // whose row receives the nodes.
    const QString folder = TFolderMgr::GetInsertNewDocTargetPathByInsertMode(
        *aAnchor, intoFolder ? TNodeInsertMode::nimInsertAsLastChild : TNodeInsertMode::nimInsertBelow);
    const QString prj = aWs.ProjectFolder();
    for (const QString& source : aFiles) {
        QString target = QzFileUtils::JoinPath(folder, QFileInfo(source).fileName());
        // Changes target in place, so a file whose name is taken in the folder comes in under
        // another name instead of being refused.
        QzFileUtils::MakeFileNameUnique(target);
        // QFile::copy never replaces: a name taken meanwhile fails the copy instead.
        auto node = std::make_unique<TFileSysObjEx>(parent->MetadataProvider());
        // The order matters: a folder or a missing source is refused before copying, and the node
        // is loaded only from a copy that exists. A failure costs just this one file; its node is
        // freed and the loop goes on.
        if (!QFileInfo(source).isFile() || !QFile::copy(source, target)
            || !TFolderMgr::LoadSingleFileSysObj(prj, target, *node)) {
            TAppUtils::ShowToast(QzAppHooks::Tr("lngFailedCopyingFile", "Failed copying file") + QStringLiteral(": ")
                                     + source,
                                 TNotificationType::ntError, 5000);
            continue;
        }
        TFileSysObjEx* raw = node.release();
        TFileSysObjExList* kids = parent->ChildrenEx();
        // The index advances only for files that made it, so they keep the order of aFiles without
        // gaps: starting at 3 with the second of three files failing, the others go to 3 and 4.
        kids->Insert(qBound(0, index++, kids->Count()), raw);
        raw->SetParent(parent);
        made << target;
    }
    // The order is saved once for the whole batch, and a single event carries all new paths,
    // separated by line breaks. If no file came in, nothing is saved or posted.
    if (!made.isEmpty()) {
        TAppUtils::SaveFSOChildrenDisplayOrders(aCtx, parent, false);
        TAppUtils::NoteOutlineStructChange(aCtx, prj);
        aCtx.GlobalEventBus->Post(std::make_unique<TEventDocsImported>(aSender, prj, made.join(u'\n')));
    }
    return made;
}

// Collects the documents a style can be applied to, from the items and everything below them, each
// parent before its children. The style's source and the project's style file are left out.
QList<TFileSysObjEx*> StyleTargets(const QList<TFileSysObjEx*>& aItems, const QString& aSourcePath,
                                   const QString& aProjectStyleFile, const QString& aMainDocExt)
{
    QList<TFileSysObjEx*> out;
    // Keeps a document from being listed twice when both it and a folder above it are selected,
    // and spares walking the same branch again.
    QSet<TFileSysObjEx*> seen;
    std::function<void(TFileSysObjEx*)> add = [&](TFileSysObjEx* f) {
        if (!f || seen.contains(f))
            return;
        seen.insert(f);
        const QString path = f->FullPath();
        // The item's own path and the file holding its text can differ, so both are compared with
        // the two excluded files. The extension and the existence test use the content file, since
        // that is where the document's text is.
        const QString content = f->GetRealDocumentContentFilePath();
        if (path != aSourcePath && path != aProjectStyleFile && content != aSourcePath && content != aProjectStyleFile
            && !f->IsTrashFolder() && !f->IsUnderTrashBin() && content.endsWith(aMainDocExt, Qt::CaseInsensitive)
            && QFileInfo(content).isFile())
            out << f;
        // Runs for items that were not added too: a plain folder is no target itself, but the
        // documents in it can be.
        for (int i = 0; i < f->GetChildrenCount(false); ++i)
            add(f->ChildrenEx()->Items(i));
    };
    for (TFileSysObjEx* f : aItems)
        add(f);
    return out;
}

} // namespace OutlineCommands
