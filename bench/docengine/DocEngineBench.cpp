// Speed of the native document engine: a document's text and counts should take about a
// millisecond. Runs over documents the engine writes itself: 1,000 small ones and one of about
// 500 pages.

#include "word/engine/QzMsWordUtils.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using QzWordEngine::TQzMsWordUtils;

namespace {

// Owns the temporary folder and the paths of the documents written into it. QTemporaryDir deletes
// its folder when destroyed, so the paths are usable only while this object lives.
struct TCorpus
{
    QTemporaryDir Dir;
    QStringList Small;
    QString Large;

    TCorpus()
    {
        const QString sentence = QStringLiteral("The quick brown fox jumps over the lazy dog near the river bank. ");
        const IWordApplicationPtr app = TQzMsWordUtils::NativeApplication();
        // Writes one document from plain text and closes it before the next is made, so the
        // thousand small ones are not held open together.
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
            // The leading "Scene 0" to "Scene 999" paragraph gives each file its own text; the
            // eight paragraphs after it are the same in all of them.
            write(Small.last(), QStringLiteral("Scene %1\r").arg(i) + small);
        }
        // About 500 pages of 500 words: 5,000 paragraphs of 48 words.
        QString large;
        // Each paragraph is 4 x 65 characters plus the carriage return, 261 in all, so 5,000 of
        // them take 1,305,000 and fit in the 2,097,152 reserved without the string growing.
        large.reserve(1 << 21);
        for (int p = 0; p < 5000; ++p)
            large += sentence.repeated(4) + QLatin1Char('\r');
        Large = Dir.filePath(QStringLiteral("book.docx"));
        write(Large, large);
    }
};

// Builds the corpus on the first call and keeps it until the program exits. The benchmarks call
// this ahead of their timing loops, so writing the files is not measured.
TCorpus& corpus()
{
    static TCorpus c;
    return c;
}

// Opens for reading only; the caller has to close the document.
IWordDocumentPtr open(const QString& path)
{
    TWordOpenArgs args;
    args.FileName = path;
    args.ReadOnly = true;
    return TQzMsWordUtils::NativeApplication()->Documents()->Open(args);
}

void BM_SmallDocs_Text(benchmark::State& state)
{
    const QStringList& docs = corpus().Small;
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TQzMsWordUtils::ExtractPlainTextFromWordFile(docs[i]));
        // Steps through the files and wraps from 999 back to 0, since the library may run more
        // iterations than there are documents.
        i = (i + 1) % docs.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items/s = documents per second");
}
BENCHMARK(BM_SmallDocs_Text)->Unit(benchmark::kMicrosecond);

// Opening and closing are inside the loop, so an item's time covers the whole visit to a document,
// with one open serving the text and all counts.
void BM_SmallDocs_TextAndCounts(benchmark::State& state)
{
    const QStringList& docs = corpus().Small;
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
BENCHMARK(BM_SmallDocs_TextAndCounts)->Unit(benchmark::kMicrosecond);

// Reads the same file in each iteration, so one item is one full extraction of the large document.
void BM_500Pages_Text(benchmark::State& state)
{
    const QString& doc = corpus().Large;
    for (auto _ : state)
        benchmark::DoNotOptimize(TQzMsWordUtils::ExtractPlainTextFromWordFile(doc));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_500Pages_Text)->Unit(benchmark::kMillisecond);

void BM_500Pages_TextAndCounts(benchmark::State& state)
{
    const QString& path = corpus().Large;
    for (auto _ : state) {
        // One open serves the three counts below, and its cost is part of the measured time.
        const IWordDocumentPtr doc = open(path);
        benchmark::DoNotOptimize(TQzMsWordUtils::GetWordCount(doc));
        benchmark::DoNotOptimize(TQzMsWordUtils::GetCharCount(doc, false));
        benchmark::DoNotOptimize(TQzMsWordUtils::GetCharCount(doc, true));
        doc->Close(false);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_500Pages_TextAndCounts)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
