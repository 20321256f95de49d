/*
 * Checks that XML copied between Word parts and packages still resolves under a namespace-aware
 * reader, and that copied names keep the namespace URI they had at the source. The first test
 * writes a small Word-like package to a temporary directory, runs the engine's copy routes and
 * examines the files they leave on disk. The second works on in-memory trees whose prefixes clash,
 * and the third saves a part that uses undeclared prefixes. Meaning is compared by URI through
 * namespaceOf, so a copy may rename a prefix without failing.
 */
#include "DocxFixture.h"
#include "TestUtils.h"
#include "docx/DocxBibliography.h"
#include "docx/DocxNamespaces.h"
#include "docx/DocxPackage.h"
#include "docx/DocxSplit.h"
#include "docx/QzMsWordUtils.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <pugixml.hpp>

using QzWordEngine::TQzMsWordUtils;

namespace {

// The root of the parts Word 2016 writes: extensions of later versions are declared and ignorable.
const QByteArray kWordRoot = R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" )"
                             R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
                             R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
                             R"(xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" )"
                             R"(xmlns:w15="http://schemas.microsoft.com/office/word/2012/wordml" )"
                             R"(mc:Ignorable="w14 w15")";

/// A document as Word writes it: a style with ligatures (a Word 2010 property) that uses a list
/// whose definition carries a Word 2012 attribute.
QMap<QString, QByteArray> wordDocument()
{
    const QByteArray head = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
    // The parts are tied together by id: the first paragraph names style Heading1, that style
    // names numId 1, and num 1 points at abstractNum 0. Copying Heading1 with its list therefore
    // has to bring the numbering definition along, and with it the w15 attribute that is checked
    // later.
    return {
        {QStringLiteral("word/document.xml"),
         head + "\n<w:document " + kWordRoot
             + R"(><w:body><w:p w14:paraId="1A2B3C4D"><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>One</w:t></w:r></w:p>)"
               R"(<w:p w14:paraId="1A2B3C4E"><w:r><w:t>Body text.</w:t></w:r></w:p></w:body></w:document>)"},
        {QStringLiteral("word/styles.xml"),
         head + "\n<w:styles " + kWordRoot
             + R"(><w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)"
               R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/>)"
               R"(<w:pPr><w:numPr><w:numId w:val="1"/></w:numPr><w:outlineLvl w:val="0"/></w:pPr>)"
               R"(<w:rPr><w14:ligatures w14:val="standardContextual"/></w:rPr></w:style></w:styles>)"},
        {QStringLiteral("word/numbering.xml"),
         head + "\n<w:numbering " + kWordRoot
             + R"(><w:abstractNum w:abstractNumId="0" w15:restartNumberingAfterBreak="0"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/></w:lvl></w:abstractNum>)"
               R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>)"},
    };
}

// The caller owns the open document and has to close it; the cases below pass false to Close once
// their output is on disk.
IWordDocumentPtr open(const QString& path)
{
    TWordOpenArgs args;
    args.FileName = path;
    return TQzMsWordUtils::NativeApplication()->Documents()->Open(args);
}

/// The namespace of the first element or attribute named `localName` in a part, as a
/// namespace-aware reader resolves it.
QString namespaceOf(const QByteArray& xml, const QString& localName)
{
    QXmlStreamReader r(xml);
    // atEnd() also becomes true on a parse error, so malformed XML ends the loop instead of
    // hanging it. A missing name, a name in no namespace and an error before the match all give an
    // empty string.
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        // name() is the local part without its prefix, and the element is tested before its own
        // attributes. The first match in document order wins, so the name asked for should be
        // distinctive.
        if (r.name() == localName)
            return r.namespaceUri().toString();
        for (const QXmlStreamAttribute& a : r.attributes())
            if (a.name() == localName)
                return a.namespaceUri().toString();
    }
    return QString();
}

} // namespace

TEST(DocxNamespaces, EveryPartTheEngineWritesReadsWithNamespaces)
{
    QuireTest::TempDir dir;
    const QString source = dir.file(QStringLiteral("Book.docx"));
    DocxFixture::Write(source, wordDocument());
    // The source must pass the same check first; otherwise an error already in the fixture would
    // look like one made by copying.
    ASSERT_EQ(DocxFixture::NamespaceErrors(source), QStringList());
    const IWordApplicationPtr app = TQzMsWordUtils::NativeApplication();

    // Each way the engine copies XML from one part or package into another.
    struct TCase
    {
        const char* Name;
        // The lambdas capture the test's locals by reference, so they may run only while dir,
        // source and app are in scope.
        std::function<QString()> Run; // answers the file written
    };
    // Building the array runs nothing. Each case writes a file name of its own, because two of the
    // results are read again after the loop.
    const TCase cases[] = {
        {"styles into a new template",
         [&] {
             const QString out = dir.file(QStringLiteral("Global-Styles.dotx"));
             const IWordDocumentPtr doc = app->Documents()->Add();
             // A fatal ASSERT returns void, which does not compile in a lambda returning QString,
             // hence EXPECT here.
             EXPECT_TRUE(TQzMsWordUtils::CopyStylesUsingOrganizerCopy(app, source, doc));
             TWordSaveAsArgs args;
             args.FileName = out;
             doc->SaveAs(args);
             doc->Close(false);
             return out;
         }},
        {"styles into a file on disk",
         [&] {
             const QString out = dir.file(QStringLiteral("New Document.docx"));
             DocxFixture::WriteBody(out, "<w:p/>"); // no styles or numbering part yet
             // The reverse of the case above: the source is an open document and the destination a
             // path. Nothing here saves the destination, so the copy itself has to update the
             // file.
             const IWordDocumentPtr src = open(source);
             EXPECT_TRUE(TQzMsWordUtils::CopyStylesUsingOrganizerCopy(app, src, out));
             src->Close(false);
             return out;
         }},
        {"styles from a template",
         [&] {
             const QString out = dir.file(QStringLiteral("Chapter.docx"));
             DocxFixture::Write(out,
                                {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p/>")},
                                 {QStringLiteral("word/styles.xml"), DocxFixture::StylesXml("")}});
             const IWordDocumentPtr doc = open(out);
             doc->CopyStylesFromTemplate(source);
             doc->Save();
             doc->Close(false);
             return out;
         }},
        {"a slice of the split",
         [&] {
             const QString out = dir.file(QStringLiteral("One.docx"));
             DocxSplit::TDocxSplitSource split(source);
             split.WriteSlice(0, 1, out);
             return out;
         }},
        {"a bibliography source",
         [&] {
             const QString out = dir.file(QStringLiteral("Cited.docx"));
             DocxFixture::WriteBody(out, "<w:p/>");
             auto pkg = TDocxPackage::Load(out);
             // The x prefix is declared only on the fragment's own root, so its binding has to
             // travel with x:Note into the package.
             DocxBibliography::AddSource(
                 *pkg, pkg->MainDocumentPart(),
                 QStringLiteral(
                     R"(<b:Source xmlns:b="http://schemas.openxmlformats.org/officeDocument/2006/bibliography" )"
                     R"(xmlns:x="urn:example"><b:Tag>t1</b:Tag><x:Note>kept</x:Note></b:Source>)"));
             pkg->SaveToFile(out);
             return out;
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString out = c.Run();
        EXPECT_EQ(DocxFixture::NamespaceErrors(out), QStringList());
    }

    // The copied properties mean what they meant, and stay ignorable for a reader that lacks them.
    const QString tpl = dir.file(QStringLiteral("Global-Styles.dotx"));
    const QByteArray styles = DocxFixture::ReadPart(tpl, QStringLiteral("word/styles.xml"));
    EXPECT_EQ(namespaceOf(styles, QStringLiteral("ligatures")),
              QStringLiteral("http://schemas.microsoft.com/office/word/2010/wordml"));
    pugi::xml_document parsed;
    ASSERT_TRUE(parsed.load_string(styles.constData()));
    // mc:Ignorable lists prefixes, not URIs, so w14 has to appear there by name. pugixml treats
    // the colon as part of the name and gives an empty string for an absent attribute, so a lost
    // list fails here too.
    EXPECT_NE(std::string(parsed.document_element().attribute("mc:Ignorable").value()).find("w14"), std::string::npos);
    // This destination began without a numbering part, so finding the w15 attribute shows that the
    // part was created and its extension declared.
    const QByteArray numbering =
        DocxFixture::ReadPart(dir.file(QStringLiteral("New Document.docx")), QStringLiteral("word/numbering.xml"));
    EXPECT_EQ(namespaceOf(numbering, QStringLiteral("restartNumberingAfterBreak")),
              QStringLiteral("http://schemas.microsoft.com/office/word/2012/wordml"));
}

TEST(DocxNamespaces, ACopyKeepsItsMeaningWhereItsPrefixStandsForAnother)
{
    pugi::xml_document src, dst;
    ASSERT_TRUE(
        src.load_string(R"(<w:styles xmlns:w="urn:w" xmlns:x="urn:ext"><w:style x:a="1"><x:b/></w:style></w:styles>)"));
    // The destination binds x to another URI and also occupies x1, so neither keeping the prefix
    // nor simply adding a 1 to it would be correct.
    ASSERT_TRUE(dst.load_string(R"(<w:styles xmlns:w="urn:w" xmlns:x="urn:other" xmlns:x1="urn:else"/>)"));
    const pugi::xml_node from = src.document_element().first_child();
    // append_copy carries names as plain text: x:a and x:b would now mean urn:other. Their real
    // declaration sits on the source root, outside the copied subtree, so CarryDeclarations needs
    // the original node, still in its tree, as well as the copy.
    const pugi::xml_node copy = dst.document_element().append_copy(from);
    DocxNamespaces::CarryDeclarations(from, copy);
    const QByteArray xml = XmlToBytes(dst);
    EXPECT_EQ(namespaceOf(xml, QStringLiteral("b")), QStringLiteral("urn:ext")) << xml.constData();
    EXPECT_EQ(namespaceOf(xml, QStringLiteral("a")), QStringLiteral("urn:ext")) << xml.constData();
    EXPECT_TRUE(DocxNamespaces::UnboundPrefixes(dst).empty());

    // An unprefixed copy keeps its default namespace without lending it to the destination's names.
    pugi::xml_document plainSrc, plainDst;
    ASSERT_TRUE(plainSrc.load_string(R"(<Sources xmlns="urn:bib"><Source><Tag>t</Tag></Source></Sources>)"));
    ASSERT_TRUE(plainDst.load_string(R"(<w:root xmlns:w="urn:w"><Other/></w:root>)"));
    const pugi::xml_node source = plainSrc.document_element().first_child();
    // Source gets urn:bib from its parent, so the bare copy would fall into no namespace. Other is
    // a sibling of the copy, so a default namespace declared on the shared root would wrongly
    // cover it.
    DocxNamespaces::CarryDeclarations(source, plainDst.document_element().append_copy(source));
    const QByteArray plain = XmlToBytes(plainDst);
    EXPECT_EQ(namespaceOf(plain, QStringLiteral("Tag")), QStringLiteral("urn:bib")) << plain.constData();
    EXPECT_EQ(namespaceOf(plain, QStringLiteral("Other")), QString()) << plain.constData();
}

TEST(DocxNamespaces, APartLeftWithAnUnboundPrefixIsDeclaredOrNotWrittenAtAll)
{
    QuireTest::TempDir dir;
    const QString path = dir.file(QStringLiteral("doc.docx"));
    DocxFixture::WriteBody(path, "<w:p><w:r><w:t>Kept</w:t></w:r></w:p>");
    const QByteArray before = DocxFixture::ReadPart(path, QStringLiteral("word/document.xml"));

    // A Word extension is declared with the namespace Word gives it.
    auto pkg = TDocxPackage::Load(path);
    // This handle points into the package's own tree and is used again after the first save, so
    // pkg has to stay alive and keep that tree.
    pugi::xml_node body = pkg->Xml(pkg->MainDocumentPart())->document_element().child("w:body");
    body.first_child().append_attribute("w16du:dateUtc") = "2024-01-01T00:00:00Z";
    body.append_child("inNoNamespace"); // well-formed: an unprefixed name needs no declaration
    pkg->MarkDirty(pkg->MainDocumentPart());
    const QString declared = dir.file(QStringLiteral("declared.docx"));
    // Saving under another name leaves the file at path untouched for the byte comparison at the
    // end.
    pkg->SaveToFile(declared);
    EXPECT_EQ(DocxFixture::NamespaceErrors(declared), QStringList());

    // A prefix nobody knows: the document is not written unreadable, and the file stays as it was.
    body.first_child().append_child("zz:unknown");
    // The target is the file the package was loaded from, so the refusal has to come before that
    // file is replaced. No MarkDirty follows the last edit, so the throw also shows that the part
    // is still examined after an earlier save.
    EXPECT_THROW(pkg->SaveToFile(path), EOleException);
    EXPECT_EQ(DocxFixture::ReadPart(path, QStringLiteral("word/document.xml")), before);
}
