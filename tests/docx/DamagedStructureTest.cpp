// Files whose structure is damaged or extreme in ways that reading survives but the rest of the
// object model met badly: relationships to parts that are missing, list ids at the largest int,
// long chains of styles based on one another, thousands of relationships.

#include "DocxFixture.h"
#include "docx/DocxPackage.h"
#include "docx/DocxStyles.h"
#include "docx/QzMsWordUtils.h"
#include "TestUtils.h"

#include <QSet>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstring>

using QzWordEngine::TQzMsWordUtils;

namespace {

const QByteArray kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

IWordDocumentPtr open(const QString& path)
{
    TWordOpenArgs args;
    args.FileName = path;
    return TQzMsWordUtils::NativeApplication()->Documents()->Open(args);
}

// The main part's relationships: one of each given type to "<type>.xml", plus `extra` relationships
// to images.
QByteArray mainRels(const QList<QByteArray>& types, int extra = 0)
{
    QByteArray x = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                   "\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (int i = 0; i < extra; ++i)
        x += "<Relationship Id=\"rIdX" + QByteArray::number(i)
            + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
              "Target=\"media/image"
            + QByteArray::number(i) + ".png\"/>";
    for (const QByteArray& t : types)
        x += "<Relationship Id=\"rId" + t
            + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + t + "\" Target=\"" + t
            + ".xml\"/>";
    return x + "</Relationships>";
}

const char* const kListStyle =
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)"
    R"(<w:style w:type="paragraph" w:customStyle="1" w:styleId="ListA"><w:name w:val="List A"/><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr></w:style>)"
    R"(<w:style w:type="paragraph" w:customStyle="1" w:styleId="ListB"><w:name w:val="List B"/><w:pPr><w:numPr><w:numId w:val="2"/></w:numPr></w:pPr></w:style>)";

// A template with two list styles, each on a list of its own.
QString writeListTemplate(const QuireTest::TempDir& dir)
{
    const QString tpl = dir.file(QStringLiteral("Styles.dotx"));
    DocxFixture::Write(
        tpl,
        {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p/>")},
         {QStringLiteral("word/styles.xml"), DocxFixture::StylesXml(kListStyle)},
         {QStringLiteral("word/numbering.xml"),
          "<w:numbering " + kW
              + R"(><w:abstractNum w:abstractNumId="0"/><w:abstractNum w:abstractNumId="1"/>)"
                R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num><w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num></w:numbering>)"}});
    return tpl;
}

} // namespace

TEST(DamagedStructure, RelationshipsToMissingPartsAreMadeAnew)
{
    // The destination's styles, numbering and settings relationships point at parts the package
    // does not have: copying styles and protecting make the parts instead of crashing.
    QuireTest::TempDir dir;
    const QString tpl = writeListTemplate(dir);
    const QString target = dir.file(QStringLiteral("Chapter.docx"));
    DocxFixture::Write(
        target,
        {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p/>")},
         {QStringLiteral("word/_rels/document.xml.rels"), mainRels({"styles", "numbering", "settings"})}});

    const IWordApplicationPtr app = TQzMsWordUtils::NativeApplication();
    const IWordDocumentPtr doc = open(target);
    ASSERT_TRUE(TQzMsWordUtils::CopyStylesUsingOrganizerCopy(app, tpl, doc));
    doc->Protect(3); // read-only
    doc->Save();
    doc->Close(false);

    pugi::xml_document styles;
    ASSERT_TRUE(styles.load_string(DocxFixture::ReadPart(target, QStringLiteral("word/styles.xml")).constData()));
    EXPECT_TRUE(styles.find_node([](pugi::xml_node n) {
        return std::strcmp(n.name(), "w:name") == 0 && std::strcmp(n.attribute("w:val").value(), "List B") == 0;
    }));
    EXPECT_TRUE(DocxFixture::ReadPart(target, QStringLiteral("word/numbering.xml")).contains("w:numId=\"1\""));
    EXPECT_TRUE(DocxFixture::ReadPart(target, QStringLiteral("word/settings.xml")).contains("w:documentProtection"));
}

TEST(DamagedStructure, ListIdsAtTheLargestIntGetFreeIdsWhenCopied)
{
    QuireTest::TempDir dir;
    const QString tpl = writeListTemplate(dir);
    const QString target = dir.file(QStringLiteral("Chapter.docx"));
    DocxFixture::Write(
        target,
        {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p/>")},
         {QStringLiteral("word/styles.xml"), DocxFixture::StylesXml("")},
         {QStringLiteral("word/numbering.xml"),
          "<w:numbering " + kW
              + R"(><w:abstractNum w:abstractNumId="2147483647"/>)"
                R"(<w:num w:numId="2147483647"><w:abstractNumId w:val="2147483647"/></w:num></w:numbering>)"}});
    const IWordDocumentPtr doc = open(target);
    ASSERT_TRUE(TQzMsWordUtils::CopyStylesUsingOrganizerCopy(TQzMsWordUtils::NativeApplication(), tpl, doc));
    doc->Save();
    doc->Close(false);

    pugi::xml_document styles;
    ASSERT_TRUE(styles.load_string(DocxFixture::ReadPart(target, QStringLiteral("word/styles.xml")).constData()));
    QSet<int> listIds;
    for (pugi::xml_node s : styles.document_element().children("w:style"))
        if (pugi::xml_node n = s.child("w:pPr").child("w:numPr").child("w:numId"))
            listIds.insert(n.attribute("w:val").as_int());
    EXPECT_EQ(listIds.size(), 2) << "each list style keeps a list of its own";
    for (int id : listIds)
        EXPECT_GT(id, 0);
    pugi::xml_document numbering;
    ASSERT_TRUE(numbering.load_string(DocxFixture::ReadPart(target, QStringLiteral("word/numbering.xml")).constData()));
    QSet<int> nums;
    for (pugi::xml_node n : numbering.document_element().children("w:num"))
        nums.insert(n.attribute("w:numId").as_int());
    EXPECT_EQ(nums.size(), 3);
    EXPECT_TRUE(nums.contains(listIds)) << "the styles name lists the numbering part has";
}

TEST(DamagedStructure, LongBasedOnChainsGiveEveryStyleItsLevel)
{
    // 20,000 styles each based on the one before, the first a heading 2: every one is at level 2,
    // and the walk is not repeated per style (that took minutes for a file of this size).
    constexpr int kCount = 20000;
    QByteArray xml = R"(<w:style w:type="paragraph" w:styleId="S0"><w:name w:val="heading 2"/></w:style>)";
    for (int i = 1; i < kCount; ++i)
        xml += "<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"S" + QByteArray::number(i)
            + "\"><w:name w:val=\"s" + QByteArray::number(i) + "\"/><w:basedOn w:val=\"S" + QByteArray::number(i - 1)
            + "\"/></w:style>";
    // And a circle of styles based on one another, which is body text.
    xml += R"(<w:style w:type="paragraph" w:styleId="C1"><w:name w:val="c1"/><w:basedOn w:val="C2"/></w:style>)"
           R"(<w:style w:type="paragraph" w:styleId="C2"><w:name w:val="c2"/><w:basedOn w:val="C1"/></w:style>)";
    const std::unique_ptr<TDocxPackage> pkg = TDocxPackage::FromBytes(
        DocxFixture::Package({{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p/>")},
                              {QStringLiteral("word/styles.xml"), DocxFixture::StylesXml(xml)}}),
        QStringLiteral("chain.docx"));
    const QHash<QString, int> levels = DocxStyles::OutlineLevels(*pkg, pkg->MainDocumentPart());
    ASSERT_EQ(levels.size(), kCount + 2);
    int wrong = 0;
    for (int i = 0; i < kCount; ++i)
        wrong += levels.value(QStringLiteral("S%1").arg(i)) == 2 ? 0 : 1;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(levels.value(QStringLiteral("C1")), WordOutlineLevelBodyText);
    EXPECT_EQ(levels.value(QStringLiteral("C2")), WordOutlineLevelBodyText);
}

TEST(DamagedStructure, RelationshipLookupsOnAThousandRelationships)
{
    // A thousand relationships before the styles': a style copy looks the styles part up again and
    // again, each lookup once over the relationships, not a list built anew.
    QuireTest::TempDir dir;
    const QString tpl = dir.file(QStringLiteral("Styles.dotx"));
    QByteArray many;
    for (int i = 0; i < 60; ++i)
        many += "<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"T" + QByteArray::number(i)
            + "\"><w:name w:val=\"t" + QByteArray::number(i) + "\"/><w:basedOn w:val=\"T"
            + QByteArray::number(qMax(0, i - 1)) + "\"/></w:style>";
    DocxFixture::Write(tpl,
                       {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p/>")},
                        {QStringLiteral("word/styles.xml"), DocxFixture::StylesXml(many)}});
    const QString target = dir.file(QStringLiteral("Chapter.docx"));
    DocxFixture::Write(target,
                       {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p/>")},
                        {QStringLiteral("word/styles.xml"), DocxFixture::StylesXml("")},
                        {QStringLiteral("word/_rels/document.xml.rels"), mainRels({"styles"}, 1000)}});
    const IWordDocumentPtr doc = open(target);
    ASSERT_TRUE(TQzMsWordUtils::CopyStylesUsingOrganizerCopy(TQzMsWordUtils::NativeApplication(), tpl, doc));
    doc->Save();
    doc->Close(false);
    EXPECT_TRUE(DocxFixture::ReadPart(target, QStringLiteral("word/styles.xml")).contains("w:styleId=\"T59\""));
}
