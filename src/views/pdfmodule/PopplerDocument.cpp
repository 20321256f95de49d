// The PDF module: IPdfDocument over poppler. Loaded by the viewer on the first PDF it opens; it holds
// nothing of the program but the interface.

#include "views/PdfEngine.h"

#include <poppler-qt6.h>

namespace {

// Each call fetches its page afresh from the one document held here and drops it on return, so no
// page state is kept between calls.
class TPopplerDocument final : public IPdfDocument
{
public:
    explicit TPopplerDocument(std::unique_ptr<Poppler::Document> doc) : FDoc(std::move(doc))
    {
        FDoc->setRenderHint(Poppler::Document::Antialiasing, true);
        FDoc->setRenderHint(Poppler::Document::TextAntialiasing, true);
    }

    int PageCount() const override { return FDoc->numPages(); }

    QSizeF PageSize(int index) const override
    {
        const std::unique_ptr<Poppler::Page> page = FDoc->page(index);
        // Sizes are in points, 1/72 inch; a page poppler cannot give counts as US Letter, 612 x
        // 792, so layout still gets a usable size.
        return page ? page->pageSizeF() : QSizeF(612, 792);
    }

    QImage Render(int index, double dpi) const override
    {
        const std::unique_ptr<Poppler::Page> page = FDoc->page(index);
        // At 144 dpi a 612 x 792 point page gives 1224 x 1584 pixels; a null image means there was
        // no page.
        return page ? page->renderToImage(dpi, dpi) : QImage();
    }

    QList<QRectF> Search(int index, const QString& text, bool matchCase, bool wholeWords) const override
    {
        const std::unique_ptr<Poppler::Page> page = FDoc->page(index);
        if (!page)
            return {};
        Poppler::Page::SearchFlags flags;
        if (!matchCase)
            flags |= Poppler::Page::IgnoreCase;
        if (wholeWords)
            flags |= Poppler::Page::WholeWords;
        return page->search(text, flags);
    }

private:
    std::unique_ptr<Poppler::Document> FDoc;
};

} // namespace

// `result` must not be null: it is written on every path. The caller owns the returned object.
extern "C" Q_DECL_EXPORT IPdfDocument* QuirePdfModuleOpen(const QString& path, int* result)
{
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(path);
    if (!doc) {
        *result = int(PdfEngine::TOpenResult::CannotOpen);
        return nullptr;
    }
    // A file that needs a password still loads, so the lock is checked apart from the null test.
    if (doc->isLocked()) {
        *result = int(PdfEngine::TOpenResult::Locked);
        return nullptr;
    }
    *result = int(PdfEngine::TOpenResult::Opened);
    return new TPopplerDocument(std::move(doc));
}
