// Converting documents to HTML: twenty documents through one reused private office instance, against
// one "soffice --convert-to" process per document (what a script would do).

#include "../BenchSize.h"
#include "office/OfficeInstallation.h"
#include "office/OfficeInstance.h"
#include "office/OfficeWordOps.h"
#include "office/QzMsWordUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>

namespace {

// Compares two ways of turning the same kind of .docx set into HTML. Each benchmark checks for the
// office, writes its own documents to a temporary folder and pays the first start before its timed
// loop. One then passes every file to the same TOfficeInstance, while the other starts a process
// and waits for it, file after file. Both report docs/s, so the two rates compare directly. The
// benchmarks rely on main for the application object and for letting the office go at the end.
const int kDocuments = BenchSize::Of(20, 1);

// Twenty small documents written by the native engine.
QStringList MakeDocuments(const QString& folder)
{
    QStringList paths;
    const IWordApplicationPtr native = TQzMsWordUtils::NativeApplication();
    for (int i = 0; i < kDocuments; ++i) {
        const IWordDocumentPtr doc = native->Documents()->Add();
        QString text;
        for (int p = 0; p < 30; ++p)
            text += QStringLiteral("Document %1, paragraph %2: the quick brown fox jumps over the lazy dog.\r")
                        .arg(i)
                        .arg(p);
        doc->Content()->SetText(text);
        TWordSaveAsArgs args;
        args.FileName = folder + QStringLiteral("/doc%1.docx").arg(i);
        args.FileFormat = WordSaveFormat::Docx;
        doc->SaveAs(args);
        doc->Close(false);
        paths << args.FileName;
    }
    return paths;
}

void BM_ReusedPrivateInstance(benchmark::State& state)
{
    // Checked before anything else, so that a machine without the office does not write the
    // documents for nothing.
    if (!TOfficeInstallation::IsInstalled()) {
        state.SkipWithError("LibreOffice is not installed");
        return;
    }
    QTemporaryDir dir;
    const QStringList docs = MakeDocuments(dir.path());
    auto office = std::make_shared<TOfficeInstance>();
    office->EnsureStarted(); // the start is paid once per program run, not per document
    for (auto _ : state) {
        for (const QString& doc : docs)
            if (!OfficeWordOps::ConvertFile(doc, doc + QStringLiteral(".html"), QStringLiteral(".html"), office, false,
                                            QString(), false))
                state.SkipWithError("conversion failed");
    }
    // kIsRate divides the value by the measured time, which is wall time here: 20 documents in 40
    // seconds show as 0.5.
    state.counters["docs/s"] =
        benchmark::Counter(double(kDocuments) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_OneConvertToProcessPerDocument(benchmark::State& state)
{
    if (!TOfficeInstallation::IsInstalled()) {
        state.SkipWithError("LibreOffice is not installed");
        return;
    }
    QTemporaryDir dir;
    const QStringList docs = MakeDocuments(dir.path());
    QDir().mkpath(dir.path() + QStringLiteral("/out"));
    // a profile of its own (warmed by a first call) so as not to meet the user's running office
    const QString profile = QStringLiteral("-env:UserInstallation=")
        + QUrl::fromLocalFile(dir.path() + QStringLiteral("/profile")).toString();
    const auto convert = [&](const QString& doc) {
        QProcess p;
        p.start(TOfficeInstallation::SofficePath(),
                {QStringLiteral("--headless"), QStringLiteral("--norestore"), profile, QStringLiteral("--convert-to"),
                 QStringLiteral("html"), QStringLiteral("--outdir"), dir.path() + QStringLiteral("/out"), doc});
        // Waits up to two minutes. A process that does not start or runs over the limit gives
        // false, and the exit code is read only once the process has finished.
        return p.waitForFinished(120000) && p.exitCode() == 0;
    };
    // Creating the profile is slow and would otherwise fall on the first timed document. The
    // result is ignored here, since an office that cannot convert shows up in the loop. The call
    // needs at least one document in the list.
    convert(docs.first());
    for (auto _ : state) {
        for (const QString& doc : docs)
            if (!convert(doc))
                state.SkipWithError("soffice --convert-to failed");
    }
    state.counters["docs/s"] =
        benchmark::Counter(double(kDocuments) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

// One iteration already converts the whole set, so a single one is enough.
BENCHMARK(BM_ReusedPrivateInstance)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneConvertToProcessPerDocument)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Done by hand before the return, while the application object still exists.
    TOfficeInstance::ReleasePrivateInstance();
    return 0;
}
