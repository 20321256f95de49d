/*
 * Runs a metadata export from start to final report and leaves the output format to the virtual
 * methods. CompileProject clears the target, opens the output, walks the project recursively and
 * closes the output again. CompileFolder filters the entries and hands documents to ProcessFile,
 * which turns metadata into a row for WriteRow. A false from the walk means cancelled and unwinds
 * through the folder levels, whereas a standard exception from one document is counted and the
 * walk goes on. The name memo, the time formatter and the set of preloaded folders are shared by
 * the whole walk and renewed for each run.
 */
#include "publish/exports/MetadataExportCompiler.h"

#include "app/AppUtils.h"
#include "data/MetadataDb.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/FolderMgr.h"
#include "data/publish/SQLPublishProcess.h"
#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzThreadPool.h"
#include "foundation/QzThreadUtilsU.h"
#include "app/AppCommonTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using QzAppHooks::TranslateText;

QString TMetadataExportCompiler::TargetFilePath(const QString& aDestRootFolder, const QString& aFileName,
                                                const QString& aDefaultName)
{
    const QString name = aFileName.trimmed().isEmpty() ? aDefaultName : aFileName;
    // The default name passes the same check as a chosen one. "sub/a.csv" raises, while "a.csv"
    // with the folder "/out/" gives "/out/a.csv".
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == QStringLiteral(".")
        || name == QStringLiteral(".."))
        throw EAppBaseException(QStringLiteral("Not a valid output file name: ") + name);
    return QzFileUtils::RemoveTrailingPathDelimiters(aDestRootFolder) + u'/' + name;
}

void TMetadataExportCompiler::PrepareTargetFile(const QString& aTarget)
{
    const QFileInfo fi(aTarget);
    // exists() follows links and is false for a dangling one, so the link test is needed to clear
    // that away too.
    if (!fi.exists() && !fi.isSymLink())
        return;
    QFile f(aTarget);
    // A link to a folder is handled as a file below, and only a real folder gets the folder's
    // error text.
    if (fi.isDir() && !fi.isSymLink()) {
        if (!f.moveToTrash())
            throw EAppBaseException(
                QStringLiteral("Could not recycle a folder with the same name as our target document: ") + aTarget);
        return;
    }
    if (!f.moveToTrash())
        throw EAppBaseException(QStringLiteral("Could not recycle existing target document: ") + f.errorString()
                                + QStringLiteral(": ") + aTarget);
}

bool TMetadataExportCompiler::CompileProject(TSQLPublishProcess* aPublishProcess, TQzWorkerThread* aWorker,
                                             const std::shared_ptr<TQzSignal>& aTerminationSignal,
                                             const QString& aDestRootFolder, const TPublishContext& aContext,
                                             TPublishResult* aPublishResult)
{
    TBaseProjectCompiler::CompileProject(aPublishProcess, aWorker, aTerminationSignal, aDestRootFolder, aContext,
                                         aPublishResult);
    LoadLastCompileData(aDestRootFolder);
    // Names, the time zone and the locale may have changed since an earlier run of this compiler.
    FNames = {};
    FTimes.emplace();
    // Without this, a second run on the same object would skip the preload of folders the first
    // run had visited.
    FPreloaded.clear();
    const QString prj = GetProjectFolder();
    const QString target =
        TargetFilePath(aDestRootFolder, aPublishProcess ? aPublishProcess->Settings.LocalTargetFileName() : QString(),
                       DefaultFileName(prj));
    // From here on an earlier output is in the trash, even if the run is then cancelled or fails.
    PrepareTargetFile(target);
    if (CheckCancelled()) {
        FinishCompile(false);
        return false;
    }
    if (!BeginOutput(target)) {
        NotifyText(TranslateText(QStringLiteral("lngCompilationPreparingFailed"),
                                 QStringLiteral("Failed preparing for compilation")),
                   PublishState::Failed);
        return false;
    }
    bool ok = false;
    try {
        // A cancelled walk returns false, yet EndOutput(true) still runs because it stands on the
        // left of the && that follows; both must succeed for the run to count as successful.
        ok = CompileFolder(prj);
        // A walk cancelled halfway keeps the rows written so far.
        ok = EndOutput(true) && ok;
    } catch (...) {
        // A second error while closing is swallowed so that the first one reaches the caller. When
        // EndOutput(true) itself threw, this is a second call to EndOutput, which implementations
        // have to cope with.
        try {
            EndOutput(false);
        } catch (...) {}
        FinishCompile(false);
        throw;
    }
    FinishCompile(ok);
    return ok;
}

bool TMetadataExportCompiler::CompileFolder(const QString& aFolder)
{
    auto root = std::make_unique<TFileSysObjEx>();
    // The compiler outlives the walk; the loader only borrows it as its metadata provider.
    const std::shared_ptr<IMetadataProvider> provider(static_cast<IMetadataProvider*>(this), [](IMetadataProvider*) {});
    // Comes before the load because the loader may ask this object for metadata. For a subfolder
    // the parent's loop has already done it, and the call returns at once.
    PreloadOnce(aFolder);
    TFolderMgr::LoadSingleFileSysObj(GetProjectFolder(), aFolder, *root);
    TFolderMgr::LoadFolderContent(GetProjectFolder(), aFolder, true, root.get(), false, QString(), provider,
                                  QStringList(), nullptr);
    if (!root->HasChildren())
        return true;
    root->ChildrenEx()->SortByDisplayIndex(false);
    TFileSysObjExList* list = root->ChildrenEx();
    const QString mask = GetDocFileMask();
    // A mask "*.docx" gives ".docx" for the test of the path's end; a bare "*" gives an empty
    // text, which lets every document through.
    const QString ext = mask.startsWith(u'*') ? mask.mid(1) : mask;
    bool result = true;
    for (int i = 0; i < list->Count(); ++i) {
        if (CheckCancelled())
            return false;
        TFileSysObjEx* e = list->Items(i);
        const QString path = e->FullPath();
        const bool isFolder = e->IsDirectory();
        // Skipping links also keeps the recursion from following one back to a parent folder
        // without end.
        if (e->IsHidden() || e->IsTemporary() || e->IsSymLink())
            continue;
        // The check below reads rows of the folder's documents: all of them in one go, before it.
        if (isFolder)
            PreloadOnce(path);
        if (!IsIncludedInPublishing(path, isFolder))
            continue;
        if (isFolder) {
            result = CompileFolder(path);
            if (!result)
                return false;
            continue;
        }
        if (!ext.isEmpty() && !path.endsWith(ext, Qt::CaseInsensitive))
            continue;
        // Guards one document only: an error raised while a folder is loaded leaves the walk and
        // ends the run.
        try {
            ProcessFile(path);
        } catch (const std::exception& ex) {
            NotifyText(QString::fromUtf8(ex.what()) + QStringLiteral("; File: ") + path, PublishState::NonFatalError);
            if (FPublishResult)
                ++FPublishResult->FErrorCount;
        }
    }
    return result;
}

void TMetadataExportCompiler::PreloadOnce(const QString& aFolder)
{
    if (FPreloaded.contains(aFolder))
        return;
    // Marked before the read, so a folder whose read throws is not tried again in this run.
    FPreloaded.insert(aFolder);
    PreloadFolderMetadata(aFolder);
}

void TMetadataExportCompiler::ProcessFile(const QString& aPath)
{
    const QString prj = GetProjectFolder();
    NotifyText(TranslateText(QStringLiteral("lngProcessing"), QStringLiteral("Processing")) + QStringLiteral(": ")
                   + TAppUtils::GetMeaningfullRepresentativeFileName(prj, aPath, true),
               PublishState::Undefined);
    const std::shared_ptr<TSQLFileMeta> meta = GetCachedFileMetadata(aPath, true, true, true);
    // A document without metadata gets no row and counts neither as compiled nor as an error.
    if (!meta)
        return;
    // Counted only after the row is written. Of three documents, one that throws and one without
    // metadata leave a count of 1, and the run still succeeds.
    WriteRow(MetadataExportColumns::BuildRow(prj, aPath, *meta, FProjectDb.get(), &FNames, Times()));
    if (FPublishResult)
        ++FPublishResult->FCompiledFileCount;
}

void TMetadataExportCompiler::FinishCompile(bool aSuccess)
{
    QString text;
    qint32 state = PublishState::Succeeded;
    if (aSuccess) {
        // Saved only after a full walk and a completed output, so a cancelled or failed run does
        // not store its compile data.
        SaveLastCompileData(DestRootFolder());
        const int count = FPublishResult ? FPublishResult->FCompiledFileCount : 0;
        text = count <= 0
            ? TranslateText(QStringLiteral("lngNoFilesChangedSinceLastCompile"),
                            QStringLiteral("No documents were changed since last generation."))
            : AppCommonTypes::FormatCount(
                count, TranslateText(QStringLiteral("lngMergedOneDoc"), QStringLiteral("Merged % document!")),
                TranslateText(QStringLiteral("lngMergedXDocs"), QStringLiteral("Merged % documents!")));
    } else {
        state = PublishState::Failed;
        // Both outcomes arrive as false, so the signal tells them apart; without a signal object
        // the run is reported as failed.
        const bool cancelled = FTerminationSignal && FTerminationSignal->IsSignaled();
        text = cancelled ? TranslateText(QStringLiteral("lngUserCancelled"), QStringLiteral("User cancelled"))
                         : TranslateText(QStringLiteral("lngCompileFailed"), QStringLiteral("Compilation failed!"));
    }
    text += u' ' + TranslateText(QStringLiteral("lngRightclickForActions"), QStringLiteral("Right click for actions"));
    NotifyText(text, state);
}
