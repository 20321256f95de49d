/*
 * Checks the clickable path label in two layers: static functions that lay out items and classify
 * delimiters, and a live widget that turns a point or an index back into a path. The layout takes
 * the measuring function as a parameter, so its numbers can be exact and do not depend on
 * installed fonts. The widget tests set the delimiter and caption first, then read Items() for the
 * rectangles to point at. Hovering, clicking and leaving are then played through in that order,
 * since each step starts from the state the last one left.
 */
#include "ui/NavPathLabel.h"

#include <QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {
/// Ten pixels a character.
int measure(const QString& s)
{
    return static_cast<int>(s.size()) * 10;
}
// Left edges are enough to check order, gaps and alignment together, since the widths are known
// from measure().
QList<int> lefts(const QList<TNavPathItem>& items)
{
    QList<int> out;
    for (const TNavPathItem& i : items)
        out << i.Rect.left();
    return out;
}
} // namespace

TEST(TNavPathLabel, LaysOutItemsByAlignmentAndReadingOrder)
{
    const QRect client(0, 0, 200, 20);
    // "ab", "cde", "f": widths 20, 30, 10 with 5 between; total 70
    auto items = TNavPathLabel::LayoutPathItems("ab/cde/f", "/", 5, client, Qt::AlignLeft, false, measure);
    ASSERT_EQ(items.size(), 3);
    // Each item starts after the previous width plus the gap: 0, then 0 + 20 + 5 = 25, then 25 +
    // 30 + 5 = 60.
    EXPECT_EQ(lefts(items), (QList<int>{0, 25, 60}));
    EXPECT_EQ(items[1].Rect.width(), 30);
    // Right alignment shifts the same layout by the free space, 200 - 70 = 130; centring shifts it
    // by half of that, 65.
    EXPECT_EQ(lefts(TNavPathLabel::LayoutPathItems("ab/cde/f", "/", 5, client, Qt::AlignRight, false, measure)),
              (QList<int>{130, 155, 190}));
    EXPECT_EQ(lefts(TNavPathLabel::LayoutPathItems("ab/cde/f", "/", 5, client, Qt::AlignHCenter, false, measure)),
              (QList<int>{65, 90, 125}));
    // right to left: the first item at the right edge
    auto rtl = TNavPathLabel::LayoutPathItems("ab/cde/f", "/", 5, client, Qt::AlignLeft, true, measure);
    // QRect::right() is left + width - 1, so an item of width 20 at 180 ends at 199, the last
    // column of the client.
    EXPECT_EQ(rtl[0].Rect.right(), 199);
    // Going leftwards, each left edge is the previous one minus the gap and the item's own width:
    // 180, 180 - 5 - 30 = 145, 145 - 5 - 10 = 130.
    EXPECT_EQ(lefts(rtl), (QList<int>{180, 145, 130}));
    // The centred block covers 65 to 135, and the first item takes its right end: 135 - 20 = 115,
    // then 80, then 65.
    EXPECT_EQ(lefts(TNavPathLabel::LayoutPathItems("ab/cde/f", "/", 5, client, Qt::AlignHCenter, true, measure)),
              (QList<int>{115, 80, 65}));

    // a leading delimiter gives an empty first item; a trailing one no empty last item
    auto lead = TNavPathLabel::LayoutPathItems("/home/me/", "/", 5, client, Qt::AlignLeft, false, measure);
    ASSERT_EQ(lead.size(), 3);
    EXPECT_EQ(lead[0].Text, "");
    EXPECT_EQ(lead[2].Text, "me");
    // An empty delimiter gives no items at all; the caption as a whole is handled by the path
    // getters.
    EXPECT_TRUE(TNavPathLabel::LayoutPathItems("a/b", "", 5, client, Qt::AlignLeft, false, measure).isEmpty());
}

TEST(TNavPathLabel, DelimiterKinds)
{
    QString glyph;
    // Blanks and case around the letter do not matter for the arrow, but a text delimiter keeps
    // its blanks in the glyph.
    EXPECT_EQ(TNavPathLabel::DelimiterKind("  a  ", false), TNavPathLabel::TDelimKind::Arrow);
    EXPECT_EQ(TNavPathLabel::DelimiterKind(" A ", false), TNavPathLabel::TDelimKind::Arrow);
    EXPECT_EQ(TNavPathLabel::DelimiterKind(" > ", false, &glyph), TNavPathLabel::TDelimKind::Text);
    EXPECT_EQ(glyph, " > ");
    // With the second argument true the guillemet is mirrored, and its surrounding blanks are
    // dropped from the glyph.
    EXPECT_EQ(TNavPathLabel::DelimiterKind(QStringLiteral(" \u00BB "), true, &glyph),
              TNavPathLabel::TDelimKind::Guillemet);
    EXPECT_EQ(glyph, QStringLiteral("\u00AB"));
    TNavPathLabel::DelimiterKind(QStringLiteral("\u2039"), true, &glyph);
    EXPECT_EQ(glyph, QStringLiteral("\u203A"));
}

TEST(TNavPathLabel, PathsOfItemsKeepTheTrailingDelimiter)
{
    TNavPathLabel label;
    label.resize(400, 24);
    label.SetPathDelimiter("/");
    label.SetCaption("home/me/Book.docx");
    ASSERT_EQ(label.Items().size(), 3);
    EXPECT_EQ(label.GetPathAtIndex(1), "home/me/");
    // The last path ends with a delimiter too, although the caption has none there; an index past
    // the end gives an empty string.
    EXPECT_EQ(label.GetPathAtIndex(2), "home/me/Book.docx/");
    EXPECT_EQ(label.GetPathAtIndex(3), "");
    EXPECT_EQ(label.GetPathItemAtIndex(1), "me");
    const QRect r = label.Items()[1].Rect;
    EXPECT_EQ(label.GetPathAtXY(r.center().x(), r.center().y()), "home/me/");
    EXPECT_EQ(label.GetPathAtXY(399, 5), "");
    // Without a delimiter there is nothing to split, so even index 5 returns the whole caption.
    label.SetPathDelimiter("");
    EXPECT_EQ(label.GetPathAtIndex(5), "home/me/Book.docx");
    EXPECT_EQ(label.GetPathItemAtIndex(0), "home/me/Book.docx");
}

TEST(TNavPathLabel, ClickReportsThePathAndLeavingRestoresTheCursor)
{
    TNavPathLabel label;
    label.resize(400, 24);
    label.SetPathDelimiter("/");
    label.SetCaption("home/me/Book.docx");
    // A cursor other than the default shows that leaving restores the widget's own cursor and does
    // not just reset it to the arrow.
    label.setCursor(Qt::IBeamCursor);
    label.show();
    QSignalSpy spy(&label, &TNavPathLabel::pathClicked);
    const QRect item = label.Items()[1].Rect;
    // The pointer comes from beside the item: one already there (left by an earlier run of this test
    // in the process) would not move, and nothing would be hovered.
    QTest::mouseMove(&label, QPoint(399, 5));
    QTest::mouseMove(&label, item.center());
    EXPECT_EQ(label.HoverPathIndex(), 1);
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(&label, Qt::RightButton, {}, item.center());
    EXPECT_EQ(spy.count(), 0);
    QTest::mouseClick(&label, Qt::LeftButton, {}, item.center());
    // The click is reported on the next turn of the event loop, after the press is delivered.
    ASSERT_TRUE(spy.count() == 1 || spy.wait(60000));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toString(), "home/me/");
    EXPECT_EQ(spy[0][1].toRect(), item);

    // A hand-made Leave event sent directly takes effect before the next line, with no need to
    // move the pointer out of the window.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&label, &leave);
    EXPECT_EQ(label.HoverPathIndex(), -1);
    EXPECT_EQ(label.cursor().shape(), Qt::IBeamCursor);
}
