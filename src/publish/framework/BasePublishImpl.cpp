/*
 * Runs one publish job from start to end: prepares the target folder and log, compiles, then
 * uploads if the compile did not fail. Compiler and uploader are given handlers that lead into
 * InternalNotifyPublishState, the same routine the stages call for their own messages. There a
 * report is counted, logged, written to the matching step of the record and handed on with a copy
 * of that record. The run's state sits in members that Publish fills before either stage starts,
 * so the stages depend on it having set them. A stop request silences further reports, while the
 * closing flag and the invoker are shared by all services in the process.
 */
#include "publish/framework/BasePublishImpl.h"

#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/publish/SQLPublishProcess.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzLogger.h"
#include "foundation/QzThreadPool.h"
#include "foundation/QzThreadUtilsU.h"
#include "foundation/QzUtils.h"
#include "publish/framework/BaseProjectCompiler.h"
#include "publish/framework/PublishRegistries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

using AppCommonTypes::FormatCount;
using AppCommonTypes::FormatPct;
using QzAppHooks::TranslateText;

namespace {

// Atomic because it is set by the application and read on whichever thread runs a publish. It is
// looked at when a run starts, after the compile stage, and again when a queued report is
// delivered.
std::atomic<bool> gAppClosing{false};

// Guards the invoker below. Both are function-local statics, so they are built on first use and do
// not depend on the initialization order of other globals.
std::mutex& InvokerLock()
{
    static std::mutex m;
    return m;
}

TMainThreadInvoker& Invoker()
{
    static TMainThreadInvoker invoker;
    return invoker;
}

} // namespace

TBasePublishImpl::TBasePublishImpl() = default;

TBasePublishImpl::~TBasePublishImpl()
{
    // There is no log if Publish was never called or turned the run down at its first check.
    if (FLog)
        FLog->Flush(true);
}

void TBasePublishImpl::SetAppClosing(bool aClosing)
{
    gAppClosing = aClosing;
}

bool TBasePublishImpl::IsAppClosing()
{
    return gAppClosing;
}

void TBasePublishImpl::SetMainThreadInvoker(TMainThreadInvoker aInvoker)
{
    // The lock keeps a reporting thread from copying the function while it is being replaced.
    // Installing an empty function brings back direct calls on the reporting thread.
    std::lock_guard<std::mutex> guard(InvokerLock());
    Invoker() = std::move(aInvoker);
}

QString TBasePublishImpl::GetLogFilePath() const
{
    if (!FRecord)
        return QString();
    return QDir::cleanPath(FRecord->Settings.GetLocalTargetFolder(true)) + u'/'
        + TPublishSettings::CalcPublishingLogFileName(FRecord->Settings.PublishType());
}

bool TBasePublishImpl::IsStopping() const
{
    // A worker, when there is one, decides alone: the termination signal is consulted just for
    // runs without a worker. With neither, the run cannot be stopped this way.
    if (FWorker)
        return FWorker->IsStopped();
    if (FTerminationSignal) {
        try {
            return FTerminationSignal->IsSignaled();
        } catch (...) {
            // A signal that cannot be queried counts as given, so the run ends rather than going
            // on with no means to stop it.
            return true;
        }
    }
    return false;
}

QString TBasePublishImpl::GetErrorSummaryHtml() const
{
    // Empty for a run without errors, so callers can append the result without checking the count
    // first.
    if (!FPublishResult || FPublishResult->FErrorCount == 0)
        return QString();
    const QString fmt = FPublishResult->FErrorCount == 1
        ? TranslateText(
            QStringLiteral("lngOneErrorHtml"),
            QStringLiteral("<strong style=\"color: red\">%</strong> error (check the log file in the output folder)"))
        : TranslateText(
            QStringLiteral("lngXErrorsHtml"),
            QStringLiteral("<strong style=\"color: red\">%</strong> errors (check the log file in the output folder)"));
    return FormatPct(fmt, {QString::number(FPublishResult->FErrorCount), QFileInfo(GetLogFilePath()).fileName()})
        + QStringLiteral(".&nbsp;");
}

void TBasePublishImpl::StoreRecordFields(const QString& aFields)
{
    // Without a project manager or an open project database the fields stay in the in-memory
    // record and the run goes on.
    if (!FRecord || !FContext.ProjectDbMgr)
        return;
    if (auto db = FContext.ProjectDbMgr->GetProjectDb(FRecord->ProjectFolder, false))
        db->UpdateSingleRecord(*FRecord, aFields);
}

bool TBasePublishImpl::Publish(std::unique_ptr<TSQLPublishProcess> aRecord, TQzWorkerThread* aWorker,
                               const std::shared_ptr<TQzSignal>& aTerminationSignal, const TPublishContext& aContext,
                               TPublishResult* aResult, const TSQLGlobalSettings* aGlobalSettings,
                               TPublishStages aActions)
{
    // Refused before any member is touched. This is the one early exit that returns false; a run
    // stopped later returns the result reached so far.
    if (IsAppClosing() || !aRecord)
        return false;
    FRecord = std::move(aRecord);
    FWorker = aWorker;
    FTerminationSignal = aTerminationSignal;
    FContext = aContext;
    FPublishResult = aResult;
    FGlobalSettings = aGlobalSettings;
    bool result = true;

    // The order matters: the log path is worked out from FRecord, the folder must exist before the
    // log is opened in it, and the previous run's file is removed first so the log describes this
    // run alone.
    QDir().mkpath(FRecord->Settings.GetLocalTargetFolder(true));
    const QString logPath = GetLogFilePath();
    QFile::remove(logPath);
    FLog = std::make_unique<TQzLogger>(logPath, 4096);
    FRecord->LogFile = logPath;
    // A preview's log path is set on the record but not written to the project database here.
    if (!FRecord->IsPreviewRequest)
        StoreRecordFields(QStringLiteral("LogFile"));
    // Stopped before any stage: the result is still true, because nothing has failed.
    if (IsStopping())
        return result;

    if (aActions.Contains(TPublishStage::psCompile)) {
        result = DoCompile();
        // Done whether the compile succeeded or not, and ahead of the stop check below, so a
        // stopped run also updates the project's current actions.
        if (!IsAppClosing() && FContext.ProjectDbMgr)
            FContext.ProjectDbMgr->UpdateProjectCurrentPublishingActions(
                FRecord->ProjectFolder, TPublishStages{TPublishStage::psCompile}, false);
        if (IsStopping())
            return result;
    }
    // A failed compile blocks the upload. A run asked for psUpload alone still has result true
    // from its start and so sends the output already in the folder. With protocol fspNone the
    // stage is passed over without a report and the compile's result stands.
    if (aActions.Contains(TPublishStage::psUpload) && FRecord->Settings.UploadProtocol() != TFileServerProtocol::fspNone
        && result) {
        // DoUpload lets exceptions out, unlike DoCompile, which turns standard ones into a report
        // itself.
        try {
            result = DoUpload();
        } catch (const std::exception& e) {
            InternalNotifyPublishState(TPublishStage::psUpload,
                                       TranslateText(QStringLiteral("lngErrHappened"), QStringLiteral("Error happened"))
                                           + QStringLiteral(": ") + QzUtils::ExceptionTextForUser(e),
                                       PublishState::Failed, false, QString());
            result = false;
        }
    }
    return result;
}

bool TBasePublishImpl::DoCompile()
{
    const TPublishType type = FRecord->Settings.PublishType();
    FCompiler = TProjectCompilerProvider::GetInst().GetProjectCompiler(type);
    if (!FCompiler) {
        InternalNotifyPublishState(TPublishStage::psCompile,
                                   QStringLiteral("No IProjectCompiler implementation for publish type: ")
                                       + AppCommonTypes::GetPublishTypeDisplayName(type),
                                   PublishState::Failed, false, QString());
        return false;
    }
    // The handler holds a bare this, so it may run only while this service exists.
    FCompiler->SetOnStateChange([this](TPublishStage s, const QString& t, qint32 st, bool logOnly, const QString& data,
                                       TSQLPublishProcess*, const void*) {
        // Pure log states leave the flag alone: after Failed followed by a Debug line the last
        // real outcome is still a failure, whereas a later Working report clears it. The catch
        // block below relies on this.
        if (st != PublishState::Undefined && st != PublishState::Debug && st != PublishState::LogLineOnly)
            FCompilerLastReportedFailure = st == PublishState::Failed;
        InternalNotifyPublishState(s, t, st, logOnly, data);
    });
    FCompiler->SetForced(FForced);
    InternalNotifyPublishState(
        TPublishStage::psCompile,
        TranslateText(QStringLiteral("lngStartingCompilatiton"), QStringLiteral("Starting project compilation...")),
        PublishState::Working, false, QString());
    bool result = false;
    try {
        // The output is marked not ready while it is being rewritten. It is marked ready again
        // after the try block on success and on a caught failure alike, so the project does not
        // stay in the not-ready state.
        if (FContext.ProjectDbMgr)
            FContext.ProjectDbMgr->SetProjectLocalCompileOutputReadyState(FRecord->ProjectFolder, type, false);
        result = FCompiler->CompileProject(FRecord.get(), FWorker, FTerminationSignal,
                                           FRecord->Settings.GetLocalTargetFolder(true), FContext, FPublishResult);
    } catch (const std::exception& e) {
        // The report of a failure ends with the run's error count: it is not given twice. A compiler
        // that ends its run on an exception reports its failure first ("Compilation failed!"): the
        // exception is what that failure was, one error, not another.
        if (FCompilerLastReportedFailure && FPublishResult && FPublishResult->FErrorCount > 0)
            --FPublishResult->FErrorCount;
        const QString text = TranslateText(QStringLiteral("lngError"), QStringLiteral("Error")) + QStringLiteral(": ")
            + QzUtils::ExceptionTextForUser(e);
        // If Failed is logged at error level, this report puts back the error taken off above: a
        // count of 2 drops to 1 and returns to 2, and the summary in the text shows 2.
        InternalNotifyPublishState(TPublishStage::psCompile, text, PublishState::Failed, false, QString());
        result = false;
    }
    if (FContext.ProjectDbMgr)
        FContext.ProjectDbMgr->SetProjectLocalCompileOutputReadyState(FRecord->ProjectFolder, type, true);
    return result;
}

bool TBasePublishImpl::DoUpload()
{
    const TPublishType type = FRecord->Settings.PublishType();
    std::shared_ptr<IUpload> upload = TUploadServiceProvider::GetInst().GetUploadService(type);
    if (!upload) {
        InternalNotifyPublishState(TPublishStage::psUpload,
                                   QStringLiteral("No IUpload implementation for publish type: ")
                                       + AppCommonTypes::GetPublishTypeDisplayName(type),
                                   PublishState::Failed, false, QString());
        return false;
    }
    upload->SetOnPublishStateChange([this](TPublishStage s, const QString& t, qint32 st, bool logOnly,
                                           const QString& data, TSQLPublishProcess*, const void*) {
        if (st != PublishState::Undefined && st != PublishState::Debug && st != PublishState::LogLineOnly)
            FCompilerLastReportedFailure = st == PublishState::Failed;
        InternalNotifyPublishState(s, t, st, logOnly, data);
    });
    InternalNotifyPublishState(
        TPublishStage::psUpload,
        TranslateText(QStringLiteral("lngUploadingToRemoteSvr"), QStringLiteral("Uploading files to remote server...")),
        PublishState::Working, false, QString());
    // Stands in when the caller passed no result object, so the uploader has somewhere to count
    // and the message below can still read the number of files.
    TPublishResult local;
    TPublishResult& counts = FPublishResult ? *FPublishResult : local;
    // A cancelled upload also returns true. No success message follows in that case, since the
    // notification routine returns at once when the run is stopping.
    const bool ok = upload->UploadFolder(FWorker, FTerminationSignal, FRecord->Settings.GetLocalTargetFolder(true),
                                         FRecord->Settings, FContext, counts, FGlobalSettings, FForced);
    QString text;
    qint32 state;
    if (ok) {
        text = counts.FUploadedFileCount <= 0
            ? TranslateText(QStringLiteral("lngNoFilesChangedSinceLastUpload"),
                            QStringLiteral("No files were changed since last upload."))
            : FormatCount(
                counts.FUploadedFileCount,
                TranslateText(QStringLiteral("lngUploadedOneFile"), QStringLiteral("Successfully uploaded % file!")),
                TranslateText(QStringLiteral("lngUploadedXFiles"), QStringLiteral("Successfully uploaded % files!")));
        state = PublishState::Succeeded;
    } else {
        // Code 5 with message "disk full" gives "Upload failed: 5: disk full"; the hint about the
        // right click and then the error summary are appended to it.
        text = TranslateText(QStringLiteral("lngUploadFailed"), QStringLiteral("Upload failed")) + QStringLiteral(": ")
            + QString::number(upload->GetLastErrorCode()) + QStringLiteral(": ") + upload->GetLastErrorMessage();
        state = PublishState::Failed;
    }
    InternalNotifyPublishState(
        TPublishStage::psUpload,
        text + u' '
            + TranslateText(QStringLiteral("lngRightclickForActions"), QStringLiteral("Right click for actions")),
        state, false, QString());
    return ok;
}

void TBasePublishImpl::UpdateStep(TPublishStep& aStep, const QString& aText, qint32 aState)
{
    QString fields = QStringLiteral("Steps");
    aStep.SetLastUpdateTimeUtc(QDateTime::currentDateTimeUtc());
    // An empty text refreshes the time but keeps the last message shown for the step.
    if (!aText.isEmpty())
        aStep.SetLastReceivedStatusText(aText);
    // These four states are remarks along the way, not outcomes, so the step keeps the status it
    // had.
    if (aState != PublishState::Undefined && aState != PublishState::NonFatalError
        && aState != PublishState::LogLineOnly && aState != PublishState::Debug)
        aStep.SetStatus(aState);
    // The report that finishes the last open step also closes the record. With compile and upload
    // steps, a successful compile stores just "Steps"; the successful upload after it stores
    // "Steps,Status,FinishedTimeUtc", with the step's own time as the finish time.
    if (FRecord->Steps.AllStepsAreFinished()) {
        FRecord->Status = aState;
        FRecord->FinishedTimeUtc = aStep.LastUpdateTimeUtc();
        fields += QStringLiteral(",Status,FinishedTimeUtc");
    }
    if (!IsStopping())
        StoreRecordFields(fields);
}

void TBasePublishImpl::InternalNotifyPublishState(TPublishStage aStage, const QString& aText, qint32 aState,
                                                  bool aLogFileOnly, const QString& aStringData)
{
    // Once the run is stopping a report is dropped whole: not counted, logged or stored.
    if (IsStopping() || !FRecord)
        return;
    // Lets a compiler release its output for use before the whole compile stage has ended.
    if (aStage == TPublishStage::psCompile && aState == PublishState::LocalOutputReady && FContext.ProjectDbMgr)
        FContext.ProjectDbMgr->SetProjectLocalCompileOutputReadyState(FRecord->ProjectFolder,
                                                                      FRecord->Settings.PublishType(), true);
    const TSynLogInfo level = AppCommonTypes::GetPublishStateLogLevel(aState);
    // Counted before the text is built, so the summary includes the error being reported: a first
    // failure logged as an error reads 1, not 0.
    if (level == TSynLogInfo::sllError && FPublishResult)
        ++FPublishResult->FErrorCount;
    QString text = aText;
    if (aState == PublishState::Failed || aState == PublishState::Cancelled || aState == PublishState::Succeeded)
        text += QStringLiteral(". ") + GetErrorSummaryHtml();
    if (FLog)
        FLog->Log(text, level);
    if (TPublishStep* step = FRecord->Steps.GetStepByType(aStage))
        UpdateStep(*step, text, aState);
    // Log-only reports end here, having already reached the log and the step. Stopping is asked
    // again because it may have been requested while the record was being stored.
    if (IsStopping() || aLogFileOnly || !FOnStateChange)
        return;
    // Each call carries its own copy of the record: it may arrive after the service is gone.
    std::shared_ptr<TSQLPublishProcess> copy(FRecord->CloneAsNewCopy().release());
    // The handler is copied as well, and closing is asked through a static method, so the queued
    // call never touches this object.
    TPublishStateNotifyFunc handler = FOnStateChange;
    auto call = [handler, copy, aStage, text, aState, aLogFileOnly, aStringData] {
        if (TBasePublishImpl::IsAppClosing())
            return;
        handler(aStage, text, aState, aLogFileOnly, aStringData, copy.get(), nullptr);
    };
    TMainThreadInvoker invoker;
    {
        // Copied under the lock but called outside it. The mutex is not recursive, and a handler
        // called directly may report again, which would lock it a second time on the same thread.
        std::lock_guard<std::mutex> guard(InvokerLock());
        invoker = Invoker();
    }
    if (invoker)
        invoker(std::move(call));
    else
        call();
}
