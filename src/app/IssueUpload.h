#pragma once

// Sending issue reports to the maker's issue-report service, and what goes with it: the class-level
// settings and texts, the wrapping and clipboard helpers, and the upload thread that sends a list of
// reports, stops at the first failure and shows the outcome.
//
// Wire form (over the program's REST client, see data/rest/QzSqlHttpClient.h), below the address's
// root ("https://host/api" -> root "api"):
//   EndUserBugApi/Timestamp        {}                                   -> {"timestamp": n}
//   EndUserBugApi/UploadBugReport  {"apiKey": k, "bug": <report>}       -> {"result": bool,
//                                                                          "uploadResultMsg": text}
// A service whose interface differs answers the upload with an error of class "EServiceException"
// (or not at all: 404), which reads as an interface mismatch.
//
// Safety: reports carry a screenshot and the user's e-mail address, so they go over https only
// (libcurl verifying the certificate); plain http is accepted for a service on this machine's
// loopback address alone. The API key is a public client id from the build configuration: the
// service must not trust it for anything that matters.

#include "app/EndUserBug.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

/// Class-level values of the upload, one set per process.
class TIssueUploadGlobalSettings
{
public:
    /// Every value back to its default.
    static void Init();

    static QString ProductName;
    static QString ProductVerDigits;
    static QString ServerUri;
    static QString SupportEmail;
    static QString ApiKey;
    static bool IncludeScreenshot;
    /// Texts: an empty one reads as its default.
    static QString ConnectFailedMsg;
    static QString ApiMismatchMsg;
    static QString UploadedCountMsg;
    static QString UploadingMsg;
    static QString EmailPromptMsg;

    static QString GetConnectFailedMsg();
    static QString GetApiMismatchMsg();
    static QString GetUploadedCountMsg();
    static QString GetUploadingMsg();
    static QString GetEmailPromptMsg();
};

class TIssueUploadUtils
{
public:
    static QString WrapBugReportTextWithSeparatingLines(const QString& aBugReportText, const QString& aReportSource);
    /// What the copy puts on the clipboard.
    static QString BuildClipboardText(const QString& aRawErrorMsg, bool aWithSupportEmailAtTop);
    /// Puts that text on the clipboard and tells the user.
    static void CopyErrorMessagesToClipboard(const QString& aRawErrorMsg, bool aWithSupportEmailAtTop);
    /// The fixed text shown after a copy.
    static QString CopiedMessage();

    /// The stored e-mail address (user settings, group "VexmoteServer/BugUploader").
    static QString ReadStoredEmail();
    static void StoreEmail(const QString& aEmail);
    /// True for an address reports may go to: https, or http to a loopback address.
    static bool IsAllowedServerUri(const QString& aUri);
};

struct TUploadResult
{
    int SucceededCount = 0;
    QString ErrorMessage;
    void Reset()
    {
        SucceededCount = 0;
        ErrorMessage.clear();
    }
};

/// Sends the reports of its list in order. `Start` runs the upload on a thread of its own, which
/// keeps the object alive until the outcome was shown on the UI thread.
class TIssueUploadThread : public std::enable_shared_from_this<TIssueUploadThread>
{
public:
    /// Called after each report sent (on the upload thread): the flag and the report.
    using TAfterUploadFn = std::function<void(bool aSuccess, const TEndUserBug& aBug)>;
    static void SetOnAfterBugUploaded(TAfterUploadFn fn);
    /// Shows the outcome on the UI thread (replaced by tests; the default shows toasts and copies
    /// the reports to the clipboard when not all were sent).
    using TShowResultFn = std::function<void(const TIssueUploadThread& aThread)>;

    TIssueUploadThread();
    TEndUserBugList BugList{true};
    TEndUserBugList SucceededBugList{false};
    TUploadResult UploadResult;
    TShowResultFn ShowResult;
    /// Time limits of each request.
    int ConnectTimeoutMs = 10000;
    int TransferTimeoutMs = 30000;
    /// Set when the program ends: the reports not sent yet stay unsent.
    std::shared_ptr<std::atomic<bool>> Stop = std::make_shared<std::atomic<bool>>(false);

    /// The upload itself (the thread's body): stops at the first failure.
    void PerformUpload();
    /// One report; false with `aResult.ErrorMessage` set on failure.
    bool UploadOneBug(const TEndUserBug& aBug, TUploadResult& aResult);
    /// Starts the upload on its own thread; the outcome is shown on the UI thread.
    static void Start(std::shared_ptr<TIssueUploadThread> aThread);
    /// The default outcome: toasts, and the clipboard fallback when not every report was sent.
    static void ShowUploadResult(const TIssueUploadThread& aThread);
};
