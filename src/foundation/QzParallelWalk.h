#pragma once

// A walk of a tree whose nodes are visited on a few threads at once. Most of the time of a walk of
// a folder tree of thousands of folders is the listing of the folders, one system call after the
// other; listed on several threads, the tree is walked in a fraction of that time. The nodes are
// visited in no set order: a walk that needs the first of something in the tree's order keeps each
// node's place with it.

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace QzParallelWalk {

/// How many threads a walk of the disk takes: a few, as the system's cores allow.
inline int DiskWalkThreads()
{
    return std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
}

/// Visits `first` and every node that a visit finds, on `threads` threads (this one among them),
/// and returns when every node found is visited. `visit(node, found)` (any of the threads, several
/// at once) appends the nodes below `node` to `found`. `stop()` is asked before each visit, under
/// the walk's lock: once it says so, no further node is visited and the walk ends when the visits
/// under way end. Neither may throw.
template <class TNode, class TVisit, class TStop>
void Walk(std::vector<TNode> first, int threads, TVisit&& visit, TStop&& stop)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<TNode> waiting = std::move(first);
    int visiting = 0;
    const auto work = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return !waiting.empty() || visiting == 0; });
            // Nothing waits and nothing visited now can find more: the walk is over.
            if (waiting.empty() || stop())
                return;
            TNode node = std::move(waiting.back());
            waiting.pop_back();
            ++visiting;
            lock.unlock();
            std::vector<TNode> found;
            visit(node, found);
            lock.lock();
            for (TNode& f : found)
                waiting.push_back(std::move(f));
            --visiting;
            changed.notify_all();
        }
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i)
        helpers.emplace_back(work);
    work();
    {
        // A thread that stopped early wakes those that wait for nodes that will not come.
        const std::lock_guard<std::mutex> lock(mutex);
        waiting.clear();
        changed.notify_all();
    }
    for (std::thread& t : helpers)
        t.join();
}

} // namespace QzParallelWalk
