/*
 * Shows a list of tags as chip widgets inside a scrolling content widget and turns mouse events
 * into callbacks. UpdateTags fits the chips it has to the list and sizes them; ArrangeTags then
 * places those not hidden, with the link last, and sets the content's height. Sizes must be
 * current before the arrangement, which reads them from the widgets. The font and scale fields are
 * shared state: PerformUserCustomScale stores them for the existing chips, and AddTag hands them
 * to later ones.
 */
#include "views/TagsContainerFrame.h"

#include "foundation/QzAppHooks.h"
#include "ui/QzTaggedText.h"
#include "ui/QzUiUtils.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QVBoxLayout>

using QzAppHooks::TranslateText;

namespace {
// Black counts as unset just like an invalid colour, so QColor(0, 0, 0) comes back as the default.
// The comparison goes through rgb(), which ignores alpha, so a translucent black is replaced too.
QColor OrDefault(const QColor& c, QRgb def)
{
    return c.isValid() && c.rgb() != QColor(Qt::black).rgb() ? c : QColor(def);
}
} // namespace

TfraTagsContainer::TfraTagsContainer(QWidget* AOwner, const QColor& aTagNormalBack, const QColor& aTagHoverBack,
                                     const QColor& aTagNormalFore, const QColor& aTagCloseFore)
    : QFrame(AOwner),
      TagNormalBackColor(OrDefault(aTagNormalBack, cDefaultTagNormalBack)),
      TagHoverBackColor(OrDefault(aTagHoverBack, cDefaultTagHoverBack)),
      TagNormalForeColor(OrDefault(aTagNormalFore, cDefaultTagNormalFore)),
      TagCloseButtonNormalForeColor(OrDefault(aTagCloseFore, cDefaultTagCloseFore))
{
    setObjectName(QStringLiteral("fraTagsContainer"));
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(cFrameColor));
    setPalette(pal);
    setMouseTracking(true);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    sbMain = new QScrollArea(this);
    sbMain->setObjectName(QStringLiteral("sbMain"));
    sbMain->setFrameShape(QFrame::NoFrame);
    sbMain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // ArrangeTags sets the content's size itself; a resizable scroll area would override the
    // height it works out.
    sbMain->setWidgetResizable(false);
    sbMain->setPalette(pal);
    sbMain->viewport()->setPalette(pal);
    sbMain->viewport()->setAutoFillBackground(true);
    lay->addWidget(sbMain);

    FContent = new QWidget;
    FContent->setObjectName(QStringLiteral("sbMainContent"));
    FContent->setPalette(pal);
    FContent->setAutoFillBackground(true);
    // Without tracking, moves arrive only while a button is held, and eventFilter could not clear
    // the hover state when the pointer crosses the gaps between chips.
    FContent->setMouseTracking(true);
    FContent->installEventFilter(this);
    sbMain->setWidget(FContent);

    btnAddTag = new QLabel(TranslateText(QStringLiteral("lngAddTagLink"), QStringLiteral("Add Tag...")), FContent);
    btnAddTag->setObjectName(QStringLiteral("btnAddTag"));
    btnAddTag->setToolTip(TranslateText(QStringLiteral("lngClickToAttachTag"), QStringLiteral("Click to attach tag")));
    btnAddTag->setCursor(Qt::PointingHandCursor);
    btnAddTag->installEventFilter(this);
    SetLinkColor(QColor(cNormalLinkColor));
    btnAddTag->adjustSize();
    ArrangeTags();
}

TfraTagsContainer::~TfraTagsContainer()
{
    // The chips go with the scroll box's content; the list only forgets them.
    FChips.clear();
}

TColor TfraTagsContainer::GetTagNormalBackColor()
{
    return QzColors::FromQColor(TagNormalBackColor);
}
TColor TfraTagsContainer::GetTagHoverBackColor()
{
    return QzColors::FromQColor(TagHoverBackColor);
}
TColor TfraTagsContainer::GetTagNormalForeColor()
{
    return QzColors::FromQColor(TagNormalForeColor);
}
TColor TfraTagsContainer::GetTagCloseButtonNormalForeColor()
{
    return QzColors::FromQColor(TagCloseButtonNormalForeColor);
}

void TfraTagsContainer::SetLinkColor(const QColor& c)
{
    QPalette p = btnAddTag->palette();
    p.setColor(QPalette::WindowText, c);
    btnAddTag->setPalette(p);
}

// isVisibleTo asks whether a chip would show if the content did, so the count holds even while the
// frame itself is off screen.
int TfraTagsContainer::VisibleChipCount() const
{
    int n = 0;
    for (TQzTag* t : FChips)
        n += t->isVisibleTo(FContent) ? 1 : 0;
    return n;
}

// Chips are matched to tags by position, not by id. With five chips and a list of three, chips 0
// to 2 take the new ids and names and chips 3 and 4 are hidden; with a longer list, the missing
// chips are added without arranging each time.
void TfraTagsContainer::UpdateTags(const TStringTagList& aTagList, bool aReArrangeTags)
{
    const int count = aTagList.Count();
    for (int i = 0; i < count; ++i) {
        const TStringTag* tag = aTagList.Items(i);
        if (i < int(FChips.size())) {
            FChips[size_t(i)]->SetTagProps(tag->FTagId, tag->FTagName);
            FChips[size_t(i)]->show();
        } else {
            AddTag(tag->FTagId, tag->FTagName, false);
        }
    }
    for (int i = int(FChips.size()) - 1; i >= count; --i)
        HideChip(FChips[size_t(i)]);
    // New names change the widths, so the sizes are renewed before the flow is laid out from them.
    UpdateAllTagSizes();
    if (aReArrangeTags)
        ArrangeTags();
}

void TfraTagsContainer::UpdateTags(const QStringList& aTagNames)
{
    TStringTagList list;
    list.AddByStringArray(aTagNames);
    UpdateTags(list, true);
}

// Empty parts are dropped and the rest sorted case-sensitively: "b,,a,C" split at commas shows C,
// a, b.
void TfraTagsContainer::UpdateTags(const QString& aDelimited, QChar aDelimiter)
{
    QStringList parts;
    for (const QString& p : aDelimited.split(aDelimiter, Qt::SkipEmptyParts))
        parts << p;
    parts.sort();
    TStringTagList list;
    list.AddFromStringList(parts);
    UpdateTags(list, true);
}

// Appends a chip at the end of the flow without looking for an existing one of the same id. The
// content widget owns it as its parent; FChips only refers to it.
void TfraTagsContainer::AddTag(qint64 aTagId, const QString& aTagName, bool aReArrangeTags)
{
    auto* chip = new TQzTag(
        FContent, aTagId, aTagName, [this](TQzTag* t, TStringTag* o) { HandleTagCloseClick(t, o); },
        [this](TQzTag* t, TStringTag* o) { HandleTagClick(t, o); }, FBaseFontSizePt, FSystemScale, FUserScale, this);
    chip->setObjectName(QStringLiteral("tagChip%1").arg(FChips.size()));
    chip->installEventFilter(this);
    chip->UpdateTagSize();
    // An explicit show clears the hidden flag even while the frame is not on screen, and
    // ArrangeTags leaves out chips that have that flag.
    chip->show();
    FChips.push_back(chip);
    if (aReArrangeTags)
        ArrangeTags();
}

// A hidden chip must not stay the last clicked one, so its id is forgotten along with it.
void TfraTagsContainer::HideChip(TQzTag* aTag)
{
    aTag->hide();
    if (aTag->TagObject() && aTag->TagObject()->FTagId == FLastClickedTagId)
        FLastClickedTagId = -1;
}

// The chips are deleted at once, so pointers taken from Chips() earlier are dead after this call.
// The list is emptied before ArrangeTags walks it.
void TfraTagsContainer::ClearTags()
{
    HideAllTags();
    for (TQzTag* t : FChips)
        delete t;
    FChips.clear();
    FLastClickedTagId = -1;
    ArrangeTags();
}

void TfraTagsContainer::HideAllTags()
{
    for (auto it = FChips.rbegin(); it != FChips.rend(); ++it)
        HideChip(*it);
}

void TfraTagsContainer::UpdateAllTagSizes()
{
    for (TQzTag* t : FChips)
        if (!t->isHidden())
            t->UpdateTagSize();
}

void TfraTagsContainer::ResetTagHoveringStatus()
{
    for (TQzTag* t : FChips) {
        t->SetIsHovering(false);
        t->SetIsHoveringCloseButton(false);
    }
}

// Passing nullptr deselects all chips, which is what a click on the empty area does.
void TfraTagsContainer::DeselectTagsExcept(TQzTag* aExcept)
{
    for (TQzTag* t : FChips)
        if (t != aExcept)
            t->SetIsSelected(false);
}

void TfraTagsContainer::UpdateTagFontSizes(int aBaseFontSize)
{
    for (TQzTag* t : FChips)
        t->PerformUserCustomScale(aBaseFontSize, FSystemScale, FUserScale);
}

// The fields are stored first because UpdateTagFontSizes reads the two scales from them. The link
// and the chips are then resized before the flow is laid out again.
void TfraTagsContainer::PerformUserCustomScale(int aDesignTimeFontSizePt, float aSystemScale, float aUserScale)
{
    FBaseFontSizePt = aDesignTimeFontSizePt;
    FSystemScale = aSystemScale;
    FUserScale = aUserScale;
    const int ppi = qRound(130 * aSystemScale * aUserScale);
    QFont f = btnAddTag->font();
    f.setPixelSize(TQzTag::PixelSizeFor(aDesignTimeFontSizePt, ppi));
    setFont(f);
    btnAddTag->setFont(f);
    btnAddTag->adjustSize();
    UpdateTagFontSizes(aDesignTimeFontSizePt);
    ArrangeTags();
}

// With widths 40, 50 and 30, height 20, client width 100 and spacing 4, the first control goes to
// (4, 4). The second would need 48 + 50 + 4 = 102, so it wraps to (4, 28), and the third fits
// beside it at (58, 28).
std::vector<QPoint> TfraTagsContainer::CalcArrangePositions(const std::vector<QSize>& aSizes, int aClientWidth,
                                                            int aSpacingHorz, int aSpacingVert, int aScrollPos)
{
    std::vector<QPoint> out;
    out.reserve(aSizes.size());
    int x = aSpacingHorz;
    int y = aSpacingVert - aScrollPos;
    for (size_t i = 0; i < aSizes.size(); ++i) {
        const QSize s = aSizes[i];
        // The first control never wraps, so one wider than the client area does not leave an empty
        // row above it.
        if (i > 0 && x + s.width() + aSpacingHorz > aClientWidth) {
            y += s.height() + aSpacingVert;
            x = aSpacingHorz;
        }
        out.emplace_back(x, y);
        x += s.width() + aSpacingHorz;
    }
    return out;
}

// Hidden chips take no space. The link is pushed last, so it follows the last shown chip and
// stands alone when there is none.
void TfraTagsContainer::ArrangeTags()
{
    std::vector<QWidget*> flow;
    for (TQzTag* t : FChips)
        if (!t->isHidden())
            flow.push_back(t);
    flow.push_back(btnAddTag);
    std::vector<QSize> sizes;
    sizes.reserve(flow.size());
    for (QWidget* w : flow)
        sizes.push_back(w->size());
    // The content widget scrolls as a whole, so the flow is laid out unscrolled inside it.
    const int width = sbMain->viewport()->width();
    const std::vector<QPoint> pos = CalcArrangePositions(sizes, width, FSpacingHorz, FSpacingVert, 0);
    int bottom = 0;
    for (size_t i = 0; i < flow.size(); ++i) {
        flow[i]->move(pos[i]);
        bottom = qMax(bottom, pos[i].y() + sizes[i].height());
    }
    FContentHeight = bottom + FSpacingVert;
    FContent->resize(width, FContentHeight);
}

// The id is stored before the callback runs, so a handler can already read it through
// LastClickedTagId().
void TfraTagsContainer::HandleTagClick(TQzTag* aTag, TStringTag* aTagObj)
{
    FLastClickedTagId = aTagObj ? aTagObj->FTagId : -1;
    if (OnTagClicked)
        OnTagClicked(aTag, aTagObj);
}

void TfraTagsContainer::HandleTagCloseClick(TQzTag* aTag, TStringTag* aTagObj)
{
    if (OnTagDeleted)
        OnTagDeleted(aTag, aTagObj);
}

void TfraTagsContainer::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    ArrangeTags();
}

// Chips may miss the pointer leaving the frame altogether, so the hover state is cleared for all
// of them here.
void TfraTagsContainer::leaveEvent(QEvent* e)
{
    ResetTagHoveringStatus();
    QFrame::leaveEvent(e);
}

bool TfraTagsContainer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == btnAddTag) {
        switch (event->type()) {
        case QEvent::Enter: SetLinkColor(HotLinkFontColor); break;
        case QEvent::Leave: SetLinkColor(QColor(cNormalLinkColor)); break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && OnAddTagButtonClicked)
                OnAddTagButtonClicked(btnAddTag);
            // A release of any button on the link ends here, though only the left one calls the
            // handler.
            return true;
        default: break;
        }
    } else if (watched == FContent) {
        switch (event->type()) {
        // A press beside the chips forgets the last clicked tag; the release that follows drops
        // the selection.
        case QEvent::MouseButtonPress: FLastClickedTagId = -1; break;
        case QEvent::MouseButtonRelease: DeselectTagsExcept(nullptr); break;
        case QEvent::MouseMove: ResetTagHoveringStatus(); break;
        case QEvent::Resize: break;
        default: break;
        }
    }
    return QFrame::eventFilter(watched, event);
}
