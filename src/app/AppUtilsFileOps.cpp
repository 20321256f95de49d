// New documents, renames and deletes of a project's files, with everything that goes with them: the
// metadata rows and their cache, the project database's records and the tree nodes, so that every
// view and the folder watcher change a project the same way.
//
// Linux names are exact, but projects are shared with systems whose names are not: a new name that
// equals another entry of the folder ignoring case is refused, so two documents never end up sharing
// one metadata row when the project is opened elsewhere. A rename never replaces anything on disk.
#include "app/AppUtils.h"

#include "data/QzDataHooks.h"
#include "foundation/QzAppHooks.h"
#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppLang.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzFileUtils.h"
#include "ui/QzTreeModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <sys/stat.h>

using namespace QzFileUtils;
using QzAppHooks::Tr;

namespace {

bool StatOf(const QString& path, struct stat& st)
{
    const QByteArray p = QFile::encodeName(path);
    return ::lstat(p.constData(), &st) == 0;
}

/// The entry of `folder` other than `self` whose name equals `name` ignoring case (the exact name
/// first); empty when none. The entry that is `self` (the same inode) never clashes.
QString ClashingEntry(const QString& folder, const QString& name, const QString& self)
{
    struct stat selfSt
    {};
    const bool haveSelf = StatOf(self, selfSt);
    auto isSelf = [&](const QString& path) {
        struct stat st
        {};
        return haveSelf && StatOf(path, st) && st.st_ino == selfSt.st_ino && st.st_dev == selfSt.st_dev;
    };
    const QString exact = folder + u'/' + name;
    struct stat st
    {};
    if (StatOf(exact, st) && !isSelf(exact))
        return exact;
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& e : entries) {
        if (e.compare(name, Qt::CaseInsensitive) == 0 && !isSelf(folder + u'/' + e))
            return folder + u'/' + e;
    }
    return QString();
}

/// Renames on disk without replacing anything; a change of letter case alone goes through a
/// temporary name, for file systems that see both names as one entry. Throws on failure (nothing
/// renamed then).
void RenameOnDisk(const QString& oldPath, const QString& newPath)
{
    if (oldPath.compare(newPath, Qt::CaseInsensitive) != 0) {
        MoveNoReplace(oldPath, newPath);
        return;
    }
    const QString temp = QzFileUtils::GetParentFolder(oldPath, false) + QStringLiteral("/.quire-rename-")
        + QUuid::createUuid().toString(QUuid::Id128);
    MoveNoReplace(oldPath, temp);
    try {
        MoveNoReplace(temp, newPath);
    } catch (...) {
        try {
            MoveNoReplace(temp, oldPath);
        } catch (...) {}
        throw;
    }
}

/// Each "%" of the text replaced in order by the next value (values may hold "%" themselves).
QString FillPercents(QString text, const QStringList& values)
{
    int from = 0;
    for (const QString& v : values) {
        const int at = text.indexOf(u'%', from);
        if (at < 0)
            break;
        text.replace(at, 1, v);
        from = at + int(v.size());
    }
    return text;
}

QString StyleTemplateName(TAppContext& ctx)
{
    QString name = ctx.App ? ctx.App->GetProjectStyleTemplateFileName() : QString();
    if (name.isEmpty())
        name = TFileSysObjEx::GlobalStylesDocName();
    return name;
}

/// The shared steps of both renames once the names are checked: disk, node, cache, row, records.
bool RenameNode(const QString& prjFolder, const QString& callerPath, TFileSysObjEx* fso, const QString& oldPath,
                const QString& newPath, TAppContext& ctx, const void* sender)
{
    const bool isDir = fso->IsDirectory();
    if (const QString clash =
            ClashingEntry(QzFileUtils::GetParentFolder(newPath, false), GetLastPathElement(newPath), oldPath);
        !clash.isEmpty()) {
        TAppUtils::ShowToast(Tr("lngFSOAlreadyExist", "File or folder already exist") + QStringLiteral(": ") + newPath,
                             TNotificationType::ntError, 5000);
        return false;
    }
    TAppUtils::EnsureFileIsNotLocked(ctx, callerPath, isDir, isDir);
    if (newPath != oldPath) {
        // A folder's databases would write their journals under the old path: closed first, they
        // open again under the new one on first need.
        if (isDir && ctx.MetadataDbMgr)
            ctx.MetadataDbMgr->CloseMetadataDbsAtOrBelow(oldPath);
        try {
            RenameOnDisk(oldPath, newPath);
        } catch (const std::exception&) {
            TAppUtils::Prompt(TPromptKind::pkError,
                              FillPercents(Tr("lngErrRenaming", "Error renaming % as %"), {oldPath, newPath}));
            return false;
        }
    }
    if (isDir)
        fso->SetFileName(GetLastPathElement(newPath));
    else
        fso->SetFileName(ExtractFileNameNoExt(newPath));
    bool saved = true;
    if (ctx.MetadataDbMgr) {
        ctx.MetadataDbMgr->ChangeFilePathForMetadataInCache(prjFolder, oldPath, newPath, true);
        const std::shared_ptr<TSQLFileMeta> row = fso->MetaData();
        if (row) {
            saved = TAppUtils::SaveFileMetadata(ctx, prjFolder, newPath, row.get(),
                                                QStringLiteral("FileName,FileNameAsKey"), true, false, true, sender);
            if (isDir)
                ctx.MetadataDbMgr->ChangeParentFolderForCachedFileMetadata(prjFolder, oldPath, newPath);
            TAppUtils::PostprocessFileNameChange(ctx, prjFolder, row->ID, oldPath, newPath, isDir);
        } else if (isDir) {
            ctx.MetadataDbMgr->ChangeParentFolderForCachedFileMetadata(prjFolder, oldPath, newPath);
        }
    }
    // The website's menus name it (and link its page) on every page.
    if (newPath != oldPath)
        TAppUtils::UpdateProjectSiteGenRelatedDataLastModTime(prjFolder, ctx, true);
    return saved;
}

} // namespace

bool TAppUtils::IsValidNewEntryName(const QString& name)
{
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

bool TAppUtils::HandleRenameDir(const QString& prjFolder, const QString& folderPath, TFileSysObjEx* fso,
                                const QString& newName, TAppContext& ctx, TWorkSpaceContext* ws, const void* sender)
{
    Q_UNUSED(ws);
    if (!fso)
        return false;
    // A name with "/" or ".." would move the folder elsewhere, even out of the project.
    if (!IsValidNewEntryName(newName)) {
        ShowToast(Tr("lngInvalidFileName", "Invalid file or folder name") + QStringLiteral(": ") + newName,
                  TNotificationType::ntError, 5000);
        return false;
    }
    const QString oldPath = RemoveTrailingPathDelimiters(fso->FullPath());
    const QString newPath = QzFileUtils::GetParentFolder(oldPath, false) + u'/' + newName;
    return RenameNode(prjFolder, folderPath, fso, oldPath, newPath, ctx, sender);
}

bool TAppUtils::HandleRenameFile(const QString& prjFolder, const QString& filePath, TFileSysObjEx* fso,
                                 const QString& newName, TAppContext& ctx, TWorkSpaceContext* ws, const void* sender)
{
    Q_UNUSED(ws);
    if (!fso)
        return false;
    const QString newEntry = newName + fso->FileExt();
    if (!IsValidNewEntryName(newName) || !IsValidNewEntryName(newEntry)) {
        ShowToast(Tr("lngInvalidFileName", "Invalid file or folder name") + QStringLiteral(": ") + newName,
                  TNotificationType::ntError, 5000);
        return false;
    }
    const QString oldPath = RemoveTrailingPathDelimiters(fso->FullPath());
    const QString newPath = QzFileUtils::GetParentFolder(oldPath, false) + u'/' + newEntry;
    return RenameNode(prjFolder, filePath, fso, oldPath, newPath, ctx, sender);
}

bool TAppUtils::GetNewFileName(const QString& oldNameWithExt, const QString& newText, QString& newNameWithExt)
{
    const int dot = oldNameWithExt.lastIndexOf(u'.');
    newNameWithExt = newText + (dot > 0 ? oldNameWithExt.mid(dot) : QString());
    return newNameWithExt != oldNameWithExt;
}

bool TAppUtils::DeleteFileSysObjFromProject(const QString& prjFolder, TFileSysObjEx* fso, TAppContext& ctx,
                                            QString& errText, bool deleteDiskFile, const void* sender)
{
    Q_UNUSED(sender);
    errText.clear();
    if (!fso)
        return false;
    const QString styleName = StyleTemplateName(ctx);
    if (!styleName.isEmpty() && fso->NameWithExt().compare(styleName, Qt::CaseInsensitive) == 0)
        return false;
    const QString path = RemoveTrailingPathDelimiters(fso->FullPath());
    const bool isDir = fso->IsDirectory();
    EnsureFileIsNotLocked(ctx, path, isDir, isDir);
    if (deleteDiskFile) {
        if (isDir && ctx.MetadataDbMgr)
            ctx.MetadataDbMgr->CloseMetadataDbsAtOrBelow(path);
        QString shellError;
        if (!ShellDelete(path, shellError, false, true)) {
            errText = shellError;
            return false;
        }
    } else if (isDir && ctx.MetadataDbMgr) {
        ctx.MetadataDbMgr->CloseMetadataDbsAtOrBelow(path);
    }
    // Out of the tree now, freed when this ends (also when a later step raises).
    std::unique_ptr<TFileSysObjEx> taken;
    if (TFileSysObjEx* parent = fso->ParentEx()) {
        parent->ChildrenEx()->Extract(fso);
        fso->SetParent(nullptr);
        taken.reset(fso);
    }
    if (ctx.MetadataDbMgr) {
        // A row lives in its folder's database; when that folder went as well, so did the row.
        if (QFileInfo(QzFileUtils::GetParentFolder(path, false)).isDir())
            ctx.MetadataDbMgr->DeleteFileMetadataFromDb(prjFolder, path, false, true);
        else
            ctx.MetadataDbMgr->DeleteFileMetadataFromCache(prjFolder, path);
    }
    if (ctx.ProjectDbMgr) {
        const std::shared_ptr<TProjectDb> db = ctx.ProjectDbMgr->GetProjectDb(prjFolder, true);
        // Queued records land before the transaction begins (see DeleteGeneralFileInfoFromProjectDb).
        if (db)
            FlushQueuedFileRecords(*db);
        if (db && db->TransactionBeginWait(3000, 100)) {
            try {
                DeleteFtsFromProjectDb(prjFolder, *db, taken ? taken.get() : fso, path);
                DeleteGeneralFileInfoFromProjectDb(prjFolder, *db, taken ? taken.get() : fso, path);
                db->Commit();
            } catch (...) {
                db->SilentRollback();
                throw;
            }
        }
    }
    return true;
}

bool TAppUtils::CanFileHaveChildNodes(TFileSysObjEx* fso, TAppContext& ctx, const QString& prjFolder, QString& errText)
{
    errText.clear();
    if (!fso)
        return false;
    if (fso->IsTrashFolder()) {
        errText = Tr("lngCantAddNewDocToTrash", "Cannot insert new document in Trash!");
        return false;
    }
    if (!fso->IsDirectory() && !QzDataHooks::IsMainDocFileExt(fso->FileExt())) {
        errText = Tr("lngCantInsertChildForThisTypeOfFile", "No child node is allowed for this type of files/folders!");
        return false;
    }
    if (IsSiteRootDefaultFile(prjFolder, fso->FullPath(), ctx)) {
        errText = Tr("lngDefaultFileCantHaveChild",
                     "This file is set as the homepage for website generation, so cannot have child documents");
        return false;
    }
    if (!fso->CanInsertChild(errText)) {
        if (errText.isEmpty())
            errText = Tr("lngChildNodeNotAllowed", "Child node is not allowed!");
        return false;
    }
    return true;
}

std::unique_ptr<TFileSysObjEx> TAppUtils::CreateNewDocument(const QString& targetFolder, const QString& prjFolder,
                                                            const QString& fileExt, TAppContext& ctx,
                                                            TWorkSpaceContext& ws, const QString& newDocName)
{
    Q_UNUSED(prjFolder);
    if (!IsExistingFolder(targetFolder) || !IsValidNewEntryName(newDocName))
        return nullptr;
    return CreateNewEmptyMainDocument(ctx, ws, targetFolder, fileExt, newDocName);
}

QString TAppUtils::GetParentFolder(const QString& prjFolder, const QString& folder)
{
    const QString f = RemoveTrailingPathDelimiters(folder);
    if (f == RemoveTrailingPathDelimiters(prjFolder))
        return f;
    return RemoveTrailingPathDelimiters(QzFileUtils::GetParentFolder(f, false));
}

bool TAppUtils::CloseAllDocumentsAndDbs(const QString& folder, TAppContext& ctx, TWorkSpaceContext* ws,
                                        bool closeMetaDb, bool recursive, const void* sender)
{
    Q_UNUSED(ws);
    Q_UNUSED(recursive);
    Q_UNUSED(sender);
    EnsureFileIsNotLocked(ctx, folder, true, closeMetaDb);
    return true;
}

void TAppUtils::GetFileSysObjListFromTreeNodeList(const QList<TQzVirtualNode*>& nodes, TFileSysObjExList& list)
{
    for (const TQzVirtualNode* n : nodes)
        if (TFileSysObjEx* fso = n ? dynamic_cast<TFileSysObjEx*>(n->Data) : nullptr)
            list.Add(fso);
}
