/*
 * Answers questions from the lower layers with the workspace's own types. Widgets and forms arrive
 * as plain Qt pointers and are recognised by dynamic_cast, bus and navigation questions go through
 * the project's context, and icons come from the data module's lists. Install makes a host the
 * program's one and then registers the shell's document kinds.
 */
#include "workspace/WorkspaceHooks.h"

#include "app/AppLang.h"
#include "app/AppUtils.h"
#include "app/GlobalDataModule.h"
#include "app/QzCrashReporter.h"
#include "app/QzEventBus.h"
#include "ui/FormBase.h"
#include "workspace/BaseEditor.h"
#include "workspace/IWorkspace.h"
#include "workspace/MainTabs.h"
#include "workspace/ViewIcons.h"

bool TWorkspaceUiApplication::TryOpenFileInContainer(QWidget* candidate, const QString& filePath,
                                                     TFileViewMode viewMode, const QString& projectFolder,
                                                     TWorkSpaceContext* ctx, QWidget* sender)
{
    // A cross cast: the container interface is found on whatever widget class implements it. False
    // means the candidate is no container and nothing was opened.
    auto* container = dynamic_cast<IEditorContainer*>(candidate);
    if (!container)
        return false;
    container->OpenFileInContainer(filePath, projectFolder, false, true, QString(), ctx, sender, viewMode);
    return true;
}

// When the candidate is no editor, the result is false and `mode` keeps the value it had.
bool TWorkspaceUiApplication::EditorFileViewModeOf(QWidget* candidate, TFileViewMode& mode)
{
    auto* editor = dynamic_cast<TfrmBaseEditor*>(candidate);
    if (!editor)
        return false;
    mode = editor->GetEditorSupportedFileViewMode();
    return true;
}

bool TWorkspaceUiApplication::TakesPartOnWorkspaceBus(QObject* form)
{
    auto* f = dynamic_cast<TfrmWorkspaceAware*>(form);
    return f && f->NeedsWorkspaceEventBus();
}

void TWorkspaceUiApplication::RegisterSubscriber(TWorkSpaceContext* ctx, QObject*)
{
    if (ctx)
        WorkspaceCtx::EventBusOf(ctx); // the bus exists from the first form on; subscriptions are the form's own
}

// The bus is made here too if the context has none yet, so a form that never registered does no
// harm to the look-up.
void TWorkspaceUiApplication::UnregisterSubscriber(TWorkSpaceContext* ctx, QObject* form)
{
    if (ctx)
        WorkspaceCtx::EventBusOf(ctx).Unregister(form);
}

INavigatableFormParent* TWorkspaceUiApplication::WorkspaceNavigationParent(TWorkSpaceContext* ctx)
{
    IWorkspace* ws = WorkspaceOf(ctx);
    return ws ? ws->GetNavigatableFormParent() : nullptr;
}

TQzEventBus* TWorkspaceUiApplication::WorkspaceBusOf(TWorkSpaceContext* ws)
{
    return ws ? &WorkspaceCtx::EventBusOf(ws) : nullptr;
}

namespace {
/// The tags' icon of the standard list.
constexpr int cTagImageIndex = 24;
} // namespace

QIcon TWorkspaceUiApplication::StatusIcon(TAppContext*, int iconIndex)
{
    // The index is checked before the data module is asked, so a negative one (no icon) never
    // reaches the list detection. The list found gives its name, which ViewIcons::Icon needs to
    // address the image.
    TdmGlobal* dm = TdmGlobal::Instance();
    TIconFontImageList* list = dm && iconIndex >= 0 ? dm->DetectImageListForStatusByIconIndex(iconIndex) : nullptr;
    return list ? ViewIcons::Icon(list->Name(), iconIndex) : QIcon();
}

QIcon TWorkspaceUiApplication::LabelIcon(TAppContext*, int iconIndex)
{
    TdmGlobal* dm = TdmGlobal::Instance();
    TIconFontImageList* list = dm && iconIndex >= 0 ? dm->DetectImageListForLabelByIconIndex(iconIndex) : nullptr;
    return list ? ViewIcons::Icon(list->Name(), iconIndex) : QIcon();
}

QIcon TWorkspaceUiApplication::TagIcon(TAppContext*)
{
    return ViewIcons::Icon(ViewIcons::cStandardList, cTagImageIndex);
}

QString TProgramHost::Translate(const QString& key, const QString& defaultText)
{
    return AppLang::Translate(key, defaultText);
}

void TProgramHost::ReportException(std::exception_ptr error, const QString& context, bool canContinue)
{
    QzCrashReporter::ReportException(error, context, canContinue);
}

QString TProgramHost::CallStackText()
{
    return QzCrashReporter::CallStackText();
}

// All four texts go into one arg call, so a "%1" inside a path or an error message is shown as it
// is and not filled in.
void TProgramHost::AsyncWriteFailed(const QzDataHooks::TAsyncWriteFailure& f)
{
    MsgBoxErr(
        QStringLiteral("Saving to %1 failed (%2 of %3): %4").arg(f.DbFilePath, f.Operation, f.TableName, f.Message));
}

namespace WorkspaceHooks {
void Install(std::shared_ptr<TWorkspaceUiApplication> host)
{
    QzAppHost::Install(std::move(host));
    TfrmMainTabs::RegisterShellDocTypes();
}
} // namespace WorkspaceHooks
