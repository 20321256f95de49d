// Speed of the native document engine, in wall time: a document's text and counts should take about
// a millisecond; small documents should go at 20,000 a second with their counts. Runs over documents
// the engine writes itself: 1,000 small ones, 20 chapters and one of about 500 pages.
//
// The documents are written by this program first, then it starts itself again on them (the folder
// in QUIRE_DOCENGINE_BENCH_CORPUS) and that fresh process does the timing: writing them leaves the
// allocator's memory mapped and warm, which the program reading a project's documents does not
// find. The timed process keeps freed memory as the program does (QzMemoryUse).
//
// A document that fails to read (the engine raises, or finds no text in a document whose body holds
// some) is counted ("failed") and named on standard error: it costs less than one read, and a run
// where documents fail measures less than it names. A document without text read as such is a read
// like any other.

#include "../BenchSize.h"
#include "docx/DocxPackage.h"
#include "docx/QzMsWordUtils.h"
#include "foundation/QzMemoryUse.h"
#include "foundation/QzSysUtils.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

extern char** environ;

using QzWordEngine::TQzMsWordUtils;

namespace {

/// A chapter: about 10,000 words in 300 paragraphs, with headings and some bold and italic runs.
void writeChapter(const QString& path)
{
    static const char* const words[] = {"the",    "harbour", "storm",  "quiet",   "sailors", "night",  "river", "boats",
                                        "garden", "letter",  "window", "morning", "shadow",  "bridge", "silver"};
    QByteArray body;
    body.reserve(1 << 20);
    int w = 0;
    for (int p = 0; p < 300; ++p) {
        if (p % 30 == 0) {
            body += R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>Part )"
                + QByteArray::number(p / 30 + 1) + "</w:t></w:r></w:p>";
            continue;
        }
        body += "<w:p>";
        for (int r = 0; r < 4; ++r) {
            const char* props = r == 1 ? "<w:rPr><w:b/></w:rPr>" : r == 2 ? "<w:rPr><w:i/></w:rPr>" : "";
            QByteArray text;
            for (int k = 0; k < 9; ++k)
                text += QByteArray(words[w++ % 15]) + ' ';
            body += QByteArray("<w:r>") + props + R"(<w:t xml:space="preserve">)" + text + "</w:t></w:r>";
        }
        body += "</w:p>";
    }
    const std::unique_ptr<TDocxPackage> pkg = TDocxPackage::CreateBlank();
    const QString main = pkg->MainDocumentPart();
    pugi::xml_document* x = pkg->Xml(main);
    QByteArray xml = XmlToBytes(*x);
    xml.replace("<w:body>", "<w:body>" + body);
    pkg->SetPartXml(main, xml);
    pkg->SaveToFile(path);
}

constexpr const char* cCorpusVar = "QUIRE_DOCENGINE_BENCH_CORPUS";

/// The documents' names in the corpus folder.
struct TCorpusFiles
{
    QStringList Small;
    QString Large;
    QStringList Chapters;

    explicit TCorpusFiles(const QString& dir)
    {
        for (int i = 0, n = BenchSize::Of(1000, 3); i < n; ++i)
            Small << dir + QStringLiteral("/scene-%1.docx").arg(i);
        Large = dir + QStringLiteral("/book.docx");
        for (int i = 0, n = BenchSize::Of(20, 2); i < n; ++i)
            Chapters << dir + QStringLiteral("/chapter-%1.docx").arg(i);
    }
};

/// Writes the corpus into `dir`.
void writeCorpus(const QString& dir)
{
    const TCorpusFiles files(dir);
    const QString sentence = QStringLiteral("The quick brown fox jumps over the lazy dog near the river bank. ");
    const IWordApplicationPtr app = TQzMsWordUtils::NativeApplication();
    auto write = [&](const QString& path, const QString& text) {
        const IWordDocumentPtr doc = app->Documents()->Add();
        TQzMsWordUtils::SetDocumentContentAsPlainText(doc, text);
        TWordSaveAsArgs args;
        args.FileName = path;
        doc->SaveAs(args);
        doc->Close(false);
    };
    // A small document: a scene of a few paragraphs (about 400 words).
    QString small;
    for (int p = 0; p < 8; ++p)
        small += sentence.repeated(4) + QLatin1Char('\r');
    for (int i = 0; i < files.Small.size(); ++i)
        write(files.Small[i], QStringLiteral("Scene %1\r").arg(i) + small);
    // About 500 pages of 500 words: 5,000 paragraphs of 48 words.
    QString large;
    large.reserve(1 << 21);
    for (int p = 0, n = BenchSize::Of(5000, 50); p < n; ++p)
        large += sentence.repeated(4) + QLatin1Char('\r');
    write(files.Large, large);
    for (const QString& chapter : files.Chapters)
        writeChapter(chapter);
}

const TCorpusFiles& corpus()
{
    static const TCorpusFiles c(QString::fromLocal8Bit(std::getenv(cCorpusVar)));
    return c;
}

long minorFaults()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

/// True when the main part of the document at `path` holds a text run with more than white space
/// (read from its XML, apart from the engine's reading of it).
bool BodyHoldsText(const QString& path)
{
    const std::unique_ptr<TDocxPackage> pkg = TDocxPackage::OpenForReading(path);
    pugi::xml_document* xml = pkg ? pkg->Xml(pkg->MainDocumentPart()) : nullptr;
    if (!xml)
        return false;
    struct TFinder : pugi::xml_tree_walker
    {
        bool Found = false;
        bool for_each(pugi::xml_node& node) override
        {
            if (std::strcmp(node.name(), "w:t") == 0 && !QString::fromUtf8(node.text().get()).trimmed().isEmpty())
                Found = true;
            return !Found;
        }
    } finder;
    xml->traverse(finder);
    return finder.Found;
}

/// The documents of a run that failed to read: counted per read, each named once.
class TFailures
{
public:
    /// Runs `read` on the document; false (counted, and the document named) when it raised or gave
    /// no text from a document whose body holds some. A document without text, read as such, is
    /// a success.
    template <class Read>
    bool Check(const QString& path, Read&& read)
    {
        QString why;
        try {
            if (read())
                return true;
            if (!BodyHoldsText(path))
                return true;
            why = QStringLiteral("no text, though its body holds some");
        } catch (const std::exception& e) {
            why = QString::fromUtf8(e.what());
        } catch (...) {
            why = QStringLiteral("unknown error");
        }
        ++FFailed;
        if (FNamed.insert(path).second)
            std::fprintf(stderr, "not read: %s: %s\n", qPrintable(path), qPrintable(why));
        return false;
    }
    /// The counter "failed" (reads that failed); the run is an error when none succeeded.
    void Report(benchmark::State& state) const
    {
        state.counters["failed"] = double(FFailed);
        if (state.iterations() > 0 && FFailed >= state.iterations())
            state.SkipWithError("no document could be read");
    }

private:
    long FFailed = 0;
    std::set<QString> FNamed;
};

/// Page faults per document of the run ("faults/doc"): what memory handed back and taken again costs.
void countFaults(benchmark::State& state, long before)
{
    if (state.iterations() > 0)
        state.counters["faults/doc"] = double(minorFaults() - before) / double(state.iterations());
}

IWordDocumentPtr open(const QString& path)
{
    TWordOpenArgs args;
    args.FileName = path;
    args.ReadOnly = true;
    return TQzMsWordUtils::NativeApplication()->Documents()->Open(args);
}

/// Plain text of each document of the list in turn, straight from the file.
void runText(benchmark::State& state, const QStringList& docs)
{
    qsizetype i = 0;
    TFailures failures;
    const long faults = minorFaults();
    for (auto _ : state) {
        failures.Check(docs[i], [&] {
            const QString text = TQzMsWordUtils::ExtractPlainTextFromWordFile(docs[i]);
            benchmark::DoNotOptimize(text);
            return !text.trimmed().isEmpty();
        });
        i = (i + 1) % docs.size();
    }
    countFaults(state, faults);
    failures.Report(state);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items/s = documents per second");
}

/// Each document of the list in turn opened, its text and counts taken, and closed.
void runTextAndCounts(benchmark::State& state, const QStringList& docs)
{
    qsizetype i = 0;
    TFailures failures;
    const long faults = minorFaults();
    for (auto _ : state) {
        failures.Check(docs[i], [&] {
            const IWordDocumentPtr doc = open(docs[i]);
            const QString text = TQzMsWordUtils::GetDocumentContentAsPlainText(doc, false);
            benchmark::DoNotOptimize(text);
            benchmark::DoNotOptimize(TQzMsWordUtils::GetWordCount(doc));
            benchmark::DoNotOptimize(TQzMsWordUtils::GetCharCount(doc, true));
            benchmark::DoNotOptimize(TQzMsWordUtils::GetPageCount(doc));
            doc->Close(false);
            return !text.trimmed().isEmpty();
        });
        i = (i + 1) % docs.size();
    }
    countFaults(state, faults);
    failures.Report(state);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items/s = documents per second");
}

void BM_SmallDocs_Text(benchmark::State& state)
{
    runText(state, corpus().Small);
}
BENCHMARK(BM_SmallDocs_Text)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SmallDocs_TextAndCounts(benchmark::State& state)
{
    runTextAndCounts(state, corpus().Small);
}
BENCHMARK(BM_SmallDocs_TextAndCounts)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// A chapter-sized document, text plus counts, one thread (target: 500 documents a second).
void BM_ChapterDocs_TextAndCounts(benchmark::State& state)
{
    runTextAndCounts(state, corpus().Chapters);
}
BENCHMARK(BM_ChapterDocs_TextAndCounts)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ChapterDocs_Text(benchmark::State& state)
{
    runText(state, corpus().Chapters);
}
BENCHMARK(BM_ChapterDocs_Text)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_500Pages_Text(benchmark::State& state)
{
    const QString& doc = corpus().Large;
    TFailures failures;
    const long faults = minorFaults();
    for (auto _ : state) {
        failures.Check(doc, [&] {
            const QString text = TQzMsWordUtils::ExtractPlainTextFromWordFile(doc);
            benchmark::DoNotOptimize(text);
            return !text.trimmed().isEmpty();
        });
    }
    countFaults(state, faults);
    failures.Report(state);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_500Pages_Text)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_500Pages_TextAndCounts(benchmark::State& state)
{
    const QString& path = corpus().Large;
    TFailures failures;
    for (auto _ : state) {
        failures.Check(path, [&] {
            const IWordDocumentPtr doc = open(path);
            const auto words = TQzMsWordUtils::GetWordCount(doc);
            benchmark::DoNotOptimize(words);
            benchmark::DoNotOptimize(TQzMsWordUtils::GetCharCount(doc, false));
            benchmark::DoNotOptimize(TQzMsWordUtils::GetCharCount(doc, true));
            doc->Close(false);
            return words > 0;
        });
    }
    failures.Report(state);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_500Pages_TextAndCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

/// A project's styles applied to a document whose styles relationship has a target of a million
/// characters (the part missing): 100 styles copied in, then the document closed unsaved. Each
/// change asks for the styles part, so this stays in milliseconds only while the answer is kept
/// and the over-long target is left alone (it took most of a minute).
void BM_CopyStylesIntoAHugeRelationshipTarget(benchmark::State& state)
{
    static QTemporaryDir dir;
    static const QString doc = dir.filePath(QStringLiteral("huge-target.docx"));
    static const QString tpl = dir.filePath(QStringLiteral("styles.dotx"));
    static const bool written = [] {
        std::unique_ptr<TDocxPackage> pkg = TDocxPackage::CreateBlank();
        pkg->SetPartXml(QStringLiteral("word/_rels/document.xml.rels"),
                        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
                        R"(relationships/styles" Target=")"
                            + QByteArray(1'000'000, 's') + R"("/></Relationships>)");
        pkg->SaveToFile(doc);
        std::unique_ptr<TDocxPackage> styles = TDocxPackage::CreateBlank();
        const QString part = styles->RelatedPart(styles->MainDocumentPart(), QStringLiteral("styles"));
        pugi::xml_node root = styles->Xml(part)->document_element();
        for (int i = 0; i < 100; ++i) {
            pugi::xml_node s = root.append_child("w:style");
            s.append_attribute("w:type") = "paragraph";
            s.append_attribute("w:customStyle") = "1";
            s.append_attribute("w:styleId") = ("Style" + std::to_string(i)).c_str();
            s.append_child("w:name").append_attribute("w:val") = ("Style " + std::to_string(i)).c_str();
            s.append_child("w:basedOn").append_attribute("w:val") = "Normal";
        }
        styles->MarkDirty(part);
        styles->SaveToFile(tpl);
        return true;
    }();
    benchmark::DoNotOptimize(written);
    TFailures failures;
    for (auto _ : state) {
        failures.Check(doc, [&] {
            const IWordDocumentPtr d = open(doc);
            d->CopyStylesFromTemplate(tpl);
            d->Close(false);
            return true;
        });
    }
    failures.Report(state);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items/s = documents per second");
}
BENCHMARK(BM_CopyStylesIntoAHugeRelationshipTarget)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Writes the corpus into a temporary folder and runs this program again on it with the same
/// arguments; its exit code.
int runOnFreshCorpus(char** argv)
{
    QTemporaryDir dir;
    writeCorpus(dir.path());
    const QByteArray setting = QByteArray(cCorpusVar) + '=' + dir.path().toLocal8Bit();
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    env.push_back(const_cast<char*>(setting.constData()));
    env.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, env.data()) != 0) {
        std::perror("cannot start the benchmark's timed process");
        return 1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QzSysUtils::PinLocalTimeZone();         // as the program's main does first
    QzMemoryUse::KeepFreedMemoryForReuse(); // as the program does
    if (!std::getenv(cCorpusVar))
        return runOnFreshCorpus(argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
