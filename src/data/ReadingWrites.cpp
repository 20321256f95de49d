/*
 * Gathers the column updates of a reading and writes them in one transaction. Add sends ordinary
 * columns to a batch and sets an automatically extracted synopsis aside with a copy of its row.
 * Send runs the batch first, then one conditional UPDATE per synopsis, and either commits
 * everything or reports failure. Only after a successful Send can SynopsisStored tell, by the
 * number Add returned, whether a synopsis was really written.
 */
#include "data/ReadingWrites.h"

#include "data/MetadataDb.h"
#include "data/QzRecordCodecs.h"
#include "data/QzSQLRestServerDB.h"

#include <QLoggingCategory>
#include <QStringList>

Q_LOGGING_CATEGORY(lcReadingWrites, "quire.data.reading")

namespace {

const QLatin1StringView cText("PageDescription");
const QLatin1StringView cMark("SynopsisWasAutoExtracted");

QStringList ColumnsOf(const QString& fieldsCsv)
{
    QStringList out;
    for (const QString& f : fieldsCsv.split(u',', Qt::SkipEmptyParts))
        if (const QString t = f.trimmed(); !t.isEmpty())
            out << t;
    return out;
}

/// The characters the services trim off a synopsis to tell whether it is empty: the blanks and the
/// control characters.
QString BlanksAndControls()
{
    QString s;
    // Starts at 1, so the NUL character is not in the set; 0x20, the space, is the last of the 32
    // characters.
    for (char16_t c = 1; c <= 0x20; ++c)
        s += QChar(c);
    return s;
}

/// The row's synopsis and its mark, written only where the stored row has no synopsis (empty once
/// blanks and control characters are trimmed) or an automatic one. True when it was written.
bool StoreSynopsis(TQzSQLRestServerDB& db, const TSQLFileMeta& row)
{
    const TRecordDef& def = row.Def();
    const TFieldDef* text = def.Field(QString(cText));
    const TFieldDef* mark = def.Field(QString(cMark));
    QString set = text->Name + QStringLiteral("=?,") + mark->Name + QStringLiteral("=?");
    QVariantList params{text->Get(row), mark->Get(row)};
    // This UPDATE does not go through the batch, so the modification time is set here by hand.
    for (const TFieldDef& f : def.Fields)
        if (f.Kind == TFieldKind::ModTime) {
            set += QLatin1Char(',') + f.Name + QStringLiteral("=?");
            params << QVariant::fromValue(qint64(QzRecordCodecs::TimeLogNowUtc()));
        }
    // The values must follow the order of the placeholders: the SET columns, then the ID, then the
    // characters for trim.
    params << row.ID << BlanksAndControls();
    // The condition is tested inside the UPDATE, so no read comes before it. A stored text of two
    // blanks trims to length 0 and is replaced; "My notes" with mark 0 matches no row, and the
    // result is false.
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3=? AND (%4<>0 OR length(trim(coalesce(%5,''),?))=0)")
                            .arg(def.TableName, set, def.IdColumnSql(), mark->Name, text->Name);
    return db.Execute(sql, params) > 0;
}

} // namespace

TReadingWrites::TReadingWrites() : FBatch(std::make_unique<TQzBatch>()) {}
TReadingWrites::~TReadingWrites() = default;
TReadingWrites::TReadingWrites(TReadingWrites&&) noexcept = default;
TReadingWrites& TReadingWrites::operator=(TReadingWrites&&) noexcept = default;

bool TReadingWrites::ListsAutoSynopsis(const TSQLFileMeta& row, const QString& fieldsCsv)
{
    // The mark column listed alone does not count; the text column decides.
    return row.SynopsisWasAutoExtracted && ColumnsOf(fieldsCsv).contains(cText);
}

QString TReadingWrites::WithoutSynopsis(const QString& fieldsCsv)
{
    QStringList out = ColumnsOf(fieldsCsv);
    out.removeAll(cText);
    out.removeAll(cMark);
    return out.join(u',');
}

int TReadingWrites::Add(const TSQLFileMeta& row, const QString& fieldsCsv)
{
    const bool synopsis = ListsAutoSynopsis(row, fieldsCsv);
    // With an automatic synopsis, "A, PageDescription" leaves "A" for the batch; if only synopsis
    // columns are listed, the batch gets nothing.
    const QString others = synopsis ? WithoutSynopsis(fieldsCsv) : ColumnsOf(fieldsCsv).join(u',');
    if (!others.isEmpty())
        FBatch->Update(row, others);
    if (!synopsis)
        return -1;
    // A copy is kept because Send may run after the caller's row has changed or gone.
    FSynopses.emplace_back(static_cast<TSQLFileMeta*>(row.CloneAsNewCopy().release()));
    return int(FSynopses.size()) - 1;
}

bool TReadingWrites::IsEmpty() const
{
    return FBatch->Count() == 0 && FSynopses.empty();
}

bool TReadingWrites::Send(TQzSQLRestServerDB& db)
{
    // Until the commit succeeds, every synopsis counts as not stored, also when Send is repeated.
    FStored.assign(FSynopses.size(), false);
    if (IsEmpty())
        return true;
    if (!db.TransactionBeginWait(TQzSQLRestServerDB::cTransactionWaitMs)) {
        qCWarning(lcReadingWrites) << "No transaction for a reading's writes on" << db.FilePath();
        return false;
    }
    std::vector<bool> stored(FSynopses.size(), false);
    bool ok = true;
    try {
        ok = FBatch->Count() == 0 || db.SendBatch(*FBatch);
        // A false from StoreSynopsis means that the stored synopsis was kept; it is no failure and
        // does not undo the rest.
        for (size_t i = 0; ok && i < FSynopses.size(); ++i)
            stored[i] = StoreSynopsis(db, *FSynopses[i]);
    } catch (const std::exception& e) {
        qCWarning(lcReadingWrites) << "A reading's writes on" << db.FilePath() << "failed:" << e.what();
        ok = false;
    }
    if (!ok) {
        db.SilentRollback(true);
        return false;
    }
    if (!db.Commit())
        return false;
    // Published only now, since a rollback would make the collected results untrue.
    FStored = std::move(stored);
    return true;
}

bool TReadingWrites::SynopsisStored(int which) const
{
    // The -1 that Add returns for a row without a separate synopsis gives false here.
    return which >= 0 && size_t(which) < FStored.size() && FStored[size_t(which)];
}

bool TReadingWrites::Save(TQzSQLRestServerDB& db, const TSQLFileMeta& row, const QString& fieldsCsv, bool asyncSave)
{
    auto writes = std::make_shared<TReadingWrites>();
    writes->Add(row, fieldsCsv);
    if (writes->IsEmpty())
        return true;
    if (!asyncSave)
        return writes->Send(db);
    // The database runs its queue before it closes: the pointer outlives the write.
    TQzSQLRestServerDB* target = &db;
    // The lambda shares ownership of the writes, keeping them alive until the queue runs it. The
    // true returned below then means queued, not written.
    db.QueueRowsWrite(QStringLiteral("reading"), row.Def().TableName, 1,
                      [target, writes] { return writes->Send(*target); });
    return true;
}
