/*
 * Builds issue reports, turns them into JSON, splits the service's address and counts reported
 * exceptions in a database. A new report takes the machine's description from Qt and from Linux
 * system files, the caller fills in the rest, and ToJson produces the bytes to send. The exception
 * store works apart from the reports: its three functions look a row up with the same condition
 * and the same parameter list, so recording, testing and counting agree on what the same exception
 * is.
 */
#include "app/EndUserBug.h"

#include "foundation/QzFileUtils.h"
#include "data/QzSQLRestServerDB.h"
#include "data/project/CentralDb.h"

#include <QFile>
#include <QSysInfo>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace {

// An unreadable file and an empty first line both give an empty string. Trimming takes off the
// line end that readLine keeps.
QString readFirstLine(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readLine()).trimmed();
}

// A checksum matches in its signed form (as rows are written) and in its unsigned one (as a row
// written from the crash reporter's own values would hold it).
const QString kCondition =
    QStringLiteral("(ProdVerDigits=?) AND (ExceptionClassName=?) AND (ExceptionMsg=?) AND (ExceptionLocationCrc IN (?, "
                   "?)) AND (CallStackCrc IN (?, ?))");

// Keeps the low 32 bits and reads them as unsigned: -1 becomes 4294967295, and 5 stays 5.
qint64 unsignedCrc(qint64 crc)
{
    return qint64(quint32(quint64(crc) & 0xFFFFFFFFu));
}

// The order must follow the question marks of kCondition, since values are bound by position. Each
// checksum fills two of the seven places: 4294967295 is passed as -1 and as 4294967295, so a row
// holding either form matches.
QVariantList params(const TExceptionIdentity& id)
{
    return {id.ProdVerDigits,
            id.ExceptionClassName,
            id.ExceptionMsg,
            TExceptionIdentity::StoredCrc(id.ExceptionLocationCrc),
            unsignedCrc(id.ExceptionLocationCrc),
            TExceptionIdentity::StoredCrc(id.CallStackCrc),
            unsignedCrc(id.CallStackCrc)};
}

} // namespace

QString OsNameAndVersionText()
{
    return QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelVersion() + u')';
}

QString CpuInfoText()
{
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine());
        if (line.startsWith(QLatin1String("model name"))) {
            const int colon = line.indexOf(u':');
            return colon < 0 ? QString() : line.mid(colon + 1).trimmed();
        }
    }
    return QString();
}

// Entries that cannot be read are left out before joining, so a missing version leaves no double
// space, and with none readable the text is empty.
QString BiosInfoText()
{
    const QString dir = QStringLiteral("/sys/class/dmi/id/");
    QStringList parts;
    for (const char* n : {"bios_vendor", "bios_version", "bios_date"}) {
        const QString v = readFirstLine(dir + QLatin1String(n));
        if (!v.isEmpty())
            parts << v;
    }
    return parts.join(u' ');
}

TEndUserBug::TEndUserBug()
    : ReportDate(QDateTime::currentDateTimeUtc()),
      OSNameAndVersion(OsNameAndVersionText()),
      CpuInfoString(CpuInfoText()),
      BiosInfoString(BiosInfoText())
{}

// The default constructor runs first and sets the date and the machine's description; the body
// then sets the four texts.
TEndUserBug::TEndUserBug(const QString& issueSubject, const QString& issueBody, const QString& verDigits,
                         const QString& rawTextByExceptionCatcher)
    : TEndUserBug()
{
    IssueSubject = issueSubject;
    IssueBody = issueBody;
    ProdVerDigits = verDigits;
    RawTextByExceptionCatcher = rawTextByExceptionCatcher;
}

// The property names are part of the wire form, so renaming a field must not change its key here.
// Texts go through toStdString, which gives UTF-8, the encoding dump() requires.
QByteArray TEndUserBug::ToJson() const
{
    // nlohmann's ordered_json keeps the members in the order they are written.
    nlohmann::ordered_json j;
    const auto s = [](const QString& v) { return v.toStdString(); };
    j["IssueSubject"] = s(IssueSubject);
    j["IssueBody"] = s(IssueBody);
    j["ProdVerDigits"] = s(ProdVerDigits);
    j["RawTextByExceptionCatcher"] = s(RawTextByExceptionCatcher);
    j["UserEmail"] = s(UserEmail);
    // Raw attachment bytes need not be valid UTF-8, and dump() would throw on them.
    j["AttachmentData"] = AttachmentData.toBase64().toStdString();
    j["AttachmentFileName"] = s(AttachmentFileName);
    // In UTC the ISO text ends in "Z"; a local time would be written without its offset.
    j["ReportDate"] = s(ReportDate.toUTC().toString(Qt::ISODate));
    j["ErrorMsg"] = s(ErrorMsg);
    // Enumerations travel as numbers, so reordering their values would change the meaning of a
    // report for its receiver.
    j["IssueReportChannel"] = static_cast<int>(IssueReportChannel);
    j["ExceptionEngine"] = static_cast<int>(ExceptionEngine);
    j["OSNameAndVersion"] = s(OSNameAndVersion);
    j["CpuInfoString"] = s(CpuInfoString);
    j["BiosInfoString"] = s(BiosInfoString);
    j["OsVersionNum"] = static_cast<int>(OsVersionNum);
    j["IssueType"] = static_cast<int>(IssueType);
    j["ExceptionClassName"] = s(ExceptionClassName);
    j["ScreenshotPngBase64"] = s(ScreenshotPngBase64);
    j["ExceptionLocationCrc"] = ExceptionLocationCrc;
    j["CallStackCrc"] = CallStackCrc;
    return QByteArray::fromStdString(j.dump());
}

// The mutex is not recursive: a caller that already holds Locker() must not call this, or it would
// block itself.
int TEndUserBugList::GetBugCount() const
{
    std::lock_guard lock(FLocker);
    return int(FItems.size());
}

QString TEndUserBugList::GetAllRawTextByExceptionCatcher() const
{
    QStringList texts;
    for (const auto& b : FItems)
        texts << b->RawTextByExceptionCatcher;
    return texts.join(QStringLiteral("\r\n\r\n"));
}

std::optional<TEndUserClientAddress> TEndUserClient::CreateEndUserSideClient(const QString& uri)
{
    // A name without a scheme in front gives QUrl no host and is refused here.
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return std::nullopt;
    TEndUserClientAddress a;
    a.Https = scheme == QLatin1String("https");
    a.Host = url.host();
    // A port in the address wins; without one it is 443 for https and 80 for http.
    a.Port = url.port(a.Https ? 443 : 80);
    QString root = url.path();
    // The root is kept without slashes at either end: "/api/v1/" becomes "api/v1", and "/" becomes
    // empty.
    while (root.startsWith(u'/'))
        root.remove(0, 1);
    root = QzFileUtils::RemoveTrailingPathDelimiters(root);
    a.Root = root;
    return a;
}

namespace ExceptionSubmissionStore {

void RecordExceptionSubmission(TQzSQLRestServerDB& db, const TExceptionIdentity& id, bool async)
{
    TSQLExceptionSubmission rec;
    // A match fills rec from its row, so the count goes on from the stored value, 3 to 4 for
    // example, and that one field is written back.
    if (db.RetrieveWhere(rec, kCondition, params(id))) {
        rec.HappenedCount += 1;
        db.UpdateSingleRecord(rec, QStringLiteral("HappenedCount"), async);
        return;
    }
    rec.ProdVerDigits = id.ProdVerDigits;
    rec.ExceptionClassName = id.ExceptionClassName;
    rec.ExceptionMsg = id.ExceptionMsg;
    // New rows hold the signed form, whichever form the caller had.
    rec.ExceptionLocationCrc = TExceptionIdentity::StoredCrc(id.ExceptionLocationCrc);
    rec.CallStackCrc = TExceptionIdentity::StoredCrc(id.CallStackCrc);
    rec.HappenedCount = 1;
    db.AddSingleRecordToDb(rec, async);
}

bool IsExceptionSubmitted(TQzSQLRestServerDB& db, const TExceptionIdentity& id)
{
    TSQLExceptionSubmission rec;
    // Whether a row exists is all that matters, so the ID is the one field asked for.
    return db.RetrieveWhere(rec, kCondition, params(id), QStringLiteral("ID"));
}

int HappenedCount(TQzSQLRestServerDB& db, const TExceptionIdentity& id)
{
    TSQLExceptionSubmission rec;
    return db.RetrieveWhere(rec, kCondition, params(id)) ? rec.HappenedCount : 0;
}

} // namespace ExceptionSubmissionStore
