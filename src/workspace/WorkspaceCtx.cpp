#include "workspace/IWorkspace.h"

#include "app/QzEventBus.h"

#include <QHash>

#include <memory>

namespace {
struct TCtxExtras
{
    IWorkspace* Workspace = nullptr;
    IMainTabs* MainTabs = nullptr;
    std::unique_ptr<TWorkspaceEventBus> Bus;
};
// UI thread only, like the contexts themselves.
QHash<TWorkSpaceContext*, std::shared_ptr<TCtxExtras>>& extras()
{
    static QHash<TWorkSpaceContext*, std::shared_ptr<TCtxExtras>> map;
    return map;
}
TCtxExtras& of(TWorkSpaceContext* ctx)
{
    auto& p = extras()[ctx];
    if (!p)
        p = std::make_shared<TCtxExtras>();
    return *p;
}
} // namespace

namespace WorkspaceCtx {
IWorkspace* WorkspaceOf(TWorkSpaceContext* ctx)
{
    auto it = extras().constFind(ctx);
    return ctx && it != extras().cend() ? (*it)->Workspace : nullptr;
}
void SetWorkspace(TWorkSpaceContext* ctx, IWorkspace* ws)
{
    if (ctx)
        of(ctx).Workspace = ws;
}
IMainTabs* MainTabsOf(TWorkSpaceContext* ctx)
{
    auto it = extras().constFind(ctx);
    return ctx && it != extras().cend() ? (*it)->MainTabs : nullptr;
}
void SetMainTabs(TWorkSpaceContext* ctx, IMainTabs* mainTabs)
{
    if (ctx)
        of(ctx).MainTabs = mainTabs;
}
TWorkspaceEventBus& EventBusOf(TWorkSpaceContext* ctx)
{
    TCtxExtras& e = of(ctx);
    if (!e.Bus)
        e.Bus = std::make_unique<TWorkspaceEventBus>();
    return *e.Bus;
}
void ForgetContext(TWorkSpaceContext* ctx)
{
    extras().remove(ctx);
}
} // namespace WorkspaceCtx
