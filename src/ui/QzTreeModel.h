#pragma once

// The item model under every tree and list of the program. Rows are nodes held by the model; what a
// cell shows comes from callbacks (text, HTML, icon, hint), so that views differ by their callbacks,
// not by model classes. The first data slot of every node is an object reference the owning form
// sets; lookups by data and by property read it.

#include "ui/QzUiTypes.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QStringList>

#include <functional>
#include <memory>
#include <new>
#include <vector>

class TObject;
class TQzTreeModel;
class TQzNodeStore;

/// Where a node's memory goes back when the node is deleted (the model's store of nodes). Reached
/// through a pointer, so that code deleting nodes links without the model's own file.
struct TQzNodeSlotOwner
{
    void (*GiveBack)(TQzNodeSlotOwner* owner, void* slot) = nullptr;
};

/// One row of the tree. The model owns its nodes; a node stays valid until it is deleted.
class TQzVirtualNode
{
public:
    TQzVirtualNode* Parent() const { return FParent; }
    /// The index among its siblings.
    int Index() const { return FIndex; }
    /// Reading a node's children makes them first when they are still to come (see
    /// TQzTreeModel::SetChildrenToCome).
    int ChildCount() const
    {
        if (FChildrenToCome) [[unlikely]]
            MakeChildrenToCome();
        return static_cast<int>(FChildren.size());
    }
    /// The node has children or will have them when read, without making them.
    bool HasChildNodes() const { return FChildrenToCome || !FChildren.empty(); }
    /// Its children are not made yet: they are made when first read.
    bool ChildrenToCome() const { return FChildrenToCome; }
    /// What the owning form noted when it marked the children to come (how many it expected, say),
    /// to tell later whether they are still what it marked.
    int ChildrenToComeNote() const { return FChildrenToComeNote; }
    TQzVirtualNode* Child(int i) const { return i >= 0 && i < ChildCount() ? FChildren[i].get() : nullptr; }
    TQzVirtualNode* FirstChild() const { return Child(0); }
    TQzVirtualNode* LastChild() const { return Child(ChildCount() - 1); }
    TQzVirtualNode* NextSibling() const { return FParent ? FParent->Child(FIndex + 1) : nullptr; }
    TQzVirtualNode* PrevSibling() const { return FParent ? FParent->Child(FIndex - 1) : nullptr; }
    /// 0 for a child of the root; -1 for the root itself.
    int Level() const;
    bool IsRoot() const { return FParent == nullptr; }

    /// The object of the first data slot (not owned; may be null).
    TObject* Data = nullptr;
    /// Row height in pixels; 0 means the tree's default height.
    int Height = 0;
    /// The height has been measured since it was last reset.
    bool HeightMeasured = false;
    /// Check box state, shown when `HasCheckBox`.
    Qt::CheckState CheckState = Qt::Unchecked;
    bool HasCheckBox = false;
    /// Free room for the owning form (a kind, a flag set, an id).
    qint64 Tag = 0;

    /// A node's memory comes from its model's store (a tree of tens of thousands of rows is one
    /// allocation per block of nodes, not one per node); `delete` gives it back there.
    void operator delete(TQzVirtualNode* node, std::destroying_delete_t)
    {
        TQzNodeSlotOwner* store = node->FStore;
        node->~TQzVirtualNode();
        if (store)
            store->GiveBack(store, node);
        else
            ::operator delete(node);
    }

private:
    friend class TQzTreeModel;
    void MakeChildrenToCome() const;
    TQzVirtualNode* FParent = nullptr;
    int FIndex = 0;
    bool FChildrenToCome = false;
    int FChildrenToComeNote = 0;
    std::vector<std::unique_ptr<TQzVirtualNode>> FChildren;
    TQzTreeModel* FModel = nullptr;
    /// The store the node's memory came from; null for the root, made with the global `new`.
    TQzNodeSlotOwner* FStore = nullptr;
};

using PVirtualNode = TQzVirtualNode*;

/// Role under which a cell's HTML snippet is read.
inline constexpr int QzHtmlRole = Qt::UserRole + 1;
/// Role under which the node pointer of a row is read.
inline constexpr int QzNodeRole = Qt::UserRole + 2;

class TQzTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    using TTextFunc = std::function<QString(PVirtualNode node, int column)>;
    using TIconFunc = std::function<QIcon(PVirtualNode node, int column)>;
    /// Negative, zero or positive like a string comparison.
    using TCompareFunc = std::function<int(PVirtualNode a, PVirtualNode b, int column)>;

    explicit TQzTreeModel(QObject* parent = nullptr);
    ~TQzTreeModel() override;

    // Cell callbacks.
    TTextFunc OnGetText;
    TTextFunc OnGetHtml;
    TTextFunc OnGetHint;
    TIconFunc OnGetIcon;
    /// In-place editing: a cell is editable when OnEditing answers true; an edit's text arrives in
    /// OnNewText. A check box change arrives in OnChecked after the state is stored.
    std::function<bool(PVirtualNode node, int column)> OnEditing;
    std::function<void(PVirtualNode node, int column, const QString& text)> OnNewText;
    std::function<void(PVirtualNode node)> OnChecked;
    /// Used by sorting; without it texts compare with the ASCII case-insensitive rule.
    TCompareFunc OnCompareNodes;
    /// Makes the children of a node marked with SetChildrenToCome, with AddChild, the first time
    /// anything reads them (a view showing the node's rows, a walk, a look-up): a tree of hundreds
    /// of thousands of rows is shown without making the rows of folders no one opened.
    std::function<void(PVirtualNode node)> OnMakeChildren;
    /// How many nodes the children still to come of a node, and theirs, will be (TotalCount counts
    /// them without making them); without it they are made to be counted.
    std::function<int(PVirtualNode node)> OnCountChildrenToCome;

    /// Header captions; their number is the column count (at least one column is reported).
    void SetColumns(const QStringList& captions);
    const QStringList& Columns() const { return FColumns; }
    /// The number of header columns the tree declares (0 when none were set).
    int HeaderColumnCount() const { return static_cast<int>(FColumns.size()); }

    PVirtualNode RootNode() const { return FRoot.get(); }
    /// The text of a cell through OnGetText (empty for a null node or the root).
    QString Text(PVirtualNode node, int column) const;

    PVirtualNode AddChild(PVirtualNode parent, TObject* data = nullptr);
    /// Makes room for `count` children of `parent` in one step, before adding them one by one.
    void ReserveChildren(PVirtualNode parent, int count);
    /// Marks a node that has no children yet as having children to come: OnMakeChildren makes them
    /// when they are first read. Its row shows as one with children meanwhile.
    void SetChildrenToCome(PVirtualNode node, int note = 0);
    /// Inserts a new node relative to `target` (amInsertBefore/After: a sibling; amAddChild*: a child).
    PVirtualNode InsertNode(PVirtualNode target, TVTNodeAttachMode mode, TObject* data = nullptr);
    /// Deletes the node with its subtree; the siblings after it move up.
    void DeleteNode(PVirtualNode node);
    void DeleteChildren(PVirtualNode node);
    void Clear();
    /// Moves `node` to `target` by `mode`. A move into the node's own subtree, or onto itself, does
    /// nothing and gives false.
    bool MoveTo(PVirtualNode node, PVirtualNode target, TVTNodeAttachMode mode);
    /// Sorts the children of `parent` by `column` (stable), recursively when asked.
    void SortChildren(PVirtualNode parent, int column, Qt::SortOrder order, bool recursive);
    int CompareNodes(PVirtualNode a, PVirtualNode b, int column) const;

    /// Between BeginUpdate and EndUpdate structural changes are announced as one reset (a fill of
    /// thousands of rows then costs no per-row signal). Views lose expansion and selection.
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return FUpdateCount > 0; }

    /// Tells the views that the cells of the node changed (all columns).
    void InvalidateNode(PVirtualNode node);

    QModelIndex IndexOf(PVirtualNode node, int column = 0) const;
    PVirtualNode NodeOf(const QModelIndex& index) const;
    /// Every node below `from` (not itself) in tree order (pre-order), calling `visit` until it says stop.
    /// Children still to come are made on the way.
    static bool ForEachNode(PVirtualNode from, const std::function<bool(PVirtualNode)>& visit);
    /// The same over the nodes made so far only: for a walk that must not read the nodes' objects
    /// (they may be gone until the rows are matched again) or has nothing to do with rows to come.
    static bool ForEachMadeNode(PVirtualNode from, const std::function<bool(PVirtualNode)>& visit);
    /// The next node in tree order (pre-order), null after the last.
    PVirtualNode NextInTree(PVirtualNode node) const;
    PVirtualNode PrevInTree(PVirtualNode node) const;
    int TotalCount() const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

Q_SIGNALS:
    /// A node is about to be deleted (also for each node of a deleted subtree, and on Clear).
    void NodeDeleting(PVirtualNode node);

private:
    PVirtualNode NodeAt(const QModelIndex& index) const;
    void Reindex(PVirtualNode parent, int from);
    void AnnounceDeleting(PVirtualNode node);
    void SortLevel(PVirtualNode parent, int column, Qt::SortOrder order, bool recursive);

    /// Declared before the root: the nodes go back to it while the root's subtree is destroyed.
    std::unique_ptr<TQzNodeStore> FStore;
    std::unique_ptr<TQzVirtualNode> FRoot;
    QStringList FColumns;
    int FUpdateCount = 0;
    /// The node whose children to come are being made: their rows are not announced (no view has
    /// seen them yet; it learns their number when it first asks for it).
    PVirtualNode FMakingFor = nullptr;
    friend class TQzVirtualNode;
};
