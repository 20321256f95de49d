#include "DocxFixture.h"
#include "office/OfficeDocument.h"
#include "office/OfficeInstallation.h"
#include "office/OfficeInstance.h"
#include "OfficeTestSupport.h"
#include "office/QzOLEUtils.h"
#include "ProcessTree.h"
#include "TestUtils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <gtest/gtest.h>

namespace {

TOfficeInstance::Options Bounded(int callMs = OfficeTestOptions().CallTimeoutMs)
{
    TOfficeInstance::Options o = OfficeTestOptions();
    o.CallTimeoutMs = callMs;
    return o;
}

} // namespace

TEST(OfficeInstance, LoadsCountsStoresAndEndsCleanly)
{
    REQUIRE_OFFICE();
    QuireTest::TempDir dir;
    const QString src = DocxFixture::WritePages(dir.file("three.docx"), 3);
    QString profile;
    long long pid = 0;
    {
        TOfficeInstance office(Bounded());
        auto doc = office.LoadDocument(src, {});
        profile = office.ProfileFolder();
        pid = office.ProcessId();
        EXPECT_TRUE(QDir(profile).exists());
        EXPECT_EQ(doc->PageCount(), 3); // the live layout, not a stored statistic (the file has none)
        EXPECT_TRUE(doc->Text().startsWith("Page 1\rThe quick brown fox"));
        EXPECT_GE(doc->WordCount(), 30);
        doc->StoreTo(dir.file("three.pdf"), "writer_pdf_Export");
        EXPECT_GT(QFileInfo(dir.file("three.pdf")).size(), 0);
        doc->Close();
        EXPECT_FALSE(doc->IsOpen());
        EXPECT_EQ(office.StartCount(), 1);
    }
    // ending the instance ends its process group and removes its profile
    EXPECT_FALSE(QDir(profile).exists());
    EXPECT_NE(::kill(pid_t(pid), 0), 0);
}

TEST(OfficeInstance, RestartsAfterItsProcessWasKilled)
{
    REQUIRE_OFFICE();
    QuireTest::TempDir dir;
    const QString src = DocxFixture::WritePages(dir.file("two.docx"), 2);
    TOfficeInstance office(Bounded());
    auto first = office.LoadDocument(src, {TOfficeLoadOptions{true, true, {}}});
    const long long pid = office.ProcessId();
    ASSERT_GT(pid, 0);

    ::kill(-pid_t(pid), SIGKILL); // a crash of the whole office, behind our back

    // the document went down with it, and says so instead of talking to a new process
    EXPECT_THROW(first->Text(), EAppBaseException);
    auto second = office.LoadDocument(src, {TOfficeLoadOptions{true, true, {}}});
    EXPECT_EQ(second->PageCount(), 2);
    EXPECT_EQ(office.StartCount(), 2);
    EXPECT_NE(office.ProcessId(), pid);
}

TEST(OfficeInstance, AnOfficeThatEndedIsSeenAtOnceWithoutACallAndTheNextStartReplacesIt)
{
    // The window asks whether the office runs before it opens a document, to start it on a worker
    // when not: an office that crashed must be seen as gone then, not only by the next call.
    REQUIRE_OFFICE();
    QuireTest::TempDir dir;
    const QString src = DocxFixture::WritePages(dir.file("two.docx"), 2);
    TOfficeInstance office(Bounded());
    office.EnsureStarted();
    ASSERT_TRUE(office.SeemsRunning());
    const pid_t launcher = pid_t(office.ProcessId());
    pid_t soffice = 0;
    for (const QuireTest::ProcessInfo& p : QuireTest::allProcesses())
        if (p.Parent == launcher && p.Name.startsWith(QStringLiteral("soffice")))
            soffice = p.Pid;
    ASSERT_GT(soffice, 0) << "the launcher's office process";

    ::kill(soffice, SIGKILL); // the office itself ends, behind our back; its launcher is our process

    EXPECT_TRUE(QuireTest::waitUntil([&] { return !office.SeemsRunning(); }, 60000));
    EXPECT_FALSE(office.IsRunning());
    office.EnsureStarted();
    EXPECT_TRUE(office.SeemsRunning());
    EXPECT_EQ(office.StartCount(), 2);
    EXPECT_EQ(office.LoadDocument(src, {TOfficeLoadOptions{true, true, {}}})->PageCount(), 2);
}

TEST(OfficeInstance, AnInsertionNamesTheDocumentAsTheCallerShowsIt)
{
    // The combined document inserts temporary copies: an error names the writer's document instead.
    REQUIRE_OFFICE();
    QuireTest::TempDir dir;
    const QString copy = DocxFixture::Write(dir.file("TEMP_20261217.docx"), {"Inserted words"});
    TOfficeInstance office(Bounded());
    auto doc = office.NewDocument();
    EXPECT_TRUE(doc->AppendDocument(copy, QStringLiteral("Writings/Chapter.docx"))) << "its text came in";
    ::kill(-pid_t(office.ProcessId()), SIGKILL);
    EXPECT_TRUE(QuireTest::waitUntil([&] { return !office.SeemsRunning(); }, 60000));
    try {
        doc->AppendDocument(copy, QStringLiteral("Writings/Chapter.docx"));
        ADD_FAILURE() << "inserted into an office that ended";
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.contains("inserting Writings/Chapter.docx")) << e.what();
        EXPECT_FALSE(message.contains("TEMP_")) << e.what();
    }
}

TEST(OfficeInstance, HungCallTimesOutEndsTheInstanceAndTheNextCallRestartsIt)
{
    REQUIRE_OFFICE();
    QuireTest::TempDir dir;
    const QString src = DocxFixture::WritePages(dir.file("one.docx"), 1);
    // The open itself may take longer than the bound on a busy machine: the bound is for what follows.
    TOfficeInstance office(Bounded());
    auto doc = office.LoadDocument(src, {TOfficeLoadOptions{true, true, {}}});
    const long long pid = office.ProcessId();
    office.SetCallTimeoutMs(3000);

    ::kill(-pid_t(pid), SIGSTOP); // the office stops answering (as behind a modal dialog)
    QElapsedTimer clock;
    clock.start();
    try {
        const QString text = doc->Text();
        FAIL() << "a call into a stopped office returned after " << clock.elapsed() << " ms: " << text.toStdString();
    } catch (const EOfficeTimeout& e) {
        EXPECT_TRUE(e.Message().contains("within 3000 ms")) << e.Message().toStdString();
    }
    EXPECT_NE(::kill(pid_t(pid), 0), 0) << "the hung office was not ended";

    office.SetCallTimeoutMs(Bounded().CallTimeoutMs);
    auto again = office.LoadDocument(src, {TOfficeLoadOptions{true, true, {}}});
    EXPECT_EQ(again->PageCount(), 1);
    EXPECT_EQ(office.StartCount(), 2);
}

TEST(OfficeInstance, EndingTheProcessWideInstanceEndsItsOfficeEvenWhileHeldOrHung)
{
    REQUIRE_OFFICE();
    QuireTest::TempDir dir;
    const QString src = DocxFixture::WritePages(dir.file("one.docx"), 1);
    const auto officeOf = [](pid_t group) {
        QStringList found;
        for (const QuireTest::ProcessInfo& p : QuireTest::allProcesses())
            if (p.State != 'Z' && ::getpgid(p.Pid) == group)
                found << QStringLiteral("%1 %2").arg(p.Pid).arg(p.Name);
        return found;
    };

    // Still held by a user of it (a converter, a document): its office ends all the same.
    TOfficeInstance::ReleasePrivateInstance();
    std::shared_ptr<TOfficeInstance> held = TOfficeInstance::PrivateInstance();
    auto doc = held->LoadDocument(src, {TOfficeLoadOptions{true, true, {}}});
    const pid_t pid = pid_t(held->ProcessId());
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(officeOf(pid).join(u' ').contains(QStringLiteral("soffice.bin")))
        << officeOf(pid).join(u' ').toStdString();
    const QString profile = held->ProfileFolder();
    TOfficeInstance::ReleasePrivateInstance();
    EXPECT_TRUE(QuireTest::waitUntil([&] { return officeOf(pid).isEmpty(); }, 60000))
        << officeOf(pid).join(u' ').toStdString();
    EXPECT_FALSE(QDir(profile).exists());
    EXPECT_NE(TOfficeInstance::PrivateInstance(), held) << "the next user gets a new one";
    // Its holder's next call (a worker the program's end did not wait for) starts no office again.
    EXPECT_THROW(held->LoadDocument(src, {TOfficeLoadOptions{true, true, {}}}), EOfficeError);
    EXPECT_EQ(held->ProcessId(), 0);
    EXPECT_EQ(held->StartCount(), 1);
    doc.reset();
    held.reset();
    TOfficeInstance::ReleasePrivateInstance();

    // A call that hangs on another thread holds the instance: its end does not wait for the call's
    // bound, it ends the office (wrapper and soffice.bin), and the call comes back failed.
    auto hung = std::make_unique<TOfficeInstance>(Bounded(120000));
    auto hungDoc = hung->LoadDocument(src, {TOfficeLoadOptions{true, true, {}}});
    const pid_t hungPid = pid_t(hung->ProcessId());
    ::kill(-hungPid, SIGSTOP);
    std::atomic<bool> failed{false};
    std::thread call([&] {
        try {
            (void)hungDoc->Text();
        } catch (const std::exception&) {
            failed = true;
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the call is under way
    QElapsedTimer clock;
    clock.start();
    hung.reset();
    EXPECT_LT(clock.elapsed(), TOfficeInstance::cEndWaitForCallMs + 3000);
    call.join();
    EXPECT_TRUE(failed.load());
    EXPECT_TRUE(QuireTest::waitUntil([&] { return officeOf(hungPid).isEmpty(); }, 60000))
        << officeOf(hungPid).join(u' ').toStdString();
}

TEST(OfficeInstance, MissingOfficeAndMissingFileGiveClearErrors)
{
    QuireTest::TempDir dir;
    TOfficeInstallation::SetSofficePathOverride(dir.file("no-such/soffice"));
    EXPECT_FALSE(TOfficeInstallation::IsInstalled());
    try {
        TOfficeInstance office;
        office.EnsureStarted();
        FAIL() << "started an office that is not installed";
    } catch (const EOfficeNotInstalled& e) {
        EXPECT_EQ(e.Message(), "LibreOffice is not installed");
    }
    TOfficeInstallation::SetSofficePathOverride(QString());

    REQUIRE_OFFICE();
    TOfficeInstance office(Bounded());
    try {
        office.LoadDocument(dir.file("absent.docx"), {});
        FAIL() << "opened a missing file";
    } catch (const EOfficeError& e) {
        EXPECT_EQ(e.Message(), "File does NOT exist: " + dir.file("absent.docx"));
    }
    EXPECT_EQ(office.StartCount(), 0) << "a missing file should not start the office";
}

TEST(OfficeInstallation, VersionFromTheOfficesOwnReport)
{
    EXPECT_EQ(TOfficeInstallation::ParseVersionReport("LibreOffice 7.4.7.2 40(Build:2)"), "7.4.7.2");
    EXPECT_EQ(TOfficeInstallation::ParseVersionReport("LibreOffice 24.2.1.2 420(Build:2)"), "24.2.1.2");
    EXPECT_EQ(TOfficeInstallation::ParseVersionReport("no version here"), "");
    REQUIRE_OFFICE();
    EXPECT_TRUE(TOfficeInstallation::VersionReport().startsWith("LibreOffice "));
    EXPECT_FALSE(TOfficeInstallation::VersionText().isEmpty());
}

TEST(OfficeInstance, VisibleOfficeOnTheDisplay)
{
    REQUIRE_OFFICE();
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display (scripts/test provides one through xvfb-run)";
    QuireTest::TempDir dir;
    const QString src = DocxFixture::WritePages(dir.file("shown.docx"), 2);
    TOfficeInstance::Options o = Bounded();
    o.Headless = false;
    TOfficeInstance office(o);
    auto doc = office.LoadDocument(src, {TOfficeLoadOptions{true, false, {}}});
    EXPECT_EQ(doc->PageCount(), 2);
}
