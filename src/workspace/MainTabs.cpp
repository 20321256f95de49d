/*
 * Runs a main window whose documents sit in tabs: a strip header carries a TChromeTab, which
 * points to a TTabSheet in the page stack, which holds one editor. Opening goes from the path to a
 * document service, then to an editor class and a sheet; closing takes the editor away first, then
 * the sheet and the header. Both work under FStripUpdating, so the strip's own notifications do
 * not activate half-built tabs, and the tab to show is activated explicitly afterwards. Bus
 * events, the strip's menu and the start-up steps end in these same paths. Closing the window
 * waits while QzNestedWork is busy, asks the editors first and only then destroys them.
 */
#include "workspace/MainTabs.h"

#include "data/QzDataHooks.h"
#include "foundation/QzCallbackGuard.h"

#include "app/App.h"
#include "app/AppCommonTypes.h"
#include "app/AppConfig.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/FirstFrame.h"
#include "app/QzVersionCheckerHelper.h"
#include "foundation/QzAppHooks.h"
#include "foundation/ProcQueue.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzIdledAction.h"
#include "foundation/QzNestedWork.h"
#include "foundation/QzShellUtils.h"
#include "ui/QzMetadataChoosersU.h"
#include "ui/QzUIScaleHelper.h"
#include "ui/QzUiUtils.h"
#include "workspace/BaseEditor.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "workspace/FileEditors.h"
#include "workspace/IWorkspace.h"
#include "workspace/LeftPaneViews.h"
#include "workspace/ProjectWorkSpace.h"
#include "workspace/ProjectWorkspaceInner.h"
#include "workspace/SidebarImplHelper.h"
#include "app/AppUtils.h"
#include "app/QzEventBus.h"
#include "data/project/CentralDb.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzAppHooks.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <QTimer>
#include <algorithm>
#include <atomic>
#include <utility>

namespace {
using QzAppHooks::Tr;

/// Counts nested strip updates: notifications of the strip are ignored while one runs.
struct TStripUpdate
{
    // A count rather than a flag, because updates nest: CloseTabsExcept holds one while each
    // CloseDocTab takes another. The strip is heard again when the outermost one ends, also when
    // an exception ends it.
    explicit TStripUpdate(int& n) : N(n) { ++N; }
    ~TStripUpdate() { --N; }
    int& N;
};

// An undefined mode on either side matches whatever the other side is; only two defined, different
// modes keep a document and an editor apart.
bool viewModesMatch(TFileViewMode requested, TFileViewMode editor)
{
    return requested == TFileViewMode::fvmUndefined || editor == TFileViewMode::fvmUndefined || requested == editor;
}

// Without a context or a bus the event is simply destroyed, so callers post without checking
// first.
void postGlobal(TAppContext* ctx, std::unique_ptr<TQzEvent> e)
{
    if (ctx && ctx->GlobalEventBus)
        ctx->GlobalEventBus->Post(std::move(e));
}
} // namespace

TfrmMainTabs::TfrmMainTabs(TAppContext* aAppCtx, QWidget* parent) : QMainWindow(parent), FAppCtx(aAppCtx)
{
    // Qt deletes the window after an accepted close. Work that is queued or handed to a bus
    // therefore holds the window through a QPointer or names it as the context object.
    setAttribute(Qt::WA_DeleteOnClose);
    // The editors take the window as a shared pointer, but its lifetime belongs to Qt. The empty
    // deleter keeps the last copy from deleting the window, and holding a copy does not keep the
    // window alive.
    FSelfIntf = std::shared_ptr<IMainTabs>(static_cast<IMainTabs*>(this), [](IMainTabs*) {});
    FClosingInBatch = false;
    if (FAppCtx) {
        FAppCtx->MainTabsFormList.push_back(this);
        if (FAppCtx->App)
            FAppCtx->App->SetActiveMainForm(this);
    }
    SubscribeToBus();
    // The first window takes this role and later ones leave it alone; the destructor gives it back
    // only if this window still holds it.
    if (!QzUiUtils::MainWindow())
        QzUiUtils::SetMainWindow(this);

    // The strip: closable, movable tabs that scroll when they do not fit, "+" after the last one.
    auto* central = new QWidget(this);
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* strip = new QWidget(central);
    strip->setObjectName(QStringLiteral("pnlTabStrip"));
    auto* h = new QHBoxLayout(strip);
    h->setContentsMargins(4, 4, 4, 0);
    h->setSpacing(2);
    // The strip and the page stack are separate widgets that know nothing of each other. They are
    // tied together by the TChromeTab in each header's data and by ActivateTab, which switches the
    // page.
    TabHeaderList = new QTabBar(strip);
    TabHeaderList->setObjectName(QStringLiteral("TabHeaderList"));
    TabHeaderList->setTabsClosable(true);
    TabHeaderList->setMovable(true);
    TabHeaderList->setUsesScrollButtons(true);
    TabHeaderList->setExpanding(false);
    TabHeaderList->setElideMode(Qt::ElideRight);
    TabHeaderList->setDocumentMode(true);
    TabHeaderList->setContextMenuPolicy(Qt::CustomContextMenu);
    TabHeaderList->setStyleSheet(
        QStringLiteral("QTabBar::tab { min-width: %1px; max-width: %2px; padding: 6px 8px; }")
            .arg(QzUiUtils::ScaleSizeByFactors(150, QzUiUtils::ScreenPixelsPerInch() / 130.0f, 1.0f))
            .arg(QzUiUtils::ScaleSizeByFactors(220, QzUiUtils::ScreenPixelsPerInch() / 130.0f, 1.0f)));
    h->addWidget(TabHeaderList);
    btnAddTab = new QToolButton(strip);
    btnAddTab->setText(QStringLiteral("+"));
    btnAddTab->setAutoRaise(true);
    btnAddTab->setToolTip(Tr("lngOpenStartPageHint", "Open the Start  Page"));
    h->addWidget(btnAddTab);
    h->addStretch(1);
    v->addWidget(strip);
    pnlClient = new QWidget(central);
    auto* pv = new QVBoxLayout(pnlClient);
    pv->setContentsMargins(0, 0, 0, 0);
    PageList = new QStackedWidget(pnlClient);
    PageList->setObjectName(QStringLiteral("PageList"));
    pv->addWidget(PageList);
    v->addWidget(pnlClient, 1);
    setCentralWidget(central);

    // Handlers run inside QzCallbackGuard. This one is also called when code adds, removes or
    // selects a tab, which is why TabHeaderListActiveTabChanged looks at the update counter first.
    connect(TabHeaderList, &QTabBar::currentChanged, this,
            QzCallbackGuard::Guard(QStringLiteral("MainTabs"), [this](int i) { TabHeaderListActiveTabChanged(i); }));
    connect(TabHeaderList, &QTabBar::tabBarClicked, this,
            QzCallbackGuard::Guard(QStringLiteral("MainTabs"), [this](int i) { TabHeaderListClick(i); }));
    connect(TabHeaderList, &QTabBar::tabCloseRequested, this,
            QzCallbackGuard::Guard(QStringLiteral("MainTabs"), [this](int i) { TabHeaderListButtonCloseTabClick(i); }));
    connect(btnAddTab, &QToolButton::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("MainTabs"), [this] { OpenStartPage(); }));
    // The metadata pane's button follows the page shown: it serves a project tab only.
    connect(PageList, &QStackedWidget::currentChanged, this,
            QzCallbackGuard::Guard(QStringLiteral("MainTabs"), [this](int) { UpdateMetadataPaneButton(); }));

    // Actions: the strip's menu is the one the user reaches; no action has a shortcut (the editors'
    // keys are theirs alone), and the application's items live in the tabs' own main menus.
    actCloseThisTab = new QAction(Tr("lngActCloseThisTab", "&Close"), this);
    connect(actCloseThisTab, &QAction::triggered, this,
            QzCallbackGuard::Guard(QStringLiteral("MainTabs"), [this] { CloseActiveTab(); }));
    actCloseAllTabs = new QAction(Tr("lngActCloseAllTabs", "Close &All Tabs"), this);
    connect(actCloseAllTabs, &QAction::triggered, this,
            QzCallbackGuard::Guard(QStringLiteral("MainTabs"), [this] { CloseTabsExcept(nullptr); }));
    actCloseOtherTabs = new QAction(Tr("lngActCloseOtherTabs", "Close &Other Tabs"), this);
    connect(actCloseOtherTabs, &QAction::triggered, this,
            QzCallbackGuard::Guard(QStringLiteral("MainTabs"), [this] { CloseTabsExcept(ActiveTab()); }));
    actExploreFile = new QAction(Tr("lngActShowInFileManager", "&Show in File Manager"), this);
    connect(actExploreFile, &QAction::triggered, this, QzCallbackGuard::Guard(QStringLiteral("MainTabs"), [this] {
                // Path is empty for a virtual document or a file that is gone, and then nothing
                // happens. A folder is opened itself, while a file is shown inside its folder.
                const QString p = ActiveEditorExistingPath();
                if (p.isEmpty())
                    return;
                if (QFileInfo(p).isDir())
                    QzShellUtils::ShellOpen(p, true, true);
                else
                    QzShellUtils::ShowInExplorer(p, this, true);
            }));
    actCopyFilePath = new QAction(Tr("lngActCopyFilePath", "Copy File Path"), this);
    connect(actCopyFilePath, &QAction::triggered, this, QzCallbackGuard::Guard(QStringLiteral("MainTabs"), [this] {
                const QString p = ActiveEditorExistingPath();
                if (!p.isEmpty())
                    QGuiApplication::clipboard()->setText(p);
            }));
    actFeedback = new QAction(Tr("lngActFeedback", "Contact"), this);
    actFeedback->setToolTip(Tr("lngActFeedbackHint", "Contact Form"));
    connect(actFeedback, &QAction::triggered, this, QzCallbackGuard::Guard(QStringLiteral("MainTabs"), [this] {
                if (FAppCtx && FAppCtx->App)
                    QzShellUtils::ShellOpen(FAppCtx->App->GetContactUrl(QStringLiteral("quirewrightapp")), true, true);
            }));
    actNewWindow = new QAction(Tr("lngActNewWindow", "New &Window"), this);
    actNewWindow->setVisible(false);
    connect(actNewWindow, &QAction::triggered, this, QzCallbackGuard::Guard(QStringLiteral("MainTabs"), [this] {
                postGlobal(FAppCtx, std::make_unique<TEventNeedOpenNewMainWindow>(this));
            }));
    actToggleMetadataPane = new QAction(Tr("lngActToggleMetadataPane", "Metadata"), this);
    actToggleMetadataPane->setToolTip(Tr("lngActToggleMetadataPaneHint", "Toggle the metadata pane"));
    actToggleMetadataPane->setCheckable(true);
    connect(actToggleMetadataPane, &QAction::triggered, this,
            QzCallbackGuard::Guard(QStringLiteral("MainTabs"), [this] { ToggleMetadataPane(); }));
    actPreviewInWebBrowser = new QAction(Tr("lngActPreviewInWebBrowser", "Preview"), this);
    actPreviewInWebBrowser->setToolTip(Tr("lngActPreviewInWebBrowserHint", "View as a web page"));
    connect(actPreviewInWebBrowser, &QAction::triggered, this,
            QzCallbackGuard::Guard(QStringLiteral("MainTabs"), [this] { PreviewActiveFileInBrowser(); }));

    connect(TabHeaderList, &QWidget::customContextMenuRequested, this,
            QzCallbackGuard::Guard(QStringLiteral("MainTabs"), [this](const QPoint& pos) {
                // The menu's actions work on the active tab, so the tab under the pointer becomes
                // active before the menu opens. On the empty part of the strip tabAt gives -1 and
                // the menu serves the tab that is active already.
                const int i = TabHeaderList->tabAt(pos);
                if (i >= 0 && i != TabHeaderList->currentIndex())
                    TabHeaderList->setCurrentIndex(i);
                // The enabled states are worked out just before the menu shows, after the switch
                // above, because they depend on the active editor.
                UpdateActions();
                QMenu menu(this);
                menu.addAction(actCloseThisTab);
                menu.addAction(actCloseAllTabs);
                menu.addAction(actCloseOtherTabs);
                menu.addSeparator();
                menu.addAction(actExploreFile);
                menu.addAction(actCopyFilePath);
                menu.exec(TabHeaderList->mapToGlobal(pos));
            }));

    setWindowTitle(TAppContext::GetDetailedAppName());
    RestoreWindowPlacement();
    UpdateMetadataPaneButton();
    // No tab exists yet, so this call reaches only the drop-downs the windows share.
    PerformUserCustomScale(9, UIScaleHelper().UserCustomScale(), UIScaleHelper().FScaledFontSizeInPoint);
}

TfrmMainTabs::~TfrmMainTabs()
{
    // Comes first, so that no event is delivered to a window that is already being taken apart.
    UnsubscribeFromBus();
    if (FAppCtx) {
        // The list holds plain pointers. This window's entry must go before the active form is
        // chosen anew, or the window could be picked as its own successor.
        auto& list = FAppCtx->MainTabsFormList;
        list.erase(std::remove(list.begin(), list.end(), static_cast<IMainTabs*>(this)), list.end());
        // The host must not keep pointing at a window that is gone.
        if (FAppCtx->App && FAppCtx->App->ActiveMainForm() == static_cast<void*>(this))
            FAppCtx->App->SetActiveMainForm(list.empty() ? nullptr : dynamic_cast<TfrmMainTabs*>(list.back()));
    }
    if (QzUiUtils::MainWindow() == this)
        QzUiUtils::SetMainWindow(nullptr);
    // Editors go first, while the window they refer to still exists.
    FStripUpdating++;
    // Deleting pages changes the current page, and the connected handler would then look up the
    // active editor among objects that are being destroyed.
    if (PageList)
        disconnect(PageList, nullptr, this, nullptr);
    // A deleted page leaves the stack by itself, so the count falls with each turn. Taking the
    // last one keeps the remaining indexes as they are.
    while (PageList && PageList->count() > 0)
        delete PageList->widget(PageList->count() - 1);
}

// Nobody has to own the result: the window deletes itself when it closes, so a caller must not
// keep the pointer beyond that.
TfrmMainTabs* TfrmMainTabs::OpenNewMainWindow(TAppContext* aAppCtx)
{
    auto* w = new TfrmMainTabs(aAppCtx);
    w->show();
    return w;
}

namespace {
// One cache serves all windows of the process and is made on first use.
TDocTypeServiceCacher& docTypes()
{
    static TDocTypeServiceCacher cacher;
    return cacher;
}
} // namespace

TDocTypeServiceCacher& TfrmMainTabs::DocTypes()
{
    return docTypes();
}

void TfrmMainTabs::RegisterShellDocTypes()
{
    // A provider that was installed earlier is kept, and the standard services are added only to
    // one made here. A second call therefore does not replace the services.
    if (!TDocTypeServiceProvider::HasInst()) {
        TDocTypeServiceProvider::InitInst(std::make_shared<IDocTypeHost>());
        RegisterStandardDocTypeServices(TDocTypeServiceProvider::GetInst());
    }
    EditorFormRegistry::Register(EditorClassOf<TfrmProjectWorkSpace>());
    // Any file without a viewer of its own; a host edition that registers its own class replaces it.
    EditorFormRegistry::RegisterFallback(EditorClassOf<TfrmAnyFileEditor>());
}

// Null has two meanings that DoOpenFile separates again: a virtual document has no view to show,
// while a real file goes to the desktop's program. A named class that is not registered falls back
// to the any-file editor, but only for a real file; an empty name means that the service wants no
// editor here.
const TEditorFormClass* TfrmMainTabs::ResolveEditorClass(IDocTypeService& svc, const QString& aPrjFolder,
                                                         const QString& aPath, TFileViewMode aMode)
{
    const QString name = svc.GetEditorFormClass(aPrjFolder, aPath, aMode);
    if (name.isEmpty())
        return nullptr;
    if (const TEditorFormClass* cls = EditorFormRegistry::Find(name))
        return cls;
    if (svc.IsVirtualDoc() || AppCommonTypes::IsVirtualFile(aPath))
        return nullptr;
    return EditorFormRegistry::Find(QString::fromLatin1(EditorForms::TfrmAnyFileEditor));
}

void TfrmMainTabs::SubscribeToBus()
{
    // Subscriptions already held mean there is nothing to do. Since SubscribeToWorkspaceBus fills
    // the same list, this method has to run before it, as the constructor makes sure; otherwise
    // the global events would never be subscribed.
    if (!FAppCtx || !FAppCtx->GlobalEventBus || !FSubscriptions.IsEmpty())
        return;
    auto& bus = *FAppCtx->GlobalEventBus;
    const QString cls = QStringLiteral("TfrmMainTabs");
    // The handlers hold a guarded pointer and test it on each call, so an event that arrives after
    // the window is gone does nothing.
    QPointer<TfrmMainTabs> self(this);
    FSubscriptions += bus.Subscribe<TEventNeedOpenDocInMainTabs>(
        this,
        [self](TEventNeedOpenDocInMainTabs& e) {
            if (!self)
                return;
            // A failed open ends as a message to the user here instead of travelling back into the
            // code that delivered the event.
            try {
                self->OpenFileInContainer(e.DocPath, e.ProjectFolder, !e.OpenInNewTab, e.FocusEditor, e.ExtraParam,
                                          nullptr, nullptr, TFileViewMode::fvmDocContent);
            } catch (const std::exception& ex) {
                QzUiUtils::MsgBoxErr(QString::fromUtf8(ex.what()));
            }
        },
        TThreadMode::Posting, cls);
    FSubscriptions += bus.Subscribe<TEventEnterFullScreenMode>(
        this,
        [self](TEventEnterFullScreenMode& e) {
            // A window that is maximized already is left alone, and leaving full screen changes
            // nothing here.
            if (self && e.IsFullScreen && !self->isMaximized())
                self->showMaximized();
        },
        TThreadMode::Main, cls);
    // A document its office closed by itself leaves a tab with nothing in it: the tab goes, so that
    // opening the document again opens it afresh.
    FSubscriptions += bus.Subscribe<TEventEnsureDocTabIsClosed>(
        this,
        [self](TEventEnsureDocTabIsClosed& e) {
            if (self)
                self->CloseDocTabOfPath(e.Path);
        },
        TThreadMode::Main, cls);
    FSubscriptions += bus.Subscribe<TEventFileMovedOutside>(
        this,
        [self](TEventFileMovedOutside& e) {
            if (self)
                self->FollowFileMovedOutside(e);
        },
        TThreadMode::Main, cls);
    FSubscriptions += bus.Subscribe<TEventFileDeletedOutside>(
        this,
        [self](TEventFileDeletedOutside& e) {
            if (self)
                self->FollowFileDeletedOutside(e);
        },
        TThreadMode::Main, cls);
    FSubscriptions += bus.Subscribe<TEventUserCustomScaleChanged>(
        this, [](TEventUserCustomScaleChanged&) {}, TThreadMode::Posting, cls);
    FSubscriptions += bus.Subscribe<TEventNeedOpenProject>(
        this,
        [self](TEventNeedOpenProject& e) {
            if (self)
                self->OnNeedOpenProject(e.ProjectFolder, e.OpenInCurrentTab, e.FileToOpen, e.FileOpenMode);
        },
        TThreadMode::Main, cls);
}

// A project's bus can ask for the same two things as the global one. These subscriptions join
// FSubscriptions, so UnsubscribeFromBus drops both kinds together.
void TfrmMainTabs::SubscribeToWorkspaceBus(TQzEventBus& aBus)
{
    QPointer<TfrmMainTabs> self(this);
    const QString cls = QStringLiteral("TfrmMainTabs");
    FSubscriptions += aBus.Subscribe<TEventEnterFullScreenMode>(
        this,
        [self](TEventEnterFullScreenMode& e) {
            if (self && e.IsFullScreen && !self->isMaximized())
                self->showMaximized();
        },
        TThreadMode::Main, cls);
    FSubscriptions += aBus.Subscribe<TEventNeedOpenProject>(
        this,
        [self](TEventNeedOpenProject& e) {
            if (self)
                self->OnNeedOpenProject(e.ProjectFolder, e.OpenInCurrentTab, e.FileToOpen, e.FileOpenMode);
        },
        TThreadMode::Main, cls);
}

void TfrmMainTabs::OnNeedOpenProject(const QString& aProjectFolder, bool aOpenInCurrentTab, const QString& aFileToOpen,
                                     TFileViewMode aFileOpenMode)
{
    // The third argument skips the search for an open tab of this project, so a request by event
    // can give the project a second tab. Exceptions are reported here and do not reach the bus.
    try {
        OpenProjectInTab(aProjectFolder, aOpenInCurrentTab, true, aFileToOpen, aFileOpenMode);
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), QStringLiteral("OnNeedOpenProject"));
    }
}

void TfrmMainTabs::UnsubscribeFromBus()
{
    FSubscriptions.Clear();
}

// ---- the tab model ----

int TfrmMainTabs::TabCount() const
{
    return TabHeaderList->count();
}

TChromeTab* TfrmMainTabs::TabAt(int index) const
{
    // An index outside the strip, such as the -1 of an empty one, gives null. Callers can
    // therefore pass currentIndex or a signal's index straight in.
    if (index < 0 || index >= TabHeaderList->count())
        return nullptr;
    return qobject_cast<TChromeTab*>(TabHeaderList->tabData(index).value<QObject*>());
}

// Tabs can be dragged, so a position is searched for each time and never stored. The pointers are
// compared without being followed; -1 for null or for a tab that has left the strip makes this the
// membership test behind IsDocTab.
int TfrmMainTabs::IndexOfTab(const TChromeTab* tab) const
{
    for (int i = 0; tab && i < TabHeaderList->count(); ++i)
        if (TabAt(i) == tab)
            return i;
    return -1;
}

TChromeTab* TfrmMainTabs::ActiveTab() const
{
    return TabAt(TabHeaderList->currentIndex());
}
bool TfrmMainTabs::IsDocTab(const TChromeTab* tab) const
{
    return IndexOfTab(tab) >= 0;
}

TTabSheet* TfrmMainTabs::SheetOfTab(const TChromeTab* aTab) const
{
    if (!aTab)
        return nullptr;
    // A sheet counts only while it is in this window's page stack; the guarded pointer is null
    // once the sheet has been deleted.
    auto* sheet = qobject_cast<TTabSheet*>(aTab->Sheet.data());
    return sheet && PageList->indexOf(sheet) >= 0 ? sheet : nullptr;
}

TfrmBaseEditor* TfrmMainTabs::EditorOfSheet(const TTabSheet* aSheet) const
{
    if (!aSheet)
        return nullptr;
    // Null after CloseDocTab has cleared the link, and also for an editor that no longer sits
    // inside this window.
    TfrmBaseEditor* e = aSheet->Editor.data();
    return e && isAncestorOf(e) ? e : nullptr;
}

TfrmBaseEditor* TfrmMainTabs::EditorOfTab(const TChromeTab* aTab) const
{
    return EditorOfSheet(SheetOfTab(aTab));
}
TChromeTab* TfrmMainTabs::TabOfEditor(const TfrmBaseEditor* aEditor) const
{
    // The editor's own link to its header is used only when the strip still contains that header.
    TChromeTab* t = aEditor ? aEditor->TabHeader() : nullptr;
    return IsDocTab(t) ? t : nullptr;
}
TfrmBaseEditor* TfrmMainTabs::GetActiveEditor() const
{
    return EditorOfTab(ActiveTab());
}
IFileEditor* TfrmMainTabs::GetActiveFileEditor() const
{
    return GetActiveEditor();
}
IWorkspace* TfrmMainTabs::GetActiveWorkspace() const
{
    // A cross-cast: a project tab's editor also implements IWorkspace, so a tab that shows a
    // single document gives null here. This is how project tabs are told apart throughout the
    // window.
    return dynamic_cast<IWorkspace*>(GetActiveEditor());
}
IWorkspace* TfrmMainTabs::GetWorkspaceOfTab(const TChromeTab* aTab) const
{
    return dynamic_cast<IWorkspace*>(EditorOfTab(aTab));
}

int TfrmMainTabs::GetProjectTabCount() const
{
    int n = 0;
    for (int i = 0; i < TabCount(); ++i)
        if (GetWorkspaceOfTab(TabAt(i)))
            ++n;
    return n;
}

int TfrmMainTabs::GetPageCount() const
{
    return PageList->count();
}

QString TfrmMainTabs::TabCaption(const TChromeTab* tab) const
{
    // For a tab that is not in the strip the index is -1, and Qt answers that with an empty text.
    return TabHeaderList->tabText(IndexOfTab(tab));
}

// ---- lookups ----

TChromeTab* TfrmMainTabs::GetTabHeaderByFilePath(const QString& aFilePath, TFileViewMode aFileViewMode) const
{
    // The leftmost match wins. The editor itself decides whether a path is its own, so a project
    // tab may answer for a file inside it.
    for (int i = 0; i < TabCount(); ++i) {
        TfrmBaseEditor* e = EditorOfTab(TabAt(i));
        if (e && e->IsYourFile(aFilePath) && viewModesMatch(aFileViewMode, e->GetEditorSupportedFileViewMode()))
            return TabAt(i);
    }
    return nullptr;
}

TfrmBaseEditor* TfrmMainTabs::GetEditorObjectByFilePath(const QString& aFileFullPath, TFileViewMode aFileViewMode) const
{
    return EditorOfTab(GetTabHeaderByFilePath(aFileFullPath, aFileViewMode));
}

IFileEditor* TfrmMainTabs::GetFileEditorByFilePath(const QString& aFileFullPath, TFileViewMode aFileViewMode) const
{
    return GetEditorObjectByFilePath(aFileFullPath, aFileViewMode);
}

bool TfrmMainTabs::IsFileOpened(const QString& aFilePath, TFileViewMode aFileViewMode,
                                bool aAlsoCheckInPrjWorkspaces) const
{
    if (GetEditorObjectByFilePath(aFilePath, aFileViewMode))
        return true;
    // The window's own tabs are asked first, then each project. The false passed on tells the
    // project not to look in the window's tabs again.
    if (aAlsoCheckInPrjWorkspaces) {
        for (int i = 0; i < TabCount(); ++i)
            if (IWorkspace* ws = GetWorkspaceOfTab(TabAt(i)); ws && ws->IsFileOpened(aFilePath, aFileViewMode, false))
                return true;
    }
    return false;
}

// False means that nothing was switched: either no tab has the file or its tab is active already.
// Callers that need to know whether the file is open must ask IsFileOpened.
bool TfrmMainTabs::ActivateTabByFilePath(const QString& aFilePath, TEditorActivationCause aCause,
                                         TFileViewMode aFileViewMode, bool aFocusEditor)
{
    TChromeTab* tab = GetTabHeaderByFilePath(aFilePath, aFileViewMode);
    if (!tab || tab == ActiveTab())
        return false;
    TabHeaderList->setCurrentIndex(IndexOfTab(tab));
    ActivateTab(tab, aCause, aFocusEditor);
    return true;
}

namespace {
/// One project is one folder: canonical paths, compared exactly (names are case-sensitive here).
/// Two empty folders are equal.
bool sameProject(const QString& a, const QString& b)
{
    return ProjectTabs::CanonicalProjectFolder(a) == ProjectTabs::CanonicalProjectFolder(b);
}
} // namespace

int TfrmMainTabs::CountTabsOfFile(const QString& aFilePath) const
{
    // sameProject holds two empty folders to be equal, so without this check an empty path would
    // count a workspace that has no folder yet.
    if (aFilePath.isEmpty())
        return 0;
    int n = 0;
    for (int i = 0; i < TabCount(); ++i) {
        TfrmBaseEditor* e = EditorOfTab(TabAt(i));
        auto* ws = dynamic_cast<IWorkspace*>(e);
        if (ws && !e->IsBeingDestroyed() && sameProject(ws->GetProjectFolderPath(), aFilePath))
            ++n;
    }
    return n;
}

IWorkspace* TfrmMainTabs::FindWorkspaceByProject(const QString& aPrjFolder) const
{
    TChromeTab* t = FindProjectTab(aPrjFolder);
    return t ? GetWorkspaceOfTab(t) : nullptr;
}

// Compares the project folders of the workspaces, not the tabs' own paths, so a project is found
// by its folder however that was spelled. With several tabs of one project the leftmost is given.
TChromeTab* TfrmMainTabs::FindProjectTab(const QString& aPrjFolder) const
{
    for (int i = 0; i < TabCount(); ++i)
        if (IWorkspace* ws = GetWorkspaceOfTab(TabAt(i)); ws && sameProject(ws->GetProjectFolderPath(), aPrjFolder))
            return TabAt(i);
    return nullptr;
}

bool TfrmMainTabs::IsProjectOpened(const QString& aPrjFolder) const
{
    return FindProjectTab(aPrjFolder) != nullptr;
}

bool TfrmMainTabs::ActivateProjectTab(const QString& aPrjFolder)
{
    TChromeTab* t = FindProjectTab(aPrjFolder);
    if (!t)
        return false;
    {
        // The strip's handler would activate the tab as a header click and focus its editor. With
        // it held off, the call below activates the tab as a file being opened, without taking the
        // focus.
        TStripUpdate update(FStripUpdating);
        TabHeaderList->setCurrentIndex(IndexOfTab(t));
    }
    ActivateTab(t, TEditorActivationCause::eacOpenFile, false);
    return true;
}

bool TfrmMainTabs::TryOpenLastProject()
{
    if (!FAppCtx || !FAppCtx->App)
        return false;
    QString last;
    // A central database that cannot be read counts as having no last project, and HandleOnShow
    // then shows the start page.
    try {
        last = FAppCtx->App->GetCentralDbMgr().GetLastProject();
    } catch (...) {
        return false;
    }
    // The folder may have been moved or deleted since the last run; only an existing one is tried.
    if (last.isEmpty() || !QFileInfo(last).isDir())
        return false;
    // The checks run once, in OpenProjectInTab: a confirmation is not asked twice.
    QString file;
    TFileViewMode mode = TFileViewMode::fvmUndefined;
    try {
        file = TAppUtils::ReadProjectLastOpenedFile(*FAppCtx, last);
        mode = TAppUtils::ReadProjectLastOpenedFileMode(*FAppCtx, last);
    } catch (const std::exception& e) {
        // A project database that cannot be read is a plain message and the start page, not an
        // issue report.
        if (TfrmBaseEditor::TellUnusableProjectDb(e))
            return false;
        throw;
    }
    // A null result, for example after the user cancels a question about the folder, means false,
    // and the caller falls back to the start page.
    return OpenProjectInTab(last, false, false, file, mode) != nullptr;
}

QString TfrmMainTabs::GetActiveFilePath() const
{
    TfrmBaseEditor* e = GetActiveEditor();
    return e ? e->GetFilePath() : QString();
}

QWidget* TfrmMainTabs::GetActiveEditorControl() const
{
    return GetActiveEditor();
}

void TfrmMainTabs::UpdateMainFormCaption(const QString& aPostfix)
{
    const QString caption = aPostfix.isEmpty() ? TAppContext::GetDetailedAppName()
                                               : TAppContext::GetDetailedAppName() + QStringLiteral(" - ") + aPostfix;
    // This runs after many tab changes, so a title that stays the same is not set again.
    if (windowTitle() != caption)
        setWindowTitle(caption);
}

void TfrmMainTabs::UpdateAddressBar(const QString& aUrl)
{
    FAddressText = aUrl;
}

void TfrmMainTabs::BringMainFormToFront()
{
    raise();
}

void TfrmMainTabs::ActivateMainWindow(bool aSetFocus)
{
    QWidget* top = window();
    // Raising a minimized window would not show it, so it is restored first.
    if (top->isMinimized())
        top->showNormal();
    top->raise();
    top->activateWindow();
    if (aSetFocus)
        top->setFocus();
}

void TfrmMainTabs::UpdateTabCaption(TfrmBaseEditor* aEditor, const QString& aCaption, bool aUpdateImage)
{
    // A null editor, or one whose header is not in this strip, gives -1. The return below then
    // comes before the editor is used.
    const int i = IndexOfTab(TabOfEditor(aEditor));
    if (i < 0)
        return;
    if (aUpdateImage)
        TabHeaderList->setTabIcon(i, aEditor->GetImageForTabHeader());
    TabHeaderList->setTabText(i, aCaption);
    TabHeaderList->setTabToolTip(i, aEditor->GetFilePath());
    // The window's title names what the active tab shows: it follows that tab's changes too.
    if (aEditor == GetActiveEditor())
        UpdateMainFormCaption(aEditor->GetPostfixForMainFormCaption());
}

void TfrmMainTabs::CloseMainWindow()
{
    QPointer<TfrmMainTabs> self(this);
    // Queued, so the caller, which may be an editor inside this window, has returned before
    // closeEvent starts to destroy editors.
    QMetaObject::invokeMethod(this,
                              QzCallbackGuard::Guard(QStringLiteral("TfrmMainTabs"),
                                                     [self] {
                                                         if (self)
                                                             self->close();
                                                     }),
                              Qt::QueuedConnection);
}

// Null does not have to mean failure: it is also the answer when an existing tab was activated,
// when the user cancelled, or when the same folder is being checked already. The project folder
// becomes a virtual path, folder plus extension, and takes the ordinary way through
// OpenFileInContainer.
IFileEditor* TfrmMainTabs::OpenProjectInTab(const QString& aPrjFolderIn, bool aOpenInCurrentTab, bool aSkipActivation,
                                            const QString& aFileToOpen, TFileViewMode aFileViewMode)
{
    const QString ext = QString::fromLatin1(TfrmProjectWorkSpace::VirtualExt);
    // Callers pass either a folder or the project's virtual path. Both are brought down to the
    // folder, which has to exist, before anything else is looked at.
    const QString given = ProjectTabs::ProjectFolderOfVirtualPath(aPrjFolderIn);
    if (!QFileInfo(given).isDir())
        return nullptr;
    const QString folder = ProjectTabs::CanonicalProjectFolder(given);
    const QString doc = aPrjFolderIn.endsWith(ext, Qt::CaseInsensitive) ? aPrjFolderIn : folder + ext;
    QString file = aFileToOpen;
    // Normally an open project is only brought to the front, looked up first by its virtual path
    // and then by its folder. The second search also covers the tab that is active already, for
    // which the first one answers false.
    if (!aSkipActivation) {
        if (ActivateTabByFilePath(doc, TEditorActivationCause::eacOpenFile, TFileViewMode::fvmUndefined, false)
            || ActivateProjectTab(folder))
            return nullptr;
    } else if (!file.isEmpty() && IsFileOpened(file, aFileViewMode, true)) {
        // The project gets a tab of its own although it may be open. A document shown elsewhere is
        // dropped from the request, so it is not opened twice.
        file.clear();
    }
    if (!FAppCtx)
        return nullptr;
    // The checks below serve events (a walk on a worker, a question): a close of the window that
    // comes meanwhile waits until this open has returned.
    const QzNestedWork::TScope nested;
    {
        // The checks walk the project's tree on a worker while the window answers: a second open of
        // the same project asked meanwhile is left to the first.
        static QSet<QString> checking;
        // The set is shared by all windows, so a second window is held back as well while the
        // folder is being checked.
        if (checking.contains(folder))
            return nullptr;
        checking.insert(folder);
        // A local guard takes the folder out of the set on each way out: after a pass, a cancel or
        // an exception. A folder left behind could not be opened again in this run.
        struct TDone
        {
            QString Folder;
            ~TDone() { checking.remove(Folder); }
        } done{folder};
        // The folder's questions (a project inside another, or around another) come before the tab
        // is made: a Cancel leaves the window as it was, the start page too when the open came from it.
        if (!TAppUtils::CheckProjectFolderBeforeOpen(folder, *FAppCtx))
            return nullptr;
    }
    // Tells the project tab that the questions about this folder have been answered, so they are
    // not asked again. The guard below takes the mark back when the open ends, also by an
    // exception, and a later open checks anew.
    TfrmProjectWorkSpace::MarkFolderCheckedBeforeOpen(folder, true);
    struct TUnmark
    {
        QString Folder;
        ~TUnmark() { TfrmProjectWorkSpace::MarkFolderCheckedBeforeOpen(Folder, false); }
    } unmark{folder};
    // The document to show inside the project travels as the extra parameter, and the project
    // folder stays empty because the path itself names the project.
    return OpenFileInContainer(folder + ext, QString(), aOpenInCurrentTab, false, file, nullptr, nullptr,
                               aFileViewMode);
}

void TfrmMainTabs::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    for (int i = 0; i < TabCount(); ++i)
        if (TfrmBaseEditor* e = EditorOfTab(TabAt(i)))
            e->PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    // The drop-downs every window shares, those made so far.
    QzChoosers::ScaleSharedChoosers(aBaseFontSize, aScale);
}

void TfrmMainTabs::ToggleMetadataPane()
{
    if (IWorkspace* ws = GetActiveWorkspace())
        ws->ToggleMetadataPane();
    // A checkable action flips its own check mark when triggered. This sets it back to what the
    // workspace reports.
    UpdateMetadataPaneButton();
}

void TfrmMainTabs::UpdateMetadataPaneButton()
{
    // The project tab answers this one without effect (false), so the action keeps its first look;
    // the tab's own Metadata button shows the pane's state.
    IWorkspace* ws = GetActiveWorkspace();
    actToggleMetadataPane->setEnabled(ws != nullptr);
    actToggleMetadataPane->setChecked(ws && ws->IsMetadataPaneShown());
}

void TfrmMainTabs::EnsureForeground()
{
    // The first test matters while no window has the focus and this one has no native handle yet:
    // null would equal null and pass as being in front.
    if (QGuiApplication::focusWindow() && QGuiApplication::focusWindow() == windowHandle())
        return;
    ActivateMainWindow(false);
}

// ---- activation ----

void TfrmMainTabs::ActivateTab(TChromeTab* aTab, TEditorActivationCause aCause, bool aFocusEditor)
{
    // Switches the page, not the strip: the caller has made the header current already. A tab
    // without a sheet is still being built or is going, and is passed over.
    TTabSheet* sheet = SheetOfTab(aTab);
    if (!IsDocTab(aTab) || !sheet)
        return;
    bool changed = false;
    if (PageList->currentWidget() != sheet) {
        PageList->setCurrentWidget(sheet);
        changed = true;
    }
    if (TfrmBaseEditor* e = EditorOfSheet(sheet)) {
        if (aFocusEditor)
            e->FocusEditor();
        // The editor's activation hook, the address and the event belong to a real change of page.
        // Activating the page that is shown already can still move the focus, but is not
        // announced.
        if (changed) {
            e->AfterEditorTabActivated(aCause);
            UpdateAddressBar(e->GetUrlForAddressBar());
            postGlobal(FAppCtx, std::make_unique<TEventDocTabBecomeActive>(aTab, e->GetFilePath()));
        }
    }
    UpdateMetadataPaneButton();
}

// When a header is removed during a strip update, Qt picks a new current tab without the handler
// acting on it. This call lets the page stack catch up with the strip.
void TfrmMainTabs::ReactivateActiveTab(TEditorActivationCause aCause, bool aFocusEditor)
{
    if (TChromeTab* t = ActiveTab())
        ActivateTab(t, aCause, aFocusEditor);
}

void TfrmMainTabs::TabHeaderListActiveTabChanged(int index)
{
    UpdateMetadataPaneButton();
    TChromeTab* tab = TabAt(index);
    // Qt can send this signal from inside addTab, before the tab data is set, and then the tab is
    // null. During updates and batch closes the code that changes the strip activates the right
    // tab itself at the end.
    if (FStripUpdating > 0 || FClosingInBatch || !tab || AppGlobals::IsAppClosing())
        return;
    if (TabCount() > 0 && tab->Sheet)
        ActivateTab(tab, TEditorActivationCause::eacTabHeaderClick, true);
    if (TfrmBaseEditor* e = GetActiveEditor())
        UpdateMainFormCaption(e->GetPostfixForMainFormCaption());
}

void TfrmMainTabs::TabHeaderListClick(int index)
{
    // Runs before the strip changes its current tab: a click on the active tab focuses its editor.
    if (index >= 0 && index == TabHeaderList->currentIndex())
        ActivateTab(TabAt(index), TEditorActivationCause::eacTabHeaderClick, true);
}

void TfrmMainTabs::TabHeaderListButtonCloseTabClick(int index)
{
    // The tab is remembered, not its index: by the time it is closed others may have been moved or
    // removed, and the index would mean another tab.
    QPointer<TChromeTab> tab = TabAt(index);
    if (!tab)
        return;
    // Closed on the next turn, never inside the strip's own click handling, and never while work on
    // the stack (a project opening, a question) may hold the tab.
    const auto closeIt = [this, tab] {
        // The tab may have gone by another way in the meantime, so it is looked up again. The
        // close saves first, and a refused save leaves the tab in place.
        if (tab && IsDocTab(tab))
            CloseTab(tab, false, false, true, false);
    };
    ProcQueue::Enqueue(
        [this, tab, closeIt] {
            // Asked on the later turn, not at the click, because work may have started or ended
            // between the two. While it is busy the close is parked until the stack has unwound.
            if (QzNestedWork::Busy()) {
                // A project still opening in this tab stops at its next step.
                if (const auto* prj = dynamic_cast<TfrmProjectWorkSpace*>(tab ? EditorOfTab(tab) : nullptr);
                    prj && prj->IsOpening())
                    QzNestedWork::RequestStop();
                QzNestedWork::WhenIdle(this, closeIt);
            } else
                closeIt();
        },
        this);
}

TTabSheet::TTabSheet(QWidget* parent) : QWidget(parent) {}

// The children are deleted in this body, while the sheet's members still exist. Left to QWidget's
// destructor they would go after OwnCtx, and the editor would be destroyed with its workspace
// context already freed.
TTabSheet::~TTabSheet()
{
    const QObjectList kids = children();
    // Deleting one child may delete another. The guarded pointers turn null in that case, so none
    // is deleted twice.
    QList<QPointer<QObject>> guarded(kids.begin(), kids.end());
    for (const QPointer<QObject>& kid : guarded)
        delete kid.data();
}

// ---- opening ----

IFileEditor* TfrmMainTabs::OpenFileInContainer(const QString& aFilePath, const QString& aPrjFolder,
                                               bool aOpenInCurrentTab, bool aFocusEditor, const QString& AExtraParam,
                                               TWorkSpaceContext* aWorkspaceCtx, QObject*, TFileViewMode aFileViewMode)
{
    TfrmBaseEditor* active = GetActiveEditor();
    TFileViewMode mode = aFileViewMode;
    // Without a given mode a new tab takes over the active editor's mode. Otherwise the path
    // decides: an existing file opens as a document, a folder or a missing path as an outline.
    if (mode == TFileViewMode::fvmUndefined) {
        if (!aOpenInCurrentTab && active)
            mode = active->GetEditorSupportedFileViewMode();
        else
            mode = QFileInfo(aFilePath).isFile() ? TFileViewMode::fvmDocContent : TFileViewMode::fvmMajorColOutliner;
    }
    QString path = aFilePath;
    // Only document mode looks for a default document, so an outline request keeps the folder.
    // Without a project folder the special-folder test cannot be made and is left out.
    if (mode == TFileViewMode::fvmDocContent && QFileInfo(path).isDir()
        && !(!aPrjFolder.isEmpty() && TAppUtils::IsSpecialFolder(aPrjFolder, path))) {
        // A folder with a default document opens that document (a special folder stays a folder).
        const QString def = QzFileUtils::AddTrailingPathDelimiter(path) + QzDataHooks::FolderDefaultDocName();
        if (QFileInfo(def).isFile())
            path = def;
    }
    IDocTypeServicePtr svc = docTypes().GetDocTypeServiceByFullPath(path);
    if (!svc)
        return nullptr;
    // Such a document is shown once per window: its tab comes to the front, and null says that no
    // new editor was made. Containers pass this point and may be opened again.
    if (!svc->IsContainer() && IsFileOpened(path, mode, false)) {
        ActivateTabByFilePath(path, TEditorActivationCause::eacUnknown, TFileViewMode::fvmUndefined, false);
        return nullptr;
    }
    postGlobal(FAppCtx, std::make_unique<TEventBeforeOpeningFileInMainTabs>(this, aPrjFolder, path));
    bool inCurrent = aOpenInCurrentTab;
    // Without an editor class the document goes to the desktop or nowhere, so the current tab must
    // not be emptied for it.
    if (!ResolveEditorClass(*svc, aPrjFolder, path, mode))
        inCurrent = false;
    if (inCurrent) {
        TChromeTab* t = ActiveTab();
        // Only the editor is closed; sheet and header stay for the new one. If the tab must stay
        // open or its text could not be saved, the document gets a new tab instead.
        if (!t || !CloseTab(t, true, false, true, false))
            inCurrent = false;
    }
    const TEditorFormClass* cls = nullptr;
    TfrmBaseEditor* editor = nullptr;
    DoOpenFile(aPrjFolder, path, svc.get(), cls, editor, mode, inCurrent, aWorkspaceCtx, aFocusEditor, AExtraParam);
    return editor;
}

TfrmBaseEditor* TfrmMainTabs::CreateEditorInSheet(QWidget* aOwner, const TEditorFormClass& aEditorClass,
                                                  QWidget* aParent, TWorkSpaceContext* aWorkspaceCtx)
{
    TfrmBaseEditor* e = aEditorClass.Create(aOwner, FAppCtx, FSelfIntf, aWorkspaceCtx, aParent);
    e->setContentsMargins(0, 0, 0, 0);
    // A sheet that is reused for another document has its layout already; a new one gets it here.
    if (!aParent->layout()) {
        auto* l = new QVBoxLayout(aParent);
        l->setContentsMargins(0, 0, 0, 0);
    }
    // The form's factory may have put the editor into the layout itself, and adding it again is
    // avoided.
    if (aParent->layout()->indexOf(e) < 0)
        aParent->layout()->addWidget(e);
    e->setVisible(true);
    return e;
}

TChromeTab* TfrmMainTabs::AddTabHeader(const TEditorFormClass& cls)
{
    // The window is the parent and owns the tab object; the strip keeps only a plain pointer in
    // the tab data. RemoveTabHeader is where the object is deleted.
    auto* tab = new TChromeTab(this);
    const int i = TabHeaderList->addTab(QString());
    TabHeaderList->setTabData(i, QVariant::fromValue<QObject*>(tab));
    if (!cls.ShowTabCloseButton) {
        if (QWidget* b = TabHeaderList->tabButton(i, QTabBar::RightSide))
            b->hide();
    }
    // Comes after the tab data is set, so that code which asks for the active tab from now on
    // finds the new one.
    TabHeaderList->setCurrentIndex(i);
    return tab;
}

void TfrmMainTabs::RemoveTabHeader(TChromeTab* tab)
{
    // The header leaves the strip before the object is deleted, because the strip's data would
    // otherwise point to freed memory. Null is accepted: the index is -1 and the delete does
    // nothing.
    const int i = IndexOfTab(tab);
    if (i >= 0)
        TabHeaderList->removeTab(i);
    delete tab;
}

// Builds the tab, sheet and editor and then opens the document, or undoes all of it. The two
// reference parameters start out null; aEditor stays null unless this call opened an editor.
bool TfrmMainTabs::DoOpenFile(const QString& aPrjFolder, const QString& aDocPath, IDocTypeService* aDocTypeSvc,
                              const TEditorFormClass*& aEditorClass, TfrmBaseEditor*& aEditor,
                              TFileViewMode aFileViewMode, bool aOpenInCurrentTab, TWorkSpaceContext* aWorkspaceCtx,
                              bool aFocusEditor, const QString& AExtraParam)
{
    aEditorClass = nullptr;
    aEditor = nullptr;
    if (!aDocTypeSvc)
        return false;
    // Wider than the check in OpenFileInContainer: a document shown inside a project tab counts
    // too. The answer is true although aEditor is null, since the document is on view already.
    if (!aDocTypeSvc->IsContainer() && IsFileOpened(aDocPath, aFileViewMode, true))
        return true;
    aEditorClass = ResolveEditorClass(*aDocTypeSvc, aPrjFolder, aDocPath, aFileViewMode);
    if (!aEditorClass) {
        if (aDocTypeSvc->IsVirtualDoc() || AppCommonTypes::IsVirtualFile(aDocPath))
            return false; // a view whose tab is not built yet: nothing to hand to the desktop
        WorkspaceShell::OpenWithAssociatedProgram(FAppCtx, aDocPath);
        return false;
    }
    bool result = false;
    {
        // The start page opens in a moment, at start-up before the window is on the screen: it shows
        // no busy cursor (the first one reads the desktop's cursor theme).
        QzUiUtils::TScopedBusyCursor busy(aDocPath != QLatin1String(StartPagePath));
        TStripUpdate update(FStripUpdating);
        TChromeTab* tab = nullptr;
        TTabSheet* sheet = nullptr;
        try {
            if (aOpenInCurrentTab) {
                // CloseTab has removed the old editor and left its header and sheet. The close
                // button is set anew, since the new editor class may differ from the old one in
                // whether it shows one.
                tab = ActiveTab();
                sheet = SheetOfTab(tab);
                const int i = IndexOfTab(tab);
                if (QWidget* b = TabHeaderList->tabButton(i, QTabBar::RightSide))
                    b->setVisible(aEditorClass->ShowTabCloseButton);
            }
            // Also reached when the current tab was to be reused but has no sheet; a new header
            // and sheet are then made together.
            if (!tab || !sheet) {
                tab = AddTabHeader(*aEditorClass);
                sheet = new TTabSheet(PageList);
                sheet->setObjectName(QzFileUtils::ExtractFileNameNoExt(aDocPath));
                PageList->addWidget(sheet);
                // The strip's handler is held off here, so the page is switched directly.
                PageList->setCurrentWidget(sheet);
            }
            // The sheet keeps a copy of the context for as long as its editor lives.
            sheet->OwnCtx = aWorkspaceCtx ? aWorkspaceCtx->Clone() : nullptr;
            // The editor gets the sheet's own copy of the context, never the caller's, which may
            // belong to another tab that closes earlier.
            aEditor = CreateEditorInSheet(sheet, *aEditorClass, sheet, sheet->OwnCtx.get());
            // Tab, sheet and editor are linked before the file is opened. Lookups and caption
            // updates that the editor makes while loading go through these links and would find
            // nothing without them.
            tab->Sheet = sheet;
            sheet->Editor = aEditor;
            aEditor->SetTabHeader(tab);
            const int i = IndexOfTab(tab);
            TabHeaderList->setTabText(i, aEditor->GetCaptionForTabHeader(aDocPath, FAppCtx));
            TabHeaderList->setTabToolTip(i, aDocPath);
            aEditor->OpenFile(aDocPath, aPrjFolder, false, aFocusEditor, AExtraParam, aFileViewMode);
            // The index is looked up again because the strip may have changed while the document
            // was loading.
            TabHeaderList->setTabIcon(IndexOfTab(tab), aEditor->GetImageForTabHeader());
            // Called directly: the page is current already, so ActivateTab would see no change and
            // skip the hook.
            aEditor->AfterEditorTabActivated(TEditorActivationCause::eacOpenFile);
            if (aFocusEditor)
                aEditor->FocusEditor();
            result = true;
        } catch (const std::exception& ex) {
            // The editor gets the first chance to explain the failure and has to be asked before
            // the sheet deletes it. An exception from that answer counts as not handled.
            bool handled = false;
            if (aEditor) {
                try {
                    handled = aEditor->HandleFileOpenException(ex);
                } catch (...) {
                    handled = false;
                }
            }
            if (sheet)
                delete sheet; // with the editor it holds
            // The sheet took the editor with it, so the caller's reference must not keep the old
            // address.
            aEditor = nullptr;
            if (tab)
                RemoveTabHeader(tab);
            ReactivateActiveTab(TEditorActivationCause::eacUnknown, false);
            // Rethrown only after tab and sheet are gone and another tab is active, so the caller
            // receives the original exception with the window in order.
            if (!handled)
                throw;
            return false;
        }
    }
    UpdateAddressBar(aEditor->GetUrlForAddressBar());
    if (TfrmBaseEditor* e = GetActiveEditor())
        UpdateMainFormCaption(e->GetPostfixForMainFormCaption());
    // The strip update has ended by now, so listeners see the finished tab. The opening is
    // announced before the activation.
    postGlobal(FAppCtx, std::make_unique<TEventDocOpened>(aEditor, aDocPath, aDocTypeSvc->OpensInExternalWindow()));
    postGlobal(FAppCtx, std::make_unique<TEventDocTabBecomeActive>(aEditor->TabHeader(), aDocPath));
    return result;
}

void TfrmMainTabs::OpenStartPage()
{
    OpenFileInContainer(QString::fromLatin1(StartPagePath), QString(), false, false, QString(), nullptr, nullptr,
                        TFileViewMode::fvmDocContent);
}

// ---- closing ----

bool TfrmMainTabs::CloseTab(TChromeTab* aTab, bool aKeepSheet, bool aKeepHeader, bool aSave, bool aBatch)
{
    TfrmBaseEditor* e = EditorOfTab(aTab);
    // The rule that some tabs stay open is kept here only. CloseEditorTab and CloseFileByFullPath
    // go straight to CloseDocTab and close such a tab too.
    if (!e || e->AlwaysKeepOpen())
        return false;
    return CloseDocTab(aTab, aKeepSheet, aKeepHeader, aSave, aBatch, true);
}

bool TfrmMainTabs::CloseActiveTab()
{
    TChromeTab* t = ActiveTab();
    return t ? CloseTab(t, false, false, true, false) : false;
}

bool TfrmMainTabs::CloseEditorTab(TfrmBaseEditor* aEditor)
{
    TChromeTab* t = TabOfEditor(aEditor);
    return t ? CloseDocTab(t, false, false, true, false, true) : false;
}

bool TfrmMainTabs::CloseFileByFullPath(const QString& aFileFullPath, TFileViewMode aFileViewMode)
{
    TChromeTab* t = GetTabHeaderByFilePath(aFileFullPath, aFileViewMode);
    return t ? CloseDocTab(t, false, false, true, false, true) : false;
}

// The shared end of the closing paths: false means that the editor refused and nothing was
// removed. Keeping the sheet also keeps the header, whatever aKeepHeader says, because the header
// is removed only together with its sheet.
bool TfrmMainTabs::CloseDocTab(TChromeTab* aTab, bool aKeepSheet, bool aKeepHeader, bool aSave, bool aBatch,
                               bool aAllowDelayedClosing)
{
    TTabSheet* sheet = SheetOfTab(aTab);
    TfrmBaseEditor* editor = EditorOfTab(aTab);
    QString path, prj;
    bool wasStartPage = false;
    {
        TStripUpdate update(FStripUpdating);
        if (editor) {
            // Read while the editor is alive; the event and the choice at the end need them after
            // it has been deleted.
            path = editor->GetFilePath();
            prj = editor->GetProjectFolder();
            wasStartPage = editor->IsYourFile(QString::fromLatin1(StartPagePath));
            editor->CloseFile(aSave, aAllowDelayedClosing);
            // A refusal counts only when saving was asked for. A close without saving goes ahead
            // in any case.
            if (aSave && editor->IsCloseRefused() && !DiscardAfterFailedSave(*editor))
                return false; // the editor said why; its text stays in its tab
            editor->close();
            // The link is cut and the editor marked before the delete, so a lookup made while it
            // is being destroyed no longer gives it out.
            if (sheet)
                sheet->Editor = nullptr;
            editor->MarkBeingDestroyed();
            delete editor;
        }
        if (!aKeepSheet)
            delete sheet;
        if (!aKeepSheet && !aKeepHeader)
            RemoveTabHeader(aTab);
    }
    // In a batch the caller activates a tab once at the end, instead of showing each neighbour for
    // a moment.
    if (!aBatch)
        ReactivateActiveTab(TEditorActivationCause::eacTabHeaderClick, false);
    if (!path.isEmpty())
        postGlobal(FAppCtx, std::make_unique<TEventDocClosed>(this, path, prj));
    // An empty window shows the start page, but closing the start page as the last tab closes the
    // window. Both are queued, so the code that asked for the close returns first. A kept sheet is
    // about to receive a new editor, so it does not count as empty.
    if (TabCount() == 0 && !AppGlobals::IsAppClosing() && !aKeepSheet && !aBatch) {
        if (wasStartPage)
            ProcQueue::Enqueue([this] { close(); }, this);
        else
            ProcQueue::Enqueue([this] { OpenStartPage(); }, this);
    }
    if (TfrmBaseEditor* e = GetActiveEditor())
        UpdateMainFormCaption(e->GetPostfixForMainFormCaption());
    else
        UpdateMainFormCaption(QString());
    return true;
}

bool TfrmMainTabs::DiscardAfterFailedSave(TfrmBaseEditor& aEditor)
{
    // Only a window that is going asks: elsewhere the tab simply stays, with the writer's text.
    return FCloseAccepted && SavedOrDiscarded(aEditor);
}

int TfrmMainTabs::CloseAllFilesInFolder(const QString& aDir, bool aAllowDelayedClosing, const QString& aExcludedFiles)
{
    // With the delimiter, /p/Draft matches /p/Draft/a.txt but not /p/Draft2/a.txt. A tab that
    // shows the folder /p/Draft itself does not match either.
    const QString dir = QzFileUtils::AddTrailingPathDelimiter(aDir);
    QStringList excluded;
    // The exceptions come as one text with a path on each line; blank lines are dropped and outer
    // spaces trimmed before the exact comparison.
    if (!aExcludedFiles.isEmpty())
        excluded = aExcludedFiles.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& x : excluded)
        x = x.trimmed();
    int n = 0;
    {
        TStripUpdate update(FStripUpdating);
        // Runs from the end, because a closed tab leaves the strip and would shift the indexes
        // still to be visited.
        for (int i = TabCount() - 1; i >= 0; --i) {
            TChromeTab* t = TabAt(i);
            TfrmBaseEditor* e = EditorOfTab(t);
            if (!e)
                continue;
            const QString p = e->GetFilePath();
            // Exact paths: a twin whose name differs only in case is another document.
            if (p.startsWith(dir) && !excluded.contains(p)) {
                CloseDocTab(t, false, false, true, true, aAllowDelayedClosing);
                ++n;
            }
        }
    }
    ReactivateActiveTab(TEditorActivationCause::eacUnknown, false);
    return n;
}

void TfrmMainTabs::FollowFileMovedOutside(const TEventFileMovedOutside& e)
{
    // A project's tab follows with its middle pane; a document's own tab here. Out of the watcher's
    // handler: saving and opening a document keeps the office busy a while.
    for (int i = 0; i < TabCount(); ++i) {
        TfrmBaseEditor* editor = EditorOfTab(TabAt(i));
        if (!editor || dynamic_cast<IWorkspace*>(editor) || editor->IsBeingDestroyed())
            continue;
        // An empty answer means that this editor's document was not touched by the move.
        const QString newPath = e.MovedPathOf(editor->GetFilePath());
        if (newPath.isEmpty())
            continue;
        // The work runs later, when the user may have closed the tab; the guarded pointer shows
        // that.
        QPointer<TfrmBaseEditor> moved(editor);
        QzCallbackGuard::Later(this, QStringLiteral("TfrmMainTabs.FollowFileMoved"), [this, moved, newPath] {
            if (!moved || moved->IsBeingDestroyed() || !moved->SaveToMovedPlace(newPath))
                return; // gone meanwhile, or the writer was told why it could not follow
            // Project folder and mode are taken before CloseFile, which ends the editor's hold on
            // the old document. The text has just been written to the new place, so the close does
            // not save: a save to the old path would bring the moved file back.
            const QString prj = moved->GetProjectFolder();
            const TFileViewMode mode = moved->GetEditorSupportedFileViewMode();
            moved->CloseFile(false, false);
            moved->OpenFile(newPath, prj, true, false, QString(), mode);
            UpdateTabCaption(moved, moved->GetCaptionForTabHeader(newPath, FAppCtx), true);
        });
    }
}

void TfrmMainTabs::FollowFileDeletedOutside(const TEventFileDeletedOutside& e)
{
    // A project's tab asks for its middle pane; a document's own tab here.
    for (int i = 0; i < TabCount(); ++i) {
        TfrmBaseEditor* editor = EditorOfTab(TabAt(i));
        if (!editor || dynamic_cast<IWorkspace*>(editor))
            continue;
        QPointer<TfrmBaseEditor> gone(editor);
        // The editor decides when to call this, if at all, so the tab is looked up again at that
        // time. It closes without saving, since saving would write the deleted file anew.
        editor->FollowFileDeletedOutside(e, [this, gone] {
            if (TChromeTab* t = gone ? TabOfEditor(gone) : nullptr)
                CloseDocTab(t, false, false, false, false, true);
        });
    }
}

bool TfrmMainTabs::CloseDocTabOfPath(const QString& aFilePath)
{
    if (aFilePath.isEmpty())
        return false;
    for (int i = 0; i < TabCount(); ++i) {
        TChromeTab* t = TabAt(i);
        TfrmBaseEditor* e = EditorOfTab(t);
        // a document's own tab only: a project's tab answers for the files inside it too
        if (e && !dynamic_cast<IWorkspace*>(e) && !e->IsBeingDestroyed()
            && QzFileUtils::PathsEqual(e->GetFilePath(), aFilePath))
            return CloseTab(t, false, false, true, false);
    }
    return false;
}

// Goes on after a refusal, so the other documents are still closed, and reports false at the end.
// Tabs that must stay open are passed over and do not count as a refusal.
bool TfrmMainTabs::CloseAllDocs()
{
    TStripUpdate update(FStripUpdating);
    bool all = true;
    for (int i = TabCount() - 1; i >= 0; --i) {
        TChromeTab* t = TabAt(i);
        TfrmBaseEditor* e = EditorOfTab(t);
        if (e && !e->AlwaysKeepOpen() && !CloseTab(t, false, false, true, true))
            all = false;
    }
    return all;
}

void TfrmMainTabs::CloseTabsExcept(TChromeTab* aKeep)
{
    {
        TStripUpdate update(FStripUpdating);
        // Together with the update counter this keeps the strip's handler quiet during the batch.
        // The local guard clears the flag even if a close throws; if it stayed set, clicks on
        // headers would no longer switch pages.
        FClosingInBatch = true;
        QzUiUtils::TScopedBusyCursor busy;
        struct Done
        {
            TfrmMainTabs* W;
            ~Done() { W->FClosingInBatch = false; }
        } done{this};
        for (int i = TabCount() - 1; i >= 0; --i)
            if (TChromeTab* t = TabAt(i); t != aKeep)
                CloseTab(t, false, false, true, true);
    }
    // Done after the scope above, so the flag and the counter no longer hold back the strip's
    // handler.
    if (aKeep)
        TabHeaderList->setCurrentIndex(IndexOfTab(aKeep));
    ReactivateActiveTab(TEditorActivationCause::eacUnknown, false);
}

// Asks and saves but destroys nothing, so a refusal leaves every tab in place. The first refusal
// ends the walk; editors asked before it have been saved or have given up their changes by then.
bool TfrmMainTabs::CanCloseAllTabs()
{
    TStripUpdate update(FStripUpdating);
    for (int i = PageList->count() - 1; i >= 0; --i) {
        TfrmBaseEditor* e = EditorOfSheet(qobject_cast<TTabSheet*>(PageList->widget(i)));
        if (!e)
            continue;
        // An editor's own objection comes before the save, so nothing is written for an editor
        // that does not agree to close.
        if (!e->FormCloseQuery() || !SavedOrDiscarded(*e))
            return false;
        // A project tab's middle pane holds a document of its own.
        if (auto* ws = dynamic_cast<IWorkspace*>(e))
            if (auto* middle = dynamic_cast<TfrmBaseEditor*>(ws->GetMiddlePaneEditor());
                middle && !SavedOrDiscarded(*middle))
                return false;
    }
    return true;
}

bool TfrmMainTabs::SavedOrDiscarded(TfrmBaseEditor& aEditor)
{
    // The order of the two tests matters: an unmodified document is not written. A successful save
    // ends it here without a question.
    if (!aEditor.IsModified() || aEditor.SaveFile(false))
        return true;
    // The editor said why the save failed; the writer chooses between their changes and closing.
    const QString name = QFileInfo(aEditor.GetFilePath()).fileName();
    if (!TAppUtils::Prompt(TPromptKind::pkWarning,
                           Tr("lngCloseWithoutSaving", "%s could not be saved. Close it anyway and lose the changes?")
                               .replace(QStringLiteral("%s"), name)))
        return false;
    // Closes the file without saving, so the changes the writer gave up do not come up again when
    // the tab itself is closed.
    aEditor.CloseFile(false, false);
    return true;
}

void TfrmMainTabs::ShowQuittingNotice()
{
    // The pages are hidden, not removed, because closeEvent brings them back if a document refuses
    // to close.
    PageList->hide();
    lblQuitting = new QLabel(Tr("lngQuitingAppMsg", "Quitting...Wait a Second..."), pnlClient);
    QFont f = lblQuitting->font();
    f.setPointSize(20);
    lblQuitting->setFont(f);
    QPalette pal = lblQuitting->palette();
    pal.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    lblQuitting->setPalette(pal);
    lblQuitting->setAlignment(Qt::AlignCenter);
    pnlClient->layout()->addWidget(lblQuitting);
    // The bottom margin lifts the text above the middle: in an area 600 pixels high it is 200, and
    // the text is centred in the upper 400, at about 200.
    lblQuitting->setContentsMargins(0, 0, 0, pnlClient->height() / 3);
    lblQuitting->show();
}

void TfrmMainTabs::closeEvent(QCloseEvent* event)
{
    // A further close that arrives after the decision was made is let through without asking the
    // editors again.
    if (FCloseAccepted) {
        event->accept();
        return;
    }
    // A project still opening or a question still asked holds tabs of this window on the stack: the
    // close waits until they returned, and asks them to finish early.
    if (QzNestedWork::Busy()) {
        event->ignore();
        QzNestedWork::RequestStop();
        // Repeated closes while the work runs add only one waiting call. That call goes through
        // this handler from the start and checks everything again.
        if (!FClosePending) {
            FClosePending = true;
            QzNestedWork::WhenIdle(this, [this] {
                FClosePending = false;
                close();
            });
        }
        return;
    }
    // Counted while the tabs still exist. At most one project tab makes this the closing that
    // marks the run state and stores the window's placement below.
    const int n = GetProjectTabCount();
    // Nothing is marked closing before every editor agreed: a refusal leaves the program as it was.
    if (!CanCloseAllTabs()) {
        event->ignore();
        return;
    }
    // Has to be set before CloseAllDocs, since a save that fails there leads to a question only
    // while this is true.
    FCloseAccepted = true;
    if (FAppCtx)
        FAppCtx->RunState.MarkWindowClosing(n <= 1);
    lower();
    ShowQuittingNotice();
    // Paints at once. The closing below keeps the event loop from running, so an ordinary update
    // would show the notice too late.
    repaint();
    if (!CloseAllDocs()) {
        // A document could not be saved and the writer kept it: the window stays as it was.
        FCloseAccepted = false;
        if (FAppCtx)
            FAppCtx->RunState.WithdrawWindowClosing();
        delete std::exchange(lblQuitting, nullptr);
        PageList->show();
        raise();
        ReactivateActiveTab(TEditorActivationCause::eacUnknown, false);
        event->ignore();
        return;
    }
    if (n <= 1)
        SaveWindowPlacement();
    // FormClose
    UnsubscribeFromBus();
    if (!(FAppCtx && FAppCtx->RunState.IsMainFormClosing()) && GetProjectTabCount() <= 1)
        emit closed();
    event->accept();
}

// ---- first show ----

void TfrmMainTabs::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Qt sends this event again when a hidden window returns, but the start-up steps must run
    // once.
    if (FShownOnce)
        return;
    FShownOnce = true;
    // Queued, so the window is shown before projects and pages are opened.
    ProcQueue::Enqueue([this] { HandleOnShow(); }, this);
}

void TfrmMainTabs::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    // Only the first paint is reported, and only after the base class has drawn it.
    if (FFirstFramePainted)
        return;
    FFirstFramePainted = true;
    AppFirstFrame::FirstFramePainted();
}

void TfrmMainTabs::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The host's active form follows the user from window to window. The event also comes when
    // this window loses activation, and the second test leaves that out.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && FAppCtx && FAppCtx->App)
        FAppCtx->App->SetActiveMainForm(this);
}

bool TfrmMainTabs::event(QEvent* event)
{
    // Runs on a later turn, when Qt has finished the activation and its focus window is up to
    // date.
    if (event->type() == QEvent::WindowActivate)
        ProcQueue::Enqueue([this] { EnsureForeground(); }, this);
    return QMainWindow::event(event);
}

void TfrmMainTabs::HandleOnShow()
{
    const int n = GetProjectTabCount();
    // The host is set up and the last project reopened only while this window holds at most one
    // project tab; beyond that it goes straight to the start page.
    const bool first = n <= 1;
    if (first && FAppCtx) {
        try {
            const bool ok = FAppCtx->Conf
                ? FAppCtx->Conf->GetParam(QString::fromLatin1(AppConfigKeys::confLastSettingsCheckOK)).toBool()
                : false;
            if (FAppCtx->App)
                FAppCtx->App->InitHostApp(*FAppCtx, ok);
        } catch (...) {
            // The window opens normally whatever the host's start does.
        }
    }
    bool opened = false;
    if (first && FAppCtx && FAppCtx->Conf
        && FAppCtx->Conf->GetParam(QString::fromLatin1(AppConfigKeys::confAutoOpenLastPrj)).toBool()) {
        try {
            // A failure here is reported and leaves opened false, so the user still gets the start
            // page and not an empty window.
            opened = TryOpenLastProject();
        } catch (...) {
            QzAppHooks::ReportException(std::current_exception(), QStringLiteral("TryOpenLastProject"));
        }
    }
    if (!opened)
        OpenStartPage();
    StartVersionCheckOnce();
    QPointer<TfrmMainTabs> self(this);
    // Left until the program is idle, and the window may be closed before that. Only a window in
    // its normal state is fitted to the screen.
    QzIdledAction::QueueIdleAction([self] {
        if (!self)
            return;
        if (self->windowState() == Qt::WindowNoState)
            QzUiUtils::MaximizeFormIfLargerThanWorkArea(self);
        self->HandleFirstRun();
    });
}

void TfrmMainTabs::StartVersionCheckOnce(int delayMs)
{
    // One check for each run of the program, however many windows open: exchange lets only the
    // first caller through.
    static std::atomic<bool> started{false};
    if (started.exchange(true))
        return;
    QTimer::singleShot(delayMs, this, QzCallbackGuard::Guard(QStringLiteral("MainTabs"), [this] {
                           TQzVersionCheckerHelper::TCheckOptions o;
                           o.ServerUrl = AppGlobals::GetVexmoteServerUrl();
                           o.ProductUid = AppGlobals::GetVexmoteProductUid();
                           o.DlgParentForm = this;
                           o.ShowErrorNotification = true;
                           // The page's HTML is handed over as the extra parameter and shown in a
                           // new tab through the ordinary open path, without taking the focus.
                           o.NotifyEvent = [this](const QString&, const QString& html) {
                               OpenFileInContainer(QString::fromLatin1(VersionCheckPath), QString(), false, false, html,
                                                   nullptr, nullptr, TFileViewMode::fvmDocContent);
                           };
                           TQzVersionCheckerHelper::GetInst().AsyncCheckNewVersion(std::move(o));
                       }));
}

void TfrmMainTabs::HandleFirstRun()
{
    if (!FAppCtx || !FAppCtx->Conf)
        return;
    const QString key = QString::fromLatin1(AppConfigKeys::confIsFirstTimeRun);
    // Written only when it changes, so later starts leave the setting alone.
    if (FAppCtx->Conf->GetParam(key).toBool())
        FAppCtx->Conf->SetParam(key, false);
}

// ---- placement ----

TWindowPlacement TfrmMainTabs::ReadWindowPlacement(const IAppConfig& conf)
{
    TWindowPlacement p;
    bool ok = false;
    const QVariant v = conf.GetParam(QString::fromLatin1(AppConfigKeys::confLastMainFormState));
    const int state = v.isValid() ? v.toString().trimmed().toInt(&ok) : 0;
    // The states are 0 normal, 1 minimized and 2 maximized, as SaveWindowPlacement writes them. A
    // missing value, a word or a number such as 5 gives 2 without bounds, so the window opens
    // maximized.
    if (!ok || state < 0 || state > 2) {
        p.State = 2;
        return p;
    }
    p.State = state;
    // Bounds are read for the normal and minimized states only. A maximized window comes without
    // them and gets the standard size as its normal one.
    if (state != 2) {
        p.HasBounds = true;
        p.Bounds = QRect(conf.GetParam(QString::fromLatin1(AppConfigKeys::confLastMainFormLeft)).toInt(),
                         conf.GetParam(QString::fromLatin1(AppConfigKeys::confLastMainFormTop)).toInt(),
                         conf.GetParam(QString::fromLatin1(AppConfigKeys::confLastMainFormWidth)).toInt(),
                         conf.GetParam(QString::fromLatin1(AppConfigKeys::confLastMainFormHeight)).toInt());
    }
    return p;
}

void TfrmMainTabs::RestoreWindowPlacement()
{
    FPlacement = FAppCtx && FAppCtx->Conf ? ReadWindowPlacement(*FAppCtx->Conf) : TWindowPlacement{};
    // Missing settings read as 0, so a size must be above zero to be used; otherwise the window
    // would open without an area.
    if (FPlacement.HasBounds && FPlacement.Bounds.width() > 0 && FPlacement.Bounds.height() > 0) {
        // Wayland leaves the position to the compositor: only the size is restored there.
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
            resize(FPlacement.Bounds.size());
        else
            setGeometry(FPlacement.Bounds);
    } else {
        resize(1000, 680);
    }
    // Set after the size, so that Qt keeps that size as the normal one for when the user restores
    // the window.
    if (FPlacement.State == 1)
        setWindowState(Qt::WindowMinimized);
    else if (FPlacement.State == 2)
        setWindowState(Qt::WindowMaximized);
}

void TfrmMainTabs::SaveWindowPlacement()
{
    if (!FAppCtx || !FAppCtx->Conf)
        return;
    const int state = isMinimized() ? 1 : isMaximized() ? 2 : 0;
    // While minimized or maximized, geometry would not give the size to return to, so the normal
    // one is stored instead.
    const QRect r = state == 0 ? geometry() : normalGeometry();
    auto& c = *FAppCtx->Conf;
    c.SetParam(QString::fromLatin1(AppConfigKeys::confLastMainFormState), state);
    c.SetParam(QString::fromLatin1(AppConfigKeys::confLastMainFormLeft), r.left());
    c.SetParam(QString::fromLatin1(AppConfigKeys::confLastMainFormTop), r.top());
    c.SetParam(QString::fromLatin1(AppConfigKeys::confLastMainFormWidth), r.width());
    c.SetParam(QString::fromLatin1(AppConfigKeys::confLastMainFormHeight), r.height());
}

// ---- actions ----

QString TfrmMainTabs::ActiveEditorExistingPath() const
{
    TfrmBaseEditor* e = GetActiveEditor();
    const QString p = e ? e->GetFilePath() : QString();
    // Virtual documents have a path but nothing on disk, so they give an empty text. A folder
    // exists and is given, which is why the file manager action tells the two apart.
    return !p.isEmpty() && QFileInfo::exists(p) ? p : QString();
}

void TfrmMainTabs::UpdateActions()
{
    TfrmBaseEditor* e = GetActiveEditor();
    // Without an active editor the actions below are switched off too, since the path is then
    // empty. Close is also off for a tab that CloseTab would refuse.
    actCloseThisTab->setEnabled(e && !e->AlwaysKeepOpen());
    const bool exists = !ActiveEditorExistingPath().isEmpty();
    actExploreFile->setEnabled(exists);
    actCopyFilePath->setEnabled(exists);
    actPreviewInWebBrowser->setEnabled(e != nullptr);
}

void TfrmMainTabs::PreviewActiveFileInBrowser()
{
    TfrmProjectWorkspaceInner::PreviewEditorInBrowser(GetActiveEditor(), FAppCtx);
}
