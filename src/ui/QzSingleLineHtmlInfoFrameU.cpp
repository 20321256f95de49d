/*
 * Builds the bar, puts it into the parent's box layout and shows it. The close button only queues
 * the deletion; the destructor reports through OnClosePanel, so the report also comes when the
 * parent deletes the bar. ShadowLineStyle supplies the look of the inner frame, and
 * ShowSingleLineHtmlInfo is a plain wrapper over the constructor.
 */
#include "ui/QzSingleLineHtmlInfoFrameU.h"

#include "foundation/ProcQueue.h"
#include "ui/QzHclUtilsU.h"
#include "foundation/QzCallbackGuard.h"

#include <QBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

TfraQzSingleLineHtmlInfo::TfraQzSingleLineHtmlInfo(QWidget* aParent, const QString& aHtmlText, Qt::Alignment aAlignment,
                                                   TUrlClickHandler AUrlClickHandler, bool aShowCloseBtn,
                                                   TNotifyEvent aOnClosePanelEvent)
    : QFrame(aParent), OnClosePanel(std::move(aOnClosePanelEvent)), FUrlClickHandler(std::move(AUrlClickHandler))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pnlClient = new QFrame(this);
    // The style sheet selects the frame by this name, so the two must stay the same.
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    pnlClient->setStyleSheet(ShadowLineStyle(aAlignment));
    outer->addWidget(pnlClient);
    auto* lay = new QHBoxLayout(pnlClient);
    lay->setContentsMargins(6, 3, 3, 3);
    imgIcon = new QLabel(pnlClient);
    const int iconSize = fontMetrics().height();
    imgIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(iconSize, iconSize));
    lblHtmlInfo = new QLabel(pnlClient);
    lblHtmlInfo->setObjectName(QStringLiteral("lblHtmlInfo"));
    lblHtmlInfo->setTextFormat(Qt::RichText);
    lblHtmlInfo->setStyleSheet(QStringLiteral("color: black;"));
    lblHtmlInfo->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    lblHtmlInfo->setText(aHtmlText.isEmpty() ? QStringLiteral("INFORMATION") : aHtmlText);
    connect(lblHtmlInfo, &QLabel::linkActivated, this,
            QzCallbackGuard::Guard(QStringLiteral("QzSingleLineHtmlInfoFrameU"), [this](const QString& href) {
                if (FUrlClickHandler)
                    FUrlClickHandler(href);
                else
                    TQzHclUtils::HtLabelDefaultUrlClickEventHandler(href);
            }));
    btnClose = new QToolButton(pnlClient);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoRaise(true);
    btnClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    btnClose->setToolTip(tr("Close"));
    // A button hidden explicitly stays hidden when show() below shows the bar's children.
    btnClose->setVisible(aShowCloseBtn);
    connect(btnClose, &QToolButton::clicked, this, &TfraQzSingleLineHtmlInfo::btnCloseClick);
    lay->addWidget(imgIcon);
    lay->addWidget(lblHtmlInfo, 1);
    lay->addWidget(btnClose);
    // Without a parent, or when its layout is not a box layout, the bar is not placed here and the
    // caller must position it. Only the top edge puts it first; other alignments append it.
    if (auto* box = aParent ? qobject_cast<QBoxLayout*>(aParent->layout()) : nullptr) {
        if (aAlignment & Qt::AlignTop)
            box->insertWidget(0, this);
        else
            box->addWidget(this);
    }
    // With no parent this opens the bar as a window of its own.
    show();
}

TfraQzSingleLineHtmlInfo::~TfraQzSingleLineHtmlInfo()
{
    if (OnClosePanel) {
        // Moved to a local so that the handler runs once and survives changes it makes to
        // OnClosePanel. The bar's child widgets are deleted later, in the base destructor.
        const TNotifyEvent handler = std::move(OnClosePanel);
        OnClosePanel = nullptr;
        // An exception leaving a destructor would end the program.
        try {
            handler(this);
        } catch (...) {}
    }
}

QString TfraQzSingleLineHtmlInfo::ShadowLineStyle(Qt::Alignment aAlignment)
{
    // The first matching edge wins, so AlignTop with AlignLeft gives a bottom line; a pure centre
    // alignment gives none.
    QString side;
    if (aAlignment & Qt::AlignTop)
        side = QStringLiteral("bottom");
    else if (aAlignment & Qt::AlignBottom)
        side = QStringLiteral("top");
    else if (aAlignment & Qt::AlignLeft)
        side = QStringLiteral("right");
    else if (aAlignment & Qt::AlignRight)
        side = QStringLiteral("left");
    // The general border rule comes first, since the later one for a single side overrides it
    // there.
    QString css = QStringLiteral("#pnlClient { background: #FFF8B6; border: none;");
    if (!side.isEmpty())
        css += QStringLiteral(" border-%1: 1px solid #B4B4B4;").arg(side);
    return css + QStringLiteral(" }");
}

// Deletes the bar itself, so a bar with a close button must have been made with new.
void TfraQzSingleLineHtmlInfo::btnCloseClick()
{
    // Freed after the click handler has returned: the button must not die under its own signal.
    ProcQueue::Enqueue([this] { delete this; }, this);
}

namespace QzSingleLineHtmlInfoFrameU {
// A parent owns the bar, and a click on close frees it, so a caller that keeps the pointer should
// drop it in the close handler.
TfraQzSingleLineHtmlInfo* ShowSingleLineHtmlInfo(QWidget* aParent, const QString& aHtmlText,
                                                 TfraQzSingleLineHtmlInfo::TUrlClickHandler AUrlClickHandler,
                                                 Qt::Alignment aAlignment, bool aShowCloseBtn,
                                                 TfraQzSingleLineHtmlInfo::TNotifyEvent aOnClosePanelEvent)
{
    return new TfraQzSingleLineHtmlInfo(aParent, aHtmlText, aAlignment, std::move(AUrlClickHandler), aShowCloseBtn,
                                        std::move(aOnClosePanelEvent));
}
} // namespace QzSingleLineHtmlInfoFrameU
