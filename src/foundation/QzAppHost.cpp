#include "foundation/QzAppHost.h"
#include "foundation/QzHtmlUtils.h"

#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"

#include <QDebug>
#include <QProcess>

#include <mutex>
#include <utility>

QString IQzAppHost::Translate(const QString& key, const QString& defaultText)
{
    if (!defaultText.isEmpty())
        return defaultText;
    return QStringLiteral("ERROR:") + key;
}

bool IQzAppHost::SetScreenBusyCursor(bool, bool)
{
    return false;
}

void IQzAppHost::MsgBoxErr(const QString& message)
{
    qWarning().noquote() << "Error:" << message;
}

QString IQzAppHost::WrapAsRedSpan(const QString& content, const QString& extraStyles)
{
    return TQzHtmlUtils::WrapAsRedSpan(content, extraStyles);
}

void IQzAppHost::ReportException(std::exception_ptr error, const QString& context, bool)
{
    qCritical().noquote() << "Unhandled exception" << (context.isEmpty() ? QString() : QStringLiteral("in ") + context)
                          << "-" << QzAppHooks::DescribeException(error);
}

QString IQzAppHost::CallStackText()
{
    return QString();
}

QString IQzAppHost::ChooseFolder(const QzFileUtils::TFolderDialogRequest&)
{
    return QString();
}

bool IQzAppHost::HasClipboard()
{
    return false;
}

void IQzAppHost::SetClipboardText(const QString&)
{
    throw EAppBaseException(QStringLiteral("No clipboard is available."));
}

bool IQzAppHost::OpenUrl(const QString& url)
{
    // An argument list, never a command text: the URL cannot become part of a command.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url});
}

namespace QzAppHost {

namespace {

// Installed once at start-up (and by tests), read from any thread at any time: a reader takes its
// own reference under the lock, so a host replaced meanwhile lives until that reader is done.
struct TSlot
{
    std::mutex Lock;
    std::shared_ptr<IQzAppHost> Host;
};

TSlot& slot()
{
    // Never destroyed: workers that outlive main may still ask for a text.
    static auto* s = new TSlot;
    return *s;
}

const std::shared_ptr<IQzAppHost>& baseHost()
{
    static const auto* h = new std::shared_ptr<IQzAppHost>(std::make_shared<IQzAppHost>());
    return *h;
}

} // namespace

std::shared_ptr<IQzAppHost> Get()
{
    {
        std::lock_guard<std::mutex> g(slot().Lock);
        if (slot().Host)
            return slot().Host;
    }
    return baseHost();
}

std::shared_ptr<IQzAppHost> Install(std::shared_ptr<IQzAppHost> host)
{
    std::shared_ptr<IQzAppHost> previous;
    {
        std::lock_guard<std::mutex> g(slot().Lock);
        previous = std::exchange(slot().Host, std::move(host));
    }
    return previous; // released outside the lock: its destructor may ask for a text
}

} // namespace QzAppHost
