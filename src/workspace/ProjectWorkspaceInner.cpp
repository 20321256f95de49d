/*
 * Builds and runs the body of one project tab: a top bar over a splitter that holds the left pane,
 * the middle pane and the sidebar. The middle pane is made in the constructor, while left-pane
 * views come from their registry on first use and are then kept. A project opens from left to
 * right, and the caller may stop it between the panes. Selections arrive in
 * HandleWorkspaceFileSelection, which lets the middle pane open the document; its editorChanged
 * signal then refreshes the view-mode button and the Preview. Visible panes and their widths are
 * kept in the application's configuration, from which OpenProject restores them.
 */
#include "workspace/ProjectWorkspaceInner.h"

#include "app/AppConfig.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppLang.h"
#include "app/AppUtils.h"
#include "app/GlobalDataModule.h"
#include "app/forms/AppActions.h"
#include "app/forms/BackupForm.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/AppBaseException.h"
#include "foundation/ProcQueue.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzFileUtils.h"
#include "workspace/BaseEditor.h"
#include "workspace/DocContent.h"
#include "workspace/IWorkspace.h"
#include "workspace/LeftPaneViews.h"
#include "ui/QzFlashMessagePanelFormU.h"
#include "ui/QzUiUtils.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
using QzAppHooks::Tr;

QString confKey(const char* key)
{
    return QString::fromLatin1(key);
}

// Runs inside the constructor's initializer list, so a null context raises before the base class
// is built and no method of the body has to deal with a body made without one.
TWorkSpaceContext* requireCtx(TWorkSpaceContext* ctx)
{
    if (!ctx)
        throw EAppBaseException(QStringLiteral("aWorkspaceCtx must be provided for TfrmProjectWorkspaceInner"));
    return ctx;
}

// Makes one flat text button for the top bar. A minWidth of 0 leaves the width to the text, as the
// arrow buttons and the Preview want it.
QToolButton* barButton(QWidget* parent, const char* name, const QString& text, const QString& hint, int minWidth)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    // A click must not take the keyboard focus from the document. DropDownFileSwitcher also relies
    // on this when it remembers which widget had the focus.
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    if (minWidth > 0)
        b->setMinimumWidth(minWidth);
    return b;
}
} // namespace

// Builds the body from top to bottom: bar, splitter, menus, sidebar helper, middle pane. The order
// counts, since the sidebar helper needs the finished bar, splitter and sidebar panel, and
// UpdateViewModeButton at the end touches the actions and the middle pane.
TfrmProjectWorkspaceInner::TfrmProjectWorkspaceInner(QObject* AOwner, TAppContext* aAppCtx,
                                                     std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                     TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmWorkspaceAware(AOwner, aAppCtx, std::move(aMainTabsFormIntf), requireCtx(aWorkspaceCtx), aParent)
{
    setObjectName(QStringLiteral("frmProjectWorkspaceInner"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    // The top bar: menu and left-pane buttons on the left, the view group in the middle, publish
    // and the sidebar buttons on the right.
    pnlTopbar = new QWidget(this);
    pnlTopbar->setObjectName(QStringLiteral("pnlTopbar"));
    // The background is tied to the panel by its object name, while the rule for checked buttons
    // reaches every tool button inside the bar. Renaming the panel would lose the background and
    // the border.
    pnlTopbar->setStyleSheet(QStringLiteral("#pnlTopbar { background: #F2F2F2; border-bottom: 1px solid #D8D8D8; }"
                                            "QToolButton:checked { background: #BCDEED; }"));
    auto* bar = new QHBoxLayout(pnlTopbar);
    bar->setContentsMargins(4, 2, 4, 2);
    bar->setSpacing(2);
    btnProjectMainMenu = barButton(pnlTopbar, "btnProjectMainMenu", QStringLiteral("\u2630"),
                                   Tr("lngMainMenuHint", "Main Menu"), ScaleControlSize(36));
    // With InstantPopup a press opens the menu itself, so this button needs no clicked handler,
    // just the setMenu call further down.
    btnProjectMainMenu->setPopupMode(QToolButton::InstantPopup);
    btnPrjExplorer = barButton(pnlTopbar, "btnPrjExplorer", Tr("lngExplorerBtnCaption", "&Explorer"),
                               Tr("lngExplorerBtnHint", "Main Project Explorer"), ScaleControlSize(80));
    btnFind = barButton(pnlTopbar, "btnFind", Tr("lngFindBtnCaption", "&Find"),
                        Tr("lngNavBtnHint", "Find files by various filters"), ScaleControlSize(80));
    btnPrjExplorer->setCheckable(true);
    btnFind->setCheckable(true);
    // The view type travels with the button as a number, so that one click handler can serve both
    // buttons by reading it back.
    btnPrjExplorer->setProperty("quireTag", int(TLeftPaneView::lpvProjectOutline));
    btnFind->setProperty("quireTag", int(TLeftPaneView::lpvFind));
    bar->addWidget(btnProjectMainMenu);
    bar->addWidget(btnPrjExplorer);
    bar->addWidget(btnFind);
    btnGotoFile = barButton(pnlTopbar, "btnGotoFile", Tr("lngGotoFileBtnCaption", "&Go To File"),
                            Tr("lngGotoFileBtnHint", "Quick Switch Document"), ScaleControlSize(85));
    bar->addWidget(btnGotoFile);
    // This stretch and the one before the publish button share the free room equally, which keeps
    // the view group between the two outer groups at any window width.
    bar->addStretch(1);

    pnlTopbarInnerMiddle = new QWidget(pnlTopbar);
    pnlTopbarInnerMiddle->setObjectName(QStringLiteral("pnlTopbarInnerMiddle"));
    auto* mid = new QHBoxLayout(pnlTopbarInnerMiddle);
    mid->setContentsMargins(0, 0, 0, 0);
    mid->setSpacing(2);
    btnSwitchEditorViewMode =
        barButton(pnlTopbarInnerMiddle, "btnSwitchEditorViewMode", Tr("lngSwitchViewModeBtnDefCaption", "View Mode"),
                  Tr("lngSwitchViewModeBtnHint", "Switch view mode for current node"), ScaleControlSize(110));
    btnSwitchEditorViewMode->setPopupMode(QToolButton::InstantPopup);
    btnGotoPrevDoc = barButton(pnlTopbarInnerMiddle, "btnGotoPrevDoc", QStringLiteral("\u25C0"),
                               Tr("lngGotoPrevDocHint", "Previous File In The Project Outline"), 0);
    btnGotoNextDoc = barButton(pnlTopbarInnerMiddle, "btnGotoNextDoc", QStringLiteral("\u25B6"),
                               Tr("lngGotoNextDocHint", "Next File In The Project Outline"), 0);
    mid->addWidget(btnSwitchEditorViewMode);
    mid->addWidget(btnGotoPrevDoc);
    mid->addWidget(btnGotoNextDoc);
    actWebPreview = new QAction(Tr("lngActWebPreview", "&Preview"), this);
    actWebPreview->setToolTip(Tr("lngActWebPreviewHint", "Preview as web page in the browser"));
    btnWebPreview =
        barButton(pnlTopbarInnerMiddle, "btnWebPreview", actWebPreview->text(), actWebPreview->toolTip(), 0);
    // The button now follows its action in text, hint and enabled state, and a click triggers the
    // action. UpdateViewModeButton therefore needs to switch the action alone.
    btnWebPreview->setDefaultAction(actWebPreview);
    mid->addWidget(btnWebPreview);
    bar->addWidget(pnlTopbarInnerMiddle);
    bar->addStretch(1);
    btnPublish = barButton(pnlTopbar, "btnPublish", Tr("lngPublishBtnCaption", "Publish"),
                           Tr("lngPublishBtnHint", "Publish Project Into Various Formats..."), ScaleControlSize(70));
    bar->addWidget(btnPublish);
    v->addWidget(pnlTopbar);

    // The client area: left pane, middle pane, sidebar.
    splitMain = new QSplitter(Qt::Horizontal, this);
    splitMain->setObjectName(QStringLiteral("splitMain"));
    // Dragging a handle stops at a pane's minimum width instead of folding the pane away. A pane
    // thus disappears by being hidden, which is what the visibility checks below look at.
    splitMain->setChildrenCollapsible(false);
    pnlLeftPanesCntr = new QWidget(splitMain);
    pnlLeftPanesCntr->setObjectName(QStringLiteral("pnlLeftPanesCntr"));
    // Never so narrow that the project's names are cut to a letter (no width is stored on a first open).
    pnlLeftPanesCntr->setMinimumWidth(ScaleControlSize(180));
    auto* lv = new QVBoxLayout(pnlLeftPanesCntr);
    lv->setContentsMargins(0, 0, 0, 0);
    pnlDocContent = new QWidget(splitMain);
    pnlDocContent->setObjectName(QStringLiteral("pnlDocContent"));
    auto* dv = new QVBoxLayout(pnlDocContent);
    dv->setContentsMargins(0, 0, 0, 0);
    pnlSidebar = new QWidget(splitMain);
    pnlSidebar->setObjectName(QStringLiteral("pnlSidebar"));
    // The order gives the panes their splitter indexes: 0 left, 1 middle, 2 sidebar. SetPaneWidth
    // counts on the middle pane being 1.
    splitMain->addWidget(pnlLeftPanesCntr);
    splitMain->addWidget(pnlDocContent);
    splitMain->addWidget(pnlSidebar);
    // When the window changes its width the middle pane takes the difference, and the two side
    // panes keep theirs.
    splitMain->setStretchFactor(0, 0);
    splitMain->setStretchFactor(1, 1);
    splitMain->setStretchFactor(2, 0);
    // Both side panes start hidden; OpenProject shows the ones that the configuration names.
    pnlLeftPanesCntr->hide();
    pnlSidebar->hide();
    v->addWidget(splitMain, 1);
    connect(splitMain, &QSplitter::splitterMoved, this,
            QzCallbackGuard::Guard(QStringLiteral("ProjectWorkspaceInner"), [this](int, int) { StorePaneWidths(); }));

    // Menus and actions.
    // The application's items come first (when the program made them), then the project's own.
    pmMainMenu = new QMenu(this);
    if (TdmAppActions::AddAppItemsTo(pmMainMenu))
        pmMainMenu->addSeparator();
    actPrjSettings = pmMainMenu->addAction(Tr("lngActPrjSettings", "Projec&t Settings..."));
    actPrjSettings->setToolTip(Tr("lngActPrjSettingsHint", "Project Settings..."));
    actForceUpdateAndIndexMetadata = pmMainMenu->addAction(
        Tr("lngActForceUpdateAndIndexMetadata", "&Force Index && Update Metadata (Word Counts, etc)"));
    actBackupProject = pmMainMenu->addAction(Tr("lngActBackupProject", "&Backup To Zip File..."));
    btnProjectMainMenu->setMenu(pmMainMenu);
    actPrjPublish = new QAction(Tr("lngPublishBtnCaption", "Publish"), this);
    pmFileViewModes = new QMenu(this);
    actFileContentView = pmFileViewModes->addAction(Tr("lngActFileContentView", "&Content"));
    actMajorColOutliner = pmFileViewModes->addAction(Tr("lngActMajorColOutliner", "&Outliner"));
    actCorkboard = pmFileViewModes->addAction(Tr("lngActCorkboard", "&Corkboard"));
    btnSwitchEditorViewMode->setMenu(pmFileViewModes);
    actGotoPrevDoc = new QAction(this);
    actGotoNextDoc = new QAction(this);
    actGotoFile = new QAction(Tr("lngGotoFileBtnCaption", "&Go To File"), this);
    // No shortcut: the keys belong to the editor in the middle pane.
    const QString g = QStringLiteral("ProjectWorkspaceInner");
    for (QAction* a : {actFileContentView, actMajorColOutliner, actCorkboard}) {
        const TFileViewMode m = a == actFileContentView ? TFileViewMode::fvmDocContent
            : a == actMajorColOutliner                  ? TFileViewMode::fvmMajorColOutliner
                                                        : TFileViewMode::fvmCorkboard;
        a->setData(int(m)); // the tags 1, 2 and 4 are the modes' ordinals
        // The mode is captured by value because m ends with its turn of the loop, long before the
        // action is triggered.
        connect(a, &QAction::triggered, this, QzCallbackGuard::Guard(g, [this, m] { SwitchViewMode(m); }));
    }
    for (QToolButton* b : {btnPrjExplorer, btnFind}) {
        connect(b, &QToolButton::clicked, this, QzCallbackGuard::Guard(g, [this, b] {
                    try {
                        // Clicking the button of the view on show hides the left pane, since
                        // SwitchLeftPaneView works as a toggle for that view.
                        SwitchLeftPaneView(TLeftPaneView(b->property("quireTag").toInt()), CurrentFileOrLastSelected());
                    } catch (...) {
                        QzAppHooks::ReportException(std::current_exception(), QStringLiteral("SwitchLeftPaneView"));
                    }
                    // The click has already flipped the checkable button. This sets both buttons
                    // to what is really shown, also after a switch that raised, which is why the
                    // exception is caught before this point.
                    UpdateLeftPaneButtons();
                }));
    }
    connect(actGotoFile, &QAction::triggered, this, QzCallbackGuard::Guard(g, [this] { DropDownFileSwitcher(); }));
    connect(btnGotoFile, &QToolButton::clicked, this, QzCallbackGuard::Guard(g, [this] { DropDownFileSwitcher(); }));
    connect(btnGotoPrevDoc, &QToolButton::clicked, this, QzCallbackGuard::Guard(g, [this] {
                if (AppCtx() && GetWorkspaceCtx())
                    TAppUtils::SelectPrevDocInWorkspace(*AppCtx(), *GetWorkspaceCtx(), this,
                                                        GetCurrentEditorSupportedFileViewMode());
            }));
    connect(btnGotoNextDoc, &QToolButton::clicked, this, QzCallbackGuard::Guard(g, [this] {
                if (AppCtx() && GetWorkspaceCtx())
                    TAppUtils::SelectNextDocInWorkspace(*AppCtx(), *GetWorkspaceCtx(), this,
                                                        GetCurrentEditorSupportedFileViewMode());
            }));
    // The workspace is looked up at the time of the click, and without one the command does
    // nothing. The publish button works the same way.
    connect(actPrjSettings, &QAction::triggered, this, QzCallbackGuard::Guard(g, [this] {
                if (IWorkspace* ws = WorkspaceOf(GetWorkspaceCtx()))
                    ws->OpenProjectSettings();
            }));
    connect(actWebPreview, &QAction::triggered, this, QzCallbackGuard::Guard(g, [this] { PreviewInWebBrowser(); }));
    connect(actForceUpdateAndIndexMetadata, &QAction::triggered, this,
            QzCallbackGuard::Guard(g, [this] { ForceUpdateAndIndexMetadata(); }));
    connect(actBackupProject, &QAction::triggered, this, QzCallbackGuard::Guard(g, [this] {
                BackupFormU::ShowBackupDialog(AppCtx(), MainTabsFormIntf(), GetWorkspaceCtx());
            }));
    connect(btnPublish, &QToolButton::clicked, this, QzCallbackGuard::Guard(g, [this] {
                if (IWorkspace* ws = WorkspaceOf(GetWorkspaceCtx()))
                    ws->OpenProjectPublish();
            }));
    // The find view comes with the navigation views: until one is registered its button is off.
    btnFind->setEnabled(TLeftPaneViewFormClassProvider::GetInst().IsLeftPaneViewTypeSupported(TLeftPaneView::lpvFind));

    // The metadata sidebar, type 2, from the sidebar registry.
    TSidebarImplInfo meta;
    meta.SidebarType = TSidebarFormClassProvider::cMetadataSidebarType;
    meta.Caption = Tr("lngMetadataSidebarBtnCaption", "&Metadata");
    meta.Hint = Tr("lngMetadataBtnHint", "Metadata/properties of the document");
    // Without the global data module the sidebar button is made with no images, and the rest of
    // the sidebar works as before.
    if (TdmGlobal* dm = TdmGlobal::Instance()) {
        meta.ImageList = &dm->NormalImageList();
        meta.ImageIndex = 176;
        meta.HotImageIndex = 175;
    }
    if (const TSidebarFormClass* cls = TSidebarFormClassProvider::GetInst().GetFormClass(meta.SidebarType)) {
        // A copy goes into the lambda, so the later creation of the form doesn't depend on the
        // registry's entry staying where it is.
        const TSidebarFormClass c = *cls;
        // The form is not made here but when the sidebar helper calls this. Contexts are read at
        // that time too. With no class registered the factory stays empty.
        meta.ImplFormClass = [this, c](QWidget* owner, QWidget* parent) -> QWidget* {
            return c.Create(owner, AppCtx(), MainTabsFormIntf(), GetWorkspaceCtx(), parent);
        };
    }
    std::vector<TSidebarImplInfo> infos;
    infos.push_back(std::move(meta));
    FSidebars = new TSidebarImplHelper(this, std::move(infos), pnlSidebar, splitMain, pnlTopbar, ScaleControlSize(90));

    // The middle pane.
    FMiddlePane =
        TfrmBase::CreateForm<TfrmDocContent>(this, AppCtx(), MainTabsFormIntf(), GetWorkspaceCtx(), pnlDocContent);
    // The form may have put itself into the layout while it was created; the check keeps it from
    // being added twice.
    if (pnlDocContent->layout()->indexOf(FMiddlePane) < 0)
        pnlDocContent->layout()->addWidget(FMiddlePane);
    FMiddlePane->setVisible(true);
    // Whatever changes the pane's editor (a selection, a view mode, the pane closing its document
    // by itself) shows in the view-mode button and the Preview.
    connect(FMiddlePane, &TfrmDocContent::editorChanged, this,
            QzCallbackGuard::Guard(QStringLiteral("ProjectWorkspaceInner"), [this] { UpdateViewModeButton(); }));
    UpdateViewModeButton();
}

// Deletes the views by hand instead of leaving them to Qt, which deletes child widgets in the base
// class destructor, when the members of this class are already gone.
TfrmProjectWorkspaceInner::~TfrmProjectWorkspaceInner()
{
    // The views go first, while the body they refer to exists.
    for (auto& [type, form] : FLeftPaneForms)
        delete form.data();
    FLeftPaneForms.clear();
    delete FMiddlePane;
    FMiddlePane = nullptr;
    delete FFileSwitcher;
    FFileSwitcher = nullptr;
}

// Opens the quick switcher under its button. The window is made on the first use and kept, so
// AfterConstruction runs once and later calls just drop the list again.
void TfrmProjectWorkspaceInner::DropDownFileSwitcher()
{
    // Must be read before the pop-up appears, as the pop-up may take the focus itself.
    FFocusedBeforeSwitcher = QApplication::focusWidget();
    if (!FFileSwitcher) {
        // a window of its own (a pop-up), freed with the body
        FFileSwitcher = new TfrmFileSwitcher(this, AppCtx(), MainTabsFormIntf(), this, GetWorkspaceCtx(), nullptr);
        FFileSwitcher->AfterConstruction();
    }
    // The switcher has no parent widget, so it needs screen coordinates: the point (0, height) of
    // the button is its lower left corner, and the list hangs from there.
    const QPoint at = btnGotoFile->mapToGlobal(QPoint(0, btnGotoFile->height()));
    FFileSwitcher->DropDownTheList(btnGotoFile, at.x(), at.y());
}

// Goes to the file the writer picked. A file already open in a tab of the window is brought
// forward and the project's selection stays as it was. Otherwise the file is selected in this
// project as dstFileSwitcher, one of the selector types that SelectorTypeOpensDocument lets open a
// document. An empty path, or one that the tree doesn't know, changes nothing.
void TfrmProjectWorkspaceInner::OnUserSelectFileInFileSwitcher(const QString& aFilePath)
{
    if (aFilePath.isEmpty() || !GetWorkspaceCtx())
        return;
    if (std::shared_ptr<IMainTabs> tabs = MainTabsFormIntf();
        tabs && tabs->IsFileOpened(aFilePath, TFileViewMode::fvmUndefined, false)) {
        tabs->ActivateTabByFilePath(aFilePath, TEditorActivationCause::eacGoToFileSwitcher, TFileViewMode::fvmUndefined,
                                    true);
        return;
    }
    // The local shared pointer keeps the tree alive while the raw node found in it is in use.
    std::shared_ptr<TFileSysObjEx> root = GetWorkspaceCtx()->RootFso();
    TFileSysObjEx* fso = root ? root->FindByPath(aFilePath, true) : nullptr;
    if (!fso)
        return;
    TAppUtils::SelectFSOInWorkspace(*GetWorkspaceCtx(), fso, FFileSwitcher, TFileSelectorType::dstFileSwitcher, false,
                                    false, TFileViewMode::fvmDocContent);
    TryFocusMiddlePaneEditor(true);
}

QString TfrmProjectWorkspaceInner::CurrentFileOrLastSelected() const
{
    return GetCurrentFilePath(true);
}

// Restores the left pane, then the sidebar, then opens the document. aBetweenPanes is asked after
// the left pane and again after the sidebar; when it answers false the method returns false and
// the middle pane isn't opened. A side pane that fails to restore is reported and doesn't stop the
// rest.
bool TfrmProjectWorkspaceInner::OpenProject(const QString& aPrjFolder, const QString& aFileToOpen,
                                            TFileViewMode aFileOpenMode, const std::function<bool()>& aBetweenPanes)
{
    // An empty callback counts as consent, so callers that have nothing to check can pass none.
    const auto goOn = [&aBetweenPanes] { return !aBetweenPanes || aBetweenPanes(); };
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    // The left pane as it was.
    if (TfrmBaseLeftPaneView* active = GetActiveLeftPaneForm(); active && IsLeftPaneVisible()) {
        // A view already on show gets the project directly. SwitchLeftPaneView would take a call
        // for the shown view as a wish to hide it.
        active->OpenProject(aPrjFolder, aFileToOpen, false, false);
    } else if (AppCtx() && AppCtx()->Conf) {
        const int view = AppCtx()->Conf->GetParam(confKey(AppConfigKeys::confVisibleLeftPane)).toInt();
        // The stored number is the view type, or 0 after SwitchLeftPaneView hid the pane. So 1 and
        // 2 bring a view back, while 0, a missing value and larger numbers leave the pane as it
        // is.
        if (view >= 1 && view <= 2) {
            // Nothing stored reads as 0, and the pane then keeps the width the splitter gives it.
            const int w = AppCtx()->Conf->GetParam(confKey(AppConfigKeys::confLastLeftPaneWidth)).toInt();
            if (w > 0)
                SetPaneWidth(pnlLeftPanesCntr, w);
            try {
                SwitchLeftPaneView(TLeftPaneView(view), aFileToOpen);
            } catch (...) {
                QzAppHooks::ReportException(std::current_exception(), QStringLiteral("RestoreLeftPane"));
            }
        }
    }
    // Fills an empty selection and nothing more: what the left pane selected while it opened
    // stands. A file that isn't in the tree is not selected, though it is still handed to the
    // middle pane below.
    if (ws && !aFileToOpen.isEmpty() && ws->GetSingleSelectedFilePath().isEmpty()) {
        // Selected without an event: the middle pane opens it below.
        if (const auto root = ws->RootFso(); root && root->FindByPath(aFileToOpen, true))
            ws->SetSingleSelectedPath(aFileToOpen);
    }
    if (!goOn())
        return false;
    // The sidebar as it was.
    if (AppCtx() && AppCtx()->Conf
        && AppCtx()->Conf->GetParam(confKey(AppConfigKeys::confVisibleRightPane)).toInt()
            == TSidebarFormClassProvider::cMetadataSidebarType) {
        // Reached when the stored type is the metadata sidebar. OnSidebarSwitched stores -1 for a
        // hidden sidebar, which doesn't match, so a sidebar the writer closed stays closed.
        const int w = AppCtx()->Conf->GetParam(confKey(AppConfigKeys::confLastRightPaneWidth)).toInt();
        if (w > 0)
            SetPaneWidth(pnlSidebar, w);
        try {
            FSidebars->SwitchSidebarForm(TSidebarFormClassProvider::cMetadataSidebarType);
        } catch (...) {
            QzAppHooks::ReportException(std::current_exception(), QStringLiteral("RestoreSidebar"));
        }
    }
    UpdateLeftPaneButtons();
    if (!goOn())
        return false;
    // With no file to open, the project folder itself is shown. The focus is not moved, because
    // the project opened without the writer having asked for the editor.
    OpenFileInMiddlePane(aFileToOpen.isEmpty() ? aPrjFolder : aFileToOpen, aFileOpenMode, false);
    return true;
}

// Having no middle pane counts as closed; otherwise the answer is the pane's own.
bool TfrmProjectWorkspaceInner::CloseMiddlePaneDocument()
{
    return !FMiddlePane || FMiddlePane->CloseCurrentFile(true, true);
}

// Lets the middle pane's document go first and then tells each left-pane view, hidden ones
// included. The forms themselves stay until the destructor.
void TfrmProjectWorkspaceInner::CloseProject(bool)
{
    if (FMiddlePane)
        FMiddlePane->CloseCurrentFile(true, false);
    for (auto& [type, form] : FLeftPaneForms)
        if (form)
            form->CloseProject();
}

// The common way into the middle pane for the methods of this class. The button is refreshed here
// as well as on editorChanged, so it is right even if the pane kept the editor it had.
void TfrmProjectWorkspaceInner::OpenFileInMiddlePane(const QString& aPath, TFileViewMode aFileViewMode,
                                                     bool aFocusEditor)
{
    if (FMiddlePane)
        FMiddlePane->OpenFile(aPath, aFileViewMode, aFocusEditor);
    UpdateViewModeButton();
}

// Fills an empty middle pane again after the process for this project. It does nothing for another
// project (compared without regard to case) or while an editor is open. It shows the current path,
// or the project folder when there is none, in the folder view mode.
void TfrmProjectWorkspaceInner::OnAfterSynopsisToContentProcess(const QString& aProjectFolder)
{
    const QString prj = GetProjectFolder();
    if (prj.isEmpty() || aProjectFolder.compare(prj, Qt::CaseInsensitive) != 0 || GetMiddlePaneEditor())
        return;
    const QString current = GetCurrentFilePath(false);
    OpenFileInMiddlePane(current.isEmpty() ? prj : current, GetFolderViewMode(), false);
}

// ---- left pane ----

TfrmBaseLeftPaneView* TfrmProjectWorkspaceInner::LeftPaneForm(TLeftPaneView aViewType) const
{
    // Searches without inserting, so asking for a view that was never made gives null and leaves
    // the map as it is.
    auto it = FLeftPaneForms.find(aViewType);
    return it == FLeftPaneForms.end() ? nullptr : it->second.data();
}

// Finds the view that is not hidden itself. isHidden is used because isVisible would also be false
// while the tab or the whole left pane is hidden. The view therefore still counts as active when
// the pane is folded away, and callers that care ask IsLeftPaneVisible too.
TfrmBaseLeftPaneView* TfrmProjectWorkspaceInner::GetActiveLeftPaneForm() const
{
    for (const auto& [type, form] : FLeftPaneForms)
        if (form && !form->isHidden())
            return form.data();
    return nullptr;
}

TLeftPaneView TfrmProjectWorkspaceInner::GetActiveLeftPaneType() const
{
    TfrmBaseLeftPaneView* f = GetActiveLeftPaneForm();
    return f ? f->GetSupportedViewType() : TLeftPaneView::lpvUndefined;
}

bool TfrmProjectWorkspaceInner::IsLeftPaneVisible() const
{
    return !pnlLeftPanesCntr->isHidden();
}

// Shows or hides the container alone, without storing the choice or touching the buttons. Full
// screen uses it for that reason: the stored view number stays what the writer chose.
void TfrmProjectWorkspaceInner::SetLeftPaneVisible(bool aShow)
{
    pnlLeftPanesCntr->setVisible(aShow);
}

// Shows the wanted view, with three cases: the view already on show is hidden, a view made earlier
// is shown again, and a new one is created from the registry. It returns true in each of them and
// raises EAppBaseException for a type with no registered form.
bool TfrmProjectWorkspaceInner::SwitchLeftPaneView(TLeftPaneView aViewType, const QString& aFileToSelect)
{
    TfrmBaseLeftPaneView* form = LeftPaneForm(aViewType);
    const auto store = [this](int v) {
        if (AppCtx() && AppCtx()->Conf)
            AppCtx()->Conf->SetParam(confKey(AppConfigKeys::confVisibleLeftPane), v);
    };
    // The second request for the same view folds the pane away and stores 0. The form stays in the
    // map unhidden, so the next request takes the branch for existing forms.
    if (form && GetActiveLeftPaneType() == aViewType && IsLeftPaneVisible()) {
        SetLeftPaneVisible(false);
        store(0);
        UpdateLeftPaneButtons();
        return true;
    }
    SetLeftPaneVisible(true);
    // At most one view may be left unhidden, because GetActiveLeftPaneForm takes the first such
    // form it meets.
    for (auto& [type, f] : FLeftPaneForms)
        if (f && type != aViewType)
            f->hide();
    const QString prj = GetProjectFolder();
    if (form) {
        if (form->isHidden())
            form->show();
        // A view made earlier is given the project and the file again, so that it selects
        // aFileToSelect and not what it showed last.
        form->OpenProject(prj, aFileToSelect, false, false);
    } else {
        const TLeftPaneViewFormClass* cls = TLeftPaneViewFormClassProvider::GetInst().GetViewFormClass(aViewType);
        if (!cls)
            throw EAppBaseException(QStringLiteral("No project view form implementation registered for: ")
                                    + QString::number(int(aViewType)));
        QzUiUtils::TScopedBusyCursor busy;
        form = cls->Create(this, AppCtx(), MainTabsFormIntf(), GetWorkspaceCtx(), pnlLeftPanesCntr);
        if (pnlLeftPanesCntr->layout()->indexOf(form) < 0)
            pnlLeftPanesCntr->layout()->addWidget(form);
        // Entered in the map before OpenProject, so that a form whose opening raises is still
        // found by the next switch and deleted by the destructor.
        FLeftPaneForms[aViewType] = form;
        form->setVisible(true);
        form->OpenProject(prj, aFileToSelect, false, false);
    }
    // Stored after the view has opened; when that raises, the configuration keeps its former
    // value.
    store(int(aViewType));
    UpdateLeftPaneButtons();
    return true;
}

// Derives both check marks from what is on show instead of tracking clicks. A hidden pane gives
// lpvUndefined, which clears both.
void TfrmProjectWorkspaceInner::UpdateLeftPaneButtons()
{
    const TLeftPaneView t = IsLeftPaneVisible() ? GetActiveLeftPaneType() : TLeftPaneView::lpvUndefined;
    btnPrjExplorer->setChecked(t == TLeftPaneView::lpvProjectOutline);
    btnFind->setChecked(t == TLeftPaneView::lpvFind);
}

// A hidden pane has the size 0 in the splitter, and a widget that isn't in the splitter gives 0
// too.
int TfrmProjectWorkspaceInner::PaneWidth(QWidget* pane) const
{
    const int i = splitMain->indexOf(pane);
    return i >= 0 ? splitMain->sizes().value(i) : 0;
}

// Gives a side pane the width and takes the room from the middle pane. With a splitter of 1200, a
// left pane set to 250 and a sidebar of 300, the middle gets 1200 - 250 - 300 = 650. A width of 0
// or less, or a widget outside the splitter, is ignored.
void TfrmProjectWorkspaceInner::SetPaneWidth(QWidget* pane, int width)
{
    const int i = splitMain->indexOf(pane);
    if (i < 0 || width <= 0)
        return;
    pane->resize(width, pane->height());
    QList<int> sizes = splitMain->sizes();
    const int total = std::max(splitMain->width(), 1);
    sizes[i] = width;
    // Adds up the panes other than this one and the middle, whose own size is worked out from the
    // sum. A hidden pane adds 0.
    int others = 0;
    for (int k = 0; k < sizes.size(); ++k)
        if (k != i && k != 1)
            others += sizes[k];
    // Kept at 1 or more: 900 asked for beside a sidebar of 400 in 1200 would give -100. Handle
    // widths are not counted here; QSplitter spreads the difference over the panes.
    sizes[1] = std::max(total - width - others, 1);
    splitMain->setSizes(sizes);
}

// Runs as a handle is dragged. Hidden panes are skipped, because their size reads as 0 and would
// replace the width to restore later.
void TfrmProjectWorkspaceInner::StorePaneWidths()
{
    if (!AppCtx() || !AppCtx()->Conf)
        return;
    if (IsLeftPaneVisible())
        AppCtx()->Conf->SetParam(confKey(AppConfigKeys::confLastLeftPaneWidth), PaneWidth(pnlLeftPanesCntr));
    if (!pnlSidebar->isHidden())
        AppCtx()->Conf->SetParam(confKey(AppConfigKeys::confLastRightPaneWidth), PaneWidth(pnlSidebar));
}

// ---- sidebar ----

void TfrmProjectWorkspaceInner::ToggleMetadataPane()
{
    if (IsMetadataPaneShown())
        HideMetadataPane();
    else
        ShowMetadataPane();
}

void TfrmProjectWorkspaceInner::ShowMetadataPane()
{
    FSidebars->SwitchSidebarForm(TSidebarFormClassProvider::cMetadataSidebarType);
}

// Folds the sidebar's panel away and then calls OnSidebarSwitched itself, so that -1 is stored and
// the button is unchecked. Full screen hides the same panel without making that call.
void TfrmProjectWorkspaceInner::HideMetadataPane()
{
    FSidebars->ToggleSidebarParentPanel(false);
    OnSidebarSwitched(FSidebars->GetActiveSidebarForm(), false, TSidebarFormClassProvider::cMetadataSidebarType);
}

bool TfrmProjectWorkspaceInner::IsMetadataPaneShown() const
{
    return FSidebars->GetActiveSidebarType(true) == TSidebarFormClassProvider::cMetadataSidebarType;
}

// Records which sidebar is shown, or -1 for none, as OpenProject reads it later, and sets the
// button to match. FSidebars is tested because it is null until the constructor has made the
// helper.
void TfrmProjectWorkspaceInner::OnSidebarSwitched(QWidget*, bool aShown, int aActiveSidebarType)
{
    if (AppCtx() && AppCtx()->Conf)
        AppCtx()->Conf->SetParam(confKey(AppConfigKeys::confVisibleRightPane), aShown ? aActiveSidebarType : -1);
    if (QToolButton* b = FSidebars ? FSidebars->ButtonOfType(TSidebarFormClassProvider::cMetadataSidebarType) : nullptr)
        b->setChecked(aShown);
}

// ---- selection and view modes ----

bool TfrmProjectWorkspaceInner::SelectorTypeOpensDocument(TFileSelectorType t)
{
    // Lists the selectors whose choice opens a document. Others, such as the
    // dstProjectWorkspaceTab used by LetGoOfGonePath, change the selection alone. A new selector
    // type opens nothing until it is added here.
    switch (t) {
    case TFileSelectorType::dstMainNavOutline:
    case TFileSelectorType::dstNextPrevButtons:
    case TFileSelectorType::dstSearchResultList:
    case TFileSelectorType::dstGroupByStarView:
    case TFileSelectorType::dstGroupByStatusView:
    case TFileSelectorType::dstGroupByLabelView:
    case TFileSelectorType::dstGroupByTagView:
    case TFileSelectorType::dstGroupByCardBackgroundView:
    case TFileSelectorType::dstFileSwitcher: return true;
    default: return false;
    }
}

void TfrmProjectWorkspaceInner::HandleWorkspaceFileSelection(const QString& aSelectedFile,
                                                             TFileSelectorType aSelectorType,
                                                             TFileViewMode aFileOpenMode)
{
    if (SelectorTypeOpensDocument(aSelectorType)) {
        // The pane is asked first, since it may deal with the selection inside what it already
        // shows. The file is opened when the pane declines.
        if (!FMiddlePane || !FMiddlePane->HandleChildFileSelection(aSelectedFile, aSelectorType))
            OpenFileInMiddlePane(aSelectedFile, aFileOpenMode, false);
    }
    // Saved for each selector type, also for those that open nothing.
    if (AppCtx())
        TAppUtils::SaveProjectLastSelectedFile(*AppCtx(), GetProjectFolder(), aSelectedFile, true);
}

// Shows the current item in another mode. With an editor open its path is used and the switch may
// be refused or need a question; with none, the current or last selected file is taken, then the
// project folder.
void TfrmProjectWorkspaceInner::SwitchViewMode(TFileViewMode aMode)
{
    QString path;
    if (TfrmBaseEditor* e = GetMiddlePaneEditor()) {
        path = e->GetFilePath();
        if (!ConfirmFileViewModeSwitch(path, aMode))
            return;
        // The outliner and the corkboard show folders, so a file gives way to its parent:
        // /p/a/b.md switched to the corkboard opens /p/a.
        if (aMode != TFileViewMode::fvmDocContent && QFileInfo(path).isFile())
            path = QzFileUtils::GetParentFolder(path);
    } else {
        path = CurrentFileOrLastSelected();
        if (path.isEmpty())
            path = GetProjectFolder();
    }
    OpenFileInMiddlePane(path, aMode, true);
    TryFocusMiddlePaneEditor(true);
}

// Decides whether the path may be shown in the mode. Modes other than document content pass at
// once. For content, the project root and special folders are refused, files and folders with a
// document of their own pass, and a plain folder is converted if the writer agrees. A false answer
// leaves the current view alone.
bool TfrmProjectWorkspaceInner::ConfirmFileViewModeSwitch(const QString& aPath, TFileViewMode aMode)
{
    if (aMode != TFileViewMode::fvmDocContent)
        return true;
    const QString prj = GetProjectFolder();
    // Tells the writer the reason and how to open a file, and returns false so that a check can
    // refuse in a single return statement.
    const auto refuse = [](const QString& what) {
        TAppUtils::ShowToast(AppLang::FillPercentPlaceholders(Tr("lngThisXFolderCantSwitchContentMode",
                                                                 "It's not allowed to switch % to \"Document "
                                                                 "Content\" mode"),
                                                              {what}),
                             TNotificationType::ntInfo, 5000);
        TAppUtils::ShowToast(Tr("lngDblClickOpenFile", "To open a file, double click on it."),
                             TNotificationType::ntInfo, 5000);
        return false;
    };
    // Compared without a trailing delimiter and without regard to case, so "/p/Book/" and
    // "/p/book" both count as the root.
    if (QzFileUtils::RemoveTrailingPathDelimiter(aPath).compare(QzFileUtils::RemoveTrailingPathDelimiter(prj),
                                                                Qt::CaseInsensitive)
        == 0)
        return refuse(Tr("lngProjectRootFolder", "Project Root Folder"));
    if (TAppUtils::IsSpecialFolder(prj, aPath))
        return refuse(TAppUtils::CalcPathRelativeToProject(aPath, prj));
    // Anything that isn't a folder, and a folder that has a default document, already has content
    // to show, so no question is needed.
    if (!QFileInfo(aPath).isDir() || TAppUtils::FolderHasDefaultDocument(aPath))
        return true;
    const QString q = AppLang::FillPercentPlaceholders(
        Tr("lngModeSwitchingConfirmConvertFolderToFile",
           "\"%\" is a folder without document content, do you want to convert it into a document node?"),
        {QzFileUtils::GetLastPathElement(aPath)});
    if (!TAppUtils::Prompt(TPromptKind::pkQuestion, q))
        return false;
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    // Held for as long as the raw node is used, so that the tree can't go away during the
    // conversion.
    const auto root = ws ? ws->RootFso() : nullptr;
    TFileSysObjEx* node = root ? root->FindByPath(aPath, true) : nullptr;
    if (node && AppCtx()) {
        TFileSysObjExList list(false);
        list.Add(node);
        TAppUtils::ConvertFoldersAsBranchableDocs(prj, list, *AppCtx(), true, true, this);
    }
    return true;
}

// Brings the button's caption and icon, the check marks and the Preview in line with the editor in
// the middle pane. With no editor the mode is fvmUndefined: the caption falls back to the general
// one, the icon is empty and no mode is checked.
void TfrmProjectWorkspaceInner::UpdateViewModeButton()
{
    const TFileViewMode m = GetCurrentEditorSupportedFileViewMode();
    btnSwitchEditorViewMode->setText(m == TFileViewMode::fvmUndefined
                                         ? Tr("lngSwitchViewModeBtnDefCaption", "View Mode")
                                         : AppCommonTypes::GetFileViewModeDisplayName(m));
    actFileContentView->setCheckable(true);
    actMajorColOutliner->setCheckable(true);
    actCorkboard->setCheckable(true);
    actFileContentView->setChecked(m == TFileViewMode::fvmDocContent);
    actMajorColOutliner->setChecked(m == TFileViewMode::fvmMajorColOutliner);
    actCorkboard->setChecked(m == TFileViewMode::fvmCorkboard);
    const QAction* modeAction = m == TFileViewMode::fvmDocContent ? actFileContentView
        : m == TFileViewMode::fvmMajorColOutliner                 ? actMajorColOutliner
        : m == TFileViewMode::fvmCorkboard                        ? actCorkboard
                                                                  : nullptr;
    btnSwitchEditorViewMode->setIcon(modeAction ? modeAction->icon() : QIcon());
    // The Preview button follows, because this is its default action.
    actWebPreview->setEnabled(CanPreviewInWebBrowser());
}

// ---- web preview ----

TfrmProjectWorkspaceInner::TWebPreviewHandler& TfrmProjectWorkspaceInner::WebPreviewHandler()
{
    // Returned by reference, so the handler is set by assigning to the result. Until that happens
    // it is empty and PreviewEditorInBrowser does nothing.
    static TWebPreviewHandler handler;
    return handler;
}

// Says no in one case: the document's type has a service and that service has no HTML output. No
// editor, no extension or no service for the type all leave the Preview enabled.
bool TfrmProjectWorkspaceInner::CanPreviewInWebBrowser() const
{
    TfrmBaseEditor* e = GetMiddlePaneEditor();
    if (!e)
        return true;
    const QString suffix = QFileInfo(e->GetFilePathForManipulation()).suffix();
    if (suffix.isEmpty())
        return true;
    // Services are looked up with the dot: "notes.md" has the suffix "md" and is asked for as
    // ".md".
    IDocTypeServicePtr svc = TDocTypeServiceProvider::GetInst().GetDocTypeService(u'.' + suffix);
    return !svc || svc->SupportsHtmlOutput();
}

void TfrmProjectWorkspaceInner::PreviewInWebBrowser()
{
    PreviewEditorInBrowser(GetMiddlePaneEditor(), AppCtx());
}

// Works from its arguments alone, not from this body's middle pane. It returns quietly when the
// editor, the handler, the context or the project folder is missing.
void TfrmProjectWorkspaceInner::PreviewEditorInBrowser(TfrmBaseEditor* aEditor, TAppContext* aAppCtx)
{
    const TWebPreviewHandler& handler = WebPreviewHandler();
    if (!aEditor || !handler || !aAppCtx)
        return;
    const QString prj = aEditor->GetProjectFolder();
    if (prj.isEmpty())
        return;
    handler(prj, TAppUtils::GetProjectWebsiteRootFolder(prj), aEditor->GetFilePathForManipulation(), *aAppCtx);
}

// ---- the middle pane ----

bool TfrmProjectWorkspaceInner::IsFileOpened(const QString& aPath, TFileViewMode aFileViewMode) const
{
    // False also covers a body without a middle pane, as in the two methods below that close files
    // by path or folder.
    return FMiddlePane && FMiddlePane->IsFileOpened(aPath, aFileViewMode);
}
bool TfrmProjectWorkspaceInner::CloseFileByPath(const QString& aFilePath)
{
    return FMiddlePane && FMiddlePane->CloseFileByPath(aFilePath);
}
void TfrmProjectWorkspaceInner::FollowFileMovedOutside(const TEventFileMovedOutside& e)
{
    // The selection first: the views that look for it by path when the tree's event comes find it.
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    if (ws)
        if (const QString selected = e.MovedPathOf(ws->GetSingleSelectedFilePath()); !selected.isEmpty())
            ws->SetSingleSelectedPath(selected);
    // An empty result from MovedPathOf means that the editor's document was not affected, and
    // nothing more is done.
    TfrmBaseEditor* editor = GetMiddlePaneEditor();
    const QString newPath = editor ? e.MovedPathOf(editor->GetFilePath()) : QString();
    if (newPath.isEmpty())
        return;
    // Out of the watcher's handler: saving and opening a document keeps the office busy a while.
    QPointer<TfrmBaseEditor> moved(editor);
    QzCallbackGuard::Later(this, QStringLiteral("TfrmProjectWorkspaceInner.FollowFileMoved"), [this, moved, newPath] {
        // Checked again because time has passed since the event: the editor may have been deleted,
        // which clears the QPointer, or another document may have taken its place.
        if (!moved || moved != GetMiddlePaneEditor() || !FMiddlePane)
            return;
        // Read before the editor is closed, so that the document comes back in the mode it was
        // shown in.
        const TFileViewMode mode = moved->GetEditorSupportedFileViewMode();
        // The document must be at its new place before its editor goes. When this fails the editor
        // stays open.
        if (!moved->SaveToMovedPlace(newPath))
            return; // the writer was told
        FMiddlePane->CloseCurrentFile(false, true);
        // Shown again through the selection, so that the metadata pane and the breadcrumb follow.
        TWorkSpaceContext* ws = GetWorkspaceCtx();
        const auto root = ws ? ws->RootFso() : nullptr;
        TFileSysObjEx* node = root ? root->FindByPath(newPath, true) : nullptr;
        // The selection may have changed since the move. If it is still on the moved document, the
        // document is shown through it; if not, the pane opens the file directly and the new
        // selection is left alone.
        if (node && ws->GetSingleSelectedFilePath() == newPath)
            TAppUtils::SelectFSOInWorkspace(*ws, node, this, TFileSelectorType::dstMainNavOutline, false, true, mode);
        else
            OpenFileInMiddlePane(newPath, mode, false);
    });
}

// Handles a deleted file in two ways. If the middle pane's editor takes the matter on, it is given
// a callback that closes the document and then clears the selection. Otherwise the selection alone
// is cleared, a little later.
void TfrmProjectWorkspaceInner::FollowFileDeletedOutside(const TEventFileDeletedOutside& e)
{
    // A copy, since both lambdas may run after the event object is gone.
    const QString path = e.Path;
    TfrmBaseEditor* editor = GetMiddlePaneEditor();
    QPointer<TfrmBaseEditor> gone(editor);
    // The pane's document: the views let go of it once the pane closed it (the writer may keep it).
    if (editor && editor->FollowFileDeletedOutside(e, [this, gone, path] {
            // The callback may come after another document was opened; closing the current file
            // then would hit the wrong one.
            if (!gone || gone != GetMiddlePaneEditor() || !FMiddlePane)
                return;
            FMiddlePane->CloseCurrentFile(false, true);
            LetGoOfGonePath(path);
        }))
        return;
    // Shown in the views only (selected in the outliner or on the board): out of the watcher's handler.
    QzCallbackGuard::Later(this, QStringLiteral("TfrmProjectWorkspaceInner.FileDeleted"),
                           [this, path] { LetGoOfGonePath(path); });
}

// Clears the active document and the selection if they point at the deleted path or into it. The
// views are told through a selection of nothing, sent as dstProjectWorkspaceTab, a selector type
// that opens no document.
void TfrmProjectWorkspaceInner::LetGoOfGonePath(const QString& aPath)
{
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    if (!ws || aPath.isEmpty())
        return;
    // Both conditions matter: the path must belong to what was deleted and still be missing. A
    // file put back before this runs keeps its selection.
    const auto gone = [&aPath](const QString& p) {
        return QzFileUtils::IsPathInsideFolder(p, aPath) && !QFileInfo::exists(p);
    };
    if (gone(ws->CurrentActiveDocPath()))
        ws->SetCurrentActiveDocPath(QString());
    // Nothing is selected now: the metadata pane, the tab and the window's title hear it, and the
    // middle pane stays empty until the writer picks the next item.
    if (gone(ws->GetSingleSelectedFilePath()))
        TAppUtils::SelectFSOInWorkspace(*ws, static_cast<TFileSysObjEx*>(nullptr), this,
                                        TFileSelectorType::dstProjectWorkspaceTab, false, false,
                                        TFileViewMode::fvmUndefined);
}

bool TfrmProjectWorkspaceInner::CloseFileInFolder(const QString& aDir)
{
    return FMiddlePane && FMiddlePane->CloseFileInFolder(aDir);
}
TfrmBaseEditor* TfrmProjectWorkspaceInner::GetMiddlePaneEditor() const
{
    return FMiddlePane ? FMiddlePane->CurrentEditor() : nullptr;
}
bool TfrmProjectWorkspaceInner::IsMiddlePaneVisible() const
{
    return !pnlDocContent->isHidden();
}
void TfrmProjectWorkspaceInner::FocusMiddlePane()
{
    if (IsMiddlePaneVisible() && FMiddlePane)
        FMiddlePane->SetFocusToEditor();
}
TFileViewMode TfrmProjectWorkspaceInner::GetCurrentEditorSupportedFileViewMode() const
{
    TfrmBaseEditor* e = GetMiddlePaneEditor();
    return e ? e->GetEditorSupportedFileViewMode() : TFileViewMode::fvmUndefined;
}

// Puts the focus into the middle pane's editor, at once or through the queue. Queued is for
// callers that have just changed the selection or the mode, so that the focus moves after the
// current call has finished.
void TfrmProjectWorkspaceInner::TryFocusMiddlePaneEditor(bool aQueued)
{
    if (!GetMiddlePaneEditor())
        return;
    if (!aQueued) {
        GetMiddlePaneEditor()->FocusEditor();
        return;
    }
    ProcQueue::Enqueue(
        [this] {
            // Asked for again when the queued call runs, as the editor may have been replaced or
            // closed by then.
            if (TfrmBaseEditor* e = GetMiddlePaneEditor())
                e->FocusEditor();
        },
        this);
}

// ---- full screen ----

void TfrmProjectWorkspaceInner::ToggleFullScreenMode(bool aEnterFullScreen)
{
    // A second enter would remember the hidden panes and never bring them back.
    if (aEnterFullScreen == FInFullScreen)
        return;
    // Set before any pane changes, so a repeated request for the same state ends at the check
    // above.
    FInFullScreen = aEnterFullScreen;
    QWidget* top = window();
    // Painting stops for the whole window while several parts of it appear or vanish, so the
    // writer sees one change instead of a series.
    top->setUpdatesEnabled(false);
    struct TResume
    {
        // Its destructor turns painting on again however the method ends, also when a call below
        // raises. Otherwise the window would stay frozen.
        QWidget* W;
        ~TResume()
        {
            W->setUpdatesEnabled(true);
            W->update();
        }
    } resume{top};
    pnlTopbar->setVisible(!aEnterFullScreen);
    if (TQzEventBus* bus = TAppUtils::WorkspaceBusOf(GetWorkspaceCtx()))
        bus->Post(std::make_unique<TEventEnterFullScreenMode>(this, GetProjectFolder(), aEnterFullScreen));
    if (aEnterFullScreen) {
        // Both states must be read before the panes are hidden in the next lines.
        FLeftPaneBeforeFullScreen = IsLeftPaneVisible();
        FSidebarBeforeFullScreen = FSidebars->IsPanelVisible();
        SetLeftPaneVisible(false);
        FSidebars->ToggleSidebarParentPanel(false);
    } else {
        // Brings back what was there before: with the left pane shown and the sidebar hidden on
        // entry, leaving full screen shows just the left pane.
        if (FSidebarBeforeFullScreen)
            FSidebars->ToggleSidebarParentPanel(true);
        if (FLeftPaneBeforeFullScreen)
            SetLeftPaneVisible(true);
    }
}

// The first view that refuses ends the question, and the views after it aren't asked. The middle
// pane's document has no say here; CloseMiddlePaneDocument deals with it.
bool TfrmProjectWorkspaceInner::FormCloseQuery()
{
    for (auto& [type, form] : FLeftPaneForms)
        if (form && !form->FormCloseQuery())
            return false;
    return true;
}

// Passes the scale on to the left-pane views, hidden ones too, then to the middle pane, the active
// sidebar form and the open editor.
void TfrmProjectWorkspaceInner::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    TfrmWorkspaceAware::PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    for (auto& [type, form] : FLeftPaneForms)
        if (form)
            form->PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    if (FMiddlePane)
        FMiddlePane->PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    // The sidebar gives a plain widget. One that isn't a TfrmBase has no scaling method, and the
    // cast then gives null and skips it.
    if (auto* s = qobject_cast<TfrmBase*>(FSidebars->GetActiveSidebarForm()))
        s->PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    if (TfrmBaseEditor* e = GetMiddlePaneEditor())
        e->PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
}

// Reads every document of the project again and shows the progress in the workspace's flash panel.
// It needs the project's data and a loaded tree, and without either it returns without a message.
void TfrmProjectWorkspaceInner::ForceUpdateAndIndexMetadata()
{
    TAppContext* ctx = AppCtx();
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    if (!ctx || !ws || !ctx->ProjectDbMgr)
        return;
    const QString prj = ws->ProjectFolder();
    const auto data = ctx->ProjectDbMgr->GetCachedProjectData(prj, true);
    const auto root = ws->RootFso();
    if (!data || !root)
        return;
    IWorkspace* workspace = WorkspaceOf(ws);
    // Guarded by a QPointer because the panel belongs to the workspace and may go before the pass
    // ends; progress is then no longer shown and the pass carries on.
    const QPointer<TQzFlashMessagePanel> flash = workspace ? workspace->FlashMsgPanel() : nullptr;
    try {
        QzUiUtils::TScopedBusyCursor busy;
        // Every document is read again, whether or not it changed since the last pass; the panel
        // tells which one (the pass runs here, so the panel is drawn at once).
        TAppUtils::EnsureAllDocsAreIndexed(
            prj, data.get(), *ctx, ws, root.get(), nullptr, true, [flash](const QString& text) {
                // The text is escaped so that a file name like "A & B" is shown as written and not
                // read as markup.
                if (flash)
                    flash->ShowFlashMessage(text.toHtmlEscaped(), true, TMessageIconType::mitPreloader, false);
            });
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), QStringLiteral("ForceUpdateAndIndexMetadata"));
    }
    // Reached after a failed pass as well, since the exception was reported above and goes no
    // further. The panel would otherwise keep showing the last document.
    if (flash)
        flash->hide();
}
