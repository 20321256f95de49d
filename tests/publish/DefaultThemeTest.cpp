/*
 * Checks a website theme from its files on disk, through the HTML its page template yields for a
 * sample site, to the picture a headless browser draws of it. The fixture loads the theme and
 * hands its address to the template functions, which hold it as shared state until teardown clears
 * it. FillSampleSite builds the data tree and RenderThemePage turns it into HTML, so the string
 * test and the browser test judge the same sample page.
 */
#include "TestUtils.h"
#include "publish/template/TemplateEngine.h"
#include "publish/website/TemplateDataClassesU.h"
#include "publish/website/TmplFunctions.h"
#include "publish/website/WebsiteGenUtilsU.h"
#include "publish/website/WebsiteThemeMgrU.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>

using QuireTest::TempDir;

namespace {

const QString kTheme = QStringLiteral("Bootstrap4DocsTheme");

QString ThemesDir()
{
    return QStringLiteral(QUIRE_TEST_THEMES_DIR);
}

// A file that cannot be opened gives a null string and no error, so a missing template shows up
// later as failed content checks.
QString ReadUtf8(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Appends one entry and returns it so that the caller can go on to fill its SubMenuItems. Callers
// here do not free the pointer.
TMenuItemTmplData* AddItem(TMenuItemTmplDataList& list, const QString& caption, const QString& link, int level,
                           bool current = false)
{
    TMenuItemTmplData* item = list.Add(caption);
    item->SetMenuLink(link);
    item->SetLevel(level);
    item->SetIsCurrentPageUnderThisMenuItem(current);
    return item;
}

/// A site three levels deep, showing the page Part One / Chapter 1 / Scene A.
void FillSampleSite(TRootTmplData& root)
{
    TSiteTmplData& site = root.Site();
    site.SetGeneratorName("Quirewright");
    site.SetSiteName("My Site");
    site.SetCopyrightDescription(QString::fromUtf8("\xC2\xA9 My Site 2026 | All rights reserved"));
    site.SetLangCode("en");
    site.SetGeneratorBacklink("https://example.invalid/?utm_source=GeneratedSite");
    site.SetGeneratorBacklinkCaption("Made with Quirewright");
    // Three lists get items: the main menu, the one below Part One and the one below Chapter 1.
    // The render test expects exactly three, so giving Part Two a submenu would make it four.
    TMenuItemTmplDataList& menu = site.MainMenuItems();
    AddItem(menu, "Overview", "/index.html", 1);
    TMenuItemTmplData* part = AddItem(menu, "Part One", "/part-one", 1, true);
    AddItem(part->SubMenuItems(), "Overview", "/part-one/index.html", 2);
    TMenuItemTmplData* chapter = AddItem(part->SubMenuItems(), "Chapter 1", "/part-one/chapter-1", 2);
    AddItem(chapter->SubMenuItems(), "Scene A", "/part-one/chapter-1/scene-a.html", 3);
    AddItem(chapter->SubMenuItems(), "Tom & Jerry", "/part-one/chapter-1/tom-jerry.html", 3);
    AddItem(menu, "Part Two", "/part-two", 1);

    TPageTmplData& page = root.Page();
    page.SetTitle("Scene <A>");
    page.SetAuthor("Ann");
    page.SetPageDescription("The first scene");
    // The page lies in part-one/chapter-1, two folders down, so two steps up lead back to the site
    // root and its css folder.
    page.SetRelativeSiteRoot("../..");
    page.SetFavicon("../..");
    page.SetPageLevel(3);
    page.SetPageInlineStyles("\r\n<style>.c1 { color: #123456; }</style>");
    // The shortcode travels as plain text through the first template pass; the second pass in
    // RenderThemePage runs it.
    page.SetPageContent(
        "<h1 id=\"h-1\">Scene A</h1>\n<p class=\"c1\">It was a dark night.</p>\n"
        "<h2 id=\"h-2\">Later</h2>\n<p>{{ InsertImage(\"images/moon.png\", \"Moon\", \"64\", \"64\") }}</p>");
    AddItem(page.SiblingPages(), "Scene A", "./scene-a.html", 0);
    AddItem(page.SiblingPages(), "Tom & Jerry", "./tom-jerry.html", 0);
    // The table of contents as the page's preprocessing builds it from the headings.
    const QByteArray headings = "<html><body><h2 id=\"h-2\">Later</h2><h2>Cats &amp; Dogs</h2></body></html>";
    xmlDoc* doc = htmlReadMemory(headings.constData(), int(headings.size()), nullptr, "utf-8",
                                 HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    TWebsiteGenUtils::BuildTocMenuDataFromHeadings(xmlDocGetRootElement(doc), page.TocMenuItems(), 2, 3);
    // The tree belongs to the caller and is freed here, before rendering, so the menu items must
    // not point into it.
    xmlFreeDoc(doc);
}

/// Renders the theme's page template as the website compiler does: the template, then the page once
/// more for the shortcodes written in documents.
QString RenderThemePage(const TRootTmplData& root)
{
    // One context serves both passes, so shortcodes in a document can call the same functions as
    // the theme's template.
    TTemplateContext ctx;
    TTmplFunctions::SetupPageTemplateContext(ctx);
    const QString templ = ReadUtf8(ThemesDir() + "/" + kTheme + "/page.templ");
    const TTemplateValue data = TTemplateValue::Borrow(static_cast<const ITemplateObject&>(root));
    const QString page = TemplateEngine::Eval(ctx, templ, data, "page.templ");
    // The output of the first pass is itself the template of the second, so braces that came in
    // with the page content are evaluated here.
    return TemplateEngine::Eval(ctx, page, data, "scene-a.docx");
}

// Keeps the loaded theme in a member because the template functions receive its address: it has to
// outlive the rendering done in the test body.
class DefaultTheme : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TGlobalWebsiteThemesMgr mgr(ThemesDir());
        // A fatal failure in SetUp makes GoogleTest leave out the test body, so no test renders
        // with a theme that failed to load.
        ASSERT_TRUE(mgr.LoadThemeData(kTheme, FTheme)) << "theme not assembled in " << ThemesDir().toStdString();
        TTmplFunctions::SetThemeData(&FTheme);
    }
    void TearDown() override
    {
        // Withdraws the pointer before FTheme dies with the fixture; otherwise the shared state
        // would keep a dangling address.
        TTmplFunctions::SetThemeData(nullptr);
        TTmplFunctions::FreeTmplContextForFunctions();
    }
    TWebsiteThemeData FTheme;
};

} // namespace

TEST_F(DefaultTheme, HoldsWhatAThemeFolderHolds)
{
    EXPECT_EQ(FTheme.ImgDefaultClass(), "img-fluid");
    EXPECT_EQ(FTheme.Author(), "Quirewright");
    EXPECT_FALSE(FTheme.Description().isEmpty());
    const QString dir = ThemesDir() + "/" + kTheme;
    for (const char* f : {"page.templ", "ThemePreview.png", "css/bootstrap.min.css", "css/docs-theme.css",
                          "js/bootstrap.bundle.min.js", "js/jquery.min.js", "js/analytics.js"})
        EXPECT_TRUE(QFile::exists(dir + "/" + f)) << f;
    // QImage is null when decoding fails, so this asks for a readable picture and not just an
    // existing file.
    EXPECT_FALSE(QImage(dir + "/ThemePreview.png").isNull());
    EXPECT_GE(TGlobalWebsiteThemesMgr(ThemesDir()).GetThemeCount(), 1);

    // Installing into a user's themes folder copies a missing theme whole and leaves an existing one.
    TempDir user;
    // The user folder starts without themes, so the number installed must equal the number
    // available; the second call below finds nothing missing and returns 0.
    EXPECT_EQ(WebsiteThemeMgrU::InstallMissingThemes(ThemesDir(), user.path()),
              TGlobalWebsiteThemesMgr(ThemesDir()).GetThemeCount());
    EXPECT_TRUE(QFile::exists(user.file(kTheme + "/js/bootstrap.bundle.min.js")));
    user.write(kTheme + "/page.templ", "mine");
    EXPECT_EQ(WebsiteThemeMgrU::InstallMissingThemes(ThemesDir(), user.path()), 0);
    EXPECT_EQ(ReadUtf8(user.file(kTheme + "/page.templ")), "mine");
}

// Renders one data tree three times: as an inner page, as the home page with a tracking id, then
// with an icon. Each render keeps the changes made before it, so the order of the setters matters.
TEST_F(DefaultTheme, RendersThreeLevelSite)
{
    TRootTmplData root;
    FillSampleSite(root);
    const QString html = RenderThemePage(root);

    EXPECT_FALSE(html.contains("{{")) << html.toStdString();
    EXPECT_TRUE(html.startsWith("<!DOCTYPE html>\n<html lang=\"en\">"));
    EXPECT_TRUE(html.contains("<title>Scene &lt;A&gt; | My Site</title>"));
    EXPECT_TRUE(html.contains("<link rel=\"stylesheet\" href=\"../../css/bootstrap.min.css\">"));
    EXPECT_TRUE(html.contains("<style>.c1 { color: #123456; }</style>"));
    EXPECT_TRUE(html.contains("<p class=\"c1\">It was a dark night.</p>"));
    // The shortcode in the document became the image element with the theme's class.
    EXPECT_TRUE(
        html.contains("<img class=\"img-fluid\" src=\"images/moon.png\" alt=\"Moon\"  width=\"64\" height=\"64\"/>"));
    // The menu, three levels deep, with the current top-level item marked and captions escaped.
    EXPECT_TRUE(html.contains(
        "<li class=\"nav-item qw-level-1 qw-current\">\n<a class=\"nav-link active\" href=\"/part-one\">Part One</a>"));
    const qsizetype chapter = html.indexOf("href=\"/part-one/chapter-1\">Chapter 1</a>");
    const qsizetype scene = html.indexOf(
        "<li class=\"nav-item qw-level-3\">\n<a class=\"nav-link\" href=\"/part-one/chapter-1/scene-a.html\">Scene A</a>");
    // indexOf gives -1 for absent text. Without this check a missing chapter would let the next
    // comparison pass for a scene found anywhere.
    ASSERT_GT(chapter, 0);
    EXPECT_GT(scene, chapter);
    EXPECT_TRUE(html.contains(">Tom &amp; Jerry</a>"));
    EXPECT_EQ(html.count("<ul class=\"nav flex-column qw-menu\">"), 3); // one list per level with items
    EXPECT_TRUE(html.contains("<a href=\"#h-2\">Later</a>"));
    // Table-of-contents captions and links are already HTML: escaped once, not twice.
    EXPECT_TRUE(html.contains("<a href=\"#TOC1_Cats&amp;Dogs\">Cats &amp; Dogs</a>")) << html.toStdString();
    EXPECT_FALSE(html.contains("&amp;amp;"));
    EXPECT_TRUE(html.contains("<a href=\"./tom-jerry.html\">Tom &amp; Jerry</a>"));
    EXPECT_TRUE(html.contains(QString::fromUtf8("\xC2\xA9 My Site 2026 | All rights reserved")));
    EXPECT_TRUE(
        html.contains("<a href=\"https://example.invalid/?utm_source=GeneratedSite\">Made with Quirewright</a>"));
    EXPECT_FALSE(html.contains("googletagmanager"));
    EXPECT_FALSE(html.contains("\n\n"));         // recurring newlines collapsed
    EXPECT_FALSE(html.contains("rel=\"icon\"")); // no favicon set: its URL is just the site root

    // The home page: no sibling list; analytics through the data attribute only.
    root.Page().SetIsHomePage(true);
    // Holds both kinds of quote and angle brackets; a raw double quote would end the attribute
    // early, so the page must show entities instead.
    root.Site().SetGoogleAnalyticsTrackingId("G-1'\"<x>");
    const QString home = RenderThemePage(root);
    EXPECT_FALSE(home.contains("qw-siblings"));
    EXPECT_TRUE(home.contains("data-tracking-id=\"G-1&#39;&quot;&lt;x&gt;\""));

    root.Page().SetFavicon("../../images/icon.png");
    EXPECT_TRUE(RenderThemePage(root).contains("<link rel=\"icon\" href=\"../../images/icon.png\">"));
}

TEST_F(DefaultTheme, BrowserShowsTheMenu)
{
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";

    TempDir tmp;
    const QByteArray keep = qgetenv("QUIRE_THEME_SAMPLE_DIR"); // to look at the sample site by hand
    const QString out = keep.isEmpty() ? tmp.file("site") : QString::fromLocal8Bit(keep);
    const QString themeDir = ThemesDir() + "/" + kTheme;
    QDirIterator it(themeDir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        // Keeping the relative path puts css/bootstrap.min.css below the site root, where the
        // page's ../../css link finds it.
        const QString rel = QDir(themeDir).relativeFilePath(f);
        if (!WebsiteThemeMgrU::IsThemeAssetFile(QFileInfo(f).fileName()))
            continue;
        QDir().mkpath(QFileInfo(out + "/" + rel).absolutePath());
        // QFile::copy does not overwrite, and a folder named by the environment variable may still
        // hold files of an earlier run.
        QFile::remove(out + "/" + rel);
        ASSERT_TRUE(QFile::copy(f, out + "/" + rel)) << rel.toStdString();
    }
    TRootTmplData root;
    FillSampleSite(root);
    const QString pagePath = out + "/part-one/chapter-1/scene-a.html";
    QDir().mkpath(QFileInfo(pagePath).absolutePath());
    {
        // The enclosing block closes the file, and so flushes it, before the browser reads it.
        QFile f(pagePath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(RenderThemePage(root).toUtf8());
    }

    const QString shot = tmp.file("shot.png");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The separate profile keeps the run apart from a user's browser data, and the fixed window
    // size gives the pixel checks known coordinates. The process ends by itself once the
    // screenshot is taken.
    p.start(chromium,
            {"--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--no-first-run",
             "--user-data-dir=" + tmp.file("profile"), "--window-size=1280,800", "--screenshot=" + shot,
             QUrl::fromLocalFile(pagePath).toString()});
    ASSERT_TRUE(p.waitForFinished(90000)) << "chromium did not finish";
    const QImage img(shot);
    ASSERT_FALSE(img.isNull()) << p.readAll().toStdString();

    // Bootstrap's style sheet is in force: the dark top bar.
    const QColor bar = img.pixelColor(img.width() - 20, 10);
    EXPECT_LT(bar.lightness(), 80) << "top bar not dark";
    // The site menu shows on the left: dark caption text and the blue current item in the side bar.
    int text = 0, blue = 0;
    // Covers the left quarter of the picture, x from 0 to 319 at a width of 1280, and starts below
    // the point sampled for the top bar.
    for (int y = 70; y < 400; ++y)
        for (int x = 0; x < img.width() / 4; ++x) {
            const QColor c = img.pixelColor(x, y);
            // Dark and nearly grey counts as text: 33, 37, 41 has lightness 37 and a red-blue
            // difference of 8.
            if (c.lightness() < 120 && qAbs(c.red() - c.blue()) < 30)
                ++text;
            // The blue 13, 110, 253 meets all four bounds; its lightness of 133 keeps it out of
            // the text count.
            if (c.blue() > 200 && c.red() < 60 && c.green() > 90 && c.green() < 150)
                ++blue;
        }
    // Lower bounds instead of exact counts leave room for differences in fonts and antialiasing.
    EXPECT_GT(text, 200) << "no menu text in the side bar";
    EXPECT_GT(blue, 20) << "the current menu item is not highlighted";
}
