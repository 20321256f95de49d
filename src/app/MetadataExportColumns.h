#pragma once

// The columns of a project's metadata as a table (the CSV and Excel exports): the header line and
// the eighteen values of one document, typed, and their text line. The values are gathered once
// (`BuildRow`) and then written as text (CSV) or as typed cells (a workbook).

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>

class TProjectDb;
class TSQLFileMeta;

/// One document's row, in column order.
struct TMetadataExportRow
{
    QString FullPath;
    QString FileName;
    bool Starred = false;
    QString Status;
    QString Label;
    QString Tags;
    QString Synopsis;
    QString Notes;
    int WordCount = 0;
    int TargetWordCount = 0;
    int CharCount = 0;
    int TargetCharCount = 0;
    int PageCount = 0;
    int TargetPageCount = 0;
    /// Local times; invalid for a missing file (written as the zero date, 1899-12-30).
    QDateTime Modified;
    QDateTime Created;
    bool Publish = true;
    QString BreakType;
};

namespace MetadataExportColumns {
inline constexpr int cColumnCount = 18;

/// Status and label names looked up during one export. The database's caches ask the database
/// again for an id they do not hold (the common 0, "none"); here every id is asked once.
struct TNameMemo
{
    QHash<qint64, QString> Statuses;
    QHash<qint64, QString> Labels;
};

/// The local times and their texts for one export. Each local conversion and each locale text
/// otherwise asks the system again (the time zone file is read anew for every conversion, and a
/// time's text looks up the zone's name each time); here the zone and the locale's formats are
/// taken once, when the export starts. The texts are those of `DateTimeText`: the fast way is
/// checked against it on sample times first and is left for it when the two differ.
class TDateTimeFormatter
{
public:
    TDateTimeFormatter();
    /// The local time of `aUtc` (as a fixed offset from UTC, the one in force at that instant).
    QDateTime ToLocal(const QDateTime& aUtc) const;
    /// `DateTimeText(aTime)`.
    QString Text(const QDateTime& aTime);

private:
    QString TimeText(const QTime& aTime) const;

    QLocale FLocale;
    /// The long time format cut at each zone name ("t"); the zone name between the pieces.
    QStringList FTimePieces;
    QString FZoneName;
    bool FFast = false;
    QHash<qint64, QString> FDates;
};

/// The header line, exactly as stored files have it (with the blank before "Target Page Count").
QString HeaderLine();
/// The header split at "," with blanks trimmed: one name per column.
QStringList HeaderNames();
/// The row of the document at `aPath` from its metadata; status, label and tag names from the
/// project database's caches when one is given (unknown ids give nothing). File times are read
/// now, a future time becoming now minus 60 seconds. With `aNames` the names come from it (and are
/// added to it), for a walk that builds many rows.
/// `aTimes` makes the local times for a walk that builds many rows.
TMetadataExportRow BuildRow(const QString& aPrjFolder, const QString& aPath, const TSQLFileMeta& aMeta,
                            TProjectDb* aProjectDb, TNameMemo* aNames = nullptr,
                            const TDateTimeFormatter* aTimes = nullptr);
/// The date-time text of a cell: the locale's short date, a blank and its long time; the date alone
/// at an exact midnight. An invalid time reads as 1899-12-30.
QString DateTimeText(const QDateTime& aTime);
/// The eighteen values as text, uncleaned.
QStringList TextValues(const TMetadataExportRow& aRow, TDateTimeFormatter* aTimes = nullptr);
/// The value line: values joined by `aSeparator`, never quoted. With `aClean` every text value has
/// its line breaks (CR LF, LF, CR) and then its commas replaced by `aReplacement`, and a text value
/// that starts with "=", "+", "-", "@" or a double quote gets a leading apostrophe, so that a
/// spreadsheet reading the line neither splits a value, opens a quoted field nor runs a formula.
QString FormatLine(const TMetadataExportRow& aRow, const QString& aSeparator, bool aClean, const QString& aReplacement,
                   TDateTimeFormatter* aTimes = nullptr);
} // namespace MetadataExportColumns
