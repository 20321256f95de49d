#pragma once

// A card on the corkboard, and its small companions: the interface through which a card asks its
// board for every text and size it shows, the card's geometry at the board's scale, its painting,
// its ten-step animated move, and the red bar that marks where a dragged card would be dropped.
// A card carries its host's item as an opaque key (the host's path of it), never as a pointer, so a
// card outliving the host's data can never reach freed memory.

#include <QGraphicsObject>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>

#include <vector>

class ICorkboardImageProvider;
class TCardObject;

enum class TCardArea : int { caUnknown, caCarFileTypeIcon, caCardTitle, caCardText };

/// What a card asks of its board.
class IBoard
{
public:
    virtual ~IBoard() = default;
    virtual QString GetCardText(const QGraphicsItem* aCard) = 0;
    virtual QString GetCardTitle(const TCardObject* aCard) = 0;
    virtual bool CheckIsCardStack(const TCardObject* aCard) = 0;
    virtual QString GetCardStampText(const TCardObject* aCard, QColor& aColor) = 0;
    virtual int GetCardHeight() const = 0;
    virtual int GetCardWidth() const = 0;
    virtual double GetBoardScale() const = 0;
    virtual QString GetCardBkImageName(const TCardObject* aCard) = 0;
    virtual QString GetFileExt(const TCardObject* aCard) = 0;
    virtual int GetScaledCardHeight() const = 0;
    virtual int GetScaledCardWidth() const = 0;
    virtual TCardObject* GetHotCard() const = 0;
    virtual QString GetCardTitleAsHtml(const TCardObject* aCard) = 0;
    virtual QString GetCardFooterAsHtml(const TCardObject* aCard) = 0;
    virtual QString GetCardTextAsHtml(const TCardObject* aCard) = 0;
    virtual bool IsCardSelected(const TCardObject* aCard) const = 0;
    /// The style sheet the card snippets are drawn with (empty: Qt's defaults).
    virtual QString GetCardCssStyles() const { return QString(); }
    /// An image a card snippet names ("/ImageList/<list>/<index>"); null when there is none.
    virtual QImage GetCardHtmlImage(const QString& aSrc) const
    {
        Q_UNUSED(aSrc);
        return QImage();
    }
};

class TCardObject : public QGraphicsObject
{
    Q_OBJECT
public:
    /// The selection frame (selection colour $FFA540 as a TColor, alpha 200).
    static QColor SelectionFrameColor() { return QColor(0x40, 0xA5, 0xFF, 200); }
    static QColor HotCardColor() { return QColor(0x7F, 0x7F, 0x7F, 0xFF); }
    /// The rule under the title ($647DCC as a TColor).
    static QColor TitleRuleColor() { return QColor(0xCC, 0x7D, 0x64); }

    TCardObject(IBoard* aBoard, ICorkboardImageProvider* aImages);

    /// The host's key of the item the card shows (empty: none).
    const QString& DataSourceObj() const { return FDataSourceObj; }
    void SetDataSourceObj(const QString& key) { FDataSourceObj = key; }

    QPoint CalculatedPos = QPoint(-1, -1);
    int Row = -1;
    int Column = -1;
    int AnimatedMoveCurrentStep = 0;
    const std::vector<QPoint>& AnimatedMoveSteps() const { return FSteps; }

    int Left() const { return int(pos().x()); }
    int Top() const { return int(pos().y()); }
    QPoint TopLeft() const { return QPoint(Left(), Top()); }

    int Scaled(int n) const;
    double ScaledF(double n) const;
    int GetCardWidth() const;
    int GetCardHeight() const;

    // Geometry, in board pixels. Float rectangles run from left/top to right/bottom exactly; the
    // integer forms truncate both corners.
    QRectF GetCardFloatRect(bool aExcludeShadow) const;
    QRect GetCardRect(bool aExcludeShadow) const;
    QRect GetCardCalculatedRect() const;
    int GetTitleHeight() const { return Scaled(26); }
    QRectF GetTitleFloatRect(bool aExcludeFileTypeIconRect) const;
    QRect GetTitleRect(bool aExcludeFileTypeIconRect) const;
    QRectF GetTextFloatRect() const;
    QRect GetTextRect() const;
    QRectF GetTitleFooterFloatRect() const;
    QRect GetFooterRect() const;
    QRect GetFileTypeIconRect() const;
    TCardArea GetCardAreaByPosition(int x, int y) const;
    bool IsPointInTitleRect(const QPoint& pt) const;
    bool IsPointInTextRect(const QPoint& pt) const;
    /// The centre pixel of the card's background; white without one.
    QColor GetCardBackgroundImageColor() const;
    bool IsHotCard() const;
    bool IsCardStack() const;
    QString GetLocationString() const;
    QString GetCardRectString(bool aExcludeShadow) const;

    QString Title() const;
    QString Text() const;

    /// Moves the card; negative coordinates become 0.
    void Position(const QPointF& aPt);
    void UpdateBitmapSizeToCardSize();
    void BoardScaleChanged();

    /// The ten steps from the current place to `CalculatedPos`, easing out over the last four.
    void CalcAnimatedMoveSteps();
    /// Takes the next step; true when there was none left.
    bool MoveToNextAnimatedStep();

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    /// An integer rectangle from its exclusive right/bottom edges.
    static QRect IntRect(const QRectF& r);

private:
    QRectF localRect(const QRectF& boardRect) const { return boardRect.translated(-pos()); }

    IBoard* FBoard;
    ICorkboardImageProvider* FImages;
    QString FDataSourceObj;
    std::vector<QPoint> FSteps = std::vector<QPoint>(1);
};

/// The cards of a board in their order (not owned).
using TPvCardList = QList<TCardObject*>;

/// The drop marker of a drag: a red bar 5 pixels wide before the card a drop would precede.
class TCardInsertPointObject : public QGraphicsObject
{
    Q_OBJECT
public:
    static QColor MarkerColor() { return QColor(0xFF, 0x00, 0x00, 0xFF); }
    explicit TCardInsertPointObject(IBoard* aBoard);
    /// The card a drop inserts after; null: at the front.
    QPointer<TCardObject> InsertAfterCard;
    void Position(const QPointF& aPt);
    int Left() const { return int(pos().x()); }
    int Top() const { return int(pos().y()); }
    int Bottom() const { return Top() + FHeight; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    IBoard* FBoard;
    int FHeight = 0;
};
