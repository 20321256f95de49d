#pragma once

// Import of a Plotvellum project file (".pvprj", one SQLite file of documents, folders, notes and
// tags) into a new project: the entry tree becomes folders and .docx documents under the project's
// "Writings" folder, and every entry's synopsis, notes, status, dates, targets and tags go into the
// folder metadata databases.
//
// The source is outside input: it is opened read-only; a title or extension taken from it never
// leads a path out of the project's Writings folder (refused names become "Untitled", extensions are
// "." plus 1 to 10 letters or digits, every path is checked to lie inside); content in another format
// is converted through a private office instance, from a copy in a private temporary folder.

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class QObject;
class TMetadataDbMgr;
class TProjectDb;
class TProjectDbMgr;
class TSQLFileMeta;

class TPvPrjFileImporter
{
public:
    /// Converts `src` into `target` in the format of `targetExt`; true when the target exists after.
    using TConverter = std::function<bool(const QString& src, const QString& target, const QString& targetExt)>;

    /// The application context's managers (not owned).
    TPvPrjFileImporter(TMetadataDbMgr* metadataDbMgr, TProjectDbMgr* projectDbMgr);
    ~TPvPrjFileImporter();
    TPvPrjFileImporter(const TPvPrjFileImporter&) = delete;
    TPvPrjFileImporter& operator=(const TPvPrjFileImporter&) = delete;

    /// Imports the file into the project folder behind the wait window over `aPopupParent`; the
    /// number of documents written. An error ends the import (shown by the wait window) and what was
    /// written stays.
    int ImportPVProjectFile(QObject* aPopupParent, const QString& aPvPrjFile, const QString& aPrjFolder);

    /// The project's status id for a Plotvellum status (unknown ones: no status, 1).
    static qint64 ConvertPVStatusIdToQuirewrightStatusId(qint64 aPvStatusId);
    /// Renames the project's status to the name (when it is not blank and differs).
    static void EnsureStatusNameIs(TProjectDb& aPrjDb, qint64 aStatusId, const QString& aStatusName);

    /// Replaces the converter (default: the private office instance, started on first need).
    void SetConverter(TConverter converter);

    /// A name usable for a file or folder made from the source: not empty, not "." or "..", and
    /// without "/" or NUL.
    static bool IsSafeEntryName(const QString& name);
    /// "." followed by 1 to 10 ASCII letters or digits.
    static bool IsAcceptableExt(const QString& ext);
    /// A Plotvellum day number (Julian day) as a UTC date-time; 0 gives no date (a null value).
    static QDateTime JulianDayToUtc(double julianDay);

private:
    struct TRun;
    void ImportDocsOfParent(TRun& run, const QString& aTargetFolder, qint64 aParentId);
    void ImportChildDocs(TRun& run, const QString& aFolder, qint64 aParentId);
    bool HasChildDocs(TRun& run, qint64 aDocId);
    qint64 GetDocCount(TRun& run);
    /// Writes the entry's content to the target path; counts it when it did not fail.
    void ExportDocContent(TRun& run, qint64 aDocId, const QString& aTargetPath, const QString& aExt);
    /// The content blob of the entry into a new file; false when there is none to read.
    bool SaveContentBlobToFile(TRun& run, qint64 aDocId, const QString& aFilePath);
    void ImportTags(TRun& run, const QString& aTagText, TSQLFileMeta& aMeta);

    TMetadataDbMgr* FMetadataDbMgr;
    TProjectDbMgr* FProjectDbMgr;
    TConverter FConverter;
};
