/*
 * Opens popup forms next to a control and reports the outcome when they close. DropDown stores the
 * control and its settings, has QzDropDown::Show place the form, then loads the content. Each way
 * of closing, be it CloseUp, Escape or a click outside, ends in hideEvent, which informs the
 * button, the control's property and the parent window before emitting closedUp. FAccepting
 * carries the decision from CloseUp to hideEvent.
 */
#include "ui/QzBaseDropdownFormU.h"

#include "foundation/AppBaseException.h"
#include "foundation/QzFastRttiUtilsU.h"
#include "ui/QzUiUtils.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QSizeGrip>
#include <QStatusBar>

TQzDropDownButton::TQzDropDownButton(QWidget* parent) : QToolButton(parent)
{
    setCheckable(true);
}

void TQzDropDownButton::CloseUp(bool accepted)
{
    // Set before setChecked, whose toggled signal may lead a slot to read it.
    FLastAccepted = accepted;
    setChecked(false);
    setDown(false);
}

namespace QzDropDown {
namespace {
// Becomes null by itself when the form is deleted. Hiding does not clear it, so OpenDropDown can
// return a hidden form.
QPointer<QWidget> gOpen;
}

QPoint PlaceBelow(const QSize& form, const QRect& a, const QRect& wa)
{
    int x = a.left();
    int y = a.top() + a.height();
    const int waRight = wa.left() + wa.width();
    const int waBottom = wa.top() + wa.height();
    // Flips above the control when there is no room below: with the bottom at 768, a control at
    // 700 that is 24 high and a form of 300, 724 + 300 is too much and y becomes 400.
    if (y + form.height() > waBottom)
        y = a.top() - form.height();
    if (x + form.width() > waRight)
        x = waRight - form.width();
    // Applied last, so a form larger than the work area keeps its top left corner in view.
    x = qMax(x, wa.left());
    y = qMax(y, wa.top());
    return QPoint(x, y);
}

// Shifts the form instead of flipping it: x = 1000 with a form 200 wide in an area ending at 1024
// becomes 824.
QPoint PlaceAtPoint(const QSize& form, const QPoint& p, const QRect& wa)
{
    int x = qMin(p.x(), wa.left() + wa.width() - form.width());
    int y = qMin(p.y(), wa.top() + wa.height() - form.height());
    return QPoint(qMax(x, wa.left()), qMax(y, wa.top()));
}

QWidget* OpenDropDown()
{
    return gOpen.data();
}

void Show(QWidget* form, QWidget* control, int screenX, int screenY)
{
    if (!form)
        return;
    // The old form's hideEvent runs inside hide, so its control is answered before gOpen changes.
    if (gOpen && gOpen != form && gOpen->isVisible())
        gOpen->hide(); // a hide without acceptance is a cancelled close-up
    const QScreen* screen = control && control->screen() ? control->screen() : QGuiApplication::primaryScreen();
    const QRect wa = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    QPoint pos;
    // Either coordinate at -1 means placing by the control; with no control the form goes to the
    // top left of the work area.
    if (screenX == -1 || screenY == -1) {
        const QRect anchor =
            control ? QRect(control->mapToGlobal(QPoint(0, 0)), control->size()) : QRect(wa.topLeft(), QSize());
        pos = PlaceBelow(form->size(), anchor, wa);
    } else {
        pos = PlaceAtPoint(form->size(), QPoint(screenX, screenY), wa);
    }
    form->move(pos);
    gOpen = form;
    form->show();
    form->raise();
    form->activateWindow();
}
} // namespace QzDropDown

TfrmQzBaseDropdown::TfrmQzBaseDropdown(QWidget* Owner) : QWidget(Owner, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmQzBaseDropdown"));
    setMinimumSize(74, 74);
    const float f = QzUiUtils::ScreenFactor();
    resize(QzUiUtils::ScaleSizeByFactors(432, f, 1), QzUiUtils::ScaleSizeByFactors(357, f, 1));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(1, 1, 1, 1);
    lay->setSpacing(0);
    // a popup has no window frame: a thin line keeps it apart from what lies under it
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("TfrmQzBaseDropdown { border: 1px solid #A0A0A0; }"));
    FClient = new QWidget(this);
    lay->addWidget(FClient, 1);
    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);
    LowerRightReSizeBox = new QSizeGrip(StatusBar);
    StatusBar->addPermanentWidget(LowerRightReSizeBox);
    StatusBar->setFixedHeight(QzUiUtils::ScaleSizeByFactors(28, f, 1));
    lay->addWidget(StatusBar);
}

TfrmQzBaseDropdown::~TfrmQzBaseDropdown() = default;

void TfrmQzBaseDropdown::LoadContent()
{
    // Derived forms must override this; metaObject is virtual, so the message names the actual
    // class.
    throw EAppBaseException(
        QStringLiteral("Abstract error: %1.LoadContent").arg(QString::fromLatin1(metaObject()->className())));
}

void TfrmQzBaseDropdown::DropDown(QWidget* ADropDownControl, bool aSetWidthAsControl,
                                  const QString& aCurrentSelectedText, const QString& aControlTextPropName,
                                  TBaseExtraParams* aExtraParams, int aScreenX, int aScreenY)
{
    if (aSetWidthAsControl && ADropDownControl)
        resize(qMax(ADropDownControl->width(), minimumWidth()), height());
    // Stored before Show, since closing reads the control and the property name to deliver the
    // result.
    FDropDownControl = ADropDownControl;
    FControlTextPropName = aControlTextPropName;
    FCurrentSelectedText = aCurrentSelectedText;
    FExtraParams.reset(aExtraParams);
    QzDropDown::Show(this, ADropDownControl, aScreenX, aScreenY);
    LoadContent();
}

void TfrmQzBaseDropdown::PerformUserCustomScale(int aBaseFontSize, int aBaseHtmlFontSizePt, float aScale)
{
    Q_UNUSED(aBaseFontSize);
    const float f = QzUiUtils::ScreenFactor();
    StatusBar->setFixedHeight(QzUiUtils::ScaleSizeByFactors(21, f, aScale));
    FHtmlFontSizePt = QzUiUtils::ScaleFontSizeByFactors(aBaseHtmlFontSizePt, f, aScale, true);
}

bool TfrmQzBaseDropdown::CloseUpWithSelection()
{
    // With no selected text the popup stays open, and the caller learns it from the false.
    if (GetSelectedText().isEmpty())
        return false;
    CloseUp(true);
    return true;
}

void TfrmQzBaseDropdown::CloseUp(bool accept)
{
    // Hiding a hidden form sends no hideEvent, so FAccepting would stay set and turn a later
    // cancel into an acceptance.
    if (!isVisible())
        return;
    FAccepting = accept;
    hide();
}

void TfrmQzBaseDropdown::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        CloseUp(false);
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TfrmQzBaseDropdown::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    const bool accepted = FAccepting;
    // Reset before anyone is told, so the next hide counts as cancelled unless CloseUp asks
    // otherwise.
    FAccepting = false;
    DropDownMgrCloseUp(accepted);
    emit closedUp(accepted);
}

void TfrmQzBaseDropdown::DropDownMgrCloseUp(bool AAcceptChanges)
{
    // The button is released on a cancel too, so this comes before the early return.
    if (auto* button = qobject_cast<TQzDropDownButton*>(FDropDownControl.data()))
        button->CloseUp(AAcceptChanges);
    if (!AAcceptChanges)
        return;
    QWidget* control = FDropDownControl.data();
    const QString text = GetSelectedText();
    // The property is written before the parent form is told, so its handler already finds the new
    // text in the control.
    if (control && !FControlTextPropName.isEmpty() && TQzFastRttiUtils::HasPublishedProp(control, FControlTextPropName))
        TQzFastRttiUtils::SetPublishedPropValue(control, FControlTextPropName, text);
    if (control)
        if (auto* parentForm = dynamic_cast<IDropDownParentForm*>(control->window()))
            parentForm->DropDownClosedUp(this, text, GetSelectedData());
}
