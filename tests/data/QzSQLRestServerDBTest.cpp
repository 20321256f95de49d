/*
 * Exercises the SQLite record server on temporary files: creating and upgrading tables, direct and
 * queued writes, transactions across threads, options, prepared rows and full text search. A
 * direct write is stored before the call returns, while a queued one is copied, handed to a worker
 * through the work poster, and committed with others in batches. Tests that need a certain order
 * hold the worker, queue their writes, release it and then call WaitForQueuedWrites before they
 * look at the file. Failures of queued writes arrive through a host installed for the test, on
 * whichever thread ran the write, so those lists are guarded by a mutex.
 */
#include "DataTestUtils.h"
#include "data/QzDataHooks.h"
#include "foundation/QzFileOps.h"
#include "data/QzRecordCodecs.h"
#include "foundation/QzThreadPool.h"
#include "TestRecords.h"
#include "TestUtils.h"
#include "DataTestHost.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <future>
#include <thread>

using namespace DataTest;

namespace {

// The caller owns the server, and letting the pointer go ends its use of the file; several tests
// rely on that before they read the file by other means.
std::unique_ptr<TBaseDbSvr> OpenDb(const QString& path)
{
    auto db = std::make_unique<TBaseDbSvr>(TestModel());
    db->Open(path);
    return db;
}

QDateTime Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

} // namespace

TEST(TQzSQLRestServerDB, NewFileHasTheTablesIndexesAndSettings)
{
    QuireTest::TempDir dir;
    // The server lives in an inner block, so the checks after it look at the finished file through
    // a separate connection.
    const QString path = dir.file(QStringLiteral("t.metad"));
    {
        auto db = OpenDb(path);
        EXPECT_EQ(db->QueryValue(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
        EXPECT_EQ(db->QueryValue(QStringLiteral("PRAGMA synchronous")).toInt(), 3); // EXTRA
        EXPECT_EQ(db->QueryValue(QStringLiteral("PRAGMA page_size")).toInt(), 4096);
        // A new file reports schema version 0 until the program writes one. The number is kept in
        // SQLite's user_version, where the last check of this test finds the 6.
        EXPECT_EQ(db->ReadDbSchemaVersionNum(), 0);
        db->WriteDbSchemaVersionNum(6);
    }
    // The whole text is compared, double spaces included, because the check at opening recognises
    // a current table by its exact stored text.
    EXPECT_EQ(
        QueryRaw(path, QStringLiteral("SELECT sql FROM sqlite_master WHERE name='TestThing'")).value(0).toString(),
        QStringLiteral("CREATE TABLE TestThing(ID INTEGER PRIMARY KEY AUTOINCREMENT, RecordModTime INTEGER, "
                       "RecordCreationTime INTEGER, Name  TEXT COLLATE WIN32CASE, Flag INTEGER, Big INTEGER, "
                       "Colour INTEGER, Kinds INTEGER, OwnerId INTEGER, DueDate  TEXT COLLATE NOCASE, "
                       "Ratio FLOAT, Words  TEXT COLLATE BINARY)"));
    QStringList indexes;
    // Indexes that SQLite makes by itself for constraints have no SQL text in sqlite_master, so
    // the condition leaves only those created by statement.
    for (const QVariant& v : QueryRaw(
             path,
             QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL ORDER BY name")))
        indexes << v.toString();
    // No index on ID alone, none on a column the table lacks.
    EXPECT_EQ(indexes,
              (QStringList{QStringLiteral("IndexColumnInfoGroupGroupId"), QStringLiteral("IndexQzOptionRecordOptionId"),
                           QStringLiteral("IndexTestThingName"), QStringLiteral("IndexTestThingRecordModTime")}));
    // SQLite stores the statement without "IF NOT EXISTS", which is why this text differs from the
    // one IndexSql returns.
    EXPECT_EQ(QueryRaw(path, QStringLiteral("SELECT sql FROM sqlite_master WHERE name='IndexQzOptionRecordOptionId'"))
                  .value(0)
                  .toString(),
              QStringLiteral("CREATE UNIQUE INDEX IndexQzOptionRecordOptionId ON QzOptionRecord(OptionId)"));
    EXPECT_EQ(QueryRaw(path, QStringLiteral("PRAGMA user_version")).value(0).toInt(), 6);
}

TEST(TQzSQLRestServerDB, IndexTextAndLongNames)
{
    // A short name is simply "Index", the table and the columns joined together.
    EXPECT_EQ(IndexSql(QStringLiteral("FileMeta"), {QStringLiteral("FileNameAsKey")}, false),
              QStringLiteral("CREATE INDEX IF NOT EXISTS IndexFileMetaFileNameAsKey ON FileMeta(FileNameAsKey);"));
    // Table and columns together make the plain name too long, so checksums take the place of the
    // column names.
    const QString table = QStringLiteral("SingleWordDocCompileOptions");
    const QStringList cols{QStringLiteral("ProjectFolderNameAsKey"), QStringLiteral("OutputFileNameAsKey")};
    auto crc = [](const QString& s) {
        const QByteArray b = s.toUtf8();
        return QzFileUtils::Crc32c(b.constData(), b.size());
    };
    // Two checksums of eight hexadecimal digits, padded with zeros and in capitals: first the
    // table name, then the column names joined without a separator. The same input always gives
    // the same name, which "IF NOT EXISTS" needs in order to find an existing index.
    const QString crcName = QStringLiteral("%1%2")
                                .arg(crc(table), 8, 16, QLatin1Char('0'))
                                .arg(crc(cols.join(QString())), 8, 16, QLatin1Char('0'))
                                .toUpper();
    // The readable table name stays in front of the checksums: %2 is the table and %1 the sixteen
    // digits.
    EXPECT_EQ(
        IndexSql(table, cols, true),
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS Index%2%1 ON %2(ProjectFolderNameAsKey,OutputFileNameAsKey);")
            .arg(crcName, table));
    // A copy, so adding a name and fields here does not alter the shared definition.
    TRecordDef fts = TSQLBaseFTSRecord::RecordDef();
    fts.TableName = QStringLiteral("DocFTS");
    fts.Fields.push_back(TFieldDef{QStringLiteral("Content"), TFieldKind::Text, {}, {}, {}, {}, {}});
    fts.Fields.push_back(TFieldDef{QStringLiteral("FileName"), TFieldKind::Text, {}, {}, {}, {}, {}});
    // Only the column names are listed; types and the usual record columns do not appear in a full
    // text table.
    EXPECT_EQ(fts.CreateTableSql(),
              QStringLiteral("CREATE VIRTUAL TABLE DocFTS USING fts4(Content,FileName, tokenize=porter)"));
}

TEST(TRecordDef, RecognisesItsOwnCreateTableText)
{
    // The schema check at opening takes a table whose stored text is exactly this one as current,
    // and lists the columns of any other.
    const TRecordDef& def = TSQLTestThing::RecordDef();
    const QString sql = def.CreateTableSql();
    EXPECT_TRUE(def.IsCreateTableSql(sql));
    QString otherCollation = sql;
    otherCollation.replace(QStringLiteral("COLLATE WIN32CASE"), QStringLiteral("COLLATE NOCASE"));
    QString otherName = sql;
    otherName.replace(QStringLiteral("CREATE TABLE TestThing("), QStringLiteral("CREATE TABLE TestThin("));
    // Differences down to one trailing space or the case of letters must be refused. A wrong "yes"
    // would skip the column check and leave an old table without its new columns; a wrong "no"
    // only costs that check.
    for (const QString& other :
         {sql.chopped(1), sql + QStringLiteral(" "), sql.chopped(1) + QStringLiteral(", X INTEGER)"), otherCollation,
          otherName, sql.toLower(), QString()})
        EXPECT_FALSE(def.IsCreateTableSql(other)) << qPrintable(other);
}

TEST(TQzSQLRestServerDB, OldFileGetsItsMissingColumnsAndReadsBack)
{
    QuireTest::TempDir dir;
    const QString path = dir.file(QStringLiteral("old.metad"));
    // The file is made from the fixture's SQL before the server sees it, so opening finds a table
    // that lacks columns of the current record.
    ExecRaw(path, FixtureText(QStringLiteral("thing-old.sql")));
    auto db = OpenDb(path);
    const QStringList cols = db->TableColumns(QStringLiteral("TestThing"));
    EXPECT_TRUE(cols.contains(QStringLiteral("Ratio")));
    EXPECT_TRUE(cols.contains(QStringLiteral("Words")));
    EXPECT_EQ(db->ReadDbSchemaVersionNum(), 3);
    // The old rows hold NULL in the added columns, which read as the empty values.
    EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT typeof(Ratio) FROM TestThing WHERE ID=7")).toString(),
              QStringLiteral("null"));

    // The record starts with other values in the two added columns. If reading skipped NULL, 3 and
    // "x" would remain and the checks below would fail.
    TSQLTestThing t;
    t.Ratio = 3;
    t.Words = QStringList{QStringLiteral("x")};
    // Found by a name in different case, umlauts included, which plain NOCASE would not match
    // because it folds only ASCII letters.
    ASSERT_TRUE(db->Retrieve(QStringLiteral("ärger IM büro"), t, QString(), QStringLiteral("Name")));
    EXPECT_EQ(t.ID, 7);
    EXPECT_EQ(t.Name, QStringLiteral("Ärger im Büro"));
    EXPECT_TRUE(t.Flag);
    // This is 2 to the power of 53 plus 1, which a double cannot hold, so the value must pass
    // through as an integer the whole way.
    EXPECT_EQ(t.Big, 9007199254740993LL);
    EXPECT_EQ(t.Colour, TTestColour::tcBlue);
    // A set is stored as bits: 5 is 1 + 4, the members with ordinals 0 and 2.
    EXPECT_EQ(t.Kinds, 5u);
    EXPECT_EQ(t.OwnerId, 42);
    EXPECT_EQ(t.DueDate, Utc(2023, 4, 5, 6, 7, 8));
    EXPECT_EQ(t.GetRecordModTime_Utc(), Utc(2023, 4, 5, 6, 7, 8));
    EXPECT_EQ(t.Ratio, 0.0);
    EXPECT_TRUE(t.Words.isEmpty());
    ASSERT_TRUE(db->Retrieve(qint64(8), t, QString(), QStringLiteral("ID")));
    // This row holds only a date, which reads as midnight.
    EXPECT_EQ(t.DueDate, Utc(2023, 4, 5));
    // The file came from a build that did not tag it: its caseless indexes were rebuilt and it is ours now.
    EXPECT_EQ(db->QueryValue(QStringLiteral("PRAGMA application_id")).toInt(), QzRecordCodecs::CollationBuildTag);
}

TEST(TQzSQLRestServerDB, EveryKindIsStoredInItsForm)
{
    QuireTest::TempDir dir;
    const QString path = dir.file(QStringLiteral("t.metad"));
    auto db = OpenDb(path);
    TSQLTestThing t;
    // Quotes and a semicolon in the value show that it is bound as a parameter and not pasted into
    // the statement.
    t.Name = QStringLiteral("Name 'with' quotes; DROP TABLE TestThing");
    t.Flag = true;
    t.Big = -5;
    t.Colour = TTestColour::tcGreen;
    t.Kinds = (1u << 0) | (1u << 2);
    t.OwnerId = 99;
    t.DueDate = Utc(2024, 2, 29);
    t.Ratio = 0.25;
    t.Words = QStringList{QStringLiteral("a"), QStringLiteral("b c")};
    const qint64 id = db->AddSingleRecordToDb(t);
    ASSERT_GT(id, 0);
    // The add fills in the record itself: its new id and its creation time are there without
    // another read.
    EXPECT_EQ(t.ID, id);
    EXPECT_GT(t.RecordCreationTime, 0);

    // The column is inserted as text, so an expression such as typeof(Ratio) works too; only the
    // id is bound.
    auto raw = [&](const char* col) {
        return db->QueryValue(QStringLiteral("SELECT %1 FROM TestThing WHERE ID=?").arg(QLatin1String(col)), {id});
    };
    EXPECT_EQ(raw("Name").toString(), t.Name);
    EXPECT_EQ(raw("Flag").toLongLong(), 1);
    EXPECT_EQ(raw("Colour").toLongLong(), 1);
    EXPECT_EQ(raw("Kinds").toLongLong(), 5);
    EXPECT_EQ(raw("DueDate").toString(), QStringLiteral("2024-02-29"));
    EXPECT_EQ(raw("Words").toString(), QStringLiteral("[\"a\",\"b c\"]"));
    EXPECT_EQ(raw("RecordModTime").toLongLong(), t.RecordModTime);
    // Declared FLOAT, the column must hold a real number and not a text or an integer.
    EXPECT_EQ(raw("typeof(Ratio)").toString(), QStringLiteral("real"));

    TSQLTestThing back;
    ASSERT_TRUE(db->Retrieve(id, back, QString(), QStringLiteral("ID")));
    // Comparing the JSON of both records covers their published fields in one step.
    EXPECT_EQ(back.GetDataAsJsonString(), t.GetDataAsJsonString());
    // Column names cannot be bound as parameters, so a name the record does not define is refused
    // with an exception before it can become part of the SQL.
    EXPECT_THROW(db->Retrieve(id, back, QString(), QStringLiteral("Name; --")), EQzRecordError);
    EXPECT_THROW(db->UpdateSingleRecord(back, QStringLiteral("Name,Nope")), EQzRecordError);
}

TEST(TQzSQLRestServerDB, OneRowWrites)
{
    QuireTest::TempDir dir;
    auto db = OpenDb(dir.file(QStringLiteral("t.metad")));
    TSQLTestThing t;
    t.Name = QStringLiteral("one");
    const qint64 id = db->AddSingleRecordToDb(t);
    const qint64 created = t.RecordCreationTime;

    // Both fields change in memory but only Big is named in the update, so the file must keep
    // "one".
    t.Name = QStringLiteral("two");
    t.Big = 77;
    ASSERT_TRUE(db->UpdateSingleRecord(t, QStringLiteral("Big")));
    TSQLTestThing back;
    ASSERT_TRUE(db->Retrieve(id, back, QString(), QStringLiteral("ID")));
    EXPECT_EQ(back.Name, QStringLiteral("one")); // only the listed column was written
    EXPECT_EQ(back.Big, 77);
    EXPECT_EQ(back.RecordCreationTime, created);

    // A partial load leaves the other fields as they were.
    TSQLTestThing partial;
    partial.Name = QStringLiteral("keep");
    ASSERT_TRUE(db->Retrieve(id, partial, QStringLiteral("Big"), QStringLiteral("ID")));
    EXPECT_EQ(partial.Name, QStringLiteral("keep"));
    EXPECT_EQ(partial.Big, 77);

    // A batch add without a generated id lets the table choose; with one, the record carries it.
    TSQLTestThing auto1;
    const qint64 chosen = db->BatchAddSingleRecord(auto1, false);
    // The table's AUTOINCREMENT picks a number above every id it has used, so it lies above the
    // earlier one.
    EXPECT_GT(chosen, id);
    // The chosen id is only returned; the record is not changed and still has 0.
    EXPECT_EQ(auto1.ID, 0);
    TSQLTestThing gen;
    const qint64 genId = db->BatchAddSingleRecord(gen, true);
    EXPECT_EQ(genId, gen.ID);

    // Updating a row that is not there writes nothing and says so.
    TSQLTestThing ghost;
    ghost.ID = 123456;
    EXPECT_FALSE(db->UpdateSingleRecord(ghost));
    EXPECT_TRUE(db->DeleteSingleRecord(TSQLTestThing::RecordDef(), id));
    // The first call removed the row, so the same delete now finds nothing and answers false.
    EXPECT_FALSE(db->DeleteSingleRecord(TSQLTestThing::RecordDef(), id));
    EXPECT_TRUE(db->BatchDeleteMultipleRecords(TSQLTestThing::RecordDef(), {chosen, gen.ID}));
    // An empty list of ids also answers false, so false does not have to mean an error.
    EXPECT_FALSE(db->BatchDeleteMultipleRecords(TSQLTestThing::RecordDef(), {}));
    EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT count(*) FROM TestThing")).toInt(), 0);
}

TEST(TQzSQLRestServerDB, QueuedWritesLandInOrderFromCopies)
{
    QuireTest::TempDir dir;
    // Declared before the database and therefore destroyed after it, so the worker still exists
    // while the database shuts down.
    TWorker worker;
    auto db = OpenDb(dir.file(QStringLiteral("t.metad")));
    db->SetWorkPoster(worker.Poster());
    // With the worker held, the calls below return while their writes wait, and the records can be
    // changed in between.
    worker.Hold();

    TSQLTestThing t;
    t.Name = QStringLiteral("first");
    // The last argument queues the write. The id is generated on this thread before queuing, so it
    // can be returned at once.
    const qint64 id = db->AddSingleRecordToDb(t, true);
    EXPECT_GT(id, 0);
    EXPECT_EQ(t.ID, id); // the id is there at once
    t.Name = QStringLiteral("second");
    EXPECT_TRUE(db->UpdateSingleRecord(t, QStringLiteral("Name"), true));
    t.Name = QStringLiteral("changed after queuing"); // not seen by the queued writes

    TSQLTestThing gone;
    // Here the id is made later on the copy, so the caller gets 0 and its own record keeps 0.
    EXPECT_EQ(db->BatchAddSingleRecord(gone, true, true), 0); // generated on the worker's copy
    EXPECT_EQ(gone.ID, 0);

    TSQLTestThing other;
    const qint64 otherId = db->AddSingleRecordToDb(other, true);
    {
        TQzIdList ids{otherId};
        // The delete is queued behind the add of the same row. Running them the other way round
        // would leave the row in the file.
        EXPECT_TRUE(db->BatchDeleteMultipleRecords(TSQLTestThing::RecordDef(), ids, true));
        ids.clear(); // the queued delete holds its own copy
    }
    // Nothing is checked in the file before the release: a caller whose writes have waited longer
    // than the back-pressure allows, with no turn of the worker coming, runs them itself (a slow
    // machine takes that long between these calls). What lands is still the queued copies, in order.
    worker.Release();
    db->WaitForQueuedWrites();

    TSQLTestThing back;
    ASSERT_TRUE(db->Retrieve(id, back, QString(), QStringLiteral("ID")));
    EXPECT_EQ(back.Name, QStringLiteral("second"));
    // Two rows remain: the first record and the one whose id was made on the worker. The third was
    // added and deleted again.
    EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT count(*) FROM TestThing")).toInt(), 2);
    EXPECT_FALSE(db->QueryValue(QStringLiteral("SELECT 1 FROM TestThing WHERE ID=?"), {otherId}).isValid());
}

namespace {

// A server that counts the commits of its connection.
class TCommitCountingDb : public TBaseDbSvr
{
public:
    TCommitCountingDb() : TBaseDbSvr(TestModel()) {}
    // Called by a test after its setup, so that commits made while opening the file and storing
    // the first rows are not counted.
    void CountCommits()
    {
        sqlite3_commit_hook(
            Handle(),
            [](void* self) {
                ++static_cast<TCommitCountingDb*>(self)->Commits;
                // Zero lets the commit go ahead; any other value would make SQLite turn it into a
                // rollback.
                return 0;
            },
            this);
    }
    // Atomic because the worker commits while the test's own thread reads the number.
    std::atomic<int> Commits{0};
};

} // namespace

TEST(TQzSQLRestServerDB, QueuedWritesCommitInOneBatchAndFailAlone)
{
    QuireTest::TempDir dir;
    TWorker worker;
    TCommitCountingDb db;
    db.Open(dir.file(QStringLiteral("t.metad")));
    db.SetWorkPoster(worker.Poster());
    // The failure callback can run on the worker thread, so appending to the list is guarded.
    std::mutex lock;
    QList<QzDataHooks::TAsyncWriteFailure> failures;
    auto failureHost = std::make_unique<QzAppHost::TScopedHost>(
        std::make_shared<TWriteFailureHost>([&](const QzDataHooks::TAsyncWriteFailure& f) {
            std::lock_guard<std::mutex> g(lock);
            failures << f;
        }));
    TSQLTestThing taken;
    taken.Name = QStringLiteral("stored before");
    ASSERT_GT(db.AddSingleRecordToDb(taken), 0);

    db.CountCommits();
    worker.Hold();
    QList<qint64> ids;
    for (int i = 0; i < 300; ++i) {
        TSQLTestThing t;
        t.Big = i;
        if (i == 150) {
            TSQLTestThing dup;
            // This add has an id that is already in the table, so it fails inside a batch that
            // also holds valid writes from before and after it.
            dup.ID = taken.ID; // refused on the key, in the middle of the burst
            db.BatchAddSingleRecord(dup, false, true);
        }
        // The id comes back at once, so the update below can be queued for a row that is not in
        // the file yet.
        ids << db.AddSingleRecordToDb(t, true);
        t.Name = QStringLiteral("updated %1").arg(i);
        db.UpdateSingleRecord(t, QStringLiteral("Name"), true);
    }
    worker.Release();
    db.WaitForQueuedWrites();
    // Taking the host away ends the reporting before the list is read without the lock.
    failureHost.reset();

    // Not one synced commit per save; a burst that outruns the writer is committed in batches. How
    // many saves share a commit depends on the machine's speed (a sanitizer build on a busy machine
    // commits more often), so only the batching itself is checked.
    EXPECT_GE(db.Commits.load(), 1);
    // There are 601 queued writes: 300 adds, 300 updates and the one that fails. Integer division
    // puts the limit at 300 commits.
    EXPECT_LE(db.Commits.load(), 601 / 2);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].RecordId, taken.ID);
    // The 300 new rows and the one stored before; the failed add contributes nothing.
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT count(*) FROM TestThing")).toInt(), 301);
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT count(*) FROM TestThing WHERE Name LIKE 'updated %'")).toInt(), 300);
    // The refused add must not have replaced the row that already had its id.
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT Name FROM TestThing WHERE ID=?"), {taken.ID}).toString(),
              QStringLiteral("stored before"));
}

TEST(TQzSQLRestServerDB, QueuedUpdatesShareABatchAndOneRefusedLeavesTheOthersStored)
{
    // Queued updates share their batch's transaction and no savepoints: the file refuses one of them in the
    // middle of the batch, and the others, before and after it, are stored with the same columns as
    // a direct update stores.
    QuireTest::TempDir dir;
    TWorker worker;
    TCommitCountingDb db;
    db.Open(dir.file(QStringLiteral("t.metad")));
    db.SetWorkPoster(worker.Poster());
    std::mutex lock;
    QList<QzDataHooks::TAsyncWriteFailure> failures;
    auto failureHost = std::make_unique<QzAppHost::TScopedHost>(
        std::make_shared<TWriteFailureHost>([&](const QzDataHooks::TAsyncWriteFailure& f) {
            std::lock_guard<std::mutex> g(lock);
            failures << f;
        }));
    constexpr int cRows = 6;
    constexpr int cRefused = 3;
    std::vector<std::unique_ptr<TSQLTestThing>> rows;
    // One row more than is queued: the last one is updated directly later and serves as the
    // pattern for the others.
    for (int i = 0; i < cRows + 1; ++i) {
        auto t = std::make_unique<TSQLTestThing>();
        t->Name = QStringLiteral("row %1").arg(i);
        ASSERT_GT(db.AddSingleRecordToDb(*t), 0);
        rows.push_back(std::move(t));
    }
    // RAISE(ABORT) undoes only the statement that fired the trigger and leaves the transaction
    // open, so the rest of the batch can still be committed.
    db.Execute(QStringLiteral("CREATE TRIGGER Refuse BEFORE UPDATE ON TestThing WHEN NEW.Name = 'refused' "
                              "BEGIN SELECT RAISE(ABORT, 'refused by the file'); END"));
    // Every value depends on the row number in a known way, so the expected row for one number can
    // be worked out from the row for another.
    const auto change = [](TSQLTestThing& t, int i) {
        t.Name = i == cRefused ? QStringLiteral("refused") : QStringLiteral("updated %1").arg(i);
        t.Big = 1000 + i;
        t.DueDate = Utc(2024, 2, 29, 12, 30, i);
        t.Words = QStringList{QStringLiteral("a %1").arg(i), QStringLiteral("b")};
        t.Flag = true;
    };
    const QString columns = QStringLiteral("Name,Big,DueDate,Words,Flag");

    db.CountCommits();
    worker.Hold();
    for (int i = 0; i < cRows; ++i) {
        change(*rows[size_t(i)], i);
        EXPECT_TRUE(db.UpdateSingleRecord(*rows[size_t(i)], columns, true));
    }
    worker.Release();
    db.WaitForQueuedWrites();
    // Queued together, they are committed together: in one batch on a quiet machine; a batch stops at
    // its time budget, so on a busy one (a sanitizer build, every core taken) a write may wait for the
    // next. Never a commit per write and one more of its own for the refused one.
    EXPECT_GE(db.Commits.load(), 1);
    EXPECT_LE(db.Commits.load(), cRows);
    // The last row updated directly, for the columns it stores.
    change(*rows[cRows], cRows);
    // Written without the queue; both ways of updating must store the same forms and types.
    ASSERT_TRUE(db.UpdateSingleRecord(*rows[cRows], columns, false));
    failureHost.reset();

    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].RecordId, rows[cRefused]->ID);
    // The message from the trigger has to reach the report, so that the user learns the file's own
    // reason.
    EXPECT_TRUE(failures[0].Message.contains(QStringLiteral("refused by the file")))
        << failures[0].Message.toStdString();
    const QString select = QStringLiteral("SELECT Name, Big, DueDate, Words, Flag, typeof(DueDate), typeof(Words), "
                                          "typeof(Big), RecordModTime > 0 FROM TestThing WHERE ID=?");
    const auto stored = [&](int i) {
        QVariantList row;
        db.Query(select, {rows[size_t(i)]->ID}, [&](const QVariantList& r) {
            row = r;
            // False ends the query after the first row.
            return false;
        });
        return row;
    };
    const QVariantList direct = stored(cRows);
    ASSERT_EQ(direct.size(), 9);
    for (int i = 0; i < cRows; ++i) {
        QVariantList row = stored(i);
        ASSERT_EQ(row.size(), 9) << i;
        if (i == cRefused) {
            EXPECT_EQ(row[0].toString(), QStringLiteral("row %1").arg(i)) << "the refused update stored nothing";
            // Big is still at its default: none of the columns of the refused update was stored.
            EXPECT_EQ(row[1].toLongLong(), 0);
            continue;
        }
        EXPECT_EQ(row[0].toString(), QStringLiteral("updated %1").arg(i));
        EXPECT_EQ(row[1].toLongLong(), 1000 + i);
        // The same forms as the direct update's: the values differ only where the rows do.
        QVariantList expected = direct;
        expected[0] = QStringLiteral("updated %1").arg(i);
        expected[1] = qint64(1000 + i);
        // The second in DueDate is the row number: ":06" in the direct row becomes ":02" for row
        // 2. The minutes are 30, so nothing else in the text matches.
        expected[2] = direct[2].toString().replace(QStringLiteral(":%1").arg(cRows, 2, 10, QLatin1Char('0')),
                                                   QStringLiteral(":%1").arg(i, 2, 10, QLatin1Char('0')));
        // The same for the first word: "a 6" in the direct row becomes "a 2" for row 2.
        expected[3] = direct[3].toString().replace(QStringLiteral("a %1").arg(cRows), QStringLiteral("a %1").arg(i));
        // The comparison includes the typeof columns, so a number stored as text would be noticed
        // even though it reads the same.
        EXPECT_EQ(row, expected) << i;
    }
}

TEST(TQzSQLRestServerDB, OpeningWaitsForAnotherConnectionsWrite)
{
    QuireTest::TempDir dir;
    const QString path = dir.file(QStringLiteral("t.metad"));
    OpenDb(path).reset(); // the file exists with its tables

    // Another connection (as another process would) holds the write lock for a while.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(other, &sqlite3_close);
    // Collations belong to a connection. This one is opened without the server class, so it must
    // register them itself before it works on tables that use them.
    QzRecordCodecs::RegisterCollations(other);
    // With a rollback journal an exclusive transaction keeps out readers as well as writers, so
    // even the first read of the server being opened has to wait.
    ASSERT_EQ(sqlite3_exec(other,
                           "BEGIN EXCLUSIVE; INSERT INTO QzOptionRecord(ID,OptionId,OptionValue) "
                           "VALUES (5,'k','v')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The commit comes from a second thread because this one is about to block in OpenDb.
    std::thread writer([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    std::unique_ptr<TBaseDbSvr> db;
    EXPECT_NO_THROW(db = OpenDb(path)) << "the first statement must wait, not fail at once";
    // Joined before the next assertion, since a test that returned early with a running thread
    // object would end the program.
    writer.join();
    ASSERT_TRUE(db);
    QString value;
    // The row was still uncommitted when the opening began, so finding it shows that the server
    // waited for the commit.
    EXPECT_TRUE(db->ReadStringOption(QStringLiteral("k"), value));
    EXPECT_EQ(value, QStringLiteral("v"));
}

TEST(TQzSQLRestServerDB, IdsDrawnByAnotherProcessAreSkipped)
{
    QuireTest::TempDir dir;
    auto db = OpenDb(dir.file(QStringLiteral("t.metad")));
    // Another process drawing in the same second takes the same ids as this one: store the next
    // ids of this second and of the next before this process draws them.
    const qint64 last = TSQLBaseRecord::GenerateUID();
    // An id has the second in the bits from 31 up and a counter below. Shifting down, adding one
    // and shifting back gives the first id of the next second.
    const qint64 nextSecond = ((last >> 31) + 1) << 31;
    QSet<qint64> taken;
    // Twenty ids in the current second and twenty in the next are occupied, 40 in all. The second
    // one covers the clock moving on while the rows are being stored.
    for (int i = 1; i <= 20; ++i)
        taken << last + i << (nextSecond | i);
    for (qint64 id : std::as_const(taken))
        db->Execute(QStringLiteral("INSERT INTO TestThing(ID,Name) VALUES (?, 'other process')"), {id});
    for (int i = 0; i < 2; ++i) {
        TSQLTestThing t;
        t.Name = QStringLiteral("mine");
        const qint64 id = db->AddSingleRecordToDb(t);
        ASSERT_GT(id, 0);
        // The add must draw again until it meets a free id, and must not fail on the key or
        // overwrite the other row.
        EXPECT_FALSE(taken.contains(id));
        EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT Name FROM TestThing WHERE ID=?"), {id}).toString(),
                  QStringLiteral("mine"));
    }
    EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT count(*) FROM TestThing WHERE Name='other process'")).toInt(), 40);
}

TEST(TQzSQLRestServerDB, ShutdownRunsWhatIsStillQueued)
{
    QuireTest::TempDir dir;
    const QString path = dir.file(QStringLiteral("t.metad"));
    std::vector<std::function<void()>> neverRun; // a pool that has stopped taking work
    {
        auto db = OpenDb(path);
        // The poster only collects the functions, so nothing is written until the database itself
        // clears its queue at the end of the block.
        db->SetWorkPoster([&](std::function<void()> fn) { neverRun.push_back(std::move(fn)); });
        for (int i = 0; i < 5; ++i) {
            TSQLTestThing t;
            t.Big = i;
            db->AddSingleRecordToDb(t, true);
        }
    }
    // All five rows are in the file although no posted function has run: the destructor wrote
    // them.
    EXPECT_EQ(QueryRaw(path, QStringLiteral("SELECT count(*) FROM TestThing")).value(0).toInt(), 5);
    for (auto& fn : neverRun)
        fn(); // late pool items find nothing left and touch no closed database
}

TEST(TQzSQLRestServerDB, FailedQueuedWriteIsReported)
{
    QuireTest::TempDir dir;
    TWorker worker;
    auto db = OpenDb(dir.file(QStringLiteral("t.metad")));
    db->SetWorkPoster(worker.Poster());
    std::mutex lock;
    QList<QzDataHooks::TAsyncWriteFailure> failures;
    auto failureHost = std::make_unique<QzAppHost::TScopedHost>(
        std::make_shared<TWriteFailureHost>([&](const QzDataHooks::TAsyncWriteFailure& f) {
            std::lock_guard<std::mutex> g(lock);
            failures << f;
        }));
    TSQLTestThing a;
    db->AddSingleRecordToDb(a);
    TSQLTestThing dup;
    dup.ID = a.ID; // the same id again: the queued add fails on the key
    // The id was set by the caller and is returned at once. It says nothing about success, which
    // is known only when the queue has run.
    EXPECT_EQ(db->BatchAddSingleRecord(dup, false, true), a.ID);
    db->WaitForQueuedWrites();
    failureHost.reset();
    ASSERT_EQ(failures.size(), 1);
    // The report names operation, table and id, since the caller that queued the write has long
    // moved on.
    EXPECT_EQ(failures[0].Operation, QStringLiteral("add"));
    EXPECT_EQ(failures[0].TableName, QStringLiteral("TestThing"));
    EXPECT_EQ(failures[0].RecordId, a.ID);
    EXPECT_FALSE(failures[0].Message.isEmpty());
}

TEST(TQzSQLRestServerDB, Options)
{
    QuireTest::TempDir dir;
    TWorker worker;
    auto db = OpenDb(dir.file(QStringLiteral("t.metad")));
    QString s;
    EXPECT_FALSE(db->ReadStringOption(QStringLiteral("k"), s));
    EXPECT_TRUE(db->SaveStringOption(QStringLiteral("k"), QStringLiteral("v1")));
    // This replaces the value saved under "k" and does not add a second entry.
    EXPECT_TRUE(db->SaveStringOption(QStringLiteral("K"), QStringLiteral("v2"))); // keys compare without case
    ASSERT_TRUE(db->ReadStringOption(QStringLiteral("k"), s));
    EXPECT_EQ(s, QStringLiteral("v2"));

    struct Case
    {
        const char* stored;
        bool value;
    };
    // Only "1" reads as true; other numbers and words read as false, without an error.
    for (const Case& c : {Case{"1", true}, Case{"2", false}, Case{"yes", false}, Case{"0", false}}) {
        db->SaveStringOption(QStringLiteral("b"), QString::fromLatin1(c.stored));
        // Started with the opposite of the expected value, so a read that left the variable alone
        // would be caught.
        bool v = !c.value;
        EXPECT_TRUE(db->ReadBoolOption(QStringLiteral("b"), v));
        EXPECT_EQ(v, c.value) << c.stored;
    }
    bool missing = true;
    EXPECT_FALSE(db->ReadBoolOption(QStringLiteral("none"), missing));
    // For a missing key the answer is false and the variable is set to false too, so its earlier
    // value does not act as a default.
    EXPECT_FALSE(missing);

    // Two quick saves of a new key: both land, the last one wins, one row.
    db->SetWorkPoster(worker.Poster());
    // Held so that both saves are queued before either has created the row.
    worker.Hold();
    EXPECT_TRUE(db->SaveIntegerOption(QStringLiteral("n"), 1));
    EXPECT_TRUE(db->SaveIntegerOption(QStringLiteral("n"), 2));
    qint64 n = -1;
    EXPECT_FALSE(db->ReadIntegerOption(QStringLiteral("n"), n)); // not on disk yet
    worker.Release();
    db->WaitForQueuedWrites();
    EXPECT_TRUE(db->ReadIntegerOption(QStringLiteral("n"), n));
    EXPECT_EQ(n, 2);
    // The second save has to find the row made by the first while it runs; deciding between insert
    // and update at queuing time would have tried two inserts.
    EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT count(*) FROM QzOptionRecord WHERE OptionId='n'")).toInt(), 1);
}

TEST(TQzSQLRestServerDB, AnotherThreadWaitsForTheTransaction)
{
    QuireTest::TempDir dir;
    auto db = OpenDb(dir.file(QStringLiteral("t.metad")));
    // The begin has to stay directly below this line, because the message checked further down
    // contains its line number. Anything put between the two breaks the test.
    const int begunAt = __LINE__ + 1;
    ASSERT_TRUE(db->TransactionBeginWait());
    TSQLTestThing mine;
    mine.Name = QStringLiteral("rolled back");
    ASSERT_GT(db->AddSingleRecordToDb(mine), 0); // joins this thread's transaction

    // A short wait on another thread gives up, and says who kept it waiting: this thread, from the
    // line that began the transaction; a long one waits for the end of ours.
    const QString refused =
        std::async(std::launch::async, [&] {
            // The failure text is fetched on the thread whose wait failed, inside the same task,
            // and returned as a string.
            return db->TransactionBeginWait(50, 10) ? QString() : TQzSQLRestServerDB::LastWriteFailure();
        }).get();
    EXPECT_TRUE(refused.contains(QStringLiteral("did not end within 50 ms"))) << qPrintable(refused);
    EXPECT_TRUE(refused.contains(QStringLiteral("QzSQLRestServerDBTest.cpp:%1").arg(begunAt))) << qPrintable(refused);
    EXPECT_TRUE(refused.contains(QStringLiteral("(the main thread)"))) << qPrintable(refused);
    // Signals that the other thread is running, so the time measured below is not just the time it
    // takes to start.
    std::promise<void> started;
    auto other = std::async(std::launch::async, [&] {
        started.set_value();
        TSQLTestThing theirs;
        theirs.Name = QStringLiteral("kept");
        return db->AddSingleRecordToDb(theirs);
    });
    started.get_future().wait();
    // Still not finished after 100 ms: the add is waiting for the transaction of this thread.
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // Ends the transaction without storing "rolled back"; only then can the other thread's add go
    // on.
    db->SilentRollback(false);
    EXPECT_GT(other.get(), 0);
    QStringList names;
    db->Query(QStringLiteral("SELECT Name FROM TestThing"), {}, [&](const QVariantList& r) {
        names << r.value(0).toString();
        return true;
    });
    // Only the other thread's row exists, so its write did not slip into the transaction that was
    // rolled back.
    EXPECT_EQ(names, QStringList{QStringLiteral("kept")});
}

// A thread that holds a transaction and waits for the queued writes: run on this thread they would
// join its transaction and go with its rollback; taken by the worker, they wait for this
// transaction while this thread waits for them. Either way they are stored after it, and the wait
// does not hang.
TEST(TQzSQLRestServerDB, QueuedWritesWaitedForInsideATransactionRunAfterIt)
{
    struct Case
    {
        const char* name;
        bool workerTookThem; // else the worker has not come round yet
    };
    for (const Case c : {Case{"worker not come round", false}, Case{"worker waiting for the transaction", true}}) {
        SCOPED_TRACE(c.name);
        QuireTest::TempDir dir;
        TWorker worker;
        auto db = OpenDb(dir.file(QStringLiteral("t.metad")));
        db->SetWorkPoster(worker.Poster());
        std::mutex lock;
        QStringList failures;
        QzAppHost::TScopedHost failureHost(
            std::make_shared<TWriteFailureHost>([&](const QzDataHooks::TAsyncWriteFailure& f) {
                std::lock_guard<std::mutex> g(lock);
                failures << f.Message;
            }));
        // Holding the worker gives the first case: the write is still in the queue when this
        // thread waits for it.
        if (!c.workerTookThem)
            worker.Hold();
        ASSERT_TRUE(db->TransactionBeginWait());
        TSQLTestThing mine;
        mine.Name = QStringLiteral("rolled back");
        ASSERT_GT(db->AddSingleRecordToDb(mine), 0);
        TSQLTestThing queued;
        queued.Name = QStringLiteral("queued");
        // Queued from within the transaction but not part of it, so the rollback must not take it
        // away.
        const qint64 queuedId = db->AddSingleRecordToDb(queued, true);
        ASSERT_GT(queuedId, 0);
        // For the second case the worker must already be blocked on the transaction; going on
        // sooner could test the first case again.
        if (c.workerTookThem)
            ASSERT_TRUE(QuireTest::waitUntil([&] { return db->TransactionWaiters() == 1; }));
        // This has to return although the write cannot be stored yet, since the thread that waits
        // is the one holding the transaction.
        db->WaitForQueuedWrites();
        db->SilentRollback(false);
        worker.Release();
        // With the transaction gone, a second wait makes sure that the write has really been
        // stored.
        db->WaitForQueuedWrites();
        EXPECT_TRUE(db->QueryValue(QStringLiteral("SELECT 1 FROM TestThing WHERE ID=?"), {queuedId}).isValid());
        EXPECT_FALSE(db->QueryValue(QStringLiteral("SELECT 1 FROM TestThing WHERE ID=?"), {mine.ID}).isValid());
        std::lock_guard<std::mutex> g(lock);
        EXPECT_TRUE(failures.isEmpty()) << qPrintable(failures.join(u'\n'));
    }
}

TEST(TQzSQLRestServerDB, ATableReadInSlicesLetsAnotherThreadsStatementsRunBetweenThem)
{
    // A walk reads every record of a large project; another thread's statement (a queued write, a
    // layout saved) runs while the rows read so far are looked at, not after the whole table.
    QuireTest::TempDir dir;
    auto db = OpenDb(dir.file(QStringLiteral("t.metad")));
    // One transaction around the 25 inserts, so that they need a single commit.
    ASSERT_TRUE(db->TransactionBeginWait());
    for (int i = 1; i <= 25; ++i)
        db->Execute(QStringLiteral("INSERT INTO TestThing(ID, Name) VALUES (?, ?)"), {i, QStringLiteral("n%1").arg(i)});
    ASSERT_TRUE(db->Commit());
    QStringList names;
    bool ranBetween = false;
    // Kept past the reading: a reading that held the connection throughout would otherwise wait
    // for it forever here.
    std::future<int> other;
    // Reads in slices of ten, ordered by ID, and gives the connection free between them. The
    // callback sees rows 1 to 10 from the first slice.
    db->QueryInSlices(
        QStringLiteral("SELECT ID, Name FROM TestThing"), QStringLiteral("ID"),
        [&](const QVariantList& r) {
            names << r.value(1).toString();
            // In the middle of the first slice another thread changes row 25, which belongs to a
            // later one.
            if (names.size() == 5) {
                // A bound against a hang: the statement takes milliseconds.
                other = std::async(std::launch::async, [&] {
                    return db->Execute(QStringLiteral("UPDATE TestThing SET Name='changed' WHERE ID=25"));
                });
                ranBetween = other.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
            }
            // Stops at row 22, inside the third slice, so a false answer has to end the current
            // slice and also prevent further ones.
            return names.size() < 22;
        },
        10);
    // One row changed: the update ran and found its row.
    EXPECT_EQ(other.get(), 1);
    EXPECT_TRUE(ranBetween);
    // Every row once, in order, the later slices as they are now; a false answer stops the reading.
    ASSERT_EQ(names.size(), 22);
    EXPECT_EQ(names.first(), QStringLiteral("n1"));
    // The first row of the third slice. A mistake at a slice boundary would repeat or skip a row
    // and shift this name.
    EXPECT_EQ(names.at(20), QStringLiteral("n21"));
    names.clear();
    db->QueryInSlices(
        QStringLiteral("SELECT ID, Name FROM TestThing"), QStringLiteral("ID"),
        [&](const QVariantList& r) {
            names << r.value(1).toString();
            return true;
        },
        10);
    ASSERT_EQ(names.size(), 25);
    // A fresh reading sees the update in row 25.
    EXPECT_EQ(names.last(), QStringLiteral("changed"));
}

TEST(TQzSQLRestServerDB, AGatedQueryComputesItsCostlyColumnsOnlyWhileTheGateIsOpen)
{
    QuireTest::TempDir dir;
    auto db = OpenDb(dir.file(QStringLiteral("t.metad")));
    for (int i = 1; i <= 6; ++i)
        db->Execute(QStringLiteral("INSERT INTO TestThing(ID, Name) VALUES (?, ?)"), {i, QStringLiteral("n%1").arg(i)});
    // RowGate() is evaluated row by row, so Name is computed only while the gate is open. Ordering
    // by the integer primary key needs no sorting step, which would compute the rows before the
    // callback could answer.
    const QString sql = QStringLiteral("SELECT ID, CASE WHEN RowGate() THEN Name END FROM TestThing ORDER BY ID");
    // Open for the first three rows; a gated query in a row (this thread) has a gate of its own.
    QStringList seen;
    db->QueryGated(sql, {}, true, [&](const QVariantList& r, bool& gate) {
        seen << (r.value(1).isNull() ? QStringLiteral("-") : r.value(1).toString());
        // Run while the outer query is between two rows. Its shut gate must not close the outer
        // one, or row 3 would show "-".
        if (r.value(0).toInt() == 2) {
            QStringList inner;
            db->QueryGated(sql, {}, false, [&](const QVariantList& ir, bool&) {
                inner << (ir.value(1).isNull() ? QStringLiteral("-") : ir.value(1).toString());
                return true;
            });
            EXPECT_EQ(inner, QStringList(6, QStringLiteral("-")));
        }
        // The answer holds for the rows after this one: the value set at row 3 shuts the gate for
        // row 4.
        gate = r.value(0).toInt() < 3;
        return true;
    });
    EXPECT_EQ(seen, (QStringList{"n1", "n2", "n3", "-", "-", "-"}));
    // Shut from the start, then opened from the fifth row on; a false answer still stops the rows.
    seen.clear();
    db->QueryGated(sql, {}, false, [&](const QVariantList& r, bool& gate) {
        seen << (r.value(1).isNull() ? QStringLiteral("-") : r.value(1).toString());
        // Set to true at row 4, so row 5 is the first with a name; the return value then ends the
        // query there.
        gate = r.value(0).toInt() >= 4;
        return r.value(0).toInt() < 5;
    });
    EXPECT_EQ(seen, (QStringList{"-", "-", "-", "-", "n5"}));
}

TEST(TQzSQLRestServerDB, NestedTransactionsOnOneThread)
{
    QuireTest::TempDir dir;
    auto db = OpenDb(dir.file(QStringLiteral("t.metad")));
    // Commits when the function returns normally; writes made inside join this transaction.
    db->WrapWithTransaction([&] {
        TSQLTestThing a;
        a.Name = QStringLiteral("outer");
        db->AddSingleRecordToDb(a);
        // An inner write that fails rolls back only itself.
        TSQLTestThing dup;
        dup.ID = a.ID;
        EXPECT_THROW(db->AddSingleRecordToDb(dup), EQzDbError);
        // The refused add has undone its own work and left the outer transaction open, with its
        // first row still in it.
        EXPECT_TRUE(db->InTransaction());
    });
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT count(*) FROM TestThing")).toInt(), 1);
    // An exception leaving the function ends the transaction and is passed on to the caller.
    EXPECT_THROW(db->WrapWithTransaction([] { throw EAppBaseException(QStringLiteral("stop")); }), EAppBaseException);
    EXPECT_FALSE(db->InTransaction());
}

TEST(TQzSQLRestServerDB, ColumnLayoutsKeepTheirRulesAndUnknownMembers)
{
    QuireTest::TempDir dir;
    auto db = OpenDb(dir.file(QStringLiteral("t.metad")));
    // Inserted as raw JSON, because the values have to break the limits that the class applies on
    // reading.
    db->Execute(QStringLiteral("INSERT INTO ColumnInfoGroup (ID,GroupId,ColumnInfoList) VALUES (5,'tree',?)"),
                {QStringLiteral(
                    "[{\"ClassName\":\"TQzColumnInfo\",\"Visible\":false,\"NewPosition\":-3,\"NewSize\":4,\"Later\":1},"
                    "{\"ClassName\":\"TQzColumnInfo\",\"NewPosition\":2,\"NewSize\":120}]")});
    TSQLColumnInfoGroup g;
    // The group is stored as "tree", so its key is found without regard to case.
    ASSERT_TRUE(db->Retrieve(QStringLiteral("TREE"), g, QString(), QStringLiteral("GroupId")));
    ASSERT_EQ(g.ColumnInfoList.Count(), 2);
    EXPECT_FALSE(g.ColumnInfoList.Info(0)->Visible());
    // Reading corrects values out of range: position -3 becomes 0 and size 4 becomes 10, while 2
    // and 120 in the second item stay as they are.
    EXPECT_EQ(g.ColumnInfoList.Info(0)->NewPosition(), 0);
    EXPECT_EQ(g.ColumnInfoList.Info(0)->NewSize(), 10);
    EXPECT_EQ(g.ColumnInfoList.Info(1)->NewSize(), 120);
    g.ColumnInfoList.Info(1)->SetVisible(false);
    ASSERT_TRUE(db->UpdateSingleRecord(g, QStringLiteral("ColumnInfoList")));
    // Saving writes the corrected numbers and keeps the unknown member Later. The second item gets
    // its Visible member only now, because true is the default and was left out before.
    EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT ColumnInfoList FROM ColumnInfoGroup WHERE ID=5")).toString(),
              QStringLiteral(
                  "[{\"ClassName\":\"TQzColumnInfo\",\"Visible\":false,\"NewPosition\":0,\"NewSize\":10,\"Later\":1},"
                  "{\"ClassName\":\"TQzColumnInfo\",\"NewPosition\":2,\"NewSize\":120,\"Visible\":false}]"));
}

TEST(TQzSQLRestServerDB, PreparedRowsAndMultiDbQuery)
{
    QuireTest::TempDir dir;
    auto a = OpenDb(dir.file(QStringLiteral("a.metad")));
    // The second database needs a folder with another name, since the callback below tells the
    // databases apart by folder.
    QDir(dir.path()).mkdir(QStringLiteral("b"));
    auto b = OpenDb(dir.file(QStringLiteral("b/b.metad")));
    for (int i = 1; i <= 3; ++i) {
        TSQLTestThing t;
        t.ID = i * 10;
        t.Name = QStringLiteral("n%1").arg(i);
        a->AddSingleRecordToDb(t);
    }
    TSQLTestThing rec;
    // Nothing has been prepared yet, so there are no rows to search.
    EXPECT_FALSE(rec.LocateByID(10));
    // Loads the matching rows into the record. The Locate calls then move among these rows and
    // fill the fields from the one they find.
    ASSERT_TRUE(rec.FillPrepare(*a, QStringLiteral("ID > ? ORDER BY ID"), {0}));
    EXPECT_EQ(rec.GetRowCount(), 3);
    EXPECT_TRUE(rec.LocateByID(20));
    EXPECT_EQ(rec.Name, QStringLiteral("n2"));
    EXPECT_FALSE(rec.LocateByID(25));
    // Text is located without regard to case, as in the columns themselves.
    EXPECT_TRUE(rec.LocateRow(QStringLiteral("N3"), QStringLiteral("Name")));
    EXPECT_EQ(rec.ID, 30);
    EXPECT_EQ(rec.GetFieldValueAsCSVStringForAllRow(QStringLiteral("Name"), QStringLiteral(";")),
              QStringLiteral("n1;n2;n3"));
    QStringList ids;
    EXPECT_TRUE(rec.IterateToEndAndFillWithFieldValue(ids, QStringLiteral("ID")));
    EXPECT_EQ(ids, (QStringList{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")}));

    TQzDbList list;
    list.Add(a.get());
    list.Add(b.get());
    QStringList seen;
    list.QueryMultiDb(TSQLTestThing::RecordDef(), QString(),
                      [&](TQzBaseRecord& r, TQzSQLRestServerDB&, const QString& folder) {
                          // The record arrives already filled from the database in question: three
                          // rows in the first, none in the second. A database without rows is
                          // still visited.
                          seen << QStringLiteral("%1:%2").arg(QDir(folder).dirName()).arg(r.GetRowCount());
                          return true;
                      });
    EXPECT_EQ(seen, (QStringList{QDir(dir.path()).dirName() + QStringLiteral(":3"), QStringLiteral("b:0")}));
    // Deletes the rows prepared earlier, independent of the row the record stands on.
    EXPECT_TRUE(rec.BatchDeleteAllPreparedRows(*a));
    EXPECT_EQ(a->QueryValue(QStringLiteral("SELECT count(*) FROM TestThing")).toInt(), 0);
}

TEST(TQzBaseRecord, IdsAndAssignment)
{
    TSQLTestThing t;
    // Zero and negative numbers are no valid ids; 1 is the smallest valid one.
    for (qint64 id : {qint64(0), qint64(-4)}) {
        t.ID = id;
        EXPECT_FALSE(t.HasValidId());
    }
    t.ID = 1;
    EXPECT_TRUE(t.HasValidId());

    qint64 now = 1700000000;
    // The clock is a function reading a local variable, so the test can stop time and move it on
    // at will.
    TSQLBaseRecord::TUniqueIdGenerator gen([&] { return now; });
    qint64 last = 0;
    // With the clock standing still the counter runs from 1 to 32767, the largest value of 15
    // bits.
    for (int i = 1; i <= 32767; ++i)
        last = gen.Next();
    EXPECT_EQ(last, (now << 31) | 32767);
    const qint64 rolled = gen.Next();
    // The next id would overflow the counter, so the generator moves to the following second on
    // its own and starts there at 0. Ids keep growing even though the clock has not moved.
    EXPECT_EQ(rolled, (now + 1) << 31); // counter 0, one second ahead
    EXPECT_GT(gen.Next(), rolled);
    now += 5;
    // The clock has overtaken the borrowed second, so the generator follows it again, with the
    // counter at 1.
    EXPECT_EQ(gen.Next(), (now << 31) | 1);

    TSQLTestThing src;
    src.ID = 9;
    src.Name = QStringLiteral("src");
    src.Big = 3;
    TSQLTestThing dst;
    dst.Name = QStringLiteral("dst");
    // The second argument lists fields to leave out: Name keeps "dst" while the id and Big are
    // taken over.
    dst.AssignPublishedPropsFrom(src, QStringLiteral("Name"));
    EXPECT_EQ(dst.ID, 9);
    EXPECT_EQ(dst.Name, QStringLiteral("dst"));
    EXPECT_EQ(dst.Big, 3);
    auto clone = src.CloneAsNewCopy();
    EXPECT_EQ(clone->GetDataAsJsonString(), src.GetDataAsJsonString());
    EXPECT_GT(TQzBaseRecord::GenerateUID(), 0);
    EXPECT_NE(TQzBaseRecord::GenerateUID(), TQzBaseRecord::GenerateUID());
}

TEST(TQzSQLRestServerDB, WritesThroughTheDatabasePool)
{
    QuireTest::TempDir dir;
    // Declared before the database, so the pool outlives it and can still run its work.
    TQzThreadPool pool;
    pool.SetMaxThreadCount(1);
    pool.SetMinRunningThreadCount(1);
    auto db = OpenDb(dir.file(QStringLiteral("t.metad")));
    db->SetThreadPool(&pool);
    EXPECT_TRUE(db->HasThreadPool());
    QList<qint64> ids;
    for (int i = 0; i < 200; ++i) {
        TSQLTestThing t;
        t.Big = i;
        ids << db->AddSingleRecordToDb(t, true);
        t.Big = i * 2;
        db->UpdateSingleRecord(t, QStringLiteral("Big"), true);
        // Odd rows are deleted by a third queued write. Add, update and delete of one row must run
        // in this order for the totals below to come out.
        if (i % 2)
            db->DeleteSingleRecord(TSQLTestThing::RecordDef(), t.ID, true);
    }
    db->WaitForQueuedWrites();
    EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT count(*) FROM TestThing")).toInt(), 100);
    // The even numbers from 0 to 198 remain, 100 rows, each stored doubled. Their sum is 2 * 9900
    // = 19800.
    EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT sum(Big) FROM TestThing")).toLongLong(), 2 * (0 + 198) * 100 / 2);
    db->Shutdown();
}

namespace {
// A full text record with two text columns; its definition extends the one of TSQLBaseFTSRecord,
// from which the table gets its fts4 form.
class TSQLTestFts : public TSQLBaseFTSRecord
{
    QUIRE_RECORD(TSQLTestFts)
public:
    QString Content;
    QString FileName;
};
const TRecordDef& TSQLTestFts::RecordDef()
{
    // Built once on first use and shared afterwards, so references to it stay valid for the life
    // of the program.
    static const TRecordDef def =
        TRecordDefBuilder<TSQLTestFts>(QStringLiteral("TestFts"), TSQLBaseFTSRecord::RecordDef())
            .Text("Content", &TSQLTestFts::Content)
            .Text("FileName", &TSQLTestFts::FileName)
            .Build();
    return def;
}
} // namespace

TEST(TQzSQLRestServerDB, FullTextTableWithPorterStemming)
{
    QuireTest::TempDir dir;
    TBaseDbSvr db(TQzModel({&TSQLTestFts::RecordDef()}));
    db.Open(dir.file(QStringLiteral("fts.metad")));
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT sql FROM sqlite_master WHERE name='TestFts'")).toString(),
              QStringLiteral("CREATE VIRTUAL TABLE TestFts USING fts4(Content,FileName, tokenize=porter)"));
    TSQLTestFts row;
    row.ID = 77;
    row.Content = QStringLiteral("The writers were writing chapters");
    row.FileName = QStringLiteral("a.docx");
    // An id chosen by the caller is kept and returned, for a full text table as for an ordinary
    // one.
    ASSERT_EQ(db.AddSingleRecordToDb(row), 77);
    TSQLTestFts hit;
    // Both words must occur, in any order. Stemming reduces "writing" and "chapters" to the same
    // stems as "write" and "chapter", so the row is found although it contains neither search word
    // by itself.
    ASSERT_TRUE(db.RetrieveWhere(hit, QStringLiteral("TestFts MATCH ?"), {QStringLiteral("write chapter")}));
    EXPECT_EQ(hit.ID, 77);
    EXPECT_EQ(hit.FileName, QStringLiteral("a.docx"));
    EXPECT_TRUE(db.DeleteSingleRecord(TSQLTestFts::RecordDef(), 77));
}

TEST(TQzSQLRestServerDB, RefusedRowsFailBatchesQuietlyAndDirectWritesLoudly)
{
    QuireTest::TempDir dir;
    auto db = OpenDb(dir.file(QStringLiteral("t.metad")));
    TSQLTestThing a;
    db->AddSingleRecordToDb(a);
    TSQLTestThing dup;
    dup.ID = a.ID;
    // The batch form answers 0 for a refused row and raises nothing, so its callers have to look
    // at the result.
    EXPECT_EQ(db->BatchAddSingleRecord(dup, false), 0);
    EXPECT_THROW(db->AddSingleRecordToDb(dup), EQzDbError);
    // The direct add that threw has also ended the transaction it had opened.
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT count(*) FROM TestThing")).toInt(), 1);
}

TEST(TQzSQLRestServerDB, CallerFormsWithTableOwnerIdAndForUpdateFlag)
{
    QuireTest::TempDir dir;
    auto db = OpenDb(dir.file(QStringLiteral("t.metad")));
    TSQLTestThing kept;
    kept.Name = QStringLiteral("kept");
    const qint64 id = db->AddSingleRecordToDb(kept);

    // Begun naming the table, rolled back naming the owner: the add inside is gone.
    ASSERT_TRUE(db->TransactionBeginWait(&TSQLTestThing::RecordDef(), 3000, 100));
    TSQLTestThing dropped;
    ASSERT_GT(db->AddSingleRecordToDb(dropped), 0);
    db->SilentRollback(1, true);
    EXPECT_FALSE(db->InTransaction());
    ASSERT_TRUE(db->TransactionBeginWait(nullptr, 3000));
    db->SilentRollback(1, false);

    TSQLTestThing back;
    ASSERT_TRUE(db->Retrieve(id, back));
    EXPECT_EQ(back.Name, QStringLiteral("kept"));
    // The record still carries the id it was given inside the transaction, so the id alone does
    // not prove that a row exists.
    EXPECT_FALSE(db->Retrieve(dropped.ID, back));
    TSQLTestThing byName;
    EXPECT_TRUE(db->Retrieve(QStringLiteral("KEPT"), byName, QString(), true, QStringLiteral("Name")));
    EXPECT_EQ(byName.ID, id);
    TSQLTestThing byWhere;
    EXPECT_TRUE(db->Retrieve(QStringLiteral("Name=?"), {QStringLiteral("kept")}, byWhere));
    EXPECT_EQ(byWhere.ID, id);
    // No match is an ordinary false, without an exception.
    EXPECT_FALSE(db->Retrieve(QStringLiteral("Name=?"), {QStringLiteral("nobody")}, byWhere));

    TQzBatch batch;
    // Only noted in the batch; the row is removed when BatchSend runs.
    batch.Delete(TSQLTestThing::RecordDef(), id);
    EXPECT_TRUE(db->BatchSend(batch));
    EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT count(*) FROM TestThing")).toInt(), 0);

    // The table's own indexes can be made again through the class.
    db->Execute(QStringLiteral("DROP INDEX IndexTestThingRecordModTime"));
    // Dropped above so that this call has something to do; finding the index afterwards shows that
    // it was created again from the record's class.
    TSQLTestThing::CreateTableSpecificIndexes(*db);
    EXPECT_TRUE(db->QueryValue(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name='IndexTestThingRecordModTime'"))
                    .isValid());
}
