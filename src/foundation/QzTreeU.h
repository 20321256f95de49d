#pragma once

// The in-memory tree the file and folder model is built on: a node with a caption, an owned list
// of children, a parent, an optional data object and data provider, and a full path computed from
// its ancestors; and the node list that holds a node's children or stands alone (a selection).

#include "foundation/AppBaseException.h"
#include "foundation/QzObjectList.h"
#include "foundation/QzUtils.h"

#include <QString>
#include <functional>
#include <memory>

class TQzTreeNode;
class TQzTreeNodeList;

QUIRE_DECLARE_EXCEPTION(ETreeNodeError, EAppBaseException)

/// How a node object presents itself to tree and list controls.
class IVirtualTreeNodeDataObject
{
public:
    virtual ~IVirtualTreeNodeDataObject() = default;
    virtual QString GetDisplayText(int column) const = 0;
    /// The display text as HTML with every occurrence of the filter text highlighted.
    virtual QString GetHtmlDisplayText(const QString& filterText, int column) const = 0;
    /// The icon's index in the named image list; -1 and an empty name for none.
    virtual int GetImageIndex(QString& imageList, int column) const = 0;
    virtual QString GetFilterText(int column) const = 0;
    virtual QString GetHintText(int column) const = 0;
};

enum class TNodeInsertMode : int { nimUndefined, nimInsertAbove, nimInsertBelow, nimInsertAsLastChild };

/// Receives a node; answers true to go on, false to stop.
using TTreeNodeVisitProc = std::function<bool(TQzTreeNode* node)>;

class TQzTreeNode : public TNonRefCountingObj, public IVirtualTreeNodeDataObject
{
public:
    /// The provider of the node's data (a metadata provider for project nodes); descendants know
    /// its type. Shared: the node holds a counted reference.
    using TDataProvider = std::shared_ptr<void>;

    explicit TQzTreeNode(TDataProvider dataProvider = {}, TObject* dataObj = nullptr, bool ownsDataObj = false);
    ~TQzTreeNode() override;
    TQzTreeNode(const TQzTreeNode&) = delete;
    TQzTreeNode& operator=(const TQzTreeNode&) = delete;

    /// A new node of the same class (the virtual constructor).
    virtual TQzTreeNode* Create(TDataProvider dataProvider, TObject* dataObj, bool ownsDataObj) const;

    bool NeverSetParent() const { return FNeverSetParent; }
    void SetNeverSetParent(bool value) { FNeverSetParent = value; }
    virtual bool Expanded() const { return FExpanded; }
    virtual void SetExpanded(bool value) { FExpanded = value; }
    TObject* DataObj() const { return FDataObj; }
    const TDataProvider& DataProvider() const { return FDataProvider; }
    /// "/" unless set otherwise; an empty delimiter also means "/".
    QString PathDelimiter() const { return FPathDelimiter.isEmpty() ? QStringLiteral("/") : FPathDelimiter; }
    void SetPathDelimiter(const QString& value) { FPathDelimiter = value; }
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& value) { FCaption = value; }
    TQzTreeNode* Parent() const { return FParent; }
    void SetParent(TQzTreeNode* value) { FParent = value; }

    /// The children list, created on first read.
    TQzTreeNodeList* Children();
    /// Replaces the children list (the node takes ownership), freeing the previous one unless it
    /// is the same list.
    void SetChildren(TQzTreeNodeList* list);
    /// True once a children list exists (reading Children() would create one).
    bool HasChildrenList() const;

    /// The path from the top node; computed on every read.
    virtual QString FullPath() const { return CalcFullPathFromTopParent(); }
    /// FullPath() under its accessor's name.
    QString GetFullPath() const { return FullPath(); }
    /// Does nothing in the base.
    virtual void SetFullPath(const QString& value) {}

    QString GetDisplayText(int column) const override;
    QString GetHtmlDisplayText(const QString& filterText, int column) const override;
    int GetImageIndex(QString& imageList, int column) const override;
    QString GetFilterText(int column) const override;
    QString GetHintText(int column) const override;

    /// Copies caption and data provider. With `copyObjectRefs` the node also shows the source's
    /// children; the source keeps owning them, and the copy sees them only while the source lives.
    virtual void CopyValuesFrom(const TQzTreeNode& source, bool copyObjectRefs);
    /// This node or a child (with `recursive` any descendant) whose full path equals the path,
    /// ignoring the case of A to Z; null when none or for an empty path.
    virtual TQzTreeNode* FindByPath(const QString& path, bool recursive);
    /// Whether the node's full path is the path, as FindByPath compares them: ignoring the case of
    /// A to Z here; nodes whose paths name files compare them exactly.
    virtual bool HasPath(const QString& path) const;
    /// Moves the node under a new parent (appended last); false when that is its parent already,
    /// or when the new parent is the node itself or one of its descendants (that would cut the
    /// subtree off the tree into a loop).
    virtual bool MoveTo(TQzTreeNode* newParent);
    /// The node's piece of a path: its caption.
    virtual QString GetCaptionForConstructingPath() const { return FCaption; }
    /// GetCaptionForConstructingPath's length, and the piece appended to `path`, without making the
    /// piece first (a path is made for every row of a large project's tree): a node whose piece is
    /// made of parts overrides both with GetCaptionForConstructingPath.
    virtual qsizetype CaptionForConstructingPathSize() const { return GetCaptionForConstructingPath().size(); }
    virtual void AppendCaptionForConstructingPath(QString& path) const { path += GetCaptionForConstructingPath(); }
    /// True with an empty message in the base; descendants refuse with a message.
    virtual bool CanInsertChild(QString& errorMessage) const;

    int GetChildrenCount(bool recursive = false) const;
    bool HasChildren() const { return GetChildrenCount(false) > 0; }
    QString CalcFullPathFromTopParent() const;
    bool IsTopParent() const { return FParent == nullptr; }
    void FreeChildren();
    bool Contains(TQzTreeNode* node, bool recursive);
    /// Moves the node by `increment` places among its siblings (clamped); false when it stays.
    bool IncreasePosition(int increment);
    int GetIndex() const;
    /// Ancestors minus one: -1 for a top node, 0 for its child.
    int GetLevel() const;
    TQzTreeNode* GetFirstChild() const;
    TQzTreeNode* GetLastChild() const;
    TQzTreeNode* GetNextSibing() const;
    TQzTreeNode* GetPrevSibing() const;
    TQzTreeNode* GetNextSibingOfAnyParent() const;
    /// The last child, its last child and so on; null without children.
    TQzTreeNode* GetBottomMostChild() const;
    /// The next node of a top-down walk.
    TQzTreeNode* GetNextVertically() const;
    /// The node above this one; with `onlyVisibleNodes` collapsed nodes hide their descendants.
    TQzTreeNode* GetPrevVertically(bool onlyVisibleNodes) const;
    TQzTreeNode* GetNodeToSelectIfSelfIsDeleted(bool onlyVisibleNodes) const;
    QString AppendPathDelimIfNotExists(const QString& text) const;
    bool IsParentOrAncestorOf(const TQzTreeNode* node) const;
    /// Post order visits children's subtrees before the children and the node itself last; the
    /// other orders visit nothing. False when the visit function stopped the walk.
    bool IterateTree(const TTreeNodeVisitProc& visit, TNodeVisitOrder order, bool includeSelf);
    bool IterateTree_PostOrder(const TTreeNodeVisitProc& visit, bool includeSelf);

protected:
    /// A new, empty children list bound to this node (descendants return their typed list).
    virtual TQzTreeNodeList* NewChildrenList();
    /// The children list if one exists, without creating it.
    TQzTreeNodeList* ExistingChildren() const;

private:
    bool FNeverSetParent = false;
    bool FExpanded = false;
    TObject* FDataObj = nullptr;
    bool FOwnsDataObj = false;
    TDataProvider FDataProvider;
    QString FPathDelimiter;
    QString FCaption;
    TQzTreeNode* FParent = nullptr;
    // The node's own children. A copy made with object references only borrows the source's list:
    // one owner, so no list is ever freed twice.
    std::shared_ptr<TQzTreeNodeList> FChildren;
    std::weak_ptr<TQzTreeNodeList> FBorrowedChildren;
};

class TQzTreeNodeList : public TQzObjectList
{
public:
    explicit TQzTreeNodeList(bool ownsObjects = true, TQzTreeNode* parent = nullptr);

    TQzTreeNode* Parent() const { return FParent; }
    TQzTreeNode* Items(int index) const { return static_cast<TQzTreeNode*>(TQzObjectList::Items(index)); }
    TQzTreeNode* operator[](int index) const { return Items(index); }
    void SetItems(int index, TQzTreeNode* node);
    TQzTreeNode* First() const { return static_cast<TQzTreeNode*>(TQzObjectList::First()); }
    TQzTreeNode* Last() const { return static_cast<TQzTreeNode*>(TQzObjectList::Last()); }
    /// Removes the node without freeing it.
    TQzTreeNode* Extract(TQzTreeNode* node) { return static_cast<TQzTreeNode*>(TQzObjectList::Extract(node)); }

    /// Appends; a node without parent (and not marked NeverSetParent) gets the list's parent.
    int Add(TQzTreeNode* node);
    /// Inserts, with the same parent rule as Add.
    void Insert(int index, TQzTreeNode* node);

    /// Inserts `node` above or below `anchor`, or as the anchor's last child; the list this is
    /// called on takes no part. Throws when the target parent is missing.
    virtual void InsertNode(TQzTreeNode* anchor, TNodeInsertMode mode, TQzTreeNode* node);
    /// Sets the node's parent to the list's parent and inserts it at the index.
    virtual void InsertNodeByIndex(int index, TQzTreeNode* node);

    /// Appends every node of the source; with `recursive` each node's descendants follow it,
    /// depth first (a flattened tree).
    void AddFromNodeList(TQzTreeNodeList& source, bool recursive);
    /// Sorts with a comparison (negative, 0, positive); with `recursive` every children list too.
    void SortItems(const std::function<int(TQzTreeNode* a, TQzTreeNode* b)>& compare, bool recursive);
    TQzTreeNode* FindByPath(const QString& path, bool recursive);
    QString GetAllCaptionsAsCsv(const QString& delimiter) const;
    QString GetAllFullPaths(bool recursive, const QString& delimiter, int minLength = 0);
    bool IterateItems(const TTreeNodeVisitProc& visit);
    /// Keeps exactly the nodes none of whose ancestors is in the list (a selection reduced to its
    /// top-most nodes, whatever its order). Removed nodes are freed when the list owns them.
    void RemoveChildNodesOfOtherNodes();

protected:
    void notifyAdded(TQzTreeNode* node);

    TQzTreeNode* FParent;
};

namespace QzTreeU {
/// Equality ignoring the case of the letters A to Z only.
bool SameTextAscii(const QString& a, const QString& b);
} // namespace QzTreeU
