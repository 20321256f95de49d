#pragma once

// The record layer: every row of the system's SQLite files is an object of a record class, and every
// table is declared by such a class through a static table definition (`TRecordDef`): table name,
// columns in table order with their kinds, how each is read from and written into the object, and the
// table's own indexes. The database server (QzSQLRestServerDB.h) turns these definitions into DDL and
// statements; no column name ever comes from anywhere but a definition.
//
// Declaring a record class:
//
//   class TSQLThing : public TSQLBaseAppSpecific {
//       QUIRE_RECORD(TSQLThing)
//   public:
//       QString Name;
//       int Count = 0;
//   };
//   // in the .cpp:
//   const TRecordDef& TSQLThing::RecordDef() {
//       static const TRecordDef def = TRecordDefBuilder<TSQLThing>("Thing", TSQLBaseAppSpecific::RecordDef())
//           .Text("Name", &TSQLThing::Name).Int("Count", &TSQLThing::Count)
//           .Index({"Name"}).Build();
//       return def;
//   }

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "foundation/AppBaseException.h"
#include "data/QzRecordJson.h"

/// A record class or column that the model does not have, or a value a record cannot take.
QUIRE_DECLARE_EXCEPTION(EQzRecordError, EAppBaseException)

class TQzBaseRecord;
class TQzSQLRestServerDB;
class TQzBatch;
class TQzSqlHttpClient;

/// A row id: 1 or more is valid, 0 or less means none.
using TID = qint64;

/// How a column is stored (the SQL type and collation follow from it).
enum class TFieldKind : int {
    Text,       ///< TEXT COLLATE WIN32CASE
    Boolean,    ///< INTEGER 0/1
    Integer,    ///< INTEGER (32- and 64-bit numbers, colours)
    Id,         ///< INTEGER row id; 0 or less means none
    Enum,       ///< INTEGER ordinal
    Set,        ///< INTEGER bit mask, bit n for ordinal n
    Float,      ///< FLOAT
    DateTime,   ///< TEXT COLLATE NOCASE, ISO 8601
    ModTime,    ///< INTEGER packed time, set on every write
    CreateTime, ///< INTEGER packed time, set on add
    Json,       ///< TEXT COLLATE BINARY, JSON of an object, an object list or a string list
};

/// One column of a table: its name and kind, and how its value moves between the object and SQL.
/// Values travel as QVariant holding qint64, double, QString or nothing (NULL).
struct TFieldDef
{
    QString Name;
    TFieldKind Kind = TFieldKind::Text;
    std::function<QVariant(const TQzBaseRecord&)> Get;
    std::function<void(TQzBaseRecord&, const QVariant&)> Set; ///< NULL sets the type's empty value
    std::function<void(TQzBaseRecord&, const TQzBaseRecord&)> Copy;
    /// Set for a value of the type the column is stored as, without a QVariant: text (a null
    /// string for NULL) for text, date-time and JSON columns, an integer (0 for NULL) for the
    /// others but floating point. Empty where there is none: Set serves then. A table read whole
    /// sets thousands of values with them.
    std::function<void(TQzBaseRecord&, QString&&)> SetText;
    std::function<void(TQzBaseRecord&, qint64)> SetInt;

    /// The column definition as it stands in CREATE TABLE: name, a blank, then "INTEGER", "FLOAT" or
    /// " TEXT COLLATE <collation>".
    QString SqlDefinition() const;
    /// What follows the name in SqlDefinition.
    QStringView SqlTypeText() const;
    bool IsText() const;
};

/// An index of a table: its columns in order and whether it is unique.
struct TIndexDef
{
    QStringList Columns;
    bool Unique = false;
};

/// The table definition of one record class.
struct TRecordDef
{
    QString TableName;
    QString ClassName;              ///< "TSQL" + table name
    bool IsFts = false;             ///< a full-text table (fts4, porter)
    std::vector<TFieldDef> Fields;  ///< in table order, without ID
    std::vector<TIndexDef> Indexes; ///< the table's own indexes (base classes' first)
    std::function<std::unique_ptr<TQzBaseRecord>()> Factory;
    /// The class's id generator (`GenerateUID`).
    std::function<qint64()> GenerateUID;
    /// Called when the table was created (column empty) or a column was added (its name), inside the
    /// creating transaction. May be empty.
    std::function<void(TQzSQLRestServerDB&, const QString& column)> InitializeTable;

    /// Index of a column by name (case ignored), or -1.
    int FieldIndex(const QString& name) const;
    const TFieldDef* Field(const QString& name) const;
    bool HasField(const QString& name) const { return FieldIndex(name) >= 0; }
    /// True when `name` is "ID" or a column of the table (case ignored).
    bool IsColumn(const QString& name) const;
    /// The columns named in a comma-separated list, in the list's order; empty list: every column.
    /// Throws EQzRecordError on a name the table does not have, so that no text outside the model
    /// ever reaches SQL as a column name.
    std::vector<const TFieldDef*> FieldsFromCsv(const QString& csv) const;
    /// The SQL name of the id column: "ID", or "rowid" for a full-text table.
    QString IdColumnSql() const { return IsFts ? QStringLiteral("rowid") : QStringLiteral("ID"); }
    /// CREATE TABLE / CREATE VIRTUAL TABLE text.
    QString CreateTableSql() const;
    /// True when `sql` is exactly the text CreateTableSql answers (as SQLite keeps it for a table
    /// created from it), compared without making that text.
    bool IsCreateTableSql(QStringView sql) const;
    /// CREATE INDEX text of one index (see IndexSql below).
    QString CreateIndexSql(const TIndexDef& index) const;
    /// Creates the table's own indexes on `db` (the declared ones, base classes' first): none on ID
    /// alone, none naming a column the file's table lacks.
    void CreateTableSpecificIndexes(TQzSQLRestServerDB& db) const;
};

/// "CREATE [UNIQUE ]INDEX IF NOT EXISTS Index<Table><Cols> ON <Table>(<cols>);"; the name part is the
/// CRC-32C hex of the table name and of the run-together columns when both together exceed 64 chars.
QString IndexSql(const QString& table, const QStringList& columns, bool unique);
/// The name of that index: "Index<Table><Cols>" or its CRC-32C form.
QString IndexName(const QString& table, const QStringList& columns);

/// The base of every row: the 64-bit id and the operations shared by every table.
class TQzBaseRecord
{
public:
    TQzBaseRecord();
    virtual ~TQzBaseRecord();
    TQzBaseRecord(const TQzBaseRecord&) = delete;
    TQzBaseRecord& operator=(const TQzBaseRecord&) = delete;

    static const TRecordDef& RecordDef();
    /// The table definition of this object's class.
    virtual const TRecordDef& Def() const = 0;

    qint64 ID = 0;

    /// True when the id is 1 or more.
    bool HasValidId() const { return ID > 0; }
    bool IsIdValid() const { return ID > 0; }
    QString GetIdAsString() const { return QString::number(ID); }

    /// A new id for a row of this class.
    qint64 GenerateID() const { return Def().GenerateUID(); }
    /// The generator of the classes that derive from this one directly: process-unique ids from
    /// TUIDUtils with the base year 2000.
    static qint64 GenerateUID();
    static bool IsCaselessRecord() { return true; }

    /// Sets the id to 0; subclasses reset their columns after calling it.
    virtual void ResetFieldValues();
    /// A new object of the same class with the same id and column values (owning its own copies).
    std::unique_ptr<TQzBaseRecord> CloneAsNewCopy() const;
    /// Copies the id, then every column of `source` (which must be of the same class), except, with a
    /// non-empty CSV, the columns it names (only the first 64 columns can be excluded).
    void AssignPublishedPropsFrom(const TQzBaseRecord& source, const QString& excludedFieldsCsv = QString());
    /// The columns as a compact JSON object (JSON columns embedded as values).
    QString GetDataAsJsonString(const QString& itemSeparator = QString()) const;
    /// The id and the column values in the non-expanded row layout
    /// {"fieldCount":n,"values":["ID",...,id,...],"rowCount":1}.
    QString GetFieldValuesAsJsonString() const;
    virtual bool ValidateData(QString& errorMessage) const;

    /// Value of one column by name ("ID" included) as stored in SQL.
    QVariant GetFieldValue(const QString& column) const;
    void SetFieldValue(const QString& column, const QVariant& value);

    // ---- prepared rows: the rows a query loaded into this record -----------------------------
    /// Runs `SELECT <columns> FROM <table> [WHERE <where>]` on `db`, binding `params`, keeps every
    /// row and loads none yet. `where` is program text with "?" placeholders, never user input.
    bool FillPrepare(TQzSQLRestServerDB& db, const QString& where = QString(), const QVariantList& params = {},
                     const QString& fieldsCsv = QString());
    /// Loads the next prepared row into the record; false at the end.
    bool FillOne();
    /// Goes back before the first prepared row.
    void FillRewind();
    /// Drops the prepared rows.
    void FillClose();
    /// Number of prepared rows, 0 when none.
    int GetRowCount() const;
    /// The prepared rows: column 0 is the id, then the loaded columns in table order; nullptr when
    /// nothing is prepared.
    const std::vector<QVariantList>* GetInternalTable() const;
    /// Finds the prepared row of `id` by bisection (rows in ascending id order) and loads it.
    bool LocateByID(qint64 id);
    /// Finds the first prepared row from `startRow` whose column equals `value` and loads it.
    bool LocateRow(const QString& value, int columnIndex, int startRow = 0, bool caseSensitive = false);
    bool LocateRow(const QString& value, const QString& column, int startRow = 0, bool caseSensitive = false);
    /// Appends each prepared row's value of `column` as text to `list`; true when it is not empty.
    bool IterateToEndAndFillWithFieldValue(QStringList& list, const QString& column);
    /// The values of `column` over all prepared rows joined by `separator`.
    QString GetFieldValueAsCSVStringForAllRow(const QString& column, const QString& separator);
    /// Queues the deletion of this row in `batch`.
    void AddToBatchDeleteQueue(TQzBatch& batch) const;
    /// Queues the deletion of this row in the REST client's pending batch (sent by its BatchSend).
    void AddToBatchDeleteQueue(TQzSqlHttpClient& client) const;
    /// Queues the deletion of every prepared row in `batch`.
    void AddAllRowsToBatchDeleteQueue(TQzBatch& batch);
    /// Deletes every prepared row in one batch; true when it succeeded.
    bool BatchDeleteAllPreparedRows(TQzSQLRestServerDB& db);
    /// Deletes every prepared row on the REST client's server in one batch of this record's table;
    /// true when the server answered it.
    bool BatchDeleteAllPreparedRows(TQzSqlHttpClient& client);

protected:
    struct TPrepared;
    std::unique_ptr<TPrepared> FPrepared;
    void LoadPreparedRow(int row);
};

/// Declares the class-level parts every record class has.
#define QUIRE_RECORD(Class)                                                                                            \
public:                                                                                                                \
    static const TRecordDef& RecordDef();                                                                              \
    const TRecordDef& Def() const override                                                                             \
    {                                                                                                                  \
        return Class::RecordDef();                                                                                     \
    }                                                                                                                  \
    /** Creates the table's own indexes on `db` (see TRecordDef::CreateTableSpecificIndexes). */                       \
    static void CreateTableSpecificIndexes(TQzSQLRestServerDB& db)                                                     \
    {                                                                                                                  \
        Class::RecordDef().CreateTableSpecificIndexes(db);                                                             \
    }                                                                                                                  \
                                                                                                                       \
private:

/// Rows with the times of their last write and of their creation; ids from the time-based generator.
class TSQLBaseRecord : public TQzBaseRecord
{
public:
    static const TRecordDef& RecordDef();

    qint64 RecordModTime = 0;      ///< packed time, UTC; set on every add and update
    qint64 RecordCreationTime = 0; ///< packed time, UTC; set on add

    /// Time-based ids: UTC seconds << 31 | a 16-bit tag of the process << 15 | 15-bit counter,
    /// increasing within the process. The tag is drawn at random once per process, so two processes
    /// (or two runs within one second) on one file rarely draw the same ids; an add still draws again
    /// when an id is taken (TQzSQLRestServerDB::AddSingleRecordToDb).
    static qint64 GenerateUID();
    void ResetFieldValues() override;
    QDateTime GetRecordModTime_Utc() const;
    QDateTime GetRecordModTime_Local() const;

    /// The generator behind GenerateUID, exposed so the roll-over rule can be checked with a clock
    /// of one's own.
    class TUniqueIdGenerator
    {
    public:
        /// `processTag` (16 bits) goes into bits 15 to 30 of every id.
        explicit TUniqueIdGenerator(std::function<qint64()> clockSecondsUtc = {}, quint16 processTag = 0);
        qint64 Next();

    private:
        std::function<qint64()> FClock;
        qint64 FTag = 0;
        qint64 FTime = 0;
        qint64 FCounter = 0;
        std::mutex FLock;
    };
};

/// Text columns compare without case (WIN32CASE), date-times with NOCASE, unconditionally.
class TSQLBaseCaselessRecord : public TSQLBaseRecord
{
public:
    static const TRecordDef& RecordDef();
};

/// The base of the application's tables.
class TSQLBaseAppSpecific : public TSQLBaseCaselessRecord
{
public:
    static const TRecordDef& RecordDef();
};

/// The base of full-text tables (fts4 with the porter tokenizer); the id is the row's docid.
class TSQLBaseFTSRecord : public TQzBaseRecord
{
public:
    static const TRecordDef& RecordDef();
};

/// Builds a table definition from member pointers of record class R.
template <class R>
class TRecordDefBuilder
{
public:
    TRecordDefBuilder(const QString& table, const TRecordDef& base)
    {
        FDef.TableName = table;
        FDef.ClassName = QStringLiteral("TSQL") + table;
        FDef.IsFts = base.IsFts;
        FDef.Fields = base.Fields;
        FDef.Indexes = base.Indexes;
        FDef.GenerateUID = base.GenerateUID;
        if constexpr (!std::is_abstract_v<R>)
            FDef.Factory = [] { return std::unique_ptr<TQzBaseRecord>(new R()); };
    }

    template <class T>
    TRecordDefBuilder& Member(const char* name, TFieldKind kind, T R::*m)
    {
        TFieldDef f;
        f.Name = QString::fromLatin1(name);
        f.Kind = kind;
        f.Copy = [m](TQzBaseRecord& d, const TQzBaseRecord& s) { static_cast<R&>(d).*m = static_cast<const R&>(s).*m; };
        FDef.Fields.push_back(std::move(f));
        return *this;
    }
    TRecordDefBuilder& Text(const char* name, QString R::*m)
    {
        Member(name, TFieldKind::Text, m);
        Last().Get = [m](const TQzBaseRecord& r) { return QVariant(static_cast<const R&>(r).*m); };
        Last().Set = [m](TQzBaseRecord& r, const QVariant& v) { static_cast<R&>(r).*m = v.toString(); };
        Last().SetText = [m](TQzBaseRecord& r, QString&& v) { static_cast<R&>(r).*m = std::move(v); };
        return *this;
    }
    TRecordDefBuilder& Bool(const char* name, bool R::*m)
    {
        Member(name, TFieldKind::Boolean, m);
        Last().Get = [m](const TQzBaseRecord& r) { return QVariant(qint64(static_cast<const R&>(r).*m ? 1 : 0)); };
        Last().Set = [m](TQzBaseRecord& r, const QVariant& v) { static_cast<R&>(r).*m = v.toLongLong() != 0; };
        Last().SetInt = [m](TQzBaseRecord& r, qint64 v) { static_cast<R&>(r).*m = v != 0; };
        return *this;
    }
    template <class N>
    TRecordDefBuilder& Int(const char* name, N R::*m, TFieldKind kind = TFieldKind::Integer)
    {
        Member(name, kind, m);
        Last().Get = [m](const TQzBaseRecord& r) { return QVariant(qint64(static_cast<const R&>(r).*m)); };
        Last().Set = [m](TQzBaseRecord& r, const QVariant& v) { static_cast<R&>(r).*m = N(v.toLongLong()); };
        Last().SetInt = [m](TQzBaseRecord& r, qint64 v) { static_cast<R&>(r).*m = N(v); };
        return *this;
    }
    TRecordDefBuilder& IdRef(const char* name, qint64 R::*m) { return Int(name, m, TFieldKind::Id); }
    template <class E>
    TRecordDefBuilder& Enum(const char* name, E R::*m)
    {
        Member(name, TFieldKind::Enum, m);
        Last().Get = [m](const TQzBaseRecord& r) {
            return QVariant(qint64(static_cast<int>(static_cast<const R&>(r).*m)));
        };
        Last().Set = [m](TQzBaseRecord& r, const QVariant& v) {
            static_cast<R&>(r).*m = static_cast<E>(int(v.toLongLong()));
        };
        Last().SetInt = [m](TQzBaseRecord& r, qint64 v) { static_cast<R&>(r).*m = static_cast<E>(int(v)); };
        return *this;
    }
    template <class N>
    TRecordDefBuilder& SetMask(const char* name, N R::*m)
    {
        return Int(name, m, TFieldKind::Set);
    }
    TRecordDefBuilder& Float(const char* name, double R::*m)
    {
        Member(name, TFieldKind::Float, m);
        Last().Get = [m](const TQzBaseRecord& r) { return QVariant(static_cast<const R&>(r).*m); };
        Last().Set = [m](TQzBaseRecord& r, const QVariant& v) { static_cast<R&>(r).*m = v.toDouble(); };
        return *this;
    }
    TRecordDefBuilder& DateTime(const char* name, QDateTime R::*m)
    {
        Member(name, TFieldKind::DateTime, m);
        Last().Get = [m](const TQzBaseRecord& r) { return QVariant(DateTimeText(static_cast<const R&>(r).*m)); };
        Last().Set = [m](TQzBaseRecord& r, const QVariant& v) {
            static_cast<R&>(r).*m = DateTimeFromText(v.toString());
        };
        Last().SetText = [m](TQzBaseRecord& r, QString&& v) { static_cast<R&>(r).*m = DateTimeFromText(v); };
        return *this;
    }
    /// A JSON column held in a member of type T with the functions `QString ToJsonText(const T&)`
    /// and `void FromJsonText(T&, const QString&)` (QzRecordJson.h has them for string lists and
    /// JSON objects and object lists).
    template <class T>
    TRecordDefBuilder& Json(const char* name, T R::*m)
    {
        Member(name, TFieldKind::Json, m);
        Last().Get = [m](const TQzBaseRecord& r) { return QVariant(ToJsonText(static_cast<const R&>(r).*m)); };
        Last().Set = [m](TQzBaseRecord& r, const QVariant& v) { FromJsonText(static_cast<R&>(r).*m, v.toString()); };
        Last().SetText = [m](TQzBaseRecord& r, QString&& v) { FromJsonText(static_cast<R&>(r).*m, v); };
        return *this;
    }
    /// A unique or plain index on the given columns.
    TRecordDefBuilder& Index(const QStringList& columns, bool unique = false)
    {
        FDef.Indexes.push_back(TIndexDef{columns, unique});
        return *this;
    }
    TRecordDefBuilder& Generator(std::function<qint64()> gen)
    {
        FDef.GenerateUID = std::move(gen);
        return *this;
    }
    TRecordDefBuilder& OnInitializeTable(std::function<void(TQzSQLRestServerDB&, const QString&)> fn)
    {
        FDef.InitializeTable = std::move(fn);
        return *this;
    }
    TRecordDef Build() { return std::move(FDef); }

private:
    TFieldDef& Last() { return FDef.Fields.back(); }
    static QString DateTimeText(const QDateTime& dt);
    static QDateTime DateTimeFromText(const QString& s);
    TRecordDef FDef;
};

namespace QzRecordDetail {
QString DateTimeText(const QDateTime& dt);
QDateTime DateTimeFromText(const QString& s);
} // namespace QzRecordDetail

template <class R>
QString TRecordDefBuilder<R>::DateTimeText(const QDateTime& dt)
{
    return QzRecordDetail::DateTimeText(dt);
}
template <class R>
QDateTime TRecordDefBuilder<R>::DateTimeFromText(const QString& s)
{
    return QzRecordDetail::DateTimeFromText(s);
}

/// A per-thread parking slot for one object of a record class, so a hot path can reuse a row
/// instead of allocating one. `AllocFromPool` takes the parked object (or makes one); `ReturnToPool`
/// parks it (reset first when `resetOnReturn`), freeing it when the slot is taken.
template <class R, bool resetOnReturn>
class TQzRecordPool
{
public:
    static std::unique_ptr<R> AllocFromPool()
    {
        std::unique_ptr<R>& slot = Slot();
        if (slot)
            return std::move(slot);
        return std::make_unique<R>();
    }
    static void ReturnToPool(std::unique_ptr<R> rec)
    {
        if (!rec)
            return;
        std::unique_ptr<R>& slot = Slot();
        if (slot)
            return; // the slot is taken: the object goes
        if constexpr (resetOnReturn)
            rec->ResetFieldValues();
        slot = std::move(rec);
    }

private:
    static std::unique_ptr<R>& Slot()
    {
        thread_local std::unique_ptr<R> slot;
        return slot;
    }
};
