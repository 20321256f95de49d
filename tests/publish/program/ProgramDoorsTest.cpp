// The writer's doors into a project's documents and views, walked on the composed program: the keys,
// clicks, double clicks and menu items of the outline and the toolbar buttons of the project tab.
// The real-input tests (ProgramDoorsOnTheDisplay) run on the X display, where the
// office's window lives inside ours, with real X input without a window manager and under openbox
// (ctest's quire_program_tests_doors); elsewhere they are skipped.

#include "../../office/DocxFixture.h"
#include "../composed/ComposedProgram.h"
#include "TestUtils.h"
#include "data/project/FileSysObjEx.h"
#include "ui/QzStringTree.h"
#include "views/outline/FolderTreeView.h"
#include "views/outline/OutlineCommands.h"
#include "word/forms/OfficeDocEditor.h"
#include "workspace/BaseEditor.h"
#include "workspace/FileSwitcher.h"
#include "workspace/LeftPaneViews.h"
#include "workspace/MainTabs.h"
#include "workspace/ProjectWorkSpace.h"
#include "workspace/ProjectWorkspaceInner.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <functional>

namespace {

void writeDoc(const QString& path, const QStringList& paragraphs)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    DocxFixture::Write(path, paragraphs);
}

QString middlePath(TfrmProjectWorkSpace* tab)
{
    TfrmBaseEditor* e = tab && tab->Body() ? tab->Body()->GetMiddlePaneEditor() : nullptr;
    return e ? e->GetFilePath() : QString();
}

/// The path of the outline's row of `node`.
QString rowPath(TfrmFolderTreeView* outline, PVirtualNode node)
{
    TFileSysObjEx* fso = node ? outline->GetFileSysObjByNode(node) : nullptr;
    return fso ? fso->FullPath() : QString();
}

void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

/// The doors walked with Qt's own input, on whatever platform the tests run.
class ProgramDoors : public QuireTest::TComposedProgram
{
protected:
    /// A book of three text notes in a chapter, open in its tab, the window active.
    void OpenBook()
    {
        Prj = MakeProjectFolder(QStringLiteral("Book"));
        Chapter = Prj + QStringLiteral("/Writings/Chapter");
        for (const QString& n : {NotesA(), NotesB(), NotesC()})
            writeText(n, "A line of notes.\n");
        Tab = OpenProjectFromStartPage(Prj);
        ASSERT_TRUE(Tab);
        Window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    }
    QString NotesA() const { return Chapter + QStringLiteral("/Notes A.txt"); }
    QString NotesB() const { return Chapter + QStringLiteral("/Notes B.txt"); }
    QString NotesC() const { return Chapter + QStringLiteral("/Notes C.txt"); }
    TfrmProjectWorkspaceInner* Body() const { return Tab->Body(); }
    /// The middle pane shows `path` in `mode`, as the program opens it there.
    void ShowInMiddlePane(const QString& path, TFileViewMode mode)
    {
        Body()->OpenFileInMiddlePane(path, mode, false);
        ASSERT_TRUE(QuireTest::waitUntil([&] { return middlePath(Tab) == path; })) << qPrintable(middlePath(Tab));
    }
    /// Whether the keyboard is in the middle pane's editor.
    bool MiddlePaneHasTheKeys() const
    {
        auto* editor = dynamic_cast<QWidget*>(Body()->GetMiddlePaneEditor());
        QWidget* f = QApplication::focusWidget();
        return editor && f && (f == editor || editor->isAncestorOf(f));
    }

    QString Prj, Chapter;
    TfrmProjectWorkSpace* Tab = nullptr;
};

// The outline's ways into a row's document: Enter gives the document shown for the row the
// keyboard; a double click on a row and the context menu's Edit Content open the row's document
// also where the board of its folder shows in the middle pane, which keeps itself for a plain click
// on the row (it picks the card); the tree's own double click, which edits the name, does not run.
TEST_F(ProgramDoors, TheOutlinesEnterDoubleClickAndEditContentOpenTheRowsDocument)
{
    OpenBook();
    TfrmFolderTreeView* outline = Outline(Tab);
    ASSERT_TRUE(outline);
    TQzStringTree* tree = outline->treeOutline;
    const auto nameCentre = [&](const QString& path) {
        const QModelIndex index = tree->IndexOf(OutlineRow(outline, path), OutlineColumns::colFileName);
        tree->scrollTo(index);
        return tree->visualRect(index).center();
    };
    const auto outlineHasTheKeys = [&] {
        QWidget* f = QApplication::focusWidget();
        return f && (f == tree || tree->isAncestorOf(f));
    };
    const auto shows = [&](const QString& path) {
        return QuireTest::waitUntil([&] {
            return middlePath(Tab) == path
                && Body()->GetCurrentEditorSupportedFileViewMode() == TFileViewMode::fvmDocContent;
        });
    };
    {
        // A document in the middle pane: a click on another row opens that one there.
        SCOPED_TRACE("Enter");
        ShowInMiddlePane(NotesA(), TFileViewMode::fvmDocContent);
        ASSERT_TRUE(ClickOutlineRow(Tab, NotesB()));
        ASSERT_TRUE(shows(NotesB())) << qPrintable(middlePath(Tab));
        ASSERT_TRUE(QuireTest::waitUntil(outlineHasTheKeys));
        QTest::keyClick(Window()->windowHandle(), Qt::Key_Return);
        EXPECT_TRUE(QuireTest::waitUntil([&] { return MiddlePaneHasTheKeys(); }))
            << "the document did not get the keys";
        EXPECT_EQ(middlePath(Tab), NotesB());
    }
    {
        SCOPED_TRACE("a double click on a row");
        ShowInMiddlePane(Chapter, TFileViewMode::fvmCorkboard);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, nameCentre(NotesA()));
        EXPECT_TRUE(shows(NotesA())) << qPrintable(middlePath(Tab));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_FALSE(tree->IsEditingCellOrAboutToEditCell()) << "the double click edits the row's name";
    }
    {
        SCOPED_TRACE("the context menu's Edit Content");
        ShowInMiddlePane(Chapter, TFileViewMode::fvmCorkboard);
        ASSERT_TRUE(ClickOutlineRow(Tab, NotesC()));
        ASSERT_EQ(middlePath(Tab), Chapter);
        QAction* editContent = outline->CommandAction(int(TOutlineCommand::ocEditContent));
        ASSERT_TRUE(editContent);
        outline->UpdateActions();
        ASSERT_TRUE(editContent->isEnabled());
        editContent->trigger();
        EXPECT_TRUE(shows(NotesC())) << qPrintable(middlePath(Tab));
    }
}

// Each button of the project tab's toolbar does its part: Explorer and Find switch the left pane
// (a second press on the shown one hides it), Go To File drops the quick switcher down, the arrows
// go to the next and the previous document of the outline, Publish opens the project's publishing,
// the main menu drops down and View Mode's menu shows the document's folder as a corkboard.
TEST_F(ProgramDoors, TheProjectTabsToolbarButtonsEachDoTheirPart)
{
    OpenBook();
    ASSERT_TRUE(Outline(Tab));
    ShowInMiddlePane(NotesB(), TFileViewMode::fvmDocContent);
    ASSERT_TRUE(ClickOutlineRow(Tab, NotesA()));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return middlePath(Tab) == NotesA(); })) << qPrintable(middlePath(Tab));
    const auto leftPaneShows = [&](TLeftPaneView view) {
        return Body()->IsLeftPaneVisible() && Body()->GetActiveLeftPaneType() == view;
    };
    const auto press = [&](QToolButton* button) {
        EXPECT_TRUE(QuireTest::waitUntil([&] { return button->isVisible() && button->isEnabled(); }))
            << qPrintable(button->objectName());
        QTest::mouseClick(button, Qt::LeftButton);
    };
    const auto anEditorOf = [&](const QString& suffix) {
        for (TfrmBaseEditor* e : Window()->findChildren<TfrmBaseEditor*>())
            if (e->GetFilePath().endsWith(suffix))
                return true;
        return false;
    };
    const struct
    {
        const char* Button;
        std::function<QToolButton*()> Which;
        std::function<bool()> Done;
    } doors[] = {
        {"Explorer, pressed on the shown outline", [&] { return Body()->btnPrjExplorer; },
         [&] { return !Body()->IsLeftPaneVisible(); }},
        {"Explorer", [&] { return Body()->btnPrjExplorer; },
         [&] { return leftPaneShows(TLeftPaneView::lpvProjectOutline); }},
        {"Find", [&] { return Body()->btnFind; }, [&] { return leftPaneShows(TLeftPaneView::lpvFind); }},
        {"Go To File", [&] { return Body()->btnGotoFile; },
         [&] {
             for (QWidget* w : QApplication::topLevelWidgets())
                 if (w->isVisible()
                     && (qobject_cast<TfrmFileSwitcher*>(w) || !w->findChildren<TfrmFileSwitcher*>().isEmpty()))
                     return true;
             return false;
         }},
        {"Next", [&] { return Body()->btnGotoNextDoc; }, [&] { return middlePath(Tab) == NotesB(); }},
        {"Previous", [&] { return Body()->btnGotoPrevDoc; }, [&] { return middlePath(Tab) == NotesA(); }},
    };
    for (const auto& d : doors) {
        SCOPED_TRACE(d.Button);
        press(d.Which());
        EXPECT_TRUE(QuireTest::waitUntil(d.Done, 30000));
        // A drop-down the button opened closes before the next.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
    // The drop-downs: the writer presses the button and picks from the menu that drops down (or
    // closes it).
    const auto pickFromDropDown = [&](QToolButton* button, QAction* item) {
        QPointer<QMenu> dropped;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || dropped)
                return;
            dropped = menu;
            poll.stop();
            if (item && menu->actions().contains(item))
                QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                  menu->actionGeometry(item).center());
            else
                menu->close();
        });
        poll.start();
        press(button);
        EXPECT_TRUE(QuireTest::waitUntil([&] { return dropped && !QApplication::activePopupWidget(); }))
            << "no menu dropped down";
        return dropped.data();
    };
    {
        SCOPED_TRACE("the main menu");
        EXPECT_EQ(pickFromDropDown(Body()->btnProjectMainMenu, nullptr), Body()->pmMainMenu);
    }
    {
        SCOPED_TRACE("View Mode > Corkboard");
        ASSERT_TRUE(pickFromDropDown(Body()->btnSwitchEditorViewMode, Body()->actCorkboard));
        EXPECT_TRUE(QuireTest::waitUntil([&] {
            return middlePath(Tab) == Chapter
                && Body()->GetCurrentEditorSupportedFileViewMode() == TFileViewMode::fvmCorkboard;
        })) << qPrintable(middlePath(Tab));
    }
    {
        // Last: the publishing opens in a tab of its own, in front.
        SCOPED_TRACE("Publish");
        press(Body()->btnPublish);
        EXPECT_TRUE(QuireTest::waitUntil([&] { return anEditorOf(QStringLiteral(".Virtual_Publish")); }, 30000));
    }
}

class ProgramDoorsOnTheDisplay : public QuireTest::TComposedProgram
{
protected:
    void SetUp() override
    {
        if (!RealInputThere())
            GTEST_SKIP() << "needs LibreOffice, the xcb platform on an X display and xdotool";
        QuireTest::TComposedProgram::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QuireTest::waitUntil(
            [&] { return Window()->windowHandle() && Window()->windowHandle()->isExposed(); }, 60000));
    }

    /// A real click on the outline's row of `path`, until the outline has the caret and the row.
    static bool XClickOutlineRow(TfrmFolderTreeView* outline, const QString& path)
    {
        // Clicked again while the outline has not taken it: under a window manager the first click
        // after the window was framed can land before the row is where it is drawn.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const QRect r = ShownOutlineRow(outline, path);
            if (r.isNull())
                return false;
            if (XClick(outline->treeOutline->viewport(), r.center())
                && QuireTest::waitUntil(
                    [&] {
                        QWidget* f = QApplication::focusWidget();
                        return f && (f == outline->treeOutline || outline->treeOutline->isAncestorOf(f))
                            && outline->GetSelectedFilePath().compare(path, Qt::CaseInsensitive) == 0;
                    },
                    10000))
                return true;
        }
        return false;
    }
};

// The writer clicks an outline's row, its document opens in the office in the middle pane (the
// office takes the X input focus as it loads it), and the writer goes on with the outline's keys:
// each reaches the outline once the document is there.
TEST_F(ProgramDoorsOnTheDisplay, TheOutlinesKeysReachItAfterItsRowOpenedADocumentInTheOffice)
{
    const QString prj = MakeProjectFolder(QStringLiteral("Book"));
    const QString chapter = prj + QStringLiteral("/Writings/Chapter");
    const auto scene = [&](int n) {
        return QStringLiteral("%1/Scene %2.docx").arg(chapter).arg(n, 2, 10, QChar(u'0'));
    };
    for (int n = 1; n <= 12; ++n)
        writeDoc(scene(n), {QStringLiteral("Scene %1.").arg(n)});
    TfrmProjectWorkSpace* tab = OpenProjectFromStartPage(prj);
    ASSERT_TRUE(tab);
    TfrmFolderTreeView* outline = Outline(tab);
    ASSERT_TRUE(outline);
    const auto officeEditor = [&] {
        return dynamic_cast<TfrmBaseOfficeDocEditor*>(tab->Body()->GetMiddlePaneEditor());
    };
    const auto shownInOffice = [&](const QString& path) {
        TfrmBaseOfficeDocEditor* w = officeEditor();
        return w && w->OfficeDoc() && !w->IsOpening() && w->GetFilePath().compare(path, Qt::CaseInsensitive) == 0;
    };
    const auto settled = [&] {
        TfrmBaseOfficeDocEditor* w = officeEditor();
        return !w || !w->IsOpening();
    };
    const auto nameEditor = [&]() -> QLineEdit* {
        auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return e && outline->treeOutline->isAncestorOf(e) ? e : nullptr;
    };
    const auto docsInChapter = [&] { return QDir(chapter).entryList({QStringLiteral("*.docx")}, QDir::Files).size(); };

    QString below;
    qsizetype docs = 0;
    const struct
    {
        const char* Key;
        const char* Effect;
        std::function<bool()> Done;
        std::function<void()> After;
    } keys[] = {
        {"Down", "the row below chosen", [&] { return outline->GetSelectedFilePath() == below; }, {}},
        {"F2", "the row's name edited", [&] { return nameEditor() != nullptr; },
         [&] {
             if (QLineEdit* e = nameEditor())
                 QTest::keyClick(e, Qt::Key_Escape);
         }},
        {"ctrl+d", "the document duplicated", [&] { return docsInChapter() == docs + 1; }, {}},
    };
    // A document in the middle pane first: a click on another row opens that one there.
    tab->Body()->OpenFileInMiddlePane(scene(12), TFileViewMode::fvmDocContent, false);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return shownInOffice(scene(12)); }, 120000)) << qPrintable(middlePath(tab));
    int next = 1;
    EachWindowManager(tab->Body()->pnlTopbar, [&](const char* wm) {
        for (const auto& k : keys) {
            SCOPED_TRACE(std::string(k.Key) + ", " + wm);
            const QString row = scene(next);
            next += 2;
            ASSERT_TRUE(XClickOutlineRow(outline, row)) << "the outline did not take the click";
            ASSERT_TRUE(QuireTest::waitUntil([&] { return shownInOffice(row); }, 120000))
                << "the middle pane shows " << qPrintable(middlePath(tab));
            below = rowPath(outline,
                            outline->treeOutline->NodeOf(outline->treeOutline->indexBelow(
                                outline->treeOutline->IndexOf(OutlineRow(outline, row)))));
            docs = docsInChapter();
            ASSERT_TRUE(XDo({"key", k.Key}));
            EXPECT_TRUE(QuireTest::waitUntil(k.Done, 15000)) << k.Effect << ": the key did not reach the outline";
            if (k.After)
                k.After();
            ASSERT_TRUE(QuireTest::waitUntil(settled, 120000));
        }
    });
}

// The Preview button with a document of the office in the middle pane: its page, made from the
// document, opens in the browser.
TEST_F(ProgramDoorsOnTheDisplay, ThePreviewButtonOpensTheDocumentsPageInTheBrowser)
{
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
        GTEST_SKIP() << "needs curl to fetch the page";
    const QString prj = MakeProjectFolder(QStringLiteral("Book"));
    const QString scene = prj + QStringLiteral("/Writings/Scene.docx");
    writeDoc(scene, {QStringLiteral("A scene by the harbour.")});
    TfrmProjectWorkSpace* tab = OpenProjectFromStartPage(prj);
    ASSERT_TRUE(tab);
    tab->Body()->OpenFileInMiddlePane(scene, TFileViewMode::fvmDocContent, false);
    ASSERT_TRUE(QuireTest::waitUntil(
        [&] {
            auto* w = dynamic_cast<TfrmBaseOfficeDocEditor*>(tab->Body()->GetMiddlePaneEditor());
            return w && w->OfficeDoc() && !w->IsOpening();
        },
        120000))
        << qPrintable(middlePath(tab));
    QToolButton* preview = tab->Body()->btnWebPreview;
    ASSERT_TRUE(QuireTest::waitUntil([&] { return preview->isVisible() && preview->isEnabled(); }));
    QTest::mouseClick(preview, Qt::LeftButton);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !Host->Seen.filter(QStringLiteral("url: ")).isEmpty(); }, 120000))
        << qPrintable(Host->Seen.join(u'\n'));
    // The page comes with the document's text: asked again while it says it is being made, as the
    // browser does (the server answers on this thread, which goes on meanwhile).
    const QString url = Host->Seen.filter(QStringLiteral("url: ")).first().mid(5);
    QProcess fetch;
    QString page;
    const auto ask = [&] { fetch.start(QStringLiteral("curl"), {QStringLiteral("-sf"), url}); };
    ask();
    EXPECT_TRUE(QuireTest::waitUntil(
        [&] {
            if (fetch.state() != QProcess::NotRunning)
                return false;
            page = QString::fromUtf8(fetch.readAllStandardOutput());
            if (fetch.exitCode() == 0 && page.contains(QLatin1String("http-equiv=\"refresh\"")))
                ask();
            return fetch.state() == QProcess::NotRunning;
        },
        120000))
        << qPrintable(url);
    EXPECT_TRUE(page.contains(QLatin1String("A scene by the harbour."))) << qPrintable(url) << '\n' << qPrintable(page);
}

} // namespace
