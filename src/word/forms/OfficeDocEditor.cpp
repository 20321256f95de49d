#include "word/forms/OfficeDocEditor.h"
#include "word/forms/XWindowTree.h"

#include "foundation/QzCallbackGuard.h"

#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppCommonTypes.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/IMainTabs.h"
#include "app/AppLang.h"
#include "app/QzEventBus.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "docx/DocxPackage.h"
#include "foundation/AppBaseException.h"
#include "foundation/QzIdledAction.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzFileUtils.h"
#include "ui/QzUiUtils.h"
#include "ui/QzEventThrottlingU.h"
#include "ui/QzFlashMessagePanelFormU.h"
#include "workspace/IWorkspace.h"
#include "word/MSWordDataModule.h"
#include "word/MsWordRelatedAppUtils.h"
#include "office/OfficeDocument.h"
#include "office/OfficeFileConverters.h"
#include "office/OfficeInstance.h"
#include "office/OfficeKeyboard.h"
#include "office/OfficeLockFiles.h"
#include "office/QzOLEUtils.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QMouseEvent>
#include <QWindow>
#include <QPushButton>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

/// Gives `w` an X window of its own, and no other widget one. Qt otherwise makes every sibling of a
/// native widget native too, and each of those its ancestors and their siblings, up to the program's
/// window: the left pane, the toolbar and the views around the tab all get X windows at once. Each is
/// mapped before anything is drawn in it, showing what was on the screen where it first stood, and
/// stays so while the office loads the document on this thread: the old outline was seen over the
/// left pane and the toolbar, and cards over the office's toolbar, for as long as the load took.
void MakeOwnNativeWindow(QWidget* w)
{
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    // in this order: the native window is made as soon as the attribute is set on a created widget
    w->setAttribute(Qt::WA_DontCreateNativeAncestors);
    w->setAttribute(Qt::WA_NativeWindow);
}

/// The documents in the middle of their open: the keys the office drops for a document meanwhile
/// go nowhere (the writer cannot see where they would go), not to the program.
std::atomic<int> gDocsOpening{0};

/// Starts watching the writer's presses and the focus for the keyboard beside the office (once).
void WatchWriterPresses();
/// The presses of the writer on the program's own windows so far (the office's are not among them).
quint64 WriterPresses();

} // namespace

TfrmBaseOfficeDocEditor::TfrmBaseOfficeDocEditor(QObject* AOwner, TAppContext* aAppCtx,
                                                 std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                 TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseFileEditor(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    pnlClient = new QWidget(pnlBody);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    // The office's window becomes a child of this one: it needs an X window of its own.
    MakeOwnNativeWindow(pnlClient);
    pnlClient->installEventFilter(this);
    lblNotice = new QLabel(pnlBody);
    lblNotice->setWordWrap(true);
    lblNotice->hide();
    lblDetached = new QLabel(pnlBody);
    lblDetached->setAlignment(Qt::AlignCenter);
    lblDetached->setWordWrap(true);
    lblDetached->hide();
    auto* layout = qobject_cast<QVBoxLayout*>(pnlBody->layout());
    if (!layout) {
        layout = new QVBoxLayout(pnlBody);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    pnlExternal = new QWidget(pnlBody);
    pnlExternal->setObjectName(QStringLiteral("pnlExternal"));
    auto* external = new QVBoxLayout(pnlExternal);
    lblExternalDocName = new QLabel(pnlExternal);
    lblExternalDocName->setAlignment(Qt::AlignCenter);
    lblExternalDocName->setWordWrap(true);
    QFont big = lblExternalDocName->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    lblExternalDocName->setFont(big);
    auto* buttons = new QHBoxLayout();
    btnBringToFront = new QPushButton(QStringLiteral("Bring to front"), pnlExternal);
    btnCloseExternal = new QPushButton(QStringLiteral("Close"), pnlExternal);
    buttons->addStretch(1);
    buttons->addWidget(btnBringToFront);
    buttons->addWidget(btnCloseExternal);
    buttons->addStretch(1);
    external->addStretch(1);
    external->addWidget(lblExternalDocName);
    external->addSpacing(lblExternalDocName->fontMetrics().height());
    external->addLayout(buttons);
    external->addStretch(2);
    pnlExternal->hide();
    connect(btnBringToFront, &QPushButton::clicked, this, &TfrmBaseOfficeDocEditor::BringDocWindowToFront);
    connect(btnCloseExternal, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("OfficeDocEditor"), [this] {
                // After the click is delivered: closing the tab frees this editor and the button.
                QzCallbackGuard::Later(this, QStringLiteral("OfficeDocEditor"), [this] {
                    if (auto tabs = MainTabsFormIntf())
                        tabs->CloseEditorTab(this);
                    else
                        CloseFile(true, false);
                });
            }));
    layout->addWidget(lblNotice);
    layout->addWidget(pnlClient, 1);
    layout->addWidget(pnlExternal, 1);
    layout->addWidget(lblDetached, 1);

    // Resizes come in bursts while the user drags: the first is followed at once, then at most one
    // per interval, the last of a burst at its end. Each move is one call into the office.
    FResizeThrottle = new TEventThrottling(
        this, [this](QObject*) { FormResizeHandler(); }, ResizeThrottleMs);
    FPositionTimer = new QTimer(this);
    FPositionTimer->setInterval(PositionCheckMs);
    connect(FPositionTimer, &QTimer::timeout, this, &TfrmBaseOfficeDocEditor::EnsureDocWindowPosition);
    FOpeningTimer = new QTimer(this);
    FOpeningTimer->setSingleShot(true);
    connect(FOpeningTimer, &QTimer::timeout, this,
            QzCallbackGuard::Guard(QStringLiteral("OfficeDocEditor"), [this] { EndOpening(FFocusWhenOpened); }));

    if (TAppContext* ctx = AppCtx(); ctx && ctx->GlobalEventBus) {
        QPointer<TfrmBaseOfficeDocEditor> self(this);
        const QString cls = QString::fromLatin1(metaObject()->className());
        FSubscriptions += ctx->GlobalEventBus->Subscribe<TEventAutoSaveProject>(
            this,
            [self](TEventAutoSaveProject& e) {
                if (self)
                    self->OnAutoSaveProject(e);
            },
            TThreadMode::Main, cls);
        FSubscriptions += ctx->GlobalEventBus->Subscribe<TEventBeforeMSWordDocClose>(
            this,
            [self](TEventBeforeMSWordDocClose& e) {
                if (!self || !self->FOfficeDoc || !QzFileUtils::PathsEqual(e.DocFullName, self->GetFilePath()))
                    return;
                // The event comes late, and by path: it may be the close of an earlier document of
                // this file (the pane closed it and opened it again at once). This one still answers.
                if (self->OfficeDocAnswers())
                    return;
                self->DetachClosedDoc();
                // A tab without its document is of no use: it is asked to go, a moment later, when
                // the office is done closing. Not while the program ends: every tab goes anyway.
                if (AppGlobals::IsAppClosing())
                    return;
                const QString path = e.DocFullName;
                QTimer::singleShot(EnsureTabClosedDelayMs, self.data(),
                                   QzCallbackGuard::Guard(QStringLiteral("OfficeDocEditor"), [self, path] {
                                       if (self)
                                           self->PostEnsureDocTabIsClosed(path);
                                   }));
            },
            TThreadMode::Main, cls);
    }
}

TfrmBaseOfficeDocEditor::~TfrmBaseOfficeDocEditor()
{
    FSubscriptions.Clear();
    if (FOpening)
        --gDocsOpening;
    if (FOpeningCursor)
        QGuiApplication::restoreOverrideCursor();
    // A tab that goes without CloseFile (the program ending) leaves the document to the office's own
    // recovery rather than closing it unsaved under the user.
    if (FOfficeDoc) {
        FOfficeDoc->SetCloseRequestHandler({});
        try {
            if (FOfficeDoc->IsOpen() && !FOfficeDoc->IsModified())
                FOfficeDoc->Close();
        } catch (...) {}
    }
}

bool TfrmBaseOfficeDocEditor::OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen,
                                       bool aFocusEditor, const QString& AExtraParam, TFileViewMode aFileOpenMode)
{
    if (FOfficeDoc)
        return false; // one document per tab
    // The office would take an encrypted package for a damaged one and ask, round after round,
    // whether to repair it, then show nothing.
    if (TDocxPackage::IsEncryptedPackage(aDocPath))
        throw EOfficeDocPasswordProtected(AppLang::FillPercentPlaceholders(
            AppLang::Translate(QStringLiteral("lngOfficeDocPasswordProtected"),
                               QStringLiteral("% is protected by a password and cannot be opened here. Remove its "
                                              "password in the program it was protected with, then open it here "
                                              "again.")),
            {QFileInfo(aDocPath).fileName()}));
    // the bases only record the path (and answer false: they open nothing themselves)
    TfrmBaseFileEditor::OpenFile(aDocPath, AProjectFolder, aForceReopen, aFocusEditor, AExtraParam, aFileOpenMode);
    BeginOpening(QFileInfo(aDocPath).fileName());
    try {
        // The office may ask the writer something while it opens the document (a document in use
        // by someone else, a file to repair): its question is kept in front until the open returns.
        const std::shared_ptr<IApp> app = AppCtx() ? AppCtx()->App : nullptr;
        const TOfficeDialogWatcherStart watching =
            app ? app->StartThreadToBringAnyHiddenOfficeDialogsToFront() : TOfficeDialogWatcherStart();
        FOfficeDoc = DoOpenOfficeDoc(QFileInfo(aDocPath).absoluteFilePath());
    } catch (const std::exception& e) {
        EndOpening(false);
        // The user is told why and gets the file in the file manager, to open it there.
        QzAppHooks::MsgBoxErr(
            AppGlobals::ReplaceAppNamePlaceholder(AppLang::Translate(
                QStringLiteral("lngOfficeDocOpenError"),
                QStringLiteral("Error opening Office document inside {{AppName}}, will now open in in "
                               "the file manager,\r\nplease try open it there, fix the problem and go "
                               "back here to try again.")))
            + QStringLiteral("\n\n") + QString::fromUtf8(e.what()));
        if (AppCtx() && AppCtx()->Sys)
            AppCtx()->Sys->SelectFileInShellExplorer(QFileInfo(aDocPath).absoluteFilePath());
        return false;
    }
    if (!FOfficeDoc) {
        EndOpening(false);
        return false;
    }
    TakeCloseRequests();
    ShowDocPlace(FEmbedded, QFileInfo(aDocPath).fileName());
    if (FEmbedded)
        FPositionTimer->start();
    AfterDocWindowEmbedded();
    RepositionDocWindow(false);
    FFocusWhenOpened = FFocusWhenOpened || aFocusEditor;
    HoldInputFor(SettleAfterOpenMs);
    return true;
}

bool TfrmBaseOfficeDocEditor::HandleFileOpenException(const std::exception& aExp)
{
    if (!dynamic_cast<const EOfficeDocPasswordProtected*>(&aExp))
        return TfrmBaseFileEditor::HandleFileOpenException(aExp);
    QzAppHooks::MsgBoxErr(QString::fromUtf8(aExp.what()));
    return true;
}

void TfrmBaseOfficeDocEditor::BeginOpening(const QString& docName)
{
    if (!std::exchange(FOpening, true))
        ++gDocsOpening;
    FFocusWhenOpened = false;
    // The office gives the document the input focus as it shows it: the document gets the keys
    // only when the program gives them to it (the focus asked for with the open) or the writer
    // clicks into it, not from that.
    if (CanEmbedOfficeWindows()) {
        WatchWriterPresses();
        OfficeKeyboard::SetHeldByProgram(true);
    }
    FPressesAtOpen = WriterPresses();
    FOpeningTimer->stop();
    if (!FOpeningCursor) {
        // Pushed, and popped once when the hold ends: a busy cursor of the caller's stays theirs.
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        FOpeningCursor = true;
    }
    if (!FOpeningPanel) {
        // Placed by FitOpeningPanel: centred, clear of another panel shown over the tab.
        FOpeningPanel = new TQzFlashMessagePanel(this, this, TMessagePosition::mpUndefined);
        // A window of its own beside the office's, so that it shows above it.
        MakeOwnNativeWindow(FOpeningPanel);
        FOpeningPanel->PerformUserCustomScale(13, float(GetCurrentMonitorDpiVsDesignTimeDpiRate()), 1.0f);
        FOpeningPanelWidth = FOpeningPanel->width();
    }
    FitOpeningPanel();
    const QString text = AppLang::FillPercentPlaceholders(
        AppLang::Translate(QStringLiteral("lngOpeningDocWait"), QStringLiteral("Opening %, please wait...")),
        {docName});
    // The busy cursor is this tab's own (above): the panel leaves the cursor alone.
    FOpeningPanel->ShowFlashMessage(text.toHtmlEscaped(), true, TMessageIconType::mitPreloader, false);
}

void TfrmBaseOfficeDocEditor::FitOpeningPanel()
{
    // Its window of its own is not cut to the tab's bounds as a plain widget is: wider than the tab,
    // it would be drawn over the panes beside it.
    FOpeningPanel->resize(qMin(FOpeningPanelWidth, width()), FOpeningPanel->height());
    QzUiUtils::CenterControlInParent(FOpeningPanel, 0);
    // A panel shown over a view that holds this editor (the project tab's "Loading project" while
    // it opens at this document) keeps its place: this one stands below it, or above it where the
    // editor has no room below, and the other stays in front of the office's window.
    for (QWidget* holder = parentWidget(); holder; holder = holder->parentWidget())
        for (auto* other : holder->findChildren<TQzFlashMessagePanel*>(Qt::FindDirectChildrenOnly)) {
            if (other == FOpeningPanel || !other->isVisible() || other->isAncestorOf(this))
                continue;
            const QRect taken(mapFrom(holder, other->pos()), other->size()); // a child of the holder
            QRect mine = FOpeningPanel->geometry();
            if (!taken.intersects(mine))
                continue;
            const int gap = 8;
            if (taken.bottom() + gap + mine.height() < height())
                mine.moveTop(taken.bottom() + 1 + gap);
            else
                mine.moveTop(qMax(0, taken.top() - gap - mine.height()));
            FOpeningPanel->move(mine.topLeft());
            // Drawn again at once: the office's load holds this thread, and a window brought
            // forward shows nothing until it is drawn.
            other->raise();
            other->repaint();
        }
}

void TfrmBaseOfficeDocEditor::HoldInputFor(int ms)
{
    if (!FOpening)
        return;
    FOpeningTimer->start(qMax(0, ms));
}

void TfrmBaseOfficeDocEditor::EndOpening(bool aFocus)
{
    const bool wasOpening = std::exchange(FOpening, false);
    if (wasOpening)
        --gDocsOpening;
    FOpeningTimer->stop();
    FFocusWhenOpened = false;
    if (FOpeningPanel)
        FOpeningPanel->hide();
    if (std::exchange(FOpeningCursor, false))
        QGuiApplication::restoreOverrideCursor();
    if (!wasOpening || !FOfficeDoc)
        return;
    try {
        if (FOfficeDoc->IsOpen())
            FOfficeDoc->SetInputEnabled(true);
    } catch (const std::exception& e) {
        qWarning().noquote()
            << QStringLiteral("The document's window did not take input again: %1").arg(QString::fromUtf8(e.what()));
    }
    // The focus asked for with the open is not given when the writer has pressed into the program's
    // window meanwhile (a field, a button): the keys go where the writer went, not into the document.
    if (aFocus && WriterPresses() == FPressesAtOpen)
        FocusEditor();
}

bool TfrmBaseOfficeDocEditor::CloseFile(bool aSave, bool aAllowDelayedClosing)
{
    FPositionTimer->stop();
    EndOpening(false);
    if (!FOfficeDoc)
        return true;
    if (!FOfficeDoc->IsOpen()) {
        FOfficeDoc.reset();
        return true;
    }
    // where the user was is taken before the save, while the document is as they left it
    BeforeOfficeDocClosed();
    return DoCloseOfficeDoc(aSave, aAllowDelayedClosing);
}

bool TfrmBaseOfficeDocEditor::DoCloseOfficeDoc(bool aSave, bool aAllowDelayedClosing)
{
    Q_UNUSED(aAllowDelayedClosing); // the delay is decided by ShouldDelayClose
    if (aSave) {
        try {
            if (FOfficeDoc->IsModified()) {
                if (!HoldSaveOfDeletedFile()) {
                    FOfficeDoc->Store();
                    // The close of the window saves here, and the program may end right after.
                    if (dmMSWord)
                        dmMSWord->DocumentSavedHere(FOfficeDoc->FilePath());
                } else if (FOfficeDoc->IsModified() && !AppGlobals::IsAppClosing()) {
                    // Deleted by another program: the tab stays until the writer says what becomes
                    // of it. (While the program ends the writer was asked already, and said No.)
                    FPositionTimer->start();
                    return false;
                }
            }
        } catch (const std::exception& e) {
            if (DropDocOfEndedOffice())
                return true; // nothing left to save or close
            QzAppHooks::MsgBoxErr(
                QStringLiteral("Saving %1 failed: %2").arg(GetFilePath(), QString::fromUtf8(e.what())));
            FPositionTimer->start();
            return false;
        }
    }
    const bool delayed = !AppGlobals::IsAppClosing() && ShouldDelayClose();
    if (!delayed) {
        // closed here, so that a failure keeps the tab and the user hears of it
        try {
            FOfficeDoc->Close();
        } catch (const std::exception& e) {
            QzAppHooks::MsgBoxErr(
                QStringLiteral("Closing %1 failed: %2").arg(GetFilePath(), QString::fromUtf8(e.what())));
            FPositionTimer->start();
            return false;
        }
        FOfficeDoc.reset();
        return true;
    }
    DelayedCloseOfficeDoc(true);
    return true;
}

bool TfrmBaseOfficeDocEditor::ShouldDelayClose() const
{
    if (!TAppUtils::IsOneDriveOfficeSyncIntegrationEnabled() || !AppCtx() || !AppCtx()->ProjectDbMgr
        || GetProjectFolder().isEmpty())
        return false;
    try {
        const auto data = AppCtx()->ProjectDbMgr->GetCachedProjectData(GetProjectFolder(), false);
        return data && data->IsOfficeProjectStoredInOneDrive;
    } catch (const std::exception&) {
        return false; // closing at once is always safe
    }
}

void TfrmBaseOfficeDocEditor::DelayedCloseOfficeDoc(bool delayed)
{
    std::shared_ptr<TOfficeDocument> doc = std::exchange(FOfficeDoc, nullptr);
    if (!doc)
        return;
    try {
        doc->SetWindowVisible(false);
    } catch (const std::exception&) {}
    const QString path = GetFilePath();
    auto close = [doc, path] {
        QzUiUtils::TScopedBusyCursor busy;
        try {
            doc->Close();
        } catch (const std::exception& e) {
            busy.Restore(); // the box is no wait
            QzAppHooks::MsgBoxErr(QStringLiteral("Closing %1 failed: %2").arg(path, QString::fromUtf8(e.what())));
        }
    };
    if (delayed)
        QzIdledAction::QueueIdleAction(close);
    else
        close();
}

void TfrmBaseOfficeDocEditor::ShowDocPlace(bool embedded, const QString& docName)
{
    pnlClient->setVisible(embedded);
    pnlExternal->setVisible(!embedded);
    const QString office = GetOfficeAppDisplayName().isEmpty() ? QStringLiteral("office") : GetOfficeAppDisplayName();
    lblExternalDocName->setText(QStringLiteral("%1\n\nis open in its own %2 window.").arg(docName, office));
}

bool XWindowTree::IsBelow(xcb_connection_t* c, std::uint32_t w, std::uint32_t top)
{
    return HasAncestor(c, w, [top](std::uint32_t a) { return a == top; });
}

bool XWindowTree::HasAncestor(xcb_connection_t* c, std::uint32_t w, const std::function<bool(std::uint32_t)>& isIt)
{
    for (int depth = 0; w != xcb_window_t(XCB_NONE) && depth < 64; ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!tree)
            return false;
        const xcb_window_t parent = tree->parent;
        const xcb_window_t root = tree->root;
        std::free(tree);
        if (parent != xcb_window_t(XCB_NONE) && isIt(parent))
            return true;
        if (parent == root || parent == xcb_window_t(XCB_NONE))
            return false;
        w = parent;
    }
    return false;
}

namespace {

/// An office frame inside one of our windows takes the keyboard for itself: its X window gets the
/// input focus when it is clicked or loads a document. Qt does not see that happen (the focus only
/// went further down inside our window, which stays active for it) and so never takes it back; asking
/// Qt to activate our window changes nothing when it holds that window for active already. Worse,
/// the office goes on taking the keys for its document even once our window holds the X focus with
/// the pointer over our own widget. So whenever one of our widgets is pressed, or a window of ours
/// takes the focus from another (a dialog): the documents are told to drop every key until the writer
/// clicks into one of them again (`OfficeKeyboard`), and where the X focus is inside one of our
/// windows but on none of our own X windows (that is, on the office's), it is moved to our window
/// explicitly, so that the keys come to us.
///
/// The X focus stays where the office took it otherwise (after an open that does not give the
/// document the keyboard, say): the keys typed there reach the office alone, whose documents drop
/// them while the program holds the keyboard and hand them here. Each is given to the widget that has
/// Qt's keyboard as a key typed there, its shortcuts and actions included. While one of our own X
/// windows has the focus, the office gets its copy of each key too, and drops it, but Qt has the key
/// itself: that copy goes nowhere.
class TKeyboardBackFromOffice : public QObject
{
public:
    static void Install()
    {
        if (FInst || !qApp)
            return;
        FInst = new TKeyboardBackFromOffice(qApp);
        qApp->installEventFilter(FInst);
        QObject::connect(qApp, &QApplication::focusChanged, FInst,
                         QzCallbackGuard::Guard(QStringLiteral("TKeyboardBackFromOffice"),
                                                [](QWidget* old, QWidget* now) { FInst->FocusTaken(old, now); }));
        // The X windows of our connection, and one of our own to ask the X server where its focus
        // is from the office's threads (Qt's ends before this object does).
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* ours = x11 ? x11->connection() : nullptr;
        if (!ours)
            return; // no office window lives inside ours
        FOurIds = xcb_get_setup(ours)->resource_id_base;
        FOurIdMask = xcb_get_setup(ours)->resource_id_mask;
        FFocusConnection = xcb_connect(nullptr, nullptr);
        // On the office's threads: the key is queued to this thread, in the order of typing.
        OfficeKeyboard::SetProgramKeyReceiver([](const OfficeKeyboard::TProgramKey& key) {
            if (gDocsOpening.load() > 0 || !OfficeHasTheXFocus())
                return;
            QMetaObject::invokeMethod(FInst,
                                      QzCallbackGuard::Guard(QStringLiteral("TKeyboardBackFromOffice"),
                                                             [key] {
                                                                 if (FInst)
                                                                     FInst->Deliver(key);
                                                             }),
                                      Qt::QueuedConnection);
        });
        OfficeKeyboard::SetDocumentFocusProbe([] { return DocumentHasTheXFocus(); });
    }

    ~TKeyboardBackFromOffice() override
    {
        // no key is queued to this object once it goes (the receiver waits for a call in progress)
        OfficeKeyboard::SetProgramKeyReceiver({});
        OfficeKeyboard::SetDocumentFocusProbe({});
        if (FFocusConnection)
            xcb_disconnect(std::exchange(FFocusConnection, nullptr));
        FInst = nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Why the caret moved last: sent before the application says where it went.
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            FFocusInWidget = static_cast<QWidget*>(watched);
            FFocusInReason = static_cast<QFocusEvent*>(event)->reason();
        }
        // Once per press: a press that a widget ignores is offered to its parents too. The press is
        // taken where it first arrives, at our X window, since a widget may hand it on re-sent.
        if (event->type() == QEvent::MouseButtonPress && event->spontaneous()) {
            const auto* me = static_cast<QMouseEvent*>(event);
            QWidget* target = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
            if (auto* win = qobject_cast<QWindow*>(watched)) {
                while (win->parent())
                    win = win->parent();
                for (QWidget* t : QApplication::topLevelWidgets())
                    if (t->windowHandle() == win)
                        target = t;
            }
            if (target && me->timestamp() != FLastPress) {
                FLastPress = me->timestamp();
                if (QWidget* top = OurKeyboardWindow(target)) {
                    ++FPresses;
                    top->windowHandle()->requestActivate(); // another program's window may have had it
                    // The documents had the keyboard: the caret Qt still keeps in one of our fields
                    // (where the writer typed before clicking into a document) is stale and shown
                    // nowhere. It goes, so that a press on a button keeps the keys from that field;
                    // a press on a field gives the caret to it afresh.
                    if (!OfficeKeyboard::IsHeldByProgram())
                        if (QWidget* stale = QApplication::focusWidget(); stale && stale->window() == top)
                            stale->clearFocus();
                    OfficeKeyboard::SetHeldByProgram(true);
                    TakeKeyboardFromOffice(top);
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

public:
    /// How many presses of the writer on the program's own windows the filter has seen.
    static quint64 Presses() { return FPresses; }

private:
    using QObject::QObject;

    /// The window whose X window is to get the keys typed for `w`; null for a menu, a drop-down or a
    /// tooltip, which keep the keyboard through their grab (focus given to one would fall to the
    /// screen when it closes).
    static QWidget* OurKeyboardWindow(QWidget* w)
    {
        QWidget* top = w ? w->window() : nullptr;
        const Qt::WindowType type = top ? top->windowType() : Qt::Widget;
        return (type == Qt::Window || type == Qt::Dialog) && top->windowHandle() ? top : nullptr;
    }

    void FocusTaken(QWidget* old, QWidget* now)
    {
        // A window of ours taking the focus from another one (a dialog opening or closing), or the
        // caret put into one of our text boxes (the find box shown by its command): what is typed
        // next is meant for it. Other moves inside one window are the writer's Tab or shortcut,
        // which reach us only while we hold the keyboard already, or the program's own, which must
        // not take the keyboard from the document.
        if (!now)
            return;
        const bool textBox =
            qobject_cast<QLineEdit*>(now) || qobject_cast<QTextEdit*>(now) || qobject_cast<QPlainTextEdit*>(now);
        if (!old) {
            // No widget had the caret: the window was not active for Qt (under a window manager the
            // document's window inside ours takes the window's focus). A text box given the caret
            // now by a command takes the keys; the caret given back as the window becomes active
            // again does not (that happens when the writer clicks into the document too).
            const bool activation = now == FFocusInWidget && FFocusInReason == Qt::ActiveWindowFocusReason;
            if (!textBox || activation)
                return;
        } else if (old->window() == now->window() && !textBox) {
            return;
        }
        // The editor's own place stands for the document: focus given there is the document's.
        for (QWidget* w = now; w; w = w->parentWidget())
            if (auto* editor = qobject_cast<TfrmBaseOfficeDocEditor*>(w)) {
                if (now == editor || now == editor->pnlClient)
                    return;
                break;
            }
        if (QWidget* top = OurKeyboardWindow(now)) {
            OfficeKeyboard::SetHeldByProgram(true);
            TakeKeyboardFromOffice(top);
        }
    }

    /// A key the documents dropped, given where Qt gives a key typed into our window: the widget that
    /// grabs the keyboard, an open menu or drop-down, or the widget with the caret; nowhere without
    /// one. Sent as a key that is not the window system's, which Qt offers to the shortcuts first.
    void Deliver(const OfficeKeyboard::TProgramKey& key)
    {
        // A press of the key pressed last and not released yet repeats it: the office names no
        // repeat, it only repeats the press of the key held down. (It names a release without the
        // modifiers that were down, so a release may name another key than its press.)
        const bool repeat = key.Press && key.Key != 0 && key.Key == FDownKey;
        FDownKey = key.Press ? key.Key : 0;
        QWidget* target = QWidget::keyboardGrabber();
        if (QWidget* popup = QApplication::activePopupWidget(); !target && popup)
            target = popup->focusWidget() ? popup->focusWidget() : popup;
        if (!target)
            target = QApplication::focusWidget();
        if (!target || key.Key == 0)
            return;
        QKeyEvent event(key.Press ? QEvent::KeyPress : QEvent::KeyRelease, key.Key, key.Modifiers, key.Text, repeat);
        QCoreApplication::sendEvent(target, &event);
    }

    /// Whether the X input focus is on a window that is not one of ours (the office's inside ours,
    /// where the office alone gets the keys). Any thread.
    static bool OfficeHasTheXFocus() { return OthersXFocus() != xcb_window_t(XCB_NONE); }

    /// Whether the X input focus is on a window of the office inside one of ours: a shown
    /// document's. Any thread.
    static bool DocumentHasTheXFocus()
    {
        const xcb_window_t focus = OthersXFocus();
        return focus != xcb_window_t(XCB_NONE) && XWindowTree::HasAncestor(FFocusConnection, focus, IsOurs);
    }

    static bool IsOurs(xcb_window_t w) { return (w & ~FOurIdMask) == FOurIds; }

    /// The window with the X input focus when it is not one of ours; none otherwise. Any thread.
    static xcb_window_t OthersXFocus()
    {
        xcb_connection_t* c = FFocusConnection;
        if (!c || xcb_connection_has_error(c))
            return XCB_NONE;
        xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_NONE);
        std::free(reply);
        if (focus == xcb_window_t(XCB_NONE) || focus == xcb_window_t(XCB_INPUT_FOCUS_POINTER_ROOT) || IsOurs(focus))
            return XCB_NONE;
        return focus;
    }

    static void TakeKeyboardFromOffice(QWidget* top)
    {
        auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        xcb_connection_t* c = x11 ? x11->connection() : nullptr;
        if (!c || !top->isVisible())
            return;
        xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_NONE);
        std::free(reply);
        if (focus == xcb_window_t(XCB_NONE) || focus == xcb_window_t(XCB_INPUT_FOCUS_POINTER_ROOT))
            return;
        bool insideOurs = false;
        for (QWindow* w : QGuiApplication::allWindows()) {
            if (!w->handle())
                continue;
            const auto id = xcb_window_t(w->winId());
            if (id == focus)
                return; // one of our own X windows has it: Qt's business
            if (!insideOurs && w->isTopLevel() && w->isVisible())
                insideOurs = XWindowTree::IsBelow(c, focus, id);
        }
        if (!insideOurs)
            return; // another program or the window manager has it
        // The current time: the office may have taken the focus with a time later than any event
        // this program has seen.
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(top->windowHandle()->winId()), XCB_CURRENT_TIME);
        xcb_flush(c);
    }

    static inline TKeyboardBackFromOffice* FInst = nullptr;
    static inline xcb_connection_t* FFocusConnection = nullptr;
    static inline std::uint32_t FOurIds = 0, FOurIdMask = 0;
    quint64 FLastPress = 0;
    int FDownKey = 0;
    QPointer<QWidget> FFocusInWidget;
    Qt::FocusReason FFocusInReason = Qt::OtherFocusReason;
    static inline quint64 FPresses = 0;
};

void WatchWriterPresses()
{
    TKeyboardBackFromOffice::Install();
}

quint64 WriterPresses()
{
    return TKeyboardBackFromOffice::Presses();
}

} // namespace

void TfrmBaseOfficeDocEditor::SetEmbedded(bool embedded)
{
    FEmbedded = embedded;
    if (embedded)
        TKeyboardBackFromOffice::Install();
}

bool TfrmBaseOfficeDocEditor::CanEmbedOfficeWindows()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

void TfrmBaseOfficeDocEditor::BringDocWindowToFront()
{
    if (!FOfficeDoc || !FOfficeDoc->IsOpen())
        return;
    try {
        FOfficeDoc->BringToFront();
    } catch (const std::exception&) {
        // the office went away; the next use of the document says so
    }
}

bool TfrmBaseOfficeDocEditor::SaveFile(bool aForce)
{
    if (!FOfficeDoc || !FOfficeDoc->IsOpen())
        return false;
    try {
        if (!aForce && !FOfficeDoc->IsModified())
            return false; // nothing to save
        if (HoldSaveOfDeletedFile())
            return !FOfficeDoc->IsModified(); // written again here as the writer chose, or held
        FOfficeDoc->Store();
        // Counted now: a close of the window saves here too, and the program may end right after.
        if (dmMSWord)
            dmMSWord->DocumentSavedHere(FOfficeDoc->FilePath());
        return true;
    } catch (const std::exception& e) {
        if (!DropDocOfEndedOffice())
            QzAppHooks::MsgBoxErr(
                QStringLiteral("Saving %1 failed: %2").arg(GetFilePath(), QString::fromUtf8(e.what())));
        return false;
    }
}

namespace {
/// The office's filter that saves a file of the path's extension. Raises when there is none.
const TOfficeFileConverter& SaveConverterFor(const QString& path)
{
    const TOfficeFileConverter* converter = OfficeFileConverters::FindByExtension(QFileInfo(path).suffix(), true);
    if (!converter)
        throw EAppBaseException(QStringLiteral("No filter saves ") + QFileInfo(path).suffix());
    return *converter;
}
} // namespace

bool TfrmBaseOfficeDocEditor::WriteDeletedFileAgain()
{
    if (!FOfficeDoc || !FOfficeDoc->IsOpen())
        return false;
    const QString path = GetFilePath();
    const QString aside = path + QStringLiteral(".tmp");
    try {
        // Written as a copy beside it and then given its name: the office's own save (or save-as)
        // of a file deleted under it never comes back. The document stays bound to the path.
        const TOfficeFileConverter& converter = SaveConverterFor(path);
        FOfficeDoc->StoreTo(aside, converter.FilterName, converter.FilterOptions);
        if (!QFile::rename(aside, path))
            throw EAppBaseException(QStringLiteral("The saved copy could not be given its name: ") + aside);
        FOfficeDoc->SetModified(false);
        return true;
    } catch (const std::exception& e) {
        QFile::remove(aside);
        if (!DropDocOfEndedOffice())
            QzAppHooks::MsgBoxErr(QStringLiteral("Saving %1 failed: %2").arg(path, QString::fromUtf8(e.what())));
        return false;
    }
}

bool TfrmBaseOfficeDocEditor::SaveToMovedPlace(const QString& aNewPath)
{
    if (!FOfficeDoc || !FOfficeDoc->IsOpen())
        return TfrmBaseFileEditor::SaveToMovedPlace(aNewPath);
    try {
        if (FOfficeDoc->IsModified()) {
            // Saved as the moved file: the office's own save of the old path would otherwise write a
            // second file there, and warn that the file was changed by others.
            const TOfficeFileConverter& converter = SaveConverterFor(aNewPath);
            FOfficeDoc->StoreAs(aNewPath, converter.FilterName, converter.FilterOptions);
        }
    } catch (const std::exception& e) {
        if (!DropDocOfEndedOffice())
            QzAppHooks::MsgBoxErr(
                AppLang::FillPercentPlaceholders(
                    AppLang::Translate(QStringLiteral("lngDocMovedNotSaved"),
                                       QStringLiteral("% was moved to % by another program, and the changes made "
                                                      "here since the last save could not be saved there. Save them "
                                                      "with Save As under the new name: a plain save writes the old "
                                                      "place again.")),
                    {GetFilePath(), aNewPath})
                + QStringLiteral("\n\n") + QString::fromUtf8(e.what()));
        return false;
    }
    SetFilePath(aNewPath);
    return true;
}

bool TfrmBaseOfficeDocEditor::IsModified() const
{
    try {
        return FOfficeDoc && FOfficeDoc->IsOpen() && FOfficeDoc->IsModified();
    } catch (const std::exception&) {
        return false;
    }
}

bool TfrmBaseOfficeDocEditor::FocusEditor()
{
    if (!FOfficeDoc || !FOfficeDoc->IsOpen())
        return false;
    if (FOpening) {
        FFocusWhenOpened = true; // given with the input, when the open is over
        return true;
    }
    try {
        if (FEmbedded) {
            OfficeKeyboard::SetHeldByProgram(false); // the program gives the document the keyboard
            FOfficeDoc->FocusWindow();
        } else {
            FOfficeDoc->BringToFront();
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TfrmBaseOfficeDocEditor::AfterEditorTabActivated(TEditorActivationCause aCause)
{
    TfrmBaseFileEditor::AfterEditorTabActivated(aCause);
    RepositionDocWindow(false);
}

void TfrmBaseOfficeDocEditor::OnAutoSaveProject(const TEventAutoSaveProject& e)
{
    if (!QzFileUtils::PathsEqual(e.ProjectFolder, GetProjectFolder(), false))
        return;
    if (IsModified())
        SaveFile(true);
    else
        DropDocOfEndedOffice(); // the question itself finds out when the office is gone
}

bool TfrmBaseOfficeDocEditor::DropDocOfEndedOffice()
{
    if (FOfficeEnded)
        return true;
    if (!FOfficeDoc || FOfficeDoc->IsOpen())
        return false;
    FOfficeEnded = true;
    FPositionTimer->stop();
    // nothing to close: the document went with its office, whose recovery keeps what was typed
    const std::shared_ptr<TOfficeDocument> ended = std::exchange(FOfficeDoc, nullptr);
    ended->SetCloseRequestHandler({});
    ended->SetCommandRefusedHandler({});
    // the office that held the document cannot remove its lock any more
    OfficeLockFiles::ClearStaleLockFile(GetFilePath());
    FRequestedRect = FRememberedRect = QRect();
    const QString name = QFileInfo(GetFilePath()).fileName();
    const QString text = AppLang::FillPercentPlaceholders(
        AppLang::Translate(
            QStringLiteral("lngOfficeEndedDocOpensOnNextSelection"),
            QStringLiteral("LibreOffice ended unexpectedly. % will be opened again when you select it.")),
        {name});
    pnlClient->hide();
    pnlExternal->hide();
    lblDetached->setText(text);
    lblDetached->show();
    QzAppHooks::MsgBoxErr(text);
    return true;
}

bool TfrmBaseOfficeDocEditor::OfficeDocAnswers() const
{
    if (!FOfficeDoc || !FOfficeDoc->IsOpen())
        return false;
    try {
        FOfficeDoc->IsModified(); // a document the office closed raises
        return true;
    } catch (const std::exception&) {
        return false; // closed by the office, or the office is gone
    }
}

bool TfrmBaseOfficeDocEditor::IsYourFile(const QString& aFilePath) const
{
    return !FOfficeEnded && TfrmBaseFileEditor::IsYourFile(aFilePath);
}

void TfrmBaseOfficeDocEditor::ShowNotice(const QString& text)
{
    lblNotice->setText(text);
    lblNotice->setVisible(!text.isEmpty());
}

void TfrmBaseOfficeDocEditor::DetachClosedDoc()
{
    FPositionTimer->stop();
    if (const std::shared_ptr<TOfficeDocument> doc = std::exchange(FOfficeDoc, nullptr)) {
        doc->SetCloseRequestHandler({});
        // The office's window leaves the tab: its frame (ours) goes with the document.
        try {
            doc->Close();
        } catch (const std::exception&) {}
    }
    FRequestedRect = FRememberedRect = QRect();
    pnlClient->hide();
    pnlExternal->hide();
    lblDetached->setText(QStringLiteral("%1 was closed in LibreOffice.").arg(QFileInfo(GetFilePath()).fileName()));
    lblDetached->show();
}

void TfrmBaseOfficeDocEditor::PostEnsureDocTabIsClosed(const QString& path)
{
    auto event = std::make_unique<TEventEnsureDocTabIsClosed>(nullptr, path);
    if (TWorkSpaceContext* ws = GetWorkspaceCtx())
        WorkspaceCtx::EventBusOf(ws).Post(std::move(event));
    else if (AppCtx() && AppCtx()->GlobalEventBus)
        AppCtx()->GlobalEventBus->Post(std::move(event));
}

void TfrmBaseOfficeDocEditor::TakeCloseRequests()
{
    // On the office's thread: only handed on to the UI thread, where the editor may be gone by then.
    QPointer<TfrmBaseOfficeDocEditor> self(this);
    FOfficeDoc->SetCloseRequestHandler([self] {
        QMetaObject::invokeMethod(qApp,
                                  QzCallbackGuard::Guard(QStringLiteral("OfficeDocEditor"),
                                                         [self] {
                                                             if (self)
                                                                 self->CloseTabOfDoc();
                                                         }),
                                  Qt::QueuedConnection);
    });
    FOfficeDoc->SetCommandRefusedHandler([self](const QString&) {
        QMetaObject::invokeMethod(qApp,
                                  QzCallbackGuard::Guard(QStringLiteral("OfficeDocEditor"),
                                                         [self] {
                                                             if (self)
                                                                 self->TellPrintingRefused();
                                                         }),
                                  Qt::QueuedConnection);
    });
}

void TfrmBaseOfficeDocEditor::TellPrintingRefused()
{
    QzAppHooks::MsgBoxErr(AppGlobals::ReplaceAppNamePlaceholder(AppLang::Translate(
        QStringLiteral("lngPrintingNotInTab"),
        QStringLiteral("Printing is not available while LibreOffice is shown inside {{AppName}}. Save the document "
                       "and print it from LibreOffice or another program."))));
}

void TfrmBaseOfficeDocEditor::CloseTabOfDoc()
{
    if (!FOfficeDoc)
        return;
    if (auto tabs = MainTabsFormIntf())
        tabs->CloseEditorTab(this); // frees this editor
    else
        CloseFile(true, false);
}

bool TfrmBaseOfficeDocEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == pnlClient && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        FResizeThrottle->DebouncedEvent(this);
        if (FOpeningPanel && FOpeningPanel->isVisible())
            FitOpeningPanel();
    }
    return TfrmBaseFileEditor::eventFilter(watched, event);
}

void TfrmBaseOfficeDocEditor::FormResizeHandler()
{
    if (!isVisible())
        return;
    QTimer::singleShot(ResizeMoveDelayMs, this, QzCallbackGuard::Guard(QStringLiteral("OfficeDocEditor"), [this] {
                           RepositionDocWindow(false);
                       }));
}

void TfrmBaseOfficeDocEditor::RepositionDocWindow(bool aForce)
{
    if (!FEmbedded || !FOfficeDoc || !FOfficeDoc->IsOpen())
        return;
    const QRect target(0, 0, pnlClient->width(), pnlClient->height());
    if (!aForce && FRequestedRect == target)
        return;
    try {
        FOfficeDoc->SetWindowPosSize(target.x(), target.y(), target.width(), target.height());
        ++FMoveCount;
        FRequestedRect = target;
        FRememberedRect = FOfficeDoc->WindowPosSize();
    } catch (const std::exception&) {
        // the office went away; the next use of the document says so
    }
}

void TfrmBaseOfficeDocEditor::EnsureDocWindowPosition()
{
    if (!FOfficeDoc)
        return;
    // An office that ended under the document (a crash) leaves an empty pane: it says so at once.
    if (!FOfficeDoc->IsOpen()) {
        DropDocOfEndedOffice();
        return;
    }
    if (!FEmbedded)
        return;
    try {
        if (FOfficeDoc->WindowPosSize() != FRememberedRect)
            RepositionDocWindow(true);
    } catch (const std::exception&) {}
}

// ---- TfrmWordEditor

std::shared_ptr<TOfficeDocument> TfrmWordEditor::DoOpenOfficeDoc(const QString& aDocPath)
{
    if (!dmMSWord)
        throw EOfficeError(QStringLiteral("The word processor is not set up"));
    if (dmMSWord->IsConnected() && dmMSWord->Instance()->OpenDocumentPaths().contains(aDocPath)) {
        TAppUtils::ShowToast(
            AppLang::Translate(QStringLiteral("lngDocOpenedInExternalWordWindow"),
                               QStringLiteral("The document is already open in another LibreOffice window.")),
            TNotificationType::ntError, 5000);
        return nullptr;
    }
    // The project's bibliography sources go into the file before the office reads it: the office
    // keeps Word's source list as it finds it but has no list of its own to add them to. Not while
    // another office has the file open for writing: its next save would take them out again.
    OfficeLockFiles::ClearStaleLockFile(aDocPath);
    TAppContext* ctx = AppCtx();
    if (ctx && ctx->ProjectDbMgr && !GetProjectFolder().isEmpty()
        && !QFileInfo::exists(OfficeLockFiles::LockFilePath(aDocPath))) {
        try {
            if (const auto data = ctx->ProjectDbMgr->GetCachedProjectData(GetProjectFolder(), false))
                TMsWordRelatedAppUtils::AppyBibliographyFromProjectToFile(aDocPath, *data);
        } catch (const std::exception& e) {
            qWarning().noquote() << QStringLiteral("The project's bibliography could not be added to %1: %2")
                                        .arg(aDocPath, QString::fromUtf8(e.what()));
        }
    }
    const bool wasRunning = dmMSWord->Instance()->StartCount() > 0;
    const bool embed = CanEmbedOfficeWindows();
    SetEmbedded(embed);
    const unsigned long long window = embed ? pnlClient->winId() : 0;
    for (int attempt = 1;; ++attempt) {
        try {
            if (!embed)
                return dmMSWord->OpenDocumentInOwnWindow(aDocPath);
            return dmMSWord->OpenDocumentInWindow(aDocPath, window, pnlClient->width(), pnlClient->height(), false);
        } catch (const EOfficeTimeout&) {
            throw; // a hung office was ended: trying again would only hang again
        } catch (const EOleSysError& e) {
            // the office died: it is started again once, and the tab says so
            if (attempt > 1) {
                const QString pattern = AppLang::Translate(
                    QStringLiteral("lngFailedRestartingWordPlzRestartApp"),
                    QStringLiteral(
                        "Tried % times but failed to restart the crashed LibreOffice. Please restart {{appName}}\n\n"));
                throw EOfficeError(AppGlobals::ReplaceAppNamePlaceholder(
                                       AppLang::FillPercentPlaceholders(pattern, {QString::number(attempt)}))
                                   + QString::fromUtf8(e.what()) + QStringLiteral(": File name: ") + aDocPath);
            }
            if (wasRunning)
                ShowNotice(AppLang::Translate(QStringLiteral("lngRestartingCrashedWord"),
                                              QStringLiteral("LibreOffice ended unexpectedly; restarting it...")));
        } catch (const EOfficeError&) {
            if (attempt >= OpenTries)
                throw;
            QThread::msleep(OpenRetryDelayMs);
        }
    }
}

bool TfrmWordEditor::SelectSearchResult(TSearchResultList* aSearchResults, int aIndex)
{
    auto doc = OfficeDoc();
    if (!aSearchResults || aIndex < 0 || aIndex >= aSearchResults->Count() || !doc || !doc->IsOpen())
        return false;
    const TSearchResult* hit = aSearchResults->GetItem(aIndex);
    if (!hit || hit->MatchDocProp != TDocPropType::dptDocContent || hit->ExactMatchingStr.isEmpty())
        return false;
    try {
        const int end = hit->MatchStart + hit->MatchLen;
        bool selected = false;
        if (hit->MatchLen > 0
            && doc->RangeText(hit->MatchStart, end).compare(hit->ExactMatchingStr, Qt::CaseInsensitive) == 0) {
            doc->Select(hit->MatchStart, end);
            selected = true;
        } else {
            // the document changed since it was indexed: find the word by its place among its kind
            selected = doc->SelectOccurrence(hit->ExactMatchingStr, hit->Idx);
        }
        // Keys typed while the document opened are still on their way to the office: the hold
        // lasts until they are dropped, so that none replaces the selected word.
        if (selected)
            HoldInputFor(SettleAfterSelectionMs);
        return selected;
    } catch (const std::exception&) {
        return false;
    }
}

void TfrmWordEditor::AfterDocWindowEmbedded()
{
    TAppContext* ctx = AppCtx();
    if (!ctx || !ctx->MetadataDbMgr || GetProjectFolder().isEmpty())
        return;
    std::shared_ptr<TSQLFileMeta> meta;
    try {
        meta = ctx->MetadataDbMgr->GetCachedFileMetadata(
            GetProjectFolder(), TAppUtils::GetLogicalFilePath(GetProjectFolder(), GetFilePath()), true, false);
    } catch (const std::exception&) {}
    if (!meta)
        return;
    // a lost position is no reason to keep the document from the user: each step on its own. The
    // office's cursor follows its view, so the selection is compared as the document opened.
    std::pair<int, int> opened{0, 0};
    try {
        opened = OfficeDoc()->Selection();
        if (OfficeDoc()->ScrollPercent() != meta->DocLastTopLine)
            OfficeDoc()->SetScrollPercent(meta->DocLastTopLine);
    } catch (const std::exception&) {}
    try {
        const std::pair<int, int> stored{meta->DocLastSelectionStart, meta->DocLastSelectionEnd};
        if (opened != stored)
            OfficeDoc()->Select(stored.first, stored.second);
    } catch (const std::exception&) {}
}

void TfrmWordEditor::BeforeOfficeDocClosed()
{
    try {
        TAppContext* ctx = AppCtx();
        if (!ctx || !ctx->MetadataDbMgr || GetProjectFolder().isEmpty())
            return;
        const QString path = TAppUtils::GetLogicalFilePath(GetProjectFolder(), GetFilePath());
        const auto [start, end] = OfficeDoc()->Selection();
        const int percent = OfficeDoc()->ScrollPercent();
        // A document whose file went (deleted, or moved before the editor followed) gets no row
        // made anew at the path it had: where the writer was is kept only in a row that is there.
        auto meta =
            ctx->MetadataDbMgr->GetCachedFileMetadata(GetProjectFolder(), path, true, QFileInfo::exists(GetFilePath()));
        if (!meta)
            return;
        meta->DocLastTopLine = percent;
        meta->DocLastSelectionStart = start;
        meta->DocLastSelectionEnd = end;
        TAppUtils::SaveFileMetadata(*ctx, GetProjectFolder(), path, meta.get(),
                                    QStringLiteral("DocLastTopLine,DocLastSelectionStart,DocLastSelectionEnd"), true,
                                    false, false, this);
    } catch (const std::exception&) {}
}
