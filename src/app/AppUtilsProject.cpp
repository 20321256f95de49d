// The project-level rules of TAppUtils: may a folder become a project, its registration in the
// central database and the recent list, the project's settings row (the website data time, the
// auto-save timer, the notes) and its last-use state, and the checks before a project opens.
#include "app/AppUtils.h"

#include "app/App.h"
#include "app/AppConfig.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/QzEventBus.h"
#include "app/AppGlobals.h"
#include "app/AppLang.h"
#include "data/DocPropTypes.h"
#include "data/project/CentralDb.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/QzNestedWork.h"
#include "foundation/QzParallelWalk.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzStrUtils.h"
#include "foundation/QzTagTypesU.h"
#include "foundation/QzThreadPool.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

using namespace QzFileUtils;

namespace {

const QString kProjectDbName = QStringLiteral("project.metad");

using QzAppHooks::Tr;

bool HoldsProjectDb(const QString& folder)
{
    return IsExistingFile(AddTrailingPathDelimiter(folder) + kProjectDbName);
}

/// The project-relative form of a path below the project (the project folder matched without case,
/// as the stored folder may differ in case from the one given), written with "/"; else empty.
QString RelativeInProject(const QString& prjFolder, const QString& path)
{
    const QString base = AddTrailingPathDelimiter(prjFolder);
    if (prjFolder.isEmpty() || !path.startsWith(base, Qt::CaseInsensitive))
        return QString();
    return path.mid(base.size());
}

/// A stored relative path back to a full one; projects written on Windows stored "\".
QString FromStored(const QString& prjFolder, const QString& stored)
{
    const QString p = NormalizePathDelimiters(stored);
    if (p.isEmpty() || !IsRelativePath(p) || ContainsDriveSpec(p))
        return p;
    return AddTrailingPathDelimiter(prjFolder) + p;
}

std::shared_ptr<TSQLProjectData> ProjectData(TAppContext& ctx, const QString& prjFolder)
{
    if (!ctx.ProjectDbMgr || prjFolder.isEmpty())
        return nullptr;
    if (!ctx.ProjectDbMgr->GetProjectDb(prjFolder, true))
        return nullptr;
    return ctx.ProjectDbMgr->GetCachedProjectData(prjFolder, true);
}

} // namespace

bool TAppUtils::Prompt(TPromptKind kind, const QString& text)
{
    return AppHost::Get()->Prompt(kind, text);
}

// ---------------------------------------------------------------------------------------------------
// may a folder become a project

bool TAppUtils::AnyParentFolderIsAProject(const QString& folder)
{
    QString cur = RemoveTrailingPathDelimiter(folder);
    while (!cur.isEmpty() && IsExistingFolder(cur) && !IsDriveRoot(cur)) {
        cur = QzFileUtils::GetParentFolder(cur, false);
        if (cur.isEmpty())
            cur = QStringLiteral("/");
        if (HoldsProjectDb(cur))
            return true;
    }
    return false;
}

namespace {
/// Whether the folder (not `isStart`, the walk's own folder) holds a project database; the folders
/// in it are appended to `below`. Its entries are told apart by the type the listing gives: a project
/// of a few thousand folders and hundreds of thousands of documents costs no stat per document or
/// per folder. Links are not followed (a link back up would never end); an unreadable folder holds
/// nothing.
bool listForProjectDb(const QByteArray& folder, bool isStart, std::vector<QByteArray>& below)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    static const QByteArray dbName = QFile::encodeName(kProjectDbName);
    // The type of an entry the listing does not give, read from the entry itself (a link as a
    // link); `follow` reads what a link points to.
    const auto typeOf = [dir](const dirent* e, bool follow) {
        if (e->d_type != DT_UNKNOWN && !(follow && e->d_type == DT_LNK))
            return e->d_type;
        struct stat st
        {};
        if (::fstatat(::dirfd(dir), e->d_name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
            return static_cast<unsigned char>(DT_UNKNOWN);
        return static_cast<unsigned char>(S_ISDIR(st.st_mode)       ? DT_DIR
                                              : S_ISREG(st.st_mode) ? DT_REG
                                              : S_ISLNK(st.st_mode) ? DT_LNK
                                                                    : DT_UNKNOWN);
    };
    bool found = false;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        if (!isStart && dbName == e->d_name && typeOf(e, true) == DT_REG) {
            found = true;
            break;
        }
        if (typeOf(e, false) == DT_DIR)
            below.push_back(folder + '/' + e->d_name);
    }
    ::closedir(dir);
    return found;
}

/// Whether a folder below `folder`, at any depth, holds a project database. Each folder is listed
/// once, on a few threads at once. Told to stop (a walk started ahead whose answer is no longer
/// wanted), it ends with the folders being listed.
bool walkForProjectDb(const QByteArray& folder, const std::atomic<bool>* stop = nullptr)
{
    struct TPlace
    {
        QByteArray Path;
        bool IsStart = false;
    };
    std::atomic<bool> found{false};
    QzParallelWalk::Walk(
        std::vector<TPlace>{TPlace{folder, true}}, QzParallelWalk::DiskWalkThreads(),
        [&found](const TPlace& place, std::vector<TPlace>& below) {
            std::vector<QByteArray> folders;
            if (listForProjectDb(place.Path, place.IsStart, folders)) {
                found = true;
                return;
            }
            for (QByteArray& f : folders)
                below.push_back(TPlace{std::move(f), false});
        },
        [&found, stop] { return found.load() || (stop && stop->load()); });
    return found.load();
}

/// Where walkForProjectDb starts for the folder (the root for "/").
QByteArray projectWalkStart(const QString& folder)
{
    const QByteArray start = QFile::encodeName(RemoveTrailingPathDelimiter(folder));
    return start.isEmpty() ? QByteArrayLiteral("/") : start;
}

using QzNestedWork::RunServingEvents;

/// The walk of AnySubfolderIsAProject started ahead, on a thread of its own, while other checks run:
/// its answer is waited for as that function waits for it, serving events. Dropped unasked, it is
/// told to stop and ends at its next folder.
class TProjectBelowWalk
{
public:
    explicit TProjectBelowWalk(const QString& folder)
    {
        FWalk = QzNestedWork::StartOnWorker(
            [start = projectWalkStart(folder), stop = FStop] { return walkForProjectDb(start, stop.get()); },
            FFinished);
    }
    ~TProjectBelowWalk()
    {
        FStop->store(true);
        if (FWalk.valid())
            FWalk.wait();
    }
    TProjectBelowWalk(const TProjectBelowWalk&) = delete;
    TProjectBelowWalk& operator=(const TProjectBelowWalk&) = delete;

    bool Answer()
    {
        if (FWalk.valid())
            FAnswer = QzNestedWork::AwaitServingEvents(FWalk, *FFinished);
        return FAnswer;
    }

private:
    std::shared_ptr<std::atomic<bool>> FStop = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<QzNestedWork::TFinished> FFinished = std::make_shared<QzNestedWork::TFinished>();
    std::future<bool> FWalk;
    bool FAnswer = false;
};

/// Whether IsProjectFolderValid comes to asking for a project below the folder, as far as can be
/// told before its questions: an existing folder that is no system folder, no drive root and not
/// registered. A central database that cannot be read says yes here; the check reports it.
bool MayAskForProjectBelow(const QString& folder, TCentralDbMgr* central)
{
    if (!IsExistingFolder(folder) || !AppGlobals::IsNotSystemFolder(folder) || IsDriveRoot(folder))
        return false;
    try {
        if (central && HoldsProjectDb(folder))
            if (const auto db = central->GetCentralDb(true); db && db->IsProjectRegistered(folder))
                return false;
    } catch (...) {
        // IsProjectFolderValid meets the same failure and reports it.
    }
    return true;
}

} // namespace

bool TAppUtils::AnySubfolderIsAProject(const QString& folder)
{
    return RunServingEvents([start = projectWalkStart(folder)] { return walkForProjectDb(start); });
}

bool TAppUtils::IsProjectFolderValid(const QString& folder, TAppContext& ctx, bool showAlert)
{
    Q_UNUSED(showAlert); // every message shows either way
    TCentralDbMgr* central = ctx.App ? &ctx.App->GetCentralDbMgr() : nullptr;
    return IsProjectFolderValid(folder, central);
}

bool TAppUtils::IsProjectFolderValid(const QString& folder, TCentralDbMgr* central)
{
    return IsProjectFolderValid(folder, central, {});
}

bool TAppUtils::IsProjectFolderValid(const QString& folderIn, TCentralDbMgr* central,
                                     const std::function<bool()>& subfolderIsAProject)
{
    const QString folder = RemoveTrailingPathDelimiter(folderIn);
    try {
        if (!IsExistingFolder(folder)) {
            Prompt(TPromptKind::pkError,
                   Tr("lngSelectedFolderNotExist", "The selected folder does NOT exist") + QStringLiteral(": ")
                       + folder);
            return false;
        }
        if (!AppGlobals::IsNotSystemFolder(folder)) {
            ShowToast(Tr("lngCantOpenSpecialSysFolderAsPrj",
                         "You should not open any of the special system folders as a project folder!"),
                      TNotificationType::ntError, 5000);
            return false;
        }
        if (IsDriveRoot(folder)
            && !Prompt(TPromptKind::pkWarning,
                       Tr("lngConfirmOpenDriveRootAsPrj",
                          "Warning! There will be a LOT of files and folders!\r\n\r\nAre you sure to open the root "
                          "folder of a drive as a project folder?")))
            return false;
        // A listed folder whose project files are gone (removed in the shell) is checked as any other
        // folder: making a project there again may wrap another project that lives in it now.
        bool registered = false;
        if (central && HoldsProjectDb(folder)) {
            auto db = central->GetCentralDb(true);
            registered = db && db->IsProjectRegistered(folder);
        }
        if (!registered && AnyParentFolderIsAProject(folder)
            && !Prompt(TPromptKind::pkWarning,
                       Tr("lngConfirmCreatePrjInSubFolderAnotherPrj",
                          "The folder you're opening as a project folder is a subfolder of another project folder. "
                          "Continue?")))
            return false;
        if (registered)
            return true;
        if (subfolderIsAProject ? subfolderIsAProject() : AnySubfolderIsAProject(folder))
            return Prompt(TPromptKind::pkWarning,
                          Tr("lngConfirmCreatePrjInParentDirOfAnotherPrj",
                             "The folder you're opening as a project folder is a parent folder of another project "
                             "folder. Continue?"));
        return true;
    } catch (const std::exception& e) {
        throw EAppBaseException(QString::fromUtf8(e.what()) + QStringLiteral(": Project Folder: ") + folder);
    }
}

// ---------------------------------------------------------------------------------------------------
// registration and the recent list

TKnownFolderType TAppUtils::DetectKnownFolderType(const QString& folder)
{
    auto same = [&](const QString& known) {
        return !known.isEmpty()
            && RemoveTrailingPathDelimiter(known).compare(RemoveTrailingPathDelimiter(folder), Qt::CaseInsensitive)
            == 0;
    };
    if (same(GetDropboxFolder()))
        return TKnownFolderType::kftDropbox;
    if (same(GetOneDriveFolder()))
        return TKnownFolderType::kftOneDrive;
    if (same(GetMyDocumentsFolder()))
        return TKnownFolderType::kftMyDocuments;
    return TKnownFolderType::kftUnknown;
}

void TAppUtils::EnsureProjectRegisteredInCentralDb(const QString& prjFolder, TCentralDbMgr& mgr)
{
    auto db = mgr.GetCentralDb(true);
    if (!db || db->IsProjectRegistered(prjFolder))
        return;
    TQzBatch batch;
    TSQLRecentPrject row;
    row.ID = TSQLRecentPrject::RecordDef().GenerateUID ? TSQLRecentPrject::RecordDef().GenerateUID() : 0;
    row.FolderPath = prjFolder;
    row.KnownDbType = DetectKnownFolderType(prjFolder);
    row.LastUseTime = QDateTime::currentDateTimeUtc();
    batch.Add(row, true);
    TSQLDeletedProject deleted;
    if (db->Retrieve(QStringLiteral("ProjectFolder=?"), {prjFolder}, deleted))
        batch.Delete(TSQLDeletedProject::RecordDef(), deleted.ID);
    db->SendBatch(batch);
}

namespace {
/// The recent-project rows (newest first for the last-use order) whose folders exist; false, and
/// nothing visited, when the table has no row. A folder that is gone is left out but its row
/// stays, as the folder may come back (a drive plugged in again).
bool VisitRecentProjects(TCentralDb& db, TProjectSortMode mode, const std::function<void(const TSQLRecentPrject&)>& fn)
{
    QList<qint64> ids;
    QString sql = QStringLiteral("SELECT ID FROM RecentPrject WHERE ID > 0 ");
    if (mode == TProjectSortMode::psmByLastUseTime)
        sql += QStringLiteral("ORDER BY LastUseTime DESC");
    db.Query(sql, {}, [&](const QVariantList& r) {
        ids << r.value(0).toLongLong();
        return true;
    });
    if (ids.isEmpty())
        return false;
    for (qint64 id : ids) {
        TSQLRecentPrject row;
        if (db.Retrieve(id, row) && IsExistingFolder(row.FolderPath))
            fn(row);
    }
    return true;
}
} // namespace

void TAppUtils::LoadRecentProjects(TCentralDb& db, TProjectInfoList& list, TProjectSortMode mode)
{
    TProjectInfoList found;
    if (!VisitRecentProjects(db, mode, [&](const TSQLRecentPrject& row) {
            TProjectInfo info;
            info.FProjectName = GetLastPathElement(row.FolderPath);
            info.FFullPath = row.FolderPath;
            info.FLastOpenTime = row.LastUseTime;
            info.FKnownFolderType = row.KnownDbType;
            info.FProjectNotes = row.ProjectNotes;
            found.Add(std::move(info));
        }))
        return;
    list = std::move(found);
    if (mode == TProjectSortMode::psmByProjectName)
        list.SortByProjectName();
}

void TAppUtils::LoadRecentProjectsAsStringTagList(TCentralDb& db, TStringTagList& list, TProjectSortMode mode)
{
    std::vector<std::unique_ptr<TStringTag>> found;
    if (!VisitRecentProjects(db, mode, [&](const TSQLRecentPrject& row) {
            // Two projects may share a folder name: each keeps its entry, told apart by the path.
            found.push_back(std::make_unique<TStringTag>(row.ID, GetLastPathElement(row.FolderPath), 0, true,
                                                         row.FolderPath, false));
        }))
        return;
    list.ClearAllTags();
    for (auto& tag : found)
        list.Add(tag.release());
    if (mode == TProjectSortMode::psmByProjectName)
        list.SortByTagName();
}

void TAppUtils::AsyncSaveToRecentProjectList(const QString& prjFolder, TAppContext& ctx)
{
    if (prjFolder.isEmpty() || !ctx.App || !ctx.DbThreadPool)
        return;
    std::shared_ptr<TCentralDb> db = ctx.App->GetCentralDbMgr().GetCentralDb(false);
    if (!db)
        return;
    ctx.DbThreadPool->QueueAnonymousMethod(TQzThreadProc([db, prjFolder] {
        try {
            TSQLRecentPrject row;
            const bool known = db->Retrieve(QStringLiteral("FolderPath = ?"), {prjFolder}, row);
            row.LastUseTime = QDateTime::currentDateTimeUtc();
            row.FolderPath = prjFolder;
            if (known)
                db->BatchUpdateSingleRecord(row, QString());
            else
                db->BatchAddSingleRecord(row, true);
        } catch (const std::exception& e) {
            // Only the order of the start page's list suffers; the project itself is open.
            qWarning("Saving the last use of %s: %s", qUtf8Printable(prjFolder), e.what());
        }
    }));
}

bool TAppUtils::SaveProjectData(const QString& prjFolder, TSQLProjectData* row, TAppContext& ctx,
                                const QString& fieldList, bool async)
{
    if (!row || !ctx.ProjectDbMgr)
        return false;
    auto db = ctx.ProjectDbMgr->GetProjectDb(prjFolder, true);
    if (!db)
        return false;
    return db->SaveProjectData(*row, fieldList, async);
}

void TAppUtils::UpdateProjectSiteGenRelatedDataLastModTime(const QString& prjFolder, TAppContext& ctx, bool async)
{
    auto data = ProjectData(ctx, prjFolder);
    if (!data)
        return;
    {
        // A publish run reads the mark on its worker while the writer changes the project.
        std::lock_guard<std::recursive_mutex> g(ctx.ProjectDbMgr->Locker());
        data->SiteGenRelatedDataLastModTimeUtc = QDateTime::currentDateTimeUtc();
    }
    SaveProjectData(prjFolder, data.get(), ctx, QStringLiteral("SiteGenRelatedDataLastModTimeUtc"), async);
}

void TAppUtils::UpdateProjectAutoSaveTimer(TAppContext& ctx, const QString& prjFolder)
{
    // The settings row is loaded first: the manager only arms the timer of a project it holds.
    if (!ProjectData(ctx, prjFolder))
        return;
    ctx.ProjectDbMgr->UpdateProjectAutoSaveTimer(prjFolder);
}

// ---------------------------------------------------------------------------------------------------
// last-use state

bool TAppUtils::SaveProjectLastViewModeForFolders(TAppContext& ctx, const QString& prjFolder, TFileViewMode mode,
                                                  bool async)
{
    if (mode == TFileViewMode::fvmUndefined || mode == TFileViewMode::fvmDocContent)
        return false;
    auto data = ProjectData(ctx, prjFolder);
    if (!data || data->LastSession.LastFolderViewMode == mode)
        return false;
    data->LastSession.LastFolderViewMode = mode;
    return SaveProjectData(prjFolder, data.get(), ctx, QStringLiteral("LastSession"), async);
}

bool TAppUtils::SaveProjectLastSelectedFile(TAppContext& ctx, const QString& prjFolder, const QString& pathIn,
                                            bool async)
{
    if (prjFolder.isEmpty() || !pathIn.startsWith(prjFolder, Qt::CaseInsensitive))
        return false;
    QString path = pathIn;
    UseParentFolderPathIfIsNonSiteRootDefaultFile(prjFolder, path);
    const QString rel = RelativeInProject(prjFolder, path);
    auto data = ProjectData(ctx, prjFolder);
    if (!data || data->LastSession.LastSelectedFile == rel)
        return false;
    data->LastSession.LastSelectedFile = rel;
    return SaveProjectData(prjFolder, data.get(), ctx, QStringLiteral("LastSession"), async);
}

QString TAppUtils::ReadProjectLastSelectedFile(TAppContext& ctx, const QString& prjFolder)
{
    auto data = ProjectData(ctx, prjFolder);
    if (!data || data->LastSession.LastSelectedFile.isEmpty())
        return QString();
    return AddTrailingPathDelimiter(prjFolder) + NormalizePathDelimiters(data->LastSession.LastSelectedFile);
}

bool TAppUtils::SaveProjectLastOpenedFile(TAppContext& ctx, const QString& prjFolder, const QString& pathIn,
                                          TFileViewMode mode, bool async)
{
    if (prjFolder.isEmpty())
        return false;
    QString path = pathIn;
    UseParentFolderPathIfIsNonSiteRootDefaultFile(prjFolder, path);
    const QString rel = RelativeInProject(prjFolder, path);
    // The project's own folder is stored as an empty text, as every path below it is stored
    // relative: a copy of the project (or its backup unzipped elsewhere) must not send its open back
    // to the original's folder. Only a path outside the project stays absolute.
    const bool isRoot =
        RemoveTrailingPathDelimiter(path).compare(RemoveTrailingPathDelimiter(prjFolder), Qt::CaseInsensitive) == 0;
    const QString stored = isRoot ? QString() : rel.isEmpty() ? path : rel;
    auto data = ProjectData(ctx, prjFolder);
    if (!data || (data->LastSession.LastOpenedFile == stored && data->LastSession.LastOpenedFileMode == mode))
        return false;
    data->LastSession.LastOpenedFile = stored;
    data->LastSession.LastOpenedFileMode = mode;
    return SaveProjectData(prjFolder, data.get(), ctx, QStringLiteral("LastSession"), async);
}

QString TAppUtils::ReadProjectLastOpenedFile(TAppContext& ctx, const QString& prjFolder)
{
    // A folder that holds no project (any more) has no last state, and reading one would make its
    // database before the open has checked the folder.
    if (!HoldsProjectDb(prjFolder))
        return QString();
    auto data = ProjectData(ctx, prjFolder);
    if (!data)
        return QString();
    const QString stored = data->LastSession.LastOpenedFile;
    const QString path = FromStored(prjFolder, stored);
    // Stored before the root was stored as an empty text: the folder of the project this one was
    // copied from (or backed up from) is this project's own root. Only a value stored absolute: a
    // relative one names a folder of this project.
    const bool storedAbsolute = path == NormalizePathDelimiters(stored); // given back as it was
    if (!path.isEmpty() && storedAbsolute && RemoveTrailingPathDelimiter(path) != RemoveTrailingPathDelimiter(prjFolder)
        && HoldsProjectDb(path))
        return QString();
    return path;
}

TFileViewMode TAppUtils::ReadProjectLastOpenedFileMode(TAppContext& ctx, const QString& prjFolder)
{
    if (!HoldsProjectDb(prjFolder))
        return TFileViewMode::fvmUndefined;
    auto data = ProjectData(ctx, prjFolder);
    return data ? data->LastSession.LastOpenedFileMode : TFileViewMode::fvmUndefined;
}

// ---------------------------------------------------------------------------------------------------
// opening checks

bool TAppUtils::CanOpenProject(const QString& prjFolder, TAppContext& ctx)
{
    Q_UNUSED(ctx);
    // Both checks walk the project's tree, which for a large project read from the disk takes long
    // enough to be felt: the walks run on a worker while the window keeps answering. A close asked
    // meanwhile stops the open here.
    if (!HoldsProjectDb(prjFolder)) {
        const qint64 total = RunServingEvents([prjFolder] {
            qint64 size = 0;
            int files = 0, folders = 0;
            GetFolderStats(prjFolder, prjFolder, size, files, folders, true);
            return qint64(files) + folders;
        });
        if (QzNestedWork::StopRequested())
            return false;
        if (total > 10000) {
            const QString text = AppLang::FillPercentPlaceholders(
                Tr("lngPrjHasXManyFilesConfirmOpen",
                   "This project folder has % files/subfolders and it might take a while to open. "
                   "Continue?\r\n\r\nProject folder: %"),
                {QzStrUtils::FormatThousands(total), prjFolder});
            if (!Prompt(TPromptKind::pkWarning, text))
                return false;
        }
    }
    // Lengths in UTF-16 units, as the systems the projects travel to count them.
    if (prjFolder.size() > 250 - kProjectDbName.size()) {
        Prompt(TPromptKind::pkError,
               Tr("lngPrjFolderTooLong", "The project folder is too long to be allowed by the system!"));
        return false;
    }
    const QString tooLong = RunServingEvents(
        [prjFolder] { return FindFirstTooLongFolder(prjFolder, 250 - QStringLiteral("file.metad").size()); });
    if (QzNestedWork::StopRequested())
        return false;
    if (!tooLong.isEmpty()) {
        Prompt(TPromptKind::pkError,
               AppLang::FillPercentPlaceholders(
                   Tr("lngSubFolderPathTooLongInPrj",
                      "At least one of the subfolder in the project is too long to allow creating the metadata "
                      "database file inside. The subfolder in question:\r\n\r\n%\r\n\r\nPlease use a shorter project "
                      "folder path."),
                   {tooLong}));
        return false;
    }
    // OneDrive's switch for Office files has no meaning on Linux: there is no such folder to be in.
    return true;
}

bool TAppUtils::CheckProjectFolderBeforeOpen(const QString& folder, TAppContext& ctx)
{
    TCentralDbMgr* central = ctx.App ? &ctx.App->GetCentralDbMgr() : nullptr;
    std::optional<TProjectBelowWalk> below;
    if (MayAskForProjectBelow(RemoveTrailingPathDelimiter(folder), central))
        below.emplace(folder);
    if (!CanOpenProject(folder, ctx))
        return false;
    return below ? IsProjectFolderValid(folder, central, [&below] { return below->Answer(); })
                 : IsProjectFolderValid(folder, central);
}

void TAppUtils::SetAndSaveProjectNotes(const QString& prjFolder, TAppContext& ctx, const QString& notes)
{
    auto data = ProjectData(ctx, prjFolder);
    if (!data)
        return;
    data->ProjectNotes = notes;
    SaveProjectData(prjFolder, data.get(), ctx, QStringLiteral("ProjectNotes"), true);
    SaveProjectNotesToCentralDb(ctx, prjFolder, notes);
}

void TAppUtils::SaveProjectNotesToCentralDb(TAppContext& ctx, const QString& prjFolder, const QString& notes)
{
    if (!ctx.App)
        return;
    TCentralDbMgr& mgr = ctx.App->GetCentralDbMgr();
    auto db = mgr.GetCentralDb(true);
    if (!db)
        return;
    EnsureProjectRegisteredInCentralDb(prjFolder, mgr);
    TSQLRecentPrject row;
    if (db->Retrieve(QStringLiteral("FolderPath = ?"), {prjFolder}, row)) {
        row.ProjectNotes = notes;
        const bool onUiThread =
            QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
        db->UpdateSingleRecord(row, QStringLiteral("ProjectNotes"), onUiThread);
    }
}

// ---------------------------------------------------------------------------------------------------
// folder dialogs

namespace {
QString StartBesideLastProject(TAppContext& ctx)
{
    const QString last =
        ctx.Conf ? ctx.Conf->GetParam(QString::fromLatin1(AppConfigKeys::confLastOpenPrjFolder)).toString() : QString();
    return last.isEmpty() ? QString() : GetParentFolder(RemoveTrailingPathDelimiter(last), false);
}

/// The next open-project or new-project dialog starts beside the folder chosen now.
void RememberChosenProjectFolder(TAppContext& ctx, const QString& folder)
{
    if (ctx.Conf)
        ctx.Conf->SetParam(QString::fromLatin1(AppConfigKeys::confLastOpenPrjFolder),
                           RemoveTrailingPathDelimiter(folder));
}
} // namespace

void TAppUtils::ShowOpenProjectDialog(TAppContext& ctx, TQzEventBus& bus, bool openInCurrentTab)
{
    QString folder = StartBesideLastProject(ctx);
    if (!SelectFolderDlg(folder, Tr("lngOpenPrjFolder", "Open Project Folder")))
        return;
    RememberChosenProjectFolder(ctx, folder);
    // Only a folder that is a project already has a last state; reading one would make its database.
    const bool isProject = HoldsProjectDb(folder);
    const QString file = isProject ? ReadProjectLastOpenedFile(ctx, folder) : QString();
    const TFileViewMode mode = isProject ? ReadProjectLastOpenedFileMode(ctx, folder) : TFileViewMode::fvmUndefined;
    bus.Post(std::make_unique<TEventNeedOpenProject>(nullptr, folder, mode, file, openInCurrentTab));
}

void TAppUtils::ShowCreateNewProjectFolderDialog(TAppContext& ctx, TQzEventBus& bus, bool openInCurrentTab)
{
    QString folder = StartBesideLastProject(ctx);
    if (!SelectFolderDlg(folder, Tr("lngCreateANewPrjFolder", "Create a new project folder"), true))
        return;
    RememberChosenProjectFolder(ctx, folder);
    if (!IsExistingFolder(folder))
        ForceFolder(folder);
    if (IsProjectFolderValid(folder, ctx))
        bus.Post(std::make_unique<TEventNeedOpenProject>(nullptr, folder, TFileViewMode::fvmUndefined, QString(),
                                                         openInCurrentTab));
}
