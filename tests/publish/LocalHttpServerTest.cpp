/*
 * Tests the local preview server over real HTTP: what it serves, when it asks for a new publishing
 * run, which paths it refuses and where it listens. Preview writes a small project to a temporary
 * folder, compiles it, marks the output ready and starts the server with a callback that counts
 * publish requests. The tests then change files or the ready state, fetch pages through Get and
 * compare the response and the count. Each test builds its own Preview, so counts start at zero.
 */
#include "foundation/QzHtmlUtils.h"
#include "publish/website/LocalHttpServerMgrU.h"

#include "publish/website/SempareTemplateSiteCompilerImplU.h"
#include "publish/website/TemplateDataClassesU.h"

#include "data/MetadataDbMgr.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/publish/SQLPublishProcess.h"
#include "publish/framework/PublishHistoryDb.h"

#include "TestUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <httplib.h>

#include <atomic>
#include <unistd.h>

namespace {

// Derives the page body from the source's file name without reading the file, so the .docx files
// can hold a single letter and Home.docx still yields the text "body of Home".
class TTextHost : public TWebsiteCompilerHost
{
public:
    using TWebsiteCompilerHost::TWebsiteCompilerHost;
    bool GetHtmlOutput(const TWordDocHtmlPreprocessor::TArgs& a) override
    {
        a.PageData->SetPageContent("<p>body of " + QFileInfo(a.SourcePath).completeBaseName() + "</p>");
        return true;
    }
};

/// A published project of three levels, open in the project manager, and the server over it.
struct Preview
{
    // Declaration order matters: the paths are built from Dir, and Projects takes the address of
    // Meta. Server comes after the managers and is therefore destroyed while they still exist.
    QuireTest::TempDir Dir;
    QString Prj = Dir.path() + "/Book";
    QString Src = Prj + "/Writings";
    QString Out = Dir.path() + "/site";
    TMetadataDbMgr Meta{nullptr};
    TProjectDbMgr Projects{nullptr, &Meta};
    TPublishHistoryDbMgr History;
    TLocalHttpServerMgr Server;
    // Atomic because the callback may run on a server thread while the test thread reads the
    // count.
    std::atomic<int> Requests{0};
    int Id = 0;

    // Sources, theme and settings must be in place before Publish, and Id must be set before P is
    // used. The checks are EXPECT because GoogleTest's ASSERT macros cannot be used in a
    // constructor.
    Preview()
    {
        // Two links start at the site root and one is relative: the first test expects the former
        // rewritten and the latter untouched.
        Dir.write(
            "themes/Bootstrap4DocsTheme/page.templ",
            "<a href=\"/part-one/\">menu</a><img src=\"/images/a.png\"><a href=\"rel.html\">r</a>{{ Page.PageContent }}");
        Dir.write("themes/Bootstrap4DocsTheme/css/site.css", "body{}");
        Dir.write("Book/Writings/Home.docx", "x");
        Dir.write("Book/Writings/Part One/Intro.docx", "x");
        Dir.write("Book/Writings/Part One/Deeper/Deep.docx", "x");
        Dir.write("secret.txt", "TOP SECRET");
        EXPECT_NE(Projects.GetProjectDb(Prj, true), nullptr);
        TSQLProjectData& data = *Projects.GetCachedProjectData(Prj, false);
        data.HomePageFile = "Home.docx";
        data.PublishSettingsList.EnsureSettingsObjectExist(TPublishType::ptWebsite, TFileServerProtocol::fspNone)
            ->SetLocalTargetFolder(Out);
        Publish();
        Projects.SetProjectLocalCompileOutputReadyState(Prj, TPublishType::ptWebsite, true);
        Id = Projects.GetProjectRuntimeUID(Prj, true);
        TPreviewServerDeps deps;
        // Counts the request without publishing, so a stale or missing page stays that way for
        // later checks.
        deps.RequestPublish = [this](const QString& folder) {
            EXPECT_EQ(folder, Prj);
            ++Requests;
        };
        deps.ProjectDbMgr = &Projects;
        deps.PublishHistDbMgr = &History;
        deps.MetadataDbMgr = &Meta;
        EXPECT_TRUE(Server.StartServer(deps));
    }
    void Publish()
    {
        TPublishContext ctx;
        ctx.MetadataDbMgr = &Meta;
        ctx.ProjectDbMgr = &Projects;
        ctx.PublishHistoryDbMgr = &History;
        TSempareTemplateSiteCompilerImpl c(std::make_shared<TTextHost>(Dir.path() + "/themes"));
        TSQLPublishProcess proc;
        proc.ProjectFolder = Prj;
        proc.Settings.SetLocalTargetFolder(Out);
        TPublishResult r;
        EXPECT_TRUE(c.CompileProject(&proc, nullptr, nullptr, Out, ctx, &r));
    }
    // The result is false when no response arrived, so callers test it before reading the status.
    // The client does not follow redirects by default, which lets a test see the 307 itself.
    httplib::Result Get(const std::string& path)
    {
        httplib::Client cli("127.0.0.1", Server.Port());
        cli.set_url_encode(false); // the paths go out exactly as written
        return cli.Get(path.c_str());
    }
    // With Id 7, "/css/site.css" becomes /preview/p/7/css/site.css; an empty rest gives the
    // project's address without a closing slash.
    std::string P(const std::string& rest) const { return "/preview/p/" + std::to_string(Id) + rest; }
};

} // namespace

TEST(LocalHttpServer, ServesPagesRedirectsFoldersAndRewritesRootLinks)
{
    Preview p;
    ASSERT_TRUE(p.Server.IsServerStartedAlready());
    // The preferred port may be taken on the test machine, so a fallback port is accepted too.
    EXPECT_TRUE(p.Server.Port() == TLocalHttpServerMgr::cPreferredPort
                || p.Server.Port() >= TLocalHttpServerMgr::cFallbackPortBase);

    auto home = p.Get(p.P("/"));
    ASSERT_TRUE(home);
    EXPECT_EQ(home->status, 200);
    EXPECT_EQ(home->get_header_value("Content-Type"), "text/html; charset=UTF-8");
    // Without this header browsers keep scripts from other origins from reading the previewed
    // pages.
    EXPECT_FALSE(home->has_header("Access-Control-Allow-Origin"));
    // A link such as /part-one/ must gain the host, port and project prefix; otherwise the browser
    // would leave the project's address space.
    const std::string root = "http://localhost:" + std::to_string(p.Server.Port()) + p.P("/");
    EXPECT_NE(home->body.find("href=\"" + root + "part-one/\""), std::string::npos) << home->body;
    EXPECT_NE(home->body.find("src=\"" + root + "images/a.png\""), std::string::npos);
    EXPECT_NE(home->body.find("href=\"rel.html\""), std::string::npos);
    EXPECT_NE(home->body.find("body of Home"), std::string::npos);

    // Without the closing slash a browser would resolve rel.html against the parent folder, so
    // /part-one is redirected to /part-one/.
    for (const std::string& folder : {std::string(""), std::string("/part-one")}) {
        auto r = p.Get(p.P(folder));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 307);
        EXPECT_EQ(r->get_header_value("Location"), p.P(folder + "/"));
    }
    auto deep = p.Get(p.P("/part-one/deeper/deep.html"));
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->status, 200);
    EXPECT_NE(deep->body.find("body of Deep"), std::string::npos);

    auto css = p.Get(p.P("/css/site.css"));
    ASSERT_TRUE(css);
    EXPECT_EQ(css->status, 200);
    EXPECT_EQ(css->body, "body{}");
    EXPECT_EQ(css->get_header_value("Content-Type"), "text/css");

    // A folder without an index page: the tried page is listed and a run is asked for.
    auto noIndex = p.Get(p.P("/part-one/"));
    ASSERT_TRUE(noIndex);
    EXPECT_NE(noIndex->body.find("Default html file was NOT found"), std::string::npos) << noIndex->body;
    EXPECT_NE(noIndex->body.find("/part-one/index.html"), std::string::npos);
    EXPECT_NE(noIndex->body.find("content=\"4\""), std::string::npos);
    EXPECT_EQ(p.Requests, 1);
    // The page refreshes itself, but a run is asked for again only once the project has changed.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(p.Get(p.P("/part-one/")));
    EXPECT_EQ(p.Requests, 1);
    // Keeps the new file's time apart from the last request, since file times have limited
    // resolution.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    p.Dir.write("Book/Writings/Part One/Notes.docx", "x");
    auto again = p.Get(p.P("/part-one/"));
    ASSERT_TRUE(again);
    EXPECT_EQ(p.Requests, 2) << again->body;

    // A page that no document makes gets 400 and a missing asset 404. Neither raises the request
    // count, which stays at 2.
    auto invalid = p.Get(p.P("/nothing-makes-this.html"));
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->status, 400);
    EXPECT_NE(invalid->body.find("Invalid link"), std::string::npos);
    auto missing = p.Get(p.P("/nothing.css"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(p.Requests, 2);
}

TEST(LocalHttpServer, StaleOrMissingPagesAreRegeneratedOnRequest)
{
    Preview p;
    // While the project is being published every page answers that it is being generated.
    p.Projects.SetProjectLocalCompileOutputReadyState(p.Prj, TPublishType::ptWebsite, false);
    auto busy = p.Get(p.P("/index.html"));
    ASSERT_TRUE(busy);
    EXPECT_NE(busy->body.find("being generated"), std::string::npos);
    // A run is already marked as under way, so the server must not ask for another.
    EXPECT_EQ(p.Requests, 0);
    p.Projects.SetProjectLocalCompileOutputReadyState(p.Prj, TPublishType::ptWebsite, true);

    // A changed source: exactly one request per page request, and the refreshing page.
    QFile f(p.Src + "/Part One/Intro.docx");
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Ten seconds ahead makes the source newer than its published page without a wait, even where
    // file times are coarse.
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime));
    f.close();
    auto stale = p.Get(p.P("/part-one/intro.html"));
    ASSERT_TRUE(stale);
    EXPECT_NE(stale->body.find("being generated"), std::string::npos);
    EXPECT_NE(stale->body.find("content=\"1\""), std::string::npos);
    EXPECT_EQ(p.Requests, 1);

    // A page a document would make but which is missing.
    ASSERT_TRUE(QFile::remove(p.Out + "/part-one/deeper/deep.html"));
    auto gone = p.Get(p.P("/part-one/deeper/deep.html"));
    ASSERT_TRUE(gone);
    EXPECT_NE(gone->body.find("hasn't been generated yet"), std::string::npos) << gone->body;
    // The program's centred page, refreshing itself after a second.
    EXPECT_EQ(gone->body,
              TQzHtmlUtils::WrapAsCenteredHtmlPage(
                  QStringLiteral("Html page for this document hasn't been generated yet, will generate "
                                 "it immediately now..."),
                  QStringLiteral("Generating web page..."), 1)
                  .toStdString());
    // One request came from the stale page and one from the missing page.
    EXPECT_EQ(p.Requests, 2);

    // Requests for projects that are not open are ignored.
    auto unknown = p.Get("/preview/p/999/index.html");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    EXPECT_EQ(p.Requests, 2);
}

TEST(LocalHttpServer, RefusesEveryWayOutOfTheOutputFolder)
{
    Preview p;
    // The two symbolic links lie inside the output folder but lead outside it, so a check of the
    // path's text alone would not catch them.
    ASSERT_EQ(symlink((p.Dir.path() + "/secret.txt").toLocal8Bit().constData(),
                      (p.Out + "/link.txt").toLocal8Bit().constData()),
              0);
    ASSERT_EQ(symlink(p.Dir.path().toLocal8Bit().constData(), (p.Out + "/up").toLocal8Bit().constData()), 0);
    const std::string secretAbs = (p.Dir.path() + "/secret.txt").toStdString();
    // Covers plain and percent-encoded dots and slashes, an encoded backslash, absolute paths, the
    // links and a climb above the project prefix. In the doubly encoded form %252e decodes to %2e
    // first and to a dot only on a second decoding.
    const std::vector<std::string> attacks = {
        p.P("/../secret.txt"),     p.P("/..%2fsecret.txt"),     p.P("/..%2Fsecret.txt"),
        p.P("/%2e%2e/secret.txt"), p.P("/%2e%2e%2fsecret.txt"), p.P("/%252e%252e%252fsecret.txt"),
        p.P("/..%5csecret.txt"),   p.P("/" + secretAbs),        p.P("/%2f" + secretAbs.substr(1)),
        p.P("/link.txt"),          p.P("/up/secret.txt"),       "/preview/p/../../secret.txt",
    };
    // The publish history in the output folder lists every source path: it is never served.
    ASSERT_TRUE(QFile::exists(p.Out + "/publish.metad"));
    // The upper-case name matters on file systems that ignore case, where it opens the same file;
    // the journal name shows that the refusal reaches beyond the exact name.
    for (const std::string& path : {p.P("/publish.metad"), p.P("/PUBLISH.METAD"), p.P("/publish.metad-journal")}) {
        auto r = p.Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 404) << path;
    }
    for (const std::string& path : attacks) {
        auto r = p.Get(path);
        if (!r)
            continue; // the connection refused outright is fine too
        EXPECT_NE(r->status, 200) << path;
        EXPECT_EQ(r->body.find("TOP SECRET"), std::string::npos) << path;
    }
}

TEST(LocalHttpServer, ListensOnTheLoopbackAddressOnly)
{
    Preview p;
    // On Linux the whole 127 range is loopback, so a server listening on all interfaces would
    // answer this client.
    httplib::Client other("127.0.0.2", p.Server.Port());
    other.set_connection_timeout(1);
    EXPECT_FALSE(other.Get(p.P("/").c_str()));
    // A second server of the program finds the next free port.
    TLocalHttpServerMgr second;
    // Left empty: the server starts without its managers, and the lack is reported as a 400 on the
    // first request.
    TPreviewServerDeps deps;
    ASSERT_TRUE(second.StartServer(deps));
    EXPECT_NE(second.Port(), p.Server.Port());
    httplib::Client cli("127.0.0.1", second.Port());
    auto r = cli.Get(p.P("/"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    EXPECT_EQ(r->body, "FGlobalEventBus CANNOT be nil in TLocalRestServer.p()");
}
