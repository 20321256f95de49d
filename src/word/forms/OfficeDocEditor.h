#pragma once

// Editors of documents that another program edits: the office's own window for the document is made
// a child of the tab and kept in place; the tab saves it on the project's auto-save tick and on close.

#include "workspace/FileEditors.h"

#include <memory>

class QLabel;
class QTimer;
class TOfficeDocument;
class TEventAutoSaveProject;

class TfrmBaseOfficeDocEditor : public TfrmBaseFileEditor
{
    Q_OBJECT
public:
    TfrmBaseOfficeDocEditor(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                            TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmBaseOfficeDocEditor() override;

    bool OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen, bool aFocusEditor,
                  const QString& AExtraParam, TFileViewMode aFileOpenMode) override;
    /// Saves first when asked and the document has changes; a failed save is reported and the tab
    /// stays (false), so that nothing is lost.
    bool CloseFile(bool aSave, bool aAllowDelayedClosing) override;
    bool SaveFile(bool aForce) override;
    bool IsModified() const override;
    bool FocusEditor() override;
    void AfterEditorTabActivated(TEditorActivationCause aCause) override;
    bool CanEditorLoadAnotherFile() const override { return false; }
    TFileViewMode GetEditorSupportedFileViewMode() const override { return TFileViewMode::fvmDocContent; }

    /// The project's auto-save tick: saves a changed document of this editor's project.
    void OnAutoSaveProject(const TEventAutoSaveProject& e);
    /// The office closed the document by itself: the tab lets go of it (closing the tab then only
    /// stops the timers).
    void DetachClosedDoc();

    std::shared_ptr<TOfficeDocument> OfficeDoc() const { return FOfficeDoc; }
    /// The native window the office's window is a child of.
    QWidget* pnlClient = nullptr;

protected:
    /// Opens the document in the office, inside `pnlClient`. Raises on failure.
    virtual std::shared_ptr<TOfficeDocument> DoOpenOfficeDoc(const QString& aDocPath) = 0;
    /// Runs just after the document opened.
    virtual void AfterOfficeDocOpened() {}
    /// Runs just before the document is closed by the tab (still open).
    virtual void BeforeOfficeDocClosed() {}
    bool eventFilter(QObject* watched, QEvent* event) override;
    void PlaceDocWindow();
    /// A line above the document (empty: none).
    void ShowNotice(const QString& text);

private:
    std::shared_ptr<TOfficeDocument> FOfficeDoc;
    QTimer* FResizeTimer = nullptr;
    QTimer* FPositionTimer = nullptr;
    QLabel* lblDetached = nullptr;
    QLabel* lblNotice = nullptr;
    bool FSubscribed = false;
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
    /// Puts the selection back where the document's metadata says it was left.
    void AfterOfficeDocOpened() override;
    /// Remembers the selection in the document's metadata (written in the background).
    void BeforeOfficeDocClosed() override;

protected:
    std::shared_ptr<TOfficeDocument> DoOpenOfficeDoc(const QString& aDocPath) override;
};
