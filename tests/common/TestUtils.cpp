#include "TestUtils.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace QuireTest {

TempDir::TempDir() : FDir(QDir::tempPath() + QStringLiteral("/quire-test-XXXXXX"))
{
}

QString TempDir::file(const QString& rel) const
{
    return FDir.path() + QLatin1Char('/') + rel;
}

QString TempDir::write(const QString& rel, const QByteArray& data) const
{
    const QString p = file(rel);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
    return p;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

QString sourceDir()
{
    const QByteArray env = qgetenv("QUIRE_SOURCE_DIR");
    return env.isEmpty() ? QStringLiteral(QUIRE_SOURCE_DIR_DEFAULT) : QString::fromLocal8Bit(env);
}

} // namespace QuireTest
