/*
 * Turns one icon of a list into a 32-bit ARGB image and, if wanted, into PNG bytes; an index out
 * of range or a null icon gives a null image, which in turn gives empty bytes.
 */
#include "ui/QzIconFontsImageListUtilsU.h"

#include <QBuffer>

QImage BitmapToPngImage(const QImage& aBitmap)
{
    return aBitmap.convertToFormat(QImage::Format_ARGB32);
}

namespace QzIconFontsImageListUtilsU {
QImage IconToPngImage(const QList<QIcon>& list, int aIndex, int size)
{
    if (aIndex < 0 || aIndex >= list.size() || list.at(aIndex).isNull())
        return QImage();
    return BitmapToPngImage(list.at(aIndex).pixmap(size, size).toImage());
}

QByteArray IconToPngBytes(const QList<QIcon>& list, int aIndex, int size)
{
    return QzUtils::PngToBytes(IconToPngImage(list, aIndex, size));
}
} // namespace QzIconFontsImageListUtilsU

namespace QzUtils {
QByteArray PngToBytes(const QImage& image)
{
    if (image.isNull())
        return QByteArray();
    QByteArray bytes;
    // The buffer writes straight into the array that is returned.
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    return bytes;
}
} // namespace QzUtils
