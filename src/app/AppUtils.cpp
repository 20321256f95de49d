/*
 * Keeps a project's files, metadata rows and node tree in step while documents and folders are
 * converted, moved, copied and trashed. A folder that holds a default document counts as one
 * document: the path helpers translate between the folder and the file inside it, and the
 * conversions go both ways. Moves and conversions change the disk first, then the rows through the
 * context's metadata manager, then the nodes; the batch operations post their outline event at the
 * end. Steps whose manager or bus is absent from the context are skipped. The creator of blank
 * documents is shared state behind a mutex.
 */
#include "app/AppUtils.h"

#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppLang.h"
#include "app/QzEventBus.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/QzDataHooks.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/FolderMgr.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzFileSysObjUtilsU.h"
#include "foundation/QzFileUtils.h"
#include "docx/NativeWordApplication.h"
#include "docx/WordObjectModel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <chrono>
#include <mutex>
#include <cstring>

#include <dirent.h>

using namespace QzFileUtils;

namespace {

std::mutex gHookLock;
// While this is empty, CreateBlankMainDocFile uses DefaultNewMainDoc.
TNewDocFn gNewDoc;

QString NoDelim(const QString& p)
{
    return RemoveTrailingPathDelimiter(p);
}

// Ignores case and trailing separators, so "/P/Writings/" and "/p/writings" count as the same
// folder.
bool SameNoCase(const QString& a, const QString& b)
{
    return NoDelim(a).compare(NoDelim(b), Qt::CaseInsensitive) == 0;
}

QString FileNameOf(const QString& path)
{
    return GetLastPathElement(path);
}
QString FolderOf(const QString& path)
{
    // The trailing separator goes first, so that "/a/b/" and "/a/b" have the same parent.
    return GetParentFolder(NoDelim(path), false);
}

/// The path relative to the project folder when it lies below it (cut once, at a separator
/// boundary, in the disk's own case), else empty.
QString RelativeToProject(const QString& prjFolder, const QString& path)
{
    // The closing separator keeps "/P/Book2/x" from passing as a part of "/P/Book". For that
    // project "/P/Book/Writings/a" gives "Writings/a", and the project folder itself gives an
    // empty text.
    const QString base = AddTrailingPathDelimiter(prjFolder);
    if (prjFolder.isEmpty() || !path.startsWith(base))
        return QString();
    return path.mid(base.size());
}

using QzAppHooks::Tr;

QString SpecialFolder(const QString& prjFolder, const char* name, const char* missingPrefix, bool check)
{
    const QString path = AddTrailingPathDelimiter(prjFolder) + QString::fromLatin1(name);
    // A null prefix means that the folder may be absent: no error is raised then, even with
    // `check`.
    if (check && missingPrefix && !IsExistingFolder(path))
        throw EAppBaseException(QString::fromUtf8(missingPrefix) + path);
    return path;
}

void PostGlobal(TAppContext& ctx, std::unique_ptr<TQzEvent> ev)
{
    // Without a bus the event is simply destroyed here.
    if (ctx.GlobalEventBus)
        ctx.GlobalEventBus->Post(std::move(ev));
}

/// A row of the cache handed to an event without taking ownership: the cache keeps rows that were
/// handed out alive until it is freed, which outlives every queued event of a running program.
std::shared_ptr<TSQLFileMeta> Unowned(TSQLFileMeta* row)
{
    // Uses the aliasing constructor with an empty owner: the pointer counts no references and
    // never deletes, so the row has to outlive each user of the event.
    return std::shared_ptr<TSQLFileMeta>(std::shared_ptr<void>(), row);
}

bool DefaultNewMainDoc(const QString& path)
{
    auto word = TNativeWordApplication::Create();
    auto doc = word->Documents()->Add();
    TWordSaveAsArgs args;
    args.FileName = path;
    args.FileFormat = WordSaveFormat::Docx;
    doc->SaveAs(args);
    doc->Close(false);
    // Success is judged by the file on the disk, not by the calls above.
    return IsExistingFile(path);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// hooks

void TAppUtils::ShowToast(const QString& text, TNotificationType type, int durationMs)
{
    AppHost::Get()->ShowToast(text, type, durationMs);
}

void TAppUtils::SetNewMainDocCreator(TNewDocFn fn)
{
    std::lock_guard<std::mutex> g(gHookLock);
    gNewDoc = std::move(fn);
}

bool TAppUtils::CreateBlankMainDocFile(const QString& path)
{
    // An existing path is refused, so a blank document never replaces one the user has written.
    if (PathExists(path))
        return false;
    TNewDocFn fn;
    {
        std::lock_guard<std::mutex> g(gHookLock);
        // The creator is copied out and runs without the lock, so it may take its time or set
        // another creator without blocking on the mutex.
        fn = gNewDoc;
    }
    return fn ? fn(path) : DefaultNewMainDoc(path);
}

// ---------------------------------------------------------------------------------------------------
// default and branchable documents

QString TAppUtils::DefaultDocName()
{
    return QzDataHooks::FolderDefaultDocName();
}

// Takes a bare file name; a path with folders would not match.
bool TAppUtils::IsDefaultDocName(const QString& fileName)
{
    return fileName.compare(DefaultDocName(), Qt::CaseInsensitive) == 0;
}

QString TAppUtils::CalcFolderDefaultDocumentPath(const QString& folder)
{
    return AddTrailingPathDelimiter(folder) + DefaultDocName();
}

QString TAppUtils::FindFolderDefaultDocument(const QString& folder)
{
    if (folder.isEmpty())
        return QString();
    // The exact name is tried first: it takes precedence over names that differ in case and saves
    // listing the folder in the usual case.
    const QString exact = CalcFolderDefaultDocumentPath(folder);
    if (IsExistingFile(exact))
        return exact;
    const QDir dir(folder);
    if (!dir.exists())
        return QString();
    // Names that differ only in case are different files here; sorted so the pick is repeatable.
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& n : names) {
        if (IsDefaultDocName(n))
            return AddTrailingPathDelimiter(folder) + n;
    }
    return QString();
}

bool TAppUtils::FolderHasDefaultDocument(const QString& folder)
{
    return !FindFolderDefaultDocument(folder).isEmpty();
}

// Without `checkExistence` the default document's path is computed without asking the disk. With
// it, a folder that has no default document, or a path that is no folder, comes back unchanged.
QString TAppUtils::GetRealDocumentContentFilePath(const QString& path, bool checkExistence)
{
    if (path.isEmpty())
        return QString();
    if (!checkExistence)
        return CalcFolderDefaultDocumentPath(path);
    const QString found = FindFolderDefaultDocument(path);
    return found.isEmpty() ? path : found;
}

QString TAppUtils::GetActualDocumentFilePath(TFileSysObjEx* fso)
{
    if (!fso)
        return QString();
    const QString path = fso->FullPath();
    // A file stands for itself; only a folder is replaced by its default document, and by its own
    // path when it has none.
    if (!fso->IsDirectory())
        return path;
    const QString found = FindFolderDefaultDocument(path);
    return found.isEmpty() ? path : found;
}

bool TAppUtils::IsNonSiteRootDefaultFile(const QString& prjFolder, const QString& path)
{
    const QString name = FileNameOf(path);
    if (!IsDefaultDocName(name))
        return false;
    const QString folder = FolderOf(path);
    // The default document of the site root stays a document of its own; folding it into its
    // folder would make it stand for the whole site.
    if (SameNoCase(folder, GetProjectWebsiteRootFolder(prjFolder)))
        return false;
    // A case-only sibling of the exact name is an ordinary document.
    if (name != DefaultDocName() && IsExistingFile(CalcFolderDefaultDocumentPath(folder)))
        return false;
    return true;
}

// `path` is both input and output. A default document in "/P/Writings/Ch1" becomes
// "/P/Writings/Ch1"; when the answer is false the path is untouched.
bool TAppUtils::UseParentFolderPathIfIsNonSiteRootDefaultFile(const QString& prjFolder, QString& path)
{
    if (!IsNonSiteRootDefaultFile(prjFolder, path))
        return false;
    path = FolderOf(path);
    return true;
}

QString TAppUtils::GetLogicalFilePath(const QString& prjFolder, const QString& path)
{
    QString p = path;
    UseParentFolderPathIfIsNonSiteRootDefaultFile(prjFolder, p);
    return p;
}

bool TAppUtils::IsSiteRootDefaultFile(const QString& prjFolder, const QString& path, TAppContext& ctx)
{
    const QString home = GetProjectWebsiteHomePageFilePath(prjFolder, ctx);
    // Without a known home page no path qualifies; the test for empty keeps an empty path from
    // matching an empty home.
    return !home.isEmpty() && SameNoCase(home, path);
}

// Names a default document together with its folder, because the bare name is the same in every
// folder. If that name were "index.docx", the one in "/P/Writings/Ch1" would give
// "Ch1/index.docx", and "Writings/Ch1/index.docx" with the relative path.
QString TAppUtils::GetMeaningfullRepresentativeFileName(const QString& prjFolder, const QString& path,
                                                        bool includeRelativePath)
{
    QString name = FileNameOf(path);
    const bool isDefault = IsNonSiteRootDefaultFile(prjFolder, path);
    if (isDefault)
        name = GetLastPathElement(FolderOf(path)) + PathDelim + name;
    if (!includeRelativePath)
        return name;
    // The disk is asked last: exports name every document of a project this way.
    if (SameNoCase(FolderOf(path), prjFolder) && IsExistingFile(path))
        return name;
    QString folder = FolderOf(path);
    // The name already contains the last folder, so the relative part starts one level higher;
    // otherwise "Ch1" would appear twice.
    if (isDefault)
        folder = FolderOf(folder);
    // The project folder is cut once as a prefix; a deeper folder of the same name stays.
    QString rel = SameNoCase(folder, prjFolder) ? QString() : RelativeToProject(prjFolder, NoDelim(folder));
    if (rel.isEmpty())
        return name;
    return AddTrailingPathDelimiter(RemoveLeadingPathDelimiter(rel)) + name;
}

// Turns the document "/P/Writings/A.docx" into the folder "/P/Writings/A" with the document inside
// it under the default name. The move comes before the changes to row and node, so a failed move
// raises while both still describe the old file.
bool TAppUtils::ConvertDocAsBranchable(const QString& prjFolder, TFileSysObjEx* fso, TAppContext& ctx, bool updateNode)
{
    if (!fso || fso->IsDirectory())
        return false;
    // Only documents of the main type carry children.
    if (!QzDataHooks::IsMainDocFileExt(fso->FileExt()))
        return false;
    const QString path = fso->FullPath();
    if (!IsExistingFile(path))
        throw EAppBaseException(QStringLiteral("Source file not found: ") + path);
    // This only posts a request to let go of the file and brings no answer back, which is why the
    // lock is tested right after it.
    EnsureFileIsNotLocked(ctx, path, false, false);
    if (IsFileLocked(path)) {
        ShowToast(Tr("lngFileIsLocked", "File is locked") + QStringLiteral(": ") + path, TNotificationType::ntInfo,
                  5000);
        return false;
    }
    QString folder = AddTrailingPathDelimiter(FolderOf(path)) + fso->FileName();
    // A folder "A" may already stand beside the document; a unique name keeps the document out of
    // that other folder.
    MakePathUnique(folder);
    if (!QDir().mkdir(folder))
        throw EAppBaseException(QStringLiteral("Failed creating folder: ") + folder);
    // The document keeps its own extension: the default name gives only the part before the dot.
    const QString target = AddTrailingPathDelimiter(folder) + RemoveFileExt(DefaultDocName()) + fso->FileExt();
    try {
        RetryMoveFile(path, target, 6, 200);
    } catch (const std::exception& e) {
        // Keeps the reason of the failed move and adds both paths, which the user needs to find
        // the file.
        throw EAppBaseException(QString::fromUtf8(e.what()) + QStringLiteral(": Moving from ") + path
                                + QStringLiteral(" to ") + target);
    }
    if (!IsExistingFile(target)) {
        // rmdir removes only an empty folder, so whatever did arrive there is not deleted.
        QDir().rmdir(folder);
        throw EAppBaseException(QStringLiteral("Failed moving %1 to %2").arg(path, target));
    }
    // The node's flag dates from the time when it was a plain file, so it is reset before the node
    // is used as a folder.
    fso->ResetIsFolderWithDefaultFileFlag();
    if (!prjFolder.isEmpty() && ctx.MetadataDbMgr) {
        // The cache follows too, so that a view holding the row keeps writing the folder's row.
        ctx.MetadataDbMgr->RenameFileMetadataInSameFolder(prjFolder, path, folder, true, false);
    }
    // With `updateNode` false the node still describes the old file, and the caller has to reload
    // it.
    if (updateNode)
        TFolderMgr::LoadSingleFileSysObj(prjFolder, folder, *fso);
    return true;
}

void TAppUtils::ConvertDocsAsBranchable(const QString& prjFolder, TFileSysObjExList& list, TAppContext& ctx,
                                        bool updateNode)
{
    // The documents are converted one after another. An error ends the loop, and the documents
    // before it stay converted.
    for (int i = 0; i < list.Count(); ++i) {
        TFileSysObjEx* fso = list.Items(i);
        if (fso && !fso->IsDirectory())
            ConvertDocAsBranchable(prjFolder, fso, ctx, updateNode);
    }
}

bool TAppUtils::ConvertFolderAsBranchableDoc(const QString& prjFolder, TFileSysObjEx* fso, TAppContext& ctx)
{
    Q_UNUSED(prjFolder);
    Q_UNUSED(ctx);
    if (!fso || !fso->IsDirectory())
        return false;
    const QString folder = fso->FullPath();
    // A folder that has a default document in any letter case is already branchable; a second one
    // would leave two candidates.
    if (FolderHasDefaultDocument(folder))
        return false;
    if (!CreateBlankMainDocFile(CalcFolderDefaultDocumentPath(folder)))
        return false;
    fso->ResetIsFolderWithDefaultFileFlag();
    return true;
}

int TAppUtils::ConvertFoldersAsBranchableDocs(const QString& prjFolder, TFileSysObjExList& list, TAppContext& ctx,
                                              bool unlockFirst, bool postEvents, const void* sender)
{
    // This changes the caller's list: what is not a folder is gone from it afterwards.
    list.RemoveNoneFolders();
    if (list.Count() == 0)
        return 0;
    // The requests go out for the whole batch before the first folder is touched.
    if (unlockFirst) {
        for (int i = 0; i < list.Count(); ++i)
            EnsureFileIsNotLocked(ctx, list.Items(i)->FullPath(), true, false);
    }
    // One event before and one after enclose the batch, so listeners rebuild the outline once
    // instead of once per folder. The second is posted even when no folder was converted.
    if (postEvents)
        PostGlobal(ctx, std::make_unique<TEventBeforeOutlineStructChange>(sender, prjFolder));
    int n = 0;
    for (int i = 0; i < list.Count(); ++i)
        n += ConvertFolderAsBranchableDoc(prjFolder, list.Items(i), ctx) ? 1 : 0;
    if (postEvents)
        PostGlobal(ctx, std::make_unique<TEventOutlineStructChanged>(sender, prjFolder));
    return n;
}

bool TAppUtils::EnsureSiteRootHasDefaultFile(const QString& prjFolder)
{
    const QString root = GetProjectWebsiteRootFolder(prjFolder);
    ForceFolder(root);
    // A default document in any letter case is enough; only without one is a blank document made.
    if (!FolderHasDefaultDocument(root))
        CreateBlankMainDocFile(CalcFolderDefaultDocumentPath(root));
    return false;
}

// ---------------------------------------------------------------------------------------------------
// metadata rows

bool TAppUtils::SaveFileMetadata(TAppContext& ctx, const QString& prjFolder, const QString& docPath, TSQLFileMeta* row,
                                 const QString& fieldList, bool async, bool sendEvent, bool isTextField,
                                 const void* sender)
{
    if (!row || !ctx.MetadataDbMgr)
        return false;
    QString fields;
    // The event below carries `fields` as the manager leaves it, not the caller's `fieldList`.
    const bool ok =
        ctx.MetadataDbMgr->SaveFileMetadata(prjFolder, docPath, *row, fieldList, async, isTextField, &fields);
    // Once the program is closing the row is still saved, but no event is posted. The event does
    // not own the row, so `row` should be one that the cache keeps alive.
    if (sendEvent && !AppGlobals::IsAppClosing())
        PostGlobal(ctx,
                   std::make_unique<TEventFileMetadataModified>(sender, prjFolder, docPath, Unowned(row), fields,
                                                                isTextField));
    return ok;
}

void TAppUtils::TellMetadataNotSaved(const QString& docPath)
{
    // The reason is this thread's: taken now, shown once the caller's handling (an edit being
    // committed, a throttled store) is over, never inside it.
    QString text = Tr("lngMetadataNotSaved", "The metadata of this item could not be saved:\n%s")
                       .replace(QStringLiteral("%s"), docPath);
    if (const QString why = TMetadataDbMgr::LastRefusal(); !why.isEmpty())
        text += QStringLiteral("\n\n") + why;
    // A message that cannot be queued is shown at once, so it is not lost. The lambda holds its
    // own copy of the text.
    if (!QzCallbackGuard::Later(QCoreApplication::instance(), QStringLiteral("TAppUtils.TellMetadataNotSaved"),
                                [text] { QzAppHooks::MsgBoxErr(text); }))
        QzAppHooks::MsgBoxErr(text);
}

void TAppUtils::TellUnusableMetadataDbs(TAppContext& ctx, const QString& prjFolder)
{
    if (!ctx.MetadataDbMgr || prjFolder.isEmpty())
        return;
    const std::vector<TUnusableMetadataDb> dbs = ctx.MetadataDbMgr->UnusableDbs(prjFolder, true);
    // Both kinds of trouble are gathered first, so that the user gets one message box instead of
    // two.
    QStringList parts;
    if (!dbs.empty())
        parts << TMetadataDbMgr::DescribeUnusableDbs(dbs);
    // Files not opened for lack of file descriptors are not damaged: they are tried again on use.
    if (const QString shortOf =
            TMetadataDbMgr::DescribeShortOfHandlesDbs(ctx.MetadataDbMgr->TakeShortOfHandlesDbs(prjFolder));
        !shortOf.isEmpty())
        parts << shortOf;
    if (!parts.isEmpty())
        QzAppHooks::MsgBoxErr(parts.join(QStringLiteral("\n\n")));
}

void TAppUtils::SetFieldValuesForNewFileMetadataRecord(const QString& fullPath, const QString& fileName,
                                                       TSQLFileMeta& row)
{
    TMetadataDbMgr::SetNewFileMetadataDefaults(fullPath, fileName, row);
}

bool TAppUtils::AttachTagToFile(const QString& docPath, TSQLFileMeta& row, const QString& prjFolder, qint64 tagId,
                                TAppContext& ctx, bool save)
{
    if (!ctx.ProjectDbMgr)
        return false;
    auto db = ctx.ProjectDbMgr->GetProjectDb(prjFolder, true);
    if (!db)
        return false;
    // The tag must be known to this project: its name is stored in the row beside the id, and an
    // unknown id is refused.
    const std::shared_ptr<TSQLTag> tag = db->GetCachedTagById(tagId);
    if (!tag)
        return false;
    // When the row does not take the tag, nothing is saved and the answer is false.
    if (!row.TryAddTag(tagId, tag->TagName))
        return false;
    // The two lists describe the same tags and are therefore stored together.
    if (save && ctx.MetadataDbMgr)
        ctx.MetadataDbMgr->UpdateMetadata(row, docPath, QStringLiteral("TagIdList,TagNameList"), true);
    return true;
}

bool TAppUtils::DetachTagFromFile(const QString& docPath, TSQLFileMeta& row, qint64 tagId, TAppContext& ctx, bool save)
{
    if (!row.TryRemoveTag(tagId))
        return false;
    // With `save` the answer is that of the update, so false can also mean that the row in memory
    // lost the tag but was not stored.
    if (save && ctx.MetadataDbMgr)
        return ctx.MetadataDbMgr->UpdateMetadata(row, docPath, QStringLiteral("TagIdList,TagNameList"), true);
    return true;
}

bool TAppUtils::IsSourceDocIncludedInPublishing(const QString& prjFolder, TMetadataDbMgr& mgr, const QString& path)
{
    auto row = mgr.GetCachedFileMetadata(prjFolder, path, true, false);
    // A document without a row counts as included; only a row that says otherwise excludes it.
    return !row || row->IncludedInPublishing;
}

bool TAppUtils::FolderContainsAnySourceDocIncludedInPublishing(const QString& prjFolder, const QString& folder,
                                                               IApp* app, TMetadataDbMgr& mgr, bool recursive)
{
    bool found = false;
    VisitDocsInFolder(
        folder,
        [&](const QString& dir, const TSearchRec& e) {
            // The application's own rule is used when there is one, otherwise the general rule of
            // the folder manager.
            const bool internal =
                app ? app->IsTempOrInternalFileSysObj(e.Name) : TFolderMgr::IsTempOrInternalFileSysObj(e.Name);
            if (!internal && IsSourceDocIncludedInPublishing(prjFolder, mgr, AddTrailingPathDelimiter(dir) + e.Name)) {
                found = true;
                // Returning false ends the walk, so the first included document decides and the
                // rest of the folder is not read.
                return false;
            }
            return true;
        },
        recursive);
    return found;
}

bool TAppUtils::VisitDocsInFolder(const QString& folder, const TDocVisitFunc& visit, bool recursive)
{
    // The shared walk never follows a link into a folder, so a link loop cannot trap it.
    return IterateFolder(
        folder,
        [&](const QString& dir, const TSearchRec& e) {
            // True means "go on": folders are passed over without a call to the visitor, which
            // sees only files.
            if (TSearchRecHelper::IsDirectory(e))
                return true;
            return visit(dir, e);
        },
        recursive);
}

// ---------------------------------------------------------------------------------------------------
// special folders

QString TAppUtils::GetProjectWebsiteRootFolder(const QString& prjFolder, bool check)
{
    // The site root is the folder named "Writings" on the disk; the functions here get it from
    // this one place.
    return SpecialFolder(prjFolder, "Writings", "Project's \"Drafts\" folder dose not exist: ", check);
}
QString TAppUtils::GetProjectTrashFolder(const QString& prjFolder, bool check)
{
    return SpecialFolder(prjFolder, "Trash", "Project's \"Trash\" folder dose not exist: ", check);
}
QString TAppUtils::GetProjectWebsiteThemeFolder(const QString& prjFolder, bool check)
{
    return SpecialFolder(prjFolder, "Theme", "Project's \"Theme\" folder dose not exist: ", check);
}
QString TAppUtils::GetProjectDocTemplatesFolder(const QString& prjFolder, bool check)
{
    return SpecialFolder(prjFolder, "Templates", "Project's \"Templates\" folder dose not exist: ", check);
}
QString TAppUtils::GetProjectResearchFolder(const QString& prjFolder, bool check)
{
    // Null instead of a message: this folder is optional, and `check` has no effect on it.
    return SpecialFolder(prjFolder, "Research", nullptr, check);
}

bool TAppUtils::IsSpecialFolderName(const QString& name)
{
    // "Research" is not in the list, so by this test it is an ordinary folder.
    static const char* const names[] = {"Writings", "Theme", "Trash", "Templates"};
    for (const char* n : names) {
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool TAppUtils::IsSpecialFolder(const QString& prjFolder, const QString& path)
{
    // The whole relative path is compared, so only folders directly in the project qualify:
    // "/P/Theme" gives "Theme" and matches, "/P/Writings/Theme" gives "Writings/Theme" and does
    // not.
    const QString rel = RelativeToProject(prjFolder, NoDelim(path));
    return !rel.isEmpty() && IsSpecialFolderName(rel);
}

bool TAppUtils::IsTopLevelFolder(const QString& prjFolder, const QString& path)
{
    return SameNoCase(FolderOf(path), prjFolder);
}

bool TAppUtils::IsNonSiteRootFolderWithDefaultFile(const QString& prjFolder, const QString& path)
{
    // The name test comes first, as it spares a look at the disk for the special folders.
    return !IsSpecialFolder(prjFolder, path) && FolderHasDefaultDocument(path);
}

QString TAppUtils::GetProjectWebsiteHomePageFilePath(const QString& prjFolder, TAppContext& ctx)
{
    if (!ctx.ProjectDbMgr)
        return QString();
    auto data = ctx.ProjectDbMgr->GetCachedProjectData(prjFolder, false);
    if (!data || data->HomePageFile.isEmpty())
        return QString();
    // HomePageFile is relative to the site root. Whether the file exists is not checked here.
    return AddTrailingPathDelimiter(GetProjectWebsiteRootFolder(prjFolder)) + data->HomePageFile;
}

// ---------------------------------------------------------------------------------------------------
// tree edits

namespace {
bool IsStyleTemplateAtTop(const QString& prjFolder, TFileSysObjEx* fso)
{
    const QString styleName = TFileSysObjEx::GlobalStylesDocName();
    // The style document is protected only directly in the project folder; a file of that name
    // deeper down is ordinary. An empty style name protects nothing.
    return !styleName.isEmpty() && TAppUtils::IsTopLevelFolder(prjFolder, fso->FullPath())
        && fso->NameWithExt().compare(styleName, Qt::CaseInsensitive) == 0;
}
} // namespace

bool TAppUtils::CanRenameFso(const QString& prjFolder, TFileSysObjEx* fso, QString& errMsg)
{
    errMsg.clear();
    // A null node is refused with the same message as a protected one. Each test below runs only
    // while nothing has refused yet, so none of them touches a null node.
    bool refused = !fso || fso->IsTrashFolder() || fso->IsUnderTrashBin();
    // The special names are reserved at the top level only; a folder called "Theme" among the
    // writings may be renamed.
    if (!refused && IsTopLevelFolder(prjFolder, fso->FullPath()) && IsSpecialFolderName(fso->NameWithExt()))
        refused = true;
    if (!refused && IsStyleTemplateAtTop(prjFolder, fso))
        refused = true;
    if (!refused && (fso->IsDefaultFileTemplate() || fso->IsDefaultFolderTemplate()))
        refused = true;
    if (refused)
        errMsg = Tr("lngRenameNotAllowed", "Renaming/moving of this file/folder is not allowed!");
    return !refused;
}

bool TAppUtils::CanTrashFSO(const QString& prjFolder, TFileSysObjEx* fso, QString& errMsg)
{
    errMsg.clear();
    bool ok = true;
    if (!fso) {
        ok = false;
    } else if (fso->IsTrashFolder() || fso->IsUnderTrashBin()) {
        ok = false;
        errMsg = Tr("lngUseEmptyTrashBinCmdInstead", "Use \"Empty Trash\" command instead!");
    } else if ((IsTopLevelFolder(prjFolder, fso->FullPath()) && IsSpecialFolderName(fso->NameWithExt()))
               || IsStyleTemplateAtTop(prjFolder, fso)) {
        ok = false;
    } else if (fso->IsDefaultFileTemplate() || fso->IsDefaultFolderTemplate()) {
        ok = false;
        errMsg = Tr("lngCantDelDefaultTemplates", "Default file and folder templates cannot be deleted!");
    }
    // Cases without a message of their own, a null node among them, get the general one.
    if (!ok && errMsg.isEmpty())
        errMsg = Tr("lngCantDelThisFile", "Cannot delete this file/folder!");
    return ok;
}

void TAppUtils::RemoveFilesCantBeDeletedFromList(const QString& prjFolder, TFileSysObjExList& list)
{
    QString msg;
    // Runs backwards because Delete shifts the later items down; a forward loop would skip the
    // item after each deleted one.
    for (int i = list.Count() - 1; i >= 0; --i) {
        if (!CanTrashFSO(prjFolder, list.Items(i), msg))
            list.Delete(i);
    }
}

// Answers false, after a toast, for what the user can put right (a path too long, a locked file)
// and raises for invalid arguments and failed moves. The file may end up under another name than
// `newPath`, so callers that need the real path take it from `finalPath`.
bool TAppUtils::MoveDiskFileOrFolder(TAppContext& ctx, const QString& prjFolder, TFileSysObjEx* fso,
                                     const QString& oldPath, const QString& newPath, QString* finalPath)
{
    if (!IsValidPath(newPath, true))
        throw EAppBaseException(QStringLiteral("Invalid target file path: ") + newPath);
    if (IsPathTooLong(newPath, 20)) {
        ShowToast(
            Tr("lngFileNotMovedExceedMaxPathLen", "File is not moved because the path will exceed max path length")
                + QStringLiteral(": ") + newPath,
            TNotificationType::ntError, 5000);
        return false;
    }
    // Has to come before the search for a free name: the source would occupy its own name and be
    // moved to a new one. The comparison heeds case, so a rename that changes only the case
    // passes.
    if (RemoveTrailingPathDelimiter(oldPath) == RemoveTrailingPathDelimiter(newPath))
        throw EAppBaseException(
            QStringLiteral("Source and target should NOT be the same: %1 vs %2").arg(oldPath, newPath));
    // Decided before the move, because nothing is left at the old path afterwards to ask.
    const bool isDir = fso ? fso->IsDirectory() : IsExistingFolder(oldPath);
    if (!isDir && IsFileLocked(oldPath)) {
        ShowToast(Tr("lngFileIsLocked", "File is locked") + QStringLiteral(": ") + oldPath, TNotificationType::ntInfo,
                  5000);
        return false;
    }
    QString target = newPath;
    const bool renamed = MakeFileNameUnique(target);
    // The folder's databases and those below it are closed before it goes: an open one would write
    // its journal under the old path (failing, or as "readonly" once a folder of the old name is
    // made again). They open again under the new path on first need.
    if (isDir && ctx.MetadataDbMgr)
        ctx.MetadataDbMgr->CloseMetadataDbsAtOrBelow(oldPath);
    QzFileSysObjUtilsU::MoveFileOrFolder(oldPath, target, isDir); // raises on failure; nothing moved then
    // A file's node keeps its name without the extension, a folder's node the whole name; cutting
    // a folder "v1.2" at the dot would lose a part of it.
    if (renamed && fso)
        fso->SetFileName(isDir ? GetLastPathElement(target) : ExtractFileNameNoExt(target));
    if (ctx.MetadataDbMgr) {
        // The rows follow only after the disk move succeeded, and to `target`, which may differ
        // from `newPath`. For a folder the cached rows below it change their parent as well.
        ctx.MetadataDbMgr->MoveFileMetadataAcrossFolder(prjFolder, oldPath, target);
        if (isDir)
            ctx.MetadataDbMgr->ChangeParentFolderForCachedFileMetadata(prjFolder, oldPath, target);
    }
    if (finalPath)
        *finalPath = target;
    return true;
}

// Moves the nodes one by one and keeps their order in the new place. Items that cannot be moved
// now stay where they are, and the answer counts only the moved ones.
int TAppUtils::MoveFileSysObjListToAnotherBranch(TAppContext& ctx, const QString& prjFolder, TFileSysObjEx* newParent,
                                                 int index, TFileSysObjExList& list, TFileSysObjEx* oldParent)
{
    if (list.Count() == 0 || !newParent)
        return 0;
    if (ctx.ProjectDbMgr)
        ctx.ProjectDbMgr->GetProjectDb(prjFolder, true);
    // The paths are read before the first node moves, since moving one node may change what
    // FullPath() says for another.
    QStringList oldPaths;
    for (int i = 0; i < list.Count(); ++i)
        oldPaths << list.Items(i)->FullPath();
    const QString newFolder = AddTrailingPathDelimiter(newParent->FullPath());
    int moved = 0;
    auto saveOrders = [&] {
        SaveFSOChildrenDisplayOrders(ctx, newParent, false);
        // A move within one parent would otherwise save the same order twice.
        if (oldParent && oldParent != newParent)
            SaveFSOChildrenDisplayOrders(ctx, oldParent, false);
    };
    try {
        for (int i = 0; i < list.Count(); ++i) {
            TFileSysObjEx* fso = list.Items(i);
            // The disk first: a node only changes place once its file did.
            if (!MoveDiskFileOrFolder(ctx, prjFolder, fso, oldPaths[i], newFolder + fso->NameWithExt()))
                continue;
            // The node is taken out of its real parent, which for a mixed list need not be
            // `oldParent`.
            TFileSysObjEx* parent = fso->ParentEx();
            if (parent)
                parent->ChildrenEx()->Extract(fso);
            fso->SetParent(nullptr);
            TFileSysObjExList* kids = newParent->ChildrenEx();
            // Counting moved items instead of using i leaves no gap for skipped ones: with index 2
            // the moved nodes go to 2, 3, 4. The bound is taken after the extraction, which may
            // have shortened this very list.
            const int at = qBound(0, index + moved, kids->Count());
            kids->Insert(at, fso);
            fso->SetParent(newParent);
            fso->SetParentFolder(RemoveTrailingPathDelimiter(newFolder));
            ++moved;
        }
    } catch (...) {
        // What was moved before the error stays moved, so its order is saved before the error goes
        // on to the caller.
        saveOrders();
        throw;
    }
    saveOrders();
    return moved;
}

int TAppUtils::TrashFileSysObjList(TAppContext& ctx, TWorkSpaceContext& ws, TFileSysObjExList& list, const void* sender)
{
    // A node listed together with its parent goes along inside that parent; moved separately, it
    // would be torn out of it.
    list.RemoveChildNodesOfOtherNodes();
    if (list.Count() == 0)
        return 0;
    const QString prjFolder = ws.ProjectFolder();
    RemoveFilesCantBeDeletedFromList(prjFolder, list);
    if (list.Count() == 0)
        return 0;
    auto root = ws.RootFso();
    TFileSysObjEx* trash = root ? root->ChildrenEx()->FindTrashBin() : nullptr;
    if (!trash)
        throw EAppBaseException(QStringLiteral("Could not find the Trash folder!"));
    // Read before the move, because afterwards the item's parent is the trash.
    TFileSysObjEx* oldParent = list.Items(0)->ParentEx();
    const int moved =
        MoveFileSysObjListToAnotherBranch(ctx, prjFolder, trash, trash->ChildrenEx()->Count(), list, oldParent);
    if (moved > 0) {
        // The move may have left folders with nothing but their default document; they become
        // plain documents again. This comes before the event, so that listeners see the finished
        // tree.
        ConvertFoldersWithDefaultFileOnlyBackToFile(sender, prjFolder, ctx, root.get(), true);
        NoteOutlineStructChange(ctx, prjFolder);
        PostGlobal(ctx, std::make_unique<TEventOutlineStructChanged>(sender, prjFolder));
    }
    return moved;
}

TFileSysObjEx* TAppUtils::CopyFileSysObj(TAppContext& ctx, TWorkSpaceContext& ws, TFileSysObjEx* src,
                                         TFileSysObjEx* targetParent, int index)
{
    // Special folder names are refused wherever the source lies, so a copy never makes a second
    // "Writings" or "Trash".
    if (!src || !targetParent || IsSpecialFolderName(src->FileName()))
        return nullptr;
    const QString prjFolder = ws.ProjectFolder();
    const QString srcPath = src->FullPath();
    QString target = AddTrailingPathDelimiter(targetParent->FullPath()) + src->NameWithExt();
    MakeFileNameUnique(target);
    bool ok;
    if (src->IsDirectory())
        ok = ShellCopy(srcPath, target);
    else
        ok = !PathExists(target) && QFile::copy(srcPath, target);
    if (!ok)
        return nullptr;
    // The row is copied before the node is loaded from the target, so it is there when the node's
    // data is looked up.
    if (ctx.MetadataDbMgr)
        ctx.MetadataDbMgr->CopyFileMetadata(prjFolder, srcPath, target);
    auto node = std::make_unique<TFileSysObjEx>(src->MetadataProvider());
    if (!TFolderMgr::LoadSingleFileSysObj(prjFolder, target, *node))
        return nullptr;
    // Up to here a failure frees the node by itself; from now on the parent's child list refers to
    // it.
    TFileSysObjEx* raw = node.release();
    TFileSysObjExList* kids = targetParent->ChildrenEx();
    // An index outside the list, such as -1, appends the node.
    if (index < 0 || index > kids->Count())
        kids->Add(raw);
    else
        kids->Insert(index, raw);
    raw->SetParent(targetParent);
    // Only the folder's own node has been loaded so far; its content is read from the new copy,
    // not taken from the source node.
    if (raw->IsDirectory())
        TFolderMgr::LoadFolderContent(prjFolder, target, false, raw, true, QString(), raw->MetadataProvider(), {}, {});
    SaveFSOChildrenDisplayOrders(ctx, targetParent, false);
    return raw;
}

// ---------------------------------------------------------------------------------------------------
// folders with a default document only, display orders

bool TAppUtils::IsFolderWithDefaultFileOnly(const QString& folder)
{
    // Every entry shows in one of the two listings below, so a folder of more than two entries
    // never qualifies. The walk over a whole project after each move asks this of every folder:
    // reading the first few names is far cheaper than listing (and typing) every entry twice.
    if (DIR* d = ::opendir(QFile::encodeName(folder).constData())) {
        int entries = 0;
        while (const dirent* e = ::readdir(d)) {
            // readdir also reports "." and "..", which do not count; the third real entry ends the
            // loop.
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 && ++entries > 2)
                break;
        }
        ::closedir(d);
        if (entries > 2)
            return false;
    }
    const QDir dir(folder);
    if (!dir.exists())
        return false;
    // Hidden entries are included, so even a hidden subfolder keeps the folder from being turned
    // into a file.
    if (!dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty())
        return false;
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    const QString def = DefaultDocName();
    auto hasDefault = [&] {
        for (const QString& f : files)
            if (IsDefaultDocName(f))
                return true;
        return false;
    };
    if (files.size() == 1)
        return hasDefault();
    // The default document with "file.metad" qualifies; with any other second file, say
    // "notes.txt", the folder stays.
    if (files.size() == 2)
        return hasDefault() && files.contains(QStringLiteral("file.metad"), Qt::CaseInsensitive)
            && !(IsDefaultDocName(files[0]) && IsDefaultDocName(files[1]));
    Q_UNUSED(def);
    return false;
}

namespace {
// The reverse of ConvertDocAsBranchable: the default document of "/P/Writings/A" moves out beside
// the folder under the folder's name, its row and node follow, and the folder is removed if
// nothing else is in it.
bool ConvertOneFolderBack(const void* sender, TFileSysObjEx* fso, const QString& prjFolder, TAppContext& ctx)
{
    Q_UNUSED(sender);
    const QString folder = NoDelim(fso->FullPath());
    // The site root stays a folder even when only its default document is left.
    if (SameNoCase(folder, TAppUtils::GetProjectWebsiteRootFolder(prjFolder)))
        return false;
    // The last argument asks for the folder's metadata database to be closed too, since the folder
    // itself is to go.
    TAppUtils::EnsureFileIsNotLocked(ctx, folder, true, true);
    const QString doc = TAppUtils::FindFolderDefaultDocument(folder);
    if (doc.isEmpty())
        return false;
    // The folder has no trailing separator here, so the extension extends its name and the target
    // lies beside it, not inside.
    QString target = folder + QzDataHooks::MainDocFileExt();
    MakeFileNameUnique(target);
    if (IsFileLocked(doc)) {
        TAppUtils::ShowToast(Tr("lngFileIsLocked", "File is locked") + QStringLiteral(": ") + doc,
                             TNotificationType::ntInfo, 5000);
        return false;
    }
    try {
        RetryMoveFile(doc, target, 6, 200);
    } catch (...) {
        // Neither row nor node has been changed yet, so giving up here leaves both describing the
        // folder.
        return false;
    }
    if (!IsExistingFile(target))
        return false;
    // The row is looked up under the folder's path, because a folder with a default document is
    // recorded as the document.
    auto row = ctx.MetadataDbMgr ? ctx.MetadataDbMgr->GetCachedFileMetadata(prjFolder, folder, true, false) : nullptr;
    if (row) {
        // Kept for the way back, should saving fail.
        const QString oldName = row->FileName;
        row->FileName = FileNameOf(target);
        // The key is the lower-case form of the name, so the two always change together.
        row->FileNameAsKey = row->FileName.toLower();
        bool saved = false;
        try {
            // Saved without an event of its own. An exception counts as not saved and leads to the
            // same way back.
            saved = TAppUtils::SaveFileMetadata(ctx, prjFolder, target, row.get(),
                                                QStringLiteral("FileName,FileNameAsKey"), true, false, true, nullptr);
        } catch (...) {
            saved = false;
        }
        if (!saved) {
            // The document goes back into its folder so that it stays joined to its row.
            row->FileName = oldName;
            row->FileNameAsKey = oldName.toLower();
            try {
                // A failure here is swallowed, so that the caller gets the metadata error that
                // started the way back.
                RetryMoveFile(target, doc, 6, 200);
            } catch (...) {}
            throw EAppBaseException(
                QStringLiteral("Error saving metadata in TAppUtils.ConvertFolderWithDefaultFile_To_File"));
        }
        // The cached row moves to the new path only after the save was accepted; before that the
        // old path was still needed.
        ctx.MetadataDbMgr->ChangeFilePathForMetadataInCache(prjFolder, folder, target, false);
    }
    // The node stays the same object and turns from a folder into a file: its children go, then it
    // is loaded again from the new path.
    fso->FreeChildren();
    fso->ResetIsFolderWithDefaultFileFlag();
    TFolderMgr::LoadSingleFileSysObj(prjFolder, target, *fso);
    // The folder's own database goes with it; close it first.
    if (ctx.MetadataDbMgr)
        ctx.MetadataDbMgr->CloseMetadataDb(folder, false);
    QDir dir(folder);
    const QStringList left = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // The folder is deleted only when it is empty or holds just its database; a file that appeared
    // meanwhile keeps it alive.
    if (left.isEmpty() || (left.size() == 1 && left[0].compare(QStringLiteral("file.metad"), Qt::CaseInsensitive) == 0))
        dir.removeRecursively();
    return true;
}
} // namespace

int TAppUtils::ConvertFolderWithDefaultFileOnlyBackToFile(const void* sender, TFileSysObjEx* fso,
                                                          const QString& prjFolder, TAppContext& ctx,
                                                          TFileSysObjEx* parentFso, bool recursive)
{
    Q_UNUSED(parentFso);
    if (!fso)
        return 0;
    // A folder that qualifies is converted and not searched further; only the others are descended
    // into.
    if (fso->IsDirectory() && !fso->IsSpecialFolder() && IsFolderWithDefaultFileOnly(fso->FullPath()))
        return ConvertOneFolderBack(sender, fso, prjFolder, ctx) ? 1 : 0;
    if (recursive && fso->IsDirectory() && fso->HasChildren())
        return ConvertFoldersWithDefaultFileOnlyBackToFile(sender, prjFolder, ctx, fso, true);
    return 0;
}

int TAppUtils::ConvertFoldersWithDefaultFileOnlyBackToFile(const void* sender, const QString& prjFolder,
                                                           TAppContext& ctx, TFileSysObjEx* parentFso, bool recursive)
{
    if (!parentFso || !parentFso->HasChildren())
        return 0;
    TFileSysObjExList* kids = parentFso->ChildrenEx();
    const int n = kids->Count();
    int total = 0;
    // A conversion changes the node in place, so the list normally keeps its length; the second
    // condition covers a list that became shorter during the loop.
    for (int i = 0; i < n && i < kids->Count(); ++i)
        total +=
            ConvertFolderWithDefaultFileOnlyBackToFile(sender, kids->Items(i), prjFolder, ctx, parentFso, recursive);
    return total;
}

// Only collects the folders and changes nothing. The result holds plain pointers, which stay valid
// only as long as the tree keeps its nodes.
std::vector<TFileSysObjEx*> TAppUtils::FindFoldersWithDefaultFileOnly(TFileSysObjEx* parentFso)
{
    std::vector<TFileSysObjEx*> found;
    if (!parentFso || !parentFso->HasChildren())
        return found;
    // Depth first in the tree's order, as the conversion walks it; a folder that qualifies is not
    // looked into (it holds no folders).
    std::vector<TFileSysObjEx*> stack;
    const auto pushKids = [&stack](TFileSysObjEx* fso) {
        TFileSysObjExList* kids = fso->ChildrenEx();
        // Pushed last to first, so that the first child is popped first and the tree's order is
        // kept.
        for (int i = kids->Count() - 1; i >= 0; --i)
            stack.push_back(kids->Items(i));
    };
    pushKids(parentFso);
    while (!stack.empty()) {
        TFileSysObjEx* fso = stack.back();
        stack.pop_back();
        if (!fso || !fso->IsDirectory())
            continue;
        // A folder with rows below it holds a folder or a document other than its default one (the
        // tree was listed from the disk): only the others are read again, which in a large project
        // spares a listing of nearly every folder.
        if (fso->HasChildren())
            pushKids(fso);
        else if (!fso->IsSpecialFolder() && IsFolderWithDefaultFileOnly(fso->FullPath()))
            found.push_back(fso);
    }
    return found;
}

int TAppUtils::ConvertFoundFoldersWithDefaultFileOnlyBackToFile(const void* sender, const QString& prjFolder,
                                                                TAppContext& ctx,
                                                                const std::vector<TFileSysObjEx*>& folders)
{
    int total = 0;
    // The disk is asked again for each folder, since it may have changed after the search; one
    // that no longer qualifies is passed over.
    for (TFileSysObjEx* fso : folders)
        if (fso && IsFolderWithDefaultFileOnly(fso->FullPath()) && ConvertOneFolderBack(sender, fso, prjFolder, ctx))
            ++total;
    return total;
}

// Numbers the children by their place in the list and writes only those whose number changed:
// stored orders 0, 2, 1 become 0, 1, 2 with two rows written.
void TAppUtils::SaveFSOChildrenDisplayOrders(TAppContext& ctx, TFileSysObjEx* parentFso, bool recursive)
{
    if (!parentFso || !parentFso->HasChildren() || !ctx.MetadataDbMgr)
        return;
    std::shared_ptr<TMetadataDb> db;
    if (!ctx.MetadataDbMgr->GetMetadataDbInFolder(parentFso->FullPath(), db, true) || !db)
        return;
    TFileSysObjExList* kids = parentFso->ChildrenEx();
    std::unique_ptr<TQzBatch> batch;
    for (int i = 0; i < kids->Count(); ++i) {
        auto row = kids->Items(i)->MetaData();
        if (!row || row->DisplayOrder == i)
            continue;
        row->DisplayOrder = i;
        if (!row->HasValidId())
            continue; // a row not stored yet is written whole when it is
        // Made on the first change, so a list already in order sends nothing to the database.
        if (!batch)
            batch = std::make_unique<TQzBatch>();
        batch->Update(*row, QStringLiteral("DisplayOrder,RecordModTime"));
    }
    if (batch)
        db->SendBatch(*batch);
    if (recursive) {
        // The children of each folder are stored in that folder's own database, so each level
        // opens its own and sends its own batch.
        for (int i = 0; i < kids->Count(); ++i)
            if (kids->Items(i)->HasChildren())
                SaveFSOChildrenDisplayOrders(ctx, kids->Items(i), true);
    }
}

// Sorts the children of each listed node, not the list itself, and stores the new order right
// after, as sorting changes only the nodes in memory.
void TAppUtils::SortChildrenOfFsoList(TAppContext& ctx, TFileSysObjExList& list, TFileSortKind kind, bool recursive)
{
    for (int i = 0; i < list.Count(); ++i) {
        TFileSysObjEx* fso = list.Items(i);
        if (!fso->HasChildren())
            continue;
        fso->ChildrenEx()->SortFileSysObjList(kind, recursive);
        SaveFSOChildrenDisplayOrders(ctx, fso, recursive);
    }
}

// ---------------------------------------------------------------------------------------------------
// document operations

void TAppUtils::EnsureFileIsNotLocked(TAppContext& ctx, const QString& path, bool isFolder, bool mustCloseMetaDb)
{
    // Whoever holds the file has to react to this event; without a bus nothing happens. Callers
    // that depend on the outcome test IsFileLocked themselves.
    PostGlobal(ctx, std::make_unique<TEventEnsureFileIsNotLocked>(nullptr, path, isFolder, mustCloseMetaDb));
}
