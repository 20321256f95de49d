/*
 * Checks how folders are read into TFileSysObj nodes and how lists of such nodes are filtered,
 * sorted, pruned and moved on disk. A folder entry, a TSearchRec, is turned into a node by
 * FillFromFileSearchRec; LoadFileSysObjList does this for a folder on disk and collects the nodes
 * in a TFileSysObjList. A node without a parent keeps its folder's path itself, while a child
 * derives its path from the node above it. Some tests therefore load real files, and others build
 * nodes by hand to fix the exact names and attributes.
 */
#include "foundation/QzFileSysObjUtilsU.h"

#include "TestUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using QuireTest::TempDir;

namespace {

/// A listing's entry of that name and those attributes.
TSearchRec EntryOf(const char* name, int attr)
{
    TSearchRec rec;
    rec.Name = QString::fromLatin1(name);
    rec.Attr = attr;
    return rec;
}

// Keeps the order of the list, so it serves for checks of sorting too. After a load the tests sort
// the result themselves, since a directory has no dependable order.
QStringList names(const TFileSysObjList& list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i)
        out << list.Items(i)->GetFileNameAndExt();
    return out;
}

// The time goes to the entry itself: if the path is a symbolic link, the link's own time is set
// and not that of its target.
void setMTime(const QString& path, qint64 secs)
{
    const struct timespec times[2] = {{secs, 0}, {secs, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

} // namespace

TEST(QzFileSysObjUtilsU, LoadingWithExtensionListAndAcceptCallback)
{
    TempDir dir;
    dir.write("b.txt", "b");
    dir.write("a.docx", "a");
    dir.write("Sub/c.docx", "c");
    dir.write(".hidden.docx", "h");

    TFileSysObjList list;
    // Sub does not match ".docx" and is left out of the list, yet the load still goes into it and
    // finds c.docx. The extension filter decides what is listed, not where the search goes.
    TFileSysObjUtils::LoadFileSysObjList(dir.path(), list, {}, ".docx", true);
    QStringList got = names(list);
    got.sort();
    EXPECT_EQ(got, QStringList({"a.docx", "c.docx"})); // Sub fails the extension test, hidden files are not plain
    for (int i = 0; i < list.Count(); ++i) {
        // The load gives a flat list even when it descends. The nodes have no parent, so c.docx
        // must hold the path of Sub itself for its full path to be right.
        EXPECT_EQ(list.Items(i)->Parent(), nullptr);
        EXPECT_TRUE(list.Items(i)->NeverSetParent());
    }
    TFileSysObj* c = list.Items(names(list).indexOf("c.docx"));
    EXPECT_EQ(c->ParentFolder(), dir.file("Sub"));
    EXPECT_EQ(c->FullPath(), dir.file("Sub/c.docx"));

    // The extension list is a substring test with case: ".doc" passes, ".DOCX" does not.
    dir.write("old.doc", "o");
    dir.write("UPPER.DOCX", "u");
    TFileSysObjList subs;
    // The name's extension is looked up inside the filter text. ".doc" is contained in
    // ".docx;.txt" and so old.doc is listed, while ".DOCX" is not found because the case differs.
    // With the recursion switched off c.docx stays out.
    TFileSysObjUtils::LoadFileSysObjList(dir.path(), subs, {}, ".docx;.txt", false);
    got = names(subs);
    got.sort();
    EXPECT_EQ(got, QStringList({"a.docx", "b.txt", "old.doc"}));

    // The accept callback skips an entry and everything below it.
    TFileSysObjList accepted;
    TFileSysObjUtils::LoadFileSysObjList(
        dir.path(), accepted, [](const QString& path, const TSearchRec&, bool& ok) { ok = !path.endsWith("/Sub"); },
        QString(), true, FileSysObjTypeBit(TFileSysObjType::ftFile) | FileSysObjTypeBit(TFileSysObjType::ftDir));
    // The path of c.docx does not end in "/Sub", so the callback would have accepted it. It is
    // absent because the refused folder was not entered at all.
    EXPECT_FALSE(names(accepted).contains("Sub"));
    EXPECT_FALSE(names(accepted).contains("c.docx"));

    TFileSysObjList folders;
    TFileSysObjUtils::LoadFileSysObjList(dir.path(), folders, {}, {}, true, FileSysObjTypeBit(TFileSysObjType::ftDir));
    EXPECT_EQ(names(folders), QStringList({"Sub"}));

    // A folder's dotted part is its extension for the filter.
    QDir().mkpath(dir.file("Notes.docx"));
    TFileSysObjList dotted;
    TFileSysObjUtils::LoadFileSysObjList(dir.path(), dotted, {}, ".docx", false,
                                         FileSysObjTypeBit(TFileSysObjType::ftDir));
    ASSERT_EQ(names(dotted), QStringList({"Notes.docx"}));
    // The node itself has no extension, since the whole name of a folder is its file name; the
    // filter above looked at the name instead.
    EXPECT_EQ(dotted.First()->FileExt(), "");
    EXPECT_TRUE(dotted.First()->GetAttrFlag(faDirectory));

    TFileSysObjList none;
    // A missing folder leaves the list empty and raises no exception, so a caller cannot tell it
    // from an empty folder by this call.
    TFileSysObjUtils::LoadFileSysObjList(dir.file("missing"), none, {}, {}, true);
    EXPECT_EQ(none.Count(), 0);
}

// The link "up" leads to the folder above and "self" back to the book folder, so a recursive load
// that followed either one would come round to the same files again and again.
TEST(QzFileSysObjUtilsU, SymbolicLinkLoopsAreNotFollowed)
{
    TempDir dir;
    dir.write("book/ch1.docx", "1");
    ASSERT_EQ(::symlink("..", QFile::encodeName(dir.file("book/up")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(dir.file("book")).constData(),
                        QFile::encodeName(dir.file("book/self")).constData()),
              0);
    TFileSysObjList list;
    TFileSysObjUtils::LoadFileSysObjList(dir.path(), list, {}, {}, true);
    QStringList got = names(list);
    got.sort();
    EXPECT_EQ(got, QStringList({"book", "ch1.docx"})); // links are neither folders nor plain files
}

TEST(QzFileSysObjUtilsU, FillingManyNodesSharesEachRunOfOneExtension)
{
    // A load's nodes, one after the other: each is filled as the plain fill fills it, and a file of
    // the same extension as the file before shares that one's extension string.
    const struct
    {
        const char* name;
        int attr;
        const char* fileName;
        const char* ext;
        bool sharesPrevious;
    } cases[] = {
        {"a.docx", 0, "a", ".docx", false},
        {"b.docx", 0, "b", ".docx", true},
        {"sub.docx", faDirectory, "sub.docx", "", false},
        {"c.docx", 0, "c", ".docx", true},
        {"d.DOCX", 0, "d", ".DOCX", false},
        {"archive.tar.gz", 0, "archive.tar", ".gz", false},
        {"plain", 0, "plain", "", false},
        {"ends.", 0, "ends", ".", false},
        {".hidden", 0, "", ".hidden", false},
        {"e.docx", 0, "e", ".docx", false},
    };
    // This string lives outside the loop and carries the last extension from one fill to the next.
    // Each node is destroyed at the end of its pass, so the sharing has to go through this
    // variable.
    QString shared;
    const QChar* previous = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TSearchRec rec = EntryOf(c.name, c.attr);
        TFileSysObj plain;
        plain.FillFromFileSearchRec("/p", rec);
        TFileSysObj node;
        node.FillFromFileSearchRec("/p", rec, shared);
        EXPECT_EQ(node.FileName(), QString::fromLatin1(c.fileName));
        EXPECT_EQ(node.FileExt(), QString::fromLatin1(c.ext));
        EXPECT_EQ(node.FileName(), plain.FileName());
        EXPECT_EQ(node.FileExt(), plain.FileExt());
        EXPECT_EQ(node.FullPath(), plain.FullPath());
        EXPECT_EQ(node.IsFile(), plain.IsFile());
        if (c.sharesPrevious) {
            // Equal addresses show that both strings use one buffer, which is how Qt shares
            // copies; equal text would not prove it. In the table c.docx still shares with b.docx
            // although a folder lies between them, so a folder must leave the remembered extension
            // alone. After d.DOCX and the names that follow it, e.docx has to start afresh.
            EXPECT_EQ(node.FileExt().constData(), previous);
        }
        if (!(c.attr & faDirectory) && !node.FileExt().isEmpty())
            previous = node.FileExt().constData();
    }
}

TEST(QzFileSysObjUtilsU, TopNodePathsWithAndWithoutTrailingDelimiter)
{
    // Exactly one delimiter stands between parent and name, whether the parent ends in one or not.
    // An empty parent behaves like the root: "" and "x.md" give "/x.md".
    const struct
    {
        const char* parent;
        const char* name;
        int attr;
        const char* fullPath;
    } cases[] = {
        {"/home/me", "a.docx", 0, "/home/me/a.docx"},
        {"/home/me/", "a.docx", 0, "/home/me/a.docx"},
        {"/", "home", faDirectory, "/home"},
        {"", "x.md", 0, "/x.md"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fullPath);
        TFileSysObj top;
        top.FillFromFileSearchRec(QString::fromLatin1(c.parent), EntryOf(c.name, c.attr));
        EXPECT_EQ(top.FullPath(), QString::fromLatin1(c.fullPath));
        // A child's path starts with its top node's.
        auto* child = new TFileSysObj();
        // The child is filled with an empty folder on purpose. Its path must come from the node it
        // is added to, so "/home" leads to "/home/c.txt".
        child->FillFromFileSearchRec("", EntryOf("c.txt", 0));
        top.Children()->Add(child);
        EXPECT_EQ(child->FullPath(), QString::fromLatin1(c.fullPath) + "/c.txt");
    }
}

TEST(QzFileSysObjUtilsU, NamesExtensionsAndFullPaths)
{
    TFileSysObj file;
    TSearchRec rec;
    rec.Name = "archive.tar.gz";
    // The split is made at the last dot, so "archive.tar.gz" has the name "archive.tar" and the
    // extension ".gz". For a folder, such as "my.dir" below, no split is made.
    file.FillFromFileSearchRec("/home/me/Docs", rec);
    EXPECT_EQ(file.FileName(), "archive.tar");
    EXPECT_EQ(file.FileExt(), ".gz");
    EXPECT_EQ(file.FullPath(), "/home/me/Docs/archive.tar.gz");
    EXPECT_TRUE(file.IsFile());

    TFileSysObj folder;
    rec.Name = "my.dir";
    rec.Attr = faDirectory;
    folder.FillFromFileSearchRec("/home/me", rec);
    EXPECT_EQ(folder.FileName(), "my.dir");
    EXPECT_EQ(folder.FileExt(), "");
    EXPECT_FALSE(folder.IsFile());

    TFileSysObj node;
    node.SetFullPath("/home/me/Docs/a.docx");
    EXPECT_EQ(node.ParentFolder(), "/home/me/Docs");
    EXPECT_EQ(node.FileName(), "a");
    EXPECT_EQ(node.FileExt(), ".docx");
    EXPECT_EQ(node.FullPath(), "/home/me/Docs/a.docx");
    // Setting a node's own path again must change nothing: the path is taken apart into the same
    // folder, name and extension it was put together from.
    node.SetFullPath(node.FullPath());
    EXPECT_EQ(node.ParentFolder(), "/home/me/Docs");
    EXPECT_EQ(node.GetFileNameAndExt(), "a.docx");

    // Children compute their paths from the top node's own full path.
    auto* child = new TFileSysObj();
    rec.Name = "c.txt";
    // The record is used again and still carries the folder attribute from above. Without this
    // reset c.txt would be taken for a folder.
    rec.Attr = 0;
    child->FillFromFileSearchRec("", rec);
    folder.Children()->Add(child);
    EXPECT_EQ(child->FullPath(), "/home/me/my.dir/c.txt");
    EXPECT_EQ(folder.ChildrenAsFsos()->First(), child);
    EXPECT_EQ(child->ParentAsFso(), &folder);

    TempDir dir;
    dir.write("x.md", "x");
    TFileSysObj loaded;
    EXPECT_TRUE(TFileSysObjUtils::LoadSingleFileSysObj(dir.file("x.md"), loaded));
    EXPECT_EQ(loaded.FullPath(), dir.file("x.md"));
    EXPECT_EQ(loaded.Attributes().Size, 1);
    // The node loaded before is filled a second time and must take on the new entry completely.
    // The trailing slash is accepted and does not lead to an empty name.
    EXPECT_TRUE(TFileSysObjUtils::LoadSingleFileSysObj(dir.path() + "/", loaded));
    EXPECT_TRUE(loaded.IsDirectory());
    EXPECT_FALSE(TFileSysObjUtils::LoadSingleFileSysObj(dir.file("none"), loaded));
}

TEST(QzFileSysObjUtilsU, SortKindsTable)
{
    TempDir dir;
    dir.write("a.txt", "a");
    QDir().mkpath(dir.file("B"));
    QDir().mkpath(dir.file("A"));
    dir.write("a10.txt", "x");
    dir.write("a9.txt", "x");
    // The times lie in the past and run against the numbers in the names: a.txt is the newest,
    // then a9.txt, then a10.txt. They are set after the files are written, since writing would
    // replace them.
    const qint64 base = QDateTime::currentSecsSinceEpoch() - 1000;
    setMTime(dir.file("a.txt"), base + 30);
    setMTime(dir.file("a10.txt"), base + 10);
    setMTime(dir.file("a9.txt"), base + 20);

    // Digits are compared as numbers, so a9.txt comes before a10.txt, and case is ignored. The
    // alphabetical kind mixes folders with files; the two Explorer kinds put folders first. By
    // time the newest file comes first and the folders come last, although they were made just now
    // and are newer than the three files.
    const struct
    {
        TFileSortKind kind;
        QStringList order;
    } cases[] = {
        {TFileSortKind::fskSortByFileNameAlphabeticaly, {"A", "a.txt", "a9.txt", "a10.txt", "B"}},
        {TFileSortKind::fskSortByFileNameLikeExplorer, {"A", "B", "a.txt", "a9.txt", "a10.txt"}},
        {TFileSortKind::fskSortByFullNameLikeExplorer, {"A", "B", "a.txt", "a9.txt", "a10.txt"}},
        {TFileSortKind::fskSortByModTime, {"a.txt", "a9.txt", "a10.txt", "A", "B"}},
    };
    for (const auto& tc : cases) {
        TFileSysObjList list;
        TFileSysObjUtils::LoadFileSysObjList(dir.path(), list);
        list.SortFileSysObjList(tc.kind, false);
        EXPECT_EQ(names(list), tc.order) << static_cast<int>(tc.kind);
    }
    TFileSysObjList list;
    // The value 9 is none of the known kinds. It is refused even for an empty list, where there
    // would be nothing to sort.
    EXPECT_THROW(list.SortFileSysObjList(static_cast<TFileSortKind>(9), false), EFileSysObjError);

    // Files first: fewer delimiters in the full path first.
    dir.write("P/Sub/a.docx", "a");
    dir.write("P/x.docx", "x");
    TFileSysObjList deep;
    TFileSysObjUtils::LoadFileSysObjList(dir.file("P"), deep, {}, ".docx", true);
    // "P/Sub/a.docx" has one delimiter more than "P/x.docx", so x.docx goes first although its
    // name comes later in the alphabet.
    deep.SortFileSysObjList(TFileSortKind::fskSortByFullName_FileFirst, false);
    EXPECT_EQ(names(deep), QStringList({"x.docx", "a.docx"}));
}

TEST(QzFileSysObjUtilsU, PruningAndFilters)
{
    TFileSysObj root;
    auto makeDir = [](const QString& name) {
        auto* n = new TFileSysObj();
        TSearchRec rec;
        rec.Name = name;
        rec.Attr = faDirectory;
        n->FillFromFileSearchRec("/p", rec);
        return n;
    };
    auto makeFile = [](const QString& name) {
        auto* n = new TFileSysObj();
        TSearchRec rec;
        rec.Name = name;
        n->FillFromFileSearchRec("/p", rec);
        return n;
    };
    // This branch has two levels and no file in either, so it must vanish as a whole. A check that
    // merely asked whether a folder has children would keep it because of Inner.
    TFileSysObj* empty = makeDir("Empty");
    empty->Children()->Add(makeDir("Inner"));
    TFileSysObj* full = makeDir("Full");
    full->Children()->Add(makeFile("doc.docx"));
    root.Children()->Add(empty);
    root.Children()->Add(full);
    root.Children()->Add(makeFile("top.TXT"));
    TFileSysObjList* children = root.ChildrenAsFsos();
    children->RemoveFoldersWithoutFiles();
    EXPECT_EQ(names(*children), QStringList({"Full", "top.TXT"}));
    // The count covers this level alone: doc.docx inside Full is not included, and the first file
    // found is top.TXT.
    EXPECT_EQ(children->GetFileCount(), 1);
    EXPECT_EQ(children->GetFirstFile()->GetFileNameAndExt(), "top.TXT");

    // The list already holds one entry and is added to, not replaced. ".TXT" counts as ".txt" and
    // adds nothing; the empty text comes from the folder Full, and ".docx" from the file inside
    // it.
    QStringList exts{".txt"};
    children->GetAllDistinctFileExt(exts, true);
    EXPECT_EQ(exts, QStringList({".txt", "", ".docx"}));

    TFileSysObjList files(false);
    // Files from subfolders are taken in as well and the folders themselves are left out, so
    // RemoveNonFiles finds nothing to drop, while RemoveNoneFolders then drops both entries.
    files.AddFilesFromList(*children, true, true);
    EXPECT_EQ(names(files), QStringList({"doc.docx", "top.TXT"}));
    files.RemoveNonFiles();
    EXPECT_EQ(files.Count(), 2);
    files.RemoveNoneFolders();
    EXPECT_EQ(files.Count(), 0);
}

// A failed check must be reported as EFileSysObjError with a message that names the paths, and
// both files must be as they were. ADD_FAILURE records a missing exception without ending the
// test, so the later checks still run.
TEST(QzFileSysObjUtilsU, MoveFileOrFolderChecks)
{
    TempDir dir;
    try {
        QzFileSysObjUtilsU::MoveFileOrFolder(dir.file("none.docx"), dir.file("x.docx"), false);
        ADD_FAILURE();
    } catch (const EFileSysObjError& e) {
        EXPECT_EQ(e.Message(), "Source file not exist: " + dir.file("none.docx"));
    }
    try {
        QzFileSysObjUtilsU::MoveFileOrFolder(dir.file("nofolder"), dir.file("x"), true);
        ADD_FAILURE();
    } catch (const EFileSysObjError& e) {
        EXPECT_EQ(e.Message(), "Source folder not exist: " + dir.file("nofolder"));
    }

    const QString src = dir.write("a.docx", "mine");
    const QString dst = dir.write("b.docx", "theirs");
    try {
        QzFileSysObjUtilsU::MoveFileOrFolder(src, dst, false);
        ADD_FAILURE();
    } catch (const EFileSysObjError& e) {
        EXPECT_TRUE(e.Message().endsWith(": Old Path: " + src + "; New file: " + dst)) << e.Message().toStdString();
    }
    QFile f(dst);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "theirs");
    EXPECT_TRUE(QFileInfo::exists(src));

    // A name that differs only in case from a sibling is taken; a change of case alone is not.
    try {
        QzFileSysObjUtilsU::MoveFileOrFolder(src, dir.file("B.DOCX"), false);
        ADD_FAILURE();
    } catch (const EFileSysObjError& e) {
        EXPECT_TRUE(e.Message().contains(dst)) << e.Message().toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(src));
    EXPECT_FALSE(QFileInfo::exists(dir.file("B.DOCX")));
    // The only entry that matches "A.docx" without regard to case is the source itself, so this is
    // a change of case and is allowed. The move back in the next line leaves a.docx in place for
    // the checks that follow.
    EXPECT_TRUE(QzFileSysObjUtilsU::MoveFileOrFolder(src, dir.file("A.docx"), false));
    EXPECT_TRUE(QzFileSysObjUtilsU::MoveFileOrFolder(dir.file("A.docx"), src, false));

    EXPECT_TRUE(QzFileSysObjUtilsU::MoveFileOrFolder(src, dir.file("c.docx"), false));
    dir.write("Folder/x.txt", "x");
    EXPECT_TRUE(QzFileSysObjUtilsU::MoveFileOrFolder(dir.file("Folder"), dir.file("Moved"), true));
    EXPECT_TRUE(QFileInfo::exists(dir.file("Moved/x.txt")));

    // The move to another file system is tried only where this folder can be written. It is a
    // plain condition and not a skip, because the rest of the test has already run and its result
    // should count.
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
        QTemporaryDir shm(QStringLiteral("/dev/shm/quire-test-XXXXXX"));
        EXPECT_TRUE(QzFileSysObjUtilsU::MoveFileOrFolder(dir.file("Moved"), shm.path() + "/Moved", true));
        EXPECT_TRUE(QFileInfo::exists(shm.path() + "/Moved/x.txt"));
        EXPECT_FALSE(QFileInfo::exists(dir.file("Moved")));
    }
}
