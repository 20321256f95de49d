/*
 * Writes time-stamped lines to a log file that is created at the first line let through. The
 * specialised forms all end in Log, which checks the level against settings shared by the whole
 * process and then writes under the logger's own lock. Separate locks guard the settings, the
 * clock and the file; they are taken one after another, never nested, so they cannot deadlock
 * against each other.
 */
#include "foundation/QzLogger.h"

#include "foundation/AppBaseException.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace {

QString defaultLogFileName()
{
    // Without an application object the kernel's link to the running executable supplies the name.
    // Only the last suffix is dropped, so "tool.v2.bin" logs to "tool.v2.log".
    const QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                     : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QzFileUtils::GetLocalAppDataFolder() + QStringLiteral("/Quirewright/Logs/")
        + QFileInfo(exe).completeBaseName() + QStringLiteral(".log");
}

// Reading the local time zone (tzset) is not safe from several threads at once: the loggers of
// all threads take their time stamps one at a time.
QString localTimeStamp()
{
    static std::mutex stampLock;
    std::lock_guard<std::mutex> g(stampLock);
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

} // namespace

TQzLogger::TQzLogger(const QString& logFilePath, int bufferSize)
    : FBufferSize(bufferSize), FFileName(logFilePath.isEmpty() ? defaultLogFileName() : logFilePath)
{
    {
        // Each new logger resets the level for all loggers, so narrow it after construction. The
        // inner scope must end before the next call, which takes the same non-recursive lock.
        std::lock_guard<std::mutex> g(Family().Lock);
        Family().Level = LOG_VERBOSE;
    }
    IgnoreCommonlyIgnorableExceptions();
}

TQzLogger::~TQzLogger()
{
    std::lock_guard<std::mutex> g(FLock);
    if (FFile.isOpen()) {
        FFile.flush();
        FFile.close();
    }
}

TSynLogFamily& TQzLogger::Family()
{
    static TSynLogFamily family;
    return family;
}

// Tags are five characters wide so that the texts line up; a level without its own tag shows its
// ordinal, as sllEnter gives "lvl06".
QString TQzLogger::LevelName(TSynLogInfo level)
{
    switch (level) {
    case TSynLogInfo::sllInfo: return QStringLiteral("info ");
    case TSynLogInfo::sllDebug: return QStringLiteral("debug");
    case TSynLogInfo::sllTrace: return QStringLiteral("trace");
    case TSynLogInfo::sllWarning: return QStringLiteral("warn ");
    case TSynLogInfo::sllError: return QStringLiteral("ERROR");
    case TSynLogInfo::sllException: return QStringLiteral("EXC  ");
    case TSynLogInfo::sllExceptionOS: return QStringLiteral("EXCOS");
    case TSynLogInfo::sllCustom1: return QStringLiteral("cust1");
    case TSynLogInfo::sllCustom2: return QStringLiteral("cust2");
    case TSynLogInfo::sllCustom3: return QStringLiteral("json ");
    case TSynLogInfo::sllCustom4: return QStringLiteral("cust4");
    default: return QStringLiteral("lvl%1").arg(static_cast<int>(level), 2, 10, QLatin1Char('0'));
    }
}

void TQzLogger::Log(const QString& text, TSynLogInfo level)
{
    {
        std::lock_guard<std::mutex> g(Family().Lock);
        if (!(Family().Level & LogLevelBit(level)))
            return;
    }
    const QByteArray line = (localTimeStamp() + u' ' + LevelName(level) + u' ' + text + u'\n').toUtf8();
    // One write per line under the lock: lines of several threads stay whole.
    std::lock_guard<std::mutex> g(FLock);
    // Opening is tried again at each line while it fails, so logging starts once the path becomes
    // writable.
    if (!FFile.isOpen()) {
        QDir().mkpath(QFileInfo(FFileName).absolutePath());
        FFile.setFileName(FFileName);
        if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return; // a log that cannot be written must not stop the work it records
    }
    FFile.write(line);
}

void TQzLogger::LogJson(const QString& json)
{
    Log(json, TSynLogInfo::sllCustom3);
}

void TQzLogger::LogBoolean(bool ok)
{
    if (ok)
        Log(QStringLiteral("[OK] done!"), TSynLogInfo::sllInfo);
    else
        Log(QStringLiteral("[Error] failed!"), TSynLogInfo::sllError);
}

void TQzLogger::LogException(const std::exception& error)
{
    // Logged as an error, so a level set without the exception levels still lets it through; the
    // ignore list is not consulted.
    Log(QStringLiteral("[%1] %2").arg(QzUtils::ExceptionClassName(error), QzUtils::ExceptionMessage(error)),
        TSynLogInfo::sllError);
}

void TQzLogger::IgnoreCommonlyIgnorableExceptions()
{
    std::lock_guard<std::mutex> g(Family().Lock);
    for (const char* name : {"EConvertError", "EAbort"}) {
        // Every constructor comes through here, and without this test the shared list would grow
        // with each logger.
        if (!Family().ExceptionIgnore.contains(QLatin1String(name)))
            Family().ExceptionIgnore << QLatin1String(name);
    }
}

void TQzLogger::Flush(bool force)
{
    std::lock_guard<std::mutex> g(FLock);
    if (!FFile.isOpen())
        return;
    // Must precede fsync, which stores only what has already left the file object's own buffer.
    FFile.flush();
    if (force)
        ::fsync(FFile.handle());
}

namespace QzSynLogUtilsU {

TSynLogInfos ExcludeExceptionLevels(TSynLogInfos levels)
{
    // Clears bits 9 and 10, so LOG_VERBOSE (0xFFFFFFFE) becomes 0xFFFFF9FE; the caller has to
    // store the result.
    return levels & ~(LogLevelBit(TSynLogInfo::sllException) | LogLevelBit(TSynLogInfo::sllExceptionOS));
}

void ClearStackTraceLevels(TSynLogFamily& family)
{
    std::lock_guard<std::mutex> g(family.Lock);
    family.LevelStackTrace = 0;
}

} // namespace QzSynLogUtilsU
