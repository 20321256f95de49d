// Time to a filled left pane: a generated project of 50,000 documents in 2,000 folders opened into a
// project tab of a window, with the outline shown in the left pane, until the outline holds its
// rows. What the writer feels meanwhile is reported with it: the longest wait of a click for its
// delivery (input_delay_ms; clicks are sent through the X server, so only with a display: -1
// without one) and the longest frame of a widget that is painted again and again (frame_ms).
// - First open: a fresh process (this program started again with --open-once) opens the project
//   for the first time, making every metadata database and row; reported as its own counter, once,
//   from the process's start to the filled tree.
// - Cold: a fresh process opens the project (its rows made by the first open) after the operating
//   system's caches were dropped (as root, where the kernel permits it); where they cannot be, the
//   project's own files are evicted from the page cache instead, and the label says so. Timed from
//   the start of the process to the filled tree (open_ms: the open alone).
// - Warm: in this process, the project's tabs closed (its databases too) and the project opened
//   again.
// - Idle window (the reference): the same window with nothing opening, for the machine's own click
//   delay and frame in the same run.

#include "app/AppConfig.h"
#include "../data/DropCaches.h"
#include "app/AppContext.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/ParamManager.h"
#include "foundation/QzCallbackGuard.h"
#include "views/Views.h"
#include "views/outline/FolderTreeView.h"
#include "views/outline/ProjectOutlineLeftPaneView.h"
#include "ui/QzTreeModel.h"
#include "ui/QzStringTree.h"
#include "workspace/MainTabs.h"
#include "workspace/ProjectWorkSpace.h"
#include "workspace/ProjectWorkspaceInner.h"
#include "workspace/WorkspaceHooks.h"
#include "InputProbe.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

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
    BenchCommon::WriteGeneratedProject(p, cFolders, cDocsPerFolder);
    return p;
}

struct TResult
{
    double Ms = 0;          ///< the open, to the filled tree
    double FromStartMs = 0; ///< from the start of the process to the filled tree (a fresh process)
    double InputMs = -1;
    double FrameMs = 0;
    int Nodes = 0;
};

const char* const cStartedAtArg = "--started-at=";

/// CLOCK_MONOTONIC in ns: one clock for every process of the machine.
qint64 MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

/// Opens the project in a new window with the tree in the left pane; the time until the tree is
/// filled, and the longest input delay and frame meanwhile.
TResult OpenIntoTab(TAppContext& ctx, const QString& prj, qint64 startedAtNs = 0)
{
    ctx.Conf->SetParam(QString::fromLatin1(AppConfigKeys::confVisibleLeftPane), 1);
    auto* w = new TfrmMainTabs(&ctx);
    w->MarkFirstShowHandled();
    w->show();
    TInputProbe probe;
    probe.Start();
    // A moment for both windows to be mapped and the first clicks to come through.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    probe.Start(); // the figures count from the open
    QElapsedTimer t;
    t.start();
    TResult r;
    auto* tab = dynamic_cast<TfrmProjectWorkSpace*>(
        w->OpenProjectInTab(prj, false, true, QString(), TFileViewMode::fvmUndefined));
    auto* pane = tab ? dynamic_cast<TfrmProjectOutlineLeftPaneView*>(tab->Body()->GetActiveLeftPaneForm()) : nullptr;
    TfrmFolderTreeView* outline = pane ? pane->Outline() : nullptr;
    const int rows = outline ? outline->treeOutline->Model()->TotalCount() : 0;
    if (rows > 0) {
        r.Ms = double(t.nsecsElapsed()) / 1e6;
        if (startedAtNs > 0)
            r.FromStartMs = double(MonotonicNs() - startedAtNs) / 1e6;
        r.Nodes = rows;
    }
    // The loop runs on for a moment: what the open queued counts too.
    settle.restart();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    probe.Stop();
    r.InputMs = probe.LongestInputDelayMs();
    r.FrameMs = probe.LongestFrameMs();
    delete w;
    return r;
}

using BenchCommon::DropCaches;

/// Opens the project in a fresh process; false when it failed or filled nothing.
bool RunChild(const QString& prj, TResult& r)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 started = MonotonicNs();
    child.start(
        QCoreApplication::applicationFilePath(),
        {QString::fromLatin1(cOpenOnceArg) + prj, QString::fromLatin1(cStartedAtArg) + QString::number(started)});
    return child.waitForFinished(600000) && child.exitCode() == 0
        && std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf %lf %lf %d", &r.Ms, &r.FromStartMs,
                       &r.InputMs, &r.FrameMs, &r.Nodes)
        == 5
        && r.Nodes > 0;
}

void BM_ProjectTabColdProcess(benchmark::State& state)
{
    const QString prj = ProjectFolder();
    // The first open of a new project makes its 2,000 databases and 50,000 rows: a cost of its own,
    // paid once, and not what a cold open of a project measures.
    static TResult first;
    TResult r;
    if (first.Nodes == 0) {
        if (!RunChild(prj, r)) {
            state.SkipWithError("the first open failed");
            return;
        }
        first = r;
    }
    const char* how = "";
    double input = -1;
    double frame = 0;
    double openMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        how = DropCaches(prj);
        state.ResumeTiming();
        if (!RunChild(prj, r)) {
            state.SkipWithError("the fresh process failed");
            break;
        }
        state.SetIterationTime(r.FromStartMs / 1000.0);
        input = std::max(input, r.InputMs);
        frame = std::max(frame, r.FrameMs);
        openMs = std::max(openMs, r.Ms);
    }
    state.counters["first_open_ms"] = first.FromStartMs;
    state.counters["first_open_input_delay_ms"] = first.InputMs;
    state.counters["first_open_frame_ms"] = first.FrameMs;
    state.counters["open_ms"] = openMs;
    state.counters["input_delay_ms"] = input;
    state.counters["frame_ms"] = frame;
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
    double input = -1;
    double frame = 0;
    for (auto _ : state) {
        r = OpenIntoTab(ctx, prj);
        if (r.Nodes == 0) {
            state.SkipWithError("the left pane was not filled");
            break;
        }
        state.SetIterationTime(r.Ms / 1000.0);
        input = std::max(input, r.InputMs);
        frame = std::max(frame, r.FrameMs);
    }
    state.counters["input_delay_ms"] = input;
    state.counters["frame_ms"] = frame;
    state.counters["nodes"] = r.Nodes;
    ctx.Shutdown(30000, 5);
    AppGlobals::ResetClosingFlagsForTests();
}
BENCHMARK(BM_ProjectTabWarm)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

/// The reference for the figures above: the same window and probe with no project opening, the
/// event loop left to itself for a second. What a click's delivery and a frame cost on this machine
/// now, under its present load.
void BM_IdleWindowReference(benchmark::State& state)
{
    TParamManager store;
    TAppContext ctx(QSize(1600, 900), &store);
    double input = -1;
    double frame = 0;
    for (auto _ : state) {
        auto* w = new TfrmMainTabs(&ctx);
        w->MarkFirstShowHandled();
        w->show();
        TInputProbe probe;
        probe.Start();
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 100)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        probe.Start();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        probe.Stop();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        input = std::max(input, probe.LongestInputDelayMs());
        frame = std::max(frame, probe.LongestFrameMs());
        delete w;
    }
    state.counters["input_delay_ms"] = input;
    state.counters["frame_ms"] = frame;
    ctx.Shutdown(30000, 5);
    AppGlobals::ResetClosingFlagsForTests();
}
BENCHMARK(BM_IdleWindowReference)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

int OpenOnce(const QString& prj, qint64 startedAtNs)
{
    TParamManager store;
    TAppContext ctx(QSize(1600, 900), &store);
    const TResult r = OpenIntoTab(ctx, prj, startedAtNs);
    std::printf("%.3f %.3f %.1f %.1f %d\n", r.Ms, r.FromStartMs, r.InputMs, r.FrameMs, r.Nodes);
    std::fflush(stdout);
    ctx.Shutdown(30000, 5);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // With a display the windows are real ones (the clicks go through the X server); without one,
    // the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The user agrees to open a project of this size when asked.
    struct TAgreeingHost : TWorkspaceUiApplication
    {
        bool Prompt(TPromptKind, const QString&) override { return true; }
    };
    WorkspaceHooks::Install(std::make_shared<TAgreeingHost>());
    Views::RegisterViews();
    QString openOnce;
    qint64 startedAt = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], cOpenOnceArg, std::strlen(cOpenOnceArg)) == 0)
            openOnce = QString::fromLocal8Bit(argv[i] + std::strlen(cOpenOnceArg));
        else if (std::strncmp(argv[i], cStartedAtArg, std::strlen(cStartedAtArg)) == 0)
            startedAt = std::strtoll(argv[i] + std::strlen(cStartedAtArg), nullptr, 10);
    }
    if (!openOnce.isEmpty())
        return OpenOnce(openOnce, startedAt);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
