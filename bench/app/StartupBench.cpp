// Start-up of the program as a user meets it: from exec to its first window mapped on the X display
// (wall time), the program's resident memory at that moment, and its peak resident memory (VmHWM)
// once the start-up's work after the first window is done too (the program's CPU time has stood
// still for half a second, at most ten seconds after the map). The program runs with private
// settings, data and runtime folders (one set for the whole run, so that every measured start is a
// second start, as most are; a first, unmeasured start makes them) and ends by SIGTERM, as a quit.
// Needs an X display, with a window manager or without: scripts/bench runs the benchmarks under
// xvfb-run when there is none.
// The reference is a bare Qt Widgets window (quire_bare_window), started before each measured start
// of the program in the same way, both inside one session bus as on a desktop: the counter "vs_bare"
// is the program's mean time to its first window over the bare window's (target: 1.3 at most),
// "bare_window_ms" the bare window's own.

#include "../BenchSize.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <unistd.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

/// The process id an X client put on its window (_NET_WM_PID), 0 when none.
qint64 WindowPid(Display* dpy, Window w)
{
    static const Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    qint64 pid = 0;
    if (XGetWindowProperty(dpy, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success
        && data && format == 32 && count == 1)
        pid = qint64(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

/// True when `w` or a window below it (a window manager's frame holds the program's window) is the
/// process's and viewable. Windows of the process found still unmapped are watched for their own
/// map (StructureNotify), which a frame mapped first would not report.
bool ViewableWindowOf(Display* dpy, Window w, qint64 pid, int depth = 0)
{
    if (WindowPid(dpy, w) == pid) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable)
            return true;
        XSelectInput(dpy, w, StructureNotifyMask);
    }
    if (depth >= 3)
        return false;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = ViewableWindowOf(dpy, children[i], pid, depth + 1);
    if (children)
        XFree(children);
    return found;
}

/// Errors of requests about windows that went away meanwhile are no failure of the benchmark.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

/// A memory line of a process's status in megabytes, from /proc ("VmRSS:" now, "VmHWM:" its peak);
/// -1 when it cannot be read.
double StatusMb(qint64 pid, const char* key = "VmRSS:")
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(strlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

/// A process's CPU time so far in clock ticks (user and system), from /proc; -1 when gone.
long long CpuTicks(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The fields after the command's closing parenthesis: state is the first, utime the 12th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : -1;
}

/// Waits until the process's CPU time stood still for half a second (at most `capMs`).
void WaitUntilIdle(qint64 pid, int capMs)
{
    QElapsedTimer t;
    t.start();
    long long last = CpuTicks(pid);
    QElapsedTimer still;
    still.start();
    while (t.elapsed() < capMs && last >= 0) {
        ::usleep(50 * 1000);
        const long long now = CpuTicks(pid);
        if (now != last) {
            last = now;
            still.restart();
        } else if (still.elapsed() >= 500) {
            return;
        }
    }
}

struct TStart
{
    double MapMs = 0;
    double ResidentMb = 0; ///< at the map
    double PeakMb = 0;     ///< the peak, once the start-up's work after the map is done too
};

class TProgramRunner
{
public:
    TProgramRunner()
    {
        for (const char* sub : {"config", "data", "cache", "run", "home"})
            QDir().mkpath(FDir.filePath(QString::fromLatin1(sub)));
        QFile::setPermissions(FDir.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        FEnv = QProcessEnvironment::systemEnvironment();
        FEnv.insert(QStringLiteral("XDG_CONFIG_HOME"), FDir.filePath(QStringLiteral("config")));
        FEnv.insert(QStringLiteral("XDG_DATA_HOME"), FDir.filePath(QStringLiteral("data")));
        FEnv.insert(QStringLiteral("XDG_CACHE_HOME"), FDir.filePath(QStringLiteral("cache")));
        FEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), FDir.filePath(QStringLiteral("run")));
        FEnv.insert(QStringLiteral("HOME"), FDir.filePath(QStringLiteral("home")));
        FEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Away from the preview port a running copy of the program may hold.
        FEnv.insert(QStringLiteral("QUIREWRIGHT_PREVIEW_PORT"), QStringLiteral("18866"));
    }

    /// Starts the program and waits for its first mapped window; an empty answer and `error` set on a
    /// failure. The program is ended again before this returns.
    std::optional<TStart> Run(Display* dpy, QString& error, const QString& exe = QStringLiteral(QUIRE_EXE_PATH))
    {
        XSetErrorHandler(IgnoreXError);
        XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
        XSync(dpy, True); // events of earlier runs are dropped
        QProcess child;
        child.setProcessEnvironment(FEnv);
        child.setStandardOutputFile(QProcess::nullDevice());
        child.setStandardErrorFile(FDir.filePath(QStringLiteral("program.log")));
        QElapsedTimer t;
        t.start();
        child.start(exe, {});
        if (!child.waitForStarted(30000)) {
            error = QStringLiteral("the program did not start: ") + child.errorString();
            return std::nullopt;
        }
        const qint64 pid = child.processId();
        std::optional<TStart> result;
        const int fd = ConnectionNumber(dpy);
        while (!result && t.elapsed() < 60000 && child.state() == QProcess::Running) {
            if (!XPending(dpy)) {
                pollfd p{fd, POLLIN, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            XEvent e;
            XNextEvent(dpy, &e);
            // Without a window manager the program's window is mapped on the root window; with one,
            // its frame is (the program's window inside it before or after): a new or reparented
            // window is watched for its own map, and a mapped one is searched for the program's.
            if (e.type == CreateNotify)
                XSelectInput(dpy, e.xcreatewindow.window, StructureNotifyMask);
            else if (e.type == ReparentNotify)
                XSelectInput(dpy, e.xreparent.window, StructureNotifyMask);
            else if (e.type == MapNotify && ViewableWindowOf(dpy, e.xmap.window, pid))
                result = TStart{double(t.nsecsElapsed()) / 1e6, StatusMb(pid), 0};
        }
        if (result) {
            WaitUntilIdle(pid, 10000);
            result->PeakMb = StatusMb(pid, "VmHWM:");
        }
        if (!result)
            error = QStringLiteral("no window of the program was mapped (see %1)")
                        .arg(FDir.filePath(QStringLiteral("program.log")));
        ::kill(pid_t(pid), SIGTERM);
        if (!child.waitForFinished(30000)) {
            child.kill();
            child.waitForFinished(5000);
        }
        return result;
    }

private:
    QTemporaryDir FDir;
    QProcessEnvironment FEnv;
};

void BM_StartupToFirstWindow(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no X display: run under xvfb-run (scripts/bench does)");
        return;
    }
    const std::unique_ptr<Display, int (*)(Display*)> dpy(XOpenDisplay(nullptr), XCloseDisplay);
    if (!dpy) {
        state.SkipWithError("the X display cannot be opened");
        return;
    }
    TProgramRunner runner;
    QString error;
    if (!runner.Run(dpy.get(), error)) { // the first start makes the user's folders
        state.SkipWithError(qPrintable(error));
        return;
    }
    const QString bare = QStringLiteral(QUIRE_BARE_WINDOW_PATH);
    if (!runner.Run(dpy.get(), error, bare)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    double mapMs = 0;
    double bareMs = 0;
    double peakResident = 0;
    double peak = 0;
    double barePeak = 0;
    for (auto _ : state) {
        // The reference first, the same moment's machine.
        const std::optional<TStart> b = runner.Run(dpy.get(), error, bare);
        const std::optional<TStart> s = b ? runner.Run(dpy.get(), error) : std::nullopt;
        if (!s) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        state.SetIterationTime(s->MapMs / 1000.0);
        mapMs += s->MapMs;
        bareMs += b->MapMs;
        peakResident = std::max(peakResident, s->ResidentMb);
        peak = std::max(peak, s->PeakMb);
        barePeak = std::max(barePeak, b->PeakMb);
    }
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["first_window_ms"] = mapMs / n;
    state.counters["bare_window_ms"] = bareMs / n;
    if (bareMs > 0)
        state.counters["vs_bare"] = mapMs / bareMs;
    state.counters["resident_at_map_MB"] = peakResident;
    state.counters["peak_MB"] = peak;
    state.counters["bare_peak_MB"] = barePeak;
}
BENCHMARK(BM_StartupToFirstWindow)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(5))->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    // A desktop session has its session bus, which the widget kit's accessibility bridge talks to:
    // without one every start would include starting the bus's launcher. Both programs then run
    // inside a session bus of their own, started for this run.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && qEnvironmentVariableIsEmpty("QUIRE_BENCH_NO_BUS")) {
        qputenv("QUIRE_BENCH_NO_BUS", "1"); // once: a failed start below runs without a bus
        std::vector<char*> args{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
        args.insert(args.end(), argv, argv + argc);
        args.push_back(nullptr);
        execvp(args[0], args.data());
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
