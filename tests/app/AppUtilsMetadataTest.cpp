// Whole-project metadata rules on real temporary projects: documents made by our document engine,
// real folder, project and central databases.
#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/GlobalDataModule.h"
#include "app/QzEventBus.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/project/CentralDb.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/ParamManager.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzThreadPool.h"

#include "AppProjectFixture.h"
#include "AppTestHost.h"
#include "TestUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using QuireAppTest::Project;

// Each test builds a temporary project, gives chosen files metadata through Project::Row and Save,
// runs a TAppUtils function that works on whole projects, and then checks the disk, the cached
// rows and the rows read back by Stored. Counter listens on an event bus and counts one kind of
// event; its handler captures the object itself, so a Counter must stay where it was built and be
// declared after the project whose bus it uses. The tests use projects of their own, but the
// global styles document name is static and has to be put back by the test that sets it.
template <class E>
struct Counter
{
    int n = 0;
    TQzEventBus& bus;
    explicit Counter(TQzEventBus& b) : bus(b)
    {
        token = bus.Subscribe<E>(this, [this](E&) { ++n; });
    }
    TQzSubscriptionToken token;
};

} // namespace

// Making a document branchable turns a.docx into the folder a with the document inside as
// Default.docx, so that it can have children. The metadata moves from the document's row to the
// folder's.
TEST(AppUtilsMetadata, SelectedDocumentsBecomeBranchable)
{
    Project p;
    const QString a = p.Doc("Writings/a.docx");
    p.Doc("Writings/F/b.docx");
    p.dir.write("Writings/F/c.txt", "x");
    p.Doc("Writings/G/Default.docx");
    p.Doc("Writings/other.docx");
    auto row = p.Row(a);
    // Marks the row so that its move from a.docx to the folder a can be recognised at the end.
    row->StatusId = 5;
    p.Save(row, a);

    TWorkSpaceContext ws(p.prj, p.ctx->ProjectDbMgr.get());
    auto root = ws.RootFso();
    ASSERT_TRUE(root);
    Counter<TEventBeforeOutlineStructChange> before(*p.ctx->GlobalEventBus);
    Counter<TEventOutlineStructChanged> after(*p.ctx->GlobalEventBus);
    // With an empty selection the function returns before it announces anything, so listeners are
    // not told of a change that does not come.
    EXPECT_EQ(TAppUtils::ConvertWorkspaceSelectedFSOsAsBranchable(*p.ctx, ws, nullptr), 0) << "nothing selected";
    EXPECT_EQ(before.n, 0);

    // A document, a plain folder (its documents follow, the text file does not) and a folder that
    // already stands for a document (nothing to do).
    ws.SetSelectedPaths({a, p.P("Writings/F"), p.P("Writings/G"), p.P("Writings/F/b.docx")});
    // The two are a.docx and F/b.docx. The latter is reached twice, through its folder and by its
    // own path, but is converted and counted once.
    EXPECT_EQ(TAppUtils::ConvertWorkspaceSelectedFSOsAsBranchable(*p.ctx, ws, nullptr), 2);
    // One event before and one after the whole batch, not a pair for each document.
    EXPECT_EQ(before.n, 1);
    EXPECT_EQ(after.n, 1);
    EXPECT_TRUE(QFile::exists(p.P("Writings/a/Default.docx")));
    EXPECT_TRUE(QFile::exists(p.P("Writings/F/b/Default.docx")));
    EXPECT_TRUE(QFile::exists(p.P("Writings/F/c.txt")));
    EXPECT_TRUE(QFile::exists(p.P("Writings/other.docx")));
    EXPECT_EQ(QDir(p.P("Writings/G")).entryList(QDir::Files).size(), 2) << "Default.docx and its database only";
    // Looked up in the tree that was loaded before the conversion, so this shows that the open
    // tree was updated, not just the disk.
    TFileSysObjEx* node = root->FindByPath(p.P("Writings/a"), true);
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->IsDirectory());
    TSQLFileMeta stored;
    ASSERT_TRUE(p.Stored(p.P("Writings/a"), stored));
    EXPECT_EQ(stored.StatusId, 5);
}

// Pages marked with IsDefaultFile are renamed to Default.docx, once per project. For a chapter the
// page's metadata goes into the folder's row, since a folder and its default document share one;
// the folder keeps its own name, ID and position.
TEST(AppUtilsMetadata, OldDefaultPagesTakeTheDefaultNameOnce)
{
    Project p;
    // A chapter whose marked page becomes its default document, its metadata the folder's row.
    const QString ch1 = p.Folder("Writings/Ch1");
    const QString intro = p.Doc("Writings/Ch1/intro.docx");
    p.Doc("Writings/Ch1/second.docx");
    auto folderRow = p.Row(ch1);
    // The folder gets position 3 and the page 9, so the result tells which of the two survives.
    // Status and description are set on the page only and have to arrive in the folder's row.
    folderRow->DisplayOrder = 3;
    folderRow->Notes = "folder notes";
    p.Save(folderRow, ch1);
    auto page = p.Row(intro);
    page->IsDefaultFile = true;
    page->PageDescription = "the synopsis";
    page->StatusId = 4;
    page->DisplayOrder = 9;
    p.Save(page, intro);
    // The site root keeps its home page's own row, renamed.
    const QString index = p.Doc("Writings/index.docx");
    auto home = p.Row(index);
    home->IsDefaultFile = true;
    home->PageTitle = "Home";
    p.Save(home, index);
    // Not taken: another extension, a folder that has its default document, a name with a path.
    const QString txt = p.dir.write("Writings/Ch2/page.txt", "x");
    auto txtRow = p.Row(txt);
    txtRow->IsDefaultFile = true;
    p.Save(txtRow, txt);
    p.Doc("Writings/Ch3/Default.docx");
    const QString ch3Page = p.Doc("Writings/Ch3/old.docx");
    auto ch3Row = p.Row(ch3Page);
    ch3Row->IsDefaultFile = true;
    p.Save(ch3Row, ch3Page);
    // A page in the project folder itself stays: its folder's row would live outside the project.
    const QString top = p.Doc("top.docx");
    auto topRow = p.Row(top);
    topRow->IsDefaultFile = true;
    p.Save(topRow, top);

    EXPECT_TRUE(TAppUtils::MigrateOldDefaultPage(*p.ctx, p.prj));

    // From here on the first chapter: the file is renamed, its own row is gone, and the folder's
    // row holds the synopsis and status 4 beside its own position 3.
    EXPECT_FALSE(QFile::exists(intro));
    EXPECT_TRUE(QFile::exists(p.P("Writings/Ch1/Default.docx")));
    TSQLFileMeta stored;
    ASSERT_TRUE(p.Stored(ch1, stored));
    // The folder's row took over the page's description but not its file name, which would
    // otherwise read intro.docx here.
    EXPECT_EQ(stored.FileName, "Ch1");
    EXPECT_EQ(stored.PageDescription, "the synopsis");
    EXPECT_EQ(stored.StatusId, 4);
    EXPECT_EQ(stored.DisplayOrder, 3) << "the folder keeps its place";
    EXPECT_EQ(stored.ID, folderRow->ID) << "and its own id";
    EXPECT_FALSE(p.Stored(intro, stored)) << "the page's own row is gone";
    // Asking for the default document's metadata leads to the folder's row, so it shows the status
    // that came from the page.
    EXPECT_EQ(p.ctx->MetadataDbMgr->GetCachedFileMetadata(p.prj, p.P("Writings/Ch1/Default.docx"), false)->StatusId, 4);

    EXPECT_TRUE(QFile::exists(p.P("Writings/Default.docx")));
    ASSERT_TRUE(p.Stored(p.P("Writings/Default.docx"), stored));
    EXPECT_EQ(stored.PageTitle, "Home");

    EXPECT_TRUE(QFile::exists(txt));
    EXPECT_TRUE(QFile::exists(ch3Page));
    EXPECT_TRUE(QFile::exists(top));
    EXPECT_FALSE(QFile::exists(p.P("Default.docx")));

    // A second run changes nothing, even with a new marked page.
    const QString later = p.Doc("Writings/Ch4/later.docx");
    auto laterRow = p.Row(later);
    laterRow->IsDefaultFile = true;
    p.Save(laterRow, later);
    // The first run is remembered for the project. False means that nothing was done, and the
    // newly marked page keeps its name.
    EXPECT_FALSE(TAppUtils::MigrateOldDefaultPage(*p.ctx, p.prj));
    EXPECT_TRUE(QFile::exists(later));
}

// The tags found in the rows of the project's files are gathered into the project's own Tag table
// once. IDs are kept, names are unique without regard to case, and tags already in the table stay
// as they are.
TEST(AppUtilsMetadata, TagTableRebuiltOnceAndTagsDetachedEverywhere)
{
    Project p;
    auto db = p.ctx->ProjectDbMgr->GetProjectDb(p.prj, true);
    ASSERT_TRUE(db);
    // Put into the table beforehand, with the same ID and name as a tag that b.docx carries: the
    // migration must neither add it twice nor fail on it.
    TSQLTag green;
    green.ID = 200;
    green.TagName = "Green";
    ASSERT_GT(db->AddSingleRecordToDb(green, false), 0);

    const QString a = p.Doc("Writings/a.docx");
    // Tags 101 and 102 are taken, the empty name of 103 ends the walk of this row, and so 104
    // never reaches the table although it has a name.
    auto rowA = p.Row(a);
    // The walk of a row stops at its first tag without a name.
    for (auto [id, name] : {std::pair<qint64, QString>{101, "Red"}, {102, "Blue"}, {103, ""}, {104, "Late"}})
        rowA->TryAddTag(id, name);
    p.Save(rowA, a);
    // The expected result needs a.docx to be walked before this file. In the other order "RED"
    // with ID 105 would be the first of its name and would keep "Red" with ID 101 out.
    const QString b = p.Doc("Writings/Sub/b.docx");
    auto rowB = p.Row(b);
    rowB->TryAddTag(105, "RED"); // the name is there already, in another case
    rowB->TryAddTag(200, "Green");
    rowB->TryAddTag(101, "Red");
    p.Save(rowB, b);
    const QString gone = p.Doc("Writings/gone.docx");
    auto rowGone = p.Row(gone);
    rowGone->TryAddTag(106, "Ghost");
    p.Save(rowGone, gone);
    // The row stays in the database while its file is gone from the disk. Its tag must not appear
    // in the table, so rows without a file are passed over.
    QFile::remove(gone);

    TAppUtils::MigrateTSqlTagExFromCentralDbToProjectDbTSQLTag(p.prj, *p.ctx);
    QStringList tags;
    db->Query("SELECT ID, TagName FROM Tag ORDER BY ID", {}, [&](const QVariantList& r) {
        tags << r.value(0).toString() + ":" + r.value(1).toString();
        return true;
    });
    EXPECT_EQ(tags, QStringList({"101:Red", "102:Blue", "200:Green"}));
    bool migrated = false;
    // This stored option is what makes the migration run a single time. The second call below has
    // to leave the table alone, even though a.docx still carries tag 102.
    EXPECT_TRUE(db->ReadBoolOption("conTagDataMigratedFromCentralDbToPrjDb", migrated) && migrated);
    ASSERT_TRUE(db->GetCachedTagById(102)) << "the tag cache sees the new tags";

    // Once only: a tag deleted since stays deleted.
    ASSERT_TRUE(db->DeleteTagById(102));
    TAppUtils::MigrateTSqlTagExFromCentralDbToProjectDbTSQLTag(p.prj, *p.ctx);
    EXPECT_FALSE(db->QueryValue("SELECT 1 FROM Tag WHERE ID=102").isValid());

    // Detaching everywhere: every row that has the tag, wherever its folder.
    TSQLTag red;
    red.ID = 101;
    red.TagName = "Red";
    // The tag is matched by ID. Tag 105 stays on b.docx although its name differs from "Red" only
    // in case, and the lists of IDs and names stay in step, with the empty name still in its
    // place.
    TAppUtils::DetachTagFromAllFilesInProject(p.prj, *p.ctx, red);
    TSQLFileMeta stored;
    ASSERT_TRUE(p.Stored(a, stored));
    EXPECT_EQ(stored.TagIdList, QStringList({"102", "103", "104"}));
    EXPECT_EQ(stored.TagNameList, QStringList({"Blue", "", "Late"}));
    ASSERT_TRUE(p.Stored(b, stored));
    EXPECT_EQ(stored.TagIdList, QStringList({"105", "200"}));

    // Paths of ids: only ids of cached rows count.
    QStringList paths{"kept"};
    // The result is the length of the list, not the number of paths found: "kept" was there
    // already, two IDs have a cached row, and 42 has none, which makes three. New paths are
    // appended in the order of the IDs.
    EXPECT_EQ(TAppUtils::GetFilePathsByFileIdsFromCache(p.prj, {rowA->ID, 42, rowB->ID}, paths, *p.ctx), 3);
    EXPECT_EQ(paths, QStringList({"kept", a, b}));
}

// Preloading fills the cache for a list of projects, one per line. A project that was loaded
// before is skipped by its flag, and the load of all recent projects runs once for a context.
TEST(AppUtilsMetadata, PreloadingProjectsIntoTheCache)
{
    Project p;
    const QString one = p.prj + "/one", two = p.prj + "/two";
    QDir().mkpath(one + "/Writings/Ch");
    QDir().mkpath(two + "/Writings");
    for (const QString& d : {one + "/Writings/a.docx", one + "/Writings/Ch/b.docx", two + "/Writings/c.docx"})
        ASSERT_TRUE(TAppUtils::CreateBlankMainDocFile(d));
    TMetadataDbMgr& mgr = *p.ctx->MetadataDbMgr;

    // The list mixes the awkward cases: Windows line ends, a trailing slash, a folder that does
    // not exist and an empty last line. The rows can be asked for as soon as this call returns.
    TAppUtils::LoadAllMetadataToCache(one + "/\r\n" + p.prj + "/missing\r\n", *p.ctx, QString(), false, true, {},
                                      false);
    // With false as third argument a file that was not loaded comes back as null, as the checks on
    // late.docx and e.docx show. The look-up therefore does not fill the very cache it is testing.
    EXPECT_TRUE(mgr.GetCachedFileMetadata(one, one + "/Writings/a.docx", false));
    EXPECT_TRUE(mgr.GetCachedFileMetadata(one, one + "/Writings/Ch/b.docx", false));
    EXPECT_TRUE(p.ctx->ProjectDbMgr->GetProjectRuntimeInfo(one, false)->FileMetadataLoadedIntoCache);

    // On the database worker; a project already preloaded is not walked again.
    ASSERT_TRUE(TAppUtils::CreateBlankMainDocFile(one + "/Writings/late.docx"));
    TAppUtils::LoadAllMetadataToCache(one + "\n" + two, *p.ctx, "*.docx", true, true, {}, false);
    // The load was queued on the database thread pool, so the test has to wait before it may look
    // at the cache. The limit is ten seconds.
    ASSERT_TRUE(p.ctx->DbThreadPool->WaitUntilIdle(10000));
    EXPECT_TRUE(mgr.GetCachedFileMetadata(two, two + "/Writings/c.docx", false));
    EXPECT_FALSE(mgr.GetCachedFileMetadata(one, one + "/Writings/late.docx", false));

    // Every recent project, once per run of a context.
    const QString three = p.prj + "/three";
    QDir().mkpath(three + "/Writings");
    ASSERT_TRUE(TAppUtils::CreateBlankMainDocFile(three + "/Writings/d.docx"));
    p.ctx->App = std::make_shared<TBaseAppImpl>(*p.ctx->GlobalEventBus, *p.ctx->ThreadPool);
    // Registering the folder in the central database makes it one of the recent projects that the
    // next call goes through.
    TAppUtils::EnsureProjectRegisteredInCentralDb(three, p.ctx->App->GetCentralDbMgr());
    TAppUtils::EnsureAllFileMetadataLoadedIntoCache(*p.ctx, false);
    EXPECT_TRUE(mgr.GetCachedFileMetadata(three, three + "/Writings/d.docx", false));
    ASSERT_TRUE(TAppUtils::CreateBlankMainDocFile(three + "/Writings/e.docx"));
    // Clears the flag that would by itself keep this project from being walked again. Only the
    // rule of one run for each context can now keep e.docx out of the cache.
    p.ctx->ProjectDbMgr->UpdateProjectMetadataLoadedFlag(three, false);
    TAppUtils::EnsureAllFileMetadataLoadedIntoCache(*p.ctx, false);
    EXPECT_FALSE(mgr.GetCachedFileMetadata(three, three + "/Writings/e.docx", false));
}

// What lies loose beside Writings is moved into it, while special folders, the project's own
// files, hidden files and lock files stay. The last argument selects a mere check, whose result
// says whether there is something to move.
TEST(AppUtilsMetadata, LooseTopLevelEntriesMoveIntoTheSiteRoot)
{
    Project p;
    // A static setting that outlives this test, so it is emptied again at the end. It makes the
    // style document one of the files that belong at the top.
    TFileSysObjEx::SetGlobalStylesDocName("Global-Styles.dotx");
    for (const char* f : {"Writings", "Trash", "Theme", "Templates", "research"})
        p.Folder(f);
    p.dir.write("project.metad", "");
    p.dir.write("project.metad-wal", "");
    p.dir.write("Global-Styles.dotx", "x");
    p.dir.write(".hidden", "x");
    p.dir.write("~$owner.docx", "x");
    QString failed;
    // False from a check means that nothing needs moving: every entry so far belongs at the top or
    // is to be left alone.
    EXPECT_FALSE(TAppUtils::MoveProjectToLevelFilesToSiteRoot(p.prj, nullptr, *p.ctx->MetadataDbMgr, failed, true))
        << "only what belongs at the top";

    const QString loose = p.Doc("loose.docx");
    const QString nested = p.Doc("Notes/x.docx");
    p.Doc("clash.docx");
    p.Doc("Writings/clash.docx");
    const QString ro = p.dir.write("ro.txt", "x");
    // Without write permission for the owner the file is left in place. It is not listed among the
    // failures either, since the text below names clash.docx alone.
    QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    auto row = p.Row(loose);
    row->PageDescription = "loose synopsis";
    p.Save(row, loose);
    auto notesRow = p.Row(nested);
    notesRow->Notes = "inside";
    p.Save(notesRow, nested);

    EXPECT_TRUE(TAppUtils::MoveProjectToLevelFilesToSiteRoot(p.prj, nullptr, *p.ctx->MetadataDbMgr, failed, true));
    EXPECT_TRUE(QFile::exists(loose)) << "a check moves nothing";

    // The function appends to this text, a line break and a path for each failure, so it has to be
    // empty for the exact comparison that follows.
    failed.clear();
    // The result is true although one file could not be moved; failures are reported through the
    // text only.
    EXPECT_TRUE(TAppUtils::MoveProjectToLevelFilesToSiteRoot(p.prj, nullptr, *p.ctx->MetadataDbMgr, failed, false));
    EXPECT_EQ(failed, "\n" + p.P("clash.docx")) << "never moved over an entry of the same name";
    EXPECT_TRUE(QFile::exists(p.P("Writings/loose.docx")));
    EXPECT_TRUE(QFile::exists(p.P("Writings/Notes/x.docx")));
    for (const char* stays : {"project.metad", "project.metad-wal", "Global-Styles.dotx", ".hidden", "~$owner.docx",
                              "ro.txt", "clash.docx", "research"})
        EXPECT_TRUE(QFileInfo::exists(p.P(stays))) << stays;
    TSQLFileMeta stored;
    ASSERT_TRUE(p.Stored(p.P("Writings/loose.docx"), stored));
    EXPECT_EQ(stored.PageDescription, "loose synopsis");
    EXPECT_EQ(p.ctx->MetadataDbMgr->GetCachedFileMetadata(p.prj, p.P("Writings/Notes/x.docx"), false)->Notes, "inside")
        << "the cached rows inside a moved folder follow it";
    // The site root has a database of its own now, so the top one stays where it is.
    EXPECT_TRUE(QFile::exists(p.P("file.metad")));
    TFileSysObjEx::SetGlobalStylesDocName(QString());
}

// The metadata of a top level folder such as Trash is kept in the project folder's own database.
// If that database went to Writings although no file did, Trash would lose its notes.
TEST(AppUtilsMetadata, AMoveThatMovesNothingLeavesTheTopLevelRowsInPlace)
{
    Project p;
    const QString trash = p.Folder("Trash");
    auto trashRow = p.Row(trash);
    trashRow->Notes = "All trashed files will be placed here.";
    p.Save(trashRow, trash);
    // The one loose file clashes with a file in the site root, which has no database yet.
    p.dir.write("clash.txt", "top");
    p.dir.write("Writings/clash.txt", "inside");
    QString failed;
    TAppUtils::MoveProjectToLevelFilesToSiteRoot(p.prj, nullptr, *p.ctx->MetadataDbMgr, failed, false);
    EXPECT_EQ(failed, "\n" + p.P("clash.txt"));
    EXPECT_TRUE(QFile::exists(p.P("file.metad")));
    // Writings had no database before and must not get one. Otherwise the top one could have been
    // moved there, and the next look-up for Trash would find nothing.
    EXPECT_FALSE(QFile::exists(p.P("Writings/file.metad")));
    TSQLFileMeta stored;
    ASSERT_TRUE(p.Stored(trash, stored));
    EXPECT_EQ(stored.Notes, "All trashed files will be placed here.");
}

// Only the path text matters, so none of these folders has to exist. Case and a trailing slash are
// ignored, but the entry must be a folder directly inside the project: Writings/Theme and a file
// named Trash give -1.
TEST(AppUtilsMetadata, IconsOfTheSpecialFolders)
{
    const QString prj = "/p/Book";
    struct Case
    {
        QString path;
        bool isDir;
        int index;
    };
    const Case cases[] = {
        {"/p/Book/Trash", true, 78},      {"/p/book/writings", true, 64}, {"/p/Book/Research/", true, 200},
        {"/p/Book/Templates", true, 213}, {"/p/Book/THEME", true, 214},   {"/p/Book/Writings/Theme", true, -1},
        {"/p/Book/Trash", false, -1},     {"/p/Book", true, -1},
    };
    for (const Case& c : cases) {
        // Set to null for each case, so that the check below can show that a path without a
        // special icon leaves the image list untouched.
        TIconFontImageList* images = nullptr;
        EXPECT_EQ(TAppUtils::GetImageIndexForSpecialFile(prj, c.path, c.isDir, images), c.index) << qPrintable(c.path);
        if (c.index < 0) {
            EXPECT_EQ(images, nullptr) << qPrintable(c.path);
        }
    }
}

// A cloud or documents folder found on the machine is offered as a project at most once for each
// kind. A row with that kind in the central database is the memory of it, and a folder the user
// removed from the list is not brought back.
TEST(AppUtilsMetadata, WellKnownFoldersOfferedOnce)
{
    Project p;
    // A central database inside the temporary folder, so the test neither reads nor changes the
    // one of the real user.
    TCentralDbMgr central(p.prj + "/central");
    auto db = central.GetCentralDb(true);
    ASSERT_TRUE(db);
    TSQLRecentPrject row;
    const QString dropbox = p.Folder("Dropbox"), docs = p.Folder("Documents"), drive = p.Folder("OneDrive");

    // New: a row of that kind is added; from then on that kind is never offered again.
    EXPECT_TRUE(TAppUtils::FindSpecialFolder(TKnownFolderType::kftDropbox, row, *db, [&] { return dropbox + "/"; }));
    TSQLRecentPrject stored;
    ASSERT_TRUE(db->Retrieve("FolderPath = ?", {dropbox}, stored));
    EXPECT_EQ(stored.KnownDbType, TKnownFolderType::kftDropbox);
    // Another folder is offered, yet the answer is false: the kind decides, not the path.
    EXPECT_FALSE(TAppUtils::FindSpecialFolder(TKnownFolderType::kftDropbox, row, *db, [&] { return p.P("other"); }));

    // A registered project that is the folder is marked with the kind.
    TAppUtils::EnsureProjectRegisteredInCentralDb(drive, central);
    // The folder is already registered as an ordinary project, so its row receives the kind, and
    // the call still reports it as found.
    EXPECT_TRUE(TAppUtils::FindSpecialFolder(TKnownFolderType::kftOneDrive, row, *db, [&] { return drive; }));
    ASSERT_TRUE(db->Retrieve("FolderPath = ?", {drive}, stored));
    EXPECT_EQ(stored.KnownDbType, TKnownFolderType::kftOneDrive);

    // None, or one the user took off the list: nothing.
    EXPECT_FALSE(TAppUtils::FindSpecialFolder(TKnownFolderType::kftMyDocuments, row, *db, [] { return QString(); }));
    TSQLDeletedProject removed;
    removed.ProjectFolder = docs;
    ASSERT_GT(db->AddSingleRecordToDb(removed, false), 0);
    EXPECT_FALSE(TAppUtils::FindSpecialFolder(TKnownFolderType::kftMyDocuments, row, *db, [&] { return docs; }));
    EXPECT_FALSE(db->Retrieve("FolderPath = ?", {docs}, stored));

    // Every kind that has a row is skipped, so a later detection has nothing to announce.
    TSQLRecentPrject mine;
    mine.FolderPath = p.P("Mine");
    // Gives this kind a row of its own that points to some other folder. Dropbox and OneDrive have
    // theirs from the steps above, so the detection skips all three.
    mine.KnownDbType = TKnownFolderType::kftMyDocuments;
    ASSERT_GT(db->AddSingleRecordToDb(mine, false), 0);
    Counter<TEventDetectedNewSpecialProjectFolders> detected(*p.ctx->GlobalEventBus);
    TAppUtils::AsyncDetectSpecialFolders(*db, *p.ctx->GlobalEventBus);
    EXPECT_EQ(detected.n, 0);
}

// A save that cannot reach the database of its folder must return false and leave a reason behind.
// The message to the user is shown later, from the event loop.
TEST(AppUtilsMetadata, ARefusedSaveIsFalseAndTheWriterIsToldWhy)
{
    Project p;
    const QString doc = p.Doc("Writings/Part/a.docx");
    auto row = p.Row(doc);
    ASSERT_TRUE(row);
    QStringList boxes;
    auto host = std::make_shared<QuireTest::TTestAppHost<>>();
    host->OnErrorBox = [&](const QString& m) { boxes << m; };
    // Installed after boxes was declared, so it is removed before the list that its handler writes
    // to goes away.
    QzAppHost::TScopedHost installed(host);
    // The folder moves away behind the program's back: the save has no database to go to.
    p.ctx->MetadataDbMgr->CloseMetadataDbsAtOrBelow(p.P("Writings/Part"));
    // The databases below the folder were closed first, so the save has to open one anew at a path
    // that no longer exists, rather than write on through an open connection.
    ASSERT_TRUE(QDir().rename(p.P("Writings/Part"), p.P("Writings/Moved")));
    row->Notes = QStringLiteral("typed");
    EXPECT_FALSE(TAppUtils::SaveFileMetadata(*p.ctx, p.prj, doc, row.get(), QStringLiteral("Notes"), true, false, true,
                                             nullptr));
    // The reason names the folder that could not be reached. It is read through a static function,
    // so it is taken right after the save that was refused.
    EXPECT_TRUE(TMetadataDbMgr::LastRefusal().contains(p.P("Writings/Part")))
        << TMetadataDbMgr::LastRefusal().toStdString();
    TAppUtils::TellMetadataNotSaved(doc);
    EXPECT_TRUE(boxes.isEmpty()) << "not inside the caller's handling";
    // The box is queued, not shown at once, so the event loop has to run for it to appear. That is
    // why the list is still empty on the line before and holds exactly one message after.
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.size(), 1);
    // The text has to name the document and the reason, although TellMetadataNotSaved was given
    // nothing but the path.
    EXPECT_TRUE(boxes.first().contains(doc)) << boxes.first().toStdString();
    EXPECT_TRUE(boxes.first().contains(QStringLiteral("not there"))) << boxes.first().toStdString();
}
