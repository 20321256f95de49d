#include "workspace/WorkspaceHooks.h"

#include "app/AppContext.h"
#include "app/App.h"
#include "app/AppUtils.h"
#include "app/QzEventBus.h"
#include "data/project/ProjectDbMgr.h"
#include "ui/FormBase.h"
#include "workspace/BaseEditor.h"
#include "workspace/IWorkspace.h"
#include "workspace/MainTabs.h"

namespace WorkspaceHooks {
void Install()
{
    TQzFormBaseHooks& h = FormBaseHooks();
    h.TryOpenFileInContainer = [](QWidget* candidate, const QString& filePath, TFileViewMode viewMode,
                                  const QString& projectFolder, TWorkSpaceContext* ctx, QWidget* sender) {
        auto* container = dynamic_cast<IEditorContainer*>(candidate);
        if (!container)
            return false;
        container->OpenFileInContainer(filePath, projectFolder, false, true, QString(), ctx, sender, viewMode);
        return true;
    };
    h.EditorFileViewModeOf = [](QWidget* candidate, TFileViewMode& mode) {
        auto* editor = dynamic_cast<TfrmBaseEditor*>(candidate);
        if (!editor)
            return false;
        mode = editor->GetEditorSupportedFileViewMode();
        return true;
    };
    h.ProjectDbMgrOf = [](TAppContext* ctx) { return ctx ? ctx->ProjectDbMgr.get() : nullptr; };
    // A form takes part on the project's bus when it says it needs it (the virtual tabs do).
    h.HasSubscriberMethods = [](QObject* form) {
        auto* f = dynamic_cast<TfrmWorkspaceAware*>(form);
        return f && f->NeedsWorkspaceEventBus();
    };
    h.RegisterSubscriber = [](TWorkSpaceContext* ctx, QObject* form) {
        if (ctx)
            WorkspaceCtx::EventBusOf(ctx); // the bus exists from the first form on; subscriptions are the form's own
    };
    h.UnregisterSubscriber = [](TWorkSpaceContext* ctx, QObject* form) {
        if (ctx)
            WorkspaceCtx::EventBusOf(ctx).Unregister(form);
    };
    h.WorkspaceNavigationParent = [](TWorkSpaceContext* ctx) -> INavigatableFormParent* {
        IWorkspace* ws = WorkspaceOf(ctx);
        return ws ? ws->GetNavigatableFormParent() : nullptr;
    };
    h.MainDocFileExt = [](TAppContext* ctx) {
        return ctx && ctx->App ? ctx->App->GetMainDocFileExt() : QStringLiteral(".docx");
    };
    h.ReadProjectLastSelectedFile = [](TWorkSpaceContext*, const QString& projectFolder) {
        TAppContext* app = AppCtxOrNull();
        return app && !projectFolder.isEmpty() ? TAppUtils::ReadProjectLastSelectedFile(*app, projectFolder)
                                               : QString();
    };
    TAppUtils::SetWorkspaceBusHook(
        [](TWorkSpaceContext* ctx) -> TQzEventBus* { return ctx ? &WorkspaceCtx::EventBusOf(ctx) : nullptr; });
    TfrmMainTabs::RegisterShellDocTypes();
}
} // namespace WorkspaceHooks
