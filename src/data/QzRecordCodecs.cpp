#include "data/QzRecordCodecs.h"

#include <QTimeZone>
#include <sqlite3.h>

namespace QzRecordCodecs {

QDate ZeroDate()
{
    return QDate(1899, 12, 30);
}

qint64 DateTimeToTimeLog(const QDateTime& dt)
{
    if (!dt.isValid())
        return 0;
    const QDate d = dt.date();
    const QTime t = dt.time();
    return qint64(t.second()) | (qint64(t.minute()) << 6) | (qint64(t.hour()) << 12) | (qint64(d.day() - 1) << 17)
        | (qint64(d.month() - 1) << 22) | (qint64(d.year()) << 26);
}

QDateTime TimeLogToDateTime(qint64 timeLog)
{
    if (timeLog < (qint64(1) << 26))
        return QDateTime();
    const int sec = int(timeLog & 63);
    const int min = int((timeLog >> 6) & 63);
    const int hour = int((timeLog >> 12) & 31);
    const int day = int((timeLog >> 17) & 31) + 1;
    const int month = int((timeLog >> 22) & 15) + 1;
    const int year = int(timeLog >> 26);
    const QDate d(year, month, day);
    const QTime t(hour, min, sec);
    if (!d.isValid() || !t.isValid())
        return QDateTime();
    return QDateTime(d, t, Qt::UTC);
}

qint64 TimeLogNowUtc()
{
    return DateTimeToTimeLog(QDateTime::currentDateTimeUtc());
}

QString DateTimeToIso(const QDateTime& value)
{
    if (!value.isValid())
        return QString();
    const QDateTime dt = value.timeSpec() == Qt::UTC ? value : value.toUTC();
    const QDate d = dt.date();
    const QTime t = dt.time();
    const bool midnight = t.hour() == 0 && t.minute() == 0 && t.second() == 0;
    if (d == ZeroDate()) {
        if (midnight)
            return QString();
        return QLatin1Char('T') + t.toString(QStringLiteral("HH:mm:ss"));
    }
    if (midnight)
        return d.toString(Qt::ISODate);
    return d.toString(Qt::ISODate) + QLatin1Char('T') + t.toString(QStringLiteral("HH:mm:ss"));
}

namespace {

QTime ParseTime(QStringView text)
{
    // hh:mm[:ss[.zzz]] with an optional zone suffix that is ignored ("Z"); also the packed hhmmss form.
    QString s = text.toString();
    if (s.endsWith(QLatin1Char('Z')) || s.endsWith(QLatin1Char('z')))
        s.chop(1);
    const int frac = s.indexOf(QLatin1Char('.'));
    if (frac >= 0)
        s.truncate(frac);
    // The form this program writes, read by hand: the general parser is slow enough to weigh on
    // loading thousands of rows.
    if (s.size() == 8 && s[2] == u':' && s[5] == u':') {
        const auto two = [&s](int i) {
            const char16_t a = s[i].unicode(), b = s[i + 1].unicode();
            return a >= u'0' && a <= u'9' && b >= u'0' && b <= u'9' ? (a - u'0') * 10 + (b - u'0') : -1;
        };
        const QTime t(two(0), two(3), two(6));
        if (t.isValid())
            return t;
    }
    QTime t = QTime::fromString(s, QStringLiteral("HH:mm:ss"));
    if (!t.isValid())
        t = QTime::fromString(s, QStringLiteral("HH:mm"));
    if (!t.isValid())
        t = QTime::fromString(s, QStringLiteral("HHmmss"));
    return t;
}

QDate ParseDate(QStringView text)
{
    QDate d = QDate::fromString(text.toString(), Qt::ISODate);
    if (!d.isValid())
        d = QDate::fromString(text.toString(), QStringLiteral("yyyyMMdd"));
    return d;
}

} // namespace

QDateTime IsoToDateTime(const QString& input)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return QDateTime();
    const int tpos = text.indexOf(QLatin1Char('T'));
    QDate d;
    QTime t(0, 0, 0);
    if (tpos == 0) {
        d = ZeroDate();
        t = ParseTime(QStringView(text).mid(1));
    } else if (tpos > 0) {
        d = ParseDate(QStringView(text).left(tpos));
        t = ParseTime(QStringView(text).mid(tpos + 1));
    } else {
        d = ParseDate(text);
    }
    if (!d.isValid() || !t.isValid())
        return QDateTime();
    return QDateTime(d, t, Qt::UTC);
}

int Win32CaseCompare(const char* a, int lenA, const char* b, int lenB)
{
    // Plain ASCII (nearly every name) compares byte-wise after folding A-Z; anything else goes
    // through Unicode case folding. Both give the same order on ASCII text, so the order stays total.
    bool ascii = true;
    const int n = lenA < lenB ? lenA : lenB;
    for (int i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if ((ca | cb) & 0x80) {
            ascii = false;
            break;
        }
        if (ca >= 'A' && ca <= 'Z')
            ca += 32;
        if (cb >= 'A' && cb <= 'Z')
            cb += 32;
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (ascii) {
        // The shared prefix is equal; a longer remainder may still hold non-ASCII text, which sorts
        // after any ASCII character in both orders, so length decides.
        return lenA == lenB ? 0 : (lenA < lenB ? -1 : 1);
    }
    const QString sa = QString::fromUtf8(a, lenA);
    const QString sb = QString::fromUtf8(b, lenB);
    const int r = sa.compare(sb, Qt::CaseInsensitive);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

namespace {
int Win32CaseCollate(void*, int lenA, const void* a, int lenB, const void* b)
{
    return Win32CaseCompare(static_cast<const char*>(a), lenA, static_cast<const char*>(b), lenB);
}
} // namespace

int RegisterCollations(sqlite3* db)
{
    return sqlite3_create_collation_v2(db, Win32CaseCollation, SQLITE_UTF8, nullptr, &Win32CaseCollate, nullptr);
}

} // namespace QzRecordCodecs
