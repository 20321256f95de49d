#pragma once

// The bases of every form: TfrmBase (application context, host window, embedding, back-navigation,
// scaling, finding the nearest editor container), TfrmWorkspaceAware (bound to one open project)
// and TfrmBaseDialog (a modal OK/Cancel dialog).
//
// Forms are made through CreateForm, which runs AfterConstruction once the object is complete:
// the owner's dependency injection (one-argument path only) and the form's creation handler need
// virtual calls that a constructor cannot make.

#include "data/DocPropTypes.h"
#include "ui/QzFormNavigation.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QEventLoop;
class QPushButton;
class QScrollArea;
class QSizeGrip;
class TAppContext;
class IMainTabs;
class TWorkSpaceContext;
class TProjectDb;
class TProjectDbMgr;
class TSQLProjectData;

class TfrmBase : public QWidget, public INavigatableForm
{
    Q_OBJECT
public:
    /// The one-argument path: an owner that is an IDependencyInjector sets the context.
    explicit TfrmBase(QObject* AOwner);
    /// The explicit path: no injection; embedded into `aParent` when given.
    TfrmBase(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf, QWidget* aParent);
    ~TfrmBase() override;

    template <class TForm, class... Args>
    static TForm* CreateForm(Args&&... args)
    {
        auto* f = new TForm(std::forward<Args>(args)...);
        f->AfterConstruction();
        return f;
    }
    /// Runs once after the whole constructor: injection (one-argument path), then FormCreate.
    virtual void AfterConstruction();

    TAppContext* AppCtx() const { return FAppCtx; }
    void SetAppCtx(TAppContext* ctx) { FAppCtx = ctx; }
    std::shared_ptr<IMainTabs> MainTabsFormIntf() const { return FMainTabs; }
    void SetMainTabsFormIntf(std::shared_ptr<IMainTabs> host) { FMainTabs = std::move(host); }
    QObject* Owner() const { return FOwner.data(); }

    // INavigatableForm
    void NavigatedTo(const QString& aParam, INavigatableForm* aPreviousForm) override;
    void NavigatedAway() override {}
    /// Asks the nearest navigation host to go back; with the flag the form then closes and is freed.
    virtual void NavigateBack(bool aCloseAndFree);
    virtual void Clear();
    virtual void ReloadDataToUI(bool aGenerateEvent) {}
    /// Base: the font becomes the scaled design font.
    virtual void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize);

    /// Font points with the user scale. Qt's points already follow the screen's resolution, so the
    /// screen factor is not applied a second time here.
    int ScaleFontSize(int aOriginalPoint) const;
    /// Pixels: the user scale (rounded, minimum applied), then pixels per inch over 130 (rounded).
    int ScaleControlSize(int aOriginalSize, quint16 aMinSize = 0) const;
    static int GetCurrentMonitorDpi();
    static float GetCurrentMonitorDpiVsDesignTimeDpiRate();
    bool IsModalForm() const;
    bool IsAppMainDocFile(const QString& filePath) const;
    void OpenFileInEditorContainer(const QString& filePath, TFileViewMode viewMode, const QString& projectFolder,
                                   TWorkSpaceContext* ctx);
    TFileViewMode GetEditorFileViewMode(TFileViewMode aDefault, bool aIncludeSelf) const;
    INavigatableFormParent* GetNavigatableFormParent() const;

protected:
    /// The creation handler: runs after the constructor, with the context set.
    virtual void FormCreate() {}
    bool FOneArgumentPath = false;

private:
    void init();
    TAppContext* FAppCtx = nullptr;
    std::shared_ptr<IMainTabs> FMainTabs;
    QPointer<QObject> FOwner;
};

/// What a form bound to one open project has (TfrmWorkspaceAware, and through it the modal
/// TfrmBaseDialog): the workspace context, the registration on the project's event bus and the
/// shortcuts to the project's folder, database and settings row.
class TWorkspaceAwareMembers
{
public:
    virtual ~TWorkspaceAwareMembers() = default;

    /// Whether the form handles workspace events (it registers on the project's bus when its class
    /// also takes part there).
    virtual bool NeedsWorkspaceEventBus() const { return false; }
    /// Goes back in the workspace's navigation; with the flag the form then closes and is freed.
    /// Nothing without a workspace context.
    virtual void NavigateBackInWorkspace(bool aCloseAndFree);
    virtual TWorkSpaceContext* GetWorkspaceCtx() const { return FWorkspaceCtx; }
    void SetWorkspaceCtx(TWorkSpaceContext* ctx) { FWorkspaceCtx = ctx; }
    bool IsRegisteredOnEventBus() const { return FRegistered; }

    std::shared_ptr<TProjectDb> GetProjectDb(bool aEnsureLoaded) const;
    std::shared_ptr<TSQLProjectData> GetProjectData() const;
    QString GetProjectFolder() const;
    QString GetWebsiteRootFolder() const;
    QString GetCurrentFilePath(bool aFallback) const;
    TFileViewMode GetFolderViewMode() const;

    /// The close handler: unregisters from the workspace's bus; a failure is raised again with
    /// the form's name.
    void FormClose();

protected:
    TWorkspaceAwareMembers(QWidget* aForm, TWorkSpaceContext* aWorkspaceCtx)
        : FForm(aForm), FWorkspaceCtx(aWorkspaceCtx)
    {}
    /// The form's application context.
    virtual TAppContext* WorkspaceFormAppCtx() const = 0;
    /// The end of construction: registers on the bus when the form asks for it.
    void RegisterOnWorkspaceBus();
    /// The form's close handler, for a Qt event handler: a failure goes to the log.
    void FormCloseLogged();
    /// From the form's destructor: nothing may leave it, a failure is logged.
    void UnregisterOnDestroy() { unregister(false); }

private:
    void unregister(bool raise);
    QWidget* FForm;
    TWorkSpaceContext* FWorkspaceCtx = nullptr;
    bool FRegistered = false;
    /// NeedsWorkspaceEventBus as the complete object answered it: the destructor can no longer ask.
    bool FNeedsBus = false;
};

class TfrmWorkspaceAware : public TfrmBase, public TWorkspaceAwareMembers
{
    Q_OBJECT
public:
    explicit TfrmWorkspaceAware(QObject* AOwner);
    TfrmWorkspaceAware(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                       TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmWorkspaceAware() override;

    void AfterConstruction() override;

protected:
    TAppContext* WorkspaceFormAppCtx() const override { return AppCtx(); }
    void closeEvent(QCloseEvent* e) override;
};

/// A modal OK/Cancel dialog bound to an open project like every workspace form, and a TfrmBase
/// with all its operations (the user's scale, back-navigation, the editor container). Being a form
/// of the kit rather than a QDialog, it runs its own modal loop as a platform dialog does: exec()
/// shows it application-modal and answers the code done() ends it with; Esc rejects, Enter clicks
/// the focused button or else the default one, the window's close button rejects. Made through
/// TfrmBase::CreateForm it registers on the project's bus at once; a dialog made on the stack does
/// so when it is first shown. Ending the modal loop is closing the form: it leaves the bus then.
class TfrmBaseDialog : public TfrmWorkspaceAware
{
    Q_OBJECT
public:
    explicit TfrmBaseDialog(QWidget* parent = nullptr);
    TfrmBaseDialog(TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf, TWorkSpaceContext* aWorkspaceCtx,
                   QWidget* parent = nullptr);
    ~TfrmBaseDialog() override;

    /// Runs once: the base's creation steps and the registration on the project's bus.
    void AfterConstruction() override;
    /// Shows the dialog modally over the parent form; answers OK (1) or Cancel (2).
    int ShowDialog(TAppContext* aAppCtx, QWidget* aParentForm);

    /// Shows the dialog application-modal and waits for done(); answers its code (0 when the
    /// dialog was freed meanwhile).
    int exec();
    /// Ends the modal loop with `r`: the close handler runs, the dialog hides, `finished` (and
    /// `accepted` for 1, `rejected` for 0) are emitted.
    virtual void done(int r);
    void accept() { done(QDialog::Accepted); }
    void reject() { done(QDialog::Rejected); }
    int result() const { return FResult; }
    void setResult(int r) { FResult = r; }

    QScrollArea* pnlClient = nullptr;
    QWidget* pnlClientBody = nullptr; ///< where a descendant puts its controls
    QWidget* pnlToolbar = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

signals:
    void finished(int result);
    void accepted();
    void rejected();

protected:
    /// A visible dialog closed by the window's button is rejected; one closed while not shown has
    /// no loop to end: the close handler runs here.
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    bool FConstructed = false;
    int FResult = 0;
    QEventLoop* FLoop = nullptr;
    QSizeGrip* FSizeGrip = nullptr;
};
