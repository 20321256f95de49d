// The REST client against a real HTTP server on 127.0.0.1 (cpp-httplib) that speaks the client's wire
// format over a real SQLite file, plus servers that fail: one answering 500, one that never answers,
// and a port where nobody listens.

#include "DataTestUtils.h"
#include "TestRecords.h"
#include "TestUtils.h"
#include "data/rest/QzSqlHttpClient.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

using nlohmann::json;

namespace {

// get<std::string>() throws when the value is not a JSON string, so callers pass only values they
// expect to be text; the bytes are read as UTF-8.
QString Str(const json& v)
{
    return QString::fromStdString(v.get<std::string>());
}

// The order of the tests matters: is_number() is also true for integers, so the integer test comes
// first and 7 stays a qint64 while 7.5 becomes a double. Booleans turn into 0 or 1, and whatever
// is left must be a string, or Str throws.
QVariant ToVariant(const json& v)
{
    if (v.is_null())
        return QVariant();
    if (v.is_number_integer())
        return QVariant(v.get<qint64>());
    if (v.is_number())
        return QVariant(v.get<double>());
    if (v.is_boolean())
        return QVariant(qint64(v.get<bool>()));
    return QVariant(Str(v));
}

// The reverse of ToVariant for column values. Null and invalid both become JSON null; text and
// doubles keep their type; everything else goes through toLongLong, so a bool arrives as 0 or 1
// and a type with no integer form as 0.
json FromVariant(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return nullptr;
    if (v.typeId() == QMetaType::QString)
        return v.toString().toStdString();
    if (v.typeId() == QMetaType::Double)
        return v.toDouble();
    return v.toLongLong();
}

/// A server of the client's wire format over one SQLite file; users "writer" / "hashed-secret".
class TRestStub
{
public:
    // Normal serves requests, Fail500 answers each one with the same error body, and Silent holds
    // a request without answering until the destructor sets FRelease.
    enum class TMode { Normal, Fail500, Silent };

    // The database is opened and its tables exist before the server thread starts, so a handler
    // cannot run against a half-prepared FDb.
    explicit TRestStub(const QString& dbFile, TMode mode = TMode::Normal, const char* host = "127.0.0.1")
        : FDb(TestModel()), FMode(mode), FHost(QString::fromLatin1(host))
    {
        FDb.Open(dbFile);
        FDb.CreateMissingTablesAndIndexes();
        // The two capture groups are the service and the method: /api/orm/query gives "orm" and
        // "query".
        FServer.Post(R"(/api/(\w+)/(\w+))",
                     [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
        // Binding is separate from listening so that the chosen port is known before the thread
        // starts. On failure the port is not positive, no thread is started, and Listening() tells
        // the test so.
        FPort = FServer.bind_to_any_port(host);
        if (FPort <= 0)
            return;
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        // listen_after_bind() runs on the other thread, so the constructor waits until the loop
        // reports that it is running, or the wait gives up.
        QuireTest::waitUntil([this] { return FServer.is_running(); }, 10000);
    }
    ~TRestStub()
    {
        // FRelease must be set before the join: a Silent handler loops until it sees the flag, and
        // the listening thread cannot end while a handler is still running.
        FRelease = true;
        FServer.stop();
        if (FThread.joinable())
            FThread.join();
    }
    bool Listening() const { return FPort > 0; }
    QString Uri() const
    {
        const QString host = FHost.contains(u':') ? u'[' + FHost + u']' : FHost;
        return QStringLiteral("http://%1:%2/api").arg(host).arg(FPort);
    }
    // Lets a test look at the stored rows directly, without going through the client it is testing
    // and without raising Calls.
    TQzSQLRestServerDB& Db() { return FDb; }
    // Counts requests that reach Handle, in every mode. It is atomic because the server's threads
    // raise it while the test's thread reads it.
    std::atomic<int> Calls{0};
    // Returns a copy made under the lock, since the next request may overwrite the string on a
    // server thread.
    std::string LastAuth() const
    {
        std::lock_guard guard(FSeenLock);
        return FLastAuth;
    }
    std::string LastBody() const
    {
        std::lock_guard guard(FSeenLock);
        return FLastBody;
    }

private:
    // Returns void so that Handle can write "return Answer(...)" and leave in the same statement.
    void Answer(httplib::Response& res, int status, const json& body)
    {
        res.status = status;
        res.set_content(body.dump(), "application/json");
    }

    // Each request is counted and recorded first, then the failing modes take their exit, and only
    // then is it dispatched by service and method. Requests that end in an error are therefore
    // visible through Calls, LastAuth and LastBody too.
    void Handle(const httplib::Request& req, httplib::Response& res)
    {
        ++Calls;
        {
            // The lock covers only the two copies. If it were held through the Silent wait below,
            // LastAuth() and LastBody() would block for as long as the request is held.
            std::lock_guard guard(FSeenLock);
            FLastAuth = req.get_header_value("Authorization");
            FLastBody = req.body;
        }
        if (FMode == TMode::Fail500)
            return Answer(
                res, 500,
                json{{"errorCode", 500}, {"errorText", "Database is locked"}, {"errorClass", "ESQLite3Exception"}});
        if (FMode == TMode::Silent) {
            // Polls every 20 ms and then returns without filling in an answer; this happens only
            // once the stub is being destroyed.
            while (!FRelease)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return;
        }
        const std::string service = req.matches[1], method = req.matches[2];
        // The last argument turns exceptions off, so a body that is not JSON gives a discarded
        // value instead of throwing here.
        const json in = json::parse(req.body, nullptr, false);
        if (service == "auth" && method == "login") {
            // A missing key reads as "", which fails the comparison just like a wrong name or
            // password.
            if (in.value("user", "") == "writer" && in.value("password", "") == "hashed-secret")
                return Answer(res, 200, json{{"session", "s-1"}});
            return Answer(res, 403, json{{"errorText", "Authentication failed"}});
        }
        if (service != "orm")
            return Answer(res, 404, json{{"errorText", "No such service"}});
        if (method == "query") {
            json rows = json::array();
            // Runs the client's SQL text as it came, with no bound parameters. Each row becomes an
            // array in column order, so a count of three is answered as {"rows":[[3]]}.
            FDb.Query(Str(in["sql"]), {}, [&](const QVariantList& row) {
                json r = json::array();
                for (const QVariant& v : row)
                    r.push_back(FromVariant(v));
                rows.push_back(r);
                return true;
            });
            return Answer(res, 200, json{{"rows", rows}});
        }
        const TRecordDef* def = FDb.Model().Find(in.contains("table") ? Str(in["table"]) : QString());
        if (!def)
            return Answer(res, 400, json{{"errorText", "No such table"}});
        if (method == "retrieve") {
            // The factory makes an empty record of the table's own type, which RetrieveWhere then
            // fills.
            std::unique_ptr<TQzBaseRecord> rec = def->Factory();
            QVariantList params;
            for (const json& p : in["params"])
                params << ToVariant(p);
            // No matching row is not an error: the answer is 200 with an object that has no "row"
            // key.
            if (!FDb.RetrieveWhere(*rec, Str(in["where"]), params))
                return Answer(res, 200, json::object());
            json row = json::object();
            // Only the fields the client asked for are returned, keyed by name.
            for (const json& f : in["fields"])
                row[f.get<std::string>()] = FromVariant(rec->GetFieldValue(Str(f)));
            return Answer(res, 200, json{{"row", row}});
        }
        // Answers one result per item, in the order of the items: the value AddSingleRecordToDb
        // returns for an add, and 1 or 0 for an update or delete. No transaction is opened around
        // the loop, so a 0 for one item does not undo or stop the others.
        if (method == "batch") {
            json results = json::array();
            for (const json& item : in["items"]) {
                std::unique_ptr<TQzBaseRecord> rec = def->Factory();
                // An item without an id leaves it at 0, which is how an add without a client-made
                // id arrives.
                rec->ID = item.value("id", qint64(0));
                const std::string op = item.value("op", "");
                if (op == "delete") {
                    results.push_back(FDb.DeleteSingleRecord(*def, rec->ID) ? 1 : 0);
                    continue;
                }
                // Collects the columns the item carries. An update passes them on as a
                // comma-joined list, so a column that was not sent keeps its stored value even
                // though rec holds a default for it.
                QStringList names;
                for (const json& f : item["fields"]) {
                    names << Str(f);
                    rec->SetFieldValue(Str(f), ToVariant(item["values"][f.get<std::string>()]));
                }
                // Any operation other than "delete" and "add" is carried out as an update.
                if (op == "add")
                    results.push_back(FDb.AddSingleRecordToDb(*rec));
                else
                    results.push_back(FDb.UpdateSingleRecord(*rec, names.join(u',')) ? 1 : 0);
            }
            return Answer(res, 200, json{{"results", results}});
        }
        return Answer(res, 404, json{{"errorText", "No such method"}});
    }

    TQzSQLRestServerDB FDb;
    // Set by the constructor and not changed afterwards, so the handler reads it without a lock.
    TMode FMode;
    QString FHost;
    httplib::Server FServer;
    int FPort = 0;
    std::thread FThread;
    // Written by the destructor and read by waiting handlers on server threads, hence atomic.
    std::atomic<bool> FRelease{false};
    // Guards the two strings below; mutable so that the const getters can lock it.
    mutable std::mutex FSeenLock;
    std::string FLastAuth; // what the last request carried (written on the server's thread)
    std::string FLastBody;
};

/// A loopback port that was free a moment ago: bound without listening, then closed.
int FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system to choose a free port; getsockname() below writes the chosen one back
    // into addr.
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    // getsockname() is reached only if bind() succeeded, so ok means that addr holds a real port.
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    ::close(fd);
    // The port is in network byte order and needs ntohs(). If no port could be obtained, port 1 is
    // returned in its place.
    return ok ? ntohs(addr.sin_port) : 1;
}

// The remembered login and the client pool are static state of TQzSqlHttpClient, so they are
// cleared before and after each test; otherwise one test's login would show up in the next. Stubs
// are locals of the test bodies and are gone before Dir is destroyed.
class QzSqlHttpClientTest : public ::testing::Test
{
protected:
    void SetUp() override { TQzSqlHttpClient::FinalizeClientState(); }
    void TearDown() override { TQzSqlHttpClient::FinalizeClientState(); }
    QuireTest::TempDir Dir;
};

/// A client with a root of its own, as the issue-report client has.
class TRootedClient : public TQzSqlHttpClient
{
public:
    using TQzSqlHttpClient::TQzSqlHttpClient;
    // Hides the base class's static function of the same name. It takes effect only where the
    // class is named as the template argument, as in CreateClientInstanceFromUri<TRootedClient>.
    static QString GetServerRootFolder() { return QStringLiteral("service"); }
};

} // namespace

TEST_F(QzSqlHttpClientTest, AddressesBecomeClientsOrNothing)
{
    struct TCase
    {
        const char* Uri;
        bool Valid;
        const char* FullUrl;
        const char* Root;
    };
    // The valid rows pin these rules: a missing port becomes 443 for https and 80 for http, the
    // scheme may be in capitals, a trailing slash and the query are cut from the root, and user
    // info and IPv6 brackets are dropped. The invalid ones cover another scheme, plain text, a
    // port that is not a number, a missing host and an empty address.
    const TCase cases[] = {
        {"https://updates.example.org/api", true, "https://updates.example.org:443", "api"},
        {"HTTPS://updates.example.org:8443/api/v2/?x=1", true, "https://updates.example.org:8443", "api/v2"},
        {"http://127.0.0.1/api", true, "http://127.0.0.1:80", "api"},
        {"http://[::1]:9000/root", true, "http://::1:9000", "root"},
        {"http://user:pw@host.example/api", true, "http://host.example:80", "api"},
        {"ftp://host.example/api", false, "", ""},
        {"not an address", false, "", ""},
        {"http://host.example:port/api", false, "", ""},
        {"http:///api", false, "", ""},
        {"", false, "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Uri);
        // No user name is given, so no login is attempted and the hosts need not exist.
        auto client = TQzSqlHttpClient::CreateClientInstanceFromUri(QString::fromUtf8(c.Uri));
        ASSERT_EQ(client != nullptr, c.Valid);
        // The same bad address gives null from the Create function and an exception from the
        // Require function.
        if (!client) {
            EXPECT_THROW(TQzSqlHttpClient::RequireClientInstanceFromUri(QString::fromUtf8(c.Uri)),
                         EMormotConnectionFailed);
            continue;
        }
        EXPECT_EQ(client->GetServerFullUrl(), QString::fromUtf8(c.FullUrl));
        EXPECT_EQ(client->Root(), QString::fromUtf8(c.Root));
    }
    // Written as try/catch rather than EXPECT_THROW so that the message can be checked; FAIL()
    // covers the case where nothing is thrown.
    try {
        TQzSqlHttpClient::RequireClientInstanceFromUri(QStringLiteral("gopher://x"));
        FAIL();
    } catch (const EMormotConnectionFailed& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Failed connecting to the server!"));
    }
    // No path: the class's own root, and none at all raises.
    try {
        TQzSqlHttpClient::CreateClientInstanceFromUri(QStringLiteral("http://host.example:81"));
        FAIL();
    } catch (const EAppBaseException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("GetServerRootFolder must return a non-empty value!"));
    }
    auto rooted = TQzSqlHttpClient::CreateClientInstanceFromUri<TRootedClient>(QStringLiteral("http://host.example"));
    ASSERT_TRUE(rooted);
    EXPECT_EQ(rooted->Root(), QStringLiteral("service"));
}

TEST_F(QzSqlHttpClientTest, LoginIsRememberedOnlyWhenItSucceeds)
{
    TRestStub stub(Dir.file(QStringLiteral("srv.db")));
    EXPECT_FALSE(TQzSqlHttpClient::AllocFromPool()); // nothing created from an address yet

    auto client = TQzSqlHttpClient::CreateClientInstanceFromUri(stub.Uri(), QStringLiteral("writer"),
                                                                QStringLiteral("hashed-secret"));
    ASSERT_TRUE(client);
    EXPECT_TRUE(client->IsLoggedIn());
    // An empty table counts 0; a failed call would give -1.
    EXPECT_EQ(client->QueryRowCount(QStringLiteral("TestThing")), 0);
    // The stub's login answer carries the session "s-1", and the query after it must send that as
    // a bearer token.
    EXPECT_EQ(stub.LastAuth(), "Bearer s-1");

    // A refused login gives nothing and keeps the earlier login.
    EXPECT_FALSE(
        TQzSqlHttpClient::CreateClientInstanceFromUri(stub.Uri(), QStringLiteral("writer"), QStringLiteral("wrong")));
    auto again = TQzSqlHttpClient::TryCreateClientInstanceFromLastLogin();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->IsLoggedIn());
    // The refused attempt sent "wrong", so finding the right password in the latest body shows
    // that the client was made by logging in again with the remembered credentials.
    EXPECT_NE(stub.LastBody().find("hashed-secret"), std::string::npos);

    // The pool: a parked client comes back to its thread; another thread gets its own.
    TQzSqlHttpClient* parked = again.get();
    TQzSqlHttpClient::ReturnToPool(std::move(again));
    auto fromPool = TQzSqlHttpClient::AllocFromPool();
    EXPECT_EQ(fromPool.get(), parked);
    TQzSqlHttpClient* other = nullptr;
    // The join comes before other is read, so no lock is needed. other may point to a destroyed
    // client by then, but only its address is compared, and fromPool still holds the parked
    // client, so that address cannot have been reused.
    std::thread([&] {
        auto c = TQzSqlHttpClient::AllocFromPool();
        other = c.get();
        EXPECT_TRUE(c && c->IsLoggedIn());
    }).join();
    EXPECT_NE(other, parked);
}

TEST_F(QzSqlHttpClientTest, RecordOperationsRoundTrip)
{
    TRestStub stub(Dir.file(QStringLiteral("srv.db")));
    auto client = TQzSqlHttpClient::CreateClientInstanceFromUri(stub.Uri());
    ASSERT_TRUE(client);

    // One-row batch adds, with and without a client-made id.
    TSQLTestThing a, b, c;
    a.Name = QStringLiteral("alpha");
    a.Big = 7;
    b.Name = QStringLiteral("beta");
    // Quotes and a letter outside ASCII must survive JSON escaping and UTF-8 in both directions.
    c.Name = QStringLiteral("gamma \"quoted\" ü");
    // Each add must leave the new id in its record, with either flag: the later steps find the
    // rows through a.ID, b.ID and c.ID.
    EXPECT_GT(client->BatchAddSingleRecord(a, true), 0);
    EXPECT_GT(client->BatchAddSingleRecord(b, false), 0);
    EXPECT_GT(client->BatchAddSingleRecord(c, true), 0);
    EXPECT_FALSE(client->HasLastError());
    EXPECT_EQ(client->QueryRowCount(QStringLiteral("TestThing")), 3);
    EXPECT_EQ(client->QueryRowCount(QStringLiteral("TestThing"), QStringLiteral("Big=7")), 1);

    TSQLTestThing check;
    // Reads from the server's database directly, so a mistake the client made both when writing
    // and when reading could not hide itself.
    ASSERT_TRUE(stub.Db().Retrieve(c.ID, check));
    EXPECT_EQ(check.Name, c.Name);

    a.Name = QStringLiteral("alpha2");
    // Changed in memory but left out of the update's column list, so the stored value must stay 7.
    a.Big = 99;
    EXPECT_TRUE(client->BatchUpdateSingleRecord(a, QStringLiteral("Name")));
    ASSERT_TRUE(stub.Db().Retrieve(a.ID, check));
    EXPECT_EQ(check.Name, QStringLiteral("alpha2"));
    EXPECT_EQ(check.Big, 7); // only the listed column travelled

    EXPECT_TRUE(client->BatchDeleteSingleRecord(b));
    // The call itself succeeds, but the stub answers 0 for a row that is not there, and the client
    // reports that as false.
    EXPECT_FALSE(client->BatchDeleteSingleRecord(b)); // gone already
    EXPECT_TRUE(client->BatchDeleteMultipleRecords(TSQLTestThing::RecordDef(), {a.ID, c.ID}));
    // An empty list is reported as false, not as a deletion that had nothing to do.
    EXPECT_FALSE(client->BatchDeleteMultipleRecords(TSQLTestThing::RecordDef(), {}));
    EXPECT_EQ(client->QueryRowCount(QStringLiteral("TestThing")), 0);

    // Options: a save always adds; reads see the stored text.
    QString text;
    // Starts as true, so reading false below proves that the variable was written.
    bool flag = true;
    EXPECT_FALSE(client->ContainsOption(QStringLiteral("k")));
    EXPECT_FALSE(client->ReadStringOption(QStringLiteral("k"), text));
    EXPECT_TRUE(client->SaveStringOption(QStringLiteral("k"), QStringLiteral("v1")));
    EXPECT_TRUE(client->ContainsOption(QStringLiteral("k")));
    EXPECT_TRUE(client->ReadStringOption(QStringLiteral("k"), text));
    EXPECT_EQ(text, QStringLiteral("v1"));
    EXPECT_TRUE(client->SaveBoolOption(QStringLiteral("b"), false));
    EXPECT_TRUE(client->ReadBoolOption(QStringLiteral("b"), flag));
    EXPECT_FALSE(flag);
    // An option saved as the integer 1 can be read back as a bool.
    EXPECT_TRUE(client->SaveIntegerOption(QStringLiteral("n"), 1));
    EXPECT_TRUE(client->ReadBoolOption(QStringLiteral("n"), flag));
    EXPECT_TRUE(flag);
    // The options table keeps its key unique, so a second add of a key fails on the server.
    EXPECT_FALSE(client->SaveStringOption(QStringLiteral("k"), QStringLiteral("v2")));
    // The keys k, b and n; the refused second add of k left no row.
    EXPECT_EQ(client->QueryRowCount(QStringLiteral("QzOptionRecord")), 3);
}

TEST_F(QzSqlHttpClientTest, ARecordQueuesItsDeletionOrDeletesItsPreparedRowsThroughTheClient)
{
    TRestStub stub(Dir.file(QStringLiteral("srv.db")));
    auto client = TQzSqlHttpClient::CreateClientInstanceFromUri(stub.Uri());
    ASSERT_TRUE(client);
    QList<qint64> ids;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        TSQLTestThing t;
        t.Name = QString::fromLatin1(name);
        ids << client->BatchAddSingleRecord(t, true);
        ASSERT_GT(ids.last(), 0);
    }
    // Each count is itself a request and raises stub.Calls, so the call counters below are read
    // after one count and compared before the next.
    const auto count = [&] { return client->QueryRowCount(QStringLiteral("TestThing")); };

    // Queued rows wait for the batch to be sent, and go in one call.
    TSQLTestThing one, two;
    // The id is all that a deletion needs; the other fields stay unset.
    one.ID = ids[0];
    two.ID = ids[1];
    one.AddToBatchDeleteQueue(*client);
    two.AddToBatchDeleteQueue(*client);
    EXPECT_EQ(client->BatchCount(), 2);
    EXPECT_EQ(count(), 5);
    const int callsBefore = stub.Calls;
    EXPECT_TRUE(client->BatchSend());
    EXPECT_EQ(stub.Calls - callsBefore, 1);
    EXPECT_EQ(client->BatchCount(), 0);
    EXPECT_EQ(count(), 3);

    // The rows a query prepared go in one batch of the record's table; none prepared sends nothing.
    TSQLTestThing rec;
    // Nothing has been prepared yet, and that counts as success.
    EXPECT_TRUE(rec.BatchDeleteAllPreparedRows(*client));
    // The rows c, d and e are left; leaving out e prepares two, and one remains after the batch.
    // The rows are read from the stub's database directly, so this adds no request.
    ASSERT_TRUE(rec.FillPrepare(stub.Db(), QStringLiteral("Name <> ? ORDER BY ID"), {QStringLiteral("e")}));
    ASSERT_EQ(rec.GetRowCount(), 2);
    const int callsThen = stub.Calls;
    EXPECT_TRUE(rec.BatchDeleteAllPreparedRows(*client));
    EXPECT_EQ(stub.Calls - callsThen, 1);
    EXPECT_EQ(count(), 1);

    // A server that fails the call: false, and the queue is not sent again with the next batch.
    TRestStub failing(Dir.file(QStringLiteral("fail.db")), TRestStub::TMode::Fail500);
    auto refused = TQzSqlHttpClient::CreateClientInstanceFromUri(failing.Uri());
    ASSERT_TRUE(refused);
    rec.AddToBatchDeleteQueue(*refused);
    EXPECT_FALSE(refused->BatchSend());
    EXPECT_EQ(refused->BatchCount(), 0);
    // With no prepared rows this would return true, as above. The false shows that rec still holds
    // its rows after the earlier deletion and that the failed request is reported.
    EXPECT_FALSE(rec.BatchDeleteAllPreparedRows(*refused));
}

TEST_F(QzSqlHttpClientTest, Ipv6LoopbackIsReached)
{
    TRestStub stub(Dir.file(QStringLiteral("v6.db")), TRestStub::TMode::Normal, "::1");
    // Binding to ::1 fails on a machine without IPv6, which says nothing about the client, so the
    // test is skipped.
    if (!stub.Listening())
        GTEST_SKIP() << "no IPv6 loopback here";
    auto client = TQzSqlHttpClient::CreateClientInstanceFromUri(stub.Uri());
    ASSERT_TRUE(client);
    EXPECT_EQ(client->QueryRowCount(QStringLiteral("TestThing")), 0) << client->GetLastErrorCodeAndMsg().toStdString();
}

TEST_F(QzSqlHttpClientTest, FailuresAreRecordedNotThrown)
{
    {
        TRestStub stub(Dir.file(QStringLiteral("a.db")), TRestStub::TMode::Fail500);
        auto client = TQzSqlHttpClient::CreateClientInstanceFromUri(stub.Uri());
        ASSERT_TRUE(client);
        // -1 marks a failed count and keeps it apart from 0, the count of an empty table.
        EXPECT_EQ(client->QueryRowCount(QStringLiteral("TestThing")), -1);
        EXPECT_TRUE(client->HasLastError());
        // Put together from the errorCode, errorText and errorClass of the stub's JSON body.
        EXPECT_EQ(client->GetLastErrorCodeAndMsg(),
                  QStringLiteral("Error 500: (Database is locked)[ESQLite3Exception]"));
        // The error is only stored by the call; it becomes an exception when the caller asks for
        // one.
        EXPECT_THROW(client->RaiseLastErrorIfAny(), EBaseMormotException);
        // A login against it fails and the password appears in no error text.
        EXPECT_FALSE(TQzSqlHttpClient::CreateClientInstanceFromUri(stub.Uri(), QStringLiteral("writer"),
                                                                   QStringLiteral("hashed-secret")));
        EXPECT_FALSE(client->GetLastErrorCodeAndMsg().contains(QStringLiteral("hashed-secret")));
    }
    {
        TRestStub stub(Dir.file(QStringLiteral("b.db")), TRestStub::TMode::Silent);
        auto client = TQzSqlHttpClient::CreateClientInstanceFromUri(stub.Uri());
        ASSERT_TRUE(client);
        // Short limits, so that the call comes back while the stub is still holding the request.
        // The 5000 ms bound below leaves room for a slow machine.
        client->SetTimeouts(1000, 300);
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(client->ContainsOption(QStringLiteral("k")));
        EXPECT_LT(t.elapsed(), 5000);
        // The client may give up before a busy server has read the request it sent: it reaches the
        // server all the same, once.
        EXPECT_TRUE(QuireTest::waitUntil([&] { return stub.Calls >= 1; }, 60000));
        EXPECT_EQ(stub.Calls, 1) << "a request the server received is not sent again";
        EXPECT_TRUE(client->HasLastError());
        // No answer arrived, so there is no HTTP status and the code is 0.
        EXPECT_TRUE(client->GetLastErrorCodeAndMsg().startsWith(QStringLiteral("Error 0: (")));
    }
    {
        // A port nobody listens on: the connection is refused at once.
        const int port = FreeLoopbackPort();
        auto client =
            TQzSqlHttpClient::CreateClientInstanceFromUri(QStringLiteral("http://127.0.0.1:%1/api").arg(port));
        ASSERT_TRUE(client);
        client->SetTimeouts(1000, 2000);
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(client->QueryRowCount(QStringLiteral("TestThing")), -1);
        // Coming back sooner than either limit set above shows that the refusal was noticed, not
        // waited out.
        EXPECT_LT(t.elapsed(), 1000);
        EXPECT_TRUE(client->GetLastErrorCodeAndMsg().endsWith(QStringLiteral("[EMormotConnectionFailed]")));
        EXPECT_FALSE(client->IsTransactionActive());
        // A begin that fails must not leave the client believing that a transaction is open.
        EXPECT_FALSE(client->TransactionBegin());
        EXPECT_FALSE(client->IsTransactionActive());
    }
}

TEST_F(QzSqlHttpClientTest, AnAnswerLongerThanTheLimitFailsTheCallUnread)
{
    // Answers just over the limit, announced by their length or sent in chunks of unknown total, and
    // one just under it that is read.
    const qsizetype limit = TQzSqlHttpClient::MaxAnswerBytes();
    httplib::Server server;
    // Builds valid JSON of exactly size bytes: the opening text takes 26, the closing quote and
    // brace 2, and the padding the rest, so a size of 100 gets 72 letters. The size must be at
    // least 28, or the unsigned subtraction wraps round.
    auto body = [](qsizetype size) {
        std::string text = R"({"rows": [["x"]], "pad": ")";
        text.append(size_t(size) - text.size() - 2, 'a');
        return text + "\"}";
    };
    // set_content() announces the length up front; the chunked form sends pieces of up to 64 KB
    // and ends with done(), so the client learns the size only by reading.
    auto serve = [&](const std::string& text, bool chunked, httplib::Response& res) {
        if (!chunked)
            return res.set_content(text, "application/json");
        // The text is captured by value because the provider runs after the handler has returned,
        // when the string it was given no longer exists.
        res.set_chunked_content_provider("application/json", [text](size_t offset, httplib::DataSink& sink) {
            if (offset < text.size())
                sink.write(text.data() + offset, std::min<size_t>(64 * 1024, text.size() - offset));
            else
                sink.done();
            return true;
        });
    };
    std::atomic<int> mode{0};
    auto handler = [&](const httplib::Request&, httplib::Response& res) {
        // Read once, so that the size and the way of sending belong to the same case: 0 is over
        // the limit with a length, 1 over it in chunks, 2 is 16 bytes under it.
        const int m = mode;
        serve(body(m == 2 ? limit - 16 : limit + 1), m == 1, res);
    };
    // One handler serves both paths, so the client's POST and the plain GET meet the same answers.
    server.Post(R"(/api/orm/query)", handler);
    server.Get(R"(/notes)", handler);
    const int port = server.bind_to_any_port("127.0.0.1");
    // Only EXPECT checks may stand between here and the join: an ASSERT would return early and
    // destroy a joinable thread, which ends the whole process.
    std::thread thread([&] { server.listen_after_bind(); });
    QuireTest::waitUntil([&] { return server.is_running(); }, 10000);
    const QString uri = QStringLiteral("http://127.0.0.1:%1").arg(port);
    for (int m : {0, 1, 2}) {
        SCOPED_TRACE(m);
        mode = m;
        // A new client for each case, so an error recorded in one cannot be taken for the result
        // of the next.
        TQzSqlHttpClient client(QStringLiteral("127.0.0.1"), port, false, QStringLiteral("api"));
        const auto got = TQzSqlHttpClient::HttpGet(uri + QStringLiteral("/notes"));
        if (m == 2) {
            // The single cell is "x", which is no number, so the count fails for that reason and
            // not because of the size.
            EXPECT_EQ(client.QueryRowCount(QStringLiteral("TestThing")), -1) << "read, but no count in it";
            EXPECT_FALSE(client.LastErrorMessage().contains(QStringLiteral("larger")));
            EXPECT_EQ(got.Body.size(), limit - 16);
            EXPECT_TRUE(got.Error.isEmpty());
            continue;
        }
        EXPECT_EQ(client.QueryRowCount(QStringLiteral("TestThing")), -1);
        EXPECT_EQ(client.LastErrorMessage(), TQzSqlHttpClient::OversizedAnswerMessage());
        EXPECT_TRUE(client.LastErrorMessage().contains(QStringLiteral("larger than 4 MB")));
        EXPECT_TRUE(got.Body.isEmpty());
        EXPECT_EQ(got.Error, TQzSqlHttpClient::OversizedAnswerMessage());
    }
    server.stop();
    thread.join();
}

// A plain GET follows redirects only when asked (the HTML panels do; the version check does not).
TEST(QzSqlHttpClientGet, RedirectsAreFollowedOnlyWhenAsked)
{
    httplib::Server server;
    server.Get(R"(/old)", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new", 302); });
    server.Get(R"(/new)",
               [](const httplib::Request&, httplib::Response& res) { res.set_content("moved", "text/plain"); });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    QuireTest::waitUntil([&] { return server.is_running(); }, 10000);
    const QString old = QStringLiteral("http://127.0.0.1:%1/old").arg(port);

    // An unfollowed redirect is handed back as it came: status 302, and with an error text, so it
    // does not pass for a success.
    const auto kept = TQzSqlHttpClient::HttpGet(old);
    EXPECT_EQ(kept.Status, 302);
    EXPECT_FALSE(kept.Error.isEmpty());
    // The last argument turns following on; the status and body are then those of the final page.
    const auto followed = TQzSqlHttpClient::HttpGet(old, 10000, 30000, nullptr, true);
    EXPECT_EQ(followed.Status, 200);
    EXPECT_EQ(followed.Body, QByteArray("moved"));
    EXPECT_TRUE(followed.Error.isEmpty()) << followed.Error.toStdString();
    server.stop();
    thread.join();
}
