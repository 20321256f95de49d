#include "data/QzDbIntegrity.h"

#include "data/QzRecordCodecs.h"
#include "data/QzSQLRestServerDB.h"

#include <QFile>

#include <sqlite3.h>

#include <memory>

namespace QzDbIntegrity {

QStringList CheckDatabaseIntegrity(const QString& filePath)
{
    sqlite3* raw = nullptr;
    // Read-only: checking must never change the file, nor create one that is missing.
    const int rc = sqlite3_open_v2(QFile::encodeName(filePath).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, &sqlite3_close_v2);
    const auto fail = [&](const QString& what) {
        const QString msg = raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QString::fromUtf8(sqlite3_errstr(rc));
        throw EQzDbError(what + QStringLiteral(" ") + filePath + QStringLiteral(": ") + msg);
    };
    if (rc != SQLITE_OK)
        fail(QStringLiteral("Cannot open"));
    sqlite3_busy_timeout(raw, TQzSQLRestServerDB::cBusyTimeoutMs);
    if (QzRecordCodecs::RegisterCollations(raw) != SQLITE_OK)
        fail(QStringLiteral("Cannot register the collations for"));
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK)
        fail(QStringLiteral("Cannot check"));
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(st, &sqlite3_finalize);
    QStringList lines;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(st)) == SQLITE_ROW)
        lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    if (step != SQLITE_DONE)
        fail(QStringLiteral("Cannot check"));
    return lines;
}

} // namespace QzDbIntegrity
