/*
 * Shows a tag as a small chip: a caption painted by the chip itself and a child label "X" that
 * closes it. Mouse events reach the chip directly and the label's through eventFilter; together
 * they keep two hover flags, whose setters fetch colours from the parent panel. Clicks go out
 * through two callbacks with the chip and its tag object, which the chip owns. Scale changes run
 * through ApplyFonts and then UpdateTagSize, since the size is measured from the current font. The
 * parent panel is used without a null check and must outlive the chip's painting and hovering.
 */
#include "ui/QzTagControlU.h"

#include "foundation/AppBaseException.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

using QzColors::ToQColor;

TQzTag::TQzTag(QWidget* AOwner, qint64 aTagId, const QString& aTagName, TTagControlEvent aOnCloseBtnClick,
               TTagControlEvent aOnTagClick, int aBaseFontSizePt, float aSystemScale, float aUserCustomScale,
               ITagParentPanel* AParentPanel)
    : QFrame(AOwner), FParent(AParentPanel), FTagObject(std::make_unique<TStringTag>(aTagId, aTagName))
{
    OnCloseButtonClick = std::move(aOnCloseBtnClick);
    OnTagClick = std::move(aOnTagClick);
    FBaseFontSizePt = aBaseFontSizePt;
    FPpi = qRound(130 * aSystemScale * aUserCustomScale);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events come only while a button is held, and hovering could not be
    // followed. The label needs the same setting for itself.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    FBack = ToQColor(FParent->GetTagNormalBackColor());
    FBorder = FBack;

    CloseButton = new QLabel(QStringLiteral("X"), this);
    CloseButton->setAlignment(Qt::AlignCenter);
    CloseButton->setAutoFillBackground(true);
    CloseButton->setMouseTracking(true);
    CloseButton->setFixedWidth(15);
    CloseButton->installEventFilter(this);
    SetIsHoveringCloseButton(false);
    // SetIsHoveringCloseButton returns early when the flag already has the wanted value, so the
    // first colours are set here directly.
    QPalette p = CloseButton->palette();
    p.setColor(QPalette::Window, FBack);
    p.setColor(QPalette::WindowText, ToQColor(FParent->GetTagCloseButtonNormalForeColor()));
    CloseButton->setPalette(p);
    // Needs CloseButton to exist, as it sets the label's font too. The chip is not measured here;
    // that happens in SetTagProps or PerformUserCustomScale.
    ApplyFonts();
    FCaption = aTagName;
}

TQzTag::~TQzTag() = default;

int TQzTag::PixelSizeFor(int pointSize, int ppi)
{
    // 9 points at 130 pixels per inch give 16.25, so 16 pixels. The lower bound of 1 is there
    // because QFont rejects a pixel size of 0 or less.
    return qMax(1, qRound(pointSize * ppi / 72.0));
}

void TQzTag::ApplyFonts()
{
    // Point sizes stay; the pixels per inch carry the scale.
    QFont f(QStringLiteral("Verdana"));
    f.setPixelSize(PixelSizeFor(FBaseFontSizePt, FPpi));
    setFont(f);
    QFont g(QStringLiteral("Verdana"));
    g.setPixelSize(PixelSizeFor(qRound(FBaseFontSizePt * 0.9), FPpi));
    CloseButton->setFont(g);
}

// Changes the shown text only: the tag object keeps its name and the chip its size, so a longer
// caption is elided until UpdateTagSize runs.
void TQzTag::SetCaption(const QString& c)
{
    FCaption = c;
    update();
}

void TQzTag::SetTagProps(qint64 aTagId, const QString& aTagName)
{
    FTagObject->FTagId = aTagId;
    FTagObject->FTagName = aTagName;
    SetCaption(aTagName);
    // Must follow SetCaption, whose text it measures. An empty name throws here, when the id, name
    // and caption are already stored.
    UpdateTagSize();
}

void TQzTag::UpdateTagSize()
{
    if (FCaption.isEmpty())
        throw EAppBaseException(QStringLiteral("Caption is empty!"));
    const QFontMetrics fm(font());
    const int tw = fm.horizontalAdvance(FCaption);
    const int th = fm.height();
    const QMargins m = contentsMargins();
    // With no margins, a 40 by 16 text, a 15 wide label and a spacing of 2, the chip becomes 63 by
    // 20. The label is placed afterwards because its position uses the new width and height.
    resize(m.left() + m.right() + tw + CloseButton->width() + 4 * FSpacing, th + m.top() + m.bottom() + 2 * FSpacing);
    CloseButton->setGeometry(width() - CloseButton->width(), 0, CloseButton->width(), height());
}

// The font size given to the constructor stays in force. At a combined scale of 1.5 the label
// becomes 23 wide (22.5 rounded), the spacing 3 and the resolution 195; all are set before
// UpdateTagSize, which depends on them.
void TQzTag::PerformUserCustomScale(int aBaseFontSize, float aSystemScale, float aUserScale)
{
    Q_UNUSED(aBaseFontSize);
    FPpi = qRound(130 * aSystemScale * aUserScale);
    CloseButton->setFixedWidth(qRound(15 * aSystemScale * aUserScale));
    FSpacing = qRound(2 * aSystemScale * aUserScale);
    ApplyFonts();
    UpdateTagSize();
}

void TQzTag::SetIsSelected(bool v)
{
    if (v == FIsSelected)
        return;
    FIsSelected = v;
    FBack = ToQColor(FIsHovering ? FParent->GetTagHoverBackColor() : FParent->GetTagNormalBackColor());
    FBorder = ToQColor(FParent->GetTagNormalForeColor());
    update();
}

void TQzTag::SetIsHovering(bool v)
{
    if (v == FIsHovering)
        return;
    FIsHovering = v;
    FBack = ToQColor(FIsHovering ? FParent->GetTagHoverBackColor() : FParent->GetTagNormalBackColor());
    FBorder = ToQColor(FParent->GetTagNormalForeColor());
    update();
}

void TQzTag::SetIsHoveringCloseButton(bool v)
{
    if (v == FIsHoveringCloseButton)
        return;
    FIsHoveringCloseButton = v;
    QPalette p = CloseButton->palette();
    p.setColor(QPalette::Window, ToQColor(v ? FParent->GetTagHoverBackColor() : FParent->GetTagNormalBackColor()));
    p.setColor(QPalette::WindowText, ToQColor(FParent->GetTagCloseButtonNormalForeColor()));
    // The label paints itself from its palette, and setting that repaints it, so the chip needs no
    // update.
    CloseButton->setPalette(p);
}

void TQzTag::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), FBack);
    p.setFont(font());
    p.setPen(ToQColor(FParent->GetTagNormalForeColor()));
    // Ends the text where the label begins; raising just the top edge by 2 moves the centred text
    // up by about one pixel.
    QRect r = rect().adjusted(2, -2, -CloseButton->width(), 0);
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetrics(font()).elidedText(FCaption, Qt::ElideRight, qMax(0, r.width())));
}

void TQzTag::enterEvent(QEnterEvent* e)
{
    QFrame::enterEvent(e);
    SetIsHovering(true);
}

void TQzTag::leaveEvent(QEvent* e)
{
    QFrame::leaveEvent(e);
    SetIsHovering(false);
    // The pointer can leave the window area straight from the label, so both flags are cleared.
    SetIsHoveringCloseButton(false);
}

void TQzTag::mouseMoveEvent(QMouseEvent* e)
{
    QFrame::mouseMoveEvent(e);
    // Coming back from the label to the chip brings no enter event, as the pointer never left the
    // parent, so the move restores the hover.
    SetIsHovering(true);
    SetIsHoveringCloseButton(false);
}

void TQzTag::mouseReleaseEvent(QMouseEvent* e)
{
    QFrame::mouseReleaseEvent(e);
    // Qt keeps sending events to the pressed widget, so a release can arrive from outside;
    // dragging off the chip thus cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnTagClick)
        OnTagClick(this, FTagObject.get());
}

bool TQzTag::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == CloseButton) {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
            SetIsHoveringCloseButton(true);
            SetIsHovering(false);
            return event->type() == QEvent::MouseMove; // not on to the chip, which would take the hover back
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton && OnCloseButtonClick)
                OnCloseButtonClick(this, FTagObject.get());
            // A release passed on would reach the chip through the label and fire OnTagClick as
            // well.
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
