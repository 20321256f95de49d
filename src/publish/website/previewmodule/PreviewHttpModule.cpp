// The preview server's HTTP library, in a module of its own (see publish/website/PreviewHttpServer.h).

#include "publish/website/PreviewHttpServer.h"

#include <httplib.h>

#include <sys/socket.h>

namespace {

// Adapts the handler and logger callbacks to httplib. The library calls them on its own worker
// threads, so with more than one thread the handler must cope with overlapping calls.
class TPreviewHttpServer final : public IPreviewHttpServer
{
public:
    TPreviewHttpServer(const std::string& pathPattern, int threads, THandler handler, TLogger logger)
        : FHandler(std::move(handler)), FLogger(std::move(logger))
    {
        // A pool needs at least one worker, so 0 or a negative count becomes 1.
        FServer.new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads > 0 ? threads : 1)); };
        // No shared ports: the library's default would let another program bind ours beside us.
        FServer.set_socket_options([](socket_t sock) {
            // SO_REUSEADDR allows a quick restart on the same port while old connections are still
            // in TIME_WAIT.
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const void*>(&yes), sizeof(yes));
        });
        FServer.Get(pathPattern, [this](const httplib::Request& req, httplib::Response& res) {
            TPreviewHttpAnswer answer;
            try {
                // If the handler throws, whatever it had put into the answer is dropped and a
                // plain 500 is sent.
                FHandler(req.path, answer);
            } catch (...) {
                answer = TPreviewHttpAnswer{500, "Internal error", "text/plain; charset=UTF-8", {}};
            }
            // A non-empty Location wins over the body: Body and ContentType are then ignored.
            if (!answer.Location.empty()) {
                res.set_redirect(answer.Location, answer.Status);
                return;
            }
            res.status = answer.Status;
            res.set_content(answer.Body, answer.ContentType);
        });
        FServer.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
            if (FLogger)
                FLogger(res.status, req.path);
        });
    }

    bool Bind(const std::string& host, int port) override { return FServer.bind_to_port(host, port); }
    // Blocks until Stop() is called from another thread, and needs a successful Bind() first.
    bool Listen() override { return FServer.listen_after_bind(); }
    bool IsRunning() const override { return FServer.is_running(); }
    void Stop() override { FServer.stop(); }

private:
    THandler FHandler;
    TLogger FLogger;
    // Declared last so that it is destroyed first, while the callbacks its lambdas use still
    // exist.
    httplib::Server FServer;
};

} // namespace

// C linkage keeps the exported name unmangled for lookup at run time. The caller owns the returned
// object.
extern "C" __attribute__((visibility("default"))) IPreviewHttpServer* QuirePreviewHttpModuleCreate(
    const std::string& pathPattern, int threads, const IPreviewHttpServer::THandler& handler,
    const IPreviewHttpServer::TLogger& logger)
{
    return new TPreviewHttpServer(pathPattern, threads, handler, logger);
}
