#pragma once

// Short calls into the program's host (QzAppHost) for the services the lower layers use most: the
// translate function, the busy cursor, the error box, the red HTML span and the crash reporter.
// Each answers through the installed host, or through the host's base answers when none is
// installed, so the layers below need no user interface.

#include "foundation/QzAppHost.h"

#include <QString>
#include <exception>

namespace QzAppHooks {

/// The text of `key` in the application's text table; default: `defaultText`, or "ERROR:" + key when
/// there is no default.
QString TranslateText(const QString& key, const QString& defaultText = QString());
/// `TranslateText` in the short form the code uses: an ASCII key and its default text as written in
/// the source (UTF-8). `Tr("lngXOfY", "% of %")`.
QString Tr(const char* key, const char* defaultText);
QString Tr(const char* key, const QString& defaultText);
/// Sets or resets the screen's busy cursor; answers true when the cursor was changed (so the caller
/// restores it). Default: nothing, false.
bool SetScreenBusyCursor(bool busy, bool enabled = true);
/// Shows an error message to the user. Default: a warning in the log.
void MsgBoxErr(const QString& message);
/// `content` wrapped in a red span with the extra styles.
QString WrapAsRedSpan(const QString& content, const QString& extraStyles = QString());
/// Hands an escaped exception to the crash reporter. Default: the log. Never throws.
void ReportException(std::exception_ptr error, const QString& context = QString(), bool canContinue = true);
/// The current call stack as text, as far as the crash reporter can tell. Default: empty.
QString CallStackText();

/// Describes an exception as "Class: message" (std::exception gives its what()).
QString DescribeException(std::exception_ptr error);

} // namespace QzAppHooks
