#include "app/ProjectUpgrade.h"

#include "app/AppLang.h"
#include "data/QzDataHooks.h"
#include "data/project/ProjectDb.h"

#include <QDir>
#include <QFileInfo>

namespace {

void makeFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        throw EAppBaseException(QStringLiteral("Cannot create the folder: %1").arg(path));
}

} // namespace

namespace ProjectUpgrade {

QStringList EnsureNeededTopLevelFoldersExist(const QString& projectFolder, TProjectDb& db)
{
    QStringList made;
    const QDir project(projectFolder);
    for (const QString& n : {QzDataHooks::SiteRootFolderName(), QStringLiteral("Templates"), QStringLiteral("Theme"),
                             QStringLiteral("Trash")}) {
        if (!QFileInfo(project.filePath(n)).isDir()) {
            makeFolder(project.filePath(n));
            made << n;
        }
    }
    bool researchMadeBefore = false;
    db.ReadBoolOption(QLatin1String(confCreatedResearchFolder), researchMadeBefore);
    const QString research = project.filePath(QStringLiteral("Research"));
    if (!researchMadeBefore && !QFileInfo(research).isDir()) {
        makeFolder(research);
        made << QStringLiteral("Research");
    }
    if (!researchMadeBefore)
        db.SaveBoolOption(QLatin1String(confCreatedResearchFolder), true);
    return made;
}

TProjectUpgradeResult UpgradeProjectIfNeeded(const QString& projectFolder, TProjectDb& db, TSQLProjectData& row,
                                             const QString& mainDocFileExt, ISystem* sys)
{
    TProjectUpgradeResult result;
    const int version = db.ReadDbSchemaVersionNum();
    if (version <= 2 && !row.PendingDocTypesToIndex.Contains(TDocPropType::dptCharCount)) {
        row.PendingDocTypesToIndex.Include(TDocPropType::dptCharCount);
        result.ChangedFields << QStringLiteral("PendingDocTypesToIndex");
    }
    if (version <= 5 && !row.PendingDocTypesToIndex.Contains(TDocPropType::dptPageCount)) {
        row.PendingDocTypesToIndex.Include(TDocPropType::dptPageCount);
        if (!result.ChangedFields.contains(QStringLiteral("PendingDocTypesToIndex")))
            result.ChangedFields << QStringLiteral("PendingDocTypesToIndex");
    }
    const QDir project(projectFolder);
    if (version <= 4) {
        const QString oldRoot = project.filePath(QStringLiteral("Documents"));
        const QString newRoot = project.filePath(QzDataHooks::SiteRootFolderName());
        // Never onto an existing folder: the rename happens only when "Writings" does not exist.
        if (QFileInfo(oldRoot).isDir() && !QFileInfo::exists(newRoot) && QDir().rename(oldRoot, newRoot)) {
            result.RenamedOldSiteRoot = true;
            if (sys)
                sys->ShowAlert(AppLang::Translate(QStringLiteral("lngRenamedOldSiteRootAsWritings"),
                                                  QStringLiteral("Renamed the \"Documents\" subfolder as \"Writings\" "
                                                                 "to better reflect the purpose")),
                               TAlertType::atInfo);
        }
    }
    result.CreatedFolders = EnsureNeededTopLevelFoldersExist(projectFolder, db);
    if (row.HomePageFile.isEmpty()) {
        const QString home = QStringLiteral("Default") + mainDocFileExt;
        if (!mainDocFileExt.isEmpty() && QFileInfo::exists(project.filePath(QStringLiteral("Writings/") + home))) {
            row.HomePageFile = home;
            result.ChangedFields << QStringLiteral("HomePageFile");
        }
    }
    if (!result.ChangedFields.isEmpty())
        db.SaveProjectData(row, result.ChangedFields.join(u','));
    return result;
}

} // namespace ProjectUpgrade
