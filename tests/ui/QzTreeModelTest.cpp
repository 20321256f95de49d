#include "TreeFixture.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <gtest/gtest.h>

namespace {

using Tester = QAbstractItemModelTester;

TEST(TQzTreeModel, PassesTheItemModelCheckerThroughEveryChange)
{
    TreeFixture f;
    Tester tester(f.tree->Model(), Tester::FailureReportingMode::Fatal);
    f.buildOutline();
    TQzTreeModel* m = f.tree->Model();
    f.tree->expandAll();
    EXPECT_EQ(m->TotalCount(), 9);

    // moves within one parent (down and up), across parents, and refused ones
    EXPECT_TRUE(m->MoveTo(f.n("Scene a"), f.n("Scene b"), TVTNodeAttachMode::amInsertAfter));
    EXPECT_EQ(f.childNames(f.n("Chapter 1")), (QStringList{"Scene b", "Scene a"}));
    EXPECT_TRUE(m->MoveTo(f.n("Scene a"), f.n("Scene b"), TVTNodeAttachMode::amInsertBefore));
    EXPECT_EQ(f.childNames(f.n("Chapter 1")), (QStringList{"Scene a", "Scene b"}));
    EXPECT_TRUE(m->MoveTo(f.n("Scene c"), f.n("Chapter 1"), TVTNodeAttachMode::amAddChildFirst));
    EXPECT_EQ(f.childNames(f.n("Chapter 1")), (QStringList{"Scene c", "Scene a", "Scene b"}));
    EXPECT_EQ(f.n("Chapter 2")->ChildCount(), 0);
    EXPECT_FALSE(m->MoveTo(f.n("Docs"), f.n("Scene a"), TVTNodeAttachMode::amAddChildLast));
    EXPECT_FALSE(m->MoveTo(f.n("Docs"), f.n("Docs"), TVTNodeAttachMode::amInsertAfter));

    // a persistent index follows its node through a sort
    QPersistentModelIndex idea(m->IndexOf(f.n("Idea"), 1));
    QPersistentModelIndex archive(m->IndexOf(f.n("Archive")));
    m->sort(0, Qt::DescendingOrder);
    EXPECT_EQ(f.childNames(m->RootNode()), (QStringList{"Notes", "Docs", "Archive"}));
    EXPECT_EQ(f.childNames(f.n("Chapter 1")), (QStringList{"Scene c", "Scene b", "Scene a"}));
    EXPECT_EQ(m->NodeOf(archive), f.n("Archive"));
    EXPECT_EQ(archive.row(), 2);
    EXPECT_EQ(m->NodeOf(idea), f.n("Idea"));
    EXPECT_EQ(idea.column(), 1);

    // insert relative to a node, delete a subtree, delete children, a bulk fill, clear
    PVirtualNode x = m->InsertNode(f.n("Docs"), TVTNodeAttachMode::amInsertBefore);
    f.cells.insert(x, {QStringLiteral("X")});
    EXPECT_EQ(f.childNames(m->RootNode()), (QStringList{"Notes", "X", "Docs", "Archive"}));
    EXPECT_EQ(m->InsertNode(m->RootNode(), TVTNodeAttachMode::amInsertAfter), nullptr);
    m->DeleteNode(f.n("Docs"));
    EXPECT_EQ(f.childNames(m->RootNode()), (QStringList{"Notes", "X", "Archive"}));
    EXPECT_EQ(f.n("Archive")->Index(), 2);
    m->DeleteChildren(f.n("Notes"));
    EXPECT_EQ(f.n("Notes")->ChildCount(), 0);
    m->BeginUpdate();
    for (int i = 0; i < 50; ++i)
        m->AddChild(m->AddChild(nullptr));
    m->EndUpdate();
    EXPECT_EQ(m->rowCount(), 53);
    m->Clear();
    EXPECT_EQ(m->rowCount(), 0);
}

TEST(TQzTreeModel, ServesCellsThroughItsCallbacks)
{
    TreeFixture f;
    f.buildOutline();
    TQzTreeModel* m = f.tree->Model();
    m->OnGetHtml = [](PVirtualNode, int c) { return QStringLiteral("<b>%1</b>").arg(c); };
    m->OnGetHint = [&f](PVirtualNode n, int) { return QStringLiteral("hint ") + f.name(n); };
    f.n("Idea")->HasCheckBox = true;
    const QModelIndex idea = m->IndexOf(f.n("Idea"));
    EXPECT_EQ(idea.data().toString(), QStringLiteral("Idea"));
    EXPECT_EQ(m->IndexOf(f.n("Idea"), 2).data().toString(), QStringLiteral("12"));
    EXPECT_EQ(idea.data(QzHtmlRole).toString(), QStringLiteral("<b>0</b>"));
    EXPECT_EQ(idea.data(Qt::ToolTipRole).toString(), QStringLiteral("hint Idea"));
    EXPECT_EQ(idea.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_TRUE(m->setData(idea, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(f.n("Idea")->CheckState, Qt::Checked);
    EXPECT_FALSE(m->IndexOf(f.n("Notes")).data(Qt::CheckStateRole).isValid());
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Kind"));
    EXPECT_EQ(f.n("Scene c")->Level(), 2);
    EXPECT_EQ(m->NextInTree(f.n("Scene b")), f.n("Chapter 2"));
    EXPECT_EQ(m->PrevInTree(f.n("Chapter 2")), f.n("Scene b"));
    EXPECT_EQ(m->NextInTree(f.n("Archive")), nullptr);
}

} // namespace
