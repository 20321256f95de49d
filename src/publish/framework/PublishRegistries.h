#pragma once

// Four registries that keep the publishing flow apart from the concrete implementations: each maps a
// key to a factory and hands out a new instance per request. Start-up code registers explicitly (no
// static initialisers, so no initialisation-order trap); the first registration of a key wins.

#include "data/publish/PublishTypes.h"

#include <QList>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class IFileServer;
class IProjectCompiler;
class IPublishService;
class IUpload;

template <typename TKey, typename TInterface>
class TPublishRegistry
{
public:
    using TFactory = std::function<std::shared_ptr<TInterface>()>;

    /// Adds the pair; false (and the first factory kept) when the key is registered already.
    bool Register(TKey aKey, TFactory aFactory)
    {
        std::lock_guard<std::mutex> guard(FLock);
        if (!aFactory || FFactories.count(aKey))
            return false;
        FFactories.emplace(aKey, std::move(aFactory));
        FOrder.append(aKey);
        return true;
    }
    /// A new instance for the key; null when nothing is registered for it.
    std::shared_ptr<TInterface> Get(TKey aKey) const
    {
        TFactory factory;
        {
            std::lock_guard<std::mutex> guard(FLock);
            const auto it = FFactories.find(aKey);
            if (it == FFactories.end())
                return nullptr;
            factory = it->second;
        }
        return factory();
    }
    bool IsSupported(TKey aKey) const
    {
        std::lock_guard<std::mutex> guard(FLock);
        return FFactories.count(aKey) > 0;
    }
    /// The keys in registration order.
    QList<TKey> RegistrationOrders() const
    {
        std::lock_guard<std::mutex> guard(FLock);
        return FOrder;
    }
    /// Forgets every registration (tests and program end).
    void Clear()
    {
        std::lock_guard<std::mutex> guard(FLock);
        FFactories.clear();
        FOrder.clear();
    }

private:
    mutable std::mutex FLock;
    std::map<TKey, TFactory> FFactories;
    QList<TKey> FOrder;
};

class TProjectCompilerProvider
{
public:
    static TProjectCompilerProvider& GetInst();
    bool RegisterProjectCompiler(TPublishType aType,
                                 TPublishRegistry<TPublishType, IProjectCompiler>::TFactory aFactory)
    {
        return FRegistry.Register(aType, std::move(aFactory));
    }
    std::shared_ptr<IProjectCompiler> GetProjectCompiler(TPublishType aType) const { return FRegistry.Get(aType); }
    bool IsPublishTypeSupported(TPublishType aType) const { return FRegistry.IsSupported(aType); }
    TPublishRegistry<TPublishType, IProjectCompiler>& Registry() { return FRegistry; }

private:
    TPublishRegistry<TPublishType, IProjectCompiler> FRegistry;
};

class TPublishServiceProvider
{
public:
    static TPublishServiceProvider& GetInst();
    bool RegisterPublishService(TPublishType aType, TPublishRegistry<TPublishType, IPublishService>::TFactory aFactory)
    {
        return FRegistry.Register(aType, std::move(aFactory));
    }
    std::shared_ptr<IPublishService> GetPublishService(TPublishType aType) const { return FRegistry.Get(aType); }
    bool IsPublishTypeSupported(TPublishType aType) const { return FRegistry.IsSupported(aType); }
    QList<TPublishType> RegistrationOrders() const { return FRegistry.RegistrationOrders(); }
    TPublishRegistry<TPublishType, IPublishService>& Registry() { return FRegistry; }

private:
    TPublishRegistry<TPublishType, IPublishService> FRegistry;
};

/// Keyed by publish type: only websites are uploaded.
class TUploadServiceProvider
{
public:
    static TUploadServiceProvider& GetInst();
    bool RegisterUploadService(TPublishType aType, TPublishRegistry<TPublishType, IUpload>::TFactory aFactory)
    {
        return FRegistry.Register(aType, std::move(aFactory));
    }
    std::shared_ptr<IUpload> GetUploadService(TPublishType aType) const { return FRegistry.Get(aType); }
    bool IsUploadProtocolSupported(TPublishType aType) const { return FRegistry.IsSupported(aType); }
    TPublishRegistry<TPublishType, IUpload>& Registry() { return FRegistry; }

private:
    TPublishRegistry<TPublishType, IUpload> FRegistry;
};

class TFileServerProvider
{
public:
    static TFileServerProvider& GetInst();
    bool RegisterFileServerService(TFileServerProtocol aProtocol,
                                   TPublishRegistry<TFileServerProtocol, IFileServer>::TFactory aFactory)
    {
        return FRegistry.Register(aProtocol, std::move(aFactory));
    }
    std::shared_ptr<IFileServer> GetFileServerService(TFileServerProtocol aProtocol) const
    {
        return FRegistry.Get(aProtocol);
    }
    bool IsFileServerProtocolSupported(TFileServerProtocol aProtocol) const { return FRegistry.IsSupported(aProtocol); }
    QList<TFileServerProtocol> RegisterOrders() const { return FRegistry.RegistrationOrders(); }
    TPublishRegistry<TFileServerProtocol, IFileServer>& Registry() { return FRegistry; }

private:
    TPublishRegistry<TFileServerProtocol, IFileServer> FRegistry;
};
