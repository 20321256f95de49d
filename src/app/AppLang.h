#pragma once

// Translated texts and the system services the context offers. Every user-visible text is looked up
// by key in the program's own text table (compiled in from resources/texts/lng.txt). The program's host
// answers the lower layers' texts with `Translate`; `ILang` adds the lookups that raise and the
// pattern filling that checks each argument against its specifier.

#include "foundation/AppBaseException.h"
#include "ui/QzUiTypes.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>

QUIRE_DECLARE_EXCEPTION(ELangError, EAppBaseException)
QUIRE_DECLARE_EXCEPTION(EConvertError, EAppBaseException)

namespace AppLang {

/// The table's text of the key (line breaks as "\n"); nothing when the key is missing. An empty
/// text is a text.
std::optional<QString> FindText(const QString& key);
/// Number of keys in the table.
int TextCount();
/// Reads a table in the data file's form ("key = text" lines, "#" comments, "\n" line breaks).
QHash<QString, QString> ParseTable(const QString& data);
/// The translate rule over a given table (see `Translate`).
QString TranslateFrom(const QHash<QString, QString>& table, const QString& key, const QString& defaultText);

/// The translate function: the table's text even when empty, else the non-empty default, else
/// "ERROR:" + key.
QString Translate(const QString& key, const QString& defaultText = QString());
/// Reads the text table on a thread of its own, once, so that the first `Translate` finds it ready
/// (it waits for the read when it comes first).
void ReadTextsInBackground();

/// Fills a pattern in the style of the table's texts: "%s", "%d", "%u", "%x", "%f", "%g", "%e",
/// "%n", "%m", "%p" with optional "index:", "-", width and ".precision"; "%%" is a percent sign.
/// Each specifier takes the next argument (or the indexed one). A missing argument or one whose
/// type does not fit its specifier raises EConvertError; never printf.
QString FormatPattern(const QString& pattern, const QVariantList& args);

/// Replaces each bare "%" of the text, in order, by the next value (texts that mark their places
/// with a lone percent sign, such as "Another instance of % is already running.").
QString FillPercentPlaceholders(const QString& text, const QStringList& values);

} // namespace AppLang

/// The texts service of the context.
class ILang
{
public:
    virtual ~ILang() = default;
    /// The key's text; a missing key gives "Error: Lang ID: " + key, or raises when asked.
    virtual QString GetConst(const QString& key, bool raiseOnError = false) const = 0;
    /// The key's text filled with the arguments; any failure (missing key, an argument that does
    /// not fit its specifier) gives "Error: Lang ID: " + key, or raises when asked.
    virtual QString GetConstFmt(const QString& key, const QVariantList& args, bool raiseOnError = false) const = 0;
};

class TLangDkLang : public ILang
{
public:
    QString GetConst(const QString& key, bool raiseOnError = false) const override;
    QString GetConstFmt(const QString& key, const QVariantList& args, bool raiseOnError = false) const override;
};

/// Toast kinds, in the order of the widget kit's toasts.
enum class TAlertType : int { atInfo, atSuccess, atError, atWarning };
enum class TMsgDlgType : int { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
/// Buttons of a message dialog (bit n for button n) and the modal results they give.
enum TMsgDlgBtn : int {
    mbYes = 1 << 0,
    mbNo = 1 << 1,
    mbOK = 1 << 2,
    mbCancel = 1 << 3,
    mbAbort = 1 << 4,
    mbRetry = 1 << 5,
    mbIgnore = 1 << 6
};

/// The operating-system services of the context (UI thread, except ShowAlert).
class ISystem
{
public:
    virtual ~ISystem() = default;
    virtual void ScreenBusy(bool busy) = 0;
    /// Opens an address (or a file the user chose to open) with the desktop; raises
    /// "ShellExecute error: %d; URL: %s" when the desktop refuses.
    virtual void ShellOpenUrl(const QString& url) = 0;
    virtual void SelectFileInShellExplorer(const QString& filePath) = 0;
    /// A toast of the kind for 5000 ms, stacked below toasts already shown.
    virtual void ShowAlert(const QString& text, TAlertType alertType) = 0;
    /// A modal message box; answers the modal result.
    virtual int ShowDlg(const QString& text, TMsgDlgType dlgType, int buttons) = 0;
};

/// The desktop's services. The parts that need widgets (toasts, message boxes) come from the
/// program's host (AppHost); without forms a toast is logged and a dialog answers mrNone.
class TWinSystem : public ISystem
{
public:
    void ScreenBusy(bool busy) override;
    void ShellOpenUrl(const QString& url) override;
    void SelectFileInShellExplorer(const QString& filePath) override;
    void ShowAlert(const QString& text, TAlertType alertType) override;
    int ShowDlg(const QString& text, TMsgDlgType dlgType, int buttons) override;
};
