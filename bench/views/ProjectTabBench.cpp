// Time to a filled left pane: a generated project of 50,000 documents in 2,000 folders opened into a
// project tab of a window, with the outline shown in the left pane, until the outline holds its
// rows. What the writer feels meanwhile is reported with it: the longest wait of a click for its
// delivery (input_delay_ms; clicks are sent through the X server, so only with a display: -1
// without one), how many clicks were sent and delivered (a run where none arrived is no good run),
// and the longest frame of a widget that is painted again and again (frame_ms).
// - First open: a fresh process (this program started again with --open-once) opens the project
//   for the first time, making every metadata database and row; reported as its own counters, once,
//   from the process's start to the filled tree, and then the reading of its documents that follows
//   (every document is a small real one), watched until it ends: its time (first_index_ms) and the
//   clicks from the one that opens the project to the end of the reading (sent, delivered, held over
//   100 ms, the longest wait; target: none over 100).
// - Cold: a fresh process opens the project (its rows made by the first open) after the project's
//   own files were evicted from the page cache (the whole machine's caches are dropped only when
//   QUIRE_BENCH_DROP_ALL_CACHES=1 asks for it, as root), and the label says which. Timed from
//   the start of the process to the filled tree (open_ms: the open alone).
// - Warm: in this process, the project's tabs closed (its databases too) and the project opened
//   again.
// - Idle window (the reference): the same window with nothing opening, for the machine's own click
//   delay and frame in the same run.
// - 200,000 documents: a project of 8,000 folders of small real documents, its rows made beforehand
//   by the data layer but never opened by the program, opened into the window by a fresh process
//   (the first open: the tags' move, the walk of the file records and the reading of every
//   document, watched to its end), then re-opened by another; as the reference, just before each,
//   the data layer alone (the project's tree and every row, as the program's open makes them) in a
//   fresh process too: the time from each process's start to its tree and its ratio (target: under
//   1.5), the window's peak memory over the whole process, through the reading, against the data
//   layer's (target: under twice), and the clicks from the open to the end of the reading (target:
//   none held over 100 ms). The databases the data layer made are put back before each first open.
// - Re-open of 50,000 documents: the same comparison for the project of the first open above,
//   opened and read to its end before (target: the window's peak memory under 200 MB).
// With QUIRE_BENCH_PROJECTS set to a folder, the generated projects of the last two are kept there
// and reused by later runs (each one is made once: minutes).

#include "../BenchSize.h"
#include "app/AppConfig.h"
#include "../data/DropCaches.h"
#include "../data/ProjectBench.h"
#include "app/AppContext.h"
#include "app/AppUtils.h"
#include "data/MetadataDbMgr.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/QzThreadPool.h"
#include "foundation/ParamManager.h"
#include "foundation/QzMemoryUse.h"
#include "foundation/QzSysUtils.h"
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
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

const int cFolders = BenchSize::Of(2000, 2);
const int cLargeFolders = BenchSize::Of(8000, 4);
const int cDocsPerFolder = BenchSize::Of(25, 3);
const char* const cOpenOnceArg = "--open-once=";
const char* const cDataLayerOnceArg = "--data-layer-once=";
const char* const cNoIndexWatchArg = "--no-index-watch";
const char* const cMakeProjectArg = "--make-project=";
const char* const cFoldersArg = "--folders=";

/// Serves the UI thread's events for 20 ms, asleep while none come: a loop of processEvents, which
/// returns at once when nothing waits, would keep a core busy beside the program's own workers.
void ServeEventsAWhile()
{
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
}

/// A small real document (a few dozen words), what the reading after a first open reads in each of
/// the project's documents.
QByteArray SampleDocument()
{
    static QByteArray bytes;
    if (!bytes.isEmpty())
        return bytes;
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/sample.docx");
    const IDocTypeServicePtr docx = TDocTypeServiceProvider::GetInst().GetDocTypeService(QStringLiteral(".docx"));
    QString text;
    for (int i = 0; i < 12; ++i)
        text += QStringLiteral("The scene opens on a quiet street where nothing seems to happen at all. ");
    QFile f(path);
    if (docx && TAppUtils::CreateBlankMainDocFile(path) && docx->SetDocContentAsPlainText(path, text, false)
        && f.open(QIODevice::ReadOnly))
        bytes = f.readAll();
    return bytes;
}

using BenchCommon::CountRows;
using BenchCommon::MonotonicNs;
using BenchCommon::StatusMb;
using BenchCommon::TDataLayer;

/// Copies every database file (".metad") below `from` to the same place below `to`, replacing what
/// is there; false when one could not be copied.
bool CopyDatabases(const QString& from, const QString& to)
{
    QDirIterator it(from, {QStringLiteral("*.metad")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        QFile::remove(target);
        if (!QFile::copy(file, target))
            return false;
    }
    return true;
}

/// The databases of the 200,000 document project as the data layer made them, kept beside it.
QString PristineDatabases(const QString& prj)
{
    return prj + QStringLiteral(".databases");
}

/// The generated project of 50,000 small real documents (its rows made by its first open); and of
/// 200,000 small real documents, its rows made by the data layer, never opened by the program
/// (RestoreLargeProject puts it back so).
const QString& ProjectFolder(bool large = false)
{
    static QTemporaryDir dir;
    static QString made[2];
    QString& p = made[large ? 1 : 0];
    if (!p.isEmpty())
        return p;
    if (large)
        return p = BenchCommon::KeptProject(QStringLiteral("p200k-docx"), [](const QString& at) {
                   BenchCommon::WriteGeneratedProject(at, cLargeFolders, cDocsPerFolder, SampleDocument());
                   {
                       TDataLayer layer;
                       layer.Projects.LoadRootFSOForProject(at, true, true, {}, false); // creates every row
                   }
                   QDir(PristineDatabases(at)).removeRecursively();
                   return CopyDatabases(at, PristineDatabases(at));
               });
    p = dir.path() + QStringLiteral("/Book");
    BenchCommon::WriteGeneratedProject(p, cFolders, cDocsPerFolder, SampleDocument());
    return p;
}

/// Puts the large project's databases back as the data layer made them: a project the program has
/// not opened yet. Journals a stopped run left are removed with them.
bool RestoreLargeProject(const QString& prj)
{
    QDirIterator journals(prj, {QStringLiteral("*.metad-journal")}, QDir::Files | QDir::Hidden,
                          QDirIterator::Subdirectories);
    while (journals.hasNext())
        QFile::remove(journals.next());
    return CopyDatabases(PristineDatabases(prj), prj);
}

struct TResult
{
    double Ms = 0;          ///< the open, to the filled tree
    double FromStartMs = 0; ///< from the start of the process to the filled tree (a fresh process)
    // The probe from the click that opens the project to a moment after the tree shows.
    double InputMs = -1;
    double FrameMs = 0;
    int Nodes = 0;
    int ClicksSent = 0;
    int ClicksDelivered = 0;
    /// The process's own peak resident memory (a fresh process), over its whole life: the open, the
    /// walk and (when watched) the reading.
    double PeakMb = 0;
    /// From the start of the process (else of the open) to the end of the walk of the file records
    /// that follows a first open, applied (-1: none ran).
    double WalkEndMs = -1;
    // The reading of the documents after a first open, watched until it ends (none: 0 documents).
    int IndexDocs = 0;
    double IndexMs = 0;
    // The probe from the click that opens the project to the end of the walk and of the reading
    // (when watched): the one run of the probe the figures above are a part of.
    double WholeInputMs = -1;
    int WholeClicksSent = 0;
    int WholeClicksDelivered = 0;
    int WholeClicksHeld = 0;
};

const char* const cStartedAtArg = "--started-at=";

/// Opens the project in a new window with the tree in the left pane; the time until the tree is
/// filled, and the longest input delay and frame meanwhile; with `watchIndexing`, then the reading
/// of the documents the open left, until it ends.
TResult OpenIntoTab(TAppContext& ctx, const QString& prj, qint64 startedAtNs = 0, bool watchIndexing = true)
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
        ServeEventsAWhile();
    // The figures count from the open; the probe runs on through the walk and the reading.
    probe.Start();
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
    // The walk of the file records runs on after the tree shows: its end is noted as it comes.
    const bool walking = tab && tab->IsWalkingAfterOpen();
    // The reading of the documents, from the walk's end (that hands it the documents) until the
    // last one was read and applied.
    QElapsedTimer index;
    const auto noteWalkEnd = [&] {
        if (walking && r.WalkEndMs < 0 && !tab->IsWalkingAfterOpen()) {
            r.WalkEndMs = startedAtNs > 0 ? double(MonotonicNs() - startedAtNs) / 1e6 : double(t.nsecsElapsed()) / 1e6;
            // Counted the moment the walk ends: a small project's reading may be over before the
            // moment after the open, below, is.
            if (watchIndexing) {
                r.IndexDocs = int(tab->DocsLeftToIndex().size());
                index.start();
            }
        }
    };
    // The loop runs on for a moment: what the open queued counts too.
    settle.restart();
    while (settle.elapsed() < 300) {
        ServeEventsAWhile();
        noteWalkEnd();
    }
    r.InputMs = probe.LongestInputDelayMs();
    r.FrameMs = probe.LongestFrameMs();
    r.ClicksSent = probe.ClicksSent();
    r.ClicksDelivered = probe.Clicks();
    while (walking && r.WalkEndMs < 0 && settle.elapsed() < 30 * 60 * 1000) {
        ServeEventsAWhile();
        noteWalkEnd();
    }
    if (!walking && tab && watchIndexing) {
        r.IndexDocs = int(tab->DocsLeftToIndex().size());
        index.start();
    }
    if (r.IndexDocs > 0) {
        // The list left is copied to be looked at: every tenth of a second is enough, and a copy of
        // 50,000 paths every turn of the loop would weigh on the thread that the clicks wait for.
        // Looked at first at once: a small project's reading may be over already.
        QElapsedTimer looked;
        while (index.elapsed() < 30 * 60 * 1000) {
            if (!looked.isValid() || looked.elapsed() >= 100) {
                if (tab->DocsLeftToIndex().isEmpty())
                    break;
                looked.restart();
            }
            ServeEventsAWhile();
        }
        r.IndexMs = double(index.nsecsElapsed()) / 1e6;
    }
    probe.Stop();
    r.WholeInputMs = probe.LongestInputDelayMs();
    r.WholeClicksSent = probe.ClicksSent();
    r.WholeClicksDelivered = probe.Clicks();
    r.WholeClicksHeld = probe.ClicksHeldOver100Ms();
    delete w;
    return r;
}

/// What a fresh process prints and its parent reads.
void PrintResult(const TResult& r)
{
    std::printf("%.3f %.3f %.1f %.1f %d %d %d %.1f %d %.3f %.1f %d %d %d %.3f\n", r.Ms, r.FromStartMs, r.InputMs,
                r.FrameMs, r.Nodes, r.ClicksSent, r.ClicksDelivered, r.PeakMb, r.IndexDocs, r.IndexMs, r.WholeInputMs,
                r.WholeClicksSent, r.WholeClicksDelivered, r.WholeClicksHeld, r.WalkEndMs);
    std::fflush(stdout);
}

bool ParseResult(const QByteArray& out, TResult& r)
{
    return std::sscanf(out.constData(), "%lf %lf %lf %lf %d %d %d %lf %d %lf %lf %d %d %d %lf", &r.Ms, &r.FromStartMs,
                       &r.InputMs, &r.FrameMs, &r.Nodes, &r.ClicksSent, &r.ClicksDelivered, &r.PeakMb, &r.IndexDocs,
                       &r.IndexMs, &r.WholeInputMs, &r.WholeClicksSent, &r.WholeClicksDelivered, &r.WholeClicksHeld,
                       &r.WalkEndMs)
        == 15;
}

using BenchCommon::DropCaches;

/// Opens the project in a fresh process (`how`: the window, the window without watching the
/// reading of documents, or the data layer alone); false when it failed or filled nothing.
enum class TChildKind { Window, WindowNoIndexWatch, DataLayer };
bool RunChild(const QString& prj, TResult& r, TChildKind how = TChildKind::Window)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 started = MonotonicNs();
    QStringList args{QString::fromLatin1(how == TChildKind::DataLayer ? cDataLayerOnceArg : cOpenOnceArg) + prj,
                     QString::fromLatin1(cStartedAtArg) + QString::number(started)};
    if (how == TChildKind::WindowNoIndexWatch)
        args << QString::fromLatin1(cNoIndexWatchArg);
    child.start(QCoreApplication::applicationFilePath(), args);
    return child.waitForFinished(60 * 60 * 1000) && child.exitCode() == 0
        && ParseResult(child.readAllStandardOutput(), r) && r.Nodes > 0;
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
    state.counters["first_open_clicks_sent"] = first.ClicksSent;
    state.counters["first_open_clicks_delivered"] = first.ClicksDelivered;
    state.counters["first_index_docs"] = first.IndexDocs;
    state.counters["first_index_ms"] = first.IndexMs;
    // From the click that opens the project to the end of the reading.
    state.counters["first_whole_input_delay_ms"] = first.WholeInputMs;
    state.counters["first_whole_clicks_sent"] = first.WholeClicksSent;
    state.counters["first_whole_clicks_delivered"] = first.WholeClicksDelivered;
    state.counters["first_whole_clicks_over_100ms"] = first.WholeClicksHeld;
    state.counters["first_open_peak_MB"] = first.PeakMb;
    state.counters["open_ms"] = openMs;
    state.counters["input_delay_ms"] = input;
    state.counters["clicks_sent"] = r.ClicksSent;
    state.counters["clicks_delivered"] = r.ClicksDelivered;
    state.counters["frame_ms"] = frame;
    state.counters["peak_MB"] = r.PeakMb;
    state.counters["nodes"] = r.Nodes;
    state.SetLabel(how);
}
BENCHMARK(BM_ProjectTabColdProcess)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(2))->UseManualTime();

/// The window's open of the project in a fresh process against the data layer's in another, warm,
/// in turn: from each process's start to its tree, and each one's peak memory.
void CompareWithDataLayer(benchmark::State& state, const QString& prj, const char* label)
{
    TResult window;
    TResult data;
    // The first runs warm the caches.
    if (prj.isEmpty() || !RunChild(prj, data, TChildKind::DataLayer)
        || !RunChild(prj, window, TChildKind::WindowNoIndexWatch)) {
        state.SkipWithError("the first open failed");
        return;
    }
    double windowMs = 0;
    double dataMs = 0;
    double windowPeak = 0;
    double dataPeak = 0;
    double walkEndMs = 0;
    for (auto _ : state) {
        if (!RunChild(prj, data, TChildKind::DataLayer) || !RunChild(prj, window, TChildKind::WindowNoIndexWatch)) {
            state.SkipWithError("a fresh process failed");
            break;
        }
        state.SetIterationTime(window.FromStartMs / 1000.0);
        windowMs += window.FromStartMs;
        dataMs += data.FromStartMs;
        walkEndMs += window.WalkEndMs;
        windowPeak = std::max(windowPeak, window.PeakMb);
        dataPeak = std::max(dataPeak, data.PeakMb);
    }
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["window_ms"] = windowMs / n;
    state.counters["data_layer_ms"] = dataMs / n;
    state.counters["ratio_window_data"] = dataMs > 0 ? windowMs / dataMs : -1;
    // The walk of the file records, after the tree shows: when it ended, from the process's start.
    state.counters["window_walk_end_ms"] = walkEndMs / n;
    state.counters["window_peak_MB"] = windowPeak;
    state.counters["data_layer_peak_MB"] = dataPeak;
    state.counters["peak_ratio"] = dataPeak > 0 ? windowPeak / dataPeak : -1;
    state.counters["input_delay_ms"] = window.InputMs;
    state.counters["clicks_sent"] = window.ClicksSent;
    state.counters["clicks_delivered"] = window.ClicksDelivered;
    state.counters["nodes"] = window.Nodes;
    state.SetLabel(label);
}

/// 200,000 small real documents, first opened and then re-opened by the window, each beside the
/// data layer's open just before it (targets: the window's tree under 1.5 times the data layer's
/// time, its peak memory through the reading under twice the data layer's, no click held over 100
/// ms from the open to the end of the reading).
void BM_ProjectTabLargeProcess(benchmark::State& state)
{
    const QString prj = ProjectFolder(true);
    TResult data;
    TResult first;
    TResult reData;
    TResult again;
    for (auto _ : state) {
        if (prj.isEmpty() || !RestoreLargeProject(prj)) {
            state.SkipWithError("the project could not be made or put back");
            break;
        }
        // The data layer's first run warms the caches, as the program's opens before found them.
        if (!RunChild(prj, data, TChildKind::DataLayer) || !RunChild(prj, data, TChildKind::DataLayer)
            || !RunChild(prj, first, TChildKind::Window) || !RunChild(prj, reData, TChildKind::DataLayer)
            || !RunChild(prj, again, TChildKind::Window)) {
            state.SkipWithError("a fresh process failed");
            break;
        }
        state.SetIterationTime(first.FromStartMs / 1000.0);
    }
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : -1; };
    state.counters["first_window_ms"] = first.FromStartMs;
    state.counters["first_data_layer_ms"] = data.FromStartMs;
    state.counters["first_ratio"] = ratio(first.FromStartMs, data.FromStartMs);
    state.counters["first_window_peak_MB"] = first.PeakMb;
    state.counters["first_data_layer_peak_MB"] = data.PeakMb;
    state.counters["first_peak_ratio"] = ratio(first.PeakMb, data.PeakMb);
    state.counters["first_walk_end_ms"] = first.WalkEndMs;
    state.counters["first_index_docs"] = first.IndexDocs;
    state.counters["first_index_ms"] = first.IndexMs;
    state.counters["first_whole_input_delay_ms"] = first.WholeInputMs;
    state.counters["first_whole_clicks_sent"] = first.WholeClicksSent;
    state.counters["first_whole_clicks_delivered"] = first.WholeClicksDelivered;
    state.counters["first_whole_clicks_over_100ms"] = first.WholeClicksHeld;
    state.counters["reopen_window_ms"] = again.FromStartMs;
    state.counters["reopen_data_layer_ms"] = reData.FromStartMs;
    state.counters["reopen_ratio"] = ratio(again.FromStartMs, reData.FromStartMs);
    state.counters["reopen_window_peak_MB"] = again.PeakMb;
    state.counters["reopen_data_layer_peak_MB"] = reData.PeakMb;
    state.counters["reopen_peak_ratio"] = ratio(again.PeakMb, reData.PeakMb);
    state.counters["reopen_whole_clicks_sent"] = again.WholeClicksSent;
    state.counters["reopen_whole_clicks_over_100ms"] = again.WholeClicksHeld;
    state.counters["nodes"] = first.Nodes;
    state.SetLabel("200,000 small documents: first open read to its end, then re-open; from each process's "
                   "start to its tree");
}
BENCHMARK(BM_ProjectTabLargeProcess)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

/// The 50,000 small real documents re-opened: opened before, and every document read then.
void BM_ProjectTabReopenProcess(benchmark::State& state)
{
    static const QString prj = BenchCommon::KeptProject(QStringLiteral("p50k"), [](const QString& at) {
        BenchCommon::WriteGeneratedProject(at, cFolders, cDocsPerFolder, SampleDocument());
        TResult first;
        return RunChild(at, first, TChildKind::Window) && first.IndexDocs > 0;
    });
    CompareWithDataLayer(state, prj,
                         "50,000 small documents re-opened (read to the end before), warm; from each process's "
                         "start to its tree");
}
BENCHMARK(BM_ProjectTabReopenProcess)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(2))->UseManualTime();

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
}
BENCHMARK(BM_ProjectTabWarm)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(3))->UseManualTime();

/// The reference for the figures above: the same window and probe with no project opening, the
/// event loop left to itself for five seconds. What a click's delivery and a frame cost on this machine
/// now, under its present load.
void BM_IdleWindowReference(benchmark::State& state)
{
    TParamManager store;
    TAppContext ctx(QSize(1600, 900), &store);
    double input = -1;
    double frame = 0;
    int sent = 0;
    int held = 0;
    for (auto _ : state) {
        auto* w = new TfrmMainTabs(&ctx);
        w->MarkFirstShowHandled();
        w->show();
        TInputProbe probe;
        probe.Start();
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 100)
            ServeEventsAWhile();
        probe.Start();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < BenchSize::Of(5000, 200))
            ServeEventsAWhile();
        probe.Stop();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        input = std::max(input, probe.LongestInputDelayMs());
        frame = std::max(frame, probe.LongestFrameMs());
        sent += probe.ClicksSent();
        held += probe.ClicksHeldOver100Ms();
        delete w;
    }
    state.counters["input_delay_ms"] = input;
    state.counters["frame_ms"] = frame;
    // The machine's own share of clicks held over 100 ms (the X server, the load), to set beside
    // those held while a project opens or its documents are read.
    state.counters["clicks_sent"] = sent;
    state.counters["clicks_over_100ms"] = held;
    ctx.Shutdown(30000, 5);
}
BENCHMARK(BM_IdleWindowReference)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(3))->UseManualTime();

int OpenOnce(const QString& prj, qint64 startedAtNs, bool watchIndexing)
{
    TParamManager store;
    TAppContext ctx(QSize(1600, 900), &store);
    ctx.DocTypeSvcCacher = std::make_shared<TDocTypeServiceCacher>(); // as the program's main does
    TResult r = OpenIntoTab(ctx, prj, startedAtNs, watchIndexing);
    r.PeakMb = StatusMb("VmHWM:");
    PrintResult(r);
    ctx.Shutdown(30000, 5);
    return 0;
}

/// The data layer alone opens the project to its tree with every row, as the program's open does.
int DataLayerOnce(const QString& prj, qint64 startedAtNs)
{
    TResult r;
    QElapsedTimer t;
    t.start();
    {
        TDataLayer layer;
        layer.Projects.LoadRootFSOForProject(prj, true, false, {}, true);
        const std::shared_ptr<TFileSysObjEx> root = layer.Projects.GetProjectRootFSO(prj, false);
        r.Nodes = root ? CountRows(root.get()) : 0;
        r.Ms = double(t.nsecsElapsed()) / 1e6;
        r.FromStartMs = startedAtNs > 0 ? double(MonotonicNs() - startedAtNs) / 1e6 : r.Ms;
    }
    r.PeakMb = StatusMb("VmHWM:");
    PrintResult(r);
    return 0;
}

/// The program's application object, which with QUIRE_BENCH_HOLDS_MS set names on standard error
/// every event that held the UI thread longer than that many milliseconds: its receiver, its type
/// and its time (what a click held during the open or the reading waited behind).
class TBenchApplication : public QApplication
{
public:
    TBenchApplication(int& argc, char** argv)
        : QApplication(argc, argv), FHoldMs(qEnvironmentVariableIntValue("QUIRE_BENCH_HOLDS_MS"))
    {
        FClock.start();
    }
    bool notify(QObject* receiver, QEvent* e) override
    {
        if (FHoldMs <= 0 || FDepth > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, e);
        ++FDepth;
        const qint64 start = FClock.nsecsElapsed();
        const int type = int(e->type());
        // Told after the event, and only for one that held: the receiver may be gone by then, and
        // then only its class is left.
        const char* cls = receiver ? receiver->metaObject()->className() : "";
        const QPointer<QObject> alive(receiver);
        const bool done = QApplication::notify(receiver, e);
        --FDepth;
        const qint64 ns = FClock.nsecsElapsed() - start;
        if (ns > qint64(FHoldMs) * 1000000) {
            // The receiver and its owners: a timer or an object without a name of its own is told
            // by whose it is.
            QString who = QLatin1String(cls);
            if (alive)
                who += QStringLiteral(" '") + alive->objectName() + QLatin1Char('\'');
            for (const QObject* o = alive ? alive->parent() : nullptr; o && who.size() < 300; o = o->parent())
                who += QStringLiteral(" in ") + QLatin1String(o->metaObject()->className()) + QStringLiteral(" '")
                    + o->objectName() + QLatin1Char('\'');
            std::fprintf(stderr, "hold %.1f ms at %.3f s: event %d to %s\n", double(ns) / 1e6, double(start) / 1e9,
                         type, qPrintable(who));
        }
        return done;
    }

private:
    int FHoldMs = 0;
    int FDepth = 0;
    QElapsedTimer FClock;
};

} // namespace

int main(int argc, char** argv)
{
    // The allocator as the program's main sets it, for the window and for the reference alike.
    QzMemoryUse::KeepFreedMemoryForReuse();
    // The data layer's reference runs in a process of its own, as the data layer's own benchmark
    // runs it: no application of widgets, no views registered, no document kinds (none of them is
    // part of the data layer's open, and each would add to its time and memory).
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], cDataLayerOnceArg, std::strlen(cDataLayerOnceArg)) == 0) {
            QzSysUtils::PinLocalTimeZone();
            QCoreApplication core(argc, argv);
            QzSysUtils::RaiseOpenFileLimit();
            qint64 at = 0;
            for (int j = 1; j < argc; ++j)
                if (std::strncmp(argv[j], cStartedAtArg, std::strlen(cStartedAtArg)) == 0)
                    at = std::strtoll(argv[j] + std::strlen(cStartedAtArg), nullptr, 10);
            return DataLayerOnce(QString::fromLocal8Bit(argv[i] + std::strlen(cDataLayerOnceArg)), at);
        }
    // With a display the windows are real ones (the clicks go through the X server); without one,
    // the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TBenchApplication app(argc, argv);
    // The user agrees to open a project of this size when asked.
    struct TAgreeingHost : TWorkspaceUiApplication
    {
        bool Prompt(TPromptKind, const QString&) override { return true; }
    };
    WorkspaceHooks::Install(std::make_shared<TAgreeingHost>());
    Views::RegisterViews();
    // The program's document kinds, so that the reading after a first open reads the documents.
    TDocTypeServiceProvider::InitInst(std::make_shared<IDocTypeHost>());
    RegisterStandardDocTypeServices(TDocTypeServiceProvider::GetInst());
    // The limit of open files as the program's main raises it.
    QzSysUtils::RaiseOpenFileLimit();
    QString openOnce;
    qint64 startedAt = 0;
    bool watchIndexing = true;
    QString makeProject;
    int folders = cFolders;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], cOpenOnceArg, std::strlen(cOpenOnceArg)) == 0)
            openOnce = QString::fromLocal8Bit(argv[i] + std::strlen(cOpenOnceArg));
        else if (std::strncmp(argv[i], cStartedAtArg, std::strlen(cStartedAtArg)) == 0)
            startedAt = std::strtoll(argv[i] + std::strlen(cStartedAtArg), nullptr, 10);
        else if (std::strcmp(argv[i], cNoIndexWatchArg) == 0)
            watchIndexing = false;
        else if (std::strncmp(argv[i], cMakeProjectArg, std::strlen(cMakeProjectArg)) == 0)
            makeProject = QString::fromLocal8Bit(argv[i] + std::strlen(cMakeProjectArg));
        else if (std::strncmp(argv[i], cFoldersArg, std::strlen(cFoldersArg)) == 0)
            folders = std::atoi(argv[i] + std::strlen(cFoldersArg));
    }
    // A project never opened, to open by hand with --open-once= (a first open of one's own, watched
    // or profiled): --make-project=<folder> [--folders=<count>, 25 documents each].
    if (!makeProject.isEmpty()) {
        BenchCommon::WriteGeneratedProject(makeProject, std::max(folders, 1), cDocsPerFolder, SampleDocument());
        return 0;
    }
    if (!openOnce.isEmpty())
        return OpenOnce(openOnce, startedAt, watchIndexing);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
