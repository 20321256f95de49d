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

namespace MetadataExportColumns {

QString HeaderLine()
{
    return QStringLiteral("Full Path,File Name,Starred,Status,Label,Tags,Synopsis,Notes,Word Count,Target Word Count,"
                          "Char Count,Target Char Count,Page Count, Target Page Count,Modified,Created,Publish,"
                          "Break Type");
}

QStringList HeaderNames()
{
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
void FileTimes(const QString& aPath, QDateTime& aModified, QDateTime& aCreated)
{
    QDateTime created, accessed, written;
    if (!QzFileUtils::GetFileTimes(aPath, created, accessed, written))
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto local = [&now](const QDateTime& t) {
        return (t.isValid() && t > now ? now.addSecs(-60) : t).toLocalTime();
    };
    aModified = local(written);
    aCreated = local(created);
}

QString MemoName(QHash<qint64, QString>* aMemo, qint64 aId, const std::function<QString(qint64)>& aLookUp)
{
    if (!aMemo)
        return aLookUp(aId);
    if (auto it = aMemo->constFind(aId); it != aMemo->constEnd())
        return *it;
    return *aMemo->insert(aId, aLookUp(aId));
}
} // namespace

TMetadataExportRow BuildRow(const QString& aPrjFolder, const QString& aPath, const TSQLFileMeta& aMeta,
                            TProjectDb* aProjectDb, TNameMemo* aNames)
{
    TMetadataExportRow r;
    r.FullPath = aPath;
    r.FileName = TAppUtils::GetMeaningfullRepresentativeFileName(aPrjFolder, aPath, false);
    r.Starred = aMeta.IsStarred;
    if (aProjectDb) {
        r.Status = MemoName(aNames ? &aNames->Statuses : nullptr, aMeta.StatusId,
                            [aProjectDb](qint64 id) { return aProjectDb->GetCachedStatusNameById(id); });
        r.Label = MemoName(aNames ? &aNames->Labels : nullptr, aMeta.LabelId,
                           [aProjectDb](qint64 id) { return aProjectDb->GetCachedLabelNameById(id); });
        TInt64StringList ids;
        for (const QString& id : aMeta.TagIdList) {
            bool ok = false;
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
    FileTimes(aPath, r.Modified, r.Created);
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

QStringList TextValues(const TMetadataExportRow& r)
{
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
            DateTimeText(r.Modified),
            DateTimeText(r.Created),
            BoolText(r.Publish),
            r.BreakType};
}

QString FormatLine(const TMetadataExportRow& aRow, const QString& aSeparator, bool aClean, const QString& aReplacement)
{
    // Columns holding numbers and the two flags are never cleaned; every other one may hold text.
    static const bool textColumn[cColumnCount] = {true,  true,  false, true,  true,  true, true, true,  false,
                                                  false, false, false, false, false, true, true, false, true};
    const QStringList values = TextValues(aRow);
    QString line;
    for (int i = 0; i < cColumnCount; ++i) {
        QString v = values[i];
        if (aClean && textColumn[i] && !v.isEmpty()) {
            v = QzStrUtils::ReplaceLineBreaksAndCommas(v, aReplacement);
            if (!aSeparator.isEmpty() && aSeparator != QStringLiteral(","))
                v.replace(aSeparator, aReplacement);
            // A leading double quote would open a quoted field in a reader and swallow the separators.
            const QChar c = v.at(0);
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
    if (!ctx.MetadataDbMgr)
        return QString();
    std::shared_ptr<TSQLFileMeta> meta = ctx.MetadataDbMgr->GetCachedFileMetadata(prjFolder, path, true, false);
    if (!meta)
        return QString();
    std::shared_ptr<TProjectDb> db = ctx.ProjectDbMgr ? ctx.ProjectDbMgr->GetProjectDb(prjFolder, false) : nullptr;
    return MetadataExportColumns::FormatLine(MetadataExportColumns::BuildRow(prjFolder, path, *meta, db.get()),
                                             separator, replaceInvalidCsvChars, invalidCsvCharReplacement);
}
