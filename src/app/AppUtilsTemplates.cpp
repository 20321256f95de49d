// What every opened project is given: the explanatory notes of its special top-level nodes, the
// default document and folder templates, and the style template copied from the program's own.
#include "app/AppUtils.h"

#include "data/QzDataHooks.h"
#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppLang.h"
#include "data/MetadataDb.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/MetadataDbMgr.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/FolderMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzFileUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QCoreApplication>

using namespace QzFileUtils;

namespace {

using QzAppHooks::Tr;

// Goes where a file extension would, both in the service lookup and in the creation call, so that
// one routine makes files and folders alike.
const QString kFolderKind = QStringLiteral(".Virtual_folder");

} // namespace

// Both steps add what is missing and leave the rest alone, so a second run on the same project
// finds the notes filled and the templates on disk and changes nothing. A default note that the
// user has emptied comes back at the next run.
void TAppUtils::UpgradeProjectAfterOpen(TAppContext& ctx, TWorkSpaceContext& ws, const QString& prjFolder,
                                        TFileSysObjEx* prjRootFso)
{
    EnsureAllTopLevelSpecialFilesHasDefaultSynopsis(ctx, prjRootFso);
    EnsureAllDefaultTemplatesExist(ctx, ws, prjFolder);
}

// Queues the change in the batch and does not write it; the caller sends the batch after the last
// node.
void TAppUtils::SetDefaultSynopsisForSpecialTopLevelFolder(TQzBatch& batch, TFileSysObjEx* fso, const QString& text)
{
    // The caller passes the result of each search unchecked, so null here means that the project
    // has no such node.
    if (!fso || text.isEmpty())
        return;
    auto row = fso->MetaData();
    // Notes the user wrote stay; so does a synopsis that is not the old default text.
    if (!row || !row->Notes.isEmpty())
        return;
    row->Notes = text;
    QString fields = QStringLiteral("Notes");
    // Moves the default text out of the description when it is found there. With a PageDescription
    // equal to the text, the field list becomes "Notes,PageDescription"; with another description
    // the list stays "Notes" and the description is kept. The comparison is exact, so a text that
    // differs by one character counts as the user's own.
    if (row->PageDescription == text) {
        row->PageDescription.clear();
        fields += QStringLiteral(",PageDescription");
    }
    // A row with a valid id is updated in the named fields alone; a row without one is added
    // whole, so the field list plays no part there.
    if (row->HasValidId())
        batch.Update(*row, fields);
    else
        batch.Add(*row);
}

void TAppUtils::EnsureAllTopLevelSpecialFilesHasDefaultSynopsis(TAppContext& ctx, TFileSysObjEx* root)
{
    if (!root || !ctx.MetadataDbMgr || !root->HasChildren())
        return;
    std::shared_ptr<TMetadataDb> db;
    // Checked before any row is touched: without a database the notes would change in memory and
    // have nowhere to be saved.
    if (!ctx.MetadataDbMgr->GetMetadataDbInFolder(root->FullPath(), db, false) || !db)
        return;
    TFileSysObjExList* kids = root->ChildrenEx();
    // One batch collects the changes of all six nodes, so they go to the database in one call.
    TQzBatch batch;
    SetDefaultSynopsisForSpecialTopLevelFolder(
        batch, kids->FindSiteRootFolder(),
        Tr("lngSiteRootFolderDefaultSynopsis",
           "Structure and draft your writings here in this folder. Later you can publish them as a "
           "single document or as a website."));
    SetDefaultSynopsisForSpecialTopLevelFolder(
        batch, kids->FindResearchFolder(),
        Tr("lngResearchFolderDefaultSynopsis",
           "Put here PDF or other types of files you need to consult when writing."));
    SetDefaultSynopsisForSpecialTopLevelFolder(
        batch, kids->FindTrashBin(), Tr("lngTrashFolderDefaultSynopsis", "All trashed files will be placed here."));
    SetDefaultSynopsisForSpecialTopLevelFolder(
        batch, kids->FindGlobalStylesFile(),
        Tr("lngGlobalStylesFileDefaultSynopsis",
           "Design Word document styles in this file and apply them to the rest of Word documents in "
           "the project."));
    SetDefaultSynopsisForSpecialTopLevelFolder(
        batch, kids->FindDocTemplatesFolder(),
        Tr("lngDocTemplatesFolderDefaultSynopsis",
           "Templates for new documents, folders or even whole outline branches"));
    SetDefaultSynopsisForSpecialTopLevelFolder(
        batch, kids->FindThemeRootFolder(),
        Tr("lngSiteThemeFolderDefaultSynopsis",
           "Change or customize the theme (look and feel) for website generation"));
    // On a project whose notes are already filled the batch is empty and the database is left
    // alone.
    if (batch.Count() > 0)
        db->SendBatch(batch);
}

// The document comes before the folder because each call inserts at a position near the front: the
// document at 0, then the folder at 1, right after it.
void TAppUtils::EnsureAllDefaultTemplatesExist(TAppContext& ctx, TWorkSpaceContext& ws, const QString& prjFolder)
{
    auto root = ws.RootFso();
    TFileSysObjEx* templates = root ? root->ChildrenEx()->FindDocTemplatesFolder() : nullptr;
    if (!templates)
        return;
    EnsureDefaultDocumentFileTemplateExists(ctx, ws, prjFolder, templates);
    EnsureDefaultFolderTemplateExists(ctx, ws, prjFolder, templates);
}

// Returns the new node, or null when none was made. An existing template also gives null, so null
// is no sign of failure.
TFileSysObjEx* TAppUtils::EnsureDefaultDocumentFileTemplateExists(TAppContext& ctx, TWorkSpaceContext& ws,
                                                                  const QString& prjFolder, TFileSysObjEx* templates)
{
    const QString folder = GetProjectDocTemplatesFolder(prjFolder);
    const QString docName = QStringLiteral("New Document");
    // The test looks at the disk and not at the outline. The extension is joined to the name with
    // no dot added, so it has to bring its own.
    if (!templates || PathExists(AddTrailingPathDelimiter(folder) + docName + QzDataHooks::MainDocFileExt()))
        return nullptr;
    ShowToast(Tr("lngCreatingDefaultDocTemplate", "Creating default new document template..."),
              TNotificationType::ntInfo, 2000);
    auto node = CreateNewEmptyMainDocument(ctx, ws, folder, QzDataHooks::MainDocFileExt(), docName);
    if (!node)
        return nullptr;
    // The unique_ptr gives the node up here, so the pointer returned below refers to a node that
    // is now in the tree, and the caller must not delete it.
    TFileSysObjEx* raw = node.release();
    templates->ChildrenEx()->Insert(0, raw);
    // The node was loaded by itself, outside the tree; walks towards the root depend on this link.
    raw->SetParent(templates);
    return raw;
}

TFileSysObjEx* TAppUtils::EnsureDefaultFolderTemplateExists(TAppContext& ctx, TWorkSpaceContext& ws,
                                                            const QString& prjFolder, TFileSysObjEx* templates)
{
    const QString folder = GetProjectDocTemplatesFolder(prjFolder);
    const QString folderName = QStringLiteral("New Folder");
    // A folder has no extension, so the bare name is what is looked for on disk.
    if (!templates || PathExists(AddTrailingPathDelimiter(folder) + folderName))
        return nullptr;
    ShowToast(Tr("lngCreatingDefaultFolderTemplate", "Creating default new folder template..."),
              TNotificationType::ntInfo, 2000);
    auto node = CreateNewEmptyMainDocument(ctx, ws, folder, kFolderKind, folderName);
    if (!node)
        return nullptr;
    TFileSysObjEx* raw = node.release();
    TFileSysObjExList* kids = templates->ChildrenEx();
    // Position 1 is the place after the document template. With no children yet, qMin(1, 0) gives
    // 0, which keeps the index inside the list; with five children it gives 1.
    kids->Insert(qMin(1, kids->Count()), raw);
    raw->SetParent(templates);
    return raw;
}

// Makes the file or folder on disk and loads a node for it that belongs to the caller and is not
// yet in the outline. A path that is too long shows a message and gives null; a missing service or
// a file that was not created throws.
std::unique_ptr<TFileSysObjEx> TAppUtils::CreateNewEmptyMainDocument(TAppContext& ctx, TWorkSpaceContext& ws,
                                                                     const QString& destFolder, const QString& fileExt,
                                                                     const QString& newDocName)
{
    const QString base = AddTrailingPathDelimiter(destFolder) + newDocName;
    // Tested before the service runs, so nothing has been created on disk when this returns. The
    // extension is not yet part of the tested path.
    if (IsPathTooLong(base, 20)) {
        Prompt(TPromptKind::pkError,
               Tr("lngCouldntCreateFileWillExceedMaxLen",
                  "Couldn't create new file, the file path will exceed system max. allowed length"));
        return nullptr;
    }
    // The kind's service makes the file, so a new document gets the project's styles and a folder
    // is made the way folders are; it chooses the final name.
    IDocTypeServicePtr svc;
    if (ctx.DocTypeSvcCacher)
        svc = ctx.DocTypeSvcCacher->GetCachedOrCreateDocTypeService(fileExt);
    else
        svc = TDocTypeServiceProvider::GetInst().GetDocTypeService(fileExt);
    if (!svc)
        throw EAppBaseException(QStringLiteral("No \"Doc Type Service\" for file type: ") + fileExt);
    TNewDocContext newDoc;
    // The callback holds a reference to ctx, so newDoc must not be kept beyond this call.
    newDoc.EnsureFileIsNotLocked = [&ctx](const QString& file) { EnsureFileIsNotLocked(ctx, file, false, false); };
    QString path;
    {
        const bool busy = QzAppHooks::SetScreenBusyCursor(true);
        // The destructor puts the cursor back even when CreateNewDoc throws. It does so only if
        // the call above returned true; otherwise the cursor is left as it was.
        struct TRestore
        {
            bool on;
            ~TRestore()
            {
                if (on)
                    QzAppHooks::SetScreenBusyCursor(false);
            }
        } restore{busy};
        path = svc->CreateNewDoc(ws.ProjectFolder(), destFolder, newDocName, newDoc);
    }
    // With no path returned, the message can name only the requested file; the next check names
    // the path that the service reported.
    if (path.isEmpty())
        throw EAppBaseException(QStringLiteral("The created file doesn't exist: ")
                                + AddTrailingPathDelimiter(destFolder) + newDocName);
    if (!PathExists(path))
        throw EAppBaseException(QStringLiteral("The created file doesn't exist: ") + path);
    // The project's provider: a node made without one has no metadata row, so nothing of it (a
    // card's background, its display order) could be kept.
    std::shared_ptr<IMetadataProvider> provider = ws.MetadataProvider();
    // The root node's provider stands in when the workspace has none. It has to be settled now, as
    // the node takes its provider when it is constructed.
    if (!provider)
        if (auto root = ws.RootFso())
            provider = root->MetadataProvider();
    auto node = std::make_unique<TFileSysObjEx>(provider);
    TFolderMgr::LoadSingleFileSysObj(ws.ProjectFolder(), path, *node);
    return node;
}

// Returns true only when the file was copied by this call. A file already at the destination is
// kept whatever it contains, and gives false; a source or copy problem throws.
bool TAppUtils::EnsureProjectStyleTemplateFileExist(IApp& app, TMetadataDbMgr& mgr, const QString& prjFolder,
                                                    const QString& destFilePath, int displayIdx)
{
    if (PathExists(destFilePath))
        return false;
    const QString src = app.GetDefaultStyleTemplateFilePath();
    if (!IsExistingFile(src))
        throw EAppBaseException(QStringLiteral("Default document style template file does NOT exist: \r\n") + src
                                + QStringLiteral("\r\n\r\nYou might need to re-install the program."));
    const QString srcExt = QFileInfo(src).suffix();
    const QString dstExt = QFileInfo(destFilePath).suffix();
    // A copy does not convert the content, so another extension would put a wrong label on it.
    // "DOCX" and "docx" count as equal; suffix() leaves the dot out, and the message puts it back.
    if (srcExt.compare(dstExt, Qt::CaseInsensitive) != 0)
        throw EAppBaseException(QStringLiteral("Document style template file ext. must be the same: %1 vs %2")
                                    .arg(u'.' + srcExt, u'.' + dstExt));
    // QFile::copy does not overwrite, so the destination name has to be free.
    QFile::remove(destFilePath);
    if (!QFile::copy(src, destFilePath))
        throw EAppBaseException(QStringLiteral("Failed copying %1 to %2").arg(src, destFilePath));
    // The metadata is an addition to the copy: without a row or a database the file stays and the
    // result is still true.
    auto row = mgr.GetCachedFileMetadata(prjFolder, destFilePath, true, true);
    if (row) {
        row->IncludedInPublishing = false;
        row->DisplayOrder = displayIdx;
        std::shared_ptr<TMetadataDb> db;
        if (mgr.GetMetadataDbForFile(destFilePath, db, false, true) && db) {
            // instance() is tested first because it is null while no application object exists;
            // the flag is then false.
            const bool onUiThread =
                QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
            db->UpdateSingleRecord(*row, QStringLiteral("IncludedInPublishing"), onUiThread);
        }
    }
    return true;
}
