// Splitting a long document into a project, on real files (the native engine; no office).

#include "TestUtils.h"
#include "app/AppContext.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "docx/DocxPackage.h"
#include "docx/DocxSplit.h"
#include "docx/DocxText.h"
#include "word/SplitMsWordImporter.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

// Tests how a document is cut at its headings into a tree of .docx files and folders: first the
// naming of a single node, then the planning of a tree in memory, and full imports read back from
// disk. The import tests write their source with WriteDoc, run the importer on it, and check the
// result with BodyText for the text and DisplayOrder for the place stored in the metadata. The
// context is shared between tests, but each test that touches the disk works in a temporary
// directory of its own, which keeps their paths apart.
TAppContext& SharedContext(); // WordEditorTest.cpp

namespace {

const char* const kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Builds one paragraph of the document's XML. Level 0 leaves the paragraph properties out, which
// makes it body text; level 2 refers to the style id Heading2, which WriteDoc has to define.
// Escaping for HTML also covers the characters XML reserves, and xml:space keeps blanks at either
// end of the text.
QByteArray Para(const QString& text, int headingLevel = 0)
{
    const QByteArray ppr = headingLevel > 0
        ? "<w:pPr><w:pStyle w:val=\"Heading" + QByteArray::number(headingLevel) + "\"/></w:pPr>"
        : QByteArray();
    return "<w:p>" + ppr + "<w:r><w:t xml:space=\"preserve\">" + text.toHtmlEscaped().toUtf8() + "</w:t></w:r></w:p>";
}

/// A document of (heading level, text) lines; level 0 is body text.
QString WriteDoc(const QString& path, const QList<QPair<int, QString>>& lines)
{
    auto pkg = TDocxPackage::CreateBlank();
    QByteArray body;
    for (const auto& l : lines)
        body += Para(l.second, l.first);
    pkg->SetPartXml(pkg->MainDocumentPart(),
                    QByteArray("<w:document xmlns:w=\"") + kW + "\"><w:body>" + body
                        + "<w:sectPr/></w:body></w:document>");
    QByteArray styles = QByteArray("<w:styles xmlns:w=\"") + kW
        + "\"><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>";
    // Word knows its built-in heading styles by names such as "heading 1". Only three are defined
    // here, so the lines given to WriteDoc should stay within levels 0 to 3.
    for (int i = 1; i <= 3; ++i)
        styles += "<w:style w:type=\"paragraph\" w:styleId=\"Heading" + QByteArray::number(i)
            + "\"><w:name w:val=\"heading " + QByteArray::number(i) + "\"/></w:style>";
    styles += "<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"Poem\"><w:name w:val=\"Poem\"/></w:style>";
    styles += "</w:styles>";
    const QString stylesPart = QStringLiteral("word/styles.xml");
    pkg->SetPartXml(stylesPart, styles);
    // A styles part is found through a relationship from the main document, so one is added where
    // it is lacking, together with the content type. The relationship's target is relative to the
    // main document's folder, hence "styles.xml" without "word/".
    if (!pkg->HasPart(stylesPart) || pkg->RelatedPart(pkg->MainDocumentPart(), QStringLiteral("styles")).isEmpty()) {
        pkg->AddRelationship(
            pkg->MainDocumentPart(),
            QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles"),
            QStringLiteral("styles.xml"));
        pkg->SetContentTypeOverride(
            stylesPart, QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"));
    }
    pkg->SaveToFile(path);
    return path;
}

// Reads the body's text back from a saved file. Paragraphs come back with \r between them, so a
// heading and the line under it read as "Deeper\rdeeper text" once trimmed.
QString BodyText(const QString& path)
{
    auto pkg = TDocxPackage::Load(path);
    return DocxText::StoryText(pkg->Xml(pkg->MainDocumentPart())->document_element().child("w:body"));
}

// Returns the order stored for the path, or -99 when no metadata can be loaded. The tests expect
// orders from 0 up, so a missing record fails the comparison instead of passing for a first place.
int DisplayOrder(const QString& prj, const QString& path)
{
    TSQLFileMeta meta;
    if (!SharedContext().MetadataDbMgr->LoadFileMetadata(prj, path, meta))
        return -99;
    return meta.DisplayOrder;
}

} // namespace

TEST(SplitImport, NodeNames)
{
    const QString sixty(60, u'a');
    EXPECT_EQ(TSplitMsWordImporter::MakeNodeName(sixty + "bbb", 0), sixty);
    // cut at 60 first: invalid characters inside the first 60 shorten the name, they do not pull
    // later characters in
    EXPECT_EQ(TSplitMsWordImporter::MakeNodeName("a:b" + QString(58, u'c') + "dd", 0), "ab" + QString(57, u'c'));
    EXPECT_EQ(TSplitMsWordImporter::MakeNodeName("Chapter 1\r", 0), "Chapter 1");
    EXPECT_EQ(TSplitMsWordImporter::MakeNodeName("???", 3), "Split3");
    EXPECT_EQ(TSplitMsWordImporter::MakeNodeName("\r", 0), "Split0");
    // never a hidden name; never half of a character at the cut
    EXPECT_EQ(TSplitMsWordImporter::MakeNodeName("...And Then There Were None", 0), "And Then There Were None");
    // Taking away the dot alone would leave a name that starts with a blank, so the blank goes
    // too.
    EXPECT_EQ(TSplitMsWordImporter::MakeNodeName(". NET", 0), "NET");
    EXPECT_EQ(TSplitMsWordImporter::MakeNodeName("...", 4), "Split4");
    // a typeset ellipsis: dots with blanks between them (a thin space too)
    EXPECT_EQ(TSplitMsWordImporter::MakeNodeName(". . . And Then the Rain", 0), "And Then the Rain");
    EXPECT_EQ(TSplitMsWordImporter::MakeNodeName(". .Notes on Method", 0), "Notes on Method");
    // The no-break space before the word is dropped like the thin spaces between the dots.
    EXPECT_EQ(TSplitMsWordImporter::MakeNodeName(QStringLiteral(".\u2009.\u2009.\u00A0Late"), 0), "Late");
    EXPECT_EQ(TSplitMsWordImporter::MakeNodeName(" . . . ", 5), "Split5");
    // The emoji takes two UTF-16 units. After 59 letters the cut at 60 would keep its first unit
    // alone, so the whole character goes; after 58 letters it fills units 59 and 60 and just fits.
    EXPECT_EQ(TSplitMsWordImporter::MakeNodeName(QString(59, u'a') + QStringLiteral("\U0001F600!"), 0),
              QString(59, u'a'));
    EXPECT_EQ(TSplitMsWordImporter::MakeNodeName(QString(58, u'a') + QStringLiteral("\U0001F600!"), 0),
              QString(58, u'a') + QStringLiteral("\U0001F600"));
}

TEST(SplitImport, HeadingsBeginningWithADotOrCutInsideAnEmojiShowInTheTreeInTheirOrder)
{
    QuireTest::TempDir dir;
    // The 59 letters put the emoji across the cut at 60, so this heading's folder is named by the
    // letters alone.
    const QString emojiHeading = QString(59, u'x') + QStringLiteral("\U0001F600 and the rest");
    const QString src = WriteDoc(dir.path() + "/book.docx",
                                 {{1, "...And Then There Were None"},
                                  {0, "first"},
                                  {1, ".NET Basics"},
                                  {2, "Inside"},
                                  {0, "inside text"},
                                  {1, emojiHeading},
                                  {2, "Deeper"},
                                  {0, "deeper text"}});
    const QString prj = dir.path() + "/Book";
    const QString writings = prj + "/Writings";
    QString error;
    TSplitMsWordImporter importer(SharedContext());
    ASSERT_TRUE(importer.Import(src, prj, writings, error)) << error.toStdString();

    // What the tree lists: no hidden entries, and each name on disk holds its display order.
    QStringList shown = QDir(writings).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    // Hidden entries are listed so that a name left with a leading dot would show up here. The
    // metadata file is taken out because it is no heading's node.
    shown.removeAll("file.metad");
    const QString cut(59, u'x');
    // A heading without sub-headings becomes a .docx file and one with them a folder, so the last
    // two names have no extension. This list is sorted by name; the document's own order is
    // checked separately below.
    EXPECT_EQ(shown, (QStringList{"And Then There Were None.docx", "NET Basics", cut}))
        << shown.join(u'|').toStdString();
    EXPECT_EQ(DisplayOrder(prj, writings + "/And Then There Were None.docx"), 0);
    EXPECT_EQ(DisplayOrder(prj, writings + "/NET Basics"), 1);
    EXPECT_EQ(DisplayOrder(prj, writings + u'/' + cut), 2);
    EXPECT_EQ(BodyText(writings + u'/' + cut + "/Deeper.docx").trimmed(), "Deeper\rdeeper text");
}

TEST(SplitImport, PlannedNamesAreUniqueAmongSiblingsAndOnDisk)
{
    QuireTest::TempDir dir;
    const QString root = dir.path() + "/Writings";
    // This folder exists before the planning, so the planner has to avoid names on disk as well as
    // those it has already given out.
    QDir().mkpath(root + "/Taken");
    // Hand-made blocks take the place of a parsed document. Their texts end in \r, which must not
    // reach the names.
    std::vector<DocxSplit::TSplitBlock> blocks(5);
    const char* texts[] = {"Same\r", "same\r", "Taken\r", "Inner\r", "Inner\r"};
    for (int i = 0; i < 5; ++i)
        blocks[size_t(i)].Text = QString::fromLatin1(texts[i]);
    // The numbers are block indexes: blocks 0, 1 and 2 head the three top-level sections, and
    // blocks 3 and 4 are sub-sections of the third.
    std::vector<DocxSplit::TOutlineSection> sections(3);
    sections[0] = {0, 0, {}};
    sections[1] = {1, 1, {}};
    sections[2] = {2, 2, {{3, 3, {}}, {4, 4, {}}}};
    auto tree = TSplitMsWordImporter::PlanTree(blocks, sections, root);
    ASSERT_EQ(tree->ChildCount(), 3);
    EXPECT_EQ(tree->ChildAt(0)->FileName(), "Same");
    EXPECT_EQ(tree->ChildAt(1)->FileName(), "same02");  // letter case does not make a name free
    EXPECT_EQ(tree->ChildAt(2)->FileName(), "Taken02"); // a folder of that name is on disk
    EXPECT_EQ(tree->ChildAt(2)->ChildAt(0)->FileName(), "Inner");
    EXPECT_EQ(tree->ChildAt(2)->ChildAt(1)->FileName(), "Inner02");
    EXPECT_EQ(tree->ChildAt(2)->FContentParaStart, 3);
    EXPECT_TRUE(TSplitMsWordImporter::TooLongPaths(*tree).isEmpty());

    // The blocks and sections are those that gave no long path above. Only the root with its
    // folder name of 230 characters is new, so it is the whole path that is measured and not the
    // node's own name.
    const QString deep = root + "/" + QString(230, u'x');
    auto longTree = TSplitMsWordImporter::PlanTree(blocks, sections, deep);
    EXPECT_EQ(TSplitMsWordImporter::TooLongPaths(*longTree).size(), 6);
}

TEST(SplitImport, ASubHeadingNamedLikeTheFolderDocumentGetsAFreeName)
{
    // "Part" becomes a folder whose own text goes into its default document: a sub-heading
    // "Default" (in any letter case) gets another name, and so does a heading "Default" at the top,
    // where the name is the Writings folder's own document.
    QuireTest::TempDir dir;
    const QString root = dir.path() + "/Writings";
    // The folder stays empty, so the numbered names below come from the reserved document name and
    // not from a file on disk.
    QDir().mkpath(root);
    std::vector<DocxSplit::TSplitBlock> blocks(4);
    const char* texts[] = {"Part\r", "Default\r", "DEFAULT\r", "Default\r"};
    for (int i = 0; i < 4; ++i)
        blocks[size_t(i)].Text = QString::fromLatin1(texts[i]);
    std::vector<DocxSplit::TOutlineSection> sections(2);
    sections[0] = {0, 0, {{1, 1, {}}, {2, 2, {}}}};
    sections[1] = {3, 3, {}};
    auto tree = TSplitMsWordImporter::PlanTree(blocks, sections, root);
    ASSERT_EQ(tree->ChildCount(), 2);
    ASSERT_EQ(tree->ChildAt(0)->ChildCount(), 2);
    EXPECT_EQ(tree->ChildAt(0)->ChildAt(0)->FileName(), "Default02");
    // "DEFAULT" is reserved and "DEFAULT02" equals the sibling's "Default02" once letter case is
    // ignored, so 03 is the first free number. The heading's own letter case is kept.
    EXPECT_EQ(tree->ChildAt(0)->ChildAt(1)->FileName(), "DEFAULT03");
    // A name has to be free only among its siblings, so the "Default02" inside the first folder
    // does not push this one on to 03.
    EXPECT_EQ(tree->ChildAt(1)->FileName(), "Default02");
}

TEST(SplitImport, AHeadingDefaultOrOfSpacedDotsStaysInItsPlaceAndInTheTree)
{
    QuireTest::TempDir dir;
    const QString src = WriteDoc(dir.path() + "/book.docx",
                                 {{1, "A"},
                                  {0, "text of a"},
                                  {1, "Default"},
                                  {0, "text of default"},
                                  {1, "B"},
                                  {0, "text of b"},
                                  {1, ". . . And Then the Rain"},
                                  {0, "rain"},
                                  {1, ". .Notes on Method"},
                                  {0, "method"}});
    const QString prj = dir.path() + "/Book";
    const QString writings = prj + "/Writings";
    QString error;
    TSplitMsWordImporter importer(SharedContext());
    ASSERT_TRUE(importer.Import(src, prj, writings, error)) << error.toStdString();
    QStringList shown = QDir(writings).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    shown.removeAll("file.metad");
    EXPECT_EQ(shown,
              (QStringList{"A.docx", "And Then the Rain.docx", "B.docx", "Default02.docx", "Notes on Method.docx"}))
        << shown.join(u'|').toStdString();
    // "Default" keeps its place between "A" and "B", and no folder document holds its text.
    EXPECT_EQ(DisplayOrder(prj, writings + "/Default02.docx"), 1);
    // Orders count the headings as they stand in the source, from 0: A, Default, B, the rain, the
    // method. Sorted by name, "Default02" would come after "B".
    EXPECT_EQ(DisplayOrder(prj, writings + "/B.docx"), 2);
    EXPECT_EQ(DisplayOrder(prj, writings + "/Notes on Method.docx"), 4);
    // Only the file's name gets the number; the heading inside the document still reads "Default".
    EXPECT_EQ(BodyText(writings + "/Default02.docx").trimmed(), "Default\rtext of default");
}

TEST(SplitImport, ImportBuildsTheTreeWithOrdersAndRefusesDocumentsWithoutHeadings)
{
    QuireTest::TempDir dir;
    const QString src = WriteDoc(dir.path() + "/book.docx",
                                 {{0, ""},
                                  {0, "Foreword text"},
                                  {1, "Part One"},
                                  {0, "part one text"},
                                  {2, "Chapter A"},
                                  {0, "chapter a text"},
                                  {2, "Chapter A"},
                                  {0, "second a"},
                                  {1, "Part Two"},
                                  {0, "part two text"}});
    const QString prj = dir.path() + "/Book";
    const QString writings = prj + "/Writings";
    QString error;
    // One importer serves all three imports below, so nothing of one plan may carry over into the
    // next.
    TSplitMsWordImporter importer(SharedContext());
    QStringList progress;
    ASSERT_TRUE(importer.Import(src, prj, writings, error, [&](const QString& t) { progress << t; }))
        << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    // The five documents are the foreword, the texts of the two parts, and the two chapters of the
    // same name.
    EXPECT_TRUE(progress.contains("Splitting 4 of 5 documents"));

    // Text before the first heading is not lost: it becomes a document named after its own words,
    // and the empty paragraph in front does not turn that name into a "Split" one.
    EXPECT_EQ(BodyText(writings + "/Foreword text.docx").trimmed(), "Foreword text");
    // a heading with sub-headings became a folder holding its own text as the default document
    ASSERT_TRUE(QDir(writings + "/Part One").exists());
    QStringList inner = QDir(writings + "/Part One").entryList({"*.docx"}, QDir::Files | QDir::Hidden, QDir::Name);
    // Two chapters and the folder's own document make three; hidden files are listed too, so the
    // last one counts whatever its name.
    EXPECT_EQ(inner.size(), 3) << inner.join(",").toStdString();
    EXPECT_EQ(BodyText(writings + "/Part One/Chapter A.docx").trimmed(), "Chapter A\rchapter a text");
    EXPECT_EQ(BodyText(writings + "/Part One/Chapter A02.docx").trimmed(), "Chapter A\rsecond a");
    EXPECT_EQ(BodyText(writings + "/Part Two.docx").trimmed(), "Part Two\rpart two text");

    EXPECT_EQ(DisplayOrder(prj, writings + "/Foreword text.docx"), 0);
    EXPECT_EQ(DisplayOrder(prj, writings + "/Part One"), 1);
    EXPECT_EQ(DisplayOrder(prj, writings + "/Part Two.docx"), 2);
    // Orders start again at 0 inside each folder, so this chapter and the foreword both have 0.
    EXPECT_EQ(DisplayOrder(prj, writings + "/Part One/Chapter A.docx"), 0);
    EXPECT_EQ(DisplayOrder(prj, writings + "/Part One/Chapter A02.docx"), 1);

    // a second import into the same place writes beside, never over, the first
    ASSERT_TRUE(importer.Import(src, prj, writings, error)) << error.toStdString();
    EXPECT_EQ(BodyText(writings + "/Part One/Chapter A.docx").trimmed(), "Chapter A\rchapter a text");
    // "Part Two.docx" is on disk from the first import, so the planner moves on to the next free
    // name.
    EXPECT_TRUE(QFile::exists(writings + "/Part Two02.docx"));

    const QString flat = WriteDoc(dir.path() + "/flat.docx", {{0, "just text"}});
    // Body text alone gives no heading to split at. The refusal has to come before anything is
    // written, which the missing project folder shows below.
    EXPECT_FALSE(importer.Import(flat, dir.path() + "/Flat", dir.path() + "/Flat/Writings", error));
    EXPECT_TRUE(error.startsWith("No outline structure")) << error.toStdString();
    EXPECT_FALSE(QDir(dir.path() + "/Flat").exists());
}
