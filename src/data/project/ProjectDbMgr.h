#pragma once

// The owner of everything that exists per open project while the process runs: the project database,
// the settings row, the root of the file tree, the metadata provider, the folder watcher, the
// auto-save timer, the publishing state and the run-time id by which the preview server addresses the
// project. One `TProjectRuntimeInfo` per project, keyed by the project folder without its trailing
// "/" (exact: names that differ in case are different folders on Linux).
//
// Run-time ids come from a process-wide counter and are never given out twice in a process, so an id
// that a preview address still carries can never resolve to another project.

#include "data/MetadataDbMgr.h"
#include "data/publish/PublishTypes.h"
#include "data/project/DirectoryWatch.h"
#include "data/project/FolderMgr.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

class QTimer;
class TFileSysObjEx;
class TProjectDb;
class TQzSignal;
class TQzThreadPool;
class TSQLProjectData;
class TProjectRuntimeInfo;

QUIRE_DECLARE_EXCEPTION(EProjectDbError, EAppBaseException)
/// The project database cannot be used as it is (damaged, or out of reach); the message is the
/// plain text the writer is shown, and nothing was changed in the file.
QUIRE_DECLARE_EXCEPTION(EProjectDbUnusableError, EProjectDbError)

/// Holds only a reference back to its run-time info.
class TProjectRuntimeInfoManager
{
public:
    explicit TProjectRuntimeInfoManager(TProjectRuntimeInfo* info) : FInfo(info) {}
    TProjectRuntimeInfo* RuntimeInfo() const { return FInfo; }

private:
    TProjectRuntimeInfo* FInfo;
};

/// Everything of one open project.
class TProjectRuntimeInfo
{
public:
    /// `onAutoSave` is called with the project folder at every tick of the auto-save timer.
    TProjectRuntimeInfo(const QString& prjFolder, std::unique_ptr<TProjectDb> projectDb, int runtimeId,
                        TMetadataDbMgr* metadataMgr, std::function<void(const QString&)> onAutoSave = {});
    /// Timer, ready states, watcher, database, publish signal (set first), settings row, tree,
    /// provider, manager: in this order.
    ~TProjectRuntimeInfo();
    TProjectRuntimeInfo(const TProjectRuntimeInfo&) = delete;
    TProjectRuntimeInfo& operator=(const TProjectRuntimeInfo&) = delete;

    std::unique_ptr<TFileSysObjEx> RootFso;
    std::unique_ptr<TProjectRuntimeInfoManager> Manager;
    std::shared_ptr<IMetadataProvider> MetadataProvider;
    std::unique_ptr<TDirectoryWatch> FolderWatcher;
    std::map<TPublishType, bool> LocalCompileOutputReadyStates;
    std::unique_ptr<QTimer> AutoSaveTimer;
    QString ProjectFolder;
    std::unique_ptr<TProjectDb> ProjectDb;
    int RuntimeUid = 0;
    std::shared_ptr<TQzSignal> PublishThreadTerminationSignal;
    std::unique_ptr<TSQLProjectData> ProjectData;
    bool FileMetadataLoadedIntoCache = false;
    TPublishStages CurrentPublishingActions;

    /// Every publish kind's local output marked ready (created when absent).
    void InitLocalCompileOutputReadyStates();
};

/// Open projects by project key; shares them with the callers that asked for one (a project closed
/// while a caller still holds it is freed with the last holder, its database already shut).
using TProjectRuntimeInfoMap = std::map<QString, std::shared_ptr<TProjectRuntimeInfo>>;

/// The one manager of open projects (usable from any thread; the tree, the watcher and the timer
/// belong to the UI thread).
class TProjectDbMgr : public TLockedObject
{
public:
    TProjectDbMgr(TQzThreadPool* threadPool, TMetadataDbMgr* metadataDbMgr);
    ~TProjectDbMgr();
    TProjectDbMgr(const TProjectDbMgr&) = delete;
    TProjectDbMgr& operator=(const TProjectDbMgr&) = delete;

    /// The project key: the folder without trailing "/".
    static QString CalcProjectKey(const QString& projectPath);
    /// The folder, "/", "project.metad".
    static QString CalcDbPathFromProjectFolderPath(const QString& folderPath);

    /// The run-time info of an open project; with `aEnsureProjectDbLoaded` the project is opened when
    /// its folder exists. Throws EProjectDbError when its database cannot be opened
    /// (EProjectDbUnusableError, with the writer's message, when the file is damaged or out of reach).
    /// What these answer is shared: it stays valid for its holder after the project was closed.
    std::shared_ptr<TProjectRuntimeInfo> GetProjectRuntimeInfo(const QString& aProjectPath,
                                                               bool aEnsureProjectDbLoaded);
    std::shared_ptr<TProjectRuntimeInfo> EnsureProjectRuntimeInfoExists(const QString& aProjectPath)
    {
        return GetProjectRuntimeInfo(aProjectPath, true);
    }
    std::shared_ptr<TProjectDb> EnsureProjectDbExist(const QString& aProjectPath)
    {
        return GetProjectDb(aProjectPath, true);
    }
    /// The project's database (shut once the project is closed: its calls then fail).
    std::shared_ptr<TProjectDb> GetProjectDb(const QString& aProjectPath, bool aEnsureProjectDbLoaded);
    std::shared_ptr<TSQLProjectData> GetCachedProjectData(const QString& aProjectPath, bool aCreateNewIfNotExist);
    /// Reads the settings row of an open project into `aProjectData`; false when not open.
    bool LoadProjectData(const QString& aPrjRootFolder, TSQLProjectData& aProjectData, const QString& aCustomFieldsCsv);
    std::shared_ptr<TFileSysObjEx> GetProjectRootFSO(const QString& aProjectPath, bool aEnsureProjectDbLoaded);
    std::shared_ptr<IMetadataProvider> GetProjectMetadataProvider(const QString& aProjectPath,
                                                                  bool aCreateNewIfNotExist);
    /// The run-time id, 0 when the project is not (and could not be) opened.
    int GetProjectRuntimeUID(const QString& aProjectPath, bool aCreateNewIfNotExist);
    /// The key of the open project with that id, empty when none.
    QString GetProjectPathByRuntimeUID(int aProjectUid);
    /// The folder of the open project that holds the path: the path is the folder or lies below it
    /// (a "/" boundary; exact case). Empty when none.
    QString FindProjectFolderByFilePath(const QString& aFilePath);
    bool CloseProjectDb(const QString& aPrjFolder);
    /// Counts one more view (a project tab, in any window) showing the project; the new count. The
    /// views share the project's databases and tree, which only the last of them may close.
    int AddProjectUser(const QString& aProjectPath);
    /// One view of the project went; how many still show it (0: that was the last one).
    int RemoveProjectUser(const QString& aProjectPath);
    int ProjectUserCount(const QString& aProjectPath) const;
    /// Number of open projects.
    int OpenProjectCount() const;

    /// Loads the project's tree when it has none yet (or when forced): rows missing for its entries
    /// are first created per folder in one batch on the database pool, then the tree is built from
    /// the folder, the excluded folders of the settings row honoured.
    void LoadRootFSOForProject(const QString& aPrjFolder, bool aRecursive, bool aForceReload,
                               const TOnAcceptFileSysObjProc& aOnAcceptProc, bool aSortByDisplayOrder);
    /// The same with the nodes' metadata provider given (none: the project's own); `aTagsOut` (may
    /// be null) receives the rows with tags the load read, and the folders it did not read (see
    /// TFolderMgr::LoadMetadataIntoCacheForProject): untouched when the tree was there already.
    /// `aStop` is asked between folders (from the loading thread): once it says so the load ends,
    /// false, and the project is left without a tree (the next load makes it again).
    bool LoadRootFSOForProject(const QString& aPrjFolder, const std::shared_ptr<IMetadataProvider>& aMetadataProvider,
                               bool aRecursive, bool aForceReload, const TOnAcceptFileSysObjProc& aOnAcceptProc,
                               bool aSortByDisplayOrder, TFolderMgr::TTagsRead* aTagsOut = nullptr,
                               const TQzStopRequested& aStop = {});
    /// Adds the watches of the project's folder tree without listening yet (any thread; the watcher
    /// must not be started, nor used elsewhere meanwhile): the walk of every folder, which
    /// StartProjectFolderWatcher then skips. False when the project is not open or its folder
    /// cannot be watched.
    bool PrepareProjectFolderWatcher(const QString& aProjectPath);
    /// Starts the project's folder watcher with the handler (and the one told when changes were
    /// lost); false when the project cannot be had.
    bool StartProjectFolderWatcher(const QString& aProjectPath, TFileChangeNotifyEvent aEventHandler,
                                   TWatchOverflowEvent aOverflowHandler = {});
    /// Applies one reported change to the project's tree (what the watcher's handler does for the
    /// tree): adds a new entry (a folder with its content) as its parent's last child, deletes a
    /// removed one, renames on a rename (the old name kept until the new one arrives; re-keying the
    /// cached metadata when the extension is unchanged). True when the tree changed.
    bool ApplyFolderChangeToTree(const QString& aProjectPath, TWatchAction aAction, const QString& aRelName);

    /// Sets the interval of the project's auto-save timer from `AutoSaveInterval` (minutes) of its
    /// settings row and enables it, or disables it for 0.
    void UpdateProjectAutoSaveTimer(const QString& aProjectPath);
    /// Called with the project folder at every auto-save tick (the application core posts its
    /// auto-save event from it). Set before projects are opened.
    void SetOnAutoSaveProject(std::function<void(const QString& projectFolder)> fn) { FOnAutoSave = std::move(fn); }

    QDateTime ReadSiteGenRelatedDataLastModTimeUtc(const QString& aPrjFolder);
    QString ReadProjectLocalWebsiteOutputFolder(const QString& aPrjFolder);
    bool GetProjectLocalCompileOutputReadyState(const QString& aProjectPath, TPublishType aPublishType);
    void SetProjectLocalCompileOutputReadyState(const QString& aProjectPath, TPublishType aPublishType, bool aIsReady);
    bool IsProjectBeingPublished(const QString& aProjectPath);
    TPublishStages UpdateProjectCurrentPublishingActions(const QString& aProjectPath, TPublishStages aActions,
                                                         bool aIsAdding);
    void UpdateProjectMetadataLoadedFlag(const QString& aProjectPath, bool aLoaded);

    TQzThreadPool* ThreadPool() const { return FThreadPool; }
    TMetadataDbMgr* MetadataDbMgr() const { return FMetadataDbMgr; }

private:
    std::unique_ptr<TProjectDb> OpenProjectDbFile(const QString& dbPath);
    bool AddEntryToTree(TProjectRuntimeInfo& info, const QString& relName);
    void EnsureStatusesSeeded(TProjectDb& db);
    void EnsureLabelsSeeded(TProjectDb& db);

    TProjectRuntimeInfoMap FRuntimeInfos;
    std::map<int, QString> FIdTable;
    TQzThreadPool* FThreadPool;
    TMetadataDbMgr* FMetadataDbMgr;
    std::function<void(const QString&)> FOnAutoSave;
    std::map<QString, QString> FPendingRenameOld;
    std::map<QString, int>
        FProjectUsers; ///< project key -> views showing it ///< project key -> the old name of a rename in progress
};

/// The seeded statuses and labels: text key and English text of row i (id i + 1).
namespace ProjectSeed {
struct TSeedRow
{
    const char* Key;
    const char* English;
};
constexpr int cStatusCount = 27;
constexpr int cLabelCount = 29;
/// Rows from this index on are disabled.
constexpr int cFirstDisabledStatus = 13;
constexpr int cFirstDisabledLabel = 15;
extern const TSeedRow cStatuses[cStatusCount];
extern const TSeedRow cLabels[cLabelCount];
} // namespace ProjectSeed
