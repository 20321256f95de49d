/*
 * Ties a workspace, the main tabs and an event bus to a project's context through one state object
 * that the context holds. The getters only look the state up and give null without one, while the
 * setters and EventBusOf make it on first need.
 */
#include "workspace/IWorkspace.h"

#include "app/QzEventBus.h"
#include "data/project/WorkSpaceContext.h"

#include <memory>

namespace {
/// The workspace's part of a project's context, owned by the context (UI thread only, like the
/// contexts themselves).
struct TCtxState : IWorkSpaceContextState
{
    IWorkspace* Workspace = nullptr;
    IMainTabs* MainTabs = nullptr;
    std::unique_ptr<TWorkspaceEventBus> Bus;

    bool IsFileOpened(const QString& aDocPath, TFileViewMode aFileViewMode) const override
    {
        return Workspace && Workspace->IsFileOpened(aDocPath, aFileViewMode, false);
    }
    // A copied context takes over only the main tabs. It starts without a workspace and makes its
    // own bus when asked, so the two contexts do not share subscribers.
    std::unique_ptr<IWorkSpaceContextState> CloneForCopy() const override
    {
        if (!MainTabs)
            return nullptr;
        auto copy = std::make_unique<TCtxState>();
        copy->MainTabs = MainTabs;
        return copy;
    }
};

TCtxState* find(TWorkSpaceContext* ctx)
{
    return ctx ? dynamic_cast<TCtxState*>(ctx->UiState()) : nullptr;
}

TCtxState& of(TWorkSpaceContext* ctx)
{
    if (TCtxState* s = find(ctx))
        return *s;
    auto made = std::make_unique<TCtxState>();
    // The reference is taken before the pointer is moved away; the object itself stays where it
    // is.
    TCtxState& s = *made;
    ctx->SetUiState(std::move(made));
    return s;
}
} // namespace

namespace WorkspaceCtx {
IWorkspace* WorkspaceOf(TWorkSpaceContext* ctx)
{
    const TCtxState* s = find(ctx);
    return s ? s->Workspace : nullptr;
}
void SetWorkspace(TWorkSpaceContext* ctx, IWorkspace* ws)
{
    if (ctx)
        of(ctx).Workspace = ws;
}
IMainTabs* MainTabsOf(TWorkSpaceContext* ctx)
{
    const TCtxState* s = find(ctx);
    return s ? s->MainTabs : nullptr;
}
void SetMainTabs(TWorkSpaceContext* ctx, IMainTabs* mainTabs)
{
    if (ctx)
        of(ctx).MainTabs = mainTabs;
}
TQzFlashMessagePanel* FlashMsgPanel(TWorkSpaceContext* ctx)
{
    IWorkspace* ws = WorkspaceOf(ctx);
    return ws ? ws->FlashMsgPanel() : nullptr;
}
// Needs a context that is not null, unlike the functions above.
TWorkspaceEventBus& EventBusOf(TWorkSpaceContext* ctx)
{
    TCtxState& s = of(ctx);
    if (!s.Bus)
        s.Bus = std::make_unique<TWorkspaceEventBus>();
    return *s.Bus;
}
} // namespace WorkspaceCtx
