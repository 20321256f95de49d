#pragma once

// Real FTP and SFTP servers (and a SOCKS5 proxy) for the upload tests: python3-pyftpdlib and python3-asyncssh scripts
// run as this test's own processes on 127.0.0.1 at a free port, each over a root folder of its own.
// A server that cannot start fails the test with its error output; every server is killed when its
// object goes (and ends by itself when this process dies: its standard input closes).

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class TTestProtocolServer
{
public:
    enum class TKind { Ftp, FtpTls, Sftp, Socks5 };

    /// Starts the server; `aHostKeyFile` (SFTP) is made when missing. `error()` says why a start failed.
    TTestProtocolServer(TKind aKind, const QString& aHostKeyFile = QString());
    ~TTestProtocolServer();

    bool started() const { return FPort > 0; }
    QString error() const { return FError; }
    int port() const { return FPort; }
    /// The folder the server shows as its root.
    QString root() const { return FRoot.path(); }
    /// What the server wrote to its log so far (the SOCKS5 proxy: a "CONNECT host:port" line per
    /// connection it made).
    QString log() const;
    /// The certificate of an FTP server with TLS (trusted by the client in the tests).
    QString certificate() const { return FCert; }

    static QString user() { return QStringLiteral("writer"); }
    static QString password() { return QStringLiteral("s3cret pass"); }

private:
    QTemporaryDir FRoot;
    QTemporaryDir FWork;
    QProcess FProcess;
    int FPort = 0;
    QString FError;
    QString FCert;
};

/// Records the key the SFTP server on `port` of 127.0.0.1 offers now as trusted, as the writer does
/// from the connection test.
void TrustSftpServer(int port);
