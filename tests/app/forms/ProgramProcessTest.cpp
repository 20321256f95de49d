// The program as a user starts it: two real processes under the single-instance rule, the preview
// server of the first answering a real HTTP client on loopback, and a clean end.
#include "app/AppGlobals.h"
#include "data/project/CentralDb.h"
#include "foundation/QzSingleInstance.h"

#include "ProcessTree.h"
#include "TestUtils.h"
#include "XWindowClose.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iostream>

#ifdef QUIRE_EXE_PATH

#include <httplib.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

/// The preview server's first port; the test holds it, so the program must take another.
constexpr const char* cPreviewPortVariable = "QUIREWRIGHT_PREVIEW_PORT";

QProcessEnvironment childEnv()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // An ASan build's leak report at exit is not what these tests look at.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return env;
}

using QuireTest::HeldPort;

/// The port the program reports for its preview server in its error output; 0 until it does.
int previewPortIn(const QByteArray& output)
{
    static const QRegularExpression re(QStringLiteral("Preview server listening on 127\\.0\\.0\\.1:(\\d+)"));
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(output));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

/// Processes other than this one whose environment names this test's private runtime folder: what
/// the program started (an office, say) and left running.
QStringList processesOfThisTest()
{
    const QByteArray mark = "XDG_RUNTIME_DIR=" + qgetenv("XDG_RUNTIME_DIR");
    QStringList found;
    const QString self = QString::number(::getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric || pid == self)
            continue;
        QFile environ(QStringLiteral("/proc/") + pid + QStringLiteral("/environ"));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(mark))
            found << pid;
    }
    return found;
}

} // namespace

TEST(Program, ServesThePreviewRunsAloneAndEndsCleanly)
{
    ASSERT_FALSE(qgetenv("XDG_RUNTIME_DIR").isEmpty());
    HeldPort taken;
    ASSERT_GT(taken.Port, 0);
    QProcessEnvironment env = childEnv();
    env.insert(QString::fromLatin1(cPreviewPortVariable), QString::number(taken.Port));

    const QString name = QString::fromLatin1(AppGlobals::MutexName);
    QProcess first;
    // The loader says which library it maps and when it hands over to the program.
    QProcessEnvironment firstEnv = env;
    firstEnv.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    first.setProcessEnvironment(firstEnv);
    first.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    QByteArray firstErr;
    QObject::connect(&first, &QProcess::readyReadStandardError, [&] { firstErr += first.readAllStandardError(); });
    first.start(QStringLiteral(QUIRE_EXE_PATH), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    // The first copy answers "cmd_NewWin" once it is up.
    ASSERT_TRUE(QuireTest::waitUntil(
        [&] { return TQzSingleInstance::SendToPrimary(name, QStringLiteral("cmd_NewWin"), 500); }, 60000));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return previewPortIn(firstErr) > 0; }, 30000)) << firstErr.toStdString();
    const int port = previewPortIn(firstErr);
    EXPECT_GT(port, taken.Port) << "the first port is taken: the next free one serves";
    // Started, with its window up and its server serving, the program has not loaded libcurl, the
    // PDF library or the workbook writer (they come with the first upload, PDF or Excel export), nor
    // Qt's network library with the Kerberos libraries it brings, nor libzip with libbz2 (the first
    // document read or written); the preview server's HTTP library came with the server, in its
    // module, and OpenSSL's libcrypto with it, after the first window: the program itself maps
    // neither it nor libzip before main().
    QFile maps(QStringLiteral("/proc/%1/maps").arg(first.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("libcurl")) << "libcurl is loaded at start-up";
    EXPECT_FALSE(mapped.contains("poppler")) << "the PDF library is loaded at start-up";
    EXPECT_FALSE(mapped.contains("libxlsxwriter")) << "the workbook writer is loaded at start-up";
    EXPECT_FALSE(mapped.contains("libQt6Network")) << "Qt's network library is loaded at start-up";
    EXPECT_FALSE(mapped.contains("libgssapi_krb5")) << "the Kerberos libraries are loaded at start-up";
    EXPECT_TRUE(mapped.contains("quire_preview_http.so")) << "the preview server runs without its module";
    EXPECT_FALSE(mapped.contains("libzip.so")) << "libzip is loaded at start-up";
    EXPECT_FALSE(mapped.contains("libbz2.so")) << "libbz2 is loaded at start-up";
    const qsizetype started = firstErr.indexOf("transferring control: ");
    ASSERT_GE(started, 0) << firstErr.toStdString();
    for (const char* lib : {"file=libcrypto.so", "file=libzip.so", "file=libbz2.so"}) {
        const qsizetype at = firstErr.indexOf(lib);
        EXPECT_TRUE(at < 0 || at > started)
            << lib << " is mapped before main(): " << firstErr.mid(at, firstErr.indexOf('\n', at) - at).toStdString();
    }

    // A real client on loopback: the preview address space answers, a project that is not open
    // has no pages and a bare "/preview/p" is sent to its folder form.
    httplib::Client client("127.0.0.1", port);
    auto closed = client.Get("/preview/p/1/index.html");
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->status, 404);
    EXPECT_EQ(closed->body.rfind("File not found", 0), 0u) << closed->body;
    auto bare = client.Get("/preview/p");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->status, 307);
    EXPECT_EQ(bare->get_header_value("Location"), "/preview/p/");

    QProcess second;
    second.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    second.start(QStringLiteral(QUIRE_EXE_PATH), {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_GE(timer.elapsed(), 3500) << "the alert stays about 4 seconds";
    EXPECT_EQ(previewPortIn(second.readAllStandardError()), 0) << "a second copy starts no server";
    EXPECT_EQ(first.state(), QProcess::Running) << "the first copy is untouched";
    auto still = client.Get("/preview/p");
    ASSERT_TRUE(still);
    EXPECT_EQ(still->status, 307);

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(30000));
    firstErr += first.readAllStandardError();
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_TRUE(firstErr.contains("Preview server stopped")) << firstErr.toStdString();
    EXPECT_FALSE(TQzSingleInstance::SendToPrimary(name, QStringLiteral("cmd_NewWin"), 500));
    EXPECT_TRUE(QFile::exists(AppGlobals::GetAppLocalDataFolder() + QStringLiteral("/UserCentralDB.metad")));
    EXPECT_FALSE(client.Get("/preview/p")) << "nothing answers on the preview port";
    EXPECT_GT(HeldPort(port).Port, 0) << "the preview port is free again";
    EXPECT_TRUE(QuireTest::waitUntil([] { return processesOfThisTest().isEmpty(); }, 60000))
        << processesOfThisTest().join(u' ').toStdString();
}

namespace {

/// A user of their own for one run of the program: home, data, settings, cache and runtime folders
/// of its own, and a small project "Book" (a document in its Writings folder and, with
/// `looseFile`, one at its top, which makes its first open ask whether to move it). "Book" is the
/// user's last project and the settings ask for it at start-up, so the program opens it itself.
struct IsolatedUser
{
    QuireTest::TempDir Dir;
    QString Project = Dir.file(QStringLiteral("Book"));

    /// `withOffice`: the office passed its settings check before, so the program starts the shared
    /// visible Writer with its window.
    IsolatedUser(bool looseFile, bool withOffice)
    {
        for (const char* sub : {"home", "data", "config/quirewright", "cache", "state", "run"})
            QDir().mkpath(Dir.file(QString::fromLatin1(sub)));
        writeText(Dir.file(QStringLiteral("config/quirewright/Params.ini")),
                  withOffice
                      ? "[Params]\nconfAutoOpenLastPrj=True\nconfIsFirstTimeRun=False\nconfLastSettingsCheckOK=True\n"
                      : "[Params]\nconfAutoOpenLastPrj=True\n");
        QFile::setPermissions(Dir.file(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir().mkpath(Project + QStringLiteral("/Writings"));
        writeText(Project + QStringLiteral("/Writings/Chapter one.txt"), "It was a dark and stormy night.");
        if (looseFile)
            writeText(Project + QStringLiteral("/Notes.txt"), "Loose notes.");
        TCentralDbMgr central(Dir.file(QStringLiteral("data/Quirewright")));
        TSQLRecentPrject recent;
        recent.FolderPath = Project;
        recent.LastUseTime = QDateTime::currentDateTimeUtc();
        EXPECT_GT(central.GetCentralDb(true)->AddSingleRecordToDb(recent), 0);
    }
    static void writeText(const QString& path, const QByteArray& text)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
    }
    /// Starts the program as this user, its error output gathered into `err`; false when it did
    /// not start.
    bool Start(QProcess& program, QByteArray& err, bool onDisplay) const
    {
        program.setProcessEnvironment(Env(onDisplay));
        program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        QObject::connect(&program, &QProcess::readyReadStandardError,
                         [&program, &err] { err += program.readAllStandardError(); });
        program.start(QStringLiteral(QUIRE_EXE_PATH), {});
        return program.waitForStarted(10000);
    }
    QProcessEnvironment Env(bool onDisplay) const
    {
        QProcessEnvironment env = childEnv();
        if (onDisplay)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), Dir.file(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Dir.file(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Dir.file(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), Dir.file(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), Dir.file(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Dir.file(QStringLiteral("run")));
        return env;
    }
};

/// The processor time the process has used so far, in clock ticks; -1 when it is gone.
long long cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return f.size() > 12 ? f[11].toLongLong() + f[12].toLongLong() : -1;
}

/// Waits until the process has settled: for a whole second it used (almost) no processor time,
/// so that its thread is back in its event loop (what the user sees as a program that answers).
bool waitUntilIdle(qint64 pid, int timeoutMs = 60000)
{
    long long last = cpuTicks(pid);
    int calm = 0;
    return QuireTest::waitUntil(
        [&] {
            QuireTest::waitUntil([] { return false; }, 250);
            const long long now = cpuTicks(pid);
            calm = now >= 0 && now - last <= 3 ? calm + 1 : 0;
            last = now;
            return calm >= 4;
        },
        timeoutMs);
}

/// Runs a small X tool (xdotool); its output, empty when it failed.
QByteArray xtool(const QStringList& args, int timeoutMs = 10000)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(timeoutMs) || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    return p.readAllStandardOutput().trimmed();
}

} // namespace

namespace {

/// When the process started, in clock ticks since the machine's start; 0 when it cannot be read.
qulonglong startTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return f.size() > 19 ? f[19].toULongLong() : 0;
}

/// A stand-in for an office running with the given profile: one process whose command line carries
/// the profile as the office's does. It is the shell itself, waiting on its input with a built-in, so
/// no other process ever has that command line (a launcher that forks on its way to the real program,
/// as a version manager's shim does, shows the same line in its children, and one of those would be
/// the process ended).
void startOfficeStandIn(QProcess& p, const QString& profile)
{
    p.start(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("read line"), QStringLiteral("soffice.bin"),
             QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString()});
}

} // namespace

TEST(Program, AtItsStartItEndsTheOfficesAKilledRunLeftBehindAndNoOther)
{
    // A run killed with -9 leaves its private office running, with a profile in the program's
    // private folder that names the run (its id and its start). The next start ends that office and
    // removes its profile, also when another process got the run's id since; an office the writer
    // started, and the office of a run that still goes, are left alone.
    IsolatedUser user(false, false);
    const QString temp = user.Dir.file(QStringLiteral("data/Quirewright/Temp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess killedRun;
    killedRun.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(killedRun.waitForStarted());
    const qint64 deadPid = killedRun.processId();
    const qulonglong deadStart = startTicks(deadPid);
    ASSERT_GT(deadStart, 0u);
    ::kill(pid_t(deadPid), SIGKILL);
    ASSERT_TRUE(killedRun.waitForFinished());
    const QString leftover = temp + QStringLiteral("/lo-profile-%1-%2-1").arg(deadPid).arg(deadStart);
    // A run killed so recently that its parent has not collected it: a zombie keeps its id and its
    // start, yet it is gone.
    const pid_t zombiePid = ::fork();
    ASSERT_GE(zombiePid, 0);
    if (zombiePid == 0)
        ::_exit(0);
    const auto reap = qScopeGuard([zombiePid] { ::waitpid(zombiePid, nullptr, 0); });
    ASSERT_TRUE(QuireTest::waitUntil(
        [zombiePid] {
            QFile f(QStringLiteral("/proc/%1/stat").arg(zombiePid));
            return f.open(QIODevice::ReadOnly) && f.readAll().contains(") Z ");
        },
        60000));
    const QString zombies = temp + QStringLiteral("/lo-profile-%1-%2-1").arg(zombiePid).arg(startTicks(zombiePid));
    // this test's id, named with another start: a run that had the id before this process
    const QString reused = temp + QStringLiteral("/lo-profile-%1-%2-1").arg(::getpid()).arg(startTicks(::getpid()) - 1);
    const QString live = temp + QStringLiteral("/lo-profile-%1-%2-1").arg(::getpid()).arg(startTicks(::getpid()));
    const QString writers = user.Dir.file(QStringLiteral("home/.config/libreoffice/4"));
    for (const QString& profile : {leftover, zombies, reused, live, writers})
        ASSERT_TRUE(QDir().mkpath(profile + QStringLiteral("/user")));
    QProcess leftoverOffice, zombiesOffice, reusedOffice, liveOffice, writersOffice;
    startOfficeStandIn(leftoverOffice, leftover);
    startOfficeStandIn(zombiesOffice, zombies);
    startOfficeStandIn(reusedOffice, reused);
    startOfficeStandIn(liveOffice, live);
    startOfficeStandIn(writersOffice, writers);
    for (QProcess* p : {&leftoverOffice, &zombiesOffice, &reusedOffice, &liveOffice, &writersOffice})
        ASSERT_TRUE(p->waitForStarted());
    const auto cleanup = qScopeGuard([&] {
        for (QProcess* p : {&leftoverOffice, &zombiesOffice, &reusedOffice, &liveOffice, &writersOffice}) {
            p->kill();
            p->waitForFinished();
        }
    });

    QProcess program;
    program.setProcessEnvironment(user.Env(false));
    program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    QByteArray err;
    QObject::connect(&program, &QProcess::readyReadStandardError, [&] { err += program.readAllStandardError(); });
    program.start(QStringLiteral(QUIRE_EXE_PATH), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    EXPECT_TRUE(leftoverOffice.waitForFinished(60000)) << err.toStdString();
    EXPECT_TRUE(reusedOffice.waitForFinished(60000)) << err.toStdString();
    EXPECT_TRUE(zombiesOffice.waitForFinished(60000)) << err.toStdString();
    EXPECT_TRUE(QuireTest::waitUntil(
        [&] { return !QDir(leftover).exists() && !QDir(reused).exists() && !QDir(zombies).exists(); }, 30000));
    EXPECT_EQ(liveOffice.state(), QProcess::Running);
    EXPECT_EQ(writersOffice.state(), QProcess::Running);
    EXPECT_TRUE(QDir(live).exists());
    EXPECT_TRUE(QDir(writers).exists());
    EXPECT_EQ(program.state(), QProcess::Running) << err.toStdString();
    ::kill(pid_t(program.processId()), SIGTERM);
    EXPECT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(liveOffice.state(), QProcess::Running) << "the end of the program leaves them too";
    EXPECT_EQ(writersOffice.state(), QProcess::Running);
}

TEST(Program, ClosingTheWindowAndSigtermEndItWithEverythingItStarted)
{
    // Whatever the program started and left behind when it ended comes to this process, and is
    // found below it.
    ASSERT_TRUE(QuireTest::becomeSubreaper());
    const QStringList before = QuireTest::liveDescendants(::getpid());
    const bool display = !qgetenv("DISPLAY").isEmpty() && !QStandardPaths::findExecutable("xdotool").isEmpty();
    enum class How {
        Signal,               // SIGTERM with the project open
        SignalDuringQuestion, // SIGTERM while the first open asks whether to move the loose file
        Close,                // the window's close (as its button asks) with the project open
    };
    for (How how : {How::Signal, How::SignalDuringQuestion, How::Close}) {
        SCOPED_TRACE(int(how));
        if (how == How::Close && !display) {
            std::cout << "[  SKIPPED ] Closing the window needs an X display and xdotool (scripts/test runs under "
                         "xvfb-run)\n";
            continue;
        }
        // The window's close goes through the display, with the shared Writer started (it needs
        // the display); the signals go to a program without one, which keeps them quick.
        const bool onDisplay = how == How::Close;
        const bool office = onDisplay && !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty();
        IsolatedUser user(how == How::SignalDuringQuestion, office);
        QProcess program;
        QByteArray err;
        ASSERT_TRUE(user.Start(program, err, onDisplay));
        const QString pid = QString::number(program.processId());
        // The window is up and the project opens (its database is made at the start of the open).
        ASSERT_TRUE(
            QuireTest::waitUntil([&] { return QFile::exists(user.Project + QStringLiteral("/project.metad")); }, 60000))
            << err.toStdString();
        QStringList windows;
        if (onDisplay) {
            ASSERT_TRUE(QuireTest::waitUntil(
                [&] {
                    windows = QString::fromLatin1(xtool({"search", "--onlyvisible", "--pid", pid}))
                                  .split(u'\n', Qt::SkipEmptyParts);
                    return !windows.isEmpty();
                },
                60000));
        }
        if (office) {
            EXPECT_TRUE(QuireTest::waitUntil(
                [&] {
                    return QuireTest::liveDescendants(::getpid()).join(u' ').contains(QStringLiteral("soffice.bin"));
                },
                60000))
                << "the shared Writer did not start";
        }
        // The open has settled (or its question waits for an answer): the program answers.
        EXPECT_TRUE(waitUntilIdle(program.processId())) << "the program kept busy";
        ASSERT_EQ(program.state(), QProcess::Running) << err.toStdString();

        QElapsedTimer clock;
        clock.start();
        // The program takes the request once its thread is back in its loop (an X server slow to
        // answer can hold it in a paint): its end is awaited from then. A close that reached no
        // one is asked again. How quickly it ends is not asserted here (on a loaded machine any
        // bound near it fails); the limit only stops a program that would not end.
        const auto taken = [&](int ms) {
            return QuireTest::waitUntil([&] { return err.contains("Quit requested"); }, ms);
        };
        if (how == How::Close) {
            for (int attempt = 0; attempt < 3 && !taken(attempt == 0 ? 0 : 10000); ++attempt)
                EXPECT_TRUE(AskXWindowToClose(windows.first().toULong()));
        } else {
            ::kill(pid_t(program.processId()), SIGTERM);
        }
        if (taken(30000))
            clock.restart();
        const bool ended = program.waitForFinished(60000);
        if (!ended) {
            // What it left: the test ends it and says so.
            ::kill(pid_t(program.processId()), SIGKILL);
            program.waitForFinished(5000);
        }
        err += program.readAllStandardError();
        EXPECT_TRUE(ended) << "still running after " << clock.elapsed() << " ms\n" << err.toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err.toStdString();
        const auto leftovers = [&] {
            QStringList left;
            for (const QString& p : QuireTest::liveDescendants(::getpid()))
                if (!before.contains(p))
                    left << p;
            return left;
        };
        EXPECT_TRUE(QuireTest::waitUntil([&] { return leftovers().isEmpty(); }, 60000))
            << leftovers().join(u' ').toStdString() << "\n"
            << err.toStdString();
        for (const QString& p : leftovers())
            ::kill(pid_t(p.section(u' ', 0, 0).toInt()), SIGKILL);
        EXPECT_FALSE(err.contains("AddressSanitizer")) << err.toStdString();
        EXPECT_FALSE(err.contains("runtime error")) << err.toStdString();
    }
}

namespace {

/// SIGTERM to the program, and how long it took to end printed: the bound only keeps a hung
/// program from hanging the test (it is then killed). The program's errors are added to err.
bool sigtermAndMeasure(QProcess& program, QByteArray& err, const char* when)
{
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(program.processId()), SIGTERM);
    const bool ended = program.waitForFinished(60000);
    const qint64 ms = clock.elapsed();
    if (!ended) {
        ::kill(pid_t(program.processId()), SIGKILL);
        program.waitForFinished(5000);
    }
    err += program.readAllStandardError();
    if (ended)
        std::cout << "[ MEASURED ] the program ended " << ms << " ms after SIGTERM " << when << "\n";
    return ended;
}

} // namespace

TEST(Program, SigtermWhileAProjectOpensStopsTheOpenAndClosesTheWindows)
{
    // A project large enough that its first open takes a while; the signal comes as soon as the
    // open has made the project's database, so it finds the open with most of its steps ahead.
    IsolatedUser user(false, false);
    for (int i = 0; i < 3000; ++i) {
        const QString folder = user.Project + QStringLiteral("/Writings/Part %1").arg(i / 100);
        QDir().mkpath(folder);
        IsolatedUser::writeText(folder + QStringLiteral("/Scene %1.txt").arg(i), "Words of a scene.");
    }
    QProcess program;
    QByteArray err;
    ASSERT_TRUE(user.Start(program, err, false));
    ASSERT_TRUE(
        QuireTest::waitUntil([&] { return QFile::exists(user.Project + QStringLiteral("/project.metad")); }, 60000))
        << err.toStdString();
    const bool ended = sigtermAndMeasure(program, err, "during the open");
    ASSERT_TRUE(ended) << err.toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(program.exitCode(), 0);
    // The windows were closed as a window close closes them, after the open had returned.
    const qsizetype asked = err.indexOf("Quit requested"), closed = err.indexOf("The windows are closed");
    EXPECT_GE(asked, 0) << err.toStdString();
    EXPECT_GT(closed, asked) << err.toStdString();
    EXPECT_FALSE(err.contains("did not end within")) << err.toStdString();
    EXPECT_FALSE(err.contains("AddressSanitizer")) << err.toStdString();
}

TEST(Program, SigtermWhileAProjectReadsItsFoldersEndsItAtTheNextFolder)
{
    // A first open of thousands of folders (few enough entries for the open to ask nothing): the
    // signal comes once the open stores the folders' first new databases, with thousands still to
    // make and the tree still to build. The open stops at its next folder and the program ends in
    // its orderly way, not through the watchdog that ends a program whose loop cannot take the
    // signal.
    IsolatedUser user(false, false);
    const QString writings = user.Project + QStringLiteral("/Writings");
    for (int i = 0; i < 4000; ++i) {
        const QString folder = writings + QStringLiteral("/Part %1").arg(i);
        QDir().mkpath(folder);
        IsolatedUser::writeText(folder + QStringLiteral("/Scene.txt"), "Words of a scene.");
    }
    // The folders whose databases the open makes first: the first ones the system lists.
    QStringList first;
    for (QDirIterator it(writings, QDir::Dirs | QDir::NoDotAndDotDot); it.hasNext() && first.size() < 64;)
        first << it.next() + QStringLiteral("/file.metad");
    QProcess program;
    QByteArray err;
    ASSERT_TRUE(user.Start(program, err, false));
    ASSERT_TRUE(QuireTest::waitUntil(
        [&] { return std::any_of(first.begin(), first.end(), [](const QString& f) { return QFile::exists(f); }); },
        120000))
        << err.toStdString();
    const bool ended = sigtermAndMeasure(program, err, "while the open read its folders");
    ASSERT_TRUE(ended) << err.toStdString();
    EXPECT_FALSE(err.contains("could not take the quit signal")) << err.toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << err.toStdString();
    const qsizetype asked = err.indexOf("Quit requested"), closed = err.indexOf("The windows are closed");
    EXPECT_GE(asked, 0) << err.toStdString();
    EXPECT_GT(closed, asked) << err.toStdString();
    EXPECT_FALSE(err.contains("AddressSanitizer")) << err.toStdString();
}

namespace {

/// The environment of a terminal with no display to reach, the user's folders in `dir`.
QProcessEnvironment noDisplayEnv(const QuireTest::TempDir& dir)
{
    QProcessEnvironment env = childEnv();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(v));
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.file(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.file(QStringLiteral("data")));
    return env;
}

} // namespace

TEST(Program, TheHelpSwitchPrintsItsUsageEvenWithoutADisplay)
{
    // Typed in a terminal with no display to reach: the usage is printed and the program ends,
    // where making its window would have aborted it.
    QuireTest::TempDir dir;
    QProcessEnvironment env = noDisplayEnv(dir);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUIRE_EXE_PATH), {QStringLiteral("--help")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QByteArray out = p.readAllStandardOutput();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(out.contains("-h, --help")) << out.toStdString();
}

TEST(Program, LooksForItsLibrariesOnlyInFixedFolders)
{
    // Started from a folder the writer does not control (a download folder, say), the program must
    // not take a library from it: the loader tries no path relative to where it was started.
    QuireTest::TempDir dir;
    QProcessEnvironment env = noDisplayEnv(dir);
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(QUIRE_EXE_PATH), {QStringLiteral("--help")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    const QList<QByteArray> lines = p.readAllStandardError().split('\n');
    int tried = 0;
    for (const QByteArray& line : lines) {
        const qsizetype at = line.indexOf("trying file=");
        if (at < 0)
            continue;
        ++tried;
        const QByteArray path = line.mid(at + 12).trimmed();
        EXPECT_TRUE(path.startsWith('/'))
            << "a library is looked for where the program was started: " << path.toStdString();
    }
    EXPECT_GT(tried, 0) << "the loader reported no search";
}

TEST(Program, ALockFolderThatIsALinkEndsWithAMessage)
{
    // No private runtime folder of the session, and the folder in the user's data folder that takes
    // its place is a symbolic link: the program refuses it with a message, not an abort.
    QuireTest::TempDir dir;
    QDir().mkpath(dir.file(QStringLiteral("data/Quirewright")));
    QDir().mkpath(dir.file(QStringLiteral("elsewhere")));
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("elsewhere")), dir.file(QStringLiteral("data/Quirewright/Run"))));
    QProcessEnvironment env = childEnv();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.file(QStringLiteral("data")));
    QProcess p;
    p.setProcessEnvironment(env);
    QByteArray err;
    QObject::connect(&p, &QProcess::readyReadStandardError, [&] { err += p.readAllStandardError(); });
    p.start(QStringLiteral(QUIRE_EXE_PATH), {});
    ASSERT_TRUE(p.waitForStarted(10000));
    // The message is printed, then shown in a box that waits for the user: the test ends it there.
    const bool said = QuireTest::waitUntil(
        [&] { return err.contains("not a private folder") || p.state() == QProcess::NotRunning; }, 60000);
    const bool crashed = p.state() == QProcess::NotRunning && p.exitStatus() == QProcess::CrashExit;
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(10000);
    }
    err += p.readAllStandardError();
    EXPECT_TRUE(said);
    EXPECT_FALSE(crashed) << err.toStdString();
    EXPECT_TRUE(err.contains("not a private folder")) << err.toStdString();
    EXPECT_FALSE(err.contains("terminate")) << err.toStdString();
}

#endif
