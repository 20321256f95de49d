#pragma once

// Cell text with a small inline markup: <B> <I> <U> <S> and their closing tags, <BR>, <FONT SIZE=n>,
// <FONT FAMILY=name>, <FONT COLOR=c>, <COLOUR=c> (background) and their closing tags. Characters are
// laid out one by one and wrap per character. Drawing goes through ITaggedTextCanvas so that tests
// can record what is drawn.

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QString>

#include <optional>

class QPainter;
class QPalette;

/// A colour as stored by the program: red + green*256 + blue*65536, or one of the special values.
using TColor = qint32;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

namespace QzColors {
/// The colour of a cl* name (any case, "clRed" or "CLRED"); nullopt for an unknown name.
std::optional<TColor> ColorByName(const QString& name);
/// The colour to paint; invalid for clNone. System colours (clWindow ...) come from `palette`.
QColor ToQColor(TColor color, const QPalette* palette = nullptr);
TColor FromQColor(const QColor& color);
} // namespace QzColors

/// Where tagged text is drawn; coordinates are those of the drawing target.
class ITaggedTextCanvas
{
public:
    virtual ~ITaggedTextCanvas() = default;
    virtual QFont Font() const = 0;
    virtual void SetFont(const QFont& font) = 0;
    virtual TColor FontColor() const = 0;
    virtual void SetFontColor(TColor color) = 0;
    virtual TColor BrushColor() const = 0;
    virtual void SetBrushColor(TColor color) = 0;
    /// The advance of one character in the current font.
    virtual int CharWidth(QChar c) = 0;
    /// The height of the text in the current font.
    virtual int TextHeight(const QString& text) = 0;
    /// Writes one character with its top-left corner at (x, y), without background.
    virtual void DrawChar(int x, int y, QChar c) = 0;
};

/// The canvas over a QPainter (the font colour is the pen colour).
class TQzPainterTextCanvas : public ITaggedTextCanvas
{
public:
    explicit TQzPainterTextCanvas(QPainter* painter, TColor brushColor = clNone);
    QFont Font() const override;
    void SetFont(const QFont& font) override;
    TColor FontColor() const override;
    void SetFontColor(TColor color) override;
    TColor BrushColor() const override { return FBrush; }
    void SetBrushColor(TColor color) override { FBrush = color; }
    int CharWidth(QChar c) override;
    int TextHeight(const QString& text) override;
    void DrawChar(int x, int y, QChar c) override;

private:
    QPainter* FPainter;
    QFontMetrics FMetrics;
    TColor FBrush;
};

/// The colour of a tag value: "" gives black; "CL..." a named colour; "#RRGGBB"; else a decimal
/// number or "$" and hexadecimal digits (0 when not a number). nullopt for an unknown name or a
/// malformed "#" value.
std::optional<TColor> ParseTagColor(const QString& value);

/// Draws `text` into `rect` and returns the x just after the last character. Vertically centred
/// text is one line in the middle of the rectangle; otherwise lines start 2 pixels below the top and
/// a line that would reach the bottom is not drawn (its characters still advance x).
int DrawTaggedText(const QRect& rect, ITaggedTextCanvas& canvas, const QString& text, bool centerVertically);
