/*
 * Copies a project kept in an SQLite file into the website folder of a project here, as folders
 * and documents with a metadata row for each imported entry. ImportPVProjectFile opens the source,
 * gathers the state of the run in a TRun and starts at the top level; ImportDocsOfParent and
 * ImportChildDocs then call each other down the tree. For each entry a free name is chosen, the
 * row is created, the content is written or the children are imported, and the row is saved last.
 * A failed conversion costs one document, while database and path errors throw and end the import.
 */
#include "data/import/PvPrjFileImporter.h"

#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/QzDataHooks.h"
#include "data/QzWaitHook.h"
#include "data/import/QzDiSqliteUtils.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"

#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzDateTimeUtilsU.h"
#include "foundation/QzFileUtils.h"

#include "office/QzMsWordUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <QTemporaryDir>

#include <sqlite3.h>

Q_LOGGING_CATEGORY(lcPvImport, "quire.data.import")

namespace {

using QzAppHooks::TranslateText;

/// Column numbers of the entry query.
enum TEntryCol {
    // The order must match the SELECT list of cEntrySql exactly, from colDocId as 0 to colLabelId
    // as 21; a column added in the middle of one must be added at the same place in the other.
    colDocId,
    colDocType,
    colIdx,
    colTitle,
    colExt,
    colSynopsis,
    colNotes,
    colStatusName,
    colLabelName,
    colTag,
    colStartDate,
    colEndDate,
    colContent,
    colPublishedDate,
    colCreatedTime,
    colModifiedTime,
    colTargetWordCount,
    colTargetCharCount,
    colMetaData,
    colBreakBefore,
    colStatusId,
    colLabelId
};

// Status and label come twice: as names from DocsFTS and as ids from Docs. The inner join leaves
// out an entry that has no DocsFTS row. Sorting by Idx also decides which of two equal titles
// keeps the plain name, as the first one imported takes it.
const char* const cEntrySql =
    "SELECT Docs.DocId, DocType, Idx, Title, Ext, Synopsis, Notes, DocsFTS.Status, DocsFTS.Label, Tag, StartDate, "
    "EndDate, Content, PublishedDate, CreatedTime, ModifiedTime, TargetWordCount, TargetCharCount, MetaData, "
    "BreakBefore, Docs.Status AS StatusId, Docs.Label AS LabelId "
    "FROM DocsFTS inner join Docs on Docs.DocId=DocsFTS.DocId WHERE ParentId=? order by ParentId, Idx";

const char* const cUntitled = "Untitled";

// The text is fetched before its length, because sqlite3_column_bytes then counts the bytes of the
// UTF-8 form. SQLite owns the buffer only until the next step or conversion, so the text is copied
// at once. SQL NULL gives a null string.
QString ColumnText(sqlite3_stmt* stmt, int col)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, col)) : QString();
}

// Source types that become folders on disk. Type 0, a document, is tested by the caller, and a
// type in neither group is skipped without its children being visited.
bool IsFolderType(qint64 docType)
{
    return docType == 2 || docType == 3 || docType == 4 || docType == 5 || docType == 9;
}

/// True when `path` lies strictly below `root` (both made clean; a "/" boundary).
bool IsInside(const QString& root, const QString& path)
{
    // The added slash stops a sibling with the same beginning: for the root "/p/site",
    // "/p/site2/a" is outside. Cleaning resolves "..", so "/p/site/../x" becomes "/p/x" and is
    // outside too.
    const QString r = QDir::cleanPath(root) + u'/';
    return QDir::cleanPath(path).startsWith(r);
}

/// The name made free in the folder: "02", "03"... before the extension while a sibling has it in
/// any case (two names differing only in case would share one metadata row).
QString MakeNameUnique(const QString& folder, const QString& name, bool isFolder)
{
    // Hidden and system entries are listed as well, since they occupy names just like the visible
    // ones.
    const QStringList siblings =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QSet<QString> taken;
    for (const QString& s : siblings)
        taken.insert(s.toLower());
    if (!taken.contains(name.toLower()))
        return name;
    // The number goes between stem and extension: with "Scene.docx" taken, "Scene02.docx" is
    // tried, then "Scene03.docx". A folder name is not split, so a dot in it counts as plain text
    // and "Part 1.5" becomes "Part 1.502".
    const QString dotExt = isFolder ? QString() : QzFileUtils::ExtractFileExt(name);
    const QString stem = name.left(name.size() - dotExt.size());
    for (int n = 2;; ++n) {
        // Two digits are a minimum, not a limit: 2 gives "02" and 100 gives "100". The loop ends
        // because the set of taken names is finite.
        const QString candidate = stem + QString::number(n).rightJustified(2, u'0') + dotExt;
        if (!taken.contains(candidate.toLower()))
            return candidate;
    }
}

} // namespace

// The state of one import, passed by reference through the recursion. It lives inside the progress
// callback, so the office, the source database and the temporary folder are released on success
// and on an exception alike.
struct TPvPrjFileImporter::TRun
{
    sqlite3* Src = nullptr;
    sqlite3_stmt* Entries = nullptr;   // not shared between levels: each level prepares its own
    std::shared_ptr<TProjectDb> PrjDb; // shared with the project manager for the run
    QString PrjFolder;
    QString SiteRoot;
    // Borrowed from the callback that holds the run, and not to be kept beyond it.
    QzWaitHook::IWaitProgress* Progress = nullptr;
    // Number of source documents of type 0, used only for the progress text and bar.
    qint64 Total = 0;
    // Documents written so far, including empty ones made for entries without content; folders and
    // failed conversions do not count.
    int Counter = 0;
    QSet<qint64> Visited; // an entry is imported once, whatever the source's parent links say
    IWordApplicationPtr WordApp;
    std::unique_ptr<QTemporaryDir> TempDir;

    ~TRun()
    {
        // Nothing may leave a destructor that can run while another exception is unwinding, so a
        // failing Quit is swallowed and the database still gets closed.
        if (WordApp) {
            try {
                WordApp->Quit();
            } catch (...) {}
        }
        // SQLite can hand out a handle even when opening fails, and this closes that one too.
        if (Src)
            sqlite3_close_v2(Src);
    }
};

// Both managers are used without a null test during an import, so both must be valid by then.
TPvPrjFileImporter::TPvPrjFileImporter(TMetadataDbMgr* metadataDbMgr, TProjectDbMgr* projectDbMgr)
    : FMetadataDbMgr(metadataDbMgr), FProjectDbMgr(projectDbMgr)
{}

TPvPrjFileImporter::~TPvPrjFileImporter() = default;

// The converter returns true on success. It must be set before ImportPVProjectFile is called,
// which creates an office instance only when there is no converter.
void TPvPrjFileImporter::SetConverter(TConverter converter)
{
    FConverter = std::move(converter);
}

// Accepts a single path component only. It is applied twice: to the cleaned title, where a refusal
// leads to "Untitled", and to the final numbered name, where it ends the import.
bool TPvPrjFileImporter::IsSafeEntryName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/')
        && !name.contains(QChar(0));
}

// Accepts a dot followed by one to ten ASCII letters or digits: ".docx" passes, while "docx", "."
// and ".tar.gz" do not. The extension comes from the source and becomes part of a temporary file
// name, so separators must not get through.
bool TPvPrjFileImporter::IsAcceptableExt(const QString& ext)
{
    if (ext.size() < 2 || ext.size() > 11 || ext[0] != u'.')
        return false;
    for (qsizetype i = 1; i < ext.size(); ++i) {
        const char16_t c = ext[i].unicode();
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

QDateTime TPvPrjFileImporter::JulianDayToUtc(double julianDay)
{
    // SQLite reads a NULL column as 0.0, so a missing date ends here as a null QDateTime.
    if (julianDay == 0)
        return QDateTime();
    // 2415018.5 is the Julian day of 1899-12-30 00:00, day zero of Delphi dates. For example,
    // 2451545.0 gives 36526.5, which is 2000-01-01 12:00. The source value is taken as local time,
    // hence the conversion to UTC afterwards.
    const QDateTime local = TQzDateTimeUtils::DelphiDaysToDateTime(julianDay - 2415018.5, Qt::LocalTime);
    return TQzDateTimeUtils::LocalToUtc(local);
}

// The listed ids lead to distinct targets, so renaming one status by its source name cannot
// overwrite another's. Only row 1 is shared, by every id without a case.
qint64 TPvPrjFileImporter::ConvertPVStatusIdToQuirewrightStatusId(qint64 aPvStatusId)
{
    switch (aPvStatusId) {
    case 1: return 5;  // done
    case 2: return 11; // red flag
    case 3: return 8;  // green flag
    case 4: return 13; // blue flag
    case 5: return 7;  // black flag
    case 7: return 12; // purple flag
    case 8: return 10; // dark yellow flag
    case 9: return 9;  // light yellow flag
    default: return 1; // no status (0, 6 and any other)
    }
}

// Gives the project's status the name used in the source. It is called for each entry, and the
// comparison with the stored name avoids a write when nothing changed. Trimming serves only the
// blank test: the name is stored with its spaces.
void TPvPrjFileImporter::EnsureStatusNameIs(TProjectDb& aPrjDb, qint64 aStatusId, const QString& aStatusName)
{
    if (aStatusName.trimmed().isEmpty())
        return;
    TSQLStatus status;
    if (!aPrjDb.Retrieve(aStatusId, status) || status.StatusName == aStatusName)
        return;
    status.StatusName = aStatusName;
    // Only the StatusName column is passed to the update, and the cache is refreshed only after
    // the write succeeded.
    if (aPrjDb.UpdateSingleRecord(status, QStringLiteral("StatusName")))
        aPrjDb.EnsureAllStatusLoadedIntoCache(true);
}

// Returns the number of documents written. Existing files are not replaced: importing the same
// source again adds numbered copies beside the first ones.
int TPvPrjFileImporter::ImportPVProjectFile(QObject* aPopupParent, const QString& aPvPrjFile, const QString& aPrjFolder)
{
    const QString prjFolder = QDir::cleanPath(aPrjFolder);
    const QString siteRoot = QzDataHooks::GetProjectWebsiteRootFolder(prjFolder);
    QDir().mkpath(siteRoot);

    int exported = 0;
    QzWaitHook::Run(
        aPopupParent, TranslateText(QStringLiteral("lngImportingDocs"), QStringLiteral("Importing documents...")),
        QStringLiteral("Preparing..."), [&](QzWaitHook::IWaitProgress& progress) {
            TRun run;
            run.Progress = &progress;
            run.PrjFolder = prjFolder;
            run.SiteRoot = siteRoot;

            progress.SetProgressText(TranslateText(QStringLiteral("lngStartingMsWordNewInstance"),
                                                   QStringLiteral("Starting new LibreOffice instance"))
                                     + QStringLiteral("..."));
            // The office process itself starts on the first conversion, which most imports never need.
            if (!FConverter)
                run.WordApp = TQzMsWordUtils::CreateRealStandaloneWordApp();

            // Read-only: nothing of the user's source file changes, whatever the import does.
            const QByteArray file = QFile::encodeName(aPvPrjFile);
            // After a failed open the handle, if there is one, holds the error message; it is null
            // only when SQLite could not allocate it.
            if (sqlite3_open_v2(file.constData(), &run.Src, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
                const QString why =
                    run.Src ? QString::fromUtf8(sqlite3_errmsg(run.Src)) : QStringLiteral("out of memory");
                throw EAppBaseException(QStringLiteral("Could not open the Plotvellum project file ") + aPvPrjFile
                                        + QStringLiteral(": ") + why);
            }

            progress.SetProgressText(TranslateText(QStringLiteral("lngWorking"), QStringLiteral("Working...")));
            run.PrjDb = FProjectDbMgr->GetProjectDb(prjFolder, true);
            if (!run.PrjDb)
                throw EAppBaseException(QStringLiteral("Could not open the project database of ") + prjFolder);

            run.Total = GetDocCount(run);
            // The count is 64-bit but the bar takes an int, so a larger total is capped instead of
            // wrapping to a negative value.
            progress.SetProgressBarMaxValue(int(qMin<qint64>(run.Total, INT_MAX)));
            QDir().mkpath(prjFolder);
            try {
                // Top-level entries carry -1 as their parent id. They go into the website folder,
                // the same root that each path is later checked against.
                ImportDocsOfParent(run, siteRoot, -1);
            } catch (...) {
                // The count is copied out before the exception goes on, because the run is
                // destroyed as the callback unwinds.
                exported = run.Counter;
                throw;
            }
            exported = run.Counter;
        });
    return exported;
}

qint64 TPvPrjFileImporter::GetDocCount(TRun& run)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(run.Src, "SELECT COUNT(DocId) FROM Docs WHERE DocType=?", -1, &stmt, nullptr) != SQLITE_OK)
        throw EAppBaseException(QStringLiteral("Plotvellum project import error: ")
                                + QString::fromUtf8(sqlite3_errmsg(run.Src)));
    // Only type 0 is counted, since the bar advances once per exported document and not for
    // folders.
    sqlite3_bind_int(stmt, 1, 0);
    qint64 count = 0;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        count = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return count;
}

// Decides whether a document must become a folder. Children of any type count, even types the
// import later skips. The id is an integer, so the condition text receives only digits and a sign.
bool TPvPrjFileImporter::HasChildDocs(TRun& run, qint64 aDocId)
{
    return QzDiSqliteUtils::GetRecordCountFromDb(run.Src, QStringLiteral("Docs"),
                                                 QStringLiteral("where ParentId=") + QString::number(aDocId))
        > 0;
}

void TPvPrjFileImporter::ImportChildDocs(TRun& run, const QString& aFolder, qint64 aParentId)
{
    QDir().mkpath(aFolder);
    ImportDocsOfParent(run, aFolder, aParentId);
}

void TPvPrjFileImporter::ImportDocsOfParent(TRun& run, const QString& aTargetFolder, qint64 aParentId)
{
    QDir().mkpath(aTargetFolder);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(run.Src, cEntrySql, -1, &stmt, nullptr) != SQLITE_OK)
        throw EAppBaseException(QStringLiteral("Plotvellum project import error: ")
                                + QString::fromUtf8(sqlite3_errmsg(run.Src)));
    // Each level keeps its own statement open while its children are imported, and the guard
    // finalizes it even when a deeper level throws.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, &sqlite3_finalize);
    sqlite3_bind_int64(stmt, 1, aParentId);

    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const qint64 docId = sqlite3_column_int64(stmt, colDocId);
        // Entries are marked before their children are visited, so one met again, through a second
        // DocsFTS row or as its own descendant, is passed over and the recursion ends.
        if (run.Visited.contains(docId))
            continue;
        run.Visited.insert(docId);

        run.Progress->SetProgressText(QStringLiteral("Importing %1 of %2").arg(run.Counter + 1).arg(run.Total));

        const qint64 docType = sqlite3_column_int64(stmt, colDocType);
        const bool isDoc = docType == 0;
        const bool isFolder = IsFolderType(docType);
        if (!isDoc && !isFolder)
            continue; // kinds this program has no place for: nothing on disk, no row
        // Only documents need this question, as folder types always make a folder. A document with
        // children cannot stay a plain file, so it becomes a folder that holds its text as the
        // default document.
        const bool hasChildren = isDoc && HasChildDocs(run, docId);

        QString baseName = QzFileUtils::ToValidFileName(ColumnText(stmt, colTitle));
        if (!IsSafeEntryName(baseName))
            baseName = QString::fromLatin1(cUntitled);
        const bool makesFolder = isFolder || hasChildren;
        // The extension is added before the name is made unique, so that the search compares full
        // file names and the number lands before the extension.
        QString name = makesFolder ? baseName : baseName + QzDataHooks::MainDocFileExt();
        name = MakeNameUnique(aTargetFolder, name, makesFolder);
        const QString path = aTargetFolder + u'/' + name;
        // The check covers the final path and comes before the row, file or folder of this entry
        // is made.
        if (!IsSafeEntryName(name) || !IsInside(run.SiteRoot, path))
            throw EAppBaseException(QStringLiteral("Plotvellum project import error: a path outside the project: ")
                                    + path);

        // The rows belong to the metadata database of the containing folder. An exception and a
        // plain refusal are turned into the same error, which names the database file.
        std::shared_ptr<TMetadataDb> metaDb;
        bool opened = false;
        try {
            opened = FMetadataDbMgr->GetMetadataDbInFolder(aTargetFolder, metaDb, true);
        } catch (const std::exception&) {
            opened = false;
        }
        if (!opened || !metaDb)
            throw EAppBaseException(
                QStringLiteral("Plotvellum project import error: Failed creating/opening metadata database file: ")
                + TMetadataDbMgr::GetFileMetaDbPathByFolderPath(aTargetFolder));

        // The row is created synchronously here, so the update at the end always finds it.
        TSQLFileMeta meta;
        metaDb->LoadFileMetadataByFileName(name, meta, QString(), true, false);
        meta.DisplayOrder = int(sqlite3_column_int64(stmt, colIdx));
        meta.PageDescription = ColumnText(stmt, colSynopsis);
        meta.Notes = ColumnText(stmt, colNotes);
        // NULL or a non-integer value leaves the break type of the row as it was, and the range is
        // checked before the cast so that the enum never receives an unknown number.
        if (sqlite3_column_type(stmt, colBreakBefore) == SQLITE_INTEGER) {
            const qint64 brk = sqlite3_column_int64(stmt, colBreakBefore);
            if (brk >= 0 && brk <= int(TDocBreakType::dbtSectioinBreakContinuous))
                meta.BreakTypeToInsertBefore = TDocBreakType(brk);
        }
        // The id must be converted first, because the rename on the next line applies to the
        // project's status id, not the source's.
        meta.StatusId = ConvertPVStatusIdToQuirewrightStatusId(sqlite3_column_int64(stmt, colStatusId));
        EnsureStatusNameIs(*run.PrjDb, meta.StatusId, ColumnText(stmt, colStatusName));
        meta.DueDateUtc = JulianDayToUtc(sqlite3_column_double(stmt, colEndDate));
        meta.TargetWordCount = int(sqlite3_column_int64(stmt, colTargetWordCount));
        meta.TargetCharCount = int(sqlite3_column_int64(stmt, colTargetCharCount));
        ImportTags(run, ColumnText(stmt, colTag), meta);
        const QString ext = ColumnText(stmt, colExt);

        if (hasChildren) {
            QDir().mkpath(path);
            // Written before the children: a child with the same name as the default document then
            // finds it on disk and gets a number.
            ExportDocContent(run, docId, path + u'/' + QzDataHooks::FolderDefaultDocName(), ext);
            ImportChildDocs(run, path, docId);
        } else if (isDoc) {
            ExportDocContent(run, docId, path, ext);
        } else {
            ImportChildDocs(run, path, docId);
        }

        meta.FileName = name;
        // The key is the lower-case name, which is why MakeNameUnique compares without regard to
        // case.
        meta.FileNameAsKey = name.toLower();
        // The statement still stands on this entry, since the children were read through their own
        // statements, so its columns remain readable here.
        meta.FileCreatedTimeUtc = JulianDayToUtc(sqlite3_column_double(stmt, colCreatedTime));
        meta.FileModTimeUtc = JulianDayToUtc(sqlite3_column_double(stmt, colModifiedTime));
        // A failed update is only logged: the files are already in place and the import goes on.
        if (!metaDb->UpdateSingleRecord(meta))
            qCWarning(lcPvImport).noquote() << "The metadata of" << path << "could not be written";
    }
    // The loop ends on any result other than a row, so this tells the normal end from a read error
    // that would otherwise look like a short list.
    if (rc != SQLITE_DONE)
        throw EAppBaseException(QStringLiteral("Plotvellum project import error: ")
                                + QString::fromUtf8(sqlite3_errmsg(run.Src)));
}

// Returns false when there is no content to open, such as SQL NULL, and throws when the copy
// itself fails; the caller answers false with an empty document. SQLite finds the blob by rowid,
// so DocId must be the table's integer primary key.
bool TPvPrjFileImporter::SaveContentBlobToFile(TRun& run, qint64 aDocId, const QString& aFilePath)
{
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(run.Src, "main", "Docs", "Content", aDocId, 0, &blob) != SQLITE_OK) {
        if (blob)
            sqlite3_blob_close(blob);
        return false;
    }
    std::unique_ptr<sqlite3_blob, int (*)(sqlite3_blob*)> guard(blob, &sqlite3_blob_close);
    QFile out(aFilePath);
    // NewOnly refuses an existing file, so a copy never overwrites one; for this reason the
    // temporary name is cleared before each use.
    if (!out.open(QIODevice::NewOnly | QIODevice::WriteOnly))
        throw EAppBaseException(QStringLiteral("Plotvellum project import error: cannot create ") + aFilePath
                                + QStringLiteral(": ") + out.errorString());
    const int size = sqlite3_blob_bytes(blob);
    QByteArray chunk;
    constexpr int cChunk = 1 << 20;
    for (int offset = 0; offset < size; offset += cChunk) {
        // Reads at most 1 MiB at a time to keep memory small: 2,500,000 bytes are copied as
        // 1,048,576, 1,048,576 and 402,848. An empty blob skips the loop and leaves an empty file.
        const int n = qMin(cChunk, size - offset);
        chunk.resize(n);
        if (sqlite3_blob_read(blob, chunk.data(), n, offset) != SQLITE_OK || out.write(chunk) != n) {
            // Removes the partial file, so that a truncated document is not left in the project.
            out.remove();
            throw EAppBaseException(QStringLiteral("Plotvellum project import error: cannot copy the content of ")
                                    + aFilePath);
        }
    }
    return true;
}

void TPvPrjFileImporter::ExportDocContent(TRun& run, qint64 aDocId, const QString& aTargetPath, const QString& aExt)
{
    const QString targetExt = QzFileUtils::ExtractFileExt(aTargetPath);
    bool failed = false;
    // Content already in the target format is copied byte for byte without the office; case does
    // not matter, so ".DOCX" matches ".docx".
    if (IsAcceptableExt(aExt) && aExt.compare(targetExt, Qt::CaseInsensitive) == 0) {
        if (!SaveContentBlobToFile(run, aDocId, aTargetPath))
            // No content: an empty document keeps the entry's place and its metadata in the project.
            TQzMsWordUtils::CreateEmptyDocFileInDisk(nullptr, aTargetPath, 1, 0);
    } else {
        // Another format: the content goes to a private temporary folder under a name of our own
        // (the source's extension only when it is a plain one), and the office converts it from there.
        if (!run.TempDir) {
            // Made on the first conversion and shared by the later ones; QTemporaryDir deletes it
            // with the run.
            run.TempDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quire-pvprj-XXXXXX"));
            if (!run.TempDir->isValid())
                throw EAppBaseException(QStringLiteral("Plotvellum project import error: no temporary folder"));
        }
        const QString tmp = run.TempDir->filePath(
            QStringLiteral("content-%1%2").arg(aDocId).arg(IsAcceptableExt(aExt) ? aExt : QStringLiteral(".dat")));
        QFile::remove(tmp);
        if (!SaveContentBlobToFile(run, aDocId, tmp)) {
            TQzMsWordUtils::CreateEmptyDocFileInDisk(nullptr, aTargetPath, 1, 0);
        } else {
            try {
                // Both converters report success as true, hence the negation. An exception is
                // treated like a plain failure, so one unreadable document does not stop the
                // others.
                failed = FConverter
                    ? !FConverter(tmp, aTargetPath, targetExt)
                    : !TQzMsWordUtils::ConvertFile(tmp, aTargetPath, targetExt, run.WordApp, false, QString(), true);
            } catch (const std::exception& e) {
                qCWarning(lcPvImport).noquote() << "Converting" << aTargetPath << "failed:" << e.what();
                failed = true;
            }
            QFile::remove(tmp);
            // A failed conversion may have left part of a file, which must not pass for the
            // document.
            if (failed)
                QFile::remove(aTargetPath);
        }
    }
    if (!failed)
        ++run.Counter;
    // The bar moves on after a failure too, while Counter does not, so the bar can reach its end
    // with fewer documents written.
    run.Progress->StepProgressBar(1);
}

void TPvPrjFileImporter::ImportTags(TRun& run, const QString& aTagText, TSQLFileMeta& aMeta)
{
    // Commas alone split: a blank stays part of the name, an empty part is no tag.
    for (const QString& part : aTagText.split(u',')) {
        if (part.isEmpty())
            continue;
        // An existing tag of that name is reused, so a tag shared by many entries is added once.
        std::shared_ptr<TSQLTag> tag = run.PrjDb->GetCachedTagByName(part);
        if (!tag) {
            std::unique_ptr<TSQLTag> added = run.PrjDb->AddNewTag(part);
            tag = run.PrjDb->GetCachedTagByName(part);
            // The cached object is preferred after adding. If the cache does not return it,
            // ownership of the new object moves into the shared pointer, provided that it received
            // an id.
            if (!tag && added && added->ID > 0)
                tag = std::shared_ptr<TSQLTag>(std::move(added));
        }
        if (tag && tag->ID > 0)
            aMeta.TryAddTag(tag->ID, tag->TagName);
    }
}
