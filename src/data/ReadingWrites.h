#pragma once

// What a reading of documents (counts, synopsis, dates) stores in a folder's "file.metad".
//
// The synopsis a reading takes from a document's opening words (an automatic one) belongs to the
// item only while the item has no synopsis or an automatic one: a synopsis the writer typed is never
// replaced by it. A reading works on a copy of the row taken before it read the document (on a
// worker, or while the writer's last keystrokes were still held back by the metadata pane), so the
// rule is kept where the row is written, against the row as it is stored at that moment: whichever
// of the two writes reaches the file first, the writer's synopsis is the one it holds.

#include <QString>

#include <memory>
#include <vector>

class TQzBatch;
class TQzSQLRestServerDB;
class TSQLFileMeta;

/// The writes of a reading into one folder's database, sent together in one transaction.
class TReadingWrites
{
public:
    TReadingWrites();
    ~TReadingWrites();
    TReadingWrites(const TReadingWrites&) = delete;
    TReadingWrites& operator=(const TReadingWrites&) = delete;
    TReadingWrites(TReadingWrites&&) noexcept;
    TReadingWrites& operator=(TReadingWrites&&) noexcept;

    /// Queues the columns the reading listed for the row (as the document-type services list them,
    /// joined with ","); answers the number by which SynopsisStored tells of its synopsis after the
    /// send, -1 when the row's columns hold no automatic synopsis.
    int Add(const TSQLFileMeta& row, const QString& fieldsCsv);
    bool IsEmpty() const;
    /// Sends what was queued in one transaction (joining the caller's); false when it was not
    /// stored. Logs a failure rather than throw.
    bool Send(TQzSQLRestServerDB& db);
    /// After a Send: whether the synopsis of Add's answer was stored (false: the stored row held a
    /// synopsis the writer typed, and keeps it).
    bool SynopsisStored(int which) const;

    /// Whether the listed columns of the row store an automatic synopsis.
    static bool ListsAutoSynopsis(const TSQLFileMeta& row, const QString& fieldsCsv);
    /// The listed columns without the synopsis and its mark.
    static QString WithoutSynopsis(const QString& fieldsCsv);
    /// Stores one row's reading: at once, or queued in order with the database's other queued
    /// writes (`asyncSave`, true at once).
    static bool Save(TQzSQLRestServerDB& db, const TSQLFileMeta& row, const QString& fieldsCsv, bool asyncSave);

private:
    std::unique_ptr<TQzBatch> FBatch;
    std::vector<std::unique_ptr<TSQLFileMeta>> FSynopses;
    std::vector<bool> FStored;
};
