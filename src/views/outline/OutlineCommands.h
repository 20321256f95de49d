#pragma once

// The outline's commands without their widgets: when each one is enabled for a selection, and the
// ones that change the project (new documents and folders, trash, emptying the trash). The view
// puts them in its context menu with their shortcuts and rebuilds its rows afterwards.

#include <QList>
#include <QString>

#include <functional>

class TAppContext;
class TFileSysObjEx;
class TFileSysObjExList;
class TWorkSpaceContext;
enum class TFileSortKind : int;

enum class TOutlineCommand : int {
    ocOpenInNewTab,
    ocNewChildDoc,
    ocNewChildFolder,
    ocNewSiblingDoc,
    ocNewSiblingFolder,
    ocRename,
    ocTrash,
    ocEmptyTrash,
    ocCopyPath,
    ocShowInFileManager,
    ocReload,
    ocMoveUp,
    ocMoveDown,
    ocIndent,
    ocOutdent,
    ocToggleStar,
    ocExpandAll,
    ocCollapseAll,
    ocEditContent,
    ocInsertChildFromTemplate,
    ocInsertSiblingFromTemplate,
    ocDuplicate,
    ocConvertFolderToDoc,
    ocSelectAll,
    ocSortAlphabetically,
    ocImportInstructions,
    ocApplyGlobalStyles,
    ocFullExpandBranch,
    ocImportDocs,
    ocExpand1Level,
    ocExpand2Levels,
    ocExpand3Levels,
    ocExpandAllLevels,
    ocCount
};

/// What the enable rules look at.
struct TOutlineSelectionFacts
{
    bool HasSelection = false;
    /// The selected row is the Trash folder or lies inside it.
    bool IsBusyRow = false;
    bool IsSpecialFolder = false;
    bool IsDocument = false;
    /// The first selected item accepts a child (true without selection: the root takes it).
    bool CanInsertChild = true;
    bool HasRows = false;
    bool IsMainNav = false;
    bool IsTrashFolder = false;
    /// The first selected item is a folder that stands for its default document.
    bool IsFolderWithDefaultDoc = false;
    /// Some selected item is a special folder or a special file (home page, style template...).
    bool SelectionHasSpecial = false;
    bool FirstHasChildren = false;

    static TOutlineSelectionFacts Of(const QList<TFileSysObjEx*>& aSelected, bool aHasRows, bool aIsMainNav);
};

namespace OutlineCommands {

bool IsEnabled(TOutlineCommand aCommand, const TOutlineSelectionFacts& aFacts);
/// Empty Trash shows only on the Trash or inside it.
bool IsVisible(TOutlineCommand aCommand, const TOutlineSelectionFacts& aFacts);

/// Why a new document cannot go into the item (empty when it can).
QString RefusalToInsertChild(TAppContext& aCtx, const QString& aPrjFolder, TFileSysObjEx* aTarget);
/// A new blank document (extension of the main kind) or folder (".Virtual_folder") named "New
/// Document" as the last child of the item (a document becomes a folder holding it first), or
/// right below it. The new item's path, or empty (the user has been told why).
QString InsertNewChild(TAppContext& aCtx, TWorkSpaceContext& aWs, TFileSysObjEx* aParent, const QString& aExt,
                       const void* aSender);
QString InsertNewSibling(TAppContext& aCtx, TWorkSpaceContext& aWs, TFileSysObjEx* aAnchor, const QString& aExt,
                         const void* aSender);
/// The row to show once the items went to the Trash: the visible row above the first of them (the
/// row below when there is none above), by its path before the move; empty without one.
QString RowToShowAfterTrashing(const QList<TFileSysObjEx*>& aItems);
/// That row as the tree names it after the move: a folder left holding only its default document
/// has become that document. Null when it is gone.
TFileSysObjEx* FindRowShownAfterTrashing(TFileSysObjEx* aRoot, const QString& aPath);
/// Moves the items into the project's Trash (special items stay); the number moved.
int TrashItems(TAppContext& aCtx, TWorkSpaceContext& aWs, const QList<TFileSysObjEx*>& aItems, const void* aSender);
/// Deletes everything inside the Trash for good after the user agreed (`aConfirm`); symbolic links
/// are removed, never followed. False when there was nothing or the user declined.
bool EmptyTrashBin(TAppContext& aCtx, TWorkSpaceContext& aWs, const std::function<bool(const QString&)>& aConfirm,
                   const void* aSender);

/// The levels an expand command opens the tree to (the tree's own level numbers: 0 shows the
/// children of the top rows, -1 every level); -2 collapses everything.
int ExpandLevelOf(TOutlineCommand aCommand);

/// Makes the item ready to take a copied template as its child: refused items are explained (a
/// notification) and a document becomes a folder holding it first. Null when it cannot take one;
/// a document that could not become a folder stops the insertion there.
TFileSysObjEx* PrepareTemplateParent(TAppContext& aCtx, TWorkSpaceContext& aWs, TFileSysObjEx* aTarget);
/// Copies the template (a document or a folder of the project's templates) into the parent at the
/// index, its metadata along; the copy's path, empty when nothing was made.
QString InsertFromTemplate(TAppContext& aCtx, TWorkSpaceContext& aWs, TFileSysObjEx* aTemplate, TFileSysObjEx* aParent,
                           int aIndex, const void* aSender);
/// A copy of the item right below it ("Name02"...); its path, empty when nothing was made.
QString Duplicate(TAppContext& aCtx, TWorkSpaceContext& aWs, TFileSysObjEx* aItem, const void* aSender);
/// Turns each movable folder of the list into a document with its children (the folder gets a
/// default document); the number converted.
int ConvertFoldersToDocs(TAppContext& aCtx, TWorkSpaceContext& aWs, const QList<TFileSysObjEx*>& aItems,
                         const void* aSender);
/// Sorts the children of each folder (and below with `aRecursive`), storing the display orders.
/// False (after telling the user) when the list holds no folder.
bool SortChildren(TAppContext& aCtx, TWorkSpaceContext& aWs, const QList<TFileSysObjEx*>& aFolders, TFileSortKind aKind,
                  bool aRecursive, const void* aSender);
/// Copies the files into the project next to the item (below a document, at the end of a folder;
/// the root's end without one), names made unique, never replacing. The new paths.
QStringList ImportFiles(TAppContext& aCtx, TWorkSpaceContext& aWs, TFileSysObjEx* aAnchor, const QStringList& aFiles,
                        const void* aSender);
/// The documents that take the project's styles: the items and everything below them, without the
/// style source and the project's style template, only those whose content is of the main kind.
QList<TFileSysObjEx*> StyleTargets(const QList<TFileSysObjEx*>& aItems, const QString& aSourcePath,
                                   const QString& aProjectStyleFile, const QString& aMainDocExt);

} // namespace OutlineCommands
