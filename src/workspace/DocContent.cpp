/*
 * Shows one editor at a time in a pane and swaps it as other paths are asked for. OpenFile
 * normalises the path and hands it to OpenEditorForFile, which settles the mode, finds the editor
 * class, waits for the office if needed, closes the current file and loads the new one into a kept
 * or freshly created editor. FEditor and FEditorClassName change together, and an editor that
 * leaves goes through Retire. One label over the pane serves two messages: the link to a tab that
 * already has the document, and the reason an editor refused a file.
 */
#include "workspace/DocContent.h"

#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/IMainTabs.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzNestedWork.h"
#include "workspace/BaseEditor.h"
#include "workspace/MainTabs.h"
#include "ui/QzUiUtils.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QResizeEvent>
#include <QUrl>
#include <QVBoxLayout>

using QzAppHooks::Tr;

TfrmDocContent::TfrmDocContent(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                               TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmWorkspaceAware(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    setObjectName(QStringLiteral("frmDocContent"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    // The selector goes by object name, so the border is drawn on this panel and not on its child
    // widgets.
    pnlClient->setStyleSheet(QStringLiteral("#pnlClient { background: white; border-top: 1px solid silver; }"));
    auto* cl = new QVBoxLayout(pnlClient);
    // One pixel of top margin keeps an editor in this layout from covering the silver line.
    cl->setContentsMargins(0, 1, 0, 0);
    v->addWidget(pnlClient);
    // A child of the panel but not part of its layout, so it floats over the editor and
    // PlaceNotice has to set its geometry by hand.
    lblHtmlMsg = new QLabel(pnlClient);
    lblHtmlMsg->setObjectName(QStringLiteral("lblHtmlMsg"));
    lblHtmlMsg->setTextFormat(Qt::RichText);
    lblHtmlMsg->setWordWrap(true);
    lblHtmlMsg->setAlignment(Qt::AlignCenter);
    lblHtmlMsg->setContentsMargins(10, 30, 10, 0);
    lblHtmlMsg->setStyleSheet(QStringLiteral("color: gray;"));
    lblHtmlMsg->hide();
    connect(lblHtmlMsg, &QLabel::linkActivated, this,
            QzCallbackGuard::Guard(QStringLiteral("DocContent"),
                                   [this](const QString& href) { lblHtmlMsgUrlClick(href); }));

    if (AppCtx() && AppCtx()->GlobalEventBus) {
        // The handler reaches the pane through a weak pointer, so a call that comes after the pane
        // is gone does nothing.
        QPointer<TfrmDocContent> self(this);
        FBusSubscriptions += AppCtx()->GlobalEventBus->Subscribe<TEventBeforeOpeningFileInMainTabs>(
            static_cast<QObject*>(this),
            [self](TEventBeforeOpeningFileInMainTabs& e) {
                if (!self)
                    return;
                try {
                    // Content mode is asked for explicitly: a path shown here as outliner or
                    // corkboard stays in the pane.
                    if (self->IsFileOpened(e.FilePath, TFileViewMode::fvmDocContent)) {
                        self->CloseCurrentFile(true, true);
                        self->ShowDocOpenedInMainTabsNotice(e.FilePath);
                    }
                } catch (...) {
                    QzAppHooks::ReportException(std::current_exception(),
                                                QStringLiteral("OnBeforeOpeningFileInMainTabs"));
                }
            },
            TThreadMode::Main, QStringLiteral("TfrmDocContent"));
    }
}

TfrmDocContent::~TfrmDocContent()
{
    // Unregistering comes first, so the bus holds no handler of this pane while its editors are
    // being deleted.
    if (AppCtx() && AppCtx()->GlobalEventBus)
        AppCtx()->GlobalEventBus->Unregister(static_cast<QObject*>(this));
    // The editors go while the pane and its context still exist.
    if (TfrmBaseEditor* e = FEditor.data()) {
        e->MarkBeingDestroyed();
        delete e;
    }
    // Entries whose deferred deletion has already run are null by now, and deleting null does
    // nothing. Deleting one that still waits also cancels its pending deleteLater.
    for (const QPointer<TfrmBaseEditor>& retired : std::as_const(FRetired))
        delete retired.data();
}

// Takes an editor out of sight and out of the layout at once but frees it later. Callers clear
// FEditor first, so an open that comes in between does not pick up an editor on its way out.
void TfrmDocContent::Retire(TfrmBaseEditor* aEditor)
{
    aEditor->hide();
    aEditor->MarkBeingDestroyed();
    // Removing the widget from the layout does not change its parent, which is why it also has to
    // be hidden above.
    if (QLayout* l = pnlClient->layout())
        l->removeWidget(aEditor);
    // Drops the entries of editors freed since the last call, so the list does not grow with each
    // swap.
    FRetired.removeAll(nullptr);
    FRetired << aEditor;
    aEditor->deleteLater();
}

// The order of the tests is the rule. A request without a mode while a corkboard is up gives
// corkboard even for a plain file, because the editor's mode is looked at before the path; the
// same request on an empty pane gives content.
TFileViewMode TfrmDocContent::ResolveFileViewMode(const QString& aPrjFolder, const QString& aPath,
                                                  TFileViewMode aRequested, bool aHasEditor, TFileViewMode aEditorMode,
                                                  TFileViewMode aFolderViewMode)
{
    if (aRequested != TFileViewMode::fvmUndefined)
        return aRequested;
    if (aHasEditor) {
        if ((aEditorMode == TFileViewMode::fvmUndefined || aEditorMode == TFileViewMode::fvmDocContent)
            && TAppUtils::IsSpecialFolder(aPrjFolder, aPath))
            return aFolderViewMode;
        return aEditorMode;
    }
    if (QFileInfo(aPath).isFile())
        return TFileViewMode::fvmDocContent;
    if (TAppUtils::IsNonSiteRootFolderWithDefaultFile(aPrjFolder, aPath))
        return TFileViewMode::fvmDocContent;
    return aFolderViewMode;
}

bool TfrmDocContent::IsFileOpened(const QString& aDocPath, TFileViewMode aFileViewMode) const
{
    TfrmBaseEditor* e = FEditor.data();
    // An undefined mode matches whatever mode the editor is in; a definite one must be the
    // editor's own.
    return e && e->IsYourFile(aDocPath)
        && (aFileViewMode == TFileViewMode::fvmUndefined || aFileViewMode == e->GetEditorSupportedFileViewMode());
}

void TfrmDocContent::OpenFile(const QString& aDocPath, TFileViewMode aFileViewMode, bool aFocusEditor)
{
    if (IsFileOpened(aDocPath, aFileViewMode))
        return;
    const QString prj = GetProjectFolder();
    QString path = aDocPath;
    if (path.isEmpty() || !QFileInfo::exists(path))
        path = prj;
    // Done before the mode is resolved, so the rules for folders apply to a default document and
    // not those for files.
    if (TAppUtils::IsNonSiteRootDefaultFile(prj, path))
        path = QzFileUtils::GetParentFolder(path);
    try {
        // The cursor is restored as the block unwinds, so it is back to normal before the catch
        // below reports a failure.
        QzUiUtils::TScopedBusyCursor busy;
        OpenEditorForFile(path, aFileViewMode, true, aFocusEditor);
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), QStringLiteral("TfrmDocContent.OpenFile"));
    }
}

void TfrmDocContent::OpenEditorForFile(QString aPath, TFileViewMode aMode, bool aSaveCurrentFile, bool aFocusEditor)
{
    const QString prj = GetProjectFolder();
    TfrmBaseEditor* cur = FEditor.data();
    const TFileViewMode mode = ResolveFileViewMode(
        prj, aPath, aMode, cur != nullptr, cur ? cur->GetEditorSupportedFileViewMode() : TFileViewMode::fvmUndefined,
        GetFolderViewMode());
    if (mode == TFileViewMode::fvmDocContent)
        aPath = TAppUtils::GetRealDocumentContentFilePath(aPath, true);
    // OpenFile made this test with the path and mode as asked. Both may have changed since, so the
    // document can turn out to be the one already shown.
    if (IsFileOpened(aPath, mode))
        return;
    // Refused a moment ago and said so (the click and the double click of one row both ask): the
    // pane goes on saying why, and the writer is not told twice.
    if (!FRefusedPath.isEmpty() && FRefusedPath == aPath && !lblHtmlMsg->isHidden())
        return;
    IDocTypeServicePtr svc = TfrmMainTabs::DocTypes().GetDocTypeServiceByFullPath(aPath);
    if (!svc)
        return;
    const TEditorFormClass* cls = TfrmMainTabs::ResolveEditorClass(*svc, prj, aPath, mode);
    if (!cls)
        return;
    // A start is already being waited for further up the stack, so this request is stored and
    // replaces one stored earlier. It keeps the mode as asked, not the resolved one, and the
    // replay resolves it against the editor present by then.
    if (FStartingOffice) {
        FPendingOpen = TPendingOpen{aPath, aMode, aSaveCurrentFile, aFocusEditor};
        return;
    }
    // Comes before the close, so the current document stays in the pane during the wait and also
    // when the start fails. On false the pane itself may be gone, so nothing of it may be touched
    // after this.
    if (mode == TFileViewMode::fvmDocContent && !StartOfficeFor(aPath))
        return;
    // The editor is forced out when the new file needs another class; otherwise it may stay and be
    // loaded again below.
    if (!CloseCurrentFile(aSaveCurrentFile, FEditor && FEditorClassName != cls->ClassName))
        return; // the document that could not be saved stays in the pane
    std::shared_ptr<IMainTabs> tabs = MainTabsFormIntf();
    // Containers skip this test, so a folder can be shown here and in a tab at the same time.
    if (!svc->IsContainer() && tabs && tabs->IsFileOpened(aPath, mode, false)) {
        ShowDocOpenedInMainTabsNotice(aPath);
        return;
    }
    if (!FEditor) {
        TfrmBaseEditor* e = cls->Create(this, AppCtx(), tabs, GetWorkspaceCtx(), pnlClient);
        e->setContentsMargins(0, 0, 0, 0);
        // Adds the editor only if creating it has not already put it into the layout.
        if (pnlClient->layout()->indexOf(e) < 0)
            pnlClient->layout()->addWidget(e);
        e->setVisible(true);
        FEditor = e;
        FEditorClassName = cls->ClassName;
    }
    try {
        FEditor->OpenFile(aPath, prj, false, aFocusEditor, QString(), mode);
    } catch (const std::exception& e) {
        // A file the editor refuses and tells the writer about leaves no empty editor behind: the
        // pane says why instead. The editor leaves the pane before it tells (its message waits for
        // the writer, and other opens may come meanwhile), and goes once it has told.
        TfrmBaseEditor* refused = FEditor.data();
        // With the editor gone there is nobody to tell the reason, so the failure goes on to the
        // caller.
        if (!refused)
            throw;
        FEditor = nullptr;
        FEditorClassName.clear();
        refused->hide();
        FRefusedPath = aPath;
        lblHtmlMsg->setText(QString::fromUtf8(e.what()).toHtmlEscaped());
        lblHtmlMsg->show();
        lblHtmlMsg->raise();
        PlaceNotice();
        bool handled = false;
        // An exception thrown by the handler itself counts as not handled.
        try {
            handled = refused->HandleFileOpenException(e);
        } catch (...) {}
        if (!handled) {
            // not the editor's to tell: the pane is left as the failed open left it
            FRefusedPath.clear();
            lblHtmlMsg->hide();
            // If no other open filled the pane meanwhile, the editor goes back into it and the
            // exception travels on to OpenFile, which reports it. If one did, that editor stays
            // and the refused one is retired below.
            if (!FEditor) {
                FEditor = refused;
                FEditorClassName = cls->ClassName;
                refused->show();
                throw;
            }
        }
        Retire(refused);
        emit editorChanged();
        if (!handled)
            throw;
        return;
    }
    // After a successful open the earlier refusal no longer counts, and the same path may be tried
    // again.
    FRefusedPath.clear();
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    if (ws)
        ws->SetCurrentActiveDocPath(aPath);
    if (AppCtx()) {
        TAppUtils::SaveProjectLastOpenedFile(*AppCtx(), prj, aPath, mode, true);
        // The mode is remembered as the folder view mode for folders alone, so opening a document
        // does not change how folders are shown.
        if (QFileInfo(aPath).isDir()) {
            if (ws)
                ws->SetRuntimeLastFolderViewMode(mode);
            TAppUtils::SaveProjectLastViewModeForFolders(*AppCtx(), prj, mode, false);
        }
    }
    lblHtmlMsg->hide();
    if (TQzEventBus* bus = TAppUtils::WorkspaceBusOf(ws))
        bus->Post(std::make_unique<TEventDocOpened>(FEditor.data(), aPath, svc->OpensInExternalWindow()));
    emit editorChanged();
}

// With A waiting for the start, clicks on B and then C leave C in FPendingOpen. The call for A
// then opens C itself and returns false, which makes A's own open stop.
bool TfrmDocContent::StartOfficeFor(const QString& aPath)
{
    TAppContext* ctx = AppCtx();
    if (!ctx || !ctx->App || !ctx->App->HostAppMayNeedStartingFor(aPath))
        return true;
    // The office's first start in a session takes seconds: not in the editor's open on this thread,
    // where the window would stand unpainted meanwhile. An open asked during the wait (another click
    // in the outliner) waits for it too, and the last one asked is the one opened. A close of the
    // window or tab waits for the start (nested work).
    const std::shared_ptr<IApp> host = ctx->App;
    // Events are served during the wait and one of them may destroy this pane, so members are used
    // again only after self has been checked.
    const QPointer<TfrmDocContent> self(this);
    FStartingOffice = true;
    try {
        QzNestedWork::RunServingEvents([host] { host->StartHostAppIfNeeded(); });
    } catch (...) {
        // A failed start also drops the stored request; without the reset of the flag later opens
        // would be stored and not carried out.
        if (self) {
            FStartingOffice = false;
            FPendingOpen.reset();
        }
        throw;
    }
    if (!self)
        return false;
    FStartingOffice = false;
    if (!FPendingOpen)
        return true;
    // Emptied before the replay, because that open may itself wait for a start and store a new
    // request.
    const TPendingOpen next = *std::exchange(FPendingOpen, std::nullopt);
    OpenEditorForFile(next.Path, next.Mode, next.SaveCurrentFile, next.FocusEditor);
    return false;
}

// An empty pane counts as closed and gives true. Otherwise the file is closed first, and only then
// is it decided whether the editor stays for the next file or is retired.
bool TfrmDocContent::CloseCurrentFile(bool aSaveCurrentFile, bool aForceDestroyCurrentEditor)
{
    TfrmBaseEditor* e = FEditor.data();
    if (!e)
        return true;
    e->CloseFile(aSaveCurrentFile, false);
    // A failed save keeps the document and the writer's changes where they are.
    if (aSaveCurrentFile && e->IsCloseRefused() && !AppGlobals::IsAppClosing())
        return false;
    if (!aForceDestroyCurrentEditor && e->CanEditorLoadAnotherFile()) {
        emit editorChanged();
        return true;
    }
    e->close();
    FEditor = nullptr;
    FEditorClassName.clear();
    Retire(e);
    emit editorChanged();
    return true;
}

// False covers two cases: the pane does not show this path in content mode, or the document could
// not be saved and is still there.
bool TfrmDocContent::CloseFileByPath(const QString& aFilePath)
{
    if (!IsFileOpened(aFilePath, TFileViewMode::fvmDocContent))
        return false;
    return CloseCurrentFile(true, true);
}

bool TfrmDocContent::CloseFileInFolder(const QString& aDir)
{
    // Goes by the editor's path whatever its mode, so a folder view of the folder closes too.
    const QString p = GetCurrentEditorFilePath();
    if (p.isEmpty() || aDir.isEmpty() || !QzFileUtils::IsPathInsideFolder(p, aDir))
        return false;
    return CloseCurrentFile(true, true);
}

TfrmBaseEditor* TfrmDocContent::CurrentEditor() const
{
    return FEditor.data();
}

IFileEditor* TfrmDocContent::GetCurrentEditorInterface() const
{
    return FEditor.data();
}

QString TfrmDocContent::GetCurrentEditorFilePath() const
{
    return FEditor ? FEditor->GetFilePath() : QString();
}

bool TfrmDocContent::HandleChildFileSelection(const QString& aFilePath, TFileSelectorType aSelectorType)
{
    return FEditor && FEditor->HandleChildFileSelection(aFilePath, aSelectorType);
}

void TfrmDocContent::SetFocusToEditor()
{
    if (FEditor)
        FEditor->FocusEditor();
    else
        setFocus();
}

// For "/a b.docx" the link becomes "activatefile:/a%20b.docx". Slashes stay readable, while a
// colon in the path is encoded, so the first colon of the link is the one after the scheme.
QString TfrmDocContent::NoticeHtml(const QString& aPath)
{
    // The path goes into a link: percent-encoded, so no character of a name can end the attribute
    // or start markup.
    const QString href = QString::fromLatin1(QUrl::toPercentEncoding(aPath, "/"));
    QString t = Tr("lngDocOpenedInMainTabsClickToGo",
                   "<p>Document is already opened in another tab, <a href=\"activatefile:%\">click here to go to "
                   "there</a>.</p>");
    // Replaced text is not scanned again, so the percent signs within the encoded path survive. A
    // translation must hold a percent sign where the path belongs and nowhere else.
    return t.replace(QLatin1Char('%'), href);
}

// The reverse of NoticeHtml: splits at the first colon, compares the scheme without case and
// decodes the rest.
QString TfrmDocContent::ActivateFileLinkTarget(const QString& aHref)
{
    const int colon = aHref.indexOf(QLatin1Char(':'));
    if (colon < 0 || aHref.left(colon).compare(QLatin1String("activatefile"), Qt::CaseInsensitive) != 0)
        return QString();
    return QUrl::fromPercentEncoding(aHref.mid(colon + 1).toUtf8());
}

void TfrmDocContent::ShowDocOpenedInMainTabsNotice(const QString& aPath)
{
    lblHtmlMsg->setText(NoticeHtml(aPath));
    lblHtmlMsg->show();
    lblHtmlMsg->raise();
    PlaceNotice();
}

bool TfrmDocContent::IsNoticeVisible() const
{
    // Asks for the label's own hidden flag, so a notice that was shown counts even while the pane
    // itself is not on screen.
    return !lblHtmlMsg->isHidden();
}

void TfrmDocContent::lblHtmlMsgUrlClick(const QString& aHref)
{
    const QString path = ActivateFileLinkTarget(aHref);
    if (path.isEmpty())
        return;
    if (std::shared_ptr<IMainTabs> tabs = MainTabsFormIntf())
        tabs->ActivateTabByFilePath(path, TEditorActivationCause::eacUnknown, TFileViewMode::fvmUndefined, true);
}

// The label is as high as the panel but moved up by a quarter, which puts its centred text about a
// quarter of the way down. A panel of 1000 by 400 gives x 50, y -100, width 900 and height 400.
void TfrmDocContent::PlaceNotice()
{
    const int w = int(pnlClient->width() * 0.9);
    const int h = pnlClient->height();
    lblHtmlMsg->setGeometry((pnlClient->width() - w) / 2, -h / 4, w, h);
}

void TfrmDocContent::resizeEvent(QResizeEvent* e)
{
    TfrmWorkspaceAware::resizeEvent(e);
    if (IsNoticeVisible())
        PlaceNotice();
}
