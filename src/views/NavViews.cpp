/*
 * Runs the find pane: a list of navigation view kinds, a container that makes and keeps one view
 * per kind, and the left pane view around it. Choosing a row posts a switch request on the
 * workspace bus; the container, subscribed to it, finds or makes the view, puts it on its stacked
 * layout and activates it. Going back returns through the navigation history to the list, while
 * the views made stay alive for reuse. Registration must run before the first choice, since the
 * container gets its view classes from the registry.
 */
#include "views/NavViews.h"

#include "foundation/QzAppHooks.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppLang.h"
#include "app/AppUtils.h"
#include "app/GlobalDataModule.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzCallbackGuard.h"
#include "ui/QzStringTree.h"
#include "ui/QzUIScaleHelper.h"
#include "ui/QzUiApplication.h"
#include "views/GroupByViews.h"
#include "views/SearchResultList.h"
#include "workspace/ViewIcons.h"
#include "workspace/NavViewRegistry.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStackedLayout>
#include <QVBoxLayout>

// ---- TfrmBaseNavView

TfrmBaseNavView::TfrmBaseNavView(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                 TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmWorkspaceAware(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    // A child widget doesn't paint its palette's window colour by itself; without auto-fill the
    // white set below would not show.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

// The cast gives null when the owner is no navigation host, and a host set earlier through
// SetNavParentForm is kept. This happens before the base call, so whatever the base runs from
// there already finds the host.
void TfrmBaseNavView::AfterConstruction()
{
    // The registry makes a view with the container as its owner: that is its navigation host.
    if (!FNavParentForm)
        FNavParentForm = dynamic_cast<INavViewParentForm*>(Owner());
    TfrmWorkspaceAware::AfterConstruction();
}

TfrmBaseNavView* TNavViewFormList::GetFormByViewType(TNavViewType aViewType) const
{
    // An entry turns null when its view is destroyed. Such entries are skipped, so the container
    // makes a new view for that kind instead of using a dead one.
    for (const auto& f : FItems)
        if (f && f->GetSupportedViewType() == aViewType)
            return f.data();
    return nullptr;
}

// ---- TfrmNavViewTypeList

const std::vector<TNavViewType>& TfrmNavViewTypeList::OfferedKinds()
{
    // The position in this list is the row number in the tree: text, icon, selection and choice
    // all go through it. With this order row 0 is the search and row 3 the grouping by tag.
    static const std::vector<TNavViewType> kinds{
        TNavViewType::nvtSearch,     TNavViewType::nvtGroupByStatus,         TNavViewType::nvtGroupByLabel,
        TNavViewType::nvtGroupByTag, TNavViewType::nvtGroupByCardBackground, TNavViewType::nvtGroupByStar};
    return kinds;
}

// The rows carry no data of their own: the model callbacks work out text and icon from the row's
// index in OfferedKinds(), so RefreshList only has to add the right number of blank nodes.
TfrmNavViewTypeList::TfrmNavViewTypeList(QObject* AOwner, TAppContext* aAppCtx,
                                         std::shared_ptr<IMainTabs> aMainTabsFormIntf, TWorkSpaceContext* aWorkspaceCtx,
                                         QWidget* aParent)
    : TfrmWorkspaceAware(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    setObjectName(QStringLiteral("frmNavViewTypeList"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    lblCaption = new QLabel(QzAppHooks::Tr("lngFindDocumentsCaption", "Find Documents"), this);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setContentsMargins(ScaleControlSize(8), ScaleControlSize(6), 0, ScaleControlSize(6));
    QFont bold = lblCaption->font();
    bold.setBold(true);
    lblCaption->setFont(bold);
    v->addWidget(lblCaption);
    treeList = new TQzStringTree(this);
    treeList->setObjectName(QStringLiteral("treeList"));
    treeList->HideTreeviewHeader();
    treeList->setRootIsDecorated(false);
    // Without tracking, mouse moves are reported only while a button is held, and the row under a
    // hovering mouse would not become the hot one.
    treeList->setMouseTracking(true);
    treeList->viewport()->setCursor(Qt::PointingHandCursor);
    treeList->ChangeDelay = 50;
    treeList->SetDefaultNodeHeight(ScaleControlSize(40));
    treeList->Model()->OnGetText = [](PVirtualNode node, int) -> QString {
        const auto& kinds = OfferedKinds();
        if (!node || node->Index() >= int(kinds.size()))
            return QString();
        // the kind's name is the key of its text
        const TNavViewType k = kinds[size_t(node->Index())];
        // The temporary Latin-1 array lives until the end of this full expression, so the key
        // pointer stays valid for the whole call to Tr.
        return QzAppHooks::Tr(AppCommonTypes::NavViewTypeName(k).toLatin1().constData(),
                              AppCommonTypes::GetNavViewTypeDisplayName(k));
    };
    treeList->Model()->OnGetIcon = [](PVirtualNode node, int column) -> QIcon {
        const auto& kinds = OfferedKinds();
        if (!node || column != 0 || node->Index() >= int(kinds.size()))
            return {};
        return ViewIcons::Icon(ViewIcons::cStandardList,
                               AppCommonTypes::GetNavViewTypeImageIndex(kinds[size_t(node->Index())]));
    };
    v->addWidget(treeList, 1);
    // Both are filtered because key presses arrive at the tree itself, while the mouse enters its
    // viewport.
    treeList->viewport()->installEventFilter(this);
    treeList->installEventFilter(this);
    QzCallbackGuard::Connect(treeList, &QTreeView::clicked, this, QStringLiteral("TfrmNavViewTypeList.Click"),
                             [this](const QModelIndex&) { ChooseFocusedRow(); });
    QzCallbackGuard::Connect(treeList, &TQzStringTree::HotNodeChanged, this, QStringLiteral("TfrmNavViewTypeList.Hot"),
                             [this](PVirtualNode, PVirtualNode hot) {
                                 // the row under the mouse is the one a click or Enter chooses
                                 if (hot)
                                     treeList->SetSelectedFocusedNode(hot, true);
                             });
    actRefresh = new QAction(QStringLiteral("&Refresh"), this);
    actDeleteSelected = new QAction(QStringLiteral("&Delete"), this);
    pmList = new QMenu(this);
    pmList->addAction(actDeleteSelected);
    pmList->addAction(actRefresh);
    treeList->setContextMenuPolicy(Qt::CustomContextMenu);
    QzCallbackGuard::Connect(actRefresh, &QAction::triggered, this, QStringLiteral("TfrmNavViewTypeList.Refresh"),
                             [this] { RefreshList(); });
    // The connection belongs to the selection model the tree has now. Setting another model on the
    // tree would bring a new selection model, and this would have to be connected again.
    QzCallbackGuard::Connect(treeList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                             QStringLiteral("TfrmNavViewTypeList.Selection"), [this] { UpdateActions(); });
    QzCallbackGuard::Connect(treeList, &QWidget::customContextMenuRequested, this,
                             QStringLiteral("TfrmNavViewTypeList.Menu"), [this](const QPoint& pos) {
                                 UpdateActions();
                                 // The position comes in viewport coordinates, so it is mapped
                                 // from the viewport and not from the tree.
                                 pmList->popup(treeList->viewport()->mapToGlobal(pos));
                             });
    // Called from a constructor, this resolves to this class's own version, even if a derived
    // class overrides it.
    PerformUserCustomScale(9, UIScaleHelper().UserCustomScale(), UIScaleHelper().FScaledFontSizeInPoint);
    RefreshList();
}

void TfrmNavViewTypeList::UpdateActions()
{
    actDeleteSelected->setEnabled(!treeList->SelectedNodes().isEmpty());
}

// The flag is never cleared, so only the first show queues a refill; later shows leave the rows as
// they are.
void TfrmNavViewTypeList::showEvent(QShowEvent* e)
{
    TfrmWorkspaceAware::showEvent(e);
    if (FRefreshQueued)
        return;
    FRefreshQueued = true;
    QzCallbackGuard::Later(this, QStringLiteral("TfrmNavViewTypeList.RefreshList"), [this] { RefreshList(); });
}

bool TfrmNavViewTypeList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == treeList && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier) {
            // Returning true afterwards keeps the tree from handling the same key press as well.
            ChooseFocusedRow();
            return true;
        }
    }
    // Taking the focus on entry lets Enter choose the hovered row without a click first.
    if (watched == treeList->viewport() && event->type() == QEvent::Enter && !treeList->hasFocus())
        treeList->setFocus();
    return TfrmWorkspaceAware::eventFilter(watched, event);
}

void TfrmNavViewTypeList::RefreshList()
{
    treeList->BeginUpdate();
    treeList->ClearSelection();
    treeList->Model()->Clear();
    // One blank node per kind; the node's index alone ties it to its kind.
    for (size_t i = 0; i < OfferedKinds().size(); ++i)
        treeList->Model()->AddChild(nullptr);
    treeList->EndUpdate();
    if (FSelectedType != TNavViewType::nvtUndefined) {
        const auto& kinds = OfferedKinds();
        // The row is found again from the kind, as the old nodes are gone. For a last choice of
        // nvtGroupByTag the distance from the start is 3, so the fourth row is selected.
        const auto it = std::find(kinds.begin(), kinds.end(), FSelectedType);
        if (it != kinds.end())
            treeList->SelectNodeByIndex(int(it - kinds.begin()), treeList->RootNode(), false);
    }
    // Called directly because no selection signal comes when the selection ends as it began, for
    // instance when nothing was chosen yet.
    UpdateActions();
}

void TfrmNavViewTypeList::SelectTreeViewItemByNavViewType(TNavViewType aType, bool aGenerateEvent)
{
    // Asking for the kind last chosen does nothing at all, so no request is posted even with
    // aGenerateEvent set.
    if (aType == FSelectedType)
        return;
    const auto& kinds = OfferedKinds();
    const auto it = std::find(kinds.begin(), kinds.end(), aType);
    // A kind that isn't offered leaves both the selection and the remembered kind untouched.
    if (it == kinds.end())
        return;
    PVirtualNode n = treeList->RootNode()->Child(int(it - kinds.begin()));
    if (!n)
        return;
    // The row must be focused before ChooseFocusedRow runs, since that takes the kind from the
    // tree and not from aType.
    treeList->SetSelectedFocusedNode(n, true);
    FSelectedType = aType;
    if (aGenerateEvent)
        ChooseFocusedRow();
}

void TfrmNavViewTypeList::ChooseFocusedRow()
{
    PVirtualNode n = treeList->GetFocusedOrSelectedNode();
    const auto& kinds = OfferedKinds();
    if (!n || n->Index() >= int(kinds.size()))
        return;
    // There is no test for an unchanged kind here: after going back to the list, the same row must
    // be able to open its view again. Without a bus the choice is only remembered.
    FSelectedType = kinds[size_t(n->Index())];
    if (TQzEventBus* bus = TAppUtils::WorkspaceBusOf(GetWorkspaceCtx()))
        bus->Post(std::make_unique<TNeedSwitchNavViewType>(this, FSelectedType));
}

void TfrmNavViewTypeList::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    TfrmWorkspaceAware::PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    treeList->BeginUpdate();
    QFont f = treeList->font();
    // The list is one point larger than the base size: a base of 9 gives 10 before scaling.
    f.setPointSize(ScaleFontSize(aBaseFontSize + 1));
    treeList->setFont(f);
    treeList->SetDefaultNodeHeight(ScaleControlSize(40));
    treeList->EndUpdate();
}

// ---- TfrmNavViewsContainer

TfrmNavViewsContainer::TfrmNavViewsContainer(QObject* AOwner, TAppContext* aAppCtx,
                                             std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                             TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmWorkspaceAware(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent), FNav(this)
{
    setObjectName(QStringLiteral("frmNavViewsContainer"));
    FStack = new QStackedLayout(this);
    FStack->setContentsMargins(0, 0, 0, 0);
}

TfrmNavViewsContainer::~TfrmNavViewsContainer()
{
    // The bus handler captures this container, so it is unsubscribed before the members it uses
    // are destroyed.
    FSubscriptions.Clear();
}

// Subscribes to switch requests, then makes the type list and navigates to it, which makes the
// list the first form shown.
void TfrmNavViewsContainer::FormCreate()
{
    if (TQzEventBus* bus = TAppUtils::WorkspaceBusOf(GetWorkspaceCtx())) {
        FSubscriptions += bus->Subscribe<TNeedSwitchNavViewType>(
            static_cast<QObject*>(this),
            [this](TNeedSwitchNavViewType& e) {
                // SwitchNavViewForm throws for a kind without a usable class. The failure is
                // reported here so that it doesn't travel through the bus into the code that
                // posted the request.
                try {
                    SwitchNavViewForm(e.NavViewType, true, true);
                } catch (...) {
                    QzAppHooks::ReportException(std::current_exception(),
                                                QStringLiteral("TfrmNavViewsContainer.OnNeedSwitchNavViewType"));
                }
            },
            TThreadMode::Posting, QStringLiteral("TfrmNavViewsContainer"));
    }
    FTypeList = new TfrmNavViewTypeList(this, AppCtx(), MainTabsFormIntf(), GetWorkspaceCtx(), this);
    // The list is made with plain new, so this second construction step is called by hand.
    FTypeList->AfterConstruction();
    if (FStack->indexOf(FTypeList) < 0) // a form made with a parent is put into its layout already
        FStack->addWidget(FTypeList);
    NavigateToNewForm(FTypeList, QString());
}

// Brings the stacked layout in line with the navigation history. Both directions of navigation end
// here, and a form not yet in the layout is added first.
void TfrmNavViewsContainer::ShowCurrent()
{
    if (QWidget* cur = FNav.GetCurrentActiveNavigatableForm()) {
        if (FStack->indexOf(cur) < 0)
            FStack->addWidget(cur);
        FStack->setCurrentWidget(cur);
        cur->show();
    }
}

void TfrmNavViewsContainer::NavigateToNewForm(QWidget* aNewForm, const QString& aNewFormParam)
{
    FNav.NavigateToNewForm(aNewForm, aNewFormParam);
    ShowCurrent();
}

void TfrmNavViewsContainer::TryNavigateToPreviousFormInHistory()
{
    FNav.TryNavigateToPreviousFormInHistory();
    ShowCurrent();
    // Back at the list no view is current. The view itself stays in FForms, so choosing its kind
    // again shows the same instance with its state.
    if (GetCurrentActiveNavigatableForm() == FTypeList)
        FCurrentNavView = nullptr;
}

void TfrmNavViewsContainer::SwitchNavViewForm(TNavViewType aNavViewType, bool aGenerateEvent, bool aSetFocus)
{
    // Set before the view is looked up, so the workspace holds this kind even when the call ends
    // in an exception.
    if (GetWorkspaceCtx())
        GetWorkspaceCtx()->SetCurrentNavViewType(aNavViewType);
    TfrmBaseNavView* form = nullptr;
    // Tries the current view, then those made earlier; only when both fail is a new one made.
    if (FCurrentNavView && FCurrentNavView->GetSupportedViewType() == aNavViewType)
        form = FCurrentNavView.data();
    if (!form)
        form = FForms.GetFormByViewType(aNavViewType);
    if (!form) {
        const TNavViewFormClass* cls = TNavViewFormClassProvider::GetInst().GetFormClass(aNavViewType);
        if (!cls)
            throw EAppBaseException(NavViews::NotImplementedMessage(aNavViewType));
        TfrmWorkspaceAware* made = cls->Create(this, AppCtx(), MainTabsFormIntf(), GetWorkspaceCtx(), this);
        // The registry hands out the wider TfrmWorkspaceAware type. An object that isn't a
        // navigation view is deleted before the throw, as nothing else here would keep track of
        // it.
        form = qobject_cast<TfrmBaseNavView*>(made);
        if (!form) {
            delete made;
            throw EAppBaseException(NavViews::NotImplementedMessage(aNavViewType));
        }
        // AfterConstruction may have found the host through the owner already; this covers a view
        // that still has none.
        if (!form->NavParentForm())
            form->SetNavParentForm(this);
        FForms.Add(form);
        if (FStack->indexOf(form) < 0)
            FStack->addWidget(form);
    }
    FCurrentNavView = form;
    // Navigation comes before activation, so the view is already the current page when
    // EnsureActivated runs. This holds for new and reused views alike.
    NavigateToNewForm(form, QString());
    form->EnsureActivated(aGenerateEvent);
    // While the find pane is hidden the view isn't visible, and the focus is left where it is.
    if (aSetFocus && form->isVisible())
        form->setFocus();
}

bool TfrmNavViewsContainer::FormCloseQuery()
{
    // Views are asked in the order they were made, and destroyed ones are skipped. With no view
    // made yet the answer is true.
    for (int i = 0; i < FForms.Count(); ++i)
        if (TfrmBaseNavView* f = FForms.Items(i); f && !f->CloseQuery())
            return false;
    return true;
}

void TfrmNavViewsContainer::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    // The current view is scaled first and left out of the loop, so no view is scaled twice.
    if (FCurrentNavView)
        FCurrentNavView->PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    for (int i = 0; i < FForms.Count(); ++i)
        if (TfrmBaseNavView* f = FForms.Items(i); f && f != FCurrentNavView.data())
            f->PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
}

// ---- TfrmFindLeftPaneView

TfrmFindLeftPaneView::TfrmFindLeftPaneView(QObject* AOwner, TAppContext* aAppCtx,
                                           std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                           TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseLeftPaneView(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    setObjectName(QStringLiteral("frmFindLeftPaneView"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
}

void TfrmFindLeftPaneView::FormCreate()
{
    Container =
        TfrmBase::CreateForm<TfrmNavViewsContainer>(this, AppCtx(), MainTabsFormIntf(), GetWorkspaceCtx(), this);
    // The container may have been placed in the layout when it was made with this parent; the test
    // avoids adding it twice.
    if (layout()->indexOf(Container) < 0)
        layout()->addWidget(Container);
}

bool TfrmFindLeftPaneView::OpenProject(const QString&, const QString&, bool, bool)
{
    // The views read the project when they are made and follow its events: nothing to open.
    return true;
}

void TfrmFindLeftPaneView::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    TfrmBaseLeftPaneView::PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    // Scaling can be asked for before FormCreate has made the container.
    if (Container)
        Container->PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
}

namespace NavViews {

QString NotImplementedMessage(TNavViewType aType)
{
    // The placeholder is replaced as text, so a translation may put %s anywhere in the sentence.
    return QzAppHooks::Tr("lngNavViewTypeNotImplemented", "Project view type %s is not implemented yet!")
        .replace(QLatin1String("%s"), AppCommonTypes::NavViewTypeName(aType));
}

// Each kind in OfferedKinds() needs an entry here. One offered without an entry would still appear
// as a row, but choosing it would end in the "not implemented" failure.
void Register()
{
    TLeftPaneViewFormClassProvider::GetInst().RegisterFormClass(
        TLeftPaneView::lpvFind, ViewFormClassOf<TfrmFindLeftPaneView, TfrmBaseLeftPaneView>());
    auto& reg = TNavViewFormClassProvider::GetInst();
    reg.RegisterFormClass(TNavViewType::nvtSearch, ViewFormClassOf<TfrmSearchResultList, TfrmWorkspaceAware>());
    reg.RegisterFormClass(TNavViewType::nvtGroupByStatus, ViewFormClassOf<TfrmGroupByStatusView, TfrmWorkspaceAware>());
    reg.RegisterFormClass(TNavViewType::nvtGroupByLabel, ViewFormClassOf<TfrmGroupByLabelView, TfrmWorkspaceAware>());
    reg.RegisterFormClass(TNavViewType::nvtGroupByTag, ViewFormClassOf<TfrmGroupByTagView, TfrmWorkspaceAware>());
    reg.RegisterFormClass(TNavViewType::nvtGroupByStar, ViewFormClassOf<TfrmGroupByStarView, TfrmWorkspaceAware>());
    reg.RegisterFormClass(TNavViewType::nvtGroupByCardBackground,
                          ViewFormClassOf<TfrmGroupByCardBackgroundView, TfrmWorkspaceAware>());
}

} // namespace NavViews
