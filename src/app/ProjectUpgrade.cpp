#include "app/ProjectUpgrade.h"

#include "foundation/QzAppHooks.h"
#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppGlobals.h"
#include "app/AppLang.h"
#include "app/AppUtils.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/FolderMgr.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzNestedWork.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

using namespace QzFileUtils;

namespace {

using QzAppHooks::Tr;

QString WithAppName(QString text)
{
    return text.replace(QStringLiteral("{{appName}}"), AppGlobals::AppDisplayName(), Qt::CaseInsensitive);
}

void MakeFolder(const QString& path)
{
    if (!QDir().mkpath(path) || !IsExistingFolder(path))
        throw EAppBaseException(QStringLiteral("Cannot create the folder: %1").arg(path));
}

int IndexOfPath(TFileSysObjExList* kids, const QString& path)
{
    const QString wanted = RemoveTrailingPathDelimiter(path);
    for (int i = 0; i < kids->Count(); ++i)
        if (RemoveTrailingPathDelimiter(kids->Items(i)->FullPath()).compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

/// A node for the path in the project folder's children at `index` (clamped; -1 appends).
void InsertNode(TFileSysObjEx& parent, const QString& prjFolder, const QString& path, int index)
{
    auto node = std::make_unique<TFileSysObjEx>(parent.MetadataProvider());
    if (!TFolderMgr::LoadSingleFileSysObj(prjFolder, path, *node))
        return;
    TFileSysObjExList* kids = parent.ChildrenEx();
    TFileSysObjEx* raw = node.release();
    if (index < 0 || index > kids->Count())
        kids->Add(raw);
    else
        kids->Insert(index, raw);
    raw->SetParent(&parent);
}

/// Makes the folder when missing and gives it a node at `index`; true when it was made now.
bool EnsureFolder(TFileSysObjEx& root, const QString& prjFolder, const QString& path, int index)
{
    if (IsExistingFolder(path))
        return false;
    MakeFolder(path);
    InsertNode(root, prjFolder, path, index);
    return true;
}

/// The position right after the site root's node (1 when it has none).
int AfterSiteRoot(TFileSysObjEx& root, const QString& prjFolder)
{
    const int i = IndexOfPath(root.ChildrenEx(), TAppUtils::GetProjectWebsiteRootFolder(prjFolder));
    return i < 0 ? 1 : i + 1;
}

void OfferLooseFilesMove(IApp& app, TProjectDb& db, const QString& prjFolder, TMetadataDbMgr& mgr,
                         TProjectUpgradeResult& result)
{
    QString failed;
    if (!TAppUtils::MoveProjectToLevelFilesToSiteRoot(prjFolder, &app, mgr, failed, true))
        return;
    const QString question = QStringLiteral(
        "{{appName}} encourages to put all project documents into the top-level \"Writings\" subfolder, and this "
        "**is a must** if you want to generate a website.\n\nDo you want {{appName}} moves all files in this project "
        "to its \"Writings\" subfolder?");
    const QString text = db.FIsNewlyCreatedDb
        ? Tr("lngConfirmMoveTopLevelFilesToDocumentsForNewPrj", question)
        : Tr("lngConfirmMoveTopLevelFilesToDocumentsForOldFormatPrj", QStringLiteral("New version of ") + question);
    result.OfferedLooseFilesMove = true;
    if (!TAppUtils::Prompt(TPromptKind::pkQuestion, WithAppName(text))) {
        TAppUtils::Prompt(TPromptKind::pkInfo,
                          WithAppName(Tr("lngYouCanMoveFilesToDocsManually",
                                         "{{appName}} leaves the files where they are. You can move them into the "
                                         "\"Writings\" subfolder yourself any time later.")));
        return;
    }
    failed.clear();
    TAppUtils::MoveProjectToLevelFilesToSiteRoot(prjFolder, &app, mgr, failed, false);
    result.MovedLooseFiles = true;
    // Each failed entry comes on a line of its own, led by a line break.
    while (failed.startsWith(u'\n'))
        failed.remove(0, 1);
    result.FailedLooseFiles = failed;
    if (!failed.isEmpty())
        TAppUtils::Prompt(TPromptKind::pkError,
                          Tr("lngFailedMovingFollowingToSiteRoot", "Failed moving the following files to \"Writings\"")
                              + QStringLiteral(":\n\n") + failed);
}

} // namespace

namespace ProjectUpgrade {

TProjectUpgradeResult EnsureNeededTopLevelFoldersExist(IApp& app, TAppContext& ctx, TWorkSpaceContext& ws,
                                                       const QString& projectFolder, TProjectDb& db,
                                                       TMetadataDbMgr& mgr)
{
    TProjectUpgradeResult result;
    const QString prj = RemoveTrailingPathDelimiter(projectFolder);
    // A node of its own over the workspace's rows: the project's tree may not be loaded yet, and
    // this one needs only the top level.
    std::shared_ptr<IMetadataProvider> provider;
    if (ctx.ProjectDbMgr)
        provider = ctx.ProjectDbMgr->GetProjectMetadataProvider(ws.ProjectFolder(), true);
    TFileSysObjEx root(provider);
    TFolderMgr::LoadSingleFileSysObj(prj, prj, root);
    TFolderMgr::LoadFolderContent(prj, prj, false, &root, false, QString(), provider, {}, {});
    TFileSysObjExList* kids = root.ChildrenEx();
    kids->SortByDisplayIndex(false);
    const int countBefore = kids->Count();

    const QString siteRoot = TAppUtils::GetProjectWebsiteRootFolder(prj);
    if (EnsureFolder(root, prj, siteRoot, 0))
        result.CreatedEntries << QFileInfo(siteRoot).fileName();

    if (!app.GetProjectStyleTemplateFileName().isEmpty()) {
        const QString style = app.GetProjectStyleTemplateFilePath(prj);
        if (TAppUtils::EnsureProjectStyleTemplateFileExist(app, mgr, prj, style, -1)) {
            InsertNode(root, prj, style, AfterSiteRoot(root, prj));
            result.CreatedEntries << QFileInfo(style).fileName();
        }
    }

    const QString templates = TAppUtils::GetProjectDocTemplatesFolder(prj);
    if (EnsureFolder(root, prj, templates, AfterSiteRoot(root, prj)))
        result.CreatedEntries << QFileInfo(templates).fileName();

    const QString theme = TAppUtils::GetProjectWebsiteThemeFolder(prj);
    const int templatesAt = IndexOfPath(kids, templates);
    if (EnsureFolder(root, prj, theme, templatesAt < 0 ? AfterSiteRoot(root, prj) : templatesAt + 1))
        result.CreatedEntries << QFileInfo(theme).fileName();

    const QString trash = TAppUtils::GetProjectTrashFolder(prj);
    if (EnsureFolder(root, prj, trash, -1))
        result.CreatedEntries << QFileInfo(trash).fileName();

    const QString research = TAppUtils::GetProjectResearchFolder(prj);
    if (!IsExistingFolder(research)) {
        bool madeBefore = false;
        db.ReadBoolOption(QLatin1String(confCreatedResearchFolder), madeBefore);
        if (!madeBefore) {
            EnsureFolder(root, prj, research, AfterSiteRoot(root, prj));
            result.CreatedEntries << QFileInfo(research).fileName();
            db.SaveBoolOption(QLatin1String(confCreatedResearchFolder), true);
        }
    }

    if (kids->Count() != countBefore) {
        TAppUtils::SaveFSOChildrenDisplayOrders(ctx, &root, false);
        result.SavedDisplayOrders = true;
    }
    return result;
}

TProjectUpgradeResult UpgradeProjectIfNeeded(IApp& app, TAppContext& ctx, TWorkSpaceContext& ws,
                                             const QString& projectFolder, TProjectDb& db, TSQLProjectData& row,
                                             TMetadataDbMgr& mgr, bool showConfirmationDialogs)
{
    const QString prj = RemoveTrailingPathDelimiter(projectFolder);
    TQzBatch batch;
    QStringList changed;

    // The file's version is raised as it is opened; what counts is the layout it had before. A
    // file made just now has the current layout.
    const int version = db.FIsNewlyCreatedDb ? cProjectDbSchemaVersion : db.FDbSchemaVersionAtOpen;
    const qint64 pendingBefore = row.PendingDocTypesToIndex.Bits();
    if (version <= 2)
        row.PendingDocTypesToIndex.Include(TDocPropType::dptCharCount);
    if (version <= 5)
        row.PendingDocTypesToIndex.Include(TDocPropType::dptPageCount);
    if (row.PendingDocTypesToIndex.Bits() != pendingBefore)
        changed << QStringLiteral("PendingDocTypesToIndex");

    bool renamed = false;
    if (version <= 4) {
        const QString oldRoot = prj + QStringLiteral("/Documents");
        const QString newRoot = TAppUtils::GetProjectWebsiteRootFolder(prj);
        // Never onto an existing entry: the rename happens only when "Writings" does not exist.
        if (IsExistingFolder(oldRoot) && !PathExists(newRoot) && QDir().rename(oldRoot, newRoot)) {
            renamed = true;
            TAppUtils::ShowToast(
                Tr("lngRenamedOldSiteRootAsWritings",
                   "Renamed the \"Documents\" subfolder as \"Writings\" to better reflect the purpose"),
                TNotificationType::ntInfo, 5000);
        }
    }

    // The folders, the style template and their rows: writes to the disk, each made durable (a
    // project's first open makes a dozen or more), which a busy disk makes slow. They ask nothing:
    // on a worker while the window answers.
    TProjectUpgradeResult result = QzNestedWork::RunServingEvents(
        [&app, &ctx, &ws, &prj, &db, &mgr] { return EnsureNeededTopLevelFoldersExist(app, ctx, ws, prj, db, mgr); });
    result.RenamedOldSiteRoot = renamed;

    // A close or quit that came meanwhile is not kept waiting for a question.
    if ((db.FIsNewlyCreatedDb || version <= 3) && showConfirmationDialogs && !QzNestedWork::StopRequested())
        OfferLooseFilesMove(app, db, prj, mgr, result);

    if (row.HomePageFile.isEmpty()) {
        const QString home = TAppUtils::CalcFolderDefaultDocumentPath(TAppUtils::GetProjectWebsiteRootFolder(prj));
        const QString name = QFileInfo(home).fileName();
        if (IsExistingFile(home) && row.HomePageFile != name) {
            row.HomePageFile = name;
            changed << QStringLiteral("HomePageFile");
        }
    }

    if (!changed.isEmpty()) {
        batch.Update(row, changed.join(u','));
        db.SendBatch(batch);
    }
    result.ChangedFields = changed;
    return result;
}

} // namespace ProjectUpgrade
