#include "data/search/SearchUtils.h"

#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/project/FolderMgr.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzThreadPool.h"
#include "foundation/QzThreadUtilsU.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <sqlite3.h>

#include <dirent.h>

#include <limits>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcSearch, "quire.data.search")

namespace {

/// Rows of one indexing run are written in batches of this many documents, so that a large
/// project never holds every text in memory at once.
constexpr int kIndexBatchDocs = 200;

bool cancelled(const std::shared_ptr<TQzSignal>& token)
{
    return token && token->IsSignaled();
}

bool isSnippetBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t');
}

/// The snippet as HTML: the text escaped, each occurrence of `bold` (any case) in <b>.
QString markUp(const QString& snippet, const QString& bold)
{
    if (bold.isEmpty())
        return snippet.toHtmlEscaped();
    QString html;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = snippet.indexOf(bold, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        html += snippet.mid(from, at - from).toHtmlEscaped();
        html += QStringLiteral("<b>") + snippet.mid(at, bold.size()).toHtmlEscaped() + QStringLiteral("</b>");
        from = at + bold.size();
    }
    html += snippet.mid(from).toHtmlEscaped();
    return html;
}

std::shared_ptr<TProjectDb> openProjectDb(const TSearchAppCtx& ctx, const QString& prjFolder, bool ensureLoaded)
{
    if (!ctx.ProjectDbMgr)
        return nullptr;
    auto db = ctx.ProjectDbMgr->GetProjectDb(prjFolder, ensureLoaded);
    return db && db->IsOpen() ? db : nullptr;
}

bool docFtsRowExists(TProjectDb& db, qint64 id)
{
    return db.QueryValue(QStringLiteral("SELECT 1 FROM DocFTS WHERE rowid=?"), {id}).isValid();
}

/// One document's stored text matched on its own, at a cost that follows the document and not
/// the index: a query over the project's table reads the doclists of every document (all terms of
/// a prefix, say) before it reaches the one row asked for. The text goes into a one-row full-text
/// table of the project table's own layout, in a private in-memory database of the calling
/// thread, where the same query gives that row the same offsets the project's table gives it. The
/// row never stays: each match runs in a transaction that is rolled back.
class TDocMatchProbe
{
public:
    TDocMatchProbe()
    {
        if (sqlite3_open_v2(":memory:", &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK) {
            close();
            return;
        }
        const QByteArray create = TSQLDocFTS::RecordDef().CreateTableSql().toUtf8();
        const QByteArray table = TSQLDocFTS::RecordDef().TableName.toUtf8();
        const QByteArray insert = "INSERT INTO " + table + "(rowid, Content, FileName) VALUES(1, ?1, ?2)";
        const QByteArray select = "SELECT offsets(" + table + ") FROM " + table + " WHERE " + table + " MATCH ?1";
        if (sqlite3_exec(FDb, create.constData(), nullptr, nullptr, nullptr) != SQLITE_OK
            || sqlite3_prepare_v2(FDb, insert.constData(), -1, &FInsert, nullptr) != SQLITE_OK
            || sqlite3_prepare_v2(FDb, select.constData(), -1, &FSelect, nullptr) != SQLITE_OK)
            close();
    }
    ~TDocMatchProbe() { close(); }
    TDocMatchProbe(const TDocMatchProbe&) = delete;
    TDocMatchProbe& operator=(const TDocMatchProbe&) = delete;

    /// True when the document matches the query, with the offsets of its matches. A query the
    /// engine cannot parse (or a probe that could not be made) throws, with SQLite's message.
    bool Match(const QString& query, const QString& content, const QString& fileName, QByteArray& offsets)
    {
        if (!FDb)
            throw std::runtime_error("the in-memory full-text table cannot be made");
        offsets.clear();
        exec("BEGIN");
        bool matched = false;
        QString error;
        const QByteArray c = content.toUtf8(), f = fileName.toUtf8(), q = query.toUtf8();
        sqlite3_bind_text(FInsert, 1, c.constData(), int(c.size()), SQLITE_STATIC);
        sqlite3_bind_text(FInsert, 2, f.constData(), int(f.size()), SQLITE_STATIC);
        if (sqlite3_step(FInsert) != SQLITE_DONE) {
            error = QString::fromUtf8(sqlite3_errmsg(FDb));
        } else {
            sqlite3_bind_text(FSelect, 1, q.constData(), int(q.size()), SQLITE_STATIC);
            const int rc = sqlite3_step(FSelect);
            if (rc == SQLITE_ROW) {
                matched = true;
                offsets = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(FSelect, 0)),
                                     sqlite3_column_bytes(FSelect, 0));
            } else if (rc != SQLITE_DONE) {
                error = QString::fromUtf8(sqlite3_errmsg(FDb));
            }
        }
        sqlite3_reset(FInsert);
        sqlite3_reset(FSelect);
        sqlite3_clear_bindings(FInsert);
        sqlite3_clear_bindings(FSelect);
        exec("ROLLBACK");
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        return matched;
    }

private:
    void exec(const char* sql) { sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr); }
    void close()
    {
        sqlite3_finalize(FInsert);
        sqlite3_finalize(FSelect);
        FInsert = FSelect = nullptr;
        if (FDb)
            sqlite3_close(FDb);
        FDb = nullptr;
    }
    sqlite3* FDb = nullptr;
    sqlite3_stmt* FInsert = nullptr;
    sqlite3_stmt* FSelect = nullptr;
};

TDocMatchProbe& docMatchProbe()
{
    thread_local TDocMatchProbe probe;
    return probe;
}

/// Which of the paths exist, as QFileInfo::exists answers. A folder that holds several of them is
/// listed once instead of each file being looked up: a broad query's thousands of hits would
/// otherwise cost a file-system call each, more than the full-text query itself takes.
std::vector<bool> existingPaths(const QStringList& paths)
{
    constexpr int cListFrom = 4; // fewer hits in a folder: a look-up each is cheaper than the listing
    std::vector<bool> out(size_t(paths.size()), false);
    QHash<QString, QList<int>> byFolder;
    for (int i = 0; i < paths.size(); ++i) {
        const qsizetype slash = paths[i].lastIndexOf(QLatin1Char('/'));
        if (slash > 0 && slash + 1 < paths[i].size())
            byFolder[paths[i].left(slash)].append(i);
        else
            out[size_t(i)] = QFileInfo::exists(paths[i]);
    }
    for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it) {
        const QList<int>& at = it.value();
        DIR* dir = at.size() >= cListFrom ? opendir(QFile::encodeName(it.key()).constData()) : nullptr;
        if (!dir) {
            // Few of them, or a folder that cannot be listed (gone, or not readable): one by one.
            for (int i : at)
                out[size_t(i)] = QFileInfo::exists(paths[i]);
            continue;
        }
        // A link (or an entry of unknown kind) exists only when what it leads to does: that one
        // is looked up.
        QSet<QString> present, lookUp;
        while (const dirent* e = readdir(dir))
            (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN ? lookUp : present).insert(QFile::decodeName(e->d_name));
        closedir(dir);
        for (int i : at) {
            const QString name = paths[i].mid(it.key().size() + 1);
            out[size_t(i)] = present.contains(name) || (lookUp.contains(name) && QFileInfo::exists(paths[i]));
        }
    }
    return out;
}

/// Project-relative path with "/".
QString relPath(const QString& prjFolder, const QString& path)
{
    return QDir(prjFolder).relativeFilePath(path);
}

} // namespace

// ---- search --------------------------------------------------------------------------------

QString TSearchUtils::SearchSql()
{
    return QStringLiteral("SELECT RowId, CASE WHEN RowGate() THEN Content END, CASE WHEN RowGate() THEN "
                          "offsets(DocFTS) END FROM DocFTS WHERE (DocFTS MATCH ?1) OR (RowId IN (SELECT DISTINCT Id "
                          "FROM FileFtsInfo WHERE FileName LIKE '%' || ?2 || '%' ESCAPE '\\'))");
}

QString TSearchUtils::LikeText(const QString& aFilterStr)
{
    QString s = aFilterStr;
    if (FTSIsPhraseSearch(s))
        s = s.mid(1, s.size() - 2);
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

bool TSearchUtils::FTSIsPhraseSearch(const QString& aSearchStr)
{
    return aSearchStr.size() >= 2 && aSearchStr.front() == QLatin1Char('"') && aSearchStr.back() == QLatin1Char('"');
}

bool TSearchUtils::FtsSearchNew(const QString& aPrjFolder, const TSearchAppCtx& aAppCtx, const QString& aFilterStr,
                                TSearchResultList& aFileList, bool aReadMatchingSnippets,
                                const std::shared_ptr<TQzSignal>& aCancellationToken, QString* aErrorMessage)
{
    FtsSearchWithFirstSnippets(aPrjFolder, aAppCtx, aFilterStr, aFileList,
                               aReadMatchingSnippets ? TSnippetGate([](int, int) { return true; }) : TSnippetGate(),
                               aCancellationToken, aErrorMessage);
    return false;
}

int TSearchUtils::FtsSearchWithFirstSnippets(const QString& aPrjFolder, const TSearchAppCtx& aAppCtx,
                                             const QString& aFilterStr, TSearchResultList& aFileList,
                                             const TSnippetGate& aFirstSnippets,
                                             const std::shared_ptr<TQzSignal>& aCancellationToken,
                                             QString* aErrorMessage)
{
    // An empty phrase ("") searches for nothing; as a file-name text it would match every name.
    if (aFilterStr.trimmed().isEmpty() || LikeText(aFilterStr.trimmed()).trimmed().isEmpty())
        return 0;
    const auto db = openProjectDb(aAppCtx, aPrjFolder, false);
    if (!db)
        return 0;
    struct THit
    {
        std::unique_ptr<TSearchResult> Hit;
        bool SnippetsRead = false;
    };
    std::vector<THit> hits;
    int snippets = 0;
    try {
        // The text and offsets of a row are read only while the gate is open: the rows after the
        // first screenful cost the index's lists alone, as in the bare full-text query.
        db->QueryGated(SearchSql(), {aFilterStr, LikeText(aFilterStr)}, aFirstSnippets && aFirstSnippets(0, 0),
                       [&](const QVariantList& row, bool& gate) {
                           THit h{std::make_unique<TSearchResult>(), gate};
                           h.Hit->SetResultType(TSearchResultType::srtFile);
                           h.Hit->MetaId = row.value(0).toLongLong();
                           if (gate) {
                               // The path is not known yet: the snippets get it with their file hit.
                               ReadFTSMatchingSnippets(row.value(1).toString(), row.value(2).toByteArray(), aFilterStr,
                                                       *h.Hit->ChildMatches(), QString(), aCancellationToken);
                               snippets += h.Hit->GetChildMatchesCount();
                               gate = aFirstSnippets(int(hits.size()) + 1, snippets);
                           }
                           hits.push_back(std::move(h));
                           return !cancelled(aCancellationToken);
                       });
    } catch (const std::exception& e) {
        // Almost always a search text the full-text syntax cannot parse (an open quote, a lone
        // operator): the user gets no hits and a message, never an exception.
        const QString msg = QString::fromUtf8(e.what());
        qCInfo(lcSearch) << "Search failed:" << msg;
        if (aErrorMessage)
            *aErrorMessage = msg.contains(QLatin1String("malformed MATCH"), Qt::CaseInsensitive)
                ? QStringLiteral("The search text is not a valid search expression: ") + aFilterStr
                : msg;
        return 0;
    }
    // The documents' paths, then which of them are still there: a document deleted behind the
    // index's back is not offered.
    QStringList paths;
    paths.reserve(qsizetype(hits.size()));
    for (THit& h : hits) {
        if (cancelled(aCancellationToken) || (aAppCtx.IsAppClosing && aAppCtx.IsAppClosing()))
            return 0;
        const auto meta =
            aAppCtx.MetadataDbMgr ? aAppCtx.MetadataDbMgr->GetCachedFileMetaById(aPrjFolder, h.Hit->MetaId) : nullptr;
        paths << (meta ? meta->RTFullPath : QString());
    }
    const std::vector<bool> exists = existingPaths(paths);
    int leadingRead = 0;
    bool allRead = true;
    for (size_t i = 0; i < hits.size(); ++i) {
        const QString& path = paths[qsizetype(i)];
        if (path.isEmpty() || !exists[i])
            continue;
        THit& h = hits[i];
        h.Hit->FilePath = path;
        TSearchResultList& found = *h.Hit->ChildMatches();
        for (int k = 0; k < found.Count(); ++k)
            found.Items(k)->FilePath = path;
        allRead = allRead && h.SnippetsRead;
        if (allRead)
            ++leadingRead;
        aFileList.Add(std::move(h.Hit));
    }
    return leadingRead;
}

bool TSearchUtils::ReadFileMatchingSnippets(const QString& aPrjFolder, const TSearchAppCtx& aAppCtx,
                                            const QString& aFilterStr, qint64 aMetaId, TSearchResult& aFileHit,
                                            const std::shared_ptr<TQzSignal>& aCancellationToken)
{
    const auto db = openProjectDb(aAppCtx, aPrjFolder, false);
    if (!db || aFilterStr.trimmed().isEmpty() || LikeText(aFilterStr.trimmed()).trimmed().isEmpty()
        || !aFileHit.ChildMatches())
        return false;
    // The stored row by its id, then the query over that row alone (see TDocMatchProbe).
    QString content, fileName;
    QByteArray offsets;
    bool found = false;
    try {
        db->Query(QStringLiteral("SELECT Content, FileName FROM DocFTS WHERE rowid = ?1"), {aMetaId},
                  [&](const QVariantList& row) {
                      content = row.value(0).toString();
                      fileName = row.value(1).toString();
                      found = true;
                      return false;
                  });
        found = found && docMatchProbe().Match(aFilterStr, content, fileName, offsets);
    } catch (const std::exception& e) {
        qCInfo(lcSearch) << "Snippets not read:" << e.what();
        return false;
    }
    if (!found)
        return false;
    aFileHit.ChildMatches()->Clear();
    ReadFTSMatchingSnippets(content, offsets, aFilterStr, *aFileHit.ChildMatches(), aFileHit.FilePath,
                            aCancellationToken);
    return true;
}

int TSearchUtils::ReadFilesMatchingSnippets(const QString& aPrjFolder, const TSearchAppCtx& aAppCtx,
                                            const QString& aFilterStr, const std::vector<TSearchResult*>& aFileHits,
                                            const std::shared_ptr<TQzSignal>& aCancellationToken,
                                            const std::function<bool(int aIndex)>& aOnFilled)
{
    const auto db = openProjectDb(aAppCtx, aPrjFolder, false);
    if (!db || aFileHits.empty() || aFilterStr.trimmed().isEmpty()
        || LikeText(aFilterStr.trimmed()).trimmed().isEmpty())
        return 0;
    QHash<qint64, int> indexOfId;
    indexOfId.reserve(qsizetype(aFileHits.size()));
    qint64 lo = std::numeric_limits<qint64>::max(), hi = std::numeric_limits<qint64>::min();
    for (size_t i = 0; i < aFileHits.size(); ++i) {
        const TSearchResult* hit = aFileHits[i];
        if (!hit || !hit->ChildMatches())
            continue;
        indexOfId.insert(hit->MetaId, int(i));
        lo = qMin(lo, hit->MetaId);
        hi = qMax(hi, hit->MetaId);
    }
    if (indexOfId.isEmpty())
        return 0;
    int filled = 0;
    try {
        // The id range lets the full-text engine skip the rows outside it; rows inside it that
        // are not asked for (shown already) are passed over.
        db->Query(QStringLiteral("SELECT rowid, Content, offsets(DocFTS) FROM DocFTS WHERE DocFTS MATCH ?1 "
                                 "AND rowid BETWEEN ?2 AND ?3"),
                  {aFilterStr, lo, hi}, [&](const QVariantList& row) {
                      if (cancelled(aCancellationToken))
                          return false;
                      const auto at = indexOfId.constFind(row.value(0).toLongLong());
                      if (at == indexOfId.constEnd())
                          return true;
                      TSearchResult& hit = *aFileHits[size_t(*at)];
                      hit.ChildMatches()->Clear();
                      ReadFTSMatchingSnippets(row.value(1).toString(), row.value(2).toByteArray(), aFilterStr,
                                              *hit.ChildMatches(), hit.FilePath, aCancellationToken);
                      ++filled;
                      return !aOnFilled || aOnFilled(*at);
                  });
    } catch (const std::exception& e) {
        qCInfo(lcSearch) << "Snippets not read:" << e.what();
    }
    return filled;
}

TFtsOffsetInfoArray TSearchUtils::DecodeSqliteFTSOffsets(const QByteArray& Offsets, const QString& Content)
{
    // The numbers, until anything that is neither a digit nor a blank.
    QList<qint64> nums;
    {
        qint64 cur = 0;
        bool inNum = false;
        for (char c : Offsets) {
            if (c >= '0' && c <= '9') {
                cur = cur * 10 + (c - '0');
                inNum = true;
                if (cur > std::numeric_limits<qint32>::max())
                    cur = std::numeric_limits<qint32>::max();
            } else if (c == ' ') {
                if (inNum)
                    nums << cur;
                cur = 0;
                inNum = false;
            } else {
                break;
            }
        }
        if (inNum)
            nums << cur;
    }
    const qsizetype count = nums.size() / 4;
    TFtsOffsetInfoArray out(count);
    const char16_t* p = reinterpret_cast<const char16_t*>(Content.utf16());
    const qsizetype n = Content.size();
    qsizetype pos = 0;  // UTF-16 position
    qint64 bytePos = 0; // UTF-8 bytes consumed up to `pos`
    // The UTF-8 length of the character at `pos` and its UTF-16 length: a surrogate pair is one
    // character of four bytes.
    auto step = [&](qsizetype at, int& units) -> int {
        const char16_t c = p[at];
        units = 1;
        if (c < 0x80)
            return 1;
        if (c < 0x800)
            return 2;
        if (QChar::isHighSurrogate(c) && at + 1 < n && QChar::isLowSurrogate(p[at + 1])) {
            units = 2;
            return 4;
        }
        return 3;
    };
    for (qsizetype i = 0; i < count; ++i) {
        TFtsOffsetInfo& info = out[i];
        info.ColumnIdx = qint32(nums[4 * i]);
        info.TermIdx = qint32(nums[4 * i + 1]);
        const qint64 byteStart = nums[4 * i + 2];
        const qint64 byteLen = nums[4 * i + 3];
        // Matches normally come in text order; one that starts before the walk's position (the
        // other column's, for instance) is found by walking again from the start.
        if (byteStart < bytePos) {
            pos = 0;
            bytePos = 0;
        }
        while (pos < n && bytePos < byteStart) {
            int units;
            bytePos += step(pos, units);
            pos += units;
        }
        info.CharStart = qint32(pos);
        qsizetype end = pos;
        qint64 endByte = bytePos;
        while (end < n && endByte < byteStart + byteLen) {
            int units;
            endByte += step(end, units);
            end += units;
        }
        info.CharLen = qint32(end - pos);
    }
    return out;
}

void TSearchUtils::ReadFTSMatchingSnippets(const QString& aDocText, const QByteArray& aSqliteOffsets,
                                           const QString& aSearchStr, TSearchResultList& aMatchedSnippets,
                                           const QString& aFilePath,
                                           const std::shared_ptr<TQzSignal>& aCancellationToken)
{
    if (aDocText.isEmpty())
        return;
    const TFtsOffsetInfoArray matches = DecodeSqliteFTSOffsets(aSqliteOffsets, aDocText);
    if (matches.isEmpty())
        return;
    const bool phrase = FTSIsPhraseSearch(aSearchStr);
    const qsizetype textLen = aDocText.size();
    std::vector<std::unique_ptr<TSearchResult>> snippets;
    std::vector<QString> plain;
    for (qsizetype k = 0; k < matches.size(); ++k) {
        const TFtsOffsetInfo& m = matches[k];
        if (cancelled(aCancellationToken))
            return; // a cancelled run adds nothing
        if (m.ColumnIdx != 0)
            continue;
        auto r = std::make_unique<TSearchResult>();
        r->SetResultType(TSearchResultType::srtSnippet);
        r->FilePath = aFilePath;
        r->MatchDocProp = TDocPropType::dptDocContent;
        r->MatchStart = m.CharStart;
        r->TermIdx = m.TermIdx;
        qsizetype matchEnd = m.CharStart + m.CharLen;
        if (phrase && m.TermIdx == 0) {
            // A phrase occurrence is its terms in a row (term 0, 1, 2, ...): the match is the
            // document's own words from the first to the last, as the editor selects them (the
            // typed phrase may differ in case, spacing or word endings).
            for (qsizetype j = k + 1, term = 1;
                 j < matches.size() && matches[j].ColumnIdx == 0 && matches[j].TermIdx == term; ++j, ++term)
                matchEnd = qMax<qsizetype>(matchEnd, matches[j].CharStart + matches[j].CharLen);
        }
        r->MatchLen = int(matchEnd - m.CharStart);
        r->ExactMatchingStr = aDocText.mid(m.CharStart, r->MatchLen);
        const qsizetype L = qMin<qsizetype>(12, m.CharStart);
        qsizetype T = 20;
        if (textLen < r->MatchLen + 20)
            T = textLen + L - m.CharStart - r->MatchLen;
        T = qMax<qsizetype>(0, T);
        QString s = aDocText.mid(m.CharStart - L, r->MatchLen + L + T);
        qsizetype matchAt = L; // the match's position within the snippet
        if (r->MatchStart > 0) {
            // Start the context at a word: drop the partial word before the first blank run.
            qsizetype i = 0;
            while (i < L && !isSnippetBlank(s[i]))
                ++i;
            if (i < L - 1) {
                qsizetype j = i;
                while (j < s.size() && isSnippetBlank(s[j]))
                    ++j;
                if (j < L - 1) {
                    s.remove(0, j);
                    matchAt -= j;
                }
            }
            s.prepend(QStringLiteral("..."));
            matchAt += 3;
        }
        if (r->MatchStart + r->MatchLen + 1 < textLen) {
            // End the context at a word, never inside the match itself.
            const qsizetype n = s.size();
            const qsizetype windowStart = qMax(n - T, matchAt + r->MatchLen);
            qsizetype i = n - 1;
            while (i >= windowStart && !isSnippetBlank(s[i]))
                --i;
            if (i >= windowStart) {
                qsizetype j = i;
                while (j >= 0 && isSnippetBlank(s[j]))
                    --j;
                if (j >= windowStart)
                    s.truncate(j + 1);
            }
            s.append(QStringLiteral("..."));
        }
        plain.push_back(s);
        snippets.push_back(std::move(r));
    }
    int idx = 0;
    for (size_t k = 0; k < snippets.size(); ++k) {
        std::unique_ptr<TSearchResult>& r = snippets[k];
        if (phrase && r->TermIdx != 0)
            continue;
        r->SnippetText = markUp(plain[k], r->ExactMatchingStr);
        r->Idx = idx++;
        aMatchedSnippets.Add(std::move(r));
    }
}

// ---- writing the index ---------------------------------------------------------------------

QSet<qint64> TSearchUtils::IndexedDocIds(TProjectDb& aPrjDb)
{
    // Read from the index's table of sizes, one small row per document: a scan of the index itself
    // reads every document's text (tens of megabytes in a large project) and leaves as much of it
    // in the database's page cache as the cache holds, for as long as the project is open.
    QSet<qint64> ids;
    const auto add = [&ids](const QVariantList& row) {
        ids.insert(row.value(0).toLongLong());
        return true;
    };
    try {
        // In slices: a large project's index has a row for each of hundreds of thousands of
        // documents, and the writes queued meanwhile need not wait for all of them.
        aPrjDb.QueryInSlices(QStringLiteral("SELECT docid FROM DocFTS_docsize"), QStringLiteral("docid"), add);
    } catch (const EQzDbError&) {
        // An index made without that table (none of this program's): the index itself.
        ids.clear();
        aPrjDb.Query(QStringLiteral("SELECT rowid FROM DocFTS"), {}, add);
    }
    return ids;
}

bool TSearchUtils::SaveFileTextContent(const QString& aPrjFolder, const TSearchAppCtx& aAppCtx, qint64 aMetaId,
                                       const QString& aFile, const QString& aDocContent)
{
    const auto db = openProjectDb(aAppCtx, aPrjFolder, false);
    if (!db)
        return false;
    TQzBatch batch;
    return SaveFileTextContent(*db, batch, aPrjFolder, aMetaId, aFile, aDocContent, true);
}

bool TSearchUtils::SaveFileTextContent(TProjectDb& aPrjDb, TQzBatch& aPrjDbBat, const QString&, qint64 aMetaId,
                                       const QString& aFile, const QString& aDocContent, bool aCommitToDb)
{
    TSQLDocFTS row;
    const bool exists = aPrjDb.LoadFtsRecordById(aMetaId, row);
    if (exists && row.Content == aDocContent)
        return false;
    UpdateDocFtsRow(aPrjDbBat, row, aMetaId, aFile, exists, &aDocContent);
    if (aPrjDbBat.Count() == 0)
        return false;
    return aCommitToDb ? aPrjDb.SendBatch(aPrjDbBat) : true;
}

void TSearchUtils::UpdateDocFtsRow(TQzBatch& aBatch, TSQLDocFTS& aRow, qint64 aMetaId, const QString& aFilePath,
                                   bool aRowExists, const QString* aText)
{
    aRow.ID = aMetaId;
    QString fields;
    const QString name = QFileInfo(aFilePath).fileName();
    if (aRow.FileName != name) {
        aRow.FileName = name;
        fields = QStringLiteral("FileName");
    }
    if (aText && aRow.Content != *aText) {
        aRow.Content = *aText;
        fields += fields.isEmpty() ? QStringLiteral("Content") : QStringLiteral(",Content");
    }
    // A document's text row has writers on more than one thread (the reading after an open, the
    // watcher's documents, an editor's save): whether the row is stored is decided when the batch
    // is sent, not when it was looked at. A new text replaces whatever row stands then; a row
    // written without text never replaces one that has it.
    if (aText && (!aRowExists || !fields.isEmpty()))
        aBatch.Put(aRow);
    else if (!aRowExists)
        aBatch.Put(aRow, false);
    else if (!fields.isEmpty())
        aBatch.Update(aRow, fields, false);
}

void TSearchUtils::SaveFtsInfo(TQzBatch& aBatch, TSQLFileFtsInfo& aInfo, qint64 aMetaId)
{
    if (aInfo.HasValidId()) {
        aBatch.Update(aInfo, QString(), false);
    } else {
        aInfo.ID = aMetaId;
        aBatch.Add(aInfo);
    }
}

QString TSearchUtils::GetMetadataIndexText(const TSQLFileMeta&)
{
    // The metadata is searched through its own views; it adds no text to the index.
    return QString();
}

TIndexDataTypes TSearchUtils::DetectWhichKindsFTSDataShouldBeIndexed(const QString& aFile,
                                                                     const QDateTime& aFileModTimeUtc,
                                                                     TSQLFileFtsInfo& aFtsInfo,
                                                                     TDocTypeServiceCacher& aDocTypeServices,
                                                                     bool aIsFirstTimeIndex)
{
    if (!aDocTypeServices.IsDocSupportTextExtracting(aFile))
        return {};
    const qint64 size = QFileInfo(aFile).size();
    if (!aIsFirstTimeIndex && size == aFtsInfo.LastSaveFileSize && aFtsInfo.DocContentLastSaveTimeUtc.isValid()
        && aFileModTimeUtc <= aFtsInfo.DocContentLastSaveTimeUtc)
        return {};
    aFtsInfo.DocContentLastSaveTimeUtc = aFileModTimeUtc.addMSecs(1000);
    aFtsInfo.LastSaveFileSize = size;
    return {TIndexDataType::idtDocContent};
}

bool TSearchUtils::IndexSpecifiedFileOrFilesFromProjectFolder(const QString& aPrjFolder,
                                                              const QString& aSpecifiedFilesAsStrings,
                                                              const TSearchAppCtx& aAppCtx,
                                                              TDocTypeServiceCacher& aDocTypeServices,
                                                              const std::shared_ptr<TQzSignal>& aCancellationToken)
{
    const auto db = openProjectDb(aAppCtx, aPrjFolder, false);
    if (!db || !aAppCtx.MetadataDbMgr)
        return false;
    const bool wholeProject = aSpecifiedFilesAsStrings.trimmed().isEmpty();
    QStringList files;
    if (wholeProject) {
        const auto prj = aAppCtx.ProjectDbMgr->GetCachedProjectData(aPrjFolder, false);
        TFolderMgr::LoadFolderContentIntoStringList(
            aPrjFolder, aPrjFolder, files, true, FileSysObjTypeBit(TFileSysObjType::ftFile),
            TDocTypeServiceProvider::GetInst().GetAllSupportedFileExtAsFileMasks(),
            prj ? prj->ExcludedDirList : QStringList());
    } else {
        for (const QString& line : aSpecifiedFilesAsStrings.split(QLatin1Char('\n'))) {
            const QString f = line.trimmed();
            if (!f.isEmpty())
                files << f;
        }
    }
    if (files.isEmpty() || cancelled(aCancellationToken))
        return false;

    bool ok = true;
    QSet<qint64> seen;
    auto batch = std::make_unique<TQzBatch>();
    int docsInBatch = 0;
    auto flush = [&] {
        if (batch->Count() > 0 && !db->SendBatch(*batch))
            ok = false;
        batch = std::make_unique<TQzBatch>();
        docsInBatch = 0;
    };
    for (const QString& path : files) {
        if (cancelled(aCancellationToken))
            return false;
        if (!aDocTypeServices.IsDocSupportTextExtracting(path))
            continue;
        const auto meta = aAppCtx.MetadataDbMgr->GetCachedFileMetadata(aPrjFolder, path, true, false, true);
        if (!meta || !meta->HasValidId())
            continue;
        const qint64 id = meta->ID;
        const QString metaPath = meta->RTFullPath.isEmpty() ? path : meta->RTFullPath;
        seen.insert(id);
        TSQLFileFtsInfo info;
        if (!db->Retrieve(id, info))
            info.ID = 0;
        const QDateTime modTime = QzFileUtils::GetFileModificationTimeUtc(path, true);
        const bool hasDocRow = docFtsRowExists(*db, id);
        const TIndexDataTypes kinds =
            DetectWhichKindsFTSDataShouldBeIndexed(path, modTime, info, aDocTypeServices, !hasDocRow);
        if (kinds.IsEmpty())
            continue;
        // Read the text first: a document that cannot be read now is not stamped as indexed, so
        // the next run tries it again.
        QString text;
        if (kinds.Contains(TIndexDataType::idtDocContent)) {
            try {
                text = aDocTypeServices.ExtractText(path);
            } catch (const std::exception& e) {
                qCInfo(lcSearch) << "Not indexed:" << path << ":" << e.what();
                continue;
            }
        }
        if (cancelled(aCancellationToken))
            return false;
        info.FileName = QFileInfo(metaPath).fileName();
        info.RelPath = relPath(aPrjFolder, metaPath);
        info.FileExt = QzFileUtils::ExtractFileExt(path);
        SaveFtsInfo(*batch, info, id);
        TSQLDocFTS docRow;
        if (hasDocRow)
            db->LoadFtsRecordById(id, docRow);
        UpdateDocFtsRow(*batch, docRow, id, metaPath, hasDocRow,
                        kinds.Contains(TIndexDataType::idtDocContent) ? &text : nullptr);
        if (++docsInBatch >= kIndexBatchDocs)
            flush();
    }
    if (cancelled(aCancellationToken))
        return false;
    flush();
    if (wholeProject && ok) {
        // Documents that are no longer in the project leave the index.
        QList<qint64> gone;
        for (qint64 id : IndexedDocIds(*db))
            if (!seen.contains(id))
                gone << id;
        for (qint64 id : gone)
            ok = RemoveDocFromIndex(aPrjFolder, aAppCtx, id) && ok;
    }
    return ok;
}

std::shared_ptr<TQzWorkItem> TSearchUtils::QueueIndexing(TQzThreadPool& aPool, const QString& aPrjFolder,
                                                         const QString& aSpecifiedFilesAsStrings,
                                                         const TSearchAppCtx& aAppCtx,
                                                         TDocTypeServiceCacher& aDocTypeServices,
                                                         std::function<void(bool ok)> aOnDone)
{
    TDocTypeServiceCacher* cache = &aDocTypeServices;
    return aPool.QueueAnonymousMethod(
        TQzWorkerProc([=](TQzWorkerContext& ctx) {
            bool ok = false;
            try {
                ok = IndexSpecifiedFileOrFilesFromProjectFolder(aPrjFolder, aSpecifiedFilesAsStrings, aAppCtx, *cache,
                                                                ctx.CancellationToken());
            } catch (const std::exception& e) {
                qCWarning(lcSearch) << "Indexing of" << aPrjFolder << "failed:" << e.what();
            }
            if (aOnDone)
                aOnDone(ok);
        }),
        false, true);
}

bool TSearchUtils::RemoveDocFromIndex(const QString& aPrjFolder, const TSearchAppCtx& aAppCtx, qint64 aMetaId)
{
    const auto db = openProjectDb(aAppCtx, aPrjFolder, false);
    if (!db)
        return false;
    TQzBatch batch;
    batch.Delete(TSQLDocFTS::RecordDef(), aMetaId);
    batch.Delete(TSQLFileFtsInfo::RecordDef(), aMetaId);
    // A delete of a row that is not there is not a failure here.
    db->SendBatch(batch);
    return !docFtsRowExists(*db, aMetaId);
}

bool TSearchUtils::IndexFileMetadata(const QString& aPrjFolder, TSQLFileMeta& aMeta, TSQLFileFtsInfo& aFtsInfo,
                                     const QString& aFilePath, const TSearchAppCtx& aAppCtx, TDocTypeServiceCacher&,
                                     const std::shared_ptr<TQzSignal>& aCancellationToken)
{
    const auto db = openProjectDb(aAppCtx, aPrjFolder, true);
    if (!db || !aMeta.HasValidId())
        return false;
    TQzBatch batch;
    aFtsInfo.MetadataLastSaveTimeUtc = QDateTime::currentDateTimeUtc();
    const bool rowExists = aFtsInfo.HasValidId();
    SaveFtsInfo(batch, aFtsInfo, aMeta.ID);
    if (cancelled(aCancellationToken))
        return false;
    TSQLDocFTS docRow;
    const bool hasDocRow = rowExists && db->LoadFtsRecordById(aMeta.ID, docRow);
    const QString metaText = GetMetadataIndexText(aMeta);
    Q_UNUSED(metaText);
    UpdateDocFtsRow(batch, docRow, aMeta.ID, aFilePath, hasDocRow, nullptr);
    if (cancelled(aCancellationToken))
        return false;
    return db->SendBatch(batch);
}
