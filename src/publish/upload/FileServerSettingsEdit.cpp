/*
 * Moves server settings between an editor's boxes and a publish settings object, checks them, and
 * tries them against the real server. The functions share no state. The connection test reads only
 * the settings object it is given, so box values count there only after SaveToSettings has written
 * them. It goes through proxy, login and remote folder in that order, asks between these steps
 * whether it was stopped, and releases its file server on return.
 */
#include "publish/upload/FileServerSettingsEdit.h"

#include "foundation/QzAppHooks.h"
#include "foundation/QzUtils.h"
#include "publish/framework/PublishRegistries.h"
#include "publish/upload/BaseUploadImpl.h"
#include "publish/upload/IFileServer.h"
#include "publish/upload/TGPuttySftpFileServerImpl.h"

using AppCommonTypes::FormatPct;
using QzAppHooks::TranslateText;

namespace FileServerSettingsEdit {

// Compares UTF-8 bytes, not characters. Each byte of a non-ASCII character is 128 or more, so a
// cut never falls inside one; the cast to quint8 matters, because as negative signed values such
// bytes would count as blanks. " \tftp.host\n" becomes "ftp.host", and a text of blanks only
// becomes empty because the second loop stops at the first index.
QString TrimCtl(const QString& aText)
{
    const QByteArray u = aText.toUtf8();
    qsizetype a = 0;
    qsizetype b = u.size();
    while (a < b && quint8(u.at(a)) <= 32)
        ++a;
    while (b > a && quint8(u.at(b - 1)) <= 32)
        --b;
    return QString::fromUtf8(u.mid(a, b - a));
}

TFileServerEditValues LoadFromSettings(const TPublishSettings& aSettings, TFileServerProtocol aProtocol)
{
    TFileServerEditValues v;
    v.Host = aSettings.ServerAddress();
    // The default is put into the box itself, so saving unchanged boxes stores that port number in
    // place of 0.
    v.Port = aSettings.ServerPortNum() == 0 ? AppCommonTypes::GetDefaultPortOfProtocol(aProtocol)
                                            : aSettings.ServerPortNum();
    v.UserName = aSettings.UserName();
    v.Password = aSettings.Password();
    // Saving stores the "/" shown here for an empty folder; the connection test treats both alike
    // and skips its folder step.
    v.RemoteFolder = aSettings.RemoteFolder().isEmpty() ? QStringLiteral("/") : aSettings.RemoteFolder();
    v.WebUrl = aSettings.WebsiteUrl();
    return v;
}

void SaveToSettings(const TFileServerEditValues& aValues, TPublishSettings& aSettings)
{
    // Only the ends are trimmed: blanks inside a user name or password stay, while those at either
    // end are not stored.
    aSettings.SetServerAddress(TrimCtl(aValues.Host));
    aSettings.SetServerPortNum(aValues.Port);
    aSettings.SetUserName(TrimCtl(aValues.UserName));
    aSettings.SetPassword(TrimCtl(aValues.Password));
    QString folder = aValues.RemoteFolder;
    // Only the separators change, so "\www\site" is stored as "/www/site".
    folder.replace(u'\\', u'/');
    aSettings.SetRemoteFolder(folder);
    aSettings.SetWebsiteUrl(aValues.WebUrl.trimmed());
}

TFileServerEditField ValidateInput(const TFileServerEditValues& aValues)
{
    if (aValues.Host.isEmpty())
        return TFileServerEditField::Host;
    if (aValues.UserName.isEmpty())
        return TFileServerEditField::UserName;
    if (aValues.Password.isEmpty())
        return TFileServerEditField::Password;
    if (aValues.Port == 0)
        return TFileServerEditField::Port;
    return TFileServerEditField::None;
}

bool IsEnsureButtonEnabled(const QString& aRemoteFolder)
{
    // The trimmed copy serves this check alone, so " / " counts as the root and there is nothing
    // to create.
    const QString f = aRemoteFolder.trimmed();
    return !f.isEmpty() && f != QStringLiteral("/");
}

// Blocks the calling thread while it talks to the server. A stop request does not interrupt a
// server call already under way; it is noticed at the next check.
std::optional<TConnectionTestResult> RunConnectionTest(const TPublishSettings& aSettings, bool aEnsureRemoteDirExists,
                                                       const std::function<bool()>& aIsStopped,
                                                       const TSQLGlobalSettings* aGlobalSettings)
{
    // The callback may be empty, and calling an empty std::function would throw, so it is tested
    // first.
    const auto stopped = [&] { return aIsStopped && aIsStopped(); };
    // The state starts as failed, so a return before the login succeeds needs to set only the
    // text.
    TConnectionTestResult r;
    // Declared outside the try block, because the host key details are read from it after the
    // catch as well.
    std::shared_ptr<IFileServer> server;
    try {
        server = TFileServerProvider::GetInst().GetFileServerService(aSettings.UploadProtocol());
        if (!server) {
            r.Text = TranslateText(QStringLiteral("lngNoClientFoundForProtocol"),
                                   QStringLiteral("No client implementation found for protocol"))
                + QStringLiteral(": ") + AppCommonTypes::GetFileServerProtocolDisplayName(aSettings.UploadProtocol());
            return r;
        }
        // The time-out and the proxy must be set before Login, which opens the connection.
        server->SetTimeout(5000);
        // The way the upload will take: a test that went around the proxy would pass settings the
        // upload cannot use, or fail ones it can.
        TBaseUploadImpl::UseProxyOfGlobalSettings(*server, aGlobalSettings);
        if (!server->Login(aSettings.ServerAddress(), QString::number(aSettings.ServerPortNum()), aSettings.UserName(),
                           aSettings.Password())) {
            r.Text = TranslateText(QStringLiteral("lngCnnFailed"), QStringLiteral("Connection failed!"))
                + QStringLiteral(": ") + QString::number(server->GetLastErrorCode()) + QStringLiteral(": ")
                + server->GetLastErrorMessage();
            return stopped() ? std::nullopt : std::optional(r);
        }
        // A successful login counts as success for now; the folder step below overwrites state and
        // text when it fails.
        r.State = TActionState::asSucceeded;
        r.Text = TranslateText(QStringLiteral("lngCnnOK"), QStringLiteral("Connection was OK!"));
        if (stopped())
            return std::nullopt;
        const QString folder = aSettings.RemoteFolder();
        // An empty folder or "/" means the root, which needs no check, so no folder request is
        // sent for it.
        if (!folder.isEmpty() && folder != QStringLiteral("/") && !server->ChangeWorkingFolder(folder)) {
            if (stopped())
                return std::nullopt;
            if (aEnsureRemoteDirExists) {
                // Creation starts again from the root: ChangeDirCreatingMissing enters the path
                // part by part, for "/www/site" first www and then site, and must not build it
                // below some other working folder.
                if (!server->ToRootDir()) {
                    r.State = TActionState::asFailed;
                    r.Text = server->GetErrorText();
                } else if (server->ChangeDirCreatingMissing(folder)) {
                    r.State = TActionState::asSucceeded;
                    r.Text = FormatPct(QStringLiteral("%: %"),
                                       {TranslateText(QStringLiteral("lngSuccessfullyCreatedRemoteDir"),
                                                      QStringLiteral("Successfully created remote root folder")),
                                        folder});
                } else {
                    r.State = TActionState::asFailed;
                    r.Text = FormatPct(QStringLiteral("%: %"),
                                       {TranslateText(QStringLiteral("lngFailedCreatingRemoteDir"),
                                                      QStringLiteral("Failed creating remote root folder")),
                                        folder});
                }
            } else {
                r.State = TActionState::asFailed;
                r.Text = FormatPct(TranslateText(QStringLiteral("lngCnnOkButRemoteDirDoesntExist"),
                                                 QStringLiteral("Connection was OK but folder doesn't exist: '%'")),
                                   {folder});
            }
        }
    } catch (const EAppBaseException& e) {
        if (!r.Text.isEmpty())
            r.Text += QStringLiteral("; ");
        r.Text += QzUtils::ExceptionTextForUser(e);
    }
    // Only the SFTP client has host keys. For another protocol, or when the lookup raised and the
    // pointer is still null, the cast gives null and the key fields keep their defaults.
    if (auto* sftp = dynamic_cast<TTGPuttySftpFileServerImpl*>(server.get())) {
        r.Host = sftp->HostName();
        r.Port = sftp->Port();
        r.OfferedKey = sftp->OfferedHostKey();
        r.KnownKey = sftp->KnownHostKey();
        r.HostKeyUnknown = sftp->HostKeyCheck() == TTGPuttySftpFileServerImpl::THostKeyCheck::Unknown;
        r.HostKeyChanged = sftp->HostKeyCheck() == TTGPuttySftpFileServerImpl::THostKeyCheck::Changed;
    }
    // Catches a stop that came during the folder step or before an exception, so that an abandoned
    // test delivers no result.
    if (stopped())
        return std::nullopt;
    return r;
}

} // namespace FileServerSettingsEdit
