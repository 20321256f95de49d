#pragma once

// JSON columns. An object column holds a compact JSON object of the object's properties (enums and
// sets as numbers, Booleans true/false, date-times as ISO 8601 strings, a property equal to its
// declared default left out); an object list is an array of such objects, each starting with
// "ClassName"; a string list is an array of strings.
//
// A column is never rewritten from this build's model alone: each object keeps the JSON it was read
// from and writes its known members into that, so members written by another build survive.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <vector>

using TJson = nlohmann::ordered_json;

/// An object stored as JSON in a column (or as an item of an object list).
class TQzJsonObject
{
public:
    TQzJsonObject();
    TQzJsonObject(const TQzJsonObject& other);
    TQzJsonObject& operator=(const TQzJsonObject& other);
    virtual ~TQzJsonObject();

    /// The class name written as "ClassName" in object lists (e.g. "TQzColumnInfo").
    virtual QString JsonClassName() const = 0;
    /// Writes the known properties into `obj`; use the JsonPut helpers so defaults are left out.
    virtual void WriteJsonMembers(TJson& obj) const = 0;
    /// Reads the known properties from `obj`; use the JsonGet helpers (missing gives the default).
    virtual void ReadJsonMembers(const TJson& obj) = 0;
    virtual std::unique_ptr<TQzJsonObject> CloneJsonObject() const = 0;

    /// The object's JSON: the JSON it was read from with the known members written over it.
    /// With `withClassName` the object starts with "ClassName".
    TJson ToJsonValue(bool withClassName) const;
    void FromJsonValue(const TJson& value);
    QString ToJsonText() const;
    /// Reads the object from JSON text; empty or invalid text resets to the stored-nothing state
    /// and answers false.
    bool FromJsonText(const QString& text);

private:
    std::shared_ptr<const TJson> FStored; // the object as last read; null when never read
};

/// An item of an object list whose class this build does not know: kept as it was read.
class TQzUnknownJsonObject : public TQzJsonObject
{
public:
    explicit TQzUnknownJsonObject(QString className) : FClassName(std::move(className)) {}
    QString JsonClassName() const override { return FClassName; }
    void WriteJsonMembers(TJson&) const override {}
    void ReadJsonMembers(const TJson&) override {}
    std::unique_ptr<TQzJsonObject> CloneJsonObject() const override
    {
        return std::make_unique<TQzUnknownJsonObject>(*this);
    }

private:
    QString FClassName;
};

/// Registry of the classes that may appear in object lists, by class name.
namespace QzJsonRegistry {
using TFactory = std::function<std::unique_ptr<TQzJsonObject>()>;
void RegisterClass(const QString& className, TFactory factory);
/// A new object of the class, or nullptr when it is not registered.
std::unique_ptr<TQzJsonObject> Create(const QString& className);
} // namespace QzJsonRegistry

/// An owning list of JSON objects, stored as an array whose items begin with "ClassName".
class TQzJsonObjectList
{
public:
    TQzJsonObjectList() = default;
    TQzJsonObjectList(const TQzJsonObjectList& other);
    TQzJsonObjectList& operator=(const TQzJsonObjectList& other);
    TQzJsonObjectList(TQzJsonObjectList&&) noexcept = default;
    TQzJsonObjectList& operator=(TQzJsonObjectList&&) noexcept = default;
    virtual ~TQzJsonObjectList() = default;

    int Count() const { return int(FItems.size()); }
    TQzJsonObject* Item(int i) const { return FItems[size_t(i)].get(); }
    void Add(std::unique_ptr<TQzJsonObject> item) { FItems.push_back(std::move(item)); }
    void Clear() { FItems.clear(); }

    QString ToJsonText() const;
    /// Items of unregistered classes are kept as they are; text that is no array clears the list.
    bool FromJsonText(const QString& text);

protected:
    std::vector<std::unique_ptr<TQzJsonObject>> FItems;
};

/// The deepest nesting of arrays and objects a JSON column may hold. Copying and writing a JSON
/// value recurse per level, so deeper text (only a crafted database holds any) is refused.
constexpr int kMaxJsonColumnDepth = 512;
/// Parses a JSON column's text into `out`; false for text that does not parse and for text
/// nested deeper than kMaxJsonColumnDepth (which also logs a "too deeply nested" warning).
bool ParseJsonColumn(const QByteArray& utf8, TJson& out);

// Column codecs used by TRecordDefBuilder::Json.
QString ToJsonText(const QStringList& list);
void FromJsonText(QStringList& list, const QString& text);
QString ToJsonText(const TQzJsonObject& obj);
void FromJsonText(TQzJsonObject& obj, const QString& text);
QString ToJsonText(const TQzJsonObjectList& list);
void FromJsonText(TQzJsonObjectList& list, const QString& text);

// Member helpers: a put equal to the default erases the member; a get of a missing or mistyped
// member gives the default.
void JsonPut(TJson& obj, const char* name, bool value, bool def);
void JsonPut(TJson& obj, const char* name, qint64 value, qint64 def);
void JsonPut(TJson& obj, const char* name, double value, double def);
void JsonPut(TJson& obj, const char* name, const QString& value, const QString& def = QString());
void JsonPut(TJson& obj, const char* name, const QDateTime& value);
void JsonPut(TJson& obj, const char* name, const QStringList& value);
bool JsonGetBool(const TJson& obj, const char* name, bool def);
qint64 JsonGetInt(const TJson& obj, const char* name, qint64 def);
double JsonGetFloat(const TJson& obj, const char* name, double def);
QString JsonGetString(const TJson& obj, const char* name, const QString& def = QString());
QDateTime JsonGetDateTime(const TJson& obj, const char* name);
QStringList JsonGetStringList(const TJson& obj, const char* name);
