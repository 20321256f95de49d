/*
 * Runs at most one version check at a time on its own thread: it asks the service for the latest
 * version, stops if there is none or it is on the skipped list, fetches the release notes and
 * queues the notification and dialog calls to the parent form. FInProgress marks a running check
 * and FAbort breaks it off. FLock guards the service settings, time limits, latest version and
 * skipped list, and is let go before a network request. The skipped list lives in a parameter,
 * read on first need and rewritten when a version is added.
 */
#include "app/QzVersionCheckerHelper.h"

#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "data/rest/QzSqlHttpClient.h"
#include "foundation/ParamManager.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QDeadlineTimer>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <algorithm>

Q_LOGGING_CATEGORY(lcVersionCheck, "quire.app.versioncheck")

namespace {

using QzAppHooks::Tr;

/// Clears the in-progress flag when the last holder lets it go: the worker, or a queued dialog call
/// (also when Qt drops that call because its form is gone).
struct TInProgressGuard
{
    explicit TInProgressGuard(std::atomic<bool>& flag) : Flag(flag) {}
    ~TInProgressGuard() { Flag.store(false); }
    std::atomic<bool>& Flag;
};

} // namespace

TQzVersionCheckerHelper::TQzVersionCheckerHelper(TParamManager* params)
    : FParams(params ? params : &TParamManager::GetInstance()),
      FServerUrl(AppGlobals::GetVexmoteServerUrl()),
      FProductUid(AppGlobals::GetVexmoteProductUid())
{
    if (!FParams->HasParam(QString::fromLatin1(SkippedVersionsParamName)))
        FParams->RegisterParam(QString::fromLatin1(SkippedVersionsParamName), QString());
}

TQzVersionCheckerHelper::~TQzVersionCheckerHelper()
{
    // Destroying a std::thread that is still joinable ends the program, so the worker is joined
    // first.
    Abort();
}

namespace {
// Set only by GetInst, so AbortRunningCheck can tell that no shared helper exists instead of
// creating one just to abort it.
std::atomic<TQzVersionCheckerHelper*> gInstance{nullptr};
}

TQzVersionCheckerHelper& TQzVersionCheckerHelper::GetInst()
{
    static TQzVersionCheckerHelper inst;
    gInstance.store(&inst);
    return inst;
}

void TQzVersionCheckerHelper::AbortRunningCheck()
{
    if (TQzVersionCheckerHelper* inst = gInstance.load())
        inst->Abort();
}

void TQzVersionCheckerHelper::Abort()
{
    // The flag must be set before the join: RunCheck reads it between its steps, so the wait need
    // not last for the whole check. It stays set until AsyncCheckNewVersion clears it.
    FAbort.store(true);
    if (FThread.joinable())
        FThread.join();
}

void TQzVersionCheckerHelper::SetService(const QString& aServer, const QString& aProd)
{
    std::lock_guard g(FLock);
    FServerUrl = aServer;
    FProductUid = aProd;
}

void TQzVersionCheckerHelper::SetTimeouts(int connectMs, int transferMs)
{
    std::lock_guard g(FLock);
    FConnectMs = connectMs;
    FTransferMs = transferMs;
}

QString TQzVersionCheckerHelper::RunningVersion()
{
    return AppGlobals::GetProductVersionDigits();
}

QString TQzVersionCheckerHelper::ServiceUrl(const QString& aServer, const QString& aPath, const QString& aVer,
                                            const QString& aProd)
{
    QUrl url(aServer.trimmed());
    QString path = url.path();
    // A slash is added only where it is missing: the paths /api and /api/ both become
    // /api/HasNewVersion, and an empty path becomes /HasNewVersion.
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + aPath);
    QUrlQuery q;
    // Values are encoded: a version or product text can never add a key of its own.
    q.addQueryItem(QStringLiteral("ver"), QString::fromLatin1(QUrl::toPercentEncoding(aVer)));
    q.addQueryItem(QStringLiteral("prod"), QString::fromLatin1(QUrl::toPercentEncoding(aProd)));
    url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

// Every failure handled here comes back as an empty string: no transfer, a status other than 200,
// bad JSON, a missing or non-text field, or an unusable version. Callers therefore need only one
// test.
QString TQzVersionCheckerHelper::FetchLatestVersion(const QString& aServer, const QString& aProd,
                                                    const QString& aVer) const
{
    int connectMs, transferMs;
    {
        std::lock_guard g(FLock);
        connectMs = FConnectMs;
        transferMs = FTransferMs;
    }
    const auto r = TQzSqlHttpClient::HttpGet(ServiceUrl(aServer, QStringLiteral("HasNewVersion"), aVer, aProd),
                                             connectMs, transferMs, &FAbort);
    if (!r.Transferred || r.Status != 200)
        return QString();
    const auto doc = nlohmann::json::parse(r.Body.constData(), r.Body.constData() + r.Body.size(), nullptr, false);
    // Each test guards the next: contains must hold before the constant document is indexed, since
    // indexing a missing key there is undefined.
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("latestVer") || !doc["latestVer"].is_string())
        return QString();
    // Trimming comes before the control-character test, so a trailing line break does not spoil an
    // otherwise good version.
    const QString version = QString::fromStdString(doc["latestVer"].get<std::string>()).trimmed();
    // The answer is read up to the client's bound, like the release notes and the issue service's
    // answers; a version is a short line, and what is longer or holds control characters is no
    // version to show the writer or keep in the skipped list.
    const bool control = std::any_of(version.cbegin(), version.cend(),
                                     [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    if (version.size() > MaxVersionChars() || control) {
        qCWarning(lcVersionCheck).noquote() << "The version service named no usable version:" << version.size()
                                            << "characters" << (control ? "with control characters" : "");
        return QString();
    }
    return version;
}

bool TQzVersionCheckerHelper::DownloadReleaseNotes(const QString& aServer, const QString& aVer, const QString& aProd,
                                                   QString& aHtml, QString& aError) const
{
    int connectMs, transferMs;
    {
        std::lock_guard g(FLock);
        connectMs = FConnectMs;
        transferMs = FTransferMs;
    }
    aHtml.clear();
    const auto r = TQzSqlHttpClient::HttpGet(ReleaseNotesUrl(aServer, aVer, aProd), connectMs, transferMs, &FAbort);
    if (!r.Transferred || r.Status != 200) {
        aError = r.Error.isEmpty() ? QStringLiteral("HTTP status %1").arg(r.Status) : r.Error;
        return false;
    }
    const QString text = QString::fromUtf8(r.Body);
    aHtml.reserve(text.size());
    for (QChar c : text)
        if (c.unicode() >= 32 || c == u'\n' || c == u'\r' || c == u'\t')
            aHtml += c;
    return true;
}

QString TQzVersionCheckerHelper::EncodeSkipList(const QStringList& aVersions)
{
    QStringList sorted = aVersions;
    sorted.removeAll(QString());
    sorted.sort();
    sorted.removeDuplicates();
    if (sorted.isEmpty())
        return QString();
    return QString::fromLatin1(sorted.join(QStringLiteral("\r\n")).toUtf8().toBase64());
}

QStringList TQzVersionCheckerHelper::DecodeSkipList(const QString& aStored)
{
    if (aStored.trimmed().isEmpty())
        return {};
    const QString text = QString::fromUtf8(QByteArray::fromBase64(aStored.trimmed().toLatin1()));
    QStringList out;
    // Splitting at the line feed and trimming each piece takes the carriage return off too, so
    // both kinds of line ending are read.
    for (const QString& line : text.split(QStringLiteral("\n"))) {
        const QString v = line.trimmed();
        if (!v.isEmpty())
            out << v;
    }
    out.sort();
    out.removeDuplicates();
    return out;
}

void TQzVersionCheckerHelper::EnsureSkipListLoaded()
{
    // Called with FLock held.
    if (FSkipLoaded)
        return;
    // Set before the read, so the parameter is read once per helper; what others write to it later
    // is not seen here.
    FSkipLoaded = true;
    const QVariant v = FParams->GetParamValue(QString::fromLatin1(SkippedVersionsParamName));
    for (const QString& s : DecodeSkipList(v.toString()))
        FSkipped.insert(s);
}

bool TQzVersionCheckerHelper::IsVersionSkipped(const QString& aVerNum)
{
    std::lock_guard g(FLock);
    EnsureSkipListLoaded();
    // The comparison is by exact text after trimming: skipping 2.0 does not skip 2.0.0.
    return FSkipped.count(aVerNum.trimmed()) > 0;
}

QStringList TQzVersionCheckerHelper::SkippedVersions()
{
    std::lock_guard g(FLock);
    EnsureSkipListLoaded();
    QStringList out;
    for (const QString& s : FSkipped)
        out << s;
    out.sort();
    return out;
}

QString TQzVersionCheckerHelper::LatestVersion() const
{
    std::lock_guard g(FLock);
    return FLatestVersion;
}

void TQzVersionCheckerHelper::IgnoreVersion(const QString& aVerNum)
{
    QString ver = aVerNum.trimmed();
    // An empty argument means the latest known version. If none is known, the service is asked on
    // the calling thread, which waits for the answer.
    if (ver.isEmpty()) {
        QString server, prod;
        {
            std::lock_guard g(FLock);
            ver = FLatestVersion;
            server = FServerUrl;
            prod = FProductUid;
        }
        if (ver.isEmpty() && !server.trimmed().isEmpty()) {
            // No check has told the latest version yet: ask for it now (without the lock, which the
            // request's time limits need).
            ver = FetchLatestVersion(server, prod, RunningVersion());
            if (!ver.isEmpty()) {
                std::lock_guard g(FLock);
                // A check may have stored its own result during the request; that one is kept.
                if (FLatestVersion.isEmpty())
                    FLatestVersion = ver;
            }
        }
    }
    if (ver.isEmpty())
        return;
    std::lock_guard g(FLock);
    EnsureSkipListLoaded();
    if (!FSkipped.insert(ver).second)
        return;
    QStringList all;
    for (const QString& s : FSkipped)
        all << s;
    FParams->SetParamValue(QString::fromLatin1(SkippedVersionsParamName), EncodeSkipList(all));
}

bool TQzVersionCheckerHelper::AsyncCheckNewVersion(TCheckOptions aOptions)
{
    bool expected = false;
    if (!FInProgress.compare_exchange_strong(expected, true))
        return false;
    // Assigning to a std::thread that is still joinable would end the program.
    if (FThread.joinable())
        FThread.join(); // the last check has cleared its flag: its thread is ending
    // Cleared only after the join, or the previous worker could miss its abort.
    FAbort.store(false);
    {
        std::lock_guard g(FLock);
        FServerUrl = aOptions.ServerUrl;
        FProductUid = aOptions.ProductUid;
    }
    // Queued calls need a receiver, so the application object stands in for a missing form.
    // Without an application it stays null and RunCheck shows nothing.
    if (!aOptions.DlgParentForm)
        aOptions.DlgParentForm = QCoreApplication::instance();
    FThread = std::thread([this, opts = std::move(aOptions)] { RunCheck(opts); });
    return true;
}

bool TQzVersionCheckerHelper::WaitUntilIdle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (FInProgress.load()) {
        if (deadline.hasExpired())
            return false;
        // The dialog call that holds the flag may be waiting in this thread's event queue, so
        // sleeping alone could use up the whole time. Events are handled for up to 20 ms a turn.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        else
            QThread::msleep(10);
    }
    return true;
}

void TQzVersionCheckerHelper::RunCheck(const TCheckOptions& aOptions)
{
    // Shared so that the dialog call can hold a copy. On an early return the worker's copy is the
    // last one, and the flag clears as this method ends.
    auto guard = std::make_shared<TInProgressGuard>(FInProgress);
    try {
        const QString running = RunningVersion();
        const QString latest = FetchLatestVersion(aOptions.ServerUrl, aOptions.ProductUid, running);
        {
            std::lock_guard g(FLock);
            // Stored even when empty, so a failed check clears the version an earlier one found.
            FLatestVersion = latest;
        }
        if (FAbort.load() || latest.isEmpty() || IsVersionSkipped(latest))
            return;

        QString html, error;
        const bool downloaded = DownloadReleaseNotes(aOptions.ServerUrl, running, aOptions.ProductUid, html, error);
        if (FAbort.load())
            return; // broken off: the program is ending, nothing is shown
        if (!downloaded) {
            if (aOptions.ShowErrorNotification && aOptions.DlgParentForm) {
                const QString text = QStringLiteral("%1: %2: %3")
                                         .arg(Tr("lngNewVerCheckErr", "Error checking new version"),
                                              QStringLiteral("EQzHttpClientError"), error);
                // The options may be gone with the worker by the time the queued call runs, so it
                // takes copies of what it needs.
                TErrorFn show = aOptions.ShowError;
                QMetaObject::invokeMethod(aOptions.DlgParentForm.data(),
                                          QzCallbackGuard::Guard(QStringLiteral("version check"),
                                                                 [show, text] {
                                                                     if (show)
                                                                         show(text);
                                                                     else
                                                                         TAppUtils::ShowToast(
                                                                             text, TNotificationType::ntError, 5000);
                                                                 }),
                                          Qt::QueuedConnection);
            }
            return;
        }
        if (aOptions.NotifyEvent && aOptions.DlgParentForm) {
            TNewVersionNotify notify = aOptions.NotifyEvent;
            // Queued before the dialog to the same receiver, so the notification is delivered
            // first. It holds no guard and so does not keep the check marked as running.
            QMetaObject::invokeMethod(aOptions.DlgParentForm.data(),
                                      QzCallbackGuard::Guard(QStringLiteral("version check"),
                                                             [notify, running, html] { notify(running, html); }),
                                      Qt::QueuedConnection);
        }
        if (aOptions.ShowVerHistoryDialog && aOptions.DlgParentForm) {
            // The flag stays set until the dialog has closed (or its call was dropped).
            TShowDialogFn show = aOptions.ShowVerHistoryDialog;
            const QString server = aOptions.ServerUrl, prod = aOptions.ProductUid;
            QMetaObject::invokeMethod(aOptions.DlgParentForm.data(),
                                      QzCallbackGuard::Guard(QStringLiteral("version check"),
                                                             [this, guard, show, server, prod, running, html, latest] {
                                                                 // When show answers true the version goes on the
                                                                 // skipped list. The empty case has returned above,
                                                                 // so IgnoreVersion makes no request here.
                                                                 if (show(server, prod, running, html, latest))
                                                                     IgnoreVersion(latest);
                                                             }),
                                      Qt::QueuedConnection);
        }
    } catch (...) {
        // An exception that left the thread's function would end the program.
        QzAppHooks::ReportException(std::current_exception(), QStringLiteral("version check"), true);
    }
}
