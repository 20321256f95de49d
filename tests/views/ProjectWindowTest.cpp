// A project in a real window with the real views: what the window's title and the outline do as
// the writer picks and makes documents.

#include "../workspace/AskingHost.h"
#include "../workspace/ToastHost.h"
#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "data/project/CentralDb.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/ParamManager.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzThreadPool.h"
#include "views/DocMetadataSidebar.h"
#include "views/DocMetadataSubpanel.h"
#include "views/TextEditor.h"
#include "views/Views.h"
#include "views/corkboard/CardObject.h"
#include "views/corkboard/CorkBoard.h"
#include "views/corkboard/CorkboardEditor.h"
#include "views/outline/FolderTreeView.h"
#include "views/outline/OutlineCellEditing.h"
#include "views/outline/OutlineCommands.h"
#include "views/outline/OutlineMover.h"
#include "views/outline/ProjectOutlineLeftPaneView.h"
#include "workspace/MainTabs.h"
#include "workspace/ProjectWorkSpace.h"
#include "workspace/ProjectWorkspaceInner.h"
#include "workspace/WorkspaceHooks.h"

#include "TestUtils.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

/// The program's host with the questions answered as the test says, and its error boxes kept.
struct TWindowHost : QuireTest::TAskingHost<QuireTest::TToastHost>
{
    using QuireTest::TAskingHost<QuireTest::TToastHost>::TAskingHost;
    void MsgBoxErr(const QString& message) override { Errors << message; }
    QStringList Errors;
};

class ProjectWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = std::make_shared<TWindowHost>(toasts);
        WorkspaceHooks::Install(host);
        Views::RegisterViews();
        AppGlobals::ResetClosingFlagsForTests();
        ctx = std::make_unique<TAppContext>(QSize(1400, 900), &store);
        ctx->App = std::make_shared<TBaseAppImpl>(*ctx->GlobalEventBus, *ctx->ThreadPool);
        prj = QDir(dir.path()).filePath(QStringLiteral("Novel"));
        for (const char* rel : {"Writings/Part A/one.docx", "Writings/Part A/two.docx", "Writings/three.docx"}) {
            const QString p = P(QString::fromLatin1(rel));
            QDir().mkpath(QFileInfo(p).path());
            ASSERT_TRUE(TAppUtils::CreateBlankMainDocFile(p)) << qPrintable(p);
        }
        w = new TfrmMainTabs(ctx.get());
        w->MarkFirstShowHandled();
    }
    void TearDown() override
    {
        delete w;
        TfrmProjectWorkSpace::SetWalkGateForTests({});
        ctx->DbThreadPool->WaitUntilIdle(5000);
        ctx->Shutdown(5000, 5);
        QzAppHost::Install(std::make_shared<TWorkspaceUiApplication>());
        AppGlobals::ResetClosingFlagsForTests();
    }
    QString P(const QString& rel) const { return prj + u'/' + rel; }
    TfrmProjectWorkSpace* openTab()
    {
        return dynamic_cast<TfrmProjectWorkSpace*>(
            w->OpenProjectInTab(prj, false, false, QString(), TFileViewMode::fvmUndefined));
    }
    /// The window goes, and the project with it (its last view); a new window takes its place.
    void newWindow()
    {
        delete w;
        w = new TfrmMainTabs(ctx.get());
        w->MarkFirstShowHandled();
    }
    qint64 rowIdOf(TfrmProjectWorkSpace* tab, const QString& rel)
    {
        TFileSysObjEx* node = tab->GetCurrentWorkspaceContext()->RootFso()->FindByPath(P(rel), true);
        return node && node->MetaData() ? node->MetaData()->ID : -1;
    }
    /// The file record stored under the row id: "name|path inside the project".
    QString record(qint64 id)
    {
        QString r;
        ctx->ProjectDbMgr->GetProjectDb(prj, true)->Query(
            QStringLiteral("SELECT FileName, RelPath FROM FileFtsInfo WHERE ID = ?1"), {id},
            [&r](const QVariantList& v) {
                r = v.value(0).toString() + u'|' + v.value(1).toString();
                return false;
            });
        return r;
    }
    void damageRecords(const QList<qint64>& ids)
    {
        for (qint64 id : ids)
            ctx->ProjectDbMgr->GetProjectDb(prj, true)->Execute(
                QStringLiteral("UPDATE FileFtsInfo SET FileName = 'stale.docx', RelPath = 'Writings/stale.docx' "
                               "WHERE ID = ?1"),
                {id});
    }
    /// Holds the walk that follows the next open (on its worker) until released, or until the walk
    /// is asked to stop.
    struct TWalkGate
    {
        std::atomic<bool> Entered{false};
        std::atomic<bool> Released{false};
        std::atomic<bool> SawStop{false};
    };
    std::shared_ptr<TWalkGate> holdWalk()
    {
        auto gate = std::make_shared<TWalkGate>();
        TfrmProjectWorkSpace::SetWalkGateForTests([gate](const std::function<bool()>& stopped) {
            gate->Entered = true;
            // Held at most a minute: a walk never asked to stop fails its test rather than hangs it.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!gate->Released && !stopped() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            gate->SawStop = stopped() && !gate->Released;
        });
        return gate;
    }
    QString titleFor(const QString& path) const
    {
        return TAppContext::GetDetailedAppName() + QStringLiteral(" - ") + path;
    }

    QuireTest::TempDir dir;
    TParamManager store;
    std::unique_ptr<TAppContext> ctx;
    QString prj;
    TfrmMainTabs* w = nullptr;
    QStringList toasts;
    std::shared_ptr<TWindowHost> host;
};

TfrmFolderTreeView* leftOutline(TfrmProjectWorkSpace* tab)
{
    if (!tab->Body()->SwitchLeftPaneView(TLeftPaneView::lpvProjectOutline, QString()))
        return nullptr;
    auto* pane = dynamic_cast<TfrmProjectOutlineLeftPaneView*>(tab->Body()->GetActiveLeftPaneForm());
    return pane ? pane->Outline() : nullptr;
}

} // namespace

TEST_F(ProjectWindowTest, TheTitleNamesEachDocumentPickedInTheOutline)
{
    auto* tab = dynamic_cast<TfrmProjectWorkSpace*>(
        w->OpenProjectInTab(prj, false, false, QString(), TFileViewMode::fvmUndefined));
    ASSERT_NE(tab, nullptr);
    TWorkSpaceContext& ws = *tab->GetCurrentWorkspaceContext();
    // The middle pane shows the outline of a folder; the writer picks its documents one after
    // another in the left pane's outline, and the middle pane's outline follows each pick.
    tab->Body()->OpenFileInMiddlePane(P(QStringLiteral("Writings/Part A")), TFileViewMode::fvmMajorColOutliner, false);
    ASSERT_NE(tab->Body()->GetMiddlePaneEditor(), nullptr);
    for (const char* rel : {"Writings/Part A/one.docx", "Writings/Part A/two.docx", "Writings/Part A/one.docx"}) {
        const QString path = P(QString::fromLatin1(rel));
        ASSERT_TRUE(TAppUtils::SelectFSOInWorkspace(ws, path, nullptr, TFileSelectorType::dstMainNavOutline, false));
        EXPECT_TRUE(QuireTest::waitUntil([&] { return w->windowTitle() == titleFor(path); }))
            << qPrintable(w->windowTitle()) << " after picking " << rel;
    }
}

TEST_F(ProjectWindowTest, TheNameTypedAfterInsertChildGoesToTheNewDocument)
{
    const QString tmpl = P(QStringLiteral("Templates/Chapter.docx"));
    QDir().mkpath(QFileInfo(tmpl).path());
    ASSERT_TRUE(TAppUtils::CreateBlankMainDocFile(tmpl));
    TWorkSpaceContext ws(prj, ctx->ProjectDbMgr.get());
    ASSERT_TRUE(ws.RootFso());
    std::unique_ptr<TfrmFolderTreeView> v(
        TfrmBase::CreateForm<TfrmFolderTreeView>(TFolderViewType::fvtSingleColumnTree, nullptr, ctx.get(), nullptr, &ws,
                                                 TFileSelectorType::dstMainNavOutline, false, true, nullptr));
    v->resize(900, 600);
    v->OpenRootFolder(ws.RootFso().get(), QString(), false, false);
    v->show();
    v->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(v.get()));
    // The template chooser is a modal window of its own: it takes the focus while the writer picks.
    int asked = 0;
    v->Dialogs.ChooseTemplate = [&]() -> TFileSysObjEx* {
        ++asked;
        QDialog chooser(v.get());
        auto* list = new QLineEdit(&chooser);
        QTimer::singleShot(0, &chooser, [&] {
            list->setFocus();
            chooser.accept();
        });
        chooser.exec();
        return ws.RootFso()->FindByPath(tmpl, true);
    };
    v->SelectNodeByFilePath(P(QStringLiteral("Writings/three.docx")), false, true);
    v->treeOutline->setFocus();
    v->ExecuteCommand(int(TOutlineCommand::ocInsertChildFromTemplate));
    ASSERT_EQ(asked, 1);
    ASSERT_TRUE(QFileInfo::exists(P(QStringLiteral("Writings/three/Chapter.docx"))));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return v->treeOutline->IsEditingCellOrAboutToEditCell(); }))
        << "the new row is not in rename mode";
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor) << "the name typed next does not reach the new row's name";
    ASSERT_TRUE(v->treeOutline->isAncestorOf(editor));
    QTest::keyClicks(editor, QStringLiteral("Named"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(
        QuireTest::waitUntil([&] { return QFileInfo::exists(P(QStringLiteral("Writings/three/Named.docx"))); }));
    EXPECT_TRUE(QFileInfo::exists(tmpl)) << "the template keeps its name";
}

TEST_F(ProjectWindowTest, TheOutlinesReloadLeavesTheCorkboardOnItsFolderWithWhatTheDiskHolds)
{
    auto* tab = dynamic_cast<TfrmProjectWorkSpace*>(
        w->OpenProjectInTab(prj, false, false, QString(), TFileViewMode::fvmUndefined));
    ASSERT_NE(tab, nullptr);
    const QString folder = P(QStringLiteral("Writings/Part A"));
    tab->Body()->OpenFileInMiddlePane(folder, TFileViewMode::fvmCorkboard, false);
    auto* board = dynamic_cast<TfrmCorkboardEditor*>(tab->Body()->GetMiddlePaneEditor());
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(board->RootPath(), folder);
    const auto cards = [&] {
        QStringList names;
        for (TCardObject* c : board->Corkboard->CardList())
            names << QFileInfo(c->DataSourceObj()).fileName();
        names.sort();
        return names;
    };
    ASSERT_EQ(cards(), QStringList({"one.docx", "two.docx"}));
    TfrmFolderTreeView* outline = leftOutline(tab);
    ASSERT_NE(outline, nullptr);
    // Written on disk by another program, then the writer reloads the project from the outline.
    ASSERT_TRUE(TAppUtils::CreateBlankMainDocFile(folder + QStringLiteral("/three and a half.docx")));
    outline->UpdateActions();
    QAction* reload = outline->CommandAction(int(TOutlineCommand::ocReload));
    ASSERT_TRUE(reload && reload->isEnabled());
    reload->trigger();
    EXPECT_EQ(tab->Body()->GetMiddlePaneEditor(), board);
    EXPECT_EQ(board->RootPath(), folder);
    EXPECT_TRUE(QuireTest::waitUntil([&] {
        return cards() == QStringList({"one.docx", "three and a half.docx", "two.docx"});
    })) << qPrintable(cards().join(u','));
    (void)w->grab(); // the cards paint with the reloaded tree's rows
}

TEST_F(ProjectWindowTest, ANoteDeletedInTheShellWhileOpenIsWrittenAgainOnlyWhenTheWriterSaysSo)
{
    const QString notes = P(QStringLiteral("Writings/notes.txt"));
    {
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Notes.\n");
    }
    auto* tab = dynamic_cast<TfrmProjectWorkSpace*>(
        w->OpenProjectInTab(prj, false, false, QString(), TFileViewMode::fvmUndefined));
    ASSERT_NE(tab, nullptr);
    tab->Body()->OpenFileInMiddlePane(notes, TFileViewMode::fvmDocContent, false);
    auto* editor = dynamic_cast<TfrmTextEditor*>(tab->Body()->GetMiddlePaneEditor());
    ASSERT_NE(editor, nullptr);
    editor->memEditor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor->memEditor, QStringLiteral("A harbour at dusk."));

    // Deleted in the shell, and saved with Ctrl+S before the program heard of it: nothing is
    // written; the writer is asked, and keeps the note.
    host->Answer = true;
    ASSERT_TRUE(QFile::remove(notes));
    QTest::keyClick(editor->memEditor, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(QFile::exists(notes)) << "the save wrote the deleted file again unasked";
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !host->Asked.isEmpty(); }, 60000));
    EXPECT_TRUE(host->Asked.first().contains(notes)) << qPrintable(host->Asked.first());
    QFile saved(notes);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << "kept, as the writer chose";
    EXPECT_EQ(saved.readAll(), QByteArray("Notes.\nA harbour at dusk."));
    saved.close();
    EXPECT_EQ(tab->Body()->GetMiddlePaneEditor(), editor);
    EXPECT_FALSE(editor->IsModified());

    // Deleted again with nothing unsaved: the pane lets it go and says why; no question.
    ASSERT_TRUE(QFile::remove(notes));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !tab->Body()->GetMiddlePaneEditor(); }, 60000));
    EXPECT_EQ(host->Asked.size(), 1);
    EXPECT_TRUE(toasts.contains(QStringLiteral("notes.txt was deleted by another program, so it was closed here.")))
        << qPrintable(toasts.join(u'|'));
    EXPECT_FALSE(QFile::exists(notes));
}

TEST_F(ProjectWindowTest, EveryViewShowsTheRowAboveATrashedDocumentAndNothingOfOneDeletedInTheShell)
{
    TfrmProjectWorkSpace* tab = openTab();
    ASSERT_NE(tab, nullptr);
    TfrmFolderTreeView* outline = leftOutline(tab);
    ASSERT_NE(outline, nullptr);
    outline->FullExpandTreeView();
    tab->Body()->ShowMetadataPane();
    auto* meta = dynamic_cast<TfrmDocMetadata*>(tab->Body()->Sidebars()->GetSidebarFormByType(2));
    ASSERT_NE(meta, nullptr);
    TWorkSpaceContext& ws = *tab->GetCurrentWorkspaceContext();
    // What each view shows: the middle pane, the tab, the window's title, the metadata pane, the
    // outline's selected row.
    const auto shown = [&] {
        TfrmBaseEditor* pane = tab->Body()->GetMiddlePaneEditor();
        TfrmBaseDocMetadataSubpanel* page = meta->VisibleSubpanel();
        const QList<TFileSysObjEx*> rows = outline->SelectedFsos();
        return QStringList{pane ? pane->GetFilePath() : QString(), w->TabCaption(w->ActiveTab()), w->windowTitle(),
                           page ? page->CurrentPath() : QString(),
                           rows.isEmpty() ? QString() : rows.first()->FullPath()};
    };
    const auto showing = [&](const char* rel) {
        const QString path = P(QString::fromLatin1(rel));
        return QStringList{path, QFileInfo(path).completeBaseName() + QStringLiteral(" | Novel"), titleFor(path), path,
                           path};
    };
    const QStringList nothing{QString(), QStringLiteral("Novel | Novel"), TAppContext::GetDetailedAppName(), QString(),
                              QString()};
    const auto pick = [&](const char* rel) {
        outline->SelectNodeByFilePath(P(QString::fromLatin1(rel)), true, true);
        outline->ExecuteCommand(int(TOutlineCommand::ocEditContent));
        return QuireTest::waitUntil([&] { return shown() == showing(rel); });
    };

    // Del on the last row of Writings: the row above it is the last document of the open folder
    // above. Dropped onto the Trash, the same.
    ASSERT_TRUE(pick("Writings/three.docx")) << qPrintable(shown().join(u'|'));
    QAction* del = outline->CommandAction(int(TOutlineCommand::ocTrash));
    ASSERT_TRUE(del && del->shortcut() == QKeySequence(Qt::Key_Delete));
    del->trigger();
    ASSERT_TRUE(QFileInfo::exists(P(QStringLiteral("Trash/three.docx"))));
    EXPECT_TRUE(QuireTest::waitUntil([&] { return shown() == showing("Writings/Part A/two.docx"); }))
        << qPrintable(shown().join(u'|'));
    EXPECT_EQ(ws.GetSingleSelectedFilePath(), P(QStringLiteral("Writings/Part A/two.docx")));
    EXPECT_EQ(outline->MoveSelectedNodes(int(TOutlineDropMode::dmOnNode),
                                         outline->GetNodeByFullPath(P(QStringLiteral("Trash")))),
              1);
    ASSERT_TRUE(QFileInfo::exists(P(QStringLiteral("Trash/two.docx"))));
    EXPECT_TRUE(QuireTest::waitUntil([&] { return shown() == showing("Writings/Part A/one.docx"); }))
        << qPrintable(shown().join(u'|'));

    // Deleted in the shell: the pane lets it go with its notice, and no view goes on naming it.
    ASSERT_TRUE(QFile::remove(P(QStringLiteral("Writings/Part A/one.docx"))));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !tab->Body()->GetMiddlePaneEditor(); }, 60000));
    EXPECT_TRUE(toasts.contains(QStringLiteral("one.docx was deleted by another program, so it was closed here.")))
        << qPrintable(toasts.join(u'|'));
    EXPECT_TRUE(QuireTest::waitUntil([&] { return shown() == nothing; })) << qPrintable(shown().join(u'|'));
    EXPECT_TRUE(ws.GetSingleSelectedFilePath().isEmpty());
    EXPECT_FALSE(meta->lblSelectFileHint->isHidden());
}

TEST_F(ProjectWindowTest, ANoteWhoseFolderIsDeletedInTheShellIsSavedAgainInItsFolderMadeAgainAfterOneQuestion)
{
    const QString folder = P(QStringLiteral("Writings/Notes"));
    const QString notes = folder + QStringLiteral("/ideas.txt");
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Ideas.\n");
    }
    TfrmProjectWorkSpace* tab = openTab();
    ASSERT_NE(tab, nullptr);
    tab->Body()->OpenFileInMiddlePane(notes, TFileViewMode::fvmDocContent, false);
    auto* editor = dynamic_cast<TfrmTextEditor*>(tab->Body()->GetMiddlePaneEditor());
    ASSERT_NE(editor, nullptr);
    editor->memEditor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor->memEditor, QStringLiteral("A lighthouse."));
    const auto onDisk = [&] {
        QFile f(notes);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    // The folder goes in the shell with the note in it; the writer keeps the note.
    host->Answer = true;
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !host->Asked.isEmpty(); }, 60000));
    EXPECT_TRUE(host->Asked.first().contains(notes)) << qPrintable(host->Asked.first());
    EXPECT_EQ(onDisk(), QByteArray("Ideas.\nA lighthouse.")) << qPrintable(host->Errors.join(u'|'));
    EXPECT_EQ(tab->Body()->GetMiddlePaneEditor(), editor);
    EXPECT_FALSE(editor->IsModified());

    // Saved again as the writer's next saves go: asked once, whatever the watcher tells meanwhile.
    QTest::keyClicks(editor->memEditor, QStringLiteral(" Its keeper."));
    QTest::keyClick(editor->memEditor, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(onDisk(), QByteArray("Ideas.\nA lighthouse. Its keeper."));
    QTest::keyClicks(editor->memEditor, QStringLiteral(" The storm."));
    editor->OnAutoSaveProject(TEventAutoSaveProject(prj));
    EXPECT_EQ(onDisk(), QByteArray("Ideas.\nA lighthouse. Its keeper. The storm."));
    // The watcher has told of the removals by the time it shows the folder made again.
    EXPECT_TRUE(QuireTest::waitUntil(
        [&] { return tab->GetCurrentWorkspaceContext()->RootFso()->FindByPath(notes, true) != nullptr; }, 60000));
    EXPECT_EQ(host->Asked.size(), 1) << qPrintable(host->Asked.join(u'|'));
    EXPECT_TRUE(host->Errors.isEmpty()) << qPrintable(host->Errors.join(u'|'));
}

TEST_F(ProjectWindowTest, TheTreeIsUsableWhileTheOpensWalkRunsAndARenameMeanwhileKeepsItsRecord)
{
    // Opened once, every document has its file record; two are damaged while the project is closed.
    TfrmProjectWorkSpace* tab = openTab();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !tab->IsWalkingAfterOpen(); }, 60000));
    const qint64 one = rowIdOf(tab, QStringLiteral("Writings/Part A/one.docx"));
    const qint64 two = rowIdOf(tab, QStringLiteral("Writings/Part A/two.docx"));
    ASSERT_EQ(record(one), QStringLiteral("one.docx|Writings/Part A/one.docx"));
    newWindow();
    damageRecords({one, two});

    // Opened again: the tree shows, and takes the writer's input, before the walk has ended.
    const auto gate = holdWalk();
    tab = openTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->LastOpenWasFirstLoad());
    EXPECT_TRUE(tab->IsWalkingAfterOpen());
    EXPECT_TRUE(tab->Body()->isEnabled());
    TfrmFolderTreeView* outline = leftOutline(tab);
    ASSERT_NE(outline, nullptr);
    EXPECT_GE(outline->treeOutline->Model()->TotalCount(), 5);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return gate->Entered.load(); }, 60000));
    // The writer renames a document in the outline meanwhile: the rename writes its record.
    TWorkSpaceContext* ws = tab->GetCurrentWorkspaceContext();
    QString err;
    const QString renamed = OutlineCellEditing::RenameFso(
        *ctx, ws, prj, ws->RootFso()->FindByPath(P(QStringLiteral("Writings/Part A/one.docx")), true),
        QStringLiteral("First"), err, this);
    ASSERT_EQ(renamed, P(QStringLiteral("Writings/Part A/First.docx"))) << qPrintable(err);
    ASSERT_EQ(record(one), QStringLiteral("First.docx|Writings/Part A/First.docx"));

    gate->Released = true;
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !tab->IsWalkingAfterOpen(); }, 60000));
    EXPECT_EQ(record(one), QStringLiteral("First.docx|Writings/Part A/First.docx")) << "written with the walked path";
    EXPECT_EQ(record(two), QStringLiteral("two.docx|Writings/Part A/two.docx")) << "the damaged record is mended";
}

TEST_F(ProjectWindowTest, AWindowClosedWhileTheOpensWalkRunsStopsItWithNothingWrittenAndTheNextOpenMends)
{
    TfrmProjectWorkSpace* tab = openTab();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !tab->IsWalkingAfterOpen(); }, 60000));
    const qint64 two = rowIdOf(tab, QStringLiteral("Writings/Part A/two.docx"));
    newWindow();
    damageRecords({two});

    const auto gate = holdWalk();
    tab = openTab();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return gate->Entered.load(); }, 60000));
    // The window closes while the walk is held: the walk is asked to stop, the close waits for it,
    // and it wrote nothing.
    newWindow();
    EXPECT_TRUE(gate->SawStop.load());
    EXPECT_EQ(record(two), QStringLiteral("stale.docx|Writings/stale.docx"));

    TfrmProjectWorkSpace::SetWalkGateForTests({});
    tab = openTab();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !tab->IsWalkingAfterOpen(); }, 60000));
    EXPECT_EQ(record(two), QStringLiteral("two.docx|Writings/Part A/two.docx"));
}

namespace {
/// Holds the single database worker until released (at most a minute, so that a fault fails its
/// test instead of hanging it): what the worker is given meanwhile stays queued.
struct TDbWorkerHold
{
    std::shared_ptr<std::atomic<bool>> Released = std::make_shared<std::atomic<bool>>(false);
    explicit TDbWorkerHold(TQzThreadPool& pool)
    {
        pool.QueueAnonymousMethod(TQzThreadProc([released = Released] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!*released && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }));
    }
    ~TDbWorkerHold() { *Released = true; }
};
} // namespace

TEST_F(ProjectWindowTest, TheWalksRecordsAreWrittenByTheWorkerAndARenameOrACloseMeanwhileLosesNone)
{
    TfrmProjectWorkSpace* tab = openTab();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !tab->IsWalkingAfterOpen(); }, 60000));
    const qint64 one = rowIdOf(tab, QStringLiteral("Writings/Part A/one.docx"));
    const qint64 two = rowIdOf(tab, QStringLiteral("Writings/Part A/two.docx"));
    const qint64 three = rowIdOf(tab, QStringLiteral("Writings/three.docx"));
    const auto prjDb = [&] { return ctx->ProjectDbMgr->GetProjectDb(prj, true); };
    // What the open queued on the project's database (its own row, updated as it opens) is written
    // before the worker is held: what waits in the queue then is the walk's records, and nothing
    // else tells that they were queued.
    const auto writeOpensWrites = [&] {
        return QuireTest::waitUntil(
            [&] {
                prjDb()->WaitForQueuedWrites();
                return !prjDb()->HasUnfinishedWork();
            },
            60000);
    };

    // The walk decides on the UI thread and hands its records to the database's worker, which is
    // held here: they wait in its queue while the writer renames a document they include.
    newWindow();
    damageRecords({one, two});
    {
        auto gate = holdWalk();
        tab = openTab();
        ASSERT_NE(tab, nullptr);
        ASSERT_TRUE(QuireTest::waitUntil([&] { return gate->Entered.load(); }, 60000));
        ASSERT_TRUE(writeOpensWrites());
        TDbWorkerHold hold(*ctx->DbThreadPool);
        gate->Released = true;
        ASSERT_TRUE(QuireTest::waitUntil([&] { return prjDb()->HasUnfinishedWork(); }, 60000))
            << "the walk's records were not queued";
        EXPECT_TRUE(tab->IsWalkingAfterOpen()) << "the walk ended before its records were written";
        EXPECT_EQ(record(one), QStringLiteral("stale.docx|Writings/stale.docx")) << "written on the UI thread";
        TWorkSpaceContext* ws = tab->GetCurrentWorkspaceContext();
        QString err;
        const QString renamed = OutlineCellEditing::RenameFso(
            *ctx, ws, prj, ws->RootFso()->FindByPath(P(QStringLiteral("Writings/Part A/one.docx")), true),
            QStringLiteral("First"), err, this);
        ASSERT_EQ(renamed, P(QStringLiteral("Writings/Part A/First.docx"))) << qPrintable(err);
        EXPECT_EQ(record(one), QStringLiteral("First.docx|Writings/Part A/First.docx"));
        EXPECT_EQ(record(two), QStringLiteral("two.docx|Writings/Part A/two.docx")) << "queued before the rename";
    }
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !tab->IsWalkingAfterOpen(); }, 60000));
    EXPECT_EQ(record(one), QStringLiteral("First.docx|Writings/Part A/First.docx")) << "the walked path came last";

    // Closed while the records wait for the worker: the project's database writes them as it closes.
    newWindow();
    damageRecords({two, three});
    {
        auto gate = holdWalk();
        tab = openTab();
        ASSERT_NE(tab, nullptr);
        ASSERT_TRUE(QuireTest::waitUntil([&] { return gate->Entered.load(); }, 60000));
        ASSERT_TRUE(writeOpensWrites());
        TDbWorkerHold hold(*ctx->DbThreadPool);
        gate->Released = true;
        ASSERT_TRUE(QuireTest::waitUntil([&] { return prjDb()->HasUnfinishedWork(); }, 60000));
        newWindow();
        EXPECT_EQ(record(two), QStringLiteral("two.docx|Writings/Part A/two.docx"));
        EXPECT_EQ(record(three), QStringLiteral("three.docx|Writings/three.docx"));
    }
}
