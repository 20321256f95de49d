#include "office/UnoBridge.h"

#include "office/QzOLEUtils.h"

#include <QUrl>

#include <com/sun/star/task/ErrorCodeIOException.hpp>
#include <cppuhelper/exc_hlp.hxx>

namespace UnoBridge {

rtl::OUString FileUrl(const QString& path)
{
    return ToOU(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
}

void RaiseFromUno(const css::uno::Exception& e, const QString& context)
{
    QString message = context;
    const QString detail = ToQ(e.Message).trimmed();
    if (!detail.isEmpty())
        message += QStringLiteral(": ") + detail;
    // UNO exceptions are not polymorphic; the caught exception's own type comes from the runtime.
    css::task::ErrorCodeIOException io;
    if (cppu::getCaughtException() >>= io)
        throw EOleException(message, int(io.ErrCode), QStringLiteral("LibreOffice"));
    throw EOfficeError(message);
}

} // namespace UnoBridge
