#pragma once

// Typed publish/subscribe buses. A poster makes one event and hands it to a bus; every subscription
// of exactly that event class (never of a base class) receives its own copy, in registration order.
// One re-entrant lock guards the subscription lists of all buses, but delivery happens outside it:
// a post takes a snapshot of the matching subscriptions under the lock and calls them after letting
// go, so a handler that opens a modal box, posts, or unsubscribes never blocks another thread's post.
// Each call re-checks its subscription's active flag, so an unsubscribed handler is not called.

#include "foundation/AppBaseException.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <vector>

/// Where a subscription's handler runs.
enum class TThreadMode : int {
    Posting,   ///< at once, on the posting thread
    Main,      ///< on the UI thread: at once when posted there, else queued without waiting
    Async,     ///< on a new thread
    Background ///< posted on the UI thread: like Async; elsewhere at once
};

QUIRE_DECLARE_EXCEPTION(EEventBusError, EAppBaseException)

/// The root of every event. Copies are made with `Clone`, field by field; fields that point at
/// shared objects hold them by shared ownership, so a queued delivery never reaches a freed object.
class TQzEvent
{
public:
    virtual ~TQzEvent() = default;
    virtual std::unique_ptr<TQzEvent> Clone() const = 0;
    /// The event's class name (for error texts and logs).
    virtual QString ClassName() const = 0;
};

/// Gives an event class its copy and its name: class TEventX : public TQzEventOf<TEventX, TBase>.
template <class Derived, class Base = TQzEvent>
class TQzEventOf : public Base
{
public:
    using Base::Base;
    std::unique_ptr<TQzEvent> Clone() const override
    {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

/// One subscription of one subscriber to one event class.
struct TQzSubscription
{
    const void* Subscriber = nullptr;
    QString SubscriberClass;
    std::type_index EventType = typeid(void);
    TThreadMode Mode = TThreadMode::Posting;
    QString Context;
    std::function<void(TQzEvent&)> Handler;
    std::atomic<bool> Active{true};
};

class TQzEventBus;

// A subscription's token dropped on the floor would end the subscription at once, without a sound:
// every file that subscribes gets that as an error, whatever the build's warning flags.
#pragma GCC diagnostic error "-Wunused-result"

/// Holds one subscription: it ends when the token goes (or with Reset), so a subscriber keeps its
/// tokens as members and needs no unsubscribe call of its own. Outliving the bus is harmless.
/// Move-only; a default-made token holds nothing.
class [[nodiscard]] TQzSubscriptionToken
{
public:
    TQzSubscriptionToken() = default;
    ~TQzSubscriptionToken() { Reset(); }
    TQzSubscriptionToken(TQzSubscriptionToken&& other) noexcept;
    TQzSubscriptionToken& operator=(TQzSubscriptionToken&& other) noexcept;
    TQzSubscriptionToken(const TQzSubscriptionToken&) = delete;
    TQzSubscriptionToken& operator=(const TQzSubscriptionToken&) = delete;

    /// Ends the subscription now: later posts skip it, and so do deliveries queued before.
    void Reset() noexcept;
    /// Whether the token still holds a live subscription on a live bus.
    bool IsActive() const;

private:
    friend class TQzEventBus;
    TQzSubscriptionToken(std::weak_ptr<TQzEventBus*> bus, std::weak_ptr<TQzSubscription> sub)
        : FBus(std::move(bus)), FSub(std::move(sub))
    {}
    std::weak_ptr<TQzEventBus*> FBus;
    std::weak_ptr<TQzSubscription> FSub;
};

/// The tokens of one subscriber: `FSubscriptions += bus.Subscribe<E>(...)`; all end with it, or
/// with Clear, newest first.
class TQzSubscriptions
{
public:
    TQzSubscriptions() = default;
    ~TQzSubscriptions() { Clear(); }
    TQzSubscriptions(TQzSubscriptions&&) noexcept = default;
    TQzSubscriptions& operator=(TQzSubscriptions&& other) noexcept;
    TQzSubscriptions& operator+=(TQzSubscriptionToken&& token);
    void Clear() noexcept;
    bool IsEmpty() const { return FTokens.empty(); }

private:
    std::vector<TQzSubscriptionToken> FTokens;
};

/// An object that declares subscriptions: `SubscribeTo` adds them and answers whether it added any.
class IQzEventSubscriber
{
public:
    virtual ~IQzEventSubscriber() = default;
    virtual bool SubscribeTo(TQzEventBus& bus) = 0;
};

class TQzEventBus
{
public:
    TQzEventBus();
    virtual ~TQzEventBus();
    TQzEventBus(const TQzEventBus&) = delete;
    TQzEventBus& operator=(const TQzEventBus&) = delete;

    /// Subscribes `handler` to events of exactly class E for `subscriber` (its key for Unregister,
    /// and its name in logs). The subscription lasts as long as the token answered: keep it.
    /// Subscribing twice delivers twice; one Unregister of the subscriber removes both.
    template <class E>
    [[nodiscard]] TQzSubscriptionToken Subscribe(const void* subscriber, std::function<void(E&)> handler,
                                                 TThreadMode mode = TThreadMode::Posting,
                                                 const QString& subscriberClass = QString(),
                                                 const QString& context = QString())
    {
        auto sub = std::make_shared<TQzSubscription>();
        sub->Subscriber = subscriber;
        sub->SubscriberClass = subscriberClass;
        sub->EventType = typeid(E);
        sub->Mode = mode;
        sub->Context = context;
        sub->Handler = [h = std::move(handler)](TQzEvent& e) { h(static_cast<E&>(e)); };
        return AddSubscription(std::move(sub));
    }

    /// Lets the object declare its subscriptions; answers whether it declared any.
    bool RegisterSubscriber(IQzEventSubscriber& subscriber);
    /// Removes every subscription of the subscriber, newest first, marking each inactive; an
    /// unknown subscriber is ignored.
    void Unregister(const void* subscriber);
    bool IsRegistered(const void* subscriber) const;

    /// Delivers copies of the event to the subscriptions of its exact class (and, when `context`
    /// is not empty, of that context only), then frees it. A handler that throws in an immediate
    /// mode ends the delivery; the poster gets EEventBusError with the handler's class and message.
    void Post(std::unique_ptr<TQzEvent> event, const QString& context = QString());

    /// True on the UI thread of the running application.
    static bool IsMainThread();

protected:
    /// The copy of an event for one subscription.
    virtual std::unique_ptr<TQzEvent> CloneEvent(const TQzEvent& source) const;
    /// Delivers one copy to one subscription by its thread mode.
    virtual void PostToSubscription(const std::shared_ptr<TQzSubscription>& sub, std::unique_ptr<TQzEvent> copy,
                                    bool isMainThread);

private:
    friend class TQzSubscriptionToken;
    TQzSubscriptionToken AddSubscription(std::shared_ptr<TQzSubscription> sub);
    /// Removes one subscription (the bus lock held by the caller).
    void RemoveSubscription(const std::shared_ptr<TQzSubscription>& sub);
    static void Invoke(TQzSubscription& sub, TQzEvent& event);
    /// A delivery queued to another thread or turn.
    static void InvokeLater(TQzSubscription& sub, TQzEvent& event);

    using List = std::vector<std::shared_ptr<TQzSubscription>>;
    std::unordered_map<std::type_index, List> FByEvent;
    std::unordered_map<const void*, std::vector<std::type_index>> FBySubscriber;
    /// What the tokens see of the bus: cleared, under the bus lock, when the bus goes.
    std::shared_ptr<TQzEventBus*> FLife;
};

/// The application's bus (the context owns its own instance).
class TGlobalEventBus : public TQzEventBus
{
public:
    static TGlobalEventBus& GetSingleton();
};

/// The bus of one open project (each workspace context owns its own instance).
class TWorkspaceEventBus : public TQzEventBus
{
public:
    static TWorkspaceEventBus& GetSingleton();
};

namespace QzEventBusUtils {
/// The one lock shared by every bus (re-entrant).
std::recursive_mutex& BusLock();
} // namespace QzEventBusUtils
