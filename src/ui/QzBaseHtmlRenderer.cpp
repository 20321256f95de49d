/*
 * Gives the renderer contract its do-nothing defaults: parsing only remembers the text and reports
 * nothing to draw, and measuring leaves the caller's width and height untouched.
 */
#include "ui/QzBaseHtmlRenderer.h"

TQzBaseHtmlRenderer::TQzBaseHtmlRenderer(const QString&, TGetImageEvent) {}

TQzBaseHtmlRenderer::~TQzBaseHtmlRenderer() = default;

void TQzBaseHtmlRenderer::SetOnGetImage(TGetImageEvent) {}

bool TQzBaseHtmlRenderer::ParseHtmlString(const QString& htmlCode, bool)
{
    FLastText = htmlCode;
    return false;
}

void TQzBaseHtmlRenderer::LoadCssFromString(const QString&, int) {}

void TQzBaseHtmlRenderer::DrawParsedHtml(QPainter*, const QRect&) {}

void TQzBaseHtmlRenderer::CalcCanvasSize(int&, int&, int, int) {}

void TQzBaseHtmlRenderer::SetDefaultFontName(const QString&) {}

void TQzBaseHtmlRenderer::ResetCachedImages() {}
