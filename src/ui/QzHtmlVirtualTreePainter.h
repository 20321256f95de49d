#pragma once

// Draws the HTML snippet that the owning form supplies for each cell of a TQzStringTree, in place of
// the tree's text drawing; a cell without a snippet, or one whose drawing fails, is drawn as plain
// text. A text-drawing handler the tree had before keeps running for every cell the form does not
// mark as handled.

#include "ui/QzHclHtmlRenderer.h"
#include "ui/QzStringTree.h"

#include <QPointer>

#include <memory>

/// Implemented by the form that owns the tree.
class IHtmlTreePainterSupport
{
public:
    virtual ~IHtmlTreePainterSupport() = default;
    /// The snippet for a cell; empty draws the cell normally. Set `handled` when the snippet fully
    /// represents the cell (the previous handler is then not called).
    virtual QString GetHtmlForCell(PVirtualNode node, int column, bool& handled, bool forMeasuring) = 0;
};

/// Serves the snippets of the tree model's OnGetHtml callback (each one handles its cell).
class TQzModelHtmlSupport : public IHtmlTreePainterSupport
{
public:
    explicit TQzModelHtmlSupport(TQzTreeModel* model) : FModel(model) {}
    QString GetHtmlForCell(PVirtualNode node, int column, bool& handled, bool forMeasuring) override;

private:
    TQzTreeModel* FModel;
};

class TQzHtmlVirtualTreePainter
{
public:
    /// Installs itself as the tree's text drawing. `renderer` replaces the default one (tests, cards).
    TQzHtmlVirtualTreePainter(TQzStringTree* tree, IHtmlTreePainterSupport* support, const QString& cssStyles,
                              TGetImageEvent onGetImage = {}, std::unique_ptr<TQzBaseHtmlRenderer> renderer = {});
    /// Gives the tree its previous text drawing back.
    ~TQzHtmlVirtualTreePainter();
    TQzHtmlVirtualTreePainter(const TQzHtmlVirtualTreePainter&) = delete;
    TQzHtmlVirtualTreePainter& operator=(const TQzHtmlVirtualTreePainter&) = delete;

    void EventHandler_TreeOnDrawText(TQzStringTree* tree, QPainter* painter, PVirtualNode node, int column,
                                     const QString& text, const QRect& cellRect, bool& defaultDraw);
    /// Leaves the sizes as they are when the form gives no snippet for measuring.
    void CalcCellCanvasSize(PVirtualNode node, int column, int& calculatedWidth, int& calculatedHeight,
                            int widthRestriction, int heightRestriction);
    void UpdateCssStyles(const QString& cssStyles);
    void ResetCachedImages();
    TQzBaseHtmlRenderer* Renderer() const { return FRenderer.get(); }

private:
    QPointer<TQzStringTree> FTree;
    IHtmlTreePainterSupport* FSupport;
    TQzStringTree::TDrawTextEvent FPrevious;
    std::unique_ptr<TQzBaseHtmlRenderer> FRenderer;
};
