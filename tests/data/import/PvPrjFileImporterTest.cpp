// Import of a small Plotvellum project file made here with the SQLite API into a real project (real
// metadata and project databases). The office conversion is replaced by a recording converter except
// in the one test that drives the private office instance.

#include "TestUtils.h"
#include "../ProjectTestFixture.h"
#include "data/MetadataDb.h"
#include "data/QzWaitHook.h"
#include "data/import/PvPrjFileImporter.h"
#include "data/import/QzDiSqliteUtils.h"
#include "data/project/ProjectDb.h"
#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"
#include "office/QzMsWordUtils.h"
#include "office/OfficeInstallation.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

#include <sqlite3.h>

namespace {

// One row of the made-up source project. MakePvPrj spreads it over two tables: numbers, dates,
// tags and content go to Docs, while the title and the status name go to DocsFTS under the same
// id. The defaulted fields let a test name just what it is about.
struct TEntry
{
    qint64 DocId;
    // -1 puts the entry at the top level. Other values name the DocId of the parent, which may
    // itself be a document, as with "Chapter One" and its two scenes.
    qint64 ParentId;
    // 0 is a document and 2 a folder. The tests also use 7, an entry that the import passes over
    // together with what lies below it.
    int DocType;
    // Place among the siblings, expected back as DisplayOrder. MakePvPrj also derives the target
    // word count from it.
    int Idx;
    QString Title;
    QString Ext;
    QByteArray Content; // null: no content
    // Comma-separated names in one string, stored unsplit so that the import has to split them.
    QString Tag = QString();
    // The source's own status number. The import translates it, for example 2 to 11.
    int Status = 0;
    // Name that the source shows for Status. Blank means the project's own name for that status
    // must survive the import.
    QString StatusName = QString();
    // Julian day with the time as its fraction. 0 stands for no date.
    double EndDate = 0;
    double CreatedTime = 0;
    // A variant, so that a test can store text where a number is expected.
    QVariant BreakBefore = 0;
};

/// Writes a .pvprj file with the two tables the import reads.
void MakePvPrj(const QString& path, const QList<TEntry>& entries)
{
    // The ASSERT macros below return without a value, so this function has to stay void.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // BreakBefore has no declared type, so SQLite keeps what is bound to it, number or text, as it
    // is. StartDate, PublishedDate and MetaData are not in the INSERT below and stay NULL.
    const char* schema =
        "CREATE TABLE Docs (DocId INTEGER PRIMARY KEY, ParentId INTEGER, DocType INTEGER, Idx INTEGER, Ext TEXT,"
        " Tag TEXT, StartDate REAL, EndDate REAL, Content BLOB, PublishedDate REAL, CreatedTime REAL,"
        " ModifiedTime REAL, TargetWordCount INTEGER, TargetCharCount INTEGER, MetaData TEXT, BreakBefore,"
        " Status INTEGER, Label INTEGER);"
        // the full-text table's own row id (docid) is the entry's id
        "CREATE VIRTUAL TABLE DocsFTS USING fts4(Title, Synopsis, Notes, Status, Label);";
    ASSERT_EQ(sqlite3_exec(db, schema, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_stmt* doc = nullptr;
    sqlite3_stmt* fts = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "INSERT INTO Docs (DocId, ParentId, DocType, Idx, Ext, Tag, EndDate, Content,"
                                 " CreatedTime, ModifiedTime, TargetWordCount, TargetCharCount, BreakBefore, Status,"
                                 " Label) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,3)",
                                 -1, &doc, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_prepare_v2(
                  db, "INSERT INTO DocsFTS (docid, Title, Synopsis, Notes, Status, Label) VALUES (?,?,?,?,?,'a label')",
                  -1, &fts, nullptr),
              SQLITE_OK);
    for (const TEntry& e : entries) {
        // These byte arrays live for one turn of the loop, hence SQLITE_TRANSIENT below, which
        // makes SQLite take its own copy. A missing tag or extension is stored as empty text, not
        // as NULL.
        const QByteArray ext = e.Ext.toUtf8(), tag = e.Tag.toUtf8(), title = e.Title.toUtf8(),
                         synopsis = ("Synopsis of " + e.Title).toUtf8(), status = e.StatusName.toUtf8();
        sqlite3_bind_int64(doc, 1, e.DocId);
        sqlite3_bind_int64(doc, 2, e.ParentId);
        sqlite3_bind_int(doc, 3, e.DocType);
        sqlite3_bind_int(doc, 4, e.Idx);
        sqlite3_bind_text(doc, 5, ext.constData(), int(ext.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(doc, 6, tag.constData(), int(tag.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(doc, 7, e.EndDate);
        // sqlite3_reset keeps the old bindings, so NULL must be bound explicitly. Otherwise an
        // entry without content would get the content of the entry before it.
        if (e.Content.isNull())
            sqlite3_bind_null(doc, 8);
        else
            sqlite3_bind_blob(doc, 8, e.Content.constData(), int(e.Content.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(doc, 9, e.CreatedTime);
        // One day after creation, so that the two times differ and a mix-up of the columns would
        // show.
        sqlite3_bind_double(doc, 10, e.CreatedTime + 1);
        // Differs between siblings: Idx 0 gives 1000, which is what the chapter's metadata is
        // checked against.
        sqlite3_bind_int(doc, 11, 1000 + e.Idx);
        sqlite3_bind_int(doc, 12, 5000);
        // Text is bound as text to reach the import unconverted. Calling toInt() on it here would
        // turn "not a number" into 0 and hide the case under test.
        if (e.BreakBefore.typeId() == QMetaType::QString) {
            const QByteArray b = e.BreakBefore.toString().toUtf8();
            sqlite3_bind_text(doc, 13, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int(doc, 13, e.BreakBefore.toInt());
        }
        sqlite3_bind_int(doc, 14, e.Status);
        ASSERT_EQ(sqlite3_step(doc), SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_reset(doc);
        // The same id as in Docs. It is the one link between an entry and its title, synopsis,
        // notes and status name.
        sqlite3_bind_int64(fts, 1, e.DocId);
        sqlite3_bind_text(fts, 2, title.constData(), int(title.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(fts, 3, synopsis.constData(), int(synopsis.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(fts, 4, "notes", -1, SQLITE_STATIC);
        sqlite3_bind_text(fts, 5, status.constData(), int(status.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(fts), SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_reset(fts);
    }
    sqlite3_finalize(doc);
    sqlite3_finalize(fts);
    sqlite3_close(db);
}

/// Every file and folder below `root`, relative, sorted.
QStringList Tree(const QString& root)
{
    QStringList all;
    // Hidden entries are listed too, so a leftover dot file would make a comparison fail.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        all << it.next().mid(root.size() + 1);
    // Sorts by character code: capitals come before small letters, and "Untitled.docx" comes
    // before "Untitled/..." because '.' is just below '/'. Expected lists must be written in this
    // order.
    all.sort();
    return all;
}

/// Progress as the wait window would get it.
class TRecordingProgress : public QzWaitHook::IWaitProgress
{
public:
    void SetProgressText(const QString& text) override { Texts << text; }
    void SetFormCaption(const QString&) override {}
    void SetProgressBarMaxValue(int maxValue) override { Max = maxValue; }
    void StepProgressBar(int step) override { Steps += step; }
    QStringList Texts;
    // -1 shows that no maximum was set, which differs from a maximum of 0.
    int Max = -1;
    int Steps = 0;
};

// Runs the import without a window. The hook installed in SetUp calls the work directly, so
// ImportPVProjectFile has finished by the time it returns, and texts, steps and errors can be
// checked straight after. The source files lie beside Root in the temporary folder, so they don't
// show up in a listing of Root.
class PvPrjFileImporterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The runner belongs to QzWaitHook, not to this object, and captures this. TearDown must
        // therefore replace it before the fixture is destroyed.
        QzWaitHook::SetRunner(
            [this](QObject*, const QString& caption, const QString& text, const QzWaitHook::TWork& work) {
                Caption = caption;
                // The opening text arrives as an argument, not through SetProgressText. Adding it
                // here makes it the first entry of Texts.
                Progress.Texts << text;
                // Takes the place of the wait window's error display. An application error ends
                // the work and is recorded, and the import then returns normally. Exceptions of
                // other types pass through to the test.
                try {
                    work(Progress);
                } catch (const EAppBaseException& e) {
                    Errors << e.Message();
                }
            });
        Root = Dir.path() + QStringLiteral("/home");
        Prj = Root + QStringLiteral("/Novel");
        // Root is created but Prj is not: making the project folder is left to the import.
        QDir().mkpath(Root);
    }
    void TearDown() override { QzWaitHook::SetRunner({}); }

    // Loads the metadata row of one file or folder from the database in the folder that holds it.
    // A failed lookup fails the test but still returns an object with default values, so callers
    // may dereference the result without a check.
    std::unique_ptr<TSQLFileMeta> Meta(const QString& folder, const QString& name)
    {
        std::shared_ptr<TMetadataDb> db;
        auto meta = std::make_unique<TSQLFileMeta>();
        EXPECT_TRUE(M.Meta.GetMetadataDbInFolder(folder, db, false)) << folder.toStdString();
        if (db) {
            EXPECT_TRUE(db->LoadFileMetadataByFileName(name, *meta)) << name.toStdString();
        }
        return meta;
    }

    // Declared before M, so it is destroyed after it: the managers go while the folder with their
    // databases still exists.
    QuireTest::TempDir Dir;
    ProjectTest::TManagers M;
    QString Root, Prj, Caption;
    TRecordingProgress Progress;
    // Grows over all imports of one test, so a second failure is found at index 1.
    QStringList Errors;
    QStringList Converted; // "source -> target"
};

// Begins with the ZIP signature but is no real document, which is enough where content is copied
// unchanged. The space after \x04 is needed: the 'a' is a hex digit and would otherwise become
// part of the escape.
const QByteArray cDocx("PK\x03\x04 a document image");

} // namespace

TEST_F(PvPrjFileImporterTest, EntryTreeBecomesFoldersDocumentsAndMetadata)
{
    // Julian days begin at noon, so 2460000.5 is midnight and .75 is a quarter of a day later.
    const double julian = 2460000.75; // 2023-02-25 06:00 local
    const QList<TEntry> entries = {
        {1, -1, 0, 0, QStringLiteral("Chapter One"), QStringLiteral(".docx"), cDocx + "1",
         QStringLiteral("red, blue,,green"), 6, QStringLiteral("Unstarted"), julian, julian - 10, 2},
        {2, 1, 0, 0, QStringLiteral("Scene"), QStringLiteral(".DOCX"), cDocx + "2"},
        {3, 1, 0, 1, QStringLiteral("Scene"), QStringLiteral(".docx"), cDocx + "3", QStringLiteral("red"), 1},
        {4, -1, 2, 1, QStringLiteral("Research: What?"), QString(), QByteArray()},
        {5, 4, 0, 0, QStringLiteral("scene"), QStringLiteral(".rtf"), QByteArray("{\\rtf1 hello}"), QString(), 2,
         QStringLiteral("First Draft"), 0, 0, QStringLiteral("not a number")},
        {6, -1, 0, 2, QStringLiteral("Empty"), QStringLiteral(".docx"), QByteArray()},
        {7, -1, 7, 3, QStringLiteral("A label entry"), QString(), QByteArray()},
        {8, 7, 0, 0, QStringLiteral("Under the label entry"), QStringLiteral(".docx"), cDocx},
        {9, -1, 0, 4, QStringLiteral("Broken"), QStringLiteral(".rtf"), QByteArray("not rtf")},
    };
    const QString src = Dir.file(QStringLiteral("book.pvprj"));
    MakePvPrj(src, entries);
    const QByteArray srcBefore = [&] {
        QFile f(src);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    TPvPrjFileImporter importer(&M.Meta, &M.Projects);
    // Notes each call with the target relative to the project. Content that doesn't start as RTF
    // is refused, which makes "Broken" the failing conversion.
    importer.SetConverter([this](const QString& from, const QString& to, const QString& ext) {
        Converted << QFileInfo(from).fileName() + QStringLiteral(" -> ") + to.mid(Prj.size() + 1) + u' ' + ext;
        QFile in(from);
        in.open(QIODevice::ReadOnly);
        if (!in.readAll().startsWith("{\\rtf"))
            return false;
        QFile out(to);
        return out.open(QIODevice::WriteOnly) && out.write(cDocx + "converted") > 0;
    });
    // Entries 1, 2, 3, 5 and 6 count. Entry 4 is a folder, 7 is passed over, 8 lies below 7, and
    // the conversion of 9 fails.
    EXPECT_EQ(importer.ImportPVProjectFile(nullptr, src, Prj), 5);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(Caption, QStringLiteral("Importing documents..."));

    // Folders and documents; the document with children becomes a folder with its own default document.
    const QStringList tree = Tree(Prj + QStringLiteral("/Writings"));
    // "Research: What?" loses the characters that file names can't hold, and the second "Scene"
    // gets the suffix 02. The lower-case "scene" needs none, as it lies in another folder.
    const QStringList expected = {"Chapter One",
                                  "Chapter One/Default.docx",
                                  "Chapter One/Scene.docx",
                                  "Chapter One/Scene02.docx",
                                  "Chapter One/file.metad",
                                  "Empty.docx",
                                  "Research What",
                                  "Research What/file.metad",
                                  "Research What/scene.docx",
                                  "file.metad"};
    EXPECT_EQ(tree, expected);
    QFile chapter(Prj + QStringLiteral("/Writings/Chapter One/Default.docx"));
    ASSERT_TRUE(chapter.open(QIODevice::ReadOnly));
    EXPECT_EQ(chapter.readAll(), cDocx + "1");
    // Two calls only: ".DOCX" counts as .docx despite its case, and the entry without content
    // needs no conversion. The temporary name is made of the entry's id and its extension.
    EXPECT_EQ(Converted,
              (QStringList{"content-5.rtf -> Writings/Research What/scene.docx .docx",
                           "content-9.rtf -> Writings/Broken.docx .docx"}));
    // The empty entry is an empty document the office engine can read.
    EXPECT_GT(QFileInfo(Prj + QStringLiteral("/Writings/Empty.docx")).size(), 0);

    // Metadata of the chapter: mapping, dates, status, tags.
    const auto ch = Meta(Prj + QStringLiteral("/Writings"), QStringLiteral("Chapter One"));
    EXPECT_EQ(ch->FileName, QStringLiteral("Chapter One"));
    EXPECT_EQ(ch->FileNameAsKey, QStringLiteral("chapter one"));
    EXPECT_EQ(ch->DisplayOrder, 0);
    EXPECT_EQ(ch->PageDescription, QStringLiteral("Synopsis of Chapter One"));
    EXPECT_EQ(ch->Notes, QStringLiteral("notes"));
    EXPECT_EQ(ch->StatusId, 1);
    EXPECT_EQ(ch->BreakTypeToInsertBefore, TDocBreakType::dbtSectionBreakNextPage);
    EXPECT_EQ(ch->TargetWordCount, 1000);
    EXPECT_EQ(ch->TargetCharCount, 5000);
    // Shows that the field comes from EndDate. The next check pins the absolute time and that the
    // source's day is read as local time.
    EXPECT_EQ(ch->DueDateUtc, TPvPrjFileImporter::JulianDayToUtc(julian));
    EXPECT_EQ(ch->DueDateUtc.toLocalTime(), QDateTime(QDate(2023, 2, 25), QTime(6, 0), Qt::LocalTime));
    EXPECT_EQ(ch->FileCreatedTimeUtc, TPvPrjFileImporter::JulianDayToUtc(julian - 10));
    // The empty piece between the two commas is dropped, but the space before "blue" stays part of
    // the name.
    EXPECT_EQ(ch->TagNameList, (QStringList{"red", " blue", "green"}));
    EXPECT_EQ(ch->TagIdList.size(), 3);

    // Duplicate titles: each file its own row; a second "red" is the same tag.
    const auto s1 = Meta(Prj + QStringLiteral("/Writings/Chapter One"), QStringLiteral("Scene.docx"));
    const auto s2 = Meta(Prj + QStringLiteral("/Writings/Chapter One"), QStringLiteral("Scene02.docx"));
    EXPECT_NE(s1->ID, s2->ID);
    EXPECT_EQ(s1->DisplayOrder, 0);
    EXPECT_EQ(s2->DisplayOrder, 1);
    EXPECT_EQ(s2->StatusId, 5);
    // Entry 3 has just the tag "red", which must resolve to the id that the chapter's first tag
    // received.
    EXPECT_EQ(s2->TagIdList, QStringList{ch->TagIdList.first()});
    EXPECT_FALSE(s1->DueDateUtc.isValid()); // day 0: no date

    // An unreadable break value leaves the column as it was; status 2 is the red flag.
    const auto sc = Meta(Prj + QStringLiteral("/Writings/Research What"), QStringLiteral("scene.docx"));
    EXPECT_EQ(sc->BreakTypeToInsertBefore, TDocBreakType::dbtNoBreak);
    EXPECT_EQ(sc->StatusId, 11);

    // Statuses take the source's names; a blank one renames nothing.
    const auto prjDb = M.Projects.GetProjectDb(Prj, true);
    ASSERT_TRUE(prjDb);
    EXPECT_EQ(prjDb->GetCachedStatusNameById(1), QStringLiteral("Unstarted"));
    EXPECT_EQ(prjDb->GetCachedStatusNameById(11), QStringLiteral("First Draft"));
    // Entry 3 uses source status 1, which maps to 5, with a blank name. The name the project came
    // with therefore remains.
    EXPECT_EQ(prjDb->GetCachedStatusNameById(5), QStringLiteral("Done"));

    // A failed conversion leaves no file and is not counted; every document steps the bar.
    EXPECT_FALSE(QFileInfo::exists(Prj + QStringLiteral("/Writings/Broken.docx")));
    // The maximum counts all seven rows of type 0, even entry 8, which is never reached below the
    // passed-over entry 7. The failed entry 9 still steps, so the bar ends at 6 of 7.
    EXPECT_EQ(Progress.Max, 7);
    EXPECT_EQ(Progress.Steps, 6);
    ASSERT_GE(Progress.Texts.size(), 4);
    EXPECT_EQ(Progress.Texts.mid(0, 4),
              (QStringList{"Preparing...", "Starting new LibreOffice instance...", "Working...", "Importing 1 of 7"}));

    // The source file was only read.
    QFile after(src);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), srcBefore);
}

TEST_F(PvPrjFileImporterTest, HostileTitlesAndExtensionsStayInsideTheProject)
{
    // Titles made only of dots or blanks, titles with path separators, and extensions that would
    // alter a path if they were pasted into one.
    const QList<TEntry> entries = {
        {1, -1, 2, 0, QStringLiteral(".."), QString(), QByteArray()},
        {2, 1, 0, 0, QStringLiteral("../../../outside"), QStringLiteral(".docx"), cDocx},
        {3, -1, 0, 1, QStringLiteral("."), QStringLiteral(".docx"), cDocx},
        {4, -1, 0, 2, QStringLiteral("   "), QStringLiteral(".docx"), cDocx},
        {5, -1, 0, 3, QStringLiteral("ext"), QStringLiteral("/../../../../pwned"), QByteArray("{\\rtf1 x}")},
        {6, -1, 0, 4, QStringLiteral("ext2"), QStringLiteral(".r\\..tf"), QByteArray("{\\rtf1 y}")},
        {7, -1, 0, 5, QStringLiteral("ext3"), QStringLiteral(".abcdefghijk"), QByteArray("{\\rtf1 z}")},
        // An entry that is its own parent's parent: imported once, never again below itself.
        {-1, -1, 2, 6, QStringLiteral("Loop"), QString(), QByteArray()},
    };
    const QString src = Dir.file(QStringLiteral("evil.pvprj"));
    MakePvPrj(src, entries);
    TPvPrjFileImporter importer(&M.Meta, &M.Projects);
    importer.SetConverter([this](const QString& from, const QString& to, const QString&) {
        Converted << from;
        QFile out(to);
        return out.open(QIODevice::WriteOnly) && out.write("converted") > 0;
    });
    // Every row of type 0 counts. The two folders, ".." and "Loop", do not.
    EXPECT_EQ(importer.ImportPVProjectFile(nullptr, src, Prj), 6);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();

    // Lists from Root, one level above the project. Three steps up from Novel/Writings/Untitled is
    // exactly this folder, so a followed "../../../outside" would appear here. The slashes are
    // dropped and the dots stay, which gives "......outside". "Loop" has no file.metad because
    // nothing was placed in it.
    EXPECT_EQ(Tree(Root),
              (QStringList{"Novel", "Novel/Writings", "Novel/Writings/Loop", "Novel/Writings/Untitled",
                           "Novel/Writings/Untitled.docx", "Novel/Writings/Untitled/......outside.docx",
                           "Novel/Writings/Untitled/file.metad", "Novel/Writings/Untitled02.docx",
                           "Novel/Writings/ext.docx", "Novel/Writings/ext2.docx", "Novel/Writings/ext3.docx",
                           "Novel/Writings/file.metad", "Novel/project.metad"}));
    // Content in another format was converted from a private temporary folder, under our own names.
    ASSERT_EQ(Converted.size(), 3);
    for (const QString& from : Converted) {
        EXPECT_TRUE(from.startsWith(QDir::tempPath() + u'/')) << from.toStdString();
        // IsAcceptableExt refuses all three extensions: one doesn't start with a dot, one contains
        // a backslash, one has eleven letters. The temporary file is then named .dat.
        EXPECT_TRUE(from.endsWith(QStringLiteral(".dat"))) << from.toStdString();
        // The temporary copies are gone once the import has returned.
        EXPECT_FALSE(QFileInfo::exists(from));
    }
}

TEST_F(PvPrjFileImporterTest, SourceWithoutDocumentsOrUnreadable)
{
    const QString empty = Dir.file(QStringLiteral("empty.pvprj"));
    MakePvPrj(empty, {{1, -1, 2, 0, QStringLiteral("Only a folder"), QString(), QByteArray()}});
    TPvPrjFileImporter importer(&M.Meta, &M.Projects);
    importer.SetConverter([](const QString&, const QString&, const QString&) { return false; });
    // No documents means a count of 0, but it is not an error: the folder is still created.
    EXPECT_EQ(importer.ImportPVProjectFile(nullptr, empty, Prj), 0);
    EXPECT_TRUE(QFileInfo(Prj + QStringLiteral("/Writings/Only a folder")).isDir());

    // Not a database: the error is shown by the wait window and nothing is counted.
    const QString junk = Dir.write(QStringLiteral("junk.pvprj"), "this is not sqlite at all, not even close.....");
    // Imports to a folder of its own, apart from the project made above.
    EXPECT_EQ(importer.ImportPVProjectFile(nullptr, junk, Dir.path() + QStringLiteral("/Other")), 0);
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].startsWith(QStringLiteral("Plotvellum project import error: "))) << Errors[0].toStdString();

    // A folder where the metadata database must go cannot hold it.
    const QString src = Dir.file(QStringLiteral("one.pvprj"));
    MakePvPrj(src, {{1, -1, 0, 0, QStringLiteral("Doc"), QStringLiteral(".docx"), cDocx}});
    const QString third = Dir.path() + QStringLiteral("/Third");
    // A directory bearing the database's name, with something inside it, so that SQLite can
    // neither open nor create a file there.
    QDir().mkpath(third + QStringLiteral("/Writings/file.metad/blocker"));
    EXPECT_EQ(importer.ImportPVProjectFile(nullptr, src, third), 0);
    ASSERT_EQ(Errors.size(), 2);
    EXPECT_EQ(Errors[1],
              QStringLiteral("Plotvellum project import error: Failed creating/opening metadata database file: ")
                  + third + QStringLiteral("/Writings/file.metad"));
}

// Needs no fixture, since these are static functions that work without managers or a project.
TEST(PvPrjFileImporterRules, StatusesNamesExtensionsAndCounts)
{
    // Pairs of source status and expected status. Numbers outside the table, such as 10 and -3,
    // fall back to 1, the same result as for 0 and 6.
    const qint64 map[][2] = {{0, 1}, {1, 5},  {2, 11}, {3, 8}, {4, 13}, {5, 7},
                             {6, 1}, {7, 12}, {8, 10}, {9, 9}, {10, 1}, {-3, 1}};
    for (const auto& m : map)
        EXPECT_EQ(TPvPrjFileImporter::ConvertPVStatusIdToQuirewrightStatusId(m[0]), m[1]) << m[0];

    // A dot followed by one to ten ASCII letters or digits. ".abcdefghij" has ten and passes,
    // while one letter more fails below.
    for (const char* ok : {".docx", ".rtf", ".R2", ".abcdefghij"})
        EXPECT_TRUE(TPvPrjFileImporter::IsAcceptableExt(QString::fromLatin1(ok))) << ok;
    for (const char* bad : {"", ".", "docx", ".abcdefghijk", "./x", ".r/t", "..", ".d-x", ".tx t"})
        EXPECT_FALSE(TPvPrjFileImporter::IsAcceptableExt(QString::fromLatin1(bad))) << bad;
    // Kept out of the list above because fromLatin1 would read the UTF-8 bytes of this letter as
    // two characters.
    EXPECT_FALSE(TPvPrjFileImporter::IsAcceptableExt(QStringLiteral(".dö")));
    for (const char* bad : {"", ".", "..", "a/b"})
        EXPECT_FALSE(TPvPrjFileImporter::IsSafeEntryName(QString::fromLatin1(bad))) << bad;
    // The null character is appended separately, as a plain C string would end at it.
    EXPECT_FALSE(TPvPrjFileImporter::IsSafeEntryName(QStringLiteral("a") + QChar(0)));
    // Leading dots are fine in themselves. Just the exact names "." and ".." are refused.
    EXPECT_TRUE(TPvPrjFileImporter::IsSafeEntryName(QStringLiteral("...a")));
    EXPECT_FALSE(TPvPrjFileImporter::JulianDayToUtc(0).isValid());

    try {
        QzDiSqliteUtils::GetRecordCountFromDb(nullptr, QStringLiteral("Docs"));
        FAIL();
    } catch (const EAppBaseException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("GetRecordCountFromDb: aDb is not connected!"));
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE [Odd Name] (x); INSERT INTO [Odd Name] VALUES (1),(2),(3);", nullptr, nullptr,
                 nullptr);
    EXPECT_EQ(QzDiSqliteUtils::GetRecordCountFromDb(db, QStringLiteral("Odd Name")), 3);
    // The third argument is put after the table name as a complete clause, including the word
    // "where". It leaves the rows 2 and 3.
    EXPECT_EQ(QzDiSqliteUtils::GetRecordCountFromDb(db, QStringLiteral("Odd Name"), QStringLiteral("where x>1")), 2);
    // A closing bracket would end the [name] quoting early, so such a name must end in an
    // exception instead of a count.
    EXPECT_THROW(QzDiSqliteUtils::GetRecordCountFromDb(db, QStringLiteral("x]; DROP TABLE y; --")), EAppBaseException);
    sqlite3_close(db);
}

// Sets no converter, so the import's own conversion runs. This needs real RTF and a real
// LibreOffice, and the test is skipped where that is not installed.
TEST_F(PvPrjFileImporterTest, RichTextIsConvertedByThePrivateOffice)
{
    if (!TOfficeInstallation::IsInstalled())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString src = Dir.file(QStringLiteral("rich.pvprj"));
    MakePvPrj(src,
              {{1, -1, 0, 0, QStringLiteral("Rich"), QStringLiteral(".rtf"),
                QByteArray("{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\pard Once upon a time.\\par}")}});
    TPvPrjFileImporter importer(&M.Meta, &M.Projects);
    EXPECT_EQ(importer.ImportPVProjectFile(nullptr, src, Prj), 1);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    const QString docx = Prj + QStringLiteral("/Writings/Rich.docx");
    ASSERT_TRUE(QFileInfo::exists(docx));
    // Reads the text back from the result, which proves a real conversion and not just a renamed
    // copy.
    EXPECT_TRUE(TQzMsWordUtils::ExtractPlainTextFromWordFile(docx).contains(QStringLiteral("Once upon a time.")));
    // Only the document and the folder's metadata: the office's temporary copy went.
    EXPECT_EQ(Tree(Prj + QStringLiteral("/Writings")), (QStringList{"Rich.docx", "file.metad"}));
}
