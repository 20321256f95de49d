#pragma once

// A publish service carries out one run of one publish type: the run's log file, the compile stage
// through the type's compiler, the upload stage through the type's upload service, and one
// notification routine through which every report goes: to the log, into the run record's steps in
// the project database, and on to the user interface on the main thread.

#include "data/publish/PublishTypes.h"
#include "publish/framework/PublishContext.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class TQzLogger;
class TQzSignal;
class TQzWorkerThread;
class TSQLGlobalSettings;
class TSQLPublishProcess;
class IProjectCompiler;

/// The upload service of a publish type (the website's sends the local output to a server).
class IUpload
{
public:
    virtual ~IUpload() = default;
    /// True when the walk finished or was cancelled; false on a reported error. Adds one to
    /// `FUploadedFileCount` per file sent.
    virtual bool UploadFolder(TQzWorkerThread* aWorker, const std::shared_ptr<TQzSignal>& aTerminationSignal,
                              const QString& aLocalFolder, const TPublishSettings& aSettings,
                              const TPublishContext& aContext, TPublishResult& aResult,
                              const TSQLGlobalSettings* aGlobalSettings, bool aForced) = 0;
    virtual void SetOnPublishStateChange(TPublishStateNotifyFunc aHandler) = 0;
    virtual int GetLastErrorCode() = 0;
    virtual QString GetLastErrorMessage() = 0;
};

class IPublishService
{
public:
    virtual ~IPublishService() = default;
    /// One run; true when every stage that ran succeeded. The service keeps (and frees) the record.
    virtual bool Publish(std::unique_ptr<TSQLPublishProcess> aRecord, TQzWorkerThread* aWorker,
                         const std::shared_ptr<TQzSignal>& aTerminationSignal, const TPublishContext& aContext,
                         TPublishResult* aResult, const TSQLGlobalSettings* aGlobalSettings,
                         TPublishStages aActions) = 0;
    virtual void SetOnPublishStateChange(TPublishStateNotifyFunc aHandler) = 0;
    virtual bool IsSynchronous() = 0;
    virtual void SetForced(bool aForced) = 0;
    virtual int GetServiceCode() = 0;
    virtual bool IsSingleFileOutput() = 0;
    virtual bool IsFolderOutput() = 0;
    virtual QString GetDefaultOutputFileName(const QString& aProjectFolder) = 0;
};

/// How a report reaches the main thread; the application installs its queue. Without one the
/// handler is called on the reporting thread.
using TMainThreadInvoker = std::function<void(std::function<void()> aCall)>;

class TBasePublishImpl : public IPublishService
{
public:
    TBasePublishImpl();
    ~TBasePublishImpl() override;

    bool Publish(std::unique_ptr<TSQLPublishProcess> aRecord, TQzWorkerThread* aWorker,
                 const std::shared_ptr<TQzSignal>& aTerminationSignal, const TPublishContext& aContext,
                 TPublishResult* aResult, const TSQLGlobalSettings* aGlobalSettings, TPublishStages aActions) override;
    void SetOnPublishStateChange(TPublishStateNotifyFunc aHandler) override { FOnStateChange = std::move(aHandler); }
    bool IsSynchronous() override { return false; }
    void SetForced(bool aForced) override { FForced = aForced; }
    int GetServiceCode() override { return -1; }
    bool IsSingleFileOutput() override { return true; }
    bool IsFolderOutput() override { return false; }
    QString GetDefaultOutputFileName(const QString&) override { return QString(); }

    /// The routine every report of the run goes through (also the compiler's and uploader's handler).
    virtual void InternalNotifyPublishState(TPublishStage aStage, const QString& aText, qint32 aState,
                                            bool aLogFileOnly, const QString& aStringData);

    /// The application's closing flag: runs stop reporting and starting once it is set.
    static void SetAppClosing(bool aClosing);
    static bool IsAppClosing();
    static void SetMainThreadInvoker(TMainThreadInvoker aInvoker);

    QString GetLogFilePath() const;
    QString GetErrorSummaryHtml() const;
    TSQLPublishProcess* Record() const { return FRecord.get(); }

protected:
    bool DoCompile();
    bool DoUpload();
    void UpdateStep(class TPublishStep& aStep, const QString& aText, qint32 aState);
    bool IsStopping() const;
    /// Stores the listed fields of the run record in the project database.
    void StoreRecordFields(const QString& aFields);

    std::unique_ptr<TSQLPublishProcess> FRecord;
    TPublishContext FContext;
    TPublishStateNotifyFunc FOnStateChange;
    bool FForced = false;
    std::shared_ptr<TQzSignal> FTerminationSignal;
    TQzWorkerThread* FWorker = nullptr;
    const TSQLGlobalSettings* FGlobalSettings = nullptr;
    std::unique_ptr<TQzLogger> FLog;
    TPublishResult* FPublishResult = nullptr;
    std::shared_ptr<IProjectCompiler> FCompiler;
    bool FCompilerLastReportedFailure = false; ///< the compiler's latest report was a failure (state 101)
};
