// Speed of the native document engine, in wall time: a document's text and counts should take about
// a millisecond; small documents should go at 20,000 a second with their counts. Runs over documents
// the engine writes itself: 1,000 small ones, 20 chapters and one of about 500 pages.

#include "docx/DocxPackage.h"
#include "docx/QzMsWordUtils.h"
#include "foundation/QzSysUtils.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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

struct TCorpus
{
    QTemporaryDir Dir;
    QStringList Small;
    QString Large;
    QStringList Chapters;

    TCorpus()
    {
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
        for (int i = 0; i < 1000; ++i) {
            Small << Dir.filePath(QStringLiteral("scene-%1.docx").arg(i));
            write(Small.last(), QStringLiteral("Scene %1\r").arg(i) + small);
        }
        // About 500 pages of 500 words: 5,000 paragraphs of 48 words.
        QString large;
        large.reserve(1 << 21);
        for (int p = 0; p < 5000; ++p)
            large += sentence.repeated(4) + QLatin1Char('\r');
        Large = Dir.filePath(QStringLiteral("book.docx"));
        write(Large, large);
        for (int i = 0; i < 20; ++i) {
            Chapters << Dir.filePath(QStringLiteral("chapter-%1.docx").arg(i));
            writeChapter(Chapters.last());
        }
    }
};

TCorpus& corpus()
{
    static TCorpus c;
    return c;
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
    for (auto _ : state) {
        benchmark::DoNotOptimize(TQzMsWordUtils::ExtractPlainTextFromWordFile(docs[i]));
        i = (i + 1) % docs.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items/s = documents per second");
}

/// Each document of the list in turn opened, its text and counts taken, and closed.
void runTextAndCounts(benchmark::State& state, const QStringList& docs)
{
    qsizetype i = 0;
    for (auto _ : state) {
        const IWordDocumentPtr doc = open(docs[i]);
        benchmark::DoNotOptimize(TQzMsWordUtils::GetDocumentContentAsPlainText(doc, false));
        benchmark::DoNotOptimize(TQzMsWordUtils::GetWordCount(doc));
        benchmark::DoNotOptimize(TQzMsWordUtils::GetCharCount(doc, true));
        benchmark::DoNotOptimize(TQzMsWordUtils::GetPageCount(doc));
        doc->Close(false);
        i = (i + 1) % docs.size();
    }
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
    for (auto _ : state)
        benchmark::DoNotOptimize(TQzMsWordUtils::ExtractPlainTextFromWordFile(doc));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_500Pages_Text)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_500Pages_TextAndCounts(benchmark::State& state)
{
    const QString& path = corpus().Large;
    for (auto _ : state) {
        const IWordDocumentPtr doc = open(path);
        benchmark::DoNotOptimize(TQzMsWordUtils::GetWordCount(doc));
        benchmark::DoNotOptimize(TQzMsWordUtils::GetCharCount(doc, false));
        benchmark::DoNotOptimize(TQzMsWordUtils::GetCharCount(doc, true));
        doc->Close(false);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_500Pages_TextAndCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QzSysUtils::PinLocalTimeZone(); // as the program's main does first
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
