#pragma once

// What every tree needs around TQzStringTree: compare rules for sorting, row colour conditions,
// selection and traversal helpers, and a node list with set operations used by the outline's move,
// indent and delete commands.

#include "foundation/QzUtils.h"
#include "ui/QzTaggedText.h"
#include "ui/QzTreeModel.h"

#include <QList>
#include <QString>

#include <functional>

class QObject;
class QPainter;
class QRect;
class TQzStringTree;

/// Paints the whole row of a node whose cell in `ConditionColumn` equals `ConditionValue`.
struct TQzTreeRowColorCondition
{
    int ConditionColumn = 0;
    QString ConditionValue;
    TColor BgColor = clNone;
};
using TQzTreeRowColorConditionList = QList<TQzTreeRowColorCondition>;

/// A tree that carries row colour conditions.
class ISupportQzTreeRowColorConditionList
{
public:
    virtual ~ISupportQzTreeRowColorConditionList() = default;
    virtual TQzTreeRowColorConditionList& GetRowBackgroundConditionList() = 0;
};

/// Visits one node; false ends the walk.
using TNodeVisitProc = std::function<bool(TQzStringTree* tree, PVirtualNode node)>;

/// Hit positions of a point in the tree (bits).
enum THitPosition : unsigned {
    hiNowhere = 1u << 0,
    hiOnItem = 1u << 1,
    hiOnItemButton = 1u << 2,
    hiOnItemButtonExact = 1u << 3,
    hiOnItemCheckbox = 1u << 4,
    hiOnItemIndent = 1u << 5,
    hiOnItemLabel = 1u << 6,
    hiOnItemLeft = 1u << 7,
    hiOnItemRight = 1u << 8,
    hiOnNormalIcon = 1u << 9,
    hiAbove = 1u << 10,
    hiBelow = 1u << 11,
    hiToLeft = 1u << 12,
    hiToRight = 1u << 13,
};

struct THitInfo
{
    PVirtualNode HitNode = nullptr;
    unsigned HitPositions = 0;
    int HitColumn = 0;
    QPoint HitPoint;
};

/// Node pointers with set-like operations.
class TQzPVirtualNodeList : public QList<PVirtualNode>
{
public:
    using QList<PVirtualNode>::QList;
    PVirtualNode GetItem(int i) const { return at(i); }
    void SetItem(int i, PVirtualNode node) { (*this)[i] = node; }
    /// Removes and returns the node (null when absent).
    PVirtualNode Extract(PVirtualNode node);
    bool ContainsNode(PVirtualNode node) const { return contains(node); }
    /// -1 for null or a node already present; else appends and returns its index.
    int AddIfNotDuplicated(PVirtualNode node);
    void AddNodes(const TQzPVirtualNodeList& nodes);
    /// Removes every node that lies below another node of the list; the rest keep their order.
    void ExcludeAllChildNodes(PVirtualNode treeRootNode);
    /// Removes every node whose parent is not `parent`; how many were removed (0 for a null parent).
    int RemoveNodesIfParentIsNot(PVirtualNode parent);
    PVirtualNode GetTopMostNode() const;
    PVirtualNode GetBottomMostNode() const;
    /// Moves the nodes in list order to `target`; with amInsertAfter each moved node becomes the
    /// target of the next, so they keep their order after the first target.
    void MoveNodes(TQzStringTree* tree, PVirtualNode target, TVTNodeAttachMode mode, bool ensureInView,
                   bool childrenOnly = false);
    void SortByIndex(bool ascending);
    bool IsEmpty() const { return size() <= 0; }
};

class TQzVirtualTreeUtils
{
public:
    /// The ASCII-only case-insensitive comparison (other letters compare by their code).
    static int CompareTextAscii(const QString& a, const QString& b);

    // Handlers to give a tree (std::function compatible).
    static int EventHandler_CompareNodesAsText(TQzStringTree* tree, PVirtualNode a, PVirtualNode b, int column);
    static int EventHandler_CompareNodes_SortByString(TQzStringTree* tree, PVirtualNode a, PVirtualNode b, int column);
    /// File name order: digit runs compare as numbers, case ignored.
    static int EventHandler_CompareNodes_SortByFileName(TQzStringTree* tree, PVirtualNode a, PVirtualNode b,
                                                        int column);
    /// Fills the cell with the colour of every row condition that matches (later ones win). A tree
    /// that carries no conditions gets nothing.
    static void EventHandler_BeforeCellPaint(QObject* sender, QPainter* painter, PVirtualNode node, int column,
                                             const QRect& cellRect);

    static void EnableTriangleToggleButton(TQzStringTree* tree);
    static void EnableHeaderClickSorting(TQzStringTree* tree);

    static int GetAllSelectedNodes(TQzStringTree* tree, TQzPVirtualNodeList& list,
                                   bool includeChildNodesIfParentIsSelected);
    static void AddChildNodesToList(TQzStringTree* tree, PVirtualNode parent, TQzPVirtualNodeList& list,
                                    bool recursive);
    static void AddChildNodesOfMultiParentToList(TQzStringTree* tree, const TQzPVirtualNodeList& parents,
                                                 TQzPVirtualNodeList& list, bool recursive);
    /// Post-order only; the other orders visit nothing.
    static void VisitChildNodes(TQzStringTree* tree, PVirtualNode parent, TNodeVisitOrder order,
                                const TNodeVisitProc& proc);
    /// Children before parents; a false answer ends the whole walk (false). `parent` is visited last.
    static bool VisitChildNodes_PostOrder(TQzStringTree* tree, PVirtualNode parent, const TNodeVisitProc& proc);
    /// Walks up from the child's parent, stopping at null or `treeRootNode` (never reported).
    static bool IsParentNodeOf(PVirtualNode treeRootNode, PVirtualNode possibleParent, PVirtualNode possibleChild);
    static bool IsChildNodeOfAny(PVirtualNode treeRootNode, PVirtualNode possibleChild,
                                 const TQzPVirtualNodeList& parents);
    static bool IsParentNodeOfAny(PVirtualNode treeRootNode, PVirtualNode possibleParent,
                                  const TQzPVirtualNodeList& children);
    static void SortNode(TQzStringTree* tree, PVirtualNode parent, int column, bool recursive, Qt::SortOrder order);
    static void SelectNodes(TQzStringTree* tree, const TQzPVirtualNodeList& nodes);
    /// Null with several selected; the first node with none; else the next sibling, the previous
    /// sibling or the visible parent of the selected node.
    static PVirtualNode GetNextSelectedAfterDeletingCurrentlySelected(TQzStringTree* tree);
    static int SelectAllChildNodes(TQzStringTree* tree, PVirtualNode parent, int startIdx, bool clearSelectionFirst);
    static int GetInsertIndex(PVirtualNode sibling, TVTNodeAttachMode mode);
    static void DrawTreeNodeFullBackground(QPainter* painter, const QRect& itemRect, TColor backColor);
};

namespace QzVirtualTreeUtils {
Qt::CheckState BoolToCheckState(bool value);
bool HitIsOnItemBody(const THitInfo& hit);
} // namespace QzVirtualTreeUtils
