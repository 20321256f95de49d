#pragma once

// Small text helpers for URLs, mostly "file:" URLs handed over by the embedded browser and the
// clipboard.

#include "foundation/AppBaseException.h"

#include <QString>

/// A URL text that cannot be decoded.
QUIRE_DECLARE_EXCEPTION(EUrlDecodeError, EAppBaseException)

namespace QzNetUtils {

/// True when the URL starts with "file:///", ignoring case.
bool IsFileUrl(const QString& url);
/// The text before the first "?"; unchanged when there is none or the "?" is the first character.
QString StripUrlQuery(const QString& url);
/// The local path of a "file:" URL: query removed, percent escapes decoded as UTF-8, the scheme
/// part removed so that the leading "/" of the path stays. Throws EUrlDecodeError on a "%" that is
/// not followed by two hexadecimal digits.
QString FileUrlToPath(const QString& url);
/// The text after the last "/" without its query; empty when there is no "/".
QString GetUrlLastSegment(const QString& url);
/// True when the last character is "/"; false for an empty text.
bool EndsWithSlash(const QString& url);
/// Decodes percent escapes (bytes of UTF-8); "+" stays "+". Throws EUrlDecodeError on a bad escape.
QString PercentDecode(const QString& text);

} // namespace QzNetUtils
