#pragma once

#include <mutex>

/// The base of the shared managers: an object that owns one re-entrant lock, entered around every
/// guarded block (one thread may enter it again while holding it).
class TLockedObject
{
public:
    std::recursive_mutex& Locker() const { return FLocker; }

private:
    mutable std::recursive_mutex FLocker;
};
