#include "foundation/QzFileUtils.h"
#include "foundation/UnreadableNames.h"
#include "TestUtils.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Removes what MakeRaw made, deepest first: the temporary folder's own clean-up cannot name it.
struct TRawCleanUp
{
    QList<QByteArray> Paths;
    ~TRawCleanUp()
    {
        for (auto it = Paths.crbegin(); it != Paths.crend(); ++it)
            (void)(it->endsWith('/') ? ::rmdir(it->constData()) : ::unlink(it->constData()));
    }
};

// Makes `rel` (bytes, any of them) below `folder`: a folder when it ends with '/', else a file.
void MakeRaw(const QString& folder, const QByteArray& rel, TRawCleanUp& made)
{
    made.Paths << QFile::encodeName(folder) + '/' + rel;
    const QByteArray path = QFile::encodeName(folder) + '/' + rel;
    if (rel.endsWith('/')) {
        ASSERT_EQ(::mkdir(path.constData(), 0700), 0) << path.toStdString();
        return;
    }
    const int fd = ::open(path.constData(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, "text", 4), 4);
    ::close(fd);
}

} // namespace

TEST(TUnreadableNames, ShownWithTheBytesThatAreNotTextEscaped)
{
    const struct
    {
        QByteArray Raw;
        bool Unreadable;
        QString Shown;
    } cases[] = {
        {"plain.docx", false, QStringLiteral("plain.docx")},
        {"caf\xc3\xa9.docx", false, QStringLiteral("caf\u00e9.docx")},
        {"\xf0\x9f\x93\x96 book", false, QStringLiteral("\U0001F4D6 book")},
        {"caf\xe9.docx", true, QStringLiteral("caf\\xe9.docx")},           // Latin-1
        {"\xc3\xa9t\xc3", true, QStringLiteral("\u00e9t\\xc3")},           // cut short
        {"a\xc0\xafz", true, QStringLiteral("a\\xc0\\xafz")},              // overlong "/"
        {"\xed\xa0\x80.txt", true, QStringLiteral("\\xed\\xa0\\x80.txt")}, // a lone surrogate
        {"\xff\xfe", true, QStringLiteral("\\xff\\xfe")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TUnreadableNames::IsUnreadable(c.Raw), c.Unreadable) << c.Raw.toHex().toStdString();
        EXPECT_EQ(TUnreadableNames::Shown(c.Raw), c.Shown) << c.Raw.toHex().toStdString();
    }
}

TEST(TUnreadableNames, WalksLeaveOutNamesThatAreNotTextAndReportThem)
{
    QuireTest::TempDir dir;
    const QString top = dir.file(QStringLiteral("prj"));
    dir.write(QStringLiteral("prj/good.docx"), "good");
    dir.write(QStringLiteral("prj/Part/inner.docx"), "inner");
    TRawCleanUp made;
    MakeRaw(top, "caf\xe9.docx", made);
    MakeRaw(top, "Part/r\xe9sum\xe9.docx", made);
    MakeRaw(top, "Sc\xe8nes/", made);
    MakeRaw(top, "Sc\xe8nes/hidden.docx", made);
    TUnreadableNames::Take(top);

    QStringList walked;
    QzFileUtils::IterateFolder(
        top,
        [&](const QString& folder, const TSearchRec& e) {
            walked << QzFileUtils::CutBaseFolder(folder + u'/' + e.Name, top + u'/');
            return true;
        },
        true);
    walked.sort();
    EXPECT_EQ(walked, QStringList({"Part", "Part/inner.docx", "good.docx"}));
    EXPECT_EQ(QzFileUtils::GetSubFolders(top, TSearchOption::soAllDirectories), QStringList({top + "/Part"}));

    // Told once, relative to the folder asked about; a folder outside it is not part of the answer.
    EXPECT_EQ(TUnreadableNames::Take(top + "/Part/"), QStringList({"r\\xe9sum\\xe9.docx"}));
    EXPECT_EQ(TUnreadableNames::Take(top), QStringList({"Sc\\xe8nes", "caf\\xe9.docx"}));
    EXPECT_TRUE(TUnreadableNames::Take(top).isEmpty());

    // Entries that are only counted still count: such a folder is not empty, such a file is a file.
    const QString only = dir.file(QStringLiteral("only"));
    ASSERT_TRUE(QDir().mkpath(only));
    MakeRaw(only, "\xe9t\xe9.txt", made);
    EXPECT_FALSE(QzFileUtils::IsEmptyFolder(only));
    EXPECT_FALSE(QzFileUtils::FolderHasNoFiles(only));
    EXPECT_EQ(QzFileUtils::CountFiles(only, false), 1);

    // The notice names each one and says nothing was changed; nothing on disk was.
    QzFileUtils::IterateFolder(
        top, [](const QString&, const TSearchRec&) { return true; }, true);
    const QString notice = TUnreadableNames::TakeNotice(top);
    EXPECT_TRUE(notice.contains("caf\\xe9.docx")) << notice.toStdString();
    EXPECT_TRUE(notice.contains("Part/r\\xe9sum\\xe9.docx")) << notice.toStdString();
    EXPECT_TRUE(TUnreadableNames::TakeNotice(top).isEmpty());
    struct stat st
    {};
    EXPECT_EQ(::stat((QFile::encodeName(top) + "/caf\xe9.docx").constData(), &st), 0);
    EXPECT_EQ(::stat((QFile::encodeName(top) + "/Sc\xe8nes/hidden.docx").constData(), &st), 0);
}

TEST(TUnreadableNames, AMessageAboutManyNamesStaysShort)
{
    // A folder brought from an old system may hold hundreds of such names: the message box names a
    // few and keeps its button on the screen; the log names them all.
    QuireTest::TempDir dir;
    const QString top = dir.file(QStringLiteral("old"));
    ASSERT_TRUE(QDir().mkpath(top));
    TRawCleanUp made;
    for (int i = 0; i < 23; ++i)
        MakeRaw(top, "chapitre \xe9" + QByteArray::number(i) + ".docx", made);
    QzFileUtils::IterateFolder(
        top, [](const QString&, const TSearchRec&) { return true; }, false);
    const QString notice = TUnreadableNames::TakeNotice(top);
    EXPECT_EQ(notice.count(QStringLiteral("chapitre \\xe9")), 20) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("and 3 more"))) << notice.toStdString();
}
