#include "workspace/BaseEditor.h"

#include "data/QzDataHooks.h"
#include "app/AppCommonTypes.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppLang.h"
#include "app/App.h"
#include "app/QzEventBus.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzStrUtils.h"
#include "app/AppUtils.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "ui/QzHtmlUtils.h"
#include "ui/QzShellIconServiceU.h"
#include "ui/QzUiUtils.h"
#include "workspace/FormClassRegistry.h"
#include "workspace/IWorkspace.h"
#include "workspace/MainTabs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QScopedValueRollback>

#include <atomic>
#include <utility>

TfrmBaseEditor::TfrmBaseEditor(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                               TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmWorkspaceAware(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    FFilePath.clear();
    FNav = std::make_unique<TDefaultNavigatableFormParentImplementer>(this);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

TfrmBaseEditor::~TfrmBaseEditor() = default;

QString TfrmBaseEditor::GetUniqueFormId() const
{
    // A process-unique number stands in for a window handle: no native window is forced.
    static std::atomic<quint64> next{1};
    if (!property("quireFormId").isValid())
        const_cast<TfrmBaseEditor*>(this)->setProperty("quireFormId", QVariant::fromValue<quint64>(next++));
    return QString::fromLatin1(metaObject()->className()) + QLatin1Char('_')
        + QString::number(property("quireFormId").toULongLong());
}

QRect TfrmBaseEditor::GetDocWindowRect() const
{
    return QRect(0, 0, width(), height());
}
bool TfrmBaseEditor::SelectSearchResult(TSearchResultList*, int)
{
    return false;
}

void TfrmBaseEditor::SetTabSpinnerState(bool aSpinning)
{
    if (!GetWorkspaceCtx() || !MainTabsFormIntf())
        return;
    if (auto* tab = MainTabsFormIntf()->GetTabHeaderByFilePath(GetFilePath(), TFileViewMode::fvmUndefined))
        tab->SetSpinning(aSpinning);
}

QString TfrmBaseEditor::GetFilePath() const
{
    return FFilePath;
}

void TfrmBaseEditor::SetFilePath(const QString& path)
{
    if (FFilePath == path)
        return;
    FFilePath = path;
    // another file, or none: what was said of the deleted one is over
    FDeletedOutside = false;
    FKeptAfterDeletion = false;
}

TFileViewModes TfrmBaseEditor::GetSupportedFileViewModes() const
{
    const auto node = FileSysObj();
    return node ? node->GetSupportedFileViewModes() : TFileViewModes{};
}

int TfrmBaseEditor::GetViewModeImageIndex() const
{
    return -1;
}

void TfrmBaseEditor::ToggleFullScreen()
{
    auto* ctx = GetWorkspaceCtx();
    IWorkspace* ws = ctx ? WorkspaceOf(ctx) : nullptr;
    if (!ws)
        return;
    // The state is the tab's, not the editor's: an editor put into the middle pane while the tab
    // shows only that pane starts in it, and its first click leaves it.
    ws->ToggleFullScreenMode(!ws->IsInFullScreenMode());
}

bool TfrmBaseEditor::IsFullScreen() const
{
    auto* ctx = GetWorkspaceCtx();
    IWorkspace* ws = ctx ? WorkspaceOf(ctx) : nullptr;
    return ws && ws->IsInFullScreenMode();
}

bool TfrmBaseEditor::SaveFile(bool)
{
    return true;
}
bool TfrmBaseEditor::SaveToMovedPlace(const QString& aNewPath)
{
    // An editor saves to the path it holds: given the new one first, its text goes there.
    SetFilePath(aNewPath);
    return !IsModified() || SaveFile(true);
}
bool TfrmBaseEditor::IsModified() const
{
    return false;
}

bool TfrmBaseEditor::FollowFileDeletedOutside(const TEventFileDeletedOutside& e, std::function<void()> aClose)
{
    // Documents only: a folder's views follow the tree by themselves.
    if (IsBeingDestroyed() || GetEditorSupportedFileViewMode() != TFileViewMode::fvmDocContent
        || !e.Concerns(GetFilePath()))
        return false;
    FDeletedOutside = true;
    if (FDeletedQuestionDue)
        return true;
    FDeletedQuestionDue = true;
    // Out of the watcher's handler (or the save that found the file gone): the question waits
    // for its own turn.
    QzCallbackGuard::Later(this, QStringLiteral("TfrmBaseEditor.FileDeletedOutside"),
                           [this, close = std::move(aClose)] {
                               if (IsBeingDestroyed() || KeepAfterFileDeleted()) {
                                   FDeletedQuestionDue = false;
                                   return;
                               }
                               // Closed on a turn of its own: the container frees the editor, and
                               // this call is the editor's. Nothing is asked again meanwhile.
                               if (close)
                                   QzCallbackGuard::Later(QCoreApplication::instance(),
                                                          QStringLiteral("TfrmBaseEditor.FileDeletedOutside"), close);
                           });
    return true;
}

bool TfrmBaseEditor::AskToSaveDeletedFileAgain() const
{
    const QString question = AppLang::FillPercentPlaceholders(
        AppLang::Translate(QStringLiteral("lngDocDeletedOutsideSaveAgain"),
                           QStringLiteral("% was deleted by another program, and the changes made here since the "
                                          "last save are not saved.\n\nSave it again at its place, with the "
                                          "changes? No closes it, and the changes are lost.")),
        {GetFilePath()});
    return TAppUtils::Prompt(TPromptKind::pkQuestion, question);
}

bool TfrmBaseEditor::KeepAfterFileDeleted()
{
    const QString path = GetFilePath();
    if (!FDeletedOutside || path.isEmpty() || QFileInfo::exists(path) || FKeptAfterDeletion) {
        // Saved by deleting and writing it again, or given back, or kept already by the writer
        // (asked once): the editor goes on with it.
        FDeletedOutside = false;
        FKeptAfterDeletion = FKeptAfterDeletion && !QFileInfo::exists(path);
        return true;
    }
    if (!IsModified()) {
        TAppUtils::ShowToast(
            AppLang::FillPercentPlaceholders(AppLang::Translate(QStringLiteral("lngDocDeletedOutsideClosed"),
                                                                QStringLiteral("% was deleted by another program, so "
                                                                               "it was closed here.")),
                                             {QzFileUtils::GetLastPathElement(path)}),
            TNotificationType::ntInfo, 5000);
        return false;
    }
    if (!AskToSaveDeletedFileAgain())
        return false;
    FDeletedOutside = false;
    KeepDeletedFile(); // a failure is the save's to tell; the text stays either way
    return true;
}

void TfrmBaseEditor::KeepDeletedFile()
{
    const QScopedValueRollback<bool> savingAgain(FSavingAgain, true);
    // Not written there (a folder that cannot be made, say): the writer's later saves try again
    // and say why, and the writer is not asked again.
    FKeptAfterDeletion = !WriteDeletedFileAgain() || !QFileInfo::exists(GetFilePath());
}

bool TfrmBaseEditor::WriteDeletedFileAgain()
{
    // Its folder may have gone with it: made again, since the writer wants the file at its place.
    QDir().mkpath(QFileInfo(GetFilePath()).absolutePath());
    return SaveFile(true);
}

bool TfrmBaseEditor::HoldSaveOfDeletedFile()
{
    const QString path = GetFilePath();
    // A file that is there (again) is saved, whatever was said of it before.
    if (FSavingAgain || path.isEmpty() || QFileInfo::exists(path)) {
        FKeptAfterDeletion = false;
        return false;
    }
    if (FKeptAfterDeletion) {
        // The writer chose to keep it already: written again here, unasked.
        KeepDeletedFile();
        return true;
    }
    TAppContext* ctx = AppCtx();
    const bool askLater = ctx && ctx->GlobalEventBus && !AppGlobals::IsAppClosing();
    if (askLater) {
        // Gone before the watcher told: the container asks the writer, as for a delete it saw.
        if (!std::exchange(FDeletedOutside, true))
            ctx->GlobalEventBus->Post(
                std::make_unique<TEventFileDeletedOutside>(this, GetProjectFolder(), path, false));
        return true;
    }
    // Nobody left to ask later (the program closing, an editor on its own): asked now. A Yes
    // writes it here; a No writes nothing: the file stays deleted, and the changes go when the
    // editor closes. Either way the caller writes nothing more.
    FDeletedOutside = true;
    if (IsModified() && AskToSaveDeletedFileAgain()) {
        FDeletedOutside = false;
        KeepDeletedFile();
    }
    return true;
}

bool TfrmBaseEditor::AlwaysKeepOpen() const
{
    return false;
}

bool TfrmBaseEditor::OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool, bool, const QString&,
                              TFileViewMode)
{
    SetFilePath(aDocPath);
    FNodePath.clear();
    if (auto* ctx = GetWorkspaceCtx()) {
        if (auto root = ctx->RootFso()) {
            if (root->FindByPath(aDocPath, true))
                FNodePath = aDocPath;
            else if (AppCommonTypes::IsNonSiteRootDefaultFile(aDocPath, GetProjectFolder())
                     && root->FindByPath(QzFileUtils::GetParentFolder(aDocPath), true))
                FNodePath = QzFileUtils::GetParentFolder(aDocPath);
        }
    }
    return false;
}

std::shared_ptr<TFileSysObjEx> TfrmBaseEditor::FileSysObj() const
{
    auto* ctx = GetWorkspaceCtx();
    if (FNodePath.isEmpty() || !ctx)
        return nullptr;
    const std::shared_ptr<TFileSysObjEx> root = ctx->RootFso();
    TFileSysObjEx* node = root ? root->FindByPath(FNodePath, true) : nullptr;
    // shares the root's ownership: the node lives as long as its tree
    return node ? std::shared_ptr<TFileSysObjEx>(root, node) : nullptr;
}

bool TfrmBaseEditor::CloseFile(bool, bool)
{
    return false;
}

QString TfrmBaseEditor::GetCaptionForTabHeader(const QString& aFilePath, TAppContext*) const
{
    if (AppCommonTypes::IsNonSiteRootDefaultFile(aFilePath, GetProjectFolder()))
        return QzFileUtils::GetLastPathElement(QzFileUtils::GetParentFolder(aFilePath));
    const QString name = QFileInfo(aFilePath).fileName();
    if (QzDataHooks::IsMainDocFileExt(QzFileUtils::ExtractFileExt(name)) || AppCommonTypes::IsVirtualFile(name))
        return QzFileUtils::RemoveFileExt(name);
    return name;
}

QIcon TfrmBaseEditor::GetImageForTabHeader() const
{
    if (!GetWorkspaceCtx())
        return QIcon();
    // A folder that stands for its default document shows the document's icon.
    QString path = GetFilePath();
    const QString prj = GetProjectFolder();
    if (QFileInfo(path).isDir() && !TAppUtils::IsSpecialFolder(prj, path)) {
        const QString doc = TAppUtils::FindFolderDefaultDocument(path);
        if (!doc.isEmpty())
            path = doc;
    }
    TQzShellIconService& icons = TQzShellIconService::GetInst();
    return icons.SmallIcon(icons.GetShellSmallIconIndexFromPath(path));
}
bool TfrmBaseEditor::HandleFileOpenException(const std::exception& aExp)
{
    return TellUnusableProjectDb(aExp);
}

bool TfrmBaseEditor::TellUnusableProjectDb(const std::exception& aExp)
{
    // A project whose database is damaged or out of reach: the writer reads which file and what to
    // do, not the engine's text in an issue report.
    if (const auto* unusable = dynamic_cast<const EProjectDbUnusableError*>(&aExp)) {
        // Shown after the open has unwound (this editor goes with it), not inside it.
        const QString text = unusable->Message();
        if (!QzCallbackGuard::Later(QCoreApplication::instance(), QStringLiteral("TfrmBaseEditor.OpenRefused"),
                                    [text] { QzAppHooks::MsgBoxErr(text); }))
            QzAppHooks::MsgBoxErr(text);
        return true;
    }
    return false;
}

bool TfrmBaseEditor::FocusEditor()
{
    QzUiUtils::TrySetFocus(this);
    return true;
}

QString TfrmBaseEditor::GetUrlForAddressBar() const
{
    return GetFilePathForManipulation();
}
QString TfrmBaseEditor::GetProjectFolder() const
{
    return TfrmWorkspaceAware::GetProjectFolder();
}
QString TfrmBaseEditor::GetFilePathForManipulation() const
{
    return GetFilePath();
}
void TfrmBaseEditor::AfterEditorTabActivated(TEditorActivationCause) {}

bool TfrmBaseEditor::IsYourFile(const QString& aFilePath) const
{
    // A file's identity is its exact path: "Notes.docx" and "notes.docx" are two documents. A
    // virtual view's name (".Virtual_StartPage") names no file and keeps its caseless rule.
    if (AppCommonTypes::IsVirtualFile(aFilePath))
        return aFilePath.compare(GetFilePath(), Qt::CaseInsensitive) == 0;
    return aFilePath == GetFilePath();
}

int TfrmBaseEditor::GetLeftPaneWidth() const
{
    return -1;
}
QString TfrmBaseEditor::GetPostfixForMainFormCaption() const
{
    return QString();
}
int TfrmBaseEditor::GetWidthForWorkingAsLeftSidebarMode() const
{
    return width();
}
bool TfrmBaseEditor::CanEditorLoadAnotherFile() const
{
    return true;
}

QString TfrmBaseEditor::GetFilePathForManipulationAsHtml() const
{
    const QString u = GetUrlForAddressBar();
    if (u.isEmpty())
        return QString();
    const QString p = GetProjectFolder();
    if (p.isEmpty() || !u.startsWith(p, Qt::CaseInsensitive))
        return QString();
    const QString pd = QzFileUtils::AddTrailingPathDelimiter(p);
    const QString r = QzStrUtils::ReplaceAllIgnoreCase(u, pd, QString());
    // Paths are text, not markup: both parts are escaped before they go into the HTML.
    return pd.toHtmlEscaped() + TQzHtmlUtils::WrapAsStrongTag(r.toHtmlEscaped());
}

TFileViewMode TfrmBaseEditor::GetEditorSupportedFileViewMode() const
{
    return TFileViewMode::fvmUndefined;
}
bool TfrmBaseEditor::HandleChildFileSelection(const QString&, TFileSelectorType)
{
    return false;
}

void TfrmBaseEditor::NavigateToNewForm(QWidget* aNewForm, const QString& aNewFormParam)
{
    FNav->NavigateToNewForm(aNewForm, aNewFormParam);
}
void TfrmBaseEditor::TryNavigateToPreviousFormInHistory()
{
    FNav->TryNavigateToPreviousFormInHistory();
}
TFormNavigation& TfrmBaseEditor::GetBackwardFormNavHistory()
{
    return FNav->GetBackwardFormNavHistory();
}
TFormNavigation& TfrmBaseEditor::GetForwardFormNavHistory()
{
    return FNav->GetForwardFormNavHistory();
}
QWidget* TfrmBaseEditor::GetCurrentActiveNavigatableForm() const
{
    return FNav->GetCurrentActiveNavigatableForm();
}

TChromeTab* TfrmBaseEditor::TabHeader() const
{
    return qobject_cast<TChromeTab*>(FTabHeader.data());
}
void TfrmBaseEditor::SetTabHeader(TChromeTab* tab)
{
    FTabHeader = tab;
}

namespace EditorFormRegistry {
namespace {
TFormClassRegistry<QString, TEditorFormClass>& classes()
{
    static TFormClassRegistry<QString, TEditorFormClass> registry;
    return registry;
}
} // namespace
bool Register(const TEditorFormClass& cls)
{
    return classes().RegisterFormClass(cls.ClassName, cls);
}
bool RegisterFallback(const TEditorFormClass& cls)
{
    return classes().RegisterFallbackFormClass(cls.ClassName, cls);
}
const TEditorFormClass* Find(const QString& className)
{
    return classes().GetFormClass(className);
}
} // namespace EditorFormRegistry
