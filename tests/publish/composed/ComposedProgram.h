#pragma once

// The program composed as `main` composes it, for tests that go through the writer's doors: the
// program's host installed, every registration made by the program's own composition
// (ProgramComposition), the process's context completed the same way, the data module, the publish
// module and the controller that opens the first window. Each test gets a program of its own: the
// context is made again for it and shut down after it.
//
//     class MyTest : public QuireTest::TComposedProgram {};
//     TEST_F(MyTest, SomethingTheWriterDoes)
//     {
//         TfrmProjectWorkSpace* tab = OpenProjectFromStartPage(MakeProjectFolder("Book"));
//         ...
//     }
//
// The host answers questions with Yes and keeps every box and toast it was asked to show (`Seen`);
// a reported exception or a failed queued write is kept in `Failures`, which must be empty at the
// end of each test.

#include "ui/QzTreeModel.h"
#include "workspace/MainTabs.h"
#include "workspace/WorkspaceHooks.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class TAppContext;
class TdmGlobal;
class TfrmFolderTreeView;
class TfrmProjectWorkSpace;
class TMainController;
class TPublishProcessModule;

namespace QuireTest {

/// The program's own host, with its boxes answered and kept.
class TComposedProgramHost : public TProgramHost
{
public:
    QStringList Seen;
    QStringList Failures;
    /// The folder the next folder dialog answers (empty: the dialog is cancelled).
    QString FolderToChoose;

    bool Prompt(TPromptKind, const QString& text) override;
    void MsgBoxErr(const QString& message) override;
    bool ConfirmWarning(const QString& question) override;
    void ShowToast(const QString& text, TNotificationType type, int durationMs) override;
    int ShowDlg(const QString& text, TMsgDlgType, int) override;
    QString ChooseFolder(const QzFileUtils::TFolderDialogRequest&) override;
    bool OpenUrl(const QString& url) override;
    void ReportException(std::exception_ptr error, const QString& context, bool) override;
    void AsyncWriteFailed(const QzDataHooks::TAsyncWriteFailure&) override;
};

class TComposedProgram : public ::testing::Test
{
protected:
    TComposedProgram();
    ~TComposedProgram() override;
    void SetUp() override;
    void TearDown() override;

    TAppContext& Ctx() const;
    TfrmMainTabs* Window() const { return FWindow.data(); }

    /// An empty folder under the test's temporary folder (made when missing).
    QString MakeProjectFolder(const QString& name) const;
    /// Opens the folder as a project as the writer does from the start page: its "Open Project..."
    /// command, the folder chosen in the dialog. Answers the project's tab once its outline is
    /// loaded, or null.
    TfrmProjectWorkSpace* OpenProjectFromStartPage(const QString& folder);
    /// The project's tab when it is open.
    TfrmProjectWorkSpace* ProjectTab(const QString& folder) const;
    /// The outline of the tab's left pane (switched to it when another view shows), or null.
    static TfrmFolderTreeView* Outline(TfrmProjectWorkSpace* tab);
    /// The outline's row of `path`, its folders opened; null when it has none.
    static PVirtualNode OutlineRow(TfrmFolderTreeView* outline, const QString& path);
    /// Where the outline's row of `path` is drawn, in its viewport, once its folders are opened and
    /// it is scrolled into view; a null rectangle when the path has no row.
    static QRect ShownOutlineRow(TfrmFolderTreeView* outline, const QString& path);
    /// Clicks the outline's row of `path` as the writer does (its folders opened, the row scrolled
    /// into view) and waits until the outline has chosen it; false when the path has no row.
    static bool ClickOutlineRow(TfrmProjectWorkSpace* tab, const QString& path);

    // Real input through the X server (XTest), as a keyboard and a mouse give it, for the tests that
    // run on the X display (where the office's window lives inside ours).
    /// Whether the program runs on Qt's xcb platform with LibreOffice and xdotool there.
    static bool RealInputThere();
    /// Runs xdotool with `args`; false when it failed.
    static bool XDo(const QStringList& args);
    /// A real click at the middle of `w` (or at `at`, in its coordinates), once `w` is laid out where
    /// the click lands.
    static bool XClick(QWidget* w, QPoint at = QPoint(-1, -1));
    /// A window manager answers for the display (it names its window on the root window, as the
    /// desktop's conventions ask).
    static bool WindowManagerThere();
    /// The window manager has made `w` its active window (it gives it the focus then).
    static bool ActiveForTheWindowManager(QWidget* w);
    /// Qt places `w` on the screen where the X server has it (a window manager that frames the
    /// window moves it, and Qt learns of that later).
    static bool PlacedWhereQtSays(QWidget* w);
    /// Runs `pass` once without a window manager and once under openbox, or once under the display's
    /// own window manager where one runs, naming the one it runs under; openbox has ended when it
    /// returns. Before the pass under openbox the program's window is framed, settled where Qt says it
    /// is and made the window manager's active window by the writer's click on a bare spot of `bar`
    /// (a click into the office's window before that loses the keyboard to it). No pass runs after a
    /// fatal failure.
    void EachWindowManager(QWidget* bar, const std::function<void(const char* wm)>& pass);

    std::shared_ptr<TComposedProgramHost> Host;
    QTemporaryDir Dir;

private:
    std::unique_ptr<TdmGlobal> FDmGlobal;
    std::shared_ptr<TPublishProcessModule> FPublishModule;
    std::unique_ptr<TMainController> FController;
    QPointer<TfrmMainTabs> FWindow;
};

} // namespace QuireTest
