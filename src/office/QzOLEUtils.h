#pragma once

// Failures of the office engine and the decoration of their messages with the numeric code they carry.

#include "foundation/AppBaseException.h"
#include "docx/WordObjectModel.h" // EOleSysError, EOleException: failures with a numeric code

#include <exception>

/// A failure reported by the office suite (or its process) that carries no numeric code.
QUIRE_DECLARE_EXCEPTION(EOfficeError, EAppBaseException)
/// LibreOffice is not installed (or has no word processor).
QUIRE_DECLARE_EXCEPTION(EOfficeNotInstalled, EOfficeError)
/// A call into an office instance did not come back within its time bound; the instance was ended.
QUIRE_DECLARE_EXCEPTION(EOfficeTimeout, EOfficeError)

namespace QzOLEUtils {

/// The message of `e` followed by "; ErrorCode: " and its code (signed decimal) when it is an
/// `EOleSysError`, and, with `includeErrorSource`, "; ErrorSource: " and the source of an
/// `EOleException` that has one. Other exceptions give their message unchanged.
QString AppendOleErrorDetails(const std::exception& e, bool includeErrorSource = false);
/// Only the details `AppendOleErrorDetails` adds (empty for an exception without a code).
QString OleErrorDetails(const std::exception& e, bool includeErrorSource = false);

/// Raises the exception held by `error` again with `newMessage`, keeping its class and code (a foreign
/// exception becomes an `EOfficeError`).
[[noreturn]] void RaiseWithMessage(std::exception_ptr error, const QString& newMessage);

/// True when the document offers the member: "Bibliography" when its back-end keeps bibliography
/// sources (the native engine does, a document open in LibreOffice does not).
bool OleObjectHasMember(const IWordDocumentPtr& doc, const QString& memberName);

} // namespace QzOLEUtils
