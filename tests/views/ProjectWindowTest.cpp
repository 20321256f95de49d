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
#include "workspace/MainTabs.h"
#include "workspace/ProjectWorkSpace.h"
#include "workspace/ProjectWorkspaceInner.h"
#include "workspace/WorkspaceHooks.h"

#include "TestUtils.h"

#include <QDir>
#include <QFileInfo>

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
    tab->Body()->OpenFileInMiddlePane(P(QStringLiteral("Writings/Part A")), TFileViewMode::fvmMajorColOutliner,
                                      false);
    ASSERT_NE(tab->Body()->GetMiddlePaneEditor(), nullptr);
    for (const char* rel : {"Writings/Part A/one.docx", "Writings/Part A/two.docx", "Writings/Part A/one.docx"}) {
        const QString path = P(QString::fromLatin1(rel));
        ASSERT_TRUE(
            TAppUtils::SelectFSOInWorkspace(ws, path, nullptr, TFileSelectorType::dstMainNavOutline, false));
        EXPECT_TRUE(QuireTest::waitUntil([&] { return w->windowTitle() == titleFor(path); }))
            << qPrintable(w->windowTitle()) << " after picking " << rel;
    }
}
