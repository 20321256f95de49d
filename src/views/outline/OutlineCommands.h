#pragma once

// The outline's commands without their widgets: when each one is enabled for a selection, and the
// ones that change the project (new documents and folders, trash, emptying the trash). The view
// puts them in its context menu with their shortcuts and rebuilds its rows afterwards.

#include <QList>
#include <QString>

#include <functional>

class TAppContext;
class TFileSysObjEx;
class TWorkSpaceContext;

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
/// Moves the items into the project's Trash (special items stay); the number moved.
int TrashItems(TAppContext& aCtx, TWorkSpaceContext& aWs, const QList<TFileSysObjEx*>& aItems, const void* aSender);
/// Deletes everything inside the Trash for good after the user agreed (`aConfirm`); symbolic links
/// are removed, never followed. False when there was nothing or the user declined.
bool EmptyTrashBin(TAppContext& aCtx, TWorkSpaceContext& aWs, const std::function<bool(const QString&)>& aConfirm,
                   const void* aSender);

} // namespace OutlineCommands
