// Backing up a sample project into a zip file: what goes in and what stays out, the comment, a
// database written while the backup runs, and failures that leave no partial archive.

#include "TestUtils.h"
#include "app/ZipBackupMgr.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <sqlite3.h>
#include <zip.h>

namespace {

// Lists the entry names in archive order, so a comparison with a fixed list also checks the order.
// When the archive does not open, the result is one marker name and neither out-parameter is
// touched. A given methods list gets one compression method number per entry, parallel to the
// names.
QStringList ZipNames(const QString& path, QString* comment = nullptr, QStringList* methods = nullptr)
{
    int err = 0;
    zip_t* z = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &err);
    if (!z)
        return {QStringLiteral("<cannot open>")};
    QStringList names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        names << QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0));
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        if (methods)
            *methods << QString::number(st.comp_method);
    }
    // The raw flag returns the comment's stored bytes with no conversion by libzip. The length
    // comes back separately and bounds the decoding.
    if (comment) {
        int len = 0;
        const char* c = zip_get_archive_comment(z, &len, ZIP_FL_ENC_RAW);
        *comment = QString::fromUtf8(c, len);
    }
    // Discarding releases the handle without writing anything back, which is all a read-only pass
    // needs.
    zip_discard(z);
    return names;
}

// Reads one entry whole, with the buffer sized from its uncompressed length. The archive and the
// entry must exist, so callers check the backup first.
QByteArray ZipEntry(const QString& path, const QString& name)
{
    int err = 0;
    zip_t* z = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &err);
    zip_stat_t st;
    zip_stat(z, name.toUtf8().constData(), 0, &st);
    QByteArray data(qsizetype(st.size), 0);
    zip_file_t* f = zip_fopen(z, name.toUtf8().constData(), 0);
    zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    zip_discard(z);
    return data;
}

// The fixed seed gives the same bytes on every run, and deflate cannot shrink them noticeably. The
// generator fills whole 32-bit words, so 4096 bytes take 1024 of them; a size that is not a
// multiple of 4 would end in zero bytes.
QByteArray Noise(int size)
{
    QByteArray b(size, 0);
    QRandomGenerator gen(42);
    gen.fillRange(reinterpret_cast<quint32*>(b.data()), size / 4);
    return b;
}

/// A project with documents, owner files, temporary and hidden entries, an empty folder, a link to
/// a file outside, and a database in WAL mode whose last commit is still in its log.
struct SampleProject
{
    QuireTest::TempDir dir;
    QuireTest::TempDir outside;
    // Built from dir, so it must be declared after it.
    QString root = dir.path() + QStringLiteral("/Novel");
    // Stays open for the life of the fixture. Closing the last connection would move the log into
    // the database file and delete it, and the tests would lose the state they are about.
    sqlite3* db = nullptr;

    SampleProject()
    {
        QDir().mkpath(root);
        dir.write(QStringLiteral("Novel/Chapter 1.docx"), "doc1");
        dir.write(QStringLiteral("Novel/Part/Scene ü.docx"), "doc2");
        // Has the database extension but plain text inside. The archive is still expected to
        // contain it.
        dir.write(QStringLiteral("Novel/Part/file.metad"), "not really a database");
        dir.write(QStringLiteral("Novel/Part/~$Scene.docx"), "owner");
        dir.write(QStringLiteral("Novel/~old.doc"), "owner");
        // The upper-case extension checks that temporary files are recognised whatever their case.
        dir.write(QStringLiteral("Novel/Part/notes.TMP"), "tmp");
        dir.write(QStringLiteral("Novel/.hidden"), "h");
        dir.write(QStringLiteral("Novel/.git/config"), "h");
        dir.write(QStringLiteral("Novel/image.png"), Noise(4096));
        QDir().mkpath(root + QStringLiteral("/Empty"));
        const QString secret = outside.write(QStringLiteral("secret.txt"), "outside");
        QFile::link(secret, root + QStringLiteral("/link.txt"));
        // A link back to the project root: a walk that followed it would go round in circles.
        QFile::link(root, root + QStringLiteral("/Part/loop"));

        sqlite3_open((root + QStringLiteral("/project.metad")).toUtf8().constData(), &db);
        // Turning automatic checkpoints off keeps the table and its row in the log. A plain copy
        // of the database file alone would therefore miss them.
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE t(v); "
                     "INSERT INTO t VALUES('committed in the log');",
                     nullptr, nullptr, nullptr);
    }
    ~SampleProject() { sqlite3_close(db); }
};

// Returns the first value of t, not a number of rows, and an empty string when the table cannot be
// read. The bytes are written to a file with no log beside it, so only what the archived database
// itself holds can be found.
QString CountRows(const QByteArray& dbBytes, const QString& tempFile)
{
    QFile f(tempFile);
    f.open(QIODevice::WriteOnly);
    f.write(dbBytes);
    f.close();
    sqlite3* db = nullptr;
    sqlite3_open(tempFile.toUtf8().constData(), &db);
    sqlite3_stmt* st = nullptr;
    QString v;
    if (sqlite3_prepare_v2(db, "SELECT v FROM t", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    // Also reached when the statement could not be prepared; finalizing a null statement does
    // nothing.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return v;
}

} // namespace

TEST(Backup, NamesFromAFixedClock)
{
    const QDateTime at(QDate(2024, 5, 1), QTime(9, 30, 0));
    EXPECT_EQ(TZipBackupMgr::ProposeZipFileName(QStringLiteral("/home/u/Novel"), at),
              QStringLiteral("Novel-backup2024-05-01_093000.zip"));
    // A trailing slash must not leave the folder part of the name empty.
    EXPECT_EQ(TZipBackupMgr::ProposeZipFileName(QStringLiteral("/home/u/Novel/"), at),
              QStringLiteral("Novel-backup2024-05-01_093000.zip"));
    struct Case
    {
        const char* Name;
        const char* Path;
    };
    // Name is what the user typed and Path the expected result. Only the last extension gives way
    // to .zip, so x.tar.gz becomes x.tar.zip. Characters such as the colon, slash and asterisk
    // become spaces, which also keeps a typed slash from pointing into a subfolder.
    const Case cases[] = {
        {"a:b", "/t/a b.zip"},
        {"name", "/t/name.zip"},
        {"x.tar.gz", "/t/x.tar.zip"},
        {"  spaced.zip  ", "/t/spaced.zip"},
        {"", "/t/.zip"},
        {"a/b*c", "/t/a b c.zip"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TZipBackupMgr::ArchivePath(QStringLiteral("/t"), QString::fromUtf8(c.Name)),
                  QString::fromUtf8(c.Path))
            << c.Name;
}

TEST(Backup, ArchivesTheProjectWithItsRules)
{
    SampleProject prj;
    const QString target = prj.root + QStringLiteral("/Backups"); // inside the project
    // The target has to exist beforehand; a missing one is an error, as FailuresLeaveNoArchive
    // shows.
    QDir().mkpath(target);
    TBackupParams p;
    p.ProjectFolder = prj.root;
    p.BackupTarget = target;
    p.DestZipFileName = QStringLiteral("Novel-backup");
    p.Remarks = QStringLiteral("before the edit\nsecond line");
    TZipBackupMgr mgr(p.BackupTarget);
    ASSERT_TRUE(mgr.ExecuteBackup(p)) << p.ErrorCode << " " << qPrintable(p.ErrorMsg);
    EXPECT_EQ(p.ErrorCode, 0);
    EXPECT_EQ(p.ArchivePath, target + QStringLiteral("/Novel-backup.zip"));
    // Hidden files are listed too, so a leftover temporary file with a leading dot would be
    // noticed.
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Novel-backup.zip")})
        << "no temporary file is left";

    QString comment;
    QStringList methods;
    // The expected list has no entries for folders, links, the database's log files or the archive
    // being written, and capitals sort before small letters.
    const QStringList names = ZipNames(p.ArchivePath, &comment, &methods);
    EXPECT_EQ(
        names,
        (QStringList{QStringLiteral("Chapter 1.docx"), QStringLiteral("Part/Scene ü.docx"),
                     QStringLiteral("Part/file.metad"), QStringLiteral("image.png"), QStringLiteral("project.metad")}))
        << qPrintable(names.join(u','));
    // The two counts add up to the number of entries only if each one is stored or deflated, with
    // no other method in use.
    EXPECT_EQ(methods.count(QString::number(ZIP_CM_DEFLATE)) + methods.count(QString::number(ZIP_CM_STORE)),
              methods.size());
    // The remark was given with a bare line feed. Splitting on CR LF yields its two lines
    // separately only if the line ending was converted, hence 8 lines in all.
    const QStringList lines = comment.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 8) << qPrintable(comment);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" project backup")));
    EXPECT_FALSE(lines[0].contains(QStringLiteral("{{appName}}")));
    EXPECT_EQ(lines[1], QStringLiteral("==="));
    EXPECT_EQ(lines[2], QStringLiteral("Project path: ") + prj.root);
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Backup time: ")));
    EXPECT_EQ(lines[4], QString());
    EXPECT_EQ(lines[5], QStringLiteral("User's backup comment: "));
    EXPECT_EQ(lines[6], QStringLiteral("before the edit"));
    EXPECT_EQ(lines[7], QStringLiteral("second line"));

    // The database's snapshot holds the commit that is still in its write-ahead log.
    EXPECT_EQ(
        CountRows(ZipEntry(p.ArchivePath, QStringLiteral("project.metad")), prj.outside.file(QStringLiteral("x.db"))),
        QStringLiteral("committed in the log"));
    EXPECT_EQ(ZipEntry(p.ArchivePath, QStringLiteral("Part/Scene ü.docx")), QByteArray("doc2"));

    // A second backup into the same folder archives the first one, as the project holds it now.
    TBackupParams again = p;
    again.DestZipFileName = QStringLiteral("second");
    ASSERT_TRUE(mgr.ExecuteBackup(again));
    EXPECT_TRUE(ZipNames(again.ArchivePath).contains(QStringLiteral("Backups/Novel-backup.zip")));
    // The archive being written lies inside the project as well, and must not contain itself.
    EXPECT_FALSE(ZipNames(again.ArchivePath).contains(QStringLiteral("Backups/second.zip")));
}

TEST(Backup, FailuresLeaveNoArchive)
{
    SampleProject prj;
    // Built with an empty folder, so the target of each run below comes from its parameters.
    TZipBackupMgr mgr{QString()};

    TBackupParams missing;
    missing.ProjectFolder = prj.root;
    missing.BackupTarget = prj.dir.path() + QStringLiteral("/nowhere");
    missing.DestZipFileName = QStringLiteral("x.zip");
    EXPECT_FALSE(mgr.ExecuteBackup(missing));
    EXPECT_EQ(missing.ErrorCode, TZipBackupMgr::ErrTargetFolderMissing);
    EXPECT_FALSE(missing.ErrorMsg.isEmpty());

    // An archive of that name exists already: it is not replaced.
    TBackupParams exists = missing;
    // The copy brings along the error of the failed run, so the different code expected below
    // shows that this run set its own.
    exists.BackupTarget = prj.dir.path();
    prj.dir.write(QStringLiteral("x.zip"), "mine");
    EXPECT_FALSE(mgr.ExecuteBackup(exists));
    EXPECT_EQ(exists.ErrorCode, TZipBackupMgr::ErrArchiveExists);
    QFile keep(prj.dir.file(QStringLiteral("x.zip")));
    ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
    EXPECT_EQ(keep.readAll(), QByteArray("mine"));

    // A full disk.
    QuireTest::SmallFileSystem small(256);
    // Skipping ends the test here, but the checks above have already run.
    if (!small.available())
        GTEST_SKIP() << qPrintable(small.whyNot());
    // The data has to stay larger than the small file system after compression, so that writing
    // fails partway through.
    prj.dir.write(QStringLiteral("Novel/big.bin"), Noise(600 * 1024)); // does not compress
    TBackupParams full = missing;
    full.BackupTarget = small.path();
    EXPECT_FALSE(mgr.ExecuteBackup(full));
    EXPECT_NE(full.ErrorCode, 0);
    EXPECT_FALSE(full.ErrorMsg.isEmpty());
    EXPECT_TRUE(QDir(small.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << "nothing partial is left";
}

TEST(Backup, LongRemarksAreCutNotFatal)
{
    // Each of the 70000 characters takes two bytes in UTF-8, 140000 in all, while a zip comment's
    // length field holds at most 65535. A cut between the two bytes of a character would decode to
    // the replacement character.
    const QByteArray c =
        TZipBackupMgr::BuildComment(QStringLiteral("/p"), QString(70000, QChar(0x00FC)), QDateTime::currentDateTime());
    EXPECT_LE(c.size(), 65535);
    EXPECT_FALSE(QString::fromUtf8(c).contains(QChar::ReplacementCharacter)) << "cut at a character boundary";
}

namespace {

// Gives the first column of the first row, or -1 when the query cannot be prepared or yields no
// row. A count of 0 thus differs from an unreadable database.
int Count(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return n;
}

/// Rows of the database file alone (its journal, if any, is not there): "never" counts the rows of
/// the uncommitted update, -1 when the file does not read.
int UncommittedRows(const QString& dbFile)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(dbFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const int n = Count(db, "SELECT count(*) FROM t WHERE v LIKE 'never%'");
    sqlite3_close(db);
    return n;
}

} // namespace

TEST(Backup, ADatabaseWithACrashJournalGoesInRolledBack)
{
    // A crash in the middle of a write: the database file already holds pages of an update that was
    // never committed, and its journal holds what they were.
    QuireTest::TempDir dir;
    const QString root = dir.path() + QStringLiteral("/Novel");
    QDir().mkpath(root + QStringLiteral("/Part"));
    const QString live = dir.path() + QStringLiteral("/live.metad");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(live.toUtf8().constData(), &db), SQLITE_OK);
    // 300 rows of 510 characters make about 150 KB, far more than a cache of two pages holds. The
    // update that follows must therefore spill changed pages into the database file before any
    // commit, after saving the old ones in the journal.
    sqlite3_exec(db,
                 "PRAGMA journal_mode=DELETE; PRAGMA cache_size=2; CREATE TABLE t(v); WITH RECURSIVE n(i) AS "
                 "(SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<300) INSERT INTO t SELECT 'committed ' || "
                 "printf('%.500c', 'x') FROM n;",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN; UPDATE t SET v = 'never committed ' || printf('%.500c', 'y');", nullptr, nullptr, nullptr);
    const QString crashed = root + QStringLiteral("/Part/file.metad");
    // Both copies are made while the transaction is open. The rollback further down restores the
    // live file and removes its journal, so it has to come after them.
    ASSERT_TRUE(QFile::copy(live, crashed));
    // SQLite finds a rollback journal only by the database's name plus this suffix.
    ASSERT_TRUE(QFile::copy(live + QStringLiteral("-journal"), crashed + QStringLiteral("-journal")));
    sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    {
        // The fixture holds what it should: the file alone shows the uncommitted update.
        const QString bare = dir.path() + QStringLiteral("/bare.metad");
        // Under another name the copy has no journal beside it, so SQLite cannot roll it back on
        // opening. Counting in the crashed file itself could trigger that recovery and spoil the
        // fixture.
        QFile::copy(crashed, bare);
        ASSERT_GT(UncommittedRows(bare), 0);
    }

    TBackupParams p;
    p.ProjectFolder = root;
    p.BackupTarget = dir.path();
    p.DestZipFileName = QStringLiteral("crash");
    TZipBackupMgr mgr(p.BackupTarget);
    ASSERT_TRUE(mgr.ExecuteBackup(p)) << p.ErrorCode << " " << qPrintable(p.ErrorMsg);
    // The journal is not an entry of its own, since its content is already applied to the archived
    // database.
    EXPECT_EQ(ZipNames(p.ArchivePath), QStringList{QStringLiteral("Part/file.metad")});
    const QString restored = dir.path() + QStringLiteral("/restored.metad");
    {
        // The block closes the file, so its bytes are written out before SQLite opens it.
        QFile f(restored);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ZipEntry(p.ArchivePath, QStringLiteral("Part/file.metad")));
    }
    // Exactly 0 also rules out -1, so the archived database must be readable.
    EXPECT_EQ(UncommittedRows(restored), 0) << "the archive holds the database as last committed";
    sqlite3_open_v2(restored.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // The pattern is anchored at the start, so rows beginning with 'never committed' do not match,
    // and all 300 original rows must be back.
    EXPECT_EQ(Count(db, "SELECT count(*) FROM t WHERE v LIKE 'committed%'"), 300);
    sqlite3_close(db);
    // The project's own files are as they were: the database and its journal, untouched.
    EXPECT_TRUE(QFileInfo::exists(crashed + QStringLiteral("-journal")));

    // A journal that cannot be rolled back (it is not one): the backup fails and names the database.
    QFile::remove(crashed + QStringLiteral("-journal"));
    {
        QFile j(crashed + QStringLiteral("-journal"));
        ASSERT_TRUE(j.open(QIODevice::WriteOnly));
        j.write(QByteArray(4096, '\x5a'));
    }
    // The copy the snapshot reads is damaged too, so no consistent copy exists.
    {
        QFile f(crashed);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The first 100 bytes are the SQLite header. Keeping them leaves a file that still
        // presents itself as a database, unlike the plain text one in SampleProject, while the
        // content after them is unusable.
        f.seek(100);
        f.write(QByteArray(8192, '\x5a'));
    }
    TBackupParams bad = p;
    bad.DestZipFileName = QStringLiteral("bad");
    EXPECT_FALSE(mgr.ExecuteBackup(bad));
    EXPECT_EQ(bad.ErrorCode, TZipBackupMgr::ErrDatabaseSnapshot);
    // The message gives the path relative to the project, in quotes, so the user can tell which
    // database stopped the backup.
    EXPECT_TRUE(bad.ErrorMsg.contains(QStringLiteral("\"Part/file.metad\""))) << qPrintable(bad.ErrorMsg);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/bad.zip")));
}

TEST(Backup, AnArchiveNameUpTo255BytesIsWritten)
{
    SampleProject prj;
    // 255 bytes is the usual limit for a single file name. At that length there is no room for a
    // temporary name made by lengthening the final one.
    for (int length : {230, 251}) { // with ".zip": 234 and 255 bytes
        SCOPED_TRACE(length);
        TBackupParams p;
        p.ProjectFolder = prj.root;
        p.BackupTarget = prj.dir.path();
        // The letter takes one byte in UTF-8, so the character count here equals the byte count
        // checked below.
        p.DestZipFileName = QString(length, u'n');
        TZipBackupMgr mgr(p.BackupTarget);
        ASSERT_TRUE(mgr.ExecuteBackup(p)) << p.ErrorCode << " " << qPrintable(p.ErrorMsg);
        EXPECT_EQ(QFileInfo(p.ArchivePath).fileName().toUtf8().size(), length + 4);
        EXPECT_TRUE(ZipNames(p.ArchivePath).contains(QStringLiteral("Chapter 1.docx")));
    }
}
