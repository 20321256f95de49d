// A real project of twenty documents made by the document engine, published through the private
// office: full, incremental, removal, and an excluded folder that holds a file of the user's.

#include "publish/website/SempareTemplateSiteCompilerImplU.h"
#include "publish/website/WebsiteDocTypeHostU.h"

#include "data/doctype/DocTypeServiceProvider.h"

#include "data/MetadataDbMgr.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/publish/SQLPublishProcess.h"
#include "publish/framework/PublishHistoryDb.h"
#include "office/OfficeInstallation.h"
#include "office/OfficeInstance.h"

#include "ProcessTree.h"
#include "SiteDocxFixture.h"
#include "TestUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using SiteDocxFixture::TDocSpec;

namespace {

// A project whose sources are real documents and whose page bodies come from the document-type
// services. Members depend on those declared before them: the paths on Dir and Prj, and Projects
// on Meta.
struct RealSite
{
    QuireTest::TempDir Dir;
    QString Prj = Dir.path() + "/Book";
    QString Src = Prj + "/Writings";
    QString Out = Dir.path() + "/site";
    TMetadataDbMgr Meta{nullptr};
    TProjectDbMgr Projects{nullptr, &Meta};
    TPublishHistoryDbMgr History;
    TPublishContext Ctx;
    QStringList Lines;

    RealSite()
    {
        QDir().mkpath(Src);
        EXPECT_NE(Projects.GetProjectDb(Prj, true), nullptr);
        Projects.GetCachedProjectData(Prj, false)->HomePageFile = "Home.docx";
        Projects.GetCachedProjectData(Prj, false)->SiteName = "My Site";
        Ctx.MetadataDbMgr = &Meta;
        Ctx.ProjectDbMgr = &Projects;
        Ctx.PublishHistoryDbMgr = &History;
    }
    QString Doc(const QString& rel, const TDocSpec& spec) { return SiteDocxFixture::Write(Src + "/" + rel, spec); }
    // A plain document whose title is its file name without the last extension: "Part One/Chapter
    // 1.docx" gets the title "Chapter 1", one paragraph and no link.
    QString Doc(const QString& rel, const QString& text)
    {
        return Doc(rel, TDocSpec{QFileInfo(rel).completeBaseName(), {text}, {}, false});
    }
    // Sets the flag on the cached row and then stores that one column, so the row in memory and
    // the database agree when the next run reads them.
    void Exclude(const QString& path)
    {
        auto row = Meta.GetCachedFileMetadata(Prj, path, true, true, false);
        row->IncludedInPublishing = false;
        EXPECT_TRUE(Meta.UpdateMetadata(*row, path, "IncludedInPublishing", false));
    }
    bool Publish(TPublishResult& result)
    {
        // Page bodies through the document-type services, as the application makes them.
        static const bool servicesReady = [] {
            // The provider is one instance for the whole process, so it is set up once, on the
            // first call, however many tests or runs follow.
            TDocTypeServiceProvider::InitInst(std::make_shared<IDocTypeHost>());
            RegisterStandardDocTypeServices(TDocTypeServiceProvider::GetInst());
            return true;
        }();
        Q_UNUSED(servicesReady);
        TSempareTemplateSiteCompilerImpl c(std::make_shared<TDocTypeServiceCompilerHost>(QUIRE_TEST_THEMES_DIR));
        // Cleared for each run, so the messages printed with a failed check belong to that run
        // only.
        Lines.clear();
        c.SetOnStateChange([this](TPublishStage, const QString& t, qint32 s, bool, const QString&, TSQLPublishProcess*,
                                  const void*) { Lines << QString::number(s) + " " + t; });
        TSQLPublishProcess proc;
        proc.ProjectFolder = Prj;
        proc.Settings.SetLocalTargetFolder(Out);
        return c.CompileProject(&proc, nullptr, nullptr, Out, Ctx, &result);
    }
    // The text for a missing file names the file, so a failed check on one of many pages tells
    // which one was absent.
    QString Read(const QString& rel) const
    {
        QFile f(Out + "/" + rel);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("<missing " + rel + ">");
    }
    // Counts the pages really on disk, at any depth. Compared with the compiler's own count, this
    // shows pages that were reported but not written, or written under the same name.
    int PageCount() const
    {
        int n = 0;
        QDirIterator it(Out, {"*.html"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++n;
        }
        return n;
    }
};

} // namespace

// Publishes twenty documents, then one changed document, then the project after a deletion and two
// exclusions. Each run builds on the output and history of the one before.
TEST(WebsiteEndToEnd, PublishesARealProject)
{
    if (!TOfficeInstallation::IsInstalled())
        GTEST_SKIP() << "LibreOffice is not installed";
    RealSite s;
    // The link is percent-encoded and points at the source document; the page is expected to link
    // ./part-one/intro.html. The shortcode must leave its printed text in the page and no trace of
    // the call.
    s.Doc("Home.docx",
          TDocSpec{"Welcome", {"Start here.", "{{ print('shortcode-ran') }}"}, "Part%20One/Intro.docx", true});
    s.Doc("About.docx", "About the book.");
    s.Dir.write("Book/Writings/images/logo.png", "PNG");
    s.Doc("Part One/Intro.docx", TDocSpec{"Intro", {"First part."}, "../About.docx", false});
    for (int i = 1; i <= 4; ++i)
        s.Doc(QString("Part One/Chapter %1.docx").arg(i), QString("Chapter %1 text.").arg(i));
    // Lies two folders deep and links one folder up, so ../Chapter%201.docx has to become
    // ../chapter-1.html.
    const QString deepPic =
        s.Doc("Part One/Deeper/D1.docx", TDocSpec{"Deep one", {"Deep."}, "../Chapter%201.docx", true});
    QString changed;
    for (int i = 2; i <= 5; ++i) {
        const QString p = s.Doc(QString("Part One/Deeper/D%1.docx").arg(i), QString("Deep %1.").arg(i));
        // D2 is kept for the incremental run, and T5 further down is kept for the removal.
        if (i == 2)
            changed = p;
    }
    s.Doc("Part One/Deeper/Odd {{x}}.docx", TDocSpec{"Odd name", {"Odd name."}, {}, false});
    QString removed;
    for (int i = 1; i <= 5; ++i) {
        const QString p = s.Doc(QString("Part Two/T%1.docx").arg(i), QString("Two %1.").arg(i));
        if (i == 5)
            removed = p;
    }
    const QString draft1 = s.Doc("Drafts/Dr1.docx", "Draft one.");
    const QString draft2 = s.Doc("Drafts/Dr2.docx", "Draft two.");

    // Full publish: every page and asset.
    TPublishResult full;
    ASSERT_TRUE(s.Publish(full)) << s.Lines.join("\n").toStdString();
    // Home and About make 2, Intro and four chapters 5, D1 to D5 and the odd name 6, T1 to T5 5,
    // and the drafts 2, which gives 20. The logo is copied but not counted.
    EXPECT_EQ(full.FCompiledFileCount, 20);
    EXPECT_EQ(full.FErrorCount, 0) << s.Lines.join("\n").toStdString();
    EXPECT_EQ(s.PageCount(), 20);
    EXPECT_TRUE(QFileInfo::exists(s.Out + "/css/bootstrap.min.css"));
    EXPECT_TRUE(QFileInfo::exists(s.Out + "/images/logo.png"));
    const QString home = s.Read("index.html");
    EXPECT_TRUE(home.contains("shortcode-ran")) << home.toStdString();
    EXPECT_FALSE(home.contains("print("));
    EXPECT_TRUE(home.contains("href=\"./part-one/intro.html\"")) << home.toStdString();
    // Pictures of a page go to an images folder beside it and carry the page's name in front, here
    // index_ for index.html. The same rule puts those of D1 in part-one/deeper/images.
    EXPECT_TRUE(home.contains("src=\"images/index_")) << home.toStdString();
    EXPECT_TRUE(home.contains("Welcome"));
    // A name holding "{{" reaches the page as text, never as code.
    EXPECT_TRUE(home.contains("Odd &#123;&#123;x&#125;&#125;")) << home.toStdString();
    const QString deep = s.Read("part-one/deeper/d1.html");
    EXPECT_TRUE(deep.contains("href=\"../chapter-1.html\"")) << deep.toStdString();
    EXPECT_FALSE(QDir(s.Out + "/part-one/deeper/images").entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(s.Read("part-one/intro.html").contains("href=\"../about.html\""));

    // One changed document: one page.
    SiteDocxFixture::Write(changed, TDocSpec{"D2", {"Deep two, rewritten."}, {}, false});
    {
        // Opened for reading and writing because write-only would empty the document. The time is
        // set five seconds ahead so that the change lies beyond the one second of slack in the
        // freshness check.
        QFile f(changed);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    }
    TPublishResult incremental;
    ASSERT_TRUE(s.Publish(incremental)) << s.Lines.join("\n").toStdString();
    // Only the text of one document changed, not the project's structure, so the other nineteen
    // pages must be left alone.
    EXPECT_EQ(incremental.FCompiledFileCount, 1);
    EXPECT_TRUE(s.Read("part-one/deeper/d2.html").contains("rewritten"));

    // A removed document loses its page; an excluded folder keeps the user's own file.
    ASSERT_TRUE(QFile::remove(removed));
    // Written into the output folder of Drafts before the run. With both drafts excluded nothing
    // there is published any more, but this file has no history record and must remain.
    s.Dir.write("site/drafts/my-notes.txt", "mine");
    s.Exclude(draft1);
    s.Exclude(draft2);
    TPublishResult after;
    ASSERT_TRUE(s.Publish(after)) << s.Lines.join("\n").toStdString();
    EXPECT_FALSE(QFileInfo::exists(s.Out + "/part-two/t5.html"));
    EXPECT_FALSE(QFileInfo::exists(s.Out + "/drafts/dr1.html"));
    EXPECT_FALSE(QFileInfo::exists(s.Out + "/drafts/dr2.html"));
    EXPECT_EQ(s.Read("drafts/my-notes.txt"), "mine");
    // T4 comes from the same folder as the deleted T5, so its page shows that only the missing
    // document's output was removed.
    EXPECT_TRUE(QFileInfo::exists(s.Out + "/part-two/t4.html"));
    Q_UNUSED(deepPic);
}

// Checks that no office process is left behind. The start has to be free of them too, or one from
// an earlier test would be taken for this run's.
TEST(WebsiteEndToEnd, TheOfficeOfARunEndsWithTheRun)
{
    if (!TOfficeInstallation::IsInstalled())
        GTEST_SKIP() << "LibreOffice is not installed";
    // The process's own private office (another test's) is not the run's: it goes first.
    TOfficeInstance::ReleasePrivateInstance();
    // Evaluated anew at each poll. Only live descendants of this test process are listed, so an
    // office the user started separately does not disturb the result.
    const auto offices = [] { return QuireTest::liveDescendants(::getpid()).filter("soffice"); };
    ASSERT_TRUE(QuireTest::waitUntil([&] { return offices().isEmpty(); }, 30000)) << offices().join(", ").toStdString();
    RealSite s;
    s.Doc("Home.docx", "Welcome.");
    s.Doc("Part One/Intro.docx", "First part.");
    TPublishResult result;
    ASSERT_TRUE(s.Publish(result)) << s.Lines.join("\n").toStdString();
    // Both documents were converted, so the check that follows comes after real work by an office
    // and not after a run that had nothing to do.
    EXPECT_EQ(result.FCompiledFileCount, 2);
    // The run converted through an office of its own, which is gone when the run is over.
    EXPECT_TRUE(QuireTest::waitUntil([&] { return offices().isEmpty(); }, 30000))
        << "still running after the run: " << offices().join(", ").toStdString();
}
