/*
 * Implements the nodes and child lists of the project's file tree, each node's metadata being read
 * through a shared provider or from an attached row. The metadata tests, the subtree totals and
 * the sort go through MetaData or MetaDataAt, which prefer the row a load kept on the node and
 * otherwise ask the provider's cache. Folder roles follow from a node's name and its depth, so
 * they can only be asked once the node is linked into the tree. The lists reuse the per-node tests
 * for counting and finding, and reorder their items in place. The global styles name is shared by
 * the whole process and has a lock of its own.
 */
#include "data/project/FileSysObjEx.h"

#include "data/MetadataDbMgr.h"
#include "data/QzDataHooks.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzStrUtils.h"

#include <QFileInfo>
#include <QHash>
#include <QReadWriteLock>

#include <algorithm>
#include <vector>

namespace {

// InStatus and LabelIs read a stored id of 0 or less as this one, so a row never given a status is
// found when status 1 is asked for.
constexpr qint64 cNoStatusId = 1;
constexpr qint64 cNoLabelId = 1;

// Used for the special folders and files only; FindChildByName compares exactly. A top folder
// "trash" is therefore the trash folder, yet FindChildByName("Trash") does not find it.
bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Guards gGlobalStylesDocName. Readers get a copy of the string made under the lock, so a later
// change cannot touch what they hold.
QReadWriteLock gNamesLock;
QString gGlobalStylesDocName;

} // namespace

// Bases are initialised before members, so TFileSysObj gets its untyped handle from `provider`
// before that is moved into FProvider.
TFileSysObjEx::TFileSysObjEx(std::shared_ptr<IMetadataProvider> provider, TObject* dataObj, bool ownsDataObj)
    : TFileSysObj(std::static_pointer_cast<void>(provider), dataObj, ownsDataObj), FProvider(std::move(provider))
{}

TFileSysObjEx::~TFileSysObjEx() = default;

// With a foreign provider the new node has no provider at all, and its MetaData answers nullptr
// until SetDataRow attaches a row.
TQzTreeNode* TFileSysObjEx::Create(TDataProvider dataProvider, TObject* dataObj, bool ownsDataObj) const
{
    // The provider is known by its type only when it is this node's own.
    return new TFileSysObjEx(dataProvider && dataProvider == DataProvider() ? FProvider : nullptr, dataObj,
                             ownsDataObj);
}

// ChildrenEx casts the child list without a check and relies on the list being made here as a
// TFileSysObjExList.
TQzTreeNodeList* TFileSysObjEx::NewChildrenList()
{
    return new TFileSysObjExList(true, this);
}

std::shared_ptr<TSQLFileMeta> TFileSysObjEx::KeptRowAt(const QString& fullPath) const
{
    // The stamp is tested first because it also guards the two pointers: KeepProviderRow sets it
    // to non-zero only when there is both a provider and a row, and SetDataRow puts it back to 0.
    // Without that order a plain node would dereference a null FProvider.
    return FKeptRowStamp != 0 && FProvider->IsRowOf(*FRow, fullPath, FKeptRowStamp) ? FRow : nullptr;
}

std::shared_ptr<TSQLFileMeta> TFileSysObjEx::MetaData() const
{
    // FRow is not trusted by itself on a node with a provider: unless KeptRowAt confirms it, the
    // row is looked up by path on each call. A row attached with SetDataRow thus only counts when
    // there is no provider.
    if (FProvider) {
        const QString path = FullPath();
        if (std::shared_ptr<TSQLFileMeta> kept = KeptRowAt(path))
            return kept;
        return FProvider->GetCachedFileMetadata(path, true, true, false);
    }
    return FRow;
}

// The path is not compared with the node's own here, so the caller must pass the right one;
// another path would ask the provider for another file's row. Without a provider the path is
// ignored.
std::shared_ptr<TSQLFileMeta> TFileSysObjEx::MetaDataAt(const QString& fullPath) const
{
    if (FProvider) {
        if (std::shared_ptr<TSQLFileMeta> kept = KeptRowAt(fullPath))
            return kept;
        return FProvider->GetCachedFileMetadata(fullPath, true, true, false);
    }
    return FRow;
}

TFileSysObjExList* TFileSysObjEx::ChildrenEx()
{
    return static_cast<TFileSysObjExList*>(Children());
}

// The cast is unchecked, so a node's parent must itself be a TFileSysObjEx; a null parent stays
// null, which ends the walk in IsUnderTrashBin.
TFileSysObjEx* TFileSysObjEx::ParentEx() const
{
    return static_cast<TFileSysObjEx*>(Parent());
}

TFileSysObjEx* TFileSysObjEx::AddChild(std::unique_ptr<TFileSysObjEx> child)
{
    // The unique_ptr gives the node up here; the returned pointer only refers to a node that now
    // sits in the child list.
    TFileSysObjEx* raw = child.release();
    raw->SetParent(this);
    ChildrenEx()->Add(raw);
    return raw;
}

TFileSysObjEx* TFileSysObjEx::FindByPath(const QString& aFilePath, bool aRecursive)
{
    // Gives nullptr both when nothing is found and when the node found is of another class.
    return dynamic_cast<TFileSysObjEx*>(TFileSysObj::FindByPath(aFilePath, aRecursive));
}

TFileSysObjEx* TFileSysObjEx::FindChildByName(const QString& nameWithExt)
{
    if (!HasChildrenList())
        return nullptr;
    TFileSysObjExList* list = ChildrenEx();
    for (int i = 0; i < list->Count(); ++i)
        if (list->Items(i)->NameWithExt() == nameWithExt)
            return list->Items(i);
    return nullptr;
}

TFileSysObjEx* TFileSysObjEx::FindByRelPath(const QString& relPath)
{
    TFileSysObjEx* node = this;
    // Empty parts are skipped, so "a//b.docx" and "/a/b.docx" both go to child "a" and then to its
    // child "b.docx", and "" leaves `node` at this one. The first part without a match ends the
    // walk.
    for (const QString& part : relPath.split(u'/', Qt::SkipEmptyParts))
        if (!(node = node->FindChildByName(part)))
            return nullptr;
    return node;
}

// ---- metadata tests

bool TFileSysObjEx::InStatus(qint64 aStatusId) const
{
    const auto row = MetaData();
    // Without a row the answer is false even for cNoStatusId: such a node is in no status at all,
    // while a row with StatusId 0 is in status 1.
    return row && (row->StatusId == aStatusId || (aStatusId == cNoStatusId && row->StatusId <= 0));
}

bool TFileSysObjEx::LabelIs(qint64 aLabelId) const
{
    const auto row = MetaData();
    return row && (row->LabelId == aLabelId || (aLabelId == cNoLabelId && row->LabelId <= 0));
}

bool TFileSysObjEx::ContainsTag(qint64 aTagId) const
{
    const auto row = MetaData();
    return row && row->ContainsTagId(aTagId);
}

bool TFileSysObjEx::IsStarred(bool aIsStarred) const
{
    const auto row = MetaData();
    // Asking for false is not the negation of asking for true: a node without a row answers false
    // to both.
    return row && row->IsStarred == aIsStarred;
}

bool TFileSysObjEx::BreakTypeIs(TDocBreakType aBreakType) const
{
    const auto row = MetaData();
    return row && row->BreakTypeToInsertBefore == aBreakType;
}

bool TFileSysObjEx::IsCardBackground(const QString& aCardBackgroundName, bool aIsDefaultCardBackgroundName) const
{
    const auto row = MetaData();
    // A row that names no background matches only if the caller says that the name asked for is
    // the default one.
    return row
        && (row->CardBkImgName == aCardBackgroundName
            || (row->CardBkImgName.isEmpty() && aIsDefaultCardBackgroundName));
}

// Walks depth first and adds a match before its descendants; this node itself is not tested. A
// child that fails the test is still searched below. The nodes found stay in their own child lists
// as well, so `result` must not be a list that deletes its items.
template <class Test>
void TFileSysObjEx::FindChildren(TFileSysObjExList& result, bool recursive, const Test& test)
{
    if (!HasChildrenList())
        return;
    TFileSysObjExList* list = ChildrenEx();
    for (int i = 0; i < list->Count(); ++i) {
        TFileSysObjEx* child = list->Items(i);
        if (test(*child))
            result.Add(child);
        if (recursive)
            child->FindChildren(result, true, test);
    }
}

void TFileSysObjEx::FindChildrenByStatus(qint64 aStatusId, TFileSysObjExList& aResultList, bool aRecursive)
{
    FindChildren(aResultList, aRecursive, [&](const TFileSysObjEx& n) { return n.InStatus(aStatusId); });
}

void TFileSysObjEx::FindChildrenByLabel(qint64 aLabelId, TFileSysObjExList& aResultList, bool aRecursive)
{
    FindChildren(aResultList, aRecursive, [&](const TFileSysObjEx& n) { return n.LabelIs(aLabelId); });
}

void TFileSysObjEx::FindChildrenByTag(qint64 aTagId, TFileSysObjExList& aResultList, bool aRecursive)
{
    FindChildren(aResultList, aRecursive, [&](const TFileSysObjEx& n) { return n.ContainsTag(aTagId); });
}

void TFileSysObjEx::FindChildrenByStarredOrNot(bool aIsStarred, TFileSysObjExList& aResultList, bool aRecursive)
{
    FindChildren(aResultList, aRecursive, [&](const TFileSysObjEx& n) { return n.IsStarred(aIsStarred); });
}

void TFileSysObjEx::FindChildrenByCardBackground(const QString& aName, bool aIsDefault, TFileSysObjExList& aResultList,
                                                 bool aRecursive)
{
    FindChildren(aResultList, aRecursive,
                 [&](const TFileSysObjEx& n) { return n.IsCardBackground(aName, aIsDefault); });
}

// The member pointer lets one walk serve all six totals. A node without a row adds 0 but its
// children still count: a folder with 0 words, holding files of 300 and 200, gives 500. The int
// values are summed in 64 bits, so a large tree does not overflow.
qint64 TFileSysObjEx::SubtreeTotal(int(TSQLFileMeta::*member))
{
    const auto row = MetaData();
    qint64 total = row ? (*row).*member : 0;
    if (HasChildrenList()) {
        TFileSysObjExList* list = ChildrenEx();
        for (int i = 0; i < list->Count(); ++i)
            total += list->Items(i)->SubtreeTotal(member);
    }
    return total;
}

qint64 TFileSysObjEx::GetTotalWords()
{
    return SubtreeTotal(&TSQLFileMeta::WordCount);
}
qint64 TFileSysObjEx::GetTotalTargetWords()
{
    return SubtreeTotal(&TSQLFileMeta::TargetWordCount);
}
qint64 TFileSysObjEx::GetTotalChars()
{
    return SubtreeTotal(&TSQLFileMeta::CharCount);
}
qint64 TFileSysObjEx::GetTotalTargetChars()
{
    return SubtreeTotal(&TSQLFileMeta::TargetCharCount);
}
qint64 TFileSysObjEx::GetTotalPages()
{
    return SubtreeTotal(&TSQLFileMeta::PageCount);
}
qint64 TFileSysObjEx::GetTotalTargetPages()
{
    return SubtreeTotal(&TSQLFileMeta::TargetPageCount);
}

// ---- special folders and files

bool TFileSysObjEx::IsTopLevel() const
{
    return GetLevel() == 0;
}

bool TFileSysObjEx::IsTopLevelFolderNamed(const char* name) const
{
    // All three conditions matter: a file called "Trash", or a folder of that name deeper in the
    // tree, is nothing special.
    return IsDirectory() && IsTopLevel() && SameName(NameWithExt(), QLatin1String(name));
}

bool TFileSysObjEx::IsSiteRootFolder() const
{
    return IsDirectory() && IsTopLevel() && SameName(NameWithExt(), QzDataHooks::SiteRootFolderName());
}
bool TFileSysObjEx::IsTrashFolder() const
{
    return IsTopLevelFolderNamed("Trash");
}
bool TFileSysObjEx::IsThemeFolder() const
{
    return IsTopLevelFolderNamed("Theme");
}
bool TFileSysObjEx::IsResearchFolder() const
{
    return IsTopLevelFolderNamed("Research");
}
bool TFileSysObjEx::IsDocTemplatesFolder() const
{
    return IsTopLevelFolderNamed("Templates");
}

bool TFileSysObjEx::IsSpecialFolder() const
{
    // The Research folder is not in this set, so GetRealDocumentContentFilePath treats it as an
    // ordinary folder and may answer its default document.
    return IsSiteRootFolder() || IsThemeFolder() || IsTrashFolder() || IsDocTemplatesFolder();
}

bool TFileSysObjEx::IsUnderTrashBin() const
{
    // Starts at the parent, so the trash folder itself answers false; CanInsertChild therefore
    // tests for both.
    for (const TFileSysObjEx* p = ParentEx(); p; p = p->ParentEx())
        if (p->IsTrashFolder())
            return true;
    return false;
}

bool TFileSysObjEx::IsSiteRootIndexFile() const
{
    const TFileSysObjEx* parent = ParentEx();
    return parent && parent->IsSiteRootFolder() && SameName(NameWithExt(), QzDataHooks::FolderDefaultDocName());
}

bool TFileSysObjEx::IsGlobalStyleFile() const
{
    // Read once, so that the empty test and the comparison see the same name even if another
    // thread sets it in between.
    const QString name = GlobalStylesDocName();
    return !name.isEmpty() && IsTopLevel() && SameName(NameWithExt(), name);
}

bool TFileSysObjEx::IsSpecialFile() const
{
    return IsSiteRootIndexFile() || IsGlobalStyleFile();
}

bool TFileSysObjEx::IsInDocTemplatesFolderRoot() const
{
    const TFileSysObjEx* parent = ParentEx();
    return parent && parent->IsDocTemplatesFolder();
}

bool TFileSysObjEx::IsDefaultFileTemplate() const
{
    return IsInDocTemplatesFolderRoot() && IsFile()
        && SameName(NameWithExt(), QStringLiteral("New Document") + QzDataHooks::MainDocFileExt());
}

bool TFileSysObjEx::IsDefaultFolderTemplate() const
{
    return IsInDocTemplatesFolderRoot() && IsDirectory() && SameName(NameWithExt(), QStringLiteral("New Folder"));
}

bool TFileSysObjEx::IsFolderWithDefaultFile(bool aForceRecheck) const
{
    if (!IsDirectory())
        return false;
    if (aForceRecheck)
        FHasDefaultFile = 0;
    // The disk is asked only while the flag is 0. A default document created or deleted later goes
    // unnoticed until a forced recheck or a reset, and a folder bearing the document's name does
    // not count.
    if (FHasDefaultFile == 0) {
        const bool has = QFileInfo(FullPath() + u'/' + QzDataHooks::FolderDefaultDocName()).isFile();
        FHasDefaultFile = has ? 'Y' : 'N';
    }
    return FHasDefaultFile == 'Y';
}

QString TFileSysObjEx::GetRealDocumentContentFilePath(bool aForceRecheck) const
{
    // For a special folder the first test already decides, so aForceRecheck does not refresh the
    // kept flag there. A plain file also takes this branch, since only directories can hold a
    // default document.
    if (IsSpecialFolder() || !IsFolderWithDefaultFile(aForceRecheck))
        return FullPath();
    return FullPath() + u'/' + QzDataHooks::FolderDefaultDocName();
}

TFileViewModes TFileSysObjEx::GetSupportedFileViewModes() const
{
    TFileViewModes modes{TFileViewMode::fvmMajorColOutliner, TFileViewMode::fvmAllColOutliner,
                         TFileViewMode::fvmCorkboard};
    if (IsFile() || IsFolderWithDefaultFile(false))
        modes.Include(TFileViewMode::fvmDocContent);
    return modes;
}

QString TFileSysObjEx::GetSpecialSysObjDescriptiveSynopsis() const
{
    if (IsDefaultFileTemplate())
        return QzAppHooks::TranslateText(QStringLiteral("lngDefaultDocTemplSynopsis"),
                                         QStringLiteral("✓This is the default new document template. You can edit it "
                                                        "as you wish but don't change the name."));
    if (IsDefaultFolderTemplate())
        return QzAppHooks::TranslateText(
            QStringLiteral("lngDefaultFolderTemplSynopsis"),
            QStringLiteral("✓This is the default new folder template. You can add anything "
                           "to it but don't change the name."));
    return QString();
}

bool TFileSysObjEx::IsSimulatedFile() const
{
    return IsFolderWithDefaultFile(false);
}

bool TFileSysObjEx::IsEmpty() const
{
    // Compares identity, not content: a newly made node with nothing in it is not the empty node.
    return this == EmptyNode();
}

bool TFileSysObjEx::CanInsertChild(QString& aErrMsg) const
{
    if (!TFileSysObj::CanInsertChild(aErrMsg))
        return false;
    // A refusal by the base class keeps its message, whereas a refusal for the trash or theme
    // folder comes back with an empty one.
    aErrMsg.clear();
    return !(IsTrashFolder() || IsUnderTrashBin() || IsThemeFolder());
}

bool TFileSysObjEx::Expanded() const
{
    if (const auto row = MetaData())
        return row->Expanded;
    return TFileSysObj::Expanded();
}

void TFileSysObjEx::SetExpanded(bool value)
{
    if (const auto row = MetaData())
        row->Expanded = value; // in memory; saving is the caller's choice
    // The base's own flag is set too, since Expanded falls back to it when the node has no row.
    TFileSysObj::SetExpanded(value);
}

TFileSysObjEx* TFileSysObjEx::EmptyNode()
{
    // Made at the first call and kept until the program ends. Callers share this one object, so
    // they must neither delete it nor store anything in it.
    static TFileSysObjEx empty;
    return &empty;
}

QString TFileSysObjEx::GlobalStylesDocName()
{
    QReadLocker r(&gNamesLock);
    return gGlobalStylesDocName;
}

void TFileSysObjEx::SetGlobalStylesDocName(const QString& name)
{
    QWriteLocker w(&gNamesLock);
    gGlobalStylesDocName = name;
}

bool TFileSysObjEx::LoadSingle(const QString& aPath, TFileSysObj& aFso)
{
    return TFileSysObjUtils::LoadSingleFileSysObj(aPath, aFso);
}

// ---- TFileSysObjExList

void TFileSysObjExList::SortByDisplayIndex(bool aRecursive)
{
    // The parent's path is made once for the whole list, not once per node from every ancestor.
    const TQzTreeNode* parent = Parent();
    SortThisByDisplayIndex(parent && Count() > 0 ? parent->FullPath() : QString(), nullptr);
    if (!aRecursive)
        return;
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->HasChildren())
            Items(i)->ChildrenEx()->SortByDisplayIndex(true);
}

void TFileSysObjExList::SortByDisplayIndexUnder(const QString& aParentPath, const std::vector<TLoadedNode>& aNodes)
{
    SortThisByDisplayIndex(aParentPath, &aNodes);
}

// Sorts by key, then by natural name. With a default document (-1), "Notes" at DisplayOrder 2, and
// "Chapter 10" and "Chapter 6" both at 0, the result is the default document, Chapter 6, Chapter
// 10, Notes.
void TFileSysObjExList::SortThisByDisplayIndex(const QString& aParentPath, const std::vector<TLoadedNode>* aNodes)
{
    const int n = Count();
    if (n == 0)
        return;
    const QString defaultDoc = QzDataHooks::FolderDefaultDocName();
    // A node's path is its parent's and its name, as the node makes it (TQzTreeNode::FullPath).
    const QString base = aParentPath.isEmpty() || aParentPath.endsWith(u'/') ? aParentPath : aParentPath + u'/';
    // Each key and name once per node: reading a row goes through the provider's cache and its lock,
    // far too dear for every comparison.
    struct TEntry
    {
        qint64 Key;
        QString Name;
        TObject* Node;
    };
    std::vector<TEntry> entries;
    entries.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        TFileSysObjEx* node = Items(i);
        // Matched by index, so `aNodes` must follow the list's order as it is before this sort;
        // afterwards the indexes no longer correspond. The rows it points to must stay alive
        // during the call.
        const TLoadedNode* loaded = aNodes && size_t(i) < aNodes->size() ? &(*aNodes)[size_t(i)] : nullptr;
        QString name = loaded && !loaded->Name.isEmpty() ? loaded->Name : node->NameWithExt();
        qint64 key = 0;
        // A folder's own document leads its folder (the site's home page its site) even before it
        // has a row of its own.
        if (SameName(name, defaultDoc) && !node->IsSiteRootFolder()) {
            // The exemption looks at the node itself, not its parent: only a site root folder that
            // happens to bear the document's name is left out, and a home page inside the site
            // root does get -1. No row is read in this case.
            key = -1;
        } else if (loaded && loaded->Row) {
            key = loaded->Row->DisplayOrder;
        } else {
            // Base and name make the node's path only if the node really hangs under this list's
            // parent and joins its path with "/". A list of search results can hold nodes from
            // elsewhere, and those make their own path in MetaData.
            const bool knownPath =
                !base.isEmpty() && node->Parent() == Parent() && node->PathDelimiter() == QLatin1String("/");
            if (const auto row = knownPath ? node->MetaDataAt(base + name) : node->MetaData())
                key = row->DisplayOrder;
        }
        entries.push_back(TEntry{key, std::move(name), node});
    }
    // Siblings without their own places (a folder nobody has arranged yet) go in natural name
    // order, so that the outline, the site's menus and every export agree, and Chapter 6 comes
    // before Chapter 10 whatever order the directory lists them in.
    std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
        if (a.Key != b.Key)
            return a.Key < b.Key;
        // std::sort is not stable, so entries equal in both key and name may end up in either
        // order.
        return QzStrUtils::CompareLogical(a.Name, b.Name) < 0;
    });
    // The same pointers go back in a new order; nothing is added or freed, so ownership and
    // parents stay as they were.
    for (int i = 0; i < n; ++i)
        FItems[size_t(i)] = entries[size_t(i)].Node;
}

// Counts this list's own items, folders included, without going into their children; the other
// counts below work the same way.
int TFileSysObjExList::NumberOfFilesInStatus(qint64 aStatusId) const
{
    int n = 0;
    for (int i = 0; i < Count(); ++i)
        n += Items(i)->InStatus(aStatusId) ? 1 : 0;
    return n;
}

int TFileSysObjExList::NumberOfFilesIsLabel(qint64 aLabelId) const
{
    int n = 0;
    for (int i = 0; i < Count(); ++i)
        n += Items(i)->LabelIs(aLabelId) ? 1 : 0;
    return n;
}

int TFileSysObjExList::NumberOfFilesContainTag(qint64 aTagId) const
{
    int n = 0;
    for (int i = 0; i < Count(); ++i)
        n += Items(i)->ContainsTag(aTagId) ? 1 : 0;
    return n;
}

int TFileSysObjExList::CountFilesByBreakType(TDocBreakType aBreakType) const
{
    int n = 0;
    for (int i = 0; i < Count(); ++i)
        n += Items(i)->BreakTypeIs(aBreakType) ? 1 : 0;
    return n;
}

namespace {
// The first match in list order wins. On a case-sensitive disk "Trash" and "trash" can stand side
// by side, and a sort can then change which one is returned.
template <class Test>
TFileSysObjEx* FirstMatching(const TFileSysObjExList& list, const Test& test)
{
    for (int i = 0; i < list.Count(); ++i)
        if (test(*list.Items(i)))
            return list.Items(i);
    return nullptr;
}
} // namespace

// The role tests behind these finders, apart from the one for global styles, require a top-level
// folder, so on a deeper child list they give nullptr.
TFileSysObjEx* TFileSysObjExList::FindTrashBin() const
{
    return FirstMatching(*this, [](const TFileSysObjEx& n) { return n.IsTrashFolder(); });
}
TFileSysObjEx* TFileSysObjExList::FindSiteRootFolder() const
{
    return FirstMatching(*this, [](const TFileSysObjEx& n) { return n.IsSiteRootFolder(); });
}
TFileSysObjEx* TFileSysObjExList::FindResearchFolder() const
{
    return FirstMatching(*this, [](const TFileSysObjEx& n) { return n.IsResearchFolder(); });
}
// The test behind this one does not check for a file, so a top-level folder with the styles
// document's name would match as well.
TFileSysObjEx* TFileSysObjExList::FindGlobalStylesFile() const
{
    return FirstMatching(*this, [](const TFileSysObjEx& n) { return n.IsGlobalStyleFile(); });
}
TFileSysObjEx* TFileSysObjExList::FindDocTemplatesFolder() const
{
    return FirstMatching(*this, [](const TFileSysObjEx& n) { return n.IsDocTemplatesFolder(); });
}
TFileSysObjEx* TFileSysObjExList::FindThemeRootFolder() const
{
    return FirstMatching(*this, [](const TFileSysObjEx& n) { return n.IsThemeFolder(); });
}
