/*
 * Counts a table's rows through the SQLite C API and reports failures as EAppBaseException.
 */
#include "data/import/QzDiSqliteUtils.h"

#include "foundation/AppBaseException.h"

#include <sqlite3.h>

namespace QzDiSqliteUtils {

qint64 GetRecordCountFromDb(sqlite3* aDb, const QString& aTableName, const QString& aCondition)
{
    if (!aDb)
        throw EAppBaseException(QStringLiteral("GetRecordCountFromDb: aDb is not connected!"));
    // SQLite has no escape for "]" inside a [name], so such a name would end the quoting early,
    // and a NUL would cut the statement text short.
    if (aTableName.isEmpty() || aTableName.contains(u']') || aTableName.contains(QChar(0)))
        throw EAppBaseException(QStringLiteral("GetRecordCountFromDb: invalid table name: ") + aTableName);
    QString sql = QStringLiteral("select count(*) from [%1]").arg(aTableName);
    if (!aCondition.isEmpty())
        sql += u' ' + aCondition;
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(aDb, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        throw EAppBaseException(QStringLiteral("GetRecordCountFromDb: ") + QString::fromUtf8(sqlite3_errmsg(aDb)));
    qint64 count = 0;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        count = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    // The statement is finalized before this check so that a throw cannot leak it; the connection
    // still holds the failed step's message.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw EAppBaseException(QStringLiteral("GetRecordCountFromDb: ") + QString::fromUtf8(sqlite3_errmsg(aDb)));
    return count;
}

} // namespace QzDiSqliteUtils
