#pragma once

// Bringing an opened project to the current layout: the counts an older project must redo, the old
// site root folder's new name, the special top-level folders, and a missing home page. Runs while the
// project tab opens a project, after its database and settings row are loaded.

#include <QString>
#include <QStringList>

class ISystem;
class TProjectDb;
class TSQLProjectData;

/// What the upgrade did (for the caller's log and the tests).
struct TProjectUpgradeResult
{
    QStringList ChangedFields;   ///< settings-row fields saved in the one batch
    QStringList CreatedFolders;  ///< special folders made, by name
    bool RenamedOldSiteRoot = false;
};

namespace ProjectUpgrade {

/// The project option that remembers the research folder was made once (a deleted one stays deleted).
inline constexpr const char* confCreatedResearchFolder = "confCreatedResearchFolder";

/// Upgrades the project (see the file comment); `sys` shows the rename toast when given.
/// `mainDocFileExt` names the home page ("Default" + it). Raises with the path when a folder
/// cannot be made.
TProjectUpgradeResult UpgradeProjectIfNeeded(const QString& projectFolder, TProjectDb& db, TSQLProjectData& row,
                                             const QString& mainDocFileExt, ISystem* sys);
/// Makes the missing special top-level folders: "Writings", "Templates", "Theme", "Trash", and
/// "Research" unless it was made once before. Answers the names made.
QStringList EnsureNeededTopLevelFoldersExist(const QString& projectFolder, TProjectDb& db);

} // namespace ProjectUpgrade
