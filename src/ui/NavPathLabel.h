#pragma once

// A breadcrumb: the caption is split at a path delimiter into items drawn one after the other with a
// display delimiter between them (a text, an arrow or a guillemet). The item under the mouse takes
// its own font style, colour and cursor; a click on it reports the path up to and including it,
// ending with the delimiter. Alignment and right-to-left order are honoured.

#include <QFont>
#include <QList>
#include <QRect>
#include <QWidget>

#include <functional>

/// One item of a breadcrumb and where it lies in the control.
struct TNavPathItem
{
    QString Text;
    QRect Rect;
};

class TNavPathLabel : public QWidget
{
    Q_OBJECT
public:
    /// The font-style part of the hover look.
    struct THoverStyle
    {
        bool Bold = false;
        bool Italic = false;
        bool Underline = true;
        bool StrikeOut = false;
    };

    explicit TNavPathLabel(QWidget* parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    /// Empty makes the control a plain label. Callers on this system pass "/".
    QString PathDelimiter() const { return FPathDelimiter; }
    void SetPathDelimiter(const QString& value);
    /// "  a  " (a lone "a" after trimming, any case) draws an arrow; a lone « » ‹ › draws that
    /// character larger; anything else is drawn as it is.
    QString NavPathDelimiter() const { return FNavPathDelimiter; }
    void SetNavPathDelimiter(const QString& value);
    /// Invalid keeps the font colour.
    QColor HoverColor;
    QColor NavPathColor() const { return FNavPathColor; }
    void SetNavPathColor(const QColor& color);
    Qt::CursorShape HoverCursor = Qt::PointingHandCursor;
    THoverStyle HoverStyle() const { return FHoverStyle; }
    void SetHoverStyle(const THoverStyle& style);
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment alignment);

    int HoverPathIndex() const { return FHoverPathIndex; }
    void SetHoverPathIndex(int value);
    const QList<TNavPathItem>& Items() const { return FItems; }

    /// The items 0..index each followed by the delimiter; the caption with no delimiter; empty
    /// outside the items.
    QString GetPathAtIndex(int index) const;
    QString GetPathItemAtIndex(int index) const;
    QString GetPathAtXY(int x, int y) const;
    virtual void UpdatePathItems(bool aInvalidate);

    /// The layout alone: items split from `caption` at `delim`, each as wide as `measure` says, with
    /// `delimWidth` between them, placed in `client` by the alignment (left, right or centre) and
    /// the reading order.
    static QList<TNavPathItem> LayoutPathItems(const QString& caption, const QString& delim, int delimWidth,
                                               const QRect& client, Qt::Alignment alignment, bool rightToLeft,
                                               const std::function<int(const QString&)>& measure);
    enum class TDelimKind { Text, Arrow, Guillemet };
    /// The kind of delimiter a NavPathDelimiter text draws, and the character to draw (a guillemet
    /// swapped for right-to-left).
    static TDelimKind DelimiterKind(const QString& navPathDelimiter, bool rightToLeft, QString* glyph = nullptr);

    QSize sizeHint() const override;

signals:
    /// A left click on an item: the path up to it (with a trailing delimiter) and its rectangle.
    void pathClicked(const QString& path, const QRect& rect);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QFont HoverFont() const;
    /// The item whose rectangle holds the point; -1 when none.
    int ItemAt(const QPoint& pos) const;
    void DrawDelimiter(QPainter& p, const QRect& item, bool rtl, int d);

    QString FCaption;
    QString FPathDelimiter = QStringLiteral("\\");
    QString FNavPathDelimiter = QStringLiteral("  a  ");
    QColor FNavPathColor;
    THoverStyle FHoverStyle;
    Qt::Alignment FAlignment = Qt::AlignLeft;
    QList<TNavPathItem> FItems;
    int FHoverPathIndex = -1;
    Qt::CursorShape FRestoreCursor = Qt::ArrowCursor;
    bool FHadOwnCursor = false;
    bool FRebuilding = false;
};
