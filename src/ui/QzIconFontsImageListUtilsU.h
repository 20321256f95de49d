#pragma once

// Icons as PNG for the HTML views: an image with straight (not premultiplied) alpha, and its bytes.

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QList>

/// The image with unpremultiplied 8-bit alpha, ready to be written as PNG.
QImage BitmapToPngImage(const QImage& aBitmap);

namespace QzIconFontsImageListUtilsU {
/// One icon of the list at `size` pixels; a null image when there is no such icon.
QImage IconToPngImage(const QList<QIcon>& list, int aIndex, int size = 24);
/// The PNG file bytes of one icon; empty when there is none.
QByteArray IconToPngBytes(const QList<QIcon>& list, int aIndex, int size = 24);
} // namespace QzIconFontsImageListUtilsU

namespace QzUtils {
/// An image as PNG file bytes (empty for a null image).
QByteArray PngToBytes(const QImage& image);
} // namespace QzUtils
