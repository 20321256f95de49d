#pragma once

// The folder metadata database "file.metad": one per folder, one table FileMeta with one row per
// file or subfolder of that folder, keyed by the entry's lower-case name.

#include "data/QzSQLRestServerDB.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <unordered_map>

/// The break put before a document when a project is compiled into one document (ordinals stored).
enum class TDocBreakType : int {
    dbtNoBreak,
    dbtPageBreak,
    dbtSectionBreakNextPage,
    dbtSectioinBreakContinuous,
};

/// The metadata row of one file or folder (table FileMeta).
class TSQLFileMeta : public TSQLBaseAppSpecific
{
    QUIRE_RECORD(TSQLFileMeta)
public:
    TSQLFileMeta();

    QString FileName;      ///< name with extension, as on disk
    QString FileNameAsKey; ///< lower-case FileName; the lookup column
    QString Notes;
    QString Author;
    QString PageFileName;
    QString PageTitle;
    QString PageDescription; ///< also the document's synopsis
    QString PageKeyWords;
    QString PageTemplateName;
    QString MenuCaption;
    bool IncludedInPublishing = true;
    bool IncludeInSiteMainMenu = true;
    int DisplayOrder = -1;
    QStringList TagIdList; ///< tag ids as decimal text, in step with TagNameList
    QStringList TagNameList;
    bool IsStarred = false;
    QDateTime DueDateUtc;
    int WordCount = 0;
    int TargetWordCount = 0;
    int CharCount = 0;
    int TargetCharCount = 0;
    bool IsDefaultFile = false;
    bool Expanded = false;
    bool DontProcessInPageShortcode = false;
    TDocBreakType BreakTypeToInsertBefore = TDocBreakType::dbtNoBreak;
    QDateTime TextPropsModTimeUtc;
    QString ProjectFolder;
    qint64 StatusId = 0;
    bool CorkboardFreeformMode = false;
    int CardXPos = 0;
    int CardYPos = 0;
    QString CardBkImgName;
    qint64 LabelId = 0;
    int DocLastTopLine = 0;
    int DocLastSelectionStart = 0;
    int DocLastSelectionEnd = 0;
    bool SynopsisWasAutoExtracted = false;
    QDateTime FileModTimeUtc;
    QDateTime FileCreatedTimeUtc;
    bool GenerateToc = true;
    int PageCount = 0;
    int TargetPageCount = 0;

    /// Run-time only: the path under which the row is cached.
    QString RTFullPath;

    /// Every column back to the values of a new row (both tag lists emptied), id and times 0.
    void ResetFieldValues() override;
    /// Appends the tag to both lists when its id is not there yet; true when added.
    bool TryAddTag(qint64 tagId, const QString& tagName);
    /// Removes the tag's entry from both lists; true when it was there.
    bool TryRemoveTag(qint64 tagId);
    bool ContainsTagId(qint64 tagId) const;
    bool HasStatus() const { return StatusId > 0; }
    bool HasLabel() const { return LabelId > 0; }

    /// The row parked for this thread, or a new one; rows are reset when parked.
    static std::unique_ptr<TSQLFileMeta> AllocFromPool() { return TQzRecordPool<TSQLFileMeta, true>::AllocFromPool(); }
    static void ReturnToPool(std::unique_ptr<TSQLFileMeta> rec)
    {
        TQzRecordPool<TSQLFileMeta, true>::ReturnToPool(std::move(rec));
    }
};

/// The open "file.metad" of one folder.
class TMetadataDb : public TBaseDbSvr
{
public:
    TMetadataDb();
    QString GetDefaultDbFileName() const override { return QStringLiteral("file.metad"); }
    /// The record model of a folder database: FileMeta alone.
    static TQzModel CreateMetadataDbModel();

    /// Fills `rec` with the row of `fileName` (a name without path, exactly as on disk): the one with
    /// the highest id among those of that exact name (a row under the name in another letter case
    /// counts only while the file is there and the folder has no other entry of that name ignoring
    /// case), only the listed
    /// columns (empty: all). Several rows of the name are first made one (`MergeRowsOfName`). When
    /// there is none: with `createNewIfNotExist` a new row with the defaults, the name, a new id and
    /// the file's times is added (asynchronously with `asyncSave`) and loaded into `rec`; otherwise
    /// `rec` is reset and the answer is false.
    bool LoadFileMetadataByFileName(const QString& fileName, TSQLFileMeta& rec, const QString& fieldsCsv = QString(),
                                    bool createNewIfNotExist = false, bool asyncSave = false);
    /// The same with the file name of a full path.
    bool LoadFileMetadataByFullPath(const QString& fullPath, TSQLFileMeta& rec, const QString& fieldsCsv = QString(),
                                    bool createNewIfNotExist = false, bool asyncSave = false);
    /// Every row of the folder in one query, by exact file name; of rows sharing a name the one with
    /// the highest id, after the name's rows were made one.
    std::unordered_map<QString, std::unique_ptr<TSQLFileMeta>> LoadAllFileMetadataByName();
    /// LoadAllFileMetadataByName with rows made to be shared (each one allocation with its count):
    /// for rows that go into a cache of shared rows.
    std::unordered_map<QString, std::shared_ptr<TSQLFileMeta>> LoadAllSharedRowsByName();
    /// Deletes every row of the name (as `LoadFileMetadataByFileName` finds them); a twin whose name
    /// differs only in case keeps its own. True when one was deleted (asynchronously: queued, true at
    /// once).
    bool DeleteFileMetadataByFileNameOnly(const QString& fileName, bool asyncSave = false);
    /// The ids of the rows of the name, highest first (see `LoadFileMetadataByFileName`);
    /// `allExact` tells whether every one of them holds the name in its exact letter case.
    TQzIdList RowIdsOfName(const QString& fileName, bool* allExact = nullptr);
    /// Makes the rows `ids` (highest first) one row of the name: the first stays, takes each column
    /// that it holds empty or at its default and an older row holds set, and is named exactly
    /// `fileName`; the others are deleted. False when nothing could be written.
    bool MergeRowsOfName(const QString& fileName, const TQzIdList& ids);

protected:
    /// True when the folder holds an entry named exactly `fileName` and no other whose name equals
    /// it ignoring case.
    bool SoleEntryOfKey(const QString& fileName) const;
    template <class TRow>
    std::unordered_map<QString, TRow> LoadAllRowsByName();
    /// The base settings, then a page cache of 16 pages.
    void InitializeEngine() override;
    /// One folder's file is small and a project opens thousands of them.
    int LookasideSlots() const override { return 32; }
};

/// Cache of rows by path key; owns the rows (removing an entry frees its row unless someone else
/// still shares it).
class TFileMetadataMap : public QHash<QString, std::shared_ptr<TSQLFileMeta>>
{
public:
    /// The row of the key, or false (and nullptr) when the key is not there.
    bool TryGetValue(const QString& key, TSQLFileMeta*& value) const
    {
        const auto it = constFind(key);
        value = it == constEnd() ? nullptr : it->get();
        return it != constEnd();
    }
    bool ContainsKey(const QString& key) const { return contains(key); }
    /// Adds a row under a key that is not there yet; throws EQzRecordError for a key already there.
    void Add(const QString& key, std::shared_ptr<TSQLFileMeta> row)
    {
        if (contains(key))
            throw EQzRecordError(QStringLiteral("Duplicate metadata cache key: ") + key);
        insert(key, std::move(row));
    }
};
/// Row id to path key.
using TFileMetadataIdIndex = QHash<qint64, QString>;
