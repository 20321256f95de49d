/*
 * Hooks into a tree's OnDrawText callback and draws cells through an HTML renderer. For each cell
 * the support object is asked for a snippet; an empty one leaves the text to the tree, and the
 * earlier handler is called unless the cell was marked as handled. Drawing and measuring share one
 * renderer and parse the snippet anew each time. The support object is held by plain pointer and
 * must outlive the painter's use of it.
 */
#include "ui/QzHtmlVirtualTreePainter.h"

#include <exception>

QString TQzModelHtmlSupport::GetHtmlForCell(PVirtualNode node, int column, bool& handled, bool)
{
    // Without a callback `handled` is left untouched, so callers set it to false beforehand.
    if (!FModel || !FModel->OnGetHtml)
        return QString();
    const QString html = FModel->OnGetHtml(node, column);
    handled = !html.isEmpty();
    return html;
}

TQzHtmlVirtualTreePainter::TQzHtmlVirtualTreePainter(TQzStringTree* tree, IHtmlTreePainterSupport* support,
                                                     const QString& cssStyles, TGetImageEvent onGetImage,
                                                     std::unique_ptr<TQzBaseHtmlRenderer> renderer)
    : FTree(tree), FSupport(support), FRenderer(std::move(renderer))
{
    // The image callback goes only to the default renderer; a renderer passed in has to bring its
    // own.
    if (!FRenderer) {
        auto r = std::make_unique<TQzHclHtmlRenderer>(QString(), std::move(onGetImage));
        if (tree)
            r->SetDefaultFont(tree->font());
        FRenderer = std::move(r);
    }
    UpdateCssStyles(cssStyles);
    if (tree) {
        // The earlier handler is saved before it is overwritten, both for chaining and for the
        // destructor.
        FPrevious = tree->OnDrawText;
        tree->OnDrawText = [this](TQzStringTree* t, QPainter* p, PVirtualNode n, int c, const QString& text,
                                  const QRect& r,
                                  bool& defaultDraw) { EventHandler_TreeOnDrawText(t, p, n, c, text, r, defaultDraw); };
    }
}

TQzHtmlVirtualTreePainter::~TQzHtmlVirtualTreePainter()
{
    // The guarded pointer is null once the tree is gone, so the painter may outlive it. Painters
    // stacked on one tree have to be destroyed in reverse order, as each puts back the handler it
    // found.
    if (FTree)
        FTree->OnDrawText = FPrevious;
}

void TQzHtmlVirtualTreePainter::EventHandler_TreeOnDrawText(TQzStringTree* tree, QPainter* painter, PVirtualNode node,
                                                            int column, const QString& text, const QRect& cellRect,
                                                            bool& defaultDraw)
{
    defaultDraw = true;
    bool handled = false;
    if (FSupport && node) {
        const QString html = FSupport->GetHtmlForCell(node, column, handled, false);
        if (!html.isEmpty()) {
            try {
                FRenderer->ParseHtmlString(html, true);
                defaultDraw = false;
                QRect r = cellRect;
                r.setRight(r.right() - 2);
                FRenderer->DrawParsedHtml(painter, r);
            } catch (const std::exception&) {
                // The plain text is drawn instead; a broken snippet is not worth a message.
                handled = false;
                defaultDraw = true;
            }
        }
    }
    // A snippet that was drawn but not marked as handled still lets the earlier handler run, and
    // that handler may change defaultDraw.
    if (!handled && FPrevious)
        FPrevious(tree, painter, node, column, text, cellRect, defaultDraw);
}

void TQzHtmlVirtualTreePainter::CalcCellCanvasSize(PVirtualNode node, int column, int& calculatedWidth,
                                                   int& calculatedHeight, int widthRestriction, int heightRestriction)
{
    if (!FSupport)
        return;
    bool handled = false;
    const QString html = FSupport->GetHtmlForCell(node, column, handled, true);
    if (html.isEmpty())
        return;
    FRenderer->ParseHtmlString(html, true);
    FRenderer->CalcCanvasSize(calculatedWidth, calculatedHeight, widthRestriction, heightRestriction);
}

void TQzHtmlVirtualTreePainter::UpdateCssStyles(const QString& cssStyles)
{
    FRenderer->LoadCssFromString(cssStyles, -1);
}

void TQzHtmlVirtualTreePainter::ResetCachedImages()
{
    FRenderer->ResetCachedImages();
}
