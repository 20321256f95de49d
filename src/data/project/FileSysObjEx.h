#pragma once

// The project's file tree: one node per file or folder, rooted at the project folder, each reaching
// its metadata row through the project's metadata provider; and the list of such nodes with counts,
// finders of the special top folders and the sort by display order.

#include "data/DocPropTypes.h"
#include "data/MetadataDb.h"
#include "foundation/QzFileSysObjUtilsU.h"

#include <QString>

#include <memory>
#include <vector>

class IMetadataProvider;
class TFileSysObjExList;

class TFileSysObjEx : public TFileSysObj
{
public:
    /// A node whose metadata row comes from `provider` (none: no row, unless a row is attached);
    /// the provider is also the node's data provider.
    explicit TFileSysObjEx(std::shared_ptr<IMetadataProvider> provider = nullptr, TObject* dataObj = nullptr,
                           bool ownsDataObj = false);
    ~TFileSysObjEx() override;

    /// The node's metadata row: the provider's cached row (created and stored on first read when
    /// missing), shared with the cache; else an attached row (not kept alive by the pointer); else
    /// nullptr. Every metadata test starts with this read.
    std::shared_ptr<TSQLFileMeta> MetaData() const;
    /// MetaData() for a caller that knows the node's full path already (as a walk of a folder does):
    /// the path is not made anew from the node's ancestors.
    std::shared_ptr<TSQLFileMeta> MetaDataAt(const QString& fullPath) const;
    /// Keeps the provider's row of this node, read under the provider's RowStamp() `stamp`: while
    /// the provider says it is still the node's row (no row of it left its path, and the node's path
    /// is the row's), MetaData answers it without looking the path up. For a load, before the node
    /// is shared with other threads; nothing for a node without provider.
    void KeepProviderRow(const std::shared_ptr<TSQLFileMeta>& row, quint32 stamp)
    {
        if (!FProvider)
            return;
        FRow = row;
        FKeptRowStamp = row ? stamp : 0;
    }
    /// The same, taking the handle over (its row's count is not touched).
    void KeepProviderRow(std::shared_ptr<TSQLFileMeta>&& row, quint32 stamp)
    {
        if (!FProvider)
            return;
        FKeptRowStamp = row ? stamp : 0;
        FRow = std::move(row);
    }
    /// Attaches a row (not owned) for a node without provider.
    void SetDataRow(TSQLFileMeta* row)
    {
        // The attached row belongs to whoever attached it: shared without an owner.
        FRow = std::shared_ptr<TSQLFileMeta>(std::shared_ptr<void>(), row);
        FKeptRowStamp = 0;
    }
    const std::shared_ptr<IMetadataProvider>& MetadataProvider() const { return FProvider; }

    TFileSysObjExList* ChildrenEx();
    TFileSysObjEx* ParentEx() const;
    /// The node's name with its extension.
    QString NameWithExt() const { return GetFileNameAndExt(); }
    /// Appends a node as the last child (this node becomes its parent).
    TFileSysObjEx* AddChild(std::unique_ptr<TFileSysObjEx> child);
    /// This node's child (with `aRecursive` any descendant) with that full path, or nullptr.
    TFileSysObjEx* FindByPath(const QString& aFilePath, bool aRecursive) override;
    TFileSysObjEx* FindByPathEx(const QString& aFilePath, bool aRecursive) { return FindByPath(aFilePath, aRecursive); }
    /// The child with exactly that name and extension (names are exact on Linux), or nullptr.
    TFileSysObjEx* FindChildByName(const QString& nameWithExt);
    /// The node at a path relative to this one ("a/b.docx"), walking exact names; this node for "".
    TFileSysObjEx* FindByRelPath(const QString& relPath);

    // ---- metadata tests
    bool InStatus(qint64 aStatusId) const;
    bool LabelIs(qint64 aLabelId) const;
    bool ContainsTag(qint64 aTagId) const;
    bool IsStarred(bool aIsStarred) const;
    bool BreakTypeIs(TDocBreakType aBreakType) const;
    bool IsCardBackground(const QString& aCardBackgroundName, bool aIsDefaultCardBackgroundName) const;

    void FindChildrenByStatus(qint64 aStatusId, TFileSysObjExList& aResultList, bool aRecursive);
    void FindChildrenByLabel(qint64 aLabelId, TFileSysObjExList& aResultList, bool aRecursive);
    void FindChildrenByTag(qint64 aTagId, TFileSysObjExList& aResultList, bool aRecursive);
    void FindChildrenByStarredOrNot(bool aIsStarred, TFileSysObjExList& aResultList, bool aRecursive);
    void FindChildrenByCardBackground(const QString& aName, bool aIsDefault, TFileSysObjExList& aResultList,
                                      bool aRecursive);

    // ---- subtree totals: the node's value (0 without a row) plus every descendant's
    qint64 GetTotalWords();
    qint64 GetTotalTargetWords();
    qint64 GetTotalChars();
    qint64 GetTotalTargetChars();
    qint64 GetTotalPages();
    qint64 GetTotalTargetPages();

    // ---- special top folders and files (names compare without case)
    bool IsSiteRootFolder() const;
    bool IsTrashFolder() const;
    bool IsThemeFolder() const;
    bool IsResearchFolder() const;
    bool IsDocTemplatesFolder() const;
    bool IsSpecialFolder() const;
    bool IsUnderTrashBin() const;
    bool IsTopLevel() const;
    bool IsSiteRootIndexFile() const;
    bool IsGlobalStyleFile() const;
    bool IsSpecialFile() const;
    bool IsInDocTemplatesFolderRoot() const;
    bool IsDefaultFileTemplate() const;
    bool IsDefaultFolderTemplate() const;

    /// Whether the folder holds its default document; the answer is kept until a recheck is forced
    /// or the flag is reset.
    bool IsFolderWithDefaultFile(bool aForceRecheck = false) const;
    void ResetIsFolderWithDefaultFileFlag() { FHasDefaultFile = 0; }
    /// The path whose content is the node's document (a folder's default document for a folder that
    /// has one, except the special folders).
    QString GetRealDocumentContentFilePath(bool aForceRecheck = false) const;
    virtual TFileViewModes GetSupportedFileViewModes() const;
    /// A translated explanation for the two default templates, else empty.
    QString GetSpecialSysObjDescriptiveSynopsis() const;

    // ---- overrides
    bool IsSimulatedFile() const override;
    bool IsEmpty() const override;
    bool CanInsertChild(QString& aErrMsg) const override;
    TQzTreeNode* Create(TDataProvider dataProvider, TObject* dataObj, bool ownsDataObj) const override;
    bool Expanded() const override;
    void SetExpanded(bool value) override;

    /// The shared empty node (stands for "no node" where a reference may not be null).
    static TFileSysObjEx* EmptyNode();
    static void SetAsEmpty(TFileSysObjEx*& aFso) { aFso = EmptyNode(); }

    /// The name of the global styles document of the host ("Global-Styles.dotx" in the Word edition;
    /// empty until the host sets it, and then no file matches).
    static QString GlobalStylesDocName();
    static void SetGlobalStylesDocName(const QString& name);

    /// Fills a node from one path on disk; false when nothing is there.
    static bool LoadSingle(const QString& aPath, TFileSysObj& aFso);

protected:
    TQzTreeNodeList* NewChildrenList() override;

private:
    bool IsTopLevelFolderNamed(const char* name) const;
    template <class Test>
    void FindChildren(TFileSysObjExList& result, bool recursive, const Test& test);
    qint64 SubtreeTotal(int(TSQLFileMeta::*member));

    /// The row kept by KeepProviderRow, if the provider still says it is the node's.
    std::shared_ptr<TSQLFileMeta> KeptRowAt(const QString& fullPath) const;

    std::shared_ptr<IMetadataProvider> FProvider;
    /// Without provider, the attached row (no owner); with one, the row KeepProviderRow kept (shared
    /// with the provider's cache), answered only while FKeptRowStamp holds (0: none kept).
    std::shared_ptr<TSQLFileMeta> FRow;
    quint32 FKeptRowStamp = 0;
    mutable char FHasDefaultFile = 0; // 0 not yet computed, 'Y', 'N'
};

class TFileSysObjExList : public TFileSysObjList
{
public:
    using TFileSysObjList::TFileSysObjList;
    TFileSysObjEx* Items(int i) const { return static_cast<TFileSysObjEx*>(TFileSysObjList::Items(i)); }
    TFileSysObjEx* GetItem(int i) const { return Items(i); }

    /// Sorts by display order (no row: 0; a folder's default document outside the website root: -1,
    /// so it comes first; else the row's `DisplayOrder`); with `aRecursive` every child list too.
    void SortByDisplayIndex(bool aRecursive);
    /// What a load knows of a node it just made, at the node's index: its row as its cache holds
    /// it (null: not known) and its name with extension (empty: not known).
    struct TLoadedNode
    {
        const TSQLFileMeta* Row = nullptr;
        QString Name;
    };
    /// SortByDisplayIndex(false) for a list whose parent node's full path is known (a load of a
    /// folder that just listed it): each node's row is read by that path and the node's name, unless
    /// `aNodes` holds it already (past its end nothing is known).
    void SortByDisplayIndexUnder(const QString& aParentPath, const std::vector<TLoadedNode>& aNodes);
    int NumberOfFilesInStatus(qint64 aStatusId) const;
    int NumberOfFilesIsLabel(qint64 aLabelId) const;
    int NumberOfFilesContainTag(qint64 aTagId) const;
    int CountFilesByBreakType(TDocBreakType aBreakType) const;
    TFileSysObjEx* GetFirstFileSysObjEx() const { return Count() ? Items(0) : nullptr; }
    TFileSysObjEx* FindTrashBin() const;
    TFileSysObjEx* FindSiteRootFolder() const;
    TFileSysObjEx* FindResearchFolder() const;
    TFileSysObjEx* FindGlobalStylesFile() const;
    TFileSysObjEx* FindDocTemplatesFolder() const;
    TFileSysObjEx* FindThemeRootFolder() const;

private:
    /// Sorts this list alone; `aParentPath` is the full path of the list's parent node (empty when
    /// not known: each node's path is then made from its ancestors).
    void SortThisByDisplayIndex(const QString& aParentPath, const std::vector<TLoadedNode>* aNodes);
};
