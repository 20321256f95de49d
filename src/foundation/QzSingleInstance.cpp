#include "foundation/QzSingleInstance.h"

#include "foundation/QzCallbackGuard.h"
#include "foundation/QzFileOps.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>

#include <sys/stat.h>
#include <unistd.h>

const QString TQzSingleInstance::NewWindowCommand = QStringLiteral("cmd_NewWin");

namespace {

// A message is one short UTF-8 line; anything longer is not ours.
constexpr qint64 kMaxMessage = 1024;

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
    auto lock = std::make_unique<QLockFile>(LockFilePath(FName));
    // Never stale by age: the copy holds it for its whole life. A lock left by a crashed copy is
    // recognised by its dead process id and taken over.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    FLock = std::move(lock);

    // Holding the lock, any socket file left under our name is a leftover of a crashed copy.
    const QString path = ServerPath(FName);
    QLocalServer::removeServer(path);
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(path)) {
        qWarning("Single instance: cannot listen on %s: %s", qPrintable(path), qPrintable(FServer->errorString()));
    }
    connect(FServer, &QLocalServer::newConnection, this, &TQzSingleInstance::onNewConnection);
    FPrimary = true;
    return true;
}

void TQzSingleInstance::Release()
{
    if (FServer) {
        FServer->close();
        delete FServer;
        FServer = nullptr;
    }
    if (FLock) {
        FLock->unlock();
        FLock.reset();
    }
    FPrimary = false;
}

void TQzSingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QPointer<QLocalSocket> guard(socket);
        connect(socket, &QLocalSocket::readyRead, this,
                QzCallbackGuard::Guard(QStringLiteral("single instance"), [this, guard]() {
                    if (!guard)
                        return;
                    if (guard->bytesAvailable() > kMaxMessage) {
                        guard->abort();
                        return;
                    }
                    if (!guard->canReadLine())
                        return;
                    const QString text = QString::fromUtf8(guard->readLine(kMaxMessage)).chopped(1);
                    if (text == NewWindowCommand)
                        emit NewWindowRequested();
                    if (guard) {
                        guard->write("OK\n");
                        guard->flush();
                        guard->disconnectFromServer();
                    }
                }));
    }
}

bool TQzSingleInstance::SendToPrimary(const QString& name, const QString& text, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(ServerPath(name));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray line = text.toUtf8();
    line.replace('\n', ' ');
    socket.write(line + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The answer comes once the running copy has handled the text.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    const bool ok = socket.readLine().trimmed() == "OK";
    socket.disconnectFromServer();
    return ok;
}
