#pragma once

// What the CSV and the Excel exports of a project's metadata share: the walk over every folder of
// the project in display order (hidden, temporary and unpublished entries left out), one row per
// document with metadata, the output file's name and the recycling of an old output, and the final
// report of the run. Each export writes the rows its own way.

#include "app/MetadataExportColumns.h"
#include "publish/framework/BaseProjectCompiler.h"

#include <QSet>

#include <optional>

class TMetadataExportCompiler : public TBaseProjectCompiler
{
public:
    bool CompileProject(TSQLPublishProcess* aPublishProcess, TQzWorkerThread* aWorker,
                        const std::shared_ptr<TQzSignal>& aTerminationSignal, const QString& aDestRootFolder,
                        const TPublishContext& aContext, TPublishResult* aPublishResult) override;

    /// The output file: the folder + the settings' file name. An empty name gives `aDefaultName`; a
    /// name that is not a plain file name (a separator, "." or "..") raises, so the output never
    /// lands outside the folder or on the folder itself.
    static QString TargetFilePath(const QString& aDestRootFolder, const QString& aFileName,
                                  const QString& aDefaultName);
    /// Sends an existing file (or folder) at the target to the trash; raises "Could not recycle
    /// existing target document: ..." (or the folder's text) when that fails.
    static void PrepareTargetFile(const QString& aTarget);

protected:
    /// The default file name for the project ("<project name>-Metadata.csv" and the like).
    virtual QString DefaultFileName(const QString& aProjectFolder) const = 0;
    /// Opens the output; false when it cannot (the run fails).
    virtual bool BeginOutput(const QString& aTarget) = 0;
    /// One document's row.
    virtual void WriteRow(const TMetadataExportRow& aRow) = 0;
    /// Ends the output; `aKeep` false (the walk failed with an error) leaves nothing behind where the
    /// export can, true keeps what was written, also for a cancelled walk. False when the output
    /// could not be completed.
    virtual bool EndOutput(bool aKeep) = 0;

    /// Walks one folder; false when cancelled.
    bool CompileFolder(const QString& aFolder);
    void ProcessFile(const QString& aPath);
    /// Reads the metadata rows of a folder's entries, once per run.
    void PreloadOnce(const QString& aFolder);
    void FinishCompile(bool aSuccess);
    /// The local times and their texts of the current run.
    MetadataExportColumns::TDateTimeFormatter* Times() { return FTimes ? &*FTimes : nullptr; }

private:
    MetadataExportColumns::TNameMemo FNames;
    std::optional<MetadataExportColumns::TDateTimeFormatter> FTimes;
    /// Folders whose metadata rows were all read in one go.
    QSet<QString> FPreloaded;
};
