/*
 * Feeds a page as the office would save it into the preprocessor and checks the body, the styles,
 * the moved pictures and the lines reported on the way. The fixture builds a small project, a work
 * folder with the converted page and the arguments that tie them to an output folder. Because the
 * tests enter after the conversion, no office is needed. Two static helpers, the scoping of style
 * rules and the reading of a file in its declared encoding, are tested on their own.
 */
#include "publish/website/WordDocHtmlPreprocessorU.h"

#include "publish/website/TemplateDataClassesU.h"
#include "publish/website/WebsiteThemeMgrU.h"

#include "TestUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

/// HTML as the office writes it for a document: styles in the head, a picture in a folder beside
/// the page, links to other documents.
const char* const cConvertedHtml = R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.0 Transitional//EN">
<html><head><meta http-equiv="content-type" content="text/html; charset=utf-8"/>
<style type="text/css">p { margin-bottom: 0.1in }</style>
<style type="text/css">h2 { color: #000 }</style>
</head><body lang="en-GB">
<h2 id="start">Start</h2>
<p>“Quoted” text {{ InsertHtml("box") }}</p>
<p><img src="intro_html_a1.png" class="Figure" width="10"/></p>
<p><img src="intro_html_gone.png"/><img src="https://example.com/web.png"/></p>
<p>   </p>
<p><a href="Chapter%202.docx">next</a> <a href="file:///%SITE%/Part%20One/Deep.docx">deep</a>
<a href="https://example.com/a.docx">web doc</a> <a href="https://example.com/">web</a>
<a href="Missing.docx">gone</a> <a href="file:///%SITE%/Part%20One">folder</a>
<a href="file:///%SITE%/Away/Gone.docx">gone too</a></p>
<p>{{snippet &quot;x&quot;}}</p>
<style>.inbody {}</style>
</body></html>)";

// The order of the members matters: Prj is made from Dir, and Site from Prj. Args holds pointers
// to the other members and a callback with this, so a fixture must stay where it was made and not
// be copied.
struct Fixture
{
    QuireTest::TempDir Dir;
    QString Prj = Dir.path() + "/Book";
    QString Site = Prj + "/Writings";
    QString Out = Dir.path() + "/out";
    QString Work = Dir.path() + "/work";
    TWebsiteThemeData Theme;
    TPublishResult Result;
    TPageTmplData Page;
    QStringList Lines;
    TWordDocHtmlPreprocessor::TArgs Args;

    Fixture()
    {
        Dir.write("Book/Writings/Intro.docx", "x");
        Dir.write("Book/Writings/Chapter 2.docx", "x");
        Dir.write("Book/Writings/Part One/Deep.docx", "x");
        QString html = QString::fromUtf8(cConvertedHtml);
        html.replace("%SITE%", QString(Site).mid(1).replace(' ', "%20"));
        Dir.write("work/intro.html", html.toUtf8());
        // Only this picture is written. "intro_html_gone.png" is left out on purpose, as are
        // Missing.docx and Away/Gone.docx, to give the error cases.
        Dir.write("work/intro_html_a1.png", "PNG");
        Theme.SetImgDefaultClass("img-fluid");
        Args.ProjectRoot = Prj;
        Args.SiteRoot = Site;
        Args.OutputRoot = Out;
        Args.SourcePath = Site + "/Intro.docx";
        Args.TargetPagePath = Out + "/intro.html";
        Args.ThemeData = &Theme;
        Args.PublishResult = &Result;
        Args.PageData = &Page;
        // The state number is put before the text, so a test can ask for both at once, as with "3
        // Word saved image does NOT exist".
        Args.OnStateChange = [this](TPublishStage, const QString& text, qint32 state, bool, const QString&,
                                    TSQLPublishProcess*, const void*) { Lines << QString::number(state) + " " + text; };
    }
    int Count(const QString& part) const { return int(Lines.filter(part).size()); }
};

} // namespace

TEST(WordDocHtmlPreprocessor, RewritesPicturesLinksAndParagraphs)
{
    Fixture f;
    TWordDocHtmlPreprocessor pre;
    pre.ProcessConvertedHtml(f.Args, f.Work + "/intro.html");
    const QString body = f.Page.PageContent();

    // The saved picture moves into the page's images folder under the page's name; a missing one
    // still points there, with one error line and one counted error.
    EXPECT_TRUE(QFileInfo::exists(f.Out + "/images/intro_intro_html_a1.png"));
    // The picture is moved and not copied, so it is gone from the work folder.
    EXPECT_FALSE(QFileInfo::exists(f.Work + "/intro_html_a1.png"));
    // The new name is the page's base name, an underscore and the old file name: "intro" and
    // "intro_html_a1.png" give "intro_intro_html_a1.png". The page prefix keeps pictures of
    // different pages apart in the shared images folder.
    EXPECT_TRUE(body.contains(R"(src="images/intro_intro_html_a1.png")")) << body.toStdString();
    // The theme's class is added behind the existing one with a blank after it. A picture without
    // a class gets the same addition to an empty value, hence the blanks on both sides of
    // "img-fluid" below.
    EXPECT_TRUE(body.contains(R"(class="Figure img-fluid ")"));
    EXPECT_TRUE(body.contains(R"(src="images/intro_intro_html_gone.png")"));
    EXPECT_EQ(f.Count("3 Word saved image does NOT exist"), 1);
    EXPECT_TRUE(body.contains(R"(src="https://example.com/web.png" class=" img-fluid ")")) << body.toStdString();
    // Only the missing picture counts as an error; the three reported links do not raise the
    // number.
    EXPECT_EQ(f.Result.FErrorCount, 1);

    // Empty paragraphs, a picture-only one included, get a literal non-breaking space first.
    EXPECT_TRUE(body.contains(R"(<p>&nbsp;<img src="images/intro_intro_html_a1.png")")) << body.toStdString();
    // The blanks of the paragraph are kept behind the inserted entity.
    EXPECT_TRUE(body.contains("<p>&nbsp;   </p>"));
    // Quotes stay literal characters.
    EXPECT_TRUE(body.contains(QString::fromUtf8("“Quoted” text {{ InsertHtml(\"box\") }}")));

    // Links to documents become links to their pages; web links stay; a missing document or a web
    // address of a document is reported; a missing document's link keeps only its text, so no path
    // of this computer is published.
    EXPECT_TRUE(body.contains(R"(href="./chapter-2.html")")) << body.toStdString();
    // The link held "Part%20One/Deep.docx": it is decoded, found on disk and then webalized,
    // folder and file name alike. A link to a folder is webalized too but gets no ".html".
    EXPECT_TRUE(body.contains(R"(href="./part-one/deep.html")"));
    EXPECT_TRUE(body.contains(R"(href="./part-one")"));
    EXPECT_TRUE(body.contains(R"(href="https://example.com/a.docx")"));
    EXPECT_TRUE(body.contains(R"(href="https://example.com/")"));
    EXPECT_FALSE(body.contains(R"(Missing.docx)")) << body.toStdString();
    EXPECT_TRUE(body.contains(R"(<a>gone</a>)")) << body.toStdString();
    EXPECT_TRUE(body.contains(R"(<a>gone too</a>)")) << body.toStdString();
    EXPECT_FALSE(body.contains(f.Dir.path())) << "no local path is published: " << body.toStdString();
    // These three are Missing.docx, Away/Gone.docx and the web address ending in a.docx. Links to
    // documents that exist and to plain web pages report nothing.
    EXPECT_EQ(f.Count("links to"), 3);
    EXPECT_EQ(
        f.Count(
            "&lt;SourceRoot&gt;/Intro.docx links to &lt;SourceRoot&gt;/Missing.docx, but the latter does not exist!"),
        1);

    // Without a page context shortcode paragraphs stay paragraphs.
    EXPECT_TRUE(body.contains("<p>{{snippet \"x\"}}</p>")) << body.toStdString();

    // Only the head's styles, each after CR LF; the body's own style stays in the body.
    const QString styles = f.Page.PageInlineStyles();
    EXPECT_TRUE(styles.startsWith("\r\n<style")) << styles.toStdString();
    // The page has three style elements, two of them in the head.
    EXPECT_EQ(styles.count("\r\n<style"), 2);
    EXPECT_FALSE(styles.contains("inbody"));
    EXPECT_TRUE(body.contains("inbody"));
    // The office's rules reach only the document's container, which holds the whole body.
    EXPECT_TRUE(styles.contains(".qw-document p { margin-bottom: 0.1in }")) << styles.toStdString();
    EXPECT_TRUE(body.startsWith(R"(<div class="qw-document">)")) << body.toStdString();
    EXPECT_TRUE(body.endsWith("</div>"));

    // The page has a single heading, an H2, so the table of contents has one item.
    ASSERT_EQ(f.Page.TocMenuItems().Count(), 1);
}

TEST(WordDocHtmlPreprocessor, ScopesEveryRuleOfTheOfficeStyleSheetToTheDocument)
{
    // The wanted text fixes blanks as well as selectors. A selector for body, or html body,
    // becomes the container itself, so "body.dark p" gives ".d.dark p", but "bodyguard" only
    // begins with the same letters and is prefixed as usual. Commas inside brackets do not part
    // selectors, and braces in comments and strings do not open rules. "@page" has no selectors to
    // scope, while the rules inside "@media" have. A rule that is never closed is still prefixed
    // and keeps its text.
    const struct
    {
        const char* css;
        const char* scoped;
    } cases[] = {
        {"p { line-height: 115% }", ".d p { line-height: 115% }"},
        {"a:link { color: #000080 } a:visited { color: #800000 }",
         ".d a:link { color: #000080 } .d a:visited { color: #800000 }"},
        {"h1, h2.western,td p{x:1}", ".d h1, .d h2.western, .d td p {x:1}"},
        {"body { color: red }", ".d { color: red }"},
        {"html body > p, body.dark p, bodyguard {}", ".d> p, .d.dark p, .d bodyguard {}"},
        {"p:is(.a, .b) {}", ".d p:is(.a, .b) {}"},
        {"@page { size: 8.5in 11in; margin: 0.79in }", "@page { size: 8.5in 11in; margin: 0.79in }"},
        {"@media print { p { x: 1 } }", "@media print { .d p { x: 1 } }"},
        {"/* a, b { } */ p { content: \"{,}\" }", "/* a, b { } */ .d p { content: \"{,}\" }"},
        {"<!-- p {} -->", "<!-- .d p {} -->"},
        {"p { unclosed", ".d p { unclosed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TWordDocHtmlPreprocessor::ScopeStyleSheet(QString::fromUtf8(c.css), ".d"),
                  QString::fromUtf8(c.scoped))
            << c.css;
}

TEST(WordDocHtmlPreprocessor, PageContextTurnsShortcodeParagraphsIntoBlocks)
{
    Fixture f;
    // With a context the result goes to two places, the context and the page data, and both must
    // hold the same text.
    TPagePreprocessContext ctx;
    f.Args.PageContext = &ctx;
    f.Theme.SetImgDefaultClass("");
    TWordDocHtmlPreprocessor pre;
    pre.ProcessConvertedHtml(f.Args, f.Work + "/intro.html");
    // The whole paragraph becomes a div, so that a block inserted for the shortcode does not land
    // inside a p element, which HTML does not allow. The entities around x have become plain
    // quotes by then.
    EXPECT_TRUE(ctx.Content.contains(R"(<div class="">{{snippet "x"}}</div>)")) << ctx.Content.toStdString();
    EXPECT_EQ(ctx.Content, f.Page.PageContent());
    EXPECT_EQ(ctx.InlineStyles, f.Page.PageInlineStyles());
    EXPECT_TRUE(ctx.Content.contains(R"(class="Figure")")); // no theme class: classes untouched
}

TEST(WordDocHtmlPreprocessor, ReadsTheEncodingThePageDeclares)
{
    QuireTest::TempDir dir;
    // The mark at the start decides the encoding and must not stay in the text, which is why the
    // whole string is compared.
    const QString bom = dir.write("bom.html", QByteArray("\xEF\xBB\xBF") + QString::fromUtf8("<p>é</p>").toUtf8());
    // The single byte E9 is "é" in windows-1252 but no valid UTF-8, so the text comes out right
    // only if the charset in the meta element is obeyed.
    const QString latin = dir.write("latin.html", QByteArray("<meta charset=\"windows-1252\"><p>\xE9</p>"));
    // Nothing in this file names an encoding, so UTF-8 is expected as the default.
    const QString plain = dir.write("plain.html", QString::fromUtf8("<p>é</p>").toUtf8());
    EXPECT_EQ(TWordDocHtmlPreprocessor::ReadHtmlFileText(bom), QString::fromUtf8("<p>é</p>"));
    EXPECT_TRUE(TWordDocHtmlPreprocessor::ReadHtmlFileText(latin).contains(QString::fromUtf8("<p>é</p>")));
    EXPECT_EQ(TWordDocHtmlPreprocessor::ReadHtmlFileText(plain), QString::fromUtf8("<p>é</p>"));
}
