#pragma once

// Small helpers over a plain SQLite connection (files of other programs, read with the C API).

#include <QString>

struct sqlite3;

namespace QzDiSqliteUtils {

/// "select count(*) from [<table>]", followed by a blank and `condition` when one is given (program
/// text, never outside input); 0 when no row comes back. Raises "GetRecordCountFromDb: aDb is not
/// connected!" for a null connection, and a clear error for a table name that cannot be quoted or a
/// failing statement.
qint64 GetRecordCountFromDb(sqlite3* aDb, const QString& aTableName, const QString& aCondition = QString());

} // namespace QzDiSqliteUtils
