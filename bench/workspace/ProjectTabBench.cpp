// Time to a filled left pane: a generated project of 50,000 documents in 2,000 folders opened into a
// project tab of a window, with the project tree shown in the left pane, until the tree holds every
// node. The longest stall of the event loop while it opens is reported with it.
// - First open: a fresh process (this program started again with --open-once) opens the project
//   for the first time, making every metadata database and row; reported as its own counter, once.
// - Cold: a fresh process opens the project (its rows made by the first open) after the operating
//   system's caches were dropped (as root, where the kernel permits it); where they cannot be, the
//   project's own files are evicted from the page cache instead, and the label says so.
// - Warm: in this process, the project's tabs closed (its databases too) and the project opened
//   again.

#include "app/AppConfig.h"
#include "../data/DropCaches.h"
#include "app/AppContext.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/ParamManager.h"
#include "foundation/QzCallbackGuard.h"
#include "workspace/LeftPaneViews.h"
#include "workspace/MainTabs.h"
#include "workspace/ProjectWorkSpace.h"
#include "workspace/ProjectWorkspaceInner.h"
#include "workspace/WorkspaceHooks.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int cFolders = 2000;
constexpr int cDocsPerFolder = 25;
const char* const cOpenOnceArg = "--open-once=";

const QString& ProjectFolder()
{
    static QTemporaryDir dir;
    static QString p;
    if (!p.isEmpty())
        return p;
    p = dir.path() + QStringLiteral("/Book");
    for (int f = 0; f < cFolders; ++f) {
        const QString folder = p + QStringLiteral("/Writings/Part%1/Chapter%2").arg(f / 20).arg(f);
        QDir().mkpath(folder);
        for (int d = 0; d < cDocsPerFolder; ++d) {
            QFile file(folder + QStringLiteral("/Scene %1.docx").arg(d));
            file.open(QIODevice::WriteOnly);
            file.write("PK");
        }
    }
    return p;
}

struct TResult
{
    double Ms = 0;
    double StallMs = 0;
    int Nodes = 0;
};

/// Opens the project in a new window with the tree in the left pane; the time until the tree is
/// filled and the longest gap between ticks of a 5 ms timer meanwhile.
TResult OpenIntoTab(TAppContext& ctx, const QString& prj)
{
    ctx.Conf->SetParam(QString::fromLatin1(AppConfigKeys::confVisibleLeftPane), 1);
    auto* w = new TfrmMainTabs(&ctx);
    w->MarkFirstShowHandled();
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, QzCallbackGuard::Guard(QStringLiteral("bench"), [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
    }));
    ticker.start();
    QCoreApplication::processEvents();
    QElapsedTimer t;
    t.start();
    TResult r;
    auto* tab = dynamic_cast<TfrmProjectWorkSpace*>(
        w->OpenProjectInTab(prj, false, true, QString(), TFileViewMode::fvmUndefined));
    auto* tree = tab ? dynamic_cast<TfrmProjectTreeLeftPaneView*>(tab->Body()->GetActiveLeftPaneForm()) : nullptr;
    const auto root = ctx.ProjectDbMgr->GetProjectRootFSO(prj, false);
    if (tree && root && tree->Model->NodeCount() == root->GetChildrenCount(true) + 1) {
        r.Ms = double(t.nsecsElapsed()) / 1e6;
        r.Nodes = tree->Model->NodeCount();
    }
    // The loop runs on for a moment: what the open queued counts towards the stall too.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    r.StallMs = double(longest);
    delete w;
    return r;
}

using BenchCommon::DropCaches;

/// Opens the project in a fresh process; false when it failed or filled nothing.
bool RunChild(const QString& prj, TResult& r)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(cOpenOnceArg) + prj});
    return child.waitForFinished(600000) && child.exitCode() == 0
        && std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf %d", &r.Ms, &r.StallMs, &r.Nodes) == 3
        && r.Nodes > 0;
}

void BM_ProjectTabColdProcess(benchmark::State& state)
{
    const QString prj = ProjectFolder();
    // The first open of a new project makes its 2,000 databases and 50,000 rows: a cost of its own,
    // paid once, and not what a cold open of a project measures.
    static double firstOpenMs = -1;
    TResult r;
    if (firstOpenMs < 0) {
        if (!RunChild(prj, r)) {
            state.SkipWithError("the first open failed");
            return;
        }
        firstOpenMs = r.Ms;
    }
    const char* how = "";
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        how = DropCaches(prj);
        state.ResumeTiming();
        if (!RunChild(prj, r)) {
            state.SkipWithError("the fresh process failed");
            break;
        }
        state.SetIterationTime(r.Ms / 1000.0);
        longest = std::max(longest, r.StallMs);
    }
    state.counters["first_open_ms"] = firstOpenMs;
    state.counters["stall_ms"] = longest;
    state.counters["nodes"] = r.Nodes;
    state.SetLabel(how);
}
BENCHMARK(BM_ProjectTabColdProcess)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

void BM_ProjectTabWarm(benchmark::State& state)
{
    const QString prj = ProjectFolder();
    TParamManager store;
    TAppContext ctx(QSize(1600, 900), &store);
    OpenIntoTab(ctx, prj); // rows made, files in the system's cache
    TResult r;
    double longest = 0;
    for (auto _ : state) {
        r = OpenIntoTab(ctx, prj);
        if (r.Nodes == 0) {
            state.SkipWithError("the left pane was not filled");
            break;
        }
        state.SetIterationTime(r.Ms / 1000.0);
        longest = std::max(longest, r.StallMs);
    }
    state.counters["stall_ms"] = longest;
    state.counters["nodes"] = r.Nodes;
    ctx.Shutdown(30000, 5);
    AppGlobals::ResetClosingFlagsForTests();
}
BENCHMARK(BM_ProjectTabWarm)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

int OpenOnce(const QString& prj)
{
    TParamManager store;
    TAppContext ctx(QSize(1600, 900), &store);
    const TResult r = OpenIntoTab(ctx, prj);
    std::printf("%.3f %.1f %d\n", r.Ms, r.StallMs, r.Nodes);
    std::fflush(stdout);
    ctx.Shutdown(30000, 5);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The user agrees to open a project of this size when asked.
    struct TAgreeingHost : TWorkspaceUiApplication
    {
        bool Prompt(TPromptKind, const QString&) override { return true; }
    };
    WorkspaceHooks::Install(std::make_shared<TAgreeingHost>());
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], cOpenOnceArg, std::strlen(cOpenOnceArg)) == 0)
            return OpenOnce(QString::fromLocal8Bit(argv[i] + std::strlen(cOpenOnceArg)));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
