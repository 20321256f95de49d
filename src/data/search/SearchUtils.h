#pragma once

// The full-text index of a project's documents (tables DocFTS and FileFtsInfo of "project.metad")
// and the search over it: which documents match, and where, as HTML snippets.
//
// The user's search text is always bound: the full-text query goes to MATCH, the file-name part to
// LIKE with its wildcards escaped. A query the full-text engine cannot parse gives no hits and a
// message. Every operation here runs on a worker; cancellation is checked between rows and files.

#include "data/search/SearchResult.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TDocTypeServiceCacher;
class TMetadataDbMgr;
class TProjectDb;
class TProjectDbMgr;
class TQzBatch;
class TQzSignal;
class TQzThreadPool;
class TQzWorkItem;
class TSQLDocFTS;
class TSQLFileFtsInfo;
class TSQLFileMeta;

/// What is indexed: bit 0 the text, bit 1 the metadata.
enum class TIndexDataType : int { idtDocContent, idtMetadata };
class TIndexDataTypes
{
public:
    constexpr TIndexDataTypes() = default;
    constexpr TIndexDataTypes(std::initializer_list<TIndexDataType> items)
    {
        for (TIndexDataType t : items)
            FBits |= quint8(1u << int(t));
    }
    constexpr bool Contains(TIndexDataType t) const { return (FBits & (1u << int(t))) != 0; }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr quint8 Bits() const { return FBits; }
    constexpr bool operator==(const TIndexDataTypes&) const = default;

private:
    quint8 FBits = 0;
};

/// One decoded full-text match.
struct TFtsOffsetInfo
{
    qint32 ColumnIdx = 0; ///< 0 Content, 1 FileName
    qint32 TermIdx = 0;
    qint32 CharStart = 0; ///< UTF-16 position
    qint32 CharLen = 0;   ///< UTF-16 code units
};
using TFtsOffsetInfoArray = QList<TFtsOffsetInfo>;

/// The parts of the application the search reaches.
struct TSearchAppCtx
{
    TProjectDbMgr* ProjectDbMgr = nullptr;
    TMetadataDbMgr* MetadataDbMgr = nullptr;
    /// True while the application shuts down; may be empty.
    std::function<bool()> IsAppClosing;
};

class TSearchUtils
{
public:
    TSearchUtils() = delete;

    /// Adds a file hit per matching document (by text or by a file name containing the filter) to
    /// `aFileList`, with its snippets when asked. Always false; a query the engine cannot parse
    /// adds nothing and sets `aErrorMessage` (when given). A null token never cancels.
    static bool FtsSearchNew(const QString& aPrjFolder, const TSearchAppCtx& aAppCtx, const QString& aFilterStr,
                             TSearchResultList& aFileList, bool aReadMatchingSnippets,
                             const std::shared_ptr<TQzSignal>& aCancellationToken, QString* aErrorMessage = nullptr);
    /// Asked by a search before the row of each further hit whether that hit's snippets are read as
    /// well, with the hits' rows read so far and the snippets they had; once it answers false it is
    /// not asked again in that search.
    using TSnippetGate = std::function<bool(int aRows, int aSnippets)>;
    /// The search of `FtsSearchNew` without snippets, but the snippets of the first hits come with
    /// the same full-text query, for as long as `aFirstSnippets` answers true: what a screenful of
    /// hits shows costs no second query over the index (the index's lists of a broad query, all
    /// the terms of a prefix say, are what a query costs). Answers how many leading hits of
    /// `aFileList` had their snippets read (a hit found by its file name only has none); a query the
    /// engine cannot parse adds nothing, answers 0 and sets `aErrorMessage` (when given).
    static int FtsSearchWithFirstSnippets(const QString& aPrjFolder, const TSearchAppCtx& aAppCtx,
                                          const QString& aFilterStr, TSearchResultList& aFileList,
                                          const TSnippetGate& aFirstSnippets,
                                          const std::shared_ptr<TQzSignal>& aCancellationToken,
                                          QString* aErrorMessage = nullptr);
    /// Fills the snippets of one file hit of an earlier search without snippets, matching the
    /// query against that document's stored text alone: the cost follows the document, not the
    /// project (about a millisecond for 2,000 words). For many hits at once,
    /// `ReadFilesMatchingSnippets` is cheaper. False when the document no longer matches or the
    /// query cannot be parsed.
    static bool ReadFileMatchingSnippets(const QString& aPrjFolder, const TSearchAppCtx& aAppCtx,
                                         const QString& aFilterStr, qint64 aMetaId, TSearchResult& aFileHit,
                                         const std::shared_ptr<TQzSignal>& aCancellationToken);
    /// Fills the snippets of file hits of an earlier search without snippets, with one full-text
    /// query over the rows from the smallest to the largest of their ids: a screenful of hits, or
    /// all the others, costs one query, not one per document. The text's hits come in the order
    /// of their ids, as the search lists them. `aOnFilled` (may be empty) is told each hit filled,
    /// by its index in `aFileHits`; false from it stops the reading. A hit the text does not match
    /// (found by its file name only) gets no snippets, as in the search with snippets. Answers the
    /// number of hits filled; a query the engine cannot parse fills none.
    static int ReadFilesMatchingSnippets(const QString& aPrjFolder, const TSearchAppCtx& aAppCtx,
                                         const QString& aFilterStr, const std::vector<TSearchResult*>& aFileHits,
                                         const std::shared_ptr<TQzSignal>& aCancellationToken,
                                         const std::function<bool(int aIndex)>& aOnFilled = {});
    /// Adds the snippet hits of the document's column-0 matches to `aMatchedSnippets`.
    static void ReadFTSMatchingSnippets(const QString& aDocText, const QByteArray& aSqliteOffsets,
                                        const QString& aSearchStr, TSearchResultList& aMatchedSnippets,
                                        const QString& aFilePath, const std::shared_ptr<TQzSignal>& aCancellationToken);
    /// Decodes the text of offsets() (four numbers per match, UTF-8 byte positions) into UTF-16
    /// positions of `Content`.
    static TFtsOffsetInfoArray DecodeSqliteFTSOffsets(const QByteArray& Offsets, const QString& Content);
    /// True when the text starts and ends with a double quote.
    static bool FTSIsPhraseSearch(const QString& aSearchStr);

    /// Writes a document's text at once; true when written (false when unchanged or not open).
    static bool SaveFileTextContent(const QString& aPrjFolder, const TSearchAppCtx& aAppCtx, qint64 aMetaId,
                                    const QString& aFile, const QString& aDocContent);
    /// Queues the document's text in the batch (sent with `aCommitToDb`); false when unchanged.
    static bool SaveFileTextContent(TProjectDb& aPrjDb, TQzBatch& aPrjDbBat, const QString& aPrjFolder, qint64 aMetaId,
                                    const QString& aFile, const QString& aDocContent, bool aCommitToDb);

    /// The ids of the documents that have a text row in the project's index.
    static QSet<qint64> IndexedDocIds(TProjectDb& aPrjDb);

    /// Indexes the listed files (one path per line), or every file of the project for an empty
    /// list; only files whose text changed are read. A document whose text cannot be read is left
    /// unstamped, so the next run tries again; a run over the whole project removes the rows of
    /// documents that are gone. True when every batch was written.
    static bool IndexSpecifiedFileOrFilesFromProjectFolder(const QString& aPrjFolder,
                                                           const QString& aSpecifiedFilesAsStrings,
                                                           const TSearchAppCtx& aAppCtx,
                                                           TDocTypeServiceCacher& aDocTypeServices,
                                                           const std::shared_ptr<TQzSignal>& aCancellationToken);
    /// Runs `IndexSpecifiedFileOrFilesFromProjectFolder` on a worker of `aPool` (never on the calling
    /// thread); `aOnDone` (may be empty) receives the result on that worker. The returned item's
    /// cancellation token stops the run between files. `aDocTypeServices` must outlive the run.
    static std::shared_ptr<TQzWorkItem> QueueIndexing(TQzThreadPool& aPool, const QString& aPrjFolder,
                                                      const QString& aSpecifiedFilesAsStrings,
                                                      const TSearchAppCtx& aAppCtx,
                                                      TDocTypeServiceCacher& aDocTypeServices,
                                                      std::function<void(bool ok)> aOnDone = {});
    /// Stamps the document's metadata as indexed (the metadata adds no text to the index).
    static bool IndexFileMetadata(const QString& aPrjFolder, TSQLFileMeta& aMeta, TSQLFileFtsInfo& aFtsInfo,
                                  const QString& aFilePath, const TSearchAppCtx& aAppCtx,
                                  TDocTypeServiceCacher& aDocTypeServices,
                                  const std::shared_ptr<TQzSignal>& aCancellationToken);
    /// What of the file has to be indexed now; updates the times and size in `aFtsInfo` when the
    /// text has to be read.
    static TIndexDataTypes DetectWhichKindsFTSDataShouldBeIndexed(const QString& aFile,
                                                                  const QDateTime& aFileModTimeUtc,
                                                                  TSQLFileFtsInfo& aFtsInfo,
                                                                  TDocTypeServiceCacher& aDocTypeServices,
                                                                  bool aIsFirstTimeIndex);
    /// Removes a document's rows from the index (it was deleted); true when the delete ran.
    static bool RemoveDocFromIndex(const QString& aPrjFolder, const TSearchAppCtx& aAppCtx, qint64 aMetaId);

    /// The SQL of a search (the filter bound as ?1 for MATCH and ?2 for LIKE): the row id, then the
    /// text and the offsets of the rows where RowGate() answers 1 (see TQzSQLRestServerDB::QueryGated).
    static QString SearchSql();
    /// The LIKE text of a filter: phrase quotes removed, %, _ and \ escaped with \.
    static QString LikeText(const QString& aFilterStr);

private:
    static void UpdateDocFtsRow(TQzBatch& aBatch, TSQLDocFTS& aRow, qint64 aMetaId, const QString& aFilePath,
                                bool aRowExists, const QString* aText);
    static void SaveFtsInfo(TQzBatch& aBatch, TSQLFileFtsInfo& aInfo, qint64 aMetaId);
    static QString GetMetadataIndexText(const TSQLFileMeta& aMeta);
};
