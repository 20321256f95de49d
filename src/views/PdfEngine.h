#pragma once

// What the PDF viewer needs of a PDF library: a document's pages, their sizes, a page drawn at a
// resolution, and the places of a text on a page. The library (poppler, with the dozen libraries it
// brings) lives in a module of its own, loaded the first time a PDF is opened, so that the program
// starts without it.

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

class IPdfDocument
{
public:
    virtual ~IPdfDocument() = default;
    virtual int PageCount() const = 0;
    /// The page's size in points; a page that cannot be read gives Letter.
    virtual QSizeF PageSize(int index) const = 0;
    /// The page drawn at `dpi` dots per inch, anti-aliased; null when it cannot be drawn.
    virtual QImage Render(int index, double dpi) const = 0;
    /// Where `text` stands on the page, in points.
    virtual QList<QRectF> Search(int index, const QString& text, bool matchCase, bool wholeWords) const = 0;
};

namespace PdfEngine {

enum class TOpenResult { Opened, CannotOpen, Locked, NoModule };

/// Opens a PDF. Without the module (`NoModule`), `moduleError` says why it could not be loaded.
std::unique_ptr<IPdfDocument> Open(const QString& path, TOpenResult& result, QString* moduleError = nullptr);

} // namespace PdfEngine

/// The one entry of the module: a document, or null with `result` set (a TOpenResult value).
using TPdfModuleOpenFn = IPdfDocument* (*)(const QString& path, int* result);
#define QUIRE_PDF_MODULE_ENTRY "QuirePdfModuleOpen"
