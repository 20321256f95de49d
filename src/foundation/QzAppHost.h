#pragma once

// The one object through which the lower layers ask the program for what only the program knows:
// its texts, the busy cursor, the error box, the crash reporter, a folder picker, the clipboard and
// the desktop's link opener. The program derives from it (the widget kit's IQzUiApplication and
// the application core's IAppHost extend it) and installs its object once at start-up. Until then,
// and in tests that install nothing, this base class answers as a program without a user interface
// would: the default text, no cursor, the log, no folder chosen, no clipboard, xdg-open.
//
//     class TMyHost : public IQzAppHost { QString Translate(...) override; ... };
//     QzAppHost::Install(std::make_shared<TMyHost>());

#include <QString>

#include <exception>
#include <memory>

namespace QzFileUtils {
struct TFolderDialogRequest;
}

class IQzAppHost
{
public:
    virtual ~IQzAppHost() = default;

    /// The text of `key` in the program's text table. Base: `defaultText`, or "ERROR:" + key when
    /// there is no default.
    virtual QString Translate(const QString& key, const QString& defaultText);
    /// Sets or resets the screen's busy cursor; answers true when the cursor was changed (so the
    /// caller restores it). Base: nothing, false.
    virtual bool SetScreenBusyCursor(bool busy, bool enabled);
    /// Shows an error message to the user (any thread). Base: a warning in the log.
    virtual void MsgBoxErr(const QString& message);
    /// `content` wrapped in a red span with the extra styles.
    virtual QString WrapAsRedSpan(const QString& content, const QString& extraStyles);
    /// Receives an exception that escaped a worker, thread body or slot; `canContinue` tells whether
    /// the program goes on after it. Base: the log.
    virtual void ReportException(std::exception_ptr error, const QString& context, bool canContinue);
    /// The current call stack as text, as far as the crash reporter can tell. Base: empty.
    virtual QString CallStackText();
    /// Lets the user pick a folder; empty when nothing was chosen. Base: empty (no dialog).
    virtual QString ChooseFolder(const QzFileUtils::TFolderDialogRequest& request);
    /// Whether the program has a clipboard at all. Base: false (no display).
    virtual bool HasClipboard();
    /// Puts the text on the clipboard (any thread); throws when it cannot, which callers may retry.
    /// Base: throws.
    virtual void SetClipboardText(const QString& text);
    /// Opens an http, https, mailto or file URL the caller has checked with the desktop's program;
    /// answers whether it was handed over. Base: xdg-open with the URL as its one argument.
    virtual bool OpenUrl(const QString& url);
};

namespace QzAppHost {

/// The installed host, or the base class's answers when none is; never null. Any thread: the object
/// stays alive while the caller holds it, even if another one is installed meanwhile.
std::shared_ptr<IQzAppHost> Get();
/// Installs the program's host (null: back to the base). Answers the one it replaced.
std::shared_ptr<IQzAppHost> Install(std::shared_ptr<IQzAppHost> host);

/// Installs a host for the life of a scope and puts the previous one back (tests and tools).
class TScopedHost
{
public:
    explicit TScopedHost(std::shared_ptr<IQzAppHost> host) : FPrevious(Install(std::move(host))) {}
    ~TScopedHost() { Install(std::move(FPrevious)); }
    TScopedHost(const TScopedHost&) = delete;
    TScopedHost& operator=(const TScopedHost&) = delete;

private:
    std::shared_ptr<IQzAppHost> FPrevious;
};

} // namespace QzAppHost
