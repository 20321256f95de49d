/*
 * Exercises the string tree on a small outline of documents: lookups and selection, expansion
 * levels, hot row, row heights, scrolling, zoom, painting and hit testing. The fixture finds nodes
 * by name and gives back names, so results read as lists in tree order. Mouse and wheel events are
 * built by hand and sent to the viewport, which makes their effect visible on the next line. Tests
 * that need row positions or pixels show the tree first, and many also process pending events so
 * that layout is up to date. Handlers count or record their calls to show that something happened
 * once or not at all.
 */
#include "TreeFixture.h"

#include "foundation/QzFastRttiUtilsU.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

TEST(TQzStringTree, LookupsFindTheFirstMatchAndDoNotWalkForNothing)
{
    TreeFixture f;
    // b and dupe share the Id 9 on purpose, to show which of two matches is returned; no item has
    // the Id 1 that is searched later.
    TestItem a(7, "a"), b(9, "b"), dupe(9, "dupe");
    f.buildOutline();
    PVirtualNode firstA = f.n("Scene a");
    // Added before the node under Notes, yet later in tree order because Archive follows Notes.
    // The Id lookup must go by position, not by time of insertion.
    PVirtualNode withB = f.tree->Model()->AddChild(f.n("Archive"), &b);
    PVirtualNode second = f.add(f.n("Notes"), {"Scene a", "copy"}, &dupe); // same text as an earlier node
    f.n("Scene b")->Data = &a;
    int reads = 0;
    auto inner = f.tree->Model()->OnGetText;
    // Wraps the fixture's text handler to count cell reads; the text itself still comes from the
    // original handler.
    f.tree->Model()->OnGetText = [&](PVirtualNode n, int c) {
        ++reads;
        return inner(n, c);
    };

    EXPECT_EQ(f.tree->GetTreeNodeByCellText(QString(), 0), nullptr);
    EXPECT_EQ(f.tree->GetTreeNodeByData(nullptr), nullptr);
    // An empty text and a null object are answered without reading a single cell, so unset search
    // values cost no walk and match no empty cell.
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(f.tree->GetTreeNodeByCellText("Scene a", 0), firstA);
    EXPECT_EQ(f.tree->GetTreeNodeByCellText("scene a", 0), nullptr); // exact, case-sensitive
    // The text exists in column 0 only; the search does not look into other columns.
    EXPECT_EQ(f.tree->GetTreeNodeByCellText("Scene a", 1), nullptr);
    EXPECT_EQ(f.tree->GetTreeNodeByData(&a), f.n("Scene b"));
    EXPECT_EQ(f.tree->GetTreeNodeByInt64PropValue("Id", 9), second); // before withB in tree order
    EXPECT_NE(second, withB);
    EXPECT_EQ(f.tree->GetTreeNodeByInt64PropValue("Id", 1), nullptr);

    EXPECT_TRUE(f.tree->SelectNodeByData(&a, true));
    EXPECT_EQ(f.tree->GetFocusedSelectedNode(), f.n("Scene b"));
    // The node lay in a collapsed branch, so selecting it has to open its parents as well.
    EXPECT_TRUE(f.tree->AllParentAreExpanded(f.n("Scene b")));
    EXPECT_FALSE(f.tree->SelectByCellText("nothing", 0, false));
    // With a null parent the index counts top-level nodes: 0 is Docs, 1 is Notes.
    EXPECT_TRUE(f.tree->SelectNodeByIndex(1, nullptr, false));
    EXPECT_EQ(f.tree->GetFocusedSelectedNode(), f.n("Notes"));
    EXPECT_TRUE(f.tree->DeleteNodeByData(&a));
    EXPECT_EQ(f.childNames(f.n("Chapter 1")), QStringList{"Scene a"});
    // The node went with the first call, so no node carries this object any more and the second
    // call reports false.
    EXPECT_FALSE(f.tree->DeleteNodeByData(&a));
    EXPECT_TRUE(f.tree->ContainsNode(f.n("Scene c")));
    // A second tree with the same names shows that membership goes by the node itself, not by its
    // text.
    TreeFixture other;
    other.buildOutline();
    EXPECT_FALSE(f.tree->ContainsNode(other.n("Scene c")));
    EXPECT_FALSE(f.tree->ContainsNode(nullptr));
}

TEST(TQzStringTree, PropertyLookupReportsObjectsWithoutTheProperty)
{
    TreeFixture f;
    TestItem a(1, "a");
    // A plain TObject has no Id, which is what the first lookup has to stumble over.
    TObject bare;
    f.buildOutline();
    f.n("Docs")->Data = &a;
    f.n("Notes")->Data = &bare;
    try {
        // The walk passes Docs, whose Id 1 is not 5, and then fails at Notes. An object without
        // the property is an error, not a node that is skipped.
        f.tree->GetTreeNodeByInt64PropValue("Id", 5);
        FAIL() << "no error";
    } catch (const EPropertyError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Cannot get RTTI for property [TObject.Id]"));
    }
    f.n("Notes")->Data = nullptr;
    try {
        // Name gives a different error from a missing property, and the message now names the
        // class of the object on Docs.
        f.tree->GetTreeNodeByInt64PropValue("Name", 5);
        FAIL() << "no error";
    } catch (const EPropertyError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Property is not readable [TestItem.Name]"));
    }
    EXPECT_TRUE(f.tree->updatesEnabled()); // the update count came back on the error path
}

TEST(TQzStringTree, SelectionWalksAndFocusRules)
{
    TreeFixture f;
    f.buildOutline();
    TQzStringTree& t = *f.tree;
    EXPECT_TRUE(t.SelectNextNode()); // nothing selected: the topmost
    EXPECT_EQ(t.GetFocusedSelectedNode(), f.n("Docs"));
    EXPECT_TRUE(t.SelectNextNode()); // collapsed: the next sibling
    EXPECT_EQ(t.GetFocusedSelectedNode(), f.n("Notes"));
    EXPECT_TRUE(t.SelectBottommostNode());
    // A walk at the end of the tree does not wrap round to the top.
    EXPECT_FALSE(t.SelectNextNode()); // at the end: false, selection kept
    EXPECT_EQ(t.GetFocusedSelectedNode(), f.n("Archive"));
    EXPECT_TRUE(t.SelectPrevNode());
    EXPECT_EQ(t.GetFocusedSelectedNode(), f.n("Notes"));

    // already focused (even when not selected): false and nothing changes
    t.ClearSelection();
    // Focus and selection are separate: ClearSelection left the focus on Notes, so the call sees
    // nothing to do and does not select the node again.
    EXPECT_FALSE(t.SetSelectedFocusedNode(f.n("Notes"), false));
    EXPECT_EQ(t.SelectedCount(), 0);
    EXPECT_FALSE(t.SetSelectedFocusedNode(nullptr, false));
    int changes = 0;
    t.OnChange = [&](TQzStringTree*, PVirtualNode) { ++changes; };
    // The second argument true silences OnChange for this one call. The handler must be back
    // afterwards, which the next selection proves by raising the count.
    EXPECT_TRUE(t.SetSelectedFocusedNode(f.n("Docs"), true));
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(t.OnChange != nullptr);
    EXPECT_TRUE(t.SetSelectedFocusedNode(f.n("Archive"), false));
    EXPECT_GT(changes, 0);

    // The default mode of the view need not allow several selected rows, and the following steps
    // depend on that.
    t.setSelectionMode(QAbstractItemView::ExtendedSelection);
    t.SelectAllChild(f.n("Docs"), true, true);
    // Docs itself is not part of the result; its descendants are, at every depth and in tree
    // order.
    EXPECT_EQ(f.names(t.SelectedNodes()), (QStringList{"Chapter 1", "Scene a", "Scene b", "Chapter 2", "Scene c"}));
    // The row separator follows each row, including the last, so the text ends with a line break.
    EXPECT_EQ(t.GetSelectedNodesAsText("|", "\n"),
              QStringLiteral(
                  "Chapter 1|folder|0\nScene a|file|1200\nScene b|file|800\nChapter 2|folder|0\nScene c|file|45\n"));
    // Deselecting Chapter 1 together with its children also removes Scene a and Scene b, which
    // leaves two of the five.
    t.DeSelectNode(f.n("Chapter 1"), true);
    EXPECT_EQ(f.names(t.SelectedNodes()), (QStringList{"Chapter 2", "Scene c"}));
    EXPECT_EQ(t.GetLastSelectedEx(), f.n("Scene c"));
    // Idea is not selected yet, so it replaces the present selection.
    t.SelectOnlyOneNodeIfNotSelected(f.n("Idea"), true);
    EXPECT_EQ(f.names(t.SelectedNodes()), QStringList{"Idea"});
    // Archive is the last node, so there is no next one and the result falls back to the node
    // before it in tree order, the child of Notes.
    EXPECT_EQ(t.GetNextOrPrevNode(f.n("Archive")), f.n("Idea"));
    EXPECT_EQ(t.GetNextOrPrevNode(nullptr), f.n("Docs"));
}

TEST(TQzStringTree, ChangeHandlerParkingDoesNotNest)
{
    TreeFixture f;
    bool called = false;
    f.tree->OnChange = [&](TQzStringTree*, PVirtualNode) { called = true; };
    f.tree->ChangeDelay = 40;
    f.tree->DisableOnChangeEventHandler();
    f.tree->DisableOnChangeEventHandler();
    // After two disables, one enable leaves the handler empty and the delay at 0 instead of 40.
    // Callers must therefore not disable again before they have enabled.
    f.tree->EnableOnChangeEventHandler();
    EXPECT_FALSE(f.tree->OnChange);
    EXPECT_EQ(f.tree->ChangeDelay, 0);
    EXPECT_FALSE(called);
}

TEST(TQzStringTree, ExpandUpToALevel)
{
    struct Case
    {
        int level;
        QStringList expanded;
    };
    // Depth counts from 0 at the top level. Level 0 opens only top-level nodes, level 1 also the
    // chapters, and -1 sets no limit.
    const Case cases[] = {
        {0, {"Docs", "Notes"}},
        {1, {"Docs", "Chapter 1", "Chapter 2", "Notes"}},
        {-1, {"Docs", "Chapter 1", "Chapter 2", "Notes"}},
    };
    for (const Case& c : cases) {
        TreeFixture f;
        f.buildOutline();
        // Starting fully expanded shows that the call also closes nodes below the level: with
        // level 0 the chapters must end up collapsed.
        f.tree->expandAll();
        f.tree->ExpandChildNodes(nullptr, c.level);
        QStringList expanded;
        // The callback returns true to keep the walk going; it has to visit the whole tree to
        // collect the names.
        TQzTreeModel::ForEachNode(f.tree->RootNode(), [&](PVirtualNode n) {
            if (f.tree->IsNodeExpanded(n))
                expanded << f.name(n);
            return true;
        });
        EXPECT_EQ(expanded, c.expanded) << "level " << c.level;
    }
    TreeFixture f;
    f.buildOutline();
    // The depth is relative to the given node, and the node itself is left as it was, here
    // collapsed.
    f.tree->ExpandChildNodes(f.n("Docs"), 0); // children of Docs have depth 0
    EXPECT_TRUE(f.tree->IsNodeExpanded(f.n("Chapter 1")));
    EXPECT_FALSE(f.tree->IsNodeExpanded(f.n("Docs")));
}

TEST(TQzStringTree, HotNodeFollowsTheMouseAndGoesWithDeletedRows)
{
    TreeFixture f;
    f.buildOutline();
    f.tree->expandAll();
    f.tree->show();
    QList<QPair<PVirtualNode, PVirtualNode>> changes;
    // Records pairs of old and new node, so both the number of changes and their targets can be
    // checked.
    f.tree->OnHotNodeChanged = [&](TQzStringTree*, PVirtualNode o, PVirtualNode n) { changes << qMakePair(o, n); };
    const QPoint at = f.tree->visualRect(f.tree->IndexOf(f.n("Scene a"))).center();
    QMouseEvent move(QEvent::MouseMove, at, f.tree->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(f.tree->viewport(), &move);
    QApplication::sendEvent(f.tree->viewport(), &move); // same position: ignored
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].second, f.n("Scene a"));
    EXPECT_EQ(f.tree->HotNode(), f.n("Scene a"));
    // The deleted row is not the hot one, yet the hot node is cleared all the same. This way no
    // pointer to a deleted node can remain.
    f.tree->Model()->DeleteNode(f.n("Idea"));
    EXPECT_EQ(f.tree->HotNode(), nullptr);
    EXPECT_EQ(changes.size(), 1); // the reset raises no event

    // leaving the tree forgets the hot node, unless asked to keep it
    const QPoint other = f.tree->visualRect(f.tree->IndexOf(f.n("Scene b"))).center();
    QMouseEvent move2(QEvent::MouseMove, other, f.tree->viewport()->mapToGlobal(other), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(f.tree->viewport(), &move2);
    EXPECT_EQ(f.tree->HotNode(), f.n("Scene b"));
    // Despite its name, this flag also decides what happens when the mouse leaves, as the Leave
    // event below shows.
    f.tree->KeepHotNodeWhenLostFocus = true;
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(f.tree->viewport(), &leave);
    EXPECT_EQ(f.tree->HotNode(), f.n("Scene b"));
    f.tree->KeepHotNodeWhenLostFocus = false;
    QApplication::sendEvent(f.tree->viewport(), &leave);
    EXPECT_EQ(f.tree->HotNode(), nullptr);
}

TEST(TQzStringTree, VariableRowHeightsComeFromTheMeasureHandler)
{
    TreeFixture f;
    f.buildOutline();
    f.tree->SetDefaultNodeHeight(20);
    f.tree->show();
    int measured = 0;
    // Returning 0 means no height of its own, so the row gets the default of 20; only Notes asks
    // for 44.
    f.tree->OnMeasureItem = [&](TQzStringTree*, PVirtualNode n) {
        ++measured;
        return n == f.n("Notes") ? 44 : 0;
    };
    f.tree->EnableCustomNodeHeight(true);
    QApplication::processEvents();
    EXPECT_EQ(f.tree->visualRect(f.tree->IndexOf(f.n("Notes"))).height(), 44);
    EXPECT_EQ(f.tree->visualRect(f.tree->IndexOf(f.n("Docs"))).height(), 20);
    // Kept as a baseline: a repaint must not raise the count, while an explicit new measurement
    // must.
    const int once = measured;
    f.tree->viewport()->repaint();
    EXPECT_EQ(measured, once); // measured once until asked again
    f.tree->ReMeasureHeightAllNodes(nullptr, true);
    QApplication::processEvents();
    EXPECT_GT(measured, once);
    // A height set for the whole tree also reaches rows that the handler had left at the default.
    f.tree->UpdateAllNodeHeights(30);
    QApplication::processEvents();
    EXPECT_EQ(f.tree->NodeHeight(f.n("Archive")), 30);
}

TEST(TQzStringTree, EmptyListMessageShowsOnlyWithoutRows)
{
    TreeFixture f;
    f.tree->SetEmptyListMessage(QStringLiteral("No documents yet"));
    f.tree->show();
    QApplication::processEvents();
    // Counts the viewport pixels that differ from the base colour. This shows whether something
    // was drawn, without depending on the font or the wording.
    auto inked = [&] {
        const QImage img = f.tree->viewport()->grab().toImage();
        const QColor base = f.tree->palette().color(QPalette::Base);
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixelColor(x, y) != base;
        return n;
    };
    EXPECT_GT(inked(), 20);
    // One row is enough to hide the message, even if the row shows no text itself.
    f.add(nullptr, {QString()}); // a row with no text: nothing drawn
    EXPECT_EQ(inked(), 0);
}

TEST(TQzStringTree, OneWheelEventScrollsTheSystemLineCount)
{
    TreeFixture f;
    // The list must be much longer than the window, or the scroll bar would have no range to move
    // in.
    for (int i = 0; i < 200; ++i)
        f.add(nullptr, {QString::number(i)});
    f.tree->show();
    QApplication::processEvents();
    QScrollBar* bar = f.tree->verticalScrollBar();
    const int before = bar->value();
    // An angle delta of -15 is far less than the usual 120 of one wheel step, yet it has to scroll
    // the full line count.
    QWheelEvent down(QPointF(20, 20), f.tree->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -15), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.tree->viewport(), &down);
    EXPECT_EQ(bar->value() - before, QApplication::wheelScrollLines() * bar->singleStep());
    // 240 would be two wheel steps, but it moves back only as far as the small event moved down,
    // which returns the bar to its start.
    QWheelEvent up(QPointF(20, 20), f.tree->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 240), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.tree->viewport(), &up); // any delta size: one count per event
    EXPECT_EQ(bar->value(), before);
}

// Records the hit instead of opening the viewer, so a double click can be tested without a popup.
class ViewerRecordingTree : public TQzStringTree
{
public:
    QList<THitInfo> shown;
    void ShowCellTextViewer(const THitInfo& hit) override { shown << hit; }
};

TEST(TQzStringTree, DoubleClickOpensTheViewerOnlyOnACellOfAColumn)
{
    // The same click is made with and without columns; the row and its text exist in both cases,
    // so only the columns decide.
    for (bool withColumns : {true, false}) {
        ViewerRecordingTree t;
        if (withColumns)
            t.Model()->SetColumns({"A", "B"});
        t.Model()->OnGetText = [](PVirtualNode, int) { return QStringLiteral("text"); };
        t.Model()->AddChild(nullptr);
        t.DblClickToShowPopupEditor = true;
        t.resize(300, 200);
        t.show();
        QApplication::processEvents();
        // The centre of the row has to be taken after the tree is shown and laid out, or the click
        // could miss it.
        const QPoint at = t.visualRect(t.IndexOf(t.RootNode()->Child(0))).center();
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at, t.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(t.viewport(), &dbl);
        EXPECT_EQ(t.shown.size(), withColumns ? 1 : 0);
    }
}

TEST(TQzStringTree, ZoomRoundsHalvesToEven)
{
    TreeFixture f;
    QFont font = f.tree->font();
    // A fixed start of 9 makes the expected size exact: 9 plus 10 per cent is 9.9, rounded to 10.
    font.setPointSize(9);
    f.tree->setFont(font);
    f.tree->SetDefaultNodeHeight(25);
    f.tree->ZoomIn(10);
    EXPECT_EQ(f.tree->font().pointSize(), 10);  // 9.9
    EXPECT_EQ(f.tree->DefaultNodeHeight(), 28); // 27.5 goes to the even 28
    // Set back to 25, since zooming out from 28 gives 25.2 and would not test a half.
    f.tree->SetDefaultNodeHeight(25);
    f.tree->ZoomIn(-10);
    EXPECT_EQ(f.tree->DefaultNodeHeight(), 22); // 22.5 goes to the even 22
}

TEST(TQzStringTree, HotRowFillOnlyForARealColour)
{
    // Both 0 and clNone must leave the row unfilled. The third colour has only its middle byte
    // set, so it is the same green in RGB and in BGR order.
    for (TColor c : {TColor(0), clNone, TColor(0x00FF00)}) {
        TreeFixture f;
        f.buildOutline();
        f.tree->HotRowBackgroundColor = c;
        f.tree->show();
        QApplication::processEvents();
        const QRect r = f.tree->visualRect(f.tree->IndexOf(f.n("Archive")));
        // Close to the right end of the row, away from the text, so the pixel shows only the
        // background.
        const QPoint at(r.right() - 2, r.center().y());
        QMouseEvent move(QEvent::MouseMove, at, f.tree->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // The fill belongs to the hot row, so the mouse has to be over it before the picture is
        // taken.
        QApplication::sendEvent(f.tree->viewport(), &move);
        const QImage img = f.tree->viewport()->grab().toImage();
        const QColor px = img.pixelColor(at);
        if (c == 0x00FF00)
            EXPECT_EQ(px, QColor(0, 255, 0));
        else
            EXPECT_EQ(px, f.tree->palette().color(QPalette::Base)) << c;
    }
}

TEST(TQzStringTree, HitPositionsOfTheLastMouseDown)
{
    TreeFixture f;
    f.buildOutline();
    f.tree->show();
    QApplication::processEvents();
    const QRect r = f.tree->visualRect(f.tree->IndexOf(f.n("Docs")));
    // Presses and releases at one point, so that each check starts with no button held down.
    auto press = [&](QPoint at) {
        QMouseEvent e(QEvent::MouseButtonPress, at, f.tree->viewport()->mapToGlobal(at), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(f.tree->viewport(), &e);
        QMouseEvent rel(QEvent::MouseButtonRelease, at, f.tree->viewport()->mapToGlobal(at), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(f.tree->viewport(), &rel);
    };
    // Six pixels from the left edge of the row lies within the caption; three from the right edge
    // lies past such a short text.
    press(QPoint(r.left() + 6, r.center().y()));
    EXPECT_EQ(f.tree->FLastMouseDownButton, Qt::RightButton);
    EXPECT_TRUE(f.tree->LastMouseDownWasOnCellText());
    EXPECT_EQ(f.tree->FLastHitTestInfo.HitNode, f.n("Docs"));
    press(QPoint(r.right() - 3, r.center().y()));
    EXPECT_TRUE(f.tree->LastMouseDownWasOnCellBlankArea());
    // visualRect begins after the indentation, so half an indentation further left falls on the
    // expand button.
    press(QPoint(r.left() - f.tree->indentation() / 2, r.center().y()));
    EXPECT_TRUE(f.tree->LastMouseDownWasOnExpandButton());
    // The label counts as the body of an item. The button does not, even when the general hiOnItem
    // flag is set with it.
    EXPECT_TRUE(QzVirtualTreeUtils::HitIsOnItemBody(THitInfo{nullptr, hiOnItemLabel, 0, {}}));
    EXPECT_FALSE(QzVirtualTreeUtils::HitIsOnItemBody(THitInfo{nullptr, hiOnItemButtonExact | hiOnItem, 0, {}}));
}

} // namespace
