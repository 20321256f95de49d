// The start page and its list of recent projects: the row HTML (matches, escaping, open and hot
// rows, last use and notes), the list over a real central database (order, filter, open requests,
// a folder that is gone, removing a listing), and the page's own rules (the start-up check box, the
// lazily made sub page, the file it answers to).

#include "TestHost.h"
#include "TestUtils.h"

#include "app/App.h"
#include "app/AppConfig.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/QzEventBus.h"
#include "app/forms/AppActions.h"
#include "app/GlobalDataModule.h"
#include "foundation/ParamManager.h"
#include "foundation/QzAppHost.h"
#include "views/ProjectList.h"
#include "views/StartPage.h"
#include "ui/QzStringTree.h"
#include "ui/QzUiUtils.h"
#include "workspace/ViewIcons.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

/// Presses `button` of the next message box once it is up.
void answerNextBox(QMessageBox::StandardButton button)
{
    // Must be called before the code that opens the box: that call blocks in the box's own event
    // loop, and the timer, owned by qApp, still ticks there every 10 ms. If no box comes, the
    // timer stays alive and presses the next one that later code opens.
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, button] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // The timer is retired before the click, which ends the box's loop, and by deleteLater
            // because its own signal is still being delivered.
            timer->stop();
            timer->deleteLater();
            box->button(button)->click();
        }
    });
    timer->start();
}

TProjectInfo info(const QString& name, const QDateTime& used = {}, const QString& notes = {})
{
    return TProjectInfo{name, QStringLiteral("/home/w/") + name, used, TKnownFolderType::kftUnknown, notes};
}

/// An application context whose central database lives in the test's private data folder.
class StartPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ctx = std::make_unique<TAppContext>(QSize(1200, 800), &store);
        ctx->App = std::make_shared<TBaseAppImpl>(*ctx->GlobalEventBus, *ctx->ThreadPool);
        db = ctx->App->GetCentralDbMgr().GetCentralDb(true);
        // The tests count rows and compare whole lists, so a listing left over from elsewhere
        // would break them; each one starts from an empty table.
        db->Execute(QStringLiteral("DELETE FROM RecentPrject"));
        requestsSub = ctx->GlobalEventBus->Subscribe<TEventNeedOpenProject>(
            this,
            [this](TEventNeedOpenProject& e) {
                requests << e.ProjectFolder + (e.OpenInCurrentTab ? "|current" : "|new");
            },
            TThreadMode::Main);
    }
    // The subscription and the database handle are let go while the context still runs. The
    // handler writes to requests, so it must not be called once the fixture is being destroyed.
    void TearDown() override
    {
        requestsSub.Reset();
        db.reset();
        ctx->Shutdown(2000, 5);
    }
    /// A project folder listed with its last use `hoursAgo` hours ago.
    QString project(const QString& name, int hoursAgo, const QString& notes = {})
    {
        // Registration makes the row that Retrieve then finds by its folder, so it has to come
        // first. The time is then moved back, 48 hours being 172800 seconds, and the update names
        // the two columns it writes.
        const QString folder = dir.path() + u'/' + name;
        QDir().mkpath(folder);
        TAppUtils::EnsureProjectRegisteredInCentralDb(folder, ctx->App->GetCentralDbMgr());
        TSQLRecentPrject row;
        EXPECT_TRUE(db->Retrieve(QStringLiteral("FolderPath = ?"), {folder}, row));
        row.LastUseTime = QDateTime::currentDateTimeUtc().addSecs(-3600 * hoursAgo);
        row.ProjectNotes = notes;
        EXPECT_TRUE(db->UpdateSingleRecord(row, QStringLiteral("LastUseTime,ProjectNotes")));
        return folder;
    }
    // Register the projects before calling this: the tests read the rows right after the list is
    // made and don't refresh it. The caller owns the list.
    std::unique_ptr<TfrmProjectList> makeList()
    {
        return std::unique_ptr<TfrmProjectList>(TfrmBase::CreateForm<TfrmProjectList>(
            static_cast<QObject*>(nullptr), ctx.get(), std::shared_ptr<IMainTabs>(), nullptr, nullptr));
    }
    // Walks the tree from the top through the visible nodes, so rows hidden by the filter are left
    // out and the names come in the order on screen.
    QStringList visibleNames(TfrmProjectList& list) const
    {
        QStringList r;
        for (PVirtualNode n = list.treeList->GetFirstVisibleChild(list.treeList->RootNode()); n;
             n = list.treeList->GetNextVisible(n))
            r << list.ProjectOf(n)->FProjectName;
        return r;
    }

    QuireTest::TempDir dir;
    TParamManager store;
    std::unique_ptr<TAppContext> ctx;
    std::shared_ptr<TCentralDb> db;
    QStringList requests;
    TQzSubscriptionToken requestsSub;
};

} // namespace

TEST(ProjectListRows, RowHtmlEscapesEveryTextAndMarksMatchesAsTyped)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The search ignores case and the marked part shows it as typed: "Bc" in "abcABC" hits "bc"
    // and "BC", and both come out as "Bc". A search for an ampersand and a quote must find them in
    // the plain name, yet come out as entities.
    const struct
    {
        const char* what;
        TProjectInfo item;
        const char* search;
        bool hot, open;
        QStringList has, hasNot;
    } cases[] = {
        {"match in the typed case",
         info("My Novel", now),
         "nov",
         false,
         false,
         {"My <span style=\"color: red; \">nov</span>el", "Today "},
         {"font-weight", "underline"}},
        {"every match",
         info("abcABC"),
         "Bc",
         false,
         false,
         {"a<span style=\"color: red; \">Bc</span>A<span style=\"color: red; \">Bc</span>"},
         {}},
        {"markup in the name and the search",
         info("<b>&\"x\""),
         "&\"",
         false,
         false,
         {"&lt;b&gt;<span style=\"color: red; \">&amp;&quot;</span>x&quot;", "/home/w/&lt;b&gt;&amp;&quot;x&quot;"},
         {"<b>"}},
        {"notes are text in italics",
         info("Book", {}, "  <img src=x onerror=y> & <a href='z'>link</a> "),
         "",
         false,
         false,
         {"  -  <i>&lt;img src=x onerror=y&gt; &amp; &lt;a href='z'&gt;link&lt;/a&gt;</i>"},
         {"<img", "<a ", "Today", "Yesterday"}},
        {"open and hot",
         info("Book", now.addDays(-1)),
         "",
         true,
         true,
         {"text-decoration: underline;font-weight: bold;", "Yesterday "},
         {}},
        {"never opened shows no time",
         info("Book", QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)),
         "",
         false,
         false,
         {},
         {"  -  "}},
    };
    for (const auto& c : cases) {
        // A missing time and the epoch both count as never used: neither gives a day. A row that
        // has no notes either also lacks the dash that sets them apart.
        const QString html = TfrmProjectList::ProjectRowHtml(c.item, QString::fromUtf8(c.search), c.hot, c.open, false);
        for (const QString& s : c.has)
            EXPECT_TRUE(html.contains(s))
                << c.what << "\n  wanted: " << s.toStdString() << "\n  in: " << html.toStdString();
        for (const QString& s : c.hasNot)
            EXPECT_FALSE(html.contains(s))
                << c.what << "\n  unwanted: " << s.toStdString() << "\n  in: " << html.toStdString();
    }
    EXPECT_TRUE(
        TfrmProjectList::ProjectRowHtml(info("x"), {}, false, false, true).contains("class=\"nowrap selected\""));
}

TEST_F(StartPageTest, ListIsNewestFirstAndTheFilterHidesOtherNames)
{
    // The projects are registered in another order than their age, so the expected order, 1, 5 and
    // 48 hours ago, can't come from the order of insertion.
    project(QStringLiteral("Old Saga"), 48);
    project(QStringLiteral("New Novel"), 1);
    project(QStringLiteral("Mid Novella"), 5, QStringLiteral("draft two"));
    auto list = makeList();
    EXPECT_EQ(visibleNames(*list), (QStringList{"New Novel", "Mid Novella", "Old Saga"}));
    // The blanks and the tab are trimmed and case is ignored: NOVEL hits "New Novel" and the first
    // letters of "Novella", but nothing in "Old Saga".
    list->edtSearch->setText(QStringLiteral("  NOVEL\t"));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return visibleNames(*list).size() == 2; }));
    EXPECT_EQ(visibleNames(*list), (QStringList{"New Novel", "Mid Novella"}));
    EXPECT_EQ(list->GetSearchText(), QStringLiteral("NOVEL"));
    bool handled = false;
    PVirtualNode first = list->treeList->GetFirstVisibleChild(list->treeList->RootNode());
    EXPECT_TRUE(list->GetHtmlForCell(first, 0, handled, false).contains(">NOVEL</span>"));
    // Escape clears the box; a second one moves to the list.
    QTest::keyClick(list->edtSearch, Qt::Key_Escape);
    EXPECT_TRUE(list->edtSearch->text().isEmpty());
    ASSERT_TRUE(QuireTest::waitUntil([&] { return visibleNames(*list).size() == 3; }));
}

TEST_F(StartPageTest, OpeningAsksTheWindowForTheCurrentTabAndAFolderThatIsGoneStays)
{
    const QString book = project(QStringLiteral("Book"), 1);
    const QString gone = project(QStringLiteral("Gone"), 2);
    auto list = makeList();
    ASSERT_EQ(list->Projects().Count(), 2);
    // The two nodes are told apart by position: Book was used 1 hour ago and Gone 2, so Book is
    // the first row.
    PVirtualNode bookNode = list->treeList->GetFirstVisibleChild(list->treeList->RootNode());
    PVirtualNode goneNode = list->treeList->GetNextVisible(bookNode);

    list->TryOpenCurrentlySelectedProject(bookNode);
    EXPECT_TRUE(requests.isEmpty()) << "queued, never inside the click";
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !requests.isEmpty(); }));
    EXPECT_EQ(requests, QStringList{book + "|current"});

    // The folder goes away after the list was filled, so the row is still there and the missing
    // folder has to be noticed at the moment of opening.
    ASSERT_TRUE(QDir(gone).removeRecursively());
    requests.clear();
    list->TryOpenCurrentlySelectedProject(goneNode);
    // The condition is never true, so this simply waits out the whole 100 ms and gives a queued
    // request the time to arrive.
    QuireTest::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_EQ(visibleNames(*list).size(), 2);
}

TEST_F(StartPageTest, DeleteAsksFirstAndRemovesOnlyTheListing)
{
    const QString book = project(QStringLiteral("Book"), 1);
    auto list = makeList();
    // DeleteSelectedProject works on the selected row. The row chosen here stays selected after
    // Cancel, so the second call needs no new selection.
    list->treeList->SelectTopmostNode();

    answerNextBox(QMessageBox::Cancel);
    list->DeleteSelectedProject();
    EXPECT_EQ(visibleNames(*list), QStringList{"Book"});
    EXPECT_TRUE(db->IsProjectRegistered(book));

    answerNextBox(QMessageBox::Ok);
    list->DeleteSelectedProject();
    EXPECT_TRUE(visibleNames(*list).isEmpty());
    EXPECT_FALSE(db->IsProjectRegistered(book));
    EXPECT_TRUE(QFileInfo(book).isDir()) << "nothing on disk is touched";
}

TEST_F(StartPageTest, TheCheckBoxShowsTheSettingAndOnlyAClickWritesIt)
{
    const QString key = QString::fromLatin1(AppConfigKeys::confAutoOpenLastPrj);
    ctx->Conf->SetParam(key, true);
    std::unique_ptr<TfrmStartPageEditor> page(TfrmBase::CreateForm<TfrmStartPageEditor>(
        static_cast<QObject*>(nullptr), ctx.get(), std::shared_ptr<IMainTabs>(), nullptr, nullptr));
    EXPECT_EQ(page->SubPage(0), nullptr) << "sub pages are made on first show";
    EXPECT_EQ(page->lblVer->text(), AppGlobals::GetAppVersionText());
    // A value changed behind the page's back: opening the page must not write it back.
    page->resize(900, 600);
    ctx->Conf->SetParam(key, true);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    EXPECT_TRUE(page->chkAutoOpenLastPrj->isChecked());
    TfrmBaseSubStartPage* sub = page->SubPage(0);
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(qobject_cast<TfrmRecentProjectsSubStartPage*>(sub), nullptr);
    // The setting turns false while the box still shows true, so a page that wrote its box back on
    // show would turn the setting to true again.
    ctx->Conf->SetParam(key, false);
    page->hide();
    page->show();
    EXPECT_EQ(page->SubPage(0), sub) << "made once";
    EXPECT_FALSE(ctx->Conf->GetParam(key).toBool()) << "showing again wrote nothing";

    // The click is aimed 8 pixels from the left edge, at the box itself, since the middle of a
    // widget stretched wide may lie outside the part that reacts.
    QTest::mouseClick(page->chkAutoOpenLastPrj, Qt::LeftButton, Qt::NoModifier,
                      QPoint(8, page->chkAutoOpenLastPrj->height() / 2));
    // A click flips the box, so it was still checked from the first show although the setting had
    // turned false.
    EXPECT_FALSE(page->chkAutoOpenLastPrj->isChecked());
    EXPECT_FALSE(ctx->Conf->GetParam(key).toBool());
    QTest::mouseClick(page->chkAutoOpenLastPrj, Qt::LeftButton, Qt::NoModifier,
                      QPoint(8, page->chkAutoOpenLastPrj->height() / 2));
    EXPECT_TRUE(ctx->Conf->GetParam(key).toBool());

    // The name is compared without regard to case, but a path in front makes it another file. The
    // start page has no file on disk, hence the empty path further down.
    EXPECT_TRUE(page->IsYourFile(QStringLiteral(".virtual_STARTPAGE")));
    EXPECT_FALSE(page->IsYourFile(QStringLiteral("/x/.Virtual_StartPage")));
    EXPECT_EQ(page->GetCaptionForTabHeader(QString(), nullptr), QStringLiteral("Start Page"));
    EXPECT_TRUE(page->GetFilePathForManipulation().isEmpty());
}

TEST_F(StartPageTest, TheMenuOpensAProjectOnlyAfterItsClickHasReturned)
{
    // The project replaces the page, and the menu with it: were the folder asked for and the project
    // opened inside the menu's click, the menu would be freed under its own feet.
    const QString book = project(QStringLiteral("Book"), 1);
    auto host = std::make_shared<QuireTest::TTestHost<>>();
    int asked = 0;
    host->OnChooseFolder = [&](const QzFileUtils::TFolderDialogRequest&) {
        ++asked;
        return book;
    };
    // The host answers the folder question with book, so no dialog opens, and asked counts the
    // questions. It has to be installed before the action is triggered.
    QzAppHost::TScopedHost installed(host);
    // QPointer and not unique_ptr, because the subscriber below deletes the page; the pointer then
    // turns null by itself, which is what the last check reads.
    QPointer<TfrmStartPageEditor> page(TfrmBase::CreateForm<TfrmStartPageEditor>(
        static_cast<QObject*>(nullptr), ctx.get(), std::shared_ptr<IMainTabs>(), nullptr, nullptr));
    // The window replaces the page as the program's window does.
    auto replaceSub = ctx->GlobalEventBus->Subscribe<TEventNeedOpenProject>(
        this, [&](TEventNeedOpenProject&) { delete page.data(); }, TThreadMode::Main);

    page->actOpenDiskFolder->trigger();
    EXPECT_EQ(asked, 0) << "no folder asked for inside the click";
    ASSERT_FALSE(page.isNull()) << "the page outlives its own click";
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !requests.isEmpty(); }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(requests, QStringList{book + "|current"});
    EXPECT_TRUE(page.isNull());
}

TEST_F(StartPageTest, TheOpenMenuListsNewOpenSplitAndImportAndTheBackBarStaysHiddenAndOff)
{
    std::unique_ptr<TfrmStartPageEditor> page(TfrmBase::CreateForm<TfrmStartPageEditor>(
        static_cast<QObject*>(nullptr), ctx.get(), std::shared_ptr<IMainTabs>(), nullptr, nullptr));
    EXPECT_EQ(page->btnOpenFromDisk->menu(), page->pmOpen);
    const QList<QAction*> items = page->pmOpen->actions();
    // A separator counts as an action, so four entries make five. The size is asserted because a
    // shorter list would be indexed past its end.
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0], page->actCreateNewProject);
    EXPECT_EQ(items[0]->text(), QStringLiteral("&New Project..."));
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2], page->actOpenDiskFolder);
    EXPECT_EQ(items[2]->text(), QStringLiteral("Open Project..."));
    EXPECT_EQ(items[3], page->actSplitAndImportMsWordDoc);
    EXPECT_EQ(items[3]->text(), QStringLiteral("Split and Convert a Word Document to a Project..."));
    EXPECT_EQ(items[4], page->actImportOldPlotvellumPrj);
    EXPECT_EQ(items[4]->text(), QStringLiteral("&Import Plotvellum Project..."));

    // Back has nowhere to go from the start page: its bar is hidden and the action off.
    page->resize(900, 600);
    page->show();
    // A child counts as not visible while its window is hidden, so the page has to be shown before
    // this check means anything.
    EXPECT_FALSE(page->pnlTop->isVisible());
    EXPECT_EQ(page->btnGoBack->defaultAction(), page->actBack);
    EXPECT_EQ(page->actBack->text(), QStringLiteral("Back"));
    EXPECT_FALSE(page->actBack->isEnabled());
}

TEST_F(StartPageTest, TheUserScaleSetsTheListsFontAndTheFilterBarsHeight)
{
    std::unique_ptr<TfrmProjectList> list = makeList();
    // The bar must hold the edit without wasting room: at least the edit's preferred height, at
    // most that plus the layout's margins and 4 pixels. With a hint of 24 and margins of 3 and 3,
    // the range is 24 to 34.
    const auto barFits = [&] {
        return list->pnlTopBar->height() >= list->edtSearch->sizeHint().height()
            && list->pnlTopBar->height() <= list->edtSearch->sizeHint().height()
                + list->pnlTopBar->layout()->contentsMargins().top()
                + list->pnlTopBar->layout()->contentsMargins().bottom() + 4;
    };
    list->PerformUserCustomScale(9, 1.0f, 9);
    const int small = list->pnlTopBar->height();
    EXPECT_TRUE(barFits()) << small;

    // The first number reaches the list's font through ScaleFontSize, while the third is the
    // edit's font size in points as it stands. Moving that from 9 to 20 is what has to make the
    // bar taller.
    list->PerformUserCustomScale(14, 1.5f, 20);
    EXPECT_EQ(list->treeList->font().pointSize(), list->ScaleFontSize(14));
    EXPECT_EQ(list->edtSearch->font().pointSize(), 20);
    EXPECT_GT(list->pnlTopBar->height(), small);
    EXPECT_TRUE(barFits()) << list->pnlTopBar->height() << " for an edit of " << list->edtSearch->sizeHint().height();
}

TEST_F(StartPageTest, TheMenuHoldsTheApplicationsItemsAndTheLogoShowsTheAboutDialog)
{
    const auto makePage = [&] {
        return std::unique_ptr<TfrmStartPageEditor>(TfrmBase::CreateForm<TfrmStartPageEditor>(
            static_cast<QObject*>(nullptr), ctx.get(), std::shared_ptr<IMainTabs>(), nullptr, nullptr));
    };
    // Without the program's actions the menu has nothing to offer.
    EXPECT_FALSE(makePage()->btnProjectMainMenu->isEnabled());

    // The page made above found no application actions and its menu button was off; the next one
    // is made after they exist, so its button is on. The actions are declared before that page and
    // so outlive it, along with the menus that hold them.
    TdmAppActions appActions;
    appActions.SetAppCtx(ctx.get());
    std::unique_ptr<TfrmStartPageEditor> page = makePage();
    EXPECT_TRUE(page->btnProjectMainMenu->isEnabled());
    EXPECT_EQ(page->btnProjectMainMenu->menu(), page->pmMainMenu);
    const QList<QAction*> items = page->pmMainMenu->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0], appActions.actCheckForUpdates);
    ASSERT_NE(items[1]->menu(), nullptr);
    for (QAction* a : {appActions.actUploadSystemInfo, appActions.actCheckSettings, appActions.actOnlineDocs,
                       appActions.actVisitHomepage, appActions.actAbout})
        EXPECT_TRUE(items[1]->menu()->actions().contains(a)) << qPrintable(a->text());
    EXPECT_EQ(items[2], appActions.actGlobalSettings);

    // A click on the logo, the name or the version shows the About dialog, once the click is over.
    page->resize(900, 600);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    for (QLabel* label : {page->imgLogo, page->lblName, page->lblVer}) {
        // The pointer over one shows the hand.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), label->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(label, &enter);
        EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);

        QString shown;
        // Works like answerNextBox but takes whatever modal widget is up. It reads the class name
        // before close, since closing may destroy the widget, and closing is what lets the
        // dialog's event loop end.
        auto* timer = new QTimer(qApp);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, qApp, [timer, &shown] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            shown = QString::fromLatin1(modal->metaObject()->className());
            timer->stop();
            timer->deleteLater();
            modal->close();
        });
        timer->start();
        QTest::mouseClick(label, Qt::LeftButton);
        EXPECT_TRUE(shown.isEmpty()) << "nothing is shown inside the click";
        ASSERT_TRUE(QuireTest::waitUntil([&] { return !shown.isEmpty(); }, 60000));
        EXPECT_EQ(shown, QStringLiteral("TfrmAbout"));
    }
}

TEST_F(StartPageTest, TheToolbarsImagesComeFromTheIconFont)
{
    // Drawn from the program's icon font, not looked up in the desktop's icon theme.
    TdmGlobal dm;
    ASSERT_TRUE(dm.LoadIconFont());
    std::unique_ptr<TfrmStartPageEditor> page(TfrmBase::CreateForm<TfrmStartPageEditor>(
        static_cast<QObject*>(nullptr), ctx.get(), std::shared_ptr<IMainTabs>(), nullptr, nullptr));
    // Icons are compared as pixels: each is drawn at 20 by 20 and turned into an image, and QImage
    // compares by content.
    const auto image = [](const QIcon& icon) { return icon.pixmap(20, 20).toImage(); };
    const QImage open = image(ViewIcons::Icon(ViewIcons::cStandardList, 25));
    const QImage menu = image(ViewIcons::Icon(ViewIcons::cStandardList, 187));
    // Image 26 gives the look of an entry without a glyph. Without that comparison, 25 and 187
    // could both be drawn as the same blank and the button checks would still pass.
    const QImage unmapped = image(ViewIcons::Icon(ViewIcons::cStandardList, 26));
    ASSERT_FALSE(open.isNull());
    EXPECT_NE(open, unmapped) << "image 25 has a glyph of its own";
    EXPECT_NE(menu, unmapped) << "image 187 has a glyph of its own";
    EXPECT_EQ(image(page->btnOpenFromDisk->icon()), open);
    EXPECT_EQ(image(page->btnProjectMainMenu->icon()), menu);
}

TEST_F(StartPageTest, RowsShowTheFolderIconTheDeleteLinkTheHandAndTheListTakesTheFocusOnEntry)
{
    // The icon and the cursor of each cell.
    const TProjectInfo p = info(QStringLiteral("Book"));
    // Column 0 is the name with the folder icon, column 1 the delete link with the hand. Both
    // functions accept a null project and answer with no icon and the plain arrow.
    EXPECT_FALSE(TfrmProjectList::RowIcon(&p, 0).isNull());
    EXPECT_TRUE(TfrmProjectList::RowIcon(&p, 1).isNull());
    EXPECT_TRUE(TfrmProjectList::RowIcon(nullptr, 0).isNull());
    EXPECT_EQ(TfrmProjectList::CursorFor(&p, 1), Qt::PointingHandCursor);
    EXPECT_EQ(TfrmProjectList::CursorFor(&p, 0), Qt::ArrowCursor);
    EXPECT_EQ(TfrmProjectList::CursorFor(nullptr, 1), Qt::ArrowCursor);

    project(QStringLiteral("Book"), 1);
    std::unique_ptr<TfrmProjectList> list = makeList();
    list->resize(800, 400);
    list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    list->activateWindow();
    // Keyboard focus needs an active application, so the test waits for that first and then puts
    // the focus on the search box; otherwise the list might hold it already.
    ASSERT_TRUE(QuireTest::waitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    list->edtSearch->setFocus();
    ASSERT_TRUE(QuireTest::waitUntil([&] { return list->edtSearch->hasFocus(); }));
    QWidget* viewport = list->treeList->viewport();
    const QRect row = list->treeList->visualRect(list->treeList->model()->index(0, 1));
    QEvent enter(QEvent::Enter);
    // Enter goes to the viewport because that is the widget of a scroll area which gets the mouse
    // events.
    QCoreApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(list->treeList->hasFocus()) << "the list under the mouse takes the keys";
    QTest::mouseMove(viewport, row.center());
    EXPECT_TRUE(QuireTest::waitUntil([&] { return viewport->cursor().shape() == Qt::PointingHandCursor; }));
    const QRect name = list->treeList->visualRect(list->treeList->model()->index(0, 0));
    // The pointer was on the delete cell first and now moves to the name, so the arrow is a real
    // change back and not the starting state.
    QTest::mouseMove(viewport, name.center());
    EXPECT_TRUE(QuireTest::waitUntil([&] { return viewport->cursor().shape() == Qt::ArrowCursor; }));
}
