/*
 * Checks the publishing history kept in a publish.metad database inside each output folder. The
 * manager opens one database per folder and hands out the same object again; through it go the
 * rows for generated pages, for the last website compilation and for uploaded files. Page and
 * upload rows are found by path, brought to one form by HistoryKey. Each test has its own
 * temporary folder and so starts without a history.
 */
#include "publish/framework/PublishHistoryDb.h"

#include "TestUtils.h"

#include <QFileInfo>
#include <gtest/gtest.h>

TEST(PublishHistoryDb, OneDatabasePerFolderOpenedOnDemand)
{
    QuireTest::TempDir dir;
    const QString out = dir.path() + "/Site Out";
    ASSERT_TRUE(QDir().mkpath(out));
    TPublishHistoryDbMgr mgr;

    // Caught by hand and not with EXPECT_THROW, because the message is checked as well.
    try {
        mgr.GetDb(out, false);
        FAIL() << "no exception";
    } catch (const EDbFileNotExist& e) {
        EXPECT_EQ(e.Message(), "DB file does not exist: " + out + "/publish.metad");
    }
    // The failed call must leave nothing behind, neither an open database in the manager nor a
    // file on disk.
    EXPECT_EQ(mgr.FindDb(out), nullptr);
    EXPECT_FALSE(QFileInfo::exists(out + "/publish.metad"));

    // Asking whether a file was generated creates the database.
    EXPECT_FALSE(mgr.IsFileSysObjGeneratedByMe(out, out + "/a.html"));
    EXPECT_TRUE(QFileInfo::exists(out + "/publish.metad"));
    TPublishHistoryDb* db = mgr.GetDb(out, false);
    // A slash at the end and a "/./" are other spellings of the same folder, so they must lead to
    // the same object and not open the file a second time.
    EXPECT_EQ(mgr.GetDb(out + "/", false), db);
    EXPECT_EQ(mgr.GetDb(out + "/./", true), db);
    EXPECT_EQ(mgr.FindDb(out), db);

    // Another folder of another case is another folder here.
    const QString other = dir.path() + "/site out";
    ASSERT_TRUE(QDir().mkpath(other));
    EXPECT_NE(mgr.GetDb(other, true), db);

    // A later manager finds the file that exists.
    TPublishHistoryDbMgr again;
    // The new manager has opened nothing yet, so FindDb must look on disk too; it gave null above
    // only because there was no file.
    EXPECT_NE(again.FindDb(out), nullptr);
}

TEST(PublishHistoryDb, PageRowsAreKeyedByTheLowerCasedPath)
{
    QuireTest::TempDir dir;
    TPublishHistoryDbMgr mgr;
    const QString out = dir.path();
    const QString page = out + "/Part-One/Intro.HTML";

    TSQLHtmlFileGenHist row;
    // With false as the last argument a missing row is only reported; with true, as in the next
    // call, it is added and gets an ID.
    EXPECT_FALSE(mgr.GetDb(out, true)->LoadHtmlFileGenHist(page, row, QString(), false));
    ASSERT_TRUE(mgr.LoadHtmlFileGenHist(out, page, row, QString(), true));
    EXPECT_GT(row.ID, 0);
    EXPECT_EQ(row.HtmlFilePath, TPublishHistoryDb::HistoryKey(page));
    EXPECT_EQ(row.HtmlFilePath, TPublishHistoryDb::HistoryKey(out) + "/part-one/intro.html");
    // Only ASCII letters are lower-cased and a backslash becomes a slash, so the Ä stays as it is.
    EXPECT_EQ(TPublishHistoryDb::HistoryKey(QString::fromUtf8("/A/Ä\\B")), QString::fromUtf8("/a/Ä/b"));

    row.SourceFilePath = "/p/Writings/Part One/Intro.docx";
    row.LastGenTimeUtc = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
    ASSERT_TRUE(mgr.GetDb(out, true)->UpdateSingleRecord(row));

    TSQLHtmlFileGenHist again;
    // Only the two named fields are asked for, and the ID must come along with them. The path is
    // in lower case here and still finds the row made for "Intro.HTML".
    ASSERT_TRUE(
        mgr.LoadHtmlFileGenHist(out, out + "/part-one/intro.html", again, "SourceFilePath,LastGenTimeUtc", true));
    EXPECT_EQ(again.ID, row.ID);
    EXPECT_EQ(again.SourceFilePath, row.SourceFilePath);
    EXPECT_EQ(again.LastGenTimeUtc, row.LastGenTimeUtc);
    EXPECT_TRUE(mgr.IsFileSysObjGeneratedByMe(out, page));
    EXPECT_FALSE(mgr.IsFileSysObjGeneratedByMe(out, out + "/part-one/other.html"));

    TSQLLastWebsiteCompilation last;
    EXPECT_FALSE(mgr.GetDb(out, true)->LoadLastWebsiteCompileData(last, false));
    // The text is set before the call that makes the row, and no update follows. Reading it back
    // therefore shows that the new row takes over what the object already held.
    last.LastWebsiteMainMenuContextJson = "{\"menu\":[]}";
    ASSERT_TRUE(mgr.LoadLastWebsiteCompileData(out, last, true));
    EXPECT_EQ(last.ID, 1);
    TSQLLastWebsiteCompilation read;
    ASSERT_TRUE(mgr.LoadLastWebsiteCompileData(out, read, false));
    EXPECT_EQ(read.LastWebsiteMainMenuContextJson, "{\"menu\":[]}");
}

TEST(PublishHistoryDb, UploadRowsAndResetRules)
{
    QuireTest::TempDir dir;
    TPublishHistoryDbMgr mgr;
    TPublishHistoryDb* db = mgr.GetDb(dir.path(), true);

    // Size and checksum keep their full ranges (a CRC above 2^31, a file above 4 GiB).
    TSQLFileUploadHist up;
    up.ID = up.GenerateID();
    up.FilePath = TPublishHistoryDb::HistoryKey(dir.path() + "/Part-One/Intro.html");
    up.FileSize = 5'000'000'000LL;
    // Read back as a signed 32-bit number, this value would turn negative.
    up.FileHashValue = 0xF00DCAFEu;
    up.LastUploadTimeUtc = QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6), Qt::UTC);
    ASSERT_GT(db->AddSingleRecordToDb(up), 0);
    TSQLFileUploadHist back;
    // The last argument names the field to search by, so the row is found by its path and not by
    // its ID.
    ASSERT_TRUE(db->Retrieve(up.FilePath, back, QString(), QStringLiteral("FilePath")));
    EXPECT_EQ(back.FileSize, up.FileSize);
    EXPECT_EQ(back.FileHashValue, 0xF00DCAFEu);
    EXPECT_EQ(back.LastUploadTimeUtc, up.LastUploadTimeUtc);

    // A reset clears the key and the time; size and checksum stay.
    back.ResetFieldValues();
    EXPECT_EQ(back.ID, 0);
    EXPECT_TRUE(back.FilePath.isEmpty());
    EXPECT_FALSE(back.LastUploadTimeUtc.isValid());
    EXPECT_EQ(back.FileSize, up.FileSize);
    EXPECT_EQ(back.FileHashValue, 0xF00DCAFEu);

    // A reset leaves OutputRootFolder and GenerationWasError as they were. A row that is used
    // again is therefore not clean after a reset alone, which is why the pool is checked below.
    TSQLHtmlFileGenHist page;
    page.HtmlFilePath = "x";
    page.SourceFilePath = "s";
    page.SourceProjectFolder = "p";
    page.OutputRootFolder = "o";
    page.GenerationWasError = true;
    page.LastGenTimeUtc = up.LastUploadTimeUtc;
    page.ResetFieldValues();
    EXPECT_TRUE(page.HtmlFilePath.isEmpty() && page.SourceFilePath.isEmpty() && page.SourceProjectFolder.isEmpty());
    EXPECT_FALSE(page.LastGenTimeUtc.isValid());
    EXPECT_EQ(page.OutputRootFolder, "o");
    EXPECT_TRUE(page.GenerationWasError);

    // A page row made from a parked row starts clean, whatever the parked row held.
    auto parked = TSQLHtmlFileGenHist::AllocFromPool();
    // Kept only to compare addresses, as the ownership moves to the pool in the next line.
    TSQLHtmlFileGenHist* raw = parked.get();
    TSQLHtmlFileGenHist::ReturnToPool(std::move(parked));
    EXPECT_EQ(TSQLHtmlFileGenHist::AllocFromPool().get(), raw); // the same object comes back
    auto dirty = std::make_unique<TSQLHtmlFileGenHist>();
    dirty->OutputRootFolder = "/elsewhere";
    dirty->GenerationWasError = true;
    dirty->SourceFilePath = "/old.docx";
    // Parked last, so that a row made next could be given this object with its old values.
    TSQLHtmlFileGenHist::ReturnToPool(std::move(dirty));
    TSQLHtmlFileGenHist made;
    ASSERT_TRUE(db->LoadHtmlFileGenHist(dir.path() + "/New.html", made, QString(), true));
    EXPECT_TRUE(made.OutputRootFolder.isEmpty());
    EXPECT_FALSE(made.GenerationWasError);
    EXPECT_TRUE(made.SourceFilePath.isEmpty());
    TSQLHtmlFileGenHist stored;
    // Reads the row again from the database: the old values must not have been stored either.
    ASSERT_TRUE(db->LoadHtmlFileGenHist(dir.path() + "/new.html", stored, QString(), false));
    EXPECT_EQ(stored.ID, made.ID);
    EXPECT_FALSE(stored.GenerationWasError);
}
