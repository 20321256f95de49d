/*
 * Answers small process-wide questions, such as where the program keeps its data, which version it
 * has, whether a folder is fit for a project and whether the program is closing. The folder
 * helpers build on each other, from data folder to temporary folder to unique file name, and only
 * compute paths; InitAppGlobals creates the folder on disk. The second half carries known failures
 * to one receiver: a context and a handler are kept under a mutex, and a post copies both and
 * queues the call to the context's thread. Classify then separates Word interface errors from
 * unexpected ones.
 */
#include "app/AppGlobals.h"
#include "app/AppContext.h"
#include "foundation/QzCallbackGuard.h"

#include "foundation/QzAppHooks.h"
#include "foundation/QzFileUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>

#include <cmath>
#include <mutex>

Q_LOGGING_CATEGORY(lcAppGlobals, "quire.app.globals")

#ifndef QUIRE_VERSION_MAJOR
#define QUIRE_VERSION_MAJOR 0
#define QUIRE_VERSION_MINOR 0
#define QUIRE_VERSION_PATCH 0
#endif

namespace {

// Guards the context and the handler as a pair, so that a post cannot combine the context of one
// registration with the handler of another.
std::mutex gReceiverLock;
// Becomes null by itself when the receiver object is destroyed; a later post then finds no target
// and returns.
QPointer<QObject> gReceiverContext;
TAppGlobals::THandler gReceiver;

} // namespace

namespace AppGlobals {

QString AppDisplayName()
{
    return QStringLiteral("Quirewright");
}

void InitAppGlobals()
{
    const QString temp = GetAppTempFolder();
    // mkpath makes missing parents and also succeeds when the folder exists, so a repeated call
    // still sets the permissions again.
    if (!QDir().mkpath(temp)) {
        qCWarning(lcAppGlobals) << "Cannot create the temporary folder" << temp;
        return;
    }
    // Temporary copies of the user's documents stay private to the user.
    QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool IsAppClosing()
{
    return TAppContext::IsRunningContextClosing();
}

QString ReplaceAppNamePlaceholder(const QString& text)
{
    // A fixed placeholder in any letter case: a plain search, no pattern to compile on the first call
    // (the start page calls this while it builds the first frame).
    QString out = text;
    // Example: "Welcome to {{APPNAME}}" becomes "Welcome to Quirewright".
    return out.replace(QLatin1String("{{appName}}"), AppDisplayName(), Qt::CaseInsensitive);
}

QString GetInfoPanelCss(double factor, double scaledFontSize)
{
    // The size is rounded to whole points: 13.0 with a factor of 1.5 is 19.5 and gives "20".
    const QString size = QString::number(qRound(scaledFontSize * factor));
    QString css = QStringLiteral("* { font-size: {{fontSize}}pt; }\n"
                                 "a { font-size: {{fontSize}}pt; color: #0088cc; }\n"
                                 ".grayText { color: gray; }\n"
                                 "p.nowrap { white-space: nowrap; }\n");
    return css.replace(QLatin1String("{{fontSize}}"), size);
}

QString GetProductVersionDigits()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(QUIRE_VERSION_MAJOR)
        .arg(QUIRE_VERSION_MINOR)
        .arg(QUIRE_VERSION_PATCH)
        .arg(0);
}

QString GetAppVersionText()
{
    return GetProductVersionDigits()
        + QStringLiteral(" (%1-%2)")
              .arg(QStringLiteral("64"), QzAppHooks::TranslateText(QStringLiteral("lngBit"), QStringLiteral("Bit")));
}

bool IsMsWordFileExt(const QString& ext)
{
    // The extension must come with its dot: ".DOCX" matches, "docx" does not.
    return ext.compare(QLatin1String(".doc"), Qt::CaseInsensitive) == 0
        || ext.compare(QLatin1String(".docx"), Qt::CaseInsensitive) == 0;
}

bool IsHtmlFileExt(const QString& ext)
{
    return ext.compare(QLatin1String(".html"), Qt::CaseInsensitive) == 0
        || ext.compare(QLatin1String(".htm"), Qt::CaseInsensitive) == 0;
}

bool IsNotSystemFolder(const QString& folderPath)
{
    // cleanPath resolves ".." and doubled separators before the comparison, so "/usr/../etc" is
    // tested as "/etc".
    const QString path = QzFileUtils::NormalizePath(QDir::cleanPath(folderPath));
    const QString home = QzFileUtils::NormalizePath(QDir::homePath());
    // These are compared as whole paths further down, not as prefixes: the home folder itself is
    // refused, while a documents folder inside it passes.
    QStringList system = {QStringLiteral("/"),
                          QStringLiteral("/bin"),
                          QStringLiteral("/boot"),
                          QStringLiteral("/dev"),
                          QStringLiteral("/etc"),
                          QStringLiteral("/lib"),
                          QStringLiteral("/lib64"),
                          QStringLiteral("/proc"),
                          QStringLiteral("/root"),
                          QStringLiteral("/run"),
                          QStringLiteral("/sbin"),
                          QStringLiteral("/srv"),
                          QStringLiteral("/sys"),
                          QStringLiteral("/usr"),
                          QStringLiteral("/var"),
                          QStringLiteral("/opt"),
                          QStringLiteral("/tmp"),
                          home,
                          home + QStringLiteral("/.config"),
                          home + QStringLiteral("/.local"),
                          home + QStringLiteral("/.local/share"),
                          home + QStringLiteral("/.cache")};
    // The desktop's environment can move these locations away from the fixed names above, so the
    // actual ones are added; an empty answer means that there is no such location.
    for (auto loc : {QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation,
                     QStandardPaths::GenericCacheLocation, QStandardPaths::RuntimeLocation}) {
        const QString p = QStandardPaths::writableLocation(loc);
        if (!p.isEmpty())
            system << QzFileUtils::NormalizePath(p);
    }
    system << GetAppLocalDataFolder();
    for (const QString& s : std::as_const(system)) {
        if (!s.isEmpty() && path == s)
            return false;
    }
    return true;
}

QString ExtractLastFolderName(const QString& folderPath)
{
    const QString path = QzFileUtils::NormalizePath(folderPath);
    const int slash = path.lastIndexOf(u'/');
    // Without a slash the whole text is the name; otherwise "/home/u/Book" gives "Book".
    return slash < 0 ? path : path.mid(slash + 1);
}

QString GetAppLocalDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quirewright");
}

QString GetAppTempFolder()
{
    return GetAppLocalDataFolder() + QStringLiteral("/Temp");
}

QString GetUniqueTempFileName(const QString& ext)
{
    // `ext` is appended as it stands, so it needs its own dot. Only a name is made here; the
    // caller creates the file.
    return GetAppTempFolder() + u'/' + QString::number(TUIDUtils::Generate64BitUUIDAndCheckDuplicate(2000)) + ext;
}

QString GetVexmoteServerUrl()
{
    // QStringLiteral takes only a string literal, so the build has to define this macro with its
    // quotes, as for the other service values below.
    return QStringLiteral(QUIRE_SERVICE_URL);
}

QString GetIssueServiceUrl()
{
    return QStringLiteral(QUIRE_ISSUE_SERVICE_URL);
}

QString GetSupportEmail()
{
    return QStringLiteral(QUIRE_SUPPORT_EMAIL);
}

QString GetIssueUploadApiKey()
{
    return QStringLiteral(QUIRE_ISSUE_API_KEY);
}

QString GetVexmoteProductUid()
{
    return QStringLiteral("quirewright-desktop-linux");
}

} // namespace AppGlobals

void TAppGlobals::SetKnownExceptionReceiver(QObject* context, THandler handler)
{
    // Both values change under one lock. A null context or an empty handler turns later posts into
    // no-ops.
    std::lock_guard lock(gReceiverLock);
    gReceiverContext = context;
    gReceiver = std::move(handler);
}

// The call is queued even when the caller is already on the receiver's thread, so the handler does
// not run inside the code that met the failure.
void TAppGlobals::PostKnownExceptionInfoMessage(const QString& exceptionClass, const QString& message,
                                                const QString& context)
{
    QPointer<QObject> target;
    THandler handler;
    {
        // The lock covers only the copying. A receiver set after this point does not affect this
        // post, which goes on with its copies.
        std::lock_guard lock(gReceiverLock);
        target = gReceiverContext;
        handler = gReceiver;
    }
    if (!target || !handler)
        return;
    // Shared ownership keeps the lambda copyable; capturing a unique_ptr would make it move-only.
    auto info = std::make_shared<TKnownExceptionInfo>(exceptionClass, message, context);
    // The queued call is dropped with its context; the info then goes with the lambda.
    QMetaObject::invokeMethod(
        target.data(),
        QzCallbackGuard::Guard(QStringLiteral("KnownExceptionReceiver"),
                               [handler, info]() mutable {
                                   // The handler takes ownership of what it gets, so it receives a
                                   // fresh copy of the info.
                                   handler(std::make_unique<TKnownExceptionInfo>(info->FExceptionClassName,
                                                                                 info->FExceptionMsg, info->FContext));
                               }),
        Qt::QueuedConnection);
}

namespace AppKnownExceptions {

// Both office cases need the context "msword", compared with case. An EIntfCastError counts
// whatever its message says, while an EOleSysError must also name Word's ProgID; the same error
// from another context is Unexpected.
TKnownExceptionAction Classify(const TKnownExceptionInfo& info)
{
    if (info.FExceptionClassName == QLatin1String("EIntfCastError") && info.FContext == QLatin1String("msword"))
        return TKnownExceptionAction::ShowMsWordInterfaceError;
    if (info.FExceptionClassName == QLatin1String("EOleSysError") && info.FContext == QLatin1String("msword")
        && info.FExceptionMsg.contains(QLatin1String("ProgID: \"Word.Application\"")))
        return TKnownExceptionAction::ShowMsWordInterfaceError;
    return TKnownExceptionAction::Unexpected;
}

QString UnexpectedText(const TKnownExceptionInfo& info)
{
    // The three texts go in with one arg call, so a "%2" that happens to be in the message is not
    // filled in by a later one.
    return QStringLiteral("Exception should have been processed earlier but not here in WMHandleKnownExceptions: "
                          "%1: %2: Context: %3")
        .arg(info.FExceptionClassName, info.FExceptionMsg, info.FContext);
}

} // namespace AppKnownExceptions
