#pragma once

// Everything the user sees in a project tab: a top bar, a left pane with the outline or the find
// view (made through the left-pane registry), the middle document pane, and the metadata sidebar on
// the right (through the sidebar switcher). It turns a selection in the project into a document in
// the middle pane, switches the middle pane's view mode, remembers which panes show and how wide,
// and enters and leaves full screen.

#include "app/AppCommonTypes.h"
#include "ui/FormBase.h"
#include "workspace/FileSwitcher.h"
#include "workspace/SidebarImplHelper.h"

#include <QPointer>

#include <functional>

#include <map>

class QAction;
class QMenu;
class QSplitter;
class QToolButton;
class IFileEditor;
class TfrmBaseEditor;
class TfrmBaseLeftPaneView;
class TfrmDocContent;

class TEventFileDeletedOutside;
class TEventFileMovedOutside;

class TfrmProjectWorkspaceInner : public TfrmWorkspaceAware, public ISidebarParentForm, public IFileSwitcherClient
{
    Q_OBJECT
public:
    /// Raises "aWorkspaceCtx must be provided for TfrmProjectWorkspaceInner" without a context.
    TfrmProjectWorkspaceInner(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                              TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmProjectWorkspaceInner() override;

    /// Restores the left pane and the sidebar as they were, then opens the file (empty: the project
    /// folder) in the middle pane. `aBetweenPanes` (may be empty) runs between two of these steps, so
    /// that the window can answer meanwhile; its false stops there (and false is returned).
    bool OpenProject(const QString& aPrjFolder, const QString& aFileToOpen, TFileViewMode aFileOpenMode,
                     const std::function<bool()>& aBetweenPanes = {});
    void CloseProject(bool aQuiting);
    /// Saves and closes the middle pane's document; false when it could not be saved and stays.
    bool CloseMiddlePaneDocument();

    /// Shows the view type's form in the left pane (made through the registry on first use), or
    /// hides the pane when that view shows already; stores the choice. Raises for a type without a
    /// registered form.
    bool SwitchLeftPaneView(TLeftPaneView aViewType, const QString& aFileToSelect);
    TfrmBaseLeftPaneView* GetActiveLeftPaneForm() const;
    TLeftPaneView GetActiveLeftPaneType() const;
    TfrmBaseLeftPaneView* LeftPaneForm(TLeftPaneView aViewType) const;
    bool IsLeftPaneVisible() const;
    void SetLeftPaneVisible(bool aShow);

    void ToggleMetadataPane();
    void ShowMetadataPane();
    void HideMetadataPane();
    bool IsMetadataPaneShown() const;
    TSidebarImplHelper* Sidebars() const { return FSidebars; }

    /// Whether a selection by this kind of selector opens the document in the middle pane (the views
    /// shown inside the middle pane select without replacing it).
    static bool SelectorTypeOpensDocument(TFileSelectorType aSelectorType);
    /// A selection in the project: opened in the middle pane when its selector calls for it and the
    /// middle pane's own view does not handle it; always remembered as the last selected file.
    void HandleWorkspaceFileSelection(const QString& aSelectedFile, TFileSelectorType aSelectorType,
                                      TFileViewMode aFileOpenMode);
    void OpenFileInMiddlePane(const QString& aPath, TFileViewMode aFileViewMode, bool aFocusEditor);
    /// After synopses were written into documents of a project: when it is this project and the
    /// middle pane shows nothing, the current file (else the project folder) opens there in the
    /// folder view mode, without the focus.
    void OnAfterSynopsisToContentProcess(const QString& aProjectFolder);

    /// The view-mode switch (content 1, outliner 2, corkboard 4).
    void SwitchViewMode(TFileViewMode aMode);
    /// Whether the path may be shown in the mode: content mode is refused on the project folder and
    /// on special folders (with two notices), and a folder without a document is converted into
    /// a document node only when the user agrees.
    bool ConfirmFileViewModeSwitch(const QString& aPath, TFileViewMode aMode);
    void UpdateViewModeButton();

    /// Opens the middle pane's document as a web page in the browser (through the preview handler);
    /// nothing without a document in the middle pane or without a handler.
    void PreviewInWebBrowser();
    /// Whether the middle pane's document can become a web page: its kind says so, or it has no
    /// kind the program knows (then the preview itself tells why not); true without a document.
    bool CanPreviewInWebBrowser() const;
    /// What previews a document's page: project folder, website root folder, document, context.
    /// Publishing, above this layer, installs it at start-up.
    using TWebPreviewHandler = std::function<void(const QString& aProjectFolder, const QString& aSiteRootFolder,
                                                  const QString& aSourceFile, TAppContext& aCtx)>;
    static TWebPreviewHandler& WebPreviewHandler();
    /// Hands an editor's document (within its project) to the preview handler; nothing without an
    /// editor, a project folder, a context or a handler. The window's Preview uses it too.
    static void PreviewEditorInBrowser(TfrmBaseEditor* aEditor, TAppContext* aAppCtx);

    bool IsFileOpened(const QString& aPath, TFileViewMode aFileViewMode) const;
    bool CloseFileByPath(const QString& aFilePath);
    /// Another program moved or renamed a file or folder of the project: the selection follows at
    /// once, and a middle pane that shows the file (or one below the folder) saves what the writer
    /// changed to the new place and shows the file from there (shortly after, out of the watcher).
    void FollowFileMovedOutside(const TEventFileMovedOutside& e);
    /// Another program deleted the middle pane's document (or its folder): the writer is asked
    /// before any save writes it again, and the pane closes it when it is to go. Once it is gone
    /// (from the pane, or selected in a view only), nothing is selected, and every view says so.
    void FollowFileDeletedOutside(const TEventFileDeletedOutside& e);
    bool CloseFileInFolder(const QString& aDir);
    TfrmBaseEditor* GetMiddlePaneEditor() const;
    TfrmDocContent* MiddlePaneForm() const { return FMiddlePane; }
    bool IsMiddlePaneVisible() const;
    void FocusMiddlePane();
    TFileViewMode GetCurrentEditorSupportedFileViewMode() const;
    void TryFocusMiddlePaneEditor(bool aQueued);

    /// Enters or leaves full screen: the top bar and the side panes hide, and come back as they
    /// were. Entering again while in full screen keeps the first remembered state.
    void ToggleFullScreenMode(bool aEnterFullScreen);
    bool IsInFullScreen() const { return FInFullScreen; }

    bool FormCloseQuery();
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize) override;

    // ISidebarParentForm
    void OnSidebarSwitched(QWidget* aActiveSidebarForm, bool aShown, int aActiveSidebarType) override;

    /// Drops the quick file switcher down under its button (made on first use).
    void DropDownFileSwitcher();
    TfrmFileSwitcher* FileSwitcher() const { return FFileSwitcher; }
    // IFileSwitcherClient: a tab that shows the document is activated; else the document becomes
    // the project's selection, and the middle pane's editor takes the focus.
    void OnUserSelectFileInFileSwitcher(const QString& aFilePath) override;
    QString GetFileSwitcherInitialText() override { return QString(); }

    QWidget* pnlTopbar = nullptr;
    QToolButton* btnProjectMainMenu = nullptr;
    QToolButton* btnPrjExplorer = nullptr;
    QToolButton* btnFind = nullptr;
    QToolButton* btnGotoFile = nullptr;
    QWidget* pnlTopbarInnerMiddle = nullptr;
    QToolButton* btnSwitchEditorViewMode = nullptr;
    QToolButton* btnGotoPrevDoc = nullptr;
    QToolButton* btnGotoNextDoc = nullptr;
    QToolButton* btnWebPreview = nullptr;
    QToolButton* btnPublish = nullptr;
    QSplitter* splitMain = nullptr;
    QWidget* pnlLeftPanesCntr = nullptr;
    QWidget* pnlDocContent = nullptr;
    QWidget* pnlSidebar = nullptr;
    QMenu* pmMainMenu = nullptr;
    QMenu* pmFileViewModes = nullptr;
    QAction* actFileContentView = nullptr;
    QAction* actMajorColOutliner = nullptr;
    QAction* actCorkboard = nullptr;
    QAction* actGotoPrevDoc = nullptr;
    QAction* actGotoFile = nullptr;
    QAction* actGotoNextDoc = nullptr;
    QAction* actPrjSettings = nullptr;
    QAction* actPrjPublish = nullptr;
    QAction* actForceUpdateAndIndexMetadata = nullptr;
    QAction* actBackupProject = nullptr;
    QAction* actWebPreview = nullptr;

private:
    /// Reads every document of the project again (counts, synopsis, text), changed or not.
    void ForceUpdateAndIndexMetadata();
    void UpdateLeftPaneButtons();
    void StorePaneWidths();
    int PaneWidth(QWidget* pane) const;
    void SetPaneWidth(QWidget* pane, int width);
    QString CurrentFileOrLastSelected() const;
    /// A file or folder deleted outside: when the selection or the active document is it (or lies
    /// below it) and is still gone, it is dropped, the selection with an event.
    void LetGoOfGonePath(const QString& aPath);

    std::map<TLeftPaneView, QPointer<TfrmBaseLeftPaneView>> FLeftPaneForms;
    TfrmDocContent* FMiddlePane = nullptr;
    TfrmFileSwitcher* FFileSwitcher = nullptr;
    QPointer<QWidget> FFocusedBeforeSwitcher;
    TSidebarImplHelper* FSidebars = nullptr;
    bool FLeftPaneBeforeFullScreen = false;
    bool FSidebarBeforeFullScreen = false;
    bool FInFullScreen = false;
};
