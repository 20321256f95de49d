/*
 * Implements a Qt item model over a tree of nodes that it owns; texts, icons, hints, edits and
 * check changes go through handlers set from outside. An index carries its node as internal
 * pointer and the node caches its row, so going from one to the other needs no search. A change of
 * structure is announced to Qt, made in the parent's child list, renumbered and then ended;
 * between BeginUpdate and EndUpdate a single reset stands in for these signals. A node can be
 * marked as having children to come, which a handler makes when they are first needed. Node memory
 * comes from a slot store kept per model, which is why nodes cannot move between models.
 */
#include "ui/QzTreeModel.h"

#include "ui/QzVirtualTreeUtils.h"

#include <QMetaMethod>
#include <QScopeGuard>

#include <algorithm>
#include <new>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
// GCC defines a macro for AddressSanitizer while Clang answers through __has_feature. The Clang
// test is nested because a preprocessor without __has_feature could not parse the call, even
// behind a defined() in the same condition.
#define QZ_NODE_STORE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_NODE_STORE_ASAN 1
#endif
#endif
#ifdef QZ_NODE_STORE_ASAN
#include <sanitizer/asan_interface.h>
#endif

/// The memory of a model's nodes: blocks of node slots, a bump pointer in the newest block and a
/// list of freed slots. A fresh tree of 50,000 rows costs a few dozen allocations instead of 50,000;
/// the general heap, fragmented by everything else a process does, made each of those slow. The
/// large blocks are mapped with their pages made at once (one call for hundreds of pages, where
/// first writes into new heap memory took a page fault each: most of a fresh tree's cost). The
/// blocks stay with the model (a rebuild fills them again) and go with it.
/// Under AddressSanitizer a freed slot is poisoned and never handed out again, and the blocks are
/// given back as soon as no node is left, so a node read after its deletion is still reported.
class TQzNodeStore : public TQzNodeSlotOwner
{
public:
    TQzNodeStore()
    {
        // The base class holds the callback, so code that knows only TQzNodeSlotOwner can return a
        // slot. The downcast holds because the store installs the callback on itself.
        GiveBack = [](TQzNodeSlotOwner* owner, void* slot) { static_cast<TQzNodeStore*>(owner)->Give(slot); };
    }
    // Nodes keep a pointer to their store, and a copy would free the same blocks a second time.
    TQzNodeStore(const TQzNodeStore&) = delete;
    TQzNodeStore& operator=(const TQzNodeStore&) = delete;
    // Release frees raw blocks and runs no node destructors, so the nodes must be destroyed before
    // their store.
    ~TQzNodeStore() { Release(); }

    // Returns raw memory for one node; the caller constructs the node in it. Freed slots are used
    // first, then the next unused slot of the newest block.
    void* Take()
    {
        ++FLive;
#ifndef QZ_NODE_STORE_ASAN
        if (FFree) {
            TFreeSlot* slot = FFree;
            FFree = slot->Next;
            return slot;
        }
#endif
        // Both pointers are null at the start and after Release, so this test also covers a store
        // without blocks.
        if (FNext == FEnd)
            Grow();
        void* slot = FNext;
        FNext += cSlotSize;
#ifdef QZ_NODE_STORE_ASAN
        ASAN_UNPOISON_MEMORY_REGION(slot, cSlotSize);
#endif
        return slot;
    }

    // The node in the slot must already be destroyed, since its first bytes are overwritten by the
    // free list link. The slot freed last is handed out first.
    void Give(void* aSlot)
    {
        --FLive;
#ifdef QZ_NODE_STORE_ASAN
        ASAN_POISON_MEMORY_REGION(aSlot, cSlotSize);
        if (FLive == 0)
            Release();
#else
        auto* slot = static_cast<TFreeSlot*>(aSlot);
        slot->Next = FFree;
        FFree = slot;
#endif
    }

private:
    // The link of the free list lives inside the freed slot itself, so the list needs no memory of
    // its own.
    struct TFreeSlot
    {
        TFreeSlot* Next;
    };
    static constexpr size_t cSlotSize = sizeof(TQzVirtualNode);
    // A slot must hold either a node or a link, and node alignment must not exceed what plain
    // operator new provides. Slots lie at multiples of the node size, so an aligned block start
    // keeps each of them aligned.
    static_assert(sizeof(TQzVirtualNode) >= sizeof(TFreeSlot) && alignof(TQzVirtualNode) <= alignof(std::max_align_t));
    /// Blocks double from 32 slots up to 16,384: a short list costs little, a long tree few blocks.
    static constexpr size_t cFirstBlockSlots = 32;
    static constexpr size_t cLastBlockSlots = 16384;
    /// From this size on a block is mapped on its own, its pages made in the same call.
    static constexpr size_t cMappedBlockBytes = 128 * 1024;

    // The size follows from the block's position alone, so Release can work it out again without
    // storing it. Block 0 has 32 slots, block 1 has 64, and block 9 reaches 32 << 9 = 16,384,
    // where it stays. The first ten blocks hold 32,736 slots together, so 50,000 nodes need
    // twelve. Capping the shift at 9 also keeps it from overflowing.
    static size_t BlockSlots(size_t aBlock)
    {
        return std::min(cLastBlockSlots, cFirstBlockSlots << std::min<size_t>(aBlock, 9));
    }

    static char* NewBlock(size_t aBytes)
    {
#ifndef QZ_NODE_STORE_ASAN
        if (aBytes >= cMappedBlockBytes) {
            void* p =
                ::mmap(nullptr, aBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
            // mmap reports failure by a return value; throwing here gives callers the same
            // bad_alloc as operator new below.
            if (p == MAP_FAILED)
                throw std::bad_alloc();
            return static_cast<char*>(p);
        }
#endif
        return static_cast<char*>(::operator new(aBytes));
    }

    // The size must be the one given to NewBlock, because it decides between munmap and operator
    // delete just as it chose the way of allocating.
    static void FreeBlock(char* aBlock, size_t aBytes)
    {
#ifndef QZ_NODE_STORE_ASAN
        if (aBytes >= cMappedBlockBytes) {
            ::munmap(aBlock, aBytes);
            return;
        }
#endif
        ::operator delete(aBlock);
    }

    void Grow()
    {
        const size_t count = BlockSlots(FBlocks.size());
        // Room in the list is made before the block exists: if push_back had to allocate and
        // threw, the new block would be lost.
        FBlocks.reserve(FBlocks.size() + 1);
        char* block = NewBlock(count * cSlotSize);
        FBlocks.push_back(block);
        FNext = block;
        FEnd = block + count * cSlotSize;
#ifdef QZ_NODE_STORE_ASAN
        // The whole block starts out poisoned and Take opens it slot by slot, so a read past the
        // slots handed out is reported too.
        ASAN_POISON_MEMORY_REGION(block, count * cSlotSize);
#endif
    }

    void Release()
    {
        for (size_t i = 0; i < FBlocks.size(); ++i) {
#ifdef QZ_NODE_STORE_ASAN
            ASAN_UNPOISON_MEMORY_REGION(FBlocks[i], BlockSlots(i) * cSlotSize);
#endif
            FreeBlock(FBlocks[i], BlockSlots(i) * cSlotSize);
        }
        FBlocks.clear();
        // With the list empty and the pointers equal, the next Take grows again from the smallest
        // block.
        FNext = FEnd = nullptr;
        FFree = nullptr;
    }

    std::vector<char*> FBlocks;
    char* FNext = nullptr;
    char* FEnd = nullptr;
    TFreeSlot* FFree = nullptr;
    size_t FLive = 0;
};

void TQzVirtualNode::MakeChildrenToCome() const
{
    auto* self = const_cast<TQzVirtualNode*>(this);
    // Cleared before the handler runs, because adding a child asks for the parent's child count,
    // which would otherwise start the making again.
    self->FChildrenToCome = false;
    TQzTreeModel* m = FModel;
    if (!m || !m->OnMakeChildren)
        return;
    // While FMakingFor is set, InsertNode announces no rows under this node: the making may happen
    // inside a view's own rowCount call, whose answer already includes them. The outer value is
    // kept because a handler can trigger the making for another node, and the guard puts it back
    // even when the handler throws.
    const PVirtualNode outer = m->FMakingFor;
    m->FMakingFor = self;
    const auto restore = qScopeGuard([m, outer] { m->FMakingFor = outer; });
    m->OnMakeChildren(self);
}

int TQzVirtualNode::Level() const
{
    // The invisible root counts as -1, so a top-level node, whose one ancestor is the root, gets 0
    // and its children get 1.
    int level = -1;
    for (const TQzVirtualNode* p = FParent; p; p = p->FParent)
        ++level;
    return level;
}

TQzTreeModel::TQzTreeModel(QObject* parent)
    : QAbstractItemModel(parent), FStore(std::make_unique<TQzNodeStore>()), FRoot(std::make_unique<TQzVirtualNode>())
{
    FRoot->FModel = this;
}

// Defaulted here rather than in the header because destroying FStore needs the complete
// TQzNodeStore, which is defined above.
TQzTreeModel::~TQzTreeModel() = default;

void TQzTreeModel::SetColumns(const QStringList& captions)
{
    const int oldCount = columnCount();
    const int newCount = std::max<int>(1, static_cast<int>(captions.size()));
    // Qt has no plain signal for a header whose column count jumps, so a changed count goes out as
    // a reset. The count never falls below 1, so going from no captions to one is only a header
    // change. Inside an update the pending reset covers both cases.
    if (FUpdateCount == 0 && newCount != oldCount) {
        beginResetModel();
        FColumns = captions;
        endResetModel();
        return;
    }
    FColumns = captions;
    if (FUpdateCount == 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, newCount - 1);
}

QString TQzTreeModel::Text(PVirtualNode node, int column) const
{
    if (!node || node->IsRoot() || !OnGetText)
        return QString();
    return OnGetText(node, column);
}

PVirtualNode TQzTreeModel::AddChild(PVirtualNode parent, TObject* data)
{
    return InsertNode(parent ? parent : FRoot.get(), TVTNodeAttachMode::amAddChildLast, data);
}

void TQzTreeModel::ReserveChildren(PVirtualNode parent, int count)
{
    if (!parent)
        parent = FRoot.get();
    // The count comes on top of the children already there: 10 present and 500 asked for reserves
    // room for 510. This affects capacity only; no node is made and no view is told.
    if (count > 0 && parent->FModel == this)
        parent->FChildren.reserve(parent->FChildren.size() + static_cast<size_t>(count));
}

void TQzTreeModel::SetChildrenToCome(PVirtualNode node, int note)
{
    // A node that already has children is left alone, and so is the root, so the flag and a filled
    // child list do not start out together. No signal is sent.
    if (node && !node->IsRoot() && node->FModel == this && node->FChildren.empty()) {
        node->FChildrenToCome = true;
        node->FChildrenToComeNote = note;
    }
}

namespace {

/// Where a node attached to `target` in `mode` goes: its parent and its row there. False where the mode
/// places nothing (nowhere, or beside the invisible root).
bool AttachPlace(PVirtualNode target, TVTNodeAttachMode mode, PVirtualNode& parent, int& row)
{
    parent = target;
    row = 0;
    switch (mode) {
    case TVTNodeAttachMode::amInsertBefore:
    case TVTNodeAttachMode::amInsertAfter:
        if (target->IsRoot())
            return false;
        parent = target->Parent();
        // With the target at row 3, inserting before gives row 3 and inserting after gives row 4.
        row = target->Index() + (mode == TVTNodeAttachMode::amInsertAfter ? 1 : 0);
        return true;
    case TVTNodeAttachMode::amAddChildFirst: return true;
    // ChildCount makes children still to come, so the new node lands behind them.
    case TVTNodeAttachMode::amAddChildLast: row = target->ChildCount(); return true;
    case TVTNodeAttachMode::amNoWhere: return false;
    }
    return false;
}

} // namespace

// The model keeps ownership and the caller gets a plain pointer, valid until the node is deleted.
// A null target means the root, and null comes back where the mode places nothing.
PVirtualNode TQzTreeModel::InsertNode(PVirtualNode target, TVTNodeAttachMode mode, TObject* data)
{
    if (!target)
        target = FRoot.get();
    PVirtualNode parent = nullptr;
    int row = 0;
    if (!AttachPlace(target, mode, parent, row))
        return nullptr;
    // The children still to come are made first: the new one goes among them.
    (void)parent->ChildCount();
    std::unique_ptr<TQzVirtualNode> node(new (FStore->Take()) TQzVirtualNode);
    node->FStore = FStore.get();
    node->Data = data;
    node->FParent = parent;
    node->FModel = this;
    PVirtualNode raw = node.get();
    // Silent inside an update, where the reset tells the views, and while this parent's children
    // are being made on demand.
    const bool announce = FUpdateCount == 0 && parent != FMakingFor;
    if (announce)
        beginInsertRows(IndexOf(parent), row, row);
    parent->FChildren.insert(parent->FChildren.begin() + row, std::move(node));
    // Done before endInsertRows, since views ask for indexes as soon as that signal arrives and
    // these take their rows from FIndex.
    Reindex(parent, row);
    if (announce)
        endInsertRows();
    return raw;
}

// Emits NodeDeleting for a whole subtree, children before their parent, while the nodes are still
// in place. Children not yet made are not announced. A connected slot must not add or remove
// nodes, because the loop walks the child list directly.
void TQzTreeModel::AnnounceDeleting(PVirtualNode node)
{
    // Without a listener the walk over a possibly large subtree is skipped.
    if (!isSignalConnected(QMetaMethod::fromSignal(&TQzTreeModel::NodeDeleting)))
        return;
    for (auto& c : node->FChildren)
        AnnounceDeleting(c.get());
    if (!node->IsRoot())
        Q_EMIT NodeDeleting(node);
}

void TQzTreeModel::DeleteNode(PVirtualNode node)
{
    if (!node || node->IsRoot() || node->FModel != this)
        return;
    PVirtualNode parent = node->FParent;
    const int row = node->FIndex;
    AnnounceDeleting(node);
    const bool announce = FUpdateCount == 0;
    if (announce)
        beginRemoveRows(IndexOf(parent), row, row);
    // Taken out first, freed after the rows are announced removed, so views never see a freed node.
    std::unique_ptr<TQzVirtualNode> owned = std::move(parent->FChildren[row]);
    parent->FChildren.erase(parent->FChildren.begin() + row);
    Reindex(parent, row);
    if (announce)
        endRemoveRows();
}

void TQzTreeModel::DeleteChildren(PVirtualNode node)
{
    if (!node)
        node = FRoot.get();
    // Children that were never made are dropped as well: with the flag cleared, a later count does
    // not bring them back.
    node->FChildrenToCome = false;
    if (node->FChildren.empty())
        return;
    for (auto& c : node->FChildren)
        AnnounceDeleting(c.get());
    const bool announce = FUpdateCount == 0;
    if (announce)
        beginRemoveRows(IndexOf(node), 0, node->ChildCount() - 1);
    // Declared outside the announcement, so the nodes are freed when the method returns, after the
    // views have been told the rows are gone.
    std::vector<std::unique_ptr<TQzVirtualNode>> gone;
    gone.swap(node->FChildren);
    if (announce)
        endRemoveRows();
}

void TQzTreeModel::Clear()
{
    // Announced before the reset begins, while the tree is still whole.
    AnnounceDeleting(FRoot.get());
    const bool announce = FUpdateCount == 0;
    if (announce)
        beginResetModel();
    FRoot->FChildren.clear();
    if (announce)
        endResetModel();
}

// Returns true when the node ends up in the asked place, even if it was there already, and false
// when the move is not possible. The node keeps its address, so pointers to it stay valid.
bool TQzTreeModel::MoveTo(PVirtualNode node, PVirtualNode target, TVTNodeAttachMode mode)
{
    if (!node || node->IsRoot() || !target || node == target)
        return false;
    // Only within this model: a node's memory belongs to the model that made it.
    if (node->FModel != this || target->FModel != this)
        return false;
    PVirtualNode newParent = nullptr;
    int row = 0;
    if (!AttachPlace(target, mode, newParent, row))
        return false;
    (void)newParent->ChildCount(); // its children to come first: the node goes among them
    // A node cannot go into its own subtree.
    for (PVirtualNode p = newParent; p; p = p->FParent)
        if (p == node)
            return false;
    PVirtualNode oldParent = node->FParent;
    const int oldRow = node->FIndex;
    // Before itself and directly after itself both mean no change. beginMoveRows would refuse such
    // a move, so it is answered here.
    if (oldParent == newParent && (row == oldRow || row == oldRow + 1))
        return true;
    const bool announce = FUpdateCount == 0;
    if (announce && !beginMoveRows(IndexOf(oldParent), oldRow, oldRow, IndexOf(newParent), row))
        return false;
    std::unique_ptr<TQzVirtualNode> owned = std::move(oldParent->FChildren[oldRow]);
    oldParent->FChildren.erase(oldParent->FChildren.begin() + oldRow);
    // The target row was counted with the node still in the list, as beginMoveRows expects. Moving
    // row 1 to after row 3 gives target row 4, which becomes 3 once the node is taken out.
    if (oldParent == newParent && row > oldRow)
        --row;
    owned->FParent = newParent;
    newParent->FChildren.insert(newParent->FChildren.begin() + row, std::move(owned));
    Reindex(oldParent, 0);
    if (newParent != oldParent)
        Reindex(newParent, 0);
    if (announce)
        endMoveRows();
    return true;
}

int TQzTreeModel::CompareNodes(PVirtualNode a, PVirtualNode b, int column) const
{
    if (OnCompareNodes)
        return OnCompareNodes(a, b, column);
    return TQzVirtualTreeUtils::CompareTextAscii(Text(a, column), Text(b, column));
}

void TQzTreeModel::SortLevel(PVirtualNode parent, int column, Qt::SortOrder order, bool recursive)
{
    (void)parent->ChildCount(); // children to come are made to be sorted
    auto& kids = parent->FChildren;
    if (kids.size() > 1) {
        // Texts are read once per node, not once per comparison, unless the form compares itself.
        if (!OnCompareNodes) {
            // The nodes are moved out of the child list together with their texts, so the list
            // holds null entries until they are put back. OnGetText must therefore not look at a
            // node's siblings while this runs.
            std::vector<std::pair<QString, std::unique_ptr<TQzVirtualNode>>> keyed;
            keyed.reserve(kids.size());
            for (auto& k : kids) {
                QString t = Text(k.get(), column);
                keyed.emplace_back(std::move(t), std::move(k));
            }
            std::stable_sort(keyed.begin(), keyed.end(), [order](const auto& x, const auto& y) {
                const int c = TQzVirtualTreeUtils::CompareTextAscii(x.first, y.first);
                // Descending order turns the test round instead of reversing the result, so with
                // the stable sort equal rows keep their previous order in both directions.
                return order == Qt::AscendingOrder ? c < 0 : c > 0;
            });
            for (size_t i = 0; i < kids.size(); ++i)
                kids[i] = std::move(keyed[i].second);
        } else {
            std::stable_sort(kids.begin(), kids.end(), [&](const auto& x, const auto& y) {
                const int c = OnCompareNodes(x.get(), y.get(), column);
                return order == Qt::AscendingOrder ? c < 0 : c > 0;
            });
        }
        Reindex(parent, 0);
    }
    // HasChildNodes also counts children to come, so a recursive sort makes the whole subtree
    // below the parent.
    if (recursive)
        for (auto& k : kids)
            if (k->HasChildNodes())
                SortLevel(k.get(), column, order, true);
}

void TQzTreeModel::SortChildren(PVirtualNode parent, int column, Qt::SortOrder order, bool recursive)
{
    if (!parent)
        parent = FRoot.get();
    const bool announce = FUpdateCount == 0;
    QList<QPersistentModelIndex> parents;
    // An empty list tells the views that the whole layout may change, which fits a recursive sort
    // or one at the top level.
    if (!recursive && !parent->IsRoot())
        parents << QPersistentModelIndex(IndexOf(parent));
    QModelIndexList before;
    std::vector<PVirtualNode> nodes;
    if (announce) {
        Q_EMIT layoutAboutToBeChanged(parents, QAbstractItemModel::VerticalSortHint);
        // Read after the signal, because views may create persistent indexes in answer to it. The
        // nodes are noted before sorting, since the old rows mean nothing afterwards.
        before = persistentIndexList();
        nodes.reserve(before.size());
        for (const QModelIndex& i : before)
            nodes.push_back(NodeAt(i));
    }
    SortLevel(parent, column, order, recursive);
    if (announce) {
        QModelIndexList after;
        after.reserve(before.size());
        // Each persistent index follows its node: if the node of row 0 was sorted to row 4, its
        // index now says row 4, and selection and expanded state stay with it.
        for (int i = 0; i < before.size(); ++i)
            after << createIndex(nodes[i]->FIndex, before[i].column(), nodes[i]);
        changePersistentIndexList(before, after);
        Q_EMIT layoutChanged(parents, QAbstractItemModel::VerticalSortHint);
    }
}

void TQzTreeModel::sort(int column, Qt::SortOrder order)
{
    // Qt passes column -1 for no sorting; the rows then keep their present order.
    if (column < 0 || column >= columnCount())
        return;
    SortChildren(FRoot.get(), column, order, true);
}

// Calls can be nested, and only the outermost pair opens and closes the reset. Each call needs its
// EndUpdate, or the model stays silent. A reset invalidates persistent indexes, so views lose
// their selection.
void TQzTreeModel::BeginUpdate()
{
    if (FUpdateCount++ == 0)
        beginResetModel();
}

void TQzTreeModel::EndUpdate()
{
    // A surplus call is ignored, so the count cannot go below zero.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        endResetModel();
}

void TQzTreeModel::InvalidateNode(PVirtualNode node)
{
    if (!node || node->IsRoot() || FUpdateCount > 0)
        return;
    Q_EMIT dataChanged(IndexOf(node, 0), IndexOf(node, columnCount() - 1));
}

QModelIndex TQzTreeModel::IndexOf(PVirtualNode node, int column) const
{
    // The root becomes the invalid index, which is how Qt names the parent of top-level rows.
    if (!node || node->IsRoot() || node->FModel != this)
        return QModelIndex();
    return createIndex(node->FIndex, column, node);
}

// For indexes from outside: one that is invalid or belongs to another model gives null, whereas
// NodeAt takes an invalid index as the root and does not check the model.
PVirtualNode TQzTreeModel::NodeOf(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return NodeAt(index);
}

PVirtualNode TQzTreeModel::NodeAt(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<PVirtualNode>(index.internalPointer()) : FRoot.get();
}

// FIndex repeats the position in the child list, so each change of that list must be followed by
// this, from the first row that shifted. Inserting at the front renumbers all the siblings.
void TQzTreeModel::Reindex(PVirtualNode parent, int from)
{
    for (size_t i = size_t(std::max(from, 0)); i < parent->FChildren.size(); ++i)
        parent->FChildren[i]->FIndex = int(i);
}

// Visits everything below the start node, parents before children, but not the start node itself.
// Asking for ChildCount makes the children to come at every level. A false from the visit ends the
// whole walk and is passed on.
bool TQzTreeModel::ForEachNode(PVirtualNode from, const std::function<bool(PVirtualNode)>& visit)
{
    if (!from)
        return true;
    // By index: a visit may make the children to come of the node it is given, never its siblings.
    for (int i = 0; i < from->ChildCount(); ++i) {
        PVirtualNode c = from->FChildren[size_t(i)].get();
        if (!visit(c))
            return false;
        if (!ForEachNode(c, visit))
            return false;
    }
    return true;
}

// Like ForEachNode, but reads the child lists directly and so makes nothing. Children that the
// visit itself makes for its node are still walked, because the descent comes after the visit.
bool TQzTreeModel::ForEachMadeNode(PVirtualNode from, const std::function<bool(PVirtualNode)>& visit)
{
    if (!from)
        return true;
    for (size_t i = 0; i < from->FChildren.size(); ++i) {
        PVirtualNode c = from->FChildren[i].get();
        if (!visit(c))
            return false;
        if (!ForEachMadeNode(c, visit))
            return false;
    }
    return true;
}

PVirtualNode TQzTreeModel::NextInTree(PVirtualNode node) const
{
    if (!node)
        return nullptr;
    if (node->ChildCount() > 0)
        return node->FirstChild();
    // Climbs until an ancestor has a next sibling: from the last child of A it goes to B, the row
    // after A. Reaching the root means the end of the tree.
    for (PVirtualNode n = node; n && !n->IsRoot(); n = n->FParent)
        if (PVirtualNode s = n->NextSibling())
            return s;
    return nullptr;
}

PVirtualNode TQzTreeModel::PrevInTree(PVirtualNode node) const
{
    if (!node || node->IsRoot())
        return nullptr;
    PVirtualNode p = node->PrevSibling();
    if (!p)
        return node->FParent->IsRoot() ? nullptr : node->FParent;
    // The row before a node is the deepest last descendant of its previous sibling, not that
    // sibling itself; children to come are made on the way down.
    while (p->ChildCount() > 0)
        p = p->LastChild();
    return p;
}

int TQzTreeModel::TotalCount() const
{
    int n = 0;
    ForEachMadeNode(FRoot.get(), [this, &n](PVirtualNode node) {
        ++n;
        if (node->FChildrenToCome) {
            // The handler's number must cover everything below the node, since the walk finds no
            // children there. Three top-level rows, one of them reporting 10 to come, give 13
            // without making any.
            if (OnCountChildrenToCome)
                n += OnCountChildrenToCome(node);
            else
                (void)node->ChildCount(); // made, then counted as the walk goes into them
        }
        return true;
    });
    return n;
}

QModelIndex TQzTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // Only column 0 has children, the usual Qt convention for trees; rowCount and hasChildren
    // answer the same way.
    if (column < 0 || column >= columnCount() || (parent.isValid() && parent.column() != 0))
        return QModelIndex();
    PVirtualNode p = NodeAt(parent);
    PVirtualNode c = p->Child(row);
    return c ? createIndex(row, column, c) : QModelIndex();
}

QModelIndex TQzTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return QModelIndex();
    PVirtualNode p = NodeAt(child)->FParent;
    if (!p || p->IsRoot())
        return QModelIndex();
    return createIndex(p->FIndex, 0, p);
}

int TQzTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    // Unlike hasChildren, this makes the children to come, because the exact number is needed.
    return NodeAt(parent)->ChildCount();
}

int TQzTreeModel::columnCount(const QModelIndex&) const
{
    return std::max<int>(1, static_cast<int>(FColumns.size()));
}

bool TQzTreeModel::hasChildren(const QModelIndex& parent) const
{
    // Children to come count without being made: a view asks this of every row it lays out.
    if (parent.isValid() && parent.column() != 0)
        return false;
    return NodeAt(parent)->HasChildNodes();
}

QVariant TQzTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    PVirtualNode node = NodeAt(index);
    const int col = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return Text(node, col);
    case Qt::ToolTipRole: return OnGetHint ? QVariant(OnGetHint(node, col)) : QVariant();
    case Qt::DecorationRole:
        if (OnGetIcon) {
            QIcon icon = OnGetIcon(node, col);
            if (!icon.isNull())
                return icon;
        }
        return QVariant();
    case Qt::CheckStateRole:
        if (col == 0 && node->HasCheckBox)
            return static_cast<int>(node->CheckState);
        return QVariant();
    case QzHtmlRole: return OnGetHtml ? QVariant(OnGetHtml(node, col)) : QVariant();
    case QzNodeRole: return QVariant::fromValue(static_cast<void*>(node));
    default: return QVariant();
    }
}

bool TQzTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    PVirtualNode node = NodeAt(index);
    if (role == Qt::EditRole) {
        if (!OnNewText)
            return false;
        // The model stores no text itself. The handler takes the new one, and the signal makes
        // views read the cell again through OnGetText, so they show the right text even if the
        // handler kept the old one.
        OnNewText(node, index.column(), value.toString());
        Q_EMIT dataChanged(index, index);
        return true;
    }
    if (role != Qt::CheckStateRole || index.column() != 0 || !node->HasCheckBox)
        return false;
    // Stored and announced before OnChecked runs, so the handler already finds the new state in
    // the node.
    node->CheckState = static_cast<Qt::CheckState>(value.toInt());
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    if (OnChecked)
        OnChecked(node);
    return true;
}

QVariant TQzTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Tested against the captions rather than columnCount: with no captions there is still one
    // column, but no text for its header.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= FColumns.size())
        return QVariant();
    return FColumns.at(section);
}

Qt::ItemFlags TQzTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0 && NodeAt(index)->HasCheckBox)
        f |= Qt::ItemIsUserCheckable;
    // Asked anew for each index, so whether a cell can be edited may change with the state of its
    // node.
    if (OnEditing && OnEditing(NodeAt(index), index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}
