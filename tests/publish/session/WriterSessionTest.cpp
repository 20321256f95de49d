// A writer's session through the whole program: the window made as the program makes it (every view,
// editor and publish form registered, the real context, databases and office), driven in a seeded
// random order over several rounds. Outline commands, documents opened and closed in the middle pane
// and in tabs, the view modes of a folder both ways, corkboard and metadata edits, search, the quick
// switcher, a project closed and opened again. Each step is followed by a paint of the window, so a
// row or a card that kept something freed meanwhile is read at once.
//
// QUIRE_SESSION_SEED fixes the order (the seed is printed), QUIRE_SESSION_ROUNDS the number of rounds
// (default 1), QUIRE_SESSION_STEPS the steps of a round (default 30, every kind of step at least once).
// Documents open in Writer only where LibreOffice and a display are there.

#include "../../office/DocxFixture.h"
#include "../composed/ComposedProgram.h"
#include "TestUtils.h"
#include "app/App.h"
#include "app/AppConfig.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/GlobalDataModule.h"
#include "app/MainController.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/QzDataHooks.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/ParamManager.h"
#include "foundation/QzAppHost.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzThreadPool.h"
#include "office/OfficeInstallation.h"
#include "publish/PublishStartup.h"
#include "publish/forms/PublishForms.h"
#include "ui/BaseAppListViewFormU.h"
#include "ui/QzFlashMessagePanelFormU.h"
#include "ui/QzMetadataChoosersU.h"
#include "ui/QzNotificationWindowU.h"
#include "ui/QzStringTree.h"
#include "ui/QzTagsChooserFormU.h"
#include "views/MainDocMetadataSubpanel.h"
#include "views/NavViews.h"
#include "views/SearchResultList.h"
#include "views/TextEditor.h"
#include "views/Views.h"
#include "views/corkboard/CardObject.h"
#include "views/corkboard/CorkBoard.h"
#include "views/corkboard/CorkboardEditor.h"
#include "views/outline/FolderEditor.h"
#include "views/outline/FolderTreeView.h"
#include "views/outline/OutlineCommands.h"
#include "views/outline/ProjectOutlineLeftPaneView.h"
#include "office/OfficeDocument.h"
#include "word/AppImplForMSWord.h"
#include "word/forms/OfficeDocEditor.h"
#include "word/forms/SettingsCheckView.h"
#include "word/forms/XWindowTree.h"
#include "workspace/FileSwitcher.h"
#include "workspace/LeftPaneViews.h"
#include "workspace/MainTabs.h"
#include "workspace/ProjectWorkSpace.h"
#include "workspace/ProjectWorkspaceInner.h"
#include "workspace/SidebarImplHelper.h"
#include "workspace/WorkspaceHooks.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>

namespace {

int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

/// The text of a .docx's main part as the package stores it (enough to find a typed word).
QString docxXml(const QString& path)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("word/document.xml")});
    if (!unzip.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

/// Every .docx below a folder, the Trash too: what the session must never lose.
QStringList allDocs(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, {QStringLiteral("*.docx")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        if (!QFileInfo(p).fileName().startsWith(QLatin1String(".~lock")))
            out << p;
    }
    return out;
}

class WriterSession : public QuireTest::TComposedProgram
{
public:
    void SetUp() override
    {
        // The keyboard round runs in a process of its own, on the X display (ctest's
        // quire_session_tests_keyboard): the program is assembled once per process.
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        if ((test.starts_with("KeysTyped") || test.starts_with("TheOpeningPanels"))
            && (QGuiApplication::platformName() != QLatin1String("xcb") || !TOfficeInstallation::IsInstalled()
                || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()))
            GTEST_SKIP() << "needs LibreOffice, the xcb platform on an X display and xdotool";
        office = TOfficeInstallation::IsInstalled() && !qEnvironmentVariableIsEmpty("DISPLAY");
        if (!office)
            std::printf("[ session  ] LibreOffice or a display is missing: documents are not opened in Writer\n");
        seed = envInt("QUIRE_SESSION_SEED", int(std::random_device{}() & 0x7fffffff));
        rounds = std::max(1, envInt("QUIRE_SESSION_ROUNDS", 1));
        std::printf("[ session  ] QUIRE_SESSION_SEED=%d QUIRE_SESSION_ROUNDS=%d\n", seed, rounds);
        std::fflush(stdout);
        rng.seed(unsigned(seed));

        // As the program composes itself: the program's own composition, its window on the start page.
        QuireTest::TComposedProgram::SetUp();
        if (HasFatalFailure())
            return;
        host = Host;
        window = Window();
        ASSERT_TRUE(window);

        // A small book made by our own engine: parts, chapters, scenes with words to search for.
        prj = MakeProjectFolder(QStringLiteral("Book"));
        const QStringList words = {"harbour", "lantern", "orchard", "meadow", "glacier", "violin"};
        int n = 0;
        for (const char* part : {"Part One", "Part Two", "Part Three"})
            for (int c = 1; c <= 3; ++c) {
                const QString chapter =
                    QStringLiteral("%1/Writings/%2/Chapter %3").arg(prj, QString::fromLatin1(part)).arg(c);
                QDir().mkpath(chapter);
                for (int s = 1; s <= 2; ++s, ++n)
                    DocxFixture::Write(QStringLiteral("%1/Scene %2.docx").arg(chapter).arg(s),
                                       {QStringLiteral("Scene %1 by the %2.").arg(n).arg(words.at(n % words.size())),
                                        QStringLiteral("The second paragraph.")});
            }
        DocxFixture::Write(prj + QStringLiteral("/Writings/Prologue.docx"), {QStringLiteral("A prologue.")});
        DocxFixture::Write(prj + QStringLiteral("/Writings/Epilogue.docx"), {QStringLiteral("An epilogue.")});
        docsOnDisk = int(allDocs(prj).size());

        // Boxes nobody answers would stop the session: a list chooser gets its first row, any
        // other modal window is closed, and each is logged.
        watchdog.setInterval(150);
        QObject::connect(&watchdog, &QTimer::timeout, &watchdog,
                         QzCallbackGuard::Guard(QStringLiteral("session"), [this] { answerModals(); }));
        watchdog.start();
    }

    void TearDown() override
    {
        watchdog.stop();
        QuireTest::TComposedProgram::TearDown();
    }

    void answerModals()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            if (auto* list = qobject_cast<TfrmBaseAppListView*>(w); list && list->treeList) {
                PVirtualNode first = list->treeList->GetNodeByIndex(list->treeList->RootNode(), 0);
                host->Seen << QStringLiteral("chooser: ") + w->windowTitle();
                if (first)
                    list->ConfirmSelection(first);
                else
                    list->SetModalResult(mrCancel);
                continue;
            }
            if (auto* dlg = qobject_cast<QDialog*>(w); dlg && dlg->isModal()) {
                const auto* box = qobject_cast<QMessageBox*>(dlg);
                host->Seen << QStringLiteral("modal: ") + w->windowTitle() + u' ' + (box ? box->text() : QString());
                dlg->reject();
            }
        }
    }

    /// Lets the program run for a while (queued work, the office's events).
    static void settle(int ms = 30) { QTest::qWait(ms); }

    int pick(int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng); }
    template <class T>
    const T& pickOf(const QList<T>& list)
    {
        return list.at(pick(int(list.size())));
    }

    TfrmProjectWorkSpace* projectTab() const
    {
        return window ? dynamic_cast<TfrmProjectWorkSpace*>(window->FindWorkspaceByProject(prj)) : nullptr;
    }
    /// The project's tab, opened again when it was closed, brought to the front.
    TfrmProjectWorkSpace* ensureProject()
    {
        TfrmProjectWorkSpace* tab = projectTab();
        if (!tab) {
            window->OpenProjectInTab(prj, false, false, QString(), TFileViewMode::fvmUndefined);
            settle(100);
            tab = projectTab();
        } else {
            window->ActivateProjectTab(prj);
        }
        return tab;
    }
    TfrmProjectWorkspaceInner* body() { return ensureProject() ? projectTab()->Body() : nullptr; }
    TfrmFolderTreeView* outline()
    {
        TfrmProjectWorkspaceInner* b = body();
        if (!b || !b->SwitchLeftPaneView(TLeftPaneView::lpvProjectOutline, QString()))
            return nullptr;
        auto* pane = dynamic_cast<TfrmProjectOutlineLeftPaneView*>(b->GetActiveLeftPaneForm());
        return pane ? pane->Outline() : nullptr;
    }
    TWorkSpaceContext* workspace() { return projectTab() ? projectTab()->GetCurrentWorkspaceContext() : nullptr; }

    /// The rows of the left outline, all folders open.
    QList<PVirtualNode> rows(TfrmFolderTreeView* o, bool foldersOnly = false, bool docsOnly = false)
    {
        QList<PVirtualNode> out;
        o->FullExpandTreeView();
        TQzTreeModel::ForEachNode(o->treeOutline->RootNode(), [&](PVirtualNode n) {
            TFileSysObjEx* f = o->GetFileSysObjByNode(n);
            if (!n->IsRoot() && f && !f->IsUnderTrashBin() && !f->IsTrashFolder() && (!foldersOnly || f->IsDirectory())
                && (!docsOnly || !f->IsDirectory()))
                out << n;
            return true;
        });
        return out;
    }
    /// Clicks the row as the writer would (scrolled into view first).
    /// Clicks a row as the writer does. The click lands where the row stands when it arrives: a
    /// reload of the tree after a change on disk can move the rows between the look-up and the
    /// click, so the row is looked up by its path and clicked again until the outline has chosen it.
    void clickRow(TfrmFolderTreeView* o, PVirtualNode n)
    {
        TFileSysObjEx* fso = o->GetFileSysObjByNode(n);
        const QString path = fso ? fso->FullPath() : QString();
        for (int attempt = 0; attempt < 5; ++attempt) {
            const QModelIndex idx = o->treeOutline->IndexOf(n);
            o->treeOutline->scrollTo(idx);
            const QRect r = o->treeOutline->visualRect(idx);
            QTest::mouseClick(o->treeOutline->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
            settle();
            if (path.isEmpty()
                || QuireTest::waitUntil(
                    [&] {
                        TfrmFolderTreeView* now = outline();
                        return now && now->GetSelectedFilePath() == path;
                    },
                    5000))
                return;
            o = outline();
            n = o ? o->GetNodeByFullPath(path) : nullptr;
            if (!n)
                return;
        }
    }
    /// Selects a row; a document row opens in Writer only where the office is there.
    PVirtualNode selectRow(bool foldersOnly = false, bool docsOnly = false)
    {
        TfrmFolderTreeView* o = outline();
        if (!o)
            return nullptr;
        QList<PVirtualNode> list = rows(o, foldersOnly, docsOnly);
        if (list.isEmpty())
            return nullptr;
        PVirtualNode n = pickOf(list);
        if (!office && !o->GetFileSysObjByNode(n)->IsDirectory()) {
            // Without the office a document is shown in its folder's outliner instead.
            body()->SwitchViewMode(TFileViewMode::fvmMajorColOutliner);
            settle();
            o = outline();
            list = rows(o, foldersOnly, docsOnly);
            if (list.isEmpty())
                return nullptr;
            n = pickOf(list);
        }
        clickRow(o, n);
        return n;
    }
    void trigger(TOutlineCommand cmd)
    {
        if (TfrmFolderTreeView* o = outline()) {
            o->UpdateActions();
            if (QAction* a = o->CommandAction(int(cmd)); a && a->isEnabled())
                a->trigger();
            else
                o->ExecuteCommand(int(cmd));
            settle();
            // A name editor opened on a new row is left as it is typed.
            if (QWidget* f = QApplication::focusWidget(); f && qobject_cast<QLineEdit*>(f))
                QTest::keyClick(f, Qt::Key_Escape);
        }
    }
    template <class T>
    T* visibleChild()
    {
        if (!window)
            return nullptr;
        for (T* c : window->findChildren<T*>())
            if (c->isVisible())
                return c;
        return nullptr;
    }
    void closeTabOf(TChromeTab* tab)
    {
        const int i = window->IndexOfTab(tab);
        if (i < 0)
            return;
        window->TabHeaderList->setCurrentIndex(i);
        settle();
        window->actCloseThisTab->trigger();
        settle(100);
    }

    // ---- the steps ----

    void stepSelect()
    {
        PVirtualNode n = selectRow();
        // A document is edited in Writer in the middle pane (an outliner keeps itself for its rows).
        if (n && office && pick(3) > 0)
            if (TfrmFolderTreeView* o = outline();
                o && o->GetCurrentlySelectedFilePath().endsWith(QLatin1String(".docx")))
                if (TfrmProjectWorkspaceInner* b = body()) {
                    b->SwitchViewMode(TFileViewMode::fvmDocContent);
                    settle(300);
                }
    }
    void stepNewDocOrFolder()
    {
        selectRow();
        static const TOutlineCommand cmds[] = {TOutlineCommand::ocNewChildDoc, TOutlineCommand::ocNewSiblingDoc,
                                               TOutlineCommand::ocNewChildFolder, TOutlineCommand::ocNewSiblingFolder};
        trigger(cmds[pick(4)]);
    }
    void stepInsertFromTemplate()
    {
        selectRow();
        trigger(pick(2) ? TOutlineCommand::ocInsertChildFromTemplate : TOutlineCommand::ocInsertSiblingFromTemplate);
    }
    void stepMoveUpDownIndent()
    {
        selectRow();
        static const TOutlineCommand cmds[] = {TOutlineCommand::ocMoveUp, TOutlineCommand::ocMoveDown,
                                               TOutlineCommand::ocIndent, TOutlineCommand::ocOutdent};
        trigger(cmds[pick(4)]);
    }
    void stepDrag()
    {
        TfrmFolderTreeView* o = outline();
        if (!o)
            return;
        QList<PVirtualNode> list = rows(o);
        if (list.size() < 2)
            return;
        clickRow(o, pickOf(list));
        o = outline();
        list = rows(o);
        PVirtualNode target = pickOf(list);
        const QRect r = o->treeOutline->visualRect(o->treeOutline->IndexOf(target));
        const int at[] = {r.top() + 1, r.center().y(), r.bottom() - 1};
        int mode = 0;
        PVirtualNode onto = o->DropTargetAt(QPoint(r.center().x(), at[pick(3)]), mode);
        if (onto)
            o->MoveSelectedNodes(mode, onto);
        settle();
    }
    void stepTrash()
    {
        if (TfrmFolderTreeView* o = outline(); o && rows(o, false, true).size() > 10) {
            selectRow(false, true);
            trigger(TOutlineCommand::ocTrash);
        }
    }
    void stepSort()
    {
        if (TfrmFolderTreeView* o = outline()) {
            const int scope = pick(2);
            o->Dialogs.ChooseSortScope = [scope](bool&) { return scope; };
            selectRow(true);
            trigger(TOutlineCommand::ocSortAlphabetically);
        }
    }
    void stepReload() { trigger(TOutlineCommand::ocReload); }
    void stepOpenInNewTabAndClose()
    {
        if (!selectRow())
            return;
        const int before = window->TabCount();
        trigger(TOutlineCommand::ocOpenInNewTab);
        settle(100);
        if (window->TabCount() > before && pick(3) > 0)
            closeTabOf(window->ActiveTab());
    }
    void stepViewMode()
    {
        if (!selectRow(true))
            return;
        static const TFileViewMode modes[] = {TFileViewMode::fvmMajorColOutliner, TFileViewMode::fvmCorkboard,
                                              TFileViewMode::fvmMajorColOutliner, TFileViewMode::fvmCorkboard,
                                              TFileViewMode::fvmDocContent};
        // Content mode makes a folder a document (the question is answered Yes): only with the office.
        const TFileViewMode mode = modes[pick(office ? 5 : 4)];
        if (TfrmProjectWorkspaceInner* b = body()) {
            b->SwitchViewMode(mode);
            settle(50);
            // And straight back, as a writer looking at both does.
            if (pick(2))
                b->SwitchViewMode(mode == TFileViewMode::fvmCorkboard ? TFileViewMode::fvmMajorColOutliner
                                                                      : TFileViewMode::fvmCorkboard);
            settle(50);
        }
    }
    TfrmCorkboardEditor* corkboard()
    {
        TfrmProjectWorkspaceInner* b = body();
        if (!b)
            return nullptr;
        if (auto* e = dynamic_cast<TfrmCorkboardEditor*>(b->GetMiddlePaneEditor()))
            return e;
        if (!selectRow(true))
            return nullptr;
        b = body();
        b->SwitchViewMode(TFileViewMode::fvmCorkboard);
        settle(50);
        return dynamic_cast<TfrmCorkboardEditor*>(b->GetMiddlePaneEditor());
    }
    void stepCorkboardInsertCard()
    {
        TfrmCorkboardEditor* e = corkboard();
        if (!e)
            return;
        e->ChooseCardBackground = [](QString& name) {
            name = QStringLiteral("LIGHT_BLUE_CARD_BG");
            return true;
        };
        if (!e->Corkboard->CardList().isEmpty())
            e->Corkboard->SelectACard(e->Corkboard->CardList().at(pick(int(e->Corkboard->CardList().size()))), true,
                                      true);
        e->InsertNewCard(); // the template chooser is answered with its first row
        for (int i = 0; i < 40 && !e->Corkboard->GetTitleEditor()->isVisible(); ++i)
            settle(25);
        if (QLineEdit* title = e->Corkboard->GetTitleEditor(); title->isVisible()) {
            title->setText(QStringLiteral("Card %1").arg(++cardNo));
            QTest::keyClick(title, Qt::Key_Return);
        }
        settle();
    }
    void stepCorkboardEditTitle()
    {
        TfrmCorkboardEditor* e = corkboard();
        if (!e || e->Corkboard->CardList().isEmpty())
            return;
        TCardObject* card = e->Corkboard->CardList().at(pick(int(e->Corkboard->CardList().size())));
        e->Corkboard->SelectACard(card, true, true);
        e->Corkboard->StartEditCardTitle(card);
        if (QLineEdit* title = e->Corkboard->GetTitleEditor(); title->isVisible()) {
            title->setText(QStringLiteral("Renamed %1").arg(++cardNo));
            QTest::keyClick(title, Qt::Key_Return);
        }
        settle();
    }
    void stepMetadata()
    {
        if (!selectRow(false, true))
            return;
        TfrmProjectWorkspaceInner* b = body();
        if (!b->IsMetadataPaneShown())
            b->ShowMetadataPane();
        settle();
        auto* page = visibleChild<TfrmMainDocMetadataSubpanel>();
        if (!page)
            return;
        switch (pick(3)) {
        case 0:
            page->memPageDesc->setFocus();
            QTest::keyClicks(page->memPageDesc, QStringLiteral(" synopsis %1").arg(pick(100)));
            break;
        case 1:
        case 2: {
            QToolButton* btn = pick(2) ? page->btnStatus : page->btnLabel;
            QTest::mouseClick(btn, Qt::LeftButton);
            settle();
            TfrmQzTagsChooser* chooser =
                btn == page->btnStatus ? TStatusChooserUtils::Form() : TLabelChooserUtils::Form();
            if (chooser && chooser->isVisible()) {
                for (int i = pick(4); i >= 0; --i)
                    QTest::keyClick(chooser->edtSearch, Qt::Key_Down);
                QTest::keyClick(chooser->edtSearch, Qt::Key_Return);
            }
            break;
        }
        }
        settle(50);
        if (pick(4) == 0)
            b->HideMetadataPane();
    }
    // ---- a typed synopsis, a save and a reopen ----
    /// The row of a document as its folder's file.metad holds it, after the queued writes.
    bool storedRow(const QString& path, TSQLFileMeta& rec)
    {
        TAppContext& ctx = GetAppCtx();
        ctx.DbThreadPool->WaitUntilIdle(10000);
        ctx.MetadataDbMgr->WaitForQueuedWrites();
        std::shared_ptr<TMetadataDb> db;
        return ctx.MetadataDbMgr->GetMetadataDbForFile(path, db, false, false) && db
            && db->LoadFileMetadataByFullPath(path, rec);
    }
    /// The metadata pane of the document selected in the outline, shown.
    TfrmMainDocMetadataSubpanel* synopsisPane(const QString& path)
    {
        TfrmProjectWorkspaceInner* b = body();
        if (!b)
            return nullptr;
        if (!b->IsMetadataPaneShown())
            b->ShowMetadataPane();
        settle();
        auto* page = visibleChild<TfrmMainDocMetadataSubpanel>();
        return page && page->CurrentPath() == path ? page : nullptr;
    }
    /// The writer types over the synopsis the program took from a document's opening words; the
    /// office saves the document; the project is closed and opened again. The pane shows what was
    /// typed, and file.metad holds it.
    void stepTypedSynopsisSaveReopen()
    {
        if (!selectRow(false, true))
            return;
        TfrmFolderTreeView* o = outline();
        const QString path = o ? o->GetCurrentlySelectedFilePath() : QString();
        TfrmMainDocMetadataSubpanel* page = path.endsWith(QLatin1String(".docx")) ? synopsisPane(path) : nullptr;
        if (!page) {
            std::printf("[ session  ]     no document's pane to type in (%s)\n",
                        qPrintable(QFileInfo(path).fileName()));
            return;
        }
        const QString typed = QStringLiteral("Typed synopsis %1").arg(++cardNo);
        page->memPageDesc->setFocus();
        page->memPageDesc->selectAll();
        QTest::keyClicks(page->memPageDesc, typed);
        // At once, while the pane still holds the last keystrokes: the office tells of a save.
        GetAppCtx().GlobalEventBus->Post(std::make_unique<TEventNeedRetrieveDocProperties>(
            nullptr, path, std::any(), TFileOperationType::fotSaveFile));
        settle(100);
        TSQLFileMeta rec;
        ASSERT_TRUE(storedRow(path, rec)) << qPrintable(path);
        EXPECT_EQ(rec.PageDescription, typed) << "after the save";
        EXPECT_FALSE(rec.SynopsisWasAutoExtracted);

        stepCloseAndReopenProject();
        o = outline();
        ASSERT_NE(o, nullptr);
        PVirtualNode row = nullptr;
        for (PVirtualNode n : rows(o))
            if (TFileSysObjEx* f = o->GetFileSysObjByNode(n); f && f->FullPath() == path)
                row = n;
        ASSERT_NE(row, nullptr) << "reopened without " << qPrintable(path);
        clickRow(o, row);
        ASSERT_TRUE(QuireTest::waitUntil([&] { return (page = synopsisPane(path)) != nullptr; }, 60000))
            << "the pane does not show " << qPrintable(path);
        EXPECT_EQ(page->memPageDesc->toPlainText(), typed) << "after the reopen";
        ASSERT_TRUE(storedRow(path, rec));
        EXPECT_EQ(rec.PageDescription, typed) << "after the reopen";
        std::printf("[ session  ]     typed, saved and reopened: %s\n", qPrintable(QFileInfo(path).fileName()));
    }

    void stepSearch()
    {
        TfrmProjectWorkspaceInner* b = body();
        if (!b || !b->SwitchLeftPaneView(TLeftPaneView::lpvFind, QString()))
            return;
        auto* find = dynamic_cast<TfrmFindLeftPaneView*>(b->GetActiveLeftPaneForm());
        if (!find || !find->Container)
            return;
        find->Container->SwitchNavViewForm(TNavViewType::nvtSearch, true, true);
        auto* list = dynamic_cast<TfrmSearchResultList*>(find->Container->CurrentNavView());
        if (!list)
            return;
        static const char* words[] = {"harbour", "lantern", "orchard", "meadow", "glacier", "violin", "scene"};
        list->edtSearch->clear();
        QTest::keyClicks(list->edtSearch, QString::fromLatin1(words[pick(7)]));
        QuireTest::waitUntil([&] { return list->ResultsShown() > 0; }, TfrmSearchResultList::cDebounceMs + 3000);
        if (office && list->ResultsShown() > 0) {
            const QModelIndex first = list->treeList->model()->index(0, 0);
            QTest::mouseClick(list->treeList->viewport(), Qt::LeftButton, Qt::NoModifier,
                              list->treeList->visualRect(first).center());
        }
        settle(50);
        b->SwitchLeftPaneView(TLeftPaneView::lpvProjectOutline, QString());
    }
    void stepSwitcher()
    {
        TfrmProjectWorkspaceInner* b = body();
        if (!b)
            return;
        b->DropDownFileSwitcher();
        settle();
        TfrmFileSwitcher* sw = b->FileSwitcher();
        if (!sw || sw->VisiblePaths().isEmpty())
            return;
        QTest::keyClicks(sw->edtSearch, QStringLiteral("Scene"));
        sw->ApplyFilter();
        const int shown = int(sw->VisiblePaths().size());
        if (shown == 0) {
            QTest::keyClick(sw->edtSearch, Qt::Key_Escape);
            return;
        }
        PVirtualNode row = sw->treeList->GetNodeByIndex(sw->treeList->RootNode(), pick(shown));
        if (!office || pick(2)) {
            // Enter: the document comes up in the project tab.
            sw->treeList->SetSelectedFocusedNode(row, false);
            if (office)
                sw->PickSelected();
            else
                QTest::keyClick(sw->edtSearch, Qt::Key_Escape);
            settle(50);
            return;
        }
        // A double click: the document in a tab of its own, the project tab's context with it.
        sw->OpenInWindow(row);
        settle(100);
        // A document shown already (in the project tab's middle pane) comes up where it is: the tab in
        // front is then the project's own, and there is no tab of the document's to go on with.
        QPointer<TChromeTab> docTab = window->ActiveTab();
        TfrmProjectWorkSpace* project = projectTab();
        if (!docTab || !window->IsDocTab(docTab) || (project && docTab == window->TabOfEditor(project)))
            return;
        if (pick(2)) {
            // The project tab goes first; the document tab stays and works on.
            if (project)
                closeTabOf(window->TabOfEditor(project));
            if (!docTab)
                return;
            window->ActivateTab(docTab, TEditorActivationCause::eacUnknown, false);
            settle(50);
        }
        if (docTab && window->IndexOfTab(docTab) >= 0)
            closeTabOf(docTab);
    }
    /// Another program changes the folder (a file manager, Writer saving through a new file): a
    /// document renamed, one moved to another folder, one added; the tree follows through the watcher.
    void stepChangeOnDisk()
    {
        QStringList docs;
        for (const QString& d : allDocs(prj + QStringLiteral("/Writings")))
            if (!d.contains(QLatin1String("/Trash/")))
                docs << d;
        if (docs.size() < 3)
            return;
        const QString a = pickOf(docs);
        QFile::rename(a, QFileInfo(a).path() + QStringLiteral("/Outside %1.docx").arg(++cardNo));
        const QString b = pickOf(docs);
        if (b != a && QFile::exists(b)) {
            const QString to = QFileInfo(pickOf(docs)).path() + QStringLiteral("/Moved %1.docx").arg(++cardNo);
            QFile::rename(b, to);
        }
        DocxFixture::Write(QFileInfo(pickOf(docs)).path() + QStringLiteral("/Added %1.docx").arg(++cardNo),
                           {QStringLiteral("Written elsewhere.")});
        // The watcher's grace and the outline's update.
        settle(700);
    }
    /// Two documents whose names differ only in case, made outside the program in one folder: two
    /// nodes and two cards with a row each; a card inserted beside them is saved without a failure,
    /// and opening the project again adds no row.
    void stepCaseTwins()
    {
        QStringList folders;
        for (const QString& d : allDocs(prj + QStringLiteral("/Writings")))
            if (!d.contains(QLatin1String("/Trash/")))
                folders << QFileInfo(d).path();
        if (folders.isEmpty())
            return;
        QString folder = pickOf(folders);
        for (const QString& f : folders)
            if (QFile::exists(f + QStringLiteral("/Storm Notes.docx"))
                && QFile::exists(f + QStringLiteral("/storm notes.docx")))
                folder = f; // made by an earlier round
        const QString upper = folder + QStringLiteral("/Storm Notes.docx");
        const QString lower = folder + QStringLiteral("/storm notes.docx");
        for (const QString& twin : {upper, lower})
            if (!QFile::exists(twin))
                DocxFixture::Write(twin, {QStringLiteral("A storm in %1.").arg(QFileInfo(twin).fileName())});
        const auto node = [&](const QString& path) -> TFileSysObjEx* {
            TWorkSpaceContext* ws = workspace();
            return ws && ws->RootFso() ? ws->RootFso()->FindByPath(path, true) : nullptr;
        };
        if (!ensureProject() || !QuireTest::waitUntil([&] { return node(upper) && node(lower); }, 60000)) {
            ADD_FAILURE() << "the twins never reached the tree in " << qPrintable(folder);
            return;
        }
        const auto rowA = node(upper)->MetaData();
        const auto rowB = node(lower)->MetaData();
        if (!rowA || !rowB || rowA->ID == rowB->ID) {
            ADD_FAILURE() << "the twins share a metadata row in " << qPrintable(folder);
            return;
        }
        const auto rowsOfTheTwins = [&] {
            std::shared_ptr<TMetadataDb> db;
            GetAppCtx().MetadataDbMgr->WaitForQueuedWrites();
            if (!GetAppCtx().MetadataDbMgr->GetMetadataDbInFolder(folder, db, false) || !db)
                return -1;
            return db
                ->QueryValue(QStringLiteral("SELECT count(*) FROM FileMeta WHERE FileNameAsKey = ?"),
                             {QStringLiteral("storm notes.docx")})
                .toInt();
        };
        EXPECT_EQ(rowsOfTheTwins(), 2) << qPrintable(folder);

        // The folder's corkboard: two cards, and a card inserted beside them.
        const qsizetype seenBefore = host->Seen.size();
        TfrmFolderTreeView* o = outline();
        if (!o)
            return;
        for (PVirtualNode n : rows(o, true))
            if (o->GetFileSysObjByNode(n)->FullPath() == folder) {
                clickRow(o, n);
                break;
            }
        if (TfrmProjectWorkspaceInner* b = body())
            b->SwitchViewMode(TFileViewMode::fvmCorkboard);
        settle(50);
        auto* e = body() ? dynamic_cast<TfrmCorkboardEditor*>(body()->GetMiddlePaneEditor()) : nullptr;
        if (e && e->RootPath() == folder) {
            TCardObject* a = e->FindCardByPath(upper);
            TCardObject* b = e->FindCardByPath(lower);
            EXPECT_TRUE(a && b && a != b) << "two cards for the twins";
            std::printf("[ session  ]     twins' cards in %s: %d\n", qPrintable(folder),
                        int(a != nullptr) + int(b != nullptr && b != a));
            if (a) {
                e->Corkboard->SelectACard(a, true, true);
                e->ChooseCardBackground = [](QString& name) {
                    name = QStringLiteral("LIGHT_BLUE_CARD_BG");
                    return true;
                };
                e->InsertNewCard(); // the template chooser is answered with its first row
                for (int i = 0; i < 40 && !e->Corkboard->GetTitleEditor()->isVisible(); ++i)
                    settle(25);
                if (QLineEdit* title = e->Corkboard->GetTitleEditor(); title->isVisible())
                    QTest::keyClick(title, Qt::Key_Escape);
                settle();
            }
        }
        for (qsizetype i = seenBefore; i < host->Seen.size(); ++i)
            EXPECT_FALSE(host->Seen.at(i).startsWith(QLatin1String("error: "))) << qPrintable(host->Seen.at(i));

        stepCloseAndReopenProject();
        EXPECT_EQ(rowsOfTheTwins(), 2) << "opening the project again added a row";
    }
    /// Outdent at a view's root: a folder in the middle pane's outliner, Alt+Left on one of its top
    /// rows. The row stays in the folder the writer looks at; nothing moves on disk.
    void stepOutdentAtViewRoot()
    {
        if (!selectRow(true))
            return;
        TfrmProjectWorkspaceInner* b = body();
        b->SwitchViewMode(TFileViewMode::fvmMajorColOutliner);
        settle(50);
        auto* folderTab = dynamic_cast<TfrmFolderEditor*>(b->GetMiddlePaneEditor());
        TfrmFolderTreeView* o = folderTab ? folderTab->Outline() : nullptr;
        if (!o || !o->RootFSO() || o->treeOutline->RootNode()->ChildCount() == 0)
            return;
        const QString root = o->RootFSO()->FullPath();
        PVirtualNode top = o->treeOutline->RootNode()->Child(pick(o->treeOutline->RootNode()->ChildCount()));
        TFileSysObjEx* f = o->GetFileSysObjByNode(top);
        if (!f || f->IsTrashFolder() || f->IsUnderTrashBin())
            return;
        const QString row = f->FullPath();
        QStringList before = allDocs(root);
        before.sort();
        clickRow(o, top);
        o->treeOutline->setFocus();
        QTest::keyClick(o->treeOutline, Qt::Key_Left, Qt::AltModifier);
        settle();
        // The command as the menu gives it, in case the key went elsewhere.
        if (o->GetSelectedFilePath() == row) {
            o->UpdateActions();
            if (QAction* a = o->CommandAction(int(TOutlineCommand::ocOutdent)); a && a->isEnabled())
                a->trigger();
            settle();
        }
        QStringList after = allDocs(root);
        after.sort();
        EXPECT_EQ(after, before) << "an outdent at the top of " << qPrintable(root) << " moved documents";
        EXPECT_TRUE(QFileInfo::exists(row)) << qPrintable(row);
    }
    /// The chapter folders still in the book (not in the Trash), and the documents of each.
    QMap<QString, QStringList> chapters()
    {
        QMap<QString, QStringList> out;
        for (const QString& d : allDocs(prj + QStringLiteral("/Writings"))) {
            const QString folder = QFileInfo(d).path();
            // A chapter made a document node has its own content in a default document: that file is
            // the folder itself (its row in the outline, never a card of its board), not a scene of it.
            if (!d.contains(QLatin1String("/Trash/")) && QFileInfo(d).fileName() != QzDataHooks::FolderDefaultDocName()
                && QFileInfo(folder).fileName().startsWith(QLatin1String("Chapter")))
                out[folder] << d;
        }
        return out;
    }
    /// Clicks the outline's row of the path, as the writer chooses a document or folder; false when
    /// the outline has no such row.
    bool chooseInOutline(const QString& path)
    {
        TfrmFolderTreeView* o = outline();
        if (!o)
            return false;
        o->FullExpandTreeView();
        PVirtualNode n = o->GetNodeByFullPath(path);
        if (!n)
            return false;
        clickRow(o, n);
        o = outline();
        return o && o->GetSelectedFilePath() == path;
    }
    QString middlePath()
    {
        TfrmBaseEditor* e = body() ? body()->GetMiddlePaneEditor() : nullptr;
        return e ? e->GetFilePath() : QString();
    }
    /// A new text note chosen in the outline and shown as its content in the middle pane (whatever
    /// view it had), with the words typed at its end and not saved; null when that failed.
    TfrmTextEditor* openNotesAndType(const QString& notes, const QString& typed)
    {
        QFile f(notes);
        if (!f.open(QIODevice::WriteOnly) || f.write("Notes.\n") < 0)
            return nullptr;
        f.close();
        if (!QuireTest::waitUntil([&] { return chooseInOutline(notes); }, 60000))
            return nullptr;
        body()->OpenFileInMiddlePane(notes, TFileViewMode::fvmDocContent, false);
        if (!QuireTest::waitUntil([&] { return middlePath() == notes; }, 60000))
            return nullptr;
        auto* text = dynamic_cast<TfrmTextEditor*>(body()->GetMiddlePaneEditor());
        if (!text)
            return nullptr;
        text->memEditor->moveCursor(QTextCursor::End);
        QTest::keyClicks(text->memEditor, typed);
        return text;
    }
    /// A document open in the middle pane, changed and not saved, is moved to another folder by the
    /// file manager: the pane follows it, what was typed is at the new place, and the writer's next
    /// save goes there too, never to the old path.
    void stepShellMoveOfTheOpenDocument()
    {
        const QMap<QString, QStringList> found = chapters();
        if (found.size() < 2 || !ensureProject())
            return;
        const QStringList folders = found.keys();
        const QString from = pickOf(folders);
        QString to = pickOf(folders);
        while (to == from)
            to = pickOf(folders);
        const QString notes = from + QStringLiteral("/notes %1.txt").arg(++cardNo);
        const QString moved = to + QFileInfo(notes).fileName().prepend(u'/');
        ASSERT_NE(openNotesAndType(notes, QStringLiteral("A harbour at dusk.")), nullptr);
        ASSERT_TRUE(QFile::rename(notes, moved));
        ASSERT_TRUE(QuireTest::waitUntil([&] { return middlePath() == moved; }, 60000)) << qPrintable(middlePath());
        (void)window->grab();
        auto* follows = dynamic_cast<TfrmTextEditor*>(body()->GetMiddlePaneEditor());
        ASSERT_NE(follows, nullptr);
        QTest::keyClicks(follows->memEditor, QStringLiteral(" A lantern."));
        ASSERT_TRUE(follows->SaveFile(false));
        EXPECT_FALSE(QFile::exists(notes)) << "the save wrote the old place";
        QFile saved(moved);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        const QString kept = QString::fromUtf8(saved.readAll());
        EXPECT_TRUE(kept.contains(QStringLiteral("A harbour at dusk.")) && kept.contains(QStringLiteral("A lantern.")))
            << qPrintable(kept);
        if (!office)
            return;
        // A scene in Writer: the office saves it as the moved file, and the writer's save goes there.
        const QString scene = pickOf(found.value(from));
        const QString movedScene = to + QStringLiteral("/Moved %1.docx").arg(++cardNo);
        ASSERT_TRUE(chooseInOutline(scene));
        body()->OpenFileInMiddlePane(scene, TFileViewMode::fvmDocContent, false);
        ASSERT_TRUE(QuireTest::waitUntil(
            [&] {
                auto* w = dynamic_cast<TfrmBaseOfficeDocEditor*>(body()->GetMiddlePaneEditor());
                return w && w->OfficeDoc() && middlePath() == scene;
            },
            60000))
            << qPrintable(middlePath());
        auto* writer = dynamic_cast<TfrmBaseOfficeDocEditor*>(body()->GetMiddlePaneEditor());
        writer->OfficeDoc()->InsertText(QStringLiteral("Typed before the move."), true);
        ASSERT_TRUE(QFile::rename(scene, movedScene));
        ASSERT_TRUE(QuireTest::waitUntil(
            [&] {
                auto* w = dynamic_cast<TfrmBaseOfficeDocEditor*>(body()->GetMiddlePaneEditor());
                return w && w->OfficeDoc() && middlePath() == movedScene;
            },
            60000))
            << qPrintable(middlePath());
        EXPECT_TRUE(docxXml(movedScene).contains(QStringLiteral("Typed before the move.")));
        auto* again = dynamic_cast<TfrmBaseOfficeDocEditor*>(body()->GetMiddlePaneEditor());
        again->OfficeDoc()->InsertText(QStringLiteral("Typed after it."), true);
        ASSERT_TRUE(again->SaveFile(false));
        EXPECT_FALSE(QFile::exists(scene)) << "the save wrote the old place";
        EXPECT_TRUE(docxXml(movedScene).contains(QStringLiteral("Typed after it.")));
    }
    /// The document open in the middle pane, changed and not saved, is deleted by the file manager:
    /// a save finds it gone and writes nothing; the writer is asked and keeps it (the session's
    /// answer), so it is written again with what was typed. Deleted again with nothing unsaved, the
    /// pane lets it go.
    void stepShellDeleteOfTheOpenDocument()
    {
        const QMap<QString, QStringList> found = chapters();
        if (found.isEmpty() || !ensureProject())
            return;
        const QString folder = pickOf(found.keys());
        const QString notes = folder + QStringLiteral("/notes %1.txt").arg(++cardNo);
        TfrmTextEditor* text = openNotesAndType(notes, QStringLiteral("An orchard in rain."));
        ASSERT_NE(text, nullptr);
        const auto askedOf = [&](const QString& path) {
            for (const QString& seen : host->Seen)
                if (seen.startsWith(QLatin1String("prompt: ")) && seen.contains(path)
                    && seen.contains(QLatin1String("deleted by another program")))
                    return true;
            return false;
        };
        ASSERT_TRUE(QFile::remove(notes));
        QTest::keyClick(text->memEditor, Qt::Key_S, Qt::ControlModifier);
        EXPECT_FALSE(QFile::exists(notes)) << "the save wrote the deleted file again unasked";
        ASSERT_TRUE(QuireTest::waitUntil([&] { return askedOf(notes) && QFile::exists(notes); }, 60000));
        {
            QFile kept(notes);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_TRUE(kept.readAll().contains("An orchard in rain."));
        }
        ASSERT_TRUE(QFile::remove(notes));
        ASSERT_TRUE(QuireTest::waitUntil([&] { return middlePath() != notes; }, 60000)) << qPrintable(middlePath());
        (void)window->grab();
        EXPECT_FALSE(QFile::exists(notes));
        if (!office)
            return;
        // A scene in Writer: its save finds it gone and leaves it so until the writer keeps it.
        const QString scene = pickOf(found.value(folder));
        ASSERT_TRUE(chooseInOutline(scene));
        body()->OpenFileInMiddlePane(scene, TFileViewMode::fvmDocContent, false);
        const auto writer = [&] {
            auto* w = dynamic_cast<TfrmBaseOfficeDocEditor*>(body()->GetMiddlePaneEditor());
            return w && w->OfficeDoc() && middlePath() == scene ? w : nullptr;
        };
        ASSERT_TRUE(QuireTest::waitUntil([&] { return writer() != nullptr; }, 60000)) << qPrintable(middlePath());
        writer()->OfficeDoc()->InsertText(QStringLiteral("Typed before the delete."), true);
        ASSERT_TRUE(QFile::remove(scene));
        EXPECT_FALSE(writer()->SaveFile(false));
        EXPECT_FALSE(QFile::exists(scene)) << "the save wrote the deleted file again unasked";
        ASSERT_TRUE(QuireTest::waitUntil([&] { return askedOf(scene) && QFile::exists(scene); }, 60000));
        EXPECT_TRUE(QuireTest::waitUntil(
            [&] { return docxXml(scene).contains(QStringLiteral("Typed before the delete.")); }, 60000));
        ASSERT_NE(writer(), nullptr) << "the kept document stays open";
    }
    /// A corkboard shows a chapter; the file manager deletes one of its documents and copies another
    /// in: the board keeps its folder, the card goes, the copy gets a card with its words counted.
    void stepShellDeleteWhileACorkboardShows()
    {
        QMap<QString, QStringList> found = chapters();
        for (auto it = found.begin(); it != found.end();)
            it = it.value().size() < 2 ? found.erase(it) : std::next(it);
        if (found.isEmpty() || !ensureProject())
            return;
        const QString folder = pickOf(found.keys());
        ASSERT_TRUE(chooseInOutline(folder));
        body()->OpenFileInMiddlePane(folder, TFileViewMode::fvmCorkboard, false);
        settle(50);
        auto* board = dynamic_cast<TfrmCorkboardEditor*>(body()->GetMiddlePaneEditor());
        ASSERT_NE(board, nullptr);
        ASSERT_EQ(board->RootPath(), folder);
        const auto names = [&] {
            QStringList out;
            for (TCardObject* c : board->Corkboard->CardList())
                out << QFileInfo(c->DataSourceObj()).fileName();
            return out;
        };
        const QString gone = pickOf(found.value(folder));
        // The board fills from the folder's rows; a change on disk of the last step may still be on its way.
        ASSERT_TRUE(QuireTest::waitUntil([&] { return names().contains(QFileInfo(gone).fileName()); }, 60000))
            << qPrintable(gone) << " not among the cards: " << qPrintable(names().join(u','));
        ASSERT_TRUE(QFile::remove(gone));
        --docsOnDisk; // deleted on purpose
        ASSERT_TRUE(QuireTest::waitUntil([&] { return !names().contains(QFileInfo(gone).fileName()); }, 60000))
            << qPrintable(names().join(u','));
        (void)window->grab();
        EXPECT_EQ(board->RootPath(), folder);
        EXPECT_FALSE(names().isEmpty());
        // Copied in from elsewhere: a card, its words counted.
        QuireTest::TempDir aside;
        const QString name = QStringLiteral("Copied %1.docx").arg(++cardNo);
        DocxFixture::Write(aside.path() + u'/' + name, {QStringLiteral("Five words by the meadow.")});
        ASSERT_TRUE(QFile::copy(aside.path() + u'/' + name, folder + u'/' + name));
        ASSERT_TRUE(QuireTest::waitUntil([&] { return names().contains(name); }, 60000))
            << qPrintable(names().join(u','));
        const auto words = [&] {
            TFileSysObjEx* n = workspace()->RootFso()->FindByPath(folder + u'/' + name, true);
            const auto row = n ? n->MetaData() : nullptr;
            return row ? row->WordCount : -1;
        };
        EXPECT_TRUE(QuireTest::waitUntil([&] { return words() == 5; }, 60000)) << words();
        (void)window->grab();
    }
    void stepCloseAndReopenProject()
    {
        if (TfrmProjectWorkSpace* p = projectTab())
            closeTabOf(window->TabOfEditor(p));
        settle(100);
        ensureProject();
        settle(100);
    }

    // ---- the keyboard beside the office, with real X input events ----
    /// The window shown and on the screen.
    bool windowOnTheScreen()
    {
        if (!window)
            return false;
        window->show();
        return QuireTest::waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); },
                                    60000);
    }

    /// The document in Writer in the middle pane, its keyboard in the office: the writer clicks into
    /// its text and types `marker`, which arrives. Its text then; empty when that failed.
    QString typeIntoDocument(const std::function<TfrmBaseOfficeDocEditor*()>& writer, const QString& marker)
    {
        if (!writer() || !XClick(writer()->pnlClient) || !XDo({"type", "--delay", "30", marker}))
            return QString();
        QString text;
        QuireTest::waitUntil(
            [&] {
                TfrmBaseOfficeDocEditor* w = writer();
                text = w ? w->OfficeDoc()->Text() : QString();
                return text.contains(marker);
            },
            30000);
        return text.contains(marker) ? text : QString();
    }

    /// One field of ours after a click into the document: it gets the focus as the writer gives it
    /// (`take`), the keys are typed as real key presses (`keys`, xdotool's words), and `got` tells
    /// when the field holds them all. The document's text is the same after it as before.
    struct TKeyboardField
    {
        const char* Name;
        std::function<bool()> Take;
        QList<QStringList> Keys;
        std::function<bool()> Got;
        std::function<void()> Leave;
    };
    void keysGoOnlyToOurField(const std::function<TfrmBaseOfficeDocEditor*()>& writer, const TKeyboardField& field,
                              const char* wm)
    {
        SCOPED_TRACE(std::string(field.Name) + ", " + wm);
        const QString into = QStringLiteral("Ink%1").arg(++cardNo);
        const QString before = typeIntoDocument(writer, into);
        ASSERT_FALSE(before.isEmpty()) << "the click into the document did not give it the keyboard";
        ASSERT_TRUE(field.Take()) << "the field did not take the focus";
        for (const QStringList& k : field.Keys)
            ASSERT_TRUE(XDo(k)) << qPrintable(k.join(u' '));
        EXPECT_TRUE(QuireTest::waitUntil(field.Got, 30000)) << "the field did not get every key";
        if (field.Leave)
            field.Leave();
        // Keys reach the office in the order they were typed: once the next word typed into the
        // document is there, any key that leaked before it is there too.
        const QString back = QStringLiteral("Back%1").arg(cardNo);
        const QString after = typeIntoDocument(writer, back);
        ASSERT_FALSE(after.isEmpty()) << "a click into the document did not give it the keyboard again";
        EXPECT_EQ(QString(after).remove(back), before) << "keys meant for the field reached the document";
    }

    /// The writer types into the Synopsis box, clicks into the document, then clicks `button` of the
    /// project tab's bar and types: the keys go to the field that shows the caret (the button's own,
    /// when it opens one) or nowhere, neither into the Synopsis box nor into the document. With
    /// `paneHidden`, the metadata pane is closed before the click (the button shows it then).
    void keysAfterAButtonGoNowhereUnseen(const std::function<TfrmBaseOfficeDocEditor*()>& writer, const QString& scene,
                                         QToolButton* button, const char* wm, bool paneHidden = false)
    {
        SCOPED_TRACE(button->objectName().toStdString() + (paneHidden ? " (metadata pane closed), " : ", ") + wm);
        TfrmMainDocMetadataSubpanel* meta = synopsisPane(scene);
        ASSERT_NE(meta, nullptr);
        const QString notes = QStringLiteral(" Note%1").arg(++cardNo);
        ASSERT_TRUE(XClick(meta->memPageDesc));
        ASSERT_TRUE(QuireTest::waitUntil([&] { return QApplication::focusWidget() == meta->memPageDesc; }, 30000));
        ASSERT_TRUE(XDo({"key", "ctrl+End"}) && XDo({"type", "--delay", "30", notes}));
        ASSERT_TRUE(QuireTest::waitUntil([&] { return meta->memPageDesc->toPlainText().endsWith(notes); }, 30000));
        const QString before = typeIntoDocument(writer, QStringLiteral("Ink%1").arg(++cardNo));
        ASSERT_FALSE(before.isEmpty()) << "the click into the document did not give it the keyboard";
        const QString synopsis = meta->memPageDesc->toPlainText();
        if (paneHidden)
            body()->HideMetadataPane();
        // The writer types once the button has done its work, as a writer sees it done. A button
        // with a menu runs it at the press, in a loop of its own: the writer closes it unused from
        // inside that loop, once it is on the screen, then types.
        QMenu* menu = button->popupMode() == QToolButton::InstantPopup ? button->menu() : nullptr;
        bool clicked = false, menuClosed = false;
        const QMetaObject::Connection seen =
            QObject::connect(button, &QAbstractButton::clicked, button,
                             QzCallbackGuard::Guard(QStringLiteral("session"), [&clicked] { clicked = true; }));
        QTimer escape;
        QObject::connect(&escape, &QTimer::timeout, &escape, [&] {
            if (menu && QApplication::activePopupWidget() == menu && menu->windowHandle()
                && menu->windowHandle()->isExposed()) {
                escape.stop();
                menuClosed = XDo({"key", "Escape"});
            }
        });
        if (menu)
            escape.start(20);
        const auto forget = qScopeGuard([&] { QObject::disconnect(seen); });
        ASSERT_TRUE(XClick(button));
        if (menu) {
            ASSERT_TRUE(QuireTest::waitUntil([&] { return menuClosed && !QApplication::activePopupWidget(); }, 30000))
                << "the button's menu did not show and close";
        } else {
            ASSERT_TRUE(QuireTest::waitUntil([&] { return clicked; }, 30000)) << "the button was not clicked";
        }
        ASSERT_TRUE(XDo({"type", "--delay", "30", "zap"}));
        // A list the button dropped down (with its own field, which took the keys) goes.
        ASSERT_TRUE(XDo({"key", "Escape"}));
        ASSERT_TRUE(QuireTest::waitUntil([] { return !QApplication::activePopupWidget(); }, 30000));
        // Keys reach each client in the order they were typed: once the next word typed into the
        // document is there, any key that went elsewhere before it is there too.
        const QString back = QStringLiteral("Back%1").arg(cardNo);
        const QString after = typeIntoDocument(writer, back);
        ASSERT_FALSE(after.isEmpty()) << "a click into the document did not give it the keyboard again";
        QCoreApplication::processEvents();
        EXPECT_EQ(QString(after).remove(back), before) << "keys typed after the button reached the document";
        EXPECT_EQ(meta->memPageDesc->toPlainText(), synopsis) << "keys typed after the button reached the Synopsis";
    }

    /// The writer's hands while the program is busy opening: on a connection and a thread of their
    /// own (the program's thread waits for the office meanwhile), they wait until the office's window
    /// inside ours has the X input focus, as it takes it while it loads the document, then act (click
    /// and type, say); `Failed` when the act failed.
    struct TBusyHands
    {
        std::thread Thread;
        std::atomic<bool> Done{false};
        std::atomic<bool> OfficeHadFocus{false};
        std::atomic<bool> Failed{false};
        /// Our windows: all of the program's X windows now; `top` the window the office's is inside.
        static QSet<quint32> OurXWindows()
        {
            QSet<quint32> ours;
            for (QWindow* w : QGuiApplication::allWindows())
                if (w->handle())
                    ours << quint32(w->winId());
            return ours;
        }
        void Start(quint32 top, std::function<bool()> act)
        {
            Thread = std::thread([this, ours = OurXWindows(), top, act = std::move(act)] {
                xcb_connection_t* c = xcb_connect(nullptr, nullptr);
                const auto bounded = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (!xcb_connection_has_error(c) && std::chrono::steady_clock::now() < bounded) {
                    xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
                    const xcb_window_t f = r ? r->focus : xcb_window_t(XCB_NONE);
                    std::free(r);
                    if (f != xcb_window_t(XCB_NONE) && f != xcb_window_t(XCB_INPUT_FOCUS_POINTER_ROOT)
                        && !ours.contains(f) && XWindowTree::IsBelow(c, f, top)) {
                        OfficeHadFocus = true;
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                xcb_disconnect(c);
                Failed = !act();
                Done = true;
            });
        }
        ~TBusyHands()
        {
            if (Thread.joinable())
                Thread.join();
        }
    };

    /// The project closed, then opened again as at the program's start: it shows the document it
    /// showed. While the office loads the document (its window inside ours takes the X input focus
    /// as it shows it), the writer clicks the Synopsis box (greyed until the project is loaded) and
    /// types; once the document is there, the writer types again without clicking into it: no key
    /// reaches the document.
    void keysDuringTheOpenGoNowhereUnseen(std::function<TfrmBaseOfficeDocEditor*()> writer, const QString& scene,
                                          const char* wm)
    {
        SCOPED_TRACE(wm);
        TfrmMainDocMetadataSubpanel* meta = synopsisPane(scene);
        ASSERT_NE(meta, nullptr);
        ASSERT_TRUE(writer()->SaveFile(true) || !writer()->IsModified());
        const QString before = writer()->OfficeDoc()->Text();
        // Where the box is now is where it stands again: the project comes back as it was left.
        const QPoint box = meta->memPageDesc->mapToGlobal(meta->memPageDesc->rect().center());
        closeTabOf(window->TabOfEditor(projectTab()));
        ASSERT_TRUE(QuireTest::waitUntil([&] { return projectTab() == nullptr; }, 60000));
        // The moment the tab says the document is opening, the writer's hands set off: they act
        // while the office loads it.
        TBusyHands hands;
        struct TOnOpening : QObject
        {
            std::function<void()> Go;
            bool eventFilter(QObject* o, QEvent* e) override
            {
                if (Go && e->type() == QEvent::Show && qobject_cast<TQzFlashMessagePanel*>(o)
                    && qobject_cast<TfrmBaseOfficeDocEditor*>(o->parent()))
                    std::exchange(Go, nullptr)();
                return false;
            }
        } onOpening;
        onOpening.Go = [&] {
            hands.Start(quint32(window->winId()), [box] {
                return XDo({"mousemove", "--sync", QString::number(box.x()), QString::number(box.y()), "click", "1",
                            "type", "--delay", "30", " storm"});
            });
        };
        qApp->installEventFilter(&onOpening);
        const auto removeFilter = qScopeGuard([&] { qApp->removeEventFilter(&onOpening); });
        // Opened as the program opens the project it showed last at its start: at the document shown then.
        const QString last = TAppUtils::ReadProjectLastOpenedFile(GetAppCtx(), prj);
        ASSERT_EQ(last, scene);
        ASSERT_NE(window->OpenProjectInTab(prj, false, false, last,
                                           TAppUtils::ReadProjectLastOpenedFileMode(GetAppCtx(), prj)),
                  nullptr);
        ASSERT_TRUE(QuireTest::waitUntil([&] { return writer() != nullptr; }, 120000)) << qPrintable(middlePath());
        ASSERT_FALSE(onOpening.Go) << "the document did not say it was opening";
        ASSERT_TRUE(QuireTest::waitUntil([&] { return hands.Done.load(); }, 120000));
        ASSERT_FALSE(hands.Failed.load()) << "xdotool failed";
        if (!hands.OfficeHadFocus)
            std::printf("[ session  ] the office's window did not take the focus while it loaded (%s)\n", wm);
        // The open is over: what is typed now, without a click into the document, is not its.
        ASSERT_TRUE(XDo({"type", "--delay", "30", " early"}));
        const QString back = QStringLiteral("Back%1").arg(++cardNo);
        const QString after = typeIntoDocument(writer, back);
        ASSERT_FALSE(after.isEmpty()) << "a click into the document did not give it the keyboard";
        EXPECT_EQ(QString(after).remove(back), before) << "keys typed during the open reached the document";
    }

    std::shared_ptr<QuireTest::TComposedProgramHost> host;
    QPointer<TfrmMainTabs> window;
    QTimer watchdog;
    QString prj;
    bool office = false;
    int seed = 0;
    int rounds = 1;
    int cardNo = 0;
    int docsOnDisk = 0;
    std::mt19937 rng;
};

} // namespace

TEST_F(WriterSession, SeededRoundsOfAWritersDay)
{
    ASSERT_TRUE(window);
    settle(200); // the first show: the start page, the office started
    ASSERT_NE(window->OpenProjectInTab(prj, false, false, QString(), TFileViewMode::fvmUndefined), nullptr)
        << qPrintable(host->Seen.join(u'\n'));
    settle(200);
    ASSERT_NE(projectTab(), nullptr);

    struct TStep
    {
        const char* Name;
        void (WriterSession::*Run)();
        int Weight;
    };
    const TStep steps[] = {
        {"select", &WriterSession::stepSelect, 4},
        {"new doc or folder", &WriterSession::stepNewDocOrFolder, 2},
        {"insert from template", &WriterSession::stepInsertFromTemplate, 1},
        {"move up/down, indent/outdent", &WriterSession::stepMoveUpDownIndent, 3},
        {"drag", &WriterSession::stepDrag, 2},
        {"trash", &WriterSession::stepTrash, 1},
        {"sort", &WriterSession::stepSort, 1},
        {"reload", &WriterSession::stepReload, 1},
        {"open in new tab and close", &WriterSession::stepOpenInNewTabAndClose, 2},
        {"view mode", &WriterSession::stepViewMode, 4},
        {"corkboard: insert card", &WriterSession::stepCorkboardInsertCard, 1},
        {"corkboard: edit title", &WriterSession::stepCorkboardEditTitle, 1},
        {"metadata", &WriterSession::stepMetadata, 2},
        {"search", &WriterSession::stepSearch, 1},
        {"switcher", &WriterSession::stepSwitcher, 2},
        {"close and reopen project", &WriterSession::stepCloseAndReopenProject, 1},
        {"change on disk", &WriterSession::stepChangeOnDisk, 2},
        {"case twins", &WriterSession::stepCaseTwins, 1},
        {"typed synopsis, save, reopen", &WriterSession::stepTypedSynopsisSaveReopen, 1},
        {"outdent at a view's root", &WriterSession::stepOutdentAtViewRoot, 1},
        {"shell move of the open document", &WriterSession::stepShellMoveOfTheOpenDocument, 1},
        {"shell delete while a corkboard shows", &WriterSession::stepShellDeleteWhileACorkboardShows, 1},
        {"shell delete of the open document", &WriterSession::stepShellDeleteOfTheOpenDocument, 1},
    };
    std::vector<int> weights;
    for (const TStep& s : steps)
        weights.push_back(s.Weight);
    std::discrete_distribution<int> which(weights.begin(), weights.end());
    const int perRound = envInt("QUIRE_SESSION_STEPS", 30);

    QElapsedTimer clock;
    clock.start();
    for (int round = 0; round < rounds; ++round) {
        // Every step once, in an order of the seed; then more of them, weighted.
        std::vector<int> order(std::size(steps));
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::shuffle(order.begin(), order.end(), rng);
        while (int(order.size()) < perRound)
            order.push_back(which(rng));
        for (size_t k = 0; k < order.size(); ++k) {
            const TStep& s = steps[order[k]];
            const qsizetype seenBefore = host->Seen.size();
            std::printf("[ session  ] round %d step %zu: %s\n", round + 1, k + 1, s.Name);
            std::fflush(stdout);
            (this->*s.Run)();
            // Paint it all now: whatever a row or a card points at is read.
            if (window)
                (void)window->grab();
            settle();
            if (TfrmProjectWorkSpace* p = projectTab(); p && p->Body())
                if (TfrmBaseEditor* e = p->Body()->GetMiddlePaneEditor())
                    std::printf("[ session  ]     middle pane: %s %s; %d tabs\n", e->metaObject()->className(),
                                qPrintable(QFileInfo(e->GetFilePath()).fileName()), window->TabCount());
            for (qsizetype i = seenBefore; i < host->Seen.size(); ++i)
                std::printf("[ session  ]     %s\n", qPrintable(host->Seen.at(i).left(200)));
            ASSERT_TRUE(window) << "the window went during " << s.Name;
            // Only where the office's window lives, and the panels shown above it (the document's and
            // the project tab's while they open), is there an X window of the program's own: any other
            // is mapped with nothing drawn in it while a document loads.
            QStringList native;
            for (QWidget* w : window->findChildren<QWidget*>()) {
                if (!w->internalWinId() || w->isWindow())
                    continue;
                if (qobject_cast<TQzFlashMessagePanel*>(w) && qobject_cast<TfrmProjectWorkSpace*>(w->parentWidget()))
                    continue;
                TfrmBaseOfficeDocEditor* ed = nullptr;
                for (QWidget* p = w->parentWidget(); p && !ed; p = p->parentWidget())
                    ed = qobject_cast<TfrmBaseOfficeDocEditor*>(p);
                if (!ed || (w != ed->pnlClient && w != ed->OpeningPanel()))
                    native << QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
            }
            EXPECT_TRUE(native.isEmpty()) << s.Name << ": " << qPrintable(native.join(u','));
            ASSERT_TRUE(host->Failures.isEmpty()) << s.Name << ": " << qPrintable(host->Failures.join(u'\n'));
            // Nothing the writer wrote is lost: the Trash keeps what went there.
            const int onDisk = int(allDocs(prj).size());
            ASSERT_GE(onDisk, docsOnDisk) << "documents vanished during " << s.Name;
            docsOnDisk = onDisk;
        }
        std::printf("[ session  ] round %d done after %lld ms\n", round + 1, static_cast<long long>(clock.elapsed()));
    }
    // The project still opens as a whole and shows its documents.
    TfrmFolderTreeView* o = outline();
    ASSERT_NE(o, nullptr);
    EXPECT_FALSE(rows(o).isEmpty());
}

// The writer clicks into the document open in Writer in the middle pane, then into one of the
// program's fields, and types: every key goes to the field, none to the document, and none of the
// office's shortcuts runs. Real clicks and keys through the X server, without a window manager and
// under openbox (or with the display's own window manager where one is there).
TEST_F(WriterSession, KeysTypedIntoOurFieldsNeverReachTheDocumentInTheOffice)
{
    if (!office)
        GTEST_SKIP() << "needs LibreOffice and an X display";
    ASSERT_TRUE(windowOnTheScreen());
    ASSERT_NE(window->OpenProjectInTab(prj, false, false, QString(), TFileViewMode::fvmUndefined), nullptr);
    const QString scene = prj + QStringLiteral("/Writings/Part One/Chapter 1/Scene 1.docx");
    ASSERT_TRUE(QuireTest::waitUntil([&] { return chooseInOutline(scene); }, 60000));
    body()->OpenFileInMiddlePane(scene, TFileViewMode::fvmDocContent, false);
    const auto writer = [&] {
        auto* w = body() ? dynamic_cast<TfrmBaseOfficeDocEditor*>(body()->GetMiddlePaneEditor()) : nullptr;
        return w && w->OfficeDoc() && !w->IsOpening() && middlePath() == scene ? w : nullptr;
    };
    ASSERT_TRUE(QuireTest::waitUntil([&] { return writer() != nullptr; }, 60000)) << qPrintable(middlePath());
    ASSERT_TRUE(QuireTest::waitUntil([&] { return writer()->pnlClient->width() > 300; }, 60000));

    TfrmSearchResultList* search = nullptr;
    TfrmMainDocMetadataSubpanel* meta = nullptr;
    const auto focusOn = [](QWidget* w) {
        return QuireTest::waitUntil([&] { return QApplication::focusWidget() == w; }, 30000);
    };
    // The left outline, shown (the outline() of the steps shows and hides it in turn).
    const auto shownOutline = [&]() -> TfrmFolderTreeView* {
        TfrmProjectWorkspaceInner* b = body();
        if (!b->IsLeftPaneVisible() || b->GetActiveLeftPaneType() != TLeftPaneView::lpvProjectOutline)
            b->SwitchLeftPaneView(TLeftPaneView::lpvProjectOutline, QString());
        auto* pane = dynamic_cast<TfrmProjectOutlineLeftPaneView*>(b->GetActiveLeftPaneForm());
        return pane ? pane->Outline() : nullptr;
    };
    const auto nameEditor = [&]() -> QLineEdit* {
        TfrmFolderTreeView* o = shownOutline();
        auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return o && e && o->treeOutline->isAncestorOf(e) ? e : nullptr;
    };
    const QList<TKeyboardField> fields = {
        {"Find > Search In Documents",
         [&] {
             TfrmProjectWorkspaceInner* b = body();
             if (!b->SwitchLeftPaneView(TLeftPaneView::lpvFind, QString()))
                 return false;
             auto* find = dynamic_cast<TfrmFindLeftPaneView*>(b->GetActiveLeftPaneForm());
             if (!find || !find->Container)
                 return false;
             find->Container->SwitchNavViewForm(TNavViewType::nvtSearch, true, true);
             search = dynamic_cast<TfrmSearchResultList*>(find->Container->CurrentNavView());
             return search && QuireTest::waitUntil([&] { return search->edtSearch->isVisible(); }, 30000)
                 && XClick(search->edtSearch) && focusOn(search->edtSearch);
         },
         {{"key", "ctrl+a"}, {"type", "--delay", "30", "five"}, {"key", "Return"}},
         [&] { return search->edtSearch->text() == QLatin1String("five"); },
         [&] { shownOutline(); }},
        {"the metadata pane's Synopsis box",
         [&] {
             meta = synopsisPane(scene);
             return meta && QuireTest::waitUntil([&] { return meta->memPageDesc->isVisible(); }, 30000)
                 && XClick(meta->memPageDesc) && focusOn(meta->memPageDesc);
         },
         {{"key", "ctrl+End"}, {"type", "--delay", "30", " WW"}},
         [&] { return meta->memPageDesc->toPlainText().endsWith(QLatin1String(" WW")); },
         {}},
        {"F2 on a row of the left outline",
         [&] {
             TfrmFolderTreeView* o = shownOutline();
             if (!o)
                 return false;
             o->FullExpandTreeView();
             PVirtualNode n = o->GetNodeByFullPath(scene);
             if (!n || !QuireTest::waitUntil([&] { return o->treeOutline->viewport()->isVisible(); }, 30000))
                 return false;
             const QModelIndex idx = o->treeOutline->IndexOf(n);
             o->treeOutline->scrollTo(idx);
             const QRect r = o->treeOutline->visualRect(idx);
             // Clicked again while the outline has not taken it: under a window manager the first
             // click after the window was framed can land before the row is where it is drawn.
             for (int attempt = 0; attempt < 3; ++attempt)
                 if (XClick(o->treeOutline->viewport(), r.center())
                     && QuireTest::waitUntil(
                         [&] {
                             QWidget* f = QApplication::focusWidget();
                             return f && (f == o->treeOutline || o->treeOutline->isAncestorOf(f));
                         },
                         10000))
                     return true;
             return false;
         },
         {{"key", "F2"}, {"key", "End"}, {"type", "--delay", "30", " X"}},
         [&] {
             QLineEdit* e = nameEditor();
             return e && e->text() == QLatin1String("Scene 1 X");
         },
         [&] {
             if (QLineEdit* e = nameEditor())
                 QTest::keyClick(e, Qt::Key_Escape);
         }},
    };

    const bool ownWm = WindowManagerThere();
    EachWindowManager(body()->pnlTopbar, [&](const char* wm) {
        std::printf("[ session  ] the keyboard beside the office, %s\n", wm);
        std::fflush(stdout);
        for (const TKeyboardField& field : fields) {
            ASSERT_NE(writer(), nullptr);
            keysGoOnlyToOurField(writer, field, wm);
        }
        QToolButton* metadata = body()->Sidebars()->ButtonOfType(TSidebarFormClassProvider::cMetadataSidebarType);
        ASSERT_NE(metadata, nullptr);
        for (QToolButton* button : {body()->btnFind, body()->btnPrjExplorer, body()->btnGotoFile,
                                    body()->btnProjectMainMenu, body()->btnSwitchEditorViewMode, metadata}) {
            ASSERT_NE(writer(), nullptr);
            keysAfterAButtonGoNowhereUnseen(writer, scene, button, wm);
            if (HasFatalFailure())
                return;
        }
        keysAfterAButtonGoNowhereUnseen(writer, scene, metadata, wm, true);
    });
    if (HasFatalFailure())
        return;
    // The open, on the bare display (openbox, where the test started it, has ended).
    keysDuringTheOpenGoNowhereUnseen(writer, scene, ownWm ? "the display's window manager" : "no window manager");
    if (HasFatalFailure())
        return;
    // Nothing typed for the fields was saved into the document either.
    ASSERT_TRUE(writer()->SaveFile(true));
    const QString saved = docxXml(scene);
    for (const char* leaked : {"five", "WW", "= X", "Scene 1 X", "zap", "storm", "early"})
        EXPECT_FALSE(saved.contains(QLatin1String(leaked))) << leaked;

    // F2 on the open document's row, a new name typed, Return: the document is closed for the
    // rename and open again under its new name, in the middle pane and in the metadata pane.
    const QString renamed = QFileInfo(scene).absolutePath() + QStringLiteral("/Scene One.docx");
    ASSERT_TRUE(fields.at(2).Take()) << "the outline did not take the focus";
    ASSERT_TRUE(XDo({"key", "F2"}));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return nameEditor() != nullptr; }, 30000)) << "no name editor";
    ASSERT_TRUE(XDo({"key", "ctrl+a"}) && XDo({"type", "--delay", "30", "Scene One"}) && XDo({"key", "Return"}));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return QFile::exists(renamed); }, 60000)) << "not renamed";
    const auto shownAgain = [&] {
        auto* w = body() ? dynamic_cast<TfrmBaseOfficeDocEditor*>(body()->GetMiddlePaneEditor()) : nullptr;
        return w && w->OfficeDoc() && !w->IsOpening() && middlePath() == renamed;
    };
    EXPECT_TRUE(QuireTest::waitUntil(shownAgain, 60000)) << "the middle pane shows " << qPrintable(middlePath());
    EXPECT_TRUE(QuireTest::waitUntil([&] { return synopsisPane(renamed) != nullptr; }, 60000))
        << "the metadata pane does not show the renamed document";
}

// The project opened at the document it showed last, its first open in the session (as at the
// program's start, or a recent project double-clicked): the tab's "Loading project" panel and the
// document's "Opening ..." panel show together while the office loads it. Neither covers the other,
// the office's window covers neither, and each is whole inside the window. The screen as the load
// began is kept (opening-panels.png beside the test) to be looked at.
TEST_F(WriterSession, TheOpeningPanelsOfTheProjectAndOfItsDocumentStandApart)
{
    if (!office)
        GTEST_SKIP() << "needs LibreOffice and an X display";
    ASSERT_TRUE(windowOnTheScreen());
    const QString scene = prj + QStringLiteral("/Writings/Part One/Chapter 1/Scene 1.docx");
    // Where each panel stands when the document's is first drawn, in the window's coordinates.
    struct TSeen
    {
        bool Drawn = false;
        bool ProjectPanelShown = false;
        QRect Project, Document, Editor, OfficeWindow;
        bool ProjectPanelOwnWindow = false;
    } seen;
    const auto inWindow = [&](QWidget* w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
    // The screen is kept from another thread while this one waits for the office's load.
    std::thread camera;
    std::atomic<bool> cameraDone{false}, cameraFailed{false};
    const auto joinCamera = qScopeGuard([&] {
        if (camera.joinable())
            camera.join();
    });
    const QString shot = QDir::current().filePath(QStringLiteral("opening-panels.png"));
    QFile::remove(shot);
    struct TOnDrawn : QObject
    {
        std::function<void(TQzFlashMessagePanel*)> Go;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (Go && e->type() == QEvent::Paint && qobject_cast<TQzFlashMessagePanel*>(o)
                && qobject_cast<TfrmBaseOfficeDocEditor*>(o->parent()))
                std::exchange(Go, nullptr)(static_cast<TQzFlashMessagePanel*>(o));
            return false;
        }
    } onDrawn;
    onDrawn.Go = [&](TQzFlashMessagePanel* panel) {
        auto* editor = static_cast<TfrmBaseOfficeDocEditor*>(panel->parent());
        seen.Drawn = true;
        seen.Document = inWindow(panel);
        seen.Editor = inWindow(editor);
        if (editor->pnlClient->isVisible())
            seen.OfficeWindow = inWindow(editor->pnlClient);
        if (TfrmProjectWorkSpace* tab = projectTab())
            for (auto* p : tab->findChildren<TQzFlashMessagePanel*>(Qt::FindDirectChildrenOnly))
                if (p->isVisible()) {
                    seen.ProjectPanelShown = true;
                    seen.Project = inWindow(p);
                    seen.ProjectPanelOwnWindow = p->internalWinId() != 0;
                }
        camera = std::thread([shot, &cameraDone, &cameraFailed] {
            QProcess import;
            import.start(QStringLiteral("import"), {"-window", "root", shot});
            cameraFailed = !import.waitForFinished(60000) || import.exitCode() != 0;
            cameraDone = true;
        });
    };
    qApp->installEventFilter(&onDrawn);
    const auto removeFilter = qScopeGuard([&] { qApp->removeEventFilter(&onDrawn); });
    ASSERT_NE(window->OpenProjectInTab(prj, false, false, scene, TFileViewMode::fvmDocContent), nullptr);
    const auto writer = [&] {
        auto* w = body() ? dynamic_cast<TfrmBaseOfficeDocEditor*>(body()->GetMiddlePaneEditor()) : nullptr;
        return w && w->OfficeDoc() && middlePath() == scene ? w : nullptr;
    };
    ASSERT_TRUE(QuireTest::waitUntil([&] { return writer() != nullptr; }, 120000)) << qPrintable(middlePath());
    ASSERT_TRUE(seen.Drawn) << "the document did not say it was opening";
    ASSERT_TRUE(QuireTest::waitUntil([&] { return cameraDone.load(); }, 120000));
    if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty() || cameraFailed)
        std::printf("[ session  ] the screen was not kept (ImageMagick's import)\n");
    else
        std::printf("[ session  ] the screen while the office loaded: %s\n", qPrintable(shot));
    ASSERT_TRUE(seen.ProjectPanelShown) << "the project's panel was not shown while its document opened";
    const auto text = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    SCOPED_TRACE("project panel " + text(seen.Project) + ", document panel " + text(seen.Document) + ", editor "
                 + text(seen.Editor) + ", office window " + text(seen.OfficeWindow));
    EXPECT_FALSE(seen.Project.intersects(seen.Document)) << "the two panels cover each other";
    EXPECT_TRUE(window->rect().contains(seen.Project)) << "the project's panel is cut";
    EXPECT_TRUE(seen.Editor.contains(seen.Document)) << "the document's panel is cut";
    EXPECT_TRUE(seen.ProjectPanelOwnWindow || !seen.Project.intersects(seen.OfficeWindow))
        << "the office's window covers the project's panel";
    // Once the document shows, while the project still loads: the project's panel stays in front of
    // the office's window.
    TfrmProjectWorkSpace* tab = projectTab();
    ASSERT_NE(tab, nullptr);
    TQzFlashMessagePanel* panel = nullptr;
    for (auto* p : tab->findChildren<TQzFlashMessagePanel*>(Qt::FindDirectChildrenOnly))
        panel = p->isVisible() ? p : panel;
    QWidget* office = writer()->pnlClient;
    if (panel && office->isVisible() && panel->internalWinId() && office->internalWinId()) {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* c = x11->connection();
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(c, xcb_query_tree(c, xcb_window_t(window->winId())), nullptr);
        ASSERT_NE(tree, nullptr);
        const xcb_window_t* kids = xcb_query_tree_children(tree);
        int panelAt = -1, officeAt = -1; // bottom to top
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            panelAt = kids[i] == xcb_window_t(panel->internalWinId()) ? i : panelAt;
            officeAt = kids[i] == xcb_window_t(office->internalWinId()) ? i : officeAt;
        }
        std::free(tree);
        EXPECT_GT(panelAt, officeAt) << "the office's window is in front of the project's panel";
    }
}
