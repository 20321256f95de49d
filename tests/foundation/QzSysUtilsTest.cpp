#include "foundation/QzSysUtils.h"

#include "foundation/QzSingleInstance.h"
#include "EnvGuard.h"
#include "TestHost.h"
#include "TestUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUuid>

#include "foundation/AppBaseException.h"
#include "foundation/QzFileOps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <thread>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

namespace {

const char* const kChildEnv = "QUIRE_SINGLE_INSTANCE_CHILD";
const char* const kHolderEnv = "QUIRE_SINGLE_INSTANCE_HOLDER";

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
    QObject::connect(first.get(), &TQzSingleInstance::NewWindowRequested, first.get(), [&] { ++requests; });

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

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

} // namespace

// The running copy reads one short line per sender: a longer text, or one cut off by a hang-up, is
// dropped without an answer, and the copy keeps answering the next sender.
TEST(QzSingleInstance, AnOverlongOrCutOffTextIsDroppedAndTheNextIsAnswered)
{
    const QString name = "Q" + QUuid::createUuid().toString(QUuid::Id128).left(8);
    TQzSingleInstance first(name);
    ASSERT_TRUE(first.TryAcquire());
    int requests = 0;
    QObject::connect(&first, &TQzSingleInstance::NewWindowRequested, &first, [&] { ++requests; });
    const QByteArray path = QFile::encodeName(TQzSingleInstance::ServerPath(name));
    EXPECT_EQ(modeOf(TQzSingleInstance::ServerPath(name)) & 0777, 0600u);

    // What the raw sender got back before the copy closed the connection; -1 when it could not send.
    auto rawSend = [&path](const QByteArray& data, bool hangUp) -> QByteArray {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0
            || ::send(fd, data.constData(), size_t(data.size()), MSG_NOSIGNAL) != data.size()) {
            ::close(fd);
            return "-1";
        }
        if (hangUp)
            ::shutdown(fd, SHUT_WR);
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        QByteArray got;
        char buf[64];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
            got.append(buf, qsizetype(n));
        ::close(fd);
        return got;
    };
    struct Case
    {
        const char* what;
        QByteArray data;
        bool hangUp;
    };
    const Case cases[] = {
        {"over-long, no line end", QByteArray(4000, 'x'), false},
        {"over-long line", QByteArray(2000, 'x') + "\n", false},
        {"cut off", QByteArray("cmd_New"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray got;
        std::atomic<bool> done{false};
        std::thread sender([&] {
            got = rawSend(c.data, c.hangUp);
            done = true;
        });
        QuireTest::waitUntil([&] { return done.load(); }, 10000);
        sender.join();
        EXPECT_EQ(got, QByteArray());
    }
    EXPECT_EQ(requests, 0);

    std::atomic<bool> answered{false};
    std::thread sender([&] { answered = TQzSingleInstance::SendToPrimary(name, TQzSingleInstance::NewWindowCommand); });
    QuireTest::waitUntil([&] { return answered.load(); }, 5000);
    sender.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(requests, 1);

    // Released: the socket file goes with the lock.
    first.Release();
    EXPECT_FALSE(QFileInfo::exists(TQzSingleInstance::ServerPath(name)));
}

// Anyone may create a file under a known name in /tmp before us (and so hold the lock or listen in
// our place): the lock never goes to a shared folder, only to a folder no one else can enter.
TEST(QzSingleInstance, LockLivesInAPrivateFolderOnly)
{
    QuireTest::TempDir dir;
    EnvGuard data("XDG_DATA_HOME", QFile::encodeName(dir.file("data")));
    const QString fallback = dir.file("data") + "/Quirewright/Run";
    QDir().mkpath(dir.file("open"));
    QFile::setPermissions(dir.file("open"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
                              | QFile::ReadGroup | QFile::ExeGroup);
    QDir().mkpath(dir.file("private"));
    QFile::setPermissions(dir.file("private"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(
        ::symlink(QFile::encodeName(dir.file("private")).constData(), QFile::encodeName(dir.file("link")).constData()),
        0);

    struct Case
    {
        const char* what;
        QByteArray runtimeDir; // empty: unset
        QString expectedFolder;
    };
    const Case cases[] = {
        {"no runtime folder", QByteArray(), fallback},
        {"runtime folder others can enter", QFile::encodeName(dir.file("open")), fallback},
        {"runtime folder that is a link", QFile::encodeName(dir.file("link")), fallback},
        {"runtime folder that does not exist", QFile::encodeName(dir.file("missing")), fallback},
        {"relative runtime folder", QByteArray("private"), fallback},
        {"private runtime folder", QFile::encodeName(dir.file("private")), dir.file("private")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnvGuard runtime("XDG_RUNTIME_DIR", c.runtimeDir);
        if (c.runtimeDir.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        // short: the socket's path has a length limit, and the test folder is deep already
        const QString name = "Q" + QUuid::createUuid().toString(QUuid::Id128).left(8);
        const QString lock = TQzSingleInstance::LockFilePath(name);
        EXPECT_EQ(QFileInfo(lock).path(), c.expectedFolder);
        EXPECT_EQ(QFileInfo(TQzSingleInstance::ServerPath(name)).path(), c.expectedFolder);
        EXPECT_EQ(modeOf(c.expectedFolder) & 07777, 0700u);

        TQzSingleInstance first(name);
        ASSERT_TRUE(first.TryAcquire());
        EXPECT_TRUE(QFileInfo::exists(lock));
        TQzSingleInstance second(name);
        EXPECT_FALSE(second.TryAcquire());
    }
}

// Runs only as the holder started by AKilledCopyLeavesTheLockFree: takes the lock and waits to be killed.
TEST(QzSysUtilsChild, HoldsTheLockUntilKilled)
{
    const QString name = qEnvironmentVariable(kHolderEnv);
    if (name.isEmpty())
        GTEST_SKIP() << "runs as the holder of another test";
    TQzSingleInstance holder(name);
    ASSERT_TRUE(holder.TryAcquire());
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(60));
}

// The lock ends with its holder however the holder ends, and a lock file that cannot be opened is an
// error of its own: not "another copy is running".
TEST(QzSingleInstance, AKilledCopyLeavesTheLockFreeAndAnUnusableLockFileIsAnError)
{
    const QString name = "Q" + QUuid::createUuid().toString(QUuid::Id128).left(8);
    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kHolderEnv, name);
    holder.setProcessEnvironment(env);
    holder.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=QzSysUtilsChild.HoldsTheLockUntilKilled"});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(QuireTest::waitUntil([&] { return holder.readAllStandardOutput().contains("held"); }, 30000));
    {
        TQzSingleInstance second(name);
        EXPECT_FALSE(second.TryAcquire());
    }
    ::kill(pid_t(holder.processId()), SIGKILL);
    ASSERT_TRUE(holder.waitForFinished(10000));
    TQzSingleInstance next(name);
    EXPECT_TRUE(next.TryAcquire());
    next.Release();

    const QString other = "Q" + QUuid::createUuid().toString(QUuid::Id128).left(8);
    ASSERT_TRUE(QDir().mkpath(TQzSingleInstance::LockFilePath(other))); // a folder in the lock's place
    TQzSingleInstance blocked(other);
    EXPECT_THROW(blocked.TryAcquire(), EFileOpError);
    EXPECT_FALSE(blocked.IsPrimary());
    QDir().rmdir(TQzSingleInstance::LockFilePath(other));
}

TEST(QzSingleInstance, FallbackFolderIsMadePrivateOrRefused)
{
    QuireTest::TempDir dir;
    EnvGuard data("XDG_DATA_HOME", QFile::encodeName(dir.file("data")));
    EnvGuard runtime("XDG_RUNTIME_DIR", QByteArray());
    qunsetenv("XDG_RUNTIME_DIR");
    const QString fallback = dir.file("data") + "/Quirewright/Run";

    // Left wider than 0700 (by hand, or by an older copy): narrowed before use.
    QDir().mkpath(fallback);
    ASSERT_EQ(::chmod(QFile::encodeName(fallback).constData(), 0777), 0);
    TQzSingleInstance first("Q" + QUuid::createUuid().toString(QUuid::Id128).left(8));
    ASSERT_TRUE(first.TryAcquire());
    EXPECT_EQ(modeOf(fallback) & 07777, 0700u);
    first.Release();

    // A link in its place may lead into a folder others can enter: refused, nothing is created there.
    QDir(fallback).removeRecursively();
    QDir().mkpath(dir.file("elsewhere"));
    ASSERT_EQ(::symlink(QFile::encodeName(dir.file("elsewhere")).constData(), QFile::encodeName(fallback).constData()),
              0);
    TQzSingleInstance second("Q" + QUuid::createUuid().toString(QUuid::Id128).left(8));
    EXPECT_THROW(second.TryAcquire(), EFileOpError);
    EXPECT_TRUE(QDir(dir.file("elsewhere")).isEmpty());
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
    auto host = std::make_shared<QuireTest::TTestHost<>>();
    host->OnClipboard = [&](const QString&) {
        if (++calls < 3)
            throw EAppBaseException("busy");
    };
    QzAppHost::TScopedHost installed(host);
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
}

TEST(QzSysUtils, PinLocalTimeZoneKeepsTheZoneAndAnyChoiceOfTheUser)
{
    // A time zone the user chose, even the empty one (UTC), is left as it is.
    for (const QByteArray& chosen : {QByteArray("Europe/Paris"), QByteArray()}) {
        EnvGuard tz("TZ", chosen);
        QzSysUtils::PinLocalTimeZone();
        EXPECT_TRUE(qEnvironmentVariableIsSet("TZ"));
        EXPECT_EQ(qgetenv("TZ"), chosen);
    }
    // Unset, it becomes the system's zone file: the same local time as before.
    EnvGuard tz("TZ", QByteArray());
    qunsetenv("TZ");
    ::tzset();
    const std::time_t t = 1700000000;
    std::tm before{};
    ::localtime_r(&t, &before);
    QzSysUtils::PinLocalTimeZone();
    EXPECT_EQ(qgetenv("TZ"), QByteArray(":/etc/localtime"));
    std::tm after{};
    ::localtime_r(&t, &after);
    EXPECT_EQ(after.tm_hour, before.tm_hour);
    EXPECT_EQ(after.tm_gmtoff, before.tm_gmtoff);
}

TEST(QzSysUtils, ACrashEndsOurChildrenWithTheProcessesTheyStarted)
{
    // A wrapper in a process group of its own with a child of its own, as an office instance is.
    QProcess wrapper;
    wrapper.setChildProcessModifier([] { ::setpgid(0, 0); });
    wrapper.start("sh", {"-c", "sleep 30 & echo $!; wait"});
    ASSERT_TRUE(wrapper.waitForStarted());
    ASSERT_TRUE(wrapper.waitForReadyRead(5000));
    const pid_t grandchild = pid_t(wrapper.readLine().trimmed().toLongLong());
    ASSERT_GT(grandchild, 0);
    QzSysUtils::RegisterChildProcess(wrapper.processId(), true);

    QzSysUtils::EndChildProcessesFromSignalHandler();
    EXPECT_TRUE(wrapper.waitForFinished(5000));
    EXPECT_TRUE(QuireTest::waitUntil([&] { return ::kill(grandchild, 0) != 0; }, 60000))
        << "the wrapper's own child outlived it";
    QzSysUtils::UnregisterChildProcess(wrapper.processId());
}

TEST(QzSysUtils, OpenFileLimitIsRaisedToTheHardLimit)
{
    rlimit lim{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &lim), 0);
    if (lim.rlim_max != RLIM_INFINITY && lim.rlim_max <= 64)
        GTEST_SKIP() << "the hard limit of open files leaves nothing to raise";
    // In a forked child, which makes system calls only: the test process keeps its own limit.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        rlimit low = lim;
        low.rlim_cur = 64;
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0 || QzSysUtils::OpenFileLimit() != 64)
            ::_exit(10);
        const long raised = QzSysUtils::RaiseOpenFileLimit();
        rlimit now{};
        if (::getrlimit(RLIMIT_NOFILE, &now) != 0 || now.rlim_cur <= 64 || long(now.rlim_cur) != raised)
            ::_exit(11);
        // The hard limit itself, or (where an unlimited soft limit is refused) a high one.
        if (now.rlim_cur != lim.rlim_max && now.rlim_cur < (rlim_t(1) << 20))
            ::_exit(12);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
