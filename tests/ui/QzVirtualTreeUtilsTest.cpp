/*
 * Exercises the node list type and the static tree helpers against small trees that a fixture
 * builds anew for each test. Nodes are looked up by caption, a helper runs, and the captions left
 * are compared in order, so a wrong order fails as well as a wrong set. In the outline Docs holds
 * Chapter 1 (Scene a, Scene b) and Chapter 2 (Scene c), and Notes holds Idea. Steps within a test
 * build on each other's list, tree or selection, so they can't be reordered freely.
 */
#include "TreeFixture.h"

#include <QImage>
#include <QPainter>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

using U = TQzVirtualTreeUtils;

TEST(TQzPVirtualNodeList, SetOperations)
{
    TreeFixture f;
    f.buildOutline();
    PVirtualNode root = f.tree->RootNode();

    TQzPVirtualNodeList l{f.n("Chapter 1"), f.n("Scene a"), f.n("Idea")};
    // Scene a goes because its parent Chapter 1 is listed too; Idea stays because Notes is not in
    // the list.
    l.ExcludeAllChildNodes(root);
    EXPECT_EQ(f.names(l), (QStringList{"Chapter 1", "Idea"}));

    TQzPVirtualNodeList foreign{f.n("Scene a"), f.n("Scene b"), f.n("Scene c")};
    // The result counts the removed nodes: none of the three scenes sits under Notes, so all three
    // go.
    EXPECT_EQ(foreign.RemoveNodesIfParentIsNot(f.n("Notes")), 3);
    EXPECT_TRUE(foreign.IsEmpty());
    TQzPVirtualNodeList some{f.n("Scene a")};
    // A null parent removes nothing; it does not make every node count as foreign.
    EXPECT_EQ(some.RemoveNodesIfParentIsNot(nullptr), 0);

    // The result is the index of the new entry, or -1 for a duplicate or a null node. Scene b
    // becomes the second entry, hence 1.
    EXPECT_EQ(some.AddIfNotDuplicated(f.n("Scene a")), -1);
    EXPECT_EQ(some.AddIfNotDuplicated(nullptr), -1);
    EXPECT_EQ(some.AddIfNotDuplicated(f.n("Scene b")), 1);
    // Adding in bulk skips duplicates too, so Scene b is still held once.
    some.AddNodes({f.n("Scene b"), f.n("Idea")});
    EXPECT_EQ(f.names(some), (QStringList{"Scene a", "Scene b", "Idea"}));
    EXPECT_EQ(some.GetTopMostNode(), f.n("Scene a")); // index 0, the first of equals
    // Ranking goes by index among siblings, not by place in the whole tree: Scene b has index 1,
    // while Idea, further down the tree, has index 0.
    EXPECT_EQ(some.GetBottomMostNode(), f.n("Scene b"));
    // False sorts by descending sibling index. Scene a and Idea tie at 0 and keep their earlier
    // order.
    some.SortByIndex(false);
    EXPECT_EQ(f.names(some), (QStringList{"Scene b", "Scene a", "Idea"}));
    EXPECT_EQ(some.Extract(f.n("Scene a")), f.n("Scene a"));
    EXPECT_FALSE(some.ContainsNode(f.n("Scene a")));
    EXPECT_EQ(TQzPVirtualNodeList().GetTopMostNode(), nullptr);
}

TEST(TQzPVirtualNodeList, MoveNodesKeepsListOrderAfterTheTarget)
{
    TreeFixture f;
    PVirtualNode a = f.add(nullptr, {"A"});
    PVirtualNode t = f.add(nullptr, {"T"});
    PVirtualNode b = f.add(nullptr, {"B"});
    f.add(nullptr, {"Z"});
    // Inserting each node straight after T in turn would give T, B, A; the move has to keep the
    // list's own order.
    TQzPVirtualNodeList{a, b}.MoveNodes(f.tree.get(), t, TVTNodeAttachMode::amInsertAfter, true);
    EXPECT_EQ(f.childNames(f.tree->RootNode()), (QStringList{"T", "A", "B", "Z"}));
    TQzPVirtualNodeList{a, b}.MoveNodes(f.tree.get(), f.n("Z"), TVTNodeAttachMode::amAddChildLast, false);
    EXPECT_EQ(f.childNames(f.n("Z")), (QStringList{"A", "B"}));
    // B is at index 1 under Z, so the place after it is 2 and the place before it is 1.
    EXPECT_EQ(U::GetInsertIndex(b, TVTNodeAttachMode::amInsertAfter), 2);
    EXPECT_EQ(U::GetInsertIndex(b, TVTNodeAttachMode::amInsertBefore), 1);
}

TEST(TQzVirtualTreeUtils, PostOrderVisitStopsEverything)
{
    TreeFixture f;
    f.buildOutline();
    QStringList seen;
    const bool done = U::VisitChildNodes_PostOrder(f.tree.get(), f.n("Docs"), [&](TQzStringTree*, PVirtualNode n) {
        seen << f.name(n);
        // Returning false ends the whole walk, not just this branch: Chapter 1 and everything
        // after it go unvisited, and the helper returns false.
        return f.name(n) != QLatin1String("Scene b");
    });
    EXPECT_FALSE(done);
    EXPECT_EQ(seen, (QStringList{"Scene a", "Scene b"}));
    seen.clear();
    EXPECT_TRUE(U::VisitChildNodes_PostOrder(f.tree.get(), f.n("Docs"), [&](TQzStringTree*, PVirtualNode n) {
        seen << f.name(n);
        return true;
    }));
    // Children come before their parent, and the start node itself is reported last.
    EXPECT_EQ(seen, (QStringList{"Scene a", "Scene b", "Chapter 1", "Scene c", "Chapter 2", "Docs"}));
    seen.clear();
    // A null start node visits nothing; it is not taken to mean the root.
    U::VisitChildNodes(f.tree.get(), nullptr, TNodeVisitOrder::nvoPreOrder, [&](TQzStringTree*, PVirtualNode n) {
        seen << f.name(n);
        return true;
    });
    EXPECT_TRUE(seen.isEmpty());
    f.tree->VisitChildNodes(
        f.n("Docs"),
        [&](TQzStringTree*, PVirtualNode n) {
            seen << f.name(n);
            return false; // not consulted
        },
        true);
    // The tree's own visit runs parent first and leaves out the start node Docs.
    EXPECT_EQ(seen, (QStringList{"Chapter 1", "Scene a", "Scene b", "Chapter 2", "Scene c"}));
}

TEST(TQzVirtualTreeUtils, ParentTests)
{
    TreeFixture f;
    f.buildOutline();
    PVirtualNode root = f.tree->RootNode();
    // The supposed ancestor comes before the descendant, and the test reaches past direct parents:
    // Docs is two levels above Scene a.
    EXPECT_TRUE(U::IsParentNodeOf(root, f.n("Docs"), f.n("Scene a")));
    EXPECT_FALSE(U::IsParentNodeOf(root, f.n("Scene a"), f.n("Docs")));
    EXPECT_FALSE(U::IsParentNodeOf(root, root, f.n("Scene a"))); // the root is never reported
    EXPECT_FALSE(U::IsParentNodeOf(root, root, root));
    // One match in the list is enough: Scene c lies under Docs though not under Notes.
    EXPECT_TRUE(U::IsChildNodeOfAny(root, f.n("Scene c"), {f.n("Notes"), f.n("Docs")}));
    EXPECT_TRUE(U::IsParentNodeOfAny(root, f.n("Notes"), {f.n("Scene a"), f.n("Idea")}));
}

TEST(TQzVirtualTreeUtils, NextSelectedAfterDeleting)
{
    struct Case
    {
        QStringList selected;
        QString expected;
    };
    // The next sibling is preferred, then the previous one, then the parent. With nothing selected
    // the answer is the first node, and a selection spread over different parents gives none.
    const Case cases[] = {
        {{}, "Docs"},
        {{"Scene a"}, "Scene b"},
        {{"Scene b"}, "Scene a"},
        {{"Idea"}, "Notes"}, // the only child of a visible parent
        {{"Scene a", "Idea"}, "<null>"},
    };
    for (const Case& c : cases) {
        // A new tree for each case keeps one case's selection out of the next.
        TreeFixture f;
        f.buildOutline();
        f.tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
        for (const QString& s : c.selected)
            f.tree->SetSelected(f.n(s), true);
        EXPECT_EQ(f.name(U::GetNextSelectedAfterDeletingCurrentlySelected(f.tree.get())), c.expected)
            << c.selected.join(',').toStdString();
    }
}

TEST(TQzVirtualTreeUtils, SelectedNodesWithChildrenAreHeldOnce)
{
    TreeFixture f;
    f.buildOutline();
    f.tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    f.tree->SetSelected(f.n("Chapter 1"), true);
    f.tree->SetSelected(f.n("Scene a"), true);
    TQzPVirtualNodeList l;
    // Scene a is selected itself and is also a child of the selected Chapter 1, yet it counts
    // once: 3, not 4.
    EXPECT_EQ(U::GetAllSelectedNodes(f.tree.get(), l, true), 3);
    EXPECT_EQ(f.names(l), (QStringList{"Chapter 1", "Scene a", "Scene b"}));
    // With 1 as the third argument only the child at index 1, Chapter 2, gets selected, and the
    // earlier selection is dropped.
    EXPECT_EQ(U::SelectAllChildNodes(f.tree.get(), f.n("Docs"), 1, true), 1);
    EXPECT_EQ(f.names(f.tree->SelectedNodes()), QStringList{"Chapter 2"});
    EXPECT_EQ(U::SelectAllChildNodes(f.tree.get(), f.n("Archive"), 0, true), 0);
    U::SelectNodes(f.tree.get(), {f.n("Idea"), f.n("Docs")});
    // The selection is read back in tree order, whatever order the nodes were passed in.
    EXPECT_EQ(f.names(f.tree->SelectedNodes()), (QStringList{"Docs", "Idea"}));
}

TEST(TQzVirtualTreeUtils, CompareRulesAndSorting)
{
    EXPECT_LT(U::CompareTextAscii("apple", "Banana"), 0);
    EXPECT_EQ(U::CompareTextAscii("ABC", "abc"), 0);
    EXPECT_NE(U::CompareTextAscii(QStringLiteral("É"), QStringLiteral("é")), 0); // only ASCII letters fold
    EXPECT_LT(U::CompareTextAscii("ab", "abc"), 0);

    TreeFixture f;
    for (const char* s : {"file10", "File2", "file1"})
        f.add(nullptr, {s});
    U::SortNode(f.tree.get(), nullptr, 0, false, Qt::AscendingOrder);
    // Plain text order compares character by character, so file10 comes before File2 ('1' < '2').
    EXPECT_EQ(f.childNames(f.tree->RootNode()), (QStringList{"file1", "file10", "File2"}));
    f.tree->SetOnCompareNodes(&U::EventHandler_CompareNodes_SortByFileName);
    U::SortNode(f.tree.get(), nullptr, 0, false, Qt::AscendingOrder);
    // The file name handler compares runs of digits as numbers: 1, 2, 10.
    EXPECT_EQ(f.childNames(f.tree->RootNode()), (QStringList{"file1", "File2", "file10"}));
    U::EnableHeaderClickSorting(f.tree.get());
    EXPECT_EQ(f.childNames(f.tree->RootNode()), (QStringList{"file1", "File2", "file10"})); // no sort yet
    f.tree->sortByColumn(0, Qt::DescendingOrder);
    // This is text order reversed. Numeric order reversed would start with file10, so enabling
    // header sorting also changed the comparison in use.
    EXPECT_EQ(f.childNames(f.tree->RootNode()), (QStringList{"File2", "file10", "file1"}));
}

TEST(TQzVirtualTreeUtils, RowColourConditionsPaintWholeRowsLaterOnesWin)
{
    TreeFixture f;
    f.buildOutline();
    auto& conds = f.tree->RowBackgroundConditionList();
    conds << TQzTreeRowColorCondition{1, "file", 0x0000FF} << TQzTreeRowColorCondition{0, "Scene b", 0x00FF00}
          << TQzTreeRowColorCondition{1, "File", 0xFF0000};
    // Paints one cell on a white image and samples its centre, so white means that no condition
    // filled the cell.
    auto paint = [&](QObject* sender, const QString& node, int column) {
        QImage img(10, 10, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        U::EventHandler_BeforeCellPaint(sender, &p, f.n(node), column, img.rect());
        // The painter has to finish before the image it draws on is read.
        p.end();
        return img.pixelColor(5, 5);
    };
    EXPECT_EQ(paint(f.tree.get(), "Scene a", 2), QColor(255, 0, 0)); // any column of the row
    EXPECT_EQ(paint(f.tree.get(), "Scene b", 0), QColor(0, 255, 0));
    EXPECT_EQ(paint(f.tree.get(), "Docs", 0), QColor(Qt::white));
    QTreeView plain;
    EXPECT_EQ(paint(&plain, "Scene a", 0), QColor(Qt::white)); // no conditions to carry
    EXPECT_EQ(QzVirtualTreeUtils::BoolToCheckState(true), Qt::Checked);
}

} // namespace
