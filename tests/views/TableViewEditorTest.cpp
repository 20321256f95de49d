// The "Detailed Outline" tab over two real projects in one process: which path each tab answers
// for, which folder it shows for a selection, when it builds its rows again, and the selection it
// takes on activation.

#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/QzEventBus.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/ParamManager.h"
#include "foundation/QzThreadPool.h"
#include "ui/QzStringTree.h"
#include "views/TableViewEditor.h"
#include "views/outline/FolderTreeView.h"
#include "workspace/WorkspaceHooks.h"

#include "TestUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// A fixture that puts two small projects on disk and opens a workspace and an outline tab on each,
// all sharing one application context, event bus and database manager. The tests set a workspace's
// selection, call OpenFile or the activation hook on its tab, then read the result back through
// shown() and GetFilePathForManipulation(). Because both tabs live side by side, a test can also
// see that work on one project leaves the other alone. SetUp builds context, workspaces and tabs
// in that order, and TearDown takes the tabs down before the workspaces they were given.
struct TableViewTest : ::testing::Test
{
    QuireTest::TempDir dir;
    // Declared before ctx, which is given its address: members are destroyed in reverse order, so
    // the store outlives the context.
    TParamManager store;
    std::unique_ptr<TAppContext> ctx;
    // "Novel" and "Novel2": one folder name the prefix of the other.
    QString prjA, prjB;
    std::unique_ptr<TWorkSpaceContext> wsA, wsB;
    std::unique_ptr<TfrmTableViewEditor> tabA, tabB;
    TQzSubscriptions subs;
    // Raised by each TEventDocSelected on the shared bus, whichever project it comes from; tests
    // compare it with an earlier reading, not with zero.
    int selectionEvents = 0;

    void SetUp() override
    {
        WorkspaceHooks::Install();
        ctx = std::make_unique<TAppContext>(QSize(1200, 800), &store);
        ctx->App = std::make_shared<TBaseAppImpl>(*ctx->GlobalEventBus, *ctx->ThreadPool);
        prjA = dir.path() + QStringLiteral("/Novel");
        prjB = dir.path() + QStringLiteral("/Novel2");
        for (const QString& prj : {prjA, prjB}) {
            // Three cases for FolderToShow: Part holds two documents, Solo holds nothing but its
            // Default.docx, and intro.docx lies directly in Writings.
            for (const char* rel : {"Writings/Part/one.docx", "Writings/Part/two.docx", "Writings/Solo/Default.docx",
                                    "Writings/intro.docx"}) {
                const QString p = prj + u'/' + QString::fromLatin1(rel);
                // The document's folder has to exist before the file can be created in it; mkpath
                // also makes the missing parents.
                QDir().mkpath(QFileInfo(p).path());
                ASSERT_TRUE(TAppUtils::CreateBlankMainDocFile(p)) << qPrintable(p);
            }
            QDir().mkpath(prj + QStringLiteral("/Trash"));
        }
        wsA = std::make_unique<TWorkSpaceContext>(prjA, ctx->ProjectDbMgr.get());
        wsB = std::make_unique<TWorkSpaceContext>(prjB, ctx->ProjectDbMgr.get());
        ASSERT_TRUE(wsA->RootFso() && wsB->RootFso());
        // The last reading of the counter follows the activation with no event loop run between,
        // so the handler has to run during the post; a queued delivery would be missed.
        subs += ctx->GlobalEventBus->Subscribe<TEventDocSelected>(
            this, [this](TEventDocSelected&) { ++selectionEvents; }, TThreadMode::Posting, QStringLiteral("test"));
        tabA.reset(make(wsA.get()));
        tabB.reset(make(wsB.get()));
    }
    void TearDown() override
    {
        // The tabs hold raw workspace pointers, so they go first. The handler captures this and is
        // dropped next, then the workspaces go, and the database pool gets up to five seconds to
        // drain before the context shuts down. This also runs when an assertion stops SetUp early;
        // resetting an empty pointer does nothing.
        tabA.reset();
        tabB.reset();
        subs.Clear();
        wsA.reset();
        wsB.reset();
        ctx->DbThreadPool->WaitUntilIdle(5000);
        ctx->Shutdown(5000, 5);
    }
    // The form is created without a parent, so the unique_ptr that takes the returned pointer is
    // its only owner.
    TfrmTableViewEditor* make(TWorkSpaceContext* ws)
    {
        auto* t = TfrmBase::CreateForm<TfrmTableViewEditor>(static_cast<QObject*>(nullptr), ctx.get(),
                                                            std::shared_ptr<IMainTabs>(), ws, nullptr);
        t->resize(900, 600);
        return t;
    }
    // An empty string means the outline has no root, so a comparison with a real path then fails
    // instead of crashing.
    static QString shown(TfrmTableViewEditor* t)
    {
        TFileSysObjEx* root = t->Outline()->RootFSO();
        return root ? root->FullPath() : QString();
    }
};

} // namespace

TEST_F(TableViewTest, EachProjectsTabAnswersOnlyForItsOwnPath)
{
    const QString a = TfrmTableViewEditor::TableViewPathOf(prjA);
    const QString b = TfrmTableViewEditor::TableViewPathOf(prjB);
    // The extension is appended to the folder's own name, so the path lies beside the project
    // folder, not inside it; "/Novel/.Virtual_TableView" below is therefore refused.
    EXPECT_EQ(a, prjA + ".Virtual_TableView");
    struct
    {
        QString path;
        bool forA, forB;
    } cases[] = {
        {a, true, false},
        {b, false, true},
        {prjA + ".virtual_tableview", true, false}, // the extension in any case
        {prjA + "/.Virtual_TableView", false, false},
        {".Virtual_TableView", false, false},
        {dir.path() + "/novel.Virtual_TableView", false, false}, // names are exact
        {prjA + ".Virtual_Corkboard", false, false},
    };
    // Both tabs are asked about every path, so a prefix match would show up as Novel's tab
    // claiming Novel2's path.
    for (const auto& c : cases) {
        EXPECT_EQ(tabA->IsYourFile(c.path), c.forA) << qPrintable(c.path);
        EXPECT_EQ(tabB->IsYourFile(c.path), c.forB) << qPrintable(c.path);
    }
    // A trailing slash on the project folder makes no difference.
    EXPECT_TRUE(TfrmTableViewEditor::IsTableViewPathOf(a, prjA + "/"));
    EXPECT_EQ(tabA->GetCaptionForTabHeader(a, ctx.get()), "Detailed Outline");
}

TEST_F(TableViewTest, OpensTheSelectedDocumentsFolderOrTheProject)
{
    // Nothing selected: the project's root.
    EXPECT_TRUE(tabA->OpenFile(TfrmTableViewEditor::TableViewPathOf(prjA), prjA, false, false, QString(),
                               TFileViewMode::fvmUndefined));
    EXPECT_EQ(shown(tabA.get()), prjA);
    EXPECT_EQ(tabA->GetUrlForAddressBar(), prjA);
    EXPECT_EQ(tabA->GetFilePath(), TfrmTableViewEditor::TableViewPathOf(prjA)) << "the tab keeps its own path";

    // A selected document: its folder, with the document selected. Project B's tab is not moved.
    wsB->SetSingleSelectedPath(prjB + "/Writings/Part/two.docx");
    wsB->SetCurrentActiveDocPath(prjB + "/Writings/Part/two.docx");
    EXPECT_TRUE(tabB->OpenFile(TfrmTableViewEditor::TableViewPathOf(prjB), prjB, false, false, QString(),
                               TFileViewMode::fvmUndefined));
    EXPECT_EQ(shown(tabB.get()), prjB + "/Writings/Part");
    EXPECT_EQ(tabB->GetFilePathForManipulation(), prjB + "/Writings/Part/two.docx");
    EXPECT_EQ(shown(tabA.get()), prjA);

    // A folder holding only its default document is shown by its parent.
    EXPECT_EQ(TfrmTableViewEditor::FolderToShow(prjA + "/Writings/Solo"), prjA + "/Writings");
    // Part has two documents, so it is shown itself; a document's path gives the folder it is in.
    EXPECT_EQ(TfrmTableViewEditor::FolderToShow(prjA + "/Writings/Part"), prjA + "/Writings/Part");
    EXPECT_EQ(TfrmTableViewEditor::FolderToShow(prjA + "/Writings/intro.docx"), prjA + "/Writings");
}

TEST_F(TableViewTest, ReopeningTheSameFolderKeepsTheRowsAndActivationSelectsQuietly)
{
    const QString path = TfrmTableViewEditor::TableViewPathOf(prjA);
    wsA->SetSingleSelectedPath(prjA + "/Writings/intro.docx");
    ASSERT_TRUE(tabA->OpenFile(path, prjA, false, false, QString(), TFileViewMode::fvmUndefined));
    ASSERT_EQ(shown(tabA.get()), prjA + "/Writings");
    TQzStringTree* tree = tabA->Outline()->treeOutline;
    // The node's address stands for the row's identity; it is compared only before the reload,
    // which may free it.
    PVirtualNode first = tree->RootNode()->FirstChild();
    ASSERT_TRUE(first);
    // The same folder again, not forced: the rows stay the very same rows.
    tabA->OpenFile(path, prjA, false, false, QString(), TFileViewMode::fvmUndefined);
    EXPECT_EQ(tree->RootNode()->FirstChild(), first);
    // A reload builds them again, for the same folder.
    tabA->ReloadDataToUI();
    EXPECT_EQ(shown(tabA.get()), prjA + "/Writings");
    EXPECT_GT(tree->RootNode()->ChildCount(), 0);

    // Activation selects the workspace's current document without announcing a selection.
    wsA->SetSingleSelectedPath(prjA + "/Writings/Part/one.docx");
    wsA->SetCurrentActiveDocPath(prjA + "/Writings/Part/one.docx");
    // Puts the selection on another document first, so that the activation has something to
    // change.
    tabA->Outline()->SelectNodeByFilePath(prjA + "/Writings/intro.docx", false, false);
    // Read after the call above, so that an event from that call is not counted against the
    // activation.
    const int before = selectionEvents;
    tabA->AfterEditorTabActivated(TEditorActivationCause::eacTabHeaderClick);
    EXPECT_EQ(tabA->GetFilePathForManipulation(), prjA + "/Writings/Part/one.docx");
    EXPECT_EQ(selectionEvents, before);
}

TEST_F(TableViewTest, ClosingWhileANameIsEditedKeepsTheName)
{
    ASSERT_TRUE(tabA->OpenFile(TfrmTableViewEditor::TableViewPathOf(prjA), prjA, false, false, QString(),
                               TFileViewMode::fvmUndefined));
    tabA->show();
    TfrmFolderTreeView* outline = tabA->Outline();
    TQzStringTree* tree = outline->treeOutline;
    PVirtualNode intro = outline->GetNodeByFullPath(prjA + "/Writings/intro.docx");
    ASSERT_TRUE(intro);
    outline->SelectNodeByFilePath(prjA + "/Writings/intro.docx", false, true);
    const QModelIndex cell = tree->IndexOf(intro, OutlineColumns::colFileName);
    tree->edit(cell);
    // The cast gives null when no line edit was opened on the cell, and the test stops there.
    auto* editor = qobject_cast<QLineEdit*>(tree->indexWidget(cell));
    ASSERT_TRUE(editor);
    // setText only fills the line edit; no Enter or focus change commits it, so the name has to be
    // saved by the closing itself.
    editor->setText(QStringLiteral("Opening"));
    // The tab is asked to close, and goes, before the event loop runs again.
    EXPECT_TRUE(tabA->FormCloseQuery());
    // Destroys the form; outline, tree, intro and editor must not be used after this.
    tabA.reset();
    QCoreApplication::processEvents();
    // "Opening" was typed without an extension and the file keeps .docx; the old name is gone, so
    // it was renamed, not copied.
    EXPECT_TRUE(QFileInfo::exists(prjA + "/Writings/Opening.docx"));
    EXPECT_FALSE(QFileInfo::exists(prjA + "/Writings/intro.docx"));
}
