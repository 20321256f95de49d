/*
 * Checks how a document is cut into sections along its headings. The outline tests need no file: a
 * short text spec becomes a list of blocks, the parser builds a section tree from it, and the tree
 * is turned back into text for comparison. The later tests write real packages, read them through
 * the split source and reopen the slices to see which blocks, parts and relationships came along.
 * Block indexes are zero-based and ranges include both ends throughout.
 */
#include "DocxFixture.h"
#include "TestUtils.h"
#include "docx/DocxPackage.h"
#include "docx/DocxSplit.h"
#include "docx/DocxText.h"
#include "docx/WordObjectModel.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace DocxSplit;

namespace {

/// Blocks from a compact description: "1" a heading of level 1, "b" body text, "_" a blank paragraph.
std::vector<TSplitBlock> blocks(const QString& spec)
{
    // A token that does not start with a digit gets level 10, body text, whether it is "b", "_" or
    // the "t" used for a table. Blank is set for "_" alone. Empty tokens are skipped, so an empty
    // spec gives no blocks.
    std::vector<TSplitBlock> out;
    for (const QString& s : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        TSplitBlock b;
        b.Blank = s == QLatin1String("_");
        b.OutlineLevel = s.at(0).isDigit() ? s.toInt() : 10;
        out.push_back(b);
    }
    return out;
}

/// The tree as text: "start-end" per section, children in brackets.
QString shape(const std::vector<TOutlineSection>& sections)
{
    // End is the last block before the first child, not the end of the whole subtree. For "1 b 2
    // b" the parent prints as 0-1 and its child as 2-3 in brackets.
    QStringList parts;
    for (const TOutlineSection& s : sections) {
        QString t = QStringLiteral("%1-%2").arg(s.Start).arg(s.End);
        if (!s.Children.empty())
            t += QLatin1Char('[') + shape(s.Children) + QLatin1Char(']');
        parts << t;
    }
    return parts.join(QLatin1Char(' '));
}

// Runs the parser the way the specs need it: start after the leading blanks and treat the smallest
// level in use as the top one. For "_ b b 1 b" that means starting at block 1 with top level 1.
QString parse(const QString& spec)
{
    const auto b = blocks(spec);
    return shape(ParseOutline(b, SkipBlankBlocks(b, 0), OutmostOutlineLevel(b)));
}

// One paragraph with one run. Without a style the w:pPr element is left out altogether, and the
// text goes in unescaped, so it must already be valid XML.
QByteArray para(const QByteArray& text, const QByteArray& style = QByteArray())
{
    const QByteArray ppr = style.isEmpty() ? QByteArray() : "<w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr>";
    return "<w:p>" + ppr + "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// The heading styles carry no w:outlineLvl, so the levels expected below have to come from the
// heading styles themselves.
const QByteArray kStyles = DocxFixture::StylesXml(
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/></w:style>");

} // namespace

TEST(DocxSplitTest, HeadingTreeFollowsTheOutline)
{
    const struct
    {
        // Spec is the input for blocks(), Tree the text expected from shape(). In the first case
        // the blocks are numbered 0 to 7: the level-1 heading owns 0-1, level 2 owns 2-3, level 3
        // owns 4-5, and the second level-1 heading closes all of them and owns 6-7.
        const char* Spec;
        const char* Tree;
    } cases[] = {
        // 1, 2, 3 and then 1: the last heading is a sibling of the first, not its descendant
        {"1 b 2 b 3 b 1 b", "0-1[2-3[4-5]] 6-7"},
        // no level-1 heading: the outermost level used is 2
        {"2 b 2 b", "0-1 2-3"},
        // text before the first heading starts the first section; leading blanks belong to none
        {"_ b b 1 b", "1-2 3-4"},
        // a skipped level still nests, and returning to level 2 ends the level-4 section
        {"1 4 b 2 b", "0-0[1-2 3-4]"},
        // blank body paragraphs stay inside the section they follow
        {"1 _ b _ 1", "0-3 4-4"},
        // a table (body text) after a heading belongs to that heading
        {"1 t 1", "0-1 2-2"},
        // no blocks at all, or only blanks
        {"", ""},
        {"_ _", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(QString::fromLatin1(c.Spec)), QString::fromLatin1(c.Tree)) << c.Spec;
}

TEST(DocxSplitTest, OutmostLevelIsTenWithoutHeadings)
{
    // With no heading the answer is 10, the body level itself; otherwise it is the smallest level
    // found, wherever it stands, so "b 3 2 b" gives 2.
    EXPECT_EQ(OutmostOutlineLevel(blocks("b b _")), 10);
    EXPECT_EQ(OutmostOutlineLevel(blocks("b 3 2 b")), 2);
}

TEST(DocxSplitTest, SourceReadsLevelsAndTablesAsBodyText)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src.docx"));
    DocxFixture::Write(
        src,
        {{QStringLiteral("word/styles.xml"), kStyles},
         {QStringLiteral("word/document.xml"),
          DocxFixture::DocumentXml(para("Intro") + para("One", "Heading1")
                                   + para("")
                                   // a heading-styled paragraph inside a table does not split the document
                                   + "<w:tbl><w:tr><w:tc>" + para("Cell", "Heading1") + "</w:tc></w:tr></w:tbl>"
                                   + "<w:p><w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr><w:r><w:t>Two</w:t></w:r></w:p>"
                                   + "<w:sectPr/>")}});
    // The body yields five blocks: Intro, One, the empty paragraph, the whole table and Two. The
    // closing w:sectPr is not a block.
    TDocxSplitSource s(src);
    const auto& b = s.Blocks();
    ASSERT_EQ(b.size(), 5u);
    EXPECT_EQ(b[0].OutlineLevel, 10);
    EXPECT_EQ(b[1].OutlineLevel, 1);
    // The block text keeps its paragraph mark as a trailing carriage return.
    EXPECT_EQ(b[1].Text, QStringLiteral("One\r"));
    EXPECT_TRUE(b[2].Blank);
    // The table counts as one block of body text even though the paragraph in its cell has a
    // heading style, and its cell text keeps it from being blank.
    EXPECT_EQ(b[3].OutlineLevel, 10);
    EXPECT_FALSE(b[3].Blank);
    // w:outlineLvl counts from 0 in the markup, so the value 1 set directly on the paragraph is
    // level 2 here.
    EXPECT_EQ(b[4].OutlineLevel, 2);
}

TEST(DocxSplitTest, SliceKeepsItsBlocksStylesAndOnlyItsPictures)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src.docx"));
    const QByteArray pic1 = "<w:p><w:r><w:drawing><wp:inline><a:graphic "
                            "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData>"
                            "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
                            "<pic:blipFill><a:blip r:embed=\"rIdImg1\"/></pic:blipFill></pic:pic></a:graphicData>"
                            "</a:graphic></wp:inline></w:drawing></w:r></w:p>";
    QByteArray pic2 = pic1;
    // The two pictures differ in nothing but the relationship id, which is what ties each one to
    // its own media part.
    pic2.replace("rIdImg1", "rIdImg2");
    // Four relationships: the styles part, two images and an external hyperlink that no paragraph
    // in the body refers to.
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const QByteArray rels = "<?xml version=\"1.0\"?><Relationships "
                            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"rIdS\" Type=\""
        + rel + "styles\" Target=\"styles.xml\"/><Relationship Id=\"rIdImg1\" Type=\"" + rel
        + "image\" Target=\"media/one.png\"/><Relationship Id=\"rIdImg2\" Type=\"" + rel
        + "image\" Target=\"media/two.png\"/><Relationship Id=\"rIdL\" Type=\"" + rel
        + "hyperlink\" Target=\"https://example.org/\" TargetMode=\"External\"/></Relationships>";
    DocxFixture::Write(
        src,
        {{QStringLiteral("word/styles.xml"), kStyles},
         {QStringLiteral("word/_rels/document.xml.rels"), rels},
         {QStringLiteral("word/media/one.png"), "PNG1"},
         {QStringLiteral("word/media/two.png"), "PNG2"},
         {QStringLiteral("docProps/app.xml"), DocxFixture::AppXml("<Words>999</Words><Pages>9</Pages>")},
         {QStringLiteral("word/document.xml"),
          DocxFixture::DocumentXml(para("One", "Heading1") + pic1 + "<w:tbl><w:tr><w:tc>" + para("Cell text")
                                   + "</w:tc></w:tr></w:tbl>" + para("Two", "Heading1") + pic2
                                   + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>")}});
    TDocxSplitSource s(src);
    const QString out = dir.filePath(QStringLiteral("one.docx"));
    // The blocks are 0 the heading One, 1 the first picture, 2 the table, 3 the heading Two and 4
    // the second picture, so this slice is the whole first section.
    s.WriteSlice(0, 2, out);

    auto pkg = TDocxPackage::Load(out);
    const pugi::xml_node body = pkg->Xml(pkg->MainDocumentPart())->document_element().child("w:body");
    const QString text = DocxText::StoryText(body);
    EXPECT_TRUE(text.startsWith(QStringLiteral("One\r"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Cell text"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Two"))) << text.toStdString();
    EXPECT_EQ(DocxText::ShapeCount(body), 1);
    EXPECT_TRUE(body.child("w:tbl"));
    // The section properties come along although they lie outside the range 0 to 2. They must be
    // the last child of the body, as WordprocessingML requires.
    EXPECT_EQ(QByteArray(body.last_child().name()), "w:sectPr");
    EXPECT_TRUE(body.last_child().child("w:pgSz"));
    EXPECT_TRUE(pkg->HasPart(QStringLiteral("word/styles.xml")));
    EXPECT_TRUE(pkg->HasPart(QStringLiteral("word/media/one.png")));
    EXPECT_FALSE(pkg->HasPart(QStringLiteral("word/media/two.png")));
    QStringList ids;
    for (const TOpcRelationship& r : pkg->Relationships(pkg->MainDocumentPart()))
        ids << r.Id;
    // The styles relationship stays although no element in the body names its id; the second image
    // and the hyperlink are dropped because nothing in the slice uses them. The ids that stay are
    // unchanged, so r:embed in the copied markup still resolves.
    EXPECT_EQ(ids, QStringList({QStringLiteral("rIdS"), QStringLiteral("rIdImg1")}));
    // The word count described the whole source document and would be wrong for a slice.
    EXPECT_FALSE(pkg->PartBytes(QStringLiteral("docProps/app.xml")).contains("<Words>"));

    // the source is untouched by a slice, and the next slice still has its own picture
    const QString two = dir.filePath(QStringLiteral("two.docx"));
    // The same source object is used again, so anything the first slice had removed from shared
    // state would be missing here.
    s.WriteSlice(3, 4, two);
    auto pkg2 = TDocxPackage::Load(two);
    EXPECT_TRUE(pkg2->HasPart(QStringLiteral("word/media/two.png")));
    EXPECT_FALSE(pkg2->HasPart(QStringLiteral("word/media/one.png")));
}

TEST(DocxSplitTest, BadRangeAndBadSourceRaise)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src.docx"));
    DocxFixture::WriteBody(src, para("Only"));
    TDocxSplitSource s(src);
    // The document has a single block, so 0 is the one valid index: an end of 1 is past the last
    // block and a start of -1 is before the first.
    EXPECT_THROW(s.WriteSlice(0, 1, dir.filePath(QStringLiteral("x.docx"))), EOleException);
    EXPECT_THROW(s.WriteSlice(-1, 0, dir.filePath(QStringLiteral("x.docx"))), EOleException);
    // A missing file is reported by the constructor, so no source object without a document behind
    // it comes into being.
    EXPECT_THROW(TDocxSplitSource(dir.filePath(QStringLiteral("missing.docx"))), EOleException);
}
