#include "data/QzSQLRestServerDB.h"
#include "data/QzDbCommits.h"

#include "data/QzDataHooks.h"
#include "data/QzRecordCodecs.h"
#include "foundation/QzThreadPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QLoggingCategory>
#include <QThread>
#include <QVarLengthArray>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <optional>
#include <thread>

Q_LOGGING_CATEGORY(lcDb, "quire.data.db")

// ---- statements ----------------------------------------------------------------------------

struct TQzSQLRestServerDB::TStatementCache
{
    QHash<QString, sqlite3_stmt*> Items;
    ~TStatementCache() { Clear(); }
    void DropIdle()
    {
        for (auto it = Items.begin(); it != Items.end();) {
            if (sqlite3_stmt_busy(it.value())) {
                ++it;
            } else {
                sqlite3_finalize(it.value());
                it = Items.erase(it);
            }
        }
    }
    void Clear()
    {
        for (sqlite3_stmt* s : std::as_const(Items))
            sqlite3_finalize(s);
        Items.clear();
    }
};

// An update's columns and text, made once for a table, a column list and the time stamping.
struct TQzSQLRestServerDB::TUpdatePlan
{
    const TRecordDef* Def = nullptr;
    /// The listed columns in the list's order, then the modification times stamped but not listed.
    std::vector<const TFieldDef*> Columns;
    /// Positions in Columns of the modification times set to the time of the write.
    std::vector<size_t> Stamped;
    /// "UPDATE <table> SET <col>=?,... WHERE ID=?"; empty when there is no column to write.
    QString Sql;
};

namespace {

// Resets a cached statement when the scope ends, so it never stays busy.
class TStmtGuard
{
public:
    explicit TStmtGuard(sqlite3_stmt* s) : FStmt(s) {}
    ~TStmtGuard()
    {
        sqlite3_reset(FStmt);
        sqlite3_clear_bindings(FStmt);
    }
    sqlite3_stmt* get() const { return FStmt; }

private:
    sqlite3_stmt* FStmt;
};

// Text and blobs are bound without a copy of their own: `keep` holds their bytes, and must outlive
// the statement's run until its bindings are cleared.
void BindValue(sqlite3_stmt* s, int i, const QVariant& v, QByteArray& keep)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(s, i);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool: sqlite3_bind_int64(s, i, v.toBool() ? 1 : 0); break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort: sqlite3_bind_int64(s, i, v.toLongLong()); break;
    case QMetaType::Double:
    case QMetaType::Float: sqlite3_bind_double(s, i, v.toDouble()); break;
    case QMetaType::QByteArray:
        keep = v.toByteArray();
        sqlite3_bind_blob(s, i, keep.constData(), int(keep.size()), SQLITE_STATIC);
        break;
    default:
        keep = v.toString().toUtf8();
        sqlite3_bind_text(s, i, keep.constData(), int(keep.size()), SQLITE_STATIC);
        break;
    }
}

QVariant ColumnValue(sqlite3_stmt* s, int i)
{
    switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(s, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(s, i));
    case SQLITE_TEXT:
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)), sqlite3_column_bytes(s, i)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(s, i)), sqlite3_column_bytes(s, i)));
    default: return QVariant();
    }
}

// Write transactions committed, by the thread that committed them (SQLite calls the hook on it).
thread_local quint64 tCommits = 0;

int CountCommit(void*)
{
    ++tCommits;
    return 0; // the commit goes on
}

// Debug statement log (EnableDetailedLogsForDebugging).
std::mutex gTraceLock;
QString gTraceFolder;
QFile* gTraceFile = nullptr;

int TraceCallback(unsigned, void*, void* p, void*)
{
    char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(p));
    if (!sql)
        return 0;
    std::lock_guard<std::mutex> g(gTraceLock);
    if (gTraceFile) {
        gTraceFile->write(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + ' ' + sql + '\n');
        gTraceFile->flush();
    }
    sqlite3_free(sql);
    return 0;
}

} // namespace

// ---- the queue of asynchronous writes ------------------------------------------------------

namespace {
// The queue being run by this thread, if any: a write that queues another write must not wait for
// the queue it is running itself.
thread_local const void* tRunningQueue = nullptr;
// How long the worker tries to begin a batch's transaction while another process holds the file.
constexpr int cQueuedLockWaitSeconds = 60;
// The changed pages a connection keeps in its cache during a batch of queued writes before it
// writes them out (about 4 MB at most, only while a batch runs).
constexpr int cBatchCacheSpillPages = 1024;
} // namespace

struct TQzSQLRestServerDB::TWriteQueue : std::enable_shared_from_this<TWriteQueue>
{
    explicit TWriteQueue(TQzSQLRestServerDB* owner) : Owner(owner) {}

    // Items exist only while the owner does: its destructor drains the queue before it goes.
    TQzSQLRestServerDB* Owner;
    std::mutex Lock;
    std::deque<TQueuedWrite> Items;
    std::mutex RunLock; // held while a batch runs, so batches run one at a time, in order
    // Signalled when a batch has taken writes from the queue, and when one ends (with Lock).
    std::condition_variable Progress;
    // Measured time of one write inside a batch, without the commit, in microseconds (guarded by
    // Lock). The clock's time, not the processor's: what a batch takes beyond the writes it runs
    // within the budget goes back to the queue, where the writes wait for a further batch and
    // commit, unseen by the caller's back-pressure while the batch runs.
    double MicrosPerWrite = 500;
    // A batch taken from the queue and not yet finished (guarded by Lock): its writes are in
    // nobody's queue, and the connection must stay open until they are stored.
    bool Running = false;
    // The worker's turns (guarded by Lock): how many are under way (each runs batch after batch
    // while writes wait, for a bounded time), and whether one is posted and has not begun, since
    // when. A write queued while a turn is under way or posted needs no wake-up of its own.
    int WorkerTurns = 0;
    bool TurnPosted = false;
    std::chrono::steady_clock::time_point TurnPostedAt;
    // Callers held back by Throttle right now (guarded by Lock): nothing more comes until the
    // worker takes what is queued.
    int HeldCallers = 0;

    // How many writes a batch takes: as many as run in two fifths of the time budget at the
    // measured speed (the batch stops at half of it), so that a batch with its synced commit, and
    // the one queued behind it, end within the loss bound on a disk that syncs in a fraction of it,
    // and each commit is shared by enough writes to cost a small part of their time.
    size_t WritesPerBatch() const
    {
        const double n = double(cQueuedWorkBudgetMs) * 1000.0 / 2.5 / std::max(MicrosPerWrite, 1.0);
        // Never fewer than the backlog a caller may leave without waiting: with slow writes a
        // commit per handful of them would cost more than it saves.
        return size_t(std::clamp(n, double(cMinQueuedBacklog), double(cMaxQueuedBatch)));
    }

    // Whether a worker's turn must be posted for what is queued (call with Lock held; then post it
    // with PostTurn once Lock is released): not while one is under way or was posted recently. A
    // posted turn that has not begun within cQueuedGatherMs (a busy worker, or a poster that dropped
    // it) is posted again: a turn that finds nothing to do ends at once.
    bool NeedsTurn(std::chrono::steady_clock::time_point now)
    {
        if (WorkerTurns > 0 || (TurnPosted && now - TurnPostedAt < std::chrono::milliseconds(cQueuedGatherMs)))
            return false;
        TurnPosted = true;
        TurnPostedAt = now;
        return true;
    }
    void PostTurn()
    {
        std::weak_ptr<TWriteQueue> weak = weak_from_this();
        Owner->FPoster([weak] {
            if (auto q = weak.lock())
                q->RunFromWorker();
        });
    }

    // Runs what is queued now in one transaction, as much as one batch takes; false when nothing
    // was queued.
    bool RunBatch()
    {
        std::lock_guard<std::mutex> run(RunLock);
        const void* outer = tRunningQueue;
        tRunningQueue = this;
        std::vector<TQueuedWrite> batch;
        {
            std::lock_guard<std::mutex> g(Lock);
            if (Items.empty()) {
                tRunningQueue = outer;
                return false;
            }
            const size_t n = std::min(Items.size(), WritesPerBatch());
            batch.reserve(n);
            for (size_t i = 0; i < n; ++i) {
                batch.push_back(std::move(Items.front()));
                Items.pop_front();
            }
            Running = true;
        }
        Progress.notify_all();
        const auto started = std::chrono::steady_clock::now();
        double writeMicros = 0;
        bool burstEnded = false;
        const size_t ran =
            Owner->RunQueuedWrites(batch, started + std::chrono::milliseconds(cQueuedWorkBudgetMs / 2), &writeMicros);
        // The rows written: one per write, many for a write of many rows.
        size_t rows = 0;
        for (size_t i = 0; i < ran && i < batch.size(); ++i)
            rows += size_t(std::max(batch[i].Rows, 1));
        {
            std::lock_guard<std::mutex> g(Lock);
            // What the time limit left over goes back to the front, in its order.
            for (size_t i = batch.size(); i > ran; --i)
                Items.push_front(std::move(batch[i - 1]));
            if (rows > 0 && writeMicros > 0) {
                // A batch of many writes measures their speed well and counts almost alone, a
                // batch of a few half: after writes of another kind (a project's rows made, then
                // saved) the batches take the new speed's worth at once instead of paying commits
                // for a few small ones first.
                const double weight = std::max(0.5, double(rows) / double(rows + 64));
                MicrosPerWrite = (1 - weight) * MicrosPerWrite + weight * (writeMicros / double(rows));
            }
            Running = false;
            burstEnded = Items.empty();
        }
        Progress.notify_all();
        // Still under RunLock: no batch of another thread runs meanwhile.
        if (burstEnded)
            Owner->EndBurstCache();
        tRunningQueue = outer;
        return true;
    }
    void Drain()
    {
        while (RunBatch()) {}
        // Nothing queued; wait for a batch another thread may still be running.
        std::lock_guard<std::mutex> run(RunLock);
    }
    // Back-pressure: while more is queued than the writer gets through in the time budget, or
    // the oldest write still waiting for a batch is older than cQueuedAckedAgeMs, the caller is
    // held back. So when a write is acknowledged, every write acknowledged more than
    // cQueuedAckedAgeMs before it is committed or in the batch being committed, however fast the
    // caller queues and however slowly the worker gets its turn.
    // While the worker's turn is under way (or just posted) the caller only waits: the worker
    // takes the waiting writes the moment the batch in hand is committed, and the caller goes on
    // queueing while the worker commits. Running the next batch itself instead would leave nobody
    // queueing during that batch's commit, and every commit would cost the caller its whole time.
    // Only when no turn of the worker is coming does the caller run batches itself.
    void Throttle()
    {
        // Not inside a write being run, nor in a transaction of the caller's own, which the
        // queued writes would join.
        if (tRunningQueue || Owner->InTransaction())
            return;
        std::unique_lock<std::mutex> g(Lock);
        for (;;) {
            if (Items.empty())
                return;
            const auto now = std::chrono::steady_clock::now();
            const bool tooOld = now - Items.front().Queued >= std::chrono::milliseconds(cQueuedAckedAgeMs);
            // A full batch's worth waits: one more would be left over by the batch that takes them
            // and pay a synced commit of its own.
            if (!tooOld && Items.size() < WritesPerBatch())
                return;
            if (WorkerTurns > 0 || (TurnPosted && now - TurnPostedAt < std::chrono::milliseconds(cQueuedGatherMs))) {
                ++HeldCallers;
                Progress.wait_for(g, std::chrono::milliseconds(1));
                --HeldCallers;
                continue;
            }
            g.unlock();
            // Waits for the batch being run, then runs the next.
            const bool ran = RunBatch();
            g.lock();
            if (!ran)
                return;
        }
    }
    // The worker's turn: batch after batch while writes wait, until it has taken the time budget
    // (then the turn is posted again, so that other databases sharing the worker get theirs). Each
    // batch begins once a batch's worth of writes, or the oldest waiting cQueuedGatherMs, is there:
    // each batch pays a synced commit, and one begun the moment the last one ended would take the
    // one or two writes queued since and pay it for them alone.
    void RunFromWorker()
    {
        std::unique_lock<std::mutex> g(Lock);
        TurnPosted = false;
        ++WorkerTurns;
        const auto turnEnds = std::chrono::steady_clock::now() + std::chrono::milliseconds(cQueuedWorkBudgetMs);
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            if (Items.empty() || now >= turnEnds) {
                --WorkerTurns;
                const bool again = !Items.empty() && NeedsTurn(now);
                g.unlock();
                Progress.notify_all();
                if (again)
                    PostTurn();
                return;
            }
            // A caller held back queues nothing more until this batch is taken: waiting for a
            // batch's worth would leave both idle until the gathering time is over.
            const bool ready = Items.size() >= WritesPerBatch() || HeldCallers > 0
                || now - Items.front().Queued >= std::chrono::milliseconds(cQueuedGatherMs);
            g.unlock();
            if (ready)
                RunBatch();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1)); // short against the gathering
            g.lock();
        }
    }
};

// ---- TQzModel ------------------------------------------------------------------------------

TQzModel::TQzModel(QList<const TRecordDef*> tables, QString root) : FTables(std::move(tables)), FRoot(std::move(root))
{}

const TRecordDef* TQzModel::Find(const QString& tableName) const
{
    for (const TRecordDef* d : FTables)
        if (d->TableName.compare(tableName, Qt::CaseInsensitive) == 0)
            return d;
    return nullptr;
}

bool TQzModel::Contains(const TRecordDef& def) const
{
    return FTables.contains(&def);
}

// ---- TQzSQLRestServerDB: opening and closing -----------------------------------------------

TQzSQLRestServerDB::TQzSQLRestServerDB(TQzModel model)
    : FModel(std::move(model)),
      FStatements(std::make_unique<TStatementCache>()),
      FQueue(std::make_shared<TWriteQueue>(this))
{}

TQzSQLRestServerDB::~TQzSQLRestServerDB()
{
    try {
        Shutdown();
    } catch (const std::exception& e) {
        qCWarning(lcDb) << "Closing" << FFilePath << "failed:" << e.what();
    }
}

QString TQzSQLRestServerDB::FolderPath() const
{
    return QFileInfo(FFilePath).absolutePath();
}

namespace {

/// A column value the write queue owns alone: text and bytes get buffers of their own instead of
/// sharing the record's. The record is freed on the caller's thread and the queued values on the
/// worker; shared, whichever side lets go last frees the buffer inside the Qt library, whose
/// reference counting the thread checker cannot see, and the checker reports the free as a race.
QVariant OwnedValue(QVariant v)
{
    switch (v.typeId()) {
    case QMetaType::QString: {
        const QString& s = *static_cast<const QString*>(v.constData());
        return s.isNull() ? v : QVariant(QString(s.constData(), s.size()));
    }
    case QMetaType::QByteArray: {
        const QByteArray& b = *static_cast<const QByteArray*>(v.constData());
        return b.isNull() ? v : QVariant(QByteArray(b.constData(), b.size()));
    }
    default: return v;
    }
}

// The exception of a failure: the file's own faults (damaged, out of reach) are told apart from
// those that another try may not meet (a lock, a full disk, too many open files).
[[noreturn]] void ThrowClassified(sqlite3* db, int code, const QString& message)
{
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: throw EQzDbDamagedError(message);
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_READONLY: {
        // "unable to open database file" also stands for a process out of descriptors.
        const int err = db ? sqlite3_system_errno(db) : 0;
        if ((code & 0xff) == SQLITE_CANTOPEN && (err == EMFILE || err == ENFILE))
            throw EQzDbNoHandlesError(message + QStringLiteral(" (too many open files)"));
        if (err == EACCES || err == EPERM || err == EROFS || (code & 0xff) != SQLITE_CANTOPEN)
            throw EQzDbUnreachableError(message);
        break;
    }
    default: break;
    }
    throw EQzDbError(message);
}

} // namespace

void TQzSQLRestServerDB::ThrowDbError(const QString& what) const
{
    if (!FDb)
        throw EQzDbError(what + QStringLiteral(": not open"));
    ThrowClassified(FDb, sqlite3_extended_errcode(FDb),
                    what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(FDb)));
}

namespace {

// Process-wide SQLite settings, made before SQLite starts (later they cannot be changed, and the
// call is then refused harmlessly).
void ConfigureSqliteOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // No page-cache memory set aside for each connection up front (about 80 KB each): a
        // project keeps one connection per folder open, thousands of them, most reading a few
        // pages. Pages are still allocated as they are needed.
        sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
        // No process-wide memory statistics: nothing reads them, and keeping them puts a global
        // mutex on every allocation, which threads opening many databases at once contend for.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    });
}

} // namespace

void TQzSQLRestServerDB::Open(const QString& filePath, int pageCacheSize, int pageSize)
{
    OpenFile(filePath, pageCacheSize, pageSize, false);
}

void TQzSQLRestServerDB::OpenToReadOnce(const QString& filePath, int pageCacheSize, int pageSize)
{
    OpenFile(filePath, pageCacheSize, pageSize, true);
}

bool TQzSQLRestServerDB::EndReadOnce(bool forWrites)
{
    std::lock_guard<std::recursive_mutex> g(FConnLock);
    if (!FReadOnce)
        return false;
    FReadOnce = false;
    Execute(QStringLiteral("COMMIT"));
    // The safety level may not change inside a transaction: set now, for what is written next.
    if (forWrites)
        Execute(SynchronousPragma());
    return true;
}

QString TQzSQLRestServerDB::SynchronousPragma()
{
    // With a rollback journal a commit is only durable once the journal's deletion is on disk:
    // EXTRA syncs the folder after deleting it. Queued writes commit in batches, so this is cheap.
    return QStringLiteral("PRAGMA synchronous=EXTRA");
}

void TQzSQLRestServerDB::OpenFile(const QString& filePath, int pageCacheSize, int pageSize, bool readOnce)
{
    ConfigureSqliteOnce();
    if (FDb)
        throw EQzDbError(QStringLiteral("Database already open: ") + FFilePath);
    FFilePath = filePath;
    const bool existed = QFileInfo(filePath).size() > 0;
    FNewFile = !existed;
    // Whatever happens, the work is this Open's only.
    struct TForget
    {
        TQzSQLRestServerDB* Db;
        ~TForget()
        {
            Db->FCreationWork = nullptr;
            Db->FNewFile = false;
        }
    } forget{this};
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(filePath);
    const int rc = sqlite3_open_v2(path.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        std::unique_ptr<sqlite3, int (*)(sqlite3*)> closing(db, &sqlite3_close_v2);
        ThrowClassified(db, code, QStringLiteral("Cannot open database: ") + msg);
    }
    FDb = db;
    try {
        // Before any statement: even reading the schema waits while another process writes.
        sqlite3_busy_timeout(FDb, cBusyTimeoutMs);
        if (const int lookaside = LookasideSlots(); lookaside >= 0)
            sqlite3_db_config(FDb, SQLITE_DBCONFIG_LOOKASIDE, nullptr, lookaside > 0 ? 256 : 0, lookaside);
        sqlite3_extended_result_codes(FDb, 1);
        sqlite3_commit_hook(FDb, &CountCommit, nullptr);
        if (QzRecordCodecs::RegisterCollations(FDb) != SQLITE_OK)
            ThrowDbError(QStringLiteral("Cannot register the WIN32CASE collation"));
        {
            std::lock_guard<std::mutex> g(gTraceLock);
            if (gTraceFile)
                sqlite3_trace_v2(FDb, SQLITE_TRACE_STMT, &TraceCallback, nullptr);
        }
        // One read transaction for the reads of a file read once: its lock is taken once, and
        // the first statement's read of the schema serves the others.
        if (readOnce && existed) {
            Execute(QStringLiteral("BEGIN"));
            FReadOnce = true;
            // A read that needs no schema takes the transaction's lock first: the schema is then read
            // in it, not in a transaction of its own.
            QueryValue(QStringLiteral("PRAGMA schema_version"));
        }
        Execute(QStringLiteral("PRAGMA cache_size=%1").arg(pageCacheSize));
        if (!existed && pageSize > 0)
            Execute(QStringLiteral("PRAGMA page_size=%1").arg(pageSize));
        InitializeEngine();
        // A file that this build did not last write may have caseless indexes ordered by another
        // build's idea of WIN32CASE: rebuild them once.
        if (QueryValue(QStringLiteral("PRAGMA application_id")).toInt() != QzRecordCodecs::CollationBuildTag) {
            EndReadOnce(true);
            try {
                if (existed)
                    Execute(QStringLiteral("REINDEX WIN32CASE"));
                Execute(QStringLiteral("PRAGMA application_id=%1").arg(QzRecordCodecs::CollationBuildTag));
            } catch (const EQzDbError& e) {
                // A file we may only read still opens; its indexes are left as they are.
                qCWarning(lcDb) << "Cannot rebuild the caseless indexes of" << filePath << ":" << e.what();
            }
        }
        DropIdleStatements(); // the settings and schema statements are not run again
    } catch (...) {
        CloseConnection();
        throw;
    }
}

void TQzSQLRestServerDB::DropIdleStatements()
{
    std::lock_guard<std::recursive_mutex> g(FConnLock);
    FStatements->DropIdle();
}

void TQzSQLRestServerDB::ReleaseCacheMemory()
{
    std::lock_guard<std::recursive_mutex> g(FConnLock);
    if (FDb)
        sqlite3_db_release_memory(FDb);
}

void TQzSQLRestServerDB::InitializeEngine()
{
    sqlite3_busy_timeout(FDb, cBusyTimeoutMs);
    try {
        Execute(QStringLiteral("PRAGMA journal_mode=DELETE;"));
    } catch (const EQzDbError&) {
        // A file in another journal mode (a write-ahead log) changes it outside a transaction.
        if (!EndReadOnce(true))
            throw;
        Execute(QStringLiteral("PRAGMA journal_mode=DELETE;"));
    }
    // In the read transaction of a file read once the level is set once that ends, before anything
    // is written (it may not change inside a transaction).
    if (!FReadOnce)
        Execute(SynchronousPragma());
    if (!CreateMissingTablesAndIndexes())
        ThrowDbError(QStringLiteral("Cannot create the tables of ") + FFilePath);
}

void TQzSQLRestServerDB::CloseConnection()
{
    std::lock_guard<std::recursive_mutex> g(FConnLock);
    try {
        EndReadOnce(false); // nothing was written in it, nor will be
    } catch (const EQzDbError&) {
        // Ended by the close all the same.
    }
    FStatements->Clear();
    if (FDb) {
        sqlite3_close_v2(FDb);
        FDb = nullptr;
    }
}

void TQzSQLRestServerDB::Shutdown()
{
    FQueue->Drain();
    CloseConnection();
}

bool TQzSQLRestServerDB::HasUnfinishedWork() const
{
    if (InTransactionOnAnyThread())
        return true;
    std::lock_guard<std::mutex> g(FQueue->Lock);
    return !FQueue->Items.empty() || FQueue->Running;
}

void TQzSQLRestServerDB::RequireOpen() const
{
    if (!FDb)
        throw EQzDbError(QStringLiteral("Database is not open: ") + FFilePath);
}

void TQzSQLRestServerDB::RequireModel(const TRecordDef& def) const
{
    if (!FModel.Contains(def))
        throw EQzRecordError(QStringLiteral("Table %1 is not part of the model of %2").arg(def.TableName, FFilePath));
}

// ---- the pool ------------------------------------------------------------------------------

void TQzSQLRestServerDB::SetThreadPool(TQzThreadPool* pool)
{
    FThreadPool = pool;
    if (!pool) {
        FPoster = nullptr;
        return;
    }
    // Critical: a pool told to keep its critical items still runs them; and whatever a stopped pool
    // never runs, Shutdown runs itself.
    FPoster = [pool](std::function<void()> fn) { pool->QueueAnonymousMethod(TQzThreadProc(std::move(fn)), true); };
}

void TQzSQLRestServerDB::SetWorkPoster(TQzWorkPoster poster)
{
    FThreadPool = nullptr;
    FPoster = std::move(poster);
}

bool TQzSQLRestServerDB::HasThreadPool() const
{
    return FThreadPool != nullptr || bool(FPoster);
}

void TQzSQLRestServerDB::WaitForQueuedWrites()
{
    if (InTransaction()) {
        // Run here, the queued writes would join this transaction and go with it when it is rolled
        // back; taken by the worker already, they wait for this transaction to end while this
        // thread would wait for them. They are stored after it, by the worker.
        qCWarning(lcDb) << "Queued writes of" << FFilePath
                        << "waited for inside a transaction of the same thread: they run after it";
        return;
    }
    FQueue->Drain();
}

void TQzSQLRestServerDB::Enqueue(const QString& operation, const QString& table, qint64 id, std::function<bool()> write,
                                 bool singleStatement)
{
    bool post = false;
    {
        std::lock_guard<std::mutex> g(FQueue->Lock);
        FQueue->Items.push_back(TQueuedWrite{operation, table, id, std::move(write), singleStatement});
        post = FQueue->NeedsTurn(FQueue->Items.back().Queued);
    }
    if (post)
        FQueue->PostTurn();
    FQueue->Throttle();
}

void TQzSQLRestServerDB::QueueRowsWrite(const QString& operation, const QString& table, int rows,
                                        std::function<bool()> write)
{
    if (!HasThreadPool()) {
        try {
            if (!RunInTransaction(write))
                qCWarning(lcDb) << operation << "on" << table << "of" << FFilePath << "failed";
        } catch (const std::exception& e) {
            qCWarning(lcDb) << operation << "on" << table << "of" << FFilePath << "failed:" << e.what();
        }
        return;
    }
    bool post = false;
    {
        std::lock_guard<std::mutex> g(FQueue->Lock);
        TQueuedWrite w{operation, table, 0, std::move(write), false};
        w.Rows = std::max(rows, 1);
        FQueue->Items.push_back(std::move(w));
        post = FQueue->NeedsTurn(FQueue->Items.back().Queued);
    }
    if (post)
        FQueue->PostTurn();
    FQueue->Throttle();
}

namespace {

// Runs one queued write (`run` calls it); the error text, empty when it succeeded.
QString RunQueuedWrite(const std::function<bool()>& run)
{
    try {
        if (run())
            return QString();
        return QStringLiteral("the write was refused or matched no row");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

size_t TQzSQLRestServerDB::RunQueuedWrites(std::vector<TQueuedWrite>& batch,
                                           std::chrono::steady_clock::time_point deadline, double* writeMicros)
{
    const auto started = std::chrono::steady_clock::now();
    const auto report = [this](const TQueuedWrite& w, const QString& error) {
        QzDataHooks::ReportAsyncWriteFailure({FFilePath, w.Table, w.Operation, w.Id, error});
    };
    // Alone, a write of one statement still gets a transaction of its own (the others make theirs).
    const auto runAlone = [&](size_t from) {
        for (size_t i = from; i < batch.size(); ++i) {
            TQueuedWrite& w = batch[i];
            const QString error =
                w.SingleStatement ? RunQueuedWrite([&] { return RunInTransaction(w.Write); }) : RunQueuedWrite(w.Write);
            if (!error.isEmpty())
                report(batch[i], error);
        }
    };
    // Each write of more than one statement begins its own transaction level, which inside the
    // batch's transaction is a savepoint; a write of one statement needs none, as SQLite undoes a
    // failing statement alone. Either way a failing write rolls back alone and the others stay in
    // the batch. Another process writing the same file may hold its lock past one busy time-out:
    // the worker waits longer (the caller went on long ago) rather than fail writes it
    // acknowledged.
    const auto giveUp = started + std::chrono::seconds(cQueuedLockWaitSeconds);
    if (!FBatchCacheSet && IsOpen()) {
        // A batch changes pages by the hundred. A connection with a small page cache (a folder's
        // file keeps sixteen pages) would write changed pages out in the middle of the batch, each
        // time syncing the journal first: a synced write or more per few rows, where the batch
        // should pay one at its commit. The cache may hold this many changed pages before it
        // spills; they are given back when the batch is committed.
        FBatchCacheSet = true;
        try {
            Execute(QStringLiteral("PRAGMA cache_spill=%1").arg(cBatchCacheSpillPages));
        } catch (const EQzDbError& e) {
            qCWarning(lcDb) << "Cannot set the cache spill threshold of" << FFilePath << ":" << e.what();
        }
    }
    RaiseBurstCache();
    const QString what = batch.empty() ? QString()
                                       : QStringLiteral("a batch of %1 queued writes, the first: %2 on %3")
                                             .arg(batch.size())
                                             .arg(batch.front().Operation, batch.front().Table);
    bool begun = BeginTransaction(cTransactionWaitMs, true, TQzCodePlace::Here(), what);
    while (!begun && IsOpen() && std::chrono::steady_clock::now() < giveUp)
        begun = BeginTransaction(cTransactionWaitMs, true, TQzCodePlace::Here(), what);
    if (!begun) {
        runAlone(0);
        return batch.size();
    }
    std::vector<QString> errors(batch.size());
    size_t ran = 0;
    bool lost = false;
    for (; ran < batch.size(); ++ran) {
        // Some errors (a full disk, an I/O error) make SQLite roll the whole transaction back; the
        // writes after that point must not run outside it unnoticed.
        {
            std::lock_guard<std::recursive_mutex> g(FConnLock);
            if (!FDb || sqlite3_get_autocommit(FDb)) {
                lost = true;
                break;
            }
        }
        // The commit comes at least once per time budget: what is left waits for the next batch.
        if (ran > 0 && std::chrono::steady_clock::now() >= deadline)
            break;
        errors[ran] = RunQueuedWrite(batch[ran].Write);
    }
    if (writeMicros)
        *writeMicros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count();
    const bool committed = Commit();
    for (size_t i = 0; i < ran; ++i) {
        if (!committed)
            report(batch[i],
                   errors[i].isEmpty() ? QStringLiteral("the transaction of the queued writes was lost") : errors[i]);
        else if (!errors[i].isEmpty())
            report(batch[i], errors[i]);
    }
    if (!lost)
        return ran;
    runAlone(ran);
    return batch.size();
}

void TQzSQLRestServerDB::RaiseBurstCache()
{
    if (FCacheBeforeBurst != 0 || !IsOpen())
        return;
    // A small cache keeps only the pages read last: the rows of a burst of writes, and the index
    // pages each of them changes, would be read from the file again and again, write after write,
    // batch after batch. While writes keep coming the cache may hold as many pages as a batch may
    // change; it goes back to its own size once the queue is empty.
    try {
        const int own = QueryValue(QStringLiteral("PRAGMA cache_size")).toInt();
        if (own <= 0 || own >= cBatchCacheSpillPages)
            return; // a size in kibibytes, or large enough already
        Execute(QStringLiteral("PRAGMA cache_size=%1").arg(cBatchCacheSpillPages));
        FCacheBeforeBurst = own;
    } catch (const EQzDbError& e) {
        qCWarning(lcDb) << "Cannot enlarge the page cache of" << FFilePath << ":" << e.what();
    }
}

void TQzSQLRestServerDB::EndBurstCache()
{
    if (FCacheBeforeBurst == 0)
        return;
    const int own = FCacheBeforeBurst;
    FCacheBeforeBurst = 0;
    if (!IsOpen())
        return;
    try {
        // Pages beyond the size are given back at once (none of them is changed: the batch is
        // committed).
        Execute(QStringLiteral("PRAGMA cache_size=%1").arg(own));
    } catch (const EQzDbError& e) {
        qCWarning(lcDb) << "Cannot give back the page cache of" << FFilePath << ":" << e.what();
    }
}

// ---- schema --------------------------------------------------------------------------------

QStringList TQzSQLRestServerDB::TableColumns(const QString& table)
{
    QStringList cols;
    Query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}, [&](const QVariantList& row) {
        cols << row.value(0).toString();
        return true;
    });
    return cols;
}

bool TQzSQLRestServerDB::SchemaIsCurrent()
{
    // One read of the schema table for the tables' texts and the index names. A table whose stored
    // text is the one this model creates has every column; only otherwise (a table made by an
    // older model, or grown by ALTER TABLE) are its columns listed, which costs far more.
    QHash<QString, QString> tableSql; // lower-case table -> its CREATE text
    QSet<QString> indexes;
    Query(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE type IN ('table','index')"), {},
          [&](const QVariantList& row) {
              const QString name = row.value(1).toString().toLower();
              if (row.value(0).toString() == QLatin1String("index"))
                  indexes.insert(name);
              else
                  tableSql.insert(name, row.value(2).toString());
              return true;
          });
    bool listColumns = false;
    for (const TRecordDef* def : FModel.Tables()) {
        const auto sql = tableSql.constFind(def->TableName.toLower());
        if (sql == tableSql.constEnd())
            return false;
        if (!def->IsFts && !def->IsCreateTableSql(*sql))
            listColumns = true;
    }
    // Every table's columns are the model's own unless a stored text said otherwise: then the
    // columns of all tables are listed.
    QHash<QString, QSet<QString>> columns; // lower-case table -> lower-case columns
    if (listColumns) {
        Query(QStringLiteral("SELECT m.name, p.name FROM sqlite_master m, pragma_table_info(m.name) p "
                             "WHERE m.type='table'"),
              {}, [&](const QVariantList& row) {
                  columns[row.value(0).toString().toLower()].insert(row.value(1).toString().toLower());
                  return true;
              });
    }
    for (const TRecordDef* def : FModel.Tables()) {
        const QSet<QString>* table = nullptr;
        if (listColumns) {
            const auto listed = columns.constFind(def->TableName.toLower());
            if (listed == columns.constEnd())
                return false;
            table = &*listed;
        }
        if (def->IsFts)
            continue;
        const auto hasColumn = [&](const QString& c) {
            return table ? table->contains(c.toLower()) : def->FieldIndex(c) >= 0;
        };
        if (table)
            for (const TFieldDef& f : def->Fields)
                if (!hasColumn(f.Name))
                    return false;
        for (const TIndexDef& index : def->Indexes) {
            if (index.Columns.isEmpty()
                || (index.Columns.size() == 1
                    && index.Columns.first().compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0))
                continue;
            bool columnsThere = true; // an index on a column the table lacks is never made
            for (const QString& c : index.Columns)
                columnsThere = columnsThere && hasColumn(c);
            if (columnsThere && !indexes.contains(IndexName(def->TableName, index.Columns).toLower()))
                return false;
        }
    }
    return true;
}

bool TQzSQLRestServerDB::CreateMissingTablesAndIndexes()
{
    if (SchemaIsCurrent())
        return true;
    // IMMEDIATE: the write lock is taken at the start, where SQLite waits out the busy time-out for
    // another process creating the same file. In a deferred transaction the first write comes after
    // a read, and SQLite fails at once with "database is locked" instead of waiting.
    if (!BeginTransaction(cTransactionWaitMs, true))
        return false;
    // The tables made now get their indexes in the same transaction: a new database (thousands of
    // them on a new project's first open) costs one commit instead of one per index. The indexes of
    // tables already there are made after the commit, as before, each on its own.
    std::vector<const TRecordDef*> made;
    try {
        for (const TRecordDef* def : FModel.Tables()) {
            const bool exists =
                QueryValue(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE"),
                           {def->TableName})
                    .isValid();
            if (!exists) {
                Execute(def->CreateTableSql());
                if (def->InitializeTable)
                    def->InitializeTable(*this, QString());
                def->CreateTableSpecificIndexes(*this);
                made.push_back(def);
                continue;
            }
            if (def->IsFts)
                continue;
            const QStringList have = TableColumns(def->TableName);
            for (const TFieldDef& f : def->Fields) {
                bool found = false;
                for (const QString& c : have)
                    found = found || c.compare(f.Name, Qt::CaseInsensitive) == 0;
                if (found)
                    continue;
                Execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(def->TableName, f.SqlDefinition()));
                if (def->InitializeTable)
                    def->InitializeTable(*this, f.Name);
            }
        }
        if (FNewFile && !made.empty()) {
            // A new file: stamped here rather than by a commit of its own after Open's check, and
            // its first rows (SetCreationWork) go in with its tables.
            Execute(QStringLiteral("PRAGMA application_id=%1").arg(QzRecordCodecs::CollationBuildTag));
            if (FCreationWork) {
                const std::function<void()> work = std::move(FCreationWork);
                FCreationWork = nullptr;
                work();
            }
        }
        if (!Commit())
            return false;
    } catch (...) {
        SilentRollback(true);
        throw;
    }
    for (const TRecordDef* def : FModel.Tables())
        if (std::find(made.begin(), made.end(), def) == made.end())
            def->CreateTableSpecificIndexes(*this);
    return true;
}

void TQzSQLRestServerDB::CreateAllTableSpecificIndexes()
{
    for (const TRecordDef* def : FModel.Tables())
        def->CreateTableSpecificIndexes(*this);
}

int TQzSQLRestServerDB::ReadDbSchemaVersionNum()
{
    return QueryValue(QStringLiteral("PRAGMA user_version")).toInt();
}

void TQzSQLRestServerDB::WriteDbSchemaVersionNum(int version)
{
    Execute(QStringLiteral("PRAGMA user_version=%1").arg(version));
}

bool TQzSQLRestServerDB::PerformDbStructureUpgradeIfDbVersionNumIsLow()
{
    if (ReadDbSchemaVersionNum() < GetCurrentDbSchemaVersionNum() && CreateMissingTablesAndIndexes()) {
        WriteDbSchemaVersionNum(GetCurrentDbSchemaVersionNum());
        return true;
    }
    return false;
}

// ---- statements ----------------------------------------------------------------------------

void TQzSQLRestServerDB::Query(const QString& sql, const QVariantList& params,
                               const std::function<bool(const QVariantList&)>& onRow)
{
    // One list for every row: a row of many columns is a large block, and one made and freed per
    // row of a read of thousands made the allocator sort its free lists each time. A callback that
    // keeps the list keeps a copy of its own (it is cleared, not reused, then).
    QVariantList row;
    RunQuery(sql, params, onRow ? [&](sqlite3_stmt* st) {
        const int n = sqlite3_column_count(st);
        if (row.capacity() < n)
            row.reserve(n);
        row.clear();
        for (int c = 0; c < n; ++c)
            row.append(ColumnValue(st, c));
        return onRow(row);
    } : std::function<bool(sqlite3_stmt*)>());
}

void TQzSQLRestServerDB::QueryColumns(const QString& sql, const QVariantList& params,
                                      const std::function<bool(const TQzColumns& row)>& onRow)
{
    RunQuery(sql, params, [&](sqlite3_stmt* st) { return onRow(TQzColumns(st)); });
}

void TQzSQLRestServerDB::RunQuery(const QString& sql, const QVariantList& params,
                                  const std::function<bool(sqlite3_stmt*)>& onRow)
{
    std::lock_guard<std::recursive_mutex> g(FConnLock);
    RequireOpen();
    // The bytes of the bound text and blobs; declared before the statement's guards below, so
    // they are freed only after the statement is reset and its bindings cleared.
    QVarLengthArray<QByteArray, 8> bound(params.size());
    // Binds the values and hands each row to onRow until it answers false or the rows end.
    const auto run = [&](sqlite3_stmt* st) {
        for (int i = 0; i < params.size(); ++i)
            BindValue(st, i + 1, params[i], bound[i]);
        for (;;) {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE)
                return;
            if (rc != SQLITE_ROW)
                ThrowDbError(QStringLiteral("\"%1\" failed").arg(sql));
            if (onRow && !onRow(st))
                return;
        }
    };
    sqlite3_stmt* stmt = FStatements->Items.value(sql);
    if (!stmt) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(FDb, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
            ThrowDbError(QStringLiteral("Cannot prepare \"%1\"").arg(sql));
        if (!stmt)
            return; // an empty statement
        if (FStatements->Items.size() >= 256)
            FStatements->DropIdle(); // texts made from varying column lists must not pile up
        FStatements->Items.insert(sql, stmt);
    } else if (sqlite3_stmt_busy(stmt)) {
        // The same text is being stepped further up this thread's stack (a callback that queries
        // again): use a one-off statement.
        sqlite3_stmt* own = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(FDb, text.constData(), int(text.size()), &own, nullptr) != SQLITE_OK)
            ThrowDbError(QStringLiteral("Cannot prepare \"%1\"").arg(sql));
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> holder(own, &sqlite3_finalize);
        run(own);
        return;
    }
    TStmtGuard guard(stmt);
    run(stmt);
}

// ---- TQzColumns ----------------------------------------------------------------------------

int TQzColumns::Count() const
{
    return sqlite3_column_count(FStmt);
}

QVariant TQzColumns::Value(int i) const
{
    return ColumnValue(FStmt, i);
}

qint64 TQzColumns::Int64(int i) const
{
    return sqlite3_column_int64(FStmt, i);
}

void TQzColumns::SetField(const TFieldDef& field, TQzBaseRecord& rec, int i) const
{
    // The types the columns are stored as are set straight; any other value (a column written by
    // another program) goes through the QVariant as a row of Query would.
    switch (sqlite3_column_type(FStmt, i)) {
    case SQLITE_NULL:
        if (field.SetText) {
            field.SetText(rec, QString());
            return;
        }
        if (field.SetInt) {
            field.SetInt(rec, 0);
            return;
        }
        break;
    case SQLITE_TEXT:
        if (field.SetText) {
            // The text before its length: SQLite may convert it, and the length is of the converted text.
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, i));
            field.SetText(rec, QString::fromUtf8(text, sqlite3_column_bytes(FStmt, i)));
            return;
        }
        break;
    case SQLITE_INTEGER:
        if (field.SetInt) {
            field.SetInt(rec, sqlite3_column_int64(FStmt, i));
            return;
        }
        break;
    default: break;
    }
    field.Set(rec, ColumnValue(FStmt, i));
}

void TQzSQLRestServerDB::QueryGated(const QString& sql, const QVariantList& params, bool aGate,
                                    const std::function<bool(const QVariantList& row, bool& aGate)>& onRow)
{
    std::lock_guard<std::recursive_mutex> g(FConnLock);
    RequireOpen();
    if (!FRowGateMade) {
        // Made on the first use, on this connection only: most connections never need it.
        const auto answer = [](sqlite3_context* ctx, int, sqlite3_value**) {
            sqlite3_result_int(ctx, static_cast<TQzSQLRestServerDB*>(sqlite3_user_data(ctx))->FRowGate ? 1 : 0);
        };
        if (sqlite3_create_function_v2(FDb, "RowGate", 0, SQLITE_UTF8 | SQLITE_DIRECTONLY, this, answer, nullptr,
                                       nullptr, nullptr)
            != SQLITE_OK)
            ThrowDbError(QStringLiteral("Cannot register RowGate()"));
        FRowGateMade = true;
    }
    // A gated query inside another one's row (same thread) leaves the outer gate as it found it.
    struct TRestore
    {
        bool& Gate;
        bool Was;
        ~TRestore() { Gate = Was; }
    } restore{FRowGate, FRowGate};
    FRowGate = aGate;
    Query(sql, params, [&](const QVariantList& row) {
        bool gate = FRowGate;
        const bool more = onRow(row, gate);
        FRowGate = gate;
        return more;
    });
}

QVariant TQzSQLRestServerDB::QueryValue(const QString& sql, const QVariantList& params)
{
    QVariant out;
    Query(sql, params, [&](const QVariantList& row) {
        out = row.value(0);
        if (!out.isValid())
            out = QVariant(QMetaType::fromType<QString>()); // a NULL in a found row still counts as found
        return false;
    });
    return out;
}

void TQzSQLRestServerDB::QueryInSlices(const QString& select, const QString& key,
                                       const std::function<bool(const QVariantList&)>& onRow, int slice)
{
    slice = std::max(slice, 1);
    const QString sql = select + QStringLiteral(" WHERE ") + key + QStringLiteral(" > ? ORDER BY ") + key
        + QStringLiteral(" LIMIT ") + QString::number(slice);
    QVariant after = std::numeric_limits<qint64>::min();
    QList<QVariantList> rows;
    rows.reserve(slice);
    for (;;) {
        rows.clear();
        Query(sql, {after}, [&rows](const QVariantList& row) {
            rows.append(row);
            return true;
        });
        for (const QVariantList& row : rows)
            if (onRow && !onRow(row))
                return;
        if (rows.size() < slice)
            return;
        after = rows.constLast().value(0);
    }
}

int TQzSQLRestServerDB::Execute(const QString& sql, const QVariantList& params)
{
    std::lock_guard<std::recursive_mutex> g(FConnLock);
    Query(sql, params, nullptr);
    return sqlite3_changes(FDb);
}

bool TQzSQLRestServerDB::ExecMultiSQL(const QString& text, const QString& delimiter)
{
    for (const QString& piece : text.split(delimiter)) {
        const QString sql = piece.trimmed();
        if (!sql.isEmpty())
            Execute(sql);
    }
    return true;
}

// ---- transactions --------------------------------------------------------------------------

namespace {

/// The thread's name as the system knows it (pool workers name themselves after their pool), and
/// whether it is the main thread.
QString ThreadDescription(pthread_t thread, bool isMain)
{
    char name[64] = {};
    if (pthread_getname_np(thread, name, sizeof name) != 0)
        name[0] = 0;
    QString out = QStringLiteral("thread \"%1\"").arg(QString::fromLocal8Bit(name));
    if (isMain)
        out += QStringLiteral(" (the main thread)");
    return out;
}

/// "file.cpp:123 in Function": the place in the code a transaction was begun from.
QString PlaceDescription(const TQzCodePlace& where)
{
    const QString file = QString::fromUtf8(where.File);
    return QStringLiteral("%1:%2 in %3")
        .arg(file.mid(file.lastIndexOf(u'/') + 1))
        .arg(where.Line)
        .arg(QString::fromUtf8(where.Function));
}

bool IsMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

} // namespace

bool TQzSQLRestServerDB::TTransactionLock::TryLockFor(int ms, const TQzCodePlace& where, const QString& what,
                                                      QString* holder)
{
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock<std::mutex> g(FLock);
    if (FCount > 0 && FOwner == me) {
        ++FCount;
        return true;
    }
    ++FWaiters;
    const bool free = FFree.wait_for(g, std::chrono::milliseconds(ms), [this] { return FCount == 0; });
    --FWaiters;
    if (!free) {
        if (holder) {
            const auto held =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - FSince);
            *holder = QStringLiteral("held for %1 ms by %2, begun at %3")
                          .arg(held.count())
                          .arg(ThreadDescription(FOwnerThread, FOwnerIsMain), PlaceDescription(FWhere));
            if (!FWhat.isEmpty())
                *holder += QStringLiteral(" for ") + FWhat;
        }
        return false;
    }
    FOwner = me;
    FCount = 1;
    FOwnerThread = pthread_self();
    FOwnerIsMain = IsMainThread();
    FWhere = where;
    FWhat = what;
    FSince = std::chrono::steady_clock::now();
    return true;
}

int TQzSQLRestServerDB::TTransactionLock::Waiters() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FWaiters;
}

void TQzSQLRestServerDB::TTransactionLock::Unlock()
{
    {
        std::lock_guard<std::mutex> g(FLock);
        if (--FCount > 0)
            return;
        FOwner = std::thread::id();
        FWhat.clear();
    }
    FFree.notify_one();
}

bool TQzSQLRestServerDB::TransactionBeginWait(int waitMs, int, TQzCodePlace where)
{
    // Every transaction here is one that writes, and the file may be shared with another process:
    // the write lock is taken at the start (IMMEDIATE), where SQLite waits out the busy time-out.
    // A deferred transaction that has read first cannot wait for the lock later (SQLite fails at
    // once with "database is locked" to avoid a deadlock), so two programs on one project lost
    // queued saves.
    return BeginTransaction(waitMs, true, where);
}

namespace {
thread_local QString tLastWriteFailure;
} // namespace

QString TQzSQLRestServerDB::LastWriteFailure()
{
    return tLastWriteFailure;
}

void TQzSQLRestServerDB::ClearLastWriteFailure()
{
    tLastWriteFailure.clear();
}

bool TQzSQLRestServerDB::BeginTransaction(int waitMs, bool immediate, TQzCodePlace where, const QString& what)
{
    if (!FDb) {
        tLastWriteFailure = QStringLiteral("%1 is not open").arg(FFilePath);
        return false;
    }
    waitMs = qBound(0, waitMs, 10000);
    QString holder;
    if (!FTransLock.TryLockFor(waitMs, where, what, &holder)) {
        tLastWriteFailure = QStringLiteral("another thread's transaction on %1 did not end within %2 ms (%3)")
                                .arg(FFilePath)
                                .arg(waitMs)
                                .arg(holder);
        qCWarning(lcDb).noquote() << "Cannot begin a transaction at" << PlaceDescription(where) << "in"
                                  << ThreadDescription(pthread_self(), IsMainThread()) + QStringLiteral(":")
                                  << tLastWriteFailure;
        return false;
    }
    // Held by this thread now (possibly again).
    try {
        if (FTransDepth == 0) {
            EndReadOnce(true); // the reads of a file read once end before anything is written
            Execute(immediate ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
        } else {
            Execute(QStringLiteral("SAVEPOINT qz_level%1").arg(FTransDepth));
        }
    } catch (const std::exception& e) {
        tLastWriteFailure = FFilePath + QStringLiteral(": ") + QString::fromUtf8(e.what());
        qCWarning(lcDb) << "Cannot begin a transaction on" << FFilePath << ":" << e.what();
        FTransLock.Unlock();
        return false;
    }
    ++FTransDepth;
    FTransOwner.store(std::this_thread::get_id());
    return true;
}

bool TQzSQLRestServerDB::InTransaction() const
{
    return FTransOwner.load() == std::this_thread::get_id();
}

bool TQzSQLRestServerDB::Commit()
{
    if (!InTransaction())
        throw EQzDbError(QStringLiteral("Commit without a transaction of this thread on ") + FFilePath);
    bool ok = true;
    const int level = FTransDepth - 1;
    try {
        if (level == 0)
            Execute(QStringLiteral("COMMIT"));
        else
            Execute(QStringLiteral("RELEASE qz_level%1").arg(level));
    } catch (const std::exception& e) {
        tLastWriteFailure = FFilePath + QStringLiteral(": ") + QString::fromUtf8(e.what());
        qCWarning(lcDb) << "Commit failed on" << FFilePath << ":" << e.what();
        ok = false;
        try {
            if (level == 0)
                Execute(QStringLiteral("ROLLBACK"));
            else
                ExecMultiSQL(QStringLiteral("ROLLBACK TO qz_level%1;RELEASE qz_level%1").arg(level));
        } catch (...) {}
    }
    FTransDepth = level;
    if (level == 0)
        FTransOwner.store(std::thread::id());
    FTransLock.Unlock();
    return ok;
}

void TQzSQLRestServerDB::SilentRollback(bool noExceptions)
{
    if (!InTransaction()) {
        if (noExceptions)
            return;
        throw EQzDbError(QStringLiteral("Rollback without a transaction of this thread on ") + FFilePath);
    }
    const int level = FTransDepth - 1;
    std::exception_ptr error;
    try {
        if (level == 0)
            Execute(QStringLiteral("ROLLBACK"));
        else
            ExecMultiSQL(QStringLiteral("ROLLBACK TO qz_level%1;RELEASE qz_level%1").arg(level));
    } catch (...) {
        error = std::current_exception();
    }
    FTransDepth = level;
    if (level == 0)
        FTransOwner.store(std::thread::id());
    FTransLock.Unlock();
    if (error && !noExceptions)
        std::rethrow_exception(error);
}

void TQzSQLRestServerDB::WrapWithTransaction(const std::function<void()>& proc, TQzCodePlace where)
{
    if (!TransactionBeginWait(cTransactionWaitMs, 100, where))
        throw EQzDbError(QStringLiteral("Cannot begin a transaction on ") + FFilePath);
    try {
        proc();
    } catch (...) {
        SilentRollback(true);
        throw;
    }
    if (!Commit())
        throw EQzDbError(QStringLiteral("Cannot commit on ") + FFilePath);
}

void TQzSQLRestServerDB::EnableDetailedLogsForDebugging(const QString& folder, int)
{
    // Statements are written and flushed as they run, so the flush interval has nothing to do.
    std::lock_guard<std::mutex> g(gTraceLock);
    QDir().mkpath(folder);
    delete gTraceFile;
    gTraceFolder = folder;
    gTraceFile = new QFile(QDir(folder).filePath(
        QStringLiteral("sql-%1.log").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")))));
    if (!gTraceFile->open(QIODevice::Append | QIODevice::Text)) {
        delete gTraceFile;
        gTraceFile = nullptr;
    }
}

// ---- row writes ----------------------------------------------------------------------------

qint64 TQzSQLRestServerDB::DoAdd(TQzBaseRecord& rec, bool keepId, bool retryOnIdClash, const char* onConflict)
{
    const TRecordDef& def = rec.Def();
    RequireModel(def);
    const qint64 now = QzRecordCodecs::TimeLogNowUtc();
    QVariantList params;
    QString cols;
    QString marks;
    if (keepId && rec.HasValidId()) {
        cols = def.IdColumnSql();
        marks = QStringLiteral("?");
        params << rec.ID;
    }
    for (const TFieldDef& f : def.Fields) {
        if (f.Kind == TFieldKind::ModTime || f.Kind == TFieldKind::CreateTime)
            f.Set(rec, now);
        if (!cols.isEmpty()) {
            cols += QLatin1Char(',');
            marks += QLatin1Char(',');
        }
        cols += f.Name;
        marks += QLatin1Char('?');
        params << f.Get(rec);
    }
    const QString verb =
        onConflict ? QStringLiteral("INSERT OR ") + QLatin1String(onConflict) : QStringLiteral("INSERT");
    const QString sql = QStringLiteral("%1 INTO %2 (%3) VALUES (%4)").arg(verb, def.TableName, cols, marks);
    std::lock_guard<std::recursive_mutex> g(FConnLock);
    // A time-based id may repeat one stored by an earlier run (clock set back) or by another
    // process that drew in the same second: draw again until a free one is found. Every draw is
    // larger than the last, so this ends past the ids already stored.
    for (;;) {
        try {
            Execute(sql, params);
            break;
        } catch (const EQzDbError&) {
            if (!retryOnIdClash || sqlite3_extended_errcode(FDb) != SQLITE_CONSTRAINT_PRIMARYKEY)
                throw;
            rec.ID = rec.GenerateID();
            params[0] = rec.ID;
        }
    }
    return keepId && rec.HasValidId() ? rec.ID : qint64(sqlite3_last_insert_rowid(FDb));
}

std::shared_ptr<const TQzSQLRestServerDB::TUpdatePlan> TQzSQLRestServerDB::UpdatePlan(const TRecordDef& def,
                                                                                      const QString& fieldsCsv,
                                                                                      bool setModTime)
{
    {
        // Updates come in runs of one column list: the last plan is taken without making its key.
        std::lock_guard<std::mutex> g(FPlanLock);
        if (FLastPlan && FLastPlan->Def == &def && FLastPlanStamped == setModTime && FLastPlanFields == fieldsCsv)
            return FLastPlan;
    }
    const QString key = QString::number(quintptr(&def), 16) + QLatin1Char(setModTime ? '+' : '-') + fieldsCsv;
    const auto remember = [&](const std::shared_ptr<const TUpdatePlan>& plan) {
        FLastPlan = plan;
        FLastPlanFields = fieldsCsv;
        FLastPlanStamped = setModTime;
    };
    {
        std::lock_guard<std::mutex> g(FPlanLock);
        if (const auto it = FUpdatePlans.constFind(key); it != FUpdatePlans.constEnd()) {
            remember(*it);
            return *it;
        }
    }
    auto plan = std::make_shared<TUpdatePlan>();
    plan->Def = &def;
    plan->Columns = def.FieldsFromCsv(fieldsCsv);
    if (setModTime) {
        for (const TFieldDef& f : def.Fields) {
            if (f.Kind != TFieldKind::ModTime)
                continue;
            const auto at = std::find(plan->Columns.begin(), plan->Columns.end(), &f);
            plan->Stamped.push_back(size_t(at - plan->Columns.begin()));
            if (at == plan->Columns.end())
                plan->Columns.push_back(&f);
        }
    }
    if (!plan->Columns.empty()) {
        QString set;
        for (const TFieldDef* f : plan->Columns) {
            if (!set.isEmpty())
                set += QLatin1Char(',');
            set += f->Name + QStringLiteral("=?");
        }
        plan->Sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3=?").arg(def.TableName, set, def.IdColumnSql());
    }
    std::lock_guard<std::mutex> g(FPlanLock);
    if (FUpdatePlans.size() >= 256)
        FUpdatePlans.clear(); // lists made up on the fly must not pile up
    FUpdatePlans.insert(key, plan);
    remember(plan);
    return plan;
}

bool TQzSQLRestServerDB::DoUpdate(TQzBaseRecord& rec, const TUpdatePlan& plan)
{
    RequireModel(*plan.Def);
    if (!rec.HasValidId())
        return false;
    if (!plan.Stamped.empty()) {
        const qint64 now = QzRecordCodecs::TimeLogNowUtc();
        for (size_t i : plan.Stamped)
            plan.Columns[i]->Set(rec, now);
    }
    if (plan.Sql.isEmpty())
        return true;
    QVariantList params;
    params.reserve(qsizetype(plan.Columns.size()) + 1);
    for (const TFieldDef* f : plan.Columns)
        params << f->Get(rec);
    params << rec.ID;
    return Execute(plan.Sql, params) > 0;
}

bool TQzSQLRestServerDB::DoUpdateValues(const TUpdatePlan& plan, QVariantList& values)
{
    RequireModel(*plan.Def);
    if (values.isEmpty() || values.constLast().toLongLong() <= 0)
        return false;
    if (!plan.Stamped.empty()) {
        // As a record stamped now would give it.
        const QVariant now = QVariant::fromValue(qint64(QzRecordCodecs::TimeLogNowUtc()));
        for (size_t i : plan.Stamped)
            values[qsizetype(i)] = now;
    }
    if (plan.Sql.isEmpty())
        return true;
    return Execute(plan.Sql, values) > 0;
}

bool TQzSQLRestServerDB::DoDelete(const TRecordDef& def, qint64 id)
{
    RequireModel(def);
    return Execute(QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(def.TableName, def.IdColumnSql()), {id}) > 0;
}

bool TQzSQLRestServerDB::RunInTransaction(const std::function<bool()>& work, TQzCodePlace where)
{
    if (!TransactionBeginWait(cTransactionWaitMs, 100, where))
        return false;
    bool ok = false;
    try {
        ok = work();
    } catch (...) {
        SilentRollback(true);
        throw;
    }
    if (!ok) {
        SilentRollback(true);
        return false;
    }
    return Commit();
}

qint64 TQzSQLRestServerDB::AddInTransaction(TQzBaseRecord& rec, bool keepId, bool retryOnIdClash)
{
    qint64 id = 0;
    const bool ok = RunInTransaction([&] {
        id = DoAdd(rec, keepId, retryOnIdClash);
        return id > 0;
    });
    return ok ? id : 0;
}

bool TQzSQLRestServerDB::UpdateInTransaction(TQzBaseRecord& rec, const TUpdatePlan& plan)
{
    return RunInTransaction([&] { return DoUpdate(rec, plan); });
}

void TQzSQLRestServerDB::EnqueueUpdate(const TQzBaseRecord& rec, std::shared_ptr<const TUpdatePlan> plan)
{
    // The values of the columns written are taken now (the caller may change the record at once),
    // not a copy of the whole record; the id travels last, as the statement binds it.
    QVariantList values;
    values.reserve(qsizetype(plan->Columns.size()) + 1);
    for (const TFieldDef* f : plan->Columns)
        values << OwnedValue(f->Get(rec));
    values << rec.ID;
    Enqueue(
        QStringLiteral("update"), rec.Def().TableName, rec.ID,
        [this, plan = std::move(plan), values]() mutable { return DoUpdateValues(*plan, values); }, true);
}

bool TQzSQLRestServerDB::DeleteInTransaction(const TRecordDef& def, const TQzIdList& ids, bool requireChange)
{
    return RunInTransaction([&] {
        bool ok = true;
        for (qint64 id : ids) {
            const bool deleted = DoDelete(def, id);
            ok = ok && (deleted || !requireChange);
        }
        return ok;
    });
}

qint64 TQzSQLRestServerDB::AddSingleRecordToDb(TQzBaseRecord& rec, bool asyncSave)
{
    RequireModel(rec.Def());
    const bool generated = !rec.HasValidId();
    if (generated)
        rec.ID = rec.GenerateID();
    if (asyncSave && HasThreadPool()) {
        // The caller keeps the id answered now and writes by it later: it must not be one another
        // process or an earlier run has stored already, so it is checked (and drawn again) here.
        if (generated) {
            const QString taken =
                QStringLiteral("SELECT 1 FROM %1 WHERE %2=?").arg(rec.Def().TableName, rec.Def().IdColumnSql());
            while (QueryValue(taken, {rec.ID}).isValid())
                rec.ID = rec.GenerateID();
        }
        std::shared_ptr<TQzBaseRecord> copy(rec.CloneAsNewCopy());
        Enqueue(QStringLiteral("add"), rec.Def().TableName, rec.ID, [this, copy, generated] {
            const qint64 drawn = copy->ID;
            const qint64 id = AddInTransaction(*copy, true, generated);
            if (id > 0 && id != drawn)
                qCWarning(lcDb) << "A row queued for" << copy->Def().TableName << "as" << drawn << "was stored as" << id
                                << "(the id was taken meanwhile)";
            return id > 0;
        });
        return rec.ID;
    }
    return AddInTransaction(rec, true, generated);
}

bool TQzSQLRestServerDB::UpdateSingleRecord(TQzBaseRecord& rec, const QString& fieldsCsv, bool asyncSave)
{
    auto plan = UpdatePlan(rec.Def(), fieldsCsv, true); // a bad column name fails here, in the caller's thread
    if (asyncSave && HasThreadPool()) {
        EnqueueUpdate(rec, std::move(plan));
        return true;
    }
    return UpdateInTransaction(rec, *plan);
}

bool TQzSQLRestServerDB::DeleteSingleRecord(const TRecordDef& def, qint64 id, bool asyncSave)
{
    RequireModel(def);
    if (asyncSave && HasThreadPool()) {
        const TRecordDef* d = &def;
        Enqueue(QStringLiteral("delete"), def.TableName, id,
                [this, d, id] { return DeleteInTransaction(*d, {id}, true); });
        return true;
    }
    return DeleteInTransaction(def, {id}, true);
}

qint64 TQzSQLRestServerDB::BatchAddSingleRecord(TQzBaseRecord& rec, bool genIdBeforeSend, bool asyncSave)
{
    RequireModel(rec.Def());
    if (asyncSave && HasThreadPool()) {
        std::shared_ptr<TQzBaseRecord> copy(rec.CloneAsNewCopy());
        const qint64 idNow = rec.ID;
        Enqueue(QStringLiteral("add"), rec.Def().TableName, idNow, [this, copy, genIdBeforeSend] {
            const bool generate = genIdBeforeSend && !copy->HasValidId();
            if (generate)
                copy->ID = copy->GenerateID();
            return AddInTransaction(*copy, true, generate) > 0;
        });
        return idNow;
    }
    const bool generate = genIdBeforeSend && !rec.HasValidId();
    if (generate)
        rec.ID = rec.GenerateID();
    // A batch reports a refused row as 0, it does not raise.
    try {
        return AddInTransaction(rec, true, generate);
    } catch (const EQzDbError& e) {
        tLastWriteFailure = FFilePath + QStringLiteral(": ") + e.Message();
        qCWarning(lcDb) << "Batch add to" << rec.Def().TableName << "failed:" << e.what();
        return 0;
    }
}

bool TQzSQLRestServerDB::BatchUpdateSingleRecord(TQzBaseRecord& rec, const QString& fieldsCsv,
                                                 bool doNotUpdateAutoComputedFields, bool asyncSave)
{
    const bool setModTime = !doNotUpdateAutoComputedFields;
    auto plan = UpdatePlan(rec.Def(), fieldsCsv, setModTime);
    if (asyncSave && HasThreadPool()) {
        EnqueueUpdate(rec, std::move(plan));
        return true;
    }
    try {
        return UpdateInTransaction(rec, *plan);
    } catch (const EQzDbError& e) {
        tLastWriteFailure = FFilePath + QStringLiteral(": ") + e.Message();
        qCWarning(lcDb) << "Batch update of" << rec.Def().TableName << "failed:" << e.what();
        return false;
    }
}

bool TQzSQLRestServerDB::BatchDeleteSingleRecord(const TQzBaseRecord& rec, bool asyncSave)
{
    try {
        return DeleteSingleRecord(rec.Def(), rec.ID, asyncSave);
    } catch (const EQzDbError& e) {
        qCWarning(lcDb) << "Batch delete from" << rec.Def().TableName << "failed:" << e.what();
        return false;
    }
}

bool TQzSQLRestServerDB::BatchDeleteMultipleRecords(const TRecordDef& def, const TQzIdList& ids, bool asyncSave)
{
    RequireModel(def);
    if (ids.isEmpty())
        return false;
    if (asyncSave && HasThreadPool()) {
        const TRecordDef* d = &def;
        const TQzIdList copy = ids; // taken now: the caller may change or free its list
        Enqueue(QStringLiteral("delete"), def.TableName, ids.first(),
                [this, d, copy] { return DeleteInTransaction(*d, copy, false); });
        return true;
    }
    try {
        return DeleteInTransaction(def, ids, false);
    } catch (const EQzDbError& e) {
        qCWarning(lcDb) << "Batch delete from" << def.TableName << "failed:" << e.what();
        return false;
    }
}

bool TQzSQLRestServerDB::TransDeleteRecords(const TRecordDef& def, const QString& where, const QVariantList& params)
{
    RequireModel(def);
    if (!TransactionBeginWait(cTransactionWaitMs))
        return false;
    try {
        Execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(def.TableName, where), params);
    } catch (const EQzDbError& e) {
        qCWarning(lcDb) << "Delete from" << def.TableName << "failed:" << e.what();
        SilentRollback(true);
        return false;
    }
    return Commit();
}

bool TQzSQLRestServerDB::SendBatch(TQzBatch& batch)
{
    batch.FResults.clear();
    if (batch.FItems.empty())
        return true;
    if (!TransactionBeginWait(cTransactionWaitMs))
        return false;
    bool ok = true;
    try {
        for (TQzBatch::TItem& item : batch.FItems) {
            qint64 result = 0;
            switch (item.Op) {
            case TQzBatch::TItem::Add: result = DoAdd(*item.Rec, true, item.RedrawId); break;
            case TQzBatch::TItem::Update:
                result = DoUpdate(*item.Rec, *UpdatePlan(item.Rec->Def(), item.Fields, item.SetModTime)) ? 1 : 0;
                break;
            case TQzBatch::TItem::Put:
                result = DoAdd(*item.Rec, true, false, item.Replace ? "REPLACE" : "IGNORE");
                break;
            case TQzBatch::TItem::Delete: result = DoDelete(*item.Def, item.Id) ? 1 : 0; break;
            }
            batch.FResults << result;
            ok = ok && result > 0;
        }
    } catch (const EQzDbError& e) {
        qCWarning(lcDb) << "Batch on" << FFilePath << "failed:" << e.what();
        SilentRollback(true);
        return false;
    }
    if (!ok) {
        SilentRollback(true);
        return false;
    }
    return Commit();
}

// ---- reads ---------------------------------------------------------------------------------

bool TQzSQLRestServerDB::RetrieveWhere(TQzBaseRecord& rec, const QString& where, const QVariantList& params,
                                       const QString& fieldsCsv)
{
    const TRecordDef& def = rec.Def();
    RequireModel(def);
    const auto fields = def.FieldsFromCsv(fieldsCsv);
    QString sql = QStringLiteral("SELECT ") + def.IdColumnSql();
    for (const TFieldDef* f : fields)
        sql += QLatin1Char(',') + f->Name;
    sql += QStringLiteral(" FROM ") + def.TableName;
    if (!where.trimmed().isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    bool found = false;
    Query(sql, params, [&](const QVariantList& row) {
        rec.ID = row.value(0).toLongLong();
        for (size_t i = 0; i < fields.size(); ++i)
            fields[i]->Set(rec, row.value(int(i) + 1));
        found = true;
        return false;
    });
    return found;
}

bool TQzSQLRestServerDB::Retrieve(const QVariant& value, TQzBaseRecord& rec, const QString& fieldsCsv,
                                  const QString& column)
{
    const TRecordDef& def = rec.Def();
    if (!def.IsColumn(column))
        throw EQzRecordError(QStringLiteral("Table %1 has no column \"%2\"").arg(def.TableName, column));
    const QString name = def.HasField(column) ? def.Field(column)->Name : def.IdColumnSql();
    return RetrieveWhere(rec, name + QStringLiteral("=? LIMIT 1"), {value}, fieldsCsv);
}

// ---- options -------------------------------------------------------------------------------

bool TQzSQLRestServerDB::ReadStringOption(const QString& key, QString& value)
{
    value.clear();
    std::unique_ptr<TSQLQzOptionRecord> rec = TSQLQzOptionRecord::AllocFromPool();
    const bool found =
        RetrieveWhere(*rec, QStringLiteral("OptionId = ? LIMIT 1"), {key}, QStringLiteral("OptionValue"));
    if (found)
        value = rec->OptionValue;
    TSQLQzOptionRecord::ReturnToPool(std::move(rec));
    return found;
}

bool TQzSQLRestServerDB::ReadIntegerOption(const QString& key, qint64& value)
{
    QString text;
    value = 0;
    if (!ReadStringOption(key, text))
        return false;
    value = text.trimmed().toLongLong();
    return true;
}

bool TQzSQLRestServerDB::ReadBoolOption(const QString& key, bool& value)
{
    qint64 n = 0;
    value = false;
    if (!ReadIntegerOption(key, n))
        return false;
    value = n == 1;
    return true;
}

bool TQzSQLRestServerDB::SaveStringOption(const QString& key, const QString& value, bool asyncSave)
{
    RequireModel(TSQLQzOptionRecord::RecordDef());
    // One statement, so two quick saves of a new key cannot both insert.
    auto upsert = [this, key, value] {
        return RunInTransaction([&] {
            Execute(QStringLiteral("INSERT INTO QzOptionRecord (ID,OptionId,OptionValue) VALUES (?,?,?) "
                                   "ON CONFLICT(OptionId) DO UPDATE SET OptionValue=excluded.OptionValue"),
                    {TSQLQzOptionRecord::GenerateUID(), key, value});
            return true;
        });
    };
    if (asyncSave && HasThreadPool()) {
        Enqueue(QStringLiteral("option"), QStringLiteral("QzOptionRecord"), 0, upsert);
        return true;
    }
    try {
        return upsert();
    } catch (const EQzDbError& e) {
        qCWarning(lcDb) << "Saving option" << key << "failed:" << e.what();
        return false;
    }
}

bool TQzSQLRestServerDB::SaveIntegerOption(const QString& key, qint64 value)
{
    return SaveStringOption(key, QString::number(value), true);
}

bool TQzSQLRestServerDB::SaveBoolOption(const QString& key, bool value)
{
    return SaveIntegerOption(key, value ? 1 : 0);
}

// ---- TQzBatch ------------------------------------------------------------------------------

TQzBatch::~TQzBatch() = default;

void TQzBatch::Add(const TQzBaseRecord& rec, bool redrawIdOnClash)
{
    TItem item{TItem::Add, rec.CloneAsNewCopy(), &rec.Def(), rec.ID, QString(), true, false};
    item.RedrawId = redrawIdOnClash && rec.HasValidId();
    FItems.push_back(std::move(item));
}

void TQzBatch::Update(const TQzBaseRecord& rec, const QString& fieldsCsv, bool setModTime)
{
    rec.Def().FieldsFromCsv(fieldsCsv);
    TItem item{TItem::Update, rec.CloneAsNewCopy(), &rec.Def(), rec.ID, fieldsCsv, setModTime, false};
    FItems.push_back(std::move(item));
}

void TQzBatch::Put(const TQzBaseRecord& rec, bool replaceStored)
{
    if (!rec.HasValidId())
        throw EQzRecordError(QStringLiteral("A row of %1 put without an id").arg(rec.Def().TableName));
    TItem item{TItem::Put, rec.CloneAsNewCopy(), &rec.Def(), rec.ID, QString(), true, false};
    item.Replace = replaceStored;
    FItems.push_back(std::move(item));
}

void TQzBatch::Delete(const TRecordDef& def, qint64 id)
{
    TItem item{TItem::Delete, nullptr, &def, id, QString(), true, false};
    FItems.push_back(std::move(item));
}

// ---- TQzDbList -----------------------------------------------------------------------------

TQzDbList::~TQzDbList()
{
    if (FOwns)
        qDeleteAll(FItems);
}

void TQzDbList::QueryMultiDb(const TRecordDef& def, const QString& where, const TQueryCallback& callback,
                             const QString& fieldsCsv, const QVariantList& params)
{
    std::unique_ptr<TQzBaseRecord> rec = def.Factory();
    for (TQzSQLRestServerDB* db : std::as_const(FItems)) {
        rec->FillClose();
        if (!db || !db->Model().Contains(def))
            continue;
        if (!rec->FillPrepare(*db, where, params, fieldsCsv))
            continue;
        if (!callback(*rec, *db, db->FolderPath()))
            break;
    }
}

// ---- options and column layout records -----------------------------------------------------

const TRecordDef& TSQLQzOptionRecord::RecordDef()
{
    static const TRecordDef def =
        TRecordDefBuilder<TSQLQzOptionRecord>(QStringLiteral("QzOptionRecord"), TQzBaseRecord::RecordDef())
            .Text("OptionId", &TSQLQzOptionRecord::OptionId)
            .Text("OptionValue", &TSQLQzOptionRecord::OptionValue)
            .Index({QStringLiteral("OptionId")}, true)
            .Build();
    return def;
}

void TQzColumnInfo::WriteJsonMembers(TJson& obj) const
{
    JsonPut(obj, "Visible", FVisible, true);
    JsonPut(obj, "NewPosition", qint64(NewPosition()), qint64(-1));
    JsonPut(obj, "NewSize", qint64(NewSize()), qint64(-1));
}

void TQzColumnInfo::ReadJsonMembers(const TJson& obj)
{
    FVisible = JsonGetBool(obj, "Visible", true);
    FNewPosition = int(JsonGetInt(obj, "NewPosition", -1));
    FNewSize = int(JsonGetInt(obj, "NewSize", -1));
}

std::unique_ptr<TQzJsonObject> TQzColumnInfo::CloneJsonObject() const
{
    return std::make_unique<TQzColumnInfo>(*this);
}

void TQzColumnInfo::RegisterJsonClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QzJsonRegistry::RegisterClass(QStringLiteral("TQzColumnInfo"),
                                      [] { return std::make_unique<TQzColumnInfo>(); });
    });
}

TQzColumnInfo* TQzColumnInfoList::AddInfo()
{
    auto info = std::make_unique<TQzColumnInfo>();
    TQzColumnInfo* raw = info.get();
    Add(std::move(info));
    return raw;
}

const TRecordDef& TSQLColumnInfoGroup::RecordDef()
{
    TQzColumnInfo::RegisterJsonClass();
    static const TRecordDef def =
        TRecordDefBuilder<TSQLColumnInfoGroup>(QStringLiteral("ColumnInfoGroup"), TQzBaseRecord::RecordDef())
            .Text("GroupId", &TSQLColumnInfoGroup::GroupId)
            .Json("ColumnInfoList", &TSQLColumnInfoGroup::ColumnInfoList)
            .Index({QStringLiteral("GroupId")}, true)
            .Build();
    return def;
}

quint64 QzDbCommits::OnThisThread()
{
    return tCommits;
}
