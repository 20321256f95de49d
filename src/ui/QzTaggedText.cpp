/*
 * Draws text with inline markup one character at a time, and converts between the program's
 * integer colours and QColor. DrawTaggedText walks the string once: a tag changes the font or
 * colours of the canvas, and other characters are measured, wrapped and drawn with what the canvas
 * holds at that moment. Colour values in tags go through ParseTagColor, and the painter canvas
 * turns the result into a pen colour with QzColors::ToQColor. The canvas is shared state, so
 * changes made by tags left open remain on it after the call.
 */
#include "ui/QzTaggedText.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPalette>

namespace {

// System colours carry the high byte 0xFF and the index of a palette role in the low byte.
constexpr TColor kSystem = static_cast<TColor>(0xFF000000);
constexpr TColor clScrollBar = kSystem | 0, clBackground = kSystem | 1, clActiveCaption = kSystem | 2,
                 clWindow = kSystem | 5, clWindowText = kSystem | 8, clBtnFace = kSystem | 15,
                 clHighlight = kSystem | 13, clHighlightText = kSystem | 14, clBtnShadow = kSystem | 16,
                 clGrayText = kSystem | 17, clBtnText = kSystem | 18, clInfoText = kSystem | 23,
                 clInfoBk = kSystem | 24, clHotLight = kSystem | 26;

// Keys are in upper case because ColorByName upper-cases its argument; a key with a small letter
// would not be found. Values have red in the low byte, so CLBLUE is 0xFF0000.
const QHash<QString, TColor>& colorNames()
{
    static const QHash<QString, TColor> names = {
        {QStringLiteral("CLBLACK"), 0x000000},
        {QStringLiteral("CLMAROON"), 0x000080},
        {QStringLiteral("CLGREEN"), 0x008000},
        {QStringLiteral("CLOLIVE"), 0x008080},
        {QStringLiteral("CLNAVY"), 0x800000},
        {QStringLiteral("CLPURPLE"), 0x800080},
        {QStringLiteral("CLTEAL"), 0x808000},
        {QStringLiteral("CLGRAY"), 0x808080},
        {QStringLiteral("CLSILVER"), 0xC0C0C0},
        {QStringLiteral("CLRED"), 0x0000FF},
        {QStringLiteral("CLLIME"), 0x00FF00},
        {QStringLiteral("CLYELLOW"), 0x00FFFF},
        {QStringLiteral("CLBLUE"), 0xFF0000},
        {QStringLiteral("CLFUCHSIA"), 0xFF00FF},
        {QStringLiteral("CLAQUA"), 0xFFFF00},
        {QStringLiteral("CLLTGRAY"), 0xC0C0C0},
        {QStringLiteral("CLDKGRAY"), 0x808080},
        {QStringLiteral("CLWHITE"), 0xFFFFFF},
        {QStringLiteral("CLMONEYGREEN"), 0xC0DCC0},
        {QStringLiteral("CLSKYBLUE"), 0xF0CAA6},
        {QStringLiteral("CLCREAM"), 0xF0FBFF},
        {QStringLiteral("CLMEDGRAY"), 0xA4A0A0},
        {QStringLiteral("CLNONE"), clNone},
        {QStringLiteral("CLDEFAULT"), clDefault},
        {QStringLiteral("CLSCROLLBAR"), clScrollBar},
        {QStringLiteral("CLBACKGROUND"), clBackground},
        {QStringLiteral("CLACTIVECAPTION"), clActiveCaption},
        {QStringLiteral("CLWINDOW"), clWindow},
        {QStringLiteral("CLWINDOWTEXT"), clWindowText},
        {QStringLiteral("CLBTNFACE"), clBtnFace},
        {QStringLiteral("CLHIGHLIGHT"), clHighlight},
        {QStringLiteral("CLHIGHLIGHTTEXT"), clHighlightText},
        {QStringLiteral("CLBTNSHADOW"), clBtnShadow},
        {QStringLiteral("CLGRAYTEXT"), clGrayText},
        {QStringLiteral("CLBTNTEXT"), clBtnText},
        {QStringLiteral("CLINFOTEXT"), clInfoText},
        {QStringLiteral("CLINFOBK"), clInfoBk},
        {QStringLiteral("CLHOTLIGHT"), clHotLight},
    };
    return names;
}

int hexPair(const QString& s, int at)
{
    bool ok = false;
    const int v = s.mid(at, 2).toInt(&ok, 16);
    // mid() returns fewer than two characters at the end of the string, so the length is checked
    // as well as the conversion.
    return ok && s.mid(at, 2).size() == 2 ? v : -1;
}

} // namespace

namespace QzColors {

std::optional<TColor> ColorByName(const QString& name)
{
    const auto it = colorNames().constFind(name.toUpper());
    if (it == colorNames().constEnd())
        return std::nullopt;
    return *it;
}

// clNone and clDefault have the high bytes 0x1F and 0x20, so neither passes the system-colour
// test. Both give an invalid QColor, which SetFontColor takes as a request to leave the pen alone.
QColor ToQColor(TColor color, const QPalette* palette)
{
    if (color == clNone)
        return QColor();
    if ((color & kSystem) == kSystem) {
        const QPalette pal = palette ? *palette : QApplication::palette();
        switch (color) {
        case clWindow: return pal.color(QPalette::Base);
        case clWindowText: return pal.color(QPalette::Text);
        case clBtnFace: return pal.color(QPalette::Button);
        case clBtnText: return pal.color(QPalette::ButtonText);
        case clHighlight: return pal.color(QPalette::Highlight);
        case clHighlightText: return pal.color(QPalette::HighlightedText);
        case clGrayText: return pal.color(QPalette::Disabled, QPalette::Text);
        case clBtnShadow: return pal.color(QPalette::Dark);
        case clInfoText: return pal.color(QPalette::ToolTipText);
        case clInfoBk: return pal.color(QPalette::ToolTipBase);
        case clHotLight: return pal.color(QPalette::Link);
        // clScrollBar, clBackground and clActiveCaption have no case of their own and get the
        // window colour.
        default: return pal.color(QPalette::Window);
        }
    }
    if (color == clDefault)
        return QColor();
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// Alpha is dropped. An invalid colour becomes clNone, so clNone survives a trip through ToQColor
// and back.
TColor FromQColor(const QColor& color)
{
    if (!color.isValid())
        return clNone;
    return color.red() + color.green() * 256 + color.blue() * 65536;
}

} // namespace QzColors

// Failures differ for DrawTaggedText: nullopt leaves the current colour as it is, while text that
// is not a number gives 0, which is applied as black.
std::optional<TColor> ParseTagColor(const QString& value)
{
    if (value.isEmpty())
        return clBlack;
    if (value.size() >= 2 && value.left(2).compare(QLatin1String("CL"), Qt::CaseInsensitive) == 0)
        return QzColors::ColorByName(value);
    if (!value.startsWith(u'#')) {
        bool ok = false;
        // Parsed as 64 bits because a system colour written without a sign does not fit in 32
        // signed bits: "$FF000005" reads as 4278190085, and the cast then gives clWindow.
        qint64 v = value.startsWith(u'$') ? value.mid(1).toLongLong(&ok, 16) : value.toLongLong(&ok, 10);
        return ok ? static_cast<TColor>(v) : 0;
    }
    if (value.size() != 7)
        return std::nullopt;
    const int r = hexPair(value, 1), g = hexPair(value, 3), b = hexPair(value, 5);
    if (r < 0 || g < 0 || b < 0)
        return std::nullopt;
    // For "#FF8000" the pairs are 255, 128 and 0, which gives 255 + 32768 + 0 = 33023.
    return r + g * 256 + b * 65536;
}

TQzPainterTextCanvas::TQzPainterTextCanvas(QPainter* painter, TColor brushColor)
    : FPainter(painter), FMetrics(painter->font(), painter->device()), FBrush(brushColor)
{}

QFont TQzPainterTextCanvas::Font() const
{
    return FPainter->font();
}

void TQzPainterTextCanvas::SetFont(const QFont& font)
{
    FPainter->setFont(font);
    // The metrics belong to one font; left as they were, CharWidth and DrawChar would go on
    // measuring with the previous one.
    FMetrics = QFontMetrics(font, FPainter->device());
}

// Gives the resolved pen colour: after SetFontColor(clWindowText) it returns the palette's red,
// green and blue, not the system value.
TColor TQzPainterTextCanvas::FontColor() const
{
    return QzColors::FromQColor(FPainter->pen().color());
}

void TQzPainterTextCanvas::SetFontColor(TColor color)
{
    const QColor c = QzColors::ToQColor(color);
    if (c.isValid())
        FPainter->setPen(c);
}

int TQzPainterTextCanvas::CharWidth(QChar c)
{
    return FMetrics.horizontalAdvance(c);
}

int TQzPainterTextCanvas::TextHeight(const QString&)
{
    return FMetrics.height();
}

void TQzPainterTextCanvas::DrawChar(int x, int y, QChar c)
{
    // drawText takes y as the baseline, whereas callers pass the top of the character; adding the
    // ascent converts between them.
    FPainter->drawText(QPoint(x, y + FMetrics.ascent()), QString(c));
}

namespace {

// The values that closing tags go back to, one slot per property and not a stack. With size 12
// opened and size 20 inside it, both closing tags return to 12.
struct TagState
{
    ITaggedTextCanvas& canvas;
    int savedSize;
    QString savedFamily;
    TColor savedFontColor;
    TColor savedBrush;

    void setStyle(QChar which, bool on)
    {
        QFont f = canvas.Font();
        switch (which.unicode()) {
        case 'B': f.setBold(on); break;
        case 'I': f.setItalic(on); break;
        case 'U': f.setUnderline(on); break;
        case 'S': f.setStrikeOut(on); break;
        default: return;
        }
        canvas.SetFont(f);
    }

    void setSize(int points)
    {
        QFont f = canvas.Font();
        f.setPointSize(points);
        canvas.SetFont(f);
    }

    void setFamily(const QString& family)
    {
        QFont f = canvas.Font();
        f.setFamily(family);
        canvas.SetFont(f);
    }
};

int pointSizeOf(const QFont& f)
{
    return f.pointSize() > 0 ? f.pointSize() : qRound(f.pointSizeF());
}

} // namespace

int DrawTaggedText(const QRect& rect, ITaggedTextCanvas& canvas, const QString& text, bool centerVertically)
{
    const QFont entryFont = canvas.Font();
    TagState st{canvas, pointSizeOf(entryFont), entryFont.family(), canvas.FontColor(), canvas.BrushColor()};
    // Measured once in the entry font, so the line step stays the same when a tag changes the
    // size.
    const int lineHeight = canvas.TextHeight(QStringLiteral("Ag"));
    const int left = rect.left();
    const int right = rect.left() + rect.width(); // exclusive, as the cell's right edge
    const int bottom = rect.top() + rect.height();
    int x = left;
    // With top 100, height 30 and a line height of 16, centred text starts at (30 - 16) / 2 + 100
    // = 107.
    int y = centerVertically ? (rect.height() - lineHeight) / 2 + rect.top() : rect.top() + 2;

    const int n = static_cast<int>(text.size());
    int i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u'<') {
            if (i == n - 1)
                break;
            const int close = text.indexOf(u'>', i + 1);
            // Without a closing bracket the rest of the text is taken as the tag; i then becomes n
            // + 1 and the loop ends.
            const int end = close < 0 ? n : close;
            // Upper-casing makes tags case-insensitive. It covers the value too, so a font family
            // or colour name is passed on in capitals.
            const QString tag = text.mid(i + 1, end - i - 1).toUpper();
            i = end + 1;
            if (tag.size() == 1 && QStringLiteral("BIUS").contains(tag.at(0))) {
                st.setStyle(tag.at(0), true);
            } else if (tag.size() == 2 && tag.at(0) == u'/' && QStringLiteral("BIUS").contains(tag.at(1))) {
                st.setStyle(tag.at(1), false);
            } else if (tag == QLatin1String("BR")) {
                x = left;
                y += lineHeight;
            } else if (tag == QLatin1String("/FONT SIZE")) {
                st.setSize(st.savedSize);
            } else if (tag == QLatin1String("/FONT FAMILY")) {
                st.setFamily(st.savedFamily);
            } else if (tag == QLatin1String("/FONT COLOR")) {
                canvas.SetFontColor(st.savedFontColor);
            } else if (tag == QLatin1String("/COLOUR")) {
                canvas.SetBrushColor(st.savedBrush);
            } else {
                // What is left needs a value: a tag without "=", with nothing after it or with an
                // unknown name has no effect, and its text is not drawn.
                const int eq = tag.indexOf(u'=');
                const QString name = eq < 0 ? tag : tag.left(eq);
                const QString value = eq < 0 ? QString() : tag.mid(eq + 1);
                if (eq >= 0 && !value.isEmpty()) {
                    if (name == QLatin1String("FONT SIZE")) {
                        const int current = pointSizeOf(canvas.Font());
                        st.savedSize = current;
                        bool ok = false;
                        const int v = value.toInt(&ok);
                        st.setSize(ok && v > 0 ? v : current);
                    } else if (name == QLatin1String("FONT FAMILY")) {
                        st.savedFamily = canvas.Font().family();
                        st.setFamily(value);
                    } else if (name == QLatin1String("FONT COLOR")) {
                        st.savedFontColor = canvas.FontColor();
                        if (auto col = ParseTagColor(value))
                            canvas.SetFontColor(*col);
                    } else if (name == QLatin1String("COLOUR")) {
                        st.savedBrush = canvas.BrushColor();
                        if (auto col = ParseTagColor(value))
                            canvas.SetBrushColor(*col);
                    }
                }
            }
            continue;
        }
        ++i;
        // Control characters, line feeds and tabs among them, are dropped; a new line comes from a
        // BR tag or from wrapping.
        if (c.unicode() < 0x20)
            continue;
        const int w = canvas.CharWidth(c);
        // With left 0, width 100, x at 95 and a character 8 wide, 103 is past the edge and the
        // character moves to the next line.
        if (x + w > right) {
            x = left;
            y += lineHeight;
        }
        // Spaces at the start of a line do not advance x, so text wrapped at a space still begins
        // at the left edge.
        if (c == u' ' && x == left)
            continue;
        // With top 0, height 40 and a line height of 18, uncentred lines start at 2, 20 and 38.
        // The first two end at 20 and 38 and are drawn; the third would end at 56 and is not.
        if (centerVertically || y + lineHeight < bottom)
            canvas.DrawChar(x, y, c);
        x += w;
    }
    // Belongs to the last line only; after a wrap it does not tell how wide the lines above were.
    return x;
}
