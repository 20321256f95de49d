// A damaged or unreachable folder database (file.metad) or project database (project.metad): the
// project still opens without that folder's metadata (the project database: a plain message), the
// file is never written to, and the other folders keep their metadata. Metadata calls that are
// refused (a lock held past the busy time-out, a folder gone) say so in the log and to the caller.

#include "ProjectTestFixture.h"
#include "TestUtils.h"
#include "data/MetadataDbMgr.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDbMgr.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <sqlite3.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <mutex>

namespace {

using ProjectTest::TBook;
using ProjectTest::TManagers;

/// Collects the warnings logged while it lives.
class TLogCapture
{
public:
    // The collected lines are shared by all captures, so a new one starts by clearing them; two
    // captures must not be alive at the same time.
    TLogCapture()
    {
        std::lock_guard<std::mutex> g(Lock());
        Lines().clear();
        FPrevious = qInstallMessageHandler(&Handler);
    }
    ~TLogCapture() { qInstallMessageHandler(FPrevious); }
    // Returns a copy and leaves the lines in place, so a later check in the same scope still sees
    // the earlier messages.
    QStringList Take() const
    {
        std::lock_guard<std::mutex> g(Lock());
        return Lines();
    }

private:
    // Qt may call the message handler from several threads, so access to the lines is locked. The
    // mutex and the list are static because the handler is a plain function without an object.
    static std::mutex& Lock()
    {
        static std::mutex m;
        return m;
    }
    static QStringList& Lines()
    {
        static QStringList l;
        return l;
    }
    // Messages are not passed on to FPrevious, so they are missing from the test output while a
    // capture lives.
    static void Handler(QtMsgType type, const QMessageLogContext&, const QString& msg)
    {
        if (type < QtWarningMsg)
            return;
        std::lock_guard<std::mutex> g(Lock());
        Lines() << msg;
    }
    QtMessageHandler FPrevious = nullptr;
};

// All parts have to be in the same line: a path in one message and "locked" in another do not
// count as a match.
bool AnyLineHasAll(const QStringList& lines, const QStringList& parts)
{
    for (const QString& l : lines) {
        bool all = true;
        for (const QString& p : parts)
            all = all && l.contains(p);
        if (all)
            return true;
    }
    return false;
}

// A file that cannot be opened reads as empty, so comparisons need the folder's permissions to be
// in place.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The assertions end only this helper, not the test that calls it.
void WriteAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

QByteArray Garbage(int size)
{
    QByteArray b(size, '\0');
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator gen(46);
    for (char& c : b)
        c = char(gen.bounded(256));
    return b;
}

// Walks down one name at a time, so "Writings/Old/o.docx" takes three lookups. The first missing
// name, or a null start node, gives null, and callers need only one check at the end.
TFileSysObjEx* Child(TFileSysObjEx* node, const QString& path)
{
    for (const QString& part : path.split(u'/')) {
        if (!node)
            return nullptr;
        node = node->FindChildByName(part);
    }
    return node;
}

/// Opens the book once, so that every folder has its database and rows, and gives two documents
/// notes: one in the folder that is damaged later, one elsewhere.
void PrepareBook(const TBook& book)
{
    TManagers m;
    m.Projects.LoadRootFSOForProject(book.Prj, true, false, {}, false);
    for (const char* rel : {"Writings/Ch1/s1.docx", "Writings/Old/o.docx"}) {
        const QString path = book.Path(QString::fromLatin1(rel));
        const auto row = m.Meta.GetCachedFileMetadata(book.Prj, path, true, false);
        ASSERT_NE(row, nullptr) << rel;
        // Each note holds its own document's path, so a note that turned up at the wrong document
        // would be noticed.
        row->Notes = QStringLiteral("notes of ") + QString::fromLatin1(rel);
        ASSERT_TRUE(m.Meta.UpdateMetadata(*row, path, QStringLiteral("Notes"), false));
    }
    // Everything is closed here, so the tests damage files that no manager of this helper still
    // holds open.
    m.Projects.CloseProjectDb(book.Prj);
    m.Meta.CloseMetadataDb(book.Prj, true);
}

// Garbage and Truncated change the file's content; UnreadableFolder leaves the file intact but
// takes away the rights to its folder.
enum class TDamage { Garbage, Truncated, UnreadableFolder };

struct TDamageCase
{
    // Becomes the last part of the test's name, so it may hold only characters that GoogleTest
    // allows there.
    const char* Name;
    TDamage Damage;
};

class DamagedFolderDb : public ::testing::TestWithParam<TDamageCase>
{};

} // namespace

TEST_P(DamagedFolderDb, ProjectOpensWithoutThatFolderMetadataAndFileUntouched)
{
    const TDamageCase c = GetParam();
    // Permission bits do not stop root, so this case cannot be produced there.
    if (c.Damage == TDamage::UnreadableFolder && ::geteuid() == 0)
        GTEST_SKIP() << "root reads any folder";
    TBook book;
    PrepareBook(book);
    const QString folder = book.Path(QStringLiteral("Writings/Ch1"));
    const QString file = folder + QStringLiteral("/file.metad");
    switch (c.Damage) {
    case TDamage::Garbage: WriteAll(file, Garbage(8192)); break;
    case TDamage::Truncated: {
        const QByteArray whole = ReadAll(file);
        ASSERT_GE(whole.size(), 8192);
        // Keeps 4608 of at least 8192 bytes. The SQLite header at the start survives, so the file
        // still looks like a database, but the pages behind it are cut off.
        WriteAll(file, whole.left(4096 + 512));
        break;
    }
    case TDamage::UnreadableFolder: break;
    }
    // Has to be read before the folder's rights are removed below, or it would come back empty.
    const QByteArray before = ReadAll(file);
    // Puts the permissions back even when an assertion leaves the test early. It is declared after
    // the book and so is destroyed before it, while the folder is still there.
    struct TRestore
    {
        QString Folder;
        QFileDevice::Permissions Perms;
        ~TRestore() { QFile::setPermissions(Folder, Perms); }
    } restore{folder, QFile::permissions(folder)};
    if (c.Damage == TDamage::UnreadableFolder) {
        // An empty permission set takes reading, writing and entering away from the owner too.
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::Permissions()));
    }
    {
        TManagers m;
        // The capture starts before the project is loaded, so warnings from the first attempt to
        // open the database are included.
        TLogCapture log;
        ASSERT_NO_THROW(m.Projects.LoadRootFSOForProject(book.Prj, true, false, {}, false));
        const auto root = m.Projects.GetProjectRootFSO(book.Prj, false);
        ASSERT_NE(root, nullptr);
        // The rest of the project, with its metadata.
        TFileSysObjEx* old = Child(root.get(), QStringLiteral("Writings/Old/o.docx"));
        ASSERT_NE(old, nullptr);
        ASSERT_NE(old->MetaData(), nullptr);
        EXPECT_EQ(old->MetaData()->Notes, QStringLiteral("notes of Writings/Old/o.docx"));
        TFileSysObjEx* ch1 = Child(root.get(), QStringLiteral("Writings/Ch1"));
        ASSERT_NE(ch1, nullptr);
        EXPECT_NE(ch1->MetaData(), nullptr); // its own row is its parent's
        if (c.Damage != TDamage::UnreadableFolder) {
            // The damaged folder's documents are there, without their metadata.
            TFileSysObjEx* s1 = Child(ch1, QStringLiteral("s1.docx"));
            ASSERT_NE(s1, nullptr);
            EXPECT_EQ(s1->MetaData(), nullptr);
            EXPECT_NE(Child(ch1, QStringLiteral("s2.docx")), nullptr);
        }
        // A write to that folder is refused, with its reason, and nothing is written.
        const QString s1Path = folder + QStringLiteral("/s1.docx");
        // A refusal shows as a null row, and the reason is left in LastRefusal, which has to name
        // the database file.
        EXPECT_EQ(m.Meta.GetCachedFileMetadata(book.Prj, s1Path, true, true), nullptr);
        EXPECT_TRUE(TMetadataDbMgr::LastRefusal().contains(file)) << TMetadataDbMgr::LastRefusal().toStdString();
        // The lookup gave no row, so one is made by hand to give the update something to write.
        TSQLFileMeta row;
        row.ID = 1;
        EXPECT_FALSE(m.Meta.UpdateMetadata(row, s1Path, QStringLiteral("Notes"), false));
        // The writer is told which file, once.
        const std::vector<TUnusableMetadataDb> found = m.Meta.UnusableDbs(book.Prj, true);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].DbFilePath, file);
        // Tells broken content from a file that merely cannot be reached: true for Garbage and
        // Truncated, false for UnreadableFolder.
        EXPECT_EQ(found[0].Damaged, c.Damage != TDamage::UnreadableFolder);
        const QString told = TMetadataDbMgr::DescribeUnusableDbs(found);
        EXPECT_TRUE(told.contains(file));
        // "malformed" is SQLite's own wording, which must not appear in the text meant for the
        // writer.
        EXPECT_FALSE(told.contains(QStringLiteral("malformed")));
        // The same call with true has already handed the entry over, so a repeat finds nothing and
        // the writer is not told twice.
        EXPECT_TRUE(m.Meta.UnusableDbs(book.Prj, true).empty());
        EXPECT_TRUE(AnyLineHasAll(log.Take(), {file}));
        m.Projects.CloseProjectDb(book.Prj);
        m.Meta.CloseMetadataDb(book.Prj, true);
    }
    // The rights have to be back before the file is compared, as ReadAll would otherwise return
    // nothing.
    QFile::setPermissions(folder, restore.Perms);
    EXPECT_EQ(ReadAll(file), before);
    // A rollback journal left behind would show that a write to the database had been started.
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-journal")));
}

// The lambda uses the case's name in place of an index, so a test ends in "/Garbage" and not in
// "/0".
INSTANTIATE_TEST_SUITE_P(TMetadataDbMgr, DamagedFolderDb,
                         ::testing::Values(TDamageCase{"Garbage", TDamage::Garbage},
                                           TDamageCase{"Truncated", TDamage::Truncated},
                                           TDamageCase{"UnreadableFolder", TDamage::UnreadableFolder}),
                         [](const ::testing::TestParamInfo<TDamageCase>& i) { return std::string(i.param.Name); });

// Checks that a refusal does not outlast the damaged file. The same manager first refuses the
// folder and then, once the file has been renamed, answers the identical call with a new row,
// without the project being opened again.
TEST(TMetadataDbMgr, DamagedFileMovedAsideGetsAFreshOne)
{
    TBook book;
    PrepareBook(book);
    const QString folder = book.Path(QStringLiteral("Writings/Ch1"));
    const QString file = folder + QStringLiteral("/file.metad");
    const QByteArray garbage = Garbage(8192);
    WriteAll(file, garbage);
    TManagers m;
    m.Projects.LoadRootFSOForProject(book.Prj, true, false, {}, false);
    const QString s1 = folder + QStringLiteral("/s1.docx");
    EXPECT_EQ(m.Meta.GetCachedFileMetadata(book.Prj, s1, true, true), nullptr);
    ASSERT_TRUE(QFile::rename(file, folder + QStringLiteral("/file.metad.damaged")));
    const auto row = m.Meta.GetCachedFileMetadata(book.Prj, s1, true, true);
    ASSERT_NE(row, nullptr);
    // The notes written by PrepareBook were in the damaged file, so the new row starts without
    // them.
    EXPECT_TRUE(row->Notes.isEmpty());
    EXPECT_TRUE(m.Meta.UnusableDbs(book.Prj).empty());
    // The file that was moved aside must stay as it was, byte for byte.
    EXPECT_EQ(ReadAll(folder + QStringLiteral("/file.metad.damaged")), garbage);
    m.Projects.CloseProjectDb(book.Prj);
    m.Meta.CloseMetadataDb(book.Prj, true);
}

TEST(TProjectDbMgr, DamagedProjectDbGetsAPlainMessageAndStaysAsItIs)
{
    // Each kind of damage gets a new book, so the second round does not inherit the first one's
    // file.
    for (const TDamage damage : {TDamage::Garbage, TDamage::Truncated}) {
        SCOPED_TRACE(damage == TDamage::Garbage ? "garbage" : "truncated");
        TBook book;
        PrepareBook(book);
        const QString file = book.Path(QStringLiteral("project.metad"));
        const QByteArray whole = ReadAll(file);
        if (damage == TDamage::Garbage) {
            WriteAll(file, Garbage(16384));
        } else {
            ASSERT_GE(whole.size(), 8192);
            WriteAll(file, whole.left(4096 + 512));
        }
        const QByteArray before = ReadAll(file);
        {
            TManagers m;
            try {
                m.Projects.GetProjectRuntimeInfo(book.Prj, true);
                ADD_FAILURE() << "a damaged project database opened";
            } catch (const EProjectDbUnusableError& e) {
                EXPECT_TRUE(e.Message().contains(file)) << e.Message().toStdString();
                EXPECT_TRUE(e.Message().contains(QStringLiteral("damaged"))) << e.Message().toStdString();
                // The message has to say "damaged" in plain words, without the phrases SQLite uses
                // for a broken file.
                EXPECT_FALSE(e.Message().contains(QStringLiteral("malformed"))) << e.Message().toStdString();
                EXPECT_FALSE(e.Message().contains(QStringLiteral("not a database"))) << e.Message().toStdString();
            }
            // A failed opening must not leave a half-open project in the count.
            EXPECT_EQ(m.Projects.OpenProjectCount(), 0);
        }
        // Compared after the managers are gone, so a write made while they close would be noticed
        // as well.
        EXPECT_EQ(ReadAll(file), before);
    }
}

TEST(TMetadataDbMgr, RefusedCallsAreLoggedWithPathAndReason)
{
    TBook book;
    PrepareBook(book);
    TManagers m;
    m.Projects.LoadRootFSOForProject(book.Prj, true, false, {}, false);
    const QString folder = book.Path(QStringLiteral("Writings/Ch1"));
    const QString s1 = folder + QStringLiteral("/s1.docx");
    // Fetched before the lock is taken, so the later updates start from a valid row and can fail
    // only at the write.
    const auto s1Row = m.Meta.GetCachedFileMetadata(book.Prj, s1, true, false);
    ASSERT_NE(s1Row, nullptr);
    {
        // Another program holds the folder's write lock past the busy time-out (reading stays
        // possible, so a missing row is looked up and then cannot be added).
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(folder + QStringLiteral("/file.metad")).constData(), &other),
                  SQLITE_OK);
        // BEGIN IMMEDIATE takes the write lock at once, without changing data; a plain BEGIN would
        // take none until the first statement that needs it.
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        TLogCapture log;
        const QString fresh = folder + QStringLiteral("/new.docx");
        // The document has to exist on disk, so that the refusal comes from the lock and not from
        // a missing file.
        QFile(fresh).open(QIODevice::WriteOnly);
        EXPECT_EQ(m.Meta.GetCachedFileMetadata(book.Prj, fresh, true, true), nullptr);
        EXPECT_TRUE(TMetadataDbMgr::LastRefusal().contains(QStringLiteral("locked")))
            << TMetadataDbMgr::LastRefusal().toStdString();
        EXPECT_TRUE(AnyLineHasAll(log.Take(), {fresh, QStringLiteral("locked")}))
            << log.Take().join(u'\n').toStdString();
        s1Row->Notes = QStringLiteral("changed");
        EXPECT_FALSE(m.Meta.UpdateMetadata(*s1Row, s1, QStringLiteral("Notes"), false));
        EXPECT_TRUE(TMetadataDbMgr::LastRefusal().contains(QStringLiteral("locked")))
            << TMetadataDbMgr::LastRefusal().toStdString();
        // Lines of the earlier refusal are still in the capture; the path of s1 is what ties the
        // match to this update.
        EXPECT_TRUE(AnyLineHasAll(log.Take(), {s1, QStringLiteral("locked")})) << log.Take().join(u'\n').toStdString();
        // Frees the lock before the next block, where the refusals must come from the moved folder
        // alone.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    {
        // The folder moved: the calls under its old path are refused and say so.
        TLogCapture log;
        ASSERT_TRUE(QDir().rename(folder, book.Path(QStringLiteral("Writings/Ch1-moved"))));
        // An open connection follows its file through a rename, so databases under the old path
        // are closed first; otherwise the calls below could still reach the moved file.
        m.Meta.CloseMetadataDbsAtOrBelow(folder);
        EXPECT_FALSE(m.Meta.UpdateMetadata(*s1Row, s1, QStringLiteral("Notes"), false));
        EXPECT_TRUE(TMetadataDbMgr::LastRefusal().contains(folder)) << TMetadataDbMgr::LastRefusal().toStdString();
        // A name not used before gives this refusal a log line that cannot be confused with the
        // one for s1.
        EXPECT_EQ(m.Meta.GetCachedFileMetadata(book.Prj, folder + QStringLiteral("/s9.docx"), true, true), nullptr);
        EXPECT_TRUE(AnyLineHasAll(log.Take(), {folder + QStringLiteral("/s9.docx"), QStringLiteral("not there")}))
            << log.Take().join(u'\n').toStdString();
    }
    m.Projects.CloseProjectDb(book.Prj);
    m.Meta.CloseMetadataDb(book.Prj, true);
}
