#pragma once

// What the preview server needs of an HTTP server library: bind to an address, serve GET requests of
// one path pattern on a few threads, stop. The library (cpp-httplib, with OpenSSL and brotli, which
// read their configuration when loaded) lives in a module of its own, loaded when the server starts,
// so that the program starts without it.

#include <functional>
#include <memory>
#include <string>

/// The answer to one request: a body of a content type, or a redirect when `Location` is set.
struct TPreviewHttpAnswer
{
    int Status = 200;
    std::string Body;
    std::string ContentType;
    std::string Location;
};

class IPreviewHttpServer
{
public:
    /// Answers a request for the (decoded) path; an exception becomes a 500 answer.
    using THandler = std::function<void(const std::string& path, TPreviewHttpAnswer& answer)>;
    /// Told of every answer.
    using TLogger = std::function<void(int status, const std::string& path)>;

    virtual ~IPreviewHttpServer() = default;
    /// Binds the address and port (no shared ports); false when they cannot be had.
    virtual bool Bind(const std::string& host, int port) = 0;
    /// Serves until `Stop`; runs on the caller's thread.
    virtual bool Listen() = 0;
    virtual bool IsRunning() const = 0;
    /// Ends a running `Listen` (and its worker threads).
    virtual void Stop() = 0;
};

namespace PreviewHttpServer {

/// A server that answers GET requests whose path matches `pathPattern` (a regular expression) on
/// `threads` threads. Null, with the reason in `error`, when the module cannot be loaded.
std::unique_ptr<IPreviewHttpServer> Create(const std::string& pathPattern, int threads,
                                           IPreviewHttpServer::THandler handler, IPreviewHttpServer::TLogger logger,
                                           std::string& error);

} // namespace PreviewHttpServer

/// The one entry of the module.
using TPreviewHttpModuleCreateFn = IPreviewHttpServer* (*)(const std::string& pathPattern, int threads,
                                                           const IPreviewHttpServer::THandler& handler,
                                                           const IPreviewHttpServer::TLogger& logger);
#define QUIRE_PREVIEW_HTTP_MODULE_ENTRY "QuirePreviewHttpModuleCreate"
