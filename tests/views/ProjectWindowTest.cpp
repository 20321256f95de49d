// A project in a real window with the real views: what the window's title and the outline do as
// the writer picks and makes documents.

#include "../workspace/ToastHost.h"
#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "data/project/CentralDb.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/ParamManager.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzThreadPool.h"
#include "views/Views.h"
#include "views/outline/FolderTreeView.h"
#include "views/outline/OutlineCommands.h"
#include "workspace/MainTabs.h"
#include "workspace/ProjectWorkSpace.h"
#include "workspace/ProjectWorkspaceInner.h"
#include "workspace/WorkspaceHooks.h"

#include "TestUtils.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class ProjectWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WorkspaceHooks::Install(std::make_shared<QuireTest::TToastHost>(toasts));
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
        ctx->DbThreadPool->WaitUntilIdle(5000);
        ctx->Shutdown(5000, 5);
        QzAppHost::Install(std::make_shared<TWorkspaceUiApplication>());
        AppGlobals::ResetClosingFlagsForTests();
    }
    QString P(const QString& rel) const { return prj + u'/' + rel; }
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
};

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
