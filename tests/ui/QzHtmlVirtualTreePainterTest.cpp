/*
 * Checks how tree cells are drawn from HTML snippets: a support object supplies the snippet, the
 * painter hooks into the tree's OnDrawText, and a renderer parses, lays out and draws. Drawing
 * goes to an image, so pixels can be read back. The painter takes over a handler that is already
 * set, so the fixture installs its recording handler before a painter is made and expects it back
 * once the painter is gone. The renderer is also tested alone for its parse and layout caches, its
 * wrapping and its image lookup.
 */
#include "TreeFixture.h"

#include "ui/QzHtmlVirtualTreePainter.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Returns whatever html and handled are set to, for any node and column, and records whether the
// caller wanted to measure or to draw.
struct FakeSupport : IHtmlTreePainterSupport
{
    QString html;
    bool handled = false;
    QList<bool> measuringCalls;
    QString GetHtmlForCell(PVirtualNode, int, bool& h, bool forMeasuring) override
    {
        measuringCalls << forMeasuring;
        h = handled;
        return html;
    }
};

// What the handler that was set before the painter got to see: the incoming DefaultDraw value and
// the cell rectangle.
struct PreviousCall
{
    bool defaultDrawIn;
    QRect rect;
};

struct PainterFixture : TreeFixture
{
    FakeSupport support;
    QList<PreviousCall> previous;
    QImage img{300, 40, QImage::Format_RGB32};
    QPainter painter;

    PainterFixture()
    {
        buildOutline();
        // This must be set before a test creates its painter, since the painter can only call and
        // later restore a handler it found on the tree.
        tree->OnDrawText = [this](TQzStringTree*, QPainter*, PVirtualNode, int, const QString&, const QRect& r,
                                  bool& defaultDraw) {
            previous << PreviousCall{defaultDraw, r};
        };
        img.fill(Qt::white);
        painter.begin(&img);
        painter.setPen(Qt::black);
    }
    ~PainterFixture() { painter.end(); }

    // Calls the painter's event handler directly, without a paint event. DefaultDraw starts as
    // false, so a true result must have been set by the painter.
    bool draw(TQzHtmlVirtualTreePainter& p, const QRect& rect = QRect(0, 0, 200, 30))
    {
        bool defaultDraw = false;
        p.EventHandler_TreeOnDrawText(tree.get(), &painter, n("Docs"), 0, QStringLiteral("Docs"), rect, defaultDraw);
        return defaultDraw;
    }
};

TEST(TQzHtmlVirtualTreePainter, PreviousHandlerRunsOnceUnlessHandled)
{
    struct Case
    {
        QString html;
        bool handled;
        bool defaultDraw;
        int previousCalls;
    };
    const Case cases[] = {
        {"", false, true, 1},             // no snippet: normal drawing, previous handler runs
        {"", true, true, 0},              // an empty snippet marked handled skips the previous handler
        {"<b>Docs</b>", false, false, 1}, // drawn, not handled: both, with DefaultDraw false
        {"<b>Docs</b>", true, false, 0},  // drawn and handled
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps the recorded calls apart. It is declared before the
        // painter, so the painter is destroyed first, while the tree still exists to get its
        // handler back.
        PainterFixture f;
        TQzHtmlVirtualTreePainter painter(f.tree.get(), &f.support, QString());
        f.support.html = c.html;
        f.support.handled = c.handled;
        EXPECT_EQ(f.draw(painter), c.defaultDraw) << c.html.toStdString();
        ASSERT_EQ(f.previous.size(), c.previousCalls) << c.html.toStdString();
        if (c.previousCalls) {
            // The previous handler sees the value the painter has decided on, not the one passed
            // in.
            EXPECT_EQ(f.previous[0].defaultDrawIn, c.defaultDraw);
        }
    }
}

// Fails at the drawing step, after the snippet has been fetched and parsed, to reach the painter's
// fallback.
class ThrowingRenderer : public TQzHclHtmlRenderer
{
public:
    void DrawParsedHtml(QPainter*, const QRect&) override { throw std::runtime_error("broken snippet"); }
};

TEST(TQzHtmlVirtualTreePainter, AFailingSnippetFallsBackToPlainText)
{
    PainterFixture f;
    f.support.html = QStringLiteral("<b>x</b>");
    f.support.handled = true;
    // The painter takes ownership of the renderer through the unique_ptr; without this argument it
    // uses one of its own.
    TQzHtmlVirtualTreePainter painter(f.tree.get(), &f.support, QString(), {}, std::make_unique<ThrowingRenderer>());
    EXPECT_TRUE(f.draw(painter));
    ASSERT_EQ(f.previous.size(), 1); // handled was reset, so the previous handler runs
    EXPECT_TRUE(f.previous[0].defaultDrawIn);
}

TEST(TQzHtmlVirtualTreePainter, ClipsTwoPixelsBeforeTheRightEdgeAndRestoresThePreviousHandler)
{
    PainterFixture f;
    // Text and background have the same red, so a covered pixel is red whether or not it lies on a
    // letter. Sixty letters are far wider than the cell, so only the clipping can end the red
    // area.
    f.support.html =
        QStringLiteral("<span style='color:#ff0000; background-color:#ff0000'>%1</span>").arg(QString(60, u'M'));
    {
        TQzHtmlVirtualTreePainter painter(f.tree.get(), &f.support, QString());
        // The cell covers columns 0 to 99. Leaving out the last two makes 97 the last red column,
        // and 98 and 99 stay white.
        f.draw(painter, QRect(0, 0, 100, 30));
    }
    auto red = [&](int x) { return f.img.pixelColor(x, 15) == QColor(255, 0, 0); };
    EXPECT_TRUE(red(97));
    EXPECT_FALSE(red(98));
    EXPECT_FALSE(red(99));
    EXPECT_TRUE(f.tree->OnDrawText != nullptr);
    f.previous.clear();
    bool dd = true;
    // The painter is gone by now, so this call must land in the fixture's own handler and add
    // exactly one record.
    f.tree->OnDrawText(f.tree.get(), &f.painter, f.n("Docs"), 0, QString(), QRect(), dd);
    EXPECT_EQ(f.previous.size(), 1);
}

TEST(TQzHclHtmlRenderer, ReusesTheParseOfTheSameTextAndCachesLaidOutDocuments)
{
    TQzHclHtmlRenderer r;
    r.ParseHtmlString(QStringLiteral("<b>a</b>"), true);
    r.ParseHtmlString(QStringLiteral("<b>a</b>"), true);
    EXPECT_EQ(r.ParseCount(), 1);
    // The same text with another flag is parsed again, so the flag is part of what decides on
    // reuse.
    r.ParseHtmlString(QStringLiteral("<b>a</b>"), false);
    EXPECT_EQ(r.ParseCount(), 2);

    QImage img(200, 20, QImage::Format_RGB32);
    QPainter p(&img);
    r.DrawParsedHtml(&p, QRect(0, 0, 100, 20));
    r.DrawParsedHtml(&p, QRect(0, 0, 100, 20));
    // Two draws of the same text at the same width share one layout.
    EXPECT_EQ(r.BuildCount(), 1);
    r.DrawParsedHtml(&p, QRect(0, 0, 120, 20)); // another width is another layout
    EXPECT_EQ(r.BuildCount(), 2);
    r.SetCacheCapacity(2);
    // Five different texts pass through a cache that holds two, so older layouts have to be
    // dropped on the way.
    for (int i = 0; i < 5; ++i) {
        r.ParseHtmlString(QString::number(i), true);
        r.DrawParsedHtml(&p, QRect(0, 0, 100, 20));
    }
    EXPECT_EQ(r.CachedDocuments(), 2);
    // A tag bracket counts as HTML code, an entity alone does not.
    EXPECT_TRUE(TQzBaseHtmlRenderer::ContainsHtmlCode(QStringLiteral("a<b")));
    EXPECT_FALSE(TQzBaseHtmlRenderer::ContainsHtmlCode(QStringLiteral("a &amp; b")));
}

TEST(TQzHclHtmlRenderer, MeasuresALongSnippetAsOneLine)
{
    TQzHclHtmlRenderer r;
    QFont font(QStringLiteral("DejaVu Sans"), 10);
    r.SetDefaultFont(font);
    r.ParseHtmlString(QStringLiteral("word ").repeated(60), false);
    int w = 0, h = 0;
    // The limit of 100 is far too narrow for 300 characters, yet the text stays on one line and
    // the reported width exceeds the limit.
    r.CalcCanvasSize(w, h, 100, 1000);
    EXPECT_GT(w, 400);
    EXPECT_LT(h, 2 * QFontMetrics(font).height());
    // a unitless font size is not understood as points: the snippet keeps the default size
    r.ParseHtmlString(QStringLiteral("<span style='font-size:13'>x</span>"), false);
    // The snippet and a plain "x" are measured in turn; equal heights show that the 13 had no
    // effect.
    int w13 = 0, h13 = 0;
    r.CalcCanvasSize(w13, h13, 100, 1000);
    r.ParseHtmlString(QStringLiteral("x"), false);
    int w10 = 0, h10 = 0;
    r.CalcCanvasSize(w10, h10, 100, 1000);
    EXPECT_EQ(h13, h10);
}

TEST(TQzHclHtmlRenderer, WrapsWithinTheWidthOnlyWhenAskedAndForgetsTheOneLineLayouts)
{
    TQzHclHtmlRenderer r;
    QFont font(QStringLiteral("DejaVu Sans"), 10);
    r.SetDefaultFont(font);
    const QString words = QStringLiteral("word ").repeated(60);
    r.ParseHtmlString(words, false);
    int w = 0, h = 0;
    r.CalcCanvasSize(w, h, 100, 1000);
    // Without this baseline the check below could pass with a text that had fitted into 100
    // anyway.
    ASSERT_GT(w, 400);
    // The text is not parsed again after the switch, so the wrapped size can only come out right
    // if the layout made before is no longer used.
    r.SetWordWrap(true);
    int ww = 0, wh = 0;
    r.CalcCanvasSize(ww, wh, 100, 1000);
    EXPECT_LE(ww, 100);
    EXPECT_GT(wh, 5 * QFontMetrics(font).height());
    // a paragraph that must stay on one line still does
    r.ParseHtmlString(QStringLiteral("<p style='white-space: nowrap'>%1</p>").arg(words), false);
    int nw = 0, nh = 0;
    r.CalcCanvasSize(nw, nh, 100, 1000);
    EXPECT_GT(nw, 400);
}

TEST(TQzHclHtmlRenderer, ImagesComeOnlyFromTheHandler)
{
    QStringList asked;
    // The handler gives a blue 16 x 16 image for paths under /ImageList/ and a null image for
    // others, and notes each path it is asked for.
    TQzHclHtmlRenderer r(QString(), [&](const QString& src) {
        asked << src;
        QImage img(16, 16, QImage::Format_ARGB32);
        img.fill(Qt::blue);
        return src.startsWith(QLatin1String("/ImageList/")) ? img : QImage();
    });
    r.ParseHtmlString(QStringLiteral("<img src='/ImageList/icons/3'><img src='/etc/hostname'>x"), false);
    QImage img(200, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(Qt::black);
    r.DrawParsedHtml(&p, QRect(0, 0, 200, 20));
    p.end();
    EXPECT_TRUE(asked.contains(QStringLiteral("/ImageList/icons/3")));
    // The point lies well inside the first image, which starts at the left edge and is 16 pixels
    // wide.
    EXPECT_EQ(img.pixelColor(8, 10), QColor(Qt::blue));
}

TEST(TQzHtmlVirtualTreePainter, MeasuresThroughTheFormOnlyWhenItGivesASnippet)
{
    PainterFixture f;
    TQzHtmlVirtualTreePainter painter(f.tree.get(), &f.support, QString());
    // The impossible size -5 shows whether the painter wrote to w and h: without a snippet it must
    // leave them alone.
    int w = -5, h = -5;
    painter.CalcCellCanvasSize(f.n("Docs"), 0, w, h, 100, 100);
    EXPECT_EQ(w, -5);
    EXPECT_EQ(h, -5);
    f.support.html = QStringLiteral("<b>Docs</b>");
    painter.CalcCellCanvasSize(f.n("Docs"), 0, w, h, 100, 100);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    // Both calls asked the form with the measuring flag set, including the first, which got no
    // snippet.
    EXPECT_EQ(f.support.measuringCalls, (QList<bool>{true, true}));
}

TEST(TQzModelHtmlSupport, ServesTheModelSnippetsAsHandled)
{
    TreeFixture f;
    f.buildOutline();
    // Only column 0 has a snippet, so the same node serves for both outcomes.
    f.tree->Model()->OnGetHtml = [](PVirtualNode, int c) { return c == 0 ? QStringLiteral("<b>x</b>") : QString(); };
    TQzModelHtmlSupport support(f.tree->Model());
    bool handled = false;
    EXPECT_EQ(support.GetHtmlForCell(f.n("Docs"), 0, handled, false), QStringLiteral("<b>x</b>"));
    EXPECT_TRUE(handled);
    // Reset by hand, so the last check shows that an empty snippet does not mark the cell as
    // handled.
    handled = false;
    EXPECT_TRUE(support.GetHtmlForCell(f.n("Docs"), 1, handled, false).isEmpty());
    EXPECT_FALSE(handled);
}

} // namespace
