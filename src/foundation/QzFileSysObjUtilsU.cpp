/*
 * Turns directory entries into tree nodes, and orders, filters and collects those nodes. A loaded
 * entry is split into caption, extension and parent folder, and FullPath joins them again: from
 * the tree when the node has a parent, otherwise from the stored folder. Because of these two
 * sources, inserting or moving a node recomputes the stored folder once the node is in its new
 * place. The sort methods differ just in the three-way comparison they hand to sortList. The disk
 * move at the end works on path strings alone and updates no node, so a caller holding nodes for
 * the moved entry has to change them itself.
 */
#include "foundation/QzFileSysObjUtilsU.h"

#include "foundation/QzFileOps.h"
#include "foundation/QzStrUtils.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

#include <algorithm>

namespace {

int compareNames(const TFileSysObj* a, const TFileSysObj* b)
{
    return QzStrUtils::CompareLogical(a->GetFileNameAndExt(), b->GetFileNameAndExt());
}

int comparePaths(const TFileSysObj* a, const TFileSysObj* b)
{
    return QzStrUtils::CompareLogical(a->FullPath(), b->FullPath());
}

using TFsoCompare = std::function<int(const TFileSysObj* a, const TFileSysObj* b)>;

int byNameAlphabetically(const TFileSysObj* a, const TFileSysObj* b)
{
    return compareNames(a, b);
}

// Folders come before everything else; the name decides only between two entries of the same
// group.
int byNameLikeExplorer(const TFileSysObj* a, const TFileSysObj* b)
{
    if (a->IsDirectory() != b->IsDirectory())
        return a->IsDirectory() ? -1 : 1;
    return compareNames(a, b);
}

// Groups like byNameLikeExplorer but compares whole paths, so entries gathered from several
// folders stay together by folder: "a/z.txt" comes before "b/a.txt".
int byFullNameLikeExplorer(const TFileSysObj* a, const TFileSysObj* b)
{
    if (a->IsDirectory() != b->IsDirectory())
        return a->IsDirectory() ? -1 : 1;
    if (a->IsDirectory())
        return comparePaths(a, b);
    if (a->IsFile() && b->IsFile())
        return comparePaths(a, b);
    return 0;
}

// Orders by depth first, counted as delimiters in the path, and never looks at the entry type.
// "/p/z.txt" has two and "/p/a/b.txt" three, so z.txt comes first although "a" sorts before "z".
int byFullNameFilesFirst(const TFileSysObj* a, const TFileSysObj* b)
{
    const QString pa = a->FullPath();
    const QString pb = b->FullPath();
    const qsizetype da = pa.count(QzFileUtils::PathDelim);
    const qsizetype db = pb.count(QzFileUtils::PathDelim);
    if (da != db)
        return da < db ? -1 : 1;
    return QzStrUtils::CompareLogical(pa, pb);
}

// Folders go last, by name, since their times are not compared. Other entries run newest first:
// times 200 and 100 give -1, which puts the 200 in front.
int byModTime(const TFileSysObj* a, const TFileSysObj* b)
{
    if (a->IsDirectory() != b->IsDirectory())
        return a->IsDirectory() ? 1 : -1;
    if (a->IsDirectory())
        return compareNames(a, b);
    const qint64 ta = a->Attributes().ModTimeSecs;
    const qint64 tb = b->Attributes().ModTimeSecs;
    // The 64-bit times are compared, not subtracted: a difference cut down to the int result could
    // change its sign.
    return ta == tb ? 0 : (ta > tb ? -1 : 1);
}

void sortList(TFileSysObjList& list, const TFsoCompare& compare, bool recursive)
{
    list.SortItems(
        [&compare](TQzTreeNode* a, TQzTreeNode* b) {
            // The static casts are unchecked, so every node in the list, and below it when sorting
            // recursively, must be a TFileSysObj.
            return compare(static_cast<const TFileSysObj*>(a), static_cast<const TFileSysObj*>(b));
        },
        recursive);
}

} // namespace

// ---- TFileSysObj ----

TFileSysObj::TFileSysObj(TDataProvider dataProvider, TObject* dataObj, bool ownsDataObj)
    : TQzTreeNode(std::move(dataProvider), dataObj, ownsDataObj)
{}

// A descendant class has to override this as well, or nodes made through it come out as plain
// TFileSysObj.
TQzTreeNode* TFileSysObj::Create(TDataProvider dataProvider, TObject* dataObj, bool ownsDataObj) const
{
    return new TFileSysObj(std::move(dataProvider), dataObj, ownsDataObj);
}

// The child list owns its nodes and has this node as parent. ChildrenAsFsos depends on the list
// type made here, because its dynamic_cast gives null for any other.
TQzTreeNodeList* TFileSysObj::NewChildrenList()
{
    return new TFileSysObjList(true, this);
}

void TFileSysObj::FillFromFileSearchRec(const QString& parentFolder, const TSearchRec& rec)
{
    // Starts with an empty shared extension that is dropped afterwards, so nothing is shared
    // between separate calls.
    QString ext;
    FillFromFileSearchRec(parentFolder, rec, ext);
}

void TFileSysObj::FillFromFileSearchRec(const QString& parentFolder, const TSearchRec& rec, QString& sharedExt)
{
    FParentFolder = parentFolder;
    FSearchRec = rec;
    // A folder's name is not split: "v1.2" stays whole as the caption. It returns before sharedExt
    // is touched, so a folder between two files does not break their sharing.
    if (rec.Attr & faDirectory) {
        SetFileName(rec.Name);
        FFileExt.clear();
        return;
    }
    const QStringView ext = QzFileUtils::ExtractFileExtView(rec.Name);
    // The view avoids making a string just to compare. Only a different extension allocates one;
    // otherwise the node's copy below shares the data sharedExt already holds.
    if (ext != QStringView(sharedExt))
        sharedExt = ext.toString();
    FFileExt = sharedExt;
    // Cuts the extension off by length: "a.txt" has 5 characters and ".txt" 4, so the caption is
    // "a". FFileExt must be set before this line.
    SetFileName(rec.Name.left(rec.Name.size() - FFileExt.size()));
}

// Changes the path parts only. FSearchRec stays as it was, so IsDirectory, the other flags and the
// times keep their earlier answers.
void TFileSysObj::UpdateFileNameRelatedProps(const QString& fullPath)
{
    const QString path = QzFileUtils::RemoveTrailingPathDelimiter(fullPath);
    FParentFolder = QzFileUtils::GetParentFolder(path, false);
    const QString name = QzFileUtils::GetLastPathElement(path);
    FFileExt = QzFileUtils::ExtractFileExt(name);
    SetFileName(name.left(name.size() - FFileExt.size()));
}

QString TFileSysObj::FullPath() const
{
    if (Parent())
        return TQzTreeNode::FullPath();
    // Made at its size in one string: a top node's path starts the path of every node below it.
    const bool delimited = QzFileUtils::EndsWithPathDelimiter(FParentFolder);
    QString path;
    // Counts the delimiter only if it will be added: "/a", "b" and ".txt" need 2 + 1 + 1 + 4 = 8.
    // A parent folder of "/" already ends in one, which gives "/b.txt" and not "//b.txt".
    path.reserve(FParentFolder.size() + (delimited ? 0 : 1) + Caption().size() + FFileExt.size());
    path += FParentFolder;
    if (!delimited)
        path += QzFileUtils::PathDelim;
    path += Caption();
    path += FFileExt;
    return path;
}

void TFileSysObj::SetFullPath(const QString& value)
{
    UpdateFileNameRelatedProps(value);
}

void TFileSysObj::CopyValuesFrom(const TQzTreeNode& source, bool copyObjectRefs)
{
    TQzTreeNode::CopyValuesFrom(source, copyObjectRefs);
    // A source of another node class passes on only what the base class copies; the file fields
    // here then keep their values.
    if (const auto* fso = dynamic_cast<const TFileSysObj*>(&source)) {
        FSearchRec = fso->FSearchRec;
        FFileExt = fso->FFileExt;
        SetFileName(fso->FileName());
        FParentFolder = fso->FParentFolder;
    }
}

bool TFileSysObj::MoveTo(TQzTreeNode* newParent)
{
    if (!TQzTreeNode::MoveTo(newParent))
        return false;
    // Must follow the base move, because FullPath reads the node's position in the tree. A refused
    // move returns earlier and leaves the stored folder alone.
    FParentFolder = QzFileUtils::GetParentFolder(FullPath(), false);
    return true;
}

TFileSysObjList* TFileSysObj::ChildrenAsFsos()
{
    return dynamic_cast<TFileSysObjList*>(Children());
}

TFileSysObj* TFileSysObj::ParentAsFso() const
{
    return dynamic_cast<TFileSysObj*>(Parent());
}

// ---- TFileSysObjList ----

void TFileSysObjList::InsertNode(TQzTreeNode* anchor, TNodeInsertMode mode, TQzTreeNode* node)
{
    // The insertion comes first: FullPath below depends on the parent the node has afterwards. A
    // node left without a parent gets its own stored folder back.
    TQzTreeNodeList::InsertNode(anchor, mode, node);
    if (auto* fso = dynamic_cast<TFileSysObj*>(node))
        fso->SetParentFolder(QzFileUtils::GetParentFolder(fso->FullPath(), false));
}

void TFileSysObjList::SortFileSysObjList(TFileSortKind sortKind, bool recursive)
{
    switch (sortKind) {
    case TFileSortKind::fskSortByFileNameAlphabeticaly: return SortByFileNameAlphabetically(recursive);
    case TFileSortKind::fskSortByFileNameLikeExplorer: return SortByFileName_LikeWinExplorer(recursive);
    case TFileSortKind::fskSortByFullNameLikeExplorer: return SortByFullNameLikeExplorer(recursive);
    case TFileSortKind::fskSortByFullName_FileFirst: return SortByFullName_FilesFirst(recursive);
    case TFileSortKind::fskSortByModTime: return SortByModificationTme(recursive);
    }
    // Reached only by a value outside the enumerators, such as one cast from an int.
    throw EFileSysObjError(QStringLiteral("Unsupported aSortKind for TFileSysObjList.SortFileSysObjList!"));
}

void TFileSysObjList::SortByFileNameAlphabetically(bool recursive)
{
    sortList(*this, byNameAlphabetically, recursive);
}

void TFileSysObjList::SortByFileName_LikeWinExplorer(bool recursive)
{
    sortList(*this, byNameLikeExplorer, recursive);
}

void TFileSysObjList::SortByFullNameLikeExplorer(bool recursive)
{
    sortList(*this, byFullNameLikeExplorer, recursive);
}

void TFileSysObjList::SortByFullName_FilesFirst(bool recursive)
{
    sortList(*this, byFullNameFilesFirst, recursive);
}

void TFileSysObjList::SortByModificationTme(bool recursive)
{
    sortList(*this, byModTime, recursive);
}

void TFileSysObjList::RemoveFoldersWithoutFiles()
{
    // Runs backwards so that Delete(i) shifts only entries already visited.
    for (int i = Count() - 1; i >= 0; --i) {
        TFileSysObj* node = Items(i);
        if (!node->IsDirectory())
            continue;
        if (node->HasChildren()) {
            // Children are pruned before the folder is judged. With "a" holding only an empty "b",
            // the inner call deletes "b", "a" then has no children and is deleted too. Any
            // remaining child that is not a folder keeps the whole chain above it.
            node->ChildrenAsFsos()->RemoveFoldersWithoutFiles();
            if (node->HasChildren())
                continue;
        }
        Delete(i);
    }
}

int TFileSysObjList::GetFileCount() const
{
    int n = 0;
    for (int i = 0; i < Count(); ++i) {
        // Tests for "not a folder" where RemoveNonFiles uses IsFile, so a link without the folder
        // bit is counted here but removed there. Only this level is counted.
        if (!Items(i)->IsDirectory())
            ++n;
    }
    return n;
}

TFileSysObj* TFileSysObjList::GetFirstFile() const
{
    for (int i = 0; i < Count(); ++i) {
        if (!Items(i)->IsDirectory())
            return Items(i);
    }
    return nullptr;
}

void TFileSysObjList::GetAllDistinctFileExt(QStringList& list, bool recursive)
{
    for (int i = 0; i < Count(); ++i) {
        TFileSysObj* node = Items(i);
        if (!list.contains(node->FileExt(), Qt::CaseInsensitive))
            list << node->FileExt();
        // The same list goes down the tree, so an extension found at one level is not added again
        // at another.
        if (recursive && node->HasChildren())
            node->ChildrenAsFsos()->GetAllDistinctFileExt(list, true);
    }
}

QString TFileSysObjList::GetAllFileNamesAsCsv(const QString& delimiter) const
{
    QStringList names;
    for (int i = 0; i < Count(); ++i)
        names << Items(i)->GetFileNameAndExt();
    return names.join(delimiter);
}

void TFileSysObjList::RemoveNonFiles()
{
    for (int i = Count() - 1; i >= 0; --i) {
        if (!Items(i)->IsFile())
            Delete(i);
    }
}

void TFileSysObjList::RemoveNoneFolders()
{
    for (int i = Count() - 1; i >= 0; --i) {
        if (!Items(i)->IsDirectory())
            Delete(i);
    }
}

void TFileSysObjList::AddFilesFromList(TFileSysObjList& source, bool realFilesOnly, bool recursive)
{
    // Nodes are added by pointer and stay in the source too, so both lists then refer to the same
    // objects. The check therefore runs before anything is added, and again for each child list
    // reached by recursion.
    checkNotDoublyOwned(source, "AddFilesFromList");
    for (int i = 0; i < source.Count(); ++i) {
        TFileSysObj* node = source.Items(i);
        if (node->IsFile() || (!realFilesOnly && node->IsSimulatedFile()))
            Add(node);
        // Independent of the test above: a folder is not added itself, yet the files below it are.
        if (recursive && node->HasChildren())
            AddFilesFromList(*node->ChildrenAsFsos(), realFilesOnly, true);
    }
}

// ---- TFileSysObjUtils ----

bool TFileSysObjUtils::LoadSingleFileSysObj(const QString& fullPath, TFileSysObj& node)
{
    const QString path = QzFileUtils::RemoveTrailingPathDelimiter(fullPath);
    const QString folder = QzFileUtils::GetParentFolder(path, false);
    const QString name = QzFileUtils::GetLastPathElement(path);
    // A path without a last element has no entry to look up. On either false return the node is
    // left unchanged.
    if (name.isEmpty())
        return false;
    // One entry read on its own: listing its folder would read every sibling too, which a walk
    // that loads each folder it enters pays for every folder of a large project.
    TSearchRec rec;
    if (!QzFileUtils::ReadFolderEntry(folder, name, rec))
        return false;
    node.FillFromFileSearchRec(folder, rec);
    return true;
}

void TFileSysObjUtils::LoadFileSysObjList(const QString& parentFolder, TFileSysObjList& list,
                                          const TOnAcceptFileSysObjProc& onAccept, const QString& extList,
                                          bool recursive, TFileSysObjTypes types, const TFileSysObjClass& nodeClass)
{
    // Zero stands for both kinds: bit 0 for files and bit 1 for folders, together 3. Recursive
    // calls receive the filled-in value.
    if (types == 0)
        types = FileSysObjTypeBit(TFileSysObjType::ftFile) | FileSysObjTypeBit(TFileSysObjType::ftDir);
    const bool wantDirs = types & FileSysObjTypeBit(TFileSysObjType::ftDir);
    const bool wantFiles = types & FileSysObjTypeBit(TFileSysObjType::ftFile);
    const QString base = QzFileUtils::AddTrailingPathDelimiter(parentFolder);
    QzFileUtils::IterateFolder(
        parentFolder,
        [&](const QString&, const TSearchRec& rec) {
            const QString fullPath = base + rec.Name;
            if (onAccept) {
                bool accepted = true;
                onAccept(fullPath, rec, accepted);
                // Returning true goes on to the next entry. Leaving here also skips the descent
                // below, so a rejected folder hides all its content.
                if (!accepted)
                    return true;
            }
            // A link to a folder is a link, not a folder: it is never descended into.
            const bool isDir = TSearchRecHelper::IsDirectory(rec);
            bool qualifies = (isDir && wantDirs) || (TSearchRecHelper::IsPlainFile(rec) && wantFiles);
            if (qualifies && !extList.isEmpty()) {
                // A folder's dotted part counts too ("Notes.docx" passes a ".docx" list).
                const QString ext = QzFileUtils::ExtractFileExt(rec.Name);
                qualifies = !ext.isEmpty() && extList.contains(ext, Qt::CaseSensitive);
            }
            if (qualifies) {
                TFileSysObj* node = nodeClass ? nodeClass() : new TFileSysObj();
                node->FillFromFileSearchRec(parentFolder, rec);
                // Set before Add so that the node stays parentless in the list and FullPath builds
                // on the parentFolder stored just above.
                node->SetNeverSetParent(true);
                list.Add(node);
            }
            // Does not depend on qualifies: a folder left out by type or extension is still
            // searched, so a files-only load reaches files in sub-folders. Coming after Add, it
            // places a folder ahead of its content.
            if (recursive && isDir)
                LoadFileSysObjList(fullPath, list, onAccept, extList, true, types, nodeClass);
            return true;
        },
        false);
}

// ---- Moving ----

namespace {

// The path of an entry beside `destPath` whose name equals its name ignoring case, other than
// `sourcePath` itself; empty when there is none.
QString caselessSibling(const QString& sourcePath, const QString& destPath)
{
    const QString dest = QzFileUtils::RemoveTrailingPathDelimiter(destPath);
    const QString folder = QzFileUtils::GetParentFolder(dest, false);
    const QString name = QzFileUtils::GetLastPathElement(dest);
    // Both sides are made absolute and cleaned before comparing, so a relative source path still
    // matches its own entry in the listing.
    const QString source = QDir::cleanPath(QFileInfo(sourcePath).absoluteFilePath());
    QString clash;
    QzFileUtils::IterateFolder(
        folder,
        [&](const QString&, const TSearchRec& rec) {
            // An entry with exactly the target name is passed over here; MoveNoReplace deals with
            // that case. Moving "x/b.txt" to "a/foo.txt" while "a/Foo.txt" exists returns
            // "a/Foo.txt".
            if (rec.Name == name || rec.Name.compare(name, Qt::CaseInsensitive) != 0)
                return true;
            const QString path = QzFileUtils::AddTrailingPathDelimiter(folder) + rec.Name;
            if (QDir::cleanPath(QFileInfo(path).absoluteFilePath()) == source)
                return true;
            clash = path;
            // Returning false ends the listing, as one clash is enough.
            return false;
        },
        false);
    return clash;
}

} // namespace

namespace QzFileSysObjUtilsU {

bool MoveFileOrFolder(const QString& sourcePath, const QString& destPath, bool isFolder)
{
    const QFileInfo source(sourcePath);
    // QFileInfo::exists follows links and is false for one whose target is gone; the isSymLink
    // test lets such a link be moved as well.
    if (isFolder ? !source.isDir() : !(source.exists() || source.isSymLink()))
        throw EFileSysObjError(
            (isFolder ? QStringLiteral("Source folder not exist: ") : QStringLiteral("Source file not exist: "))
            + sourcePath);
    try {
        // Names that differ only in case would share one metadata row: such a sibling counts as
        // an existing target (the source itself aside, so a change of case alone is allowed).
        const QString clash = caselessSibling(sourcePath, destPath);
        if (!clash.isEmpty())
            throw EFileSysObjError(qt_error_string(EEXIST) + QStringLiteral(": ") + clash);
        QzFileUtils::MoveNoReplace(sourcePath, destPath);
        const QFileInfo dest(destPath);
        // Confirms the result on disk, again accepting a link whose target does not exist.
        if (!dest.exists() && !dest.isSymLink())
            throw EFileSysObjError(isFolder ? QStringLiteral("Failed moving folder!")
                                            : QStringLiteral("Failed moving file!"));
    } catch (const EAppBaseException& e) {
        // Also catches the EFileSysObjError thrown inside the try, so a name clash and a failed
        // check carry both paths just like an error from MoveNoReplace.
        throw EFileSysObjError(e.Message() + QStringLiteral(": Old Path: ") + sourcePath
                               + QStringLiteral("; New file: ") + destPath);
    }
    return true;
}

} // namespace QzFileSysObjUtilsU
