/*
 * Checks a publish request, records it and runs it through the publish service registered for its
 * type, on a pool worker or on the calling thread. HandlePublishRequest does the checks and marks
 * the project busy; RunPublish does the work and takes the mark away at its end, unless the
 * program is closing. Meanwhile the service reports to OnPublishStateChange, which hands the
 * reports to the host as log lines or state changes. The busy mark works per project, while one
 * process-wide lock keeps website runs of different projects apart.
 */
#include "publish/framework/PublishProcessMgr.h"

#include "data/project/CentralDb.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/publish/SQLPublishProcess.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzThreadPool.h"
#include "foundation/QzThreadUtilsU.h"
#include "publish/PublishAppUtils.h"
#include "publish/framework/BaseProjectCompiler.h"
#include "publish/framework/BasePublishImpl.h"
#include "publish/framework/PublishRegistries.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>

using AppCommonTypes::FormatPct;
using QzAppHooks::TranslateText;

namespace {

/// Website runs of this process one at a time: the template functions keep process-wide state, and
/// two runs must never write one output folder.
std::mutex& WebsiteRunLock()
{
    static std::mutex m;
    return m;
}

} // namespace

TdmPublishProcessMgr::TdmPublishProcessMgr(std::shared_ptr<IPublishProcessHost> aHost, const TPublishContext& aContext,
                                           TQzThreadPool* aThreadPool)
    : FHost(std::move(aHost)), FContext(aContext), FThreadPool(aThreadPool)
{}

TdmPublishProcessMgr::~TdmPublishProcessMgr() = default;

// Every refusal returns before the busy mark is set, so none has to undo it. An output folder made
// on the way stays in the project's settings even when a later check refuses the request.
bool TdmPublishProcessMgr::HandlePublishRequest(const TPublishRequest& r)
{
    using Kind = IPublishProcessHost::TNoticeKind;
    if (r.Actions.IsEmpty())
        return false;
    if (!TPublishServiceProvider::GetInst().IsPublishTypeSupported(r.PublishType)) {
        FHost->ShowNotification(QStringLiteral("Publishing function NOT implemented yet for this output type!"),
                                Kind::Error);
        return false;
    }
    // Without a ProjectDbMgr the data is null too, so the code after this check uses the manager
    // untested.
    auto data = FContext.ProjectDbMgr ? FContext.ProjectDbMgr->GetCachedProjectData(r.ProjectFolder, false) : nullptr;
    if (!data) {
        FHost->ShowNotification(QStringLiteral("Failed loading project data for: ") + r.ProjectFolder, Kind::Error);
        return false;
    }
    TPublishSettings* settings = data->PublishSettingsList.EnsureSettingsObjectExist(r.PublishType, r.UploadTarget);
    data->PublishSettingsList.ApplyLocalOutputSettingsForTheRest(r.PublishType);
    if (settings->LocalTargetFolder().isEmpty() && settings->TempLocalTargetFolder().isEmpty()) {
        // The type's own folder is made, stored and then handed to its upload targets as well, so
        // the settings of this run have it too.
        TPublishAppUtils::EnsureHasCompilationOutputFolder(r.ProjectFolder, *FContext.ProjectDbMgr, r.PublishType);
        data->PublishSettingsList.ApplyLocalOutputSettingsForTheRest(r.PublishType);
        settings = data->PublishSettingsList.EnsureSettingsObjectExist(r.PublishType, r.UploadTarget);
    }

    // A run that only uploads skips this check.
    if (r.Actions.Contains(TPublishStage::psCompile)) {
        QString message;
        if (!TPublishAppUtils::ValidateProjectCompileSettings(*settings, r.ProjectFolder, FContext, message)) {
            if (message.isEmpty())
                message = FormatPct(QString::fromUtf8("Settings for \"%\" publishing is invalid for project % "),
                                    {AppCommonTypes::GetPublishTypeDisplayName(r.PublishType), r.ProjectFolder});
            FHost->ShowNotification(message, Kind::Error);
            return false;
        }
    }
    // Asked only once the compile settings have passed; a cancel ends the request without a
    // notification.
    if (r.Actions.Contains(TPublishStage::psUpload)
        && !FHost->ConfirmOverwrite(
            TranslateText(QStringLiteral("lngUploadWillOverwriteFiles"),
                          QStringLiteral("Uploading will **overwrite** existing files. Confirm to continue?"))))
        return false;

    auto info = FContext.ProjectDbMgr->GetProjectRuntimeInfo(r.ProjectFolder, true);
    if (!info) {
        FHost->ShowNotification(QStringLiteral("Failed loading project data for: ") + r.ProjectFolder, Kind::Error);
        return false;
    }
    if (!info->CurrentPublishingActions.IsEmpty()) {
        // A preview only needs the pages a run under way is making: it joins that run.
        if (r.IsPreviewRequest)
            return true;
        // cleanPath drops a trailing "/", after which fileName would be empty: "/work/Guide/" is
        // shown as "Guide".
        FHost->ShowNotification(
            FormatPct(TranslateText(QStringLiteral("lngPrjAlreadyInPublishing"),
                                    QStringLiteral("Project [%] is already currently being published!")),
                      {QFileInfo(QDir::cleanPath(r.ProjectFolder)).fileName()}),
            Kind::Info);
        return false;
    }

    auto record = std::make_unique<TSQLPublishProcess>();
    auto db = FContext.ProjectDbMgr->GetProjectDb(r.ProjectFolder, false);
    // The project's earlier record for this type is the base, and the assignments below replace
    // what belongs to this run. Without a database the run still goes ahead, but its record is not
    // stored here.
    if (db)
        db->LoadProjectPublishProcess(r.PublishType, *record);
    record->ProjectFolder = r.ProjectFolder;
    record->Settings = *settings;
    record->PublishType = r.PublishType;
    record->StartTimeUtc = QDateTime::currentDateTimeUtc();
    record->Status = PublishState::Queued;
    record->IsPreviewRequest = r.IsPreviewRequest;
    record->PublishInitiator = r.Sender;
    TPublishAppUtils::CreatePublishSteps(record->Steps, r.Actions);
    // A preview is not stored here, so it does not replace the record of the last real run.
    if (!r.IsPreviewRequest && db)
        db->UpdateSingleRecord(*record);

    // Busy from acceptance on, so a second request accepted before the worker starts is refused.
    FContext.ProjectDbMgr->UpdateProjectCurrentPublishingActions(r.ProjectFolder, r.Actions, true);
    // The signal belongs to the project's runtime info and not to one run, so a stop left over
    // from an earlier run must be cleared. That has to wait until the busy check has passed, or it
    // could wipe out a stop meant for a run under way.
    std::shared_ptr<TQzSignal> termination = info->PublishThreadTerminationSignal;
    if (termination)
        termination->Reset();

    // This instance only answers whether the type runs synchronously; RunPublish asks the registry
    // again for the one it uses.
    std::shared_ptr<IPublishService> service = TPublishServiceProvider::GetInst().GetPublishService(r.PublishType);
    // A captured unique_ptr would make the worker's lambda move-only; a shared_ptr keeps it
    // copyable. RunPublish then gets its own clone to give away.
    std::shared_ptr<TSQLPublishProcess> shared(record.release());
    const TPublishStages actions = r.Actions;
    const bool forced = r.ForceRecompile;
    const std::shared_ptr<TQzSignal> start = r.CompileStartSignal;
    // The run takes the settings as they are now (an upload connects through the writer's proxy).
    const std::shared_ptr<const TSQLGlobalSettings> globals =
        FContext.GlobalSettings ? FContext.GlobalSettings() : nullptr;
    // Here true comes back only after the run has ended, and also when it failed, since RunPublish
    // reports exceptions itself.
    if (!FThreadPool || (service && service->IsSynchronous())) {
        RunPublish(std::unique_ptr<TSQLPublishProcess>(shared->CloneAsNewCopy()), actions, forced, termination, start,
                   nullptr, globals);
        return true;
    }
    FThreadPool->QueueAnonymousMethod(
        TQzWorkerProc([this, shared, actions, forced, termination, start, globals](TQzWorkerContext& ctx) {
            RunPublish(shared->CloneAsNewCopy(), actions, forced, termination, start, &ctx.Thread(), globals);
        }));
    return true;
}

void TdmPublishProcessMgr::RunPublish(std::unique_ptr<TSQLPublishProcess> aRecord, TPublishStages aActions,
                                      bool aForced, std::shared_ptr<TQzSignal> aTerminationSignal,
                                      std::shared_ptr<TQzSignal> aStartSignal, TQzWorkerThread* aWorker,
                                      std::shared_ptr<const TSQLGlobalSettings> aGlobalSettings)
{
    const QString folder = aRecord->ProjectFolder;
    // Clears the busy mark on every way out of RunPublish, early returns and exceptions included.
    // It is declared before the website lock and so destroyed after it: the lock is free by the
    // time the project stops being busy.
    struct TBusyEnd
    {
        TdmPublishProcessMgr* Mgr;
        QString Folder;
        TPublishStages Actions;
        ~TBusyEnd()
        {
            if (!TBasePublishImpl::IsAppClosing() && Mgr->FContext.ProjectDbMgr)
                Mgr->FContext.ProjectDbMgr->UpdateProjectCurrentPublishingActions(Folder, Actions, false);
        }
    } busyEnd{this, folder, aActions};
    if (TBasePublishImpl::IsAppClosing())
        return;
    std::shared_ptr<IPublishService> service =
        TPublishServiceProvider::GetInst().GetPublishService(aRecord->Settings.PublishType());
    if (!service)
        return;
    service->SetOnPublishStateChange(
        [this, alive = std::weak_ptr<int>(FAlive)](TPublishStage s, const QString& t, qint32 st, bool logOnly,
                                                   const QString& d, TSQLPublishProcess* rec, const void* sender) {
            if (!alive.expired())
                OnPublishStateChange(s, t, st, logOnly, d, rec, sender);
        });
    service->SetForced(aForced);
    // Raised before the website lock is taken, so a waiter is released even while this run still
    // queues behind another website.
    if (aStartSignal)
        aStartSignal->Signal();
    TPublishResult result;
    // Deferred because other publish types run without the lock.
    std::unique_lock<std::mutex> websiteRun(WebsiteRunLock(), std::defer_lock);
    if (aRecord->Settings.PublishType() == TPublishType::ptWebsite)
        websiteRun.lock();
    try {
        // The record is moved away here, so nothing below may read it. The settings go in as a raw
        // pointer, which aGlobalSettings keeps valid until Publish returns.
        service->Publish(std::move(aRecord), aWorker, aTerminationSignal, FContext, &result, aGlobalSettings.get(),
                         aActions);
    } catch (const std::exception& e) {
        QzAppHooks::ReportException(std::current_exception(), QStringLiteral("Publish"), true);
    }
}

void TdmPublishProcessMgr::OnPublishStateChange(TPublishStage aStage, const QString& aText, qint32 aState, bool,
                                                const QString&, TSQLPublishProcess* aRecord, const void*)
{
    if (!aRecord)
        return;
    // The state alone decides, not the log-only flag; the text reaches the host only with log
    // lines.
    if (aState == PublishState::LogLineOnly)
        FHost->PostPublishProcessLog(*aRecord, aText);
    else
        FHost->PostPublishProcessStateChanged(*aRecord, aState, aStage);
}
