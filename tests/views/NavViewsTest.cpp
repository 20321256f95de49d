// Finding documents on the offscreen platform over a real project (SQLite files in a private
// folder): the find pane's kinds and its one view per kind with back-navigation, the group-by views'
// groups and rebuild rules, the search view's debounce, cancellation and hostile queries against the
// real full-text index, and the quick file switcher's list.

#include "TestUtils.h"
#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppLang.h"
#include "app/AppUtils.h"
#include "app/GlobalDataModule.h"
#include "app/QzEventBus.h"
#include "data/MetadataDbMgr.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "data/search/SearchUtils.h"
#include "foundation/ParamManager.h"
#include "foundation/QzThreadUtilsU.h"
#include "ui/QzHtmlUtils.h"
#include "ui/QzStringTree.h"
#include "ui/QzUIScaleHelper.h"
#include "views/GroupByViews.h"
#include "views/NavViews.h"
#include "views/SearchResultList.h"
#include "workspace/FileSwitcher.h"
#include "workspace/NavViewRegistry.h"
#include "workspace/ViewHtml.h"
#include "workspace/ViewIcons.h"
#include "workspace/WorkspaceHooks.h"

#include <QAction>
#include <QMenu>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// A minimal application object for the fixture. It inherits the base constructors, so SetUp can
// hand it the context's event bus and thread pool, and it answers the three document-type
// questions with fixed Word values.
class TTestApp : public TBaseAppImpl
{
public:
    using TBaseAppImpl::TBaseAppImpl;
    QString GetMainDocFileExt() const override { return QStringLiteral(".docx"); }
    QString GetMainDocTypeName() const override { return QStringLiteral("Word Document (.docx)"); }
    QString GetProjectStyleTemplateFileName() const override { return QStringLiteral("Global-Styles.dotx"); }
};

/// The workspace's answers with the program's text table behind them, as the program installs them:
/// the kinds' names are keys of the table.
class TTableTextsHost : public TWorkspaceUiApplication
{
public:
    // Sends the lookup on to the text table, which is why the tests below can compare with English
    // names such as "By Status" and "No Status".
    QString Translate(const QString& key, const QString& defaultText) override
    {
        return AppLang::Translate(key, defaultText);
    }
};

/// A small project on disk, opened through the real managers.
struct NavFixture : ::testing::Test
{
    // Declared first and so destroyed last: the project's files live in here, and the context and
    // workspace that use them must be gone before the folder is.
    QuireTest::TempDir dir;
    // The context is given this object's address, so it has to stay declared before ctx in order
    // to outlive it.
    TParamManager store;
    std::unique_ptr<TAppContext> ctx;
    // The project's folder without a trailing slash; path() adds the separator.
    QString prj;
    // Works on the context's project database manager through a raw pointer, so it must go before
    // ctx does.
    std::unique_ptr<TWorkSpaceContext> ws;

    // The order matters: the text host and the view classes come before any view, the context
    // comes before the application that takes its bus and thread pool, and the files are on disk
    // before the workspace reads the project.
    void SetUp() override
    {
        WorkspaceHooks::Install(std::make_shared<TTableTextsHost>());
        // Runs before each test although the provider is one shared instance. A kind that is
        // already registered keeps its first class, so repeating the call does not swap classes
        // between tests.
        NavViews::Register();
        ctx = std::make_unique<TAppContext>(QSize(1200, 800), &store);
        ctx->App = std::make_shared<TTestApp>(*ctx->GlobalEventBus, *ctx->ThreadPool);
        prj = dir.path() + QStringLiteral("/Novel");
        // Each entry has a role: Part One has a default document and Plain has none, which decides
        // whether the switcher lists the folder. Trash/old.txt must stay out of the switcher's
        // list, and Research/delta.txt shows that documents outside Writings are found too.
        for (const char* f :
             {"Writings/Default.docx", "Writings/Part One/Default.docx", "Writings/Part One/alpha.txt",
              "Writings/Plain/beta.txt", "Writings/Plain/gamma.txt", "Trash/old.txt", "Research/delta.txt"})
            dir.write(QStringLiteral("Novel/") + QString::fromLatin1(f), "x");
        // Reads the tree from disk here, so a test that adds a file later has to call
        // LoadProjectRootFSO before meta() can find it.
        ws = std::make_unique<TWorkSpaceContext>(prj, ctx->ProjectDbMgr.get());
        // A fatal failure here makes GoogleTest skip the test's body, so the tests may use the
        // root without checking it; TearDown still runs.
        ASSERT_NE(ws->RootFso(), nullptr);
    }
    // Takes things down in the reverse of SetUp: first the workspace, which uses the context's
    // managers, then the context's services, and last the application that was built on them.
    void TearDown() override
    {
        ws.reset();
        ctx->Shutdown(5000, 5);
        ctx->App.reset();
        // Installing without a host takes this fixture's one out of the process-wide hooks, so it
        // does not carry over into later tests.
        WorkspaceHooks::Install();
    }
    QString path(const char* rel) const { return prj + u'/' + QString::fromLatin1(rel); }
    // Gives the metadata object held by the project tree, so a field written through it is what
    // the group builder reads next. Writing announces nothing: an open view needs a posted event
    // to notice. The path must exist in the tree, since callers use the result without a check.
    std::shared_ptr<TSQLFileMeta> meta(const char* rel)
    {
        TFileSysObjEx* n = ws->RootFso()->FindByPath(path(rel), true);
        EXPECT_NE(n, nullptr) << rel;
        return n ? n->MetaData() : nullptr;
    }
    TProjectDb& db() { return *ctx->ProjectDbMgr->GetProjectDb(prj, true); }
    // Makes a view without a parent, so the returned pointer is its one owner. Views are locals of
    // the test body and are therefore destroyed before TearDown releases the workspace and the
    // context they were given.
    template <class T>
    std::unique_ptr<T> make()
    {
        return std::unique_ptr<T>(TfrmBase::CreateForm<T>(static_cast<QObject*>(nullptr), ctx.get(),
                                                          std::shared_ptr<IMainTabs>(), ws.get(), nullptr));
    }
    // Sorts the names so that a comparison does not depend on the order of documents inside a
    // group.
    static QStringList names(const TGroupByGroup& g)
    {
        QStringList out;
        for (const TGroupDoc& d : g.Docs)
            out << d.NameWithExt;
        out.sort();
        return out;
    }
};

/// A view that refuses to close (the registry keeps it for the kind nothing else uses).
class TRefusingNavView : public TfrmBaseNavView
{
public:
    using TfrmBaseNavView::TfrmBaseNavView;
    // Claims the undefined kind, so registering this class takes no real kind away from its view.
    TNavViewType GetSupportedViewType() const override { return TNavViewType::nvtUndefined; }
    // One refusal is enough for the container's FormCloseQuery to answer false.
    bool CloseQuery() override { return false; }
};

} // namespace

// Follows one request from the list's row over the bus to the container and on to the workspace's
// current kind, then walks the history back and forth to show that a form is made once and kept.
TEST_F(NavFixture, TypeListOffersSixKindsAndTheContainerMakesOneViewPerKind)
{
    auto cont = make<TfrmNavViewsContainer>();
    cont->resize(400, 600);
    cont->show();
    TfrmNavViewTypeList* list = cont->NavViewTypeList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(cont->CurrentForm(), list);
    QStringList rows;
    for (PVirtualNode n = list->treeList->RootNode()->FirstChild(); n; n = n->NextSibling())
        rows << list->treeList->Text(n, 0);
    EXPECT_EQ(rows,
              (QStringList{"Search In Documents", "By Status", "By Label", "By Tags", "By Card Colors", "By Starred"}));

    // Choosing a row posts the request on the project's bus; the container answers it.
    list->treeList->SetSelectedFocusedNode(list->treeList->RootNode()->Child(1), true);
    // The new form is read on the next line without any wait, so the request has to be delivered
    // and answered before this call returns.
    list->ChooseFocusedRow();
    TfrmBaseNavView* status = cont->CurrentNavView();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetSupportedViewType(), TNavViewType::nvtGroupByStatus);
    EXPECT_EQ(ws->CurrentNavViewType(), TNavViewType::nvtGroupByStatus);
    EXPECT_TRUE(status->isVisible());
    EXPECT_FALSE(list->isVisible());
    // Asking for the kind already on screen must not make another form; the count stays at 1.
    cont->SwitchNavViewForm(TNavViewType::nvtGroupByStatus, true, true);
    EXPECT_EQ(cont->NavViewForms().Count(), 1);

    // Back shows the list again; choosing the kind again shows the same form.
    cont->TryNavigateToPreviousFormInHistory();
    EXPECT_EQ(cont->CurrentForm(), list);
    EXPECT_TRUE(list->isVisible());
    // Opens a second kind in between, so the return to the status view below has to pick the right
    // one of two kept forms.
    cont->SwitchNavViewForm(TNavViewType::nvtSearch, true, true);
    cont->TryNavigateToPreviousFormInHistory();
    cont->SwitchNavViewForm(TNavViewType::nvtGroupByStatus, true, true);
    // The same pointer as before proves that going back only hid the form. The count of 2 is the
    // status view and the search view.
    EXPECT_EQ(cont->CurrentNavView(), status);
    EXPECT_EQ(cont->NavViewForms().Count(), 2);
    // With views that agree, the container may close; this is the contrast to the refusal at the
    // end of the test.
    EXPECT_TRUE(cont->FormCloseQuery());

    // The first registration of a kind stays; a refusing view keeps the container open.
    EXPECT_FALSE(TNavViewFormClassProvider::GetInst().RegisterFormClass(
        TNavViewType::nvtSearch, ViewFormClassOf<TRefusingNavView, TfrmWorkspaceAware>()));
    // The refused registration above must leave the existing class in place, not merely return
    // false.
    EXPECT_EQ(TNavViewFormClassProvider::GetInst().GetFormClass(TNavViewType::nvtSearch)->ClassName,
              QStringLiteral("TfrmSearchResultList"));
    // The provider outlives this test, so the registration stays for the rest of the process. The
    // result is not checked, because a repeated run in the same process finds the kind already
    // taken.
    TNavViewFormClassProvider::GetInst().RegisterFormClass(TNavViewType::nvtUndefined,
                                                           ViewFormClassOf<TRefusingNavView, TfrmWorkspaceAware>());
    cont->SwitchNavViewForm(TNavViewType::nvtUndefined, false, false);
    EXPECT_FALSE(cont->FormCloseQuery());
}

// Delete must follow the selection through every way it changes here: none at the start, set by
// code, cleared, and set again by a refresh.
TEST_F(NavFixture, TypeListMenuRefreshesAndOffersDeleteOnlyForASelection)
{
    auto list = make<TfrmNavViewTypeList>();
    list->resize(400, 600);
    list->show();
    QStringList menu;
    for (QAction* a : list->pmList->actions())
        menu << a->text();
    // Action texts carry the ampersand that marks the shortcut letter, so the expected strings do
    // as well.
    EXPECT_EQ(menu, (QStringList{"&Delete", "&Refresh"}));
    // Under this policy Qt does not open a menu itself but emits a signal with the position, which
    // leaves opening pmList to the form.
    EXPECT_EQ(list->treeList->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_FALSE(list->actDeleteSelected->isEnabled()) << "no row is selected";

    // This choice has to survive both the cleared selection and the emptied model below, since the
    // refresh comes back to "By Tags".
    list->SelectTreeViewItemByNavViewType(TNavViewType::nvtGroupByTag, false);
    EXPECT_TRUE(list->actDeleteSelected->isEnabled());
    list->treeList->ClearSelection();
    EXPECT_FALSE(list->actDeleteSelected->isEnabled());

    // Refresh fills the six rows again and selects the kind chosen last.
    list->treeList->Model()->Clear();
    // The rows are counted right after the trigger, so the refresh must do its work inside the
    // call.
    list->actRefresh->trigger();
    EXPECT_EQ(list->treeList->RootNode()->ChildCount(), 6);
    const TQzPVirtualNodeList sel = list->treeList->SelectedNodes();
    // Must be fatal: first() on an empty list is not allowed.
    ASSERT_EQ(sel.size(), 1);
    EXPECT_EQ(list->treeList->Text(sel.first(), 0), "By Tags");
    EXPECT_TRUE(list->actDeleteSelected->isEnabled());
}

// Sets a scale of 2 before any view exists and compares the fonts the trees were made with: 18
// points is twice 9, and the type list's 20 is twice 10.
TEST_F(NavFixture, ViewsAreMadeAtTheUsersFontScaleAndTheirCountsAtSixteenPoints)
{
    SetUIScaleHelper(TQzUIScaleHelper(9, 13, 2.0f));
    // Puts the process-wide scale back to 1 however the test ends, including the early return of a
    // failed ASSERT. It is declared before the views, so they are destroyed first.
    struct TRestore
    {
        ~TRestore() { SetUIScaleHelper(TQzUIScaleHelper(9, 13, 1.0f)); }
    } restore;
    meta("Writings/Plain/beta.txt")->StatusId = 5;

    auto status = make<TfrmGroupByStatusView>();
    auto search = make<TfrmSearchResultList>();
    auto types = make<TfrmNavViewTypeList>();
    // The switcher is not made through make(), because its constructor takes a client and a parent
    // widget as well. No client is needed here, as nothing is picked.
    std::unique_ptr<TfrmFileSwitcher> switcher(TfrmBase::CreateForm<TfrmFileSwitcher>(
        static_cast<QObject*>(nullptr), ctx.get(), std::shared_ptr<IMainTabs>(),
        static_cast<IFileSwitcherClient*>(nullptr), ws.get(), static_cast<QWidget*>(nullptr)));
    struct Case
    {
        const char* Name;
        TQzStringTree* Tree;
        int Pt;
    };
    const Case cases[] = {{"group-by view", status->treeList, 18},
                          {"search view", search->treeList, 18},
                          {"type list", types->treeList, 20},
                          {"switcher", switcher->treeList, 18}};
    // The case's name goes into the message, since the point sizes alone would not tell which view
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(c.Tree->font().pointSize(), c.Pt) << c.Name;

    // The count at a group row's right: 16 points, scaled.
    PVirtualNode group = status->treeList->RootNode()->FirstChild();
    ASSERT_TRUE(group);
    bool handled = false;
    // The count is part of the cell's HTML and not a widget, so its size is looked for in the
    // text: 16 points at scale 2 gives 32pt.
    const QString html = status->GetHtmlForCell(group, 0, handled, false);
    EXPECT_TRUE(html.contains(QStringLiteral("font-size:32pt;"))) << qPrintable(html);
}

// Changes metadata and calls the builder again for each kind, with no view or event in between, to
// pin down which groups exist, their order, and which documents fall into none.
TEST_F(NavFixture, GroupsFollowTheCachesAndCollectDocumentsAnywhere)
{
    meta("Writings/Part One/alpha.txt")->StatusId = 3; // Doing
    meta("Writings/Plain/beta.txt")->StatusId = 0;     // none
    // Both 0 and -1 mean no status, so beta.txt and gamma.txt must end in the same last group.
    meta("Writings/Plain/gamma.txt")->StatusId = -1;   // none
    // A document whose status is disabled belongs to no group. It must not slip into "No Status"
    // either, which is why every group is searched for it below.
    meta("Research/delta.txt")->StatusId = 20;         // a disabled status
    auto groups = TGroupByBuilder::Build(TNavViewType::nvtGroupByStatus, &db(), ws->RootFso().get());
    ASSERT_EQ(groups.size(), 13u) << "the twelve enabled statuses, then no status";
    EXPECT_EQ(groups.back().DisplayName, QStringLiteral("No Status"));
    EXPECT_TRUE(names(groups.back()).contains(QStringLiteral("beta.txt")));
    EXPECT_TRUE(names(groups.back()).contains(QStringLiteral("gamma.txt")));
    // Equality, not contains: alpha.txt must be the group's sole document.
    EXPECT_EQ(names(groups[1]), QStringList{QStringLiteral("alpha.txt")}); // id 3, after id 2
    for (const auto& g : groups)
        EXPECT_FALSE(names(g).contains(QStringLiteral("delta.txt"))) << g.DisplayName.toStdString();

    meta("Writings/Plain/beta.txt")->CardBkImgName = QStringLiteral("LIGHT_BLUE_CARD_BG");
    meta("Writings/Plain/gamma.txt")->CardBkImgName = QStringLiteral("LIGHT_PINK_CARD_BG");
    // Card colours need no project database, so a null one still gives the four groups. The
    // starred kind further down returns nothing for null.
    groups = TGroupByBuilder::Build(TNavViewType::nvtGroupByCardBackground, nullptr, ws->RootFso().get());
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].DisplayName, QStringLiteral("Pink"));
    EXPECT_TRUE(names(groups[0]).contains(QStringLiteral("gamma.txt")));
    EXPECT_TRUE(names(groups[0]).contains(QStringLiteral("alpha.txt"))) << "no background is the default pink";
    EXPECT_EQ(names(groups[2]), QStringList{QStringLiteral("beta.txt")});
    // A colour nobody uses keeps its group, so the positions of the colours stay fixed. The view's
    // green row below relies on this.
    EXPECT_TRUE(groups[1].Docs.empty());

    meta("Research/delta.txt")->IsStarred = true;
    // Two groups: the starred documents first and open, the others after them and closed.
    groups = TGroupByBuilder::Build(TNavViewType::nvtGroupByStar, &db(), ws->RootFso().get());
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_TRUE(groups[0].ExpandedByDefault);
    EXPECT_FALSE(groups[1].ExpandedByDefault);
    EXPECT_EQ(names(groups[0]), QStringList{QStringLiteral("delta.txt")});
    EXPECT_TRUE(TGroupByBuilder::Build(TNavViewType::nvtGroupByStar, nullptr, ws->RootFso().get()).empty());

    // Tells a project without tags from other empty results. The builder also sets it back: it is
    // true before the later call with two tags and must be false after it.
    bool noTags = false;
    EXPECT_TRUE(TGroupByBuilder::Build(TNavViewType::nvtGroupByTag, &db(), ws->RootFso().get(), &noTags).empty());
    EXPECT_TRUE(noTags);
    // Created in the order zeta, Alpha, while the groups are expected by name: Alpha at 0 and zeta
    // at 1.
    auto zeta = db().AddNewTag(QStringLiteral("zeta"));
    auto alpha = db().AddNewTag(QStringLiteral("Alpha"));
    ASSERT_TRUE(zeta && alpha);
    // Tag ids are kept as decimal strings. With two of them the document belongs to both groups,
    // and documents without a tag get no group of their own, so the count stays at 2.
    meta("Writings/Plain/beta.txt")->TagIdList = {QString::number(zeta->ID), QString::number(alpha->ID)};
    groups = TGroupByBuilder::Build(TNavViewType::nvtGroupByTag, &db(), ws->RootFso().get(), &noTags);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_FALSE(noTags);
    EXPECT_EQ(groups[0].DisplayName, QStringLiteral("Alpha"));
    EXPECT_EQ(names(groups[1]), QStringList{QStringLiteral("beta.txt")});

    // The view: an empty group shows a grey 0 and has no rows below it; names are escaped.
    auto view = make<TfrmGroupByCardBackgroundView>();
    // Child(1) matches groups[1] of the colour list above, the one that holds no documents.
    PVirtualNode green = view->treeList->RootNode()->Child(1);
    ASSERT_NE(green, nullptr);
    EXPECT_EQ(green->ChildCount(), 0);
    bool handled = false;
    EXPECT_TRUE(view->GetHtmlForCell(green, 0, handled, false).contains(QStringLiteral("color:#808080")));
    // The text is escaped and the match is marked once. The inserted tag itself contains the word
    // "span", so a search run over the finished markup would mark its own tag.
    EXPECT_EQ(ViewHtml::HighlightPlain(QStringLiteral("a<b>span"), QStringLiteral("span")),
              QStringLiteral("a&lt;b&gt;<span style=\"color:red\">span</span>"));
}

// Posts field lists and compares rebuild counts before and after. The counts are read without
// waiting, so the views have to handle the event during Post.
TEST_F(NavFixture, AViewRebuildsWhenTheAnnouncedFieldsHoldItsField)
{
    // Covers how the list is matched: the case of a name does not matter, a name may stand among
    // others separated by commas, and an empty list or one of unrelated fields rebuilds nothing.
    const struct
    {
        const char* fields;
        bool label, status;
    } cases[] = {
        {"LabelId", true, false},
        {"labelid", true, false},
        {"StatusId,TextPropsModTimeUtc,ProjectFolder", false, true},
        {"Synopsis,TextPropsModTimeUtc", false, false},
        {"", false, false},
    };
    auto label = make<TfrmGroupByLabelView>();
    auto status = make<TfrmGroupByStatusView>();
    for (const auto& c : cases) {
        // Differences are compared, so rebuilds done while the views were made do not count.
        const int l = label->RebuildCount(), s = status->RebuildCount();
        // No metadata is changed here: the announced field names alone decide whether a view
        // rebuilds.
        ctx->GlobalEventBus->Post(std::make_unique<TEventFileMetadataModified>(
            nullptr, prj, path("Research/delta.txt"), nullptr, QString::fromLatin1(c.fields), false));
        EXPECT_EQ(label->RebuildCount() - l, c.label ? 1 : 0) << c.fields;
        EXPECT_EQ(status->RebuildCount() - s, c.status ? 1 : 0) << c.fields;
    }
    // Another project's change is not this view's.
    const int s = status->RebuildCount();
    // The field is one the status view listens to, so the project folder is the one thing that can
    // hold the rebuild back.
    ctx->GlobalEventBus->Post(std::make_unique<TEventFileMetadataModified>(
        nullptr, dir.path() + QStringLiteral("/Other"), QString(), nullptr, QStringLiteral("StatusId"), false));
    EXPECT_EQ(status->RebuildCount(), s);
    // A status change shows at once.
    meta("Research/delta.txt")->StatusId = 5;
    ctx->GlobalEventBus->Post(std::make_unique<TEventFileMetadataModified>(nullptr, prj, path("Research/delta.txt"),
                                                                           nullptr, QStringLiteral("StatusId"), false));
    bool found = false;
    for (const TGroupByGroup& g : status->Groups())
        found = found || names(g).contains(QStringLiteral("delta.txt"));
    EXPECT_TRUE(found);
}

// Types real keys into the search box and replaces the index search with a counting function, so
// the number of searches can be told apart from the number of times results were shown.
TEST_F(NavFixture, SearchWaitsForThePauseAndSkipsAnUnchangedQuery)
{
    auto view = make<TfrmSearchResultList>();
    // Atomic because the search function runs away from the test's own thread.
    std::atomic<int> calls{0};
    view->SetSearchFunction([&](const QString&, const QString& q, TSearchResultList& out,
                                const TfrmSearchResultList::TPassageGate&, const std::shared_ptr<TQzSignal>&) {
        ++calls;
        auto hit = std::make_unique<TSearchResult>();
        hit->SetResultType(TSearchResultType::srtFile);
        hit->FilePath = prj + QStringLiteral("/Writings/Plain/beta.txt");
        out.Add(std::move(hit));
        // Typing passes through "a" and "ab", but the function must see nothing except the
        // finished text.
        EXPECT_EQ(q, QStringLiteral("abc"));
        return 0;
    });
    view->show();
    QTest::keyClicks(view->edtSearch, QStringLiteral("abc"));
    // Checked before events are processed again; the search may start once typing has paused for
    // the debounce time.
    EXPECT_EQ(view->SearchesStarted(), 0) << "nothing before the pause";
    ASSERT_TRUE(QuireTest::waitUntil([&] { return view->ResultsShown() == 1; }));
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(view->LastSearchText(), QStringLiteral("abc"));
    EXPECT_EQ(view->treeList->RootNode()->ChildCount(), 1);

    QTest::keyClicks(view->edtSearch, QStringLiteral(" "));
    // Waits longer than the debounce, so the search has had its chance to start. A shorter wait
    // would pass even if the blank were searched.
    QTest::qWait(TfrmSearchResultList::cDebounceMs + 200);
    EXPECT_EQ(view->SearchesStarted(), 1) << "a trailing blank changes nothing";

    view->edtSearch->clear();
    // Emptying the box counts as a shown result, the second one, although the search function is
    // not called for it.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return view->ResultsShown() == 2; }));
    EXPECT_EQ(calls.load(), 1) << "an empty query is not searched";
    EXPECT_EQ(view->treeList->RootNode()->ChildCount(), 0);
    // The hint for an empty query; a query that finds nothing shows "No result..." instead.
    EXPECT_EQ(view->EmptyListText(), QStringLiteral("Type to search in documents..."));
    EXPECT_FALSE(view->btnToggleExpansion->isEnabled());
}

// Uses a search that blocks until it is cancelled to show two things that end it: a newer query
// and the closing of the view.
TEST_F(NavFixture, ANewerQueryCancelsTheOlderAndAClosedViewGetsNothing)
{
    auto view = make<TfrmSearchResultList>();
    std::atomic<int> cancelled{0}, started{0};
    // For "slow" it waits up to three seconds on the cancel signal and counts only a wait that the
    // signal ended, not one that timed out. Another query returns at once with one hit whose path
    // is the query text, so the result shows which query it came from.
    auto slow = [&](const QString&, const QString& q, TSearchResultList& out, const TfrmSearchResultList::TPassageGate&,
                    const std::shared_ptr<TQzSignal>& c) {
        if (q == QLatin1String("slow")) {
            ++started;
            if (c->WaitFor(3000))
                ++cancelled;
            return 0;
        }
        auto hit = std::make_unique<TSearchResult>();
        hit->SetResultType(TSearchResultType::srtFile);
        hit->FilePath = q;
        out.Add(std::move(hit));
        return 0;
    };
    view->SetSearchFunction(slow);
    view->SetSearchText(QStringLiteral("slow"));
    view->TryStartSearch(false);
    // The first search must really be running before the second begins, otherwise there would be
    // nothing to cancel.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return started.load() == 1; }));
    view->SetSearchText(QStringLiteral("fast"));
    view->TryStartSearch(false);
    // The first result shown must already be that of "fast": a cancelled search does not count as
    // shown.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return view->ResultsShown() == 1; }));
    EXPECT_EQ(cancelled.load(), 1);
    EXPECT_EQ(view->Results().Count(), 1);
    EXPECT_EQ(view->Results().Items(0)->FilePath, QStringLiteral("fast"));

    // Closed while searching: the search ends, nothing reaches the freed view (ASan watches).
    view->SetSearchText(QStringLiteral("slow"));
    view->TryStartSearch(false);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return started.load() == 2; }));
    view.reset();
    // Runs the event loop for a moment, so that a result still on its way to the destroyed view
    // would turn up here.
    QTest::qWait(50);
    // Two in total: one search ended by the newer query and one by closing the view.
    EXPECT_EQ(cancelled.load(), 2);
}

// Splits a search into its two stages, the hits and then their passages, and holds the second call
// for passages back so that the state between the stages can be checked at leisure.
TEST_F(NavFixture, ABroadQueryShowsItsFirstScreenAtOnceAndThePassagesOfTheRestFollow)
{
    auto view = make<TfrmSearchResultList>();
    static constexpr int cHits = 200, cPassages = 5;
    std::atomic<int> snippetCalls{0};
    std::atomic<bool> release{false};
    // "broad" gives 200 hits and any other text one. The path is the query plus the index, such as
    // "broad0", so a row can be traced to its query and place.
    auto search = [](const QString&, const QString& q, TSearchResultList& out,
                     const TfrmSearchResultList::TPassageGate&, const std::shared_ptr<TQzSignal>&) {
        for (int i = 0; i < (q == QLatin1String("broad") ? cHits : 1); ++i) {
            auto hit = std::make_unique<TSearchResult>();
            hit->SetResultType(TSearchResultType::srtFile);
            hit->FilePath = q + QString::number(i);
            hit->MetaId = i + 1;
            out.Add(std::move(hit));
        }
        return 0;
    };
    // Fills the hits it is given in order and reports each one after its passages are in. A false
    // answer from onFilled stops the work.
    auto passages = [&](const QString&, const QString&, const std::vector<TSearchResult*>& hits,
                        const std::shared_ptr<TQzSignal>& cancel, const std::function<bool(int)>& onFilled) {
        // The later passages wait until the test has seen the first fill (or a newer query came).
        if (++snippetCalls == 2) {
            // Cancelling must end the wait as well; the newer query at the end of the test leaves
            // release at false, and this call would otherwise wait for good.
            while (!release.load() && !cancel->IsSignaled())
                QThread::msleep(5);
        }
        for (size_t i = 0; i < hits.size(); ++i) {
            for (int k = 0; k < cPassages; ++k) {
                auto s = std::make_unique<TSearchResult>();
                s->SetResultType(TSearchResultType::srtSnippet);
                s->Idx = k;
                // Names both the hit and the passage, so passages attached to the wrong document
                // would show up in the comparison below.
                s->SnippetText = hits[i]->FilePath + QStringLiteral(" passage %1").arg(k);
                hits[i]->ChildMatches()->Add(std::move(s));
            }
            if (!onFilled(int(i)))
                return;
        }
    };
    view->SetSearchFunction(search, passages);
    view->SetSearchText(QStringLiteral("broad"));
    view->TryStartSearch(true);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return view->ResultsShown() == 1; }));
    // Every document, with the passages of as many as fill the first screen (six rows each).
    const int firstDocs = TfrmSearchResultList::cFirstFillRows / (1 + cPassages);
    PVirtualNode root = view->treeList->RootNode();
    ASSERT_EQ(view->Results().Count(), cHits);
    ASSERT_EQ(root->ChildCount(), cHits);
    // Nothing can arrive during this loop, because the second call is held back. The results and
    // the tree rows are compared separately, since the passages have to reach both.
    for (int i = 0; i < cHits; ++i) {
        const int expected = i < firstDocs ? cPassages : 0;
        ASSERT_EQ(view->Results().Items(i)->GetChildMatchesCount(), expected) << i;
        ASSERT_EQ(root->Child(i)->ChildCount(), expected) << i;
    }
    EXPECT_TRUE(view->treeList->IsNodeExpanded(root->Child(0)));

    release = true;
    // The last document is filled last, so once its passages are in both the results and the tree,
    // the others should be there too.
    ASSERT_TRUE(QuireTest::waitUntil([&] {
        return view->Results().Items(cHits - 1)->GetChildMatchesCount() == cPassages
            && root->Child(cHits - 1)->ChildCount() == cPassages;
    }));
    // How many portions the rest arrives in depends on timing, so just the lower bound is checked.
    EXPECT_GE(view->SnippetPortionsAdded(), 1);
    for (int i = 0; i < cHits; ++i) {
        ASSERT_EQ(root->Child(i)->ChildCount(), cPassages) << i;
        ASSERT_TRUE(view->treeList->IsNodeExpanded(root->Child(i))) << i;
        // Goes from the tree row back to its result, which shows that a row added later is tied to
        // the right passage and not merely counted.
        TSearchResult* last = view->HitOf(root->Child(i)->Child(cPassages - 1));
        ASSERT_NE(last, nullptr);
        ASSERT_EQ(last->SnippetText, QStringLiteral("broad%1 passage %2").arg(i).arg(cPassages - 1));
    }
    bool handled = false;
    EXPECT_TRUE(view->GetHtmlForCell(root->Child(cHits - 1), 0, handled, false).contains(QString::number(cPassages)))
        << "the row counts the passages added later";

    // A newer query while the passages of a broad one are still read: none of them reach its rows.
    snippetCalls = 0;
    release = false;
    view->SetSearchText(QStringLiteral("broad"));
    // The text is the same as in the last search; with true it is searched all the same.
    view->TryStartSearch(true);
    // Both conditions are needed: the first screen is shown, and the call for the remaining
    // passages has begun and is being held.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return view->ResultsShown() == 2 && snippetCalls.load() == 2; }));
    // The held call has already passed its comparison with 2. The next call raises the count to 11
    // and therefore goes straight on.
    snippetCalls = 10; // the next query's passages do not wait
    view->SetSearchText(QStringLiteral("narrow"));
    view->TryStartSearch(true);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return view->ResultsShown() == 3; }));
    // Gives passages of the abandoned query time to arrive, if they were still going to.
    QTest::qWait(100);
    ASSERT_EQ(view->Results().Count(), 1);
    EXPECT_EQ(view->Results().Items(0)->FilePath, QStringLiteral("narrow0"));
    EXPECT_EQ(view->Results().Items(0)->GetChildMatchesCount(), cPassages);
    EXPECT_EQ(root->ChildCount(), 1);
    EXPECT_EQ(root->Child(0)->ChildCount(), cPassages);
    // The count begins anew with a query: it was at least 1 after the first broad search. The
    // single hit of "narrow" fits the first screen, so its passages came with it and no portion
    // followed.
    EXPECT_EQ(view->SnippetPortionsAdded(), 0);
}

// Runs the view against the real index with queries made of search operators and markup
// characters. They may find something or nothing, but each has to end in a shown result and
// well-formed rows.
TEST_F(NavFixture, HostileQueriesGiveSaneRowsFromTheRealIndex)
{
    TSearchAppCtx sctx;
    sctx.ProjectDbMgr = ctx->ProjectDbMgr.get();
    sctx.MetadataDbMgr = ctx->MetadataDbMgr.get();
    // The texts hold the very characters that are searched for, such as a tag, an ampersand, the
    // word NEAR and a star, so these can come back inside the rows.
    const struct
    {
        const char* rel;
        const char* text;
    } docs[] = {
        {"Writings/Plain/beta.txt", "The span of the bridge near the river. A <b> tag & more."},
        {"Writings/Plain/gamma.txt", "Another span, and NEAR the end a star * sign."},
        {"Research/delta.txt", "Nothing to see."},
    };
    for (const auto& d : docs) {
        const QString p = path(d.rel);
        // The text is stored under the id of the document's metadata row, so that row has to exist
        // first.
        auto row = ctx->MetadataDbMgr->GetCachedFileMetadata(prj, p, true, true);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(TSearchUtils::SaveFileTextContent(prj, sctx, row->ID, p, QString::fromUtf8(d.text)));
    }
    auto view = make<TfrmSearchResultList>();
    // An unclosed quote, NEAR and * have a meaning in SQLite's full-text query syntax. Their
    // minimum of 0 asks for no particular hits, while the plain words must find their documents.
    const struct
    {
        const char* query;
        int minHits;
    } cases[] = {{"span", 2}, {"<", 0}, {"\"unbalanced", 0}, {"NEAR", 0}, {"*", 0}, {"bridge", 1}};
    int shown = 0;
    for (const auto& c : cases) {
        view->SetSearchText(QString::fromUtf8(c.query));
        view->TryStartSearch(true);
        // Each query must add exactly one shown result, including those the index cannot make
        // sense of; a query that was dropped would run into the timeout.
        ASSERT_TRUE(QuireTest::waitUntil([&] { return view->ResultsShown() == shown + 1; })) << c.query;
        shown = view->ResultsShown();
        EXPECT_GE(view->Results().Count(), c.minHits) << c.query;
        if (view->Results().Count() == 0) {
            EXPECT_EQ(view->EmptyListText(), QStringLiteral("No result...")) << c.query;
        }
        for (PVirtualNode n = view->treeList->RootNode()->FirstChild(); n; n = n->NextSibling()) {
            bool handled = false;
            const QString html = view->GetHtmlForCell(n, 0, handled, false);
            EXPECT_TRUE(handled);
            // the file name is escaped and then marked: the query never becomes markup
            EXPECT_FALSE(html.contains(QStringLiteral("<span style=\"color:red\"><")));
            // A row is one table. The count would change if text from a document or the query
            // could open another.
            EXPECT_EQ(html.count(QStringLiteral("<table")), 1) << html.toStdString();
        }
    }
    view->SetSearchText(QStringLiteral("span"));
    view->TryStartSearch(true);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return view->ResultsShown() == shown + 1; }));
    ASSERT_GE(view->Results().Count(), 1);
    EXPECT_GE(view->Results().Items(0)->GetChildMatchesCount(), 1) << "hits come with their passages";
    EXPECT_TRUE(view->treeList->IsNodeExpanded(view->treeList->RootNode()->FirstChild()));

    // Indexing of another project changes nothing; the end of this project's re-runs the query.
    const int before = view->SearchesStarted();
    // Started for another project; it must not disturb the results already shown.
    ctx->GlobalEventBus->Post(std::make_unique<TEventFtsIndexStatusChanged>(
        nullptr, dir.path() + QStringLiteral("/Other"), TFtsIndexStatus::fisStarted));
    EXPECT_EQ(view->Results().Count() > 0, true);
    ctx->GlobalEventBus->Post(std::make_unique<TEventFtsIndexStatusChanged>(nullptr, prj, TFtsIndexStatus::fisStarted));
    // The text for an empty list changes as soon as indexing of this project starts, even while
    // results are present.
    EXPECT_EQ(view->EmptyListText(), QStringLiteral("Wait, full-text indexing documents in background..."));
    ctx->GlobalEventBus->Post(std::make_unique<TEventFtsIndexStatusChanged>(nullptr, prj, TFtsIndexStatus::fisEnded));
    // Read right after Post, so the repeated search has to be started while the event is handled.
    EXPECT_EQ(view->SearchesStarted(), before + 1);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return view->Results().Count() > 0; }));
}

TEST_F(NavFixture, TheFirstScreenOfARealSearchShowsThePassagesTheSearchWithSnippetsFinds)
{
    // Thirty documents of three passages each: the first screen (documents and passages) holds
    // fifteen of them with their passages, the others' follow; all as the search with snippets
    // reads them, in its order.
    TSearchAppCtx sctx;
    sctx.ProjectDbMgr = ctx->ProjectDbMgr.get();
    sctx.MetadataDbMgr = ctx->MetadataDbMgr.get();
    constexpr int cDocs = 30;
    for (int i = 0; i < cDocs; ++i) {
        // Numbers are padded to two digits, ember00 to ember29.
        const QString rel = QStringLiteral("Novel/Writings/Plain/ember%1.txt").arg(i, 2, 10, QLatin1Char('0'));
        dir.write(rel, "x");
        const QString p = dir.path() + u'/' + rel;
        auto row = ctx->MetadataDbMgr->GetCachedFileMetadata(prj, p, true, true);
        ASSERT_NE(row, nullptr);
        // The word occurs three times, once in each sentence, which gives three passages. The
        // chapter number keeps the texts of the documents apart.
        ASSERT_TRUE(TSearchUtils::SaveFileTextContent(
            prj, sctx, row->ID, p,
            QStringLiteral("An ember glowed. The ember faded, chapter %1. One ember left.").arg(i)));
    }
    // The reference: the same query run directly with its passages in one go and without a cancel
    // signal. The view reads them in two stages and must end up with the same list.
    TSearchResultList expected;
    TSearchUtils::FtsSearchNew(prj, sctx, QStringLiteral("ember"), expected, true, nullptr);
    ASSERT_EQ(expected.Count(), cDocs);
    // Flattens the hits into lines, with each passage indented below its document, so that one
    // comparison covers content and order. Without passages the inner loop does not run.
    const auto rows = [](const TSearchResultList& list, bool withPassages) {
        QStringList out;
        for (int i = 0; i < list.Count(); ++i) {
            out << list.Items(i)->FilePath;
            for (int k = 0; withPassages && k < list.Items(i)->GetChildMatchesCount(); ++k)
                out << QStringLiteral("  ") + list.Items(i)->ChildMatches()->Items(k)->SnippetText;
        }
        return out;
    };

    auto view = make<TfrmSearchResultList>();
    view->show();
    QTest::keyClicks(view->edtSearch, QStringLiteral("ember"));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return view->ResultsShown() == 1; }));
    // The documents and their order must be final in the first fill. Passages are left out of this
    // comparison, as those of later documents may still be missing.
    ASSERT_EQ(rows(view->Results(), false), rows(expected, false));
    const int firstDocs = TfrmSearchResultList::cFirstFillRows / (1 + 3);
    for (int i = 0; i < cDocs; ++i) {
        // The later documents may have theirs by now already.
        if (i < firstDocs || view->Results().Items(i)->GetChildMatchesCount() > 0)
            ASSERT_EQ(view->Results().Items(i)->GetChildMatchesCount(), 3) << i;
    }
    ASSERT_TRUE(QuireTest::waitUntil([&] { return view->Results().Items(cDocs - 1)->GetChildMatchesCount() == 3; }));
    EXPECT_EQ(rows(view->Results(), true), rows(expected, true));
    // The passages must have reached the tree as rows too, not just the results.
    EXPECT_EQ(view->treeList->RootNode()->Child(cDocs - 1)->ChildCount(), 3);
}

// Checks the list first without a form, then the form's filter against a plain search, and last
// the way a picked path reaches the client and what remains when the form is opened again.
TEST_F(NavFixture, FileSwitcherListsDocumentsByNameAndFilters)
{
    std::vector<TSwitcherEntry> list;
    TfrmFileSwitcher::DoPopulateList(list, ws->RootFso()->ChildrenEx());
    QStringList found;
    // Paths are compared relative to the project, because the folder itself differs from run to
    // run.
    for (const TSwitcherEntry& e : list)
        found << QDir(prj).relativeFilePath(e.Path);
    EXPECT_TRUE(found.contains(QStringLiteral("Writings/Part One"))) << found.join(u',').toStdString();
    // Listed once for the folder; its default document must not add the same path a second time.
    EXPECT_EQ(found.count(QStringLiteral("Writings/Part One")), 1);
    EXPECT_TRUE(found.contains(QStringLiteral("Writings/Plain/beta.txt")));
    EXPECT_TRUE(found.contains(QStringLiteral("Research/delta.txt")));
    EXPECT_FALSE(found.contains(QStringLiteral("Writings"))) << "the site root is never listed";
    EXPECT_FALSE(found.contains(QStringLiteral("Writings/Plain"))) << "a folder without a default document";
    EXPECT_FALSE(found.contains(QStringLiteral("Trash/old.txt")));

    // Records what the form reports. The form holds a plain pointer to it, so it is declared first
    // and outlives the form.
    struct TClient : IFileSwitcherClient
    {
        QStringList picked;
        void OnUserSelectFileInFileSwitcher(const QString& p) override { picked << p; }
        QString GetFileSwitcherInitialText() override { return QString(); }
    } client;
    std::unique_ptr<TfrmFileSwitcher> sw(TfrmBase::CreateForm<TfrmFileSwitcher>(
        static_cast<QObject*>(nullptr), ctx.get(), std::shared_ptr<IMainTabs>(),
        static_cast<IFileSwitcherClient*>(&client), ws.get(), static_cast<QWidget*>(nullptr)));
    sw->DropDownTheList(nullptr, 10, 10);
    QStringList shown;
    for (const QString& p : sw->VisiblePaths())
        shown << QFileInfo(p).fileName();
    // Sorts a copy without regard to case and compares it with what is shown, so the expected
    // order needs no list of names here.
    QStringList sorted = shown;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(shown, sorted);
    QTest::keyClicks(sw->edtSearch, QStringLiteral("ETA"));
    QStringList narrowed;
    for (const QString& p : sw->VisiblePaths())
        narrowed << QFileInfo(p).fileName();
    // "ETA" is found in beta.txt despite the case, but not in delta.txt, where an "l" stands
    // between the "e" and the "t".
    EXPECT_EQ(narrowed, (QStringList{"beta.txt"}));
    // Narrowing searches only the last matches; widening, or a text that does not extend the last
    // one, searches every name again. Either way the rows are what a plain search gives.
    const auto plain = [&](const QString& q) {
        QStringList out;
        for (const TSwitcherEntry& e : sw->Entries())
            if (e.NameWithExt.contains(q, Qt::CaseInsensitive))
                out << e.Path;
        return out;
    };
    // The order of the queries is the test. "ETA." and "ETA.T" narrow, "ETA", "E" and the empty
    // text widen. "ta" does not extend "LTA": searching just the last matches would find delta.txt
    // and lose beta.txt.
    for (const QString q : {"ETA.", "ETA.T", "ETA", "E", "", "LTA", "ta"}) {
        sw->edtSearch->setText(q);
        EXPECT_EQ(sw->VisiblePaths(), plain(q)) << q.toStdString();
    }
    sw->edtSearch->setText(QStringLiteral("ETA"));
    // Return picks the one row left, reports its path to the client and closes the form.
    QTest::keyClick(sw->edtSearch, Qt::Key_Return);
    EXPECT_EQ(client.picked, QStringList{path("Writings/Plain/beta.txt")});
    EXPECT_FALSE(sw->isVisible());
    // Opened again, the form keeps the last query and its rows, the query selected: the name typed
    // next replaces it instead of being appended.
    sw->DropDownTheList(nullptr, 10, 10);
    EXPECT_EQ(sw->edtSearch->text(), QStringLiteral("ETA"));
    EXPECT_EQ(sw->edtSearch->selectedText(), QStringLiteral("ETA"));
    QTest::keyClicks(sw->edtSearch, QStringLiteral("delta"));
    EXPECT_EQ(sw->edtSearch->text(), QStringLiteral("delta"));
    QTest::keyClick(sw->edtSearch, Qt::Key_Return);
    // value(1) gives an empty string when there was no second pick, so the comparison fails
    // instead of reading past the list.
    EXPECT_EQ(client.picked.value(1), path("Research/delta.txt"));
}

// Uses a file name with an ampersand and angle brackets, and searches for text that occurs in the
// name, in its escaped form or in the markup, to show that matching goes by the plain name.
TEST_F(NavFixture, DocumentRowsComeFromTheSharedBuilderAndMarksNeverBreakTheEscaping)
{
    dir.write(QStringLiteral("Novel/Writings/Plain/R&D <draft>.txt"), "x");
    // The file was written after the fixture opened the project, so the tree has to be read again
    // before meta() can find it.
    ws->LoadProjectRootFSO(true, true, true);
    const QString doc = path("Writings/Plain/R&D <draft>.txt");
    // Set before the view is made, because the view builds its groups from the metadata at that
    // time.
    meta("Writings/Plain/R&D <draft>.txt")->StatusId = 5;
    auto view = make<TfrmGroupByStatusView>();
    PVirtualNode row = nullptr;
    // Looks through the groups for the document's row by its path. DocOf may give null, so it is
    // checked first, and the outer loop ends once a row is found.
    for (PVirtualNode g = view->treeList->RootNode()->FirstChild(); g && !row; g = g->NextSibling())
        for (PVirtualNode d = g->FirstChild(); d; d = d->NextSibling())
            if (view->DocOf(d) && view->DocOf(d)->Path == doc)
                row = d;
    ASSERT_TRUE(row);
    const QString grey = TQzHtmlUtils::WrapAsGraySpan(QStringLiteral(".txt"));
    // Written with a blank after the colon, unlike the mark HighlightPlain makes, so the two
    // strings cannot stand in for each other.
    const QString red = QStringLiteral("<span style=\"color: red\">");
    // "amp", "lt" and "span" occur only in the escaped text or the markup and must mark nothing.
    // "&" marks the whole entity, and "<d" puts one mark around "&lt;d" and leaves "raft" outside.
    struct
    {
        const char* search;
        QString title;
    } cases[] = {
        {"", QStringLiteral("R&amp;D &lt;draft&gt;")},
        {"amp", QStringLiteral("R&amp;D &lt;draft&gt;")}, // no match inside an entity
        {"lt", QStringLiteral("R&amp;D &lt;draft&gt;")},
        {"&", QStringLiteral("R") + red + QStringLiteral("&amp;</span>D &lt;draft&gt;")},
        {"<d", QStringLiteral("R&amp;D ") + red + QStringLiteral("&lt;d</span>raft&gt;")},
        {"span", QStringLiteral("R&amp;D &lt;draft&gt;")},
    };
    for (const auto& c : cases) {
        // The row is not rebuilt between the cases: the cell's HTML takes the search text from the
        // box when it is asked for.
        view->edtSearch->setText(QString::fromUtf8(c.search));
        bool handled = false;
        const QString html = view->GetHtmlForCell(row, 0, handled, false);
        EXPECT_TRUE(handled);
        EXPECT_TRUE(html.contains(QStringLiteral("<p class=\"title\">") + c.title + grey + QStringLiteral("</p>")))
            << c.search << ": " << qPrintable(html);
    }
    // The rows are painted with the builder's style sheet.
    EXPECT_TRUE(ViewHtml::PainterCss(ctx.get()).contains(QLatin1String("p.title {")));
}

// Compares the rows of three views with the output of the shared builder itself, so a view that
// put its own row together would differ even if it looked similar.
TEST_F(NavFixture, EveryFindingViewPaintsItsDocumentRowsWithTheOneBuilder)
{
    // Icons drawn as one colour per index, so that each view's icon can be told apart by its source.
    TdmGlobal dm(nullptr, [](const TIconFontImageList& list, int index) {
        QImage img(4, 4, QImage::Format_ARGB32);
        // Mixes the list's name with the index, so that the same index in two lists normally gives
        // two colours.
        img.fill(QColor::fromRgb(uint(qHash(list.Name())) ^ uint(index * 7919)));
        return QuireTest::pngOf(img);
    });
    // The quotes are there in addition to & and <, because they have to be escaped as well.
    const QString name = QStringLiteral("R&D <\"draft\">.txt");
    dir.write(QStringLiteral("Novel/Writings/Plain/") + name, "x");
    ws->LoadProjectRootFSO(true, true, true);
    const QString doc = path("Writings/Plain/") + name;
    auto tag = db().AddNewTag(QStringLiteral("<b> & \"c\""));
    ASSERT_TRUE(tag);
    auto row = meta("Writings/Plain/R&D <\"draft\">.txt");
    ASSERT_TRUE(row);
    row->StatusId = 5;
    row->LabelId = 3;
    row->IsStarred = true;
    row->TagIdList = {QString::number(tag->ID)};
    // The expected chips are put together from the project's own records, so the test does not
    // depend on particular names or icon numbers for these ids.
    const auto status = db().GetCachedStatus(5, true);
    const auto label = db().GetCachedLabel(3, true);
    ASSERT_TRUE(status && label);
    const QString title = QStringLiteral("R&amp;D &lt;&quot;draft&quot;&gt;");
    const QString statusChip =
        QStringLiteral("<img src=\"/ImageList/Status/%1\">%2</span>").arg(status->IconIndex).arg(status->StatusName);
    const QString labelChip =
        QStringLiteral("<img src=\"/ImageList/Label/%1\">%2</span>").arg(label->IconIndex).arg(label->LabelName);
    // The tag's name is itself markup and must come out escaped, like the document's name.
    const QString tagChip = QStringLiteral("<span class=\"tag\">&lt;b&gt; &amp; &quot;c&quot;</span>");
    const QString star = QStringLiteral("src=\"/ImageList/Standard/21\"");

    // The builder: the escaped name with its grey extension, the search marked inside the escaping,
    // and the tags and icons when asked for.
    const struct
    {
        // The first two cases differ just in the option, so tags and icons must not change the
        // title. The third match begins with a quote, and the mark has to enclose its whole
        // entity.
        const char* search;
        bool tagsAndIcons;
        QString name;
    } cases[] = {
        {"", true, title},
        {"", false, title},
        {"\"d", true, QStringLiteral("R&amp;D &lt;<span style=\"color: red\">&quot;d</span>raft&quot;&gt;")},
    };
    for (const auto& c : cases) {
        const QString html = ViewHtml::DocumentRow(ctx.get(), ws.get(), prj, QString::fromUtf8(c.search), doc, name,
                                                   false, {.TagsAndIcons = c.tagsAndIcons});
        const std::string where =
            c.search + std::string(c.tagsAndIcons ? " with" : " without") + ": " + html.toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("<p class=\"title\">") + c.name
                                  + TQzHtmlUtils::WrapAsGraySpan(QStringLiteral(".txt"))))
            << where;
        // One comparison covers both directions: the parts have to be present with the option and
        // absent without it.
        for (const QString& part : {statusChip, labelChip, tagChip, star})
            EXPECT_EQ(html.contains(part), c.tagsAndIcons) << qPrintable(part) << " in " << where;
    }

    // Each view's row of the document is that builder's: the group-by lists the name alone, the
    // switcher with tags and icons, the search results its name marked the same way.
    auto group = make<TfrmGroupByStatusView>();
    PVirtualNode groupRow = nullptr;
    for (PVirtualNode g = group->treeList->RootNode()->FirstChild(); g && !groupRow; g = g->NextSibling())
        for (PVirtualNode d = g->FirstChild(); d; d = d->NextSibling())
            if (group->DocOf(d) && group->DocOf(d)->Path == doc)
                groupRow = d;
    ASSERT_TRUE(groupRow);
    bool handled = false;
    // Compared as a whole with the builder's default options and an empty search text; an extra or
    // missing piece would fail.
    EXPECT_EQ(group->GetHtmlForCell(groupRow, 0, handled, false),
              ViewHtml::DocumentRow(ctx.get(), ws.get(), prj, QString(), doc, name, false));

    std::unique_ptr<TfrmFileSwitcher> sw(TfrmBase::CreateForm<TfrmFileSwitcher>(
        static_cast<QObject*>(nullptr), ctx.get(), std::shared_ptr<IMainTabs>(),
        static_cast<IFileSwitcherClient*>(nullptr), ws.get(), static_cast<QWidget*>(nullptr)));
    sw->DropDownTheList(nullptr, 10, 10);
    sw->edtSearch->setText(QStringLiteral("draft"));
    // Must be fatal, since the first row is used next and has to be this document's.
    ASSERT_EQ(sw->VisiblePaths(), QStringList{doc});
    PVirtualNode swRow = sw->treeList->RootNode()->FirstChild();
    const QString swHtml = sw->GetHtmlForCell(swRow, 0, handled, false);
    EXPECT_EQ(swHtml,
              ViewHtml::DocumentRow(ctx.get(), ws.get(), prj, QStringLiteral("draft"), doc, name, false,
                                    {.TagsAndIcons = true, .ChildCount = true}));
    // The equality above would also hold if both rows lacked their tags and icons, so these are
    // looked for separately.
    EXPECT_TRUE(swHtml.contains(statusChip) && swHtml.contains(tagChip) && swHtml.contains(star)) << qPrintable(swHtml);

    auto search = make<TfrmSearchResultList>();
    // Returns the document as a hit directly, so the row can be checked without indexing any text.
    search->SetSearchFunction([&](const QString&, const QString&, TSearchResultList& out,
                                  const TfrmSearchResultList::TPassageGate&, const std::shared_ptr<TQzSignal>&) {
        auto hit = std::make_unique<TSearchResult>();
        hit->SetResultType(TSearchResultType::srtFile);
        hit->FilePath = doc;
        out.Add(std::move(hit));
        return 0;
    });
    search->SetSearchText(QStringLiteral("<\""));
    search->TryStartSearch(true);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return search->ResultsShown() == 1; }));
    PVirtualNode hitRow = search->treeList->RootNode()->FirstChild();
    ASSERT_TRUE(hitRow);
    // Search rows use another title class and mark the full name, extension included. The query
    // consists of two characters that both need escaping.
    EXPECT_TRUE(search->GetHtmlForCell(hitRow, 0, handled, false)
                    .contains(QStringLiteral("<p class=\"bigTitle\">")
                              + ViewHtml::HighlightPlain(name, QStringLiteral("<\"")) + QStringLiteral("</p>")));

    // The three take the document's icon from the same place.
    const QImage icon = ViewIcons::DocumentIcon(prj, doc, false).pixmap(4, 4).toImage();
    // Without this, the comparisons below would pass if the icons were all missing.
    ASSERT_FALSE(icon.isNull());
    const struct
    {
        const char* view;
        TQzTreeModel* model;
        PVirtualNode row;
    } views[] = {{"group-by", group->treeList->Model(), groupRow},
                 {"switcher", sw->treeList->Model(), swRow},
                 {"search", search->treeList->Model(), hitRow}};
    // Compares the drawn pixels at one size, as two icon objects cannot be compared directly.
    for (const auto& v : views)
        EXPECT_EQ(v.model->OnGetIcon(v.row, 0).pixmap(4, 4).toImage(), icon) << v.view;
}
