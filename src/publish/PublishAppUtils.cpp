/*
 * Joins the publishing code to the application: it activates themes, prepares publish steps,
 * checks settings, provides output folders and opens previews in the browser. A preview runs in
 * two halves: `PlanPreview` picks the document and an outcome without showing anything, and
 * `PreviewFileInBrowser` turns a refusal into an alert or, for an open outcome, sees to the output
 * folder, the local server and the URL, in that order. Most collaborators come from `TAppContext`
 * and may be null; without `Sys` the work goes on with no dialogs or alerts.
 */
#include "publish/PublishAppUtils.h"

#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppLang.h"
#include "app/AppUtils.h"
#include "app/QzEventBus.h"
#include "data/MetadataDbMgr.h"
#include "data/doctype/DocTypeService.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzFileUtils.h"
#include "publish/PublishStartup.h"
#include "publish/framework/BaseProjectCompiler.h"
#include "publish/framework/PublishRegistries.h"
#include "publish/website/LocalHttpServerMgrU.h"

#include <QDir>
#include <QFileInfo>

using AppCommonTypes::FormatPct;
using QzAppHooks::TranslateText;

namespace {

using QzAppHooks::Tr;

/// True when the path is the folder or below it (at a separator, never a mere name prefix).
bool IsSameOrBelow(const QString& aPath, const QString& aFolder)
{
    // Without this test an empty folder would give the prefix "/", which every absolute Unix path
    // starts with.
    if (aFolder.isEmpty())
        return false;
    // Cleaning is textual and comes before the comparison, so "/p/Trash/../a.docx" becomes
    // "/p/a.docx" and does not count as below "/p/Trash".
    const QString f = QDir::cleanPath(aFolder);
    const QString p = QDir::cleanPath(aPath);
    return p.compare(f, Qt::CaseInsensitive) == 0 || p.startsWith(f + u'/', Qt::CaseInsensitive);
}

} // namespace

bool TPublishAppUtils::HandleThemeActivation(const QString& aProjectFolder, TSQLProjectData* aRow,
                                             const QString& aThemeFolderName, TAppContext& aCtx,
                                             TQzEventBus* aWorkspaceBus, const void* aSender, bool aConfirm)
{
    if (!aRow || aThemeFolderName.isEmpty() || !aCtx.App)
        return false;
    const QString folder =
        QzFileUtils::AddTrailingPathDelimiter(aCtx.App->GetGlobalThemesRootFolder()) + aThemeFolderName;
    // The theme must exist as a folder under the global themes root; otherwise nothing is asked,
    // changed or saved.
    if (!QFileInfo(folder).isDir())
        return false;
    // The question needs both the flag and `Sys`; with no `Sys` the activation goes ahead unasked.
    if (aConfirm && aCtx.Sys) {
        const QString text =
            FormatPct(Tr("lngConfirmActivateTheme", "Confirm to use website theme [%] for project [%]?"),
                      {aThemeFolderName, QFileInfo(QDir::cleanPath(aProjectFolder)).fileName()});
        if (aCtx.Sys->ShowDlg(text, TMsgDlgType::mtWarning, mbOK | mbCancel) != mrOk)
            return false;
    }
    // The row is touched only after the confirmation, so a cancelled dialog leaves the caller's
    // data as it was.
    aRow->ActivatedTheme = aThemeFolderName;
    aRow->SiteGenRelatedDataLastModTimeUtc = QDateTime::currentDateTimeUtc();
    // The field list names just the two fields set above; a further field changed here has to be
    // added to it.
    TAppUtils::SaveProjectData(aProjectFolder, aRow, aCtx,
                               QStringLiteral("ActivatedTheme,SiteGenRelatedDataLastModTimeUtc"), false);
    if (aCtx.Sys)
        aCtx.Sys->ShowAlert(Tr("lngActivated", "Activated") + QStringLiteral(": ") + aThemeFolderName,
                            TAlertType::atInfo);
    // Posted after the row is changed and the save call has returned, so a save that raises
    // announces nothing.
    if (aWorkspaceBus)
        aWorkspaceBus->Post(std::make_unique<TEventThemeActivated>(aSender, aProjectFolder));
    return true;
}

void TPublishAppUtils::CreatePublishSteps(TPublishStepList& aSteps, TPublishStages aStages)
{
    // Both stages get a step whatever was asked for, and steps already in the list are reused, so
    // repeated calls add no duplicates. With only `psUpload` in `aStages`, the compile step ends
    // with status 0 and the upload step with 1.
    for (TPublishStage stage : {TPublishStage::psCompile, TPublishStage::psUpload}) {
        TPublishStep* step = aSteps.GetStepByType(stage);
        if (!step)
            step = aSteps.Add(std::make_unique<TPublishStep>(stage));
        step->InitValues();
        // Set after `InitValues`, so the status chosen here stands whatever that call resets.
        step->SetStatus(aStages.Contains(stage) ? 1 : 0);
    }
}

bool TPublishAppUtils::HasUploadSettingsProvided(const TPublishSettings& aSettings)
{
    // Tests only that each value is filled in, not that the server accepts it; a single empty one
    // is enough for false.
    return aSettings.UploadProtocol() != TFileServerProtocol::fspNone && !aSettings.ServerAddress().isEmpty()
        && !aSettings.UserName().isEmpty() && !aSettings.Password().isEmpty()
        && !aSettings.GetLocalTargetFolder(true).isEmpty();
}

bool TPublishAppUtils::ValidateProjectCompileSettings(const TPublishSettings& aSettings, const QString& aProjectFolder,
                                                      TAppContext& aCtx, QString& aError)
{
    // The context borrows raw pointers from `aCtx`, which keeps ownership, and lives only for this
    // call. A manager that `aCtx` lacks is passed on as null.
    TPublishContext ctx;
    ctx.MetadataDbMgr = aCtx.MetadataDbMgr.get();
    ctx.ProjectDbMgr = aCtx.ProjectDbMgr.get();
    ctx.PublishHistoryDbMgr = aCtx.PublishHistoryDbMgr.get();
    return ValidateProjectCompileSettings(aSettings, aProjectFolder, ctx, aError);
}

bool TPublishAppUtils::ValidateProjectCompileSettings(const TPublishSettings& aSettings, const QString& aProjectFolder,
                                                      const TPublishContext& aCtx, QString& aError)
{
    std::shared_ptr<IProjectCompiler> compiler =
        TProjectCompilerProvider::GetInst().GetProjectCompiler(aSettings.PublishType());
    // A publish type with no registered compiler has no rules to break: it passes, and `aError` is
    // left untouched.
    if (!compiler)
        return true;
    return compiler->ValidateSettings(aSettings, aProjectFolder, aError, aCtx);
}

QString TPublishAppUtils::NewTempOutputFolder(const QString& aTempRoot, const QString& aProjectFolder)
{
    // `cleanPath` drops a trailing separator, after which `fileName` would be empty. A root "/tmp"
    // and a project "/work/Book/" give "/tmp/BookTmpSite" before the path is made unique. The
    // folder itself is not created here.
    QString path = QzFileUtils::AddTrailingPathDelimiter(aTempRoot)
        + QFileInfo(QDir::cleanPath(aProjectFolder)).fileName() + QStringLiteral("TmpSite");
    QzFileUtils::MakePathUnique(path);
    return path;
}

bool TPublishAppUtils::EnsureHasCompilationOutputFolder(const QString& aProjectFolder, TAppContext& aCtx,
                                                        TPublishType aType)
{
    // The null test must stand first, as the manager is dereferenced in the second half. Both
    // failures end in the same alert.
    if (!aCtx.ProjectDbMgr || !EnsureHasCompilationOutputFolder(aProjectFolder, *aCtx.ProjectDbMgr, aType)) {
        if (aCtx.Sys)
            aCtx.Sys->ShowAlert(QStringLiteral("Failed loading project data for: ") + aProjectFolder,
                                TAlertType::atError);
        return false;
    }
    return true;
}

bool TPublishAppUtils::EnsureHasCompilationOutputFolder(const QString& aProjectFolder, TProjectDbMgr& aProjects,
                                                        TPublishType aType)
{
    std::shared_ptr<TSQLProjectData> data = aProjects.GetCachedProjectData(aProjectFolder, true);
    if (!data)
        return false;
    TPublishSettings* settings =
        data->PublishSettingsList.EnsureSettingsObjectExist(aType, TFileServerProtocol::fspNone);
    // Either folder is enough. Once a temporary one is recorded in the settings, later calls find
    // it here and do not make another.
    if (settings->LocalTargetFolder().isEmpty() && settings->TempLocalTargetFolder().isEmpty()) {
        const QString folder = NewTempOutputFolder(AppGlobals::GetAppTempFolder(), aProjectFolder);
        settings->SetTempLocalTargetFolder(folder);
        QDir().mkpath(folder);
        // Saves the settings list alone, so that the temporary folder can be found again from the
        // stored project data.
        if (std::shared_ptr<TProjectDb> db = aProjects.GetProjectDb(aProjectFolder, true))
            db->SaveProjectData(*data, QStringLiteral("PublishSettingsList"), false);
    }
    return true;
}

bool TPublishAppUtils::SupportsHtmlOutput(const QString& aFilePath)
{
    const QString suffix = QFileInfo(aFilePath).suffix();
    if (suffix.isEmpty())
        return false;
    // `suffix` gives the part after the last dot without the dot, while the lookup takes it with
    // one: "notes.v2.docx" is looked up as ".docx".
    IDocTypeServicePtr svc = TDocTypeServiceProvider::GetInst().GetDocTypeService(u'.' + suffix);
    return svc && svc->SupportsHtmlOutput();
}

bool TPublishAppUtils::SiteRootHasDocumentSupportsHtmlOutput(const QString& aSiteRoot)
{
    // Looks at the files directly in the root, not in its subfolders, and stops at the first
    // match. A missing or empty folder gives false.
    const QFileInfoList entries = QDir(aSiteRoot).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : entries)
        if (SupportsHtmlOutput(fi.absoluteFilePath()))
            return true;
    return false;
}

TPublishAppUtils::TPreviewPlan TPublishAppUtils::PlanPreview(const QString& aProjectFolder, const QString& aSourceFile,
                                                             const std::function<bool(const QString&)>& aIncluded)
{
    TPreviewPlan plan;
    plan.Source = aSourceFile;
    const QString siteRoot = TAppUtils::GetProjectWebsiteRootFolder(aProjectFolder);
    // Inside Trash means the Trash folder itself or below it: "Trash notes.docx" beside it is not.
    if (aSourceFile.isEmpty() || IsSameOrBelow(aSourceFile, TAppUtils::GetProjectTrashFolder(aProjectFolder))
        || QDir::cleanPath(aSourceFile).compare(QDir::cleanPath(siteRoot), Qt::CaseInsensitive) == 0)
        plan.Source = TAppUtils::CalcFolderDefaultDocumentPath(aProjectFolder);
    // The order of the checks decides which refusal the user sees: an unsuitable file is reported
    // as such even when the root has no document either.
    if (!SupportsHtmlOutput(plan.Source)) {
        plan.Outcome = TPreviewOutcome::CannotOutputHtml;
        return plan;
    }
    if (!SiteRootHasDocumentSupportsHtmlOutput(siteRoot)) {
        plan.Outcome = TPreviewOutcome::NeedDocInRoot;
        return plan;
    }
    // Without a callback each document counts as included. The callback gets `plan.Source`, which
    // may be the default document by now.
    plan.Outcome = !aIncluded || aIncluded(plan.Source) ? TPreviewOutcome::Open : TPreviewOutcome::NotIncluded;
    return plan;
}

void TPublishAppUtils::PreviewFileInBrowser(const QString& aProjectFolder, const QString& aSiteRootFolder,
                                            const QString& aSourceFile, TAppContext& aCtx)
{
    TMetadataDbMgr* meta = aCtx.MetadataDbMgr.get();
    // With no metadata manager there is nothing to exclude a file, so it counts as included.
    // Capturing by reference is fine because `PlanPreview` calls the callback before it returns.
    const TPreviewPlan plan = PlanPreview(aProjectFolder, aSourceFile, [&](const QString& path) {
        return !meta || meta->IsFileIncludedInPublishing(aProjectFolder, path);
    });
    const auto alert = [&](const QString& text, TAlertType type) {
        if (aCtx.Sys)
            aCtx.Sys->ShowAlert(text, type);
    };
    switch (plan.Outcome) {
    case TPreviewOutcome::CannotOutputHtml:
        alert(Tr("lngFileCannotOutputHtml", "This file cannot be output as html page"), TAlertType::atInfo);
        return;
    case TPreviewOutcome::NeedDocInRoot:
        alert(Tr("lngNeedAtLeastOneDocInPrjRoot", "Need at least one document in the project root folder!"),
              TAlertType::atError);
        return;
    case TPreviewOutcome::NotIncluded:
        alert(Tr("lngFileNotIncludedInWebsiteOutput",
                 "Preview for this document is not available because it's NOT included in the website output!"),
              TAlertType::atInfo);
        return;
    case TPreviewOutcome::Open: break;
    }
    // Only an open outcome gets this far, so a refused preview neither creates an output folder
    // nor starts the server.
    EnsureHasCompilationOutputFolder(aProjectFolder, aCtx, TPublishType::ptWebsite);
    // The cast gives null both for an absent manager and for one of another class; either way the
    // preview ends quietly.
    auto* server = dynamic_cast<TAppLocalHttpServerMgr*>(aCtx.LocalHttpServerMgr.get());
    if (!server || !aCtx.ProjectDbMgr)
        return;
    // A server left running by an earlier preview is used again.
    if (!server->IsServerStartedAlready())
        server->StartServer(aCtx);
    const QString url =
        server->Server().GetPreviewUrlForFile(aProjectFolder, aSiteRootFolder, plan.Source, *aCtx.ProjectDbMgr, meta);
    if (url.isEmpty() || !aCtx.Sys)
        return;
    aCtx.Sys->ScreenBusy(true);
    try {
        aCtx.Sys->ShellOpenUrl(url);
    } catch (...) {
        // The busy state has to be ended on this path too, or it would outlast the failed call;
        // the exception then goes on to the caller.
        aCtx.Sys->ScreenBusy(false);
        throw;
    }
    aCtx.Sys->ScreenBusy(false);
}
