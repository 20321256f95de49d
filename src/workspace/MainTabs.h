#pragma once

// The top-level window: a strip of document tabs over a page area in which each tab shows one
// editor. Each tab is three objects tied by references: the header in the strip refers to its
// sheet, the sheet to its editor, the editor back to its header. References are guarded pointers,
// so a freed sheet or editor reads as none, never as a dangling object.

#include "app/IMainTabs.h"
#include "app/QzEventBus.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;
class IAppConfig;
class IDocTypeService;
class IWorkspace;
class TAppContext;
class TDocTypeServiceCacher;
class TEventFileDeletedOutside;
class TEventFileMovedOutside;
class TfrmBaseEditor;
class TQzEventBus;
class TWorkSpaceContext;
struct TEditorFormClass;

/// One header of the tab strip.
class TChromeTab : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    QPointer<QWidget> Sheet; ///< header -> sheet
    bool Spinning() const { return FSpinning; }
    void SetSpinning(bool spinning) { FSpinning = spinning; }

private:
    bool FSpinning = false;
};

/// One page of the page area.
class TTabSheet : public QWidget
{
    Q_OBJECT
public:
    explicit TTabSheet(QWidget* parent = nullptr);
    /// The editor and every other child go first: they may still read the project context the
    /// sheet owns.
    ~TTabSheet() override;
    QPointer<TfrmBaseEditor> Editor; ///< sheet -> editor
    /// The editor's own copy of the project context it was opened with. Another tab (the project tab,
    /// the publish tab) owns the context a request came with and may close first, so an editor of a
    /// tab of its own never keeps that one.
    std::unique_ptr<TWorkSpaceContext> OwnCtx;
};

/// The window state and bounds read back at creation.
struct TWindowPlacement
{
    int State = 2; ///< 0 normal, 1 minimised, 2 maximised
    bool HasBounds = false;
    QRect Bounds;
};

class TfrmMainTabs : public QMainWindow, public IMainTabs
{
    Q_OBJECT
public:
    static constexpr const char* StartPagePath = ".Virtual_StartPage";
    static constexpr const char* VersionCheckPath = "VersionCheck.Virtual_Unclassified";

    explicit TfrmMainTabs(TAppContext* aAppCtx, QWidget* parent = nullptr);
    ~TfrmMainTabs() override;

    /// Makes and shows one more window.
    static TfrmMainTabs* OpenNewMainWindow(TAppContext* aAppCtx);
    /// Registers the editors this layer shows itself (the start page until it exists), and the
    /// standard document kinds when the start-up has not made the registry.
    static void RegisterShellDocTypes();
    /// The editor of a path in a mode as its document-type service names it. An editor that is not
    /// built yet falls back to the any-file editor; a virtual view without its editor has none.
    static const TEditorFormClass* ResolveEditorClass(IDocTypeService& svc, const QString& aPrjFolder,
                                                      const QString& aPath, TFileViewMode aMode);
    /// The document-type services the windows and the project tabs share.
    static TDocTypeServiceCacher& DocTypes();

    // IEditorContainer / IMainTabs
    IFileEditor* OpenFileInContainer(const QString& aFilePath, const QString& aPrjFolder, bool aOpenInCurrentTab,
                                     bool aFocusEditor, const QString& AExtraParam, TWorkSpaceContext* aWorkspaceCtx,
                                     QObject* aSender, TFileViewMode aFileViewMode) override;
    QString GetActiveFilePath() const override;
    void UpdateAddressBar(const QString& aUrl) override;
    bool CloseFileByFullPath(const QString& aFileFullPath, TFileViewMode aFileViewMode) override;
    int CloseAllFilesInFolder(const QString& aDir, bool aAllowDelayedClosing, const QString& aExcludedFiles) override;
    bool IsFileOpened(const QString& aFilePath, TFileViewMode aFileViewMode,
                      bool aAlsoCheckInPrjWorkspaces) const override;
    TChromeTab* GetTabHeaderByFilePath(const QString& aFilePath, TFileViewMode aFileViewMode) const override;
    QWidget* GetActiveEditorControl() const override;
    void UpdateMainFormCaption(const QString& aPostfix) override;
    bool CloseActiveTab() override;
    bool CloseEditorTab(TfrmBaseEditor* aEditor) override;
    void BringMainFormToFront() override;
    bool IsProjectOpened(const QString& aPrjFolder) const override;
    void ActivateMainWindow(bool aSetFocus) override;
    bool ActivateTabByFilePath(const QString& aFilePath, TEditorActivationCause aCause, TFileViewMode aFileViewMode,
                               bool aFocusEditor) override;
    IFileEditor* GetFileEditorByFilePath(const QString& aFileFullPath, TFileViewMode aFileViewMode) const override;
    IFileEditor* OpenProjectInTab(const QString& aPrjFolder, bool aOpenInCurrentTab, bool aSkipActivation,
                                  const QString& aFileToOpen, TFileViewMode aFileViewMode) override;
    void UpdateTabCaption(TfrmBaseEditor* aEditor, const QString& aCaption, bool aUpdateImage) override;
    int CountTabsOfFile(const QString& aFilePath) const override;
    void CloseMainWindow() override;

    // Projects in tabs. Project folders are compared by their canonical path, exactly.
    IWorkspace* FindWorkspaceByProject(const QString& aPrjFolder) const;
    TChromeTab* FindProjectTab(const QString& aPrjFolder) const;
    bool ActivateProjectTab(const QString& aPrjFolder);
    /// Reopens the project used last (with its last document and mode); false when nothing opened.
    bool TryOpenLastProject();
    /// A request to open a project: always in a further tab; failures go to the crash reporter.
    void OnNeedOpenProject(const QString& aProjectFolder, bool aOpenInCurrentTab, const QString& aFileToOpen,
                           TFileViewMode aFileOpenMode);
    /// The window also hears a project's own bus (full screen, open-project requests).
    void SubscribeToWorkspaceBus(TQzEventBus& aBus);
    /// Hands the scale to every editor of the tabs.
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize);
    /// The active project tab's metadata pane on or off.
    void ToggleMetadataPane();
    /// The active tab's document (or project) as a web page in the browser, through the preview server.
    void PreviewActiveFileInBrowser();

    // The tab model.
    int TabCount() const;
    TChromeTab* TabAt(int index) const;
    int IndexOfTab(const TChromeTab* tab) const;
    TChromeTab* ActiveTab() const;
    bool IsDocTab(const TChromeTab* tab) const;
    TTabSheet* SheetOfTab(const TChromeTab* aTab) const;
    TfrmBaseEditor* EditorOfSheet(const TTabSheet* aSheet) const;
    TfrmBaseEditor* EditorOfTab(const TChromeTab* aTab) const;
    TChromeTab* TabOfEditor(const TfrmBaseEditor* aEditor) const;
    TfrmBaseEditor* GetActiveEditor() const;
    IFileEditor* GetActiveFileEditor() const;
    IWorkspace* GetActiveWorkspace() const;
    IWorkspace* GetWorkspaceOfTab(const TChromeTab* aTab) const;
    int GetProjectTabCount() const;
    int GetPageCount() const;
    TfrmBaseEditor* GetEditorObjectByFilePath(const QString& aFileFullPath, TFileViewMode aFileViewMode) const;
    QString TabCaption(const TChromeTab* tab) const;

    void OpenStartPage();
    void ActivateTab(TChromeTab* aTab, TEditorActivationCause aCause, bool aFocusEditor);
    void ReactivateActiveTab(TEditorActivationCause aCause, bool aFocusEditor);
    void CloseTabsExcept(TChromeTab* aKeep);
    bool CloseTab(TChromeTab* aTab, bool aKeepSheet, bool aKeepHeader, bool aSave, bool aBatch);
    bool CloseDocTab(TChromeTab* aTab, bool aKeepSheet, bool aKeepHeader, bool aSave, bool aBatch,
                     bool aAllowDelayedClosing);
    bool CloseAllDocs();
    /// Saves an editor's changes before its window closes; where that fails, the writer may close it
    /// without them (true) or keep it (false).
    bool SavedOrDiscarded(TfrmBaseEditor& aEditor);
    /// After a failed save on closing a tab: true when the window is going and the writer chose to
    /// close the document without its changes.
    bool DiscardAfterFailedSave(TfrmBaseEditor& aEditor);
    /// Closes the tab of a document (not of a project) by its path; false when there is none.
    bool CloseDocTabOfPath(const QString& aFilePath);
    /// Another program moved or renamed a file or folder: each document tab that shows it (or a
    /// file below the folder) saves what the writer changed to the new place and opens it from there.
    void FollowFileMovedOutside(const TEventFileMovedOutside& e);
    /// Another program deleted a file or folder: each document tab that shows it asks the writer
    /// before any save writes it again, and closes (unsaved) when it is to go.
    void FollowFileDeletedOutside(const TEventFileDeletedOutside& e);

    /// The saved window state and bounds: a state that cannot be read or is out of range means
    /// maximised, and the bounds are then not read.
    static TWindowPlacement ReadWindowPlacement(const IAppConfig& conf);
    void RestoreWindowPlacement();
    void SaveWindowPlacement();
    const TWindowPlacement& RestoredPlacement() const { return FPlacement; }

    /// The text the address bar would show (the bar itself is not part of this window's look).
    QString AddressText() const { return FAddressText; }
    /// For a window its maker fills before showing it (the pictures): the first show then opens
    /// nothing and leaves the size alone.
    void MarkFirstShowHandled() { FShownOnce = true; }
    /// The version check of the run: started once per process, `delayMs` after the first window
    /// was first shown; a new version opens its release notes in that window.
    void StartVersionCheckOnce(int delayMs = 10000);

    QTabBar* TabHeaderList = nullptr;
    QToolButton* btnAddTab = nullptr;
    QStackedWidget* PageList = nullptr;
    QAction* actCloseThisTab = nullptr;
    QAction* actCloseAllTabs = nullptr;
    QAction* actCloseOtherTabs = nullptr;
    QAction* actExploreFile = nullptr;
    QAction* actCopyFilePath = nullptr;
    QAction* actFeedback = nullptr;
    QAction* actNewWindow = nullptr;
    QAction* actToggleMetadataPane = nullptr;
    QAction* actPreviewInWebBrowser = nullptr;

signals:
    /// The close was accepted and this was the window the program lives for: the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    /// The first frame painted lets the work that waited for it run (AppGlobals::AfterFirstFrame).
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool DoOpenFile(const QString& aPrjFolder, const QString& aDocPath, IDocTypeService* aDocTypeSvc,
                    const TEditorFormClass*& aEditorClass, TfrmBaseEditor*& aEditor, TFileViewMode aFileViewMode,
                    bool aOpenInCurrentTab, TWorkSpaceContext* aWorkspaceCtx, bool aFocusEditor,
                    const QString& AExtraParam);
    TfrmBaseEditor* CreateEditorInSheet(QWidget* aOwner, const TEditorFormClass& aEditorClass, QWidget* aParent,
                                        TWorkSpaceContext* aWorkspaceCtx);
    TChromeTab* AddTabHeader(const TEditorFormClass& cls);
    void RemoveTabHeader(TChromeTab* tab);
    void TabHeaderListActiveTabChanged(int index);
    void TabHeaderListClick(int index);
    void TabHeaderListButtonCloseTabClick(int index);
    void HandleOnShow();
    void HandleFirstRun();
    bool CanCloseAllTabs();
    void ShowQuittingNotice();
    void UpdateActions();
    void SubscribeToBus();
    void UnsubscribeFromBus();
    QString ActiveEditorExistingPath() const;
    void UpdateMetadataPaneButton();
    void EnsureForeground();

    TAppContext* FAppCtx;
    std::shared_ptr<IMainTabs> FSelfIntf;
    bool FClosingInBatch = false;
    int FStripUpdating = 0;
    bool FShownOnce = false;
    bool FFirstFramePainted = false;
    bool FCloseAccepted = false;
    bool FClosePending = false; ///< a close waits for the work on the stack to return
    TQzSubscriptions FSubscriptions;
    QString FAddressText;
    TWindowPlacement FPlacement;
    QWidget* pnlClient = nullptr;
    QLabel* lblQuitting = nullptr;
};
