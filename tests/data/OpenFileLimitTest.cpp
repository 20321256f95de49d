// A project with more folders than the process may keep files open: the folder databases past the
// budget are closed, least recently used first, and open again on use; none with a write queued or a
// transaction open, nor one a caller holds, is closed; a process out of descriptors gets a refusal
// that says so, and the file is not taken for damaged. The runs under a low limit of open files start
// this test program again as a child (OpenFileLimitChild.Run with QUIRE_TEST_FD_CHILD set), so the
// test process keeps its own limit.

#include "ProjectTestFixture.h"
#include "TestUtils.h"
#include "data/MetadataDbMgr.h"
#include "data/project/FolderMgr.h"
#include "foundation/QzSysUtils.h"
#include "foundation/QzThreadPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace ProjectTest;

namespace {

// Twice as many folders as the budget the low limit leaves (the least budget there is), and some.
constexpr int cFolders = 2 * TMetadataDbMgr::cMinOpenDbs + 8;
constexpr rlim_t cLowLimit = 64;

// "<root>/Book/Part<i>/{a,b}.docx" for each folder, in memory where the system has a memory file
// system: each new folder database syncs its file and folder several times, and what is looked at
// here is how many files are open, not how they reach the disk.
struct TWideProject
{
    QTemporaryDir Dir;
    QString Prj;
    explicit TWideProject(int folders = cFolders)
        : Dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                  ? QStringLiteral("/dev/shm/quire-files-XXXXXX")
                  : QDir::tempPath() + QStringLiteral("/quire-files-XXXXXX"))
    {
        Prj = Dir.path() + QStringLiteral("/Book");
        for (int i = 0; i < folders; ++i) {
            const QString folder = Prj + QStringLiteral("/Part%1").arg(i);
            QDir().mkpath(folder);
            for (const char* name : {"a.docx", "b.docx"}) {
                QFile f(folder + u'/' + QLatin1String(name));
                if (f.open(QIODevice::WriteOnly))
                    f.write("x");
            }
        }
    }
};

QString DocOf(const QString& prj, int folder, const char* name)
{
    return QStringLiteral("%1/Part%2/%3").arg(prj).arg(folder).arg(QLatin1String(name));
}

// Runs OpenFileLimitChild.Run in `mode` on `prj`; answers its exit code (its output goes to the
// test's log when it fails).
int RunChild(const QString& mode, const QString& prj)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUIRE_TEST_FD_CHILD"), mode);
    env.insert(QStringLiteral("QUIRE_TEST_FD_PRJ"), prj);
    p.setProcessEnvironment(env);
    p.setProgram(QCoreApplication::applicationFilePath());
    p.setArguments({QStringLiteral("--gtest_filter=OpenFileLimitChild.Run")});
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "the child did not end in time:\n" << p.readAll().toStdString();
        return -1;
    }
    const int rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    if (rc != 0)
        std::fprintf(stderr, "%s\n", p.readAll().constData());
    return rc;
}

bool LowerOpenFileLimit(rlim_t soft)
{
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0)
        return false;
    lim.rlim_cur = soft;
    return ::setrlimit(RLIMIT_NOFILE, &lim) == 0;
}

#define CHILD_CHECK(cond, code)                                                                                        \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "failed: %s (line %d)\n", #cond, __LINE__);                                           \
            return code;                                                                                               \
        }                                                                                                              \
    } while (false)

// Opens the project the way a project tab does, then reads and writes every document's row, with
// the process's soft limit far below one file per folder.
int ChildOpenWideProject(const QString& prj)
{
    CHILD_CHECK(LowerOpenFileLimit(cLowLimit), 10);
    {
        TManagers m;
        CHILD_CHECK(m.Meta.MaxOpenDbs() < int(cLowLimit), 11);
        m.Projects.LoadRootFSOForProject(prj, true, false, {}, false);
        CHILD_CHECK(m.Meta.OpenDbCount() <= m.Meta.MaxOpenDbs(), 12);
        for (int i = 0; i < cFolders; ++i) {
            for (const char* name : {"a.docx", "b.docx"}) {
                const QString doc = DocOf(prj, i, name);
                const auto row = m.Meta.GetCachedFileMetadata(prj, doc, false);
                CHILD_CHECK(row && row->HasValidId(), 13);
                row->Notes = doc;
                // Queued on the worker: the folder's database must stay open until it is written.
                CHILD_CHECK(m.Meta.UpdateMetadata(*row, doc, QStringLiteral("Notes"), true), 14);
            }
        }
        CHILD_CHECK(m.Meta.OpenDbCount() <= m.Meta.MaxOpenDbs() + 1, 15);
        CHILD_CHECK(m.Meta.UnusableDbs().empty(), 16);
        // A query over every folder's database holds a few of them at a time.
        int docRows = 0;
        try {
            m.Meta.QueryAllMetadataDbForProject(
                prj, TSQLFileMeta::RecordDef(),
                [&](TQzBaseRecord& rec, TQzSQLRestServerDB&, const QString&) {
                    auto& row = static_cast<TSQLFileMeta&>(rec);
                    while (row.FillOne())
                        docRows += row.FileName.endsWith(QLatin1String(".docx")) ? 1 : 0;
                    return true;
                },
                QStringLiteral("ID > 0"));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the query threw: %s\n", e.what());
        }
        CHILD_CHECK(docRows == 2 * cFolders, 17);
    }
    // A fresh process state: every row is read back from its file.
    TManagers m;
    for (int i = 0; i < cFolders; ++i) {
        for (const char* name : {"a.docx", "b.docx"}) {
            const QString doc = DocOf(prj, i, name);
            const auto row = m.Meta.GetCachedFileMetadata(prj, doc, true);
            CHILD_CHECK(row && row->Notes == doc, 20);
        }
    }
    CHILD_CHECK(m.Meta.OpenDbCount() <= m.Meta.MaxOpenDbs(), 21);
    return 0;
}

// Uses up every descriptor the process may have; answers those taken.
std::vector<int> TakeEveryDescriptor()
{
    std::vector<int> fds;
    for (;;) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            break;
        fds.push_back(fd);
    }
    return fds;
}

// With no descriptor left, opening a folder's database is refused with a reason, the file is not
// remembered as unusable, and it opens once descriptors are free again.
int ChildOutOfDescriptors(const QString& prj)
{
    CHILD_CHECK(LowerOpenFileLimit(cLowLimit), 30);
    const QString folder = prj + QStringLiteral("/Part0");
    const QString other = prj + QStringLiteral("/Part1");
    const QString file = TMetadataDbMgr::GetFileMetaDbPathByFolderPath(folder);
    TManagers m;
    // The same calls once while descriptors are to spare, on a third folder closed again: the
    // sanitizer's check of a dynamic type it meets for the first time needs descriptors of its
    // own, and would take a type first met while none is left for a broken object.
    {
        const QString warm = prj + QStringLiteral("/Part2");
        {
            TMetadataDb db;
            db.Open(TMetadataDbMgr::GetFileMetaDbPathByFolderPath(warm));
        }
        std::shared_ptr<TMetadataDb> db;
        CHILD_CHECK(m.Meta.GetMetadataDbInFolder(warm, db, true) && db, 29);
        db.reset();
        m.Meta.OpenAndReadFolders({warm});
        m.Meta.CloseMetadataDb(warm, false);
        CHILD_CHECK(!TMetadataDbMgr::DescribeShortOfHandlesDbs({warm}).isEmpty(), 27);
        qWarning().noquote() << "Using up every file descriptor of the process:" << QString::number(cLowLimit) << warm;
        try {
            throw EQzDbNoHandlesError(QStringLiteral("none left"));
        } catch (const EQzDbError& e) {
            const auto copy = std::make_unique<EQzDbNoHandlesError>(EQzDbNoHandlesError(e.Message() + u'.'));
            try {
                std::rethrow_exception(std::make_exception_ptr(*copy));
            } catch (const std::exception& again) {
                CHILD_CHECK(std::strlen(again.what()) > 0, 28);
            }
        }
    }
    std::vector<int> fds = TakeEveryDescriptor();
    CHILD_CHECK(!fds.empty(), 31);
    {
        TMetadataDb db;
        bool classified = false;
        try {
            db.Open(file);
        } catch (const EQzDbNoHandlesError&) {
            classified = true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "open threw: %s\n", e.what());
        }
        CHILD_CHECK(classified, 32);
    }
    std::shared_ptr<TMetadataDb> db;
    bool answered = false;
    try {
        TMetadataDbMgr::BeginCall();
        answered = !m.Meta.GetMetadataDbInFolder(folder, db, true);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "GetMetadataDbInFolder threw: %s\n", e.what());
    }
    CHILD_CHECK(answered && !db, 33);
    CHILD_CHECK(TMetadataDbMgr::LastRefusal().contains(file), 34);
    CHILD_CHECK(TMetadataDbMgr::LastRefusal().contains(TMetadataDbMgr::ShortOfHandlesReason()), 35);
    // The project's open goes on without the rows it could not read: no exception, no row made.
    bool loaded = false;
    try {
        TFolderMgr::LoadMetadataIntoCacheForProject(prj, prj, &m.Meta, QString(), {}, true, {}, nullptr);
        loaded = true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the preload threw: %s\n", e.what());
    }
    CHILD_CHECK(loaded, 36);
    CHILD_CHECK(m.Meta.GetCachedFileMetadata(prj, DocOf(prj, 1, "a.docx"), false) == nullptr, 37);
    CHILD_CHECK(m.Meta.UnusableDbs().empty(), 38);
    const std::vector<QString> told = m.Meta.TakeShortOfHandlesDbs(prj);
    CHILD_CHECK(std::find(told.begin(), told.end(), file) != told.end(), 39);
    CHILD_CHECK(TMetadataDbMgr::DescribeShortOfHandlesDbs(told).contains(file), 40);
    CHILD_CHECK(m.Meta.TakeShortOfHandlesDbs(prj).empty(), 41); // told once
    for (int fd : fds)
        ::close(fd);
    // Descriptors free again: the same files open, nothing was marked.
    CHILD_CHECK(m.Meta.GetMetadataDbInFolder(folder, db, true) && db, 42);
    db.reset();
    CHILD_CHECK(m.Meta.GetCachedFileMetadata(prj, DocOf(prj, 1, "a.docx"), true, true) != nullptr, 43);
    CHILD_CHECK(m.Meta.IsDbOpen(other), 44);
    return 0;
}

} // namespace

// The child side of the runs below; skipped when the test program runs on its own.
TEST(OpenFileLimitChild, Run)
{
    const QString mode = qEnvironmentVariable("QUIRE_TEST_FD_CHILD");
    if (mode.isEmpty())
        GTEST_SKIP() << "runs only as a child of the tests below";
    const QString prj = qEnvironmentVariable("QUIRE_TEST_FD_PRJ");
    int rc = 2;
    if (mode == QLatin1String("wide"))
        rc = ChildOpenWideProject(prj);
    else if (mode == QLatin1String("exhausted"))
        rc = ChildOutOfDescriptors(prj);
    std::fflush(nullptr);
    ::_exit(rc); // no test report on stdout, and nothing else of the child's state runs down
}

TEST(OpenFileLimit, WideProjectOpensReadsAndWritesUnderALowLimit)
{
    TWideProject p;
    ASSERT_TRUE(p.Dir.isValid());
    EXPECT_EQ(RunChild(QStringLiteral("wide"), p.Prj), 0);
}

TEST(OpenFileLimit, OutOfDescriptorsIsARefusalNotADamagedFile)
{
    QuireTest::TempDir dir;
    const QString prj = dir.path() + QStringLiteral("/Book");
    for (int i = 0; i < 3; ++i)
        dir.write(QStringLiteral("Book/Part%1/a.docx").arg(i), "x");
    EXPECT_EQ(RunChild(QStringLiteral("exhausted"), prj), 0);
}

// Folder databases of a small project, and a poster that parks queued writes until the test runs them.
struct TSmallProject
{
    QuireTest::TempDir Dir;
    QString Prj;
    std::vector<std::function<void()>> Parked;
    explicit TSmallProject(int folders)
    {
        Prj = Dir.path() + QStringLiteral("/Book");
        for (int i = 0; i < folders; ++i)
            Dir.write(QStringLiteral("Book/Part%1/a.docx").arg(i), "x");
    }
    QString Folder(int i) const { return Prj + QStringLiteral("/Part%1").arg(i); }
    QString Doc(int i) const { return Folder(i) + QStringLiteral("/a.docx"); }
    // Queues a write of Notes on the folder's row that stays queued until RunParked.
    void QueueNotes(TMetadataDbMgr& mgr, int i, const QString& notes)
    {
        std::shared_ptr<TMetadataDb> db;
        ASSERT_TRUE(mgr.GetMetadataDbInFolder(Folder(i), db, true));
        db->SetWorkPoster([this](std::function<void()> fn) { Parked.push_back(std::move(fn)); });
        const auto row = mgr.GetCachedFileMetadata(Prj, Doc(i), true, true);
        ASSERT_NE(row, nullptr);
        row->Notes = notes;
        ASSERT_TRUE(db->UpdateSingleRecord(*row, QStringLiteral("Notes"), true));
        ASSERT_TRUE(db->HasUnfinishedWork());
    }
    void RunParked()
    {
        for (auto& fn : std::exchange(Parked, {}))
            fn();
    }
    QString StoredNotes(TMetadataDbMgr& mgr, int i) const
    {
        std::shared_ptr<TMetadataDb> db;
        TSQLFileMeta stored;
        if (!mgr.GetMetadataDbInFolder(Folder(i), db, false)
            || !db->LoadFileMetadataByFileName(QStringLiteral("a.docx"), stored))
            return QStringLiteral("<no row>");
        return stored.Notes;
    }
    void Use(TMetadataDbMgr& mgr, int i, bool create = true) const
    {
        std::shared_ptr<TMetadataDb> db;
        ASSERT_TRUE(mgr.GetMetadataDbInFolder(Folder(i), db, create)) << i;
    }
};

TEST(OpenFileLimit, TheBudgetIsFixedHoweverHighTheFileLimitAndOnlyALowerLimitLowersIt)
{
    // The limit as the program raises it at its start: the budget does not grow with it.
    QzSysUtils::RaiseOpenFileLimit();
    constexpr int cBudget = TMetadataDbMgr::cOpenDbBudget;
    TMetadataDbMgr mgr(nullptr);
    if (QzSysUtils::OpenFileLimit() >= cBudget + TMetadataDbMgr::cOpenFileReserve)
        EXPECT_EQ(mgr.MaxOpenDbs(), cBudget);
    else
        EXPECT_EQ(mgr.MaxOpenDbs(),
                  std::max<long>(QzSysUtils::OpenFileLimit() - TMetadataDbMgr::cOpenFileReserve,
                                 TMetadataDbMgr::cMinOpenDbs));
    // A set budget stands until it is set back to the default.
    mgr.SetMaxOpenDbs(3);
    EXPECT_EQ(mgr.MaxOpenDbs(), 3);
    mgr.SetMaxOpenDbs(0);
    EXPECT_LE(mgr.MaxOpenDbs(), cBudget);
}

TEST(OpenFileLimit, RowsOfAClosedDatabaseStayCachedAndAWriteOpensItAgain)
{
    TWideProject p(6);
    TMetadataDbMgr mgr(nullptr);
    mgr.SetMaxOpenDbs(3);
    std::vector<std::shared_ptr<TSQLFileMeta>> rows;
    for (int i = 0; i < 6; ++i) {
        rows.push_back(mgr.GetCachedFileMetadata(p.Prj, DocOf(p.Prj, i, "a.docx"), true, true));
        ASSERT_NE(rows.back(), nullptr) << i;
    }
    EXPECT_EQ(mgr.OpenDbCount(), 3);
    const QString first = p.Prj + QStringLiteral("/Part0");
    const QString doc = DocOf(p.Prj, 0, "a.docx");
    EXPECT_FALSE(mgr.IsDbOpen(first)) << "the least recently used closed first";

    // Its row is still the cached object, and reading it does not open the file again.
    EXPECT_EQ(mgr.GetCachedFileMetadata(p.Prj, doc, true), rows[0]);
    EXPECT_FALSE(mgr.IsDbOpen(first));
    // A write opens it again and is stored.
    rows[0]->Notes = QStringLiteral("written after it closed");
    EXPECT_TRUE(mgr.UpdateMetadata(*rows[0], doc, QStringLiteral("Notes"), false));
    EXPECT_TRUE(mgr.IsDbOpen(first));
    std::shared_ptr<TMetadataDb> db;
    TSQLFileMeta stored;
    ASSERT_TRUE(mgr.GetMetadataDbInFolder(first, db, false));
    ASSERT_TRUE(db->LoadFileMetadataByFileName(QStringLiteral("a.docx"), stored));
    EXPECT_EQ(stored.Notes, QStringLiteral("written after it closed"));
    EXPECT_EQ(mgr.OpenDbCount(), 3);
}

TEST(OpenFileLimit, LeastRecentlyUsedIdleDatabasesCloseFirstAndNoBusyOrHeldOne)
{
    TSmallProject p(10);
    TMetadataDbMgr mgr(nullptr);
    mgr.SetMaxOpenDbs(6);
    EXPECT_EQ(mgr.MaxOpenDbs(), 6);

    // Part0: a write queued and not yet run (its worker has not come round).
    p.QueueNotes(mgr, 0, QStringLiteral("queued"));
    // Part1: a transaction open, its database held by no one but the manager.
    std::weak_ptr<TMetadataDb> inTransaction;
    {
        std::shared_ptr<TMetadataDb> db;
        ASSERT_TRUE(mgr.GetMetadataDbInFolder(p.Folder(1), db, true));
        const auto row = mgr.GetCachedFileMetadata(p.Prj, p.Doc(1), true, true);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(db->TransactionBeginWait());
        row->Notes = QStringLiteral("in transaction");
        ASSERT_TRUE(db->UpdateSingleRecord(*row, QStringLiteral("Notes")));
        inTransaction = db;
    }
    // Part2: held by a caller.
    std::shared_ptr<TMetadataDb> held;
    ASSERT_TRUE(mgr.GetMetadataDbInFolder(p.Folder(2), held, true));

    // Three idle ones fill the budget; Part3 is used again, so Part4 and Part5 are the oldest.
    for (int i : {3, 4, 5, 3, 6, 7})
        p.Use(mgr, i);
    for (int i : {0, 1, 2, 3, 6, 7})
        EXPECT_TRUE(mgr.IsDbOpen(p.Folder(i))) << i;
    for (int i : {4, 5})
        EXPECT_FALSE(mgr.IsDbOpen(p.Folder(i))) << i;
    EXPECT_EQ(mgr.OpenDbCount(), 6);
    EXPECT_FALSE(inTransaction.expired());
    EXPECT_TRUE(held->IsOpen());

    // Once the write ran, the transaction ended and the caller let go, they close like the others.
    p.RunParked();
    if (const auto t = inTransaction.lock()) {
        ASSERT_TRUE(t->Commit());
    }
    held.reset();
    for (int i : {4, 5, 8, 9})
        p.Use(mgr, i);
    for (int i : {0, 1, 2})
        EXPECT_FALSE(mgr.IsDbOpen(p.Folder(i))) << i;
    EXPECT_EQ(mgr.OpenDbCount(), 6);

    // Opened again on use, with what was written before they were closed.
    EXPECT_EQ(p.StoredNotes(mgr, 0), QStringLiteral("queued"));
    EXPECT_EQ(p.StoredNotes(mgr, 1), QStringLiteral("in transaction"));
}

TEST(OpenFileLimit, WritesQueuedOnEveryOpenDatabaseAreStoredBeforeOneCloses)
{
    // Every open database has a write waiting for its worker: past the budget the least recently
    // used gets its writes run first, then closes; the others keep theirs queued.
    TSmallProject p(4);
    TMetadataDbMgr mgr(nullptr);
    mgr.SetMaxOpenDbs(3);
    for (int i = 0; i < 3; ++i)
        p.QueueNotes(mgr, i, QStringLiteral("note %1").arg(i));
    p.Use(mgr, 3);
    EXPECT_FALSE(mgr.IsDbOpen(p.Folder(0)));
    for (int i : {1, 2, 3})
        EXPECT_TRUE(mgr.IsDbOpen(p.Folder(i))) << i;
    EXPECT_EQ(p.StoredNotes(mgr, 0), QStringLiteral("note 0"));
    p.RunParked();
    for (int i : {1, 2})
        EXPECT_EQ(p.StoredNotes(mgr, i), QStringLiteral("note %1").arg(i));
}
