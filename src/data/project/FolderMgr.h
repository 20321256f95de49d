#pragma once

// Folder loading: folders on disk into nodes of a project's file tree, folder contents as path lists,
// the metadata rows of a whole project preloaded into the metadata cache, the folder a new document
// goes into, and the process-wide cache of file-type icon indexes by extension.

#include "foundation/QzFileSysObjUtilsU.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class IMetadataProvider;
class TFileSysObjEx;
class TMetadataDbMgr;
class TSQLFileMeta;
class TQzThreadPool;

/// Progress of a preload: the text to show (the translated "Loading metadata" and the entry's
/// path relative to the project).
using TPreloadProgressProc = std::function<void(const QString& text)>;
/// Asked between the folders of a load (from the thread that loads): true ends it early.
using TQzStopRequested = std::function<bool()>;

class TFolderMgr
{
public:
    /// What one walk of a folder tree found: each folder's entries that passed the filter, with
    /// their facts, for a second pass over the same tree that need not list the folders again.
    struct TListedFolders
    {
        struct TFolder
        {
            QString Folder; ///< without a trailing delimiter
            std::vector<TSearchRec> Entries;
            std::vector<int> Sub; ///< for each entry, the index of its own listing; -1 for none
            /// For each entry (or none at all), its row as the preload cached it; null for none.
            std::vector<std::shared_ptr<TSQLFileMeta>> Rows;
        };
        std::vector<TFolder> Folders; ///< the walk's first folder first
        QHash<QString, int> ByFolder; ///< folder -> index into Folders
        /// The cache and project whose rows Rows holds (a load whose nodes read their rows from
        /// elsewhere does not use them).
        TMetadataDbMgr* RowsCache = nullptr;
        QString RowsProject;
        /// The cache's CachedRowsStamp before the walk cached any of Rows: while it stays, each of
        /// Rows is still cached under its entry's path (a load's nodes keep their rows by it).
        quint32 RowsStamp = 0;
        /// The listing of a folder; null when the walk did not list it (or it was taken).
        const TFolder* Find(const QString& aFolder) const;
        /// Moves the listing of a folder into `aOut` (a load uses each one once, and frees it as soon
        /// as its folder is loaded); false, `aOut` untouched, when there is none. Find answers null
        /// for it afterwards.
        bool Take(const QString& aFolder, TFolder& aOut);
    };

    /// A row with tags, as a preload read it.
    struct TTaggedRow
    {
        qint64 Id = 0;
        QString Path;
        QStringList Ids;
        QStringList Names;
        bool Listed = false; ///< its entry was listed by the preload: it exists on disk
    };
    /// What a preload read of the rows' tags (see LoadMetadataIntoCacheForProject): every row with
    /// tags of the folders it read, and the folders whose rows it did not read (passed over by its
    /// filter, whose folders below were not read either, or whose database could not be read).
    struct TTagsRead
    {
        std::vector<TTaggedRow> Rows;
        QStringList FoldersNotRead;
        /// The preload walked the whole tree (false: it did not run, or failed half-way).
        bool Complete = false;
    };

    /// True for names that are never part of a project: Office owner files ("~$..."), ".tmp",
    /// ".bak", ".wbk", SQLite journals ("-journal", "-wal", "-shm" extensions) and the system's own
    /// database files (compared without case).
    static bool IsTempOrInternalFileSysObj(const QString& name);

    /// Appends the entries of `aRootFolder` (all levels with `aRecursive`) as nodes to `aParentFso`.
    /// A folder's default document is not a node of its own unless the folder is the website root or
    /// the trash (or `aLoadNonPrjRootDefaultFiles`). `aOnAcceptProc` is asked for the first level's
    /// entries only. Nodes are appended in the order the file system lists them. A folder that
    /// `aListed` holds (made by a walk of the same root with the same filter) is not listed again:
    /// its listing is taken out of `aListed` (TListedFolders::Take) and freed once it is loaded.
    /// False when `aStop` ended the load before its end (the nodes appended so far stay).
    /// With `aSortByDisplayOrder` each loaded list (the parent's included) is sorted as
    /// TFileSysObjExList::SortByDisplayIndex sorts it, as soon as its folder is loaded.
    static bool LoadFolderContent(const QString& aPrjFolder, const QString& aRootFolder,
                                  bool aLoadNonPrjRootDefaultFiles, TFileSysObjEx* aParentFso, bool aRecursive,
                                  const QString& aIncludedFileMasksAsString,
                                  const std::shared_ptr<IMetadataProvider>& aMetadataProvider,
                                  const QStringList& aExcludedDirList, const TOnAcceptFileSysObjProc& aOnAcceptProc,
                                  TListedFolders* aListed = nullptr, const TQzStopRequested& aStop = {},
                                  bool aSortByDisplayOrder = false);
    /// Fills a node from one path; false when nothing is there.
    static bool LoadSingleFileSysObj(const QString& aPrjFolder, const QString& aPath, TFileSysObj& aFso);
    /// Appends the full paths of the accepted entries. With recursion a folder's path follows its
    /// content and only when its walk appended a path itself, so `ftDir` alone lists no folders then.
    static void LoadFolderContentIntoStringList(const QString& aPrjFolder, const QString& aRootFolder,
                                                QStringList& aResultPaths, bool aRecursive,
                                                TFileSysObjTypes aFileSysObjTypes, const QString& aIncludedFileMaskList,
                                                const QStringList& aExcludedDirList);
    /// True when the entry is to be loaded: not ".", "..", hidden, temporary or internal; a folder
    /// not in the excluded list (paths relative to `aRootFolder`, any case, "\" or "/"); a file
    /// matching one of the masks (any case), or any file without masks. The list is only read.
    static bool IsMatchingFileSysObj(const QString& aRootFolder, const QString& aFolder, const TSearchRec& aSearchRec,
                                     const QStringList& aIncludedFileMaskList, const QStringList& aExcludedDirList);
    /// Caches the metadata row of every entry of the project (from `aFolder` down with
    /// `aRecursive`; the folders' databases opened and read several at a time, on threads of their
    /// own), creating the missing rows: per folder in one batch, sent in one work item on
    /// `aPool` (waited for) when called on the UI thread, else at once on the calling thread. A new row is cached only after its batch was
    /// stored. No row is made for a folder's default document below the project folder.
    /// `aListedOut` (may be null) receives what the walk listed, for LoadFolderContent; `aTagsOut`
    /// (may be null) the rows with tags among those read, and the folders not read. `aStop` is asked
    /// between folders: once it says so the preload ends, false, handing out no listing nor tags
    /// (rows cached or stored so far stay, the next preload finds them).
    static bool LoadMetadataIntoCacheForProject(const QString& aPrjFolder, const QString& aFolder,
                                                TMetadataDbMgr* aMetadataDbMgr, const QString& aIncludedFileMaskList,
                                                const QStringList& aExcludedDirList, bool aRecursive,
                                                const TPreloadProgressProc& aProgress, TQzThreadPool* aPool = nullptr,
                                                std::shared_ptr<TListedFolders>* aListedOut = nullptr,
                                                TTagsRead* aTagsOut = nullptr, const TQzStopRequested& aStop = {});
    /// The folder a new document goes into, relative to the node and the insert mode.
    static QString GetInsertNewDocTargetPathByInsertMode(const TFileSysObj& aFso, TNodeInsertMode aInsertMode);
    /// The masks of a ";"-separated text; empty for an empty text.
    static QStringList CreateAndConvertFileMasksToStringList(const QString& aIncludedFileMasksAsString);

    /// The icon index of a file type (an extension with its dot; empty for a folder, looked up as
    /// ".Virtual_folder"), asking the icon provider on a cache miss.
    static int GetShellSmallIconIndexByFileExt(const QString& aFileExt);
    static int GetShellSmallIconIndexFromPath(const QString& aPath);
    /// From the cache only, never waiting: -1 when absent or when another thread holds the cache.
    static int GetCachedShellSmallIconIndexByFileExt(const QString& aFileExt);
    static int GetCachedShellSmallIconIndexFromPath(const QString& aFilePath);
    /// The name of the icon of an index handed out by the lookups (a freedesktop icon name).
    static QString IconNameByIndex(int index);
    /// Replaces how a file type's icon index is found (the user interface installs its own); the
    /// default gives each distinct MIME icon name an index of its own.
    static void SetIconIndexProvider(std::function<int(const QString& fileExt)> provider);
};
