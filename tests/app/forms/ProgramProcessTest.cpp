// The program as a user starts it: two real processes under the single-instance rule.
#include "app/AppGlobals.h"
#include "foundation/QzSingleInstance.h"

#include "TestUtils.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

#ifdef QUIRE_EXE_PATH

namespace {

QProcessEnvironment childEnv()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // An ASan build's leak report at exit is not what these tests look at.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return env;
}

} // namespace

TEST(Program, SecondStartShowsTheAlertAndEndsWhileTheFirstRunsOn)
{
    const QString name = QString::fromLatin1(AppGlobals::MutexName);
    QProcess first;
    first.setProcessEnvironment(childEnv());
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(QStringLiteral(QUIRE_EXE_PATH), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    // The first copy answers "cmd_NewWin" once it is up.
    ASSERT_TRUE(QuireTest::waitUntil(
        [&] { return TQzSingleInstance::SendToPrimary(name, QStringLiteral("cmd_NewWin"), 500); }, 60000));

    QProcess second;
    second.setProcessEnvironment(childEnv());
    QElapsedTimer timer;
    timer.start();
    second.start(QStringLiteral(QUIRE_EXE_PATH), {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_GE(timer.elapsed(), 3500) << "the alert stays about 4 seconds";
    EXPECT_EQ(first.state(), QProcess::Running) << "the first copy is untouched";

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(TQzSingleInstance::SendToPrimary(name, QStringLiteral("cmd_NewWin"), 500));
    EXPECT_TRUE(QFile::exists(AppGlobals::GetAppLocalDataFolder() + QStringLiteral("/UserCentralDB.metad")));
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
