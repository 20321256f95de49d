// Exporting the metadata of a project of 50,000 documents (500 folders of 100) as CSV and as an
// Excel workbook. Targets: under 2 s for the CSV, under 5 s for the workbook, and a peak resident
// size under 200 MB (counter "peak_rss_mb"; the workbook streams its rows in constant memory).
// The peak is the export's alone: after the timed runs one more export runs in a child process
// (this program started again with --metadata-export-child), which opens the project as the
// program does and reports its own high-water mark ("peak_rss_mb") and its resident size before the
// export began ("start_rss_mb"). The benchmark's own process holds the project's set-up, which would
// otherwise count.

#include "../BenchSize.h"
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
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int kFolders = BenchSize::Of(500, 2);
const int kPerFolder = BenchSize::Of(100, 5);

// The managers an export runs with, as the program holds them.
struct TExportContext
{
    // As in the program: rows made on first read are written by the pool, in batches.
    std::unique_ptr<TQzThreadPool> Pool = MakePool();
    TMetadataDbMgr Meta{Pool.get()};
    TProjectDbMgr Projects{nullptr, &Meta};
    TPublishHistoryDbMgr History;
    TPublishContext Ctx;
    QString Prj;
    QString Out;

    TExportContext(QString prj, QString out) : Prj(std::move(prj)), Out(std::move(out))
    {
        QDir().mkpath(Out);
        Projects.GetProjectDb(Prj, true);
        Ctx.MetadataDbMgr = &Meta;
        Ctx.ProjectDbMgr = &Projects;
        Ctx.PublishHistoryDbMgr = &History;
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

bool RunExport(TExportContext& c, bool excel)
{
    if (excel) {
        TMetadataToExcelCompilerImpl x;
        return c.Run(x, QStringLiteral("meta.xlsx"));
    }
    TMetadataToCsvCompilerImpl x;
    return c.Run(x, QStringLiteral("meta.csv"));
}

QString MakeProjectFolder(const QString& root)
{
    const QString prj = root + QStringLiteral("/Book");
    for (int f = 0; f < kFolders; ++f) {
        const QString folder = prj + QStringLiteral("/Writings/Part %1").arg(f + 1);
        QDir().mkpath(folder);
        for (int d = 0; d < kPerFolder; ++d) {
            QFile file(folder + QStringLiteral("/Scene %1.docx").arg(d + 1));
            if (file.open(QIODevice::WriteOnly))
                file.write("x");
        }
    }
    return prj;
}

struct TBigProject
{
    QTemporaryDir Dir;
    TExportContext Export{MakeProjectFolder(Dir.path()), Dir.path() + QStringLiteral("/out")};

    TBigProject()
    {
        // A project that was opened before has a metadata row for each document; the first export
        // makes them here, outside the timing.
        TMetadataToCsvCompilerImpl warmUp;
        Export.Run(warmUp, QStringLiteral("warm-up.csv"));
        Export.Meta.WaitForQueuedWrites();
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

// One line of /proc/self/status in megabytes ("VmHWM", "VmRSS"); -1 when missing.
double StatusMb(const QByteArray& key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Runs one export in a child process; its resident size before the export and its peak, in MB.
bool MeasureExportInChild(benchmark::State& state, bool excel)
{
    TBigProject& p = BigProject();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--metadata-export-child"), excel ? QStringLiteral("xlsx") : QStringLiteral("csv"),
                 p.Export.Prj, p.Export.Out});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        state.SkipWithError("the export in the child process failed");
        return false;
    }
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 2) {
        state.SkipWithError("the child process reported no memory figures");
        return false;
    }
    state.counters["start_rss_mb"] = figures[0].toDouble();
    state.counters["peak_rss_mb"] = figures[1].toDouble();
    return true;
}

} // namespace

// The child: opens the project as the program would, runs one export and prints its resident size
// before the export and its high-water mark after it, in MB.
int RunMetadataExportChild(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    QCoreApplication app(argc, argv);
    const bool excel = QString::fromLocal8Bit(argv[2]) == QLatin1String("xlsx");
    TExportContext c(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    const double before = StatusMb("VmRSS");
    if (!RunExport(c, excel))
        return 1;
    const double peak = StatusMb("VmHWM");
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    out.write(QByteArray::number(before, 'f', 1) + ' ' + QByteArray::number(peak, 'f', 1) + '\n');
    return 0;
}

namespace {

void BM_MetadataExportCsv(benchmark::State& state)
{
    TBigProject& p = BigProject();
    for (auto _ : state) {
        if (!RunExport(p.Export, false))
            state.SkipWithError("the export failed");
    }
    state.counters["documents"] = kFolders * kPerFolder;
    MeasureExportInChild(state, false);
}
BENCHMARK(BM_MetadataExportCsv)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(2))->UseRealTime();

void BM_MetadataExportExcel(benchmark::State& state)
{
    TBigProject& p = BigProject();
    for (auto _ : state) {
        if (!RunExport(p.Export, true))
            state.SkipWithError("the export failed");
    }
    state.counters["documents"] = kFolders * kPerFolder;
    MeasureExportInChild(state, true);
}
BENCHMARK(BM_MetadataExportExcel)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(2))->UseRealTime();

} // namespace
