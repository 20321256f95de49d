/*
 * Implements the life cycle shared by the forms: construction, binding to a project, navigation,
 * closing and the modal loop. Constructors set up plain state, and AfterConstruction then does
 * what needs the complete object: injection, FormCreate and registration on the workspace bus.
 * Closing or destroying a form takes it off that bus again. Lookups for a navigation host or an
 * editor container climb the chain of parent widgets and stop at the first match. A dialog's
 * exec() blocks in a local event loop that done() ends, and since slots may free the dialog at
 * several points, QPointer checks guard the later member accesses.
 */
#include "ui/FormBase.h"

#include "foundation/QzFileUtils.h"
#include "data/QzDataHooks.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/AppBaseException.h"
#include "foundation/QzUtils.h"
#include "ui/QzUIScaleHelper.h"
#include "ui/QzUiApplication.h"
#include "ui/QzUiUtils.h"
#include "foundation/QzCallbackGuard.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QSizeGrip>
#include <QTimer>

#include <utility>

Q_LOGGING_CATEGORY(lcFormBase, "quire.ui.forms")

namespace {
// Answers null for a null owner and for one that is not a widget; the constructors then create a
// form without a parent.
QWidget* ownerWidget(QObject* owner)
{
    return qobject_cast<QWidget*>(owner);
}

// The search begins above the form, so a form that is itself a host is not its own answer.
INavigatableFormParent* navigatableParentOf(const QWidget* form)
{
    for (QWidget* w = form->parentWidget(); w; w = w->parentWidget())
        if (auto* p = dynamic_cast<INavigatableFormParent*>(w))
            return p;
    return nullptr;
}

/// The host goes back to the previous form; with the flag the form then closes and is freed.
void navigateBackThrough(INavigatableFormParent* host, QWidget* form, bool aCloseAndFree)
{
    // Navigation goes first, while the form still exists. The form is freed with deleteLater
    // because the caller may be one of its own methods, which must finish before the object goes.
    host->TryNavigateToPreviousFormInHistory();
    if (aCloseAndFree) {
        form->close();
        form->deleteLater();
    }
}
} // namespace

// --- TfrmBase --------------------------------------------------------------------------------

TfrmBase::TfrmBase(QObject* AOwner) : QWidget(ownerWidget(AOwner), ownerWidget(AOwner) ? Qt::Window : Qt::WindowFlags())
{
    FOwner = AOwner;
    FOneArgumentPath = true;
    init();
}

// An explicit aParent makes the form an embedded child without window flags. With only a widget as
// owner, the form is a separate window that the owner frees. With neither, it has no parent and Qt
// treats it as a top-level window.
TfrmBase::TfrmBase(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                   QWidget* aParent)
    : QWidget(aParent ? aParent : ownerWidget(AOwner),
              (aParent || !ownerWidget(AOwner)) ? Qt::WindowFlags() : Qt::Window)
{
    FOwner = AOwner;
    init();
    FAppCtx = aAppCtx;
    if (aParent)
        QzUiUtils::EmbedFormInParent(aParent, this);
    FMainTabs = std::move(aMainTabsFormIntf);
}

TfrmBase::~TfrmBase() = default;

void TfrmBase::init()
{
    // Virtual calls in a constructor stop at this class, so the name set here is TfrmBase for
    // descendants too, until one sets its own.
    setObjectName(QString::fromLatin1(metaObject()->className()));
    // A child widget does not paint its window colour by itself; without this the palette set
    // below would not show in an embedded form.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF2, 0xF2, 0xF2));
    setPalette(pal);
    resize(ScaleControlSize(661), ScaleControlSize(436));
}

void TfrmBase::AfterConstruction()
{
    // Injection comes before FormCreate so that the handler finds the context. An owner destroyed
    // meanwhile reads as null through the QPointer, and the step is skipped.
    if (FOneArgumentPath)
        if (auto* injector = dynamic_cast<IDependencyInjector*>(FOwner.data()))
            injector->InjectDependencies(this);
    FormCreate();
}

void TfrmBase::NavigatedTo(const QString& aParam, INavigatableForm* aPreviousForm)
{
    Q_UNUSED(aParam);
    Q_UNUSED(aPreviousForm);
    if (isHidden())
        show();
    raise();
}

void TfrmBase::NavigateBack(bool aCloseAndFree)
{
    // Without a host nothing happens, and the form stays open even when the flag is set.
    if (INavigatableFormParent* host = GetNavigatableFormParent())
        navigateBackThrough(host, this, aCloseAndFree);
}

// A form that can be cleared must override this; the message carries the class name of the actual
// object.
void TfrmBase::Clear()
{
    throw EAppBaseException(
        QStringLiteral("%1.Clear is not implemented").arg(QString::fromLatin1(metaObject()->className())));
}

void TfrmBase::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    Q_UNUSED(aScale);
    Q_UNUSED(aScaledFontSize);
    QFont f = font();
    // Only the base size counts here; the scale comes from the helper. Qt rejects point sizes of 0
    // or below, hence the lower bound of 1.
    f.setPointSize(qMax(1, ScaleFontSize(aBaseFontSize)));
    setFont(f);
}

int TfrmBase::ScaleFontSize(int aOriginalPoint) const
{
    return UIScaleHelper().ScaleFontSize(aOriginalPoint);
}

int TfrmBase::ScaleControlSize(int aOriginalSize, quint16 aMinSize) const
{
    // The minimum applies before the screen rate, so the result can be smaller than aMinSize: a
    // value held at 20 becomes 15 on a 96 ppi screen, as 20 * 96 / 130 is about 14.8.
    const int userScaled = UIScaleHelper().ScaleControlSize(aOriginalSize, aMinSize);
    return QzUiScale::RoundHalfEven(static_cast<float>(userScaled) * GetCurrentMonitorDpiVsDesignTimeDpiRate());
}

int TfrmBase::GetCurrentMonitorDpi()
{
    return QzUiUtils::ScreenPixelsPerInch();
}

float TfrmBase::GetCurrentMonitorDpiVsDesignTimeDpiRate()
{
    return QzUiUtils::ScreenFactor();
}

bool TfrmBase::IsModalForm() const
{
    return isModal() || QApplication::activeModalWidget() == this;
}

bool TfrmBase::IsAppMainDocFile(const QString& filePath) const
{
    return QzDataHooks::IsMainDocFileExt(QzFileUtils::ExtractFileExt(filePath));
}

void TfrmBase::OpenFileInEditorContainer(const QString& filePath, TFileViewMode viewMode, const QString& projectFolder,
                                         TWorkSpaceContext* ctx)
{
    IQzUiApplication& app = QzUiApp::Get();
    // Each ancestor is offered the file, nearest first, until one takes it; if none does, the call
    // ends without effect.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (app.TryOpenFileInContainer(w, filePath, viewMode, projectFolder, ctx, this))
            return;
}

TFileViewMode TfrmBase::GetEditorFileViewMode(TFileViewMode aDefault, bool aIncludeSelf) const
{
    IQzUiApplication& app = QzUiApp::Get();
    for (QWidget* w = aIncludeSelf ? const_cast<TfrmBase*>(this) : parentWidget(); w; w = w->parentWidget()) {
        // Reset on each pass, so a widget that answers false cannot leave a changed value for the
        // next one.
        TFileViewMode mode = aDefault;
        if (app.EditorFileViewModeOf(w, mode))
            return mode;
    }
    return aDefault;
}

INavigatableFormParent* TfrmBase::GetNavigatableFormParent() const
{
    return navigatableParentOf(this);
}

// --- TWorkspaceAwareMembers ------------------------------------------------------------------

void TWorkspaceAwareMembers::RegisterOnWorkspaceBus()
{
    // The answer is kept because unregister also runs from the destructor, where a descendant's
    // override is no longer reachable.
    FNeedsBus = NeedsWorkspaceEventBus();
    IQzUiApplication& app = QzUiApp::Get();
    if (FWorkspaceCtx && FNeedsBus && app.TakesPartOnWorkspaceBus(FForm)) {
        app.RegisterSubscriber(FWorkspaceCtx, FForm);
        FRegistered = true;
    }
}

void TWorkspaceAwareMembers::unregister(bool raise)
{
    // FRegistered is not part of this test, so a form that is closed and later destroyed calls
    // UnregisterSubscriber both times.
    if (!FNeedsBus || !FWorkspaceCtx)
        return;
    try {
        QzUiApp::Get().UnregisterSubscriber(FWorkspaceCtx, FForm);
        FRegistered = false;
    } catch (const EAppBaseException& e) {
        // From the destructor the class name reads TfrmWorkspaceAware, as the descendant's part is
        // already gone by then.
        const QString msg =
            QStringLiteral("%1: Error unregistering from WorkspaceCtx.EventBus. Original exception: %2: %3")
                .arg(QString::fromLatin1(FForm->metaObject()->className()), QStringLiteral("EAppBaseException"),
                     e.Message());
        // FormClose passes true and gets the exception; the destructor passes false, since an
        // exception leaving it would end the program.
        if (raise)
            throw EAppBaseException(msg);
        qCWarning(lcFormBase).noquote() << msg;
    }
}

void TWorkspaceAwareMembers::FormClose()
{
    unregister(true);
}

void TWorkspaceAwareMembers::FormCloseLogged()
{
    try {
        FormClose();
    } catch (const std::exception& ex) {
        // a Qt event handler must not throw: the failure goes to the log and the form still closes
        qCWarning(lcFormBase).noquote() << ex.what();
    }
}

void TWorkspaceAwareMembers::NavigateBackInWorkspace(bool aCloseAndFree)
{
    if (!FWorkspaceCtx)
        return;
    INavigatableFormParent* host = QzUiApp::Get().WorkspaceNavigationParent(FWorkspaceCtx);
    // Here a missing host is an error, unlike in TfrmBase::NavigateBack, which does nothing then.
    if (!host)
        throw EAppBaseException(QStringLiteral("Interface not supported: INavigatableFormParent"));
    navigateBackThrough(host, FForm, aCloseAndFree);
}

std::shared_ptr<TProjectDb> TWorkspaceAwareMembers::GetProjectDb(bool aEnsureLoaded) const
{
    // Null comes back for a missing workspace, application context, folder or manager, so callers
    // have to test the result.
    const QString folder = FWorkspaceCtx ? FWorkspaceCtx->ProjectFolder() : QString();
    if (!WorkspaceFormAppCtx() || folder.isEmpty())
        return nullptr;
    TProjectDbMgr* mgr = QzUiApp::Get().ProjectDbMgrOf(WorkspaceFormAppCtx());
    return mgr ? mgr->GetProjectDb(folder, aEnsureLoaded) : nullptr;
}

std::shared_ptr<TSQLProjectData> TWorkspaceAwareMembers::GetProjectData() const
{
    if (!FWorkspaceCtx || FWorkspaceCtx->ProjectFolder().isEmpty())
        return nullptr;
    TProjectDbMgr* mgr = QzUiApp::Get().ProjectDbMgrOf(WorkspaceFormAppCtx());
    return mgr ? mgr->GetCachedProjectData(FWorkspaceCtx->ProjectFolder(), true) : nullptr;
}

QString TWorkspaceAwareMembers::GetProjectFolder() const
{
    return FWorkspaceCtx ? FWorkspaceCtx->ProjectFolder() : QString();
}

QString TWorkspaceAwareMembers::GetWebsiteRootFolder() const
{
    return QzDataHooks::GetProjectWebsiteRootFolder(GetProjectFolder());
}

QString TWorkspaceAwareMembers::GetCurrentFilePath(bool aFallback) const
{
    if (!FWorkspaceCtx)
        return QString();
    QString path = FWorkspaceCtx->GetCurrentRealFile();
    // The last file stored for the project is used only when the workspace has no current file and
    // the caller allows the fallback.
    if (path.isEmpty() && aFallback)
        path = QzUiApp::Get().ReadProjectLastSelectedFile(WorkspaceFormAppCtx(), FWorkspaceCtx->ProjectFolder());
    return path;
}

TFileViewMode TWorkspaceAwareMembers::GetFolderViewMode() const
{
    if (!FWorkspaceCtx)
        return TFileViewMode::fvmUndefined;
    // The runtime mode wins unless it is undefined or fvmDocContent. Then the project's stored
    // mode is asked, with the outliner as its default. For example, fvmDocContent in a workspace
    // without project data gives fvmMajorColOutliner.
    const TFileViewMode mode = FWorkspaceCtx->RuntimeLastFolderViewMode();
    if (mode != TFileViewMode::fvmUndefined && mode != TFileViewMode::fvmDocContent)
        return mode;
    if (const auto data = GetProjectData())
        return data->GetValidLastFolderViewMode(TFileViewMode::fvmMajorColOutliner);
    return TFileViewMode::fvmMajorColOutliner;
}

// --- TfrmWorkspaceAware ----------------------------------------------------------------------

TfrmWorkspaceAware::TfrmWorkspaceAware(QObject* AOwner) : TfrmBase(AOwner), TWorkspaceAwareMembers(this, nullptr) {}

TfrmWorkspaceAware::TfrmWorkspaceAware(QObject* AOwner, TAppContext* aAppCtx,
                                       std::shared_ptr<IMainTabs> aMainTabsFormIntf, TWorkSpaceContext* aWorkspaceCtx,
                                       QWidget* aParent)
    : TfrmBase(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aParent), TWorkspaceAwareMembers(this, aWorkspaceCtx)
{}

TfrmWorkspaceAware::~TfrmWorkspaceAware()
{
    // Done here while the TfrmBase part is still alive, because the bus is handed the form's
    // widget pointer.
    UnregisterOnDestroy();
}

void TfrmWorkspaceAware::AfterConstruction()
{
    // The base goes first, so a workspace context set by the injector or in FormCreate is in place
    // when the registration looks for it.
    TfrmBase::AfterConstruction();
    RegisterOnWorkspaceBus();
}

void TfrmWorkspaceAware::closeEvent(QCloseEvent* e)
{
    FormCloseLogged();
    TfrmBase::closeEvent(e);
}

// --- TfrmBaseDialog --------------------------------------------------------------------------

TfrmBaseDialog::TfrmBaseDialog(QWidget* parent) : TfrmBaseDialog(nullptr, nullptr, nullptr, parent) {}

TfrmBaseDialog::TfrmBaseDialog(TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                               TWorkSpaceContext* aWorkspaceCtx, QWidget* parent)
    // The parent owns the dialog as its window's child window, never as an embedded pane.
    : TfrmWorkspaceAware(parent, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, nullptr)
{
    // Without a parent the base set no window flags; Qt::Dialog makes it a dialog window in either
    // case.
    setWindowFlags(windowFlags() | Qt::Dialog);
    setObjectName(QStringLiteral("frmBaseDialog"));
    setWindowTitle(QStringLiteral("frmBaseDialog"));
    // Laid out at the screen's resolution and the writer's own scale, as every form is.
    const float f = QzUiUtils::ScreenFactor();
    const float u = UIScaleHelper().UserCustomScale();
    resize(QzUiUtils::ScaleSizeByFactors(658, f, u), QzUiUtils::ScaleSizeByFactors(450, f, u));

    auto* lay = new QVBoxLayout(this);
    const int m = QzUiUtils::ScaleSizeByFactors(20, f, u);
    // No bottom margin, because the toolbar follows directly and brings its own height.
    lay->setContentsMargins(m, m, m, 0);
    pnlClient = new QScrollArea(this);
    pnlClient->setFrameShape(QFrame::NoFrame);
    pnlClient->setWidgetResizable(true);
    pnlClientBody = new QWidget(pnlClient);
    pnlClient->setWidget(pnlClientBody);
    lay->addWidget(pnlClient, 1);

    pnlToolbar = new QWidget(this);
    pnlToolbar->setFixedHeight(QzUiUtils::ScaleSizeByFactors(63, f, u));
    auto* tl = new QHBoxLayout(pnlToolbar);
    tl->setContentsMargins(QzUiUtils::ScaleSizeByFactors(10, f, u), QzUiUtils::ScaleSizeByFactors(5, f, u),
                           QzUiUtils::ScaleSizeByFactors(10, f, u), 0);
    tl->setSpacing(QzUiUtils::ScaleSizeByFactors(20, f, u));
    tl->addStretch(1);
    btnOK = new QPushButton(tr("&OK"), pnlToolbar);
    btnCancel = new QPushButton(tr("&Cancel"), pnlToolbar);
    for (QPushButton* b : {btnOK, btnCancel}) {
        b->setMinimumWidth(QzUiUtils::ScaleSizeByFactors(150, f, u));
        tl->addWidget(b);
    }
    // The form is no QDialog, so the flag does not bring Enter handling with it; keyPressEvent
    // looks it up.
    btnOK->setDefault(true);
    lay->addWidget(pnlToolbar);
    // The sizeable border's grip, in the corner as a platform dialog has it.
    FSizeGrip = new QSizeGrip(this);
    // The grip is in no layout, so it is sized by hand here and placed by resizeEvent.
    FSizeGrip->resize(FSizeGrip->sizeHint());
    connect(btnOK, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("FormBase"), [this] { done(1); }));
    // Cancel ends with 2, whereas Esc and the window's close button end with 0 through reject().
    // Code that tests for cancelling should compare with 1 rather than with one of these.
    connect(btnCancel, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("FormBase"), [this] { done(2); }));
    // Called from a constructor, this reaches the base version; a descendant's override is not run
    // here.
    PerformUserCustomScale(9, u, UIScaleHelper().FScaledFontSizeInPoint);
}

TfrmBaseDialog::~TfrmBaseDialog()
{
    // Lets a waiting exec() go on after the dialog is freed inside its loop; it then sees the null
    // QPointer and answers 0.
    if (FLoop)
        FLoop->exit();
}

void TfrmBaseDialog::AfterConstruction()
{
    // CreateForm and ShowDialog both call this, so a dialog made by the first and shown by the
    // second comes here twice; FormCreate must not run again.
    if (std::exchange(FConstructed, true))
        return;
    TfrmWorkspaceAware::AfterConstruction();
}

int TfrmBaseDialog::ShowDialog(TAppContext* aAppCtx, QWidget* aParentForm)
{
    // The context has to be set before AfterConstruction, whose FormCreate and bus registration
    // may use it.
    SetAppCtx(aAppCtx);
    AfterConstruction();
    QzUiUtils::PlaceModalForm(this, aParentForm, false);
    return exec();
}

int TfrmBaseDialog::exec()
{
    // A nested call would overwrite FLoop and leave the outer loop without a way to end, so it is
    // refused with -1.
    if (FLoop) {
        qCWarning(lcFormBase) << objectName() << "is shown modally already";
        return -1;
    }
    // Deleting on close is switched off while the loop runs, and exec() does the deletion itself
    // at the end.
    const bool deleteOnClose = testAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Qt applies a change of modality when the window is next shown, so this precedes show().
    if (windowModality() == Qt::NonModal)
        setWindowModality(Qt::ApplicationModal);
    FResult = 0;
    QPointer<TfrmBaseDialog> self(this);
    show();
    QEventLoop loop;
    // A handler that runs during show() may already have called done() or freed the dialog;
    // entering the loop then would wait for an end that has passed.
    if (self && isVisible()) {
        FLoop = &loop;
        loop.exec(QEventLoop::DialogExec);
    }
    if (!self)
        return 0;
    FLoop = nullptr;
    // Copied out first, because the member is gone after the delete below.
    const int r = FResult;
    if (deleteOnClose)
        delete this;
    return r;
}

void TfrmBaseDialog::done(int r)
{
    FormCloseLogged();
    QPointer<TfrmBaseDialog> self(this);
    FResult = r;
    hide();
    if (!self)
        return;
    // exit() only marks the loop as finished. When done() runs inside it, exec() resumes after
    // done() returns, so the signals below are delivered before the caller gets the result.
    if (FLoop)
        FLoop->exit();
    // Code 1 emits accepted and 0 emits rejected; the Cancel button's 2 emits finished alone.
    if (r == QDialog::Accepted)
        emit accepted();
    else if (r == QDialog::Rejected)
        emit rejected();
    // A slot of the signals above may have freed the dialog.
    if (self)
        emit finished(r);
}

void TfrmBaseDialog::closeEvent(QCloseEvent* e)
{
    if (isVisible()) {
        QPointer<TfrmBaseDialog> self(this);
        reject();
        // done() is virtual, and an override may refuse to hide the dialog; the close is then
        // ignored. Normally it is hidden or freed by now, and the event is accepted.
        if (self && isVisible())
            e->ignore();
        else
            e->accept();
        return;
    }
    FormCloseLogged();
    e->accept();
}

void TfrmBaseDialog::keyPressEvent(QKeyEvent* e)
{
    if (e->matches(QKeySequence::Cancel)) {
        reject();
        return;
    }
    const bool enter = e->key() == Qt::Key_Return || (e->key() == Qt::Key_Enter);
    // Qt marks the numeric pad's Enter with KeypadModifier; removing it lets that key count as a
    // plain Enter, while Ctrl+Enter or Shift+Enter goes to the base.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (enter && mods == Qt::NoModifier) {
        // The focused button answers Enter (Cancel stays Cancel); elsewhere the default button.
        QPushButton* target = qobject_cast<QPushButton*>(focusWidget());
        if (!target)
            for (QPushButton* b : findChildren<QPushButton*>())
                if (b->isDefault() && b->isVisible()) {
                    target = b;
                    break;
                }
        if (target) {
            // A disabled button is not clicked, yet the key is still consumed and does not travel
            // further.
            if (target->isEnabled())
                target->click();
            return;
        }
    }
    TfrmWorkspaceAware::keyPressEvent(e);
}

void TfrmBaseDialog::resizeEvent(QResizeEvent* e)
{
    TfrmWorkspaceAware::resizeEvent(e);
    if (FSizeGrip) {
        // Aligns the two bottom right corners: in a 658 by 450 dialog a 16 by 16 grip moves to
        // (657 - 15, 449 - 15), that is (642, 434). It is then raised, or the toolbar could cover
        // it.
        FSizeGrip->move(rect().bottomRight() - FSizeGrip->rect().bottomRight());
        FSizeGrip->raise();
    }
}

void TfrmBaseDialog::showEvent(QShowEvent* e)
{
    // Shown without a place of its own (exec() without ShowDialog): over the middle of its
    // parent's window, as a platform dialog is.
    if (!testAttribute(Qt::WA_Moved) && parentWidget()) {
        const QRect over = parentWidget()->window()->frameGeometry();
        // For a parent frame of 1000 by 800 at the origin, the centre is (499, 399), so a 600 by
        // 400 dialog lands at (199, 199).
        move(over.center() - QPoint(width() / 2, height() / 2));
        // move() sets this attribute; clearing it makes the next show centre the dialog again,
        // over wherever the parent is by then.
        setAttribute(Qt::WA_Moved, false);
    }
    TfrmWorkspaceAware::showEvent(e);
}
