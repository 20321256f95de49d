/*
 * Checks the process snapshot against live children that the tests start themselves.
 * TOsProcessInfo fills its list on first use; items found there by name or id give their threads
 * and can end their process. TerminateProcess must end a descendant, even one that ignores
 * SIGTERM, and refuse the other processes tried here. The last test counts the update callbacks to
 * tell when the list was really read again.
 */
#include "foundation/ProcessInfo.h"

#include "TestUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

namespace {

/// A child process under a name of our own (a copy of `sleep`), so the snapshot can tell it apart.
class NamedChild
{
public:
    explicit NamedChild(const QString& name)
    {
        const QString sleepExe = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        FPath = FDir.file(name);
        // QFile::copy carries the permissions over, so the copy can be executed; the process then
        // runs under the copy's file name.
        FOk = !sleepExe.isEmpty() && QFile::copy(sleepExe, FPath);
        if (FOk) {
            // Sixty seconds outlast the test, yet the child still ends by itself if the destructor
            // never runs.
            FProcess.start(FPath, {QStringLiteral("60")});
            FOk = FProcess.waitForStarted(10000);
        }
    }
    ~NamedChild()
    {
        // Waiting after the kill lets QProcess collect the child before the members are destroyed.
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(10000);
        }
    }
    bool Ok() const { return FOk; }
    QProcess& Process() { return FProcess; }

private:
    // Declared before FProcess, so the directory holding the executable outlives the process
    // object.
    QuireTest::TempDir FDir;
    QString FPath;
    QProcess FProcess;
    bool FOk = false;
};

} // namespace

TEST(ProcessInfo, FindsOurChildByNameInAnotherCaseAndEndsIt)
{
    // The name has 15 characters, the most Linux keeps in a process's short name, so it is not cut
    // there.
    NamedChild child(QStringLiteral("QzProcInfoChild"));
    ASSERT_TRUE(child.Ok());
    const auto pid = quint32(child.Process().processId());

    // The list is read at the first RunningProcesses call, which has to come after the child has
    // started.
    TOsProcessInfo info;
    TProcessItem* item = info.RunningProcesses().FindByName(QStringLiteral("qzPROCinfoCHILD"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->ProcessID, pid);
    EXPECT_EQ(item->ExeFile, QStringLiteral("QzProcInfoChild"));
    EXPECT_EQ(item->ToString(), item->ExeFile);
    // QProcess starts the child directly from here, which makes it the descendant that
    // TerminateProcess is allowed to end.
    EXPECT_EQ(item->ParentProcessID, quint32(::getpid()));
    EXPECT_EQ(item->ThreadsCount, 1);
    EXPECT_EQ(info.RunningProcesses().FindByID(pid), item);

    const TThreadCollection& threads = item->Threads();
    ASSERT_EQ(threads.Count(), 1);
    EXPECT_EQ(threads[0].ThreadID, pid) << "a process's first thread has the process's id";
    EXPECT_EQ(threads[0].OwnerProcessID, pid);
    EXPECT_NE(threads.FindByID(pid), nullptr);
    EXPECT_EQ(&item->Threads(), &threads) << "threads are read once";

    EXPECT_TRUE(item->TerminateProcess());
    ASSERT_TRUE(child.Process().waitForFinished(10000));
    // QProcess reports death by a signal as CrashExit; a sleep that ran out would give NormalExit.
    EXPECT_EQ(child.Process().exitStatus(), QProcess::CrashExit);
}

TEST(ProcessInfo, AChildThatIgnoresTheRequestIsKilled)
{
    // An ignored signal stays ignored across exec, so `sleep` itself ignores the polite request.
    QProcess child;
    // "ready" is printed only after the trap is set, so waiting for output rules out a request
    // that arrives too early. exec keeps the process id, so processId() then names the sleep
    // itself.
    child.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("trap '' TERM; echo ready; exec sleep 60")});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForReadyRead(10000));

    TOsProcessInfo info;
    TProcessItem* item = info.RunningProcesses().FindByID(quint32(child.processId()));
    ASSERT_NE(item, nullptr);
    // SIGTERM alone would leave this child running, so success takes a signal that cannot be
    // ignored.
    EXPECT_TRUE(item->TerminateProcess());
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
}

TEST(ProcessInfo, RefusesProcessesThatAreNotOurDescendants)
{
    // A detached process of the same user: we could signal it, but it is not ours to end.
    qint64 detachedPid = 0;
    ASSERT_TRUE(QProcess::startDetached(QStandardPaths::findExecutable(QStringLiteral("sleep")), {QStringLiteral("60")},
                                        QString(), &detachedPid));
    ASSERT_GT(detachedPid, 0);

    // Besides the detached process: 1 is init, getpid() is the test itself, 0 would mean the whole
    // process group to kill(), and the last lies above the ids Linux hands out.
    for (const quint32 pid : {quint32(detachedPid), 1u, quint32(::getpid()), 0u, 0x7FFFFFF0u}) {
        TProcessItem item;
        item.ProcessID = pid;
        // Starts as true, so a call that throws before assigning fails the second check as well.
        bool ended = true;
        EXPECT_NO_THROW(ended = item.TerminateProcess()) << pid;
        EXPECT_FALSE(ended) << pid;
    }
    // Signal 0 delivers nothing and only asks whether the process exists. The real kill follows
    // because no QProcess object owns this one.
    EXPECT_EQ(::kill(pid_t(detachedPid), 0), 0) << "the detached process still runs";
    ::kill(pid_t(detachedPid), SIGKILL);
}

TEST(ProcessInfo, SnapshotIsTakenOnceAndRefreshedOnRequest)
{
    TOsProcessInfo info;
    int before = 0, after = 0;
    bool cancel = false;
    // Captures by reference, so changing `cancel` further down decides later refreshes.
    info.SetOnBeforeUpdateList([&](TOsProcessInfo&, bool& c) {
        ++before;
        c = cancel;
    });
    info.SetOnAfterUpdateList([&](TOsProcessInfo&) { ++after; });

    TProcessCollection& first = info.RunningProcesses();
    ASSERT_GT(first.Count(), 0);
    // The time stamp and the first item's address together identify this snapshot; both must
    // survive a cancelled refresh.
    const QDateTime stamp = first.LastUpdate();
    TProcessItem* firstItem = &first[0];
    info.RunningProcesses();
    EXPECT_EQ(before, 1) << "a second read does not refresh";
    EXPECT_EQ(&info.RunningProcesses()[0], firstItem);

    TProcessItem* self = info.CurrentProcess();
    ASSERT_NE(self, nullptr);
    int walked = 0;
    bool selfWalked = false;
    for (TProcessItem& p : first) {
        selfWalked = selfWalked || &p == self;
        ++walked;
    }
    EXPECT_EQ(walked, first.Count()) << "the enumerator visits every item once";
    EXPECT_TRUE(selfWalked);
    int threads = 0;
    for (const TThreadItem& t : self->Threads()) {
        EXPECT_EQ(t.OwnerProcessID, self->ProcessID);
        ++threads;
    }
    EXPECT_EQ(threads, self->Threads().Count());
    EXPECT_GE(threads, 1);
    EXPECT_EQ(self->ProcessID, quint32(::getpid()));
    EXPECT_EQ(self->ExeFile, QFileInfo(QCoreApplication::applicationFilePath()).fileName());

    cancel = true;
    info.UpdateList();
    // The before callback runs even when it cancels, so its count rises while the after count
    // stays at 1.
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 1) << "a cancelled refresh changes nothing";
    EXPECT_EQ(info.RunningProcesses().LastUpdate(), stamp);
    EXPECT_EQ(&info.RunningProcesses()[0], firstItem);

    cancel = false;
    EXPECT_FALSE(info.Active());
    EXPECT_EQ(info.UpdateInterval(), 1000);
    info.SetUpdateInterval(10);
    info.SetActive(true);
    // Checked without running the event loop, so this refresh happens inside SetActive; the third
    // one has to come from the timer.
    EXPECT_EQ(after, 2) << "switching the timer on refreshes at once";
    EXPECT_TRUE(QuireTest::waitUntil([&] { return after >= 3; })) << "the timer refreshes";
    // The callbacks refer to counters that are destroyed before `info`, so the timer is stopped
    // while they still exist.
    info.SetActive(false);
    EXPECT_FALSE(info.Active());
}
