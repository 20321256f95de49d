/*
 * Runs posted closures on one background thread, and reads or changes SQLite files over
 * short-lived plain connections. Post fills a queue and Run takes closures out in posting order;
 * FLock guards the queue and both flags, and FCond wakes Run when they change in its favour. The
 * raw helpers open a connection, run their SQL and close it again, so nothing is shared between
 * calls.
 */
#include "DataTestUtils.h"

#include "data/QzRecordCodecs.h"
#include "TestUtils.h"

#include <QFile>
#include <sqlite3.h>

#include <stdexcept>

namespace DataTest {

TWorker::TWorker() : FThread([this] { Run(); }) {}

// Clearing FHeld as well as setting FStop lets a held worker wake; the join would otherwise wait
// forever. Closures still queued run before the join returns.
TWorker::~TWorker()
{
    {
        std::lock_guard<std::mutex> g(FLock);
        FStop = true;
        FHeld = false;
    }
    FCond.notify_all();
    FThread.join();
}

TQzWorkPoster TWorker::Poster()
{
    return [this](std::function<void()> fn) { Post(std::move(fn)); };
}

void TWorker::Post(std::function<void()> fn)
{
    {
        std::lock_guard<std::mutex> g(FLock);
        FItems.push_back(std::move(fn));
    }
    FCond.notify_all();
}

void TWorker::Hold()
{
    std::lock_guard<std::mutex> g(FLock);
    FHeld = true;
}

void TWorker::Release()
{
    {
        std::lock_guard<std::mutex> g(FLock);
        FHeld = false;
    }
    FCond.notify_all();
}

void TWorker::Run()
{
    for (;;) {
        std::function<void()> fn;
        {
            std::unique_lock<std::mutex> g(FLock);
            // A hold outranks both work and stop. An empty queue after the wait therefore means
            // stop: with two closures left at that point, both run before Run returns.
            FCond.wait(g, [this] { return (!FHeld && !FItems.empty()) || (FStop && !FHeld); });
            if (FItems.empty())
                return;
            fn = std::move(FItems.front());
            FItems.pop_front();
        }
        // Runs outside the lock, so a closure may call Post without deadlocking.
        fn();
    }
}

namespace {
sqlite3* OpenRaw(const QString& dbFile)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(dbFile).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK)
        throw std::runtime_error("cannot open");
    // SQLite keeps collations per connection, so they are registered again on each open.
    QzRecordCodecs::RegisterCollations(db);
    return db;
}
} // namespace

void ExecRaw(const QString& dbFile, const QString& sql)
{
    sqlite3* db = OpenRaw(dbFile);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    // Copied before sqlite3_free releases the text; the throw comes after the close so that the
    // connection does not leak.
    const std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error(msg);
}

QVariantList QueryRaw(const QString& dbFile, const QString& sql)
{
    sqlite3* db = OpenRaw(dbFile);
    sqlite3_stmt* st = nullptr;
    QVariantList out;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            switch (sqlite3_column_type(st, 0)) {
            case SQLITE_INTEGER: out << QVariant(qint64(sqlite3_column_int64(st, 0))); break;
            case SQLITE_NULL: out << QVariant(); break;
            default: out << QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
            }
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

QString FixtureText(const QString& name)
{
    QFile f(QuireTest::sourceDir() + QStringLiteral("/tests/data/fixtures/") + name);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture");
    return QString::fromUtf8(f.readAll());
}

} // namespace DataTest
