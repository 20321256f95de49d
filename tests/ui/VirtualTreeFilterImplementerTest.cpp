/*
 * Runs TVirtualTreeFilterImplementer over the nine-node outline of the tree fixture and compares
 * which nodes end up visible and expanded. The fixture's helpers walk the whole tree and list
 * names in tree order, so expected lists have to be written in that order. The tests call
 * PerformFilter directly, except the typing test, which goes through the line edit, where a change
 * takes effect only after events have been processed.
 */
#include "TreeFixture.h"

#include "TestUtils.h"
#include "ui/VirtualTreeFilterImplementer.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// The filter is given raw pointers to the tree and the box, so each test declares the fixture
// first and the filter after it, which destroys the filter first.
struct FilterFixture : TreeFixture
{
    using TreeFixture::TreeFixture;
    QLineEdit box;
    QStringList visible() const
    {
        QStringList out;
        TQzTreeModel::ForEachNode(tree->RootNode(), [&](PVirtualNode n) {
            if (tree->IsNodeVisible(n))
                out << name(n);
            // Returning true carries the walk on to the next node.
            return true;
        });
        return out;
    }
    // Visibility is not looked at here, so a hidden branch left expanded would show up in the list
    // and fail the comparison.
    QStringList expanded() const
    {
        QStringList out;
        TQzTreeModel::ForEachNode(tree->RootNode(), [&](PVirtualNode n) {
            if (tree->IsNodeExpanded(n))
                out << name(n);
            return true;
        });
        return out;
    }
};

TEST(TVirtualTreeFilterImplementer, VisibleAndExpandedSets)
{
    struct Case
    {
        QString text;
        // Column indexes to search; an empty list means all columns. That is why "file" finds
        // nothing in column 0 but eight nodes with {}.
        QList<int> columns;
        QStringList visible;
        QStringList expanded;
    };
    const QStringList all{"Docs",    "Chapter 1", "Scene a", "Scene b", "Chapter 2",
                          "Scene c", "Notes",     "Idea",    "Archive"};
    const QStringList parents{"Docs", "Chapter 1", "Chapter 2", "Notes"};
    // Matching is by substring and ignores case. Ancestors of a match are shown and expanded with
    // it: "scene B" matches Scene b alone, and Docs and Chapter 1 come along as its parents.
    const Case cases[] = {
        {"", {}, all, parents},
        {"scene B", {0}, {"Docs", "Chapter 1", "Scene b"}, {"Docs", "Chapter 1"}},
        {"ENE",
         {0},
         {"Docs", "Chapter 1", "Scene a", "Scene b", "Chapter 2", "Scene c"},
         {"Docs", "Chapter 1", "Chapter 2"}},
        {"file", {0}, {}, {}},
        {"file", {}, {"Docs", "Chapter 1", "Scene a", "Scene b", "Chapter 2", "Scene c", "Notes", "Idea"}, parents},
        {"file r", {1}, {"Notes", "Idea"}, {"Notes"}}, // the blank is part of the one substring
        {"1200", {0, 2}, {"Docs", "Chapter 1", "Scene a"}, {"Docs", "Chapter 1"}},
        {"Archive", {}, {"Archive"}, {}},
    };
    for (const Case& c : cases) {
        // A new tree for each case, so no expansion or visibility carries over from the previous
        // one.
        FilterFixture f;
        f.buildOutline();
        TVirtualTreeFilterImplementer filter(f.tree.get(), &f.box, c.columns, false);
        filter.PerformFilter(c.text);
        EXPECT_EQ(f.visible(), c.visible) << c.text.toStdString();
        EXPECT_EQ(f.expanded(), c.expanded) << c.text.toStdString();
    }
}

TEST(TVirtualTreeFilterImplementer, AHeaderWithoutColumnsMatchesNothing)
{
    FilterFixture f(QStringList{});
    f.buildOutline();
    TVirtualTreeFilterImplementer filter(f.tree.get(), &f.box, {}, false);
    filter.PerformFilter(QStringLiteral("Docs"));
    EXPECT_TRUE(f.visible().isEmpty());
    // An empty text is no filter at all, so all nine nodes return even though there is no column
    // to search.
    filter.PerformFilter(QString());
    EXPECT_EQ(f.visible().size(), 9);
}

struct Provider : IVirtualTreeFilterStringProvider
{
    QString GetFilterText(TQzStringTree*, PVirtualNode node, int) override
    {
        // Only top-level nodes get text; the empty string for the others matches nothing.
        return node->Level() == 0 ? QStringLiteral("hidden word") : QString();
    }
};

TEST(TVirtualTreeFilterImplementer, TheProviderTextIsMatched)
{
    FilterFixture f;
    f.buildOutline();
    Provider provider;
    TVirtualTreeFilterImplementer filter(f.tree.get(), &f.box, {0}, false, nullptr, &provider);
    // No node name contains this word, so the three hits come from the provider's text.
    filter.PerformFilter(QStringLiteral("WORD"));
    EXPECT_EQ(f.visible(), (QStringList{"Docs", "Notes", "Archive"}));
}

TEST(TVirtualTreeFilterImplementer, SelectionStaysOrMovesToTheTopmostWithoutChangeEvents)
{
    FilterFixture f;
    f.buildOutline();
    f.tree->show();
    int changes = 0;
    f.tree->OnChange = [&](TQzStringTree*, PVirtualNode) { ++changes; };
    f.tree->SelectByCellText(QStringLiteral("Scene c"), 0, false);
    // Selecting may itself have raised the event; from here on only changes caused by the filter
    // count.
    changes = 0;
    TVirtualTreeFilterImplementer filter(f.tree.get(), &f.box, {0}, true);
    filter.PerformFilter(QStringLiteral("scene"));
    EXPECT_EQ(f.tree->GetFocusedSelectedNode(), f.n("Scene c")); // still visible: kept
    filter.PerformFilter(QStringLiteral("idea"));
    // Notes does not match "idea" itself; it is visible as the parent of Idea and stands first.
    EXPECT_EQ(f.tree->GetFocusedSelectedNode(), f.n("Notes")); // hidden: the topmost visible node
    // The selection moved, yet the handler did not run, and it must still be attached afterwards.
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(f.tree->OnChange != nullptr);
}

TEST(TVirtualTreeFilterImplementer, TypingQueuesOneRunPerChangeWithTheTextOfItsTime)
{
    FilterFixture f;
    f.buildOutline();
    TVirtualTreeFilterImplementer filter(f.tree.get(), &f.box, {0}, false);
    EXPECT_FALSE(filter.ClearAction()->isVisible());
    EXPECT_TRUE(filter.ClearAction()->icon().isNull()) << "the icon theme is not read for a hidden button";
    f.box.setText(QStringLiteral("  Ide"));
    // Two changes queue two runs. The last one decides the result, and the blanks and tab around
    // "Idea" are trimmed before matching.
    f.box.setText(QStringLiteral("  Idea \t"));
    EXPECT_EQ(f.visible().size(), 9); // nothing happens synchronously
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(f.visible(), (QStringList{"Notes", "Idea"}));
    EXPECT_TRUE(filter.ClearAction()->isVisible());
    EXPECT_FALSE(filter.ClearAction()->icon().isNull());
    // Clearing goes through the same queue as typing, so events must be processed before the nodes
    // return.
    filter.ClearAction()->trigger();
    QApplication::processEvents();
    EXPECT_EQ(f.visible().size(), 9);
    EXPECT_FALSE(filter.ClearAction()->isVisible());

    // A box that holds text from the start shows its button, with its icon, at once.
    QLineEdit filledBox(QStringLiteral("x"));
    TVirtualTreeFilterImplementer filled(f.tree.get(), &filledBox, {0}, false);
    EXPECT_TRUE(filled.ClearAction()->isVisible());
    EXPECT_FALSE(filled.ClearAction()->icon().isNull());
}

} // namespace
