#pragma once

#include "foundation/AppBaseException.h"
#include "data/publish/PublishTypes.h"

#include <QString>
#include <functional>
#include <memory>

/// Receives the text lines a file-server client library produces while it works; `aIsError` tells
/// that the library wrote the line to its error stream.
using TServerMessageEvent = std::function<void(const QString& aMessage, bool aIsError)>;

/// Raised by a file operation on a file server that is not logged in; nothing was sent.
QUIRE_DECLARE_EXCEPTION(ENotLoggedIntoFileServer, EAppBaseException)

/// One client of a remote file server (FTP, SFTP...) with at most one open connection. Operations
/// report success as a Boolean; the details of a failure are read afterwards from the error and
/// reply accessors. Callers set time-out, handler and proxy, log in, work, then release the object;
/// the connection closes when the object is destroyed.
class IFileServer
{
public:
    virtual ~IFileServer() = default;

    /// Connects and logs in; `aPort` is the port number as text; `aPassword` is plain text.
    virtual bool Login(const QString& aHost, const QString& aPort, const QString& aUserName,
                       const QString& aPassword) = 0;
    virtual bool Logout() = 0;
    virtual bool DeleteFile(const QString& aRemoteFile) = 0;
    /// Enters a folder given by name or path, relative to the working folder or absolute.
    virtual bool ChangeDir(const QString& aRemoteDir) = 0;
    virtual bool MakeDir(const QString& aRemoteDir) = 0;
    virtual bool Rename(const QString& aOldName, const QString& aNewName) = 0;
    /// Sends the local file (full path) to the remote name or path.
    virtual bool UploadFile(const QString& aLocalFile, const QString& aRemoteFile, bool aResume) = 0;
    virtual bool IsLoggedIn() const = 0;
    virtual bool ToParentDir() = 0;
    virtual bool ToRootDir() = 0;
    /// The remote working folder.
    virtual QString GetCurrentDir() = 0;
    virtual bool ChangeWorkingFolder(const QString& aRemoteDir) = 0;
    virtual void SetTimeout(int aMilliseconds) = 0;
    /// The registered name of the settings editor form of this protocol; empty when there is none.
    virtual QString GetEditorFormClass() const = 0;
    /// The last reply text of the server.
    virtual QString GetResultText() const = 0;
    /// The last reply code as decimal text.
    virtual QString GetResultCodeText() const = 0;
    virtual int GetLastErrorCode() const = 0;
    virtual QString GetLastErrorMessage() const = 0;
    virtual TFileServerProtocol GetProtocol() const = 0;
    /// Enters each "/"-separated part of the path in turn, creating the parts that are missing.
    virtual bool ChangeDirCreatingMissing(const QString& aRemotePath) = 0;
    /// "ERROR: " + last error code + ": " + last error message.
    virtual QString GetErrorText() const = 0;
    virtual QString GetProxyHost() const = 0;
    virtual void SetProxyHost(const QString& aHost) = 0;
    virtual QString GetProxyPort() const = 0;
    virtual void SetProxyPort(const QString& aPort) = 0;
    virtual TServerMessageEvent GetOnServerMessage() const = 0;
    virtual void SetOnServerMessage(TServerMessageEvent aHandler) = 0;
};

using IFileServerPtr = std::shared_ptr<IFileServer>;
