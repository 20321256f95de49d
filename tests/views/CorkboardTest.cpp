// The corkboard's parts without a project: the nine-patch reader, the card image source, the flow
// layout and insert-marker arithmetic, card geometry and animation, and the board's mouse, key and
// editor protocol on an offscreen view.

#include "views/corkboard/CorkBoard.h"
#include "views/corkboard/CorkboardGraphics.h"
#include "views/corkboard/NinePatch.h"

#include "foundation/AppBaseException.h"

#include "TestUtils.h"

#include <QApplication>
#include <QBuffer>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace CorkboardLayout;

namespace {

QImage innerOf(const QImage& img)
{
    return img.copy(1, 1, img.width() - 2, img.height() - 2);
}

} // namespace

TEST(NinePatch, FullEdgeMarkersCopyTheInnerImagePixelForPixel)
{
    TNinePatch p;
    ASSERT_TRUE(p.LoadFromPNGFile(TdmCorkboardGraphics::ResourcePathOf("LIGHT_PINK_CARD_BG")));
    EXPECT_EQ(p.ToString(), "W: 573, H: 535, Left S: 1 E: 534, Top S: 1 E: 572, Right S: 5 E: 498, Bottom S: 8 E: 544");
    EXPECT_EQ(p.GetOriginalWidth(), 571);
    EXPECT_EQ(p.GetOriginalHeight(), 533);
    QImage target(571, 533, QImage::Format_ARGB32);
    target.fill(Qt::transparent);
    ASSERT_TRUE(p.DrawTo(target));
    EXPECT_EQ(target, innerOf(p.Bitmap()));
    // The content band: right and bottom runs, one pixel in from the border.
    EXPECT_EQ(p.GetContentRect(571, 533), QRect(QPoint(7, 4), QPoint(542, 496)));
}

TEST(NinePatch, OnlyOpaqueBlackMarksAndAnUnreadableStreamKeepsTheMarkers)
{
    QImage img(10, 8, QImage::Format_ARGB32);
    img.fill(qRgba(200, 100, 50, 255));
    for (int y = 2; y < 5; ++y)
        img.setPixel(0, y, qRgba(0, 0, 0, 255));
    img.setPixel(0, 5, qRgba(0, 0, 0, 128)); // black but not opaque: ends the run
    for (int x = 3; x < 7; ++x)
        img.setPixel(x, 0, qRgba(0, 0, 0, 255));
    TNinePatch p;
    ASSERT_TRUE(p.LoadFromData(QuireTest::pngOf(img)));
    EXPECT_EQ(p.LeftStart(), 2);
    EXPECT_EQ(p.LeftEnd(), 5);
    EXPECT_EQ(p.TopStart(), 3);
    EXPECT_EQ(p.TopEnd(), 7);
    EXPECT_EQ(p.RightStart(), -1);
    EXPECT_EQ(p.BottomEnd(), -1);
    QByteArray junk("not a png");
    QBuffer buf(&junk);
    buf.open(QIODevice::ReadOnly);
    EXPECT_FALSE(p.LoadFromStream(buf));
    EXPECT_EQ(p.LeftStart(), 2);
    EXPECT_FALSE(p.LoadFromPNGFile("/nonexistent/x.png"));
    // Stretching: the fixed corner keeps its pixels, the marked band takes the growth.
    QImage big(30, 20, QImage::Format_ARGB32);
    big.fill(Qt::transparent);
    p.DrawTo(big);
    EXPECT_EQ(big.pixel(0, 0), img.pixel(1, 1));
    EXPECT_EQ(big.pixel(29, 19), img.pixel(8, 6));
}

TEST(CardImageSource, BackgroundsNamesAndIcons)
{
    TdmCorkboardGraphics g;
    ASSERT_EQ(g.GetCardBgCount(), 4);
    const struct
    {
        const char* name;
        QRgb centre;
    } bgs[] = {{"LIGHT_PINK_CARD_BG", 0xFDD0E4},
               {"LIGHT_GREEN_CARD_BG", 0xD6EFA4},
               {"LIGHT_BLUE_CARD_BG", 0xD7E3F0},
               {"LIGHT_YELLOW_CARD_BG", 0xFFEFA1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g.GetCardBgName(i), bgs[i].name);
        const QImage* bmp = g.GetCardBgBitmap(bgs[i].name);
        ASSERT_TRUE(bmp);
        EXPECT_EQ(bmp->size(), QSize(571, 533));
        EXPECT_EQ(bmp->pixel(571 / 2, 533 / 2) & 0xFFFFFF, bgs[i].centre) << bgs[i].name;
        EXPECT_EQ(g.GetCardBgThumbnails().at(i).size(), QSize(100, 96));
    }
    EXPECT_EQ(g.GetCardBgBitmap(""), g.GetCardBgBitmap("LIGHT_PINK_CARD_BG"));
    EXPECT_EQ(g.GetCardBgBitmap("NO_SUCH_BG"), g.GetCardBgBitmap("LIGHT_PINK_CARD_BG"));
    EXPECT_TRUE(g.GetCardBgName(4).isEmpty());
    EXPECT_TRUE(g.GetCardBgName(-1).isEmpty());

    // An empty table gives the two built-in icons.
    const QImage* unknown = g.GetFileTypeIconBitmap(".pdf");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown, g.GetFileTypeIconBitmap(""));
    EXPECT_NE(g.GetFileTypeIconBitmap("folder"), unknown);
    // An alias finds the icon of its target, in any letter case; the first entry of an extension wins.
    QImage pic(96, 96, QImage::Format_ARGB32_Premultiplied);
    pic.fill(Qt::red);
    g.RegisterFileExtensionAlias(".jpg", ".ImageFile");
    g.AddFileTypeIconBitmap(".ImageFile", pic);
    QImage later(pic);
    later.fill(Qt::green);
    g.AddFileTypeIconBitmap(".imagefile", later);
    ASSERT_TRUE(g.GetFileTypeIconBitmap(".JPG"));
    EXPECT_EQ(g.GetFileTypeIconBitmap(".JPG")->pixel(5, 5), QColor(Qt::red).rgba());
    EXPECT_EQ(g.GetFileTypeIconBitmap(".Jpg"), g.GetFileTypeIconBitmap(".imagefile"));
    g.ClearFileTypeIconCache();
    EXPECT_EQ(g.GetFileTypeIconBitmap(".jpg")->pixel(48, 48),
              TdmCorkboardGraphics::DrawBuiltInIcon(false).pixel(48, 48));
}

TEST(CorkboardLayoutFlow, RowsWrapsHiddenCardsAndScale)
{
    struct Case
    {
        const char* name;
        int width;
        double scale;
        std::vector<bool> visible;
        std::vector<QPoint> pos; ///< (-1, -1): hidden
        std::vector<QPoint> cell;
        int horz, vert;
        QRect next;
    } cases[] = {
        {"three on 900",
         900,
         1.0,
         {true, true, true},
         {{20, 20}, {290, 20}, {560, 20}},
         {{0, 0}, {0, 1}, {0, 2}},
         3,
         0,
         QRect(20, 220, 260, 190)},
        {"wraps the fourth",
         900,
         1.0,
         {true, true, true, true},
         {{20, 20}, {290, 20}, {560, 20}, {20, 220}},
         {{0, 0}, {0, 1}, {0, 2}, {1, 0}},
         3,
         1,
         QRect(290, 220, 260, 190)},
        {"one card", 900, 1.0, {true}, {{20, 20}}, {{0, 0}}, 0, 0, QRect(290, 20, 260, 190)},
        {"scale 1.5: scaled cards and margins, unscaled gaps",
         1300,
         1.5,
         {true, true, true},
         {{30, 30}, {430, 30}, {830, 30}},
         {{0, 0}, {0, 1}, {0, 2}},
         3,
         0,
         QRect(30, 325, 390, 285)},
        {"hidden first card on a narrow control",
         200,
         1.0,
         {false, true},
         {{-1, -1}, {20, 220}},
         {{-1, -1}, {1, 0}},
         1,
         1,
         QRect(20, 420, 260, 190)},
        {"hidden card takes no cell",
         900,
         1.0,
         {true, false, true},
         {{20, 20}, {-1, -1}, {290, 20}},
         {{0, 0}, {-1, -1}, {0, 1}},
         0,
         0,
         QRect(560, 20, 260, 190)},
    };
    for (const Case& c : cases) {
        TFlowParams p;
        p.ControlWidth = c.width;
        p.Scale = c.scale;
        const TFlowResult r = Flow(p, c.visible);
        for (size_t i = 0; i < c.visible.size(); ++i) {
            if (c.visible[i]) {
                EXPECT_EQ(r.Cells[i].Pos, c.pos[i]) << c.name << " card " << i;
            }
            EXPECT_EQ(QPoint(r.Cells[i].Row, r.Cells[i].Column), c.cell[i]) << c.name << " card " << i;
        }
        EXPECT_EQ(r.ActualHorzCardCount, c.horz) << c.name;
        EXPECT_EQ(r.ActualVertCardCount, c.vert) << c.name;
        EXPECT_EQ(r.NextCardSlot, c.next) << c.name;
    }
}

TEST(CorkboardLayoutInsert, ThreeRulesAndNoMarkerWhereNothingChanges)
{
    // Two rows of three (cards 0..4; card 5 missing) on a 900 x 700 bitmap.
    TInsertQuery base;
    TFlowParams fp;
    fp.ControlWidth = 900;
    const TFlowResult flow = Flow(fp, std::vector<bool>(5, true));
    for (const TFlowCell& c : flow.Cells)
        base.Cards.push_back({QRect(c.Pos, QSize(260, 190)), c.Column, false});
    base.ActualHorzCardCount = flow.ActualHorzCardCount;
    base.BitmapRect = QRect(0, 0, 900, 700);
    base.NextCardSlot = flow.NextCardSlot; // (560, 220)
    struct Case
    {
        const char* name;
        int dragged;
        QPoint pt;
        bool show;
        int after;
        QPoint pos;
    } cases[] = {
        {"a: right of the first row", 4, {850, 100}, true, 2, {825, 20}},
        {"b: on the first card goes to the front", 4, {100, 100}, true, -1, {15, 20}},
        {"b: on a card in the middle", 0, {400, 300}, true, 3, {285, 220}},
        {"b: the card right after the dragged one", 1, {600, 100}, false, 0, {}},
        {"c: the slot after the last card", 0, {600, 300}, true, 4, {555, 220}},
        {"c: the last card onto the slot", 4, {600, 300}, false, 0, {}},
        {"nowhere", 0, {890, 690}, false, 0, {}},
    };
    for (const Case& c : cases) {
        TInsertQuery q = base;
        q.Cards[size_t(c.dragged)].Selected = true;
        q.MouseDownIndex = c.dragged;
        q.Point = c.pt;
        const TInsertResult r = FindInsertPosition(q);
        EXPECT_EQ(r.Show, c.show) << c.name;
        if (c.show) {
            EXPECT_EQ(r.InsertAfter, c.after) << c.name;
            EXPECT_EQ(r.Pos, c.pos) << c.name;
        }
    }
}

namespace {

/// A double click as the window system delivers it: press, release, double click, release.
void doubleClick(QWidget* w, const QPoint& p)
{
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                           QEvent::MouseButtonRelease}) {
        const bool up = t == QEvent::MouseButtonRelease;
        QMouseEvent ev(t, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::LeftButton, up ? Qt::NoButton : Qt::LeftButton,
                       Qt::NoModifier);
        QApplication::sendEvent(w, &ev);
    }
}

/// A board on the offscreen platform with four cards and texts of its own.
struct BoardFixture : ::testing::Test
{
    TdmCorkboardGraphics images;
    std::unique_ptr<TCorkBoardAligned> board;
    QHash<QString, QString> titles, texts;
    qint64 clock = 100000;
    QStringList events;

    void SetUp() override
    {
        board = std::make_unique<TCorkBoardAligned>();
        board->ImagesProvider = &images;
        board->EnableAnimatedMove = false;
        board->TickSource = [this] { return clock; };
        board->OnGetCardTitle = [this](const TCardObject* c) { return titles.value(c->DataSourceObj()); };
        board->OnGetCardText = [this](const TCardObject* c) { return texts.value(c->DataSourceObj()); };
        board->OnCardTitleChanged = [this](TCardObject* c, const QString& t, bool&) {
            events << "title " + c->DataSourceObj() + "=" + t;
            titles[c->DataSourceObj()] = t;
        };
        board->OnCardTextChanged = [this](TCardObject* c, const QString& t, bool&) {
            events << "text " + c->DataSourceObj() + "=" + t;
            texts[c->DataSourceObj()] = t;
        };
        board->resize(900, 700);
        board->show();
        QApplication::processEvents();
        for (const char* k : {"a", "b", "c", "d"}) {
            titles[k] = QString("Title %1").arg(k);
            texts[k] = QString("Text %1").arg(k);
            board->AddCard(k, QPoint(), -1, false, false, false);
        }
        board->ArrangeCards(false, true, false);
    }
    TCardObject* card(int i) const { return board->CardList().at(i); }
    QPoint at(TCardObject* c, const QPoint& boardPt) const { return board->CardPosToControlPos(boardPt); }
    QPoint titlePoint(TCardObject* c) const { return board->CardPosToControlPos(c->GetTitleRect(true).center()); }
    void click(const QPoint& p)
    {
        QTest::mouseClick(board->viewport(), Qt::LeftButton, Qt::NoModifier, p);
        QApplication::processEvents();
    }
};

} // namespace

TEST_F(BoardFixture, CardGeometryAndAnimationSteps)
{
    TCardObject* c = card(0);
    EXPECT_EQ(c->TopLeft(), QPoint(20, 20));
    auto edges = [](const QRect& r) {
        return QRect(QPoint(r.left(), r.top()), QPoint(r.left() + r.width(), r.top() + r.height()));
    };
    EXPECT_EQ(edges(c->GetCardRect(false)), QRect(QPoint(20, 20), QPoint(280, 210)));
    EXPECT_EQ(edges(c->GetCardRect(true)), QRect(QPoint(28, 20), QPoint(277, 201)));
    EXPECT_EQ(edges(c->GetFileTypeIconRect()), QRect(QPoint(27, 22), QPoint(51, 46)));
    EXPECT_EQ(edges(c->GetTitleRect(false)), QRect(QPoint(30, 22), QPoint(275, 48)));
    EXPECT_EQ(edges(c->GetTitleRect(true)), QRect(QPoint(53, 22), QPoint(275, 48)));
    EXPECT_EQ(edges(c->GetTextRect()), QRect(QPoint(30, 52), QPoint(269, 175)));
    EXPECT_EQ(edges(c->GetFooterRect()), QRect(QPoint(28, 173), QPoint(277, 199)));
    EXPECT_EQ(c->GetCardAreaByPosition(30, 30), TCardArea::caCarFileTypeIcon);
    EXPECT_EQ(c->GetCardAreaByPosition(100, 30), TCardArea::caCardTitle);
    EXPECT_EQ(c->GetCardAreaByPosition(100, 100), TCardArea::caCardText);
    EXPECT_EQ(c->GetCardAreaByPosition(100, 190), TCardArea::caUnknown);

    c->Position(QPointF(-5, 12));
    EXPECT_EQ(c->TopLeft(), QPoint(0, 12));
    c->Position(QPointF(0, 0));
    c->CalculatedPos = QPoint(160, 80);
    c->CalcAnimatedMoveSteps();
    const std::vector<QPoint> want = {{20, 10},  {40, 20},  {60, 30},  {80, 40},  {100, 50},
                                      {120, 60}, {130, 65}, {140, 70}, {150, 75}, {160, 80}};
    std::vector<QPoint> seen;
    for (int tick = 0; tick < 10; ++tick) {
        EXPECT_FALSE(c->MoveToNextAnimatedStep());
        seen.push_back(c->TopLeft());
    }
    EXPECT_EQ(seen, want);
    EXPECT_TRUE(c->MoveToNextAnimatedStep()); // the eleventh tick ends it

    // At scale 1.5 the board runs the same arithmetic on scaled sizes.
    board->SetBoardScale(1.5);
    EXPECT_EQ(c->GetCardWidth(), 390);
    EXPECT_EQ(c->GetCardHeight(), 285);
}

TEST_F(BoardFixture, AnimatedArrangeMovesEveryCardInTenTicks)
{
    board->EnableAnimatedMove = true;
    int arranged = 0;
    board->AfterCardsArranged = [&] { ++arranged; };
    board->resize(620, 700); // two columns now
    QApplication::processEvents();
    ASSERT_TRUE(board->IsAnimating());
    board->AnimationTimerTick(); // the resize may have started the timer already; step by hand
    int ticks = 1;
    while (board->IsAnimating() && ticks < 20) {
        board->AnimationTimerTick();
        ++ticks;
    }
    EXPECT_FALSE(board->IsAnimating());
    EXPECT_LE(ticks, 11);
    EXPECT_EQ(card(2)->TopLeft(), QPoint(20, 220));
    EXPECT_EQ(arranged, 1);
    // Empty board: nothing to arrange, no event.
    board->ClearCards(false, false);
    EXPECT_FALSE(board->ArrangeCards(false, false, true));
    EXPECT_EQ(arranged, 1);
    EXPECT_EQ(board->GetFirstCard(), nullptr);
    EXPECT_EQ(board->NextCard(nullptr), nullptr);
}

TEST_F(BoardFixture, PaintsBackgroundHotTintSelectionAndMarker)
{
    QImage img(900, 700, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    auto render = [&] {
        img.fill(Qt::white);
        QPainter p(&img);
        board->scene()->render(&p, QRectF(0, 0, 900, 700), QRectF(0, 0, 900, 700));
    };
    render();
    const QPoint mid = card(1)->GetTextRect().bottomRight() - QPoint(5, 5);
    EXPECT_EQ(QColor(img.pixel(mid)).rgb() & 0xFFFFFF, 0xFDD0E4u); // pink by default
    board->SetHotCard(card(1));
    render();
    const QColor tinted(img.pixel(mid));
    EXPECT_LT(tinted.red(), 0xFD);
    EXPECT_NEAR(tinted.red(), (0xFD * (255 - 60) + 0x7F * 60) / 255, 3);
    board->SetHotCard(nullptr);
    // The insert marker is a red bar.
    board->SelectACard(card(0), false, false);
    board->FindInsertPosition(card(2)->GetCardRect(false).center());
    ASSERT_TRUE(board->InsertIndicator()->isVisible());
    render();
    const QPoint m = board->InsertIndicator()->pos().toPoint() + QPoint(2, 50);
    EXPECT_EQ(QColor(img.pixel(m)).rgb() & 0xFFFFFF, 0xFF0000u);
}

TEST_F(BoardFixture, SlowSecondClickEditsAndEscapeKeepsTheText)
{
    TCardObject* c = card(1);
    const QPoint t = titlePoint(c);
    click(t); // selects
    ASSERT_EQ(board->GetLastSelectedCard(), c);
    clock += 400;
    click(t);
    EXPECT_FALSE(board->AnyTextEditorVisible()) << "a second click at 400 ms does nothing";
    clock += 600;
    click(t);
    ASSERT_TRUE(board->GetTitleEditor()->isVisible()) << "at 600 ms it opens the title editor";
    EXPECT_EQ(board->GetTitleEditor()->text(), "Title b");
    // Leaving with the title unchanged fires nothing; Escape after typing keeps the old title.
    board->EndAllTextEditors();
    EXPECT_FALSE(board->GetTitleEditor()->isVisible());
    board->StartEditCardTitle(c);
    board->GetTitleEditor()->setText("Changed");
    QTest::keyClick(board->GetTitleEditor(), Qt::Key_Escape);
    EXPECT_TRUE(events.isEmpty()) << events.join(", ").toStdString();
    EXPECT_EQ(titles["b"], "Title b");
    // Enter commits.
    board->StartEditCardTitle(c);
    board->GetTitleEditor()->setText("New title");
    QTest::keyClick(board->GetTitleEditor(), Qt::Key_Return);
    EXPECT_EQ(events, QStringList{"title b=New title"});
    // The text editor: Escape keeps, Ctrl+Enter commits.
    events.clear();
    board->StartEditCardText(c);
    board->GetTextEditor()->setPlainText("typed");
    QTest::keyClick(board->GetTextEditor(), Qt::Key_Escape);
    EXPECT_TRUE(events.isEmpty());
    board->StartEditCardText(c);
    board->GetTextEditor()->setPlainText("typed");
    QTest::keyClick(board->GetTextEditor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(events, QStringList{"text b=typed"});
}

TEST_F(BoardFixture, DoubleClickOnTheBoardAddsACardAndDeferredEditsSurviveAClear)
{
    int asked = 0;
    board->OnAddCard = [&](QString& key, bool& edit, QPoint, int index) {
        ++asked;
        key = "new";
        edit = false;
        EXPECT_EQ(index, 4);
    };
    doubleClick(board->viewport(), QPoint(850, 650));
    QApplication::processEvents();
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(board->CardList().size(), 5);
    EXPECT_EQ(board->GetLastSelectedCard()->DataSourceObj(), "new");
    // A double click on a title asks for the title editor on the next turn; the cards go first.
    doubleClick(board->viewport(), titlePoint(card(0)));
    board->ClearCards(false, false);
    QApplication::processEvents();
    EXPECT_FALSE(board->AnyTextEditorVisible());
}

TEST_F(BoardFixture, GridKeysMoveTheSelection)
{
    // Three per row: a b c / d.
    board->SelectACard(card(2), false, false);
    struct Step
    {
        int key;
        Qt::KeyboardModifiers mods;
        int expect; ///< index selected afterwards
    } steps[] = {
        {Qt::Key_Right, Qt::NoModifier, 3}, // the last of a row goes on to the next row
        {Qt::Key_Up, Qt::NoModifier, 0},    {Qt::Key_End, Qt::NoModifier, 3}, {Qt::Key_Left, Qt::NoModifier, 2},
        {Qt::Key_Down, Qt::NoModifier, 2}, // no card below c: nothing changes
        {Qt::Key_Home, Qt::NoModifier, 0},  {Qt::Key_Tab, Qt::NoModifier, 1}, {Qt::Key_Backtab, Qt::ShiftModifier, 0},
    };
    for (const Step& s : steps) {
        QTest::keyClick(board.get(), Qt::Key(s.key), s.mods);
        EXPECT_EQ(board->GetLastSelectedCard(), card(s.expect)) << "key " << s.key;
    }
    // Insert adds a card even without the grid.
    board->AlignToGrid = false;
    bool asked = false;
    board->OnAddCard = [&](QString&, bool&, QPoint, int) { asked = true; };
    QTest::keyClick(board.get(), Qt::Key_Insert);
    EXPECT_TRUE(asked);
}

TEST_F(BoardFixture, DragOntoTheFirstCardMovesToTheFrontAndAFilterShowsNoMarker)
{
    TPvCardList moved;
    TCardObject* after = card(1);
    bool reported = false;
    board->AfterCardGridPosChanged = [&](const TPvCardList& cards, TCardObject* a) {
        moved = cards;
        after = a;
        reported = true;
    };
    TCardObject* d = card(3);
    const QPoint from = board->CardPosToControlPos(d->GetTextRect().center());
    const QPoint to = board->CardPosToControlPos(card(0)->GetTextRect().center());
    QTest::mousePress(board->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), board->viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(board->viewport(), &move);
    EXPECT_TRUE(board->InsertIndicator()->isVisible());
    QTest::mouseRelease(board->viewport(), Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_TRUE(reported);
    EXPECT_EQ(after, nullptr);
    EXPECT_EQ(moved, TPvCardList{d});
    EXPECT_EQ(board->CardList().first(), d);
    EXPECT_EQ(d->TopLeft(), QPoint(20, 20));

    // A hidden card: no marker, a drop only re-arranges.
    reported = false;
    card(3)->setVisible(false);
    board->ArrangeCards(false, true, false);
    TCardObject* a = card(0);
    QTest::mousePress(board->viewport(), Qt::LeftButton, Qt::NoModifier,
                      board->CardPosToControlPos(a->GetTextRect().center()));
    const QPoint over = board->CardPosToControlPos(card(2)->GetTextRect().center());
    QMouseEvent move2(QEvent::MouseMove, QPointF(over), board->viewport()->mapToGlobal(QPointF(over)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(board->viewport(), &move2);
    EXPECT_FALSE(board->InsertIndicator()->isVisible());
    QTest::mouseRelease(board->viewport(), Qt::LeftButton, Qt::NoModifier, over);
    EXPECT_FALSE(reported);
    EXPECT_EQ(board->CardList().first(), a);
}

TEST_F(BoardFixture, ScrollIntoViewOnlyWhenOutsideAndByOverflowPlusMargin)
{
    board->setFrameShape(QFrame::NoFrame);
    board->resize(400, 300);
    board->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    board->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    board->setSceneRect(0, 0, 2000, 2000);
    QApplication::processEvents();
    QGraphicsRectItem* inside = board->scene()->addRect(10, 10, 50, 50, QPen(Qt::NoPen));
    QGraphicsRectItem* below = board->scene()->addRect(10, 280, 50, 50, QPen(Qt::NoPen)); // bottom 30 px under the view
    const int v0 = board->verticalScrollBar()->value();
    board->ScrollIntoView(inside, true, true, 10, 10);
    EXPECT_EQ(board->verticalScrollBar()->value(), v0);
    board->ScrollIntoView(below, true, true, 10, 10);
    EXPECT_EQ(board->verticalScrollBar()->value(), v0 + 40);
    EXPECT_THROW(board->GetCardText(inside), EAppBaseException);
}
