/*
 * Runs the helpers of QzFileUtils against real files and folders and checks results, exceptions
 * and what is left on disk afterwards. Tests that need files build them in a temporary folder of
 * their own. Where a helper depends on the environment or asks the user, the test first sets the
 * variable through an EnvGuard or installs a test host whose callbacks give the answer, and calls
 * the helper after that. Some helpers report a refusal by returning false and others by throwing
 * EFileOpError; which of the two happens is part of what is checked here.
 */
#include "foundation/QzFileOps.h"

#include "EnvGuard.h"
#include "foundation/QzAppHooks.h"
#include "TestHost.h"
#include "foundation/QzUtils.h"
#include "foundation/StringList.h"
#include "TestUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace QzFileUtils;
using QuireTest::TempDir;

namespace {

// A file that cannot be opened yields the text "<missing>" and not an empty array, so a comparison
// can tell a lost file from an empty one and the failure message shows which it was.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Sets access and modification time to the same whole second, with zero nanoseconds, so later
// comparisons in seconds are exact. The flag 0 makes the call follow a symbolic link to its
// target. A failed assertion leaves this function but not the test that called it.
void setMTime(const QString& path, qint64 secsSinceEpoch)
{
    const struct timespec times[2] = {{secsSinceEpoch, 0}, {secsSinceEpoch, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace

// The unit steps up only once the value is greater than 1024, not when it reaches it: 1024 stays
// "1024B" and 1025 becomes "1KB", just as 1048576 bytes are still "1024KB". At most one decimal is
// shown and a zero decimal is dropped, so 1536 / 1024 gives "1.5KB" and 2097152 gives "2MB". A
// negative size passes through as bytes.
TEST(QzFileOps, FormatFileSizeTable)
{
    const QLocale c = QLocale::c();
    const struct
    {
        qint64 size;
        const char* text;
    } cases[] = {
        {0, "0B"},
        {1, "1B"},
        {1023, "1023B"},
        {1024, "1024B"},
        {1025, "1KB"},
        {1536, "1.5KB"},
        {1048576, "1024KB"},
        {2097152, "2MB"},
        {1073741824, "1024MB"},
        {1288490189, "1.2GB"},
        {5368709120LL, "5GB"},
        {-1, "-1B"},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(FormatFileSize(tc.size, c), QString::fromLatin1(tc.text)) << tc.size;
    // The decimal sign comes from the locale passed in. For the second value, 123456789 / 1048576
    // is about 117.74, which is shown with a comma as "117,7MB".
    EXPECT_EQ(FormatFileSize(1536, QLocale(QLocale::German, QLocale::Germany)), "1,5KB");
    EXPECT_EQ(FormatFileSize(123456789, QLocale(QLocale::German, QLocale::Germany)), "117,7MB");
}

// Five GiB do not fit in 32 bits, so a size that passed through a 32-bit integer on its way would
// come back wrong. A missing file is reported as -1, which keeps it apart from an empty file of
// size 0.
TEST(QzFileOps, FileSizeOfSparseAndMissingFiles)
{
    TempDir dir;
    const QString big = dir.file("big.bin");
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(5368709120LL)); // sparse: no disk space is used
    f.close();
    EXPECT_EQ(GetFileSizeByName(big), 5368709120LL);
    EXPECT_EQ(GetFileSizeByName(dir.file("missing")), -1);
}

TEST(QzFileOps, Crc32cStandardVectorsAndChunkedFiles)
{
    // 0xE3069283 is the published check value of CRC-32C for the nine digits, so this pins the
    // polynomial and the bit order, not just agreement between two functions of the program.
    EXPECT_EQ(Crc32c("123456789", 9), 0xE3069283u);
    EXPECT_EQ(Crc32c("", 0), 0u);
    // Continuing from an earlier value gives the checksum of the whole.
    EXPECT_EQ(Crc32c("6789", 4, Crc32c("12345", 5)), 0xE3069283u);

    TempDir dir;
    EXPECT_EQ(GetFileCrc32c(dir.write("vector.txt", "123456789")), 0xE3069283u);
    EXPECT_EQ(GetFileCrc32c(dir.write("empty.txt", "")), 0u);
    // Several read chunks (the reader takes 256 KiB at a time).
    QByteArray data(700 * 1024 + 17, Qt::Uninitialized);
    // The pattern has to differ between chunks. The term i * 131 alone repeats every 256 bytes and
    // would make each 256 KiB chunk identical; i / 7 shifts it, so chunks that are read twice,
    // skipped or swapped change the checksum. The size, 716817 bytes, gives two full chunks and a
    // shorter third one of 192529 bytes.
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char((i * 131 + i / 7) & 0xFF);
    EXPECT_EQ(GetFileCrc32c(dir.write("big.bin", data)), Crc32c(data.constData(), data.size()));
}

// The checksum of an empty file is 0, so 0 cannot also stand for a failure. That is why both a
// missing file and a folder have to end in an exception.
TEST(QzFileOps, Crc32cOfUnreadableFileIsAnError)
{
    TempDir dir;
    EXPECT_THROW(GetFileCrc32c(dir.file("missing.docx")), EFileOpError);
    QDir().mkpath(dir.file("folder"));
    EXPECT_THROW(GetFileCrc32c(dir.file("folder")), EFileOpError);
}

TEST(QzFileOps, IsTextFileTable)
{
    TempDir dir;
    // The test looks for two zero bytes in one slot, where slots start at even offsets. In
    // "ab\0\0cd" the zeros fill the slot at offset 2, so the file is not text; in "abc\0\0d" they
    // fall at offsets 3 and 4, in two different slots. With six bytes the last slot read starts at
    // offset 2, since 4 is beyond 6 - 3, and so the zeros that end "abcd\0\0" go unseen. Lengths
    // are given explicitly because the data contains zero bytes.
    const struct
    {
        const char* name;
        QByteArray data;
        bool text;
    } cases[] = {
        {"empty", QByteArray(), true},
        {"utf8", QByteArray("Caf\xC3\xA9 au lait\n"), true},
        {"two-bytes", QByteArray(2, '\0'), true}, // fewer than three bytes
        {"zero-pair-even", QByteArray("ab\0\0cd", 6), false},
        {"zero-pair-odd", QByteArray("abc\0\0d", 6), true}, // the pair straddles two slots
        {"utf16", QByteArray("a\0\0\0b\0c\0", 8), false},
        {"zeros-in-last-pair", QByteArray("abcd\0\0", 6), true},          // pairs are read up to n - 3
        {"late-zeros", QByteArray(600, 'x') + QByteArray(4, '\0'), true}, // beyond the first 512
    };
    for (const auto& tc : cases)
        EXPECT_EQ(IsTextFile(dir.write(tc.name, tc.data)), tc.text) << tc.name;
    // A file that cannot be read counts as not text, unlike an empty one, which does count as
    // text.
    EXPECT_FALSE(IsTextFile(dir.file("missing")));
}

// The second argument chooses between the stored time and a corrected one. With true, a time lying
// in the future is replaced by the present minus 60 seconds; with false, the three days ahead come
// back unchanged.
TEST(QzFileOps, FutureModificationTimeIsClamped)
{
    TempDir dir;
    const QString file = dir.write("future.txt", "x");
    const qint64 future = QDateTime::currentSecsSinceEpoch() + 3 * 24 * 3600;
    setMTime(file, future);

    EXPECT_EQ(GetFileModificationTime(file, false).toSecsSinceEpoch(), future);
    EXPECT_EQ(GetFileModificationTimeUtc(file, false).toSecsSinceEpoch(), future);
    const qint64 clamped = GetFileModificationTime(file, true).toSecsSinceEpoch();
    // The expected value is computed after the call, so the clock may have moved on in between.
    // The comparisons therefore allow two seconds of difference and do not ask for equality.
    const qint64 expected = QDateTime::currentSecsSinceEpoch() - 60;
    EXPECT_LE(std::abs(clamped - expected), 2);
    EXPECT_EQ(GetFileModificationTime(file, true).timeSpec(), Qt::LocalTime);
    EXPECT_LE(std::abs(GetFileModificationTimeUtc(file, true).toSecsSinceEpoch() - expected), 2);

    EXPECT_FALSE(GetFileModificationTime(dir.file("missing")).isValid());
    EXPECT_FALSE(GetFileCreationTime(dir.file("missing")).isValid());
    EXPECT_TRUE(GetFileCreationTime(file).isValid());

    // A link whose target is gone answers with its own times instead of failing.
    const QString broken = dir.file("broken.docx");
    // The link is made to a name that was never created. Following it would fail, so valid times
    // can only come from the link itself.
    ASSERT_EQ(::symlink(QFile::encodeName(dir.file("gone.docx")).constData(), QFile::encodeName(broken).constData()),
              0);
    EXPECT_TRUE(GetFileModificationTime(broken).isValid());
    EXPECT_TRUE(GetFileModificationTimeUtc(broken).isValid());
    QDateTime created, accessed, written;
    EXPECT_TRUE(GetFileTimes(broken, created, accessed, written));
}

TEST(QzFileOps, CreationIsTheBirthTimeWhereTheFileSystemKeepsOne)
{
    TempDir dir;
    const QString file = dir.file("born.docx");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Written long after it was made (as far as its modification time tells).
    const qint64 old = 978307200; // 2001-01-01
    setMTime(file, old);
    struct statx sx;
    // The kernel is asked directly, which gives a value independent of the helper. The call can
    // succeed without delivering a birth time; whether it did shows only in stx_mask, and
    // stx_btime must not be read before that bit is checked.
    ASSERT_EQ(::statx(AT_FDCWD, QFile::encodeName(file).constData(), 0, STATX_BTIME, &sx), 0);
    const qint64 created = GetFileCreationTimeUtc(file).toSecsSinceEpoch();
    EXPECT_EQ(GetFileCreationTime(file).toSecsSinceEpoch(), created);
    if (sx.stx_mask & STATX_BTIME) {
        EXPECT_EQ(created, qint64(sx.stx_btime.tv_sec));
        // The file was made moments ago while its modification time says 2001, so a birth time
        // close to the present proves that the two were not mixed up.
        EXPECT_LE(std::abs(created - QDateTime::currentSecsSinceEpoch()), 60);
    } else {
        // No birth time on this file system: the modification time stands in.
        EXPECT_EQ(created, old);
    }
    QDateTime creation, accessed, written;
    ASSERT_TRUE(GetFileTimes(file, creation, accessed, written));
    EXPECT_EQ(creation.toSecsSinceEpoch(), created);
    EXPECT_EQ(written.toSecsSinceEpoch(), old);
}

// A difference of exactly one second still counts as equal: base + 1 against base is not newer,
// base + 2 is. The reverse question is asked too, so a comparison of the mere distance between the
// times would fail.
TEST(QzFileOps, NewerMeansMoreThanOneSecond)
{
    TempDir dir;
    const QString a = dir.write("a", "a");
    const QString b = dir.write("b", "b");
    const qint64 base = QDateTime::currentSecsSinceEpoch() - 3600;
    setMTime(b, base);
    setMTime(a, base + 1);
    EXPECT_FALSE(IsFileNewerThan(a, b));
    setMTime(a, base + 2);
    EXPECT_TRUE(IsFileNewerThan(a, b));
    EXPECT_FALSE(IsFileNewerThan(b, a));
}

TEST(QzFileOps, VersionOfTheProgramOnly)
{
    // Three dots mean a version of four parts. For a file other than the program the helper
    // throws, so callers cannot mistake an empty text for a version.
    EXPECT_EQ(GetFileVersionStr().count(u'.'), 3);
    TempDir dir;
    EXPECT_THROW(GetFileVersionStr(dir.write("x.bin", "x")), EFileOpError);
}

TEST(QzFileOps, ExeBitnessFromTheElfClass)
{
    TempDir dir;
    EXPECT_EQ(GetExeBitness(), TBinaryBitness::bb64bit);
    // The byte after the ELF signature holds the class, 1 for 32 bits and 2 for 64, and these six
    // bytes are enough for an answer. The literal is split after \x7F because a hex escape takes
    // in as many hex digits as follow, and the E of ELF is one.
    EXPECT_EQ(GetExeBitness(dir.write("elf32",
                                      QByteArray("\x7F"
                                                 "ELF\x01\x01",
                                                 6))),
              TBinaryBitness::bb32bit);
    EXPECT_EQ(GetExeBitness(dir.write("elf64",
                                      QByteArray("\x7F"
                                                 "ELF\x02\x01",
                                                 6))),
              TBinaryBitness::bb64bit);
    // Anything without the ELF signature, and a missing file too, gives bbUnknown and no
    // exception.
    EXPECT_EQ(GetExeBitness(dir.write("script", "#!/bin/sh\n")), TBinaryBitness::bbUnknown);
    EXPECT_EQ(GetExeBitness(dir.file("missing")), TBinaryBitness::bbUnknown);
}

// An occupied target is an expected outcome for RetryMoveFile, which returns false, and an error
// for MoveNoReplace, which throws. In both cases source and target must keep their content, so
// both are read again after each attempt.
TEST(QzFileOps, MovesNeverReplaceAnExistingTarget)
{
    TempDir dir;
    const QString src = dir.write("src.docx", "source");
    const QString dst = dir.write("dst.docx", "target");
    EXPECT_FALSE(RetryMoveFile(src, dst, 6, 200));
    EXPECT_EQ(readAll(src), "source");
    EXPECT_EQ(readAll(dst), "target");
    EXPECT_THROW(MoveNoReplace(src, dst), EFileOpError);
    EXPECT_EQ(readAll(src), "source");
    EXPECT_EQ(readAll(dst), "target");

    // rename() would silently replace an empty folder.
    QDir().mkpath(dir.file("folderA/inner"));
    QDir().mkpath(dir.file("folderB"));
    EXPECT_THROW(MoveNoReplace(dir.file("folderA"), dir.file("folderB")), EFileOpError);
    EXPECT_TRUE(QFileInfo(dir.file("folderA/inner")).isDir());

    EXPECT_TRUE(RetryMoveFile(src, dir.file("moved.docx"), 6, 200));
    EXPECT_FALSE(QFileInfo::exists(src));
    EXPECT_EQ(readAll(dir.file("moved.docx")), "source");
}

// A missing source is not treated like an occupied target: here RetryMoveFile throws instead of
// returning false, once its tries are used up. Both numbers are kept small so that the test does
// not wait long.
TEST(QzFileOps, RetryMoveOfMissingSourceThrowsAfterTries)
{
    TempDir dir;
    EXPECT_THROW(RetryMoveFile(dir.file("none"), dir.file("target"), 2, 1), EFileOpError);
    EXPECT_FALSE(QFileInfo::exists(dir.file("target")));
}

// A rename cannot cross from one file system to another, so the move has to copy and then delete.
// The test checks what a plain copy could lose: the modification time, set two hours back so that
// a fresh time would be noticed, and symbolic links inside a folder.
TEST(QzFileOps, MoveAcrossFileSystemsCopiesThenRemoves)
{
    if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        GTEST_SKIP() << "no tmpfs at /dev/shm";
    TempDir disk;
    QTemporaryDir shm(QStringLiteral("/dev/shm/quire-test-XXXXXX"));
    ASSERT_TRUE(shm.isValid());

    const QString file = disk.write("chapter.docx", "text");
    const qint64 old = QDateTime::currentSecsSinceEpoch() - 7200;
    setMTime(file, old);
    EXPECT_TRUE(RetryMoveFile(file, shm.path() + "/chapter.docx", 1, 0));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(readAll(shm.path() + "/chapter.docx"), "text");
    EXPECT_EQ(GetFileModificationTimeUtc(shm.path() + "/chapter.docx").toSecsSinceEpoch(), old);

    disk.write("book/part/a.txt", "a");
    // The target of the link is relative to the folder that holds it, so it still points to
    // part/a.txt after the whole folder has moved. It must arrive as a link and not as a second
    // copy of the file.
    ASSERT_EQ(::symlink("part/a.txt", QFile::encodeName(disk.file("book/link")).constData()), 0);
    MoveNoReplace(disk.file("book"), shm.path() + "/book");
    EXPECT_FALSE(QFileInfo::exists(disk.file("book")));
    EXPECT_EQ(readAll(shm.path() + "/book/part/a.txt"), "a");
    EXPECT_TRUE(QFileInfo(shm.path() + "/book/link").isSymLink());

    // Back onto an existing name: refused, both sides as they were.
    disk.write("book/keep.txt", "keep");
    EXPECT_THROW(MoveNoReplace(shm.path() + "/book", disk.file("book")), EFileOpError);
    EXPECT_EQ(readAll(disk.file("book/keep.txt")), "keep");
    EXPECT_EQ(readAll(shm.path() + "/book/part/a.txt"), "a");
}

// Copies of documents may hold private text, so the folder must be open to its owner alone (0700)
// and so must each copy (0600), whatever mode the source has. Pointing XDG_DATA_HOME into the
// test's folder keeps the user's own data folder out of it.
TEST(QzFileOps, TempCopiesArePrivateExclusiveAndUnique)
{
    TempDir dir;
    EnvGuard data("XDG_DATA_HOME", QFile::encodeName(dir.file("data")));
    const QString src = dir.write("Chapter.docx", "content");

    const QString temp = GetTempFolder(false);
    EXPECT_EQ(temp, dir.file("data") + "/Quirewright/Temp");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(temp).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(GetTempFolder(true).endsWith('/'));

    // The name is made of the given prefix, TEMP_, digits and the extension of the source. The
    // five characters cut off below are ".docx", so the second copy must have "02" between the
    // same stem and the extension.
    const QString first = CopyToTempFile(src, "pre_");
    const QString second = CopyToTempFile(src, "pre_");
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith("pre_TEMP_"));
    EXPECT_TRUE(first.endsWith(".docx"));
    // The same minute gives the same name: the second copy takes the next free one.
    EXPECT_EQ(second, first.left(first.size() - 5) + "02.docx");
    EXPECT_EQ(readAll(first), "content");
    EXPECT_EQ(readAll(second), "content");
    ASSERT_EQ(::stat(QFile::encodeName(first).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_THROW(CopyToTempFile(dir.file("missing.docx")), EFileOpError);
}

// A link standing where the temp folder belongs would send private copies to another place. The
// folder it points to exists and could be written, so the refusal is due to the link and not to a
// broken path.
TEST(QzFileOps, TempFolderThatIsALinkIsRefused)
{
    TempDir dir;
    EnvGuard data("XDG_DATA_HOME", QFile::encodeName(dir.file("data")));
    QDir().mkpath(dir.file("data/Quirewright"));
    QDir().mkpath(dir.file("elsewhere"));
    ASSERT_EQ(::symlink(QFile::encodeName(dir.file("elsewhere")).constData(),
                        QFile::encodeName(dir.file("data/Quirewright/Temp")).constData()),
              0);
    EXPECT_THROW(GetTempFolder(), EFileOpError);
}

TEST(QzFileOps, TempNames)
{
    // The plain form is TEMP_ and twelve digits. With true, an identifier of 32 upper-case hex
    // digits in groups of 8, 4, 4, 4 and 12 follows, without braces, which makes names distinct
    // even when the digits are the same.
    const QString plain = GenerateTempName(false);
    EXPECT_TRUE(QRegularExpression("^TEMP_\\d{12}$").match(plain).hasMatch()) << plain.toStdString();
    const QString unique = GenerateTempName(true);
    EXPECT_TRUE(QRegularExpression("^TEMP_\\d{12}_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(unique)
                    .hasMatch())
        << unique.toStdString();
}

TEST(QzFileOps, ForceFolderAndDeletion)
{
    TempDir dir;
    EXPECT_TRUE(ForceFolder(dir.file("a/b/c")));
    EXPECT_TRUE(QFileInfo(dir.file("a/b/c")).isDir());
    // An ordinary file cannot be the parent of a folder, so creating "sub" below it is bound to
    // fail. The message must end with the path that was asked for, as this tells the user which
    // folder was meant.
    const QString blocker = dir.write("file", "x");
    try {
        ForceFolder(blocker + "/sub");
        FAIL() << "no exception";
    } catch (const EFileOpError& e) {
        EXPECT_TRUE(e.Message().endsWith(" :" + blocker + "/sub")) << e.Message().toStdString();
    }

    // The first call removes the file, so the next two meet a missing one. The second argument
    // decides how that is reported: true gives false as the result, false gives an exception.
    EXPECT_TRUE(TryDeleteFile(blocker));
    EXPECT_FALSE(TryDeleteFile(blocker, true));
    EXPECT_THROW(TryDeleteFile(blocker, false), EFileOpError);
    // The third path was never written. It does not stop the run and is left out of the count, so
    // the result is 2 for three paths.
    EXPECT_EQ(DeleteFiles({dir.write("x1", "1"), dir.write("x2", "2"), dir.file("x3")}), 2);
}

// The link in the tree leads to a folder outside it. A recursive deletion that entered links as if
// they were folders would destroy keep.txt, which is why that file is read after the tree is gone.
TEST(QzFileOps, ShellDeleteRemovesLinksNotTheirTargets)
{
    TempDir dir;
    const QString outside = dir.write("outside/keep.txt", "keep");
    dir.write("tree/sub/a.txt", "a");
    ASSERT_EQ(::symlink(QFile::encodeName(dir.file("outside")).constData(),
                        QFile::encodeName(dir.file("tree/link")).constData()),
              0);
    QString error;
    EXPECT_TRUE(ShellDelete(dir.file("tree"), error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.file("tree")));
    EXPECT_EQ(readAll(outside), "keep");

    // The callback holds a reference to this variable, so it is declared before the host and
    // outlives it.
    QString shown;
    auto host = std::make_shared<QuireTest::TTestHost<>>();
    host->OnErrorBox = [&](const QString& m) { shown = m; };
    QzAppHost::TScopedHost installed(host);
    // The tree was deleted above, so this call must fail. With both trailing flags false the
    // message goes to the caller and also to the host's error box, with the same text.
    EXPECT_FALSE(ShellDelete(dir.file("tree"), error, false, false));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(shown, error);
}

// The meaning of the target depends on whether it exists. An existing folder receives the source
// under its own name, as in into/book/ch/1.txt; a name not yet taken becomes the name of the copy,
// as in copy/ch/1.txt.
TEST(QzFileOps, ShellCopyFollowsTheShellRules)
{
    TempDir dir;
    const QString file = dir.write("a.txt", "a");
    QDir().mkpath(dir.file("into"));
    EXPECT_TRUE(ShellCopy(file, dir.file("into"))); // into an existing folder
    EXPECT_EQ(readAll(dir.file("into/a.txt")), "a");
    EXPECT_TRUE(ShellCopy(file, dir.file("renamed.txt"))); // to a new name
    EXPECT_EQ(readAll(dir.file("renamed.txt")), "a");
    dir.write("a.txt", "new");
    EXPECT_TRUE(ShellCopy(file, dir.file("into"))); // overwrites without asking
    EXPECT_EQ(readAll(dir.file("into/a.txt")), "new");

    dir.write("book/ch/1.txt", "1");
    EXPECT_TRUE(ShellCopy(dir.file("book"), dir.file("into")));
    EXPECT_EQ(readAll(dir.file("into/book/ch/1.txt")), "1");
    EXPECT_TRUE(ShellCopy(dir.file("book"), dir.file("copy")));
    EXPECT_EQ(readAll(dir.file("copy/ch/1.txt")), "1");

    // A folder copied into its own subfolder would keep finding the copy it is making. The call
    // has to refuse before it creates anything, hence the check that book/ch/book does not exist.
    EXPECT_FALSE(ShellCopy(dir.file("book"), dir.file("book/ch")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("book/ch/book")));
    EXPECT_FALSE(ShellCopy(dir.file("missing"), dir.file("into")));
    QObject owner;
    EXPECT_TRUE(ShellCopy(&owner, file, dir.file("owned.txt")));
    EXPECT_EQ(readAll(dir.file("owned.txt")), "new");
}

// Registering b, a, b gives the list a, b: a repeated path is kept once and the result is in
// sorted order, not in order of registration. Deleting returns the number of files removed and
// empties the list, so a second run would not meet the same paths again.
TEST(QzFileOps, DeleteAtExitListsEachPathOnce)
{
    TempDir dir;
    const QString a = dir.write("a.tmp", "a");
    const QString b = dir.write("b.tmp", "b");
    DeleteFileAtExit(b);
    DeleteFileAtExit(a);
    DeleteFileAtExit(b);
    EXPECT_EQ(FilesRegisteredForExit(), QStringList({a, b}));
    EXPECT_EQ(DeleteFilesRegisteredForExit(), 2);
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_TRUE(FilesRegisteredForExit().isEmpty());
}

TEST(QzFileOps, LockTestUsesOurEditorsAndLiveOfficeLocks)
{
    TempDir dir;
    const QString doc = dir.write("Chapter 1.docx", "doc");
    EXPECT_FALSE(IsFileLocked(dir.file("missing.docx")));
    EXPECT_FALSE(IsFileLocked(doc));

    // Registrations are counted per document, and the path is normalised first: the spelling with
    // "/./" counts for the same file. Two registrations therefore need two removals before the
    // document is free.
    RegisterOpenDocument(doc);
    RegisterOpenDocument(dir.path() + "/./Chapter 1.docx");
    EXPECT_TRUE(IsFileLocked(doc));
    UnregisterOpenDocument(doc);
    EXPECT_TRUE(IsFileLocked(doc)); // the second editor still has it
    UnregisterOpenDocument(doc);
    EXPECT_FALSE(IsFileLocked(doc));

    // The fields of the lock file are separated by commas; the test fills in a user name, the
    // host, a time and the address of the office profile. The host decides whether the lock can be
    // verified: one from this machine counts only while an office process with that profile runs,
    // one from elsewhere has to be believed.
    const QString lock = OfficeLockFileName(doc);
    EXPECT_EQ(QFileInfo(lock).fileName(), ".~lock.Chapter 1.docx#");
    const QString profile = "file://" + dir.file("profile");
    const QString host = QSysInfo::machineHostName();

    // Written by this machine, but no office runs with that profile: stale.
    dir.write(".~lock.Chapter 1.docx#", (",writer," + host + ",14.12.2026 08:54," + profile + ";").toUtf8());
    EXPECT_FALSE(IsFileLocked(doc));
    // Written by another machine: held.
    dir.write(".~lock.Chapter 1.docx#", ",writer,some-other-host,14.12.2026 08:54,file:///x;");
    EXPECT_TRUE(IsFileLocked(doc));

    // An office process of this machine with that profile: held. The stand-in is a shell
    // started under the name soffice.bin, with the profile in its argument list.
    const QString shell = QStandardPaths::findExecutable("bash");
    ASSERT_FALSE(shell.isEmpty());
    dir.write(".~lock.Chapter 1.docx#", (",writer," + host + ",14.12.2026 08:54," + profile + ";").toUtf8());
    const QString fakeOffice = dir.file("soffice.bin");
    ASSERT_TRUE(QFile::link(shell, fakeOffice));
    QProcess office;
    // The trailing "true" matters. With "sleep 60" alone the shell may replace itself by sleep,
    // and the process would lose both the name soffice.bin and the argument with the profile. The
    // argument after the script is ignored by the script itself but stays visible in the process's
    // argument list.
    office.start(fakeOffice, {"-c", "sleep 60; true", "-env:UserInstallation=" + profile});
    ASSERT_TRUE(office.waitForStarted());
    EXPECT_TRUE(IsFileLocked(doc));
    EXPECT_FALSE(WaitForFileAccess(doc, 100, 10));
    office.kill();
    // Waiting makes sure the process is really gone before the lock is tested again. The lock file
    // itself is still in place, so the answer changes only because its holder has ended.
    office.waitForFinished();
    EXPECT_FALSE(IsFileLocked(doc));
    EXPECT_TRUE(WaitForFileAccess(doc, 0, 10));
    // A missing file is not locked, yet access to it cannot be had, so the wait ends with false
    // here although IsFileLocked also says false for such a file.
    EXPECT_FALSE(WaitForFileAccess(dir.file("missing.docx"), 0, 10));
}

TEST(QzFileOps, DialogHelpers)
{
    // The extension is trimmed and loses a leading dot, so " .docx " and "docx" lead to the same
    // pattern. Without an extension the result is empty, even when the entry for all files is
    // asked for.
    EXPECT_EQ(MakeFileDialogFilter("Word Documents", "docx", false), "Word Documents (*.docx)");
    EXPECT_EQ(MakeFileDialogFilter("Word Documents", " .docx ", true), "Word Documents (*.docx);;All Files (*)");
    EXPECT_EQ(MakeFileDialogFilter("Word Documents", "", true), "");

    TempDir dir;
    TFolderDialogRequest asked;
    // The callback reads this variable at the time of each call, so assigning to it below changes
    // what the next dialog returns.
    QString answer = dir.path();
    QString shown;
    auto host = std::make_shared<QuireTest::TTestHost<>>();
    host->OnChooseFolder = [&](const TFolderDialogRequest& r) {
        asked = r;
        return answer;
    };
    host->OnErrorBox = [&](const QString& m) { shown = m; };
    QzAppHost::TScopedHost installed(host);

    // The variable is input and output at once. Neither the file nor its folder exists; the dialog
    // then starts in the folder part of the path and gets the full path as its file name text.
    QString folder = dir.file("not-there/x.txt");
    EXPECT_TRUE(SelectFolderDlg(folder));
    EXPECT_EQ(asked.Caption, "Please Select a Folder:");
    EXPECT_EQ(asked.StartFolder, dir.file("not-there"));
    EXPECT_EQ(asked.FileNameText, dir.file("not-there/x.txt"));
    EXPECT_EQ(asked.OkButtonText, "Select");
    EXPECT_EQ(asked.Owner, nullptr);
    EXPECT_FALSE(asked.UseOlderDialog);
    EXPECT_EQ(folder, dir.path());

    // The form the dialog belongs to reaches the picker.
    QObject form;
    EXPECT_TRUE(SelectFolderDlg(folder, &form, "Create a new project folder", true));
    EXPECT_EQ(asked.Owner, &form);
    EXPECT_EQ(asked.StartFolder, dir.path());
    EXPECT_TRUE(asked.UseOlderDialog);

    // A chosen folder that does not exist is refused: the error box names it, the result is false
    // and the caller's variable keeps its earlier value.
    answer = dir.file("gone");
    EXPECT_FALSE(SelectFolderDlg(folder, "Pick"));
    EXPECT_EQ(asked.Caption, "Pick");
    EXPECT_EQ(folder, dir.path());
    EXPECT_TRUE(shown.endsWith("\n" + answer)) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("The selected folder (shown below) does NOT exist"));

    // An empty answer means that nothing was chosen, and the call returns false.
    answer.clear();
    EXPECT_FALSE(SelectFolderDlg(folder));
}

TEST(QzFileOps, SpecialFolders)
{
    TempDir dir;
    EnvGuard home("HOME", QFile::encodeName(dir.path()));
    // Without info.json the answer is empty and no error. The file is read from the home folder,
    // and just the path of the "personal" entry counts, so a file with a "business" entry alone
    // gives an empty answer as well.
    EXPECT_EQ(GetDropboxFolder(), "");
    dir.write(".dropbox/info.json", R"({"personal": {"path": "/home/me/Dropbox", "host": 1}})");
    EXPECT_EQ(GetDropboxFolder(), "/home/me/Dropbox");
    dir.write(".dropbox/info.json", R"({"business": {"path": "/x"}})");
    EXPECT_EQ(GetDropboxFolder(), "");
    EXPECT_EQ(GetOneDriveFolder(), "");
    EXPECT_EQ(GetSystemDriveRoot(), "/");

    // Special folders by number: the desktop's own folders, nothing for Windows-only ones.
    EnvGuard config("XDG_CONFIG_HOME", QFile::encodeName(dir.file("cfg")));
    EnvGuard data("XDG_DATA_HOME", QFile::encodeName(dir.file("data")));
    EXPECT_EQ(GetSpecialFolder(CSIDL_PROFILE), dir.path());
    EXPECT_EQ(GetSpecialFolder(CSIDL_APPDATA), dir.file("cfg"));
    // The extra bit 0x8000 is not part of the folder number and must not change which folder is
    // returned.
    EXPECT_EQ(GetSpecialFolder(CSIDL_LOCAL_APPDATA | 0x8000), dir.file("data"));
    EXPECT_EQ(GetSpecialFolder(CSIDL_PERSONAL), GetMyDocumentsFolder());
    EXPECT_EQ(GetSpecialFolder(36), ""); // the Windows folder
    EXPECT_EQ(GetSpecialFolder(-1), "");
    EXPECT_TRUE(QFileInfo(GetOwnModuleName()).isExecutable());
}

// The replaced file must look untouched except for its content: without a mode argument the old
// permissions, here 0640, are carried over, while a mode given by the caller wins over them.
// Comparing with 07777 also covers the set-user, set-group and sticky bits.
TEST(QzFileOps, ReplacingWriteKeepsModeLinkAndFolderClean)
{
    TempDir dir;
    const QString file = dir.write("notes.txt", "old");
    ::chmod(QFile::encodeName(file).constData(), 0640);
    WriteFileReplacing(file, "new");
    EXPECT_EQ(readAll(file), "new");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    WriteFileReplacing(file, "secret", 0600);
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Through a link the file it names is replaced and the link stays a link.
    ASSERT_EQ(::symlink("notes.txt", QFile::encodeName(dir.file("link")).constData()), 0);
    WriteFileReplacing(dir.file("link"), "via link");
    EXPECT_TRUE(QFileInfo(dir.file("link")).isSymLink());
    EXPECT_EQ(readAll(file), "via link");

    EXPECT_THROW(WriteFileReplacing(dir.file("no/such/folder/x.txt"), "x"), EFileOpError);
    // The two entries are notes.txt and the link. A temporary file left behind by one of the
    // writes, hidden or not, would raise the count.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

TEST(QzFileOps, FullDiskFailsTheWriteAndKeepsTheOldFile)
{
    QuireTest::SmallFileSystem fs;
    if (!fs.available())
        GTEST_SKIP() << "no small file system to fill: " << fs.whyNot().toStdString();
    const QString file = fs.path() + "/list.txt";
    const QByteArray old = "first line\nsecond line\n";
    WriteFileReplacing(file, old);
    fs.fill();

    // Small enough to sit in any write buffer: the failure shows only when it is flushed.
    try {
        // The free space is used up, so these 3000 bytes cannot be stored. The error must carry
        // the system's reason and end with the path the caller gave, not the name of a temporary
        // file.
        WriteFileReplacing(file, QByteArray(3000, 'x'));
        ADD_FAILURE() << "a write to a full disk reported success";
    } catch (const EFileOpError& e) {
        EXPECT_TRUE(e.Message().contains("No space left on device")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().endsWith(file)) << e.Message().toStdString();
    }
    EXPECT_EQ(readAll(file), old);
    TStringList lines;
    lines.SetText("replaced\n");
    // The string list reports the same failure with its own exception type, so a handler for
    // EFileOpError alone would not be the one expected here.
    EXPECT_THROW(lines.SaveToFile(file), EStringListError);
    EXPECT_EQ(readAll(file), old);
    // Nothing half-written is left beside it.
    EXPECT_EQ(QDir(fs.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{".filler", "list.txt"}));

    fs.release();
    // The failed save has not cost the list its content: as soon as there is room again, the same
    // object can be saved.
    lines.SaveToFile(file);
    EXPECT_EQ(readAll(file), "replaced\n");
}
