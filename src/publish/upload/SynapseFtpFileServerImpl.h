#pragma once

// The FTP file server. It keeps its historical name, but speaks FTP through libcurl: one easy handle
// whose control connection libcurl keeps open between requests. The working folder is kept here
// and every request names absolute paths; explicit TLS is asked for first and the log is told when
// the server offers none and the session runs in clear.

#include "publish/upload/BaseFileServerImpl.h"

#include <memory>

class TCurlSession;

class TSynapseFtpFileServerImpl : public TBaseFileServerImpl
{
public:
    TSynapseFtpFileServerImpl();
    ~TSynapseFtpFileServerImpl() override;

    /// Connects, asks for TLS (kept in clear when the server has none), logs in and reads the
    /// working folder. `aPort` empty or not a number: 21.
    bool Login(const QString& aHost, const QString& aPort, const QString& aUserName, const QString& aPassword) override;
    bool Logout() override;
    bool DeleteFile(const QString& aRemoteFile) override;
    bool ChangeDir(const QString& aRemoteDir) override;
    bool MakeDir(const QString& aRemoteDir) override;
    bool Rename(const QString& aOldName, const QString& aNewName) override;
    bool UploadFile(const QString& aLocalFile, const QString& aRemoteFile, bool aResume) override;
    bool ToParentDir() override;
    bool ToRootDir() override;
    QString GetCurrentDir() override { return FCwd; }
    void SetTimeout(int aMilliseconds) override;
    QString GetEditorFormClass() const override { return QStringLiteral("TfrmFtpServerEditor"); }
    QString GetResultText() const override;
    QString GetResultCodeText() const override;
    int GetLastErrorCode() const override;
    QString GetLastErrorMessage() const override;
    TFileServerProtocol GetProtocol() const override { return TFileServerProtocol::fspFTP; }
    QString GetProxyHost() const override { return FProxyHost; }
    void SetProxyHost(const QString& aHost) override { FProxyHost = aHost; }
    QString GetProxyPort() const override { return FProxyPort; }
    void SetProxyPort(const QString& aPort) override { FProxyPort = aPort; }

    /// True when the control connection of the last login is protected by TLS.
    bool IsEncrypted() const { return FTls; }
    /// A PEM file of certificate authorities trusted besides the system's (a server with a
    /// certificate of its own); empty: the system's only. For the whole process.
    static void SetExtraCaFile(const QString& aPemFile);

private:
    QByteArray UrlOf(const QString& aAbsPath, bool aIsDir) const;
    void* BeginRequest(const QByteArray& aUrl);
    bool RunQuote(const QStringList& aCommands);

    std::unique_ptr<TCurlSession> FSession;
    QString FHost;
    int FPort = 21;
    QString FUserName;
    QString FPassword;
    QString FCwd = QStringLiteral("/");
    QString FProxyHost;
    QString FProxyPort;
    bool FTls = false;
    bool FAuthSent = false;
};
