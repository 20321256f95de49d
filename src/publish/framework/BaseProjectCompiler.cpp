/*
 * Base part of a compile run: it checks that the output folder and the project folder do not
 * overlap, picks the source root, answers metadata questions from a cache of its own and keeps the
 * last-compilation row of the output folder. CompileProject comes first, since it stores the
 * process, context, result and worker that the other methods read, and sets the destination root
 * that bounds deletion. GetProjectFolder, and with it each cache key, depends on that stored
 * process. Messages pass from NotifyText through NotifyState to the registered handler. Metadata
 * reaches the cache either folder by folder through a preload or one document at a time on demand,
 * and both ways share one map.
 */
#include "publish/framework/BaseProjectCompiler.h"

#include "data/publish/SQLPublishProcess.h"
#include "data/QzDataHooks.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/project/FolderMgr.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzThreadPool.h"
#include "foundation/QzThreadUtilsU.h"
#include "publish/framework/PublishOutputFolder.h"
#include "foundation/QzFileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using QzAppHooks::TranslateText;

namespace {

/// The forms a folder is compared in: as written (cleaned) and, when it exists, with symbolic
/// links resolved.
QStringList FolderForms(const QString& folder)
{
    QStringList forms{QDir::cleanPath(QDir(folder).absolutePath())};
    // The canonical path is empty for a folder that does not exist, so such a folder is compared
    // only as written. An output folder /out that is a link to /prj/site yields both /out and
    // /prj/site, and the second form reveals the overlap with /prj.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (!canonical.isEmpty() && !forms.contains(canonical))
        forms << canonical;
    return forms;
}

} // namespace

// Both records exist from the start because LastCompileData and LoadLastCompileData dereference
// theirs without a check.
TBaseProjectCompiler::TBaseProjectCompiler()
    : FProjectData(std::make_unique<TSQLProjectData>()),
      FLastCompileData(std::make_unique<TSQLLastWebsiteCompilation>())
{}

// Defined here and not in the header because the header only forward-declares TSQLProjectData, and
// a unique_ptr needs the complete type to delete its object.
TBaseProjectCompiler::~TBaseProjectCompiler() = default;

// Empty until a run has been stored.
QString TBaseProjectCompiler::GetProjectFolder() const
{
    return FPublishProcess ? FPublishProcess->ProjectFolder : QString();
}

// Compares text only and touches no disk. An empty path on either side is related to nothing, and
// a folder counts as its own parent.
bool TBaseProjectCompiler::IsParentChildRelationship(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    // The closing slash makes the prefix test stop at a folder boundary: /a/prj/ is no prefix of
    // /a/prj2/, while /a/prj/ is one of /a/prj/out/. The root stays a single slash, since // would
    // be a prefix of no cleaned path.
    const QString pa = QDir::cleanPath(a) == QStringLiteral("/") ? QStringLiteral("/") : QDir::cleanPath(a) + u'/';
    const QString pb = QDir::cleanPath(b) == QStringLiteral("/") ? QStringLiteral("/") : QDir::cleanPath(b) + u'/';
    return pb.startsWith(pa, Qt::CaseInsensitive);
}

bool TBaseProjectCompiler::ValidateSettings(const TPublishSettings& aSettings, const QString& aProjectFolder,
                                            QString& aMessage, const TPublishContext&)
{
    // Passes true for creation, so a successful check also tries to create the folder on disk.
    return ValidateOutputFolder(aSettings.GetLocalTargetFolder(true), aSettings, aProjectFolder, aMessage, true);
}

bool TBaseProjectCompiler::ValidateOutputFolder(const QString& aOutputFolder, const TPublishSettings&,
                                                const QString& aProjectFolder, QString& aMessage, bool aCreateFolder)
{
    // Cleared first, so that after a success the caller does not find the text of an earlier
    // refusal.
    aMessage.clear();
    if (aOutputFolder.trimmed().isEmpty()) {
        aMessage = TranslateText(QStringLiteral("lngPlzInputLocalOutputFolder"),
                                 QStringLiteral("Please set the local output folder for the publishing!"));
        return false;
    }
    // Checked before anything is created: output among the sources (or around them) would mix
    // generated files with the user's documents, and deleting stale output there could hit them.
    if (!aProjectFolder.isEmpty()) {
        // Up to two forms on each side make up to four pairs, and one overlapping pair is enough
        // to refuse. With the project in /u/prj, the output /u/prj/out is inside, /u is around,
        // and /u/prj2 passes.
        for (const QString& out : FolderForms(aOutputFolder)) {
            for (const QString& prj : FolderForms(aProjectFolder)) {
                // Equality has to be tested first: the relationship test is also true for equal
                // folders and would give the message for a folder inside the project.
                if (QString::compare(out, prj, Qt::CaseInsensitive) == 0) {
                    aMessage =
                        TranslateText(QStringLiteral("lngCantOutputToSrcFolder"),
                                      QStringLiteral("The target folder CANNOT be the same as the source folder!"));
                    return false;
                }
                if (IsParentChildRelationship(prj, out)) {
                    aMessage = TranslateText(QStringLiteral("lngCantOutputInsideSrcFolder"),
                                             QStringLiteral("The target folder CANNOT be inside the project folder!"));
                    return false;
                }
                if (IsParentChildRelationship(out, prj)) {
                    aMessage = TranslateText(QStringLiteral("lngCantOutputAroundSrcFolder"),
                                             QStringLiteral("The target folder CANNOT contain the project folder!"));
                    return false;
                }
            }
        }
    }
    if (aCreateFolder)
        QDir().mkpath(aOutputFolder);
    return true;
}

QString TBaseProjectCompiler::GetErrorSummaryHtml()
{
    // No result object, as before the first compile, counts as no errors.
    if (!FPublishResult || FPublishResult->FErrorCount == 0)
        return QString();
    const QString fmt = TranslateText(
        QStringLiteral("lngXErrorsHtml"),
        QStringLiteral("<strong style=\"color: red\">%</strong> errors (check the log file in the output folder)"));
    // The count takes the place of the percent sign in the text, so three errors show a bold red
    // 3. The trailing full stop and hard space let more text follow directly.
    return AppCommonTypes::FormatPct(fmt, {QString::number(FPublishResult->FErrorCount)}) + QStringLiteral(".&nbsp;");
}

bool TBaseProjectCompiler::CompileProject(TSQLPublishProcess* aPublishProcess, TQzWorkerThread* aWorker,
                                          const std::shared_ptr<TQzSignal>& aTerminationSignal,
                                          const QString& aDestRootFolder, const TPublishContext& aContext,
                                          TPublishResult* aPublishResult)
{
    if (aDestRootFolder.isEmpty())
        throw EAppBaseException(
            QStringLiteral("TBaseProjectCompiler.CompileProject: aDestRootFolder is not provided!"));

    // Stored before anything else because the notifications and the project folder used below read
    // these fields. The process, result and worker are plain pointers that this class does not
    // own, so they must stay alive as long as its methods are used.
    FTerminationSignal = aTerminationSignal;
    FContext = aContext;
    FPublishProcess = aPublishProcess;
    FPublishResult = aPublishResult;
    FWorker = aWorker;

    // The project is open during a run: its database is taken as the manager holds it, and the
    // settings row is read anew for this compile.
    FProjectDb = FContext.ProjectDbMgr && FPublishProcess
        ? FContext.ProjectDbMgr->GetProjectDb(FPublishProcess->ProjectFolder, false)
        : nullptr;
    // Replaces the object, so a pointer taken earlier from ProjectData() is no longer valid.
    // Without an open project database the record keeps its initial values.
    FProjectData = std::make_unique<TSQLProjectData>();
    if (FProjectDb)
        FProjectDb->LoadProjectData(*FProjectData);

    // A run that did not pass the request check is still kept out of the project folder.
    QString refusal;
    // Runs with creation off, so a refused folder is not created before the exception leaves.
    // Without a process there is no project folder to compare with, and the check is skipped.
    if (FPublishProcess
        && !ValidateOutputFolder(aDestRootFolder, FPublishProcess->Settings, FPublishProcess->ProjectFolder, refusal,
                                 false))
        throw EAppBaseException(refusal + QStringLiteral(": ") + aDestRootFolder);

    // mkpath also answers true when the folder already exists, so the method's result speaks of
    // the destination folder. What became of the source root is told by the notifications of
    // PrepareSourceRootFolder.
    const bool created = QDir().mkpath(aDestRootFolder);
    PrepareSourceRootFolder();
    FDestRootFolder = aDestRootFolder;
    NotifyText(AppCommonTypes::FormatPct(
                   TranslateText(QStringLiteral("lngCompileDestRoot"), QStringLiteral("Target Root Folder: %")),
                   {aDestRootFolder}),
               PublishState::Undefined);
    NotifyText(QStringLiteral("&nbsp;"), PublishState::Undefined);
    return created;
}

// The run's ID is not handed on to the handler; it is there for overrides. Without a handler the
// text is dropped.
void TBaseProjectCompiler::NotifyState(qint64, const QString& aText, qint32 aState)
{
    if (FOnStateChange)
        FOnStateChange(TPublishStage::psCompile, aText, aState, false, QString(), nullptr, nullptr);
}

void TBaseProjectCompiler::NotifyText(const QString& aText, qint32 aState)
{
    NotifyState(FPublishProcess ? FPublishProcess->ID : 0, aText, aState);
}

bool TBaseProjectCompiler::PrepareSourceRootFolder()
{
    // Trailing delimiters go first, so that joining the sub-folder below gives exactly one
    // separator.
    const QString projectFolder = QzFileUtils::RemoveTrailingPathDelimiters(GetProjectFolder());
    FSourceRootFolder = QzDataHooks::GetProjectWebsiteRootFolder(projectFolder);
    if (!QFileInfo(FSourceRootFolder).isDir())
        FSourceRootFolder = projectFolder;

    // A usable sub-folder replaces the site root chosen above. An unusable one leaves that choice
    // in place and is reported as a non-fatal error, so the run goes on with the wider root.
    const QString sub = FPublishProcess ? FPublishProcess->Settings.SubFolderToCompile() : QString();
    if (!sub.isEmpty()) {
        const QString candidate = projectFolder + u'/' + sub;
        // Only a folder of the project can be compiled: a sub-folder that leads elsewhere counts as
        // missing.
        const bool inside = IsParentChildRelationship(projectFolder, QDir::cleanPath(candidate));
        // The cleaned path is compared, so the dots are worked out first: with the project in
        // /u/prj, the sub-folder ../other becomes /u/other and is ignored even if it exists.
        if (inside && QFileInfo(candidate).isDir()) {
            FSourceRootFolder = candidate;
        } else {
            NotifyText(AppCommonTypes::FormatPct(
                           TranslateText(QStringLiteral("lngSubfolderNotExist"),
                                         QStringLiteral("Will ignore subfolder which does not exist: %")),
                           {candidate}),
                       PublishState::NonFatalError);
        }
    }

    if (QFileInfo(FSourceRootFolder).isDir()) {
        NotifyText(AppCommonTypes::FormatPct(
                       TranslateText(QStringLiteral("lngSourceRootFolder"), QStringLiteral("Source Root Folder: %")),
                       {FSourceRootFolder}),
                   PublishState::Undefined);
        return true;
    }
    NotifyText(AppCommonTypes::FormatPct(TranslateText(QStringLiteral("lngFolderXDoesNotExist"),
                                                       QStringLiteral("Subfolder does not exist: %")),
                                         {FSourceRootFolder}),
               PublishState::Failed);
    return false;
}

// Either source is enough, and both may be null. Each call made while the run is cancelled reports
// the state again.
bool TBaseProjectCompiler::CheckCancelled()
{
    const bool cancelled =
        (FWorker && FWorker->IsStopped()) || (FTerminationSignal && FTerminationSignal->IsSignaled());
    if (cancelled)
        NotifyText(
            TranslateText(QStringLiteral("lngCancellingCompilation"), QStringLiteral("Cancelling compilation...")),
            PublishState::Cancelled);
    return cancelled;
}

QString TBaseProjectCompiler::GetDocFileMask() const
{
    const QString ext = QzDataHooks::MainDocFileExt();
    // With no extension the mask stays empty, because a lone asterisk would match every file.
    return ext.isEmpty() ? QString() : QStringLiteral("*") + ext;
}

bool TBaseProjectCompiler::IsIncludedInPublishing(const QString& aPath, bool aIsFolder)
{
    if (!aIsFolder) {
        // The create argument is false, so asking about a document adds no metadata row for it.
        const auto meta = GetCachedFileMetadata(aPath, true, false, false);
        return !meta || meta->IncludedInPublishing;
    }
    // Visible regular files and folders, links left out. The answer does not depend on the order,
    // so the walk stops at the first included document without listing (and sorting) the rest.
    const QString ext = QzDataHooks::MainDocFileExt();
    const QString base = QzFileUtils::AddTrailingPathDelimiter(aPath);
    bool included = false;
    QzFileUtils::IterateFolder(
        aPath,
        [&](const QString&, const TSearchRec& rec) {
            if (rec.Attr == 0 || (rec.Attr & (faHidden | faSymLink | faSysFile)))
                return true; // unreadable (gone since listed), hidden, a link or not a file at all
            // Each sub-folder is answered by a recursive call. Overwriting the flag at every entry
            // loses nothing, since the walk ends as soon as it is true. For files the name tests
            // come first, which spares a metadata lookup for entries that cannot count.
            if (rec.Attr & faDirectory)
                included = IsIncludedInPublishing(base + rec.Name, true);
            else
                included = rec.Name.endsWith(ext, Qt::CaseInsensitive)
                    && !TFolderMgr::IsTempOrInternalFileSysObj(rec.Name)
                    && IsIncludedInPublishing(base + rec.Name, false);
            // True asks for the next entry and false ends the walk, hence the negation.
            return !included;
        },
        false);
    return included;
}

int TBaseProjectCompiler::RemoveGeneratedOutput(const QString& aPath)
{
    // Repeated at every level of the recursion and placed before anything is deleted. It needs the
    // destination root that CompileProject sets.
    PublishOutputFolder::CheckPathInside(aPath, FDestRootFolder);
    // Without a history there is no proof of what was generated, so nothing is deleted, not even
    // an empty folder.
    if (!FContext.PublishHistoryDbMgr)
        return 0;
    const QFileInfo fi(aPath);
    // The link test must come before the file and folder tests, because QFileInfo follows links
    // and would describe the target.
    if (fi.isSymLink() || !fi.exists())
        return 0;
    if (fi.isFile()) {
        if (!FContext.PublishHistoryDbMgr->IsFileSysObjGeneratedByMe(FDestRootFolder, aPath))
            return 0;
        return QFile::remove(aPath) ? 1 : 0;
    }
    int removed = 0;
    // Hidden and system entries are listed too; otherwise generated files among them would be left
    // behind and keep their folder from being removed.
    const QFileInfoList entries =
        QDir(aPath).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
        if (!entry.isSymLink())
            removed += RemoveGeneratedOutput(entry.absoluteFilePath());
    // Folders are not counted. With three files of which the history knows two, the answer is 2,
    // and the third file makes rmdir fail, so the folder stays.
    QDir().rmdir(aPath); // only when nothing is left in it
    return removed;
}

bool TBaseProjectCompiler::LoadLastCompileData(const QString& aOutputRootFolder)
{
    // Reset before the load, so that a failure does not leave the values of another output folder
    // in the record.
    FLastCompileData->ResetFieldValues();
    if (!FContext.PublishHistoryDbMgr)
        return false;
    return FContext.PublishHistoryDbMgr->LoadLastWebsiteCompileData(aOutputRootFolder, *FLastCompileData, true);
}

bool TBaseProjectCompiler::SaveLastCompileData(const QString& aOutputRootFolder)
{
    if (!FContext.PublishHistoryDbMgr)
        return false;
    TPublishHistoryDb* db = FContext.PublishHistoryDbMgr->GetDb(aOutputRootFolder, true);
    if (!db)
        return false;
    // The row lives under the fixed ID 1. The update is tried first, and a row is added only when
    // it fails, as in a history without that row.
    FLastCompileData->ID = 1;
    if (db->UpdateSingleRecord(*FLastCompileData))
        return true;
    return db->AddSingleRecordToDb(*FLastCompileData) > 0;
}

QString TBaseProjectCompiler::GetMetadataCacheKey(const QString& aPath, bool aLowerCase) const
{
    return TMetadataDbMgr::CalcMetadataCacheKey(aPath, GetProjectFolder(), aLowerCase);
}

TSQLFileMeta* TBaseProjectCompiler::CacheFileMetadata(const QString& aPath, std::shared_ptr<TSQLFileMeta> aRow)
{
    // The key is made with lower-casing off, so letter case is kept.
    return CacheFileMetadataByKey(GetMetadataCacheKey(aPath, false), std::move(aRow));
}

// The first row stored under a key wins and a later one is dropped, so pointers already handed out
// keep pointing at the cached object. The cache shares ownership of the row, and the returned
// plain pointer relies on that. The row must not be null when the key is new.
TSQLFileMeta* TBaseProjectCompiler::CacheFileMetadataByKey(const QString& aKey, std::shared_ptr<TSQLFileMeta> aRow)
{
    // Exact paths: two files whose names differ only in case are two documents with two rows.
    const QString& key = aKey;
    if (auto it = FMetadataCache.constFind(key); it != FMetadataCache.constEnd())
        return it->get();
    aRow->RTFullPath = aKey;
    FMetadataCache.insert(key, aRow);
    return aRow.get();
}

// Purely a speed-up: when the manager or the folder's database is not available, or the read
// throws, it returns quietly and GetCachedFileMetadata loads rows singly. Rows cached earlier are
// not replaced.
void TBaseProjectCompiler::PreloadFolderMetadata(const QString& aFolder)
{
    if (!FContext.MetadataDbMgr)
        return;
    const QString prj = GetProjectFolder();
    const QString folder = QzFileUtils::RemoveTrailingPathDelimiters(aFolder);
    std::unordered_map<QString, std::unique_ptr<TSQLFileMeta>> rows;
    try {
        std::shared_ptr<TMetadataDb> db;
        if (!FContext.MetadataDbMgr->GetMetadataDbInFolder(folder, db, false) || !db)
            return;
        rows = db->LoadAllFileMetadataByName();
    } catch (const std::exception&) {
        return; // each entry is then looked up on its own
    }
    for (auto& [key, row] : rows) {
        if (!row || row->FileName.isEmpty())
            continue;
        const QString path = folder + u'/' + row->FileName;
        // A folder's default document keeps its row with the folder's: it is looked up on its own.
        const QString cacheKey = TMetadataDbMgr::CalcMetadataCacheKey(path, prj, false);
        // A key that differs from the path marks such a document: if the row's path is /p/a/x but
        // its key is /p/a, storing it here would occupy the folder's place in the cache.
        if (cacheKey != path)
            continue;
        CacheFileMetadataByKey(cacheKey, std::shared_ptr<TSQLFileMeta>(std::move(row)));
    }
}

std::shared_ptr<TSQLFileMeta> TBaseProjectCompiler::GetCachedFileMetadata(const QString& aPath, bool, bool aCreate,
                                                                          bool aAsyncSave)
{
    const QString key = GetMetadataCacheKey(aPath, false);
    // A hit returns at once, whatever the create and save arguments say; they matter only for the
    // first load.
    if (auto it = FMetadataCache.constFind(key); it != FMetadataCache.constEnd())
        return *it;
    if (!FContext.MetadataDbMgr)
        return nullptr;
    auto row = std::make_shared<TSQLFileMeta>();
    // A failed load is not remembered, so a document without a row is looked up again at the next
    // call.
    if (!FContext.MetadataDbMgr->LoadFileMetadata(GetProjectFolder(), aPath, *row, QString(), aCreate, aAsyncSave))
        return nullptr;
    CacheFileMetadata(aPath, std::move(row));
    // Read back from the map because the local pointer was moved into the cache.
    return FMetadataCache.value(key);
}
