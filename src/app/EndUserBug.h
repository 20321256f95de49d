#pragma once

// Issue reports: the record sent to the maker's issue-report service, its list, the address of the
// service's client, and the local store of exceptions already reported (table ExceptionSubmission of
// the central database), which lets the program recognise an exception it has reported before.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class TQzSQLRestServerDB;

enum class TIssueType : int { itUnexpectedException, itLogFileContent, itSupportRequest };
enum class TExceptionCatchingEngine : int { eceMadExcept, eceRTL, eceJclDebug, eceEurekaLog };
enum class TIssueReportChannel : int { ircByExceptionCatcher, ircBySynLog };
/// The Windows version list of the wire form; this program always sends `wUnknown`.
enum class TWindowsVersion : int { wUnknown = 0 };

/// The service interface's identifier.
inline constexpr const char* IEndUserBugApiGuid = "{B1617884-EF51-4FE3-B74D-56A8B1AE738A}";

struct TEndUserBug
{
    /// Every text empty, the report date now (UTC), the machine's description filled in.
    TEndUserBug();
    TEndUserBug(const QString& issueSubject, const QString& issueBody, const QString& verDigits,
                const QString& rawTextByExceptionCatcher);

    QString IssueSubject;
    QString IssueBody;
    QString ProdVerDigits;
    QString RawTextByExceptionCatcher;
    QString UserEmail;
    QByteArray AttachmentData;
    QString AttachmentFileName;
    QDateTime ReportDate;
    QString ErrorMsg;
    TIssueReportChannel IssueReportChannel = TIssueReportChannel::ircByExceptionCatcher;
    TExceptionCatchingEngine ExceptionEngine = TExceptionCatchingEngine::eceMadExcept;
    QString OSNameAndVersion;
    QString CpuInfoString;
    QString BiosInfoString;
    TWindowsVersion OsVersionNum = TWindowsVersion::wUnknown;
    TIssueType IssueType = TIssueType::itUnexpectedException;
    QString ExceptionClassName;
    QString ScreenshotPngBase64;
    qint32 ExceptionLocationCrc = 0;
    qint32 CallStackCrc = 0;

    /// The wire form: one JSON object with the twenty properties in order; enumerations as ordinals,
    /// the attachment as Base64, the date as ISO 8601 (UTC).
    QByteArray ToJson() const;
};

/// The machine's description, as sent with every report.
QString OsNameAndVersionText();
QString CpuInfoText();
QString BiosInfoText();

class TEndUserBugList
{
public:
    explicit TEndUserBugList(bool ownsObjects = true) : FOwns(ownsObjects) {}
    void Add(std::shared_ptr<TEndUserBug> bug) { FItems.push_back(std::move(bug)); }
    int GetBugCount() const;
    const std::vector<std::shared_ptr<TEndUserBug>>& Items() const { return FItems; }
    /// Every report's crash-reporter text, separated by an empty line.
    QString GetAllRawTextByExceptionCatcher() const;
    std::mutex& Locker() const { return FLocker; }

private:
    bool FOwns;
    std::vector<std::shared_ptr<TEndUserBug>> FItems;
    mutable std::mutex FLocker;
};

/// Where the service's client talks to.
struct TEndUserClientAddress
{
    QString Host;
    int Port = 0;
    QString Root; ///< the REST root, e.g. "api"
    bool Https = false;
};

class TEndUserClient
{
public:
    /// Splits the address; nothing for one that cannot be parsed (the caller treats that as a
    /// connection failure).
    static std::optional<TEndUserClientAddress> CreateEndUserSideClient(const QString& uri);
};

/// The five values that identify one reported exception. The two checksums are 32-bit values; the
/// crash reporter gives them unsigned and a report carries them signed, so both forms of one checksum
/// name the same exception (StoredCrc gives the form the database keeps).
struct TExceptionIdentity
{
    /// The signed 32-bit form of a checksum, whichever form it comes in.
    static qint64 StoredCrc(qint64 crc) { return qint64(qint32(quint32(quint64(crc) & 0xFFFFFFFFu))); }

    QString ProdVerDigits;
    QString ExceptionClassName;
    QString ExceptionMsg;
    qint64 ExceptionLocationCrc = 0;
    qint64 CallStackCrc = 0;
};

namespace ExceptionSubmissionStore {
/// Counts one more submission of the exception (a new row with count 1 the first time);
/// asynchronously through the database's pool when asked.
void RecordExceptionSubmission(TQzSQLRestServerDB& db, const TExceptionIdentity& id, bool async);
bool IsExceptionSubmitted(TQzSQLRestServerDB& db, const TExceptionIdentity& id);
/// The row's count (0 when there is none).
int HappenedCount(TQzSQLRestServerDB& db, const TExceptionIdentity& id);
} // namespace ExceptionSubmissionStore
