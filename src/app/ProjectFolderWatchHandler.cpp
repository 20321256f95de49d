#include "app/ProjectFolderWatchHandler.h"

#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/IMainTabs.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/FolderMgr.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzFileUtils.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcPrjWatch, "quire.app.folderwatch")

namespace {

qint64 NowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

bool EntryExists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString NameOf(const QString& rel)
{
    return rel.mid(rel.lastIndexOf(u'/') + 1);
}

bool IsAtOrBelow(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + u'/');
}

} // namespace

TProjectFolderWatchHandler::TProjectFolderWatchHandler(TAppContext& ctx, QObject* parent) : QObject(parent), FCtx(ctx)
{
    FTimer = new QTimer(this);
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this,
            QzCallbackGuard::Guard(QStringLiteral("TProjectFolderWatchHandler"), [this] { OnTimer(); }));
    if (ctx.GlobalEventBus) {
        TQzEventBus& bus = *ctx.GlobalEventBus;
        FSubscriptions += bus.Subscribe<TEventNewDocCreated>(
            this, [this](TEventNewDocCreated& e) { OnNewDocCreated(e); }, TThreadMode::Main,
            QStringLiteral("TProjectFolderWatchHandler"));
        FSubscriptions += bus.Subscribe<TEventNeedRetrieveDocProperties>(
            this, [this](TEventNeedRetrieveDocProperties& e) { OnNeedRetrieveDocProperties(e); }, TThreadMode::Main,
            QStringLiteral("TProjectFolderWatchHandler"));
    }
}

TProjectFolderWatchHandler::~TProjectFolderWatchHandler()
{
    try {
        FlushPendingRemovals();
    } catch (const std::exception& e) {
        qCWarning(lcPrjWatch) << "Rows of removed entries not deleted:" << e.what();
    }
}

void TProjectFolderWatchHandler::ProjectFolderWatcher_OnChangeNotify(TDirectoryWatch* sender, TWatchAction action,
                                                                     const QString& fileName)
{
    if (sender)
        HandleChange(sender->Directory(), action, fileName);
}

void TProjectFolderWatchHandler::ProjectFolderWatcher_OnOverflow(TDirectoryWatch* sender)
{
    if (sender)
        HandleOverflow(sender->Directory());
}

void TProjectFolderWatchHandler::HandleChange(const QString& prjFolder, TWatchAction action, const QString& relName)
{
    if (!FCtx.ProjectDbMgr || relName.isEmpty())
        return;
    const auto info = FCtx.ProjectDbMgr->GetProjectRuntimeInfo(prjFolder, false);
    if (!info || !info->RootFso)
        return;
    const QString prj = info->ProjectFolder;
    TFileSysObjEx* root = info->RootFso.get();
    switch (action) {
    case TWatchAction::waAdded: Added(prj, relName, root); break;
    case TWatchAction::waRemoved: Removed(prj, relName, root); break;
    case TWatchAction::waModified: break;
    case TWatchAction::waRenamedOld:
        // Kept per project: renames of two projects never pair with each other.
        FPendingOldName[prj] = relName;
        FCtx.ProjectDbMgr->ApplyFolderChangeToTree(prj, action, relName);
        break;
    case TWatchAction::waRenamedNew: {
        const auto it = FPendingOldName.find(prj);
        const QString oldRel = it == FPendingOldName.end() ? QString() : it->second;
        if (it != FPendingOldName.end())
            FPendingOldName.erase(it);
        if (oldRel.isEmpty())
            Added(prj, relName, root);
        else
            Renamed(prj, oldRel, relName, root);
        break;
    }
    }
}

void TProjectFolderWatchHandler::Added(const QString& prj, const QString& rel, TFileSysObjEx* root)
{
    const QString name = NameOf(rel);
    if (TFolderMgr::IsTempOrInternalFileSysObj(name))
        return;
    const QString path = prj + u'/' + rel;
    if (!EntryExists(path))
        return;
    CancelRemovals(prj, path);
    if (root->FindByRelPath(rel))
        return; // known already (the end of a delete-then-create, or its folder's load brought it)
    // A default document is its folder's content, not a node (the loader's rules decide).
    if (!FCtx.ProjectDbMgr->ApplyFolderChangeToTree(prj, TWatchAction::waAdded, rel))
        return;
    TFileSysObjEx* node = root->FindByRelPath(rel);
    if (!node)
        return;
    if (TFileSysObjEx* parent = node->ParentEx())
        TAppUtils::SaveFSOChildrenDisplayOrders(FCtx, parent, true);
    NoteStructChange(prj);
    QueueForIndexing(prj, node);
}

void TProjectFolderWatchHandler::QueueForIndexing(const QString& prj, TFileSysObjEx* node)
{
    // A document copied in has a row but no counts, synopsis or text yet: it is read as the
    // documents of an opening are, after the change, a few at a time (a folder with all it holds).
    QStringList paths;
    QVariantList ids;
    std::vector<TFileSysObjEx*> stack{node};
    while (!stack.empty()) {
        TFileSysObjEx* n = stack.back();
        stack.pop_back();
        paths << n->FullPath();
        if (const std::shared_ptr<TSQLFileMeta> row = n->MetaData(); row && row->HasValidId())
            ids << row->ID;
        for (int i = 0; n->HasChildrenList() && i < n->ChildrenEx()->Count(); ++i)
            stack.push_back(n->ChildrenEx()->Items(i));
    }
    // A document removed and written anew within the grace period keeps its row, and with it the
    // text of what stood there before: that text goes, so that the reading takes the document whole
    // and the search finds what it holds now.
    ForgetStoredTexts(prj, ids);
    if (FCtx.GlobalEventBus && !AppGlobals::IsAppClosing())
        FCtx.GlobalEventBus->Post(std::make_unique<TEventDocsAddedOutside>(this, prj, paths));
}

void TProjectFolderWatchHandler::ForgetStoredTexts(const QString& prj, const QVariantList& ids)
{
    const std::shared_ptr<TProjectDb> db = FCtx.ProjectDbMgr ? FCtx.ProjectDbMgr->GetProjectDb(prj, false) : nullptr;
    if (!db)
        return;
    // A few hundred at a time: a folder copied in may hold more documents than a statement takes values.
    constexpr qsizetype cPerStatement = 500;
    for (qsizetype at = 0; at < ids.size(); at += cPerStatement) {
        const QVariantList part = ids.mid(at, cPerStatement);
        QStringList marks(part.size(), QStringLiteral("?"));
        db->TransDeleteRecords(TSQLDocFTS::RecordDef(), QStringLiteral("rowid IN (") + marks.join(u',') + u')', part);
    }
}

void TProjectFolderWatchHandler::Removed(const QString& prj, const QString& rel, TFileSysObjEx* root)
{
    if (TFolderMgr::IsTempOrInternalFileSysObj(NameOf(rel)))
        return;
    TFileSysObjEx* node = root->FindByRelPath(rel);
    if (!node)
        return;
    const QString path = prj + u'/' + rel;
    const bool isDir = node->IsDirectory();
    // A database still open in a folder that went would write to a file no one sees again.
    if (isDir && FCtx.MetadataDbMgr)
        FCtx.MetadataDbMgr->CloseMetadataDbsAtOrBelow(path);
    // The node goes now; its rows wait for the grace period.
    BeforeTreeChange(prj);
    FCtx.ProjectDbMgr->ApplyFolderChangeToTree(prj, TWatchAction::waRemoved, rel);
    ScheduleRemoval(prj, path);
    NoteStructChange(prj);
    // An editor that shows it (or a file below the folder) saves nothing there until the writer
    // says what becomes of it.
    if (FCtx.GlobalEventBus && !AppGlobals::IsAppClosing())
        FCtx.GlobalEventBus->Post(std::make_unique<TEventFileDeletedOutside>(this, prj, path, isDir));
}

void TProjectFolderWatchHandler::Renamed(const QString& prj, const QString& oldRel, const QString& newRel,
                                         TFileSysObjEx* root)
{
    const QString oldPath = prj + u'/' + oldRel;
    const QString newPath = prj + u'/' + newRel;
    // Whatever stood at the new path before (a replaced document) is there again.
    CancelRemovals(prj, newPath);
    TFileSysObjEx* node =
        TFolderMgr::IsTempOrInternalFileSysObj(NameOf(oldRel)) ? nullptr : root->FindByRelPath(oldRel);
    if (!node) {
        // From a temporary or unknown name: for the tree, a new entry (or the old one saved again).
        const bool isNew = FCtx.ProjectDbMgr->ApplyFolderChangeToTree(prj, TWatchAction::waRenamedNew, newRel);
        if (TFileSysObjEx* added = root->FindByRelPath(newRel);
            added && !TFolderMgr::IsTempOrInternalFileSysObj(NameOf(newRel))) {
            NoteStructChange(prj);
            // Not what the program renamed itself (its node is there already): a document new here.
            if (isNew)
                QueueForIndexing(prj, added);
        }
        return;
    }
    const bool isDir = node->IsDirectory();
    const bool sameKind = isDir || QzFileUtils::SameFileExt(oldRel, newRel);
    // The node moves, or goes when it changed kind or left the shown folders.
    BeforeTreeChange(prj);
    FCtx.ProjectDbMgr->ApplyFolderChangeToTree(prj, TWatchAction::waRenamedNew, newRel);
    TFileSysObjEx* moved = root->FindByRelPath(newRel);
    if (sameKind && moved) {
        // The tree moved the node and its row; the file records follow.
        const std::shared_ptr<TSQLFileMeta> row = moved->MetaData();
        TAppUtils::PostprocessFileNameChange(FCtx, prj, row ? row->ID : 0, oldPath, newPath, isDir);
        if (TFileSysObjEx* parent = moved->ParentEx())
            TAppUtils::SaveFSOChildrenDisplayOrders(FCtx, parent, false);
        // An editor that shows it (or a file below the folder) follows before the writer saves it
        // again at the old place.
        if (FCtx.GlobalEventBus && !AppGlobals::IsAppClosing())
            FCtx.GlobalEventBus->Post(std::make_unique<TEventFileMovedOutside>(this, prj, oldPath, newPath, isDir));
    } else {
        // Another kind of file now (ideas.txt to ideas.md; a change of the extension's case only is
        // a rename), or moved below a folder the tree does not show: the old entry went (its rows
        // after the grace period) and the new one, if shown, is a new document (a copy written
        // under a temporary name and then given its own, say).
        ScheduleRemoval(prj, oldPath);
        if (moved)
            QueueForIndexing(prj, moved);
    }
    NoteStructChange(prj);
}

void TProjectFolderWatchHandler::HandleOverflow(const QString& prjFolder)
{
    if (!FCtx.ProjectDbMgr)
        return;
    const auto info = FCtx.ProjectDbMgr->GetProjectRuntimeInfo(prjFolder, false);
    if (!info)
        return;
    const QString prj = info->ProjectFolder;
    FPendingOldName.erase(prj);
    BeforeTreeChange(prj);
    FCtx.ProjectDbMgr->LoadRootFSOForProject(prj, true, true, {}, true);
    NoteStructChange(prj);
}

void TProjectFolderWatchHandler::ScheduleRemoval(const QString& prj, const QString& path)
{
    CancelRemovals(prj, path);
    FPending.push_back({prj, path, NowMs() + FGraceMs});
    Arm();
}

void TProjectFolderWatchHandler::CancelRemovals(const QString& prj, const QString& path)
{
    std::erase_if(FPending, [&](const TPendingRemoval& r) { return r.Prj == prj && IsAtOrBelow(r.Path, path); });
}

QStringList TProjectFolderWatchHandler::PendingRemovals() const
{
    QStringList out;
    for (const TPendingRemoval& r : FPending)
        out << r.Path;
    return out;
}

void TProjectFolderWatchHandler::Arm()
{
    if (FPending.empty()) {
        FTimer->stop();
        return;
    }
    qint64 next = FPending.front().Deadline;
    for (const TPendingRemoval& r : FPending)
        next = qMin(next, r.Deadline);
    FTimer->start(int(qBound<qint64>(0, next - NowMs(), qint64(FGraceMs))));
}

void TProjectFolderWatchHandler::OnTimer()
{
    const qint64 now = NowMs();
    std::vector<TPendingRemoval> due;
    for (auto it = FPending.begin(); it != FPending.end();) {
        if (it->Deadline <= now) {
            due.push_back(*it);
            it = FPending.erase(it);
        } else {
            ++it;
        }
    }
    for (const TPendingRemoval& r : due) {
        try {
            if (!PostponeIfHeld(r))
                RunRemoval(r);
        } catch (const std::exception& e) {
            qCWarning(lcPrjWatch) << "Rows of" << r.Path << "not deleted:" << e.what();
        }
    }
    Arm();
}

bool TProjectFolderWatchHandler::PostponeIfHeld(const TPendingRemoval& r)
{
    // An editor still shows the document: its writer is being asked whether to save it again (a
    // question may stay up longer than the grace period), or keeps it. Its row waits, and goes
    // back with the document when it is written again; once the editor lets it go, it goes.
    if (EntryExists(r.Path))
        return false;
    for (IMainTabs* window : FCtx.MainTabsFormList) {
        if (window && window->IsFileOpened(r.Path, TFileViewMode::fvmDocContent, true)) {
            FPending.push_back({r.Prj, r.Path, NowMs() + FGraceMs});
            return true;
        }
    }
    return false;
}

void TProjectFolderWatchHandler::FlushPendingRemovals(const QString& prjFolder)
{
    const QString prj = QzFileUtils::RemoveTrailingPathDelimiters(prjFolder);
    std::vector<TPendingRemoval> due;
    for (auto it = FPending.begin(); it != FPending.end();) {
        if (prj.isEmpty() || it->Prj == prj) {
            due.push_back(*it);
            it = FPending.erase(it);
        } else {
            ++it;
        }
    }
    for (const TPendingRemoval& r : due)
        if (!PostponeIfHeld(r))
            RunRemoval(r);
    Arm();
}

void TProjectFolderWatchHandler::RunRemoval(const TPendingRemoval& r)
{
    if (EntryExists(r.Path))
        return; // it came back; its row is in use again
    // What the tree took out is not to be taken out twice: only the rows are left to delete.
    if (FCtx.MetadataDbMgr) {
        if (QFileInfo(QzFileUtils::GetParentFolder(r.Path, false)).isDir())
            FCtx.MetadataDbMgr->DeleteFileMetadataFromDb(r.Prj, r.Path, false, true);
        else
            FCtx.MetadataDbMgr->DeleteFileMetadataFromCache(r.Prj, r.Path);
    }
    if (!FCtx.ProjectDbMgr)
        return;
    const std::shared_ptr<TProjectDb> db = FCtx.ProjectDbMgr->GetProjectDb(r.Prj, false);
    if (!db)
        return;
    // A record queued before would come back after the removal: it lands first, before the
    // transaction begins (the worker storing it would wait for this transaction).
    TAppUtils::FlushQueuedFileRecords(*db);
    if (!db->TransactionBeginWait(3000, 100))
        return;
    try {
        // Without a node the folder form is used: it also matches a file's own rows exactly.
        TAppUtils::DeleteFtsFromProjectDb(r.Prj, *db, nullptr, r.Path);
        TAppUtils::DeleteGeneralFileInfoFromProjectDb(r.Prj, *db, nullptr, r.Path);
        db->Commit();
    } catch (...) {
        db->SilentRollback();
        throw;
    }
}

void TProjectFolderWatchHandler::BeforeTreeChange(const QString& prj)
{
    // Views that keep node pointers (the outline's rows) would paint freed nodes until the burst's
    // outline event comes: they let go of them now, synchronously, once per burst, and find them
    // again by path when that event comes. Nothing is reloaded: the board and the outline show the
    // same folders as before.
    if (FChangeAnnounced.contains(prj))
        return;
    FChangeAnnounced.insert(prj);
    if (FCtx.GlobalEventBus)
        FCtx.GlobalEventBus->Post(std::make_unique<TEventBeforeOutlineStructChange>(this, prj));
    PostOutlineChanged(prj);
}

void TProjectFolderWatchHandler::NoteStructChange(const QString& prj)
{
    // Stamped from the one clock the views compare their loads with, so that a board loaded
    // before the change loads its folder again. The website's pages are marked once, at the end
    // of the burst: a folder deleted with its content reports every entry of it.
    TAppUtils::NoteOutlineStructChange(FCtx, prj, false);
    PostOutlineChanged(prj);
}

void TProjectFolderWatchHandler::PostOutlineChanged(const QString& prj)
{
    // One event for a burst: a folder deleted with its content reports every entry of it.
    if (FOutlinePostQueued.contains(prj))
        return;
    FOutlinePostQueued.insert(prj);
    QzCallbackGuard::Later(this, QStringLiteral("TProjectFolderWatchHandler"), [this, prj] {
        FOutlinePostQueued.remove(prj);
        // Views that let go of their nodes find them again, even while the program closes.
        const bool announced = FChangeAnnounced.remove(prj);
        if (!FCtx.GlobalEventBus || (AppGlobals::IsAppClosing() && !announced))
            return;
        TAppUtils::NoteOutlineStructChange(FCtx, prj);
        FCtx.GlobalEventBus->Post(std::make_unique<TEventOutlineStructChanged>(this, prj));
    });
}

void TProjectFolderWatchHandler::OnNewDocCreated(TEventNewDocCreated& e)
{
    try {
        if (!FCtx.ProjectDbMgr)
            return;
        // Only an open project: the indexing pass writes the records of one opened later.
        const auto root = FCtx.ProjectDbMgr->GetProjectRootFSO(e.ProjectFolder, false);
        if (!root)
            return;
        const QString prj = QzFileUtils::RemoveTrailingPathDelimiters(e.ProjectFolder);
        TFileSysObjEx* node = root->FindByRelPath(QzFileUtils::CutBaseFolder(e.FilePath, prj));
        if (node && node != root.get())
            TAppUtils::SaveGeneralFileInfoToProjectDb(FCtx, prj, node, false);
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), QStringLiteral("OnNewDocCreated"));
    }
}

void TProjectFolderWatchHandler::OnNeedRetrieveDocProperties(TEventNeedRetrieveDocProperties& e)
{
    const bool busy = QzAppHooks::SetScreenBusyCursor(true);
    struct TRestore
    {
        bool On;
        ~TRestore()
        {
            if (On)
                QzAppHooks::SetScreenBusyCursor(false);
        }
    } restore{busy};
    try {
        if (!FCtx.ProjectDbMgr || !FCtx.MetadataDbMgr || !FCtx.DocTypeSvcCacher)
            return;
        // The office tells of a save under the name the document had then: renamed or moved since
        // (its row went with it), or deleted, nothing is read, and no row is made for a path that
        // has no file.
        if (!EntryExists(e.DocFullName))
            return;
        const QString prj = FCtx.ProjectDbMgr->FindProjectFolderByFilePath(e.DocFullName);
        if (prj.isEmpty())
            return;
        const auto info = FCtx.ProjectDbMgr->GetProjectRuntimeInfo(prj, true);
        if (!info)
            return;
        QString path = e.DocFullName;
        TAppUtils::UseParentFolderPathIfIsNonSiteRootDefaultFile(prj, path);
        const std::shared_ptr<TSQLFileMeta> row =
            FCtx.MetadataDbMgr->GetCachedFileMetadata(prj, path, true, true, true);
        if (!row)
            return;
        // A folder's default document fills the folder's row; the file read is the document itself.
        const QString file = e.DocFullName;
        const IDocTypeServicePtr svc = FCtx.DocTypeSvcCacher->GetDocTypeServiceByFullPath(file);
        if (!svc)
            return;
        IWordDocumentPtr doc;
        if (const auto* held = std::any_cast<IWordDocumentPtr>(&e.DocObj))
            doc = *held;
        TDocPropsResult result;
        const TDocPropTypes props{TDocPropType::dptAllProps};
        // Without an open document object the file on disk is read: the office tells of a save once
        // it is complete, and the program's own engine counts what was written.
        const bool ok = doc ? svc->RetrieveDocProperties(file, doc, info->ProjectData.get(), *row, result,
                                                         e.SourceFileSituation, false, props)
                            : svc->RetrieveDocPropertiesFromFile(file, info->ProjectData.get(), *row, result,
                                                                 e.SourceFileSituation, nullptr, true, props);
        if (ok && row->HasValidId()) {
            TAppUtils::SaveFileTextToProjectDb(FCtx, prj, row->ID, path, result.PlainText);
        }
        const QString metaFields = result.MetaChangedFields.simplified().remove(u' ');
        if (!metaFields.isEmpty())
            TAppUtils::SaveFileMetadata(FCtx, prj, path, row.get(), metaFields, true, true, false, this);
        const QString prjFields = result.ProjectChangedFields.simplified().remove(u' ');
        if (!prjFields.isEmpty())
            TAppUtils::SaveProjectData(prj, info->ProjectData.get(), FCtx, prjFields, true);
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), QStringLiteral("OnNeedRetrieveDocProperties"));
    }
}
