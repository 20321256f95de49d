/*
 * Lays out a header row above a text browser, fills both from the constructor's arguments and
 * places the frame in its parent's layout. Clicked links come back through one slot, which prefers
 * the caller's handler to the default one. Docking needs a box layout on the parent, so that
 * layout must be set before the panel is built, or SetDisplaySide called again afterwards.
 */
#include "ui/QzHtmlInfoPanelFrameU.h"

#include "ui/QzHclUtilsU.h"
#include "ui/QzHtmlUtils.h"

#include <QBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QTextBrowser>

TfraQzHtmlInfoPanel::TfraQzHtmlInfoPanel(QWidget* aParent, const QString& aHtmlText, TInfoPanelSide aSide,
                                         const QString& aHeader, TUrlClickHandler AUrlClickHandler, int aHeight,
                                         int aMargin)
    : QFrame(aParent), FUrlClickHandler(std::move(AUrlClickHandler))
{
    auto* outer = new QVBoxLayout(this);
    pnlClient = new QFrame(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    pnlClient->setStyleSheet(QStringLiteral("#pnlClient { background: #FFF8B6; border: 1px solid #D9CE7A; }"));
    outer->addWidget(pnlClient);
    auto* lay = new QVBoxLayout(pnlClient);
    lay->setContentsMargins(8, 6, 8, 6);
    lay->setSpacing(2);
    pnlInfoHeader = new QWidget(pnlClient);
    auto* hl = new QHBoxLayout(pnlInfoHeader);
    hl->setContentsMargins(0, 0, 0, 0);
    imgIcon = new QLabel(pnlInfoHeader);
    const int iconSize = fontMetrics().height();
    imgIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(iconSize, iconSize));
    lblInfoHeader = new QLabel(QStringLiteral("INFORMATION"), pnlInfoHeader);
    QFont bold = lblInfoHeader->font();
    bold.setBold(true);
    lblInfoHeader->setFont(bold);
    hl->addWidget(imgIcon);
    hl->addWidget(lblInfoHeader, 1);
    pnlInfoText = new QTextBrowser(pnlClient);
    pnlInfoText->setObjectName(QStringLiteral("pnlInfoText"));
    pnlInfoText->setFrameShape(QFrame::NoFrame);
    // The browser must not navigate by itself; it still emits anchorClicked, which leaves the
    // decision to pnlInfoTextUrlClick.
    pnlInfoText->setOpenLinks(false);
    pnlInfoText->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    pnlInfoText->setStyleSheet(QStringLiteral("QTextBrowser { background: #FFF8B6; }"));
    // A default style sheet affects only HTML that is set after it, so this has to come before
    // setHtml.
    pnlInfoText->document()->setDefaultStyleSheet(
        QStringLiteral("a { color: #0088cc; } p { line-height: 95%; font-size: 11pt; }"));
    connect(pnlInfoText, &QTextBrowser::anchorClicked, this, &TfraQzHtmlInfoPanel::pnlInfoTextUrlClick);
    lay->addWidget(pnlInfoHeader);
    lay->addWidget(pnlInfoText, 1);

    // Only the very first character decides: "<b>x</b>" is taken as it is, while "Hello" and "
    // <p>x</p>" (leading space) are wrapped.
    FHtml = aHtmlText.startsWith(QLatin1Char('<')) ? aHtmlText : TQzHtmlUtils::WrapAsPTag(aHtmlText, false);
    pnlInfoText->setHtml(FHtml);
    if (!aHeader.isEmpty())
        lblInfoHeader->setText(aHeader);
    SetDisplaySide(aSide);
    // Zero or a negative height leaves the height to the layout.
    if (aHeight > 0)
        setFixedHeight(aHeight);
    outer->setContentsMargins(aMargin, aMargin, aMargin, aMargin);
}

void TfraQzHtmlInfoPanel::SetDisplaySide(TInfoPanelSide aSide)
{
    FSide = aSide;
    // Docking follows the parent's box layout: first for the top, last for the bottom.
    auto* box = parentWidget() ? qobject_cast<QBoxLayout*>(parentWidget()->layout()) : nullptr;
    // Without a box layout the side is only remembered and the panel stays where it is.
    if (!box)
        return;
    // Taking the panel out first lets a later call move it: [panel, A, B] becomes [A, B, panel]
    // for the bottom. The parent widget stays the same.
    box->removeWidget(this);
    if (aSide == TInfoPanelSide::ipsTop)
        box->insertWidget(0, this);
    else
        box->addWidget(this);
}

void TfraQzHtmlInfoPanel::pnlInfoTextUrlClick(const QUrl& url)
{
    if (FUrlClickHandler)
        FUrlClickHandler(url.toString());
    else
        TQzHclUtils::HtLabelDefaultUrlClickEventHandler(url.toString());
}

namespace QzHtmlInfoPanelFrameU {
TfraQzHtmlInfoPanel* ShowHtmlInfoPanel(QWidget* aParent, const QString& aHtmlText, const QString& aHeader,
                                       TUrlClickHandler AUrlClickHandler, TInfoPanelSide aSide, int aHeight,
                                       int aMargin)
{
    // A parent owns the panel and deletes it with its other children; with a null parent the
    // caller has to delete it.
    auto* p =
        new TfraQzHtmlInfoPanel(aParent, aHtmlText, aSide, aHeader, std::move(AUrlClickHandler), aHeight, aMargin);
    p->show();
    return p;
}
} // namespace QzHtmlInfoPanelFrameU
