#pragma once

// What the application core asks of publishing, which sits above it: the local preview server the
// context holds, and the publish process module that start-up hands the context to. The publish
// layer implements both and start-up installs them; the core only starts and stops them in order.

#include <QString>

#include <functional>
#include <memory>

class TAppContext;
class TGlobalWebsiteThemesMgr;

/// Makes the per-user website themes manager over the themes root folder.
using TWebsiteThemesMgrFactory = std::function<std::shared_ptr<TGlobalWebsiteThemesMgr>(const QString& themesRoot)>;

/// The local preview server (loopback only) as the context holds it.
class ILocalHttpServerMgr
{
public:
    virtual ~ILocalHttpServerMgr() = default;
    /// Starts the server once, over the context's bus and database managers; a second call changes
    /// nothing. False when no port could be bound (the program runs on without a preview).
    virtual bool StartServer(TAppContext& ctx) = 0;
    virtual bool IsServerStartedAlready() const = 0;
    /// The port bound; 0 before a start.
    virtual int Port() const = 0;
    /// "http://localhost:<port>/preview/p/<runtime id>/" of an open project.
    virtual QString GetPreviewRootUrlForProject(const QString& projectFolder) = 0;
    /// Stops the server and waits for its threads; harmless when it never started.
    virtual void ShutdownAndDestroy() = 0;
};

/// The publish process manager's module: given the context it takes publish requests from the
/// global bus; given none it takes no more.
class IPublishProcessModule
{
public:
    virtual ~IPublishProcessModule() = default;
    virtual void SetAppCtx(TAppContext* ctx) = 0;
};
