/*
 * Turns an encoded picture into a cleaned ARGB bitmap plus four marker runs, then uses those runs
 * to cut it into a 3 x 3 grid for drawing. The stream and file loaders both go through
 * LoadFromData and takeImage, which replaces the bitmap and rescans the markers together, so the
 * two stay in step. Run positions count from the PNG's edge with the border included; drawing and
 * the content rectangle subtract 1 to reach target coordinates.
 */
#include "views/corkboard/NinePatch.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>

bool TNinePatch::LoadFromStream(QIODevice& aStream)
{
    return LoadFromData(aStream.readAll());
}

bool TNinePatch::LoadFromData(const QByteArray& aData)
{
    QImage image;
    if (aData.isEmpty() || !image.loadFromData(aData))
        return false;
    return takeImage(std::move(image));
}

bool TNinePatch::LoadFromPNGFile(const QString& AFileName)
{
    QFile f(AFileName);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return false;
    return LoadFromData(f.readAll());
}

bool TNinePatch::takeImage(QImage image)
{
    // Too small to hold a border and one inner pixel: nothing to draw.
    if (image.width() < 3 || image.height() < 3)
        return false;
    // The scan lines are read as QRgb below, which needs this 32-bit layout. It must also be
    // non-premultiplied, since a premultiplied pixel of alpha 0 cannot keep white.
    image = image.convertToFormat(QImage::Format_ARGB32);
    // Fully transparent pixels become transparent white, whatever colour the file stored there.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) == 0)
                line[x] = qRgba(255, 255, 255, 0);
    }
    FBitmap = std::move(image);
    findMarkers();
    return true;
}

// Records the first run on each edge as a start and an end one past its last marker: markers at 5
// to 9 give 5 and 10. Later runs are ignored. An edge without markers leaves both at -1, and a run
// reaching the edge's last pixel leaves the end at -1.
void TNinePatch::findMarkers()
{
    const int w = FBitmap.width(), h = FBitmap.height();
    auto scan = [](int count, auto pixelAt, int& start, int& end) {
        start = end = -1;
        for (int i = 0; i < count; ++i) {
            const bool marker = IsMarker(pixelAt(i));
            if (start < 0) {
                if (marker)
                    start = i;
            } else if (!marker) {
                end = i;
                return;
            }
        }
    };
    scan(
        h, [&](int i) { return FBitmap.pixel(0, i); }, FLeftStart, FLeftEnd);
    scan(
        w, [&](int i) { return FBitmap.pixel(i, 0); }, FTopStart, FTopEnd);
    scan(
        h, [&](int i) { return FBitmap.pixel(w - 1, i); }, FRightStart, FRightEnd);
    scan(
        w, [&](int i) { return FBitmap.pixel(i, h - 1); }, FBottomStart, FBottomEnd);
}

bool TNinePatch::DrawTo(QImage& ABitmap) const
{
    // With nothing loaded, or a null target, the target is left as it is.
    if (FBitmap.isNull() || ABitmap.isNull())
        return true;
    const int W = FBitmap.width(), H = FBitmap.height();
    const int DW = ABitmap.width(), DH = ABitmap.height();
    const int tS = FTopStart, tE = FTopEnd, lS = FLeftStart, lE = FLeftEnd;
    // Target and source split lines; the source lies inside its border (1 .. W - 1).
    const int dx[4] = {0, tS - 1, DW + tE - W + 1, DW};
    const int dy[4] = {0, lS - 1, DH + lE - H + 1, DH};
    const int sx[4] = {1, tS, tE, W - 1};
    const int sy[4] = {1, lS, lE, H - 1};
    QPainter p(&ABitmap);
    p.setCompositionMode(QPainter::CompositionMode_Source); // the pieces never overlap: copy, do not blend
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            // QRect built from two points includes both corners, hence the - 1 on each end.
            const QRect target(QPoint(dx[col], dy[row]), QPoint(dx[col + 1] - 1, dy[row + 1] - 1));
            const QRect source(QPoint(sx[col], sy[row]), QPoint(sx[col + 1] - 1, sy[row + 1] - 1));
            // In a small target the middle band vanishes: with the numbers above, DW = 16 puts
            // both inner splits at 7, and that column is skipped.
            if (target.width() <= 0 || target.height() <= 0 || source.width() <= 0 || source.height() <= 0)
                continue;
            p.drawImage(target, FBitmap, source);
        }
    return true;
}

QRect TNinePatch::GetContentRect(int AWidth, int AHeight) const
{
    const int W = FBitmap.width(), H = FBitmap.height();
    // Keeps the distances to the right and bottom edges fixed. With W = 22, a bottom run of 5 to
    // 17 and AWidth = 100, the content spans x = 4 to 95, leaving 4 pixels on each side.
    return QRect(QPoint(FBottomStart - 1, FRightStart - 1),
                 QPoint(AWidth + FBottomEnd - W + 1 - 1, AHeight + FRightEnd - H + 1 - 1));
}

QString TNinePatch::ToString() const
{
    return QStringLiteral("W: %1, H: %2, Left S: %3 E: %4, Top S: %5 E: %6, Right S: %7 E: %8, Bottom S: %9 E: %10")
        .arg(FBitmap.width())
        .arg(FBitmap.height())
        .arg(FLeftStart)
        .arg(FLeftEnd)
        .arg(FTopStart)
        .arg(FTopEnd)
        .arg(FRightStart)
        .arg(FRightEnd)
        .arg(FBottomStart)
        .arg(FBottomEnd);
}
