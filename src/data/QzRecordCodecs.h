#pragma once

// How values are written into the database files: packed record times, ISO 8601 date-times, the
// caseless text collation every connection must provide.

#include <QByteArray>
#include <QDateTime>
#include <QString>

struct sqlite3;

namespace QzRecordCodecs {

/// The date part that stands for "no date" in a date-time that carries only a time of day
/// (30 December 1899, day 0 of the stored date-time scale).
QDate ZeroDate();

/// Packs a date-time into the 64-bit record time: bits 0-5 seconds, 6-11 minutes, 12-16 hours,
/// 17-21 day-1, 22-25 month-1, 26.. year. A null date-time gives 0. The value is taken as it stands
/// (callers pass UTC).
qint64 DateTimeToTimeLog(const QDateTime& dt);
/// Unpacks a record time; values below 2^26 (year 0) give a null date-time. The result is in UTC.
QDateTime TimeLogToDateTime(qint64 timeLog);
/// The current UTC time as a record time.
qint64 TimeLogNowUtc();

/// ISO 8601 text of a stored date-time column: "" for a null (zero) date-time, "yyyy-MM-dd" when the
/// time is midnight, "Thh:mm:ss" when the date is the zero date, else "yyyy-MM-ddThh:mm:ss". Whole
/// seconds, no zone; a non-UTC value is converted to UTC first.
QString DateTimeToIso(const QDateTime& dt);
/// Reads any of the forms above (also with fractions or a trailing "Z"); text that is no date gives a
/// null date-time. The result is in UTC.
QDateTime IsoToDateTime(const QString& text);

/// Name of the caseless collation of every text column.
inline constexpr const char* Win32CaseCollation = "WIN32CASE";
/// Compares two UTF-8 texts without regard to case (Unicode case folding); <0, 0 or >0.
int Win32CaseCompare(const char* a, int lenA, const char* b, int lenB);
/// Registers WIN32CASE on a connection. Answers the SQLite result code.
int RegisterCollations(sqlite3* db);
/// Tag written into the file's header (application_id) when this build wrote it; a file without it
/// was last written by another build and has its caseless indexes rebuilt on opening.
inline constexpr int CollationBuildTag = 0x515A0001;

} // namespace QzRecordCodecs
