#pragma once

// The contract of a renderer of short HTML snippets (tree cells, list rows, cards): parse a snippet,
// take CSS, measure it and draw it into a rectangle of any QPainter.

#include <QImage>
#include <QString>

#include <functional>

class QPainter;
class QRect;

/// Answers an image request of a snippet ("/ImageList/<list>/<index>" and the like); a null image
/// means the image is not available.
using TGetImageEvent = std::function<QImage(const QString& src)>;

class TQzBaseHtmlRenderer
{
public:
    using TNotifyEvent = std::function<void(TQzBaseHtmlRenderer* sender)>;

    explicit TQzBaseHtmlRenderer(const QString& defaultFontName = QString(), TGetImageEvent onGetImage = {});
    virtual ~TQzBaseHtmlRenderer();
    TQzBaseHtmlRenderer(const TQzBaseHtmlRenderer&) = delete;
    TQzBaseHtmlRenderer& operator=(const TQzBaseHtmlRenderer&) = delete;

    /// Called right before every drawing.
    virtual void SetOnBeforePaint(TNotifyEvent handler) { FOnBeforePaint = std::move(handler); }
    virtual void SetOnGetImage(TGetImageEvent handler);
    virtual TGetImageEvent OnGetImage() const { return {}; }
    /// Takes a snippet to draw or measure next. With `usePreviousTextIfTheSame` an unchanged text
    /// is not parsed again. True when the snippet holds something to draw.
    virtual bool ParseHtmlString(const QString& htmlCode, bool usePreviousTextIfTheSame);
    /// Style sheets apply in the order of their weights (a higher weight wins).
    virtual void LoadCssFromString(const QString& cssCode, int weight);
    virtual void DrawParsedHtml(QPainter* painter, const QRect& rect);
    virtual void CalcCanvasSize(int& calculatedWidth, int& calculatedHeight, int widthRestriction,
                                int heightRestriction);
    virtual void SetDefaultFontName(const QString& fontName);
    virtual void ResetCachedImages();

    /// The text holds a less-than sign.
    static bool ContainsHtmlCode(const QString& text) { return text.contains(u'<'); }
    QString LastHtmlText() const { return FLastText; }

protected:
    TNotifyEvent FOnBeforePaint;
    QString FLastText;
};
