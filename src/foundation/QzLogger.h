#pragma once

// One log file per publish run: a text at a level, a JSON text, a success flag and an exception.
// Lines from several threads never mix.

#include <QFile>
#include <QString>
#include <QStringList>
#include <exception>
#include <mutex>

/// The levels of a log line (bit n of a level set for ordinal n).
enum class TSynLogInfo : int {
    sllNone,
    sllInfo,
    sllDebug,
    sllTrace,
    sllWarning,
    sllError,
    sllEnter,
    sllLeave,
    sllLastError,
    sllException,
    sllExceptionOS,
    sllMemory,
    sllStackTrace,
    sllFail,
    sllSQL,
    sllCache,
    sllResult,
    sllDB,
    sllHTTP,
    sllClient,
    sllServer,
    sllServiceCall,
    sllServiceReturn,
    sllUserAuth,
    sllCustom1,
    sllCustom2,
    sllCustom3,
    sllCustom4,
    sllNewRun,
    sllDDDError,
    sllDDDInfo,
    sllMonitoring
};
using TSynLogInfos = quint32;
constexpr TSynLogInfos LogLevelBit(TSynLogInfo level)
{
    return TSynLogInfos(1) << static_cast<int>(level);
}
/// Every level but sllNone.
constexpr TSynLogInfos LOG_VERBOSE = ~TSynLogInfos(0) & ~LogLevelBit(TSynLogInfo::sllNone);

/// The settings shared by every logger of the process.
class TSynLogFamily
{
public:
    /// Levels that are written.
    TSynLogInfos Level = LOG_VERBOSE;
    /// Levels that would carry a stack trace (none is captured here).
    TSynLogInfos LevelStackTrace = 0;
    /// Exception class names never logged automatically.
    QStringList ExceptionIgnore;
    std::mutex Lock;
};

class TQzLogger
{
public:
    /// A logger writing to `logFilePath`; an empty path means "<executable>.log" in the program's
    /// log folder. The file is opened (and emptied) on the first write.
    TQzLogger(const QString& logFilePath, int bufferSize = 4096);
    ~TQzLogger();
    TQzLogger(const TQzLogger&) = delete;
    TQzLogger& operator=(const TQzLogger&) = delete;

    /// The settings of all loggers of the process.
    static TSynLogFamily& Family();

    void Log(const QString& text, TSynLogInfo level = TSynLogInfo::sllInfo);
    /// The same with the level first, as the publish process passes it.
    void Log(TSynLogInfo level, const QString& text) { Log(text, level); }
    /// A JSON text at the custom level 3.
    void LogJson(const QString& json);
    /// "[OK] done!" at info, else "[Error] failed!" at error.
    void LogBoolean(bool ok);
    /// "[Class] message" at error.
    void LogException(const std::exception& error);
    /// Adds the conversion-error and silent-abort classes to the family's ignore list.
    void IgnoreCommonlyIgnorableExceptions();
    /// Writes what is buffered to the file; with `force` also asks the system to store it.
    void Flush(bool force = false);

    const QString& FileName() const { return FFileName; }
    int BufferSize() const { return FBufferSize; }
    /// The tag a level shows in the file.
    static QString LevelName(TSynLogInfo level);

private:
    int FBufferSize;
    QString FFileName;
    QFile FFile;
    std::mutex FLock;
};

namespace QzSynLogUtilsU {
/// The level set without the exception levels.
TSynLogInfos ExcludeExceptionLevels(TSynLogInfos levels);
/// No level carries a stack trace any more.
void ClearStackTraceLevels(TSynLogFamily& family);
} // namespace QzSynLogUtilsU
