/*
 * Tests the central database through managers that work on temporary folders. The two round-trip
 * tests write with one TCentralDbMgr in an inner scope and read with a second one on the same
 * folder, so the values checked have to come from the file and not from the first manager's
 * memory. The other tests cover a database that cannot be opened and the sorting of project names,
 * which needs no database.
 */
#include "DataTestUtils.h"
#include "TestUtils.h"
#include "data/project/CentralDb.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

void AddRecent(TCentralDb& db, const QString& folder, const QDateTime& lastUse)
{
    TSQLRecentPrject r;
    r.FolderPath = folder;
    r.LastUseTime = lastUse;
    r.KnownDbType = TKnownFolderType::kftDropbox;
    // A result above 0 counts as added. The assertion leaves only this helper, so the calling test
    // runs on after a failure.
    ASSERT_GT(db.AddSingleRecordToDb(r), 0);
}

} // namespace

TEST(TCentralDbMgr, FirstStartCreatesFolderFileTablesAndGlobalSettings)
{
    QuireTest::TempDir dir;
    // Neither "data" nor "Quirewright" exists yet, so the manager has to create both levels.
    const QString folder = dir.file(QStringLiteral("data/Quirewright"));
    {
        TCentralDbMgr mgr(folder);
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/UserCentralDB.metad")));
        const auto db = mgr.GetCentralDb(true);
        ASSERT_NE(db, nullptr);
        for (const char* t : {"PublishProcess", "QzOptionRecord", "RecentPrject", "DeletedProject", "QzControlSize",
                              "ExceptionSubmission", "GlobalSettings"})
            EXPECT_FALSE(db->TableColumns(QString::fromLatin1(t)).isEmpty()) << t;
        // The settings row is there from the first start, which is why it can be updated below
        // without being added.
        EXPECT_EQ(mgr.GlobalSettings()->ID, 1);
        EXPECT_TRUE(mgr.GlobalSettings()->ProxyServer.isEmpty());
        mgr.GlobalSettings()->ProxyServer = QStringLiteral("proxy.local");
        mgr.GlobalSettings()->ProxyPort = QStringLiteral("3128");
        ASSERT_TRUE(db->UpdateSingleRecord(*mgr.GlobalSettings()));
        // With no project recorded, both queries answer an empty string and not an error.
        EXPECT_EQ(mgr.GetAllRecentProjectListAsLines(QStringLiteral("\n")), QString());
        EXPECT_EQ(mgr.GetLastProject(), QString());
    }
    TCentralDbMgr again(folder);
    EXPECT_EQ(again.GlobalSettings()->ProxyServer, QStringLiteral("proxy.local"));
    EXPECT_EQ(again.GlobalSettings()->ProxyPort, QStringLiteral("3128"));
}

TEST(TCentralDbMgr, RecentAndDeletedProjectsRoundTrip)
{
    QuireTest::TempDir dir;
    const QString folder = dir.path();
    const QDate day(2026, 3, 4);
    {
        TCentralDbMgr mgr(folder);
        const auto db = mgr.GetCentralDb(true);
        // Book is added first but used later (18:00 against 09:30), so the last project can be
        // right only if it goes by time of use and not by order of adding.
        AddRecent(*db, QStringLiteral("/home/u/Book"), QDateTime(day, QTime(18, 0), Qt::UTC));
        AddRecent(*db, QStringLiteral("/home/u/Notes"), QDateTime(day, QTime(9, 30), Qt::UTC));
        TSQLDeletedProject del;
        del.ProjectFolder = QStringLiteral("/home/u/Old");
        ASSERT_GT(db->AddSingleRecordToDb(del), 0);
    }
    TCentralDbMgr mgr(folder);
    const auto db = mgr.GetCentralDb(true);
    EXPECT_EQ(mgr.GetAllRecentProjectListAsLines(QStringLiteral("|")), QStringLiteral("/home/u/Book|/home/u/Notes"));
    EXPECT_EQ(mgr.GetLastProject(), QStringLiteral("/home/u/Book"));      // later on the same day
    EXPECT_TRUE(db->IsProjectRegistered(QStringLiteral("/HOME/U/BOOK"))); // the column compares without case
    EXPECT_FALSE(db->IsProjectRegistered(QStringLiteral("/home/u/Book2")));
    EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT ProjectFolder FROM DeletedProject")).toString(),
              QStringLiteral("/home/u/Old"));

    TSQLRecentPrject r;
    // Looks the row up by its FolderPath column, to see that the enum and the UTC time come back
    // unchanged.
    ASSERT_TRUE(db->Retrieve(QStringLiteral("/home/u/Notes"), r, QString(), QStringLiteral("FolderPath")));
    EXPECT_EQ(r.KnownDbType, TKnownFolderType::kftDropbox);
    EXPECT_EQ(r.LastUseTime, QDateTime(day, QTime(9, 30), Qt::UTC));

    EXPECT_TRUE(db->DeleteProject(QStringLiteral("/home/u/Book")));
    EXPECT_FALSE(db->IsProjectRegistered(QStringLiteral("/home/u/Book")));
    // With Book gone, the next most recent project moves up.
    EXPECT_EQ(mgr.GetLastProject(), QStringLiteral("/home/u/Notes"));
}

TEST(TCentralDbMgr, UnopenableFileReportsTheCentralDbError)
{
    QuireTest::TempDir dir;
    // A folder where the database file should be: SQLite cannot open it.
    QDir().mkpath(dir.file(QStringLiteral("UserCentralDB.metad")));
    try {
        TCentralDbMgr mgr(dir.path());
        // Reached only when the constructor did not throw, as the error has to come from
        // construction itself.
        FAIL() << "expected ECantConnectToCentralDb";
    } catch (const ECantConnectToCentralDb& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Error Central DB: ") + dir.file(QStringLiteral("UserCentralDB.metad")));
    }
}

TEST(TProjectInfoList, SortsNamesInNaturalOrder)
{
    TProjectInfoList list;
    // Natural order ignores case and compares 2 with 10 as numbers. A plain character comparison
    // would put "Book 10" before "book 2".
    for (const char* n : {"Book 10", "book 2", "Atlas"})
        list.Add(TProjectInfo{QString::fromLatin1(n)});
    list.SortByProjectName();
    EXPECT_EQ(list.Items(0).FProjectName, QStringLiteral("Atlas"));
    EXPECT_EQ(list.Items(1).FProjectName, QStringLiteral("book 2"));
    EXPECT_EQ(list.Items(2).FProjectName, QStringLiteral("Book 10"));
}
