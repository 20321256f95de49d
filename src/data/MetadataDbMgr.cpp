#include "data/MetadataDbMgr.h"

#include "data/QzDataHooks.h"
#include "data/ReadingWrites.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzSysUtils.h"
#include "foundation/QzThreadUtilsU.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

Q_LOGGING_CATEGORY(lcMetaMgr, "quire.data.metadata")

namespace {
/// Closes a folder database the manager let go; a failure is only logged (the file stays as it is).
void ShutdownLogged(TMetadataDb& db)
{
    try {
        db.Shutdown();
    } catch (const std::exception& e) {
        qCWarning(lcMetaMgr) << "Closing" << db.FilePath() << "failed:" << e.what();
    }
}

// The paths here come from the disk: on Linux a backslash is an ordinary character of a file name.
int LastDelimiter(const QString& path)
{
    return path.lastIndexOf(QLatin1Char('/'));
}

QString ParentFolder(const QString& path)
{
    const QString p = QzFileUtils::RemoveTrailingPathDelimiters(path);
    const int i = LastDelimiter(p);
    if (i < 0)
        return QString();
    return i == 0 ? p.left(1) : p.left(i);
}

QString FileNameOf(const QString& path)
{
    const QString p = QzFileUtils::RemoveTrailingPathDelimiters(path);
    return p.mid(LastDelimiter(p) + 1);
}

/// True when the row read for the cache key is cached already under another key of the same folder:
/// one folder has one database, and a database holds an id once, so it is the same stored row,
/// renamed in the cache before its write landed (lock held).
bool IsRowCachedElsewhereInFolder(const TFileMetadataMap& cache, const TFileMetadataIdIndex& ids, const QString& key,
                                  const TSQLFileMeta& row)
{
    if (!row.HasValidId())
        return false;
    const auto idx = ids.constFind(row.ID);
    if (idx == ids.constEnd() || *idx == key || ParentFolder(*idx) != ParentFolder(key))
        return false;
    const std::shared_ptr<TSQLFileMeta> cached = cache.value(*idx);
    return cached && cached->ID == row.ID;
}

/// The key the cache holds this very row under when that is another than `key` (the row was renamed
/// or moved since the caller took its path); else `path` (lock held). Another row of the same id (a
/// copied folder not yet renumbered) says nothing of where this one went.
QString CurrentPathOfRow(const TFileMetadataMap& cache, const TFileMetadataIdIndex& ids, const QString& key,
                         const QString& path, const TSQLFileMeta& row)
{
    const auto idx = ids.constFind(row.ID);
    if (idx == ids.constEnd() || *idx == key)
        return path;
    const std::shared_ptr<TSQLFileMeta> cached = cache.value(*idx);
    return cached.get() == &row ? *idx : path;
}

// What a database file looks like on disk, to tell whether a file found unusable changed since:
// moved aside, replaced, or its folder made readable again.
QString DiskFingerprint(const QString& dbFilePath)
{
    const auto describe = [](const QString& path) {
        struct stat st
        {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return QStringLiteral("error %1").arg(errno);
        return QStringLiteral("%1 %2 %3.%4 %5")
            .arg(qint64(st.st_ino))
            .arg(qint64(st.st_size))
            .arg(qint64(st.st_mtim.tv_sec))
            .arg(qint64(st.st_mtim.tv_nsec))
            .arg(uint(st.st_mode), 0, 8);
    };
    return describe(dbFilePath) + QStringLiteral(" | ") + describe(ParentFolder(dbFilePath));
}

thread_local QString tLastRefusal;
thread_local bool tRefusalLogged = false;

/// The path without the delimiters that end it (a lone "/" stays).
QStringView WithoutTrailingDelimiters(QStringView path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    return path.left(end);
}

/// Whether `folder` (without a trailing delimiter) is the project's website root, ignoring case, as
/// QzDataHooks::GetProjectWebsiteRootFolder names it.
bool IsWebsiteRootOf(QStringView folder, const QString& projectFolder)
{
    const QStringView prj = WithoutTrailingDelimiters(projectFolder);
    const QString site = QzDataHooks::SiteRootFolderName();
    // The project folder, "/" (none after the root folder itself), the website root's name.
    const qsizetype delimiter = prj.size() == 1 && prj.at(0) == u'/' ? 0 : 1;
    return folder.size() == prj.size() + delimiter + site.size() && folder.startsWith(prj, Qt::CaseInsensitive)
        && (delimiter == 0 || folder.at(prj.size()) == u'/')
        && folder.mid(prj.size() + delimiter).compare(site, Qt::CaseInsensitive) == 0;
}

} // namespace

TMetadataDbMgr::TMetadataDbMgr(TQzThreadPool* threadPool) : FThreadPool(threadPool) {}

TMetadataDbMgr::~TMetadataDbMgr()
{
    FIdIndex.clear();
    FCache.clear();
    CachedRowLeftKey();
    std::lock_guard<std::recursive_mutex> g(Locker());
    for (auto& [key, open] : FDbs) {
        ShutdownLogged(*open.Db); // runs what is still queued for it first
    }
    FDbs.clear();
}

int TMetadataDbMgr::DefaultMaxOpenDbs()
{
    const long limit = QzSysUtils::OpenFileLimit();
    return int(std::clamp<long>(limit - cOpenFileReserve, cMinOpenDbs, cOpenDbBudget));
}

int TMetadataDbMgr::MaxOpenDbs() const
{
    std::lock_guard<std::recursive_mutex> g(Locker());
    return FMaxOpenDbs > 0 ? FMaxOpenDbs : DefaultMaxOpenDbs();
}

void TMetadataDbMgr::SetMaxOpenDbs(int count)
{
    std::lock_guard<std::recursive_mutex> g(Locker());
    FMaxOpenDbs = std::max(count, 0);
    KeepWithinOpenBudget();
}

int TMetadataDbMgr::OpenDbCount() const
{
    std::lock_guard<std::recursive_mutex> g(Locker());
    return int(FDbs.size());
}

bool TMetadataDbMgr::IsDbOpen(const QString& folderPath) const
{
    const QString key = CalcMetadataCacheKey(folderPath, QString(), false);
    std::lock_guard<std::recursive_mutex> g(Locker());
    return FDbs.find(key) != FDbs.end();
}

void TMetadataDbMgr::CloseIdleDbs(size_t target)
{
    if (FDbs.size() <= target)
        return;
    // Idle: nobody but the table holds it (whoever holds one may be writing through it) and nothing
    // is queued, running or open in a transaction on it. A database is handed out only under the
    // lock, so none of them can be taken while this runs.
    std::vector<std::pair<quint64, QString>> idle;
    for (const auto& [key, open] : FDbs)
        if (open.Db.use_count() == 1 && !open.Db->HasUnfinishedWork())
            idle.emplace_back(open.LastUse, key);
    const size_t n = std::min(FDbs.size() - target, idle.size());
    std::partial_sort(idle.begin(), idle.begin() + std::ptrdiff_t(n), idle.end());
    for (size_t i = 0; i < n; ++i) {
        const auto it = FDbs.find(idle[i].second);
        const std::shared_ptr<TMetadataDb> db = std::move(it->second.Db);
        FDbs.erase(it);
        ShutdownLogged(*db);
    }
}

void TMetadataDbMgr::KeepWithinOpenBudget()
{
    const size_t max = size_t(FMaxOpenDbs > 0 ? FMaxOpenDbs : DefaultMaxOpenDbs());
    // Down to seven eighths at once, so that the scan for idle ones runs once per many opens.
    if (FDbs.size() > max)
        CloseIdleDbs(max - max / 8);
    if (FDbs.size() <= max)
        return;
    // Still too many: writes queued on many folders faster than the worker stores them. The least
    // recently used of those nobody holds and no transaction keeps get their writes run here
    // first (on this thread, as a writer held back does), and are closed once nothing is left.
    std::vector<std::pair<quint64, QString>> queued;
    for (const auto& [key, open] : FDbs)
        if (open.Db.use_count() == 1 && open.Db->HasUnfinishedWork() && !open.Db->InTransactionOnAnyThread())
            queued.emplace_back(open.LastUse, key);
    std::sort(queued.begin(), queued.end());
    for (const auto& [use, key] : queued) {
        if (FDbs.size() <= max)
            break;
        const auto it = FDbs.find(key);
        it->second.Db->WaitForQueuedWrites();
        if (it->second.Db->HasUnfinishedWork())
            continue;
        const std::shared_ptr<TMetadataDb> db = std::move(it->second.Db);
        FDbs.erase(it);
        ShutdownLogged(*db);
    }
}

void TMetadataDbMgr::AddOpenDb(const QString& key, const std::shared_ptr<TMetadataDb>& db)
{
    FDbs[key] = TOpenDb{db, ++FUseClock};
    KeepWithinOpenBudget();
}

std::shared_ptr<TMetadataDb> TMetadataDbMgr::UseOpenDb(const QString& key)
{
    const auto it = FDbs.find(key);
    if (it == FDbs.end())
        return nullptr;
    it->second.LastUse = ++FUseClock;
    return it->second.Db;
}

TMetadataDb* TMetadataDbMgr::OpenMetadataDbFileMakingRoom(const QString& dbFilePath,
                                                          const std::function<void(TMetadataDb&)>& inCreation,
                                                          bool readOnce)
{
    try {
        return OpenMetadataDbFile(dbFilePath, inCreation, readOnce);
    } catch (const EQzDbNoHandlesError&) {
        // Other parts of the program (or the project's own databases, on a low limit) used up the
        // descriptors: the idle databases give theirs back, half of those open.
        {
            std::lock_guard<std::recursive_mutex> g(Locker());
            qCInfo(lcMetaMgr).noquote() << "Out of file descriptors with" << FDbs.size()
                                        << "metadata files open; closing idle ones to open" << dbFilePath;
            CloseIdleDbs(FDbs.size() / 2);
        }
        return OpenMetadataDbFile(dbFilePath, inCreation, readOnce);
    }
}

QString TMetadataDbMgr::CalcMetadataCacheKey(const QString& path, const QString& projectFolder, bool lowerCase)
{
    // Asked for every row looked up by path: the rule is applied to views of the path, and a string
    // is made only for the key itself (the path as it is, nearly always).
    const QStringView key = WithoutTrailingDelimiters(path);
    const qsizetype slash = key.lastIndexOf(u'/');
    const QStringView parent = slash < 0 ? QStringView() : key.left(slash == 0 ? 1 : slash);
    const QStringView name = key.mid(slash + 1);
    QStringView rowPath = key;
    if ((projectFolder.isEmpty() || !IsWebsiteRootOf(parent, projectFolder))
        && QzDataHooks::IsFolderDefaultDocName(name))
        rowPath = parent;
    QString out = rowPath.size() == path.size() ? path : rowPath.toString();
    return lowerCase ? std::move(out).toLower() : out;
}

QString TMetadataDbMgr::GetFileMetaDbPathByFolderPath(const QString& folderPath)
{
    return QzFileUtils::RemoveTrailingPathDelimiters(folderPath) + QStringLiteral("/file.metad");
}

TMetadataDb* TMetadataDbMgr::OpenMetadataDbFile(const QString& dbFilePath,
                                                const std::function<void(TMetadataDb&)>& inCreation, bool readOnce)
{
    // Linux has no mandatory locks that another program could hold on the file, so there is nothing
    // to wait for before opening; SQLite's busy time-out covers writers of other processes.
    auto db = std::make_unique<TMetadataDb>();
    const QString where = QStringLiteral("; aDbPath: ") + dbFilePath;
    try {
        if (inCreation)
            db->SetCreationWork([&inCreation, made = db.get()] { inCreation(*made); });
        // Synced EXTRA, as InitializeEngine sets it: FULL and more, the folder is synced after the
        // journal is deleted.
        if (readOnce)
            db->OpenToReadOnce(dbFilePath, 10000, 4096);
        else
            db->Open(dbFilePath, 10000, 4096);
        db->SetThreadPool(FThreadPool);
    } catch (const EQzDbDamagedError& e) {
        throw EQzDbDamagedError(e.Message() + where);
    } catch (const EQzDbUnreachableError& e) {
        throw EQzDbUnreachableError(e.Message() + where);
    } catch (const EQzDbNoHandlesError& e) {
        throw EQzDbNoHandlesError(e.Message() + where);
    } catch (const std::exception& e) {
        throw EQzDbError(QString::fromUtf8(e.what()) + where);
    }
    return db.release();
}

bool TMetadataDbMgr::KnownUnusable(const QString& key, const QString& dbFilePath)
{
    const auto it = FUnusable.find(key);
    if (it == FUnusable.end())
        return false;
    if (it->second.Fingerprint == DiskFingerprint(dbFilePath)) {
        // Told once, when it was found: the calls that meet it again only say why they were refused.
        tLastRefusal = dbFilePath + QStringLiteral(": ") + it->second.Info.Reason;
        tRefusalLogged = true;
        return true;
    }
    qCInfo(lcMetaMgr).noquote() << "The metadata file changed on disk since it was found unusable; trying it again:"
                                << dbFilePath;
    FUnusable.erase(it);
    return false;
}

void TMetadataDbMgr::MarkUnusable(const QString& key, const QString& dbFilePath, const EQzDbUnusableError& error)
{
    TUnusableEntry& entry = FUnusable[key];
    entry.Info.DbFilePath = dbFilePath;
    entry.Info.Damaged = dynamic_cast<const EQzDbDamagedError*>(&error) != nullptr;
    entry.Info.Reason = error.Message();
    entry.Fingerprint = DiskFingerprint(dbFilePath);
    entry.Told = false;
    tLastRefusal = dbFilePath + QStringLiteral(": ") + error.Message();
    tRefusalLogged = true;
    qCWarning(lcMetaMgr).noquote() << (entry.Info.Damaged ? "Damaged metadata file left as it is:"
                                                          : "Metadata file out of reach:")
                                   << dbFilePath << "-" << error.Message();
}

void TMetadataDbMgr::NoteShortOfHandles(const QString& key, const QString& dbFilePath, const EQzDbNoHandlesError& error)
{
    tLastRefusal = dbFilePath + QStringLiteral(": ") + ShortOfHandlesReason();
    tRefusalLogged = true;
    const bool known = FShortOfHandles.find(key) != FShortOfHandles.end();
    FShortOfHandles[key] = dbFilePath;
    if (!known)
        qCWarning(lcMetaMgr).noquote() << "Metadata file not opened, the program is out of file descriptors:"
                                       << dbFilePath << "-" << error.Message();
}

QString TMetadataDbMgr::ShortOfHandlesReason()
{
    return QStringLiteral("the program has too many files open to open it now (nothing is wrong with the file)");
}

std::vector<QString> TMetadataDbMgr::TakeShortOfHandlesDbs(const QString& folder)
{
    const QString top = folder.isEmpty() ? QString() : CalcMetadataCacheKey(folder, QString(), false);
    std::vector<QString> out;
    std::lock_guard<std::recursive_mutex> g(Locker());
    for (auto it = FShortOfHandles.begin(); it != FShortOfHandles.end();) {
        const QString& key = it->first;
        const bool inside = top.isEmpty() || key == top
            || (key.startsWith(top) && key.size() > top.size() && key.at(top.size()) == QLatin1Char('/'));
        if (inside) {
            out.push_back(it->second);
            it = FShortOfHandles.erase(it);
        } else {
            ++it;
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

QString TMetadataDbMgr::DescribeShortOfHandlesDbs(const std::vector<QString>& files)
{
    if (files.empty())
        return QString();
    QStringList shown;
    for (size_t i = 0; i < files.size() && i < 10; ++i)
        shown << files[i];
    if (files.size() > 10)
        shown << QStringLiteral("... (%1 in all)").arg(files.size());
    return QzAppHooks::TranslateText(
               QStringLiteral("lngMetaDbNoHandles"),
               QStringLiteral("The program has too many files open to open the metadata files of some folders:\n%s\n\n"
                              "The documents of those folders are shown without their metadata for now. Nothing "
                              "is wrong with the files and nothing was changed in them. Close other projects or "
                              "programs, then open the project again."))
        .replace(QStringLiteral("%s"), shown.join(u'\n'));
}

void TMetadataDbMgr::BeginCall()
{
    tLastRefusal.clear();
    tRefusalLogged = false;
    TQzSQLRestServerDB::ClearLastWriteFailure();
}

void TMetadataDbMgr::Refused(const QString& path)
{
    if (tLastRefusal.isEmpty()) {
        const QString folder = ParentFolder(path);
        const QString busy = TQzSQLRestServerDB::LastWriteFailure();
        if (!folder.isEmpty() && !QFileInfo(folder).isDir())
            tLastRefusal = QStringLiteral("the folder %1 is not there (moved, renamed or deleted)").arg(folder);
        else if (!busy.isEmpty())
            tLastRefusal = busy;
        else
            tLastRefusal = QStringLiteral("the database of %1 refused the write or has no such row").arg(folder);
    }
    // A call meeting a file already known to be unusable says why without repeating the file's log.
    if (tRefusalLogged)
        return;
    tRefusalLogged = true;
    qCWarning(lcMetaMgr).noquote() << "Metadata call refused for" << path << "-" << tLastRefusal;
}

QString TMetadataDbMgr::LastRefusal()
{
    return tLastRefusal;
}

QString TMetadataDbMgr::DescribeUnusableDbs(const std::vector<TUnusableMetadataDb>& dbs)
{
    QStringList parts;
    for (const TUnusableMetadataDb& d : dbs) {
        if (d.Damaged)
            parts << QzAppHooks::TranslateText(
                         QStringLiteral("lngMetaDbDamaged"),
                         QStringLiteral("The metadata file of a folder is damaged and cannot be read:\n%s\n\nThe "
                                        "documents of that folder are shown without their metadata (synopsis, notes, "
                                        "status, tags...). Nothing was changed in the file. If you move it out of "
                                        "the folder, the program starts a fresh, empty one there the next time the "
                                        "project is opened; keep the damaged file if you want to try to repair it."))
                         .replace(QStringLiteral("%s"), d.DbFilePath);
        else
            parts << QzAppHooks::TranslateText(
                         QStringLiteral("lngMetaDbUnreachable"),
                         QStringLiteral("The metadata file of a folder cannot be opened, most likely because you "
                                        "may not read or change that folder:\n%s\n\nThe documents of that folder "
                                        "are shown without their metadata. Nothing was changed. Check the folder's "
                                        "permissions, then open the project again."))
                         .replace(QStringLiteral("%s"), d.DbFilePath);
    }
    return parts.join(QStringLiteral("\n\n"));
}

std::vector<TUnusableMetadataDb> TMetadataDbMgr::UnusableDbs(const QString& folder, bool onlyUntold)
{
    const QString top = folder.isEmpty() ? QString() : CalcMetadataCacheKey(folder, QString(), false);
    std::vector<TUnusableMetadataDb> out;
    std::lock_guard<std::recursive_mutex> g(Locker());
    for (auto& [key, entry] : FUnusable) {
        const bool inside = top.isEmpty() || key == top
            || (key.startsWith(top) && key.size() > top.size() && key.at(top.size()) == QLatin1Char('/'));
        if (!inside || (onlyUntold && entry.Told))
            continue;
        if (onlyUntold)
            entry.Told = true;
        out.push_back(entry.Info);
    }
    std::sort(out.begin(), out.end(),
              [](const TUnusableMetadataDb& a, const TUnusableMetadataDb& b) { return a.DbFilePath < b.DbFilePath; });
    return out;
}

bool TMetadataDbMgr::GetMetadataDbInFolder(const QString& folderPath, std::shared_ptr<TMetadataDb>& db,
                                           bool createDbFileIfNotExist)
{
    return OpenFolderDb(folderPath, db, createDbFileIfNotExist, false);
}

bool TMetadataDbMgr::OpenFolderDb(const QString& folderPath, std::shared_ptr<TMetadataDb>& db,
                                  bool createDbFileIfNotExist, bool throwIfNoHandles)
{
    db = nullptr;
    if (folderPath.isEmpty() || !QFileInfo(folderPath).isDir())
        return false;
    const QString key = CalcMetadataCacheKey(folderPath, QString(), false);
    std::lock_guard<std::recursive_mutex> g(Locker());
    db = UseOpenDb(key);
    if (db)
        return true;
    const QString file = GetFileMetaDbPathByFolderPath(folderPath);
    if (KnownUnusable(key, file))
        return false;
    if (!QFileInfo::exists(file) && !createDbFileIfNotExist)
        return false;
    try {
        db.reset(OpenMetadataDbFileMakingRoom(file));
    } catch (const EQzDbUnusableError& e) {
        // The rest of the project stays usable: this folder goes without its metadata.
        MarkUnusable(key, file, e);
        db = nullptr;
        return false;
    } catch (const EQzDbNoHandlesError& e) {
        // Nothing is wrong with the file: it is tried again on its next use.
        NoteShortOfHandles(key, file, e);
        db = nullptr;
        if (throwIfNoHandles)
            throw;
        return false;
    }
    AddOpenDb(key, db);
    return true;
}

bool TMetadataDbMgr::SendBatchMakingDb(const QString& folderPath, TQzBatch& batch)
{
    if (folderPath.isEmpty() || !QFileInfo(folderPath).isDir())
        return false;
    const QString key = CalcMetadataCacheKey(folderPath, QString(), false);
    const QString file = GetFileMetaDbPathByFolderPath(folderPath);
    std::shared_ptr<TMetadataDb> db;
    {
        std::lock_guard<std::recursive_mutex> g(Locker());
        db = UseOpenDb(key);
        if (!db && KnownUnusable(key, file))
            return false;
    }
    if (db)
        return db->SendBatch(batch);
    // Opened (and made) outside the lock: a commit waits for the disk, and other threads make
    // other folders' files meanwhile.
    bool sent = false;
    bool stored = false;
    try {
        db.reset(OpenMetadataDbFileMakingRoom(file, [&](TMetadataDb& made) {
            sent = true;
            stored = made.SendBatch(batch);
        }));
    } catch (const EQzDbUnusableError& e) {
        std::lock_guard<std::recursive_mutex> g(Locker());
        MarkUnusable(key, file, e);
        return false;
    } catch (const EQzDbNoHandlesError& e) {
        std::lock_guard<std::recursive_mutex> g(Locker());
        NoteShortOfHandles(key, file, e);
        return false;
    }
    // Where another caller opened the folder meanwhile, its database stays the folder's; the rows
    // sent through ours are in the same file.
    std::shared_ptr<TMetadataDb> surplus;
    {
        std::lock_guard<std::recursive_mutex> g(Locker());
        const auto [it, added] = FDbs.try_emplace(key, TOpenDb{db, ++FUseClock});
        if (added) {
            KeepWithinOpenBudget();
        } else {
            surplus = db;
            db = it->second.Db;
        }
    }
    if (surplus) {
        try {
            surplus->Shutdown();
        } catch (const std::exception& e) {
            qCWarning(lcMetaMgr) << "Closing" << surplus->FilePath() << "failed:" << e.what();
        }
    }
    // The file was there by the time it was opened (made by another connection): sent as usual.
    return sent ? stored : db->SendBatch(batch);
}

std::vector<TMetadataDbMgr::TFolderRead> TMetadataDbMgr::OpenAndReadFolders(const QStringList& folders, int threads,
                                                                            bool makeMissingFiles,
                                                                            const TQzStopRequested& stop)
{
    return StartReadingFolders(folders, threads, makeMissingFiles, stop)->TakeAll();
}

std::unique_ptr<TMetadataDbMgr::TFolderReading> TMetadataDbMgr::StartReadingFolders(const QStringList& folders,
                                                                                    int threads, bool makeMissingFiles,
                                                                                    const TQzStopRequested& stop)
{
    std::unique_ptr<TFolderReading> reading(new TFolderReading(*this, threads, makeMissingFiles, stop));
    const int n = int(folders.size());
    std::vector<TFolderReading::TSlot> folderSlots(static_cast<size_t>(n));
    {
        std::lock_guard<std::recursive_mutex> g(Locker());
        size_t missing = 0;
        for (int i = 0; i < n; ++i)
            if (reading->PrepareSlot(folderSlots[size_t(i)], folders.at(i)))
                ++missing;
        // Which of the databases opened here stay open (and are handed out): as many as the budget of
        // open files leaves room for, the others are closed again once their rows are read. Each
        // thread has one more file open for a moment, the one it reads and closes.
        const size_t max = size_t(FMaxOpenDbs > 0 ? FMaxOpenDbs : DefaultMaxOpenDbs());
        const size_t transient = size_t(std::min(reading->FThreads, n / 16 + 1));
        const size_t wanted = std::min(missing, max / 2);
        if (FDbs.size() + wanted + transient > max)
            CloseIdleDbs(max > wanted + transient ? max - wanted - transient : 0);
        size_t room = max > FDbs.size() + transient ? std::min(wanted, max - FDbs.size() - transient) : 0;
        for (int i = 0; i < n && room > 0; ++i) {
            TFolderReading::TSlot& slot = folderSlots[size_t(i)];
            if (!slot.Key.isEmpty() && !slot.Out.Db && !slot.Out.Unusable) {
                slot.KeepOpen = true;
                --room;
            }
        }
    }
    for (TFolderReading::TSlot& slot : folderSlots)
        reading->Publish(std::move(slot));
    reading->EndOfFolders();
    return reading;
}

std::unique_ptr<TMetadataDbMgr::TFolderReading> TMetadataDbMgr::StartReadingFoldersAsListed(
    int threads, bool makeMissingFiles, const TQzStopRequested& stop)
{
    return std::unique_ptr<TFolderReading>(new TFolderReading(*this, threads, makeMissingFiles, stop));
}

TMetadataDbMgr::TFolderReading::TFolderReading(TMetadataDbMgr& mgr, int threads, bool makeMissingFiles,
                                               const TQzStopRequested& stop)
    : FMgr(mgr),
      FMakeMissingFiles(makeMissingFiles),
      FStop(stop),
      FThreads(std::clamp(threads <= 0 ? QThread::idealThreadCount() : threads, 1, cMaxThreads))
{}

TMetadataDbMgr::TFolderReading::~TFolderReading()
{
    FCancel = true;
    EndOfFolders();
    for (std::thread& h : FHelpers)
        h.join();
    try {
        RegisterUpTo(FCount - 1);
    } catch (const std::exception& e) {
        qCWarning(lcMetaMgr) << "Could not keep the folder databases read:" << e.what();
    }
}

bool TMetadataDbMgr::TFolderReading::PrepareSlot(TSlot& slot, const QString& folder)
{
    slot.Folder = folder;
    if (folder.isEmpty())
        return false;
    slot.Key = CalcMetadataCacheKey(folder, QString(), false);
    slot.Out.Db = FMgr.UseOpenDb(slot.Key);
    if (slot.Out.Db)
        return false;
    if (FMgr.KnownUnusable(slot.Key, GetFileMetaDbPathByFolderPath(folder))) {
        slot.Out.Unusable = true; // found unusable by an earlier call and unchanged since
        return false;
    }
    return true;
}

void TMetadataDbMgr::TFolderReading::Add(const QString& folder)
{
    TSlot slot;
    {
        std::lock_guard<std::recursive_mutex> g(FMgr.Locker());
        if (PrepareSlot(slot, folder)) {
            // The first folders handed in keep their databases open, up to half the budget, as far
            // as the files open now and those of the threads leave room.
            if (FMaxOpen == 0)
                FMaxOpen = size_t(FMgr.FMaxOpenDbs > 0 ? FMgr.FMaxOpenDbs : DefaultMaxOpenDbs());
            const size_t max = FMaxOpen;
            const size_t transient = size_t(FThreads);
            const size_t pending = FKept - FKeptRegistered;
            if (FKept < max / 2) {
                if (FMgr.FDbs.size() + pending + transient + 1 > max && !FRoomMade) {
                    // Once: the idle databases make room for the rest of that half at once.
                    const size_t wanted = max / 2 - FKept + pending + transient;
                    FMgr.CloseIdleDbs(max > wanted ? max - wanted : 0);
                    FRoomMade = true;
                }
                if (FMgr.FDbs.size() + pending + transient + 1 <= max) {
                    slot.KeepOpen = true;
                    ++FKept;
                }
            }
        }
    }
    Publish(std::move(slot));
}

void TMetadataDbMgr::TFolderReading::Publish(TSlot&& slot)
{
    {
        std::lock_guard<std::mutex> g(FReadLock);
        FSlots.push_back(std::move(slot));
        ++FCount;
    }
    FWorkCond.notify_one();
    // A thread is worth starting only for a good number of folders. The missing databases are
    // opened outside the manager's lock, where the threads do not wait for each other; each thread
    // takes the next folder until none is left. The thread that owns the reading works on the
    // folders read meanwhile and reads none itself: the memory of thousands of connections opened
    // and closed would be scattered among what it keeps (the cache's rows and keys, the tree's
    // nodes), and each of its later allocations would search more free blocks. With a single thread
    // to read, it reads them itself as it takes them.
    const int wanted = std::min(FThreads, FCount / 16 + 1);
    while (wanted > 1 && int(FHelpers.size()) < wanted) {
        try {
            FHelpers.emplace_back([this] {
                while (ReadNext(true)) {}
            });
        } catch (const std::system_error&) {
            FThreads = std::max(int(FHelpers.size()), 1); // no thread to be had: fewer do the work
            break;
        }
    }
}

void TMetadataDbMgr::TFolderReading::EndOfFolders()
{
    {
        std::lock_guard<std::mutex> g(FReadLock);
        FEnded = true;
    }
    FWorkCond.notify_all();
}

bool TMetadataDbMgr::TFolderReading::ReadNext(bool waitForMore)
{
    TSlot* slot = nullptr;
    {
        std::unique_lock<std::mutex> g(FReadLock);
        if (waitForMore)
            FWorkCond.wait(g, [&] { return FNext < FCount || FEnded; });
        if (FNext >= FCount)
            return false;
        slot = &FSlots[size_t(FNext++)];
    }
    try {
        Read(*slot);
    } catch (...) {
        slot->Out.Error = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> g(FReadLock);
        slot->Read = true;
    }
    FReadCond.notify_all();
    return true;
}

void TMetadataDbMgr::TFolderReading::Read(TSlot& slot)
{
    TFolderRead& r = slot.Out;
    // Once stopped, the folders not begun yet are left.
    if (r.Unusable || FCancel || (FStop && FStop()))
        return;
    const QString& folder = slot.Folder;
    const bool ownDb = !r.Db;
    if (!r.Db) {
        if (slot.Key.isEmpty())
            return;
        // One look at the disk for the usual case, a folder with its file: the folder is there then.
        struct stat st
        {};
        if (::stat(QFile::encodeName(GetFileMetaDbPathByFolderPath(folder)).constData(), &st) != 0) {
            if (!QFileInfo(folder).isDir())
                return;
            if (!FMakeMissingFiles) {
                r.NoFile = true;
                r.RowsRead = true;
                return;
            }
        }
        try {
            // A database closed again once its rows are read is read in one read transaction.
            r.Db.reset(FMgr.OpenMetadataDbFileMakingRoom(GetFileMetaDbPathByFolderPath(folder), {}, !slot.KeepOpen));
        } catch (const EQzDbDamagedError& e) {
            slot.Unusable = std::make_unique<EQzDbDamagedError>(e);
            return;
        } catch (const EQzDbUnreachableError& e) {
            slot.Unusable = std::make_unique<EQzDbUnreachableError>(e);
            return;
        } catch (const EQzDbNoHandlesError& e) {
            slot.NoHandles = std::make_unique<EQzDbNoHandlesError>(e);
            r.NoHandles = true;
            return;
        } catch (...) {
            r.Error = std::current_exception();
            return;
        }
    }
    try {
        r.Rows = r.Db->LoadAllSharedRowsByName();
        r.RowsRead = true;
    } catch (const EQzDbDamagedError& e) {
        r.Rows.clear();
        // Found damaged only now: closed again before anything is written to it.
        if (ownDb) {
            try {
                r.Db->Shutdown();
            } catch (const std::exception&) {}
            r.Db.reset();
            slot.Unusable = std::make_unique<EQzDbDamagedError>(e.Message() + QStringLiteral("; aDbPath: ")
                                                                + GetFileMetaDbPathByFolderPath(folder));
        }
    } catch (const std::exception&) {
        r.Rows.clear();
    }
    if (ownDb && r.Db && !slot.KeepOpen) {
        // Beyond the budget: nothing was written to it, so nothing waits to be closed.
        try {
            r.Db->Shutdown();
        } catch (const std::exception& e) {
            qCWarning(lcMetaMgr) << "Closing" << r.Db->FilePath() << "failed:" << e.what();
        }
        r.Db.reset();
        r.ClosedAfterRead = true;
    }
}

void TMetadataDbMgr::TFolderReading::WaitRead(int i)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> g(FReadLock);
            if (FSlots[size_t(i)].Read)
                return;
        }
        // Without threads of its own (a few folders, or none to be had) this thread reads them.
        if (!FHelpers.empty() || !ReadNext(false))
            break;
    }
    std::unique_lock<std::mutex> g(FReadLock);
    const TSlot& slot = FSlots[size_t(i)];
    FReadCond.wait(g, [&] { return slot.Read; });
}

TMetadataDbMgr::TFolderRead& TMetadataDbMgr::TFolderReading::Take(int i)
{
    for (int j = FRegistered; j <= i; ++j)
        WaitRead(j);
    RegisterUpTo(i);
    std::lock_guard<std::mutex> g(FReadLock);
    return FSlots[size_t(i)].Out;
}

std::vector<TMetadataDbMgr::TFolderRead> TMetadataDbMgr::TFolderReading::TakeAll()
{
    EndOfFolders();
    if (FCount > 0)
        Take(FCount - 1);
    std::vector<TFolderRead> out;
    out.reserve(size_t(FCount));
    std::lock_guard<std::mutex> g(FReadLock);
    for (TSlot& slot : FSlots)
        out.push_back(std::move(slot.Out));
    FSlots.clear();
    FCount = 0;
    FRegistered = 0;
    return out;
}

void TMetadataDbMgr::TFolderReading::RegisterUpTo(int i)
{
    if (i < FRegistered)
        return;
    // Registered in the folders' order. Where another caller opened the same folder meanwhile, its
    // database stays the folder's and ours is closed (its rows, read from the same file, are kept).
    // Every slot up to `i` is read: no thread touches them any more.
    std::vector<TSlot*> folderSlots;
    {
        std::lock_guard<std::mutex> g(FReadLock);
        for (int at = FRegistered; at <= i && at < FCount; ++at)
            folderSlots.push_back(&FSlots[size_t(at)]);
    }
    std::vector<std::shared_ptr<TMetadataDb>> surplus;
    {
        std::lock_guard<std::recursive_mutex> g(FMgr.Locker());
        for (TSlot* slot : folderSlots) {
            ++FRegistered;
            TFolderRead& r = slot->Out;
            if (slot->KeepOpen)
                ++FKeptRegistered;
            if (slot->Unusable) {
                FMgr.MarkUnusable(slot->Key, GetFileMetaDbPathByFolderPath(slot->Folder), *slot->Unusable);
                r.Unusable = true;
            }
            if (slot->NoHandles) {
                FMgr.NoteShortOfHandles(slot->Key, GetFileMetaDbPathByFolderPath(slot->Folder), *slot->NoHandles);
                r.Error = std::make_exception_ptr(*slot->NoHandles);
            }
            if (!r.Db)
                continue;
            const auto [it, added] = FMgr.FDbs.try_emplace(slot->Key, TOpenDb{r.Db, ++FMgr.FUseClock});
            if (!added && it->second.Db != r.Db) {
                surplus.push_back(r.Db);
                r.Db = it->second.Db;
            }
        }
        FMgr.KeepWithinOpenBudget();
    }
    for (const auto& db : surplus) {
        try {
            db->Shutdown();
        } catch (const std::exception& e) {
            qCWarning(lcMetaMgr) << "Closing" << db->FilePath() << "failed:" << e.what();
        }
    }
}

bool TMetadataDbMgr::GetMetadataDbForFile(const QString& docPath, std::shared_ptr<TMetadataDb>& db, bool,
                                          bool createNewIfNotExist)
{
    db = nullptr;
    if (docPath.isEmpty())
        return false;
    return GetMetadataDbInFolder(ParentFolder(docPath), db, createNewIfNotExist);
}

void TMetadataDbMgr::ForgetUnusableAtOrBelow(const QString& key)
{
    for (auto it = FUnusable.begin(); it != FUnusable.end();) {
        const QString& k = it->first;
        if (k == key || (k.startsWith(key) && k.size() > key.size() && k.at(key.size()) == QLatin1Char('/')))
            it = FUnusable.erase(it);
        else
            ++it;
    }
}

bool TMetadataDbMgr::CloseMetadataDb(const QString& dir, bool recursive)
{
    // The open databases below are known here: a walk of the disk would take long for a large
    // project (on the UI thread, as a project closes) and miss a folder moved away meanwhile.
    if (recursive) {
        CloseMetadataDbsAtOrBelow(dir);
        return true;
    }
    // Only an open database is closed; opening a file just to close it again would gain nothing.
    std::shared_ptr<TMetadataDb> db;
    {
        std::lock_guard<std::recursive_mutex> g(Locker());
        const QString key = CalcMetadataCacheKey(dir, QString(), false);
        auto it = FDbs.find(key);
        if (it != FDbs.end()) {
            db = std::move(it->second.Db);
            FDbs.erase(it);
        }
        // A file found unusable is tried (and told of) again the next time its folder is opened.
        FUnusable.erase(key);
    }
    if (db)
        db->Shutdown();
    return true;
}

void TMetadataDbMgr::CloseMetadataDbsAtOrBelow(const QString& folder)
{
    const QString top = CalcMetadataCacheKey(folder, QString(), false);
    if (top.isEmpty())
        return;
    std::vector<std::shared_ptr<TMetadataDb>> closing;
    {
        std::lock_guard<std::recursive_mutex> g(Locker());
        ForgetUnusableAtOrBelow(top);
        for (auto it = FDbs.begin(); it != FDbs.end();) {
            const QString& k = it->first;
            if (k == top || (k.startsWith(top) && k.size() > top.size() && k.at(top.size()) == QLatin1Char('/'))) {
                closing.push_back(std::move(it->second.Db));
                it = FDbs.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Outside the lock, as CloseMetadataDb: each runs what is queued for it, then closes.
    for (const auto& db : closing) {
        try {
            db->Shutdown();
        } catch (const std::exception& e) {
            qCWarning(lcMetaMgr) << "Closing" << db->FilePath() << "failed:" << e.what();
        }
    }
}

void TMetadataDbMgr::WaitForQueuedWrites()
{
    // The queues run outside the lock: each database is held here while its queue drains.
    std::vector<std::shared_ptr<TMetadataDb>> dbs;
    {
        std::lock_guard<std::recursive_mutex> g(Locker());
        for (auto& [key, open] : FDbs)
            dbs.push_back(open.Db);
    }
    for (const auto& db : dbs)
        db->WaitForQueuedWrites();
}

bool TMetadataDbMgr::LoadFileMetadata(const QString& projectFolder, const QString& filePath, TSQLFileMeta& meta,
                                      const QString& customFieldsCsv, bool createNewIfNotExist, bool asyncSave)
{
    const QString rowPath = CalcMetadataCacheKey(filePath, projectFolder, false);
    std::shared_ptr<TMetadataDb> db;
    if (!GetMetadataDbForFile(rowPath, db, false, createNewIfNotExist) || !db)
        return false;
    return db->LoadFileMetadataByFileName(FileNameOf(rowPath), meta, customFieldsCsv, createNewIfNotExist, asyncSave);
}

std::shared_ptr<TSQLFileMeta> TMetadataDbMgr::GetCachedFileMetadata(const QString& projectFolder,
                                                                    const QString& filePath, bool ensureLoaded,
                                                                    bool createNewIfNotExist, bool asyncSave)
{
    if (projectFolder.isEmpty() || filePath.isEmpty())
        return nullptr;
    std::lock_guard<std::recursive_mutex> g(Locker());
    const QString key = CalcMetadataCacheKey(filePath, projectFolder, false);
    auto hit = FCache.constFind(key);
    if (hit != FCache.constEnd())
        return *hit;
    if (!ensureLoaded && !createNewIfNotExist)
        return nullptr;
    auto row = std::make_unique<TSQLFileMeta>();
    BeginCall();
    if (!LoadFileMetadata(projectFolder, filePath, *row, QString(), createNewIfNotExist, asyncSave)) {
        // Without creation a missing row is an answer, not a refusal.
        if (createNewIfNotExist)
            Refused(key);
        return nullptr;
    }
    if (IsRowCachedElsewhereInFolder(FCache, FIdIndex, key, *row)) {
        // The stored row still bears this name, but the cache keeps it under another name of the
        // same folder: a rename whose write is still queued. The writes land first; the name is
        // then looked up again. Taken as a row of its own it would be renumbered (deleted and
        // added anew), and the queued writes, made by its id, would match nothing.
        std::shared_ptr<TMetadataDb> db;
        if (GetMetadataDbForFile(key, db, false, false) && db)
            db->WaitForQueuedWrites();
        // A row is made for the old name only when a file stands there again.
        const bool create = createNewIfNotExist && QFileInfo::exists(filePath);
        row = std::make_unique<TSQLFileMeta>();
        if (!LoadFileMetadata(projectFolder, filePath, *row, QString(), create, asyncSave)) {
            if (create)
                Refused(key);
            return nullptr;
        }
        // Still that row (its rename was never written): it is not this path's.
        if (IsRowCachedElsewhereInFolder(FCache, FIdIndex, key, *row))
            return nullptr;
    }
    CacheLoadedFileMetadata(projectFolder, filePath, row);
    return FCache.value(key);
}

bool TMetadataDbMgr::CacheLoadedFileMetadata(const QString& projectFolder, const QString& path,
                                             std::unique_ptr<TSQLFileMeta>& row)
{
    if (!row)
        return false;
    const QString key = CalcMetadataCacheKey(path, projectFolder, false);
    std::lock_guard<std::recursive_mutex> g(Locker());
    if (FCache.contains(key))
        return false;
    if (row->HasValidId() && FIdIndex.contains(row->ID))
        ReassignDuplicatedRecordId(projectFolder, path, *row);
    return InsertCachedRow(key, row);
}

std::shared_ptr<TSQLFileMeta> TMetadataDbMgr::CacheReadRowUnderKey(const QString& projectFolder, const QString& key,
                                                                   std::shared_ptr<TSQLFileMeta>* row)
{
    std::lock_guard<std::recursive_mutex> g(Locker());
    if (!row || !*row) {
        const auto hit = FCache.constFind(key);
        return hit != FCache.constEnd() ? *hit : nullptr;
    }
    // One look-up of the cache for the usual case, a key not cached yet: the slot is made empty.
    std::shared_ptr<TSQLFileMeta>* slot = nullptr;
    try {
        slot = &FCache[key];
    } catch (const std::exception& e) {
        throw EQzDbError(QString::fromUtf8(e.what()) + QStringLiteral("; Filename: ") + key);
    }
    if (*slot)
        return *slot;
    // The id's entry, made empty for a new id (one look-up there too).
    const qint64 id = (*row)->ID;
    QString* indexed = (*row)->HasValidId() ? &FIdIndex[id] : nullptr;
    if (indexed && !indexed->isEmpty()) {
        // Renumbering reaches the databases: no empty slot stands in the cache meanwhile.
        FCache.remove(key);
        CachedRowLeftKey();
        ReassignDuplicatedRecordId(projectFolder, key, **row);
        InsertCachedRow(key, *row);
        return FCache.value(key);
    }
    try {
        (*row)->RTFullPath = key;
        *slot = std::move(*row);
    } catch (const std::exception& e) {
        FCache.remove(key);
        CachedRowLeftKey();
        if (indexed)
            FIdIndex.remove(id);
        throw EQzDbError(QString::fromUtf8(e.what()) + QStringLiteral("; Filename: ") + key);
    }
    if (indexed)
        *indexed = key;
    return *slot;
}

void TMetadataDbMgr::ReserveCachedRows(qsizetype rows)
{
    std::lock_guard<std::recursive_mutex> g(Locker());
    if (FCache.capacity() < FCache.size() + rows)
        FCache.reserve(FCache.size() + rows);
    if (FIdIndex.capacity() < FIdIndex.size() + rows)
        FIdIndex.reserve(FIdIndex.size() + rows);
}

bool TMetadataDbMgr::InsertCachedRow(const QString& key, std::unique_ptr<TSQLFileMeta>& meta)
{
    return InsertCachedRow(key, [&](std::shared_ptr<TSQLFileMeta>& slot) {
        meta->RTFullPath = key;
        slot.reset(meta.release());
    });
}

bool TMetadataDbMgr::InsertCachedRow(const QString& key, std::shared_ptr<TSQLFileMeta>& meta)
{
    return InsertCachedRow(key, [&](std::shared_ptr<TSQLFileMeta>& slot) {
        meta->RTFullPath = key;
        slot = std::move(meta);
    });
}

bool TMetadataDbMgr::InsertCachedRow(const QString& key,
                                     const std::function<void(std::shared_ptr<TSQLFileMeta>&)>& fill)
{
    // One look-up: the slot is made empty when the key is new.
    std::shared_ptr<TSQLFileMeta>* slot = nullptr;
    try {
        slot = &FCache[key];
        if (*slot)
            return false;
        fill(*slot);
    } catch (const std::exception& e) {
        if (slot && !*slot) {
            FCache.remove(key);
            CachedRowLeftKey();
        }
        throw EQzDbError(QString::fromUtf8(e.what()) + QStringLiteral("; Filename: ") + key);
    }
    if ((*slot)->HasValidId()) {
        QString& indexed = FIdIndex[(*slot)->ID];
        if (indexed.isEmpty())
            indexed = (*slot)->RTFullPath;
    }
    return true;
}

void TMetadataDbMgr::ReassignDuplicatedRecordId(const QString& projectFolder, const QString& filePath,
                                                TSQLFileMeta& row)
{
    // Two databases hold a row of this id (a folder tree copied with its files behind our back).
    // The row takes its new id only once the delete and the re-add are committed; on any failure it
    // keeps the id its stored row has, so later updates still reach that row.
    const QString rowPath = CalcMetadataCacheKey(filePath, projectFolder, false);
    std::shared_ptr<TMetadataDb> db;
    if (!GetMetadataDbForFile(rowPath, db, false, true) || !db)
        return;
    if (!db->TransactionBeginWait(3000, 100)) {
        qCWarning(lcMetaMgr) << "Could not renumber the duplicated metadata id" << row.ID << "of" << rowPath;
        return;
    }
    const qint64 oldId = row.ID;
    bool open = true; // our level of the transaction
    try {
        if (db->DeleteSingleRecord(TSQLFileMeta::RecordDef(), oldId, false)) {
            row.ID = 0; // a new one, drawn by the add
            if (db->AddSingleRecordToDb(row, false) > 0) {
                open = false;
                if (db->Commit())
                    return;
            }
        }
        if (open)
            db->SilentRollback(true);
        row.ID = oldId;
    } catch (const std::exception& e) {
        // The row itself was loaded fine; a failed repair must not cost the caller its row.
        if (open)
            db->SilentRollback(true);
        row.ID = oldId;
        qCWarning(lcMetaMgr) << "Could not renumber the duplicated metadata id" << oldId << "of" << rowPath << ":"
                             << e.what();
    }
}

bool TMetadataDbMgr::CacheFileMetadata(const QString& projectFolder, const QString& path,
                                       std::unique_ptr<TSQLFileMeta>& meta)
{
    if (!meta)
        return false;
    const QString key = CalcMetadataCacheKey(path, projectFolder, false);
    std::lock_guard<std::recursive_mutex> g(Locker());
    return InsertCachedRow(key, meta);
}

std::shared_ptr<TSQLFileMeta> TMetadataDbMgr::GetCachedFileMetaById(const QString& projectFolder, qint64 id)
{
    std::lock_guard<std::recursive_mutex> g(Locker());
    auto it = FIdIndex.constFind(id);
    if (it == FIdIndex.constEnd())
        return nullptr;
    // Never answer another row that happens to sit at the indexed path now.
    auto row = GetCachedFileMetadata(projectFolder, *it, true, false, false);
    return row && row->ID == id ? row : nullptr;
}

bool TMetadataDbMgr::HasMetadata(const QString& projectFolder, const QString& filePath)
{
    return GetCachedFileMetadata(projectFolder, filePath, true, false, false) != nullptr;
}

bool TMetadataDbMgr::MetadataRecordIdDuplicated(qint64 id) const
{
    std::lock_guard<std::recursive_mutex> g(Locker());
    return FIdIndex.contains(id);
}

bool TMetadataDbMgr::IsFileIncludedInPublishing(const QString& projectFolder, const QString& srcFilePath)
{
    const auto row = GetCachedFileMetadata(projectFolder, srcFilePath, true, false, false);
    return row ? row->IncludedInPublishing : true;
}

QDateTime TMetadataDbMgr::GetFileMetadataModTime_Utc(const QString& projectFolder, const QString& srcFilePath)
{
    const auto row = GetCachedFileMetadata(projectFolder, srcFilePath, true, false, false);
    return row ? row->GetRecordModTime_Utc() : QDateTime();
}

QDateTime TMetadataDbMgr::GetFileMetadataModTime_Local(const QString& projectFolder, const QString& srcFilePath)
{
    const auto row = GetCachedFileMetadata(projectFolder, srcFilePath, true, false, false);
    return row ? row->GetRecordModTime_Local() : QDateTime();
}

bool TMetadataDbMgr::UpdateMetadata(TSQLFileMeta& meta, const QString& docPath, const QString& customFieldsCsv,
                                    bool asyncSave)
{
    BeginCall();
    std::shared_ptr<TMetadataDb> db;
    // A queued save into the folder of the last one takes its database without the full look-up;
    // a synchronous one, which pays a synced commit anyway, always checks the folder.
    if (!asyncSave || !RecentSaveFolderDb(docPath, db)) {
        if (!GetMetadataDbForFile(docPath, db, false, true) || !db) {
            Refused(docPath);
            return false;
        }
        if (asyncSave)
            NoteSaveFolder(docPath);
    }
    if (!db->BatchUpdateSingleRecord(meta, customFieldsCsv, false, asyncSave)) {
        Refused(docPath);
        return false;
    }
    return true;
}

namespace {
void AppendField(QString& list, QLatin1StringView field)
{
    if (!list.isEmpty())
        list += u',';
    list += field;
}

bool ListsField(const QString& list, QLatin1StringView field)
{
    for (const QString& f : list.split(u','))
        if (f.trimmed() == field)
            return true;
    return false;
}
} // namespace

bool TMetadataDbMgr::SaveFileMetadata(const QString& projectFolder, const QString& askedPath, TSQLFileMeta& row,
                                      const QString& fieldList, bool asyncSave, bool isTextField, QString* written)
{
    BeginCall();
    // A save asked for under a path the row has left (a rename or a move of its file meanwhile,
    // with the writer's typing still held for the old path) follows the row to where it is now.
    QString docPath = askedPath;
    if (row.HasValidId() && !projectFolder.isEmpty()) {
        std::lock_guard<std::recursive_mutex> g(Locker());
        docPath =
            CurrentPathOfRow(FCache, FIdIndex, CalcMetadataCacheKey(askedPath, projectFolder, false), askedPath, row);
    }
    std::shared_ptr<TMetadataDb> db;
    if (!GetMetadataDbForFile(docPath, db, true, true) || !db) {
        Refused(docPath);
        return false;
    }
    const bool isNew = !row.HasValidId();
    if (isNew)
        SetNewFileMetadataDefaults(docPath, FileNameOf(docPath), row);
    QString fields = fieldList;
    if (isTextField) {
        row.TextPropsModTimeUtc = QDateTime::currentDateTimeUtc();
        if (!ListsField(fields, QLatin1StringView("TextPropsModTimeUtc")))
            AppendField(fields, QLatin1StringView("TextPropsModTimeUtc"));
        // A synopsis the writer typed is theirs: no later reading of the document (a save, the
        // forced update, the next opening) replaces it with the opening of its text. The flag is
        // stored each time: the stored one may be set while this copy of the row has it clear.
        if (ListsField(fields, QLatin1StringView("PageDescription"))) {
            row.SynopsisWasAutoExtracted = false;
            if (!ListsField(fields, QLatin1StringView("SynopsisWasAutoExtracted")))
                AppendField(fields, QLatin1StringView("SynopsisWasAutoExtracted"));
        }
    }
    if (row.ProjectFolder.isEmpty()) {
        row.ProjectFolder = projectFolder;
        AppendField(fields, QLatin1StringView("ProjectFolder"));
    }
    bool ok;
    if (!isNew && !isTextField && TReadingWrites::ListsAutoSynopsis(row, fields)) {
        // A reading of the document (the office's save): its synopsis is stored only where the
        // stored row has none or an automatic one, never over one the writer typed.
        ok = TReadingWrites::Save(*db, row, fields, asyncSave);
    } else if (!isNew) {
        ok = db->UpdateSingleRecord(row, fields, asyncSave);
    } else {
        row.ID = 0; // drawn by the add, again while another row has it
        ok = db->AddSingleRecordToDb(row, asyncSave) > 0 && row.ID > 0;
    }
    if (!ok)
        Refused(docPath);
    if (ok && !isNew) {
        // Another copy of the row held in the cache (a tree node may hold its own) takes what was
        // stored: the reading after the next save works on the cached one.
        const std::shared_ptr<TSQLFileMeta> cached = GetCachedFileMetadata(projectFolder, docPath, false);
        if (cached && cached.get() != &row && cached->ID == row.ID) {
            for (const QString& f : fields.split(u',', Qt::SkipEmptyParts))
                cached->SetFieldValue(f.trimmed(), row.GetFieldValue(f.trimmed()));
        }
    }
    if (written)
        *written = fields;
    return ok;
}

void TMetadataDbMgr::SetNewFileMetadataDefaults(const QString& fullPath, const QString& fileName, TSQLFileMeta& row)
{
    row.FileName = FileNameOf(fileName);
    row.FileNameAsKey = row.FileName.toLower();
    row.FileModTimeUtc = QzFileUtils::GetFileModificationTimeUtc(fullPath);
    row.FileCreatedTimeUtc = QzFileUtils::GetFileCreationTimeUtc(fullPath);
}

bool TMetadataDbMgr::RecentSaveFolderDb(const QString& docPath, std::shared_ptr<TMetadataDb>& db)
{
    std::lock_guard<std::recursive_mutex> g(Locker());
    const QString& folder = FLastSaveFolder.Folder;
    const qsizetype n = folder.size();
    // The document's folder is the same exactly when the path is the folder, a delimiter and a
    // name without one (as ParentFolder takes it apart).
    if (n == 0 || docPath.size() <= n + 1 || docPath.at(n) != QLatin1Char('/')
        || docPath.indexOf(QLatin1Char('/'), n + 1) >= 0 || !docPath.startsWith(folder))
        return false;
    if (std::chrono::steady_clock::now() - FLastSaveFolder.SeenAt >= std::chrono::milliseconds(cSaveFolderTrustMs))
        return false;
    // Closed meanwhile (moved, removed, or over the budget of open files): looked up in full.
    db = UseOpenDb(FLastSaveFolder.Key);
    return db != nullptr;
}

void TMetadataDbMgr::NoteSaveFolder(const QString& docPath)
{
    const QString folder = ParentFolder(docPath);
    std::lock_guard<std::recursive_mutex> g(Locker());
    if (FLastSaveFolder.Folder != folder) {
        FLastSaveFolder.Folder = folder;
        FLastSaveFolder.Key = CalcMetadataCacheKey(folder, QString(), false);
    }
    FLastSaveFolder.SeenAt = std::chrono::steady_clock::now();
}

std::shared_ptr<TSQLFileMeta> TMetadataDbMgr::RenameFileMetadataInSameFolder(const QString& projectFolder,
                                                                             const QString& srcFile,
                                                                             const QString& destFile,
                                                                             bool alsoUpdateCache, bool asyncSave)
{
    if (QzFileUtils::RemoveTrailingPathDelimiters(ParentFolder(srcFile))
        != QzFileUtils::RemoveTrailingPathDelimiters(ParentFolder(destFile)))
        return nullptr;
    std::lock_guard<std::recursive_mutex> g(Locker());
    std::shared_ptr<TMetadataDb> db;
    if (!GetMetadataDbForFile(srcFile, db, false, false) || !db)
        return nullptr;
    const std::shared_ptr<TSQLFileMeta> row = GetCachedFileMetadata(projectFolder, srcFile, true, false, false);
    if (!row)
        return nullptr;
    row->FileName = FileNameOf(destFile);
    row->FileNameAsKey = row->FileName.toLower();
    row->RTFullPath = QzFileUtils::RemoveTrailingPathDelimiters(destFile);
    CachedRowLeftKey(); // cached under the old path until the cache follows
    const bool ok = db->BatchUpdateSingleRecord(*row, QStringLiteral("FileName,FileNameAsKey"), false, asyncSave);
    if (ok && alsoUpdateCache)
        ChangeFilePathForMetadataInCache(projectFolder, srcFile, destFile, false);
    return row;
}

std::shared_ptr<TSQLFileMeta> TMetadataDbMgr::MoveFileMetadataAcrossFolder(const QString& projectFolder,
                                                                           const QString& srcFile,
                                                                           const QString& destFile)
{
    std::lock_guard<std::recursive_mutex> g(Locker());
    std::shared_ptr<TMetadataDb> srcDb;
    std::shared_ptr<TMetadataDb> dstDb;
    if (!GetMetadataDbForFile(srcFile, srcDb, false, false) || !GetMetadataDbForFile(destFile, dstDb, false, true)
        || !srcDb || !dstDb || srcDb == dstDb)
        return nullptr;
    // Saves still queued for the source row land first: after the move they would find no row.
    srcDb->WaitForQueuedWrites();
    const std::shared_ptr<TSQLFileMeta> row = GetCachedFileMetadata(projectFolder, srcFile, true, false, false);
    if (!row)
        return nullptr;
    const TRecordDef& def = TSQLFileMeta::RecordDef();
    if (dstDb->QueryValue(QStringLiteral("SELECT 1 FROM FileMeta WHERE ID=?"), {row->ID}).isValid()
        && !dstDb->BatchDeleteSingleRecord(*row, false))
        return nullptr;
    const QString destName = FileNameOf(destFile);
    // Rows left under the destination's name go; a twin whose name differs only in case keeps its.
    if (TQzIdList stale = dstDb->RowIdsOfName(destName);
        !stale.isEmpty() && !dstDb->BatchDeleteMultipleRecords(def, stale, false))
        return nullptr;
    const QString oldName = row->FileName;
    const QString oldKey = row->FileNameAsKey;
    const QString oldPath = row->RTFullPath;
    row->FileName = destName;
    row->FileNameAsKey = destName.toLower();
    row->RTFullPath = QzFileUtils::RemoveTrailingPathDelimiters(destFile);
    CachedRowLeftKey(); // cached under the old path until the cache follows
    if (dstDb->AddSingleRecordToDb(*row, false) <= 0) {
        // Nothing moved: the cached row keeps describing the source.
        row->FileName = oldName;
        row->FileNameAsKey = oldKey;
        row->RTFullPath = oldPath;
        return nullptr;
    }
    if (!srcDb->DeleteSingleRecord(def, row->ID, false))
        qCWarning(lcMetaMgr) << "Moved metadata of" << srcFile << "to" << destFile
                             << "but could not delete the source row; it will be renumbered when loaded again";
    ChangeFilePathForMetadataInCache(projectFolder, srcFile, destFile, false);
    return row;
}

std::shared_ptr<TSQLFileMeta> TMetadataDbMgr::CopyFileMetadata(const QString& projectFolder, const QString& srcFile,
                                                               const QString& destFile)
{
    std::lock_guard<std::recursive_mutex> g(Locker());
    BeginCall();
    std::shared_ptr<TMetadataDb> srcDb;
    if (!GetMetadataDbForFile(srcFile, srcDb, false, true) || !srcDb) {
        Refused(srcFile);
        return nullptr;
    }
    const std::shared_ptr<TSQLFileMeta> row = GetCachedFileMetadata(projectFolder, srcFile, true, true, false);
    if (!row)
        return nullptr; // refused and logged by the lookup
    std::unique_ptr<TSQLFileMeta> copy(static_cast<TSQLFileMeta*>(row->CloneAsNewCopy().release()));
    copy->ID = 0; // a new one, drawn by the add
    copy->TagIdList.clear();
    copy->FileName = FileNameOf(destFile);
    copy->FileNameAsKey = copy->FileName.toLower();
    std::shared_ptr<TMetadataDb> dstDb;
    if (!GetMetadataDbForFile(destFile, dstDb, false, true) || !dstDb
        || dstDb->AddSingleRecordToDb(*copy, false) <= 0) {
        Refused(destFile);
        return nullptr;
    }
    // A row cached earlier for the destination path is stale now: the new row is the one stored.
    RetireCachedRow(CalcMetadataCacheKey(destFile, projectFolder, false));
    const QString key = CalcMetadataCacheKey(destFile, projectFolder, false);
    CacheFileMetadata(projectFolder, destFile, copy);
    return FCache.value(key);
}

bool TMetadataDbMgr::UpdateFileMetadataAcrossFolder(const QString& projectFolder, const QString& srcFile,
                                                    const QString& destFile, bool deleteSourceMeta,
                                                    const QString& excludedFieldsCsv)
{
    std::lock_guard<std::recursive_mutex> g(Locker());
    std::shared_ptr<TMetadataDb> srcDb;
    std::shared_ptr<TMetadataDb> dstDb;
    if (!GetMetadataDbForFile(srcFile, srcDb, false, false) || !GetMetadataDbForFile(destFile, dstDb, false, true)
        || !srcDb || !dstDb || srcDb == dstDb)
        return false;
    const auto src = GetCachedFileMetadata(projectFolder, srcFile, true, false, false);
    const auto dst = GetCachedFileMetadata(projectFolder, destFile, true, false, false);
    if (!src || !dst)
        return false;
    dst->AssignPublishedPropsFrom(*src, excludedFieldsCsv);
    if (deleteSourceMeta)
        DeleteFileMetadataFromDb(projectFolder, srcFile, false, true);
    return true;
}

bool TMetadataDbMgr::DeleteFileMetadataFromDb(const QString& projectFolder, const QString& fullPath, bool async,
                                              bool alsoDeleteFromCache)
{
    std::shared_ptr<TMetadataDb> db;
    if (!GetMetadataDbForFile(fullPath, db, false, true) || !db)
        return false;
    const bool ok = db->DeleteFileMetadataByFileNameOnly(FileNameOf(fullPath), async);
    if (ok && alsoDeleteFromCache)
        DeleteFileMetadataFromCache(projectFolder, fullPath);
    return ok;
}

bool TMetadataDbMgr::DeleteFileMetadataFromCache(const QString& projectFolder, const QString& filePath)
{
    std::lock_guard<std::recursive_mutex> g(Locker());
    const QString key = CalcMetadataCacheKey(filePath, projectFolder, false);
    auto it = FCache.find(key);
    if (it == FCache.end())
        return false;
    const std::shared_ptr<TSQLFileMeta> row = *it;
    FCache.erase(it);
    CachedRowLeftKey();
    if (FIdIndex.value(row->ID) == row->RTFullPath)
        FIdIndex.remove(row->ID);
    return true;
}

void TMetadataDbMgr::CachedRowLeftKey()
{
    // 0 stands for "no stamp": skipped when the count wraps.
    quint32 next = FCachedRowsStamp.load(std::memory_order_relaxed) + 1;
    if (next == 0)
        next = 1;
    FCachedRowsStamp.store(next, std::memory_order_release);
}

bool TMetadataDbMgr::IsCachedRowOf(const QString& projectFolder, const QString& filePath, const TSQLFileMeta& row,
                                   quint32 stamp)
{
    if (stamp == 0 || projectFolder.isEmpty() || filePath.isEmpty())
        return false;
    std::lock_guard<std::recursive_mutex> g(Locker());
    // While no row left its key the row is still cached under the key it had, its path (a row's
    // path is changed under the lock, and that counts as leaving).
    return stamp == FCachedRowsStamp.load(std::memory_order_relaxed)
        && row.RTFullPath == CalcMetadataCacheKey(filePath, projectFolder, false);
}

void TMetadataDbMgr::RetireCachedRow(const QString& key)
{
    auto it = FCache.find(key);
    if (it == FCache.end())
        return;
    const std::shared_ptr<TSQLFileMeta> row = *it; // whoever holds it keeps it
    FCache.erase(it);
    CachedRowLeftKey();
    if (FIdIndex.value(row->ID) == row->RTFullPath)
        FIdIndex.remove(row->ID);
}

void TMetadataDbMgr::ChangeFilePathForMetadataInCache(const QString& projectFolder, const QString& oldPath,
                                                      const QString& newPath, bool ensureLoaded)
{
    std::lock_guard<std::recursive_mutex> g(Locker());
    const auto found = GetCachedFileMetadata(projectFolder, oldPath, ensureLoaded, false, false);
    if (!found)
        return;
    const QString oldKey = CalcMetadataCacheKey(oldPath, projectFolder, false);
    const QString newKey = CalcMetadataCacheKey(newPath, projectFolder, false);
    std::shared_ptr<TSQLFileMeta> row = FCache.take(oldKey);
    CachedRowLeftKey();
    if (!row)
        return;
    // The id index may name the row by its old path even when the row's own path was already set
    // to the new one (a rename writes it first): either way the entry follows the row.
    if (row->HasValidId()) {
        const auto idx = FIdIndex.constFind(row->ID);
        if (idx != FIdIndex.constEnd()
            && (*idx == row->RTFullPath || CalcMetadataCacheKey(*idx, projectFolder, false) == oldKey))
            FIdIndex.remove(row->ID);
    }
    row->RTFullPath = CalcMetadataCacheKey(newPath, projectFolder, false);
    row->FileName = FileNameOf(newPath);
    row->FileNameAsKey = row->FileName.toLower();
    // The row moving in replaces whatever was cached for the new path.
    if (newKey != oldKey)
        RetireCachedRow(newKey);
    FCache.insert(newKey, row);
    if (row->HasValidId() && !FIdIndex.contains(row->ID))
        FIdIndex.insert(row->ID, row->RTFullPath);
}

void TMetadataDbMgr::ChangeParentFolderForCachedFileMetadata(const QString& projectFolder,
                                                             const QString& srcParentFolder,
                                                             const QString& targetParentFolder)
{
    // A database opened under the old path would go on writing its journal there: it is closed,
    // and opened again under the new path on first need.
    CloseMetadataDbsAtOrBelow(srcParentFolder);
    std::lock_guard<std::recursive_mutex> g(Locker());
    const QString src = QzFileUtils::RemoveTrailingPathDelimiters(srcParentFolder);
    const QString target = QzFileUtils::RemoveTrailingPathDelimiters(targetParentFolder);
    QStringList keys;
    for (auto it = FCache.constBegin(); it != FCache.constEnd(); ++it) {
        const QString& k = it.key();
        if (k == src || (k.startsWith(src) && k.size() > src.size() && k.at(src.size()) == QLatin1Char('/')))
            keys << k;
    }
    // Shallow first, so a folder moves before what is inside it.
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return a.size() < b.size(); });
    // Only the leading folder part is replaced: a deeper folder of the same name must keep its name.
    for (const QString& k : keys)
        ChangeFilePathForMetadataInCache(projectFolder, k, target + k.mid(src.size()), false);
}

int TMetadataDbMgr::LoadAllMetadataDb(const QString& projectFolder, TQzDbList& dbList, const TQzStopRequested& stop,
                                      bool createNewDbIfNotExist)
{
    // The list holds every database open: a folder left out for lack of descriptors would make an
    // answer that looks whole and is not, so that raises.
    auto addFolder = [&](const QString& folder) {
        std::shared_ptr<TMetadataDb> db;
        if (OpenFolderDb(folder, db, createNewDbIfNotExist, true) && db && !dbList.Contains(db.get()))
            dbList.Add(std::shared_ptr<TQzSQLRestServerDB>(db));
    };
    addFolder(projectFolder);
    for (const QString& sub : QzFileUtils::GetSubFolders(projectFolder, TSearchOption::soAllDirectories)) {
        if (stop && stop())
            break;
        addFolder(sub);
    }
    return dbList.Count();
}

void TMetadataDbMgr::ForEachMetadataDb(const QString& projectFolder,
                                       const std::function<bool(const std::shared_ptr<TMetadataDb>& db)>& fn,
                                       const TQzStopRequested& stop)
{
    QStringList folders{projectFolder};
    folders += QzFileUtils::GetSubFolders(projectFolder, TSearchOption::soAllDirectories);
    for (int i = 0; i < folders.size(); ++i) {
        if (i > 0 && stop && stop())
            return;
        std::shared_ptr<TMetadataDb> db;
        if (OpenFolderDb(folders.at(i), db, false, true) && db && !fn(db))
            return;
    }
}

void TMetadataDbMgr::QueryAllMetadataDbForProject(const QString& projectFolder, const TRecordDef& def,
                                                  const TQzDbList::TQueryCallback& queryProc, const QString& whereSql,
                                                  const QString& customFieldsCsv, const TQzStopRequested& stop,
                                                  const QVariantList& params)
{
    // The databases are held a share of the open-file budget at a time and let go after their
    // query: a project may have more folders than the process may keep files open.
    const int share = std::max(1, MaxOpenDbs() / 4);
    bool stopped = false;
    const TQzDbList::TQueryCallback proc = [&](TQzBaseRecord& rec, TQzSQLRestServerDB& db, const QString& folder) {
        stopped = !queryProc(rec, db, folder);
        return !stopped;
    };
    auto list = std::make_unique<TQzDbList>(false);
    const auto flush = [&] {
        if (list->Count() > 0 && !stopped)
            list->QueryMultiDb(def, whereSql, proc, customFieldsCsv, params);
        list = std::make_unique<TQzDbList>(false);
    };
    ForEachMetadataDb(
        projectFolder,
        [&](const std::shared_ptr<TMetadataDb>& db) {
            if (!list->Contains(db.get()))
                list->Add(std::shared_ptr<TQzSQLRestServerDB>(db));
            if (list->Count() >= share)
                flush();
            return !stopped;
        },
        stop);
    flush();
}
