// The program as a user starts it: two real processes under the single-instance rule, the preview
// server of the first answering a real HTTP client on loopback, and a clean end.
#include "app/AppGlobals.h"
#include "foundation/QzSingleInstance.h"

#include "TestUtils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

#ifdef QUIRE_EXE_PATH

#include <httplib.h>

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
    first.setProcessEnvironment(env);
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
    EXPECT_TRUE(QuireTest::waitUntil([] { return processesOfThisTest().isEmpty(); }, 15000))
        << processesOfThisTest().join(u' ').toStdString();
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

TEST(Program, VersionOptionPrintsTheVersion)
{
    QProcess p;
    p.setProcessEnvironment(childEnv());
    p.start(QStringLiteral(QUIRE_EXE_PATH), {QStringLiteral("--version")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardOutput().startsWith("Quirewright "));
}

#endif
