#pragma once

// Integrity check of a database file of this program. Its text indexes are ordered by WIN32CASE,
// which only this program provides, so a stock SQLite shell cannot check them.

#include <QStringList>

namespace QzDbIntegrity {

/// Runs SQLite's integrity check on the file, opened read-only with the program's collations.
/// Answers the check's lines: exactly "ok" when the file is sound. Throws EQzDbError when the file
/// cannot be opened or read as a database.
QStringList CheckDatabaseIntegrity(const QString& filePath);

} // namespace QzDbIntegrity
