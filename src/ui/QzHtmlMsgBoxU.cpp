/*
 * Shows a message as HTML in a modal dialog and returns how it was closed. ShowHtmlMsgBox creates
 * a local box and passes its arguments to ShowHtmlMessage, which fills the box through Prepare and
 * then runs it. The cleaned message and the style sheet are kept as fields, and Render puts them
 * into the text panel together. Copying uses the same stored message, whether it starts from the
 * menu, from a key in the dialog or from a key in the panel.
 */
#include "ui/QzHtmlMsgBoxU.h"

#include "ui/QzHclUtilsU.h"
#include "ui/QzUiUtils.h"
#include "foundation/QzCallbackGuard.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTextBrowser>
#include <QTimer>
#include <QToolTip>

namespace {
const QString kDefaultCss = QStringLiteral("a { color: #0088cc; }");
const QString kHint = QStringLiteral("[Ctrl + C] to copy the message to clipboard");

/// A green round tick; the platform's styles have no success icon.
QIcon SuccessIcon()
{
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x0F, 0x6D, 0x0D));
    p.setPen(Qt::NoPen);
    // Starting at 2 and 44 wide, the disc keeps 2 pixels free on each side of the 48-pixel pixmap,
    // so its smoothed edge is not cut off.
    p.drawEllipse(2, 2, 44, 44);
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygon({QPoint(13, 25), QPoint(21, 33), QPoint(35, 16)}));
    return QIcon(pm);
}
} // namespace

QIcon TfrmQzHtmlMsgBox::IconOf(TNotificationType aType)
{
    QStyle* s = QApplication::style();
    switch (aType) {
    case TNotificationType::ntInfo: return s->standardIcon(QStyle::SP_MessageBoxInformation);
    case TNotificationType::ntSuccess: return SuccessIcon();
    case TNotificationType::ntError: return s->standardIcon(QStyle::SP_MessageBoxCritical);
    case TNotificationType::ntWarning: return s->standardIcon(QStyle::SP_MessageBoxWarning);
    }
    // Reached only by a value that matches no case; the null icon then leaves the icon label
    // empty.
    return QIcon();
}

TfrmQzHtmlMsgBox::TfrmQzHtmlMsgBox(QWidget* AOwner) : QDialog(AOwner), FCss(kDefaultCss)
{
    setWindowTitle(QStringLiteral("Attention"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    const float f = QzUiUtils::ScreenFactor();
    resize(QzUiUtils::ScaleSizeByFactors(659, f, 1), QzUiUtils::ScaleSizeByFactors(308, f, 1));

    auto* root = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    imgShowIcon = new QLabel(this);
    imgShowIcon->setFixedWidth(QzUiUtils::ScaleSizeByFactors(50, f, 1) + 8);
    imgShowIcon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    body->addWidget(imgShowIcon);
    pnlMsg = new QTextBrowser(this);
    // Links must not replace the message in the panel; anchorClicked is still emitted and leads to
    // pnlMsgUrlClick.
    pnlMsg->setOpenLinks(false);
    pnlMsg->setOpenExternalLinks(false);
    pnlMsg->setToolTip(kHint);
    pnlMsg->setContextMenuPolicy(Qt::CustomContextMenu);
    pnlMsg->setFrameShape(QFrame::NoFrame);
    pnlMsg->installEventFilter(this);
    body->addWidget(pnlMsg, 1);
    root->addLayout(body, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    for (QPushButton* b : {btnOK, btnCancel}) {
        b->setMinimumSize(QzUiUtils::ScaleSizeByFactors(109, f, 1), QzUiUtils::ScaleSizeByFactors(40, f, 1));
        buttons->addWidget(b);
    }
    btnOK->setDefault(true);
    root->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("QzHtmlMsgBoxU"), [this] { done(QDialog::Accepted); }));
    // QDialog also ends with Rejected on Escape or the window's close button, so that result does
    // not prove that Cancel was pressed.
    connect(btnCancel, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("QzHtmlMsgBoxU"), [this] { done(QDialog::Rejected); }));

    pmMsg = new QMenu(this);
    pmMsg->addAction(QStringLiteral("&Copy Message"), this, [this] { pmiCopyMessageClick(); });
    // A scroll area reports the position in its viewport's coordinates, so the viewport and not
    // the panel has to map it to the screen.
    connect(pnlMsg, &QWidget::customContextMenuRequested, this,
            QzCallbackGuard::Guard(QStringLiteral("QzHtmlMsgBoxU"),
                                   [this](const QPoint& pos) { pmMsg->popup(pnlMsg->viewport()->mapToGlobal(pos)); }));
    connect(pnlMsg, &QTextBrowser::anchorClicked, this,
            QzCallbackGuard::Guard(QStringLiteral("QzHtmlMsgBoxU"),
                                   [this](const QUrl& url) { pnlMsgUrlClick(url.toString()); }));

    // Placeholder text and the information icon make the box complete even before Prepare is
    // called. This has to come after pnlMsg is created, since setting the message renders it.
    SetHtmlMessage(QStringLiteral("Your message text here."));
    imgShowIcon->setPixmap(IconOf(TNotificationType::ntInfo).pixmap(48, 48));
}

void TfrmQzHtmlMsgBox::SetHtmlMessage(const QString& value)
{
    // HtmlMessage and the copy command both give this cleaned text, not the caller's original.
    FHtmlSource = TQzHclUtils::RemoveControlCharactersFromHtml(value, false, true);
    Render();
}

void TfrmQzHtmlMsgBox::Render()
{
    // The style sheet must be in place before the text is parsed.
    pnlMsg->document()->setDefaultStyleSheet(FCss);
    pnlMsg->setHtml(FHtmlSource);
}

void TfrmQzHtmlMsgBox::Prepare(const QString& AHtmlMessage, TNotificationType aMsgType, const QString& aTitle,
                               const QString& aCssCode, bool aCssCodeAppend, TUrlClickHandler AUrlClickHandler)
{
    // An empty title keeps the current one, which is "Attention" in a new box.
    if (!aTitle.isEmpty())
        setWindowTitle(aTitle);
    imgShowIcon->setPixmap(IconOf(aMsgType).pixmap(48, 48));
    if (!aCssCode.isEmpty()) {
        // Appending "p { margin: 0; }" to the default sheet gives the link rule, a line break and
        // then the new rule. The result stays in the field, so another appending call on the same
        // box adds to it.
        if (aCssCodeAppend)
            FCss = FCss.isEmpty() ? aCssCode : FCss + QStringLiteral("\r\n") + aCssCode;
        else
            FCss = aCssCode;
    }
    // This comes after the style sheet is settled, because setting the message renders it at once
    // with the current FCss.
    SetHtmlMessage(AHtmlMessage);
    // The handler is replaced on each call, so an empty one drops the handler of an earlier call.
    FUrlClickHandler = std::move(AUrlClickHandler);
}

int TfrmQzHtmlMsgBox::ShowHtmlMessage(QWidget* aParentForm, const QString& AHtmlMessage, TNotificationType aMsgType,
                                      const QString& aTitle, const QString& aCssCode, bool aCssCodeAppend,
                                      bool aShowBallonHint, TUrlClickHandler AUrlClickHandler, bool aForceStayOnTop)
{
    Prepare(AHtmlMessage, aMsgType, aTitle, aCssCode, aCssCodeAppend, std::move(AUrlClickHandler));
    // The modal call below blocks, so the hint is queued first and appears once the event loop
    // runs and the panel has its place on the screen. The panel's own tooltip is cleared so that
    // the same hint does not come up again on hovering.
    if (aShowBallonHint)
        QTimer::singleShot(0, this, QzCallbackGuard::Guard(QStringLiteral("QzHtmlMsgBoxU"), [this] {
                               pnlMsg->setToolTip(QString());
                               QToolTip::showText(pnlMsg->mapToGlobal(QPoint(0, 200)), kHint, pnlMsg, QRect(), 3000);
                           }));
    return QzUiUtils::ShowFormModal(this, aParentForm, aForceStayOnTop);
}

void TfrmQzHtmlMsgBox::pnlMsgUrlClick(const QString& href)
{
    // A caller's handler takes over the link completely; the default rule is not tried after it.
    if (FUrlClickHandler) {
        FUrlClickHandler(href);
        return;
    }
    QzUiUtils::TScopedBusyCursor busy;
    TQzHclUtils::HtLabelDefaultUrlClickEventHandler(href);
}

void TfrmQzHtmlMsgBox::pmiCopyMessageClick()
{
    // The markup goes to the clipboard as plain text, so pasting it shows the tags.
    QApplication::clipboard()->setText(FHtmlSource);
}

namespace {

bool IsCopyKey(const QKeyEvent* e)
{
    // The keypad flag is ignored and the other modifiers must match exactly: Ctrl+C passes,
    // Ctrl+Shift+C does not.
    return e->key() == Qt::Key_C && (e->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

} // namespace

// Serves keys that arrive while something other than the message panel has the focus, such as a
// button. Other keys must go on to QDialog, which handles Escape and Enter.
void TfrmQzHtmlMsgBox::keyPressEvent(QKeyEvent* e)
{
    if (IsCopyKey(e)) {
        pmiCopyMessageClick();
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TfrmQzHtmlMsgBox::eventFilter(QObject* watched, QEvent* event)
{
    // The message panel has the focus and takes Ctrl+C for its own selection copy, so the key
    // never reached the dialog: the whole message is copied from the panel too, as the hint says.
    if (watched == pnlMsg && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsCopyKey(key)) {
            // One key stroke can arrive twice, first as ShortcutOverride and then as KeyPress.
            // Accepting the first makes Qt deliver the stroke as a normal key press instead of a
            // shortcut; copying only on the second avoids doing it twice.
            if (event->type() == QEvent::KeyPress)
                pmiCopyMessageClick();
            key->accept();
            // Answering true for the key press keeps it from the panel, which would otherwise put
            // its own selection on the clipboard over the message.
            return event->type() == QEvent::KeyPress;
        }
    }
    return QDialog::eventFilter(watched, event);
}

int QzHtmlMsgBoxU::ShowHtmlMsgBox(QWidget* aOwnerForm, const QString& AHtmlMessage, TNotificationType aMsgType,
                                  const QString& aTitle, const QString& aCssCode, bool aCssCodeAppend,
                                  bool aShowBallonHint, TUrlClickHandler AUrlClickHandler, int aHeight,
                                  bool aForceStayOnTop)
{
    TfrmQzHtmlMsgBox box(aOwnerForm);
    // The height is used as given, without the screen factor, and the width stays as the
    // constructor set it.
    if (aHeight > 0)
        box.resize(box.width(), aHeight);
    return box.ShowHtmlMessage(aOwnerForm, AHtmlMessage, aMsgType, aTitle, aCssCode, aCssCodeAppend, aShowBallonHint,
                               std::move(AUrlClickHandler), aForceStayOnTop);
}
