// A real browser against the preview server: a page two folders down loads its menu, its picture and
// its style sheet, and the server answers none of them with an error.

#include "publish/website/LocalHttpServerMgrU.h"
#include "publish/website/SempareTemplateSiteCompilerImplU.h"

#include "data/MetadataDbMgr.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/publish/SQLPublishProcess.h"
#include "publish/framework/PublishHistoryDb.h"
#include "office/OfficeInstallation.h"

#include "SiteDocxFixture.h"
#include "TestUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <mutex>

using SiteDocxFixture::TDocSpec;

// Goes the whole way: three documents are compiled to a site, the output is marked as ready, the
// server is started and a headless browser opens the deepest page. The verdict comes from the
// server's own request log and from the page as the browser ended up with it.
TEST(PreviewBrowser, PageTwoFoldersDownLoadsEverything)
{
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    if (!TOfficeInstallation::IsInstalled())
        GTEST_SKIP() << "LibreOffice is not installed";

    QuireTest::TempDir dir;
    const QString prj = dir.path() + "/Book";
    const QString out = dir.path() + "/site";
    SiteDocxFixture::Write(prj + "/Writings/Home.docx", TDocSpec{"Welcome", {"Home."}, {}, false});
    SiteDocxFixture::Write(prj + "/Writings/Part One/Intro.docx", TDocSpec{"Intro", {"Intro."}, {}, false});
    // The deepest document refers to Intro.docx one folder up, so its page has to get relative
    // paths right in both directions.
    SiteDocxFixture::Write(prj + "/Writings/Part One/Deeper/Deep.docx",
                           TDocSpec{"Deep", {"Deep."}, "../Intro.docx", true});
    TMetadataDbMgr meta{nullptr};
    TProjectDbMgr projects{nullptr, &meta};
    TPublishHistoryDbMgr history;
    ASSERT_NE(projects.GetProjectDb(prj, true), nullptr);
    TSQLProjectData& data = *projects.GetCachedProjectData(prj, false);
    data.HomePageFile = "Home.docx";
    // The server is never handed the output folder; it gets only the managers. The project's
    // stored settings must therefore name the same folder that the compile below writes to.
    data.PublishSettingsList.EnsureSettingsObjectExist(TPublishType::ptWebsite, TFileServerProtocol::fspNone)
        ->SetLocalTargetFolder(out);
    TPublishContext ctx;
    ctx.MetadataDbMgr = &meta;
    ctx.ProjectDbMgr = &projects;
    ctx.PublishHistoryDbMgr = &history;
    {
        // The compiler and its process record live only in this block, so they are gone before the
        // server starts.
        TSempareTemplateSiteCompilerImpl compiler(std::make_shared<TWebsiteCompilerHost>(QUIRE_TEST_THEMES_DIR));
        TSQLPublishProcess proc;
        proc.ProjectFolder = prj;
        proc.Settings.SetLocalTargetFolder(out);
        TPublishResult result;
        ASSERT_TRUE(compiler.CompileProject(&proc, nullptr, nullptr, out, ctx, &result));
    }
    // The compiler is called directly here, so the test itself records that the local output is
    // ready to be served.
    projects.SetProjectLocalCompileOutputReadyState(prj, TPublishType::ptWebsite, true);

    // The lock and the list are declared before the server, so they still exist while it is being
    // destroyed and a late request can be logged.
    std::mutex lock;
    QStringList served;
    TLocalHttpServerMgr server;
    TPreviewServerDeps deps;
    // A publish request from the server does nothing, so the browser sees exactly the site
    // compiled above.
    deps.RequestPublish = [](const QString&) {};
    deps.ProjectDbMgr = &projects;
    deps.PublishHistDbMgr = &history;
    deps.MetadataDbMgr = &meta;
    deps.OnRequestServed = [&](int status, const QString& path) {
        std::lock_guard<std::mutex> guard(lock);
        served << QString::number(status) + " " + path;
    };
    ASSERT_TRUE(server.StartServer(deps));
    // Site addresses are lower case with hyphens for blanks: "Part One/Deeper/Deep.docx" becomes
    // "part-one/deeper/deep.html".
    const QString url = server.GetPreviewRootUrlForProject(prj, projects) + "part-one/deeper/deep.html";

    QProcess browser;
    // The profile goes into the temporary folder, away from the user's own. The virtual time
    // budget lets scripts and loads run before --dump-dom prints the resulting page.
    browser.start(chromium,
                  {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                   "--user-data-dir=" + dir.path() + "/chromium", "--virtual-time-budget=5000", "--dump-dom", url});
    ASSERT_TRUE(browser.waitForFinished(90000)) << "the browser did not finish";
    const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
    EXPECT_TRUE(dom.contains("Deep")) << dom.toStdString() << browser.readAllStandardError().toStdString();

    // Declared last, so it is released first when the test ends, and the server can shut down
    // without waiting for this lock.
    std::lock_guard<std::mutex> guard(lock);
    const QString log = served.join("\n");
    // (The browser's own "/favicon.ico" guess lies outside the preview addresses and is not the page's.)
    EXPECT_FALSE(served.filter(QRegularExpression("^[45]\\d\\d /preview/")).size() > 0) << log.toStdString();
    // Entries have the form "200 /path", so the pattern ties status and address together. The page
    // itself must be asked for exactly once; its style sheet and picture may be fetched more
    // often.
    EXPECT_EQ(served.filter(QRegularExpression("^200 .*/part-one/deeper/deep\\.html$")).size(), 1) << log.toStdString();
    EXPECT_GE(served.filter(QRegularExpression("^200 .*/css/bootstrap\\.min\\.css$")).size(), 1) << log.toStdString();
    EXPECT_GE(served.filter(QRegularExpression("^200 .*/part-one/deeper/images/deep_.*\\.png$")).size(), 1)
        << log.toStdString();
    // The menu: the page links to the home page and its own folder through the preview address.
    EXPECT_TRUE(dom.contains(server.GetPreviewRootUrlForProject(prj, projects) + "index.html")) << dom.toStdString();
}
