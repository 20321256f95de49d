#pragma once

// The user's central database "UserCentralDB.metad" in the per-user data folder: recent and deleted
// projects, publish runs, exceptions already reported, stored control sizes, an options table and one
// row of global settings; and `TCentralDbMgr`, the lock-protected owner that opens it.

#include "data/MetadataDbMgr.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>

class TQzThreadPool;

/// The central database cannot be opened; the message is "Error Central DB: " + the file path.
QUIRE_DECLARE_EXCEPTION(ECantConnectToCentralDb, EAppBaseException)

enum class TKnownFolderType : int { kftUnknown, kftDropbox, kftOneDrive, kftGoogleDrive, kftMyDocuments };
enum class TDocIndexStatus : int { disNotIndexed, disIndexed };
/// Alignment of a stored control (the ordinals of the stored column).
enum class TAlign : int { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

/// A project the user has opened (table RecentPrject, spelled so).
class TSQLRecentPrject : public TSQLBaseAppSpecific
{
    QUIRE_RECORD(TSQLRecentPrject)
public:
    QString FolderPath;
    QDateTime LastUseTime;
    TKnownFolderType KnownDbType = TKnownFolderType::kftUnknown;
    TDocIndexStatus ProjectIndexStatus = TDocIndexStatus::disNotIndexed;
    QString ProjectNotes;
    void ResetFieldValues() override;
};

/// The folder of a project that was deleted (table DeletedProject).
class TSQLDeletedProject : public TSQLBaseAppSpecific
{
    QUIRE_RECORD(TSQLDeletedProject)
public:
    QString ProjectFolder;
};

/// A stored control size (table QzControlSize).
class TSQLQzControlSize : public TQzBaseRecord
{
    QUIRE_RECORD(TSQLQzControlSize)
public:
    QString ControlName;
    qint32 Width = 0;
    qint32 Height = 0;
    TAlign Align = TAlign::alNone;

    /// The row parked for this thread, or a new one; rows are parked as they are.
    static std::unique_ptr<TSQLQzControlSize> AllocFromPool()
    {
        return TQzRecordPool<TSQLQzControlSize, false>::AllocFromPool();
    }
    static void ReturnToPool(std::unique_ptr<TSQLQzControlSize> rec)
    {
        TQzRecordPool<TSQLQzControlSize, false>::ReturnToPool(std::move(rec));
    }
};

/// An exception already reported to the issue-report service (table ExceptionSubmission).
class TSQLExceptionSubmission : public TQzBaseRecord
{
    QUIRE_RECORD(TSQLExceptionSubmission)
public:
    QString ProdVerDigits;
    QString ExceptionClassName;
    QString ExceptionMsg;
    qint32 HappenedCount = 0;
    qint64 ExceptionLocationCrc = 0;
    qint64 CallStackCrc = 0;
};

/// The user's global settings: one row, id 1 (table GlobalSettings).
class TSQLGlobalSettings : public TSQLBaseRecord
{
    QUIRE_RECORD(TSQLGlobalSettings)
public:
    QString ProxyServer;
    QString ProxyPort;
};

/// An entry of the recent-project list the application shows.
struct TProjectInfo
{
    QString FProjectName;
    QString FFullPath;
    QDateTime FLastOpenTime;
    TKnownFolderType FKnownFolderType = TKnownFolderType::kftUnknown;
    QString FProjectNotes;
};

class TProjectInfoList
{
public:
    int Count() const { return int(FItems.size()); }
    TProjectInfo& Items(int i) { return *FItems[size_t(i)]; }
    const TProjectInfo& Items(int i) const { return *FItems[size_t(i)]; }
    TProjectInfo& Add(TProjectInfo info);
    /// Natural order of the project names.
    void SortByProjectName();

private:
    std::vector<std::unique_ptr<TProjectInfo>> FItems;
};

/// The open central database.
class TCentralDb : public TBaseDbSvr
{
public:
    TCentralDb();
    QString GetDefaultDbFileName() const override { return QStringLiteral("UserCentralDB.metad"); }
    static TQzModel CreateCentralDbModel();

    /// True when a recent-project row has that folder (compared without case).
    bool IsProjectRegistered(const QString& projectFolder);
    /// Deletes the folder's recent-project rows in a transaction; false when none could be begun
    /// within 3000 ms or the delete failed.
    bool DeleteProject(const QString& projectFolder);
};

/// The owner of the central database; usable from any thread.
class TCentralDbMgr : public TLockedObject
{
public:
    /// Creates the folder when missing, opens the database and reads the global settings row
    /// (adding it when missing). Throws ECantConnectToCentralDb when the database cannot be opened.
    explicit TCentralDbMgr(const QString& folder);
    ~TCentralDbMgr();
    TCentralDbMgr(const TCentralDbMgr&) = delete;
    TCentralDbMgr& operator=(const TCentralDbMgr&) = delete;

    /// The open database (shared: it stays an object for its holder), opening it on first need;
    /// nullptr (or, when asked, ECantConnectToCentralDb) when it cannot be opened. The cause is logged.
    std::shared_ptr<TCentralDb> GetCentralDb(bool aRaiseIfException);
    QString DbFilePath() const;

    /// The folder of every recent project in id order, joined by the separator.
    QString GetAllRecentProjectListAsLines(const QString& separator);
    /// The folder of the most recently used project, empty when none.
    QString GetLastProject();

    /// The global settings row read at start, shared with its holders.
    std::shared_ptr<TSQLGlobalSettings> GlobalSettings() const
    {
        std::lock_guard<std::recursive_mutex> g(Locker());
        return FGlobalSettings;
    }
    /// The pool handed to the database when it is opened (not owned). The manager opens the
    /// database while it is created, so the central database writes at once unless it is reopened.
    TQzThreadPool* ThreadPool() const { return FThreadPool; }
    void SetThreadPool(TQzThreadPool* pool) { FThreadPool = pool; }

private:
    QString FFolder;
    std::shared_ptr<TCentralDb> FDb;
    std::shared_ptr<TSQLGlobalSettings> FGlobalSettings;
    TQzThreadPool* FThreadPool = nullptr;
};
