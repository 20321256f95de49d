/*
 * Defines the tables of the user's central database and the manager that opens, shares and closes
 * it. Each record class describes its columns in a RecordDef, and CreateCentralDbModel gathers
 * these into the model the TCentralDb constructor hands to its base. TCentralDbMgr opens the
 * database in its constructor and makes sure the settings row exists; later queries go through
 * GetCentralDb, which tries again if no database is open. Holders share the database object, but
 * the manager's destructor shuts it down for all of them.
 */
#include "data/project/CentralDb.h"

#include "foundation/QzFileUtils.h"
#include "data/publish/SQLPublishProcess.h"
#include "foundation/QzStrUtils.h"

#include <QDir>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcCentralDb, "quire.data.centraldb")

// ---- records -------------------------------------------------------------------------------

const TRecordDef& TSQLRecentPrject::RecordDef()
{
    using R = TSQLRecentPrject;
    // Built once, on the first call. The SQL further down spells this table and its columns by
    // hand, so a name changed here must be changed there too.
    static const TRecordDef def = TRecordDefBuilder<R>(QStringLiteral("RecentPrject"), TSQLBaseAppSpecific::RecordDef())
                                      .Text("FolderPath", &R::FolderPath)
                                      .DateTime("LastUseTime", &R::LastUseTime)
                                      .Enum("KnownDbType", &R::KnownDbType)
                                      .Enum("ProjectIndexStatus", &R::ProjectIndexStatus)
                                      .Text("ProjectNotes", &R::ProjectNotes)
                                      .Build();
    return def;
}

void TSQLRecentPrject::ResetFieldValues()
{
    TSQLBaseAppSpecific::ResetFieldValues();
    FolderPath.clear();
    LastUseTime = QDateTime();
    KnownDbType = TKnownFolderType::kftUnknown;
    ProjectIndexStatus = TDocIndexStatus::disNotIndexed;
}

const TRecordDef& TSQLDeletedProject::RecordDef()
{
    using R = TSQLDeletedProject;
    static const TRecordDef def =
        TRecordDefBuilder<R>(QStringLiteral("DeletedProject"), TSQLBaseAppSpecific::RecordDef())
            .Text("ProjectFolder", &R::ProjectFolder)
            .Build();
    return def;
}

const TRecordDef& TSQLQzControlSize::RecordDef()
{
    using R = TSQLQzControlSize;
    static const TRecordDef def = TRecordDefBuilder<R>(QStringLiteral("QzControlSize"), TQzBaseRecord::RecordDef())
                                      .Text("ControlName", &R::ControlName)
                                      .Int("Width", &R::Width)
                                      .Int("Height", &R::Height)
                                      .Enum("Align", &R::Align)
                                      .Index({QStringLiteral("ControlName")})
                                      .Build();
    return def;
}

const TRecordDef& TSQLExceptionSubmission::RecordDef()
{
    using R = TSQLExceptionSubmission;
    static const TRecordDef def =
        TRecordDefBuilder<R>(QStringLiteral("ExceptionSubmission"), TQzBaseRecord::RecordDef())
            .Text("ProdVerDigits", &R::ProdVerDigits)
            .Text("ExceptionClassName", &R::ExceptionClassName)
            .Text("ExceptionMsg", &R::ExceptionMsg)
            .Int("HappenedCount", &R::HappenedCount)
            .Int("ExceptionLocationCrc", &R::ExceptionLocationCrc)
            .Int("CallStackCrc", &R::CallStackCrc)
            .Build();
    return def;
}

const TRecordDef& TSQLGlobalSettings::RecordDef()
{
    using R = TSQLGlobalSettings;
    // The indexed RecordModTime is not declared by this class; it comes from the base record's
    // definition.
    static const TRecordDef def = TRecordDefBuilder<R>(QStringLiteral("GlobalSettings"), TSQLBaseRecord::RecordDef())
                                      .Text("ProxyServer", &R::ProxyServer)
                                      .Text("ProxyPort", &R::ProxyPort)
                                      .Index({QStringLiteral("RecordModTime")})
                                      .Build();
    return def;
}

TProjectInfo& TProjectInfoList::Add(TProjectInfo info)
{
    FItems.push_back(std::make_unique<TProjectInfo>(std::move(info)));
    // The reference survives later additions and sorting, because the list moves only the pointers
    // to its entries.
    return *FItems.back();
}

void TProjectInfoList::SortByProjectName()
{
    // Names are compared in natural order, so "Draft 2" comes before "Draft 10". std::sort is not
    // stable: projects of equal name may end up in either order.
    std::sort(FItems.begin(), FItems.end(), [](const auto& a, const auto& b) {
        return QzStrUtils::CompareLogical(a->FProjectName, b->FProjectName) < 0;
    });
}

// ---- TCentralDb ----------------------------------------------------------------------------

TCentralDb::TCentralDb() : TBaseDbSvr(CreateCentralDbModel()) {}

TQzModel TCentralDb::CreateCentralDbModel()
{
    // The run records' steps are read back by class name.
    TPublishSettings::RegisterJsonClasses();
    // A record type kept in this database must be listed here to be part of its model.
    return TQzModel({&TSQLPublishProcess::RecordDef(), &TSQLQzOptionRecord::RecordDef(), &TSQLRecentPrject::RecordDef(),
                     &TSQLDeletedProject::RecordDef(), &TSQLQzControlSize::RecordDef(),
                     &TSQLExceptionSubmission::RecordDef(), &TSQLGlobalSettings::RecordDef()});
}

bool TCentralDb::IsProjectRegistered(const QString& projectFolder)
{
    // Only the presence of a value counts, so one matching row is enough.
    return QueryValue(QStringLiteral("SELECT ID FROM RecentPrject WHERE FolderPath=? LIMIT 1"), {projectFolder})
        .isValid();
}

bool TCentralDb::DeleteProject(const QString& projectFolder)
{
    // The result does not depend on how many rows went: a folder that was not registered also
    // gives true.
    return RunInTransaction([&] {
        Execute(QStringLiteral("DELETE FROM RecentPrject WHERE FolderPath=?"), {projectFolder});
        return true;
    });
}

// ---- TCentralDbMgr -------------------------------------------------------------------------

TCentralDbMgr::TCentralDbMgr(const QString& folder)
    : FFolder(folder), FGlobalSettings(std::make_shared<TSQLGlobalSettings>())
{
    if (!QDir().mkpath(FFolder))
        throw ECantConnectToCentralDb(QStringLiteral("Error Central DB: ") + DbFilePath());
    // Raises on failure, so a manager that was constructed has had an open database.
    const auto db = GetCentralDb(true);
    if (!db->Retrieve(qint64(1), *FGlobalSettings, QString(), QStringLiteral("ID"))) {
        // The id is fixed before the row is added because the next start looks it up by id 1; any
        // other id would make it add a row again.
        FGlobalSettings->ID = 1;
        db->BatchAddSingleRecord(*FGlobalSettings, false);
    }
}

TCentralDbMgr::~TCentralDbMgr()
{
    FGlobalSettings.reset();
    // Closed now, also for a holder that outlives the manager: its calls then fail.
    if (FDb) {
        // An exception leaving a destructor would end the program, so a failed shutdown is only
        // logged.
        try {
            FDb->Shutdown();
        } catch (const std::exception& e) {
            qCWarning(lcCentralDb) << "closing" << DbFilePath() << "failed:" << e.what();
        }
    }
    FDb.reset();
}

QString TCentralDbMgr::DbFilePath() const
{
    return QzFileUtils::JoinPath(FFolder, QStringLiteral("UserCentralDB.metad"));
}

std::shared_ptr<TCentralDb> TCentralDbMgr::GetCentralDb(bool aRaiseIfException)
{
    {
        // Held through the opening, so two threads asking at once cannot both open the file.
        std::lock_guard<std::recursive_mutex> g(Locker());
        if (!FDb) {
            try {
                // FDb is set only after Open and SetThreadPool have succeeded. A failure therefore
                // leaves it null, and the next call tries to open the file again.
                auto db = std::make_shared<TCentralDb>();
                db->Open(DbFilePath(), 10000, 4096);
                db->SetThreadPool(FThreadPool);
                FDb = std::move(db);
            } catch (const std::exception& e) {
                // The user is told only the file; the cause goes to the log.
                qCWarning(lcCentralDb) << "cannot open" << DbFilePath() << ":" << e.what();
            }
        }
        if (FDb)
            return FDb;
    }
    if (aRaiseIfException)
        throw ECantConnectToCentralDb(QStringLiteral("Error Central DB: ") + DbFilePath());
    return nullptr;
}

QString TCentralDbMgr::GetAllRecentProjectListAsLines(const QString& separator)
{
    // A database that cannot be opened gives an empty string, the same result as having no recent
    // projects.
    const auto db = GetCentralDb(false);
    if (!db)
        return QString();
    QStringList lines;
    db->Query(QStringLiteral("SELECT FolderPath FROM RecentPrject WHERE ID > 0 ORDER BY ID"), {},
              [&](const QVariantList& row) {
                  lines << row.value(0).toString();
                  return true;
              });
    // The separator stands only between folders: "/a" and "/b" with ";" give "/a;/b", and a single
    // folder comes back without one.
    return lines.join(separator);
}

QString TCentralDbMgr::GetLastProject()
{
    const auto db = GetCentralDb(false);
    if (!db)
        return QString();
    // SQLite sorts NULL lowest, so in descending order rows without a LastUseTime come after the
    // dated ones. With no row at all, the invalid value turns into an empty string.
    return db->QueryValue(QStringLiteral("SELECT FolderPath FROM RecentPrject ORDER BY LastUseTime DESC LIMIT 1"))
        .toString();
}
