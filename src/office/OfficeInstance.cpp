#include "office/OfficeInstance.h"
#include "foundation/QzFileUtils.h"

#include "office/OfficeDocument.h"
#include "office/OfficeInstallation.h"
#include "office/OfficeInstanceImpl.h"
#include "office/OfficeLockFiles.h"
#include "office/OfficeWordOps.h"
#include "office/QzOLEUtils.h"
#include "office/QzOleMessageFilterU.h"
#include "foundation/QzSysUtils.h"
#include "foundation/QzTopWindows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <set>
#include <thread>
#include <utility>
#include <vector>
#include <unistd.h>

#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/bridge/XBridgeFactory2.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/connection/XConnector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/document/XTypeDetection.hpp>
#include <com/sun/star/frame/XLoadable.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XEventListener.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/task/PasswordRequest.hpp>
#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionHandler.hpp>
#include <com/sun/star/task/XInteractionRequest.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/implbase1.hxx>
#include <rtl/ref.hxx>
#include <rtl/bootstrap.hxx>

extern char** environ;

using namespace UnoBridge;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

// Told by the bridge, on its own thread, that the connection to the office is gone: the office ended
// (a crash, a kill) or the instance let go of it. Marks that start's connection as lost.
class TConnectionWatch : public cppu::WeakImplHelper1<css::lang::XEventListener>
{
public:
    TConnectionWatch(std::shared_ptr<std::atomic<int>> lost, int start) : FLost(std::move(lost)), FStart(start) {}
    void SAL_CALL disposing(const css::lang::EventObject&) override { FLost->store(FStart); }

private:
    std::shared_ptr<std::atomic<int>> FLost;
    int FStart;
};

// Answers the questions the office asks while it loads a document opened with a password: nobody is
// there to answer them, so each is aborted. A question for a password means the one given was wrong,
// which the failed load then reports as such (the code callers test for a protected document).
class TPasswordLoadInteraction : public cppu::WeakImplHelper1<css::task::XInteractionHandler>
{
public:
    bool PasswordAsked() const { return FPasswordAsked; }

    void SAL_CALL handle(const Reference<css::task::XInteractionRequest>& request) override
    {
        css::task::PasswordRequest passwordRequest;
        if (request->getRequest() >>= passwordRequest)
            FPasswordAsked = true;
        for (const Reference<css::task::XInteractionContinuation>& choice : request->getContinuations()) {
            Reference<css::task::XInteractionAbort> abort(choice, UNO_QUERY);
            if (abort.is()) {
                abort->select();
                return;
            }
        }
    }

private:
    std::atomic<bool> FPasswordAsked{false};
};

[[noreturn]] void RaiseWrongPassword(const QString& path)
{
    throw EOleException(QStringLiteral("The password is incorrect; LibreOffice cannot open ") + path,
                        WordErrorCodes::PasswordIncorrect, QStringLiteral("LibreOffice"));
}

// True when a process of the office's group shows a dialog on the X display: the office is asking
// the writer something (a document in use, a file to repair) and waits for the answer.
bool OfficeAsksTheWriter(pid_t group)
{
    QzTopWindows::TDisplay display;
    for (const QzTopWindows::TTopWindow& w : display.List())
        if (w.IsDialog && w.Pid > 0 && ::getpgid(pid_t(w.Pid)) == group)
            return true;
    return false;
}

// Ends the instance's process group when a call outlives its bound: the blocked UNO call then returns
// with a disposed bridge, and the caller sees a time-out instead of waiting for ever (a modal dialog in
// a headless office never goes away). A visible office that shows a dialog when the bound is reached
// waits for the writer, not for ever: the call gets its bound again from when the dialog went.
class TCallWatchdog
{
public:
    TCallWatchdog(pid_t group, int timeoutMs)
    {
        if (group <= 0 || timeoutMs <= 0)
            return;
        FThread = std::thread([this, group, timeoutMs] {
            std::unique_lock lock(FMutex);
            const auto finished = [this] { return FFinished; };
            for (;;) {
                if (FDone.wait_for(lock, std::chrono::milliseconds(timeoutMs), finished))
                    return;
                bool asking = false;
                for (;;) {
                    lock.unlock();
                    const bool now = OfficeAsksTheWriter(group);
                    lock.lock();
                    if (FFinished)
                        return;
                    if (!now)
                        break;
                    asking = true;
                    if (FDone.wait_for(lock, std::chrono::seconds(1), finished))
                        return;
                }
                if (!asking) {
                    FFired = true;
                    ::kill(-group, SIGKILL);
                    return;
                }
            }
        });
    }
    ~TCallWatchdog()
    {
        {
            std::lock_guard lock(FMutex);
            FFinished = true;
        }
        FDone.notify_all();
        if (FThread.joinable())
            FThread.join();
    }
    bool Fired()
    {
        std::lock_guard lock(FMutex);
        return FFired;
    }

private:
    std::mutex FMutex;
    std::condition_variable FDone;
    bool FFinished = false;
    bool FFired = false;
    std::thread FThread;
};

// Every live instance, so that the offices end with the program however it ends normally.
std::mutex gLiveMutex;
std::set<TOfficeInstance::Impl*>& LiveInstances()
{
    static auto* live = new std::set<TOfficeInstance::Impl*>();
    return *live;
}

/// The process is exiting: no office starts any more (a start on another thread that has not
/// spawned its office yet refuses to).
std::atomic<bool> gExiting{false};

// Runs at exit after every other of our handlers (it is registered before the first office is
// spawned, so before the one that ends the connected offices): from here on no office is started,
// and one that a start on another thread spawned meanwhile is ended with its process group. It
// makes no call into the office.
void RefuseOfficeStartsAtExit()
{
    gExiting = true;
    std::lock_guard lock(gLiveMutex);
    for (TOfficeInstance::Impl* impl : LiveInstances()) {
        std::lock_guard spawning(impl->SpawnLock);
        if (const pid_t pid = impl->Pid; pid > 0)
            ::kill(-pid, SIGKILL);
    }
}

// Runs at exit before the UNO bridge's libraries go away (exit handlers run in reverse order of
// registration, and it is registered after the first connection loaded them): instances that are still alive then (the process-wide private
// one) end their office without another call into it, which would reach unloaded code later.
void EndInstancesAtExit()
{
    std::lock_guard lock(gLiveMutex);
    for (TOfficeInstance::Impl* impl : LiveInstances()) {
        std::unique_lock busy(impl->Mutex, std::try_to_lock);
        if (!busy.owns_lock()) {
            // A call is still running on another thread: its office goes at once, the call comes
            // back failed and lets go of the instance (having closed the connection itself), and
            // the end waits for that within a bound, so that the connection is not closed by the
            // bridge's own thread after the runtime it needs has gone.
            if (const pid_t pid = impl->Pid; pid > 0)
                ::kill(-pid, SIGKILL);
            if (!busy.try_lock_for(std::chrono::milliseconds(TOfficeInstance::cEndWaitForCallMs)))
                continue;
        }
        impl->StopLocked(false);
        impl->RemoveProfileLocked();
    }
}

// The local UNO context is made once per process and never torn down: the UNO runtime does not
// survive being bootstrapped twice, and its libraries are still in use while the program ends.
Reference<css::uno::XComponentContext> LocalContext()
{
    static std::mutex m;
    static auto* context = new Reference<css::uno::XComponentContext>();
    std::lock_guard lock(m);
    if (!context->is()) {
        const QString program =
            QFileInfo(QFileInfo(TOfficeInstallation::SofficePath()).canonicalFilePath()).absolutePath();
        try {
            // A write to the pipe of an office that has just died must come back as an error, not end
            // the program: the bridge does not ask for that itself.
            std::signal(SIGPIPE, SIG_IGN);
            // The office's own bootstrap file names its type and service registries.
            rtl::Bootstrap::set(
                "URE_BOOTSTRAP",
                ToOU(QStringLiteral("vnd.sun.star.pathname:") + program + QStringLiteral("/fundamentalrc")));
            *context = cppu::defaultBootstrap_InitialComponentContext();
        } catch (const cppu::BootstrapException& e) {
            throw EOfficeNotInstalled(QStringLiteral("LibreOffice is not installed: ") + ToQ(e.getMessage()));
        } catch (const css::uno::Exception& e) {
            throw EOfficeNotInstalled(QStringLiteral("LibreOffice is not installed: ") + ToQ(e.Message));
        }
    }
    return *context;
}

std::mutex gPrivateMutex;
std::once_flag gLeftoversOnce;

// The settings every profile of ours starts with, in the office's own format for a user's changes
// (which it reads on its first start and keeps): documents are saved in their own format without the
// question whether to keep it or use the office's format, and no tip dialog waits at the first open.
void SeedProfileSettings(const QString& profile)
{
    const QString folder = profile + QStringLiteral("/user");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/registrymodifications.xcu"));
    if (file.exists() || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return;
    file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Save/Document"><prop oor:name="WarnAlienFormat" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)");
}

// This program's process as a profile names it: its id and its start, so that a later process that
// gets the same id is not taken for it.
QString ProfileOwnerName()
{
    static const QString name = QStringLiteral("%1-%2").arg(::getpid()).arg(QzSysUtils::ProcessStartTime(::getpid()));
    return name;
}

struct TProfileOwner
{
    pid_t Pid = 0;
    qulonglong StartTicks = 0; ///< 0: the name tells no start (a profile of an older version)
};

// The program that made a profile "lo-profile-<pid>-<start>-<n>" (or "lo-profile-<pid>-<n>");
// a pid of 0 for another name.
TProfileOwner ProfileOwner(const QString& name)
{
    static const QString prefix = QStringLiteral("lo-profile-");
    if (!name.startsWith(prefix))
        return {};
    const QStringList parts = name.mid(prefix.size()).split(QLatin1Char('-'));
    TProfileOwner owner;
    owner.Pid = pid_t(parts.value(0).toLongLong());
    if (parts.size() >= 3)
        owner.StartTicks = parts.value(1).toULongLong();
    return owner;
}

// True when the program that made the profile no longer runs: no process has its id, the one that
// has it is a zombie (a killed program whose parent has not collected it yet still has its id and
// its start, and would keep its office alive), or the one that has it started at another moment
// (the id was given again). A process that cannot be looked at counts as running.
bool ProgramGone(const TProfileOwner& owner)
{
    if (owner.Pid <= 0)
        return false;
    if (::kill(owner.Pid, 0) != 0)
        return errno == ESRCH;
    if (QzSysUtils::ProcessIsZombie(owner.Pid))
        return true;
    if (owner.StartTicks == 0)
        return false;
    const qulonglong started = QzSysUtils::ProcessStartTime(owner.Pid);
    return started != 0 && started != owner.StartTicks;
}

/// Loads a document as a model of its own, with no frame, no controller and no layout: the type is
/// detected as the desktop's loader would, and the filter's document service loads it.
Reference<css::lang::XComponent> LoadWithoutView(const Reference<css::uno::XComponentContext>& context,
                                                 const rtl::OUString& url, const Props& args)
{
    const Reference<css::lang::XMultiComponentFactory> factory = context->getServiceManager();
    Reference<css::document::XTypeDetection> detection(
        factory->createInstanceWithContext("com.sun.star.document.TypeDetection", context), UNO_QUERY_THROW);
    Props descriptor(args.getLength() + 1);
    std::copy(args.begin(), args.end(), descriptor.getArray());
    descriptor.getArray()[args.getLength()] = Prop("URL", css::uno::Any(url));
    const rtl::OUString type = detection->queryTypeByDescriptor(descriptor, true);
    if (type.isEmpty())
        throw EOfficeError(QStringLiteral("LibreOffice does not know the format of ") + ToQ(url));
    rtl::OUString filter;
    for (const css::beans::PropertyValue& p : std::as_const(descriptor))
        if (p.Name == "FilterName")
            p.Value >>= filter;
    if (filter.isEmpty()) {
        Props typeProps;
        Reference<css::container::XNameAccess>(detection, UNO_QUERY_THROW)->getByName(type) >>= typeProps;
        for (const css::beans::PropertyValue& p : std::as_const(typeProps))
            if (p.Name == "PreferredFilter")
                p.Value >>= filter;
        if (filter.isEmpty())
            throw EOfficeError(QStringLiteral("LibreOffice has no filter that reads ") + ToQ(url));
        descriptor.realloc(descriptor.getLength() + 1);
        descriptor.getArray()[descriptor.getLength() - 1] = Prop("FilterName", css::uno::Any(filter));
    }
    Reference<css::container::XNameAccess> filters(
        factory->createInstanceWithContext("com.sun.star.document.FilterFactory", context), UNO_QUERY_THROW);
    Props filterProps;
    filters->getByName(filter) >>= filterProps;
    rtl::OUString service;
    for (const css::beans::PropertyValue& p : std::as_const(filterProps))
        if (p.Name == "DocumentService")
            p.Value >>= service;
    if (service.isEmpty())
        throw EOfficeError(QStringLiteral("LibreOffice has no document for the format of ") + ToQ(url));
    Reference<css::lang::XComponent> model(factory->createInstanceWithContext(service, context), UNO_QUERY_THROW);
    try {
        Reference<css::frame::XLoadable>(model, UNO_QUERY_THROW)->load(descriptor);
    } catch (...) {
        try {
            Reference<css::util::XCloseable> closeable(model, UNO_QUERY);
            if (closeable.is())
                closeable->close(true);
            else
                model->dispose();
        } catch (...) {}
        throw;
    }
    return model;
}

std::shared_ptr<TOfficeInstance> gPrivateInstance;

} // namespace

/// How long ending an instance waits for a call that holds it before it ends the office by force.
const int TOfficeInstance::cEndWaitForCallMs = 2000;
/// How long the program's end waits for a process-wide office to go after it agreed to quit (the
/// visible one may linger after its yes) before it ends its process group.
const int TOfficeInstance::cEndWaitForExitMs = 1500;

// ---------------------------------------------------------------------------------------------------
// Impl

TOfficeInstance::Impl::Impl(const Options& o) : Opts(o)
{
    std::lock_guard lock(gLiveMutex);
    LiveInstances().insert(this);
}

TOfficeInstance::Impl::~Impl()
{
    {
        std::lock_guard lock(gLiveMutex);
        LiveInstances().erase(this);
    }
    std::lock_guard lock(Mutex);
    StopLocked(true);
    RemoveProfileLocked();
}

bool TOfficeInstance::Impl::ProcessAliveLocked()
{
    if (Pid <= 0)
        return false;
    siginfo_t info{};
    // Peek without reaping, so that the group id stays ours until the stragglers are ended.
    if (::waitid(P_PID, id_t(Pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0)
        return true;
    ::kill(-Pid, SIGKILL);
    QzSysUtils::UnregisterChildProcess(Pid);
    int status = 0;
    if (::waitpid(Pid, &status, 0) == Pid)
        LastExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    Pid = 0;
    return false;
}

void TOfficeInstance::Impl::EnsureStartedLocked()
{
    // A visible office that crashed is started again by its launcher, which stays our process: the
    // lost connection tells that office apart from a running one.
    if (Connected && !ConnectionLost() && ProcessAliveLocked())
        return;
    if (Connected || Pid > 0)
        StopLocked(false);
    StartLocked();
}

void TOfficeInstance::Impl::RefuseStartWhenEndedLocked() const
{
    if (Ended || gExiting.load())
        throw EOfficeError(QStringLiteral("LibreOffice is not started again: the program is ending"));
}

void TOfficeInstance::Impl::StartLocked()
{
    {
        std::lock_guard spawning(SpawnLock);
        RefuseStartWhenEndedLocked();
    }
    static std::once_flag refuseAtExit;
    std::call_once(refuseAtExit, [] { std::atexit(RefuseOfficeStartsAtExit); });
    TOfficeInstallation::RequireInstalled();
    EndLeftoverInstancesOnce();
    const QString launcher = TOfficeInstallation::SofficePath();
    Reference<css::uno::XComponentContext> local = LocalContext();

    static std::atomic<int> counter{0};
    if (Profile.isEmpty()) {
        // One profile per instance: instances that share a profile silently lose each other's output.
        Profile = OfficeWordOps::PrivateTempFolder()
            + QStringLiteral("/lo-profile-%1-%2").arg(ProfileOwnerName()).arg(++counter);
        QDir().mkpath(Profile);
    }
    // also when a restart finds the profile gone
    SeedProfileSettings(Profile);
    PipeName = QStringLiteral("quire_%1_%2_%3")
                   .arg(::getpid())
                   .arg(++counter)
                   .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));

    const QByteArray exe = QFile::encodeName(launcher);
    const QByteArray accept = ("--accept=pipe,name=" + PipeName + ";urp;StarOffice.ComponentContext").toUtf8();
    const QByteArray profile =
        ("-env:UserInstallation=" + QUrl::fromLocalFile(Profile).toString(QUrl::FullyEncoded)).toUtf8();
    // The wrapper, not soffice.bin: a new profile makes the first soffice.bin exit with 81, and the
    // wrapper starts it again.
    std::vector<const char*> argv = {exe.constData()};
    if (Opts.Headless)
        argv.insert(argv.end(), {"--headless", "--invisible"});
    if (!Opts.Restore)
        argv.push_back("--norestore");
    argv.insert(argv.end(),
                {"--nologo", "--nodefault", "--nolockcheck", "--nofirststartwizard", accept.constData(),
                 profile.constData(), nullptr});
    // A visible office draws through the plain X11 plug-in (the toolkit ones cannot be embedded),
    // unless the user chose another.
    QByteArray plugin("SAL_USE_VCLPLUGIN=gen");
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    if (!Opts.Headless && !qEnvironmentVariableIsSet("SAL_USE_VCLPLUGIN"))
        env.push_back(plugin.data());
    env.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Its own process group, so that ending the instance ends soffice.bin (the wrapper's child) too.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Its output is of no use to us, and an inherited pipe would keep whoever reads ours waiting.
    // QUIRE_OFFICE_LOG=<file> appends it to that file instead, for finding out why an office ended
    // (its X errors, its aborts).
    const QByteArray log = qgetenv("QUIRE_OFFICE_LOG");
    const char* out = log.isEmpty() ? "/dev/null" : log.constData();
    const int outFlags = log.isEmpty() ? O_WRONLY : O_WRONLY | O_CREAT | O_APPEND;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out, outFlags, 0600);
    posix_spawn_file_actions_addopen(&files, 2, out, outFlags, 0600);
    pid_t pid = 0;
    int rc = 0;
    {
        // An end that came while this start prepared (the program's, on another thread) is not
        // outlived: either it is seen here, or it finds the office's id and ends it.
        std::unique_lock spawning(SpawnLock);
        try {
            RefuseStartWhenEndedLocked();
        } catch (...) {
            posix_spawn_file_actions_destroy(&files);
            posix_spawnattr_destroy(&attr);
            throw;
        }
        rc = ::posix_spawn(&pid, exe.constData(), &files, &attr, const_cast<char**>(argv.data()), env.data());
        if (rc == 0) {
            Pid = pid;
            QzSysUtils::RegisterChildProcess(pid, Opts.Headless);
        }
    }
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        throw EOleSysError(QStringLiteral("LibreOffice could not be started: ") + QString::fromLocal8Bit(strerror(rc)),
                           rc);
    ++StartCount;

    // Connect; the pipe appears only once the office is up, and until then the connection is refused.
    const TOleMessageFilter filter(Opts.StartTimeoutMs);
    QElapsedTimer clock;
    clock.start();
    // The bridge is made here rather than by a URL resolver, so that its end can be watched.
    const Reference<css::connection::XConnector> connector = css::connection::Connector::create(local);
    const Reference<css::bridge::XBridgeFactory2> bridges = css::bridge::BridgeFactory::create(local);
    const rtl::OUString pipe = ToOU(QStringLiteral("pipe,name=%1").arg(PipeName));
    for (;;) {
        if (!ProcessAliveLocked()) {
            const int status = LastExitStatus;
            StopLocked(false);
            throw EOleSysError(QStringLiteral("LibreOffice ended while starting (exit status %1)").arg(status), status);
        }
        try {
            TCallWatchdog dog(Pid, std::max(1000, int(Opts.StartTimeoutMs - clock.elapsed())));
            const Reference<css::bridge::XBridge> bridge =
                bridges->createBridge(rtl::OUString(), "urp", connector->connect(pipe), nullptr);
            Bridge.set(bridge, UNO_QUERY_THROW);
            Bridge->addEventListener(new TConnectionWatch(LostConnection, StartCount));
            Context.set(bridge->getInstance("StarOffice.ComponentContext"), UNO_QUERY_THROW);
            Desktop = css::frame::Desktop::create(Context);
            break;
        } catch (const css::connection::NoConnectException&) {
            const int pause = filter.RetryRejectedCall(clock.elapsed(), TOfficeRejectType::ortRejected);
            if (pause < 0) {
                StopLocked(false);
                throw EOfficeTimeout(
                    QStringLiteral("LibreOffice did not answer within %1 ms of its start").arg(Opts.StartTimeoutMs));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        } catch (const css::uno::Exception& e) {
            StopLocked(false);
            RaiseFromUno(e, QStringLiteral("Connecting to LibreOffice"));
        }
    }
    Connected = true;
    ConnectedStart = StartCount;
    // Only now are the bridge's libraries loaded, so only a handler registered now runs before they go.
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(EndInstancesAtExit); });
}

void TOfficeInstance::Impl::StopLocked(bool orderly, int exitWaitMs)
{
    if (orderly && Connected && Desktop.is() && Pid > 0) {
        try {
            TCallWatchdog dog(Pid, std::min(10000, std::max(1000, exitWaitMs)));
            Desktop->terminate();
        } catch (...) {
            // the bridge goes down with the office: a disposed bridge is the normal answer
        }
    }
    // The connection outlives the office by a moment: see the end of the stop.
    const Reference<css::lang::XComponent> bridge = std::exchange(Bridge, {});
    try {
        KeyGateToolkit.clear();
        KeyGateStart = 0;
        Desktop.clear();
        Context.clear();
    } catch (...) {}
    Connected = false;
    ConnectedStart = 0;
    if (Pid > 0) {
        if (orderly)
            for (int i = 0; i < exitWaitMs / 50 && ProcessAliveLocked(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (Pid > 0) {
            ::kill(-Pid, SIGKILL);
            QzSysUtils::UnregisterChildProcess(Pid);
            int status = 0;
            if (::waitpid(Pid, &status, 0) == Pid)
                LastExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            Pid = 0;
        }
    }
    // The office is gone; its connection is closed here and now, not by the bridge's own thread
    // whenever it notices. Closing it lets go of every object of ours the office still held (the
    // keyboard's gates, the documents' listeners and interceptors), whose own references into the
    // office go with them, before the stop returns: left to the bridge's thread, that could happen
    // after the program's end had already taken down the UNO runtime's proxies, and crash the end.
    // The office is ended, so nothing waits for it; no call of ours runs on the connection (a stop
    // runs under the call lock, after the call).
    if (bridge.is()) {
        try {
            bridge->dispose();
        } catch (...) {}
    }
}

void TOfficeInstance::Impl::RemoveProfileLocked()
{
    if (!Profile.isEmpty())
        QDir(Profile).removeRecursively();
    Profile.clear();
}

void TOfficeInstance::Impl::End(int waitForCallMs, int exitWaitMs)
{
    {
        std::lock_guard spawning(SpawnLock);
        Ended = true;
    }
    std::unique_lock lock(Mutex, std::defer_lock);
    if (lock.try_lock_for(std::chrono::milliseconds(std::max(0, waitForCallMs)))) {
        StopLocked(true, exitWaitMs);
        RemoveProfileLocked();
        return;
    }
    // A call still runs (a worker the end did not wait for, a hung office): its office goes now,
    // wrapper and soffice.bin together; the call comes back failed and reaps the process.
    if (const pid_t pid = Pid; pid > 0)
        ::kill(-pid, SIGKILL);
}

void TOfficeInstance::Impl::Call(const QString& what, const std::function<void()>& fn, int timeoutMs, int generation)
{
    std::lock_guard lock(Mutex);
    if (generation == 0)
        EnsureStartedLocked();
    else if (!Connected || !ProcessAliveLocked() || StartCount != generation)
        throw EOfficeError(
            QStringLiteral("LibreOffice was restarted since the document was opened; cannot continue %1").arg(what));
    const int bound = timeoutMs > 0 ? timeoutMs : Opts.CallTimeoutMs;
    std::exception_ptr failure;
    bool fired = false;
    {
        TCallWatchdog dog(Pid, bound);
        try {
            fn();
        } catch (...) {
            failure = std::current_exception();
        }
        fired = dog.Fired();
    }
    // A call that outlived its bound failed, even when it seemed to come back: the office was ended
    // under it, and what it answered may be cut short.
    if (fired) {
        StopLocked(false);
        throw EOfficeTimeout(
            QStringLiteral("LibreOffice did not finish %1 within %2 ms; the instance was ended").arg(what).arg(bound));
    }
    if (!failure)
        return;
    // A bridge that broke mid-call reports a disposed or plain runtime error; a disposed document in a
    // healthy office does too. Tell them apart by the process (which takes a moment to go).
    const auto raiseIfDead = [&](bool waitForIt) {
        for (int i = 0; waitForIt && i < 40 && ProcessAliveLocked(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!ProcessAliveLocked()) {
            StopLocked(false);
            throw EOleSysError(QStringLiteral("LibreOffice ended unexpectedly during %1 (exit status %2)")
                                   .arg(what)
                                   .arg(LastExitStatus),
                               LastExitStatus);
        }
    };
    // A visible office that crashed is started again by its launcher, which lives on as our process:
    // the process looks alive, but the connection went with the office that crashed, and every call
    // on it would fail the same way. It is ended like a dead one (the office's recovery data stays in
    // the profile and is offered on the next start).
    const auto raiseIfBridgeGone = [&] {
        bool gone = false;
        try {
            TCallWatchdog dog(Pid, 5000);
            if (Context.is())
                Context->getServiceManager();
        } catch (const css::uno::RuntimeException&) {
            gone = true;
        } catch (...) {}
        if (!gone)
            return;
        StopLocked(false);
        throw EOleSysError(
            QStringLiteral("LibreOffice ended unexpectedly during %1 (the connection to it is gone)").arg(what),
            LastExitStatus);
    };
    try {
        std::rethrow_exception(failure);
    } catch (const css::lang::DisposedException& e) {
        raiseIfBridgeGone();
        raiseIfDead(true);
        RaiseFromUno(e, what);
    } catch (const css::uno::RuntimeException& e) {
        raiseIfBridgeGone();
        raiseIfDead(false);
        RaiseFromUno(e, what);
    } catch (const css::uno::Exception& e) {
        RaiseFromUno(e, what);
    }
}

// ---------------------------------------------------------------------------------------------------
// TOfficeInstance

TOfficeInstance::TOfficeInstance() : TOfficeInstance(Options()) {}

TOfficeInstance::TOfficeInstance(const Options& options) : d(std::make_shared<Impl>(options)) {}

TOfficeInstance::~TOfficeInstance()
{
    // Documents of the instance may keep its state, never its office.
    d->End(cEndWaitForCallMs, 5000);
}

std::shared_ptr<TOfficeInstance> TOfficeInstance::PrivateInstance()
{
    std::lock_guard lock(gPrivateMutex);
    if (!gPrivateInstance)
        gPrivateInstance = std::make_shared<TOfficeInstance>();
    return gPrivateInstance;
}

void TOfficeInstance::ReleasePrivateInstance()
{
    std::shared_ptr<TOfficeInstance> instance;
    {
        std::lock_guard lock(gPrivateMutex);
        instance.swap(gPrivateInstance);
    }
    // Whoever still holds it (a converter, a document) finds its office ended, not left running.
    if (instance)
        instance->d->End(cEndWaitForCallMs, cEndWaitForExitMs);
}

void TOfficeInstance::EndLeftoverInstancesOnce()
{
    std::call_once(gLeftoversOnce, [] {
        try {
            EndLeftoverInstances();
        } catch (const std::exception& e) {
            // A private folder that is not ours is refused here and again, with its reason, by the
            // start that needs it.
            qWarning("Offices left behind by an earlier run were not looked for: %s", e.what());
        }
    });
}

bool TOfficeInstance::EndLeftoverInstances()
{
    const QString folder = OfficeWordOps::PrivateTempFolder();
    const QByteArray marker =
        ("-env:UserInstallation=" + QUrl::fromLocalFile(folder + QStringLiteral("/")).toString(QUrl::FullyEncoded))
            .toUtf8();
    bool ended = false;
    std::vector<pid_t> killed;
    const QFileInfoList procs = QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& proc : procs) {
        bool isPid = false;
        const pid_t pid = pid_t(proc.fileName().toLongLong(&isPid));
        if (!isPid || proc.ownerId() != ::getuid())
            continue;
        QFile cmd(proc.absoluteFilePath() + QStringLiteral("/cmdline"));
        if (!cmd.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& arg : cmd.readAll().split('\0')) {
            if (arg.startsWith(marker) && ProgramGone(ProfileOwner(QString::fromUtf8(arg.mid(marker.size()))))
                && ::kill(pid, SIGKILL) == 0) {
                ended = true;
                killed.push_back(pid);
            }
        }
    }
    // A signalled office still runs for a moment: the lock files of its documents are judged stale
    // only once no process uses its profile, so the next load must not come before it has gone (it
    // would meet the office's "Document in Use" question). A few seconds at most.
    QElapsedTimer waited;
    waited.start();
    const auto running = [](pid_t pid) { return ::kill(pid, 0) == 0 && !QzSysUtils::ProcessIsZombie(pid); };
    while (waited.elapsed() < 5000 && std::any_of(killed.begin(), killed.end(), running))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const QStringList profiles =
        QDir(folder).entryList({QStringLiteral("lo-profile-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : profiles)
        if (ProgramGone(ProfileOwner(name)))
            QDir(QzFileUtils::JoinPath(folder, name)).removeRecursively();
    return ended;
}

void TOfficeInstance::EnsureStarted()
{
    std::lock_guard lock(d->Mutex);
    d->EnsureStartedLocked();
}

bool TOfficeInstance::SeemsRunning() const
{
    const int start = d->ConnectedStart.load();
    return start != 0 && d->LostConnection->load() != start;
}

bool TOfficeInstance::IsRunning() const
{
    std::lock_guard lock(d->Mutex);
    return d->Connected && !d->ConnectionLost() && d->ProcessAliveLocked();
}

long long TOfficeInstance::ProcessId() const
{
    std::lock_guard lock(d->Mutex);
    return d->Pid;
}

QString TOfficeInstance::ProfileFolder() const
{
    std::lock_guard lock(d->Mutex);
    return d->Profile;
}

int TOfficeInstance::StartCount() const
{
    std::lock_guard lock(d->Mutex);
    return d->StartCount;
}

int TOfficeInstance::CallTimeoutMs() const
{
    std::lock_guard lock(d->Mutex);
    return d->Opts.CallTimeoutMs;
}

void TOfficeInstance::SetCallTimeoutMs(int ms)
{
    std::lock_guard lock(d->Mutex);
    d->Opts.CallTimeoutMs = ms;
}

void TOfficeInstance::Terminate()
{
    std::lock_guard lock(d->Mutex);
    d->StopLocked(true);
    d->RemoveProfileLocked();
}

void TOfficeInstance::Kill()
{
    std::lock_guard lock(d->Mutex);
    d->StopLocked(false);
}

std::shared_ptr<TOfficeDocument> TOfficeInstance::LoadDocument(const QString& path, const TOfficeLoadOptions& options,
                                                               int timeoutMs)
{
    const QString full = QFileInfo(path).absoluteFilePath();
    if (!QFileInfo(full).isFile())
        throw EOfficeError(QStringLiteral("File does NOT exist: ") + full);
    // A lock left by an office that has ended would stop the load with a question nobody can answer.
    OfficeLockFiles::ClearStaleLockFile(full);
    Reference<css::lang::XComponent> component;
    d->Call(
        QStringLiteral("loading ") + full,
        [&] {
            Reference<css::frame::XComponentLoader> loader(d->Desktop, UNO_QUERY_THROW);
            Props args = MakeProps({Prop("Hidden", css::uno::Any(options.Hidden)),
                                    Prop("ReadOnly", css::uno::Any(options.ReadOnly)),
                                    // documents from projects may carry macros and links: never run or fetch them
                                    Prop("MacroExecutionMode", css::uno::Any(sal_Int16(0))),
                                    Prop("UpdateDocMode", css::uno::Any(sal_Int16(0)))});
            rtl::Reference<TPasswordLoadInteraction> interaction;
            if (!options.Password.isEmpty()) {
                interaction = new TPasswordLoadInteraction;
                args.realloc(args.getLength() + 2);
                args.getArray()[args.getLength() - 2] = Prop("Password", css::uno::Any(ToOU(options.Password)));
                args.getArray()[args.getLength() - 1] = Prop(
                    "InteractionHandler", css::uno::Any(Reference<css::task::XInteractionHandler>(interaction.get())));
            }
            try {
                component = options.WithoutView ? LoadWithoutView(d->Context, FileUrl(full), args)
                                                : loader->loadComponentFromURL(FileUrl(full), "_blank", 0, args);
            } catch (const css::uno::Exception&) {
                if (interaction.is() && interaction->PasswordAsked())
                    RaiseWrongPassword(full);
                throw;
            }
            if (!component.is()) {
                if (interaction.is() && interaction->PasswordAsked())
                    RaiseWrongPassword(full);
                throw EOfficeError(QStringLiteral("LibreOffice could not open ") + full);
            }
        },
        timeoutMs);
    return std::shared_ptr<TOfficeDocument>(
        new TOfficeDocument(d, new TOfficeDocument::Handle{component, {}, {}, {}, {}, {}}, full));
}

std::shared_ptr<TOfficeDocument> TOfficeInstance::NewDocument()
{
    Reference<css::lang::XComponent> component;
    d->Call(QStringLiteral("creating a document"), [&] {
        Reference<css::frame::XComponentLoader> loader(d->Desktop, UNO_QUERY_THROW);
        component = loader->loadComponentFromURL("private:factory/swriter", "_blank", 0,
                                                 MakeProps({Prop("Hidden", css::uno::Any(true))}));
    });
    return std::shared_ptr<TOfficeDocument>(
        new TOfficeDocument(d, new TOfficeDocument::Handle{component, {}, {}, {}, {}, {}}, QString()));
}

QStringList TOfficeInstance::OpenDocumentPaths()
{
    QStringList paths;
    d->Call(QStringLiteral("listing the open documents"), [&] {
        Reference<css::container::XEnumeration> all = d->Desktop->getComponents()->createEnumeration();
        while (all->hasMoreElements()) {
            Reference<css::frame::XModel> model(all->nextElement(), UNO_QUERY);
            if (!model.is())
                continue;
            const QUrl url(ToQ(model->getURL()));
            if (url.isLocalFile())
                paths << url.toLocalFile();
        }
    });
    return paths;
}
