#pragma once

#include "publish/upload/IFileServer.h"

/// The common base of the file-server clients: the logged-in flag, the server-message handler,
/// neutral defaults for every operation, the guard against use before login, and the two
/// operations built only from other operations.
class TBaseFileServerImpl : public IFileServer
{
public:
    TBaseFileServerImpl() = default;
    ~TBaseFileServerImpl() override = default;

    bool Logout() override { return false; }
    bool Login(const QString& aHost, const QString& aPort, const QString& aUserName, const QString& aPassword) override;
    bool DeleteFile(const QString& aRemoteFile) override { return false; }
    bool ChangeDir(const QString& aRemoteDir) override { return false; }
    bool MakeDir(const QString& aRemoteDir) override { return false; }
    bool Rename(const QString& aOldName, const QString& aNewName) override { return false; }
    bool UploadFile(const QString& aLocalFile, const QString& aRemoteFile, bool aResume) override { return false; }
    bool IsLoggedIn() const override { return FLoggedIn; }
    bool ToParentDir() override { return false; }
    bool ToRootDir() override { return false; }
    QString GetCurrentDir() override { return {}; }
    bool ChangeWorkingFolder(const QString& aRemoteDir) override { return ChangeDir(aRemoteDir); }
    void SetTimeout(int aMilliseconds) override {}
    QString GetEditorFormClass() const override { return {}; }
    QString GetResultText() const override { return {}; }
    QString GetResultCodeText() const override { return {}; }
    int GetLastErrorCode() const override { return 0; }
    QString GetLastErrorMessage() const override { return {}; }
    TFileServerProtocol GetProtocol() const override { return TFileServerProtocol::fspNone; }
    bool ChangeDirCreatingMissing(const QString& aRemotePath) override;
    QString GetErrorText() const final;
    QString GetProxyHost() const override { return {}; }
    void SetProxyHost(const QString& aHost) override {}
    QString GetProxyPort() const override { return {}; }
    void SetProxyPort(const QString& aPort) override {}
    TServerMessageEvent GetOnServerMessage() const final { return FOnServerMessage; }
    void SetOnServerMessage(TServerMessageEvent aHandler) final { FOnServerMessage = std::move(aHandler); }

protected:
    /// Raises `ENotLoggedIntoFileServer` unless logged in; every operation that talks to the server
    /// calls it before sending anything.
    void CheckLoggedIn() const;
    /// Only `Login` and `Logout` of a subclass change it.
    void SetLoggedIn(bool aLoggedIn) { FLoggedIn = aLoggedIn; }
    /// Passes a line to the server-message handler, when one is set.
    void ReportServerMessage(const QString& aMessage, bool aIsError) const;

private:
    bool FLoggedIn = false;
    TServerMessageEvent FOnServerMessage;
};
