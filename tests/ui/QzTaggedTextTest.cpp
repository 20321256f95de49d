/*
 * Checks the tagged text drawer through a canvas that records characters instead of painting them,
 * so text, positions, fonts and colours can be compared exactly. Expected positions are computed
 * from the same font metrics the canvas measures with, so they hold for whatever font the platform
 * supplies. The colour parser is checked by a table of values, and a last test draws through a
 * real painter onto an image. Fonts need a QGuiApplication to exist before the tests run.
 */
#include "ui/QzTaggedText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Records every character drawn, with the font and colours in force.
class RecordingCanvas : public ITaggedTextCanvas
{
public:
    // A snapshot per character: the canvas state moves on with the next tag, so it is copied at
    // the moment of drawing.
    struct Char
    {
        int x, y;
        QChar c;
        QFont font;
        TColor color;
        TColor brush;
    };
    // Kept in call order and never cleared, so an index here is also the index in text().
    QList<Char> drawn;
    QFont font = QFont(QStringLiteral("DejaVu Sans"), 10);
    TColor color = 0x111111;
    TColor brush = 0xFFFFFF;

    QFont Font() const override { return font; }
    void SetFont(const QFont& f) override { font = f; }
    TColor FontColor() const override { return color; }
    void SetFontColor(TColor c) override { color = c; }
    TColor BrushColor() const override { return brush; }
    void SetBrushColor(TColor c) override { brush = c; }
    // Measures with the font now in force, so a size tag also changes the advances after it.
    int CharWidth(QChar c) override { return QFontMetrics(font).horizontalAdvance(c); }
    int TextHeight(const QString&) override { return QFontMetrics(font).height(); }
    void DrawChar(int x, int y, QChar c) override { drawn << Char{x, y, c, font, color, brush}; }

    QString text() const
    {
        QString s;
        for (const Char& ch : drawn)
            s += ch.c;
        return s;
    }
};

// The left edge is 10, not 0, so a returned x that left out the start would show up.
const QRect wide(10, 0, 2000, 40);

TEST(DrawTaggedText, StylesApplyOnlyBetweenTheirTags)
{
    RecordingCanvas c;
    DrawTaggedText(wide, c, QStringLiteral("a<B>b</B>c<i>d</I>"), true);
    // An assertion rather than an expectation: the indexing below would run past the list if
    // characters were missing.
    ASSERT_EQ(c.text(), QStringLiteral("abcd"));
    EXPECT_FALSE(c.drawn[0].font.bold());
    EXPECT_TRUE(c.drawn[1].font.bold());
    EXPECT_FALSE(c.drawn[2].font.bold());
    EXPECT_TRUE(c.drawn[3].font.italic());
}

TEST(DrawTaggedText, FontSizeFamilyAndColourTags)
{
    RecordingCanvas c;
    DrawTaggedText(wide, c,
                   QStringLiteral("a<FONT SIZE=14>b</FONT SIZE>c<FONT SIZE = 20>d<FONT COLOR=#FF0000>e</FONT COLOR>"
                                  "<font color=clNavy>f<COLOUR=$00FF00>g</COLOUR>h<FONT FAMILY=DejaVu Serif>i"),
                   true);
    ASSERT_EQ(c.text(), QStringLiteral("abcdefghi"));
    EXPECT_EQ(c.drawn[0].font.pointSize(), 10);
    EXPECT_EQ(c.drawn[1].font.pointSize(), 14);
    EXPECT_EQ(c.drawn[2].font.pointSize(), 10);
    EXPECT_EQ(c.drawn[3].font.pointSize(), 10); // "FONT SIZE " carries a blank: ignored
    EXPECT_EQ(c.drawn[4].color, 255);           // #FF0000 is red: 255
    // TColor keeps blue in the high byte and red in the low one, so navy is 0x800000.
    EXPECT_EQ(c.drawn[5].color, 0x800000);      // clNavy
    EXPECT_EQ(c.drawn[6].brush, 0x00FF00);
    // The closing tag brings back the brush in force before it, here the canvas's initial white.
    EXPECT_EQ(c.drawn[7].brush, 0xFFFFFF);
    EXPECT_EQ(c.drawn[8].font.family().toUpper(), QStringLiteral("DEJAVU SERIF"));
}

TEST(DrawTaggedText, ReturnsTheSumOfAdvancesAndStopsAtATrailingLessThan)
{
    RecordingCanvas c;
    const QFontMetrics fm(c.font);
    const int x = DrawTaggedText(wide, c, QStringLiteral("ab&amp;>\tc<"), true);
    EXPECT_EQ(c.text(), QStringLiteral("ab&amp;>c")); // entities stay, tabs are dropped
    int sum = wide.left();
    for (QChar ch : QStringLiteral("ab&amp;>c"))
        sum += fm.horizontalAdvance(ch);
    EXPECT_EQ(x, sum);
}

TEST(DrawTaggedText, WrapsPerCharacterAndDropsLeadingBlanks)
{
    RecordingCanvas c;
    const QFontMetrics fm(c.font);
    const int w = fm.horizontalAdvance(u'x');
    const QRect narrow(0, 0, 3 * w, 200);
    // Three x fill the first line, two go on the second, and BR puts the last on the third, so
    // drawn[3] and drawn[5] start lines.
    DrawTaggedText(narrow, c, QStringLiteral(" xxx xx<BR> x"), false);
    ASSERT_EQ(c.text(), QStringLiteral("xxxxxx"));
    const int line = fm.height();
    EXPECT_EQ(c.drawn[0].x, 0);
    EXPECT_EQ(c.drawn[0].y, 2);
    EXPECT_EQ(c.drawn[3].x, 0); // the blank after the wrap was dropped
    EXPECT_EQ(c.drawn[3].y, 2 + line);
    EXPECT_EQ(c.drawn[5].x, 0); // after BR, the leading blank is dropped too
    EXPECT_EQ(c.drawn[5].y, 2 + 2 * line);
}

TEST(DrawTaggedText, WithoutCentringALineReachingTheBottomIsNotDrawnButAdvances)
{
    RecordingCanvas c;
    const QFontMetrics fm(c.font);
    const QRect shallow(0, 0, 500, fm.height() + 1); // 2 + height reaches the bottom
    const int x = DrawTaggedText(shallow, c, QStringLiteral("ab"), false);
    EXPECT_TRUE(c.drawn.isEmpty());
    EXPECT_EQ(x, fm.horizontalAdvance(u'a') + fm.horizontalAdvance(u'b'));
    RecordingCanvas centred;
    DrawTaggedText(shallow, centred, QStringLiteral("ab"), true);
    EXPECT_EQ(centred.drawn.size(), 2);
}

TEST(ParseTagColor, Rules)
{
    struct Case
    {
        QString value;
        // No value means the text was refused; 0 is a result of its own, given for an empty text
        // and for "red".
        std::optional<TColor> result;
    };
    const Case cases[] = {
        {"", 0},
        {"#FF0000", 255},
        {"#00FF00", 0xFF00},
        {"#0000FF", 0xFF0000},
        {"#12345G", std::nullopt},
        {"#123", std::nullopt},
        {"CLRED", 0x0000FF},
        {"clWhite", 0xFFFFFF},
        {"CLNOSUCH", std::nullopt},
        {"255", 255},
        {"$FF00", 0xFF00},
        {"red", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseTagColor(c.value), c.result) << c.value.toStdString();
}

TEST(TQzPainterTextCanvas, DrawsRedPixels)
{
    QImage img(80, 24, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 14, QFont::Bold));
    // The pen starts black, so red pixels can only come from the tag.
    p.setPen(Qt::black);
    TQzPainterTextCanvas canvas(&p);
    DrawTaggedText(img.rect(), canvas, QStringLiteral("<FONT COLOR=#FF0000>MM"), true);
    p.end();
    int red = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == QColor(255, 0, 0))
                ++red;
    // A low bound, not an exact count: antialiased edges are not pure red and glyph shapes vary by
    // platform.
    EXPECT_GT(red, 10);
}

} // namespace
