#pragma once

// Integrity check of a database file of this program. Its text indexes are ordered by WIN32CASE,
// which only this program provides, so a stock SQLite shell cannot check them.

#include <QStringList>

namespace QzDbIntegrity {

/// Runs SQLite's integrity check on the file, opened read-only with the program's collations.
/// Answers the check's lines: exactly "ok" when the file is sound. Throws EQzDbError when the file
/// cannot be opened or read as a database. A file with a journal left beside it by an unfinished
/// write (a crash) cannot be read as it stands: then a private copy of the file and its journal is
/// checked after SQLite rolled the copy back, and `note` (when given) says so; else it is empty.
QStringList CheckDatabaseIntegrity(const QString& filePath, QString* note = nullptr);

} // namespace QzDbIntegrity
