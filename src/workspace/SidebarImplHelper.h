#pragma once

// Sidebars that share one panel of a host form: one toggle button per sidebar, each sidebar form
// made on its first show, one shown at a time, pressing the shown one's button again hides the
// panel, and the host told after every switch. The project tab's metadata sidebar (type 2) comes
// from the sidebar registry.

#include "ui/FormBase.h"
#include "workspace/FormClassRegistry.h"

#include <QObject>
#include <QPointer>

#include <vector>

class QIcon;
class QSplitter;
class TIconFontImageList;
class QToolButton;

/// A host form that wants to know of switches.
class ISidebarParentForm
{
public:
    virtual ~ISidebarParentForm() = default;
    /// After every switch: the active sidebar form (or null), whether the panel shows, the active
    /// type (-1 for none).
    virtual void OnSidebarSwitched(QWidget* aActiveSidebarForm, bool aShown, int aActiveSidebarType) = 0;
};

/// Makes a sidebar form with the host form as owner and the panel as parent.
using TSidebarImplFormClass = std::function<QWidget*(QWidget* aOwner, QWidget* aParent)>;

/// One sidebar of the set.
struct TSidebarImplInfo
{
    int SidebarType = -1;
    QString Caption;
    QString Hint;
    /// The images of its button: the normal one and the one under the mouse, from the list (none
    /// without a list or for a negative index).
    TIconFontImageList* ImageList = nullptr;
    int ImageIndex = -1;
    int HotImageIndex = -1;
    /// Empty: the sidebar has no form class.
    TSidebarImplFormClass ImplFormClass;
    QPointer<QWidget> FormObj;
    QPointer<QToolButton> SwitchingButton;
};

enum class TSidebarButtonPosition : int { sbpUpperRight };

class TSidebarImplHelper : public QObject
{
    Q_OBJECT
public:
    /// The buttons go at the end of `aButtonsParent`'s horizontal layout; `aSplitter` (may be null)
    /// is the splitter that holds the panel.
    TSidebarImplHelper(QWidget* aParentForm, std::vector<TSidebarImplInfo> aSidebarInfoArr,
                       QWidget* aSidebarFormsParent, QSplitter* aSidebarSplitter, QWidget* aSidebarButtonsParent,
                       int aButtonInitialWidth,
                       TSidebarButtonPosition aSidebarPos = TSidebarButtonPosition::sbpUpperRight);

    /// Shows sidebar T, or hides the panel when T is shown already; true when T shows afterwards.
    /// Raises "SwitchSidebarForm: GetImplFormClassByType returns nil for: T" for a type without a
    /// form class.
    bool SwitchSidebarForm(int aSidebarType);
    /// Shows or hides the panel (the splitter handle goes with it); the buttons are left alone.
    void ToggleSidebarParentPanel(bool aShow);
    /// The type of the first created, visible sidebar form; -1 when none, or when the panel must
    /// be visible and is not.
    int GetActiveSidebarType(bool aSidebareContainerMustVisible) const;
    QWidget* GetActiveSidebarForm() const;
    QWidget* GetSidebarFormByType(int aSidebarType) const;
    /// The form class of a type; empty for a type without a record or without a class.
    TSidebarImplFormClass GetImplFormClassByType(int aSidebarType) const;
    bool HasImplFormClass(int aSidebarType) const { return bool(GetImplFormClassByType(aSidebarType)); }
    /// Records the form made for a type (nothing for a type without a record).
    void UpdateFormObjForType(int aSidebarType, QWidget* aFormObj);
    /// A button's icon: the normal image, and the hot image for the mouse over it; a null icon
    /// without images (or before the image lists exist).
    static QIcon ButtonIcon(const TSidebarImplInfo& aInfo);
    QToolButton* ButtonOfType(int aSidebarType) const;
    bool IsPanelVisible() const;

private:
    TSidebarImplInfo* infoOf(int aSidebarType);
    void UpdateSwitchingButtonStates();
    void NotifySidebarParentForm(bool aShown, int aType, QWidget* aForm);

    QPointer<QWidget> FParentForm;
    std::vector<TSidebarImplInfo> FSidebarInfoArr;
    QPointer<QWidget> FFormsParent;
    QPointer<QSplitter> FSplitter;
};

/// The base of the sidebar forms the registry makes.
class TfrmBaseSidebar : public TfrmWorkspaceAware
{
    Q_OBJECT
public:
    using TfrmWorkspaceAware::TfrmWorkspaceAware;
};

using TSidebarFormClass = TViewFormClass<TfrmBaseSidebar>;

/// Sidebar type -> form class (type 2: the metadata sidebar); the first registration wins.
class TSidebarFormClassProvider : public TFormClassRegistry<int, TSidebarFormClass>
{
public:
    static constexpr int cMetadataSidebarType = 2;
    static TSidebarFormClassProvider& GetInst();
};
