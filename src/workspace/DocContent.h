#pragma once

#include "app/QzEventBus.h"
// The middle pane of a project tab: one editor at a time for the document or folder selected in
// the project, in a view mode (content, outliner, corkboard). The editor of a request is the one
// the path's document-type service names; the current editor is kept when it is of that class and
// can load another file. A document already open in a tab of its own is not opened twice: the pane
// shows a notice with a link to that tab instead.

#include "app/AppCommonTypes.h"
#include "ui/FormBase.h"

#include <QPointer>

#include <optional>

class QLabel;
class IFileEditor;
class TfrmBaseEditor;

class TfrmDocContent : public TfrmWorkspaceAware
{
    Q_OBJECT
public:
    TfrmDocContent(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                   TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmDocContent() override;

    bool NeedsWorkspaceEventBus() const override { return true; }

    /// Shows the path in the mode (see the file comment); an empty or missing path shows the project
    /// folder, a folder's default document shows as its folder. Failures go to the crash reporter.
    void OpenFile(const QString& aDocPath, TFileViewMode aFileViewMode, bool aFocusEditor);
    bool IsFileOpened(const QString& aDocPath, TFileViewMode aFileViewMode) const;
    /// Closes the editor's file; the editor stays when it can load another file, unless forced.
    /// False when the editor could not save and kept its document (it said why).
    bool CloseCurrentFile(bool aSaveCurrentFile, bool aForceDestroyCurrentEditor);
    /// Closes the file when the pane shows exactly that path in content mode.
    bool CloseFileByPath(const QString& aFilePath);
    /// Closes the file when it is the folder or lies below it (a "/" boundary, exact names).
    bool CloseFileInFolder(const QString& aDir);
    IFileEditor* GetCurrentEditorInterface() const;
    TfrmBaseEditor* CurrentEditor() const;
    QString GetCurrentEditorFilePath() const;
    bool HandleChildFileSelection(const QString& aFilePath, TFileSelectorType aSelectorType);
    void SetFocusToEditor();

    /// The view mode a request resolves to: a given mode stays; with an editor its mode (a special
    /// folder shown in content or no mode takes the folder view mode); without one, content for a
    /// file or a folder with a default document that is not special, else the folder view mode.
    static TFileViewMode ResolveFileViewMode(const QString& aPrjFolder, const QString& aPath, TFileViewMode aRequested,
                                             bool aHasEditor, TFileViewMode aEditorMode, TFileViewMode aFolderViewMode);

    /// The notice that the document is open in a tab of the window, with its link.
    void ShowDocOpenedInMainTabsNotice(const QString& aPath);
    bool IsNoticeVisible() const;
    /// A click on a link of the notice: "activatefile:<percent-encoded path>" brings that tab up.
    void lblHtmlMsgUrlClick(const QString& aHref);
    /// The notice's text for a path: the path is percent-encoded into the link.
    static QString NoticeHtml(const QString& aPath);
    /// The path of an "activatefile:" link; empty for any other link.
    static QString ActivateFileLinkTarget(const QString& aHref);

    QWidget* pnlClient = nullptr;
    QLabel* lblHtmlMsg = nullptr;

signals:
    /// The pane's editor or its document changed: a document opened, or the pane closed its document
    /// (asked to, or by itself when the document went to a tab of its own).
    void editorChanged();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void OpenEditorForFile(QString aPath, TFileViewMode aMode, bool aSaveCurrentFile, bool aFocusEditor);
    /// Starts the office of a document to show in it on a worker, the window answering meanwhile;
    /// false when another open came during the wait and was opened in this one's place.
    bool StartOfficeFor(const QString& aPath);
    void PlaceNotice();
    QPointer<TfrmBaseEditor> FEditor;
    /// Editors the pane let go, freed on the next turn of the event loop (the event that replaced
    /// one may be one it is receiving), and with the pane at the latest, while its context exists.
    QList<QPointer<TfrmBaseEditor>> FRetired;
    void Retire(TfrmBaseEditor* aEditor);
    QString FEditorClassName;
    /// The file whose open the editor refused last, while the pane says why.
    QString FRefusedPath;

    /// An open asked while the office starts: the last one is opened once it has started.
    struct TPendingOpen
    {
        QString Path;
        TFileViewMode Mode;
        bool SaveCurrentFile;
        bool FocusEditor;
    };
    bool FStartingOffice = false;
    std::optional<TPendingOpen> FPendingOpen;

private:
    TQzSubscriptions FBusSubscriptions; // ends this form's subscriptions with it
};
