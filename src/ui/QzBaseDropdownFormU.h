#pragma once

// Drop-down forms: borderless popups that open below a control or at a screen point, let the user
// pick something, and close accepting the pick or cancelling it. A click elsewhere or Esc cancels.
// Opening one closes the one that is open. Closing hides the form; it is kept for the next drop.

#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>

class QStatusBar;
class QSizeGrip;

/// The parameters of one drop; a chooser derives its own. The form always owns them.
class TBaseExtraParams
{
public:
    explicit TBaseExtraParams(bool AOwnedByDropDownForm = true) : FOwnedByDropDownForm(AOwnedByDropDownForm) {}
    virtual ~TBaseExtraParams() = default;
    bool FOwnedByDropDownForm;
};

class TfrmQzBaseDropdown;

/// A form that owns a drop-down control may implement this to learn about accepted picks.
class IDropDownParentForm
{
public:
    virtual ~IDropDownParentForm() = default;
    virtual void DropDownClosedUp(TfrmQzBaseDropdown* aForm, const QString& aText, QObject* aData) = 0;
};

/// A button that stays down while its drop-down is open.
class TQzDropDownButton : public QToolButton
{
    Q_OBJECT
public:
    explicit TQzDropDownButton(QWidget* parent = nullptr);
    /// Leaves the dropped state (the drop-down closed, accepted or not).
    void CloseUp(bool accepted);
    bool LastCloseUpAccepted() const { return FLastAccepted; }

private:
    bool FLastAccepted = false;
};

namespace QzDropDown {
/// Below the anchor; above it when it would pass the work area's bottom; moved left to end at
/// the right edge; finally kept inside the left and top edges.
QPoint PlaceBelow(const QSize& form, const QRect& anchorGlobal, const QRect& workArea);
/// The point moved so that the form fits (right and bottom first, then left and top).
QPoint PlaceAtPoint(const QSize& form, const QPoint& point, const QRect& workArea);
/// The drop-down now open, if any.
QWidget* OpenDropDown();
/// Shows `form` as the open drop-down (closing another one first) below `control`, or at the
/// point when neither coordinate is -1.
void Show(QWidget* form, QWidget* control, int screenX, int screenY);
} // namespace QzDropDown

class TfrmQzBaseDropdown : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmQzBaseDropdown(QWidget* Owner = nullptr);
    ~TfrmQzBaseDropdown() override;

    virtual QString GetSelectedText() const { return QString(); }
    /// Fills the form for the current drop.
    virtual void LoadContent();
    virtual QObject* GetSelectedData() const { return nullptr; }
    /// Takes over `aExtraParams` (the previous ones are freed now).
    virtual void DropDown(QWidget* ADropDownControl, bool aSetWidthAsControl, const QString& aCurrentSelectedText,
                          const QString& aControlTextPropName, TBaseExtraParams* aExtraParams, int aScreenX = -1,
                          int aScreenY = -1);
    virtual void PerformUserCustomScale(int aBaseFontSize, int aBaseHtmlFontSizePt, float aScale);

    /// Closes with acceptance when something is selected; false (and stays open) otherwise.
    bool CloseUpWithSelection();
    /// Closes the form; `accept` decides whether the pick is written back.
    void CloseUp(bool accept);

    QWidget* DropDownControl() const { return FDropDownControl.data(); }
    QString ControlTextPropName() const { return FControlTextPropName; }
    QString CurrentSelectedText() const { return FCurrentSelectedText; }
    TBaseExtraParams* ExtraParams() const { return FExtraParams.get(); }
    int HtmlFontSizePt() const { return FHtmlFontSizePt; }

    QStatusBar* StatusBar = nullptr;
    QSizeGrip* LowerRightReSizeBox = nullptr;

signals:
    void closedUp(bool accepted);

protected:
    /// Where descendants put their controls (above the status bar).
    QWidget* ClientArea() const { return FClient; }
    void keyPressEvent(QKeyEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    virtual void DropDownMgrCloseUp(bool AAcceptChanges);

private:
    QWidget* FClient = nullptr;
    QPointer<QWidget> FDropDownControl;
    QString FControlTextPropName;
    QString FCurrentSelectedText;
    std::unique_ptr<TBaseExtraParams> FExtraParams;
    int FHtmlFontSizePt = 13;
    bool FAccepting = false;
};
