/*
 * Provides what the tests need from the system: temporary folders, a tiny file system that can be
 * filled up, a wait that keeps Qt events running, and an occupied loopback port. The resources
 * belong to objects that give them back in their destructors. Setting up the file system or the
 * port does not throw on failure; the result is kept in the object, so a test has to look at
 * available() or Port before it relies on them.
 */
#include "TestUtils.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace QuireTest {

TempDir::TempDir() : FDir(QDir::tempPath() + QStringLiteral("/quire-test-XXXXXX")) {}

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

namespace {

// The whole text goes out in one write call, because the kernel accepts an id map only as a single
// write.
bool writeText(const char* path, const QByteArray& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    return (::close(fd) == 0) && ok;
}

// A mount namespace for this thread where mounting is allowed: as root a plain one, else one
// inside a new user namespace (which the kernel grants only to a single-threaded process).
QString enterPrivateMountNamespace()
{
    if (::unshare(CLONE_NEWNS) != 0) {
        // The ids are read before the new user namespace exists; inside it they show as the
        // overflow id until a map is written.
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return QStringLiteral("no mount namespace: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        // Without privileges the kernel refuses gid_map until setgroups is denied, so this comes
        // first.
        writeText("/proc/self/setgroups", "deny");
        // Maps just the caller's own id onto itself: for uid 1000 the text is "1000 1000 1".
        writeText("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1");
        writeText("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1");
    }
    // Nothing mounted here may reach the namespace we came from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("cannot make the mounts private: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    // An empty string means success; the constructor below mounts only then.
    return QString();
}

} // namespace

SmallFileSystem::SmallFileSystem(int kib) : FDir(QDir::tempPath() + QStringLiteral("/quire-fullfs-XXXXXX"))
{
    FWhyNot = enterPrivateMountNamespace();
    if (!FWhyNot.isEmpty())
        return;
    const QByteArray dir = QFile::encodeName(FDir.path());
    const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0700";
    if (::mount("quire-test", dir.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        FWhyNot = QStringLiteral("cannot mount a tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    FMounted = true;
}

SmallFileSystem::~SmallFileSystem()
{
    // A detached unmount works even while files are still open there. It runs before FDir is
    // destroyed, so the temporary folder is no longer a mount point when it is removed.
    if (FMounted)
        ::umount2(QFile::encodeName(FDir.path()).constData(), MNT_DETACH);
}

void SmallFileSystem::fill()
{
    const QByteArray filler = QFile::encodeName(FDir.path() + QStringLiteral("/.filler"));
    // O_APPEND lets a second fill() extend a filler that is already there.
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const QByteArray block(64 * 1024, 'f');
    // The sizes go 65536, 32768, ... down to 1 byte, each repeated until a write falls short, so
    // the last gaps are closed byte by byte.
    for (qsizetype chunk = block.size(); chunk > 0; chunk /= 2)
        while (::write(fd, block.constData(), size_t(chunk)) == chunk) {}
    ::close(fd);
}

void SmallFileSystem::release()
{
    ::unlink(QFile::encodeName(FDir.path() + QStringLiteral("/.filler")).constData());
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // A last look after the deadline counts a condition that came true during the final pause.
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

HeldPort::HeldPort(int port)
{
    Fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Connections that ended a moment ago may still wait out their time on the port; only a
    // listener makes it taken.
    int yes = 1;
    ::setsockopt(Fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    socklen_t len = sizeof(a);
    // With port 0 the kernel picks the number at bind, and getsockname reads it back into the
    // address. Port stays 0 unless all three calls succeed.
    if (::bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && ::listen(Fd, 1) == 0
        && ::getsockname(Fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        Port = ntohs(a.sin_port);
}

HeldPort::~HeldPort()
{
    if (Fd >= 0)
        ::close(Fd);
}

} // namespace QuireTest
