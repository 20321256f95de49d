/*
 * Turns exceptions from office calls into message texts and raises them again under a new message.
 * The dynamic type of the exception decides which details, such as error code and source, are
 * added or carried over.
 */
#include "QzOLEUtils.h"

namespace QzOLEUtils {

QString ExceptionMessage(const std::exception& e)
{
    // The program's own exceptions hand over their QString directly; what() of others is read as
    // UTF-8.
    if (auto* own = dynamic_cast<const EAppBaseException*>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

QString AppendOleErrorDetails(const std::exception& e, bool includeErrorSource)
{
    QString message = ExceptionMessage(e);
    if (auto* sys = dynamic_cast<const EOleSysError*>(&e))
        message += QStringLiteral("; ErrorCode: ") + QString::number(sys->ErrorCode());
    if (includeErrorSource)
        if (auto* ole = dynamic_cast<const EOleException*>(&e); ole && !ole->Source().isEmpty())
            message += QStringLiteral("; ErrorSource: ") + ole->Source();
    return message;
}

// Keeps the type, error code and source where the type has them. The exception pointer must not be
// null, since rethrowing a null one is undefined.
void RaiseWithMessage(std::exception_ptr error, const QString& newMessage)
{
    try {
        // Rethrowing is how the stored exception's type is found. The first matching handler wins,
        // so a derived type has to stand before its base; unlisted types become EOfficeError.
        std::rethrow_exception(error);
    } catch (const EOleException& e) {
        throw EOleException(newMessage, e.ErrorCode(), e.Source());
    } catch (const EOleSysError& e) {
        throw EOleSysError(newMessage, e.ErrorCode());
    } catch (const EOfficeTimeout&) {
        throw EOfficeTimeout(newMessage);
    } catch (const EOfficeNotInstalled&) {
        throw EOfficeNotInstalled(newMessage);
    } catch (const EOfficeError&) {
        throw EOfficeError(newMessage);
    } catch (...) {
        throw EOfficeError(newMessage);
    }
}

bool OleObjectHasMember(const QString& memberName)
{
    return memberName.compare(QLatin1String("Bibliography"), Qt::CaseInsensitive) == 0;
}

} // namespace QzOLEUtils
