/*
 * Posts JSON requests to a REST server through libcurl and turns the answers into record ids, row
 * counts and option values. The record, transaction and option methods build a request and end in
 * CallService, which keeps the last error and hands back an object only for a 2xx status; batched
 * writes pass through SendBatch on the way. HttpGet stands apart: it needs no client, sends no
 * session and reports only through its result. The remembered address and login are shared by the
 * whole process behind one mutex. Session, last error and queued deletes belong to one client and
 * have no lock, so threads must not use the same client at once.
 */
#include "data/rest/QzSqlHttpClient.h"

#include "foundation/QzFileUtils.h"
#include "data/QzSQLRestServerDB.h"

#include "foundation/QzAppHooks.h"
#include "foundation/QzUtils.h"

#include <QLoggingCategory>
#include <QUrl>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <utility>

Q_LOGGING_CATEGORY(lcRest, "quire.data.rest")

using nlohmann::json;

namespace {

// Guards the value behind LastLogin(). The mutex is not recursive, so code holding it must not
// call LastLoginCopy or the Remember functions. Being a function-local static, it is created on
// first use, whatever the order of static initialisation.
std::mutex& LastLoginLock()
{
    static std::mutex lock;
    return lock;
}

// curl_global_init must run before the first transfer and may not race with itself; call_once
// gives both, so the constructor and HttpGet can each call this freely.
void EnsureCurlInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

/// Where an answer's body goes: at most Limit bytes; more ends the transfer.
struct TBodySink
{
    // Borrowed: the buffer must outlive the transfer. Its current size also serves as the count of
    // bytes received so far.
    QByteArray* Body = nullptr;
    qsizetype Limit = 0;
    // Set by AppendBody and not cleared there, so a sink used for a second attempt has to be reset
    // first.
    bool Overflow = false;
};

// libcurl's write callback, called once per chunk. The chunk is compared with the room left, so
// the body never passes Limit: with 4,194,304 allowed and 4,194,000 held, 304 more bytes fit and
// 305 are refused whole.
size_t AppendBody(char* data, size_t size, size_t count, void* target)
{
    auto* sink = static_cast<TBodySink*>(target);
    const size_t n = size * count;
    if (qsizetype(n) > sink->Limit - sink->Body->size()) {
        sink->Overflow = true;
        return 0; // a short count makes libcurl stop the transfer
    }
    sink->Body->append(data, qsizetype(n));
    return n;
}

/// Applies the answer's size limit to a transfer (also refusing a longer announced size at once).
void LimitAnswer(CURL* curl, TBodySink& sink)
{
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(sink.Limit));
}

// A transfer stopped by AppendBody ends with libcurl's general write error, which does not name
// the cause; the flag does. The result code covers the case where libcurl itself refused the
// announced size before any body came.
bool IsOversized(CURLcode rc, const TBodySink& sink)
{
    return sink.Overflow || rc == CURLE_FILESIZE_EXCEEDED;
}

/// libcurl's progress call, also made while nothing arrives: non-zero breaks the transfer off.
int AbortWhenAsked(void* abort, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(abort)->load() ? 1 : 0;
}

// Empty text for a value that is not a JSON string. Testing first matters because
// get<std::string>() throws on another type.
QString JsonText(const json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

/// A column value as it travels: integers, floats, texts or null.
json VariantToJson(const QVariant& v)
{
    // An invalid variant becomes JSON null. A bool has no case of its own and goes through the
    // integer branch, so true travels as 1.
    switch (v.typeId()) {
    case QMetaType::UnknownType: return nullptr;
    case QMetaType::Double:
    case QMetaType::Float: return v.toDouble();
    case QMetaType::QString:
    case QMetaType::QByteArray: return v.toString().toStdString();
    default:
        if (v.canConvert<qint64>())
            return v.toLongLong();
        return v.toString().toStdString();
    }
}

// The column names as an array, which keeps their order; the object built by FieldValues sorts its
// keys by name.
json FieldNames(const std::vector<const TFieldDef*>& fields)
{
    json names = json::array();
    for (const TFieldDef* f : fields)
        names.push_back(f->Name.toStdString());
    return names;
}

json FieldValues(const TQzBaseRecord& rec, const std::vector<const TFieldDef*>& fields)
{
    json values = json::object();
    for (const TFieldDef* f : fields)
        values[f->Name.toStdString()] = VariantToJson(f->Get(rec));
    return values;
}

} // namespace

// Only stores the target; nothing is sent until the first call. The root is used as given, so it
// should carry no slashes at its ends: CallService adds its own.
TQzSqlHttpClient::TQzSqlHttpClient(const QString& server, int port, bool https, const QString& root)
    : FServer(server), FPort(port), FHttps(https), FRoot(root)
{
    EnsureCurlInit();
}

TQzSqlHttpClient::~TQzSqlHttpClient() = default;

// The caller must hold LastLoginLock() for as long as it uses the reference.
TQzSqlHttpClient::TLastLogin& TQzSqlHttpClient::LastLogin()
{
    static TLastLogin last;
    return last;
}

// The copy is made before the guard is released, so the caller gets address, name and password
// from one moment and can then connect without holding the lock.
TQzSqlHttpClient::TLastLogin TQzSqlHttpClient::LastLoginCopy()
{
    std::lock_guard guard(LastLoginLock());
    return LastLogin();
}

// The output values are written only once the scheme and host have been accepted, so a false
// answer leaves them untouched.
bool TQzSqlHttpClient::ParseUri(const QString& uri, QString& server, int& port, bool& https, QString& root)
{
    const QUrl url(uri.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    https = scheme == QLatin1String("https");
    server = url.host();
    port = url.port(https ? 443 : 80);
    root = url.path();
    // Leading slashes go because CallService puts one before the root: "//api" becomes "api". An
    // address without a path leaves the root empty, and CreateClientInstance then falls back on
    // the class's own root.
    while (root.startsWith(u'/'))
        root.remove(0, 1);
    root = QzFileUtils::RemoveTrailingPathDelimiters(root);
    return true;
}

// HasUri is what allows TryCreateClientInstanceFromLastLogin to build a client later; it is set
// together with the address under one lock.
void TQzSqlHttpClient::RememberUri(const QString& uri)
{
    std::lock_guard guard(LastLoginLock());
    LastLogin().Uri = uri;
    LastLogin().HasUri = true;
}

void TQzSqlHttpClient::RememberLogin(const QString& userName, const QString& password)
{
    std::lock_guard guard(LastLoginLock());
    LastLogin().UserName = userName;
    LastLogin().Password = password;
}

// After this HasUri is false again, so AllocFromPool on an empty slot answers nullptr until a new
// address is remembered. The lock covers only the shared login; the pool slot is thread-local and
// needs none.
void TQzSqlHttpClient::FinalizeClientState()
{
    {
        std::lock_guard guard(LastLoginLock());
        LastLogin() = TLastLogin();
    }
    PoolSlot<TQzSqlHttpClient>().reset();
}

QString TQzSqlHttpClient::GetServerFullUrl() const
{
    return QStringLiteral("http") + (FHttps ? QStringLiteral("s") : QString()) + QStringLiteral("://") + FServer + u':'
        + QString::number(FPort);
}

// The floor of 1 ms matters: libcurl reads 0 as its own long default for connecting and as no
// limit at all for the transfer.
void TQzSqlHttpClient::SetTimeouts(int connectMs, int transferMs)
{
    FConnectTimeoutMs = qMax(1, connectMs);
    FTransferTimeoutMs = qMax(1, transferMs);
}

// The old session is dropped first, so the login request carries no Authorization header and a
// failed login leaves the client logged out.
bool TQzSqlHttpClient::SetUser(const QString& userName, const QString& password)
{
    FSession.clear();
    json answer;
    if (!CallService(QStringLiteral("auth"), QStringLiteral("login"),
                     json{{"user", userName.toStdString()}, {"password", password.toStdString()}}, answer))
        return false;
    const QString session = answer.contains("session") ? JsonText(answer["session"]) : QString();
    // A 2xx answer with a missing, empty or non-text session still counts as a failed login. It is
    // recorded as 401, although that was not the HTTP status.
    if (session.isEmpty()) {
        SetLastError(401, QStringLiteral("The server gave no session"));
        return false;
    }
    FSession = session;
    return true;
}

// The last error is cleared on entry, so it describes the latest call only. On failure the answer
// is left as an empty object, which callers can inspect without a type check.
bool TQzSqlHttpClient::CallService(const QString& service, const QString& method, const json& params, json& answer)
{
    ClearLastError();
    answer = json::object();
    // An IPv6 address goes in brackets on the wire (the full URL above keeps the bare name).
    const QString host = FServer.contains(u':') ? u'[' + FServer + u']' : FServer;
    const QString url = QStringLiteral("http") + (FHttps ? QStringLiteral("s") : QString()) + QStringLiteral("://")
        + host + u':' + QString::number(FPort) + u'/' + FRoot + u'/' + service + u'/' + method;
    const std::string urlText = url.toStdString();
    const std::string body = params.is_null() ? std::string("{}") : params.dump();
    const std::string auth = "Authorization: Bearer " + FSession.toStdString();

    QByteArray received;
    // The sink points at the local buffer above it, and both stay in place across the two
    // attempts.
    TBodySink sink{&received, MaxAnswerBytes()};
    long status = 0;
    CURLcode rc = CURLE_OK;
    char errBuf[CURL_ERROR_SIZE] = {0};
    // A call that timed out before its request went out is tried once more: a server busy for a moment
    // should not fail it. One whose request was sent is not: the server may have acted on it (a
    // report filed, a record added), and a second copy would do it twice.
    for (int attempt = 0; attempt < 2; ++attempt) {
        CURL* curl = curl_easy_init();
        if (!curl) {
            SetLastError(0, QStringLiteral("Could not start an HTTP transfer"));
            return false;
        }
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        headers = curl_slist_append(headers, "Accept: application/json");
        if (!FSession.isEmpty())
            headers = curl_slist_append(headers, auth.c_str());
        // Anything left by the first attempt must go, or its bytes would precede the second answer
        // and its error text could be reported for the wrong attempt.
        received.clear();
        sink.Overflow = false;
        errBuf[0] = 0;
        curl_easy_setopt(curl, CURLOPT_URL, urlText.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl does not copy the post data: body has to stay alive and unchanged until the
        // transfer ends. The explicit size on the next line saves it from looking for a
        // terminating zero.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        LimitAnswer(curl, sink);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errBuf);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(FConnectTimeoutMs));
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(FTransferTimeoutMs));
        // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program
        // with several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        // The star matches any host, so proxies set in the environment are bypassed as well.
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
        rc = curl_easy_perform(curl);
        if (rc == CURLE_OK)
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // Has to be read before the handle is cleaned up. Zero means no request byte went out, as
        // when connecting timed out; with the default limits two such attempts take about 20
        // seconds.
        long requestBytes = 0;
        curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &requestBytes);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        if (rc != CURLE_OPERATION_TIMEDOUT || requestBytes > 0)
            break;
    }

    // Comes before the general failure test, because an overflow also leaves rc different from
    // CURLE_OK and would otherwise be reported as a failed connection.
    if (IsOversized(rc, sink)) {
        qCWarning(lcRest).noquote() << "HTTP answer too large:" << url;
        SetLastError(0, OversizedAnswerMessage());
        return false;
    }
    if (rc != CURLE_OK) {
        const QString why = errBuf[0] ? QString::fromUtf8(errBuf) : QString::fromUtf8(curl_easy_strerror(rc));
        // The address only: the body may hold a password and the headers hold the session.
        qCWarning(lcRest).noquote() << "HTTP call failed:" << url << why;
        SetLastError(0, why, QStringLiteral("EMormotConnectionFailed"));
        return false;
    }

    // An empty body stays an empty object and so passes as a valid answer. Unparsable text becomes
    // null instead: under a 2xx status that fails the object test below, under another status it
    // merely means there is no error text to take over.
    json parsed = json::object();
    if (!received.trimmed().isEmpty()) {
        parsed = json::parse(received.constData(), received.constData() + received.size(), nullptr, false);
        if (parsed.is_discarded())
            parsed = json();
    }
    // Redirects are not followed for service calls, so a 302 also ends here as a failure, with the
    // text "HTTP status 302" when the body offers none.
    if (status < 200 || status > 299) {
        QString text, cls;
        if (parsed.is_object()) {
            if (parsed.contains("errorText"))
                text = JsonText(parsed["errorText"]);
            if (parsed.contains("errorClass"))
                cls = JsonText(parsed["errorClass"]);
        }
        if (text.isEmpty())
            text = QStringLiteral("HTTP status %1").arg(status);
        qCWarning(lcRest).noquote() << "HTTP call answered" << status << ":" << url;
        SetLastError(int(status), text, cls);
        return false;
    }
    if (!parsed.is_object()) {
        SetLastError(int(status), QStringLiteral("The server's answer is not a JSON object"));
        return false;
    }
    answer = std::move(parsed);
    return true;
}

TQzSqlHttpClient::TGetResult TQzSqlHttpClient::HttpGet(const QString& url, int connectMs, int transferMs,
                                                       const std::atomic<bool>* abort, bool followRedirects)
{
    // This function is static and may run before any client has been constructed.
    EnsureCurlInit();
    TGetResult result;
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        result.Error = QStringLiteral("Not an http or https address: %1").arg(url);
        return result;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.Error = QStringLiteral("Could not start an HTTP transfer");
        return result;
    }
    const std::string urlText = parsed.toString(QUrl::FullyEncoded).toStdString();
    char errBuf[CURL_ERROR_SIZE] = {0};
    TBodySink sink{&result.Body, MaxAnswerBytes()};
    curl_easy_setopt(curl, CURLOPT_URL, urlText.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    if (followRedirects) {
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
        // An address that began as https may only be redirected to https; one that began as http
        // may go to either.
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, scheme == QLatin1String("https") ? "https" : "http,https");
    }
    LimitAnswer(curl, sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errBuf);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(qMax(1, connectMs)));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(qMax(1, transferMs)));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    // libcurl makes no progress calls by default, so the callback works only with NOPROGRESS set
    // to 0. The const_cast merely fits libcurl's void pointer; AbortWhenAsked only reads the flag.
    // The flag must outlive the transfer.
    if (abort) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &AbortWhenAsked);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(abort));
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    const CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.Status);
        result.Transferred = true;
        // A status other than 200 still counts as transferred and keeps its body: a 404 gives
        // Transferred true, Status 404 and the error "HTTP status 404". Callers that want content
        // should check Status, not just Transferred.
        if (result.Status != 200)
            result.Error = QStringLiteral("HTTP status %1").arg(result.Status);
    } else {
        result.Error = IsOversized(rc, sink)
            ? OversizedAnswerMessage()
            : (errBuf[0] ? QString::fromUtf8(errBuf) : QString::fromUtf8(curl_easy_strerror(rc)));
        // A transfer that broke off may have delivered part of the body; dropping it keeps a
        // fragment from being taken for an answer.
        result.Body.clear();
        qCWarning(lcRest).noquote() << "HTTP GET failed:" << parsed.toString(QUrl::RemoveQuery) << result.Error;
    }
    curl_easy_cleanup(curl);
    return result;
}

// HasLastError tests the message alone, so an empty one is replaced; otherwise the failure would
// look like success.
void TQzSqlHttpClient::SetLastError(int code, const QString& message, const QString& className)
{
    FLastErrorCode = code;
    FLastErrorMsg = message.isEmpty() ? QStringLiteral("Unknown error") : message;
    FLastErrorClass = className;
}

void TQzSqlHttpClient::ClearLastError()
{
    FLastErrorCode = 0;
    FLastErrorMsg.clear();
    FLastErrorClass.clear();
}

QString TQzSqlHttpClient::GetLastErrorCodeAndMsg() const
{
    // The code is filled in before the message, so a percent sign with a digit inside the message
    // is not taken for a placeholder. A 404 without a class reads "Error 404: (HTTP status 404)".
    QString text = QStringLiteral("Error %1: (%2)").arg(FLastErrorCode).arg(FLastErrorMsg);
    if (!FLastErrorClass.isEmpty())
        text += QStringLiteral("[%1]").arg(FLastErrorClass);
    return text;
}

// The exception type is the base one whatever class the server named; that class appears only in
// the text, so handlers cannot catch by it.
void TQzSqlHttpClient::RaiseLastErrorIfAny() const
{
    if (HasLastError())
        throw EBaseMormotException(GetLastErrorCodeAndMsg());
}

void TQzSqlHttpClient::ShowLastErrorCodeAndMessage() const
{
    QzAppHooks::MsgBoxErr(GetLastErrorCodeAndMsg());
}

// ---- remote records ---------------------------------------------------------------------------------

bool TQzSqlHttpClient::TransactionBegin()
{
    json answer;
    // The flag is a local note of the server's consent: a refused or failed begin leaves it false.
    FTransactionActive =
        CallService(QStringLiteral("orm"), QStringLiteral("transaction"), json{{"action", "begin"}}, answer);
    return FTransactionActive;
}

bool TQzSqlHttpClient::Commit()
{
    json answer;
    const bool ok =
        CallService(QStringLiteral("orm"), QStringLiteral("transaction"), json{{"action", "commit"}}, answer);
    // Cleared whatever the outcome, so IsTransactionActive is false even after a failed commit;
    // the return value alone tells whether the server accepted it. Rollback does the same.
    FTransactionActive = false;
    return ok;
}

bool TQzSqlHttpClient::Rollback()
{
    json answer;
    const bool ok =
        CallService(QStringLiteral("orm"), QStringLiteral("transaction"), json{{"action", "rollback"}}, answer);
    FTransactionActive = false;
    return ok;
}

// A count of 0 is a valid result, so callers must test for a negative value to detect failure.
// After an answer of the wrong shape -1 comes back with no last error set.
qint64 TQzSqlHttpClient::QueryRowCount(const QString& tableName, const QString& where)
{
    QString sql = QStringLiteral("SELECT COUNT(ID) FROM %1").arg(tableName);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    json answer;
    if (!CallService(QStringLiteral("orm"), QStringLiteral("query"), json{{"sql", sql.toStdString()}}, answer))
        return -1;
    if (!answer.contains("rows") || !answer["rows"].is_array() || answer["rows"].empty())
        return -1;
    const json& row = answer["rows"][0];
    if (!row.is_array() || row.empty())
        return -1;
    const json& v = row[0];
    // The count is accepted in three forms: 12, 12.0 and "12" all give 12, while a text such as
    // "abc" gives -1.
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number())
        return qint64(v.get<double>());
    if (v.is_string()) {
        bool ok = false;
        const qint64 n = JsonText(v).toLongLong(&ok);
        return ok ? n : -1;
    }
    return -1;
}

qint64 TQzSqlHttpClient::GenUID()
{
    return TUIDUtils::Generate64BitUUIDAndCheckDuplicate(2000);
}

// Results are matched to items by position, so an answer of another length is refused as a whole.
// True means only that the server answered; whether each item succeeded is for the caller to read
// with ResultAt.
bool TQzSqlHttpClient::SendBatch(const QString& table, const json& items, json& results)
{
    json answer;
    if (!CallService(QStringLiteral("orm"), QStringLiteral("batch"),
                     json{{"table", table.toStdString()}, {"items", items}}, answer))
        return false;
    if (!answer.contains("results") || !answer["results"].is_array() || answer["results"].size() != items.size()) {
        SetLastError(0, QStringLiteral("The server's batch answer does not match the batch"));
        return false;
    }
    results = answer["results"];
    return true;
}

namespace {
// The index must be below results.size(), which SendBatch guarantees for the items sent. A result
// that is not a number counts as 0, the mark of a failed item.
qint64 ResultAt(const json& results, size_t i)
{
    return results[i].is_number() ? results[i].get<qint64>() : 0;
}

// One batch item per id, each deleting its row.
json DeleteItems(const QList<qint64>& ids)
{
    json items = json::array();
    for (qint64 id : ids)
        items.push_back(json{{"op", "delete"}, {"id", id}});
    return items;
}
} // namespace

// Returns the id the server answered, or 0. With no last error, 0 means the call went through but
// the item failed. An id generated here stays in the record even when sending fails.
qint64 TQzSqlHttpClient::BatchAddSingleRecord(TQzBaseRecord& rec, bool genIdBeforeSend)
{
    if (genIdBeforeSend && !rec.HasValidId())
        rec.ID = rec.GenerateID();
    const TRecordDef& def = rec.Def();
    const auto fields = def.FieldsFromCsv(QString());
    json item{{"op", "add"}, {"fields", FieldNames(fields)}, {"values", FieldValues(rec, fields)}};
    // Without a valid id the key is left out of the item, and the id in the answer is then written
    // back to the record.
    if (rec.HasValidId())
        item["id"] = rec.ID;
    json results;
    if (!SendBatch(def.TableName, json::array({item}), results))
        return 0;
    const qint64 id = ResultAt(results, 0);
    if (id > 0)
        rec.ID = id;
    return id;
}

// False covers both a failed call and an item the server answered with 0; only the first sets a
// last error.
bool TQzSqlHttpClient::BatchUpdateSingleRecord(TQzBaseRecord& rec, const QString& fieldsCsv,
                                               bool doNotUpdateAutoComputedFields)
{
    const auto fields = rec.Def().FieldsFromCsv(fieldsCsv);
    json item{{"op", "update"},
              {"id", rec.ID},
              {"fields", FieldNames(fields)},
              {"values", FieldValues(rec, fields)},
              {"setModTime", !doNotUpdateAutoComputedFields}};
    json results;
    return SendBatch(rec.Def().TableName, json::array({item}), results) && ResultAt(results, 0) > 0;
}

bool TQzSqlHttpClient::BatchDeleteSingleRecord(const TQzBaseRecord& rec)
{
    json results;
    return SendBatch(rec.Def().TableName, json::array({json{{"op", "delete"}, {"id", rec.ID}}}), results)
        && ResultAt(results, 0) > 0;
}

// Stricter than BatchSendDeletes: an empty list is false, and so is one failed row. Results of 1,
// 0, 1 give false although two rows were reported as deleted.
bool TQzSqlHttpClient::BatchDeleteMultipleRecords(const TRecordDef& def, const QList<qint64>& ids)
{
    if (ids.isEmpty())
        return false;
    json results;
    if (!SendBatch(def.TableName, DeleteItems(ids), results))
        return false;
    for (size_t i = 0; i < results.size(); ++i)
        if (ResultAt(results, i) <= 0)
            return false;
    return true;
}

bool TQzSqlHttpClient::BatchSendDeletes(const TRecordDef& def, const QList<qint64>& ids)
{
    if (ids.isEmpty())
        return true;
    json results;
    return SendBatch(def.TableName, DeleteItems(ids), results);
}

// Tables are told apart by the address of their definition, which is kept until BatchSend and so
// must live that long. Queueing 1 for A, 2 for B and 3 for A makes two entries, A with 1 and 3 and
// B with 2: a BatchCount of 3, sent in two calls.
void TQzSqlHttpClient::BatchDelete(const TRecordDef& def, qint64 id)
{
    for (auto& [table, ids] : FPendingDeletes)
        if (table == &def) {
            ids << id;
            return;
        }
    FPendingDeletes.emplace_back(&def, QList<qint64>{id});
}

int TQzSqlHttpClient::BatchCount() const
{
    int n = 0;
    for (const auto& entry : FPendingDeletes)
        n += int(entry.second.size());
    return n;
}

bool TQzSqlHttpClient::BatchSend()
{
    // Taken first: a failed call does not leave its writes to be sent again with the next batch.
    const auto pending = std::exchange(FPendingDeletes, {});
    bool ok = true;
    // The call stands before "&& ok" so that a failure for one table does not skip the rest. As
    // each call clears the last error, after several tables it describes only the final one.
    for (const auto& [table, ids] : pending)
        ok = BatchSendDeletes(*table, ids) && ok;
    return ok;
}

// False means either a failed call or no such row; HasLastError tells them apart. The key is bound
// as a parameter and never becomes part of the clause text.
bool TQzSqlHttpClient::RetrieveOption(const QString& key, json& row)
{
    json answer;
    const json params{{"table", TSQLQzOptionRecord::RecordDef().TableName.toStdString()},
                      {"where", "OptionId=?"},
                      {"params", json::array({key.toStdString()})},
                      {"fields", json::array({"OptionValue"})}};
    if (!CallService(QStringLiteral("orm"), QStringLiteral("retrieve"), params, answer))
        return false;
    if (!answer.contains("row") || !answer["row"].is_object())
        return false;
    row = answer["row"];
    return true;
}

// The value is left alone when the answer is false. A row that exists but holds null or another
// type gives an empty text and true; the number 42 gives "42".
bool TQzSqlHttpClient::ReadStringOption(const QString& key, QString& value)
{
    json row;
    if (!RetrieveOption(key, row))
        return false;
    if (row.contains("OptionValue") && row["OptionValue"].is_string())
        value = JsonText(row["OptionValue"]);
    else if (row.contains("OptionValue") && row["OptionValue"].is_number_integer())
        value = QString::number(row["OptionValue"].get<qint64>());
    else
        value.clear();
    return true;
}

bool TQzSqlHttpClient::ReadBoolOption(const QString& key, bool& value)
{
    QString text;
    if (!ReadStringOption(key, text))
        return false;
    bool ok = false;
    // The conversion runs first and sets ok, which is then read. " 1 " is true; "0", "2", "true"
    // and an empty text are false, and the method still returns true because the option was found.
    value = text.trimmed().toLongLong(&ok) == 1 && ok;
    return true;
}

// Also false when the call itself failed, so false alone does not prove that the option is absent.
bool TQzSqlHttpClient::ContainsOption(const QString& key)
{
    json row;
    return RetrieveOption(key, row);
}

// The id is set here, so the add is told not to generate one.
bool TQzSqlHttpClient::SaveStringOption(const QString& key, const QString& value)
{
    TSQLQzOptionRecord rec;
    rec.ID = GenUID();
    rec.OptionId = key;
    rec.OptionValue = value;
    return BatchAddSingleRecord(rec, false) > 0;
}

bool TQzSqlHttpClient::SaveIntegerOption(const QString& key, qint64 value)
{
    return SaveStringOption(key, QString::number(value));
}

// Stored as "1" or "0", the form ReadBoolOption understands.
bool TQzSqlHttpClient::SaveBoolOption(const QString& key, bool value)
{
    return SaveStringOption(key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
