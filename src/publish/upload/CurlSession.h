#pragma once

// One libcurl easy handle held by a file-server client for its whole life, with a multi handle of its
// own that keeps the connection open between requests, so a run of requests to one server logs in once.
// Each request starts from `Begin` (the handle's options reset, connection kept) and ends with
// `Perform`; the session keeps what the caller needs afterwards: the libcurl result and its message,
// the server's last reply line and code, and the reply lines of the request.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

using CURL = void;
using CURLM = void;

class TCurlSession
{
public:
    TCurlSession();
    ~TCurlSession();
    TCurlSession(const TCurlSession&) = delete;
    TCurlSession& operator=(const TCurlSession&) = delete;

    /// The handle with its options reset (the open connection stays) and our common options set:
    /// verbose output into our debug handler, the error buffer, no signals, the time-outs.
    CURL* Begin(const QByteArray& aUrl);
    /// Runs the request; true on success. Result, message and replies are kept.
    bool Perform();

    void SetTimeout(int aMilliseconds) { FTimeoutMs = aMilliseconds; }
    int Timeout() const { return FTimeoutMs; }

    /// The libcurl result of the last request (0 when it succeeded).
    int LastCode() const { return FLastCode; }
    /// libcurl's message for the last failure; empty after a success.
    QString LastMessage() const { return FLastMessage; }
    /// The last reply line the server sent (no line end).
    QString LastReply() const { return FLastReply; }
    /// The reply code of the last request (CURLINFO_RESPONSE_CODE).
    long LastResponseCode() const { return FLastResponse; }
    /// The reply lines of the last request, in order.
    const QStringList& Replies() const { return FReplies; }
    /// Sets the result of a failure found before any request (a local file that cannot be read).
    void SetLocalFailure(int aCode, const QString& aMessage);

    /// Lines of libcurl's own progress text (never the commands we send: they hold the password).
    std::function<void(const QString& aLine)> OnInfoText;
    /// Every command line we send, for protocol checks of our own; the password line is given with
    /// its argument blanked out.
    std::function<void(const QString& aLine)> OnCommandSent;

    /// Percent-encodes each "/"-separated part of an absolute path for a URL.
    static QByteArray EncodePath(const QString& aAbsPath);

private:
    /// One transfer of the easy handle, run through the session's multi handle.
    int RunTransfer();
    static int DebugCallback(CURL* handle, int type, char* data, size_t size, void* user);
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* user);

    CURL* FCurl = nullptr;
    /// Holds the connections between transfers, so that the next request of the session reuses them.
    CURLM* FMulti = nullptr;
    QByteArray FUrl;
    char FErrorBuffer[256 + 1] = {};
    int FTimeoutMs = 30000;
    int FLastCode = 0;
    QString FLastMessage;
    QString FLastReply;
    long FLastResponse = 0;
    QStringList FReplies;
};

/// Removes "." and ".." from an absolute remote path and joins a relative one to a base folder;
/// ".." above the root stays at the root. The result starts with "/" and has no trailing "/"
/// (except the root itself).
QString ResolveRemotePath(const QString& aBase, const QString& aPath);
