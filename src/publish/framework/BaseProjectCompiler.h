#pragma once

// The common base of the project compilers (website, combined document, metadata exports): the run
// context, output-folder validation, the source root, a compile-local metadata cache, cancellation,
// reporting and the last-compilation row of the output folder's history database.

#include "data/MetadataDbMgr.h"
#include "data/publish/PublishTypes.h"
#include "publish/framework/PublishContext.h"
#include "publish/framework/PublishHistoryDb.h"

#include <QString>
#include <functional>
#include <memory>

class TProjectDb;
class TSQLProjectData;
class TSQLPublishProcess;
class TQzSignal;
class TQzWorkerThread;

/// What the publish service asks of the compiler of a publish type.
class IProjectCompiler
{
public:
    virtual ~IProjectCompiler() = default;
    /// Compiles the run's project into `aDestRootFolder`; the base part raises when the folder is
    /// missing or overlaps the project folder.
    virtual bool CompileProject(TSQLPublishProcess* aPublishProcess, TQzWorkerThread* aWorker,
                                const std::shared_ptr<TQzSignal>& aTerminationSignal, const QString& aDestRootFolder,
                                const TPublishContext& aContext, TPublishResult* aPublishResult) = 0;
    virtual void SetOnStateChange(TPublishStateNotifyFunc aHandler) = 0;
    virtual void SetForced(bool aForced) = 0;
    virtual bool ValidateSettings(const TPublishSettings& aSettings, const QString& aProjectFolder, QString& aMessage,
                                  const TPublishContext& aContext) = 0;
    virtual bool ValidateOutputFolder(const QString& aOutputFolder, const TPublishSettings& aSettings,
                                      const QString& aProjectFolder, QString& aMessage, bool aCreateFolder) = 0;
    virtual QString GetErrorSummaryHtml() = 0;
};

/// Also the compile's own metadata provider: every document's row is read once per compile, apart
/// from the editors' cache.
class TBaseProjectCompiler : public IProjectCompiler, public IMetadataProvider
{
public:
    TBaseProjectCompiler();
    ~TBaseProjectCompiler() override;

    bool CompileProject(TSQLPublishProcess* aPublishProcess, TQzWorkerThread* aWorker,
                        const std::shared_ptr<TQzSignal>& aTerminationSignal, const QString& aDestRootFolder,
                        const TPublishContext& aContext, TPublishResult* aPublishResult) override;
    void SetOnStateChange(TPublishStateNotifyFunc aHandler) override { FOnStateChange = std::move(aHandler); }
    void SetForced(bool aForced) override { FForced = aForced; }
    /// The settings' output folder (the temporary one when none is set) through `ValidateOutputFolder`.
    bool ValidateSettings(const TPublishSettings& aSettings, const QString& aProjectFolder, QString& aMessage,
                          const TPublishContext& aContext) override;
    /// Refuses an empty folder, the project folder itself, a folder inside it and a folder that holds
    /// it (letter case ignored, symbolic links followed); otherwise creates the folder when asked
    /// (a failed creation does not fail the check).
    bool ValidateOutputFolder(const QString& aOutputFolder, const TPublishSettings& aSettings,
                              const QString& aProjectFolder, QString& aMessage, bool aCreateFolder) override;
    QString GetErrorSummaryHtml() override;

    /// The compile-local metadata row of a document (loaded once per compile; the same object on every
    /// later call); nullptr when the document has none and none is to be created.
    std::shared_ptr<TSQLFileMeta> GetCachedFileMetadata(const QString& aPath, bool aEnsureLoaded, bool aCreate,
                                                        bool aAsyncSave) override;
    /// The run's project folder.
    QString GetProjectFolder() const override;
    /// Ignored: the project is the run's.
    void SetProjectFolder(const QString&) override {}

    /// The cache key of a document: the path without trailing "/", lower-cased when asked; a folder's
    /// default document outside the site root stands for its folder.
    QString GetMetadataCacheKey(const QString& aPath, bool aLowerCase) const;
    /// True when folder `b` is folder `a` or lies below it (case ignored).
    static bool IsParentChildRelationship(const QString& a, const QString& b);
    static bool IsChildParentRelationship(const QString& a, const QString& b)
    {
        return IsParentChildRelationship(b, a);
    }

    const QString& SourceRootFolder() const { return FSourceRootFolder; }
    /// The project's settings row as loaded at the start of the compile (never null after it).
    TSQLProjectData* ProjectData() const { return FProjectData.get(); }
    const QString& DestRootFolder() const { return FDestRootFolder; }
    TSQLLastWebsiteCompilation& LastCompileData() { return *FLastCompileData; }

protected:
    virtual void NotifyState(qint64 aRunId, const QString& aText, qint32 aState);
    virtual void NotifyText(const QString& aText, qint32 aState);
    /// Chooses the source root: the site root ("Writings", or the project folder when it is missing),
    /// or the settings' `SubFolderToCompile` below the project folder when that exists. Reports it;
    /// false when the chosen folder does not exist.
    virtual bool PrepareSourceRootFolder();

    /// True (after reporting state 102) when the worker was asked to stop or the signal is set.
    bool CheckCancelled();
    /// "*" + the main document extension.
    QString GetDocFileMask() const;
    /// A document: its `IncludedInPublishing` (true without metadata). A folder: whether any document
    /// of the main type below it is included (symbolic links are not followed).
    bool IsIncludedInPublishing(const QString& aPath, bool aIsFolder);
    /// Row 1 of the output folder's history database into the last-compilation row (created when
    /// missing); false when the database cannot be had.
    bool LoadLastCompileData(const QString& aOutputRootFolder);
    /// Stores the whole last-compilation row in the output folder's history database.
    bool SaveLastCompileData(const QString& aOutputRootFolder);
    /// Deletes generated output at `aPath`, which must lie below the destination root (else raises):
    /// a file only when the history database of the destination root says this program generated it;
    /// a folder by deleting such files inside it (symbolic links are never followed) and then the
    /// folders left empty. Files the history does not know stay. Answers the number of files deleted.
    int RemoveGeneratedOutput(const QString& aPath);
    /// Adds a row to the cache under its lower-cased key unless the key is there already; answers the
    /// cached row.
    TSQLFileMeta* CacheFileMetadata(const QString& aPath, std::shared_ptr<TSQLFileMeta> aRow);
    /// The same with the entry's cache key (`GetMetadataCacheKey(path, false)`) already made.
    TSQLFileMeta* CacheFileMetadataByKey(const QString& aKey, std::shared_ptr<TSQLFileMeta> aRow);
    /// Caches the stored rows of a folder's entries, read in one query: one query per document
    /// costs more than a large export itself. Entries without a row are left to the usual lookup.
    void PreloadFolderMetadata(const QString& aFolder);

    TSQLPublishProcess* FPublishProcess = nullptr;
    TQzWorkerThread* FWorker = nullptr;
    std::shared_ptr<TQzSignal> FTerminationSignal;
    TPublishResult* FPublishResult = nullptr;
    TPublishContext FContext;
    std::shared_ptr<TProjectDb> FProjectDb; ///< shared with the project manager; null when the project is not open
    std::unique_ptr<TSQLProjectData> FProjectData;
    std::unique_ptr<TSQLLastWebsiteCompilation> FLastCompileData;
    TFileMetadataMap FMetadataCache;
    QString FSourceRootFolder;
    QString FDestRootFolder;
    TPublishStateNotifyFunc FOnStateChange;
    bool FForced = false;
};
