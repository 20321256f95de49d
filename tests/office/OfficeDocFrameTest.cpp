#include "DocxFixture.h"
#include "OfficeTestSupport.h"
#include "ProcessTree.h"
#include "TestUtils.h"
#include "office/OfficeDocument.h"
#include "office/OfficeInstance.h"
#include "office/OfficeKeyboard.h"
#include "office/OfficeWordOps.h"
#include "foundation/QzTopWindows.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>
#include <X11/Xlib.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <condition_variable>
#include <iterator>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

/// A plain X window standing in for the tab the document is shown in.
struct TXWindow
{
    Display* Dpy = XOpenDisplay(nullptr);
    Window Id = 0;
    TXWindow()
    {
        if (!Dpy)
            return;
        Id = XCreateSimpleWindow(Dpy, DefaultRootWindow(Dpy), 0, 0, 800, 600, 0, 0, 0xffffff);
        XMapWindow(Dpy, Id);
        XSync(Dpy, False);
    }
    ~TXWindow()
    {
        if (Dpy) {
            XDestroyWindow(Dpy, Id);
            XCloseDisplay(Dpy);
        }
    }
    QList<unsigned long long> Children() const
    {
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned int n = 0;
        QList<unsigned long long> out;
        if (XQueryTree(Dpy, Id, &root, &parent, &kids, &n)) {
            for (unsigned int i = 0; i < n; ++i)
                out << kids[i];
            XFree(kids);
        }
        return out;
    }
};

TOfficeInstance::Options Visible()
{
    return OfficeTestOptions(false);
}

/// The office's own ends of its sockets (its connection to us among them), held open in this
/// process: when the office ends, its connection to us does not close with it, as when an ended office
/// takes its time to go. Whatever the office held of ours is then let go only by an end of ours that
/// closes our own end of the connection.
struct TOfficeSocketsHeld
{
    std::vector<int> Fds;
    int Error = 0;
    explicit TOfficeSocketsHeld(pid_t group)
    {
        for (const QuireTest::ProcessInfo& p : QuireTest::allProcesses()) {
            if (p.State == 'Z' || ::getpgid(p.Pid) != group)
                continue;
            const int process = int(::syscall(SYS_pidfd_open, p.Pid, 0));
            if (process < 0) {
                Error = errno;
                continue;
            }
            const QString fds = QStringLiteral("/proc/%1/fd/").arg(p.Pid);
            for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
                char target[64] = {};
                const ssize_t n = ::readlink(QFile::encodeName(fds + fd).constData(), target, sizeof target - 1);
                if (n <= 0 || !QByteArray(target, n).startsWith("socket:"))
                    continue;
                const int held = int(::syscall(SYS_pidfd_getfd, process, fd.toInt(), 0));
                if (held >= 0)
                    Fds.push_back(held);
                else
                    Error = errno;
            }
            ::close(process);
        }
    }
    ~TOfficeSocketsHeld()
    {
        for (const int fd : Fds)
            ::close(fd);
    }
};

} // namespace

TEST(OfficeDocFrame, OpensInsideOurWindowSelectsSavesAndRelaysItsEvents)
{
    REQUIRE_OFFICE();
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display (scripts/test provides one through xvfb-run)";
    QuireTest::TempDir dir;
    const QString src = DocxFixture::Write(dir.file("shown.docx"), {"Alpha beta gamma", "beta again and BETA"});
    TXWindow tab;
    ASSERT_TRUE(tab.Dpy);
    TOfficeInstance office(Visible());
    auto doc = office.LoadDocumentInWindow(src, tab.Id, 800, 600);
    std::mutex lock;
    QStringList events;
    doc->SetEventHandler([&](const QString& name) {
        std::lock_guard g(lock);
        events << name;
    });

    // the frame's window is a child of ours
    const unsigned long long frameWindow = doc->WindowId();
    ASSERT_NE(frameWindow, 0u);
    EXPECT_TRUE(tab.Children().contains(frameWindow));
    doc->SetWindowPosSize(0, 0, 640, 480);

    // selection round trip in character offsets of the main story (a paragraph end counts one)
    doc->Select(6, 10);
    EXPECT_EQ(doc->Selection(), std::make_pair(6, 10));
    EXPECT_EQ(doc->RangeText(6, 10), QStringLiteral("beta"));
    EXPECT_EQ(doc->RangeText(15, 18), QStringLiteral("a\rb"));
    // whole words, case-insensitive: the third "beta" is the upper-case one
    ASSERT_TRUE(doc->SelectOccurrence("beta", 2));
    EXPECT_EQ(doc->Selection(), std::make_pair(32, 36));
    EXPECT_FALSE(doc->SelectOccurrence("beta", 3));
    EXPECT_FALSE(doc->SelectOccurrence("bet", 0));

    doc->InsertText("Typed ", false);
    EXPECT_TRUE(doc->IsModified());
    doc->Store();
    EXPECT_FALSE(doc->IsModified());

    doc->Close();
    QElapsedTimer t;
    t.start();
    for (;;) {
        {
            std::lock_guard g(lock);
            if (events.contains("OnUnload") || t.elapsed() > 120000)
                break;
        }
        QThread::msleep(50);
    }
    {
        std::lock_guard g(lock);
        EXPECT_EQ(events.count("OnSave"), 1) << events.join(',').toStdString();
        EXPECT_EQ(events.count("OnUnload"), 1);
    }
    // The office tells of the unload before it destroys the frame's window: wait for the window to go.
    t.restart();
    while (tab.Children().contains(frameWindow) && t.elapsed() < 120000)
        QThread::msleep(50);
    EXPECT_FALSE(tab.Children().contains(frameWindow));

    // the stored file has the typed text
    auto again = office.LoadDocument(src, {});
    EXPECT_TRUE(again->Text().startsWith("Typed Alpha"));
}

// One office serves every tab: its application-wide commands must not reach it from a document's
// frame, its close goes to the program, and a save through the frame (what Ctrl+S runs) asks nothing.
TEST(OfficeDocFrame, KeepsTheOfficesOwnCommandsFromTheFrameAndSavesWithoutAQuestion)
{
    REQUIRE_OFFICE();
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display (scripts/test provides one through xvfb-run)";
    QuireTest::TempDir dir;
    const QString src = DocxFixture::Write(dir.file("kept.docx"), {"Kept in its own format"});
    const QString other = DocxFixture::Write(dir.file("other.docx"), {"Another tab"});
    TXWindow tab, tab2;
    ASSERT_TRUE(tab.Dpy);
    TOfficeInstance office(Visible());
    auto doc = office.LoadDocumentInWindow(src, tab.Id, 800, 600);
    auto second = office.LoadDocumentInWindow(other, tab2.Id, 800, 600);
    const int starts = office.StartCount();

    for (const char* command :
         {".uno:Quit", ".uno:OpenFromWriter", ".uno:Open", ".uno:AddDirect", ".uno:NewDoc", "private:factory/swriter"})
        EXPECT_FALSE(doc->Dispatch(QString::fromLatin1(command))) << command;
    EXPECT_TRUE(office.IsRunning());
    EXPECT_EQ(office.StartCount(), starts);
    EXPECT_TRUE(doc->IsOpen());
    EXPECT_TRUE(second->IsOpen());
    EXPECT_EQ(office.OpenDocumentPaths().size(), 2);

    // the document's own commands stay; the format question is off in every profile of ours
    doc->InsertText("Saved ", false);
    // a question left open would hold the dispatch: it fails by its time bound instead of hanging
    office.SetCallTimeoutMs(30000);
    // The office runs a dispatched command in its own time: the save has happened when it says so.
    std::mutex lock;
    std::condition_variable saved;
    QStringList events;
    doc->SetEventHandler([&](const QString& name) {
        std::lock_guard g(lock);
        events << name;
        saved.notify_all();
    });
    ASSERT_TRUE(doc->Dispatch(QStringLiteral(".uno:Save")));
    {
        std::unique_lock g(lock);
        // far above what a busy machine takes; a question the office left open would stop it here
        EXPECT_TRUE(saved.wait_for(g, std::chrono::minutes(3), [&] {
            return events.contains(QStringLiteral("OnSaveDone")) || events.contains(QStringLiteral("OnSaveFailed"));
        })) << events.join(',').toStdString();
        EXPECT_FALSE(events.contains(QStringLiteral("OnSaveFailed")));
    }
    doc->SetEventHandler({});
    EXPECT_FALSE(doc->IsModified());
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), src, QStringLiteral("word/document.xml")});
    ASSERT_TRUE(unzip.waitForFinished(10000));
    EXPECT_TRUE(QString::fromUtf8(unzip.readAllStandardOutput()).contains("Saved Kept")) << "saved as .docx, in place";

    // the frame's closes are handed on; the office keeps the document open for the program to close
    std::atomic<int> requests{0};
    doc->SetCloseRequestHandler([&] { ++requests; });
    for (const char* command : {".uno:CloseDoc", ".uno:CloseWin"})
        EXPECT_TRUE(doc->Dispatch(QString::fromLatin1(command))) << command;
    QElapsedTimer t;
    t.start();
    while (requests < 2 && t.elapsed() < 120000)
        QThread::msleep(20);
    EXPECT_EQ(requests, 2);
    EXPECT_TRUE(doc->IsOpen());
    EXPECT_EQ(office.OpenDocumentPaths().size(), 2);
    doc->Close();
    EXPECT_EQ(office.OpenDocumentPaths(), QStringList{other});
}

TEST(OfficeDocFrame, AQuestionOfTheOfficeHoldsTheOpenPastItsBoundUntilTheWriterAnswers)
{
    // Someone else has the document open (a lock of another machine): the office asks the writer
    // what to do before it opens it. A writer may take longer to answer than a call may take; the
    // open waits for the answer and then goes on, it is not ended as a hung office.
    REQUIRE_OFFICE();
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/test provides them)";
    QuireTest::TempDir dir;
    const QString src = DocxFixture::Write(dir.file("shared.docx"), {"Someone else edits this"});
    ASSERT_TRUE(DocxFixture::WriteForeignLock(src));
    TXWindow tab, first;
    ASSERT_TRUE(tab.Dpy && first.Dpy);
    TOfficeInstance office(Visible());
    // A document opened before, so that the steps of the open before the question and after the
    // answer are quick: the office has its word processor loaded.
    auto before =
        office.LoadDocumentInWindow(DocxFixture::Write(dir.file("before.docx"), {"Before"}), first.Id, 800, 600);
    // Well above those steps on a busy machine; the writer thinks for longer than that.
    constexpr int bound = 15000;
    office.SetCallTimeoutMs(bound);

    // The writer: sees the question, thinks for longer than the call's bound, then answers it with
    // the keyboard (the default answer opens the document read-only).
    std::atomic<bool> answered{false}, done{false};
    std::thread writer([&] {
        QzTopWindows::TDisplay display;
        QElapsedTimer t;
        t.start();
        quint32 question = 0;
        while (!question && !done && t.elapsed() < 180000) {
            for (const QzTopWindows::TTopWindow& w : display.List())
                if (w.IsDialog && w.Title == QLatin1String("Document in Use"))
                    question = w.Id;
            QThread::msleep(100);
        }
        if (!question)
            return;
        t.restart();
        while (!done && t.elapsed() < bound * 3 / 2)
            QThread::msleep(100);
        if (done)
            return; // the open ended before the answer: the assertions below say how
        display.BringToFront(question);
        QProcess key;
        key.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        answered = key.waitForFinished(30000) && key.exitCode() == 0;
    });
    std::shared_ptr<TOfficeDocument> doc;
    QString failure;
    try {
        doc = office.LoadDocumentInWindow(src, tab.Id, 800, 600);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    done = true;
    writer.join();
    EXPECT_TRUE(answered) << "the office asked nothing, or the question was not answered";
    ASSERT_TRUE(doc) << failure.toStdString();
    EXPECT_TRUE(doc->IsOpen());
    EXPECT_TRUE(office.IsRunning());
    EXPECT_TRUE(before->IsOpen());
    doc->Close();
    before->Close();
}

// While the program holds the keyboard, each key the office gets for a document shown in our window
// goes to the program instead, its press and its release once each, the press named as Qt names the
// key (the office tells a release without the modifiers that were down); the document gets none. Once the documents hold the keyboard again, the keys are the document's alone.
TEST(OfficeDocFrame, KeysTypedWhileTheProgramHoldsTheKeyboardGoToTheProgramOnceEach)
{
    REQUIRE_OFFICE();
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/test provides them)";
    QuireTest::TempDir dir;
    const QString src = DocxFixture::Write(dir.file("held.docx"), {"Quiet harbour"});
    TXWindow tab;
    ASSERT_TRUE(tab.Dpy);
    TOfficeInstance office(Visible());
    auto doc = office.LoadDocumentInWindow(src, tab.Id, 800, 600);
    std::mutex lock;
    QList<OfficeKeyboard::TProgramKey> got;
    const auto count = [&] {
        std::lock_guard g(lock);
        return got.size();
    };
    OfficeKeyboard::SetProgramKeyReceiver([&](const OfficeKeyboard::TProgramKey& key) {
        std::lock_guard g(lock);
        got << key;
    });
    const auto restore = qScopeGuard([] {
        OfficeKeyboard::SetProgramKeyReceiver({});
        OfficeKeyboard::SetHeldByProgram(false);
    });
    const auto xdo = [](const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("xdotool"), args);
        return p.waitForFinished(30000) && p.exitCode() == 0;
    };
    OfficeKeyboard::SetHeldByProgram(true);
    doc->FocusWindow();
    const struct
    {
        QStringList Typed;
        int Key;
        Qt::KeyboardModifiers Modifiers;
        QString Text; // of the press
    } keys[] = {
        {{"key", "Down"}, Qt::Key_Down, Qt::NoModifier, {}},
        {{"key", "F2"}, Qt::Key_F2, Qt::NoModifier, {}},
        {{"key", "ctrl+d"}, Qt::Key_D, Qt::ControlModifier, QStringLiteral("\x04")},
        {{"key", "shift+a"}, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A")},
        {{"key", "b"}, Qt::Key_B, Qt::NoModifier, QStringLiteral("b")},
        {{"key", "exclam"}, Qt::Key_Exclam, Qt::ShiftModifier, QStringLiteral("!")},
        {{"key", "shift+Tab"}, Qt::Key_Backtab, Qt::ShiftModifier, {}},
    };
    for (const auto& k : keys)
        ASSERT_TRUE(xdo(k.Typed)) << qPrintable(k.Typed.join(u' '));
    const qsizetype expected = 2 * qsizetype(std::size(keys));
    EXPECT_TRUE(QuireTest::waitUntil([&] { return count() >= expected; }, 60000)) << count();
    {
        std::lock_guard g(lock);
        ASSERT_EQ(got.size(), expected);
        for (qsizetype i = 0; i < got.size(); ++i) {
            const auto& k = keys[i / 2];
            SCOPED_TRACE(k.Typed.join(u' ').toStdString() + (i % 2 ? " (release)" : " (press)"));
            EXPECT_EQ(got[i].Press, i % 2 == 0);
            if (!got[i].Press)
                continue;
            EXPECT_EQ(got[i].Key, k.Key);
            EXPECT_EQ(got[i].Modifiers, k.Modifiers);
            EXPECT_EQ(got[i].Text, k.Text);
        }
    }
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->Text().trimmed(), QStringLiteral("Quiet harbour"));

    // The documents' keyboard: the keys reach the document, in order, and none the program.
    OfficeKeyboard::SetHeldByProgram(false);
    doc->FocusWindow();
    ASSERT_TRUE(xdo({"type", "--delay", "40", "Zed "}));
    EXPECT_TRUE(QuireTest::waitUntil([&] { return doc->Text().startsWith(QStringLiteral("Zed Quiet")); }, 60000))
        << qPrintable(doc->Text());
    EXPECT_EQ(count(), expected);
    doc->Close();
}

// When the end of an office returns, the office holds nothing of ours any more (the keyboard's gate,
// a shown document's listener and interceptor, and what they hold): the end closes the connection
// itself. Left to the bridge's own thread, which lets go of them when it sees the office gone, a
// process that ended right after its office's end could take down the UNO runtime first, and the
// late letting go then crashed it.
TEST(OfficeDocFrame, AnEndedOfficeHoldsNothingOfOursOnceTheEndReturns)
{
    REQUIRE_OFFICE();
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display (scripts/test provides one through xvfb-run)";
    QuireTest::TempDir dir;
    const QString src = DocxFixture::Write(dir.file("ended.docx"), {"Last words"});
    const struct
    {
        const char* End;
        std::function<void(TOfficeInstance&)> Run;
    } ends[] = {
        {"ended at once (a hung call, the program's end)", [](TOfficeInstance& o) { o.Kill(); }},
        {"asked to quit", [](TOfficeInstance& o) { o.Terminate(); }},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.End);
        TXWindow tab;
        ASSERT_TRUE(tab.Dpy);
        TOfficeInstance office(Visible());
        auto doc = office.LoadDocumentInWindow(src, tab.Id, 800, 600);
        auto ours = std::make_shared<int>(0);
        const std::weak_ptr<int> held(ours);
        doc->SetEventHandler([ours](const QString&) {});
        ours.reset();
        const TOfficeSocketsHeld sockets(pid_t(office.ProcessId()));
        if (sockets.Fds.empty())
            GTEST_SKIP() << "the office's sockets cannot be taken here: " << std::strerror(sockets.Error);
        end.Run(office);
        EXPECT_FALSE(office.IsRunning());
        doc.reset();
        EXPECT_TRUE(held.expired()) << "the office still holds the document's listener";
    }
}

namespace {
constexpr char kEndWithOfficeEnv[] = "QUIRE_TEST_END_WITH_OFFICE";
constexpr char kShownMark[] = "the document is shown in the office";
} // namespace

// The child of the test below: a document shown in the process-wide office, in a window of ours, and
// both kept to the end of the process, which then ends the office in its exit routines (as a tool of
// the program ends: the one that draws the program's pictures with the office in a tab).
TEST(OfficeDocFrameChild, ShowsADocumentAndEndsWithItsOfficeRunning)
{
    if (qEnvironmentVariableIsEmpty(kEndWithOfficeEnv))
        GTEST_SKIP() << "runs as the child of another test";
    static QuireTest::TempDir dir;
    const QString src = DocxFixture::Write(dir.file("kept.docx"), {"Kept to the end"});
    // Kept, as the program's windows are, to the process's end.
    static auto* tab = new TXWindow;
    ASSERT_TRUE(tab->Dpy);
    static auto* doc = new std::shared_ptr<TOfficeDocument>(
        TOfficeInstance::SharedVisibleInstance()->LoadDocumentInWindow(src, tab->Id, 800, 600));
    ASSERT_TRUE((*doc)->IsOpen());
    std::printf("%s\n", kShownMark);
    std::fflush(stdout);
}

// A process that ends with a document shown in its office ends cleanly: its exit routines end the
// office and let go of what it held before the UNO runtime goes.
TEST(OfficeDocFrame, AProcessEndingWithADocumentShownEndsCleanly)
{
    REQUIRE_OFFICE();
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display (scripts/test provides one through xvfb-run)";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kEndWithOfficeEnv), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=OfficeDocFrameChild.*")});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForFinished(300000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_TRUE(out.contains(QLatin1String(kShownMark))) << out.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
}

TEST(OfficeDocFrame, RefusesAHeadlessInstanceAndAMissingWindow)
{
    REQUIRE_OFFICE();
    QuireTest::TempDir dir;
    const QString src = DocxFixture::Write(dir.file("a.docx"), {"x"});
    TOfficeInstance headless;
    EXPECT_THROW(headless.LoadDocumentInWindow(src, 1, 10, 10), std::exception);
    TOfficeInstance visible(Visible());
    EXPECT_THROW(visible.LoadDocumentInWindow(src, 0, 10, 10), std::exception);
    EXPECT_FALSE(visible.IsRunning()); // refused before anything was started
}

TEST(OfficeTempFolder, ALinkInPlaceOfThePrivateFolderIsRefused)
{
    QuireTest::TempDir dir;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(base);
    QDir().mkpath(dir.file("elsewhere"));
    QFile::link(dir.file("elsewhere"), base + "/Temp");
    EXPECT_THROW(OfficeWordOps::PrivateTempFolder(), std::exception);
    QFile::remove(base + "/Temp");
    EXPECT_EQ(OfficeWordOps::PrivateTempFolder(), base + "/Temp");
    EXPECT_EQ(QFileInfo(base + "/Temp").permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    qputenv("XDG_DATA_HOME", saved);
}
