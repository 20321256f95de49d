/*
 * Draws one card of the board as a graphics item, works out where its parts lie, and moves it in
 * animated steps; a second small item draws the insertion marker. Titles, texts, colours of the
 * stamp, selection and sizes are asked from the board whenever needed, so the card keeps no copy
 * of them. The part rectangles all derive from the card rectangle without its shadow, and hit
 * testing and painting share them, with paint passing them through localRect first. For an
 * animated move, CalculatedPos must be set, then the steps computed, then taken one by one.
 */
#include "views/corkboard/CardObject.h"

#include "views/corkboard/CorkboardGraphics.h"
#include "views/corkboard/QzImgView32.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

TCardObject::TCardObject(IBoard* aBoard, ICorkboardImageProvider* aImages) : FBoard(aBoard), FImages(aImages)
{
    setAcceptHoverEvents(false);
}

// Truncates to whole pixels: at scale 0.8, 9 becomes 7.2 and then 7. Without a board the number
// stays unscaled.
int TCardObject::Scaled(int n) const
{
    return FBoard ? int(std::trunc(FBoard->GetBoardScale() * n)) : n;
}

// Keeps the fraction, so at scale 0.8 a 2 gives 1.6 where Scaled gives 1. Mixing the two shifts
// edges by up to a pixel.
double TCardObject::ScaledF(double n) const
{
    return FBoard ? FBoard->GetBoardScale() * n : n;
}

int TCardObject::GetCardWidth() const
{
    return FBoard ? FBoard->GetScaledCardWidth() : 0;
}

int TCardObject::GetCardHeight() const
{
    return FBoard ? FBoard->GetScaledCardHeight() : 0;
}

// Truncates the four edges separately and takes the size from the results, so neighbouring
// rectangles with a common edge still meet. Edges 10.6 and 20.4 become 10 and 20, a width of 10.
QRect TCardObject::IntRect(const QRectF& r)
{
    const int l = int(r.left()), t = int(r.top()), rr = int(r.right()), b = int(r.bottom());
    return QRect(l, t, rr - l, b - t);
}

// The shadow margins are 8 left, 3 right and 9 below, with none on top. At scale 1 a 200 by 150
// card at the origin gives left 8, right 197, top 0 and bottom 141.
QRectF TCardObject::GetCardFloatRect(bool aExcludeShadow) const
{
    double l = Left(), t = Top(), r = l + GetCardWidth(), b = t + GetCardHeight();
    if (aExcludeShadow) {
        b -= Scaled(9);
        l += Scaled(8);
        r -= Scaled(3);
    }
    return QRectF(QPointF(l, t), QPointF(r, b));
}

QRect TCardObject::GetCardRect(bool aExcludeShadow) const
{
    return IntRect(GetCardFloatRect(aExcludeShadow));
}

// The card's size at the place it is heading for, which differs from GetCardRect while a move is
// under way.
QRect TCardObject::GetCardCalculatedRect() const
{
    return QRect(CalculatedPos, QSize(GetCardWidth(), GetCardHeight()));
}

QRectF TCardObject::GetTitleFloatRect(bool aExcludeFileTypeIconRect) const
{
    const QRectF c = GetCardFloatRect(true);
    const double top = c.top() + ScaledF(2);
    double left = c.left() + ScaledF(2);
    // With the icon excluded the title starts 2 units after it. For a body left edge of 8 at scale
    // 1, the icon covers 7 to 31 and the title begins at 33 instead of 10.
    if (aExcludeFileTypeIconRect)
        left = GetFileTypeIconRect().left() + GetFileTypeIconRect().width() + ScaledF(2);
    return QRectF(QPointF(left, top), QPointF(c.right() - ScaledF(2), top + GetTitleHeight()));
}

QRect TCardObject::GetTitleRect(bool aExcludeFileTypeIconRect) const
{
    return IntRect(GetTitleFloatRect(aExcludeFileTypeIconRect));
}

// Starts 4 units below the title and leaves one title height free at the bottom for the footer.
// With a body from 0 to 141 and a title height of 20 at scale 1, it runs from 26 to 121.
QRectF TCardObject::GetTextFloatRect() const
{
    const QRectF c = GetCardFloatRect(true);
    const QRectF title = GetTitleFloatRect(false);
    return QRectF(QPointF(c.left() + ScaledF(2), title.bottom() + ScaledF(4)),
                  QPointF(c.right() - ScaledF(8), c.bottom() - GetTitleHeight()));
}

QRect TCardObject::GetTextRect() const
{
    return IntRect(GetTextFloatRect());
}

// The footer is as tall as the title and ends 2 units above the body's bottom edge: 119 to 139 for
// a body bottom of 141 and a title height of 20.
QRectF TCardObject::GetTitleFooterFloatRect() const
{
    const QRectF c = GetCardFloatRect(true);
    const double bottom = c.bottom() - ScaledF(2);
    return QRectF(QPointF(c.left(), bottom - GetTitleHeight()), QPointF(c.right(), bottom));
}

QRect TCardObject::GetFooterRect() const
{
    return IntRect(GetTitleFooterFloatRect());
}

QRect TCardObject::GetFileTypeIconRect() const
{
    const QRect c = GetCardRect(true);
    // Moved 3 units left here and 2 right below, the icon sticks out 1 unit past the body's left
    // edge at scale 1.
    const int left = c.left() - Scaled(3);
    return QRect(left, c.top(), Scaled(24), Scaled(24)).translated(Scaled(2), Scaled(2));
}

// Takes the same coordinates as Left() and Top(). The icon must be tested before the title,
// because the title rectangle used here includes the icon's area. The footer and the shadow
// margins give caUnknown.
TCardArea TCardObject::GetCardAreaByPosition(int x, int y) const
{
    const QPoint pt(x, y);
    if (GetFileTypeIconRect().contains(pt))
        return TCardArea::caCarFileTypeIcon;
    if (GetTitleRect(false).contains(pt))
        return TCardArea::caCardTitle;
    if (GetTextRect().contains(pt))
        return TCardArea::caCardText;
    return TCardArea::caUnknown;
}

// Stricter than the area test: a point on the icon does not count as title.
bool TCardObject::IsPointInTitleRect(const QPoint& pt) const
{
    return GetTitleRect(true).contains(pt);
}

bool TCardObject::IsPointInTextRect(const QPoint& pt) const
{
    return GetTextRect().contains(pt);
}

// Takes the centre pixel as the colour of the whole image, (100, 50) for one of 200 by 100, and
// makes it opaque. A missing or empty image gives white.
QColor TCardObject::GetCardBackgroundImageColor() const
{
    const QImage* bg = FImages && FBoard ? FImages->GetCardBgBitmap(FBoard->GetCardBkImageName(this)) : nullptr;
    if (!bg || bg->isNull())
        return QColor(Qt::white);
    QColor c = QColor::fromRgba(bg->pixel(bg->width() / 2, bg->height() / 2));
    c.setAlpha(255);
    return c;
}

bool TCardObject::IsHotCard() const
{
    return FBoard && FBoard->GetHotCard() == this;
}

bool TCardObject::IsCardStack() const
{
    return FBoard && FBoard->CheckIsCardStack(this);
}

QString TCardObject::GetLocationString() const
{
    const QRectF r = GetCardFloatRect(false);
    return QString::asprintf("Location: L:%f, R:%f, T:%f, B:%f", r.left(), r.right(), r.top(), r.bottom());
}

QString TCardObject::GetCardRectString(bool aExcludeShadow) const
{
    const QRect r = GetCardRect(aExcludeShadow);
    // Right and bottom are built from left plus width and top plus height, since QRect::right()
    // and bottom() are one less.
    return QString::asprintf("GetCardRect: L:%d, R:%d, T:%d, B:%d", r.left(), r.left() + r.width(), r.top(),
                             r.top() + r.height());
}

QString TCardObject::Title() const
{
    return FBoard ? FBoard->GetCardTitle(this) : QString();
}

QString TCardObject::Text() const
{
    return FBoard ? FBoard->GetCardText(this) : QString();
}

void TCardObject::Position(const QPointF& aPt)
{
    prepareGeometryChange();
    // Negative coordinates are pulled to 0, so (-5, 30) lands at (0, 30).
    setPos(std::max(0.0, aPt.x()), std::max(0.0, aPt.y()));
}

// No bitmap is kept: paint draws at the board's current size, so telling the scene about the new
// bounds and asking for a repaint is enough.
void TCardObject::UpdateBitmapSizeToCardSize()
{
    prepareGeometryChange();
    update();
}

void TCardObject::BoardScaleChanged()
{
    UpdateBitmapSizeToCardSize();
}

// Fills ten stops from the present place to CalculatedPos by repeated halving, so a stop must be
// filled before another uses it. With exact midpoints, a move from 0 to 160 gives 20, 40, 60, 80,
// 100, 120, 130, 140, 150, 160: even at first, slower near the end. AnimatedMoveCurrentStep is not
// touched, so it has to be set back before a new run.
void TCardObject::CalcAnimatedMoveSteps()
{
    using BoardImageUtils::MidPoint;
    const QPoint P = TopLeft(), T = CalculatedPos;
    FSteps.assign(10, QPoint());
    FSteps[3] = MidPoint(P, T);
    FSteps[1] = MidPoint(P, FSteps[3]);
    FSteps[0] = MidPoint(P, FSteps[1]);
    FSteps[2] = MidPoint(FSteps[1], FSteps[3]);
    FSteps[5] = MidPoint(FSteps[3], T);
    FSteps[4] = MidPoint(FSteps[3], FSteps[5]);
    FSteps[7] = MidPoint(FSteps[5], T);
    FSteps[6] = MidPoint(FSteps[5], FSteps[7]);
    FSteps[8] = MidPoint(FSteps[7], T);
    // The target itself is stored, so rounding in the midpoints cannot leave the card beside it.
    FSteps[9] = T;
}

// Returns true when no step was left to take, which is the call after the last move: ten calls
// return false and the eleventh true. With no steps computed the first call returns true. A
// negative step counter starts at the first stop.
bool TCardObject::MoveToNextAnimatedStep()
{
    if (AnimatedMoveCurrentStep < 0)
        AnimatedMoveCurrentStep = 0;
    if (AnimatedMoveCurrentStep >= int(FSteps.size()))
        return true;
    const QPoint step = FSteps[size_t(AnimatedMoveCurrentStep++)];
    // Short moves can round to the same point twice; such a stop uses up a call but moves nothing.
    if (step != TopLeft())
        Position(step);
    return false;
}

// Has to enclose all that paint draws, or traces stay behind when the card moves. Horizontally it
// reaches from -8 to the card width plus 5.
QRectF TCardObject::boundingRect() const
{
    // Room for the selection frame: 6 pixels left and up, 3 right and down, plus its pen.
    return QRectF(-8, -8, GetCardWidth() + 13, GetCardHeight() + 13);
}

// Narrower than the bounds, so the selection frame around the card does not react to the mouse.
QPainterPath TCardObject::shape() const
{
    QPainterPath path;
    path.addRect(QRectF(0, 0, GetCardWidth(), GetCardHeight()));
    return path;
}

// Later parts cover earlier ones: background, hot tint, icon, title, stamp, text, footer,
// selection frame. Without a board nothing is drawn.
void TCardObject::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!FBoard)
        return;
    QPainter& p = *painter;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF full(0, 0, GetCardWidth(), GetCardHeight());
    if (FImages)
        if (const QImage* bg = FImages->GetCardBgBitmap(FBoard->GetCardBkImageName(this)))
            p.drawImage(full, *bg);
    if (IsHotCard()) {
        QColor tint = HotCardColor();
        tint.setAlpha(60);
        p.fillRect(full, tint);
        p.setPen(HotCardColor());
        // The half-pixel inset centres the thin pen on whole pixels, keeping the line sharp under
        // antialiasing.
        p.drawRect(full.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // File-type icon, else the unknown-file icon, else none.
    if (FImages) {
        const QImage* icon = FImages->GetFileTypeIconBitmap(FBoard->GetFileExt(this));
        if (!icon)
            icon = FImages->GetFileTypeIconBitmap(QStringLiteral(".UnknownFile"));
        if (icon)
            p.drawImage(localRect(GetFileTypeIconRect()), *icon);
    }
    // Title: the rule under it, then its HTML.
    const QRectF titleWithIcon = localRect(GetTitleFloatRect(false));
    const double ruleY = int(titleWithIcon.bottom()) + Scaled(1);
    p.setPen(QPen(TitleRuleColor(), Scaled(2)));
    p.drawLine(QPointF(titleWithIcon.left(), ruleY), QPointF(titleWithIcon.right() - Scaled(3), ruleY));
    QFont titleFont(QStringLiteral("Verdana"));
    // Qt needs a pixel size above zero. At scale 0.05, 13 truncates to 0 and is raised to 1.
    titleFont.setPixelSize(std::max(1, Scaled(13)));
    const QString titleHtml = FBoard->GetCardTitleAsHtml(this);
    const QString css = FBoard->GetCardCssStyles();
    const IBoard* board = FBoard;
    const TGetImageEvent images = [board](const QString& src) { return board->GetCardHtmlImage(src); };
    BoardImageUtils::DrawParsedHtml(p, titleHtml, localRect(GetTitleFloatRect(true)).adjusted(0, Scaled(3), 0, 0),
                                    titleFont, css, images);
    // The stamp: outlined text turned 30 degrees across the text area.
    QColor stampColor;
    // The call also fills in stampColor. The stamp is drawn before the text so that the text stays
    // readable on top.
    const QString stamp = FBoard->GetCardStampText(this, stampColor);
    if (!stamp.isEmpty()) {
        QFont stampFont(QStringLiteral("Arial Black"));
        stampFont.setPixelSize(std::max(1, Scaled(26)));
        stampFont.setBold(true);
        const QRectF text = localRect(GetTextFloatRect());
        QPainterPath path;
        path.addText(0, 0, stampFont, stamp);
        const QRectF b = path.boundingRect();
        p.save();
        // Transforms apply to the path in reverse order: its centre goes to the origin, it turns
        // counter-clockwise there, then moves to the middle of the text area. Turning first about
        // another point would swing the stamp off centre.
        p.translate(text.center());
        p.rotate(-30);
        p.translate(-b.center());
        p.fillPath(path, stampColor);
        QColor outline = stampColor;
        // Twice the fill's opacity makes the edge stand out, capped at 255: 100 gives 200, and 200
        // gives 255.
        outline.setAlpha(std::min(255, stampColor.alpha() * 2));
        p.strokePath(path, QPen(outline, 1));
        p.restore();
    }
    QFont textFont(QStringLiteral("Verdana"));
    textFont.setPixelSize(std::max(1, Scaled(12)));
    BoardImageUtils::DrawParsedHtml(p, FBoard->GetCardTextAsHtml(this),
                                    localRect(GetTextFloatRect()).adjusted(0, 0, Scaled(1), 0), textFont, css, images);
    BoardImageUtils::DrawParsedHtml(p, FBoard->GetCardFooterAsHtml(this),
                                    localRect(GetTitleFooterFloatRect()).adjusted(Scaled(6), 0, 0, 0), textFont, css,
                                    images);
    if (FBoard->IsCardSelected(this)) {
        // The frame lies outside the card, 6 pixels left and up and 3 right and down whatever the
        // scale; boundingRect must grow along with it. A second outline one pixel further in
        // thickens the line.
        QRectF frame = full.adjusted(-6, -6, 3, 3);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(SelectionFrameColor(), 1));
        p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        frame.adjust(1, 1, -1, -1);
        p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    }
}

TCardInsertPointObject::TCardInsertPointObject(IBoard* aBoard) : FBoard(aBoard)
{
    // Clicks pass through the marker to what lies beneath it.
    setAcceptedMouseButtons(Qt::NoButton);
    setVisible(false);
}

void TCardInsertPointObject::Position(const QPointF& aPt)
{
    // The bounds depend on FHeight, so the scene must be told before it changes.
    prepareGeometryChange();
    FHeight = (FBoard ? FBoard->GetCardHeight() : 0) - 8;
    setPos(aPt);
}

QRectF TCardInsertPointObject::boundingRect() const
{
    // Without a board FHeight is -8, and the max turns that into an empty marker.
    return QRectF(0, 0, 5, std::max(0, FHeight));
}

void TCardInsertPointObject::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->fillRect(boundingRect(), MarkerColor());
}
