#pragma once

// A first-in-first-out queue that lets its owner reach its internal list, so that pending entries can
// be inspected or removed in place (the worker pool drops or keeps queued items this way).

#include <cstddef>
#include <deque>
#include <stdexcept>

/// FIFO queue. The internal list holds the newest entry at index 0 and the oldest at the last index:
/// Push inserts at the front, Pop takes from the back. Not thread-safe; the owner guards it.
template <typename T>
class TQzQueue
{
public:
    void Push(const T& item) { FItems.push_front(item); }
    void Push(T&& item) { FItems.push_front(std::move(item)); }
    /// Removes and returns the oldest entry; raises std::out_of_range when empty.
    T Pop()
    {
        if (FItems.empty())
            throw std::out_of_range("TQzQueue::Pop on an empty queue");
        T item = std::move(FItems.back());
        FItems.pop_back();
        return item;
    }
    /// The oldest entry without removing it; raises std::out_of_range when empty.
    T& Peek()
    {
        if (FItems.empty())
            throw std::out_of_range("TQzQueue::Peek on an empty queue");
        return FItems.back();
    }
    int Count() const { return static_cast<int>(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    void Clear() { FItems.clear(); }

    /// The internal list, oldest entry last. Callers may read and delete entries in it.
    std::deque<T>& GetInternalItems() { return FItems; }
    const std::deque<T>& GetInternalItems() const { return FItems; }

private:
    std::deque<T> FItems;
};
