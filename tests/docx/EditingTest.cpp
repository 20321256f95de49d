/*
 * Exercises creating, reading, editing and saving Word documents through TQzMsWordUtils and the
 * document object model. A test usually builds a package with DocxFixture in a temporary folder,
 * opens it with open(), changes it, and then asks either the live document or the parts on disk.
 * Checks on disk need Save or SaveAs first, because Close(false) drops unsaved changes. In the
 * text the engine returns, each paragraph ends in "\r", so expected strings also count the
 * paragraphs, empty ones and table cells included. Collections such as Paragraphs, Sections and
 * Headers are indexed from 1.
 */
#include "DocxFixture.h"
#include "docx/QzMsWordUtils.h"
#include "TestUtils.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using QzWordEngine::TQzMsWordUtils;

namespace {

// Sets only the file name, so the other open options keep their defaults. The document stays open
// in the shared application until the caller closes it.
IWordDocumentPtr open(const QString& path)
{
    TWordOpenArgs args;
    args.FileName = path;
    return TQzMsWordUtils::NativeApplication()->Documents()->Open(args);
}

// Builds one paragraph from raw XML. Empty text gives a paragraph with no run at all, and empty
// properties leave out w:pPr. Nothing is escaped, so the arguments must already be valid XML.
QByteArray para(const QByteArray& text, const QByteArray& ppr = QByteArray())
{
    return "<w:p>" + (ppr.isEmpty() ? QByteArray() : "<w:pPr>" + ppr + "</w:pPr>")
        + (text.isEmpty() ? QByteArray() : "<w:r><w:t>" + text + "</w:t></w:r>") + "</w:p>";
}

// Holds one style for each way to reach an outline level: berschrift2 by its built-in name
// "heading 2" although its id is localised, ChapterTitle by inheriting from it, and Level4 by its
// own w:outlineLvl. Normal has no level. The template test also relies on there being exactly four
// styles.
const QByteArray kHeadingStyles = DocxFixture::StylesXml(
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="berschrift2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/></w:style>)"
    R"(<w:style w:type="paragraph" w:customStyle="1" w:styleId="ChapterTitle"><w:name w:val="Chapter Title"/><w:basedOn w:val="berschrift2"/></w:style>)"
    R"(<w:style w:type="paragraph" w:customStyle="1" w:styleId="Level4"><w:name w:val="Level Four"/><w:pPr><w:outlineLvl w:val="3"/></w:pPr></w:style>)");

} // namespace

// Creating a file answers true only when the path was free. The second call must answer false and
// leave the main part as it was, so existing work is not overwritten.
TEST(DocxEditing, EmptyDocumentFileIsCreatedAndIsEmpty)
{
    QuireTest::TempDir dir;
    const QString path = dir.file(QStringLiteral("New Document.docx"));
    ASSERT_TRUE(TQzMsWordUtils::CreateEmptyDocFileInDisk(nullptr, path));
    const QByteArray before = DocxFixture::ReadPart(path, QStringLiteral("word/document.xml"));
    EXPECT_FALSE(TQzMsWordUtils::CreateEmptyDocFileInDisk(nullptr, path)); // an existing file stays untouched
    EXPECT_EQ(DocxFixture::ReadPart(path, QStringLiteral("word/document.xml")), before);

    const IWordDocumentPtr doc = open(path);
    EXPECT_TRUE(TQzMsWordUtils::IsDocEmpty(doc));
    // Even an empty document has one paragraph. With false as second argument its mark is kept,
    // giving "\r"; with true the final mark is dropped, as other tests here show.
    EXPECT_EQ(TQzMsWordUtils::GetDocumentContentAsPlainText(doc, false), QStringLiteral("\r"));
    EXPECT_EQ(TQzMsWordUtils::GetWordCount(doc), 0);
    // Level 10 means body text, so it is the answer when no paragraph has a heading level.
    EXPECT_EQ(TQzMsWordUtils::GetOutmostOutlineLevel(doc), 10);
    EXPECT_TRUE(TQzMsWordUtils::IsDocExistingInDisk(doc));
    doc->Close(false);
}

// Emptiness is decided by walking the stories of the document. Each row writes one small package
// and states the expected answer, including the rows where something exists but does not count.
TEST(DocxEditing, EmptinessNeedsNoTextAndNoShapeInAnyStory)
{
    QuireTest::TempDir dir;
    // Name is used both as the file name and as the label of a failure, so it has to be a valid
    // and distinct file name.
    struct Case
    {
        const char* Name;
        QMap<QString, QByteArray> Parts;
        bool Empty;
    };
    // The id rIdH1 is the one DocxFixture::Package gives to word/header1.xml, so the reference
    // resolves without a hand-written relationships part.
    const QByteArray sect = R"(<w:sectPr><w:headerReference w:type="default" r:id="rIdH1"/></w:sectPr>)";
    // Left open on purpose: the row that uses it appends a paragraph and the closing tag.
    const QByteArray header =
        QByteArray(R"(<w:hdr xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)");
    // The two footnote rows share the separator note with id -1. Alone it leaves the document
    // empty, since it is only the rule drawn above the notes. The picture row has no text, so
    // there the shape by itself must count.
    const Case cases[] = {
        {"one empty paragraph", {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p/>")}}, true},
        {"one character and its paragraph mark",
         {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml(para("x"))}},
         false},
        {"text", {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml(para("xy"))}}, false},
        {"a picture in the main story",
         {{QStringLiteral("word/document.xml"),
           DocxFixture::DocumentXml("<w:p><w:r><w:drawing><wp:inline/></w:drawing></w:r></w:p>")}},
         false},
        {"text in a footnote",
         {{QStringLiteral("word/document.xml"),
           DocxFixture::DocumentXml(R"(<w:p><w:r><w:footnoteReference w:id="1"/></w:r></w:p>)")},
          {QStringLiteral("word/footnotes.xml"),
           R"(<w:footnotes xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote><w:footnote w:id="1"><w:p><w:r><w:t>Note text</w:t></w:r></w:p></w:footnote></w:footnotes>)"}},
         false},
        {"only footnote separators",
         {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p/>")},
          {QStringLiteral("word/footnotes.xml"),
           R"(<w:footnotes xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote></w:footnotes>)"}},
         true},
        {"text in the header",
         {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p/>" + sect)},
          {QStringLiteral("word/header1.xml"), header + para("Running head") + "</w:hdr>"}},
         true}, // the header is story 7, after the missing story 2 has ended the walk
    };
    for (const Case& c : cases) {
        const QString path = dir.file(QString::fromLatin1(c.Name) + QStringLiteral(".docx"));
        DocxFixture::Write(path, c.Parts);
        const IWordDocumentPtr doc = open(path);
        EXPECT_EQ(TQzMsWordUtils::IsDocEmpty(doc), c.Empty) << c.Name;
        doc->Close(false);
    }
}

// Changing the text and the protection rewrites word/document.xml and word/settings.xml. The test
// checks that other parts are copied byte for byte and that the two rewritten ones keep elements
// and attributes the engine has no use for.
TEST(DocxEditing, SettingTextKeepsEverythingElseOfThePackage)
{
    QuireTest::TempDir dir;
    const QString path = dir.file(QStringLiteral("keep.docx"));
    // The foreign element stands between w:zoom and w:defaultTabStop, the two neighbours used
    // below to check where the protection element is inserted.
    const QByteArray settings =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:foo="urn:foo"><w:zoom w:percent="120"/><foo:bar foo:a="1">keep me</foo:bar><w:defaultTabStop w:val="720"/></w:settings>)";
    DocxFixture::Write(
        path,
        {{QStringLiteral("word/document.xml"),
          DocxFixture::DocumentXml(
              para("Old text", R"(<w:pStyle w:val="Quote"/>)")
              + R"(<w:sectPr w14:unknown="5"><w:pgSz w:w="11906" w:h="16838"/><foo:x xmlns:foo="urn:foo"/></w:sectPr>)")},
         {QStringLiteral("word/settings.xml"), settings},
         {QStringLiteral("word/styles.xml"), kHeadingStyles},
         {QStringLiteral("word/media/image1.bin"), QByteArray(5000, '\7')},
         {QStringLiteral("customXml/other.xml"), "<data>not ours</data>"}});
    // Taken before the document is opened. Comparing compressed bytes also catches a part that was
    // unpacked and packed again with the same content.
    const QByteArray rawStyles = DocxFixture::RawEntry(path, QStringLiteral("word/styles.xml"));
    const QByteArray rawMedia = DocxFixture::RawEntry(path, QStringLiteral("word/media/image1.bin"));

    const IWordDocumentPtr doc = open(path);
    // Mixes "\n" and "\r\n", a tab, a double space and characters XML must escape. Each line break
    // counts once, so two breaks give three paragraphs, and the file must read back with the same
    // spaces and symbols.
    TQzMsWordUtils::SetDocumentContentAsPlainText(doc, QStringLiteral("First line\tTab\nSecond  line\r\n<&> third"));
    EXPECT_FALSE(doc->Saved());
    TQzMsWordUtils::LockDocument(doc, true);
    EXPECT_EQ(doc->ProtectionType(), WordProtection::AllowOnlyFormFields);
    doc->Save();
    doc->Close(false);

    // Read from the file after closing, so this shows what was saved and not what was in memory.
    EXPECT_EQ(TQzMsWordUtils::ExtractPlainTextFromWordFile(path),
              QStringLiteral("First line\tTab\rSecond  line\r<&> third\r"));
    // Untouched parts are copied as they were, compressed bytes and all.
    EXPECT_EQ(DocxFixture::RawEntry(path, QStringLiteral("word/styles.xml")), rawStyles);
    EXPECT_EQ(DocxFixture::RawEntry(path, QStringLiteral("word/media/image1.bin")), rawMedia);
    EXPECT_EQ(DocxFixture::ReadPart(path, QStringLiteral("customXml/other.xml")), QByteArray("<data>not ours</data>"));
    // Rewritten parts keep what the engine does not know.
    const QByteArray doc2 = DocxFixture::ReadPart(path, QStringLiteral("word/document.xml"));
    EXPECT_TRUE(doc2.contains(R"(w14:unknown="5")"));
    EXPECT_TRUE(doc2.contains("<foo:x xmlns:foo=\"urn:foo\"/>"));
    EXPECT_TRUE(doc2.contains(R"(<w:pStyle w:val="Quote"/>)")); // new paragraphs take the first one's look
    const QByteArray set2 = DocxFixture::ReadPart(path, QStringLiteral("word/settings.xml"));
    EXPECT_TRUE(set2.contains(R"(<foo:bar foo:a="1">keep me</foo:bar>)"));
    EXPECT_TRUE(set2.contains(R"(<w:documentProtection w:edit="forms" w:enforcement="1"/>)"));
    // The settings schema is a fixed sequence: w:documentProtection comes after w:zoom and before
    // w:defaultTabStop. Appending it at the end would break that order.
    EXPECT_LT(set2.indexOf("w:zoom"), set2.indexOf("w:documentProtection"));
    EXPECT_LT(set2.indexOf("w:documentProtection"), set2.indexOf("w:defaultTabStop"));
    // Saved atomically: nothing but the document is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("keep.docx")});

    // Protection can also be lifted on a document read back from disk. This change is not saved.
    const IWordDocumentPtr again = open(path);
    TQzMsWordUtils::LockDocument(again, false);
    EXPECT_EQ(again->ProtectionType(), WordProtection::None);
    again->Close(false);
}

TEST(DocxEditing, TrailingBlankParagraphsGoButTableParagraphsStay)
{
    QuireTest::TempDir dir;
    const QString plain = dir.file(QStringLiteral("plain.docx"));
    // The section properties follow the blank paragraphs but are no paragraph themselves, so they
    // must not stop the removal of all three.
    DocxFixture::WriteBody(plain, para("Hello") + "<w:p/><w:p/><w:p/><w:sectPr/>");
    const IWordDocumentPtr doc = open(plain);
    TQzMsWordUtils::DeleteBlankLinesAtDocumentEnd(doc);
    EXPECT_EQ(TQzMsWordUtils::GetDocumentContentAsPlainText(doc, false), QStringLiteral("Hello\r"));
    doc->Close(false);

    const QString table = dir.file(QStringLiteral("table.docx"));
    // Four paragraphs: "Text", two empty cells and the one after the table. A removal that only
    // looked for empty paragraphs from the end would run on into the cells.
    DocxFixture::WriteBody(table,
                           para("Text") + "<w:tbl><w:tr><w:tc><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr></w:tbl><w:p/>");
    const IWordDocumentPtr t = open(table);
    TQzMsWordUtils::DeleteBlankLinesAtDocumentEnd(t);
    // The paragraph after the table cannot go (a document ends with a paragraph); the empty cells stay.
    EXPECT_EQ(TQzMsWordUtils::GetDocumentContentAsPlainText(t, false), QStringLiteral("Text\r\r\r\r"));
    EXPECT_EQ(t->Paragraphs()->Count(), 4);
    t->Close(false);
}

TEST(DocxEditing, EmptyDocKeepsPageSetupAndClearsHeaders)
{
    QuireTest::TempDir dir;
    const QString path = dir.file(QStringLiteral("two.docx"));
    const QByteArray hdr =
        R"(<w:hdr xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)" + para("Head") + "</w:hdr>";
    // The paragraph "Two" carries section properties and so ends section 1. "Three" belongs to
    // section 2, which the properties at the end of the body describe: landscape, with the header.
    DocxFixture::Write(
        path,
        {{QStringLiteral("word/document.xml"),
          DocxFixture::DocumentXml(
              para("One") + "<w:p><w:pPr><w:sectPr/></w:pPr><w:r><w:t>Two</w:t></w:r></w:p>" + para("Three")
              + R"(<w:sectPr><w:headerReference w:type="default" r:id="rIdH1"/><w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/></w:sectPr>)")},
         {QStringLiteral("word/header1.xml"), hdr}});
    const IWordDocumentPtr doc = open(path);
    EXPECT_EQ(doc->Sections()->Count(), 2);
    EXPECT_EQ(doc->Sections()->Item(2)->Headers()->Item(1)->Range()->Text(), QStringLiteral("Head\r"));
    EXPECT_TRUE(TQzMsWordUtils::EmptyDoc(doc));
    EXPECT_EQ(TQzMsWordUtils::GetDocumentContentAsPlainText(doc, false), QStringLiteral("\r"));
    // The inner section break goes with its paragraph. What remains is described by the properties
    // at the end of the body, so the page stays landscape (orientation 1).
    EXPECT_EQ(doc->Sections()->Count(), 1);
    EXPECT_EQ(doc->Sections()->Item(1)->PageSetup().Orientation, 1);
    // Checked on its own because IsDocEmpty can answer true while a header still holds text.
    EXPECT_EQ(doc->Sections()->Item(1)->Headers()->Item(1)->Range()->Text(), QStringLiteral("\r"));
    EXPECT_TRUE(TQzMsWordUtils::IsDocEmpty(doc));
    doc->Close(false);
}

TEST(DocxEditing, OutlineLevelsThroughStylesAndParagraphs)
{
    QuireTest::TempDir dir;
    const QString path = dir.file(QStringLiteral("outline.docx"));
    DocxFixture::Write(
        path,
        {{QStringLiteral("word/document.xml"),
          DocxFixture::DocumentXml(
              "<w:p/>" + para("  ") + para("Body") + para("Chapter", R"(<w:pStyle w:val="ChapterTitle"/>)")
              + para("Four", R"(<w:pStyle w:val="Level4"/>)") + para("Direct", R"(<w:outlineLvl w:val="0"/>)")
              + para("Plain body", R"(<w:outlineLvl w:val="9"/>)"))},
         {QStringLiteral("word/styles.xml"), kHeadingStyles}});
    const IWordDocumentPtr doc = open(path);
    const IWordParagraphsPtr paras = doc->Paragraphs();
    ASSERT_EQ(paras->Count(), 7);
    // w:outlineLvl counts from 0 and OutlineLevel from 1: Level4 has 3 and gives 4, "Direct" has 0
    // and gives 1, "Plain body" has 9 and gives 10, body text. Paragraphs without any level also
    // give 10.
    const int expected[] = {10, 10, 10, 2, 4, 1, 10}; // "Chapter Title" inherits localised "heading 2"
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(paras->Item(i)->OutlineLevel(), expected[i - 1]) << i;
    // The outmost level is the smallest number found, here the 1 of "Direct".
    EXPECT_EQ(TQzMsWordUtils::GetOutmostOutlineLevel(paras), 1);
    // The index is passed by reference and counts from 1. Paragraph 1 is empty and paragraph 2
    // holds only spaces, so the walk stops at 3, "Body".
    int idx = 1;
    TQzMsWordUtils::SkipBlankParagraphs(paras, idx);
    EXPECT_EQ(idx, 3);
    // One past the last of the 7 paragraphs: the index must stay as it is, with no attempt to
    // fetch an eighth.
    idx = 8;
    TQzMsWordUtils::SkipBlankParagraphs(paras, idx);
    EXPECT_EQ(idx, 8);
    doc->Close(false);
}

TEST(DocxEditing, ReadingPropertiesKeepsSavedStateAndClosedDocumentRefusesChanges)
{
    QuireTest::TempDir dir;
    const QString path = dir.file(QStringLiteral("p.docx"));
    DocxFixture::WriteBody(path, para("Some words here"));
    const IWordDocumentPtr doc = open(path);
    // Computing the statistics stores values in the document but must not mark it as changed, or
    // merely looking at it would lead to a prompt to save.
    TQzMsWordUtils::ComputeDocStatistics(doc);
    EXPECT_EQ(TQzMsWordUtils::GetDocBuiltinProperty(doc, WordBuiltinProperty::Words).toInt(), 3);
    EXPECT_TRUE(doc->Saved());
    TQzMsWordUtils::AppendBlankParagragh(doc->Content());
    EXPECT_FALSE(doc->Saved());
    // This only resets the flag. Nothing is written, which the last check of the file proves.
    EXPECT_TRUE(TQzMsWordUtils::MarkWordDocAsSaved(doc));
    doc->Close(false);
    // The pointer outlives Close, but a change through it must raise instead of vanishing
    // silently.
    EXPECT_THROW(doc->Content()->SetText(QStringLiteral("x")), EOleException);
    // Closing without saving left the file as it was.
    EXPECT_EQ(TQzMsWordUtils::ExtractPlainTextFromWordFile(path), QStringLiteral("Some words here\r"));
}

TEST(DocxEditing, RangesReplaceAppendAndDeleteParagraphs)
{
    QuireTest::TempDir dir;
    const QString path = dir.file(QStringLiteral("r.docx"));
    DocxFixture::WriteBody(path, para("A") + para("B", R"(<w:jc w:val="center"/>)") + para("C") + "<w:sectPr/>");
    const IWordDocumentPtr doc = open(path);
    // Kept across the next edit on purpose, to see what an outdated paragraph object does.
    const IWordParagraphPtr b = doc->Paragraphs()->Item(2);
    EXPECT_EQ(b->Range()->Text(), QStringLiteral("B\r"));
    EXPECT_FALSE(b->Range()->Information(WordInfoWithInTable).toBool());
    // The range includes the mark of "B", and the new text has no final "\r". The result is still
    // two whole paragraphs, and "C" is not joined to "Y".
    b->Range()->SetText(QStringLiteral("X\rY"));
    EXPECT_EQ(TQzMsWordUtils::GetDocumentContentAsPlainText(doc, false), QStringLiteral("A\rX\rY\rC\r"));
    // Objects taken before the paragraphs changed refuse rather than point at the wrong paragraph.
    EXPECT_THROW(b->Range(), EOleException);

    const IWordRangePtr end = doc->Content();
    // Collapses the passed range itself to the end, so its text becomes empty. Setting text there
    // inserts before the last paragraph mark: "C" becomes "C tail" and "new" gets a paragraph of
    // its own.
    TQzMsWordUtils::MoveToDocEnd(end);
    EXPECT_EQ(end->Text(), QString());
    end->SetText(QStringLiteral(" tail\rnew"));
    EXPECT_EQ(TQzMsWordUtils::GetDocumentContentAsPlainText(doc, false), QStringLiteral("A\rX\rY\rC tail\rnew\r"));

    doc->Paragraphs()->Item(1)->Range()->Delete();
    EXPECT_EQ(doc->Paragraphs()->Count(), 4);
    EXPECT_EQ(TQzMsWordUtils::GetDocumentContentAsPlainText(doc, true), QStringLiteral("X\rY\rC tail\rnew"));
    // No format is given, so the extension .dotx decides and the main part gets the template
    // content type.
    doc->SaveAs({dir.file(QStringLiteral("copy.dotx"))});
    doc->Close(false);
    EXPECT_TRUE(DocxFixture::ReadPart(dir.file(QStringLiteral("copy.dotx")), QStringLiteral("[Content_Types].xml"))
                    .contains("wordprocessingml.template.main+xml"));
    const QByteArray xml =
        DocxFixture::ReadPart(dir.file(QStringLiteral("copy.dotx")), QStringLiteral("word/document.xml"));
    EXPECT_EQ(xml.count(R"(<w:jc w:val="center"/>)"), 2); // both new paragraphs look like the one they replaced
    EXPECT_TRUE(xml.contains("<w:sectPr/></w:body>"));
}

TEST(DocxEditing, NewDocumentFromATemplateIsADocument)
{
    QuireTest::TempDir dir;
    const QString tpl = dir.file(QStringLiteral("Global-Styles.dotx"));
    DocxFixture::Write(tpl,
                       {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml(para("Template text"))},
                        {QStringLiteral("word/styles.xml"), kHeadingStyles}});
    // Mark it a template, as Word saves .dotx files.
    const IWordDocumentPtr t = open(tpl);
    // Saving over the same path with an explicit format changes the content type of the main part,
    // which is what makes the package a template.
    TWordSaveAsArgs asTemplate;
    asTemplate.FileName = tpl;
    asTemplate.FileFormat = WordSaveFormat::Dotx;
    t->SaveAs(asTemplate);
    t->Close(false);
    ASSERT_TRUE(DocxFixture::ReadPart(tpl, QStringLiteral("[Content_Types].xml")).contains("template.main+xml"));

    // Add copies the template's content and styles into a new document but not its name, so Save
    // has nowhere to write until SaveAs has given one.
    const IWordDocumentPtr doc = TQzMsWordUtils::NativeApplication()->Documents()->Add(tpl);
    EXPECT_TRUE(doc->FullName().isEmpty());
    EXPECT_EQ(TQzMsWordUtils::GetDocumentContentAsPlainText(doc, true), QStringLiteral("Template text"));
    EXPECT_EQ(doc->Styles()->Count(), 4);
    EXPECT_THROW(doc->Save(), EOleException); // no name yet
    const QString out = dir.file(QStringLiteral("Chapter 1.docx"));
    doc->SaveAs({out});
    EXPECT_EQ(doc->FullName(), out);
    doc->Close(false);
    // The type must turn back from template to document, or Word would refuse a .docx whose
    // content says template.
    const QByteArray types = DocxFixture::ReadPart(out, QStringLiteral("[Content_Types].xml"));
    EXPECT_TRUE(types.contains("document.main+xml"));
    EXPECT_FALSE(types.contains("template.main+xml"));
}

TEST(DocxEditing, SaveOnAFullDiskRaisesAndKeepsTheOriginal)
{
    QuireTest::SmallFileSystem fs;
    if (!fs.available())
        GTEST_SKIP() << "no small file system to fill: " << fs.whyNot().toStdString();
    const QString path = fs.path() + QStringLiteral("/small.docx");
    DocxFixture::WriteBody(path, para("Original text"));
    // Answers a marker for a file that cannot be opened, so a lost file is never taken for an
    // empty one.
    const auto bytesOf = [](const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    const QByteArray original = bytesOf(path);
    ASSERT_LT(original.size(), 16 * 1024); // small enough to sit whole in a write buffer

    const IWordDocumentPtr doc = open(path);
    TQzMsWordUtils::SetDocumentContentAsPlainText(doc, QStringLiteral("New text that must not replace the old"));
    // Filled only once the document is open and changed, so the lack of space hits the saving.
    // With so little data the error may show only when buffers are flushed or the file is closed,
    // and it must be noticed there too.
    fs.fill();
    EXPECT_THROW(doc->Save(), EOleException);
    EXPECT_EQ(bytesOf(path), original);
    // Plain text goes out in another format but to the same path, so it has to protect the
    // existing file just as well.
    TWordSaveAsArgs asText;
    asText.FileName = path;
    asText.FileFormat = WordSaveFormat::Text;
    EXPECT_THROW(doc->SaveAs(asText), EOleException);
    EXPECT_EQ(bytesOf(path), original);
    // A failed save must leave the document marked as changed, so the text is still known to be
    // unsaved. The same object then saves normally once there is space.
    EXPECT_FALSE(doc->Saved());

    fs.release();
    doc->Save();
    doc->Close(false);
    EXPECT_EQ(TQzMsWordUtils::ExtractPlainTextFromWordFile(path),
              QStringLiteral("New text that must not replace the old\r"));
}
