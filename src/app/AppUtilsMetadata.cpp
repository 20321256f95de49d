// Project rules over whole projects' metadata: selected documents made branchable, the one-time
// upgrades of older layouts (old default pages, the tag table, loose top-level files), preloading
// the metadata cache, tags detached everywhere, the icons of the special folders, and the
// well-known folders offered as projects.
#include "app/AppUtils.h"

#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/GlobalDataModule.h"
#include "app/QzEventBus.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/project/CentralDb.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/FolderMgr.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzFileSysObjUtilsU.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzSysUtils.h"
#include "foundation/QzThreadPool.h"

#include <QDateTime>
#include <QSet>

#include <atomic>
#include <vector>

using namespace QzFileUtils;

namespace {

const QString kMigratedOldDefaultPage = QStringLiteral("confMigratedOldDefaultPage");
const QString kTagDataMigrated = QStringLiteral("conTagDataMigratedFromCentralDbToPrjDb");
const QString kOldDefaultPageExcludedFields = QStringLiteral("DisplayOrder,Expanded,FileName,FileNameAsKey");

bool SameNoCase(const QString& a, const QString& b)
{
    return RemoveTrailingPathDelimiter(a).compare(RemoveTrailingPathDelimiter(b), Qt::CaseInsensitive) == 0;
}

void PostGlobal(TAppContext& ctx, std::unique_ptr<TQzEvent> ev)
{
    if (ctx.GlobalEventBus)
        ctx.GlobalEventBus->Post(std::move(ev));
}

/// Folder F of the old-default-page migration.
void MigrateOldDefaultPageInFolder(TAppContext& ctx, const QString& prjFolder, const QString& folder)
{
    if (TAppUtils::FolderHasDefaultDocument(folder))
        return;
    TMetadataDbMgr& mgr = *ctx.MetadataDbMgr;
    std::shared_ptr<TMetadataDb> db;
    if (!mgr.GetMetadataDbInFolder(folder, db, false) || !db)
        return;
    TSQLFileMeta page;
    if (!db->RetrieveWhere(page, QStringLiteral("(IsDefaultFile=?) AND instr(FileName, '.')>0"), {true}))
        return;
    // A stored name is never a path: one with a delimiter cannot be an entry of this folder.
    if (page.FileName.contains(u'/'))
        return;
    const QString oldPath = QzFileUtils::JoinPath(folder, page.FileName);
    const QString defPath = TAppUtils::CalcFolderDefaultDocumentPath(folder);
    if (!IsExistingFile(oldPath) || SameNoCase(oldPath, defPath) || !QzFileUtils::SameFileExt(oldPath, defPath))
        return;
    QzFileSysObjUtilsU::MoveFileOrFolder(oldPath, defPath, false); // raises; nothing moved then

    if (!TAppUtils::IsNonSiteRootDefaultFile(prjFolder, defPath)) {
        mgr.RenameFileMetadataInSameFolder(prjFolder, oldPath, defPath, true, false);
        return;
    }
    // The page's metadata becomes the folder's own row (in the parent's database). The row keeps
    // its own id, and the page's row goes only once the folder's row is stored, so a failed write
    // loses nothing.
    bool carried = false;
    if (auto dst = mgr.GetCachedFileMetadata(prjFolder, folder, true, false)) {
        const qint64 ownId = dst->ID;
        if (mgr.UpdateFileMetadataAcrossFolder(prjFolder, oldPath, folder, false, kOldDefaultPageExcludedFields)) {
            dst->ID = ownId;
            carried = mgr.UpdateMetadata(*dst, folder, QString(), false);
            if (carried)
                mgr.DeleteFileMetadataFromDb(prjFolder, oldPath, false, true);
        }
    }
    if (!carried)
        mgr.MoveFileMetadataAcrossFolder(prjFolder, oldPath, folder);
}

using TTaggedRow = TFolderMgr::TTaggedRow;

void RebuildTagTable(const QString& prjFolder, TAppContext& ctx, const TFolderMgr::TTagsRead* read);

/// Appends the rows with tags of every metadata database from `folder` down. Throws on a failed
/// query.
void ReadTaggedRows(TMetadataDbMgr& mgr, const QString& folder, std::vector<TTaggedRow>& rows)
{
    mgr.QueryAllMetadataDbForProject(
        folder, TSQLFileMeta::RecordDef(),
        [&](TQzBaseRecord& rec, TQzSQLRestServerDB&, const QString& dbFolder) {
            auto& row = static_cast<TSQLFileMeta&>(rec);
            while (row.FillOne()) {
                if (!row.TagIdList.isEmpty())
                    rows.push_back(
                        {row.ID, QzFileUtils::JoinPath(dbFolder, row.FileName), row.TagIdList, row.TagNameList, false});
            }
            return true;
        },
        QStringLiteral("ID > 0"));
}

/// An entry of the project folder that belongs there and is not moved into the site root.
bool StaysAtTopLevel(const TSearchRec& e, IApp* app, const QString& styleName)
{
    const QString& n = e.Name;
    auto is = [&](const char* name) { return n.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (n == QLatin1String(".") || n == QLatin1String("..") || IsHiddenEntry(e) || IsReadOnlyEntry(e))
        return true;
    if (TAppUtils::IsSpecialFolderName(n) || is("project.metad") || is("file.metad") || is("Research"))
        return true;
    if (!styleName.isEmpty() && n.compare(styleName, Qt::CaseInsensitive) == 0)
        return true;
    if (app ? app->IsTempFile(n) : false)
        return true;
    // The databases' journals sit beside them while they are open: moving one away corrupts it.
    return app ? app->IsTempOrInternalFileSysObj(n) : TFolderMgr::IsTempOrInternalFileSysObj(n);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// selected documents made branchable

int TAppUtils::ConvertWorkspaceSelectedFSOsAsBranchable(TAppContext& ctx, TWorkSpaceContext& ws, const void* sender)
{
    Q_UNUSED(sender); // the structure events go out without a sender, as every view must follow them
    const QStringList selected = ws.SelectedPaths();
    if (selected.isEmpty())
        return 0;
    auto root = ws.RootFso();
    if (!root)
        return 0;
    TFileSysObjExList sel(false);
    for (const QString& path : selected) {
        TFileSysObjEx* node = SameNoCase(path, root->FullPath()) ? root.get() : root->FindByPath(path, true);
        if (node && sel.IndexOf(node) < 0)
            sel.Add(node);
    }
    // A node below another selected one is reached through it.
    sel.RemoveChildNodesOfOtherNodes();
    TFileSysObjExList docs(false);
    docs.AddFilesFromList(sel, false, true);
    if (docs.Count() == 0)
        return 0;
    const QString prjFolder = ws.ProjectFolder();
    EnsureFsoListAreNotLocked(ctx, docs, nullptr);
    PostGlobal(ctx, std::make_unique<TEventBeforeOutlineStructChange>(nullptr, prjFolder));
    int converted = 0;
    try {
        for (int i = 0; i < docs.Count(); ++i) {
            TFileSysObjEx* fso = docs.Items(i);
            // A document becomes a folder holding it; a folder shown as a document already is one,
            // unless its default document went missing behind our back, which gives it a new one.
            if (!fso->IsDirectory())
                converted += ConvertDocAsBranchable(prjFolder, fso, ctx, true) ? 1 : 0;
            else
                converted += ConvertFolderAsBranchableDoc(prjFolder, fso, ctx) ? 1 : 0;
        }
    } catch (...) {
        PostGlobal(ctx, std::make_unique<TEventOutlineStructChanged>(nullptr, prjFolder));
        throw;
    }
    PostGlobal(ctx, std::make_unique<TEventOutlineStructChanged>(nullptr, prjFolder));
    return converted;
}

// ---------------------------------------------------------------------------------------------------
// old default pages

bool TAppUtils::MigrateOldDefaultPage(TAppContext& ctx, const QString& prjFolderIn)
{
    if (!ctx.ProjectDbMgr || !ctx.MetadataDbMgr)
        return false;
    const QString prjFolder = RemoveTrailingPathDelimiter(prjFolderIn);
    auto db = ctx.ProjectDbMgr->GetProjectDb(prjFolder, true);
    if (!db)
        return false;
    QString done;
    if (db->ReadStringOption(kMigratedOldDefaultPage, done) && done == QLatin1String("Y"))
        return false;
    // The project folder itself is left out: its own row would have to live in the folder above
    // the project, outside what the user gave us. Links are not followed (GetSubFolders).
    for (const QString& folder : GetSubFolders(prjFolder, TSearchOption::soAllDirectories))
        MigrateOldDefaultPageInFolder(ctx, prjFolder, folder);
    db->SaveStringOption(kMigratedOldDefaultPage, QStringLiteral("Y"), true);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// preloading the metadata cache

void TAppUtils::LoadAllMetadataToCache(const QString& prjFolders, TAppContext& ctx, const QString& includedFileMasks,
                                       bool async, bool recursive, const QStringList& excludedFolders,
                                       bool createMissing)
{
    Q_UNUSED(createMissing); // the loader always makes the rows that are missing
    if (!ctx.ProjectDbMgr || !ctx.MetadataDbMgr)
        return;
    TProjectDbMgr* prjMgr = ctx.ProjectDbMgr.get();
    TMetadataDbMgr* metaMgr = ctx.MetadataDbMgr.get();
    TQzThreadPool* pool = ctx.DbThreadPool.get();
    QStringList folders;
    for (QString line : prjFolders.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!line.isEmpty())
            folders << RemoveTrailingPathDelimiter(line);
    }
    auto work = [prjMgr, metaMgr, pool, folders, includedFileMasks, excludedFolders,
                 recursive](const std::function<bool()>& stopped) {
        for (const QString& folder : folders) {
            if (stopped())
                break;
            // One project that cannot be opened does not keep the others out of the cache.
            try {
                auto info = prjMgr->GetProjectRuntimeInfo(folder, true);
                if (!info || info->FileMetadataLoadedIntoCache)
                    continue;
                TFolderMgr::LoadMetadataIntoCacheForProject(folder, folder, metaMgr, includedFileMasks, excludedFolders,
                                                            recursive, {}, pool);
                prjMgr->UpdateProjectMetadataLoadedFlag(folder, true);
            } catch (const std::exception& e) {
                qWarning("Preloading the metadata of %s failed: %s", qUtf8Printable(folder), e.what());
            }
        }
    };
    if (async && pool && !pool->IsStopped()) {
        pool->QueueAnonymousMethod(
            [work](TQzWorkerContext& worker) { work([&worker] { return worker.IsStopped(); }); });
        return;
    }
    work([] { return false; });
}

void TAppUtils::EnsureAllFileMetadataLoadedIntoCache(TAppContext& ctx, bool async)
{
    if (!ctx.App || ctx.AllRecentProjectsPreloaded.load())
        return;
    const QString lines = ctx.App->GetCentralDbMgr().GetAllRecentProjectListAsLines(QStringLiteral("\n"));
    if (ctx.AllRecentProjectsPreloaded.exchange(true))
        return;
    LoadAllMetadataToCache(lines, ctx, QString(), async, true, {}, false);
}

int TAppUtils::GetFilePathsByFileIdsFromCache(const QString& prjFolder, const QList<qint64>& ids, QStringList& paths,
                                              TAppContext& ctx)
{
    if (ctx.MetadataDbMgr) {
        for (qint64 id : ids) {
            if (auto row = ctx.MetadataDbMgr->GetCachedFileMetaById(prjFolder, id))
                paths << row->RTFullPath;
        }
    }
    return paths.size();
}

// ---------------------------------------------------------------------------------------------------
// tags over a whole project

void TAppUtils::DetachTagFromAllFilesInProject(const QString& prjFolder, TAppContext& ctx, const TSQLTag& tag)
{
    if (!ctx.MetadataDbMgr)
        return;
    TMetadataDbMgr& mgr = *ctx.MetadataDbMgr;
    // Only rows that carry the tag, as stored or as cached, are worth loading.
    QStringList paths;
    mgr.QueryAllMetadataDbForProject(
        prjFolder, TSQLFileMeta::RecordDef(),
        [&](TQzBaseRecord& rec, TQzSQLRestServerDB&, const QString& folder) {
            auto& row = static_cast<TSQLFileMeta&>(rec);
            while (row.FillOne()) {
                const QString path = QzFileUtils::JoinPath(folder, row.FileName);
                if (row.ContainsTagId(tag.ID) || mgr.GetCachedFileMetadata(prjFolder, path, false, false))
                    paths << path;
            }
            return true;
        },
        QStringLiteral("ID > 0"));
    for (const QString& path : paths) {
        if (auto cached = mgr.GetCachedFileMetadata(prjFolder, path, true, false))
            DetachTagFromFile(path, *cached, tag.ID, ctx, true);
    }
}

bool TAppUtils::IsTagTableRebuildPending(const QString& prjFolder, TAppContext& ctx)
{
    try {
        const auto db = ctx.ProjectDbMgr ? ctx.ProjectDbMgr->GetProjectDb(prjFolder, true) : nullptr;
        bool done = false;
        return db && !(db->ReadBoolOption(kTagDataMigrated, done) && done);
    } catch (const std::exception&) {
        return true; // the rebuilding itself tells why
    }
}

void TAppUtils::MigrateTSqlTagExFromCentralDbToProjectDbTSQLTag(const QString& prjFolder, TAppContext& ctx)
{
    RebuildTagTable(prjFolder, ctx, nullptr);
}

void TAppUtils::MigrateTSqlTagExFromCentralDbToProjectDbTSQLTag(const QString& prjFolder, TAppContext& ctx,
                                                                const TFolderMgr::TTagsRead& read)
{
    RebuildTagTable(prjFolder, ctx, &read);
}

namespace {

/// The tag table's rebuilding; with `read`, from the rows a load of the tree read.
void RebuildTagTable(const QString& prjFolder, TAppContext& ctx, const TFolderMgr::TTagsRead* read)
{
    if (!ctx.ProjectDbMgr || !ctx.MetadataDbMgr)
        return;
    std::shared_ptr<TProjectDb> db;
    try {
        db = ctx.ProjectDbMgr->GetProjectDb(prjFolder, true);
        bool done = false;
        if (!db || (db->ReadBoolOption(kTagDataMigrated, done) && done))
            return;
    } catch (const std::exception& e) {
        qWarning("Rebuilding the tag table of %s: %s", qUtf8Printable(prjFolder), e.what());
        return;
    }
    // The rows are read before the transaction begins, so that the project database's queued
    // writes do not wait on a walk of the whole project. Those a load of the tree read just before
    // are not read again: only the folders it did not read are.
    std::vector<TTaggedRow> own;
    try {
        if (read && !read->Complete)
            read = nullptr; // the load read nothing, or not everything: every row is read here
        if (!read)
            ReadTaggedRows(*ctx.MetadataDbMgr, prjFolder, own);
        else
            for (const QString& folder : read->FoldersNotRead)
                ReadTaggedRows(*ctx.MetadataDbMgr, folder, own);
    } catch (const std::exception& e) {
        qWarning("Rebuilding the tag table of %s: %s", qUtf8Printable(prjFolder), e.what());
        return;
    }
    // The rows whose entries the load did not list are looked for on disk before the transaction
    // begins too: one look per row would hold the project database's writers back for as long.
    std::vector<const TTaggedRow*> present;
    const auto keepPresent = [&present](const TTaggedRow& row) {
        if (row.Listed || PathExists(row.Path))
            present.push_back(&row);
    };
    if (read)
        for (const TTaggedRow& row : read->Rows)
            keepPresent(row);
    for (const TTaggedRow& row : own)
        keepPresent(row);
    if (!db->TransactionBeginWait(&TSQLTag::RecordDef(), 3000, 100))
        return; // busy: the next opening tries again
    int added = 0;
    try {
        QSet<qint64> ids;
        QSet<QString> names;
        db->Query(QStringLiteral("SELECT ID, TagName FROM Tag"), {}, [&](const QVariantList& r) {
            ids.insert(r.value(0).toLongLong());
            names.insert(r.value(1).toString().toCaseFolded());
            return true;
        });
        const auto add = [&](const TTaggedRow& row) {
            for (int i = 0; i < row.Ids.size(); ++i) {
                if (i >= row.Names.size() || row.Names[i].isEmpty())
                    break;
                bool isNumber = false;
                const qint64 id = row.Ids[i].toLongLong(&isNumber);
                const QString folded = row.Names[i].toCaseFolded();
                if (!isNumber || id <= 0 || ids.contains(id) || names.contains(folded))
                    continue;
                TSQLTag tag;
                tag.ID = id;
                tag.TagName = row.Names[i];
                if (db->AddSingleRecordToDb(tag, false) <= 0)
                    throw EAppBaseException(QStringLiteral("Could not add the tag ") + tag.TagName);
                ids.insert(id);
                names.insert(folded);
                ++added;
            }
        };
        for (const TTaggedRow* row : present)
            add(*row);
        // Written in this transaction, so the mark and the tags are stored together or not at all.
        if (!db->SaveStringOption(kTagDataMigrated, QStringLiteral("1"), false))
            throw EAppBaseException(QStringLiteral("Could not mark the tag table as rebuilt"));
        if (!db->Commit())
            throw EAppBaseException(QStringLiteral("Could not commit the tag table"));
    } catch (const std::exception& e) {
        db->SilentRollback(true);
        qWarning("Rebuilding the tag table of %s: %s", qUtf8Printable(prjFolder), e.what());
        return;
    }
    if (added > 0)
        db->LoadTagsIntoCache(true);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// loose top-level files into the site root

bool TAppUtils::MoveProjectToLevelFilesToSiteRoot(const QString& prjFolderIn, IApp* app, TMetadataDbMgr& mgr,
                                                  QString& failedFiles, bool checkOnly)
{
    const QString prjFolder = RemoveTrailingPathDelimiter(prjFolderIn);
    const QString siteRoot = GetProjectWebsiteRootFolder(prjFolder);
    try {
        ForceFolder(siteRoot);
    } catch (const std::exception&) {
        failedFiles += QStringLiteral("\n") + siteRoot;
        return false;
    }
    const QString styleName = app ? app->GetProjectStyleTemplateFileName() : TFileSysObjEx::GlobalStylesDocName();
    std::vector<TSearchRec> entries;
    IterateFolder(
        prjFolder,
        [&](const QString&, const TSearchRec& e) {
            if (StaysAtTopLevel(e, app, styleName))
                return true;
            entries.push_back(e);
            return !checkOnly;
        },
        false);
    if (checkOnly)
        return !entries.empty();

    bool result = true;
    for (const TSearchRec& e : entries) {
        const QString src = QzFileUtils::JoinPath(prjFolder, e.Name);
        const QString dst = QzFileUtils::JoinPath(siteRoot, e.Name);
        try {
            bool moved;
            if (TSearchRecHelper::IsDirectory(e)) {
                mgr.CloseMetadataDbsAtOrBelow(src); // not left writing under the old path
                moved = QzFileSysObjUtilsU::MoveFileOrFolder(src, dst, true) && IsExistingFolder(dst);
            } else {
                // Never over an entry of the same name: that move fails and is listed.
                RetryMoveFile(src, dst, 6, 200);
                moved = PathExists(dst) && !PathExists(src);
            }
            if (moved) {
                mgr.MoveFileMetadataAcrossFolder(prjFolder, src, dst);
                if (TSearchRecHelper::IsDirectory(e))
                    mgr.ChangeParentFolderForCachedFileMetadata(prjFolder, src, dst);
            } else {
                failedFiles += QStringLiteral("\n") + src;
            }
        } catch (const std::exception&) {
            failedFiles += QStringLiteral("\n") + src;
            result = false;
        }
    }
    // The project folder's own database stays: each moved entry took its row along above, and what
    // is left describes the entries that stay at the top (the special folders with their notes and
    // display orders). Moved into a site root without a database of its own, those rows would be
    // lost to the top level and stray in the site root.
    return result;
}

// ---------------------------------------------------------------------------------------------------
// icons of the special folders

int TAppUtils::GetImageIndexForSpecialFile(const QString& prjFolder, const QString& fsoPath, bool isDir,
                                           TIconFontImageList*& images)
{
    if (!isDir)
        return -1;
    const struct
    {
        QString Path;
        int Index;
    } table[] = {
        {GetProjectTrashFolder(prjFolder), 78},         {GetProjectWebsiteRootFolder(prjFolder), 64},
        {GetProjectResearchFolder(prjFolder), 200},     {GetProjectDocTemplatesFolder(prjFolder), 213},
        {GetProjectWebsiteThemeFolder(prjFolder), 214},
    };
    for (const auto& t : table) {
        if (SameNoCase(fsoPath, t.Path)) {
            if (TdmGlobal* dm = TdmGlobal::Instance())
                images = &dm->NormalImageList();
            return t.Index;
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------------
// well-known folders offered as projects

void TAppUtils::AsyncDetectSpecialFolders(TCentralDb& db, TQzEventBus& bus)
{
    TSQLRecentPrject row;
    bool any = false;
    any = FindSpecialFolder(TKnownFolderType::kftDropbox, row, db, &GetDropboxFolder) || any;
    any = FindSpecialFolder(TKnownFolderType::kftOneDrive, row, db, &GetOneDriveFolder) || any;
    any = FindSpecialFolder(TKnownFolderType::kftMyDocuments, row, db, &GetMyDocumentsFolder) || any;
    if (any)
        bus.Post(std::make_unique<TEventDetectedNewSpecialProjectFolders>(nullptr));
}

bool TAppUtils::FindSpecialFolder(TKnownFolderType type, TSQLRecentPrject& row, TCentralDb& db,
                                  const std::function<QString()>& folderFn)
{
    // The UI thread hands its writes to the database worker; any other thread writes itself.
    const bool async = QzSysUtils::IsMainThread();
    row.ResetFieldValues();
    row.ID = 0;
    if (db.Retrieve(QStringLiteral("KnownDbType = ?"), {int(type)}, row))
        return false;
    const QString path = folderFn ? RemoveTrailingPathDelimiter(folderFn()) : QString();
    if (path.isEmpty())
        return false;
    row.ResetFieldValues();
    row.ID = 0;
    if (db.Retrieve(QStringLiteral("FolderPath = ?"), {path}, row)) {
        row.KnownDbType = type;
        db.UpdateSingleRecord(row, QStringLiteral("KnownDbType"), async);
        return true;
    }
    TSQLDeletedProject removed;
    if (db.Retrieve(QStringLiteral("ProjectFolder=?"), {path}, removed))
        return false;       // the user took it off the list once
    row.ResetFieldValues(); // the id is drawn by the add, again while another row has it
    row.FolderPath = path;
    row.KnownDbType = type;
    row.LastUseTime = QDateTime::currentDateTimeUtc();
    db.AddSingleRecordToDb(row, async);
    return true;
}
