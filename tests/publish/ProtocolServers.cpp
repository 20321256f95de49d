/*
 * Runs small Python servers (FTP, FTP with TLS, SFTP, a SOCKS5 proxy) as child processes for the
 * upload tests. The constructor starts the script and waits for the port it prints; after that
 * either the port is positive or an error text is set. The destructor ends the process. A separate
 * helper logs in to an SFTP server once to learn its host key and store it as known.
 */
#include "ProtocolServers.h"

#include "publish/upload/SftpKnownHosts.h"
#include "publish/upload/TGPuttySftpFileServerImpl.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStringList>

// Does not throw when the server fails to start, so callers must look at the error or the port
// before they connect.
TTestProtocolServer::TTestProtocolServer(TKind aKind, const QString& aHostKeyFile)
{
    const QString scripts = QStringLiteral(QUIRE_SOURCE_DIR_DEFAULT "/tests/publish/servers/");
    QStringList args{QStringLiteral("-W"), QStringLiteral("ignore")};
    if (aKind == TKind::Socks5) {
        args << scripts + QStringLiteral("socks5_proxy.py");
    } else if (aKind == TKind::Sftp) {
        args << scripts + QStringLiteral("sftp_server.py") << QStringLiteral("--hostkey")
             << (aHostKeyFile.isEmpty() ? FWork.filePath(QStringLiteral("hostkey")) : aHostKeyFile);
    } else {
        args << scripts + QStringLiteral("ftp_server.py");
        if (aKind == TKind::FtpTls) {
            FCert = FWork.filePath(QStringLiteral("server.pem"));
            args << QStringLiteral("--tls") << FCert;
        }
    }
    // The proxy serves no files and takes no login, so it gets none of these arguments.
    if (aKind != TKind::Socks5)
        args << QStringLiteral("--root") << FRoot.path() << QStringLiteral("--user") << user()
             << QStringLiteral("--password") << password();
    FProcess.setProgram(QStringLiteral("/usr/bin/python3"));
    FProcess.setArguments(args);
    // The servers log every command: into a file, so that a full pipe never stops them.
    const QString errFile = FWork.filePath(QStringLiteral("server.log"));
    FProcess.setStandardErrorFile(errFile);
    FProcess.start();
    if (!FProcess.waitForStarted(10000)) {
        FError = QStringLiteral("python3 did not start: ") + FProcess.errorString();
        return;
    }
    // The first line is the port; a loaded machine may take seconds to import the libraries.
    QDeadlineTimer deadline(30000);
    QByteArray line;
    // Ends with the first full line, when the process exits, or after 30 seconds. In the last two
    // cases the line stays empty, toInt() gives 0 and the log becomes the error text.
    while (!deadline.hasExpired() && FProcess.state() == QProcess::Running) {
        if (FProcess.canReadLine()) {
            line = FProcess.readLine().trimmed();
            break;
        }
        // At least one millisecond, even if the deadline passes between the check and this call.
        FProcess.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    FPort = line.toInt();
    if (FPort <= 0) {
        QFile log(errFile);
        log.open(QIODevice::ReadOnly);
        FError = QStringLiteral("The test server did not start: ") + QString::fromUtf8(log.readAll());
    }
}

TTestProtocolServer::~TTestProtocolServer()
{
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.kill();
        // Waits until the process is really gone, because the work folder with its log is
        // destroyed after this body.
        FProcess.waitForFinished(10000);
    }
}

QString TTestProtocolServer::log() const
{
    QFile log(FWork.filePath(QStringLiteral("server.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

void TrustSftpServer(int port)
{
    TTGPuttySftpFileServerImpl probe;
    // The login is expected to fail while the key is unknown; what counts is the key the server
    // offered on the way.
    try {
        probe.Login(QStringLiteral("127.0.0.1"), QString::number(port), TTestProtocolServer::user(),
                    TTestProtocolServer::password());
    } catch (const ESftpClientError&) {}
    // Only an unknown key is stored; with any other result the list of known hosts stays as it is.
    if (probe.HostKeyCheck() == TTGPuttySftpFileServerImpl::THostKeyCheck::Unknown)
        SftpKnownHosts::Store(QStringLiteral("127.0.0.1"), port, probe.OfferedHostKey());
}
