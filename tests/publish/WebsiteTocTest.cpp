#include "publish/website/QzHtmlParserExUtilsU.h"
#include "publish/website/TemplateDataClassesU.h"
#include "publish/website/WebsiteGenUtilsU.h"

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>

#include <memory>

namespace {

struct DocDeleter
{
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

DocPtr Parse(const QByteArray& html)
{
    return DocPtr(htmlReadMemory(html.constData(), int(html.size()), nullptr, "utf-8",
                                 HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
}

/// "caption>link" of each item, sub-items in brackets.
QString Describe(const TMenuItemTmplDataList& list)
{
    QStringList parts;
    for (qsizetype i = 0; i < list.Count(); ++i) {
        const TMenuItemTmplData* item = list.Items(i);
        QString s = item->MenuCaption() + ">" + item->MenuLink();
        if (item->SubMenuItems().Count() > 0)
            s += "[" + Describe(item->SubMenuItems()) + "]";
        parts << s;
    }
    return parts.join(", ");
}

QString Toc(const QByteArray& body)
{
    DocPtr doc = Parse("<html><body>" + body + "</body></html>");
    TMenuItemTmplDataList list;
    TWebsiteGenUtils::BuildTocMenuDataFromHeadings(xmlDocGetRootElement(doc.get()), list, 2, 3);
    return Describe(list);
}

} // namespace

TEST(WebsiteToc, HeadingCollection)
{
    DocPtr doc = Parse("<body><h1>a</h1><div><h2>b<h3>c</h3></h2></div><hx>d</hx><h4>e</h4><H3>f</H3></body>");
    std::vector<_xmlNode*> hs;
    QzHtmlParserExUtilsU::CollectHeadingElements(xmlDocGetRootElement(doc.get()), hs, 2, 3);
    ASSERT_EQ(hs.size(), 3u);
    EXPECT_EQ(QzHtmlParserExUtilsU::GetHeadingLevel(hs[0]), 2);
    EXPECT_EQ(QzHtmlParserExUtilsU::GetHeadingLevel(hs[1]), 3);
}

TEST(WebsiteToc, LevelsIdsAndEmptyHeadings)
{
    EXPECT_EQ(Toc("<h2>A</h2><h3>B</h3><h3>C</h3><h2>D</h2>"), "A>#TOC0_A[B>#TOC1_B, C>#TOC2_C], D>#TOC3_D");
    // An empty heading takes a position but gives no item.
    EXPECT_EQ(Toc("<h2>A</h2><h3>B</h3><h3>C</h3><h2> &#32; </h2><h2>D</h2>"),
              "A>#TOC0_A[B>#TOC1_B, C>#TOC2_C], D>#TOC4_D");
    // A page that starts with an H3 followed by an H2 lists only what comes before the H2.
    EXPECT_EQ(Toc("<h3>X</h3><h2>Y</h2>"), "X>#TOC0_X");
    // An existing id is kept; blanks and line breaks leave the made id; no headings: nothing.
    EXPECT_EQ(Toc("<h2 id=\"intro\">In tro</h2><h2>Two\nWords here</h2>"),
              "In tro>#intro, Two\nWords here>#TOC1_TwoWordshere");
    EXPECT_EQ(Toc("<p>text</p>"), "");
}

TEST(WebsiteToc, OddHeadingTextNeverStopsTheBuild)
{
    // A "%" that starts no escape stays as it is; valid escapes are decoded; markup in the text is
    // escaped in the caption.
    EXPECT_EQ(Toc("<h2>Growth of 50% in sales</h2><h2>a%20b%zz</h2><h2>Tom &amp; &lt;Jerry&gt;</h2>"),
              "Growth of 50% in sales>#TOC0_Growthof50%insales, a%20b%zz>#TOC1_a b%zz, "
              "Tom &amp; &lt;Jerry&gt;>#TOC2_Tom&amp;&lt;Jerry&gt;");
    // The made id is written onto the heading, so the links find their target.
    DocPtr doc = Parse("<body><h2>Hello World</h2></body>");
    TMenuItemTmplDataList list;
    TWebsiteGenUtils::BuildTocMenuDataFromHeadings(xmlDocGetRootElement(doc.get()), list, 2, 3);
    std::vector<_xmlNode*> hs;
    QzHtmlParserExUtilsU::CollectHeadingElements(xmlDocGetRootElement(doc.get()), hs, 2, 2);
    ASSERT_EQ(hs.size(), 1u);
    xmlChar* id = xmlGetProp(hs[0], reinterpret_cast<const xmlChar*>("id"));
    EXPECT_STREQ(reinterpret_cast<const char*>(id), "TOC0_HelloWorld");
    xmlFree(id);

    EXPECT_EQ(TWebsiteGenUtils::DecodePercentEscapesLeniently("%C3%A9t%C3%A9 100% %4"),
              QString::fromUtf8("été 100% %4"));
}
