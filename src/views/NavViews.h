#pragma once

// The find pane of a project tab: a container that first lists the kinds of navigation view
// (search, and documents grouped by status, label, tag, card colour or star), makes the view of a
// chosen kind once (through the navigation-view registry), keeps it, and goes back to the list with
// the view's "Back" button. The container sits in the left pane as the find view.

#include "app/AppCommonTypes.h"
#include "app/QzEventBus.h"
#include "ui/FormBase.h"
#include "ui/QzFormNavigation.h"
#include "workspace/LeftPaneViews.h"

#include <QPointer>

#include <vector>

class QAction;
class QLabel;
class QMenu;
class QStackedLayout;
class TQzStringTree;

/// The host of the navigation views: back-navigation and nothing more.
class INavViewParentForm : public INavigatableFormParent
{};

/// The base of every navigation view. Its navigation host is the owner that made it (the container).
class TfrmBaseNavView : public TfrmWorkspaceAware
{
    Q_OBJECT
public:
    TfrmBaseNavView(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                    TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);

    void AfterConstruction() override;
    virtual TNavViewType GetSupportedViewType() const { return TNavViewType::nvtUndefined; }
    /// Called each time the container shows the view.
    virtual void EnsureActivated(bool aGenerateEvent) {}
    /// Whether the view may close now.
    virtual bool CloseQuery() { return true; }

    INavViewParentForm* NavParentForm() const { return FNavParentForm; }
    void SetNavParentForm(INavViewParentForm* p) { FNavParentForm = p; }

private:
    INavViewParentForm* FNavParentForm = nullptr;
};

/// The views a container made so far, in the order made (not owned).
class TNavViewFormList
{
public:
    void Add(TfrmBaseNavView* f) { FItems.emplace_back(f); }
    int Count() const { return int(FItems.size()); }
    TfrmBaseNavView* Items(int i) const { return FItems[size_t(i)].data(); }
    /// The first live view of the kind, else null.
    TfrmBaseNavView* GetFormByViewType(TNavViewType aViewType) const;

private:
    std::vector<QPointer<TfrmBaseNavView>> FItems;
};

/// The list of kinds the container starts with; choosing one posts TNeedSwitchNavViewType on the
/// project's bus.
class TfrmNavViewTypeList : public TfrmWorkspaceAware
{
    Q_OBJECT
public:
    TfrmNavViewTypeList(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                        TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);

    /// The kinds offered, in the order shown.
    static const std::vector<TNavViewType>& OfferedKinds();
    /// Fills the rows again, re-selecting the row last chosen.
    void RefreshList();
    /// Selects the row of the kind (unless it already is the last chosen); without `aGenerateEvent`
    /// nothing is posted.
    void SelectTreeViewItemByNavViewType(TNavViewType aType, bool aGenerateEvent);
    /// Posts the switch request for the focused row's kind.
    void ChooseFocusedRow();
    TNavViewType SelectedType() const { return FSelectedType; }
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize) override;

    /// Enables "&Delete" exactly while a row is selected.
    void UpdateActions();

    QLabel* lblCaption = nullptr;
    TQzStringTree* treeList = nullptr;
    /// "&Refresh" fills the rows again; "&Delete" has nothing to delete (the kinds are fixed).
    QAction* actRefresh = nullptr;
    QAction* actDeleteSelected = nullptr;
    /// The rows' pop-up menu: Delete, Refresh.
    QMenu* pmList = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TNavViewType FSelectedType = TNavViewType::nvtUndefined;
    bool FRefreshQueued = false;
};

/// Shows the type list, then the views of the kinds chosen, one at a time, with back-navigation.
class TfrmNavViewsContainer : public TfrmWorkspaceAware, public INavViewParentForm
{
    Q_OBJECT
public:
    TfrmNavViewsContainer(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                          TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmNavViewsContainer() override;

    bool NeedsWorkspaceEventBus() const override { return true; }
    /// Shows the view of the kind, made on first use. Raises "Project view type %s is not
    /// implemented yet!" for a kind without a registered class.
    void SwitchNavViewForm(TNavViewType aNavViewType, bool aGenerateEvent, bool aSetFocus);
    /// True when every view made so far may close (the first refusal ends the asking).
    bool FormCloseQuery();
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize) override;

    TfrmNavViewTypeList* NavViewTypeList() const { return FTypeList; }
    TfrmBaseNavView* CurrentNavView() const { return FCurrentNavView.data(); }
    const TNavViewFormList& NavViewForms() const { return FForms; }
    /// The form shown now (the type list or a view).
    QWidget* CurrentForm() const { return FNav.GetCurrentActiveNavigatableForm(); }

    // INavigatableFormParent
    void NavigateToNewForm(QWidget* aNewForm, const QString& aNewFormParam) override;
    void TryNavigateToPreviousFormInHistory() override;
    TFormNavigation& GetBackwardFormNavHistory() override { return FNav.GetBackwardFormNavHistory(); }
    TFormNavigation& GetForwardFormNavHistory() override { return FNav.GetForwardFormNavHistory(); }
    QWidget* GetCurrentActiveNavigatableForm() const override { return FNav.GetCurrentActiveNavigatableForm(); }

protected:
    void FormCreate() override;

private:
    void ShowCurrent();
    QStackedLayout* FStack = nullptr;
    TDefaultNavigatableFormParentImplementer FNav;
    TNavViewFormList FForms;
    QPointer<TfrmBaseNavView> FCurrentNavView;
    TfrmNavViewTypeList* FTypeList = nullptr;
    TQzSubscriptions FSubscriptions;
};

/// The left pane's find view: the navigation views' container.
class TfrmFindLeftPaneView : public TfrmBaseLeftPaneView
{
    Q_OBJECT
public:
    TfrmFindLeftPaneView(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                         TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);

    TLeftPaneView GetSupportedViewType() const override { return TLeftPaneView::lpvFind; }
    bool OpenProject(const QString& aPrjFolder, const QString& aFileToSelect, bool aForceReopen,
                     bool aGenerateSelectEvent) override;
    bool FormCloseQuery() override { return !Container || Container->FormCloseQuery(); }
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize) override;

    TfrmNavViewsContainer* Container = nullptr;

protected:
    void FormCreate() override;
};

namespace NavViews {
/// Registers the find view and the navigation views (called from Views::RegisterViews).
void Register();
/// The text of the kind for a "not implemented" failure.
QString NotImplementedMessage(TNavViewType aType);
} // namespace NavViews
