#pragma once

// What the server settings editors do without a display: the boxes' values read from and written to
// a publish settings object, their checks, the state of the "Ensure Exist" button, and the
// connection test that runs on a worker over a private copy of the settings.

#include "data/publish/PublishTypes.h"
#include "publish/upload/SftpKnownHosts.h"

#include <QString>
#include <functional>
#include <optional>

class TSQLGlobalSettings;

/// The values of an editor's boxes.
struct TFileServerEditValues
{
    QString Host;
    int Port = 0;
    QString UserName;
    QString Password;
    QString RemoteFolder;
    QString WebUrl;
};

/// A box that failed the checks.
enum class TFileServerEditField { None, Host, Port, UserName, Password };

/// The outcome of a connection test.
struct TConnectionTestResult
{
    QString Text;
    TActionState State = TActionState::asFailed;
    /// The SFTP server's host key is not recorded yet: the user is asked to accept `OfferedKey`.
    bool HostKeyUnknown = false;
    /// The SFTP server offers a key other than the recorded `KnownKey`: refused.
    bool HostKeyChanged = false;
    TSftpHostKey OfferedKey;
    TSftpHostKey KnownKey;
    QString Host;
    int Port = 0;
};

namespace FileServerSettingsEdit {
/// Removes every leading and trailing character with a code up to 32.
QString TrimCtl(const QString& aText);
/// The boxes of the settings: port 0 shows the protocol's default, an empty folder shows "/".
TFileServerEditValues LoadFromSettings(const TPublishSettings& aSettings, TFileServerProtocol aProtocol);
/// Writes the boxes into the settings: host, user and password trimmed, "\" in the folder as "/",
/// the address trimmed of blanks.
void SaveToSettings(const TFileServerEditValues& aValues, TPublishSettings& aSettings);
/// The first box that fails: host, user name or password empty, or port 0.
TFileServerEditField ValidateInput(const TFileServerEditValues& aValues);
/// "Ensure Exist" is offered when the folder, trimmed of blanks, is neither empty nor "/".
bool IsEnsureButtonEnabled(const QString& aRemoteFolder);
/// Logs in with a 5 s time-out and checks (or, with `aEnsureRemoteDirExists`, creates) the remote
/// folder. Nothing when `aIsStopped` says the worker was stopped. Never raises for connection
/// problems: they end as the result's text. With `aGlobalSettings` the test connects through their
/// SOCKS5 proxy exactly when an upload does.
std::optional<TConnectionTestResult> RunConnectionTest(const TPublishSettings& aSettings, bool aEnsureRemoteDirExists,
                                                       const std::function<bool()>& aIsStopped = {},
                                                       const TSQLGlobalSettings* aGlobalSettings = nullptr);
} // namespace FileServerSettingsEdit
