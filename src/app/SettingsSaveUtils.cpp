/*
 * Backs the settings tabs with database writes that report success as a bool, the toast texts for
 * their outcome, and a purely textual test of whether a file lies below the site root. Both path
 * functions normalise root and file the same way, so a prefix match also gives the length to cut
 * off.
 */
#include "app/SettingsSaveUtils.h"

#include "foundation/QzFileUtils.h"
#include "data/project/CentralDb.h"
#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzStrUtils.h"

#include <QDir>

namespace SettingsSaveUtils {

namespace {

using QzAppHooks::Tr;

// The delimiter goes on last because cleanPath strips a trailing slash.
QString NormalisedFolder(const QString& folder)
{
    return QzFileUtils::AddTrailingPathDelimiter(QDir::cleanPath(QString(folder).replace(u'\\', u'/')));
}

} // namespace

QString TrimBlanks(const QString& text)
{
    return QzStrUtils::TrimBlanks(text);
}

bool SaveGlobalSettings(TCentralDbMgr& mgr, TSQLGlobalSettings& rec)
{
    std::shared_ptr<TCentralDb> db = mgr.GetCentralDb(true);
    return db && db->BatchUpdateSingleRecord(rec, QString());
}

bool SaveInTransaction(TQzSQLRestServerDB& db, const std::function<bool(TQzSQLRestServerDB& db)>& write)
{
    if (!db.TransactionBeginWait(3000, 100))
        throw EAppBaseException(QStringLiteral("Could not start project database transaction!"));
    bool ok = false;
    try {
        ok = write(db);
    } catch (...) {
        // Roll back before rethrowing, so the caller gets the original exception with the
        // transaction already ended.
        db.SilentRollback(true);
        throw;
    }
    if (ok)
        return db.Commit();
    db.SilentRollback(true);
    return false;
}

std::optional<QString> AutoSaveIntervalToast(int oldMinutes, int newMinutes)
{
    if (oldMinutes == newMinutes)
        return std::nullopt;
    // Zero and negative intervals both count as disabled: 10 to 5 announces 5 minutes, 5 to 0
    // announces disabled.
    if (newMinutes > 0)
        return Tr("lngPrjAutoSaveEveryXMinutes", "Will auto save the project every % minute(s)")
            .replace(u'%', QString::number(newMinutes));
    return Tr("lngPrjAutoSaveDisabled", "Project auto-save disabled");
}

QString SettingChangesToast(bool allSaved)
{
    return allSaved ? Tr("lngAllProjectSettingsWereSaved", "All project settings were saved!")
                    : Tr("lngFailedSavingProjectSettings", "Failed saving project settings!");
}

bool IsFileUnderSiteRoot(const QString& siteRoot, const QString& filePath)
{
    if (siteRoot.trimmed().isEmpty() || filePath.isEmpty())
        return false;
    const QString root = NormalisedFolder(siteRoot);
    // Cleaning resolves ".." first, so "C:/Site/../x.png" becomes "C:/x.png" and fails the prefix
    // test for "C:/Site/".
    const QString file = QDir::cleanPath(QString(filePath).replace(u'\\', u'/'));
    return file.size() > root.size() && file.startsWith(root, Qt::CaseInsensitive);
}

QString SiteRelativePath(const QString& siteRoot, const QString& filePath)
{
    if (!IsFileUnderSiteRoot(siteRoot, filePath))
        return QString();
    const QString root = NormalisedFolder(siteRoot);
    // With root "C:\Site", 8 characters are cut from "C:/Site/img/a.png", leaving "img\a.png".
    return QDir::cleanPath(QString(filePath).replace(u'\\', u'/')).mid(root.size()).replace(u'/', u'\\');
}

} // namespace SettingsSaveUtils
