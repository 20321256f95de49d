#pragma once

// The SFTP file server. It keeps its historical name, but speaks SFTP through libcurl (libssh2):
// one easy handle whose SSH session libcurl keeps open between requests. The working folder is kept
// here, starting at the login folder. Host keys are trusted on first use only: a server whose key
// was never accepted, or whose key changed, is refused at login with a message naming the
// fingerprints, and the key offered stays readable for a prompt (`OfferedHostKey`).

#include "publish/upload/BaseFileServerImpl.h"
#include "publish/upload/SftpKnownHosts.h"

#include <memory>

class TCurlSession;

/// A failure of the SFTP client that ends the operation: a failed login, a local file that cannot be
/// read. The message is "<function>: Error <code>, <text>".
QUIRE_DECLARE_EXCEPTION(ESftpClientError, EAppBaseException)

class TTGPuttySftpFileServerImpl : public TBaseFileServerImpl
{
public:
    enum class THostKeyCheck { NotChecked, Trusted, Unknown, Changed };

    TTGPuttySftpFileServerImpl();
    ~TTGPuttySftpFileServerImpl() override;

    /// Connects and logs in (password, or keyboard-interactive with the password). Raises
    /// `ESftpClientError` when the connection, the host key or the login fails. `aPort` empty or
    /// not a number: 22.
    bool Login(const QString& aHost, const QString& aPort, const QString& aUserName, const QString& aPassword) override;
    bool Logout() override;
    bool DeleteFile(const QString& aRemoteFile) override;
    bool ChangeDir(const QString& aRemoteDir) override;
    bool MakeDir(const QString& aRemoteDir) override;
    bool Rename(const QString& aOldName, const QString& aNewName) override;
    /// Raises `ESftpClientError` when the local file cannot be read; false when the server refuses.
    bool UploadFile(const QString& aLocalFile, const QString& aRemoteFile, bool aResume) override;
    bool ToParentDir() override;
    bool ToRootDir() override;
    QString GetCurrentDir() override { return FCwd; }
    void SetTimeout(int aMilliseconds) override;
    QString GetEditorFormClass() const override { return QStringLiteral("TfrmSftpServerEditor"); }
    /// The reply lines of the last request.
    QString GetResultText() const override;
    QString GetResultCodeText() const override;
    int GetLastErrorCode() const override;
    QString GetLastErrorMessage() const override;
    TFileServerProtocol GetProtocol() const override { return TFileServerProtocol::fspSFTP; }
    QString GetProxyHost() const override { return FProxyHost; }
    void SetProxyHost(const QString& aHost) override { FProxyHost = aHost; }
    QString GetProxyPort() const override { return QString::number(FProxyPort); }
    /// 0 when the text is not a number.
    void SetProxyPort(const QString& aPort) override { FProxyPort = aPort.trimmed().toInt(); }

    /// How the host key of the last login compared with the recorded one.
    THostKeyCheck HostKeyCheck() const { return FHostKeyCheck; }
    /// The key the server offered at the last login.
    const TSftpHostKey& OfferedHostKey() const { return FOfferedKey; }
    /// The recorded key (set when the check found one).
    const TSftpHostKey& KnownHostKey() const { return FKnownKey; }
    /// The server of the last login: host and port.
    QString HostName() const { return FHost; }
    int Port() const { return FPort; }

private:
    QByteArray UrlOf(const QString& aAbsPath, bool aIsDir) const;
    void* BeginRequest(const QByteArray& aUrl);
    bool RunQuote(const QStringList& aCommands);
    static int HostKeyCallback(void* user, int keyType, const char* key, size_t keyLen);

    std::unique_ptr<TCurlSession> FSession;
    QString FHost;
    int FPort = 22;
    QString FUserName;
    QString FPassword;
    QString FCwd = QStringLiteral("/");
    QString FProxyHost;
    int FProxyPort = 0;
    int FTimeoutMs = 30000;
    THostKeyCheck FHostKeyCheck = THostKeyCheck::NotChecked;
    TSftpHostKey FOfferedKey;
    TSftpHostKey FKnownKey;
};
