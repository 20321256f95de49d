#pragma once

// The client of the program's REST services (the version check, the issue reports), over HTTP or
// HTTPS through libcurl.
//
// Wire format. Every call is an HTTP POST of a JSON object to
//     <scheme>://<host>:<port>/<root>/<service>/<method>
// with "Content-Type: application/json". A 2xx answer carries a JSON object (an empty body counts as
// {}). Any other status is a failure; its body may be a JSON object {"errorCode": n, "errorText":
// "...", "errorClass": "..."} whose text and class are recorded as the last error (the status code is
// always the HTTP one). After a login every call carries "Authorization: Bearer <session>".
//
// The services the client itself uses:
//   auth/login     {"user": u, "password": p}                     -> {"session": s}
//                  (the password goes as the caller gives it, already hashed)
//   orm/query      {"sql": text}                                  -> {"rows": [[v, ...], ...]}
//   orm/batch      {"table": t, "items": [{"op": "add"|"update"|"delete", "id": n,
//                   "fields": [names], "values": {column: value}}]} -> {"results": [n, ...]}
//                  (per item: the id of an add, 1 for a done update or delete, 0 for a failure)
//   orm/retrieve   {"table": t, "where": text, "params": [..], "fields": [names]}
//                                                                  -> {"row": {column: value}} or {}
//   orm/transaction {"action": "begin"|"commit"|"rollback"}       -> {}
//
// Safety: TLS certificates and host names are always verified; only http and https are spoken;
// connecting and the whole transfer have time limits; an answer is read up to MaxAnswerBytes; the
// user name, the password and the session never reach a log or an error text. A user name or
// password in the address itself is ignored.

#include "data/QzBaseRecord.h"

#include "foundation/AppBaseException.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <utility>
#include <vector>

/// A failure of a remote service call.
QUIRE_DECLARE_EXCEPTION(EBaseMormotException, EAppBaseException)
/// A server that cannot be reached ("Failed connecting to the server!").
QUIRE_DECLARE_EXCEPTION(EMormotConnectionFailed, EBaseMormotException)

class TQzSqlHttpClient
{
public:
    /// The text of a connection failure.
    static QString ConnectionFailedMessage() { return QStringLiteral("Failed connecting to the server!"); }
    /// The largest answer body read (service calls and GETs alike); a longer one fails the call.
    static constexpr qsizetype MaxAnswerBytes() { return qsizetype(4) * 1024 * 1024; }
    /// The error of an answer longer than that.
    static QString OversizedAnswerMessage()
    {
        return QStringLiteral("The server's answer is larger than %1 MB and was not read")
            .arg(MaxAnswerBytes() / (1024 * 1024));
    }

    TQzSqlHttpClient(const QString& server, int port, bool https, const QString& root);
    virtual ~TQzSqlHttpClient();
    TQzSqlHttpClient(const TQzSqlHttpClient&) = delete;
    TQzSqlHttpClient& operator=(const TQzSqlHttpClient&) = delete;

    // ---- creation ------------------------------------------------------------------------------
    /// The root of the server's model when the caller gives none; empty here (subclasses name theirs).
    static QString GetServerRootFolder() { return QString(); }
    /// A client for the server; `root` empty takes the class's root, and when that is empty too
    /// raises "GetServerRootFolder must return a non-empty value!".
    template <class TClient = TQzSqlHttpClient>
    static std::unique_ptr<TClient> CreateClientInstance(const QString& server, int port, bool https, QString root);
    /// A client for an http or https address, logged in when both a user name and a password are
    /// given; nullptr when the address cannot be parsed or the login fails. A failed login keeps the
    /// previously remembered login; a created client remembers the address.
    template <class TClient = TQzSqlHttpClient>
    static std::unique_ptr<TClient> CreateClientInstanceFromUri(const QString& uri, const QString& userName = QString(),
                                                                const QString& password = QString());
    /// The same, raising EMormotConnectionFailed ("Failed connecting to the server!") instead of
    /// answering nullptr.
    template <class TClient = TQzSqlHttpClient>
    static std::unique_ptr<TClient> RequireClientInstanceFromUri(const QString& uri,
                                                                 const QString& userName = QString(),
                                                                 const QString& password = QString());
    /// A new client from the remembered address and login; nullptr when no address was remembered.
    template <class TClient = TQzSqlHttpClient>
    static std::unique_ptr<TClient> TryCreateClientInstanceFromLastLogin();
    /// The calling thread's parked client, else a new one from the last login, else nullptr.
    template <class TClient = TQzSqlHttpClient>
    static std::unique_ptr<TClient> AllocFromPool();
    /// Parks the client for the calling thread, or frees it when the thread's slot is taken.
    template <class TClient = TQzSqlHttpClient>
    static void ReturnToPool(std::unique_ptr<TClient> client);
    /// Forgets the remembered address and login and frees the calling thread's parked clients.
    static void FinalizeClientState();

    /// The outcome of a plain GET (`HttpGet`).
    struct TGetResult
    {
        bool Transferred = false; ///< an HTTP answer arrived (of any status)
        long Status = 0;
        QByteArray Body;
        QString Error; ///< why nothing arrived, or the status text
    };
    /// One GET of an http or https address under the same rules as the service calls (TLS
    /// verified, time limits, no other scheme). Redirects are followed only when asked, and never
    /// from https to http. `abort` (may be null), once set, breaks the transfer off within about a
    /// second, at any stage of it.
    static TGetResult HttpGet(const QString& url, int connectMs = 10000, int transferMs = 30000,
                              const std::atomic<bool>* abort = nullptr, bool followRedirects = false);

    // ---- the connection ------------------------------------------------------------------------
    QString Server() const { return FServer; }
    int Port() const { return FPort; }
    bool IsHttps() const { return FHttps; }
    QString Root() const { return FRoot; }
    /// "http[s]://server:port".
    QString GetServerFullUrl() const;
    /// Time limits in milliseconds for connecting and for a whole call (a call that timed out before
    /// its request was sent is tried once more; one that was sent never is).
    void SetTimeouts(int connectMs, int transferMs);
    /// Logs in; the password is passed on as given. True on success (the session is kept).
    bool SetUser(const QString& userName, const QString& password);
    bool IsLoggedIn() const { return !FSession.isEmpty(); }

    /// One service call (see the wire format); false with the last error recorded on failure.
    bool CallService(const QString& service, const QString& method, const nlohmann::json& params,
                     nlohmann::json& answer);

    // ---- errors --------------------------------------------------------------------------------
    bool HasLastError() const { return !FLastErrorMsg.isEmpty(); }
    int LastErrorCode() const { return FLastErrorCode; }
    QString LastErrorMessage() const { return FLastErrorMsg; }
    /// The exception class the failure named ("EMormotConnectionFailed" when nothing answered).
    QString LastErrorClass() const { return FLastErrorClass; }
    /// "Error <code>: (<message>)", followed by "[<class>]" when the error named an exception class.
    QString GetLastErrorCodeAndMsg() const;
    /// Raises EBaseMormotException with that text when there is a last error.
    void RaiseLastErrorIfAny() const;
    /// Shows that text in the application's error box.
    void ShowLastErrorCodeAndMessage() const;

    // ---- remote records ------------------------------------------------------------------------
    bool TransactionBegin();
    bool Commit();
    bool Rollback();
    bool IsTransactionActive() const { return FTransactionActive; }
    /// "SELECT COUNT(ID) FROM <table>[ WHERE <where>]" on the server; -1 when no row comes back.
    /// Table and clause are program text, never user input.
    qint64 QueryRowCount(const QString& tableName, const QString& where = QString());
    static qint64 GenUID();

    qint64 BatchAddSingleRecord(TQzBaseRecord& rec, bool genIdBeforeSend);
    bool BatchUpdateSingleRecord(TQzBaseRecord& rec, const QString& fieldsCsv,
                                 bool doNotUpdateAutoComputedFields = false);
    bool BatchDeleteSingleRecord(const TQzBaseRecord& rec);
    bool BatchDeleteMultipleRecords(const TRecordDef& def, const QList<qint64>& ids);
    /// Deletes the rows of `ids` of the table in one batch call; true when the server answered it
    /// (a row that was gone already does not fail it). No ids: nothing is sent, true.
    bool BatchSendDeletes(const TRecordDef& def, const QList<qint64>& ids);

    // ---- the pending batch: writes queued here and sent together ----------------------------------
    /// Queues the deletion of row `id` of the table.
    void BatchDelete(const TRecordDef& def, qint64 id);
    /// The number of writes queued.
    int BatchCount() const;
    /// Sends what is queued, one call per table in the order the tables were first queued, and
    /// empties the queue; true when every call was answered. An empty queue sends nothing: true.
    bool BatchSend();

    bool ReadStringOption(const QString& key, QString& value);
    /// True value exactly when the stored text is the integer 1.
    bool ReadBoolOption(const QString& key, bool& value);
    bool ContainsOption(const QString& key);
    /// Always adds a new row (a new id, the key and the value); true when the add answered an id.
    bool SaveStringOption(const QString& key, const QString& value);
    bool SaveIntegerOption(const QString& key, qint64 value);
    bool SaveBoolOption(const QString& key, bool value);

private:
    struct TLastLogin;
    static TLastLogin& LastLogin();
    /// The remembered address and login, read under their lock.
    static TLastLogin LastLoginCopy();
    /// Parses an address into server, port, https and root; false when it is no http(s) address.
    static bool ParseUri(const QString& uri, QString& server, int& port, bool& https, QString& root);
    static void RememberUri(const QString& uri);
    static void RememberLogin(const QString& userName, const QString& password);
    template <class TClient>
    static std::unique_ptr<TClient>& PoolSlot();

    bool SendBatch(const QString& table, const nlohmann::json& items, nlohmann::json& results);
    bool RetrieveOption(const QString& key, nlohmann::json& row);
    void SetLastError(int code, const QString& message, const QString& className = QString());
    void ClearLastError();

    QString FServer;
    int FPort = 0;
    bool FHttps = false;
    QString FRoot;
    QString FSession;
    int FConnectTimeoutMs = 10000;
    int FTransferTimeoutMs = 30000;
    bool FTransactionActive = false;
    int FLastErrorCode = 0;
    QString FLastErrorMsg;
    QString FLastErrorClass;
    /// The pending batch: per table (in first-queued order) the ids whose rows go.
    std::vector<std::pair<const TRecordDef*, QList<qint64>>> FPendingDeletes;
};

// ---- templates ------------------------------------------------------------------------------------

struct TQzSqlHttpClient::TLastLogin
{
    QString Uri;
    QString UserName;
    QString Password;
    bool HasUri = false;
};

template <class TClient>
std::unique_ptr<TClient> TQzSqlHttpClient::CreateClientInstance(const QString& server, int port, bool https,
                                                                QString root)
{
    if (root.isEmpty())
        root = TClient::GetServerRootFolder();
    if (root.isEmpty())
        throw EAppBaseException(QStringLiteral("GetServerRootFolder must return a non-empty value!"));
    return std::make_unique<TClient>(server, port, https, root);
}

template <class TClient>
std::unique_ptr<TClient> TQzSqlHttpClient::CreateClientInstanceFromUri(const QString& uri, const QString& userName,
                                                                       const QString& password)
{
    QString server, root;
    int port = 0;
    bool https = false;
    if (!ParseUri(uri, server, port, https, root))
        return nullptr;
    std::unique_ptr<TClient> client = CreateClientInstance<TClient>(server, port, https, root);
    if (!userName.isEmpty() && !password.isEmpty()) {
        if (!client->SetUser(userName, password))
            return nullptr;
        RememberLogin(userName, password);
    }
    RememberUri(uri);
    return client;
}

template <class TClient>
std::unique_ptr<TClient> TQzSqlHttpClient::RequireClientInstanceFromUri(const QString& uri, const QString& userName,
                                                                        const QString& password)
{
    std::unique_ptr<TClient> client = CreateClientInstanceFromUri<TClient>(uri, userName, password);
    if (!client)
        throw EMormotConnectionFailed(ConnectionFailedMessage());
    return client;
}

template <class TClient>
std::unique_ptr<TClient> TQzSqlHttpClient::TryCreateClientInstanceFromLastLogin()
{
    const TLastLogin last = LastLoginCopy(); // another thread may log in meanwhile
    if (!last.HasUri)
        return nullptr;
    return CreateClientInstanceFromUri<TClient>(last.Uri, last.UserName, last.Password);
}

template <class TClient>
std::unique_ptr<TClient>& TQzSqlHttpClient::PoolSlot()
{
    thread_local std::unique_ptr<TClient> slot;
    return slot;
}

template <class TClient>
std::unique_ptr<TClient> TQzSqlHttpClient::AllocFromPool()
{
    std::unique_ptr<TClient>& slot = PoolSlot<TClient>();
    if (slot)
        return std::move(slot);
    return TryCreateClientInstanceFromLastLogin<TClient>();
}

template <class TClient>
void TQzSqlHttpClient::ReturnToPool(std::unique_ptr<TClient> client)
{
    std::unique_ptr<TClient>& slot = PoolSlot<TClient>();
    if (client && !slot)
        slot = std::move(client);
}
