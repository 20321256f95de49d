// The project rules on real temporary projects: folders on disk, documents made by our document
// engine, real metadata databases and the project's own tree.
#include "app/App.h"
#include "app/AppConfig.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/QzEventBus.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/FolderMgr.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/ParamManager.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzShellUtils.h"
#include "foundation/QzStrUtils.h"

#include "AppProjectFixture.h"
#include "TestUtils.h"
#include "AppTestHost.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <thread>

namespace {

using QuireAppTest::Project;

// Counts the events of type E published on the context's global bus from its construction on. The
// handler captures this, so a Counter must stay at one address while it is subscribed and must not
// be copied or moved.
template <class E>
struct Counter
{
    int n = 0;
    // The field list of the latest metadata event; each new event overwrites it, and for other
    // event types it stays empty.
    QString fields;
    TGlobalEventBus& bus;
    explicit Counter(TAppContext& ctx) : bus(*ctx.GlobalEventBus)
    {
        // The token is assigned in the body, when the members the handler touches are already
        // built. The if constexpr drops the FieldName line for event types that have no such
        // member, so one template serves them all.
        token = bus.Subscribe<E>(this, [this](E& e) {
            ++n;
            if constexpr (std::is_same_v<E, TEventFileMetadataModified>)
                fields = e.FieldName;
        });
    }
    // Declared last and therefore destroyed first, while the count and the field text the handler
    // writes to still exist.
    TQzSubscriptionToken token;
};

/// The standard document kinds registered for one test.
struct StandardDocTypes
{
    // The provider is one instance for the whole process, so whatever an earlier test left is
    // freed first. Registration comes last because it needs the instance that InitInst has just
    // made.
    StandardDocTypes()
    {
        TDocTypeServiceProvider::FreeInst();
        TDocTypeServiceProvider::InitInst(std::make_shared<IDocTypeHost>());
        RegisterStandardDocTypeServices(TDocTypeServiceProvider::GetInst());
    }
    // The tests that also use a Project declare this object before it, so the project is destroyed
    // first, while the document services are still registered.
    ~StandardDocTypes() { TDocTypeServiceProvider::FreeInst(); }
};

/// A host whose default style template is where the test puts it.
class TStyleApp : public TBaseAppImpl
{
public:
    using TBaseAppImpl::TBaseAppImpl;
    // Read at each call, so a test can set or change Default after the host was built; until then
    // the path is empty.
    QString GetDefaultStyleTemplateFilePath() const override { return Default; }
    QString Default;
};

} // namespace

// Checks how a path is judged to be a default document and which path then stands for it: a
// folder's default document is represented by the folder, other files by themselves.
TEST(AppUtils, DefaultDocumentRules)
{
    Project p;
    const QString w = p.Folder("Writings");
    p.Doc("Writings/Default.docx");
    p.Doc("Writings/Chapter 1/DEFAULT.DOCX");
    p.Doc("notes.docx");
    // Two names that differ only in case: the exact one is the default, the other an ordinary document.
    p.Doc("Writings/Twins/Default.docx");
    // This needs a case-sensitive file system. Where case is folded both names would be one file,
    // and the Twins rows below could not tell them apart.
    p.Doc("Writings/Twins/default.docx");

    // One path with its two expected answers. Both paths are relative to the project, and an empty
    // logical path stands for the project folder itself.
    struct Case
    {
        QString rel;
        bool nonSiteRootDefault;
        QString logical;
    };
    // Writings is the site root, so its own Default.docx is not a "non site root" default and
    // keeps its file path, while the same name in Chapter 1 is replaced by "Writings/Chapter 1".
    // The match ignores case, as DEFAULT.DOCX shows, unless an exact name lies beside it.
    const Case cases[] = {
        {"Writings/Default.docx", false, "Writings/Default.docx"},
        {"Writings/Chapter 1/DEFAULT.DOCX", true, "Writings/Chapter 1"},
        {"Default.docx", true, ""},
        {"Trash/Default.docx", true, "Trash"},
        {"Writings/Twins/Default.docx", true, "Writings/Twins"},
        {"Writings/Twins/default.docx", false, "Writings/Twins/default.docx"},
        {"notes.docx", false, "notes.docx"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TAppUtils::IsNonSiteRootDefaultFile(p.prj, p.P(c.rel)), c.nonSiteRootDefault) << qPrintable(c.rel);
        // A default document at the top of the project is represented by the project folder, so
        // p.prj is compared directly instead of a path built from an empty name.
        const QString logical = c.logical.isEmpty() ? p.prj : p.P(c.logical);
        EXPECT_EQ(TAppUtils::GetLogicalFilePath(p.prj, p.P(c.rel)), logical) << qPrintable(c.rel);
    }
    // The search returns the name as it is spelled on disk, not the standard spelling
    // "Default.docx".
    EXPECT_EQ(TAppUtils::FindFolderDefaultDocument(p.P("Writings/Chapter 1")), p.P("Writings/Chapter 1/DEFAULT.DOCX"));
    EXPECT_EQ(TAppUtils::FindFolderDefaultDocument(p.P("Writings/Twins")), p.P("Writings/Twins/Default.docx"));
    EXPECT_EQ(TAppUtils::CalcFolderDefaultDocumentPath(w), w + "/Default.docx");
    EXPECT_EQ(TAppUtils::GetRealDocumentContentFilePath(QString(), true), QString());
    // The folder has no default document. With true the folder's own path comes back; with false
    // the answer is the path its default document would have, although no such file exists.
    EXPECT_EQ(TAppUtils::GetRealDocumentContentFilePath(p.Folder("Empty"), true), p.P("Empty"));
    EXPECT_EQ(TAppUtils::GetRealDocumentContentFilePath(p.P("Empty"), false), p.P("Empty/Default.docx"));

    // With true the name is the path relative to the project; with false it is the file name with
    // its direct parent folder, so "Writings/" is dropped from the third result.
    EXPECT_EQ(TAppUtils::GetMeaningfullRepresentativeFileName(p.prj, p.P("Writings/Chapter 1/DEFAULT.DOCX"), true),
              "Writings/Chapter 1/DEFAULT.DOCX");
    EXPECT_EQ(TAppUtils::GetMeaningfullRepresentativeFileName(p.prj, p.P("notes.docx"), true), "notes.docx");
    EXPECT_EQ(TAppUtils::GetMeaningfullRepresentativeFileName(p.prj, p.P("Writings/Chapter 1/DEFAULT.DOCX"), false),
              "Chapter 1/DEFAULT.DOCX");
    // The project folder is cut once, as a prefix: a deeper folder that repeats its name stays whole.
    const QString deep = p.prj + "/Writings" + p.prj + "/x.docx";
    // With a project at /t/p, deep is /t/p/Writings/t/p/x.docx and the result must be
    // Writings/t/p/x.docx. Removing every occurrence of the project path would give
    // Writings/x.docx.
    EXPECT_EQ(TAppUtils::GetMeaningfullRepresentativeFileName(p.prj, deep, true), "Writings" + p.prj + "/x.docx");
    // No home page set: no file is the site-root default file.
    EXPECT_FALSE(TAppUtils::IsSiteRootDefaultFile(p.prj, p.P("Writings/Default.docx"), *p.ctx));
}

// Takes one document through both conversions and checks disk, tree node and stored row after
// each. The same node object is used throughout: the conversions change it in place, so pointers
// to it stay valid.
TEST(AppUtils, DocumentBecomesFolderAndBackKeepingItsMetadata)
{
    Project p;
    // This folder already has the name the document would take as a folder. That clash is why the
    // conversion below has to arrive at Intro02.
    p.Folder("Writings/Intro");
    const QString intro = p.Doc("Writings/Intro.docx");
    TWorkSpaceContext ws(p.prj, p.ctx->ProjectDbMgr.get());
    auto root = ws.RootFso();
    ASSERT_TRUE(root);
    TFileSysObjEx* node = root->FindByPath(intro, true);
    ASSERT_TRUE(node);
    auto row = node->MetaData();
    ASSERT_TRUE(row);
    row->StatusId = 7;
    row->PageDescription = "the synopsis";
    row->Notes = "some notes";
    // The list names the three fields set just above. The later checks read the database, so
    // without this save the conversions would have nothing to carry along.
    ASSERT_TRUE(TAppUtils::SaveFileMetadata(*p.ctx, p.prj, intro, row.get(), "StatusId,PageDescription,Notes", false,
                                            false, false, nullptr));

    // Intro.docx becomes the default document of a new folder, and the number is added because
    // Writings/Intro exists.
    ASSERT_TRUE(TAppUtils::ConvertDocAsBranchable(p.prj, node, *p.ctx, true));
    EXPECT_FALSE(QFile::exists(intro));
    EXPECT_TRUE(QFile::exists(p.P("Writings/Intro02/Default.docx")));
    EXPECT_TRUE(node->IsDirectory());
    EXPECT_EQ(node->FullPath(), p.P("Writings/Intro02"));
    TSQLFileMeta stored;
    ASSERT_TRUE(p.Stored(p.P("Writings/Intro02"), stored));
    // The row now belongs to the folder, so its name has no extension; the status and synopsis of
    // the document came along with it.
    EXPECT_EQ(stored.FileName, "Intro02");
    EXPECT_EQ(stored.StatusId, 7);
    EXPECT_EQ(stored.PageDescription, "the synopsis");

    // Not of the main type: nothing happens.
    const QString txt = p.dir.write("Writings/plain.txt", "x");
    // Loaded on its own, outside the workspace tree, which is enough because the call is expected
    // to refuse it.
    TFileSysObjEx txtNode;
    ASSERT_TRUE(TFileSysObjEx::LoadSingle(txt, txtNode));
    EXPECT_FALSE(TAppUtils::ConvertDocAsBranchable(p.prj, &txtNode, *p.ctx, true));
    EXPECT_TRUE(QFile::exists(txt));

    // The folder holds only its default document (and its database): it turns back into a document
    // beside a clashing "Intro02.docx", so it takes the next free name and keeps its row.
    p.Doc("Writings/Intro02.docx");
    EXPECT_TRUE(TAppUtils::IsFolderWithDefaultFileOnly(p.P("Writings/Intro02")));
    // The result is the number of folders converted. The node is the one that was turned into a
    // folder above, so this is the way back for the same object.
    EXPECT_EQ(TAppUtils::ConvertFolderWithDefaultFileOnlyBackToFile(nullptr, node, p.prj, *p.ctx, root.get(), false),
              1);
    EXPECT_FALSE(QDir(p.P("Writings/Intro02")).exists());
    // The suffix is put after the whole base name, even one that already ends in a number: Intro02
    // is taken, so Intro02 plus 02 gives Intro0202.
    const QString back = p.P("Writings/Intro0202.docx");
    EXPECT_TRUE(QFile::exists(back));
    EXPECT_FALSE(node->IsDirectory());
    EXPECT_EQ(node->FullPath(), back);
    ASSERT_TRUE(p.Stored(back, stored));
    EXPECT_EQ(stored.StatusId, 7);
    EXPECT_EQ(stored.Notes, "some notes");
    // The key is the file name in lower case and has to follow the rename; a key left at the old
    // name would not match the new file.
    EXPECT_EQ(stored.FileNameAsKey, "intro0202.docx");
}

// Folders a and b qualify, since the metadata file in b does not count as content. A second
// document (c), a subfolder (d), the lack of a default document (e) or of the folder itself each
// rule a folder out.
TEST(AppUtils, FolderWithDefaultFileOnlyTable)
{
    Project p;
    p.Doc("a/Default.docx");
    p.Doc("b/Default.docx");
    p.dir.write("b/file.metad", "");
    p.Doc("c/Default.docx");
    p.Doc("c/other.docx");
    p.Doc("d/Default.docx");
    p.Folder("d/sub");
    // A metadata file alone is not enough: without a default document there is nothing the folder
    // could turn back into.
    p.dir.write("e/file.metad", "");
    EXPECT_TRUE(TAppUtils::IsFolderWithDefaultFileOnly(p.P("a")));
    EXPECT_TRUE(TAppUtils::IsFolderWithDefaultFileOnly(p.P("b")));
    EXPECT_FALSE(TAppUtils::IsFolderWithDefaultFileOnly(p.P("c")));
    EXPECT_FALSE(TAppUtils::IsFolderWithDefaultFileOnly(p.P("d")));
    EXPECT_FALSE(TAppUtils::IsFolderWithDefaultFileOnly(p.P("e")));
    EXPECT_FALSE(TAppUtils::IsFolderWithDefaultFileOnly(p.P("missing")));

    // The walk of a project finds those at any depth, in the tree's order, and the conversion of
    // what it found turns each back into a document (one changed since is left alone).
    p.Doc("d/sub/deep/Default.docx");
    TWorkSpaceContext ws(p.prj, p.ctx->ProjectDbMgr.get());
    auto root = ws.RootFso();
    ASSERT_TRUE(root);
    // The result holds plain pointers into the tree, so root has to stay alive until the
    // conversion below has used them.
    const std::vector<TFileSysObjEx*> found = TAppUtils::FindFoldersWithDefaultFileOnly(root.get());
    QStringList paths;
    for (TFileSysObjEx* f : found)
        paths << f->FullPath();
    // Folder d does not qualify because it has a subfolder, yet d/sub/deep is found: the walk goes
    // on below folders that fail the test.
    EXPECT_EQ(paths, QStringList({p.P("a"), p.P("b"), p.P("d/sub/deep")}));
    p.Doc("b/another.docx");
    // Three folders were found, but b gained a second document after the search. The conversion
    // tests each folder again before touching it, so it converts two and b keeps its Default.docx.
    EXPECT_EQ(TAppUtils::ConvertFoundFoldersWithDefaultFileOnlyBackToFile(nullptr, p.prj, *p.ctx, found), 2);
    EXPECT_TRUE(QFile::exists(p.P("a.docx")));
    EXPECT_TRUE(QFile::exists(p.P("d/sub/deep.docx")));
    EXPECT_TRUE(QFile::exists(p.P("b/Default.docx")));
    EXPECT_TRUE(TAppUtils::FindFoldersWithDefaultFileOnly(nullptr).empty());
}

// Gives a batch of folders default documents. A and C are empty, B already has its default
// document, and loose.docx is not a folder at all.
TEST(AppUtils, FoldersBecomeBranchableWithBothEventsOnce)
{
    Project p;
    p.Folder("Writings/A");
    p.Doc("Writings/B/Default.docx");
    p.Folder("Writings/C");
    p.Doc("Writings/loose.docx");
    TWorkSpaceContext ws(p.prj, p.ctx->ProjectDbMgr.get());
    TFileSysObjEx* site = ws.RootFso()->ChildrenEx()->FindSiteRootFolder();
    ASSERT_TRUE(site);
    TFileSysObjExList list(false);
    for (const char* n : {"A", "B", "C", "loose.docx"})
        list.Add(site->FindByPath(p.P(QString("Writings/") + n), false));
    // Subscribed just before the conversion, so the counts belong to that one call.
    Counter<TEventBeforeOutlineStructChange> before(*p.ctx);
    Counter<TEventOutlineStructChanged> after(*p.ctx);
    // Only A and C receive a new document, hence 2. B is no work but stays in the list, while
    // loose.docx is taken out, which leaves three entries in the caller's own list.
    EXPECT_EQ(TAppUtils::ConvertFoldersAsBranchableDocs(p.prj, list, *p.ctx, true, true, nullptr), 2);
    EXPECT_EQ(list.Count(), 3) << "the document was dropped from the caller's list";
    EXPECT_TRUE(TAppUtils::FolderHasDefaultDocument(p.P("Writings/A")));
    EXPECT_TRUE(TAppUtils::FolderHasDefaultDocument(p.P("Writings/C")));
    // One event before and one after for the whole batch, not a pair for each converted folder.
    EXPECT_EQ(before.n, 1);
    EXPECT_EQ(after.n, 1);
}

// Saves a row that has never been stored, then saves again after shutdown. The database write has
// to happen in both cases; the event belongs only to the first.
TEST(AppUtils, SaveFileMetadataNewRowAndClosing)
{
    Project p;
    const QString doc = p.Doc("Writings/a.docx");
    Counter<TEventFileMetadataModified> ev(*p.ctx);
    TSQLFileMeta row;
    row.StatusId = 3;
    // The row has no ID yet. The save inserts it and writes the new ID back into the caller's
    // object, which lets the second save below update the same record.
    ASSERT_TRUE(TAppUtils::SaveFileMetadata(*p.ctx, p.prj, doc, &row, "StatusId", true, true, true, nullptr));
    EXPECT_GT(row.ID, 0);
    EXPECT_EQ(ev.n, 1);
    // The event names what was really written: the requested StatusId and two fields the save
    // filled in by itself.
    EXPECT_EQ(ev.fields, "StatusId,TextPropsModTimeUtc,ProjectFolder");
    TSQLFileMeta stored;
    ASSERT_TRUE(p.Stored(doc, stored));
    EXPECT_EQ(stored.ID, row.ID);
    EXPECT_EQ(stored.StatusId, 3);
    // The caller set nothing but the status. The key and the project folder come from the paths
    // handed to the save.
    EXPECT_EQ(stored.FileNameAsKey, "a.docx");
    EXPECT_EQ(stored.ProjectFolder, p.prj);

    // The program's end: its pools have stopped, a save still made on this thread announces nothing.
    ASSERT_TRUE(p.ctx->Shutdown(5000, 5));
    ASSERT_TRUE(AppGlobals::IsAppClosing());
    row.StatusId = 4;
    // The write still succeeds and is read back below, but the event count stays at 1.
    EXPECT_TRUE(TAppUtils::SaveFileMetadata(*p.ctx, p.prj, doc, &row, "StatusId", false, true, false, nullptr));
    EXPECT_EQ(ev.n, 1) << "no event while closing";
    ASSERT_TRUE(p.Stored(doc, stored));
    EXPECT_EQ(stored.StatusId, 4);
    // A null row is refused with false instead of being dereferenced.
    EXPECT_FALSE(TAppUtils::SaveFileMetadata(*p.ctx, p.prj, doc, nullptr, "StatusId", false, true, false, nullptr));
}

// Checks who may be renamed or trashed. The special folders are protected by their place directly
// under the project, not by name alone, so the same names deeper down are ordinary.
TEST(AppUtils, RenameMoveTrashRules)
{
    Project p;
    // This name is static state shared by all nodes in the process, so the last line of the test
    // sets it back to empty.
    TFileSysObjEx::SetGlobalStylesDocName("Global-Styles.dotx");
    for (const char* f : {"Writings/Writings", "Trash/old", "Theme", "Templates", "Research", "research2"})
        p.Folder(f);
    p.dir.write("Global-Styles.dotx", "x");
    p.dir.write("Writings/Global-Styles.dotx", "x");
    p.Doc("Trash/gone.docx");
    TWorkSpaceContext ws(p.prj, p.ctx->ProjectDbMgr.get());
    auto root = ws.RootFso();
    // The expected verdicts for one path. An empty trashMsg goes with a permitted deletion.
    struct Case
    {
        QString rel;
        bool rename;
        bool trash;
        QString trashMsg;
    };
    const QString notAllowed = "Cannot delete this file/folder!";
    // The Trash folder and whatever lies inside it share one message that points to the other
    // command, while the remaining protected items get the general one. Global-Styles.dotx is
    // protected at the project's top but is an ordinary file in Writings.
    const Case cases[] = {
        {"Writings", false, false, notAllowed},
        {"Trash", false, false, "Use \"Empty Trash\" command instead!"},
        {"Trash/gone.docx", false, false, "Use \"Empty Trash\" command instead!"},
        {"Trash/old", false, false, "Use \"Empty Trash\" command instead!"},
        {"Theme", false, false, notAllowed},
        {"Templates", false, false, notAllowed},
        {"Research", true, true, ""},
        {"Writings/Writings", true, true, ""},
        {"Global-Styles.dotx", false, false, notAllowed},
        {"Writings/Global-Styles.dotx", true, true, ""},
    };
    for (const Case& c : cases) {
        TFileSysObjEx* fso = root->FindByPath(p.P(c.rel), true);
        ASSERT_TRUE(fso) << qPrintable(c.rel);
        QString msg;
        EXPECT_EQ(TAppUtils::CanRenameFso(p.prj, fso, msg), c.rename) << qPrintable(c.rel);
        // A refusal must give a reason and a permission must leave the text empty.
        EXPECT_EQ(msg.isEmpty(), c.rename) << qPrintable(c.rel);
        // The same msg is passed again, so after a refused rename it still holds that reason. The
        // trash check has to put its own text there, which the exact comparison on the next lines
        // proves.
        EXPECT_EQ(TAppUtils::CanTrashFSO(p.prj, fso, msg), c.trash) << qPrintable(c.rel);
        EXPECT_EQ(msg, c.trashMsg) << qPrintable(c.rel);
    }
    QString msg;
    EXPECT_FALSE(TAppUtils::CanRenameFso(p.prj, nullptr, msg));
    // The special names are matched without regard to case.
    EXPECT_TRUE(TAppUtils::IsSpecialFolder(p.prj, p.P("TRASH")));
    EXPECT_FALSE(TAppUtils::IsSpecialFolder(p.prj, p.P("Writings/Writings")));
    // With true as the last argument a folder that does not exist raises an exception instead of
    // returning a path.
    EXPECT_THROW(TAppUtils::GetProjectWebsiteThemeFolder(p.prj + "/nope", true), EAppBaseException);
    try {
        TAppUtils::GetProjectWebsiteRootFolder(p.P("x"), true);
        // Reached only if the call did not throw; without it the test would pass silently in that
        // case.
        ADD_FAILURE();
    } catch (const EAppBaseException& e) {
        // The text is compared letter for letter, so a change to the message has to be made here
        // as well. It calls the folder "Drafts" while the path ends in Writings.
        EXPECT_EQ(QString::fromUtf8(e.what()), "Project's \"Drafts\" folder dose not exist: " + p.P("x/Writings"));
    }
    TFileSysObjEx::SetGlobalStylesDocName(QString());
}

// After each operation the disk, the tree nodes and the stored rows must tell the same story,
// including when an operation breaks off in the middle.
TEST(AppUtils, MoveAndTrashKeepDiskTreeAndMetadataTogether)
{
    Project p;
    p.Folder("Trash");
    const QString a = p.Doc("Writings/A/one.docx");
    p.Doc("Writings/A/two.docx");
    p.Doc("Writings/B/one.docx");
    p.Doc("Writings/c.docx");
    p.Doc("Writings/d.docx");
    TWorkSpaceContext ws(p.prj, p.ctx->ProjectDbMgr.get());
    auto root = ws.RootFso();
    TFileSysObjEx* nodeA = root->FindByPath(p.P("Writings/A"), true);
    TFileSysObjEx* nodeB = root->FindByPath(p.P("Writings/B"), true);
    TFileSysObjEx* one = root->FindByPath(a, true);
    ASSERT_TRUE(nodeA && nodeB && one);
    // This synopsis marks the row: finding it under the new path later proves that the record
    // moved and was not created afresh.
    one->MetaData()->PageDescription = "first";
    ASSERT_TRUE(TAppUtils::SaveFileMetadata(*p.ctx, p.prj, a, one->MetaData().get(), "PageDescription", false, false,
                                            false, nullptr));

    // Onto an existing name: the moved item and its node take "one02".
    TFileSysObjExList list(false);
    list.Add(one);
    // The arguments give the new parent, the position in it, the nodes and the old parent. The
    // result is the number of items moved.
    EXPECT_EQ(TAppUtils::MoveFileSysObjListToAnotherBranch(*p.ctx, p.prj, nodeB, 0, list, nodeA), 1);
    const QString moved = p.P("Writings/B/one02.docx");
    EXPECT_TRUE(QFile::exists(moved));
    EXPECT_EQ(one->FullPath(), moved);
    EXPECT_EQ(one->ParentEx(), nodeB);
    EXPECT_EQ(nodeB->ChildrenEx()->IndexOf(one), 0);
    TSQLFileMeta stored;
    ASSERT_TRUE(p.Stored(moved, stored));
    EXPECT_EQ(stored.PageDescription, "first");
    ASSERT_TRUE(p.Stored(p.P("Writings/B/one.docx"), stored));
    // The moved node went in at position 0, so the document that was already in B is pushed to 1
    // and its row has to be updated too.
    EXPECT_EQ(stored.DisplayOrder, 1) << "the display orders of the new parent were saved";

    // A move that fails part-way: the second item vanished from disk behind the program's back.
    TFileSysObjEx* c = root->FindByPath(p.P("Writings/c.docx"), true);
    TFileSysObjEx* d = root->FindByPath(p.P("Writings/d.docx"), true);
    c->MetaData()->PageDescription = "c's synopsis";
    ASSERT_TRUE(TAppUtils::SaveFileMetadata(*p.ctx, p.prj, c->FullPath(), c->MetaData().get(), "PageDescription", false,
                                            false, false, nullptr));
    // The node of d was fetched before this, so the tree still lists a file that is no longer on
    // disk.
    QFile::remove(p.P("Writings/d.docx"));
    TFileSysObjExList two(false);
    two.Add(c);
    two.Add(d);
    // Taken now because c will have another parent after the call, while the check on d still
    // needs the old one.
    TFileSysObjEx* site = c->ParentEx();
    // Item c comes first and is moved before d fails. The exception must not leave c half moved:
    // its node, its file and its row all have to be at the new place.
    EXPECT_ANY_THROW(TAppUtils::MoveFileSysObjListToAnotherBranch(*p.ctx, p.prj, nodeA, 0, two, site));
    EXPECT_EQ(c->ParentEx(), nodeA);
    EXPECT_TRUE(QFile::exists(c->FullPath()));
    EXPECT_EQ(d->ParentEx(), site) << "a node whose disk move failed stays where it was";
    ASSERT_TRUE(p.Stored(c->FullPath(), stored));
    EXPECT_EQ(stored.PageDescription, "c's synopsis") << "the row of what moved went along";

    // Trash a folder together with one of its own documents, and a refused node: only the folder moves.
    TFileSysObjExList sel(false);
    sel.Add(nodeB);
    sel.Add(root->FindByPath(p.P("Writings/B/one.docx"), true));
    sel.Add(root->ChildrenEx()->FindTrashBin());
    // Three nodes are selected but one is moved. The document in B travels with its folder and
    // must not be trashed a second time, and the Trash folder cannot be put into itself.
    EXPECT_EQ(TAppUtils::TrashFileSysObjList(*p.ctx, ws, sel, nullptr), 1);
    EXPECT_TRUE(QDir(p.P("Trash/B")).exists());
    // The node itself gets the new path; the two lines after it check the same for a file below
    // the folder, on disk and in the cache.
    EXPECT_EQ(nodeB->FullPath(), p.P("Trash/B"));
    EXPECT_TRUE(QFile::exists(p.P("Trash/B/one02.docx")));
    EXPECT_TRUE(p.ctx->MetadataDbMgr->GetCachedFileMetadata(p.prj, p.P("Trash/B/one02.docx"), false))
        << "the cached rows below a moved folder were re-keyed";
}

// Trashes a folder whose metadata was in use, makes a folder of the same name and writes to it.
// Both folders must end up with their own rows.
TEST(AppUtils, AFolderMadeAgainAfterTrashingGetsAWritableDatabase)
{
    // The trashed folder's database was open under the old path: a folder of the same name made
    // again must get a database of its own, not the moved one's connection ("readonly database").
    Project p;
    p.Folder("Trash");
    const QString x = p.Doc("Writings/A/x.docx");
    TWorkSpaceContext ws(p.prj, p.ctx->ProjectDbMgr.get());
    auto root = ws.RootFso();
    TFileSysObjEx* nodeA = root->FindByPath(p.P("Writings/A"), true);
    TFileSysObjEx* nodeX = root->FindByPath(x, true);
    ASSERT_TRUE(nodeA && nodeX);
    nodeX->MetaData()->PageDescription = "synopsis";
    // This save uses the folder's database while it still lies at Writings/A, which sets up the
    // situation the test is about.
    ASSERT_TRUE(TAppUtils::SaveFileMetadata(*p.ctx, p.prj, x, nodeX->MetaData().get(), "PageDescription", false, false,
                                            false, nullptr));
    TFileSysObjExList sel(false);
    sel.Add(nodeA);
    ASSERT_EQ(TAppUtils::TrashFileSysObjList(*p.ctx, ws, sel, nullptr), 1);

    // Creating the document makes Writings/A again, a new folder at the very path the trashed one
    // had.
    const QString y = p.Doc("Writings/A/y.docx");
    auto row = p.Row(y);
    ASSERT_NE(row, nullptr) << "a row is added for a document of the new folder";
    row->PageDescription = "new";
    p.Save(row, y);
    TSQLFileMeta stored;
    ASSERT_TRUE(p.Stored(y, stored));
    EXPECT_EQ(stored.PageDescription, "new");
    // The old row is looked up by its path in the Trash, which shows that writing to the new
    // folder did not replace it.
    ASSERT_TRUE(p.Stored(p.P("Trash/A/x.docx"), stored));
    EXPECT_EQ(stored.PageDescription, "synopsis") << "the trashed folder keeps its rows";
}

// Uses the modification time of the rows to tell a row that was written again from one that was
// left alone.
TEST(AppUtils, DisplayOrdersWriteOnlyChangedRows)
{
    Project p;
    for (const char* n : {"a", "b", "c"})
        p.Doc(QString("Writings/%1.docx").arg(n));
    TWorkSpaceContext ws(p.prj, p.ctx->ProjectDbMgr.get());
    TFileSysObjEx* site = ws.RootFso()->ChildrenEx()->FindSiteRootFolder();
    ASSERT_TRUE(site);
    // The first call brings the rows to 0, 1, 2 in the tree's order, so that the second call below
    // has a known state to compare with.
    TAppUtils::SaveFSOChildrenDisplayOrders(*p.ctx, site, false);
    TFileSysObjExList* kids = site->ChildrenEx();
    ASSERT_EQ(kids->Count(), 3);
    QList<qint64> mod;
    TSQLFileMeta stored;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(p.Stored(kids->Items(i)->FullPath(), stored));
        EXPECT_EQ(stored.DisplayOrder, i);
        mod << stored.RecordModTime;
    }
    // Only the last two change places: orders 0, 1, 2 become 0, 2, 1 in the rows until the next
    // save. The child at index 0 needs no write and must keep its time stamp.
    kids->Exchange(1, 2);
    TAppUtils::SaveFSOChildrenDisplayOrders(*p.ctx, site, false);
    ASSERT_TRUE(p.Stored(kids->Items(0)->FullPath(), stored));
    EXPECT_EQ(stored.RecordModTime, mod[0]) << "a row already in place is not written";
    ASSERT_TRUE(p.Stored(kids->Items(1)->FullPath(), stored));
    // The child now at index 1 was stored with order 2 before the swap.
    EXPECT_EQ(stored.DisplayOrder, 1);
}

// Follows the upgrade of an opened project: default notes for the special folders and the two
// default templates. It must fill gaps without overwriting what the user has.
TEST(AppUtils, NotesOfSpecialFoldersAndDefaultTemplates)
{
    StandardDocTypes types;
    Project p;
    for (const char* f : {"Writings", "Research", "Trash", "Templates", "Theme"})
        p.Folder(f);
    {
        // The user's own notes stay; a synopsis holding the old default text moves to the notes.
        TWorkSpaceContext ws(p.prj, p.ctx->ProjectDbMgr.get());
        // This workspace lives only in the inner block, so the upgrade below works on a tree that
        // a second workspace loads from the stored rows.
        TFileSysObjExList* top = ws.RootFso()->ChildrenEx();
        auto research = top->FindResearchFolder()->MetaData();
        research->Notes = "mine";
        auto trash = top->FindTrashBin()->MetaData();
        trash->PageDescription = "All trashed files will be placed here.";
        ASSERT_TRUE(TAppUtils::SaveFileMetadata(*p.ctx, p.prj, p.P("Research"), research.get(), "Notes", false, false,
                                                false, nullptr));
        ASSERT_TRUE(TAppUtils::SaveFileMetadata(*p.ctx, p.prj, p.P("Trash"), trash.get(), "PageDescription", false,
                                                false, false, nullptr));
        // Only the folder template is missing: only it is made, second among the Templates children.
        p.Doc("Templates/New Document.docx");
    }
    TWorkSpaceContext ws(p.prj, p.ctx->ProjectDbMgr.get());
    auto root = ws.RootFso();
    TFileSysObjEx* templates = root->ChildrenEx()->FindDocTemplatesFolder();
    p.Doc("Templates/other.docx");
    // The children are emptied and loaded again after the last file was written, so the node lists
    // both documents before the upgrade decides where the new folder goes.
    templates->ChildrenEx()->Clear();
    TFolderMgr::LoadFolderContent(p.prj, p.P("Templates"), false, templates, false, QString(), root->MetadataProvider(),
                                  {}, {});
    TAppUtils::UpgradeProjectAfterOpen(*p.ctx, ws, p.prj, root.get());
    EXPECT_TRUE(QDir(p.P("Templates/New Folder")).exists());
    ASSERT_GE(templates->ChildrenEx()->Count(), 3);
    // Expected order: New Document.docx, New Folder, then the other file. The missing template
    // goes to its standard position and is not just appended.
    EXPECT_EQ(templates->ChildrenEx()->Items(1)->NameWithExt(), "New Folder");

    TSQLFileMeta stored;
    ASSERT_TRUE(p.Stored(p.P("Research"), stored));
    EXPECT_EQ(stored.Notes, "mine");
    ASSERT_TRUE(p.Stored(p.P("Trash"), stored));
    EXPECT_EQ(stored.Notes, "All trashed files will be placed here.");
    // The old default text was moved, not copied: the notes have it and the synopsis is empty.
    EXPECT_EQ(stored.PageDescription, "");
    ASSERT_TRUE(p.Stored(p.P("Writings"), stored));
    // Writings had neither notes nor a synopsis, so it gets the default text for its kind of
    // folder.
    EXPECT_TRUE(stored.Notes.startsWith("Structure and draft your writings"));
    ASSERT_TRUE(p.Stored(p.P("Theme"), stored));
    EXPECT_FALSE(stored.Notes.isEmpty());

    // A fresh project gets both templates, the document first.
    Project q;
    q.Folder("Templates");
    TWorkSpaceContext ws2(q.prj, q.ctx->ProjectDbMgr.get());
    TAppUtils::EnsureAllDefaultTemplatesExist(*q.ctx, ws2, q.prj);
    TFileSysObjEx* t2 = ws2.RootFso()->ChildrenEx()->FindDocTemplatesFolder();
    ASSERT_EQ(t2->ChildrenEx()->Count(), 2);
    EXPECT_EQ(t2->ChildrenEx()->Items(0)->NameWithExt(), "New Document.docx");
    EXPECT_TRUE(t2->ChildrenEx()->Items(0)->IsDefaultFileTemplate());
    EXPECT_TRUE(t2->ChildrenEx()->Items(1)->IsDefaultFolderTemplate());
    // These calls return the node they create, so null means that nothing was made. The child
    // count after them confirms it.
    EXPECT_EQ(TAppUtils::EnsureDefaultDocumentFileTemplateExists(*q.ctx, ws2, q.prj, t2), nullptr) << "it exists";
    EXPECT_EQ(TAppUtils::EnsureDefaultFolderTemplateExists(*q.ctx, ws2, q.prj, t2), nullptr) << "it exists";
    EXPECT_EQ(t2->ChildrenEx()->Count(), 2);

    // A path that would be too long is refused before anything is made.
    QStringList shown;
    {
        auto host = std::make_shared<QuireTest::TTestAppHost<>>();
        // The host records each message and answers no. It is installed for this block only, so
        // the refusal can be observed without a real dialog.
        host->OnPrompt = [&](TPromptKind, const QString& t) {
            shown << t;
            return false;
        };
        QzAppHost::TScopedHost installed(host);
        // The name is sized from the project's path: the project, one separator and the row of d's
        // give 235 characters. Adding "/abcde.docx" makes 246, which has to be refused although
        // the folder itself could be created.
        const QString deep = q.Folder(QString(235 - q.prj.size() - 1, 'd'));
        EXPECT_FALSE(TAppUtils::CreateNewEmptyMainDocument(*q.ctx, ws2, deep, ".docx", "abcde"));
    }
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Couldn't create new file"));
    // An extension without a document service is an error in the call and raises an exception,
    // unlike the long path, which is reported to the user.
    EXPECT_THROW(TAppUtils::CreateNewEmptyMainDocument(*q.ctx, ws2, q.prj, ".xyz", "n"), EAppBaseException);
}

// Covers the star, the collection of documents for processing, the word count box and the check
// for outside changes, all on one small project.
TEST(AppUtils, StarCountsAndContentCollection)
{
    Project p;
    p.Folder("Trash/inside");
    p.Folder("Theme/t");
    const QString a = p.Doc("Writings/a.docx");
    p.Doc("Writings/F/Default.docx");
    p.Doc("Writings/F/b.docx");
    p.Folder("Writings/G");
    TWorkSpaceContext ws(p.prj, p.ctx->ProjectDbMgr.get());
    auto root = ws.RootFso();
    TFileSysObjEx* doc = root->FindByPath(a, true);
    ASSERT_TRUE(doc);

    Counter<TEventFileMetadataModified> ev(*p.ctx);
    // The start value is read, not assumed. Two toggles must lead back to it, and each is checked
    // in the database.
    const bool before = doc->MetaData()->IsStarred;
    EXPECT_TRUE(TAppUtils::ToggleStar(nullptr, p.prj, doc, *p.ctx));
    TSQLFileMeta stored;
    ASSERT_TRUE(p.Stored(a, stored));
    EXPECT_EQ(stored.IsStarred, !before);
    EXPECT_TRUE(TAppUtils::ToggleStar(nullptr, p.prj, doc, *p.ctx));
    ASSERT_TRUE(p.Stored(a, stored));
    EXPECT_EQ(stored.IsStarred, before);
    EXPECT_EQ(ev.n, 2);
    // A toggle saves and announces its own field and nothing else.
    EXPECT_EQ(ev.fields, "IsStarred");

    // Everything but Trash and Theme; the site root itself is left out, its children are not.
    TFileSysObjExList all(false);
    TAppUtils::AddAllDocumentsForContentProcessing(all, *root->ChildrenEx());
    QStringList names;
    for (int i = 0; i < all.Count(); ++i)
        names << QzFileUtils::CutBaseFolder(all.Items(i)->FullPath(), p.prj);
    // Sorted so that the comparison does not depend on the order of the tree. Capitals sort before
    // small letters, which is why F and G come before a.docx.
    names.sort();
    // The default document of F is not listed by itself: the folder stands for it, and listing
    // both would process the same text twice.
    EXPECT_EQ(names, QStringList({"Writings/F", "Writings/F/b.docx", "Writings/G", "Writings/a.docx"}));

    // Count boxes: below, equal and zero targets, and the editing form.
    auto row = doc->MetaData();
    struct Case
    {
        int words, target;
        bool editing;
        QString text;
        TAppUtils::TBoxColor color;
    };
    // Below the target (1500 of 2000) the box is red; a reached target and a target of zero keep
    // the normal colour. In editing form the text is the bare target, "2000" without a thousands
    // separator, so that it can be typed over.
    const Case cases[] = {
        {1500, 2000, false, QzStrUtils::FormatThousands(1500) + " of " + QzStrUtils::FormatThousands(2000),
         TAppUtils::TBoxColor::Red},
        {2000, 2000, false, QzStrUtils::FormatThousands(2000) + " of " + QzStrUtils::FormatThousands(2000),
         TAppUtils::TBoxColor::WindowText},
        {12, 0, false, "12 of 0", TAppUtils::TBoxColor::WindowText},
        {1500, 2000, true, "2000", TAppUtils::TBoxColor::WindowText},
    };
    for (const Case& c : cases) {
        // The row is the object the node itself holds, so the new numbers count at once and no
        // save is needed before asking for the text.
        row->WordCount = c.words;
        row->TargetWordCount = c.target;
        TAppUtils::TBoxColor color;
        QString hint;
        EXPECT_EQ(TAppUtils::GetWordCountBoxDisplayText(doc, color, hint, c.editing), c.text);
        EXPECT_EQ(color, c.color);
        EXPECT_EQ(hint, c.editing ? "Edit Target Word Count" : "Word Count vs. Target Word Count");
    }
    // A document can have a target, and so can a folder with a default document. G has no default
    // document, so there is no text to count.
    EXPECT_TRUE(TAppUtils::CanEditTargetWordsChars(doc, false));
    EXPECT_TRUE(TAppUtils::CanEditTargetWordsChars(root->FindByPath(p.P("Writings/F"), true), false));
    EXPECT_FALSE(TAppUtils::CanEditTargetWordsChars(root->FindByPath(p.P("Writings/G"), true), false));

    // Changed behind the program's back: no row means changed; a row as fresh as the file does not.
    EXPECT_TRUE(TAppUtils::IsFileModififiedByExternalApp(p.prj, p.P("Writings/none.docx"), *p.ctx));
    row->FileModTimeUtc = QzFileUtils::GetFileModificationTimeUtc(a);
    EXPECT_FALSE(TAppUtils::IsFileModififiedByExternalApp(p.prj, a, *p.ctx));
    // Ten seconds older than the file on disk, so the file counts as changed since the row was
    // last brought up to date.
    row->FileModTimeUtc = row->FileModTimeUtc.addSecs(-10);
    EXPECT_TRUE(TAppUtils::IsFileModififiedByExternalApp(p.prj, a, *p.ctx));
}

// Runs the conversion over a list with one node for each rule and then reads the documents back
// from disk.
TEST(AppUtils, SynopsisBecomesTheContentOfEmptyDocuments)
{
    StandardDocTypes types;
    Project p;
    const QString a = p.Doc("Writings/a.docx");
    const QString b = p.Doc("Writings/b.docx");
    const QString def = p.Doc("Writings/F/Default.docx");
    const QString t = p.Doc("Trash/t.docx");
    const IDocTypeServicePtr docx = TDocTypeServiceProvider::GetInst().GetDocTypeService(".docx");
    // Document b gets text before the run; it is the one whose synopsis must not be used.
    ASSERT_TRUE(docx->SetDocContentAsPlainText(b, "Already written.", false));
    TWorkSpaceContext ws(p.prj, p.ctx->ProjectDbMgr.get());
    auto root = ws.RootFso();
    TFileSysObjExList list(false);
    for (const char* rel : {"Writings/a.docx", "Writings/b.docx", "Writings/F", "Trash", "Trash/t.docx"}) {
        TFileSysObjEx* node = root->FindByPath(p.P(rel), true);
        ASSERT_TRUE(node) << rel;
        // Every listed node gets a synopsis that contains its own path, so the text found in a
        // document shows which node it came from. The synopses are set on the rows in memory and
        // are not saved here.
        node->MetaData()->PageDescription = QString("Synopsis of ") + rel;
        list.Add(node);
    }
    QStringList toasts, lines;
    Counter<TEventAfterSynopsisToContentProcess> after(*p.ctx);
    Counter<TEventEnsureFileIsNotLocked> released(*p.ctx);
    {
        auto host = std::make_shared<QuireTest::TTestAppHost<>>();
        // The closing message is caught here, so that the number it reports can be compared.
        host->OnToast = [&](const QString& text, TNotificationType, int) { toasts << text; };
        QzAppHost::TScopedHost installed(host);
        TAppUtils::ConvertSynopsisToDocContent(*p.ctx, ws, list, [&](const QString& line) { lines << line; });
    }

    // An empty document takes the synopsis, a written one keeps its text, a folder writes into its
    // default document; the Trash folder is skipped but a document listed from inside it is not.
    auto text = [&](const QString& path) { return docx->ExtractText(path, QString()).trimmed(); };
    EXPECT_EQ(text(a), "Synopsis of Writings/a.docx");
    EXPECT_EQ(text(b), "Already written.");
    EXPECT_EQ(text(def), "Synopsis of Writings/F");
    EXPECT_EQ(text(t), "Synopsis of Trash/t.docx");
    // Five nodes are listed, but b already has text and the Trash folder is skipped, which leaves
    // a.docx, the default document of F and t.docx.
    EXPECT_EQ(toasts, QStringList({"Files processed: 3"}));
    EXPECT_EQ(after.n, 1);
    EXPECT_EQ(released.n, list.Count()) << "every listed node was released first";
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.first(), "Ensure all documents are closed...");
    // The progress counts against the whole list, skipped nodes included, so the total is 5 and
    // not the 3 that are finally processed.
    EXPECT_EQ(lines[1], "1 of 5: a.docx");
    EXPECT_TRUE(lines.last().isEmpty()) << "the progress line is taken away at the end";

    TFileSysObjExList none(false);
    TAppUtils::ConvertSynopsisToDocContent(*p.ctx, ws, none);
    // An empty list ends without the closing event. This call also passes no progress function,
    // which is allowed.
    EXPECT_EQ(after.n, 1);
}

// The path of a deferred document: it is listed, taken into a portion, read by a worker and
// applied on the calling thread. The order matters, because the cached rows may change only in the
// last step.
TEST(AppUtils, DeferredDocumentsAreReadAndStoredOffTheUiThreadAndReachTheCachedRowsWhenApplied)
{
    StandardDocTypes types;
    Project p;
    p.ctx->DocTypeSvcCacher = std::make_shared<TDocTypeServiceCacher>();
    const IDocTypeServicePtr docx = TDocTypeServiceProvider::GetInst().GetDocTypeService(".docx");
    // An ASSERT that fails in here ends this lambda only; the test itself goes on.
    const auto write = [&](const char* rel, const char* text) {
        p.Doc(rel);
        ASSERT_TRUE(docx->SetDocContentAsPlainText(p.P(rel), text, false)) << rel;
    };
    write("Writings/a.docx", "One two three.");
    write("Writings/b.docx", "Four five six seven.");
    write("Writings/Part/c.docx", "Eight nine.");
    TWorkSpaceContext ws(p.prj, p.ctx->ProjectDbMgr.get());
    auto root = ws.RootFso();
    ASSERT_TRUE(root);
    const auto data = p.ctx->ProjectDbMgr->GetCachedProjectData(p.prj, true);
    QStringList deferred;
    // With a list passed as the last argument the walk does not read the documents; it writes
    // their paths there for later.
    TAppUtils::EnsureAllDocsAreIndexed(p.prj, data.get(), *p.ctx, &ws, root.get(), nullptr, false, {}, &deferred);
    ASSERT_EQ(deferred.size(), 3);
    // Returns the row the node holds, or null for an unknown path. It captures root by reference,
    // so after root is assigned again below it looks in the new tree.
    const auto rowOf = [&](const char* rel) {
        TFileSysObjEx* node = root->FindByPath(p.P(rel), true);
        return node ? node->MetaData() : nullptr;
    };
    const auto a = rowOf("Writings/a.docx");
    const auto b = rowOf("Writings/b.docx");
    const auto c = rowOf("Writings/Part/c.docx");
    ASSERT_TRUE(a && b && c);

    // Up to ten documents may be taken, so all three go into the portion and leave the waiting
    // list empty.
    const std::shared_ptr<TDeferredDocsPortion> portion = TAppUtils::TakeDeferredDocs(*p.ctx, p.prj, deferred, 10);
    ASSERT_TRUE(portion);
    EXPECT_EQ(TAppUtils::DeferredDocsCount(*portion), 3);
    EXPECT_TRUE(deferred.isEmpty());
    // The writer types a synopsis of b while its document is on its way to be read.
    b->PageDescription = "Typed meanwhile";
    ASSERT_TRUE(TAppUtils::SaveFileMetadata(*p.ctx, p.prj, p.P("Writings/b.docx"), b.get(), "PageDescription", false,
                                            false, true, nullptr));
    // A real second thread does the reading. Joining it at once keeps the test repeatable, since
    // the checks below start only when the worker has finished.
    std::thread worker([&portion] { TAppUtils::ReadDeferredDocs(*portion); });
    worker.join();

    // Stored by the worker; the cached rows, which the UI thread reads without a lock, untouched.
    TSQLFileMeta stored;
    ASSERT_TRUE(p.Stored(p.P("Writings/a.docx"), stored));
    EXPECT_EQ(stored.WordCount, 3);
    // The database already says 3 words, but the cached row still has its old 0. The difference
    // shows that the worker did not touch it.
    EXPECT_EQ(a->WordCount, 0);
    EXPECT_TRUE(a->PageDescription.isEmpty());

    // The result is the number of documents applied. The list is passed along because documents
    // the worker did not reach are put back into it.
    EXPECT_EQ(TAppUtils::ApplyDeferredDocs(*portion, deferred), 3);
    EXPECT_TRUE(deferred.isEmpty());
    EXPECT_EQ(a->WordCount, 3);
    EXPECT_EQ(a->PageDescription, "One two three.");
    EXPECT_EQ(c->WordCount, 2);
    // The reading still supplies the word count of b; only its synopsis is held back in favour of
    // the typed one.
    EXPECT_EQ(b->WordCount, 4);
    // The writer's synopsis wins, in the cached row and on disk.
    EXPECT_EQ(b->PageDescription, "Typed meanwhile");
    EXPECT_FALSE(b->SynopsisWasAutoExtracted);
    ASSERT_TRUE(p.Stored(p.P("Writings/b.docx"), stored));
    EXPECT_EQ(stored.PageDescription, "Typed meanwhile");
    EXPECT_FALSE(stored.SynopsisWasAutoExtracted);
    EXPECT_EQ(stored.WordCount, 4);

    // Asked to stop (the tab closes): the documents it did not come to go back to the list's front.
    write("Writings/d.docx", "Ten.");
    write("Writings/e.docx", "Eleven twelve.");
    ws.LoadProjectRootFSO(true, true, true);
    // Reloading builds a tree that knows the two new files, so the root has to be fetched again.
    root = ws.RootFso();
    ASSERT_TRUE(root);
    deferred.clear();
    TAppUtils::EnsureAllDocsAreIndexed(p.prj, data.get(), *p.ctx, &ws, root.get(), nullptr, false, {}, &deferred);
    // Only the new documents are listed. The first three were read and stored above and have not
    // changed since.
    ASSERT_EQ(deferred, QStringList({p.P("Writings/d.docx"), p.P("Writings/e.docx")}));
    const auto second = TAppUtils::TakeDeferredDocs(*p.ctx, p.prj, deferred, 10);
    ASSERT_TRUE(second);
    // Added while the portion is out. Documents handed back have to go in front of it, because
    // they were waiting first.
    deferred << p.P("Writings/queued later.docx");
    // The stop function says yes from the start, yet one document is read: d is finished and e is
    // returned. So a portion makes progress even when it is stopped at once.
    TAppUtils::ReadDeferredDocs(*second, [] { return true; });
    EXPECT_EQ(TAppUtils::ApplyDeferredDocs(*second, deferred), 1);
    EXPECT_EQ(deferred, QStringList({p.P("Writings/e.docx"), p.P("Writings/queued later.docx")}));
    EXPECT_EQ(rowOf("Writings/d.docx")->WordCount, 1);
    EXPECT_EQ(rowOf("Writings/e.docx")->WordCount, 0);
}

// Compares two ways to copy the tree for the walk: in one go and in small portions with changes in
// between. The result of the whole copy is the yardstick for the others.
TEST(AppUtils, TheOpensWalkCopiedAPortionAtATimeFindsWhatTheWholeCopyFindsAndPassesOverFoldersGoneMeanwhile)
{
    StandardDocTypes types;
    Project p;
    p.ctx->DocTypeSvcCacher = std::make_shared<TDocTypeServiceCacher>();
    // Enough documents for several portions (a portion asks the clock every few hundred entries).
    const QStringList parts{"Part A", "Part B", "Part C", "Part D"};
    for (const QString& part : parts)
        for (int i = 0; i < 100; ++i)
            p.Doc(QStringLiteral("Writings/%1/%2.docx").arg(part).arg(i));
    TWorkSpaceContext ws(p.prj, p.ctx->ProjectDbMgr.get());
    const auto data = p.ctx->ProjectDbMgr->GetCachedProjectData(p.prj, true);
    // The documents the walk lists to be read, its copy taken whole or a portion at a time (with
    // `between` run after each portion but the last); the number of portions in `portions`.
    const auto listed = [&](int budgetMs, const std::function<void()>& between = {}, int* portions = nullptr) {
        // The tree is loaded afresh for each run, so a folder taken out of the tree in one run is
        // back in the next; its files on disk are not touched.
        ws.LoadProjectRootFSO(true, true, true);
        const auto root = ws.RootFso();
        std::shared_ptr<TOpenWalk> walk;
        int n = 0;
        // A negative budget is this lambda's own sign for the copy in one go, which counts as one
        // portion.
        if (budgetMs < 0) {
            walk = TAppUtils::TakeOpenWalk(p.prj, data.get(), root.get());
            n = 1;
        } else {
            walk = TAppUtils::StartOpenWalk(p.prj, data.get(), root.get());
            // The call returns true when the copy is complete. The root is asked for anew each
            // time, and the limit of 10000 turns a copy that never ends into a failed test instead
            // of a hang.
            while (++n < 10000 && !TAppUtils::TakeOpenWalkPortion(*walk, ws.RootFso().get(), budgetMs))
                if (between)
                    between();
        }
        if (portions)
            *portions = n;
        // Running works on the finished copy; applying then brings the result back to the
        // project's data and lists the documents still to be read.
        TAppUtils::RunOpenWalk(*walk, *p.ctx);
        QStringList deferred;
        EXPECT_TRUE(TAppUtils::ApplyOpenWalk(*walk, *p.ctx, data.get(), deferred, ws.RootFso().get()));
        return deferred;
    };
    // The documents are listed but not read in any run, so they remain unread and each later run
    // could list the same 400 again (4 parts of 100).
    const QStringList whole = listed(-1);
    ASSERT_EQ(whole.size(), 400);
    EXPECT_TRUE(whole.contains(p.P("Writings/Part D/99.docx")));

    int portions = 0;
    // A budget of zero makes the copy stop as early as it can. The result must be equal to the
    // whole copy in content and order, and the next line makes sure that the copy really was
    // split.
    EXPECT_EQ(listed(0, {}, &portions), whole);
    EXPECT_GT(portions, 1);

    // A folder not yet copied leaves the tree between two portions (the watcher told of its
    // removal): its documents are not walked, the others are, in the same order.
    bool removed = false;
    const QStringList withoutD = listed(0, [&] {
        // The function runs after each unfinished portion, but the folder can be taken out only
        // once; a second search for it would find nothing.
        if (removed)
            return;
        removed = true;
        TFileSysObjEx* d = ws.RootFso()->FindByPath(p.P("Writings/Part D"), true);
        ASSERT_NE(d, nullptr);
        // Only the node leaves the tree. The copy must notice this when it gets to Part D, because
        // it goes by the tree and not by the disk.
        d->ParentEx()->ChildrenEx()->Remove(d);
    });
    QStringList expected = whole;
    // Derived from the full list by dropping the paths below Part D, which leaves the 300 others
    // in their original order.
    expected.removeIf([&](const QString& path) { return path.startsWith(p.P("Writings/Part D/")); });
    EXPECT_EQ(withoutD, expected);

    // The folder the copy is inside of goes: the copy ends there, with what it had taken.
    removed = false;
    const QStringList cut = listed(0, [&] {
        if (removed)
            return;
        removed = true;
        TFileSysObjEx* writings = ws.RootFso()->FindByPath(p.P("Writings"), true);
        ASSERT_NE(writings, nullptr);
        // The copy has taken its first portion by now and stands somewhere below Writings, so
        // removing that node takes away the ground it would continue on.
        writings->ParentEx()->ChildrenEx()->Remove(writings);
    });
    EXPECT_FALSE(cut.isEmpty());
    EXPECT_LT(cut.size(), whole.size());
    // What was copied before the removal is kept as it was: the list must be a true beginning of
    // the whole one, neither reordered nor with gaps.
    EXPECT_EQ(cut, whole.mid(0, cut.size()));
}

// Indexes documents that no one has opened yet, then checks that a synopsis typed by the writer
// outlives a forced second reading.
TEST(AppUtils, TheIndexingPassCountsCopiedDocumentsAndATypedSynopsisSurvivesIt)
{
    StandardDocTypes types;
    Project p;
    p.ctx->DocTypeSvcCacher = std::make_shared<TDocTypeServiceCacher>();
    const IDocTypeServicePtr docx = TDocTypeServiceProvider::GetInst().GetDocTypeService(".docx");
    // Documents copied in before the project first opens: nothing has read them yet.
    struct Doc
    {
        const char* Rel;
        const char* Text;
        int Words;
    };
    // The last text has four words because "part's" counts as one. It belongs to a default
    // document, so its numbers are looked for in the row of Writings/Part.
    const Doc docs[] = {{"Writings/a.docx", "One two three four five.", 5},
                        {"Writings/Part/b.docx", "Six seven eight.", 3},
                        {"Writings/Part/Default.docx", "The part's own page.", 4}};
    for (const Doc& d : docs) {
        p.Doc(d.Rel);
        ASSERT_TRUE(docx->SetDocContentAsPlainText(p.P(d.Rel), d.Text, false)) << d.Rel;
    }
    TWorkSpaceContext ws(p.prj, p.ctx->ProjectDbMgr.get());
    auto root = ws.RootFso();
    ASSERT_TRUE(root);
    const auto data = p.ctx->ProjectDbMgr->GetCachedProjectData(p.prj, true);
    // As the project tab opens it: the walk, then the documents a few at a time.
    QStringList deferred;
    TAppUtils::EnsureAllDocsAreIndexed(p.prj, data.get(), *p.ctx, &ws, root.get(), nullptr, false, {}, &deferred);
    EXPECT_EQ(deferred.size(), 3);
    // Works through the list in small steps until the call returns true. Ten rounds are the limit,
    // so a list that does not shrink fails the next check and cannot hang the test.
    for (int guard = 0; guard < 10 && !TAppUtils::IndexDeferredDocs(*p.ctx, p.prj, deferred, 1); ++guard) {}
    EXPECT_TRUE(deferred.isEmpty());
    for (const Doc& d : docs) {
        // A folder's default document fills the folder's row.
        const QString rel = QString::fromLatin1(d.Rel);
        const QString path = rel.endsWith("Default.docx") ? p.P("Writings/Part") : p.P(rel);
        TSQLFileMeta stored;
        ASSERT_TRUE(p.Stored(path, stored)) << d.Rel;
        EXPECT_EQ(stored.WordCount, d.Words) << d.Rel;
        EXPECT_GT(stored.CharCount, 0) << d.Rel;
        EXPECT_GT(stored.PageCount, 0) << d.Rel;
        // The texts are short enough to be taken over whole as the synopsis. The flag checked next
        // marks it as extracted, which is what allows a later reading to replace it.
        EXPECT_EQ(stored.PageDescription, QString::fromLatin1(d.Text)) << d.Rel;
        EXPECT_TRUE(stored.SynopsisWasAutoExtracted) << d.Rel;
    }

    // The writer types a synopsis (the pane, a card and the outline store it this way): the next
    // reading of the document, here the forced update of all metadata, keeps it.
    TFileSysObjEx* a = root->FindByPath(p.P("Writings/a.docx"), true);
    ASSERT_TRUE(a);
    const auto row = a->MetaData();
    row->PageDescription = "My own summary";
    ASSERT_TRUE(TAppUtils::SaveFileMetadata(*p.ctx, p.prj, a->FullPath(), row.get(), "PageDescription", false, false,
                                            true, nullptr));
    // Saving the typed synopsis clears the mark on the caller's row as well, and that is what
    // protects the text from the next reading.
    EXPECT_FALSE(row->SynopsisWasAutoExtracted);
    // No list is passed this time and the update is forced, so the documents are read again within
    // this call.
    TAppUtils::EnsureAllDocsAreIndexed(p.prj, data.get(), *p.ctx, &ws, root.get(), nullptr, true);
    TSQLFileMeta stored;
    ASSERT_TRUE(p.Stored(a->FullPath(), stored));
    EXPECT_EQ(stored.PageDescription, "My own summary");
    EXPECT_FALSE(stored.SynopsisWasAutoExtracted);
    // The word count is there after the second reading too: only the synopsis is protected, not
    // the whole row.
    EXPECT_EQ(stored.WordCount, 5);
}

// Two objects hold the same record: one in the cache and a separate copy. A save made through the
// copy has to reach the cached object too.
TEST(AppUtils, ATypedSynopsisReachesEveryHeldCopyOfItsRow)
{
    // The pane edits the row its tree node holds; the reading after a save works on the cached
    // row. When they are two copies, the reading must still see the synopsis as typed, however
    // often the writer types.
    Project p;
    const QString doc = p.Doc(QStringLiteral("Writings/a.docx"));
    const auto cached = p.Row(doc);
    // A valid ID shows that the row is really stored; otherwise the copy read below would have
    // nothing to come from.
    ASSERT_TRUE(cached && cached->HasValidId());
    cached->PageDescription = QStringLiteral("Opening words of the text");
    cached->SynopsisWasAutoExtracted = true;
    p.Save(cached, doc);
    // Read from the database into a new object, so changes to it do not show in the cached row by
    // themselves.
    auto held = std::make_shared<TSQLFileMeta>();
    ASSERT_TRUE(p.Stored(doc, *held));
    held->SynopsisWasAutoExtracted = false; // out of step: an earlier typed store cleared it here
    // Two rounds, because after the first one the mark is already cleared on both copies. The
    // second proves that the text still gets through when the mark no longer changes.
    for (const char* typed : {"My own summary", "My own summary, longer"}) {
        held->PageDescription = QString::fromLatin1(typed);
        ASSERT_TRUE(TAppUtils::SaveFileMetadata(*p.ctx, p.prj, doc, held.get(), "PageDescription", false, false, true,
                                                nullptr));
        TSQLFileMeta stored;
        ASSERT_TRUE(p.Stored(doc, stored));
        EXPECT_EQ(stored.PageDescription, QString::fromLatin1(typed));
        EXPECT_FALSE(stored.SynopsisWasAutoExtracted) << typed;
        // The save was given the held copy, so the cached row can have this text only if the save
        // passed it on.
        EXPECT_EQ(cached->PageDescription, QString::fromLatin1(typed));
        EXPECT_FALSE(cached->SynopsisWasAutoExtracted) << typed;
    }
}

// Goes through the outcomes in order: no default template installed, the wrong extension, a real
// copy, and a project that already has its file.
TEST(AppUtils, StyleTemplateIsCopiedOnlyWhenMissing)
{
    Project p;
    TStyleApp app(*p.ctx->GlobalEventBus, *p.ctx->ThreadPool);
    TMetadataDbMgr& mgr = *p.ctx->MetadataDbMgr;
    const QString dest = p.P("Global-Styles.dotx");
    // Turns an exception into its text so that the message can be compared; an empty string means
    // that the call did not throw.
    auto message = [&](const QString& target) {
        try {
            TAppUtils::EnsureProjectStyleTemplateFileExist(app, mgr, p.prj, target, 3);
        } catch (const EAppBaseException& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    // Nothing has been written to this path yet, so the first call has no source to copy from and
    // must say so.
    app.Default = p.dir.file("install/DefaultGlobalStyles.dotx");
    EXPECT_EQ(message(dest),
              "Default document style template file does NOT exist: \r\n" + app.Default
                  + "\r\n\r\nYou might need to re-install the program.");
    ASSERT_TRUE(TBaseAppImpl::InstallDefaultStyleTemplate(app.Default));
    // The template is .dotx and the target .docx. The mismatch is found before copying, so no file
    // with the wrong extension is left behind.
    EXPECT_EQ(message(p.P("Global-Styles.docx")), "Document style template file ext. must be the same: .dotx vs .docx");
    EXPECT_FALSE(QFile::exists(p.P("Global-Styles.docx")));

    // Copied, left out of publishing, and placed where the caller asked.
    ASSERT_TRUE(TAppUtils::EnsureProjectStyleTemplateFileExist(app, mgr, p.prj, dest, 3));
    QFile copied(dest), original(app.Default);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), original.readAll());
    // The 3 passed to the call ends up as the display order in the row.
    EXPECT_EQ(p.Row(dest)->DisplayOrder, 3);
    TSQLFileMeta stored;
    ASSERT_TRUE(p.Stored(dest, stored));
    EXPECT_FALSE(stored.IncludedInPublishing);

    // A project that has the file keeps it as it is.
    p.dir.write("Global-Styles.dotx", "mine");
    // The result is false because nothing was copied. The content "mine" must survive, as it
    // differs from the template.
    EXPECT_FALSE(TAppUtils::EnsureProjectStyleTemplateFileExist(app, mgr, p.prj, dest, 0));
    QFile mine(dest);
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), QByteArray("mine"));
}

// Copies a folder and a document and checks that the rows are duplicated with the files, while the
// originals keep theirs.
TEST(AppUtils, CopyTakesFilesAndMetadataAlong)
{
    Project p;
    p.Folder("Trash");
    const QString one = p.Doc("Writings/A/one.docx");
    p.Doc("Writings/B/x.docx");
    TWorkSpaceContext ws(p.prj, p.ctx->ProjectDbMgr.get());
    auto root = ws.RootFso();
    TFileSysObjEx* nodeA = root->FindByPath(p.P("Writings/A"), true);
    TFileSysObjEx* nodeB = root->FindByPath(p.P("Writings/B"), true);
    TFileSysObjEx* oneNode = root->FindByPath(one, true);
    ASSERT_TRUE(nodeA && nodeB && oneNode);
    nodeA->MetaData()->StatusId = 5;
    ASSERT_TRUE(TAppUtils::SaveFileMetadata(*p.ctx, p.prj, nodeA->FullPath(), nodeA->MetaData().get(), "StatusId",
                                            false, false, false, nullptr));
    oneNode->MetaData()->PageDescription = "the synopsis";
    ASSERT_TRUE(TAppUtils::SaveFileMetadata(*p.ctx, p.prj, one, oneNode->MetaData().get(), "PageDescription", false,
                                            false, false, nullptr));

    // A folder with its document, into another folder as its first child.
    TFileSysObjEx* copy = TAppUtils::CopyFileSysObj(*p.ctx, ws, nodeA, nodeB, 0);
    // The result is the node of the copy, already placed in the tree with its children, so it can
    // be used without loading the tree again.
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->FullPath(), p.P("Writings/B/A"));
    EXPECT_EQ(nodeB->ChildrenEx()->IndexOf(copy), 0);
    EXPECT_TRUE(copy->FindByPath(p.P("Writings/B/A/one.docx"), false));
    EXPECT_TRUE(QFile::exists(p.P("Writings/B/A/one.docx")));
    TSQLFileMeta stored;
    ASSERT_TRUE(p.Stored(p.P("Writings/B/A"), stored));
    EXPECT_EQ(stored.StatusId, 5);
    ASSERT_TRUE(p.Stored(p.P("Writings/B/A/one.docx"), stored));
    EXPECT_EQ(stored.PageDescription, "the synopsis");
    // The copy was put in at position 0, so x.docx moves from first place to 1 and its row is
    // written accordingly.
    ASSERT_TRUE(p.Stored(p.P("Writings/B/x.docx"), stored));
    EXPECT_EQ(stored.DisplayOrder, 1) << "the display orders of the target folder follow";

    // A document copied beside itself takes the next free name; the original keeps its row.
    TFileSysObjEx* twin = TAppUtils::CopyFileSysObj(*p.ctx, ws, oneNode, nodeA, -1);
    ASSERT_TRUE(twin);
    // The target is the folder the document already lies in, so the name is taken and the copy
    // gets the suffix 02.
    EXPECT_EQ(twin->FullPath(), p.P("Writings/A/one02.docx"));
    ASSERT_TRUE(p.Stored(twin->FullPath(), stored));
    EXPECT_EQ(stored.PageDescription, "the synopsis");
    // Read again to show that the row was copied and not moved to the new name.
    ASSERT_TRUE(p.Stored(one, stored));
    EXPECT_EQ(stored.PageDescription, "the synopsis");

    // The special folders are not copied.
    EXPECT_FALSE(TAppUtils::CopyFileSysObj(*p.ctx, ws, root->ChildrenEx()->FindTrashBin(), nodeB, 0));
}

// Whether the tab is asked for depends on three things: a registered view for it, the stored
// result of the last check, and the force argument.
TEST(AppUtils, TheSettingsCheckTabIsAskedForWhenTheLastCheckFailedOrWhenForced)
{
    TParamManager store;
    // The context gets a pointer to the store, so the store is declared first and outlives it.
    TAppContext ctx(QSize(800, 600), &store);
    Counter<TEventNeedOpenDocInMainTabs> asked(ctx);
    {
        // Without a registered check view nothing is asked, forced or not.
        TDocTypeServiceProvider::FreeInst();
        EXPECT_FALSE(TAppUtils::SupportAppSettingsCheckForm(ctx));
        EXPECT_FALSE(TAppUtils::TryShowAppSettingsCheckTab(ctx, true, nullptr));
    }
    StandardDocTypes types;
    EXPECT_TRUE(TAppUtils::SupportAppSettingsCheckForm(ctx));
    // This is the name of the setting, not its value; the value is set to false and true in turn
    // below.
    const QString ok = QString::fromLatin1(AppConfigKeys::confLastSettingsCheckOK);
    ctx.Conf->SetParam(ok, false);
    EXPECT_TRUE(TAppUtils::TryShowAppSettingsCheckTab(ctx, false, nullptr));
    ctx.Conf->SetParam(ok, true);
    EXPECT_FALSE(TAppUtils::TryShowAppSettingsCheckTab(ctx, false, nullptr));
    EXPECT_TRUE(TAppUtils::TryShowAppSettingsCheckTab(ctx, true, nullptr));
    // Two requests in all: the one after the failed check and the forced one. The refused calls
    // must not have published anything.
    EXPECT_EQ(asked.n, 2);
    ctx.Shutdown(5000, 5);
}

// Replaces the desktop and the prompts by a host that records them, so the test can see which
// files would be opened elsewhere and which questions are asked.
TEST(AppUtils, OpeningWithTheDesktopAndTheOneDriveSwitch)
{
    StandardDocTypes types;
    QuireTest::TempDir dir;
    TParamManager store;
    TAppContext ctx(QSize(800, 600), &store);
    QStringList opened;
    bool handedOver = true;
    QStringList asked;
    bool answer = false;
    auto host = std::make_shared<QuireTest::TTestAppHost<>>();
    // The callbacks capture the variables by reference, so changing handedOver or answer later
    // changes how the same host replies.
    host->OnOpenUrl = [&](const QString& url) {
        opened << url;
        return handedOver;
    };
    host->OnPrompt = [&](TPromptKind, const QString& t) {
        asked << t;
        return answer;
    };
    QzAppHost::TScopedHost installed(host);

    // The kinds shown here (and anything that reads as text) stay; a missing file goes nowhere.
    const QByteArray zip("PK\x03\x04\0\0\0\0", 8);
    // The .odt starts with the signature of a zip archive and contains zero bytes, so it does not
    // read as text. Its length is given explicitly because the literal would otherwise end at the
    // first zero.
    const QString pdf = dir.write("a.pdf", "%PDF"), png = dir.write("b.png", "x"), odt = dir.write("c.odt", zip);
    const QString notes = dir.write("notes.md", "# Plot\n");
    for (const QString& own : {pdf, png, notes, dir.file("missing.odt")})
        EXPECT_FALSE(TAppUtils::TryOpenUnsupportedFileWithShell(dir.path(), own, ctx)) << qPrintable(own);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(TAppUtils::TryOpenUnsupportedFileWithShell(dir.path(), odt, ctx));
    EXPECT_EQ(opened.size(), 1);

    // A program asks first; No opens nothing. Scripts and launchers are text: they open here.
    const QString prog = dir.write("tool.bin",
                                   QByteArray("\x7f"
                                              "ELF\x02\x01\x01\0\0\0\0\0",
                                              12));
    // The file needs both the header and the right to be executed to look like a real program. The
    // header literal is split after \x7f because the E behind it would be read as another hex
    // digit.
    QFile::setPermissions(prog, QFile::permissions(prog) | QFileDevice::ExeOwner);
    const QString sh = dir.write("run.sh", "#!/bin/sh\n");
    // The script may be executed as well, so this right alone must not make a file count as a
    // program that asks first.
    QFile::setPermissions(sh, QFile::permissions(sh) | QFileDevice::ExeOwner);
    const QString launcher = dir.write("x.desktop", "[Desktop Entry]\n");
    opened.clear();
    EXPECT_FALSE(TAppUtils::TryOpenUnsupportedFileWithShell(dir.path(), prog, ctx));
    EXPECT_FALSE(TAppUtils::TryOpenUnsupportedFileWithShell(dir.path(), sh, ctx));
    EXPECT_FALSE(TAppUtils::TryOpenUnsupportedFileWithShell(dir.path(), launcher, ctx));
    // Three files were tried but one question was asked, for tool.bin. The script and the launcher
    // were left to the application without asking.
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(opened.isEmpty());
    answer = true;
    // The same file with the answer yes: it is handed to the desktop, once.
    EXPECT_TRUE(TAppUtils::TryOpenUnsupportedFileWithShell(dir.path(), prog, ctx));
    EXPECT_EQ(opened.size(), 1);
    // A desktop that cannot open the file is an error, not a quiet "done".
    handedOver = false;
    EXPECT_THROW(TAppUtils::TryOpenUnsupportedFileWithShell(dir.path(), odt, ctx), EAppBaseException);
    // The cast selects the overload that takes a tree node; a null node gives false and does not
    // raise the error above, even though the desktop still refuses.
    EXPECT_FALSE(TAppUtils::TryOpenUnsupportedFileWithShell(dir.path(), static_cast<TFileSysObjEx*>(nullptr), ctx));

    // These answers hold on a platform without a Windows registry: no key is found, so the switch
    // reads as off and setting it reports failure.
    EXPECT_TRUE(TAppUtils::FindOneDriveOfficeSyncIntegrationRegistryKey().isEmpty());
    EXPECT_FALSE(TAppUtils::IsOneDriveOfficeSyncIntegrationEnabled());
    EXPECT_FALSE(TAppUtils::SetOneDriveOfficeSyncIntegrationSwitch(false));
}
