/*
 * Builds the whole program inside a test process, opens its main window and gives tests the means
 * to work it like a user. The host stands in for dialogs: it answers at once, notes what was asked
 * in Seen, and collects errors in Failures, which the teardown requires to be empty. SetUp creates
 * the parts in the order the program needs, and TearDown releases them in reverse while the
 * context still exists. Further helpers open a project, find and click outline rows, send real
 * mouse input through the X server and repeat a check with and without a window manager.
 */
#include "ComposedProgram.h"

#include "TestUtils.h"
#include "app/AppConfig.h"
#include "app/AppContext.h"
#include "app/AppGlobals.h"
#include "app/GlobalDataModule.h"
#include "app/MainController.h"
#include "foundation/QzAppHost.h"
#include "publish/PublishStartup.h"
#include "publish/forms/ProgramComposition.h"
#include "ui/QzMetadataChoosersU.h"
#include "ui/QzNotificationWindowU.h"
#include "ui/QzTagsChooserFormU.h"
#include "data/project/FileSysObjEx.h"
#include "ui/QzTreeModel.h"
#include "views/StartPage.h"
#include "views/outline/FolderTreeView.h"
#include "views/outline/ProjectOutlineLeftPaneView.h"
#include "workspace/LeftPaneViews.h"
#include "workspace/ProjectWorkspaceInner.h"
#include "workspace/MainTabs.h"
#include "workspace/ProjectWorkSpace.h"
#include "office/OfficeInstallation.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace QuireTest {

// Every question is answered with yes at once, since a modal dialog would hold up the test; the
// text is kept in Seen for the test to check.
bool TComposedProgramHost::Prompt(TPromptKind, const QString& text)
{
    Seen << QStringLiteral("prompt: ") + text;
    return true;
}

void TComposedProgramHost::MsgBoxErr(const QString& message)
{
    Seen << QStringLiteral("error: ") + message;
}

bool TComposedProgramHost::ConfirmWarning(const QString& question)
{
    Seen << QStringLiteral("confirm: ") + question;
    return true;
}

// Besides being noted, the toast goes on to the base class, so the program's own handling runs as
// well.
void TComposedProgramHost::ShowToast(const QString& text, TNotificationType type, int durationMs)
{
    Seen << QStringLiteral("toast: ") + text;
    TProgramHost::ShowToast(text, type, durationMs);
}

// No dialog is shown; the caller gets 0 as the answer.
int TComposedProgramHost::ShowDlg(const QString& text, TMsgDlgType, int)
{
    Seen << QStringLiteral("dialog: ") + text;
    return 0;
}

// OpenProjectFromStartPage sets the folder just before it triggers the action. At other times it
// is normally empty, which stands for no choice.
QString TComposedProgramHost::ChooseFolder(const QzFileUtils::TFolderDialogRequest&)
{
    return FolderToChoose;
}

bool TComposedProgramHost::OpenUrl(const QString& url)
{
    Seen << QStringLiteral("url: ") + url;
    return true;
}

// The text inside an exception_ptr can only be reached by throwing it again. An exception that is
// not a std::exception keeps the text "unknown exception". Either way the entry in Failures makes
// TearDown fail the test.
void TComposedProgramHost::ReportException(std::exception_ptr error, const QString& context, bool)
{
    QString what = QStringLiteral("unknown exception");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        what = QString::fromUtf8(e.what());
    } catch (...) {}
    Failures << context + QStringLiteral(": ") + what;
}

void TComposedProgramHost::AsyncWriteFailed(const QzDataHooks::TAsyncWriteFailure&)
{
    Failures << QStringLiteral("a queued database write failed");
}

TComposedProgram::TComposedProgram() = default;
TComposedProgram::~TComposedProgram() = default;

void TComposedProgram::SetUp()
{
    ASSERT_TRUE(Dir.isValid());
    // As main makes the program, in its order.
    Host = std::make_shared<TComposedProgramHost>();
    // The host is installed first, so whatever the following steps report already reaches it.
    QzAppHost::Install(Host);
    AppGlobals::InitAppGlobals();
    ProgramComposition::RegisterAll(Host);
    FDmGlobal = std::make_unique<TdmGlobal>();
    FPublishModule = std::make_shared<TPublishProcessModule>();
    FController = std::make_unique<TMainController>();
    FController->SetPublishProcessModule(FPublishModule);
    // The controller opens the window through this function, and FWindow is set nowhere else in
    // SetUp. That is why it is checked right after FormCreate.
    FController->SetOpenWindowFn([this] {
        FWindow = TfrmMainTabs::OpenNewMainWindow(&GetAppCtx());
        // No version check over the network from a test.
        FWindow->StartVersionCheckOnce(24 * 3600 * 1000);
    });
    ProgramComposition::StartDataModule(*FDmGlobal);
    TAppContext& ctx = GetAppCtx();
    ProgramComposition::CompleteContext(ctx);
    // The start page does not reopen a project of an earlier test.
    ctx.Conf->SetParam(QString::fromLatin1(AppConfigKeys::confAutoOpenLastPrj), false);
    // The setting above has to be written before this call, because the window with its start page
    // comes up from here. 96.0 is passed as the screen's DPI.
    FController->FormCreate(ctx, FDmGlobal.get(), 96.0);
    ASSERT_TRUE(FWindow);
    FWindow->resize(1280, 900);
    FWindow->show();
    // The start page may appear only after events have been handled, so it is waited for. FWindow
    // is tested again on each round because the window can go away meanwhile.
    ASSERT_TRUE(waitUntil([this] { return FWindow && !FWindow->findChildren<TfrmStartPageEditor*>().isEmpty(); }))
        << "the start page did not open";
}

void TComposedProgram::TearDown()
{
    // SetUp can stop before the host is made, when the temporary folder is not valid; then there
    // is nothing to take down.
    if (!Host)
        return;
    // Closing may delete the window or only hide it, and both count as closed.
    if (FWindow) {
        FWindow->close();
        waitUntil([this] { return !FWindow || !FWindow->isVisible(); });
    }
    // A worker that is still running fails the test but does not stop the teardown, so the next
    // test does not inherit this program's objects.
    const bool ended = FController ? FController->FormClose() : true;
    EXPECT_TRUE(ended) << "a worker was still running at the end";
    // If closing has already deleted the window, the pointer is null and the delete does nothing.
    delete FWindow.data();
    // The choosers' drop-downs are the process's, made once and kept (in the program as long as its
    // context): they go with the context that their rows were read from.
    for (TfrmQzTagsChooser* chooser : {TStatusChooserUtils::Form(), TLabelChooserUtils::Form(),
                                       TBreakChooserUtils::Form(), TTagChooserUtils::Form()})
        delete chooser;
    // The instance is asked for first, so that the teardown does not touch a helper that no toast
    // has ever created.
    if (TNotificationWindowHelper::HasInst())
        TNotificationWindowHelper::FreeInst();
    // Objects marked with deleteLater are destroyed now, while the controller, the modules and the
    // context they may use are still there. Without this call they could outlive them, since no
    // event loop follows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The controller was given the publish module and the data module, so it goes before both; the
    // context is reset last.
    FController.reset();
    FPublishModule.reset();
    FDmGlobal.reset();
    ResetAppCtxForTests();
    // Checked at the very end, so that errors reported during the teardown count too.
    EXPECT_TRUE(Host->Failures.isEmpty()) << qPrintable(Host->Failures.join(u'\n'));
}

TAppContext& TComposedProgram::Ctx() const
{
    return GetAppCtx();
}

QString TComposedProgram::MakeProjectFolder(const QString& name) const
{
    const QString folder = QDir(Dir.path()).filePath(name);
    QDir().mkpath(folder);
    return folder;
}

// Gives null when there is no window, when no tab belongs to the folder, or when the tab is of
// another type.
TfrmProjectWorkSpace* TComposedProgram::ProjectTab(const QString& folder) const
{
    return FWindow ? dynamic_cast<TfrmProjectWorkSpace*>(FWindow->FindWorkspaceByProject(folder)) : nullptr;
}

// Takes the user's way: the start page's open action runs, asks the host for a folder and gets the
// one set here. A tab alone is not enough to go on, because it exists before its project is
// loaded; the wait also asks that it is no longer opening and has a workspace context.
TfrmProjectWorkSpace* TComposedProgram::OpenProjectFromStartPage(const QString& folder)
{
    if (!FWindow)
        return nullptr;
    const QList<TfrmStartPageEditor*> pages = FWindow->findChildren<TfrmStartPageEditor*>();
    if (pages.isEmpty() || !pages.first()->actOpenDiskFolder)
        return nullptr;
    Host->FolderToChoose = folder;
    pages.first()->actOpenDiskFolder->trigger();
    waitUntil(
        [&] {
            TfrmProjectWorkSpace* tab = ProjectTab(folder);
            return tab && !tab->IsOpening() && tab->GetCurrentWorkspaceContext();
        },
        30000);
    // Emptied again, so that a later folder question does not open this project by accident.
    Host->FolderToChoose.clear();
    return ProjectTab(folder);
}

// Brings the project outline to the front if needed and returns its tree view. The result is null
// when the tab has no body, the switch is refused or the active pane is of another type.
TfrmFolderTreeView* TComposedProgram::Outline(TfrmProjectWorkSpace* tab)
{
    TfrmProjectWorkspaceInner* body = tab ? tab->Body() : nullptr;
    if (!body)
        return nullptr;
    // Switched only when it does not show: the switch to the view already shown hides the pane.
    if ((!body->IsLeftPaneVisible() || body->GetActiveLeftPaneType() != TLeftPaneView::lpvProjectOutline)
        && !body->SwitchLeftPaneView(TLeftPaneView::lpvProjectOutline, QString()))
        return nullptr;
    auto* pane = dynamic_cast<TfrmProjectOutlineLeftPaneView*>(body->GetActiveLeftPaneForm());
    return pane ? pane->Outline() : nullptr;
}

// The tree is expanded first so that rows in closed folders are reached too. The callback returns
// false once a row is found, which ends the walk at the first match. Paths are compared ignoring
// case, and null means there is no such row.
PVirtualNode TComposedProgram::OutlineRow(TfrmFolderTreeView* outline, const QString& path)
{
    outline->FullExpandTreeView();
    PVirtualNode row = nullptr;
    TQzTreeModel::ForEachNode(outline->treeOutline->RootNode(), [&](PVirtualNode n) {
        TFileSysObjEx* fso = outline->GetFileSysObjByNode(n);
        if (!n->IsRoot() && fso && fso->FullPath().compare(path, Qt::CaseInsensitive) == 0)
            row = n;
        return !row;
    });
    return row;
}

// The row is scrolled into view before it is measured, because visualRect gives an empty rectangle
// for an item that is not shown. An unknown path gives a null rectangle, which ClickOutlineRow
// takes as the sign to give up.
QRect TComposedProgram::ShownOutlineRow(TfrmFolderTreeView* outline, const QString& path)
{
    PVirtualNode row = OutlineRow(outline, path);
    if (!row)
        return QRect();
    const QModelIndex index = outline->treeOutline->IndexOf(row);
    outline->treeOutline->scrollTo(index);
    return outline->treeOutline->visualRect(index);
}

bool TComposedProgram::ClickOutlineRow(TfrmProjectWorkSpace* tab, const QString& path)
{
    TfrmFolderTreeView* outline = Outline(tab);
    if (!outline)
        return false;
    // The row is looked up again before each click: a reload of the tree may move it meanwhile.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QRect r = ShownOutlineRow(outline, path);
        if (r.isNull())
            return false;
        // visualRect is in the coordinates of the viewport, so the click must go to the viewport
        // and not to the tree widget. Success is judged by the selected path and not by the click
        // having been sent.
        QTest::mouseClick(outline->treeOutline->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        if (waitUntil([&] { return outline->GetCurrentlySelectedFilePath().compare(path, Qt::CaseInsensitive) == 0; }))
            return true;
    }
    return false;
}

// Tests with real input need all three: the X11 platform, an installed office and the xdotool
// program. A caller can skip its test when one is lacking.
bool TComposedProgram::RealInputThere()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && TOfficeInstallation::IsInstalled()
        && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

// True only if the tool ended by itself with code 0 within 30 seconds. A tool that cannot be
// started also gives false, since there is then nothing to wait for.
bool TComposedProgram::XDo(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Clicks with the real pointer, so the click passes through the X server and the window manager. A
// negative x in at stands for the middle of the widget.
bool TComposedProgram::XClick(QWidget* w, QPoint at)
{
    QPoint g;
    waitUntil(
        [&] {
            // The place is worked out anew on each round because the window may still be moving.
            // The widget found there may be w itself, a child of it or a parent; anything else
            // means that another window covers the spot.
            g = w->mapToGlobal(at.x() < 0 ? w->rect().center() : at);
            QWidget* hit = QApplication::widgetAt(g);
            return hit && (hit == w || w->isAncestorOf(hit) || hit->isAncestorOf(w));
        },
        30000);
    // "--sync" waits until the pointer has arrived; otherwise the click could happen at its old
    // place.
    return XDo({"mousemove", "--sync", QString::number(g.x()), QString::number(g.y())}) && XDo({"click", "1"});
}

namespace {
// Gives null on a platform other than X11, and the callers take that as no answer.
xcb_connection_t* XConnection()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}
// Takes the root of the first screen.
xcb_window_t RootWindow(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}
/// The window that property `name` of window `on` names; none when it names none.
xcb_window_t WindowNamed(xcb_connection_t* c, xcb_window_t on, const char* name)
{
    if (!c || on == xcb_window_t(XCB_NONE))
        return XCB_NONE;
    // The 1 asks only for an atom that already exists. If no program has ever used the name, no
    // window can have the property and the answer is none. The reply is allocated by xcb and has
    // to be freed here, as the one below.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t property = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);
    if (property == xcb_atom_t(XCB_ATOM_NONE))
        return XCB_NONE;
    // Reads one 32-bit unit and only if the property is of type WINDOW. For a missing property or
    // another type the value has length 0, so the length is tested before the value is read.
    xcb_get_property_reply_t* prop =
        xcb_get_property_reply(c, xcb_get_property(c, 0, on, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const xcb_window_t w = prop && xcb_get_property_value_length(prop) >= int(sizeof(xcb_window_t))
        ? *static_cast<const xcb_window_t*>(xcb_get_property_value(prop))
        : xcb_window_t(XCB_NONE);
    std::free(prop);
    return w;
}
} // namespace

bool TComposedProgram::WindowManagerThere()
{
    xcb_connection_t* c = XConnection();
    if (!c)
        return false;
    // The window named on the root names itself too: the root keeps the name of a window manager
    // that has ended, on a display that is not reset.
    const xcb_window_t wm = WindowNamed(c, RootWindow(c), "_NET_SUPPORTING_WM_CHECK");
    return wm != xcb_window_t(XCB_NONE) && WindowNamed(c, wm, "_NET_SUPPORTING_WM_CHECK") == wm;
}

// Asks the window manager's own record on the root window. Qt's isActiveWindow can be true before
// the window manager has taken note, so the two are not interchangeable.
bool TComposedProgram::ActiveForTheWindowManager(QWidget* w)
{
    xcb_connection_t* c = XConnection();
    return c && WindowNamed(c, RootWindow(c), "_NET_ACTIVE_WINDOW") == xcb_window_t(w->winId());
}

bool TComposedProgram::PlacedWhereQtSays(QWidget* w)
{
    xcb_connection_t* c = XConnection();
    // The window handle is tested first because winId would create a native window for a widget
    // that has none.
    if (!c || !w->windowHandle())
        return false;
    // The server is asked where the window's top left corner lies on the root. Qt counts in
    // logical pixels, so its point is multiplied by the device pixel ratio: at a ratio of 2, (100,
    // 50) must match (200, 100) from the server. A failed request is given the place (-1, -1).
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, xcb_window_t(w->winId()), RootWindow(c), 0, 0), nullptr);
    const QPoint x = at ? QPoint(at->dst_x, at->dst_y) : QPoint(-1, -1);
    std::free(at);
    return x == w->mapToGlobal(QPoint(0, 0)) * w->devicePixelRatio();
}

// Runs pass once under the window manager the display already has. Otherwise it runs without one
// and then, if openbox is installed, a second time under openbox. The bar must lie in a shown
// window, because the second run first has to get that window placed and made active.
void TComposedProgram::EachWindowManager(QWidget* bar, const std::function<void(const char* wm)>& pass)
{
    QProcess openbox;
    // The ASSERT macros return from the function at once, so openbox is ended by this guard on
    // every way out; otherwise it would stay on the display for the tests that follow.
    const auto stopOpenbox = qScopeGuard([&] {
        if (openbox.state() != QProcess::NotRunning) {
            openbox.terminate();
            openbox.waitForFinished(30000);
        }
    });
    const auto run = [&](const char* wm) {
        // Flushed before the pass starts, so the line stands ahead of the pass's own output and
        // shows which window manager a failure belongs to.
        std::printf("[ wm       ] %s\n", wm);
        std::fflush(stdout);
        pass(wm);
    };
    if (WindowManagerThere()) {
        run("the display's window manager");
        return;
    }
    run("no window manager");
    // A fatal failure inside pass only leaves pass itself, so it has to be asked for here before
    // the second run.
    if (HasFatalFailure())
        return;
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
        std::printf("[ wm       ] openbox is not installed: the pass ran without a window manager only\n");
        return;
    }
    openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(openbox.waitForStarted(30000));
    // A started process does not yet manage windows; it is ready once it has named itself on the
    // root window.
    ASSERT_TRUE(waitUntil([] { return WindowManagerThere(); }, 60000)) << "openbox did not start";
    QWidget* window = bar->window();
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }, 60000));
    // The window manager puts the window into its frame, which moves it on the screen: a click aimed
    // before Qt knows the new place lands beside the widget.
    ASSERT_TRUE(waitUntil([&] { return PlacedWhereQtSays(window); }, 60000))
        << "the window's place on the screen did not settle";
    // Looks for a place where the bar itself is on top and not one of its children, so that the
    // click activates the window without pressing a button. The search goes from the right edge to
    // the left in steps of 4 pixels, 2 pixels below the top; a bar 100 wide is tried at 97, 93, 89
    // and so on.
    QPoint bare(-1, -1);
    for (int x = bar->width() - 3; x > 0 && bare.x() < 0; x -= 4)
        if (QApplication::widgetAt(bar->mapToGlobal(QPoint(x, 2))) == bar)
            bare = QPoint(x, 2);
    ASSERT_GE(bare.x(), 0) << "no bare spot on " << qPrintable(bar->objectName());
    // Clicked again while it is not: a click that comes while the window manager still takes the
    // window in may go unseen by it.
    bool active = false;
    for (int attempt = 0; attempt < 5 && !active; ++attempt)
        active = XClick(bar, bare) && waitUntil([&] { return ActiveForTheWindowManager(window); }, 10000);
    ASSERT_TRUE(active) << "the window manager did not make the window its active one";
    run("openbox");
    // Ended here and not left to the guard, so that a window manager that does not stop is
    // reported; the guard then finds it no longer running.
    openbox.terminate();
    EXPECT_TRUE(openbox.waitForFinished(30000)) << "openbox did not end";
}

} // namespace QuireTest
