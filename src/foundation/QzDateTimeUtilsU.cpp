/*
 * Converts date-times between UTC and local time, between QDateTime and day counts, and to and
 * from text, and measures elapsed time. The UTC conversions rebuild a value from its date and time
 * fields under an explicit spec, so the spec it arrives with has no effect. NowLocal supplies the
 * present moment for the today and yesterday tests from a replaceable clock guarded by a mutex.
 * The friendly and fixed-width texts end in FormatDelphiPattern, which scans its pattern once from
 * left to right.
 */
#include "foundation/QzDateTimeUtilsU.h"

#include "foundation/QzAppHooks.h"

#include <QLocale>
#include <QTime>
#include <cmath>
#include <mutex>

namespace {

// Day 0 of the day counts: 1 is 1899-12-31 and -1 is 1899-12-29.
const QDate kDelphiZeroDate(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;

// A static inside a function is built on first use, so the lock is ready even for a caller that
// runs during static initialisation.
std::mutex& clockLock()
{
    static std::mutex m;
    return m;
}

// Read and written under clockLock; an empty function stands for the system clock.
std::function<QDateTime()>& localClock()
{
    static std::function<QDateTime()> c;
    return c;
}

// Fills with zeros on the left and cuts nothing: pad(7, 2) is "07", pad(123, 2) is "123". A minus
// sign would count as a character, so values should not be negative.
QString pad(qint64 v, int width)
{
    return QString::number(v).rightJustified(width, u'0');
}

// Takes the first character of the short date format that is neither a letter nor a quote:
// "dd.MM.yyyy" gives ".".
QChar dateSeparator(const QLocale& loc)
{
    const QString f = loc.dateFormat(QLocale::ShortFormat);
    for (QChar c : f)
        if (!c.isLetter() && c != u'\'')
            return c;
    return u'/';
}

} // namespace

// ---- TStopwatch

void TStopwatch::Start()
{
    // A second Start while running keeps the first start time, so no measured time is lost.
    if (!FRunning) {
        FStart = Clock::now();
        FRunning = true;
    }
}

void TStopwatch::Stop()
{
    if (FRunning) {
        // Adds to the sum, so several Start and Stop pairs accumulate until Reset.
        FElapsed += Clock::now() - FStart;
        FRunning = false;
    }
}

void TStopwatch::Reset()
{
    // Also ends a running measurement and drops its time; Start has to be called again.
    FElapsed = {};
    FRunning = false;
}

qint64 TStopwatch::ElapsedMilliseconds() const
{
    // Works on a copy, so reading neither stops nor changes a running stopwatch. The cast cuts
    // fractions: 1.9 ms reads as 1.
    auto total = FElapsed;
    if (FRunning)
        total += Clock::now() - FStart;
    return std::chrono::duration_cast<std::chrono::milliseconds>(total).count();
}

// ---- TQzDateTimeUtils

QDateTime TQzDateTimeUtils::UtcToLocal(const QDateTime& utc, bool suppressErrors)
{
    if (!utc.isValid()) {
        if (suppressErrors)
            return QDateTime();
        throw EDateTimeError(QStringLiteral("Invalid date-time for the conversion to local time"));
    }
    // A value marked as local 10:00 is taken as 10:00 UTC here, not shifted to UTC first.
    return QDateTime(utc.date(), utc.time(), Qt::UTC).toLocalTime();
}

QDateTime TQzDateTimeUtils::UtcToLocalTimeIfItIsUtcTime(const QDateTime& value, bool isUtc)
{
    return isUtc ? UtcToLocal(value, true) : value;
}

QDateTime TQzDateTimeUtils::LocalToUtc(const QDateTime& local, bool suppressErrors)
{
    // Stays invalid for invalid input, so bad input and a nonexistent time leave through the same
    // test. Where clocks jump from 02:00 to 03:00, 02:30 fails that test.
    QDateTime asLocal;
    if (local.isValid())
        asLocal = QDateTime(local.date(), local.time(), Qt::LocalTime);
    // Qt moves a time that falls into a daylight-saving gap; such a time does not exist.
    if (!asLocal.isValid() || asLocal.date() != local.date() || asLocal.time() != local.time()) {
        if (suppressErrors)
            return QDateTime();
        throw EDateTimeError(QStringLiteral("Invalid local time %1: it does not exist in the local time zone")
                                 .arg(local.toString(Qt::ISODate)));
    }
    return asLocal.toUTC();
}

QDateTime TQzDateTimeUtils::NowUtc()
{
    return QDateTime::currentDateTimeUtc();
}

QDateTime TQzDateTimeUtils::GetDateUtc()
{
    // The UTC date can differ from the local one: at 01:00 in a zone three hours ahead of UTC this
    // is still the previous day.
    return QDateTime(NowUtc().date(), QTime(0, 0), Qt::UTC);
}

void TQzDateTimeUtils::SetLocalClock(std::function<QDateTime()> clock)
{
    std::lock_guard<std::mutex> g(clockLock());
    localClock() = std::move(clock);
}

QDateTime TQzDateTimeUtils::NowLocal()
{
    // The clock is copied under the lock and called after its release. A clock function that
    // itself calls NowLocal or SetLocalClock would otherwise block on the mutex.
    std::function<QDateTime()> c;
    {
        std::lock_guard<std::mutex> g(clockLock());
        c = localClock();
    }
    return c ? c() : QDateTime::currentDateTime();
}

bool TQzDateTimeUtils::IsToday(const QDateTime& value)
{
    // Compares the value's own date without converting it, so a UTC value has to go through
    // UtcToLocal first.
    return value.isValid() && value.date() == NowLocal().date();
}

bool TQzDateTimeUtils::IsYesterday(const QDateTime& value)
{
    return value.isValid() && value.date().addDays(1) == NowLocal().date();
}

QString TQzDateTimeUtils::DateTimeToUserFriendlyStr(const QDateTime& value, bool includeSeconds)
{
    QString day;
    if (IsToday(value))
        day = QzAppHooks::TranslateText(QStringLiteral("lngToday"), QStringLiteral("Today"));
    else if (IsYesterday(value))
        day = QzAppHooks::TranslateText(QStringLiteral("lngYesterday"), QStringLiteral("Yesterday"));
    else
        day = QLocale::system().toString(value.date(), QLocale::ShortFormat);
    // Neither pattern has an am/pm marker, so the hour runs from 0 to 23: "Yesterday 09:05".
    return day + u' '
        + FormatDelphiPattern(value, includeSeconds ? QStringLiteral("hh:nn:ss") : QStringLiteral("hh:nn"));
}

QDateTime TQzDateTimeUtils::ReplaceSecond(const QDateTime& value)
{
    QDateTime r = value;
    r.setTime(QTime(value.time().hour(), value.time().minute(), 0, 0));
    return r;
}

int TQzDateTimeUtils::ConvertISO860FirstDayOfWeekToDelphi(int isoDay)
{
    // Expects 1 to 7: Monday 1 becomes 2, Saturday 6 becomes 7, and Sunday 7 wraps to 1.
    return isoDay == 7 ? 1 : isoDay + 1;
}

int TQzDateTimeUtils::ConvertDelphiFirstDayOfWeekToISO(int delphiDay)
{
    return delphiDay == 1 ? 7 : delphiDay - 1;
}

double TQzDateTimeUtils::MilliSecondsToDateTime(qint64 ms)
{
    return double(ms) / double(kMsPerDay);
}

QString TQzDateTimeUtils::GetStopWatchEllapsedTimeString(const TStopwatch& stopwatch)
{
    return GetStopWatchEllapsedTimeString(stopwatch.ElapsedMilliseconds());
}

QString TQzDateTimeUtils::GetStopWatchEllapsedTimeString(qint64 elapsedMs)
{
    // 3,725,045 ms gives "01:02:05:045"; a negative span is shown as zero.
    if (elapsedMs < kMsPerDay) {
        const qint64 ms = std::max<qint64>(0, elapsedMs);
        return pad(ms / 3600000, 2) + u':' + pad(ms / 60000 % 60, 2) + u':' + pad(ms / 1000 % 60, 2) + u':'
            + pad(ms % 1000, 3);
    }
    // The span is turned into a date counted from day 0: 90,000,000 ms is 1899-12-31 01:00. The
    // UTC spec keeps local clock changes out of it.
    const QDateTime span = DelphiDaysToDateTime(MilliSecondsToDateTime(elapsedMs), Qt::UTC);
    return QLocale::system().toString(span, QLocale::ShortFormat);
}

QString TQzDateTimeUtils::FormatDateAsFixedWidthString(const QDateTime& value, const QString& format)
{
    return FormatDelphiPattern(value, format);
}

QString TQzDateTimeUtils::FormatDateTimeAsFixedWidthString(const QDateTime& value, const QString& format)
{
    return FormatDelphiPattern(value, format);
}

int TQzDateTimeUtils::DateToInteger(const QDate& date)
{
    // 5 March 2024 gives 20240305, so comparing the numbers compares the dates.
    return date.year() * 10000 + date.month() * 100 + date.day();
}

QDateTime TQzDateTimeUtils::SafeAnyStringToDateTime(const QString& text, const QDateTime& defaultValue)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return defaultValue;
    const QLocale loc = QLocale::system();
    // The locale goes first, so 03/04/2024 is read in the user's own order of day and month. A
    // text with a date alone becomes midnight local time.
    for (auto f : {QLocale::ShortFormat, QLocale::LongFormat}) {
        QDateTime dt = loc.toDateTime(t, f);
        if (dt.isValid())
            return dt;
        const QDate d = loc.toDate(t, f);
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    for (auto f : {Qt::ISODateWithMs, Qt::ISODate}) {
        QDateTime dt = QDateTime::fromString(t, f);
        if (dt.isValid())
            return dt;
    }
    for (const char* f : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-dd"}) {
        QDateTime dt = QDateTime::fromString(t, QLatin1StringView(f));
        if (dt.isValid())
            return dt;
    }
    return defaultValue;
}

QDateTime TQzDateTimeUtils::SafeJulianDateToDateTime(double julianDate, const QDateTime& defaultValue)
{
    // NaN has to be caught here, because both range comparisons below are false for it.
    if (!std::isfinite(julianDate))
        return defaultValue;
    // Julian day 2415018.5 is 1899-12-30 00:00.
    const double days = julianDate - 2415018.5;
    const double minDays = DateTimeToDelphiDays(QDateTime(QDate(1, 1, 1), QTime(0, 0)));
    const double maxDays = DateTimeToDelphiDays(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)));
    if (days < minDays || days > maxDays)
        return defaultValue;
    // Counted forward from the start of the first day, so the fraction is always the time of day.
    const double whole = std::floor(days);
    // Rounding down keeps the fraction positive: -0.25 days is day -1 plus 0.75, thus 1899-12-29
    // 18:00.
    const QDate date = kDelphiZeroDate.addDays(qint64(whole));
    // Rounding can reach 86,400,000, which is no time of day, so the result stops at 23:59:59.999
    // of the same day.
    const qint64 ms = std::min<qint64>(kMsPerDay - 1, qint64(std::llround((days - whole) * kMsPerDay)));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QDateTime TQzDateTimeUtils::DelphiDaysToDateTime(double days, Qt::TimeSpec spec)
{
    if (!std::isfinite(days))
        return QDateTime();
    // Cuts toward zero, unlike the Julian conversion: -1.25 is day -1 with a fraction of 0.25,
    // thus 1899-12-29 06:00.
    const double whole = std::trunc(days);
    qint64 ms = std::llround(std::fabs(days - whole) * kMsPerDay);
    qint64 dayOffset = qint64(whole);
    if (ms >= kMsPerDay) { // rounding reached the next midnight
        ms -= kMsPerDay;
        dayOffset += days < 0 ? -1 : 1;
    }
    return QDateTime(kDelphiZeroDate.addDays(dayOffset), QTime::fromMSecsSinceStartOfDay(int(ms)), spec);
}

double TQzDateTimeUtils::DateTimeToDelphiDays(const QDateTime& value)
{
    // An invalid value gives the same number as 1899-12-30 00:00, so callers that need the
    // difference must test before.
    if (!value.isValid())
        return 0.0;
    const double dayOffset = double(kDelphiZeroDate.daysTo(value.date()));
    const double frac = double(value.time().msecsSinceStartOfDay()) / double(kMsPerDay);
    // Before day 0 the time is subtracted: 1899-12-29 06:00 gives -1.25, which
    // DelphiDaysToDateTime reads back as the same moment.
    return dayOffset < 0 ? dayOffset - frac : dayOffset + frac;
}

QString TQzDateTimeUtils::FormatDelphiPattern(const QDateTime& value, const QString& pattern)
{
    const QLocale loc = QLocale::system();
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    const qsizetype n = pattern.size();
    qsizetype i = 0;
    // Holds the last pattern letter. Separators and quoted text leave it alone, so the colon in
    // "hh:mm" does not hide the hour before it.
    QChar lastToken;
    bool hasAmPm = false;
    // A 12-hour clock when the pattern holds an am/pm specifier anywhere.
    {
        // Searched before the loop, since the hour usually stands before its marker.
        const QString lower = pattern.toLower();
        hasAmPm = lower.contains(QStringLiteral("am/pm")) || lower.contains(QStringLiteral("a/p"))
            || lower.contains(QStringLiteral("ampm"));
    }
    // Counts the run at i without regard to case, so "yYyY" is one run of four.
    auto runLength = [&](QChar c) {
        qsizetype k = i;
        while (k < n && pattern[k].toUpper() == c)
            ++k;
        return int(k - i);
    };
    while (i < n) {
        const QChar c = pattern[i];
        QChar token = c.toUpper();
        if (c == u'\'' || c == u'"') {
            const qsizetype end = pattern.indexOf(c, i + 1);
            // A quote without its partner takes the rest of the pattern; i then ends beyond n and
            // the loop stops.
            const qsizetype stop = end < 0 ? n : end;
            out += QStringView(pattern).mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        if (token >= u'A' && token <= u'Z') {
            // In "hh:mm" the second run means minutes, in "dd.mm" the month. The letter is stored
            // as N, so a further "mm" is a month again.
            if (token == u'M' && lastToken == u'H')
                token = u'N';
            lastToken = token;
        }
        const ushort u = token.unicode();
        if (u == 'Y') {
            const int len = runLength(u'Y');
            out += len <= 2 ? pad(d.year() % 100, 2) : pad(d.year(), 4);
            i += len;
        } else if (u == 'M') {
            const int len = runLength(u'M');
            // For March, "m" gives "3" and "mm" gives "03".
            if (len <= 2)
                out += pad(d.month(), len);
            else
                out += loc.monthName(d.month(), len == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            i += len;
        } else if (u == 'D') {
            const int len = runLength(u'D');
            if (len <= 2)
                out += pad(d.day(), len);
            else if (len == 3)
                out += loc.dayName(d.dayOfWeek(), QLocale::ShortFormat);
            else if (len == 4)
                out += loc.dayName(d.dayOfWeek(), QLocale::LongFormat);
            else if (len == 5)
                out += loc.toString(d, QLocale::ShortFormat);
            else
                out += loc.toString(d, QLocale::LongFormat);
            i += len;
        } else if (u == 'H') {
            // The text has at most two digits, but i moves past the whole run.
            const int len = std::min(runLength(u'H'), 2);
            int h = t.hour();
            if (hasAmPm) {
                // Hour 0 becomes 12, 12 stays 12 and 13 becomes 1.
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += pad(h, len);
            i += runLength(u'H');
        } else if (u == 'N') {
            // Minutes may be written with M or N, and the run is counted for the letter really
            // there. Counting N in "mm" would give 0 and i would stand still.
            const int len = c.toUpper() == u'M' ? runLength(u'M') : runLength(u'N');
            out += pad(t.minute(), std::min(len, 2));
            i += len;
        } else if (u == 'S') {
            const int len = runLength(u'S');
            out += pad(t.second(), std::min(len, 2));
            i += len;
        } else if (u == 'Z') {
            const int len = runLength(u'Z');
            // 7 ms is "7" for "z" and "007" for "zzz".
            out += len >= 3 ? pad(t.msec(), 3) : QString::number(t.msec());
            i += len;
        } else if (u == 'T') {
            const int len = runLength(u'T');
            out += loc.toString(t, len >= 2 ? QLocale::LongFormat : QLocale::ShortFormat);
            i += len;
        } else if (u == 'C') {
            out += loc.toString(d, QLocale::ShortFormat) + u' ' + loc.toString(t, QLocale::LongFormat);
            i += 1;
        } else if (u == 'A') {
            const QStringView rest = QStringView(pattern).mid(i);
            const bool pm = t.hour() >= 12;
            if (rest.startsWith(u"am/pm", Qt::CaseInsensitive)) {
                out += pm ? QStringLiteral("pm") : QStringLiteral("am");
                // Only the all-capitals marker gives capitals; a mixed "Am/Pm" gives small
                // letters.
                if (rest.startsWith(u"AM/PM"))
                    out = out.left(out.size() - 2) + (pm ? QStringLiteral("PM") : QStringLiteral("AM"));
                i += 5;
            } else if (rest.startsWith(u"a/p", Qt::CaseInsensitive)) {
                const bool upper = rest[0] == u'A';
                out += pm ? (upper ? u'P' : u'p') : (upper ? u'A' : u'a');
                i += 3;
            } else if (rest.startsWith(u"ampm", Qt::CaseInsensitive)) {
                out += pm ? loc.pmText() : loc.amText();
                i += 4;
            } else {
                out += c;
                i += 1;
            }
        } else if (c == u'/') {
            out += dateSeparator(loc);
            i += 1;
        } else {
            // Other characters, the colon included, are copied unchanged.
            out += c;
            i += 1;
        }
    }
    return out;
}
