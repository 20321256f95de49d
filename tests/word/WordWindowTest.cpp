// A project in a real window with Writer in its middle pane, on a real visible LibreOffice: what the
// views show when the document goes, and what the window's close stores of the document it saves.

#include "../office/DocxFixture.h"
#include "../office/OfficeTestSupport.h"
#include "../workspace/AskingHost.h"
#include "../workspace/ToastHost.h"
#include "TestUtils.h"
#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppGlobals.h"
#include "ui/QzFormClassProvider.h"
#include "word/AppImplForMSWord.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzTopWindows.h"
#include "office/OfficeDocument.h"
#include "office/OfficeInstallation.h"
#include "office/OfficeInstance.h"
#include "views/DocMetadataSidebar.h"
#include "views/DocMetadataSubpanel.h"
#include "views/Views.h"
#include "views/outline/FolderTreeView.h"
#include "views/outline/OutlineCommands.h"
#include "views/outline/ProjectOutlineLeftPaneView.h"
#include "word/MSWordDataModule.h"
#include "word/forms/OfficeDocEditor.h"
#include "word/forms/SettingsCheckView.h"
#include "workspace/MainTabs.h"
#include "workspace/ProjectWorkSpace.h"
#include "workspace/ProjectWorkspaceInner.h"
#include "workspace/WorkspaceHooks.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

TAppContext& SharedContext();

namespace {

/// The program's host with the questions answered as the test says, its toasts and error boxes kept.
struct TWindowHost : QuireTest::TAskingHost<QuireTest::TToastHost>
{
    using QuireTest::TAskingHost<QuireTest::TToastHost>::TAskingHost;
    void MsgBoxErr(const QString& message) override { Errors << message; }
    QStringList Errors;
};

QString documentXml(const QString& docx)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), docx, QStringLiteral("word/document.xml")});
    unzip.waitForFinished(30000);
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

class WordWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TOfficeInstallation::IsInstalled() || QApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs LibreOffice and an X display (scripts/test runs under xvfb-run)";
        host = std::make_shared<TWindowHost>(toasts);
        installed = std::make_unique<QzAppHost::TScopedHost>(host);
        // The program's document kinds and views, Writer's editor among them.
        madeKinds = !TDocTypeServiceProvider::HasInst();
        TfrmMainTabs::RegisterShellDocTypes();
        WordForms::RegisterEditorForms();
        // The host edition's outline options are registered before the views', as at the program's
        // start: the first registration of the name is the one kept.
        TQzFormClassProvider::GetInst().RegisterFormClass(
            QString::fromLatin1(TAppImplForMSWord::OutlineOptionsFormClass),
            TAppImplForMSWord::OutlineOptionsFormFactory());
        Views::RegisterViews();
        // A window closed by an earlier test of this program marked the process as closing; the
        // folder watch would then tell no editor of a deletion.
        formerApp = ctx.App;
        ctx.App = std::make_shared<TBaseAppImpl>(*ctx.GlobalEventBus, *ctx.ThreadPool);
        formerKinds = ctx.DocTypeSvcCacher;
        ctx.DocTypeSvcCacher = std::make_shared<TDocTypeServiceCacher>();
        TOfficeInstance::Options o = OfficeTestOptions(false);
        o.Restore = true;
        dmMSWord = new TdmMSWord(nullptr, std::make_shared<TOfficeInstance>(o));
        dmMSWord->AppCtx = &ctx;
        prj = dir.file(QStringLiteral("Book"));
        QDir().mkpath(P(QStringLiteral("Writings/Part A")));
        for (const char* rel : {"Writings/Part A/Scene 1.docx", "Writings/Part A/Scene 2.docx"})
            DocxFixture::Write(P(QString::fromLatin1(rel)), {"One two three"});
        w = new TfrmMainTabs(&ctx);
        w->MarkFirstShowHandled();
        w->resize(1280, 900);
        w->show();
    }
    void TearDown() override
    {
        delete w;
        if (dmMSWord)
            delete std::exchange(dmMSWord, nullptr);
        ctx.MetadataDbMgr->WaitForQueuedWrites();
        ctx.App = formerApp;
        ctx.DocTypeSvcCacher = formerKinds;
        if (madeKinds)
            TDocTypeServiceProvider::FreeInst();
        installed.reset();
        // A test that closed its window leaves the process as it found it, not closing.
    }
    QString P(const QString& rel) const { return prj + u'/' + rel; }
    TfrmProjectWorkSpace* openTab()
    {
        return dynamic_cast<TfrmProjectWorkSpace*>(
            w->OpenProjectInTab(prj, false, false, QString(), TFileViewMode::fvmUndefined));
    }
    /// The document picked in the left outline, shown in Writer in the middle pane.
    TfrmWordEditor* pick(TfrmProjectWorkSpace* tab, TfrmFolderTreeView* outline, const QString& path)
    {
        outline->SelectNodeByFilePath(path, true, true);
        outline->ExecuteCommand(int(TOutlineCommand::ocEditContent));
        TfrmWordEditor* editor = nullptr;
        const bool shown = QuireTest::waitUntil(
            [&] {
                editor = dynamic_cast<TfrmWordEditor*>(tab->Body()->GetMiddlePaneEditor());
                return editor && editor->GetFilePath() == path && !editor->IsOpening() && editor->OfficeDoc();
            },
            120000);
        return shown ? editor : nullptr;
    }

    QuireTest::TempDir dir;
    TAppContext& ctx = SharedContext();
    QStringList toasts;
    std::shared_ptr<TWindowHost> host;
    std::unique_ptr<QzAppHost::TScopedHost> installed;
    std::shared_ptr<IApp> formerApp;
    std::shared_ptr<TDocTypeServiceCacher> formerKinds;
    bool madeKinds = false;
    QString prj;
    TfrmMainTabs* w = nullptr;
};

/// The left pane's outline, in sight and fully expanded (none without a tab): the switch hides the
/// pane when it showed the outline already (as an earlier test of the process may have left the
/// setting).
TfrmFolderTreeView* expandedOutline(TfrmProjectWorkSpace* tab)
{
    if (!tab || !tab->Body()->SwitchLeftPaneView(TLeftPaneView::lpvProjectOutline, QString()))
        return nullptr;
    if (!tab->Body()->IsLeftPaneVisible()
        && !tab->Body()->SwitchLeftPaneView(TLeftPaneView::lpvProjectOutline, QString()))
        return nullptr;
    auto* pane = dynamic_cast<TfrmProjectOutlineLeftPaneView*>(tab->Body()->GetActiveLeftPaneForm());
    TfrmFolderTreeView* outline = pane ? pane->Outline() : nullptr;
    if (outline)
        outline->FullExpandTreeView();
    return outline;
}

} // namespace

TEST_F(WordWindowTest, TheViewsShowTheRowAboveADocumentSentToTheTrashAndNothingOfOneDeletedInTheShell)
{
    TfrmProjectWorkSpace* tab = openTab();
    TfrmFolderTreeView* outline = expandedOutline(tab);
    ASSERT_NE(outline, nullptr);
    tab->Body()->ShowMetadataPane();
    auto* meta = dynamic_cast<TfrmDocMetadata*>(tab->Body()->Sidebars()->GetSidebarFormByType(2));
    ASSERT_NE(meta, nullptr);
    const auto shown = [&] {
        TfrmBaseEditor* pane = tab->Body()->GetMiddlePaneEditor();
        TfrmBaseDocMetadataSubpanel* page = meta->VisibleSubpanel();
        return QStringList{pane ? pane->GetFilePath() : QString(), w->TabCaption(w->ActiveTab()), w->windowTitle(),
                           page ? page->CurrentPath() : QString()};
    };
    const auto showing = [&](const QString& path) {
        return QStringList{path, QFileInfo(path).completeBaseName() + QStringLiteral(" | Book"),
                           TAppContext::GetDetailedAppName() + QStringLiteral(" - ") + path, path};
    };
    const QString scene1 = P(QStringLiteral("Writings/Part A/Scene 1.docx"));
    const QString scene2 = P(QStringLiteral("Writings/Part A/Scene 2.docx"));

    // Del on the second scene, open in Writer: the first one shows in Writer and in every view.
    ASSERT_NE(pick(tab, outline, scene2), nullptr) << qPrintable(host->Errors.join(u'|'));
    outline->ExecuteCommand(int(TOutlineCommand::ocTrash));
    ASSERT_TRUE(QFileInfo::exists(P(QStringLiteral("Trash/Scene 2.docx"))));
    EXPECT_TRUE(QuireTest::waitUntil(
        [&] {
            auto* editor = dynamic_cast<TfrmWordEditor*>(tab->Body()->GetMiddlePaneEditor());
            return shown() == showing(scene1) && editor && !editor->IsOpening();
        },
        120000))
        << qPrintable(shown().join(u'|'));

    // Deleted in the shell while Writer shows it, nothing unsaved: closed with its notice, and
    // named nowhere any more.
    ASSERT_TRUE(QFile::remove(scene1));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !tab->Body()->GetMiddlePaneEditor(); }, 60000));
    EXPECT_TRUE(toasts.contains(QStringLiteral("Scene 1.docx was deleted by another program, so it was closed here.")))
        << qPrintable(toasts.join(u'|'));
    const QStringList nothing{QString(), QStringLiteral("Book | Book"), TAppContext::GetDetailedAppName(), QString()};
    EXPECT_TRUE(QuireTest::waitUntil([&] { return shown() == nothing; })) << qPrintable(shown().join(u'|'));
    EXPECT_TRUE(tab->GetCurrentWorkspaceContext()->GetSingleSelectedFilePath().isEmpty());
    EXPECT_TRUE(host->Asked.isEmpty()) << qPrintable(host->Asked.join(u'|'));
    EXPECT_TRUE(host->Errors.isEmpty()) << qPrintable(host->Errors.join(u'|'));
}

TEST_F(WordWindowTest, TheSaveMadeByClosingTheWindowIsCountedInTheDocumentsMetadata)
{
    TfrmProjectWorkSpace* tab = openTab();
    TfrmFolderTreeView* outline = expandedOutline(tab);
    ASSERT_NE(outline, nullptr);
    const QString scene = P(QStringLiteral("Writings/Part A/Scene 1.docx"));
    TfrmWordEditor* editor = pick(tab, outline, scene);
    ASSERT_NE(editor, nullptr) << qPrintable(host->Errors.join(u'|'));
    const bool spaces = ctx.ProjectDbMgr->GetCachedProjectData(prj, true)->CountSpacesAsCharacters;
    // The counts of the document as it opened are in before the writer types.
    TSQLFileMeta stored;
    const auto storedCounts = [&] {
        ctx.MetadataDbMgr->WaitForQueuedWrites();
        if (!ctx.MetadataDbMgr->LoadFileMetadata(prj, scene, stored))
            return std::make_pair(-1, -1);
        return std::make_pair(int(stored.WordCount), int(stored.CharCount));
    };
    ASSERT_TRUE(QuireTest::waitUntil([&] { return storedCounts().first == 3; }, 60000)) << stored.WordCount << " words";

    // Typed, then the window closed: its close saves the document, and the program ends with it.
    editor->OfficeDoc()->InsertText(QStringLiteral("Four five "), false);
    w->close();
    EXPECT_TRUE(documentXml(scene).contains(QStringLiteral("Four five"))) << qPrintable(host->Errors.join(u'|'));
    // The program ends with its window: what the office tells of the save afterwards finds the
    // project closed, and what the close itself stored is all that counts.
    delete std::exchange(w, nullptr);
    EXPECT_EQ(storedCounts(), std::make_pair(5, spaces ? 23 : 19))
        << stored.WordCount << " words, " << stored.CharCount << " characters";
    EXPECT_TRUE(host->Errors.isEmpty()) << qPrintable(host->Errors.join(u'|'));
}

TEST_F(WordWindowTest, TheOfficesQuestionAtAnOpenComesBackInFrontAndTheOpenGoesOnAfterTheAnswer)
{
    // Someone else has the document open (a lock of another machine): the office asks what to do.
    // The program's window comes over the question (a click on it, a window manager's choice); the
    // question is brought back in front, the writer answers it with the keyboard, and the document
    // opens (read-only, the default answer).
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs xdotool (scripts/test provides it)";
    TfrmProjectWorkSpace* tab = openTab();
    TfrmFolderTreeView* outline = expandedOutline(tab);
    ASSERT_NE(outline, nullptr);
    const QString scene = P(QStringLiteral("Writings/Part A/Scene 1.docx"));
    ASSERT_TRUE(DocxFixture::WriteForeignLock(scene));
    const auto ours = quint32(w->winId());
    // The keyboard's place on the display is moved below (the program's window, the question): it
    // goes back where it was, for the tests after this one.
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    Window focusBefore = 0;
    int revertBefore = 0;
    XGetInputFocus(dpy, &focusBefore, &revertBefore);
    const auto restoreFocus = qScopeGuard([&] {
        // The window that had it may have gone since: nothing to restore then.
        const XErrorHandler former = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XSetInputFocus(dpy, focusBefore, revertBefore, CurrentTime);
        XSync(dpy, False);
        XSetErrorHandler(former);
        XCloseDisplay(dpy);
    });

    std::atomic<bool> done{false}, managed{false}, covered{false}, cameBack{false}, answered{false};
    std::thread writer([&] {
        QzTopWindows::TDisplay display;
        const auto waitFor = [&](const std::function<bool()>& what, int ms) {
            QElapsedTimer t;
            t.start();
            while (!done && t.elapsed() < ms) {
                if (what())
                    return true;
                QThread::msleep(100);
            }
            return false;
        };
        quint32 question = 0;
        if (!waitFor(
                [&] {
                    for (const QzTopWindows::TTopWindow& win : display.List())
                        if (win.IsDialog && win.Title == QLatin1String("Document in Use"))
                            question = win.Id;
                    return question != 0;
                },
                180000))
            return;
        // The topmost window shown (the office may keep the keyboard for its question).
        const auto topmost = [&display] {
            const std::vector<QzTopWindows::TTopWindow> shown = display.List();
            return shown.empty() ? 0u : shown.back().Id;
        };
        // A window manager takes the request in its own time, and the question may come back
        // before this looks: asked again until the program's window was seen on top. A window
        // manager keeps the question above the window it stands for (ours): nothing can cover it.
        managed = display.HasWindowManager();
        covered = waitFor(
            [&] {
                display.BringToFront(ours);
                return waitFor([&] { return topmost() == ours; }, 1000);
            },
            managed ? 5000 : 30000);
        cameBack = waitFor([&] { return topmost() == question && display.IsInFront(question); }, 30000);
        if (!cameBack)
            display.BringToFront(question); // so that the test ends either way
        QProcess key;
        key.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        answered = key.waitForFinished(30000) && key.exitCode() == 0;
    });
    TfrmWordEditor* editor = pick(tab, outline, scene);
    done = true;
    writer.join();
    EXPECT_TRUE(covered || managed) << "the program's window did not come over the question";
    EXPECT_TRUE(cameBack) << "the question stayed behind the program's window";
    EXPECT_TRUE(answered);
    ASSERT_NE(editor, nullptr) << qPrintable(host->Errors.join(u'|'));
    EXPECT_TRUE(editor->OfficeDoc()->IsOpen());
    EXPECT_TRUE(host->Errors.isEmpty()) << qPrintable(host->Errors.join(u'|'));
}

TEST_F(WordWindowTest, TheOfficesQuestionStaysBehindAnotherProgramAndComesBackWithTheProgramsWindow)
{
    // The office asks about a document in use while the writer goes to another program (a window of
    // another X client takes the focus): that program keeps it, however long the question waits.
    // Back in the program's window, the question comes in front again and is answered there.
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs xdotool (scripts/test provides it)";
    TfrmProjectWorkSpace* tab = openTab();
    TfrmFolderTreeView* outline = expandedOutline(tab);
    ASSERT_NE(outline, nullptr);
    const QString scene = P(QStringLiteral("Writings/Part A/Scene 1.docx"));
    ASSERT_TRUE(DocxFixture::WriteForeignLock(scene));
    const auto ours = quint32(w->winId());
    // The other program: a plain window of a connection of its own, which says nothing of its process.
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    Window focusBefore = 0;
    int revertBefore = 0;
    XGetInputFocus(dpy, &focusBefore, &revertBefore);
    const Window other = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 40, 40, 400, 300, 0, 0, 0xffffff);
    XStoreName(dpy, other, "Mail");
    XSync(dpy, False);
    const auto cleanUp = qScopeGuard([&] {
        const XErrorHandler former = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XDestroyWindow(dpy, other);
        XSetInputFocus(dpy, focusBefore, revertBefore, CurrentTime);
        XSync(dpy, False);
        XSetErrorHandler(former);
        XCloseDisplay(dpy);
    });

    std::atomic<bool> done{false}, cameFirst{false}, otherInFront{false}, keptByOther{false}, cameBack{false},
        answered{false};
    std::thread writer([&] {
        QzTopWindows::TDisplay display;
        const auto waitFor = [&](const std::function<bool()>& what, int ms) {
            QElapsedTimer t;
            t.start();
            while (!done && t.elapsed() < ms) {
                if (what())
                    return true;
                QThread::msleep(100);
            }
            return false;
        };
        quint32 question = 0;
        if (!waitFor(
                [&] {
                    for (const QzTopWindows::TTopWindow& win : display.List())
                        if (win.IsDialog && win.Title == QLatin1String("Document in Use"))
                            question = win.Id;
                    return question != 0;
                },
                180000))
            return;
        cameFirst = waitFor([&] { return display.IsInFront(question); }, 30000);
        // The writer clicks the other program's window.
        XMapRaised(dpy, other);
        XSync(dpy, False);
        const auto shown = [&](quint32 id) {
            for (const QzTopWindows::TTopWindow& win : display.List())
                if (win.Id == id)
                    return true;
            return false;
        };
        if (!waitFor([&] { return shown(quint32(other)); }, 30000))
            return;
        otherInFront = waitFor(
            [&] {
                display.BringToFront(quint32(other));
                return waitFor([&] { return display.IsInFront(quint32(other)); }, 1000);
            },
            30000);
        if (!otherInFront)
            return;
        // Three of the watcher's rounds: the question does not take the keyboard back meanwhile.
        keptByOther = !waitFor([&] { return !display.IsInFront(quint32(other)); }, 3 * 1500 + 500);
        // Back in the program's window: the question comes in front.
        display.BringToFront(ours);
        cameBack = waitFor([&] { return display.IsInFront(question); }, 30000);
        if (!cameBack)
            display.BringToFront(question); // so that the test ends either way
        QProcess key;
        key.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        answered = key.waitForFinished(30000) && key.exitCode() == 0;
    });
    TfrmWordEditor* editor = pick(tab, outline, scene);
    done = true;
    writer.join();
    EXPECT_TRUE(cameFirst) << "the question did not come in front when it came";
    EXPECT_TRUE(otherInFront) << "the other program's window did not take the focus";
    EXPECT_TRUE(keptByOther) << "the question was brought over the other program's window";
    EXPECT_TRUE(cameBack) << "the question did not come back in front with the program's window";
    EXPECT_TRUE(answered);
    ASSERT_NE(editor, nullptr) << qPrintable(host->Errors.join(u'|'));
    EXPECT_TRUE(editor->OfficeDoc()->IsOpen());
    EXPECT_TRUE(host->Errors.isEmpty()) << qPrintable(host->Errors.join(u'|'));
}

TEST_F(WordWindowTest, APasswordProtectedDocumentDoubleClickedInTheOutlineIsRefusedOnceWithoutTheOffice)
{
    // An encrypted package: an OLE compound file that holds the "EncryptedPackage" stream.
    const QString locked = P(QStringLiteral("Writings/Part A/Locked.docx"));
    {
        QByteArray bytes(1536, '\0');
        std::memcpy(bytes.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        const char16_t name[] = u"EncryptedPackage";
        std::memcpy(bytes.data() + 1024, name, sizeof(name) - 2);
        QFile f(locked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    TfrmProjectWorkSpace* tab = openTab();
    TfrmFolderTreeView* outline = expandedOutline(tab);
    ASSERT_NE(outline, nullptr);
    PVirtualNode node = outline->GetNodeByFullPath(locked);
    ASSERT_NE(node, nullptr);
    const QModelIndex idx = outline->treeOutline->IndexOf(node);
    outline->treeOutline->scrollTo(idx);
    QTest::mouseDClick(outline->treeOutline->viewport(), Qt::LeftButton, Qt::NoModifier,
                       outline->treeOutline->visualRect(idx).center());
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !host->Errors.isEmpty(); }, 120000))
        << "the open did not say why it failed";
    TfrmBaseEditor* left = tab->Body()->GetMiddlePaneEditor();
    EXPECT_FALSE(left && left->GetFilePath() == locked) << "an empty editor of the document was left in the pane";
    // Whatever else the click and the double click asked for has run by the time a document the
    // office opens could show.
    ASSERT_NE(pick(tab, outline, P(QStringLiteral("Writings/Part A/Scene 1.docx"))), nullptr);
    ASSERT_EQ(host->Errors.size(), 1) << qPrintable(host->Errors.join(u'|'));
    EXPECT_TRUE(host->Errors[0].contains(QStringLiteral("Locked.docx is protected by a password and cannot be opened "
                                                        "here")))
        << qPrintable(host->Errors[0]);
    EXPECT_FALSE(dmMSWord->Instance()->OpenDocumentPaths().contains(locked));
    EXPECT_EQ(w->TabCount(), 1) << "no tab of its own was left behind";
}
