#pragma once

// The upload service: mirrors a local output folder into the remote folder of the publish settings
// through a file server. It logs in with retries, enters the remote root, walks the local tree depth
// first, creates missing remote folders on the way and sends only the files whose content (CRC-32C)
// differs from the publish history of the output folder for that target (protocol, server, port,
// user and remote folder: a new target gets every file). It never deletes or renames remote files,
// and refuses a name holding a control character.

#include "publish/framework/BasePublishImpl.h"
#include "publish/upload/IFileServer.h"

#include <QElapsedTimer>

class TPublishHistoryDb;

class TBaseUploadImpl : public IUpload
{
public:
    TBaseUploadImpl() = default;
    ~TBaseUploadImpl() override = default;

    bool UploadFolder(TQzWorkerThread* aWorker, const std::shared_ptr<TQzSignal>& aTerminationSignal,
                      const QString& aLocalFolder, const TPublishSettings& aSettings, const TPublishContext& aContext,
                      TPublishResult& aResult, const TSQLGlobalSettings* aGlobalSettings, bool aForced) override;
    void SetOnPublishStateChange(TPublishStateNotifyFunc aHandler) override { FOnStateChange = std::move(aHandler); }
    int GetLastErrorCode() override { return FFileServer ? FFileServer->GetLastErrorCode() : 0; }
    QString GetLastErrorMessage() override { return FFileServer ? FFileServer->GetLastErrorMessage() : QString(); }

    /// True for entries that are never sent: ".", "..", hidden names, symbolic links, the history
    /// database (any case), publish logs ("Log-PublishAs-*"), ".bak" and ".tmp" files. Folders too.
    static bool IsSkippedEntry(const QString& aName, bool aIsHiddenOrLink);
    /// True when the name holds a control character (a line break, a tab, DEL, C1, a line or
    /// paragraph separator): such a name is never sent to any server.
    static bool HasControlCharacter(const QString& aName);
    /// The name with its control characters written as escapes ("\n", "\u0007"), for a message.
    static QString VisibleName(const QString& aName);
    /// The pause between two tries of a login or a file (tests shorten it).
    void SetRetryPauseMs(int aMs) { FRetryPauseMs = aMs; }
    /// Hands the file server the SOCKS5 proxy of the writer's global settings when both its address
    /// and its port are set; true when it did. The upload and the connection test of the server
    /// settings editors connect the same way through this.
    static bool UseProxyOfGlobalSettings(IFileServer& aServer, const TSQLGlobalSettings* aGlobalSettings);

protected:
    virtual void NotifyState(const QString& aText, qint32 aState, bool aLogFileOnly = false);
    virtual bool UploadOneFile(const QString& aRootFolder, const QString& aLocalFolder, const QString& aFileName,
                               TPublishResult& aResult);

private:
    bool LoginWithRetries();
    bool ChangeToRemoteRootFolder();
    bool UploadFolderContent(const QString& aRootFolder, const QString& aFolder, TPublishResult& aResult);
    bool IsFileChangedSinceUpload(const QString& aPath);
    void SaveFileUploadHist(const QString& aPath);
    /// Commits the open group of history rows, if any.
    void CommitUploadHist();
    bool EnterRemoteSubFolder(const QString& aName);
    bool IsCancelRequested();
    void HandleServerMessage(const QString& aMessage, bool aIsError);

    IFileServerPtr FFileServer;
    std::shared_ptr<TQzSignal> FTerminationSignal;
    static constexpr int cTryLimit = 5;
    int FRetryPauseMs = 200;
    TPublishStateNotifyFunc FOnStateChange;
    bool FForced = false;
    TPublishHistoryDb* FHistoryDb = nullptr;
    /// The history rows of this upload's target (TPublishHistoryDb::UploadTargetKey).
    QString FTargetKey;
    /// The history rows of the files sent go in groups, one transaction each.
    bool FHistOpen = false;
    int FHistRows = 0;
    QElapsedTimer FHistClock;
    TQzWorkerThread* FWorker = nullptr;
    const TSQLGlobalSettings* FGlobalSettings = nullptr;
    const TPublishSettings* FSettings = nullptr;
};

/// The upload service of websites.
class TWebsiteUploadImpl : public TBaseUploadImpl
{};

namespace FileServers {
/// Registers the FTP and SFTP file servers and the website's upload service (once; later calls
/// change nothing).
void Register();
} // namespace FileServers
