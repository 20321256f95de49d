// The outline on a real temporary project: the HTML snippets its cells and the cards paint, the
// tree helpers, the view with its columns and header, the selection kept in step with the
// workspace, metadata events, in-place editing with renames on disk, and the left-pane
// registration.

#include "../app/NullMainTabs.h"
#include "../workspace/ToastHost.h"
#include "app/App.h"
#include "app/AppConfig.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/AppBaseException.h"
#include "foundation/ParamManager.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzThreadPool.h"
#include "ui/QzChromePanel.h"
#include "ui/QzHtmlUtils.h"
#include "ui/QzMetadataChoosersU.h"
#include "ui/QzTagsChooserFormU.h"
#include "views/Views.h"
#include "workspace/AppHtmlDisplayUtils.h"
#include "views/outline/FolderEditor.h"
#include "views/outline/FolderTreeView.h"
#include "views/outline/FolderTreeviewUtils.h"
#include "views/outline/OutlineCellEditing.h"
#include "views/outline/OutlineCommands.h"
#include "views/outline/OutlineHoverButtons.h"
#include "views/outline/OutlineOptions.h"
#include "views/outline/OutlineMover.h"
#include "views/outline/ProjectOutlineLeftPaneView.h"
#include "workspace/BaseEditor.h"
#include "workspace/LeftPaneViews.h"
#include "workspace/MainTabs.h"
#include "workspace/ProjectWorkspaceInner.h"
#include "workspace/DocContent.h"
#include "workspace/FileSwitcher.h"
#include "workspace/ProjectWorkSpace.h"
#include "workspace/WorkspaceHooks.h"

#include "TestUtils.h"
#include "TestHost.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QToolButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QDrag>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QUuid>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using QuireTest::TToastHost;

using namespace OutlineColumns;

namespace {

/// QTest's key and mouse events count as the window system's, and some of them leave the
/// application believing a modifier or a button is still held (a modifier's release and QTest's
/// own pressed buttons report the old state), which the outline reads before it follows a
/// selection. Whatever test ran before, a release of each through a window of its own puts the
/// state back.
void releaseInputState()
{
    // A widget has no QWindow until its native window is created, which show() does. The two mouse
    // calls below address windowHandle(), so they would be handed a null window if they came
    // before it.
    QWidget sink;
    sink.resize(20, 20);
    sink.show();
    // The release names Shift, but it is reported with Qt::NoModifier, and that reported state is
    // what counts. So it also clears an Alt left over from an Alt+Up or Alt+Left key click, as the
    // tests do that call this function again after pressing such keys.
    QTest::keyRelease(&sink, Qt::Key_Shift, Qt::NoModifier);
    QTest::mouseRelease(sink.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    QTest::mouseMove(sink.windowHandle(), QPoint(2, 2));
}

/// A project of its own with its context and workspace: documents made by our engine, real
/// databases.
class OutlineTest : public ::testing::Test
{
protected:
    // The order of the steps matters. The host and the settings folder are set before the context
    // that uses them is built, and the files are on disk before the workspace, whose tree is
    // expected as soon as it is constructed. A test that writes more files later has to call
    // LoadProjectRootFSO() before node() can find them.
    void SetUp() override
    {
        releaseInputState();
        // The host is built on this fixture's toasts list, where tests read the messages shown to
        // the user. The list therefore has to outlive the host's use, which is why TearDown()
        // installs another host at its end.
        WorkspaceHooks::Install(std::make_shared<TToastHost>(toasts));
        // Settings of their own: what an earlier test of the process chose (a sort's scope) is not
        // this one's default.
        store.AppDataCompanyFolder = QStringLiteral("outline-") + QUuid::createUuid().toString(QUuid::Id128);
        ctx = std::make_unique<TAppContext>(QSize(1200, 800), &store);
        ctx->App = std::make_shared<TBaseAppImpl>(*ctx->GlobalEventBus, *ctx->ThreadPool);
        prj = dir.path();
        // These four documents and notes.txt are the five files that CalcFileCount() is checked
        // against. Part A has two children, Part B one and Empty none, and many expected counts,
        // indexes and name lists below rest on that shape, so an addition here changes them.
        for (const char* rel : {"Writings/Part A/one.docx", "Writings/Part A/two.docx", "Writings/Part B/three.docx",
                                "Writings/four.docx"})
            doc(QString::fromLatin1(rel));
        dir.write(QStringLiteral("Writings/notes.txt"), "x");
        QDir().mkpath(prj + QStringLiteral("/Writings/Empty"));
        QDir().mkpath(prj + QStringLiteral("/Trash"));
        ws = std::make_unique<TWorkSpaceContext>(prj, ctx->ProjectDbMgr.get());
        // A fatal failure in SetUp() makes the test framework skip the test's body but still run
        // TearDown(). The tests can therefore use the root without a check, and TearDown() must
        // cope with a view or workspace that was not made, which reset() on an empty pointer does.
        ASSERT_TRUE(ws->RootFso());
    }
    // Things go in the reverse order of their making. The view was given raw pointers to the
    // workspace and the context, and the workspace one to the context's database manager. The
    // database pool is drained before Shutdown(), so that work already queued is done while its
    // databases are still open.
    void TearDown() override
    {
        view.reset();
        ws.reset();
        ctx->DbThreadPool->WaitUntilIdle(5000);
        ctx->Shutdown(5000, 5);
        QzAppHost::Install(std::make_shared<TWorkspaceUiApplication>()); // no toast into a fixture gone
    }
    QString P(const QString& rel) const { return prj + u'/' + rel; }
    // Changes the disk alone; the project's tree learns of the document at its next load. The
    // parent folder is made first, so a path through folders that do not exist yet will do. EXPECT
    // is used because ASSERT can return from functions without a result only.
    QString doc(const QString& rel) const
    {
        QDir().mkpath(QzFileUtils::GetParentFolder(P(rel)));
        EXPECT_TRUE(TAppUtils::CreateBlankMainDocFile(P(rel))) << qPrintable(rel);
        return P(rel);
    }
    /// A folder of new documents, the project's tree loaded again with it; its node.
    TFileSysObjEx* folderOfDocs(const QString& rel, std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            doc(rel + u'/' + QString::fromLatin1(name));
        // The tree is read again from disk, so a node pointer taken before this call must not be
        // used after it. The node returned here is looked up in the new tree, and a caller that
        // holds others has to look them up again too.
        ws->LoadProjectRootFSO(true, true, true);
        return node(rel);
    }
    /// A folder tab as the window makes it (the middle pane's outliner of a folder), not yet opened.
    std::unique_ptr<TfrmFolderEditor> makeFolderTab()
    {
        // The editor class is found by its name in a registry, so the views have to be registered
        // before the look-up. The tab is then made through the same Create() entry that the
        // registry offers to the rest of the program, instead of by its constructor.
        Views::RegisterViews();
        const TEditorFormClass* cls = EditorFormRegistry::Find(QStringLiteral("TfrmFolderEditor"));
        EXPECT_TRUE(cls);
        if (!cls)
            return nullptr;
        TfrmBaseEditor* made = cls->Create(nullptr, ctx.get(), nullptr, ws.get(), nullptr);
        // The registry hands out the base type. If the cast fails, the unique_ptr returned below
        // is empty and would not own the form, so the form is deleted by hand. On success the
        // caller owns the tab and must let it go before the fixture's workspace, which a local
        // variable does.
        auto* tab = qobject_cast<TfrmFolderEditor*>(made);
        EXPECT_TRUE(tab);
        if (!tab)
            delete made;
        return std::unique_ptr<TfrmFolderEditor>(tab);
    }
    // The pointer is borrowed from the tree that the workspace holds, and it is good until that
    // tree is loaded again or the item is removed. An empty path stands for the project's root
    // itself. The result can be null, so tests check it where the path might not be there.
    TFileSysObjEx* node(const QString& rel) const
    {
        auto root = ws->RootFso();
        return rel.isEmpty() ? root.get() : root->FindByPath(P(rel), true);
    }
    // The pointer is borrowed: the shared pointer GetProjectDb() returns ends with this statement,
    // so the manager has to hold the database for as long as the result is used. Use it within one
    // expression or for a short while, and do not keep it across a Shutdown().
    TProjectDb* db() const { return ctx->ProjectDbMgr->GetProjectDb(prj, true).get(); }
    TfrmFolderTreeView* open(TFolderViewType type, const QString& rootRel,
                             TFileSelectorType sel = TFileSelectorType::dstMainNavOutline)
    {
        // The new form is built before reset() destroys the former one, so for a moment both
        // exist. OpenRootFolder() comes after that, when only the new one is left. Pointers to
        // rows or to the tree of the former view are dead once this returns.
        view.reset(TfrmBase::CreateForm<TfrmFolderTreeView>(type, nullptr, ctx.get(), nullptr, ws.get(), sel, false,
                                                            true, nullptr));
        view->resize(900, 600);
        view->OpenRootFolder(node(rootRel), QString(), false, false);
        return view.get();
    }

    QuireTest::TempDir dir;
    TParamManager store;
    std::unique_ptr<TAppContext> ctx;
    std::unique_ptr<TWorkSpaceContext> ws;
    std::unique_ptr<TfrmFolderTreeView> view;
    QString prj;
    // Members are destroyed from the last to the first: this list goes before the view, the
    // workspace and the context. A toast shown during that time would reach a dead list, hence the
    // other host that TearDown() installs. The settings store stands before the context, which was
    // given its address, and the folder on disk goes last.
    QStringList toasts;
};

} // namespace

// ---- HTML snippets -------------------------------------------------------------------------------

TEST(OutlineHtml, StyleSheetSizesFollowTheScreenAndScales)
{
    // Reads the sizes back out of the style sheet. For each selector it takes the first
    // "font-size: " after it, skips that text's 11 characters and reads up to "pt;". So "p {"
    // followed by "font-size: 10pt;" gives "10", and the six results are joined as
    // "10,10,11,10,9,9".
    auto sizes = [](const QString& css) {
        QStringList out;
        for (const char* sel : {"p {", "p.title {", "p.bigTitle {", "p.cardSynopsis {", ".tag {", ".notes {"}) {
            const int at = css.indexOf(QLatin1String(sel));
            const int fs = css.indexOf(QLatin1String("font-size: "), at) + 11;
            out << css.mid(fs, css.indexOf(QLatin1String("pt;"), fs) - fs);
        }
        return out.join(u',');
    };
    const TBaseUiThemeProvider theme;
    EXPECT_EQ(sizes(TAppHtmlDisplayUtils::GetCssStylesForHtmlPainting(96, &theme, 1.0, 1.0)),
              QStringLiteral("10,10,11,10,9,9"));
    // Scales of 0 and -2 give the same six sizes as 1.0, so a scale that was not set or makes no
    // sense leaves the text readable instead of shrinking it to nothing.
    EXPECT_EQ(sizes(TAppHtmlDisplayUtils::GetCssStylesForHtmlPainting(96, &theme, 0, -2)),
              QStringLiteral("10,10,11,10,9,9"));
    EXPECT_EQ(sizes(TAppHtmlDisplayUtils::GetCssStylesForHtmlPainting(120, &theme, 1.0, 1.0)),
              QStringLiteral("12,12,14,12,11,11"));
    // Only the first of the two scales is raised here, and all six sizes grow with it: 10 becomes
    // 15, 11 becomes 16 and 9 becomes 13. The sizes come out as whole points.
    EXPECT_EQ(sizes(TAppHtmlDisplayUtils::GetCssStylesForHtmlPainting(96, &theme, 1.5, 1.0)),
              QStringLiteral("15,15,16,15,13,13"));
    const QString css = TAppHtmlDisplayUtils::GetCssStylesForHtmlPainting(96, &theme, 1.0, 1.0);
    EXPECT_FALSE(css.contains(QLatin1String("{{")));
    EXPECT_TRUE(css.contains(QStringLiteral("background-color: ") + theme.GetTagBackColorHtml()));
    EXPECT_TRUE(css.contains(QLatin1String("\r\n")));
    // The rules keep their order.
    EXPECT_LT(css.indexOf(QLatin1String("p.cardSynopsis")), css.indexOf(QLatin1String(".grayText")));
    // Order is part of the result, because among CSS rules of equal weight the later one wins.
    // Moving a rule in the sheet can change how a cell looks although no rule's text changed.
    EXPECT_LT(css.indexOf(QLatin1String(".tag img")), css.indexOf(QLatin1String(".keepInSameLine")));
}

// Checks the snippet builders one at a time on a bare TSQLFileMeta, with no project behind it. The
// same record is filled step by step, so the order of the statements matters: the word count and
// the star are first asked for while unset, to see that they give an empty string, and then again
// once set.
TEST(OutlineHtml, HighlightCardTextAndCounts)
{
    // Matching ignores letter case, and the highlighted text takes the spelling of the filter, not
    // of the source: "Intro" and "INTRO" both come out as "intro".
    EXPECT_EQ(TAppHtmlDisplayUtils::HighlightMatchingText(QStringLiteral("intro"), QStringLiteral("Intro and INTRO")),
              QStringLiteral("<span style=\"color: red\">intro</span> and <span style=\"color: red\">intro</span>"));
    EXPECT_EQ(TAppHtmlDisplayUtils::HighlightMatchingText(QString(), QStringLiteral("x")), QStringLiteral("x"));

    TSQLFileMeta meta;
    EXPECT_EQ(TAppHtmlDisplayUtils::GetHtmlForCardSynopsis(&meta, nullptr, TDocPropType::dptSynopsis),
              QStringLiteral("<p class=\"cardSynopsis\"></p>"));
    // A text with both a "<" and a "&" shows that the escaping runs once. Escaping the ampersand
    // after the bracket would turn "&lt;" into "&amp;lt;" and the card would show the markup.
    meta.PageDescription = QStringLiteral("a < b & c");
    meta.Notes = QStringLiteral("note");
    EXPECT_EQ(TAppHtmlDisplayUtils::GetHtmlForCardSynopsis(&meta, nullptr, TDocPropType::dptSynopsis),
              QStringLiteral("<p class=\"cardSynopsis\">a &lt; b &amp; c</p>"));
    EXPECT_EQ(TAppHtmlDisplayUtils::GetHtmlForCardSynopsis(&meta, nullptr, TDocPropType::dptNotes),
              QStringLiteral("<p class=\"cardSynopsis\">note</p>"));
    EXPECT_EQ(TAppHtmlDisplayUtils::GetHtmlForWordCount(&meta), QString());
    meta.WordCount = 120;
    EXPECT_TRUE(TAppHtmlDisplayUtils::GetHtmlForWordCount(&meta).contains(QLatin1String(">(120)</span>")));
    EXPECT_EQ(TAppHtmlDisplayUtils::GetHtmlForStarIcon(&meta), QString());
    meta.IsStarred = true;
    EXPECT_EQ(TAppHtmlDisplayUtils::GetHtmlForStarIcon(&meta),
              QStringLiteral("<img style=\"vertical-align: middle\" src=\"/ImageList/Standard/21\">"));
    EXPECT_EQ(
        TAppHtmlDisplayUtils::GetHtmlFor_TagWithIcon(QStringLiteral("<x>"), QStringLiteral("Status"), 4, false, false),
        QStringLiteral("<span class=\"tag\"><img src=\"/ImageList/Status/4\">&lt;x&gt;</span>"));
    EXPECT_EQ(TAppHtmlDisplayUtils::ForQtRichText(QStringLiteral("<b><strike>a</strike></b>")),
              QStringLiteral("<b><s>a</s></b>"));
    EXPECT_EQ(TAppHtmlDisplayUtils::ForQtRichText(
                  QStringLiteral("<span class=\"tag\">Done</span><span class=\"tag\">winter</span>")),
              QStringLiteral("<span class=\"tag\">Done</span>&nbsp;<span class=\"tag\">winter</span>"))
        << "chips keep a gap the renderer would drop";
    // What follows a title on its line stays on that line (the renderer has no inline blocks).
    const QString wrapOpen = QStringLiteral("<div style=\"margin: 0px 0px 2px 0px;\" class=\"keepInSameLine\">");
    EXPECT_EQ(TAppHtmlDisplayUtils::ForQtRichText(wrapOpen
                                                  + QStringLiteral("<p class=\"title\">Drafts</p> <span "
                                                                   "class=\"silverText\">(1)</span></div>")),
              wrapOpen + QStringLiteral("<p class=\"title\">Drafts <span class=\"silverText\">(1)</span></p></div>"));
    // A title with nothing behind it in its wrapper must come back unchanged: the rewriting that
    // pulls the following text into the title's paragraph applies only when there is such text.
    const QString alone = wrapOpen + QStringLiteral("<p class=\"title\">Plan</p></div>");
    EXPECT_EQ(TAppHtmlDisplayUtils::ForQtRichText(alone), alone);
}

// Builds the name cell for real files, because the builder needs a node and the project's
// database. The cell is a fixed wrapper around a title paragraph, so the table lists just the
// inside. The extension is dropped when it matches the main document's, whatever its case
// (Intro.DOCX gives "Intro"), and is otherwise appended in grey.
TEST_F(OutlineTest, NameCellTable)
{
    doc(QStringLiteral("Writings/Intro.DOCX"));
    dir.write(QStringLiteral("Writings/Intro.txt"), "x");
    dir.write(QStringLiteral("Writings/a<b>&c.txt"), "x");
    ws->LoadProjectRootFSO(true, true, true);
    const QString wrapOpen = QStringLiteral("<div style=\"margin: 0px 0px 2px 0px;\" class=\"keepInSameLine\">");
    // The metadata record is made fresh for each row, so a case cannot inherit another's state.
    // Being excluded from publishing strikes the name out, being open makes it bold, and with both
    // the bold tag is the outer one. The four flags at the end stay fixed; the folder check below
    // turns the last one on to get the child count.
    auto cell = [&](const QString& rel, bool open, const QString& filter, bool excluded) {
        TFileSysObjEx* f = node(rel);
        EXPECT_TRUE(f) << qPrintable(rel);
        TSQLFileMeta meta;
        meta.IncludedInPublishing = !excluded;
        return TAppHtmlDisplayUtils::BuildFileNameColumn(db(), QStringLiteral(".docx"), open, filter, &meta, f, true,
                                                         false, false, false);
    };
    struct TCase
    {
        const char* Rel;
        bool Open;
        const char* Filter;
        bool Excluded;
        const char* Inner;
    };
    // {G} stands for the kit's grey span around ".txt".
    const TCase cases[] = {
        {"Writings/Intro.txt", false, "", false, "<p class=\"title\">Intro{G}</p>"},
        {"Writings/Intro.DOCX", false, "", false, "<p class=\"title\">Intro</p>"},
        {"Writings/Intro.DOCX", true, "", true, "<p class=\"title\"><b><strike>Intro</strike></b></p>"},
        {"Writings/Intro.DOCX", false, "intro", false,
         "<p class=\"title\"><span style=\"color: red\">intro</span></p>"},
        {"Writings/a<b>&c.txt", false, "<b", false,
         "<p class=\"title\">a<span style=\"color: red\">&lt;b</span>&gt;&amp;c{G}</p>"},
    };
    // The grey span is taken from the same helper the cell uses, so the table does not break when
    // that markup changes. In the last case the filter "<b" is matched against the plain name
    // a<b>&c and the pieces are escaped afterwards. Escaping first would leave no "<b" to find.
    const QString gray = TQzHtmlUtils::WrapAsGraySpan(QStringLiteral(".txt"));
    for (const TCase& c : cases) {
        QString expected = QString::fromUtf8(c.Inner);
        expected.replace(QStringLiteral("{G}"), gray);
        EXPECT_EQ(cell(QString::fromUtf8(c.Rel), c.Open, QString::fromUtf8(c.Filter), c.Excluded),
                  wrapOpen + expected + QStringLiteral("</div>"))
            << c.Rel << " " << c.Filter;
    }
    EXPECT_EQ(TAppHtmlDisplayUtils::BuildFileNameColumn(nullptr, QStringLiteral(".docx"), false, QString(), nullptr,
                                                        node(QStringLiteral("Writings/four.docx")), true, false, false,
                                                        false),
              QString())
        << "no project database, no cell";
    // A folder shows its number of children in silver.
    EXPECT_TRUE(TAppHtmlDisplayUtils::BuildFileNameColumn(db(), QStringLiteral(".docx"), false, QString(), nullptr,
                                                          node(QStringLiteral("Writings/Part A")), true, false, false,
                                                          true)
                    .contains(QLatin1String(" <span class=\"silverText\">(2)</span>")));
}

TEST_F(OutlineTest, ChipsAndTheMetadataLineEscapeUserText)
{
    // The status, synopsis, notes and tag are set on the item's record in memory, and the builders
    // are then called with that record. The tag goes through the database first, because a record
    // refers to a tag by the ID the database gave it, and an ID of 0 or less would mean that no
    // tag was made.
    TFileSysObjEx* four = node(QStringLiteral("Writings/four.docx"));
    ASSERT_TRUE(four);
    auto meta = four->MetaData();
    ASSERT_TRUE(meta);
    meta->StatusId = 5; // "Done"
    meta->PageDescription = QStringLiteral("<i>plot</i>");
    meta->Notes = QStringLiteral("fix & check");
    auto tag = db()->AddNewTag(QStringLiteral("<red>"));
    ASSERT_TRUE(tag && tag->ID > 0);
    meta->TryAddTag(tag->ID, tag->TagName);
    const QString status = TAppHtmlDisplayUtils::GetHtmlForStatusIcon(db(), meta.get(), false);
    // Only the two ends of the chip are checked, so the number of the status icon in the middle is
    // left open.
    EXPECT_TRUE(status.startsWith(QLatin1String("<span class=\"tag\"><img src=\"/ImageList/Status/")))
        << qPrintable(status);
    EXPECT_TRUE(status.endsWith(QLatin1String(">Done</span>"))) << qPrintable(status);
    EXPECT_EQ(TAppHtmlDisplayUtils::GetHtmlForTags(db(), meta.get(), false, false),
              QStringLiteral("<span class=\"tag\">&lt;red&gt;</span>"));
    const QString line = TAppHtmlDisplayUtils::BuildAllMetadataColumn(db(), meta.get(), four);
    EXPECT_TRUE(line.contains(QLatin1String(" <span class=\"columnSynopsis\">&lt;i&gt;plot&lt;/i&gt;</span>")));
    EXPECT_TRUE(
        line.contains(QLatin1String("&nbsp; &nbsp;<span class=\"notes\"><b>Notes</b>: fix &amp; check</span>")));
    // The metadata line has a fixed order: the status, then the tags, then the synopsis. The two
    // comparisons of positions pin it without depending on the markup in between.
    EXPECT_LT(line.indexOf(QLatin1String("Done")), line.indexOf(QLatin1String("&lt;red&gt;")));
    EXPECT_LT(line.indexOf(QLatin1String("&lt;red&gt;")), line.indexOf(QLatin1String("columnSynopsis")));
    EXPECT_EQ(TAppHtmlDisplayUtils::BuildAllMetadataColumn(nullptr, meta.get(), four), QString());
}

// ---- tree helpers -----------------------------------------------------------------------------

TEST_F(OutlineTest, TreeHelpersFindSelectAndPrune)
{
    // Two names that differ in letter case alone need a case-sensitive file system. Elsewhere the
    // second document would land on the first, there would be one row, and the check that the two
    // rows differ would fail.
    doc(QStringLiteral("Writings/A.docx"));
    doc(QStringLiteral("Writings/a.docx"));
    // A sibling whose name begins with another's: the search goes down the folder whose path leads
    // to the one asked for, never into "Part A" for "Part AB/five.docx".
    doc(QStringLiteral("Writings/Part AB/five.docx"));
    ws->LoadProjectRootFSO(true, true, true);
    TfrmFolderTreeView* v = open(TFolderViewType::fvtMetadataAsOneColumn, QStringLiteral("Writings"));
    TQzStringTree* t = v->treeOutline;
    // Names are case-sensitive: each spelling finds its own row, and a path is never a prefix match.
    PVirtualNode upper = TFolderTreeviewUtils::FindNodeByFilePath(t, P(QStringLiteral("Writings/A.docx")));
    PVirtualNode lower = TFolderTreeviewUtils::FindNodeByFilePath(t, P(QStringLiteral("Writings/a.docx")));
    ASSERT_TRUE(upper && lower);
    EXPECT_NE(upper, lower);
    EXPECT_EQ(TFolderTreeviewUtils::FsoOf(lower)->NameWithExt(), QStringLiteral("a.docx"));
    EXPECT_EQ(TFolderTreeviewUtils::FindNodeByFilePath(t, P(QStringLiteral("Writings/Part"))), nullptr);
    // Rows inside collapsed folders are found too, each under its own folder.
    for (const char* rel : {"Writings/Part A/two.docx", "Writings/Part AB/five.docx", "Writings/Part AB"}) {
        const PVirtualNode n = TFolderTreeviewUtils::FindNodeByFilePath(t, P(QString::fromLatin1(rel)));
        ASSERT_TRUE(n) << rel;
        EXPECT_EQ(TFolderTreeviewUtils::FsoOf(n)->FullPath(), P(QString::fromLatin1(rel)));
    }
    // five.docx exists under Part AB only, so a search that took "Part A" as a prefix would find
    // it here by mistake. The next check goes one step beyond a document: the search must not stop
    // at two.docx and return it for a longer path.
    EXPECT_EQ(TFolderTreeviewUtils::FindNodeByFilePath(t, P(QStringLiteral("Writings/Part A/five.docx"))), nullptr);
    EXPECT_EQ(TFolderTreeviewUtils::FindNodeByFilePath(t, P(QStringLiteral("Writings/Part A/two.docx/x"))), nullptr);

    // SelectNodeByPath() reports whether the focus changed. The first call moves it and returns
    // true. The same path again returns false, since the row already has the focus, and so does a
    // path without a row, which leaves the focus and the selection as they were.
    EXPECT_TRUE(TFolderTreeviewUtils::SelectNodeByPath(t, P(QStringLiteral("Writings/a.docx"))));
    EXPECT_EQ(t->FocusedNode(), lower);
    EXPECT_FALSE(TFolderTreeviewUtils::SelectNodeByPath(t, P(QStringLiteral("Writings/a.docx"))));
    EXPECT_FALSE(TFolderTreeviewUtils::SelectNodeByPath(t, P(QStringLiteral("Writings/none.docx"))));
    EXPECT_EQ(t->FocusedNode(), lower);
    EXPECT_EQ(t->SelectedCount(), 1);
    TFileSysObjEx* sel = nullptr;
    // The row selected second stands earlier in the tree. GetSelectedFileSysObj() has to return it
    // all the same, which shows that it goes by tree order and not by the order of selecting.
    t->SetSelected(upper, true);
    ASSERT_TRUE(TFolderTreeviewUtils::GetSelectedFileSysObj(t, sel));
    EXPECT_EQ(sel, TFolderTreeviewUtils::FsoOf(upper)) << "the first in tree order";

    PVirtualNode partA = v->GetNodeByFullPath(P(QStringLiteral("Writings/Part A")));
    // The list holds one row twice and a null entry on purpose. Removing by path takes out both
    // copies, leaving {partA, upper, null}. Leaving out folders then gives {upper, null}, and
    // leaving out files gives {null}. Null entries pass through each step, so callers must expect
    // them.
    TQzPVirtualNodeList list{lower, partA, upper, lower, nullptr};
    TFolderTreeviewUtils::RemoveTreeNodesByFilePath(list, t, P(QStringLiteral("Writings/a.docx")));
    EXPECT_EQ(list, (TQzPVirtualNodeList{partA, upper, nullptr}));
    TFolderTreeviewUtils::RemoveTreeNodesByFileSysObjType(list, t, false, true);
    EXPECT_EQ(list, (TQzPVirtualNodeList{upper, nullptr}));
    TFolderTreeviewUtils::RemoveTreeNodesByFileSysObjType(list, t, true, false);
    EXPECT_EQ(list, (TQzPVirtualNodeList{nullptr}));
    EXPECT_TRUE(v->GetNodeByFullPath(P(QStringLiteral("Writings/a.docx")))) << "the tree keeps its rows";
}

// ---- the view -------------------------------------------------------------------------------------

TEST_F(OutlineTest, ViewShowsTheRootsChildrenWithItsColumns)
{
    TfrmFolderTreeView* v = open(TFolderViewType::fvtMetadataAsOneColumn, QStringLiteral("Writings"));
    TQzStringTree* t = v->treeOutline;
    EXPECT_EQ(t->Model()->columnCount(), colCount);
    EXPECT_EQ(t->Model()->headerData(colWords, Qt::Horizontal).toString(), QStringLiteral("Words/Target"));
    for (int c = 0; c < colCount; ++c)
        EXPECT_EQ(t->isColumnHidden(c), !(c == colStar || c == colFileName || c == colMetadata || c == colModified))
            << c;
    // Top rows: the children of the root, in the tree's order; a folder's rows below it.
    PVirtualNode root = t->RootNode();
    TFileSysObjEx* writings = node(QStringLiteral("Writings"));
    // The equal count is asserted first, since the loop below uses one index for the rows and for
    // the tree's children. The rows are then compared by node pointer, so a row with the right
    // name but an old node would be noticed.
    ASSERT_EQ(root->ChildCount(), writings->GetChildrenCount(false));
    for (int i = 0; i < root->ChildCount(); ++i)
        EXPECT_EQ(TFolderTreeviewUtils::FsoOf(root->Child(i)), writings->ChildrenEx()->Items(i));
    // The five are one, two, three and four.docx and notes.txt. Folders do not count, and files
    // inside folders that are still collapsed do.
    EXPECT_EQ(v->CalcFileCount(), 5);
    PVirtualNode one = v->GetNodeByFullPath(P(QStringLiteral("Writings/Part A/one.docx")));
    ASSERT_TRUE(one);
    EXPECT_EQ(v->CellText(one, colFileName), QStringLiteral("one.docx"));
    const QString html = t->Model()->data(t->IndexOf(one, colFileName), QzHtmlRole).toString();
    Q_UNUSED(html);
    // `handled` tells the painter who draws the cell. It comes back true for the name, which the
    // view supplies as HTML, and false for the modified date, which is drawn from CellText()
    // instead. Hence the plain text must not be empty there.
    bool handled = false;
    EXPECT_TRUE(v->GetHtmlForCell(one, colFileName, handled, false).contains(QLatin1String("<p class=\"title\">one")));
    EXPECT_TRUE(handled);
    v->GetHtmlForCell(one, colModified, handled, false);
    EXPECT_FALSE(handled);
    EXPECT_FALSE(v->CellText(one, colModified).isEmpty());
    // An empty folder as root: no rows and the message.
    v->OpenRootFolder(node(QStringLiteral("Writings/Empty")), QString(), false, false);
    EXPECT_EQ(t->RootNode()->ChildCount(), 0);
    EXPECT_EQ(t->EmptyListMessage(), QStringLiteral("No child-documents, double click to add new..."));
}

// The outline takes names and dates from the file system and only decorates them with metadata.
// With the metadata database unreadable a node's MetaData() is null, and the cells must still be
// built. The test closes the project fully, cuts the database file, and opens the project again in
// a new context over the same settings.
TEST_F(OutlineTest, ADamagedFolderDatabaseLeavesItsRowsNamedAndTheOthersWhole)
{
    // The project's databases as a first open made them; then, with the project closed, the
    // metadata file of the site root (which holds the rows of its documents and folders) is cut
    // short, as a full disk or a crash may leave it.
    ASSERT_NE(node(QStringLiteral("Writings/Part B/three.docx"))->MetaData(), nullptr);
    // The same order as in TearDown(): the workspace goes, the pool runs dry and the context shuts
    // down. An open connection or a queued write could otherwise bring the file back to its full
    // state after the cut.
    ws.reset();
    ctx->DbThreadPool->WaitUntilIdle(5000);
    ctx->Shutdown(5000, 5);
    const QString damaged = P(QStringLiteral("Writings/file.metad"));
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The file has to be longer than the length it is cut to. On a shorter one resize() would
    // extend it instead, and the test would not have made the damage it is about.
    ASSERT_GT(f.size(), 2000);
    ASSERT_TRUE(f.resize(2000));
    f.close();
    ctx = std::make_unique<TAppContext>(QSize(1200, 800), &store);
    ctx->App = std::make_shared<TBaseAppImpl>(*ctx->GlobalEventBus, *ctx->ThreadPool);
    ws = std::make_unique<TWorkSpaceContext>(prj, ctx->ProjectDbMgr.get());
    ASSERT_TRUE(ws->RootFso());

    TfrmFolderTreeView* v = open(TFolderViewType::fvtMetadataAsOneColumn, QStringLiteral("Writings"));
    // Confirms that the damage took effect. If the row could still be read, the checks below would
    // pass without showing anything about a missing record.
    ASSERT_EQ(node(QStringLiteral("Writings/four.docx"))->MetaData(), nullptr) << "its row cannot be had";
    struct Row
    {
        const char* Rel;
        const char* Name;
    } rows[] = {{"Writings/four.docx", "four"}, {"Writings/Part A", "Part A"}, {"Writings/Part B/three.docx", "three"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Rel);
        PVirtualNode n = v->GetNodeByFullPath(P(QString::fromLatin1(r.Rel)));
        ASSERT_TRUE(n);
        EXPECT_TRUE(v->CellText(n, colFileName).startsWith(QString::fromLatin1(r.Name)));
        bool handled = false;
        EXPECT_TRUE(v->GetHtmlForCell(n, colFileName, handled, false)
                        .contains(QStringLiteral("<p class=\"title\">") + QString::fromLatin1(r.Name)));
        EXPECT_FALSE(v->CellText(n, colModified).isEmpty());
    }
    EXPECT_EQ(v->CalcFileCount(), 5);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.size(), 2000) << "the damaged file is left as it is";
}

// The menu's captions are compared as a list, with a star added to the checked ones, so their
// order and their state are checked at once. Afterwards the header is dragged about by
// moveSection() and the view has to put the name column back, because its place is fixed for the
// user.
TEST_F(OutlineTest, HeaderMenuOffersFourColumnsAndTheNameStaysSecond)
{
    TfrmFolderTreeView* v = open(TFolderViewType::fvtMetadataAsOneColumn, QStringLiteral("Writings"));
    // The menu is built without a parent, so the test owns it and frees it through the unique_ptr.
    std::unique_ptr<QMenu> menu(v->BuildHeaderMenu(nullptr));
    QStringList caps;
    for (QAction* a : menu->actions())
        caps << a->text() + (a->isChecked() ? QStringLiteral("*") : QString());
    EXPECT_EQ(caps,
              (QStringList{QStringLiteral("Words/Target"), QStringLiteral("Chars/Target"),
                           QStringLiteral("Pages/Target"), QStringLiteral("Modified*")}));
    menu->actions().at(0)->trigger();
    EXPECT_FALSE(v->treeOutline->isColumnHidden(colWords));

    QHeaderView* h = v->treeOutline->header();
    h->moveSection(h->visualIndex(colFileName), 4);
    EXPECT_EQ(h->visualIndex(colFileName), colFileName);
    // Here the name column is not the one being moved: another column is put in its place, which
    // would push it aside. The view has to restore the order in this case too, and the star column
    // must be where it was as well.
    h->moveSection(h->visualIndex(colModified), 1);
    EXPECT_EQ(h->visualIndex(colFileName), colFileName);
    EXPECT_EQ(h->visualIndex(colStar), colStar);

    // The layout went to the project's database (the resizes' save, still waiting, when the view
    // goes); a new view of the table kind takes columns 0, 1, 6, 7 and 17 from it.
    h->resizeSection(colWords, 77);
    h->resizeSection(colMetadata, 222);
    view.reset();
    TfrmFolderTreeView* again = open(TFolderViewType::fvtMetadataAsOneColumn, QStringLiteral("Writings"));
    EXPECT_FALSE(again->treeOutline->isColumnHidden(colWords));
    EXPECT_EQ(again->treeOutline->columnWidth(colWords), 77);
    EXPECT_EQ(again->treeOutline->header()->visualIndex(colFileName), colFileName);
}

// Saving waits until the resizes have come to rest, with the closing of the view as the second
// occasion. The signal ColumnLayoutSaved is counted to tell the two apart, and each width is read
// back through a newly opened view, which gets it from the project's database and not from the old
// header.
TEST_F(OutlineTest, ColumnWidthsAreSavedOnceTheResizesSettleAndWhenTheViewGoes)
{
    TfrmFolderTreeView* v = open(TFolderViewType::fvtMetadataAsOneColumn, QStringLiteral("Writings"));
    int saves = 0;
    QObject::connect(v, &TfrmFolderTreeView::ColumnLayoutSaved, v, [&saves] { ++saves; });
    // A window's layout passes resize a column again and again: one save, of the last width.
    for (int w : {90, 110, 130, 150})
        v->treeOutline->header()->resizeSection(colModified, w);
    // The four resizes ran without a turn of the event loop, so a save that waits cannot have
    // happened yet. A count above zero would mean that each resize writes on its own.
    EXPECT_EQ(saves, 0);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return saves > 0; }, 60000));
    EXPECT_EQ(saves, 1);
    v = open(TFolderViewType::fvtMetadataAsOneColumn, QStringLiteral("Writings"));
    EXPECT_EQ(v->treeOutline->columnWidth(colModified), 150);

    // A resize just before the view goes is saved as it goes.
    v->treeOutline->header()->resizeSection(colModified, 170);
    // The view is destroyed before any pending save could come due, so the 170 read back by the
    // next view can have been written only on the way out. Resetting explicitly also makes sure
    // that write is over before a new view is built.
    view.reset();
    v = open(TFolderViewType::fvtMetadataAsOneColumn, QStringLiteral("Writings"));
    EXPECT_EQ(v->treeOutline->columnWidth(colModified), 170);

    // While the project's database writes in a transaction of another thread (the records an open
    // writes, say): the save does not hold the view until it ends, and the width is kept.
    const std::shared_ptr<TProjectDb> db = ctx->ProjectDbMgr->GetProjectDb(prj, false);
    ASSERT_TRUE(db);
    // Three pieces keep the two threads in step. The promise tells the test that the transaction
    // has begun, or that it could not; `release` tells the other thread to finish; and `ended`
    // records that it is about to commit. Without the promise the resize might come before the
    // transaction and prove nothing.
    std::promise<bool> begun;
    std::atomic<bool> release{false};
    std::atomic<bool> ended{false};
    std::thread other([&] {
        const bool has = db->TransactionBeginWait();
        begun.set_value(has);
        if (!has)
            return;
        // A bound against a hang: the save comes long before it.
        QElapsedTimer held;
        held.start();
        while (!release && held.elapsed() < 60000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Set before Commit(), not after. A save that was blocked by the transaction can only go
        // on once the commit is done, and by then this flag is already true, so heldAtSave comes
        // out false and the test fails as it should. With the two lines swapped such a save could
        // slip in between and pass.
        ended = true;
        db->Commit();
    });
    ASSERT_TRUE(begun.get_future().get());
    saves = 0;
    bool heldAtSave = false;
    QObject::connect(v, &TfrmFolderTreeView::ColumnLayoutSaved, v, [&] {
        ++saves;
        heldAtSave = !ended;
    });
    v->treeOutline->header()->resizeSection(colModified, 190);
    // The outcome is kept and asserted only after the join. An ASSERT here would leave the
    // function with the thread still running, and destroying a joinable std::thread ends the whole
    // process.
    const bool came = QuireTest::waitUntil([&] { return saves > 0; }, 60000);
    release = true; // the other thread ends either way
    other.join();
    ASSERT_TRUE(came);
    EXPECT_TRUE(heldAtSave);
    view.reset();
    v = open(TFolderViewType::fvtMetadataAsOneColumn, QStringLiteral("Writings"));
    EXPECT_EQ(v->treeOutline->columnWidth(colModified), 190);
}

// Opened at the project's root as the single-column tree. The selector type given with a selection
// says which view made it, and the outline decides by it whether to open the closed folders above
// the row: not for the corkboard, but for the group-by view. In both cases the row becomes the
// selected one.
TEST_F(OutlineTest, SelectionFollowsTheWorkspaceAndCollapsedFoldersOpenOnlyForNavigators)
{
    TfrmFolderTreeView* v = open(TFolderViewType::fvtSingleColumnTree, QString());
    TQzStringTree* t = v->treeOutline;
    const QString two = P(QStringLiteral("Writings/Part A/two.docx"));
    PVirtualNode partA = v->GetNodeByFullPath(P(QStringLiteral("Writings/Part A")));
    PVirtualNode writings = v->GetNodeByFullPath(P(QStringLiteral("Writings")));
    ASSERT_TRUE(partA && writings);
    ASSERT_FALSE(t->IsNodeExpanded(writings)) << "the project's own outline restores no expansion";

    // Counts each announced selection on the workspace's own bus. The two calls below announce one
    // each. If the outline answered a selection it merely follows with one of its own, the count
    // would exceed 2, and two views could go on answering each other.
    int posted = 0;
    TQzEventBus* bus = TAppUtils::WorkspaceBusOf(ws.get());
    ASSERT_TRUE(bus);
    auto sub = bus->Subscribe<TEventDocSelected>(this, [&](TEventDocSelected&) { ++posted; });

    // The corkboard selects: the row follows, its folders stay closed.
    TAppUtils::SelectFSOInWorkspace(*ws, two, nullptr, TFileSelectorType::dstCorkboardView, false);
    EXPECT_EQ(v->GetSelectedFilePath(), two);
    EXPECT_FALSE(t->IsNodeExpanded(partA));
    // A group-by view selects another: the outline opens the folders to show it.
    const QString three = P(QStringLiteral("Writings/Part B/three.docx"));
    TAppUtils::SelectFSOInWorkspace(*ws, three, nullptr, TFileSelectorType::dstGroupByStatusView, false);
    EXPECT_EQ(v->GetSelectedFilePath(), three);
    EXPECT_TRUE(t->IsNodeExpanded(v->GetNodeByFullPath(P(QStringLiteral("Writings/Part B")))));
    EXPECT_EQ(posted, 2) << "following a selection posts nothing back";

    // The user picks a row: the workspace follows, with the outline's own selector.
    TFileSelectorType seen = TFileSelectorType::dstUndefined;
    auto sub2 = bus->Subscribe<TEventDocSelected>(this, [&](TEventDocSelected& e) { seen = e.SelectorType; });
    t->SetSelectedFocusedNode(v->GetNodeByFullPath(P(QStringLiteral("Writings/four.docx"))), false);
    // The workspace may take over the picked row later than the call that selects it, so the test
    // waits for it. The selector is read afterwards, when the event that carried it has gone
    // through.
    ASSERT_TRUE(QuireTest::waitUntil(
        [&] { return ws->GetSingleSelectedFilePath() == P(QStringLiteral("Writings/four.docx")); }));
    EXPECT_EQ(seen, TFileSelectorType::dstMainNavOutline);
}

// Two counters on the model tell a repaint from a rebuild: dataChanged for this one row, and
// modelReset for the whole tree. Comparing the row pointer before and after the save is a second
// proof, since a rebuilt tree would have made a new row for the same document.
TEST_F(OutlineTest, MetadataEventsRepaintOneRowAndStructureEventsRebuildOnlyTheirProject)
{
    TfrmFolderTreeView* v = open(TFolderViewType::fvtMetadataAsOneColumn, QStringLiteral("Writings"));
    TQzStringTree* t = v->treeOutline;
    PVirtualNode four = v->GetNodeByFullPath(P(QStringLiteral("Writings/four.docx")));
    ASSERT_TRUE(four);
    int resets = 0, changed = 0;
    QObject::connect(t->Model(), &QAbstractItemModel::modelReset, t, [&] { ++resets; });
    QObject::connect(t->Model(), &QAbstractItemModel::dataChanged, t,
                     [&](const QModelIndex& a, const QModelIndex&) { changed += t->NodeOf(a) == four; });
    auto meta = node(QStringLiteral("Writings/four.docx"))->MetaData();
    meta->PageTitle = QStringLiteral("Four");
    ASSERT_TRUE(TAppUtils::SaveFileMetadata(*ctx, prj, P(QStringLiteral("Writings/four.docx")), meta.get(),
                                            QStringLiteral("PageTitle"), false, true, true, nullptr));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return changed > 0; }));
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(v->GetNodeByFullPath(P(QStringLiteral("Writings/four.docx"))), four) << "the row was not remade";

    // A rename in another project leaves this outline alone; one in this project rebuilds it.
    ctx->GlobalEventBus->Post(
        std::make_unique<TEventFileRenamed>(nullptr, TFileSelectorType::dstCorkboardView, prj + QStringLiteral("x")));
    // The other project's path is this one's with an "x" added, so a comparison by prefix would
    // wrongly match it. The events are processed before the count is read; otherwise a rebuild
    // still waiting in the queue would go unnoticed.
    QCoreApplication::processEvents();
    EXPECT_EQ(resets, 0);
    ctx->GlobalEventBus->Post(std::make_unique<TEventFileRenamed>(nullptr, TFileSelectorType::dstCorkboardView, prj));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return resets > 0; }));
}

// The expansion of a folder is stored as a flag in its metadata. It changes in memory at once and
// reaches the database in the background. Opening a root with the third argument true restores the
// flags, which the test uses as its way to read them back through the view.
TEST_F(OutlineTest, CollapsingStoresTheFlagQuietlyAndASubfolderRootRestoresIt)
{
    TfrmFolderTreeView* v = open(TFolderViewType::fvtMetadataAsOneColumn, QStringLiteral("Writings"));
    TQzStringTree* t = v->treeOutline;
    int events = 0;
    auto sub = ctx->GlobalEventBus->Subscribe<TEventFileMetadataModified>(
        this, [&](TEventFileMetadataModified&) { ++events; });
    PVirtualNode partA = v->GetNodeByFullPath(P(QStringLiteral("Writings/Part A")));
    t->SetNodeExpanded(partA, true);
    EXPECT_TRUE(node(QStringLiteral("Writings/Part A"))->MetaData()->Expanded);
    // The queued writes are waited for before the folder is opened again, so the expansion it
    // restores does not depend on how quickly the background work runs.
    ctx->MetadataDbMgr->WaitForQueuedWrites();
    ctx->DbThreadPool->WaitUntilIdle(5000);

    // Reopened as a sub-folder tab: Part A comes back open, Part B stays closed.
    v->OpenRootFolder(node(QStringLiteral("Writings")), QString(), true, false);
    EXPECT_TRUE(t->IsNodeExpanded(v->GetNodeByFullPath(P(QStringLiteral("Writings/Part A")))));
    EXPECT_FALSE(t->IsNodeExpanded(v->GetNodeByFullPath(P(QStringLiteral("Writings/Part B")))));
    t->SetNodeExpanded(v->GetNodeByFullPath(P(QStringLiteral("Writings/Part A"))), false);
    EXPECT_FALSE(node(QStringLiteral("Writings/Part A"))->MetaData()->Expanded);
    v->OpenRootFolder(node(QStringLiteral("Writings")), QString(), true, false);
    EXPECT_FALSE(t->IsNodeExpanded(v->GetNodeByFullPath(P(QStringLiteral("Writings/Part A")))));
    QCoreApplication::processEvents();
    // The flag changed twice, and neither change may announce modified metadata: listeners would
    // repaint or reload for something that only concerns this tree. The queue is emptied just
    // before, so a late event would be counted.
    EXPECT_EQ(events, 0);
}

// ---- editing and renames ------------------------------------------------------------------------

TEST_F(OutlineTest, EditableCellsAndMetadataFields)
{
    TFileSysObjEx* four = node(QStringLiteral("Writings/four.docx"));
    TFileSysObjEx* partA = node(QStringLiteral("Writings/Part A"));
    TFileSysObjEx* trash = node(QStringLiteral("Trash"));
    ASSERT_TRUE(four && partA && trash);
    for (int c = 0; c < colCount; ++c)
        EXPECT_EQ(OutlineCellEditing::CanEditColumn(c),
                  c == colFileName || c == colWords || c == colPageTitle || c == colHtmlFileName || c == colMenuCaption)
            << c;
    EXPECT_TRUE(OutlineCellEditing::CanEditFso(prj, four, colFileName, false));
    EXPECT_FALSE(OutlineCellEditing::CanEditFso(prj, trash, colFileName, false)) << "a special folder";
    EXPECT_FALSE(OutlineCellEditing::CanEditFso(prj, partA, colWords, false)) << "targets belong to documents";
    // The text offered for editing leaves out the extension: four.docx is edited as "four".
    // RenameFso() adds the extension again, so a typed ".docx" becomes part of the name.
    EXPECT_EQ(OutlineCellEditing::GetCellEditText(four, colFileName), QStringLiteral("four"));

    int events = 0;
    QString field;
    auto sub = ctx->GlobalEventBus->Subscribe<TEventFileMetadataModified>(this, [&](TEventFileMetadataModified& e) {
        ++events;
        field = e.FieldName;
    });
    auto meta = four->MetaData();
    struct TCase
    {
        int Column;
        const char* Text;
        bool Saved;
        const char* Field;
    };
    // The cases run in order on one record. "1500" is saved, and the same text again is not, as
    // nothing changed. "abc" counts as 0, which differs from 1500 and so is saved. Page file names
    // that contain a path are refused, and the star column takes no text at all.
    const TCase cases[] = {
        {colWords, "1500", true, "TargetWordCount"},
        {colWords, "1500", false, ""},
        {colWords, "abc", true, "TargetWordCount"},
        {colPageTitle, "Four", true, "PageTitle"},
        {colMenuCaption, "4", true, "MenuCaption"},
        {colHtmlFileName, "four-page", true, "PageFileName"},
        {colHtmlFileName, "../x", false, ""},
        {colHtmlFileName, "a/b", false, ""},
        {colStar, "x", false, ""},
    };
    for (const TCase& c : cases) {
        const int before = events;
        EXPECT_EQ(OutlineCellEditing::SaveCellTextToMetadata(*ctx, prj, four, meta.get(), c.Column,
                                                             QString::fromUtf8(c.Text), nullptr),
                  c.Saved)
            << c.Column << " " << c.Text;
        // The event may be waiting in the queue, so it is delivered before the count is compared.
        // A saved case must add exactly one event, naming the field that changed.
        QCoreApplication::processEvents();
        if (c.Saved) {
            EXPECT_EQ(events, before + 1);
            EXPECT_TRUE(field.startsWith(QString::fromUtf8(c.Field))) << qPrintable(field);
        }
    }
    EXPECT_EQ(meta->TargetWordCount, 0) << "not a number counts as 0";
    EXPECT_EQ(meta->PageFileName, QStringLiteral("four-page"));
    // The write is finished first and the row is then read from the folder's database into an
    // empty record, past the cached one. That shows that the page title and the menu caption
    // reached the disk and not just the memory.
    ctx->MetadataDbMgr->WaitForQueuedWrites();
    TSQLFileMeta stored;
    std::shared_ptr<TMetadataDb> mdb;
    ASSERT_TRUE(ctx->MetadataDbMgr->GetMetadataDbForFile(four->FullPath(), mdb, false, false) && mdb);
    ASSERT_TRUE(mdb->LoadFileMetadataByFullPath(four->FullPath(), stored));
    EXPECT_EQ(stored.PageTitle, QStringLiteral("Four"));
    EXPECT_EQ(stored.MenuCaption, QStringLiteral("4"));
}

// Renames run on real files, and the table is a chain in which each line starts from what the line
// before left. Refusals return an empty path and set `err`. The test also follows what hangs on a
// name: the home page of the project, the tabs that show the file, the node in the tree and the
// metadata row.
TEST_F(OutlineTest, RenamesOnDisk)
{
    QStringList errors;
    // This host shares the fixture's toasts list and collects error boxes besides. A refused name
    // must end up as a toast, so the list of error boxes has to stay empty to the end of the test.
    auto host = std::make_shared<QuireTest::TTestHost<TToastHost>>(toasts);
    host->OnErrorBox = [&](const QString& m) { errors << m; };
    QzAppHost::TScopedHost installed(host);
    TFileSysObjEx* four = node(QStringLiteral("Writings/four.docx"));
    auto meta = four->MetaData();
    meta->PageTitle = QStringLiteral("kept");
    // The title is stored before the rename so that a metadata row exists under the old name. At
    // the end the row is read under the new name, and the word "kept" shows that it moved and was
    // not created afresh.
    ASSERT_TRUE(TAppUtils::SaveFileMetadata(*ctx, prj, four->FullPath(), meta.get(), QStringLiteral("PageTitle"), false,
                                            false, true, nullptr));
    // The rename is the program's one rename: the website's home page follows its document and a
    // tab showing the item is asked to let it go first.
    auto data = ctx->ProjectDbMgr->GetCachedProjectData(prj, true);
    ASSERT_TRUE(data);
    data->HomePageFile = QStringLiteral("four.docx");
    QStringList released;
    auto sub = ctx->GlobalEventBus->Subscribe<TEventEnsureFileIsNotLocked>(
        this, [&](TEventEnsureFileIsNotLocked& e) { released << e.FilePath; }, TThreadMode::Posting,
        QStringLiteral("test"));
    QString err;
    struct TCase
    {
        const char* Rel;
        const char* Name;
        const char* Expected; // relative path after; empty: refused
    };
    // "Intro" turns four.docx into Intro.docx. "Intro.docx" typed for that file gives
    // Intro.docx.docx, because the extension is added to whatever was typed. Typing "Intro.docx"
    // once more then equals the present name without its extension, so the path stays the same and
    // that counts as success.
    const TCase cases[] = {
        {"Writings/four.docx", "Intro", "Writings/Intro.docx"},            // keeps its extension
        {"Writings/Intro.docx", "Intro.docx", "Writings/Intro.docx.docx"}, // typed extension stays part of the name
        {"Writings/Intro.docx.docx", "Intro.docx", "Writings/Intro.docx.docx"}, // same name: nothing to do
        {"Writings/Part A", "part a", "Writings/part a"},                       // a folder's case-only rename
        {"Writings/part a", "Part B", ""},                                      // a sibling holds the name
        {"Writings/part a", "PART b", ""},                                      // in any letter case
        {"Writings/part a", "a:b", ""},                                         // not a portable name
        {"Writings/part a", "..", ""},
    };
    for (const TCase& c : cases) {
        TFileSysObjEx* f = node(QString::fromUtf8(c.Rel));
        ASSERT_TRUE(f) << c.Rel;
        const QString got = OutlineCellEditing::RenameFso(*ctx, ws.get(), prj, f, QString::fromUtf8(c.Name), err, this);
        if (*c.Expected) {
            EXPECT_EQ(got, P(QString::fromUtf8(c.Expected))) << c.Rel << " -> " << c.Name;
            EXPECT_TRUE(QFileInfo::exists(got));
            // The node is renamed in place: the pointer taken before the call is still good, and
            // its path is the new one. Rows that point to it therefore do not have to be made
            // again.
            EXPECT_EQ(f->FullPath(), got);
        } else {
            EXPECT_TRUE(got.isEmpty()) << c.Rel << " -> " << c.Name;
            EXPECT_FALSE(err.isEmpty());
            EXPECT_TRUE(QFileInfo::exists(P(QString::fromUtf8(c.Rel)))) << "left as it was";
        }
    }
    EXPECT_TRUE(QFileInfo::exists(P(QStringLiteral("Writings/Part B/three.docx")))) << "the other folder untouched";
    EXPECT_TRUE(QFileInfo::exists(P(QStringLiteral("Writings/part a/one.docx"))));
    // Exactly two: "a:b" and "..". The two clashes, "Part B" and "PART b", have a message of their
    // own that is counted on the next line, so neither kind of refusal can hide behind the other.
    EXPECT_EQ(toasts.count(QStringLiteral("Invalid file/folder name!")), 2);
    EXPECT_EQ(toasts.filter(QStringLiteral("File or folder already exist: ")).size(), 2) << "the two name clashes";
    EXPECT_TRUE(errors.isEmpty()) << qPrintable(errors.join(u'|'));
    EXPECT_EQ(data->HomePageFile, QStringLiteral("Intro.docx.docx")) << "it followed both renames";
    EXPECT_TRUE(released.contains(P(QStringLiteral("Writings/four.docx"))));
    EXPECT_TRUE(released.contains(P(QStringLiteral("Writings/Part A"))));
    // The metadata row went with the document.
    ctx->MetadataDbMgr->WaitForQueuedWrites();
    TSQLFileMeta stored;
    std::shared_ptr<TMetadataDb> mdb;
    const QString renamed = P(QStringLiteral("Writings/Intro.docx.docx"));
    ASSERT_TRUE(ctx->MetadataDbMgr->GetMetadataDbForFile(renamed, mdb, false, false) && mdb);
    ASSERT_TRUE(mdb->LoadFileMetadataByFullPath(renamed, stored));
    EXPECT_EQ(stored.PageTitle, QStringLiteral("kept"));
}

// Gets the pane from the registry of left-pane classes, as the views register themselves there.
// OpenProject() returns whether it changed what the pane shows. A document's path is turned into
// its folder, so asking for that folder next finds it already shown and returns false.
TEST_F(OutlineTest, TheLeftPaneShowsTheOutlineOfTheRequestedFolder)
{
    Views::RegisterViews();
    const TLeftPaneViewFormClass* cls =
        TLeftPaneViewFormClassProvider::GetInst().GetViewFormClass(TLeftPaneView::lpvProjectOutline);
    ASSERT_TRUE(cls);
    EXPECT_EQ(cls->ClassName, QStringLiteral("TfrmProjectOutlineLeftPaneView"));
    std::unique_ptr<TfrmBaseLeftPaneView> pane(cls->Create(nullptr, ctx.get(), nullptr, ws.get(), nullptr));
    auto* outline = dynamic_cast<TfrmProjectOutlineLeftPaneView*>(pane.get());
    ASSERT_TRUE(outline && outline->Outline());
    EXPECT_EQ(outline->Outline()->FolderViewType(), TFolderViewType::fvtSingleColumnTree);
    EXPECT_TRUE(outline->Outline()->treeOutline->isHeaderHidden());
    // A document's path shows its folder; the same folder again is left alone.
    EXPECT_TRUE(pane->OpenProject(P(QStringLiteral("Writings/Part A/one.docx")), QString(), false, false));
    EXPECT_EQ(outline->Outline()->RootFSO()->FullPath(), P(QStringLiteral("Writings/Part A")));
    EXPECT_FALSE(pane->OpenProject(P(QStringLiteral("Writings/Part A")), QString(), false, false));
    EXPECT_TRUE(pane->OpenProject(prj, QString(), true, false));
    EXPECT_EQ(outline->Outline()->RootFSO(), ws->RootFso().get());
}

// ---- moves --------------------------------------------------------------------------------------

namespace {
/// The names of a folder's children in the tree's order, and their stored display orders.
QString childNames(TFileSysObjEx* folder)
{
    // The names are joined by commas without blanks, in the order of the tree and not sorted. A
    // null folder gives an empty string, so a failed look-up shows up as a difference in the
    // comparison instead of a crash.
    QStringList out;
    for (int i = 0; folder && i < folder->GetChildrenCount(false); ++i)
        out << folder->ChildrenEx()->Items(i)->NameWithExt();
    return out.join(u',');
}
} // namespace

// MoveItems() returns how many items moved and changes the disk, the tree and the stored display
// orders together. The test goes from refusals, each with its message, to moves into the Trash,
// onto a document and between siblings. `n` looks a node up at each use, since the moves change
// the paths the nodes are found by.
TEST_F(OutlineTest, MovesOnTheTreeAndOnDisk)
{
    TOutlineMover mover(*ctx, *ws, this);
    auto n = [&](const char* rel) { return node(QString::fromUtf8(rel)); };
    int structEvents = 0;
    auto sub = ctx->GlobalEventBus->Subscribe<TEventOutlineStructChanged>(
        this, [&](TEventOutlineStructChanged&) { ++structEvents; });

    // Into its own descendant: refused with its message, nothing moves.
    EXPECT_EQ(mover.MoveItems({n("Writings/Part A")}, n("Writings/Part A/one.docx"), TOutlineDropMode::dmOnNode), 0);
    // takeLast() removes the message, so the next refusal has to bring its own and cannot be
    // matched by an old one.
    EXPECT_EQ(toasts.takeLast(), QStringLiteral("Couldn't drag and drop to a child node!"));
    EXPECT_TRUE(QFileInfo::exists(P(QStringLiteral("Writings/Part A/one.docx"))));
    // Onto a text file: it cannot hold children.
    EXPECT_EQ(mover.MoveItems({n("Writings/four.docx")}, n("Writings/notes.txt"), TOutlineDropMode::dmOnNode), 0);
    EXPECT_EQ(toasts.takeLast(), QStringLiteral("Child node is not allowed!"));
    // Onto the Trash: allowed; onto something inside it: not.
    EXPECT_EQ(mover.MoveItems({n("Writings/four.docx")}, n("Trash"), TOutlineDropMode::dmOnNode), 1);
    EXPECT_TRUE(QFileInfo::exists(P(QStringLiteral("Trash/four.docx"))));
    EXPECT_FALSE(QFileInfo::exists(P(QStringLiteral("Writings/four.docx"))));
    EXPECT_FALSE(TOutlineMover::CanDropOn(n("Trash/four.docx"), {n("Writings/Part B/three.docx")}));
    EXPECT_TRUE(TOutlineMover::CanDropOn(n("Trash"), {n("Writings/Part B/three.docx")}));
    EXPECT_FALSE(TOutlineMover::CanDropOn(n("Writings/Part A"), {n("Trash")})) << "special folders do not move";
    // A target inside the Trash is refused although the Trash itself is accepted. The item in
    // question must also stay where it is, because the next step moves the very same document.
    EXPECT_EQ(mover.MoveItems({n("Writings/Part B/three.docx")}, n("Trash/four.docx"), TOutlineDropMode::dmOnNode), 0);
    // Onto a document: it becomes a folder holding it as its default document, and the row its child.
    EXPECT_EQ(
        mover.MoveItems({n("Writings/Part B/three.docx")}, n("Writings/Part A/one.docx"), TOutlineDropMode::dmOnNode),
        1);
    EXPECT_TRUE(QFileInfo::exists(P(QStringLiteral("Writings/Part A/one/Default.docx"))));
    EXPECT_TRUE(QFileInfo::exists(P(QStringLiteral("Writings/Part A/one/three.docx"))));
    ASSERT_TRUE(n("Writings/Part A/one/three.docx"));
    // The two events belong to the move into the Trash and the move onto one.docx. The refused
    // moves before and between them must not add to the count, as each event makes the outlines
    // follow a change.
    EXPECT_EQ(structEvents, 2) << "refusals post nothing";
    // Part B is empty now; a drop above a row reorders siblings and saves their display orders.
    TFileSysObjEx* writings = n("Writings");
    const QString before = childNames(writings);
    EXPECT_EQ(mover.MoveItems({n("Writings/notes.txt")}, writings->ChildrenEx()->Items(0), TOutlineDropMode::dmAbove),
              1);
    EXPECT_EQ(writings->ChildrenEx()->Items(0)->NameWithExt(), QStringLiteral("notes.txt")) << qPrintable(before);
    ctx->MetadataDbMgr->WaitForQueuedWrites();
    ctx->DbThreadPool->WaitUntilIdle(5000);
    // Placing one row first renumbers all its siblings: each child's stored order has to equal its
    // index in the tree. Checking only the moved file would miss siblings that kept an old number
    // and would then share it.
    for (int i = 0; i < writings->GetChildrenCount(false); ++i) {
        TSQLFileMeta stored;
        std::shared_ptr<TMetadataDb> mdb;
        TFileSysObjEx* child = writings->ChildrenEx()->Items(i);
        ASSERT_TRUE(ctx->MetadataDbMgr->GetMetadataDbForFile(child->FullPath(), mdb, false, false) && mdb);
        ASSERT_TRUE(mdb->LoadFileMetadataByFullPath(child->FullPath(), stored)) << qPrintable(child->FullPath());
        EXPECT_EQ(stored.DisplayOrder, i) << qPrintable(child->NameWithExt());
    }
    // The first row up, the last row down: nothing, and no event.
    const int events = structEvents;
    EXPECT_FALSE(mover.MoveUpDown({writings->ChildrenEx()->Items(0)}, true));
    EXPECT_FALSE(mover.MoveUpDown({writings->ChildrenEx()->Items(writings->GetChildrenCount(false) - 1)}, false));
    EXPECT_EQ(structEvents, events);
    EXPECT_TRUE(mover.MoveUpDown({writings->ChildrenEx()->Items(0)}, false));
    EXPECT_EQ(writings->ChildrenEx()->Items(1)->NameWithExt(), QStringLiteral("notes.txt"));
}

// Three documents of the same name end up in one folder. The first stays as it is, the second
// becomes Notes02 and the third Notes03. The content of the first is read before the moves and
// compared after them, since a file list alone could not tell a kept file from one that was
// overwritten.
TEST_F(OutlineTest, ANameInUseGetsACounterAndNothingIsReplaced)
{
    for (const char* rel : {"Writings/X/Notes.docx", "Writings/Y/Notes.docx", "Writings/Z/Notes.docx"})
        doc(QString::fromLatin1(rel));
    ws->LoadProjectRootFSO(true, true, true);
    TOutlineMover mover(*ctx, *ws, this);
    const QByteArray original = [&] {
        QFile f(P(QStringLiteral("Writings/X/Notes.docx")));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_EQ(mover.MoveItems({node(QStringLiteral("Writings/Y/Notes.docx"))}, node(QStringLiteral("Writings/X")),
                              TOutlineDropMode::dmOnNode),
              1);
    EXPECT_EQ(mover.MoveItems({node(QStringLiteral("Writings/Z/Notes.docx"))}, node(QStringLiteral("Writings/X")),
                              TOutlineDropMode::dmOnNode),
              1);
    EXPECT_EQ(
        QDir(P(QStringLiteral("Writings/X"))).entryList({QStringLiteral("*.docx")}, QDir::Files),
        (QStringList{QStringLiteral("Notes.docx"), QStringLiteral("Notes02.docx"), QStringLiteral("Notes03.docx")}));
    QFile f(P(QStringLiteral("Writings/X/Notes.docx")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), original);
    EXPECT_EQ(childNames(node(QStringLiteral("Writings/X"))), QStringLiteral("Notes.docx,Notes02.docx,Notes03.docx"));
}

// A move of several items does not stop at one that fails. It returns the number that did move,
// here 2 of 3, and the tree has to match the disk for the item left behind as well as for the
// others.
TEST_F(OutlineTest, ARowWhoseFileCannotMoveStaysWhileTheOthersMove)
{
    for (const char* rel : {"Writings/Src/a.docx", "Writings/Src/b.docx", "Writings/Src/c.docx"})
        doc(QString::fromLatin1(rel));
    QDir().mkpath(P(QStringLiteral("Writings/Dest")));
    ws->LoadProjectRootFSO(true, true, true);
    // Another program holds b.docx (its office lock file, which we cannot read as our own).
    dir.write(QStringLiteral("Writings/Src/.~lock.b.docx#"), "held elsewhere");
    TOutlineMover mover(*ctx, *ws, this);
    TFileSysObjEx* src = node(QStringLiteral("Writings/Src"));
    // The nodes are copied into a list of their own before the move. The move takes children out
    // of Src, so reading them by index meanwhile would skip some.
    QList<TFileSysObjEx*> items;
    for (int i = 0; i < src->GetChildrenCount(false); ++i)
        items << src->ChildrenEx()->Items(i);
    // The folder was loaded before the lock file was written, so the three items are the documents
    // alone.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(mover.MoveItems(items, node(QStringLiteral("Writings/Dest")), TOutlineDropMode::dmOnNode), 2);
    EXPECT_TRUE(toasts.join(u'\n').contains(QLatin1String("File is locked"))) << toasts.join(u'\n').toStdString();
    // The tree and the disk agree: b.docx is still in Src, the others in Dest.
    EXPECT_EQ(childNames(src), QStringLiteral("b.docx"));
    QStringList dest = childNames(node(QStringLiteral("Writings/Dest"))).split(u',');
    dest.sort();
    EXPECT_EQ(dest.join(u','), QStringLiteral("a.docx,c.docx"));
    EXPECT_TRUE(QFileInfo::exists(P(QStringLiteral("Writings/Src/b.docx"))));
    EXPECT_TRUE(QFileInfo::exists(P(QStringLiteral("Writings/Dest/a.docx"))));
    EXPECT_TRUE(QFileInfo::exists(P(QStringLiteral("Writings/Dest/c.docx"))));
    EXPECT_EQ(node(QStringLiteral("Writings/Src/b.docx"))->FullPath(), P(QStringLiteral("Writings/Src/b.docx")));
}

// TryIndentSelectedNodes(false) outdents. The rows below the outdented one become its children, as
// in an outline on paper. With s1 to s4, outdenting s2 leaves s1 in Four, and s2 turns into a
// folder that holds s3 and s4 and stands right below Four. Indenting it again brings the whole
// branch back.
TEST_F(OutlineTest, OutdentingTheSecondOfFourMakesTheRestItsChildren)
{
    TFileSysObjEx* four = folderOfDocs(QStringLiteral("Writings/Four"), {"s1.docx", "s2.docx", "s3.docx", "s4.docx"});
    ASSERT_EQ(four->GetChildrenCount(false), 4);
    // The rows as the tree holds them: the second goes out, the third and fourth go under it.
    const QString s1 = four->ChildrenEx()->Items(0)->FileName();
    // The names are taken from the tree and not assumed, so the test holds for whatever order the
    // folder was loaded in. The first two are without an extension because the second becomes a
    // folder named after the document: s2.docx turns into the folder s2.
    const QString s2 = four->ChildrenEx()->Items(1)->FileName();
    const QString s3 = four->ChildrenEx()->Items(2)->NameWithExt();
    const QString s4 = four->ChildrenEx()->Items(3)->NameWithExt();
    TfrmFolderTreeView* v = open(TFolderViewType::fvtMetadataAsOneColumn, QStringLiteral("Writings"));
    v->SelectNodeByFilePath(P(QStringLiteral("Writings/Four/") + s2 + QStringLiteral(".docx")), false, true);
    EXPECT_TRUE(v->TryIndentSelectedNodes(false));
    EXPECT_EQ(childNames(node(QStringLiteral("Writings/Four"))), s1 + QStringLiteral(".docx"));
    EXPECT_TRUE(QFileInfo::exists(P(QStringLiteral("Writings/") + s2 + QStringLiteral("/Default.docx"))));
    // The end of the list is compared, so it does not matter whether the folder's default document
    // is listed before the two.
    EXPECT_TRUE(childNames(node(QStringLiteral("Writings/") + s2)).endsWith(s3 + u',' + s4))
        << qPrintable(childNames(node(QStringLiteral("Writings/") + s2)));
    TFileSysObjEx* writings = node(QStringLiteral("Writings"));
    const int at = node(QStringLiteral("Writings/Four"))->GetIndex();
    EXPECT_EQ(writings->ChildrenEx()->Items(at + 1), node(QStringLiteral("Writings/") + s2));
    // The rows show the new shape, and indenting it back puts it under Four again.
    EXPECT_TRUE(v->GetNodeByFullPath(P(QStringLiteral("Writings/") + s2 + u'/' + s3)));
    EXPECT_EQ(v->GetSelectedFilePath(), P(QStringLiteral("Writings/") + s2));
    EXPECT_TRUE(v->TryIndentSelectedNodes(true));
    EXPECT_TRUE(QFileInfo::exists(P(QStringLiteral("Writings/Four/") + s2 + u'/' + s3)));
}

// Drives the moves through the widget's own events: drag events sent to the viewport and a key
// click. The view is shown and its events processed first, as the position of a row is needed to
// aim at. A drag is recognised by two formats, the rows' paths and a token naming the outline it
// came from.
TEST_F(OutlineTest, KeysAndDropsDriveTheMoves)
{
    TfrmFolderTreeView* v = open(TFolderViewType::fvtMetadataAsOneColumn, QStringLiteral("Writings"));
    EXPECT_EQ(v->actMoveUp->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Up));
    EXPECT_EQ(v->actMoveDown->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Down));
    EXPECT_EQ(v->actIndent->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Right));
    EXPECT_EQ(v->actOutdent->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Left));
    EXPECT_EQ(v->actRename->shortcut(), QKeySequence(Qt::Key_F2));
    v->show();
    QCoreApplication::processEvents();
    // A drop in the middle of a folder's row moves the selected row into it.
    v->SelectNodeByFilePath(P(QStringLiteral("Writings/four.docx")), false, true);
    PVirtualNode partB = v->GetNodeByFullPath(P(QStringLiteral("Writings/Part B")));
    const QRect r = v->treeOutline->visualRect(v->treeOutline->IndexOf(partB, colFileName));
    // Rows dragged from another outline (a folder tab beside the left pane) are refused: the move
    // would act on this tree's selection.
    {
        QMimeData foreign;
        foreign.setData(TfrmFolderTreeView::RowsMimeType(), P(QStringLiteral("Writings/Part A")).toUtf8());
        foreign.setData(TfrmFolderTreeView::SourceMimeType(), QByteArray("another outline"));
        QDragEnterEvent enter(r.center(), Qt::MoveAction, &foreign, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(v->treeOutline->viewport(), &enter);
        EXPECT_FALSE(enter.isAccepted());
        QDropEvent drop(r.center(), Qt::MoveAction, &foreign, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(v->treeOutline->viewport(), &drop);
        EXPECT_FALSE(drop.isAccepted());
        // A drop may be carried out after its event, as the accepted drop below is also waited
        // for. Processing the events gives a wrongly accepted one the time to move the file before
        // the disk is looked at.
        QCoreApplication::processEvents();
        EXPECT_TRUE(QFileInfo::exists(P(QStringLiteral("Writings/four.docx")))) << "the selection stays";
    }
    QMimeData mime;
    mime.setData(TfrmFolderTreeView::RowsMimeType(), P(QStringLiteral("Writings/four.docx")).toUtf8());
    mime.setData(TfrmFolderTreeView::SourceMimeType(), v->DragSourceToken());
    // Qt sends the moves and the drop to the widget that took the drag's entry.
    QDragEnterEvent enter(r.center(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(v->treeOutline->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(r.center(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(v->treeOutline->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    int mode = 0;
    // The middle of a row means "into this item". The mode comes back through an int, which stands
    // for a TOutlineDropMode.
    EXPECT_EQ(v->DropTargetAt(r.center(), mode), partB);
    EXPECT_EQ(mode, int(TOutlineDropMode::dmOnNode));
    QDropEvent drop(r.center(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(v->treeOutline->viewport(), &drop);
    ASSERT_TRUE(
        QuireTest::waitUntil([&] { return QFileInfo::exists(P(QStringLiteral("Writings/Part B/four.docx"))); }));
    EXPECT_EQ(v->GetSelectedFilePath(), P(QStringLiteral("Writings/Part B/four.docx")));
    // Alt+Up on the keyboard: four.docx goes above three.docx.
    QTest::keyClick(v->treeOutline, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(childNames(node(QStringLiteral("Writings/Part B"))), QStringLiteral("four.docx,three.docx"));
    releaseInputState();
    EXPECT_EQ(QApplication::keyboardModifiers(), Qt::NoModifier);
}

namespace {

/// Whether the rows below `row` stand for the children of `fso`, in order, all the way down.
bool rowsMirror(TfrmFolderTreeView* v, PVirtualNode row, TFileSysObjEx* fso)
{
    // HasChildrenList() is asked first, so ChildrenEx() is not touched on an item without
    // children, and the count is then 0. Equal counts make the index valid on both sides. The
    // nodes are compared as pointers, and reading each row's children goes down into folders that
    // are still closed.
    const int n = fso->HasChildrenList() ? fso->ChildrenEx()->Count() : 0;
    if (row->ChildCount() != n)
        return false;
    for (int i = 0; i < n; ++i)
        if (v->GetFileSysObjByNode(row->Child(i)) != fso->ChildrenEx()->Items(i)
            || !rowsMirror(v, row->Child(i), fso->ChildrenEx()->Items(i)))
            return false;
    return true;
}

} // namespace

// The rows' pointers are taken once at the start and used to the end. That they are still found,
// with new parents and indexes, shows that the rows were moved and not made again. The reset
// counter stays at 0 throughout, and rowsMirror() compares the rows with the tree after each
// change.
TEST_F(OutlineTest, AMoveUpdatesOnlyTheRowsItTouches)
{
    TfrmFolderTreeView* v = open(TFolderViewType::fvtMetadataAsOneColumn, QStringLiteral("Writings"));
    TQzStringTree* t = v->treeOutline;
    PVirtualNode partA = v->GetNodeByFullPath(P(QStringLiteral("Writings/Part A")));
    PVirtualNode one = v->GetNodeByFullPath(P(QStringLiteral("Writings/Part A/one.docx")));
    PVirtualNode four = v->GetNodeByFullPath(P(QStringLiteral("Writings/four.docx")));
    ASSERT_TRUE(partA && one && four);
    t->SetNodeExpanded(partA, true);
    int resets = 0;
    QObject::connect(t->Model(), &QAbstractItemModel::modelReset, t, [&] { ++resets; });

    // A drop into another folder: the row itself goes there; the others, and their expansion, stay.
    t->ClearSelection();
    t->SetSelectedFocusedNode(four, false);
    PVirtualNode partB = v->GetNodeByFullPath(P(QStringLiteral("Writings/Part B")));
    ASSERT_EQ(v->MoveSelectedNodes(int(TOutlineDropMode::dmOnNode), partB), 1);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(four->Parent(), partB);
    EXPECT_EQ(v->GetPathByNode(four), P(QStringLiteral("Writings/Part B/four.docx")));
    EXPECT_EQ(v->GetNodeByFullPath(P(QStringLiteral("Writings/Part A/one.docx"))), one);
    EXPECT_TRUE(t->IsNodeExpanded(partA));
    EXPECT_TRUE(t->IsNodeExpanded(partB)) << "the folder that received the row opens";
    EXPECT_TRUE(rowsMirror(v, t->RootNode(), node(QStringLiteral("Writings"))));

    // Among siblings: the rows take the new order.
    t->ClearSelection();
    t->SetSelected(four, true);
    // Part B held three.docx, and four.docx was dropped below it. One step up makes the order
    // four, three, so the row's index becomes 0.
    ASSERT_TRUE(v->TryMoveUpSelectedNodes(true));
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(four->Index(), 0);
    EXPECT_TRUE(rowsMirror(v, t->RootNode(), node(QStringLiteral("Writings"))));

    // A change announced by someone else: a folder emptied back into a document, an item gone.
    PVirtualNode three = v->GetNodeByFullPath(P(QStringLiteral("Writings/Part B/three.docx")));
    // This mover is created without a sender, so its changes do not look like the view's own. The
    // view has to follow them from the announcement alone.
    TOutlineMover mover(*ctx, *ws, nullptr);
    ASSERT_EQ(mover.MoveItems({node(QStringLiteral("Writings/Part B/three.docx")),
                               node(QStringLiteral("Writings/Part B/four.docx"))},
                              node(QStringLiteral("Writings/Empty")), TOutlineDropMode::dmOnNode),
              2);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(three->Parent(), v->GetNodeByFullPath(P(QStringLiteral("Writings/Empty"))));
    EXPECT_TRUE(rowsMirror(v, t->RootNode(), node(QStringLiteral("Writings"))));
    // The item is taken out of the tree directly, without the outline's knowledge, and the
    // announcement comes after. The row is looked for right after Post(), with no turn of the
    // event loop between, so the view must have let go of it by the time that call returns.
    node(QStringLiteral("Writings"))
        ->ChildrenEx()
        ->Delete(node(QStringLiteral("Writings"))->ChildrenEx()->IndexOf(node(QStringLiteral("Writings/notes.txt"))));
    ctx->GlobalEventBus->Post(std::make_unique<TEventOutlineStructChanged>(nullptr, prj));
    EXPECT_EQ(v->GetNodeByFullPath(P(QStringLiteral("Writings/notes.txt"))), nullptr);
    EXPECT_TRUE(rowsMirror(v, t->RootNode(), node(QStringLiteral("Writings"))));
    EXPECT_EQ(resets, 0);
}

// ---- commands --------------------------------------------------------------------------------------

namespace {

/// The documents' display orders as stored in their folder's metadata database, in tree order.
QList<int> storedDisplayOrders(TAppContext& ctx, TFileSysObjEx* folder)
{
    // Waits for the queued writes and then for the database pool, and reads each child's row from
    // the database, not from the cache. A child without a stored row gives -1, which cannot equal
    // a position, so comparing the list with zeroToN() also reveals rows that were not written.
    ctx.MetadataDbMgr->WaitForQueuedWrites();
    ctx.DbThreadPool->WaitUntilIdle(5000);
    QList<int> out;
    for (int i = 0; i < folder->GetChildrenCount(false); ++i) {
        TFileSysObjEx* child = folder->ChildrenEx()->Items(i);
        TSQLFileMeta stored;
        std::shared_ptr<TMetadataDb> mdb;
        if (!ctx.MetadataDbMgr->GetMetadataDbForFile(child->FullPath(), mdb, false, false) || !mdb
            || !mdb->LoadFileMetadataByFullPath(child->FullPath(), stored))
            out << -1;
        else
            out << stored.DisplayOrder;
    }
    return out;
}

QList<int> zeroToN(int n)
{
    QList<int> out;
    for (int i = 0; i < n; ++i)
        out << i;
    return out;
}

} // namespace

// Whether a command is enabled follows from facts about the selection, computed once by
// TOutlineSelectionFacts::Of(). The table checks that rule without a view, for eight selections.
// The second part then opens a view and checks that its actions, shortcuts and context menu go by
// the same rule.
TEST_F(OutlineTest, CommandTableFollowsTheSelection)
{
    using C = TOutlineCommand;
    auto n = [&](const char* rel) { return node(QString::fromUtf8(rel)); };
    doc(QStringLiteral("Trash/old.docx"));
    // Loaded before the rows are set up, because they hold plain node pointers. Another load after
    // them would leave the whole table pointing into the old tree.
    ws->LoadProjectRootFSO(true, true, true);
    struct TRow
    {
        const char* Name;
        QList<TFileSysObjEx*> Selection;
    };
    const TRow rows[] = {
        {"root (nothing selected)", {}},
        {"special folder (Writings)", {n("Writings")}},
        {"Trash", {n("Trash")}},
        {"inside Trash", {n("Trash/old.docx")}},
        {"document", {n("Writings/four.docx")}},
        {"folder", {n("Writings/Part A")}},
        {"empty folder", {n("Writings/Empty")}},
        {"multi-selection", {n("Writings/Part A"), n("Writings/four.docx")}},
    };
    // Expected enabled state by row, in the order of `rows`.
    const std::pair<C, std::array<bool, 8>> table[] = {
        {C::ocOpenInNewTab, {false, true, true, true, true, true, true, true}},
        {C::ocEditContent, {false, false, false, true, true, false, false, false}},
        {C::ocInsertChildFromTemplate, {true, true, true, true, true, true, true, true}},
        {C::ocNewChildDoc, {true, true, false, false, true, true, true, true}},
        {C::ocNewSiblingFolder, {false, true, false, false, true, true, true, true}},
        {C::ocRename, {false, true, false, false, true, true, true, true}},
        {C::ocDuplicate, {false, true, false, false, true, true, true, true}},
        {C::ocTrash, {false, true, true, true, true, true, true, true}},
        {C::ocEmptyTrash, {false, false, true, true, false, false, false, false}},
        {C::ocConvertFolderToDoc, {false, false, false, false, false, true, true, true}},
        {C::ocSelectAll, {true, true, true, true, true, true, true, true}},
        {C::ocSortAlphabetically, {true, true, false, false, true, true, true, true}},
        {C::ocImportInstructions, {true, true, false, false, true, true, true, true}},
        {C::ocApplyGlobalStyles, {true, true, false, false, true, true, true, true}},
        {C::ocIndent, {false, false, false, false, true, true, true, true}},
        {C::ocToggleStar, {false, false, false, true, true, false, false, false}},
        {C::ocFullExpandBranch, {false, true, true, false, false, true, false, true}},
        {C::ocImportDocs, {false, false, false, false, false, false, false, false}},
        {C::ocExpand2Levels, {true, true, true, true, true, true, true, true}},
    };
    // The place in `expected` is the place in `rows`, so a selection added to one has to be added
    // to the other in the same position, and the array size raised. For example, Rename is true at
    // index 1, the Writings folder, and false at index 2, the Trash.
    for (int r = 0; r < int(std::size(rows)); ++r) {
        const auto facts = TOutlineSelectionFacts::Of(rows[r].Selection, true, true);
        for (const auto& [cmd, expected] : table)
            EXPECT_EQ(OutlineCommands::IsEnabled(cmd, facts), expected[r]) << rows[r].Name << ", command " << int(cmd);
    }
    // Converting shows only where it can run; the multi-selection holds no special item here.
    EXPECT_FALSE(OutlineCommands::IsVisible(C::ocConvertFolderToDoc,
                                            TOutlineSelectionFacts::Of({n("Writings/four.docx")}, true, true)));
    EXPECT_FALSE(OutlineCommands::IsEnabled(
        C::ocConvertFolderToDoc, TOutlineSelectionFacts::Of({n("Writings/Part A"), n("Writings")}, true, true)))
        << "a special folder in the selection";
    // The level is the depth of the last rows to open, counted from 0. One level is therefore 0
    // and three levels are 2, while -1 stands for no limit and -2 for closing everything.
    EXPECT_EQ(OutlineCommands::ExpandLevelOf(C::ocCollapseAll), -2);
    EXPECT_EQ(OutlineCommands::ExpandLevelOf(C::ocExpand1Level), 0);
    EXPECT_EQ(OutlineCommands::ExpandLevelOf(C::ocExpand3Levels), 2);
    EXPECT_EQ(OutlineCommands::ExpandLevelOf(C::ocExpandAllLevels), -1);

    // The view's actions follow the same table, and each command sits in the context menu once.
    TfrmFolderTreeView* v = open(TFolderViewType::fvtSingleColumnTree, QString());
    v->SelectNodeByFilePath(P(QStringLiteral("Writings/four.docx")), false, true);
    std::unique_ptr<QMenu> menu(v->BuildContextMenu(nullptr));
    EXPECT_TRUE(v->CommandAction(int(C::ocDuplicate))->isEnabled());
    EXPECT_FALSE(v->CommandAction(int(C::ocConvertFolderToDoc))->isVisible());
    EXPECT_EQ(v->CommandAction(int(C::ocDuplicate))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    int ctrlInsert = 0;
    for (QAction* a : v->CommandActions)
        ctrlInsert += a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Insert);
    EXPECT_EQ(ctrlInsert, 1) << "two actions on one key would fire neither";
    // The menu leaves out the blank inserts, the star and the moves; their actions and keys stay.
    std::function<bool(const QMenu*, const QAction*)> holds = [&](const QMenu* m, const QAction* a) {
        // Looks through the submenus too, since a command counts as offered wherever it sits. The
        // function calls itself, which is why it is held in a std::function and not in a plain
        // `auto` lambda.
        for (QAction* item : m->actions())
            if (item == a || (item->menu() && holds(item->menu(), a)))
                return true;
        return false;
    };
    EXPECT_EQ(menu->findChild<QMenu*>(QStringLiteral("pmInsertBlank")), nullptr);
    for (C c : {C::ocNewChildDoc, C::ocNewChildFolder, C::ocNewSiblingDoc, C::ocNewSiblingFolder, C::ocToggleStar,
                C::ocMoveUp, C::ocMoveDown})
        EXPECT_FALSE(holds(menu.get(), v->CommandAction(int(c)))) << int(c);
    for (C c : {C::ocRename, C::ocIndent, C::ocOutdent, C::ocSortAlphabetically, C::ocFullExpandBranch})
        EXPECT_TRUE(holds(menu.get(), v->CommandAction(int(c)))) << int(c);
    EXPECT_EQ(v->CommandAction(int(C::ocMoveUp))->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Up));
    EXPECT_EQ(v->CommandAction(int(C::ocNewChildDoc))->shortcut(), QKeySequence(Qt::Key_Insert));
    // A command that is not in the menu can be reached by its key only if its action is added to
    // the tree widget, where Qt looks for the shortcut.
    EXPECT_TRUE(v->treeOutline->actions().contains(v->CommandAction(int(C::ocMoveDown))));
}

// The chooser is replaced by a function, so no dialog blocks the test, and a counter shows whether
// it was asked. The refusals check that counter: the user must not be made to pick a template for
// a place that cannot take one.
TEST_F(OutlineTest, TemplatesGoInAsChildrenAndSiblingsOnDisk)
{
    doc(QStringLiteral("Templates/Chapter.docx"));
    ws->LoadProjectRootFSO(true, true, true);
    TfrmFolderTreeView* v = open(TFolderViewType::fvtSingleColumnTree, QString());
    int asked = 0;
    v->Dialogs.ChooseTemplate = [&]() -> TFileSysObjEx* {
        ++asked;
        return node(QStringLiteral("Templates/Chapter.docx"));
    };
    // A child of a document: the document becomes a folder holding it, the copy its last child.
    v->SelectNodeByFilePath(P(QStringLiteral("Writings/four.docx")), false, true);
    v->ExecuteCommand(int(TOutlineCommand::ocInsertChildFromTemplate));
    EXPECT_TRUE(QFileInfo(P(QStringLiteral("Writings/four"))).isDir());
    EXPECT_TRUE(QFileInfo::exists(P(QStringLiteral("Writings/four/Chapter.docx"))));
    EXPECT_TRUE(QFileInfo::exists(P(QStringLiteral("Templates/Chapter.docx")))) << "the template stays";
    EXPECT_EQ(v->GetSelectedFilePath(), P(QStringLiteral("Writings/four/Chapter.docx")));
    // A sibling below Part A, twice: the second copy gets a counter and goes right below Part A.
    v->SelectNodeByFilePath(P(QStringLiteral("Writings/Part A")), false, true);
    v->ExecuteCommand(int(TOutlineCommand::ocInsertSiblingFromTemplate));
    v->SelectNodeByFilePath(P(QStringLiteral("Writings/Part A")), false, true);
    v->ExecuteCommand(int(TOutlineCommand::ocInsertSiblingFromTemplate));
    TFileSysObjEx* writings = node(QStringLiteral("Writings"));
    // After the first insert the order is Part A, Chapter, Part B. The second copy goes right
    // below Part A as well, so it stands above the first in spite of its higher number. The comma
    // in front makes the match begin at a whole name.
    EXPECT_TRUE(childNames(writings).contains(QStringLiteral(",Part A,Chapter02.docx,Chapter.docx,Part B")))
        << qPrintable(childNames(writings));
    // An insert in the middle shifts the rows after it, so the whole folder must be numbered again
    // from 0 without a gap.
    EXPECT_EQ(storedDisplayOrders(*ctx, writings), zeroToN(writings->GetChildrenCount(false)));
    // Refusals ask nothing and copy nothing: the Trash and a text file take no children.
    const int before = asked;
    v->SelectNodeByFilePath(P(QStringLiteral("Trash")), false, true);
    v->ExecuteCommand(int(TOutlineCommand::ocInsertChildFromTemplate));
    v->SelectNodeByFilePath(P(QStringLiteral("Writings/notes.txt")), false, true);
    v->ExecuteCommand(int(TOutlineCommand::ocInsertChildFromTemplate));
    EXPECT_EQ(asked, before);
    EXPECT_EQ(QDir(P(QStringLiteral("Trash")))
                  .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)
                  .filter(QStringLiteral("Chapter")),
              QStringList());
    EXPECT_FALSE(QFileInfo(P(QStringLiteral("Writings/notes"))).exists());
    // Cancelling the chooser changes nothing.
    v->Dialogs.ChooseTemplate = [] { return static_cast<TFileSysObjEx*>(nullptr); };
    const QString names = childNames(writings);
    v->SelectNodeByFilePath(P(QStringLiteral("Writings/Part A")), false, true);
    v->ExecuteCommand(int(TOutlineCommand::ocInsertSiblingFromTemplate));
    EXPECT_EQ(childNames(writings), names);
}

// The view is rooted at the project, yet the new document must land in Writings, since the
// project's root is not where the writer's texts go. Collapsing the tree leaves free room below
// the last row, and the assertion on NodeAt() confirms that the chosen point really hits no row.
TEST_F(OutlineTest, DoubleClickBelowTheRowsAddsFromATemplateInsideWritings)
{
    doc(QStringLiteral("Templates/Scene.docx"));
    ws->LoadProjectRootFSO(true, true, true);
    TfrmFolderTreeView* v = open(TFolderViewType::fvtSingleColumnTree, QString());
    v->Dialogs.ChooseTemplate = [&] { return node(QStringLiteral("Templates/Scene.docx")); };
    v->show();
    v->FullCollapseTreeView();
    QCoreApplication::processEvents();
    QWidget* vp = v->treeOutline->viewport();
    const QPoint below(20, vp->height() - 5);
    ASSERT_FALSE(v->treeOutline->NodeAt(below));
    // As the window system delivers it: press, release, double click, release (the last one leaves
    // the application's button state released for the tests that follow).
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        const bool up = type == QEvent::MouseButtonRelease;
        // The last button argument is the state after the event: nothing is held once the button
        // is up. Reporting the left button there would leave the application believing it is still
        // pressed.
        QMouseEvent ev(type, QPointF(below), vp->mapToGlobal(QPointF(below)), Qt::LeftButton,
                       up ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &ev);
    }
    ASSERT_TRUE(QuireTest::waitUntil([&] { return QFileInfo::exists(P(QStringLiteral("Writings/Scene.docx"))); }));
    TFileSysObjEx* writings = node(QStringLiteral("Writings"));
    EXPECT_TRUE(childNames(writings).endsWith(QStringLiteral("Scene.docx"))) << qPrintable(childNames(writings));
}

// Goes through ExecuteCommand(), as the menu does, and checks three commands by their effect on
// the disk, in the tree and in the stored orders. Nodes are looked up again after each command,
// since a conversion or an insert can change what a path leads to.
TEST_F(OutlineTest, DuplicateConvertAndSortChangeTheDisk)
{
    TfrmFolderTreeView* v = open(TFolderViewType::fvtSingleColumnTree, QString());
    // Duplicate: a copy right below, its name with a counter, the original untouched.
    v->SelectNodeByFilePath(P(QStringLiteral("Writings/Part A/one.docx")), false, true);
    v->ExecuteCommand(int(TOutlineCommand::ocDuplicate));
    EXPECT_TRUE(QFileInfo::exists(P(QStringLiteral("Writings/Part A/one02.docx"))));
    TFileSysObjEx* partA = node(QStringLiteral("Writings/Part A"));
    EXPECT_EQ(childNames(partA), QStringLiteral("one.docx,one02.docx,two.docx"));
    EXPECT_EQ(storedDisplayOrders(*ctx, partA), zeroToN(3));
    EXPECT_EQ(v->GetSelectedFilePath(), P(QStringLiteral("Writings/Part A/one02.docx")));
    // A folder duplicates with what it holds.
    v->SelectNodeByFilePath(P(QStringLiteral("Writings/Part B")), false, true);
    v->ExecuteCommand(int(TOutlineCommand::ocDuplicate));
    EXPECT_TRUE(QFileInfo::exists(P(QStringLiteral("Writings/Part B02/three.docx"))));
    // Special folders and the Trash are never duplicated.
    v->SelectNodeByFilePath(P(QStringLiteral("Trash")), false, true);
    v->ExecuteCommand(int(TOutlineCommand::ocDuplicate));
    EXPECT_FALSE(QFileInfo::exists(P(QStringLiteral("Trash02"))));

    // Convert: the folder gets a default document and becomes a document with children.
    v->SelectNodeByFilePath(P(QStringLiteral("Writings/Empty")), false, true);
    v->ExecuteCommand(int(TOutlineCommand::ocConvertFolderToDoc));
    TFileSysObjEx* empty = node(QStringLiteral("Writings/Empty"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->IsFolderWithDefaultFile(true));
    EXPECT_TRUE(QFileInfo::exists(empty->GetRealDocumentContentFilePath(true)));

    // Sort the selected branch: the names in order in the tree and in the stored display orders.
    for (const char* rel : {"Writings/S/c.docx", "Writings/S/a.docx", "Writings/S/b.docx"})
        doc(QString::fromLatin1(rel));
    ws->LoadProjectRootFSO(true, true, true);
    // The test loaded the tree again by itself, so the view's rows still belong to the old nodes.
    // They are made again before the view is used.
    v->RebuildTree(QString(), false);
    TFileSysObjEx* s = node(QStringLiteral("Writings/S"));
    // Out of order on purpose: c, b, a.
    s->ChildrenEx()->Exchange(s->ChildrenEx()->IndexOf(node(QStringLiteral("Writings/S/a.docx"))), 2);
    // Works for any order the folder was loaded in. The exchange above puts a.docx last, so c.docx
    // is now first or second. Exchanging it with the first place puts it in front and leaves
    // b.docx in the middle.
    s->ChildrenEx()->Exchange(s->ChildrenEx()->IndexOf(node(QStringLiteral("Writings/S/c.docx"))), 0);
    ASSERT_EQ(childNames(s), QStringLiteral("c.docx,b.docx,a.docx"));
    // Starts as true, so finding false later shows two things at once: the chooser was called, and
    // it was given the stored default.
    bool askedRecursive = true;
    v->Dialogs.ChooseSortScope = [&](bool& recursive) {
        askedRecursive = recursive;
        recursive = true;
        return 1; // only the selected branches
    };
    v->SelectNodeByFilePath(P(QStringLiteral("Writings/S")), false, true);
    v->ExecuteCommand(int(TOutlineCommand::ocSortAlphabetically));
    EXPECT_FALSE(askedRecursive) << "the stored default is off at first";
    EXPECT_TRUE(ctx->Conf->GetParam(QStringLiteral("confDefaultSortChildDocs")).toBool()) << "the choice is kept";
    EXPECT_EQ(childNames(s), QStringLiteral("a.docx,b.docx,c.docx"));
    EXPECT_EQ(storedDisplayOrders(*ctx, s), zeroToN(3));
    // Only documents selected: no branch to sort, and the user is told.
    v->SelectNodeByFilePath(P(QStringLiteral("Writings/S/a.docx")), false, true);
    v->ExecuteCommand(int(TOutlineCommand::ocSortAlphabetically));
    EXPECT_EQ(toasts.last(), QStringLiteral("No branches were selected!"));
}

// ImportFiles() returns the paths it made, in the order the files were chosen. The selected item
// decides the place: next to a document means right after it in the same folder, and a folder gets
// the files at its end. A file that cannot be copied is reported and does not hold up the others.
TEST_F(OutlineTest, ImportCopiesFilesBesideTheSelectionWithoutReplacing)
{
    QuireTest::TempDir outside;
    outside.write(QStringLiteral("four.docx"), "outside four");
    outside.write(QStringLiteral("Fresh.txt"), "fresh");
    const QStringList files{outside.path() + QStringLiteral("/four.docx"),
                            outside.path() + QStringLiteral("/Fresh.txt"),
                            outside.path() + QStringLiteral("/missing.docx")};
    QString imported;
    auto sub = ctx->GlobalEventBus->Subscribe<TEventDocsImported>(
        this, [&](TEventDocsImported& e) { imported = e.FilePathList; });
    // Below a document: into its folder, right after it, in the chosen order.
    const QStringList made =
        OutlineCommands::ImportFiles(*ctx, *ws, node(QStringLiteral("Writings/Part A/one.docx")), files, this);
    EXPECT_EQ(
        made,
        (QStringList{P(QStringLiteral("Writings/Part A/four.docx")), P(QStringLiteral("Writings/Part A/Fresh.txt"))}));
    EXPECT_EQ(childNames(node(QStringLiteral("Writings/Part A"))),
              QStringLiteral("one.docx,four.docx,Fresh.txt,two.docx"));
    EXPECT_EQ(imported, made.join(u'\n'));
    EXPECT_TRUE(toasts.last().endsWith(QStringLiteral("missing.docx"))) << "a file that cannot be copied is named";
    // Into a folder that holds the name already: a counter, the project's file untouched.
    const QStringList again = OutlineCommands::ImportFiles(*ctx, *ws, node(QStringLiteral("Writings")),
                                                           {outside.path() + QStringLiteral("/four.docx")}, this);
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again.first(), P(QStringLiteral("Writings/four02.docx")));
    QFile original(P(QStringLiteral("Writings/four.docx")));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The outside file has a content of its own, so this difference shows that the project's
    // four.docx was not written over. The new file got the name four02.docx.
    EXPECT_NE(original.readAll(), QByteArray("outside four"));
    EXPECT_EQ(childNames(node(QStringLiteral("Writings"))).split(u',').last(), QStringLiteral("four02.docx"));
    // Nothing goes into the Trash.
    EXPECT_TRUE(OutlineCommands::ImportFiles(*ctx, *ws, node(QStringLiteral("Trash")), files, this).isEmpty());
}

// Both the question of scope and the copying are replaced by functions, so the test sees which
// documents would be changed without changing them. The copying function returns the number of
// failures and puts the details in `err`, and the view combines the two in one error box.
TEST_F(OutlineTest, GlobalStylesGoToTheMainDocumentsBelowTheSelection)
{
    TfrmFolderTreeView* v = open(TFolderViewType::fvtSingleColumnTree, QString());
    const QString source = P(QStringLiteral("Writings/Part A/one.docx"));
    QStringList copied;
    QString from;
    v->Dialogs.ChooseStyleTargets = [] { return 1; }; // only the selected documents
    v->Dialogs.CopyStyles = [&](const QString& src, const TFileSysObjExList& docs, QString& err) {
        from = src;
        for (int i = 0; i < docs.Count(); ++i)
            copied << docs.Items(i)->FullPath().mid(prj.size() + 1);
        err = QStringLiteral("two.docx: damaged");
        return 1;
    };
    QStringList errors;
    {
        // The host that collects error boxes lives in a block of its own around the one command
        // that needs it.
        auto host = std::make_shared<QuireTest::TTestHost<TToastHost>>(toasts);
        host->OnErrorBox = [&](const QString& m) { errors << m; };
        QzAppHost::TScopedHost installed(host);
        v->SelectNodeByFilePath(P(QStringLiteral("Writings")), false, true);
        v->CopyStylesToSelectedDocsFrom(source);
    }
    // Sorted so that the order of collecting does not matter. The sort goes by character code,
    // which puts the capital P of "Part" before the small f of "four".
    copied.sort();
    EXPECT_EQ(from, source);
    EXPECT_EQ(copied,
              (QStringList{QStringLiteral("Writings/Part A/two.docx"), QStringLiteral("Writings/Part B/three.docx"),
                           QStringLiteral("Writings/four.docx")}))
        << "the source, text files and folders are left out";
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith(QStringLiteral("Number of failed document(s): 1")));
    EXPECT_TRUE(errors.first().endsWith(QStringLiteral("two.docx: damaged")));
    // Cancelling the target choice copies nothing.
    copied.clear();
    v->Dialogs.ChooseStyleTargets = [] { return -1; };
    v->ApplyProjectGlobalStyles();
    EXPECT_TRUE(copied.isEmpty());
}

// The deeper folder gives a third level: Writings, Part A, Deep. One level opens the first alone
// and three levels open them all. After collapsing, the branch command is run on Part A only and
// must still reach Deep.
TEST_F(OutlineTest, ExpandLevelsAndSelectAll)
{
    doc(QStringLiteral("Writings/Part A/Deep/d.docx"));
    ws->LoadProjectRootFSO(true, true, true);
    TfrmFolderTreeView* v = open(TFolderViewType::fvtSingleColumnTree, QString());
    auto expanded = [&](const char* rel) {
        return v->treeOutline->isExpanded(v->treeOutline->IndexOf(v->GetNodeByFullPath(P(QString::fromUtf8(rel)))));
    };
    v->ExecuteCommand(int(TOutlineCommand::ocExpand1Level));
    EXPECT_TRUE(expanded("Writings"));
    EXPECT_FALSE(expanded("Writings/Part A"));
    v->ExecuteCommand(int(TOutlineCommand::ocExpand3Levels));
    EXPECT_TRUE(expanded("Writings/Part A"));
    EXPECT_TRUE(expanded("Writings/Part A/Deep"));
    v->ExecuteCommand(int(TOutlineCommand::ocCollapseAll));
    EXPECT_FALSE(expanded("Writings"));
    v->SelectNodeByFilePath(P(QStringLiteral("Writings/Part A")), false, true);
    v->ExecuteCommand(int(TOutlineCommand::ocFullExpandBranch));
    EXPECT_TRUE(expanded("Writings/Part A/Deep"));
    v->ExecuteCommand(int(TOutlineCommand::ocSelectAll));
    const QList<TFileSysObjEx*> sel = v->SelectedFsos();
    EXPECT_GT(sel.size(), 5);
    // Select All leaves out the Trash, so that a command given next, such as deleting or moving,
    // does not run into it.
    for (TFileSysObjEx* f : sel)
        EXPECT_FALSE(f->IsTrashFolder());
}

// At the project's root a folder's rows are made when something first reads them (the writer opening
// the folder, a look-up by path, a walk), not with the tree: the outline of a project of hundreds of
// thousands of documents shows without the UI thread making every row first.
TEST_F(OutlineTest, AtTheProjectsRootAFoldersRowsAreMadeWhenFirstRead)
{
    doc(QStringLiteral("Writings/Part C/five.docx"));
    ws->LoadProjectRootFSO(true, true, true);
    TfrmFolderTreeView* v = open(TFolderViewType::fvtSingleColumnTree, QString());
    TQzStringTree* t = v->treeOutline;
    // A row among those made so far, found without making any.
    const auto madeRow = [&](PVirtualNode below, const char* rel) {
        PVirtualNode found = nullptr;
        // ForEachMadeNode() walks the rows that exist already, and the visitor stops the walk by
        // returning false. Stopping at the match matters, since the next visit would set `found`
        // back to null. GetNodeByFullPath() cannot be used for this, because it makes the rows on
        // its way.
        TQzTreeModel::ForEachMadeNode(below, [&](PVirtualNode n) {
            found = TFolderTreeviewUtils::FsoOf(n) == node(QString::fromLatin1(rel)) ? n : nullptr;
            return !found;
        });
        return found;
    };
    PVirtualNode writings = madeRow(t->RootNode(), "Writings");
    ASSERT_TRUE(writings);
    EXPECT_TRUE(writings->ChildrenToCome());
    // The row has to report children although none of its child rows exist, or the tree would draw
    // no arrow to open it with.
    EXPECT_TRUE(t->Model()->hasChildren(t->IndexOf(writings)));
    // Every row counts all the same: the project's items below its root.
    int items = 0;
    // Counts in the project's tree with a stack, not through the rows, since reading the rows
    // would make them and spoil the checks that follow. The root itself is on the stack but is not
    // counted.
    std::vector<TFileSysObjEx*> stack{node(QString())};
    while (!stack.empty()) {
        TFileSysObjEx* f = stack.back();
        stack.pop_back();
        for (int i = 0; f->HasChildrenList() && i < f->ChildrenEx()->Count(); ++i, ++items)
            stack.push_back(f->ChildrenEx()->Items(i));
    }
    EXPECT_EQ(t->Model()->TotalCount(), items);
    EXPECT_TRUE(writings->ChildrenToCome());

    // A look-up by path makes the folders on its way, and only those.
    PVirtualNode one = v->GetNodeByFullPath(P(QStringLiteral("Writings/Part A/one.docx")));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->Parent()->Parent(), writings);
    PVirtualNode partB = madeRow(writings, "Writings/Part B");
    ASSERT_TRUE(partB);
    EXPECT_TRUE(partB->ChildrenToCome());

    // A document added to a folder no one opened yet: its rows, made when it opens, hold it.
    v->SelectNodeByFilePath(P(QStringLiteral("Writings/Part B")), false, true);
    v->ExecuteCommand(int(TOutlineCommand::ocNewChildDoc));
    ASSERT_TRUE(
        QuireTest::waitUntil([&] { return node(QStringLiteral("Writings/Part B"))->GetChildrenCount(false) == 2; }));
    partB = v->GetNodeByFullPath(P(QStringLiteral("Writings/Part B")));
    ASSERT_TRUE(partB);
    // Opening the folder makes its rows now, from the tree as it stands after the insert:
    // three.docx and the new document, two in all and in the tree's order. Rows prepared before
    // the insert would lack the new one.
    t->SetNodeExpanded(partB, true);
    TFileSysObjEx* folderB = node(QStringLiteral("Writings/Part B"));
    ASSERT_EQ(partB->ChildCount(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(TFolderTreeviewUtils::FsoOf(partB->Child(i)), folderB->ChildrenEx()->Items(i)) << i;
    EXPECT_EQ(t->Model()->TotalCount(), items + 1);

    // Rows moved onto a folder no one opened yet: the folder opens and shows them, as any folder
    // that receives rows does.
    writings = v->GetNodeByFullPath(P(QStringLiteral("Writings"))); // the insert built the rows again
    ASSERT_TRUE(writings);
    t->SetNodeExpanded(writings, true);
    PVirtualNode partC = madeRow(writings, "Writings/Part C");
    ASSERT_TRUE(partC);
    ASSERT_TRUE(partC->ChildrenToCome());
    TOutlineMover mover(*ctx, *ws, this);
    ASSERT_EQ(mover.MoveItems({node(QStringLiteral("Writings/four.docx"))}, node(QStringLiteral("Writings/Part C")),
                              TOutlineDropMode::dmOnNode),
              1);
    // The row is looked up again at each try, because the rows may be made anew while the test
    // waits and a pointer kept from before would then be dead.
    ASSERT_TRUE(QuireTest::waitUntil([&] {
        PVirtualNode c = v->GetNodeByFullPath(P(QStringLiteral("Writings/Part C")));
        return c && t->isExpanded(t->IndexOf(c));
    }));
    EXPECT_TRUE(v->GetNodeByFullPath(P(QStringLiteral("Writings/Part C/four.docx"))));
    releaseInputState();
}

// The choice takes effect in two steps. Changing the combo box changes the cells at once, and the
// database is written when the form closes. The first opening closes without a change and leaves
// the synopsis as the stored source. `stored` reads the row from the database each time, so it
// cannot report a cached value.
TEST_F(OutlineTest, DisplayOptionsStoreTheTextSourceOnlyWhenChanged)
{
    // The combo box has three entries: 0 for no text, 1 for the synopsis and 2 for the notes. A
    // property without an entry, such as the star, falls back to 0.
    EXPECT_EQ(TfrmBaseOutlineOptions::ComboIndexOf(TDocPropType::dptSynopsis), 1);
    EXPECT_EQ(TfrmBaseOutlineOptions::ComboIndexOf(TDocPropType::dptNotes), 2);
    EXPECT_EQ(TfrmBaseOutlineOptions::ComboIndexOf(TDocPropType::dptStar), 0);
    EXPECT_EQ(TfrmBaseOutlineOptions::TextSourceOfComboIndex(0), TDocPropType::dptUndefined);
    EXPECT_THROW(TfrmBaseOutlineOptions(nullptr, ctx.get(), nullptr, ws.get(), false), EAppBaseException);

    Views::RegisterViews();
    TfrmFolderTreeView* v = open(TFolderViewType::fvtMetadataAsOneColumn, QString());
    auto stored = [&] {
        TSQLProjectData row;
        EXPECT_TRUE(db()->LoadProjectData(row));
        return row.MainOutlineOptions.MetadataColumnTextSource;
    };
    // A note shows in the metadata column only when the notes are chosen.
    TFileSysObjEx* four = node(QStringLiteral("Writings/four.docx"));
    auto meta = four->MetaData();
    ASSERT_TRUE(meta);
    meta->Notes = QStringLiteral("check the dates");
    meta->PageDescription = QStringLiteral("the synopsis");
    v->RebuildTree(QString(), false);
    v->FullExpandTreeView();
    // Taken after RebuildTree() and after expanding, as the rebuild replaces the rows.
    PVirtualNode row = v->GetNodeByFullPath(four->FullPath());
    bool handled = false;

    v->ShowOptionsPopupForm(v->treeOutline);
    TfrmBaseOutlineOptions* f = v->OptionsForm();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->cmbMetadataTextSrc->currentIndex(), 1);
    f->CloseUp(false);
    EXPECT_EQ(stored(), TDocPropType::dptSynopsis);
    const TDocPropType before = stored();

    v->ShowOptionsPopupForm(v->treeOutline);
    f->cmbMetadataTextSrc->setCurrentIndex(2);
    EXPECT_EQ(stored(), before) << "nothing is written while the drop-down is open";
    const QString html = v->GetHtmlForCell(row, colMetadata, handled, false);
    EXPECT_TRUE(html.contains(QStringLiteral("check the dates")));
    EXPECT_FALSE(html.contains(QStringLiteral("the synopsis")));
    f->CloseUp(false);
    EXPECT_EQ(stored(), TDocPropType::dptNotes);
    EXPECT_EQ(v->OptionsForm(), f) << "made once, kept";

    // "None" leaves the chips alone; the header shows for a while with its two notices.
    v->ShowOptionsPopupForm(v->treeOutline);
    f->cmbMetadataTextSrc->setCurrentIndex(0);
    EXPECT_FALSE(v->GetHtmlForCell(row, colMetadata, handled, false).contains(QStringLiteral("check the dates")));
    v->treeOutline->setHeaderHidden(true);
    f->btnShowHeader->click();
    // The button also closes the form, and closing stores the pending choice. That is why "none"
    // is found in the database at the end without a call to CloseUp().
    EXPECT_FALSE(f->isVisible());
    EXPECT_FALSE(v->treeOutline->isHeaderHidden());
    EXPECT_EQ(toasts.mid(toasts.size() - 2),
              (QStringList{QStringLiteral("The header will be visible until you re-open the project."),
                           QStringLiteral("Right click on the header to change column visibilities.")}));
    EXPECT_EQ(stored(), TDocPropType::dptUndefined);
}

// The folder tab shows a folder whatever path it is given: a document leads to the folder it is
// in, a folder to itself, and a path that does not exist to the project's folder. The test then
// asks the tab which selections it keeps and which call for another view to open.
TEST_F(OutlineTest, TheFolderTabRootsAtTheFolderAndKeepsItsChildren)
{
    EXPECT_EQ(TfrmFolderEditor::FolderToShow(P(QStringLiteral("Writings/Part A/one.docx")), prj),
              P(QStringLiteral("Writings/Part A")));
    EXPECT_EQ(TfrmFolderEditor::FolderToShow(P(QStringLiteral("Writings/Part A")), prj),
              P(QStringLiteral("Writings/Part A")));
    EXPECT_EQ(TfrmFolderEditor::FolderToShow(P(QStringLiteral("gone/x.docx")), prj), prj);

    std::unique_ptr<TfrmFolderEditor> tab = makeFolderTab();
    ASSERT_TRUE(tab);
    TfrmFolderEditor* folderTab = tab.get();
    EXPECT_TRUE(folderTab->OpenFile(P(QStringLiteral("Writings/Part A/one.docx")), prj, false, false, QString(),
                                    TFileViewMode::fvmMajorColOutliner));
    ASSERT_TRUE(folderTab->Outline()->RootFSO());
    EXPECT_EQ(folderTab->Outline()->RootFSO()->FullPath(), P(QStringLiteral("Writings/Part A")));
    EXPECT_EQ(folderTab->GetUrlForAddressBar(), P(QStringLiteral("Writings/Part A")));
    EXPECT_EQ(folderTab->GetEditorSupportedFileViewMode(), TFileViewMode::fvmMajorColOutliner);

    // Whose selection the tab keeps: its own rows; a folder with children from the project's
    // outline opens that folder instead; rows elsewhere are not its own.
    doc(QStringLiteral("Writings/Part A/Sub/s.docx"));
    ws->LoadProjectRootFSO(true, true, true);
    // The tree was loaded again to include the new Sub folder, and the tab still shows rows of the
    // old one. It has to take over the new nodes before it can judge whether Sub is among its own.
    folderTab->ReloadDataToUI(false);
    struct TCase
    {
        const char* Rel;
        TFileSelectorType Selector;
        bool Keeps;
    };
    // The second and third lines have the same path and differ in the selector alone. Picked in
    // the project's outline, a folder with children is to be opened in its own right. Picked in
    // this tab's outline, it is just a row of the tab.
    const TCase cases[] = {
        {"Writings/Part A/two.docx", TFileSelectorType::dstMainNavOutline, true},
        {"Writings/Part A/Sub", TFileSelectorType::dstMainNavOutline, false},
        {"Writings/Part A/Sub", TFileSelectorType::dstMajorColOutliner, true},
        {"Writings/Part B/three.docx", TFileSelectorType::dstMainNavOutline, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(folderTab->HandleChildFileSelection(P(QString::fromUtf8(c.Rel)), c.Selector), c.Keeps) << c.Rel;
    // Outside the project's tree: nothing new, still a success.
    EXPECT_TRUE(folderTab->OpenFile(QStringLiteral("/nonexistent/elsewhere"), prj, false, false, QString(),
                                    TFileViewMode::fvmMajorColOutliner));
}

// The placing is checked first as plain arithmetic. The cell ends at 40 + 300 = 340, so two
// buttons of 28 start at 284 and 312. The move buttons reach 9 above and below the row's 27, which
// makes 45, split into 22 and 23.
TEST_F(OutlineTest, HoverButtonsSitAtTheEndOfTheNameCell)
{
    // Geometry: two buttons' room at the end of the cell, or of the viewport when the cell runs past it.
    const auto r = TOutlineHoverButtonRects::Place(QRect(40, 100, 300, 27), 1000, 28, true);
    EXPECT_EQ(r.Insert, QRect(340 - 56, 100, 28, 27));
    EXPECT_EQ(r.MoveUp, QRect(340 - 28, 100 - 9, 28, 22));
    EXPECT_EQ(r.MoveDown, QRect(340 - 28, 100 - 9 + 22, 28, 23));
    // This cell would end at 940, beyond the viewport's width of 500. The buttons are placed from
    // the nearer of the two ends, so the insert button starts at 500 - 56 = 444 and stays in
    // sight.
    EXPECT_EQ(TOutlineHoverButtonRects::Place(QRect(40, 0, 900, 27), 500, 28, true).Insert.left(), 500 - 56);
    EXPECT_TRUE(TOutlineHoverButtonRects::Place(QRect(40, 0, 300, 27), 1000, 28, false).Insert.isEmpty());
    EXPECT_LT(ColorAdjustLuma(QColor(200, 220, 240), -20).lightness(), QColor(200, 220, 240).lightness());

    TfrmFolderTreeView* v = open(TFolderViewType::fvtSingleColumnTree, QString());
    // The view must be on screen, because isVisible() of a child is false as long as its window is
    // hidden, whatever the buttons' own state.
    v->show();
    v->FullExpandTreeView();
    TOutlineHoverButtons* hb = v->HoverButtons;
    // A main document gets the insert button; a text file only the move buttons; the Trash none.
    hb->ShowFor(P(QStringLiteral("Writings/four.docx")));
    EXPECT_TRUE(hb->btnInsertNewNode->isVisible());
    EXPECT_TRUE(hb->btnHotMoveUp->isVisible());
    EXPECT_FALSE(hb->btnEditDoc->isVisible());
    const QRect cell = v->treeOutline->visualRect(
        v->treeOutline->IndexOf(v->GetNodeByFullPath(P(QStringLiteral("Writings/four.docx"))), colFileName));
    EXPECT_EQ(hb->btnInsertNewNode->geometry().top(), cell.top());
    EXPECT_LE(hb->btnHotMoveDown->geometry().right(), v->treeOutline->viewport()->width());
    hb->ShowFor(P(QStringLiteral("Writings/notes.txt")));
    EXPECT_FALSE(hb->btnInsertNewNode->isVisible());
    EXPECT_TRUE(hb->btnHotMoveDown->isVisible());
    // Hidden first, so that the next check shows that the Trash brings up no buttons, with nothing
    // left over from the text file before it.
    hb->Hide();
    hb->ShowFor(P(QStringLiteral("Trash")));
    EXPECT_FALSE(hb->btnHotMoveUp->isVisible());
    // The move button moves its row and stays with it.
    TFileSysObjEx* partA = node(QStringLiteral("Writings/Part A"));
    hb->ShowFor(P(QStringLiteral("Writings/Part A/two.docx")));
    hb->btnHotMoveUp->click();
    EXPECT_EQ(childNames(partA), QStringLiteral("two.docx,one.docx"));
    EXPECT_EQ(hb->NodePath(), P(QStringLiteral("Writings/Part A/two.docx")));
}

// ---- the outline's commands through the project's own paths --------------------------------------

TEST_F(OutlineTest, EmptyingTheTrashTakesTheProjectsRecordsOfWhatItHeld)
{
    // The folder goes to the Trash first and is indexed there, so its records carry paths that
    // contain "Part A" below the Trash. Emptying must then remove the files, the nodes and these
    // records. Records left behind would let a search find documents that are gone.
    ASSERT_EQ(OutlineCommands::TrashItems(*ctx, *ws, {node(QStringLiteral("Writings/Part A"))}, this), 1);
    ASSERT_TRUE(QFileInfo::exists(P(QStringLiteral("Trash/Part A/one.docx"))));
    auto data = ctx->ProjectDbMgr->GetCachedProjectData(prj, true);
    ASSERT_TRUE(data);
    TAppUtils::EnsureAllDocsAreIndexed(prj, data.get(), *ctx, nullptr, ws->RootFso().get(), nullptr, true);
    // Reads the table afresh at each call and keeps only the paths with "Part A", so the records
    // of the other documents do not count. The callback returns true to go on to the next row.
    auto records = [&] {
        QStringList out;
        db()->Query(QStringLiteral("SELECT RelPath FROM FileFtsInfo"), {}, [&](const QVariantList& r) {
            out << r.value(0).toString();
            return true;
        });
        return out.filter(QStringLiteral("Part A"));
    };
    ASSERT_EQ(records().size(), 3) << qPrintable(records().join(u'|')); // the folder and its two documents
    EXPECT_TRUE(OutlineCommands::EmptyTrashBin(
        *ctx, *ws, [](const QString&) { return true; }, this));
    EXPECT_FALSE(QFileInfo::exists(P(QStringLiteral("Trash/Part A"))));
    EXPECT_EQ(node(QStringLiteral("Trash"))->GetChildrenCount(false), 0);
    EXPECT_TRUE(records().isEmpty()) << qPrintable(records().join(u'|'));
}

// Indenting moves files and may turn a document into a folder, so the selected rows change their
// paths. The view has to follow the rows and not the paths. The second step works on whatever is
// selected after the first, as a writer pressing the keys repeatedly expects.
TEST_F(OutlineTest, IndentAndOutdentKeepTheMovedRowsSelectedAndFocused)
{
    TFileSysObjEx* three = folderOfDocs(QStringLiteral("Writings/Three"), {"s1.docx", "s2.docx", "s3.docx"});
    TfrmFolderTreeView* v = open(TFolderViewType::fvtMetadataAsOneColumn, QStringLiteral("Writings/Three"));
    ASSERT_EQ(three->GetChildrenCount(false), 3);
    const QString first = three->ChildrenEx()->Items(0)->FileName();
    const QString a = three->ChildrenEx()->Items(1)->NameWithExt();
    const QString b = three->ChildrenEx()->Items(2)->NameWithExt();
    TQzStringTree* t = v->treeOutline;
    // The document open in the editor is another one; the rows being outlined stay the selection.
    ws->SetCurrentActiveDocPath(P(QStringLiteral("Writings/Three/") + first + QStringLiteral(".docx")));
    auto selected = [&] {
        QStringList out;
        for (TFileSysObjEx* f : v->SelectedFsos())
            out << f->FullPath();
        out.sort();
        return out;
    };
    t->ClearSelection();
    t->SetSelectedFocusedNode(v->GetNodeByFullPath(P(QStringLiteral("Writings/Three/") + a)), false);
    t->SetSelected(v->GetNodeByFullPath(P(QStringLiteral("Writings/Three/") + b)), true);
    ASSERT_EQ(selected().size(), 2);

    ASSERT_TRUE(v->TryIndentSelectedNodes(true));
    QApplication::processEvents(); // the change's announcements come back to the view
    // The first document became a folder named after it, so the two indented ones are now one
    // level deeper: Three/s2.docx, for instance, becomes Three/s1/s2.docx if s1 was the first row.
    const QString under = P(QStringLiteral("Writings/Three/") + first + u'/');
    EXPECT_EQ(selected(), QStringList({under + a, under + b}));
    EXPECT_EQ(v->GetPathByNode(t->FocusedNode()), under + a);
    // The next step acts on the same rows: outdenting brings both back.
    ASSERT_TRUE(v->TryIndentSelectedNodes(false));
    QApplication::processEvents();
    const QString back = P(QStringLiteral("Writings/Three/"));
    EXPECT_EQ(selected(), QStringList({back + a, back + b}));
    EXPECT_EQ(v->GetPathByNode(t->FocusedNode()), back + b) << "the focus on the last outdented row";
    EXPECT_TRUE(QFileInfo::exists(back + a) && QFileInfo::exists(back + b));
}

// Three documents are in play: the one open in the editor, the one selected and the new one. Only
// the last may take the typed name. The window has to be active, since the name editor is found as
// the widget that has the focus.
TEST_F(OutlineTest, TheNameTypedAfterAnInsertGoesToTheNewDocument)
{
    TfrmFolderTreeView* v = open(TFolderViewType::fvtMetadataAsOneColumn, QStringLiteral("Writings"));
    v->show();
    v->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(v));
    // The editor shows another document than the one selected.
    ws->SetCurrentActiveDocPath(P(QStringLiteral("Writings/Part A/one.docx")));
    v->SelectNodeByFilePath(P(QStringLiteral("Writings/four.docx")), false, true);
    v->treeOutline->setFocus();
    v->ExecuteCommand(int(TOutlineCommand::ocNewSiblingDoc));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return v->treeOutline->IsEditingCellOrAboutToEditCell(); }));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    // The name is typed without clearing the editor, so it has to open with the suggested name
    // selected. Otherwise the file would get a mixture of both names.
    QTest::keyClicks(editor, QStringLiteral("Named"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return QFileInfo::exists(P(QStringLiteral("Writings/Named.docx"))); }));
    EXPECT_TRUE(QFileInfo::exists(P(QStringLiteral("Writings/four.docx"))))
        << "the row that was selected keeps its name";
    EXPECT_TRUE(QFileInfo::exists(P(QStringLiteral("Writings/Part A/one.docx")))) << "the open one too";
    EXPECT_FALSE(QFileInfo::exists(P(QStringLiteral("Writings/New Document.docx"))));
    releaseInputState();
}

namespace {
/// The folder outliner of a project tab's middle pane, once it shows the folder.
TfrmFolderTreeView* middleOutliner(TfrmProjectWorkSpace* tab, const QString& folder)
{
    // The middle pane and its editor come up after the tab is made, so the search is repeated
    // until an outliner with the wanted root is there. `found` is set anew at each try. It stays
    // null when the time runs out, which the caller has to check.
    TfrmFolderTreeView* found = nullptr;
    QuireTest::waitUntil([&] {
        auto* e = tab && tab->Body() ? qobject_cast<TfrmFolderEditor*>(tab->Body()->GetMiddlePaneEditor()) : nullptr;
        found = e && e->Outline()->RootFSO() && e->Outline()->RootFSO()->FullPath() == folder ? e->Outline() : nullptr;
        return found != nullptr;
    });
    return found;
}
} // namespace

// Uses a whole window with project tabs, and text files so that the middle pane can show a
// document in each. The command is given from different places: a folder's outline, the left
// pane's outline and the quick switcher. Counting tabs and reading each tab's middle path shows
// whether one was added, activated or wrongly changed.
TEST_F(OutlineTest, OpenInNewTabOpensAFurtherProjectTabOrActivatesTheTabThatShowsTheRow)
{
    Views::RegisterViews();
    dir.write(QStringLiteral("Writings/Notes/a.txt"), "alpha");
    dir.write(QStringLiteral("Writings/Notes/b.txt"), "beta");
    ws->LoadProjectRootFSO(true, true, true);
    // The tabs name the project by its real folder.
    const QString real = ProjectTabs::CanonicalProjectFolder(prj);
    const QString folder = real + QStringLiteral("/Writings/Notes");
    const QString a = folder + QStringLiteral("/a.txt");
    const QString b = folder + QStringLiteral("/b.txt");
    TfrmMainTabs w(ctx.get());
    w.MarkFirstShowHandled();
    w.resize(1200, 800);
    auto* first = dynamic_cast<TfrmProjectWorkSpace*>(
        w.OpenProjectInTab(prj, false, false, folder, TFileViewMode::fvmMajorColOutliner));
    ASSERT_TRUE(first);
    TfrmFolderTreeView* o = middleOutliner(first, folder);
    const auto middlePath = [](TfrmProjectWorkSpace* tab) {
        TfrmBaseEditor* e = tab && tab->Body() ? tab->Body()->GetMiddlePaneEditor() : nullptr;
        return e ? e->GetFilePath() : QString();
    };
    ASSERT_TRUE(o) << qPrintable(middlePath(first));
    // The actions are brought up to date by hand after the selection, so their enabled state
    // belongs to the row just chosen. The ASSERTs leave this lambda only, and the checks after
    // each call then find the command without effect.
    const auto ctrlT = [](TfrmFolderTreeView* view, const QString& row) {
        view->SelectNodeByFilePath(row, false, true);
        view->UpdateActions();
        QAction* act = view->CommandAction(int(TOutlineCommand::ocOpenInNewTab));
        ASSERT_EQ(act->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
        ASSERT_TRUE(act->isEnabled());
        act->trigger();
        QCoreApplication::processEvents();
    };

    // A row no tab shows: a further tab of the project shows it; the first keeps its folder.
    ctrlT(o, a);
    // Waits for both conditions, since the count rises as the tab is added and the tab may become
    // the active one a moment later. The next line takes the active editor to be the new tab.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return w.TabCount() == 2 && w.ActiveTab() != w.TabOfEditor(first); }));
    auto* second = dynamic_cast<TfrmProjectWorkSpace*>(w.GetActiveEditor());
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return middlePath(second) == a; })) << qPrintable(middlePath(second));
    EXPECT_FALSE(second->Body()->MiddlePaneForm()->IsNoticeVisible()) << "the document itself, not a notice";
    EXPECT_EQ(middlePath(first), folder);

    // The same row again from the first tab: the tab that shows it comes to the front, none is added.
    const auto bringFirstToFront = [&] {
        w.TabHeaderList->setCurrentIndex(w.IndexOfTab(w.TabOfEditor(first)));
        QCoreApplication::processEvents();
    };
    bringFirstToFront();
    ASSERT_EQ(w.GetActiveEditor(), first);
    ctrlT(o, a);
    EXPECT_EQ(w.TabCount(), 2);
    EXPECT_EQ(w.GetActiveEditor(), second);
    EXPECT_EQ(middlePath(first), folder);
    EXPECT_EQ(middlePath(second), a);

    // From the active tab's own outline, on the document its middle pane shows: nothing happens.
    ASSERT_TRUE(second->Body()->SwitchLeftPaneView(TLeftPaneView::lpvProjectOutline, QString()));
    auto* pane = dynamic_cast<TfrmProjectOutlineLeftPaneView*>(second->Body()->GetActiveLeftPaneForm());
    ASSERT_TRUE(pane && pane->Outline());
    ctrlT(pane->Outline(), a);
    EXPECT_EQ(w.TabCount(), 2);
    EXPECT_EQ(w.GetActiveEditor(), second);
    EXPECT_EQ(middlePath(second), a);
    // The quick switcher's Open In New Tab goes the same way.
    second->Body()->DropDownFileSwitcher();
    TfrmFileSwitcher* sw = second->Body()->FileSwitcher();
    ASSERT_TRUE(sw);
    sw->edtSearch->setText(QStringLiteral("a.txt"));
    sw->ApplyFilter();
    ASSERT_EQ(sw->VisiblePaths().value(0), a);
    // The switcher acts on the focused row, and the filter has just put a.txt first. The check
    // above makes sure of that before the command is given.
    sw->treeList->SetSelectedFocusedNode(sw->treeList->RootNode()->FirstChild(), false);
    sw->actOpenInNewTab->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.TabCount(), 2);
    EXPECT_EQ(w.GetActiveEditor(), second);
    EXPECT_EQ(middlePath(second), a);

    // Another row from the first tab: a third tab with that one.
    bringFirstToFront();
    ctrlT(o, b);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return w.TabCount() == 3; }));
    auto* third = dynamic_cast<TfrmProjectWorkSpace*>(w.GetActiveEditor());
    ASSERT_TRUE(third && third != first && third != second);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return middlePath(third) == b; }));
    EXPECT_EQ(middlePath(second), a);
    EXPECT_EQ(middlePath(first), folder);
}

// The outliner shows the children of Part A as its top rows. Outdenting one would move it to
// Writings, out of what this view shows, so the command must do nothing there. The last part
// repeats both keys one level down to show that they are not simply switched off.
TEST_F(OutlineTest, OutdentAtTheTopOfAFoldersOutlinerLeavesTheProjectAsItIs)
{
    // The middle pane's outliner of a folder: its top rows are the folder's children.
    std::unique_ptr<TfrmFolderEditor> tab = makeFolderTab();
    ASSERT_TRUE(tab);
    TfrmFolderEditor* folderTab = tab.get();
    const QString partA = P(QStringLiteral("Writings/Part A"));
    folderTab->OpenFile(partA, prj, false, false, QString(), TFileViewMode::fvmMajorColOutliner);
    TfrmFolderTreeView* v = folderTab->Outline();
    ASSERT_EQ(v->RootFSO(), node(QStringLiteral("Writings/Part A")));
    folderTab->resize(900, 600);
    folderTab->show();
    folderTab->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(folderTab));
    int structEvents = 0;
    auto sub = ctx->GlobalEventBus->Subscribe<TEventOutlineStructChanged>(
        this, [&](TEventOutlineStructChanged&) { ++structEvents; });
    TFileSysObjEx* folder = node(QStringLiteral("Writings/Part A"));
    const QString before = childNames(folder);
    const QString firstRow = folder->ChildrenEx()->Items(0)->FullPath();
    const QString secondRow = folder->ChildrenEx()->Items(1)->FullPath();

    // Alt+Left on either top row: nothing moves, on disk or in the rows.
    for (const QString& row : {firstRow, secondRow}) {
        v->SelectNodeByFilePath(row, false, true);
        // The key click is sent to the tree, whose shortcuts apply while it has the focus, so the
        // focus is given back before each one.
        v->treeOutline->setFocus();
        QTest::keyClick(v->treeOutline, Qt::Key_Left, Qt::AltModifier);
        QCoreApplication::processEvents();
        EXPECT_EQ(childNames(node(QStringLiteral("Writings/Part A"))), before) << qPrintable(row);
        EXPECT_TRUE(QFileInfo::exists(firstRow) && QFileInfo::exists(secondRow));
        EXPECT_EQ(v->GetSelectedFilePath(), row);
        EXPECT_EQ(v->treeOutline->RootNode()->ChildCount(), 2);
    }
    EXPECT_EQ(structEvents, 0);
    EXPECT_FALSE(QFileInfo::exists(P(QStringLiteral("Writings/") + QFileInfo(firstRow).fileName())));

    // Below the top the keys still outline: the second row into the first, and back out.
    v->SelectNodeByFilePath(secondRow, false, true);
    QTest::keyClick(v->treeOutline, Qt::Key_Right, Qt::AltModifier);
    // The first row becomes a folder when it takes in the second: one.docx turns into the folder
    // "one" beside it. Its name is therefore the file's name without the extension.
    const QString firstAsFolder = partA + u'/' + QFileInfo(firstRow).completeBaseName();
    ASSERT_TRUE(QuireTest::waitUntil(
        [&] { return QFileInfo::exists(firstAsFolder + u'/' + QFileInfo(secondRow).fileName()); }));
    QTest::keyClick(v->treeOutline, Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return QFileInfo::exists(secondRow); }));
    // The names equal those at the start, so the first row too has to be a document again once its
    // only child has left it, and the second has to be back in its old place below it.
    EXPECT_EQ(childNames(node(QStringLiteral("Writings/Part A"))), before);
    releaseInputState();
}

// Each case renames one of the two rows and leaves the editor by an arrow key, which has to take
// the name and go on to the neighbouring row. Both ends are tested: up from the second row and
// down from the first.
TEST_F(OutlineTest, UpOrDownInTheNameEditorAcceptsTheNameAndMovesTheSelection)
{
    TfrmFolderTreeView* v = open(TFolderViewType::fvtMetadataAsOneColumn, QStringLiteral("Writings/Part A"));
    v->show();
    v->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(v));
    TFileSysObjEx* folder = node(QStringLiteral("Writings/Part A"));
    struct TCase
    {
        Qt::Key Key;
        int From, To; // rows
        const char* Name;
    };
    const TCase cases[] = {{Qt::Key_Up, 1, 0, "Upper"}, {Qt::Key_Down, 0, 1, "Lower"}};
    for (const TCase& c : cases) {
        // The paths are read anew for each case, because the case before changed one of them. With
        // one and two, the first case gives one and Upper, and the second then renames the first
        // row to Lower and goes down to Upper.
        const QString from = folder->ChildrenEx()->Items(c.From)->FullPath();
        const QString to = folder->ChildrenEx()->Items(c.To)->FullPath();
        const QString renamed = P(QStringLiteral("Writings/Part A/%1.docx").arg(QString::fromLatin1(c.Name)));
        v->SelectNodeByFilePath(from, false, true);
        v->treeOutline->setFocus();
        v->ExecuteCommand(int(TOutlineCommand::ocRename));
        ASSERT_TRUE(QuireTest::waitUntil([&] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }));
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        editor->selectAll();
        QTest::keyClicks(editor, QString::fromLatin1(c.Name));
        QTest::keyClick(editor, c.Key);
        // Both conditions are needed. The new file alone would also be there after a copy, and the
        // old one must be gone for it to be a rename.
        ASSERT_TRUE(QuireTest::waitUntil([&] { return QFileInfo::exists(renamed) && !QFileInfo::exists(from); }))
            << c.Name;
        // A rename is announced to the view, which may refresh itself late. The events are
        // processed first, so that a refresh that drew the selection back to the renamed row would
        // be caught.
        QCoreApplication::processEvents();
        // The name was taken and the writer is on the row the key went to.
        EXPECT_EQ(v->GetSelectedFilePath(), to) << c.Name;
        EXPECT_EQ(v->GetPathByNode(v->treeOutline->FocusedNode()), to) << c.Name;
        EXPECT_TRUE(v->GetNodeByFullPath(renamed)) << c.Name;
    }
    releaseInputState();
}

TEST_F(OutlineTest, AClickOnTheBreakCellDropsTheBreakChooserUnderIt)
{
    TfrmFolderTreeView* v = open(TFolderViewType::fvtAllColumns, QStringLiteral("Writings"));
    // The column as a stored layout shows it.
    v->treeOutline->setColumnHidden(colBreakType, false);
    v->show();
    v->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(v));
    const QString four = P(QStringLiteral("Writings/four.docx"));
    PVirtualNode row = v->GetNodeByFullPath(four);
    ASSERT_TRUE(row);
    const QModelIndex cell = v->treeOutline->IndexOf(row, colBreakType);
    // With all columns on, the cell may lie to the right of what the view shows. Its rectangle is
    // read after the scrolling, as the scrolling moves it.
    v->treeOutline->scrollTo(cell);
    const QRect r = v->treeOutline->visualRect(cell);
    ASSERT_TRUE(r.isValid());
    QTest::mouseClick(v->treeOutline->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    ASSERT_TRUE(
        QuireTest::waitUntil([] { return TBreakChooserUtils::Form() && TBreakChooserUtils::Form()->isVisible(); }));
    TfrmQzTagsChooser* chooser = TBreakChooserUtils::Form();
    // Under the clicked cell.
    const QPoint cellBottomLeft = v->treeOutline->viewport()->mapToGlobal(r.bottomLeft());
    // (moved left only as far as the screen's edge asks)
    EXPECT_LE(qAbs(chooser->frameGeometry().top() - cellBottomLeft.y()), 2);
    // The chooser has to cover the cell's left corner: its left edge is at or before it and its
    // right edge behind it. An exact left edge cannot be asked for on a narrow screen.
    EXPECT_LE(chooser->frameGeometry().left(), cellBottomLeft.x());
    EXPECT_GT(chooser->frameGeometry().right(), cellBottomLeft.x());
    // A pick stores the document's break.
    PVirtualNode pageBreak = chooser->NodeOfRow(int(TDocBreakType::dbtPageBreak));
    ASSERT_TRUE(pageBreak);
    chooser->treeTags->SetSelectedFocusedNode(pageBreak, false);
    chooser->ChooseFocusedRow();
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_EQ(node(QStringLiteral("Writings/four.docx"))->MetaData()->BreakTypeToInsertBefore,
              TDocBreakType::dbtPageBreak);
    ctx->MetadataDbMgr->WaitForQueuedWrites();
    std::shared_ptr<TMetadataDb> mdb;
    TSQLFileMeta stored;
    ASSERT_TRUE(ctx->MetadataDbMgr->GetMetadataDbForFile(four, mdb, false, false) && mdb);
    ASSERT_TRUE(mdb->LoadFileMetadataByFullPath(four, stored));
    EXPECT_EQ(stored.BreakTypeToInsertBefore, TDocBreakType::dbtPageBreak);
    releaseInputState();
}

// A row is selected beforehand, to show that the selection neither decides where the document goes
// nor remains afterwards. The place is the end of the view's root, Part A here, in the tree as
// well as in the rows.
TEST_F(OutlineTest, ANewDocumentAtTheBottomIsTheLastRowOfTheViewsRootWithNothingSelected)
{
    TfrmFolderTreeView* v = open(TFolderViewType::fvtMetadataAsOneColumn, QStringLiteral("Writings/Part A"));
    v->SelectNodeByFilePath(P(QStringLiteral("Writings/Part A/one.docx")), false, true);
    const QString made = v->AddNewMainDocAtBottom();
    EXPECT_EQ(made, P(QStringLiteral("Writings/Part A/New Document.docx")));
    EXPECT_TRUE(QFileInfo::exists(made));
    TFileSysObjEx* folder = node(QStringLiteral("Writings/Part A"));
    EXPECT_EQ(folder->ChildrenEx()->Items(folder->GetChildrenCount(false) - 1)->FullPath(), made);
    PVirtualNode last = v->treeOutline->RootNode()->Child(v->treeOutline->RootNode()->ChildCount() - 1);
    EXPECT_EQ(v->GetPathByNode(last), made);
    EXPECT_TRUE(v->SelectedFsos().isEmpty());
    // A second one gets a name of its own and goes below the first.
    const QString second = v->AddNewMainDocAtBottom();
    EXPECT_NE(second, made);
    EXPECT_TRUE(QFileInfo::exists(made) && QFileInfo::exists(second));
    EXPECT_EQ(folder->ChildrenEx()->Items(folder->GetChildrenCount(false) - 1)->FullPath(), second);
}

// Stored positions can differ from the rows in two ways, a wrong number or no database row at all,
// and the test makes one of each. EnsureAllFilesDisplayPositionsAreSaved() hands the work to the
// background, so the result is read after that has finished.
TEST_F(OutlineTest, EveryRowsPositionIsStoredInTheBackground)
{
    TFileSysObjEx* order = folderOfDocs(QStringLiteral("Writings/Order"), {"c.docx", "a.docx", "b.docx"});
    ASSERT_EQ(order->GetChildrenCount(false), 3);
    // Stored positions that do not match the rows: one wrong, one row missing altogether.
    const QString wrong = order->ChildrenEx()->Items(0)->FullPath();
    const QString rowless = order->ChildrenEx()->Items(2)->FullPath();
    {
        auto row = ctx->MetadataDbMgr->GetCachedFileMetadata(prj, wrong, true, true);
        ASSERT_TRUE(row);
        // This record has only the ID and the position filled in. The field list limits the update
        // to DisplayOrder; without that the empty values would go over the rest of the row.
        TSQLFileMeta only;
        only.ID = row->ID;
        only.DisplayOrder = 7;
        ASSERT_TRUE(ctx->MetadataDbMgr->UpdateMetadata(only, wrong, QStringLiteral("DisplayOrder"), false));
    }
    std::shared_ptr<TMetadataDb> mdb;
    ASSERT_TRUE(ctx->MetadataDbMgr->GetMetadataDbForFile(rowless, mdb, false, false) && mdb);
    // The queued writes come first, then the deletion. A write still waiting could put the row
    // back after it was deleted. The cached copy is dropped as well, or the program would take the
    // document for one that has its row.
    ctx->MetadataDbMgr->WaitForQueuedWrites();
    mdb->DeleteFileMetadataByFileNameOnly(QFileInfo(rowless).fileName(), false);
    ctx->MetadataDbMgr->DeleteFileMetadataFromCache(prj, rowless);

    TfrmFolderTreeView* v = open(TFolderViewType::fvtMetadataAsOneColumn, QStringLiteral("Writings"));
    ASSERT_TRUE(v->EnsureAllFilesDisplayPositionsAreSaved());
    // The order follows the work: the background task queues the writes, so the thread pool is
    // waited for first and the queue of writes after it.
    ASSERT_TRUE(ctx->ThreadPool->WaitUntilIdle(60000));
    ctx->MetadataDbMgr->WaitForQueuedWrites();
    // Every row of the view, at every depth, holds its position, stored and cached.
    TQzTreeModel::ForEachNode(v->treeOutline->RootNode(), [&](PVirtualNode n) {
        // The root row is not an item of the project and has no position; returning true goes on
        // with the next row.
        if (n->IsRoot())
            return true;
        const QString path = v->GetPathByNode(n);
        std::shared_ptr<TMetadataDb> db;
        TSQLFileMeta stored;
        EXPECT_TRUE(ctx->MetadataDbMgr->GetMetadataDbForFile(path, db, false, false) && db) << qPrintable(path);
        if (db) {
            EXPECT_TRUE(db->LoadFileMetadataByFullPath(path, stored)) << qPrintable(path);
            EXPECT_EQ(stored.DisplayOrder, n->Index()) << qPrintable(path);
        }
        auto cached = ctx->MetadataDbMgr->GetCachedFileMetadata(prj, path, false, false);
        EXPECT_TRUE(cached && cached->DisplayOrder == n->Index()) << qPrintable(path);
        return true;
    });
    // Each document has one row.
    TSQLFileMeta again;
    ASSERT_TRUE(mdb->LoadFileMetadataByFullPath(rowless, again));
    // The row that was missing has to be added once. The key holds the file name in small letters,
    // so the name is lowered before it is looked for, and a count of 2 would mean a second row for
    // the same document.
    EXPECT_EQ(mdb->QueryValue(QStringLiteral("SELECT COUNT(*) FROM FileMeta WHERE FileNameAsKey = ?"),
                              {QFileInfo(rowless).fileName().toLower()})
                  .toInt(),
              1);
}

namespace {

/// Real X input through the X server (xdotool, which sends it with XTest): only where the tests run
/// on a display.
bool realXInput()
{
    return QApplication::platformName() == QLatin1String("xcb")
        && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

/// Runs xdotool with `args`, the program's events going on meanwhile (a drag runs its own loop
/// while the button is down).
bool xdotool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForStarted(10000))
        return false;
    // The wait keeps the event loop running. Waiting on the process alone would block the program,
    // which then could not take in the very mouse events that xdotool is sending.
    const bool done = QuireTest::waitUntil([&] { return p.state() == QProcess::NotRunning; }, 60000);
    return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Returned as a list, so that callers can add further commands to the same run, such as "mousedown
// 1". One run performs them in order, with no gap for another process to start.
QStringList at(const QPoint& global)
{
    return {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())};
}

/// The last mouse move a widget received, in its own coordinates.
class TMoveWatch : public QObject
{
public:
    // Installs itself as an event filter on the widget and lets each event through by returning
    // false. Last starts outside the widget, at -1,-1, so it cannot equal a real position before
    // the first move has come in.
    explicit TMoveWatch(QWidget* w) { w->installEventFilter(this); }
    QPoint Last{-1, -1};

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseMove)
            Last = static_cast<QMouseEvent*>(e)->position().toPoint();
        return false;
    }
};

} // namespace

// In the middle pane's outline, with the mouse of the X server: after a row is dragged and dropped,
// the next click on another row selects that row.
TEST_F(OutlineTest, OneClickAfterADropSelectsTheClickedRow)
{
    if (!realXInput())
        GTEST_SKIP() << "needs an X display and xdotool (the tests' run on the display provides them)";
    std::unique_ptr<TfrmFolderEditor> tab = makeFolderTab();
    ASSERT_TRUE(tab);
    tab->resize(900, 600);
    tab->OpenFile(P(QStringLiteral("Writings")), prj, false, false, QString(), TFileViewMode::fvmMajorColOutliner);
    tab->show();
    tab->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(tab.get()));
    TfrmFolderTreeView* v = tab->Outline();
    ASSERT_TRUE(v);
    QWidget* vp = v->treeOutline->viewport();
    // Gives a point 40 pixels into the name cell at a given part of the row's height: 0.5 is the
    // middle, and 0.1 is near enough to the upper edge to mean "above this row". The place is
    // computed at each call, as rows move.
    const auto rowAt = [&](const QString& rel, double fromTop) {
        PVirtualNode n = v->GetNodeByFullPath(P(rel));
        EXPECT_TRUE(n) << qPrintable(rel);
        const QRect r = v->treeOutline->visualRect(v->treeOutline->IndexOf(n, colFileName));
        return QPoint(r.left() + 40, r.top() + int(r.height() * fromTop));
    };
    const auto selected = [&](const QString& rel) {
        return QuireTest::waitUntil([&] { return v->GetSelectedFilePath() == P(rel); }, 60000);
    };
    TMoveWatch moves(vp);

    // four.docx goes to the top. Pressed on its row (which selects it), the mouse moves a little
    // while the button is held, as a hand does before the drag begins; then the drag begins, runs to
    // the upper edge of the first row, and the button is let go there.
    ASSERT_EQ(childNames(node(QStringLiteral("Writings"))).section(u',', 0, 0), QStringLiteral("Empty"));
    const QPoint from = rowAt(QStringLiteral("Writings/four.docx"), 0.5);
    const QPoint to = rowAt(QStringLiteral("Writings/Empty"), 0.1);
    ASSERT_TRUE(xdotool(at(vp->mapToGlobal(from)) << QStringLiteral("mousedown") << QStringLiteral("1")));
    // The X server delivers input in its own time. The test goes on when the application itself
    // reports the button as held, and waits in the same way for each of the small moves, so the
    // steps cannot run into each other.
    ASSERT_TRUE(QuireTest::waitUntil([] { return QApplication::mouseButtons() == Qt::LeftButton; }, 60000));
    for (int dy = 1; dy <= 3; ++dy) {
        ASSERT_TRUE(xdotool(at(vp->mapToGlobal(from + QPoint(0, -dy)))));
        ASSERT_TRUE(QuireTest::waitUntil([&] { return moves.Last == from + QPoint(0, -dy); }, 60000));
    }
    bool dropped = false;
    QTimer rest; // runs inside the drag's own loop
    rest.setInterval(1);
    // Once the drag begins it runs its own event loop, and the statement that started it does not
    // come back to the test. The timer still fires inside that loop. It sees the QDrag object
    // below the tree, stops itself so as not to run twice, and then moves the mouse and lets the
    // button go.
    QObject::connect(&rest, &QTimer::timeout, [&] {
        if (!v->treeOutline->findChild<QDrag*>())
            return;
        rest.stop();
        QStringList args;
        // The way to the target is cut into four steps, the last of which ends exactly on it. A
        // single jump would give the tree no drag moves along the way.
        for (int i = 1; i <= 4; ++i)
            args << at(vp->mapToGlobal(from + (to - from) * i / 4));
        dropped = xdotool(args << QStringLiteral("mouseup") << QStringLiteral("1"));
    });
    rest.start();
    // Four times the start distance is well beyond the point where Qt takes a press and a move for
    // a drag.
    ASSERT_TRUE(xdotool(at(vp->mapToGlobal(from + QPoint(0, -4 * QApplication::startDragDistance())))));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return dropped; }, 60000)) << "no drag began";
    ASSERT_TRUE(QuireTest::waitUntil(
        [&] {
            return node(QStringLiteral("Writings"))->ChildrenEx()->Items(0)
                == node(QStringLiteral("Writings/four.docx"));
        },
        60000))
        << qPrintable(childNames(node(QStringLiteral("Writings"))));
    ASSERT_TRUE(selected(QStringLiteral("Writings/four.docx")));

    // The point is computed after the drop, because the row that went to the top pushed the others
    // down.
    const QPoint other = vp->mapToGlobal(rowAt(QStringLiteral("Writings/Part B"), 0.5));
    ASSERT_TRUE(xdotool(at(other) << QStringLiteral("click") << QStringLiteral("1")));
    EXPECT_TRUE(selected(QStringLiteral("Writings/Part B"))) << qPrintable(v->GetSelectedFilePath());
}

// The mark is checked twice: as the tree reports it and as pixels in its picture. The drag is made
// of events sent by hand, so nothing has to be held down, and the picture can be taken at each
// step.
TEST_F(OutlineTest, ADragShowsWhereTheDropWouldLandBeforeTheButtonIsLetGo)
{
    TfrmFolderTreeView* v = open(TFolderViewType::fvtMetadataAsOneColumn, QStringLiteral("Writings"));
    v->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    TQzStringTree* tree = v->treeOutline;
    QWidget* vp = tree->viewport();
    v->SelectNodeByFilePath(P(QStringLiteral("Writings/notes.txt")), false, true);
    QMimeData mime;
    mime.setData(TfrmFolderTreeView::RowsMimeType(), P(QStringLiteral("Writings/notes.txt")).toUtf8());
    mime.setData(TfrmFolderTreeView::SourceMimeType(), v->DragSourceToken());
    const QColor mark(0x00, 0x78, 0xD7);
    const auto dragTo = [&](const QPoint& p) {
        QDragMoveEvent move(p, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &move);
        return move.isAccepted();
    };
    // Paints the viewport into an image and compares one pixel with the mark's colour. A mark that
    // is set but not drawn would pass the checks on DropMarkNode() and fail here.
    const auto marked = [&](int x, int y) { return QColor(vp->grab().toImage().pixel(x, y)) == mark; };
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &enter);
    ASSERT_TRUE(enter.isAccepted());

    // Over the upper edge of a row, its middle, its lower edge: a line above it, a frame around it,
    // a line below it; nothing elsewhere in the row.
    PVirtualNode partB = v->GetNodeByFullPath(P(QStringLiteral("Writings/Part B")));
    const QRect r = tree->visualRect(tree->IndexOf(partB, colFileName));
    const int x = r.left() + r.width() / 2;
    // Each case names a point, the mode it stands for, and two heights in the row at the same x:
    // one where the mark must be and one where it must not. For the frame the clear height is the
    // row's middle, which tells a frame from a filled row.
    const struct
    {
        const char* Where;
        QPoint At;
        TDropMode Mode;
        int MarkedY;
        int ClearY;
    } cases[] = {
        {"upper edge", QPoint(x, r.top() + 1), TDropMode::dmAbove, r.top(), r.bottom()},
        {"middle", r.center(), TDropMode::dmOnNode, r.top() + 1, r.center().y()},
        {"lower edge", QPoint(x, r.bottom() - 1), TDropMode::dmBelow, r.bottom(), r.top() + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Where);
        ASSERT_TRUE(dragTo(c.At));
        EXPECT_EQ(tree->DropMarkNode(), partB);
        EXPECT_EQ(tree->DropMarkMode(), c.Mode);
        EXPECT_TRUE(marked(x, c.MarkedY));
        EXPECT_FALSE(marked(x, c.ClearY));
    }
    // Leaving the tree takes the mark away.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(vp, &leave);
    EXPECT_EQ(tree->DropMarkNode(), nullptr);
    // The last case left a line at the row's lower edge, so this is the place where it would still
    // be seen if leaving did not repaint the tree.
    EXPECT_FALSE(marked(x, r.bottom()));

    // Back in, framed on a document and dropped there: the document becomes a folder that holds
    // the dropped row, and the mark goes.
    QCoreApplication::sendEvent(vp, &enter);
    PVirtualNode four = v->GetNodeByFullPath(P(QStringLiteral("Writings/four.docx")));
    const QRect fr = tree->visualRect(tree->IndexOf(four, colFileName));
    ASSERT_TRUE(dragTo(fr.center()));
    EXPECT_EQ(tree->DropMarkMode(), TDropMode::dmOnNode);
    EXPECT_TRUE(marked(x, fr.top() + 1));
    QDropEvent drop(fr.center(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &drop);
    // The mark has to be gone as soon as the drop event returns, while the move itself may come
    // later and is waited for on the next line.
    EXPECT_EQ(tree->DropMarkNode(), nullptr);
    EXPECT_TRUE(QuireTest::waitUntil([&] { return QFileInfo::exists(P(QStringLiteral("Writings/four/notes.txt"))); }));
    EXPECT_TRUE(QFileInfo(P(QStringLiteral("Writings/four/Default.docx"))).isFile());
}
