/*
 * Pins the date helpers to fixed inputs, so results do not depend on when or where the tests run.
 * Two guards replace shared process state for one test: TimeZoneGuard the TZ variable, ClockGuard
 * the clock behind the "Today" and "Yesterday" texts. The rest are mostly tables of a value and
 * its expected result, covering UTC conversion, Delphi day numbers and patterns, and conversions
 * that return a given default when the input is unusable.
 */
#include "foundation/QzAppHooks.h"
#include "TestHost.h"
#include "foundation/QzDateTimeUtilsU.h"
#include "foundation/QzUtils.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>

namespace {

// Switches the process's time zone for one test.
class TimeZoneGuard
{
public:
    explicit TimeZoneGuard(const char* tz)
    {
        if (const char* old = std::getenv("TZ")) {
            // Copied into a string, because the pointer from getenv may no longer be valid once
            // setenv changes the variable.
            FOld = old;
            FHadOld = true;
        }
        setenv("TZ", tz, 1);
        // The C library keeps the zone it has worked out; tzset makes it read TZ again. The
        // destructor needs the same call after putting the old value back.
        tzset();
    }
    ~TimeZoneGuard()
    {
        if (FHadOld)
            setenv("TZ", FOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string FOld;
    // Tells a TZ that was unset from one that was set but empty; the two are restored differently.
    bool FHadOld = false;
};

// Freezes the local clock at `now`, which the function holds as its own copy. The destructor
// passes an empty function to drop it, so later tests do not stay on the frozen day.
struct ClockGuard
{
    explicit ClockGuard(QDateTime now)
    {
        TQzDateTimeUtils::SetLocalClock([now] { return now; });
    }
    ~ClockGuard() { TQzDateTimeUtils::SetLocalClock({}); }
};

} // namespace

TEST(TQzDateTimeUtils, UserFriendlyTextTable)
{
    QzAppHost::TScopedHost none(nullptr);
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    ClockGuard clock(now);
    // Hour, minute and second have one digit each, so missing zero padding would show. The
    // expected date comes from the system locale, since its short form differs between machines.
    const QDateTime twoDaysAgo(QDate(2026, 3, 8), QTime(7, 4, 3));
    struct Case
    {
        QDateTime value;
        bool seconds;
        QString expected;
    };
    const Case cases[] = {
        {QDateTime(QDate(2026, 3, 10), QTime(9, 5, 7)), false, "Today 09:05"},
        {QDateTime(QDate(2026, 3, 10), QTime(9, 5, 7)), true, "Today 09:05:07"},
        {QDateTime(QDate(2026, 3, 9), QTime(23, 59)), false, "Yesterday 23:59"},
        {twoDaysAgo, false, QLocale::system().toString(twoDaysAgo.date(), QLocale::ShortFormat) + " 07:04"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TQzDateTimeUtils::DateTimeToUserFriendlyStr(c.value, c.seconds), c.expected);
    auto german = std::make_shared<QuireTest::TTestHost<>>();
    german->OnTranslate = [](const QString& key, const QString&) { return key == "lngToday" ? "Heute" : "?"; };
    // Installed on top of the empty host and removed before it, as scopes end in reverse order.
    QzAppHost::TScopedHost installed(german);
    EXPECT_EQ(TQzDateTimeUtils::DateTimeToUserFriendlyStr(QDateTime(QDate(2026, 3, 10), QTime(8, 0))), "Heute 08:00");
}

TEST(TQzDateTimeUtils, LocalAndUtcAroundClockChanges)
{
    TimeZoneGuard tz("Europe/Berlin");
    // 2026-03-29 02:30 does not exist in Berlin (clocks jump from 02:00 to 03:00).
    const QDateTime gap(QDate(2026, 3, 29), QTime(2, 30));
    // The second argument chooses how a missing hour is reported: true gives an invalid value,
    // false throws.
    EXPECT_FALSE(TQzDateTimeUtils::LocalToUtc(gap, true).isValid());
    EXPECT_THROW(TQzDateTimeUtils::LocalToUtc(gap, false), EDateTimeError);
    EXPECT_FALSE(QzUtils::LocalTimeToUtc(gap).isValid());
    const QDateTime summer(QDate(2026, 7, 1), QTime(14, 0));
    // Berlin is two hours ahead of UTC in summer, so 14:00 becomes 12:00. In January it is one
    // hour ahead, so 12:00 UTC becomes 13:00 below.
    EXPECT_EQ(TQzDateTimeUtils::LocalToUtc(summer), QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC));
    const QDateTime local = TQzDateTimeUtils::UtcToLocal(QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(local.time(), QTime(13, 0));
    EXPECT_EQ(QzUtils::UtcTimeToLocal(QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC)).time(), QTime(13, 0));
    // The value's own spec does not matter: its fields are read as UTC.
    EXPECT_EQ(TQzDateTimeUtils::UtcToLocal(QDateTime(QDate(2026, 1, 1), QTime(12, 0))).time(), QTime(13, 0));
    EXPECT_EQ(TQzDateTimeUtils::UtcToLocalTimeIfItIsUtcTime(summer, false), summer);
    const QDateTime nowUtc = TQzDateTimeUtils::NowUtc();
    EXPECT_EQ(nowUtc.timeSpec(), Qt::UTC);
    // The two clocks are read one after the other, so up to a second of difference is allowed.
    EXPECT_LE(std::llabs(nowUtc.msecsTo(QDateTime::currentDateTimeUtc())), 1000);
    EXPECT_EQ(TQzDateTimeUtils::GetDateUtc().time(), QTime(0, 0));
}

TEST(TQzDateTimeUtils, WeekDaysSpansAndIntegers)
{
    // ISO counts Monday as 1 to Sunday as 7, Delphi Sunday as 1 to Saturday as 7. Monday therefore
    // goes from 1 to 2, and Sunday wraps from 7 to 1.
    EXPECT_EQ(TQzDateTimeUtils::ConvertISO860FirstDayOfWeekToDelphi(1), 2);
    EXPECT_EQ(TQzDateTimeUtils::ConvertISO860FirstDayOfWeekToDelphi(7), 1);
    EXPECT_EQ(TQzDateTimeUtils::ConvertDelphiFirstDayOfWeekToISO(1), 7);
    EXPECT_EQ(TQzDateTimeUtils::ConvertDelphiFirstDayOfWeekToISO(2), 1);
    // Year * 10000 + month * 100 + day: 20230000 + 100 + 5.
    EXPECT_EQ(TQzDateTimeUtils::DateToInteger(QDate(2023, 1, 5)), 20230105);
    EXPECT_DOUBLE_EQ(TQzDateTimeUtils::MilliSecondsToDateTime(43200000), 0.5);
    // 3723004 ms is 3600000 + 120000 + 3000 + 4: one hour, two minutes, three seconds and 4 ms.
    EXPECT_EQ(TQzDateTimeUtils::GetStopWatchEllapsedTimeString(3723004), "01:02:03:004");
    EXPECT_EQ(TQzDateTimeUtils::GetStopWatchEllapsedTimeString(0), "00:00:00:000");
    // A full day no longer fits the hours field; only a non-empty answer is required, not its
    // form.
    EXPECT_FALSE(TQzDateTimeUtils::GetStopWatchEllapsedTimeString(86400000).isEmpty());
    TStopwatch sw = TStopwatch::StartNew();
    sw.Stop();
    EXPECT_GE(sw.ElapsedMilliseconds(), 0);
    // Milliseconds are cleared along with the seconds: 09:05:07.123 becomes 09:05:00.000.
    EXPECT_EQ(TQzDateTimeUtils::ReplaceSecond(QDateTime(QDate(2026, 1, 1), QTime(9, 5, 7, 123))).time(), QTime(9, 5));
}

TEST(TQzDateTimeUtils, DelphiDayNumbers)
{
    struct Case
    {
        double days;
        QDateTime value;
    };
    // For -1.25 the whole part picks the day, 1899-12-29, and 0.25 adds six hours. Plain addition
    // to day 0 would land on 1899-12-28 at 18:00 instead.
    const Case cases[] = {
        {0.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {2.75, QDateTime(QDate(1900, 1, 1), QTime(18, 0))},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))}, // fraction counts forward from midnight
        {45000.5, QDateTime(QDate(2023, 3, 15), QTime(12, 0))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TQzDateTimeUtils::DelphiDaysToDateTime(c.days), c.value) << c.days;
        // The way back must give the same number, so negative days need the same split in both
        // directions.
        EXPECT_DOUBLE_EQ(TQzDateTimeUtils::DateTimeToDelphiDays(c.value), c.days);
    }
}

TEST(TQzDateTimeUtils, DelphiPatterns)
{
    // Month, day, minute and second are below ten to show padding, and hour 15 shows the switch to
    // a 12-hour clock.
    const QDateTime v(QDate(2026, 4, 7), QTime(15, 8, 9, 45));
    struct Case
    {
        QString pattern, expected;
    };
    // "mm" is the month after a year but minutes after an hour, while "nn" is minutes in each row.
    // Quoted text is copied as it stands, and an am/pm or A/P mark turns 15 into 3.
    const Case cases[] = {
        {"hh:nn", "15:08"},
        {"hh:mm", "15:08"}, // "mm" right after an hour means minutes
        {"yyyymmddhhnn", "202604071508"},
        {"yyyy-mm-dd_hhnnss", "2026-04-07_150809"},
        {"hh:nn:ss:zzz", "15:08:09:045"},
        {"d.m.yy", "7.4.26"},
        {"'at' hh'h'", "at 15h"},
        {"h:nn am/pm", "3:08 pm"},
        {"HH:NN A/P", "03:08 P"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TQzDateTimeUtils::FormatDateTimeAsFixedWidthString(v, c.pattern), c.expected)
            << c.pattern.toStdString();
}

TEST(TQzDateTimeUtils, SafeConversions)
{
    const QDateTime def(QDate(2000, 1, 1), QTime(0, 0));
    EXPECT_EQ(TQzDateTimeUtils::SafeAnyStringToDateTime("", def), def);
    EXPECT_EQ(TQzDateTimeUtils::SafeAnyStringToDateTime("not a date", def), def);
    EXPECT_EQ(TQzDateTimeUtils::SafeAnyStringToDateTime("2024-02-29T10:11:12", def),
              QDateTime(QDate(2024, 2, 29), QTime(10, 11, 12)));
    // February 2024 has 29 days; the value must not roll over into March.
    EXPECT_EQ(TQzDateTimeUtils::SafeAnyStringToDateTime("2024-02-30", def), def);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(
        TQzDateTimeUtils::SafeAnyStringToDateTime(QLocale::system().toString(today, QLocale::ShortFormat), def).date(),
        today); // the locale's own short date reads back
    // Julian days begin at noon, so a whole number means 12:00 and .5 means midnight. This result
    // falls on the same day as `def`, and only the noon time tells it from the fallback.
    EXPECT_EQ(TQzDateTimeUtils::SafeJulianDateToDateTime(2451545.0, def), QDateTime(QDate(2000, 1, 1), QTime(12, 0)));
    EXPECT_EQ(TQzDateTimeUtils::SafeJulianDateToDateTime(2415018.5, def), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    EXPECT_EQ(TQzDateTimeUtils::SafeJulianDateToDateTime(1721425.5, def), QDateTime(QDate(1, 1, 1), QTime(0, 0)));
    EXPECT_EQ(TQzDateTimeUtils::SafeJulianDateToDateTime(1721424.0, def), def); // before year 1
    // 5373484.5 is the midnight that begins year 10000, so this value lies half a day past the
    // limit.
    EXPECT_EQ(TQzDateTimeUtils::SafeJulianDateToDateTime(5373485.0, def), def); // after 9999
    // NaN makes both "too small" and "too large" comparisons false, so it needs a check that does
    // not rely on those.
    EXPECT_EQ(TQzDateTimeUtils::SafeJulianDateToDateTime(std::nan(""), def), def);
}
