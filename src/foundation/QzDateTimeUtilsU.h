#pragma once

// Date and time helpers: local time and UTC, user-facing texts, week-day numbering, spans and
// stopwatch texts, Delphi-style format patterns, and safe conversions. Values are QDateTime in memory;
// where a number of days since 30 December 1899 is needed (stored values, spans), the conversion is
// DelphiDaysToDateTime / DateTimeToDelphiDays.

#include "foundation/AppBaseException.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>

QUIRE_DECLARE_EXCEPTION(EDateTimeError, EAppBaseException)

/// Measures elapsed time on the monotonic clock.
class TStopwatch
{
public:
    static TStopwatch StartNew()
    {
        TStopwatch s;
        s.Start();
        return s;
    }
    void Start();
    void Stop();
    void Reset();
    bool IsRunning() const { return FRunning; }
    qint64 ElapsedMilliseconds() const;

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point FStart{};
    Clock::duration FElapsed{};
    bool FRunning = false;
};

class TQzDateTimeUtils
{
public:
    /// The local time of a UTC value (its date and time are read as UTC whatever its time spec). On an
    /// error: an invalid QDateTime when suppressing, else EDateTimeError.
    static QDateTime UtcToLocal(const QDateTime& utc, bool suppressErrors = true);
    /// UtcToLocal (errors suppressed) when `isUtc`, else the value unchanged.
    static QDateTime UtcToLocalTimeIfItIsUtcTime(const QDateTime& value, bool isUtc);
    /// The UTC time of a local value (its date and time are read as local time). A time in the gap of
    /// a change to daylight-saving time has none: invalid when suppressing, else EDateTimeError.
    static QDateTime LocalToUtc(const QDateTime& local, bool suppressErrors = true);
    /// The current time in UTC, read from the UTC clock directly.
    static QDateTime NowUtc();
    /// Today's UTC date at 00:00 UTC.
    static QDateTime GetDateUtc();
    /// True when the value's date is today's local date.
    static bool IsToday(const QDateTime& value);
    /// True when the value's date is yesterday's local date.
    static bool IsYesterday(const QDateTime& value);
    /// "Today" / "Yesterday" (translated) or the short date, a blank, then "hh:nn" or "hh:nn:ss".
    static QString DateTimeToUserFriendlyStr(const QDateTime& value, bool includeSeconds = false);
    /// The same minute with seconds and milliseconds 0.
    static QDateTime ReplaceSecond(const QDateTime& value);
    /// ISO week day (Monday 1 ... Sunday 7) to Sunday-first numbering (Sunday 1 ... Saturday 7).
    static int ConvertISO860FirstDayOfWeekToDelphi(int isoDay);
    /// Sunday-first numbering to ISO.
    static int ConvertDelphiFirstDayOfWeekToISO(int delphiDay);
    /// Milliseconds as a span of days.
    static double MilliSecondsToDateTime(qint64 ms);
    /// "hh:nn:ss:zzz" below one day; from one day on, the span as a locale date-time text.
    static QString GetStopWatchEllapsedTimeString(const TStopwatch& stopwatch);
    static QString GetStopWatchEllapsedTimeString(qint64 elapsedMs);
    /// The value formatted with a Delphi pattern (see FormatDelphiPattern).
    static QString FormatDateAsFixedWidthString(const QDateTime& value, const QString& format);
    static QString FormatDateTimeAsFixedWidthString(const QDateTime& value, const QString& format);
    /// year * 10000 + month * 100 + day.
    static int DateToInteger(const QDate& date);
    /// The text read as a date-time in the user's locale formats, then as ISO 8601; `defaultValue`
    /// when it cannot be read.
    static QDateTime SafeAnyStringToDateTime(const QString& text, const QDateTime& defaultValue = QDateTime());
    /// The date-time of a Julian day number; `defaultValue` outside the years 1 to 9999.
    static QDateTime SafeJulianDateToDateTime(double julianDate, const QDateTime& defaultValue = QDateTime());

    /// Formats with Delphi pattern letters (case ignored): y yy yyyy, m mm mmm mmmm (minutes right
    /// after an h), d dd ddd dddd, ddddd (short date), dddddd (long date), h hh, n nn, s ss, z zzz,
    /// t tt (short and long time), c, am/pm, a/p, ampm, "/" and ":" separators, and text in '...' or
    /// "..." kept as it is. Names and separators come from the user's locale.
    static QString FormatDelphiPattern(const QDateTime& value, const QString& pattern);

    /// A number of days since 1899-12-30 00:00 (the fraction is the time of day; before day 0 the
    /// fraction still counts forward from midnight) as a date-time of the given spec.
    static QDateTime DelphiDaysToDateTime(double days, Qt::TimeSpec spec = Qt::LocalTime);
    /// The date-time's date and time as days since 1899-12-30 00:00 (its time spec is not applied).
    static double DateTimeToDelphiDays(const QDateTime& value);

    /// Replaces the clock that "today" is measured against (local time); empty restores the system
    /// clock. For tests.
    static void SetLocalClock(std::function<QDateTime()> clock);
    /// The current local time by that clock.
    static QDateTime NowLocal();
};
