/*
 * A graphics view that scrolls by moving its scroll bars directly, with helpers that paint HTML
 * and convert images. ScrollIntoView measures an item in viewport coordinates and shifts the bars
 * by the difference, while EnsureRectVisible compares its rectangle with the bar values
 * themselves. The image helpers work on the painter or image passed in and keep nothing.
 */
#include "views/corkboard/QzImgView32.h"

#include "ui/QzHclHtmlRenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QGraphicsItem>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QWheelEvent>

TQzImgView32::TQzImgView32(QWidget* parent) : QGraphicsView(parent)
{
    // A scene smaller than the view sits in the top left corner instead of Qt's default centre.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

int TQzImgView32::GetHorzScrollbarIntPos() const
{
    return horizontalScrollBar()->value();
}

int TQzImgView32::GetVertScrollbarIntPos() const
{
    return verticalScrollBar()->value();
}

QRect TQzImgView32::GetLayerAdjustedIntLocation(const QGraphicsItem* aLayer) const
{
    if (!aLayer)
        return QRect();
    // The result is in viewport pixels, so it changes as the view scrolls.
    return mapFromScene(aLayer->sceneBoundingRect()).boundingRect();
}

// Moves each considered axis just far enough to show the item, plus the margin. In a viewport 400
// wide, an item from 380 to 480 is 80 over; with a margin of 10 the bar moves by 90. An item
// already in view causes no move, even if it is closer to the edge than the margin.
void TQzImgView32::ScrollIntoView(const QGraphicsItem* aLayer, bool aConsiderWidth, bool aConsiderHeight,
                                  int aLayerXMargin, int aLayerYMargin)
{
    if (!aLayer)
        return;
    const QRectF r = aLayer->sceneBoundingRect();
    const QRect v = viewport()->rect();
    const QPointF tl = mapFromScene(r.topLeft());
    const int left = int(tl.x()), top = int(tl.y());
    // The size is added in scene units to a viewport position, which fits only while the view is
    // not zoomed.
    const int right = left + int(r.width()), bottom = top + int(r.height());
    int dx = 0, dy = 0;
    if (aConsiderWidth) {
        if (left < v.left())
            dx = left - v.left();
        else if (right > v.right() + 1)
            dx = right - (v.right() + 1);
    }
    if (aConsiderHeight) {
        if (top < v.top())
            dy = top - v.top();
        else if (bottom > v.bottom() + 1)
            dy = bottom - (v.bottom() + 1);
    }
    if (dx == 0 && dy == 0)
        return;
    // The margin goes in the direction of the move and is left out on an axis that does not move.
    if (dx)
        dx += dx < 0 ? -aLayerXMargin : aLayerXMargin;
    if (dy)
        dy += dy < 0 ? -aLayerYMargin : aLayerYMargin;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
}

void TQzImgView32::EnsureRectVisible(const QRect& aRect, bool aConsiderWidth, bool aConsiderHeight)
{
    // With pos 0 and a client of 400, a span of 380 to 480 sets the bar to 80, so its end just
    // shows. A span of 300 to 900 cannot fit, so its start is shown instead, at 300.
    auto fit = [](QScrollBar* bar, int lo, int hi, int client) {
        const int pos = bar->value();
        const int p = lo - pos;
        if (p < 0)
            bar->setValue(pos + p);
        else if (hi - pos > client)
            bar->setValue(hi - lo > client ? pos + p : hi - client);
    };
    if (aConsiderWidth)
        fit(horizontalScrollBar(), aRect.left(), aRect.left() + aRect.width(), viewport()->width());
    if (aConsiderHeight)
        fit(verticalScrollBar(), aRect.top(), aRect.top() + aRect.height(), viewport()->height());
}

void TQzImgView32::wheelEvent(QWheelEvent* event)
{
    // A wheel notch is 120 units. Finer steps, as from a touchpad, divide to 0 and go to the base
    // class, which would otherwise never see them.
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    // Turning the wheel up gives a positive count and lowers the value; two notches at a single
    // step of 20 move 80.
    bar->setValue(bar->value() - notches * bar->singleStep() * 2);
    event->accept();
}

namespace BoardImageUtils {

void DrawParsedHtml(QPainter& aPainter, const QString& aHtml, const QRectF& aRect, const QFont& aFont,
                    const QString& aCss, const TGetImageEvent& aOnGetImage)
{
    if (aHtml.isEmpty() || aRect.width() <= 0 || aRect.height() <= 0)
        return;
    // The snippet document of the tree cells: it loads images only through the handler (or from
    // the program's resources), never from a path a snippet names.
    TQzHtDocument doc;
    // Set before parsing so the handler is in place when images are asked for.
    doc.OnGetImage = aOnGetImage;
    QTextOption wrap = doc.defaultTextOption();
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere); // a card's text wraps; its title's CSS says no
    doc.setDefaultTextOption(wrap);
    doc.setDefaultFont(aFont);
    doc.setDocumentMargin(0);
    // A text document applies its default style sheet only to HTML set afterwards, so this too
    // must come before Parse.
    if (!aCss.isEmpty())
        doc.setDefaultStyleSheet(aCss);
    doc.Parse(aHtml);
    doc.setTextWidth(aRect.width());
    aPainter.save();
    aPainter.translate(aRect.topLeft());
    const QRectF clip(0, 0, aRect.width(), aRect.height());
    // Intersecting keeps any clip the caller has set; text taller than the rectangle is cut off.
    aPainter.setClipRect(clip, Qt::IntersectClip);
    doc.drawContents(&aPainter, clip);
    aPainter.restore();
}

// Only pixels of alpha 0 change, and they keep their stored colour: 0x00FFFFFF becomes 0xFFFFFFFF.
// Partly transparent pixels stay as they are. An image that arrives premultiplied has no colour
// left there, so those pixels turn black.
void MakeTransparentPixelsOpaque(QImage& aBitmap)
{
    if (aBitmap.format() != QImage::Format_ARGB32)
        aBitmap = aBitmap.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < aBitmap.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(aBitmap.scanLine(y));
        for (int x = 0; x < aBitmap.width(); ++x)
            if (qAlpha(line[x]) == 0)
                line[x] |= 0xFF000000u;
    }
}

bool LoadPngToBitmap32(const QByteArray& aPng, QImage& aBitmap)
{
    QImage image;
    if (!image.loadFromData(aPng))
        return false;
    // Assigned only after a successful load, so a failure leaves the caller's image untouched.
    aBitmap = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return true;
}

} // namespace BoardImageUtils
