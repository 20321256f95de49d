// The metadata sidebar over a real project folder and its SQLite metadata files: which page an item
// gets, following the selection, the stores of the document page (throttled text, the folder target
// rule, the last keystroke before a close), the any-file page, and the tags frame's flow.

#include "../workspace/ToastHost.h"
#include "data/QzDataHooks.h"
#include "views/AnyFileMetadataSubpanel.h"
#include "views/DocMetadataSidebar.h"
#include "views/DocMetadataSubpanel.h"
#include "views/MainDocMetadataSubpanel.h"
#include "views/TagsContainerFrame.h"
#include "views/WebPageGenPropertiesSubpanel.h"

#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/GlobalDataModule.h"
#include "app/PublishTargetGlobalsU.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/ParamManager.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzThreadPool.h"
#include "ui/QzEventThrottlingU.h"
#include "ui/QzUIScaleHelper.h"
#include "ui/QzUiUtils.h"
#include "workspace/ViewIcons.h"
#include "workspace/WorkspaceHooks.h"

#include "TestUtils.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

using QuireTest::TToastHost;

namespace {

// Drives the metadata sidebar against a temporary project folder on disk and checks which page
// appears, what is stored and which change events go out. The fixture builds the files, a
// workspace over them and a bus subscription that records metadata changes. Tests pick an item
// through Node, hand it to the sidebar, type into the page shown, then compare the in-memory row,
// the recorded events or, through Stored, the row read back from the database. The extension
// registry and the tags frame are tested without the fixture.
struct TModified
{
    QString Path;
    QString Field;
    // Compared by address only, to tell which object announced a change; it is not dereferenced,
    // so it may outlive its sender.
    const void* Sender;
};

class MetadataSidebarTest : public ::testing::Test
{
protected:
    // The files are written before the workspace is created over them. The subscription comes
    // last, so the list starts without anything posted while the fixture was being built.
    void SetUp() override
    {
        WorkspaceHooks::Install(std::make_shared<TToastHost>(toasts));
        const auto page = ViewFormClassOf<TfrmMainDocMetadataSubpanel, TfrmBaseDocMetadataSubpanel>();
        TMetadataSubpanelClasses::GetInst().Register(page);
        // Two steps lead from an extension to a page: the extension gives a class name here, and
        // the name gives the class registered on the line before. Both registries last for the
        // whole process, so later tests register the same pair again and the result is ignored.
        TMetadataFormClassProvider::GetInst().RegisterFormClass(QzDataHooks::MainDocFileExt(), page.ClassName);
        for (const char* rel : {"Part/one.docx", "Part/TWO.DOCX", "Chapter/Default.docx", "Chapter/child.docx"})
            Doc(QString::fromLatin1(rel));
        // Empty holds two subfolders and no document: it serves both as a folder without a default
        // document and as the one whose size label reads "2 Items".
        QDir().mkpath(P("Empty/Sub"));
        QDir().mkpath(P("Empty/Sub2"));
        // The length matters: 3000 / 1024 is 2.93, which the any-file page shows as "2.9KB".
        dir.write(QStringLiteral("Novel/pic.pdf"), QByteArray(3000, 'x'));
        dir.write(QStringLiteral("Novel/README"), QByteArray("plain"));
        ws = std::make_unique<TWorkSpaceContext>(prj, ctx->ProjectDbMgr.get());
        // A fatal failure here makes GoogleTest skip the test body but still run TearDown, which
        // therefore has to cope with a subscription that was never made.
        ASSERT_TRUE(ws->RootFso());
        sub = ctx->GlobalEventBus->Subscribe<TEventFileMetadataModified>(this, [this](TEventFileMetadataModified& e) {
            modified.append({e.FilePath, e.FieldName, e.Sender});
        });
    }
    // The order is fixed by who needs whom. Destroying the sidebar stores text still waiting in
    // its boxes, so it goes while the workspace and the context are alive. The subscription is
    // dropped before the context that owns the bus shuts down, and its callback would otherwise
    // keep pointing at this fixture.
    void TearDown() override
    {
        sidebar.reset();
        host.reset();
        sub.Reset();
        ws.reset();
        ctx->Shutdown(5000, 5);
        QzAppHost::Install(std::make_shared<TWorkspaceUiApplication>()); // no toast into a fixture gone
    }
    QString P(const QString& rel) const { return prj + u'/' + rel; }
    QString P(const char* rel) const { return P(QString::fromLatin1(rel)); }
    // A failure is recorded without stopping, so the remaining documents are still made and the
    // message names the one that failed.
    QString Doc(const QString& rel) const
    {
        QDir().mkpath(QzFileUtils::GetParentFolder(P(rel)));
        EXPECT_TRUE(TAppUtils::CreateBlankMainDocFile(P(rel))) << qPrintable(rel);
        return P(rel);
    }
    // An empty name means the project folder itself and returns early, because P would turn it
    // into a path ending in a slash. The raw pointer is usable only as long as the workspace keeps
    // its tree, so tests fetch nodes afresh instead of storing them.
    TFileSysObjEx* Node(const char* rel)
    {
        const std::shared_ptr<TFileSysObjEx> root = ws->RootFso();
        if (!*rel)
            return root.get();
        return root->FindByPath(P(rel), true);
    }
    /// Shows the document's metadata in the sidebar; its main page, or nullptr for another kind.
    TfrmMainDocMetadataSubpanel* ShowMainPage(const char* rel)
    {
        Sidebar()->HandleNewlySelectedFile(Node(rel));
        return qobject_cast<TfrmMainDocMetadataSubpanel*>(Sidebar()->VisibleSubpanel());
    }
    // Made on first use and the same object afterwards, so a test that needs a sidebar inside a
    // panel can fill the member itself beforehand. It is shown explicitly because a sidebar whose
    // own form is hidden does not follow the selection.
    TfrmDocMetadata* Sidebar()
    {
        if (!sidebar) {
            sidebar.reset(TfrmBase::CreateForm<TfrmDocMetadata>(nullptr, ctx.get(), nullptr, ws.get(), nullptr));
            sidebar->resize(320, 700);
            sidebar->show();
        }
        return sidebar.get();
    }
    /// The row as stored on disk (after the queued writes ran).
    bool Stored(const QString& path, TSQLFileMeta& rec)
    {
        // An edit reaches the file through background work, so both the pool and the queued
        // metadata writes are drained before reading. Without this a test could read the row as it
        // was before the edit.
        ctx->DbThreadPool->WaitUntilIdle(5000);
        ctx->MetadataDbMgr->WaitForQueuedWrites();
        std::shared_ptr<TMetadataDb> db;
        // A database that cannot be opened gives false, so callers assert on the result before
        // comparing fields; otherwise they would be looking at an empty record or at what an
        // earlier call left in it.
        if (!ctx->MetadataDbMgr->GetMetadataDbForFile(path, db, false, false) || !db)
            return false;
        return db->LoadFileMetadataByFullPath(path, rec);
    }
    // Counts events, not changed values, and does not look at the path: changes to other items
    // count too. A field list such as "Notes,Other" counts for Notes and not for Other. A test
    // interested in later edits only has to clear the list first.
    int ModifiedCount(const QString& field) const
    {
        int n = 0;
        // Some stores name the columns they stamped after the edited one.
        for (const TModified& m : modified)
            n += m.Field.section(u',', 0, 0) == field ? 1 : 0;
        return n;
    }

    QuireTest::TempDir dir;
    // Declared before the context, which receives its address: members are destroyed in reverse
    // order, so the store outlives its user.
    TParamManager store;
    std::unique_ptr<TAppContext> ctx = std::make_unique<TAppContext>(QSize(800, 600), &store);
    QString prj = dir.file(QStringLiteral("Novel"));
    std::unique_ptr<TWorkSpaceContext> ws;
    std::unique_ptr<TfrmDocMetadata> sidebar;
    // Being declared after the sidebar, it would by default be destroyed first and, as a Qt
    // parent, delete a sidebar sitting in it, which the sidebar's own pointer would then delete
    // again. TearDown avoids this by resetting the sidebar before the panel.
    std::unique_ptr<QWidget> host; ///< the panel a sidebar sits in, when a test needs one
    TQzSubscriptionToken sub;
    QList<TModified> modified;
    QStringList toasts;
};

} // namespace

// Keys are compared without regard to letter case, so ".MDREGPROBE" meets the entry made for
// ".MdRegProbe". The second call returns false and the lookup still gives the first class name,
// not "Other".
TEST(MetadataFormClassProvider, KeysIgnoreCaseAndTheFirstRegistrationWins)
{
    TMetadataFormClassProvider reg; // a registry of its own: the process's keeps its registrations
    EXPECT_TRUE(reg.RegisterFormClass(QStringLiteral(".MdRegProbe"), QStringLiteral("TfrmAnyFileMetadataSubpanel")));
    EXPECT_FALSE(reg.RegisterFormClass(QStringLiteral(".MDREGPROBE"), QStringLiteral("Other")));
    EXPECT_EQ(reg.GetFormClass(QStringLiteral(".mdregprobe")), QStringLiteral("TfrmAnyFileMetadataSubpanel"));
    EXPECT_TRUE(reg.IsFileExtSupported(QStringLiteral(".MdRegProbe")));
    EXPECT_FALSE(reg.IsFileExtSupported(QStringLiteral(".mdregnone")));
    // A name no class was registered under makes no page (the process's registry keeps the extension
    // from an earlier run of this test in the process, with the same name).
    (void)TMetadataFormClassProvider::GetInst().RegisterFormClass(QStringLiteral(".MdRegProbe"),
                                                                  QStringLiteral("TfrmAnyFileMetadataSubpanel"));
    EXPECT_EQ(TMetadataSubpanelClasses::GetInst().ForFileExt(QStringLiteral(".mdregprobe")), nullptr);
}

TEST_F(MetadataSidebarTest, EachItemGetsThePageOfItsKindAndOnePageServesEveryOtherKind)
{
    const struct
    {
        const char* rel;
        const char* key;
        bool mainPage;
    } cases[] = {
        {"Part/one.docx", ".docx", true},
        {"Part/TWO.DOCX", ".docx", true},
        {"Chapter", ".docx", true}, // a folder with its default document
        {"Empty", "", false},
        {"", "", false}, // the project folder
        {"pic.pdf", ".pdf", false},
        {"README", "", false},
    };
    TfrmDocMetadata* bar = Sidebar();
    for (const auto& c : cases) {
        TFileSysObjEx* node = Node(c.rel);
        ASSERT_NE(node, nullptr) << c.rel;
        // The key is the extension in lower case, so TWO.DOCX gives ".docx". A folder takes the
        // key of its default document, as Chapter does; a folder without one, the project folder
        // and a file without an extension give an empty key.
        EXPECT_EQ(TfrmDocMetadata::KeyForItem(node), QString::fromLatin1(c.key)) << c.rel;
        bar->HandleNewlySelectedFile(node);
        TfrmBaseDocMetadataSubpanel* shown = bar->VisibleSubpanel();
        ASSERT_NE(shown, nullptr) << c.rel;
        EXPECT_EQ(shown->IsMainDocSubpanel(), c.mainPage) << c.rel;
        EXPECT_EQ(shown->CurrentPath(), node->FullPath()) << c.rel;
        // isHidden() reads the widget's own flag and does not depend on whether its parents are on
        // screen, unlike isVisible().
        EXPECT_TRUE(bar->lblSelectFileHint->isHidden());
    }
    // One document page and one shared page, never more.
    ASSERT_EQ(bar->Subpanels().size(), 2u);
    // Seven selections leave two pages: the three items with the key ".docx" share one, while
    // ".pdf" and the empty key, which have no page of their own, share the one kept under
    // cAnyFileKey.
    EXPECT_TRUE(bar->Subpanels().count(QStringLiteral(".docx")));
    EXPECT_TRUE(bar->Subpanels().count(QString::fromLatin1(TfrmDocMetadata::cAnyFileKey)));

    bar->HandleNewlySelectedFile(nullptr);
    EXPECT_EQ(bar->VisibleSubpanel(), nullptr);
    EXPECT_FALSE(bar->lblSelectFileHint->isHidden());
    EXPECT_EQ(bar->lblSelectFileHint->text(), QStringLiteral("Please select a file to edit metadata here."));
}

TEST_F(MetadataSidebarTest, FollowsTheSelectionWhileItsPanelIsHiddenButNotItsOwnSelections)
{
    host = std::make_unique<QWidget>();
    QWidget& panel = *host;
    // Built by hand rather than through Sidebar(), because this test needs a parent panel that can
    // be hidden separately from the form.
    sidebar.reset(TfrmBase::CreateForm<TfrmDocMetadata>(nullptr, ctx.get(), nullptr, ws.get(), &panel));
    panel.show();
    TfrmDocMetadata* bar = sidebar.get();
    ASSERT_TRUE(
        TAppUtils::SelectFSOInWorkspace(*ws, P("Part/one.docx"), this, TFileSelectorType::dstMainNavOutline, false));
    ASSERT_NE(bar->VisibleSubpanel(), nullptr);
    EXPECT_EQ(bar->VisibleSubpanel()->CurrentPath(), P("Part/one.docx"));

    // The panel hides; the sidebar itself keeps its flag and follows.
    panel.hide();
    // Hiding a parent makes the child's isVisible() false but leaves its isHidden() false. A
    // sidebar that went by isVisible() would miss this selection and still show one.docx.
    ASSERT_TRUE(TAppUtils::SelectFSOInWorkspace(*ws, P("pic.pdf"), this, TFileSelectorType::dstMainNavOutline, false));
    EXPECT_EQ(bar->VisibleSubpanel()->CurrentPath(), P("pic.pdf"));

    // A selection the sidebar posted itself changes nothing.
    ASSERT_TRUE(
        TAppUtils::SelectFSOInWorkspace(*ws, P("Part/TWO.DOCX"), bar, TFileSelectorType::dstMainNavOutline, false));
    // The third argument of the selection call is the sender. Here it is the sidebar, so the page
    // stays on pic.pdf although the workspace selection has moved to TWO.DOCX.
    EXPECT_EQ(bar->VisibleSubpanel()->CurrentPath(), P("pic.pdf"));

    // Another sidebar took the panel (the form itself hidden): it stops following until shown again.
    bar->hide();
    ASSERT_TRUE(TAppUtils::SelectFSOInWorkspace(*ws, P("Chapter"), this, TFileSelectorType::dstMainNavOutline, false));
    EXPECT_EQ(bar->Subpanels().at(QString::fromLatin1(TfrmDocMetadata::cAnyFileKey))->CurrentPath(), P("pic.pdf"));
    panel.show();
    bar->show();
    // No new selection is posted after the form is shown again, so showing it has to be what
    // fetches the selection missed meanwhile.
    EXPECT_EQ(bar->VisibleSubpanel()->CurrentPath(), P("Chapter"));
}

TEST_F(MetadataSidebarTest, ThrottledTextIsStoredAtOnceThenOnceMoreForTheBurstAndBeforeTheNextItem)
{
    TfrmDocMetadata* bar = Sidebar();
    auto* page = ShowMainPage("Part/one.docx");
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->memNotes->isReadOnly());

    for (const char* part : {"a", "b", "c", "d", "e"})
        page->memNotes->insertPlainText(QString::fromLatin1(part));
    // The first keystroke went through, the rest waits for the interval.
    EXPECT_EQ(ModifiedCount(QStringLiteral("Notes")), 1);
    // The 60 seconds are only an upper limit for a slow machine; the wait ends as soon as the
    // second event arrives. Five insertions thus give two stores: "a" at once, then the whole text
    // "abcde".
    EXPECT_TRUE(QTest::qWaitFor([&] { return ModifiedCount(QStringLiteral("Notes")) == 2; }, 60000));
    EXPECT_EQ(Node("Part/one.docx")->MetaData()->Notes, QStringLiteral("abcde"));

    // Typed, then another item within the interval: the text goes to the first item.
    QTest::qWait(600);
    page->memPageDesc->insertPlainText(QStringLiteral("x"));
    page->memPageDesc->insertPlainText(QStringLiteral("y"));
    // Text still waiting has to be written before the page takes on the new item. If the order
    // were reversed, "xy" would end up in the row of TWO.DOCX or be lost, which is why both rows
    // and the emptied box are checked below.
    bar->HandleNewlySelectedFile(Node("Part/TWO.DOCX"));
    TSQLFileMeta rec;
    ASSERT_TRUE(Stored(P("Part/one.docx"), rec));
    EXPECT_EQ(rec.PageDescription, QStringLiteral("xy"));
    EXPECT_EQ(rec.Notes, QStringLiteral("abcde"));
    EXPECT_TRUE(rec.TextPropsModTimeUtc.isValid());
    EXPECT_EQ(rec.ProjectFolder, prj);
    EXPECT_EQ(page->memPageDesc->toPlainText(), QString());
    EXPECT_TRUE(Node("Part/TWO.DOCX")->MetaData()->PageDescription.isEmpty());
    // The event keeps the caller's field name; the sender is the page.
    EXPECT_EQ(modified.constLast().Field, QStringLiteral("PageDescription"));
    // The sender is what lets the page recognise its own announcements and leave its boxes alone,
    // as the test on changes made elsewhere shows.
    EXPECT_EQ(modified.constLast().Sender, static_cast<const void*>(page));
}

TEST_F(MetadataSidebarTest, TheLastKeystrokeIsOnDiskWhenTheProjectClosesOrTheSidebarGoes)
{
    auto* page = ShowMainPage("Part/one.docx");
    ASSERT_NE(page, nullptr);
    page->memNotes->insertPlainText(QStringLiteral("first"));
    page->memNotes->insertPlainText(QStringLiteral(" last"));
    // The second insertion may still be waiting for its interval, so the close event itself has to
    // push it out. The test does not wait for the throttle before looking at the disk.
    ctx->GlobalEventBus->Post(std::make_unique<TEventBeforeCloseProject>(nullptr, prj, true));
    TSQLFileMeta rec;
    ASSERT_TRUE(Stored(P("Part/one.docx"), rec));
    EXPECT_EQ(rec.Notes, QStringLiteral("first last"));

    // The program closes straight after typing: the sidebar goes with the tab.
    page->memNotes->insertPlainText(QStringLiteral("!"));
    page->memPageDesc->insertPlainText(QStringLiteral("s"));
    page->memPageDesc->insertPlainText(QStringLiteral("yn"));
    // Destruction is the last chance to store, and two boxes have text to save here. Both must
    // reach the row, so flushing just the box edited last would fail one of the two checks below.
    sidebar.reset();
    ASSERT_TRUE(Stored(P("Part/one.docx"), rec));
    EXPECT_EQ(rec.Notes, QStringLiteral("first last!"));
    EXPECT_EQ(rec.PageDescription, QStringLiteral("syn"));
}

TEST_F(MetadataSidebarTest, AFolderTargetIsTypedAsATotalAndStoredLessWhatItsDocumentsCarry)
{
    const struct
    {
        qint64 typed, shownTotal, own, stored;
    } cases[] = {
        {1200, 0, 0, 1200},    // a document: the typed number
        {1000, 300, 0, 700},   // a folder whose child carries 300
        {1000, 500, 200, 700}, // own 200 + descendants 300
        {100, 300, 0, 0},      // less than the descendants carry: never below 0
        {0, 300, 50, 0},
    };
    // The expected values follow max(0, typed - (shownTotal - own)), where the bracket is what the
    // descendants carry. For 1000 typed over a shown 500 with 200 of its own: 1000 - (500 - 200) =
    // 700. For 100 over 300 the result would be -200 and becomes 0.
    for (const auto& c : cases)
        EXPECT_EQ(TfrmMainDocMetadataSubpanel::OwnTargetForTypedTotal(c.typed, c.shownTotal, c.own), c.stored)
            << c.typed << " " << c.shownTotal << " " << c.own;

    // The child's numbers are set in the in-memory row alone, and the folder's box picks them up
    // from there: it shows the target 300 and marks it as not reached, with 100 words written.
    auto child = Node("Chapter/child.docx")->MetaData();
    child->WordCount = 100;
    child->TargetWordCount = 300;
    auto* page = ShowMainPage("Chapter");
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->edtWordCount->isReadOnly());
    EXPECT_TRUE(page->edtWordCount->text().endsWith(QStringLiteral("300"))) << qPrintable(page->edtWordCount->text());
    EXPECT_TRUE(page->edtWordCount->property("underTarget").toBool());

    // Every keystroke stores; the number typed is the folder's total target.
    page->edtWordCount->clear();
    // Cleared after the box is emptied, since emptying it is itself a change of the text and must
    // not be counted among the keystrokes.
    modified.clear();
    QTest::keyClicks(page->edtWordCount, QStringLiteral("1000"));
    // Typing 1, 10 and 100 works out to an own target of 0 each time, which the folder already
    // has, so nothing is announced. The fourth digit gives 1000 - 300 = 700 and causes the single
    // event.
    EXPECT_EQ(ModifiedCount(QStringLiteral("TargetWordCount")), 1) << "1, 10 and 100 stay under the child's 300";
    EXPECT_EQ(Node("Chapter")->MetaData()->TargetWordCount, 700);
    // The total adds up again to the typed number: 700 of the folder's own and 300 of the child.
    EXPECT_EQ(Node("Chapter")->GetTotalTargetWords(), 1000);
    TSQLFileMeta rec;
    ASSERT_TRUE(Stored(P("Chapter"), rec));
    EXPECT_EQ(rec.TargetWordCount, 700);

    // Typing into a read-only box says why nothing happens.
    page->edtWordCount->setReadOnly(true);
    QTest::keyClicks(page->edtWordCount, QStringLiteral("5"));
    ASSERT_FALSE(toasts.isEmpty());
    EXPECT_EQ(toasts.constLast(),
              QStringLiteral("For a folder, set target Words/Characters/Pages for the child documents instead!"));
}

TEST_F(MetadataSidebarTest, AChangeMadeElsewhereReloadsThePageButItsOwnDoesNot)
{
    auto* page = ShowMainPage("Part/one.docx");
    ASSERT_NE(page, nullptr);
    auto row = Node("Part/one.docx")->MetaData();
    row->Notes = QStringLiteral("from the outline");
    // The row is changed in memory and the event posted by hand, so the sender and the path are
    // the only things that differ between the posts. With the page as sender the box must stay
    // empty, or an edit would be overwritten by its own echo.
    ctx->GlobalEventBus->Post(std::make_unique<TEventFileMetadataModified>(page, prj, P("Part/one.docx"), row,
                                                                           QStringLiteral("Notes"), true));
    EXPECT_EQ(page->memNotes->toPlainText(), QString());
    // Another sender, the path in other letter case: a twin of another case is another document.
    ctx->GlobalEventBus->Post(std::make_unique<TEventFileMetadataModified>(this, prj, P("Part/ONE.docx"), row,
                                                                           QStringLiteral("Notes"), true));
    // Paths are compared with letter case, unlike the extension keys, where .DOCX and .docx are
    // the same.
    EXPECT_EQ(page->memNotes->toPlainText(), QString());
    // Another sender, the document's own path: reloaded.
    ctx->GlobalEventBus->Post(std::make_unique<TEventFileMetadataModified>(this, prj, P("Part/one.docx"), row,
                                                                           QStringLiteral("Notes"), true));
    EXPECT_EQ(page->memNotes->toPlainText(), QStringLiteral("from the outline"));
    // Another item: ignored.
    row->Notes = QStringLiteral("changed again");
    // The event carries the row of one.docx, now reading "changed again", under the path of
    // TWO.DOCX. A page that trusted the row instead of the path would show that text.
    ctx->GlobalEventBus->Post(std::make_unique<TEventFileMetadataModified>(this, prj, P("Part/TWO.DOCX"), row,
                                                                           QStringLiteral("Notes"), true));
    EXPECT_EQ(page->memNotes->toPlainText(), QStringLiteral("from the outline"));
    // The reload after the third post fills the box from code. If that counted as typing, the page
    // would store it and a fifth event would appear.
    EXPECT_EQ(ModifiedCount(QStringLiteral("Notes")), 4) << "only the four posted here: loading stored nothing";
}

TEST_F(MetadataSidebarTest, TheWebPageSettingsFollowTheSelectionAndBackShowsTheCurrentItem)
{
    TfrmDocMetadata* bar = Sidebar();
    auto* page = ShowMainPage("Part/one.docx");
    ASSERT_NE(page, nullptr);
    Node("Part/TWO.DOCX")->MetaData()->PageTitle = QStringLiteral("Two's title");
    Node("Part/TWO.DOCX")->MetaData()->Notes = QStringLiteral("two");
    page->OpenWebPageSettings();
    ASSERT_TRUE(page->IsWebPageShown());
    // Going through pic.pdf hides the whole document page while its web page settings are open, so
    // the next selection has to bring back the page with the settings still on top.
    bar->HandleNewlySelectedFile(Node("pic.pdf"));
    bar->HandleNewlySelectedFile(Node("Part/TWO.DOCX"));
    EXPECT_TRUE(page->IsWebPageShown()) << "the page stays open while the document page is hidden";
    EXPECT_EQ(page->WebPageSubpanel()->edtPageTitle->text(), QStringLiteral("Two's title"));
    page->WebPageSubpanel()->btnGoBack->click();
    EXPECT_FALSE(page->IsWebPageShown());
    // The general page lay behind the settings when TWO.DOCX was selected, so going back must
    // reveal that item's notes, not those of one.docx.
    EXPECT_EQ(page->memNotes->toPlainText(), QStringLiteral("two"));
}

TEST_F(MetadataSidebarTest, TheWebPageSettingsReloadWhenTheOutlineChangesTheirDocumentShownOrNot)
{
    auto* page = ShowMainPage("Part/one.docx");
    ASSERT_NE(page, nullptr);
    page->OpenWebPageSettings();
    TfrmWebPageGenPropertiesSubpanel* web = page->WebPageSubpanel();
    ASSERT_NE(web, nullptr);
    const std::shared_ptr<TSQLFileMeta> row = Node("Part/one.docx")->MetaData();
    ASSERT_TRUE(row);
    // Only its address is used, as a sender that is neither the page nor its settings; either of
    // those might be taken for an own change and skipped.
    static const int outline = 0; // the outline's cell editor, as the sender
    const struct
    {
        const char* column;
        // A pointer to member lets the loop write the column under test into the shared row, so
        // one body serves the three cases.
        QString TSQLFileMeta::*field;
        QLineEdit* box;
        bool backFirst; // the web page settings hidden behind the general page
    } cases[] = {
        {"PageTitle", &TSQLFileMeta::PageTitle, web->edtPageTitle, false},
        {"PageFileName", &TSQLFileMeta::PageFileName, web->edtHtmlPageName, false},
        {"MenuCaption", &TSQLFileMeta::MenuCaption, web->edtMenuCaption, true},
    };
    for (const auto& c : cases) {
        // Nothing reopens the settings afterwards, so the MenuCaption case and the check on the
        // other document both run with them hidden.
        if (c.backFirst)
            web->btnGoBack->click();
        const QString value = QStringLiteral("from the outline: %1").arg(QLatin1String(c.column));
        (*row).*c.field = value;
        ASSERT_TRUE(TAppUtils::SaveFileMetadata(*ctx, prj, P("Part/one.docx"), row.get(), QString::fromLatin1(c.column),
                                                false, true, true, &outline));
        EXPECT_EQ(c.box->text(), value) << c.column;
    }
    // Another document's change leaves the settings alone.
    const std::shared_ptr<TSQLFileMeta> two = Node("Part/TWO.DOCX")->MetaData();
    two->PageTitle = QStringLiteral("two");
    ASSERT_TRUE(TAppUtils::SaveFileMetadata(*ctx, prj, P("Part/TWO.DOCX"), two.get(), QStringLiteral("PageTitle"),
                                            false, true, true, &outline));
    // The title still dates from the first case, because the later cases changed other columns;
    // the value "two" belongs to another document.
    EXPECT_EQ(web->edtPageTitle->text(), QStringLiteral("from the outline: PageTitle"));
}

TEST_F(MetadataSidebarTest, TheWebPageSettingsStoreTheFirstKeystrokeAtOnceAndTheBurstOnceMore)
{
    auto* page = ShowMainPage("Part/one.docx");
    ASSERT_NE(page, nullptr);
    page->OpenWebPageSettings();
    TfrmWebPageGenPropertiesSubpanel* web = page->WebPageSubpanel();
    ASSERT_NE(web, nullptr);
    // The clock stands still, so every keystroke after the first falls inside the interval however
    // slowly this machine types.
    for (TEventThrottling* t : web->Throttlers())
        t->SetClock([] { return std::int64_t(1000); });
    const struct
    {
        QLineEdit* box;
        const char* column;
        const char* typed;
        const char* first; // what the first keystroke stored
    } cases[] = {
        {web->edtPageTitle, "PageTitle", "Dawn!", "D"},
        {web->edtHtmlPageName, "PageFileName", "intro", "i"},
    };
    for (const auto& c : cases) {
        // As a writer types: the program turns between two keystrokes (the page name is stored
        // from the event queue).
        const QString typed = QString::fromLatin1(c.typed);
        // The first character is typed alone and the events processed before the rest. The page
        // name is stored from the event queue, so with "intro" typed in one go that store would
        // run afterwards and find the whole word instead of "i".
        QTest::keyClicks(c.box, typed.left(1));
        QCoreApplication::processEvents();
        QTest::keyClicks(c.box, typed.mid(1));
        QCoreApplication::processEvents();
        const QString column = QString::fromLatin1(c.column);
        EXPECT_EQ(ModifiedCount(column), 1) << c.column;
        TSQLFileMeta rec;
        ASSERT_TRUE(Stored(P("Part/one.docx"), rec));
        // At this point the box holds the full text while the disk still has the first character,
        // which shows that the rest is waiting and not lost.
        EXPECT_EQ(column == QLatin1String("PageTitle") ? rec.PageTitle : rec.PageFileName, QString::fromLatin1(c.first))
            << c.column;
        // The second store arrives although the clock stands still, so it does not depend on that
        // clock moving on.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ModifiedCount(column) == 2; }, 60000)) << c.column;
        ASSERT_TRUE(Stored(P("Part/one.docx"), rec));
        EXPECT_EQ(column == QLatin1String("PageTitle") ? rec.PageTitle : rec.PageFileName, QString::fromLatin1(c.typed))
            << c.column;
    }
}

TEST_F(MetadataSidebarTest, TheWebPageSettingsFollowTheUserScale)
{
    // The scale helper is global. The guard keeps a copy and puts it back on any way out,
    // including an assertion that leaves the test early, so later tests do not inherit the scale.
    const auto restore = qScopeGuard([before = UIScaleHelper()] { SetUIScaleHelper(before); });
    TfrmDocMetadata* bar = Sidebar();
    auto* page = ShowMainPage("Part/one.docx");
    ASSERT_NE(page, nullptr);
    // Scaled before the settings are made, and again while they exist.
    for (float scale : {1.5f, 2.0f}) {
        SetUIScaleHelper(TQzUIScaleHelper(9, 13, scale));
        bar->PerformUserCustomScale(9, scale, UIScaleHelper().ScaleFontSize(9));
        page->OpenWebPageSettings();
        TfrmWebPageGenPropertiesSubpanel* web = page->WebPageSubpanel();
        ASSERT_NE(web, nullptr);
        const int points = web->ScaleFontSize(9);
        // Ensures that scaling took place at all; without it the comparisons below could pass with
        // every font left at 9 points.
        EXPECT_GT(points, 9);
        for (QWidget* w : std::initializer_list<QWidget*>{web->lblTemplate, web->lblMenuCaption, web->edtTemplate,
                                                          web->edtHtmlPageName, web->chkProcessInDocShortcodes})
            EXPECT_EQ(w->font().pointSize(), points) << qPrintable(w->objectName()) << " at " << scale;
        // The expected heights are measured from the fonts in use rather than written as numbers,
        // so the check does not depend on which font the machine has.
        const int label =
            QzUiUtils::GetTextSizeWithPadding(web->lblTemplate->font(), web->lblTemplate->text() + u'|', 0, 3).height();
        const int box =
            QzUiUtils::GetTextSizeWithPadding(web->edtPageTitle->font(), QStringLiteral("|"), 0, 3).height();
        EXPECT_EQ(web->lblPageTitle->maximumHeight(), label) << scale;
        EXPECT_EQ(web->edtTemplate->maximumHeight(), web->ScaleControlSize(28)) << scale;
        EXPECT_EQ(web->edtMenuCaption->maximumHeight(), box) << scale;
        EXPECT_EQ(web->chkIncludeInMainMenu->maximumHeight(), box) << scale;
        // Returns to the general page, so that the next round opens the settings again when they
        // already exist, which is the second situation to cover.
        web->btnGoBack->click();
    }
}

TEST_F(MetadataSidebarTest, TheAnyFilePageShowsSizesAndStoresEveryNoteKeystroke)
{
    TfrmDocMetadata* bar = Sidebar();
    bar->HandleNewlySelectedFile(Node("pic.pdf"));
    auto* page = qobject_cast<TfrmAnyFileMetadataSubpanel*>(bar->VisibleSubpanel());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->lblFileSize->text(), QStringLiteral("2.9KB"));
    EXPECT_FALSE(page->lblModDate->text().isEmpty());
    EXPECT_FALSE(page->lblCreated->text().isEmpty());
    EXPECT_EQ(page->lblFileName->text(), QStringLiteral("pic.pdf"));
    QTest::keyClicks(page->memNotes, QStringLiteral("abc"));
    // Three keystrokes give three events: this page does not hold back text as the document page
    // does, so no waiting is needed before the row is read.
    EXPECT_EQ(ModifiedCount(QStringLiteral("Notes")), 3);
    TSQLFileMeta rec;
    ASSERT_TRUE(Stored(P("pic.pdf"), rec));
    EXPECT_EQ(rec.Notes, QStringLiteral("abc"));
    // The creation time was read from the file once and stored.
    EXPECT_TRUE(rec.FileCreatedTimeUtc.isValid());

    // The same page for a folder: its direct children.
    bar->HandleNewlySelectedFile(Node("Empty"));
    EXPECT_EQ(bar->VisibleSubpanel(), page);
    // Counts Sub and Sub2, the two direct children made in SetUp.
    EXPECT_EQ(page->lblFileSize->text(), QStringLiteral("2 Items"));
    EXPECT_EQ(page->memNotes->toPlainText(), QString());
    bar->HandleNewlySelectedFile(nullptr);
    EXPECT_TRUE(page->isHidden());
}

TEST(TagsContainer, TheFlowWrapsStartsOversizeChipsOnTheirOwnRowAndFollowsTheScroll)
{
    using V = std::vector<QSize>;
    using R = std::vector<QPoint>;
    const struct
    {
        const char* name;
        V sizes;
        // The scroll offset is subtracted from each y: with 10 scrolled, the rows at 4 and 24 of
        // the "wraps" case move to -6 and 14.
        int width, scroll;
        R want;
    } cases[] = {
        {"only the link", {{60, 16}}, 200, 0, {{4, 4}}},
        {"one row", {{50, 20}, {50, 20}, {60, 16}}, 200, 0, {{4, 4}, {58, 4}, {112, 4}}},
        {"wraps", {{80, 20}, {80, 20}, {60, 16}}, 180, 0, {{4, 4}, {88, 4}, {4, 24}}},
        {"oversize", {{30, 20}, {400, 20}, {60, 16}}, 180, 0, {{4, 4}, {4, 28}, {4, 48}}},
        {"first never wraps", {{400, 20}}, 180, 0, {{4, 4}}},
        {"scrolled", {{80, 20}, {80, 20}, {60, 16}}, 180, 10, {{4, -6}, {88, -6}, {4, 14}}},
    };
    // Both 4s are spacing. In "one row" the second chip starts at 4 + 50 + 4 = 58. In "wraps" the
    // third item would start at 172 and end at 232, beyond 180, so it drops to y = 4 + 20 = 24.
    // The 400 wide chip fits no row: it gets its own at 28, and the link follows at 28 + 20 = 48.
    // As the first item it stays at the top, since wrapping would leave an empty row.
    for (const auto& c : cases)
        EXPECT_EQ(TfraTagsContainer::CalcArrangePositions(c.sizes, c.width, 4, 4, c.scroll), c.want) << c.name;
}

namespace {
/// Tags 1, 2, 3... named by the list.
void ShowTags(TfraTagsContainer& frame, const QStringList& names)
{
    TStringTagList list;
    for (qsizetype i = 0; i < names.size(); ++i)
        list.Add(new TStringTag(i + 1, names.at(i)));
    frame.UpdateTags(list, true);
}
} // namespace

TEST(TagsContainer, ChipsAreReusedAndHiddenAndTheLastClickedTagIsForgotten)
{
    TfraTagsContainer frame(nullptr);
    frame.resize(300, 120);
    frame.show();
    EXPECT_EQ(frame.TagNormalBackColor, QColor(0x00, 0x87, 0xE1));
    EXPECT_EQ(frame.TagHoverBackColor, QColor(0x00, 0x6F, 0xB9));
    EXPECT_EQ(frame.TagNormalForeColor, QColor(Qt::white));
    EXPECT_EQ(frame.TagCloseButtonNormalForeColor, QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(frame.btnAddTag->pos(), QPoint(4, 4));

    ShowTags(frame, {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")});
    ASSERT_EQ(frame.Chips().size(), 3u);
    const std::vector<TQzTag*> first = frame.Chips();
    // Chips stand in tag order and the tag ids start at 1, so the chip at index 2 carries id 3.
    QTest::mouseClick(first[2], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(frame.LastClickedTagId(), 3);

    // A chip that stays does not forget the click; a hidden one does.
    QTest::mouseClick(first[1], Qt::LeftButton, {}, QPoint(5, 5));
    ShowTags(frame, {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")});
    EXPECT_EQ(frame.LastClickedTagId(), 2);
    QTest::mouseClick(first[2], Qt::LeftButton, {}, QPoint(5, 5));
    ShowTags(frame, {QStringLiteral("alpha"), QStringLiteral("beta")});
    // The same three pointers are still there although two tags remain: the spare chip is hidden
    // and kept. The number of chips can therefore exceed the number of tags, and VisibleChipCount
    // is the one that matches the tags.
    EXPECT_EQ(frame.Chips(), first);
    EXPECT_TRUE(first[2]->isHidden());
    EXPECT_EQ(frame.VisibleChipCount(), 2);
    EXPECT_EQ(frame.LastClickedTagId(), -1);

    ShowTags(frame, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    ASSERT_EQ(frame.Chips().size(), 4u);
    // The hidden third chip is taken into use again and a single new one is added for "d"; chips
    // are matched by position, as the names have all changed.
    EXPECT_TRUE(std::equal(first.begin(), first.end(), frame.Chips().begin()));
    EXPECT_EQ(frame.VisibleChipCount(), 4);
    // The link follows the last chip.
    const TQzTag* last = frame.Chips().back();
    // Whether the link lands beside the last chip or on a lower row depends on the text widths of
    // the font, so either is accepted.
    EXPECT_TRUE(frame.btnAddTag->x() > last->x() || frame.btnAddTag->y() > last->y());

    QStringList deleted;
    frame.OnTagDeleted = [&](TQzTag*, TStringTag* tag) { deleted << tag->FTagName; };
    QTest::mouseClick(frame.Chips()[1]->CloseButton, Qt::LeftButton);
    EXPECT_EQ(deleted, QStringList{QStringLiteral("b")});
    // Clicking the close button just reports the tag; whoever handles the callback has to remove
    // it and call UpdateTags with the new list.
    EXPECT_EQ(frame.VisibleChipCount(), 4) << "the frame removes nothing itself";

    frame.ClearTags();
    EXPECT_TRUE(frame.Chips().empty());
    EXPECT_EQ(frame.btnAddTag->pos(), QPoint(4, 4));
}

TEST_F(MetadataSidebarTest, AnItemWhoseRowCannotBeHadSaysSoAndTakesNoEdits)
{
    TfrmDocMetadata* bar = Sidebar();
    auto child = Node("Chapter/child.docx")->MetaData();
    ASSERT_TRUE(child);
    // Gives the page visible text first, so that notes left over from the previous item would be
    // noticed when the next one cannot be read.
    child->Notes = QStringLiteral("the child's notes");
    bar->HandleNewlySelectedFile(Node("Chapter/child.docx"));
    auto* page = dynamic_cast<TfrmMainDocMetadataSubpanel*>(bar->VisibleSubpanel());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->memNotes->toPlainText(), QStringLiteral("the child's notes"));
    // The folder's metadata file is damaged behind the program's back.
    ctx->MetadataDbMgr->DeleteFileMetadataFromCache(prj, P("Part/one.docx"));
    // The row leaves the cache and the database is closed before the file is overwritten.
    // Otherwise the row could still come from memory or through the open connection, and the
    // damage would go unnoticed.
    ctx->MetadataDbMgr->CloseMetadataDb(P("Part"), false);
    dir.write(QStringLiteral("Novel/Part/file.metad"), QByteArray(8192, '\x5a'));
    bar->HandleNewlySelectedFile(Node("Part/one.docx"));
    ASSERT_EQ(bar->VisibleSubpanel(), page);
    EXPECT_EQ(page->CurrentPath(), P("Part/one.docx"));
    // Not the previous item's notes, nor an empty page that drops what is typed.
    EXPECT_TRUE(page->memNotes->toPlainText().isEmpty());
    EXPECT_TRUE(page->memNotes->isReadOnly());
    // The message names the damaged file, and it sits in the placeholder, so it does not become
    // part of the notes.
    EXPECT_TRUE(page->memNotes->placeholderText().contains(P("Part/file.metad")))
        << page->memNotes->placeholderText().toStdString();
    // A readable item afterwards is editable again, without the message.
    bar->HandleNewlySelectedFile(Node("Chapter/child.docx"));
    // The child's row belongs to the Chapter folder, whose metadata file was not touched; the
    // damage is limited to Part.
    EXPECT_FALSE(page->memNotes->isReadOnly());
    EXPECT_TRUE(page->memNotes->placeholderText().isEmpty());
}

TEST_F(MetadataSidebarTest, AnyFileWhoseRowCannotBeHadSaysSoAndTakesNoEdits)
{
    TfrmDocMetadata* bar = Sidebar();
    auto before = Node("pic.pdf")->MetaData();
    ASSERT_TRUE(before);
    before->Notes = QStringLiteral("the picture's notes");
    bar->HandleNewlySelectedFile(Node("pic.pdf"));
    auto* page = qobject_cast<TfrmAnyFileMetadataSubpanel*>(bar->VisibleSubpanel());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->memNotes->toPlainText(), QStringLiteral("the picture's notes"));
    // The folder's metadata file is damaged behind the program's back.
    ctx->MetadataDbMgr->DeleteFileMetadataFromCache(prj, P("README"));
    ctx->MetadataDbMgr->CloseMetadataDb(prj, false);
    dir.write(QStringLiteral("Novel/file.metad"), QByteArray(8192, '\x5a'));
    bar->HandleNewlySelectedFile(Node("README"));
    ASSERT_EQ(bar->VisibleSubpanel(), page);
    EXPECT_EQ(page->CurrentPath(), P("README"));
    // This item's name, not the previous item's notes, and nothing typed that would be dropped.
    EXPECT_EQ(page->lblFileName->text(), QStringLiteral("README"));
    EXPECT_TRUE(page->memNotes->toPlainText().isEmpty());
    EXPECT_TRUE(page->memNotes->isReadOnly());
    // The status button changes the row as well, so locking the text box alone would not be
    // enough.
    EXPECT_FALSE(page->btnStatus->isEnabled());
    EXPECT_TRUE(page->memNotes->placeholderText().contains(P("file.metad")))
        << page->memNotes->placeholderText().toStdString();
    // A readable item afterwards is editable again, without the message.
    bar->HandleNewlySelectedFile(Node("pic.pdf"));
    EXPECT_FALSE(page->memNotes->isReadOnly());
    EXPECT_TRUE(page->memNotes->placeholderText().isEmpty());
    // pic.pdf shares the damaged file with README, yet its row is available because just README
    // was dropped from the cache. These notes were set in memory and not saved by the test, so
    // they cannot have come from the disk.
    EXPECT_EQ(page->memNotes->toPlainText(), QStringLiteral("the picture's notes"));
}

TEST_F(MetadataSidebarTest, APageOpenedOverASubpanelGoesBackToThePageBeforeIt)
{
    TfrmDocMetadata* bar = Sidebar();
    bar->HandleNewlySelectedFile(Node("pic.pdf"));
    TfrmBaseDocMetadataSubpanel* panel = bar->VisibleSubpanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetBackwardFormNavHistory().MaxNavItemCount(), 20);
    EXPECT_EQ(panel->GetForwardFormNavHistory().MaxNavItemCount(), 20);
    EXPECT_EQ(panel->GetCurrentActiveNavigatableForm(), nullptr);

    auto* general = new TfrmBase(panel, ctx.get(), nullptr, panel);
    auto* deeper = new TfrmBase(panel, ctx.get(), nullptr, panel);
    deeper->show();
    // A nested page finds the subpanel as its navigation host.
    EXPECT_EQ(deeper->GetNavigatableFormParent(), static_cast<INavigatableFormParent*>(panel));
    panel->NavigateToNewForm(general, QString());
    panel->NavigateToNewForm(deeper, QStringLiteral("web"));
    EXPECT_EQ(panel->GetCurrentActiveNavigatableForm(), deeper);
    // Opening the first page had no predecessor to remember; opening the second pushed the first,
    // hence one entry.
    EXPECT_EQ(panel->GetBackwardFormNavHistory().GetCount(), 1);
    // The call is made on the nested page, which passes it to the subpanel found as its navigation
    // host. Going back uses up the history entry and hides the page that was left.
    deeper->NavigateBack(false);
    EXPECT_EQ(panel->GetCurrentActiveNavigatableForm(), general);
    EXPECT_TRUE(deeper->isHidden());
    EXPECT_EQ(panel->GetBackwardFormNavHistory().GetCount(), 0);

    // The history keeps the last 20 pages.
    for (int i = 0; i < 25; ++i)
        panel->NavigateToNewForm(new TfrmBase(panel, ctx.get(), nullptr, panel), QString());
    // The loop opens 25 pages on top of the current one, which would leave 25 entries behind; the
    // limit of 20 drops the five oldest.
    EXPECT_EQ(panel->GetBackwardFormNavHistory().GetCount(), 20);
}

TEST_F(MetadataSidebarTest, TheStarButtonShowsAFullStarWhenStarredAndAnOutlinedOneWhenNot)
{
    TdmGlobal dm;
    // The stars are glyphs of this font. Without it the images could come out alike and the
    // comparisons would prove nothing.
    ASSERT_TRUE(dm.LoadIconFont());
    // QIcon has no comparison of its own, so the icons are rendered at one fixed size and compared
    // pixel by pixel.
    const auto image = [](const QIcon& icon) { return icon.pixmap(20, 20).toImage(); };
    const QImage starred = image(ViewIcons::Icon(ViewIcons::cStandardList, 21));
    const QImage notStarred = image(ViewIcons::Icon(ViewIcons::cStandardList, 66));
    const QImage neutral = image(ViewIcons::Icon(ViewIcons::cStandardList, 26)); // an index without a glyph
    ASSERT_FALSE(starred.isNull());
    // These checks guard the rest of the test: both stars must draw something and differ from each
    // other before the button's icon can be judged by them.
    EXPECT_NE(starred, neutral);
    EXPECT_NE(notStarred, neutral);
    EXPECT_NE(starred, notStarred);

    TfrmDocMetadata* bar = Sidebar();
    bar->HandleNewlySelectedFile(Node("pic.pdf"));
    auto* page = qobject_cast<TfrmAnyFileMetadataSubpanel*>(bar->VisibleSubpanel());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(image(page->btnStar->icon()), notStarred);
    page->btnStar->click();
    EXPECT_TRUE(Node("pic.pdf")->MetaData()->IsStarred);
    // The icon has to follow the row at once, without selecting the item again; the second click
    // then shows that the way back works too.
    EXPECT_EQ(image(page->btnStar->icon()), starred);
    page->btnStar->click();
    EXPECT_EQ(image(page->btnStar->icon()), notStarred);
}
