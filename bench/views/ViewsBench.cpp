// The text editor and the PDF viewer on large files. Targets: a 10 MB plain-text file opens in
// under 300 ms; a keystroke in the find box (its first match from the top and the matches of the
// visible lines painted) takes under 16 ms; the first page of a 500-page PDF shows in under 300 ms.
#include "../BenchSize.h"
#include "views/PdfViewer.h"
#include "views/TextEditor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Fixture
{
    QTemporaryDir dir;
    QString text10mb;
    QString pdf500;
    std::unique_ptr<TfrmTextEditor> editor;

    Fixture()
    {
        // Prose-like lines, a little over 10 MB, with the searched word once every few lines.
        text10mb = dir.filePath(QStringLiteral("big.txt"));
        QFile f(text10mb);
        f.open(QIODevice::WriteOnly);
        QByteArray chunk;
        const int bytes = BenchSize::Of(10 * 1024 * 1024, 64 * 1024);
        for (int i = 0; chunk.size() < bytes; ++i) {
            chunk += "Line ";
            chunk += QByteArray::number(i);
            chunk += (i % 7 == 0) ? " the lighthouse keeper wrote about winter storms and the long nights\n"
                                  : " the quick brown fox jumps over the lazy dog near the old stone bridge\n";
        }
        f.write(chunk);
        f.close();

        pdf500 = dir.filePath(QStringLiteral("big.pdf"));
        QPdfWriter w(pdf500);
        w.setResolution(72);
        QPainter p(&w);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12);
        p.setFont(font);
        for (int i = 0, pages = BenchSize::Of(500, 3); i < pages; ++i) {
            if (i > 0)
                w.newPage();
            for (int l = 0; l < 40; ++l)
                p.drawText(QPointF(60, 60 + l * 16),
                           QStringLiteral("Page %1 line %2: the quick brown fox jumps").arg(i).arg(l));
        }
        p.end();

        editor.reset(TfrmBase::CreateForm<TfrmTextEditor>(static_cast<QObject*>(nullptr), nullptr,
                                                          std::shared_ptr<IMainTabs>(), nullptr, nullptr));
        editor->resize(1000, 700);
        editor->show();
    }
};

std::unique_ptr<Fixture> gFixture;
Fixture& fixture()
{
    if (!gFixture)
        gFixture = std::make_unique<Fixture>();
    return *gFixture;
}

void BM_OpenTenMegabyteText(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        f.editor->OpenFile(f.text10mb, QString(), false, false, QString(), TFileViewMode::fvmDocContent);
        f.editor->repaint();
    }
}
BENCHMARK(BM_OpenTenMegabyteText)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(5));

void BM_FindKeystrokeTenMegabytes(benchmark::State& state)
{
    Fixture& f = fixture();
    f.editor->OpenFile(f.text10mb, QString(), false, false, QString(), TFileViewMode::fvmDocContent);
    auto* box = TfrmQzSynEditMiniSearchDialog::Instance();
    box->SetSynEditor(f.editor->memEditor);
    const QString word = QStringLiteral("winter");
    int i = 0;
    for (auto _ : state) {
        // One keystroke: the text grows by a letter (or starts over).
        const int n = 1 + i++ % word.size();
        QSignalBlocker block(box->edtSearch);
        box->edtSearch->setText(word.left(n));
        box->ApplySearchText();
        // The keystroke is done when the matches are on screen: the search only schedules the
        // repaint, which highlights the visible lines; paint it now, synchronously.
        f.editor->memEditor->viewport()->repaint();
    }
}
BENCHMARK(BM_FindKeystrokeTenMegabytes)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(30))->UseRealTime();

void BM_PdfFirstPageOf500(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        TQzPdfView view;
        view.resize(900, 700);
        view.LoadFromFile(f.pdf500);
        benchmark::DoNotOptimize(view.RenderPage(0));
    }
}
BENCHMARK(BM_PdfFirstPageOf500)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(5));

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gFixture.reset();
    return 0;
}
