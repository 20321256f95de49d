#pragma once

// Editors of documents that another program edits: the office's own window for the document is made
// a child of the tab and kept in place; the tab saves it on the project's auto-save tick and on close.

#include "app/QzEventBus.h"
#include "foundation/AppBaseException.h"
#include "workspace/FileEditors.h"

#include <QRect>

#include <memory>

class QLabel;
class QPushButton;
class QTimer;
class TOfficeDocument;
class TQzFlashMessagePanel;
class TEventAutoSaveProject;
class TEventThrottling;

/// A document no office opens without its password (an encrypted package): the open is refused
/// before the office is asked, and the writer is told why.
QUIRE_DECLARE_EXCEPTION(EOfficeDocPasswordProtected, EAppBaseException)

class TfrmBaseOfficeDocEditor : public TfrmBaseFileEditor
{
    Q_OBJECT
public:
    TfrmBaseOfficeDocEditor(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                            TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmBaseOfficeDocEditor() override;

    /// Raises EOfficeDocPasswordProtected, before anything is shown, for a document protected by a
    /// password; the container then lets the editor go and `HandleFileOpenException` tells the writer.
    bool OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen, bool aFocusEditor,
                  const QString& AExtraParam, TFileViewMode aFileOpenMode) override;
    bool HandleFileOpenException(const std::exception& aExp) override;
    /// Saves first when asked and the document has changes; a failed save is reported and the tab
    /// stays (false), so that nothing is lost.
    bool CloseFile(bool aSave, bool aAllowDelayedClosing) override;
    /// The document is still open in the office after a close: its save or close failed.
    bool IsCloseRefused() const override { return FOfficeDoc != nullptr; }
    /// Tells the writer that the office's printing was not run in the tab.
    void TellPrintingRefused();
    bool SaveFile(bool aForce) override;
    /// A changed document is saved as the file at its new place (the office is then bound to it);
    /// an unchanged one is only opened from there again by the container.
    bool SaveToMovedPlace(const QString& aNewPath) override;
    bool IsModified() const override;
    bool FocusEditor() override;
    void AfterEditorTabActivated(TEditorActivationCause aCause) override;
    bool CanEditorLoadAnotherFile() const override { return false; }
    TFileViewMode GetEditorSupportedFileViewMode() const override { return TFileViewMode::fvmDocContent; }

    /// The project's auto-save tick: saves a changed document of this editor's project.
    void OnAutoSaveProject(const TEventAutoSaveProject& e);
    /// The office closed the document by itself: the tab lets go of it and of the office's window
    /// (closing the tab then only stops the timers).
    void DetachClosedDoc();
    /// The user closed the document from the office's own frame: the tab closes as when its own
    /// close button is clicked (a changed document is saved first).
    void CloseTabOfDoc();
    /// Once the office that held the document ended under it (a crash): the user is told once, the
    /// dead document is dropped, and the file no longer counts as this editor's, so that selecting it
    /// again opens it anew. True when that happened (now or before).
    bool DropDocOfEndedOffice();
    /// Whether the office still has this editor's document open (it answers a question about it).
    bool OfficeDocAnswers() const;
    /// Not this editor's file any more once its office ended under it.
    bool IsYourFile(const QString& aFilePath) const override;

    /// Puts the office's window over the whole of `pnlClient`; only when that is not where it was
    /// put last, unless `aForce`.
    void RepositionDocWindow(bool aForce);
    /// The position timer's tick: puts the window back when the office or the user moved it.
    void EnsureDocWindowPosition();
    /// How often the office's window was moved (or sized) by the tab.
    int DocWindowMoveCount() const { return FMoveCount; }
    /// Where the tab last put the office's window.
    QRect DocWindowRect() const { return FRequestedRect; }
    /// The throttle of the tab's resizes (at most one handled per 200 ms).
    TEventThrottling* ResizeThrottle() const { return FResizeThrottle; }
    static constexpr int ResizeThrottleMs = 200;
    static constexpr int ResizeMoveDelayMs = 50;
    static constexpr int PositionCheckMs = 1000;
    /// How long after the office closed a document by itself its tab is asked to close.
    static constexpr int EnsureTabClosedDelayMs = 1000;

    std::shared_ptr<TOfficeDocument> OfficeDoc() const { return FOfficeDoc; }
    /// Whether the office's windows can live inside the program's (an X11 display, the xcb platform);
    /// elsewhere each document opens in a window of the office's own.
    static bool CanEmbedOfficeWindows();
    /// True while the document is shown inside the tab (not in a window of the office's own).
    bool IsEmbedded() const { return FEmbedded; }
    /// Raises the office's own window of the document (a document not shown inside the tab).
    void BringDocWindowToFront();
    /// Shows the office's window inside the tab, or, for a document in a window of its own, its
    /// name with the buttons that raise and close it.
    void ShowDocPlace(bool embedded, const QString& docName);

    /// While a document opens the tab says so (a panel over it and the busy cursor) and the office's
    /// window takes no keys: what the writer types meanwhile is dropped, so it cannot land in the
    /// document before the tab has put the cursor or selection where it belongs. The hold ends a
    /// little after the open (or after the selection of a search hit, which starts the wait again),
    /// time for the office to drop what was already on its way; a focus asked for meanwhile comes then.
    bool IsOpening() const { return FOpening; }
    static constexpr int SettleAfterOpenMs = 600;
    static constexpr int SettleAfterSelectionMs = 400;
    /// The panel that says the document is opening (null before the first open).
    TQzFlashMessagePanel* OpeningPanel() const { return FOpeningPanel; }

    /// The native window the office's window is a child of.
    QWidget* pnlClient = nullptr;
    /// Where the office's window cannot be held: the document's name and what the tab can still do.
    QWidget* pnlExternal = nullptr;
    QLabel* lblExternalDocName = nullptr;
    QPushButton* btnBringToFront = nullptr;
    QPushButton* btnCloseExternal = nullptr;

protected:
    /// Opens the document in the office, inside `pnlClient`. Raises on failure.
    virtual std::shared_ptr<TOfficeDocument> DoOpenOfficeDoc(const QString& aDocPath) = 0;
    /// Runs just after the document's window took its place in the tab (or opened on its own).
    virtual void AfterDocWindowEmbedded() {}
    /// Runs just before the document is closed by the tab (still open).
    virtual void BeforeOfficeDocClosed() {}
    /// Saves (when `aSave` and modified) and closes the open document; false, with the user told,
    /// when either fails, and the document stays open in the tab.
    virtual bool DoCloseOfficeDoc(bool aSave, bool aAllowDelayedClosing);
    /// A document deleted under the office is saved as a new file at its path.
    bool WriteDeletedFileAgain() override;
    /// The office's name in messages to the user.
    virtual QString GetOfficeAppDisplayName() const { return QString(); }
    /// Whether the office's close of the document waits for an idle turn of the UI thread, after the
    /// tab is gone (a project that a sync client watches while the program runs on).
    virtual bool ShouldDelayClose() const;
    /// Takes the document's window out of sight, then closes the document: at once, or from the idle
    /// queue when `delayed`. The procedure keeps its own reference to the document.
    void DelayedCloseOfficeDoc(bool delayed);
    /// Set by the opener: the document was opened in a window of the office's own.
    void SetEmbedded(bool embedded);
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// A resize let through by the throttle: the window follows shortly after, when the tab is shown.
    void FormResizeHandler();
    /// A line above the document (empty: none).
    void ShowNotice(const QString& text);
    /// Keeps the document's input held `ms` from now (nothing when it is not held).
    void HoldInputFor(int ms);

private:
    void BeginOpening(const QString& docName);
    /// Keeps the opening panel inside the tab, in its middle.
    void FitOpeningPanel();
    /// Gives the document its input back, takes the panel and the busy cursor away and gives the
    /// focus when it was asked for meanwhile (`aFocus`).
    void EndOpening(bool aFocus);
    /// Hands the office's close requests of the open document to `CloseTabOfDoc`.
    void TakeCloseRequests();
    /// Asks, on the workspace's bus (the program's for a document outside a project), that the tab of
    /// the document the office closed goes.
    void PostEnsureDocTabIsClosed(const QString& path);

    std::shared_ptr<TOfficeDocument> FOfficeDoc;
    TEventThrottling* FResizeThrottle = nullptr;
    QTimer* FPositionTimer = nullptr;
    /// Where the window was put last (the tab's coordinates), and where the office then said it
    /// was (in its own terms); empty before the first move.
    QRect FRequestedRect;
    QRect FRememberedRect;
    int FMoveCount = 0;
    QLabel* lblDetached = nullptr;
    QLabel* lblNotice = nullptr;
    TQzSubscriptions FSubscriptions;
    bool FEmbedded = true;
    bool FOfficeEnded = false;
    bool FOpening = false;
    bool FFocusWhenOpened = false;
    bool FOpeningCursor = false;
    /// The writer's presses on the program's windows counted when the open began.
    quint64 FPressesAtOpen = 0;
    QTimer* FOpeningTimer = nullptr;
    TQzFlashMessagePanel* FOpeningPanel = nullptr;
    int FOpeningPanelWidth = 0;
};

class TfrmWordEditor : public TfrmBaseOfficeDocEditor
{
    Q_OBJECT
public:
    using TfrmBaseOfficeDocEditor::TfrmBaseOfficeDocEditor;
    /// How often an open is tried while the office answers with a passing failure.
    static constexpr int OpenTries = 6;
    static constexpr int OpenRetryDelayMs = 500;

    /// Selects a full-text hit in the document: by its range while the range still holds the matched
    /// text, else by the (Idx+1)-th whole-word occurrence. False for a hit in a metadata property.
    bool SelectSearchResult(TSearchResultList* aSearchResults, int aIndex) override;

protected:
    /// Puts the view and the selection back where the document's metadata says they were left.
    void AfterDocWindowEmbedded() override;
    /// Remembers the scroll position and the selection in the document's metadata (written in the
    /// background).
    void BeforeOfficeDocClosed() override;

protected:
    std::shared_ptr<TOfficeDocument> DoOpenOfficeDoc(const QString& aDocPath) override;
    QString GetOfficeAppDisplayName() const override { return QStringLiteral("LibreOffice Writer"); }
};
