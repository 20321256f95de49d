#pragma once

// The form every editor derives from. A container never knows an editor's class: it gets a class
// record from the file's document-type service, makes the editor through it, calls OpenFile, and
// from then on talks to it through the virtual operations below and IFileEditor. Each operation
// has a default, so a derived editor overrides only what it needs.

#include "app/IFileEditor.h"
#include "app/IMainTabs.h"
#include "ui/FormBase.h"

#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <vector>

class QIcon;
class TEventFileDeletedOutside;
class TFileSysObjEx;
class TfrmBaseEditor;

/// What the containers know of an editor class: how to make one, and the class-level answers. The
/// document-type services name editors by class name; the registry below maps names to these.
struct TEditorFormClass
{
    using TFactory = std::function<TfrmBaseEditor*(QObject* AOwner, TAppContext* aAppCtx,
                                                   std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                   TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)>;
    QString ClassName;
    TFactory Create;
    bool IsVirtualFileEditor = false;
    bool ShowTabCloseButton = true;
    bool SupportsMetadata = true;
};

/// The class record of an editor type T (T declares the class-level answers as static members).
template <class T>
const TEditorFormClass& EditorClassOf()
{
    static const TEditorFormClass c{
        QString::fromLatin1(T::staticMetaObject.className()),
        [](QObject* o, TAppContext* a, std::shared_ptr<IMainTabs> m, TWorkSpaceContext* w, QWidget* p) {
            return static_cast<TfrmBaseEditor*>(TfrmBase::CreateForm<T>(o, a, std::move(m), w, p));
        },
        T::IsVirtualFileEditor(), T::ShowTabCloseButton(), T::SupportsMetadata()};
    return c;
}

namespace EditorFormRegistry {
/// Makes the class known under its name; the first registration of a name wins (false: refused).
bool Register(const TEditorFormClass& cls);
/// A stand-in under the name until a class of that name is registered (the shell's placeholders).
bool RegisterFallback(const TEditorFormClass& cls);
/// The class registered under that name, else its stand-in; null when neither exists.
const TEditorFormClass* Find(const QString& className);
} // namespace EditorFormRegistry

class TfrmBaseEditor : public TfrmWorkspaceAware, public IFileEditor, public INavigatableFormParent
{
    Q_OBJECT
public:
    TfrmBaseEditor(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                   TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmBaseEditor() override;

    // The contract, in its order.
    virtual QString GetUniqueFormId() const;
    virtual QRect GetDocWindowRect() const;
    bool SelectSearchResult(TSearchResultList* aSearchResults, int aIndex) override;
    virtual void SetTabSpinnerState(bool aSpinning);
    QString GetFilePath() const override;
    virtual TFileViewModes GetSupportedFileViewModes() const;
    virtual int GetViewModeImageIndex() const;
    void ToggleFullScreen() override;
    bool SaveFile(bool aForce) override;
    bool IsModified() const override;
    virtual bool AlwaysKeepOpen() const;
    virtual bool OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen, bool aFocusEditor,
                          const QString& AExtraParam, TFileViewMode aFileOpenMode);
    bool CloseFile(bool aSave, bool aAllowDelayedClosing) override;
    /// After a CloseFile that was to save: true when the save failed and the editor kept the
    /// document open with the writer's changes (it has said why). Its tab or pane must stay.
    virtual bool IsCloseRefused() const { return false; }
    virtual QString GetCaptionForTabHeader(const QString& aFilePath, TAppContext* aAppCtx) const;
    /// The tab icon; empty without a workspace context.
    virtual QIcon GetImageForTabHeader() const;
    virtual bool HandleFileOpenException(const std::exception& aExp);
    /// For a project database that is damaged or out of reach: tells the writer, in a plain message
    /// naming the file, once the current work has unwound, and answers true; false for any other
    /// failure.
    static bool TellUnusableProjectDb(const std::exception& aExp);
    bool FocusEditor() override;
    static bool IsVirtualFileEditor() { return false; }
    static bool ShowTabCloseButton() { return true; }
    virtual QString GetUrlForAddressBar() const;
    static bool SupportsMetadata() { return true; }
    virtual std::vector<TMainToolbarButton> GetSupportedTabToolbarButtons() const { return {}; }
    QString GetProjectFolder() const;
    QString GetFilePathForManipulation() const override;
    void AfterEditorTabActivated(TEditorActivationCause aCause) override;
    virtual bool IsYourFile(const QString& aFilePath) const;
    virtual int GetLeftPaneWidth() const;
    virtual QString GetPostfixForMainFormCaption() const;
    virtual bool IsSingleton() const { return false; }
    virtual void HandleFileSelectionChange(bool aFocusEditorIfOpenDoc) {}
    virtual int GetWidthForWorkingAsLeftSidebarMode() const;
    virtual void OnChangeSidebarMode(bool aEnterSidebarMode) {}
    virtual bool CanEditorLoadAnotherFile() const;
    QString GetFilePathForManipulationAsHtml() const override;
    TFileViewMode GetEditorSupportedFileViewMode() const override;
    bool HandleChildFileSelection(const QString& aFilePath, TFileSelectorType aSelectorType) override;

    /// Another program moved or renamed the open file to `aNewPath`: what the writer changed since
    /// the last save is saved there, and the editor is that file from now on; its container then
    /// opens it anew from there. False, with the writer told, when that could not be done.
    virtual bool SaveToMovedPlace(const QString& aNewPath);

    /// Another program deleted a file or folder: when it is the document this editor shows (or a
    /// folder above it), no save writes it from now on until the writer chose to; on the next turn
    /// the writer is asked (`KeepAfterFileDeleted`) and `aClose` runs when the editor is to go,
    /// without saving. One question at a time. False when the deletion is not this editor's.
    bool FollowFileDeletedOutside(const TEventFileDeletedOutside& e, std::function<void()> aClose);
    /// Asked by a save before it writes the file: true when it must not, because another program
    /// deleted the file and the writer has not chosen to save it again (or has, and it was written
    /// here already). Finding the file gone here (before the watcher tells) posts the deletion, so
    /// that the editor's container asks the writer as it does for one the watcher saw; with no one
    /// to ask later (the program closing) the writer is asked now.
    bool HoldSaveOfDeletedFile();

protected:
    /// Writes the document to its path after another program deleted it there and the writer
    /// chose to keep it (its saves are let through meanwhile). By default its folder is made again
    /// when it went too, then a forced save.
    virtual bool WriteDeletedFileAgain();

public:
    /// The form's own close query: whether it may close now (asked before a window closes).
    virtual bool FormCloseQuery() { return true; }

    bool IsFullScreen() const override;
    /// The project tree's node of the open file (its folder for a folder's default document),
    /// looked up now by the path the editor holds; null when the tree has none. The answer keeps the
    /// tree alive while it is held, but is never kept by the editor: the tree may be reloaded.
    std::shared_ptr<TFileSysObjEx> FileSysObj() const;
    /// The path of that node; empty when the file has none.
    const QString& NodePath() const { return FNodePath; }
    void SetFilePath(const QString& path);

    // Navigation inside the editor, handed to the implementer.
    void NavigateToNewForm(QWidget* aNewForm, const QString& aNewFormParam) override;
    void TryNavigateToPreviousFormInHistory() override;
    TFormNavigation& GetBackwardFormNavHistory() override;
    TFormNavigation& GetForwardFormNavHistory() override;
    QWidget* GetCurrentActiveNavigatableForm() const override;

    /// The tab header this editor sits in (set by the window; null elsewhere).
    TChromeTab* TabHeader() const;
    void SetTabHeader(TChromeTab* tab);
    /// Set by a container just before it frees the editor, so counts no longer include it.
    bool IsBeingDestroyed() const { return FBeingDestroyed; }
    void MarkBeingDestroyed() { FBeingDestroyed = true; }

private:
    /// Whether the editor stays after its file was deleted outside: the file came back, or the
    /// writer chose to save it again there (saved now). False when it is to close: nothing unsaved
    /// (the writer is told it closed), or the writer chose to drop the changes.
    bool KeepAfterFileDeleted();
    /// Whether the writer wants the deleted file saved again at its place, with the changes.
    bool AskToSaveDeletedFileAgain() const;
    /// Writes the deleted file again as the writer chose, remembering whether that failed.
    void KeepDeletedFile();

    QString FFilePath;
    QString FNodePath;
    std::unique_ptr<TDefaultNavigatableFormParentImplementer> FNav;
    bool FBeingDestroyed = false;
    bool FDeletedOutside = false;
    bool FDeletedQuestionDue = false;
    bool FSavingAgain = false;
    /// The writer chose to keep the deleted file, and it is not written there yet.
    bool FKeptAfterDeletion = false;
    QPointer<QObject> FTabHeader;
};

using TfrmBaseEditorList = std::vector<QPointer<TfrmBaseEditor>>;
