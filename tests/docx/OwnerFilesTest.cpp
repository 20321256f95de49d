/*
 * Pins down how lock files beside a document are found, read and removed, both the "~$" kind that
 * Word leaves and the ".~lock.…#" kind that LibreOffice leaves. Each lock test works in its own
 * temporary directory and checks the answer as well as whether the file is still there. The last
 * test is separate and covers the mapping from heading levels to style names and numbers.
 */
#include "docx/QzMsWordUtils.h"
#include "TestUtils.h"

#include <QFile>
#include <QSysInfo>
#include <gtest/gtest.h>

using QzWordEngine::TQzMsWordUtils;

TEST(OwnerFiles, CandidatesInWordsOrder)
{
    QStringList list;
    // The candidates replace two, one and then none of the leading characters by "~$": "Chapter
    // 1.docx" gives "~$apter 1.docx", "~$hapter 1.docx" and "~$Chapter 1.docx". The comparison is
    // on the whole list, so the order counts.
    TQzMsWordUtils::GetPossibleOwnerFilePaths(QStringLiteral("/p/Chapter 1.docx"), list);
    EXPECT_EQ(list,
              (QStringList{QStringLiteral("/p/~$apter 1.docx"), QStringLiteral("/p/~$hapter 1.docx"),
                           QStringLiteral("/p/~$Chapter 1.docx")}));
    // A one-character name has too few characters to drop and yields nothing; with two characters
    // the full set of three comes back.
    list.clear();
    TQzMsWordUtils::GetPossibleOwnerFilePaths(QStringLiteral("/p/a"), list);
    EXPECT_TRUE(list.isEmpty());
    TQzMsWordUtils::GetPossibleOwnerFilePaths(QStringLiteral("/p/ab"), list);
    EXPECT_EQ(list.size(), 3);
}

TEST(OwnerFiles, VisibleOwnerFileIsNotStale)
{
    QuireTest::TempDir dir;
    const QString doc = dir.write(QStringLiteral("Chapter.docx"), "x");
    // This is the first candidate form for Chapter.docx, with "Ch" replaced, so a wrong name is
    // not why it goes unreported.
    const QString owner = dir.write(QStringLiteral("~$apter.docx"), "owner");
    QString found;
    // "~$" files are never dot-files, so on Linux they are never hidden and never cleaned.
    EXPECT_FALSE(TQzMsWordUtils::HasOwnerFile(doc, found));
    EXPECT_FALSE(TQzMsWordUtils::CheckAndCleanAbnormalLockingFile(nullptr, doc, true));
    EXPECT_TRUE(QFile::exists(owner));
}

TEST(OwnerFiles, OfficeLockOnlyRemovedWhenOursAndEnded)
{
    QuireTest::TempDir dir;
    const QString doc = dir.write(QStringLiteral("Notes.docx"), "x");
    const QString lock = TQzMsWordUtils::GetOfficeLockFilePath(doc);
    EXPECT_TRUE(lock.endsWith(QStringLiteral("/.~lock.Notes.docx#")));
    dir.write(QStringLiteral(".~lock.Notes.docx#"),
              "Jane Doe,jane,laptop,14.12.2026 09:00,file:///home/jane/.config/libreoffice/4;");
    const auto info = TQzMsWordUtils::ReadOfficeLockFile(lock);
    ASSERT_TRUE(info);
    // display name, login, host, date, profile: the order LibreOffice writes them in
    EXPECT_EQ(info->UserName, QStringLiteral("Jane Doe"));
    EXPECT_EQ(info->SystemUserName, QStringLiteral("jane"));
    EXPECT_EQ(info->HostName, QStringLiteral("laptop"));
    EXPECT_EQ(info->ProfileUrl, QStringLiteral("file:///home/jane/.config/libreoffice/4"));

    const QString ours = QStringLiteral("file:///tmp/quire-profile-1");
    // The callback gets the profile URL from the lock and says whether it belongs to a session of
    // ours that has ended. The lock written above names another profile, so it stays.
    auto endedOfOurs = [&](const QString& url) { return url == ours; };
    EXPECT_FALSE(TQzMsWordUtils::CleanStaleOfficeLockFile(doc, endedOfOurs));
    EXPECT_TRUE(QFile::exists(lock));

    // Our profile path, but written on another machine: left alone.
    dir.write(QStringLiteral(".~lock.Notes.docx#"),
              "Q,q,elsewhere.example,14.12.2026 09:00,file:///tmp/quire-profile-1;");
    EXPECT_FALSE(TQzMsWordUtils::CleanStaleOfficeLockFile(doc, endedOfOurs));
    EXPECT_TRUE(QFile::exists(lock));

    // Now both conditions hold: the host field is this machine's name and the callback accepts the
    // profile. This is the one case of the three in which the lock is deleted.
    dir.write(QStringLiteral(".~lock.Notes.docx#"),
              "Q,q," + QSysInfo::machineHostName().toUtf8() + ",14.12.2026 09:00,file:///tmp/quire-profile-1;");
    EXPECT_TRUE(TQzMsWordUtils::CleanStaleOfficeLockFile(doc, endedOfOurs));
    EXPECT_FALSE(QFile::exists(lock));
}

TEST(WordNames, HeadingStylesAndOutlineNames)
{
    EXPECT_EQ(TQzMsWordUtils::GetHeadingStyleNameByLevel(3), QStringLiteral("Heading 3"));
    EXPECT_EQ(TQzMsWordUtils::GetHeadingStyleNameByLevel(10), QStringLiteral("Normal"));
    // Levels 1 to 9 map to -(level + 1), so 1 gives -2 and 9 gives -10. Levels outside that range,
    // here 0 and 10, fall back to -1, the number of the Normal style.
    EXPECT_EQ(TQzMsWordUtils::GetHeadingStyleByLevel(1), -2);
    EXPECT_EQ(TQzMsWordUtils::GetHeadingStyleByLevel(9), -10);
    EXPECT_EQ(TQzMsWordUtils::GetHeadingStyleByLevel(0), -1);
    EXPECT_EQ(TQzMsWordUtils::GetHeadingStyleByLevel(10), -1);
    // Outline level 10 is body text, one past the nine heading levels.
    EXPECT_EQ(TQzMsWordUtils::GetOutlineLevelName(10), QStringLiteral("Body Text"));
    EXPECT_EQ(TQzMsWordUtils::GetOutlineLevelName(2), QStringLiteral("Heading 2"));
}
