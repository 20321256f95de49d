#pragma once

// Process-wide references, the question whether the program is closing, and the small helpers many
// parts of the program call.

#include "foundation/QzUtils.h"

#include <QString>

#include <atomic>
#include <memory>

class QObject;
class TAppContext;

namespace AppGlobals {

/// The product's display name.
QString AppDisplayName();
/// The names the single-instance rule uses for its lock file and its local socket.
inline constexpr const char* WindowClassName = "QuireWr_UniqueWinClassName_fc9SmB9vz3";
inline constexpr const char* MutexName = "Mutex_Quirewright_fc9SmB9vz3";

/// Prepares the process: the data folder's temporary folder (0700, with its parents). Safe to call
/// again.
void InitAppGlobals();

/// Handlers and background completions skip their work once this is true: a top-level window or
/// the program is closing, as the running context's run state has it (`TAppRunState`); false while
/// no context lives. Any thread.
bool IsAppClosing();

/// Replaces every "{{appName}}" (ignoring case) by the display name.
QString ReplaceAppNamePlaceholder(const QString& text);
/// The style text of the HTML info panels; `scaledFontSize` is the 13 pt design size scaled to the
/// screen (the widget kit's scale), then multiplied by `factor` and rounded.
QString GetInfoPanelCss(double factor, double scaledFontSize = 13.0);
/// "a.b.c.d (64-Bit)".
QString GetAppVersionText();
/// "a.b.c.d": the product version digits of issue reports.
QString GetProductVersionDigits();
bool IsMsWordFileExt(const QString& ext);
bool IsHtmlFileExt(const QString& ext);
/// False for the system's own folders and the user's configuration and data folders, where a
/// project must not be made; documents and desktop folders are allowed.
bool IsNotSystemFolder(const QString& folderPath);
/// The last element of a folder path (a trailing "/" ignored).
QString ExtractLastFolderName(const QString& folderPath);
/// The user's data folder of the program: ~/.local/share/Quirewright (no trailing "/").
QString GetAppLocalDataFolder();
/// The data folder + "/Temp".
QString GetAppTempFolder();
/// The temporary folder + "/" + a new process-unique 64-bit id in decimal + `ext`.
QString GetUniqueTempFileName(const QString& ext);
/// The maker's issue-report and version service, and the product id it knows the program by.
QString GetVexmoteServerUrl();
QString GetVexmoteProductUid();
/// The issue-report service's address, the support e-mail address and the public client id sent
/// with reports (all from the build configuration).
QString GetIssueServiceUrl();
QString GetSupportEmail();
QString GetIssueUploadApiKey();

} // namespace AppGlobals

/// Known failures of the office bridge met on any thread, shown on the UI thread as one message.
class TAppGlobals
{
public:
    /// The receiver of posted known exceptions (the application's controller); null: posts do
    /// nothing.
    using THandler = std::function<void(std::unique_ptr<TKnownExceptionInfo>)>;
    static void SetKnownExceptionReceiver(QObject* context, THandler handler);
    /// Posts the failure to the receiver's thread; does nothing when no receiver is set. Any thread.
    static void PostKnownExceptionInfoMessage(const QString& exceptionClass, const QString& message,
                                              const QString& context);
};

namespace AppKnownExceptions {
enum class TKnownExceptionAction { ShowMsWordInterfaceError, Unexpected };
/// What the controller does with a known failure: the office interface errors show their message,
/// anything else is an error that should have been handled where it happened.
TKnownExceptionAction Classify(const TKnownExceptionInfo& info);
/// The text of the error an unexpected known failure becomes.
QString UnexpectedText(const TKnownExceptionInfo& info);
} // namespace AppKnownExceptions
