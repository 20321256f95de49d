#pragma once

// "publish.metad": the history database in the root of every local output folder. It remembers the
// last website compilation, every generated page (to tell stale pages, and which files of the folder
// this program made) and every uploaded file (to upload only what changed).

#include "data/LockedObject.h"
#include "data/QzSQLRestServerDB.h"
#include "foundation/AppBaseException.h"

#include <QHash>
#include <QString>
#include <memory>

class TQzThreadPool;

// `EDbFileNotExist` (the history database file of a folder is missing and was not to be created)
// is the application's own.
#include "app/AppCommonTypes.h"

/// The single row (id 1) about the last website generation.
class TSQLLastWebsiteCompilation : public TSQLBaseAppSpecific
{
    QUIRE_RECORD(TSQLLastWebsiteCompilation)
public:
    /// JSON of the main-menu data of the last website generation.
    QString LastWebsiteMainMenuContextJson;
    void ResetFieldValues() override;
    /// The row parked for this thread, or a new one (as it was parked: callers reset it).
    static std::unique_ptr<TSQLLastWebsiteCompilation> AllocFromPool()
    {
        return TQzRecordPool<TSQLLastWebsiteCompilation, false>::AllocFromPool();
    }
    /// Parks the row for this thread's next `AllocFromPool`; it is freed when one is parked already.
    static void ReturnToPool(std::unique_ptr<TSQLLastWebsiteCompilation> aRow)
    {
        TQzRecordPool<TSQLLastWebsiteCompilation, false>::ReturnToPool(std::move(aRow));
    }
};

/// One file uploaded to one target. A row written before targets were told apart has no target and
/// counts for none: the first upload to each target after it sends every file once.
class TSQLFileUploadHist : public TSQLBaseAppSpecific
{
    QUIRE_RECORD(TSQLFileUploadHist)
public:
    QDateTime LastUploadTimeUtc;
    QString FilePath;     ///< with UploadTarget the key: the file's full local path with ASCII letters lowered
    QString UploadTarget; ///< the target it went to (TPublishHistoryDb::UploadTargetKey)
    qint64 FileSize = 0;
    quint32 FileHashValue = 0; ///< CRC-32C of the content at the last upload
    void ResetFieldValues() override;
    /// The row parked for this thread, or a new one (as it was parked: callers reset it).
    static std::unique_ptr<TSQLFileUploadHist> AllocFromPool()
    {
        return TQzRecordPool<TSQLFileUploadHist, false>::AllocFromPool();
    }
    /// Parks the row for this thread's next `AllocFromPool`; it is freed when one is parked already.
    static void ReturnToPool(std::unique_ptr<TSQLFileUploadHist> aRow)
    {
        TQzRecordPool<TSQLFileUploadHist, false>::ReturnToPool(std::move(aRow));
    }
};

/// One generated page (or folder) of the output.
class TSQLHtmlFileGenHist : public TSQLBaseAppSpecific
{
    QUIRE_RECORD(TSQLHtmlFileGenHist)
public:
    QDateTime LastGenTimeUtc;
    QString HtmlFilePath; ///< the page's full path with ASCII letters lowered
    QString SourceFilePath;
    QString SourceProjectFolder;
    QString OutputRootFolder;
    bool GenerationWasError = false;
    void ResetFieldValues() override;
    /// The row parked for this thread, or a new one (as it was parked: callers reset it).
    static std::unique_ptr<TSQLHtmlFileGenHist> AllocFromPool()
    {
        return TQzRecordPool<TSQLHtmlFileGenHist, false>::AllocFromPool();
    }
    /// Parks the row for this thread's next `AllocFromPool`; it is freed when one is parked already.
    static void ReturnToPool(std::unique_ptr<TSQLHtmlFileGenHist> aRow)
    {
        TQzRecordPool<TSQLHtmlFileGenHist, false>::ReturnToPool(std::move(aRow));
    }
};

/// One open "publish.metad".
class TPublishHistoryDb : public TBaseDbSvr
{
public:
    TPublishHistoryDb();

    QString GetDefaultDbFileName() const override { return QStringLiteral("publish.metad"); }
    /// The model: LastWebsiteCompilation, FileUploadHist, HtmlFileGenHist, root "root".
    static TQzModel CreateModel();
    /// The key form of a path in the history: ASCII letters lowered, "\" written as "/".
    static QString HistoryKey(const QString& aPath);
    /// The key of an upload target: protocol, server, port, user and remote folder, as
    /// "ftp://user@host:21/remote/folder" (host lowered, the folder without a trailing "/"; the user's
    /// name percent-encoded so that no "@" or "/" of it can make two targets one).
    static QString UploadTargetKey(const QString& aProtocol, const QString& aHost, int aPort, const QString& aUser,
                                   const QString& aRemoteFolder);

    /// Reads row 1 into `aRow`; when it is missing and `aCreateIfMissing`, `aRow` is stored as row 1.
    /// True when a row was read or added.
    bool LoadLastWebsiteCompileData(TSQLLastWebsiteCompilation& aRow, bool aCreateIfMissing);
    /// Reads the row of the page (the listed fields; empty: all); when it is missing and
    /// `aCreateIfMissing`, a new row with the page's key and a new id is added and read.
    bool LoadHtmlFileGenHist(const QString& aPagePath, TSQLHtmlFileGenHist& aRow, const QString& aFields,
                             bool aCreateIfMissing);
    /// True when the history has a generated-page row for the path.
    bool IsFileSysObjGeneratedByMe(const QString& aPath);
};

/// Holds one open history database per output folder for the application's lifetime.
class TPublishHistoryDbMgr : public TLockedObject
{
public:
    explicit TPublishHistoryDbMgr(TQzThreadPool* aThreadPool = nullptr);
    ~TPublishHistoryDbMgr();

    /// The database of the output folder; opened (and, when asked, created) on first use. Raises
    /// `EDbFileNotExist` ("DB file does not exist: " + file) when the file is missing and may not be
    /// created. The folder key is the folder without a trailing "/" (file-system identity is exact).
    TPublishHistoryDb* GetDb(const QString& aOutputRootFolder, bool aCreateIfMissing);
    /// The database when it is open or its file exists; nullptr otherwise (never creates one).
    TPublishHistoryDb* FindDb(const QString& aOutputRootFolder);
    void EnsureDbExist(const QString& aFolder) { GetDb(aFolder, true); }
    bool LoadLastWebsiteCompileData(const QString& aFolder, TSQLLastWebsiteCompilation& aRow, bool aCreateIfMissing);
    bool LoadHtmlFileGenHist(const QString& aFolder, const QString& aPagePath, TSQLHtmlFileGenHist& aRow,
                             const QString& aFields, bool aCreateIfMissing);
    bool IsFileSysObjGeneratedByMe(const QString& aFolder, const QString& aPath);

    TQzThreadPool* ThreadPool() const { return FThreadPool; }

private:
    static QString FolderKey(const QString& aFolder);
    TQzThreadPool* FThreadPool;
    QHash<QString, std::shared_ptr<TPublishHistoryDb>> FDbs;
};
