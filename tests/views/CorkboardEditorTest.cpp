// The corkboard editor over a real project folder and its SQLite metadata: which folder a path
// shows, the card order written back as display orders, card texts and backgrounds saved with
// their events, the add-card handshake, trashing, and the card-size steps.

#include "../workspace/ToastHost.h"
#include "../app/NullMainTabs.h"
#include "TestUtils.h"
#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/ProjectFolderWatchHandler.h"
#include "app/QzEventBus.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/ParamManager.h"
#include "foundation/QzThreadPool.h"
#include "data/project/AppFilterUtils.h"
#include "ui/QzUiUtils.h"
#include "workspace/ViewHtml.h"
#include "workspace/AppHtmlDisplayUtils.h"
#include "views/corkboard/CorkboardEditor.h"
#include "views/outline/OutlineCommands.h"
#include "views/outline/OutlineMover.h"
#include "workspace/WorkspaceHooks.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using QuireTest::TToastHost;

namespace {

/// The window as far as opening a card goes: which tab it was asked to bring up or to open.
class TRecordingMainTabs : public QuireTest::TNullMainTabs
{
public:
    QStringList Activated, OpenedInNewTab;
    // Decides every answer about open tabs. False makes ActivateTabByFilePath fail, so the caller
    // has to open a tab; true makes it record the path and succeed.
    bool HasTab = false;
    bool IsFileOpened(const QString&, TFileViewMode, bool) const override { return HasTab; }
    bool IsProjectOpened(const QString&) const override { return true; }
    bool ActivateTabByFilePath(const QString& path, TEditorActivationCause, TFileViewMode, bool) override
    {
        if (HasTab)
            Activated << path;
        return HasTab;
    }
    IFileEditor* OpenProjectInTab(const QString& prj, bool inCurrent, bool, const QString& file,
                                  TFileViewMode mode) override
    {
        // One string per call, as project|inCurrent|file|mode. The bool prints as 0 or 1 and the
        // mode as its number, so a test can compare the whole call at once.
        OpenedInNewTab << QStringLiteral("%1|%2|%3|%4").arg(prj).arg(inCurrent).arg(file).arg(int(mode));
        return nullptr;
    }
    int CountTabsOfFile(const QString&) const override { return HasTab ? 1 : 0; }
};

/// Toasts kept, and the error boxes and failed queued writes the writer would see.
struct TBoxHost : TToastHost
{
    TBoxHost(QStringList& toasts, QStringList& errors) : TToastHost(toasts), Errors(errors) {}
    void MsgBoxErr(const QString& message) override { Errors << message; }
    // Queued writes fail after the call that caused them has returned. A test that checks Errors
    // must therefore wait for the queue and process events first.
    void AsyncWriteFailed(const QzDataHooks::TAsyncWriteFailure& f) override
    {
        Errors << QStringLiteral("Saving to %1 failed (%2 of %3)").arg(f.DbFilePath, f.Operation, f.TableName);
    }
    // A reference into the fixture, so this host must be replaced before the fixture is destroyed;
    // TearDown does that.
    QStringList& Errors;
};

// Names .docx as the main document type, the extension that the fixture's documents carry.
class TCorkTestApp : public TBaseAppImpl
{
public:
    using TBaseAppImpl::TBaseAppImpl;
    QString GetMainDocFileExt() const override { return QStringLiteral(".docx"); }
    QString GetMainDocTypeName() const override { return QStringLiteral("Word Document (.docx)"); }
    QString GetProjectStyleTemplateFileName() const override { return QStringLiteral("Global-Styles.dotx"); }
};

// Gives each test its own project folder with a new context, workspace and editor. The context
// points to store, the workspace to the context's project manager, and the editor to both, so they
// are built in that order and released in reverse.
struct CorkboardEditorTest : ::testing::Test
{
    QuireTest::TempDir dir;
    TParamManager store;
    std::unique_ptr<TAppContext> ctx;
    QString prj;
    std::unique_ptr<TWorkSpaceContext> ws;
    std::unique_ptr<TfrmCorkboardEditor> e;
    QStringList toasts;
    QStringList errors;
    QStringList metaEvents;
    TQzSubscriptions subs;

    void SetUp() override
    {
        WorkspaceHooks::Install(std::make_shared<TBoxHost>(toasts, errors));
        ctx = std::make_unique<TAppContext>(QSize(1200, 800), &store);
        ctx->App = std::make_shared<TCorkTestApp>(*ctx->GlobalEventBus, *ctx->ThreadPool);
        prj = dir.path() + QStringLiteral("/Novel");
        for (const char* f : {"Writings/Part", "Writings/Solo", "Writings/Twins", "Trash"})
            QDir().mkpath(P(f));
        // Solo holds nothing but its default document, and Twins holds two names that differ only
        // in case. The latter needs a case-sensitive file system; elsewhere the second file would
        // overwrite the first.
        for (const char* d :
             {"Writings/Part/a.docx", "Writings/Part/b.docx", "Writings/Part/c.docx", "Writings/Part/d.docx",
              "Writings/Solo/Default.docx", "Writings/Plan.docx", "Writings/Twins/Storm Notes.docx",
              "Writings/Twins/storm notes.docx", "Writings/Twins/Calm.docx"})
            Doc(d);
        // Built after the folders and files are on disk, so that its tree starts out with them.
        ws = std::make_unique<TWorkSpaceContext>(prj, ctx->ProjectDbMgr.get());
        ASSERT_TRUE(ws->RootFso());
        // Collects the field names of each metadata change. A save that touches several columns
        // arrives as one event with the names joined by commas, so the list counts saves and not
        // columns.
        subs += ctx->GlobalEventBus->Subscribe<TEventFileMetadataModified>(
            this, [this](TEventFileMetadataModified& ev) { metaEvents << ev.FieldName; }, TThreadMode::Posting,
            QStringLiteral("test"));
        e.reset(TfrmBase::CreateForm<TfrmCorkboardEditor>(static_cast<QObject*>(nullptr), ctx.get(),
                                                          std::shared_ptr<IMainTabs>(), ws.get(), nullptr));
        // Cards should jump straight to their places: the drag tests compute mouse positions from
        // the card rectangles right after loading.
        e->Corkboard->EnableAnimatedMove = false;
        e->resize(1000, 700);
        e->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The editor goes first because it holds plain pointers to both the context and the
        // workspace.
        e.reset();
        // Dropped while the bus they belong to still exists; the handlers write into members of
        // this fixture.
        subs.Clear();
        QzAppHost::Install(std::make_shared<TWorkspaceUiApplication>()); // no toast into a fixture gone
        ws.reset();
        // Shut down before App is released, since App was built on references to the context's
        // event bus and thread pool.
        ctx->Shutdown(5000, 5);
        ctx->App.reset();
    }
    QString P(const QString& rel) const { return prj + u'/' + rel; }
    void Doc(const QString& rel) const
    {
        QFile f(P(rel));
        // ASSERT_TRUE returns from the enclosing function, so it needs one that returns void. A
        // failure here ends Doc but not the test that called it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PK placeholder");
    }
    // With force the folder is loaded again even if the board already shows it; without it an
    // unchanged folder keeps its cards.
    bool open(const QString& path, bool force = false)
    {
        return e->OpenFile(path, prj, force, false, QString(), TFileViewMode::fvmCorkboard);
    }
    // Names in board order. Cards hidden by a filter are included, so a filter test has to check
    // visibility itself.
    QStringList cardNames() const
    {
        QStringList names;
        for (TCardObject* c : e->Corkboard->CardList())
            names << QFileInfo(c->DataSourceObj()).fileName();
        return names;
    }
    // Reads a file's row back from the database and not from memory. The result is false when
    // there is no database for the file or no row for it, which lets a test also prove that a row
    // is gone.
    bool stored(const QString& path, TSQLFileMeta& rec)
    {
        // Saves are queued, so without this wait the row could be read before the change under
        // test has been written.
        ctx->MetadataDbMgr->WaitForQueuedWrites();
        std::shared_ptr<TMetadataDb> db;
        if (!ctx->MetadataDbMgr->GetMetadataDbForFile(path, db, false, false) || !db)
            return false;
        return db->LoadFileMetadataByFullPath(path, rec);
    }
};

} // namespace

TEST_F(CorkboardEditorTest, OpenFileShowsTheRightFolder)
{
    struct Case
    {
        const char* name;
        QString path;
        bool ok;
        QString shown;
        QString selected;
    } cases[] = {
        {"a document shows its folder, selected", P("Writings/Part/b.docx"), true, P("Writings/Part"),
         P("Writings/Part/b.docx")},
        {"a folder shows itself", P("Writings/Part"), true, P("Writings/Part"), QString()},
        {"a folder with only its default document shows its parent", P("Writings/Solo"), true, P("Writings"),
         QString()},
        {"an unknown path changes nothing", P("Writings/Nope"), false, P("Writings"), QString()},
    };
    // The cases run in order on one board and build on each other: the unknown path expects
    // Writings because the case before it left the board there.
    for (const Case& c : cases) {
        // Removes the selection of the previous case, so a matching selected path must come from
        // this call.
        e->Corkboard->ClearSelection(false);
        EXPECT_EQ(open(c.path, true), c.ok) << c.name;
        EXPECT_EQ(e->RootPath(), c.shown) << c.name;
        // An empty expectation means the selection is not checked, not that nothing may be
        // selected.
        if (!c.selected.isEmpty()) {
            EXPECT_EQ(e->GetSelectedFilePath(), c.selected) << c.name;
        }
    }
    EXPECT_EQ(e->GetCaptionForTabHeader(QString(), ctx.get()), "Corkboard");
    // The path does not exist; the editor recognises it by its name alone.
    EXPECT_TRUE(e->IsYourFile("/x/y.Virtual_CORKBOARD"));
    ASSERT_TRUE(open(P("Writings/Part")));
    QStringList names = cardNames();
    // Sorted because this test is about which cards appear, not about their order.
    names.sort();
    EXPECT_EQ(names, QStringList({"a.docx", "b.docx", "c.docx", "d.docx"}));
}

TEST_F(CorkboardEditorTest, ReopenOnlyReloadsAfterAStructureChange)
{
    ASSERT_TRUE(open(P("Writings/Part")));
    // Object identity shows whether the cards were kept or built anew, which their names could not
    // tell.
    TCardObject* first = e->Corkboard->CardList().first();
    ASSERT_TRUE(open(P("Writings/Part")));
    EXPECT_EQ(e->Corkboard->CardList().first(), first) << "no change: the cards stay";
    auto data = ctx->ProjectDbMgr->GetCachedProjectData(prj, false);
    ASSERT_TRUE(data);
    // Puts the structure change after the board's own load time. The next open passes no force, so
    // this difference alone must cause the reload.
    data->LastStructChangeTime = e->LoadTick() + 1000;
    // A QPointer becomes null when its card is destroyed. Comparing raw pointers could mislead, as
    // a new card may be allocated at the old address.
    QPointer<TCardObject> old = first;
    ASSERT_TRUE(open(P("Writings/Part")));
    EXPECT_TRUE(old.isNull()) << "a later change reloads";
}

TEST_F(CorkboardEditorTest, DropReordersTheDisplayOrderOnDisk)
{
    ASSERT_TRUE(open(P("Writings/Part")));
    const QStringList before = cardNames(); // the folder's own order
    TCorkBoardAligned* b = e->Corkboard;
    // The fourth card is dragged onto the second.
    TCardObject* d = b->CardList().at(3);
    // Card rectangles are in board coordinates, while mouse events need positions in the viewport.
    const QPoint from = b->CardPosToControlPos(d->GetTextRect().center());
    const QPoint to = b->CardPosToControlPos(b->CardList().at(1)->GetTextRect().center());
    QTest::mousePress(b->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    // Built by hand so that the move reports the left button as held, which is what makes it a
    // drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), b->viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(b->viewport(), &move);
    QTest::mouseRelease(b->viewport(), Qt::LeftButton, Qt::NoModifier, to);
    // The dragged card takes index 1 and the two it passed move back by one: 0, 1, 2, 3 becomes 0,
    // 3, 1, 2.
    const QStringList names = {before[0], before[3], before[1], before[2]};
    EXPECT_EQ(cardNames(), names);
    for (int i = 0; i < names.size(); ++i) {
        TSQLFileMeta rec;
        ASSERT_TRUE(stored(P("Writings/Part/" + names[i]), rec)) << qPrintable(names[i]);
        // Display orders are stored as 0 to 3 for the whole folder, including the first card,
        // which did not move.
        EXPECT_EQ(rec.DisplayOrder, i) << qPrintable(names[i]);
    }
    // The tree follows, so the outline shows the same order.
    TFileSysObjEx* part = ws->RootFso()->FindByPath(P("Writings/Part"), true);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->ChildrenEx()->Items(1)->NameWithExt(), names[1]);
    // A fresh load keeps the order.
    ASSERT_TRUE(open(P("Writings/Part"), true));
    EXPECT_EQ(cardNames(), names);
}

TEST_F(CorkboardEditorTest, CardTextAndBackgroundAreSavedWithTheirEvents)
{
    ASSERT_TRUE(open(P("Writings/Part")));
    TCardObject* a = e->FindCardByPath(P("Writings/Part/a.docx"));
    ASSERT_TRUE(a);
    e->Corkboard->StartEditCardText(a);
    e->Corkboard->GetTextEditor()->setPlainText("A <b>bold</b> plan & more");
    // Ctrl+Enter commits the text; the save and its event follow from this key press.
    QTest::keyClick(e->Corkboard->GetTextEditor(), Qt::Key_Return, Qt::ControlModifier);
    TSQLFileMeta rec;
    ASSERT_TRUE(stored(P("Writings/Part/a.docx"), rec));
    EXPECT_EQ(rec.PageDescription, "A <b>bold</b> plan & more");
    EXPECT_TRUE(rec.TextPropsModTimeUtc.isValid());
    // One save, one event: the text and its modification time are written together.
    EXPECT_EQ(metaEvents, QStringList{"PageDescription,TextPropsModTimeUtc"});
    // The card paints the text as typed, not as markup.
    EXPECT_EQ(e->GetCardTextAsHtml(a), "<p class=\"cardSynopsis\">A &lt;b&gt;bold&lt;/b&gt; plan &amp; more</p>");
    // The same text again saves nothing.
    metaEvents.clear();
    // The text equals the stored one, so neither a write nor an event may follow, and the
    // modification time is not touched.
    e->Corkboard->CardTextChanged(a, "A <b>bold</b> plan & more", true);
    EXPECT_TRUE(metaEvents.isEmpty());
    // Backgrounds: only the cards whose background differs are saved.
    e->Corkboard->SelectACard(a, false, false);
    e->SetCardBackground("LIGHT_BLUE_CARD_BG", false);
    e->ConfirmSetBgForAll = [] { return false; };
    e->CardBackgroundSelected("LIGHT_BLUE_CARD_BG", true); // cancelled: nothing
    e->ConfirmSetBgForAll = [] { return true; };
    e->CardBackgroundSelected("LIGHT_BLUE_CARD_BG", true);
    // One event comes from setting a's background, none from the cancelled run, and three from the
    // confirmed one. Card a already has this background and is skipped, so 1 + 0 + 3 = 4.
    EXPECT_EQ(metaEvents, QStringList({"CardBkImgName", "CardBkImgName", "CardBkImgName", "CardBkImgName"}));
    ASSERT_TRUE(stored(P("Writings/Part/d.docx"), rec));
    EXPECT_EQ(rec.CardBkImgName, "LIGHT_BLUE_CARD_BG");
}

TEST_F(CorkboardEditorTest, AddCardHandshake)
{
    ASSERT_TRUE(open(P("Writings/Part")));
    TFileSysObjEx* templ = ws->RootFso()->FindByPath(P("Writings/Plan.docx"), true);
    ASSERT_TRUE(templ);
    // Counts the questions, because the background is asked for even in the run whose template
    // choice is cancelled.
    int bgAsked = 0;
    e->ChooseCardBackground = [&](QString& name) {
        ++bgAsked;
        name = "LIGHT_GREEN_CARD_BG";
        return true;
    };
    e->ChooseDocTemplate = [&]() -> TFileSysObjEx* { return nullptr; }; // cancelled
    // The selected card fixes the place of the new one: with index 1 selected, the insert below
    // must land at index 2.
    e->Corkboard->SelectACard(e->Corkboard->CardList().at(1), false, false);
    e->InsertNewCard();
    EXPECT_EQ(bgAsked, 1);
    EXPECT_EQ(e->Corkboard->CardList().size(), 4) << "a cancelled chooser adds nothing";

    e->ChooseDocTemplate = [&] { return templ; };
    metaEvents.clear();
    // The cancelled attempt left the selection alone, so this one inserts after the same card.
    e->InsertNewCard();
    QApplication::processEvents();
    ASSERT_EQ(e->Corkboard->CardList().size(), 5);
    const QString added = e->Corkboard->CardList().at(2)->DataSourceObj();
    EXPECT_TRUE(QFile::exists(added)) << qPrintable(added);
    EXPECT_EQ(QFileInfo(added).path(), P("Writings/Part"));
    TSQLFileMeta rec;
    ASSERT_TRUE(stored(added, rec));
    EXPECT_EQ(rec.CardBkImgName, "LIGHT_GREEN_CARD_BG");
    EXPECT_EQ(rec.DisplayOrder, 2) << "the new card follows the selected one";
    // The title editor opens on the new card once it has reached its place; typing renames it.
    for (int i = 0; i < 100 && !e->Corkboard->GetTitleEditor()->isVisible(); ++i)
        QTest::qWait(25);
    ASSERT_TRUE(e->Corkboard->GetTitleEditor()->isVisible());
    // Typed without an extension; the renamed file still ends in .docx.
    e->Corkboard->GetTitleEditor()->setText("Chapter Three");
    QTest::keyClick(e->Corkboard->GetTitleEditor(), Qt::Key_Return);
    EXPECT_TRUE(QFile::exists(P("Writings/Part/Chapter Three.docx")));
    EXPECT_EQ(e->Corkboard->CardList().at(2)->DataSourceObj(), P("Writings/Part/Chapter Three.docx"));
    // The metadata row went with the name: background and place kept, nothing left under the old name.
    TSQLFileMeta renamed;
    ASSERT_TRUE(stored(P("Writings/Part/Chapter Three.docx"), renamed));
    // The same ID shows that the existing row was renamed, not deleted and written again, which
    // could have lost the fields checked next.
    EXPECT_EQ(renamed.ID, rec.ID);
    EXPECT_EQ(renamed.CardBkImgName, "LIGHT_GREEN_CARD_BG");
    EXPECT_EQ(renamed.DisplayOrder, 2);
    TSQLFileMeta gone;
    EXPECT_FALSE(stored(added, gone));
    // A name that differs from a sibling's only in case is refused.
    e->Corkboard->CardTitleChanged(e->Corkboard->CardList().at(2), "A");
    EXPECT_TRUE(QFile::exists(P("Writings/Part/Chapter Three.docx")));
}

TEST_F(CorkboardEditorTest, TrashMovesTheDocumentAndIsRefusedWithoutATrash)
{
    ASSERT_TRUE(open(P("Writings/Part")));
    QStringList left = cardNames();
    // The expected board after trashing: the other three cards in their old order.
    left.removeAll("a.docx");
    e->Corkboard->SelectACard(e->FindCardByPath(P("Writings/Part/a.docx")), false, false);
    e->TrashSelectedCard();
    EXPECT_EQ(cardNames(), left);
    EXPECT_FALSE(QFile::exists(P("Writings/Part/a.docx")));
    EXPECT_TRUE(QFile::exists(P("Trash/a.docx")));
    // Without the Trash the card and its document both stay.
    TFileSysObjEx* trash = ws->RootFso()->ChildrenEx()->FindTrashBin();
    ASSERT_TRUE(trash);
    // With another name on the node, the trash lookup finds nothing and the command has no place
    // to move the document to.
    trash->SetFileName(QStringLiteral("Bin")); // the tree no longer has a Trash
    e->Corkboard->SelectACard(e->Corkboard->CardList().first(), false, false);
    e->TrashSelectedCard();
    EXPECT_EQ(cardNames(), left);
    // The document must still be where it was, since a refused trash may not turn into a deletion.
    EXPECT_TRUE(QFile::exists(P("Writings/Part/" + left.first())));
}

TEST_F(CorkboardEditorTest, CardSizeStepsInSinglePrecision)
{
    ASSERT_TRUE(open(P("Writings/Part")));
    auto data = ctx->ProjectDbMgr->GetCachedProjectData(prj, false);
    ASSERT_TRUE(data);
    EXPECT_FALSE(e->actResetCardSize->isEnabled());
    e->ChangeCardSize(0.1f);
    // The sum of 1 and 0.1 as a float, widened to double. Adding in double precision would give
    // 1.1 and fail this comparison.
    EXPECT_DOUBLE_EQ(data->CorkboardAdditionalScale, 1.100000023841858);
    EXPECT_TRUE(e->actResetCardSize->isEnabled());
    EXPECT_EQ(e->Corkboard->GetScaledCardWidth(), 286);
    e->ChangeCardSize(-0.1f);
    // Exactly 1.0 again, because 1.1f - 0.1f rounds back to 1 in single precision. In double the
    // result would be about 1.00000002, and the reset action would stay enabled.
    EXPECT_EQ(data->CorkboardAdditionalScale, 1.0);
    EXPECT_FALSE(e->actResetCardSize->isEnabled());
    // From 0.1 a step of -0.1 would reach a scale of 0, which would leave cards without any size;
    // the scale goes back to 1.0 instead.
    e->SetAdditionalScale(0.1f);
    e->ChangeCardSize(-0.1f);
    EXPECT_EQ(data->CorkboardAdditionalScale, 1.0);
}

TEST_F(CorkboardEditorTest, CardPartsComeFromTheSharedSnippetBuilder)
{
    // This folder shows both a folder card, Part, and a document card, Plan.docx, whose titles are
    // built differently.
    ASSERT_TRUE(open(P("Writings")));
    TCardObject* part = e->FindCardByPath(P("Writings/Part"));
    TCardObject* plan = e->FindCardByPath(P("Writings/Plan.docx"));
    ASSERT_TRUE(part && plan);
    TFileSysObjEx* planNode = e->GetFileSysObjByCard(plan);
    auto meta = planNode->MetaData();
    ASSERT_TRUE(meta);
    // The fields are set on the node's metadata object and not saved; the snippets below must pick
    // them up from there.
    meta->StatusId = 5; // "Done"
    meta->IsStarred = true;
    meta->PageDescription = QStringLiteral("line one\n<b>two</b> & more");
    TProjectDb* db = ctx->ProjectDbMgr->GetProjectDb(prj, true).get();
    ASSERT_TRUE(db);
    // The name looks like markup on purpose, so the footer shows whether tag names are escaped.
    auto tag = db->AddNewTag(QStringLiteral("<red>"));
    ASSERT_TRUE(tag);
    meta->TryAddTag(tag->ID, tag->TagName);

    // Title: the name (escaped by the builder) and, for a folder, its child count; no chips.
    const QString planTitle = e->GetCardTitleAsHtml(plan);
    EXPECT_TRUE(planTitle.contains(QLatin1String("<p class=\"title\">Plan</p>"))) << qPrintable(planTitle);
    EXPECT_FALSE(planTitle.contains(QLatin1String("class=\"tag\"")));
    // Part holds four documents, a to d, hence the (4).
    EXPECT_TRUE(e->GetCardTitleAsHtml(part).contains(QLatin1String("<span class=\"silverText\">(4)</span>")));
    // Footer: star, status and tag chips, no name.
    const QString footer = e->GetCardFooterAsHtml(plan);
    EXPECT_TRUE(footer.contains(QLatin1String("/ImageList/Standard/21"))) << qPrintable(footer);
    EXPECT_TRUE(footer.contains(QLatin1String(">Done</span>"))) << qPrintable(footer);
    EXPECT_TRUE(footer.contains(QLatin1String("<span class=\"tag\">&lt;red&gt;</span>"))) << qPrintable(footer);
    EXPECT_FALSE(footer.contains(QLatin1String("Plan")));
    // Text: escaped, the writer's line breaks kept.
    EXPECT_EQ(e->GetCardTextAsHtml(plan),
              "<p class=\"cardSynopsis\">line one<br>&lt;b&gt;two&lt;/b&gt; &amp; more</p>");
    // The stamp is the status name in translucent blue; no status, no stamp.
    QColor color;
    EXPECT_EQ(e->GetCardStampText(plan, color), "Done");
    // Alpha 0x48 is 72 of 255, about 28 percent opaque.
    EXPECT_EQ(color, QColor(0, 0, 255, 0x48));
    EXPECT_EQ(e->GetCardStampText(part, color), QString());
    EXPECT_EQ(e->Corkboard->GetCardTitleAsHtml(plan), planTitle) << "the board asks the editor";

    // The style sheet follows the card size, growing the text by ln(s) x 0.9 + 1 above 1.
    const int dpi = QzUiUtils::ScreenPixelsPerInch();
    const double user = ViewHtml::AppUserScale();
    EXPECT_EQ(e->Corkboard->CssStyles(), TAppHtmlDisplayUtils::GetCssStylesForHtmlPainting(dpi, ctx.get(), user, 1.0));
    e->ChangeCardSize(0.1f);
    // At a card scale of about 1.1 the text factor is ln(1.1) x 0.9 + 1, roughly 1.086, so the
    // text grows a little less than the card.
    EXPECT_EQ(
        e->Corkboard->CssStyles(),
        TAppHtmlDisplayUtils::GetCssStylesForHtmlPainting(dpi, ctx.get(), user, std::log(1.100000023841858) * 0.9 + 1));
    e->SetAdditionalScale(0.5f); // below 1 the text keeps its size
    EXPECT_EQ(e->Corkboard->CssStyles(), TAppHtmlDisplayUtils::GetCssStylesForHtmlPainting(dpi, ctx.get(), user, 0.5));
    e->SetAdditionalScale(1.0f);
}

TEST_F(CorkboardEditorTest, ProjectEventsFilterAndCloseTheBoard)
{
    ASSERT_TRUE(open(P("Writings/Part")));
    // Coming back to the tab brings the workspace's current document's card up.
    ws->SetSingleSelectedPath(P("Writings/Part/c.docx"));
    e->AfterEditorTabActivated(TEditorActivationCause::eacTabHeaderClick);
    EXPECT_EQ(e->GetSelectedFilePath(), P("Writings/Part/c.docx"));
    // A filter shows only the cards it admits, re-flowed; clearing it shows all again.
    auto bMeta = ws->RootFso()->FindByPath(P("Writings/Part/b.docx"), true)->MetaData();
    ASSERT_TRUE(bMeta);
    bMeta->IsStarred = true;
    // Selects a card that the star filter is about to hide, to check below that its selection is
    // dropped.
    e->Corkboard->SelectACard(e->FindCardByPath(P("Writings/Part/a.docx")), false, false);
    ws->ActiveFilters().Add(TFilterObject::CreateStarFilter());
    // Adding the filter changes only the workspace's list; the board re-filters when this event
    // arrives on the workspace's bus.
    TAppUtils::WorkspaceBusOf(ws.get())->Post(std::make_unique<TEventDocumentFiltered>(nullptr));
    // Advances the re-flow by hand instead of waiting for a timer. The limit of 20 ticks keeps an
    // animation that does not end from hanging the test.
    for (int i = 0; i < 20 && e->Corkboard->IsAnimating(); ++i)
        e->Corkboard->AnimationTimerTick();
    QStringList shown;
    // Filtered cards stay in the list and are only hidden, so visibility has to be asked card by
    // card.
    for (TCardObject* c : e->Corkboard->CardList())
        if (c->isVisible())
            shown << QFileInfo(c->DataSourceObj()).fileName();
    EXPECT_EQ(shown, QStringList{"b.docx"});
    EXPECT_EQ(e->FindCardByPath(P("Writings/Part/b.docx"))->Left(), e->Corkboard->GetScaledHorzMargin())
        << "the one card left moves to the first place";
    EXPECT_EQ(e->Corkboard->GetLastSelectedCard(), nullptr) << "a hidden card keeps no selection";
    // The number is the count of active filters, not of the cards that are left.
    EXPECT_EQ(e->btnClearFilter->text(), "Cl&ear (1)");
    ws->ActiveFilters().Clear();
    TAppUtils::WorkspaceBusOf(ws.get())->Post(std::make_unique<TEventDocumentFiltered>(nullptr));
    EXPECT_EQ(e->Corkboard->GetVisibleCardCount(), 4);

    // Closing another project leaves the board; closing or reloading this one empties it.
    ctx->GlobalEventBus->Post(std::make_unique<TEventBeforeCloseProject>(nullptr, dir.path() + "/Other", false));
    EXPECT_EQ(e->Corkboard->CardList().size(), 4);
    ctx->GlobalEventBus->Post(std::make_unique<TEventBeforeCloseProject>(nullptr, prj, false));
    EXPECT_TRUE(e->Corkboard->CardList().isEmpty());
    EXPECT_TRUE(e->RootPath().isEmpty());
    // Filled again, since the close above emptied the board and the reload event would otherwise
    // have nothing to clear.
    ASSERT_TRUE(open(P("Writings/Part")));
    ctx->GlobalEventBus->Post(std::make_unique<TEventBeforeReloadProject>(nullptr, prj));
    EXPECT_TRUE(e->Corkboard->CardList().isEmpty());
}

TEST_F(CorkboardEditorTest, FolderCardsSynopsisToContentAndOpenInNewTab)
{
    ASSERT_TRUE(open(P("Writings/Part")));
    // "Insert Folder Card After": a new empty folder right after the selected card, no template asked.
    e->ChooseCardBackground = [](QString& name) {
        name = "LIGHT_YELLOW_CARD_BG";
        return true;
    };
    int templatesAsked = 0;
    e->ChooseDocTemplate = [&]() -> TFileSysObjEx* {
        ++templatesAsked;
        return nullptr;
    };
    e->Corkboard->SelectACard(e->FindCardByPath(P("Writings/Part/a.docx")), false, false);
    e->actInsertNewFolderCardAfter->trigger();
    QApplication::processEvents();
    EXPECT_EQ(templatesAsked, 0);
    ASSERT_EQ(e->Corkboard->CardList().size(), 5);
    // Card a stands at index 0, so the folder card inserted after it is found at index 1.
    const QString folder = e->Corkboard->CardList().at(1)->DataSourceObj();
    EXPECT_TRUE(QFileInfo(folder).isDir()) << qPrintable(folder);
    EXPECT_EQ(QFileInfo(folder).path(), P("Writings/Part"));
    TSQLFileMeta rec;
    ASSERT_TRUE(stored(folder, rec)) << "the new folder has its own metadata row";
    EXPECT_EQ(rec.CardBkImgName, "LIGHT_YELLOW_CARD_BG");
    // Ends any title or text editing left open by the insert before the next command runs.
    e->Corkboard->EndAllTextEditors();
    // A plain insert afterwards is a document card again.
    e->InsertNewCard();
    EXPECT_EQ(templatesAsked, 1);

    // Synopsis to content: the scope the user picks decides the list; Cancel does nothing.
    QStringList converted;
    // Records the names handed over for conversion. Each call replaces the list, so it shows the
    // latest conversion only.
    e->ConvertSynopses = [&](TFileSysObjExList& list) {
        converted.clear();
        for (int i = 0; i < list.Count(); ++i)
            converted << QFileInfo(list.Items(i)->FullPath()).fileName();
    };
    // Captured by reference, so each assignment below answers the next question: -1 is the whole
    // board, -2 the whole project, -3 the selected cards and 2 Cancel. These are the numbers a
    // command link dialog returns for its first three links and for Cancel.
    int scope = -1;
    e->AskConversionScope = [&] { return scope; };
    e->ConvertSynopsisToDocContent();
    EXPECT_EQ(converted.size(), 5) << "every card of the board";
    scope = -2;
    e->ConvertSynopsisToDocContent();
    // Folders are converted along with documents: Solo is a folder, and Plan.docx lies outside the
    // folder on the board.
    EXPECT_TRUE(converted.contains("Plan.docx") && converted.contains("Solo") && converted.contains("d.docx"))
        << "the whole project: " << qPrintable(converted.join(','));
    scope = -3;
    e->Corkboard->SelectACard(e->FindCardByPath(P("Writings/Part/c.docx")), false, false);
    e->ConvertSynopsisToDocContent();
    EXPECT_EQ(converted, QStringList{"c.docx"});
    // Emptied first, so that a list still empty afterwards shows that nothing was handed over; the
    // user gets a toast instead.
    converted.clear();
    e->Corkboard->ClearSelection(false);
    e->ConvertSynopsisToDocContent();
    EXPECT_TRUE(converted.isEmpty());
    EXPECT_EQ(toasts.last(), "No card is selected!");
    scope = 2; // Cancel
    e->ConvertSynopsisToDocContent();
    EXPECT_TRUE(converted.isEmpty());

    // Open In New Tab: a tab that shows the document comes up, else a project tab opens on it.
    auto tabs = std::make_shared<TRecordingMainTabs>();
    e->SetMainTabsFormIntf(tabs);
    e->Corkboard->SelectACard(e->FindCardByPath(P("Writings/Part/c.docx")), false, false);
    e->actOpenInNewTab->trigger();
    // The 0 is inCurrent, so the current tab is not reused, and the card opens in the document
    // view and not on a corkboard.
    EXPECT_EQ(
        tabs->OpenedInNewTab,
        QStringList{
            QStringLiteral("%1|0|%2|%3").arg(prj, P("Writings/Part/c.docx")).arg(int(TFileViewMode::fvmDocContent))});
    // Now a tab reports the document as open, so it must be activated, and the count of newly
    // opened tabs stays at 1.
    tabs->HasTab = true;
    e->actOpenInNewTab->trigger();
    EXPECT_EQ(tabs->Activated, QStringList{P("Writings/Part/c.docx")});
    EXPECT_EQ(tabs->OpenedInNewTab.size(), 1);
    e->SetMainTabsFormIntf(nullptr);
}

TEST_F(CorkboardEditorTest, TheBoardFollowsEachChangeTheOutlineMakes)
{
    ASSERT_TRUE(open(P("Writings/Part")));
    ASSERT_EQ(e->Corkboard->CardList().size(), 4);
    int before = 0;
    // Declared after before, so the subscription ends before the counter its handler writes to is
    // gone.
    TQzSubscriptions own;
    own += TAppUtils::WorkspaceBusOf(ws.get())->Subscribe<TEventBeforeOutlineStructChange>(
        this, [&](TEventBeforeOutlineStructChange&) { ++before; }, TThreadMode::Posting, QStringLiteral("test"));
    auto part = [&] { return ws->RootFso()->FindByPath(P("Writings/Part"), true); };
    // A copy made in the outline: the board shows its card.
    const QString copy = OutlineCommands::Duplicate(*ctx, *ws, part()->ChildrenEx()->Items(0), nullptr);
    ASSERT_FALSE(copy.isEmpty());
    // The board reacts to the outline's event in a later turn of the event loop, so the test polls
    // instead of checking at once.
    EXPECT_TRUE(QuireTest::waitUntil([&] { return cardNames().contains(QFileInfo(copy).fileName()); }))
        << qPrintable(cardNames().join(u','));
    EXPECT_EQ(cardNames().size(), 5);
    // A move out of the folder: its card goes.
    TOutlineMover mover(*ctx, *ws, nullptr);
    TFileSysObjEx* plan = ws->RootFso()->FindByPath(P("Writings/Plan.docx"), true);
    // Dropping below Plan.docx makes b.docx its sibling in Writings, which takes it out of the
    // folder on the board. The result is the number of items moved.
    ASSERT_EQ(
        mover.MoveItems({ws->RootFso()->FindByPath(P("Writings/Part/b.docx"), true)}, plan, TOutlineDropMode::dmBelow),
        1);
    EXPECT_TRUE(QuireTest::waitUntil([&] { return !cardNames().contains("b.docx") && cardNames().size() == 4; }))
        << qPrintable(cardNames().join(u','));
    // At least one announcement for the copy and one for the move.
    EXPECT_GE(before, 2) << "each change is announced on the project's bus first";
}

TEST_F(CorkboardEditorTest, ARenamedCardStaysTheWorkspacesSelectionUnderItsNewPath)
{
    ASSERT_TRUE(open(P("Writings/Part")));
    ASSERT_TRUE(e->SelectCardByPath(P("Writings/Part/a.docx"), true));
    // Lets the card selection reach the workspace before the counting below begins.
    QApplication::processEvents();
    ASSERT_EQ(ws->GetSingleSelectedFilePath(), P("Writings/Part/a.docx"));
    int announced = 0;
    TQzSubscriptions own;
    own += TAppUtils::WorkspaceBusOf(ws.get())->Subscribe<TEventDocSelected>(
        this, [&](TEventDocSelected&) { ++announced; }, TThreadMode::Posting, QStringLiteral("test"));
    // A rename changes the path that the workspace has stored as its selection. Without an update
    // it would go on pointing at a file that no longer exists.
    e->Corkboard->CardTitleChanged(e->FindCardByPath(P("Writings/Part/a.docx")), "Alpha");
    ASSERT_TRUE(QFile::exists(P("Writings/Part/Alpha.docx")));
    // The metadata pane reads the workspace's selection: it names the document under its new name.
    EXPECT_EQ(ws->GetSingleSelectedFilePath(), P("Writings/Part/Alpha.docx"));
    ASSERT_TRUE(ws->SingleSelectedFso());
    // The selected node itself must carry the new path, not just the stored path string.
    EXPECT_EQ(ws->SingleSelectedFso()->FullPath(), P("Writings/Part/Alpha.docx"));
    EXPECT_GE(announced, 1);
}

TEST_F(CorkboardEditorTest, TheBoardFollowsTheDiskWhereItShowsAndKeepsItsFolderElsewhere)
{
    const QString root = ws->ProjectFolder();
    ASSERT_TRUE(open(P("Writings/Part")));
    // The handler is called directly, so the test does not depend on when the system reports
    // changes. Each step alters the disk first and reports it second, as a real change would
    // arrive.
    TProjectFolderWatchHandler& h = *ctx->FolderWatchHandler;
    int outlineEvents = 0;
    TQzSubscriptions own;
    own += ctx->GlobalEventBus->Subscribe<TEventOutlineStructChanged>(
        this, [&](TEventOutlineStructChanged&) { ++outlineEvents; }, TThreadMode::Posting, QStringLiteral("test"));
    const auto sorted = [&] {
        QStringList names = cardNames();
        names.sort();
        return names;
    };
    // What the watcher reports for each change made in the shell.
    const auto shell = [&](TWatchAction action, const char* rel) {
        h.HandleChange(root, action, QString::fromLatin1(rel));
    };

    // Copied in by the file manager: the document gets its card.
    Doc("Writings/Part/e.docx");
    shell(TWatchAction::waAdded, "Writings/Part/e.docx");
    EXPECT_TRUE(QuireTest::waitUntil([&] {
        return sorted() == QStringList({"a.docx", "b.docx", "c.docx", "d.docx", "e.docx"});
    })) << qPrintable(cardNames().join(u','));
    // Deleted: its card goes, and the board still shows its folder.
    ASSERT_TRUE(QFile::remove(P("Writings/Part/b.docx")));
    shell(TWatchAction::waRemoved, "Writings/Part/b.docx");
    EXPECT_TRUE(QuireTest::waitUntil([&] {
        return sorted() == QStringList({"a.docx", "c.docx", "d.docx", "e.docx"});
    })) << qPrintable(cardNames().join(u','));
    EXPECT_EQ(e->RootPath(), P("Writings/Part"));
    // Renamed: the card under its new name.
    ASSERT_TRUE(QFile::rename(P("Writings/Part/d.docx"), P("Writings/Part/delta.docx")));
    // A rename arrives as two reports, the old name and then the new one, and the handler has to
    // pair them.
    shell(TWatchAction::waRenamedOld, "Writings/Part/d.docx");
    shell(TWatchAction::waRenamedNew, "Writings/Part/delta.docx");
    EXPECT_TRUE(QuireTest::waitUntil([&] {
        return sorted() == QStringList({"a.docx", "c.docx", "delta.docx", "e.docx"});
    })) << qPrintable(cardNames().join(u','));
    // Renamed and deleted elsewhere in the project: the board stays as it is.
    const int seen = outlineEvents;
    ASSERT_TRUE(QFile::rename(P("Writings/Plan.docx"), P("Writings/Outline.docx")));
    shell(TWatchAction::waRenamedOld, "Writings/Plan.docx");
    shell(TWatchAction::waRenamedNew, "Writings/Outline.docx");
    ASSERT_TRUE(QuireTest::waitUntil([&] { return outlineEvents > seen; }));
    QCoreApplication::processEvents(); // the board's own turn after the event
    EXPECT_EQ(e->RootPath(), P("Writings/Part"));
    EXPECT_EQ(sorted(), QStringList({"a.docx", "c.docx", "delta.docx", "e.docx"}));
    // The shown folder itself deleted: nothing of it is left on the board.
    ASSERT_TRUE(QDir(P("Writings/Part")).removeRecursively());
    // Only the folder is reported, not the documents in it, so their cards must go because of the
    // parent alone.
    shell(TWatchAction::waRemoved, "Writings/Part");
    EXPECT_TRUE(QuireTest::waitUntil([&] { return e->Corkboard->CardList().isEmpty(); }))
        << qPrintable(cardNames().join(u','));
}

TEST_F(CorkboardEditorTest, TwinsWhoseNamesDifferOnlyInCaseAreTwoCardsWithTwoRows)
{
    const QString upper = P("Writings/Twins/Storm Notes.docx"), lower = P("Writings/Twins/storm notes.docx");
    ASSERT_TRUE(open(P("Writings/Twins")));
    QStringList names = cardNames();
    names.sort();
    EXPECT_EQ(names, QStringList({"Calm.docx", "Storm Notes.docx", "storm notes.docx"}));
    TCardObject* a = e->FindCardByPath(upper);
    TCardObject* b = e->FindCardByPath(lower);
    ASSERT_TRUE(a && b);
    // The lookup must respect case; ignoring it would return the same card for both paths.
    ASSERT_NE(a, b);
    const auto rowA = e->GetFileSysObjByCard(a)->MetaData();
    const auto rowB = e->GetFileSysObjByCard(b)->MetaData();
    ASSERT_TRUE(rowA && rowB);
    // Separate rows are the base for all that follows: with a shared ID, a save for one twin would
    // change the other.
    EXPECT_NE(rowA->ID, rowB->ID);

    // A synopsis typed on one card is that document's only.
    e->Corkboard->CardTextChanged(a, "upper's plan", true);
    TSQLFileMeta recA, recB;
    ASSERT_TRUE(stored(upper, recA));
    ASSERT_TRUE(stored(lower, recB));
    EXPECT_EQ(recA.PageDescription, "upper's plan");
    EXPECT_EQ(recB.PageDescription, "");
    EXPECT_NE(recA.ID, recB.ID);

    // A card dragged and a card inserted in the folder are saved without a failure.
    TCorkBoardAligned* board = e->Corkboard;
    // The third card is dragged onto the first, which rewrites the display order of the whole
    // folder, both twins included.
    const QPoint from = board->CardPosToControlPos(board->CardList().at(2)->GetTextRect().center());
    const QPoint to = board->CardPosToControlPos(board->CardList().at(0)->GetTextRect().center());
    QTest::mousePress(board->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), board->viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(board->viewport(), &move);
    QTest::mouseRelease(board->viewport(), Qt::LeftButton, Qt::NoModifier, to);
    // Taken after the drag and before the insert; the orders checked below are derived from it.
    const QStringList order = cardNames();
    e->ChooseCardBackground = [](QString& name) {
        name = "LIGHT_BLUE_CARD_BG";
        return true;
    };
    TFileSysObjEx* templ = ws->RootFso()->FindByPath(P("Writings/Plan.docx"), true);
    e->ChooseDocTemplate = [&] { return templ; };
    e->Corkboard->SelectACard(e->Corkboard->CardList().at(0), false, false);
    e->InsertNewCard();
    QApplication::processEvents();
    ASSERT_EQ(e->Corkboard->CardList().size(), 4);
    // Waits for the writes and then processes events, so that a failure raised by a queued write
    // has reached errors before it is checked.
    ctx->MetadataDbMgr->WaitForQueuedWrites();
    QApplication::processEvents();
    EXPECT_TRUE(errors.isEmpty()) << qPrintable(errors.join(u'\n'));
    for (int i = 0; i < order.size(); ++i) {
        TSQLFileMeta rec;
        ASSERT_TRUE(stored(P("Writings/Twins/" + order[i]), rec)) << qPrintable(order[i]);
        // The new card went in after index 0. That card keeps order 0, and those after it move up
        // by one: index 1 is stored as 2 and index 2 as 3, leaving 1 for the new card.
        EXPECT_EQ(rec.DisplayOrder, i < 1 ? i : i + 1) << qPrintable(order[i]);
    }

    // The project opened again by a new run of the program: no row is added, each twin has its own.
    const auto rowsInFolder = [&] {
        std::shared_ptr<TMetadataDb> db;
        // EXPECT and not ASSERT, because this lambda returns a value. Without a database it
        // returns -1, which cannot equal a real count.
        EXPECT_TRUE(ctx->MetadataDbMgr->GetMetadataDbInFolder(P("Writings/Twins"), db, false) && db);
        return db ? db->QueryValue(QStringLiteral("SELECT count(*) FROM FileMeta")).toInt() : -1;
    };
    const int rows = rowsInFolder();
    // Three documents from the setup plus the inserted one.
    EXPECT_EQ(rows, 4);
    // Two runs, so that a row wrongly added or reassigned by the first reopening would also be met
    // by the second.
    for (int run = 0; run < 2; ++run) {
        // Releases in the same order as TearDown, so nothing is left pointing at a context that is
        // gone, and then builds context, workspace and editor anew over the same folder.
        e.reset();
        ws.reset();
        ctx->Shutdown(5000, 5);
        ctx->App.reset();
        ctx = std::make_unique<TAppContext>(QSize(1200, 800), &store);
        ctx->App = std::make_shared<TCorkTestApp>(*ctx->GlobalEventBus, *ctx->ThreadPool);
        ws = std::make_unique<TWorkSpaceContext>(prj, ctx->ProjectDbMgr.get());
        ASSERT_TRUE(ws->RootFso());
        e.reset(TfrmBase::CreateForm<TfrmCorkboardEditor>(static_cast<QObject*>(nullptr), ctx.get(),
                                                          std::shared_ptr<IMainTabs>(), ws.get(), nullptr));
        ASSERT_TRUE(open(P("Writings/Twins")));
        EXPECT_EQ(e->Corkboard->CardList().size(), 4);
        // Loading may itself queue writes; they must be finished before the rows are counted.
        ctx->MetadataDbMgr->WaitForQueuedWrites();
        EXPECT_EQ(rowsInFolder(), rows) << "run " << run;
        TFileSysObjEx* nodeA = ws->RootFso()->FindByPath(upper, true);
        TFileSysObjEx* nodeB = ws->RootFso()->FindByPath(lower, true);
        ASSERT_TRUE(nodeA && nodeB);
        EXPECT_EQ(nodeA->MetaData()->PageDescription, "upper's plan");
        EXPECT_EQ(nodeB->MetaData()->PageDescription, "");
        // The IDs read before the restart must come back on the same twins; matching rows to files
        // without regard to case could swap or merge them.
        EXPECT_EQ(nodeA->MetaData()->ID, recA.ID);
        EXPECT_EQ(nodeB->MetaData()->ID, recB.ID);
    }
    EXPECT_TRUE(errors.isEmpty()) << qPrintable(errors.join(u'\n'));
}
