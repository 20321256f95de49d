/*
 * Checks the rules by which a source document gets its page name, its place in the output folder
 * and its links, mostly as tables of input and wanted result. A name is calculated or typed first,
 * then joined to the webalized folder path, and from two such paths a relative URL is made. The
 * last two tests cover the check that keeps written paths inside the output folder and the rule
 * for when a page must be generated again. Paths are plain strings here; no test creates them on
 * disk.
 */
#include "publish/website/WebsiteGenUtilsU.h"

#include "foundation/AppBaseException.h"

#include <gtest/gtest.h>

using U = TWebsiteGenUtils;

namespace {
// The site root lies inside the project and the output folder lies beside it, so a path can be in
// the project yet outside the site, as "/Research/N.docx" is further down.
const QString kPrj = "/home/u/Book";
const QString kSite = "/home/u/Book/Writings";
const QString kOut = "/home/u/site";
const QString kDefault = "Default.docx";
} // namespace

TEST(WebsiteGenUtils, SafeFileNames)
{
    // The number is fixed so that a character added to or taken from the set shows up even when no
    // case below contains it.
    EXPECT_EQ(U::GetUnsafeHtmlFileNameChars().size(), 23);
    struct Case
    {
        const char* in;
        const char* want;
    };
    // Replacement goes character by character: in "My File (2).HTML" letters are lowered, each
    // blank gives "-" and each bracket gives "_", so "my-file-_2_.html" comes out. CR and LF count
    // as two characters and leave two underscores, while slashes, backslashes and "?" leave
    // nothing.
    const Case cases[] = {
        {"My File (2).HTML", "my-file-_2_.html"},
        {"a{b}[c]<d>#e|f^g~h`i\"j%k@l=m:n;o&p", "a_b__c__d__e_f_g_h_i_j_k_l_m_n_o_p"},
        {"x\r\ny", "x__y"},
        {"../..\\etc/passwd?q", "....etcpasswdq"}, // separators and "?" dropped
    };
    for (const Case& c : cases)
        EXPECT_EQ(U::RemoveUnsafeCharsFromHtmlFileName(QString::fromUtf8(c.in)), QString::fromUtf8(c.want)) << c.in;
    // Only ASCII letters are lowered.
    EXPECT_EQ(U::RemoveUnsafeCharsFromHtmlFileName(QString::fromUtf8("ÄRGER Über")), QString::fromUtf8("Ärger-Über"));
}

TEST(WebsiteGenUtils, PageNameTable)
{
    // Calculated names: home page file of a root document (any case), folder default documents
    // anywhere, folders keep their name.
    struct Calc
    {
        QString src;
        bool folder;
        QString home;
        QString want;
    };
    // The home name counts only for a document directly in the site root, but the default document
    // gives index.html even when the home name is empty. A folder gets no ".html", and its "#"
    // turns into "_" here, unlike in the output folder path tested below.
    const Calc calc[] = {
        {kSite + "/Welcome.docx", false, "welcome.DOCX", "index.html"},
        {kSite + "/Part/Welcome.docx", false, "Welcome.docx", "welcome.html"}, // not a root document
        {kSite + "/Default.docx", false, "Welcome.docx", "index.html"},
        {kSite + "/Part One/default.DOCX", false, "", "index.html"},
        {kSite + "/Part One/Intro.docx", false, "", "intro.html"},
        {kSite + "/My Folder #2", true, "", "my-folder-_2"},
        {kSite + QString::fromUtf8("/Écrit Long.docx"), false, "", QString::fromUtf8("Écrit-long.html")},
        {kSite + "/what?.docx", false, "", "what.html"},
    };
    for (const Calc& c : calc)
        EXPECT_EQ(U::CalcPageFileName(c.src, kSite, c.folder, c.home, kDefault), c.want) << c.src.toStdString();

    // Names the user typed: the safe-name rule, then ".html" in place of the last extension; a name
    // with ".." or with nothing left is refused (the calculated name then stands).
    struct User
    {
        const char* in;
        const char* want;
    };
    // In "Notes 1.2" the part after the last dot is taken for an extension, so ".2" is replaced
    // and "notes-1.html" remains. A name made only of blanks is refused, although a blank between
    // words becomes a hyphen.
    const User user[] = {
        {"About Us", "about-us.html"},
        {"about.htm", "about.html"},
        {"Notes 1.2", "notes-1.html"},
        {"Chapter 1: Intro?", "chapter-1_-intro.html"},
        {"sub/dir\\page", "subdirpage.html"},
        {"../../../.bashrc", ""},
        {"..", ""},
        {"?", ""},
        {"   ", ""},
    };
    for (const User& c : user)
        EXPECT_EQ(U::ChooseUserPageFileName(c.in), c.want) << c.in;
}

TEST(WebsiteGenUtils, PagePathsAndRelativeUrls)
{
    EXPECT_EQ(U::WebalizeFolderName("Part One Two"), "part-one-two");
    // Only the part below the given root is changed: "Book" and "Writings" keep their capitals
    // while "Part One/Sub B" becomes "part-one/sub-b".
    EXPECT_EQ(U::WebalizeSubPath(kSite, kSite + "/Part One/Sub B"), kSite + "/part-one/sub-b");
    EXPECT_EQ(U::WebalizeSubPath(kSite, "/elsewhere/Part One"), "/elsewhere/Part One");
    EXPECT_EQ(U::WebalizeSubPath(kSite, kSite + "Extra/X"), kSite + "Extra/X"); // prefix only at a boundary
    EXPECT_EQ(U::RemoveLeadingRootFolder(kSite, kSite + "/Part/x.docx"), "Part/x.docx");
    EXPECT_EQ(U::RemoveLeadingRootFolder(kSite, "/other/x.docx"), "/other/x.docx");

    EXPECT_EQ(U::CalcTargetHtmlFileFullPath(kSite, kSite + "/Part One/Intro.docx", kOut, "intro.html"),
              kOut + "/part-one/intro.html");
    // A closing slash on the output folder must not give a double slash in the page path.
    EXPECT_EQ(U::CalcTargetHtmlFileFullPath(kSite, kSite + "/Intro.docx", kOut + "/", "intro.html"),
              kOut + "/intro.html");
    // A document in "My Folder #2" goes to the output folder my-folder-#2 (folder names keep "#").
    EXPECT_EQ(U::CalcTargetHtmlFileFullPath(kSite, kSite + "/My Folder #2/A.docx", kOut, "a.html"),
              kOut + "/my-folder-#2/a.html");
    // Outside the site root the source keeps its folder, which the output check then refuses.
    const QString outside = U::CalcTargetHtmlFileFullPath(kSite, kPrj + "/Research/N.docx", kOut, "n.html");
    EXPECT_EQ(outside, kPrj + "/Research/n.html");
    EXPECT_THROW(U::CheckPathInsideOutputFolder(outside, kOut), EAppBaseException);

    struct Rel
    {
        QString target;
        QString base;
        const char* want;
    };
    // The base is the folder of the linking page, not the page itself. From "/a/b/" to
    // "/index.html" there are two folders to climb, so "../../index.html"; the closing slash does
    // not count as a third level. A target in the same folder still starts with "./".
    const Rel rel[] = {
        {kOut + "/intro.html", kOut, "./intro.html"},
        {kOut + "/part-two/summary.html", kOut + "/part-one", "../part-two/summary.html"},
        {kOut + "/a/b/c.html", kOut, "./a/b/c.html"},
        {kOut + "/index.html", kOut + "/a/b/", "../../index.html"},
        {kOut + "/a/x.html", kOut + "/a", "./x.html"},
    };
    for (const Rel& c : rel)
        EXPECT_EQ(U::MakeRelativeUrl(c.target, c.base), c.want) << c.want;

    // The result is relative to the root that is passed, here the project, so "Writings" stays in
    // it. A relative path only has its backslashes turned, while a web address keeps even its
    // backslash.
    EXPECT_EQ(U::ConvertToSiteRootRelativeUrl(kPrj, kPrj + "/Writings/img/a.png"), "./Writings/img/a.png");
    EXPECT_EQ(U::ConvertToSiteRootRelativeUrl(kPrj, "img\\a.png"), "img/a.png");
    EXPECT_EQ(U::ConvertToSiteRootRelativeUrl(kPrj, "https://x.org/a\\b"), "https://x.org/a\\b");
    EXPECT_EQ(U::ConvertToSiteRootRelativeUrl(kPrj, "/images/a.png"), "/images/a.png");

    // Both conditions are needed: the document lies directly in the site root and its page is
    // index.html in any case. The second check fails on the folder, the third on the page name.
    EXPECT_TRUE(U::IsSiteRootIndexPage(kSite + "/Home.docx", kSite + "/", "INDEX.html"));
    EXPECT_FALSE(U::IsSiteRootIndexPage(kSite + "/Sub/Default.docx", kSite, "index.html"));
    EXPECT_FALSE(U::IsSiteRootIndexPage(kSite + "/Home.docx", kSite, "home.html"));
}

TEST(WebsiteGenUtils, OutputPathsStayInsideTheOutputFolder)
{
    EXPECT_NO_THROW(U::CheckPathInsideOutputFolder(kOut + "/a/b.html", kOut));
    EXPECT_NO_THROW(U::CheckPathInsideOutputFolder(kOut + "/a/b.html", kOut + "/"));
    // The output folder itself is refused too, since a page must lie below it. "/a/../../x.html"
    // looks inside at its start, but the first ".." only returns to the output folder and the
    // second leaves it; "sitex/a.html" merely shares the first letters.
    for (const QString& bad : {kOut, kOut + "/", kOut + "/../x.html", kOut + "/a/../../x.html", kOut + "x/a.html",
                               QString("a.html"), QString()})
        EXPECT_THROW(U::CheckPathInsideOutputFolder(bad, kOut), EAppBaseException) << bad.toStdString();
    // The root folder already ends with the separator, so a boundary test that adds another slash
    // would fail for it.
    EXPECT_TRUE(U::IsPathInsideFolder("/a/b", "/"));
    EXPECT_TRUE(U::IsPathInsideFolder("/a/b/", "/a/b"));
    EXPECT_FALSE(U::IsPathInsideFolder("/a/bc", "/a/b"));
}

TEST(WebsiteGenUtils, FreshnessBoundaries)
{
    const QDateTime gen(QDate(2024, 5, 1), QTime(10, 0, 0), Qt::UTC);
    const TPageGenRecordFacts rec{"/p/Writings/a.docx", "/p", gen};
    // One second of difference is tolerated, the limit included: at 1000 ms after generation the
    // page is still fresh, at 1001 ms it is out of date.
    const QDateTime at1000 = gen.addMSecs(1000);
    const QDateTime at1001 = gen.addMSecs(1001);
    const QDateTime none;

    EXPECT_TRUE(U::IsPageOutOfDate(false, nullptr, true, none, none, none));   // no page file
    EXPECT_FALSE(U::IsPageOutOfDate(true, nullptr, true, at1001, none, none)); // no record: left alone
    EXPECT_TRUE(U::IsPageOutOfDate(true, &rec, false, none, none, none));      // source gone
    EXPECT_FALSE(U::IsPageOutOfDate(true, &rec, true, at1000, at1000, at1000));
    // Each of the three times is put past the limit once with the others unset or equal to the
    // generation time, so one late time must be enough.
    EXPECT_TRUE(U::IsPageOutOfDate(true, &rec, true, at1001, none, none));
    EXPECT_TRUE(U::IsPageOutOfDate(true, &rec, true, gen, at1001, none));
    EXPECT_TRUE(U::IsPageOutOfDate(true, &rec, true, gen, none, at1001));
}
