/*
 * Sends a local folder tree to a remote server and records what was sent, so that a later run can
 * leave out files whose content is unchanged. UploadFolder picks a client for the protocol, logs
 * in, enters the remote folder and opens the history, in that order, before the recursive walk
 * starts. During the walk the server's working folder moves in step with the local one, so files
 * and folders are sent by bare name. Settings, server, history and cancel sources are kept in
 * fields for the length of one call, so one object can run only one upload at a time. Progress and
 * failures are reported through NotifyState.
 */
#include "publish/upload/BaseUploadImpl.h"

#include "data/project/CentralDb.h"
#include "data/publish/PageFileNameRules.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzThreadPool.h"
#include "foundation/QzThreadUtilsU.h"
#include "publish/framework/PublishHistoryDb.h"
#include "publish/framework/PublishRegistries.h"
#include "publish/upload/SynapseFtpFileServerImpl.h"
#include "publish/upload/TGPuttySftpFileServerImpl.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <thread>

using AppCommonTypes::FormatPct;
using QzAppHooks::TranslateText;

namespace {

using QzAppHooks::Tr;

// Finds the history row of one file for one target; the values must be passed in this order,
// target key first and file key second.
const QString cTargetAndPath = QStringLiteral("(UploadTarget=?) AND (FilePath=?)");

} // namespace

void TBaseUploadImpl::NotifyState(const QString& aText, qint32 aState, bool aLogFileOnly)
{
    if (FOnStateChange)
        FOnStateChange(TPublishStage::psUpload, aText, aState, aLogFileOnly, QString(), nullptr, nullptr);
}

bool TBaseUploadImpl::UploadFolder(TQzWorkerThread* aWorker, const std::shared_ptr<TQzSignal>& aTerminationSignal,
                                   const QString& aLocalFolder, const TPublishSettings& aSettings,
                                   const TPublishContext& aContext, TPublishResult& aResult,
                                   const TSQLGlobalSettings* aGlobalSettings, bool aForced)
{
    // The fields are set anew on each call, so nothing from an earlier run is used. Settings,
    // global settings and worker are kept as plain pointers, so the caller must keep them alive
    // until the call returns.
    FGlobalSettings = aGlobalSettings;
    FTerminationSignal = aTerminationSignal;
    FWorker = aWorker;
    FForced = aForced;
    FSettings = &aSettings;
    FFileServer.reset();
    FHistoryDb = nullptr;

    FFileServer = TFileServerProvider::GetInst().GetFileServerService(aSettings.UploadProtocol());
    if (!FFileServer) {
        NotifyState(Tr("lngNoClientFoundForProtocol", "No client implementation found for protocol")
                        + QStringLiteral(": ")
                        + AppCommonTypes::GetFileServerProtocolDisplayName(aSettings.UploadProtocol()),
                    PublishState::Failed);
        return false;
    }
    // The handler is set before login, so messages the server sends while logging in are reported
    // too.
    FFileServer->SetOnServerMessage([this](const QString& m, bool e) { HandleServerMessage(m, e); });
    if (!QFileInfo(aLocalFolder).isDir()) {
        NotifyState(Tr("lngFolderNotExist", "Folder does not exist") + QStringLiteral(": ") + aLocalFolder,
                    PublishState::Failed);
        return false;
    }
    if (!LoginWithRetries())
        return false;
    if (!ChangeToRemoteRootFolder())
        return false;
    // Without a history manager the upload stops with an exception instead of returning false,
    // after login but before a file is sent.
    if (!aContext.PublishHistoryDbMgr)
        throw EAppBaseException(QStringLiteral("No publish history manager for the upload"));
    FHistoryDb = aContext.PublishHistoryDbMgr->GetDb(aLocalFolder, true);
    // History is kept per target. The key is built from protocol, address, port, user and remote
    // folder, so a file already sent to one server still counts as new for another.
    FTargetKey = TPublishHistoryDb::UploadTargetKey(
        AppCommonTypes::GetFileServerProtocolScheme(aSettings.UploadProtocol()), aSettings.ServerAddress(),
        aSettings.ServerPortNum(), aSettings.UserName(), aSettings.RemoteFolder());
    // cleanPath drops a trailing slash, which the shortened names in messages rely on: with root
    // "/out", the file "/out/img/a.png" is shown as "/img/a.png".
    const QString root = QDir::cleanPath(aLocalFolder);
    // What was sent is on disk when the upload ends, however it ends.
    struct TCommitAtEnd
    {
        TBaseUploadImpl* Self;
        // Runs on a normal return and when an exception unwinds the stack. The object is created
        // only once FHistoryDb is set, so the early returns above don't reach it.
        ~TCommitAtEnd() { Self->CommitUploadHist(); }
    } commitAtEnd{this};
    return UploadFolderContent(root, root, aResult);
}

void TBaseUploadImpl::CommitUploadHist()
{
    // Does nothing when no group is open, so it may be called at any time. The flag is cleared
    // before Commit, so a failing commit isn't tried again on the same group.
    if (FHistoryDb && FHistOpen) {
        FHistOpen = false;
        FHistoryDb->Commit();
    }
}

bool TBaseUploadImpl::UseProxyOfGlobalSettings(IFileServer& aServer, const TSQLGlobalSettings* aGlobalSettings)
{
    // Host and port are both needed; if either is empty, the server's proxy settings stay
    // untouched and the caller reports no proxy.
    if (!aGlobalSettings || aGlobalSettings->ProxyServer.isEmpty() || aGlobalSettings->ProxyPort.isEmpty())
        return false;
    aServer.SetProxyHost(aGlobalSettings->ProxyServer);
    aServer.SetProxyPort(aGlobalSettings->ProxyPort);
    return true;
}

bool TBaseUploadImpl::LoginWithRetries()
{
    const QString loginText = FormatPct(QStringLiteral("Login: %"), {FSettings->GenerateUploadTargetSummary()});
    NotifyState(loginText, PublishState::Undefined);
    // The proxy has to be set before the first Login, which is what opens the session.
    if (UseProxyOfGlobalSettings(*FFileServer, FGlobalSettings)) {
        NotifyState(FormatPct(QStringLiteral("Through Socks5 Proxy: %:%"),
                              {FGlobalSettings->ProxyServer, FGlobalSettings->ProxyPort}),
                    PublishState::Undefined);
    }
    bool ok = false;
    // Counting starts at 1 and stops below cTryLimit, so there is one attempt fewer than the
    // limit: a limit of 4 would give attempts 1, 2 and 3. The pause comes only before a repeat,
    // never after the last failure.
    for (int n = 1; n < cTryLimit && !ok; ++n) {
        if (n > 1) {
            NotifyState(Tr("lngRetry", "Retry") + FormatPct(QStringLiteral(" (%): "), {QString::number(n)}) + loginText,
                        PublishState::Undefined);
            std::this_thread::sleep_for(std::chrono::milliseconds(FRetryPauseMs));
        }
        ok = FFileServer->Login(FSettings->ServerAddress(), QString::number(FSettings->ServerPortNum()),
                                FSettings->UserName(), FSettings->Password());
    }
    if (ok)
        return true;
    NotifyState(Tr("lngCouldNotLoginRemoteSvr", "Could not login onto remote server") + QStringLiteral(": ")
                    + QString::number(FFileServer->GetLastErrorCode()) + QStringLiteral(": ")
                    + FFileServer->GetLastErrorMessage() + QStringLiteral(": ") + FFileServer->GetResultCodeText()
                    + QStringLiteral(": ") + FFileServer->GetResultText(),
                PublishState::Failed);
    return false;
}

bool TBaseUploadImpl::ChangeToRemoteRootFolder()
{
    const QString folder = FSettings->RemoteFolder();
    // An empty folder ends here at the root. "/" goes to the root and then through
    // ChangeWorkingFolder as well, while "www/site" is passed straight to ChangeWorkingFolder from
    // wherever the login left the session.
    if (folder.isEmpty() || folder == QStringLiteral("/"))
        FFileServer->ToRootDir();
    NotifyState(FormatPct(QStringLiteral("Changing working folder to: %"), {folder}), PublishState::Undefined);
    // An empty folder means the root, which is entered above.
    if (folder.isEmpty() || FFileServer->ChangeWorkingFolder(folder))
        return true;
    NotifyState(QStringLiteral("Failed changing working folder. Should be: \"") + folder
                    + QStringLiteral("\"; Actual: \"") + FFileServer->GetCurrentDir() + u'"',
                PublishState::Failed);
    return false;
}

bool TBaseUploadImpl::IsSkippedEntry(const QString& aName, bool aIsHiddenOrLink)
{
    // The leading dot test also leaves out files such as ".htaccess", whatever the platform says
    // about their hidden flag.
    if (aName == QStringLiteral(".") || aName == QStringLiteral("..") || aIsHiddenOrLink || aName.startsWith(u'.'))
        return true;
    if (aName.compare(QStringLiteral("publish.metad"), Qt::CaseInsensitive) == 0
        || aName.startsWith(QStringLiteral("Log-PublishAs-"), Qt::CaseInsensitive))
        return true;
    // Only the last extension decides: "page.html.bak" is skipped, "page.bak.html" is sent.
    const qsizetype dot = aName.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QString ext = aName.mid(dot);
    return ext.compare(QStringLiteral(".bak"), Qt::CaseInsensitive) == 0
        || ext.compare(QStringLiteral(".tmp"), Qt::CaseInsensitive) == 0;
}

bool TBaseUploadImpl::HasControlCharacter(const QString& aName)
{
    return std::any_of(aName.cbegin(), aName.cend(), PageFileNameRules::IsControlChar);
}

QString TBaseUploadImpl::VisibleName(const QString& aName)
{
    QString shown;
    for (const QChar c : aName) {
        const char16_t u = c.unicode();
        if (u == u'\n')
            shown += QStringLiteral("\\n");
        else if (u == u'\r')
            shown += QStringLiteral("\\r");
        else if (u == u'\t')
            shown += QStringLiteral("\\t");
        else if (HasControlCharacter(QString(c)))
            shown += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

// Walks one folder depth first. On entry the server's working folder must be the remote
// counterpart of aFolder, and a completed call leaves it there again. After a false return that no
// longer holds, so the callers stop at once.
bool TBaseUploadImpl::UploadFolderContent(const QString& aRootFolder, const QString& aFolder, TPublishResult& aResult)
{
    // Symbolic links are never followed: a link in the output could otherwise send files from
    // anywhere on the disk.
    QDirIterator it(aFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (IsSkippedEntry(info.fileName(), info.isHidden() || info.isSymLink()))
            continue;
        // A line break or another control character in a name could end a server command early and
        // start another one (FTP speaks in lines): such a name is never sent, whatever the server.
        if (HasControlCharacter(info.fileName())) {
            NotifyState(FormatPct(Tr("lngNameWithControlChar",
                                     "A name holds a line break or another control character and cannot be "
                                     "uploaded: \"%\""),
                                  {VisibleName(info.filePath().mid(aRootFolder.size()))}),
                        PublishState::Failed);
            return false;
        }
        if (info.isDir()) {
            // Read before entering the subfolder, because it serves only to name the intended
            // folder if the way back fails.
            const QString before = FFileServer->GetCurrentDir();
            if (!EnterRemoteSubFolder(info.fileName()))
                return false;
            if (!UploadFolderContent(aRootFolder, info.filePath(), aResult))
                return false;
            // Without this step the remaining entries of aFolder would land in the subfolder.
            if (!FFileServer->ToParentDir()) {
                NotifyState(FormatPct(QStringLiteral("Failed changing working folder from % back to %"),
                                      {FFileServer->GetCurrentDir(), before}),
                            PublishState::Undefined);
                return false;
            }
        } else if (info.isFile()) {
            // A forced upload skips the comparison but still records the file, so the next
            // unforced run can compare against it.
            if (FForced || IsFileChangedSinceUpload(info.filePath())) {
                if (!UploadOneFile(aRootFolder, aFolder, info.fileName(), aResult))
                    return false;
                // Recorded only after a successful upload, so a file that failed gets no new entry
                // and is tried again next time.
                SaveFileUploadHist(info.filePath());
            }
        }
        // Checked after an entry is done, so a running transfer is finished first. A cancel
        // returns true like a completed walk; the difference is told by the Cancelled state. Outer
        // levels step back to their parent folder and then make the same check themselves.
        if (IsCancelRequested())
            return true;
    }
    return true;
}

bool TBaseUploadImpl::IsFileChangedSinceUpload(const QString& aPath)
{
    std::unique_ptr<TSQLFileUploadHist> row = TSQLFileUploadHist::AllocFromPool();
    row->ResetFieldValues();
    const bool found = FHistoryDb->RetrieveWhere(
        *row, cTargetAndPath, {FTargetKey, TPublishHistoryDb::HistoryKey(aPath)}, QStringLiteral("ID,FileHashValue"));
    // The hash is copied out first, because the row must not be used once it is back in the pool.
    const quint32 stored = row->FileHashValue;
    TSQLFileUploadHist::ReturnToPool(std::move(row));
    if (!found)
        return true;
    // Content decides, not date or size: a page written again with the same bytes has a new time
    // but the same checksum and isn't sent.
    return QzFileUtils::GetFileCrc32c(aPath) != stored;
}

void TBaseUploadImpl::SaveFileUploadHist(const QString& aPath)
{
    // One commit (with its syncs to disk) per file cost more than sending a small page: the rows go
    // in groups, committed every so often; a crash loses at most that many, which are sent again.
    constexpr int cRowsPerCommit = 64;
    constexpr int cMsPerCommit = 1000;
    // The limits are tested before a row is added: rows 1 to 64 share a group, and the 65th
    // commits it and opens the next. No timer runs, so a group older than a second waits for the
    // next file or the end of the upload.
    if (FHistOpen && (FHistRows >= cRowsPerCommit || FHistClock.elapsed() >= cMsPerCommit))
        CommitUploadHist();
    // If no transaction can be started, the row is still written below, outside a group, and the
    // next file tries again.
    if (!FHistOpen && FHistoryDb->TransactionBeginWait()) {
        FHistOpen = true;
        FHistRows = 0;
        FHistClock.start();
    }
    ++FHistRows;
    const QFileInfo info(aPath);
    const QString key = TPublishHistoryDb::HistoryKey(aPath);
    std::unique_ptr<TSQLFileUploadHist> row = TSQLFileUploadHist::AllocFromPool();
    row->ResetFieldValues();
    const bool found = FHistoryDb->RetrieveWhere(*row, cTargetAndPath, {FTargetKey, key});
    row->LastUploadTimeUtc = info.lastModified().toUTC();
    row->FileSize = info.size();
    row->FileHashValue = QzFileUtils::GetFileCrc32c(aPath);
    // Keeps one row per target and file. A found row already carries its ID and keys, so only a
    // new one needs them filled in.
    if (found) {
        FHistoryDb->UpdateSingleRecord(*row);
    } else {
        row->FilePath = key;
        row->UploadTarget = FTargetKey;
        row->ID = row->GenerateID();
        FHistoryDb->AddSingleRecordToDb(*row);
    }
    TSQLFileUploadHist::ReturnToPool(std::move(row));
}

bool TBaseUploadImpl::UploadOneFile(const QString& aRootFolder, const QString& aLocalFolder, const QString& aFileName,
                                    TPublishResult& aResult)
{
    const QString localPath = aLocalFolder + u'/' + aFileName;
    const QString shown = localPath.mid(aRootFolder.size());
    const QString text = Tr("lngUploadingFile", "Uploading file") + QStringLiteral(": ") + shown;
    NotifyState(text, PublishState::Undefined);
    bool ok = false;
    for (int n = 1; n < cTryLimit && !ok; ++n) {
        if (n > 1) {
            NotifyState(Tr("lngRetry", "Retry") + FormatPct(QStringLiteral(" (%): "), {QString::number(n)}) + text,
                        PublishState::Undefined);
            std::this_thread::sleep_for(std::chrono::milliseconds(FRetryPauseMs));
        }
        // The remote name has no path because the server already stands in the matching folder.
        // The false turns resuming off, so a repeat doesn't ask to continue a partial file.
        ok = FFileServer->UploadFile(localPath, aFileName, false);
    }
    if (ok) {
        // Counted once per file, however many attempts it took.
        ++aResult.FUploadedFileCount;
        return true;
    }
    NotifyState(Tr("lngCantUploadFile", "Failed uploading file") + QStringLiteral(": ") + aFileName,
                PublishState::Failed);
    return false;
}

bool TBaseUploadImpl::EnterRemoteSubFolder(const QString& aName)
{
    NotifyState(FormatPct(QStringLiteral("Changing to subfolder: %"), {aName}), PublishState::Undefined);
    // Entering is tried first, so MakeDir is called only when that fails, and folders left by
    // earlier uploads are reused.
    if (FFileServer->ChangeDir(aName))
        return true;
    if (FFileServer->MakeDir(aName))
        return FFileServer->ChangeDir(aName);
    NotifyState(Tr("lngCantCreateRemoteSubDir", "Couldn't create subfolder on remote server") + QStringLiteral(": ")
                    + aName,
                PublishState::Failed);
    return false;
}

bool TBaseUploadImpl::IsCancelRequested()
{
    // Either source can stop the upload, and both may be null. The signal is asked only when the
    // worker hasn't been stopped.
    bool cancel = FWorker && FWorker->IsStopped();
    if (!cancel && FTerminationSignal) {
        try {
            cancel = FTerminationSignal->IsSignaled();
        } catch (...) {
            // A signal that can't be read counts as a cancel, so the upload doesn't run on with no
            // way to stop it.
            cancel = true;
        }
    }
    if (cancel)
        NotifyState(Tr("lngCancellingUpload", "Cancelling upload..."), PublishState::Cancelled);
    return cancel;
}

void TBaseUploadImpl::HandleServerMessage(const QString& aMessage, bool)
{
    // Any protocol other than FTP gets the SFTP label. The final true marks the line as meant for
    // the log file only.
    const QString prefix = FFileServer && FFileServer->GetProtocol() == TFileServerProtocol::fspFTP
        ? Tr("lngFTPServerMsg", "FTP Server Message")
        : Tr("lngSFTPServerMsg", "SFTP Server Message");
    NotifyState(prefix + QStringLiteral(": ") + aMessage, PublishState::Undefined, true);
}

namespace FileServers {

// Must run before the first upload, since UploadFolder gets its client from this provider. What is
// registered are factories that make a new object per call, so clients from separate calls share
// no login or working folder.
void Register()
{
    auto& servers = TFileServerProvider::GetInst();
    servers.RegisterFileServerService(TFileServerProtocol::fspFTP,
                                      [] { return std::make_shared<TSynapseFtpFileServerImpl>(); });
    servers.RegisterFileServerService(TFileServerProtocol::fspSFTP,
                                      [] { return std::make_shared<TTGPuttySftpFileServerImpl>(); });
    TUploadServiceProvider::GetInst().RegisterUploadService(TPublishType::ptWebsite,
                                                            [] { return std::make_shared<TWebsiteUploadImpl>(); });
}

} // namespace FileServers
