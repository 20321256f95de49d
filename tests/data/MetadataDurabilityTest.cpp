// Metadata that must not be lost: ids drawn by two processes or two runs on one file, databases
// created by two processes at once, folders whose names differ only in case, and asynchronous saves
// of a process killed in the middle of a burst. The runs of more than one process start this test
// program again as a child (DataChild.Run with QUIRE_TEST_CHILD set), each bounded in time.

#include "DataTestUtils.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/QzDataHooks.h"
#include "foundation/QzThreadPool.h"
#include "TestUtils.h"
#include "DataTestHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QHash>
#include <QProcessEnvironment>
#include <QSet>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace DataTest;

namespace {

qint64 MonotonicMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// This program again, running DataChild.Run in the given mode on `file`.
std::unique_ptr<QProcess> StartChild(const QString& mode, const QString& file, const QString& arg = QString())
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUIRE_TEST_CHILD"), mode);
    env.insert(QStringLiteral("QUIRE_TEST_CHILD_FILE"), file);
    env.insert(QStringLiteral("QUIRE_TEST_CHILD_ARG"), arg);
    p->setProcessEnvironment(env);
    p->setProgram(QCoreApplication::applicationFilePath());
    p->setArguments({QStringLiteral("--gtest_filter=DataChild.Run")});
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->start();
    return p;
}

// A child's metadata database on `file`, its queued writes run by one worker, as the program's
// database pool runs them.
struct TChildDb
{
    // The child watches its connection's commits (see TCommitReporter).
    struct TWatchedDb : TMetadataDb
    {
        using TMetadataDb::Handle;
    };
    TQzThreadPool Pool;
    TWatchedDb Db;
    explicit TChildDb(const QString& file)
    {
        Pool.SetMaxThreadCount(1);
        Pool.SetMinRunningThreadCount(1);
        Db.Open(file);
        Db.SetThreadPool(&Pool);
    }
};

// Tells the test when the writer commits: "c <n>" on stdout as each commit of the connection
// begins, n being how many of the burst's row changes (`op` on FileMeta) it makes lasting. The
// writes run in the order they were queued, so the first n saves are then taken; and a commit
// only begins once the one before it has ended (on disk), so every "c" line but the last of the
// child's says what is certainly stored.
class TCommitReporter
{
public:
    TCommitReporter(sqlite3* db, int op) : FDb(db), FOp(op)
    {
        sqlite3_update_hook(FDb, &TCommitReporter::OnChange, this);
        sqlite3_commit_hook(FDb, &TCommitReporter::OnCommit, this);
    }
    ~TCommitReporter()
    {
        sqlite3_update_hook(FDb, nullptr, nullptr);
        sqlite3_commit_hook(FDb, nullptr, nullptr);
    }
    TCommitReporter(const TCommitReporter&) = delete;
    TCommitReporter& operator=(const TCommitReporter&) = delete;

private:
    static void OnChange(void* self, int op, const char*, const char* table, sqlite3_int64)
    {
        auto* r = static_cast<TCommitReporter*>(self);
        if (op == r->FOp && std::strcmp(table, "FileMeta") == 0)
            ++r->FChanges;
    }
    static int OnCommit(void* self)
    {
        auto* r = static_cast<TCommitReporter*>(self);
        const QByteArray line = "c " + QByteArray::number(r->FChanges.load()) + '\n';
        [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, line.constData(), size_t(line.size()));
        return 0;
    }
    sqlite3* const FDb;
    const int FOp;
    std::atomic<qint64> FChanges{0};
};

// Says on stdout that save `i` was acknowledged: "<i> <monotonic µs>", in one write, so that the
// line is out before the next save starts.
bool Acknowledge(int i)
{
    const QByteArray line = QByteArray::number(i) + ' ' + QByteArray::number(MonotonicMicros()) + '\n';
    return ::write(STDOUT_FILENO, line.constData(), size_t(line.size())) == line.size();
}

// After a burst: the child waits to be killed.
int WaitToBeKilled()
{
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {}
    return 0;
}

// Asynchronous creates of `count` rows named "<prefix><i>.docx", then an asynchronous update of
// each by the id its create answered (PageDescription = the name): a row stored under another id
// than the one answered, or an update reaching a row of the other process, shows in the file.
int ChildCreateRows(const QString& file, const QString& prefix, int count)
{
    std::atomic<int> failures{0};
    auto failureHost = std::make_unique<QzAppHost::TScopedHost>(
        std::make_shared<TWriteFailureHost>([&](const QzDataHooks::TAsyncWriteFailure& f) {
            ++failures;
            std::fprintf(stderr, "failed %s: %s\n", qPrintable(f.Operation), qPrintable(f.Message));
        }));
    {
        TChildDb child(file);
        TMetadataDb& db = child.Db;
        for (int i = 0; i < count; ++i) {
            TSQLFileMeta rec;
            const QString name = prefix + QString::number(i) + QStringLiteral(".docx");
            if (!db.LoadFileMetadataByFileName(name, rec, QString(), true, true))
                ++failures;
            rec.PageDescription = name;
            db.UpdateSingleRecord(rec, QStringLiteral("PageDescription"), true);
        }
        db.Shutdown();
    }
    failureHost.reset();
    return failures.load() == 0 ? 0 : 3;
}

// Asynchronous creates as fast as they are taken, each acknowledged on stdout. Then waits to be killed.
int ChildBurst(const QString& file, int count)
{
    TChildDb child(file);
    TCommitReporter commits(child.Db.Handle(), SQLITE_INSERT);
    for (int i = 0; i < count; ++i) {
        TSQLFileMeta rec;
        child.Db.LoadFileMetadataByFileName(QStringLiteral("b%1.docx").arg(i), rec, QString(), true, true);
        if (!Acknowledge(i))
            return 4;
    }
    return WaitToBeKilled();
}

// Rows made first (and stored), then an asynchronous update of each as fast as they are taken:
// row "u<i>.docx" gets WordCount i + 1, each acknowledged on stdout. Then
// waits to be killed.
int ChildUpdateBurst(const QString& file, int count)
{
    TChildDb child(file);
    TChildDb::TWatchedDb& db = child.Db;
    std::vector<TSQLFileMeta> rows(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        rows[size_t(i)].FileName = QStringLiteral("u%1.docx").arg(i);
        rows[size_t(i)].FileNameAsKey = rows[size_t(i)].FileName;
        if (db.AddSingleRecordToDb(rows[size_t(i)], true) <= 0)
            return 5;
    }
    db.WaitForQueuedWrites();
    TCommitReporter commits(db.Handle(), SQLITE_UPDATE);
    for (int i = 0; i < count; ++i) {
        rows[size_t(i)].WordCount = i + 1;
        db.UpdateSingleRecord(rows[size_t(i)], QStringLiteral("WordCount"), true);
        if (!Acknowledge(i))
            return 4;
    }
    return WaitToBeKilled();
}

// Runs a child in `mode` on `file` (made first), kills it (SIGKILL) in the middle of its burst of
// `count` saves, and answers the saves the child's writer had certainly stored by then, each with
// the time in ms from its acknowledgement to the kill.
//
// What a save acknowledged is promised is measured against the writer's own progress, not against
// the wall clock: on a busy machine the writer thread may run late, and the caller is then held
// back rather than let the backlog grow. So the kill comes once the writer has committed some of
// the burst and the child has acknowledged a good part of it (a quarter, or three quarters, or the
// whole burst when it is quicker than that), and what must be on disk is every save that a
// commit ended before the kill made lasting: all but the last commit the child began. A save that
// is acknowledged and then dropped, reordered or left out of its batch's commit shows as missing.
// Empty (with a failure) when the child did not get that far.
QHash<int, qint64> KillMidBurst(const QString& mode, const QString& file, int count)
{
    QHash<int, qint64> due;
    {
        TMetadataDb db;
        db.Open(file);
    }
    auto child = StartChild(mode, file, QString::number(count));
    if (!child->waitForStarted(10000)) {
        ADD_FAILURE() << "the child did not start";
        return due;
    }
    // The child's lines, among the test program's own: acknowledgements "<i> <monotonic µs>" and
    // commits "c <saves made lasting>".
    QByteArray out;
    qsizetype read = 0;
    QHash<int, qint64> ackedAt;
    QList<qint64> commits;
    const auto takeLines = [&] {
        for (qsizetype end; (end = out.indexOf('\n', read)) >= 0; read = end + 1) {
            const QList<QByteArray> parts = out.mid(read, end - read).split(' ');
            if (parts.size() != 2)
                continue;
            bool ok = false;
            const qint64 value = parts[1].toLongLong(&ok);
            if (!ok)
                continue;
            if (parts[0] == "c") {
                commits << value;
                continue;
            }
            const int i = parts[0].toInt(&ok);
            if (ok)
                ackedAt.insert(i, value);
        }
    };
    // Saves certainly stored: what the last commit but one made lasting.
    const auto stored = [&] { return commits.size() >= 2 ? commits[commits.size() - 2] : 0; };
    const auto far = [&] {
        const qsizetype acked = ackedAt.size();
        return stored() > 0 && (acked >= count / 4);
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!far() && child->state() == QProcess::Running && std::chrono::steady_clock::now() < deadline) {
        child->waitForReadyRead(20);
        out += child->readAllStandardOutput();
        takeLines();
    }
    if (!far()) {
        ADD_FAILURE() << "the child did not get far enough (" << ackedAt.size() << " of " << count
                      << " saves acknowledged, " << commits.size()
                      << " commits): " << child->readAllStandardError().toStdString();
        return due;
    }
    const qint64 killedAt = MonotonicMicros();
    ::kill(pid_t(child->processId()), SIGKILL);
    EXPECT_TRUE(child->waitForFinished(30000));
    // Every line in the pipe was written before the kill.
    out += child->readAllStandardOutput();
    takeLines();
    const qint64 n = stored();
    for (int i = 0; i < n; ++i) {
        if (!ackedAt.contains(i)) {
            ADD_FAILURE() << "save " << i << " was committed but never acknowledged";
            continue;
        }
        due.insert(i, (killedAt - ackedAt.value(i)) / 1000);
    }
    EXPECT_FALSE(due.isEmpty());
    return due;
}

} // namespace

// The child side of the runs below; skipped when the test program runs on its own.
TEST(DataChild, Run)
{
    const QString mode = qEnvironmentVariable("QUIRE_TEST_CHILD");
    if (mode.isEmpty())
        GTEST_SKIP() << "runs only as a child of the tests below";
    const QString file = qEnvironmentVariable("QUIRE_TEST_CHILD_FILE");
    const QString arg = qEnvironmentVariable("QUIRE_TEST_CHILD_ARG");
    int rc = 2;
    if (mode == QLatin1String("create"))
        rc = ChildCreateRows(file, arg, 500);
    else if (mode == QLatin1String("burst"))
        rc = ChildBurst(file, arg.toInt());
    else if (mode == QLatin1String("updates"))
        rc = ChildUpdateBurst(file, arg.toInt());
    std::fflush(nullptr);
    ::_exit(rc); // no test report on stdout, and nothing else of the child's state runs down
}

TEST(MetadataDurability, IdsTakenInTheFileAreDrawnAgain)
{
    // An earlier run (or another process) stored rows under exactly the ids this process draws
    // next: every create still lands, under an id of its own, and the caller holds that id.
    QuireTest::TempDir dir;
    const QString file = dir.file(QStringLiteral("file.metad"));
    QList<qint64> ids;
    {
        TMetadataDb db;
        db.Open(file);
        const qint64 next = TSQLBaseRecord::GenerateUID();
        for (int i = 1; i <= 600; ++i) {
            db.Execute(QStringLiteral("INSERT INTO FileMeta (ID, FileName, FileNameAsKey) VALUES (?,?,?)"),
                       {next + i, QStringLiteral("old%1.docx").arg(i), QStringLiteral("old%1.docx").arg(i)});
        }
        TWorker worker;
        db.SetWorkPoster(worker.Poster());
        std::atomic<int> failures{0};
        auto failureHost = std::make_unique<QzAppHost::TScopedHost>(
            std::make_shared<TWriteFailureHost>([&](const QzDataHooks::TAsyncWriteFailure&) { ++failures; }));
        for (int i = 0; i < 300; ++i) {
            TSQLFileMeta rec;
            const bool async = i % 2 == 0;
            ASSERT_TRUE(
                db.LoadFileMetadataByFileName(QStringLiteral("new%1.docx").arg(i), rec, QString(), true, async));
            ids << rec.ID;
            rec.Notes = QStringLiteral("note %1").arg(i);
            EXPECT_TRUE(db.UpdateSingleRecord(rec, QStringLiteral("Notes"), async));
        }
        db.WaitForQueuedWrites();
        failureHost.reset();
        EXPECT_EQ(failures.load(), 0);
        db.Shutdown();
    }
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(QueryRaw(file, QStringLiteral("SELECT FileName||'/'||Notes FROM FileMeta WHERE ID=%1").arg(ids[i])),
                  QVariantList{QStringLiteral("new%1.docx/note %1").arg(i)});
    }
    EXPECT_EQ(QueryRaw(file, QStringLiteral("SELECT count(*) FROM FileMeta WHERE FileName LIKE 'old%'")),
              QVariantList{qint64(600)});
}

TEST(MetadataDurability, TwoProcessesCreateRowsInOneFolder)
{
    QuireTest::TempDir dir;
    const QString file = dir.file(QStringLiteral("file.metad"));
    {
        TMetadataDb db; // the file exists before both start, as a project's folder does
        db.Open(file);
    }
    auto a = StartChild(QStringLiteral("create"), file, QStringLiteral("a"));
    auto b = StartChild(QStringLiteral("create"), file, QStringLiteral("b"));
    for (QProcess* p : {a.get(), b.get()}) {
        ASSERT_TRUE(p->waitForFinished(90000)) << "a child did not end in time";
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().left(2000).toStdString();
    }
    EXPECT_EQ(QueryRaw(file, QStringLiteral("SELECT count(*) FROM FileMeta")), QVariantList{qint64(1000)});
    EXPECT_EQ(QueryRaw(file, QStringLiteral("SELECT count(*) FROM FileMeta WHERE PageDescription = FileName")),
              QVariantList{qint64(1000)})
        << "each process's update reached its own row";
}

TEST(MetadataDurability, OpeningWaitsForAnotherProcessCreatingTheFile)
{
    // Another connection (as another process would) holds the write lock for a moment while the
    // file is new; opening it meanwhile waits instead of failing with "database is locked".
    QuireTest::TempDir dir;
    const QString file = dir.file(QStringLiteral("file.metad"));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; CREATE TABLE Other(x);", nullptr, nullptr, nullptr), SQLITE_OK);
    std::atomic<bool> opening{false};
    std::thread holder([&] {
        // Holds the lock until the open is under way, and a little longer (well within its
        // busy time-out), as a process creating the file would.
        while (!opening.load())
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    TMetadataDb db;
    opening = true;
    EXPECT_NO_THROW(db.Open(file));
    holder.join();
    sqlite3_close(other);
    EXPECT_TRUE(db.IsOpen());
    EXPECT_TRUE(db.SchemaIsCurrent());
}

TEST(MetadataDurability, FoldersDifferingInCaseKeepTheirOwnRows)
{
    QuireTest::TempDir dir;
    const QString prj = dir.path();
    dir.write(QStringLiteral("Writings/Part/y.docx"), "Y");
    dir.write(QStringLiteral("Writings/part/y.docx"), "y");
    const QString upper = prj + QStringLiteral("/Writings/Part/y.docx");
    const QString lower = prj + QStringLiteral("/Writings/part/y.docx");
    TMetadataDbMgr mgr(nullptr);
    auto up = mgr.GetCachedFileMetadata(prj, upper, true, true);
    auto low = mgr.GetCachedFileMetadata(prj, lower, true, true);
    ASSERT_TRUE(up && low);
    EXPECT_NE(up, low);
    low->Notes = QStringLiteral("lower");
    ASSERT_TRUE(mgr.UpdateMetadata(*low, lower, QStringLiteral("Notes"), false));
    EXPECT_EQ(QueryRaw(prj + QStringLiteral("/Writings/part/file.metad"), QStringLiteral("SELECT Notes FROM FileMeta")),
              QVariantList{QStringLiteral("lower")});
    EXPECT_EQ(QueryRaw(prj + QStringLiteral("/Writings/Part/file.metad"), QStringLiteral("SELECT Notes FROM FileMeta")),
              QVariantList{QString()});

    // Moving the row between the two is a move between two databases.
    dir.write(QStringLiteral("Writings/part/z.docx"), "z");
    auto z = mgr.GetCachedFileMetadata(prj, prj + QStringLiteral("/Writings/part/z.docx"), true, true);
    ASSERT_TRUE(z);
    QFile::rename(prj + QStringLiteral("/Writings/part/z.docx"), prj + QStringLiteral("/Writings/Part/z.docx"));
    EXPECT_NE(mgr.MoveFileMetadataAcrossFolder(prj, prj + QStringLiteral("/Writings/part/z.docx"),
                                               prj + QStringLiteral("/Writings/Part/z.docx")),
              nullptr);
    EXPECT_EQ(QueryRaw(prj + QStringLiteral("/Writings/Part/file.metad"),
                       QStringLiteral("SELECT count(*) FROM FileMeta WHERE FileName='z.docx'")),
              QVariantList{qint64(1)});
}

TEST(MetadataDurability, SavesAcknowledgedBeforeAKillAreOnDisk)
{
    // A child saves a burst of 2,000 new rows asynchronously and is killed (SIGKILL) in the middle
    // of it: every save its writer had committed before the kill is in the file.
    QuireTest::TempDir dir;
    const QString file = dir.file(QStringLiteral("file.metad"));
    const QHash<int, qint64> due = KillMidBurst(QStringLiteral("burst"), file, 2000);
    QSet<QString> stored;
    for (const QVariant& v : QueryRaw(file, QStringLiteral("SELECT FileName FROM FileMeta")))
        stored.insert(v.toString());
    int missing = 0;
    qint64 oldestMissingMs = 0;
    for (auto it = due.cbegin(); it != due.cend(); ++it) {
        if (!stored.contains(QStringLiteral("b%1.docx").arg(it.key()))) {
            ++missing;
            oldestMissingMs = qMax(oldestMissingMs, it.value());
        }
    }
    EXPECT_EQ(missing, 0) << "of " << due.size() << " saves the writer had committed before the kill (the oldest "
                          << oldestMissingMs << " ms before it)";
}

TEST(MetadataDurability, UpdatesAcknowledgedBeforeAKillAreOnDisk)
{
    // The same for a burst of updates of stored rows, which are taken in far larger batches.
    QuireTest::TempDir dir;
    const QString file = dir.file(QStringLiteral("file.metad"));
    const QHash<int, qint64> due = KillMidBurst(QStringLiteral("updates"), file, 8000);
    QHash<QString, qint64> stored;
    for (const QVariant& v : QueryRaw(file, QStringLiteral("SELECT FileName || ' ' || WordCount FROM FileMeta"))) {
        const QStringList parts = v.toString().split(u' ');
        stored.insert(parts.value(0), parts.value(1).toLongLong());
    }
    int missing = 0;
    qint64 oldestMissingMs = 0;
    for (auto it = due.cbegin(); it != due.cend(); ++it) {
        if (stored.value(QStringLiteral("u%1.docx").arg(it.key())) != it.key() + 1) {
            ++missing;
            oldestMissingMs = qMax(oldestMissingMs, it.value());
        }
    }
    EXPECT_EQ(missing, 0) << "of " << due.size() << " updates the writer had committed before the kill (the oldest "
                          << oldestMissingMs << " ms before it)";
}
