#include "TreeFixture.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QPersistentModelIndex>
#include <gtest/gtest.h>

#include <memory>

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
    {
        // nor into, or out of, another model: each model's nodes live in its own memory
        TQzTreeModel other;
        PVirtualNode stranger = other.AddChild(nullptr);
        EXPECT_FALSE(m->MoveTo(f.n("Docs"), stranger, TVTNodeAttachMode::amAddChildLast));
        EXPECT_FALSE(m->MoveTo(stranger, f.n("Docs"), TVTNodeAttachMode::amAddChildLast));
        EXPECT_FALSE(other.MoveTo(stranger, f.n("Docs"), TVTNodeAttachMode::amInsertAfter));
        EXPECT_EQ(other.TotalCount(), 1);
    }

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

// The nodes live in blocks of the model's own: a tree of thousands of rows spans several blocks
// (the large ones mapped apart), and deleted rows' room is taken again by new rows.
TEST(TQzTreeModel, KeepsEveryRowWholeAcrossItsBlocksAndTheRoomOfDeletedRows)
{
    auto m = std::make_unique<TQzTreeModel>();
    const auto check = [&m](int folders, int perFolder) {
        ASSERT_EQ(m->rowCount(), folders);
        for (int f = 0; f < folders; ++f) {
            PVirtualNode folder = m->RootNode()->Child(f);
            ASSERT_EQ(folder->Parent(), m->RootNode());
            ASSERT_EQ(folder->Index(), f);
            ASSERT_EQ(folder->ChildCount(), perFolder);
            for (int d = 0; d < perFolder; ++d) {
                PVirtualNode doc = folder->Child(d);
                ASSERT_EQ(doc->Parent(), folder);
                ASSERT_EQ(doc->Index(), d);
                ASSERT_EQ(doc->Tag, folder->Tag * 1000 + d);
                ASSERT_EQ(doc->ChildCount(), 0);
                ASSERT_EQ(doc->Height, 0);
            }
        }
    };
    const auto fill = [&m](int folders, int perFolder, qint64 first) {
        m->BeginUpdate();
        for (int f = 0; f < folders; ++f) {
            PVirtualNode folder = m->AddChild(nullptr);
            folder->Tag = first + f;
            m->ReserveChildren(folder, perFolder);
            for (int d = 0; d < perFolder; ++d)
                m->AddChild(folder)->Tag = folder->Tag * 1000 + d;
        }
        m->EndUpdate();
    };
    fill(200, 25, 0); // 5,200 rows
    check(200, 25);
    // Every other folder goes; new ones take their room, and the survivors are untouched.
    for (int f = 199; f >= 0; f -= 2)
        m->DeleteNode(m->RootNode()->Child(f));
    fill(100, 25, 500);
    check(200, 25);
    EXPECT_EQ(m->TotalCount(), 5200);
    m->Clear();
    EXPECT_EQ(m->TotalCount(), 0);
    fill(300, 10, 1000);
    check(300, 10);
    // A row moved keeps its place in memory; the model goes with its rows.
    ASSERT_TRUE(
        m->MoveTo(m->RootNode()->Child(0)->Child(0), m->RootNode()->Child(1), TVTNodeAttachMode::amAddChildLast));
    EXPECT_EQ(m->RootNode()->Child(1)->ChildCount(), 11);
    EXPECT_EQ(m->RootNode()->Child(1)->LastChild()->Tag, 1000 * 1000);
    m.reset();
}

// A folder's rows can wait until something reads them: a view opening the folder, a walk, an insert
// or a move into it, a sort. Until then the row says it has children, is counted, and costs nothing.
TEST(TQzTreeModel, MakesChildrenToComeWhenTheyAreFirstRead)
{
    TreeFixture f;
    TQzTreeModel* m = f.tree->Model();
    QStringList made;
    // Three scenes per folder; "Deep" holds a folder whose rows wait too.
    m->OnMakeChildren = [&](PVirtualNode n) {
        const QString name = f.name(n);
        made << name;
        for (int i = 0; i < 3; ++i)
            f.add(n, {name + QStringLiteral(".%1").arg(i)});
        if (name == QStringLiteral("Deep"))
            m->SetChildrenToCome(f.add(n, {QStringLiteral("Deeper")}));
    };
    for (const char* name : {"One", "Two", "Three", "Deep"})
        m->SetChildrenToCome(f.add(nullptr, {QString::fromLatin1(name)}));
    f.add(nullptr, {QStringLiteral("Leaf")});
    f.tree->show();
    QCoreApplication::processEvents();

    // Shown, laid out and counted without being made.
    EXPECT_TRUE(m->hasChildren(m->IndexOf(f.n("One"))));
    EXPECT_FALSE(m->hasChildren(m->IndexOf(f.n("Leaf"))));
    EXPECT_TRUE(f.n("One")->ChildrenToCome());
    m->OnCountChildrenToCome = [&](PVirtualNode n) { return f.name(n) == QStringLiteral("Deep") ? 7 : 3; };
    EXPECT_EQ(m->TotalCount(), 5 + 3 * 3 + 7);
    m->OnCountChildrenToCome = nullptr;
    int walked = 0;
    TQzTreeModel::ForEachMadeNode(m->RootNode(), [&walked](PVirtualNode) { return ++walked > 0; });
    EXPECT_EQ(walked, 5);
    EXPECT_TRUE(made.isEmpty());

    // The view opens a folder: its rows are made, and only its.
    f.tree->SetNodeExpanded(f.n("One"), true);
    QCoreApplication::processEvents();
    EXPECT_EQ(made, QStringList{QStringLiteral("One")});
    EXPECT_EQ(f.childNames(f.n("One")), (QStringList{"One.0", "One.1", "One.2"}));
    EXPECT_EQ(f.tree->GetNextVisible(f.n("One")), f.n("One.0"));

    // An insert at the top of a folder and a move into it go among the rows made first.
    PVirtualNode first = m->InsertNode(f.n("Two"), TVTNodeAttachMode::amAddChildFirst);
    f.cells.insert(first, {QStringLiteral("New")});
    EXPECT_EQ(f.childNames(f.n("Two")), (QStringList{"New", "Two.0", "Two.1", "Two.2"}));
    EXPECT_TRUE(m->MoveTo(f.n("One.1"), f.n("Three"), TVTNodeAttachMode::amAddChildFirst));
    EXPECT_EQ(f.childNames(f.n("Three")), (QStringList{"One.1", "Three.0", "Three.1", "Three.2"}));
    EXPECT_EQ(made, (QStringList{"One", "Two", "Three"}));

    // A folder deleted unread is never made; emptied, it has no rows to come either.
    m->DeleteNode(f.n("Deep"));
    m->SetChildrenToCome(f.add(nullptr, {QStringLiteral("Emptied")}));
    m->DeleteChildren(f.n("Emptied"));
    EXPECT_FALSE(f.n("Emptied")->HasChildNodes());
    EXPECT_EQ(made, (QStringList{"One", "Two", "Three"}));

    // A walk and a count without the counting callback make what is left.
    m->SetChildrenToCome(f.add(nullptr, {QStringLiteral("Deep")}));
    EXPECT_EQ(m->TotalCount(), 6 + 2 + 4 + 4 + 4 + 3);
    EXPECT_EQ(made, (QStringList{"One", "Two", "Three", "Deep", "Deeper"}));
    m->SetChildrenToCome(f.add(nullptr, {QStringLiteral("Four")}));
    QStringList order;
    TQzTreeModel::ForEachNode(f.n("Four"), [&](PVirtualNode n) {
        order << f.name(n);
        return true;
    });
    EXPECT_EQ(order, (QStringList{"Four.0", "Four.1", "Four.2"}));

    // The item model checker, which reads every row (and so makes them), finds the model whole, and
    // an insert into rows still to come keeps it so.
    m->SetChildrenToCome(f.add(nullptr, {QStringLiteral("Five")}));
    Tester tester(m, Tester::FailureReportingMode::Fatal);
    m->SetChildrenToCome(f.add(nullptr, {QStringLiteral("Six")}));
    f.cells.insert(m->InsertNode(f.n("Six"), TVTNodeAttachMode::amAddChildFirst), {QStringLiteral("Six.new")});
    EXPECT_EQ(f.childNames(f.n("Six")), (QStringList{"Six.new", "Six.0", "Six.1", "Six.2"}));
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
