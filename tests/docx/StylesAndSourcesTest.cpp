/*
 * Exercises style, bibliography and page setup operations on documents built in place from raw
 * markup. The usual path is to write a package, open it through the native application, run one
 * operation and then look at the result, either through the object model or, after saving and
 * closing, in the XML parts on disk. The second way also shows that ids, numbering and
 * relationships between parts still agree. Save has to come before Close(false), since the close
 * does not write changes.
 */
#include "DocxFixture.h"
#include "docx/QzMsWordUtils.h"
#include "TestUtils.h"

#include <QFile>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

using QzWordEngine::TQzMsWordUtils;

namespace {

// The document is added to the application's open documents, so the caller has to close it.
IWordDocumentPtr open(const QString& path)
{
    TWordOpenArgs args;
    args.FileName = path;
    return TQzMsWordUtils::NativeApplication()->Documents()->Open(args);
}

// Word collections count from 1, hence the loop from 1 up to and including Count. The names come
// back in the order of the styles in the document, which the exact list comparisons below rely on.
QStringList styleNames(const IWordDocumentPtr& doc)
{
    QStringList names;
    const IWordStylesPtr styles = doc->Styles();
    for (int i = 1; i <= styles->Count(); ++i)
        names << styles->Item(i)->NameLocal();
    return names;
}

// Ids are compared case-sensitively. When there is no match the result is an empty node, which
// tests as false and whose children and attributes read as empty, so callers can chain lookups
// without a null check.
pugi::xml_node styleById(const pugi::xml_document& styles, const char* id)
{
    for (pugi::xml_node s : styles.document_element().children("w:style"))
        if (std::strcmp(s.attribute("w:styleId").value(), id) == 0)
            return s;
    return pugi::xml_node();
}

// Namespace declaration for parts that the tests write as whole elements, such as numbering,
// settings and headers.
const QByteArray kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// Three sources made to collide: A and C share the tag uid-1 and differ in title, while B has the
// same tag in capitals. Together they show whether a lookup minds case and which of two equal tags
// it returns.
const char* const kSourceA =
    R"(<b:Source xmlns:b="http://schemas.openxmlformats.org/officeDocument/2006/bibliography"><b:Tag>uid-1</b:Tag><b:SourceType>Book</b:SourceType><b:Title>First</b:Title></b:Source>)";
const char* const kSourceB =
    R"(<b:Source xmlns:b="http://schemas.openxmlformats.org/officeDocument/2006/bibliography"><b:Tag>UID-1</b:Tag><b:Title>Upper</b:Title></b:Source>)";
const char* const kSourceC =
    R"(<b:Source xmlns:b="http://schemas.openxmlformats.org/officeDocument/2006/bibliography"><b:Tag>uid-1</b:Tag><b:Title>Duplicate</b:Title></b:Source>)";

} // namespace

TEST(DocxStyles, CustomStylesInARowAreAllDeleted)
{
    QuireTest::TempDir dir;
    const QString path = dir.file(QStringLiteral("styles.docx"));
    // The three custom styles stand next to each other, so a loop that deletes by index and then
    // steps forward would skip one. They also form a chain, Heading1 on B on A on Normal, so the
    // heading's base has to be moved past two deleted styles. The body uses A for a paragraph and
    // C for a run, which leaves references to clear.
    DocxFixture::Write(
        path,
        {{QStringLiteral("word/document.xml"),
          DocxFixture::DocumentXml(
              R"(<w:p><w:pPr><w:pStyle w:val="A"/></w:pPr><w:r><w:rPr><w:rStyle w:val="C"/></w:rPr><w:t>x</w:t></w:r></w:p>)"
              R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr></w:p>)")},
         {QStringLiteral("word/styles.xml"),
          DocxFixture::StylesXml(
              R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)"
              R"(<w:style w:type="paragraph" w:customStyle="1" w:styleId="A"><w:name w:val="Custom A"/><w:basedOn w:val="Normal"/></w:style>)"
              R"(<w:style w:type="paragraph" w:customStyle="1" w:styleId="B"><w:name w:val="Custom B"/><w:basedOn w:val="A"/><w:next w:val="A"/></w:style>)"
              R"(<w:style w:type="character" w:customStyle="1" w:styleId="C"><w:name w:val="Custom C"/></w:style>)"
              R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="B"/></w:style>)")}});
    const IWordDocumentPtr doc = open(path);
    // The built-in heading is stored as "heading 1" but its local name reads "Heading 1".
    EXPECT_EQ(styleNames(doc),
              (QStringList{QStringLiteral("Normal"), QStringLiteral("Custom A"), QStringLiteral("Custom B"),
                           QStringLiteral("Custom C"), QStringLiteral("Heading 1")}));
    TQzMsWordUtils::DeleteNoneBuiltinStyles(doc);
    EXPECT_EQ(styleNames(doc), (QStringList{QStringLiteral("Normal"), QStringLiteral("Heading 1")}));
    doc->Save();
    doc->Close(false);

    pugi::xml_document styles;
    ASSERT_TRUE(styles.load_string(DocxFixture::ReadPart(path, QStringLiteral("word/styles.xml")).constData()));
    // The heading was based on a deleted style: it now rests on what that one rested on.
    EXPECT_STREQ(styleById(styles, "Heading1").child("w:basedOn").attribute("w:val").value(), "Normal");
    const QByteArray body = DocxFixture::ReadPart(path, QStringLiteral("word/document.xml"));
    // Neither the paragraph style nor the run style may still point at a deleted style, while the
    // reference to the built-in heading must survive.
    EXPECT_FALSE(body.contains(R"(w:val="A")"));
    EXPECT_FALSE(body.contains(R"(w:val="C")"));
    EXPECT_TRUE(body.contains(R"(<w:pStyle w:val="Heading1"/>)"));
}

TEST(DocxStyles, OrganizerCopyMergesByNameAndKeepsReferencesValid)
{
    QuireTest::TempDir dir;
    const QString tpl = dir.file(QStringLiteral("Global-Styles.dotx"));
    // The template's heading refers to other things by id in five places: its base, its next
    // style, its linked character style, list 3 and, from inside that list's level, back to
    // itself. Each of them has to be translated when the style moves to another document.
    DocxFixture::Write(
        tpl,
        {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p/>")},
         {QStringLiteral("word/styles.xml"),
          DocxFixture::StylesXml(
              R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:rPr><w:sz w:val="30"/></w:rPr></w:style>)"
              R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:link w:val="Heading1Char"/><w:pPr><w:numPr><w:numId w:val="3"/></w:numPr><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:color w:val="008000"/></w:rPr></w:style>)"
              R"(<w:style w:type="character" w:customStyle="1" w:styleId="Heading1Char"><w:name w:val="Heading 1 Char"/><w:link w:val="Heading1"/></w:style>)"
              R"(<w:style w:type="paragraph" w:customStyle="1" w:styleId="BrandBody"><w:name w:val="BrandBody"/><w:basedOn w:val="Heading1"/></w:style>)")},
         {QStringLiteral("word/numbering.xml"),
          "<w:numbering " + kW
              + R"(><w:abstractNum w:abstractNumId="0"><w:nsid w:val="1234"/><w:lvl w:ilvl="0"><w:pStyle w:val="Heading1"/><w:numFmt w:val="decimal"/></w:lvl></w:abstractNum><w:num w:numId="3"><w:abstractNumId w:val="0"/></w:num></w:numbering>)"}});

    // The destination names its heading style in another language's id, and already has a list.
    const QString target = dir.file(QStringLiteral("Chapter.docx"));
    // Styles are paired by name regardless of case, so the template's "heading 1" meets "Heading
    // 1" under the id berschrift1, and Normal meets the style with the id Standard. The ids
    // BrandBody and BrandBody0 both belong to unrelated styles, so a new id for the template's
    // BrandBody has to avoid more than one taken name.
    DocxFixture::Write(
        target,
        {{QStringLiteral("word/document.xml"),
          DocxFixture::DocumentXml(
              R"(<w:p><w:pPr><w:pStyle w:val="berschrift1"/></w:pPr><w:r><w:t>Title</w:t></w:r></w:p>)")},
         {QStringLiteral("word/styles.xml"),
          DocxFixture::StylesXml(
              R"(<w:style w:type="paragraph" w:default="1" w:styleId="Standard"><w:name w:val="Normal"/></w:style>)"
              R"(<w:style w:type="paragraph" w:styleId="berschrift1"><w:name w:val="Heading 1"/><w:basedOn w:val="Standard"/><w:rPr><w:color w:val="FF0000"/></w:rPr></w:style>)"
              R"(<w:style w:type="paragraph" w:customStyle="1" w:styleId="BrandBody0"><w:name w:val="Mine"/></w:style>)"
              R"(<w:style w:type="paragraph" w:customStyle="1" w:styleId="BrandBody"><w:name w:val="Taken"/></w:style>)")},
         {QStringLiteral("word/numbering.xml"),
          "<w:numbering " + kW
              + R"(><w:abstractNum w:abstractNumId="0"/><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>)"}});

    const IWordApplicationPtr app = TQzMsWordUtils::NativeApplication();
    const int openBefore = app->Documents()->Count();
    const IWordDocumentPtr doc = open(target);
    ASSERT_TRUE(TQzMsWordUtils::CopyStylesUsingOrganizerCopy(app, tpl, doc));
    // Copying into an open document changes it in memory and marks it unsaved; the file is written
    // by the Save that follows.
    EXPECT_FALSE(doc->Saved());
    doc->Save();
    doc->Close(false);
    EXPECT_EQ(app->Documents()->Count(), openBefore); // the template was closed again

    pugi::xml_document styles;
    ASSERT_TRUE(styles.load_string(DocxFixture::ReadPart(target, QStringLiteral("word/styles.xml")).constData()));
    // Same-named styles are replaced under the destination's ids; references follow the ids.
    const pugi::xml_node h1 = styleById(styles, "berschrift1");
    ASSERT_TRUE(h1);
    EXPECT_STREQ(h1.child("w:rPr").child("w:color").attribute("w:val").value(), "008000");
    // The template said Normal for both the base and the next style. That name has the id Standard
    // here, so both references must be rewritten to it.
    EXPECT_STREQ(h1.child("w:basedOn").attribute("w:val").value(), "Standard");
    EXPECT_STREQ(h1.child("w:next").attribute("w:val").value(), "Standard");
    // The linked character style was missing in the destination and its id was free, so it keeps
    // that id.
    EXPECT_STREQ(h1.child("w:link").attribute("w:val").value(), "Heading1Char");
    EXPECT_FALSE(styleById(styles, "Heading1"));
    EXPECT_STREQ(styleById(styles, "Standard").child("w:rPr").child("w:sz").attribute("w:val").value(), "30");
    // A missing style is appended; its id is taken by another style, so it gets a fresh one.
    pugi::xml_node brand;
    // The search goes by name, because the new id is for the copy to choose and the test does not
    // fix it.
    for (pugi::xml_node s : styles.document_element().children("w:style"))
        if (std::strcmp(s.child("w:name").attribute("w:val").value(), "BrandBody") == 0)
            brand = s;
    ASSERT_TRUE(brand);
    EXPECT_STRNE(brand.attribute("w:styleId").value(), "BrandBody");
    // The base was Heading1 in the template and must now be the destination's id for that heading.
    EXPECT_STREQ(brand.child("w:basedOn").attribute("w:val").value(), "berschrift1");
    EXPECT_STREQ(styleById(styles, "BrandBody").child("w:name").attribute("w:val").value(), "Taken");

    // The heading's list came along under a new number, its level pointing at the new id.
    pugi::xml_document numbering;
    ASSERT_TRUE(numbering.load_string(DocxFixture::ReadPart(target, QStringLiteral("word/numbering.xml")).constData()));
    // The template used list 3. The destination already has list 1, so the copied list becomes 2
    // and the heading has to refer to that number.
    const int numId = h1.child("w:pPr").child("w:numPr").child("w:numId").attribute("w:val").as_int();
    EXPECT_EQ(numId, 2);
    pugi::xml_node num;
    for (pugi::xml_node n : numbering.document_element().children("w:num"))
        if (n.attribute("w:numId").as_int() == numId)
            num = n;
    ASSERT_TRUE(num);
    // From the list the test follows the link to its abstract definition. Number 0 is taken by the
    // destination's own definition, so the copied one becomes 1.
    const int absId = num.child("w:abstractNumId").attribute("w:val").as_int();
    pugi::xml_node abs;
    for (pugi::xml_node a : numbering.document_element().children("w:abstractNum"))
        if (a.attribute("w:abstractNumId").as_int() == absId)
            abs = a;
    ASSERT_TRUE(abs);
    EXPECT_EQ(absId, 1);
    EXPECT_STREQ(abs.child("w:lvl").child("w:pStyle").attribute("w:val").value(), "berschrift1");
    // Every abstract definition still precedes every list.
    bool seenNum = false;
    // Once the first w:num has been seen, a later w:abstractNum fails the test. The schema fixes
    // this order, so a copied definition cannot simply be appended at the end of the part.
    for (pugi::xml_node c : numbering.document_element().children()) {
        if (std::strcmp(c.name(), "w:num") == 0) {
            seenNum = true;
        } else if (std::strcmp(c.name(), "w:abstractNum") == 0) {
            EXPECT_FALSE(seenNum);
        }
    }
}

TEST(DocxStyles, CopyIntoAFileSavesItAndBadFilesAnswerFalse)
{
    QuireTest::TempDir dir;
    const QString src = dir.file(QStringLiteral("src.docx"));
    DocxFixture::Write(
        src,
        {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p/>")},
         {QStringLiteral("word/styles.xml"),
          DocxFixture::StylesXml(
              R"(<w:style w:type="paragraph" w:customStyle="1" w:styleId="X"><w:name w:val="Imported"/></w:style>)")}});
    const QString dest = dir.file(QStringLiteral("dest.dotx"));
    DocxFixture::WriteBody(dest, "<w:p/>"); // no styles part at all yet
    const IWordApplicationPtr app = TQzMsWordUtils::NativeApplication();
    const IWordDocumentPtr srcDoc = open(src);
    // With a path as the destination the copy also saves the file, so the style can be read back
    // below without a Save in the test.
    EXPECT_TRUE(TQzMsWordUtils::CopyStylesUsingOrganizerCopy(app, srcDoc, dest));
    // A missing file on either side gives false rather than an exception.
    EXPECT_FALSE(TQzMsWordUtils::CopyStylesUsingOrganizerCopy(app, srcDoc, dir.file(QStringLiteral("none.docx"))));
    EXPECT_FALSE(TQzMsWordUtils::CopyStylesUsingOrganizerCopy(app, dir.file(QStringLiteral("none.docx")), srcDoc));
    srcDoc->Close(false);
    const IWordDocumentPtr d = open(dest);
    // The whole list is compared: the created styles part holds the imported style and nothing
    // else.
    EXPECT_EQ(styleNames(d), QStringList{QStringLiteral("Imported")});
    d->Close(false);

    // New documents have no name yet: the styles reach the document asked for, not another new one.
    const IWordDocumentPtr first = app->Documents()->Add();
    // The second document is the target on purpose. Both are unsaved, so a lookup by file name
    // could not tell them apart and might pick the first.
    const IWordDocumentPtr second = app->Documents()->Add();
    EXPECT_TRUE(TQzMsWordUtils::CopyStylesUsingOrganizerCopy(app, src, second));
    EXPECT_TRUE(styleNames(second).contains(QStringLiteral("Imported")));
    EXPECT_FALSE(styleNames(first).contains(QStringLiteral("Imported")));
    // Here both source and target are open documents without a file, so the copy cannot depend on
    // reading either of them from disk.
    EXPECT_TRUE(TQzMsWordUtils::CopyStylesUsingOrganizerCopy(app, second, first));
    EXPECT_TRUE(styleNames(first).contains(QStringLiteral("Imported")));
    first->Close(false);
    second->Close(false);
}

TEST(DocxBibliography, SourcesAddFindCopyAndClear)
{
    QuireTest::TempDir dir;
    const QString path = dir.file(QStringLiteral("bib.docx"));
    DocxFixture::WriteBody(path, "<w:p/>");
    const IWordApplicationPtr app = TQzMsWordUtils::NativeApplication();
    IWordSourcePtr item;

    const IWordDocumentPtr doc = open(path);
    // On a document without sources the search answers false and leaves the result empty.
    EXPECT_FALSE(TQzMsWordUtils::FindBibliographyItemByUid(app, doc, QStringLiteral("uid-1"), item));
    EXPECT_FALSE(item);
    const IWordSourcesPtr sources = doc->Bibliography()->Sources();
    // Equal tags are accepted, so all three sources go in. XML with a different root element
    // throws and adds nothing, which is why the count stays at 3.
    sources->Add(QString::fromUtf8(kSourceA));
    sources->Add(QString::fromUtf8(kSourceB));
    sources->Add(QString::fromUtf8(kSourceC));
    EXPECT_THROW(sources->Add(QStringLiteral("<notASource/>")), EOleException);
    EXPECT_EQ(sources->Count(), 3);
    doc->Save();
    doc->Close(false);

    // The part, its item properties, the relationships and the content types were created.
    EXPECT_TRUE(
        DocxFixture::ReadPart(path, QStringLiteral("customXml/item1.xml")).contains("<b:Title>First</b:Title>"));
    EXPECT_TRUE(DocxFixture::ReadPart(path, QStringLiteral("customXml/itemProps1.xml")).contains("bibliography"));
    EXPECT_TRUE(
        DocxFixture::ReadPart(path, QStringLiteral("customXml/_rels/item1.xml.rels")).contains("itemProps1.xml"));
    EXPECT_TRUE(
        DocxFixture::ReadPart(path, QStringLiteral("word/_rels/document.xml.rels")).contains("../customXml/item1.xml"));
    EXPECT_TRUE(
        DocxFixture::ReadPart(path, QStringLiteral("[Content_Types].xml")).contains("/customXml/itemProps1.xml"));

    // Opening the file again makes the lookups work on what was saved, not on objects left from
    // adding the sources.
    const IWordDocumentPtr again = open(path);
    // Case-sensitive; of two equal tags the lower index wins.
    ASSERT_TRUE(TQzMsWordUtils::FindBibliographyItemByUid(app, again, QStringLiteral("uid-1"), item));
    EXPECT_TRUE(item->XML().contains(QStringLiteral("<b:Title>First</b:Title>")));
    // The returned element declares its own namespace, so it is complete XML outside the part it
    // came from.
    EXPECT_TRUE(item->XML().startsWith(QStringLiteral("<b:Source xmlns:b=")));
    ASSERT_TRUE(TQzMsWordUtils::FindBibliographyItemByUid(app, again, QStringLiteral("UID-1"), item));
    EXPECT_TRUE(item->XML().contains(QStringLiteral("Upper")));
    // "Uid-1" differs in case from both stored spellings, so it matches none of the three sources.
    EXPECT_FALSE(TQzMsWordUtils::FindBibliographyItemByUid(app, again, QStringLiteral("Uid-1"), item));

    // Copying the sources of the file into another document.
    const QString other = dir.file(QStringLiteral("other.docx"));
    DocxFixture::WriteBody(other, "<w:p/>");
    const IWordDocumentPtr target = open(other);
    // The copy takes a file path as its source. That file is also open as "again" at this point,
    // and the copy must still work.
    TQzMsWordUtils::CopyBibliography(app, target, path);
    EXPECT_EQ(target->Bibliography()->Sources()->Count(), 3);
    // The return value is the number of sources listed.
    EXPECT_EQ(TQzMsWordUtils::Debug_LogBibliographyList(app, target), 3);

    TQzMsWordUtils::ClearBibliographyCurrentList(app, again);
    EXPECT_EQ(again->Bibliography()->Sources()->Count(), 0);
    again->Close(false);
}

TEST(DocxPageSetup, DescribeAndApplyRoundTrip)
{
    QuireTest::TempDir dir;
    const QString path = dir.file(QStringLiteral("sections.docx"));
    const QByteArray hdr = "<w:hdr " + kW + "><w:p><w:r><w:t>Head</w:t></w:r></w:p></w:hdr>";
    // The two sections differ on purpose: the first is portrait with one column, a header and a
    // title page, the second landscape, continuous and with two columns and line numbers. The
    // second names no header of its own. Mirrored margins and odd and even headers are set in the
    // settings part, so they hold for the whole document.
    DocxFixture::Write(
        path,
        {{QStringLiteral("word/document.xml"),
          DocxFixture::DocumentXml(
              R"(<w:p><w:pPr><w:sectPr><w:headerReference w:type="default" r:id="rIdH1"/><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1417" w:right="1417" w:bottom="1134" w:left="1417" w:header="708" w:footer="708" w:gutter="0"/><w:cols w:space="708"/><w:titlePg/></w:sectPr></w:pPr><w:r><w:t>One</w:t></w:r></w:p>)"
              R"(<w:p><w:r><w:t>Two</w:t></w:r></w:p><w:sectPr><w:type w:val="continuous"/><w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/><w:pgMar w:top="720" w:right="720" w:bottom="720" w:left="720" w:header="0" w:footer="0" w:gutter="0"/><w:lnNumType w:countBy="5" w:restart="newSection"/><w:cols w:num="2" w:space="360" w:sep="1"/><w:vAlign w:val="center"/></w:sectPr>)")},
         {QStringLiteral("word/header1.xml"), hdr},
         {QStringLiteral("word/settings.xml"),
          "<w:settings " + kW + "><w:mirrorMargins/><w:evenAndOddHeaders/></w:settings>"}});

    const IWordDocumentPtr doc = open(path);
    const nlohmann::json info = TQzMsWordUtils::DocSectionsInfoToJSON(doc);
    ASSERT_TRUE(info.is_array());
    ASSERT_EQ(info.size(), 2u);
    const nlohmann::json& s1 = info[0]["PageSetup"];
    // The markup measures in twentieths of a point and the JSON in points: 11906 / 20 = 595.3 for
    // the width and 1417 / 20 = 70.85 for the margin.
    EXPECT_DOUBLE_EQ(s1["PageWidth"].get<double>(), 595.3);
    EXPECT_DOUBLE_EQ(s1["LeftMargin"].get<double>(), 70.85);
    // Flags use Word's numbers, where true is -1 and not 1.
    EXPECT_EQ(s1["DifferentFirstPageHeaderFooter"], -1);
    EXPECT_EQ(s1["MirrorMargins"], -1);
    EXPECT_EQ(s1["OddAndEvenPagesHeaderFooter"], -1);
    // The first section has no w:type, which means it starts on a new page, and Word's number for
    // that is 2.
    EXPECT_EQ(s1["SectionStart"], 2);
    EXPECT_EQ(info[0]["Headers"]["Primary"], "Head\r");
    EXPECT_EQ(info[1]["Headers"]["Primary"], "Head\r"); // linked to the previous section
    // Without a footer the text is an empty string, with no paragraph mark as in the header text.
    EXPECT_EQ(info[1]["Footers"]["Primary"], "");
    const nlohmann::json& s2 = info[1]["PageSetup"];
    EXPECT_EQ(s2["Orientation"], 1);
    // A continuous section start is 0 in Word's numbering.
    EXPECT_EQ(s2["SectionStart"], 0);
    EXPECT_EQ(s2["VerticalAlignment"], 1);
    EXPECT_EQ(s2["LineNumbering"]["Active"], -1);
    EXPECT_EQ(s2["LineNumbering"]["CountBy"], 5);
    EXPECT_EQ(s2["LineNumbering"]["RestartMode"], 1);
    EXPECT_EQ(s2["TextColumns"]["Count"], 2);
    EXPECT_EQ(s2["TextColumns"]["LineBetween"], -1);
    // The column gap of 360 twentieths gives 18 points.
    EXPECT_DOUBLE_EQ(s2["TextColumns"]["Spacing"].get<double>(), 18.0);

    // Apply the description to a plain two-section document: it then describes the same.
    const QString plain = dir.file(QStringLiteral("plain.docx"));
    // Both sections are empty apart from their w:sectPr, so whatever matches afterwards and is not
    // a default was put there by the description.
    DocxFixture::WriteBody(plain, R"(<w:p><w:pPr><w:sectPr/></w:pPr></w:p><w:p/><w:sectPr/>)");
    const IWordDocumentPtr target = open(plain);
    ASSERT_TRUE(TQzMsWordUtils::JSONToDocSectionsInfo(nullptr, target, info));
    const nlohmann::json applied = TQzMsWordUtils::DocSectionsInfoToJSON(target);
    // Header and footer texts are not applied, nor the spacing of a single column.
    for (size_t i = 0; i < 2; ++i) {
        // These are copies, so erasing keys below leaves the original description whole for the
        // comparison after the partial update.
        nlohmann::json want = info[i]["PageSetup"];
        nlohmann::json got = applied[i]["PageSetup"];
        // The first section has one column but still states a gap of 708, which is not carried
        // over. The key is removed on both sides, as otherwise the comparison would fail over a
        // value that has no effect.
        if (want["TextColumns"]["Count"] == 1) {
            want["TextColumns"].erase("Spacing");
            got["TextColumns"].erase("Spacing");
        }
        // The JSON library keeps object keys sorted, so the text form compares equal whatever
        // order the keys were set in, and a failure prints both descriptions.
        EXPECT_EQ(got.dump(), want.dump()) << i;
    }

    // A partial description sets what it names and nothing else; a short array leaves the rest.
    const nlohmann::json partial = nlohmann::json::array({{{"PageSetup", {{"LeftMargin", 36.0}}}}});
    // The nested braces build an array with one object, [{"PageSetup":{"LeftMargin":36.0}}]. The
    // first section's left margin goes from 70.85 to 36 while its other values stay, and the
    // second section has no entry and is left as it was.
    ASSERT_TRUE(TQzMsWordUtils::JSONToDocSectionsInfo(nullptr, doc, partial));
    const nlohmann::json after = TQzMsWordUtils::DocSectionsInfoToJSON(doc);
    EXPECT_DOUBLE_EQ(after[0]["PageSetup"]["LeftMargin"].get<double>(), 36.0);
    EXPECT_DOUBLE_EQ(after[0]["PageSetup"]["PageWidth"].get<double>(), 595.3);
    EXPECT_DOUBLE_EQ(after[0]["PageSetup"]["TopMargin"].get<double>(), 70.85);
    EXPECT_EQ(after[1]["PageSetup"].dump(), info[1]["PageSetup"].dump());
    doc->Close(false);
    target->Close(false);

    // The file form opens and closes the document.
    EXPECT_TRUE(TQzMsWordUtils::DocSectionsInfoToJSON(nullptr, path).is_array());
    EXPECT_EQ(TQzMsWordUtils::NativeApplication()->Documents()->Count(), 0);
}

TEST(DocxPageSetup, EnumerationsCarryWordsNumbers)
{
    QuireTest::TempDir dir;
    // Each row gives section markup, settings markup and the two numbers they must produce.
    // Vertical alignment runs top 0, center 1, both 2, bottom 3. The gutter is 0 by default, 1 at
    // the top and 2 on the right, and it comes from two places: w:rtlGutter in the section, but
    // w:gutterAtTop in the settings. The last row has no w:vAlign and expects 0, the same as top.
    const struct
    {
        const char* SectPr;
        const char* Settings;
        int VerticalAlignment;
        int GutterPos;
    } rows[] = {
        {R"(<w:vAlign w:val="top"/>)", "", 0, 0},
        {R"(<w:vAlign w:val="center"/>)", "", 1, 0},
        {R"(<w:vAlign w:val="both"/>)", "", 2, 0},
        {R"(<w:vAlign w:val="bottom"/><w:rtlGutter/>)", "", 3, 2},
        {"", "<w:gutterAtTop/>", 0, 1},
    };
    for (const auto& row : rows) {
        const QString path = dir.file(QStringLiteral("enum.docx"));
        // All rows share one file name, so the package of the row before is removed first.
        QFile::remove(path);
        DocxFixture::Write(path,
                           {{QStringLiteral("word/document.xml"),
                             DocxFixture::DocumentXml(QByteArray("<w:p/><w:sectPr>") + row.SectPr + "</w:sectPr>")},
                            {QStringLiteral("word/settings.xml"),
                             "<w:settings " + kW + ">" + QByteArray(row.Settings) + "</w:settings>"}});
        // The document is closed at the end of each pass, before the next one replaces the file
        // under the same path.
        const IWordDocumentPtr doc = open(path);
        const nlohmann::json ps = TQzMsWordUtils::DocSectionsInfoToJSON(doc)[0]["PageSetup"];
        EXPECT_EQ(ps["VerticalAlignment"], row.VerticalAlignment) << row.SectPr;
        EXPECT_EQ(ps["GutterPos"], row.GutterPos) << row.SectPr << row.Settings;
        doc->Close(false);
    }

    // Applying Word's numbers writes the matching markup.
    const QString path = dir.file(QStringLiteral("apply.docx"));
    DocxFixture::Write(path,
                       {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p/><w:sectPr/>")},
                        {QStringLiteral("word/settings.xml"), "<w:settings " + kW + "/>"}});
    const IWordDocumentPtr doc = open(path);
    // This is the way back: alignment 3 must become "bottom" in the section markup, and gutter
    // position 1 must end up in the settings part, not in the section.
    ASSERT_TRUE(TQzMsWordUtils::JSONToDocSectionsInfo(
        nullptr, doc, nlohmann::json::array({{{"PageSetup", {{"VerticalAlignment", 3}, {"GutterPos", 1}}}}})));
    doc->Save();
    doc->Close(false);
    // The searched text stops before the end of the tag, so the check does not depend on how the
    // writer closes an empty element.
    EXPECT_TRUE(
        DocxFixture::ReadPart(path, QStringLiteral("word/document.xml")).contains(R"(<w:vAlign w:val="bottom")"));
    EXPECT_TRUE(DocxFixture::ReadPart(path, QStringLiteral("word/settings.xml")).contains("<w:gutterAtTop"));
}
