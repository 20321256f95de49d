#pragma once

// The outline's moves of documents and folders, on the project's tree and on disk: a drop above,
// below or onto a row, move up/down among siblings, indent and outdent. The disk moves first: a
// row whose file cannot move (a name taken, no permission, a locked file) stays where it was, with
// its message, and the others still move; nothing ever replaces an existing entry (a name in use
// gets a counter, Notes02, Notes03). The display orders of the folders involved are saved and the
// structure change is announced. No widgets: the view is a thin adapter over this.

#include <QList>
#include <QString>

#include <memory>

class TAppContext;
class TFileSysObjEx;
class TQzWorkItem;
class TWorkSpaceContext;

/// A row's full path and its index among its siblings.
struct TNodeInfo
{
    QString AFilePath;
    int ADisplayPos = 0;
};
using TNodeInfoList = QList<TNodeInfo>;

enum class TOutlineDropMode : int { dmNowhere, dmAbove, dmOnNode, dmBelow };

class TOutlineMover
{
public:
    TOutlineMover(TAppContext& aCtx, TWorkSpaceContext& aWs, const void* aSender);

    /// Whether the items may go there; `aMsg` says why not (empty when nothing needs saying).
    bool ValidateDropTarget(TFileSysObjEx* aTarget, TOutlineDropMode aMode, QString& aMsg) const;
    /// Whether a drag of the items may end on the target at all (the drag cursor's answer).
    static bool CanDropOn(TFileSysObjEx* aTarget, const QList<TFileSysObjEx*>& aItems);
    /// Moves the items (rows of one parent; descendants of listed items and the target itself are
    /// left out) above, below or into the target. The number moved.
    int MoveItems(QList<TFileSysObjEx*> aItems, TFileSysObjEx* aTarget, TOutlineDropMode aMode);
    /// One place up or down among their siblings; true when any moved.
    bool MoveUpDown(QList<TFileSysObjEx*> aItems, bool aIsUp);
    /// Indent: into the previous sibling of the first item, as its last children. Outdent: below
    /// their parent, and the siblings that followed the last item become its children. Rows whose
    /// parent is the view's root (`aViewRoot`, the project's root when none) are not outdented: the
    /// view shows nothing beyond it.
    int IndentOutdent(QList<TFileSysObjEx*> aItems, bool aIsIndent, const TFileSysObjEx* aViewRoot = nullptr);

    /// Makes each item's position its stored `DisplayOrder` where it is not yet: the rows in the
    /// cache at once, the folder databases on the application's worker pool, where a document
    /// without a row gets one. The work item (cancel it through its token), or null without a pool.
    static std::shared_ptr<TQzWorkItem> SaveDisplayPositions(TAppContext& aCtx, const QString& aPrjFolder,
                                                             TNodeInfoList aItems);

    /// Set when an item moved into the Trash or another folder; what to select afterwards.
    QString PathToSelect() const { return FPathToSelect; }
    /// The paths of every item the last move, indent or outdent took, in order: they stay selected.
    QStringList MovedPaths() const { return FMovedPaths; }

private:
    QList<TFileSysObjEx*> normalise(QList<TFileSysObjEx*> aItems, TFileSysObjEx* aTarget) const;
    void postBefore();
    void postAfter();
    int moveToParent(const QList<TFileSysObjEx*>& aItems, TFileSysObjEx* aNewParent, int aIndex);

    TAppContext& FCtx;
    TWorkSpaceContext& FWs;
    const void* FSender;
    QString FPathToSelect;
    QStringList FMovedPaths;
};
