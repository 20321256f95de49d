#pragma once

// Tree nodes that stand for files and folders: name, extension, parent folder and the folder
// listing's entry; lists of them with the sort orders of the views and file filters; loading a
// folder into a list; and a move on disk with checks that never replaces an existing target.

#include "foundation/QzFileUtils.h"
#include "foundation/QzTreeU.h"

#include <QString>
#include <QStringList>
#include <functional>

class TFileSysObjList;

QUIRE_DECLARE_EXCEPTION(EFileSysObjError, EAppBaseException)

enum class TFileSortKind : int {
    fskSortByFileNameAlphabeticaly,
    fskSortByFileNameLikeExplorer,
    fskSortByFullNameLikeExplorer,
    fskSortByFullName_FileFirst,
    fskSortByModTime
};

enum class TFileSysObjType : int { ftFile, ftDir };
/// A set of TFileSysObjType: bit n for ordinal n. Empty means both.
using TFileSysObjTypes = int;
constexpr TFileSysObjTypes FileSysObjTypeBit(TFileSysObjType t)
{
    return 1 << static_cast<int>(t);
}

/// Filters entries while a folder loads: clear `accepted` to skip the entry (and its content).
using TOnAcceptFileSysObjProc = std::function<void(const QString& fullPath, const TSearchRec& rec, bool& accepted)>;

class TFileSysObj : public TQzTreeNode
{
public:
    explicit TFileSysObj(TDataProvider dataProvider = {}, TObject* dataObj = nullptr, bool ownsDataObj = false);

    TQzTreeNode* Create(TDataProvider dataProvider, TObject* dataObj, bool ownsDataObj) const override;

    const TSearchRec& Attributes() const { return FSearchRec; }
    /// The name without extension (the node's caption).
    QString FileName() const { return Caption(); }
    void SetFileName(const QString& value) { SetCaption(value); }
    /// With its leading dot; empty for folders.
    const QString& FileExt() const { return FFileExt; }
    void SetFileExt(const QString& value) { FFileExt = value; }
    const QString& ParentFolder() const { return FParentFolder; }
    void SetParentFolder(const QString& value) { FParentFolder = value; }

    /// True when the entry carries the attribute bit (faDirectory, faHidden, ...).
    bool GetAttrFlag(int attr) const { return (FSearchRec.Attr & attr) != 0; }
    bool IsReadOnly() const { return FSearchRec.Attr & faReadOnly; }
    bool IsHidden() const { return FSearchRec.Attr & faHidden; }
    bool IsSystem() const { return FSearchRec.Attr & faSysFile; }
    bool IsDirectory() const { return FSearchRec.Attr & faDirectory; }
    bool IsArchive() const { return FSearchRec.Attr & faArchive; }
    bool IsNormal() const { return FSearchRec.Attr & faNormal; }
    bool IsTemporary() const { return FSearchRec.Attr & faTemporary; }
    bool IsSymLink() const { return FSearchRec.Attr & faSymLink; }

    /// Stores the parent folder and the entry; a folder keeps its whole name and no extension, a
    /// file's extension is the last dotted part of its name.
    void FillFromFileSearchRec(const QString& parentFolder, const TSearchRec& rec);
    /// The same; a file whose extension equals `sharedExt` shares that string, and `sharedExt` becomes
    /// the extension of each file filled (a folder's files mostly have one extension: a load of many
    /// nodes then makes one string for it, not one per node).
    void FillFromFileSearchRec(const QString& parentFolder, const TSearchRec& rec, QString& sharedExt);
    /// Neither a folder nor a link.
    bool IsFile() const { return !(FSearchRec.Attr & (faDirectory | faSymLink)); }
    QString GetFileNameAndExt() const { return FileName() + FFileExt; }
    /// Parent folder, file name and extension from a path.
    void UpdateFileNameRelatedProps(const QString& fullPath);

    /// With a parent the path from the top node; without, parent folder + "/" + name + extension.
    QString FullPath() const override;
    void SetFullPath(const QString& value) override;
    QString GetDisplayText(int column) const override { return GetFileNameAndExt(); }
    QString GetFilterText(int column) const override { return GetFileNameAndExt(); }
    QString GetCaptionForConstructingPath() const override { return GetFileNameAndExt(); }
    qsizetype CaptionForConstructingPathSize() const override { return Caption().size() + FFileExt.size(); }
    void AppendCaptionForConstructingPath(QString& path) const override
    {
        path += Caption();
        path += FFileExt;
    }
    /// A file's identity is its exact path: names that differ only in case are two entries.
    bool HasPath(const QString& path) const override { return FullPath() == path; }

    void CopyValuesFrom(const TQzTreeNode& source, bool copyObjectRefs) override;
    bool MoveTo(TQzTreeNode* newParent) override;

    TQzTreeNode* GetNextForProjectNavigation() const { return GetNextVertically(); }
    TQzTreeNode* GetPrevForProjectNavigation() const { return GetPrevVertically(false); }
    TFileSysObjList* ChildrenAsFsos();
    TFileSysObj* ParentAsFso() const;
    /// True for entries that stand for a file without being one (descendants).
    virtual bool IsSimulatedFile() const { return false; }
    bool IsRealFileOrSimulatedFile() const { return IsFile() || IsSimulatedFile(); }
    /// True for a shared empty node (descendants).
    virtual bool IsEmpty() const { return false; }

protected:
    TQzTreeNodeList* NewChildrenList() override;

private:
    TSearchRec FSearchRec;
    QString FFileExt;
    QString FParentFolder;
};

/// Makes the nodes a folder loads into (the class of the nodes).
using TFileSysObjClass = std::function<TFileSysObj*()>;

class TFileSysObjList : public TQzTreeNodeList
{
public:
    explicit TFileSysObjList(bool ownsObjects = true, TQzTreeNode* parent = nullptr)
        : TQzTreeNodeList(ownsObjects, parent)
    {}

    TFileSysObj* Items(int index) const { return static_cast<TFileSysObj*>(TQzTreeNodeList::Items(index)); }
    TFileSysObj* operator[](int index) const { return Items(index); }
    TFileSysObj* First() const { return static_cast<TFileSysObj*>(TQzTreeNodeList::First()); }
    TFileSysObj* Last() const { return static_cast<TFileSysObj*>(TQzTreeNodeList::Last()); }

    /// The node list's insertion; the node's parent folder then follows its new place.
    void InsertNode(TQzTreeNode* anchor, TNodeInsertMode mode, TQzTreeNode* node) override;

    /// Sorts by the kind (names in natural order); throws for an unknown kind.
    void SortFileSysObjList(TFileSortKind sortKind, bool recursive);
    void SortByFileNameAlphabetically(bool recursive);
    void SortByFileName_LikeWinExplorer(bool recursive);
    void SortByFullNameLikeExplorer(bool recursive);
    void SortByFullName_FilesFirst(bool recursive);
    void SortByModificationTme(bool recursive);

    /// Deletes folders that hold no file, however deep.
    void RemoveFoldersWithoutFiles();
    int GetFileCount() const;
    TFileSysObj* GetFirstFile() const;
    /// Adds each entry's extension unless the list holds it already (ignoring case); folders add "".
    void GetAllDistinctFileExt(QStringList& list, bool recursive);
    QString GetAllFileNamesAsCsv(const QString& delimiter) const;
    void RemoveNonFiles();
    void RemoveNoneFolders();
    /// Appends the source's files (or, when not `realFilesOnly`, its simulated files); with
    /// `recursive` also those below every entry.
    void AddFilesFromList(TFileSysObjList& source, bool realFilesOnly, bool recursive);
};

class TFileSysObjUtils
{
public:
    /// Fills the node from the entry at the path (a trailing "/" ignored); false when nothing is there.
    static bool LoadSingleFileSysObj(const QString& fullPath, TFileSysObj& node);
    /// Appends the folder's entries to the list as parentless nodes (see the class comment); with
    /// `recursive` the content of every sub-folder follows its folder. Links are never followed.
    /// An extension list is matched as a case-sensitive substring test on the entry's extension.
    static void LoadFileSysObjList(const QString& parentFolder, TFileSysObjList& list,
                                   const TOnAcceptFileSysObjProc& onAccept = {}, const QString& extList = QString(),
                                   bool recursive = false, TFileSysObjTypes types = 0,
                                   const TFileSysObjClass& nodeClass = {});
};

namespace QzFileSysObjUtilsU {

/// Moves a file or folder on disk; never replaces an existing target. True after the move. A
/// failure throws with ": Old Path: <source>; New file: <destination>" appended.
bool MoveFileOrFolder(const QString& sourcePath, const QString& destPath, bool isFolder);

} // namespace QzFileSysObjUtilsU
