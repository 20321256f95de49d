// Splitting a long document at its headings: a 100,000-word document with 200 headings should be cut
// into its 200 documents in under 5 seconds (reading it, the outline, and writing every slice).

#include "../BenchSize.h"
#include "docx/DocxPackage.h"
#include "docx/DocxSplit.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Writes one synthetic .docx before the timing starts, then in each iteration opens it afresh,
// reads its outline and walks the section tree, saving a slice for each node. The generator and
// the final check share cHeadings, so the number of slices written must equal the number of
// headings put in. What the slices contain is not checked.
const char* const kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

const int cHeadings = BenchSize::Of(200, 5);

/// 200 headings (levels 1 and 2 alternating in groups), each followed by 500 words in 10 paragraphs.
QString WriteLongDocument(const QString& path)
{
    static const char* const words[] = {"the",   "harbour", "storm", "quiet",  "sailors",
                                        "night", "river",   "boats", "garden", "letter"};
    QByteArray body;
    // The words come to about 640,000 bytes (64 for each run of ten), so 8 MiB spares the appends
    // from reallocating.
    body.reserve(8 << 20);
    int w = 0;
    for (int h = 0; h < cHeadings; ++h) {
        // Headings 0, 5, 10 and so on get level 1 and the four after each get level 2: 40 and 160
        // out of 200. The outlineLvl value counts from zero, so level 1 is written as 0.
        const int level = h % 5 == 0 ? 1 : 2;
        body += "<w:p><w:pPr><w:outlineLvl w:val=\"" + QByteArray::number(level - 1) + "\"/></w:pPr><w:r><w:t>Heading "
            + QByteArray::number(h) + "</w:t></w:r></w:p>";
        for (int p = 0; p < 10; ++p) {
            QByteArray text;
            for (int k = 0; k < 50; ++k)
                text += QByteArray(words[w++ % 10]) + ' ';
            body += R"(<w:p><w:r><w:t xml:space="preserve">)" + text + "</w:t></w:r></w:p>";
        }
    }
    auto pkg = TDocxPackage::CreateBlank();
    pkg->SetPartXml(pkg->MainDocumentPart(),
                    QByteArray("<w:document xmlns:w=\"") + kW + "\"><w:body>" + body
                        + "<w:sectPr/></w:body></w:document>");
    pkg->SaveToFile(path);
    return path;
}

void BM_Split100kWords200Headings(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString src = WriteLongDocument(dir.filePath(QStringLiteral("long.docx")));
    int n = 0;
    for (auto _ : state) {
        // Opened inside the loop so that reading the package counts towards the time.
        DocxSplit::TDocxSplitSource s(src);
        int written = 0;
        // A std::function rather than auto, because the lambda has to call itself by name for the
        // child sections.
        std::function<void(const std::vector<DocxSplit::TOutlineSection>&)> write =
            [&](const std::vector<DocxSplit::TOutlineSection>& sections) {
                for (const auto& sec : sections) {
                    // A parent is written before its children. The counter serves both the file
                    // name and the final check: the third slice of the first iteration is
                    // out0-2.docx.
                    s.WriteSlice(sec.Start, sec.End,
                                 dir.filePath(QStringLiteral("out%1-%2.docx").arg(n).arg(written++)));
                    write(sec.Children);
                }
            };
        write(DocxSplit::ParseOutline(s.Blocks(), DocxSplit::SkipBlankBlocks(s.Blocks(), 0),
                                      DocxSplit::OutmostOutlineLevel(s.Blocks())));
        if (written != cHeadings)
            state.SkipWithError("not one slice per heading");
        ++n;
    }
}
BENCHMARK(BM_Split100kWords200Headings)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(BenchSize::Iters(2));

} // namespace
