// Renames, deletes and the project database's file records on real temporary projects: a
// case-sensitive disk, real metadata databases, the project's own tree and a document kind of the
// test's own that counts how often its properties are read.
#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/QzEventBus.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/QzFileUtils.h"
#include "ui/QzTreeModel.h"

#include "AppProjectFixture.h"
#include "TestUtils.h"
#include "AppTestHost.h"

#include <QDir>
#include <QMap>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Each FileOpsTest case writes a small tree with Text, lets Index run the indexing pass over it,
// calls a rename, delete or indexing function of TAppUtils, and compares the disk, the stored
// metadata rows and the tables FileFtsInfo and DocFTS with what it expects. The counter here is
// shared by the whole process: TCountingService raises it, SetUp zeroes it, and a test zeroes it
// again before a pass it measures. Files written by Text reach the project tree only when Root
// loads it again, which Node and Index do on every call. The last test needs no project and works
// on tree rows built by hand.
std::atomic<int> gReads{0};

/// A text kind whose properties are the file's bytes; counts every read.
class TCountingService : public TBaseDocTypeServiceImpl
{
public:
    using TBaseDocTypeServiceImpl::TBaseDocTypeServiceImpl;
    // Stands in for a real document reader: the plain text is the file's content, the word count
    // comes from it, and the changed field is named in the result. The indexing test later finds
    // the count in the stored row.
    bool RetrieveDocPropertiesFromFile(const QString& path, TSQLProjectData*, TSQLFileMeta& meta,
                                       TDocPropsResult& result, TFileOperationType, const IWordApplicationPtr&, bool,
                                       TDocPropTypes) override
    {
        // Counted before the file is opened, so an attempt that fails to open it counts as a read
        // too.
        ++gReads;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        result.PlainText = QString::fromUtf8(f.readAll());
        // Splits at spaces alone and drops empty pieces: "one two three" gives 3, and a double
        // space adds nothing. A line break would not separate two words.
        meta.WordCount = qint32(result.PlainText.split(u' ', Qt::SkipEmptyParts).size());
        result.MetaChangedFields = QStringLiteral("WordCount");
        return true;
    }
};

// Gives the context an application with a fixed style template name, so that the delete test can
// put a file of exactly that name in the project and see its removal refused.
class TStyleNameApp : public TBaseAppImpl
{
public:
    using TBaseAppImpl::TBaseAppImpl;
    QString GetProjectStyleTemplateFileName() const override { return QStringLiteral("Global-Styles.dotx"); }
};

// SetUp registers TCountingService for this extension, so files that carry it are the ones that
// raise gReads. Paths in the tests are mostly written without it and get it appended.
const QString kExt = QStringLiteral(".fileopsdoc");

class FileOpsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The provider is one instance for the whole process. It is freed and built anew so that
        // registrations left by an earlier test cannot decide which service handles a file here.
        TDocTypeServiceProvider::FreeInst();
        TDocTypeServiceProvider::InitInst(std::make_shared<IDocTypeHost>());
        RegisterStandardDocTypeServices(TDocTypeServiceProvider::GetInst());
        TDocTypeServiceProvider::GetInst().RegisterDocTypeService(
            kExt, [](const IDocTypeHostPtr& host) { return std::make_shared<TCountingService>(host); });
        // The context was already built together with the member p, before SetUp ran. Its cacher
        // is replaced here, after the test's own kind has been registered with the new provider.
        p.ctx->DocTypeSvcCacher = std::make_shared<TDocTypeServiceCacher>();
        auto host = std::make_shared<QuireTest::TTestAppHost<>>();
        host->OnToast = [this](const QString& text, TNotificationType, int) { toasts << text; };
        // Every prompt is noted and answered with false, so an operation that asks for
        // confirmation gets a refusal instead of waiting for a user.
        host->OnPrompt = [this](TPromptKind, const QString& text) {
            prompts << text;
            return false;
        };
        installed = std::make_unique<QzAppHost::TScopedHost>(host);
        gReads = 0;
    }
    void TearDown() override
    {
        // The host goes first because its handlers write into this fixture's lists. The service
        // cacher is then freed before the provider whose services it was set up for. The project's
        // context is shut down later still, by the destructor of p.
        installed.reset();
        p.ctx->FreeDocTypeServiceCacher();
        TDocTypeServiceProvider::FreeInst();
    }

    // Writes the file straight to disk, creating its parent folders and replacing the content of
    // an existing file. Neither the tree nor a database is told. The full path is returned.
    QString Text(const QString& rel, const QByteArray& bytes = "some words here")
    {
        QDir().mkpath(QzFileUtils::GetParentFolder(p.P(rel)));
        QFile f(p.P(rel));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(rel);
        f.write(bytes);
        return p.P(rel);
    }
    QByteArray Bytes(const QString& rel)
    {
        QFile f(p.P(rel));
        // The marker for a file that cannot be opened differs from an empty array, so a lost file
        // is not mistaken for an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Loads the tree from the project again and keeps it alive in the member root; the raw pointer
    // handed out depends on that member. The tests fetch their nodes anew before each operation
    // instead of carrying them over a later call. The comparison with nullptr is true just for the
    // first load of a test.
    TFileSysObjEx* Root()
    {
        p.ctx->ProjectDbMgr->LoadRootFSOForProject(p.prj, true, root == nullptr, {}, true);
        root = p.ctx->ProjectDbMgr->GetProjectRootFSO(p.prj, true);
        return root.get();
    }
    TFileSysObjEx* Node(const QString& rel) { return Root()->FindByPath(p.P(rel), true); }
    TProjectDb& Db() { return *p.ctx->ProjectDbMgr->GetProjectDb(p.prj, true); }
    /// The stored file records' paths, sorted.
    QStringList Records()
    {
        QStringList out;
        Db().Query(QStringLiteral("SELECT RelPath FROM FileFtsInfo"), {}, [&](const QVariantList& r) {
            out << r.value(0).toString();
            return true;
        });
        // The query sets no order, so the paths are sorted here. Expected lists must therefore be
        // written in sorted order, a folder before what lies in it.
        out.sort();
        return out;
    }
    /// The paths (through their records) of the rows with text.
    QStringList WithText()
    {
        QStringList out;
        // DocFTS is addressed by rowid, which equals the ID of the file record, so the path has to
        // come from the join. Being an inner join, it leaves out text that has no record.
        Db().Query(QStringLiteral("SELECT f.RelPath FROM DocFTS d JOIN FileFtsInfo f ON f.ID = d.rowid"), {},
                   [&](const QVariantList& r) {
                       out << r.value(0).toString();
                       return true;
                   });
        out.sort();
        return out;
    }
    void Index(bool force = false)
    {
        // Held in a local variable for the length of the call, since the pass receives only the
        // bare pointer.
        auto data = p.ctx->ProjectDbMgr->GetCachedProjectData(p.prj, true);
        TAppUtils::EnsureAllDocsAreIndexed(p.prj, data.get(), *p.ctx, nullptr, Root(), nullptr, force);
    }

    QuireAppTest::Project p;
    // Declared after p, so it is destroyed before p: the tree is released while the context still
    // exists.
    std::shared_ptr<TFileSysObjEx> root;
    QStringList toasts, prompts;
    std::unique_ptr<QzAppHost::TScopedHost> installed;
};

} // namespace

// A rename is refused when the target name belongs to another entry, compared without case even
// though this disk would allow both names. The two files intro and Intro are there to prove it:
// neither may end up with the other's content.
TEST_F(FileOpsTest, RenameNeverReplacesAnEntryOnACaseSensitiveDisk)
{
    Text(QStringLiteral("W/intro") + kExt, "small intro");
    Text(QStringLiteral("W/Intro") + kExt, "the big Intro");
    Text(QStringLiteral("W/two") + kExt, "two");
    p.Folder(QStringLiteral("W/Part A"));
    Text(QStringLiteral("W/Part A/x") + kExt, "x");
    p.Folder(QStringLiteral("W/Part B")); // empty: rename(2) would silently replace it

    struct Case
    {
        const char* From;
        const char* To;
        bool IsDir;
    };
    // To is a bare name, since the rename works inside the entry's own folder. "TWO" does not
    // exist on disk in that spelling, so only a comparison that ignores case can refuse it.
    const Case refused[] = {
        {"W/intro", "Intro", false}, // the case twin exists
        {"W/intro", "two", false},   // an exact sibling
        {"W/intro", "TWO", false},   // a sibling ignoring case
        {"W/Part A", "Part B", true}, {"W/Part A", "part b", true},
    };
    for (const Case& c : refused) {
        // Emptied for each case, so that the count of exactly one toast below belongs to this
        // rename alone.
        toasts.clear();
        // For a document the extension is added to the old name only: "W/intro" becomes
        // "W/intro.fileopsdoc", while the new name stays "Intro" and the rename itself supplies
        // the extension.
        const QString from = QString::fromUtf8(c.From) + (c.IsDir ? QString() : kExt);
        TFileSysObjEx* node = Node(from);
        ASSERT_TRUE(node) << c.From;
        const bool ok = c.IsDir ? TAppUtils::HandleRenameDir(p.prj, node->FullPath(), node, QString::fromUtf8(c.To),
                                                             *p.ctx, nullptr, nullptr)
                                : TAppUtils::HandleRenameFile(p.prj, node->FullPath(), node, QString::fromUtf8(c.To),
                                                              *p.ctx, nullptr, nullptr);
        EXPECT_FALSE(ok) << c.From << " -> " << c.To;
        ASSERT_EQ(toasts.size(), 1) << c.To;
        EXPECT_TRUE(toasts[0].startsWith(QStringLiteral("File or folder already exist: "))) << qPrintable(toasts[0]);
        EXPECT_TRUE(QFileInfo::exists(p.P(from))) << c.From;
    }
    // The content is compared, not just existence: had one twin been moved over the other, a file
    // of that name would still be there.
    EXPECT_EQ(Bytes(QStringLiteral("W/Intro") + kExt), QByteArray("the big Intro"));
    EXPECT_EQ(Bytes(QStringLiteral("W/intro") + kExt), QByteArray("small intro"));
    EXPECT_TRUE(QFileInfo(p.P(QStringLiteral("W/Part B"))).isDir());
    EXPECT_TRUE(QFileInfo::exists(p.P(QStringLiteral("W/Part A/x") + kExt)));

    // Names that would leave the folder, or are no name at all.
    for (const QString& bad : {QStringLiteral("../out"), QStringLiteral("a/b"), QStringLiteral(".."), QString(),
                               QStringLiteral("tab\there")}) {
        TFileSysObjEx* node = Node(QStringLiteral("W/two") + kExt);
        EXPECT_FALSE(TAppUtils::HandleRenameFile(p.prj, node->FullPath(), node, bad, *p.ctx, nullptr, nullptr))
            << qPrintable(bad);
    }
    EXPECT_TRUE(QFileInfo::exists(p.P(QStringLiteral("W/two") + kExt)));
    // "../out" applied inside W would have produced this file directly in the project folder.
    EXPECT_FALSE(QFileInfo::exists(p.P(QStringLiteral("out") + kExt)));
}

// A rename must move the metadata row and the file record rather than make new ones. The IDs noted
// before the renames are compared afterwards: an equal ID shows that it is still the same row.
TEST_F(FileOpsTest, RenameCarriesTheRowAlongAndACaseOnlyRenameGoesThrough)
{
    Text(QStringLiteral("W/chapter/one") + kExt);
    Text(QStringLiteral("W/draft") + kExt);
    // The pass comes first so that records exist which the renames have to carry along.
    Index();
    // Sets a status through the cached row, saves it and returns the row's ID for the later
    // comparison. The statuses 5 and 7 differ, so a mix-up between folder and document would show.
    auto setStatus = [&](const QString& rel, qint64 status) {
        auto row = p.Row(p.P(rel));
        row->StatusId = status;
        p.Save(row, p.P(rel));
        return row->ID;
    };
    const qint64 folderId = setStatus(QStringLiteral("W/chapter"), 5);
    const qint64 docId = setStatus(QStringLiteral("W/draft") + kExt, 7);
    const qint64 childId = p.Row(p.P(QStringLiteral("W/chapter/one") + kExt))->ID;

    // A change of case alone: no clash with itself, and nothing else changes.
    TFileSysObjEx* folder = Node(QStringLiteral("W/chapter"));
    ASSERT_TRUE(TAppUtils::HandleRenameDir(p.prj, folder->FullPath(), folder, QStringLiteral("Chapter"), *p.ctx,
                                           nullptr, nullptr));
    EXPECT_TRUE(toasts.isEmpty());
    // The name is read back from the disk. A rename that changed only the tree would still list
    // "chapter" here, and one that made a second folder would list two.
    EXPECT_EQ(QDir(p.P(QStringLiteral("W"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Chapter")});
    // The node passed in is updated in place: it gives the new path without the tree being loaded
    // again.
    EXPECT_EQ(folder->FullPath(), p.P(QStringLiteral("W/Chapter")));

    // A document keeps its extension.
    TFileSysObjEx* doc = Node(QStringLiteral("W/draft") + kExt);
    ASSERT_TRUE(
        TAppUtils::HandleRenameFile(p.prj, doc->FullPath(), doc, QStringLiteral("Opening"), *p.ctx, nullptr, nullptr));
    EXPECT_TRUE(QFileInfo::exists(p.P(QStringLiteral("W/Opening") + kExt)));

    TSQLFileMeta stored;
    ASSERT_TRUE(p.Stored(p.P(QStringLiteral("W/Chapter")), stored));
    EXPECT_EQ(stored.ID, folderId);
    EXPECT_EQ(stored.StatusId, 5);
    ASSERT_TRUE(p.Stored(p.P(QStringLiteral("W/Opening") + kExt), stored));
    EXPECT_EQ(stored.ID, docId);
    EXPECT_EQ(stored.StatusId, 7);
    // The records follow, the folder's descendants included.
    EXPECT_EQ(Records(),
              (QStringList{QStringLiteral("W"), QStringLiteral("W/Chapter"), QStringLiteral("W/Chapter/one") + kExt,
                           QStringLiteral("W/Opening") + kExt}));
    // The child was not renamed itself, only its folder was. Its row must still be found under the
    // new path with the old ID.
    EXPECT_EQ(p.Row(p.P(QStringLiteral("W/Chapter/one") + kExt))->ID, childId);

    QString newName;
    // The new base name takes over the old extension. The result is false when the name stays
    // exactly the same, while a difference in case alone, Intro to intro, counts as a new name.
    EXPECT_TRUE(TAppUtils::GetNewFileName(QStringLiteral("Intro.docx"), QStringLiteral("Opening"), newName));
    EXPECT_EQ(newName, QStringLiteral("Opening.docx"));
    EXPECT_FALSE(TAppUtils::GetNewFileName(QStringLiteral("Intro.docx"), QStringLiteral("Intro"), newName));
    EXPECT_TRUE(TAppUtils::GetNewFileName(QStringLiteral("Intro.docx"), QStringLiteral("intro"), newName));
}

// Reads are the costly part of the pass, so each step sets up one reason for reading and counts:
// nothing indexed yet gives 4, no change 0, one missing text 1, a forced pass 4, and a pending
// kind 4.
TEST_F(FileOpsTest, TheIndexingPassReadsOnlyWhatIsMissingPendingOrForced)
{
    for (const char* rel : {"W/a", "W/b", "W/Part/c", "W/Part/d"})
        Text(QString::fromLatin1(rel) + kExt, "one two three");
    Index();
    EXPECT_EQ(gReads, 4);
    EXPECT_EQ(WithText().size(), 4);
    EXPECT_EQ(Records().size(), 6); // the two folders too
    TSQLFileMeta stored;
    ASSERT_TRUE(p.Stored(p.P(QStringLiteral("W/a") + kExt), stored));
    EXPECT_EQ(stored.WordCount, 3);

    gReads = 0;
    Index();
    EXPECT_EQ(gReads, 0) << "an unchanged project reads nothing";

    // The metadata row's ID is also the rowid of the text, so this removes the text of one
    // document and leaves its record alone. gReads still stands at 0 from the check before, hence
    // the expected 1.
    const qint64 cId = p.Row(p.P(QStringLiteral("W/Part/c") + kExt))->ID;
    Db().Execute(QStringLiteral("DELETE FROM DocFTS WHERE rowid = ?"), {cId});
    Index();
    EXPECT_EQ(gReads, 1);

    gReads = 0;
    Index(true);
    EXPECT_EQ(gReads, 4);

    auto data = p.ctx->ProjectDbMgr->GetCachedProjectData(p.prj, true);
    // A pending kind stored with the project data makes the pass read all four documents again,
    // although none has changed. When it is done, the set has to be empty, or every later pass
    // would read everything once more.
    data->PendingDocTypesToIndex = TDocPropTypes{TDocPropType::dptDocContent};
    gReads = 0;
    Index();
    EXPECT_EQ(gReads, 4);
    EXPECT_TRUE(data->PendingDocTypesToIndex.IsEmpty());
    // Loaded into a fresh object straight from the database: the set must have been cleared there
    // too, not just in the cached project data.
    TSQLProjectData reread;
    ASSERT_TRUE(Db().LoadProjectData(reread, QStringLiteral("PendingDocTypesToIndex")));
    EXPECT_TRUE(reread.PendingDocTypesToIndex.IsEmpty());
}

// Spoils one column of one record at a time and expects the next pass to restore the table exactly
// as it was, with the same IDs and the other records untouched.
TEST_F(FileOpsTest, TheIndexingPassMendsEveryColumnOfAStoredRecordThatDiffers)
{
    for (const char* rel : {"W/a", "W/a.b", "W/Part/c"})
        Text(QString::fromLatin1(rel) + kExt, "one two");
    Index();
    // ID -> name, extension and path as the records stand after a pass.
    auto stored = [this] {
        QMap<qint64, QStringList> out;
        Db().Query(QStringLiteral("SELECT ID, FileName, FileExt, RelPath FROM FileFtsInfo"), {},
                   [&](const QVariantList& r) {
                       out.insert(r.value(0).toLongLong(),
                                  {r.value(1).toString(), r.value(2).toString(), r.value(3).toString()});
                       return true;
                   });
        return out;
    };
    const QMap<qint64, QStringList> want = stored();
    // Three documents and the two folders W and W/Part.
    ASSERT_EQ(want.size(), 5);
    const QString ext = kExt;
    const QString a = QStringLiteral("W/a") + ext;
    const QString ab = QStringLiteral("W/a.b") + ext;
    const QString c = QStringLiteral("W/Part/c") + ext;
    const QString part = QStringLiteral("W/Part");
    // The values are near misses on purpose: a change of case only, a name with part of the path,
    // an empty string, an extension on a folder. "W/a.b" has two dots, and its extension is the
    // last part, ".fileopsdoc", not ".b.fileopsdoc". A comparison that ignored case would let
    // several of these pass.
    const struct
    {
        QString Rel;
        const char* Column;
        QString Value;
    } damage[] = {
        {a, "FileName", QStringLiteral("A") + ext},
        {a, "FileName", QStringLiteral("Part/a") + ext},
        {a, "FileName", QStringLiteral("")},
        {a, "FileExt", ext.toUpper()},
        {a, "FileExt", QStringLiteral("")},
        {ab, "FileExt", QStringLiteral(".b") + ext},
        {ab, "FileName", QStringLiteral("b") + ext},
        {c, "RelPath", QStringLiteral("W/part/c") + ext},
        {c, "RelPath", QStringLiteral("Part/c") + ext},
        {part, "FileExt", QStringLiteral(".t")},
        {part, "FileName", QStringLiteral("part")},
    };
    for (const auto& d : damage) {
        SCOPED_TRACE(qPrintable(d.Rel + u' ' + QString::fromLatin1(d.Column) + u'=' + d.Value));
        const qint64 id = p.Row(p.P(d.Rel))->ID;
        // A column name cannot be bound as a parameter, so it is put into the text from the fixed
        // table above, while the value and the ID are bound.
        Db().Execute(QStringLiteral("UPDATE FileFtsInfo SET %1 = ?1 WHERE ID = ?2").arg(QString::fromLatin1(d.Column)),
                     {d.Value, id});
        // Makes sure that the update really hit a record. Without this check the comparison after
        // the pass would hold even if nothing had been damaged.
        ASSERT_NE(stored(), want);
        Index();
        EXPECT_EQ(stored(), want);
    }
    // A NULL column is mended as well.
    Db().Execute(QStringLiteral("UPDATE FileFtsInfo SET FileName = NULL, FileExt = NULL"));
    // The update before this has no condition, so all five records have to be restored in a single
    // pass.
    Index();
    EXPECT_EQ(stored(), want);
}

// The names are chosen to trip matching by pattern or prefix. As a LIKE pattern, "100%.fileopsdoc"
// also matches "1000.fileopsdoc", and "A_/z" also matches "AB/z". A bare prefix "A" would take AB,
// A% and A_ along, and the quotes would end a string pasted into the SQL text.
TEST_F(FileOpsTest, RowsOfAFileOrFolderGoByExactPathWhateverTheNameHolds)
{
    const QStringList rels = {QStringLiteral("A/x") + kExt,    QStringLiteral("A/sub/y") + kExt,
                              QStringLiteral("AB/z") + kExt,   QStringLiteral("A%/z") + kExt,
                              QStringLiteral("A_/z") + kExt,   QStringLiteral("a/z") + kExt,
                              QStringLiteral("q\"r\"") + kExt, QStringLiteral("q\"r\"s") + kExt,
                              QStringLiteral("100%") + kExt,   QStringLiteral("1000") + kExt};
    for (const QString& r : rels)
        Text(r);
    Index();
    // Case twins share their folder's metadata row (rows are found by name without case), so only
    // the documents below them have records of their own: those are what is compared.
    auto docs = [](QStringList l) {
        l.removeIf([](const QString& r) { return !r.endsWith(kExt); });
        return l;
    };
    const QStringList before = docs(Records());
    ASSERT_EQ(before.size(), rels.size());

    TAppUtils::DeleteFtsFromProjectDb(p.prj, Db(), Node(QStringLiteral("A")), p.P(QStringLiteral("A")));
    TAppUtils::DeleteGeneralFileInfoFromProjectDb(p.prj, Db(), Node(QStringLiteral("A")), p.P(QStringLiteral("A")));
    for (const QString& r : {QStringLiteral("q\"r\"") + kExt, QStringLiteral("100%") + kExt}) {
        TAppUtils::DeleteFtsFromProjectDb(p.prj, Db(), Node(r), p.P(r));
        TAppUtils::DeleteGeneralFileInfoFromProjectDb(p.prj, Db(), Node(r), p.P(r));
    }
    // Ten documents less four: the two below A, one of the names with quotes, and "100%". Their
    // near twins have to stay in both tables.
    QStringList expected = before;
    for (const QString& gone : {QStringLiteral("A/x") + kExt, QStringLiteral("A/sub/y") + kExt,
                                QStringLiteral("q\"r\"") + kExt, QStringLiteral("100%") + kExt})
        expected.removeAll(gone);
    EXPECT_EQ(docs(Records()), expected);
    EXPECT_EQ(WithText(), expected);
    const QStringList all = Records();
    for (const QString& kept : {QStringLiteral("AB"), QStringLiteral("A%"), QStringLiteral("A_")})
        EXPECT_TRUE(all.contains(kept)) << qPrintable(kept);
    // Only A was named in the calls, yet the record of its subfolder is gone too: a folder takes
    // its whole subtree along.
    EXPECT_FALSE(all.contains(QStringLiteral("A/sub")));
}

TEST_F(FileOpsTest, RemovingFromTheProjectTakesDiskRowAndRecordsAlong)
{
    p.ctx->App = std::make_shared<TStyleNameApp>(*p.ctx->GlobalEventBus, *p.ctx->ThreadPool);
    Text(QStringLiteral("W/Draft/a") + kExt);
    Text(QStringLiteral("W/Draft/deep/b") + kExt);
    Text(QStringLiteral("W/Drafts/c") + kExt);
    Text(QStringLiteral("W/Global-Styles.dotx"));
    Index();

    // Starts with old text to show that the call clears the message itself, even when it refuses
    // to delete and returns false.
    QString err = QStringLiteral("stale");
    TFileSysObjEx* style = Node(QStringLiteral("W/Global-Styles.dotx"));
    EXPECT_FALSE(TAppUtils::DeleteFileSysObjFromProject(p.prj, style, *p.ctx, err, true, nullptr));
    EXPECT_TRUE(err.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(p.P(QStringLiteral("W/Global-Styles.dotx"))));

    TFileSysObjEx* draft = Node(QStringLiteral("W/Draft"));
    // The parent and its number of children are taken before the deletion, because draft must not
    // be used once its entry has been removed from the tree.
    TFileSysObjEx* parent = draft->ParentEx();
    const int kids = parent->ChildrenEx()->Count();
    ASSERT_TRUE(TAppUtils::DeleteFileSysObjFromProject(p.prj, draft, *p.ctx, err, true, nullptr));
    EXPECT_FALSE(QFileInfo::exists(p.P(QStringLiteral("W/Draft"))));
    EXPECT_EQ(parent->ChildrenEx()->Count(), kids - 1);
    TSQLFileMeta stored;
    EXPECT_FALSE(p.Stored(p.P(QStringLiteral("W/Draft")), stored));
    // W/Drafts begins with the same letters as the deleted W/Draft and keeps its record and its
    // text. The style file has a record as well but no text, so it is absent from the next list.
    EXPECT_EQ(Records(),
              (QStringList{QStringLiteral("W"), QStringLiteral("W/Drafts"), QStringLiteral("W/Drafts/c") + kExt,
                           QStringLiteral("W/Global-Styles.dotx")}));
    EXPECT_EQ(WithText(), (QStringList{QStringLiteral("W/Drafts/c") + kExt}));
}

// Whether a document may be inserted below an entry depends on the entry: a PDF and the Trash
// folder refuse, each with its own message, while a Word document and a plain folder accept.
TEST_F(FileOpsTest, ChildRulesAndParentFolders)
{
    p.ctx->App = std::make_shared<TStyleNameApp>(*p.ctx->GlobalEventBus, *p.ctx->ThreadPool);
    Text(QStringLiteral("W/manual.pdf"));
    p.Doc(QStringLiteral("W/story.docx"));
    p.Folder(QStringLiteral("Trash"));
    QString err;
    EXPECT_FALSE(TAppUtils::CanFileHaveChildNodes(Node(QStringLiteral("W/manual.pdf")), *p.ctx, p.prj, err));
    EXPECT_EQ(err, QStringLiteral("No child node is allowed for this type of files/folders!"));
    EXPECT_FALSE(TAppUtils::CanFileHaveChildNodes(Node(QStringLiteral("Trash")), *p.ctx, p.prj, err));
    EXPECT_EQ(err, QStringLiteral("Cannot insert new document in Trash!"));
    EXPECT_TRUE(TAppUtils::CanFileHaveChildNodes(Node(QStringLiteral("W/story.docx")), *p.ctx, p.prj, err))
        << qPrintable(err);
    EXPECT_TRUE(TAppUtils::CanFileHaveChildNodes(Node(QStringLiteral("W")), *p.ctx, p.prj, err));

    // A trailing slash is not taken for an empty last name. The project folder gives itself back
    // rather than the folder above it, so the result does not climb out of the project.
    EXPECT_EQ(TAppUtils::GetParentFolder(p.prj, p.prj + u'/'), p.prj);
    EXPECT_EQ(TAppUtils::GetParentFolder(p.prj, p.P(QStringLiteral("Writings/Chapter 1/"))),
              p.P(QStringLiteral("Writings")));
}

TEST(TreeRowItems, RowsGiveTheirProjectItemsInOrderAndRowsWithoutOneAreSkipped)
{
    // These items live on the stack, so the list below must never delete them.
    TFileSysObjEx first, second, already;
    TFileSysObj notAProjectItem;
    TQzVirtualNode withFirst, empty, foreign, withSecond, withFirstAgain;
    withFirst.Data = &first;
    foreign.Data = &notAProjectItem;
    withSecond.Data = &second;
    withFirstAgain.Data = &first;

    TFileSysObjExList list(false);
    list.Add(&already);
    // Six entries are passed. The row without data, the null pointer and the row whose data is a
    // plain TFileSysObj add nothing; the other three are appended behind the item already there,
    // which makes four. The same item in two rows is added twice.
    TAppUtils::GetFileSysObjListFromTreeNodeList({&withSecond, &empty, nullptr, &foreign, &withFirst, &withFirstAgain},
                                                 list);
    ASSERT_EQ(list.Count(), 4) << "appended to what the list held";
    EXPECT_EQ(list.Items(0), &already);
    EXPECT_EQ(list.Items(1), &second);
    EXPECT_EQ(list.Items(2), &first);
    EXPECT_EQ(list.Items(3), &first) << "a row per entry, as the rows were given";
}
