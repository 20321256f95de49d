// The integrity checker run as users run it: the executable on a file.

#include "data/MetadataDb.h"
#include "TestUtils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <sqlite3.h>

namespace {

struct TRun
{
    int ExitCode = -1;
    QString Out;
    QString Err;
};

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

TEST(QuireDbCheck, IndexOrderedByAnotherCollationIsReported)
{
    QuireTest::TempDir dir;
    const QString path = MakeFolderDb(dir.file(QStringLiteral("file.metad")));
    {
        // A writer whose WIN32CASE orders by case (as a foreign build might) adds rows and rebuilds
        // the caseless indexes in its own order.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        sqlite3_create_collation(db, "WIN32CASE", SQLITE_UTF8, nullptr,
                                 [](void*, int la, const void* a, int lb, const void* b) {
                                     const int c = memcmp(a, b, size_t(std::min(la, lb)));
                                     return c != 0 ? c : la - lb;
                                 });
        EXPECT_EQ(sqlite3_exec(db, "REINDEX WIN32CASE", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const TRun run = RunCheck({path});
    EXPECT_EQ(run.ExitCode, 1) << run.Out.toStdString() << run.Err.toStdString();
    EXPECT_NE(run.Out.trimmed(), QStringLiteral("ok"));
    EXPECT_FALSE(run.Out.trimmed().isEmpty());
}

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
    EXPECT_FALSE(QFile::exists(missing));
}
