/*
 * Runs FTP operations as libcurl requests on one session. Login stores the server and credentials,
 * which BeginRequest puts into each request, and takes the starting folder from the server's
 * reply. The file operations check the login first, resolve names against FCwd, add their own
 * options to the prepared handle and call Perform. Deleting, renaming and making folders go
 * through RunQuote as raw FTP commands. The result getters then read the outcome from the session.
 */
#include "publish/upload/SynapseFtpFileServerImpl.h"

#include "publish/upload/CurlSession.h"

#include <QFile>
#include <QUrl>

#include <curl/curl.h>

#include <mutex>

namespace {

// Guards gExtraCaFile, which all servers in the process share and which may be set while another
// thread begins a request.
std::mutex gCaLock;
QByteArray gExtraCaFile;

// Returns a copy taken under the lock, so the caller can go on using it after another thread sets
// a new path.
QByteArray ExtraCaFile()
{
    std::lock_guard lock(gCaLock);
    return gExtraCaFile;
}

// Called by libcurl whenever it wants more data to send. A count of 0 at the end of the file
// finishes the upload; a read error must abort instead, or a file cut short would pass as
// complete.
size_t ReadFromFile(char* buffer, size_t size, size_t count, void* user)
{
    auto* file = static_cast<QFile*>(user);
    const qint64 n = file->read(buffer, qint64(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

// Reports all bytes as taken, because libcurl fails a transfer whose callback returns a smaller
// count.
size_t DiscardBody(char*, size_t size, size_t count, void*)
{
    return size * count;
}

/// The folder of a "257" reply: the text between the first pair of double quotes ("" inside stands
/// for one quote).
QString FolderOfPwdReply(const QStringList& aReplies)
{
    for (const QString& line : aReplies) {
        if (!line.startsWith(QStringLiteral("257")))
            continue;
        const qsizetype open = line.indexOf(u'"');
        if (open < 0)
            continue;
        QString out;
        for (qsizetype i = open + 1; i < line.size(); ++i) {
            if (line.at(i) == u'"') {
                // A doubled quote is part of the name and a single one ends it: the reply 257 "/a
                // ""b""" gives the folder /a "b".
                if (i + 1 < line.size() && line.at(i + 1) == u'"') {
                    out += u'"';
                    ++i;
                    continue;
                }
                return out;
            }
            out += line.at(i);
        }
    }
    // Reached when no 257 line holds a closed quoted text; Login then starts in "/".
    return QString();
}

} // namespace

TSynapseFtpFileServerImpl::TSynapseFtpFileServerImpl() : FSession(std::make_unique<TCurlSession>())
{
    FSession->SetTimeout(30000);
    // Notes that libcurl asked for TLS. Login takes a 234 reply as the server's consent only when
    // this flag is set.
    FSession->OnCommandSent = [this](const QString& line) {
        if (line.startsWith(QStringLiteral("AUTH "), Qt::CaseInsensitive))
            FAuthSent = true;
    };
}

TSynapseFtpFileServerImpl::~TSynapseFtpFileServerImpl() = default;

void TSynapseFtpFileServerImpl::SetExtraCaFile(const QString& aPemFile)
{
    // libcurl takes file names as bytes, hence the conversion to the platform's file name
    // encoding. The new path counts for requests begun from now on.
    std::lock_guard lock(gCaLock);
    gExtraCaFile = QFile::encodeName(aPemFile);
}

void TSynapseFtpFileServerImpl::SetTimeout(int aMilliseconds)
{
    FSession->SetTimeout(aMilliseconds);
}

QByteArray TSynapseFtpFileServerImpl::UrlOf(const QString& aAbsPath, bool aIsDir) const
{
    // "%2F" makes the first folder the server's root rather than the login folder.
    QByteArray url = "ftp://" + QUrl::toPercentEncoding(FHost, "[]:") + ':' + QByteArray::number(FPort) + "/%2F";
    // The leading slash is dropped because "%2F" already stands for it.
    QString rest = aAbsPath.mid(1);
    url += TCurlSession::EncodePath(rest);
    if (aIsDir && !rest.isEmpty())
        url += '/';
    else if (aIsDir)
        url += '/';
    return url;
}

// Prepares the handle with what the requests have in common; the caller adds its own options and
// then calls Perform. The handle travels as void* because the header does not include curl.h.
void* TSynapseFtpFileServerImpl::BeginRequest(const QByteArray& aUrl)
{
    CURL* c = FSession->Begin(aUrl);
    const QByteArray user = FUserName.toUtf8();
    const QByteArray pass = FPassword.toUtf8();
    // libcurl copies string options, so these local buffers may go when the method returns.
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, pass.constData());
    // TRY asks for TLS and goes on in clear when the server refuses; a stricter level would make
    // such servers unusable.
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    // Sends one CWD with the whole path instead of one for each folder in it.
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    // Binary transfer, so that line ends in the uploaded files stay as they are.
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &DiscardBody);
    const QByteArray ca = ExtraCaFile();
    if (!ca.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    // Both fields must be filled for the proxy to be used. With "socks5h" the proxy resolves the
    // server's name, not this machine.
    if (!FProxyHost.isEmpty() && !FProxyPort.isEmpty()) {
        const QByteArray proxy = "socks5h://" + FProxyHost.toUtf8() + ':' + FProxyPort.toUtf8();
        curl_easy_setopt(c, CURLOPT_PROXY, proxy.constData());
    }
    return c;
}

bool TSynapseFtpFileServerImpl::Login(const QString& aHost, const QString& aPort, const QString& aUserName,
                                      const QString& aPassword)
{
    bool ok = false;
    const int port = aPort.trimmed().toInt(&ok);
    FHost = aHost;
    // " 2121 " gives 2121, while an empty text, "abc", "0" and "70000" give 21.
    FPort = ok && port > 0 && port < 65536 ? port : 21;
    FUserName = aUserName;
    FPassword = aPassword;
    FTls = false;
    FAuthSent = false;
    // libcurl asks for the working folder itself after logging in; the root request does nothing else.
    CURL* c = static_cast<CURL*>(BeginRequest(UrlOf(QStringLiteral("/"), true)));
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    // A reused connection would have its AUTH and PWD exchange behind it, and the replies read
    // below would lack both.
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    if (!FSession->Perform())
        return false;
    for (const QString& line : FSession->Replies())
        if (FAuthSent && line.startsWith(QStringLiteral("234")))
            FTls = true;
    const QString home = FolderOfPwdReply(FSession->Replies());
    FCwd = home.isEmpty() ? QStringLiteral("/") : ResolveRemotePath(QStringLiteral("/"), home);
    SetLoggedIn(true);
    if (!FTls)
        ReportServerMessage(QStringLiteral("The FTP server %1 offers no TLS: the login and the files travel "
                                           "unencrypted.")
                                .arg(FHost),
                            false);
    return true;
}

bool TSynapseFtpFileServerImpl::Logout()
{
    // A new handle drops the connection of the old one.
    FSession = std::make_unique<TCurlSession>();
    SetLoggedIn(false);
    return true;
}

// Sends the commands in order within one request. libcurl stops at the first one the server
// refuses, and the request then fails as a whole.
bool TSynapseFtpFileServerImpl::RunQuote(const QStringList& aCommands)
{
    // A line break in a name would end the command there and send the rest as a command of its own.
    for (const QString& cmd : aCommands)
        if (cmd.contains(u'\r') || cmd.contains(u'\n') || cmd.contains(QChar(0))) {
            ReportServerMessage(
                QStringLiteral("Not sent: a name in \"%1\" holds a line break")
                    .arg(QString(cmd).replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"))),
                true);
            return false;
        }
    CURL* c = static_cast<CURL*>(BeginRequest(UrlOf(FCwd, true)));
    curl_slist* list = nullptr;
    // curl_slist_append copies the text, so the temporary UTF-8 buffer is enough; the first call
    // on a null list creates it.
    for (const QString& cmd : aCommands)
        list = curl_slist_append(list, cmd.toUtf8().constData());
    curl_easy_setopt(c, CURLOPT_QUOTE, list);
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    const bool ok = FSession->Perform();
    // libcurl holds just a pointer to the list while the request runs, so it is freed after
    // Perform and not before.
    curl_slist_free_all(list);
    return ok;
}

bool TSynapseFtpFileServerImpl::DeleteFile(const QString& aRemoteFile)
{
    CheckLoggedIn();
    return RunQuote({QStringLiteral("DELE ") + ResolveRemotePath(FCwd, aRemoteFile)});
}

bool TSynapseFtpFileServerImpl::ChangeDir(const QString& aRemoteDir)
{
    CheckLoggedIn();
    const QString target = ResolveRemotePath(FCwd, aRemoteDir);
    // The folder is entered on the server (CWD) without a transfer; only then is it ours.
    CURL* c = static_cast<CURL*>(BeginRequest(UrlOf(target, true)));
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    // A refused folder leaves FCwd as it was, and relative names keep resolving against the folder
    // entered last.
    if (!FSession->Perform())
        return false;
    FCwd = target;
    return true;
}

bool TSynapseFtpFileServerImpl::MakeDir(const QString& aRemoteDir)
{
    CheckLoggedIn();
    return RunQuote({QStringLiteral("MKD ") + ResolveRemotePath(FCwd, aRemoteDir)});
}

bool TSynapseFtpFileServerImpl::Rename(const QString& aOldName, const QString& aNewName)
{
    CheckLoggedIn();
    // RNTO must directly follow its RNFR on the same connection, so both go in one request.
    return RunQuote({QStringLiteral("RNFR ") + ResolveRemotePath(FCwd, aOldName),
                     QStringLiteral("RNTO ") + ResolveRemotePath(FCwd, aNewName)});
}

bool TSynapseFtpFileServerImpl::UploadFile(const QString& aLocalFile, const QString& aRemoteFile, bool aResume)
{
    CheckLoggedIn();
    QFile file(aLocalFile);
    if (!file.open(QIODevice::ReadOnly)) {
        // No request runs in this case, so the failure is put into the session, where the error
        // getters look.
        FSession->SetLocalFailure(CURLE_READ_ERROR,
                                  QStringLiteral("Cannot open the local file: ") + aLocalFile + QStringLiteral(" (")
                                      + file.errorString() + u')');
        return false;
    }
    CURL* c = static_cast<CURL*>(BeginRequest(UrlOf(ResolveRemotePath(FCwd, aRemoteFile), false)));
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadFromFile);
    // libcurl reads through this pointer during Perform, which returns before the local file
    // object is destroyed.
    curl_easy_setopt(c, CURLOPT_READDATA, &file);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
    if (aResume)
        curl_easy_setopt(c, CURLOPT_APPEND, 1L);
    return FSession->Perform();
}

bool TSynapseFtpFileServerImpl::ToParentDir()
{
    CheckLoggedIn();
    return ChangeDir(QStringLiteral(".."));
}

bool TSynapseFtpFileServerImpl::ToRootDir()
{
    CheckLoggedIn();
    return ChangeDir(QStringLiteral("/"));
}

QString TSynapseFtpFileServerImpl::GetResultText() const
{
    return FSession->LastReply();
}

QString TSynapseFtpFileServerImpl::GetResultCodeText() const
{
    // The server's own reply code, unlike GetLastErrorCode, which gives libcurl's result.
    return QString::number(FSession->LastResponseCode());
}

int TSynapseFtpFileServerImpl::GetLastErrorCode() const
{
    return FSession->LastCode();
}

QString TSynapseFtpFileServerImpl::GetLastErrorMessage() const
{
    return FSession->LastMessage();
}
