/*
 * Lays out, paints and hit-tests a clickable path. A change of caption, delimiter, alignment,
 * hover style, size, font or direction goes through UpdatePathItems, which rebuilds FItems and
 * resets the hover index. Painting, hovering and clicking then work from those stored rectangles
 * without measuring the items again. With an empty path delimiter there are no items, and the
 * caption is painted as one text.
 */
#include "ui/NavPathLabel.h"

#include "foundation/QzCallbackGuard.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

TNavPathLabel::TNavPathLabel(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is held, so plain hovering would
    // go unnoticed.
    setMouseTracking(true);
    // The hover look starts as the font at construction plus an underline; a later font change
    // leaves these flags as they are.
    FHoverStyle.Bold = font().bold();
    FHoverStyle.Italic = font().italic();
    FHoverStyle.StrikeOut = font().strikeOut();
    FHoverStyle.Underline = true;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TNavPathLabel::SetCaption(const QString& caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    UpdatePathItems(true);
    // sizeHint is measured from the caption, so a parent layout has to ask for it again.
    updateGeometry();
}

void TNavPathLabel::SetPathDelimiter(const QString& value)
{
    if (value == FPathDelimiter)
        return;
    FPathDelimiter = value;
    UpdatePathItems(true);
}

void TNavPathLabel::SetNavPathDelimiter(const QString& value)
{
    if (value == FNavPathDelimiter)
        return;
    FNavPathDelimiter = value;
    UpdatePathItems(true);
}

void TNavPathLabel::SetNavPathColor(const QColor& color)
{
    if (color == FNavPathColor)
        return;
    FNavPathColor = color;
    update();
}

void TNavPathLabel::SetHoverStyle(const THoverStyle& style)
{
    FHoverStyle = style;
    UpdatePathItems(true);
}

void TNavPathLabel::SetAlignment(Qt::Alignment alignment)
{
    if (alignment == FAlignment)
        return;
    FAlignment = alignment;
    UpdatePathItems(true);
}

void TNavPathLabel::SetHoverPathIndex(int value)
{
    if (value == FHoverPathIndex)
        return;
    FHoverPathIndex = value;
    if (value < 0) {
        // Only a cursor set on this widget itself is put back; otherwise unsetCursor lets it
        // follow its parent's cursor again.
        if (FHadOwnCursor)
            setCursor(FRestoreCursor);
        else
            unsetCursor();
    } else if (cursor().shape() != HoverCursor) {
        // Must be tested before setCursor, which sets this attribute itself. Moving from one item
        // to the next skips this branch, as the shape is already HoverCursor, so the saved cursor
        // is not overwritten.
        FHadOwnCursor = testAttribute(Qt::WA_SetCursor);
        FRestoreCursor = cursor().shape();
        setCursor(HoverCursor);
    }
    update();
}

// With "/" and the caption "a/b/c", index 1 gives "a/b/" and index 2 gives "a/b/c/", although the
// caption itself has no delimiter at its end.
QString TNavPathLabel::GetPathAtIndex(int index) const
{
    if (FPathDelimiter.isEmpty())
        return FCaption;
    if (index < 0 || index >= FItems.size())
        return QString();
    QString path;
    for (int i = 0; i <= index; ++i)
        path += FItems.at(i).Text + FPathDelimiter;
    return path;
}

QString TNavPathLabel::GetPathItemAtIndex(int index) const
{
    if (FPathDelimiter.isEmpty())
        return FCaption;
    return index >= 0 && index < FItems.size() ? FItems.at(index).Text : QString();
}

// With an empty path delimiter there are no items to hit, so this gives an empty string where
// GetPathAtIndex gives the caption.
QString TNavPathLabel::GetPathAtXY(int x, int y) const
{
    const int i = ItemAt(QPoint(x, y));
    return i >= 0 ? GetPathAtIndex(i) : QString();
}

// Places the items from the leading edge first, then shifts the whole row for the alignment. In a
// client 100 wide, items of 20 and 30 with d = 10 start at 0 and 30 and total 60; AlignRight
// shifts them by 40 to 40 and 70, so the last one ends at 99.
QList<TNavPathItem> TNavPathLabel::LayoutPathItems(const QString& caption, const QString& delim, int d,
                                                   const QRect& client, Qt::Alignment alignment, bool rtl,
                                                   const std::function<int(const QString&)>& measure)
{
    QList<TNavPathItem> items;
    if (delim.isEmpty())
        return items;
    QRect r = client;
    int total = 0;
    auto place = [&](const QString& text, bool last) {
        const int w = measure(text);
        QRect ir = r;
        if (!rtl) {
            // QRect's right edge is left + width - 1, hence the -1 here and the +1 in the other
            // branch.
            ir.setRight(ir.left() + w - 1);
            r.setLeft(ir.left() + w + d);
        } else {
            ir.setLeft(ir.right() + 1 - w);
            r.setRight(ir.left() - 1 - d);
        }
        total += last ? w : w + d;
        items.append({text, ir});
    };
    QString t = caption;
    // Empty texts between delimiters are kept: "/x" gives "" and "x", so GetPathAtIndex can
    // rebuild the leading delimiter. Nothing is added for the empty rest after a trailing one, so
    // "a/b/" gives two items.
    for (qsizetype p = t.indexOf(delim); p >= 0; p = t.indexOf(delim)) {
        place(t.left(p), false);
        t.remove(0, p + delim.size());
    }
    if (!t.isEmpty())
        place(t, true);
    int offset = 0;
    if (alignment & Qt::AlignRight)
        offset = client.width() - total;
    else if (alignment & Qt::AlignHCenter)
        offset = (client.width() - total) / 2;
    // A right-to-left row starts at the right edge, so the shift goes left and AlignRight ends
    // flush with the left edge.
    if (rtl)
        offset = -offset;
    if (offset)
        for (TNavPathItem& item : items)
            item.Rect.translate(offset, 0);
    return items;
}

TNavPathLabel::TDelimKind TNavPathLabel::DelimiterKind(const QString& nav, bool rtl, QString* glyph)
{
    const QString t = nav.trimmed().toLower();
    if (t == QLatin1String("a"))
        return TDelimKind::Arrow;
    // Partners sit at 0 and 1 and at 2 and 3, so flipping the lowest bit of an index finds the
    // other one: › at 3 becomes ‹ at 2.
    static const QString guillemets = QStringLiteral("\u00AB\u00BB\u2039\u203A");
    if (t.size() == 1 && guillemets.contains(t)) {
        QChar c = t.at(0);
        if (rtl) {
            const int i = static_cast<int>(guillemets.indexOf(c));
            c = guillemets.at(i ^ 1); // « and » swap, ‹ and › swap
        }
        if (glyph)
            *glyph = c;
        return TDelimKind::Guillemet;
    }
    // The text is handed back untrimmed, so blanks around it still count as spacing. The arrow
    // case above leaves glyph untouched.
    if (glyph)
        *glyph = nav;
    return TDelimKind::Text;
}

void TNavPathLabel::UpdatePathItems(bool aInvalidate)
{
    // A nested call during a rebuild returns at once, so the list is not replaced halfway.
    if (FRebuilding)
        return;
    FRebuilding = true;
    FItems.clear();
    // The old index could point past the new list or at a different item.
    FHoverPathIndex = -1;
    if (!FPathDelimiter.isEmpty()) {
        const QFontMetrics fm(font());
        const QFontMetrics hfm(HoverFont());
        // an item is as wide as its wider look, so hovering never moves the items after it
        FItems = LayoutPathItems(FCaption, FPathDelimiter, fm.horizontalAdvance(FNavPathDelimiter), rect(), FAlignment,
                                 layoutDirection() == Qt::RightToLeft, [&](const QString& s) {
                                     return qMax(fm.horizontalAdvance(s), hfm.horizontalAdvance(s));
                                 });
    }
    FRebuilding = false;
    if (aInvalidate)
        update();
}

QFont TNavPathLabel::HoverFont() const
{
    QFont f = font();
    f.setBold(FHoverStyle.Bold);
    f.setItalic(FHoverStyle.Italic);
    f.setUnderline(FHoverStyle.Underline);
    f.setStrikeOut(FHoverStyle.StrikeOut);
    return f;
}

// Counts one delimiter for each part, the last included, so "a/b" asks for two although one is
// drawn.
QSize TNavPathLabel::sizeHint() const
{
    const QFontMetrics fm(font());
    int w = 0;
    const QStringList parts = FPathDelimiter.isEmpty() ? QStringList{FCaption} : FCaption.split(FPathDelimiter);
    for (const QString& s : parts)
        w += fm.horizontalAdvance(s) + fm.horizontalAdvance(FNavPathDelimiter);
    return QSize(qMax(w, 20), fm.height() + 6);
}

void TNavPathLabel::DrawDelimiter(QPainter& p, const QRect& item, bool rtl, int d)
{
    // The box covers the gap on the side where the next item follows: left of the item in
    // right-to-left order, right of it otherwise.
    QRect box(rtl ? item.left() - d - 1 : item.right() + 1, item.top(), d + 1, item.height());
    const QColor color = FNavPathColor.isValid() ? FNavPathColor : palette().color(QPalette::WindowText);
    QString glyph;
    switch (DelimiterKind(FNavPathDelimiter, rtl, &glyph)) {
    case TDelimKind::Text:
        p.setPen(color);
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, glyph);
        break;
    case TDelimKind::Arrow: {
        // A font height of 16 gives b = 9 and c = 4: a triangle 4 wide and 8 high, centred
        // vertically in the box. Heights up to 5 give c of 1 or less, and no arrow is drawn.
        const int b = QFontMetrics(font()).height() / 2 + 1;
        const int c = b / 2;
        if (c <= 1)
            break;
        const int top = box.top() + (box.height() + 1) / 2 - c;
        p.setPen(color);
        p.setBrush(color);
        QPolygon tri;
        if (!rtl) {
            const int x = box.left() + d / 2 - b / 4 - 1;
            tri << QPoint(x, top) << QPoint(x + c, top + c) << QPoint(x, top + 2 * c);
        } else {
            const int x = box.right() + b / 4 - d / 2 - 1;
            tri << QPoint(x, top) << QPoint(x - c, top + c) << QPoint(x, top + 2 * c);
        }
        p.drawPolygon(tri);
        p.setBrush(Qt::NoBrush);
        break;
    }
    case TDelimKind::Guillemet: {
        QFont big = font();
        // pointSizeF is -1 for a font sized in pixels; qMax keeps the size passed on positive.
        big.setPointSizeF(qMax<qreal>(1, big.pointSizeF()) + 5);
        p.setFont(big);
        p.setPen(color);
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, glyph);
        p.setFont(font());
        break;
    }
    }
}

void TNavPathLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (FPathDelimiter.isEmpty()) {
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        p.drawText(rect(), int(FAlignment | Qt::AlignVCenter | Qt::TextSingleLine), FCaption);
        return;
    }
    const int d = QFontMetrics(font()).horizontalAdvance(FNavPathDelimiter);
    // Slanted glyphs can reach beyond their advance width, so the text is not clipped to its item.
    // It starts at the leading edge, which keeps it in place when the hover font is narrower or
    // wider.
    const int textFlags =
        Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    for (int i = 0; i < FItems.size(); ++i) {
        const TNavPathItem& item = FItems.at(i);
        // An empty item draws no delimiter either, but its gap of d stays in the layout, so "/x"
        // starts indented.
        if (item.Text.isEmpty())
            continue;
        const bool hot = i == FHoverPathIndex;
        p.setFont(hot ? HoverFont() : font());
        // A light copy one pixel down and right under the dark text gives the engraved look of a
        // disabled control.
        if (!isEnabled()) {
            p.setPen(palette().color(QPalette::Light));
            p.drawText(item.Rect.translated(1, 1), textFlags, item.Text);
            p.setPen(palette().color(QPalette::Dark));
        } else {
            p.setPen(hot && HoverColor.isValid() ? HoverColor : palette().color(QPalette::WindowText));
        }
        p.drawText(item.Rect, textFlags, item.Text);
        p.setFont(font());
        if (i < FItems.size() - 1)
            DrawDelimiter(p, item.Rect, rtl, d);
    }
}

void TNavPathLabel::mouseMoveEvent(QMouseEvent* e)
{
    QWidget::mouseMoveEvent(e);
    const QPoint pos = e->position().toPoint();
    if (FHoverPathIndex >= 0 && FHoverPathIndex < FItems.size() && FItems.at(FHoverPathIndex).Rect.contains(pos))
        return; // still over the hovered item: nothing to repaint
    SetHoverPathIndex(ItemAt(pos));
}

int TNavPathLabel::ItemAt(const QPoint& pos) const
{
    for (int i = 0; i < FItems.size(); ++i)
        if (FItems.at(i).Rect.contains(pos))
            return i;
    return -1;
}

void TNavPathLabel::mousePressEvent(QMouseEvent* e)
{
    QWidget::mousePressEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    // a press without a move first (touch, a test) still hits the item under it
    if (FHoverPathIndex < 0)
        SetHoverPathIndex(ItemAt(e->position().toPoint()));
    if (FHoverPathIndex < 0 || FHoverPathIndex >= FItems.size())
        return;
    // QWidget's own handler ignores the press, which would pass it on to the parent.
    e->accept();
    // Told after the press is delivered: the click usually opens another view in place of the one
    // that shows this bar, which frees the bar with it.
    const QString path = GetPathAtIndex(FHoverPathIndex);
    // Path and rectangle are copied now, because the items may be rebuilt before the delayed call
    // runs.
    const QRect rect = FItems.at(FHoverPathIndex).Rect;
    QzCallbackGuard::Later(this, QStringLiteral("TNavPathLabel"), [this, path, rect] { emit pathClicked(path, rect); });
}

void TNavPathLabel::leaveEvent(QEvent* e)
{
    SetHoverPathIndex(-1);
    QWidget::leaveEvent(e);
}

void TNavPathLabel::resizeEvent(QResizeEvent* e)
{
    // Item positions depend on the control's rectangle, above all for centred, right-aligned and
    // right-to-left rows.
    UpdatePathItems(true);
    QWidget::resizeEvent(e);
}

void TNavPathLabel::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // A font change alters the measured widths, and a direction change the side the row starts
    // from.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::LayoutDirectionChange)
        UpdatePathItems(true);
}
