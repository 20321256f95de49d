// The top-level window: opening files in tabs, finding and activating them, closing tabs, the
// close query and the window placement.

#include "app/AppConfig.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/FirstFrame.h"
#include "app/MainController.h"
#include "foundation/ParamManager.h"
#include "foundation/QzSingleInstance.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "workspace/FileEditors.h"
#include "workspace/MainTabs.h"
#include "workspace/WorkspaceHooks.h"

#include "StandInForms.h"

#include "TestUtils.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHash>
#include <QTabBar>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <thread>

namespace {

/// An editor whose close query and open can be told to fail, and which records its closes.
class TProbeEditor : public TfrmBaseFileEditor
{
    Q_OBJECT
public:
    using TfrmBaseFileEditor::TfrmBaseFileEditor;
    // The window makes its editors itself, so a test has no object to set up before the open.
    // These switches are therefore shared by the whole class, and SetUp puts them back for each
    // test.
    static inline bool RefuseClose = false;
    static inline bool FailOpen = false;
    static inline bool HandleFailure = false;
    static inline QStringList Closed; // "path:save"
    bool FormCloseQuery() override { return !RefuseClose; }
    bool OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen, bool aFocusEditor,
                  const QString& AExtraParam, TFileViewMode aFileOpenMode) override
    {
        // The base runs first, so the editor already has its path and content when the failure is
        // thrown, as with an open that breaks off halfway.
        TfrmBaseFileEditor::OpenFile(aDocPath, AProjectFolder, aForceReopen, aFocusEditor, AExtraParam, aFileOpenMode);
        if (FailOpen)
            throw std::runtime_error("cannot open");
        return true;
    }
    // True tells the window that the failure is dealt with: the open then returns null. With false
    // the exception goes on to the caller.
    bool HandleFileOpenException(const std::exception&) override { return HandleFailure; }
    bool CloseFile(bool aSave, bool) override
    {
        // Nothing is written to disk; the entry records the order of closes and whether saving was
        // asked for.
        Closed << GetFilePath() + (aSave ? QStringLiteral(":save") : QStringLiteral(":nosave"));
        return true;
    }
    // A fixed mode lets a test look up a probe tab by a mode that matches and by one that does
    // not.
    TFileViewMode GetEditorSupportedFileViewMode() const override { return TFileViewMode::fvmDocContent; }
};

/// The kind of ".probe" files: shown by the probe editor.
class TProbeService : public TBaseDocTypeServiceImpl
{
public:
    using TBaseDocTypeServiceImpl::TBaseDocTypeServiceImpl;
    // Hands back only the class's name, so the class must also be in EditorFormRegistry; SetUp
    // registers both halves.
    TfrmBaseEditorClass GetEditorFormClass(const QString&, const QString&, TFileViewMode) override
    {
        return EditorClassOf<TProbeEditor>().ClassName;
    }
};

class MainTabsTest : public ::testing::Test
{
protected:
    // Hooks, editor classes and the ".probe" service are registered before the window exists,
    // since opening a file relies on them.
    void SetUp() override
    {
        WorkspaceHooks::Install();
        StandInForms::Register();
        EditorFormRegistry::Register(EditorClassOf<TProbeEditor>());
        TDocTypeServiceProvider::GetInst().RegisterDocTypeService(
            QStringLiteral(".probe"),
            [](const IDocTypeHostPtr& host) { return std::make_shared<TProbeService>(host); });
        TProbeEditor::RefuseClose = TProbeEditor::FailOpen = TProbeEditor::HandleFailure = false;
        TProbeEditor::Closed.clear();
        ctx = std::make_unique<TAppContext>(QSize(1600, 900), &store);
        // State 0 is a normal window. Together with the bounds 10, 20, 900 x 600 these are the
        // values that PlacementRestoreTable expects to read back.
        ctx->Conf->SetParam(QString::fromLatin1(AppConfigKeys::confLastMainFormState), 0);
        ctx->Conf->SetParam(QString::fromLatin1(AppConfigKeys::confLastMainFormLeft), 10);
        ctx->Conf->SetParam(QString::fromLatin1(AppConfigKeys::confLastMainFormTop), 20);
        ctx->Conf->SetParam(QString::fromLatin1(AppConfigKeys::confLastMainFormWidth), 900);
        ctx->Conf->SetParam(QString::fromLatin1(AppConfigKeys::confLastMainFormHeight), 600);
        w = new TfrmMainTabs(ctx.get());
        // All three kinds of event go into one list, so a test can check their order as well as
        // their number.
        subs += ctx->GlobalEventBus->Subscribe<TEventDocOpened>(
            this, [this](TEventDocOpened& e) { events << QStringLiteral("opened ") + e.Path; });
        subs += ctx->GlobalEventBus->Subscribe<TEventDocTabBecomeActive>(
            this, [this](TEventDocTabBecomeActive& e) { events << QStringLiteral("active ") + e.DocPath; });
        subs += ctx->GlobalEventBus->Subscribe<TEventDocClosed>(
            this, [this](TEventDocClosed& e) { events << QStringLiteral("closed ") + e.Path; });
    }
    void TearDown() override
    {
        // The window may have deleted itself during the test; the QPointer is then null and the
        // delete does nothing. The window goes first, then the subscriptions, and the context with
        // its bus is shut down last.
        delete w.data();
        subs.Clear();
        ctx->Shutdown(1000, 5);
    }
    // Makes a file of one byte, or empties and rewrites an existing one. Folders within the name
    // must exist already, since opening a file does not make them.
    QString file(const QString& name)
    {
        const QString p = dir.path() + QLatin1Char('/') + name;
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        return p;
    }
    // Null does not have to mean failure: it is also the result when the file already has a tab,
    // or when the editor dealt with its own failure.
    IFileEditor* open(const QString& path, bool currentTab = false)
    {
        return w->OpenFileInContainer(path, QString(), currentTab, false, QString(), nullptr, nullptr,
                                      TFileViewMode::fvmUndefined);
    }
    QStringList captions() const
    {
        QStringList r;
        for (int i = 0; i < w->TabCount(); ++i)
            r << w->TabCaption(w->TabAt(i));
        return r;
    }

    QTemporaryDir dir;
    TParamManager store; // each test's own settings: the process-wide store registers a key once
    // Declared after the store whose address it is given, so it is destroyed before it.
    std::unique_ptr<TAppContext> ctx;
    // A QPointer, because a closed window may delete itself and the tests must be able to notice.
    QPointer<TfrmMainTabs> w;
    TQzSubscriptions subs;
    QStringList events;
};

} // namespace

TEST_F(MainTabsTest, AFreshWindowHasNoTabAndTheProgramsCaption)
{
    EXPECT_EQ(w->TabCount(), 0);
    EXPECT_EQ(w->windowTitle(), TAppContext::GetDetailedAppName());
    // The name is added after " - ", and an empty name takes the separator away with it.
    w->UpdateMainFormCaption(QStringLiteral("Book"));
    EXPECT_EQ(w->windowTitle(), TAppContext::GetDetailedAppName() + QStringLiteral(" - Book"));
    w->UpdateMainFormCaption(QString());
    EXPECT_EQ(w->windowTitle(), TAppContext::GetDetailedAppName());
    // The test never adds the window to this list: creating it is enough.
    ASSERT_EQ(ctx->MainTabsFormList.size(), 1u);
}

TEST_F(MainTabsTest, TheWindowsTitleFollowsTheActiveTabsCaptionChanges)
{
    ASSERT_TRUE(open(file(QStringLiteral("notes.txt"))));
    TfrmBaseEditor* active = w->GetActiveEditor();
    ASSERT_TRUE(active);
    // Puts a stale name in the title, so that the next call has something to replace. The file was
    // opened without a project, and only the program's name is left.
    w->UpdateMainFormCaption(QStringLiteral("an earlier selection"));
    w->UpdateTabCaption(active, QStringLiteral("notes.txt"), false);
    EXPECT_EQ(w->windowTitle(), TAppContext::GetDetailedAppName());
}

TEST_F(MainTabsTest, OpeningTwiceActivatesTheFirstTabAndATwinInAnotherCaseGetsItsOwn)
{
    const QString a = file(QStringLiteral("notes.txt"));
    const QString b = file(QStringLiteral("plan.probe"));
    IFileEditor* ea = open(a);
    ASSERT_TRUE(ea);
    // The opened event comes before the active one, so a listener hears of the document before it
    // hears that its tab is in front.
    EXPECT_EQ(events, (QStringList{QStringLiteral("opened ") + a, QStringLiteral("active ") + a}));
    ASSERT_TRUE(open(b));
    EXPECT_EQ(captions(), (QStringList{QStringLiteral("notes.txt"), QStringLiteral("plan.probe")}));
    EXPECT_EQ(w->GetActiveFilePath(), b);
    EXPECT_EQ(w->AddressText(), b);

    // A name that differs only in letter case is another document: a tab of its own.
    const QString twin = file(QStringLiteral("NOTES.TXT"));
    ASSERT_NE(open(twin), nullptr);
    EXPECT_EQ(w->TabCount(), 3);
    EXPECT_EQ(w->GetActiveFilePath(), twin);
    events.clear();
    // Null here means that the existing tab was brought forward. No new opened event is sent,
    // because the document was open all along.
    EXPECT_EQ(open(a), nullptr);
    EXPECT_EQ(w->TabCount(), 3);
    EXPECT_EQ(w->GetActiveFilePath(), a);
    EXPECT_EQ(events, QStringList{QStringLiteral("active ") + a});
    // Already the active tab: nothing at all happens.
    events.clear();
    EXPECT_EQ(open(a), nullptr);
    EXPECT_TRUE(events.isEmpty());

    // Lookups: any mode matches a tab; the editor's own mode matches; another does not.
    EXPECT_TRUE(w->GetTabHeaderByFilePath(b, TFileViewMode::fvmUndefined));
    EXPECT_TRUE(w->GetTabHeaderByFilePath(b, TFileViewMode::fvmDocContent));
    EXPECT_FALSE(w->GetTabHeaderByFilePath(b, TFileViewMode::fvmCorkboard));
    // The very editor that the first open returned, so the second open did not replace it.
    EXPECT_EQ(w->GetFileEditorByFilePath(a, TFileViewMode::fvmUndefined), ea);
    EXPECT_EQ(w->CountTabsOfFile(QString()), 0);
    EXPECT_EQ(w->CountTabsOfFile(dir.path()), 0); // document tabs are no project tabs
    auto* any = dynamic_cast<TfrmAnyFileEditor*>(w->GetActiveEditor());
    ASSERT_TRUE(any);
    EXPECT_TRUE(any->lblFilePath->text().contains(QStringLiteral("notes.txt")));
}

TEST_F(MainTabsTest, AFailedOpenRemovesTheNewTabAndReactivatesThePrevious)
{
    const QString a = file(QStringLiteral("a.txt"));
    const QString p = file(QStringLiteral("bad.probe"));
    open(a);
    TProbeEditor::FailOpen = true;
    // The tab was made before the editor failed, so it has to be taken away again before the
    // exception reaches the caller.
    EXPECT_THROW(open(p), std::runtime_error);
    EXPECT_EQ(w->TabCount(), 1);
    // Tab headers and pages are counted separately: removing only the header would leave a page
    // that nothing leads to.
    EXPECT_EQ(w->GetPageCount(), 1);
    EXPECT_EQ(w->GetActiveFilePath(), a);
    // An editor that deals with the failure itself: no error reaches the caller.
    TProbeEditor::HandleFailure = true;
    EXPECT_EQ(open(p), nullptr);
    EXPECT_EQ(w->TabCount(), 1);
    // Reusing the current tab: the reused tab goes too, the file's own tab was the one closed.
    TProbeEditor::HandleFailure = false;
    // The third argument asks for the current tab to be reused. That was the tab of a.txt, the
    // only one, so after the failure nothing is left.
    EXPECT_THROW(open(p, true), std::runtime_error);
    EXPECT_EQ(w->TabCount(), 0);
}

TEST_F(MainTabsTest, ClosingTheLastTabBringsTheStartPageAndClosingThatEndsTheWindow)
{
    const QString a = file(QStringLiteral("a.probe"));
    open(a);
    events.clear();
    EXPECT_TRUE(w->CloseActiveTab());
    EXPECT_EQ(TProbeEditor::Closed, QStringList{a + QStringLiteral(":save")});
    EXPECT_EQ(events, QStringList{QStringLiteral("closed ") + a});
    // Still 0 at this point, because the start page is not opened inside the close itself; only
    // the event loop, run by the wait below, brings it.
    EXPECT_EQ(w->TabCount(), 0);
    // The start page comes back once the close has finished.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return w->TabCount() == 1; }));
    EXPECT_TRUE(w->GetActiveEditor()->IsYourFile(QString::fromLatin1(TfrmMainTabs::StartPagePath)));
    EXPECT_EQ(captions(), QStringList{QStringLiteral("Start Page")});
    // "+" with a start page open activates it rather than making a second one.
    w->btnAddTab->click();
    EXPECT_EQ(w->TabCount(), 1);

    int closed = 0;
    QObject::connect(w, &TfrmMainTabs::closed, w, [&closed] { ++closed; });
    // With the start page as the last tab there is nothing to fall back to, so closing it closes
    // the window.
    w->CloseActiveTab();
    EXPECT_TRUE(QuireTest::waitUntil([&] { return closed == 1; }));
    // The window may already be deleted, so the pointer is tested before it is asked anything.
    EXPECT_TRUE(w.isNull() || !w->isVisible());
}

TEST_F(MainTabsTest, EditorsNotBuiltYetFallBackToTheAnyFileEditorButViewsOpenNothing)
{
    TDocTypeServiceCacher cache;
    const QString txt = file(QStringLiteral("t.txt"));
    // Follows the way the window chooses an editor: path to document type service, service to
    // editor class. A dash stands for either step finding nothing.
    auto resolve = [&](const QString& path, TFileViewMode mode) {
        IDocTypeServicePtr svc = cache.GetDocTypeServiceByFullPath(path);
        const TEditorFormClass* c = svc ? TfrmMainTabs::ResolveEditorClass(*svc, QString(), path, mode) : nullptr;
        return c ? c->ClassName : QStringLiteral("-");
    };
    EXPECT_EQ(resolve(txt, TFileViewMode::fvmDocContent), QStringLiteral("TfrmAnyFileEditor"));
    EXPECT_EQ(resolve(dir.path(), TFileViewMode::fvmMajorColOutliner), QStringLiteral("TfrmAnyFileEditor"));
    EXPECT_EQ(resolve(QStringLiteral(".Virtual_StartPage"), TFileViewMode::fvmDocContent),
              QStringLiteral("TfrmStartPageEditor"));
    EXPECT_EQ(resolve(dir.path() + QStringLiteral(".Virtual_Prj"), TFileViewMode::fvmUndefined),
              QStringLiteral("TfrmProjectWorkSpace"));
    // A view whose tab is not built yet opens nothing and hands nothing to the desktop.
    EXPECT_EQ(resolve(dir.path() + QStringLiteral(".Virtual_ProjectSettings"), TFileViewMode::fvmDocContent),
              QStringLiteral("-"));
    // The same path through the window itself: a class that cannot be resolved must leave no empty
    // tab behind.
    w->OpenFileInContainer(dir.path() + QStringLiteral(".Virtual_ProjectSettings"), dir.path(), false, false, QString(),
                           nullptr, nullptr, TFileViewMode::fvmDocContent);
    EXPECT_EQ(w->TabCount(), 0);
}

TEST_F(MainTabsTest, ABatchCloseOpensNothingAndClosingOthersKeepsTheActiveTab)
{
    const QString a = file(QStringLiteral("a.txt")), b = file(QStringLiteral("b.txt")),
                  c = file(QStringLiteral("c.txt"));
    open(a);
    open(b);
    open(c);
    // Goes through the tab strip, and the active file must follow: b is now neither the first nor
    // the last tab, so tabs on both sides have to be closed.
    w->TabHeaderList->setCurrentIndex(1);
    EXPECT_EQ(w->GetActiveFilePath(), b);
    w->CloseTabsExcept(w->ActiveTab());
    EXPECT_EQ(captions(), QStringList{QStringLiteral("b.txt")});
    // Null spares no tab, so this closes them all.
    w->CloseTabsExcept(nullptr);
    QCoreApplication::processEvents(); // whatever the close deferred has run: no start page comes back
    EXPECT_EQ(w->TabCount(), 0);
}

TEST_F(MainTabsTest, ATabWhoseDocumentItsOfficeClosedGoesWhenAsked)
{
    const QString a = file(QStringLiteral("a.probe")), b = file(QStringLiteral("b.probe"));
    open(a);
    open(b);
    // a path no tab shows changes nothing
    ctx->GlobalEventBus->Post(std::make_unique<TEventEnsureDocTabIsClosed>(nullptr, dir.path() + "/c.probe"));
    // nor does a name that differs only in case: another document
    ctx->GlobalEventBus->Post(
        std::make_unique<TEventEnsureDocTabIsClosed>(nullptr, b.toUpper().replace(dir.path().toUpper(), dir.path())));
    // Runs whatever the two posts queued; without it the unchanged count would prove nothing. The
    // second path is b with only its file name in capitals, as the folder part is put back to its
    // own spelling.
    QCoreApplication::processEvents();
    EXPECT_EQ(w->TabCount(), 2);
    ctx->GlobalEventBus->Post(std::make_unique<TEventEnsureDocTabIsClosed>(nullptr, b));
    // The close follows some time after the post, so the test waits for the count to drop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->TabCount() == 1; }, 60000));
    EXPECT_EQ(captions(), QStringList{QStringLiteral("a.probe")});
    EXPECT_EQ(TProbeEditor::Closed, QStringList{b + QStringLiteral(":save")});
    // opened again, the document gets a tab of its own again
    ASSERT_TRUE(open(b));
    EXPECT_EQ(w->TabCount(), 2);
}

TEST_F(MainTabsTest, CloseAllFilesInFolderSkipsSiblingsAndExclusions)
{
    // These come first because file() makes no folders.
    QDir(dir.path()).mkpath(QStringLiteral("Part/sub"));
    QDir(dir.path()).mkpath(QStringLiteral("Part2"));
    const QString a = file(QStringLiteral("Part/a.txt")), b = file(QStringLiteral("Part/sub/b.txt"));
    const QString c = file(QStringLiteral("Part2/c.txt")), d = file(QStringLiteral("Part/d.txt"));
    const QString e = file(QStringLiteral("Part/e.txt"));
    for (const QString& p : {a, b, c, d, e})
        open(p);
    // An exclusion names its file exactly: e's name in another case is another file's.
    const QString e2 = e.left(e.size() - 5) + QStringLiteral("E.txt");
    // Three closes are a, sub/b and e. The list holds one path per line and spares only d, since
    // its second entry is e's path ending in E.txt. Part2 starts with the same letters as Part but
    // is another folder, so c stays open.
    EXPECT_EQ(w->CloseAllFilesInFolder(dir.path() + QStringLiteral("/Part"), true, d + QStringLiteral("\n") + e2), 3);
    EXPECT_EQ(captions(), (QStringList{QStringLiteral("c.txt"), QStringLiteral("d.txt")}));
    EXPECT_EQ(w->CloseAllFilesInFolder(c, true, QString()), 0); // a file is no folder
}

TEST_F(MainTabsTest, ARefusedCloseChangesNothing)
{
    const QString a = file(QStringLiteral("a.probe"));
    // Shown first, or the check that it is still visible would have nothing to say.
    w->show();
    open(a);
    TProbeEditor::RefuseClose = true;
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->TabCount(), 1);
    // Every editor's agreement is needed before the first one is closed; otherwise a late refusal
    // would leave the window with some of its tabs gone.
    EXPECT_TRUE(TProbeEditor::Closed.isEmpty());
    EXPECT_FALSE(AppGlobals::IsAppClosing());
}

TEST_F(MainTabsTest, AnAcceptedCloseSavesEveryTabThenThePlacement)
{
    const QString a = file(QStringLiteral("a.probe")), b = file(QStringLiteral("b.probe"));
    w->showNormal();
    w->setGeometry(30, 40, 600, 400); // fits the offscreen screen, so it stays a normal window
    // The window system may apply a new geometry later, and the close stores what the window has
    // at that moment.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return w->geometry() == QRect(30, 40, 600, 400); }));
    open(a);
    open(b);
    int closed = 0;
    QObject::connect(w, &TfrmMainTabs::closed, w, [&closed] { ++closed; });
    EXPECT_TRUE(w->close());
    // Tabs close from the last to the first, each with saving.
    EXPECT_EQ(TProbeEditor::Closed, (QStringList{b + QStringLiteral(":save"), a + QStringLiteral(":save")}));
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(AppGlobals::IsAppClosing());
    EXPECT_EQ(ctx->Conf->GetParam(QString::fromLatin1(AppConfigKeys::confLastMainFormState)).toInt(), 0);
    // 600 and 400 differ from the 900 and 600 set in SetUp, so these values can only have been
    // written by the close.
    EXPECT_EQ(ctx->Conf->GetParam(QString::fromLatin1(AppConfigKeys::confLastMainFormWidth)).toInt(), 600);
    EXPECT_EQ(ctx->Conf->GetParam(QString::fromLatin1(AppConfigKeys::confLastMainFormHeight)).toInt(), 400);
}

namespace {
/// Keeps values as written, as a hand-edited settings file would.
class TPlainConfig : public IAppConfig
{
public:
    // A key that was not set gives an invalid value, and nothing is converted to another type on
    // the way.
    QVariant GetParam(const QString& n) const override { return FValues.value(n); }
    void RegisterParam(const QString& n, const QVariant& v) override { FValues.insert(n, v); }
    void SetParam(const QString& n, const QVariant& v) override { FValues.insert(n, v); }
    QHash<QString, QVariant> FValues;
};
} // namespace

TEST_F(MainTabsTest, PlacementRestoreTable)
{
    const QString key = QString::fromLatin1(AppConfigKeys::confLastMainFormState);
    TPlainConfig plain;
    // The bounds from SetUp are copied over, so that the state is the only thing that varies
    // between the rows.
    for (const char* k :
         {"confLastMainFormLeft", "confLastMainFormTop", "confLastMainFormWidth", "confLastMainFormHeight"})
        plain.SetParam(QString::fromLatin1(k), ctx->Conf->GetParam(QString::fromLatin1(k)));
    // Valid states are 0, 1 and 2. Text that is no number, a missing value, 7 and -1 all fall back
    // to 2, the maximised window, which reads no bounds. A number kept as text still counts, so
    // "1" is read as 1.
    const struct
    {
        QVariant state;
        int expected;
        bool bounds;
    } cases[] = {
        {QStringLiteral("junk"), 2, false},
        {QVariant(), 2, false},
        {7, 2, false},
        {-1, 2, false},
        {2, 2, false},
        {1, 1, true},
        {0, 0, true},
        {QStringLiteral("1"), 1, true},
    };
    for (const auto& c : cases) {
        plain.SetParam(key, c.state);
        const TWindowPlacement p = TfrmMainTabs::ReadWindowPlacement(plain);
        EXPECT_EQ(p.State, c.expected) << c.state.toString().toStdString();
        EXPECT_EQ(p.HasBounds, c.bounds) << c.state.toString().toStdString();
        if (c.bounds) {
            EXPECT_EQ(p.Bounds, QRect(10, 20, 900, 600));
        }
    }
    // A window made with minimised bounds restores them and starts minimised.
    ctx->Conf->SetParam(key, 1);
    // This window and the next live on the stack and end with the test, before TearDown shuts down
    // the context they use.
    TfrmMainTabs w2(ctx.get());
    EXPECT_EQ(w2.RestoredPlacement().State, 1);
    EXPECT_TRUE(w2.windowState() & Qt::WindowMinimized);
    EXPECT_EQ(w2.geometry().size(), QSize(900, 600));
    ctx->Conf->SetParam(key, 7);
    TfrmMainTabs w3(ctx.get());
    EXPECT_TRUE(w3.windowState() & Qt::WindowMaximized);
}

TEST_F(MainTabsTest, FirstShowOpensTheStartPageAndTheWindowHasNoMenuBarNorKeys)
{
    // The window made by SetUp goes, so that the tab counts and actions below belong to one opened
    // in the regular way.
    delete w.data();
    w = TfrmMainTabs::OpenNewMainWindow(ctx.get());
    EXPECT_TRUE(QuireTest::waitUntil([&] { return w->TabCount() == 1; }));
    // The condition is never true, so this just runs the event loop for 100 ms and gives a second
    // start page the time to appear, if one were on its way.
    QuireTest::waitUntil([] { return false; }, 100);
    EXPECT_EQ(captions(), QStringList{QStringLiteral("Start Page")});
    // The tab strip's menu is the window's only one, and none of its actions takes a key from
    // the editors.
    EXPECT_EQ(w->menuWidget(), nullptr);
    // Direct children only: these are the window's own actions, while those of the editors may
    // well have keys.
    for (const QAction* a : w->findChildren<QAction*>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(a->shortcut().isEmpty()) << qPrintable(a->text());
}

TEST_F(MainTabsTest, WorkHeldForTheFirstFrameRunsOnceTheWindowHasPaintedItsStartPage)
{
    // The old window has to go before the hold begins, so that the first frame is painted by the
    // new one.
    delete w.data();
    AppFirstFrame::HoldUntilFirstFrame(60000);
    // -1 stands for work that has not run, which sets it apart from work that ran and found 0
    // tabs.
    int tabsSeen = -1;
    QObject context;
    AppFirstFrame::AfterFirstFrame(&context, QStringLiteral("test"), [&] { tabsSeen = w ? w->TabCount() : -1; });
    w = TfrmMainTabs::OpenNewMainWindow(ctx.get());
    const bool ran = QuireTest::waitUntil([&] { return tabsSeen >= 0; });
    AppFirstFrame::FirstFramePainted(); // a failed wait leaves no hold behind
    ASSERT_TRUE(ran);
    // One tab: the start page was already open when the held work ran.
    EXPECT_EQ(tabsSeen, 1);
}

TEST_F(MainTabsTest, NewWindowRequestFromASecondProcessOpensAWindowInTheFirst)
{
    // The process number keeps test runs at the same time from taking each other for the first
    // instance.
    const QString name = QStringLiteral("quire-ws-test-%1").arg(QCoreApplication::applicationPid());
    TQzSingleInstance single(name);
    ASSERT_TRUE(single.TryAcquire());
    TMainController controller;
    // The controller is given the address of an object declared before it, which therefore
    // outlives it.
    controller.AttachSingleInstance(&single);
    int made = 0;
    controller.SetOpenWindowFn([this, &made] {
        ++made;
        TfrmMainTabs::OpenNewMainWindow(ctx.get());
    });
    std::atomic<bool> sent{false};
    // Sent from another thread, because the sender may wait up to 5000 ms while this thread has to
    // run the event loop that receives the message.
    std::thread second([&] { sent = TQzSingleInstance::SendToPrimary(name, QStringLiteral("cmd_NewWin"), 5000); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return made == 1; }, 60000));
    // Joined before the result is read and before the names it borrows by reference go out of
    // scope.
    second.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(ctx->MainTabsFormList.size(), 2u);
    // Walks a copy, so that a window leaving the list as it is destroyed cannot upset the loop.
    // The window from SetUp is spared, since TearDown deletes it.
    const std::vector<IMainTabs*> windows = ctx->MainTabsFormList;
    for (IMainTabs* m : windows)
        if (m != static_cast<IMainTabs*>(w.data()))
            delete dynamic_cast<TfrmMainTabs*>(m);
    single.Release();
}

#include "MainTabsTest.moc"
