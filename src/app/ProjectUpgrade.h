#pragma once

// Bringing an opened project to the current layout: the counts an older project must redo, the old
// site root folder's new name, the special top-level entries, the loose top-level files of a new or
// old project offered a move into the site root, and a missing home page. Runs while the project
// tab opens a project, after its database and settings row are loaded.

#include <QString>
#include <QStringList>

class IApp;
class TAppContext;
class TMetadataDbMgr;
class TProjectDb;
class TSQLProjectData;
class TWorkSpaceContext;

/// What the upgrade did (for the caller's log and the tests).
struct TProjectUpgradeResult
{
    QStringList ChangedFields;       ///< settings-row fields sent in the one batch
    QStringList CreatedEntries;      ///< special top-level entries made, by name
    bool SavedDisplayOrders = false; ///< the top level's display orders were written
    bool RenamedOldSiteRoot = false;
    bool OfferedLooseFilesMove = false; ///< the user was asked to move loose top-level entries
    bool MovedLooseFiles = false;       ///< and agreed
    QString FailedLooseFiles;           ///< the entries that could not be moved, a line each
};

namespace ProjectUpgrade {

/// The project option that remembers the research folder was made once (a deleted one stays deleted).
inline constexpr const char* confCreatedResearchFolder = "confCreatedResearchFolder";

/// Upgrades the project (see the file comment). The settings-row changes go out in one batch.
/// Without `showConfirmationDialogs` loose top-level files stay where they are: they are never
/// moved unasked. Raises with the path when a folder cannot be made, and when the project style
/// template is missing and the program's own cannot be found.
TProjectUpgradeResult UpgradeProjectIfNeeded(IApp& app, TAppContext& ctx, TWorkSpaceContext& ws,
                                             const QString& projectFolder, TProjectDb& db, TSQLProjectData& row,
                                             TMetadataDbMgr& mgr, bool showConfirmationDialogs);

/// Makes the missing special top-level entries in their places among the project folder's children:
/// "Writings" first, the project style template after it, "Templates" and "Theme" after the site
/// root, "Trash" last, and "Research" after the site root unless it was made once before. The
/// display orders of the top level are saved when its number of children changed.
TProjectUpgradeResult EnsureNeededTopLevelFoldersExist(IApp& app, TAppContext& ctx, TWorkSpaceContext& ws,
                                                       const QString& projectFolder, TProjectDb& db,
                                                       TMetadataDbMgr& mgr);

} // namespace ProjectUpgrade
