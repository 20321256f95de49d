#include "data/project/FolderMgr.h"

#include "data/project/FileSysObjEx.h"
#include "data/MetadataDbMgr.h"
#include "data/QzDataHooks.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzThreadPool.h"
#include "foundation/QzThreadUtilsU.h"
#include "foundation/QzFileUtils.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>
#include <QMimeDatabase>

#include <algorithm>
#include <atomic>
#include <fnmatch.h>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

/// Thrown between two folders of a load whose stop was asked for; caught where the load began.
struct TLoadStopped
{};

/// Raises TLoadStopped once the stop is asked for.
void ThrowIfStopped(const TQzStopRequested& stop)
{
    if (stop && stop())
        throw TLoadStopped();
}

bool MatchesAnyMask(const QString& name, const QStringList& masks)
{
    const QByteArray n = name.toUtf8();
    for (const QString& m : masks)
        if (fnmatch(m.toUtf8().constData(), n.constData(), FNM_CASEFOLD) == 0)
            return true;
    return false;
}

bool IsExcludedFolder(const QString& rootFolder, const QString& fullPath, const QStringList& excluded)
{
    if (excluded.isEmpty())
        return false;
    const QString root = QzFileUtils::RemoveTrailingPathDelimiters(rootFolder) + u'/';
    const QString rel = fullPath.startsWith(root) ? fullPath.mid(root.size()) : fullPath;
    for (const QString& e : excluded) {
        // Lists written on Windows use "\"; entries compare without case, as they always did.
        if (QzFileUtils::NormalizePath(e).compare(rel, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

/// Whether the name is the default document's (`defaultDoc`, asked once by a walk of many names).
bool IsNamedLike(const QString& name, const QString& defaultDoc)
{
    return name.compare(defaultDoc, Qt::CaseInsensitive) == 0;
}

bool IsNamedLikeDefaultDoc(const QString& name)
{
    return IsNamedLike(name, QzDataHooks::FolderDefaultDocName());
}

void LoadFolderContentRecursive(const QString& prjFolder, const QString& rootFolder, const QString& folder,
                                bool loadNonPrjRootDefaultFiles, TFileSysObjEx* parentFso, bool recursive,
                                const QStringList& masks, const std::shared_ptr<IMetadataProvider>& provider,
                                const QStringList& excluded, const TOnAcceptFileSysObjProc& onAccept,
                                TFolderMgr::TListedFolders* listed, const TQzStopRequested& stop, bool sort,
                                bool listedRows)
{
    ThrowIfStopped(stop);
    const QString prj = QzFileUtils::RemoveTrailingPathDelimiters(prjFolder);
    const bool isSiteRoot = folder.compare(QzDataHooks::GetProjectWebsiteRootFolder(prj), Qt::CaseInsensitive) == 0;
    const bool isTrash = folder.compare(prj + QStringLiteral("/Trash"), Qt::CaseInsensitive) == 0;

    // The rows the preload cached for this folder's entries, when they are the rows the nodes read,
    // and the entries' names, for the sort (the listing holds both until the load ends).
    std::vector<TFileSysObjExList::TLoadedNode> loaded;
    // The listed entry's row handle, handed over to its node (the listing is freed with its folder).
    std::shared_ptr<TSQLFileMeta>* listedRow = nullptr;
    // Each node keeps the row the preload cached for it: reading it then needs no look-up of the
    // cache (a table as large as the project) while the provider says it still is the node's.
    const quint32 rowsStamp = listedRows && listed ? listed->RowsStamp : 0;
    const QString defaultDoc = QzDataHooks::FolderDefaultDocName();
    // The extension of the last file node made: the next one of the same extension shares it.
    QString fileExt;
    const auto visit = [&](const QString&, const TSearchRec& rec) {
        // Read before the node takes the handle.
        const TSQLFileMeta* const row = listedRow ? listedRow->get() : nullptr;
        // A listed entry passed the same filter already.
        if (!listedRow && !TFolderMgr::IsMatchingFileSysObj(rootFolder, folder, rec, masks, excluded))
            return true;
        if (!loadNonPrjRootDefaultFiles && !isSiteRoot && !isTrash && IsNamedLike(rec.Name, defaultDoc))
            return true;
        // A file's path is only asked for by the filter of the caller.
        const QString path = onAccept || (rec.Attr & faDirectory) ? QzFileUtils::JoinPath(folder, rec.Name) : QString();
        if (onAccept) {
            bool accepted = true;
            onAccept(path, rec, accepted);
            if (!accepted)
                return true;
        }
        if (rec.Attr & faDirectory) {
            auto node = std::make_unique<TFileSysObjEx>(provider);
            node->FillFromFileSearchRec(folder, rec);
            if (listedRow && rowsStamp)
                node->KeepProviderRow(std::move(*listedRow), rowsStamp);
            if (recursive)
                LoadFolderContentRecursive(prjFolder, rootFolder, path, loadNonPrjRootDefaultFiles, node.get(), true,
                                           masks, provider, excluded, {}, listed, stop, sort, listedRows);
            if (parentFso) {
                parentFso->AddChild(std::move(node));
                if (sort)
                    loaded.push_back({row, rec.Name});
            }
        } else if (parentFso) {
            auto node = std::make_unique<TFileSysObjEx>(provider);
            node->FillFromFileSearchRec(folder, rec, fileExt);
            if (listedRow && rowsStamp)
                node->KeepProviderRow(std::move(*listedRow), rowsStamp);
            parentFso->AddChild(std::move(node));
            if (sort)
                loaded.push_back({row, rec.Name});
        }
        return true;
    };
    if (sort && parentFso && parentFso->HasChildren())
        loaded.resize(size_t(parentFso->ChildrenEx()->Count())); // the nodes there before: nothing known
    else if (sort)
        loaded.reserve(64);
    // The entries a walk just before listed (passed by the same filter) are not listed again.
    // Taken out of the listing, and freed when this folder ends: the listing of a whole project,
    // its rows' handles included, is not held until the last node is made.
    TFolderMgr::TListedFolders::TFolder own;
    if (listed && listed->Take(folder, own)) {
        // The folder's nodes and what the sort knows of them at their final sizes, made once.
        if (parentFso && !own.Entries.empty()) {
            const int before = parentFso->HasChildren() ? parentFso->ChildrenEx()->Count() : 0;
            parentFso->ChildrenEx()->Reserve(before + int(own.Entries.size()));
            if (sort)
                loaded.reserve(size_t(before) + own.Entries.size());
        }
        const bool withRows = listedRows && own.Rows.size() == own.Entries.size();
        std::shared_ptr<TSQLFileMeta> noRow;
        for (size_t e = 0; e < own.Entries.size(); ++e) {
            listedRow = withRows ? &own.Rows[e] : &noRow;
            if (!visit(folder, own.Entries[e]))
                break;
        }
        listedRow = nullptr;
    } else {
        QzFileUtils::IterateFolder(folder, visit, false);
    }
    // Sorted while its nodes and their rows were just touched, not in a later walk of the whole
    // tree; its subfolders sorted theirs as they ended.
    if (sort && parentFso && parentFso->HasChildren())
        parentFso->ChildrenEx()->SortByDisplayIndexUnder(parentFso->FullPath(), loaded);
}

int ListRecursive(const QString& rootFolder, const QString& folder, QStringList& result, bool recursive,
                  TFileSysObjTypes types, const QStringList& masks, const QStringList& excluded)
{
    int appended = 0;
    QzFileUtils::IterateFolder(
        folder,
        [&](const QString&, const TSearchRec& rec) {
            if (!TFolderMgr::IsMatchingFileSysObj(rootFolder, folder, rec, masks, excluded))
                return true;
            const QString path = QzFileUtils::JoinPath(folder, rec.Name);
            if (rec.Attr & faDirectory) {
                if (recursive) {
                    const int inner = ListRecursive(rootFolder, path, result, true, types, masks, excluded);
                    appended += inner;
                    // Only a folder whose walk appended something gets its own path (so with
                    // folders alone nothing is ever listed).
                    if ((types & FileSysObjTypeBit(TFileSysObjType::ftDir)) && inner > 0) {
                        result << path;
                        ++appended;
                    }
                } else if (types & FileSysObjTypeBit(TFileSysObjType::ftDir)) {
                    result << path;
                    ++appended;
                }
            } else if (types & FileSysObjTypeBit(TFileSysObjType::ftFile)) {
                result << path;
                ++appended;
            }
            return true;
        },
        false);
    return appended;
}

/// New rows of one folder, waiting to be stored.
struct TFolderBatch
{
    QString Folder;
    /// The folder's database when the preload kept it open; else it is asked for when the batch is sent.
    std::shared_ptr<TMetadataDb> Db;
    /// The folder has no metadata file yet: it is made with these rows (none: alone) in one commit.
    bool MakeDb = false;
    std::vector<std::pair<QString, std::unique_ptr<TSQLFileMeta>>> Rows; // path, row
    std::vector<bool> Stored;
};

using TFolderListing = TFolderMgr::TListedFolders::TFolder;

/// Lists the folder's entries that pass the filter and, with `recursive`, those of its subfolders.
/// A folder's default document is listed too: the preload passes it over below the project
/// folder, the tree keeps it in the website root and the trash.
/// `passedOver` (may be null) receives the subfolders the filter passed over. Each folder is handed
/// to `reading` as it is listed (its index there is its index in `out`), whose threads read its
/// database while the walk goes on.
void ListFolderForPreload(const QString& prj, const QString& folder, const QStringList& masks,
                          const QStringList& excluded, bool recursive, std::vector<TFolderListing>& out,
                          QStringList* passedOver, const TQzStopRequested& stop,
                          TMetadataDbMgr::TFolderReading& reading)
{
    ThrowIfStopped(stop);
    const size_t at = out.size();
    out.push_back(TFolderListing{folder, {}, {}, {}});
    reading.Add(folder);
    std::vector<TSearchRec> entries;
    QzFileUtils::IterateFolder(
        folder,
        [&](const QString&, const TSearchRec& rec) {
            if (TFolderMgr::IsMatchingFileSysObj(prj, folder, rec, masks, excluded))
                entries.push_back(rec);
            else if (passedOver && recursive && (rec.Attr & faDirectory) && rec.Name != QLatin1String(".")
                     && rec.Name != QLatin1String(".."))
                *passedOver << QzFileUtils::JoinPath(folder, rec.Name);
            return true;
        },
        false);
    // A folder named like a default document below the project folder is passed over by the
    // preload: its subfolders get no databases, and the tree lists it itself where it keeps it.
    const bool isProjectFolder = folder == prj;
    std::vector<int> sub(entries.size(), -1);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (recursive && (entries[i].Attr & faDirectory)
            && (isProjectFolder || !IsNamedLikeDefaultDoc(entries[i].Name))) {
            sub[i] = int(out.size());
            ListFolderForPreload(prj, QzFileUtils::JoinPath(folder, entries[i].Name), masks, excluded, true, out,
                                 passedOver, stop, reading);
        } else if (passedOver && recursive && (entries[i].Attr & faDirectory)) {
            *passedOver << QzFileUtils::JoinPath(folder, entries[i].Name);
        }
    }
    out[at].Entries = std::move(entries);
    out[at].Sub = std::move(sub);
}

struct TPreload
{
    QString Prj;
    std::vector<TFolderListing>* Listing = nullptr;
    TMetadataDbMgr::TFolderReading* Reading = nullptr;
    TMetadataDbMgr* Mgr = nullptr;
    const TPreloadProgressProc* Progress = nullptr;
    QString ProgressText;
    std::vector<TFolderBatch>* Batches = nullptr;
    TFolderMgr::TTagsRead* Tags = nullptr;
    const TQzStopRequested* Stop = nullptr;
};

/// Notes the folder's rows with tags (before the walk takes the rows into the cache), in the order
/// of their ids, as a query of the database gives them.
void NoteTaggedRows(TPreload& p, const TFolderListing& listing, const TMetadataDbMgr::TFolderRead& read)
{
    QSet<QString> names;
    const size_t first = p.Tags->Rows.size();
    for (const auto& [name, row] : read.Rows) {
        if (!row || row->TagIdList.isEmpty())
            continue;
        if (names.isEmpty())
            for (const TSearchRec& rec : listing.Entries)
                names.insert(rec.Name);
        p.Tags->Rows.push_back({row->ID, QzFileUtils::JoinPath(listing.Folder, name), row->TagIdList, row->TagNameList,
                                names.contains(name)});
    }
    std::sort(p.Tags->Rows.begin() + qsizetype(first), p.Tags->Rows.end(),
              [](const TFolderMgr::TTaggedRow& a, const TFolderMgr::TTaggedRow& b) { return a.Id < b.Id; });
}

/// Caches the rows of one listed folder and of the folders below it, in the order of a walk, and
/// collects the rows missing from their databases. A database that could not be opened raises
/// here, where a lookup of its own would have; one that is unusable (damaged, out of reach) leaves
/// its folder's entries without rows, and the folders below it are read all the same.
void PreloadListed(TPreload& p, int index)
{
    ThrowIfStopped(*p.Stop);
    TFolderListing& listing = (*p.Listing)[size_t(index)];
    // Read by the manager's threads meanwhile; waited for when not read yet.
    TMetadataDbMgr::TFolderRead& read = p.Reading->Take(index);
    // A file out of reach, or one not opened for lack of descriptors: the folder's entries go
    // without rows (none are made, the file may hold them), the folders below are read all the same.
    if (p.Tags && (read.Unusable || read.NoHandles || !read.RowsRead))
        p.Tags->FoldersNotRead << listing.Folder;
    else if (p.Tags)
        NoteTaggedRows(p, listing, read);
    if (read.Unusable || read.NoHandles) {
        for (size_t e = 0; e < listing.Entries.size(); ++e)
            if (listing.Sub[e] >= 0)
                PreloadListed(p, listing.Sub[e]);
        return;
    }
    if (read.Error)
        std::rethrow_exception(read.Error);
    if (!read.Db && !read.ClosedAfterRead && !read.NoFile)
        return; // the folder went away
    TMetadataDbMgr* mgr = p.Mgr;
    const QString& prj = p.Prj;
    TFolderBatch batch;
    batch.Folder = listing.Folder;
    batch.Db = read.Db;
    batch.MakeDb = read.NoFile;
    const bool isProjectFolder = listing.Folder == p.Prj;
    // An entry's path is its own cache key in the website root, and elsewhere unless it is named like
    // a folder's default document (TMetadataDbMgr::CalcMetadataCacheKey), asked once per folder.
    const bool inSiteRoot =
        listing.Folder.compare(QzFileUtils::RemoveTrailingPathDelimiters(QzDataHooks::GetProjectWebsiteRootFolder(prj)),
                               Qt::CaseInsensitive)
        == 0;
    const QString defaultDoc = QzDataHooks::FolderDefaultDocName();
    // The lower-case names of the folder's rows, made on the first entry without a row of its exact
    // name (most folders have none).
    QSet<QString> keys;
    bool keysMade = false;
    listing.Rows.resize(listing.Entries.size());
    for (size_t e = 0; e < listing.Entries.size(); ++e) {
        const TSearchRec& rec = listing.Entries[e];
        // Below the project folder a folder's default document shares its folder's row.
        if (!isProjectFolder && IsNamedLike(rec.Name, defaultDoc))
            continue;
        const QString path = QzFileUtils::JoinPath(listing.Folder, rec.Name);
        if (*p.Progress)
            (*p.Progress)(p.ProgressText + QzFileUtils::CutBaseFolder(path, prj));
        std::shared_ptr<TSQLFileMeta>& cached = listing.Rows[e];
        if (read.RowsRead && (inSiteRoot || !IsNamedLike(rec.Name, defaultDoc))) {
            // The path is its own key: one look-up of the cache, which takes the folder's row of the
            // name when the path is not cached yet.
            const auto it = read.Rows.find(rec.Name);
            cached = mgr->CacheReadRowUnderKey(prj, path, it != read.Rows.end() ? &it->second : nullptr);
            if (!cached && !keysMade) {
                keys.reserve(qsizetype(read.Rows.size()));
                for (const auto& [name, row] : read.Rows)
                    keys.insert(name.toLower());
                keysMade = true;
            }
            if (!cached && keys.contains(rec.Name.toLower())) {
                // Only a row under the name in another letter case: whether it is this file's
                // (renamed in case only) or a twin's is the single lookup's to tell.
                cached = mgr->GetCachedFileMetadata(prj, path, true, false);
            }
        } else {
            // Without the folder's rows (a failed read) each entry is looked up on its own, and so
            // is a name whose row lives elsewhere (a folder's default document).
            cached = mgr->GetCachedFileMetadata(prj, path, true, false);
        }
        if (!cached) {
            auto row = std::make_unique<TSQLFileMeta>();
            row->FileName = rec.Name;
            row->FileNameAsKey = rec.Name.toLower();
            row->ID = row->GenerateID();
            batch.Rows.emplace_back(path, std::move(row));
        }
        if (listing.Sub[e] >= 0)
            PreloadListed(p, listing.Sub[e]);
    }
    // What was not cached is freed with the reading, once its threads are done: freed here, the
    // memory would go back to the arenas of the threads still reading, which would wait for it.
    if (!batch.Rows.empty() || batch.MakeDb)
        p.Batches->push_back(std::move(batch));
}

/// Stores one folder's new rows in one batch (one transaction); marks the rows stored. A database
/// the preload did not keep open is opened for its batch (a folder without a file gets it made with
/// the rows, in the same transaction), and each is let go once its batch is sent, so the manager
/// may close it again.
void SendBatch(TFolderBatch& b, TMetadataDbMgr* mgr)
{
    TQzBatch qb;
    for (const auto& [path, row] : b.Rows)
        qb.Add(*row, true);
    bool ok = false;
    try {
        if (b.MakeDb) {
            ok = mgr->SendBatchMakingDb(b.Folder, qb);
        } else {
            if (!b.Db && !mgr->GetMetadataDbInFolder(b.Folder, b.Db, true))
                b.Db.reset();
            ok = b.Db && b.Db->SendBatch(qb);
        }
    } catch (const std::exception&) {
        ok = false;
    }
    b.Db.reset();
    // A batch is stored whole or not at all: a refused row takes back the rows added before it, whose
    // ids were never kept.
    b.Stored.assign(b.Rows.size(), ok);
    if (ok) {
        for (size_t i = 0; i < b.Rows.size(); ++i) {
            const qint64 id = int(i) < qb.Results().size() ? qb.Results().at(int(i)) : 0;
            if (id > 0)
                b.Rows[i].second->ID = id; // drawn again when another row had it
        }
    }
}

/// Threads that store a new project's folders at once.
constexpr int cSendThreads = 16;

/// Stores each folder's batch. Each folder has a database of its own, and each commit waits for
/// the disk: a new project's thousands of folders are written on several threads at once, each
/// taking the next folder until none is left.
/// Once `stop` says so, the batches not begun yet are left unsent (Stored stays empty).
void SendBatches(std::vector<TFolderBatch>& batches, TMetadataDbMgr* mgr, const TQzStopRequested& stop)
{
    const int n = int(batches.size());
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int i = next++; i < n && !(stop && stop()); i = next++)
            SendBatch(batches[size_t(i)], mgr);
    };
    // A thread is worth starting only for a good number of folders.
    // The threads wait on the disk, not on the processor: as many on a small machine as on a large
    // one (on a machine of 8 cores 16 threads stored a new project's 2,100 folders about a third
    // faster than 8, and 4 took twice as long as 8).
    const int threads = std::clamp(cSendThreads, 1, n / 16 + 1);
    QzThreadUtilsU::RunOnThreads(threads, work);
}

// ---- icon cache

std::mutex gIconLock;
QHash<QString, int> gIconCache;
QStringList gIconNames;
std::function<int(const QString&)> gIconProvider;

int DefaultIconIndex(const QString& ext)
{
    // Called under gIconLock.
    QString name;
    if (ext == QLatin1String(".Virtual_folder")) {
        name = QStringLiteral("folder");
    } else {
        static const QMimeDatabase mimes;
        const QMimeType t = mimes.mimeTypeForFile(QStringLiteral("x") + ext, QMimeDatabase::MatchExtension);
        name = t.isValid() ? t.iconName() : QString();
        if (name.isEmpty())
            name = QStringLiteral("text-x-generic");
    }
    int i = gIconNames.indexOf(name);
    if (i < 0) {
        gIconNames << name;
        i = int(gIconNames.size()) - 1;
    }
    return i;
}

QString IconKey(const QString& ext)
{
    return ext.isEmpty() ? QStringLiteral(".Virtual_folder") : ext;
}

} // namespace

bool TFolderMgr::IsTempOrInternalFileSysObj(const QString& name)
{
    if (name.startsWith(QLatin1String("~$")))
        return true;
    // Asked of every entry of a project as it opens: a name of ASCII letters alone (nearly every one)
    // is compared without case as it is, which is its lowered copy compared exactly; any other is
    // lowered first.
    bool ascii = true;
    for (const QChar c : name)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    const QString lower = ascii ? name : name.toLower();
    const Qt::CaseSensitivity cs = ascii ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const int dot = int(lower.lastIndexOf(u'.'));
    if (dot >= 0) {
        const QStringView ext = QStringView(lower).mid(dot); // with its dot
        for (const char* e : {".tmp", ".bak", ".wbk"})
            if (ext.compare(QLatin1String(e), cs) == 0)
                return true;
        // SQLite's side files of a database: "file.metad-journal", "-wal", "-shm".
        for (const char* e : {"-journal", "-wal", "-shm"})
            if (ext.endsWith(QLatin1String(e), cs))
                return true;
    }
    return lower.compare(QLatin1String("project.metad"), cs) == 0 || lower.compare(QLatin1String("file.metad"), cs) == 0
        || lower.compare(QLatin1String("usercentraldb.metad"), cs) == 0;
}

bool TFolderMgr::LoadFolderContent(const QString& aPrjFolder, const QString& aRootFolder,
                                   bool aLoadNonPrjRootDefaultFiles, TFileSysObjEx* aParentFso, bool aRecursive,
                                   const QString& aIncludedFileMasksAsString,
                                   const std::shared_ptr<IMetadataProvider>& aMetadataProvider,
                                   const QStringList& aExcludedDirList, const TOnAcceptFileSysObjProc& aOnAcceptProc,
                                   TListedFolders* aListed, const TQzStopRequested& aStop, bool aSortByDisplayOrder)
{
    const QStringList masks = CreateAndConvertFileMasksToStringList(aIncludedFileMasksAsString);
    // The preload's rows stand for the nodes' own only when the nodes read theirs from the same
    // cache and project.
    bool listedRows = false;
    if (aListed && aListed->RowsCache) {
        const auto* cached = dynamic_cast<const TCachedMetaDataProvider*>(aMetadataProvider.get());
        listedRows = cached && cached->Manager() == aListed->RowsCache
            && QzFileUtils::RemoveTrailingPathDelimiters(cached->GetProjectFolder()) == aListed->RowsProject;
    }
    try {
        LoadFolderContentRecursive(aPrjFolder, aRootFolder, QzFileUtils::RemoveTrailingPathDelimiters(aRootFolder),
                                   aLoadNonPrjRootDefaultFiles, aParentFso, aRecursive, masks, aMetadataProvider,
                                   aExcludedDirList, aOnAcceptProc, aListed, aStop, aSortByDisplayOrder, listedRows);
    } catch (const TLoadStopped&) {
        return false;
    }
    return true;
}

const TFolderMgr::TListedFolders::TFolder* TFolderMgr::TListedFolders::Find(const QString& aFolder) const
{
    const auto it = ByFolder.constFind(aFolder);
    return it == ByFolder.cend() || *it < 0 ? nullptr : &Folders[size_t(*it)];
}

bool TFolderMgr::TListedFolders::Take(const QString& aFolder, TFolder& aOut)
{
    const auto it = ByFolder.find(aFolder);
    if (it == ByFolder.end() || *it < 0)
        return false;
    aOut = std::move(Folders[size_t(*it)]);
    Folders[size_t(*it)] = TFolder();
    *it = -1;
    return true;
}

bool TFolderMgr::LoadSingleFileSysObj(const QString&, const QString& aPath, TFileSysObj& aFso)
{
    return TFileSysObjEx::LoadSingle(aPath, aFso);
}

void TFolderMgr::LoadFolderContentIntoStringList(const QString&, const QString& aRootFolder, QStringList& aResultPaths,
                                                 bool aRecursive, TFileSysObjTypes aFileSysObjTypes,
                                                 const QString& aIncludedFileMaskList,
                                                 const QStringList& aExcludedDirList)
{
    const QStringList masks = CreateAndConvertFileMasksToStringList(aIncludedFileMaskList);
    ListRecursive(aRootFolder, QzFileUtils::RemoveTrailingPathDelimiters(aRootFolder), aResultPaths, aRecursive,
                  aFileSysObjTypes, masks, aExcludedDirList);
}

bool TFolderMgr::IsMatchingFileSysObj(const QString& aRootFolder, const QString& aFolder, const TSearchRec& aSearchRec,
                                      const QStringList& aIncludedFileMaskList, const QStringList& aExcludedDirList)
{
    const QString& name = aSearchRec.Name;
    if (name == QLatin1String(".") || name == QLatin1String("..") || QzFileUtils::IsHiddenEntry(aSearchRec)
        || IsTempOrInternalFileSysObj(name))
        return false;
    if (aSearchRec.Attr & faDirectory)
        return !IsExcludedFolder(aRootFolder, QzFileUtils::JoinPath(aFolder, name), aExcludedDirList);
    return aIncludedFileMaskList.isEmpty() || MatchesAnyMask(name, aIncludedFileMaskList);
}

namespace {

bool PreloadAndStore(const QString& aPrjFolder, const QString& aFolder, TMetadataDbMgr* aMetadataDbMgr,
                     const QString& aIncludedFileMaskList, const QStringList& aExcludedDirList, bool aRecursive,
                     const TPreloadProgressProc& aProgress, TQzThreadPool* aPool,
                     std::shared_ptr<TFolderMgr::TListedFolders>* aListedOut, TFolderMgr::TTagsRead* aTagsOut,
                     const TQzStopRequested& aStop)
{
    using TListedFolders = TFolderMgr::TListedFolders;
    const QStringList masks = TFolderMgr::CreateAndConvertFileMasksToStringList(aIncludedFileMaskList);
    std::vector<TFolderBatch> batches;
    {
        const QString prj = QzFileUtils::RemoveTrailingPathDelimiters(aPrjFolder);
        // Read before any row is cached: a row that leaves its key meanwhile changes it.
        const quint32 rowsStamp = aMetadataDbMgr->CachedRowsStamp();
        // The databases are opened and read on several threads: thousands of small files are the
        // largest cost of opening a project. Each folder's is read as soon as the walk lists the
        // folder, while the walk goes on; the cache is then filled here, in walk order, each folder
        // as soon as it is read, while the threads read the folders after it.
        // A folder without a metadata file gets it made later, with its first rows in one commit.
        const std::unique_ptr<TMetadataDbMgr::TFolderReading> reading =
            aMetadataDbMgr->StartReadingFoldersAsListed(0, false, aStop);
        std::vector<TFolderListing> listing;
        ListFolderForPreload(prj, QzFileUtils::RemoveTrailingPathDelimiters(aFolder), masks, aExcludedDirList,
                             aRecursive, listing, aTagsOut ? &aTagsOut->FoldersNotRead : nullptr, aStop, *reading);
        reading->EndOfFolders();
        qsizetype entries = 0;
        for (const TFolderListing& l : listing)
            entries += qsizetype(l.Entries.size());
        aMetadataDbMgr->ReserveCachedRows(entries);
        TPreload p;
        p.Prj = prj;
        p.Listing = &listing;
        p.Reading = reading.get();
        p.Mgr = aMetadataDbMgr;
        p.Progress = &aProgress;
        if (aProgress)
            p.ProgressText =
                QzAppHooks::TranslateText(QStringLiteral("lngLoadingMeta"), QStringLiteral("Loading metadata"))
                + QStringLiteral(": ");
        p.Batches = &batches;
        p.Tags = aTagsOut;
        p.Stop = &aStop;
        PreloadListed(p, 0);
        if (aTagsOut)
            aTagsOut->Complete = aRecursive; // without the folders below, not the whole tree
        if (aListedOut) {
            auto listed = std::make_shared<TListedFolders>();
            listed->ByFolder.reserve(qsizetype(listing.size()));
            for (size_t i = 0; i < listing.size(); ++i)
                listed->ByFolder.insert(listing[i].Folder, int(i));
            listed->Folders = std::move(listing);
            listed->RowsCache = aMetadataDbMgr;
            listed->RowsProject = prj;
            listed->RowsStamp = rowsStamp;
            *aListedOut = std::move(listed);
        }
    }
    if (batches.empty())
        return true;

    // The writes go to the pool when the UI thread asks (it then waits for one item, not for one
    // write per row). Any other thread writes itself: it may be the pool's own worker, which must not
    // wait for an item of its own pool.
    const QCoreApplication* app = QCoreApplication::instance();
    if (aPool && !aPool->IsStopped() && app && QThread::currentThread() == app->thread()) {
        // One item for all folders; the pool's token is set once the item ran or was dropped.
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto item = aPool->QueueAnonymousMethod(
            [&batches, aMetadataDbMgr, done, &aStop] {
                SendBatches(batches, aMetadataDbMgr, aStop);
                done->store(true);
            },
            true, true);
        if (item && item->CancellationToken())
            item->CancellationToken()->WaitFor(-1);
        if (!done->load())
            return true; // dropped by a stopping pool: nothing stored, nothing cached
    } else {
        SendBatches(batches, aMetadataDbMgr, aStop);
    }
    // Stopped while storing: the rows stored stay in their databases, where the next load finds them.
    ThrowIfStopped(aStop);

    const QString prj = QzFileUtils::RemoveTrailingPathDelimiters(aPrjFolder);
    for (TFolderBatch& b : batches)
        for (size_t i = 0; i < b.Rows.size(); ++i)
            if (i < b.Stored.size() && b.Stored[i])
                aMetadataDbMgr->CacheFileMetadata(prj, b.Rows[i].first, b.Rows[i].second);
    return true;
}

} // namespace

bool TFolderMgr::LoadMetadataIntoCacheForProject(const QString& aPrjFolder, const QString& aFolder,
                                                 TMetadataDbMgr* aMetadataDbMgr, const QString& aIncludedFileMaskList,
                                                 const QStringList& aExcludedDirList, bool aRecursive,
                                                 const TPreloadProgressProc& aProgress, TQzThreadPool* aPool,
                                                 std::shared_ptr<TListedFolders>* aListedOut, TTagsRead* aTagsOut,
                                                 const TQzStopRequested& aStop)
{
    if (aListedOut)
        aListedOut->reset();
    if (aTagsOut)
        *aTagsOut = TTagsRead();
    if (!aMetadataDbMgr)
        return true;
    try {
        return PreloadAndStore(aPrjFolder, aFolder, aMetadataDbMgr, aIncludedFileMaskList, aExcludedDirList, aRecursive,
                               aProgress, aPool, aListedOut, aTagsOut, aStop);
    } catch (const TLoadStopped&) {
        // What was listed is not handed out: the caller drops the load.
        if (aListedOut)
            aListedOut->reset();
        if (aTagsOut)
            *aTagsOut = TTagsRead();
        return false;
    }
}

QString TFolderMgr::GetInsertNewDocTargetPathByInsertMode(const TFileSysObj& aFso, TNodeInsertMode aInsertMode)
{
    const bool isFolder = aFso.IsDirectory();
    const QString full = aFso.FullPath();
    switch (aInsertMode) {
    case TNodeInsertMode::nimInsertAbove:
    case TNodeInsertMode::nimInsertBelow:
        return isFolder ? QzFileUtils::GetParentFolder(full, false) : QzFileUtils::GetParentFolder(full, true);
    case TNodeInsertMode::nimInsertAsLastChild: return isFolder ? full : QzFileUtils::GetParentFolder(full, true);
    case TNodeInsertMode::nimUndefined: break;
    }
    return QString();
}

QStringList TFolderMgr::CreateAndConvertFileMasksToStringList(const QString& aIncludedFileMasksAsString)
{
    QStringList masks;
    for (const QString& m : aIncludedFileMasksAsString.split(u';', Qt::SkipEmptyParts))
        if (!m.trimmed().isEmpty())
            masks << m.trimmed();
    return masks;
}

int TFolderMgr::GetShellSmallIconIndexByFileExt(const QString& aFileExt)
{
    const QString key = IconKey(aFileExt);
    std::lock_guard<std::mutex> g(gIconLock);
    const int cached = gIconCache.value(key, -1);
    if (cached >= 0)
        return cached;
    const int idx = gIconProvider ? gIconProvider(key) : DefaultIconIndex(key);
    gIconCache.insert(key, idx); // a failed lookup (-1) replaces the entry and is asked again next time
    return idx;
}

int TFolderMgr::GetShellSmallIconIndexFromPath(const QString& aPath)
{
    return GetShellSmallIconIndexByFileExt(QzFileUtils::ExtractFileExt(QzFileUtils::GetLastPathElement(aPath)));
}

int TFolderMgr::GetCachedShellSmallIconIndexByFileExt(const QString& aFileExt)
{
    std::unique_lock<std::mutex> g(gIconLock, std::try_to_lock);
    if (!g.owns_lock())
        return -1;
    return gIconCache.value(IconKey(aFileExt), -1);
}

int TFolderMgr::GetCachedShellSmallIconIndexFromPath(const QString& aFilePath)
{
    return GetCachedShellSmallIconIndexByFileExt(
        QzFileUtils::ExtractFileExt(QzFileUtils::GetLastPathElement(aFilePath)));
}

QString TFolderMgr::IconNameByIndex(int index)
{
    std::lock_guard<std::mutex> g(gIconLock);
    return gIconNames.value(index);
}

void TFolderMgr::SetIconIndexProvider(std::function<int(const QString&)> provider)
{
    std::lock_guard<std::mutex> g(gIconLock);
    gIconProvider = std::move(provider);
    gIconCache.clear();
}
