/*
 * Forwards service calls to whichever host QzAppHost::Get() returns at that moment; no host is
 * kept between calls, so a newly installed one serves the next call. DescribeException needs no
 * host, and the base host's ReportException builds its log line with it.
 */
#include "foundation/QzAppHooks.h"

#include "foundation/AppBaseException.h"

namespace QzAppHooks {

QString TranslateText(const QString& key, const QString& defaultText)
{
    return QzAppHost::Get()->Translate(key, defaultText);
}

QString Tr(const char* key, const char* defaultText)
{
    return TranslateText(QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

QString Tr(const char* key, const QString& defaultText)
{
    return TranslateText(QString::fromLatin1(key), defaultText);
}

bool SetScreenBusyCursor(bool busy, bool enabled)
{
    return QzAppHost::Get()->SetScreenBusyCursor(busy, enabled);
}

void MsgBoxErr(const QString& message)
{
    QzAppHost::Get()->MsgBoxErr(message);
}

QString WrapAsRedSpan(const QString& content, const QString& extraStyles)
{
    return QzAppHost::Get()->WrapAsRedSpan(content, extraStyles);
}

QString DescribeException(std::exception_ptr error)
{
    // std::rethrow_exception must not be given a null pointer, so null ends here with an empty
    // text.
    if (!error)
        return QString();
    try {
        // An exception_ptr hides its type, so it is thrown again and the first matching handler
        // words it; the catch-all must stay last.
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
        QzAppHost::Get()->ReportException(error, context, canContinue);
    } catch (...) {
        // The reporter is the last resort: nothing may escape it.
    }
}

QString CallStackText()
{
    return QzAppHost::Get()->CallStackText();
}

} // namespace QzAppHooks
