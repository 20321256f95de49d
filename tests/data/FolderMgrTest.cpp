#include "DataTestUtils.h"
#include "ProjectTestFixture.h"
#include "data/project/FolderMgr.h"
#include "data/QzRecordCodecs.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace ProjectTest;

namespace {

/// A parentless root node for `folder` with the project's provider.
std::unique_ptr<TFileSysObjEx> LoadTree(const TBook& book, std::shared_ptr<IMetadataProvider> provider,
                                        const QString& masks = QString(), const QStringList& excluded = {},
                                        const TOnAcceptFileSysObjProc& accept = {}, bool loadAllDefaults = false)
{
    auto root = std::make_unique<TFileSysObjEx>();
    root->SetFullPath(book.Prj);
    TFolderMgr::LoadFolderContent(book.Prj, book.Prj, loadAllDefaults, root.get(), true, masks, provider, excluded,
                                  accept);
    return root;
}

} // namespace

TEST(TFolderMgr, LoadsTheTreeWithTheLoadersRules)
{
    TBook book;
    auto root = LoadTree(book, nullptr);
    EXPECT_EQ(SortedNames(root.get()),
              QStringList({"Global-Styles.dotx", "Research", "Templates", "Theme", "Trash", "Writings"}));
    TFileSysObjEx* writings = root->FindChildByName(QStringLiteral("Writings"));
    // Temporary, owner and hidden files are refused; the site root keeps its default document.
    EXPECT_EQ(SortedNames(writings), QStringList({"Ch1", "Default.docx", "Old", "a.docx"}));
    // A folder's default document below the site root is not a node; the trash keeps its own.
    EXPECT_EQ(SortedNames(writings->FindChildByName(QStringLiteral("Ch1"))), QStringList({"s1.docx", "s2.docx"}));
    EXPECT_EQ(SortedNames(root->FindChildByName(QStringLiteral("Trash"))), QStringList({"Default.docx", "t.docx"}));
    EXPECT_EQ(writings->FindChildByName(QStringLiteral("Ch1"))->ParentEx(), writings);
    EXPECT_EQ(writings->FindChildByName(QStringLiteral("Ch1"))->FullPath(), book.Path(QStringLiteral("Writings/Ch1")));

    auto all = LoadTree(book, nullptr, QString(), {}, {}, true);
    EXPECT_EQ(SortedNames(all->FindChildByName(QStringLiteral("Writings"))->FindChildByName(QStringLiteral("Ch1"))),
              QStringList({"Default.docx", "s1.docx", "s2.docx"}));
}

TEST(TFolderMgr, ExcludedFoldersMasksAndTheAcceptCallback)
{
    TBook book;
    const QStringList excluded = {QStringLiteral("writings\\OLD")};
    auto root = LoadTree(book, nullptr, QString(), excluded);
    EXPECT_EQ(SortedNames(root->FindChildByName(QStringLiteral("Writings"))),
              QStringList({"Ch1", "Default.docx", "a.docx"}));
    EXPECT_EQ(excluded, QStringList({QStringLiteral("writings\\OLD")})); // the caller's list is only read

    // Masks choose files only: every folder still loads.
    auto docs = LoadTree(book, nullptr, QStringLiteral("*.DOCX"));
    EXPECT_EQ(SortedNames(docs->FindChildByName(QStringLiteral("Research"))), QStringList());
    EXPECT_EQ(docs->FindChildByName(QStringLiteral("Global-Styles.dotx")), nullptr);
    EXPECT_NE(docs->FindChildByName(QStringLiteral("Theme")), nullptr);

    QStringList offered;
    auto accepted = LoadTree(book, nullptr, QString(), {}, [&](const QString& path, const TSearchRec&, bool& ok) {
        offered << QzFileUtils::CutBaseFolder(path, book.Prj);
        ok = !path.endsWith(QLatin1String("/Trash"));
    });
    offered.sort();
    EXPECT_EQ(offered, QStringList({"Global-Styles.dotx", "Research", "Templates", "Theme", "Trash", "Writings"}));
    EXPECT_EQ(accepted->FindChildByName(QStringLiteral("Trash")), nullptr);
    EXPECT_NE(accepted->FindChildByName(QStringLiteral("Writings"))->FindChildByName(QStringLiteral("Ch1")), nullptr);
}

TEST(TFolderMgr, PathListsAndTheFoldersOnlyQuirk)
{
    TBook book;
    const QString w = book.Path(QStringLiteral("Writings"));
    const int dirs = FileSysObjTypeBit(TFileSysObjType::ftDir);
    const int files = FileSysObjTypeBit(TFileSysObjType::ftFile);
    QStringList paths;
    TFolderMgr::LoadFolderContentIntoStringList(book.Prj, w, paths, true, dirs, QString(), {});
    EXPECT_TRUE(paths.isEmpty());
    TFolderMgr::LoadFolderContentIntoStringList(book.Prj, w, paths, false, dirs, QString(), {});
    paths.sort();
    EXPECT_EQ(paths, QStringList({w + QStringLiteral("/Ch1"), w + QStringLiteral("/Old")}));
    paths.clear();
    TFolderMgr::LoadFolderContentIntoStringList(book.Prj, w, paths, true, files | dirs, QStringLiteral("s*.docx"),
                                                {QStringLiteral("Old")});
    paths.sort();
    EXPECT_EQ(paths,
              QStringList({w + QStringLiteral("/Ch1"), w + QStringLiteral("/Ch1/s1.docx"),
                           w + QStringLiteral("/Ch1/s2.docx")}));
}

TEST(TFolderMgr, PreloadWritesOneBatchPerFolderAndNoRowForDefaultDocuments)
{
    TBook book;
    TManagers m;
    TFolderMgr::LoadMetadataIntoCacheForProject(book.Prj, book.Prj, &m.Meta, QString(), {}, true, {}, &m.Pool);
    auto rowsIn = [&](const QString& rel) {
        return DataTest::QueryRaw(book.Path(rel) + QStringLiteral("/file.metad"),
                                  QStringLiteral("SELECT FileNameAsKey FROM FileMeta ORDER BY FileNameAsKey"));
    };
    // Writings' row of Ch1 stands for Ch1/Default.docx as well; Ch1's own database has none for it.
    // (Below the project folder the preload skips every default document, the site's home page too:
    // that one row is made when its node is first read.)
    EXPECT_EQ(rowsIn(QStringLiteral("Writings/Ch1")), QVariantList({"s1.docx", "s2.docx"}));
    EXPECT_EQ(rowsIn(QStringLiteral("Writings")), QVariantList({"a.docx", "ch1", "old"}));
    EXPECT_NE(m.Meta.GetCachedFileMetadata(book.Prj, book.Path(QStringLiteral("Writings/Ch1/s1.docx")), false, false),
              nullptr);
    EXPECT_EQ(
        m.Meta.GetCachedFileMetadata(book.Prj, book.Path(QStringLiteral("Writings/Ch1/Default.docx")), false, false),
        m.Meta.GetCachedFileMetadata(book.Prj, book.Path(QStringLiteral("Writings/Ch1")), false, false));
}

TEST(TFolderMgr, TheTreeBuiltFromThePreloadsListingIsTheTreeFromDisk)
{
    TBook book;
    // A folder named like a default document: the preload and the tree pass it over.
    book.Dir.write(QStringLiteral("Book/Templates/Default.docx/inner.docx"), "x");
    TManagers m;
    std::shared_ptr<TFolderMgr::TListedFolders> listed;
    TFolderMgr::LoadMetadataIntoCacheForProject(book.Prj, book.Prj, &m.Meta, QString(), {}, true, {}, &m.Pool, &listed);
    ASSERT_TRUE(listed);
    EXPECT_NE(listed->Find(book.Path(QStringLiteral("Writings/Ch1"))), nullptr);
    EXPECT_EQ(listed->Find(book.Path(QStringLiteral("Templates/Default.docx"))), nullptr);
    EXPECT_FALSE(QFile::exists(book.Path(QStringLiteral("Templates/Default.docx/file.metad"))));
    const auto paths = [](TFileSysObjEx* root) {
        QStringList all;
        root->IterateTree(
            [&](TQzTreeNode* n) {
                all << static_cast<TFileSysObjEx*>(n)->FullPath();
                return true;
            },
            TNodeVisitOrder::nvoPostOrder, false);
        all.sort();
        return all;
    };
    auto fromDisk = LoadTree(book, nullptr);
    auto root = std::make_unique<TFileSysObjEx>();
    root->SetFullPath(book.Prj);
    TFolderMgr::LoadFolderContent(book.Prj, book.Prj, false, root.get(), true, QString(), nullptr, {}, {},
                                  listed.get());
    EXPECT_EQ(paths(root.get()), paths(fromDisk.get()));
    EXPECT_FALSE(root->FindByPath(book.Path(QStringLiteral("Templates/Default.docx")), true));
    EXPECT_TRUE(root->FindByPath(book.Path(QStringLiteral("Trash/Default.docx")), true));
    EXPECT_TRUE(root->FindByPath(book.Path(QStringLiteral("Writings/Default.docx")), true));
    EXPECT_FALSE(root->FindByPath(book.Path(QStringLiteral("Writings/Ch1/Default.docx")), true));
}

TEST(TFolderMgr, ANewProjectsFolderFilesAreEachMadeWithTheirRowsInOneCommit)
{
    // A new project's thousands of folders make its first open: each file, its tables, its stamp
    // and its rows cost one commit (the file's change counter, bytes 24-27 of its header, counts
    // them), empty folders get theirs too, and a folder whose file was there keeps it.
    TBook book;
    {
        TManagers m;
        std::shared_ptr<TMetadataDb> db;
        ASSERT_TRUE(m.Meta.GetMetadataDbInFolder(book.Path(QStringLiteral("Writings/Old")), db, true));
    }
    const auto header = [&](const QString& rel) {
        QFile f(book.Path(rel) + QStringLiteral("/file.metad"));
        return f.open(QIODevice::ReadOnly) ? f.read(100) : QByteArray();
    };
    const auto be32 = [](const QByteArray& h, int at) {
        return h.size() < at + 4 ? -1
                                 : int((quint32(quint8(h[at])) << 24) | (quint32(quint8(h[at + 1])) << 16)
                                       | (quint32(quint8(h[at + 2])) << 8) | quint32(quint8(h[at + 3])));
    };
    const QByteArray oldBefore = header(QStringLiteral("Writings/Old"));
    TManagers m;
    TFolderMgr::LoadMetadataIntoCacheForProject(book.Prj, book.Prj, &m.Meta, QString(), {}, true, {}, &m.Pool);
    struct TCase
    {
        const char* Folder;
        int Rows;
    };
    for (const TCase& c :
         {TCase{"Writings/Ch1", 2}, TCase{"Writings", 3}, TCase{"Templates/New Folder", 0}, TCase{"Theme", 0}}) {
        SCOPED_TRACE(c.Folder);
        const QString folder = QString::fromUtf8(c.Folder);
        const QByteArray h = header(folder);
        EXPECT_EQ(be32(h, 24), 1) << "commits";
        EXPECT_EQ(be32(h, 68), QzRecordCodecs::CollationBuildTag);
        EXPECT_EQ(DataTest::QueryRaw(book.Path(folder) + QStringLiteral("/file.metad"),
                                     QStringLiteral("SELECT count(*) FROM FileMeta")),
                  QVariantList{c.Rows});
        EXPECT_TRUE(m.Meta.IsDbOpen(book.Path(folder)));
    }
    EXPECT_NE(m.Meta.GetCachedFileMetadata(book.Prj, book.Path(QStringLiteral("Writings/Ch1/s1.docx")), false, false),
              nullptr);
    // The file that was there got its row in a commit of its own, after the one that made it.
    EXPECT_EQ(be32(oldBefore, 24) + 1, be32(header(QStringLiteral("Writings/Old")), 24));
    EXPECT_EQ(DataTest::QueryRaw(book.Path(QStringLiteral("Writings/Old/file.metad")),
                                 QStringLiteral("SELECT FileNameAsKey FROM FileMeta")),
              QVariantList{"o.docx"});
}

TEST(TFolderMgr, PreloadStoresAFoldersRowsAllOrNone)
{
    // One batch per folder, shown by what it stores: one refused row keeps its folder's other rows
    // out too, while another folder's batch is stored.
    TBook book;
    TManagers m;
    std::shared_ptr<TMetadataDb> db;
    ASSERT_TRUE(m.Meta.GetMetadataDbInFolder(book.Path(QStringLiteral("Writings")), db, true));
    db->Execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON FileMeta WHEN NEW.FileNameAsKey='old' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    TFolderMgr::LoadMetadataIntoCacheForProject(book.Prj, book.Prj, &m.Meta, QString(), {}, true, {}, nullptr);
    EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT count(*) FROM FileMeta")).toInt(), 0);
    EXPECT_EQ(DataTest::QueryRaw(book.Path(QStringLiteral("Writings/Ch1/file.metad")),
                                 QStringLiteral("SELECT count(*) FROM FileMeta")),
              QVariantList{2});
    // Rows added ahead of the refused one were taken back with it: none of the folder's rows is in
    // the cache as stored (a later change to one would go to a row that is not there).
    for (const char* name : {"Writings/a.docx", "Writings/Ch1", "Writings/Old"})
        EXPECT_EQ(m.Meta.GetCachedFileMetadata(book.Prj, book.Path(QString::fromUtf8(name)), false, false), nullptr)
            << name;
    EXPECT_NE(m.Meta.GetCachedFileMetadata(book.Prj, book.Path(QStringLiteral("Writings/Ch1/s1.docx")), false, false),
              nullptr);
}

TEST(TFolderMgr, PreloadCachesTheStoredRowsOfEachFolder)
{
    TBook book;
    const QString ch1 = book.Path(QStringLiteral("Writings/Ch1"));
    qint64 s1Id = 0;
    {
        TManagers first;
        TFolderMgr::LoadMetadataIntoCacheForProject(book.Prj, book.Prj, &first.Meta, QString(), {}, true, {}, nullptr);
        s1Id = first.Meta.GetCachedFileMetadata(book.Prj, ch1 + QStringLiteral("/s1.docx"), false, false)->ID;
    }
    // A newer row of the same name (the highest id is the one read, the older made one with it), a
    // row of a name in another case whose file is not there (no row of s1.docx's), and a row in
    // another folder that shares s2's id (a folder copied behind the program's back).
    DataTest::ExecRaw(ch1 + QStringLiteral("/file.metad"),
                      QStringLiteral("INSERT INTO FileMeta(ID,FileName,FileNameAsKey,Notes) "
                                     "VALUES (%1,'s1.docx','s1.docx','newer'), (%2,'S1.docx','s1.docx','other')")
                          .arg(s1Id + 1000)
                          .arg(s1Id + 2000));
    const QVariant s2Id = DataTest::QueryRaw(ch1 + QStringLiteral("/file.metad"),
                                             QStringLiteral("SELECT ID FROM FileMeta WHERE FileNameAsKey='s2.docx'"))
                              .value(0);
    DataTest::ExecRaw(book.Path(QStringLiteral("Writings/file.metad")),
                      QStringLiteral("UPDATE FileMeta SET ID=%1 WHERE FileNameAsKey='a.docx'").arg(s2Id.toLongLong()));

    TManagers m;
    TFolderMgr::LoadMetadataIntoCacheForProject(book.Prj, book.Prj, &m.Meta, QString(), {}, true, {}, nullptr);
    const auto s1 = m.Meta.GetCachedFileMetadata(book.Prj, ch1 + QStringLiteral("/s1.docx"), false, false);
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s1->Notes, QStringLiteral("newer"));
    const auto s2 = m.Meta.GetCachedFileMetadata(book.Prj, ch1 + QStringLiteral("/s2.docx"), false, false);
    const auto a = m.Meta.GetCachedFileMetadata(book.Prj, book.Path(QStringLiteral("Writings/a.docx")), false, false);
    ASSERT_NE(s2, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(s2->ID, a->ID); // one of the two was renumbered
    EXPECT_EQ(s1->ID, s1Id + 1000);
    // Nothing new was made for names that had rows; s1's older row went.
    EXPECT_EQ(
        DataTest::QueryRaw(ch1 + QStringLiteral("/file.metad"),
                           QStringLiteral("SELECT group_concat(FileName, '|') FROM (SELECT FileName FROM FileMeta "
                                          "ORDER BY ID)")),
        QVariantList{QStringLiteral("s2.docx|s1.docx|S1.docx")});
}

TEST(TFolderMgr, PreloadCachesNothingOfABatchThatFailed)
{
    TBook book;
    TManagers m;
    std::shared_ptr<TMetadataDb> db;
    ASSERT_TRUE(m.Meta.GetMetadataDbInFolder(book.Path(QStringLiteral("Writings/Ch1")), db, true));
    db->Execute(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON FileMeta BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    TFolderMgr::LoadMetadataIntoCacheForProject(book.Prj, book.Prj, &m.Meta, QString(), {}, true, {}, nullptr);
    // Not cached as if stored: the next read finds no row (and would make one itself).
    EXPECT_EQ(m.Meta.GetCachedFileMetadata(book.Prj, book.Path(QStringLiteral("Writings/Ch1/s1.docx")), false, false),
              nullptr);
    EXPECT_NE(m.Meta.GetCachedFileMetadata(book.Prj, book.Path(QStringLiteral("Writings/a.docx")), false, false),
              nullptr);
}

TEST(TFolderMgr, TempAndInternalNamesTargetFoldersAndIcons)
{
    struct Case
    {
        const char* name;
        bool internal;
    };
    for (const Case c : {Case{"~$draft.docx", true}, Case{"a.TMP", true}, Case{"a.bak", true}, Case{"a.wbk", true},
                         Case{"file.metad-journal", true}, Case{"project.metad-WAL", true}, Case{"x.db-shm", true},
                         Case{"PROJECT.METAD", true}, Case{"UserCentralDB.metad", true}, Case{"file.metad", true},
                         Case{"draft.docx", false}, Case{"journal", false}, Case{"tmp", false},
                         // Names beyond ASCII: lowered as text, then compared exactly.
                         Case{"Ébauche.TMP", true}, Case{"Ünïcode.metad-WAL", true}, Case{"ÉBAUCHE.docx", false},
                         Case{"x.db-ſhm", false}})
        EXPECT_EQ(TFolderMgr::IsTempOrInternalFileSysObj(QString::fromUtf8(c.name)), c.internal) << c.name;

    TBook book;
    TFileSysObjEx folder, file;
    ASSERT_TRUE(TFolderMgr::LoadSingleFileSysObj(book.Prj, book.Path(QStringLiteral("Writings/Ch1")), folder));
    ASSERT_TRUE(TFolderMgr::LoadSingleFileSysObj(book.Prj, book.Path(QStringLiteral("Writings/a.docx")), file));
    const QString w = book.Path(QStringLiteral("Writings"));
    EXPECT_EQ(TFolderMgr::GetInsertNewDocTargetPathByInsertMode(folder, TNodeInsertMode::nimInsertBelow), w);
    EXPECT_EQ(TFolderMgr::GetInsertNewDocTargetPathByInsertMode(file, TNodeInsertMode::nimInsertAbove), w + u'/');
    EXPECT_EQ(TFolderMgr::GetInsertNewDocTargetPathByInsertMode(folder, TNodeInsertMode::nimInsertAsLastChild),
              w + QStringLiteral("/Ch1"));
    EXPECT_EQ(TFolderMgr::GetInsertNewDocTargetPathByInsertMode(file, TNodeInsertMode::nimInsertAsLastChild), w + u'/');
    EXPECT_EQ(TFolderMgr::GetInsertNewDocTargetPathByInsertMode(file, TNodeInsertMode::nimUndefined), QString());

    // The icon cache is the process's: what an earlier run of this test cached goes first.
    TFolderMgr::SetIconIndexProvider({});
    EXPECT_EQ(TFolderMgr::GetCachedShellSmallIconIndexByFileExt(QStringLiteral(".odt")), -1);
    const int folderIcon = TFolderMgr::GetShellSmallIconIndexByFileExt(QString());
    EXPECT_EQ(TFolderMgr::GetCachedShellSmallIconIndexByFileExt(QStringLiteral(".Virtual_folder")), folderIcon);
    EXPECT_EQ(TFolderMgr::IconNameByIndex(folderIcon), QStringLiteral("folder"));
    const int docx = TFolderMgr::GetShellSmallIconIndexFromPath(QStringLiteral("/x/a.docx"));
    EXPECT_GE(docx, 0);
    EXPECT_EQ(TFolderMgr::GetCachedShellSmallIconIndexByFileExt(QStringLiteral(".DOCX")), -1); // exact keys
    EXPECT_EQ(TFolderMgr::GetShellSmallIconIndexByFileExt(QStringLiteral(".DOCX")), docx);
    EXPECT_EQ(TFolderMgr::GetCachedShellSmallIconIndexFromPath(QStringLiteral("/y/B.DOCX")), docx);
}
