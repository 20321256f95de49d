#pragma once

// The version check: asks the maker's version service whether a newer version exists
// ("<service>/HasNewVersion?ver=&prod=", answer {"latestVer": "..."}) on a background thread and,
// when one exists that the user has not chosen to skip, downloads its release notes
// ("<service>/WhatsNew?ver=&prod=") and hands them to the UI thread. One checker per process; one
// check at a time. The versions the user skipped are kept in the parameter store.

#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

class QObject;
class TParamManager;

class TQzVersionCheckerHelper
{
public:
    /// The named parameter that keeps the skipped versions.
    static constexpr const char* SkippedVersionsParamName = "QzVersionCheckerHelperSkippedVersions";

    /// Called on the UI thread with the running version and the release notes.
    using TNewVersionNotify = std::function<void(const QString& aNewVer, const QString& aVersionHistoryHtml)>;
    /// Shows the release notes in the dialog (UI thread); answers whether the user chose to skip the
    /// version.
    using TShowDialogFn = std::function<bool(const QString& aServer, const QString& aProdId, const QString& aVerNum,
                                             const QString& aHtml, const QString& aLatestVer)>;
    /// Shows an error notification (UI thread).
    using TErrorFn = std::function<void(const QString& aText)>;

    struct TCheckOptions
    {
        QString ServerUrl;
        QString ProductUid;
        /// The form the results are shown for; a result that arrives after it is gone is dropped.
        /// None: the application object.
        QPointer<QObject> DlgParentForm;
        TShowDialogFn ShowVerHistoryDialog; ///< empty: no dialog
        TNewVersionNotify NotifyEvent;      ///< empty: no notification
        bool ShowErrorNotification = false;
        TErrorFn ShowError; ///< empty: the application's error toast
    };

    /// `params` empty: the process's parameter store.
    explicit TQzVersionCheckerHelper(TParamManager* params = nullptr);
    /// Breaks off a running check (its requests end within about a second) and waits for its thread.
    ~TQzVersionCheckerHelper();
    TQzVersionCheckerHelper(const TQzVersionCheckerHelper&) = delete;
    TQzVersionCheckerHelper& operator=(const TQzVersionCheckerHelper&) = delete;

    /// The process-wide checker.
    static TQzVersionCheckerHelper& GetInst();
    /// Breaks off a check of the process-wide checker that is still asking the service (at program
    /// end) and waits the moment its thread needs to end; nothing when there is no such checker.
    static void AbortRunningCheck();

    /// Starts one check on a background thread; false (nothing started) while a check runs.
    bool AsyncCheckNewVersion(TCheckOptions aOptions);
    /// Breaks off the running check (it shows nothing) and waits until its thread has ended.
    void Abort();
    bool IsCheckInProgress() const { return FInProgress.load(); }
    /// Waits until no check runs; false when `timeoutMs` passed first (tests).
    bool WaitUntilIdle(int timeoutMs);

    /// Adds the version to the skipped list and stores the list. Empty: the latest version; when no
    /// check has told one yet, the service is asked for it first, on the calling thread, at the
    /// service address of the last check (the program's own before any). Nothing is added when the
    /// service names no version.
    void IgnoreVersion(const QString& aVerNum);
    bool IsVersionSkipped(const QString& aVerNum);
    /// The skipped versions, sorted.
    QStringList SkippedVersions();
    /// The latest version the service told in the last check (empty until then).
    QString LatestVersion() const;

    /// The service address and product the next skip of the latest version asks when no check has run
    /// yet; each check replaces them with its own. The program's own service until then.
    void SetService(const QString& aServer, const QString& aProd);

    /// Time limits of the service requests.
    void SetTimeouts(int connectMs, int transferMs);

    // ---- the pieces a check is made of ------------------------------------------------------
    /// "%d.%d.%d.%d": the running program's version.
    static QString RunningVersion();
    /// The service address with the path appended and the query values encoded.
    static QString ServiceUrl(const QString& aServer, const QString& aPath, const QString& aVer, const QString& aProd);
    static QString ReleaseNotesUrl(const QString& aServer, const QString& aVer, const QString& aProd)
    {
        return ServiceUrl(aServer, QStringLiteral("WhatsNew"), aVer, aProd);
    }
    /// The longest version text taken from the service (characters); a longer one names no version.
    static constexpr int MaxVersionChars() { return 64; }
    /// The latest version the service names; empty for any status but 200, a reply that is not a
    /// JSON object with a text "latestVer", a "latestVer" longer than `MaxVersionChars` or one that
    /// holds a control character, or a service that cannot be reached.
    QString FetchLatestVersion(const QString& aServer, const QString& aProd, const QString& aVer) const;
    /// The release notes page with control characters (other than line breaks and tabs) removed;
    /// false with the reason in `aError` on any failure.
    bool DownloadReleaseNotes(const QString& aServer, const QString& aVer, const QString& aProd, QString& aHtml,
                              QString& aError) const;
    /// The stored form of the list: Base64 of the UTF-8 text, one version per line, CR LF between,
    /// sorted.
    static QString EncodeSkipList(const QStringList& aVersions);
    static QStringList DecodeSkipList(const QString& aStored);

private:
    void EnsureSkipListLoaded();
    void RunCheck(const TCheckOptions& aOptions);

    TParamManager* FParams;
    std::atomic<bool> FInProgress{false};
    /// Set to break the running check off; its requests watch it.
    std::atomic<bool> FAbort{false};
    mutable std::mutex FLock; ///< the fields below
    std::set<QString> FSkipped;
    bool FSkipLoaded = false;
    QString FLatestVersion;
    QString FServerUrl;
    QString FProductUid;
    int FConnectMs = 10000;
    int FTransferMs = 30000;
    std::thread FThread;
};
