#pragma once

// The owner of every open folder metadata database and of the process-wide cache of metadata rows,
// keyed by path; and the per-project provider through which file-tree nodes reach their rows.
//
// Cache key of a path: the path without trailing "/", in its own case (two folders whose names differ
// only in case are two folders, each with its own database and rows). A folder's default document
// ("Default.docx") outside the project's website root "Writings" has no row of its own: its key is its
// folder's, and the row lives in the parent folder's "file.metad" under the folder's name. The default
// document directly inside "Writings" (the site's home page) has its own row.
//
// Open files: a folder's database stays open once opened, up to a fixed budget of open databases
// (MaxOpenDbs: cOpenDbBudget, or less where the soft limit of open files leaves less). Past it, the
// least recently used databases that nobody else holds, with no write queued or running and no
// transaction open, are closed; they open again on their next use. The budget is fixed, not as
// large as the file limit allows: SQLite looks a file up in its own list of every open database
// file at each open, so with thousands open each further open pays for all of them (a project of
// 8,000 folders spent a third of its open there). A closed database costs its callers no more than
// the time to open it again, about a tenth of a millisecond: its rows stay in the row cache, which
// is keyed by path and does not depend on the database being open, so reading them never touches
// the file; a database handed out stays open for its holder; and only a write, or the load of a
// row not cached yet, opens the file again.
//
// Locking: one re-entrant lock guards the table of databases, the row cache and the id index. Lock
// order is manager, then database; work queued on the database pool never takes the manager's lock.
// Every method takes the lock itself. Rows and databases are handed out shared: a returned row is
// the cached object itself (changes to it are seen by every holder) and stays valid for its holder
// after its entry left the cache; a database handed out stays an object after it was closed (its
// calls then fail) and is freed with its last holder.

#include "data/LockedObject.h"
#include "data/MetadataDb.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

class TQzThreadPool;

/// A folder database the manager could not use, and why.
struct TUnusableMetadataDb
{
    QString DbFilePath;
    bool Damaged = false; ///< true: the file is damaged; false: it (or its folder) may not be read
    QString Reason;       ///< the engine's text
};

/// Asks a long walk to stop (a worker's stop request); may be empty.
using TQzStopRequested = std::function<bool()>;

class TMetadataDbMgr : public TLockedObject
{
public:
    /// `threadPool` (not owned) is handed to every database opened, for queued saves and deletes.
    explicit TMetadataDbMgr(TQzThreadPool* threadPool);
    /// Frees the id index and the cached rows, then runs each database's queued writes and closes it.
    ~TMetadataDbMgr();
    TMetadataDbMgr(const TMetadataDbMgr&) = delete;
    TMetadataDbMgr& operator=(const TMetadataDbMgr&) = delete;

    TQzThreadPool* ThreadPool() const { return FThreadPool; }
    bool HasThreadPool() const { return FThreadPool != nullptr; }

    /// The cache key of a path (see the file comment); with `lowerCase` false the same rule keeps
    /// the path's own case (the row path).
    static QString CalcMetadataCacheKey(const QString& path, const QString& projectFolder, bool lowerCase);
    /// The folder, "/", "file.metad".
    static QString GetFileMetaDbPathByFolderPath(const QString& folderPath);

    /// The open database of a folder, opening it (creating the file when asked) on first need.
    /// False, with no database, when the folder does not exist or has no file and none was asked for,
    /// and when its file is unusable (damaged, or out of reach): such a file is remembered (see
    /// UnusableDbs) and never written to; it is tried again only once it changed on disk (moved
    /// aside, replaced, its folder's permissions mended). False as well, with the reason in
    /// LastRefusal and nothing remembered, when the process has no file descriptor left even after
    /// idle databases were closed. Throws (message ending "; aDbPath: " + file) when the file cannot
    /// be opened for another reason.
    bool GetMetadataDbInFolder(const QString& folderPath, std::shared_ptr<TMetadataDb>& db,
                               bool createDbFileIfNotExist);
    /// What `OpenAndReadFolders` found for one folder.
    struct TFolderRead
    {
        std::shared_ptr<TMetadataDb> Db;                                 ///< null when the folder is not there
        std::unordered_map<QString, std::shared_ptr<TSQLFileMeta>> Rows; ///< by exact file name, held here alone
        bool RowsRead = false;    ///< false: the rows could not be read (look each entry up instead)
        std::exception_ptr Error; ///< set when the database could not be opened (as GetMetadataDbInFolder throws)
        bool Unusable = false;    ///< the file is damaged or out of reach (remembered, see UnusableDbs): no Db
        /// The rows were read, and the database closed again to keep within MaxOpenDbs: no Db; ask
        /// GetMetadataDbInFolder for it when it is needed.
        bool ClosedAfterRead = false;
        /// The file could not be opened for lack of file descriptors (not remembered as unusable;
        /// the reason is in Error's message too): no Db, no rows.
        bool NoHandles = false;
        /// The folder has no metadata file, and none was made (`makeMissingFiles` false): no Db, no
        /// rows (RowsRead is true).
        bool NoFile = false;
    };
    /// For each folder (in order) its database, opened and created as `GetMetadataDbInFolder` with
    /// creation does, and all its rows (`TMetadataDb::LoadAllFileMetadataByName`). A file found
    /// damaged while its rows are read is closed again and remembered as unusable. The folders are
    /// worked on by up to `threads` threads at once (0: as many as the process may run on; with
    /// one, the caller's own): opening thousands of small databases is a project's largest cost at
    /// opening, and each one is independent of the others. Past what MaxOpenDbs leaves room for,
    /// a folder's database is closed again once its rows are read (ClosedAfterRead).
    ///
    /// With `makeMissingFiles` false, a folder without a metadata file gets none here: its entry has
    /// NoFile set (no rows, none to read), for the caller to make the file with its first rows in one
    /// commit (SendBatchMakingDb).
    ///
    /// Once `stop` says so, the folders not begun yet are left (no Db, RowsRead false): the caller
    /// that asked for the stop uses none of what it got.
    std::vector<TFolderRead> OpenAndReadFolders(const QStringList& folders, int threads = 0,
                                                bool makeMissingFiles = true, const TQzStopRequested& stop = {});
    class TFolderReading;
    /// OpenAndReadFolders with the folders handed out one at a time, in their order, as each one is
    /// read: the caller works on the folders read so far while the threads go on reading the
    /// others (a project's rows are cached as they arrive, not in a phase after the last folder).
    std::unique_ptr<TFolderReading> StartReadingFolders(const QStringList& folders, int threads = 0,
                                                        bool makeMissingFiles = true,
                                                        const TQzStopRequested& stop = {});
    /// StartReadingFolders for folders not known yet: the caller hands them in one by one
    /// (TFolderReading::Add, as a walk lists them) and the threads read each one as soon as it is
    /// there; TFolderReading::EndOfFolders says no more come. Of the databases opened, as many as
    /// half the budget of open files stay open, the first ones handed in.
    std::unique_ptr<TFolderReading> StartReadingFoldersAsListed(int threads = 0, bool makeMissingFiles = true,
                                                                const TQzStopRequested& stop = {});
    /// Sends the batch to the folder's database, as TMetadataDb::SendBatch does; where the folder
    /// has no file yet, the file is made with its tables and the batch's rows in one transaction (a
    /// new project's thousands of folders then cost one commit each instead of three). The file is
    /// opened outside the manager's lock, so that several threads make theirs at once, and then kept
    /// open as GetMetadataDbInFolder keeps it. False, with nothing stored, where
    /// GetMetadataDbInFolder with creation answers false (the file unusable, no descriptor left);
    /// throws as it does. An empty batch makes the file alone.
    bool SendBatchMakingDb(const QString& folderPath, TQzBatch& batch);
    /// The database of the path's parent folder; false for an empty path.
    bool GetMetadataDbForFile(const QString& docPath, std::shared_ptr<TMetadataDb>& db, bool raiseIfException = false,
                              bool createNewIfNotExist = false);
    /// Closes the folder's database (and with `recursive` every open one of the folders below it, as
    /// CloseMetadataDbsAtOrBelow) after its queued writes ran, and forgets which of their files were
    /// found unusable. Cached rows stay. True.
    bool CloseMetadataDb(const QString& dir, bool recursive);
    /// Closes every open database of the folder and of the folders below it (after their queued
    /// writes ran); call it before a folder moves, is renamed or trashed. They open again under
    /// their path on first need.
    void CloseMetadataDbsAtOrBelow(const QString& folder);
    /// Runs the queued writes of every open database.
    void WaitForQueuedWrites();

    /// How many folder databases are kept open at most (idle ones past it are closed, least
    /// recently used first). By default DefaultMaxOpenDbs; `count` 0 goes back to it.
    int MaxOpenDbs() const;
    void SetMaxOpenDbs(int count);
    /// cOpenDbBudget, or, where the soft limit of open files is lower, that limit less a reserve
    /// for the office's pipes, sockets and the files being read; never below cMinOpenDbs.
    static int DefaultMaxOpenDbs();
    /// The open databases kept whatever the file limit (see the file comment).
    static constexpr int cOpenDbBudget = 512;
    static constexpr int cOpenFileReserve = 256;
    static constexpr int cMinOpenDbs = 32;
    /// How many folder databases are open now.
    int OpenDbCount() const;
    /// True when the folder's database is open now.
    bool IsDbOpen(const QString& folderPath) const;

    /// Fills `meta` from the path's row (or adds one, with `createNewIfNotExist`).
    bool LoadFileMetadata(const QString& projectFolder, const QString& filePath, TSQLFileMeta& meta,
                          const QString& customFieldsCsv = QString(), bool createNewIfNotExist = false,
                          bool asyncSave = false);
    /// The cached row of a path, loading (`ensureLoaded`) or creating it on a miss; nullptr without
    /// one, and always for an empty project folder.
    std::shared_ptr<TSQLFileMeta> GetCachedFileMetadata(const QString& projectFolder, const QString& filePath,
                                                        bool ensureLoaded, bool createNewIfNotExist = false,
                                                        bool asyncSave = false);
    /// Caches a row read from the path's database (as a cache miss would): a row whose id another
    /// cached row has gets a new one first. Takes the row over; false, the row left with the caller,
    /// when the path is cached already.
    bool CacheLoadedFileMetadata(const QString& projectFolder, const QString& path, std::unique_ptr<TSQLFileMeta>& row);
    /// Caches a row under a path and takes it over (`meta` becomes empty). When the key is already
    /// cached nothing changes, the row stays with the caller, and the answer is false.
    bool CacheFileMetadata(const QString& projectFolder, const QString& path, std::unique_ptr<TSQLFileMeta>& meta);
    /// For a walk that computed the cache key itself: the row cached under `key`, which is `*row`
    /// (read from the key's database; `row` may be null, or hold none) when it was taken into the
    /// cache under it now, as CacheLoadedFileMetadata does; null (nothing changed) when neither.
    std::shared_ptr<TSQLFileMeta> CacheReadRowUnderKey(const QString& projectFolder, const QString& key,
                                                       std::shared_ptr<TSQLFileMeta>* row);
    /// Makes room in the row cache for `rows` more rows at once, so that a walk adding them does not
    /// grow it step by step.
    void ReserveCachedRows(qsizetype rows);
    /// A stamp of the row cache that changes whenever a cached row leaves its key (removed, replaced,
    /// moved to another key, or its path changed while it stays): a row read as a key's cached row
    /// under one stamp is still that key's cached row while the stamp is the same. Never 0.
    quint32 CachedRowsStamp() const { return FCachedRowsStamp.load(std::memory_order_acquire); }
    /// Whether `row`, read as a cached row under `stamp`, is the cached row of the path now: no row
    /// left its key since, and the row's key is the path's. No look-up of the cache.
    bool IsCachedRowOf(const QString& projectFolder, const QString& filePath, const TSQLFileMeta& row, quint32 stamp);
    /// The cached row of the path the id index gives for the id, or nullptr.
    std::shared_ptr<TSQLFileMeta> GetCachedFileMetaById(const QString& projectFolder, qint64 id);
    bool HasMetadata(const QString& projectFolder, const QString& filePath);
    /// True when the id index holds the id.
    bool MetadataRecordIdDuplicated(qint64 id) const;
    /// IncludedInPublishing of the path's row; true without a row.
    bool IsFileIncludedInPublishing(const QString& projectFolder, const QString& srcFilePath);
    /// RecordModTime of the path's row; a null date-time without a row.
    QDateTime GetFileMetadataModTime_Utc(const QString& projectFolder, const QString& srcFilePath);
    QDateTime GetFileMetadataModTime_Local(const QString& projectFolder, const QString& srcFilePath);

    /// Writes the listed columns of `meta` (empty: all) into the database of the document's folder.
    bool UpdateMetadata(TSQLFileMeta& meta, const QString& docPath, const QString& customFieldsCsv, bool asyncSave);
    /// Saves the listed columns of a document's row by the one set of rules every save of a row
    /// follows (the program's views reach it through TAppUtils::SaveFileMetadata). A row without an
    /// id is added whole, with the defaults of a new row. `isTextField` marks what the writer typed:
    /// `TextPropsModTimeUtc` is stamped, and a typed synopsis clears `SynopsisWasAutoExtracted`, so
    /// that no later reading of the document puts its opening words back. An empty `ProjectFolder`
    /// is filled. Another cached copy of the row takes what was stored. `written` gets the field
    /// list as stored. False, the refusal noted (LastRefusal), when the folder's database cannot be
    /// had or refuses the write.
    bool SaveFileMetadata(const QString& projectFolder, const QString& docPath, TSQLFileMeta& row,
                          const QString& fieldList, bool asyncSave, bool isTextField, QString* written = nullptr);
    /// The values of a new row for the file: its name, key and times on disk.
    static void SetNewFileMetadataDefaults(const QString& fullPath, const QString& fileName, TSQLFileMeta& row);
    /// Renames a row within its folder: writes FileName and FileNameAsKey, re-keys the cache when
    /// asked and the write succeeded. The row (also when the write failed), or nullptr.
    std::shared_ptr<TSQLFileMeta> RenameFileMetadataInSameFolder(const QString& projectFolder, const QString& srcFile,
                                                                 const QString& destFile, bool alsoUpdateCache,
                                                                 bool asyncSave);
    /// Moves a row into another folder's database (synchronously) and re-keys it. The row or nullptr.
    std::shared_ptr<TSQLFileMeta> MoveFileMetadataAcrossFolder(const QString& projectFolder, const QString& srcFile,
                                                               const QString& destFile);
    /// A copy of the source row under a new id, without tag ids, added for the destination and
    /// cached. The copy or nullptr.
    std::shared_ptr<TSQLFileMeta> CopyFileMetadata(const QString& projectFolder, const QString& srcFile,
                                                   const QString& destFile);
    /// The destination's cached row takes over the source row's id and columns (except those
    /// excluded); with `deleteSourceMeta` the source row is deleted. Writing is the caller's task.
    bool UpdateFileMetadataAcrossFolder(const QString& projectFolder, const QString& srcFile, const QString& destFile,
                                        bool deleteSourceMeta, const QString& excludedFieldsCsv);
    /// Deletes the path's rows from its folder's database (queued with `async`), and then, when asked,
    /// its cache entry.
    bool DeleteFileMetadataFromDb(const QString& projectFolder, const QString& fullPath, bool async,
                                  bool alsoDeleteFromCache);
    /// Removes the path's cache entry (freeing the row); true when there was one.
    bool DeleteFileMetadataFromCache(const QString& projectFolder, const QString& filePath);
    /// Re-keys one cached row to a new path (memory only).
    void ChangeFilePathForMetadataInCache(const QString& projectFolder, const QString& oldPath, const QString& newPath,
                                          bool ensureLoaded);
    /// Re-keys every cached row of a folder and below it (not a sibling that merely starts with the
    /// folder's name) to the target folder (memory only), and closes the databases opened under the
    /// folder's old path (CloseMetadataDbsAtOrBelow).
    void ChangeParentFolderForCachedFileMetadata(const QString& projectFolder, const QString& srcParentFolder,
                                                 const QString& targetParentFolder);

    /// Adds the project folder's database and those of every subfolder at any depth (when they exist,
    /// or are created when asked) to `dbList`; answers the list's count. The list holds them all
    /// open: throws EQzDbNoHandlesError when the process has no descriptor left for one of them.
    int LoadAllMetadataDb(const QString& projectFolder, TQzDbList& dbList, const TQzStopRequested& stop = {},
                          bool createNewDbIfNotExist = false);
    /// Calls `fn` with the project folder's database and then with each subfolder's at any depth
    /// (those that exist), one at a time: each is let go before the next one is opened, so that the
    /// open databases stay within MaxOpenDbs however many folders the project has. Stops when `fn`
    /// answers false or `stop` asks. Throws EQzDbNoHandlesError when the process has no descriptor
    /// left for one of them (a folder silently left out would make a change look whole).
    void ForEachMetadataDb(const QString& projectFolder,
                           const std::function<bool(const std::shared_ptr<TMetadataDb>& db)>& fn,
                           const TQzStopRequested& stop = {});
    /// Runs a query over every existing database of the project (TQzDbList::QueryMultiDb), holding
    /// a share of MaxOpenDbs of them at a time.
    void QueryAllMetadataDbForProject(const QString& projectFolder, const TRecordDef& def,
                                      const TQzDbList::TQueryCallback& queryProc, const QString& whereSql,
                                      const QString& customFieldsCsv = QString(), const TQzStopRequested& stop = {},
                                      const QVariantList& params = {});

    void Debug_PrintCachedFileMetadataNames(const QString& context) const {}

    /// The unusable folder databases found so far at or below the folder (every one: empty folder).
    /// With `onlyUntold` only those not yet handed out this way, which are marked told.
    std::vector<TUnusableMetadataDb> UnusableDbs(const QString& folder = QString(), bool onlyUntold = false);
    /// Why the last metadata call of this thread that was refused (its database unusable or gone, a
    /// write refused, a lock held past the busy time-out) was refused: the path and the reason. Each
    /// write or row-making call of the manager clears it first.
    static QString LastRefusal();
    /// Starts a call that may be refused (also for a caller that writes through a folder's database
    /// itself): LastRefusal is cleared.
    static void BeginCall();
    /// Logs a refused call of the path (once: a file found unusable was logged when found) and
    /// keeps its reason for LastRefusal.
    static void Refused(const QString& path);
    /// The folder databases at or below the folder (every one: empty folder) that could not be
    /// opened since the last call for lack of file descriptors; each is handed out once.
    std::vector<QString> TakeShortOfHandlesDbs(const QString& folder = QString());
    /// What the writer is told of them, in plain words; empty for none.
    static QString DescribeShortOfHandlesDbs(const std::vector<QString>& files);
    /// The reason LastRefusal gives for such a file.
    static QString ShortOfHandlesReason();
    /// What the writer is told of unusable folder databases, in plain words (one paragraph each):
    /// which file, that nothing was changed in it, and what to do.
    static QString DescribeUnusableDbs(const std::vector<TUnusableMetadataDb>& dbs);

private:
    /// `inCreation` (may be empty): runs inside the transaction that makes a new file's tables
    /// (TQzSQLRestServerDB::SetCreationWork). With `readOnce`, opened for rows read once before it
    /// is closed again (TQzSQLRestServerDB::OpenToReadOnce).
    TMetadataDb* OpenMetadataDbFile(const QString& dbFilePath, const std::function<void(TMetadataDb&)>& inCreation = {},
                                    bool readOnce = false);
    /// GetMetadataDbInFolder; with `throwIfNoHandles` a file that cannot be opened for lack of
    /// descriptors raises EQzDbNoHandlesError instead of answering false.
    bool OpenFolderDb(const QString& folderPath, std::shared_ptr<TMetadataDb>& db, bool createDbFileIfNotExist,
                      bool throwIfNoHandles);
    /// OpenMetadataDbFile; when the process is out of file descriptors, idle databases are closed
    /// and the file is tried once more.
    TMetadataDb* OpenMetadataDbFileMakingRoom(const QString& dbFilePath,
                                              const std::function<void(TMetadataDb&)>& inCreation = {},
                                              bool readOnce = false);
    /// Closes idle databases (see the file comment), least recently used first, until at most
    /// `target` are open or none idle is left (lock held).
    void CloseIdleDbs(size_t target);
    /// After a database was added: past MaxOpenDbs, idle ones are closed down to seven eighths of it
    /// (lock held).
    void KeepWithinOpenBudget();
    /// Registers a database just opened for its folder key (lock held).
    void AddOpenDb(const QString& key, const std::shared_ptr<TMetadataDb>& db);
    /// The database open for the folder key, marked as just used; null when none is (lock held).
    std::shared_ptr<TMetadataDb> UseOpenDb(const QString& key);
    /// True when the folder's file was found unusable and has not changed since (lock held).
    bool KnownUnusable(const QString& key, const QString& dbFilePath);
    /// Remembers (and logs once) a folder's file found unusable (lock held).
    void MarkUnusable(const QString& key, const QString& dbFilePath, const EQzDbUnusableError& error);
    /// Remembers, to be told (TakeShortOfHandlesDbs), a folder's file that could not be opened for
    /// lack of file descriptors, and gives LastRefusal its reason (lock held).
    void NoteShortOfHandles(const QString& key, const QString& dbFilePath, const EQzDbNoHandlesError& error);
    /// Forgets the unusable files of the folder key and below it (lock held).
    void ForgetUnusableAtOrBelow(const QString& key);
    void ReassignDuplicatedRecordId(const QString& projectFolder, const QString& filePath, TSQLFileMeta& row);
    /// Caches the row under `key`, the key computed for it (lock held): one look-up of the key; false,
    /// the row left with the caller, when the key is cached already.
    bool InsertCachedRow(const QString& key, std::unique_ptr<TSQLFileMeta>& meta);
    bool InsertCachedRow(const QString& key, std::shared_ptr<TSQLFileMeta>& meta);
    /// The look-up of both: `fill` puts the row into the new, empty slot.
    bool InsertCachedRow(const QString& key, const std::function<void(std::shared_ptr<TSQLFileMeta>&)>& fill);
    /// Drops a cached row under `key` (holders of the row keep it).
    void RetireCachedRow(const QString& key);
    /// The open database of a queued save's document when its folder is the one of the last queued
    /// save, seen on disk less than cSaveFolderTrustMs ago; false (look it up in full) otherwise.
    bool RecentSaveFolderDb(const QString& docPath, std::shared_ptr<TMetadataDb>& db);
    /// Remembers the folder of a queued save whose database was just looked up in full.
    void NoteSaveFolder(const QString& docPath);

    TQzThreadPool* FThreadPool;
    struct TOpenDb
    {
        std::shared_ptr<TMetadataDb> Db;
        quint64 LastUse = 0; ///< FUseClock when it was last handed out
    };
    std::unordered_map<QString, TOpenDb> FDbs;
    quint64 FUseClock = 0;
    int FMaxOpenDbs = 0; ///< 0: DefaultMaxOpenDbs
    TFileMetadataMap FCache;
    /// See CachedRowsStamp; changed under the lock.
    std::atomic<quint32> FCachedRowsStamp{1};
    /// A cached row left its key: rows known by stamp are looked up again.
    void CachedRowLeftKey();
    TFileMetadataIdIndex FIdIndex;
    struct TUnusableEntry
    {
        TUnusableMetadataDb Info;
        QString Fingerprint; ///< what the file looked like on disk when found unusable
        bool Told = false;
    };
    std::unordered_map<QString, TUnusableEntry> FUnusable; ///< by folder key
    std::unordered_map<QString, QString> FShortOfHandles;  ///< folder key to file, until told
    /// The folder of the last queued save, its key and when the folder was last found on disk
    /// (under the lock). Queued saves come in runs, an editor's or a batch's, into one folder: each
    /// of them building the folder's key and asking the disk whether the folder is there cost more
    /// than queueing the save itself. A folder removed behind the program's back while its database
    /// stays open is noticed by the first save made once this time is over.
    struct TSaveFolder
    {
        QString Folder;
        QString Key;
        std::chrono::steady_clock::time_point SeenAt;
    };
    TSaveFolder FLastSaveFolder;
    static constexpr int cSaveFolderTrustMs = 50;
};

/// The folders of one StartReadingFolders, read by their threads while the thread that started it
/// takes them one by one. Only that thread calls it. Each folder's database becomes the manager's
/// (its file remembered as unusable, a surplus one closed, as OpenAndReadFolders does) when it is
/// taken, in the folders' order.
class TMetadataDbMgr::TFolderReading
{
public:
    /// Folders not begun yet are left (as after a stop); those begun are waited for; every folder
    /// not taken yet becomes the manager's as on taking.
    ~TFolderReading();
    TFolderReading(const TFolderReading&) = delete;
    TFolderReading& operator=(const TFolderReading&) = delete;

    /// The folders handed in so far.
    int Count() const { return FCount; }
    /// Hands in the next folder of a reading started by StartReadingFoldersAsListed (its index is
    /// Count() before the call); the threads read it as soon as one is free.
    void Add(const QString& folder);
    /// No folder follows: the threads end once they read those handed in.
    void EndOfFolders();
    /// The read of folder `i` once it and every folder before it are read and the manager's; waits
    /// for those not read yet (reads them itself when the reading has no threads of its own).
    TFolderRead& Take(int i);
    /// Every folder's read (Take of the last); the reads are moved out.
    std::vector<TFolderRead> TakeAll();

private:
    friend class TMetadataDbMgr;
    /// One folder: what the threads read and what they found.
    struct TSlot
    {
        QString Folder;
        QString Key;
        TFolderRead Out;
        /// The database stays open once read: as many as the budget of open files leaves room for.
        bool KeepOpen = false;
        /// What the folder's file turned out to be when it could not be used (told when taken).
        std::unique_ptr<EQzDbUnusableError> Unusable;
        std::unique_ptr<EQzDbNoHandlesError> NoHandles;
        bool Read = false; ///< under FReadLock: the folder's read is over
    };
    TFolderReading(TMetadataDbMgr& mgr, int threads, bool makeMissingFiles, const TQzStopRequested& stop);
    /// The folder's slot made and filled from the manager's state (its open database, a file known
    /// to be unusable); true when its file is to be opened here (lock held).
    bool PrepareSlot(TSlot& slot, const QString& folder);
    /// Appends a prepared slot for the threads and starts another thread when the folders handed in
    /// are worth it.
    void Publish(TSlot&& slot);
    /// Reads the next folder nobody has begun (a thread of the reading's own waits for one to be
    /// handed in while more may come: `waitForMore`); false when none is left.
    bool ReadNext(bool waitForMore);
    void Read(TSlot& slot);
    void WaitRead(int i);
    /// Hands the folders up to `i` to the manager (they are read), in their order.
    void RegisterUpTo(int i);

    TMetadataDbMgr& FMgr;
    bool FMakeMissingFiles = true;
    TQzStopRequested FStop;
    /// The most threads that read (as many as the process may run on, unless fewer were asked for,
    /// and at most cMaxThreads); started as folders come in, one for each 16 folders.
    static constexpr int cMaxThreads = 8;
    int FThreads = 1;
    /// The budget of open databases, asked once (folders handed in one by one).
    size_t FMaxOpen = 0;
    /// The folders' slots, appended under FReadLock by the thread that owns the reading; a slot
    /// never moves, so a thread works on its own without the lock.
    std::deque<TSlot> FSlots;
    int FCount = 0;      ///< slots handed in (changed under FReadLock, by the owner only)
    bool FEnded = false; ///< under FReadLock: no folder follows
    int FNext = 0;       ///< under FReadLock: the next folder to begin
    // For folders handed in one by one: the databases kept open so far, how many of them are the
    // manager's already, and whether idle ones were closed to make room.
    size_t FKept = 0;
    size_t FKeptRegistered = 0;
    bool FRoomMade = false;
    std::atomic<bool> FCancel{false};
    std::mutex FReadLock;
    std::condition_variable FReadCond; ///< a folder's read is over
    std::condition_variable FWorkCond; ///< a folder was handed in, or none follows
    int FRegistered = 0;               ///< the folders before it are the manager's
    std::vector<std::thread> FHelpers;
};

/// The metadata rows of one project's paths.
class IMetadataProvider
{
public:
    virtual ~IMetadataProvider() = default;
    /// The row of a path, shared with the cache it comes from (nullptr without one).
    virtual std::shared_ptr<TSQLFileMeta> GetCachedFileMetadata(const QString& filePath, bool ensureLoaded,
                                                                bool createNewIfNotExist, bool asyncSave) = 0;
    virtual QString GetProjectFolder() const = 0;
    virtual void SetProjectFolder(const QString& folder) = 0;
    /// A stamp to keep with a row read from this provider now (0: the provider keeps none, and no
    /// row is known without a look-up).
    virtual quint32 RowStamp() const { return 0; }
    /// Whether `row`, read from this provider under `stamp`, is still its row of `filePath` (as
    /// GetCachedFileMetadata would answer), told without looking the path up.
    virtual bool IsRowOf(const TSQLFileMeta& /*row*/, const QString& /*filePath*/, quint32 /*stamp*/) { return false; }
};

/// The provider of a project backed by the metadata manager (not owned).
class TCachedMetaDataProvider : public IMetadataProvider
{
public:
    TCachedMetaDataProvider(QString projectFolder, TMetadataDbMgr* metaDbMgr)
        : FProjectFolder(std::move(projectFolder)), FMgr(metaDbMgr)
    {}
    std::shared_ptr<TSQLFileMeta> GetCachedFileMetadata(const QString& filePath, bool ensureLoaded,
                                                        bool createNewIfNotExist, bool asyncSave) override
    {
        return FMgr->GetCachedFileMetadata(FProjectFolder, filePath, ensureLoaded, createNewIfNotExist, asyncSave);
    }
    QString GetProjectFolder() const override { return FProjectFolder; }
    void SetProjectFolder(const QString& folder) override { FProjectFolder = folder; }
    quint32 RowStamp() const override { return FMgr->CachedRowsStamp(); }
    bool IsRowOf(const TSQLFileMeta& row, const QString& filePath, quint32 stamp) override
    {
        return FMgr->IsCachedRowOf(FProjectFolder, filePath, row, stamp);
    }
    TMetadataDbMgr* Manager() const { return FMgr; }

private:
    QString FProjectFolder;
    TMetadataDbMgr* FMgr;
};
