/*
 * Turns record definitions into SQL text and moves data between record objects, SQLite rows and
 * JSON. A static TRecordDef for each class lists the fields; table creation, JSON output and field
 * access by name all walk that list. FillPrepare runs a SELECT and keeps its whole result in
 * FPrepared, which FillOne, the Locate methods, the column collectors and the batch deletes then
 * read. Loading a row overwrites the record's own fields, so one object serves as both record and
 * cursor. Ids for the TSQLBaseRecord family come from a generator shared across the process.
 */
#include "data/QzBaseRecord.h"

#include "foundation/QzFileOps.h"
#include "data/QzRecordCodecs.h"
#include "data/QzSQLRestServerDB.h"
#include "data/rest/QzSqlHttpClient.h"
#include "foundation/QzClassHelpers.h"
#include "foundation/QzDateTimeUtilsU.h"
#include "foundation/QzUtils.h"
#include "foundation/StringList.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QSet>

#include <nlohmann/json.hpp>

// ---- field and table definitions -----------------------------------------------------------

QStringView TFieldDef::SqlTypeText() const
{
    // The leading blanks belong to the text: SqlDefinition appends it straight to the name, and
    // IsCreateTableSql compares it character by character, so changing a blank makes existing
    // tables stop matching. WIN32CASE is not a collation built into SQLite, so a connection has to
    // register it before using such a column.
    switch (Kind) {
    case TFieldKind::Text: return u"  TEXT COLLATE WIN32CASE";
    case TFieldKind::DateTime: return u"  TEXT COLLATE NOCASE";
    case TFieldKind::Json: return u"  TEXT COLLATE BINARY";
    case TFieldKind::Float: return u" FLOAT";
    default: return u" INTEGER";
    }
}

QString TFieldDef::SqlDefinition() const
{
    QString s = Name;
    s += SqlTypeText();
    return s;
}

bool TFieldDef::IsText() const
{
    return Kind == TFieldKind::Text || Kind == TFieldKind::DateTime || Kind == TFieldKind::Json;
}

// Linear search ignoring case, as SQLite does for column names; the first match wins and -1 means
// no such field. ID is found here only if Fields lists it, so callers test for it separately.
int TRecordDef::FieldIndex(const QString& name) const
{
    for (size_t i = 0; i < Fields.size(); ++i)
        if (Fields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// The pointer refers into the Fields vector, so it holds only as long as that vector is neither
// changed nor destroyed.
const TFieldDef* TRecordDef::Field(const QString& name) const
{
    const int i = FieldIndex(name);
    return i < 0 ? nullptr : &Fields[size_t(i)];
}

// ID and RowID count as columns although they are not in Fields, since SQLite accepts both as
// names of the integer key.
bool TRecordDef::IsColumn(const QString& name) const
{
    return name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("RowID"), Qt::CaseInsensitive) == 0 || HasField(name);
}

// Resolves a column list to fields in the order given, while blank or "*" gives all fields in
// definition order. Duplicates collapse: "Name, id, name" yields just the Name field. A list of
// "ID" alone yields an empty vector, which makes FillPrepare select the id by itself.
std::vector<const TFieldDef*> TRecordDef::FieldsFromCsv(const QString& csv) const
{
    std::vector<const TFieldDef*> out;
    const QString trimmed = csv.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("*")) {
        out.reserve(Fields.size());
        for (const TFieldDef& f : Fields)
            out.push_back(&f);
        return out;
    }
    const QStringList names = trimmed.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& raw : names) {
        const QString name = raw.trimmed();
        if (name.isEmpty() || name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("RowID"), Qt::CaseInsensitive) == 0)
            continue; // the id always travels
        const TFieldDef* f = Field(name);
        if (!f)
            throw EQzRecordError(QStringLiteral("Table %1 has no column \"%2\"").arg(TableName, name));
        if (std::find(out.begin(), out.end(), f) == out.end())
            out.push_back(f);
    }
    return out;
}

QString TRecordDef::CreateTableSql() const
{
    // The comma after each name is left in place because the tokenizer option follows as one more
    // argument: fields A and B give "fts4(A,B, tokenize=porter)". Column types and the ID column
    // are left out, as an FTS table has its own implicit rowid.
    if (IsFts) {
        QString s = QStringLiteral("CREATE VIRTUAL TABLE ") + TableName + QStringLiteral(" USING fts4(");
        for (const TFieldDef& f : Fields)
            s += f.Name + QLatin1Char(',');
        return s + QStringLiteral(" tokenize=porter)");
    }
    QStringList defs;
    for (const TFieldDef& f : Fields)
        defs << f.SqlDefinition();
    QString s = QStringLiteral("CREATE TABLE ") + TableName + QStringLiteral("(ID INTEGER PRIMARY KEY AUTOINCREMENT");
    if (!defs.isEmpty())
        s += QStringLiteral(", ") + defs.join(QStringLiteral(", "));
    return s + QLatin1Char(')');
}

// Any change to the text CreateTableSql builds has to be made here too, or tables just created
// would be reported as different. The comparison is exact, including case and blanks.
bool TRecordDef::IsCreateTableSql(QStringView sql) const
{
    if (IsFts)
        return sql == CreateTableSql();
    // Piece by piece as CreateTableSql puts the text together, without making it: every database
    // opened compares its tables, thousands of them when a project opens.
    qsizetype pos = 0;
    // Consumes one expected piece at pos and moves on only if it matches. The length test has to
    // come first, as sliced requires a range inside the text.
    const auto take = [&](QStringView piece) {
        if (sql.size() - pos < piece.size() || sql.sliced(pos, piece.size()) != piece)
            return false;
        pos += piece.size();
        return true;
    };
    if (!take(u"CREATE TABLE ") || !take(TableName) || !take(u"(ID INTEGER PRIMARY KEY AUTOINCREMENT"))
        return false;
    for (const TFieldDef& f : Fields)
        if (!take(u", ") || !take(f.Name) || !take(f.SqlTypeText()))
            return false;
    // An additional column fails at the closing bracket, and the length test rejects anything
    // after it, such as a table option.
    return take(u")") && pos == sql.size();
}

QString TRecordDef::CreateIndexSql(const TIndexDef& index) const
{
    return IndexSql(TableName, index.Columns, index.Unique);
}

namespace {
quint32 Crc32cOf(const QString& text)
{
    const QByteArray b = text.toUtf8();
    return QzFileUtils::Crc32c(b.constData(), b.size());
}
} // namespace

void TRecordDef::CreateTableSpecificIndexes(TQzSQLRestServerDB& db) const
{
    // SQLite cannot put an ordinary index on a virtual table.
    if (IsFts)
        return;
    // The columns are read from the database, not the definition, because an existing table may
    // lack a field that the definition lists.
    const QStringList have = db.TableColumns(TableName);
    for (const TIndexDef& index : Indexes) {
        // An index on ID alone would be redundant, as the integer primary key is already the
        // table's own lookup key.
        if (index.Columns.isEmpty()
            || (index.Columns.size() == 1
                && index.Columns.first().compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0))
            continue;
        bool allThere = true;
        for (const QString& c : index.Columns)
            allThere = allThere && have.contains(c, Qt::CaseInsensitive);
        // Creating an index on an absent column would raise an SQL error, so such an index is
        // passed over.
        if (allThere)
            db.Execute(CreateIndexSql(index));
    }
}

// Builds the name from table and columns, and swaps the column part for two 8-digit checksums when
// both together exceed 64 characters. A 40-character table with 30 characters of columns makes 70,
// so the result is "Index", the table and 16 hex digits, 61 in all. Existing databases hold these
// names: a different scheme would make IF NOT EXISTS miss the old index and add a second one.
QString IndexName(const QString& table, const QStringList& columns)
{
    QString namePart = columns.join(QString());
    if (table.size() + namePart.size() > 64) {
        namePart = QStringLiteral("%1%2")
                       .arg(Crc32cOf(table), 8, 16, QLatin1Char('0'))
                       .arg(Crc32cOf(namePart), 8, 16, QLatin1Char('0'))
                       .toUpper();
    }
    return QStringLiteral("Index") + table + namePart;
}

// For table T, columns A and B and unique set, this gives "CREATE UNIQUE INDEX IF NOT EXISTS
// IndexTAB ON T(A,B);". SQLite checks just the name, so changing uniqueness alone leaves an
// existing index as it was.
QString IndexSql(const QString& table, const QStringList& columns, bool unique)
{
    return QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3(%4);")
        .arg(unique ? QStringLiteral("UNIQUE ") : QString(), IndexName(table, columns), table,
             columns.join(QLatin1Char(',')));
}

namespace QzRecordDetail {
QString DateTimeText(const QDateTime& dt)
{
    return QzRecordCodecs::DateTimeToIso(dt);
}
QDateTime DateTimeFromText(const QString& s)
{
    return QzRecordCodecs::IsoToDateTime(s);
}
} // namespace QzRecordDetail

// ---- ids -----------------------------------------------------------------------------------

TSQLBaseRecord::TUniqueIdGenerator::TUniqueIdGenerator(std::function<qint64()> clockSecondsUtc, quint16 processTag)
    : FClock(std::move(clockSecondsUtc)), FTag(processTag)
{
    // An empty function selects the system clock; a caller may pass its own to control the time.
    if (!FClock)
        FClock = [] { return QDateTime::currentSecsSinceEpoch(); };
}

// Packs the counter into bits 0 to 14, the process tag into bits 15 to 30 and the seconds above
// them. With second 1, tag 1 and a fresh counter the id is 1 + 32768 + 2147483648 = 2147516417.
// The lock keeps two threads from drawing the same counter value.
qint64 TSQLBaseRecord::TUniqueIdGenerator::Next()
{
    std::lock_guard<std::mutex> g(FLock);
    const qint64 now = FClock();
    // If the clock stands still or goes back, the stored second stays in use and the counter runs
    // on, so ids do not repeat or decrease.
    if (now > FTime) {
        FTime = now;
        FCounter = 0;
    }
    // Once the 15-bit counter is full, the generator borrows the next second instead of waiting.
    // FTime may then run ahead of the clock, and counting continues there until the clock passes
    // it.
    if (FCounter == 0x7FFF) {
        ++FTime;
        FCounter = 0;
    } else {
        ++FCounter;
    }
    return FCounter | (FTag << 15) | (FTime << 31);
}

qint64 TQzBaseRecord::GenerateUID()
{
    return TUIDUtils::Generate64BitUUIDAndCheckDuplicate(2000);
}

// The function-local static is built once, even with several threads calling, so all callers in
// the process share one counter. The upper bound is exclusive, giving tags from 1 to 65535, which
// fit the 16 bits reserved for them.
qint64 TSQLBaseRecord::GenerateUID()
{
    // A tag of its own for each process: with one and the same tag, every process drew the same
    // ids within a second, and a second program on the project (or a restart within the second)
    // clashed with every id the first had stored.
    static TUniqueIdGenerator generator({}, quint16(QRandomGenerator::global()->bounded(1, 0x10000)));
    return generator.Next();
}

// ---- base definitions ----------------------------------------------------------------------

const TRecordDef& TQzBaseRecord::RecordDef()
{
    // Built on first use and then shared. Definitions are compared by address in
    // AssignPublishedPropsFrom, so this must keep returning the same object rather than a fresh
    // copy.
    static const TRecordDef def = [] {
        TRecordDef d;
        d.GenerateUID = &TQzBaseRecord::GenerateUID;
        return d;
    }();
    return def;
}

const TRecordDef& TSQLBaseRecord::RecordDef()
{
    // Starts from the base definition and adds the two time columns, an index on the modification
    // time and the clock-based id generator in place of the inherited one.
    static const TRecordDef def =
        TRecordDefBuilder<TSQLBaseRecord>(QString(), TQzBaseRecord::RecordDef())
            .Int("RecordModTime", &TSQLBaseRecord::RecordModTime, TFieldKind::ModTime)
            .Int("RecordCreationTime", &TSQLBaseRecord::RecordCreationTime, TFieldKind::CreateTime)
            .Index({QStringLiteral("RecordModTime")})
            .Generator(&TSQLBaseRecord::GenerateUID)
            .Build();
    return def;
}

const TRecordDef& TSQLBaseCaselessRecord::RecordDef()
{
    // Returns the very same object as TSQLBaseRecord, not a copy, so both share one field list and
    // one address.
    return TSQLBaseRecord::RecordDef();
}

const TRecordDef& TSQLBaseAppSpecific::RecordDef()
{
    return TSQLBaseRecord::RecordDef();
}

const TRecordDef& TSQLBaseFTSRecord::RecordDef()
{
    static const TRecordDef def = [] {
        // Copies the plain base definition rather than that of TSQLBaseRecord, so full-text tables
        // start without the two time columns. IsFts switches the SQL to a virtual table and turns
        // index creation off.
        TRecordDef d = TQzBaseRecord::RecordDef();
        d.IsFts = true;
        return d;
    }();
    return def;
}

void TSQLBaseRecord::ResetFieldValues()
{
    TQzBaseRecord::ResetFieldValues();
    RecordModTime = 0;
    RecordCreationTime = 0;
}

QDateTime TSQLBaseRecord::GetRecordModTime_Utc() const
{
    return QzRecordCodecs::TimeLogToDateTime(RecordModTime);
}

QDateTime TSQLBaseRecord::GetRecordModTime_Local() const
{
    const QDateTime utc = GetRecordModTime_Utc();
    // An invalid time is handed back unconverted, so callers can still test it with isValid.
    return utc.isValid() ? TQzDateTimeUtils::UtcToLocal(utc) : utc;
}

// ---- TQzBaseRecord -------------------------------------------------------------------------

struct TQzBaseRecord::TPrepared
{
    // Both the SELECT text and LoadPreparedRow depend on this order.
    std::vector<const TFieldDef*> Fields; // column i+1 of each row; column 0 is the id
    std::vector<QVariantList> Rows;
    // -1 stands for the position before the first row, so that FillOne can simply load Current +
    // 1.
    int Current = -1;
};

// Constructor and destructor are defined here because TPrepared is complete at this point, which
// the owning pointer needs in order to delete it.
TQzBaseRecord::TQzBaseRecord() = default;
TQzBaseRecord::~TQzBaseRecord() = default;

void TQzBaseRecord::ResetFieldValues()
{
    ID = 0;
}

// The copy carries the same ID as the source, because AssignPublishedPropsFrom copies it along
// with the fields. Prepared rows are not taken over.
std::unique_ptr<TQzBaseRecord> TQzBaseRecord::CloneAsNewCopy() const
{
    std::unique_ptr<TQzBaseRecord> copy = Def().Factory();
    copy->AssignPublishedPropsFrom(*this);
    return copy;
}

void TQzBaseRecord::AssignPublishedPropsFrom(const TQzBaseRecord& source, const QString& excludedFieldsCsv)
{
    const TRecordDef& def = Def();
    // Each field's Copy works on two records of one layout, so both must share the same definition
    // object; equal field lists in separate definitions are not enough.
    if (&source.Def() != &def)
        throw EQzRecordError(QStringLiteral("Cannot assign a %1 to a %2").arg(source.Def().ClassName, def.ClassName));
    // The ID is copied before the exclusions are read, so naming it among them has no effect.
    ID = source.ID;
    QSet<int> excluded;
    if (!excludedFieldsCsv.trimmed().isEmpty()) {
        for (const QString& raw : excludedFieldsCsv.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const int i = def.FieldIndex(raw.trimmed());
            // Unknown names are skipped silently, and exclusion covers field indexes 0 to 63; a
            // field beyond that is copied even when named.
            if (i >= 0 && i < 64)
                excluded.insert(i);
        }
    }
    for (size_t i = 0; i < def.Fields.size(); ++i)
        if (!excluded.contains(int(i)))
            def.Fields[i].Copy(*this, source);
}

QString TQzBaseRecord::GetDataAsJsonString(const QString&) const
{
    TJson obj = TJson::object();
    obj["ID"] = ID;
    for (const TFieldDef& f : Def().Fields) {
        const QVariant v = f.Get(*this);
        const std::string name = f.Name.toStdString();
        // This test must come before IsText, which is also true for Json and would put the
        // document out as a quoted string. Text that does not parse becomes null.
        if (f.Kind == TFieldKind::Json) {
            const QByteArray b = v.toString().toUtf8();
            TJson j;
            obj[name] = ParseJsonColumn(b, j) ? std::move(j) : TJson();
        } else if (f.Kind == TFieldKind::Boolean) {
            obj[name] = v.toLongLong() != 0;
        } else if (f.Kind == TFieldKind::Float) {
            obj[name] = v.toDouble();
        } else if (f.IsText()) {
            obj[name] = v.toString().toStdString();
        } else {
            obj[name] = v.toLongLong();
        }
    }
    // The replace handler substitutes invalid UTF-8; the default one would throw.
    return QString::fromStdString(obj.dump(-1, ' ', false, TJson::error_handler_t::replace));
}

// Writes one flat array, first the column names and then the values. ID 7 with a single field Name
// holding "x" gives values ["ID","Name",7,"x"], fieldCount 2 and rowCount 1. Unlike
// GetDataAsJsonString, Json columns stay strings and booleans are numbers.
QString TQzBaseRecord::GetFieldValuesAsJsonString() const
{
    TJson values = TJson::array();
    values.push_back("ID");
    for (const TFieldDef& f : Def().Fields)
        values.push_back(f.Name.toStdString());
    values.push_back(ID);
    for (const TFieldDef& f : Def().Fields) {
        const QVariant v = f.Get(*this);
        if (f.Kind == TFieldKind::Float)
            values.push_back(v.toDouble());
        else if (f.IsText())
            values.push_back(v.toString().toStdString());
        else
            values.push_back(v.toLongLong());
    }
    TJson obj = TJson::object();
    obj["fieldCount"] = int(Def().Fields.size()) + 1;
    obj["values"] = std::move(values);
    obj["rowCount"] = 1;
    return QString::fromStdString(obj.dump(-1, ' ', false, TJson::error_handler_t::replace));
}

// Accepts any record; clearing the message keeps text from an earlier check from being taken for a
// new error.
bool TQzBaseRecord::ValidateData(QString& errorMessage) const
{
    errorMessage.clear();
    return true;
}

QVariant TQzBaseRecord::GetFieldValue(const QString& column) const
{
    // ID is a member of its own and not part of Fields, so it is handled before the lookup. RowID
    // gets no such treatment here, although IsColumn accepts it.
    if (column.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
        return QVariant(ID);
    const TFieldDef* f = Def().Field(column);
    if (!f)
        throw EQzRecordError(QStringLiteral("Table %1 has no column \"%2\"").arg(Def().TableName, column));
    return f->Get(*this);
}

void TQzBaseRecord::SetFieldValue(const QString& column, const QVariant& value)
{
    if (column.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0) {
        ID = value.toLongLong();
        return;
    }
    const TFieldDef* f = Def().Field(column);
    if (!f)
        throw EQzRecordError(QStringLiteral("Table %1 has no column \"%2\"").arg(Def().TableName, column));
    f->Set(*this, value);
}

// Selects the id first and then the requested fields, and stores all rows in memory. The where
// text goes in without the WHERE keyword, may carry an ORDER BY, and takes its values from params.
// Success loads no row yet: the first FillOne does that.
bool TQzBaseRecord::FillPrepare(TQzSQLRestServerDB& db, const QString& where, const QVariantList& params,
                                const QString& fieldsCsv)
{
    const TRecordDef& def = Def();
    auto prepared = std::make_unique<TPrepared>();
    // Resolved before the old rows are dropped, so an unknown column throws and leaves the
    // previous result usable.
    prepared->Fields = def.FieldsFromCsv(fieldsCsv);
    QString sql = QStringLiteral("SELECT ") + def.IdColumnSql();
    for (const TFieldDef* f : prepared->Fields)
        sql += QLatin1Char(',') + f->Name;
    sql += QStringLiteral(" FROM ") + def.TableName;
    if (!where.trimmed().isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    // The old result goes before the query runs, so after a database error no rows are prepared,
    // rather than stale ones from an earlier query.
    FPrepared.reset();
    try {
        db.Query(sql, params, [&](const QVariantList& row) {
            prepared->Rows.push_back(row);
            return true;
        });
    } catch (const EQzDbError&) {
        return false;
    }
    // Handed over only once the query has finished, so a partly read result does not become
    // visible.
    FPrepared = std::move(prepared);
    return true;
}

// Needs prepared rows and an index within them; callers check both. Fields that were not selected
// keep whatever value they had before, so after a partial select the record may mix old and new
// data.
void TQzBaseRecord::LoadPreparedRow(int row)
{
    const QVariantList& values = FPrepared->Rows[size_t(row)];
    ID = values.value(0).toLongLong();
    for (size_t i = 0; i < FPrepared->Fields.size(); ++i)
        FPrepared->Fields[i]->Set(*this, values.value(int(i) + 1));
    FPrepared->Current = row;
}

// Steps to the next row and loads it. With three rows, three calls return true and the fourth
// returns false, leaving the third row's values in the record.
bool TQzBaseRecord::FillOne()
{
    if (!FPrepared || FPrepared->Current + 1 >= int(FPrepared->Rows.size()))
        return false;
    LoadPreparedRow(FPrepared->Current + 1);
    return true;
}

void TQzBaseRecord::FillRewind()
{
    // Moves just the cursor; the record's fields keep the last loaded values until the next
    // FillOne.
    if (FPrepared)
        FPrepared->Current = -1;
}

void TQzBaseRecord::FillClose()
{
    FPrepared.reset();
}

int TQzBaseRecord::GetRowCount() const
{
    return FPrepared ? int(FPrepared->Rows.size()) : 0;
}

// The caller does not own the table: the pointer ends with the next FillPrepare or FillClose. It
// is null when nothing is prepared, and column 0 of each row is the id.
const std::vector<QVariantList>* TQzBaseRecord::GetInternalTable() const
{
    return FPrepared ? &FPrepared->Rows : nullptr;
}

// Binary search, so the rows must be in ascending ID order; FillPrepare adds no ORDER BY itself,
// and a needed order has to come with its where text. Among ids 2, 5, 9, 12 a search for 9 tests
// 5, then finds 9 at row 2. A miss leaves record and cursor unchanged.
bool TQzBaseRecord::LocateByID(qint64 id)
{
    if (!FPrepared || FPrepared->Rows.empty())
        return false;
    int lo = 0;
    int hi = int(FPrepared->Rows.size()) - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const qint64 v = FPrepared->Rows[size_t(mid)].value(0).toLongLong();
        if (v == id) {
            LoadPreparedRow(mid);
            return true;
        }
        if (v < id)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return false;
}

bool TQzBaseRecord::LocateRow(const QString& value, int columnIndex, int startRow, bool caseSensitive)
{
    // Index 0 is the id and fields start at 1, so an index equal to the field count is still
    // valid.
    if (!FPrepared || columnIndex < 0 || columnIndex > int(FPrepared->Fields.size()))
        return false;
    // The search includes startRow, so to find the next match a caller passes the row after the
    // last hit. Cells are compared as whole text, numbers too.
    for (int r = qMax(0, startRow); r < int(FPrepared->Rows.size()); ++r) {
        const QString cell = FPrepared->Rows[size_t(r)].value(columnIndex).toString();
        if (cell.compare(value, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0) {
            LoadPreparedRow(r);
            return true;
        }
    }
    return false;
}

bool TQzBaseRecord::LocateRow(const QString& value, const QString& column, int startRow, bool caseSensitive)
{
    if (!FPrepared)
        return false;
    if (column.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
        return LocateRow(value, 0, startRow, caseSensitive);
    for (size_t i = 0; i < FPrepared->Fields.size(); ++i)
        if (FPrepared->Fields[i]->Name.compare(column, Qt::CaseInsensitive) == 0)
            return LocateRow(value, int(i) + 1, startRow, caseSensitive);
    // A column that exists in the table but was not selected ends here as well.
    return false;
}

namespace {
// Gives the position within the selected columns, not within the definition: after selecting
// "B,A", column A is 2. ID is 0, and -1 means not selected.
int PreparedColumn(const std::vector<const TFieldDef*>& fields, const QString& column)
{
    if (column.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
        return 0;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i]->Name.compare(column, Qt::CaseInsensitive) == 0)
            return int(i) + 1;
    return -1;
}
} // namespace

// Appends one text per row and puts the cursor back before the first row, without touching the
// record's fields. The result reflects the whole list, so entries the caller already had count
// too.
bool TQzBaseRecord::IterateToEndAndFillWithFieldValue(QStringList& list, const QString& column)
{
    if (FPrepared) {
        FillRewind();
        const int c = PreparedColumn(FPrepared->Fields, column);
        if (c >= 0)
            for (const QVariantList& row : FPrepared->Rows)
                list.append(row.value(c).toString());
    }
    return !list.isEmpty();
}

// Reads the rows directly and leaves the cursor alone. An empty string can mean no prepared rows,
// an unselected column or empty values.
QString TQzBaseRecord::GetFieldValueAsCSVStringForAllRow(const QString& column, const QString& separator)
{
    if (!FPrepared)
        return QString();
    const int c = PreparedColumn(FPrepared->Fields, column);
    if (c < 0)
        return QString();
    TQzStringList values;
    for (const QVariantList& row : FPrepared->Rows)
        values.Add(row.value(c).toString());
    return QzClassHelpers::JoinStrings(values, separator);
}

void TQzBaseRecord::AddToBatchDeleteQueue(TQzBatch& batch) const
{
    batch.Delete(Def(), ID);
}

// Queues a delete for each prepared row by its id in column 0, whatever row is loaded. Nothing is
// deleted until the batch is sent.
void TQzBaseRecord::AddAllRowsToBatchDeleteQueue(TQzBatch& batch)
{
    if (!FPrepared)
        return;
    FillRewind();
    for (const QVariantList& row : FPrepared->Rows)
        batch.Delete(Def(), row.value(0).toLongLong());
}

bool TQzBaseRecord::BatchDeleteAllPreparedRows(TQzSQLRestServerDB& db)
{
    TQzBatch batch;
    AddAllRowsToBatchDeleteQueue(batch);
    return db.SendBatch(batch);
}

void TQzBaseRecord::AddToBatchDeleteQueue(TQzSqlHttpClient& client) const
{
    client.BatchDelete(Def(), ID);
}

// Collects the ids into a list for a single send rather than queuing them one by one. Without
// prepared rows the client is still called, with an empty list, and its answer is returned.
bool TQzBaseRecord::BatchDeleteAllPreparedRows(TQzSqlHttpClient& client)
{
    QList<qint64> ids;
    if (FPrepared) {
        FillRewind();
        for (const QVariantList& row : FPrepared->Rows)
            ids << row.value(0).toLongLong();
    }
    return client.BatchSendDeletes(Def(), ids);
}
