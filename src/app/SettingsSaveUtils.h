#pragma once

// What the settings tabs decide without a display: writing the global settings row, the
// transactional write of the project settings row, which toasts a save shows, and the rule that
// keeps the website settings' file choosers inside the site root.

#include <QString>

#include <functional>
#include <optional>

class TCentralDbMgr;
class TQzSQLRestServerDB;
class TSQLGlobalSettings;

namespace SettingsSaveUtils {

/// The text without leading and trailing blanks and control characters (every character up to
/// U+0020).
QString TrimBlanks(const QString& text);

/// Writes the whole global settings row as a one-row batch update; false when it cannot be
/// written (the central database failing to open raises).
bool SaveGlobalSettings(TCentralDbMgr& mgr, TSQLGlobalSettings& rec);

/// Runs `write` inside a transaction on `db` (the lock waited for up to 3000 ms in 100 ms steps):
/// true commits, false rolls back; an exception rolls back and goes on to the caller. A
/// transaction that cannot begin raises "Could not start project database transaction!".
bool SaveInTransaction(TQzSQLRestServerDB& db, const std::function<bool(TQzSQLRestServerDB& db)>& write);

/// The toast a change of the auto-save interval shows once stored, or none when it did not
/// change.
std::optional<QString> AutoSaveIntervalToast(int oldMinutes, int newMinutes);

/// The one toast of the settings tab's save: success when every page saved (or none needed to).
QString SettingChangesToast(bool allSaved);

/// True when the file lies inside the site root: its path begins with the root plus a separator
/// (so a sibling "Writings2" of "Writings" is outside). Case is ignored, as the chooser always did.
bool IsFileUnderSiteRoot(const QString& siteRoot, const QString& filePath);
/// The file's path below the site root with "\" as separator, as the website settings store it.
QString SiteRelativePath(const QString& siteRoot, const QString& filePath);

} // namespace SettingsSaveUtils
