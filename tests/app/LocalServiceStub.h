#pragma once
// A small HTTP server on 127.0.0.1 (cpp-httplib) that stands in for the maker's version and
// issue-report services: each test gives the handlers it needs, and the server records what it was
// asked. A handler that should never answer in time waits until the server is stopped.

#include <httplib.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace QuireAppTest {

class LocalServiceStub
{
public:
    LocalServiceStub() = default;
    ~LocalServiceStub() { Stop(); }
    LocalServiceStub(const LocalServiceStub&) = delete;
    LocalServiceStub& operator=(const LocalServiceStub&) = delete;

    httplib::Server& Server() { return FServer; }

    void Start()
    {
        // Recorded before the handler answers, so a client that has its answer finds it here.
        FServer.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            std::lock_guard g(FLock);
            FRequests.push_back(req);
            return httplib::Server::HandlerResponse::Unhandled;
        });
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!FServer.is_running() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }
    void Stop()
    {
        {
            std::lock_guard g(FLock);
            FStopping = true;
        }
        FHang.notify_all();
        if (FThread.joinable()) {
            FServer.stop();
            FThread.join();
        }
    }
    /// Blocks the handler until the server stops (an answer that never comes in time).
    void HangUntilStopped()
    {
        std::unique_lock g(FLock);
        FHang.wait_for(g, std::chrono::seconds(30), [this] { return FStopping; });
    }

    int Port() const { return FPort; }
    QString Url(const QString& path = QString()) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(path);
    }
    std::vector<httplib::Request> Requests()
    {
        std::lock_guard g(FLock);
        return FRequests;
    }
    int CountPath(const std::string& path)
    {
        int n = 0;
        for (const auto& r : Requests())
            n += r.path == path ? 1 : 0;
        return n;
    }

private:
    httplib::Server FServer;
    std::thread FThread;
    int FPort = 0;
    std::mutex FLock;
    std::condition_variable FHang;
    bool FStopping = false;
    std::vector<httplib::Request> FRequests;
};

} // namespace QuireAppTest
