// The combined Word document: which documents go in and in what order, with which break, and a long
// document split into a project and combined back (through the private office).

#include "app/AppUtils.h"
#include "data/MetadataDbMgr.h"
#include "data/QzDataHooks.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/publish/SQLPublishProcess.h"
#include "docx/DocxPackage.h"
#include "docx/DocxSplit.h"
#include "docx/DocxText.h"
#include "office/OfficeInstallation.h"
#include "office/OfficeDocument.h"
#include "office/OfficeInstance.h"
#include "publish/CombinedDocCheck.h"
#include "publish/SingleWordDocCompilerImpl.h"
#include "publish/SingleWordDocPublishLogic.h"
#include "publish/framework/PublishHistoryDb.h"

#include "ProcessTree.h"
#include "TestUtils.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Para, Table and the other fragment builders write the w: prefix without declaring it. Their
// output is well formed only inside a root element that binds w to this namespace, as WriteDocx
// does for the document and styles parts.
const char* const kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Level 0 means a plain paragraph without properties. Para("Part 1", 1) refers to the style id
// Heading1, to which WriteDocx gives the outline level. The text is escaped, so & and < may be
// passed as they are, and xml:space keeps leading and trailing blanks that an XML reader could
// otherwise drop.
QByteArray Para(const QString& text, int headingLevel = 0)
{
    const QByteArray ppr = headingLevel > 0
        ? "<w:pPr><w:pStyle w:val=\"Heading" + QByteArray::number(headingLevel) + "\"/></w:pPr>"
        : QByteArray();
    return "<w:p>" + ppr + "<w:r><w:t xml:space=\"preserve\">" + text.toHtmlEscaped().toUtf8() + "</w:t></w:r></w:p>";
}

// One row of two cells. Each text is wrapped by Para because a table cell in this format must hold
// a paragraph; bare runs in a cell would not make a valid document.
QByteArray Table(const QString& a, const QString& b)
{
    return "<w:tbl><w:tblGrid><w:gridCol w:w=\"4000\"/><w:gridCol w:w=\"4000\"/></w:tblGrid><w:tr><w:tc>" + Para(a)
        + "</w:tc><w:tc>" + Para(b) + "</w:tc></w:tr></w:tbl>";
}

/// A .docx with the given body blocks and heading styles.
void WriteDocx(const QString& path, const QByteArray& body)
{
    // The body is pasted in as raw XML, so a caller passes whole blocks such as Para or Table
    // results. The empty w:sectPr at the end matters too: WriteDocxWithPlaceholderHeader looks it
    // up and hangs its header reference on it.
    auto pkg = TDocxPackage::CreateBlank();
    pkg->SetPartXml(pkg->MainDocumentPart(),
                    QByteArray("<w:document xmlns:w=\"") + kW + "\"><w:body>" + body
                        + "<w:sectPr/></w:body></w:document>");
    QByteArray styles = QByteArray("<w:styles xmlns:w=\"") + kW
        + "\"><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>";
    // The outline level in the file counts from zero, so Heading1 gets 0 and Heading3 gets 2.
    // Levels above 3 have no style here; a paragraph made with level 7 refers to a style the
    // document does not define, which one of the tests relies on.
    for (int i = 1; i <= 3; ++i)
        styles += "<w:style w:type=\"paragraph\" w:styleId=\"Heading" + QByteArray::number(i)
            + "\"><w:name w:val=\"heading " + QByteArray::number(i) + "\"/><w:pPr><w:outlineLvl w:val=\""
            + QByteArray::number(i - 1) + "\"/></w:pPr></w:style>";
    styles += "</w:styles>";
    const QString part = QStringLiteral("word/styles.xml");
    // Asked before the part is written. The relationship and content type are added just when the
    // blank package had no styles part related, so the main document does not end up with two
    // relationships to its styles. The target is relative to the folder of the main document,
    // hence "styles.xml" and not "word/styles.xml".
    const bool had = !pkg->RelatedPart(pkg->MainDocumentPart(), QStringLiteral("styles")).isEmpty();
    pkg->SetPartXml(part, styles);
    if (!had) {
        pkg->AddRelationship(
            pkg->MainDocumentPart(),
            QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles"),
            QStringLiteral("styles.xml"));
        pkg->SetContentTypeOverride(
            part, QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"));
    }
    pkg->SaveToFile(path);
}

// Splits on runs of white space and control characters and drops empty pieces, so "a\t b\n" gives
// two words and an empty text gives an empty list. Comparing such lists ignores how the text is
// spread over paragraphs, cells and runs, but not the order of the words.
QStringList Words(const QString& text)
{
    static const QRegularExpression sep(QStringLiteral("[\\s\\x00-\\x1f]+"));
    return text.split(sep, Qt::SkipEmptyParts);
}

// Reads just the body of the main document part. Text of headers, footers and comments stands in
// other parts of the package and does not count, so two documents can differ there and still
// compare equal.
QStringList DocWords(const QString& path)
{
    auto pkg = TDocxPackage::Load(path);
    return Words(DocxText::StoryText(pkg->Xml(pkg->MainDocumentPart())->document_element().child("w:body")));
}

/// Opens the walk for the tests; the base's compile sets up the run without the office.
class TWalkCompiler : public TSingleWordDocCompilerImpl
{
public:
    using TSingleWordDocCompilerImpl::AppendFolderDocs;
    // The call names the base class, so it bypasses whatever the derived compiler overrides and
    // starts no office. It has to run before SourceRootFolder and AppendFolderDocs are used, as
    // Walk does.
    void Prepare(TSQLPublishProcess& proc, const QString& out, const TPublishContext& ctx, TPublishResult& r)
    {
        TBaseProjectCompiler::CompileProject(&proc, nullptr, nullptr, out, ctx, &r);
    }
};

// A project in a temporary folder with its own databases. The order of the members matters: the
// paths are built from Dir, and Projects takes the address of Meta, so each must be declared after
// what it uses. Ctx ends up holding addresses of members of the same object, so a Project must not
// be copied or moved.
struct Project
{
    QuireTest::TempDir Dir;
    QString Prj = Dir.path() + "/Book";
    QString Src = Prj + "/Writings";
    QString Out = Dir.path() + "/out";
    TMetadataDbMgr Meta{nullptr};
    TProjectDbMgr Projects{nullptr, &Meta};
    TPublishHistoryDbMgr History;
    TPublishContext Ctx;
    // The state changes of the runs, as "<status> <text>", appended by Compile and not cleared
    // between runs. Tests read the number in front: 104 goes with a merged result, 101 with a
    // failure, 3 with a warning, and "103 " is a status with an empty text.
    QStringList Lines;

    // The folders are made before the project database is asked for, since it belongs to the
    // project folder. The check is an EXPECT because the fatal ASSERT macros return from the
    // function and cannot be used in a constructor.
    Project()
    {
        QDir().mkpath(Src);
        QDir().mkpath(Prj + "/Trash");
        EXPECT_NE(Projects.GetProjectDb(Prj, true), nullptr);
        Ctx.MetadataDbMgr = &Meta;
        Ctx.ProjectDbMgr = &Projects;
        Ctx.PublishHistoryDbMgr = &History;
    }
    std::shared_ptr<TSQLFileMeta> Row(const QString& path) { return Meta.GetCachedFileMetadata(Prj, path, true, true); }
    // Sets the place, the break and the publishing mark of a document or of a folder; tests use it
    // for both. The field list passed to UpdateMetadata names exactly the three fields set above
    // it, so a further field set here has to be named there as well.
    void Order(const QString& path, int order, TDocBreakType br = TDocBreakType::dbtPageBreak, bool included = true)
    {
        auto row = Row(path);
        row->DisplayOrder = order;
        row->BreakTypeToInsertBefore = br;
        row->IncludedInPublishing = included;
        EXPECT_TRUE(
            Meta.UpdateMetadata(*row, path, "DisplayOrder,BreakTypeToInsertBefore,IncludedInPublishing", false));
    }
    // Makes missing parent folders first, so "Part/C.docx" works without preparation. The content
    // is a real Word package whatever the extension says. The path comes back for use with Order;
    // the document's row is not touched here.
    QString Doc(const QString& rel, const QString& text)
    {
        const QString path = Src + "/" + rel;
        QDir().mkpath(QFileInfo(path).absolutePath());
        WriteDocx(path, Para(text));
        return path;
    }
    // Runs only the collecting of documents, without the office, and writes each entry as
    // "path:break". The path is relative to Writings and the break is the number from
    // WordBreakTypeOf, so a document B.docx with a next-page section break reads "B.docx:2". An
    // empty subfolder walks the whole project.
    QStringList Walk(const QString& subFolder = QString())
    {
        TWalkCompiler c;
        TSQLPublishProcess proc;
        proc.ProjectFolder = Prj;
        proc.Settings.SetLocalTargetFolder(Out);
        proc.Settings.SetSubFolderToCompile(subFolder);
        TPublishResult r;
        c.Prepare(proc, Out, Ctx, r);
        QList<TCombinedDocEntry> docs;
        EXPECT_TRUE(c.AppendFolderDocs(c.SourceRootFolder(), docs));
        QStringList out;
        for (const TCombinedDocEntry& e : docs)
            out << QDir(Src).relativeFilePath(e.Path) + ":"
                    + QString::number(TSingleWordDocCompilerImpl::WordBreakTypeOf(e.Break));
        return out;
    }
    // Runs the full compile through the office. A failure can show in two ways, and a test has to
    // expect the right one: the answer false, as when words are missing from the result, or an
    // exception, as when a style template or a source cannot be read.
    bool Compile(const QString& name, TPublishResult& r)
    {
        TSingleWordDocCompilerImpl c;
        // The callback captures this and writes to Lines of the same Project. The compiler is
        // local to the function, so the callback does not outlive the object it writes to.
        c.SetOnStateChange([this](TPublishStage, const QString& t, qint32 s, bool, const QString&, TSQLPublishProcess*,
                                  const void*) { Lines << QString::number(s) + " " + t; });
        TSQLPublishProcess proc;
        proc.ProjectFolder = Prj;
        proc.Settings.SetLocalTargetFolder(Out);
        proc.Settings.SetLocalTargetFileName(name);
        return c.CompileProject(&proc, nullptr, nullptr, Out, Ctx, &r);
    }
};

} // namespace

TEST(CombinedWordDoc, BreakMapping)
{
    // Apart from 0 for no break, the numbers are Word's own break type constants: 7 is a page
    // break, 2 a section break to the next page and 3 a continuous section break.
    EXPECT_EQ(TSingleWordDocCompilerImpl::WordBreakTypeOf(TDocBreakType::dbtNoBreak), 0);
    EXPECT_EQ(TSingleWordDocCompilerImpl::WordBreakTypeOf(TDocBreakType::dbtPageBreak), 7);
    EXPECT_EQ(TSingleWordDocCompilerImpl::WordBreakTypeOf(TDocBreakType::dbtSectionBreakNextPage), 2);
    EXPECT_EQ(TSingleWordDocCompilerImpl::WordBreakTypeOf(TDocBreakType::dbtSectioinBreakContinuous), 3);
    // 42 is outside the four types checked above. Such a value must fall back to the page break,
    // 7, so that the document still starts on a page of its own.
    EXPECT_EQ(TSingleWordDocCompilerImpl::WordBreakTypeOf(static_cast<TDocBreakType>(42)), 7);
}

TEST(CombinedWordDoc, WalkFollowsDisplayOrderAndPublishingMarks)
{
    Project p;
    const QString a = p.Doc("A.docx", "a");
    const QString b = p.Doc("B.docx", "b");
    const QString folder = p.Src + "/Part";
    // The name of a folder's own document is asked from the program and not spelled out, here and
    // in the expected list, so the test holds whatever that name is. This document gets no Order
    // call and must still come first in its folder.
    const QString folderDoc = TAppUtils::CalcFolderDefaultDocumentPath(folder);
    QDir().mkpath(folder);
    WriteDocx(folderDoc, Para("part"));
    const QString c = p.Doc("Part/C.docx", "c");
    const QString d = p.Doc("Part/D.docx", "d");
    const QString hidden = p.Doc("Closed/E.docx", "e");
    // A Word package in content but not by name. It must not appear in the expected list.
    p.Doc("notes.txt", "not a document");
    // The display orders go against the names on purpose: by name the top level would run A, B,
    // Closed, Part, by order it runs B (0), Part (1), A (2), Closed (3). Inside Part, C is left
    // out by its mark; its continuous break would show as ":3" if it slipped in.
    p.Order(a, 2, TDocBreakType::dbtNoBreak);
    p.Order(b, 0, TDocBreakType::dbtSectionBreakNextPage);
    p.Order(folder, 1);
    p.Order(c, 1, TDocBreakType::dbtSectioinBreakContinuous, false);
    p.Order(d, 0);
    // a folder not marked itself is entered for a document below it that is
    p.Order(p.Src + "/Closed", 3, TDocBreakType::dbtPageBreak, false);
    p.Order(hidden, 0);

    const QString defaultName = QFileInfo(folderDoc).fileName();
    EXPECT_EQ(p.Walk(),
              QStringList({"B.docx:2", "Part/" + defaultName + ":7", "Part/D.docx:7", "A.docx:0", "Closed/E.docx:7"}));
    // a subfolder alone
    EXPECT_EQ(p.Walk("Writings/Part"), QStringList({"Part/" + defaultName + ":7", "Part/D.docx:7"}));
}

TEST(CombinedWordDoc, AnExistingTargetGoesToTheTrashNotAway)
{
    QuireTest::TempDir dir;
    const QString target = dir.path() + "/book.docx";
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    // Two outcomes pass: the call returns and the file has left its place, or it throws and the
    // file is still there. A quiet return with the old file in place fails, and so does a refusal
    // that lost it.
    try {
        TSingleWordDocCompilerImpl::RecycleTarget(target);
    } catch (const std::exception& e) {
        // a system without a trash can refuse; the old file must then still be there
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Could not recycle existing target document: "));
        EXPECT_TRUE(QFile::exists(target));
        return;
    }
    EXPECT_FALSE(QFile::exists(target));
    TSingleWordDocCompilerImpl::RecycleTarget(target); // nothing there: nothing to do
}

TEST(CombinedWordDoc, PublishPageDecisions)
{
    using namespace SingleWordDocPublishLogic;
    // Only the last suffix is replaced and the result is in lower case: "My.Book.DOCX" keeps its
    // inner dot and becomes "My.Book.docx". A name without a suffix gets one.
    EXPECT_EQ(ForceDocxExtension("Book.doc"), "Book.docx");
    EXPECT_EQ(ForceDocxExtension("Book"), "Book.docx");
    EXPECT_EQ(ForceDocxExtension("My.Book.DOCX"), "My.Book.docx");
    TPublishSettings s;
    QString msg;
    // Fresh settings have neither folder nor file name, so validation must refuse them and hand
    // its message back through the second argument.
    EXPECT_FALSE(ValidateSettings(s, msg));
    EXPECT_EQ(msg, "Please setup the local output folder and filename!");
    // The answer tells whether the settings changed. "Book.doc" is stored as "Book.docx", so for
    // the next call to count as unchanged, "book" must get its extension before it is compared.
    EXPECT_TRUE(ApplyChosenDestination(s, "/tmp/out", "Book.doc"));
    EXPECT_EQ(s.LocalTargetFileName(), "Book.docx");
    EXPECT_FALSE(ApplyChosenDestination(s, "/TMP/out", "book")); // the same, ignoring case: nothing to save
    EXPECT_TRUE(ValidateSettings(s, msg));
    // Delete and Backspace clear the whole text at once, not one character; another key leaves it
    // as it was.
    EXPECT_EQ(TextAfterKey(Qt::Key_Delete, "Part/One"), "");
    EXPECT_EQ(TextAfterKey(Qt::Key_Backspace, "Part/One"), "");
    EXPECT_EQ(TextAfterKey(Qt::Key_A, "Part/One"), "Part/One");
    SetSubFolderToCompile(&s, "");
    EXPECT_TRUE(s.SubFolderToCompile().isEmpty());
    EXPECT_THROW(SetSubFolderToCompile(nullptr, "x"), std::exception);
    // Trash is matched as a whole first path segment and without regard to case, so "trash/Old"
    // below it is refused too, while "Writings/Trashy" merely begins with the same letters and is
    // offered.
    EXPECT_FALSE(IsOfferedSubfolder("/p/Book", "Trash"));
    EXPECT_FALSE(IsOfferedSubfolder("/p/Book", "trash/Old"));
    EXPECT_TRUE(IsOfferedSubfolder("/p/Book", "Writings/Trashy"));
}

TEST(CombinedWordDoc, OptionsRowIsCreatedTicked)
{
    Project p;
    auto db = p.Projects.GetProjectDb(p.Prj, true);
    // The project database is new, so this first call has to create the row, with ID 1 and the
    // option on.
    auto row = SingleWordDocPublishLogic::LoadOrCreateOptions(*db);
    EXPECT_EQ(row->ID, 1);
    EXPECT_TRUE(row->AppleGlobalStylesToDestFileBeforeCompile);
    // Off is the opposite of what a new row gets. If the last call made a fresh row instead of
    // reading the stored one, the option would come back on and the test would fail.
    row->AppleGlobalStylesToDestFileBeforeCompile = false;
    EXPECT_TRUE(db->UpdateSingleRecord(*row, "AppleGlobalStylesToDestFileBeforeCompile"));
    EXPECT_FALSE(SingleWordDocPublishLogic::LoadOrCreateOptions(*db)->AppleGlobalStylesToDestFileBeforeCompile);
}

namespace {

/// Writes the sections as the importer lays them out: a section with children becomes a folder
/// holding its own text as the folder's default document.
void WriteSections(Project& p, DocxSplit::TDocxSplitSource& src,
                   const std::vector<DocxSplit::TOutlineSection>& sections, const QString& folder)
{
    // The display order within this folder. It starts at 0 again on every level of the recursion,
    // as siblings are ordered among themselves.
    int i = 0;
    for (const DocxSplit::TOutlineSection& s : sections) {
        // Named after the index of the section's first block, padded to four digits: a start of 12
        // gives "S0012". Siblings start at different blocks, so their names do not collide.
        const QString name = QStringLiteral("S%1").arg(s.Start, 4, 10, QLatin1Char('0'));
        if (s.Children.empty()) {
            const QString path = folder + "/" + name + ".docx";
            src.WriteSlice(s.Start, s.End, path);
            p.Order(path, i);
        } else {
            const QString sub = folder + "/" + name;
            QDir().mkpath(sub);
            // The slice of a section with children has to stop at its own heading and text. The
            // recursion writes the children's blocks, so a slice that reached over them would
            // bring their words into the combined document twice.
            src.WriteSlice(s.Start, s.End, TAppUtils::CalcFolderDefaultDocumentPath(sub));
            p.Order(sub, i);
            WriteSections(p, src, s.Children, sub);
        }
        ++i;
    }
}

} // namespace

TEST(CombinedWordDoc, SplitThenCombineGivesTheSameWordsInOrder)
{
    // Compile drives a real LibreOffice, so without one the test is skipped and not failed. The
    // check comes first because the skip returns from the test.
    if (!TOfficeInstallation::IsInstalled())
        GTEST_SKIP() << "LibreOffice is not installed";
    Project p;
    QByteArray body = Para("A foreword before any heading.");
    int table = 0;
    // Each of the ten parts gets a level 1 heading with an opening line and three level 2
    // chapters, the second of them with a table. That makes 10 + 30 = 40 headings and 10 tables,
    // which are counted again in the result. The cell texts are numbered, so a table that moved
    // would change the order of words.
    for (int part = 1; part <= 10; ++part) {
        body += Para(QStringLiteral("Part %1").arg(part), 1) + Para(QStringLiteral("Opening of part %1.").arg(part));
        for (int ch = 1; ch <= 3; ++ch) {
            body += Para(QStringLiteral("Chapter %1.%2").arg(part).arg(ch), 2);
            body += Para(QStringLiteral("Text of chapter %1 %2 goes here, plainly.").arg(part).arg(ch));
            if (ch == 2) {
                ++table;
                body += Table(QStringLiteral("cell%1a").arg(table), QStringLiteral("cell%1b").arg(table));
            }
        }
    }
    const QString source = p.Dir.path() + "/long.docx";
    WriteDocx(source, body);

    DocxSplit::TDocxSplitSource src(source);
    // Blank blocks at the start are skipped, and the cut begins at the outermost level the
    // document really uses. The foreword has no heading and makes a section of its own: 1 + 10
    // parts = 11 at the top level, with the chapters as children of their parts.
    const auto sections = DocxSplit::ParseOutline(src.Blocks(), DocxSplit::SkipBlankBlocks(src.Blocks(), 0),
                                                  DocxSplit::OutmostOutlineLevel(src.Blocks()));
    ASSERT_EQ(sections.size(), 11u);
    WriteSections(p, src, sections, p.Src);

    TPublishResult r;
    ASSERT_TRUE(p.Compile("long-compiled.docx", r)) << p.Lines.join("\n").toStdString();
    // One document for the foreword, one for the opening of each of 10 parts and one for each of
    // 30 chapters: 1 + 10 + 30 = 41.
    EXPECT_EQ(r.FCompiledFileCount, 41);
    EXPECT_TRUE(p.Lines.contains("103 "));
    EXPECT_TRUE(p.Lines.last().startsWith("104 Merged 41 documents!")) << p.Lines.last().toStdString();
    const QString out = p.Out + "/long-compiled.docx";
    EXPECT_EQ(DocWords(out), DocWords(source));
    // headings keep their levels and tables stay tables
    DocxSplit::TDocxSplitSource result(out);
    int headings = 0;
    for (const DocxSplit::TSplitBlock& b : result.Blocks())
        headings += b.OutlineLevel < 10 ? 1 : 0;
    EXPECT_EQ(headings, 40);
    auto pkg = TDocxPackage::Load(out);
    int tables = 0;
    // Visits direct children of the body, so a table that ended up inside another element would be
    // missed by the count and fail the test.
    for (pugi::xml_node n : pkg->Xml(pkg->MainDocumentPart())->document_element().child("w:body").children("w:tbl"))
        tables += n ? 1 : 0;
    EXPECT_EQ(tables, 10);
    // nothing left behind beside the result
    EXPECT_EQ(QDir(p.Out).entryList({"*.docx"}, QDir::Files | QDir::Hidden).size(), 1);
}

TEST(CombinedWordDoc, TheGuardNamesEverySourceWithMissingWords)
{
    using Parts = QList<std::optional<QStringList>>;
    // The lists share words on purpose: "one" stands in all three and "A" twice in the first. A
    // check that merely looked whether a word occurs somewhere would be satisfied by another
    // document's copy; the check has to match words in their order.
    const QStringList a{"A", "one", "A", "two"}, b{"B", "one"}, c{"C", "one", "C", "two"};
    struct Case
    {
        const char* Name;
        Parts Sources;
        QStringList Combined;
        QList<int> Missing;
    };
    // Missing holds zero-based positions in Sources. In "the order changed", keeping the four
    // words of a costs the two of b, and keeping b would cost more, so 1 is named. In "two words
    // fused", "Ctwo" leaves at least the word C without a match. A source without a value is one
    // that was not read: there is nothing to demand of it, so it is not named.
    const Case cases[] = {
        {"whole", {a, b, c}, a + b + c, {}},
        {"a word lost", {a, b, c}, a + QStringList{"B"} + c, {1}},
        {"two words fused", {a, b, c}, a + b + QStringList{"C", "one", "Ctwo"}, {2}},
        {"a document lost", {a, b, c}, a + c, {1}},
        {"two documents changed", {a, b, c}, QStringList{"A", "one", "A", "2"} + b + QStringList{"C", "one"}, {0, 2}},
        {"the order changed", {a, b, c}, b + a + c, {1}},
        {"header text pasted between two parts", {a, b, c}, a + QStringList{"[Type", "here]"} + b + c, {}},
        // A field's result that the office moved out of its field, onto the word after it.
        {"a word joined to extra text", {a, b, c}, a + QStringList{"B", "Edition,one"} + c, {}},
        {"extra text where a word was lost", {a, b, c}, a + QStringList{"Extra", "one"} + c, {1}},
        {"an updated date after the last part", {a, b}, a + b + QStringList{"16", "December", "2026"}, {}},
        {"an unread part stands between", {a, std::nullopt, c}, a + QStringList{"whatever"} + c, {}},
        {"empty parts", {QStringList{}, a, QStringList{}}, a, {}},
        {"nothing came back", {a, b}, {}, {0, 1}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(CombinedDocCheck::SourcesWithMissingWords(k.Sources, k.Combined), k.Missing) << k.Name;
    // A document of which nothing came back is told apart (the office read none of it).
    QList<int> noneFound;
    // b keeps "B" but loses "one", and c keeps "C one" but loses "C two". Both are named as
    // incomplete, yet noneFound stays empty because something of each came back. Without b
    // altogether, as in the next call, it is in both lists.
    EXPECT_EQ(CombinedDocCheck::SourcesWithMissingWords({a, b, c}, a + QStringList{"B"} + QStringList{"C", "one"},
                                                        &noneFound),
              (QList<int>{1, 2}));
    EXPECT_EQ(noneFound, QList<int>{});
    EXPECT_EQ(CombinedDocCheck::SourcesWithMissingWords({a, b, c}, a + c, &noneFound), QList<int>{1});
    EXPECT_EQ(noneFound, QList<int>{1});

    // Texts too far apart for the exact comparison still name what is missing, and only that.
    QStringList longText, otherText;
    // The 3000 words on one side and the 3000 on the other have nothing in common, so the short
    // texts around them are the only words to hold on to. Source 1 must be named without dragging
    // in 0 or 2.
    for (int i = 0; i < 3000; ++i) {
        longText << QStringLiteral("w%1").arg(i);
        otherText << QStringLiteral("x%1").arg(i);
    }
    EXPECT_EQ(CombinedDocCheck::SourcesWithMissingWords({a, longText, c}, a + otherText + c), QList<int>{1});
}

namespace {

/// Adds a part of the kind (".../relationships/<kind>", "...wordprocessingml.<kind>+xml") under
/// word/, related to the main document; answers the relationship's id.
QString AddWordPart(TDocxPackage& pkg, const QString& kind, const QString& name, const QByteArray& xml)
{
    // The part's name counts from the root of the package, while the relationship's target counts
    // from the main document's folder, so the same file is "word/header1.xml" here and
    // "header1.xml" there. The content type has to be set for the part by name, as the extension
    // .xml does not say what kind of part it is.
    const QString part = QStringLiteral("word/") + name;
    pkg.SetPartXml(part, xml);
    pkg.SetContentTypeOverride(
        part, QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.%1+xml").arg(kind));
    return pkg.AddRelationship(
        pkg.MainDocumentPart(),
        QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/") + kind, name);
}

/// A .docx whose header holds a content control showing its placeholder text, as Word's templates do.
void WriteDocxWithPlaceholderHeader(const QString& path, const QByteArray& body)
{
    // Starts from the plain document and reopens it, so the styles and the body are the same as in
    // the other fixtures. The id answered by AddWordPart is what ties the header reference in the
    // section to the header part.
    WriteDocx(path, body);
    auto pkg = TDocxPackage::Load(path);
    const QString rid = AddWordPart(*pkg, QStringLiteral("header"), QStringLiteral("header1.xml"),
                                    QByteArray("<w:hdr xmlns:w=\"") + kW
                                        + "\"><w:sdt><w:sdtPr><w:showingPlcHdr/></w:sdtPr><w:sdtContent><w:p><w:r>"
                                          "<w:t>[Tapez ici]</w:t></w:r></w:p></w:sdtContent></w:sdt></w:hdr>");
    pugi::xml_node sect = pkg->Xml(pkg->MainDocumentPart())->document_element().child("w:body").child("w:sectPr");
    // Put at the front because the format wants header references before the other children of the
    // section properties.
    pugi::xml_node ref = sect.prepend_child("w:headerReference");
    ref.append_attribute("w:type") = "default";
    ref.append_attribute("r:id") = rid.toUtf8().constData();
    // WriteDocx declares only w on the root. Without this declaration the r:id set above would use
    // an unbound prefix, and the document part would not be namespace-well-formed.
    pkg->Xml(pkg->MainDocumentPart())->document_element().append_attribute("xmlns:r") =
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // The tree was edited in place and not set through SetPartXml, so the package is told that
    // this part changed before it is saved.
    pkg->MarkDirty(pkg->MainDocumentPart());
    pkg->SaveToFile(path);
}

/// A .docx with a comment on its first paragraph and a tracked insertion and deletion in its second.
void WriteDocxWithCommentAndChanges(const QString& path)
{
    // Id 0 ties the start, the end and the reference of the commented range to the comment in
    // comments.xml. The tracked insertion and deletion carry ids 1 and 2. The body needs no
    // relationship id for the comments, so the id from AddWordPart goes unused.
    WriteDocx(path,
              QByteArray("<w:p><w:commentRangeStart w:id=\"0\"/><w:r><w:t>Commented words</w:t></w:r>"
                         "<w:commentRangeEnd w:id=\"0\"/><w:r><w:commentReference w:id=\"0\"/></w:r></w:p>"
                         "<w:p><w:r><w:t xml:space=\"preserve\">Kept </w:t></w:r><w:ins w:id=\"1\" "
                         "w:author=\"A\" w:date=\"2024-01-01T00:00:00Z\"><w:r><w:t>inserted</w:t></w:r></w:ins>"
                         "<w:del w:id=\"2\" w:author=\"A\" w:date=\"2024-01-01T00:00:00Z\"><w:r><w:delText>"
                         "gone</w:delText></w:r></w:del></w:p>"));
    auto pkg = TDocxPackage::Load(path);
    AddWordPart(*pkg, QStringLiteral("comments"), QStringLiteral("comments.xml"),
                QByteArray("<w:comments xmlns:w=\"") + kW
                    + "\"><w:comment w:id=\"0\" w:author=\"A\" w:date=\"2024-01-01T00:00:00Z\"><w:p><w:r>"
                      "<w:t>A note</w:t></w:r></w:p></w:comment></w:comments>");
    pkg->SaveToFile(path);
}

} // namespace

TEST(CombinedWordDoc, DocumentsOfEachTroubledKindComeBackWordForWord)
{
    if (!TOfficeInstallation::IsInstalled())
        GTEST_SKIP() << "LibreOffice is not installed";
    Project p;
    struct Doc
    {
        const char* Name;
        QByteArray Body;
        bool PlaceholderHeader = false;
    };
    // A section break inside a document: the section properties sit in the properties of the
    // section's last paragraph, and that paragraph has text of its own, which must survive too.
    const QByteArray sectionBreak =
        "<w:p><w:pPr><w:sectPr><w:type w:val=\"nextPage\"/></w:sectPr></w:pPr><w:r><w:t>Table of contents "
        "follows</w:t></w:r></w:p>";
    const Doc docs[] = {
        {"1 Intro.docx", Para("An opening paragraph.")},
        {"2 Table first.docx", Table("First cell text", "Second cell text") + Para("After the table.")},
        {"3 Only a table.docx", Table("Only cell a", "Only cell b")},
        {"4 Section break.docx", Para("A heading", 1) + sectionBreak + Para("CONTENTS") + Para("The rest.")},
        {"5 Header.docx", Para("Body under a header.") + Para("Its second paragraph."), true},
        // A heading in a style the document does not define (it has three heading styles).
        {"6 Levels.docx", Para("Seventh level", 7) + Para("Since the last level, text.")},
        // What the office shows in another form: a drop cap read with its word, a symbol font's
        // character, a date field it updates.
        {"7 Drop cap.docx",
         "<w:p><w:pPr><w:framePr w:dropCap=\"drop\" w:lines=\"3\" w:wrap=\"around\" w:vAnchor=\"text\" "
         "w:hAnchor=\"text\"/></w:pPr><w:r><w:t>D</w:t></w:r></w:p>"
             + Para("rop caps open a chapter.")},
        {"8 Symbol.docx",
         "<w:p><w:r><w:t xml:space=\"preserve\">An arrow </w:t></w:r><w:r><w:sym w:font=\"Wingdings\" "
         "w:char=\"F0DA\"/></w:r><w:r><w:t xml:space=\"preserve\"> points on.</w:t></w:r></w:p>"},
        {"9 Date.docx",
         "<w:p><w:r><w:t xml:space=\"preserve\">Written on </w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
         "<w:r><w:instrText xml:space=\"preserve\"> DATE \\@ \"d MMMM yyyy\" </w:instrText></w:r><w:r><w:fldChar "
         "w:fldCharType=\"separate\"/></w:r><w:r><w:t>3 March 2011</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/>"
         "</w:r><w:r><w:t xml:space=\"preserve\"> and kept.</w:t></w:r></w:p>"},
    };
    QStringList expected;
    int order = 0;
    for (const Doc& d : docs) {
        const QString path = p.Src + "/" + d.Name;
        if (d.PlaceholderHeader)
            WriteDocxWithPlaceholderHeader(path, d.Body);
        else
            WriteDocx(path, d.Body);
        ++order;
        // The counter is raised before use, so it equals the number in the file name. The fourth
        // document, which has a section break inside, also gets one before it; the others follow a
        // page break.
        p.Order(path, order, order == 4 ? TDocBreakType::dbtSectionBreakNextPage : TDocBreakType::dbtPageBreak);
        // The program's own reading is used here and not DocWords, because the combined document
        // is compared as the office shows it. The value is taken without a test, so every fixture
        // has to be readable.
        expected += *CombinedDocCheck::Words(path);
    }
    TPublishResult r;
    EXPECT_TRUE(p.Compile("all.docx", r)) << p.Lines.join("\n").toStdString();
    EXPECT_EQ(*CombinedDocCheck::Words(p.Out + "/all.docx"), expected) << "every word in order";
    EXPECT_TRUE(p.Lines.last().startsWith("104 Merged 9 documents!")) << p.Lines.last().toStdString();
    // A run can succeed and still warn. Here there must be no warning and no failure line, so none
    // of the nine kinds may be let in at a loss that is merely reported.
    for (const QString& line : std::as_const(p.Lines))
        EXPECT_FALSE(line.startsWith("101") || line.startsWith("3 ")) << line.toStdString();
    // Read as it is shown, and as the office writes it.
    EXPECT_TRUE(expected.contains("Drop"));
    // The symbol is stored as F0DA, in the range from F000 where symbol fonts place their
    // characters; taking F000 away leaves DA.
    EXPECT_TRUE(expected.contains(QString(QChar(0xDA))));
    EXPECT_FALSE(expected.contains("2011")) << "a field's result is not required";
}

TEST(CombinedWordDoc, ARunThatLostWordsFailsNamesTheDocumentAndLeavesNoFile)
{
    if (!TOfficeInstallation::IsInstalled())
        GTEST_SKIP() << "LibreOffice is not installed";
    // Content that requires an extension the office lacks: the office takes its fallback, our reading
    // the first choice, so the choice's words do not come back, as words the office lost would not.
    Project p;
    const char* names[] = {"1 Before.docx", "2 Extension.docx", "3 After.docx"};
    const QByteArray bodies[] = {
        Para("Words before."),
        "<w:p xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" xmlns:zz=\"urn:example:zz\">"
        "<w:r><w:t xml:space=\"preserve\">Seen </w:t></w:r><mc:AlternateContent><mc:Choice Requires=\"zz\"><w:r>"
        "<w:t>Chosen words</w:t></w:r></mc:Choice><mc:Fallback><w:r><w:t>Fallback</w:t></w:r></mc:Fallback>"
        "</mc:AlternateContent></w:p>",
        Para("Words after.")};
    for (int i = 0; i < 3; ++i) {
        // The middle document is the one that loses words, with whole ones on both sides, so the
        // test also shows that its neighbours are not blamed.
        WriteDocx(p.Src + "/" + names[i], bodies[i]);
        p.Order(p.Src + "/" + names[i], i + 1);
    }
    // An older result goes when the run starts, whatever becomes of the run.
    QDir().mkpath(p.Out);
    // Put exactly where the run will write. If the run left this file in place, the empty listing
    // at the end would fail.
    WriteDocx(p.Out + "/all.docx", Para("An older result."));
    TPublishResult r;
    EXPECT_FALSE(p.Compile("all.docx", r));
    // The document is named by its path within the project, and "1 of 3" counts the named
    // documents against all that went in.
    EXPECT_TRUE(p.Lines.contains("101 Words of these documents are missing from the combined document (1 of 3): "
                                 "Writings/2 Extension.docx"))
        << p.Lines.join("\n").toStdString();
    EXPECT_TRUE(p.Lines.last().startsWith("101 Compilation failed!")) << p.Lines.last().toStdString();
    EXPECT_FALSE(p.Lines.contains("103 "));
    EXPECT_EQ(QDir(p.Out).entryList({"*.docx"}, QDir::Files | QDir::Hidden), QStringList())
        << "neither the result nor its temporary file stays";
}

namespace {

/// Gives a package a styles part that is not namespace-well-formed, as the split once wrote it.
void BreakStyles(const QString& path)
{
    // Works on a document that already exists and replaces the content of its styles part; the
    // relationship and the content type stay. The tags are balanced, but the prefix w14 is not
    // declared. The content goes in as plain bytes, not as XML to be parsed.
    auto pkg = TDocxPackage::Load(path);
    pkg->SetPartBytes(QStringLiteral("word/styles.xml"),
                      QByteArray("<w:styles xmlns:w=\"") + kW
                          + "\"><w:style w:type=\"paragraph\" w:styleId=\"A\"><w:name w:val=\"A\"/><w:rPr>"
                            "<w14:ligatures w14:val=\"standard\"/></w:rPr></w:style></w:styles>");
    pkg->SaveToFile(path);
}

} // namespace

TEST(CombinedWordDoc, AStyleTemplateTheOfficeCannotReadIsNamed)
{
    if (!TOfficeInstallation::IsInstalled())
        GTEST_SKIP() << "LibreOffice is not installed";
    Project p;
    p.Order(p.Doc("a.docx", "Alpha"), 1);
    // Nothing else in the test points the run at this file: its name and its place in the project
    // folder are enough for it to be used as the template.
    const QString tpl = p.Prj + "/Global-Styles.dotx";
    WriteDocx(tpl, Para("x"));
    BreakStyles(tpl);
    TPublishResult r;
    try {
        // This failure has to come as an exception. A plain return, whatever its value, reaches
        // ADD_FAILURE.
        p.Compile("all.docx", r);
        ADD_FAILURE() << "the run went on with a template the office cannot read";
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.contains(tpl) && message.contains("cannot read")) << e.what();
        EXPECT_FALSE(message.contains("interface")) << e.what();
    }
    // The failure is reported as a state change too, before the exception leaves Compile, so
    // someone who watches only the states also learns of it.
    EXPECT_TRUE(p.Lines.last().startsWith("101 Compilation failed!")) << p.Lines.join("\n").toStdString();
    EXPECT_FALSE(QFileInfo::exists(p.Out + "/all.docx"));
}

TEST(CombinedWordDoc, ADocumentTheOfficeCannotReadIsNamed)
{
    if (!TOfficeInstallation::IsInstalled())
        GTEST_SKIP() << "LibreOffice is not installed";
    Project p;
    p.Order(p.Doc("a.docx", "Alpha"), 1);
    const QString bad = p.Doc("b.docx", "Beta");
    p.Order(bad, 2);
    BreakStyles(bad);
    TPublishResult r;
    // Unlike a broken template, a broken source document does not end in an exception. The run
    // goes on, warns with status 3 that none of its words arrived, and then answers false with the
    // list of incomplete documents.
    EXPECT_FALSE(p.Compile("all.docx", r));
    EXPECT_TRUE(
        p.Lines.contains("3 LibreOffice cannot read Writings/b.docx: none of its words reached the combined document"))
        << p.Lines.join("\n").toStdString();
    EXPECT_TRUE(p.Lines.contains(
        "101 Words of these documents are missing from the combined document (1 of 2): Writings/b.docx"))
        << p.Lines.join("\n").toStdString();
    EXPECT_FALSE(QFileInfo::exists(p.Out + "/all.docx"));
}

TEST(CombinedWordDoc, ADocumentTheEngineCannotReadIsNamedByItsProjectNameOnce)
{
    if (!TOfficeInstallation::IsInstalled())
        GTEST_SKIP() << "LibreOffice is not installed";
    // A password-protected document is an OLE compound file holding an encrypted package.
    QByteArray compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    compound += QByteArray(504, '\0');
    const char16_t stream[] = u"EncryptedPackage";
    // The name is stored as UTF-16. The array ends with a terminating character of 2 bytes, which
    // is taken off: 16 letters give 32 bytes.
    compound += QByteArray(reinterpret_cast<const char*>(stream), qsizetype(sizeof(stream) - 2));
    compound += QByteArray(512, '\0');
    struct Case
    {
        const char* Name;
        QByteArray Bytes;
        const char* Why;
    };
    const Case cases[] = {
        {"password-protected", compound, "password protected"},
        {"damaged package", "PK\x03\x04 this is no zip archive at all", "damaged package"},
    };
    // Each case gets a new project, so the state lines and output files of one cannot satisfy or
    // spoil the checks of the other.
    for (const Case& k : cases) {
        Project p;
        p.Order(p.Doc("a.docx", "Alpha"), 1);
        const QString part = p.Src + "/Part B";
        QDir().mkpath(part);
        // The folder has a row of its own as well as the document in it. Its name contains a
        // blank, which must come through unchanged in the message.
        p.Order(part, 2);
        const QString bad = part + "/x.docx";
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(k.Bytes);
        f.close();
        p.Order(bad, 1);
        TPublishResult r;
        QString message;
        try {
            p.Compile("all.docx", r);
            ADD_FAILURE() << k.Name << ": the run went on";
        } catch (const std::exception& e) {
            message = QString::fromUtf8(e.what());
        }
        EXPECT_TRUE(message.contains(k.Why)) << k.Name << ": " << message.toStdString();
        EXPECT_TRUE(message.endsWith(": Writings/Part B/x.docx")) << k.Name << ": " << message.toStdString();
        // Named once, by the failure, with no warning before it; the copy is never named.
        EXPECT_FALSE(message.contains("TEMP_")) << k.Name << ": " << message.toStdString();
        // The pattern has two branches: a warning line that names x.docx, or a line of whatever
        // status that mentions TEMP_. The list of matches must be empty.
        EXPECT_EQ(p.Lines.filter(QRegularExpression("^3 .*x\\.docx|TEMP_")), QStringList())
            << k.Name << "\n"
            << p.Lines.join("\n").toStdString();
        EXPECT_TRUE(p.Lines.last().startsWith("101 Compilation failed!")) << k.Name;
        EXPECT_EQ(QDir(p.Out).entryList({"*.docx"}, QDir::Files | QDir::Hidden), QStringList()) << k.Name;
    }
}

TEST(CombinedWordDoc, ADocumentWithACommentAndTrackedChangesGoesInWithoutItsComments)
{
    if (!TOfficeInstallation::IsInstalled())
        GTEST_SKIP() << "LibreOffice is not installed";
    // The office (7.4) ends while it takes in a comment: the copy goes in without it, and the run says so.
    Project p;
    WriteDocx(p.Src + "/1 Before.docx", Para("Words before."));
    WriteDocxWithCommentAndChanges(p.Src + "/2 Reviewed.docx");
    WriteDocx(p.Src + "/3 After.docx", Para("Words after."));
    p.Order(p.Src + "/1 Before.docx", 1);
    p.Order(p.Src + "/2 Reviewed.docx", 2);
    p.Order(p.Src + "/3 After.docx", 3);
    TPublishResult r;
    EXPECT_TRUE(p.Compile("all.docx", r)) << p.Lines.join("\n").toStdString();
    // Both sides are read by DocWords, which looks at the body alone. The comment's own text is in
    // another part and does not count, but the words it was attached to have to be there.
    EXPECT_EQ(DocWords(p.Out + "/all.docx"),
              DocWords(p.Src + "/1 Before.docx") + DocWords(p.Src + "/2 Reviewed.docx")
                  + DocWords(p.Src + "/3 After.docx"));
    EXPECT_TRUE(
        p.Lines.contains("3 The comments of Writings/2 Reviewed.docx are not carried into the combined document"))
        << p.Lines.join("\n").toStdString();
    // The source is opened again after the run. If the comments had been taken out of it and not
    // out of a copy, the relationship would be gone.
    auto pkg = TDocxPackage::Load(p.Src + "/2 Reviewed.docx");
    EXPECT_FALSE(pkg->RelatedPart(pkg->MainDocumentPart(), QStringLiteral("comments")).isEmpty())
        << "the document itself keeps its comment";
}

TEST(CombinedWordDoc, NoOfficeStaysBehindAFinishedCompile)
{
    if (!TOfficeInstallation::IsInstalled())
        GTEST_SKIP() << "LibreOffice is not installed";
    // The run reports that it shuts its office down: once it has finished, none of ours runs.
    TOfficeInstance::ReleasePrivateInstance();
    // Looks only among the descendants of the test process, so a LibreOffice that the user has
    // open elsewhere is not counted. Two names are looked for, since the office can be started
    // through oosplash, which then runs soffice.
    const auto offices = [] {
        QStringList found;
        for (const QString& p : QuireTest::liveDescendants(::getpid()))
            if (p.contains(QStringLiteral("soffice")) || p.contains(QStringLiteral("oosplash")))
                found << p;
        return found;
    };
    ASSERT_TRUE(offices().isEmpty()) << offices().join(u' ').toStdString();
    Project p;
    p.Order(p.Doc("a.docx", "Alpha"), 1);
    p.Order(p.Doc("b.docx", "Beta"), 2);
    TPublishResult r;
    ASSERT_TRUE(p.Compile("both.docx", r)) << p.Lines.join("\n").toStdString();
    EXPECT_EQ(DocWords(p.Out + "/both.docx"), QStringList({"Alpha", "Beta"}));
    EXPECT_TRUE(p.Lines.contains(QStringLiteral("0 Shutting down LibreOffice instance...")))
        << p.Lines.join("\n").toStdString();
    // A process may need a moment to end after the run has returned, so the list is asked again
    // for up to 60000 ms and not just once.
    EXPECT_TRUE(QuireTest::waitUntil([&] { return offices().isEmpty(); }, 60000)) << offices().join(u' ').toStdString();
}

namespace {

// A field in its long form: begin, instruction, separate, result, end. The result is given as
// finished runs, for instance from TextRun, and the whole has to stand inside a paragraph that the
// caller writes. The instruction is not escaped.
QByteArray FieldOf(const QByteArray& instr, const QByteArray& resultRuns)
{
    return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> " + instr
        + " </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + resultRuns
        + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}

// The run that Para would write, but without the paragraph around it, so that it can stand inside
// a link or a field.
QByteArray TextRun(const QString& text)
{
    return "<w:r><w:t xml:space=\"preserve\">" + text.toHtmlEscaped().toUtf8() + "</w:t></w:r>";
}

} // namespace

TEST(CombinedWordDoc, ABookWithATableOfContentsOrLinksCombinesWithEveryWord)
{
    if (!TOfficeInstallation::IsInstalled())
        GTEST_SKIP() << "LibreOffice is not installed";
    struct Case
    {
        const char* Name;
        QByteArray First;
    };
    const Case cases[] = {
        // A table of contents that ends its document: the office keeps it as a section of its own.
        {"table of contents",
         Para("Opening chapter", 1) + Para("Its text.") + Para("Contents") + "<w:p>"
             + FieldOf("TOC \\o \"1-3\" \\h", TextRun("Opening chapter 1")) + "</w:p>"},
        // Links, one to a place in another document that the office writes as a field, one touching
        // the text after it, and a cross-reference.
        {"links",
         "<w:p><w:bookmarkStart w:id=\"7\" w:name=\"_Ref7\"/>" + TextRun("Target words")
             + "<w:bookmarkEnd w:id=\"7\"/></w:p>"
               "<w:p>"
             + TextRun("See ")
             + "<w:hyperlink xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
               "r:id=\"rIdLink\" w:anchor=\"synopsis\">"
             + TextRun("the linked words") + "</w:hyperlink>" + TextRun(", then ") + "<w:hyperlink w:anchor=\"_Ref7\">"
             + TextRun("here") + "</w:hyperlink>" + TextRun("; and ")
             + FieldOf("REF _Ref7 \\h", TextRun("Target words")) + TextRun(" again.") + "</w:p>"},
    };
    for (const Case& k : cases) {
        Project p;
        const QString first = p.Src + "/1 First.docx";
        WriteDocx(first, k.First);
        // The body refers to the fixed id rIdLink, while AddRelationship answers an id of its own.
        // The entry is therefore written into the relationships part as text, ahead of the closing
        // tag. That tag is there because WriteDocx leaves the document with a relationship to its
        // styles.
        if (k.First.contains("rIdLink")) {
            auto pkg = TDocxPackage::Load(first);
            const QString rels = QStringLiteral("word/_rels/document.xml.rels");
            QByteArray bytes = pkg->PartBytes(rels);
            bytes.replace("</Relationships>",
                          "<Relationship Id=\"rIdLink\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                          "relationships/hyperlink\" Target=\"https://example.org/guide.html\" "
                          "TargetMode=\"External\"/></Relationships>");
            pkg->SetPartBytes(rels, bytes);
            pkg->SaveToFile(first);
        }
        p.Order(first, 1);
        p.Order(p.Doc("2 Second.docx", "Words of the second document."), 2);
        TPublishResult r;
        EXPECT_TRUE(p.Compile("all.docx", r)) << k.Name << "\n" << p.Lines.join("\n").toStdString();
        EXPECT_TRUE(p.Lines.last().startsWith("104 Merged 2 documents!")) << k.Name;
        for (const QString& line : std::as_const(p.Lines))
            EXPECT_FALSE(line.contains("cannot read")) << k.Name << ": " << line.toStdString();
        const QString out = p.Out + "/all.docx";
        // A missing result has been recorded as a failure by the EXPECT on Compile. Going on to
        // the next case avoids opening a file that does not exist.
        if (!QFileInfo::exists(out))
            continue;
        // The second document stands outside every field of the first: read without fields' results,
        // the combined document still ends with its words.
        const QStringList second{"Words", "of", "the", "second", "document."};
        // Were a field of the first document still open where the second begins, the second's
        // words would count as that field's result and be left out of this reading, and the last
        // five words would be others.
        const QStringList withoutResults = *CombinedDocCheck::Words(out);
        EXPECT_EQ(withoutResults.mid(withoutResults.size() - 5), second) << k.Name;
        EXPECT_EQ(CombinedDocCheck::SourcesWithMissingWords({CombinedDocCheck::Words(first), second},
                                                            *CombinedDocCheck::CombinedWords(out)),
                  QList<int>())
            << k.Name;
        // The fixture shows what it is there for: the office wrote the first document's fields.
        auto pkg = TDocxPackage::Load(out);
        // A link that the office writes as a field leaves HYPERLINK in the part, the table of
        // contents leaves TOC. Without this check the case would pass even if the office had
        // written no field at all.
        EXPECT_TRUE(pkg->PartBytes(pkg->MainDocumentPart()).contains(k.First.contains("rIdLink") ? "HYPERLINK" : "TOC"))
            << k.Name;
    }
}

namespace {

/// A book as Word writes one: a table of contents whose field begins in its first entry's paragraph
/// and ends in its last one's, then the chapters.
QByteArray BookWithContents(const QStringList& chapters)
{
    // With three chapters the first entry opens the field, the second is text alone and the third
    // closes it. With one chapter the same paragraph does both. An entry reads "Spring", a tab and
    // its number, and the chapters follow as level 1 headings after the field has ended.
    QByteArray entries;
    for (int i = 0; i < chapters.size(); ++i) {
        QByteArray runs;
        if (i == 0)
            runs += "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> TOC "
                    "\\o \"1-3\" \\h </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>";
        runs += TextRun(chapters[i] + "\t" + QString::number(i + 1));
        if (i == chapters.size() - 1)
            runs += "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
        entries += "<w:p>" + runs + "</w:p>";
    }
    QByteArray body = Para("Contents") + entries;
    for (const QString& c : chapters)
        body += Para(c, 1) + Para("The text of " + c + " goes on here.");
    return body;
}

} // namespace

TEST(CombinedWordDoc, TheGuardFindsTextThatWentIntoATableOfContents)
{
    // Every word is there, but the chapters stand in the table's result, where an update of the
    // indexes replaces them with entries: the words outside the indexes tell.
    QuireTest::TempDir dir;
    const QString source = dir.path() + "/book.docx";
    WriteDocx(source, BookWithContents({"Spring", "Summer"}));
    const QString swallowed = dir.path() + "/swallowed.docx";
    // The same text as the source, but the end of the field has moved from the last entry to a
    // paragraph after the last chapter, so both chapters lie within the table's result.
    WriteDocx(swallowed,
              Para("Contents")
                  + "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> TOC \\o "
                    "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
                  + TextRun("Spring\t1") + "</w:p><w:p>" + TextRun("Summer\t2") + "</w:p>" + Para("Spring", 1)
                  + Para("The text of Spring goes on here.") + Para("Summer", 1)
                  + Para("The text of Summer goes on here.")
                  + "<w:p><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>");
    const QList<std::optional<QStringList>> sources{CombinedDocCheck::Words(source)};
    // Read with the results of fields, nothing seems to be missing. Read without the indexes, only
    // "Contents" is left of the book, so source 0 is named. The unspoiled source passes that
    // second reading, which shows that the reading itself does not raise the alarm.
    EXPECT_EQ(CombinedDocCheck::SourcesWithMissingWords(sources, *CombinedDocCheck::CombinedWords(swallowed)),
              QList<int>());
    EXPECT_EQ(
        CombinedDocCheck::SourcesWithMissingWords(sources, *CombinedDocCheck::CombinedWordsOutsideIndexes(swallowed)),
        QList<int>{0});
    EXPECT_EQ(
        CombinedDocCheck::SourcesWithMissingWords(sources, *CombinedDocCheck::CombinedWordsOutsideIndexes(source)),
        QList<int>());
    // A link's result is no index's: its words count where they stand.
    const QString linked = dir.path() + "/linked.docx";
    WriteDocx(linked, "<w:p>" + FieldOf("HYPERLINK \\l \"x\"", TextRun("linked words")) + "</w:p>");
    EXPECT_EQ(*CombinedDocCheck::CombinedWordsOutsideIndexes(linked), QStringList({"linked", "words"}));
}

TEST(CombinedWordDoc, ATableOfContentsFollowedByTextEndsWhereItEndedAndAnUpdateKeepsTheText)
{
    if (!TOfficeInstallation::IsInstalled())
        GTEST_SKIP() << "LibreOffice is not installed";
    Project p;
    const QString book = p.Src + "/1 Book.docx";
    WriteDocx(book, BookWithContents({"Spring", "Summer", "Autumn"}));
    p.Order(book, 1);
    const QString after = p.Doc("2 After.docx", "Words of the document after.");
    p.Order(after, 2);
    TPublishResult r;
    ASSERT_TRUE(p.Compile("all.docx", r)) << p.Lines.join("\n").toStdString();
    EXPECT_TRUE(p.Lines.last().startsWith("104 Merged 2 documents!")) << p.Lines.join("\n").toStdString();
    const QString out = p.Out + "/all.docx";
    // When the variable is set, the result is copied to the path it holds, as the project folder
    // is temporary. QFile::copy does not overwrite, so an existing file there stays as it is.
    if (!qEnvironmentVariableIsEmpty("QUIRE_KEEP_COMBINED"))
        QFile::copy(out, qEnvironmentVariable("QUIRE_KEEP_COMBINED"));
    // The field ends where it ended: read without the table's result, the combined document is the
    // book's text and the next document's, word for word.
    const QStringList text = *CombinedDocCheck::Words(book) + *CombinedDocCheck::Words(after);
    // The lists are compared as a whole and not through SourcesWithMissingWords, so extra words
    // count as an error too, such as entries that slipped out of the table.
    EXPECT_EQ(*CombinedDocCheck::CombinedWordsOutsideIndexes(out), text);
    auto pkg = TDocxPackage::Load(out);
    EXPECT_TRUE(pkg->PartBytes(pkg->MainDocumentPart()).contains("TOC")) << "the table stays a table of contents";

    // The office updates the indexes: the table gets entries again, and every chapter keeps its text.
    auto office = std::make_shared<TOfficeInstance>();
    auto doc = office->LoadDocument(out, TOfficeLoadOptions());
    // One index is expected, because the table has to arrive as a real table of contents that the
    // office can update and not as plain text.
    EXPECT_EQ(doc->UpdateIndexes(), 1);
    const QString updated = p.Dir.path() + "/updated.docx";
    // This is LibreOffice's name for its filter that writes .docx. The updated document goes to a
    // file of its own, so the compiled result stays as the run left it.
    doc->StoreTo(updated, QStringLiteral("MS Word 2007 XML"));
    doc->Close();
    const QStringList words = *CombinedDocCheck::CombinedWordsOutsideIndexes(updated);
    EXPECT_EQ(words, text);
    EXPECT_EQ(CombinedDocCheck::SourcesWithMissingWords({text}, *CombinedDocCheck::CombinedWords(updated)),
              QList<int>());
}

// On demand: a folder of real documents (QUIRE_COMBINE_FOLDER) combined in one run, each document's
// words in and out printed as a table; then the result split into a project by the program's own
// split and combined again. Run with --gtest_also_run_disabled_tests.
TEST(CombinedWordDoc, DISABLED_AFolderOfDocumentsCombinesWithEveryWord)
{
    const QString folder = qEnvironmentVariable("QUIRE_COMBINE_FOLDER");
    if (folder.isEmpty() || !TOfficeInstallation::IsInstalled())
        GTEST_SKIP() << "set QUIRE_COMBINE_FOLDER to a folder of .docx files; LibreOffice is needed";
    Project p;
    // Sorted by name, and the position in this list is used throughout: as the display order and
    // as the index into sources, found and kept.
    const QStringList names = QDir(folder).entryList({"*.docx"}, QDir::Files, QDir::Name);
    QList<std::optional<QStringList>> sources;
    for (int i = 0; i < names.size(); ++i) {
        const QString path = p.Src + "/" + names[i];
        ASSERT_TRUE(QFile::copy(folder + "/" + names[i], path));
        p.Order(path, i);
        sources << CombinedDocCheck::Words(path);
    }
    TPublishResult r;
    const bool ok = p.Compile("joined.docx", r);
    // Printed before the ASSERT, so that the warnings and the failure line can still be read when
    // the run did not succeed.
    std::printf("%s\n", qPrintable(p.Lines.filter(QRegularExpression("^(3|101|104) ")).join("\n")));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(p.Lines.last().startsWith(QStringLiteral("104 Merged %1 documents!").arg(names.size())));
    const QString joined = p.Out + "/joined.docx";
    QList<qsizetype> found;
    EXPECT_EQ(
        CombinedDocCheck::SourcesWithMissingWords(sources, *CombinedDocCheck::CombinedWords(joined), nullptr, &found),
        QList<int>());
    // The office updates the indexes of the joined document: the words of each source found outside
    // every table of contents and index afterwards.
    const QString updated = p.Dir.path() + "/updated.docx";
    {
        // The block ends the lifetime of the document and the office before the updated file is
        // read.
        auto office = std::make_shared<TOfficeInstance>();
        auto doc = office->LoadDocument(joined, TOfficeLoadOptions());
        doc->UpdateIndexes();
        doc->StoreTo(updated, QStringLiteral("MS Word 2007 XML"));
        doc->Close();
    }
    QList<qsizetype> kept;
    // The answer is dropped here; only the count of words found for each source is wanted, for the
    // last column of the table.
    CombinedDocCheck::SourcesWithMissingWords(sources, *CombinedDocCheck::CombinedWordsOutsideIndexes(updated), nullptr,
                                              &kept);
    std::printf("| Document | Words in | Words out | Index | Words after an update of the indexes |\n"
                "|---|---:|---:|---|---:|\n");
    qsizetype in = 0, out = 0, afterUpdate = 0;
    for (int i = 0; i < names.size(); ++i) {
        // A source that could not be read counts as 0 words in.
        const qsizetype n = sources[i] ? sources[i]->size() : 0;
        auto pkg = TDocxPackage::Load(p.Src + "/" + names[i]);
        const QByteArray xml = pkg->PartBytes(pkg->MainDocumentPart());
        // Catches both ways of writing a field: the keyword after an instrText tag, or at the
        // start of an instr attribute. The word boundary keeps a longer keyword that merely begins
        // with TOC from matching.
        const bool index = QRegularExpression(QStringLiteral("instr(Text[^>]*>|=\") *(TOC|INDEX|BIBLIOGRAPHY)\\b"))
                               .match(QString::fromUtf8(xml))
                               .hasMatch();
        std::printf("| %s | %lld | %lld | %s | %lld |\n", qPrintable(names[i]), qint64(n), qint64(found[i]),
                    index ? "yes" : "", qint64(kept[i]));
        in += n;
        out += found[i];
        afterUpdate += kept[i];
    }
    std::printf("| all %lld | %lld | %lld | | %lld |\n", qint64(names.size()), qint64(in), qint64(out),
                qint64(afterUpdate));

    // The joined document split by the program's own split, and combined again.
    Project q;
    DocxSplit::TDocxSplitSource src(joined);
    const auto sections = DocxSplit::ParseOutline(src.Blocks(), DocxSplit::SkipBlankBlocks(src.Blocks(), 0),
                                                  DocxSplit::OutmostOutlineLevel(src.Blocks()));
    WriteSections(q, src, sections, q.Src);
    TPublishResult r2;
    const bool ok2 = q.Compile("again.docx", r2);
    std::printf("%s\n", qPrintable(q.Lines.filter(QRegularExpression("^(3|101|104) ")).join("\n")));
    ASSERT_TRUE(ok2);
    // Every word of the joined document, those of its fields' results too.
    const QStringList before = *CombinedDocCheck::CombinedWords(joined);
    const QStringList after = *CombinedDocCheck::CombinedWords(q.Out + "/again.docx");
    QList<qsizetype> foundAgain;
    EXPECT_EQ(CombinedDocCheck::SourcesWithMissingWords({before}, after, nullptr, &foundAgain), QList<int>());
    std::printf("split into %lld documents; words in %lld, out %lld\n", qint64(r2.FCompiledFileCount),
                qint64(before.size()), qint64(foundAgain.value(0)));
}
