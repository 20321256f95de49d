// Exporting the metadata of a project of 50,000 documents (500 folders of 100) as CSV and as an
// Excel workbook. Targets: under 2 s for the CSV, under 5 s for the workbook, and a peak resident
// size under 200 MB (counter "peak_rss_mb"; the workbook streams its rows in constant memory).

#include "publish/exports/MetadataToCsvCompilerImpl.h"
#include "publish/exports/MetadataToExcelCompilerImpl.h"
#include "publish/framework/PublishHistoryDb.h"

#include "data/MetadataDbMgr.h"
#include "data/project/ProjectDbMgr.h"
#include "data/publish/SQLPublishProcess.h"

#include "foundation/QzThreadPool.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

constexpr int kFolders = 500;
constexpr int kPerFolder = 100;

struct TBigProject
{
    QTemporaryDir Dir;
    QString Prj = Dir.path() + "/Book";
    QString Out = Dir.path() + "/out";
    // As in the program: rows made on first read are written by the pool, in batches.
    std::unique_ptr<TQzThreadPool> Pool = MakePool();
    TMetadataDbMgr Meta{Pool.get()};
    TProjectDbMgr Projects{nullptr, &Meta};
    TPublishHistoryDbMgr History;
    TPublishContext Ctx;

    TBigProject()
    {
        for (int f = 0; f < kFolders; ++f) {
            const QString folder = Prj + QStringLiteral("/Writings/Part %1").arg(f + 1);
            QDir().mkpath(folder);
            for (int d = 0; d < kPerFolder; ++d) {
                QFile file(folder + QStringLiteral("/Scene %1.docx").arg(d + 1));
                if (file.open(QIODevice::WriteOnly))
                    file.write("x");
            }
        }
        QDir().mkpath(Out);
        Projects.GetProjectDb(Prj, true);
        Ctx.MetadataDbMgr = &Meta;
        Ctx.ProjectDbMgr = &Projects;
        Ctx.PublishHistoryDbMgr = &History;
        // A project that was opened before has a metadata row for each document; the first export
        // makes them here, outside the timing.
        TMetadataToCsvCompilerImpl warmUp;
        Run(warmUp, "warm-up.csv");
        Meta.WaitForQueuedWrites();
    }
    static std::unique_ptr<TQzThreadPool> MakePool()
    {
        auto pool = std::make_unique<TQzThreadPool>();
        pool->SetMaxThreadCount(4);
        pool->SetMinRunningThreadCount(4);
        return pool;
    }
    bool Run(IProjectCompiler& c, const QString& name)
    {
        // An old output would go to the user's trash: the benchmark clears its own first.
        QFile::remove(Out + u'/' + name);
        TSQLPublishProcess proc;
        proc.ProjectFolder = Prj;
        proc.Settings.SetLocalTargetFolder(Out);
        proc.Settings.SetLocalTargetFileName(name);
        TPublishResult result;
        return c.CompileProject(&proc, nullptr, nullptr, Out, Ctx, &result);
    }
};

TBigProject& BigProject()
{
    static int argc = 1;
    static char name[] = "bench_publish";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    Q_UNUSED(app);
    static auto* p = new TBigProject;
    return *p;
}

double PeakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

void BM_MetadataExportCsv(benchmark::State& state)
{
    TBigProject& p = BigProject();
    for (auto _ : state) {
        TMetadataToCsvCompilerImpl c;
        if (!p.Run(c, "meta.csv"))
            state.SkipWithError("the export failed");
    }
    state.counters["documents"] = kFolders * kPerFolder;
    state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_MetadataExportCsv)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_MetadataExportExcel(benchmark::State& state)
{
    TBigProject& p = BigProject();
    for (auto _ : state) {
        TMetadataToExcelCompilerImpl c;
        if (!p.Run(c, "meta.xlsx"))
            state.SkipWithError("the export failed");
    }
    state.counters["documents"] = kFolders * kPerFolder;
    state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_MetadataExportExcel)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
