/*
 * Runs a row of toggle buttons that switch the forms of one sidebar panel. A click goes to
 * SwitchSidebarForm, which hides the panel when that form already shows, or else shows the form,
 * making it on first use with the function stored in its entry. The active type is not stored: it
 * is worked out from the hidden flags of the panel and the forms, so these flags are the shared
 * state that the methods rely on. After a switch the buttons are brought in line first, and then
 * the parent form is told.
 */
#include "workspace/SidebarImplHelper.h"

#include "app/AppEvents.h"
#include "app/AppUtils.h"
#include "app/GlobalDataModule.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "ui/QzUiUtils.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

TSidebarImplHelper::TSidebarImplHelper(QWidget* aParentForm, std::vector<TSidebarImplInfo> aSidebarInfoArr,
                                       QWidget* aSidebarFormsParent, QSplitter* aSidebarSplitter,
                                       QWidget* aSidebarButtonsParent, int aButtonInitialWidth, TSidebarButtonPosition)
    : QObject(aParentForm),
      FParentForm(aParentForm),
      FSidebarInfoArr(std::move(aSidebarInfoArr)),
      FFormsParent(aSidebarFormsParent),
      FSplitter(aSidebarSplitter)
{
    // SwitchSidebarForm adds new forms to this layout; a layout that the panel already has is
    // kept.
    if (FFormsParent && !FFormsParent->layout()) {
        auto* l = new QVBoxLayout(FFormsParent);
        l->setContentsMargins(0, 0, 0, 0);
    }
    // Null when the buttons' parent is missing or its layout is not a box layout; the buttons are
    // then made but not placed in a layout.
    auto* bar = aSidebarButtonsParent ? qobject_cast<QBoxLayout*>(aSidebarButtonsParent->layout()) : nullptr;
    for (TSidebarImplInfo& info : FSidebarInfoArr) {
        auto* b = new QToolButton(aSidebarButtonsParent);
        b->setObjectName(QStringLiteral("btnSidebar%1").arg(info.SidebarType));
        b->setText(info.Caption);
        b->setToolTip(info.Hint);
        b->setCheckable(true);
        // A click leaves the keyboard focus where it was, for instance in the editor.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(true);
        b->setMinimumWidth(aButtonInitialWidth);
        b->setIcon(ButtonIcon(info));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Copied so that the click handler holds the plain number and no reference to the loop's
        // entry.
        const int type = info.SidebarType;
        connect(b, &QToolButton::clicked, this,
                QzCallbackGuard::Guard(QStringLiteral("SidebarImplHelper"), [this, type] {
                    try {
                        SwitchSidebarForm(type);
                    } catch (...) {
                        QzAppHooks::ReportException(std::current_exception(), QStringLiteral("SwitchSidebarForm"));
                    }
                }));
        if (bar)
            bar->addWidget(b);
        info.SwitchingButton = b;
    }
}

// The pointer goes into the vector itself, so it must not be kept across a change of the vector's
// size. Null for an unknown type.
TSidebarImplInfo* TSidebarImplHelper::infoOf(int aSidebarType)
{
    for (TSidebarImplInfo& i : FSidebarInfoArr)
        if (i.SidebarType == aSidebarType)
            return &i;
    return nullptr;
}

bool TSidebarImplHelper::IsPanelVisible() const
{
    // isHidden() looks at the panel's own flag, so the panel counts as visible even while the
    // window around it is not on screen.
    return FFormsParent && !FFormsParent->isHidden();
}

// Gives -1 when no form is active. With false, a form inside a hidden panel still counts, because
// hiding the panel does not set the form's own hidden flag; with true, the same state gives -1.
int TSidebarImplHelper::GetActiveSidebarType(bool aSidebareContainerMustVisible) const
{
    if (aSidebareContainerMustVisible && !IsPanelVisible())
        return -1;
    for (const TSidebarImplInfo& i : FSidebarInfoArr)
        if (i.FormObj && !i.FormObj->isHidden())
            return i.SidebarType;
    return -1;
}

QWidget* TSidebarImplHelper::GetActiveSidebarForm() const
{
    return GetSidebarFormByType(GetActiveSidebarType(false));
}

QWidget* TSidebarImplHelper::GetSidebarFormByType(int aSidebarType) const
{
    for (const TSidebarImplInfo& i : FSidebarInfoArr)
        if (i.SidebarType == aSidebarType)
            return i.FormObj.data();
    return nullptr;
}

TSidebarImplFormClass TSidebarImplHelper::GetImplFormClassByType(int aSidebarType) const
{
    for (const TSidebarImplInfo& i : FSidebarInfoArr)
        if (i.SidebarType == aSidebarType)
            return i.ImplFormClass;
    return {};
}

void TSidebarImplHelper::UpdateFormObjForType(int aSidebarType, QWidget* aFormObj)
{
    if (TSidebarImplInfo* info = infoOf(aSidebarType))
        info->FormObj = aFormObj;
}

QIcon TSidebarImplHelper::ButtonIcon(const TSidebarImplInfo& aInfo)
{
    TdmGlobal* dm = TdmGlobal::Instance();
    if (!dm || !aInfo.ImageList)
        return QIcon();
    // An index outside the list, such as -1, gives a null pixmap. Index 3 of a list named "Main"
    // asks for "/ImageList/Main/3".
    const auto image = [&](int index) {
        QPixmap pm;
        if (index >= 0 && index < aInfo.ImageList->Count())
            pm.loadFromData(dm->OnGetImageHandlerForHtmlCompLib(
                QStringLiteral("/ImageList/%1/%2").arg(aInfo.ImageList->Name()).arg(index)));
        return pm;
    };
    QIcon icon;
    const QPixmap normal = image(aInfo.ImageIndex);
    // The normal image is required: without it the icon stays empty, even if there is a hot image.
    if (normal.isNull())
        return icon;
    // Pressed or not, the same images; Qt draws the active one while the mouse is over a flat
    // button.
    for (QIcon::State state : {QIcon::Off, QIcon::On})
        icon.addPixmap(normal, QIcon::Normal, state);
    const QPixmap hot = image(aInfo.HotImageIndex);
    if (!hot.isNull())
        for (QIcon::State state : {QIcon::Off, QIcon::On})
            icon.addPixmap(hot, QIcon::Active, state);
    return icon;
}

QToolButton* TSidebarImplHelper::ButtonOfType(int aSidebarType) const
{
    for (const TSidebarImplInfo& i : FSidebarInfoArr)
        if (i.SidebarType == aSidebarType)
            return i.SwitchingButton.data();
    return nullptr;
}

void TSidebarImplHelper::ToggleSidebarParentPanel(bool aShow)
{
    if (FFormsParent)
        FFormsParent->setVisible(aShow);
}

// Returns true when the form is shown and false when the call hid the panel. With type 2 showing,
// a call with 2 hides the panel, a second call with 2 shows it again with the same form, and a
// call with 3 replaces form 2 by form 3.
bool TSidebarImplHelper::SwitchSidebarForm(int T)
{
    if (IsPanelVisible() && GetActiveSidebarType(true) == T) {
        QWidget* form = GetActiveSidebarForm();
        ToggleSidebarParentPanel(false);
        UpdateSwitchingButtonStates();
        NotifySidebarParentForm(false, T, form);
        return false;
    }
    ToggleSidebarParentPanel(true);
    // The other forms must be hidden before the new one shows, since GetActiveSidebarType takes
    // the first form that is not hidden.
    for (TSidebarImplInfo& i : FSidebarInfoArr)
        if (i.FormObj)
            i.FormObj->setVisible(i.SidebarType == T);
    QWidget* form = GetSidebarFormByType(T);
    if (!form) {
        QzUiUtils::TScopedBusyCursor busy;
        const TSidebarImplFormClass formClass = GetImplFormClassByType(T);
        if (!formClass) {
            // The panel is already open and the other forms are hidden by now, so this unchecks
            // the buttons before the exception leaves.
            UpdateSwitchingButtonStates();
            throw EAppBaseException(QStringLiteral("SwitchSidebarForm: GetImplFormClassByType returns nil for: ")
                                    + QString::number(T));
        }
        form = formClass(FParentForm, FFormsParent);
        // The form's maker may have put it into the layout itself, so it is added only when it is
        // not there yet.
        if (FFormsParent && FFormsParent->layout() && FFormsParent->layout()->indexOf(form) < 0)
            FFormsParent->layout()->addWidget(form);
        form->setVisible(true);
        // Remembered so that the next switch to this type reuses the form instead of making
        // another.
        UpdateFormObjForType(T, form);
    } else if (form->isHidden()) {
        form->setVisible(true);
    }
    // Done before the notification, so the parent form finds the panel, the form and the buttons
    // in their final state.
    UpdateSwitchingButtonStates();
    NotifySidebarParentForm(true, T, form);
    return true;
}

// Also corrects the check mark that a checkable button flips by itself when clicked. With the
// panel hidden the active type is -1, which unchecks the buttons. setChecked does not emit
// clicked, so no new switch starts from here.
void TSidebarImplHelper::UpdateSwitchingButtonStates()
{
    const int active = GetActiveSidebarType(true);
    for (TSidebarImplInfo& i : FSidebarInfoArr)
        if (i.SwitchingButton)
            i.SwitchingButton->setChecked(i.SidebarType == active);
}

void TSidebarImplHelper::NotifySidebarParentForm(bool aShown, int aType, QWidget* aForm)
{
    // A parent form that does not implement the interface, or is gone, is simply not told.
    if (auto* host = dynamic_cast<ISidebarParentForm*>(FParentForm.data()))
        host->OnSidebarSwitched(aForm, aShown, aType);
}

TSidebarFormClassProvider& TSidebarFormClassProvider::GetInst()
{
    // Made on the first call and shared by later callers.
    static TSidebarFormClassProvider inst;
    return inst;
}
