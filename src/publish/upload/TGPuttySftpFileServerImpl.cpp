/*
 * Runs SFTP operations as libcurl requests on one session and decides during the SSH handshake
 * whether the server's key is accepted. Login replaces the session, runs a "pwd" that makes
 * libcurl connect, and turns a failure into an exception whose text depends on what
 * HostKeyCallback found. After that the file operations resolve names against FCwd and go out
 * through BeginRequest and Perform. A session has to be given its log callback and timeout again
 * whenever it is replaced.
 */
#include "publish/upload/TGPuttySftpFileServerImpl.h"

#include "publish/upload/CurlSession.h"

#include <QFile>
#include <QUrl>

#include <curl/curl.h>

namespace {

// Returning 0 tells libcurl that the file has ended, so a read error needs the separate abort
// code.
size_t ReadFromFile(char* buffer, size_t size, size_t count, void* user)
{
    auto* file = static_cast<QFile*>(user);
    const qint64 n = file->read(buffer, qint64(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

// Swallows the listing that ChangeDir asks for, where success matters and the names do not.
size_t DiscardBody(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// The name becomes one field of a line in the known-hosts file, where Find splits at spaces and
// expects three fields, so it must not contain a space.
QString KeyTypeName(int aType)
{
    switch (aType) {
    case CURLKHTYPE_RSA1: return QStringLiteral("rsa1");
    case CURLKHTYPE_RSA: return QStringLiteral("ssh-rsa");
    case CURLKHTYPE_DSS: return QStringLiteral("ssh-dss");
    case CURLKHTYPE_ECDSA: return QStringLiteral("ecdsa");
    case CURLKHTYPE_ED25519: return QStringLiteral("ssh-ed25519");
    default: return QStringLiteral("unknown");
    }
}

/// A path for a quote command: between double quotes, with quotes and backslashes escaped.
QString Quoted(const QString& aPath)
{
    QString s = aPath;
    // Backslashes come first. In the other order the backslash put before a quote would itself be
    // doubled, and the quote would end the path early. The name a"b becomes "a\"b".
    s.replace(u'\\', QStringLiteral("\\\\"));
    s.replace(u'"', QStringLiteral("\\\""));
    return u'"' + s + u'"';
}

} // namespace

TTGPuttySftpFileServerImpl::TTGPuttySftpFileServerImpl() : FSession(std::make_unique<TCurlSession>())
{
    FSession->OnInfoText = [this](const QString& line) { ReportServerMessage(line, false); };
    SetTimeout(30000);
}

TTGPuttySftpFileServerImpl::~TTGPuttySftpFileServerImpl() = default;

// The value is also kept in FTimeoutMs because Login and Logout create new sessions, which must be
// given it again.
void TTGPuttySftpFileServerImpl::SetTimeout(int aMilliseconds)
{
    FTimeoutMs = aMilliseconds;
    FSession->SetTimeout(aMilliseconds);
}

QByteArray TTGPuttySftpFileServerImpl::UrlOf(const QString& aAbsPath, bool aIsDir) const
{
    QByteArray url = "sftp://" + QUrl::toPercentEncoding(FHost, "[]:") + ':' + QByteArray::number(FPort);
    url += TCurlSession::EncodePath(aAbsPath);
    // "/srv" becomes "/srv/", which marks a folder for libcurl, while the root "/" already ends in
    // a slash and gets no second one.
    if (aIsDir && !url.endsWith('/'))
        url += '/';
    return url;
}

// libcurl calls this inside Perform, after the key exchange and before the password is sent, so a
// refused server does not get to see it. The verdict and both keys are left in fields, from which
// Login builds its message. It is static because libcurl takes a plain function; the object comes
// back through the user pointer.
int TTGPuttySftpFileServerImpl::HostKeyCallback(void* user, int keyType, const char* key, size_t keyLen)
{
    auto* self = static_cast<TTGPuttySftpFileServerImpl*>(user);
    // Stored before the lookup, so the offered key can be shown whatever the verdict is. The blob
    // is binary and may hold zero bytes, hence the explicit length.
    self->FOfferedKey = {KeyTypeName(keyType), SftpKnownHosts::FingerprintOf(QByteArray(key, qsizetype(keyLen)))};
    const std::optional<TSftpHostKey> known = SftpKnownHosts::Find(self->FHost, self->FPort);
    if (!known) {
        self->FHostKeyCheck = THostKeyCheck::Unknown;
        // libcurl goes on after CURLKHMATCH_OK alone; this value and the mismatch below both end
        // the connection.
        return CURLKHMATCH_MISSING;
    }
    self->FKnownKey = *known;
    // The fingerprint alone decides. An SSH key blob begins with its type, so a key of another
    // type has another fingerprint as well.
    if (known->Fingerprint != self->FOfferedKey.Fingerprint) {
        self->FHostKeyCheck = THostKeyCheck::Changed;
        return CURLKHMATCH_MISMATCH;
    }
    self->FHostKeyCheck = THostKeyCheck::Trusted;
    return CURLKHMATCH_OK;
}

void* TTGPuttySftpFileServerImpl::BeginRequest(const QByteArray& aUrl)
{
    CURL* c = FSession->Begin(aUrl);
    const QByteArray user = FUserName.toUtf8();
    const QByteArray pass = FPassword.toUtf8();
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, pass.constData());
    // Only the password: no key files of the user's are offered on their behalf.
    curl_easy_setopt(c, CURLOPT_SSH_AUTH_TYPES, long(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
    // Set for each request and not just at login, so that a connection libcurl has to reopen later
    // is checked too.
    curl_easy_setopt(c, CURLOPT_SSH_HOSTKEYFUNCTION, &TTGPuttySftpFileServerImpl::HostKeyCallback);
    curl_easy_setopt(c, CURLOPT_SSH_HOSTKEYDATA, this);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &DiscardBody);
    // A proxy port that was not a number is held as 0 and turns the proxy off.
    if (!FProxyHost.isEmpty() && FProxyPort > 0) {
        const QByteArray proxy = "socks5h://" + FProxyHost.toUtf8() + ':' + QByteArray::number(FProxyPort);
        curl_easy_setopt(c, CURLOPT_PROXY, proxy.constData());
    }
    return c;
}

bool TTGPuttySftpFileServerImpl::Login(const QString& aHost, const QString& aPort, const QString& aUserName,
                                       const QString& aPassword)
{
    bool ok = false;
    const int port = aPort.trimmed().toInt(&ok);
    FHost = aHost;
    // Text that is no number from 1 to 65535 gives 22.
    FPort = ok && port > 0 && port < 65536 ? port : 22;
    FUserName = aUserName;
    FPassword = aPassword;
    // Cleared so that the message below cannot repeat the verdict of an earlier login. NotChecked
    // remains when the connection fails before the server shows a key.
    FHostKeyCheck = THostKeyCheck::NotChecked;
    FOfferedKey = {};
    FKnownKey = {};
    // A fresh session: a login always opens a new connection.
    FSession = std::make_unique<TCurlSession>();
    // The new session knows neither the log callback nor the timeout; without these lines the
    // login would run without both.
    FSession->OnInfoText = [this](const QString& line) { ReportServerMessage(line, false); };
    FSession->SetTimeout(FTimeoutMs);
    // "pwd" answers with the path of the request's address, here the login folder ("~").
    CURL* c = static_cast<CURL*>(BeginRequest(UrlOf(QStringLiteral("/~"), true)));
    curl_slist* quote = curl_slist_append(nullptr, "pwd");
    curl_easy_setopt(c, CURLOPT_QUOTE, quote);
    // No listing of the login folder is fetched; the reply to "pwd" is all that is needed.
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    const bool done = FSession->Perform();
    curl_slist_free_all(quote);
    if (!done) {
        SetLoggedIn(false);
        QString text = FSession->LastMessage();
        const QString where = FHost + u':' + QString::number(FPort);
        // For these two verdicts libcurl's general text is replaced by one naming the
        // fingerprints. In other cases, such as a wrong password or a host that cannot be reached,
        // libcurl's own message stays.
        if (FHostKeyCheck == THostKeyCheck::Unknown)
            text = QStringLiteral("the host key of %1 is not trusted yet (%2 %3); test the connection in the "
                                  "server settings to check and accept it")
                       .arg(where, FOfferedKey.KeyType, FOfferedKey.Fingerprint);
        else if (FHostKeyCheck == THostKeyCheck::Changed)
            text = QStringLiteral("the host key of %1 has CHANGED: the accepted key is %2, the server offered %3. "
                                  "The connection was refused: someone may be intercepting it. If the server's key "
                                  "really changed, remove its line from %4")
                       .arg(where, FKnownKey.Fingerprint, FOfferedKey.Fingerprint, SftpKnownHosts::FilePath());
        throw ESftpClientError(
            QStringLiteral("Could not connect to the SFTP server: %1 (error %2)").arg(text).arg(FSession->LastCode()));
    }
    for (const QString& line : FSession->Replies()) {
        if (line.startsWith(QStringLiteral("257"))) {
            const qsizetype a = line.indexOf(u'"');
            const qsizetype b = line.indexOf(u'"', a + 1);
            // In the reply 257 "/home/web" the quotes stand at 4 and 14, so mid(5, 9) gives
            // /home/web. The second test also rejects a line with no closing quote.
            if (a >= 0 && b > a)
                FCwd = ResolveRemotePath(QStringLiteral("/"), line.mid(a + 1, b - a - 1));
        }
    }
    SetLoggedIn(true);
    return true;
}

bool TTGPuttySftpFileServerImpl::Logout()
{
    // Dropping the old session closes its connection. Host, port and key fields stay, so HostName
    // and OfferedHostKey still describe the last login.
    FSession = std::make_unique<TCurlSession>();
    FSession->OnInfoText = [this](const QString& line) { ReportServerMessage(line, false); };
    FSession->SetTimeout(FTimeoutMs);
    SetLoggedIn(false);
    return true;
}

// The commands are libcurl's own SFTP verbs such as "rm" and "mkdir", not lines for a shell on the
// server. They run in order, and a failing one fails the request.
bool TTGPuttySftpFileServerImpl::RunQuote(const QStringList& aCommands)
{
    CURL* c = static_cast<CURL*>(BeginRequest(UrlOf(FCwd, true)));
    curl_slist* list = nullptr;
    for (const QString& cmd : aCommands)
        list = curl_slist_append(list, cmd.toUtf8().constData());
    curl_easy_setopt(c, CURLOPT_QUOTE, list);
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    const bool ok = FSession->Perform();
    curl_slist_free_all(list);
    return ok;
}

bool TTGPuttySftpFileServerImpl::DeleteFile(const QString& aRemoteFile)
{
    CheckLoggedIn();
    return RunQuote({QStringLiteral("rm ") + Quoted(ResolveRemotePath(FCwd, aRemoteFile))});
}

bool TTGPuttySftpFileServerImpl::ChangeDir(const QString& aRemoteDir)
{
    CheckLoggedIn();
    const QString target = ResolveRemotePath(FCwd, aRemoteDir);
    // A folder is enterable when it can be listed.
    CURL* c = static_cast<CURL*>(BeginRequest(UrlOf(target, true)));
    // Asks for names only, which keeps the listing small. FCwd changes after it has succeeded, so
    // a folder that cannot be read leaves the current one in place.
    curl_easy_setopt(c, CURLOPT_DIRLISTONLY, 1L);
    if (!FSession->Perform())
        return false;
    FCwd = target;
    return true;
}

bool TTGPuttySftpFileServerImpl::MakeDir(const QString& aRemoteDir)
{
    CheckLoggedIn();
    return RunQuote({QStringLiteral("mkdir ") + Quoted(ResolveRemotePath(FCwd, aRemoteDir))});
}

bool TTGPuttySftpFileServerImpl::Rename(const QString& aOldName, const QString& aNewName)
{
    CheckLoggedIn();
    // Each path is quoted on its own; a space inside a name would otherwise look like the gap
    // between the old and the new path.
    return RunQuote({QStringLiteral("rename ") + Quoted(ResolveRemotePath(FCwd, aOldName)) + u' '
                     + Quoted(ResolveRemotePath(FCwd, aNewName))});
}

bool TTGPuttySftpFileServerImpl::UploadFile(const QString& aLocalFile, const QString& aRemoteFile, bool)
{
    CheckLoggedIn();
    QFile file(aLocalFile);
    if (!file.open(QIODevice::ReadOnly))
        throw ESftpClientError(QStringLiteral("Cannot open the local file %1: %2 (error %3)")
                                   .arg(aLocalFile, file.errorString())
                                   .arg(int(CURLE_READ_ERROR)));
    CURL* c = static_cast<CURL*>(BeginRequest(UrlOf(ResolveRemotePath(FCwd, aRemoteFile), false)));
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadFromFile);
    // The file object lives on this stack frame, which is enough because Perform returns only when
    // the transfer is over.
    curl_easy_setopt(c, CURLOPT_READDATA, &file);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
    return FSession->Perform();
}

bool TTGPuttySftpFileServerImpl::ToParentDir()
{
    CheckLoggedIn();
    return ChangeDir(QStringLiteral(".."));
}

bool TTGPuttySftpFileServerImpl::ToRootDir()
{
    CheckLoggedIn();
    return ChangeDir(QStringLiteral("/"));
}

QString TTGPuttySftpFileServerImpl::GetResultText() const
{
    return FSession->Replies().join(u'\n');
}

QString TTGPuttySftpFileServerImpl::GetResultCodeText() const
{
    // SFTP has no numeric replies like those of FTP, so this is libcurl's result code, the same
    // one GetLastErrorCode returns.
    return QString::number(FSession->LastCode());
}

int TTGPuttySftpFileServerImpl::GetLastErrorCode() const
{
    return FSession->LastCode();
}

QString TTGPuttySftpFileServerImpl::GetLastErrorMessage() const
{
    return FSession->LastMessage();
}
