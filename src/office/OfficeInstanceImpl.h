#pragma once

// Internal to quire_office: the state of one office process and the guarded call into it.

#include "office/OfficeInstance.h"
#include "office/UnoBridge.h"

#include "office/OfficeDocument.h"

#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/document/XDocumentEventListener.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XDispatchProviderInterceptor.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/types.h>

struct TOfficeInstance::Impl
{
    explicit Impl(const Options& o);
    ~Impl();

    /// Runs `fn` under the call lock and the time bound, with the instance started first. UNO failures
    /// come out as the system's exceptions; a time-out or a death of the process as `EOfficeTimeout` or
    /// `EOleSysError`, after which the instance is ended (the next call starts it again).
    /// With `generation` set, the call runs only on the process of that generation (a document's own)
    /// and fails at once, without starting anything, when that process is gone.
    void Call(const QString& what, const std::function<void()>& fn, int timeoutMs = 0, int generation = 0);

    /// The generation of the running process (grows with each start); documents remember theirs.
    int Generation() const { return StartCount; }

    void EnsureStartedLocked();
    void StartLocked();
    /// Ends the process: `orderly` asks it to quit first (a question that gets no answer within
    /// `exitWaitMs`, at least a second, ends the process) and waits up to `exitWaitMs` for it to go
    /// before it ends the process group. Clears the references and closes the connection: when it
    /// returns, the office holds nothing of ours any more. Never throws; never called on the office's
    /// threads (closing the connection waits for them).
    void StopLocked(bool orderly, int exitWaitMs = 5000);
    bool ProcessAliveLocked();
    void RemoveProfileLocked();
    /// Ends the office, and within a bound: orderly (waiting up to `exitWaitMs` for it to go, and its
    /// profile removed) once no call holds the instance, else, after `waitForCallMs`, at once by
    /// ending its process group (the call that held it then fails). Never throws.
    void End(int waitForCallMs, int exitWaitMs);

    /// Refuses a start once the instance was ended (`End`) or the process is exiting: throws
    /// `EOfficeError`. Under `SpawnLock`.
    void RefuseStartWhenEndedLocked() const;

    Options Opts;
    mutable std::recursive_timed_mutex Mutex;
    /// Held from the check that a start may still spawn an office until the spawned process's id is
    /// in `Pid`, and by whoever ends the instance while it marks it ended: an end either finds the
    /// office to end or keeps the start from spawning one. Never held for long.
    std::mutex SpawnLock;
    /// Set by `End`: a holder's later call starts no office (the program's end does not come back).
    bool Ended = false;
    /// Also read without the lock, to end a process whose call hangs.
    std::atomic<pid_t> Pid{0};
    bool Connected = false;
    /// The start (`StartCount`) whose connection the office dropped: set from the bridge's own thread
    /// the moment the office goes (a crash, a kill), before any call notices. Shared with the
    /// bridge's listener, which may outlive the instance.
    std::shared_ptr<std::atomic<int>> LostConnection = std::make_shared<std::atomic<int>>(0);
    /// The start whose office is connected (0 when none): `Connected` for a look without the lock,
    /// which a start holds for seconds.
    std::atomic<int> ConnectedStart{0};
    /// True when the office of the current start dropped its connection.
    bool ConnectionLost() const { return StartCount > 0 && LostConnection->load() == StartCount; }
    int StartCount = 0;
    int LastExitStatus = 0;
    QString Profile;
    QString PipeName;
    UnoBridge::css::uno::Reference<UnoBridge::css::uno::XComponentContext> Context;
    UnoBridge::css::uno::Reference<UnoBridge::css::frame::XDesktop2> Desktop;
    UnoBridge::css::uno::Reference<UnoBridge::css::lang::XComponent> Bridge;
    /// The start whose office drops the keys typed for the documents shown in our windows while the
    /// program holds the keyboard (from before their first load on), and the toolkit that asks it.
    int KeyGateStart = 0;
    UnoBridge::css::uno::Reference<UnoBridge::css::uno::XInterface> KeyGateToolkit;
};

/// The office's windows inside ours that show documents (their frames' container windows): the keys
/// the office gets for them are the documents'; the keys for any other window of the office (its
/// questions, its dialogs) are not held back.
namespace OfficeDocWindows {
/// Counted from before the document loads into it.
void Add(const UnoBridge::css::uno::Reference<UnoBridge::css::awt::XWindow>& container);
/// Gone with its frame. Makes no call to the office.
void Forget(const UnoBridge::css::uno::Reference<UnoBridge::css::awt::XWindow>& container);
} // namespace OfficeDocWindows

/// Where a shown document's events go; the office's listener holds it, so that the handler can be
/// dropped while the office still has the listener.
struct TOfficeDocEventSink
{
    std::mutex Lock;
    std::function<void(const QString&)> Handler;
    /// Takes the user's close of the document in the office's frame (its menu, its keys).
    std::function<void()> CloseRequest;
    /// Told of a command the frame refused (".uno:Print").
    std::function<void(const QString&)> CommandRefused;
    void Deliver(const QString& name)
    {
        std::function<void(const QString&)> h;
        {
            std::lock_guard lock(Lock);
            h = Handler;
        }
        if (h)
            h(name);
    }
    bool HasCloseRequestHandler()
    {
        std::lock_guard lock(Lock);
        return bool(CloseRequest);
    }
    void RefuseCommand(const QString& command)
    {
        std::function<void(const QString&)> h;
        {
            std::lock_guard lock(Lock);
            h = CommandRefused;
        }
        if (h)
            h(command);
    }
    void RequestClose()
    {
        std::function<void()> h;
        {
            std::lock_guard lock(Lock);
            h = CloseRequest;
        }
        if (h)
            h();
    }
};

struct TOfficeDocument::Handle
{
    UnoBridge::css::uno::Reference<UnoBridge::css::lang::XComponent> Component;
    /// Set for a document shown in a window of ours: its frame, the frame's container window, and
    /// the listener that relays its events.
    UnoBridge::css::uno::Reference<UnoBridge::css::frame::XFrame> Frame;
    UnoBridge::css::uno::Reference<UnoBridge::css::awt::XWindow> Container;
    UnoBridge::css::uno::Reference<UnoBridge::css::document::XDocumentEventListener> Listener;
    /// Keeps the office's application-wide commands out of the document's frame.
    UnoBridge::css::uno::Reference<UnoBridge::css::frame::XDispatchProviderInterceptor> Interceptor;
    std::shared_ptr<TOfficeDocEventSink> Sink;
};
