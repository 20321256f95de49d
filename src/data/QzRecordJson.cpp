/*
 * Converts objects, object lists and string lists to JSON column text and back. Reading passes
 * through ParseJsonColumn, which checks nesting before the parser runs; an object then keeps the
 * parsed JSON in FStored, and writing lays its known members over a copy of that. List items are
 * created by class name through a lock-guarded registry. The JsonPut and JsonGet helpers move
 * single members and work as pairs: what a put leaves out, the get supplies again as the default.
 */
#include "data/QzRecordJson.h"

#include "data/QzRecordCodecs.h"

#include <QHash>
#include <QReadWriteLock>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

std::string Utf8(const QString& s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

QString FromUtf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

bool ParseJson(const QString& text, TJson& out)
{
    const QByteArray b = text.toUtf8();
    // Blank text returns before parsing and leaves `out` untouched, so callers test the result
    // before using it.
    if (b.trimmed().isEmpty())
        return false;
    return ParseJsonColumn(b, out);
}

// The deepest nesting of arrays and objects in JSON text; brackets inside strings do not count.
int JsonNestingDepth(const QByteArray& text)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (const char *p = text.constData(), *end = p + text.size(); p < end; ++p) {
        const char c = *p;
        if (inString) {
            // The byte after a backslash is skipped, so an escaped quote does not end the string.
            // For [{"a":"]"}] the answer is 2, as the bracket inside the string is passed over.
            if (c == '\\')
                ++p;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

std::string Dump(const TJson& j)
{
    // Compact, and bad UTF-8 (which cannot come from QString) replaced rather than thrown.
    return j.dump(-1, ' ', false, TJson::error_handler_t::replace);
}

} // namespace

bool ParseJsonColumn(const QByteArray& utf8, TJson& out)
{
    // The scan is a flat loop, so it can measure text of any depth without recursing itself. Depth
    // 512 still passes and 513 is refused, with `out` left discarded just as after a parse error.
    if (JsonNestingDepth(utf8) > kMaxJsonColumnDepth) {
        qWarning("A JSON column is too deeply nested (over %d levels); its value is ignored", kMaxJsonColumnDepth);
        out = TJson(nlohmann::detail::value_t::discarded);
        return false;
    }
    // The last argument turns exceptions off: malformed text yields a discarded value instead of a
    // throw.
    out = TJson::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    return !out.is_discarded();
}

// ---- TQzJsonObject --------------------------------------------------------------------------

TQzJsonObject::TQzJsonObject() = default;
TQzJsonObject::TQzJsonObject(const TQzJsonObject& other) = default;
TQzJsonObject& TQzJsonObject::operator=(const TQzJsonObject& other) = default;
TQzJsonObject::~TQzJsonObject() = default;

TJson TQzJsonObject::ToJsonValue(bool withClassName) const
{
    // The order matters. TJson keeps insertion order, so "ClassName" goes in first to lead the
    // object; the stored members follow in their old places; the known members come last so that
    // current values win. A stored {"a":5,"x":1} whose `a` is back at its default of 0 becomes
    // {"x":1}, because JsonPut erases it.
    TJson obj = TJson::object();
    if (withClassName)
        obj["ClassName"] = Utf8(JsonClassName());
    if (FStored && FStored->is_object()) {
        for (auto it = FStored->begin(); it != FStored->end(); ++it) {
            if (it.key() != "ClassName")
                obj[it.key()] = it.value();
        }
    }
    WriteJsonMembers(obj);
    return obj;
}

void TQzJsonObject::FromJsonValue(const TJson& value)
{
    if (value.is_object()) {
        // The stored JSON is const and is replaced rather than edited, so copies of an object can
        // share it: a later read into one copy leaves the others as they were.
        FStored = std::make_shared<const TJson>(value);
        ReadJsonMembers(value);
    } else {
        // Reading from an empty object makes the JsonGet helpers return their defaults, so values
        // from an earlier read do not linger.
        FStored.reset();
        ReadJsonMembers(TJson::object());
    }
}

QString TQzJsonObject::ToJsonText() const
{
    return FromUtf8(Dump(ToJsonValue(false)));
}

bool TQzJsonObject::FromJsonText(const QString& text)
{
    TJson j;
    if (!ParseJson(text, j) || !j.is_object()) {
        FromJsonValue(TJson());
        return false;
    }
    FromJsonValue(j);
    return true;
}

// ---- registry ------------------------------------------------------------------------------

namespace QzJsonRegistry {
namespace {
QReadWriteLock& Lock()
{
    // Built on first use, so classes can be registered from static initialisers whatever order
    // those run in.
    static QReadWriteLock l;
    return l;
}
QHash<QString, TFactory>& Map()
{
    static QHash<QString, TFactory> m;
    return m;
}
} // namespace

void RegisterClass(const QString& className, TFactory factory)
{
    QWriteLocker w(&Lock());
    // Names are folded to lower case here and in Create, so lookup ignores case. Registering a
    // name again replaces its factory.
    Map().insert(className.toLower(), std::move(factory));
}

std::unique_ptr<TQzJsonObject> Create(const QString& className)
{
    // The factory is copied under the lock and called after its release, so a factory may itself
    // use the registry without deadlocking. An unregistered name gives an empty function and thus
    // nullptr.
    TFactory f;
    {
        QReadLocker r(&Lock());
        f = Map().value(className.toLower());
    }
    return f ? f() : nullptr;
}
} // namespace QzJsonRegistry

// ---- TQzJsonObjectList ---------------------------------------------------------------------

TQzJsonObjectList::TQzJsonObjectList(const TQzJsonObjectList& other)
{
    *this = other;
}

TQzJsonObjectList& TQzJsonObjectList::operator=(const TQzJsonObjectList& other)
{
    if (this == &other)
        return *this;
    // The clones are collected in a local list first, so if one throws, this list keeps its old
    // items. Items must not be null, as they are dereferenced unchecked here and in ToJsonText.
    std::vector<std::unique_ptr<TQzJsonObject>> items;
    items.reserve(other.FItems.size());
    for (const auto& it : other.FItems)
        items.push_back(it->CloneJsonObject());
    FItems = std::move(items);
    return *this;
}

QString TQzJsonObjectList::ToJsonText() const
{
    TJson arr = TJson::array();
    for (const auto& it : FItems)
        arr.push_back(it->ToJsonValue(true));
    return FromUtf8(Dump(arr));
}

bool TQzJsonObjectList::FromJsonText(const QString& text)
{
    // Cleared before parsing, so a failed read leaves an empty list rather than the previous
    // items.
    FItems.clear();
    TJson j;
    if (!ParseJson(text, j) || !j.is_array())
        return false;
    for (const auto& item : j) {
        if (!item.is_object())
            continue;
        QString cls;
        auto c = item.find("ClassName");
        if (c != item.end() && c->is_string())
            cls = FromUtf8(c->get<std::string>());
        // A class the registry lacks falls back to TQzUnknownJsonObject, which carries the name
        // while FStored holds the members; ToJsonText then writes both back.
        std::unique_ptr<TQzJsonObject> obj = QzJsonRegistry::Create(cls);
        if (!obj)
            obj = std::make_unique<TQzUnknownJsonObject>(cls);
        obj->FromJsonValue(item);
        FItems.push_back(std::move(obj));
    }
    return true;
}

// ---- column codecs -------------------------------------------------------------------------

QString ToJsonText(const QStringList& list)
{
    TJson arr = TJson::array();
    for (const QString& s : list)
        arr.push_back(Utf8(s));
    return FromUtf8(Dump(arr));
}

void FromJsonText(QStringList& list, const QString& text)
{
    list.clear();
    // Most rows hold no tags: their lists are read without a parser.
    if (text == QLatin1String("[]"))
        return;
    TJson j;
    if (!ParseJson(text, j) || !j.is_array())
        return;
    // Items that are not strings are turned into text: 7 becomes "7", true becomes "true", and a
    // nested array becomes its compact JSON. Nulls are dropped.
    for (const auto& item : j) {
        if (item.is_string())
            list.append(FromUtf8(item.get<std::string>()));
        else if (item.is_number_integer())
            list.append(QString::number(item.get<qint64>()));
        else if (!item.is_null())
            list.append(FromUtf8(Dump(item)));
    }
}

QString ToJsonText(const TQzJsonObject& obj)
{
    return obj.ToJsonText();
}

void FromJsonText(TQzJsonObject& obj, const QString& text)
{
    obj.FromJsonText(text);
}

QString ToJsonText(const TQzJsonObjectList& list)
{
    return list.ToJsonText();
}

void FromJsonText(TQzJsonObjectList& list, const QString& text)
{
    list.FromJsonText(text);
}

// ---- member helpers ------------------------------------------------------------------------

void JsonPut(TJson& obj, const char* name, bool value, bool def)
{
    // Erasing is needed, not just skipping, because `obj` may already hold the member from the
    // stored JSON and the old value would survive. The matching JsonGet call must pass the same
    // default, or the omitted value reads back differently.
    if (value == def)
        obj.erase(name);
    else
        obj[name] = value;
}

void JsonPut(TJson& obj, const char* name, qint64 value, qint64 def)
{
    if (value == def)
        obj.erase(name);
    else
        obj[name] = value;
}

void JsonPut(TJson& obj, const char* name, double value, double def)
{
    // The comparison is exact, so 0.1 + 0.2 against a default of 0.3 is still written.
    if (value == def)
        obj.erase(name);
    else
        obj[name] = value;
}

void JsonPut(TJson& obj, const char* name, const QString& value, const QString& def)
{
    // QString treats null and empty as equal, so with the default argument both erase the member.
    if (value == def)
        obj.erase(name);
    else
        obj[name] = Utf8(value);
}

void JsonPut(TJson& obj, const char* name, const QDateTime& value)
{
    if (!value.isValid())
        obj.erase(name);
    else
        obj[name] = Utf8(QzRecordCodecs::DateTimeToIso(value));
}

void JsonPut(TJson& obj, const char* name, const QStringList& value)
{
    // The implied default is the empty list, which JsonGetStringList also answers for a missing
    // member.
    if (value.isEmpty()) {
        obj.erase(name);
        return;
    }
    TJson arr = TJson::array();
    for (const QString& s : value)
        arr.push_back(Utf8(s));
    obj[name] = std::move(arr);
}

bool JsonGetBool(const TJson& obj, const char* name, bool def)
{
    // On a value that is not an object, find answers end(), so the getters fall back to the
    // default there too.
    auto it = obj.find(name);
    if (it == obj.end())
        return def;
    if (it->is_boolean())
        return it->get<bool>();
    if (it->is_number())
        return it->get<double>() != 0;
    return def;
}

qint64 JsonGetInt(const TJson& obj, const char* name, qint64 def)
{
    auto it = obj.find(name);
    if (it == obj.end())
        return def;
    // Integers are taken before the general number case, since a detour through double would lose
    // digits above 2^53. Other numbers are cut toward zero (2.9 gives 2), true gives 1, and the
    // string "42" gives 42 while "4x" gives the default.
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_number())
        return qint64(it->get<double>());
    if (it->is_boolean())
        return it->get<bool>() ? 1 : 0;
    if (it->is_string()) {
        bool ok = false;
        const qint64 v = FromUtf8(it->get<std::string>()).toLongLong(&ok);
        return ok ? v : def;
    }
    return def;
}

double JsonGetFloat(const TJson& obj, const char* name, double def)
{
    // Integers count as numbers, so a stored 3 reads as 3.0; numeric strings are not converted,
    // unlike in JsonGetInt.
    auto it = obj.find(name);
    if (it == obj.end() || !it->is_number())
        return def;
    return it->get<double>();
}

QString JsonGetString(const TJson& obj, const char* name, const QString& def)
{
    auto it = obj.find(name);
    if (it == obj.end() || !it->is_string())
        return def;
    return FromUtf8(it->get<std::string>());
}

QDateTime JsonGetDateTime(const TJson& obj, const char* name)
{
    // A missing or mistyped member arrives as an empty string, which IsoToDateTime turns into a
    // null date-time.
    return QzRecordCodecs::IsoToDateTime(JsonGetString(obj, name));
}

QStringList JsonGetStringList(const TJson& obj, const char* name)
{
    QStringList out;
    auto it = obj.find(name);
    if (it == obj.end() || !it->is_array())
        return out;
    // Stricter than FromJsonText for a list column: ["a",5,null] gives just "a".
    for (const auto& item : *it)
        if (item.is_string())
            out.append(FromUtf8(item.get<std::string>()));
    return out;
}
