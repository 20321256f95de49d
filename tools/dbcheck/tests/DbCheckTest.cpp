// The integrity checker run as users run it: the executable on a file.

#include "data/MetadataDb.h"
#include "TestUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sqlite3.h>

namespace {

// What one run left behind. The -1 is none of the exit codes the tool's main returns.
struct TRun
{
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Starts the built executable and waits up to 60 seconds for it to end. A timeout marks the test
// as failed but does not stop it. Both streams are decoded from the local 8-bit encoding, the one
// the tool writes its lines in.
TRun RunCheck(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(QUIRE_DBCHECK_EXE), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// A folder database with a few rows whose names differ in case only.
QString MakeFolderDb(const QString& path)
{
    // Local, so it is destroyed before the caller hands the path to another process or connection.
    TMetadataDb db;
    db.Open(path);
    for (const char* name : {"b.docx", "A.docx", "c.docx", "B2.docx", "a2.docx"}) {
        TSQLFileMeta row;
        row.FileName = QString::fromLatin1(name);
        row.FileNameAsKey = row.FileName;
        db.AddSingleRecordToDb(row);
    }
    return path;
}

} // namespace

TEST(QuireDbCheck, SoundFileIsOk)
{
    QuireTest::TempDir dir;
    const TRun run = RunCheck({MakeFolderDb(dir.file(QStringLiteral("file.metad")))});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out.trimmed(), QStringLiteral("ok"));
}

TEST(QuireDbCheck, FileLeftWithAHotJournalIsCheckedFromACopy)
{
    // A crash in the middle of a write: the file with pages of the write and the journal beside it
    // (copied while a connection is inside the write, which is what a crash leaves).
    QuireTest::TempDir dir;
    QDir().mkpath(dir.file(QStringLiteral("live")));
    const QString live = MakeFolderDb(dir.file(QStringLiteral("live/file.metad")));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(live).constData(), &db), SQLITE_OK);
    // The tiny cache forces SQLite to write changed pages to the file before any commit: 2000 rows
    // of 200 random bytes are about 400,000 bytes, far more than one page. No COMMIT follows, so
    // the journal stays beside the file.
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA cache_size=1; BEGIN; CREATE TABLE Filler(x); "
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<2000) "
                           "INSERT INTO Filler SELECT randomblob(200) FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    QDir().mkpath(dir.file(QStringLiteral("crashed")));
    const QString path = dir.file(QStringLiteral("crashed/file.metad"));
    // The file and its journal must be copied while the transaction is open, before the ROLLBACK
    // below ends it. The separate folder keeps the live connection away from the copies, and the
    // journal has to keep the "-journal" name to belong to its file.
    ASSERT_TRUE(QFile::copy(live, path));
    ASSERT_TRUE(QFile::copy(live + QStringLiteral("-journal"), path + QStringLiteral("-journal")));
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // Taken before the check, to be compared with the journal afterwards. A file that cannot be
    // opened gives an empty array, which the assertion below rejects.
    const QByteArray journal = [&] {
        QFile f(path + QStringLiteral("-journal"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(journal.isEmpty());

    const TRun run = RunCheck({path});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out.trimmed(), QStringLiteral("ok"));
    // The note goes to the error output, so the standard output is still a bare "ok".
    EXPECT_TRUE(run.Err.contains(QStringLiteral("private copy"))) << run.Err.toStdString();
    QFile after(path + QStringLiteral("-journal"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly)) << "the journal beside the file is left alone";
    EXPECT_EQ(after.readAll(), journal);
}

TEST(QuireDbCheck, IndexOrderedByAnotherCollationIsReported)
{
    QuireTest::TempDir dir;
    const QString path = MakeFolderDb(dir.file(QStringLiteral("file.metad")));
    {
        // A writer whose WIN32CASE orders by case (as a foreign build might) adds rows and rebuilds
        // the caseless indexes in its own order.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        // SQLite keeps collations per connection and stores just their name in the file. This
        // ordering therefore has to be registered before the REINDEX and is unknown to the
        // checker, which brings its own.
        sqlite3_create_collation(db, "WIN32CASE", SQLITE_UTF8, nullptr,
                                 [](void*, int la, const void* a, int lb, const void* b) {
                                     // Plain byte order puts capitals first: A, B2, a2, b, c,
                                     // where an order without case gives A, a2, b, B2, c. The
                                     // sample names are mixed so that the two disagree.
                                     const int c = memcmp(a, b, size_t(std::min(la, lb)));
                                     return c != 0 ? c : la - lb;
                                 });
        // An EXPECT, so that a failure still reaches the close below.
        EXPECT_EQ(sqlite3_exec(db, "REINDEX WIN32CASE", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const TRun run = RunCheck({path});
    EXPECT_EQ(run.ExitCode, 1) << run.Out.toStdString() << run.Err.toStdString();
    EXPECT_NE(run.Out.trimmed(), QStringLiteral("ok"));
    EXPECT_FALSE(run.Out.trimmed().isEmpty());
}

// Three causes share exit code 2 and a message on the error output: a path that does not exist, a
// file of 4096 letters that is no database, and a call without an argument.
TEST(QuireDbCheck, WhatCannotBeCheckedIsAnErrorAndNothingIsCreated)
{
    QuireTest::TempDir dir;
    const QString missing = dir.file(QStringLiteral("missing.metad"));
    const QString text = dir.file(QStringLiteral("notes.metad"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    for (const QStringList& args : {QStringList{missing}, QStringList{text}, QStringList{}}) {
        const TRun run = RunCheck(args);
        EXPECT_EQ(run.ExitCode, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(run.Err.isEmpty());
    }
    // SQLite creates a missing file when opened with its default flags, so a check must not leave
    // one behind.
    EXPECT_FALSE(QFile::exists(missing));
}
