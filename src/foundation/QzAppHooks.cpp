#include "foundation/QzAppHooks.h"

#include "foundation/AppBaseException.h"

#include <QDebug>
#include <mutex>

namespace QzAppHooks {

namespace {

// Hooks are installed once at start-up but may be read from worker threads at any time.
std::mutex& hookLock()
{
    static std::mutex m;
    return m;
}

struct Hooks
{
    TranslateFn translate;
    BusyCursorFn busyCursor;
    ErrorBoxFn errorBox;
    RedSpanFn redSpan;
    CrashReportFn crashReport;
    CallStackFn callStack;
};

Hooks& hooks()
{
    static Hooks h;
    return h;
}

template <typename Fn, typename Member>
Fn get(Member member)
{
    std::lock_guard<std::mutex> g(hookLock());
    return hooks().*member;
}

template <typename Fn, typename Member>
void set(Member member, Fn fn)
{
    std::lock_guard<std::mutex> g(hookLock());
    hooks().*member = std::move(fn);
}

} // namespace

QString TranslateText(const QString& key, const QString& defaultText)
{
    if (auto fn = get<TranslateFn>(&Hooks::translate))
        return fn(key, defaultText);
    if (!defaultText.isEmpty())
        return defaultText;
    return QStringLiteral("ERROR:") + key;
}

bool SetScreenBusyCursor(bool busy, bool enabled)
{
    if (auto fn = get<BusyCursorFn>(&Hooks::busyCursor))
        return fn(busy, enabled);
    return false;
}

void MsgBoxErr(const QString& message)
{
    if (auto fn = get<ErrorBoxFn>(&Hooks::errorBox)) {
        fn(message);
        return;
    }
    qWarning().noquote() << "Error:" << message;
}

QString WrapAsRedSpan(const QString& content, const QString& extraStyles)
{
    if (auto fn = get<RedSpanFn>(&Hooks::redSpan))
        return fn(content, extraStyles);
    return QStringLiteral("<span style=\"color: red; %1\">").arg(extraStyles) + content + QStringLiteral("</span>");
}

QString DescribeException(std::exception_ptr error)
{
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const EAppBaseException& e) {
        return e.ClassName() + QStringLiteral(": ") + e.Message();
    } catch (const std::exception& e) {
        return QStringLiteral("std::exception: ") + QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

void ReportException(std::exception_ptr error, const QString& context, bool canContinue)
{
    try {
        if (auto fn = get<CrashReportFn>(&Hooks::crashReport)) {
            fn(error, context, canContinue);
            return;
        }
        qCritical().noquote() << "Unhandled exception"
                              << (context.isEmpty() ? QString() : QStringLiteral("in ") + context) << "-"
                              << DescribeException(error);
    } catch (...) {
        // The reporter is the last resort: nothing may escape it.
    }
}

QString CallStackText()
{
    if (auto fn = get<CallStackFn>(&Hooks::callStack))
        return fn();
    return QString();
}

void SetTranslateHook(TranslateFn fn)
{
    set(&Hooks::translate, std::move(fn));
}
void SetBusyCursorHook(BusyCursorFn fn)
{
    set(&Hooks::busyCursor, std::move(fn));
}
void SetErrorBoxHook(ErrorBoxFn fn)
{
    set(&Hooks::errorBox, std::move(fn));
}
void SetRedSpanHook(RedSpanFn fn)
{
    set(&Hooks::redSpan, std::move(fn));
}
void SetCrashReportHook(CrashReportFn fn)
{
    set(&Hooks::crashReport, std::move(fn));
}
void SetCallStackHook(CallStackFn fn)
{
    set(&Hooks::callStack, std::move(fn));
}

void ResetHooks()
{
    std::lock_guard<std::mutex> g(hookLock());
    hooks() = Hooks{};
}

} // namespace QzAppHooks
