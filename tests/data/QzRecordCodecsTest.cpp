/*
 * Pins down the stored forms of record values: dates as ISO text, times packed into an integer,
 * caseless text comparison, and objects or lists as JSON. Most values are written and read back,
 * and the exact text or bits are compared too, since existing databases already contain them. JSON
 * objects omit default values and carry unknown members through. Object lists create their items
 * by class name from a registry, so a class must be registered before a list that contains it is
 * read.
 */
#include "data/QzRecordCodecs.h"
#include "data/QzRecordJson.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace QzRecordCodecs;

namespace {
// Without a time the result is midnight UTC, which DateTimeToIso writes as a bare date.
QDateTime Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}
} // namespace

TEST(QzRecordCodecs, IsoDateTimeForms)
{
    struct Case
    {
        QDateTime dt;
        const char* text;
    };
    // The form follows from the value: an invalid date is empty text, midnight is a date alone,
    // and a time on ZeroDate is a time alone with a leading "T". The loop checks both directions,
    // so no form may be ambiguous.
    const Case cases[] = {
        {QDateTime(), ""},
        {Utc(2024, 3, 9), "2024-03-09"},
        {Utc(2024, 3, 9, 14, 5, 7), "2024-03-09T14:05:07"},
        {QDateTime(ZeroDate(), QTime(8, 30, 0), Qt::UTC), "T08:30:00"},
        {Utc(1999, 12, 31, 23, 59, 59), "1999-12-31T23:59:59"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateTimeToIso(c.dt), QString::fromLatin1(c.text));
        EXPECT_EQ(IsoToDateTime(QString::fromLatin1(c.text)), c.dt) << c.text;
    }
    // Fractions are dropped on writing; zones and fractions are accepted on reading.
    EXPECT_EQ(DateTimeToIso(Utc(2024, 3, 9, 1, 2, 3).addMSecs(456)), QStringLiteral("2024-03-09T01:02:03"));
    EXPECT_EQ(IsoToDateTime(QStringLiteral("2024-03-09T01:02:03.456Z")), Utc(2024, 3, 9, 1, 2, 3));
    // Text that is no date gives an invalid value, the same one that empty text gives.
    EXPECT_FALSE(IsoToDateTime(QStringLiteral("yesterday")).isValid());
    // A local time is stored as the same instant in UTC.
    const QDateTime local = Utc(2024, 6, 1, 12, 0, 0).toLocalTime();
    EXPECT_EQ(DateTimeToIso(local), QStringLiteral("2024-06-01T12:00:00"));
}

TEST(QzRecordCodecs, PackedTimeRoundTripAndBits)
{
    const QDateTime dt = Utc(2023, 11, 30, 23, 59, 58);
    const qint64 packed = DateTimeToTimeLog(dt);
    // From the lowest bit up: six bits each for seconds and minutes, five for the hour, five for
    // the day, four for the month, then the year. Day and month count from zero, so 30 November is
    // stored as 29 and 10.
    EXPECT_EQ(packed & 63, 58);
    EXPECT_EQ((packed >> 6) & 63, 59);
    EXPECT_EQ((packed >> 12) & 31, 23);
    EXPECT_EQ((packed >> 17) & 31, 29);
    EXPECT_EQ((packed >> 22) & 15, 10);
    EXPECT_EQ(packed >> 26, 2023);
    EXPECT_EQ(TimeLogToDateTime(packed), dt);
    // Zero serves as "no date" in both directions.
    EXPECT_EQ(DateTimeToTimeLog(QDateTime()), 0);
    EXPECT_FALSE(TimeLogToDateTime(0).isValid());
    // One below bit 26 sets every lower field to its maximum and leaves the year at 0; fields such
    // as second 63 make no date.
    EXPECT_FALSE(TimeLogToDateTime((qint64(1) << 26) - 1).isValid());
}

TEST(QzRecordCodecs, Win32CaseFoldsUnicode)
{
    // The lengths are in bytes, as strlen gives them, so a letter such as "Ä" counts as more than
    // one in UTF-8.
    auto cmp = [](const char* a, const char* b) { return Win32CaseCompare(a, int(strlen(a)), b, int(strlen(b))); };
    EXPECT_EQ(cmp("Chapter", "cHAPTER"), 0);
    EXPECT_EQ(cmp("ÄRGER", "ärger"), 0);
    // The outcome for "ß" against "SS" is not fixed here; the comparison only has to agree with
    // Qt's own.
    EXPECT_EQ(cmp("Straße", "STRASSE") == 0,
              QString::fromUtf8("Straße").compare(QStringLiteral("STRASSE"), Qt::CaseInsensitive) == 0);
    // Capital sigma has two small forms, one of them used at the end of a word, and both must fold
    // to the same letter.
    EXPECT_EQ(cmp("ΣΊΣΥΦΟΣ", "σίσυφος"), 0);
    // By plain byte values "a" comes after "A", so the sign of this result depends on the folding.
    EXPECT_LT(cmp("abc", "ABD"), 0);
    EXPECT_LT(cmp("ab", "abc"), 0);
    EXPECT_GT(cmp("b", "A"), 0);
}

namespace {
// A record with defaults that are not zero, to show that omitted members come back as the class's
// defaults. Writing and reading must name the same default for a member: if they differed, a value
// left out on writing would return as another one.
class TTestJsonObj : public TQzJsonObject
{
public:
    bool Flag = true;
    qint64 Num = -1;
    QString Name;
    QString JsonClassName() const override { return QStringLiteral("TTestJsonObj"); }
    void WriteJsonMembers(TJson& obj) const override
    {
        JsonPut(obj, "Flag", Flag, true);
        JsonPut(obj, "Num", Num, qint64(-1));
        JsonPut(obj, "Name", Name);
    }
    void ReadJsonMembers(const TJson& obj) override
    {
        Flag = JsonGetBool(obj, "Flag", true);
        Num = JsonGetInt(obj, "Num", -1);
        Name = JsonGetString(obj, "Name");
    }
    // The copy constructor also copies the base class, which is how unknown members survive when a
    // list is copied.
    std::unique_ptr<TQzJsonObject> CloneJsonObject() const override { return std::make_unique<TTestJsonObj>(*this); }
};
} // namespace

TEST(QzRecordJson, DefaultsOmittedAndUnknownMembersKept)
{
    TTestJsonObj o;
    EXPECT_EQ(o.ToJsonText(), QStringLiteral("{}"));
    o.Num = 5;
    o.Flag = false;
    EXPECT_EQ(o.ToJsonText(), QStringLiteral("{\"Flag\":false,\"Num\":5}"));

    TTestJsonObj r;
    ASSERT_TRUE(r.FromJsonText(QStringLiteral("{\"Later\":{\"x\":1},\"Num\":7,\"Name\":\"n\"}")));
    EXPECT_EQ(r.Num, 7);
    // The text has no Flag, so the default true is used.
    EXPECT_TRUE(r.Flag);
    r.Num = -1; // back to the default: left out
    r.Name = QStringLiteral("m");
    // The unknown member keeps its place, Num disappears because it is back at its default, and
    // Name is written.
    EXPECT_EQ(r.ToJsonText(), QStringLiteral("{\"Later\":{\"x\":1},\"Name\":\"m\"}"));
}

TEST(QzRecordJson, ObjectListKeepsClassNameFirstAndUnknownItems)
{
    // The list knows only class names from the text; without this registration it could not build
    // a TTestJsonObj, and the cast below would give null.
    QzJsonRegistry::RegisterClass(QStringLiteral("TTestJsonObj"), [] { return std::make_unique<TTestJsonObj>(); });
    TQzJsonObjectList list;
    ASSERT_TRUE(list.FromJsonText(QStringLiteral(
        "[{\"ClassName\":\"TTestJsonObj\",\"Num\":3,\"Extra\":true},{\"ClassName\":\"TOther\",\"A\":1}]")));
    ASSERT_EQ(list.Count(), 2);
    auto* first = dynamic_cast<TTestJsonObj*>(list.Item(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Num, 3);
    first->Name = QStringLiteral("x");
    // Copied after the edit, so the text must show the new Name next to the untouched Extra and
    // the item of the unknown class.
    TQzJsonObjectList copy = list;
    EXPECT_EQ(
        copy.ToJsonText(),
        QStringLiteral(
            "[{\"ClassName\":\"TTestJsonObj\",\"Num\":3,\"Extra\":true,\"Name\":\"x\"},{\"ClassName\":\"TOther\",\"A\":1}]"));
}

TEST(QzRecordJson, StringListColumn)
{
    QStringList l{QStringLiteral("12"), QStringLiteral("a\"b")};
    const QString text = ToJsonText(l);
    EXPECT_EQ(text, QStringLiteral("[\"12\",\"a\\\"b\"]"));
    QStringList back;
    FromJsonText(back, text);
    EXPECT_EQ(back, l);
    // Empty text empties the list; the items from the call before must not remain.
    FromJsonText(back, QString());
    EXPECT_TRUE(back.isEmpty());
    FromJsonText(back, QStringLiteral("[12,34]")); // numbers written by an older build
    EXPECT_EQ(back, (QStringList{QStringLiteral("12"), QStringLiteral("34")}));
}

TEST(QzRecordJson, DeeplyNestedColumnTextIsRefusedNotACrash)
{
    const auto nested = [](int depth, const char* open, const char* close) {
        return QString::fromLatin1(open).repeated(depth) + QString::fromLatin1(close).repeated(depth);
    };
    const QString deepArray = QLatin1Char('[') + nested(100000, "[", "]") + QLatin1Char(']');
    // The innermost pair would be an object without a value, which is invalid JSON at any depth.
    // Giving it the value 1 makes the text valid, so nesting is the only ground for refusing it.
    const QString deepObject = QStringLiteral("[")
        + nested(100000, "{\"a\":", "}").replace(QStringLiteral("{\"a\":}"), QStringLiteral("{\"a\":1}"))
        + QStringLiteral("]");
    QStringList list{QStringLiteral("old")};
    FromJsonText(list, deepArray);
    // The old content is gone as well: refused text gives an empty list and not the previous one.
    EXPECT_TRUE(list.isEmpty());
    TQzJsonObjectList objects;
    EXPECT_FALSE(objects.FromJsonText(deepObject));
    EXPECT_EQ(objects.Count(), 0);
    TTestJsonObj one;
    EXPECT_FALSE(one.FromJsonText(QStringLiteral("{\"Later\":") + nested(100000, "[", "]") + QStringLiteral("}")));

    // Brackets inside strings are text, and nesting a real column has reads as before.
    FromJsonText(list, QStringLiteral("[\"") + QString(100000, u'[') + QStringLiteral("\", \"\\\"[\"]"));
    // The second string starts with an escaped quote before its bracket. A depth count that took
    // that quote for the end of the string would go wrong there.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].size(), 100000);
    EXPECT_TRUE(
        one.FromJsonText(QStringLiteral("{\"Later\":") + nested(100, "[", "]") + QStringLiteral(",\"Num\":4}")));
    EXPECT_EQ(one.Num, 4);
}
