// The project database's file records (FileFtsInfo) and text rows (DocFTS) kept in step with the
// project's files: the indexing pass after a project opens, one new document's record, the rows of a
// deleted file or folder, and the records after a rename or a move.
//
// Paths inside the project are compared exactly: on Linux "Draft" and "draft" are two folders, and a
// name may hold any of `"`, `%` or `_`. So every statement binds its values and a folder's rows are
// found by a prefix that ends at "/" (never by LIKE, whose wildcards and caseless ASCII would reach
// other files' rows).
#include "app/AppUtils.h"

#include "foundation/QzAppHooks.h"
#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppLang.h"
#include "data/QzDataHooks.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/ReadingWrites.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/search/SearchUtils.h"
#include "foundation/QzFileUtils.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <map>

Q_LOGGING_CATEGORY(lcIndexing, "quire.app.indexing")

using namespace QzFileUtils;

namespace {

struct TFileRecord
{
    QString FileName;
    QString FileExt;
    QString RelPath;
};

/// The three columns of a path's record: name with extension, extension with its dot, and the path
/// inside the project with "/" and no leading delimiter.
TFileRecord RecordOf(const QString& prjFolder, const QString& path)
{
    const QString p = RemoveTrailingPathDelimiters(path);
    TFileRecord r;
    r.FileName = GetLastPathElement(p);
    const int dot = r.FileName.lastIndexOf(u'.');
    r.FileExt = dot > 0 ? r.FileName.mid(dot) : QString();
    r.RelPath = CutBaseFolder(p, prjFolder);
    return r;
}

/// A record's three columns as one number: equal records give equal numbers, so a pass keeps one
/// number per stored record instead of its texts, and reads the columns only where they differ.
size_t DigestOf(const QString& fileName, const QString& fileExt, const QString& relPath)
{
    return qHashMulti(0, fileName, fileExt, relPath);
}

size_t DigestOf(const TFileRecord& r)
{
    return DigestOf(r.FileName, r.FileExt, r.RelPath);
}

/// Queues the record of the row id for the path: added when missing, else the columns that differ.
void WriteRecord(TQzBatch& batch, qint64 id, const TFileRecord& want, const TFileRecord* have)
{
    TSQLFileFtsInfo rec;
    rec.ID = id;
    rec.FileName = want.FileName;
    rec.FileExt = want.FileExt;
    rec.RelPath = want.RelPath;
    if (!have) {
        batch.Add(rec);
        return;
    }
    QStringList changed;
    if (have->FileName != want.FileName)
        changed << QStringLiteral("FileName");
    if (have->FileExt != want.FileExt)
        changed << QStringLiteral("FileExt");
    if (have->RelPath != want.RelPath)
        changed << QStringLiteral("RelPath");
    if (!changed.isEmpty())
        batch.Update(rec, changed.join(u','), false);
}

/// The same, reading the stored record first.
void WriteRecordOfPath(TProjectDb& db, TQzBatch& batch, const QString& prjFolder, qint64 id, const QString& path)
{
    TSQLFileFtsInfo stored;
    const bool exists = db.Retrieve(id, stored);
    const TFileRecord have{stored.FileName, stored.FileExt, stored.RelPath};
    WriteRecord(batch, id, RecordOf(prjFolder, path), exists ? &have : nullptr);
}

/// The services answer changed columns joined with ", "; the batch takes them joined with ",".
QString FieldsCsv(const QString& list)
{
    QStringList out;
    for (const QString& f : list.split(u',', Qt::SkipEmptyParts)) {
        const QString t = f.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out.join(u',');
}

/// One tree entry as a walk sees it: what the node tells of itself, as plain data.
struct TWalkEntry
{
    qint64 Id = 0; ///< 0: a node without a stored row
    QString Path;
    int Attr = 0;
    bool IsDir = false;
    bool IsSpecialFolder = false;
};

TWalkEntry EntryOf(TFileSysObjEx* node, qint64 id, const QString& path)
{
    return TWalkEntry{id, path, node->Attributes().Attr, node->IsDirectory(),
                      node->IsDirectory() && node->IsSpecialFolder()};
}

/// A record the open's walk found missing or different: written (or not) on the UI thread.
struct TOpenWalkWrite
{
    qint64 Id = 0;
    QString Path;
};

/// Everything one pass needs, read once: the stored records and which rows have text.
struct TPass
{
    QString Prj;
    TProjectDb* Db = nullptr;
    TSQLProjectData* PrjData = nullptr;
    TAppContext* Ctx = nullptr;
    std::shared_ptr<IWordApplication> Host;
    bool Force = false;
    TDocPropTypes Pending;
    TQzBatch PrjBatch;
    /// The stored records, as digests (see DigestOf).
    QHash<qint64, size_t> Records;
    /// The file nodes were listed by the tree's load just before the pass: a node listed as a
    /// regular file is taken to be one without asking the disk again.
    bool ListedJustNow = false;
    /// The service of each extension met, or null where its kind gives no text.
    QHash<QString, IDocTypeServicePtr> ReadableKinds;
    QSet<qint64> WithText;
    const std::function<void(const QString&)>* Progress = nullptr;
    QStringList* Deferred = nullptr;
    /// The open's walk lists the records that differ here instead of batching them.
    std::vector<TOpenWalkWrite>* Writes = nullptr;
    QString ProgressPrefix;
    QElapsedTimer Shown;
};

/// The file whose properties the document step reads for the entry and its kind's service; none
/// when nothing exists there or its kind gives no text.
IDocTypeServicePtr ReadableDocument(TPass& pass, const TWalkEntry& entry, QString& contentPath)
{
    // A folder's document is its default file, where it has one; a special folder has none.
    if (entry.IsDir && entry.IsSpecialFolder)
        return nullptr;
    contentPath = entry.IsDir ? entry.Path + u'/' + QzDataHooks::FolderDefaultDocName() : entry.Path;
    if (entry.Path.isEmpty() || !pass.Ctx->DocTypeSvcCacher)
        return nullptr;
    constexpr int cNotRegular = faDirectory | faSymLink | faSysFile;
    const bool listedFile = pass.ListedJustNow && !entry.IsDir && entry.Attr != 0 && !(entry.Attr & cNotRegular);
    if (!listedFile && !QFileInfo(contentPath).isFile())
        return nullptr;
    // A regular file: its kind is its extension's (a name without one is taken for a folder's).
    const QString ext = ExtractFileExt(contentPath);
    auto it = pass.ReadableKinds.constFind(ext);
    if (it == pass.ReadableKinds.cend()) {
        IDocTypeServicePtr svc = pass.Ctx->DocTypeSvcCacher->GetCachedOrCreateDocTypeService(
            ext.isEmpty() ? QStringLiteral(".Virtual_folder") : ext);
        it = pass.ReadableKinds.insert(ext, svc && svc->IsDocSupportTextExtracting() ? svc : nullptr);
    }
    return *it;
}

void DocumentStep(TPass& pass, const TWalkEntry& entry, TSQLFileMeta& row, TDocPropTypes mask,
                  TReadingWrites& metaWrites)
{
    QString contentPath;
    const IDocTypeServicePtr svc = ReadableDocument(pass, entry, contentPath);
    const QString& path = entry.Path;
    if (!svc)
        return;
    TDocPropsResult result;
    bool ok = false;
    try {
        ok = svc->RetrieveDocPropertiesFromFile(contentPath, pass.PrjData, row, result,
                                                TFileOperationType::fotUndefined, pass.Host, true, mask);
    } catch (const std::exception& e) {
        // One unreadable document does not stop the pass; the next pass tries it again.
        qCInfo(lcIndexing) << "Properties not read:" << contentPath << ":" << e.what();
        return;
    }
    const QString metaFields = FieldsCsv(result.MetaChangedFields);
    if (!metaFields.isEmpty())
        metaWrites.Add(row, metaFields);
    const QString prjFields = FieldsCsv(result.ProjectChangedFields);
    if (!prjFields.isEmpty() && pass.PrjData)
        pass.PrjBatch.Update(*pass.PrjData, prjFields);
    if (ok && (mask.Contains(TDocPropType::dptAllProps) || mask.Contains(TDocPropType::dptDocContent))) {
        TSearchUtils::SaveFileTextContent(*pass.Db, pass.PrjBatch, pass.Prj, row.ID, path, result.PlainText, false);
        pass.WithText.insert(row.ID);
    }
}

/// The flash panel is told at most every 50 ms: a repaint per entry would cost more than the entry.
void ShowProgress(TPass& pass, const QString& path)
{
    if (!pass.Progress || !*pass.Progress || (pass.Shown.isValid() && pass.Shown.elapsed() < 50))
        return;
    pass.Shown.start();
    // The path inside the project: only a leading project folder is cut, since the same letters may
    // come again further down a path.
    QString shown = path;
    if (shown.startsWith(pass.Prj) && shown.size() > pass.Prj.size() && shown.at(pass.Prj.size()) == u'/')
        shown.remove(0, pass.Prj.size());
    (*pass.Progress)(pass.ProgressPrefix + shown);
}

/// The entry's file record, batched or (in the open's walk) listed where it differs; answers what
/// is to be read of its document (nothing, in the open's walk: it lists the document instead).
TDocPropTypes RecordStep(TPass& pass, const TWalkEntry& entry)
{
    const auto have = pass.Records.constFind(entry.Id);
    const bool stored = have != pass.Records.cend();
    const TFileRecord want = RecordOf(pass.Prj, entry.Path);
    if (!stored || *have != DigestOf(want)) {
        if (pass.Writes)
            pass.Writes->push_back(TOpenWalkWrite{entry.Id, entry.Path});
        else if (!stored)
            WriteRecord(pass.PrjBatch, entry.Id, want, nullptr);
        else
            WriteRecordOfPath(*pass.Db, pass.PrjBatch, pass.Prj, entry.Id, entry.Path);
    }
    TDocPropTypes mask = pass.Pending;
    if (pass.Force || !pass.WithText.contains(entry.Id))
        mask = TDocPropTypes{TDocPropType::dptAllProps};
    if (!pass.Deferred || mask.IsEmpty())
        return mask;
    // Only what will be read is deferred: a plain folder never gets a text row, and would
    // otherwise be left over at every opening.
    QString contentPath;
    if (ReadableDocument(pass, entry, contentPath))
        pass.Deferred->append(entry.Path);
    return TDocPropTypes();
}

/// The stored records and the rows with text, read once for a whole pass.
void ReadStored(TPass& pass, qsizetype expected)
{
    pass.Records.reserve(expected + 1);
    // A large project holds hundreds of thousands of records: read in slices, so that the writes
    // the open and the writer queue meanwhile do not wait for all of them.
    pass.Db->QueryInSlices(QStringLiteral("SELECT ID, FileName, FileExt, RelPath FROM FileFtsInfo"),
                           QStringLiteral("ID"), [&pass](const QVariantList& r) {
                               pass.Records.insert(
                                   r.value(0).toLongLong(),
                                   DigestOf(r.value(1).toString(), r.value(2).toString(), r.value(3).toString()));
                               return true;
                           });
    pass.WithText = TSearchUtils::IndexedDocIds(*pass.Db);
}

/// The node at the path under `top` (whose own path is `topPath`), by its exact names; null when none.
TFileSysObjEx* NodeAtPath(TFileSysObjEx* top, const QString& topPath, const QString& path)
{
    if (!top || path == topPath)
        return top;
    if (!path.startsWith(topPath) || path.size() <= topPath.size() || path.at(topPath.size()) != u'/')
        return nullptr;
    return top->FindByRelPath(path.mid(topPath.size() + 1));
}

void WalkFolder(TPass& pass, TFileSysObjEx* folder)
{
    if (!folder->HasChildren() || !pass.Ctx->MetadataDbMgr)
        return;
    // A walk that reads documents writes to the folder's database. (The open's walk, which defers
    // them, opens none: most of a large project's databases were closed again to keep within the
    // budget of open files, and opening them all once more would cost seconds.)
    std::shared_ptr<TMetadataDb> metaDb;
    try {
        if (!pass.Ctx->MetadataDbMgr->GetMetadataDbInFolder(folder->FullPath(), metaDb, true) || !metaDb)
            return;
    } catch (const std::exception& e) {
        qCWarning(lcIndexing) << "Folder skipped, its metadata cannot be opened:" << folder->FullPath() << e.what();
        return;
    }
    TReadingWrites metaWrites;
    TFileSysObjExList* kids = folder->ChildrenEx();
    for (int i = 0; i < kids->Count(); ++i) {
        TFileSysObjEx* child = kids->Items(i);
        const QString path = child->FullPath();
        ShowProgress(pass, path);
        const std::shared_ptr<TSQLFileMeta> row = child->MetaData();
        // A node without a stored row has no id to file its records under.
        if (row && row->HasValidId()) {
            const TWalkEntry entry = EntryOf(child, row->ID, path);
            const TDocPropTypes mask = RecordStep(pass, entry);
            if (!mask.IsEmpty())
                DocumentStep(pass, entry, *row, mask, metaWrites);
        }
        if (child->HasChildren())
            WalkFolder(pass, child);
    }
    if (metaDb && !metaWrites.IsEmpty())
        metaWrites.Send(*metaDb);
}

/// One entry of the open's walk as copied from the tree: its name, not its path. Two hundred
/// thousand paths made and kept by the copy would cost most of a second, most of it the memory they
/// take; the walk's worker makes each path from its folder's as it comes to it.
struct TWalkCopy
{
    qint64 Id = 0;
    int Folder = 0; ///< its folder, an index in TOpenWalk::Folders
    QString Name;   ///< shared with the node's own name: no copy of the characters
    QString Ext;
    int Attr = 0;
    bool IsDir = false;
    bool IsSpecialFolder = false;
};

/// A folder of the walk with entries below it: the first is the walked node itself.
struct TWalkFolder
{
    int Parent = -1;
    QString Name;
    QString Ext;
};

bool HasTextRow(TProjectDb& db, qint64 id)
{
    bool found = false;
    db.Query(QStringLiteral("SELECT 1 FROM DocFTS WHERE rowid = ?1"), {id}, [&found](const QVariantList&) {
        found = true;
        return false;
    });
    return found;
}

/// Runs `fn` inside a transaction of the project database, joining one the caller holds.
template <class Fn>
void InTransaction(TProjectDb& db, Fn&& fn)
{
    if (!db.TransactionBeginWait(3000, 100))
        throw EAppBaseException(QStringLiteral("The project database is busy: ") + db.FilePath());
    try {
        fn();
    } catch (...) {
        db.SilentRollback();
        throw;
    }
    if (!db.Commit())
        throw EAppBaseException(QStringLiteral("Cannot commit to the project database: ") + db.FilePath());
}

/// Without a node (an entry already gone from disk) the folder form is used: it matches a file's
/// own rows exactly as well, since nothing lies below a file.
bool IsFolderNode(TFileSysObjEx* fso)
{
    return !fso || fso->IsDirectory();
}

// The exact relative path, or (for a folder) every path that starts with it and "/". Both compared
// binary, whatever the column's collation.
const char* const cRowsOfFile = "RelPath = ?1 COLLATE BINARY";
const char* const cRowsOfFolder = "(RelPath = ?1 COLLATE BINARY OR substr(RelPath, 1, length(?2)) = ?2 COLLATE BINARY)";

} // namespace

void TAppUtils::EnsureAllDocsAreIndexed(const QString& prjFolder, TSQLProjectData* prjData, TAppContext& ctx,
                                        TWorkSpaceContext* ws, TFileSysObjEx* parentFso,
                                        const std::shared_ptr<IWordApplication>& hostApp, bool forceUpdate,
                                        const std::function<void(const QString& text)>& progress, QStringList* deferred)
{
    Q_UNUSED(ws);
    if (!parentFso || !ctx.ProjectDbMgr)
        return;
    if (deferred) {
        // The open's walk, in its three steps on this thread.
        const std::shared_ptr<TOpenWalk> walk = TakeOpenWalk(prjFolder, prjData, parentFso);
        RunOpenWalk(*walk, ctx, {}, progress);
        ApplyOpenWalk(*walk, ctx, prjData, *deferred, parentFso);
        return;
    }
    const std::shared_ptr<TProjectDb> db = ctx.ProjectDbMgr->GetProjectDb(prjFolder, true);
    if (!db)
        return;
    TPass pass;
    pass.Prj = RemoveTrailingPathDelimiters(prjFolder);
    pass.Db = db.get();
    pass.PrjData = prjData;
    pass.Ctx = &ctx;
    pass.Host = hostApp;
    pass.Force = forceUpdate;
    if (prjData)
        pass.Pending = prjData->PendingDocTypesToIndex;
    pass.Progress = &progress;
    pass.ProgressPrefix = QzAppHooks::Tr("lngEnsureIndexed", "Ensure Indexed") + QStringLiteral(": ");
    // Two reads for the whole pass instead of two per document: an unchanged project of tens of
    // thousands of documents then costs one walk of its tree.
    ReadStored(pass, parentFso->GetChildrenCount(true));

    const TOfficeDialogWatcherStart watching =
        ctx.App ? ctx.App->StartThreadToBringAnyHiddenOfficeDialogsToFront() : TOfficeDialogWatcherStart();

    WalkFolder(pass, parentFso);
    if (prjData && !prjData->PendingDocTypesToIndex.IsEmpty()) {
        prjData->PendingDocTypesToIndex = TDocPropTypes();
        pass.PrjBatch.Update(*prjData, QStringLiteral("PendingDocTypesToIndex"));
    }
    if (pass.PrjBatch.Count() > 0)
        db->SendBatch(pass.PrjBatch);
}

/// The open's walk from the UI thread to a worker and back (see TakeOpenWalk).
class TOpenWalk
{
public:
    QString Prj;
    QString TopPath; ///< the path of the node walked below
    TDocPropTypes Pending;
    std::vector<TWalkCopy> Entries;
    std::vector<TWalkFolder> Folders;
    /// Where the copy stands while it is taken a portion at a time: the folders entered, outermost
    /// first (the walked node itself), each with its name, its path with a "/" and the next child to
    /// copy. A portion finds each node again by its name in its parent: the tree may have changed
    /// since the last one.
    struct TCopyStep
    {
        QString NameWithExt;
        QString Path;
        int Folder = 0;
        int Next = 0;
    };
    std::vector<TCopyStep> Copying;
    /// What the walk found: records to write and documents to read; valid once Ended.
    std::vector<TOpenWalkWrite> Writes;
    QStringList Deferred;
    bool Ended = false;
    size_t Applied = 0; ///< the writes looked at so far by ApplyOpenWalk
};

std::shared_ptr<TOpenWalk> TAppUtils::TakeOpenWalk(const QString& prjFolder, TSQLProjectData* prjData,
                                                   TFileSysObjEx* parentFso)
{
    const std::shared_ptr<TOpenWalk> walk = StartOpenWalk(prjFolder, prjData, parentFso);
    TakeOpenWalkPortion(*walk, parentFso, -1);
    return walk;
}

std::shared_ptr<TOpenWalk> TAppUtils::StartOpenWalk(const QString& prjFolder, TSQLProjectData* prjData,
                                                    TFileSysObjEx* parentFso)
{
    auto walk = std::make_shared<TOpenWalk>();
    walk->Prj = RemoveTrailingPathDelimiters(prjFolder);
    if (prjData)
        walk->Pending = prjData->PendingDocTypesToIndex;
    if (!parentFso)
        return walk;
    walk->TopPath = parentFso->FullPath();
    walk->Folders.push_back(TWalkFolder{});
    walk->Copying.push_back(
        TOpenWalk::TCopyStep{QString(), walk->TopPath.endsWith(u'/') ? walk->TopPath : walk->TopPath + u'/', 0, 0});
    return walk;
}

bool TAppUtils::TakeOpenWalkPortion(TOpenWalk& walk, TFileSysObjEx* parentFso, int budgetMs)
{
    if (walk.Copying.empty())
        return true;
    if (!parentFso || parentFso->FullPath() != walk.TopPath) {
        walk.Copying.clear(); // the walked node is gone
        return true;
    }
    if (walk.Entries.empty() && walk.Copying.size() == 1 && walk.Copying.front().Next == 0)
        walk.Entries.reserve(size_t(parentFso->GetChildrenCount(true)));
    QElapsedTimer clock;
    clock.start();
    // The nodes of the folders entered, found again for this portion (the tree does not change
    // during one): a folder renamed, moved or removed since the last is passed over, its records
    // written by that change.
    std::vector<TFileSysObjEx*> nodes{parentFso};
    // The path each row is looked up by is made in one buffer (see TWalkCopy).
    QString path;
    path.reserve(1024);
    constexpr int cClockEvery = 256;
    int sinceClock = 0;
    while (!walk.Copying.empty()) {
        while (nodes.size() < walk.Copying.size()) {
            TFileSysObjEx* parent = nodes.back();
            TFileSysObjEx* node = parent ? parent->FindChildByName(walk.Copying[nodes.size()].NameWithExt) : nullptr;
            nodes.push_back(node);
        }
        TOpenWalk::TCopyStep& step = walk.Copying.back();
        TFileSysObjEx* folder = nodes.back();
        TFileSysObjExList* kids = folder && folder->HasChildrenList() ? folder->ChildrenEx() : nullptr;
        if (!kids || step.Next >= kids->Count()) {
            walk.Copying.pop_back();
            nodes.pop_back();
            continue;
        }
        TFileSysObjEx* child = kids->Items(step.Next++);
        const int folderIndex = step.Folder;
        const QString name = child->FileName();
        const QString& ext = child->FileExt();
        path.truncate(0);
        path += step.Path;
        path += name;
        path += ext;
        const std::shared_ptr<TSQLFileMeta> row = child->MetaDataAt(path);
        if (row && row->HasValidId())
            walk.Entries.push_back(TWalkCopy{row->ID, folderIndex, name, ext, child->Attributes().Attr,
                                             child->IsDirectory(), child->IsDirectory() && child->IsSpecialFolder()});
        if (child->HasChildren()) {
            walk.Folders.push_back(TWalkFolder{folderIndex, name, ext});
            walk.Copying.push_back(TOpenWalk::TCopyStep{name + ext, path + u'/', int(walk.Folders.size()) - 1, 0});
            nodes.push_back(child);
        }
        if (budgetMs >= 0 && ++sinceClock == cClockEvery) {
            sinceClock = 0;
            if (clock.elapsed() >= budgetMs)
                return walk.Copying.empty();
        }
    }
    return true;
}

void TAppUtils::RunOpenWalk(TOpenWalk& walk, TAppContext& ctx, const std::function<bool()>& stop,
                            const std::function<void(const QString& text)>& progress)
{
    walk.Ended = false;
    walk.Applied = 0;
    walk.Writes.clear();
    walk.Deferred.clear();
    if (!ctx.ProjectDbMgr || walk.TopPath.isEmpty() || (stop && stop()))
        return;
    const std::shared_ptr<TProjectDb> db = ctx.ProjectDbMgr->GetProjectDb(walk.Prj, true);
    if (!db)
        return;
    TPass pass;
    pass.Prj = walk.Prj;
    pass.Db = db.get();
    pass.Ctx = &ctx;
    pass.Pending = walk.Pending;
    pass.Progress = &progress;
    pass.Deferred = &walk.Deferred;
    pass.Writes = &walk.Writes;
    pass.ProgressPrefix = QzAppHooks::Tr("lngEnsureIndexed", "Ensure Indexed") + QStringLiteral(": ");
    // The entries were listed by the tree's load just before; each document deferred is looked at
    // again when it is read.
    pass.ListedJustNow = true;
    ReadStored(pass, qsizetype(walk.Entries.size()));
    // Each folder's path with its "/", made from its parent's (a parent comes before its folders).
    std::vector<QString> folderPaths(walk.Folders.size());
    folderPaths[0] = walk.TopPath.endsWith(u'/') ? walk.TopPath : walk.TopPath + u'/';
    for (size_t i = 1; i < walk.Folders.size(); ++i) {
        const TWalkFolder& f = walk.Folders[i];
        folderPaths[i] = folderPaths[size_t(f.Parent)] + f.Name + f.Ext + u'/';
    }
    // Asked now and then: a close does not wait for the whole walk.
    constexpr size_t cStopEvery = 512;
    TWalkEntry entry;
    for (size_t i = 0; i < walk.Entries.size(); ++i) {
        if (i % cStopEvery == 0 && stop && stop()) {
            walk.Writes.clear();
            walk.Deferred.clear();
            return;
        }
        const TWalkCopy& c = walk.Entries[i];
        entry.Id = c.Id;
        entry.Path = folderPaths[size_t(c.Folder)] + c.Name + c.Ext;
        entry.Attr = c.Attr;
        entry.IsDir = c.IsDir;
        entry.IsSpecialFolder = c.IsSpecialFolder;
        ShowProgress(pass, entry.Path);
        RecordStep(pass, entry);
    }
    walk.Ended = true;
}

bool TAppUtils::ApplyOpenWalk(TOpenWalk& walk, TAppContext& ctx, TSQLProjectData* prjData, QStringList& deferred,
                              TFileSysObjEx* parentFso, int maxWrites, const std::function<void()>& written)
{
    const auto nothingQueued = [&written] {
        if (written)
            written();
        return true;
    };
    if (!walk.Ended || !ctx.ProjectDbMgr)
        return nothingQueued();
    const std::shared_ptr<TProjectDb> db = ctx.ProjectDbMgr->GetProjectDb(walk.Prj, false);
    TFileSysObjEx* top = parentFso;
    if (!top)
        if (const auto info = ctx.ProjectDbMgr->GetProjectRuntimeInfo(walk.Prj, false))
            top = info->RootFso.get();
    if (!db || !top || top->FullPath() != walk.TopPath) {
        walk.Ended = false; // the project closed meanwhile: its next opening walks again
        return nothingQueued();
    }
    // Only the choice is made here, against the tree as it is now: the stored records are read and
    // written by the worker (or below, without one).
    std::vector<TOpenWalkWrite> chosen;
    // The writes come folder by folder, in the walk's order: each folder is looked up once and its
    // entries by name (a look-up from the top per write compared names all the way down, most of
    // a second of this thread per few thousand writes in a large project).
    QString folderPath;
    TFileSysObjEx* folder = nullptr;
    QHash<QString, TFileSysObjEx*> byName;
    const auto nodeAt = [&](const QString& path) -> TFileSysObjEx* {
        const qsizetype slash = path.lastIndexOf(u'/');
        if (path == walk.TopPath || slash <= walk.TopPath.size())
            return NodeAtPath(top, walk.TopPath, path);
        if (folderPath.size() != slash || !path.startsWith(folderPath)) {
            folderPath = path.left(slash);
            folder = NodeAtPath(top, walk.TopPath, folderPath);
            byName.clear();
            if (folder && folder->HasChildren())
                for (int i = 0; i < folder->ChildrenEx()->Count(); ++i) {
                    TFileSysObjEx* child = folder->ChildrenEx()->Items(i);
                    const QString name = child->NameWithExt();
                    if (!byName.contains(name)) // the first of a name, as FindByRelPath finds it
                        byName.insert(name, child);
                }
        }
        return folder ? byName.value(path.mid(slash + 1)) : nullptr;
    };
    const size_t end = std::min(walk.Writes.size(), walk.Applied + size_t(std::max(maxWrites, 1)));
    for (; walk.Applied < end; ++walk.Applied) {
        TOpenWalkWrite& w = walk.Writes[walk.Applied];
        // Written only where the walked row is still at the walked path: a rename, move or removal
        // meanwhile wrote the record (or removed it) itself. It is compared with the record as
        // stored when it is written, which another change may have written meanwhile.
        TFileSysObjEx* node = nodeAt(w.Path);
        const std::shared_ptr<TSQLFileMeta> row = node ? node->MetaData() : nullptr;
        if (row && row->ID == w.Id)
            chosen.push_back(std::move(w));
    }
    auto pending = std::make_shared<TQzBatch>();
    const bool last = walk.Applied >= walk.Writes.size();
    if (last) {
        walk.Ended = false; // applied once
        walk.Writes.clear();
        walk.Writes.shrink_to_fit();
        deferred += walk.Deferred;
        // Deferred documents still owe the pending kinds: cleared when they are read.
        if (prjData && !prjData->PendingDocTypesToIndex.IsEmpty() && walk.Deferred.isEmpty()) {
            prjData->PendingDocTypesToIndex = TDocPropTypes();
            pending->Update(*prjData, QStringLiteral("PendingDocTypesToIndex"));
        }
        walk.Deferred.clear();
    }
    if (chosen.empty() && pending->Count() == 0) {
        if (written)
            written();
        return last;
    }
    const QString prj = walk.Prj;
    TProjectDb* raw = db.get();
    const int rows = int(chosen.size()) + pending->Count();
    auto write = [raw, prj, records = std::move(chosen), pending] {
        TQzBatch batch;
        for (const TOpenWalkWrite& w : records)
            WriteRecordOfPath(*raw, batch, prj, w.Id, w.Path);
        bool ok = batch.Count() == 0 || raw->SendBatch(batch);
        if (pending->Count() > 0)
            ok = raw->SendBatch(*pending) && ok;
        return ok;
    };
    if (!written) {
        write();
        return last;
    }
    // The queue runs what it holds before the database closes: the queued records are written
    // however the project ends meanwhile.
    raw->QueueRowsWrite(QStringLiteral("file records"), TSQLFileFtsInfo::RecordDef().TableName, rows,
                        [write = std::move(write), written] {
                            struct TTell
                            {
                                const std::function<void()>& Fn;
                                ~TTell() { Fn(); }
                            } tell{written};
                            return write();
                        });
    return last;
}

void TAppUtils::FlushQueuedFileRecords(TProjectDb& prjDb)
{
    prjDb.WaitForQueuedWrites();
}

/// Documents on their way from the UI thread's list to a worker and back (see TakeDeferredDocs).
class TDeferredDocsPortion
{
public:
    struct TDoc
    {
        QString Path;        ///< the list's entry: the node's path
        QString ContentPath; ///< the file read (a folder's own document for a folder)
        QString Folder;      ///< the folder whose metadata database holds the row
        /// The cached row; only the UI thread looks into it.
        std::shared_ptr<TSQLFileMeta> Cached;
        /// What the worker reads into and stores from.
        std::unique_ptr<TSQLFileMeta> Copy;
        /// The row as it was taken, to tell a column the writer changed meanwhile.
        std::unique_ptr<TSQLFileMeta> Before;
        QString StoredFields; ///< the copy's columns that were read and stored
        bool Looked = false;  ///< the worker came to it (read, or found nothing to read)
    };
    TAppContext* Ctx = nullptr;
    QString Prj;
    std::shared_ptr<TProjectDb> Db;
    std::shared_ptr<IWordApplication> Host;
    /// The project's row as it was taken, read into and stored from by the worker; the columns
    /// stored reach the cached one on the UI thread.
    std::unique_ptr<TSQLProjectData> PrjCopy;
    QSet<QString> PrjStoredFields;
    TDocPropTypes Pending;
    bool TookLast = false; ///< the list was empty once this portion was taken
    std::vector<TDoc> Docs;
};

std::shared_ptr<TDeferredDocsPortion> TAppUtils::TakeDeferredDocs(TAppContext& ctx, const QString& prjFolder,
                                                                  QStringList& docs, int maxDocs,
                                                                  const std::shared_ptr<IWordApplication>& hostApp)
{
    if (docs.isEmpty())
        return nullptr;
    if (!ctx.ProjectDbMgr || !ctx.MetadataDbMgr) {
        docs.clear();
        return nullptr;
    }
    const auto info = ctx.ProjectDbMgr->GetProjectRuntimeInfo(prjFolder, false);
    const std::shared_ptr<TProjectDb> db = info ? ctx.ProjectDbMgr->GetProjectDb(prjFolder, false) : nullptr;
    if (!info || !info->RootFso || !db) {
        docs.clear(); // the project closed: its next opening finds what is still missing
        return nullptr;
    }
    auto portion = std::make_shared<TDeferredDocsPortion>();
    portion->Ctx = &ctx;
    portion->Prj = info->ProjectFolder;
    portion->Db = db;
    portion->Host = hostApp;
    if (info->ProjectData) {
        portion->PrjCopy.reset(static_cast<TSQLProjectData*>(info->ProjectData->CloneAsNewCopy().release()));
        portion->Pending = info->ProjectData->PendingDocTypesToIndex;
    }
    const qsizetype take = std::min<qsizetype>(docs.size(), std::max(maxDocs, 1));
    portion->Docs.reserve(size_t(take));
    for (qsizetype i = 0; i < take; ++i) {
        const QString& path = docs.at(i);
        // The tree may have changed since the walk: the node is looked up by its path again.
        TFileSysObjEx* node = NodeAtPath(info->RootFso.get(), portion->Prj, path);
        std::shared_ptr<TSQLFileMeta> row = node ? node->MetaData() : nullptr;
        if (!node || !node->ParentEx() || !row || !row->HasValidId())
            continue;
        TDeferredDocsPortion::TDoc doc;
        doc.Path = path;
        doc.ContentPath = node->GetRealDocumentContentFilePath();
        doc.Folder = node->ParentEx()->FullPath();
        doc.Copy.reset(static_cast<TSQLFileMeta*>(row->CloneAsNewCopy().release()));
        doc.Before.reset(static_cast<TSQLFileMeta*>(row->CloneAsNewCopy().release()));
        doc.Cached = std::move(row);
        portion->Docs.push_back(std::move(doc));
    }
    docs.remove(0, take);
    portion->TookLast = docs.isEmpty();
    return portion;
}

void TAppUtils::ReadDeferredDocs(TDeferredDocsPortion& portion, const std::function<bool()>& stop)
{
    TPass pass;
    pass.Prj = portion.Prj;
    pass.Db = portion.Db.get();
    pass.PrjData = portion.PrjCopy.get();
    pass.Ctx = portion.Ctx;
    pass.Host = portion.Host;
    pass.Pending = portion.Pending;
    struct TFolderBatch
    {
        std::shared_ptr<TMetadataDb> Db;
        TReadingWrites Writes;
        struct TRead
        {
            TDeferredDocsPortion::TDoc* Doc;
            QString Fields; ///< the columns read
            int Synopsis;   ///< its automatic synopsis in Writes, -1 none
        };
        std::vector<TRead> Docs;
    };
    std::map<QString, TFolderBatch> folders;
    bool stopped = false;
    for (TDeferredDocsPortion::TDoc& doc : portion.Docs) {
        if (stopped)
            break;
        doc.Looked = true;
        stopped = stop && stop();
        auto it = folders.find(doc.Folder);
        if (it == folders.end()) {
            TFolderBatch fb;
            try {
                if (!portion.Ctx->MetadataDbMgr->GetMetadataDbInFolder(doc.Folder, fb.Db, true))
                    fb.Db.reset();
            } catch (const std::exception& e) {
                qCWarning(lcIndexing) << "Folder skipped, its metadata cannot be opened:" << doc.Folder << e.what();
                fb.Db.reset();
            }
            it = folders.emplace(doc.Folder, std::move(fb)).first;
        }
        if (!it->second.Db || doc.ContentPath.isEmpty() || !pass.Ctx->DocTypeSvcCacher
            || !QFileInfo(doc.ContentPath).isFile())
            continue;
        const IDocTypeServicePtr svc = pass.Ctx->DocTypeSvcCacher->GetDocTypeServiceByFullPath(doc.ContentPath);
        if (!svc || !svc->IsDocSupportTextExtracting())
            continue;
        // As in the walk: everything for a document without its text row, else the pending kinds
        // (nothing, when another reader got there first).
        TSQLFileMeta& row = *doc.Copy;
        const TDocPropTypes mask =
            HasTextRow(*pass.Db, row.ID) ? pass.Pending : TDocPropTypes{TDocPropType::dptAllProps};
        if (mask.IsEmpty())
            continue;
        TDocPropsResult result;
        bool ok = false;
        try {
            ok = svc->RetrieveDocPropertiesFromFile(doc.ContentPath, pass.PrjData, row, result,
                                                    TFileOperationType::fotUndefined, pass.Host, true, mask);
        } catch (const std::exception& e) {
            // One unreadable document does not stop the others; the next opening tries it again.
            qCInfo(lcIndexing) << "Properties not read:" << doc.ContentPath << ":" << e.what();
            continue;
        }
        const QString metaFields = FieldsCsv(result.MetaChangedFields);
        if (!metaFields.isEmpty())
            it->second.Docs.push_back({&doc, metaFields, it->second.Writes.Add(row, metaFields)});
        const QString prjFields = FieldsCsv(result.ProjectChangedFields);
        for (const QString& f : prjFields.split(u',', Qt::SkipEmptyParts))
            portion.PrjStoredFields.insert(f);
        if (ok && (mask.Contains(TDocPropType::dptAllProps) || mask.Contains(TDocPropType::dptDocContent))) {
            TSearchUtils::SaveFileTextContent(*pass.Db, pass.PrjBatch, pass.Prj, row.ID, doc.Path, result.PlainText,
                                              false);
        }
    }
    // The cached rows take only what reached their files: an automatic synopsis is stored only over
    // none or another automatic one, so a synopsis the writer typed while the document was read
    // stays, on disk and (the copy had none) in the cached row.
    for (auto& [folder, fb] : folders)
        if (fb.Db && !fb.Writes.IsEmpty() && fb.Writes.Send(*fb.Db))
            for (const TFolderBatch::TRead& read : fb.Docs)
                read.Doc->StoredFields = read.Synopsis < 0 || fb.Writes.SynopsisStored(read.Synopsis)
                    ? read.Fields
                    : TReadingWrites::WithoutSynopsis(read.Fields);
    const bool allLooked = portion.Docs.empty() || portion.Docs.back().Looked;
    if (portion.TookLast && allLooked && pass.PrjData && !pass.PrjData->PendingDocTypesToIndex.IsEmpty()) {
        pass.PrjData->PendingDocTypesToIndex = TDocPropTypes();
        portion.PrjStoredFields.insert(QStringLiteral("PendingDocTypesToIndex"));
    }
    if (pass.PrjData && !portion.PrjStoredFields.isEmpty())
        pass.PrjBatch.Update(*pass.PrjData,
                             QStringList(portion.PrjStoredFields.begin(), portion.PrjStoredFields.end()).join(u','));
    if (pass.PrjBatch.Count() > 0 && !pass.Db->SendBatch(pass.PrjBatch))
        portion.PrjStoredFields.clear();
}

namespace {
/// Copies the listed columns of `from` into `to`, all three of one class; with `before`, a column of
/// `to` that no longer holds `before`'s value is left as it is and named in the answer. A synopsis
/// kept keeps its mark of who wrote it.
QStringList CopyColumns(TQzBaseRecord& to, const TQzBaseRecord& from, const QStringList& columns,
                        const TQzBaseRecord* before = nullptr)
{
    QStringList kept;
    if (before)
        for (const TFieldDef& f : from.Def().Fields)
            if (columns.contains(f.Name) && f.Get(to) != f.Get(*before))
                kept << f.Name;
    if (kept.contains(QStringLiteral("PageDescription")) && columns.contains(QStringLiteral("SynopsisWasAutoExtracted"))
        && !kept.contains(QStringLiteral("SynopsisWasAutoExtracted")))
        kept << QStringLiteral("SynopsisWasAutoExtracted");
    for (const TFieldDef& f : from.Def().Fields)
        if (columns.contains(f.Name) && !kept.contains(f.Name))
            f.Copy(to, from);
    return kept;
}
} // namespace

int TAppUtils::ApplyDeferredDocs(TDeferredDocsPortion& portion, QStringList& docs)
{
    int read = 0;
    QStringList back;
    for (TDeferredDocsPortion::TDoc& doc : portion.Docs) {
        if (!doc.Looked) {
            back << doc.Path;
            continue;
        }
        ++read;
        if (!doc.Cached || doc.StoredFields.isEmpty())
            continue;
        // A column the writer changed while the document was read (a synopsis typed, say) keeps
        // the writer's value; it is saved again, queued after the reading's commit, so that it is
        // the one on disk too.
        const QStringList kept = CopyColumns(*doc.Cached, *doc.Copy, doc.StoredFields.split(u','), doc.Before.get());
        if (!kept.isEmpty() && portion.Ctx->MetadataDbMgr)
            portion.Ctx->MetadataDbMgr->UpdateMetadata(*doc.Cached, doc.Path, kept.join(u','), true);
    }
    docs = back + docs;
    if (portion.PrjCopy && !portion.PrjStoredFields.isEmpty() && portion.Ctx->ProjectDbMgr) {
        const auto info = portion.Ctx->ProjectDbMgr->GetProjectRuntimeInfo(portion.Prj, false);
        if (info && info->ProjectData)
            CopyColumns(*info->ProjectData, *portion.PrjCopy,
                        QStringList(portion.PrjStoredFields.begin(), portion.PrjStoredFields.end()));
    }
    return read;
}

int TAppUtils::DeferredDocsCount(const TDeferredDocsPortion& portion)
{
    return int(portion.Docs.size());
}

bool TAppUtils::IndexDeferredDocs(TAppContext& ctx, const QString& prjFolder, QStringList& docs, int budgetMs,
                                  const std::shared_ptr<IWordApplication>& hostApp)
{
    // A portion of a size that one budget hardly reads through: what is left goes back.
    constexpr int cMostPerCall = 256;
    QElapsedTimer spent;
    spent.start();
    const std::shared_ptr<TDeferredDocsPortion> portion = TakeDeferredDocs(ctx, prjFolder, docs, cMostPerCall, hostApp);
    if (!portion)
        return docs.isEmpty();
    ReadDeferredDocs(*portion, [&spent, budgetMs] { return spent.elapsed() >= budgetMs; });
    ApplyDeferredDocs(*portion, docs);
    return docs.isEmpty();
}

bool TAppUtils::SaveFileTextToProjectDb(TAppContext& ctx, const QString& prjFolder, qint64 metaId, const QString& path,
                                        const QString& text)
{
    TSearchAppCtx search;
    search.ProjectDbMgr = ctx.ProjectDbMgr.get();
    search.MetadataDbMgr = ctx.MetadataDbMgr.get();
    return TSearchUtils::SaveFileTextContent(prjFolder, search, metaId, path, text);
}

void TAppUtils::SaveGeneralFileInfoToProjectDb(TAppContext& ctx, const QString& prjFolder, TFileSysObjEx* fso,
                                               bool expectRowExisted)
{
    Q_UNUSED(expectRowExisted);
    if (!fso || !ctx.ProjectDbMgr)
        return;
    const std::shared_ptr<TProjectDb> db = ctx.ProjectDbMgr->GetProjectDb(prjFolder, true);
    const std::shared_ptr<TSQLFileMeta> row = fso->MetaData();
    if (!db || !row || !row->HasValidId())
        return;
    FlushQueuedFileRecords(*db);
    TQzBatch batch;
    WriteRecordOfPath(*db, batch, RemoveTrailingPathDelimiters(prjFolder), row->ID, fso->FullPath());
    if (batch.Count() > 0)
        db->SendBatch(batch);
}

void TAppUtils::DeleteFtsFromProjectDb(const QString& prjFolder, TProjectDb& prjDb, TFileSysObjEx* fso,
                                       const QString& filePath)
{
    const QString rel = CutBaseFolder(RemoveTrailingPathDelimiters(filePath), prjFolder);
    const bool folder = IsFolderNode(fso);
    const QString where = QString::fromLatin1(folder ? cRowsOfFolder : cRowsOfFile);
    const QVariantList params = folder ? QVariantList{rel, rel + u'/'} : QVariantList{rel};
    InTransaction(prjDb, [&] {
        prjDb.Execute(QStringLiteral("DELETE FROM DocFTS WHERE rowid IN (SELECT ID FROM FileFtsInfo WHERE ") + where
                          + u')',
                      params);
    });
}

void TAppUtils::DeleteGeneralFileInfoFromProjectDb(const QString& prjFolder, TProjectDb& prjDb, TFileSysObjEx* fso,
                                                   const QString& filePath)
{
    const QString rel = CutBaseFolder(RemoveTrailingPathDelimiters(filePath), prjFolder);
    const bool folder = IsFolderNode(fso);
    const QString where = QString::fromLatin1(folder ? cRowsOfFolder : cRowsOfFile);
    const QVariantList params = folder ? QVariantList{rel, rel + u'/'} : QVariantList{rel};
    // A record queued before would come back after the removal. A caller that holds a transaction
    // flushed them before it began: the worker storing them would wait for that transaction.
    if (!prjDb.InTransaction())
        FlushQueuedFileRecords(prjDb);
    InTransaction(prjDb, [&] { prjDb.Execute(QStringLiteral("DELETE FROM FileFtsInfo WHERE ") + where, params); });
}

void TAppUtils::PostprocessFileNameChange(TAppContext& ctx, const QString& prjFolder, qint64 metaId,
                                          const QString& oldPath, const QString& newPath, bool isFolder)
{
    if (!ctx.ProjectDbMgr)
        return;
    const std::shared_ptr<TProjectDb> db = ctx.ProjectDbMgr->GetProjectDb(prjFolder, false);
    if (!db)
        return;
    const QString prj = RemoveTrailingPathDelimiters(prjFolder);
    const QString oldP = RemoveTrailingPathDelimiters(oldPath);
    const QString newP = RemoveTrailingPathDelimiters(newPath);
    // A record queued before, at the old path, lands first: the new path is written after it.
    FlushQueuedFileRecords(*db);
    TQzBatch batch;
    if (metaId > 0)
        WriteRecordOfPath(*db, batch, prj, metaId, newP);

    const std::shared_ptr<TSQLProjectData> data = ctx.ProjectDbMgr->GetCachedProjectData(prjFolder, false);
    const QString siteRoot = GetProjectWebsiteRootFolder(prj);
    if (data && data->HomePageFile == GetLastPathElement(oldP)
        && QzFileUtils::GetParentFolder(oldP, false).compare(siteRoot, Qt::CaseInsensitive) == 0) {
        data->HomePageFile = GetLastPathElement(newP);
        batch.Update(*data, QStringLiteral("HomePageFile"));
    }
    InTransaction(*db, [&] {
        if (isFolder) {
            // What lies below a moved folder keeps its rows, under the folder's new path.
            const QString oldRel = CutBaseFolder(oldP, prj) + u'/';
            const QString newRel = CutBaseFolder(newP, prj) + u'/';
            db->Execute(QStringLiteral("UPDATE FileFtsInfo SET RelPath = ?2 || substr(RelPath, length(?1) + 1) "
                                       "WHERE substr(RelPath, 1, length(?1)) = ?1 COLLATE BINARY"),
                        {oldRel, newRel});
        }
    });
    if (batch.Count() > 0)
        db->SendBatch(batch);
}
