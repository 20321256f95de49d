/*
 * Turns the metadata of a project file into one line of separated text, with a matching header
 * line. BuildRow gathers the values, TextValues writes them as text in column order, and
 * FormatLine cleans and joins them. A caller exporting many files can pass a name memo and a
 * TDateTimeFormatter, which keep looked-up names, date texts and the time format between rows;
 * without them that work is done anew for each value. The column order lives in HeaderLine,
 * TextValues and the textColumn table, so change all three together, along with cColumnCount.
 */
#include "app/MetadataExportColumns.h"

#include "app/AppCommonTypes.h"
#include "app/AppContext.h"
#include "app/AppUtils.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/ProjectDb.h"
#include "foundation/Int64StringList.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzStrUtils.h"

#include <QLocale>

#include <functional>
#include <limits>

#include <time.h>

namespace MetadataExportColumns {

QString HeaderLine()
{
    return QStringLiteral("Full Path,File Name,Starred,Status,Label,Tags,Synopsis,Notes,Word Count,Target Word Count,"
                          "Char Count,Target Char Count,Page Count, Target Page Count,Modified,Created,Publish,"
                          "Break Type");
}

QStringList HeaderNames()
{
    // One title in the header line has a space after its comma (" Target Page Count"), hence the
    // trimming. The line itself keeps that space.
    QStringList names = HeaderLine().split(u',');
    for (QString& n : names)
        n = n.trimmed();
    return names;
}

namespace {
QString BoolText(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

/// Both times from one read of the file, as local times; a future time becomes now minus 60
/// seconds (compared in UTC, which needs no time zone lookup); invalid when the file cannot be read.
void FileTimes(const QString& aPath, QDateTime& aModified, QDateTime& aCreated, const TDateTimeFormatter* aTimes)
{
    QDateTime created, accessed, written;
    // On failure both results stay as the caller passed them; DateTimeText later writes an invalid
    // time as the date 1899-12-30.
    if (!QzFileUtils::GetFileTimes(aPath, created, accessed, written))
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto local = [&now, aTimes](const QDateTime& t) {
        const QDateTime utc = t.isValid() && t > now ? now.addSecs(-60) : t;
        return aTimes ? aTimes->ToLocal(utc) : utc.toLocalTime();
    };
    aModified = local(written);
    aCreated = local(created);
}

// Looks an id up once and keeps the answer, an empty name included, so a repeated id costs no
// second look-up. With a null memo it asks every time.
QString MemoName(QHash<qint64, QString>* aMemo, qint64 aId, const std::function<QString(qint64)>& aLookUp)
{
    if (!aMemo)
        return aLookUp(aId);
    if (auto it = aMemo->constFind(aId); it != aMemo->constEnd())
        return *it;
    return *aMemo->insert(aId, aLookUp(aId));
}
} // namespace

// Splits the locale's long time format at its zone marks, so that TimeText can put in the stored
// zone name itself. It then tests that shortcut against Qt's own output and sets FFast only if
// they agree.
TDateTimeFormatter::TDateTimeFormatter() : FLocale(QLocale::system())
{
    // localtime_r reads the zone only when it has none yet; Qt reads it anew for every conversion.
    ::tzset();
    // A time alone is written with the zone's name of the moment of writing, not of the time.
    FZoneName = QDateTime::currentDateTime().timeZoneAbbreviation();
    const QString format = FLocale.timeFormat(QLocale::LongFormat);
    QString piece;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted; // a doubled quote toggles twice
        // A 't' within quotes is literal text and no zone mark. The quotes stay in the piece, and
        // since splits happen only outside them, each piece keeps its quotes paired.
        if (c == u't' && !quoted) {
            FTimePieces << piece;
            piece.clear();
            continue;
        }
        piece += c;
    }
    // Added even when empty, so that n zone marks always give n + 1 pieces. "HH:mm:ss t" becomes
    // "HH:mm:ss " and "", and the zone name goes between the two.
    FTimePieces << piece;
    FFast = true;
    // The samples cover one-digit and two-digit hours, noon, afternoon and milliseconds. One
    // mismatch is enough to leave all time texts to QLocale. Exact midnight is not needed, as Text
    // writes no time for it.
    for (const QTime& t : {QTime(0, 0, 0, 1), QTime(1, 2, 3), QTime(9, 8, 7, 6), QTime(12, 0), QTime(13, 45, 56, 789),
                           QTime(23, 59, 59, 999)}) {
        if (TimeText(t) != FLocale.toString(t, QLocale::LongFormat)) {
            FFast = false;
            break;
        }
    }
}

// Converts through localtime_r, relying on the tzset call in the constructor. The result carries a
// fixed offset from UTC, so reading its date and time later needs no zone look-up.
QDateTime TDateTimeFormatter::ToLocal(const QDateTime& aUtc) const
{
    if (!aUtc.isValid())
        return QDateTime();
    const qint64 ms = aUtc.toMSecsSinceEpoch();
    // Times before 1970 become -1, which sends them to Qt's conversion below. For others the rest
    // is kept as milliseconds: 1500 ms gives second 1 and 1500 - 1000 = 500 ms.
    const qint64 secs = ms >= 0 ? ms / 1000 : -1;
    struct tm t
    {};
    // Outside the plain range of the system's time functions Qt has its own rules.
    const time_t at = time_t(secs);
    // A leap second (tm_sec of 60) goes to Qt as well, since QTime accepts seconds only up to 59.
    if (secs < 0 || secs > std::numeric_limits<qint32>::max() || !::localtime_r(&at, &t) || t.tm_sec > 59)
        return aUtc.toLocalTime();
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 stand for January 2024.
    return QDateTime(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday),
                     QTime(t.tm_hour, t.tm_min, t.tm_sec, int(ms - secs * 1000)), Qt::OffsetFromUTC, int(t.tm_gmtoff));
}

QString TDateTimeFormatter::TimeText(const QTime& aTime) const
{
    QString text;
    for (int i = 0; i < FTimePieces.size(); ++i) {
        // The zone name goes before every piece but the first, which is where the splits were
        // made.
        if (i > 0)
            text += FZoneName;
        if (!FTimePieces[i].isEmpty())
            text += FLocale.toString(aTime, FTimePieces[i]);
    }
    return text;
}

// Gives the same form as DateTimeText but keeps each day's date text in FDates, keyed by Julian
// day. The cache changes without a lock, so one formatter must not be used by two threads at once.
QString TDateTimeFormatter::Text(const QDateTime& aTime)
{
    const QDateTime t = aTime.isValid() ? aTime : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    const QDate day = t.date();
    auto it = FDates.constFind(day.toJulianDay());
    if (it == FDates.constEnd())
        it = FDates.insert(day.toJulianDay(), FLocale.toString(day, QLocale::ShortFormat));
    // A time of exactly midnight is written as the date alone; that also covers the 1899-12-30 put
    // in for an invalid time.
    if (t.time() == QTime(0, 0))
        return *it;
    return *it + u' ' + (FFast ? TimeText(t.time()) : FLocale.toString(t.time(), QLocale::LongFormat));
}

TMetadataExportRow BuildRow(const QString& aPrjFolder, const QString& aPath, const TSQLFileMeta& aMeta,
                            TProjectDb* aProjectDb, TNameMemo* aNames, const TDateTimeFormatter* aTimes)
{
    TMetadataExportRow r;
    r.FullPath = aPath;
    r.FileName = TAppUtils::GetMeaningfullRepresentativeFileName(aPrjFolder, aPath, false);
    r.Starred = aMeta.IsStarred;
    // Status, label and tags are stored as ids, and their names come from the project database.
    // Without one these three columns are not filled, while the rest of the row still is.
    if (aProjectDb) {
        r.Status = MemoName(aNames ? &aNames->Statuses : nullptr, aMeta.StatusId,
                            [aProjectDb](qint64 id) { return aProjectDb->GetCachedStatusNameById(id); });
        r.Label = MemoName(aNames ? &aNames->Labels : nullptr, aMeta.LabelId,
                           [aProjectDb](qint64 id) { return aProjectDb->GetCachedLabelNameById(id); });
        TInt64StringList ids;
        for (const QString& id : aMeta.TagIdList) {
            bool ok = false;
            // An id that is not a whole number is left out: " 12 " gives 12, "abc" gives nothing.
            const qint64 v = id.trimmed().toLongLong(&ok);
            if (ok)
                ids.AddInt64(v);
        }
        r.Tags = aProjectDb->GetCahcedTagNamesCsv(ids, QStringLiteral(", "));
    }
    r.Synopsis = aMeta.PageDescription;
    r.Notes = aMeta.Notes;
    r.WordCount = aMeta.WordCount;
    r.TargetWordCount = aMeta.TargetWordCount;
    r.CharCount = aMeta.CharCount;
    r.TargetCharCount = aMeta.TargetCharCount;
    r.PageCount = aMeta.PageCount;
    r.TargetPageCount = aMeta.TargetPageCount;
    FileTimes(aPath, r.Modified, r.Created, aTimes);
    r.Publish = aMeta.IncludedInPublishing;
    r.BreakType = AppCommonTypes::GetDocBreakTypeDisplayName(aMeta.BreakTypeToInsertBefore);
    return r;
}

QString DateTimeText(const QDateTime& aTime)
{
    const QDateTime t = aTime.isValid() ? aTime : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    const QLocale loc = QLocale::system();
    const QString date = loc.toString(t.date(), QLocale::ShortFormat);
    if (t.time() == QTime(0, 0))
        return date;
    return date + u' ' + loc.toString(t.time(), QLocale::LongFormat);
}

QStringList TextValues(const TMetadataExportRow& r, TDateTimeFormatter* aTimes)
{
    const auto dateTime = [aTimes](const QDateTime& t) { return aTimes ? aTimes->Text(t) : DateTimeText(t); };
    // FormatLine picks these values by index up to cColumnCount, so their number and order must
    // match the header and its textColumn table.
    return {r.FullPath,
            r.FileName,
            BoolText(r.Starred),
            r.Status,
            r.Label,
            r.Tags,
            r.Synopsis,
            r.Notes,
            QString::number(r.WordCount),
            QString::number(r.TargetWordCount),
            QString::number(r.CharCount),
            QString::number(r.TargetCharCount),
            QString::number(r.PageCount),
            QString::number(r.TargetPageCount),
            dateTime(r.Modified),
            dateTime(r.Created),
            BoolText(r.Publish),
            r.BreakType};
}

// Without aClean the values are joined exactly as they are, so a separator inside a value would
// shift the columns after it. Dates count as text here because a locale's format may contain
// commas or the separator.
QString FormatLine(const TMetadataExportRow& aRow, const QString& aSeparator, bool aClean, const QString& aReplacement,
                   TDateTimeFormatter* aTimes)
{
    // Columns holding numbers and the two flags are never cleaned; every other one may hold text.
    static const bool textColumn[cColumnCount] = {true,  true,  false, true,  true,  true, true, true,  false,
                                                  false, false, false, false, false, true, true, false, true};
    const QStringList values = TextValues(aRow, aTimes);
    QString line;
    for (int i = 0; i < cColumnCount; ++i) {
        QString v = values[i];
        if (aClean && textColumn[i] && !v.isEmpty()) {
            v = QzStrUtils::ReplaceLineBreaksAndCommas(v, aReplacement);
            // A separator other than the comma needs its own pass: with ";" and a space as
            // replacement, "a;b" becomes "a b".
            if (!aSeparator.isEmpty() && aSeparator != QStringLiteral(","))
                v.replace(aSeparator, aReplacement);
            // A leading double quote would open a quoted field in a reader and swallow the separators.
            const QChar c = v.at(0);
            // A spreadsheet may read text that starts with one of the first four signs as a
            // formula, so "=1+2" is written as "'=1+2". Number columns skip this, so a minus sign
            // there stays a plain number.
            if (c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'"')
                v.prepend(u'\'');
        }
        if (i > 0)
            line += aSeparator;
        line += v;
    }
    return line;
}

} // namespace MetadataExportColumns

QString TAppUtils::GetMetadataAsCsvHeaders()
{
    return MetadataExportColumns::HeaderLine();
}

QString TAppUtils::GetMetadataCsvValueLine(TAppContext& ctx, const QString& prjFolder, const QString& path,
                                           const QString& separator, bool replaceInvalidCsvChars,
                                           const QString& invalidCsvCharReplacement)
{
    // An empty string means there is no line to write: either no metadata manager is set or the
    // file has no metadata.
    if (!ctx.MetadataDbMgr)
        return QString();
    std::shared_ptr<TSQLFileMeta> meta = ctx.MetadataDbMgr->GetCachedFileMetadata(prjFolder, path, true, false);
    if (!meta)
        return QString();
    // The shared pointer keeps the project database alive while BuildRow uses the raw pointer. A
    // null one is allowed and only costs the status, label and tag names.
    std::shared_ptr<TProjectDb> db = ctx.ProjectDbMgr ? ctx.ProjectDbMgr->GetProjectDb(prjFolder, false) : nullptr;
    return MetadataExportColumns::FormatLine(MetadataExportColumns::BuildRow(prjFolder, path, *meta, db.get()),
                                             separator, replaceInvalidCsvChars, invalidCsvCharReplacement);
}
