#include "foundation/QzSysUtils.h"

#include "foundation/QzSingleInstance.h"
#include "TestUtils.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUuid>

#include "foundation/AppBaseException.h"

#include <gtest/gtest.h>

#include <thread>

#include <unistd.h>

namespace {

const char* const kChildEnv = "QUIRE_SINGLE_INSTANCE_CHILD";

} // namespace

// Runs only as the second process started by SingleInstanceAcrossTwoProcesses.
TEST(QzSysUtilsChild, SecondStartAsksTheFirstForAWindow)
{
    const QString name = qEnvironmentVariable(kChildEnv);
    if (name.isEmpty())
        GTEST_SKIP() << "runs as the second process of another test";
    std::unique_ptr<TQzSingleInstance> handle;
    EXPECT_FALSE(QzSysUtils::CreateSingleInstanceMutex(name, handle, true));
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(TQzSingleInstance::SendToPrimary(name, TQzSingleInstance::NewWindowCommand));
}

TEST(QzSysUtils, SingleInstanceAcrossTwoProcesses)
{
    const QString name = "QuireTest_" + QUuid::createUuid().toString(QUuid::Id128);
    std::unique_ptr<TQzSingleInstance> first;
    ASSERT_TRUE(QzSysUtils::CreateSingleInstanceMutex(name, first, true));
    ASSERT_NE(first, nullptr);
    int requests = 0;
    QObject::connect(first.get(), &TQzSingleInstance::NewWindowRequested, [&] { ++requests; });

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildEnv, name);
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=QzSysUtilsChild.*"});
    ASSERT_TRUE(second.waitForStarted());
    ASSERT_TRUE(QuireTest::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
    EXPECT_EQ(requests, 1);

    // Any other text is answered but does nothing.
    bool answered = false;
    std::thread sender([&] { answered = TQzSingleInstance::SendToPrimary(name, "cmd_Other"); });
    QuireTest::waitUntil([&] { return answered; }, 5000);
    sender.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(requests, 1);

    // A second holder in this process is refused too; after the release the name is free.
    std::unique_ptr<TQzSingleInstance> again;
    EXPECT_FALSE(QzSysUtils::CreateSingleInstanceMutex(name, again, true));
    first.reset();
    EXPECT_TRUE(QzSysUtils::CreateSingleInstanceMutex(name, again, false));
    EXPECT_EQ(again, nullptr);
    EXPECT_FALSE(TQzSingleInstance::SendToPrimary(name, TQzSingleInstance::NewWindowCommand, 500));
    EXPECT_TRUE(TQzSingleInstance::LockFilePath(name).contains(QString::number(::geteuid())));
}

TEST(QzSysUtils, OnlyOurOwnChildProcessesAreFoundAndEnded)
{
    QProcess ours;
    QProcess foreign; // runs the same program, but was not registered
    ours.start("sleep", {"30"});
    foreign.start("sleep", {"30"});
    ASSERT_TRUE(ours.waitForStarted());
    ASSERT_TRUE(foreign.waitForStarted());
    QzSysUtils::RegisterChildProcess(ours.processId(), true);

    EXPECT_TRUE(QzSysUtils::FindHiddenProcess("SLEEP", false));
    EXPECT_FALSE(QzSysUtils::FindHiddenProcess("soffice.bin", false));
    EXPECT_TRUE(QzSysUtils::FindHiddenProcess("sleep", true));
    EXPECT_TRUE(ours.waitForFinished(5000));
    EXPECT_EQ(foreign.state(), QProcess::Running);
    EXPECT_FALSE(QzSysUtils::FindHiddenProcess("sleep", false));
    foreign.kill();
    foreign.waitForFinished();

    QProcess visible;
    visible.start("sleep", {"30"});
    ASSERT_TRUE(visible.waitForStarted());
    QzSysUtils::RegisterChildProcess(visible.processId(), false);
    EXPECT_FALSE(QzSysUtils::FindHiddenProcess("sleep", true));
    QzSysUtils::UnregisterChildProcess(visible.processId());
    visible.kill();
    visible.waitForFinished();
}

TEST(QzSysUtils, SystemFacts)
{
    EXPECT_FALSE(QzSysUtils::GetWinUserName().isEmpty());
    EXPECT_TRUE(QzSysUtils::IsMainThread());
    bool inWorker = true;
    std::thread([&] { inWorker = QzSysUtils::IsMainThread(); }).join();
    EXPECT_FALSE(inWorker);
    EXPECT_TRUE(QzSysUtils::GetAppPathFromRegistry("sh").endsWith("/sh"));
    EXPECT_EQ(QzSysUtils::GetAppPathFromRegistry(""), "");

    int calls = 0;
    QzSysUtils::SetClipboardHook([&](const QString&) {
        if (++calls < 3)
            throw EAppBaseException("busy");
    });
    QzSysUtils::SetClipboardTextRetry("x");
    EXPECT_EQ(calls, 3);
    // The outline's count and pause: two tries are not enough here, and the failure says why.
    calls = 0;
    try {
        QzSysUtils::SetClipboardTextRetry("x", 2, 1);
        ADD_FAILURE() << "two tries cannot succeed";
    } catch (const EAppBaseException& e) {
        EXPECT_TRUE(e.Message().contains("busy"));
    }
    EXPECT_EQ(calls, 2);
    QzSysUtils::SetClipboardHook(nullptr);
}
