/*
 * Shows a short HTML message in a coloured panel, with a spinner while work is in progress, and
 * hides it on a click on the text. ShowFlashMessage switches icon and busy cursor, then sets the
 * text and paints it at once. The message and its style rules are kept apart, so a change of scale
 * can render the current message again. The remembered icon type decides whether the busy cursor
 * is to be taken back.
 */
#include "ui/QzFlashMessagePanelFormU.h"

#include "ui/QzChromePanel.h"
#include "ui/QzHtmlUtils.h"
#include "ui/QzSpinner.h"
#include "ui/QzUiUtils.h"

#include <QBoxLayout>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

namespace {
const QColor kBack(0xEF, 0xFA, 0xEE);
constexpr int kDesignWidth = 900;
constexpr int kDesignHeight = 100;
constexpr int kDesignIconWidth = 50;

bool screenIsBusy()
{
    // Null when no override cursor is set; an override of another shape does not count as busy.
    const QCursor* c = QGuiApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}
} // namespace

TQzFlashMessagePanel::TQzFlashMessagePanel(QObject* aOwner, QWidget* aParent, TMessagePosition APanelPosition)
    : QFrame(aParent)
{
    Q_UNUSED(aOwner); // the parent owns the panel
    setObjectName(QStringLiteral("QzFlashMessagePanel"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBack);
    setPalette(pal);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pnlClient = new TqzChromePanel(this);
    pnlClient->SetLook(kBack, kBack,
                       TqzChromePanel::frLeft | TqzChromePanel::frTop | TqzChromePanel::frRight
                           | TqzChromePanel::frBottom);
    outer->addWidget(pnlClient);
    auto* lay = new QHBoxLayout(pnlClient);
    lay->setContentsMargins(1, 1, 1, 1);
    lay->setSpacing(0);
    pnlImageParent = new QWidget(pnlClient); // transparent: the client panel's colour shows through
    auto* il = new QVBoxLayout(pnlImageParent);
    il->setContentsMargins(0, 0, 0, 0);
    imgIcon = new TQzSpinner(pnlImageParent);
    il->addWidget(imgIcon, 0, Qt::AlignHCenter | Qt::AlignTop);
    il->addStretch(1);
    pnlHtml = new QLabel(pnlClient);
    pnlHtml->setObjectName(QStringLiteral("pnlHtml"));
    pnlHtml->setTextFormat(Qt::RichText);
    pnlHtml->setWordWrap(true);
    pnlHtml->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    pnlHtml->setContentsMargins(6, 4, 8, 4);
    pnlHtml->installEventFilter(this);
    lay->addWidget(pnlImageParent);
    lay->addWidget(pnlHtml, 1);

    // Needs the child widgets above, because it sizes the icon area and spinner. It also fixes the
    // height that resize() reads below.
    PerformUserCustomScale(13, QzUiUtils::ScreenFactor(), 1.0f);
    int width = QzUiUtils::ScaleSizeByFactors(kDesignWidth, QzUiUtils::ScreenFactor(), 1.0f);
    // Limits the width to the screen: at factor 1 the panel is 900 wide, but 800 on a screen of
    // 800. Without a parent the primary screen decides.
    if (const QScreen* s = aParent ? aParent->screen() : QGuiApplication::primaryScreen())
        width = qMin(width, s->geometry().width());
    resize(width, height());
    SetMessageIconType(TMessageIconType::mitNone);
    pnlHtml->clear();
    // Reset first so that SetPanelPosition does not take its early exit for an equal value. This
    // comes after the resize, so centring uses the final width.
    FPanelPosition = TMessagePosition::mpUndefined;
    SetPanelPosition(APanelPosition);
}

void TQzFlashMessagePanel::SetPanelPosition(TMessagePosition aPos)
{
    if (aPos == FPanelPosition)
        return;
    FPanelPosition = aPos;
    // Only mpCenter moves the panel; other positions are merely remembered.
    if (aPos == TMessagePosition::mpCenter)
        QzUiUtils::CenterControlInParent(this, 0);
}

void TQzFlashMessagePanel::SetMessageIconType(TMessageIconType aType)
{
    FMessageIconType = aType;
    if (aType == TMessageIconType::mitPreloader) {
        imgIcon->show();
        imgIcon->Start();
    } else {
        // Every type but the preloader shows no icon at all.
        imgIcon->Stop();
        imgIcon->hide();
    }
}

QString TQzFlashMessagePanel::MessageHtml(const QString& aHtmlMsg)
{
    // Only the first two characters are compared, in either case. A bare "Done" gets wrapped,
    // because the style rule applies to paragraphs only.
    if (aHtmlMsg.startsWith(QLatin1String("<p"), Qt::CaseInsensitive))
        return aHtmlMsg;
    return TQzHtmlUtils::WrapAsPTag(aHtmlMsg, false);
}

void TQzFlashMessagePanel::ShowFlashMessage(const QString& aHtmlMsg, bool aEnsureVisible, TMessageIconType aMsgType,
                                            bool aBusyCursor)
{
    if (aEnsureVisible || isHidden()) {
        show();
        raise();
        // Centred again at each showing, since the parent may have changed size since the last
        // one.
        if (FPanelPosition == TMessagePosition::mpCenter)
            QzUiUtils::CenterControlInParent(this, 0);
    }
    // Read before SetMessageIconType overwrites it; the cursor decision below needs the old type.
    const TMessageIconType previous = FMessageIconType;
    SetMessageIconType(aMsgType);
    // A preloader message followed by a plain one takes the wait cursor back. The same happens
    // when a second preloader message comes with aBusyCursor false.
    if (aMsgType == TMessageIconType::mitPreloader && aBusyCursor)
        QzUiUtils::SetScreenBusyCursor(true);
    else if (previous == TMessageIconType::mitPreloader && screenIsBusy())
        QzUiUtils::SetScreenBusyCursor(false);
    FHtml = MessageHtml(aHtmlMsg);
    // QLabel's rich text takes no style sheet of its own: the rules go in a style element
    pnlHtml->setText(styledHtml());
    // drawn now, so the text shows while the UI thread keeps working
    repaint();
}

// The two-argument arg() fills both places in one pass, so a message containing %1 or %2 keeps it
// as text.
QString TQzFlashMessagePanel::styledHtml() const
{
    // the label's rich text takes its rules from a style element in the head
    return QStringLiteral("<html><head><style>%1</style></head><body>%2</body></html>").arg(FCss, FHtml);
}

void TQzFlashMessagePanel::HideMessage()
{
    hide();
    if (FMessageIconType == TMessageIconType::mitPreloader && screenIsBusy())
        QzUiUtils::SetScreenBusyCursor(false);
}

// Only hides the panel: cursor and icon type stay as they are until HideMessage or the next
// message.
void TQzFlashMessagePanel::pnlHtmlClick()
{
    hide();
}

bool TQzFlashMessagePanel::eventFilter(QObject* watched, QEvent* event)
{
    // Only the label is watched, so a press on the spinner does not dismiss the panel.
    if (watched == pnlHtml && event->type() == QEvent::MouseButtonPress) {
        pnlHtmlClick();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void TQzFlashMessagePanel::PerformUserCustomScale(int aDesignTimeFontSizePt, float aSystemScale, float aUserScale)
{
    setFixedHeight(QzUiUtils::ScaleSizeByFactors(kDesignHeight, aSystemScale, aUserScale));
    const int iconWidth = QzUiUtils::ScaleSizeByFactors(kDesignIconWidth, aSystemScale, aUserScale);
    pnlImageParent->setFixedWidth(iconWidth);
    imgIcon->setFixedSize(iconWidth, iconWidth);
    // Qt's font points already follow the screen's resolution: only the user scale applies to them.
    FCss = GetCssStyles(aDesignTimeFontSizePt, 1.0f, aUserScale);
    // Renders the current message again with the new font size; in the constructor there is none
    // yet.
    if (!FHtml.isEmpty())
        pnlHtml->setText(styledHtml());
}

QString TQzFlashMessagePanel::GetCssStyles(int aDesignTimeFontSizePt, float aSystemScale, float aUserScale)
{
    const int size = QzUiUtils::ScaleFontSizeByFactors(aDesignTimeFontSizePt, aSystemScale, aUserScale, true);
    QString css =
        QStringLiteral("     p { \r\n        font-size: {{normalFontSize}}pt; \r\n        margin: 0 0 0 0; \r\n"
                       "        overflow: hidden; \r\n        text-overflow: ellipsis; \r\n     }");
    return css.replace(QLatin1String("{{normalFontSize}}"), QString::number(size));
}

namespace QzFlashMessagePanelFormU {
void ShowFlashMessageIfAssigned(TQzFlashMessagePanel* panel, const QString& aHtmlMsg, bool aEnsureVisible,
                                TMessageIconType aMsgType, bool aBusyCursor)
{
    // A null panel drops the message silently, so callers need no check of their own.
    if (panel)
        panel->ShowFlashMessage(aHtmlMsg, aEnsureVisible, aMsgType, aBusyCursor);
}
} // namespace QzFlashMessagePanelFormU
