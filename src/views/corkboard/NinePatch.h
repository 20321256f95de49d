#pragma once

// A nine-patch picture: a PNG whose outer one-pixel border carries opaque black marker runs. The
// left and top runs say which rows and columns stretch, the right and bottom runs where the content
// goes. Drawn at any size, its corners keep their pixel size and only the marked bands stretch.

#include <QImage>
#include <QRect>
#include <QString>

class QIODevice;

class TNinePatch
{
public:
    /// Reads a PNG (any format Qt reads) and finds its markers; false, with the markers left as they
    /// were, when it cannot be read.
    bool LoadFromStream(QIODevice& aStream);
    bool LoadFromData(const QByteArray& aData);
    bool LoadFromPNGFile(const QString& AFileName);
    /// Paints the picture over the whole of the target; always true.
    bool DrawTo(QImage& ABitmap) const;
    /// The content band for a target of that size.
    QRect GetContentRect(int AWidth, int AHeight) const;
    int GetOriginalWidth() const { return FBitmap.width() - 2; }
    int GetOriginalHeight() const { return FBitmap.height() - 2; }
    QString ToString() const;

    /// The whole PNG, border included (non-premultiplied ARGB; pixels of alpha 0 are transparent
    /// white).
    const QImage& Bitmap() const { return FBitmap; }
    int LeftStart() const { return FLeftStart; }
    int LeftEnd() const { return FLeftEnd; }
    int TopStart() const { return FTopStart; }
    int TopEnd() const { return FTopEnd; }
    int RightStart() const { return FRightStart; }
    int RightEnd() const { return FRightEnd; }
    int BottomStart() const { return FBottomStart; }
    int BottomEnd() const { return FBottomEnd; }

    /// Opaque black, exactly: a semi-transparent black pixel is no marker.
    static bool IsMarker(QRgb px) { return px == qRgba(0, 0, 0, 255); }

private:
    bool takeImage(QImage image);
    void findMarkers();

    QImage FBitmap;
    int FLeftStart = -1, FLeftEnd = -1, FTopStart = -1, FTopEnd = -1;
    int FRightStart = -1, FRightEnd = -1, FBottomStart = -1, FBottomEnd = -1;
};
