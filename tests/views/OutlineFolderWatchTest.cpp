// The outline keeps pointers to the project's tree nodes in its rows. Changes made outside the
// program reach that tree through the folder watch handler, which frees nodes (an entry removed, a
// reloaded tree): no row may point at a freed node at any moment, and the outline shows the tree
// again once the burst of changes is over.

#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/ProjectFolderWatchHandler.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/ParamManager.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzThreadPool.h"
#include "ui/QzStringTree.h"
#include "views/outline/FolderTreeView.h"
#include "views/outline/FolderTreeviewUtils.h"
#include "workspace/WorkspaceHooks.h"

#include "TestUtils.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

namespace {

class OutlineFolderWatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WorkspaceHooks::Install();
        ctx = std::make_unique<TAppContext>(QSize(1200, 800), &store);
        ctx->App = std::make_shared<TBaseAppImpl>(*ctx->GlobalEventBus, *ctx->ThreadPool);
        for (const char* rel : {"Writings/Part A/one.docx", "Writings/Part A/two.docx", "Writings/Part B/three.docx",
                                "Writings/four.docx"}) {
            QDir().mkpath(QzFileUtils::GetParentFolder(P(QString::fromLatin1(rel))));
            ASSERT_TRUE(TAppUtils::CreateBlankMainDocFile(P(QString::fromLatin1(rel))));
        }
        ws = std::make_unique<TWorkSpaceContext>(dir.path(), ctx->ProjectDbMgr.get());
        ASSERT_TRUE(ws->RootFso());
        prj = ws->ProjectFolder();
        view.reset(TfrmBase::CreateForm<TfrmFolderTreeView>(TFolderViewType::fvtMetadataAsOneColumn, nullptr, ctx.get(),
                                                            nullptr, ws.get(), TFileSelectorType::dstMainNavOutline,
                                                            false, true, nullptr));
        view->resize(900, 600);
        view->OpenRootFolder(ws->RootFso()->FindByPath(P(QStringLiteral("Writings")), true), QString(), false, false);
        view->treeOutline->ExpandChildNodes(view->treeOutline->RootNode(), true);
    }
    void TearDown() override
    {
        view.reset();
        ws.reset();
        ctx->DbThreadPool->WaitUntilIdle(5000);
        ctx->Shutdown(5000, 5);
    }
    QString P(const QString& rel) const { return dir.path() + u'/' + rel; }
    static void Collect(TFileSysObjEx* n, QSet<const TFileSysObjEx*>& out)
    {
        out.insert(n);
        for (int i = 0; n->HasChildren() && i < n->ChildrenEx()->Count(); ++i)
            Collect(n->ChildrenEx()->Items(i), out);
    }
    /// The rows whose node is no longer in the project's tree (compared as pointers, never read).
    int DanglingRows()
    {
        QSet<const TFileSysObjEx*> live;
        Collect(ws->RootFso().get(), live);
        int dangling = 0;
        std::function<void(PVirtualNode)> walk = [&](PVirtualNode n) {
            for (int i = 0; i < n->ChildCount(); ++i) {
                dangling += !live.contains(TFolderTreeviewUtils::FsoOf(n->Child(i)));
                walk(n->Child(i));
            }
        };
        walk(view->treeOutline->RootNode());
        return dangling + (view->RootFSO() && !live.contains(view->RootFSO()));
    }
    bool Shows(const char* rel) { return view->GetNodeByFullPath(P(QString::fromLatin1(rel))) != nullptr; }

    QuireTest::TempDir dir;
    TParamManager store;
    std::unique_ptr<TAppContext> ctx;
    std::unique_ptr<TWorkSpaceContext> ws;
    std::unique_ptr<TfrmFolderTreeView> view;
    QString prj;
};

} // namespace

TEST_F(OutlineFolderWatchTest, NoRowOutlivesItsNodeAndTheOutlineComesBack)
{
    ASSERT_TRUE(Shows("Writings/Part A/two.docx"));
    TProjectFolderWatchHandler& h = *ctx->FolderWatchHandler;

    // Removed by another program: the node is freed at once, the rows let go of it first.
    ASSERT_TRUE(QFile::remove(P(QStringLiteral("Writings/Part A/two.docx"))));
    h.HandleChange(prj, TWatchAction::waRemoved, QStringLiteral("Writings/Part A/two.docx"));
    EXPECT_EQ(DanglingRows(), 0);
    view->treeOutline->grab(); // paints every row it has
    ASSERT_TRUE(QuireTest::waitUntil([&] { return Shows("Writings/Part A/one.docx"); }));
    EXPECT_FALSE(Shows("Writings/Part A/two.docx"));
    EXPECT_EQ(DanglingRows(), 0);

    // Moved below another folder and renamed on the way.
    ASSERT_TRUE(QFile::rename(P(QStringLiteral("Writings/four.docx")), P(QStringLiteral("Writings/Part B/4.docx"))));
    h.HandleChange(prj, TWatchAction::waRenamedOld, QStringLiteral("Writings/four.docx"));
    h.HandleChange(prj, TWatchAction::waRenamedNew, QStringLiteral("Writings/Part B/4.docx"));
    EXPECT_EQ(DanglingRows(), 0);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return Shows("Writings/Part B/4.docx"); }));
    EXPECT_FALSE(Shows("Writings/four.docx"));

    // The watch lost changes: the whole tree is read again, every node new.
    h.HandleOverflow(prj);
    EXPECT_EQ(DanglingRows(), 0);
    view->treeOutline->grab();
    ASSERT_TRUE(QuireTest::waitUntil([&] { return Shows("Writings/Part B/three.docx"); }));
    EXPECT_TRUE(Shows("Writings/Part B/4.docx"));
    EXPECT_EQ(DanglingRows(), 0);
}

TEST_F(OutlineFolderWatchTest, AFileRenamedOutsideLeavesTheOpenFoldersOpen)
{
    // Rooted at the project folder no stored expansion is restored: what the writer opened must stay open.
    view->OpenRootFolder(ws->RootFso().get(), QString(), false, false);
    TQzStringTree* tree = view->treeOutline;
    const auto expanded = [&](const char* rel) {
        PVirtualNode n = view->GetNodeByFullPath(P(QString::fromLatin1(rel)));
        return n && tree->IsNodeExpanded(n);
    };
    for (const char* rel : {"Writings", "Writings/Part A"})
        tree->SetNodeExpanded(view->GetNodeByFullPath(P(QString::fromLatin1(rel))), true);
    ASSERT_TRUE(expanded("Writings/Part A"));
    ASSERT_FALSE(expanded("Writings/Part B"));

    ASSERT_TRUE(
        QFile::rename(P(QStringLiteral("Writings/Part A/one.docx")), P(QStringLiteral("Writings/Part A/1.docx"))));
    TProjectFolderWatchHandler& h = *ctx->FolderWatchHandler;
    h.HandleChange(prj, TWatchAction::waRenamedOld, QStringLiteral("Writings/Part A/one.docx"));
    h.HandleChange(prj, TWatchAction::waRenamedNew, QStringLiteral("Writings/Part A/1.docx"));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return Shows("Writings/Part A/1.docx"); }));
    EXPECT_TRUE(expanded("Writings"));
    EXPECT_TRUE(expanded("Writings/Part A"));
    EXPECT_FALSE(expanded("Writings/Part B"));
    EXPECT_EQ(DanglingRows(), 0);
}
