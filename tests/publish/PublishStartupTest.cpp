// Publishing as the program wires it: the context's preview server on a port of its own choosing,
// the process module on the context's bus, and a page served from what a bus request made.
#include "publish/PublishStartup.h"

#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/QzEventBus.h"
#include "data/MetadataDbMgr.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/publish/SQLPublishProcess.h"
#include "foundation/ParamManager.h"
#include "publish/framework/PublishHistoryDb.h"
#include "publish/framework/PublishProcessMgr.h"
#include "publish/framework/PublishRegistries.h"
#include "publish/website/LocalHttpServerMgrU.h"
#include "publish/website/SempareTemplateSiteCompilerImplU.h"
#include "publish/website/TemplateDataClassesU.h"
#include "publish/website/WebsitePublishImplU.h"
#include "publish/website/WebsiteThemeMgrU.h"

#include "TestUtils.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <gtest/gtest.h>
#include <httplib.h>

#include <unistd.h>

namespace {

// Stands in for the conversion of Word documents: the page body is made from the file's name alone
// and the file is not opened here. A test can therefore use a dummy .docx and still recognise the
// page that the server hands out.
class TTextBodies : public TWebsiteCompilerHost
{
public:
    using TWebsiteCompilerHost::TWebsiteCompilerHost;
    bool GetHtmlOutput(const TWordDocHtmlPreprocessor::TArgs& a) override
    {
        // completeBaseName drops the folder and the last suffix, so "Book/Writings/Home.docx"
        // gives "page of Home".
        a.PageData->SetPageContent("<p>page of " + QFileInfo(a.SourcePath).completeBaseName() + "</p>");
        return true;
    }
};

using QuireTest::HeldPort;

} // namespace

TEST(LocalHttpServer, FallsBackWhenThePreferredPortIsTaken)
{
    // Must stay in scope until the server has started, because the port has to be busy when the
    // server tries it.
    HeldPort taken;
    ASSERT_GT(taken.Port, 0);
    TLocalHttpServerMgr server;
    // The first number is the preferred port, the second the start of the fallback range. With
    // 40000 taken, the checks below accept 40001 to 40200.
    server.SetPorts(taken.Port, taken.Port + 1);
    ASSERT_TRUE(server.StartServer(TPreviewServerDeps{}));
    EXPECT_GT(server.Port(), taken.Port);
    EXPECT_LT(server.Port(), taken.Port + 201);
    // Copied before the shutdown, since the number is needed afterwards to try the port again.
    const int bound = server.Port();
    server.ShutdownAndDestroy();
    EXPECT_GT(HeldPort(bound).Port, 0) << "the port is free again once the server is down";

    // A free preferred port is the one taken.
    int freePort = 0;
    {
        // The inner block ends the probe's life before the server starts. If the probe were still
        // alive, its port would count as taken and the server would fall back to another one.
        HeldPort probe;
        freePort = probe.Port;
    }
    TLocalHttpServerMgr second;
    second.SetPorts(freePort, freePort + 1);
    ASSERT_TRUE(second.StartServer(TPreviewServerDeps{}));
    EXPECT_EQ(second.Port(), freePort);
}

TEST(PublishStartup, TheApplicationKeepsOneThemesManagerOverItsThemesFolder)
{
    // The application object's central database goes to a private data folder.
    QuireTest::TempDir dir;
    // An unset variable and an empty one both read as an empty array here, so the flag on the next
    // line decides whether the guard restores a value or removes the variable.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    const bool hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    // Runs on every way out of the test, also when an ASSERT returns early. It is declared before
    // the context and after the temporary folder, so on leaving the context is destroyed first,
    // then the environment and registries are put back, and the folder goes last.
    const auto restore = qScopeGuard([&] {
        if (hadDataHome)
            qputenv("XDG_DATA_HOME", dataHome);
        else
            qunsetenv("XDG_DATA_HOME");
        // What the start-up registered is this test's: later tests register their own.
        TProjectCompilerProvider::GetInst().Registry().Clear();
        TPublishServiceProvider::GetInst().Registry().Clear();
    });
    // Has to happen before the context and the application object are made, so that the themes
    // folder ends up under the temporary folder, as checked below.
    qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
    TParamManager store;
    TAppContext ctx(QSize(800, 600), &store);
    ctx.App = std::make_shared<TBaseAppImpl>(*ctx.GlobalEventBus, *ctx.ThreadPool);
    PublishStartup::InstallInto(ctx);
    const auto mgr = ctx.App->GetGlobalWebsiteThemesMgr();
    ASSERT_TRUE(mgr);
    // Compares the two answers themselves, not their contents: a second call must not build
    // another manager.
    EXPECT_EQ(mgr, ctx.App->GetGlobalWebsiteThemesMgr());
    EXPECT_EQ(mgr->ThemesRootFolder(), ctx.App->GetGlobalThemesRootFolder());
    EXPECT_TRUE(mgr->ThemesRootFolder().startsWith(dir.path()));
    // The bundled themes were copied in, and the manager reads them.
    EXPECT_GT(mgr->GetThemeCount(), 0);
    TWebsiteThemeData theme;
    EXPECT_TRUE(mgr->LoadThemeData(TGlobalWebsiteThemesMgr::GetDefaultThemeName(), theme));
    // The application object was built on the context's bus and thread pool, so it is released
    // before the context shuts down.
    ctx.App.reset();
    ctx.Shutdown(5000, 5);
}

TEST(PublishStartup, BusRequestsRunOnThePoolAndThePreviewServesTheResult)
{
    QuireTest::TempDir dir;
    const QString prj = dir.path() + "/Book", out = dir.path() + "/site";
    // The content is no real Word document. That is enough because TTextBodies looks only at the
    // file name.
    dir.write("Book/Writings/Home.docx", "x");
    // The first registration wins: these pages need no office. (Another test may have registered
    // another kind of page first.)
    TProjectCompilerProvider::GetInst().Registry().Clear();
    TPublishServiceProvider::GetInst().Registry().Clear();
    // Clears the registries on early returns too, so a failed ASSERT does not leave this test's
    // page maker registered for the next test.
    const auto forget = qScopeGuard([] {
        TProjectCompilerProvider::GetInst().Registry().Clear();
        TPublishServiceProvider::GetInst().Registry().Clear();
    });
    // Has to come before InstallInto: the registration made by the start-up is then the second one
    // and does not replace this one.
    WebsitePublishing::Register(std::make_shared<TTextBodies>(QUIRE_TEST_THEMES_DIR));

    TParamManager store;
    TAppContext ctx(QSize(800, 600), &store);
    // Declared in the test's outer scope, so the port stays busy while InstallInto and StartServer
    // run.
    HeldPort taken;
    ASSERT_GT(taken.Port, 0);
    // The variable exists only around InstallInto, so the preferred port has to be picked up
    // there; StartServer runs after it is gone. Removing it also keeps later tests from inheriting
    // the port.
    qputenv(PublishStartup::cPreviewPortVariable, QByteArray::number(taken.Port));
    PublishStartup::InstallInto(ctx);
    qunsetenv(PublishStartup::cPreviewPortVariable);
    ASSERT_TRUE(ctx.PublishHistoryDbMgr && ctx.LocalHttpServerMgr);
    EXPECT_TRUE(TPublishServiceProvider::GetInst().IsPublishTypeSupported(TPublishType::ptWebsite));
    EXPECT_TRUE(TProjectCompilerProvider::GetInst().IsPublishTypeSupported(TPublishType::ptWebsite));

    ASSERT_NE(ctx.ProjectDbMgr->GetProjectDb(prj, true), nullptr);
    // Bound by reference, so the home page and target folder set below change the cached project
    // data itself and not a copy.
    TSQLProjectData& data = *ctx.ProjectDbMgr->GetCachedProjectData(prj, false);
    data.HomePageFile = "Home.docx";
    data.PublishSettingsList.EnsureSettingsObjectExist(TPublishType::ptWebsite, TFileServerProtocol::fspNone)
        ->SetLocalTargetFolder(out);

    TPublishProcessModule module;
    // Setting the context is what puts the module's manager on the bus; setting it to null near
    // the end takes it off again.
    module.SetAppCtx(&ctx);
    ASSERT_NE(module.Manager(), nullptr);
    EXPECT_TRUE(ctx.GlobalEventBus->IsRegistered(module.Manager()));
    ASSERT_TRUE(ctx.LocalHttpServerMgr->StartServer(ctx));
    const int port = ctx.LocalHttpServerMgr->Port();
    EXPECT_GT(port, taken.Port) << "the port named in the environment is taken: the next free one serves";
    const int id = ctx.ProjectDbMgr->GetProjectRuntimeUID(prj, true);
    EXPECT_EQ(ctx.LocalHttpServerMgr->GetPreviewRootUrlForProject(prj),
              QStringLiteral("http://localhost:%1/preview/p/%2/").arg(port).arg(id));

    // A preview request on the bus, as the preview button posts it, runs on the context's pool.
    std::vector<qint32> states;
    // Only the address matters: it identifies the subscriber on the bus, and the value is not
    // read.
    int listener = 0;
    TQzSubscriptionToken listening = ctx.GlobalEventBus->Subscribe<TEventPublishProcessStateChanged>(
        &listener, [&](TEventPublishProcessStateChanged& e) { states.push_back(e.State); }, TThreadMode::Main);
    // Asks for the compile stage alone, so no upload is requested. The run goes on after Post
    // returns, which is why the test waits for its last state.
    ctx.GlobalEventBus->Post(std::make_unique<TEvenNeedPublishProject>(
        nullptr, prj, TPublishType::ptWebsite, TFileServerProtocol::fspNone, true,
        TPublishStages{TPublishStage::psCompile}, false, true, nullptr));
    // The empty check must come first, because back() on an empty vector is undefined. Only the
    // newest state counts: a run that stops in another state keeps the wait going until its limit.
    ASSERT_TRUE(
        QuireTest::waitUntil([&] { return !states.empty() && states.back() == PublishState::Succeeded; }, 60000));

    httplib::Client client("127.0.0.1", port);
    const std::string root = "/preview/p/" + std::to_string(id) + "/";
    // The result is tested before use: it converts to false when no response arrived, and reading
    // the status would then be invalid.
    auto page = client.Get(root.c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("page of Home"), std::string::npos) << page->body;

    // Without a context the module takes no more requests; the server goes and frees its port.
    module.SetAppCtx(nullptr);
    EXPECT_FALSE(ctx.GlobalEventBus->IsRegistered(module.Manager()));
    ctx.LocalHttpServerMgr->ShutdownAndDestroy();
    EXPECT_FALSE(ctx.LocalHttpServerMgr->IsServerStartedAlready());
    // False means that no response came at all. An error page such as 404 would still count as a
    // result, so this shows that nothing answers on the port.
    EXPECT_FALSE(client.Get(root.c_str()));
    // Ends the subscription while the vector its handler appends to still exists.
    listening.Reset();
}
