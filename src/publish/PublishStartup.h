#pragma once

// Publishing joins the running program: the context gets its preview server and publish history
// manager, website publishing is registered, and the publish process module takes requests from the
// global bus while the program runs. Called by the program's start-up; the application core starts
// and stops what is made here through its own small interfaces.

#include "app/AppPublishHooks.h"
#include "app/QzEventBus.h"

#include <memory>

class TAppContext;
class TBusPublishProcessHost;
class TdmPublishProcessMgr;
class TLocalHttpServerMgr;

/// The context's preview server: the publish layer's server over the context's bus and managers.
class TAppLocalHttpServerMgr : public ILocalHttpServerMgr
{
public:
    TAppLocalHttpServerMgr();
    ~TAppLocalHttpServerMgr() override;

    /// The ports tried at the start (see `TLocalHttpServerMgr::SetPorts`).
    void SetPorts(int preferredPort, int fallbackPortBase);
    bool StartServer(TAppContext& ctx) override;
    bool IsServerStartedAlready() const override;
    int Port() const override;
    QString GetPreviewRootUrlForProject(const QString& projectFolder) override;
    void ShutdownAndDestroy() override;
    TLocalHttpServerMgr& Server() { return *FServer; }

private:
    std::unique_ptr<TLocalHttpServerMgr> FServer;
    TAppContext* FCtx = nullptr;
};

/// The publish process manager as a module of the program: subscribed to the global bus while it
/// has a context.
class TPublishProcessModule : public IPublishProcessModule
{
public:
    TPublishProcessModule();
    ~TPublishProcessModule() override;
    /// A context: a manager over its pools and databases, subscribed to its bus. None: the manager
    /// leaves the bus; it stays alive, since a run on a worker may still report through it.
    void SetAppCtx(TAppContext* ctx) override;
    TAppContext* AppCtx() const { return FCtx; }
    TdmPublishProcessMgr* Manager() const { return FMgr.get(); }

private:
    TAppContext* FCtx = nullptr;
    TQzEventBus* FBus = nullptr;
    TQzSubscriptionToken FRequests;
    std::unique_ptr<TdmPublishProcessMgr> FMgr;
};

namespace PublishStartup {
/// The environment variable that moves the preview server's first port (a number from 1 to 65535;
/// the search for a free one then starts just above it).
inline constexpr const char* cPreviewPortVariable = "QUIREWRIGHT_PREVIEW_PORT";

/// Gives the context its publish history manager (over the database pool) and its preview server
/// (not started; ports from `cPreviewPortVariable` when set); the context must have its host
/// application. Also copies the program's website themes the user lacks into the themes folder and
/// registers website publishing over that folder. Once per context.
void InstallInto(TAppContext& ctx);

/// Ties publish runs to the running application: their reports reach the main thread through its
/// event queue, and once the application is about to quit runs stop reporting and starting.
/// Called by the program once its application object exists.
void ConnectToApplication();
} // namespace PublishStartup
