#include "foundation/QzOwnedThreads.h"

#include <QCoreApplication>
#include <QDebug>

#include <cstdlib>
#include <list>
#include <mutex>
#include <thread>

namespace {

struct TOwned
{
    QString Name;
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Stop;
    std::shared_ptr<std::atomic<bool>> Ended = std::make_shared<std::atomic<bool>>(false);
};

struct TRegistry
{
    std::mutex Lock;
    std::list<TOwned> Items;
    bool HookedToApp = false;
};

// Never destroyed: a thread may still leave it while static objects go.
TRegistry& Registry()
{
    static auto* r = new TRegistry;
    return *r;
}

// Joins the threads that have ended already, so that a long session does not gather them.
// Called with the lock held; an ended thread's join returns at once.
void ReapEndedLocked(TRegistry& r)
{
    for (auto it = r.Items.begin(); it != r.Items.end();) {
        if (it->Ended->load()) {
            if (it->Thread.joinable())
                it->Thread.join();
            it = r.Items.erase(it);
        } else {
            ++it;
        }
    }
}

void HookToProgramEndLocked(TRegistry& r)
{
    // The application object's end comes first where there is one: its event loop and the objects
    // a worker reports back to are still there. The process's exit is the fallback.
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(&QzOwnedThreads::StopAndJoinAll); });
    if (!r.HookedToApp && QCoreApplication::instance()) {
        qAddPostRoutine(&QzOwnedThreads::StopAndJoinAll);
        r.HookedToApp = true;
    }
}

} // namespace

void QzOwnedThreads::Start(const QString& aName, std::function<void()> aWork, std::shared_ptr<std::atomic<bool>> aStop)
{
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    ReapEndedLocked(r);
    HookToProgramEndLocked(r);
    TOwned& item = r.Items.emplace_back();
    item.Name = aName;
    item.Stop = std::move(aStop);
    item.Thread = std::thread([work = std::move(aWork), ended = item.Ended, name = aName] {
        try {
            work();
        } catch (const std::exception& e) {
            qWarning().noquote() << "Background work" << name << "failed:" << e.what();
        } catch (...) {
            qWarning().noquote() << "Background work" << name << "failed";
        }
        ended->store(true);
    });
}

void QzOwnedThreads::StopAndJoinAll()
{
    TRegistry& r = Registry();
    std::list<TOwned> items;
    {
        std::lock_guard<std::mutex> g(r.Lock);
        items.swap(r.Items);
        // The application object is ending (or gone): a new one hooks in again.
        r.HookedToApp = false;
    }
    for (TOwned& item : items)
        if (item.Stop)
            item.Stop->store(true);
    const std::thread::id self = std::this_thread::get_id();
    for (TOwned& item : items) {
        if (!item.Thread.joinable())
            continue;
        if (item.Thread.get_id() == self) {
            item.Thread.detach(); // the end was called from that thread's own work
            continue;
        }
        if (!item.Ended->load())
            qInfo().noquote() << "Waiting for" << item.Name << "to end";
        item.Thread.join();
    }
}
