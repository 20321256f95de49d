/*
 * Keeps one runtime bundle for each open project, holding its database, cached project data, file
 * tree, metadata provider, folder watcher and auto-save timer. GetProjectRuntimeInfo is the way
 * in: it finds the bundle by its key or opens and seeds the database, loads the project data and
 * registers the result, and the other accessors hand out parts of that bundle. The tree starts
 * empty; LoadRootFSOForProject fills it from disk, and ApplyFolderChangeToTree then patches it one
 * change at a time. CloseProjectDb unregisters a bundle and shuts its database, while holders of a
 * shared pointer keep the memory alive. The maps of bundles, ids and users are guarded by one
 * recursive mutex, so a method that holds it may call another that takes it.
 */
#include "data/project/ProjectDbMgr.h"

#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "data/QzDataHooks.h"
#include "foundation/QzThreadUtilsU.h"
#include "foundation/QzFileUtils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <atomic>

Q_LOGGING_CATEGORY(lcProjectDbMgr, "quire.data.project")

namespace ProjectSeed {
// A row's position is part of its data: SeedTable stores index i as ID i + 1 with icon i, so
// "Doing" at index 2 becomes ID 3 with icon 2. Reordering rows would give the same ids other names
// in new projects, while existing databases keep the old ones. New rows therefore belong at the
// end.
const TSeedRow cStatuses[cStatusCount] = {
    {"lngStatus_NoStatus", "No Status"},
    {"lngStatus_TodoNext", "Todo Next"},
    {"lngStatus_Doing", "Doing"},
    {"lngStatus_WaitingOn", "Waiting On"},
    {"lngStatus_Done", "Done"},
    {"lngStatus_Postponed", "Postponed"},
    {"lngStatus_BlackFlag", "Black Flag"},
    {"lngStatus_GreenFlag", "Green Flag"},
    {"lngStatus_LightYellowFlag", "Light Yellow Flag"},
    {"lngStatus_DarkYellowFlag", "Dark Yellow Flag"},
    {"lngStatus_RedFlag", "First Draft"},
    {"lngStatus_PurpleFlag", "Revised Draft"},
    {"lngStatus_BlueFlag", "Final Draft"},
    {"lngStatus_BlackTriangleFlag", "Black Triangle Flag"},
    {"lngStatus_GreenTriangleFlag", "Green Triangle Flag"},
    {"lngStatus_LightYellowTriangleFlag", "Light Yellow Triangle Flag"},
    {"lngStatus_DarkYellowTriangleFlag", "Dark Yellow Triangle Flag"},
    {"lngStatus_RedTriangleFlag", "Red Triangle Flag"},
    {"lngStatus_PurpleTriangleFlag", "Purple Triangle Flag"},
    {"lngStatus_BlueTriangleFlag", "Blue Triangle Flag"},
    {"lngStatus_BlackCircle", "Black Circle"},
    {"lngStatus_GreenCircle", "Green Circle"},
    {"lngStatus_LightYellowCircle", "Light Yellow Circle"},
    {"lngStatus_DarkYellowCircle", "Dark Yellow Circle"},
    {"lngStatus_RedCircle", "Red Circle"},
    {"lngStatus_PurpleCircle", "Purple Circle"},
    {"lngStatus_BlueCircle", "Blue Circle"},
};
// The same positional scheme as the statuses, but with ids of its own in another table: "Black
// Pin" at index 1 becomes ID 2 with icon 1. The first text of a row is the translation key, the
// second the English wording passed along with it.
const TSeedRow cLabels[cLabelCount] = {
    {"lngLabel_NoLabel", "No Label"},
    {"lngLabel_BlackPin", "Black Pin"},
    {"lngLabel_GreenPin", "Green Pin"},
    {"lngLabel_LightYellowPin", "Light Yellow Pin"},
    {"lngLabel_DarkYellowPin", "Dark Yellow Pin"},
    {"lngLabel_RedPin", "Red Pin"},
    {"lngLabel_PurplePin", "Purple Pin"},
    {"lngLabel_BluePin", "Blue Pin"},
    {"lngLabel_BlackHeart", "Black Heart"},
    {"lngLabel_GreenHeart", "Green Heart"},
    {"lngLabel_LightYellowHeart", "Light Yellow Heart"},
    {"lngLabel_DarkYellowHeart", "Dark Yellow Heart"},
    {"lngLabel_RedHeart", "Red Heart"},
    {"lngLabel_PurpleHeart", "Purple Heart"},
    {"lngLabel_BlueHeart", "Blue Heart"},
    {"lngLabel_BlackBookmark", "Black Bookmark"},
    {"lngLabel_GreenBookmark", "Green Bookmark"},
    {"lngLabel_LightYellowBookmark", "Light Yellow Bookmark"},
    {"lngLabel_DarkYellowBookmark", "Dark Yellow Bookmark"},
    {"lngLabel_RedBookmark", "Red Bookmark"},
    {"lngLabel_PurpleBookmark", "Purple Bookmark"},
    {"lngLabel_BlueBookmark", "Blue Bookmark"},
    {"lngLabel_BlackBalloon", "Black Balloon"},
    {"lngLabel_GreenBalloon", "Green Balloon"},
    {"lngLabel_LightYellowBalloon", "Light Yellow Balloon"},
    {"lngLabel_DarkYellowBalloon", "Dark Yellow Balloon"},
    {"lngLabel_RedBalloon", "Red Balloon"},
    {"lngLabel_PurpleBalloon", "Purple Balloon"},
    {"lngLabel_BlueBalloon", "Blue Balloon"},
};
} // namespace ProjectSeed

namespace {
// Never reset: an id stays with the project it was given to, even after that project closes.
std::atomic<int> gLastRuntimeUid{0};

/// Moves a QObject made on a worker to the application's thread, where its events are handled.
template <class T>
void ToMainThread(T* obj)
{
    // Qt lets an object be moved only from the thread it currently lives in, so this must run on
    // the thread that made it. Without an application object it stays where it is.
    if (QCoreApplication* app = QCoreApplication::instance(); app && obj->thread() != app->thread())
        obj->moveToThread(app->thread());
}
} // namespace

// ---- TProjectRuntimeInfo -------------------------------------------------------------------

TProjectRuntimeInfo::TProjectRuntimeInfo(const QString& prjFolder, std::unique_ptr<TProjectDb> projectDb, int runtimeId,
                                         TMetadataDbMgr* metadataMgr, std::function<void(const QString&)> onAutoSave)
    : ProjectFolder(prjFolder), ProjectDb(std::move(projectDb)), RuntimeUid(runtimeId)
{
    // Shared rather than owned alone, so code that took a copy can still test the signal after
    // this object has let go of it.
    PublishThreadTerminationSignal = std::make_shared<TQzSignal>();
    ProjectData = std::make_unique<TSQLProjectData>();

    // The root has no provider, so it has no metadata row of its own.
    RootFso = std::make_unique<TFileSysObjEx>(nullptr);
    RootFso->SetFullPath(prjFolder);

    MetadataProvider = std::make_shared<TCachedMetaDataProvider>(prjFolder, metadataMgr);

    // Only configured here; nothing is watched until AddWatches or Start is called. The settings
    // are made before the move, while the object still belongs to this thread.
    FolderWatcher = std::make_unique<TDirectoryWatch>();
    FolderWatcher->SetDirectory(prjFolder);
    FolderWatcher->SetWatchSubTree(true);
    ToMainThread(FolderWatcher.get());

    // Made without a parent, because Qt refuses to move an object that has one to another thread.
    // It also stays idle: UpdateProjectAutoSaveTimer sets the interval and starts it.
    AutoSaveTimer = std::make_unique<QTimer>();
    AutoSaveTimer->setSingleShot(false);
    const QString folder = prjFolder;
    // The timer is also the context object, so the handler runs on the timer's thread after the
    // move below and the connection ends with the timer. The handler holds copies of the folder
    // and the callback instead of this object, because a timer waiting for deleteLater can outlive
    // it.
    QObject::connect(AutoSaveTimer.get(), &QTimer::timeout, AutoSaveTimer.get(),
                     QzCallbackGuard::Guard(QStringLiteral("auto-save"), [folder, onAutoSave] {
                         if (onAutoSave)
                             onAutoSave(folder);
                     }));
    ToMainThread(AutoSaveTimer.get());

    Manager = std::make_unique<TProjectRuntimeInfoManager>(this);
    InitLocalCompileOutputReadyStates();
}

namespace {
/// Frees a QObject of the UI thread: at once on its own thread, else (a project closed by a worker)
/// on its thread's next turn, where its timer or socket notifier may be touched.
template <class T>
void FreeOnOwnThread(std::unique_ptr<T>& obj)
{
    if (!obj)
        return;
    // release() comes before deleteLater() so that the pointer gives up ownership; otherwise the
    // object would be deleted twice.
    if (obj->thread() == QThread::currentThread())
        obj.reset();
    else
        obj.release()->deleteLater();
}
} // namespace

// Runs when the last shared pointer goes, which may be well after CloseProjectDb and on another
// thread. The sources of events go first, then the database, then the data and the tree.
// CloseProjectDb may have done some of this work already, so each step must bear being repeated.
TProjectRuntimeInfo::~TProjectRuntimeInfo()
{
    // Read before the timer is given away below. A QTimer may be stopped only from its own thread;
    // elsewhere the stop is left to its deletion there.
    const bool ownThread = !AutoSaveTimer || AutoSaveTimer->thread() == QThread::currentThread();
    if (AutoSaveTimer && ownThread)
        AutoSaveTimer->stop();
    FreeOnOwnThread(AutoSaveTimer);
    LocalCompileOutputReadyStates.clear();
    if (FolderWatcher && FolderWatcher->thread() == QThread::currentThread())
        FolderWatcher->Stop();
    FreeOnOwnThread(FolderWatcher);
    ProjectDb.reset();
    // Signalled before the reference is dropped, so that work holding a copy learns that it has to
    // end.
    if (PublishThreadTerminationSignal && !PublishThreadTerminationSignal->IsSignaled())
        PublishThreadTerminationSignal->Signal();
    PublishThreadTerminationSignal.reset();
    ProjectData.reset();
    RootFso.reset();
    MetadataProvider.reset();
    Manager.reset();
}

// Each publish type starts as ready and stays so until SetProjectLocalCompileOutputReadyState says
// otherwise. The loop takes the enum values to run from 0 to cPublishTypeCount - 1; a type outside
// that range would get no entry and be read as not ready.
void TProjectRuntimeInfo::InitLocalCompileOutputReadyStates()
{
    for (int t = 0; t < cPublishTypeCount; ++t)
        LocalCompileOutputReadyStates[static_cast<TPublishType>(t)] = true;
}

// ---- TProjectDbMgr -------------------------------------------------------------------------

TProjectDbMgr::TProjectDbMgr(TQzThreadPool* threadPool, TMetadataDbMgr* metadataDbMgr)
    : FThreadPool(threadPool), FMetadataDbMgr(metadataDbMgr)
{}

TProjectDbMgr::~TProjectDbMgr()
{
    // Drops just the manager's own references; a bundle that someone still holds is freed with its
    // last holder.
    std::lock_guard<std::recursive_mutex> g(Locker());
    FIdTable.clear();
    FRuntimeInfos.clear();
}

// Path lookups in the maps go through this one function, so the key used to store a project and
// the one used to find it cannot drift apart. GetProjectRuntimeInfo takes an empty key to mean no
// project.
QString TProjectDbMgr::CalcProjectKey(const QString& projectPath)
{
    return QzFileUtils::ProjectKey(projectPath);
}

// For a key of /docs/Novel the result is /docs/Novel/project.metad.
QString TProjectDbMgr::CalcDbPathFromProjectFolderPath(const QString& folderPath)
{
    return CalcProjectKey(folderPath) + QStringLiteral("/project.metad");
}

std::unique_ptr<TProjectDb> TProjectDbMgr::OpenProjectDbFile(const QString& dbPath)
{
    // Asked before Open, which may create the file; afterwards the answer could no longer tell a
    // new database from an old one.
    const bool existed = QFileInfo::exists(dbPath);
    auto db = std::make_unique<TProjectDb>();
    try {
        db->Open(dbPath, 10000, 4096);
        if (FThreadPool)
            db->SetThreadPool(FThreadPool);
    } catch (const EQzDbUnusableError& e) {
        // The engine's text means nothing to the writer: say which file, and what to do.
        qCWarning(lcProjectDbMgr).noquote() << "Project database left as it is:" << dbPath << "-" << e.Message();
        // The damaged case is told apart inside the handler for unusable databases, because the
        // two need different advice: move the file away, or check the permissions. This handler
        // has to stay above the broader ones, since handlers are tried in order.
        const bool damaged = dynamic_cast<const EQzDbDamagedError*>(&e) != nullptr;
        // The path is put in after the translation, so a translated text may place %s wherever its
        // grammar needs it.
        throw EProjectDbUnusableError(
            (damaged ? QzAppHooks::TranslateText(
                 QStringLiteral("lngPrjDbDamaged"),
                 QStringLiteral("The project's database is damaged and cannot be read, so the project "
                                "cannot be opened:\n%s\n\nNothing was changed in it, and the "
                                "project's documents are as they were. If you move this file out of the "
                                "project folder, the program starts a fresh one the next time the "
                                "project is opened (the project's settings, tags, statuses and labels "
                                "then start anew); keep the damaged file if you want to try to repair it."))
                     : QzAppHooks::TranslateText(
                         QStringLiteral("lngPrjDbUnreachable"),
                         QStringLiteral("The project's database cannot be opened, most likely because you may not "
                                        "read or change the project folder:\n%s\n\nNothing was changed. Check "
                                        "the folder's permissions, then open the project again.")))
                .replace(QStringLiteral("%s"), dbPath));
    } catch (const EAppBaseException& e) {
        // Other failures keep the engine's text, with the path added to show which project it
        // concerns.
        throw EProjectDbError(e.Message() + QStringLiteral("; aDbPath: ") + dbPath);
    } catch (const std::exception& e) {
        throw EProjectDbError(QString::fromUtf8(e.what()) + QStringLiteral("; aDbPath: ") + dbPath);
    }
    db->FIsNewlyCreatedDb = !existed;

    // A failed seeding leaves the rows the file has; the project still opens.
    if (db->TransactionBeginWait(3000, 100)) {
        // Both tables are seeded in one transaction: if the labels fail, the statuses added just
        // before are rolled back too. When no transaction can be had in time, seeding is skipped,
        // and the next opening tries again because this runs on every open.
        try {
            EnsureStatusesSeeded(*db);
            EnsureLabelsSeeded(*db);
            if (!db->Commit())
                qCWarning(lcProjectDbMgr) << "seeding statuses and labels not committed:" << dbPath;
        } catch (const std::exception& e) {
            db->SilentRollback();
            qCWarning(lcProjectDbMgr) << "seeding statuses and labels failed:" << dbPath << e.what();
        }
    }
    return db;
}

namespace {
/// Seeds one table. A table with exactly `count` rows is left alone. Otherwise only the seed rows
/// whose id is missing are added: rows that exist keep their names, icons and flags, which the
/// user (or an import) may have chosen, and rows with other ids stay as they are.
template <class R>
void SeedTable(TProjectDb& db, const ProjectSeed::TSeedRow* seeds, int count, int firstDisabled, QString R::*nameMember)
{
    const qint64 rows = db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM ") + R::RecordDef().TableName).toLongLong();
    // A shortcut for the usual case. One extra row added by the user makes the counts differ; then
    // each seed id is looked up and found, and nothing is written.
    if (rows == count)
        return;
    for (int i = 0; i < count; ++i) {
        // Ids start at 1 while the array starts at 0. A table holding only ids 1 and 3 gets 2
        // first and then everything from 4 on.
        const qint64 id = i + 1;
        if (db.QueryValue(QStringLiteral("SELECT ID FROM ") + R::RecordDef().TableName + QStringLiteral(" WHERE ID=?"),
                          {id})
                .isValid())
            continue;
        R row;
        row.ID = id;
        row.IconIndex = i;
        row.Disabled = i >= firstDisabled;
        // The pointer to member lets one template fill StatusName or LabelName. The name is
        // translated once, when the row is made, and stored as plain text, so a later change of
        // language does not alter it.
        row.*nameMember =
            QzAppHooks::TranslateText(QString::fromLatin1(seeds[i].Key), QString::fromUtf8(seeds[i].English));
        // The exception leaves the loop at the first failure, and OpenProjectDbFile then rolls
        // back what was added to both tables.
        if (db.BatchAddSingleRecord(row, false) <= 0)
            throw EProjectDbError(QStringLiteral("Cannot add seed row %1 of %2").arg(id).arg(R::RecordDef().TableName));
    }
}
} // namespace

// Neither this nor EnsureLabelsSeeded commits; the caller has to hold a transaction around them
// and end it.
void TProjectDbMgr::EnsureStatusesSeeded(TProjectDb& db)
{
    SeedTable<TSQLStatus>(db, ProjectSeed::cStatuses, ProjectSeed::cStatusCount, ProjectSeed::cFirstDisabledStatus,
                          &TSQLStatus::StatusName);
}

void TProjectDbMgr::EnsureLabelsSeeded(TProjectDb& db)
{
    SeedTable<TSQLLabel>(db, ProjectSeed::cLabels, ProjectSeed::cLabelCount, ProjectSeed::cFirstDisabledLabel,
                         &TSQLLabel::LabelName);
}

// Returns null for an empty key, for a project that is not open when loading was not asked for,
// and for a path that is not a folder. Exceptions from opening the database pass through to the
// caller.
std::shared_ptr<TProjectRuntimeInfo> TProjectDbMgr::GetProjectRuntimeInfo(const QString& aProjectPath,
                                                                          bool aEnsureProjectDbLoaded)
{
    const QString key = CalcProjectKey(aProjectPath);
    if (key.isEmpty())
        return nullptr;
    // Held through the whole opening, so two threads asking for the same project get one bundle
    // and not two databases on one file. The price is that other lookups wait until the opening is
    // done.
    std::lock_guard<std::recursive_mutex> g(Locker());
    if (auto it = FRuntimeInfos.find(key); it != FRuntimeInfos.end())
        return it->second;
    if (!aEnsureProjectDbLoaded || !QFileInfo(key).isDir())
        return nullptr;

    auto db = OpenProjectDbFile(CalcDbPathFromProjectFolderPath(key));
    // Counted up before use, so the first id is 1 and 0 stays free to mean "no project" in
    // GetProjectRuntimeUID.
    const int id = ++gLastRuntimeUid;
    // FOnAutoSave is read when the timer fires, not now, so a handler set after the project was
    // opened is still called.
    auto info = std::make_shared<TProjectRuntimeInfo>(key, std::move(db), id, FMetadataDbMgr, [this](const QString& f) {
        if (FOnAutoSave)
            FOnAutoSave(f);
    });
    info->ProjectDb->LoadProjectData(*info->ProjectData);
    // Readers search the excluded folders without sorting them (a shared row must not be sorted
    // under a reader's feet), so the list is put in order once, here.
    info->ProjectData->SetExcludedDirList(info->ProjectData->ExcludedDirList);
    // Registered only when everything above has succeeded; an exception before this point leaves
    // both maps as they were.
    FRuntimeInfos[key] = info;
    FIdTable[id] = key;
    return info;
}

std::shared_ptr<TProjectDb> TProjectDbMgr::GetProjectDb(const QString& aProjectPath, bool aEnsureProjectDbLoaded)
{
    const auto info = GetProjectRuntimeInfo(aProjectPath, aEnsureProjectDbLoaded);
    // An aliasing pointer: it points at the database but shares ownership of the whole bundle, so
    // the bundle lives as long as the caller keeps it. After CloseProjectDb the pointer is still
    // valid, but the database behind it is shut.
    return info ? std::shared_ptr<TProjectDb>(info, info->ProjectDb.get()) : nullptr;
}

std::shared_ptr<TSQLProjectData> TProjectDbMgr::GetCachedProjectData(const QString& aProjectPath,
                                                                     bool aCreateNewIfNotExist)
{
    const auto info = GetProjectRuntimeInfo(aProjectPath, aCreateNewIfNotExist);
    // Points at the bundle's own project data, not at a copy, so a change made through it is seen
    // by every other holder.
    return info ? std::shared_ptr<TSQLProjectData>(info, info->ProjectData.get()) : nullptr;
}

// Reads from the database into the caller's object and leaves the cached project data alone. It
// does not open a project: one that is not open gives false.
bool TProjectDbMgr::LoadProjectData(const QString& aPrjRootFolder, TSQLProjectData& aProjectData,
                                    const QString& aCustomFieldsCsv)
{
    const auto info = GetProjectRuntimeInfo(aPrjRootFolder, false);
    return info && info->ProjectDb->LoadProjectData(aProjectData, aCustomFieldsCsv);
}

// The root exists from the moment the project is opened, but it has no children until
// LoadRootFSOForProject has run.
std::shared_ptr<TFileSysObjEx> TProjectDbMgr::GetProjectRootFSO(const QString& aProjectPath,
                                                                bool aEnsureProjectDbLoaded)
{
    const auto info = GetProjectRuntimeInfo(aProjectPath, aEnsureProjectDbLoaded);
    return info ? std::shared_ptr<TFileSysObjEx>(info, info->RootFso.get()) : nullptr;
}

std::shared_ptr<IMetadataProvider> TProjectDbMgr::GetProjectMetadataProvider(const QString& aProjectPath,
                                                                             bool aCreateNewIfNotExist)
{
    const auto info = GetProjectRuntimeInfo(aProjectPath, aCreateNewIfNotExist);
    // The provider has a shared pointer of its own, so unlike the database or the root, holding it
    // does not keep the bundle alive.
    return info ? info->MetadataProvider : nullptr;
}

int TProjectDbMgr::GetProjectRuntimeUID(const QString& aProjectPath, bool aCreateNewIfNotExist)
{
    const auto info = GetProjectRuntimeInfo(aProjectPath, aCreateNewIfNotExist);
    return info ? info->RuntimeUid : 0;
}

// Knows open projects only. An id kept after its project closed gives an empty string and never
// another project's path, because ids are not handed out twice.
QString TProjectDbMgr::GetProjectPathByRuntimeUID(int aProjectUid)
{
    std::lock_guard<std::recursive_mutex> g(Locker());
    auto it = FIdTable.find(aProjectUid);
    return it == FIdTable.end() ? QString() : it->second;
}

QString TProjectDbMgr::FindProjectFolderByFilePath(const QString& aFilePath)
{
    std::lock_guard<std::recursive_mutex> g(Locker());
    for (const auto& [key, info] : FRuntimeInfos) {
        const QString folder = CalcProjectKey(info->ProjectFolder);
        // The added slash keeps /docs/Novel from claiming /docs/Novel2/a.txt; the key "/" already
        // ends in one. The file path is compared as given, with case, so it must be in the same
        // form as the keys.
        if (aFilePath == folder || aFilePath.startsWith(folder == QLatin1String("/") ? folder : folder + u'/'))
            return folder;
    }
    return QString();
}

// Only counts: the project is neither opened nor closed here. A missing entry starts at 0, so a
// result of 1 means the first user.
int TProjectDbMgr::AddProjectUser(const QString& aProjectPath)
{
    std::lock_guard<std::recursive_mutex> g(Locker());
    return ++FProjectUsers[CalcProjectKey(aProjectPath)];
}

int TProjectDbMgr::RemoveProjectUser(const QString& aProjectPath)
{
    std::lock_guard<std::recursive_mutex> g(Locker());
    auto it = FProjectUsers.find(CalcProjectKey(aProjectPath));
    if (it == FProjectUsers.end())
        return 0;
    const int n = --it->second;
    // The entry goes when nobody is left, so a further call finds nothing and returns 0. Starting
    // from 2, three calls give 1, 0 and 0.
    if (n <= 0)
        FProjectUsers.erase(it);
    return n < 0 ? 0 : n;
}

int TProjectDbMgr::ProjectUserCount(const QString& aProjectPath) const
{
    std::lock_guard<std::recursive_mutex> g(Locker());
    auto it = FProjectUsers.find(CalcProjectKey(aProjectPath));
    return it == FProjectUsers.end() ? 0 : it->second;
}

// Returns false if the project was not open. Opening the same folder again afterwards makes a new
// bundle with a new runtime id, even while someone still holds the old one.
bool TProjectDbMgr::CloseProjectDb(const QString& aPrjFolder)
{
    std::shared_ptr<TProjectRuntimeInfo> info;
    {
        std::lock_guard<std::recursive_mutex> g(Locker());
        auto it = FRuntimeInfos.find(CalcProjectKey(aPrjFolder));
        if (it == FRuntimeInfos.end())
            return false;
        // Taken out of the map before the entry is erased, so that the bundle survives the erase
        // and can be shut down below.
        info = std::move(it->second);
        FRuntimeInfos.erase(it);
        FIdTable.erase(info->RuntimeUid);
        // Closed under the lock, as opening does, also while a caller still holds the project
        // (which is then freed with its last holder): the database shut (its calls fail from now
        // on), publish work told to stop, the timer and the watcher stopped.
        if (info->ProjectDb)
            info->ProjectDb->Shutdown();
        if (info->PublishThreadTerminationSignal && !info->PublishThreadTerminationSignal->IsSignaled())
            info->PublishThreadTerminationSignal->Signal();
        // On another thread both stops are skipped here, as Qt timers must be stopped on their own
        // thread; the destructor then hands the objects over to be deleted there.
        if (info->AutoSaveTimer && info->AutoSaveTimer->thread() == QThread::currentThread())
            info->AutoSaveTimer->stop();
        if (info->FolderWatcher && info->FolderWatcher->thread() == QThread::currentThread())
            info->FolderWatcher->Stop();
        // Released inside the locked block on purpose: if this was the last reference, the
        // destructor has finished with the database before another thread can open the same file.
        info.reset();
    }
    return true;
}

int TProjectDbMgr::OpenProjectCount() const
{
    std::lock_guard<std::recursive_mutex> g(Locker());
    return int(FRuntimeInfos.size());
}

void TProjectDbMgr::LoadRootFSOForProject(const QString& aPrjFolder, bool aRecursive, bool aForceReload,
                                          const TOnAcceptFileSysObjProc& aOnAcceptProc, bool aSortByDisplayOrder)
{
    // The null provider makes the other overload fall back to the one in the bundle.
    LoadRootFSOForProject(aPrjFolder, nullptr, aRecursive, aForceReload, aOnAcceptProc, aSortByDisplayOrder);
}

// False means that loading was cut short; a project that cannot be found or opened gives true, as
// there is nothing to load. A tree that already has children is kept unless a reload is forced, so
// a project with an empty folder is looked at again on each call.
bool TProjectDbMgr::LoadRootFSOForProject(const QString& aPrjFolder,
                                          const std::shared_ptr<IMetadataProvider>& aMetadataProvider, bool aRecursive,
                                          bool aForceReload, const TOnAcceptFileSysObjProc& aOnAcceptProc,
                                          bool aSortByDisplayOrder, TFolderMgr::TTagsRead* aTagsOut,
                                          const TQzStopRequested& aStop)
{
    const auto info = GetProjectRuntimeInfo(aPrjFolder, true);
    if (!info || info->ProjectFolder.isEmpty())
        return true;
    TFileSysObjEx* root = info->RootFso.get();
    bool sorted = false;
    if (aForceReload || !root->HasChildren()) {
        const QString folder = info->ProjectFolder;
        // One copy serves both the preload and the tree, so the two steps work with the same
        // filter.
        const QStringList excluded = info->ProjectData->ExcludedDirList;
        // Rows the tree's nodes would otherwise create one by one, synchronously, on first read.
        // The tree is built from the folders the preload listed, with the same root and filter:
        // tens of thousands of entries are listed and looked at once, not twice.
        std::shared_ptr<TFolderMgr::TListedFolders> listed;
        if (!TFolderMgr::LoadMetadataIntoCacheForProject(folder, folder, FMetadataDbMgr, QString(), excluded,
                                                         aRecursive, nullptr, FThreadPool, &listed, aTagsOut, aStop))
            return false;
        // The old tree is dropped only after the preload has succeeded: a stop before this point
        // leaves it in place. A stop after it leaves the root without children, which makes the
        // next call load again.
        root->FreeChildren();
        TFolderMgr::LoadSingleFileSysObj(folder, folder, *root);
        if (!TFolderMgr::LoadFolderContent(folder, folder, false, root, aRecursive, QString(),
                                           aMetadataProvider ? aMetadataProvider : info->MetadataProvider, excluded,
                                           aOnAcceptProc, listed.get(), aStop, aSortByDisplayOrder)) {
            // Half a tree would pass for a loaded one.
            root->FreeChildren();
            return false;
        }
        sorted = aSortByDisplayOrder; // each folder as it was loaded
    }
    // Reached for a tree kept from an earlier call, which may have been loaded without sorting.
    if (aSortByDisplayOrder && !sorted)
        root->ChildrenEx()->SortByDisplayIndex(true);
    return true;
}

// Sets up the watches of a project that is already open, without starting delivery or touching the
// handlers; StartProjectFolderWatcher does that and also opens the project if needed.
bool TProjectDbMgr::PrepareProjectFolderWatcher(const QString& aProjectPath)
{
    const auto info = GetProjectRuntimeInfo(aProjectPath, false);
    return info && info->FolderWatcher && info->FolderWatcher->AddWatches();
}

bool TProjectDbMgr::StartProjectFolderWatcher(const QString& aProjectPath, TFileChangeNotifyEvent aEventHandler,
                                              TWatchOverflowEvent aOverflowHandler)
{
    const auto info = GetProjectRuntimeInfo(aProjectPath, true);
    if (!info)
        return false;
    // Both handlers are in place before Start, so the first event already finds them.
    info->FolderWatcher->SetOnNotify(std::move(aEventHandler));
    info->FolderWatcher->SetOnOverflow(std::move(aOverflowHandler));
    return info->FolderWatcher->Start();
}

// Has to run on the timer's thread, because a QTimer may not be started or stopped from another.
// Starting a running timer begins its interval anew, so each call also puts off the next
// auto-save.
void TProjectDbMgr::UpdateProjectAutoSaveTimer(const QString& aProjectPath)
{
    const auto info = GetProjectRuntimeInfo(aProjectPath, false);
    if (!info || !info->ProjectData || !info->AutoSaveTimer)
        return;
    const qint32 minutes = info->ProjectData->AutoSaveInterval;
    if (minutes > 0) {
        // QTimer takes milliseconds as an int. 35791 minutes make 2147460000 and still fit; 35792
        // would make 2147520000, above INT_MAX, and are capped. The test multiplies in 64 bits, so
        // it cannot overflow itself.
        info->AutoSaveTimer->setInterval(int(qint64(minutes) * 60000 > INT_MAX ? INT_MAX : minutes * 60000));
        info->AutoSaveTimer->start();
    } else {
        info->AutoSaveTimer->stop();
    }
}

QDateTime TProjectDbMgr::ReadSiteGenRelatedDataLastModTimeUtc(const QString& aPrjFolder)
{
    // GetProjectRuntimeInfo takes the same mutex again, which works only because it is recursive.
    // The outer lock also covers the reading of the field, not just the lookup.
    std::lock_guard<std::recursive_mutex> g(Locker());
    const auto info = GetProjectRuntimeInfo(aPrjFolder, false);
    return info && info->ProjectData ? info->ProjectData->SiteGenRelatedDataLastModTimeUtc : QDateTime();
}

QString TProjectDbMgr::ReadProjectLocalWebsiteOutputFolder(const QString& aPrjFolder)
{
    std::lock_guard<std::recursive_mutex> g(Locker());
    const auto info = GetProjectRuntimeInfo(aPrjFolder, false);
    return info ? info->ProjectData->GetWebsitePublishLocalOutputFolder() : QString();
}

// A project that is not open gives false, although an open one starts with every type ready.
// Asking does not open the project, while setting a state does.
bool TProjectDbMgr::GetProjectLocalCompileOutputReadyState(const QString& aProjectPath, TPublishType aPublishType)
{
    std::lock_guard<std::recursive_mutex> g(Locker());
    const auto info = GetProjectRuntimeInfo(aProjectPath, false);
    if (!info)
        return false;
    auto it = info->LocalCompileOutputReadyStates.find(aPublishType);
    return it != info->LocalCompileOutputReadyStates.end() && it->second;
}

void TProjectDbMgr::SetProjectLocalCompileOutputReadyState(const QString& aProjectPath, TPublishType aPublishType,
                                                           bool aIsReady)
{
    std::lock_guard<std::recursive_mutex> g(Locker());
    if (const auto info = GetProjectRuntimeInfo(aProjectPath, true))
        info->LocalCompileOutputReadyStates[aPublishType] = aIsReady;
}

bool TProjectDbMgr::IsProjectBeingPublished(const QString& aProjectPath)
{
    std::lock_guard<std::recursive_mutex> g(Locker());
    const auto info = GetProjectRuntimeInfo(aProjectPath, false);
    return info && !info->CurrentPublishingActions.IsEmpty();
}

// Adds to or removes from the set of running stages and returns what is left. With A and B
// running, removing A leaves B, and IsProjectBeingPublished stays true until the set is empty.
// Removing a stage that is not set changes nothing.
TPublishStages TProjectDbMgr::UpdateProjectCurrentPublishingActions(const QString& aProjectPath,
                                                                    TPublishStages aActions, bool aIsAdding)
{
    std::lock_guard<std::recursive_mutex> g(Locker());
    const auto info = GetProjectRuntimeInfo(aProjectPath, true);
    if (!info)
        return TPublishStages();
    info->CurrentPublishingActions =
        aIsAdding ? info->CurrentPublishingActions | aActions : info->CurrentPublishingActions - aActions;
    return info->CurrentPublishingActions;
}

void TProjectDbMgr::UpdateProjectMetadataLoadedFlag(const QString& aProjectPath, bool aLoaded)
{
    std::lock_guard<std::recursive_mutex> g(Locker());
    if (const auto info = GetProjectRuntimeInfo(aProjectPath, false))
        info->FileMetadataLoadedIntoCache = aLoaded;
}

// ---- changes made outside the program ------------------------------------------------------

namespace {
// "Part1/a.txt" gives "Part1"; "a.txt" gives an empty string, which stands for the project root in
// the lookups below.
QString ParentRel(const QString& rel)
{
    const int slash = rel.lastIndexOf(u'/');
    return slash < 0 ? QString() : rel.left(slash);
}

QString NameOf(const QString& rel)
{
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and returns the whole name.
    return rel.mid(rel.lastIndexOf(u'/') + 1);
}
} // namespace

// Returns true if the tree was changed. Entries that are gone again, filtered out, already known
// or below an unloaded folder are passed over with false.
bool TProjectDbMgr::AddEntryToTree(TProjectRuntimeInfo& info, const QString& relName)
{
    TFileSysObjEx* root = info.RootFso.get();
    const QString prj = info.ProjectFolder;
    const QString parentRel = ParentRel(relName);
    TFileSysObjEx* parent = root->FindByRelPath(parentRel);
    if (!parent || parent->FindChildByName(NameOf(relName)))
        return false; // the parent is not loaded (excluded, or its own add brings the entry), or known
    const QString parentPath = parentRel.isEmpty() ? prj : prj + u'/' + parentRel;
    const QString fullPath = prj + u'/' + relName;

    // The loader's own rules decide whether the entry belongs in the tree.
    TSearchRec rec;
    bool found = false;
    // The parent is listed to get the same kind of record the loader works with; returning false
    // ends the listing at the match. If the entry vanished after the event was sent, found stays
    // false.
    QzFileUtils::IterateFolder(
        parentPath,
        [&](const QString&, const TSearchRec& r) {
            if (r.Name != NameOf(relName))
                return true;
            rec = r;
            found = true;
            return false;
        },
        false);
    const QStringList& excluded = info.ProjectData->ExcludedDirList;
    if (!found || !TFolderMgr::IsMatchingFileSysObj(prj, parentPath, rec, {}, excluded))
        return false;
    // In a site root or trash folder the default document is a node of its own. Elsewhere, the
    // project root included, it is folded into its folder, so only the folder's flag is reset and
    // no node is added.
    const bool parentKeepsDefaultDocs =
        parent == root ? false : (parent->IsSiteRootFolder() || parent->IsTrashFolder());
    if (!parentKeepsDefaultDocs && rec.Name.compare(QzDataHooks::FolderDefaultDocName(), Qt::CaseInsensitive) == 0) {
        parent->ResetIsFolderWithDefaultFileFlag(); // the folder now stands for a document
        return true;
    }

    auto node = std::make_unique<TFileSysObjEx>(info.MetadataProvider);
    node->FillFromFileSearchRec(parentPath, rec);
    if (rec.Attr & faDirectory) {
        // A folder moved in may hold a large subtree: its rows are made in batches, not one by one
        // when each node is first read.
        TFolderMgr::LoadMetadataIntoCacheForProject(prj, fullPath, FMetadataDbMgr, QString(), excluded, true, {},
                                                    FThreadPool);
        // The walk below tests folders against paths relative to where it starts, so the project's
        // excluded folders under the new one are given relative to it.
        QStringList excludedBelow;
        // With relName "Part1", an excluded "Part1/Old" becomes "Old". The slash in the prefix
        // keeps "Part10/Old" out, and the size test drops an entry that would leave an empty path.
        const QString prefix = relName + u'/';
        for (const QString& excludedFolder : excluded) {
            const QString e = QzFileUtils::NormalizePath(excludedFolder);
            if (e.startsWith(prefix, Qt::CaseInsensitive) && e.size() > prefix.size())
                excludedBelow << e.mid(prefix.size());
        }
        TFolderMgr::LoadFolderContent(prj, fullPath, false, node.get(), true, QString(), info.MetadataProvider,
                                      excludedBelow, {});
    }
    // Attached last, when its subtree is complete, so the tree never holds a half-filled folder.
    parent->AddChild(std::move(node));
    return true;
}

// Returns true if the tree was changed. A rename comes as two calls: the first only stores the old
// name for this project, the second does the work. Changed file contents give false, since the
// tree's shape stays the same.
bool TProjectDbMgr::ApplyFolderChangeToTree(const QString& aProjectPath, TWatchAction aAction, const QString& aRelName)
{
    const auto info = GetProjectRuntimeInfo(aProjectPath, false);
    if (!info || !info->RootFso || aRelName.isEmpty())
        return false;
    TFileSysObjEx* root = info->RootFso.get();
    const QString prj = info->ProjectFolder;
    const QString key = CalcProjectKey(aProjectPath);

    switch (aAction) {
    case TWatchAction::waAdded: return AddEntryToTree(*info, aRelName);
    case TWatchAction::waRemoved: {
        TFileSysObjEx* node = root->FindByRelPath(aRelName);
        if (!node || node == root)
            return false;
        node->ParentEx()->ChildrenEx()->Remove(node); // frees the node and its subtree
        return true;
    }
    case TWatchAction::waModified: return false;
    case TWatchAction::waRenamedOld:
        FPendingRenameOld[key] = aRelName; // kept until the new name arrives
        return false;
    case TWatchAction::waRenamedNew: break;
    }

    // If no old name was stored, the lookup yields an empty string and the new name is treated as
    // an added entry below. The name is copied before the erase, so it cannot be applied to a
    // later rename.
    const QString oldRel = FPendingRenameOld[key];
    FPendingRenameOld.erase(key);
    TFileSysObjEx* node = oldRel.isEmpty() ? nullptr : root->FindByRelPath(oldRel);
    // Also covers an entry moved in from a place the tree does not show: there is no node to
    // rename, so it is added.
    if (!node || node == root)
        return AddEntryToTree(*info, aRelName);
    const QString oldPath = prj + u'/' + oldRel;
    const QString newPath = prj + u'/' + aRelName;
    // "a.txt" renamed to "a.png" is replaced, not renamed. Folders are exempt, since a dot in a
    // folder's name does not make it another kind of entry. The result is true even if the new
    // entry is filtered out, because the old node has gone.
    if (!QzFileUtils::SameFileExt(oldRel, aRelName) && !node->IsDirectory()) {
        // Another kind of file now: the old node goes, the new entry comes as any new one.
        node->ParentEx()->ChildrenEx()->Remove(node);
        AddEntryToTree(*info, aRelName);
        return true;
    }
    TFileSysObjEx* newParent = root->FindByRelPath(ParentRel(aRelName));
    if (!newParent) { // moved below a folder the tree does not show
        node->ParentEx()->ChildrenEx()->Remove(node);
        return true;
    }
    const bool isFolder = node->IsDirectory();
    if (newParent != node->ParentEx()) {
        // Extract takes the node out without freeing it, unlike Remove, so for a moment nobody
        // owns it; the unique_ptr below passes it on to the new parent. Its subtree moves along
        // with it.
        node->ParentEx()->ChildrenEx()->Extract(node);
        node->SetParent(nullptr);
        newParent->AddChild(std::unique_ptr<TFileSysObjEx>(node));
        if (FMetadataDbMgr)
            FMetadataDbMgr->MoveFileMetadataAcrossFolder(prj, oldPath, newPath);
    } else if (FMetadataDbMgr) {
        FMetadataDbMgr->RenameFileMetadataInSameFolder(prj, oldPath, newPath, true, true);
    }
    // Entries below the folder have paths that changed too: renaming "a" to "b" turns a/x into
    // b/x, so their cached metadata must follow.
    if (isFolder && FMetadataDbMgr)
        FMetadataDbMgr->ChangeParentFolderForCachedFileMetadata(prj, oldPath, newPath);
    // The node is refreshed in place, not replaced, so its loaded children survive the rename.
    // This comes after the metadata steps, which need the old path as well as the new one.
    TFolderMgr::LoadSingleFileSysObj(prj, newPath, *node); // name, extension and entry of the new path
    node->ResetIsFolderWithDefaultFileFlag();
    return true;
}
