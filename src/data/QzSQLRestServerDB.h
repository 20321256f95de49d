#pragma once

// One open SQLite database file with its record model: the engine settings, creation of missing
// tables, columns and indexes, one-row writes (at once, as a one-row batch, or queued on the database
// worker), reads by column, the key-value options table, stored tree column layouts, and transactions.
//
// Threads: one connection per file, shared by every thread. Each statement runs under the
// connection's lock. A transaction belongs to the thread that began it: the transaction lock is held
// from BEGIN to COMMIT/ROLLBACK, so a write from another thread waits for it to end instead of
// joining it; a nested begin on the same thread joins as a savepoint.
//
// Queued writes: the caller's data is copied when the write is queued; the server keeps its queued
// writes in its own FIFO and runs them in that order on the worker it was given, in batches: what is
// queued when the worker comes round (once a batch's worth, or the writes of cQueuedGatherMs, have
// gathered, or a caller is held back; as much as fits a part of cQueuedWorkBudgetMs at the measured
// speed) goes in one transaction, each write of more than one statement in a savepoint of its own (a
// single statement is undone alone by SQLite when it fails), so one failing write fails alone and a
// burst costs few synced commits. The worker's turn runs batch after batch while writes wait, for
// one time budget at a time; a write queued meanwhile posts no work of its own. While a burst of
// writes runs, a small page cache of the connection is enlarged, and it is given back once the queue
// is empty. A caller that queues faster than the writer stores is held back (see cQueuedWorkBudgetMs
// and cQueuedAckedAgeMs), so the writes acknowledged but not yet on disk stay a short backlog,
// committed within a bounded time. `Shutdown` (and the destructor) runs whatever is still queued
// before the file is closed. A queued write that fails (or whose batch could not be committed) is
// logged and reported through the async-failure hook (see QzDataHooks.h).

#include "data/QzBaseRecord.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <pthread.h>

struct sqlite3;
struct sqlite3_stmt;

/// A place in the code, taken where a call is written (as std::source_location, which not every
/// compiler the program is built with has): `where = TQzCodePlace::Here()` as a defaulted
/// parameter names the caller.
struct TQzCodePlace
{
    const char* File = "";
    unsigned Line = 0;
    const char* Function = "";
    static constexpr TQzCodePlace Here(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                                       const char* function = __builtin_FUNCTION())
    {
        return TQzCodePlace{file, line, function};
    }
};
class TQzThreadPool;

/// A failure of the SQL engine (the message carries SQLite's text).
QUIRE_DECLARE_EXCEPTION(EQzDbError, EAppBaseException)
/// The file cannot be used as it is, whatever is tried again: it is damaged, or it is out of reach.
QUIRE_DECLARE_EXCEPTION(EQzDbUnusableError, EQzDbError)
/// The file is not a database, or its content is malformed (SQLite's SQLITE_NOTADB, SQLITE_CORRUPT).
QUIRE_DECLARE_EXCEPTION(EQzDbDamagedError, EQzDbUnusableError)
/// The file, or its folder, may not be opened or read (no permission, a read-only file system).
QUIRE_DECLARE_EXCEPTION(EQzDbUnreachableError, EQzDbUnusableError)

/// The process has no file descriptor left to open the file with (too many open files): nothing is
/// wrong with the file, and a try after others were closed may succeed.
QUIRE_DECLARE_EXCEPTION(EQzDbNoHandlesError, EQzDbError)

/// A list of row ids.
using TQzIdList = QList<qint64>;

/// The tables of one database file.
class TQzModel
{
public:
    explicit TQzModel(QList<const TRecordDef*> tables, QString root = QStringLiteral("root"));
    const QList<const TRecordDef*>& Tables() const { return FTables; }
    const QString& Root() const { return FRoot; }
    /// The definition of a table of the model by name (case ignored), or nullptr.
    const TRecordDef* Find(const QString& tableName) const;
    bool Contains(const TRecordDef& def) const;

private:
    QList<const TRecordDef*> FTables;
    QString FRoot;
};

/// Hands a queued write to a worker. The server's own FIFO keeps the order; the poster only has to
/// run each closure once, on some thread, some time later.
using TQzWorkPoster = std::function<void(std::function<void()>)>;

class TQzBatch;

/// The columns of the row a query (TQzSQLRestServerDB::QueryColumns) stands on, read as SQLite
/// holds them; valid only while the row is handed out.
class TQzColumns
{
public:
    explicit TQzColumns(sqlite3_stmt* stmt) : FStmt(stmt) {}
    int Count() const;
    /// The value as a row of Query holds it.
    QVariant Value(int i) const;
    qint64 Int64(int i) const;
    /// Sets `field` of `rec` from column `i`, as field.Set does from Value(i).
    void SetField(const TFieldDef& field, TQzBaseRecord& rec, int i) const;

private:
    sqlite3_stmt* FStmt;
};

/// One open database file.
class TQzSQLRestServerDB
{
public:
    /// How long a statement waits for another connection's lock, from the first statement on.
    static constexpr int cBusyTimeoutMs = 3000;
    /// How long a write waits for another thread's transaction.
    static constexpr int cTransactionWaitMs = 3000;
    /// The most queued writes one transaction takes, so a writer on another thread never waits
    /// out its time limit behind a long burst.
    static constexpr int cMaxQueuedBatch = 4000;
    /// The time within which a queued write is on disk once acknowledged, given a disk that syncs
    /// in a fraction of it: a batch takes the writes of two fifths of it (at the measured speed),
    /// stops taking more at half of it and is committed, and a caller that queues more than a batch
    /// ahead of the writer waits (for the worker's next batch, or running writes itself when the
    /// worker has not come round). A write acknowledged while a batch is committed goes in the
    /// next: it is on disk within two batches and their commits.
    static constexpr int cQueuedWorkBudgetMs = 40;
    /// A backlog shorter than this is never waited for, however slow the writes.
    static constexpr size_t cMinQueuedBacklog = 16;
    /// The oldest acknowledged write still waiting for a batch is never older than this when a
    /// caller's write is acknowledged: the caller waits (for the worker, or running batches itself)
    /// until it is taken.
    /// So a write acknowledged some time ago is on disk however busy the machine, as long as the
    /// caller keeps writing; one that stops leaves the rest to the worker.
    static constexpr int cQueuedAckedAgeMs = 30;
    /// The worker lets writes gather this long (unless a batch's worth is queued) before it begins
    /// a batch: each batch costs a synced commit.
    static constexpr int cQueuedGatherMs = 10;
    /// The rows QueryInSlices reads in one statement: a few milliseconds of a large table's rows.
    static constexpr int cReadSliceRows = 4096;

    explicit TQzSQLRestServerDB(TQzModel model);
    /// Runs what is still queued, then closes the file.
    virtual ~TQzSQLRestServerDB();
    TQzSQLRestServerDB(const TQzSQLRestServerDB&) = delete;
    TQzSQLRestServerDB& operator=(const TQzSQLRestServerDB&) = delete;

    /// Opens (creating when missing) the file: collation, page cache, for a new file the page size,
    /// then `InitializeEngine`; a file last written by another build has its caseless indexes rebuilt.
    /// Throws EQzDbError when the file cannot be opened or prepared (the connection is closed again):
    /// EQzDbDamagedError for a file that is no database or a damaged one, EQzDbUnreachableError for
    /// one that may not be opened. Nothing is written to a file found damaged.
    void Open(const QString& filePath, int pageCacheSize = 10000, int pageSize = 4096);
    /// Open for a caller that reads the file once and closes it again (a folder's rows read as a
    /// project opens): what Open reads of a file that needs no change, and what the caller reads
    /// next, share one read transaction instead of taking the file's lock for each statement. The
    /// transaction ends before anything is written, and with the connection.
    void OpenToReadOnce(const QString& filePath, int pageCacheSize = 10000, int pageSize = 4096);
    /// Work for the next Open: run once inside the transaction that makes a new file's tables (after
    /// them and the file's stamp, before the commit), so that a new file and its first rows cost one
    /// commit instead of three. Not run when the file had its tables already (made meanwhile by
    /// another connection): the caller then writes as usual. Open forgets it either way.
    void SetCreationWork(std::function<void()> work) { FCreationWork = std::move(work); }
    bool IsOpen() const { return FDb != nullptr; }
    /// Runs every queued write, then closes the file. Further writes fail.
    void Shutdown();

    QString FilePath() const { return FFilePath; }
    /// The folder of the database file.
    QString FolderPath() const;
    const TQzModel& Model() const { return FModel; }

    /// The pool asynchronous writes run on (not owned); nullptr: every write runs at once.
    TQzThreadPool* ThreadPool() const { return FThreadPool; }
    void SetThreadPool(TQzThreadPool* pool);
    /// Sets a poster of one's own instead of a pool (tests, or a caller with another worker).
    void SetWorkPoster(TQzWorkPoster poster);
    bool HasThreadPool() const;
    /// Runs every write queued so far and returns when none is left or running. Not inside a
    /// transaction of this thread: there the queued writes would join it (and go with it when it is
    /// rolled back), or the worker running them would wait for it while this thread waits for the
    /// worker; so there nothing is waited for (a fault of the caller, logged), and they run after it.
    void WaitForQueuedWrites();
    /// True while a write is queued or running, or a thread has a transaction open: closing the
    /// file now would have to wait for them.
    bool HasUnfinishedWork() const;

    // ---- schema --------------------------------------------------------------------------------
    virtual int GetCurrentDbSchemaVersionNum() const { return 0; }
    /// Options passed to table creation; none in this class (kept for subclasses that need some).
    virtual int GetInitializeTableOptions() const { return 0; }
    /// Creates missing tables and columns in one transaction, then every table's own indexes;
    /// nothing to do (and no transaction) when SchemaIsCurrent.
    virtual bool CreateMissingTablesAndIndexes();
    /// True when the file has every table, column and own index of the model.
    bool SchemaIsCurrent();
    virtual void CreateAllTableSpecificIndexes();
    /// SQLite's user version of the file.
    int ReadDbSchemaVersionNum();
    void WriteDbSchemaVersionNum(int version);
    bool PerformDbStructureUpgradeIfDbVersionNumIsLow();
    /// The columns the file's table has (PRAGMA table_info), empty when the table is missing.
    QStringList TableColumns(const QString& table);

    // ---- one-row writes ------------------------------------------------------------------------
    /// Adds a row, giving it a new id first when it has none; answers the id (0 on failure).
    /// Asynchronous: the id at once, the row written later from a copy. An id drawn here is drawn
    /// again while a row of the table has it (another process or an earlier run drew the same one):
    /// synchronously the record gets the id stored; asynchronously the id answered was free when
    /// the add was queued. A record that comes with an id keeps it (a clash fails the add).
    qint64 AddSingleRecordToDb(TQzBaseRecord& rec, bool asyncSave = false);
    /// Updates the listed columns (empty: all) of the row with the record's id; true when a row was
    /// updated. Sets the record's modification time. Asynchronous: true at once.
    bool UpdateSingleRecord(TQzBaseRecord& rec, const QString& fieldsCsv = QString(), bool asyncSave = false);
    /// Deletes the row; true when a row was deleted. Asynchronous: true at once.
    bool DeleteSingleRecord(const TRecordDef& def, qint64 id, bool asyncSave = false);
    /// One-row batch add. With `genIdBeforeSend` a record without id gets one first (on the copy when
    /// asynchronous); without it the table chooses the id. Answers the id, 0 on failure;
    /// asynchronously the id the record has when queued.
    qint64 BatchAddSingleRecord(TQzBaseRecord& rec, bool genIdBeforeSend, bool asyncSave = false);
    /// One-row batch update; unless `doNotUpdateAutoComputedFields` the modification time is set too.
    bool BatchUpdateSingleRecord(TQzBaseRecord& rec, const QString& fieldsCsv,
                                 bool doNotUpdateAutoComputedFields = false, bool asyncSave = false);
    bool BatchDeleteSingleRecord(const TQzBaseRecord& rec, bool asyncSave = false);
    /// Deletes the rows of the ids in one transaction; false for an empty list. The ids are copied
    /// when queued.
    bool BatchDeleteMultipleRecords(const TRecordDef& def, const TQzIdList& ids, bool asyncSave = false);
    /// Deletes the rows matching `where` (program text with "?" placeholders) in a transaction of
    /// its own; true when the statement succeeded (also when it matched nothing).
    bool TransDeleteRecords(const TRecordDef& def, const QString& where, const QVariantList& params);
    /// Sends a batch: every queued row in one transaction; true when all succeeded (see TQzBatch).
    bool SendBatch(TQzBatch& batch);
    /// Queues work of many rows on the worker, in order with the other queued writes: `write` runs
    /// inside the worker's transaction (a savepoint of its own, committed with its batch) and
    /// answers false or throws on failure, which is logged and reported as a queued write's.
    /// `rows` is about how many rows it writes, so that the worker's measure of a write's time
    /// stays that of one row. Without a worker it runs at once, in a transaction of its own.
    void QueueRowsWrite(const QString& operation, const QString& table, int rows, std::function<bool()> write);
    /// The same as SendBatch.
    bool BatchSend(TQzBatch& batch) { return SendBatch(batch); }

    // ---- reads ---------------------------------------------------------------------------------
    /// Loads the first row whose `column` equals `value` (the listed columns, empty: all).
    bool Retrieve(const QVariant& value, TQzBaseRecord& rec, const QString& fieldsCsv, const QString& column);
    /// The same; `forUpdate` is accepted for callers that pass it and changes nothing.
    bool Retrieve(const QVariant& value, TQzBaseRecord& rec, const QString& fieldsCsv, bool forUpdate,
                  const QString& column)
    {
        Q_UNUSED(forUpdate);
        return Retrieve(value, rec, fieldsCsv, column);
    }
    /// RetrieveWhere under the name callers know it by: the first row matching `where` (program text
    /// with "?" placeholders, every value bound).
    bool Retrieve(const QString& where, const QVariantList& params, TQzBaseRecord& rec,
                  const QString& fieldsCsv = QString())
    {
        return RetrieveWhere(rec, where, params, fieldsCsv);
    }
    /// Loads every column of the row with the id; false when there is none.
    bool Retrieve(qint64 id, TQzBaseRecord& rec)
    {
        return Retrieve(QVariant(id), rec, QString(), QStringLiteral("ID"));
    }
    /// Loads the first row matching `where` (program text with "?" placeholders; may end in
    /// ORDER BY / LIMIT). The id is always loaded. False when there is none.
    bool RetrieveWhere(TQzBaseRecord& rec, const QString& where, const QVariantList& params,
                       const QString& fieldsCsv = QString());
    /// Runs a query and calls `onRow` for each row until it answers false. Throws EQzDbError.
    void Query(const QString& sql, const QVariantList& params,
               const std::function<bool(const QVariantList& row)>& onRow);
    /// Query handing out each row's columns to be read one by one (no list of values made): for
    /// reads of many rows into records (TQzColumns::SetField).
    void QueryColumns(const QString& sql, const QVariantList& params,
                      const std::function<bool(const TQzColumns& row)>& onRow);
    /// Query for a statement with columns that only some rows need (costly ones, read from
    /// elsewhere or computed): the SQL function RowGate() answers, in each row, 1 or 0 as the gate
    /// stood when that row was reached: `aGate` for the first row, then as `onRow` set it for the
    /// rows after. A column written "CASE WHEN RowGate() THEN ... END" is computed in those rows
    /// only. Throws EQzDbError.
    void QueryGated(const QString& sql, const QVariantList& params, bool aGate,
                    const std::function<bool(const QVariantList& row, bool& aGate)>& onRow);
    /// Reads a whole table in slices of `slice` rows in the order of `key`, an integer key that
    /// `select` (a SELECT of one table, without WHERE, ORDER BY or LIMIT) lists first. Each slice is
    /// one statement, and its rows go to `onRow` after it ended: the statements of other threads
    /// run between the slices instead of waiting for the whole table. Rows another thread writes
    /// meanwhile are seen or not by where the slices stand. Throws EQzDbError.
    void QueryInSlices(const QString& select, const QString& key,
                       const std::function<bool(const QVariantList& row)>& onRow, int slice = cReadSliceRows);
    /// The first column of the first row, or an invalid QVariant.
    QVariant QueryValue(const QString& sql, const QVariantList& params = {});
    /// Executes one statement; answers the number of rows changed. Throws EQzDbError. A write made
    /// this way outside a transaction of this thread is not guarded by the transaction lock: write
    /// through the row operations, or inside TransactionBeginWait/WrapWithTransaction.
    int Execute(const QString& sql, const QVariantList& params = {});
    /// Splits the text at the delimiter and executes every non-empty trimmed piece; true.
    bool ExecMultiSQL(const QString& text, const QString& delimiter = QStringLiteral(";"));

    // ---- options (table QzOptionRecord) --------------------------------------------------------
    bool ReadStringOption(const QString& key, QString& value);
    bool ReadIntegerOption(const QString& key, qint64& value);
    /// True value exactly when the stored text is the integer 1.
    bool ReadBoolOption(const QString& key, bool& value);
    /// One upsert of the key's value (asynchronously: queued, true at once).
    bool SaveStringOption(const QString& key, const QString& value, bool asyncSave = false);
    /// Saves the decimal text, asynchronously.
    bool SaveIntegerOption(const QString& key, qint64 value);
    bool SaveBoolOption(const QString& key, bool value);

    // ---- transactions --------------------------------------------------------------------------
    /// Begins a transaction owned by this thread, waiting at most `waitMs` (capped at 10000 ms) for
    /// another thread's transaction to end. Nested on the owning thread it joins (a savepoint).
    /// `stepMs` is accepted for callers written for polling and is not needed. `where` is the
    /// caller's place in the code: a write that waits out its time limit names it, with the
    /// thread, as the holder of the transaction.
    bool TransactionBeginWait(int waitMs = 3000, int stepMs = 100, TQzCodePlace where = TQzCodePlace::Here());
    /// The same for callers that name the table they are about to write (which may be nullptr):
    /// the transaction covers the whole file either way.
    bool TransactionBeginWait(const TRecordDef* table, int waitMs, int stepMs = 100,
                              TQzCodePlace where = TQzCodePlace::Here())
    {
        Q_UNUSED(table);
        return TransactionBeginWait(waitMs, stepMs, where);
    }
    /// Commits this thread's innermost transaction level; false (rolled back) when the commit fails.
    bool Commit();
    /// Rolls back this thread's innermost transaction level; with `noExceptions` a failing rollback
    /// raises nothing.
    void SilentRollback(bool noExceptions = true);
    /// The same for callers that pass the transaction's owner id: a transaction here belongs to the
    /// thread that began it, so the id is not needed.
    void SilentRollback(qint64 ownerId, bool noExceptions)
    {
        Q_UNUSED(ownerId);
        SilentRollback(noExceptions);
    }
    /// True when this thread has a transaction open.
    bool InTransaction() const;
    /// True when some thread has a transaction open (also the worker running queued writes).
    bool InTransactionOnAnyThread() const { return FTransOwner.load() != std::thread::id(); }
    /// How many threads wait for another's transaction to end, now.
    int TransactionWaiters() const { return FTransLock.Waiters(); }
    /// Runs `proc` in a transaction (joining this thread's open one); rolls back and rethrows when it
    /// throws. Throws EQzDbError when no transaction can be begun within 3000 ms.
    void WrapWithTransaction(const std::function<void()>& proc, TQzCodePlace where = TQzCodePlace::Here());

    /// Why the last write of this thread failed (its transaction could not be begun within the
    /// time-out or not be committed, or the statement failed), with the file's path; empty when
    /// none failed since ClearLastWriteFailure.
    static QString LastWriteFailure();
    static void ClearLastWriteFailure();

    /// Logs every statement of every connection opened from now on to a file in `folder`.
    static void EnableDetailedLogsForDebugging(const QString& folder, int flushSeconds);

protected:
    /// Engine settings: busy time-out, journal mode DELETE, synchronous EXTRA, tables and indexes.
    /// Subclasses add their steps before or after.
    virtual void InitializeEngine();
    sqlite3* Handle() const { return FDb; }
    /// Lookaside slots of the connection (256 bytes each), -1 for SQLite's default. A kind of file
    /// opened by the thousand asks for few: the default costs about 120 KB a connection.
    virtual int LookasideSlots() const { return -1; }
    /// Frees the cached statements not running now (those used once, or no more).
    void DropIdleStatements();
    /// Frees the connection's cached pages not in use (they are read again when needed).
    void ReleaseCacheMemory();
    /// Queues a write on the worker (requires HasThreadPool). `write` answers false or throws on
    /// failure, which is then logged and reported; `operation`, `table` and `id` describe it.
    /// `singleStatement`: the write is one statement, which SQLite applies whole or not at all, so
    /// inside a batch it needs no savepoint of its own (alone it still runs in a transaction).
    void Enqueue(const QString& operation, const QString& table, qint64 id, std::function<bool()> write,
                 bool singleStatement = false);
    /// Runs `work` in a transaction begun within 3000 ms (joining this thread's open one) and commits
    /// when it answers true; rolls back when it answers false (false) or throws (rethrown). False as
    /// well when no transaction can be begun or the commit fails.
    bool RunInTransaction(const std::function<bool()>& work, TQzCodePlace where = TQzCodePlace::Here());

private:
    /// Prepares (or takes the cached statement of) `sql`, binds `params` and steps through the rows,
    /// handing each to `onRow` (may be empty) until it answers false.
    void RunQuery(const QString& sql, const QVariantList& params, const std::function<bool(sqlite3_stmt*)>& onRow);
    struct TStatementCache;
    struct TWriteQueue;
    struct TUpdatePlan;
    struct TQueuedWrite
    {
        QString Operation;
        QString Table;
        qint64 Id = 0;
        std::function<bool()> Write;
        /// One statement: see Enqueue.
        bool SingleStatement = false;
        /// The rows it writes, for the measure of a write's time (see QueueRowsWrite).
        int Rows = 1;
        /// When the write was queued (and so acknowledged to its caller).
        std::chrono::steady_clock::time_point Queued = std::chrono::steady_clock::now();
    };
    /// Runs a batch taken from the queue in one transaction and reports what failed; stops taking
    /// further writes after `deadline` and answers how many ran (from the front). `writeMicros`
    /// (when given) receives the time the writes took before the commit, when they ran in one
    /// transaction.
    size_t RunQueuedWrites(std::vector<TQueuedWrite>& batch, std::chrono::steady_clock::time_point deadline,
                           double* writeMicros = nullptr);

    /// TransactionBeginWait; `immediate` takes the file's write lock at once (BEGIN IMMEDIATE) when
    /// the transaction is the outermost. `where` and `what` name the outermost one's holder.
    bool BeginTransaction(int waitMs, bool immediate, TQzCodePlace where = TQzCodePlace::Here(),
                          const QString& what = QString());
    /// Enlarges a small page cache for a burst of queued writes (see cBatchCacheSpillPages), and
    /// gives it its own size back once the queue is empty.
    void RaiseBurstCache();
    void EndBurstCache();
    qint64 DoAdd(TQzBaseRecord& rec, bool keepId, bool retryOnIdClash, const char* onConflict = nullptr);
    /// The columns and statement text of an update of the listed columns (empty: all), made once per
    /// table, list and time stamping, then kept. Throws EQzRecordError on a column the table lacks.
    std::shared_ptr<const TUpdatePlan> UpdatePlan(const TRecordDef& def, const QString& fieldsCsv, bool setModTime);
    bool DoUpdate(TQzBaseRecord& rec, const TUpdatePlan& plan);
    /// The plan's update with `values`: the plan's columns in order, then the row's id; the
    /// modification times the plan stamps are set to now.
    bool DoUpdateValues(const TUpdatePlan& plan, QVariantList& values);
    /// Queues the update of the listed columns of the record's row.
    void EnqueueUpdate(const TQzBaseRecord& rec, std::shared_ptr<const TUpdatePlan> plan);
    bool DoDelete(const TRecordDef& def, qint64 id);
    qint64 AddInTransaction(TQzBaseRecord& rec, bool keepId, bool retryOnIdClash);
    bool UpdateInTransaction(TQzBaseRecord& rec, const TUpdatePlan& plan);
    bool DeleteInTransaction(const TRecordDef& def, const TQzIdList& ids, bool requireChange);
    void RequireModel(const TRecordDef& def) const;
    void RequireOpen() const;
    void CloseConnection();
    [[noreturn]] void ThrowDbError(const QString& what) const;

    TQzModel FModel;
    QString FFilePath;
    /// Open is making the file (it was missing or empty): its tables are stamped with this build's
    /// collation tag in the transaction that makes them.
    bool FNewFile = false;
    /// The read transaction of OpenToReadOnce is open (under FConnLock once the file is open).
    bool FReadOnce = false;
    /// Ends the read transaction of OpenToReadOnce, if it is open (then, `forWrites`, with the
    /// settings it left out for writes); true when it was.
    bool EndReadOnce(bool forWrites);
    static QString SynchronousPragma();
    void OpenFile(const QString& filePath, int pageCacheSize, int pageSize, bool readOnce);
    std::function<void()> FCreationWork;
    sqlite3* FDb = nullptr;
    TQzThreadPool* FThreadPool = nullptr;
    TQzWorkPoster FPoster;
    std::unique_ptr<TStatementCache> FStatements;
    std::mutex FPlanLock;
    QHash<QString, std::shared_ptr<const TUpdatePlan>> FUpdatePlans; // under FPlanLock
    // The plan handed out last, its column list and time stamping (under FPlanLock).
    std::shared_ptr<const TUpdatePlan> FLastPlan;
    QString FLastPlanFields;
    bool FLastPlanStamped = false;
    std::shared_ptr<TWriteQueue> FQueue;
    mutable std::recursive_mutex FConnLock; // every statement
    bool FRowGate = true;                   // under FConnLock: what RowGate() answers now
    bool FRowGateMade = false;              // under FConnLock: RowGate() is registered
    /// Held from BEGIN to COMMIT/ROLLBACK; re-entrant for its owner, waited for with a time limit.
    /// It knows who holds it (the thread, the place in the code that began the outermost level,
    /// what it runs, since when), so that a writer that waited in vain can say who kept it waiting.
    class TTransactionLock
    {
    public:
        /// `where` and `what` are kept when this takes the lock (not when it joins its own).
        /// On failure `holder` (when given) describes who held the lock at that moment.
        bool TryLockFor(int ms, const TQzCodePlace& where, const QString& what, QString* holder);
        void Unlock();
        int Waiters() const;

    private:
        mutable std::mutex FLock;
        std::condition_variable FFree;
        std::thread::id FOwner;
        int FCount = 0;
        int FWaiters = 0;
        // The holder's description (under FLock, while FCount > 0).
        pthread_t FOwnerThread{};
        bool FOwnerIsMain = false;
        TQzCodePlace FWhere;
        QString FWhat;
        std::chrono::steady_clock::time_point FSince;
    };
    TTransactionLock FTransLock;
    std::atomic<std::thread::id> FTransOwner{};
    int FTransDepth = 0;         // touched by the owning thread only
    bool FBatchCacheSet = false; // the cache's spill threshold for batches was set (by the batch runner)
    /// The page cache's own size while a burst of queued writes has it enlarged, else 0 (touched
    /// by the thread running a batch, under the queue's run lock).
    int FCacheBeforeBurst = 0;
};

/// The base of the system's database classes.
class TBaseDbSvr : public TQzSQLRestServerDB
{
public:
    using TQzSQLRestServerDB::TQzSQLRestServerDB;
    /// The file name of the database kind; empty here.
    virtual QString GetDefaultDbFileName() const { return QString(); }
};

/// One queued row operation of a batch; the batch keeps its own copy of the record.
class TQzBatch
{
public:
    TQzBatch() = default;
    ~TQzBatch();
    /// Queues an add; with a valid id it is kept, else the table chooses one. With
    /// `redrawIdOnClash` (for an id the caller drew from the class's generator) an id that a stored
    /// row has already is drawn again; Results() gives the id stored.
    void Add(const TQzBaseRecord& rec, bool redrawIdOnClash = false);
    /// Queues an update of the listed columns (empty: all), setting the modification time unless
    /// told not to.
    void Update(const TQzBaseRecord& rec, const QString& fieldsCsv, bool setModTime = true);
    /// Queues a write of the row under its own (valid) id, whether or not a row of that id is
    /// stored: one that is gets replaced (or, without `replaceStored`, is kept and this write
    /// dropped). Decided inside the batch's transaction, so a row another writer stored since the
    /// caller looked is no failure.
    void Put(const TQzBaseRecord& rec, bool replaceStored = true);
    void Delete(const TRecordDef& def, qint64 id);
    int Count() const { return int(FItems.size()); }
    /// Per-row results after sending: the id of an add, 1 for a done update/delete, 0 for a failure.
    const QList<qint64>& Results() const { return FResults; }

private:
    friend class TQzSQLRestServerDB;
    struct TItem
    {
        enum Kind { Add, Update, Put, Delete } Op;
        std::unique_ptr<TQzBaseRecord> Rec;
        const TRecordDef* Def = nullptr;
        qint64 Id = 0;
        QString Fields;
        bool SetModTime = true;
        bool RedrawId = false;
        bool Replace = false;
    };
    std::vector<TItem> FItems;
    QList<qint64> FResults;
};

/// A list of database servers; owning or not.
class TQzDbList
{
public:
    explicit TQzDbList(bool ownsObjects = false) : FOwns(ownsObjects) {}
    ~TQzDbList();
    TQzDbList(const TQzDbList&) = delete;
    TQzDbList& operator=(const TQzDbList&) = delete;
    void Add(TQzSQLRestServerDB* db) { FItems.append(db); }
    /// Adds a database that a manager shares out; the list holds it open for as long as it lives.
    void Add(std::shared_ptr<TQzSQLRestServerDB> db)
    {
        FItems.append(db.get());
        FShared.push_back(std::move(db));
    }
    int Count() const { return int(FItems.size()); }
    TQzSQLRestServerDB* Items(int i) const { return FItems.at(i); }
    bool Contains(const TQzSQLRestServerDB* db) const { return FItems.contains(const_cast<TQzSQLRestServerDB*>(db)); }

    /// For each database in order: loads the rows of `def` matching `where` into one record (a
    /// database whose query fails is skipped) and calls `callback` with the record, the database and
    /// its folder; stops when the callback answers false.
    using TQueryCallback = std::function<bool(TQzBaseRecord& rec, TQzSQLRestServerDB& db, const QString& folder)>;
    void QueryMultiDb(const TRecordDef& def, const QString& where, const TQueryCallback& callback,
                      const QString& fieldsCsv = QString(), const QVariantList& params = {});

private:
    QList<TQzSQLRestServerDB*> FItems;
    std::vector<std::shared_ptr<TQzSQLRestServerDB>> FShared;
    bool FOwns;
};

/// A row of the key-value options table QzOptionRecord.
class TSQLQzOptionRecord : public TQzBaseRecord
{
    QUIRE_RECORD(TSQLQzOptionRecord)
public:
    QString OptionId;    ///< the key; unique
    QString OptionValue; ///< the value as text

    /// The row parked for this thread (parked as it is), or a new one.
    static std::unique_ptr<TSQLQzOptionRecord> AllocFromPool()
    {
        return TQzRecordPool<TSQLQzOptionRecord, false>::AllocFromPool();
    }
    static void ReturnToPool(std::unique_ptr<TSQLQzOptionRecord> rec)
    {
        TQzRecordPool<TSQLQzOptionRecord, false>::ReturnToPool(std::move(rec));
    }
};

/// One column of a stored tree column layout.
class TQzColumnInfo : public TQzJsonObject
{
public:
    /// Visible (default true), position (reads >= 0), size (reads >= 10).
    bool Visible() const { return FVisible; }
    void SetVisible(bool v) { FVisible = v; }
    int NewPosition() const { return FNewPosition < 0 ? 0 : FNewPosition; }
    void SetNewPosition(int v) { FNewPosition = v; }
    int NewSize() const { return FNewSize < 10 ? 10 : FNewSize; }
    void SetNewSize(int v) { FNewSize = v; }

    QString JsonClassName() const override { return QStringLiteral("TQzColumnInfo"); }
    void WriteJsonMembers(TJson& obj) const override;
    void ReadJsonMembers(const TJson& obj) override;
    std::unique_ptr<TQzJsonObject> CloneJsonObject() const override;
    /// Registers the class by name for reading object lists (done on first use of the table).
    static void RegisterJsonClass();

private:
    bool FVisible = true;
    int FNewPosition = -1;
    int FNewSize = -1;
};

/// The column infos of one tree, in the tree's column order.
class TQzColumnInfoList : public TQzJsonObjectList
{
public:
    /// The column info at `i` (nullptr when the item is of another class).
    TQzColumnInfo* Info(int i) const { return dynamic_cast<TQzColumnInfo*>(Item(i)); }
    TQzColumnInfo* AddInfo();
};

/// A stored column layout, keyed by GroupId (table ColumnInfoGroup).
class TSQLColumnInfoGroup : public TQzBaseRecord
{
    QUIRE_RECORD(TSQLColumnInfoGroup)
public:
    QString GroupId;
    TQzColumnInfoList ColumnInfoList;
};

/// The one-row batch writes and the read by one text column, as operations over any database.
class TQzMormotUtils
{
public:
    static qint64 BatchAddSingleRecord(TQzSQLRestServerDB& db, TQzBaseRecord& rec, bool genIdBeforeSend)
    {
        return db.BatchAddSingleRecord(rec, genIdBeforeSend, false);
    }
    static bool BatchUpdateSingleRecord(TQzSQLRestServerDB& db, TQzBaseRecord& rec, const QString& fieldsCsv,
                                        bool doNotUpdateAutoComputedFields = false)
    {
        return db.BatchUpdateSingleRecord(rec, fieldsCsv, doNotUpdateAutoComputedFields, false);
    }
    static bool BatchDeleteSingleRecord(TQzSQLRestServerDB& db, const TQzBaseRecord& rec)
    {
        return db.BatchDeleteSingleRecord(rec, false);
    }
    static bool BatchDeleteSingleRecord(TQzSQLRestServerDB& db, const TRecordDef& def, qint64 id)
    {
        return db.DeleteSingleRecord(def, id, false);
    }
    /// False without sending for an empty list.
    static bool BatchDeleteMultipleRecords(TQzSQLRestServerDB& db, const TRecordDef& def, const TQzIdList& ids)
    {
        return db.BatchDeleteMultipleRecords(def, ids, false);
    }
    static bool RetrieveByFieldValue(TQzSQLRestServerDB& db, TQzBaseRecord& rec, const QString& column,
                                     const QString& value, const QString& fieldsCsv = QString())
    {
        return db.Retrieve(value, rec, fieldsCsv, column);
    }
};
