/*
 * Renders HTML snippets by keeping the last text given and building its document only when a draw
 * or a measurement needs one. Both go through Acquire, which looks the document up by font, width
 * and text and builds it on a miss. Style sheets, word wrap and the image handler are not part of
 * that key, so changing one of them empties the cache. Image requests go to the handler first,
 * then to Qt resources.
 */
#include "ui/QzHclHtmlRenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextOption>
#include <QUrl>

#include <cmath>

TQzHtDocument::TQzHtDocument(QObject* parent) : QTextDocument(parent)
{
    setUndoRedoEnabled(false);
    setDocumentMargin(0);
    QTextOption opt = defaultTextOption();
    opt.setWrapMode(QTextOption::NoWrap);
    setDefaultTextOption(opt);
}

void TQzHtDocument::Parse(const QString& html)
{
    setHtml(html);
    FCurrentHtml = html;
}

void TQzHtDocument::ClearImageCache()
{
    // Loaded resources live inside the document; building it again is the way to forget them.
    const QString html = FCurrentHtml;
    clear();
    Parse(html);
}

QVariant TQzHtDocument::loadResource(int type, const QUrl& name)
{
    if (type == QTextDocument::ImageResource && OnGetImage) {
        const QImage img = OnGetImage(name.toString());
        // A null image from the handler is no answer, so the name still gets its chance as a Qt
        // resource.
        if (!img.isNull())
            return img;
    }
    if (name.scheme() == QLatin1String("qrc") || name.toString().startsWith(u':'))
        return QTextDocument::loadResource(type, name);
    return QVariant();
}

TQzHclHtmlRenderer::TQzHclHtmlRenderer(const QString& defaultFontName, TGetImageEvent onGetImage)
    : FOnGetImage(std::move(onGetImage))
{
    if (!defaultFontName.isEmpty())
        SetDefaultFontName(defaultFontName);
}

TQzHclHtmlRenderer::~TQzHclHtmlRenderer() = default;

void TQzHclHtmlRenderer::SetOnGetImage(TGetImageEvent handler)
{
    FOnGetImage = std::move(handler);
    // Cached documents hold a copy of the old handler and the images it gave.
    DropCache();
}

bool TQzHclHtmlRenderer::ParseHtmlString(const QString& htmlCode, bool usePreviousTextIfTheSame)
{
    if (usePreviousTextIfTheSame && htmlCode == FLastText)
        return !FLastText.isEmpty();
    FLastText = htmlCode;
    ++FParseCount;
    // The document itself is built when the width it is drawn at is known.
    return !htmlCode.trimmed().isEmpty();
}

void TQzHclHtmlRenderer::LoadCssFromString(const QString& cssCode, int weight)
{
    // A sheet loaded again with the same weight replaces the earlier one (a theme or scale change).
    FSheets[weight] = cssCode;
    // The map runs in ascending weight, so a sheet of weight 10 follows one of weight 5 whichever
    // was loaded first, and its rules win between equal selectors.
    FCss.clear();
    for (const auto& [w, sheet] : FSheets) {
        Q_UNUSED(w);
        FCss += sheet;
        FCss += u'\n';
    }
    DropCache();
}

QFont TQzHclHtmlRenderer::EffectiveFont(const QFont& base) const
{
    if (FDefaultFontName.isEmpty())
        return base;
    QFont f = base;
    f.setFamily(FDefaultFontName);
    return f;
}

TQzHtDocument* TQzHclHtmlRenderer::Acquire(const QString& html, const QFont& font, int width)
{
    if (!(font == FLastFont) || FLastFontKey.isEmpty()) {
        FLastFont = font;
        FLastFontKey = font.key();
    }
    // The separators keep the parts apart: without them width 12 with text "3" and width 123 with
    // no text would give the same key.
    QString key;
    key.reserve(FLastFontKey.size() + html.size() + 16);
    key += FLastFontKey;
    key += u'\x1f';
    key += QString::number(width);
    key += u'\x1f';
    key += html;
    auto it = FIndex.constFind(key);
    if (it != FIndex.constEnd()) {
        // Splicing relinks the node without moving it, so the iterators kept in the index stay
        // valid.
        FLru.splice(FLru.begin(), FLru, *it);
        return FLru.front().doc.get();
    }
    // Handler, font, wrapping and style sheet must be set before Parse: Qt applies the default
    // style sheet while it reads the HTML, not to content already there.
    auto doc = std::make_unique<TQzHtDocument>();
    doc->OnGetImage = FOnGetImage;
    doc->setDefaultFont(font);
    if (FWordWrap) {
        QTextOption opt = doc->defaultTextOption();
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        doc->setDefaultTextOption(opt);
    }
    if (!FCss.isEmpty())
        doc->setDefaultStyleSheet(FCss);
    doc->Parse(html);
    // A width of 0 or less means no limit, which Qt expects as -1.
    doc->setTextWidth(width > 0 ? width : -1);
    ++FBuildCount;
    FLru.push_front(Entry{key, std::move(doc)});
    FIndex.insert(key, FLru.begin());
    // Evicts from the least recently used end. The capacity is at least 1, so the new front entry
    // survives; the returned pointer stays owned by the cache and holds until its entry is evicted
    // or the cache dropped.
    while (static_cast<int>(FLru.size()) > FCapacity) {
        FIndex.remove(FLru.back().key);
        FLru.pop_back();
    }
    return FLru.front().doc.get();
}

void TQzHclHtmlRenderer::DrawParsedHtml(QPainter* painter, const QRect& rect)
{
    // Runs before the text is tested and the document fetched, so a snippet or sheet set by the
    // hook counts for this draw.
    if (FOnBeforePaint)
        FOnBeforePaint(this);
    if (FLastText.isEmpty() || rect.width() <= 0 || rect.height() <= 0)
        return;
    TQzHtDocument* doc = Acquire(FLastText, EffectiveFont(painter->font()), rect.width());
    if (doc->isEmpty())
        return;
    const int docHeight = static_cast<int>(std::ceil(doc->size().height()));
    // In a 20 pixel high rectangle a 13 pixel document starts 3 pixels down; one of 30 pixels
    // starts at the top and loses its lower part.
    const int dy = docHeight < rect.height() ? (rect.height() - docHeight) / 2 : 0;
    painter->save();
    painter->translate(rect.left(), rect.top() + dy);
    // The origin has moved down by dy, so the clip starts at -dy to cover the whole rectangle
    // again. Intersecting keeps any clip the caller has set.
    const QRect clip(0, -dy, rect.width(), rect.height());
    painter->setClipRect(clip, Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, painter->pen().color());
    ctx.clip = clip;
    doc->documentLayout()->draw(painter, ctx);
    painter->restore();
}

void TQzHclHtmlRenderer::CalcCanvasSize(int& calculatedWidth, int& calculatedHeight, int widthRestriction,
                                        int heightRestriction)
{
    Q_UNUSED(heightRestriction);
    TQzHtDocument* doc = Acquire(FLastText, EffectiveFont(FDefaultFont), widthRestriction);
    calculatedWidth = static_cast<int>(doc->idealWidth());
    calculatedHeight = static_cast<int>(doc->size().height());
}

void TQzHclHtmlRenderer::SetDefaultFontName(const QString& fontName)
{
    // The cache can stay: the family is part of the font key, so documents in the old font are no
    // longer found and age out.
    FDefaultFontName = fontName;
}

void TQzHclHtmlRenderer::SetWordWrap(bool wrap)
{
    if (wrap == FWordWrap)
        return;
    FWordWrap = wrap;
    DropCache();
}

void TQzHclHtmlRenderer::SetDefaultFont(const QFont& font)
{
    FDefaultFont = font;
}

bool TQzHclHtmlRenderer::HasValidHtmlNodes()
{
    if (FLastText.isEmpty())
        return false;
    // Builds or reuses a document without a width limit, which takes a cache entry of its own.
    return !Acquire(FLastText, EffectiveFont(FDefaultFont), -1)->isEmpty();
}

void TQzHclHtmlRenderer::SetCacheCapacity(int documents)
{
    FCapacity = std::max(1, documents);
    while (static_cast<int>(FLru.size()) > FCapacity) {
        // The index entry goes first, because its key is read from the list node about to be
        // freed.
        FIndex.remove(FLru.back().key);
        FLru.pop_back();
    }
}

void TQzHclHtmlRenderer::ResetCachedImages()
{
    DropCache();
}

void TQzHclHtmlRenderer::DropCache()
{
    // The last text is kept, so the next draw rebuilds its document.
    FIndex.clear();
    FLru.clear();
}
