/*
 * Runs libcurl requests one after another on one easy handle, while a multi handle keeps the
 * connections between them. A caller takes the handle from Begin, adds its own options, calls
 * Perform and then reads the outcome. During the transfer libcurl calls the two static callbacks,
 * which find the session through their user pointer and collect the server's replies. Begin
 * empties the replies and the error buffer, but the last code and message stay until the next
 * Perform or SetLocalFailure.
 */
#include "publish/upload/CurlSession.h"

#include <QUrl>

#include <curl/curl.h>

#include <mutex>

namespace {

void GlobalInit()
{
    // The first session on any thread initialises libcurl, and sessions created meanwhile wait in
    // call_once until that is done.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString LineOf(const char* data, size_t size)
{
    // libcurl's callback data has no terminating zero, so the size must bound the text.
    QString line = QString::fromUtf8(data, qsizetype(size));
    while (!line.isEmpty() && (line.back() == u'\n' || line.back() == u'\r'))
        line.chop(1);
    return line;
}

} // namespace

TCurlSession::TCurlSession()
{
    GlobalInit();
    FCurl = curl_easy_init();
    FMulti = curl_multi_init();
}

TCurlSession::~TCurlSession()
{
    // The connections live in the multi handle: closing it ends them (an FTP session says QUIT).
    if (FMulti)
        curl_multi_cleanup(FMulti);
    if (FCurl)
        curl_easy_cleanup(FCurl);
}

CURL* TCurlSession::Begin(const QByteArray& aUrl)
{
    // The reset drops every option of the previous request, so none leaks into this one, and all
    // the common options must be set again below.
    curl_easy_reset(FCurl);
    FUrl = aUrl;
    // Perform looks at the first byte to tell whether libcurl wrote a message, so an old text must
    // not survive here.
    FErrorBuffer[0] = 0;
    FReplies.clear();
    curl_easy_setopt(FCurl, CURLOPT_URL, FUrl.constData());
    curl_easy_setopt(FCurl, CURLOPT_ERRORBUFFER, FErrorBuffer);
    curl_easy_setopt(FCurl, CURLOPT_NOSIGNAL, 1L);
    // libcurl calls the debug handler only in verbose mode; without it the FTP replies would not
    // be collected there.
    curl_easy_setopt(FCurl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(FCurl, CURLOPT_DEBUGFUNCTION, &TCurlSession::DebugCallback);
    curl_easy_setopt(FCurl, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(FCurl, CURLOPT_HEADERFUNCTION, &TCurlSession::HeaderCallback);
    curl_easy_setopt(FCurl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(FCurl, CURLOPT_CONNECTTIMEOUT_MS, long(FTimeoutMs));
    // The option takes whole seconds: 30000 ms gives 30, while 500 ms divides to 0 and is raised
    // to 1.
    curl_easy_setopt(FCurl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(std::max(1, FTimeoutMs / 1000)));
    // A transfer that moves nothing for the time-out ends; a slow but moving one goes on.
    curl_easy_setopt(FCurl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // A time of 0 would switch the low-speed check off, hence the same minimum of 1.
    curl_easy_setopt(FCurl, CURLOPT_LOW_SPEED_TIME, long(std::max(1, FTimeoutMs / 1000)));
    return FCurl;
}

int TCurlSession::RunTransfer()
{
    // Without a multi handle the request still runs, through the easy interface.
    if (!FMulti)
        return curl_easy_perform(FCurl);
    if (curl_multi_add_handle(FMulti, FCurl) != CURLM_OK)
        return CURLE_FAILED_INIT;
    // The wait between steps is kept short: libcurl sometimes has a step to take with nothing to
    // wake it (after an FTP passive-mode reply it waited out its whole second before connecting),
    // which made every such transfer a second long.
    constexpr int cStepWaitMs = 10;
    CURLcode rc = CURLE_OK;
    int running = 1;
    while (running) {
        const CURLMcode mc = curl_multi_perform(FMulti, &running);
        if (mc != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
        // The poll returns early on socket activity and is skipped once nothing is running.
        if (running && curl_multi_poll(FMulti, nullptr, 0, cStepWaitMs, nullptr) != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
    }
    // The codes above only tell whether the multi interface worked; the transfer's own result
    // comes in its DONE message. It must be read before the handle is removed, which discards
    // pending messages.
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(FMulti, &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == FCurl)
            rc = msg->data.result;
    // Every path out of the loop detaches the handle, since adding it again for the next request
    // would otherwise fail. The connection stays with the multi handle.
    curl_multi_remove_handle(FMulti, FCurl);
    return rc;
}

bool TCurlSession::Perform()
{
    const auto rc = CURLcode(RunTransfer());
    FLastCode = int(rc);
    long response = 0;
    curl_easy_getinfo(FCurl, CURLINFO_RESPONSE_CODE, &response);
    FLastResponse = response;
    if (rc == CURLE_OK) {
        FLastMessage.clear();
        return true;
    }
    // The buffer holds the detailed text of this failure; the generic text for the code serves
    // when libcurl wrote none.
    FLastMessage = FErrorBuffer[0] ? QString::fromUtf8(FErrorBuffer) : QString::fromUtf8(curl_easy_strerror(rc));
    return false;
}

void TCurlSession::SetLocalFailure(int aCode, const QString& aMessage)
{
    FLastCode = aCode;
    FLastMessage = aMessage;
}

int TCurlSession::DebugCallback(CURL*, int type, char* data, size_t size, void* user)
{
    auto* self = static_cast<TCurlSession*>(user);
    switch (curl_infotype(type)) {
    case CURLINFO_TEXT:
        if (self->OnInfoText)
            self->OnInfoText(LineOf(data, size));
        break;
    case CURLINFO_HEADER_IN: {
        const QString line = LineOf(data, size);
        // Blank lines are skipped, so the last reply stays the last line with text.
        if (!line.isEmpty()) {
            self->FLastReply = line;
            self->FReplies << line;
        }
        break;
    }
    case CURLINFO_HEADER_OUT:
        if (self->OnCommandSent) {
            QString line = LineOf(data, size);
            // The whole line is replaced by the bare keyword, so the argument never reaches the
            // handler; "PASV" does not match and passes unchanged.
            if (line.startsWith(QStringLiteral("PASS"), Qt::CaseInsensitive))
                line = QStringLiteral("PASS");
            self->OnCommandSent(line);
        }
        break;
    default: break;
    }
    return 0;
}

size_t TCurlSession::HeaderCallback(char* data, size_t size, size_t count, void* user)
{
    // SFTP's "pwd" answers as a header line; FTP replies come through the debug handler as well,
    // where they are kept.
    auto* self = static_cast<TCurlSession*>(user);
    const QString line = LineOf(data, size * count);
    // A line equal to the last one kept is taken as the same reply arriving by the second route
    // and is not stored twice.
    if (!line.isEmpty() && (self->FReplies.isEmpty() || self->FReplies.constLast() != line)) {
        self->FReplies << line;
        self->FLastReply = line;
    }
    // Any other value would make libcurl abort the transfer with a write error.
    return size * count;
}

QByteArray TCurlSession::EncodePath(const QString& aAbsPath)
{
    QByteArray out;
    const QStringList parts = aAbsPath.split(u'/');
    // Splitting first keeps the slashes unencoded: "/a b/c#1" becomes "/a%20b/c%231". The leading
    // slash yields an empty first part, which puts it back in the result.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += '/';
        out += QUrl::toPercentEncoding(parts.at(i));
    }
    return out;
}

QString ResolveRemotePath(const QString& aBase, const QString& aPath)
{
    // Works on the text alone, without asking the server. Base "/www" with "../img//a/." gives the
    // parts www, "..", img, a and ".", and so "/img/a".
    QString full = aPath.startsWith(u'/') ? aPath : aBase + u'/' + aPath;
    QStringList out;
    for (const QString& part : full.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QStringLiteral("."))
            continue;
        if (part == QStringLiteral("..")) {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out << part;
    }
    return u'/' + out.join(u'/');
}
