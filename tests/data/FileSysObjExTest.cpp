/*
 * Checks a project's file tree together with the metadata rows behind its nodes, using a small
 * book of real files and databases on disk. TLoadedBook loads that book through a set of managers,
 * and its Node and Row turn a relative path into a tree node and its cached row. The tests then
 * change rows, files or the tree and compare what the nodes, the filters and the sort answer. Some
 * settings, such as the main document extension and the global styles name, are shared by the
 * whole process, so the tests that set them put them back.
 */
#include "ProjectTestFixture.h"
#include "data/project/AppFilterUtils.h"
#include "data/project/ProjectDb.h"
#include "data/QzDataHooks.h"
#include "foundation/QzAppHooks.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace ProjectTest;

namespace {

/// The opened Book with its tree loaded and sorted.
struct TLoadedBook : TBook
{
    TManagers M;
    std::shared_ptr<TFileSysObjEx> Root;
    // The load builds the tree inside the managers, and the second call then fetches its root.
    // Root is declared after M, so it is released before the managers are destroyed.
    TLoadedBook()
    {
        M.Projects.LoadRootFSOForProject(Prj, true, false, {}, true);
        Root = M.Projects.GetProjectRootFSO(Prj, false);
    }
    // Walks down from the root one name at a time. A missing part turns n into null, and the
    // remaining parts pass that null along, so an unknown path gives null.
    TFileSysObjEx* Node(const QString& rel)
    {
        TFileSysObjEx* n = Root.get();
        for (const QString& part : rel.split(u'/'))
            n = n ? n->FindChildByName(part) : nullptr;
        return n;
    }
    // Dereferences the node without a check, so it is meant for paths that are in the tree.
    std::shared_ptr<TSQLFileMeta> Row(const QString& rel) { return Node(rel)->MetaData(); }
};

} // namespace

TEST(TFileSysObjEx, TreeCarriesMetadataRowsAndSubtreeTotals)
{
    TLoadedBook b;
    ASSERT_NE(b.Root, nullptr);
    EXPECT_EQ(b.Root->MetaData(), nullptr); // the root has no row of its own
    b.Row(QStringLiteral("Writings/Ch1/s1.docx"))->WordCount = 100;
    b.Row(QStringLiteral("Writings/Ch1/s2.docx"))->WordCount = 20;
    b.Row(QStringLiteral("Writings/Ch1"))->WordCount = 3;
    b.Row(QStringLiteral("Writings/Ch1/s2.docx"))->PageCount = 2;
    // Ch1 adds its own row to those of its files: 3 + 100 + 20 = 123. Writings gives the same
    // figure because no other row below it has words.
    EXPECT_EQ(b.Node(QStringLiteral("Writings/Ch1"))->GetTotalWords(), 123);
    EXPECT_EQ(b.Node(QStringLiteral("Writings"))->GetTotalWords(), 123);
    EXPECT_EQ(b.Root->GetTotalPages(), 2);
    // Finding a node by its full path gives the project's node type.
    TFileSysObjEx* found = b.Root->FindByPath(b.Path(QStringLiteral("Writings/Ch1/s2.docx")), true);
    EXPECT_EQ(found, b.Node(QStringLiteral("Writings/Ch1/s2.docx")));
    // With false as the last argument, the search from the root does not give this file, which
    // lies three levels down.
    EXPECT_EQ(b.Root->FindByPath(b.Path(QStringLiteral("Writings/Ch1/s2.docx")), false), nullptr);
    // A node's row is the row of its path in the metadata cache.
    EXPECT_EQ(b.Row(QStringLiteral("Writings/a.docx")),
              b.M.Meta.GetCachedFileMetadata(b.Prj, b.Path(QStringLiteral("Writings/a.docx")), false, false));
}

TEST(TFileSysObjEx, MetadataTestsAndCounts)
{
    TLoadedBook b;
    struct Case
    {
        qint64 stored;
        qint64 asked;
        bool in;
    };
    const auto row = b.Row(QStringLiteral("Writings/a.docx"));
    TFileSysObjEx* node = b.Node(QStringLiteral("Writings/a.docx"));
    // An id of 0 or less counts as 1 when 1 is asked for, so a stored -3 matches 1. Other
    // questions need the exact id: asked for 0, a stored 0 matches but -3 does not, and a stored 5
    // answers to 5 and not to 1.
    for (const Case c : {Case{0, 1, true}, Case{-3, 1, true}, Case{0, 0, true}, Case{-3, 0, false}, Case{5, 5, true},
                         Case{5, 1, false}, Case{1, 1, true}}) {
        row->StatusId = c.stored;
        row->LabelId = c.stored;
        EXPECT_EQ(node->InStatus(c.asked), c.in) << c.stored << " " << c.asked;
        EXPECT_EQ(node->LabelIs(c.asked), c.in) << c.stored << " " << c.asked;
    }
    row->TryAddTag(7, QStringLiteral("seven"));
    row->IsStarred = true;
    row->BreakTypeToInsertBefore = TDocBreakType::dbtPageBreak;
    EXPECT_TRUE(node->ContainsTag(7));
    EXPECT_FALSE(node->ContainsTag(8));
    EXPECT_TRUE(node->IsStarred(true));
    EXPECT_TRUE(node->BreakTypeIs(TDocBreakType::dbtPageBreak));
    EXPECT_TRUE(node->IsCardBackground(QString(), true));
    row->CardBkImgName = QStringLiteral("Cork");
    EXPECT_FALSE(node->IsCardBackground(QStringLiteral("cork"), true)); // exact name
    EXPECT_TRUE(node->IsCardBackground(QStringLiteral("Cork"), false));

    // A node whose provider gives no row fails every test.
    TFileSysObjEx bare;
    // The path names a file that does have a row in the book, but this node was not loaded with
    // the project. A path alone brings no row, so the tests below give false and the word total is
    // 0.
    bare.SetFullPath(b.Path(QStringLiteral("Writings/a.docx")));
    EXPECT_FALSE(bare.InStatus(1));
    EXPECT_FALSE(bare.IsStarred(false));
    EXPECT_FALSE(bare.IsCardBackground(QString(), true));
    EXPECT_EQ(bare.GetTotalWords(), 0);

    // The folder and one of its files get status 3, so the deep search from Writings must find two
    // nodes. The row of a.docx was left at 5 by the loop above and stays out.
    b.Row(QStringLiteral("Writings/Ch1/s1.docx"))->StatusId = 3;
    b.Row(QStringLiteral("Writings/Ch1"))->StatusId = 3;
    TFileSysObjExList found(false);
    b.Node(QStringLiteral("Writings"))->FindChildrenByStatus(3, found, true);
    ASSERT_EQ(found.Count(), 2);
    EXPECT_EQ(found.Items(0)->NameWithExt(), QStringLiteral("Ch1")); // a child, then its subtree
    EXPECT_EQ(found.Items(1)->NameWithExt(), QStringLiteral("s1.docx"));
    // Asked of Ch1's own children, the count is 1: the folder's status is not part of it, just
    // that of s1.docx.
    EXPECT_EQ(b.Node(QStringLiteral("Writings/Ch1"))->ChildrenEx()->NumberOfFilesInStatus(3), 1);
    EXPECT_EQ(b.Node(QStringLiteral("Writings"))->ChildrenEx()->NumberOfFilesContainTag(7), 1);
    EXPECT_EQ(b.Node(QStringLiteral("Writings"))->ChildrenEx()->CountFilesByBreakType(TDocBreakType::dbtPageBreak), 1);
}

// The main document extension and the site root are project facts with one home: the tree, the
// publish run and the metadata keys read them there.
TEST(TFileSysObjEx, ProjectFactsComeFromOnePlace)
{
    EXPECT_EQ(QzDataHooks::MainDocFileExt(), QStringLiteral(".docx"));
    // Letter case does not matter, but the leading dot does: "docx" is refused.
    for (const char* ext : {".docx", ".DocX"})
        EXPECT_TRUE(QzDataHooks::IsMainDocFileExt(ext)) << ext;
    for (const char* ext : {"", ".doc", "docx"})
        EXPECT_FALSE(QzDataHooks::IsMainDocFileExt(ext)) << ext;
    // The extension is a process-wide setting, and the default document's name is built from it,
    // which gives "Default.odt" here. It has to go back to ".docx" below, since other tests look
    // for Default.docx.
    QzDataHooks::SetMainDocFileExt(QStringLiteral(".odt"));
    EXPECT_EQ(QzDataHooks::MainDocFileExt(), QStringLiteral(".odt"));
    EXPECT_TRUE(QzDataHooks::IsMainDocFileExt(QStringLiteral(".ODT")));
    EXPECT_FALSE(QzDataHooks::IsMainDocFileExt(QStringLiteral(".docx")));
    EXPECT_EQ(QzDataHooks::FolderDefaultDocName(), QStringLiteral("Default.odt"));
    QzDataHooks::SetMainDocFileExt(QStringLiteral(".docx"));
    // The doubled slash at the end of the project path must come out as a single one before the
    // folder name is added.
    EXPECT_EQ(QzDataHooks::GetProjectWebsiteRootFolder(QStringLiteral("/home/u/Book//")),
              QStringLiteral("/home/u/Book/") + QzDataHooks::SiteRootFolderName());
}

TEST(TFileSysObjEx, SpecialFoldersAndFiles)
{
    TBook book;
    // Both changes on disk come before the managers load the tree. The lower-case rename tests the
    // match by name, and the second Writings folder, inside Research, is a decoy that must not be
    // taken for the site root.
    QDir().rename(book.Path(QStringLiteral("Writings")), book.Path(QStringLiteral("writings")));
    QDir().mkpath(book.Path(QStringLiteral("Research/Writings")));
    // Static state that is read by name while the tree is examined. Once it is cleared at the end
    // of the test, FindGlobalStylesFile finds nothing, although the loaded tree has not changed.
    TFileSysObjEx::SetGlobalStylesDocName(QStringLiteral("Global-Styles.dotx"));
    TManagers m;
    m.Projects.LoadRootFSOForProject(book.Prj, true, false, {}, false);
    const auto root = m.Projects.GetProjectRootFSO(book.Prj, false);
    TFileSysObjExList* top = root->ChildrenEx();
    TFileSysObjEx* w = top->FindSiteRootFolder();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->NameWithExt(), QStringLiteral("writings")); // any case at the top level
    EXPECT_TRUE(w->IsSpecialFolder());
    TFileSysObjEx* research = top->FindResearchFolder();
    ASSERT_NE(research, nullptr);
    EXPECT_FALSE(research->IsSpecialFolder());
    EXPECT_FALSE(research->FindChildByName(QStringLiteral("Writings"))->IsSiteRootFolder()); // one level deeper
    EXPECT_TRUE(w->FindChildByName(QStringLiteral("Default.docx"))->IsSiteRootIndexFile());
    // The file name is not enough: the trash bin's Default.docx has the same name as the home
    // page, but its parent is not the site root.
    EXPECT_FALSE(top->FindTrashBin()->FindChildByName(QStringLiteral("Default.docx"))->IsSiteRootIndexFile());
    EXPECT_TRUE(top->FindGlobalStylesFile()->IsSpecialFile());
    TFileSysObjEx* templates = top->FindDocTemplatesFolder();
    EXPECT_TRUE(templates->FindChildByName(QStringLiteral("New Document.docx"))->IsDefaultFileTemplate());
    EXPECT_TRUE(templates->FindChildByName(QStringLiteral("New Folder"))->IsDefaultFolderTemplate());
    EXPECT_TRUE(templates->FindChildByName(QStringLiteral("New Folder"))
                    ->GetSpecialSysObjDescriptiveSynopsis()
                    .startsWith(QStringLiteral("✓This is the default new folder template.")));
    EXPECT_EQ(w->GetSpecialSysObjDescriptiveSynopsis(), QString());

    // Starts out non-empty so that the check after the first call proves that CanInsertChild
    // clears the message, even when it refuses.
    QString msg = QStringLiteral("x");
    EXPECT_FALSE(top->FindThemeRootFolder()->CanInsertChild(msg));
    EXPECT_TRUE(msg.isEmpty());
    EXPECT_FALSE(top->FindTrashBin()->CanInsertChild(msg));
    EXPECT_FALSE(top->FindTrashBin()->FindChildByName(QStringLiteral("t.docx"))->CanInsertChild(msg));
    EXPECT_TRUE(top->FindTrashBin()->FindChildByName(QStringLiteral("t.docx"))->IsUnderTrashBin());
    EXPECT_TRUE(w->CanInsertChild(msg));
    TFileSysObjEx::SetGlobalStylesDocName(QString());
    EXPECT_FALSE(top->FindGlobalStylesFile());
}

TEST(TFileSysObjEx, FolderWithDefaultDocumentAndSortOrder)
{
    TLoadedBook b;
    TFileSysObjEx* ch1 = b.Node(QStringLiteral("Writings/Ch1"));
    TFileSysObjEx* old = b.Node(QStringLiteral("Writings/Old"));
    // Ch1 holds a Default.docx and so acts as a document itself: it offers the document view, and
    // its content path is that of the file inside. Old has no such file and stays a plain folder.
    EXPECT_TRUE(ch1->IsFolderWithDefaultFile());
    EXPECT_TRUE(ch1->IsSimulatedFile());
    EXPECT_TRUE(ch1->GetSupportedFileViewModes().Contains(TFileViewMode::fvmDocContent));
    EXPECT_EQ(ch1->GetRealDocumentContentFilePath(), b.Path(QStringLiteral("Writings/Ch1/Default.docx")));
    EXPECT_FALSE(old->IsFolderWithDefaultFile());
    EXPECT_FALSE(old->GetSupportedFileViewModes().Contains(TFileViewMode::fvmDocContent));
    // The site root is an exception: it has a Default.docx too, but its content path remains the
    // folder.
    EXPECT_EQ(b.Node(QStringLiteral("Writings"))->GetRealDocumentContentFilePath(), b.Path(QStringLiteral("Writings")));
    // The answer is kept until a recheck.
    b.Dir.write(QStringLiteral("Book/Writings/Old/Default.docx"), "d");
    EXPECT_FALSE(old->IsFolderWithDefaultFile());
    EXPECT_TRUE(old->IsFolderWithDefaultFile(true));

    // Display order, with the site's home page first whatever its order.
    b.Row(QStringLiteral("Writings/a.docx"))->DisplayOrder = 2;
    b.Row(QStringLiteral("Writings/Ch1"))->DisplayOrder = 1;
    b.Row(QStringLiteral("Writings/Old"))->DisplayOrder = 3;
    b.Row(QStringLiteral("Writings/Default.docx"))->DisplayOrder = 9;
    b.Node(QStringLiteral("Writings"))->ChildrenEx()->SortByDisplayIndex(false);
    EXPECT_EQ(Names(b.Node(QStringLiteral("Writings"))), QStringList({"Default.docx", "Ch1", "a.docx", "Old"}));

    // Siblings nobody has placed: the folder's own document first, then natural name order,
    // whatever the directory's order.
    TFileSysObjEx loose;
    // The names are added out of order. Natural order compares the numbers as numbers and ignores
    // case, giving 6, 9, 10; a plain text comparison would put "Chapter 10" before "Chapter 9" and
    // the lower-case name last.
    for (const char* name : {"Chapter 10.docx", "Chapter 9.docx", "Default.docx", "chapter 6.docx"}) {
        auto node = std::make_unique<TFileSysObjEx>();
        ASSERT_TRUE(TFileSysObjEx::LoadSingle(b.Dir.write(QStringLiteral("Loose/") + QLatin1String(name), "x"), *node));
        loose.AddChild(std::move(node));
    }
    loose.ChildrenEx()->SortByDisplayIndex(false);
    EXPECT_EQ(Names(&loose), QStringList({"Default.docx", "chapter 6.docx", "Chapter 9.docx", "Chapter 10.docx"}));

    EXPECT_TRUE(TFileSysObjEx::EmptyNode()->IsEmpty());
    // SetAsEmpty takes the pointer by reference and points it at an empty node. The copy in ref is
    // changed, while ch1 and the node it points to stay as they were.
    TFileSysObjEx* ref = ch1;
    TFileSysObjEx::SetAsEmpty(ref);
    EXPECT_TRUE(ref->IsEmpty());
    EXPECT_FALSE(ch1->IsEmpty());
}

TEST(TAppFilterUtils, NodesAgainstFilterLists)
{
    TLoadedBook b;
    // db is a plain pointer into what dbHeld holds, so dbHeld has to stay in scope for as long as
    // db is used.
    const auto dbHeld = b.M.Projects.GetProjectDb(b.Prj, false);
    TProjectDb* db = dbHeld.get();
    const auto row = b.Row(QStringLiteral("Writings/a.docx"));
    TFileSysObjEx* node = b.Node(QStringLiteral("Writings/a.docx"));
    row->StatusId = 5;
    row->LabelId = 3;
    TFileSysObjEx bare; // no row: admitted by every filter
    bare.SetFullPath(b.Path(QStringLiteral("nowhere")));

    // The list comes back in a unique_ptr, and the calls below dereference that temporary. It
    // lives until the end of the full expression, which is long enough for a call that does not
    // keep the reference.
    auto list = [](std::initializer_list<std::pair<TFilterKind, qint64>> items) {
        auto l = std::make_unique<TFilterObjectList>();
        for (auto [k, id] : items)
            l->Add(std::make_unique<TFilterObject>(k, id));
        return l;
    };
    // An empty list matches nothing, not even the node without a row, which does pass a list that
    // has a filter in it.
    EXPECT_FALSE(TAppFilterUtils::FileMatchesFilterObjects(*node, *list({})));
    EXPECT_FALSE(TAppFilterUtils::FileMatchesFilterObjects(bare, *list({})));
    // One matching filter is enough: status 5 is not 2, but label 3 is 3. In the next call neither
    // fits, since the status is not 1 and the file is not starred.
    EXPECT_TRUE(TAppFilterUtils::FileMatchesFilterObjects(
        *node, *list({{TFilterKind::fkStatus, 2}, {TFilterKind::fkLabel, 3}})));
    EXPECT_FALSE(TAppFilterUtils::FileMatchesFilterObjects(
        *node, *list({{TFilterKind::fkStatus, 1}, {TFilterKind::fkStar, 0}})));
    EXPECT_TRUE(TAppFilterUtils::FileMatchesFilterObjects(bare, *list({{TFilterKind::fkStatus, 1}})));
    // As with InStatus, a stored id of 0 or below is treated as 1.
    for (qint64 s : {1, 0, -4}) {
        row->StatusId = s;
        EXPECT_TRUE(TAppFilterUtils::FileMatchesFilterObjects(*node, *list({{TFilterKind::fkStatus, 1}}))) << s;
    }

    // All possible filters: star, enabled statuses (13), enabled labels (15), tags by name.
    ASSERT_TRUE(db->AddNewTag(QStringLiteral("zeta")));
    auto alpha = db->AddNewTag(QStringLiteral("alpha"));
    TFilterObjectList all;
    TAppFilterUtils::PopulateFilterObjectList(all, db);
    // The 31 items stand in fixed blocks: the star at 0, statuses at 1 to 13, labels at 14 to 28
    // and tags at 29 and 30. Tags go by name, so alpha takes 29 although zeta was added first.
    ASSERT_EQ(all.Count(), 1 + 13 + 15 + 2);
    EXPECT_EQ(all.Items(0)->GetCaption(), QStringLiteral("Starred"));
    EXPECT_EQ(all.Items(1)->GetCaption(db), QStringLiteral("No Status"));
    EXPECT_EQ(all.Items(14)->GetCaption(db), QStringLiteral("No Label"));
    TFilterObject* tagFilter = all.Items(29);
    EXPECT_EQ(tagFilter->GetCaption(db), QStringLiteral("alpha"));
    TFilterImageList il;
    // The index means little without il, which the call sets to the image list that the index
    // belongs to.
    EXPECT_EQ(all.Items(0)->GetImageIndex(il), 21);
    EXPECT_EQ(il, TFilterImageList::ilNormal);
    EXPECT_EQ(tagFilter->GetImageIndex(il), 24);
    // Item 5 is the fifth status, so its image is index 4, and il changes to the status list.
    EXPECT_EQ(all.Items(5)->GetImageIndex(il, db), 4);
    EXPECT_EQ(il, TFilterImageList::ilStatus);
    // Execute writes to the database directly, so the cached labels are loaded again before the
    // filter is asked. Item 15 is the second label, the one with ID 2. Its index of 1000 is
    // returned unchanged, with ilNone as the list.
    db->Execute(QStringLiteral("UPDATE Label SET IconIndex=1000 WHERE ID=2"));
    db->EnsureAllLabelLoadedIntoCache(true);
    EXPECT_EQ(all.Items(15)->GetImageIndex(il, db), 1000);
    EXPECT_EQ(il, TFilterImageList::ilNone);

    // An active tag filter outlives reloads of the tag cache (a new tag, a rename).
    row->TryAddTag(alpha->ID, alpha->TagName);
    db->AddNewTag(QStringLiteral("beta"));
    db->Execute(QStringLiteral("UPDATE Tag SET TagName='Alpha 2' WHERE ID=?"), {alpha->ID});
    db->LoadTagsIntoCache(true);
    EXPECT_EQ(tagFilter->GetCaption(db), QStringLiteral("Alpha 2"));
    TFilterObjectList active;
    // The active list gets a clone of its own, while tagFilter stays in the list it came from. The
    // clone must still match a.docx, whose row was given this tag's id before the rename.
    active.Add(tagFilter->CreateClone());
    EXPECT_TRUE(TAppFilterUtils::FileMatchesFilterObjects(*node, active));

    TFilterObjectList none;
    // Without a database there are no statuses, labels or tags to list, which leaves the star
    // filter.
    TAppFilterUtils::PopulateFilterObjectList(none, nullptr);
    EXPECT_EQ(none.Count(), 1);
    // Disabled statuses and labels are left out and the tags are deleted, so the count falls from
    // 31 to the star alone.
    db->Execute(QStringLiteral("UPDATE Status SET Disabled=1"));
    db->Execute(QStringLiteral("UPDATE Label SET Disabled=1"));
    db->Execute(QStringLiteral("DELETE FROM Tag"));
    db->LoadTagsIntoCache(true);
    TFilterObjectList nothingEnabled;
    TAppFilterUtils::PopulateFilterObjectList(nothingEnabled, db);
    EXPECT_EQ(nothingEnabled.Count(), 1);
}

TEST(TProjectDbMgr, TreeLoadsWithTheGivenMetadataProvider)
{
    TBook book;
    TManagers m;
    // Keeps the address of m.Meta, so it must not be used after m is gone.
    auto provider = std::make_shared<TCachedMetaDataProvider>(book.Prj, &m.Meta);
    m.Projects.LoadRootFSOForProject(book.Prj, provider, true, false, {}, false);
    const auto root = m.Projects.GetProjectRootFSO(book.Prj, false);
    ASSERT_NE(root, nullptr);
    TFileSysObjEx* s1 = root->FindByPath(book.Path(QStringLiteral("Writings/Ch1/s1.docx")), true);
    ASSERT_NE(s1, nullptr);
    // The node sits three levels down, so this shows that the given provider is handed on through
    // the subfolders and not just set at the top.
    EXPECT_EQ(s1->MetadataProvider(), provider);
    EXPECT_NE(s1->MetaData(), nullptr);
    // Without one, the project's own provider.
    m.Projects.LoadRootFSOForProject(book.Prj, true, true, {}, false);
    // The node is looked up through the root fetched before the reload, and must already report
    // the project's own provider.
    EXPECT_EQ(root->FindByPath(book.Path(QStringLiteral("Writings/a.docx")), true)->MetadataProvider(),
              m.Projects.GetProjectMetadataProvider(book.Prj, false));
}

TEST(TFileSysObjEx, TwinsWhoseNamesDifferOnlyInCaseAreTwoNodesWithTwoRowsOnEveryOpen)
{
    TBook book;
    // The two files can exist side by side just where the file system tells case apart; elsewhere
    // the second write would replace the first.
    book.Dir.write(QStringLiteral("Book/Writings/Ch1/Storm Notes.docx"), "x");
    book.Dir.write(QStringLiteral("Book/Writings/Ch1/storm notes.docx"), "y");
    const QString upper = book.Path(QStringLiteral("Writings/Ch1/Storm Notes.docx"));
    const QString lower = book.Path(QStringLiteral("Writings/Ch1/storm notes.docx"));
    // Counts over a connection of its own, past the managers' caches. The twins share one
    // lower-case key, so two rows is the right answer, and a third would mean that an open failed
    // to recognise a file it already had.
    const auto rowsOfTheKey = [&] {
        TMetadataDb db;
        db.Open(book.Path(QStringLiteral("Writings/Ch1/file.metad")));
        return db.QueryValue(QStringLiteral("SELECT count(*) FROM FileMeta WHERE FileNameAsKey='storm notes.docx'"))
            .toInt();
    };
    qint64 upperId = 0, lowerId = 0;
    // Each open is a new run of the program: managers, caches and tree made afresh.
    for (int run = 0; run < 3; ++run) {
        TManagers m;
        m.Projects.LoadRootFSOForProject(book.Prj, true, false, {}, true);
        auto root = m.Projects.GetProjectRootFSO(book.Prj, false);
        ASSERT_TRUE(root);
        TFileSysObjEx* a = root->FindByPath(upper, true);
        TFileSysObjEx* b = root->FindByPath(lower, true);
        ASSERT_TRUE(a && b) << run;
        EXPECT_NE(a, b);
        EXPECT_EQ(a->NameWithExt(), QStringLiteral("Storm Notes.docx"));
        EXPECT_EQ(b->NameWithExt(), QStringLiteral("storm notes.docx"));
        // A third spelling matches neither twin: the look-up does not fall back to ignoring case.
        EXPECT_EQ(root->FindByPath(book.Path(QStringLiteral("Writings/Ch1/STORM NOTES.docx")), true), nullptr);
        ASSERT_TRUE(a->MetaData() && b->MetaData());
        EXPECT_NE(a->MetaData()->ID, b->MetaData()->ID);
        if (run == 0) {
            upperId = a->MetaData()->ID;
            lowerId = b->MetaData()->ID;
            // Stored for the upper-case twin alone. Later runs expect 4 on it and 0 on the other,
            // which shows that the update reached one row and not both rows under the shared key.
            a->MetaData()->StatusId = 4;
            ASSERT_TRUE(m.Meta.UpdateMetadata(*a->MetaData(), upper, QStringLiteral("StatusId"), false));
        } else {
            EXPECT_EQ(a->MetaData()->ID, upperId) << run;
            EXPECT_EQ(b->MetaData()->ID, lowerId) << run;
            EXPECT_EQ(a->MetaData()->StatusId, 4) << run;
            EXPECT_EQ(b->MetaData()->StatusId, 0) << run;
        }
        // The queued writes must land and the managers' database must be closed before the
        // separate connection counts the rows.
        m.Meta.WaitForQueuedWrites();
        m.Meta.CloseMetadataDb(book.Path(QStringLiteral("Writings/Ch1")), false);
        EXPECT_EQ(rowsOfTheKey(), 2) << "run " << run << " added a row";
    }
}

TEST(TFileSysObjEx, AProjectOpensInItsDisplayOrderAtEveryLevel)
{
    TBook book;
    for (const char* f : {"Writings/Ch1/Scene 10.docx", "Writings/Ch1/Scene 9.docx"})
        book.Dir.write(QStringLiteral("Book/") + QLatin1String(f), "x");
    // Changes the order in the cached row, and with store also writes that field to the database.
    // A failed ASSERT in here leaves the lambda, not the test.
    const auto place = [&](TManagers& m, const char* rel, qint64 order, bool store) {
        const QString path = book.Path(QLatin1String(rel));
        const auto row = m.Meta.GetCachedFileMetadata(book.Prj, path, true, false);
        ASSERT_TRUE(row) << rel;
        row->DisplayOrder = order;
        if (store)
            ASSERT_TRUE(m.Meta.UpdateMetadata(*row, path, QStringLiteral("DisplayOrder"), false)) << rel;
    };
    {
        // These managers go away at the end of the block, so the next set has to read the places
        // from the databases. The two Scene files are given no place.
        TManagers m;
        m.Projects.LoadRootFSOForProject(book.Prj, true, false, {}, true);
        place(m, "Writings/Old", 1, true);
        place(m, "Writings/a.docx", 2, true);
        place(m, "Writings/Ch1", 3, true);
        place(m, "Writings/Ch1/s2.docx", 1, true);
        place(m, "Writings/Ch1/s1.docx", 2, true);
    }
    // The site's home page first, then the stored places; siblings nobody placed before them, in
    // natural name order.
    const QStringList writings{"Default.docx", "Old", "a.docx", "Ch1"};
    const QStringList ch1{"Scene 9.docx", "Scene 10.docx", "s2.docx", "s1.docx"};
    TManagers m;
    // Fetches the root afresh on each call, because the loads between the checks may have changed
    // the tree.
    const auto check = [&](const char* how, const QStringList& w, const QStringList& c) {
        const auto root = m.Projects.GetProjectRootFSO(book.Prj, false);
        ASSERT_TRUE(root) << how;
        TFileSysObjEx* node = root->FindChildByName(QStringLiteral("Writings"));
        EXPECT_EQ(Names(node), w) << how;
        EXPECT_EQ(Names(node ? node->FindChildByName(QStringLiteral("Ch1")) : nullptr), c) << how;
    };
    // A new run's open (the rows read from the databases), a forced reload and a sort of the tree
    // as loaded: places changed in memory only count as the cache holds them.
    m.Projects.LoadRootFSOForProject(book.Prj, true, false, {}, true);
    check("open", writings, ch1);
    // In memory Old goes from 1 to 4, behind a.docx (2) and Ch1 (3). Scene 10 gets 5 and falls
    // behind s2 (1) and s1 (2), while Scene 9, still without a place, stays first. The forced
    // reload must keep these unsaved values.
    place(m, "Writings/Old", 4, false);
    place(m, "Writings/Ch1/Scene 10.docx", 5, false);
    m.Projects.LoadRootFSOForProject(book.Prj, true, true, {}, true);
    check("forced reload", {"Default.docx", "a.docx", "Ch1", "Old"},
          {"Scene 9.docx", "s2.docx", "s1.docx", "Scene 10.docx"});
    // a.docx goes from 2 to 6, so the order becomes Ch1 (3), Old (4), a.docx (6). Nothing changes
    // inside Ch1.
    place(m, "Writings/a.docx", 6, false);
    m.Projects.LoadRootFSOForProject(book.Prj, true, false, {}, true);
    check("sort as loaded", {"Default.docx", "Ch1", "Old", "a.docx"},
          {"Scene 9.docx", "s2.docx", "s1.docx", "Scene 10.docx"});
}

TEST(TFileSysObjEx, ANodeAnswersTheRowItWasLoadedWithOnlyWhileThatIsStillItsPathsRow)
{
    // A reopened tree's nodes carry the rows the open cached for them; each change below makes
    // another row (or the same one under another path) the path's row, and the node must answer
    // that one, as a look-up of its path would.
    struct Case
    {
        const char* What;
        // Takes the pointer by reference because a change may leave the file under another node,
        // and the checks must then go on with that one.
        std::function<void(TLoadedBook&, TFileSysObjEx*& node)> Change;
        bool SameRow; ///< the node's row is the row it had before (followed to its new path)
    };
    const QString s1 = QStringLiteral("Writings/Ch1/s1.docx");
    const std::vector<Case> cases{
        {"its row dropped from the cache",
         [&](TLoadedBook& b, TFileSysObjEx*&) { b.M.Meta.DeleteFileMetadataFromCache(b.Prj, b.Path(s1)); }, false},
        {"another row moved onto its path",
         [&](TLoadedBook& b, TFileSysObjEx*&) {
             // The row of s2 now belongs to the path of s1, so the node of s1 must answer it and
             // drop the row it was loaded with.
             b.M.Meta.ChangeFilePathForMetadataInCache(b.Prj, b.Path(QStringLiteral("Writings/Ch1/s2.docx")),
                                                       b.Path(s1), false);
         },
         false},
        {"moved to another folder in the tree alone",
         [&](TLoadedBook& b, TFileSysObjEx*& node) {
             // Extract hands the node back without destroying it, and until AddChild takes it over
             // nothing owns it. The file and the cached rows stay where they were, so the node's
             // new path under Old needs a row of its own.
             node->ParentEx()->ChildrenEx()->Extract(node);
             node->SetParent(nullptr);
             b.Node(QStringLiteral("Writings/Old"))->AddChild(std::unique_ptr<TFileSysObjEx>(node));
         },
         false},
        {"renamed on disk, as the folder watch tells",
         [&](TLoadedBook& b, TFileSysObjEx*& node) {
             // The disk changes first, then the old and new names are told in that order, relative
             // to the project folder. The cached row follows the file, so the node found under the
             // new name must answer the same row.
             ASSERT_TRUE(QFile::rename(b.Path(s1), b.Path(QStringLiteral("Writings/Ch1/s1b.docx"))));
             b.M.Projects.ApplyFolderChangeToTree(b.Prj, TWatchAction::waRenamedOld, s1);
             b.M.Projects.ApplyFolderChangeToTree(b.Prj, TWatchAction::waRenamedNew,
                                                  QStringLiteral("Writings/Ch1/s1b.docx"));
             node = b.Node(QStringLiteral("Writings/Ch1/s1b.docx"));
         },
         true},
        {"its folder moved on disk, as the folder watch tells",
         [&](TLoadedBook& b, TFileSysObjEx*& node) {
             // Here the folder is moved and s1.docx is never named in the notices, yet its row
             // must follow along with the folder's.
             ASSERT_TRUE(
                 QDir().rename(b.Path(QStringLiteral("Writings/Ch1")), b.Path(QStringLiteral("Writings/Old/Ch1"))));
             b.M.Projects.ApplyFolderChangeToTree(b.Prj, TWatchAction::waRenamedOld, QStringLiteral("Writings/Ch1"));
             b.M.Projects.ApplyFolderChangeToTree(b.Prj, TWatchAction::waRenamedNew,
                                                  QStringLiteral("Writings/Old/Ch1"));
             node = b.Node(QStringLiteral("Writings/Old/Ch1/s1.docx"));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // A fresh book for each case, so that one change cannot affect the next.
        TLoadedBook b;
        // Opened again: every row is cached now, and the new nodes are given theirs by the open.
        b.M.Projects.LoadRootFSOForProject(b.Prj, true, true, {}, true);
        b.Root = b.M.Projects.GetProjectRootFSO(b.Prj, false);
        TFileSysObjEx* node = b.Node(s1);
        ASSERT_NE(node, nullptr);
        // Holding the old row keeps it alive, so a new row cannot land at its address and the
        // pointer comparisons below stay meaningful.
        const std::shared_ptr<TSQLFileMeta> before = node->MetaData();
        ASSERT_NE(before, nullptr);
        ASSERT_EQ(before, b.M.Meta.GetCachedFileMetadata(b.Prj, b.Path(s1), false, false));
        const qint64 id = before->ID;
        c.Change(b, node);
        ASSERT_NE(node, nullptr);
        const std::shared_ptr<TSQLFileMeta> after = node->MetaData();
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after, b.M.Meta.GetCachedFileMetadata(b.Prj, node->FullPath(), false, false));
        // The node's own answer, the cache's row for its current path and a look-up through the
        // node must agree, whichever change was made.
        EXPECT_EQ(after, node->MetaDataAt(node->FullPath()));
        if (c.SameRow) {
            EXPECT_EQ(after, before);
            EXPECT_EQ(after->ID, id);
        } else {
            EXPECT_NE(after, before);
        }
    }
}
