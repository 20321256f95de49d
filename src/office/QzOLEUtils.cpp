/*
 * Works on caught exceptions: builds error text from what their dynamic class carries, and raises
 * a stored one again under a new message.
 */
#include "office/QzOLEUtils.h"

#include "foundation/QzUtils.h"

namespace QzOLEUtils {

QString AppendOleErrorDetails(const std::exception& e, bool includeErrorSource)
{
    return QzUtils::ExceptionMessage(e) + OleErrorDetails(e, includeErrorSource);
}

QString OleErrorDetails(const std::exception& e, bool includeErrorSource)
{
    QString message;
    // The details depend on the dynamic class, so `e` must be the exception caught by reference; a
    // copy sliced to its base would give none.
    if (auto* sys = dynamic_cast<const EOleSysError*>(&e))
        message += QStringLiteral("; ErrorCode: ") + QString::number(sys->ErrorCode());
    if (includeErrorSource)
        if (auto* ole = dynamic_cast<const EOleException*>(&e); ole && !ole->Source().isEmpty())
            message += QStringLiteral("; ErrorSource: ") + ole->Source();
    return message;
}

void RaiseWithMessage(std::exception_ptr error, const QString& newMessage)
{
    try {
        // `error` must hold an exception: rethrowing a null pointer is undefined behaviour.
        std::rethrow_exception(error);
    } catch (EAppBaseException& e) {
        e.SetMessage(newMessage);
        // A bare throw keeps the derived class; `throw e` would cut it down to
        // `EAppBaseException`.
        throw;
    } catch (...) {
        throw EOfficeError(newMessage);
    }
}

bool OleObjectHasMember(const IWordDocumentPtr& doc, const QString& memberName)
{
    if (!doc || memberName.compare(QLatin1String("Bibliography"), Qt::CaseInsensitive) != 0)
        return false;
    try {
        return doc->Bibliography() != nullptr;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace QzOLEUtils
