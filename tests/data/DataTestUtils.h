#pragma once

// Helpers of the data-layer tests: a single worker thread that runs queued writes, and raw SQLite
// access that does not go through the record layer (to check what a file really holds).

#include "TestUtils.h"
#include "data/QzSQLRestServerDB.h"

#include <QString>
#include <QVariant>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <ostream>

namespace DataTest {

/// One worker thread running posted closures in order; joins on destruction after running all.
class TWorker
{
public:
    TWorker();
    ~TWorker();
    TQzWorkPoster Poster();
    void Post(std::function<void()> fn);
    /// Blocks the worker until Release (to hold queued writes back).
    void Hold();
    void Release();

private:
    void Run();
    std::mutex FLock;
    std::condition_variable FCond;
    std::deque<std::function<void()>> FItems;
    bool FStop = false;
    bool FHeld = false;
    std::thread FThread;
};

/// Runs one SQL script on a file with plain SQLite (registering WIN32CASE so indexes can be built).
void ExecRaw(const QString& dbFile, const QString& sql);
/// The first column of every row of a query, read with plain SQLite.
QVariantList QueryRaw(const QString& dbFile, const QString& sql);
/// A fixture script under tests/data/fixtures.
QString FixtureText(const QString& name);

} // namespace DataTest
