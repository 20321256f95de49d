// Combining 200 chapter documents (100,000 words, a heading and 500 words each) into one Word document
// through the private office, as the combined-document publishing does. Target: under 2 minutes. The
// office is started within the timing, as on a first run. It needs LibreOffice and a display (or
// xvfb-run); without the office the benchmark is skipped.

#include "../BenchSize.h"
#include "data/MetadataDbMgr.h"
#include "OfficeBenchApp.h"
#include "data/project/ProjectDbMgr.h"
#include "data/publish/SQLPublishProcess.h"
#include "docx/DocxPackage.h"
#include "docx/DocxText.h"
#include "office/OfficeInstallation.h"
#include "office/OfficeInstance.h"
#include "publish/SingleWordDocCompilerImpl.h"
#include "publish/framework/PublishHistoryDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Builds a book project on disk, opens it through the same managers the compiler works with, and
// times one CompileProject call that joins the chapters. Order matters in the set-up: the
// environment variables come first, then the chapter files, then the project database. After the
// loop the finished document is read back and its words are counted, so a combination that lost
// text can be seen in the counters.
const char* const kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const int kChapters = BenchSize::Of(200, 3);

/// One chapter: a level-1 heading and 10 paragraphs of 50 words.
void WriteChapter(const QString& path, int chapter)
{
    static const char* const words[] = {"the",   "harbour", "storm", "quiet",  "sailors",
                                        "night", "river",   "boats", "garden", "letter"};
    QByteArray body = R"(<w:p><w:pPr><w:outlineLvl w:val="0"/></w:pPr><w:r><w:t>Chapter )" + QByteArray::number(chapter)
        + "</w:t></w:r></w:p>";
    for (int p = 0; p < 10; ++p) {
        // The starting word shifts with chapter and paragraph, so neighbours differ: chapter 1
        // opens its first paragraph with "harbour" and its second with "storm".
        QByteArray text;
        for (int k = 0; k < 50; ++k)
            text += QByteArray(words[(chapter + p + k) % 10]) + ' ';
        body += R"(<w:p><w:r><w:t xml:space="preserve">)" + text + "</w:t></w:r></w:p>";
    }
    auto pkg = TDocxPackage::CreateBlank();
    pkg->SetPartXml(pkg->MainDocumentPart(),
                    QByteArray("<w:document xmlns:w=\"") + kW + "\"><w:body>" + body
                        + "<w:sectPr/></w:body></w:document>");
    pkg->SaveToFile(path);
}

// The order of the fields matters. Prj and Out are built from Dir, and Projects takes the address
// of Meta, so each must follow what it uses. Destruction runs the other way round, which removes
// the temporary folder only after the managers are gone.
struct TChapterProject
{
    QTemporaryDir Dir;
    QString Prj = Dir.path() + "/Book";
    QString Out = Dir.path() + "/out";
    TMetadataDbMgr Meta{nullptr};
    TProjectDbMgr Projects{nullptr, &Meta};
    TPublishHistoryDbMgr History;
    TPublishContext Ctx;

    TChapterProject()
    {
        // The office's profile and the databases' settings stay in the benchmark's own folders.
        for (const char* d : {"data", "config", "cache", "state"}) {
            // For "data" this makes the folder xdg/data and points XDG_DATA_HOME at it. The
            // variables hold for the whole process and for child processes started later, so they
            // must be set before the database is opened and the office starts.
            const QString f = Dir.path() + "/xdg/" + QLatin1String(d);
            QDir().mkpath(f);
            qputenv((QByteArray("XDG_") + QByteArray(d).toUpper() + "_HOME").constData(), f.toLocal8Bit());
        }
        const QString src = Prj + "/Writings";
        QDir().mkpath(src);
        QDir().mkpath(Out);
        // Zero-padded to three digits so that sorting by name keeps the chapter order; unpadded,
        // "Chapter 10" would sort before "Chapter 2".
        for (int c = 1; c <= kChapters; ++c)
            WriteChapter(src + QStringLiteral("/Chapter %1.docx").arg(c, 3, 10, QLatin1Char('0')), c);
        Projects.GetProjectDb(Prj, true);
        // The context points into this object, so it is of use only while the object lives.
        Ctx.MetadataDbMgr = &Meta;
        Ctx.ProjectDbMgr = &Projects;
        Ctx.PublishHistoryDbMgr = &History;
    }
};

// Counts the runs of text between separators. Control characters separate words as well as white
// space does, so two words with only a control character between them count as two. Separators at
// either end add nothing.
qsizetype WordCount(const QString& path)
{
    static const QRegularExpression sep(QStringLiteral("[\\s\\x00-\\x1f]+"));
    auto pkg = TDocxPackage::Load(path);
    return DocxText::StoryText(pkg->Xml(pkg->MainDocumentPart())->document_element().child("w:body"))
        .split(sep, Qt::SkipEmptyParts)
        .size();
}

void BM_Combine200Chapters(benchmark::State& state)
{
    if (!PublishBench::StartAppWithOffice(state))
        return;
    TChapterProject p;
    int run = 0;
    // Declared outside the loop because the counters read it afterwards; each run starts from a
    // fresh value.
    TPublishResult result;
    for (auto _ : state) {
        TSingleWordDocCompilerImpl c;
        TSQLPublishProcess proc;
        proc.ProjectFolder = p.Prj;
        proc.Settings.SetLocalTargetFolder(p.Out);
        proc.Settings.SetLocalTargetFileName(QStringLiteral("book%1.docx").arg(run++));
        result = TPublishResult();
        if (!c.CompileProject(&proc, nullptr, nullptr, p.Out, p.Ctx, &result))
            state.SkipWithError("the combination failed");
    }
    state.counters["documents"] = double(result.FCompiledFileCount);
    // Reads the first run's output. The chapters alone give 502 words each with their two-word
    // headings, so 200 of them hold 100,400.
    state.counters["words"] = double(WordCount(p.Out + QStringLiteral("/book0.docx")));
    // The project's folders, the office profile among them, are removed when p goes out of scope,
    // so the office is let go before that.
    TOfficeInstance::ReleasePrivateInstance();
}
BENCHMARK(BM_Combine200Chapters)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
