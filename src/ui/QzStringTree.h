#pragma once

// The one tree and list control of the program: a QTreeView over TQzTreeModel with a hot (mouse-over)
// row, tagged-text cells, a cell text viewer on double-click, its own wheel scrolling, and lookup,
// selection, expansion and header helpers. Cell drawing can be taken over (HTML cells) through
// OnDrawText; OnBeforeCellPaint paints cell backgrounds (row colour conditions).

#include "ui/QzTreeModel.h"
#include "ui/QzVirtualTreeUtils.h"

#include <QTreeView>

#include <climits>
#include <functional>

class QDialog;
class QTimer;

class TQzStringTree : public QTreeView, public ISupportQzTreeRowColorConditionList
{
    Q_OBJECT
public:
    using THotNodeChangeEvent = std::function<void(TQzStringTree* tree, PVirtualNode oldNode, PVirtualNode newNode)>;
    using TChangeEvent = std::function<void(TQzStringTree* tree, PVirtualNode node)>;
    /// Draws the text of a cell; clearing `defaultDraw` keeps the tree from drawing the plain text.
    using TDrawTextEvent = std::function<void(TQzStringTree* tree, QPainter* painter, PVirtualNode node, int column,
                                              const QString& text, const QRect& cellRect, bool& defaultDraw)>;
    using TBeforeCellPaintEvent = std::function<void(TQzStringTree* tree, QPainter* painter, PVirtualNode node,
                                                     int column, const QRect& cellRect)>;
    /// The height of a node's row (variable heights only).
    using TMeasureItemEvent = std::function<int(TQzStringTree* tree, PVirtualNode node)>;
    using TCompareEvent = std::function<int(TQzStringTree* tree, PVirtualNode a, PVirtualNode b, int column)>;

    explicit TQzStringTree(QWidget* parent = nullptr);
    ~TQzStringTree() override;

    TQzTreeModel* Model() const { return FModel; }
    PVirtualNode RootNode() const { return FModel->RootNode(); }
    QString Text(PVirtualNode node, int column) const { return FModel->Text(node, column); }
    QModelIndex IndexOf(PVirtualNode node, int column = 0) const { return FModel->IndexOf(node, column); }
    PVirtualNode NodeOf(const QModelIndex& index) const { return FModel->NodeOf(index); }
    PVirtualNode NodeAt(const QPoint& viewportPos) const { return NodeOf(indexAt(viewportPos)); }

    // State (defaults as set by the constructor).
    TQzTreeRowColorConditionList& RowBackgroundConditionList() { return FRowConditions; }
    TQzTreeRowColorConditionList& GetRowBackgroundConditionList() override { return FRowConditions; }
    bool EnableHtmlTags = false;
    /// INT_MAX means "not set"; else node images are drawn this many pixels below the cell's top.
    int ImageTopSpacing = INT_MAX;
    bool AutoInvalidateChangedHotNodes = true;
    /// 0 and clNone paint no hot row.
    TColor HotRowBackgroundColor = 0;
    bool DblClickToShowPopupEditor = false;
    bool KeepHotNodeWhenLostFocus = false;
    /// Row height of nodes without their own.
    int DefaultNodeHeight() const { return FDefaultNodeHeight; }
    void SetDefaultNodeHeight(int height);

    THotNodeChangeEvent OnHotNodeChanged;
    /// Fired after the selection changed (after ChangeDelay milliseconds when that is set).
    TChangeEvent OnChange;
    int ChangeDelay = 0;
    /// A selection change waits for ChangeDelay before OnChange hears of it.
    bool IsChangePending() const;
    TDrawTextEvent OnDrawText;
    TBeforeCellPaintEvent OnBeforeCellPaint;
    TMeasureItemEvent OnMeasureItem;
    /// Sets the compare rule of the model (sorting by header click and SortNode).
    void SetOnCompareNodes(TCompareEvent handler);
    /// Shown in the middle of the tree when it has no rows.
    void SetEmptyListMessage(const QString& message);
    QString EmptyListMessage() const { return FEmptyListMessage; }

    PVirtualNode HotNode() const { return FHotNode; }
    Qt::MouseButton FLastMouseDownButton = Qt::LeftButton;
    THitInfo FLastHitTestInfo;

    /// The hit information of a point of the viewport.
    THitInfo GetHitTestInfoAt(const QPoint& viewportPos) const;

    // Update batching: no repaint between BeginUpdate and EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    // Lookup and selection.
    virtual PVirtualNode GetTreeNodeByData(const TObject* obj);
    virtual bool SelectNodeByData(const TObject* obj, bool center);
    virtual bool SelectByCellText(const QString& cellText, int column, bool center);
    virtual PVirtualNode GetTreeNodeByCellText(const QString& cellText, int column);
    /// Raises EPropertyError "Cannot get RTTI for property [Class.Prop]" or "Property is not readable
    /// [Class.Prop]" when a node's object has no such integer property.
    virtual PVirtualNode GetTreeNodeByInt64PropValue(const QString& propName, qint64 value);
    virtual bool SelectNodeByInt64PropValue(const QString& propName, qint64 value, bool center);
    virtual bool SelectNodeByIndex(int nodeIndex, PVirtualNode parentNode, bool center);
    virtual bool DeleteNodeByData(const TObject* obj);
    PVirtualNode GetNodeByIndex(PVirtualNode parent, int idx) const;
    void ScrollIntoViewAndSelectNode(PVirtualNode node, bool center);
    bool SelectTopmostNode();
    bool SelectBottommostNode();
    bool SelectNextNode();
    bool SelectPrevNode();
    bool SetSelectedFocusedNode(PVirtualNode node, bool disableOnChangeEvent);
    void SelectOnlyOneNodeIfNotSelected(PVirtualNode node, bool scrollIntoView);
    bool SelectHotNode(bool clearFirst);
    void SelectAllChild(PVirtualNode parent, bool clearFirst, bool recursive);
    void DeSelectNode(PVirtualNode node, bool recursiveDeselectChild);
    PVirtualNode GetFocusedSelectedNode() const;
    PVirtualNode GetFocusedOrSelectedNode() const;
    void EnsureFocusedNodeIsSet();
    PVirtualNode GetLastSelectedEx() const;
    PVirtualNode GetNextOrPrevNode(PVirtualNode anchor) const;
    PVirtualNode GetNodeToSelectIfCurrentItemIsDeleted() const;
    TObject* GetSingleSelectedNodeDataAsObject() const;
    QString GetSelectedColumnText(int column) const;
    QString GetSelectedNodesAsText(const QString& separator, const QString& lineFeed) const;
    void GetTopLevelNodes(TQzPVirtualNodeList& list, bool selectedOnly) const;
    bool ContainsNode(PVirtualNode node) const;
    bool AllParentAreExpanded(PVirtualNode node) const;
    bool IsTopLevel(PVirtualNode node) const { return node && node->Level() == 0; }

    // Node state through the view.
    PVirtualNode FocusedNode() const { return NodeOf(currentIndex()); }
    bool IsSelected(PVirtualNode node) const;
    void SetSelected(PVirtualNode node, bool selected);
    void ClearSelection();
    /// The selected nodes in tree order.
    TQzPVirtualNodeList SelectedNodes() const;
    int SelectedCount() const;
    /// The node's own visibility (not hidden); its ancestors may still be collapsed.
    bool IsNodeVisible(PVirtualNode node) const;
    void SetNodeVisible(PVirtualNode node, bool visible);
    bool IsNodeExpanded(PVirtualNode node) const;
    void SetNodeExpanded(PVirtualNode node, bool expanded);
    /// The next / previous node a user sees (not hidden, ancestors expanded); null at the end.
    PVirtualNode GetNextVisible(PVirtualNode node) const;
    PVirtualNode GetPreviousVisible(PVirtualNode node) const;
    PVirtualNode GetFirstVisibleChild(PVirtualNode parent) const;
    PVirtualNode GetLastVisibleChild(PVirtualNode parent) const;

    // Expansion, heights and appearance.
    void ExpandChildNodes(PVirtualNode parent, bool recursive);
    /// Children of `parent` have depth 0; nodes with children at a depth up to `uptoLevel` are
    /// expanded, deeper ones collapsed; -1 expands everything.
    void ExpandChildNodes(PVirtualNode parent, int uptoLevel);
    void EnableToggleAnimation() { setAnimated(true); }
    void DisableToggleAnimation() { setAnimated(false); }
    void EnableCustomNodeHeight(bool enable);
    void ReMeasureHeightAllNodes(PVirtualNode parent, bool recursive);
    void UpdateAllNodeHeights(int height);
    /// Scales the font and the default row height by 1 + percent/100 (halves round to even).
    void ZoomIn(int incrementPercent);
    void InvalidateAllNodes();
    void EnsureAllNodesAreInitialized() {}
    void EnsureSelectedNodeInView(bool scrollNodeToVertCenter);
    void RealClearAllTreeNodes();
    void EnableHotNodeBackgroundColor(TColor color);
    /// The row height of a node (its own, measured, or the default).
    int NodeHeight(PVirtualNode node) const;

    // Header and columns.
    void ShowHideColumn(int column, bool show);
    void ShowColumnsToTheRight(int column, bool show);
    void ShowTreeviewHeader() { setHeaderHidden(false); }
    void HideTreeviewHeader() { setHeaderHidden(true); }

    // Drops onto the rows.
    /// Marks where a drop under way lands: a line above or below `node`'s row, or a frame around it
    /// (dmOnNode); dmNowhere or no node takes the mark away.
    void ShowDropMark(PVirtualNode node, TDropMode mode);
    void HideDropMark() { ShowDropMark(nullptr, TDropMode::dmNowhere); }
    PVirtualNode DropMarkNode() const { return FDropMarkNode; }
    TDropMode DropMarkMode() const { return FDropMarkMode; }
    /// A drag its owner began from the rows has ended, dropped or not. The drag took the mouse's
    /// release, so the tree still holds the press that began it, and would take the next press for
    /// part of the same gesture: that press would select nothing.
    void EndDragFromRows();

    // Editing and change notification.
    void StartEditFocusedNode(int column);
    bool IsEditingCellOrAboutToEditCell() const;
    /// Parks OnChange and ChangeDelay and clears both; does not nest.
    void DisableOnChangeEventHandler();
    void EnableOnChangeEventHandler();

    // Mouse queries (of the last mouse-down).
    bool LastMouseDownWasOnCheckbox() const { return FLastHitTestInfo.HitPositions & hiOnItemCheckbox; }
    bool LastMouseDownWasOnCellText() const { return FLastHitTestInfo.HitPositions & hiOnItemLabel; }
    bool LastMouseDownWasOnCellBlankArea() const
    {
        return FLastHitTestInfo.HitPositions & (hiOnItemLeft | hiOnItemRight);
    }
    bool LastMouseDownWasOnIcon() const { return FLastHitTestInfo.HitPositions & hiOnNormalIcon; }
    bool LastMouseDownWasOnExpandButton() const { return FLastHitTestInfo.HitPositions & hiOnItemButtonExact; }
    bool IsAnyMouseButtonDown() const;
    bool IsTreeUnderMouseCursor() const;
    QPoint GetCellRectLowerLeft(PVirtualNode node, int column, bool toScreen) const;
    QPoint GetFocusedCellRectLowerLeft(bool toScreen) const;

    /// Pre-order; the visit's answer is not consulted.
    void VisitChildNodes(PVirtualNode parent, const TNodeVisitProc& visit, bool recursive);

    virtual int DrawTaggedCellText(QPainter* painter, const QString& text, const QRect& cellRect);
    /// Opens the modal text viewer with the text of the hit cell.
    virtual void ShowCellTextViewer(const THitInfo& hit);
    /// The viewer window for a text (not shown); the caller owns it.
    static QDialog* CreateCellTextViewer(const QString& text, QWidget* parent = nullptr);

    /// Draws the text part of one cell: OnDrawText, then the plain or tagged text when still asked.
    void DrawCellText(QPainter* painter, PVirtualNode node, int column, const QString& text, const QRect& cellRect,
                      bool selected);

Q_SIGNALS:
    void HotNodeChanged(PVirtualNode oldNode, PVirtualNode newNode);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void SetHotNode(PVirtualNode node, bool announce);
    void paintDropMark(QPainter& p) const;
    void HandleMouseLeave();
    void InvalidateNode(PVirtualNode node);
    void FireChange();
    void CollectSelected(PVirtualNode from, TQzPVirtualNodeList& out) const;

    TQzTreeModel* FModel;
    TQzTreeRowColorConditionList FRowConditions;
    PVirtualNode FHotNode = nullptr;
    PVirtualNode FDropMarkNode = nullptr;
    TDropMode FDropMarkMode = TDropMode::dmNowhere;
    QPoint FLastMouseMove{0, 0};
    TChangeEvent FSavedOnChange;
    int FSavedChangeDelay = 0;
    int FUpdateCount = 0;
    int FDefaultNodeHeight = 0;
    bool FCustomHeights = false;
    QString FEmptyListMessage;
    QTimer* FChangeTimer;
};
