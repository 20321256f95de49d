/*
 * Sends a list of bug reports to the configured server one after another and, when not all get
 * through, puts their text on the clipboard for sending by e-mail. Start runs PerformUpload on a
 * worker thread, which calls UploadOneBug for one report at a time and then posts ShowResult to
 * the application object's thread. The server address, API key and texts are plain statics without
 * a lock that the worker reads while it runs, so set them before Start. Only the after-upload hook
 * is guarded by a mutex. The remaining helpers build the clipboard text, keep the user's e-mail
 * address and decide which server addresses are accepted.
 */
#include "app/IssueUpload.h"
#include "foundation/QzOwnedThreads.h"

#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "data/rest/QzSqlHttpClient.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzRegistryUtilsU.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>

using nlohmann::json;

namespace {

// Guards gAfterUpload, and is held just long enough to set or copy it. The hook itself runs
// without the lock, so it may call SetOnAfterBugUploaded without a deadlock.
std::mutex gHookLock;
TIssueUploadThread::TAfterUploadFn gAfterUpload;

QString Or(const QString& value, const QString& fallback)
{
    return value.isEmpty() ? fallback : value;
}

const QString cCrLf = QStringLiteral("\r\n");

} // namespace

// ---- settings --------------------------------------------------------------------------------------

QString TIssueUploadGlobalSettings::ProductName;
QString TIssueUploadGlobalSettings::ProductVerDigits;
QString TIssueUploadGlobalSettings::ServerUri;
QString TIssueUploadGlobalSettings::SupportEmail;
QString TIssueUploadGlobalSettings::ApiKey;
bool TIssueUploadGlobalSettings::IncludeScreenshot = true;
QString TIssueUploadGlobalSettings::ConnectFailedMsg;
QString TIssueUploadGlobalSettings::ApiMismatchMsg;
QString TIssueUploadGlobalSettings::UploadedCountMsg;
QString TIssueUploadGlobalSettings::UploadingMsg;
QString TIssueUploadGlobalSettings::EmailPromptMsg;

// Call this before assigning product settings, since it clears them. With ServerUri left empty,
// IsAllowedServerUri refuses the address and an upload ends with the connect-failed text before
// any request.
void TIssueUploadGlobalSettings::Init()
{
    // applicationFilePath needs an application object; without one the product name falls back to
    // the display name.
    const QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    ProductName = exe.isEmpty() ? AppGlobals::AppDisplayName() : QFileInfo(exe).fileName();
    ProductVerDigits = AppGlobals::GetProductVersionDigits();
    ServerUri.clear();
    SupportEmail.clear();
    ApiKey.clear();
    IncludeScreenshot = true;
    ConnectFailedMsg.clear();
    ApiMismatchMsg.clear();
    UploadedCountMsg.clear();
    UploadingMsg.clear();
    EmailPromptMsg.clear();
}

QString TIssueUploadGlobalSettings::GetConnectFailedMsg()
{
    // Puts the server address in place of each '%' in the text, a custom one included. The
    // inserted address is not searched again, so an escape such as %20 inside it stays as it is.
    return Or(ConnectFailedMsg,
              QStringLiteral("Failed connecting to the bug-report server (%). Try sending it via email."))
        .replace(u'%', ServerUri);
}

QString TIssueUploadGlobalSettings::GetApiMismatchMsg()
{
    return Or(ApiMismatchMsg, QStringLiteral("Connected, but the API versions don't match. Try use email instead."));
}

QString TIssueUploadGlobalSettings::GetUploadedCountMsg()
{
    // The '%' is still in the returned text; ShowUploadResult puts the count there, so 3 gives
    // "Uploaded 3 bug report(s)".
    return Or(UploadedCountMsg, QStringLiteral("Uploaded % bug report(s)"));
}

QString TIssueUploadGlobalSettings::GetUploadingMsg()
{
    return Or(UploadingMsg, QStringLiteral("Uploading, don't quit now..."));
}

QString TIssueUploadGlobalSettings::GetEmailPromptMsg()
{
    return Or(EmailPromptMsg,
              QStringLiteral("Email address (optional, we'll ONLY contact you if we need to ask "
                             "questions about the issue): "));
}

// ---- utils -----------------------------------------------------------------------------------------

QString TIssueUploadUtils::WrapBugReportTextWithSeparatingLines(const QString& aBugReportText,
                                                                const QString& aReportSource)
{
    // The arg call works on the opening marker alone, before the report is joined on, so a "%1"
    // inside the report text is left untouched.
    return QStringLiteral("{{{vexmoteReportStart source=%1}}}").arg(aReportSource) + cCrLf + aBugReportText + cCrLf
        + QStringLiteral("{{{vexmoteReportEnd}}}");
}

QString TIssueUploadUtils::BuildClipboardText(const QString& aRawErrorMsg, bool aWithSupportEmailAtTop)
{
    QString text;
    if (aWithSupportEmailAtTop)
        text += QStringLiteral("Please send the following error messages to: ")
            + TIssueUploadGlobalSettings::SupportEmail + cCrLf;
    text += QStringLiteral("Don't change the text below") + cCrLf;
    // The line above has already ended with its own break, so these two leave two blank lines
    // before the start marker.
    text += cCrLf + cCrLf + WrapBugReportTextWithSeparatingLines(aRawErrorMsg, QStringLiteral("madExcept"));
    return text;
}

QString TIssueUploadUtils::CopiedMessage()
{
    return QStringLiteral("Copied the error messages to clipboard, send it to our support email (included in the "
                          "copied messages)");
}

void TIssueUploadUtils::CopyErrorMessagesToClipboard(const QString& aRawErrorMsg, bool aWithSupportEmailAtTop)
{
    // The clipboard belongs to a GUI application. The cast gives null for a console application or
    // none at all, and the copy is then skipped.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::clipboard()->setText(BuildClipboardText(aRawErrorMsg, aWithSupportEmailAtTop));
    TAppUtils::ShowToast(CopiedMessage(), TNotificationType::ntInfo, 5000);
}

namespace {
const QString cEmailKeyPath = QStringLiteral("Software\\VexmoteServer\\BugUploader\\");
const QString cEmailValue = QStringLiteral("UserEmailAddress");
// Where earlier versions kept the address: an application settings file of its own, apart from
// every other setting.
const QString cOldEmailKey = QStringLiteral("VexmoteServer/BugUploader/UserEmailAddress");
} // namespace

// The registry value comes first; an empty one counts as not stored and leads on to the old
// settings key. Reading moves nothing: the old copy goes away in StoreEmail.
QString TIssueUploadUtils::ReadStoredEmail()
{
    QString email;
    if (TQzRegistryUtils::ReadStringValue(cEmailKeyPath, cEmailValue, email) && !email.isEmpty())
        return email;
    return QSettings().value(cOldEmailKey).toString();
}

void TIssueUploadUtils::StoreEmail(const QString& aEmail)
{
    if (!TQzRegistryUtils::SaveStringValue(cEmailKeyPath, cEmailValue, aEmail))
        return; // the old copy stays the one read
    // The old copy is removed only after the new one is saved, so a failed save loses nothing.
    // Were it kept, storing an empty address would make ReadStoredEmail fall through and bring the
    // old address back.
    QSettings old;
    if (old.contains(cOldEmailKey))
        old.remove(cOldEmailKey);
}

namespace {

// A literal loopback address: 127.0.0.0/8, ::1, or a loopback IPv4 address written as IPv6. A host
// name is not one (it would need a look-up, and could answer otherwise later).
bool isLoopbackAddress(const QString& host)
{
    // Characters outside Latin-1 turn into '?', which inet_pton refuses, so such a host simply
    // counts as not loopback.
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    if (::inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.constData(), &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    // In a mapped address the IPv4 part fills bytes 12 to 15, first octet first, so byte 12 is the
    // one to compare with 127.
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

} // namespace

bool TIssueUploadUtils::IsAllowedServerUri(const QString& aUri)
{
    // Strict mode makes a malformed address invalid instead of repairing it. The host check also
    // refuses an empty setting and an address with a scheme but no host.
    const QUrl url(aUri.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    // The one name accepted over http; other names fail in isLoopbackAddress, which takes literal
    // addresses only. QUrl gives an IPv6 host without its brackets, the form inet_pton expects.
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    return isLoopbackAddress(url.host());
}

// ---- upload ----------------------------------------------------------------------------------------

void TIssueUploadThread::SetOnAfterBugUploaded(TAfterUploadFn fn)
{
    // An empty function switches the hook off. A run already under way keeps the copy it took at
    // its start.
    std::lock_guard g(gHookLock);
    gAfterUpload = std::move(fn);
}

TIssueUploadThread::TIssueUploadThread() : ShowResult(&TIssueUploadThread::ShowUploadResult) {}

// Goes through BugList until a report fails or Stop is set. With three reports of which the second
// fails, SucceededCount ends at 1, ErrorMessage tells why the second failed, and the third is
// never tried.
void TIssueUploadThread::PerformUpload()
{
    UploadResult.Reset();
    TAfterUploadFn after;
    {
        std::lock_guard g(gHookLock);
        after = gAfterUpload;
    }
    for (const auto& bug : BugList.Items()) {
        // Checked between reports only; a request already running is not broken off by the flag
        // but ends by its own time limits.
        if (Stop->load())
            break;
        if (!UploadOneBug(*bug, UploadResult))
            break;
        UploadResult.SucceededCount++;
        SucceededBugList.Add(bug);
        if (after) {
            // The report has been sent and counted by now, so an exception from the hook is
            // reported and the loop goes on to the next one.
            try {
                after(true, *bug);
            } catch (...) {
                QzAppHooks::ReportException(std::current_exception(), QStringLiteral("after bug uploaded"), true);
            }
        }
    }
}

// Works in four steps: check the address, try the service with a Timestamp call, send the report,
// then judge the answer. Each failure sets ErrorMessage, possibly to an empty text, and returns
// false, which ends the loop in PerformUpload.
bool TIssueUploadThread::UploadOneBug(const TEndUserBug& aBug, TUploadResult& aResult)
{
    const QString uri = TIssueUploadGlobalSettings::ServerUri;
    const auto address = TEndUserClient::CreateEndUserSideClient(uri);
    if (!address || !TIssueUploadUtils::IsAllowedServerUri(uri)) {
        // Not sent in the clear: the report holds a screenshot and an e-mail address.
        aResult.ErrorMessage = TIssueUploadGlobalSettings::GetConnectFailedMsg();
        return false;
    }
    TQzSqlHttpClient client(address->Host, address->Port, address->Https, address->Root);
    client.SetTimeouts(ConnectTimeoutMs, TransferTimeoutMs);
    const QString service = QStringLiteral("EndUserBugApi");

    json answer;
    // A trial call with no data: an unreachable server shows up here, before the API key and the
    // report are sent. Only success counts; the content of the answer is not looked at.
    if (!client.CallService(service, QStringLiteral("Timestamp"), json::object(), answer)) {
        aResult.ErrorMessage = TIssueUploadGlobalSettings::GetConnectFailedMsg();
        return false;
    }

    // The report's JSON text is parsed again so that it travels as a nested value and not as one
    // quoted string.
    const json params{{"apiKey", TIssueUploadGlobalSettings::ApiKey.toStdString()},
                      {"bug", json::parse(aBug.ToJson().toStdString(), nullptr, false)}};
    if (!client.CallService(service, QStringLiteral("UploadBugReport"), params, answer)) {
        // Error code 0 is taken as a failed connection. Code 404 or an EServiceException is taken
        // as a different interface, and anything else is shown with its class and message.
        if (client.LastErrorCode() == 0) {
            aResult.ErrorMessage = TIssueUploadGlobalSettings::GetConnectFailedMsg();
        } else if (client.LastErrorCode() == 404 || client.LastErrorClass() == QLatin1String("EServiceException")) {
            aResult.ErrorMessage = TIssueUploadGlobalSettings::GetApiMismatchMsg();
        } else {
            aResult.ErrorMessage = QStringLiteral(" Upload failed! ") + cCrLf
                + QStringLiteral("Message returned by UploadMadExcept: ") + cCrLf + QStringLiteral("Exception class: ")
                + Or(client.LastErrorClass(), QStringLiteral("EBaseMormotException")) + cCrLf
                + QStringLiteral("Error: ") + cCrLf + client.GetLastErrorCodeAndMsg();
        }
        return false;
    }
    // Tested before get<bool>, which throws on another type. An answer that is no JSON object has
    // no "result" either, so it ends here too.
    if (!answer.contains("result") || !answer["result"].is_boolean()) {
        aResult.ErrorMessage = TIssueUploadGlobalSettings::GetApiMismatchMsg();
        return false;
    }
    if (!answer["result"].get<bool>()) {
        // The service refused the report. Its own text is used when there is one; otherwise the
        // message stays empty and ShowUploadResult shows no error toast.
        aResult.ErrorMessage = answer.contains("uploadResultMsg") && answer["uploadResultMsg"].is_string()
            ? QString::fromStdString(answer["uploadResultMsg"].get<std::string>())
            : QString();
        return false;
    }
    return true;
}

// The pointer must not be null. Both lambdas hold a copy of it, so the caller may drop its own at
// once.
void TIssueUploadThread::Start(std::shared_ptr<TIssueUploadThread> aThread)
{
    QObject* context = QCoreApplication::instance();
    // Joined at the program's end: the reports not sent yet are left (the loop checks the flag), the
    // one in flight ends within its time limits.
    QzOwnedThreads::Start(
        QStringLiteral("issue upload"),
        [aThread, context] {
            // An exception is reported here and does not leave the thread; the outcome is still
            // posted with the count reached so far.
            try {
                aThread->PerformUpload();
            } catch (...) {
                QzAppHooks::ReportException(std::current_exception(), QStringLiteral("issue upload"), true);
            }
            if (!context)
                return;
            // The thread lets go of the upload only when the outcome was shown (or the program ended).
            QMetaObject::invokeMethod(context,
                                      QzCallbackGuard::Guard(QStringLiteral("issue upload"),
                                                             [aThread] {
                                                                 // Asked when the queued call runs, not when it is
                                                                 // posted, because closing may begin in between.
                                                                 if (!AppGlobals::IsAppClosing() && aThread->ShowResult)
                                                                     aThread->ShowResult(*aThread);
                                                             }),
                                      Qt::QueuedConnection);
        },
        aThread->Stop);
}

// With one of three reports sent, the user gets a success toast with the count, then the error if
// it has a text, and the clipboard receives the text of the whole BugList. With none sent, the
// count toast itself is shown as an error.
void TIssueUploadThread::ShowUploadResult(const TIssueUploadThread& aThread)
{
    const int sent = aThread.UploadResult.SucceededCount;
    TAppUtils::ShowToast(TIssueUploadGlobalSettings::GetUploadedCountMsg().replace(u'%', QString::number(sent)),
                         sent > 0 ? TNotificationType::ntSuccess : TNotificationType::ntError, 5000);
    if (sent < aThread.BugList.GetBugCount()) {
        if (!aThread.UploadResult.ErrorMessage.isEmpty())
            TAppUtils::ShowToast(aThread.UploadResult.ErrorMessage, TNotificationType::ntError, 5000);
        TIssueUploadUtils::CopyErrorMessagesToClipboard(aThread.BugList.GetAllRawTextByExceptionCatcher(), true);
    }
}
