/*
 * Shows how a long action stands with a caption, a state icon and a text. The constructor builds
 * all the icons hidden, and SetState then switches which one is visible. SetStatusText is
 * independent of the state, so a caller that wants both changed makes both calls.
 */
#include "ui/QzActionStatusbarFrame.h"

#include "ui/QzChromePanel.h"
#include "ui/QzSpinner.h"
#include "ui/QzUiUtils.h"

#include <QBoxLayout>
#include <QLabel>
#include <QStyle>

TfraQzActionStatusbar::TfraQzActionStatusbar(QWidget* parent) : QFrame(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pnlClient = new TqzChromePanel(this);
    outer->addWidget(pnlClient);
    auto* lay = new QHBoxLayout(pnlClient);
    lay->setContentsMargins(6, 2, 6, 2);
    lblCaption = new QLabel(tr("Status:"), pnlClient);
    lblCaption->setMinimumWidth(90);
    auto icon = [this](QStyle::StandardPixmap sp) {
        auto* l = new QLabel(pnlClient);
        // a fixed width only: the strip's height follows the scale and must not clip the icon
        l->setFixedWidth(32);
        l->setAlignment(Qt::AlignCenter);
        // The icon shrinks with a small font: a font height of 16 gives 16 pixels, while 30 is
        // held at 20.
        const int side = qMin(20, fontMetrics().height());
        l->setPixmap(style()->standardIcon(sp).pixmap(side, side));
        l->hide();
        return l;
    };
    imgSucceeded = icon(QStyle::SP_DialogApplyButton);
    imgError = icon(QStyle::SP_MessageBoxCritical);
    imgWorking = new TQzSpinner(pnlClient);
    imgWorking->setFixedWidth(32);
    imgWorking->hide();
    pnlStatusText = new QLabel(pnlClient);
    // The text is always read as HTML, so a literal < or & has to arrive escaped.
    pnlStatusText->setTextFormat(Qt::RichText);
    for (QWidget* w : {static_cast<QWidget*>(lblCaption), static_cast<QWidget*>(imgSucceeded),
                       static_cast<QWidget*>(imgError), static_cast<QWidget*>(imgWorking)})
        lay->addWidget(w);
    lay->addWidget(pnlStatusText, 1);
    // The larger of the scaled 36 and the font height plus 8, worked out once at construction.
    setFixedHeight(
        qMax(QzUiUtils::ScaleSizeByFactors(36, QzUiUtils::ScreenFactor(), 1.0f), fontMetrics().height() + 8));
}

void TfraQzActionStatusbar::SetStatusText(const QString& aHtml)
{
    pnlStatusText->setText(aHtml);
}

void TfraQzActionStatusbar::SetState(TActionState aState)
{
    auto stopWorking = [this] {
        imgWorking->Stop();
        imgWorking->hide();
    };
    // Stored before the switch, so State() also reports a value that leaves the icons alone.
    FState = aState;
    switch (aState) {
    case TActionState::asIdle:
        stopWorking();
        imgError->hide();
        imgSucceeded->hide();
        break;
    case TActionState::asWorking:
        imgWorking->Start();
        imgWorking->show();
        imgError->hide();
        imgSucceeded->hide();
        break;
    // A cancelled action shows the same icon as a failed one; State() still tells them apart.
    case TActionState::asFailed:
    case TActionState::asCancelled:
        stopWorking();
        imgError->show();
        imgSucceeded->hide();
        break;
    case TActionState::asSucceeded:
        stopWorking();
        imgError->hide();
        imgSucceeded->show();
        break;
    default: break;
    }
}
