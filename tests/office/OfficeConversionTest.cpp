/*
 * Runs the conversion code against a real office and checks the files it leaves behind. A typical
 * test writes a source with DocxFixture into its own temporary folder, converts it with
 * OfficeWordOps::ConvertFile through the shared Office instance, then reads the target back and
 * looks for stray copies or locks. The instance outlives the single test, so each test has to
 * leave it usable, or restartable as the one that kills it does. The two tests on save formats and
 * copy names work without an office.
 */
#include "DocxFixture.h"
#include "office/OfficeDocument.h"
#include "office/OfficeInstance.h"
#include "office/OfficeLockFiles.h"
#include "OfficeTestSupport.h"
#include "office/OfficeWordOps.h"
#include "office/QzOLEUtils.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzUtils.h"
#include "TestUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// A file that cannot be opened reads as an empty string, so a missing target shows up as a failed
// text check.
QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The pattern follows the names made by OfficeWordOps::MakeTempCopyPath; an empty list means that
// no copy was left behind.
QStringList TempCopiesIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("TEMP_*")}, QDir::Files);
}

// One office for the suite: starting one costs seconds, and reuse is what the program does.
class OfficeConversion : public ::testing::Test
{
protected:
    // Runs once before the suite's first test. Without an installation Office stays null, so a
    // test must pass REQUIRE_OFFICE before it uses the pointer.
    static void SetUpTestSuite()
    {
        if (!TOfficeInstallation::IsInstalled())
            return;
        TOfficeInstance::Options o;
        // Three minutes for each call.
        o.CallTimeoutMs = 180000;
        Office = std::make_shared<TOfficeInstance>(o);
    }
    // Lets go of the instance while the program is still fully running, not during the destruction
    // of statics at exit.
    static void TearDownTestSuite() { Office.reset(); }
    static inline std::shared_ptr<TOfficeInstance> Office;
    // GoogleTest builds a new fixture object for each test, so files of the same name in different
    // tests do not meet.
    QuireTest::TempDir Dir;
};

} // namespace

// The table fixes three rules: case does not matter, the leading dot may be left out ("html" gives
// 10 like ".html"), and an unknown or empty extension gives -1.
TEST(OfficeWordOps, SaveFormatByExtension)
{
    const struct
    {
        const char* ext;
        int format;
    } cases[] = {
        {".docx", 12}, {".DOCX", 12}, {".doc", 0},  {".rtf", 6},  {".Txt", 7},  {".html", 10}, {".htm", 10},
        {"html", 10},  {".dotx", 14}, {".pdf", 17}, {".odt", 23}, {".xyz", -1}, {"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OfficeWordOps::GetSaveFormatByFileExt(c.ext), c.format) << c.ext;
}

TEST(OfficeWordOps, TempCopyNameIsTimeStampedAndMadeUnique)
{
    QuireTest::TempDir dir;
    const QString first = OfficeWordOps::MakeTempCopyPath(dir.path(), "/x/My Doc.docx");
    EXPECT_TRUE(QFileInfo(first).fileName().contains(QRegularExpression("^TEMP_\\d{12}\\.docx$")))
        << first.toStdString();
    // Creating the file takes the first name, which forces the second call to find another one.
    QFile(first).open(QIODevice::WriteOnly);
    const QString second = OfficeWordOps::MakeTempCopyPath(dir.path(), "/x/My Doc.docx");
    // same minute (or the next one, should the clock just have turned): never the taken name
    EXPECT_NE(second, first);
    // Compares the stems. The first name loses ".docx" (5 characters), the second loses two digits
    // and ".docx" (7). With the stem TEMP_202612170500 the second name is
    // TEMP_20261217050002.docx, and the stems match. If the minute turned in between, the second
    // name has no extra digits, the stems differ and the suffix is not checked.
    if (second.left(second.size() - 7) == first.left(first.size() - 5)) {
        EXPECT_TRUE(second.endsWith("02.docx")) << second.toStdString();
    }
}

TEST_F(OfficeConversion, DocxToEveryFormatAndBack)
{
    REQUIRE_OFFICE();
    const QString src =
        DocxFixture::Write(Dir.file("story.docx"), {"Chapter One", "It was a dark and stormy night.", "Ünïcödé ✓"});
    for (const char* ext : {".html", ".pdf", ".txt", ".doc", ".rtf", ".odt", ".dotx"}) {
        // Targets go into a subfolder so that the listing of the source folder at the end shows
        // only what the conversions left beside the source.
        const QString target = Dir.file(QStringLiteral("out/story") + ext);
        QDir().mkpath(Dir.file("out"));
        EXPECT_TRUE(OfficeWordOps::ConvertFile(src, target, QString(ext), Office, false, QString(), false)) << ext;
        EXPECT_GT(QFileInfo(target).size(), 0) << ext;
    }
    // The text target must separate paragraphs with a bare line feed and keep the non-ASCII
    // characters in UTF-8.
    EXPECT_TRUE(ReadText(Dir.file("out/story.txt")).contains("It was a dark and stormy night.\nÜnïcödé ✓"));
    // simplified() turns each run of white space into one space, so a line wrapped inside the
    // sentence in the HTML source does not matter.
    EXPECT_TRUE(ReadText(Dir.file("out/story.html")).simplified().contains("dark and stormy night."));
    EXPECT_TRUE(ReadText(Dir.file("out/story.pdf")).startsWith("%PDF"));

    // and back: .doc and .rtf to .docx keep the text
    for (const char* from : {"story.doc", "story.rtf", "story.odt"}) {
        // The old extension stays in the name (story.doc.docx, story.rtf.docx), so the three
        // results do not overwrite each other.
        const QString back = Dir.file(QStringLiteral("back/") + from + ".docx");
        QDir().mkpath(Dir.file("back"));
        ASSERT_TRUE(OfficeWordOps::ConvertFile(Dir.file(QStringLiteral("out/") + from), back, QStringLiteral(".docx"),
                                               Office, false, QString(), false));
        auto doc = Office->LoadDocument(back, {TOfficeLoadOptions{true, true, {}}});
        EXPECT_TRUE(doc->Text().contains("It was a dark and stormy night.")) << from;
    }
    // the source folder got no lock or copy
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"story.docx"});
}

// The format argument decides, not the target's name: with none given, a.out becomes RTF. An
// unknown extension maps to -1, as in the table above, and that number appears in the error.
TEST_F(OfficeConversion, EmptyFormatMeansRtfAndUnknownFormatFails)
{
    REQUIRE_OFFICE();
    const QString src = DocxFixture::Write(Dir.file("a.docx"), {"Alpha"});
    ASSERT_TRUE(
        OfficeWordOps::ConvertFile(src, Dir.file("a.out"), std::nullopt, Office, false, QString(), false, 1, 0));
    EXPECT_TRUE(ReadText(Dir.file("a.out")).startsWith("{\\rtf"));
    // Caught by hand because the message is checked too. FAIL() returns from the test without
    // throwing, so the handler below does not swallow it.
    try {
        OfficeWordOps::ConvertFile(src, Dir.file("a.xyz"), QStringLiteral(".xyz"), Office, false, QString(), false);
        FAIL() << "converted to an unknown format";
    } catch (const EAppBaseException& e) {
        EXPECT_TRUE(e.Message().contains("format -1")) << e.Message().toStdString();
        // The extension named in the message is the source's, not the .xyz of the target.
        EXPECT_TRUE(e.Message().endsWith("; File extension in context:.docx")) << e.Message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(Dir.file("a.xyz")));
    // a failed conversion from a copy removes the copy as well
    EXPECT_THROW(
        OfficeWordOps::ConvertFile(src, Dir.file("a.xyz"), QStringLiteral(".xyz"), Office, true, QString(), true),
        EAppBaseException);
    // The last argument asked for the copy beside the target, which here is Dir itself, so this is
    // the folder to look in.
    EXPECT_TRUE(TempCopiesIn(Dir.path()).isEmpty());
}

TEST_F(OfficeConversion, MissingSourceIsRefusedWithTheDecoratedMessage)
{
    REQUIRE_OFFICE();
    const QString missing = Dir.file("gone.docx");
    try {
        OfficeWordOps::ConvertFile(missing, Dir.file("gone.html"), QStringLiteral(".html"), Office, false, QString(),
                                   false);
        FAIL() << "converted a missing file";
    } catch (const EAppBaseException& e) {
        // The whole message is compared, so a change to either its wording or the appended context
        // breaks this test.
        EXPECT_EQ(e.Message(), "File does NOT exist: " + missing + "; File extension in context:.docx");
    }
}

TEST_F(OfficeConversion, SourceOpenInTheOfficeIsConvertedFromACopyThatIsRemoved)
{
    REQUIRE_OFFICE();
    const QString src = DocxFixture::Write(Dir.file("open.docx"), {"Held open"});
    auto held = Office->LoadDocument(src, {}); // read-write: the office holds it and locks it
    // Makes sure the conversion below really meets an open document; otherwise the test could pass
    // without needing a copy.
    ASSERT_TRUE(OfficeWordOps::IsDocumentOpened(*Office, src));
    QDir().mkpath(Dir.file("site"));
    const QString target = Dir.file("site/open.html");
    // the copy goes beside the target when asked
    ASSERT_TRUE(OfficeWordOps::ConvertFile(src, target, QStringLiteral(".html"), Office, false, QString(), true));
    EXPECT_TRUE(ReadText(target).contains("Held open"));
    EXPECT_TRUE(TempCopiesIn(Dir.file("site")).isEmpty());
    // Converting from the copy must not close the document that was already open.
    EXPECT_TRUE(held->IsOpen());

    // forced copies go to the private temporary folder and are removed there too
    ASSERT_TRUE(OfficeWordOps::ConvertFile(src, Dir.file("site/forced.txt"), QStringLiteral(".txt"), Office, true,
                                           QString(), false));
    EXPECT_TRUE(TempCopiesIn(OfficeWordOps::PrivateTempFolder()).isEmpty());
    // Neither the group nor others may read the folder, since it holds copies of the user's
    // documents.
    EXPECT_EQ(QFile::permissions(OfficeWordOps::PrivateTempFolder()) & (QFile::ReadOther | QFile::ReadGroup), 0);
}

// Goes through the cases in turn: a lock of this machine and user with an unused profile is
// removed, while one from another host, from another user or from a running office stays.
TEST_F(OfficeConversion, StaleLockOfAnEndedOfficeIsClearedButALiveOrForeignOneStays)
{
    REQUIRE_OFFICE();
    const QString src = DocxFixture::Write(Dir.file("locked.docx"), {"Locked"});
    const QString lock = OfficeLockFiles::LockFilePath(src);
    // The login name has to be the real one, because a lock under another user's name is left
    // alone, as shown further down.
    const QString me = QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name);
    // The parameters come as host, profile, user, but the lock line holds user, host, time,
    // profile, so arg() reorders them. The leading comma leaves the first field empty.
    const auto writeLock = [&](const QString& host, const QString& profile, const QString& user) {
        QFile f(lock);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QStringLiteral(",%1,%2,14.12.2026 09:15,%3;").arg(user, host, profile).toUtf8());
    };
    // an office of this machine whose profile no process uses any more
    writeLock(QSysInfo::machineHostName(), "file:///tmp/quire-ended-profile-" + QString::number(::getpid()), me);
    ASSERT_TRUE(OfficeWordOps::ConvertFile(src, Dir.file("locked.txt"), QStringLiteral(".txt"), Office, false,
                                           QString(), false));
    EXPECT_FALSE(QFileInfo::exists(lock));

    // another machine's or another user's lock is left alone (their offices are not ours to see); the
    // conversion works from a copy
    writeLock("elsewhere.example", "file:///home/other/.config/libreoffice/4", me);
    ASSERT_TRUE(OfficeWordOps::ConvertFile(src, Dir.file("locked2.txt"), QStringLiteral(".txt"), Office, false,
                                           QString(), false));
    EXPECT_TRUE(QFileInfo::exists(lock));
    // Now the host is ours and the user is not. ClearStaleLockFile is called directly, so its
    // answer is checked as well as the file.
    writeLock(QSysInfo::machineHostName(), "file:///home/other/.config/libreoffice/4", "someone-else");
    EXPECT_FALSE(OfficeLockFiles::ClearStaleLockFile(src));
    EXPECT_TRUE(QFileInfo::exists(lock));

    // a live office's lock stays too: our own instance holding another document
    auto held = Office->LoadDocument(DocxFixture::Write(Dir.file("held.docx"), {"x"}), {});
    QzFileUtils::TOfficeLockInfo owner;
    // Stops the test on failure, because the checks below read the fields filled in here.
    ASSERT_TRUE(QzFileUtils::ReadOfficeLockFile(OfficeLockFiles::LockFilePath(Dir.file("held.docx")), owner));
    EXPECT_EQ(owner.HostName, QSysInfo::machineHostName());
    EXPECT_TRUE(QzFileUtils::IsOfficeProfileInUse(owner.ProfileUrl));
    EXPECT_FALSE(OfficeLockFiles::ClearStaleLockFile(Dir.file("held.docx")));
}

// The fixture's package stores no page count, so the 7 has to come from laying out the text with
// its six page breaks.
TEST_F(OfficeConversion, PageCountOfAMultiPageDocumentComesFromTheLayout)
{
    REQUIRE_OFFICE();
    const QString src = DocxFixture::WritePages(Dir.file("seven.docx"), 7);
    EXPECT_EQ(OfficeWordOps::GetLayoutPageCount(src, Office), 7);
}

TEST_F(OfficeConversion, ConversionRecoversFromAKilledInstance)
{
    REQUIRE_OFFICE();
    const QString src = DocxFixture::Write(Dir.file("k.docx"), {"Survivor"});
    // Starting first gives a process to kill and a start count to compare with, even when this
    // test runs alone. The negative id passed to kill below signals the whole process group, so
    // helper processes of the office end with it.
    Office->EnsureStarted();
    const int starts = Office->StartCount();
    ::kill(-pid_t(Office->ProcessId()), SIGKILL);
    ASSERT_TRUE(
        OfficeWordOps::ConvertFile(src, Dir.file("k.html"), QStringLiteral(".html"), Office, false, QString(), false));
    EXPECT_TRUE(ReadText(Dir.file("k.html")).contains("Survivor"));
    // Exactly one more start: the conversion has to notice the dead office and must not restart it
    // repeatedly.
    EXPECT_EQ(Office->StartCount(), starts + 1);
}

TEST_F(OfficeConversion, ProtectedDocumentFailsWithTheDummyPasswordInsteadOfAsking)
{
    REQUIRE_OFFICE();
    const QString plain = DocxFixture::Write(Dir.file("plain.docx"), {"Secret"});
    {
        // The inner block releases the document before the encrypted file is opened.
        auto doc = Office->LoadDocument(plain, {TOfficeLoadOptions{true, true, {}}});
        // the office encrypts its own format (an encrypted Word file needs Word's agile encryption)
        doc->StoreTo(Dir.file("secret.odt"), "writer8", QString(), "right password");
    }

    try {
        OfficeWordOps::OpenDoc(*Office, Dir.file("secret.odt"), QString::fromLatin1(OfficeWordOps::DummyDocPassword),
                               false, true, 2, 10);
        // Reached only when the wrong password was accepted.
        FAIL() << "opened a protected document with the wrong password";
    } catch (const EOfficeTimeout&) {
        // A timeout gets its own handler so that an office stuck at a password prompt is reported
        // as such, not as a wrong error code.
        FAIL() << "the office waited for a password";
    } catch (const EOleException& e) {
        // the code callers test for a protected document
        EXPECT_EQ(e.ErrorCode(), WordErrorCodes::PasswordIncorrect);
        EXPECT_TRUE(e.Message().contains("secret.odt")) << e.Message().toStdString();
    }
    // a document without a password opens as before when one is given
    EXPECT_EQ(OfficeWordOps::OpenDoc(*Office, plain, QString::fromLatin1(OfficeWordOps::DummyDocPassword), false, true)
                  ->Text(),
              "Secret\r");
    // The right password opens the same file, which shows that the failure above came from the
    // password and not from a damaged file. The text ends in "\r" because each paragraph end
    // counts as one character.
    auto opened = OfficeWordOps::OpenDoc(*Office, Dir.file("secret.odt"), "right password", false, true);
    EXPECT_EQ(opened->Text(), "Secret\r");
}

// Builds three packages by hand with markup that DocxFixture::Write cannot produce, then converts
// each to plain text. WriteParts supplies their content types and the package relationship.
TEST_F(OfficeConversion, CommentsAndTrackedChangesConvertToText)
{
    REQUIRE_OFFICE();
    // mc:Ignorable lets a reader skip the w14 and w15 markup it does not know; each prefix listed
    // there must also be declared on the same element.
    const QByteArray ns =
        R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
        R"(xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" )"
        R"(xmlns:w15="http://schemas.microsoft.com/office/word/2012/wordml" )"
        R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="w14 w15")";
    const auto document = [&](const QByteArray& body) {
        return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document )" + ns + "><w:body>" + body
            + "</w:body></w:document>";
    };
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const auto rels = [&](const QByteArray& inner) {
        return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
               R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            + inner + "</Relationships>";
    };
    // The target is relative to the word folder, where the document part lies.
    const QByteArray commentsRel = R"(<Relationship Id="rIdC" Type=")" + rel + R"(comments" Target="comments.xml"/>)";
    // Id 0 ties together the range start, its end, the reference and the comment defined below.
    // The visible text is split over three runs and reads "Before noted after."
    const QByteArray commented =
        R"(<w:p><w:r><w:t xml:space="preserve">Before </w:t></w:r><w:commentRangeStart w:id="0"/>)"
        R"(<w:r><w:t>noted</w:t></w:r><w:commentRangeEnd w:id="0"/><w:r><w:commentReference w:id="0"/></w:r>)"
        R"(<w:r><w:t xml:space="preserve"> after.</w:t></w:r></w:p>)";
    // The paraId is what the extended comments use to name this comment as the parent of the
    // reply.
    const QByteArray comment =
        R"(<w:comment w:id="0" w:author="A" w:date="2024-01-01T00:00:00Z" w:initials="A"><w:p w14:paraId="00000001">)"
        R"(<w:r><w:t>A remark</w:t></w:r></w:p></w:comment>)";
    const auto comments = [&](const QByteArray& inner) {
        return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:comments )" + ns + ">" + inner
            + "</w:comments>";
    };

    // A comment on a range of text.
    DocxFixture::WriteParts(Dir.file("comments.docx"),
                            {{QStringLiteral("word/document.xml"), document(commented)},
                             {QStringLiteral("word/comments.xml"), comments(comment)},
                             {QStringLiteral("word/_rels/document.xml.rels"), rels(commentsRel)}});
    // The same with what an office warns about: a reply marked done in the extended comments, a
    // comment whose range never ends, and a reference to a comment that is not there.
    DocxFixture::WriteParts(
        Dir.file("comments_warning.docx"),
        {{QStringLiteral("word/document.xml"),
          document(
              commented
              + R"(<w:p><w:commentRangeStart w:id="1"/><w:r><w:t>Open range.</w:t></w:r><w:r><w:commentReference w:id="1"/></w:r>)"
                R"(<w:r><w:commentReference w:id="7"/></w:r></w:p>)")},
         {QStringLiteral("word/comments.xml"),
          comments(
              comment
              + R"(<w:comment w:id="1" w:author="B" w:date="2024-01-02T00:00:00Z"><w:p w14:paraId="00000002"><w:r><w:t>A reply</w:t></w:r></w:p></w:comment>)")},
         {QStringLiteral("word/commentsExtended.xml"),
          R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w15:commentsEx )" + ns
              + R"(><w15:commentEx w15:paraId="00000001" w15:done="0"/><w15:commentEx w15:paraId="00000002" w15:paraIdParent="00000001" w15:done="1"/></w15:commentsEx>)"},
         {QStringLiteral("word/_rels/document.xml.rels"),
          rels(
              commentsRel
              + R"(<Relationship Id="rIdX" Type="http://schemas.microsoft.com/office/2011/relationships/commentsExtended" Target="commentsExtended.xml"/>)")}});
    // Tracked changes whose author and date were removed, with revision tracking on.
    DocxFixture::WriteParts(
        Dir.file("track_changes_scrubbed_metadata.docx"),
        {{QStringLiteral("word/document.xml"),
          document(
              R"(<w:p><w:r><w:t xml:space="preserve">Kept </w:t></w:r><w:ins w:id="1"><w:r><w:t>inserted</w:t></w:r></w:ins>)"
              R"(<w:del w:id="2"><w:r><w:delText>deleted</w:delText></w:r></w:del>)"
              R"(<w:r><w:rPr><w:b/><w:rPrChange w:id="3"><w:rPr/></w:rPrChange></w:rPr><w:t xml:space="preserve"> bold</w:t></w:r></w:p>)"
              R"(<w:p><w:pPr><w:rPr><w:ins w:id="4"/></w:rPr></w:pPr><w:r><w:t>End.</w:t></w:r></w:p>)")},
         {QStringLiteral("word/settings.xml"),
          R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:settings )" + ns
              + "><w:trackRevisions/><w:removePersonalInformation/><w:removeDateAndTime/></w:settings>"},
         {QStringLiteral("word/_rels/document.xml.rels"),
          rels(R"(<Relationship Id="rIdS" Type=")" + rel + R"(settings" Target="settings.xml"/>)")}});

    // Each expected text is a part that must survive. "Kept inserted" joins a plain run with a
    // tracked insertion, so the insertion has to appear in the output.
    const struct
    {
        const char* File;
        const char* Text;
    } cases[] = {{"comments.docx", "Before noted after."},
                 {"comments_warning.docx", "Open range."},
                 {"track_changes_scrubbed_metadata.docx", "Kept inserted"}};
    QDir().mkpath(Dir.file("txt"));
    for (const auto& c : cases) {
        const QString target = Dir.file(QStringLiteral("txt/") + c.File + QStringLiteral(".txt"));
        // Stays false when the conversion throws. Catching the exception for each file lets the
        // remaining cases run and puts the message into the failure text.
        bool converted = false;
        QString error;
        try {
            // Passes the format as a number; 7 is the value that the table above gives for .txt.
            converted = OfficeWordOps::ConvertFile(Dir.file(c.File), target, 7, Office, false, QString(), false, 1, 0);
        } catch (const std::exception& e) {
            error = QzUtils::ExceptionMessage(e);
        }
        EXPECT_TRUE(converted) << c.File << ": " << error.toStdString();
        EXPECT_TRUE(ReadText(target).contains(QString::fromUtf8(c.Text)))
            << c.File << ": " << ReadText(target).toStdString();
    }
}
