#pragma once

// The few services of the layers above that the foundation calls: the translate function, the busy
// cursor, the error box, the red HTML span and the crash reporter. Each has a sound default that
// needs no user interface; the application core installs the real ones at start-up.

#include <QString>
#include <exception>
#include <functional>

namespace QzAppHooks {

using TranslateFn = std::function<QString(const QString& key, const QString& defaultText)>;
using BusyCursorFn = std::function<bool(bool busy, bool enabled)>;
using ErrorBoxFn = std::function<void(const QString& message)>;
using RedSpanFn = std::function<QString(const QString& content, const QString& extraStyles)>;
/// Receives an exception that escaped a worker or thread body; `canContinue` tells whether the
/// program goes on after it.
using CrashReportFn = std::function<void(std::exception_ptr error, const QString& context, bool canContinue)>;
using CallStackFn = std::function<QString()>;

/// The text of `key` in the application's text table; default: `defaultText`, or "ERROR:" + key when
/// there is no default.
QString TranslateText(const QString& key, const QString& defaultText = QString());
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

void SetTranslateHook(TranslateFn fn);
void SetBusyCursorHook(BusyCursorFn fn);
void SetErrorBoxHook(ErrorBoxFn fn);
void SetRedSpanHook(RedSpanFn fn);
void SetCrashReportHook(CrashReportFn fn);
void SetCallStackHook(CallStackFn fn);

/// Brings every hook back to its default (tests use it).
void ResetHooks();

} // namespace QzAppHooks
