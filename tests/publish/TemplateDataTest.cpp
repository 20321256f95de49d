/*
 * Fills the template data objects, renders small templates against them, and calls the image and
 * snippet functions directly. Those functions keep a theme, a context and a snippet folder in
 * static state, so the fixture resets the theme and the context before and after each test. Values
 * pass from the setters through the page context into the rendered text, where exact comparison
 * shows that nothing is escaped or reordered on the way. The snippet test also renders through a
 * page, to show that the function can be reached from a template.
 */
#include "TestUtils.h"
#include "publish/template/TemplateEngine.h"
#include "publish/website/TemplateDataClassesU.h"
#include "publish/website/TmplFunctions.h"
#include "publish/website/WebsiteThemeMgrU.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using QuireTest::TempDir;

namespace {

/// Restores the template functions' process-wide state after each test.
class TemplateData : public ::testing::Test
{
protected:
    // Another suite's site run may have left its theme behind: each test starts without one.
    void SetUp() override
    {
        // The theme and the context made for the functions are dropped together; a context left
        // behind could still carry the previous theme.
        TTmplFunctions::SetThemeData(nullptr);
        TTmplFunctions::FreeTmplContextForFunctions();
    }
    // Tests pass the address of a local theme, which is gone by now, so the pointer must be
    // cleared before other code calls the functions.
    void TearDown() override
    {
        TTmplFunctions::SetThemeData(nullptr);
        TTmplFunctions::FreeTmplContextForFunctions();
    }

    // Renders with a context set up as for real pages, made anew on each call, so nothing set in
    // one render can reach the next through the context.
    QString RenderPage(const TRootTmplData& root, const QString& text)
    {
        TTemplateContext ctx;
        TTmplFunctions::SetupPageTemplateContext(ctx);
        // Borrow takes no ownership: root has to outlive the call, which holds because the caller
        // owns it.
        return TemplateEngine::Eval(ctx, text, TTemplateValue::Borrow(static_cast<const ITemplateObject&>(root)),
                                    "page.templ");
    }
};

} // namespace

TEST_F(TemplateData, TemplatesSeeEveryPropertyByName)
{
    TRootTmplData root;
    // Site and page are references into root, so filling them fills the tree that is rendered
    // later.
    TSiteTmplData& site = root.Site();
    site.SetGeneratorName("Quirewright");
    site.SetSiteName("My Site");
    site.SetCopyrightDescription("(c) me");
    site.SetLangCode("en");
    site.SetGoogleAnalyticsTrackingId("UA-1");
    site.SetGeneratorBacklink("https://example.invalid/?utm_source=GeneratedSite");
    site.SetGeneratorBacklinkCaption("Made with it");
    // The list owns the new item and the pointer is only for filling it in. It must not be used
    // after Clear below.
    TMenuItemTmplData* part = site.MainMenuItems().Add("Part One");
    part->SetMenuLink("/part-one");
    part->SetLevel(1);
    part->SetIsCurrentPageUnderThisMenuItem(true);
    part->SetOriginalFilePath("/p/Writings/Part One");
    // Gets a caption and a level but no link; the template prints just these two for sub items.
    part->SubMenuItems().Add("Intro")->SetLevel(2);

    TPageTmplData& page = root.Page();
    // The leading line break is part of the value and must come out unchanged, as the expected
    // text shows right after "[]".
    page.SetPageInlineStyles("\r\n<style>p{}</style>");
    page.SetPageContent("<p>Body &amp; more</p>");
    page.SetIsHomePage(false);
    page.SetAuthor("Ann");
    page.SetTitle("Intro");
    page.SetPageDescription("desc");
    page.SetPageKeyWords("k1,k2");
    page.SetRelativeSiteRoot("..");
    page.SetSiteLogo("../images/logo.png");
    page.SetFavicon("../favicon.ico");
    page.SetPageLevel(2);
    // No level is set on this item, so the expected output ends in the default 0:
    // "Sib./sib.html0".
    page.SiblingPages().Add("Sib")->SetMenuLink("./sib.html");
    page.TocMenuItems().Add("Heading")->SetMenuLink("#h1");

    // Some names are written in lower case, such as s.menucaption and page.tocmenuitems, to show
    // that properties are found regardless of case. SourceFile is not set above and prints as
    // nothing between the brackets.
    const QString out = RenderPage(
        root,
        "{{ Site.GeneratorName }}|{{ Site.SiteName }}|{{ Site.CopyrightDescription }}|{{ Site.LangCode }}|"
        "{{ Site.GoogleAnalyticsTrackingId }}|{{ Site.GeneratorBacklink }}|{{ Site.GeneratorBacklinkCaption }}\n"
        "{{ for m in Site.MainMenuItems }}{{ m.MenuCaption }} {{ m.MenuLink }} {{ m.Level }} "
        "{{ m.IsCurrentPageUnderThisMenuItem }} {{ m.OriginalFilePath }} "
        "{{ for s in m.SubMenuItems }}{{ s.menucaption }}/{{ s.level }}{{ end }}{{ end }}\n"
        "[{{ Page.SourceFile }}]{{ Page.PageInlineStyles }}{{ Page.PageContent }}|{{ Page.IsHomePage }}|{{ Page.Author }}|"
        "{{ Page.Title }}|{{ Page.PageDescription }}|{{ Page.PageKeyWords }}|{{ Page.RelativeSiteRoot }}|"
        "{{ Page.SiteLogo }}|{{ Page.Favicon }}|{{ Page.PageLevel }}|"
        "{{ for s in Page.SiblingPages }}{{ s.MenuCaption }}{{ s.MenuLink }}{{ s.Level }}{{ end }}|"
        "{{ for t in page.tocmenuitems }}{{ t.MenuCaption }}{{ t.MenuLink }}{{ end }}");
    EXPECT_EQ(out,
              "Quirewright|My Site|(c) me|en|UA-1|https://example.invalid/?utm_source=GeneratedSite|Made with it\n"
              "Part One /part-one 1 true /p/Writings/Part One Intro/2\n"
              "[]\r\n<style>p{}</style><p>Body &amp; more</p>|false|Ann|Intro|desc|k1,k2|..|../images/logo.png|"
              "../favicon.ico|2|Sib./sib.html0|Heading#h1");

    // Lists are cleared and refilled between pages; the root owns the whole tree.
    site.MainMenuItems().Clear();
    // The same root is rendered again after Clear, so the loop must see the list as it is now and
    // take its onempty part.
    EXPECT_EQ(RenderPage(root, "{{ for m in Site.MainMenuItems }}x{{ onempty }}none{{ end }}"), "none");
}

TEST_F(TemplateData, InsertImageUsesThemeClassAndFixedElement)
{
    // Without a theme the class attribute is still written, only empty.
    EXPECT_EQ(TTmplFunctions::InsertImage("images/a.png", "An A", "100", "50"),
              "<img class=\"\" src=\"images/a.png\" alt=\"An A\"  width=\"100\" height=\"50\"/>");
    TWebsiteThemeData theme;
    theme.SetImgDefaultClass("img-fluid");
    TTmplFunctions::SetThemeData(&theme);
    // The theme is set first and the context made after it, so the images below carry the theme's
    // class.
    TTmplFunctions::CreateTmplContextForFunctions();
    // Values go in unchanged, as the Part asks: these are the writer's own shortcode arguments.
    EXPECT_EQ(TTmplFunctions::InsertImage("/img/b c.png", "<%b%>", "", ""),
              "<img class=\"img-fluid\" src=\"/img/b c.png\" alt=\"<%b%>\"  width=\"\" height=\"\"/>");
    EXPECT_EQ(
        TTmplFunctions::InsertImage("https://cdn.example.invalid/x.png", "", "1", "1"),
        "<img class=\"img-fluid\" src=\"https://cdn.example.invalid/x.png\" alt=\"\"  width=\"1\" height=\"1\"/>");
    // The second path goes down one folder and up two, which ends one level above the site. A
    // drive path and a javascript address are refused as well, while the https address above is
    // accepted.
    for (const char* bad : {"../../secret.png", "images/../../x.png", "C:\\pics\\x.png", "javascript:alert(1)"}) {
        const QString out = TTmplFunctions::InsertImage(bad, "", "", "");
        // Compares only the fixed start of the message, so the check does not depend on how the
        // refused path is shown after it.
        EXPECT_TRUE(out.startsWith("Error in `InsertImage` shortcode: The path leaves the site folder: "))
            << bad << " -> " << out.toStdString();
    }
}

TEST_F(TemplateData, InsertHtmlReadsSnippetsInsideSiteRootOnly)
{
    TempDir dir;
    // The site root is a subfolder, which leaves room for secret.key beside it: inside the
    // temporary folder but outside the site.
    const QString site = dir.file("Writings");
    dir.write("Writings/footer.htmlsnippet", "<footer>F</footer>");
    dir.write("Writings/parts/footer.htmlsnippet", "<footer>P\xC3\xA9</footer>");
    // These bytes are not valid UTF-8, so the reader has to fall back: 0xE9 becomes an e with
    // acute, 0x93 and 0x94 become curly quotes.
    dir.write("Writings/parts/legacy.htmlsnippet", "caf\xE9 \x93q\x94"); // Windows-1252 without BOM
    // The three leading bytes are the UTF-8 byte order mark, which must not appear in the inserted
    // text.
    dir.write("Writings/parts/bom.txt", "\xEF\xBB\xBFwith bom");
    dir.write("secret.key", "PRIVATE");
    // The link's own path lies inside the site and its target outside. Refusing it takes resolving
    // the link; comparing the path text would not be enough.
    QFile::link(dir.file("secret.key"), dir.file("Writings/link.htmlsnippet"));
    // Given with a trailing slash, yet the messages expected below show a single slash between
    // folder and file name.
    TTmplFunctions::SetSnippetRootFolder(site + "/");

    struct Case
    {
        const char* path;
        QString out;
    };
    // A name without a suffix gets .htmlsnippet, so "footer" reads footer.htmlsnippet, while
    // "parts/bom.txt" is taken as it is. A leading slash means the site root, and backslashes work
    // as separators. Messages show the name escaped, because they end up in the page. In
    // "parts/../../secret" one step down and two up leave the site.
    const Case cases[] = {
        {"footer", "<footer>F</footer>"},
        {"/parts/footer.htmlsnippet", QString::fromUtf8("<footer>P\xC3\xA9</footer>")},
        {"parts\\footer", QString::fromUtf8("<footer>P\xC3\xA9</footer>")},
        {"parts/legacy", QString::fromUtf8("caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D")},
        {"parts/bom.txt", "with bom"},
        {"missing", "HTML Snippet file not found: " + site + "/missing.htmlsnippet"},
        {"parts/<b>.htmlsnippet", "HTML Snippet file not found: " + site + "/parts/&lt;b&gt;.htmlsnippet"},
        {"../secret.key", "HTML Snippet file refused: The path leaves the site folder: ../secret.key"},
        {"parts/../../secret",
         "HTML Snippet file refused: The path leaves the site folder: parts/../../secret.htmlsnippet"},
        {"link", "HTML Snippet file refused: The path leaves the site folder: link.htmlsnippet"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TTmplFunctions::InsertHtml(c.path), c.out) << c.path;

    // Through a page template and a shortcode, as documents use it.
    TRootTmplData root;
    // The snippet's markup arrives in the page as it is, without escaping.
    EXPECT_EQ(RenderPage(root, "<div>{{ InsertHtml(\"footer\") }}</div>"), "<div><footer>F</footer></div>");

    TTmplFunctions::SetSnippetRootFolder(QString());
    // With no root folder the file is not looked for in the site used above, and the message names
    // the file without a folder.
    EXPECT_EQ(TTmplFunctions::InsertHtml("footer"), "HTML Snippet file not found: footer.htmlsnippet");
}
