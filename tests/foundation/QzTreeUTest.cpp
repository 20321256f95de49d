#include "foundation/QzTreeU.h"

#include "foundation/QzAppHooks.h"

#include <gtest/gtest.h>

namespace {

TQzTreeNode* addChild(TQzTreeNode* parent, const QString& caption, bool expanded = true)
{
    auto* node = new TQzTreeNode();
    node->SetCaption(caption);
    node->SetExpanded(expanded);
    parent->Children()->Add(node);
    return node;
}

// Root
//   A
//     A1
//     A2 (collapsed)
//       A2x
//   B
//   C (collapsed)
//     C1
struct SmallTree
{
    TQzTreeNode root;
    TQzTreeNode *a, *a1, *a2, *a2x, *b, *c, *c1;
    SmallTree()
    {
        root.SetCaption("Root");
        a = addChild(&root, "A");
        a1 = addChild(a, "A1");
        a2 = addChild(a, "A2", false);
        a2x = addChild(a2, "A2x");
        b = addChild(&root, "B");
        c = addChild(&root, "C", false);
        c1 = addChild(c, "C1");
    }
};

} // namespace

TEST(QzTreeU, FullPathsAndFindByPath)
{
    TQzTreeNode top;
    top.SetCaption("Root");
    TQzTreeNode* c = addChild(&top, "a");
    TQzTreeNode* d = addChild(c, "b");
    EXPECT_EQ(d->FullPath(), "Root/a/b");
    EXPECT_EQ(top.FullPath(), "");
    EXPECT_EQ(top.FindByPath("Root", true), nullptr);
    EXPECT_EQ(top.FindByPath("root/A", true), c);
    EXPECT_EQ(top.FindByPath("ROOT/a/B", true), d);
    EXPECT_EQ(top.FindByPath("ROOT/a/B", false), nullptr);
    EXPECT_EQ(top.FindByPath("", true), nullptr);
    EXPECT_EQ(top.GetLevel(), -1);
    EXPECT_EQ(c->GetLevel(), 0);
    EXPECT_EQ(d->GetLevel(), 1);

    // A caption ending with the delimiter gets no second one.
    top.SetCaption("/home/me/");
    EXPECT_EQ(d->FullPath(), "/home/me/a/b");
    EXPECT_EQ(d->GetHintText(0), "/home/me/a/b");
    EXPECT_EQ(top.GetChildrenCount(true), 2);
    EXPECT_EQ(top.Children()->GetAllFullPaths(true, ";"), "/home/me/a;/home/me/a/b");
    // The children's part follows a delimiter even when nothing precedes it.
    EXPECT_EQ(top.Children()->GetAllFullPaths(true, ";", 11), ";/home/me/a/b");
}

TEST(QzTreeU, InsertModes)
{
    SmallTree t;
    TQzTreeNodeList selection(false);
    auto* below = new TQzTreeNode();
    below->SetCaption("afterC");
    selection.InsertNode(t.c, TNodeInsertMode::nimInsertBelow, below);
    EXPECT_EQ(t.root.GetLastChild(), below);
    EXPECT_EQ(below->Parent(), &t.root);

    auto* above = new TQzTreeNode();
    selection.InsertNode(t.a, TNodeInsertMode::nimInsertAbove, above);
    EXPECT_EQ(t.root.GetFirstChild(), above);

    auto* last = new TQzTreeNode();
    selection.InsertNode(t.a2, TNodeInsertMode::nimInsertAsLastChild, last);
    EXPECT_EQ(t.a2->GetLastChild(), last);
    EXPECT_EQ(selection.Count(), 0); // the list the call is made on takes no part

    auto orphan = std::make_unique<TQzTreeNode>();
    try {
        selection.InsertNode(&t.root, TNodeInsertMode::nimInsertAbove, orphan.get());
        ADD_FAILURE();
    } catch (const ETreeNodeError& e) {
        EXPECT_EQ(e.Message(), "parentFso is nil in TQzTreeNodeList.InsertNode!");
    }

    // Moving up and down among siblings, clamped at the ends.
    EXPECT_TRUE(t.b->IncreasePosition(-10));
    EXPECT_EQ(t.b->GetIndex(), 0);
    EXPECT_FALSE(t.b->IncreasePosition(-1));
    EXPECT_TRUE(t.b->MoveTo(t.c));
    EXPECT_EQ(t.b->Parent(), t.c);
    EXPECT_EQ(t.c->GetLastChild(), t.b);
    EXPECT_FALSE(t.b->MoveTo(t.c));
    EXPECT_TRUE(t.root.Contains(t.b, true));
    EXPECT_FALSE(t.root.Contains(t.b, false));
    // A node never moves under itself or its own descendants: the subtree stays in the tree.
    EXPECT_FALSE(t.a->MoveTo(t.a));
    EXPECT_FALSE(t.a->MoveTo(t.a2x));
    EXPECT_EQ(t.a->Parent(), &t.root);
    EXPECT_EQ(t.a2x->Parent(), t.a2);
    EXPECT_EQ(t.a2x->GetFullPath(), "Root/A/A2/A2x");
}

TEST(QzTreeU, VerticalNavigationTable)
{
    SmallTree t;
    const struct
    {
        TQzTreeNode* node;
        TQzTreeNode* next;
        TQzTreeNode* prevVisible;
        TQzTreeNode* prevAll;
    } cases[] = {
        {t.a, t.a1, &t.root, &t.root}, {t.a1, t.a2, t.a, t.a},    {t.a2, t.a2x, t.a1, t.a1},
        {t.a2x, t.b, t.a2, t.a2},      {t.b, t.c, t.a2, t.a2x}, // A2 is collapsed: its child is not shown
        {t.c, t.c1, t.b, t.b},         {t.c1, nullptr, t.c, t.c},
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(tc.node->GetNextVertically(), tc.next) << tc.node->Caption().toStdString();
        EXPECT_EQ(tc.node->GetPrevVertically(true), tc.prevVisible) << tc.node->Caption().toStdString();
        EXPECT_EQ(tc.node->GetPrevVertically(false), tc.prevAll) << tc.node->Caption().toStdString();
    }
    t.a->SetExpanded(false);
    EXPECT_EQ(t.b->GetPrevVertically(true), t.a);
    EXPECT_EQ(t.a->GetNodeToSelectIfSelfIsDeleted(true), &t.root);
    EXPECT_EQ(t.root.GetNodeToSelectIfSelfIsDeleted(true), t.a);
    EXPECT_EQ(t.root.GetBottomMostChild(), t.c1);
    EXPECT_EQ(t.a1->GetNextSibingOfAnyParent(), t.b);
}

TEST(QzTreeU, PostOrderWalkAndItsStop)
{
    SmallTree t;
    QStringList visited;
    EXPECT_TRUE(t.root.IterateTree(
        [&](TQzTreeNode* n) {
            visited << n->Caption();
            return true;
        },
        TNodeVisitOrder::nvoPostOrder, true));
    EXPECT_EQ(visited, QStringList({"A1", "A2x", "A2", "A", "B", "C1", "C", "Root"}));

    visited.clear();
    EXPECT_FALSE(t.root.IterateTree_PostOrder(
        [&](TQzTreeNode* n) {
            visited << n->Caption();
            return false;
        },
        true));
    EXPECT_EQ(visited, QStringList({"A1"}));

    visited.clear();
    EXPECT_TRUE(t.root.IterateTree(
        [&](TQzTreeNode* n) {
            visited << n->Caption();
            return true;
        },
        TNodeVisitOrder::nvoPreOrder, true));
    EXPECT_TRUE(visited.isEmpty());
}

TEST(QzTreeU, RemoveNestedNodesWhateverTheOrder)
{
    SmallTree t;
    const std::vector<std::vector<TQzTreeNode*>> selections = {
        {t.a1, t.a2x, t.a}, // children before their ancestor
        {t.a2x, t.a, t.a1},
        {t.a, t.a1, t.a2x},
        {t.c1, t.a2x, t.c, t.a2}, // two families, each out of order
    };
    const std::vector<std::vector<TQzTreeNode*>> expected = {{t.a}, {t.a}, {t.a}, {t.c, t.a2}};
    for (size_t i = 0; i < selections.size(); ++i) {
        TQzTreeNodeList list(false);
        for (TQzTreeNode* n : selections[i])
            list.Add(n);
        list.RemoveChildNodesOfOtherNodes();
        const std::vector<TObject*> kept(list.begin(), list.end());
        EXPECT_EQ(kept, std::vector<TObject*>(expected[i].begin(), expected[i].end())) << "selection " << i;
    }
}

TEST(QzTreeU, CopyingReferencesNeverSharesOwnership)
{
    auto source = std::make_unique<TQzTreeNode>();
    source->SetCaption("src");
    TQzTreeNode* child = addChild(source.get(), "child");
    TQzTreeNode copy;
    copy.CopyValuesFrom(*source, true);
    EXPECT_EQ(copy.Caption(), "src");
    EXPECT_EQ(copy.GetFirstChild(), child);
    EXPECT_EQ(copy.Children(), source->Children());
    source.reset(); // frees the children once; the copy no longer sees them
    EXPECT_EQ(copy.GetChildrenCount(), 0);
    EXPECT_NE(copy.Children(), nullptr);
}

TEST(QzTreeU, HtmlTextIsEscapedThenHighlighted)
{
    TQzTreeNode node;
    node.SetCaption("Tom & <Jerry> jerry");
    EXPECT_EQ(node.GetHtmlDisplayText("", 0), "<p>Tom &amp; &lt;Jerry&gt; jerry</p>");
    EXPECT_EQ(node.GetHtmlDisplayText("JERRY", 0),
              "<p>Tom &amp; &lt;" + QzAppHooks::WrapAsRedSpan("Jerry") + "&gt; " + QzAppHooks::WrapAsRedSpan("jerry")
                  + "</p>");
    QString imageList = "x";
    EXPECT_EQ(node.GetImageIndex(imageList, 0), -1);
    EXPECT_TRUE(imageList.isEmpty());
}

TEST(QzTreeU, ListHelpers)
{
    SmallTree t;
    TQzTreeNodeList flat(false);
    flat.AddFromNodeList(*t.root.Children(), true);
    EXPECT_EQ(flat.GetAllCaptionsAsCsv(","), "A,A1,A2,A2x,B,C,C1");
    EXPECT_EQ(flat.FindByPath("root/c/c1", false), t.c1);
    t.root.Children()->SortItems([](TQzTreeNode* a, TQzTreeNode* b) { return b->Caption().compare(a->Caption()); },
                                 true);
    EXPECT_EQ(t.root.Children()->GetAllCaptionsAsCsv(","), "C,B,A");
    EXPECT_EQ(t.a->Children()->GetAllCaptionsAsCsv(","), "A2,A1");
    int seen = 0;
    EXPECT_FALSE(flat.IterateItems([&](TQzTreeNode*) { return ++seen < 3; }));
    EXPECT_EQ(seen, 3);

    // An owning list may not take nodes another owning list holds.
    TQzTreeNodeList owning(true);
    EXPECT_ANY_THROW(owning.AddFromNodeList(*t.root.Children(), false));
}
