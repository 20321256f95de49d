#include "app/ZipBackupMgr.h"

#include "app/AppGlobals.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <zip.h>

#include <algorithm>
#include <set>

Q_LOGGING_CATEGORY(lcBackup, "quire.app.backup")

namespace {

using QzAppHooks::Tr;

bool IsDatabaseName(const QString& name)
{
    return name.endsWith(QLatin1String(".metad"), Qt::CaseInsensitive);
}

void Walk(const QString& root, const QString& rel, const QString& skipPath, QStringList& out)
{
    QDir dir(rel.isEmpty() ? root : root + u'/' + rel);
    // No hidden entries, no links: a link could lead out of the project or round in a loop.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& fi : entries) {
        const QString name = fi.fileName();
        if (name.startsWith(u'.'))
            continue;
        const QString childRel = rel.isEmpty() ? name : rel + u'/' + name;
        if (fi.isDir()) {
            Walk(root, childRel, skipPath, out);
        } else if (fi.isFile() && !TZipBackupMgr::IsExcludedName(name)) {
            if (!skipPath.isEmpty() && fi.absoluteFilePath() == skipPath)
                continue;
            out << childRel;
        }
    }
}

/// How an entry's name is handed to the zip library. The library refuses a name marked as UTF-8
/// that holds a control character other than TAB, CR or LF (a BEL in a document's name made every
/// backup of its project fail); such a name goes in as its UTF-8 bytes all the same, only without
/// the mark, so the entry is stored and reads back under the name it has on disk.
zip_flags_t NameEncodingFlag(const QString& rel)
{
    for (const QChar c : rel)
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\r' && c != u'\n')
            return ZIP_FL_ENC_RAW;
    return ZIP_FL_ENC_UTF_8;
}

} // namespace

QString TZipBackupMgr::ProposeZipFileName(const QString& aProjectFolder, const QDateTime& aLocalNow)
{
    return AppGlobals::ExtractLastFolderName(aProjectFolder) + u'-' + Tr("lngBackupLower", "backup")
        + aLocalNow.toString(QStringLiteral("yyyy-MM-dd_HHmmss")) + QStringLiteral(".zip");
}

QString TZipBackupMgr::ArchivePath(const QString& aBackupTarget, const QString& aDestZipFileName)
{
    QString name = QzFileUtils::ToValidFileName(aDestZipFileName, QStringLiteral(" "), true, true);
    if (name.size() > 260)
        name = name.left(260).trimmed();
    const int dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name = name.left(dot);
    name += QStringLiteral(".zip");
    QString target = aBackupTarget;
    if (!target.endsWith(u'/'))
        target += u'/';
    return target + name;
}

QByteArray TZipBackupMgr::BuildComment(const QString& aProjectFolder, const QString& aRemarks,
                                       const QDateTime& aLocalNow)
{
    const QLocale loc = QLocale::system();
    const QString crlf = QStringLiteral("\r\n");
    QString remarks = aRemarks;
    remarks.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', crlf);
    const QString text =
        AppGlobals::ReplaceAppNamePlaceholder(Tr("lngProjectBakCommentTitle", "{{appName}} project backup")) + crlf
        + QStringLiteral("===") + crlf + Tr("lngProjectPath", "Project path") + QStringLiteral(": ") + aProjectFolder
        + crlf + Tr("lngBackupTime", "Backup time") + QStringLiteral(": ")
        + loc.toString(aLocalNow.date(), QLocale::ShortFormat) + u' '
        + loc.toString(aLocalNow.time(), QLocale::LongFormat) + crlf + crlf
        + Tr("lngUserBakCommentTitle", "User's backup comment") + QStringLiteral(": ") + crlf + remarks;
    QByteArray bytes = text.toUtf8();
    // The zip format's limit; long remarks are cut (at a character boundary) rather than failing
    // the whole backup.
    constexpr int cMax = 65535;
    if (bytes.size() > cMax) {
        int cut = cMax;
        while (cut > 0 && (uchar(bytes[cut]) & 0xC0) == 0x80)
            --cut;
        bytes.truncate(cut);
    }
    return bytes;
}

bool TZipBackupMgr::IsExcludedName(const QString& aFileName)
{
    const QString n = aFileName;
    if (n.startsWith(u'.'))
        return true;
    if (n.endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive))
        return true;
    if (n.startsWith(u'~')
        && (n.endsWith(QLatin1String(".docx"), Qt::CaseInsensitive)
            || n.endsWith(QLatin1String(".doc"), Qt::CaseInsensitive)))
        return true;
    // A database goes in as a snapshot that holds its journal's commits.
    for (const char* suffix : {".metad-wal", ".metad-shm", ".metad-journal"})
        if (n.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    return false;
}

QStringList TZipBackupMgr::CollectFiles(const QString& aRoot, const QString& aSkipPath)
{
    QStringList out;
    Walk(QDir(aRoot).absolutePath(), QString(),
         aSkipPath.isEmpty() ? QString() : QFileInfo(aSkipPath).absoluteFilePath(), out);
    return out;
}

bool TZipBackupMgr::SnapshotDatabase(const QString& aSource, const QString& aTarget, QString& aError)
{
    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    bool ok = false;
    if (sqlite3_open_v2(aSource.toUtf8().constData(), &src, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        aError = QString::fromUtf8(src ? sqlite3_errmsg(src) : "out of memory");
    } else if (sqlite3_open_v2(aTarget.toUtf8().constData(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
               != SQLITE_OK) {
        aError = QString::fromUtf8(dst ? sqlite3_errmsg(dst) : "out of memory");
    } else {
        sqlite3_busy_timeout(src, 5000);
        sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
        if (!b) {
            aError = QString::fromUtf8(sqlite3_errmsg(dst));
        } else {
            // All pages in one step: the copy is one read transaction, so no commit is split.
            int rc;
            do {
                rc = sqlite3_backup_step(b, -1);
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                    sqlite3_sleep(50);
            } while (rc == SQLITE_BUSY || rc == SQLITE_LOCKED || rc == SQLITE_OK);
            sqlite3_backup_finish(b);
            ok = rc == SQLITE_DONE;
            if (!ok)
                aError = QString::fromUtf8(sqlite3_errstr(rc));
        }
    }
    sqlite3_close_v2(src);
    sqlite3_close_v2(dst);
    return ok;
}

bool TZipBackupMgr::IsSqliteFile(const QString& aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3", 16);
}

bool TZipBackupMgr::SnapshotAfterRollback(const QString& aSource, const QString& aWorkFolder, const QString& aTarget,
                                          QString& aError)
{
    // The database and its journal are copied side by side into a private folder; opened there for
    // writing, SQLite rolls the journal back into the copy, and the copy is what goes in. The
    // project's own files are never written.
    const QString journal = aSource + QStringLiteral("-journal");
    const QString copy = aWorkFolder + u'/' + QFileInfo(aTarget).completeBaseName() + QStringLiteral("-rollback.metad");
    QFile::remove(copy);
    QFile::remove(copy + QStringLiteral("-journal"));
    if (!QFile::copy(aSource, copy) || !QFile::copy(journal, copy + QStringLiteral("-journal"))) {
        aError = QStringLiteral("cannot copy the database and its journal");
        return false;
    }
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(copy + QStringLiteral("-journal"), QFile::ReadOwner | QFile::WriteOwner);
    sqlite3* db = nullptr;
    bool ok = false;
    if (sqlite3_open_v2(copy.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        aError = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
    } else {
        // The first read rolls the hot journal back; the check proves the result is whole.
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW) {
            const QString verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            ok = verdict == QLatin1String("ok");
            if (!ok)
                aError = QStringLiteral("the database is damaged: ") + verdict;
        } else {
            aError = QString::fromUtf8(sqlite3_errmsg(db));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    ok = ok && !QFileInfo::exists(copy + QStringLiteral("-journal"));
    if (ok)
        ok = SnapshotDatabase(copy, aTarget, aError);
    else if (aError.isEmpty())
        aError = QStringLiteral("its journal could not be rolled back");
    QFile::remove(copy);
    QFile::remove(copy + QStringLiteral("-journal"));
    return ok;
}

bool TZipBackupMgr::Fail(TBackupParams& p, int code, const QString& msg)
{
    p.ErrorCode = code;
    p.ErrorMsg = msg;
    FLastErrorText = msg;
    qCWarning(lcBackup).noquote() << "Backup failed:" << code << msg;
    return false;
}

bool TZipBackupMgr::ExecuteBackup(TBackupParams& p)
{
    TBackupMgrBase::ExecuteBackup(p);
    p.ErrorCode = 0;
    p.ErrorMsg.clear();
    p.ArchivePath.clear();
    const QString root = QDir(p.ProjectFolder).absolutePath();
    if (p.ProjectFolder.isEmpty() || !QFileInfo(root).isDir())
        return Fail(p, ErrProjectFolderMissing,
                    QStringLiteral("The project folder does not exist: ") + p.ProjectFolder);
    if (p.BackupTarget.isEmpty() || !QFileInfo(p.BackupTarget).isDir())
        return Fail(p, ErrTargetFolderMissing, QStringLiteral("The backup folder does not exist: ") + p.BackupTarget);

    const QString finalPath = QFileInfo(ArchivePath(p.BackupTarget, p.DestZipFileName)).absoluteFilePath();
    if (QFileInfo::exists(finalPath))
        return Fail(p, ErrArchiveExists, QStringLiteral("The backup file exists already: ") + finalPath);
    // A short dot name ending in .tmp: a target inside the project never archives it, and it fits
    // wherever the archive's own name fits (the zip library adds six characters to it while writing).
    const QString tempPath = QFileInfo(finalPath).absolutePath()
        + QStringLiteral("/.bak-%1.tmp").arg(quint64(TUIDUtils::Generate64BitUUIDAndCheckDuplicate(2000)), 0, 36);
    const QStringList files = CollectFiles(root, finalPath);

    QDir().mkpath(AppGlobals::GetAppTempFolder());
    QTemporaryDir snapshots(AppGlobals::GetAppTempFolder() + QStringLiteral("/backup-XXXXXX"));
    if (!snapshots.isValid())
        return Fail(p, ZIP_ER_TMPOPEN, QStringLiteral("Cannot create a temporary folder: ") + snapshots.errorString());

    int zerr = 0;
    zip_t* za = zip_open(tempPath.toUtf8().constData(), ZIP_CREATE | ZIP_EXCL, &zerr);
    if (!za) {
        zip_error_t e;
        zip_error_init_with_code(&e, zerr);
        const QString msg = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        return Fail(p, zerr, msg + QStringLiteral(": ") + tempPath);
    }
    auto dbFail = [&](const QString& rel, const QString& why) {
        zip_discard(za);
        QFile::remove(tempPath);
        return Fail(p, ErrDatabaseSnapshot,
                    QStringLiteral("Cannot archive the database \"%1\" as it stands: %2").arg(rel, why));
    };
    auto zipFail = [&](const QString& what) {
        const int code = zip_error_code_zip(zip_get_error(za));
        const QString msg = what + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(za));
        zip_discard(za);
        QFile::remove(tempPath);
        return Fail(p, code ? code : ZIP_ER_INTERNAL, msg);
    };

    int snapshotNo = 0;
    for (const QString& rel : files) {
        QString source = root + u'/' + rel;
        if (IsDatabaseName(rel)) {
            const QString snap = snapshots.path() + QStringLiteral("/%1.metad").arg(++snapshotNo);
            QString why;
            if (SnapshotDatabase(source, snap, why)) {
                source = snap;
            } else if (QFileInfo::exists(source + QStringLiteral("-journal"))) {
                // A journal left by a crash: the file alone holds changes that were never committed.
                QString again;
                if (!SnapshotAfterRollback(source, snapshots.path(), snap, again))
                    return dbFail(rel, again);
                source = snap;
            } else if (IsSqliteFile(source)) {
                return dbFail(rel, why);
            } else {
                qCWarning(lcBackup).noquote() << "Not a database, archived as it is:" << rel << why;
            }
        }
        zip_source_t* src = zip_source_file(za, source.toUtf8().constData(), 0, -1);
        if (!src)
            return zipFail(rel);
        const zip_int64_t idx = zip_file_add(za, rel.toUtf8().constData(), src, NameEncodingFlag(rel));
        if (idx < 0) {
            zip_source_free(src);
            return zipFail(rel);
        }
        if (zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 3) != 0)
            return zipFail(rel);
    }
    const QByteArray comment = BuildComment(p.ProjectFolder, p.Remarks, QDateTime::currentDateTime());
    if (zip_set_archive_comment(za, comment.constData(), zip_uint16_t(comment.size())) != 0)
        return zipFail(QStringLiteral("comment"));
    if (zip_close(za) != 0)
        return zipFail(QStringLiteral("writing ") + finalPath);

    // Read back: the archive opens and holds exactly the files collected.
    {
        int err = 0;
        zip_t* check = zip_open(tempPath.toUtf8().constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
        bool same = check && zip_get_num_entries(check, 0) == files.size();
        for (zip_int64_t i = 0; same && i < zip_int64_t(files.size()); ++i) {
            // As stored: a name that went in without the UTF-8 mark would be read as code page 437.
            const char* name = zip_get_name(check, zip_uint64_t(i), ZIP_FL_ENC_RAW);
            same = name && QByteArray(name) == files[int(i)].toUtf8();
        }
        if (check)
            zip_discard(check);
        if (!same) {
            QFile::remove(tempPath);
            return Fail(p, ErrVerifyFailed, QStringLiteral("The written archive does not read back: ") + finalPath);
        }
    }
    try {
        QzFileUtils::MoveNoReplace(tempPath, finalPath);
    } catch (const std::exception& e) {
        QFile::remove(tempPath);
        return Fail(p, ErrRenameFailed, QString::fromUtf8(e.what()));
    }
    p.ArchivePath = finalPath;
    return true;
}
