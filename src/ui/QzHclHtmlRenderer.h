#pragma once

// The HTML snippet renderer over Qt's rich text: one laid-out QTextDocument per (snippet, width,
// font) in a bounded least-recently-used cache, so that repainting or scrolling back over cells
// neither parses nor lays out a snippet twice. Snippets never wrap: each stays on one line.

#include "ui/QzBaseHtmlRenderer.h"

#include <QFont>
#include <QHash>
#include <QTextDocument>

#include <list>
#include <map>
#include <memory>

/// A document that keeps the HTML it was given and answers image requests through a handler.
/// Only images from the handler and Qt resources are loaded; a snippet never reads other files.
class TQzHtDocument : public QTextDocument
{
    Q_OBJECT
public:
    explicit TQzHtDocument(QObject* parent = nullptr);
    /// Parses `html` (replacing the content) and records it.
    void Parse(const QString& html);
    QString CurrentHtml() const { return FCurrentHtml; }
    qint64 Tag = 0;
    TGetImageEvent OnGetImage;
    /// Drops the images loaded so far (the next layout asks for them again).
    void ClearImageCache();

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QString FCurrentHtml;
};

class TQzHclHtmlRenderer : public TQzBaseHtmlRenderer
{
public:
    explicit TQzHclHtmlRenderer(const QString& defaultFontName = QString(), TGetImageEvent onGetImage = {});
    ~TQzHclHtmlRenderer() override;

    void SetOnGetImage(TGetImageEvent handler) override;
    TGetImageEvent OnGetImage() const override { return FOnGetImage; }
    bool ParseHtmlString(const QString& htmlCode, bool usePreviousTextIfTheSame) override;
    void LoadCssFromString(const QString& cssCode, int weight) override;
    /// Draws the last parsed snippet into `rect` (vertically centred, clipped to it) with the
    /// painter's font and pen colour as the defaults.
    void DrawParsedHtml(QPainter* painter, const QRect& rect) override;
    /// The snippet's width and height in the default font, laid out within `widthRestriction` (no
    /// wrapping, so a long snippet stays one line).
    void CalcCanvasSize(int& calculatedWidth, int& calculatedHeight, int widthRestriction,
                        int heightRestriction) override;
    void SetDefaultFontName(const QString& fontName) override;
    void ResetCachedImages() override;

    /// The font used when measuring (and the base of the drawing font).
    void SetDefaultFont(const QFont& font);
    /// The last parsed snippet holds something to draw.
    bool HasValidHtmlNodes();
    /// How often the parse step ran (skipped calls with the same text do not count).
    int ParseCount() const { return FParseCount; }
    /// How many documents were built (cache misses).
    int BuildCount() const { return FBuildCount; }
    void SetCacheCapacity(int documents);
    /// Cells are one line each unless wrapping is asked for (lists whose rows hold a paragraph).
    void SetWordWrap(bool wrap);
    int CachedDocuments() const { return static_cast<int>(FLru.size()); }

private:
    TQzHtDocument* Acquire(const QString& html, const QFont& font, int width);
    QFont EffectiveFont(const QFont& base) const;
    void DropCache();

    struct Entry
    {
        QString key;
        std::unique_ptr<TQzHtDocument> doc;
    };
    std::list<Entry> FLru;
    QHash<QString, std::list<Entry>::iterator> FIndex;
    int FCapacity = 1024;
    bool FWordWrap = false;
    std::map<int, QString> FSheets;
    QString FCss;
    QFont FDefaultFont;
    QString FDefaultFontName;
    TGetImageEvent FOnGetImage;
    int FParseCount = 0;
    int FBuildCount = 0;
    // The font key of the last font seen, so that consecutive cells do not rebuild it.
    QFont FLastFont;
    QString FLastFontKey;
};
