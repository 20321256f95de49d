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
#include "office/OfficeInstance.h"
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

const char* const kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

QByteArray Para(const QString& text, int headingLevel = 0)
{
    const QByteArray ppr = headingLevel > 0
        ? "<w:pPr><w:pStyle w:val=\"Heading" + QByteArray::number(headingLevel) + "\"/></w:pPr>"
        : QByteArray();
    return "<w:p>" + ppr + "<w:r><w:t xml:space=\"preserve\">" + text.toHtmlEscaped().toUtf8() + "</w:t></w:r></w:p>";
}

QByteArray Table(const QString& a, const QString& b)
{
    return "<w:tbl><w:tblGrid><w:gridCol w:w=\"4000\"/><w:gridCol w:w=\"4000\"/></w:tblGrid><w:tr><w:tc>" + Para(a)
        + "</w:tc><w:tc>" + Para(b) + "</w:tc></w:tr></w:tbl>";
}

/// A .docx with the given body blocks and heading styles.
void WriteDocx(const QString& path, const QByteArray& body)
{
    auto pkg = TDocxPackage::CreateBlank();
    pkg->SetPartXml(pkg->MainDocumentPart(),
                    QByteArray("<w:document xmlns:w=\"") + kW + "\"><w:body>" + body
                        + "<w:sectPr/></w:body></w:document>");
    QByteArray styles = QByteArray("<w:styles xmlns:w=\"") + kW
        + "\"><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>";
    for (int i = 1; i <= 3; ++i)
        styles += "<w:style w:type=\"paragraph\" w:styleId=\"Heading" + QByteArray::number(i)
            + "\"><w:name w:val=\"heading " + QByteArray::number(i) + "\"/><w:pPr><w:outlineLvl w:val=\""
            + QByteArray::number(i - 1) + "\"/></w:pPr></w:style>";
    styles += "</w:styles>";
    const QString part = QStringLiteral("word/styles.xml");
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

QStringList Words(const QString& text)
{
    static const QRegularExpression sep(QStringLiteral("[\\s\\x00-\\x1f]+"));
    return text.split(sep, Qt::SkipEmptyParts);
}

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
    void Prepare(TSQLPublishProcess& proc, const QString& out, const TPublishContext& ctx, TPublishResult& r)
    {
        TBaseProjectCompiler::CompileProject(&proc, nullptr, nullptr, out, ctx, &r);
    }
};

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
    QStringList Lines;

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
    void Order(const QString& path, int order, TDocBreakType br = TDocBreakType::dbtPageBreak, bool included = true)
    {
        auto row = Row(path);
        row->DisplayOrder = order;
        row->BreakTypeToInsertBefore = br;
        row->IncludedInPublishing = included;
        EXPECT_TRUE(
            Meta.UpdateMetadata(*row, path, "DisplayOrder,BreakTypeToInsertBefore,IncludedInPublishing", false));
    }
    QString Doc(const QString& rel, const QString& text)
    {
        const QString path = Src + "/" + rel;
        QDir().mkpath(QFileInfo(path).absolutePath());
        WriteDocx(path, Para(text));
        return path;
    }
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
    bool Compile(const QString& name, TPublishResult& r)
    {
        TSingleWordDocCompilerImpl c;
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
    EXPECT_EQ(TSingleWordDocCompilerImpl::WordBreakTypeOf(TDocBreakType::dbtNoBreak), 0);
    EXPECT_EQ(TSingleWordDocCompilerImpl::WordBreakTypeOf(TDocBreakType::dbtPageBreak), 7);
    EXPECT_EQ(TSingleWordDocCompilerImpl::WordBreakTypeOf(TDocBreakType::dbtSectionBreakNextPage), 2);
    EXPECT_EQ(TSingleWordDocCompilerImpl::WordBreakTypeOf(TDocBreakType::dbtSectioinBreakContinuous), 3);
    EXPECT_EQ(TSingleWordDocCompilerImpl::WordBreakTypeOf(static_cast<TDocBreakType>(42)), 7);
}

TEST(CombinedWordDoc, WalkFollowsDisplayOrderAndPublishingMarks)
{
    Project p;
    const QString a = p.Doc("A.docx", "a");
    const QString b = p.Doc("B.docx", "b");
    const QString folder = p.Src + "/Part";
    const QString folderDoc = TAppUtils::CalcFolderDefaultDocumentPath(folder);
    QDir().mkpath(folder);
    WriteDocx(folderDoc, Para("part"));
    const QString c = p.Doc("Part/C.docx", "c");
    const QString d = p.Doc("Part/D.docx", "d");
    const QString hidden = p.Doc("Closed/E.docx", "e");
    p.Doc("notes.txt", "not a document");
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
    EXPECT_EQ(ForceDocxExtension("Book.doc"), "Book.docx");
    EXPECT_EQ(ForceDocxExtension("Book"), "Book.docx");
    EXPECT_EQ(ForceDocxExtension("My.Book.DOCX"), "My.Book.docx");
    TPublishSettings s;
    QString msg;
    EXPECT_FALSE(ValidateSettings(s, msg));
    EXPECT_EQ(msg, "Please setup the local output folder and filename!");
    EXPECT_TRUE(ApplyChosenDestination(s, "/tmp/out", "Book.doc"));
    EXPECT_EQ(s.LocalTargetFileName(), "Book.docx");
    EXPECT_FALSE(ApplyChosenDestination(s, "/TMP/out", "book")); // the same, ignoring case: nothing to save
    EXPECT_TRUE(ValidateSettings(s, msg));
    EXPECT_EQ(TextAfterKey(Qt::Key_Delete, "Part/One"), "");
    EXPECT_EQ(TextAfterKey(Qt::Key_Backspace, "Part/One"), "");
    EXPECT_EQ(TextAfterKey(Qt::Key_A, "Part/One"), "Part/One");
    SetSubFolderToCompile(&s, "");
    EXPECT_TRUE(s.SubFolderToCompile().isEmpty());
    EXPECT_THROW(SetSubFolderToCompile(nullptr, "x"), std::exception);
    EXPECT_FALSE(IsOfferedSubfolder("/p/Book", "Trash"));
    EXPECT_FALSE(IsOfferedSubfolder("/p/Book", "trash/Old"));
    EXPECT_TRUE(IsOfferedSubfolder("/p/Book", "Writings/Trashy"));
}

TEST(CombinedWordDoc, OptionsRowIsCreatedTicked)
{
    Project p;
    auto db = p.Projects.GetProjectDb(p.Prj, true);
    auto row = SingleWordDocPublishLogic::LoadOrCreateOptions(*db);
    EXPECT_EQ(row->ID, 1);
    EXPECT_TRUE(row->AppleGlobalStylesToDestFileBeforeCompile);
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
    int i = 0;
    for (const DocxSplit::TOutlineSection& s : sections) {
        const QString name = QStringLiteral("S%1").arg(s.Start, 4, 10, QLatin1Char('0'));
        if (s.Children.empty()) {
            const QString path = folder + "/" + name + ".docx";
            src.WriteSlice(s.Start, s.End, path);
            p.Order(path, i);
        } else {
            const QString sub = folder + "/" + name;
            QDir().mkpath(sub);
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
    if (!TOfficeInstallation::IsInstalled())
        GTEST_SKIP() << "LibreOffice is not installed";
    Project p;
    QByteArray body = Para("A foreword before any heading.");
    int table = 0;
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
    const auto sections = DocxSplit::ParseOutline(src.Blocks(), DocxSplit::SkipBlankBlocks(src.Blocks(), 0),
                                                  DocxSplit::OutmostOutlineLevel(src.Blocks()));
    ASSERT_EQ(sections.size(), 11u);
    WriteSections(p, src, sections, p.Src);

    TPublishResult r;
    ASSERT_TRUE(p.Compile("long-compiled.docx", r)) << p.Lines.join("\n").toStdString();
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
    for (pugi::xml_node n : pkg->Xml(pkg->MainDocumentPart())->document_element().child("w:body").children("w:tbl"))
        tables += n ? 1 : 0;
    EXPECT_EQ(tables, 10);
    // nothing left behind beside the result
    EXPECT_EQ(QDir(p.Out).entryList({"*.docx"}, QDir::Files | QDir::Hidden).size(), 1);
}

TEST(CombinedWordDoc, NoOfficeStaysBehindAFinishedCompile)
{
    if (!TOfficeInstallation::IsInstalled())
        GTEST_SKIP() << "LibreOffice is not installed";
    // The run reports that it shuts its office down: once it has finished, none of ours runs.
    TOfficeInstance::ReleasePrivateInstance();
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
    EXPECT_TRUE(p.Lines.contains(QStringLiteral("0 Shutting down Microsoft Word instance...")))
        << p.Lines.join("\n").toStdString();
    EXPECT_TRUE(QuireTest::waitUntil([&] { return offices().isEmpty(); }, 10000)) << offices().join(u' ').toStdString();
}
