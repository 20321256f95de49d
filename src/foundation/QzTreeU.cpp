/*
 * Builds, edits and walks a tree in memory in which a node reaches down through a list of children
 * and up through a plain parent pointer. Paths, levels and sibling positions are not stored: they
 * are worked out on request from the parent chain and from the node's place in its parent's list.
 * The two links are separate, so code that changes one has to keep the other in step. List Add and
 * Insert fill in a missing parent, while MoveTo and InsertNode set the parent themselves and call
 * the base list directly. Read-only walks go through ExistingChildren, so that looking at a leaf
 * does not create a list for it.
 */
#include "foundation/QzTreeU.h"
#include "foundation/QzStrUtils.h"

#include "foundation/QzAppHooks.h"

#include <QSet>
#include <QVarLengthArray>

#include <algorithm>

namespace QzTreeU {

bool SameTextAscii(const QString& a, const QString& b)
{
    return QzStrUtils::SameTextAscii(a, b);
}

} // namespace QzTreeU

// ---- TQzTreeNode ----

TQzTreeNode::TQzTreeNode(TDataProvider dataProvider, TObject* dataObj, bool ownsDataObj)
    : FDataObj(dataObj), FOwnsDataObj(ownsDataObj), FDataProvider(std::move(dataProvider))
{}

TQzTreeNode::~TQzTreeNode()
{
    // The children go first, while this node and its data object still exist. A borrowed list is
    // not freed here, since the node holds only a weak reference to it.
    FChildren.reset();
    if (FOwnsDataObj)
        delete FDataObj;
}

TQzTreeNode* TQzTreeNode::Create(TDataProvider dataProvider, TObject* dataObj, bool ownsDataObj) const
{
    return new TQzTreeNode(std::move(dataProvider), dataObj, ownsDataObj);
}

// The list owns its nodes and carries this node as parent, which is what lets Add and Insert on it
// link new children back here.
TQzTreeNodeList* TQzTreeNode::NewChildrenList()
{
    return new TQzTreeNodeList(true, this);
}

// The node's own list wins over a borrowed one. The plain pointer returned for a borrowed list
// does not keep it alive: it is good only while the source node keeps that list.
TQzTreeNodeList* TQzTreeNode::ExistingChildren() const
{
    if (FChildren)
        return FChildren.get();
    if (auto borrowed = FBorrowedChildren.lock())
        return borrowed.get();
    return nullptr;
}

bool TQzTreeNode::HasChildrenList() const
{
    return ExistingChildren() != nullptr;
}

TQzTreeNodeList* TQzTreeNode::Children()
{
    if (TQzTreeNodeList* list = ExistingChildren())
        return list;
    // Reached when there is no own list and nothing borrowed is still alive, so only an expired
    // reference is dropped here.
    FBorrowedChildren.reset();
    FChildren.reset(NewChildrenList());
    return FChildren.get();
}

void TQzTreeNode::SetChildren(TQzTreeNodeList* list)
{
    // Resetting the pointer to the list it already holds would free that list and keep a dangling
    // pointer to it.
    if (list && list == FChildren.get())
        return;
    FBorrowedChildren.reset();
    FChildren.reset(list);
}

// Frees the node's own list, but only lets go of a borrowed one, whose nodes stay with the source.
void TQzTreeNode::FreeChildren()
{
    FBorrowedChildren.reset();
    FChildren.reset();
}

QString TQzTreeNode::GetDisplayText(int) const
{
    return FCaption;
}

QString TQzTreeNode::GetHtmlDisplayText(const QString& filterText, int column) const
{
    // The text is escaped before it is marked up: names may hold "<" or "&". Each hit keeps the
    // letters of the name as they are.
    const QString text = GetDisplayText(column);
    QString html;
    qsizetype from = 0;
    // An empty filter would match at every position without moving `from` forward, and the loop
    // would never end.
    if (!filterText.isEmpty()) {
        // Hits do not overlap, as the search resumes behind the last one. For "Banana" and the
        // filter "an", the hits are at 1 and 3: "B" is copied plain, "an" is marked twice, and the
        // final "a" is added after the loop.
        for (qsizetype hit = text.indexOf(filterText, 0, Qt::CaseInsensitive); hit >= 0;
             hit = text.indexOf(filterText, from, Qt::CaseInsensitive)) {
            html += text.mid(from, hit - from).toHtmlEscaped();
            html += QzAppHooks::WrapAsRedSpan(text.mid(hit, filterText.size()).toHtmlEscaped());
            from = hit + filterText.size();
        }
    }
    html += text.mid(from).toHtmlEscaped();
    return QStringLiteral("<p>") + html + QStringLiteral("</p>");
}

int TQzTreeNode::GetImageIndex(QString& imageList, int) const
{
    imageList.clear();
    return -1;
}

QString TQzTreeNode::GetFilterText(int column) const
{
    return GetDisplayText(column);
}

QString TQzTreeNode::GetHintText(int) const
{
    return FullPath();
}

// The parent, the path delimiter and the expanded state stay as they are. Without `copyObjectRefs`
// the children are left alone too.
void TQzTreeNode::CopyValuesFrom(const TQzTreeNode& source, bool copyObjectRefs)
{
    FCaption = source.FCaption;
    FDataProvider = source.FDataProvider;
    // Copying a node onto itself must not get here: its own children would be freed before they
    // could be borrowed.
    if (copyObjectRefs && &source != this) {
        FChildren.reset();
        // When the source is itself borrowing, the reference is passed on, so a copy of a copy
        // depends on the node that owns the list and not on the one in between.
        FBorrowedChildren =
            source.FChildren ? std::weak_ptr<TQzTreeNodeList>(source.FChildren) : source.FBorrowedChildren;
    }
}

// Searches depth first in list order, and the first match wins. The test goes through the virtual
// HasPath, so descendants decide how paths compare; in the base every test builds the node's full
// path anew.
TQzTreeNode* TQzTreeNode::FindByPath(const QString& path, bool recursive)
{
    if (path.isEmpty())
        return nullptr;
    if (HasPath(path))
        return this;
    TQzTreeNodeList* children = ExistingChildren();
    if (!children)
        return nullptr;
    for (TObject* obj : *children) {
        auto* child = static_cast<TQzTreeNode*>(obj);
        if (child->HasPath(path))
            return child;
        if (recursive && child->HasChildren()) {
            if (TQzTreeNode* found = child->FindByPath(path, true))
                return found;
        }
    }
    return nullptr;
}

bool TQzTreeNode::HasPath(const QString& path) const
{
    return QzTreeU::SameTextAscii(FullPath(), path);
}

bool TQzTreeNode::MoveTo(TQzTreeNode* newParent)
{
    // A null parent passes these checks for a node that has one: the node is then taken out of its
    // tree and left without an owner, so the caller has to keep or free it.
    if (newParent == FParent || newParent == this || IsParentOrAncestorOf(newParent))
        return false;
    // Extract removes the node from the old list without freeing it, as Delete on an owning list
    // would.
    if (FParent)
        FParent->Children()->Extract(this);
    FParent = nullptr;
    if (newParent) {
        // The base Add skips the parent rule of the list's own Add, so the parent is set here even
        // for a node marked NeverSetParent.
        newParent->Children()->TQzObjectList::Add(this);
        FParent = newParent;
    }
    return true;
}

bool TQzTreeNode::CanInsertChild(QString& errorMessage) const
{
    errorMessage.clear();
    return true;
}

int TQzTreeNode::GetChildrenCount(bool recursive) const
{
    TQzTreeNodeList* children = ExistingChildren();
    if (!children)
        return 0;
    int count = children->Count();
    // With two children, the first of them holding three leaves, the result is 2 + 3 + 0 = 5. The
    // node itself is not counted.
    if (recursive) {
        for (TObject* obj : *children)
            count += static_cast<TQzTreeNode*>(obj)->GetChildrenCount(true);
    }
    return count;
}

QString TQzTreeNode::CalcFullPathFromTopParent() const
{
    // A top node has no path of its own in the base, which is why its caption stands in for it
    // below.
    if (!FParent)
        return QString();
    // The nodes from this one up to the top, their pieces joined once into a string made at its
    // size: prepending them one by one copied the path again at every level, and making each piece
    // first cost one more string per level (a path is made for every row of a large project's tree).
    QVarLengthArray<const TQzTreeNode*, 16> nodes;
    for (const TQzTreeNode* a = this; a; a = a->FParent)
        nodes.append(a);
    const TQzTreeNode* top = nodes.back();
    // FullPath is virtual, so a descendant used as top node can supply a whole path as the first
    // piece. An empty answer, as in the base, means its caption is used.
    QString topPiece = top->FullPath();
    const bool topByCaption = topPiece.isEmpty();
    const QString delim = PathDelimiter();
    // One delimiter is allowed for per piece, though the last piece gets none. For "Proj", "src"
    // and "a.txt" this reserves 5 + 4 + 6 = 15 for the 14 characters of "Proj/src/a.txt".
    qsizetype size = (topByCaption ? top->CaptionForConstructingPathSize() : topPiece.size()) + delim.size();
    for (qsizetype i = 0; i + 1 < nodes.size(); ++i)
        size += nodes[i]->CaptionForConstructingPathSize() + delim.size();
    QString result;
    result.reserve(size);
    // The nodes were collected from the bottom up, so they are read backwards to start with the
    // top.
    for (qsizetype i = nodes.size() - 1; i >= 1; --i) {
        // Marks where this piece begins. For an empty caption, endsWith would see the delimiter
        // left by the level above; comparing sizes prevents that, so the captions "a", "" and "b"
        // give "a//b".
        const qsizetype before = result.size();
        if (i == nodes.size() - 1 && !topByCaption)
            result += topPiece;
        else
            nodes[i]->AppendCaptionForConstructingPath(result);
        // A piece that ends with the delimiter has it already.
        if (result.size() - before < delim.size() || !result.endsWith(delim))
            result += delim;
    }
    nodes[0]->AppendCaptionForConstructingPath(result);
    return result;
}

bool TQzTreeNode::Contains(TQzTreeNode* node, bool recursive)
{
    // Unlike the other searches, this creates an empty children list where there was none.
    TQzTreeNodeList* children = Children();
    if (children->Contains(node))
        return true;
    if (recursive) {
        for (TObject* obj : *children) {
            if (static_cast<TQzTreeNode*>(obj)->Contains(node, true))
                return true;
        }
    }
    return false;
}

bool TQzTreeNode::IncreasePosition(int increment)
{
    if (!FParent)
        return false;
    TQzTreeNodeList* siblings = FParent->Children();
    const int current = siblings->IndexOf(this);
    int target = current + increment;
    // The target is clamped before the comparison. Among four siblings, index 2 moved by 5 aims at
    // 7 and lands on 3, while index 3 moved by 1 comes back to 3 and counts as no move.
    siblings->EnsureIndexInRange(target);
    if (target == current)
        return false;
    return siblings->MoveObject(current, target);
}

int TQzTreeNode::GetIndex() const
{
    if (!FParent)
        return -1;
    TQzTreeNodeList* siblings = FParent->ExistingChildren();
    return siblings ? siblings->IndexOf(this) : -1;
}

int TQzTreeNode::GetLevel() const
{
    int ancestors = 0;
    for (const TQzTreeNode* a = FParent; a; a = a->FParent)
        ++ancestors;
    return ancestors - 1;
}

TQzTreeNode* TQzTreeNode::GetFirstChild() const
{
    TQzTreeNodeList* children = ExistingChildren();
    return children ? children->First() : nullptr;
}

TQzTreeNode* TQzTreeNode::GetLastChild() const
{
    TQzTreeNodeList* children = ExistingChildren();
    return children ? children->Last() : nullptr;
}

TQzTreeNode* TQzTreeNode::GetNextSibing() const
{
    const int index = GetIndex();
    // Without this test, the -1 of a top node would become 0 below and be used with a null parent.
    // An index of 0 or more also proves that the parent and its list exist.
    if (index < 0)
        return nullptr;
    TQzTreeNodeList* siblings = FParent->ExistingChildren();
    return index + 1 < siblings->Count() ? siblings->Items(index + 1) : nullptr;
}

TQzTreeNode* TQzTreeNode::GetPrevSibing() const
{
    const int index = GetIndex();
    if (index <= 0)
        return nullptr;
    return FParent->ExistingChildren()->Items(index - 1);
}

TQzTreeNode* TQzTreeNode::GetNextSibingOfAnyParent() const
{
    // Climbs until an ancestor has a sibling after it. A top node has no index and so no sibling,
    // which ends the search with null.
    for (const TQzTreeNode* a = FParent; a; a = a->FParent) {
        if (TQzTreeNode* next = a->GetNextSibing())
            return next;
    }
    return nullptr;
}

TQzTreeNode* TQzTreeNode::GetBottomMostChild() const
{
    TQzTreeNode* node = GetLastChild();
    while (node && node->HasChildren())
        node = node->GetLastChild();
    return node;
}

// Child first, then next sibling, then the next sibling of the nearest ancestor that has one. For
// A holding B and C, with D under B, the walk is A, B, D, C, null.
TQzTreeNode* TQzTreeNode::GetNextVertically() const
{
    if (TQzTreeNode* child = GetFirstChild())
        return child;
    if (TQzTreeNode* next = GetNextSibing())
        return next;
    return GetNextSibingOfAnyParent();
}

TQzTreeNode* TQzTreeNode::GetPrevVertically(bool onlyVisibleNodes) const
{
    TQzTreeNode* prev = GetPrevSibing();
    // A first child has its parent directly above it; for a top node this gives null.
    if (!prev)
        return FParent;
    if (!onlyVisibleNodes) {
        // The node just above is the last one in the previous sibling's subtree, or that sibling
        // itself when it is a leaf.
        TQzTreeNode* bottom = prev->GetBottomMostChild();
        return bottom ? bottom : prev;
    }
    // Only what is shown: descend through expanded nodes only, so a collapsed node further down
    // hides its children too.
    TQzTreeNode* node = prev;
    while (node->Expanded() && node->HasChildren())
        node = node->GetLastChild();
    return node;
}

TQzTreeNode* TQzTreeNode::GetNodeToSelectIfSelfIsDeleted(bool onlyVisibleNodes) const
{
    // The node above is either the parent or lies in the previous sibling's subtree, never below
    // this node, so it does not go away with it.
    if (TQzTreeNode* prev = GetPrevVertically(onlyVisibleNodes))
        return prev;
    return GetNextVertically();
}

QString TQzTreeNode::AppendPathDelimIfNotExists(const QString& text) const
{
    const QString delim = PathDelimiter();
    return text.endsWith(delim) ? text : text + delim;
}

// A node does not count as its own ancestor, which is why MoveTo tests for that case separately.
bool TQzTreeNode::IsParentOrAncestorOf(const TQzTreeNode* node) const
{
    if (!node)
        return false;
    for (const TQzTreeNode* a = node->FParent; a; a = a->FParent) {
        if (a == this)
            return true;
    }
    return false;
}

bool TQzTreeNode::IterateTree(const TTreeNodeVisitProc& visit, TNodeVisitOrder order, bool includeSelf)
{
    if (order == TNodeVisitOrder::nvoPostOrder)
        return IterateTree_PostOrder(visit, includeSelf);
    return true;
}

bool TQzTreeNode::IterateTree_PostOrder(const TTreeNodeVisitProc& visit, bool includeSelf)
{
    if (TQzTreeNodeList* children = ExistingChildren()) {
        for (int i = 0; i < children->Count(); ++i) {
            TQzTreeNode* child = children->Items(i);
            // The child's subtree is walked without the child itself, which is visited right
            // after, so it is not seen twice. For A holding B and C, with D under B, the order is
            // D, B, C, and then A if asked for.
            if (child->HasChildren() && !child->IterateTree_PostOrder(visit, false))
                return false;
            if (!visit(child))
                return false;
        }
    }
    if (includeSelf)
        visit(this);
    return true;
}

// ---- TQzTreeNodeList ----

TQzTreeNodeList::TQzTreeNodeList(bool ownsObjects, TQzTreeNode* parent) : TQzObjectList(ownsObjects), FParent(parent) {}

// A parent already set is kept, so gathering nodes of a tree in a second list, such as a
// selection, leaves their place in the tree unchanged.
void TQzTreeNodeList::notifyAdded(TQzTreeNode* node)
{
    if (node && FParent && !node->NeverSetParent() && !node->Parent())
        node->SetParent(FParent);
}

void TQzTreeNodeList::SetItems(int index, TQzTreeNode* node)
{
    TQzObjectList::SetItems(index, node);
    notifyAdded(node);
}

int TQzTreeNodeList::Add(TQzTreeNode* node)
{
    const int index = TQzObjectList::Add(node);
    notifyAdded(node);
    return index;
}

void TQzTreeNodeList::Insert(int index, TQzTreeNode* node)
{
    TQzObjectList::Insert(index, node);
    notifyAdded(node);
}

void TQzTreeNodeList::InsertNode(TQzTreeNode* anchor, TNodeInsertMode mode, TQzTreeNode* node)
{
    TQzTreeNode* targetParent = nullptr;
    int index = 0;
    if (mode == TNodeInsertMode::nimInsertAbove || mode == TNodeInsertMode::nimInsertBelow) {
        targetParent = anchor ? anchor->Parent() : nullptr;
        // The new node takes the anchor's index to stand above it, or the one after to stand
        // below: with the anchor at 2, that is 2 or 3.
        if (targetParent)
            index = anchor->GetIndex() + (mode == TNodeInsertMode::nimInsertBelow ? 1 : 0);
    } else {
        // Any other mode ends up here, nimUndefined included, and appends to the anchor's
        // children.
        targetParent = anchor;
        if (targetParent)
            index = targetParent->GetChildrenCount(false);
    }
    if (!targetParent)
        throw ETreeNodeError(QStringLiteral("parentFso is nil in TQzTreeNodeList.InsertNode!"));
    // The parent is set whatever it was before, and the base Insert then skips the parent rule.
    // The node is not taken out of a list that already holds it; that is up to the caller.
    node->SetParent(targetParent);
    targetParent->Children()->TQzObjectList::Insert(index, node);
}

void TQzTreeNodeList::InsertNodeByIndex(int index, TQzTreeNode* node)
{
    node->SetParent(FParent);
    TQzObjectList::Insert(index, node);
}

void TQzTreeNodeList::AddFromNodeList(TQzTreeNodeList& source, bool recursive)
{
    // Adding a list to itself would make it grow as fast as it is read, and the loop would not
    // end.
    if (&source == this)
        return;
    checkNotDoublyOwned(source, "AddFromNodeList");
    for (int i = 0; i < source.Count(); ++i) {
        TQzTreeNode* node = source.Items(i);
        // The nodes themselves are added, not copies. A source of A and D, with B and C under A,
        // gives A, B, C, D when recursive, and nodes that have a parent keep it.
        Add(node);
        if (recursive && node->HasChildren())
            AddFromNodeList(*node->Children(), true);
    }
}

void TQzTreeNodeList::SortItems(const std::function<int(TQzTreeNode* a, TQzTreeNode* b)>& compare, bool recursive)
{
    // The comparison answers with a sign but Sort wants "comes before", so only a negative result
    // counts. The casts let the caller's function take the non-const nodes it expects.
    Sort([&compare](const TObject* a, const TObject* b) {
        return compare(const_cast<TQzTreeNode*>(static_cast<const TQzTreeNode*>(a)),
                       const_cast<TQzTreeNode*>(static_cast<const TQzTreeNode*>(b)))
            < 0;
    });
    if (recursive) {
        for (int i = 0; i < Count(); ++i) {
            if (Items(i)->HasChildren())
                Items(i)->Children()->SortItems(compare, true);
        }
    }
}

TQzTreeNode* TQzTreeNodeList::FindByPath(const QString& path, bool recursive)
{
    for (int i = 0; i < Count(); ++i) {
        TQzTreeNode* node = Items(i);
        if (node->HasPath(path))
            return node;
        if (recursive && node->HasChildren()) {
            if (TQzTreeNode* found = node->FindByPath(path, true))
                return found;
        }
    }
    return nullptr;
}

QString TQzTreeNodeList::GetAllCaptionsAsCsv(const QString& delimiter) const
{
    QStringList pieces;
    for (int i = 0; i < Count(); ++i)
        pieces << Items(i)->GetCaptionForConstructingPath();
    // The captions are joined as they are: one that holds the delimiter is not quoted.
    return pieces.join(delimiter);
}

QString TQzTreeNodeList::GetAllFullPaths(bool recursive, const QString& delimiter, int minLength)
{
    QString result;
    for (int i = 0; i < Count(); ++i) {
        TQzTreeNode* node = Items(i);
        const QString path = node->FullPath();
        // The length limit applies to each path by itself, and 0 turns it off. The descendants of
        // a node whose path is too short are still looked at.
        if (minLength == 0 || path.size() >= minLength) {
            if (!result.isEmpty())
                result += delimiter;
            result += path;
        }
        if (recursive && node->HasChildren()) {
            const QString sub = node->Children()->GetAllFullPaths(true, delimiter, minLength);
            if (!sub.isEmpty())
                result += delimiter + sub;
        }
    }
    return result;
}

bool TQzTreeNodeList::IterateItems(const TTreeNodeVisitProc& visit)
{
    for (int i = 0; i < Count(); ++i) {
        if (!visit(Items(i)))
            return false;
    }
    return true;
}

void TQzTreeNodeList::RemoveChildNodesOfOtherNodes()
{
    if (Count() < 2)
        return;
    QSet<const TQzTreeNode*> members;
    for (int i = 0; i < Count(); ++i)
        members.insert(Items(i));
    // Decided against the original membership, so the order of the selection does not matter.
    std::vector<bool> nested(size_t(Count()), false);
    for (int i = 0; i < Count(); ++i) {
        // Follows the parent pointers all the way up, so a node is also dropped when only a
        // distant ancestor is listed. With C under B under A and a list of C and A, C is marked
        // although B is absent.
        for (const TQzTreeNode* a = Items(i)->Parent(); a; a = a->Parent()) {
            if (members.contains(a)) {
                nested[size_t(i)] = true;
                break;
            }
        }
    }
    // Going from the end keeps the lower indexes, and with them the marks, matched to their nodes
    // while entries are removed.
    for (int i = Count() - 1; i >= 0; --i) {
        if (nested[size_t(i)])
            Delete(i);
    }
}
