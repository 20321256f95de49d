// A project in a real window with the real views: what the window's title and the outline do as
// the writer picks and makes documents.

#include "../workspace/AskingHost.h"
#include "../workspace/ToastHost.h"
#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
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
#include "workspace/FileEditors.h"
#include "workspace/MainTabs.h"
#include "workspace/ProjectWorkSpace.h"
#include "workspace/ProjectWorkspaceInner.h"
#include "workspace/TabOfItsOwn.h"
#include "workspace/WorkspaceHooks.h"

#include "TestUtils.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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
    }
    QString P(const QString& rel) const { return prj + u'/' + rel; }
    /// The text file `notes` ("Notes.") written, the project opened in a tab (`tab`) and the file
    /// shown in its middle pane.
    void openNotesInTheMiddlePane(const QString& notes, TfrmProjectWorkSpace*& tab)
    {
        {
            QFile f(notes);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("Notes.\n");
        }
        tab = dynamic_cast<TfrmProjectWorkSpace*>(
            w->OpenProjectInTab(prj, false, false, QString(), TFileViewMode::fvmUndefined));
        ASSERT_NE(tab, nullptr);
        tab->Body()->OpenFileInMiddlePane(notes, TFileViewMode::fvmDocContent, false);
    }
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
    /// The synopsis stored for the document, once the queued writes have run.
    QString storedSynopsis(const QString& path)
    {
        ctx->DbThreadPool->WaitUntilIdle(5000);
        ctx->MetadataDbMgr->WaitForQueuedWrites();
        TSQLFileMeta rec;
        std::shared_ptr<TMetadataDb> db;
        if (!ctx->MetadataDbMgr->GetMetadataDbForFile(path, db, false, false) || !db
            || !db->LoadFileMetadataByFullPath(path, rec))
            return QStringLiteral("(no row)");
        return rec.PageDescription;
    }
    /// The window shown and active, as the writer has it.
    void showWindow()
    {
        w->resize(1300, 800);
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }
    /// The folder's corkboard in the tab's middle pane, its cards placed without animation.
    TfrmCorkboardEditor* openBoard(TfrmProjectWorkSpace* tab, const QString& folder)
    {
        tab->Body()->OpenFileInMiddlePane(folder, TFileViewMode::fvmCorkboard, false);
        auto* board = dynamic_cast<TfrmCorkboardEditor*>(tab->Body()->GetMiddlePaneEditor());
        if (board)
            board->Corkboard->EnableAnimatedMove = false;
        return board;
    }
    /// The card picked on its board and its synopsis opened with F4, as the writer does: the editor
    /// holding the keyboard, or null.
    QPlainTextEdit* openSynopsis(TfrmCorkboardEditor* board, TCardObject* card)
    {
        board->Corkboard->SelectACard(card, true, true);
        board->Corkboard->setFocus();
        if (!QuireTest::waitUntil([&] { return w->focusWidget() == board->Corkboard; }))
            return nullptr;
        QPlainTextEdit* editor = board->Corkboard->GetTextEditor();
        QTest::keyClick(w->windowHandle(), Qt::Key_F4);
        return QuireTest::waitUntil([&] { return w->focusWidget() == editor && editor->isVisible(); }) ? editor
                                                                                                       : nullptr;
    }
    /// The project's tab in the window shown, the board of the document's folder, and the document's
    /// card with its synopsis opened: the editor holding the keyboard, or null.
    QPlainTextEdit* openSynopsisInWindow(const QString& doc)
    {
        TfrmProjectWorkSpace* tab = openTab();
        if (!tab)
            return nullptr;
        showWindow();
        TfrmCorkboardEditor* board = openBoard(tab, QFileInfo(doc).path());
        TCardObject* card = board ? board->FindCardByPath(doc) : nullptr;
        return card ? openSynopsis(board, card) : nullptr;
    }
    /// The text typed into the open synopsis and kept with Ctrl+Return.
    void typeAndKeep(const QString& text)
    {
        for (QChar ch : text)
            QTest::keyClick(w->windowHandle(), ch.toLatin1());
        QTest::keyClick(w->windowHandle(), Qt::Key_Return, Qt::ControlModifier);
    }
    QString middlePath(TfrmProjectWorkSpace* tab) const
    {
        TfrmBaseEditor* e = tab->Body() ? tab->Body()->GetMiddlePaneEditor() : nullptr;
        return e ? e->GetFilePath() : QString();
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

/// The left pane's outline, in sight: the switch hides the pane when it showed the outline already.
TfrmFolderTreeView* shownLeftOutline(TfrmProjectWorkSpace* tab)
{
    TfrmFolderTreeView* outline = leftOutline(tab);
    if (outline && !tab->Body()->IsLeftPaneVisible())
        outline = leftOutline(tab);
    return tab->Body()->IsLeftPaneVisible() ? outline : nullptr;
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

TEST_F(ProjectWindowTest, AClickOnAFolderInAnEditorsPathBarOpensItInTheMiddlePaneAndTheProgramGoesOn)
{
    // Each document needs another editor than the folder it is in: the click replaces the very
    // editor whose path bar it lands on.
    const QString ideas = P(QStringLiteral("Writings/ideas.txt"));
    const QString archive = P(QStringLiteral("Writings/archive.zip"));
    for (const QString& file : {ideas, archive}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Harbour, dusk, a letter.\n");
    }
    TfrmProjectWorkSpace* tab = openTab();
    ASSERT_NE(tab, nullptr);
    w->resize(1300, 800);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    const struct
    {
        QString File;
        QString Item;
        QString Opens;
    } cases[] = {
        {ideas, QStringLiteral("Writings"), P(QStringLiteral("Writings"))},
        {archive, QStringLiteral("Writings"), P(QStringLiteral("Writings"))},
        {ideas, QStringLiteral("Novel"), prj},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.File + QStringLiteral(" > ") + c.Item));
        tab->Body()->OpenFileInMiddlePane(c.File, TFileViewMode::fvmDocContent, false);
        auto* editor = dynamic_cast<TfrmBaseFileEditor*>(tab->Body()->GetMiddlePaneEditor());
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(editor->GetFilePath(), c.File);
        TNavPathLabel* bar = editor->PathBar;
        QRect at;
        ASSERT_TRUE(QuireTest::waitUntil([&] {
            for (const TNavPathItem& item : bar->Items())
                if (item.Text == c.Item && item.Rect.isValid())
                    at = item.Rect;
            return bar->isVisible() && at.isValid();
        })) << qPrintable(bar->Caption());
        QTest::mouseMove(bar, at.center());
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, at.center());
        ASSERT_TRUE(QuireTest::waitUntil([&] {
            TfrmBaseEditor* e = tab->Body()->GetMiddlePaneEditor();
            return e && QzFileUtils::RemoveTrailingPathDelimiter(e->GetFilePath()) == c.Opens;
        }));
        EXPECT_EQ(tab->Body()->GetMiddlePaneEditor()->GetEditorSupportedFileViewMode(),
                  TFileViewMode::fvmMajorColOutliner);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

/// What the metadata pane shows: the path of its visible page, or empty for its "select a file" hint.
static QString middlePanePath(TfrmProjectWorkSpace* tab)
{
    TfrmBaseEditor* e = tab->Body()->GetMiddlePaneEditor();
    return e ? e->GetFilePath() : QStringLiteral("nothing");
}

static QString metadataPanePath(TfrmProjectWorkSpace* tab)
{
    for (auto* sidebar : tab->findChildren<TfrmDocMetadata*>())
        if (sidebar->isVisible())
            if (TfrmBaseDocMetadataSubpanel* page = sidebar->VisibleSubpanel(); page && page->isVisible())
                return page->CurrentPath();
    return QString();
}

TEST_F(ProjectWindowTest, ADocumentRenamedWithF2WhileOpenIsOpenAgainUnderItsNewName)
{
    const QString ideas = P(QStringLiteral("Writings/ideas.txt"));
    {
        QFile f(ideas);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Harbour, dusk.\n");
    }
    TfrmProjectWorkSpace* tab = nullptr;
    TfrmFolderTreeView* outline = nullptr;
    const auto show = [&] {
        w->resize(1300, 800);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        ASSERT_TRUE(QuireTest::waitUntil([&] { return !tab->IsWalkingAfterOpen(); }, 60000));
        if (!tab->Body()->IsMetadataPaneShown())
            tab->Body()->ShowMetadataPane();
        outline = shownLeftOutline(tab);
        ASSERT_NE(outline, nullptr);
        outline->FullExpandTreeView();
    };
    const auto renameWithF2 = [&](const QString& from, const QString& to) {
        ASSERT_EQ(outline->GetSelectedFilePath(), from);
        outline->UpdateActions();
        ASSERT_TRUE(outline->actRename->isEnabled());
        outline->actRename->trigger(); // F2
        QLineEdit* name = nullptr;
        ASSERT_TRUE(QuireTest::waitUntil([&] {
            for (QLineEdit* e : outline->treeOutline->viewport()->findChildren<QLineEdit*>())
                if (e->isVisible())
                    name = e;
            return name != nullptr;
        }));
        name->selectAll();
        QTest::keyClicks(name, QFileInfo(to).completeBaseName());
        QTest::keyClick(name, Qt::Key_Return);
        ASSERT_TRUE(QuireTest::waitUntil([&] { return QFileInfo::exists(to) && !QFileInfo::exists(from); }));
        EXPECT_TRUE(QuireTest::waitUntil([&] {
            TfrmBaseEditor* e = tab->Body()->GetMiddlePaneEditor();
            return e && e->GetFilePath() == to && metadataPanePath(tab) == to;
        })) << "the middle pane shows "
            << qPrintable(middlePanePath(tab)) << ", the metadata pane " << qPrintable(metadataPanePath(tab));
        EXPECT_EQ(outline->GetSelectedFilePath(), to);
        EXPECT_FALSE(w->windowTitle().contains(QFileInfo(from).fileName())) << qPrintable(w->windowTitle());
    };

    // Picked with a click in the outline, and shown in the middle pane.
    tab = openTab();
    ASSERT_NE(tab, nullptr);
    ASSERT_NO_FATAL_FAILURE(show());
    PVirtualNode node = outline->GetNodeByFullPath(ideas);
    ASSERT_NE(node, nullptr);
    const QModelIndex idx = outline->treeOutline->IndexOf(node);
    outline->treeOutline->scrollTo(idx);
    QTest::mouseClick(outline->treeOutline->viewport(), Qt::LeftButton, Qt::NoModifier,
                      outline->treeOutline->visualRect(idx).center());
    ASSERT_TRUE(QuireTest::waitUntil([&] { return metadataPanePath(tab) == ideas; }));
    tab->Body()->OpenFileInMiddlePane(ideas, TFileViewMode::fvmDocContent, false);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return middlePanePath(tab) == ideas; }));
    const QString harbour = P(QStringLiteral("Writings/Harbour.txt"));
    ASSERT_NO_FATAL_FAILURE(renameWithF2(ideas, harbour));

    // Shown again as the project reopens in its last view, with its row picked in the outline.
    newWindow();
    tab = dynamic_cast<TfrmProjectWorkSpace*>(
        w->OpenProjectInTab(prj, false, false, harbour, TFileViewMode::fvmDocContent));
    ASSERT_NE(tab, nullptr);
    ASSERT_NO_FATAL_FAILURE(show());
    ASSERT_TRUE(QuireTest::waitUntil([&] { return middlePanePath(tab) == harbour; }));
    if (outline->GetSelectedFilePath() != harbour)
        outline->SelectNodeByFilePath(harbour, false, true);
    ASSERT_NO_FATAL_FAILURE(renameWithF2(harbour, P(QStringLiteral("Writings/Lantern.txt"))));
}

TEST_F(ProjectWindowTest, CancelOnTheQuestionOfAFolderAroundAProjectLeavesTheWindowAsItWas)
{
    // Novel is a project; the folder that holds it is opened next, from the start page (in its tab).
    ASSERT_NE(openTab(), nullptr);
    newWindow();
    w->OpenStartPage();
    ASSERT_EQ(w->TabCount(), 1);
    const auto startPageInFront = [&] {
        TfrmBaseEditor* e = w->GetActiveEditor();
        return e && e->IsYourFile(QString::fromLatin1(TfrmMainTabs::StartPagePath));
    };
    ASSERT_TRUE(startPageInFront());
    const QString title = w->windowTitle();

    host->Answer = false; // Cancel
    EXPECT_EQ(w->OpenProjectInTab(dir.path(), true, true, QString(), TFileViewMode::fvmUndefined), nullptr);
    ASSERT_EQ(host->Asked.size(), 1) << qPrintable(host->Asked.join(u'|'));
    EXPECT_TRUE(host->Asked.first().contains(QStringLiteral("is a parent folder of another project folder")))
        << qPrintable(host->Asked.first());
    QCoreApplication::processEvents();
    EXPECT_EQ(w->TabCount(), 1) << "no empty tab is left";
    EXPECT_TRUE(startPageInFront());
    EXPECT_EQ(w->GetProjectTabCount(), 0);
    EXPECT_EQ(w->windowTitle(), title);

    // Continue: the folder opens as a project, after the one question.
    host->Answer = true;
    EXPECT_NE(w->OpenProjectInTab(dir.path(), true, true, QString(), TFileViewMode::fvmUndefined), nullptr);
    EXPECT_EQ(host->Asked.filter(QStringLiteral("is a parent folder of another project folder")).size(), 2)
        << qPrintable(host->Asked.join(u'|'));
    EXPECT_EQ(w->GetProjectTabCount(), 1);
}

TEST_F(ProjectWindowTest, ACardRenamedWhileItsNoteIsOpenInATabOfItsOwnLeavesNoTabOrTitleNamingTheOldPath)
{
    const QString notes = P(QStringLiteral("Writings/notes.txt"));
    {
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Notes.\n");
    }
    TfrmProjectWorkSpace* tab = openTab();
    ASSERT_NE(tab, nullptr);
    w->resize(1300, 800);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !tab->IsWalkingAfterOpen(); }, 60000));
    tab->Body()->OpenFileInMiddlePane(P(QStringLiteral("Writings")), TFileViewMode::fvmCorkboard, false);
    auto* board = dynamic_cast<TfrmCorkboardEditor*>(tab->Body()->GetMiddlePaneEditor());
    ASSERT_NE(board, nullptr);
    // The note in a tab of its own (as "Open in New Tab" shows it), then the writer is back on the board.
    ASSERT_TRUE(TabOfItsOwn::Show(*w, prj, notes, TFileViewMode::fvmDocContent));
    ASSERT_EQ(w->GetProjectTabCount(), 2);
    TChromeTab* own = nullptr;
    for (int i = 0; i < w->TabCount(); ++i)
        if (auto* ws = dynamic_cast<TfrmProjectWorkSpace*>(w->EditorOfTab(w->TabAt(i))); ws && ws != tab)
            own = w->TabAt(i);
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(QuireTest::waitUntil([&] {
        auto* ws = dynamic_cast<TfrmProjectWorkSpace*>(w->EditorOfTab(own));
        return ws->Body() && ws->Body()->GetMiddlePaneEditor()
            && ws->Body()->GetMiddlePaneEditor()->GetFilePath() == notes;
    }));
    w->ActivateTab(w->TabAt(w->IndexOfTab(own)), TEditorActivationCause::eacTabHeaderClick, false);
    ASSERT_TRUE(w->windowTitle().contains(QStringLiteral("notes.txt"))) << qPrintable(w->windowTitle());
    TChromeTab* first = nullptr;
    for (int i = 0; i < w->TabCount(); ++i)
        if (w->EditorOfTab(w->TabAt(i)) == tab)
            first = w->TabAt(i);
    w->TabHeaderList->setCurrentIndex(w->IndexOfTab(first));

    TCardObject* card = nullptr;
    ASSERT_TRUE(QuireTest::waitUntil([&] { return (card = board->FindCardByPath(notes)) != nullptr; }));
    board->Corkboard->CardTitleChanged(card, QStringLiteral("Harbour"));
    const QString renamed = P(QStringLiteral("Writings/Harbour.txt"));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return QFileInfo::exists(renamed) && !QFileInfo::exists(notes); }));
    QCoreApplication::processEvents();

    const auto stale = [&](const QString& text) { return text.contains(QStringLiteral("notes")); };
    for (int i = 0; i < w->TabCount(); ++i) {
        EXPECT_FALSE(stale(w->TabHeaderList->tabText(i))) << qPrintable(w->TabHeaderList->tabText(i));
        EXPECT_FALSE(stale(w->TabHeaderList->tabToolTip(i))) << qPrintable(w->TabHeaderList->tabToolTip(i));
    }
    EXPECT_FALSE(stale(w->windowTitle())) << qPrintable(w->windowTitle());
    w->TabHeaderList->setCurrentIndex(w->IndexOfTab(own));
    QCoreApplication::processEvents();
    EXPECT_FALSE(stale(w->windowTitle())) << qPrintable(w->windowTitle());
    EXPECT_FALSE(stale(w->AddressText())) << qPrintable(w->AddressText());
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
    TfrmProjectWorkSpace* tab = nullptr;
    ASSERT_NO_FATAL_FAILURE(openNotesInTheMiddlePane(notes, tab));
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

// The middle pane's editor that another kind of editor replaces (or that lets its file go) is freed
// after the event that replaced it, which may be one it is receiving (a click on its path bar, a
// key): until then it is out of sight and out of the pane.
TEST_F(ProjectWindowTest, TheEditorTheMiddlePaneReplacesIsFreedAfterTheEventThatReplacedIt)
{
    const QString notes = P(QStringLiteral("Writings/notes.txt"));
    TfrmProjectWorkSpace* tab = nullptr;
    ASSERT_NO_FATAL_FAILURE(openNotesInTheMiddlePane(notes, tab));
    QPointer<TfrmBaseEditor> text = dynamic_cast<TfrmTextEditor*>(tab->Body()->GetMiddlePaneEditor());
    ASSERT_TRUE(text);
    tab->Body()->OpenFileInMiddlePane(P(QStringLiteral("Writings")), TFileViewMode::fvmCorkboard, false);
    ASSERT_NE(tab->Body()->GetMiddlePaneEditor(), text.data());
    ASSERT_TRUE(text) << "freed inside the call that replaced it";
    EXPECT_FALSE(text->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(text) << "kept after the event";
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

namespace {

/// The writer right-clicks `row` in `outline` and lets the button go at once; the menu stays open
/// until the outline's selection delay has run out and what it set off has run (then `whileOpen`
/// looks at the window); then the writer clicks `command` in the menu.
void rightClickThen(QWidget* window, TfrmFolderTreeView* outline, const QString& row,
                    const std::function<void(QMenu*)>& inMenu);

void rightClickAndChoose(QWidget* window, TfrmFolderTreeView* outline, const QString& row, TOutlineCommand command,
                         const std::function<void()>& whileOpen)
{
    QAction* action = outline->CommandAction(int(command));
    ASSERT_TRUE(action);
    rightClickThen(window, outline, row, [&](QMenu* menu) {
        whileOpen();
        ASSERT_TRUE(menu->actions().contains(action) && action->isEnabled() && action->isVisible());
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
    });
}

/// The writer right-clicks `row` and lets the button go; once the menu is open and what the
/// right-click set off has run, `inMenu` acts on the menu.
void rightClickThen(QWidget* window, TfrmFolderTreeView* outline, const QString& row,
                    const std::function<void(QMenu*)>& inMenu)
{
    TQzStringTree* tree = outline->treeOutline;
    PVirtualNode node = outline->GetNodeByFullPath(row);
    ASSERT_TRUE(node) << qPrintable(row);
    tree->scrollTo(tree->IndexOf(node, OutlineColumns::colFileName));
    // Where the writer sees the row once the window has laid it out.
    QPoint at;
    ASSERT_TRUE(QuireTest::waitUntil([&] {
        const QRect r = tree->visualRect(tree->IndexOf(node, OutlineColumns::colFileName));
        at = tree->viewport()->mapTo(window, r.center());
        return r.isValid() && window->childAt(at) == tree->viewport();
    })) << "the row is not in sight";
    bool chosen = false;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menu->objectName() != QLatin1String("pmOutline") || !menu->isVisible())
            return;
        poll.stop();
        QTest::mouseRelease(window->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
        QuireTest::waitUntil([&] { return !tree->IsChangePending(); }, 60000);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        inMenu(menu);
        chosen = true;
    });
    poll.start();
    QTest::mousePress(window->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return chosen; }, 60000)) << "the menu did not open";
}

} // namespace

TEST_F(ProjectWindowTest, EachContextCommandActsOnTheRightClickedRowWhileACorkboardShows)
{
    for (const char* rel : {"Writings/Part B/Alpha.docx", "Templates/Chapter.docx"}) {
        QDir().mkpath(QFileInfo(P(QString::fromLatin1(rel))).path());
        ASSERT_TRUE(TAppUtils::CreateBlankMainDocFile(P(QString::fromLatin1(rel))));
    }
    {
        QFile notes(P(QStringLiteral("Writings/notes.txt")));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("Notes.\n");
    }
    TfrmProjectWorkSpace* tab = openTab();
    ASSERT_NE(tab, nullptr);
    w->resize(1300, 800);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    TfrmFolderTreeView* outline = shownLeftOutline(tab);
    ASSERT_NE(outline, nullptr);
    outline->FullExpandTreeView();
    TWorkSpaceContext* ws = tab->GetCurrentWorkspaceContext();
    outline->Dialogs.ChooseTemplate = [&]() -> TFileSysObjEx* {
        return ws->RootFso()->FindByPath(P(QStringLiteral("Templates/Chapter.docx")), true);
    };
    const QString partA = P(QStringLiteral("Writings/Part A"));
    const QString partB = P(QStringLiteral("Writings/Part B"));
    const QString alpha = partB + QStringLiteral("/Alpha.docx");
    const QString notes = P(QStringLiteral("Writings/notes.txt"));
    const auto middlePath = [&] {
        TfrmBaseEditor* e = tab->Body()->GetMiddlePaneEditor();
        return e ? e->GetFilePath() : QString();
    };
    const struct
    {
        const char* Name;
        QString Row;
        TOutlineCommand Command;
        std::function<void()> Check;
    } cases[] = {
        {"Rename: the name editor opens on the folder, not on a document inside it", partB, TOutlineCommand::ocRename,
         [&] {
             ASSERT_TRUE(QuireTest::waitUntil([&] { return outline->treeOutline->IsEditingCellOrAboutToEditCell(); }));
             auto* nameEditor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
             ASSERT_TRUE(nameEditor);
             EXPECT_EQ(nameEditor->text(), QStringLiteral("Part B"));
             EXPECT_EQ(outline->GetPathByNode(outline->treeOutline->FocusedNode()), partB);
             QTest::keyClick(nameEditor, Qt::Key_Escape);
             EXPECT_EQ(middlePath(), partA);
         }},
        {"Insert Child: the new document goes into the folder, whose document stays a document", partB,
         TOutlineCommand::ocInsertChildFromTemplate,
         [&] {
             EXPECT_TRUE(
                 QuireTest::waitUntil([&] { return QFileInfo::exists(partB + QStringLiteral("/Chapter.docx")); }));
             EXPECT_TRUE(QFileInfo(alpha).isFile());
             EXPECT_FALSE(QFileInfo::exists(partB + QStringLiteral("/Alpha")));
         }},
        {"Open In New Tab: a second tab shows the document", notes, TOutlineCommand::ocOpenInNewTab,
         [&] {
             ASSERT_TRUE(QuireTest::waitUntil([&] { return w->TabCount() == 2; }));
             auto* second = dynamic_cast<TfrmProjectWorkSpace*>(w->GetActiveEditor());
             ASSERT_TRUE(second && second != tab);
             EXPECT_TRUE(QuireTest::waitUntil([&] {
                 TfrmBaseEditor* e = second->Body() ? second->Body()->GetMiddlePaneEditor() : nullptr;
                 return e && QFileInfo(e->GetFilePath()).fileName() == QStringLiteral("notes.txt");
             }));
             EXPECT_EQ(middlePath(), partA) << "the first tab keeps its board";
             w->TabHeaderList->setCurrentIndex(w->IndexOfTab(w->TabOfEditor(tab)));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The board shows Part A; on Part B's board the writer had picked Alpha's card, which that
        // board would pick again.
        tab->Body()->OpenFileInMiddlePane(partB, TFileViewMode::fvmCorkboard, false);
        auto* board = dynamic_cast<TfrmCorkboardEditor*>(tab->Body()->GetMiddlePaneEditor());
        ASSERT_NE(board, nullptr);
        ASSERT_TRUE(board->SelectCardByPath(alpha, true));
        tab->Body()->OpenFileInMiddlePane(partA, TFileViewMode::fvmCorkboard, false);
        ASSERT_EQ(middlePath(), partA);

        rightClickAndChoose(w, outline, c.Row, c.Command, [&] {
            EXPECT_EQ(middlePath(), partA) << "the right-click sent the row to the middle pane";
            EXPECT_EQ(outline->GetSelectedFilePath(), c.Row);
        });
        c.Check();
        if (outline->treeOutline->IsEditingCellOrAboutToEditCell())
            outline->EndCellEdit();
    }
}

TEST_F(ProjectWindowTest, WhatIsTypedOnACardWithoutPausesIsKept)
{
    const QString tmpl = P(QStringLiteral("Templates/Chapter.docx"));
    QDir().mkpath(QFileInfo(tmpl).path());
    ASSERT_TRUE(TAppUtils::CreateBlankMainDocFile(tmpl));
    ASSERT_TRUE(TAppUtils::CreateBlankMainDocFile(P(QStringLiteral("Writings/Part A/three.docx"))));
    TfrmProjectWorkSpace* tab = openTab();
    ASSERT_NE(tab, nullptr);
    w->resize(1300, 800);
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    const QString folder = P(QStringLiteral("Writings/Part A"));
    tab->Body()->OpenFileInMiddlePane(folder, TFileViewMode::fvmCorkboard, false);
    auto* board = dynamic_cast<TfrmCorkboardEditor*>(tab->Body()->GetMiddlePaneEditor());
    ASSERT_NE(board, nullptr);
    board->Corkboard->EnableAnimatedMove = false;
    // The outline shows beside the board, as the writer keeps it: the board is narrower than its
    // cards, and scrolls to show one.
    ASSERT_TRUE(shownLeftOutline(tab));
    board->ChooseCardBackground = [](QString& name) {
        name = QStringLiteral("LIGHT_GREEN_CARD_BG");
        return true;
    };
    TWorkSpaceContext* ws = tab->GetCurrentWorkspaceContext();
    board->ChooseDocTemplate = [&] { return ws->RootFso()->FindByPath(tmpl, true); };
    const auto storedSynopsis = [&](const QString& path) {
        ctx->DbThreadPool->WaitUntilIdle(5000);
        ctx->MetadataDbMgr->WaitForQueuedWrites();
        TSQLFileMeta rec;
        std::shared_ptr<TMetadataDb> db;
        if (!ctx->MetadataDbMgr->GetMetadataDbForFile(path, db, false, false) || !db
            || !db->LoadFileMetadataByFullPath(path, rec))
            return QStringLiteral("(no row)");
        return rec.PageDescription;
    };
    QLineEdit* title = board->Corkboard->GetTitleEditor();

    // Each key goes to whatever has the focus when it arrives. Typed fast, the keys come one right
    // after the other with nothing run between them; typed a little slower, what the program
    // queued meanwhile (the folder read again after a rename or an insert) runs between them.
    const struct
    {
        const char* Name;
        bool LoopBetweenKeys;
        const char* Existing;
        const char* NewTitle;
        const char* Renamed;
    } ways[] = {
        {"nothing runs between the keys", false, "two.docx", "Harbour", "Second"},
        {"the program's queue runs between the keys", true, "three.docx", "Lighthouse", "Third"},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Name);
        // Through the window, which hands each key to its focus widget and then runs the queue;
        // or straight to the window's focus widget of the moment.
        const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
            if (way.LoopBetweenKeys)
                QTest::keyClick(w->windowHandle(), k, m);
            else
                QTest::keyClick(w->focusWidget(), k, m);
        };
        const auto type = [&](const QString& text) {
            for (QChar ch : text) {
                if (way.LoopBetweenKeys)
                    QTest::keyClick(w->windowHandle(), ch.toLatin1());
                else
                    QTest::keyClick(w->focusWidget(), ch.toLatin1());
            }
        };
        const QString synopsis = QStringLiteral("Typed after ") + QString::fromLatin1(way.NewTitle);

        // A new card: its title, Tab, its synopsis, Ctrl+Return.
        board->InsertNewCard();
        ASSERT_TRUE(QuireTest::waitUntil([&] { return w->focusWidget() == title; }, 60000));
        type(QString::fromLatin1(way.NewTitle));
        key(Qt::Key_Tab);
        type(synopsis);
        key(Qt::Key_Return, Qt::ControlModifier);
        const QString added = folder + u'/' + QString::fromLatin1(way.NewTitle) + QStringLiteral(".docx");
        ASSERT_TRUE(QuireTest::waitUntil([&] { return QFileInfo::exists(added); }, 60000));
        EXPECT_TRUE(QuireTest::waitUntil([&] { return storedSynopsis(added) == synopsis; }))
            << qPrintable(storedSynopsis(added));

        // An existing card: F2, a new title, Tab, and its synopsis typed at once.
        TCardObject* card = board->FindCardByPath(folder + u'/' + QString::fromLatin1(way.Existing));
        ASSERT_TRUE(card);
        board->Corkboard->SelectACard(card, true, true);
        board->Corkboard->setFocus();
        ASSERT_TRUE(QuireTest::waitUntil([&] { return w->focusWidget() == board->Corkboard; }));
        key(Qt::Key_F2);
        type(QString::fromLatin1(way.Renamed));
        key(Qt::Key_Tab);
        type(QStringLiteral("The keeper waits"));
        key(Qt::Key_Return, Qt::ControlModifier);
        const QString renamed = folder + u'/' + QString::fromLatin1(way.Renamed) + QStringLiteral(".docx");
        ASSERT_TRUE(QuireTest::waitUntil([&] { return QFileInfo::exists(renamed); }, 60000));
        EXPECT_TRUE(QuireTest::waitUntil([&] { return storedSynopsis(renamed) == QStringLiteral("The keeper waits"); }))
            << qPrintable(storedSynopsis(renamed));
    }
}

TEST_F(ProjectWindowTest, EachWayIntoACardsDocumentOpensItInThePaneThatShowsTheBoard)
{
    TfrmProjectWorkSpace* tab = openTab();
    ASSERT_NE(tab, nullptr);
    showWindow();
    const QString folder = P(QStringLiteral("Writings/Part A"));
    const QString one = folder + QStringLiteral("/one.docx");
    enum class TDoor { Key, MenuItem, IconClick };
    const struct
    {
        const char* Name;
        TDoor Door;
    } doors[] = {{"F5", TDoor::Key},
                 {"the menu's Edit Content", TDoor::MenuItem},
                 {"a click on the card's icon", TDoor::IconClick}};
    for (const auto& d : doors) {
        SCOPED_TRACE(d.Name);
        tab->Body()->OpenFileInMiddlePane(folder, TFileViewMode::fvmCorkboard, false);
        auto* board = dynamic_cast<TfrmCorkboardEditor*>(tab->Body()->GetMiddlePaneEditor());
        ASSERT_NE(board, nullptr);
        ASSERT_EQ(board->RootPath(), folder);
        board->Corkboard->EnableAnimatedMove = false;
        ASSERT_TRUE(board->SelectCardByPath(one, true));
        TCardObject* card = board->FindCardByPath(one);
        ASSERT_TRUE(card);
        switch (d.Door) {
        case TDoor::Key:
            board->Corkboard->setFocus();
            ASSERT_TRUE(QuireTest::waitUntil([&] { return w->focusWidget() == board->Corkboard; }));
            QTest::keyClick(w->windowHandle(), Qt::Key_F5);
            break;
        case TDoor::MenuItem: {
            QAction* item = nullptr;
            for (QAction* a : board->pmCorkboad->actions())
                if (a->text().remove(u'&') == QStringLiteral("Edit Content"))
                    item = a;
            ASSERT_TRUE(item && item->isEnabled());
            item->trigger();
            break;
        }
        case TDoor::IconClick: {
            const QPoint at = board->Corkboard->CardPosToControlPos(card->GetFileTypeIconRect().center());
            // The pointer comes from beside the icon: one left there by an earlier run in the process
            // would not move, and the icon would not be hovered.
            QTest::mouseMove(board->Corkboard->viewport(), QPoint(1, 1));
            QTest::mouseMove(board->Corkboard->viewport(), at);
            QTest::mouseClick(board->Corkboard->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            break;
        }
        }
        EXPECT_TRUE(QuireTest::waitUntil([&] { return middlePath(tab) == one; })) << qPrintable(middlePath(tab));
        EXPECT_TRUE(QuireTest::waitUntil([&] { return w->windowTitle() == titleFor(one); }))
            << qPrintable(w->windowTitle());
    }
}

TEST_F(ProjectWindowTest, TheNameTypedAfterANewDocumentFromTheOutlinesKeysGoesToIt)
{
    TfrmProjectWorkSpace* tab = openTab();
    ASSERT_NE(tab, nullptr);
    showWindow();
    TfrmFolderTreeView* outline = shownLeftOutline(tab);
    ASSERT_NE(outline, nullptr);
    outline->FullExpandTreeView();
    const struct
    {
        const char* Name;
        QString Row;
        Qt::KeyboardModifiers Modifiers;
        QString Made;
        QString Named;
    } cases[] = {
        {"Insert: a new child", P(QStringLiteral("Writings/three.docx")), Qt::NoModifier,
         P(QStringLiteral("Writings/three/New Document.docx")),
         P(QStringLiteral("Writings/three/Scene 4 - Beacon.docx"))},
        {"Ctrl+Insert: a new sibling", P(QStringLiteral("Writings/Part A/one.docx")), Qt::ControlModifier,
         P(QStringLiteral("Writings/Part A/New Document.docx")),
         P(QStringLiteral("Writings/Part A/Scene 5 - Ashore.docx"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The writer has the row's document in the middle pane, then inserts from the outline.
        tab->Body()->OpenFileInMiddlePane(c.Row, TFileViewMode::fvmDocContent, false);
        ASSERT_TRUE(TAppUtils::SelectFSOInWorkspace(*tab->GetCurrentWorkspaceContext(), c.Row, nullptr,
                                                    TFileSelectorType::dstMainNavOutline, false));
        ASSERT_TRUE(QuireTest::waitUntil([&] { return middlePath(tab) == c.Row; })) << qPrintable(middlePath(tab));
        ASSERT_EQ(outline->GetSelectedFilePath(), c.Row);
        outline->treeOutline->setFocus();
        ASSERT_TRUE(QuireTest::waitUntil([&] { return w->focusWidget() == outline->treeOutline; }));
        QTest::keyClick(w->windowHandle(), Qt::Key_Insert, c.Modifiers);
        ASSERT_TRUE(QuireTest::waitUntil([&] { return QFileInfo::exists(c.Made); }));
        // The new document opens in the middle pane meanwhile; the writer's next keys name it.
        ASSERT_TRUE(QuireTest::waitUntil([&] { return middlePath(tab) == c.Made; })) << qPrintable(middlePath(tab));
        ASSERT_TRUE(QuireTest::waitUntil([&] { return outline->treeOutline->IsEditingCellOrAboutToEditCell(); }))
            << "the new row is not in rename mode";
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        auto* editor = qobject_cast<QLineEdit*>(w->focusWidget());
        ASSERT_TRUE(editor && outline->treeOutline->isAncestorOf(editor)) << "the keys go elsewhere";
        for (QChar ch : QFileInfo(c.Named).completeBaseName())
            QTest::keyClick(w->windowHandle(), ch.toLatin1());
        QTest::keyClick(w->windowHandle(), Qt::Key_Return);
        EXPECT_TRUE(QuireTest::waitUntil([&] { return QFileInfo::exists(c.Named); }));
        EXPECT_FALSE(QFileInfo::exists(c.Made));
    }
}

TEST_F(ProjectWindowTest, AClickOnARowPickedWithTheRightButtonShowsIt)
{
    QDir().mkpath(P(QStringLiteral("Writings/Part B")));
    ASSERT_TRUE(TAppUtils::CreateBlankMainDocFile(P(QStringLiteral("Writings/Part B/Alpha.docx"))));
    TfrmProjectWorkSpace* tab = openTab();
    ASSERT_NE(tab, nullptr);
    showWindow();
    TfrmFolderTreeView* outline = shownLeftOutline(tab);
    ASSERT_NE(outline, nullptr);
    outline->FullExpandTreeView();
    const QString partA = P(QStringLiteral("Writings/Part A"));
    const QString partB = P(QStringLiteral("Writings/Part B"));
    TWorkSpaceContext& ws = *tab->GetCurrentWorkspaceContext();
    ASSERT_TRUE(TAppUtils::SelectFSOInWorkspace(ws, partA, nullptr, TFileSelectorType::dstMainNavOutline, false));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return middlePath(tab) == partA; }));
    // Right-click Part B, Escape: the menu closes and the middle pane stays on Part A.
    rightClickThen(w, outline, partB, [](QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); });
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !QApplication::activePopupWidget(); }));
    ASSERT_EQ(outline->GetSelectedFilePath(), partB);
    EXPECT_EQ(middlePath(tab), partA);
    // Then a click on Part B's name.
    TQzStringTree* tree = outline->treeOutline;
    const QRect r = tree->visualRect(tree->IndexOf(outline->GetNodeByFullPath(partB), OutlineColumns::colFileName));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    EXPECT_TRUE(QuireTest::waitUntil([&] { return middlePath(tab) == partB; })) << qPrintable(middlePath(tab));
    EXPECT_TRUE(QuireTest::waitUntil([&] { return w->windowTitle() == titleFor(partB); }))
        << qPrintable(w->windowTitle());
    if (tree->IsEditingCellOrAboutToEditCell())
        outline->EndCellEdit();
}

TEST_F(ProjectWindowTest, EscapeOnACardsSynopsisLeavesItAsItWasAfterAPause)
{
    const QString one = P(QStringLiteral("Writings/Part A/one.docx"));
    // The synopsis written and kept first.
    QPlainTextEdit* editor = openSynopsisInWindow(one);
    ASSERT_NE(editor, nullptr);
    typeAndKeep(QStringLiteral("The harbour at dawn"));
    ASSERT_TRUE(
        QuireTest::waitUntil([&] { return storedSynopsis(one) == QStringLiteral("The harbour at dawn"); }, 60000))
        << qPrintable(storedSynopsis(one));
    // Opened again: all of it selected, Delete, the pause that stores it, Escape.
    QTest::keyClick(w->windowHandle(), Qt::Key_F4);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return w->focusWidget() == editor; }));
    QTest::keyClick(w->windowHandle(), Qt::Key_Delete);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return storedSynopsis(one).isEmpty(); }, 60000))
        << qPrintable(storedSynopsis(one));
    QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(
        QuireTest::waitUntil([&] { return storedSynopsis(one) == QStringLiteral("The harbour at dawn"); }, 60000))
        << qPrintable(storedSynopsis(one));
    EXPECT_FALSE(editor->isVisible());
}

// The writer opens a card's synopsis, goes to another window (a toast, another program) and comes
// back: the synopsis is still open, and what is typed then is stored on the card.
TEST_F(ProjectWindowTest, ASynopsisOpenWhileTheWindowIsLeftKeepsWhatIsTypedAfterwards)
{
    const QString one = P(QStringLiteral("Writings/Part A/one.docx"));
    QPlainTextEdit* editor = openSynopsisInWindow(one);
    ASSERT_NE(editor, nullptr);
    // Another window takes the keyboard, then the writer comes back.
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    other.hide();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    EXPECT_TRUE(editor->isVisible()) << "the synopsis closed when the window was left";
    typeAndKeep(QStringLiteral("The harbour at dawn"));
    EXPECT_TRUE(
        QuireTest::waitUntil([&] { return storedSynopsis(one) == QStringLiteral("The harbour at dawn"); }, 60000))
        << qPrintable(storedSynopsis(one));
}

// The board is resized while a card's synopsis is open (the window laid out again, a pane shown
// beside it) and scrolls on its own: the synopsis stays open on its card, and what is typed then is
// stored on the card.
TEST_F(ProjectWindowTest, ASynopsisOpenWhileTheBoardIsResizedKeepsWhatIsTypedAfterwards)
{
    const QString folder = P(QStringLiteral("Writings/Part A"));
    for (int i = 3; i <= 14; ++i)
        ASSERT_TRUE(TAppUtils::CreateBlankMainDocFile(folder + QStringLiteral("/scene %1.docx").arg(i)));
    TfrmProjectWorkSpace* tab = openTab();
    ASSERT_NE(tab, nullptr);
    showWindow();
    TfrmCorkboardEditor* board = openBoard(tab, folder);
    ASSERT_NE(board, nullptr);
    // A short window: the board scrolls, and the writer has scrolled to its last card.
    w->resize(1300, 500);
    QScrollBar* bar = board->Corkboard->verticalScrollBar();
    ASSERT_TRUE(QuireTest::waitUntil([&] { return bar->maximum() > 0; }));
    bar->setValue(bar->maximum());
    TCardObject* card = board->Corkboard->CardList().last();
    ASSERT_TRUE(card);
    const QString path = card->DataSourceObj();
    QPlainTextEdit* editor = openSynopsis(board, card);
    ASSERT_NE(editor, nullptr);
    // The window grows: the board takes more of its cards in at once, and scrolls back.
    const int scrolled = bar->value();
    w->resize(1300, 1000);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return bar->value() < scrolled; }));
    EXPECT_TRUE(editor->isVisible()) << "the synopsis closed when the board was resized";
    typeAndKeep(QStringLiteral("The harbour at dawn"));
    EXPECT_TRUE(
        QuireTest::waitUntil([&] { return storedSynopsis(path) == QStringLiteral("The harbour at dawn"); }, 60000))
        << qPrintable(storedSynopsis(path));

    // A scroll of the writer's ends the synopsis; the keys typed next are the board's, not a hidden
    // editor's.
    w->resize(1300, 500);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return bar->maximum() > 0; }));
    QTest::keyClick(w->windowHandle(), Qt::Key_F4);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return w->focusWidget() == editor && editor->isVisible(); }));
    bar->setValue(bar->value() > 0 ? 0 : bar->maximum());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(w->focusWidget(), board->Corkboard);
}
