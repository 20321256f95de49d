/*
 * Checks the path and folder helpers against fixed answers. The early tests feed plain strings
 * through tables of input and expected output, so a new rule is one more row. The later ones build
 * real folders in a QuireTest::TempDir, because unique names and walks depend on what the disk
 * holds. Two tests share the FolderWalk fixture, whose tree includes a link back to its own root,
 * and their counts are worked out from that tree. One more test compares the threaded search for a
 * too long folder with the ordered walk.
 */
#include "foundation/QzFileUtils.h"
#include "foundation/StringList.h"
#include "TestUtils.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

using namespace QzFileUtils;

TEST(QzFileUtils, PathTextTable)
{
    EXPECT_EQ(GetLastPathElement("/docs/book/"), "book");
    EXPECT_EQ(GetLastPathElement("book"), "book");
    EXPECT_EQ(GetLastPathElement("/"), "");
    // The part kept ends with its delimiter unless the flag asks for it to go. Even then the root
    // stays "/", since cutting its delimiter would leave an empty path. A name with no delimiter
    // comes back whole.
    EXPECT_EQ(GetPathWithoutLastElement("/docs/book/ch1.docx"), "/docs/book/");
    EXPECT_EQ(GetPathWithoutLastElement("/docs/book/", true), "/docs");
    EXPECT_EQ(GetPathWithoutLastElement("/docs", true), "/");
    EXPECT_EQ(GetPathWithoutLastElement("book"), "book");
    EXPECT_EQ(ChangeLastPathElement("/docs/old.txt", "new.txt"), "/docs/new.txt");
    EXPECT_EQ(GetSiblingPath("/docs/a.txt", "b.txt"), "/docs/b.txt");
    EXPECT_EQ(GetParentFolder("/docs/book/"), "/docs");
    EXPECT_EQ(GetParentFolder("/docs/book", true), "/docs/");
    EXPECT_EQ(GetParentFolder("/docs"), "/");
    // The base is cut only where the path begins with it, delimiter included: "/a" is shorter than
    // "/a/" and stays as it is.
    EXPECT_EQ(CutBaseFolder("/a/b/c.txt", "/a/"), "b/c.txt");
    EXPECT_EQ(CutBaseFolder("/a", "/a/"), "/a");
    EXPECT_EQ(AddTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(AddTrailingPathDelimiter("/a/"), "/a/");
    EXPECT_EQ(RemoveLeadingPathDelimiter("/a"), "a");
    EXPECT_FALSE(EndsWithPathDelimiter(""));
    EXPECT_TRUE(EndsWithPathDelimiter("/a/"));
    // Two empty paths are not equal for PathsEqual but are the same text for SamePathText, so the
    // two can't be swapped freely. The last argument of PathsEqual decides whether letter case
    // matters.
    EXPECT_FALSE(PathsEqual("", "", true));
    EXPECT_TRUE(PathsEqual("/a/B/", "/a/b", false));
    EXPECT_FALSE(PathsEqual("/a/B/", "/a/b", true));
    EXPECT_TRUE(SamePathText("", ""));
    EXPECT_TRUE(SamePathText("/a/", "/a"));
    EXPECT_FALSE(SamePathText("/A", "/a")); // different files on Linux
    // The dot belongs to the folder "a.b", not to the last element, so nothing is removed.
    EXPECT_EQ(RemoveFileExt("/a.b/c"), "/a.b/c");
    EXPECT_EQ(RemoveFileExt("ch.1.docx"), "ch.1");
    EXPECT_EQ(ExtractFileNameNoExt("/x/Chapter.docx"), "Chapter");
    // one extension rule: from the last element's last dot, with the dot; a leading dot counts
    const struct
    {
        const char *path, *ext;
    } exts[] = {{"a.docx", ".docx"},
                {"/p/a.DOCX", ".DOCX"},
                {".hidden", ".hidden"},
                {"/p/.Virtual_folder", ".Virtual_folder"},
                {"noext", ""},
                {"dir.d/file", ""},
                {"a.tar.gz", ".gz"},
                {"a.", "."},
                {"", ""}};
    for (const auto& e : exts) {
        EXPECT_EQ(ExtractFileExt(e.path), e.ext) << e.path;
        // The two functions must split a path at the same place, so that joining the halves gives
        // it back. For "/p/.Virtual_folder" that means "/p/" plus ".Virtual_folder".
        EXPECT_EQ(RemoveFileExt(e.path) + ExtractFileExt(e.path), e.path) << e.path;
    }
    EXPECT_TRUE(SameFileExt("/p/a.DOCX", "b.docx")); // a kind is compared ignoring case
    // Two names without an extension count as the same kind. Below, ".notes" and "notes" differ
    // because the first is wholly extension and the second has none.
    EXPECT_TRUE(SameFileExt("/p/a", "b"));
    EXPECT_FALSE(SameFileExt("a.docx", "a.docx.txt"));
    EXPECT_FALSE(SameFileExt(".notes", "notes"));
    EXPECT_TRUE(IsDriveRoot("/"));
    EXPECT_FALSE(IsDriveRoot("/a"));
    EXPECT_TRUE(IsDriveOrUncPath("/a"));
    EXPECT_FALSE(IsDriveOrUncPath("a/b"));
    EXPECT_TRUE(ContainsDriveSpec("C:\\Docs"));
    // A colon further along a path is an ordinary character of a name, not a sign of a drive.
    EXPECT_FALSE(ContainsDriveSpec("/docs/a:b"));
    EXPECT_TRUE(IsRelativePath(""));
    EXPECT_TRUE(IsRelativePath("a/b"));
    EXPECT_FALSE(IsRelativePath("/a"));
    // These two lengths pin the edge: with 20 as the second argument 239 characters still fit (259
    // together) and 240 do not (260).
    EXPECT_FALSE(IsPathTooLong(QString(239, u'a'), 20));
    EXPECT_TRUE(IsPathTooLong(QString(240, u'a'), 20));
}

// One spelling for every layer: a path written on Windows, or with any number of trailing
// delimiters, compares equal to the plain one; letter case stays (different files on Linux).
TEST(QzFileUtils, OneNormalPathAndOneProjectKey)
{
    // The two results differ on purpose. The normal form turns "\" into "/" and strips trailing
    // delimiters but leaves "." and ".." alone. The key resolves those dots and leaves "\" alone.
    // In the row with "/./Book/../Book//" the key drops ".", lets ".." cancel the first Book and
    // ends as "/home/u/Book".
    const struct
    {
        const char* in;
        const char* normal;
        const char* key;
    } cases[] = {
        {"/home/u/Book", "/home/u/Book", "/home/u/Book"},
        {"/home/u/Book///", "/home/u/Book", "/home/u/Book"},
        {"\\home\\u\\Book\\", "/home/u/Book", "\\home\\u\\Book\\"}, // a key is a path on the disk too
        {"/home/u/BOOK/", "/home/u/BOOK", "/home/u/BOOK"},
        {"/", "/", "/"},
        {"///", "/", "/"},
        {"Book/", "Book", "Book"},
        {"/home/u/./Book/../Book//", "/home/u/./Book/../Book", "/home/u/Book"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NormalizePath(c.in), c.normal) << c.in;
        EXPECT_EQ(ProjectKey(c.in), c.key) << c.in;
    }
    EXPECT_TRUE(SamePathText("/a//", "/a"));
    EXPECT_FALSE(SamePathText("/a\\b", "/a/b"));                 // names from the disk
    EXPECT_EQ(RemoveTrailingPathDelimiters("/a\\b//"), "/a\\b"); // read from the disk: "\" is a name's
    // One delimiter has to survive, or the root would become an empty path.
    EXPECT_EQ(RemoveTrailingPathDelimiters("//"), "/");
    EXPECT_TRUE(PathsEqual("/a/B//", "/a/b", false));

    // one "/" between folder and name, whatever either brings
    const struct
    {
        // An empty folder gives a relative result, so "/b" loses its delimiter and becomes "b". An
        // empty name still gets the delimiter after the folder: "/a/".
        const char *folder, *name, *joined;
    } joins[] = {{"/a", "b.docx", "/a/b.docx"}, {"/a//", "/b", "/a/b"}, {"/", "b", "/b"},
                 {"//", "//b", "/b"},           {"", "/b", "b"},        {"/a", "", "/a/"}};
    for (const auto& j : joins)
        EXPECT_EQ(JoinPath(j.folder, j.name), j.joined) << j.folder << " + " << j.name;

    EXPECT_TRUE(IsPathInsideFolder("/p/out/a.html", "/p/out/"));
    // The folder counts as inside itself, so a caller that needs something strictly below it must
    // test for equality as well.
    EXPECT_TRUE(IsPathInsideFolder("/p/out", "/p/out"));
    EXPECT_TRUE(IsPathInsideFolder("/p", "/"));
    EXPECT_FALSE(IsPathInsideFolder("/p/output/a.html", "/p/out")); // only at a "/" boundary
    // As text this begins with "/p/out/", yet ".." leads to "/p/secret". A bare prefix comparison
    // would wrongly accept it.
    EXPECT_FALSE(IsPathInsideFolder("/p/out/../secret", "/p/out"));
    EXPECT_FALSE(IsPathInsideFolder("/p/Out/a", "/p/out"));
    EXPECT_FALSE(IsPathInsideFolder("", "/p"));
}

TEST(QzFileUtils, RelativeAndExpandedPaths)
{
    EXPECT_EQ(MakeRelativePath("/p/site/a/b.html", "/p/site"), "./a/b.html");
    EXPECT_EQ(MakeRelativePath("/p/site/x.css", "/p/site/a/"), "../x.css");
    // Here the base is taken as a file, so counting starts at its folder "/p/site/a". Two steps up
    // reach "/p", then "other/x.css" follows. Taken as a folder, the base would need three steps.
    EXPECT_EQ(MakeRelativePath("/p/other/x.css", "/p/site/a/page.html", true, false), "../../other/x.css");
    EXPECT_EQ(MakeRelativePath("/p/site", "/p/site"), ".");
    EXPECT_EQ(MakeRelativePath("rel/x", "/p"), "rel/x"); // no relative path: target unchanged
    // Worked from "/p/a": ".." goes up to "/p", "b" goes down, "." adds nothing.
    EXPECT_EQ(ExpandRelativePath("../b/./c.txt", "/p/a"), "/p/b/c.txt");
    EXPECT_EQ(ExpandRelativePath("Writings\\ch1.docx", "/p/"), "/p/Writings/ch1.docx"); // written on Windows
}

TEST(QzFileUtils, ToValidFileNameTable)
{
    struct Case
    {
        QString text, repl;
        bool always;
        QString expected;
    };
    // Names made only of dots and spaces end up empty, so callers must be ready for an empty
    // result. The row ":.." shows that the dots have to be judged after the cleaning: taking out
    // the colon is what leaves "..".
    const Case cases[] = {
        {"  A:B??C  ", "", false, "ABC"},
        {"  A:B??C  ", "_", false, "A_B_C"},
        {"  A:B??C  ", "_", true, "A_B__C"},
        {"a/b\\c", " ", false, "a b c"},
        {"..", "", false, ""}, // would name the parent folder
        {" . ", "", false, ""},
        {"...", "_", false, ""},
        {"a..b", "", false, "a..b"},
        {"x\ty", "", false, "xy"},
        {":..", "", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToValidFileName(c.text, c.repl, true, c.always), c.expected) << c.text.toStdString();
    // Limited by bytes of UTF-8, never splitting a character.
    const QString longName = ToValidFileName(QString(200, QChar(0x00E4)));
    // The letter takes two bytes in UTF-8, so 127 of them make 254 and a 128th would reach 256.
    // Counting characters instead of bytes would let too long a name through.
    EXPECT_EQ(longName.toUtf8().size(), 254);
    EXPECT_EQ(ToValidFileName(QString(300, u'a')).size(), MaxFileNameBytes);
    QString emoji;
    for (int i = 0; i < 100; ++i)
        emoji += QString::fromUtf16(u"\U0001F600");
    const QString cut = ToValidFileName(emoji);
    // Each emoji is two UTF-16 units, a surrogate pair. An odd size, or a high surrogate at the
    // end, would mean that the cut fell inside a pair.
    EXPECT_EQ(cut.size() % 2, 0);
    EXPECT_LE(cut.toUtf8().size(), MaxFileNameBytes);
    EXPECT_FALSE(cut.back().isHighSurrogate());
}

TEST(QzFileUtils, ValidityAndExtensions)
{
    EXPECT_FALSE(IsValidPath("docs/file"));
    EXPECT_FALSE(IsValidPath("/"));
    // The forbidden character sits in a folder in the middle: each element is judged, not just the
    // file name.
    EXPECT_FALSE(IsValidPath("/a/b<c/d.txt"));
    EXPECT_TRUE(IsValidPath("/a/b.txt"));
    EXPECT_TRUE(IsValidPath("/tmp", true));
    EXPECT_FALSE(IsValidPath("/tmp", false));
    EXPECT_FALSE(IsValidFileNameChar(u'|'));
    EXPECT_FALSE(IsValidFileNameChar(QChar(0x1F)));
    EXPECT_TRUE(IsValidFileNameChar(u'ä'));
    EXPECT_TRUE(IsPlainTextExt("/a/b.XHML"));
    EXPECT_TRUE(IsPlainTextExt("notes.toml"));
    EXPECT_FALSE(IsPlainTextExt("a.xhtml"));
    EXPECT_FALSE(IsPlainTextExt("a.docx"));
    // Without a dot there is no extension, so the bare word "txt" is a file name and not a kind.
    EXPECT_FALSE(IsPlainTextExt("txt"));
}

TEST(QzFileUtils, UniqueNameSequence)
{
    QuireTest::TempDir dir;
    QString free = dir.file("free.txt");
    // The result tells whether the name had to be changed. A free name is left as it was.
    EXPECT_FALSE(MakeFileNameUnique(free));
    EXPECT_EQ(free, dir.file("free.txt"));
    dir.write("a.txt", "x");
    dir.write("a02.txt", "x");
    QString p = dir.file("a.txt");
    EXPECT_TRUE(MakeFileNameUnique(p));
    // Numbering starts at 02, and a02.txt is already there, so 03 is the first free number.
    EXPECT_EQ(p, dir.file("a03.txt"));
    // Takes a03 to a99, written with two digits like the names the function makes. The next number
    // simply grows to three digits, a100.
    for (int n = 3; n <= 99; ++n)
        dir.write(QString("a%1.txt").arg(n, 2, 10, QChar(u'0')), "x");
    EXPECT_EQ(GetUniqueFileName(dir.file("a.txt")), dir.file("a100.txt"));
    QDir(dir.path()).mkdir("Folder");
    QString folder = dir.file("Folder");
    EXPECT_TRUE(MakePathUnique(folder));
    EXPECT_EQ(folder, dir.file("Folder02"));
    // A name a sibling holds in another letter case is taken too: no case twins are made.
    QString twin = dir.file("folder");
    EXPECT_TRUE(MakePathUnique(twin));
    // Still free, which shows that the earlier call changed only the string: had it created
    // Folder02 on the disk, folder02 would be a case twin of it.
    EXPECT_EQ(twin, dir.file("folder02")) << "Folder is there";
    dir.write("Chapter.docx", "x");
    // The number goes before the extension, and the result keeps the letter case the caller asked
    // for, not that of the file on the disk.
    EXPECT_EQ(GetUniqueFileName(dir.file("chapter.DOCX")), dir.file("chapter02.DOCX"));
    EXPECT_TRUE(PathOrCaseTwinExists(dir.file("CHAPTER.docx")));
    EXPECT_FALSE(PathOrCaseTwinExists(dir.file("Chapter.doc")));
}

// The tree has four files, three folders and one link. The counts, sizes and name lists in the
// tests rest on it, so a new entry means working them out again. Each test gets a fresh fixture
// object and thus its own tree.
class FolderWalk : public ::testing::Test
{
protected:
    // The sizes written add up to 10 bytes: 5 + 1 + 3 + 1. A failed ASSERT_EQ here keeps the test
    // body from running, so no test walks a tree that lacks its link.
    void SetUp() override
    {
        dir.write("a.txt", "12345");
        dir.write(".hidden", "1");
        dir.write("sub/b.docx", "123");
        dir.write("sub/deeper/c.docx", "1");
        QDir(dir.path()).mkpath("empty");
        // A link back up the tree: a walk that followed it would never end.
        ASSERT_EQ(
            ::symlink(QFile::encodeName(dir.path()).constData(), QFile::encodeName(dir.file("sub/loop")).constData()),
            0);
    }
    QuireTest::TempDir dir;
};

TEST_F(FolderWalk, WalksDoNotFollowSymlinks)
{
    // A set, because the order in which a folder lists its entries is not fixed. The link itself
    // is reported as "sub/loop", but nothing below it.
    std::set<QString> seen;
    EXPECT_TRUE(IterateFolder(
        dir.path(),
        [&](const QString& folder, const TSearchRec& e) {
            seen.insert(CutBaseFolder(AddTrailingPathDelimiter(folder) + e.Name, dir.path()));
            return true;
        },
        true));
    EXPECT_EQ(seen,
              (std::set<QString>{"a.txt", ".hidden", "sub", "sub/b.docx", "sub/deeper", "sub/deeper/c.docx", "sub/loop",
                                 "empty"}));
    int visits = 0;
    // The callback returns true on the first visit and false on the second. That ends the whole
    // walk, inner folders included, and IterateFolder passes the false on.
    EXPECT_FALSE(IterateFolder(
        dir.path(), [&](const QString&, const TSearchRec&) { return ++visits < 2; }, true));
    EXPECT_EQ(visits, 2);

    // Starting at -1 makes an output that is never written show up as a failure.
    qint64 size = -1;
    int files = -1, folders = -1;
    GetFolderStats(dir.path(), dir.path(), size, files, folders, true);
    EXPECT_EQ(folders, 3); // sub, sub/deeper, empty
    EXPECT_EQ(files, 5);   // a.txt, .hidden, b.docx, c.docx and the link itself
    // The four files hold 10 bytes. What the link adds is left open, hence a lower bound.
    EXPECT_GE(size, 10);
    // The mask matches a.txt whatever its letter case, and the outputs are set anew rather than
    // added to the earlier totals.
    GetFolderStats(dir.path(), dir.path(), size, files, folders, false, "*.TXT");
    EXPECT_EQ(files, 1);
    EXPECT_EQ(size, 5);

    EXPECT_EQ(CountSubFolders(dir.path(), true), 3);
    EXPECT_EQ(CountSubFolders(dir.path(), false), 2);
    // Counts a.txt, b.docx and c.docx. GetFolderStats gives 5 for the same tree, so the two totals
    // are not interchangeable.
    EXPECT_EQ(CountFiles(dir.path(), true), 3); // hidden files and links not counted
    EXPECT_EQ(CountFiles(dir.path(), false), 1);
    // A null character inside the path is an error of the caller and raises, while a folder that
    // does not exist merely counts as 0.
    EXPECT_THROW(CountFiles(QString("bad") + QChar(0), false), EArgumentError);
    EXPECT_EQ(CountFiles(dir.file("missing"), true), 0);

    QStringList subs = GetSubFolders(dir.path(), TSearchOption::soAllDirectories);
    subs.sort();
    EXPECT_EQ(subs, QStringList({dir.file("empty"), dir.file("sub"), dir.file("sub/deeper")}));
    EXPECT_EQ(GetSubFolders(dir.path(), ToSearchOption(false), "e*"), QStringList({dir.file("empty")}));
    // Unlike CountFiles, which answers 0, listing a missing folder raises.
    EXPECT_THROW(GetSubFolders(dir.file("missing"), TSearchOption::soTopDirectoryOnly), EFileUtilsError);
    TStringList names;
    GetSubFolderList(dir.path(), names, false);
    names.Sort();
    EXPECT_EQ(names.ToStringList(), QStringList({"empty", "sub"}));

    // The limit is the exact length of the longest folder path here, and that path is still
    // reported: a path is too long from the limit on, not one past it.
    const int limit = int(dir.file("sub/deeper").size());
    EXPECT_EQ(FindFirstTooLongPath(dir.path(), faDirectory, limit, true), dir.file("sub/deeper"));
    EXPECT_EQ(FindFirstTooLongPath(dir.path(), faDirectory, limit, false), "");
    EXPECT_EQ(FindFirstTooLongPath(dir.path(), faDirectory, 10000, true), "");
}

TEST(FolderWalkOnThreads, TheFirstTooLongFolderIsTheOneTheWalkInOrderFinds)
{
    // Folders listed on several threads: of several folders too long, the one the walk in order
    // comes to first; none below a link; none when none is too long.
    QuireTest::TempDir dir;
    for (int part = 0; part < 40; ++part)
        for (int chapter = 0; chapter < 5; ++chapter)
            QDir().mkpath(dir.file(QString("Part %1/Chapter %2").arg(part).arg(chapter)));
    const QString longName(60, QChar(u'x'));
    for (const QString& rel :
         {QString("Part 7/Chapter 3/") + longName, QString("Part 31/") + longName + "y",
          QString("Part 2/Chapter 1/") + longName + "/" + longName, QString("Part 19/") + longName})
        QDir().mkpath(dir.file(rel));
    ASSERT_EQ(
        ::symlink(QFile::encodeName(dir.path()).constData(), QFile::encodeName(dir.file("Part 0/loop")).constData()),
        0);
    // Leaving out the temporary folder, the long paths measure 77, 69, 138 and 68 characters. The
    // limits that follow match 68 (all four are too long), 78 (just the nested one), 77 (Part 7
    // and Part 2), none, and every folder.
    for (const int limit : {int(dir.file("Part 19/").size()) + 60, int(dir.file("Part 2/Chapter 1/").size()) + 61,
                            int(dir.file("Part 2/Chapter 1/").size()) + 60, 10000, 1}) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(FindFirstTooLongFolder(dir.path(), limit),
                  FindFirstTooLongPath(dir.path(), faDirectory, limit, true));
    }
    EXPECT_EQ(FindFirstTooLongFolder(dir.path(), 10000), "");
    // The comparison above would also hold if both searches found nothing. Here "/Part 10" adds
    // exactly 8 characters, so something must be found.
    EXPECT_FALSE(FindFirstTooLongFolder(dir.path(), int(dir.path().size()) + 8).isEmpty());
}

TEST_F(FolderWalk, ExistenceTests)
{
    EXPECT_TRUE(PathExists(dir.file("a.txt")));
    EXPECT_TRUE(IsExistingFile(dir.file("a.txt")));
    EXPECT_FALSE(IsExistingFile(dir.file("sub")));
    EXPECT_TRUE(IsExistingFolder(dir.file("sub")));
    EXPECT_TRUE(IsExistingFolder(dir.file("sub/loop"))); // a link to a folder is a folder to look at
    EXPECT_FALSE(PathExists(dir.file("nothing")));
    EXPECT_FALSE(PathExists(""));
    EXPECT_TRUE(IsHiddenPath(dir.file(".hidden")));
    EXPECT_TRUE(IsEmptyFolder(dir.file("empty")));
    EXPECT_FALSE(IsEmptyFolder(dir.file("sub")));
    // Written out instead of EXPECT_THROW because the message is checked too: it must end with the
    // path that failed.
    try {
        IsEmptyFolder(dir.file("nothing"));
        FAIL();
    } catch (const EFileUtilsError& e) {
        EXPECT_TRUE(e.Message().endsWith(": " + dir.file("nothing")));
    }
    EXPECT_TRUE(FolderHasNoFiles(dir.file("empty")));
    // A missing folder has no files, so the answer is true where IsEmptyFolder raises. Callers
    // can't take true as proof that the folder exists.
    EXPECT_TRUE(FolderHasNoFiles(dir.file("nothing")));
    EXPECT_FALSE(FolderHasNoFiles(dir.file("sub")));
    EXPECT_TRUE(IsOnlyFileInFolder(dir.file("sub/deeper/c.docx")));
    EXPECT_FALSE(IsOnlyFileInFolder(dir.file("sub/b.docx"))); // its folder has sub-folders
    EXPECT_FALSE(IsOnlyFileInFolder(dir.file("missing.docx")));
}
