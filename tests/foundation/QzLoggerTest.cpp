/*
 * Checks what the logger writes by logging to a file in a temporary folder and reading the lines
 * back. Each test flushes before it reads. Levels and ignored exceptions are settings reached
 * through TQzLogger::Family(), not through one logger, so a test that changes the level sets it
 * again at its end.
 */
#include "foundation/QzLogger.h"

#include "foundation/AppBaseException.h"
#include "EnvGuard.h"
#include "TestUtils.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

// Declared here so that the log line can be checked for the class name the macro gives the
// exception.
QUIRE_DECLARE_EXCEPTION(EConvertError, EAppBaseException)

namespace {

// A file that can't be opened gives an empty list, which the size checks then report. Skipping
// empty parts drops the piece after the last line break, so the size is the number of lines
// written.
QStringList readLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(QzLogger, ExactTextsAndLevels)
{
    QuireTest::TempDir dir;
    const QString path = dir.file("Log-PublishAs-Website.txt");
    {
        TQzLogger log(path, 4096);
        EXPECT_EQ(log.FileName(), path);
        log.LogBoolean(true);
        log.LogBoolean(false);
        log.LogException(EConvertError("Bad value"));
        log.LogJson(R"({"a":1})");
        log.Log("plain", TSynLogInfo::sllWarning);
        log.Log(TSynLogInfo::sllError, "level first");
        log.Flush(true);
    }
    const QStringList lines = readLines(path);
    ASSERT_EQ(lines.size(), 6);
    // Only the end of a line is compared, which leaves open whatever stands before the level. The
    // two orders of arguments to Log must give the same layout.
    EXPECT_TRUE(lines[5].endsWith(TQzLogger::LevelName(TSynLogInfo::sllError) + " level first"));
    EXPECT_TRUE(lines[0].endsWith(TQzLogger::LevelName(TSynLogInfo::sllInfo) + " [OK] done!"));
    EXPECT_TRUE(lines[1].endsWith(TQzLogger::LevelName(TSynLogInfo::sllError) + " [Error] failed!"));
    EXPECT_TRUE(lines[2].endsWith(TQzLogger::LevelName(TSynLogInfo::sllError) + " [EConvertError] Bad value"));
    EXPECT_TRUE(lines[3].endsWith(TQzLogger::LevelName(TSynLogInfo::sllCustom3) + R"( {"a":1})"));
    EXPECT_TRUE(lines[4].endsWith(TQzLogger::LevelName(TSynLogInfo::sllWarning) + " plain"));
    EXPECT_TRUE(TQzLogger::Family().ExceptionIgnore.contains("EAbort"));
}

TEST(QzLogger, LevelHelpersAndExplicitExceptions)
{
    const TSynLogInfos levels = QzSynLogUtilsU::ExcludeExceptionLevels(LOG_VERBOSE);
    EXPECT_FALSE(levels & LogLevelBit(TSynLogInfo::sllException));
    EXPECT_FALSE(levels & LogLevelBit(TSynLogInfo::sllExceptionOS));
    EXPECT_TRUE(levels & LogLevelBit(TSynLogInfo::sllError));

    QuireTest::TempDir dir;
    TQzLogger log(dir.file("run.txt"));
    TQzLogger::Family().Level = levels;
    TQzLogger::Family().LevelStackTrace = LOG_VERBOSE;
    QzSynLogUtilsU::ClearStackTraceLevels(TQzLogger::Family());
    EXPECT_EQ(TQzLogger::Family().LevelStackTrace, 0u);
    // Filtered out, since its level was removed from the set. LogException writes its line as
    // sllError, which is still in the set, so exactly one line is expected.
    log.Log("automatic", TSynLogInfo::sllException);
    log.LogException(std::runtime_error("still written"));
    log.Flush();
    const QStringList lines = readLines(dir.file("run.txt"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith("[std::runtime_error] still written")) << lines[0].toStdString();
    TQzLogger::Family().Level = LOG_VERBOSE;
}

TEST(QzLogger, EmptyPathFallsBackToTheDefaultName)
{
    QuireTest::TempDir dir;
    // Must be set before the logger is built, as the default path is made from this variable.
    EnvGuard data("XDG_DATA_HOME", QFile::encodeName(dir.path()));
    TQzLogger log("");
    EXPECT_TRUE(log.FileName().startsWith(dir.path() + "/Quirewright/Logs/"));
    EXPECT_TRUE(log.FileName().endsWith(".log"));
    log.Log("x");
    log.Flush();
    EXPECT_TRUE(QFileInfo::exists(log.FileName()));
}
