#pragma once

// The project rules every view relies on, as class operations without state: default documents and
// branchable documents, saving metadata rows, the special top-level folders, which nodes may be
// renamed, moved or trashed, and the disk side of moving, trashing and copying nodes (the file, its
// metadata row and its tree node move together), folders turned back into documents and the
// display orders of a folder's children.
//
// Paths are POSIX. The project folder is cut off a path once, as a prefix at a separator boundary;
// names are compared without case as the projects are shared with Windows users, but on a disk
// where "Default.docx" and "default.docx" can both exist the exact name wins and the other is an
// ordinary document. Disk changes come first and the tree and metadata follow, so that a failure
// part-way never leaves the tree disagreeing with the disk.

#include "app/AppHost.h"
#include "data/project/FolderMgr.h"
#include "foundation/QzUtils.h"

#include <QString>
#include <QStringList>

#include <climits>
#include <functional>
#include <memory>
#include <vector>

class TAppContext;
class TFileSysObjEx;
class TFileSysObjExList;
class TMetadataDbMgr;
class TSQLFileMeta;
class TWorkSpaceContext;
class IApp;
struct TSearchRec;
enum class TFileSortKind : int;
enum class TFileViewMode : int;
enum class TFileSelectorType : int;
class TSearchResultList;
enum class TKnownFolderType : int;
class TCentralDb;
class TCentralDbMgr;
class TProjectInfoList;
class TQzBatch;
class TQzEventBus;
class TSQLProjectData;
class TSQLRecentPrject;
class TSQLTag;
class TIconFontImageList;
class TProjectDb;
class IWordApplication;
class TQzVirtualNode;
/// Documents taken off a project's list of documents left to read, on their way to a worker and
/// back (TAppUtils::TakeDeferredDocs).
class TDeferredDocsPortion;
class TOpenWalk;

/// Visits one entry of a walk (the folder and the entry); False stops the walk.
using TDocVisitFunc = std::function<bool(const QString& folder, const TSearchRec& entry)>;
/// Creates a new empty document of the main type at the path; True when the file exists afterwards.
using TNewDocFn = std::function<bool(const QString& path)>;
enum class TProjectSortMode : int { psmByLastUseTime, psmByProjectName };

class TAppUtils
{
public:
    // ---- what the program's host shows (AppHost; without forms the text is logged)
    static void ShowToast(const QString& text, TNotificationType type, int durationMs = 5000);
    /// Replaces how a new main document is made (tests; the default uses our document engine).
    static void SetNewMainDocCreator(TNewDocFn fn);
    /// A new blank document of the main type at the path (False when something is there already).
    static bool CreateBlankMainDocFile(const QString& path);

    /// A message box through the program's host. Without forms an error is logged and every
    /// question is answered No, so nothing doubtful happens unasked.
    static bool Prompt(TPromptKind kind, const QString& text);

    // ---- default and branchable documents
    /// "Default" + the main document extension.
    static QString DefaultDocName();
    static bool IsDefaultDocName(const QString& fileName);
    /// The folder, a delimiter and the default document name (no disk access).
    static QString CalcFolderDefaultDocumentPath(const QString& folder);
    /// The folder's default document as it is on disk: the exact name first, else one that differs
    /// only in case; empty when none.
    static QString FindFolderDefaultDocument(const QString& folder);
    static bool FolderHasDefaultDocument(const QString& folder);
    static bool IsBranchableDocument(const QString& folder) { return FolderHasDefaultDocument(folder); }
    static QString GetRealDocumentContentFilePath(const QString& path, bool checkExistence);
    static QString GetActualDocumentFilePath(TFileSysObjEx* fso);
    static bool IsNonSiteRootDefaultFile(const QString& prjFolder, const QString& path);
    static bool UseParentFolderPathIfIsNonSiteRootDefaultFile(const QString& prjFolder, QString& path);
    static QString GetLogicalFilePath(const QString& prjFolder, const QString& path);
    static bool IsSiteRootDefaultFile(const QString& prjFolder, const QString& path, TAppContext& ctx);
    static QString GetMeaningfullRepresentativeFileName(const QString& prjFolder, const QString& path,
                                                        bool includeRelativePath);
    /// The metadata table's header line (see MetadataExportColumns).
    static QString GetMetadataAsCsvHeaders();
    /// The value line of the document at `path` (its cached metadata; the project's database must be
    /// open); empty when the document has no metadata row.
    static QString GetMetadataCsvValueLine(TAppContext& ctx, const QString& prjFolder, const QString& path,
                                           const QString& separator, bool replaceInvalidCsvChars,
                                           const QString& invalidCsvCharReplacement);
    static bool ConvertDocAsBranchable(const QString& prjFolder, TFileSysObjEx* fso, TAppContext& ctx, bool updateNode);
    static void ConvertDocsAsBranchable(const QString& prjFolder, TFileSysObjExList& list, TAppContext& ctx,
                                        bool updateNode);
    static bool ConvertFolderAsBranchableDoc(const QString& prjFolder, TFileSysObjEx* fso, TAppContext& ctx);
    /// Drops the non-folders from the list (the caller's list changes); the number converted.
    static int ConvertFoldersAsBranchableDocs(const QString& prjFolder, TFileSysObjExList& list, TAppContext& ctx,
                                              bool unlockFirst, bool postEvents, const void* sender);
    static bool EnsureSiteRootHasDefaultFile(const QString& prjFolder);

    // ---- metadata rows
    /// The one writer of a document's metadata row: every view, chooser and the folder watcher
    /// saves through it. Stores the listed columns of the row (adds the row when it has no id yet)
    /// by the rules of TMetadataDbMgr::SaveFileMetadata: `isTextField` marks what the writer typed,
    /// the text-change time is stamped, and a typed synopsis clears `SynopsisWasAutoExtracted` so
    /// that no later reading of the document replaces it. With `sendEvent` the change is announced
    /// with the field list as stored. False, the refusal logged with its path and reason
    /// (TMetadataDbMgr::LastRefusal), when the database cannot be had or refuses the write.
    static bool SaveFileMetadata(TAppContext& ctx, const QString& prjFolder, const QString& docPath, TSQLFileMeta* row,
                                 const QString& fieldList, bool async, bool sendEvent, bool isTextField,
                                 const void* sender);
    /// Tells the writer (an error box) that the metadata of the path was not saved, and why (the
    /// last refusal of this thread).
    static void TellMetadataNotSaved(const QString& docPath);
    /// Tells the writer, in one box, of the folder databases of the project found unusable and not
    /// told yet (TMetadataDbMgr::UnusableDbs); nothing when there are none.
    static void TellUnusableMetadataDbs(TAppContext& ctx, const QString& prjFolder);
    static void SetFieldValuesForNewFileMetadataRecord(const QString& fullPath, const QString& fileName,
                                                       TSQLFileMeta& row);
    static bool AttachTagToFile(const QString& docPath, TSQLFileMeta& row, const QString& prjFolder, qint64 tagId,
                                TAppContext& ctx, bool save);
    static bool DetachTagFromFile(const QString& docPath, TSQLFileMeta& row, qint64 tagId, TAppContext& ctx, bool save);
    static bool IsSourceDocIncludedInPublishing(const QString& prjFolder, TMetadataDbMgr& mgr, const QString& path);
    static bool FolderContainsAnySourceDocIncludedInPublishing(const QString& prjFolder, const QString& folder,
                                                               IApp* app, TMetadataDbMgr& mgr, bool recursive);
    static bool VisitDocsInFolder(const QString& folder, const TDocVisitFunc& visit, bool recursive);

    // ---- special folders
    static QString GetProjectWebsiteRootFolder(const QString& prjFolder, bool checkExistenceAndRaise = false);
    static QString GetProjectTrashFolder(const QString& prjFolder, bool checkExistenceAndRaise = false);
    static QString GetProjectWebsiteThemeFolder(const QString& prjFolder, bool checkExistenceAndRaise = false);
    static QString GetProjectDocTemplatesFolder(const QString& prjFolder, bool checkExistenceAndRaise = false);
    static QString GetProjectResearchFolder(const QString& prjFolder, bool checkExistenceAndRaise = false);
    static bool IsSpecialFolderName(const QString& name);
    static bool IsSpecialFolder(const QString& prjFolder, const QString& path);
    static bool IsTopLevelFolder(const QString& prjFolder, const QString& path);
    static bool IsNonSiteRootFolderWithDefaultFile(const QString& prjFolder, const QString& path);
    static QString GetProjectWebsiteHomePageFilePath(const QString& prjFolder, TAppContext& ctx);

    // ---- tree edits
    static bool CanRenameFso(const QString& prjFolder, TFileSysObjEx* fso, QString& errMsg);
    static bool CanMoveFso(const QString& prjFolder, TFileSysObjEx* fso, QString& errMsg)
    {
        return CanRenameFso(prjFolder, fso, errMsg);
    }
    static bool CanTrashFSO(const QString& prjFolder, TFileSysObjEx* fso, QString& errMsg);
    static void RemoveFilesCantBeDeletedFromList(const QString& prjFolder, TFileSysObjExList& list);
    /// Moves each node on disk and then in the tree, at `index` + i under the new parent. A node whose
    /// disk move is refused stays where it was; a raised failure first finishes the display orders of
    /// what moved, then propagates. The number moved.
    static int MoveFileSysObjListToAnotherBranch(TAppContext& ctx, const QString& prjFolder, TFileSysObjEx* newParent,
                                                 int index, TFileSysObjExList& list, TFileSysObjEx* oldParent);
    /// The disk move and the metadata row; the node's name follows a made-unique target. With
    /// `finalPath` the path the item ended at.
    static bool MoveDiskFileOrFolder(TAppContext& ctx, const QString& prjFolder, TFileSysObjEx* fso,
                                     const QString& oldPath, const QString& newPath, QString* finalPath = nullptr);
    static int TrashFileSysObjList(TAppContext& ctx, TWorkSpaceContext& ws, TFileSysObjExList& list,
                                   const void* sender);
    static TFileSysObjEx* CopyFileSysObj(TAppContext& ctx, TWorkSpaceContext& ws, TFileSysObjEx* src,
                                         TFileSysObjEx* targetParent, int index);

    // ---- new documents, rename and delete
    /// Renames the node's folder on disk (never over another entry: a name that equals a sibling's
    /// ignoring case is a clash unless it is the folder itself; a change of case alone goes through
    /// a temporary name), then its node, its cached rows and the project's file records. False after
    /// telling the user when the name is refused, clashes or the disk rename fails.
    static bool HandleRenameDir(const QString& prjFolder, const QString& folderPath, TFileSysObjEx* fso,
                                const QString& newName, TAppContext& ctx, TWorkSpaceContext* ws, const void* sender);
    /// The same for a document; `newName` is without extension and the node's extension is kept.
    static bool HandleRenameFile(const QString& prjFolder, const QString& filePath, TFileSysObjEx* fso,
                                 const QString& newName, TAppContext& ctx, TWorkSpaceContext* ws, const void* sender);
    /// A card's new name: the text followed by the old name's extension; True when it differs from
    /// the old name (exact comparison).
    static bool GetNewFileName(const QString& oldNameWithExt, const QString& newText, QString& newNameWithExt);
    /// True for a name that can stand as one entry of a folder: not empty, no "/", not "." or "..", no
    /// control character.
    static bool IsValidNewEntryName(const QString& name);
    /// Takes the node out of the project: optionally deletes it from disk for good (links are removed,
    /// never followed), frees the node, deletes its metadata row and the project database's text and
    /// file records of it (of everything below a folder). The style template is refused (False, empty
    /// error text). The node must not be used afterwards when True.
    static bool DeleteFileSysObjFromProject(const QString& prjFolder, TFileSysObjEx* fso, TAppContext& ctx,
                                            QString& errText, bool deleteDiskFile, const void* sender);
    /// Whether the node may get children; `errText` says why not.
    static bool CanFileHaveChildNodes(TFileSysObjEx* fso, TAppContext& ctx, const QString& prjFolder, QString& errText);
    /// A new document of the kind in the folder through the kind's service; the node is not in the
    /// tree yet. Null when the folder does not exist, the path would be too long or nothing was made.
    static std::unique_ptr<TFileSysObjEx> CreateNewDocument(const QString& targetFolder, const QString& prjFolder,
                                                            const QString& fileExt, TAppContext& ctx,
                                                            TWorkSpaceContext& ws, const QString& newDocName);
    /// The project folder for itself, else the folder's parent (both without trailing "/").
    static QString GetParentFolder(const QString& prjFolder, const QString& folder);
    /// Asks every holder of a document in the folder to let it go; True.
    static bool CloseAllDocumentsAndDbs(const QString& folder, TAppContext& ctx, TWorkSpaceContext* ws,
                                        bool closeMetaDb, bool recursive, const void* sender);
    /// Appends to `list` (which must not own its items) the project item of each tree row in order,
    /// skipping rows without one.
    static void GetFileSysObjListFromTreeNodeList(const QList<TQzVirtualNode*>& nodes, TFileSysObjExList& list);

    // ---- indexing pass and file records of the project database
    /// Walks the node's subtree: writes every node's file record, and reads a document's properties
    /// and text through its kind's service when its text row is missing, a kind is pending in the
    /// project data or `forceUpdate`. One metadata batch per folder, one project batch in all; a
    /// folder whose metadata database cannot be opened is skipped with everything below it (only
    /// where documents are read: the walk that defers them opens no folder database).
    /// `progress` (may be empty) is shown each entry's path inside the project.
    /// With `deferred`, the documents whose properties are to be read are not read: their paths
    /// go into the list (in walk order) for IndexDeferredDocs, and the project's pending kinds stay
    /// set until that has read them all.
    static void EnsureAllDocsAreIndexed(const QString& prjFolder, TSQLProjectData* prjData, TAppContext& ctx,
                                        TWorkSpaceContext* ws, TFileSysObjEx* parentFso,
                                        const std::shared_ptr<IWordApplication>& hostApp, bool forceUpdate,
                                        const std::function<void(const QString& text)>& progress = {},
                                        QStringList* deferred = nullptr);
    /// The walk with `deferred` above in three steps, so that it runs on a worker after the tree is
    /// shown while the writer works in it. First: copies what the walk needs of the node's subtree
    /// (each row's id, path and kind) and the project's pending kinds, as plain data; run where no
    /// other thread uses the tree.
    static std::shared_ptr<TOpenWalk> TakeOpenWalk(const QString& prjFolder, TSQLProjectData* prjData,
                                                   TFileSysObjEx* parentFso);
    /// The same copy taken a portion at a time on the UI thread, after the tree shows, while the
    /// writer works in it: StartOpenWalk copies nothing yet; each TakeOpenWalkPortion copies for
    /// about `budgetMs` (all of it when negative) and answers whether the copy is whole. A folder
    /// renamed, moved or removed between two portions is passed over from there on (that change
    /// wrote its records; its documents are read at a later open); one added is not walked.
    static std::shared_ptr<TOpenWalk> StartOpenWalk(const QString& prjFolder, TSQLProjectData* prjData,
                                                    TFileSysObjEx* parentFso);
    static bool TakeOpenWalkPortion(TOpenWalk& walk, TFileSysObjEx* parentFso, int budgetMs);
    /// Second (any thread; it touches neither the tree nor a cached row, and writes nothing):
    /// compares each entry's stored file record with its path and lists the documents whose
    /// properties are to be read. `stop` (may be empty) is asked as it goes: a walk stopped early
    /// leaves nothing to apply. `progress` as above.
    static void RunOpenWalk(TOpenWalk& walk, TAppContext& ctx, const std::function<bool()>& stop = {},
                            const std::function<void(const QString& text)>& progress = {});
    /// Third (UI thread): decides which file records that differ are written, each only where the
    /// project's tree still holds the walked row at the walked path (a node renamed, moved or
    /// removed meanwhile had its record written by that change), at most `maxWrites` of them per
    /// call; with the last, appends the documents to read to `deferred` and clears the project's
    /// pending kinds when there are none. Answers whether the walk is applied whole (true at once
    /// for a walk that was stopped, or whose project closed meanwhile: nothing is written). The
    /// nodes are looked up under `parentFso` (the walked node), or where null under the project's
    /// tree as its manager holds it.
    /// Without `written` the records are written here. With it they are queued on the project
    /// database's worker, in one transaction, behind the writes queued before and before any
    /// change of the records made afterwards (see FlushQueuedFileRecords); `written` is called
    /// once, on the worker when they are written (or failed), or here at once when none was queued.
    static bool ApplyOpenWalk(TOpenWalk& walk, TAppContext& ctx, TSQLProjectData* prjData, QStringList& deferred,
                              TFileSysObjEx* parentFso = nullptr, int maxWrites = INT_MAX,
                              const std::function<void()>& written = {});
    /// Writes what is queued on the project database's worker now (the records of an open's walk
    /// among it), on this thread: a change of the file records runs it first, so that a record the
    /// walk decided before the change never lands after it. Called before a transaction begins,
    /// never inside one (see TQzSQLRestServerDB::WaitForQueuedWrites).
    static void FlushQueuedFileRecords(TProjectDb& prjDb);
    /// Reads the properties and text of the documents at the front of `docs`, for about `budgetMs`
    /// (at least one document), and takes them off the list: one metadata batch per folder and one
    /// project batch per call. A path no longer in the project's tree is dropped. When the list is
    /// empty afterwards, the project's pending kinds are cleared; answers whether it is. The three
    /// steps below, on the calling thread.
    static bool IndexDeferredDocs(TAppContext& ctx, const QString& prjFolder, QStringList& docs, int budgetMs,
                                  const std::shared_ptr<IWordApplication>& hostApp = {});
    /// The same in three steps, so that reading and storing run on a worker while the UI thread only
    /// looks documents up and applies what was stored. First (UI thread): takes up to `maxDocs`
    /// documents off the front of `docs`, finds each in the project's tree (a path no longer there
    /// is dropped) and copies its row and the project's row. Null when there is nothing to read; a
    /// closed project clears the list.
    static std::shared_ptr<TDeferredDocsPortion> TakeDeferredDocs(
        TAppContext& ctx, const QString& prjFolder, QStringList& docs, int maxDocs,
        const std::shared_ptr<IWordApplication>& hostApp = {});
    /// Second (any thread; it touches neither the tree nor a cached row): reads the documents into
    /// the copies and stores what changed, one metadata batch per folder and one project batch, and
    /// clears the project's pending kinds when the portion took the list's last documents. `stop`
    /// (may be empty) is asked after each document; those not read yet stay for the third step.
    static void ReadDeferredDocs(TDeferredDocsPortion& portion, const std::function<bool()>& stop = {});
    /// Third (UI thread): the cached rows and the project's row take the columns that were read and
    /// stored; documents the second step did not come to go back to the front of `docs`. Answers
    /// how many documents were read.
    static int ApplyDeferredDocs(TDeferredDocsPortion& portion, QStringList& docs);
    /// How many documents a portion holds.
    static int DeferredDocsCount(const TDeferredDocsPortion& portion);
    /// Stores a document's text in the project's full-text table under its row id (at once).
    static bool SaveFileTextToProjectDb(TAppContext& ctx, const QString& prjFolder, qint64 metaId, const QString& path,
                                        const QString& text);
    /// Writes the node's file record (nothing for a node without a stored metadata row).
    static void SaveGeneralFileInfoToProjectDb(TAppContext& ctx, const QString& prjFolder, TFileSysObjEx* fso,
                                               bool expectRowExisted = false);
    /// Deletes the text rows of the file, or of the folder and everything below it. The path is
    /// matched exactly (case and every character), a folder's rows by a prefix that ends at "/".
    static void DeleteFtsFromProjectDb(const QString& prjFolder, TProjectDb& prjDb, TFileSysObjEx* fso,
                                       const QString& filePath);
    /// The same for the file records; run after DeleteFtsFromProjectDb, which finds rows through them.
    /// Runs the queued file records first, unless the caller holds a transaction: it runs them
    /// before it begins one.
    static void DeleteGeneralFileInfoFromProjectDb(const QString& prjFolder, TProjectDb& prjDb, TFileSysObjEx* fso,
                                                   const QString& filePath);
    /// After a new name or place: the record of the row id follows the new path (with a folder, the
    /// records below it too), and the website's home page setting follows its document. Nothing when
    /// the project database is not open.
    static void PostprocessFileNameChange(TAppContext& ctx, const QString& prjFolder, qint64 metaId,
                                          const QString& oldPath, const QString& newPath, bool isFolder);

    // ---- folders with a default document only, display orders
    static bool IsFolderWithDefaultFileOnly(const QString& folder);
    static int ConvertFolderWithDefaultFileOnlyBackToFile(const void* sender, TFileSysObjEx* fso,
                                                          const QString& prjFolder, TAppContext& ctx,
                                                          TFileSysObjEx* parentFso, bool recursive);
    static int ConvertFoldersWithDefaultFileOnlyBackToFile(const void* sender, const QString& prjFolder,
                                                           TAppContext& ctx, TFileSysObjEx* parentFso, bool recursive);
    /// The folders below `parentFso` (at any depth) that hold only their default document: those
    /// ConvertFoldersWithDefaultFileOnlyBackToFile converts, for a tree just listed from the disk (a
    /// folder with rows below it is not read again). It reads the tree and the folders and writes
    /// nothing, so a large project's walk may run on a worker while nothing changes the tree.
    static std::vector<TFileSysObjEx*> FindFoldersWithDefaultFileOnly(TFileSysObjEx* parentFso);
    /// Converts folders found so (asked again first: one may have changed since); the count converted.
    static int ConvertFoundFoldersWithDefaultFileOnlyBackToFile(const void* sender, const QString& prjFolder,
                                                                TAppContext& ctx,
                                                                const std::vector<TFileSysObjEx*>& folders);
    static void SaveFSOChildrenDisplayOrders(TAppContext& ctx, TFileSysObjEx* parentFso, bool recursive);
    static void SortChildrenOfFsoList(TAppContext& ctx, TFileSysObjExList& list, TFileSortKind kind, bool recursive);

    // ---- project folders, registration, recent list
    static bool IsProjectFolderValid(const QString& folder, TAppContext& ctx, bool showAlert = true);
    /// The same with the central database given (none: no folder counts as registered).
    static bool IsProjectFolderValid(const QString& folder, TCentralDbMgr* central);
    /// The same with the answer of AnySubfolderIsAProject given by `subfolderIsAProject`, asked only
    /// where the check comes to it.
    static bool IsProjectFolderValid(const QString& folder, TCentralDbMgr* central,
                                     const std::function<bool()>& subfolderIsAProject);
    static bool AnyParentFolderIsAProject(const QString& folder);
    /// One walk below the folder that stops at the first project and never follows a link.
    static bool AnySubfolderIsAProject(const QString& folder);
    static void EnsureProjectRegisteredInCentralDb(const QString& prjFolder, TCentralDbMgr& mgr);
    static void LoadRecentProjects(TCentralDb& db, TProjectInfoList& list, TProjectSortMode mode);
    static bool SaveProjectData(const QString& prjFolder, TSQLProjectData* row, TAppContext& ctx,
                                const QString& fieldList, bool async);
    static TKnownFolderType DetectKnownFolderType(const QString& folder);
    /// The folder chooser, starting beside the project opened last; posts TEventNeedOpenProject with
    /// the project's last opened document for a chosen folder.
    static void ShowOpenProjectDialog(TAppContext& ctx, TQzEventBus& bus, bool openInCurrentTab);
    /// The folder chooser that can make a new folder; a chosen folder the checks accept is opened.
    static void ShowCreateNewProjectFolderDialog(TAppContext& ctx, TQzEventBus& bus, bool openInCurrentTab);

    // ---- last-use state (each answers whether it saved)
    static bool SaveProjectLastViewModeForFolders(TAppContext& ctx, const QString& prjFolder, TFileViewMode mode,
                                                  bool async);
    static bool SaveProjectLastSelectedFile(TAppContext& ctx, const QString& prjFolder, const QString& path,
                                            bool async);
    static QString ReadProjectLastSelectedFile(TAppContext& ctx, const QString& prjFolder);
    static bool SaveProjectLastOpenedFile(TAppContext& ctx, const QString& prjFolder, const QString& path,
                                          TFileViewMode mode, bool async);
    static QString ReadProjectLastOpenedFile(TAppContext& ctx, const QString& prjFolder);
    static TFileViewMode ReadProjectLastOpenedFileMode(TAppContext& ctx, const QString& prjFolder);

    // ---- opening checks
    static bool CanOpenProject(const QString& prjFolder, TAppContext& ctx);
    /// The checks before a project opens in a tab: CanOpenProject, then IsProjectFolderValid (its
    /// messages shown), with their questions in that order and their answers. Each walks the whole
    /// tree below the folder; the second's walk, where it will be wanted, runs beside the first's
    /// instead of after it.
    static bool CheckProjectFolderBeforeOpen(const QString& folder, TAppContext& ctx);
    static void SetAndSaveProjectNotes(const QString& prjFolder, TAppContext& ctx, const QString& notes);

    // ---- templates, style template, notes of the special folders
    static void UpgradeProjectAfterOpen(TAppContext& ctx, TWorkSpaceContext& ws, const QString& prjFolder,
                                        TFileSysObjEx* prjRootFso);
    static void EnsureAllTopLevelSpecialFilesHasDefaultSynopsis(TAppContext& ctx, TFileSysObjEx* prjRootFso);
    static void EnsureAllDefaultTemplatesExist(TAppContext& ctx, TWorkSpaceContext& ws, const QString& prjFolder);
    /// "New Document" (first child of the Templates node) and "New Folder" (second): the new node,
    /// null when it existed.
    static TFileSysObjEx* EnsureDefaultDocumentFileTemplateExists(TAppContext& ctx, TWorkSpaceContext& ws,
                                                                  const QString& prjFolder, TFileSysObjEx* templates);
    static TFileSysObjEx* EnsureDefaultFolderTemplateExists(TAppContext& ctx, TWorkSpaceContext& ws,
                                                            const QString& prjFolder, TFileSysObjEx* templates);
    /// Gives a special top-level node its default notes (never over notes the user wrote); a synopsis
    /// that still holds that text moves to the notes.
    static void SetDefaultSynopsisForSpecialTopLevelFolder(TQzBatch& batch, TFileSysObjEx* fso, const QString& text);
    /// A new empty document (or, for the kind ".Virtual_folder", folder) in the folder; the node is
    /// not in the tree yet. Null when the path would be too long (after an error box).
    static std::unique_ptr<TFileSysObjEx> CreateNewEmptyMainDocument(TAppContext& ctx, TWorkSpaceContext& ws,
                                                                     const QString& destFolder, const QString& fileExt,
                                                                     const QString& newDocName);
    static bool EnsureProjectStyleTemplateFileExist(IApp& app, TMetadataDbMgr& mgr, const QString& prjFolder,
                                                    const QString& destFilePath, int displayIdx);

    // ---- OneDrive switch, icons, opening with the desktop
    static QString FindOneDriveOfficeSyncIntegrationRegistryKey();
    static bool IsOneDriveOfficeSyncIntegrationEnabled();
    static bool SetOneDriveOfficeSyncIntegrationSwitch(bool isOn);
    /// The icon index of a path: a folder that stands for its default document shows the document's.
    static int GetImageIndexAndListForFilePath(const QString& prjFolder, const QString& path, bool isDir);
    /// Hands a file without a built-in editor to the desktop; a file marked executable or a
    /// .desktop file is opened only after the user agreed. True when handed over; raises when the
    /// desktop refuses it. `openInThread` is accepted for the callers' sake: the desktop's opener is
    /// started detached, so the caller never waits on it.
    static bool TryOpenUnsupportedFileWithShell(const QString& prjFolder, const QString& path, TAppContext& ctx,
                                                bool openInThread = false);
    /// The same for a node; false for none.
    static bool TryOpenUnsupportedFileWithShell(const QString& prjFolder, TFileSysObjEx* fso, TAppContext& ctx,
                                                bool openInThread = false);
    /// Whether a settings check view is registered (".Virtual_SettingsCheck").
    static bool SupportAppSettingsCheckForm(TAppContext& ctx);
    /// Asks the main tabs for the settings check view when it is registered and either `forceShow`
    /// or the last check did not pass. True when asked.
    static bool TryShowAppSettingsCheckTab(TAppContext& ctx, bool forceShow, const void* sender);

    // ---- document operations
    /// Asks every holder of the file (or of the documents inside the folder) to let it go.
    static void EnsureFileIsNotLocked(TAppContext& ctx, const QString& path, bool isFolder, bool mustCloseMetaDb);
    /// Files first, then folders, each walked from the end of the list; always True.
    static bool EnsureFsoListAreNotLocked(TAppContext& ctx, TFileSysObjExList& list, const void* sender);
    static bool ToggleStar(const void* sender, const QString& prjFolder, TFileSysObjEx* fso, TAppContext& ctx);
    /// Every node below the list's nodes, depth first, leaving out Trash and Theme with all below them
    /// and the site root and the style file themselves (their children are still visited).
    static void AddAllDocumentsForContentProcessing(TFileSysObjExList& dest, TFileSysObjExList& src);
    static bool IsFileModififiedByExternalApp(const QString& prjFolder, const QString& path, TAppContext& ctx);

    enum class TBoxColor : int { WindowText, Red };
    static QString GetWordCountBoxDisplayText(TFileSysObjEx* fso, TBoxColor& color, QString& hint, bool forEditing);
    static QString GetCharCountBoxDisplayText(TFileSysObjEx* fso, TBoxColor& color, QString& hint, bool forEditing);
    static QString GetPageCountBoxDisplayText(TFileSysObjEx* fso, TBoxColor& color, QString& hint, bool forEditing);
    static bool CanEditTargetWordsChars(TFileSysObjEx* fso, bool showMsg);

    // ---- last use, the website data time, the auto-save timer, notes, synopsis into documents
    /// Stamps the project's last use in the central database on the database worker (a row is
    /// added when the folder has none).
    static void AsyncSaveToRecentProjectList(const QString& prjFolder, TAppContext& ctx);
    /// The recent projects as tags for choosers: the row id, the folder's name, the full path as
    /// the description. Folders gone from disk are left out; no row leaves the list as it was.
    static void LoadRecentProjectsAsStringTagList(TCentralDb& db, class TStringTagList& list, TProjectSortMode mode);
    /// Marks now as the last change of what the project's website is generated from.
    static void UpdateProjectSiteGenRelatedDataLastModTime(const QString& prjFolder, TAppContext& ctx, bool async);
    /// Arms the project's auto-save timer from its settings (minutes), or stops it for 0.
    static void UpdateProjectAutoSaveTimer(TAppContext& ctx, const QString& prjFolder);
    /// The notes in the project's row of the central database (registered first when missing);
    /// written later from the UI thread, at once from any other.
    static void SaveProjectNotesToCentralDb(TAppContext& ctx, const QString& prjFolder, const QString& notes);
    /// Writes each listed node's synopsis into its document when the document is empty (Trash and
    /// Theme themselves are skipped); `progress` shows a line of progress (empty: done). Ends with
    /// a toast of the count and TEventAfterSynopsisToContentProcess.
    static void ConvertSynopsisToDocContent(TAppContext& ctx, TWorkSpaceContext& ws, TFileSysObjExList& list,
                                            const std::function<void(const QString& text)>& progress = {});

    // ---- workspace selection and navigation
    /// The bus of a workspace, from the program's host (the workspace answers); without it
    /// selections change the context but announce nothing.
    static TQzEventBus* WorkspaceBusOf(TWorkSpaceContext* ws);
    /// The clock of a project's last-structure-change time: milliseconds of the monotonic clock in
    /// 32 bits (never 0, which stands for "no change in this run"). Every stamp and every load that
    /// is compared with one reads this clock.
    static quint32 StructChangeTick();
    /// Records that the project's tree changed now, so that a view loaded before reloads; with
    /// `siteDataChanged` the website's pages are marked out of date too (their menus list the
    /// project's documents), which a caller that reports each entry of a burst leaves to its last.
    static void NoteOutlineStructChange(TAppContext& ctx, const QString& prjFolder, bool siteDataChanged = true);
    /// Posts TEventBeforeOutlineStructChange on the workspace's own bus, where the views that hold
    /// rows of the project listen; nothing without a bus.
    static void PostBeforeOutlineStructChange(TWorkSpaceContext& ws, const void* sender);
    /// Makes the node the workspace's single selection and posts TEventDocSelected on its bus;
    /// nothing when it already is selected and no re-selection is forced. True when posted.
    static bool SelectFSOInWorkspace(TWorkSpaceContext& ws, TFileSysObjEx* fso, const void* sender,
                                     TFileSelectorType selectorType, bool focusEditorIfOpenDoc, bool forceReSelect,
                                     TFileViewMode preferredOpenMode);
    /// The same for the node of a full path in the project's tree; nothing when it is not there.
    static bool SelectFSOInWorkspace(TWorkSpaceContext& ws, const QString& fsoPath, const void* sender,
                                     TFileSelectorType selectorType, bool focusEditorIfOpenDoc);
    /// The node after / before `node` in the outline's depth-first order, whatever is expanded;
    /// null after the last node and before the root.
    static TFileSysObjEx* NextNodeInOutline(TFileSysObjEx* node);
    static TFileSysObjEx* PrevNodeInOutline(TFileSysObjEx* node);
    static bool SelectNextDocInWorkspace(TAppContext& ctx, TWorkSpaceContext& ws, const void* sender,
                                         TFileViewMode fileViewMode);
    static bool SelectPrevDocInWorkspace(TAppContext& ctx, TWorkSpaceContext& ws, const void* sender,
                                         TFileViewMode fileViewMode);
    /// The nearest ancestor of the node that is still in the workspace's tree; null when none.
    static TFileSysObjEx* FindValidParentFso(TWorkSpaceContext& ws, TFileSysObjEx* fso);
    /// Sets the node of every file hit (null when its file is not in the tree any more).
    static void FindFileSysObjsForSearchResults(TWorkSpaceContext& ws, TSearchResultList& results);
    /// The path inside the project: empty for the project folder itself, the path unchanged when it
    /// lies outside. Only a leading project folder that ends at a "/" is cut (compared without case).
    static QString CalcPathRelativeToProject(const QString& path, const QString& prjFolder);
    /// The last element of the project folder.
    static QString ExtractProjectNameFromProjectPath(const QString& prjFolder);

    // ---- metadata cache, tags, old layouts, loose top-level files, special-folder icons and the
    // well-known folders suggested as projects
    /// Turns the selected documents, and the documents below the selected nodes, into folders that
    /// hold them as their default documents (a folder shown as a document whose default document
    /// went missing gets a new one). Both structure-change events are posted; the number converted.
    static int ConvertWorkspaceSelectedFSOsAsBranchable(TAppContext& ctx, TWorkSpaceContext& ws, const void* sender);
    /// Once per project: a page that an older layout marked as its folder's default page takes the
    /// default document's name, and its metadata becomes the folder's. False when it ran before.
    static bool MigrateOldDefaultPage(TAppContext& ctx, const QString& prjFolder);
    /// Caches the metadata rows of the projects (one folder a line) that were not preloaded yet,
    /// creating the missing rows; with `async` as one item on the database pool.
    static void LoadAllMetadataToCache(const QString& prjFolders, TAppContext& ctx, const QString& includedFileMasks,
                                       bool async, bool recursive, const QStringList& excludedFolders,
                                       bool createMissing);
    /// Preloads every recent project, once in the run of `ctx`.
    static void EnsureAllFileMetadataLoadedIntoCache(TAppContext& ctx, bool async);
    /// Adds the path of each cached row among the ids (others are skipped); the list's count.
    static int GetFilePathsByFileIdsFromCache(const QString& prjFolder, const QList<qint64>& ids, QStringList& paths,
                                              TAppContext& ctx);
    static void DetachTagFromAllFilesInProject(const QString& prjFolder, TAppContext& ctx, const TSQLTag& tag);
    /// Once per project: the project's tag table gets every tag its documents' rows name and it
    /// lacks. Never raises; a failed run is repeated at the next opening.
    static void MigrateTSqlTagExFromCentralDbToProjectDbTSQLTag(const QString& prjFolder, TAppContext& ctx);
    /// The same from the rows a load of the project's tree read (`read`, see
    /// TProjectDbMgr::LoadRootFSOForProject): only the folders it did not read are read here.
    static void MigrateTSqlTagExFromCentralDbToProjectDbTSQLTag(const QString& prjFolder, TAppContext& ctx,
                                                                const TFolderMgr::TTagsRead& read);
    /// True while the project's tag table has not been rebuilt once yet (see above).
    static bool IsTagTableRebuildPending(const QString& prjFolder, TAppContext& ctx);
    /// Moves the loose entries of the project folder into the site root (with `checkOnly` only tells
    /// whether there are any). Failed moves are listed in `failedFiles`; never raises.
    static bool MoveProjectToLevelFilesToSiteRoot(const QString& prjFolder, IApp* app, TMetadataDbMgr& mgr,
                                                  QString& failedFiles, bool checkOnly);
    /// The icon of a special top-level folder (and its list), -1 for anything else.
    static int GetImageIndexForSpecialFile(const QString& prjFolder, const QString& fsoPath, bool isDir,
                                           TIconFontImageList*& images);
    /// Offers the Dropbox, OneDrive and documents folders as projects; posts
    /// TEventDetectedNewSpecialProjectFolders when one was added or marked.
    static void AsyncDetectSpecialFolders(TCentralDb& db, TQzEventBus& bus);
    /// One well-known folder (its path from `folderFn`): marks or adds its recent-project row unless
    /// a row of that kind exists or the user removed the folder from the list.
    static bool FindSpecialFolder(TKnownFolderType type, TSQLRecentPrject& row, TCentralDb& db,
                                  const std::function<QString()>& folderFn);
};
