#include "foundation/QzSingleInstance.h"

#include "foundation/QzCallbackGuard.h"
#include "foundation/QzFileOps.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

const QString TQzSingleInstance::NewWindowCommand = QStringLiteral("cmd_NewWin");

namespace {

// A message is one short UTF-8 line; anything longer is not ours.
constexpr qsizetype kMaxMessage = 1024;

// The socket's address, or false when the path does not fit in one.
bool socketAddress(const QString& path, sockaddr_un& addr)
{
    const QByteArray encoded = QFile::encodeName(path);
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, encoded.constData(), size_t(encoded.size()));
    return true;
}

// Only a process of this same user may talk to the running copy.
bool peerIsThisUser(int fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

// Writes all of `data`, waiting for room until the deadline; false on an error or when time ran out.
bool sendAll(int fd, const QByteArray& data, const QDeadlineTimer& deadline)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            const int left = int(deadline.remainingTime());
            if (left <= 0 || ::poll(&p, 1, left) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

// The session's runtime folder when it is one only this user can enter.
bool isPrivateRuntimeFolder(const QString& dir)
{
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir))
        return false;
    struct stat st;
    if (::lstat(QFile::encodeName(dir).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

QString runtimeBase(const QString& name)
{
    // Anyone can create a file under a name known in advance in a shared folder such as /tmp (and
    // hold the lock, or listen in our place), so there is no fallback to one: without a private
    // runtime folder of the session, a private folder in the user's own data folder is used.
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!isPrivateRuntimeFolder(dir)) {
        dir = QzFileUtils::GetLocalAppDataFolder() + QStringLiteral("/Quirewright/Run");
        QzFileUtils::ForcePrivateFolder(dir);
    }
    return dir + u'/' + name + u'-' + QString::number(::geteuid());
}

} // namespace

TQzSingleInstance::TQzSingleInstance(const QString& name, QObject* parent) : QObject(parent), FName(name) {}

TQzSingleInstance::~TQzSingleInstance()
{
    Release();
}

QString TQzSingleInstance::LockFilePath(const QString& name)
{
    return runtimeBase(name) + QStringLiteral(".lock");
}

QString TQzSingleInstance::ServerPath(const QString& name)
{
    return runtimeBase(name) + QStringLiteral(".sock");
}

bool TQzSingleInstance::TryAcquire()
{
    if (FPrimary)
        return true;
    // The kernel's lock on an open file: it ends with the process, however that ends, so a copy that
    // crashed leaves nothing to recognise or take over; and nothing is written, so the start does
    // not wait for the disk.
    const QString lockPath = LockFilePath(FName);
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw EFileOpError(QStringLiteral("Cannot open the lock file %1: %2").arg(lockPath, qt_error_string(errno)));
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int why = errno;
        ::close(fd);
        if (why == EWOULDBLOCK)
            return false; // another copy holds it
        throw EFileOpError(QStringLiteral("Cannot lock %1: %2").arg(lockPath, qt_error_string(why)));
    }
    FLockFd = fd;

    // Holding the lock, any socket file left under our name is a leftover of a crashed copy.
    const QString path = ServerPath(FName);
    if (!listen(path)) {
        qWarning("Single instance: cannot listen on %s: %s", qPrintable(path), std::strerror(errno));
    }
    FPrimary = true;
    return true;
}

bool TQzSingleInstance::listen(const QString& path)
{
    sockaddr_un addr;
    if (!socketAddress(path, addr)) {
        errno = ENAMETOOLONG;
        return false;
    }
    ::unlink(addr.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The folder is private already; the socket itself is the user's alone as well.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::chmod(addr.sun_path, 0600) != 0
        || ::listen(fd, 16) != 0) {
        const int why = errno;
        ::close(fd);
        ::unlink(addr.sun_path);
        errno = why;
        return false;
    }
    FListenFd = fd;
    FListenPath = path;
    FListenNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(FListenNotifier, &QSocketNotifier::activated, this, &TQzSingleInstance::onNewConnection);
    return true;
}

void TQzSingleInstance::Release()
{
    while (!FPeers.empty())
        closePeer(FPeers.begin()->first);
    if (FListenNotifier) {
        FListenNotifier->setEnabled(false);
        delete FListenNotifier;
        FListenNotifier = nullptr;
    }
    if (FListenFd >= 0) {
        ::close(FListenFd);
        FListenFd = -1;
        // Still holding the lock: the socket file is ours to remove.
        ::unlink(QFile::encodeName(FListenPath).constData());
        FListenPath.clear();
    }
    if (FLockFd >= 0) {
        // The file stays: a copy starting meanwhile may have it open already, and locks that one.
        ::close(FLockFd);
        FLockFd = -1;
    }
    FPrimary = false;
}

void TQzSingleInstance::onNewConnection()
{
    for (;;) {
        const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // EAGAIN: none left; anything else: tried again on the next wake-up
        }
        if (!peerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        TPeer& peer = FPeers[fd];
        peer.Notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
        connect(peer.Notifier, &QSocketNotifier::activated, this,
                QzCallbackGuard::Guard(QStringLiteral("single instance"), [this, fd] { onPeerReadable(fd); }));
    }
}

void TQzSingleInstance::onPeerReadable(int fd)
{
    auto it = FPeers.find(fd);
    if (it == FPeers.end())
        return;
    char buf[512];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) {
            it->second.Received.append(buf, qsizetype(n));
            if (it->second.Received.size() > kMaxMessage)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // the sender hung up (or the socket failed) before a whole line came
        if (!it->second.Received.contains('\n')) {
            closePeer(fd);
            return;
        }
        break;
    }
    const QByteArray& received = it->second.Received;
    const qsizetype end = received.indexOf('\n');
    if (end < 0) {
        if (received.size() > kMaxMessage)
            closePeer(fd); // not ours
        return;
    }
    if (end >= kMaxMessage) {
        closePeer(fd);
        return;
    }
    const QString text = QString::fromUtf8(received.left(end));
    if (text == NewWindowCommand)
        emit NewWindowRequested();
    // A handler may have released the instance, and this peer with it.
    if (FPeers.find(fd) == FPeers.end())
        return;
    sendAll(fd, QByteArrayLiteral("OK\n"), QDeadlineTimer(1000));
    closePeer(fd);
}

void TQzSingleInstance::closePeer(int fd)
{
    auto it = FPeers.find(fd);
    if (it == FPeers.end())
        return;
    // The watcher goes before its socket; it may be the one whose signal is running now.
    it->second.Notifier->setEnabled(false);
    it->second.Notifier->deleteLater();
    FPeers.erase(it);
    ::close(fd);
}

bool TQzSingleInstance::SendToPrimary(const QString& name, const QString& text, int timeoutMs)
{
    sockaddr_un addr;
    if (!socketAddress(ServerPath(name), addr))
        return false;
    const QDeadlineTimer deadline(qMax(1, timeoutMs));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    auto finish = [fd](bool ok) {
        ::close(fd);
        return ok;
    };
    // A full backlog refuses a connection on a non-blocking socket (EAGAIN): try again until the deadline.
    while (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN || deadline.hasExpired())
            return finish(false);
        ::usleep(10000);
    }
    QByteArray line = text.toUtf8();
    line.replace('\n', ' ');
    if (!sendAll(fd, line + '\n', deadline))
        return finish(false);
    // The answer comes once the running copy has handled the text.
    QByteArray answer;
    while (!answer.contains('\n')) {
        pollfd p{fd, POLLIN, 0};
        const int left = int(deadline.remainingTime());
        if (left <= 0)
            return finish(false);
        const int r = ::poll(&p, 1, left);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return finish(false);
        char buf[64];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return finish(false);
        answer.append(buf, qsizetype(n));
        if (answer.size() > kMaxMessage)
            return finish(false);
    }
    return finish(answer.left(answer.indexOf('\n')).trimmed() == "OK");
}
