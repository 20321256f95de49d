#pragma once

// The scrolling view the corkboard is drawn on, and the few picture helpers the board and its image
// source share: a scene view that scrolls an item into view with margins, makes a rectangle of the
// scene visible, and scrolls two bar steps per wheel notch.

#include "ui/QzBaseHtmlRenderer.h"

#include <QGraphicsView>
#include <QImage>
#include <QPoint>

class QGraphicsItem;
class QPainter;
class QScrollBar;

class TQzImgView32 : public QGraphicsView
{
    Q_OBJECT
public:
    explicit TQzImgView32(QWidget* parent = nullptr);

    QScrollBar* GetHScrollbar() const { return horizontalScrollBar(); }
    QScrollBar* GetVScrollbar() const { return verticalScrollBar(); }
    int GetHorzScrollbarIntPos() const;
    int GetVertScrollbarIntPos() const;
    /// The item's bounds in viewport pixels.
    QRect GetLayerAdjustedIntLocation(const QGraphicsItem* aLayer) const;
    /// Scrolls only when the item sticks out of the viewport, then by the overflow plus the margin.
    void ScrollIntoView(const QGraphicsItem* aLayer, bool aConsiderWidth, bool aConsiderHeight, int aLayerXMargin,
                        int aLayerYMargin);
    /// Scrolls so that the scene rectangle shows (its left/top edge wins when it is wider or taller
    /// than the viewport).
    void EnsureRectVisible(const QRect& aRect, bool aConsiderWidth, bool aConsiderHeight);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

namespace BoardImageUtils {
/// Paints an HTML snippet into the rectangle (clipped to it) over what is already there, with the
/// style sheet as its defaults and its images ("/ImageList/...") from the handler.
void DrawParsedHtml(QPainter& aPainter, const QString& aHtml, const QRectF& aRect, const QFont& aFont,
                    const QString& aCss = QString(), const TGetImageEvent& aOnGetImage = {});
/// Every pixel of alpha 0 becomes opaque (its colour kept).
void MakeTransparentPixelsOpaque(QImage& aBitmap);
/// Reads a PNG with its transparency into a drawing bitmap; false when it cannot be read.
bool LoadPngToBitmap32(const QByteArray& aPng, QImage& aBitmap);
/// Halfway between two points, each coordinate divided with truncation toward zero.
inline QPoint MidPoint(const QPoint& a, const QPoint& b)
{
    return QPoint((a.x() + b.x()) / 2, (a.y() + b.y()) / 2);
}
} // namespace BoardImageUtils
