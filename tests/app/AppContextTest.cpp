/*
 * Follows an application context from creation to shutdown, and the application object it owns. A
 * context comes either from the process-wide accessor, which needs an installed factory, or is
 * built directly from a size and a parameter store. The tests push work through its two thread
 * pools, shut it down, then read back what was saved and which closing marks are set. Other tests
 * build the application object alone, from an event bus and a pool, to check name rules,
 * registrations, the dialog watcher and the style template. The factory, the singleton, the
 * publish target list and the closing question are shared by the whole process, so the order of
 * set-up and reset matters.
 */
#include "app/App.h"
#include "data/QzDataHooks.h"
#include "app/AppContext.h"
#include "app/IMainTabs.h"
#include "app/AppGlobals.h"
#include "app/AppLang.h"
#include "app/PublishTargetGlobalsU.h"
#include "app/QzEventBus.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/project/CentralDb.h"
#include "foundation/ParamManager.h"
#include "foundation/QzThreadPool.h"

#include "NullMainTabs.h"
#include "TestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

// An edition with a main document type. The dialog filter, the default document name and the
// template path are put together from these overrides; a plain base object gives an empty filter.
class TDocxApp : public TBaseAppImpl
{
public:
    using TBaseAppImpl::TBaseAppImpl;
    QString GetMainDocFileExt() const override { return QStringLiteral(".docx"); }
    QString GetMainDocTypeName() const override { return QStringLiteral("MS Word Document (.docx)"); }
    QString GetProjectStyleTemplateFileName() const override { return QStringLiteral("Global-Styles.dotx"); }
    // Shows that making the context runs the registrations once and that a second GetAppCtx does
    // not repeat them.
    int Registrations = 0;
    void RegisterDocTypeServices() override
    {
        // The override replaces the base method, so without this call the edition would register
        // nothing but what it adds itself.
        TBaseAppImpl::RegisterDocTypeServices();
        ++Registrations;
    }
};

// Has exactly one project folder open and leaves the rest to the null implementation, so the
// window list can be tested without real windows.
class TWindow : public QuireTest::TNullMainTabs
{
public:
    explicit TWindow(QString folder) : FFolder(std::move(folder)) {}
    // The only thing of a window the context asks.
    bool IsProjectOpened(const QString& projectFolder) const override { return projectFolder == FFolder; }

private:
    QString FFolder;
};

} // namespace

TEST(AppContext, GetAppCtxNeedsAnImplementationThenMakesOneCompleteContext)
{
    // The context is a singleton: start from none, whatever ran before in this process.
    ResetAppCtxForTests();
    // An empty factory counts as no factory at all.
    SetAppImplementationClass({});
    ASSERT_FALSE(HasAppImplementationClass());
    // Two rounds, because a failed creation must leave no half-made singleton behind: the second
    // call has to raise the same error, not return something.
    for (int i = 0; i < 2; ++i) {
        try {
            GetAppCtx();
            FAIL();
        } catch (const EAppBaseException& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("gAppImplementationClass is not defined!"));
        }
    }
    SetAppImplementationClass(
        [](TQzEventBus& bus, TQzThreadPool& pool) { return std::make_shared<TDocxApp>(bus, pool); });
    TAppContext& a = GetAppCtx();
    TAppContext& b = GetAppCtx();
    EXPECT_EQ(&a, &b);
    // Asserted rather than expected, since the lines below dereference these members and a null
    // one would crash the test program.
    ASSERT_TRUE(a.Lang && a.Sys && a.App && a.Conf);
    // The cast holds because the factory installed above makes a TDocxApp.
    EXPECT_EQ(static_cast<TDocxApp&>(*a.App).Registrations, 1) << "the edition's registrations ran once";
    // The central database has to work on the database pool, which has a single thread, and not on
    // the general pool.
    EXPECT_EQ(a.App->GetCentralDbMgr().ThreadPool(), a.DbThreadPool.get());
    // The document-type services are registered and reach the context's manager and pool, so that
    // background page counts are saved.
    auto& provider = TDocTypeServiceProvider::GetInst();
    ASSERT_TRUE(provider.App());
    EXPECT_EQ(provider.App()->MetadataDbMgr(), a.MetadataDbMgr.get());
    EXPECT_EQ(provider.App()->ThreadPool(), a.ThreadPool.get());
    // The provider joins the folder with the edition's template name, so it must ask the
    // application object and not use a name of its own.
    EXPECT_EQ(provider.App()->GetProjectStyleTemplatePath(QStringLiteral("/p")),
              QStringLiteral("/p/Global-Styles.dotx"));
    // The return value tells whether the extension is known; cls only receives the class. The
    // lookup ignores letter case, so .DOCX finds what was registered for .docx.
    TBaseDocTypeServiceImplClass cls;
    EXPECT_TRUE(provider.GetDocTypeServiceImplClass(QStringLiteral(".DOCX"), cls));
    EXPECT_TRUE(provider.GetDocTypeServiceImplClass(QStringLiteral(".Virtual_StartPage"), cls));
    EXPECT_TRUE(QDir(a.App->GetAppDataFolder()).exists());
    EXPECT_EQ(QzDataHooks::FolderDefaultDocName(), QStringLiteral("Default.docx"));
    // No window was added to this context, so there is no active form and no window that could
    // have a project open.
    EXPECT_EQ(a.GetActiveMainFormHandle(), 0u);
    EXPECT_FALSE(a.IsProjectOpened(QStringLiteral("/p")));
    EXPECT_TRUE(TAppContext::GetDetailedAppName().startsWith(QStringLiteral("Quirewright v")));
    // Later tests must inherit neither the context nor the factory. The references a and b must
    // not be used after this.
    ResetAppCtxForTests();
    SetAppImplementationClass({});
}

TEST(AppContext, PoolsAndWindowList)
{
    // Declared before the context, which gets only its address, so the store is destroyed after
    // it.
    TParamManager store;
    TAppContext ctx(QSize(1280, 720), &store);
    EXPECT_EQ(ctx.ThreadPool->MaxThreadCount(), 4);
    // The single thread is what makes database items run one after another, which the loop below
    // measures.
    EXPECT_EQ(ctx.DbThreadPool->MaxThreadCount(), 1);

    TWindow w1(QStringLiteral("/a")), w2(QStringLiteral("/b"));
    ctx.MainTabsFormList = {&w1, &w2};
    // The second window is the one that answers for /b, so the search must not stop at the first.
    EXPECT_TRUE(ctx.IsProjectOpened(QStringLiteral("/b")));
    EXPECT_FALSE(ctx.IsProjectOpened(QStringLiteral("/c")));
    // The windows are declared after the context and so die before it; emptying the list leaves
    // its destructor no dangling pointers.
    ctx.MainTabsFormList.clear();

    // The database pool never runs two items at once.
    std::atomic<int> running{0}, maxRunning{0}, done{0};
    for (int i = 0; i < 50; ++i) {
        ctx.DbThreadPool->QueueAnonymousMethod(TQzThreadProc([&] {
            // The count includes this item, so two overlapping items would make one of them see 2.
            const int now = ++running;
            int seen = maxRunning.load();
            // Raises the maximum without a lock. A failed exchange reloads seen with the current
            // value, and the loop ends once that is no longer below now: with seen 1 and now 2 it
            // stores 2.
            while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {}
            // Keeps the item running for a moment; if it ended at once, a second worker could go
            // unnoticed.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            --running;
            ++done;
        }));
    }
    // The items write to local counters by reference, so the pool has to be idle before these are
    // read.
    ASSERT_TRUE(ctx.DbThreadPool->WaitUntilIdle(10000));
    EXPECT_EQ(done, 50);
    EXPECT_EQ(maxRunning, 1);
}

TEST(AppContext, ShutdownWritesEveryQueuedMetadataSave)
{
    QuireTest::TempDir dir;
    TParamManager store;
    auto ctx = std::make_unique<TAppContext>(QSize(800, 600), &store);
    // Keeps the database object usable after Shutdown, when the rows are counted through it.
    std::shared_ptr<TMetadataDb> db;
    ASSERT_TRUE(ctx->MetadataDbMgr->GetMetadataDbInFolder(dir.path(), db, true));
    ASSERT_TRUE(db);
    // The single database worker is held until every save is queued, so that they really are still
    // queued at shutdown. The bound is only a safety net: a caller whose queue is full runs batches
    // itself while no turn of the worker comes, and a busy machine may take seconds to queue them all.
    std::promise<void> gate;
    // The wait occupies the only database worker, so nothing queued behind it can start. The
    // lambda owns its share of the future. Since gate is declared after ctx, a failed assertion
    // destroys the promise first, which ends the wait before the context is torn down.
    ctx->DbThreadPool->QueueAnonymousMethod(
        TQzThreadProc([held = gate.get_future().share()] { held.wait_for(std::chrono::seconds(60)); }));
    constexpr int kSaves = 1000;
    for (int i = 0; i < kSaves; ++i) {
        TSQLFileMeta row;
        row.FileName = QStringLiteral("Chapter %1.docx").arg(i);
        // The number makes each key different, so 1000 saves should leave 1000 rows and not
        // overwrite one another.
        row.FileNameAsKey = row.FileName.toLower();
        ASSERT_GT(db->AddSingleRecordToDb(row, true), 0);
    }
    // Proves the set-up: with an empty queue the shutdown would have nothing left to write.
    EXPECT_GT(ctx->DbThreadPool->GetQueuedItemCount(), 0);
    // Has to come before Shutdown, as the queued saves cannot run while the only worker still
    // waits.
    gate.set_value();
    EXPECT_TRUE(ctx->Shutdown(30000, 5));
    EXPECT_TRUE(AppGlobals::IsAppClosing());
    const QString table = TSQLFileMeta::RecordDef().TableName;
    // Counts the stored rows themselves, so a save that was accepted but lost makes the number
    // fall short.
    EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(), kSaves);
    // Work offered after the end is refused, not run half-way.
    bool ran = false;
    ctx->ThreadPool->QueueAnonymousMethod(TQzThreadProc([&] { ran = true; }));
    // The flag is read only after the context is gone, when its pool can no longer run the item
    // late.
    ctx.reset();
    EXPECT_FALSE(ran);
}

TEST(AppContext, AContextMadeAfterAnothersShutdownWorks)
{
    TParamManager store;
    {
        // The block destroys this context, already marked as closing, before the next one is made.
        TAppContext first(QSize(800, 600), &store);
        ASSERT_TRUE(first.Shutdown(30000, 5));
        ASSERT_TRUE(AppGlobals::IsAppClosing());
    }
    // Its workers and handlers are not told to stop by the end of the one before.
    TAppContext next(QSize(800, 600), &store);
    EXPECT_FALSE(AppGlobals::IsAppClosing());
    EXPECT_FALSE(next.RunState.IsMainFormClosing());
    std::atomic<bool> worked{false};
    // Asks from inside a worker as well. The flag stays false both when the item is skipped and
    // when it sees a closing mark.
    next.ThreadPool->QueueAnonymousMethod(TQzThreadProc([&] { worked = !AppGlobals::IsAppClosing(); }));
    ASSERT_TRUE(next.ThreadPool->WaitUntilIdle(60000));
    EXPECT_TRUE(worked.load());
}

TEST(BaseAppImpl, FileNameRulesAndPaths)
{
    TQzEventBus bus;
    TQzThreadPool pool;
    TDocxApp app(bus, pool);
    // Being a step after the constructor, this can reach the overrides of TDocxApp, which virtual
    // calls inside the base constructor could not.
    app.AfterConstruction();
    // The ~$ mark counts only at the start: ~$Chapter.docx is temporary, My~$Chapter.docx is not.
    // A .metad file is internal, while the same name followed by -journal, -wal or -shm is
    // temporary and not internal. Letter case does not matter, as Notes.TMP and PROJECT.METAD
    // show.
    struct Case
    {
        const char* name;
        bool temp;
        bool internal;
    } cases[] = {
        {"~$Chapter.docx", true, false},
        {"Notes.TMP", true, false},
        {"x.wbk", true, false},
        {"a.bak", true, false},
        {"project.metad-journal", true, false},
        {"file.metad-wal", true, false},
        {"UserCentralDB.metad-shm", true, false},
        {"Chapter.docx", false, false},
        {"My~$Chapter.docx", false, false},
        {"PROJECT.METAD", false, true},
        {"file.metad", false, true},
        {"UserCentralDB.metad", false, true},
    };
    for (const Case& c : cases) {
        const QString n = QLatin1String(c.name);
        EXPECT_EQ(app.IsTempFile(n), c.temp) << c.name;
        EXPECT_EQ(app.IsInternalFileSystemObj(n), c.internal) << c.name;
        EXPECT_EQ(app.IsTempOrInternalFileSysObj(n), c.temp || c.internal) << c.name;
    }
    EXPECT_EQ(app.GetProjectStyleTemplateFilePath(QStringLiteral("/home/u/Novel")),
              QStringLiteral("/home/u/Novel/Global-Styles.dotx"));
    // A trailing slash must not be doubled: both spellings of the folder give the same path.
    EXPECT_EQ(app.GetProjectStyleTemplateFilePath(QStringLiteral("/home/u/Novel/")),
              QStringLiteral("/home/u/Novel/Global-Styles.dotx"));
    EXPECT_EQ(app.GetMainDocFileDialogFilter(), QStringLiteral("MS Word Document (.docx)|*.docx"));
    EXPECT_TRUE(app.IsMainDocFileExt(QStringLiteral(".DocX")));
    EXPECT_FALSE(app.IsMainDocFileExt(QString()));
    // Without a source name the address carries no query at all, rather than an empty utm_source.
    EXPECT_FALSE(app.GetHomepageUrl(QString()).contains(u'?'));
    EXPECT_TRUE(app.GetHomepageUrl(QStringLiteral("about")).endsWith(QStringLiteral("?utm_source=about")));
    EXPECT_EQ(app.GetRegistryKeyPath(), QStringLiteral("Software\\Quirewright\\Quirewright\\"));
    EXPECT_TRUE(app.GetGlobalThemesRootFolder().endsWith(QStringLiteral("/Quirewright/Themes")));

    TQzEventBus bus2;
    // With no document type of its own, the base class must give an empty filter, not a lone
    // separator.
    TBaseAppImpl base(bus2, pool);
    EXPECT_EQ(base.GetMainDocFileDialogFilter(), QString());
}

TEST(BaseAppImpl, RegistersThePublishTargetsAndTheMainKindsSubpanel)
{
    TQzEventBus bus;
    TQzThreadPool pool;
    TDocxApp app(bus, pool);
    app.AfterConstruction();
    // The expected targets in list order. They are compared by index, so a registration that is
    // added, removed or moved needs the same change here and in the count.
    struct Row
    {
        const char* name;
        const char* form;
        TPublishType type;
        TFileServerProtocol protocol;
        int image;
    } rows[] = {
        {"As Website - To Folder", "TfrmLocalFolderWebsitePublish", TPublishType::ptWebsite,
         TFileServerProtocol::fspNone, 204},
        {"As Website - To SFTP", "TfrmSftpWebsitePublish", TPublishType::ptWebsite, TFileServerProtocol::fspSFTP, 204},
        {"As Website - To FTP", "TfrmFtpWebsitePublish", TPublishType::ptWebsite, TFileServerProtocol::fspFTP, 204},
        {"As Combined Document", "TfrmSingleWordDocPublish", TPublishType::ptCombinedWordDoc,
         TFileServerProtocol::fspNone, 64},
        {"Metadata to Excel", "TfrmMetadataToExcelPublish", TPublishType::ptMetadataToExcel,
         TFileServerProtocol::fspNone, 206},
    };
    // A second application object in the process lists nothing twice.
    TBaseAppImpl second(bus, pool);
    second.AfterConstruction();
    const QList<TPublishTarget>& targets = GetPublishTargetList().Items();
    // The list belongs to the process, so a plain append by both objects would leave at least 10
    // entries. The assertion also guards the indexing below.
    ASSERT_EQ(targets.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(targets[i].TargetName, QLatin1String(rows[i].name));
        EXPECT_EQ(targets[i].PublishFormClass, QLatin1String(rows[i].form));
        EXPECT_EQ(targets[i].PublishType, rows[i].type) << i;
        EXPECT_EQ(targets[i].UploadProtocol, rows[i].protocol) << i;
        EXPECT_EQ(targets[i].ImageIndex, rows[i].image) << i;
    }
    EXPECT_EQ(TMetadataFormClassProvider::GetInst().GetFormClass(QStringLiteral(".DOCX")),
              QStringLiteral("TfrmMainDocMetadataSubpanel"));
    EXPECT_EQ(TMetadataFormClassProvider::GetInst().GetFormClass(QStringLiteral(".txt")), QString());
    // Without the widget kit's providers the application object has none to give.
    EXPECT_EQ(app.GetUiThemeProvider(), nullptr);
    EXPECT_EQ(app.GetFormClassProvider(), nullptr);
}

TEST(BaseAppImpl, OfficeDialogWatcherRunsWhileAnyStartIsHeldAndEachStartStopsOnce)
{
    TQzEventBus bus;
    TQzThreadPool pool;
    TBaseAppImpl app(bus, pool);
    EXPECT_FALSE(app.IsOfficeDialogWatcherRunning());
    // The returned object holds the watcher, which runs as long as at least one such hold is left.
    TOfficeDialogWatcherStart first = app.StartThreadToBringAnyHiddenOfficeDialogsToFront();
    {
        TOfficeDialogWatcherStart second = app.StartThreadToBringAnyHiddenOfficeDialogsToFront();
        // The move hands the hold over to held, which releases it at the end of the block; first
        // then holds the only one left.
        const TOfficeDialogWatcherStart held = std::move(second);
        second.Stop(); // moved from: stops nothing
        EXPECT_TRUE(app.IsOfficeDialogWatcherRunning());
    }
    EXPECT_TRUE(app.IsOfficeDialogWatcherRunning()) << "the first start still holds it";
    first.Stop();
    EXPECT_FALSE(app.IsOfficeDialogWatcherRunning());
    // A start stopped twice stops once: the next start runs the watcher again.
    first.Stop();
    TOfficeDialogWatcherStart again = app.StartThreadToBringAnyHiddenOfficeDialogsToFront();
    EXPECT_TRUE(app.IsOfficeDialogWatcherRunning());
    // Assigning an empty start releases the hold that was there, just as Stop or leaving the scope
    // does.
    again = TOfficeDialogWatcherStart();
    EXPECT_FALSE(app.IsOfficeDialogWatcherRunning());
    EXPECT_TRUE(pool.WaitUntilIdle(30000)) << "the watcher's work ends with its last start";
}

TEST(BaseAppImpl, DefaultStyleTemplateIsInstalledOnceAsAWordTemplate)
{
    QuireTest::TempDir dir;
    // The test does not make the data subfolder itself, so installing has to create it along with
    // the file.
    const QString dest = dir.file(QStringLiteral("data/DefaultGlobalStyles.dotx"));
    ASSERT_TRUE(TBaseAppImpl::InstallDefaultStyleTemplate(dest));
    QFile f(dest);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("PK")) << "a zip package";
    // Closed before the removal, because some systems refuse to delete an open file.
    f.close();
    // A file the user already has is kept as it is.
    ASSERT_TRUE(QFile::remove(dest));
    QuireTest::TempDir other;
    const QString own = other.write(QStringLiteral("DefaultGlobalStyles.dotx"), "mine");
    // Gives true although nothing is written: a file that is already there counts as installed.
    EXPECT_TRUE(TBaseAppImpl::InstallDefaultStyleTemplate(own));
    QFile mine(own);
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), QByteArray("mine"));
}

TEST(AppContext, ContextsMadeAndEndedInAnyOrderEachCloseOnlyTheirOwnRun)
{
    TParamManager store;
    auto outer = std::make_unique<TAppContext>(QSize(800, 600), &store);
    EXPECT_FALSE(AppGlobals::IsAppClosing());
    // One made inside it and ended: the one around it runs on, unmarked.
    auto inner = std::make_unique<TAppContext>(QSize(800, 600), &store);
    ASSERT_TRUE(inner->Shutdown(30000, 5));
    // The global question answers for inner, the context made last, although outer is still
    // running.
    EXPECT_TRUE(AppGlobals::IsAppClosing());
    EXPECT_TRUE(inner->RunState.IsMainFormClosing());
    EXPECT_FALSE(outer->RunState.IsClosing());
    inner.reset();
    // With inner gone the question falls back to outer, which is not closing.
    EXPECT_FALSE(AppGlobals::IsAppClosing());
    // Two more, ended in the order they were made: the question follows the one made last.
    auto first = std::make_unique<TAppContext>(QSize(800, 600), &store);
    auto second = std::make_unique<TAppContext>(QSize(800, 600), &store);
    ASSERT_TRUE(first->Shutdown(30000, 5));
    // first is closing, but second was made later, so the answer is still no.
    EXPECT_FALSE(AppGlobals::IsAppClosing());
    ASSERT_TRUE(second->Shutdown(30000, 5));
    EXPECT_TRUE(AppGlobals::IsAppClosing());
    first.reset();
    // Removing a context that is not the newest must not disturb the answer, which still comes
    // from second.
    EXPECT_TRUE(AppGlobals::IsAppClosing());
    second.reset();
    EXPECT_FALSE(AppGlobals::IsAppClosing());
    // The marks of a run are never cleared: a second shutdown (the destructor's) keeps them.
    ASSERT_TRUE(outer->Shutdown(30000, 5));
    ASSERT_TRUE(outer->Shutdown(30000, 5));
    EXPECT_TRUE(AppGlobals::IsAppClosing());
    outer.reset();
    // With no context left, nothing counts as closing.
    EXPECT_FALSE(AppGlobals::IsAppClosing());
}
