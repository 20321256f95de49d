/*
 * Node-list operations and stateless helpers that work on a TQzStringTree through its nodes, model
 * and selection. Gathering helpers append to a list the caller passes in, relying on
 * AddIfNotDuplicated to keep it free of repeats, and the caller can then prune, order or move that
 * list. The parent and child tests rest on IsParentNodeOf, which climbs the Parent() chain, and
 * the text handlers for sorting rest on CompareTextAscii. Lists hold plain node pointers and own
 * nothing, so a list must not be used after its nodes are deleted.
 */
#include "ui/QzVirtualTreeUtils.h"

#include "foundation/QzStrUtils.h"
#include "ui/QzStringTree.h"

#include <QHeaderView>
#include <QPainter>

#include <algorithm>

// ---- TQzPVirtualNodeList ----

PVirtualNode TQzPVirtualNodeList::Extract(PVirtualNode node)
{
    const qsizetype i = indexOf(node);
    if (i < 0)
        return nullptr;
    removeAt(i);
    return node;
}

// The search for a duplicate is linear, so filling a list of n nodes this way takes time in the
// order of n squared.
int TQzPVirtualNodeList::AddIfNotDuplicated(PVirtualNode node)
{
    if (!node || contains(node))
        return -1;
    append(node);
    return static_cast<int>(size()) - 1;
}

void TQzPVirtualNodeList::AddNodes(const TQzPVirtualNodeList& nodes)
{
    for (PVirtualNode n : nodes)
        AddIfNotDuplicated(n);
}

void TQzPVirtualNodeList::ExcludeAllChildNodes(PVirtualNode treeRootNode)
{
    // The tests run against a copy because removeIf shifts the entries of this list while it
    // works. With A above B above C and all three listed, B and C are both found below A and only
    // A stays.
    const TQzPVirtualNodeList all = *this;
    removeIf([&](PVirtualNode n) { return TQzVirtualTreeUtils::IsChildNodeOfAny(treeRootNode, n, all); });
}

int TQzPVirtualNodeList::RemoveNodesIfParentIsNot(PVirtualNode parent)
{
    if (!parent)
        return 0;
    // Null entries go as well and are counted in the result.
    return static_cast<int>(removeIf([parent](PVirtualNode n) { return !n || n->Parent() != parent; }));
}

PVirtualNode TQzPVirtualNodeList::GetTopMostNode() const
{
    // Compares Index() alone, so the answer is meaningful for nodes of one parent. Null entries
    // are skipped, the earlier entry wins a tie, and an empty list gives null.
    PVirtualNode best = nullptr;
    for (PVirtualNode n : *this)
        if (n && (!best || n->Index() < best->Index()))
            best = n;
    return best;
}

PVirtualNode TQzPVirtualNodeList::GetBottomMostNode() const
{
    PVirtualNode best = nullptr;
    for (PVirtualNode n : *this)
        if (n && (!best || n->Index() > best->Index()))
            best = n;
    return best;
}

void TQzPVirtualNodeList::MoveNodes(TQzStringTree* tree, PVirtualNode target, TVTNodeAttachMode mode, bool ensureInView,
                                    bool childrenOnly)
{
    Q_UNUSED(childrenOnly);
    if (isEmpty() || !tree)
        return;
    for (PVirtualNode n : std::as_const(*this)) {
        // Moving A and B after T puts A behind T, then B behind A, which gives T, A, B. With a
        // fixed target B would land between T and A. In the other modes the target stays the same
        // for the whole list.
        tree->Model()->MoveTo(n, target, mode);
        if (mode == TVTNodeAttachMode::amInsertAfter)
            target = n;
    }
    if (ensureInView)
        tree->scrollTo(tree->IndexOf(first()), QAbstractItemView::PositionAtCenter);
}

void TQzPVirtualNodeList::SortByIndex(bool ascending)
{
    // Stable, so nodes with equal indexes, which can occur under different parents, keep their
    // order. Both sides are dereferenced, so the list must hold no null entry.
    std::stable_sort(begin(), end(), [ascending](PVirtualNode a, PVirtualNode b) {
        return ascending ? a->Index() < b->Index() : a->Index() > b->Index();
    });
}

// ---- compare handlers ----

int TQzVirtualTreeUtils::CompareTextAscii(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t ca = pa[i].unicode(), cb = pb[i].unicode();
        // Folding goes to upper case, which also decides where signs between the two letter ranges
        // sort: 'b' (98) becomes 66 and so comes before '_' (95).
        if (ca >= u'a' && ca <= u'z')
            ca -= 32;
        if (cb >= u'a' && cb <= u'z')
            cb -= 32;
        if (ca != cb)
            return static_cast<int>(ca) - static_cast<int>(cb);
    }
    // Reached when the shorter text is a prefix of the longer one or both are equal; the shorter
    // sorts first, so "ab" against "ABC" gives -1.
    return static_cast<int>(a.size() - b.size());
}

int TQzVirtualTreeUtils::EventHandler_CompareNodesAsText(TQzStringTree* tree, PVirtualNode a, PVirtualNode b,
                                                         int column)
{
    return CompareTextAscii(tree->Text(a, column), tree->Text(b, column));
}

int TQzVirtualTreeUtils::EventHandler_CompareNodes_SortByString(TQzStringTree* tree, PVirtualNode a, PVirtualNode b,
                                                                int column)
{
    return EventHandler_CompareNodesAsText(tree, a, b, column);
}

int TQzVirtualTreeUtils::EventHandler_CompareNodes_SortByFileName(TQzStringTree* tree, PVirtualNode a, PVirtualNode b,
                                                                  int column)
{
    // Puts "file2" before "file10", where the plain text comparison would stop at '1' against '2'
    // and put "file10" first.
    return QzStrUtils::CompareLogical(tree->Text(a, column), tree->Text(b, column));
}

void TQzVirtualTreeUtils::EventHandler_BeforeCellPaint(QObject* sender, QPainter* painter, PVirtualNode node,
                                                       int column, const QRect& cellRect)
{
    Q_UNUSED(column);
    // The condition interface does not derive from QObject, so only a dynamic_cast can get from
    // the sender to it; qobject_cast serves for the tree class.
    auto* support = dynamic_cast<ISupportQzTreeRowColorConditionList*>(sender);
    auto* tree = qobject_cast<TQzStringTree*>(sender);
    if (!support || !tree || !node)
        return;
    const TQzTreeRowColorConditionList& list = support->GetRowBackgroundConditionList();
    for (const TQzTreeRowColorCondition& c : list) {
        // The test reads the condition's own column rather than the cell being painted, so each
        // cell of a matching row gets the same fill. The comparison is exact, including case.
        if (tree->Text(node, c.ConditionColumn) != c.ConditionValue)
            continue;
        const QColor color = QzColors::ToQColor(c.BgColor, &tree->palette());
        if (color.isValid())
            painter->fillRect(cellRect, color);
    }
}

// ---- tree set-up ----

void TQzVirtualTreeUtils::EnableTriangleToggleButton(TQzStringTree* tree)
{
    // The style draws the branch indicators; what the style offers is what the user knows.
    tree->setRootIsDecorated(true);
}

void TQzVirtualTreeUtils::EnableHeaderClickSorting(TQzStringTree* tree)
{
    // The handler is in place before sorting is switched on, so the first sort already uses it.
    tree->SetOnCompareNodes(&TQzVirtualTreeUtils::EventHandler_CompareNodesAsText);
    // No column is sorted until the user clicks a header.
    tree->header()->setSortIndicator(-1, Qt::AscendingOrder);
    tree->header()->setSortIndicatorShown(true);
    tree->header()->setSectionsClickable(true);
    // Comes last because Qt sorts at once by the header's current indicator when sorting is
    // enabled; with the indicator at -1 the nodes keep their order.
    tree->setSortingEnabled(true);
}

// ---- selection and traversal ----

int TQzVirtualTreeUtils::GetAllSelectedNodes(TQzStringTree* tree, TQzPVirtualNodeList& list,
                                             bool includeChildNodesIfParentIsSelected)
{
    // The list is not emptied first, and the result is its whole size, including entries it held
    // before the call. A selected child of a selected parent is entered once, at the place where
    // it was first met.
    for (PVirtualNode n : tree->SelectedNodes()) {
        list.AddIfNotDuplicated(n);
        if (includeChildNodesIfParentIsSelected)
            AddChildNodesToList(tree, n, list, true);
    }
    return static_cast<int>(list.size());
}

void TQzVirtualTreeUtils::AddChildNodesToList(TQzStringTree* tree, PVirtualNode parent, TQzPVirtualNodeList& list,
                                              bool recursive)
{
    // Null adds nothing here, whereas VisitChildNodes_PostOrder takes null to mean the root node.
    if (!parent)
        return;
    for (int i = 0; i < parent->ChildCount(); ++i) {
        PVirtualNode c = parent->Child(i);
        list.AddIfNotDuplicated(c);
        if (recursive && c->ChildCount() > 0)
            AddChildNodesToList(tree, c, list, true);
    }
}

void TQzVirtualTreeUtils::AddChildNodesOfMultiParentToList(TQzStringTree* tree, const TQzPVirtualNodeList& parents,
                                                           TQzPVirtualNodeList& list, bool recursive)
{
    for (PVirtualNode p : parents)
        AddChildNodesToList(tree, p, list, recursive);
}

void TQzVirtualTreeUtils::VisitChildNodes(TQzStringTree* tree, PVirtualNode parent, TNodeVisitOrder order,
                                          const TNodeVisitProc& proc)
{
    if (order == TNodeVisitOrder::nvoPostOrder)
        VisitChildNodes_PostOrder(tree, parent, proc);
}

namespace {

bool postOrder(TQzStringTree* tree, PVirtualNode parent, const TNodeVisitProc& proc)
{
    // Walks by index and reads the child count afresh on each pass, so the procedure must not add,
    // remove or reorder children of the parent being walked; removing child 2, for instance, would
    // move child 3 into its place and the walk would pass it by.
    for (int i = 0; i < parent->ChildCount(); ++i) {
        PVirtualNode c = parent->Child(i);
        if (c->ChildCount() > 0 && !postOrder(tree, c, proc))
            return false;
        if (!proc(tree, c))
            return false;
    }
    return true;
}

} // namespace

bool TQzVirtualTreeUtils::VisitChildNodes_PostOrder(TQzStringTree* tree, PVirtualNode parent,
                                                    const TNodeVisitProc& proc)
{
    if (!parent)
        parent = tree->RootNode();
    if (!postOrder(tree, parent, proc))
        return false;
    // The answer for the parent itself is not used, as no node is left to visit. With a null
    // parent this call receives the root node, so the procedure must be able to handle it.
    proc(tree, parent);
    return true;
}

bool TQzVirtualTreeUtils::IsParentNodeOf(PVirtualNode treeRootNode, PVirtualNode possibleParent,
                                         PVirtualNode possibleChild)
{
    if (!possibleChild)
        return false;
    // Matches an ancestor at any depth, not just the direct parent. The climb starts above the
    // child, so a node is never its own parent, and a null possibleParent matches nothing.
    for (PVirtualNode p = possibleChild->Parent(); p && p != treeRootNode; p = p->Parent())
        if (p == possibleParent)
            return true;
    return false;
}

bool TQzVirtualTreeUtils::IsChildNodeOfAny(PVirtualNode treeRootNode, PVirtualNode possibleChild,
                                           const TQzPVirtualNodeList& parents)
{
    return std::any_of(parents.begin(), parents.end(),
                       [&](PVirtualNode p) { return IsParentNodeOf(treeRootNode, p, possibleChild); });
}

bool TQzVirtualTreeUtils::IsParentNodeOfAny(PVirtualNode treeRootNode, PVirtualNode possibleParent,
                                            const TQzPVirtualNodeList& children)
{
    return std::any_of(children.begin(), children.end(),
                       [&](PVirtualNode c) { return IsParentNodeOf(treeRootNode, possibleParent, c); });
}

void TQzVirtualTreeUtils::SortNode(TQzStringTree* tree, PVirtualNode parent, int column, bool recursive,
                                   Qt::SortOrder order)
{
    tree->BeginUpdate();
    tree->Model()->SortChildren(parent, column, order, recursive);
    tree->EndUpdate();
}

void TQzVirtualTreeUtils::SelectNodes(TQzStringTree* tree, const TQzPVirtualNodeList& nodes)
{
    tree->BeginUpdate();
    // The select call below only adds to the selection, so the old one has to be cleared first.
    tree->ClearSelection();
    QItemSelection sel;
    for (PVirtualNode n : nodes) {
        const QModelIndex i = tree->IndexOf(n);
        // Nodes without a valid model index are left out. The rest are gathered into one selection
        // and applied in a single call, which spares the tree a selection change per node.
        if (i.isValid())
            sel.select(i, i);
    }
    tree->selectionModel()->select(sel, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    tree->EndUpdate();
}

// Has to be called while the node is still in the tree, since the answer comes from its links.
// With siblings A, B, C, selecting B gives C and selecting C gives B; an only child gives its
// parent, unless that is the root or hidden.
PVirtualNode TQzVirtualTreeUtils::GetNextSelectedAfterDeletingCurrentlySelected(TQzStringTree* tree)
{
    const TQzPVirtualNodeList sel = tree->SelectedNodes();
    if (sel.size() > 1)
        return nullptr;
    if (sel.isEmpty())
        return tree->RootNode()->FirstChild();
    PVirtualNode n = sel.first();
    if (PVirtualNode s = n->NextSibling())
        return s;
    if (PVirtualNode s = n->PrevSibling())
        return s;
    PVirtualNode p = n->Parent();
    if (p && !p->IsRoot() && tree->IsNodeVisible(p))
        return p;
    return nullptr;
}

int TQzVirtualTreeUtils::SelectAllChildNodes(TQzStringTree* tree, PVirtualNode parent, int startIdx,
                                             bool clearSelectionFirst)
{
    if (!parent)
        parent = tree->RootNode();
    // A parent without children leaves the selection untouched, even when clearing was asked for.
    if (parent->ChildCount() == 0)
        return 0;
    tree->BeginUpdate();
    if (clearSelectionFirst)
        tree->ClearSelection();
    QItemSelection sel;
    int count = 0;
    // A negative start counts as 0. With five children and a start of 2, children 2, 3 and 4 are
    // selected and the result is 3; a start of 5 selects none but still honours the clearing.
    for (int i = std::max(0, startIdx); i < parent->ChildCount(); ++i) {
        const QModelIndex idx = tree->IndexOf(parent->Child(i));
        sel.select(idx, idx);
        ++count;
    }
    tree->selectionModel()->select(sel, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    tree->EndUpdate();
    return count;
}

int TQzVirtualTreeUtils::GetInsertIndex(PVirtualNode sibling, TVTNodeAttachMode mode)
{
    // For a sibling at index 3, inserting after it gives 4; every other mode gives 3, the
    // sibling's own place.
    return sibling->Index() + (mode == TVTNodeAttachMode::amInsertAfter ? 1 : 0);
}

void TQzVirtualTreeUtils::DrawTreeNodeFullBackground(QPainter* painter, const QRect& itemRect, TColor backColor)
{
    const QColor c = QzColors::ToQColor(backColor);
    if (!c.isValid())
        return;
    painter->save();
    painter->fillRect(itemRect, c);
    painter->restore();
}

Qt::CheckState QzVirtualTreeUtils::BoolToCheckState(bool value)
{
    return value ? Qt::Checked : Qt::Unchecked;
}

bool QzVirtualTreeUtils::HitIsOnItemBody(const THitInfo& hit)
{
    // One matching bit is enough. Hits that carry only button or checkbox bits do not count, nor
    // does hiOnItem by itself.
    return hit.HitPositions & (hiOnItemIndent | hiOnItemLabel | hiOnItemLeft | hiOnItemRight | hiOnNormalIcon);
}
