/*
 * Keeps two indexes of the same subscriptions, by event class for Post and by subscriber for
 * Unregister and IsRegistered, and changes both under one lock so that they agree. Post copies the
 * matching list, lets the lock go and gives each live subscription a clone, which
 * PostToSubscription runs at once, queues to the UI thread or passes to a new thread. Tokens hold
 * weak references to the bus and the subscription, so either may go first.
 */
#include "app/QzEventBus.h"
#include "foundation/QzOwnedThreads.h"
#include "foundation/QzCallbackGuard.h"

#include "foundation/QzAppHooks.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

#include <algorithm>
#include <thread>

Q_LOGGING_CATEGORY(lcEventBus, "quire.app.eventbus")

namespace QzEventBusUtils {
std::recursive_mutex& BusLock()
{
    static std::recursive_mutex lock;
    return lock;
}
} // namespace QzEventBusUtils

namespace {

// Rethrowing is the way to get the type back out of an exception_ptr. The application's own class
// is tried first, so its class name is kept even where a broader clause would match too.
QString describe(std::exception_ptr error, QString& className)
{
    try {
        std::rethrow_exception(error);
    } catch (const EAppBaseException& e) {
        className = e.ClassName();
        return e.Message();
    } catch (const std::exception& e) {
        className = QStringLiteral("std::exception");
        return QString::fromUtf8(e.what());
    } catch (...) {
        className = QStringLiteral("unknown");
        return QStringLiteral("unknown exception");
    }
}

} // namespace

// Tokens watch this shared cell, not the bus itself. The bus can be neither copied nor moved, so
// the address in the cell stays right until the destructor clears it.
TQzEventBus::TQzEventBus() : FLife(std::make_shared<TQzEventBus*>(this)) {}

TQzEventBus::~TQzEventBus()
{
    // A token's Reset on another thread either finishes its removal before this lock is taken or
    // finds the cell empty afterwards.
    std::lock_guard lock(QzEventBusUtils::BusLock());
    *FLife = nullptr;
    // Queued deliveries own their subscriptions and can outlive the bus; the cleared flag makes
    // them skip the handler.
    for (auto& [type, subs] : FByEvent)
        for (const auto& sub : subs)
            sub->Active = false;
}

TQzSubscriptionToken::TQzSubscriptionToken(TQzSubscriptionToken&& other) noexcept
    : FBus(std::move(other.FBus)), FSub(std::move(other.FSub))
{
    other.FBus.reset();
    other.FSub.reset();
}

TQzSubscriptionToken& TQzSubscriptionToken::operator=(TQzSubscriptionToken&& other) noexcept
{
    if (this != &other) {
        // The subscription held so far must end first: overwriting the weak pointers would leave
        // it live in the bus with no token to end it.
        Reset();
        FBus = std::move(other.FBus);
        FSub = std::move(other.FSub);
        other.FBus.reset();
        other.FSub.reset();
    }
    return *this;
}

void TQzSubscriptionToken::Reset() noexcept
{
    if (FSub.expired() && FBus.expired())
        return;
    std::lock_guard lock(QzEventBusUtils::BusLock());
    // A snapshot in Post or a queued delivery may still own the subscription after the bus is
    // gone, so the flag is cleared whether or not a bus is found.
    if (const auto sub = FSub.lock()) {
        sub->Active = false;
        if (const auto bus = FBus.lock(); bus && *bus)
            (*bus)->RemoveSubscription(sub);
    }
    FSub.reset();
    FBus.reset();
}

bool TQzSubscriptionToken::IsActive() const
{
    std::lock_guard lock(QzEventBusUtils::BusLock());
    const auto sub = FSub.lock();
    const auto bus = FBus.lock();
    return sub && sub->Active && bus && *bus;
}

TQzSubscriptions& TQzSubscriptions::operator=(TQzSubscriptions&& other) noexcept
{
    if (this != &other) {
        Clear();
        FTokens = std::move(other.FTokens);
    }
    return *this;
}

TQzSubscriptions& TQzSubscriptions::operator+=(TQzSubscriptionToken&& token)
{
    FTokens.push_back(std::move(token));
    return *this;
}

void TQzSubscriptions::Clear() noexcept
{
    while (!FTokens.empty()) {
        FTokens.back().Reset();
        FTokens.pop_back();
    }
}

bool TQzEventBus::IsMainThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

TQzSubscriptionToken TQzEventBus::AddSubscription(std::shared_ptr<TQzSubscription> sub)
{
    std::lock_guard lock(QzEventBusUtils::BusLock());
    TQzSubscriptionToken token(FLife, sub);
    FBySubscriber[sub->Subscriber].push_back(sub->EventType);
    FByEvent[sub->EventType].push_back(std::move(sub));
    return token;
}

void TQzEventBus::RemoveSubscription(const std::shared_ptr<TQzSubscription>& sub)
{
    auto list = FByEvent.find(sub->EventType);
    if (list == FByEvent.end())
        return;
    List& subs = list->second;
    const auto at = std::find(subs.begin(), subs.end(), sub);
    if (at == subs.end())
        return; // the subscriber was unregistered as a whole already
    subs.erase(at);
    // The subscriber stays known while it has another subscription to this event class.
    const bool moreOfType =
        std::any_of(subs.begin(), subs.end(), [&](const auto& s) { return s->Subscriber == sub->Subscriber; });
    if (moreOfType)
        return;
    auto types = FBySubscriber.find(sub->Subscriber);
    if (types == FBySubscriber.end())
        return;
    auto& v = types->second;
    // The list has one entry per subscription, so two subscriptions to class E give [E, E]. Ending
    // the first returns above and leaves both entries; ending the second removes both, and the
    // empty list takes the subscriber out of the index.
    v.erase(std::remove(v.begin(), v.end(), sub->EventType), v.end());
    if (v.empty())
        FBySubscriber.erase(types);
}

bool TQzEventBus::RegisterSubscriber(IQzEventSubscriber& subscriber)
{
    return subscriber.SubscribeTo(*this);
}

void TQzEventBus::Unregister(const void* subscriber)
{
    std::lock_guard lock(QzEventBusUtils::BusLock());
    auto found = FBySubscriber.find(subscriber);
    if (found == FBySubscriber.end())
        return;
    for (const std::type_index& type : found->second) {
        auto list = FByEvent.find(type);
        if (list == FByEvent.end())
            continue;
        List& subs = list->second;
        // Counting down lets entries be erased inside the loop, since erasing at i shifts only
        // those already visited. Three entries are visited as 2, 1, 0, and an empty list ends at
        // once. A type listed twice finds nothing on its second pass.
        for (auto i = subs.size(); i-- > 0;) {
            if (subs[i]->Subscriber == subscriber) {
                subs[i]->Active = false;
                subs.erase(subs.begin() + std::ptrdiff_t(i));
            }
        }
    }
    FBySubscriber.erase(found);
}

bool TQzEventBus::IsRegistered(const void* subscriber) const
{
    std::lock_guard lock(QzEventBusUtils::BusLock());
    return FBySubscriber.count(subscriber) > 0;
}

std::unique_ptr<TQzEvent> TQzEventBus::CloneEvent(const TQzEvent& source) const
{
    return source.Clone();
}

void TQzEventBus::Post(std::unique_ptr<TQzEvent> event, const QString& context)
{
    if (!event)
        return;
    List snapshot;
    {
        std::lock_guard lock(QzEventBusUtils::BusLock());
        // typeid on a reference to a polymorphic object gives its dynamic class, which is the key
        // that Subscribe stored.
        const TQzEvent& e = *event;
        auto found = FByEvent.find(std::type_index(typeid(e)));
        if (found != FByEvent.end())
            snapshot = found->second;
    }
    const bool isMain = IsMainThread();
    for (const auto& sub : snapshot) {
        if (!sub->Active)
            continue;
        // A post for context A skips subscriptions with context B and also those with none; a post
        // without a context reaches them all.
        if (!context.isEmpty() && sub->Context != context)
            continue;
        PostToSubscription(sub, CloneEvent(*event), isMain);
    }
    // The posted event goes with `event`, also when a delivery threw.
}

void TQzEventBus::Invoke(TQzSubscription& sub, TQzEvent& event)
{
    try {
        // A null handler raises std::bad_function_call here and is reported like any other
        // failure.
        sub.Handler(event);
    } catch (...) {
        QString cls;
        const QString msg = describe(std::current_exception(), cls);
        throw EEventBusError(QStringLiteral("Error invoking subscriber method. Subscriber class: %1. Event type: %2. "
                                            "Original exception: %3: %4")
                                 .arg(sub.SubscriberClass, event.ClassName(), cls, msg));
    }
}

void TQzEventBus::InvokeLater(TQzSubscription& sub, TQzEvent& event)
{
    // The poster has moved on: a subscription dropped meanwhile is skipped, and a failure goes to the
    // crash reporter instead of the poster.
    if (!sub.Active)
        return;
    try {
        Invoke(sub, event);
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), QStringLiteral("event bus"), true);
    }
}

void TQzEventBus::PostToSubscription(const std::shared_ptr<TQzSubscription>& sub, std::unique_ptr<TQzEvent> copy,
                                     bool isMainThread)
{
    if (!sub->Subscriber)
        return;
    switch (sub->Mode) {
    case TThreadMode::Posting: Invoke(*sub, *copy); return;
    case TThreadMode::Main: {
        if (isMainThread) {
            Invoke(*sub, *copy);
            return;
        }
        auto* app = QCoreApplication::instance();
        if (!app) {
            qCWarning(lcEventBus) << "No application to deliver" << copy->ClassName() << "on; dropped";
            return;
        }
        // The queued call shares ownership of the event copy and the subscription, so both last
        // until it has run, though Post has returned and the token may be gone.
        std::shared_ptr<TQzEvent> shared(std::move(copy));
        QMetaObject::invokeMethod(
            app, QzCallbackGuard::Guard(QStringLiteral("TQzEventBus"), [sub, shared] { InvokeLater(*sub, *shared); }),
            Qt::QueuedConnection);
        return;
    }
    case TThreadMode::Async:
    case TThreadMode::Background: {
        // Background depends on the posting thread: from a worker it runs here and its exception
        // reaches the poster, while Async gets a new thread either way.
        if (sub->Mode == TThreadMode::Background && !isMainThread) {
            Invoke(*sub, *copy);
            return;
        }
        std::shared_ptr<TQzEvent> shared(std::move(copy));
        QzOwnedThreads::Start(QStringLiteral("event handler"), [sub, shared] { InvokeLater(*sub, *shared); });
        return;
    }
    }
    // Each case above returns, so only a mode value outside the enumeration gets here.
    throw EEventBusError(QStringLiteral("Unknown thread mode"));
}

TGlobalEventBus& TGlobalEventBus::GetSingleton()
{
    static TGlobalEventBus bus;
    return bus;
}

TWorkspaceEventBus& TWorkspaceEventBus::GetSingleton()
{
    static TWorkspaceEventBus bus;
    return bus;
}
