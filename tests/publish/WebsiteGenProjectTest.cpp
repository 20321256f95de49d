/*
 * Tests how output names, links and freshness are worked out from a project, without compiling any
 * page. A fixture holds an open project with real databases, and the tests change its cached data,
 * its metadata rows and file times before asking the static helpers. The first test covers names,
 * relative links and the contents menu. The second covers the choice between fresh and out of
 * date, moving one time at a time around the limit while the others are kept from deciding.
 */
#include "publish/framework/PublishContext.h"
#include "publish/framework/PublishHistoryDb.h"
#include "publish/website/WebsiteGenUtilsU.h"

#include "data/MetadataDbMgr.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"

#include "TestUtils.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using U = TWebsiteGenUtils;

namespace {

/// An open project on disk with real metadata and project databases.
struct SiteFixture
{
    // Declared first because the paths below are built from it; Projects in turn needs Meta.
    QuireTest::TempDir Dir;
    QString Prj = Dir.path() + "/Book";
    QString Site = Prj + "/Writings";
    QString Out = Dir.path() + "/out";
    TMetadataDbMgr Meta{nullptr};
    TProjectDbMgr Projects{nullptr, &Meta};
    TPublishContext Ctx;

    SiteFixture()
    {
        QDir().mkpath(Site);
        EXPECT_NE(Projects.GetProjectDb(Prj, true), nullptr);
        // The website settings object is created if missing and given the output folder the tests
        // use, so the project's own settings agree with Out.
        Data()
            .PublishSettingsList.EnsureSettingsObjectExist(TPublishType::ptWebsite, TFileServerProtocol::fspNone)
            ->SetLocalTargetFolder(Out);
        Ctx.MetadataDbMgr = &Meta;
        Ctx.ProjectDbMgr = &Projects;
    }
    // A reference into the cached project data, so a test changes what the helpers read directly
    // and without a save. It relies on the constructor having opened the project.
    TSQLProjectData& Data() { return *Projects.GetCachedProjectData(Prj, false); }
    QString Doc(const QString& rel) { return Dir.write("Book/Writings/" + rel, "x"); }
    /// Stores a metadata column of a document (its row created when missing).
    std::shared_ptr<TSQLFileMeta> Row(const QString& path)
    {
        auto row = Meta.GetCachedFileMetadata(Prj, path, true, true, false);
        EXPECT_NE(row, nullptr);
        return row;
    }
    // Changes the cached row and stores the one column, so memory and database hold the same page
    // name.
    void SetPageFileName(const QString& path, const QString& name)
    {
        const auto row = Row(path);
        row->PageFileName = name;
        EXPECT_TRUE(Meta.UpdateMetadata(*row, path, "PageFileName", false));
    }
};

// Opened for reading and writing so that the content is kept. A failed assertion leaves only this
// helper; the calling test goes on.
void SetMTime(const QString& path, const QDateTime& t)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
}

} // namespace

TEST(WebsiteGenProject, PageNamesFromMetadataAndProject)
{
    SiteFixture f;
    const QString welcome = f.Doc("Welcome.docx");
    const QString intro = f.Doc("Part One/Intro.docx");
    const QString about = f.Doc("About.docx");
    const QString evil = f.Doc("Evil.docx");
    f.Doc("Part One/Default.docx");

    // No home page is set yet, and the Default.docx in Part One does not count for the top of the
    // site.
    EXPECT_FALSE(U::WillProjectGenerateDefaultHtmlFile(f.Prj, f.Site, f.Ctx));
    // Written in another case than Welcome.docx on purpose: the home page is expected to match
    // regardless of case.
    f.Data().HomePageFile = "WELCOME.docx";
    EXPECT_TRUE(U::SourceFileWillBecomeSiteRootIndexHtmlFile(f.Prj, f.Site, welcome, f.Ctx));
    EXPECT_TRUE(U::WillProjectGenerateDefaultHtmlFile(f.Prj, f.Site, f.Ctx));
    EXPECT_EQ(U::CalcTargetHtmlFileFullPath(f.Prj, f.Site, welcome, false, f.Out, f.Ctx), f.Out + "/index.html");

    // A page name in the metadata wins over the home page rule; a refused one does not.
    f.SetPageFileName(welcome, "Start Here");
    f.SetPageFileName(about, "About Us");
    // A name that would climb out of the output folder is refused, and the page falls back to the
    // document's own name, evil.html directly in Out.
    f.SetPageFileName(evil, "../../../../tmp/owned");
    EXPECT_FALSE(U::SourceFileWillBecomeSiteRootIndexHtmlFile(f.Prj, f.Site, welcome, f.Ctx));
    // A page name set by the user is brought into the usual form: "Start Here" becomes
    // start-here.html.
    EXPECT_EQ(U::GetUserSetOrCalcTargetPageFileName(f.Prj, f.Site, welcome, false, f.Ctx), "start-here.html");
    EXPECT_EQ(U::GetUserSetOrCalcTargetPageFileName(f.Prj, f.Site, about, false, f.Ctx), "about-us.html");
    EXPECT_EQ(U::CalcTargetHtmlFileFullPath(f.Prj, f.Site, evil, false, f.Out, f.Ctx), f.Out + "/evil.html");
    // Default.docx becomes the index page of its own folder, without any home page setting.
    EXPECT_EQ(U::CalcTargetHtmlFileFullPath(f.Prj, f.Site, f.Site + "/Part One/Default.docx", false, f.Out, f.Ctx),
              f.Out + "/part-one/index.html");

    // The link is relative to the folder given last but one. From Out itself Intro is
    // ./part-one/intro.html; from Out/part-one About is one step up, and its user-set name appears
    // in the link.
    EXPECT_EQ(U::ConvertSourceFilePathToTargetRelativeUrl(f.Site, intro, false, f.Prj, f.Out, f.Out, f.Ctx),
              "./part-one/intro.html");
    EXPECT_EQ(
        U::ConvertSourceFilePathToTargetRelativeUrl(f.Site, about, false, f.Prj, f.Out, f.Out + "/part-one", f.Ctx),
        "../about-us.html");

    // The path is matched regardless of case, and the true lets the search go into subfolders.
    // With false in the next check, the same page below Part One is not found.
    EXPECT_TRUE(U::WillAnyFileSysObjGenerateThisHtmlNameOrSubfolder(f.Prj, f.Site, f.Site, f.Out,
                                                                    f.Out + "/PART-ONE/intro.html", true, f.Ctx));
    EXPECT_FALSE(U::WillAnyFileSysObjGenerateThisHtmlNameOrSubfolder(f.Prj, f.Site, f.Site, f.Out,
                                                                     f.Out + "/part-one/intro.html", false, f.Ctx));
    // Searching subfolders is not enough by itself: a name that no document produces still gives
    // false.
    EXPECT_FALSE(U::WillAnyFileSysObjGenerateThisHtmlNameOrSubfolder(f.Prj, f.Site, f.Site, f.Out,
                                                                     f.Out + "/part-one/nothing.html", true, f.Ctx));

    // A document has a contents menu unless its row says otherwise. The change below is made on
    // the cached row alone and is seen at once, without being stored.
    EXPECT_TRUE(U::ShouldGeneratePageTocMenu(f.Prj, intro, f.Ctx));
    f.Row(intro)->GenerateToc = false;
    EXPECT_FALSE(U::ShouldGeneratePageTocMenu(f.Prj, intro, f.Ctx));
}

TEST(WebsiteGenProject, FreshnessAgainstTheHistoryDatabase)
{
    SiteFixture f;
    const QString source = f.Doc("Part One/Intro.docx");
    const QString page = f.Out + "/part-one/intro.html";
    TPublishHistoryDbMgr mgr;

    // No history database for the output folder: out of date (form 2).
    EXPECT_TRUE(U::IsHtmlFileOutOfDated(f.Prj, page, mgr, f.Ctx));

    ASSERT_TRUE(QDir().mkpath(f.Out));
    TPublishHistoryDb& db = *mgr.GetDb(f.Out, true);
    EXPECT_TRUE(U::IsHtmlFileOutOfDated(f.Prj, page, db, f.Ctx)); // no page file, no record
    // A page file now exists but has no history record. Such a page counts as up to date, whereas
    // a missing file without a record did not.
    f.Dir.write("out/part-one/intro.html", "<html/>");
    EXPECT_FALSE(U::IsHtmlFileOutOfDated(f.Prj, page, db, f.Ctx)); // a page the history does not know

    const QDateTime gen(QDate(2024, 5, 1), QTime(10, 0, 0), Qt::UTC);
    TSQLHtmlFileGenHist row;
    // The record is loaded for the page's path first, then given its time, source and project, and
    // stored. From here on the helper can compare the source with the page.
    ASSERT_TRUE(db.LoadHtmlFileGenHist(page, row, QString(), true));
    row.LastGenTimeUtc = gen;
    row.SourceFilePath = source;
    row.SourceProjectFolder = f.Prj;
    ASSERT_TRUE(db.UpdateSingleRecord(row));

    // Source and project data are both exactly 1000 ms newer than the page, which is still fresh;
    // 1001 ms in either of them is out of date.
    SetMTime(source, gen.addMSecs(1000));
    f.Data().SiteGenRelatedDataLastModTimeUtc = gen.addMSecs(1000);
    EXPECT_FALSE(U::IsHtmlFileOutOfDated(f.Prj, page, db, f.Ctx));
    EXPECT_FALSE(U::IsHtmlFileOutOfDated(f.Prj, page, mgr, f.Ctx));

    SetMTime(source, gen.addMSecs(1001));
    EXPECT_TRUE(U::IsHtmlFileOutOfDated(f.Prj, page, db, f.Ctx));
    // Put back to the generation time, so that only the project's time can make the next check
    // fail.
    SetMTime(source, gen);
    f.Data().SiteGenRelatedDataLastModTimeUtc = gen.addMSecs(1001);
    EXPECT_TRUE(U::IsHtmlFileOutOfDated(f.Prj, page, db, f.Ctx));
    // An invalid project time is ignored and does not make the page out of date.
    f.Data().SiteGenRelatedDataLastModTimeUtc = QDateTime();
    EXPECT_FALSE(U::IsHtmlFileOutOfDated(f.Prj, page, db, f.Ctx));

    // The metadata row's modification time (whole seconds) counts too.
    f.Row(source);
    const QDateTime metaTime = f.Meta.GetFileMetadataModTime_Utc(f.Prj, source);
    ASSERT_TRUE(metaTime.isValid());
    // The source is made older than the metadata, and the project time is still invalid, so the
    // row's time alone decides the next two checks.
    SetMTime(source, metaTime.addSecs(-5));
    // With a metadata time of 12:00:10, a page made at 12:00:09 is one second behind and still
    // fresh, while one made at 12:00:08 is out of date. Whole seconds leave no step between the
    // two.
    row.LastGenTimeUtc = metaTime.addSecs(-1);
    ASSERT_TRUE(db.UpdateSingleRecord(row));
    EXPECT_FALSE(U::IsHtmlFileOutOfDated(f.Prj, page, db, f.Ctx));
    row.LastGenTimeUtc = metaTime.addSecs(-2);
    ASSERT_TRUE(db.UpdateSingleRecord(row));
    EXPECT_TRUE(U::IsHtmlFileOutOfDated(f.Prj, page, db, f.Ctx));

    QFile::remove(source);
    EXPECT_TRUE(U::IsHtmlFileOutOfDated(f.Prj, page, db, f.Ctx)); // the source is gone
    QFile::remove(page);
    EXPECT_TRUE(U::IsHtmlFileOutOfDated(f.Prj, page, db, f.Ctx));
}
