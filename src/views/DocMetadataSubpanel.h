#pragma once

// The pages of the metadata sidebar. Each subpanel shows and edits the metadata row of one item of
// the project's tree (a document, a file or a folder); the base holds the item, stores edited
// columns and announces them, reloads when someone else changes the same item, throttles typed
// text, and carries what every page shares: the star, status and label buttons, the tags frame and
// the creation time. Typed text waiting in a throttle is stored when the item changes, when the
// page hides or goes, and before its project closes, so the last keystroke is never lost.
//
// Which subpanel class serves which file extension is the application's registry; this layer keeps
// how to make each class by name. An extension without a class is served by the sidebar's shared
// any-file subpanel.

#include "app/QzEventBus.h"
#include "ui/FormBase.h"
#include "ui/QzFormNavigation.h"
#include "workspace/FormClassRegistry.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAbstractButton;
class QLabel;
class QToolButton;
class TEventThrottling;
class TFileSysObjEx;
class TSQLFileMeta;
class TfraTagsContainer;
class TQzTag;
class TStringTag;

/// A page may open a deeper page over itself and come back: the subpanel is the host of that
/// back-navigation (histories of 20 pages each way).
class TfrmBaseDocMetadataSubpanel : public TfrmWorkspaceAware, public INavigatableFormParent
{
    Q_OBJECT
public:
    static constexpr int cThrottleIntervalMs = 500;
    static constexpr int cStarredImageIndex = 21;
    static constexpr int cNotStarredImageIndex = 66;
    static constexpr int cNoStatusImageIndex = 70;

    TfrmBaseDocMetadataSubpanel(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmBaseDocMetadataSubpanel() override;
    bool NeedsWorkspaceEventBus() const override { return true; }

    virtual QString GetSubpanelCaption() const { return QString(); }
    virtual void LoadMetadataToUI(const QString& aFilePath, const std::shared_ptr<TSQLFileMeta>& aMeta);
    virtual int GetPreferredHeight() const { return height(); }
    /// Empties the page and forgets the item; stores nothing.
    virtual void ClearUI();
    virtual void SetReadOnly(bool aReadOnly) { Q_UNUSED(aReadOnly); }
    virtual void FocusFirstControl();
    virtual bool IsMainDocSubpanel() const { return false; }
    /// Shows the item (null: none). Text typed for the previous item is stored for it first.
    virtual void HandleFileSelection(TFileSysObjEx* aFso);
    /// Stores every throttled edit now.
    virtual void FlushPendingEdits();

    // INavigatableFormParent
    void NavigateToNewForm(QWidget* aNewForm, const QString& aNewFormParam) override;
    void TryNavigateToPreviousFormInHistory() override;
    TFormNavigation& GetBackwardFormNavHistory() override;
    TFormNavigation& GetForwardFormNavHistory() override;
    QWidget* GetCurrentActiveNavigatableForm() const override;

    /// The item shown: its full path (empty for none) and its row (kept alive while shown, so a
    /// store never outlives it). The node is looked up in the project's tree when needed.
    const QString& CurrentPath() const { return FCurrentPath; }
    const std::shared_ptr<TSQLFileMeta>& CurrentRow() const { return FCurrentRow; }
    TFileSysObjEx* CurrentFso() const;
    bool HasCurrentItem() const { return !FCurrentPath.isEmpty(); }

    /// Writes the listed columns of the item's row (a text field also stamps its text-change time;
    /// an empty project folder is filled) and announces the change with the caller's field name.
    void SaveMetadataFields(const QString& aFieldNames, bool aIsTextField, bool aAsyncSave);
    bool CheckFileSelected(bool aShowMessage) const;
    bool IsUnderlyingDataValid() const;
    /// A handler that runs `aSrc` at most once per interval, the last call of a burst trailing.
    std::function<void(QObject*)> ApplyEventThrottlingToEventHandler(std::function<void(QObject*)> aSrc);
    const std::vector<TEventThrottling*>& Throttlers() const { return FThrottlers; }

    void UpdateStarButton(TFileSysObjEx* aFso, QAbstractButton* aButton);
    void OnStarClick(QAbstractButton* aButton);
    void UpdateStatusButton(TFileSysObjEx* aFso, QAbstractButton* aButton);
    void UpdateLabelButton(TFileSysObjEx* aFso, QAbstractButton* aButton);
    void ShowStatusChooser(QWidget* aButton);
    void ShowLabelChooser(QWidget* aButton);
    TfraTagsContainer* CreateTagsContainer(QWidget* aParentPanel);
    TfraTagsContainer* TagsContainer() const { return FTagsContainer; }
    void LoadTagsIntoContainer(TFileSysObjEx* aFso, TfraTagsContainer* aContainer);
    void ShowTagChooser(QWidget* aAnchor);
    void HandleTagDeleted(TQzTag* aTag, TStringTag* aTagObj);
    /// The creation time to show; a missing one is read from the file once and stored.
    QString GetCreatedTimeText();
    static int GetTagsBaseFontSize() { return 8; }

    /// The icon of the global image list at `aIndex` (a null icon before the image lists exist).
    static QIcon StandardIcon(int aIndex);
    /// The modification time text of the item's real content file.
    static QString ModifiedTimeText(const QString& aPath);

protected:
    void FormCreate() override;
    void hideEvent(QHideEvent* e) override;
    void OnFileMetadataModified(const class TEventFileMetadataModified& e);
    void OnBeforeCloseProject(const QString& aProjectFolder);

    TQzSubscriptions FSubscriptions;

private:
    void SetCurrent(TFileSysObjEx* aFso);

    QString FCurrentPath;
    std::shared_ptr<TSQLFileMeta> FCurrentRow;
    TfraTagsContainer* FTagsContainer = nullptr;
    std::vector<TEventThrottling*> FThrottlers;
    TDefaultNavigatableFormParentImplementer FNav{this};
};

using TfrmBaseDocMetadataSubpanelClass = TViewFormClass<TfrmBaseDocMetadataSubpanel>;

/// Subpanel class name -> how to make one. Which extension a class serves is the application's
/// `TMetadataFormClassProvider` (extension -> class name); the first registration of a name wins.
class TMetadataSubpanelClasses
{
public:
    static TMetadataSubpanelClasses& GetInst();
    bool Register(TfrmBaseDocMetadataSubpanelClass aImplClass);
    const TfrmBaseDocMetadataSubpanelClass* Get(const QString& aClassName) const;
    /// The class serving a file extension (compared in lower case), or null.
    const TfrmBaseDocMetadataSubpanelClass* ForFileExt(const QString& aFileExt) const;

private:
    std::map<QString, TfrmBaseDocMetadataSubpanelClass> FClasses;
};
