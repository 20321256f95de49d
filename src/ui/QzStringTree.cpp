/*
 * Lets callers drive a QTreeView through PVirtualNode pointers, which are turned into model
 * indexes for Qt's selection, scrolling and expansion. Painting goes from drawRow, which lays down
 * the hot row colour, to the delegate, which has the style draw all but the text, and then to
 * DrawCellText, which asks OnDrawText first. Selection changes reach OnChange through FireChange,
 * at once or after ChangeDelay. Walks and bulk changes hold an UpdateGuard, whose nested count
 * keeps painting off until the outermost one ends.
 */
#include "ui/QzStringTree.h"

#include "foundation/QzFastRttiUtilsU.h"
#include "foundation/QzCallbackGuard.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The parts of one cell, as the style lays them out.
struct CellLayout
{
    // Kept beside the rectangles because the hit test measures the label with this option's font
    // and text.
    QStyleOptionViewItem opt;
    // A cell without a check box or icon leaves that rectangle empty, and an empty rectangle
    // contains no point, so the hit test needs no extra flags.
    QRect check, icon, text;
};

// Splits the drawing of a cell between the style and the tree: the style draws background, check
// box and icon, and the tree draws the text. It also answers where the parts of a cell lie, so
// that a mouse position can be matched to them without painting.
class TQzStringTreeDelegate : public QStyledItemDelegate
{
public:
    // The tree is the parent as well as the target, which ties the delegate's life to it and lets
    // delegateOf() find it among the tree's children.
    explicit TQzStringTreeDelegate(TQzStringTree* tree) : QStyledItemDelegate(tree), FTree(tree) {}

    // Builds the option from scratch, since a hit test is handed none by the view. The tree's font
    // goes in before initStyleOption(), which may replace it with a font the model gives for this
    // index.
    CellLayout Layout(const QModelIndex& index, const QRect& cell) const
    {
        CellLayout l;
        l.opt.initFrom(FTree);
        l.opt.rect = cell;
        l.opt.font = FTree->font();
        l.opt.fontMetrics = FTree->fontMetrics();
        l.opt.showDecorationSelected = true;
        initStyleOption(&l.opt, index);
        QStyle* style = FTree->style();
        if (l.opt.features & QStyleOptionViewItem::HasCheckIndicator)
            l.check = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &l.opt, FTree);
        if (l.opt.features & QStyleOptionViewItem::HasDecoration)
            l.icon = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &l.opt, FTree);
        l.text = style->subElementRect(QStyle::SE_ItemViewItemText, &l.opt, FTree);
        return l;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // The tree paints its own hot row; the style's hover look would fight with it.
        opt.state &= ~QStyle::State_MouseOver;
        PVirtualNode node = FTree->NodeOf(index);
        const int column = index.column();
        QStyle* style = FTree->style();
        // Runs before the style draws, so whatever the handler paints lies beneath the icon and
        // the text.
        if (FTree->OnBeforeCellPaint)
            FTree->OnBeforeCellPaint(FTree, painter, node, column, opt.rect);
        // The text rectangle is asked for while opt still holds the text, because the style lays
        // the cell out from it. The text is then taken out so that the style draws none and
        // DrawCellText() can do it.
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, FTree);
        const QString text = opt.text;
        opt.text.clear();
        QIcon icon;
        QRect iconRect;
        // INT_MAX means the icon stays where the style puts it. With any other value the icon is
        // swapped out of opt, so the style cannot draw it too, and it is painted at that distance
        // from the cell's top: a cell at 100 with a spacing of 3 puts it at 103.
        if (FTree->ImageTopSpacing != INT_MAX && (opt.features & QStyleOptionViewItem::HasDecoration)) {
            iconRect = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, FTree);
            iconRect.moveTop(opt.rect.top() + FTree->ImageTopSpacing);
            std::swap(icon, opt.icon);
        }
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, FTree);
        if (!icon.isNull())
            icon.paint(painter, iconRect, opt.decorationAlignment,
                       (opt.state & QStyle::State_Selected) ? QIcon::Selected : QIcon::Normal);
        painter->save();
        painter->setFont(opt.font);
        const bool selected = opt.state & QStyle::State_Selected;
        // Follows the style's own choice of colours: disabled first, then inactive when the window
        // is not the active one, otherwise normal.
        QPalette::ColorGroup cg = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        if (cg == QPalette::Normal && !(opt.state & QStyle::State_Active))
            cg = QPalette::Inactive;
        painter->setPen(opt.palette.color(cg, selected ? QPalette::HighlightedText : QPalette::Text));
        FTree->DrawCellText(painter, node, column, text, textRect, selected);
        painter->restore();
    }

    // The width comes from the base class, but the height is the tree's own figure for the node,
    // so fixed, measured and zoomed heights all reach the view's layout through here.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(FTree->NodeHeight(FTree->NodeOf(index)));
        return s;
    }

private:
    TQzStringTree* FTree;
};

// Rounds halves to even, as the zoom of row heights and font sizes expects.
int roundHalfEven(double v)
{
    // nearbyint() follows the current rounding mode, which by default sends halves to the even
    // neighbour: 12.5 gives 12 and 13.5 gives 14.
    return static_cast<int>(std::nearbyint(v));
}

// Restores the tree's update count on every way out of a walk.
class UpdateGuard
{
public:
    explicit UpdateGuard(TQzStringTree* tree) : FTree(tree) { FTree->BeginUpdate(); }
    ~UpdateGuard() { FTree->EndUpdate(); }
    // A copy would call EndUpdate() a second time for a single BeginUpdate() and turn painting on
    // too early.
    UpdateGuard(const UpdateGuard&) = delete;
    UpdateGuard& operator=(const UpdateGuard&) = delete;

private:
    TQzStringTree* FTree;
};

// Looks at the delegate in use first and then among the tree's direct children. Hit testing uses
// the result directly, so the delegate made in the constructor has to live as long as the tree.
TQzStringTreeDelegate* delegateOf(const TQzStringTree* tree)
{
    // A form may put its own delegate (its editors) in front of the tree's; the tree's stays its child.
    if (auto* d = dynamic_cast<TQzStringTreeDelegate*>(tree->itemDelegate()))
        return d;
    for (QObject* child : tree->children())
        if (auto* d = dynamic_cast<TQzStringTreeDelegate*>(child))
            return d;
    return nullptr;
}

} // namespace

TQzStringTree::TQzStringTree(QWidget* parent)
    : QTreeView(parent), FModel(new TQzTreeModel(this)), FChangeTimer(new QTimer(this))
{
    // setModel() also creates the selection model, so it has to come before the connection to
    // selectionModel() further down.
    setModel(FModel);
    setItemDelegate(new TQzStringTreeDelegate(this));
    // Without tracking, mouse moves arrive only while a button is held, and the hot row could not
    // follow the cursor.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover, false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt then measures one row and uses its height for all of them, which is quick but right only
    // while rows are equally high. EnableCustomNodeHeight() switches this off.
    setUniformRowHeights(true);
    setAnimated(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    FDefaultNodeHeight = fontMetrics().height() + 6;
    // A light selection with the normal text colour, as the desktop's file lists show it: cells
    // with coloured HTML stay readable when their row is selected.
    QPalette pal = palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(g, QPalette::Highlight,
                     g == QPalette::Active ? QColor(0xCC, 0xE8, 0xFF) : QColor(0xD9, 0xD9, 0xD9));
        pal.setColor(g, QPalette::HighlightedText, pal.color(g, QPalette::Text));
    }
    setPalette(pal);
    FChangeTimer->setSingleShot(true);
    connect(FChangeTimer, &QTimer::timeout, this, QzCallbackGuard::Guard(QStringLiteral("QzStringTree"), [this] {
                if (OnChange)
                    OnChange(this, FocusedNode());
            }));
    // Each change of the selection comes through FireChange(), whether the user or one of the
    // methods below made it.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            QzCallbackGuard::Guard(QStringLiteral("QzStringTree"), [this] { FireChange(); }));
    // The hot node and the drop mark's may be among the deleted rows.
    connect(FModel, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            QzCallbackGuard::Guard(QStringLiteral("QzStringTree"), [this] {
                FHotNode = nullptr;
                FDropMarkNode = nullptr;
            }));
    // A reset need not announce the removal of rows, so the two node pointers are cleared here as
    // well.
    connect(FModel, &QAbstractItemModel::modelAboutToBeReset, this,
            QzCallbackGuard::Guard(QStringLiteral("QzStringTree"), [this] {
                FHotNode = nullptr;
                FDropMarkNode = nullptr;
            }));
}

TQzStringTree::~TQzStringTree() = default;

// Heights below 1 are raised to 1. Nodes with a positive height of their own keep it; the others
// take the new default at the next layout.
void TQzStringTree::SetDefaultNodeHeight(int height)
{
    FDefaultNodeHeight = std::max(1, height);
    scheduleDelayedItemsLayout();
}

// The model's comparison knows nothing of the tree, so the handler is wrapped to add it. An empty
// handler must clear the model's one instead: a wrapper around it would still look like a handler
// that is set.
void TQzStringTree::SetOnCompareNodes(TCompareEvent handler)
{
    if (!handler) {
        FModel->OnCompareNodes = nullptr;
        return;
    }
    FModel->OnCompareNodes = [this, handler](PVirtualNode a, PVirtualNode b, int column) {
        return handler(this, a, b, column);
    };
}

void TQzStringTree::SetEmptyListMessage(const QString& message)
{
    FEmptyListMessage = message;
    viewport()->update();
}

// With a delay, each change restarts the single-shot timer, so a burst ends in one OnChange for
// the node focused at that moment. With a delay of 300 ms and changes at 0 and 200 ms, the call
// comes at about 500 ms. Without a handler no timer is started.
void TQzStringTree::FireChange()
{
    if (!OnChange)
        return;
    if (ChangeDelay > 0) {
        FChangeTimer->start(ChangeDelay);
        return;
    }
    OnChange(this, FocusedNode());
}

bool TQzStringTree::IsChangePending() const
{
    return FChangeTimer->isActive();
}

// Only the outermost call switches painting off, so methods that hold an UpdateGuard can call one
// another freely.
void TQzStringTree::BeginUpdate()
{
    if (FUpdateCount++ == 0)
        setUpdatesEnabled(false);
}

// Painting returns when the count falls back to zero. A call without a matching BeginUpdate() is
// ignored, which keeps the count from going negative.
void TQzStringTree::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        setUpdatesEnabled(true);
}

// ---- hot node and mouse ----

void TQzStringTree::SetHotNode(PVirtualNode node, bool announce)
{
    PVirtualNode old = FHotNode;
    if (old == node)
        return;
    // The field is set before anyone is told, so handlers that ask for the hot node already see
    // the new one. Without announce neither the event, the signal nor the repaint follows.
    FHotNode = node;
    if (!announce)
        return;
    if (OnHotNodeChanged)
        OnHotNodeChanged(this, old, node);
    Q_EMIT HotNodeChanged(old, node);
    // Both rows need repainting, the old one to lose the colour and the new one to gain it. While
    // a cell is being edited drawRow() paints no hot colour, so the repaint is left out.
    if (AutoInvalidateChangedHotNodes && !IsEditingCellOrAboutToEditCell()) {
        InvalidateNode(old);
        InvalidateNode(node);
    }
}

// Repaints a strip across the whole viewport rather than one cell, because the hot colour covers
// the full width. A node without a rectangle, such as one under a collapsed parent, needs nothing.
void TQzStringTree::InvalidateNode(PVirtualNode node)
{
    if (!node)
        return;
    const QRect r = visualRect(IndexOf(node));
    if (r.isValid())
        viewport()->update(QRect(0, r.top(), viewport()->width(), r.height()));
}

void TQzStringTree::mouseMoveEvent(QMouseEvent* event)
{
    QTreeView::mouseMoveEvent(event);
    const QPoint pos = event->position().toPoint();
    // A move event at an unchanged position is ignored, so the hot node changes only when the
    // mouse has really moved.
    if (pos == FLastMouseMove)
        return;
    FLastMouseMove = pos;
    SetHotNode(NodeAt(pos), true);
}

// A leave event is not enough to drop the hot node: if the cursor is still over the viewport, the
// node stays. Both leaveEvent() and viewportEvent() come here, and a second call finds no hot node
// and repaints nothing. The node is cleared without OnHotNodeChanged or the signal.
void TQzStringTree::HandleMouseLeave()
{
    const bool cursorInside = isVisible() && viewport()->rect().contains(viewport()->mapFromGlobal(QCursor::pos()))
        && viewport()->underMouse();
    if (KeepHotNodeWhenLostFocus || cursorInside)
        return;
    PVirtualNode old = FHotNode;
    FHotNode = nullptr;
    // An impossible position, so that coming back in at the very point where the mouse left still
    // counts as a move.
    FLastMouseMove = QPoint(-1, -1);
    if (AutoInvalidateChangedHotNodes && old)
        InvalidateNode(old);
}

void TQzStringTree::leaveEvent(QEvent* event)
{
    HandleMouseLeave();
    QTreeView::leaveEvent(event);
}

bool TQzStringTree::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave)
        HandleMouseLeave();
    return QTreeView::viewportEvent(event);
}

// Works from the outside in: first whether there is a row at all, then the indent left of the
// first column, then the parts of the cell. HitColumn is -1 when the model has no header columns,
// and the double click then opens no viewer.
THitInfo TQzStringTree::GetHitTestInfoAt(const QPoint& pos) const
{
    THitInfo h;
    h.HitPoint = pos;
    const bool noColumns = FModel->HeaderColumnCount() == 0;
    const QModelIndex idx = indexAt(pos);
    if (!idx.isValid()) {
        h.HitPositions = hiNowhere;
        if (pos.y() < 0)
            h.HitPositions |= hiAbove;
        else if (pos.y() >= viewport()->height())
            h.HitPositions |= hiBelow;
        h.HitColumn = noColumns ? -1 : header()->logicalIndexAt(pos.x());
        return h;
    }
    h.HitNode = NodeOf(idx);
    h.HitColumn = noColumns ? -1 : idx.column();
    h.HitPositions = hiOnItem;
    const QRect cell = visualRect(idx);
    // The cell of the first column starts after the indent, and the last indentation step before
    // it belongs to the expand button. With a cell at 40 and an indentation of 20, x 25 on a node
    // with children hits the button, while x 10 hits the indent.
    if (idx.column() == 0 && pos.x() < cell.left()) {
        if (pos.x() >= cell.left() - indentation() && h.HitNode->ChildCount() > 0)
            h.HitPositions |= hiOnItemButton | hiOnItemButtonExact;
        else
            h.HitPositions |= hiOnItemIndent;
        return h;
    }
    const CellLayout l = delegateOf(this)->Layout(idx, cell);
    if (l.check.contains(pos)) {
        h.HitPositions |= hiOnItemCheckbox;
    } else if (l.icon.contains(pos)) {
        h.HitPositions |= hiOnNormalIcon;
    } else if (pos.x() < l.text.left()) {
        h.HitPositions |= hiOnItemLeft;
    } else {
        const int labelWidth = l.opt.fontMetrics.horizontalAdvance(l.opt.text);
        h.HitPositions |= pos.x() < l.text.left() + labelWidth ? hiOnItemLabel : hiOnItemRight;
    }
    return h;
}

void TQzStringTree::mousePressEvent(QMouseEvent* event)
{
    FLastMouseDownButton = event->button();
    // Recorded before the base class handles the press, since that may select, expand or scroll
    // and so change what lies under the mouse.
    FLastHitTestInfo = GetHitTestInfoAt(event->position().toPoint());
    QTreeView::mousePressEvent(event);
}

void TQzStringTree::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
    if (!DblClickToShowPopupEditor)
        return;
    const THitInfo hit = GetHitTestInfoAt(event->position().toPoint());
    if (hit.HitNode && hit.HitColumn >= 0)
        ShowCellTextViewer(hit);
}

// Only the sign of the movement counts: each event gives as many single steps as the system's
// wheel setting says. A delta of -120 with a setting of 3 makes three steps down, or to the right
// with Shift held. The horizontal delta is used only when the vertical one is zero.
void TQzStringTree::wheelEvent(QWheelEvent* event)
{
    const QPoint d = event->angleDelta();
    const int delta = d.y() != 0 ? d.y() : d.x();
    if (delta == 0) {
        event->accept();
        return;
    }
    QScrollBar* bar = (event->modifiers() & Qt::ShiftModifier) ? horizontalScrollBar() : verticalScrollBar();
    const auto action = delta < 0 ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub;
    for (int i = 0; i < QApplication::wheelScrollLines(); ++i)
        bar->triggerAction(action);
    event->accept();
}

void TQzStringTree::ShowDropMark(PVirtualNode node, TDropMode mode)
{
    // Either half of "no mark" sets both fields to their empty values, so the comparison below
    // sees repeated calls as equal and repaints only on a real change.
    if (!node || mode == TDropMode::dmNowhere) {
        node = nullptr;
        mode = TDropMode::dmNowhere;
    }
    if (node == FDropMarkNode && mode == FDropMarkMode)
        return;
    FDropMarkNode = node;
    FDropMarkMode = mode;
    viewport()->update();
}

void TQzStringTree::EndDragFromRows()
{
    // Returns the view to its idle state, the same state that IsEditingCellOrAboutToEditCell()
    // reads.
    setState(NoState);
    HideDropMark();
}

void TQzStringTree::paintDropMark(QPainter& p) const
{
    // treePosition() may be -1, which is no column an index can have, so column 0 stands in. A
    // node that is hidden or under a collapsed parent has no rectangle, and no mark is drawn.
    const QModelIndex at = FDropMarkNode ? IndexOf(FDropMarkNode, std::max(0, treePosition())) : QModelIndex();
    const QRect cell = at.isValid() ? visualRect(at) : QRect();
    if (!cell.isValid())
        return;
    // From where the row's own text begins (its level) to the right edge: a line where the rows
    // will part, or a frame around the row that takes the drop.
    const QRect row(cell.left(), cell.top(), viewport()->width() - cell.left(), cell.height());
    const QColor mark(0x00, 0x78, 0xD7);
    const int w = 2;
    if (FDropMarkMode == TDropMode::dmOnNode) {
        p.setPen(QPen(mark, w));
        p.setBrush(Qt::NoBrush);
        // The frame is drawn inwards from the row's edges so that the two-pixel pen does not run
        // into the neighbouring rows.
        p.drawRect(row.adjusted(w / 2, w / 2, -w, -w));
        return;
    }
    // QRect::bottom() is the last pixel inside the row, hence the 1 added. For a row at 40 with
    // height 20, the mark above is centred on 40 and the one below on 60, where the next row
    // begins.
    const int y = FDropMarkMode == TDropMode::dmAbove ? row.top() : row.bottom() + 1;
    p.fillRect(QRect(row.left(), y - w / 2, row.width(), w), mark);
    // A small upright stroke at the line's start, as the eye looks for where the row goes.
    p.fillRect(QRect(row.left(), y - 3, w, 6), mark);
}

void TQzStringTree::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    // The painter lives only inside this block, because a widget can have just one active painter
    // and the message below makes its own.
    if (FDropMarkNode) {
        QPainter p(viewport());
        paintDropMark(p);
    }
    // The row count is that of the top level in the model, so a tree whose rows are all hidden
    // does not show the message.
    if (FEmptyListMessage.isEmpty() || FModel->rowCount() > 0)
        return;
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    p.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, FEmptyListMessage);
}

void TQzStringTree::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The colour goes down before the base class draws the row, so cells and selection land on top
    // of it. Both 0 and clNone mean that no hot colour is wanted.
    if (FHotNode && HotRowBackgroundColor != 0 && HotRowBackgroundColor != clNone && !IsEditingCellOrAboutToEditCell()
        && NodeOf(index) == FHotNode) {
        const QRect row(0, option.rect.top(), viewport()->width(), option.rect.height());
        TQzVirtualTreeUtils::DrawTreeNodeFullBackground(painter, row, HotRowBackgroundColor);
    }
    QStyleOptionViewItem opt = option;
    opt.state &= ~QStyle::State_MouseOver;
    QTreeView::drawRow(painter, opt, index);
}

// OnDrawText can draw the text itself and clear defaultDraw to stop the rest. Otherwise tagged
// text is clipped at the cell's edge, while plain text that is too long ends in an ellipsis.
void TQzStringTree::DrawCellText(QPainter* painter, PVirtualNode node, int column, const QString& text,
                                 const QRect& cellRect, bool selected)
{
    Q_UNUSED(selected);
    bool defaultDraw = true;
    if (OnDrawText)
        OnDrawText(this, painter, node, column, text, cellRect, defaultDraw);
    if (!defaultDraw)
        return;
    if (EnableHtmlTags) {
        DrawTaggedCellText(painter, text, cellRect);
        return;
    }
    const QString shown = painter->fontMetrics().elidedText(text, Qt::ElideRight, cellRect.width());
    painter->drawText(cellRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

int TQzStringTree::DrawTaggedCellText(QPainter* painter, const QString& text, const QRect& cellRect)
{
    painter->save();
    // Intersecting keeps the clip the painter already had, so that a partial repaint does not
    // spill out. The save and restore around it confine the new clip to this cell.
    painter->setClipRect(cellRect, Qt::IntersectClip);
    TQzPainterTextCanvas canvas(painter);
    const int x = DrawTaggedText(cellRect, canvas, text, true);
    painter->restore();
    return x;
}

// The caller owns the dialog, and its controls are children that go with it. If a parent is given,
// that parent also deletes the dialog unless the caller does so first.
QDialog* TQzStringTree::CreateCellTextViewer(const QString& text, QWidget* parent)
{
    auto* dlg = new QDialog(parent);
    dlg->setWindowTitle(QObject::tr("Text Viewer/Editor"));
    auto* edit = new QPlainTextEdit(dlg);
    edit->setObjectName(QStringLiteral("memText"));
    edit->setPlainText(text);
    edit->setTabChangesFocus(false);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* cancel = new QPushButton(QObject::tr("&Cancel"), dlg);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setMinimumWidth(100);
    cancel->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 4, 20, 4);
    bar->addStretch(1);
    bar->addWidget(cancel);
    auto* lay = new QVBoxLayout(dlg);
    lay->setContentsMargins(6, 6, 6, 2);
    lay->addWidget(edit, 1);
    lay->addLayout(bar);
    dlg->resize(603, 374);
    return dlg;
}

void TQzStringTree::ShowCellTextViewer(const THitInfo& hit)
{
    if (!hit.HitNode || hit.HitColumn < 0)
        return;
    // The unique_ptr deletes the dialog as soon as it closes instead of leaving it to the window.
    // Nothing is read back afterwards, so text changed in it is not stored in the node.
    std::unique_ptr<QDialog> dlg(CreateCellTextViewer(Text(hit.HitNode, hit.HitColumn), window()));
    dlg->exec();
}

// ---- node state ----

bool TQzStringTree::IsSelected(PVirtualNode node) const
{
    return node && selectionModel()->isSelected(IndexOf(node));
}

// Goes straight to the selection model, which does not apply the view's single-selection mode, so
// several calls can select several rows. The Rows flag takes in the whole row, which
// selectedRows() needs in order to count it.
void TQzStringTree::SetSelected(PVirtualNode node, bool selected)
{
    const QModelIndex idx = IndexOf(node);
    if (!idx.isValid())
        return;
    selectionModel()->select(
        idx, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
}

void TQzStringTree::ClearSelection()
{
    selectionModel()->clearSelection();
}

// Qt gives the selected rows in no promised order, so each one gets its path of sibling indexes as
// a sort key. The third child of the first top node has the key 0, 2 and sorts after its parent,
// whose key 0 is a prefix of it. The result is appended to out.
void TQzStringTree::CollectSelected(PVirtualNode from, TQzPVirtualNodeList& out) const
{
    Q_UNUSED(from);
    const QModelIndexList rows = selectionModel()->selectedRows(0);
    // Tree order: compare the chains of sibling indexes from the top.
    std::vector<std::pair<std::vector<int>, PVirtualNode>> keyed;
    keyed.reserve(rows.size());
    for (const QModelIndex& i : rows) {
        PVirtualNode n = NodeOf(i);
        std::vector<int> path;
        for (PVirtualNode p = n; p && !p->IsRoot(); p = p->Parent())
            path.push_back(p->Index());
        std::reverse(path.begin(), path.end());
        keyed.emplace_back(std::move(path), n);
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& k : keyed)
        out << k.second;
}

TQzPVirtualNodeList TQzStringTree::SelectedNodes() const
{
    TQzPVirtualNodeList out;
    CollectSelected(nullptr, out);
    return out;
}

int TQzStringTree::SelectedCount() const
{
    return static_cast<int>(selectionModel()->selectedRows(0).size());
}

bool TQzStringTree::IsNodeVisible(PVirtualNode node) const
{
    if (!node || node->IsRoot())
        return false;
    // This is the row's own hidden flag. A node inside a collapsed parent still counts as visible
    // here.
    return !isRowHidden(node->Index(), IndexOf(node->Parent()));
}

void TQzStringTree::SetNodeVisible(PVirtualNode node, bool visible)
{
    if (!node || node->IsRoot())
        return;
    const QModelIndex parent = IndexOf(node->Parent());
    if (isRowHidden(node->Index(), parent) == !visible)
        return;
    setRowHidden(node->Index(), parent, !visible);
}

// The root counts as expanded although it has no row. A node without children is never expanded,
// whatever the view has stored for it.
bool TQzStringTree::IsNodeExpanded(PVirtualNode node) const
{
    return node && (node->IsRoot() || (node->ChildCount() > 0 && isExpanded(IndexOf(node))));
}

void TQzStringTree::SetNodeExpanded(PVirtualNode node, bool expanded)
{
    if (node && !node->IsRoot())
        setExpanded(IndexOf(node), expanded);
}

// Follows the rows as laid out, so hidden rows and the children of collapsed nodes are passed
// over. GetFirstVisibleChild() and GetLastVisibleChild() look only at the hidden flag.
PVirtualNode TQzStringTree::GetNextVisible(PVirtualNode node) const
{
    return NodeOf(indexBelow(IndexOf(node)));
}

PVirtualNode TQzStringTree::GetPreviousVisible(PVirtualNode node) const
{
    return NodeOf(indexAbove(IndexOf(node)));
}

PVirtualNode TQzStringTree::GetFirstVisibleChild(PVirtualNode parent) const
{
    if (!parent)
        parent = RootNode();
    for (int i = 0; i < parent->ChildCount(); ++i)
        if (IsNodeVisible(parent->Child(i)))
            return parent->Child(i);
    return nullptr;
}

PVirtualNode TQzStringTree::GetLastVisibleChild(PVirtualNode parent) const
{
    if (!parent)
        parent = RootNode();
    for (int i = parent->ChildCount() - 1; i >= 0; --i)
        if (IsNodeVisible(parent->Child(i)))
            return parent->Child(i);
    return nullptr;
}

// ---- lookup and selection ----

PVirtualNode TQzStringTree::GetTreeNodeByData(const TObject* obj)
{
    if (!obj)
        return nullptr;
    UpdateGuard guard(this);
    PVirtualNode found = nullptr;
    TQzTreeModel::ForEachNode(RootNode(), [&](PVirtualNode n) {
        if (n->Data == obj)
            found = n;
        // Asks the walk to go on only while nothing has been found.
        return !found;
    });
    return found;
}

bool TQzStringTree::SelectNodeByData(const TObject* obj, bool center)
{
    PVirtualNode n = GetTreeNodeByData(obj);
    if (!n)
        return false;
    ScrollIntoViewAndSelectNode(n, center);
    return true;
}

PVirtualNode TQzStringTree::GetTreeNodeByCellText(const QString& cellText, int column)
{
    if (cellText.isEmpty())
        return nullptr;
    UpdateGuard guard(this);
    PVirtualNode found = nullptr;
    TQzTreeModel::ForEachNode(RootNode(), [&](PVirtualNode n) {
        if (Text(n, column) == cellText)
            found = n;
        return !found;
    });
    return found;
}

bool TQzStringTree::SelectByCellText(const QString& cellText, int column, bool center)
{
    PVirtualNode n = GetTreeNodeByCellText(cellText, column);
    if (!n)
        return false;
    ScrollIntoViewAndSelectNode(n, center);
    return true;
}

// Strict about the objects it meets: one without the property, or with one that cannot be read as
// a number, ends the search with an EPropertyError. Nodes without data are skipped. The guard
// turns painting back on when the exception leaves.
PVirtualNode TQzStringTree::GetTreeNodeByInt64PropValue(const QString& propName, qint64 value)
{
    UpdateGuard guard(this);
    PVirtualNode found = nullptr;
    TQzTreeModel::ForEachNode(RootNode(), [&](PVirtualNode n) {
        const TObject* obj = n->Data;
        if (!obj)
            return true;
        if (!TQzFastRttiUtils::HasPublishedProp(obj, propName))
            throw EPropertyError(
                QStringLiteral("Cannot get RTTI for property [%1.%2]").arg(obj->ClassName(), propName));
        qint64 v = 0;
        try {
            v = TQzFastRttiUtils::GetPublishedInt64PropertyValue(obj, propName, true);
        } catch (const EPropertyError&) {
            throw EPropertyError(QStringLiteral("Property is not readable [%1.%2]").arg(obj->ClassName(), propName));
        }
        if (v == value)
            found = n;
        return !found;
    });
    return found;
}

bool TQzStringTree::SelectNodeByInt64PropValue(const QString& propName, qint64 value, bool center)
{
    PVirtualNode n = GetTreeNodeByInt64PropValue(propName, value);
    if (!n)
        return false;
    ScrollIntoViewAndSelectNode(n, center);
    return true;
}

PVirtualNode TQzStringTree::GetNodeByIndex(PVirtualNode parent, int idx) const
{
    return parent ? parent->Child(idx) : nullptr;
}

bool TQzStringTree::SelectNodeByIndex(int nodeIndex, PVirtualNode parentNode, bool center)
{
    PVirtualNode n = GetNodeByIndex(parentNode ? parentNode : RootNode(), nodeIndex);
    if (!n)
        return false;
    ScrollIntoViewAndSelectNode(n, center);
    return true;
}

bool TQzStringTree::DeleteNodeByData(const TObject* obj)
{
    PVirtualNode n = GetTreeNodeByData(obj);
    if (!n)
        return false;
    FModel->DeleteNode(n);
    return true;
}

// The scrolling and the selection happen under one guard, so they appear as a single repaint.
// Clearing and selecting can be two selection changes, which ChangeDelay, when set, folds into one
// OnChange.
void TQzStringTree::ScrollIntoViewAndSelectNode(PVirtualNode node, bool center)
{
    const QModelIndex idx = IndexOf(node);
    if (!idx.isValid())
        return;
    UpdateGuard guard(this);
    selectionModel()->clearSelection();
    scrollTo(idx, center ? QAbstractItemView::PositionAtCenter : QAbstractItemView::EnsureVisible);
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool TQzStringTree::SelectTopmostNode()
{
    PVirtualNode n = GetFirstVisibleChild(RootNode());
    if (!n)
        return false;
    ScrollIntoViewAndSelectNode(n, false);
    return true;
}

bool TQzStringTree::SelectBottommostNode()
{
    PVirtualNode n = GetLastVisibleChild(RootNode());
    if (!n)
        return false;
    ScrollIntoViewAndSelectNode(n, false);
    return true;
}

bool TQzStringTree::SelectNextNode()
{
    const TQzPVirtualNodeList sel = SelectedNodes();
    if (sel.isEmpty())
        return SelectTopmostNode();
    // The step starts from the topmost selected row, even if several are selected. At the last row
    // the result is false and the selection stays as it was.
    PVirtualNode n = GetNextVisible(sel.first());
    if (!n)
        return false;
    ScrollIntoViewAndSelectNode(n, false);
    return true;
}

bool TQzStringTree::SelectPrevNode()
{
    const TQzPVirtualNodeList sel = SelectedNodes();
    if (sel.isEmpty())
        return SelectBottommostNode();
    PVirtualNode n = GetPreviousVisible(sel.first());
    if (!n)
        return false;
    ScrollIntoViewAndSelectNode(n, false);
    return true;
}

// A node that already has the focus gives false and nothing is changed, even if it is not
// selected; SelectOnlyOneNodeIfNotSelected() covers that case itself. With the event disabled,
// FireChange() finds no handler and starts no timer, so no delayed call turns up later.
bool TQzStringTree::SetSelectedFocusedNode(PVirtualNode node, bool disableOnChangeEvent)
{
    if (!node || node == FocusedNode())
        return false;
    if (disableOnChangeEvent)
        DisableOnChangeEventHandler();
    {
        UpdateGuard guard(this);
        selectionModel()->setCurrentIndex(IndexOf(node),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    if (disableOnChangeEvent)
        EnableOnChangeEventHandler();
    return true;
}

void TQzStringTree::SelectOnlyOneNodeIfNotSelected(PVirtualNode node, bool scrollIntoView)
{
    if (!node || (IsSelected(node) && SelectedCount() <= 1))
        return;
    ClearSelection();
    if (scrollIntoView)
        scrollTo(IndexOf(node), QAbstractItemView::EnsureVisible);
    // The focus may already be on this node, in which case the call returns false and the row,
    // deselected above, still has to be selected.
    if (!SetSelectedFocusedNode(node, false))
        SetSelected(node, true);
}

// The result tells whether the hot node ends up selected; with no hot node the whole selection is
// cleared. Without clearFirst the hot row joins the rows already selected. The focus does not
// move.
bool TQzStringTree::SelectHotNode(bool clearFirst)
{
    const TQzPVirtualNodeList sel = SelectedNodes();
    if (sel.size() == 1 && sel.first() == FHotNode && FHotNode)
        return true;
    if (!FHotNode) {
        ClearSelection();
        return false;
    }
    if (clearFirst)
        ClearSelection();
    SetSelected(FHotNode, true);
    return true;
}

void TQzStringTree::SelectAllChild(PVirtualNode parent, bool clearFirst, bool recursive)
{
    if (!parent)
        return;
    UpdateGuard guard(this);
    if (clearFirst)
        ClearSelection();
    // The rows are gathered first and applied in one call, so the selection model reports one
    // change instead of one per node.
    QItemSelection sel;
    std::function<void(PVirtualNode)> add = [&](PVirtualNode p) {
        for (int i = 0; i < p->ChildCount(); ++i) {
            PVirtualNode c = p->Child(i);
            sel.select(IndexOf(c), IndexOf(c));
            if (recursive)
                add(c);
        }
    };
    add(parent);
    selectionModel()->select(sel, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TQzStringTree::DeSelectNode(PVirtualNode node, bool recursiveDeselectChild)
{
    if (!node)
        return;
    SetSelected(node, false);
    if (recursiveDeselectChild)
        TQzTreeModel::ForEachNode(node, [this](PVirtualNode n) {
            SetSelected(n, false);
            return true;
        });
}

// Focus and selection are separate in Qt: the current row can be unselected, and then the result
// is null.
PVirtualNode TQzStringTree::GetFocusedSelectedNode() const
{
    PVirtualNode f = FocusedNode();
    return f && IsSelected(f) ? f : nullptr;
}

PVirtualNode TQzStringTree::GetFocusedOrSelectedNode() const
{
    if (PVirtualNode f = FocusedNode())
        return f;
    const TQzPVirtualNodeList sel = SelectedNodes();
    return sel.isEmpty() ? nullptr : sel.first();
}

void TQzStringTree::EnsureFocusedNodeIsSet()
{
    if (FocusedNode())
        return;
    const TQzPVirtualNodeList sel = SelectedNodes();
    // NoUpdate moves the focus and leaves the selection alone, so OnChange is not triggered.
    if (!sel.isEmpty())
        selectionModel()->setCurrentIndex(IndexOf(sel.first()), QItemSelectionModel::NoUpdate);
}

// Last in tree order, not the one selected most recently.
PVirtualNode TQzStringTree::GetLastSelectedEx() const
{
    const TQzPVirtualNodeList sel = SelectedNodes();
    return sel.isEmpty() ? nullptr : sel.last();
}

PVirtualNode TQzStringTree::GetNextOrPrevNode(PVirtualNode anchor) const
{
    if (!anchor)
        return RootNode()->FirstChild();
    if (PVirtualNode n = FModel->NextInTree(anchor))
        return n;
    return FModel->PrevInTree(anchor);
}

PVirtualNode TQzStringTree::GetNodeToSelectIfCurrentItemIsDeleted() const
{
    return GetNextOrPrevNode(GetFocusedSelectedNode());
}

TObject* TQzStringTree::GetSingleSelectedNodeDataAsObject() const
{
    const TQzPVirtualNodeList sel = SelectedNodes();
    // With several rows selected, this is the data of the topmost one.
    return sel.isEmpty() ? nullptr : sel.first()->Data;
}

QString TQzStringTree::GetSelectedColumnText(int column) const
{
    PVirtualNode n = GetFocusedSelectedNode();
    return n ? Text(n, column) : QString();
}

// Cells follow the model's column order, hidden columns included. The line feed comes after every
// row, the last one too: with ";" and "\n", two rows give "a;b\nc;d\n".
QString TQzStringTree::GetSelectedNodesAsText(const QString& separator, const QString& lineFeed) const
{
    QString out;
    const int cols = FModel->HeaderColumnCount();
    for (PVirtualNode n : SelectedNodes()) {
        QStringList cells;
        for (int c = 0; c < cols; ++c)
            cells << Text(n, c);
        out += cells.join(separator) + lineFeed;
    }
    return out;
}

void TQzStringTree::GetTopLevelNodes(TQzPVirtualNodeList& list, bool selectedOnly) const
{
    PVirtualNode root = RootNode();
    for (int i = 0; i < root->ChildCount(); ++i)
        if (!selectedOnly || IsSelected(root->Child(i)))
            list << root->Child(i);
}

// Climbs the parent links to the very top and compares that with this tree's root, so the cost
// depends on the depth and not on the number of nodes. The pointer must still be to a living node.
bool TQzStringTree::ContainsNode(PVirtualNode node) const
{
    if (!node)
        return false;
    PVirtualNode p = node;
    while (p->Parent())
        p = p->Parent();
    return p == RootNode();
}

bool TQzStringTree::AllParentAreExpanded(PVirtualNode node) const
{
    if (!node)
        return false;
    // Only the ancestors count, not the node's own state, so a top-level node gives true.
    for (PVirtualNode p = node->Parent(); p && !p->IsRoot(); p = p->Parent())
        if (!IsNodeExpanded(p))
            return false;
    return true;
}

// ---- expansion, heights, appearance ----

void TQzStringTree::ExpandChildNodes(PVirtualNode parent, bool recursive)
{
    if (!parent)
        parent = RootNode();
    UpdateGuard guard(this);
    std::function<void(PVirtualNode)> walk = [&](PVirtualNode p) {
        for (int i = 0; i < p->ChildCount(); ++i) {
            PVirtualNode c = p->Child(i);
            SetNodeExpanded(c, true);
            if (recursive)
                walk(c);
        }
    };
    walk(parent);
}

// Children of the given parent are at depth 0, and nodes deeper than uptoLevel are closed, not
// left alone. With 1, depths 0 and 1 are opened and 2 is closed; -1 opens everything.
void TQzStringTree::ExpandChildNodes(PVirtualNode parent, int uptoLevel)
{
    if (!parent)
        parent = RootNode();
    UpdateGuard guard(this);
    std::function<void(PVirtualNode, int)> walk = [&](PVirtualNode p, int depth) {
        for (int i = 0; i < p->ChildCount(); ++i) {
            PVirtualNode c = p->Child(i);
            if (!c->HasChildNodes())
                continue;
            const bool expand = uptoLevel == -1 || depth <= uptoLevel;
            // Rows still to come were never shown: nothing below them is open to close.
            if (!expand && c->ChildrenToCome())
                continue;
            SetNodeExpanded(c, expand);
            walk(c, depth + 1);
        }
    };
    walk(parent, 0);
}

// Rows of differing heights need Qt to measure each one, so the uniform setting must always be the
// opposite of this flag.
void TQzStringTree::EnableCustomNodeHeight(bool enable)
{
    FCustomHeights = enable;
    setUniformRowHeights(!enable);
    scheduleDelayedItemsLayout();
}

void TQzStringTree::ReMeasureHeightAllNodes(PVirtualNode parent, bool recursive)
{
    if (!parent)
        parent = RootNode();
    UpdateGuard guard(this);
    std::function<void(PVirtualNode)> walk = [&](PVirtualNode p) {
        for (int i = 0; i < p->ChildCount(); ++i) {
            // Only the mark is cleared here; NodeHeight() asks OnMeasureItem again when the layout
            // next needs the node.
            p->Child(i)->HeightMeasured = false;
            if (recursive)
                walk(p->Child(i));
        }
    };
    walk(parent);
    scheduleDelayedItemsLayout();
}

// Gives every node a height of its own, which then wins over the default. With custom heights on,
// a node not yet measured will still take its height from OnMeasureItem.
void TQzStringTree::UpdateAllNodeHeights(int height)
{
    UpdateGuard guard(this);
    TQzTreeModel::ForEachNode(RootNode(), [height](PVirtualNode n) {
        n->Height = height;
        return true;
    });
    scheduleDelayedItemsLayout();
}

int TQzStringTree::NodeHeight(PVirtualNode node) const
{
    if (!node)
        return FDefaultNodeHeight;
    if (FCustomHeights && OnMeasureItem && !node->HeightMeasured) {
        // Set before the handler runs, so a handler that asks for this node's height gets an
        // answer instead of calling itself without end.
        node->HeightMeasured = true;
        node->Height = OnMeasureItem(const_cast<TQzStringTree*>(this), node);
    }
    // Zero or less means that the node has no height of its own.
    return node->Height > 0 ? node->Height : FDefaultNodeHeight;
}

// Scales the font and the row height by the same factor, with a floor of 1 for each. At 25
// percent, a 10 point font becomes 12 (from 12.5) and a height of 22 becomes 28 (from 27.5).
// Heights set for single nodes are replaced by the new default.
void TQzStringTree::ZoomIn(int incrementPercent)
{
    const float factor = 1.0f + static_cast<float>(incrementPercent) / 100.0f;
    UpdateGuard guard(this);
    QFont f = font();
    // A font sized in pixels reports a point size of -1, so the unit in use is found here and kept
    // when the new size is set.
    const double size = f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize();
    const int newSize = std::max(1, roundHalfEven(size * factor));
    if (f.pointSizeF() > 0)
        f.setPointSize(newSize);
    else
        f.setPixelSize(newSize);
    setFont(f);
    const int newHeight = std::max(1, roundHalfEven(FDefaultNodeHeight * static_cast<double>(factor)));
    FDefaultNodeHeight = newHeight;
    UpdateAllNodeHeights(newHeight);
}

void TQzStringTree::InvalidateAllNodes()
{
    viewport()->update();
}

void TQzStringTree::EnsureSelectedNodeInView(bool scrollNodeToVertCenter)
{
    const TQzPVirtualNodeList sel = SelectedNodes();
    if (!sel.isEmpty())
        scrollTo(IndexOf(sel.first()),
                 scrollNodeToVertCenter ? QAbstractItemView::PositionAtCenter : QAbstractItemView::EnsureVisible);
}

void TQzStringTree::RealClearAllTreeNodes()
{
    UpdateGuard guard(this);
    FModel->Clear();
}

// The colour alone is not enough: without the second setting, the rows the mouse enters and leaves
// would not be repainted at once.
void TQzStringTree::EnableHotNodeBackgroundColor(TColor color)
{
    HotRowBackgroundColor = color;
    AutoInvalidateChangedHotNodes = true;
}

// ---- header, editing, change notification ----

void TQzStringTree::ShowHideColumn(int column, bool show)
{
    if (column >= 0 && column < FModel->HeaderColumnCount())
        setColumnHidden(column, !show);
}

void TQzStringTree::ShowColumnsToTheRight(int column, bool show)
{
    // Goes by the model's column numbers, not by the order on screen after columns were moved. The
    // given column itself is untouched, so -1 reaches them all.
    for (int c = column + 1; c < FModel->HeaderColumnCount(); ++c)
        ShowHideColumn(c, show);
}

void TQzStringTree::StartEditFocusedNode(int column)
{
    if (PVirtualNode f = FocusedNode())
        edit(IndexOf(f, column));
}

bool TQzStringTree::IsEditingCellOrAboutToEditCell() const
{
    return state() == QAbstractItemView::EditingState;
}

// There is a single place to save the handler and the delay, so each call has to be followed by
// EnableOnChangeEventHandler() before the next one.
void TQzStringTree::DisableOnChangeEventHandler()
{
    FSavedOnChange = OnChange;
    FSavedChangeDelay = ChangeDelay;
    OnChange = nullptr;
    ChangeDelay = 0;
}

void TQzStringTree::EnableOnChangeEventHandler()
{
    OnChange = FSavedOnChange;
    ChangeDelay = FSavedChangeDelay;
}

bool TQzStringTree::IsAnyMouseButtonDown() const
{
    return underMouse() && (QApplication::mouseButtons() & (Qt::LeftButton | Qt::MiddleButton | Qt::RightButton)) != 0;
}

bool TQzStringTree::IsTreeUnderMouseCursor() const
{
    // Asks for the topmost widget at the cursor, so another window lying over the tree gives
    // false.
    QWidget* w = QApplication::widgetAt(QCursor::pos());
    return w && (w == this || isAncestorOf(w));
}

QPoint TQzStringTree::GetCellRectLowerLeft(PVirtualNode node, int column, bool toScreen) const
{
    const QRect r = visualRect(IndexOf(node, std::max(0, column)));
    // The point is the first pixel below the cell, where a popup can open without covering it: a
    // cell at 40 with height 20 gives 60. A node without a rectangle gives the viewport's origin.
    const QPoint p(r.left(), r.top() + r.height());
    return toScreen ? viewport()->mapToGlobal(p) : p;
}

QPoint TQzStringTree::GetFocusedCellRectLowerLeft(bool toScreen) const
{
    return GetCellRectLowerLeft(FocusedNode(), currentIndex().column(), toScreen);
}

void TQzStringTree::VisitChildNodes(PVirtualNode parent, const TNodeVisitProc& visit, bool recursive)
{
    if (!parent)
        parent = RootNode();
    for (int i = 0; i < parent->ChildCount(); ++i) {
        PVirtualNode c = parent->Child(i);
        // A node is visited before its children, and its child count is read afterwards, so
        // children added by the visitor are visited too. In a recursive walk the visitor must not
        // delete the node it is given, as it is used again here.
        visit(this, c);
        if (recursive && c->ChildCount() > 0)
            VisitChildNodes(c, visit, true);
    }
}
