#pragma once

#include "app/QzEventBus.h"
// The tab of a top-level window that shows one open project. To the window it is an editor whose
// document is the project folder followed by ".Virtual_Prj"; to the project's forms it is the
// IWorkspace. It owns the project's workspace context and the project body (left pane, middle pane,
// sidebar), runs the opening of a project (checks, upgrade, tree, indexing, watcher, recent list)
// with a flash message over the tab for each first-load step, and closes the project's databases
// when the last view of the project, in any window, goes.

#include "workspace/BaseEditor.h"
#include "workspace/IWorkspace.h"

#include <QPointer>
#include <QStringList>

#include <atomic>
#include <functional>
#include <future>
#include <memory>

class TOpenWalk;
class TfrmProjectWorkspaceInner;
class TQzFlashMessagePanel;

class TfrmProjectWorkSpace : public TfrmBaseEditor, public IWorkspace
{
    Q_OBJECT
public:
    static constexpr const char* VirtualExt = ".Virtual_Prj";

    /// With a workspace context given the tab works on a copy of it; else on a new one.
    TfrmProjectWorkSpace(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                         TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmProjectWorkSpace() override;
    static bool IsVirtualFileEditor() { return true; }

    /// Opens the project (see the file comment). Raises "Project folder does NOT exist: <folder>"
    /// for a missing folder and passes on a project database that cannot be had; false when the
    /// folder checks refuse it.
    bool OpenProject(const QString& aPrjFolder, const QString& aFileToOpen, TFileViewMode aFileOpenMode);
    TWorkSpaceContext* GetCurrentWorkspaceContext() const { return GetWorkspaceCtx(); }
    TfrmProjectWorkspaceInner* Body() const;
    /// Whether the last OpenProject loaded the project for the first time in this process, and
    /// the flash messages it showed.
    bool LastOpenWasFirstLoad() const { return FLastOpenWasFirstLoad; }
    const QStringList& LastOpenFlashMessages() const { return FFlashLog; }
    /// The documents whose properties and text the first open left to be read in the background
    /// (a portion at a time on a worker; the UI thread applies what each portion stored), those of
    /// the portion on its worker first; each leaves the list once its portion was applied.
    QStringList DocsLeftToIndex() const { return FDocsBeingIndexed + FDocsToIndex; }
    /// True from the first open's showing of the tree until its walk of the file records was
    /// applied (its documents to read are in DocsLeftToIndex from then on), or stopped.
    bool IsWalkingAfterOpen() const { return FWalking; }
    /// Tests only: run on the walk's worker before it starts, with the question whether the walk
    /// is asked to stop; it may hold the walk until then. Empty: none.
    static void SetWalkGateForTests(std::function<void(const std::function<bool()>& stopped)> aGate);
    /// Tests only: run on the worker of each portion of the background reading of documents, after
    /// the portion was taken (its rows copied) and before its first document is read, with the
    /// question whether the reading is asked to stop; it may hold the portion until then. Empty: none.
    static void SetIndexGateForTests(std::function<void(const std::function<bool()>& stopped)> aGate);
    /// The window checked the folder (and the writer answered its questions) before it made the tab:
    /// while it is marked, an open of this folder in a tab does not ask again. UI thread only.
    static void MarkFolderCheckedBeforeOpen(const QString& aPrjFolder, bool aChecked);
    /// Documents that came into the project while it is open (copied in by another program): read
    /// by the same background reading as those the open left.
    void QueueDocsForIndexing(const QStringList& aPaths);

    /// The tab's answer when a file or folder is about to be moved, renamed or trashed: the middle
    /// pane and the window's tabs under the path let it go, and the metadata databases close.
    void OnEnsureFileIsNotLocked(const QString& aFilePath, bool aIsFolder, bool aMustCloseMetaDb);

    // The editor's operations.
    bool OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen, bool aFocusEditor,
                  const QString& AExtraParam, TFileViewMode aFileOpenMode) override;
    QString GetFilePath() const override;
    QString GetCaptionForTabHeader(const QString& aFilePath, TAppContext* aAppCtx) const override;
    QString GetUrlForAddressBar() const override;
    QString GetFilePathForManipulation() const override;
    QString GetPostfixForMainFormCaption() const override;
    int GetLeftPaneWidth() const override { return 0; }
    bool FormCloseQuery() override;
    bool NeedsWorkspaceEventBus() const override { return true; }
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize) override;
    bool CloseFile(bool aSave, bool aAllowDelayedClosing) override;

    // IEditorContainer / IWorkspace
    IFileEditor* OpenFileInContainer(const QString& aFilePath, const QString& aPrjFolder, bool aOpenInCurrentTab,
                                     bool aFocusEditor, const QString& AExtraParam, TWorkSpaceContext* aWorkspaceCtx,
                                     QObject* aSender, TFileViewMode aFileViewMode) override;
    void ActivateWindow() override;
    void CloseProject(bool aIsQuiting) override;
    bool IsCloseRefused() const override { return FCloseRefused; }
    bool IsFileOpened(const QString& aDocPath, TFileViewMode aFileViewMode, bool aAlsoCheckInMainTabs) override;
    QString GetProjectFolderPath() const override;
    bool SwitchLeftPaneView(TLeftPaneView aViewType, const QString& aFileToSelect) override;
    void ToggleMetadataPane() override;
    int GetLeftPaneWidth() override { return 0; }
    INavigatableFormParent* GetNavigatableFormParent() override { return this; }
    TQzFlashMessagePanel* FlashMsgPanel() override;
    void OpenProjectSettings() override;
    void OpenProjectPublish() override;
    bool IsLeftPaneViewActive(TLeftPaneView aViewType) override;
    IFileEditor* GetMiddlePaneEditor() override;
    void FocusMiddlePane() override;
    QWidget* GetWorkspaceForm() override { return this; }
    void ToggleFullScreenMode(bool aEnterFullScreen) override;
    bool IsInFullScreenMode() const override;

    /// True while `OpenProject` runs (it serves events meanwhile).
    bool IsOpening() const { return FOpening > 0; }

protected:
    void showEvent(QShowEvent* e) override;
    void FormCreate() override;

private:
    void EnsureBody();
    void UpdateCaption();
    void ShowFlash(const QString& aText);
    void SubscribeToBuses();
    /// Starts the reading of FDocsToIndex unless a portion of it is on its worker already (which
    /// starts the next one when it is applied).
    void IndexDocsLater();
    /// Takes the next portion of FDocsToIndex to a worker, or ends the reading when none is left.
    void IndexNextPortion();
    /// Runs `aWork` on a thread of its own, held in `aRunning` (which the tab waits for before it
    /// goes), and then `aThen` here with what it threw (null: nothing), unless the tab is gone.
    void OnWorkerThenHere(std::future<void>& aRunning, const QString& aName, std::function<void()> aWork,
                          std::function<void(const std::exception_ptr&)> aThen);
    /// Starts the first open's walk of the file records: what it needs of the tree is copied here a
    /// portion per turn of events (CopyTreeForWalk), then the walk runs on a worker (RunWalk) and its
    /// result is applied here.
    void WalkAfterOpen(const std::shared_ptr<TOpenWalk>& aWalk);
    void CopyTreeForWalk(const std::shared_ptr<TOpenWalk>& aWalk);
    void RunWalk(const std::shared_ptr<TOpenWalk>& aWalk);
    /// Applies the next portion of the walk's result, and after the last starts the reading.
    void ApplyWalkPortion(const std::shared_ptr<TOpenWalk>& aWalk);
    /// A portion of the walk's records was written: the next portion, or the end of the walk.
    void WalkPortionWritten(const std::shared_ptr<TOpenWalk>& aWalk);
    /// The reading's end: told to the views.
    void EndIndexing();
    /// Tells the views that the document's properties were just read (its counts, its synopsis).
    void AnnounceDocRead(const QString& aPath);
    /// The end of a project: pending watcher removals are done while its databases are open.
    void FlushFolderWatch(const QString& aPrjFolder);

    QPointer<TfrmProjectWorkspaceInner> FBody;
    QPointer<TQzFlashMessagePanel> FFlash;
    QString FUserFolder; ///< the project this tab counts itself a user of (empty: none yet)
    bool FLastOpenWasFirstLoad = false;
    QStringList FFlashLog;
    QStringList FDocsToIndex;
    /// The documents of the portion on its worker (see DocsLeftToIndex).
    QStringList FDocsBeingIndexed;
    /// The worker reading a portion; a tab closed meanwhile asks it to stop and waits for it.
    std::future<void> FIndexWork;
    std::shared_ptr<std::atomic<bool>> FIndexStop = std::make_shared<std::atomic<bool>>(false);
    bool FIndexing = false; ///< a portion is on its worker or its result on the way back
    /// The first open's walk, on its worker after the tree shows; stopped and waited for as the
    /// reading is.
    std::future<void> FWalkWork;
    bool FWalking = false; ///< see IsWalkingAfterOpen
    /// The portion of the walk's records on its way to the disk is the last one.
    bool FWalkLastPortion = false;
    bool FIndexedAny = false;
    /// The start of the reading of FDocsToIndex was posted, its end not yet.
    bool FIndexingAnnounced = false;
    bool FCloseRefused = false;
    int FOpening = 0; ///< depth of `OpenProject` calls on the stack
    /// The first open's step running off the UI thread (the tree load, the watcher's preparation); a tab
    /// closed meanwhile waits for it before the project's databases may close.
    std::shared_future<void> FBackgroundWork;
    /// The first open's watches of the project's folders, added on a worker while the views are made;
    /// waited for as that step is.
    std::future<void> FWatchWork;

private:
    TQzSubscriptions FBusSubscriptions; // ends this form's subscriptions with it
};

namespace ProjectTabs {
/// One project is one folder whatever the spelling: the folder with "." and ".." and symbolic
/// links resolved and no trailing "/"; a path that does not exist is only cleaned.
QString CanonicalProjectFolder(const QString& aFolder);
/// The project folder of a ".Virtual_Prj" path (the extension in any case), else the path.
QString ProjectFolderOfVirtualPath(const QString& aPath);
} // namespace ProjectTabs
