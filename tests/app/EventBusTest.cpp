/*
 * Exercises TQzEventBus from subscription to delivery: a handler is registered under a key, an
 * event is posted, and the counters the handler filled are compared afterwards. The handlers
 * capture locals of the test by reference, so the tokens that Subscribe returns are held in the
 * same scope and end the subscriptions with it. One event class counts its living objects in a
 * static shared by the tests, which is how they notice an event or copy that is not freed.
 * Deliveries in main-thread mode posted from a worker stay queued until the test waits, so those
 * tests join the worker first and then wait.
 */
#include "app/AppEvents.h"
#include "app/QzEventBus.h"

#include "TestUtils.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

// Held through a shared_ptr so that equal pointers in two event copies show that the copy took the
// pointer and did not clone the object behind it.
struct TShared
{
    int Value = 0;
};

class TEventCounted : public TQzEventOf<TEventCounted, TBaseAppEvent>
{
public:
    QUIRE_EVENT_NAME(TEventCounted)
    static inline std::atomic<int> Alive{0};
    /// Each object, the copies too, gets a number of its own (an address may be reused once freed).
    static inline std::atomic<int> Made{0};
    TEventCounted() : Serial(++Made) { ++Alive; }
    // Serial is drawn anew and not copied, which lets a handler's event be told from the posted
    // one. Declaring this constructor also means there is no implicit move: moving a TEventCounted
    // object makes a counted copy.
    TEventCounted(const TEventCounted& o) : TQzEventOf(o), Serial(++Made), Text(o.Text), Shared(o.Shared) { ++Alive; }
    ~TEventCounted() override { --Alive; }
    const int Serial;
    QString Text;
    std::shared_ptr<TShared> Shared;
};

class TEventOther : public TQzEventOf<TEventOther, TBaseAppEvent>
{
public:
    QUIRE_EVENT_NAME(TEventOther)
};

// Only the addresses matter: they identify subscribers to the bus, and the values are never read.
int key1, key2, key3;

} // namespace

TEST(EventBus, EachSubscriberGetsItsOwnCopyAndObjectsAreShared)
{
    TQzEventBus bus;
    TQzSubscriptions subs;
    std::vector<int> seen;
    QStringList texts;
    std::vector<std::shared_ptr<TShared>> shared;
    for (int* k : {&key1, &key2}) {
        subs += bus.Subscribe<TEventCounted>(k, [&](TEventCounted& e) {
            seen.push_back(e.Serial);
            texts << e.Text;
            shared.push_back(e.Shared);
            // Written after the text was recorded. If both handlers were given the same object,
            // the second would record "changed" instead of "original".
            e.Text = QStringLiteral("changed");
        });
    }
    int baseCalls = 0;
    subs += bus.Subscribe<TBaseAppEvent>(&key3, [&](TBaseAppEvent&) { ++baseCalls; });

    auto event = std::make_unique<TEventCounted>();
    event->Text = QStringLiteral("original");
    event->Shared = std::make_shared<TShared>();
    // Read before the post, because std::move leaves the pointer null once Post has taken the
    // event.
    const int posted = event->Serial;
    bus.Post(std::move(event));

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[0], posted);
    EXPECT_NE(seen[1], posted);
    EXPECT_EQ(texts, QStringList({"original", "original"})) << "one subscriber's change reaches no other";
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(shared[0], shared[1]);
    EXPECT_EQ(baseCalls, 0) << "delivery is by exact class";
    EXPECT_EQ(TEventCounted::Alive, 0) << "the posted event and every copy are freed";
}

TEST(EventBus, PostWithoutSubscriberFreesTheEvent)
{
    TQzEventBus bus;
    bus.Post(std::make_unique<TEventCounted>());
    EXPECT_EQ(TEventCounted::Alive, 0);
}

TEST(EventBus, DoubleRegistrationDeliversTwiceAndOneUnregisterEndsBoth)
{
    TQzEventBus bus;
    TQzSubscriptions subs;
    int calls = 0;
    // Both subscriptions use the same key, so one post raises calls from 0 to 2. The later
    // Unregister names just the key and must end both, although subs still holds their tokens.
    for (int i = 0; i < 2; ++i)
        subs += bus.Subscribe<TEventOther>(&key1, [&](TEventOther&) { ++calls; });
    bus.Post(std::make_unique<TEventOther>());
    EXPECT_EQ(calls, 2);
    bus.Unregister(&key1);
    EXPECT_FALSE(bus.IsRegistered(&key1));
    bus.Post(std::make_unique<TEventOther>());
    EXPECT_EQ(calls, 2);
    bus.Unregister(&key2); // never registered: ignored
}

TEST(EventBus, ExceptionInFirstPostingSubscriberStopsDeliveryAndReachesThePoster)
{
    TQzEventBus bus;
    TQzSubscriptions subs;
    bool secondCalled = false;
    // In posting mode the handler runs inside Post on the caller's thread, so its exception can
    // leave through Post. The last argument is the subscriber name that the error message repeats.
    subs += bus.Subscribe<TEventCounted>(
        &key1, [](TEventCounted&) { throw EAppBaseException(QStringLiteral("boom")); }, TThreadMode::Posting,
        QStringLiteral("TFirst"));
    subs += bus.Subscribe<TEventCounted>(&key2, [&](TEventCounted&) { secondCalled = true; });
    try {
        bus.Post(std::make_unique<TEventCounted>());
        FAIL() << "no exception";
    } catch (const EEventBusError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Error invoking subscriber method. Subscriber class: TFirst. Event type: "
                                 "TEventCounted. Original exception: EAppBaseException: boom"));
    }
    // Relies on delivery in the order of subscription: key1 throws before key2 has its turn.
    EXPECT_FALSE(secondCalled);
    EXPECT_EQ(TEventCounted::Alive, 0);
}

TEST(EventBus, UnsubscribingInsideAHandlerIsSafe)
{
    TQzEventBus bus;
    TQzSubscriptions subs;
    int first = 0, second = 0;
    // Removes its own subscription while it is being called, and that of key2 before its turn. The
    // first post therefore gives first = 1 and second = 0, and the second post finds no subscriber
    // and changes neither.
    subs += bus.Subscribe<TEventOther>(&key1, [&](TEventOther&) {
        ++first;
        bus.Unregister(&key1);
        bus.Unregister(&key2); // another subscriber of the same post: it is not called any more
    });
    subs += bus.Subscribe<TEventOther>(&key2, [&](TEventOther&) { ++second; });
    bus.Post(std::make_unique<TEventOther>());
    bus.Post(std::make_unique<TEventOther>());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST(EventBus, MainSubscriberPostedFromAWorkerRunsLaterOnTheUiThread)
{
    TQzEventBus bus;
    TQzSubscriptions subs;
    QThread* ranOn = nullptr;
    int calls = 0;
    subs += bus.Subscribe<TEventCounted>(
        &key1,
        [&](TEventCounted&) {
            ranOn = QThread::currentThread();
            ++calls;
        },
        TThreadMode::Main);
    // After the join the post is complete, yet calls is still 0, since this thread has not handled
    // its queued events. The delivery then happens during waitUntil.
    std::thread([&] { bus.Post(std::make_unique<TEventCounted>()); }).join();
    EXPECT_EQ(calls, 0) << "queued, not yet run";
    ASSERT_TRUE(QuireTest::waitUntil([&] { return calls == 1; }, 60000));
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());

    // Unregistered before the queued call runs: not called.
    std::thread([&] { bus.Post(std::make_unique<TEventCounted>()); }).join();
    bus.Unregister(&key1);
    // The condition is never true, so this waits the full 100 ms and gives a wrongly kept delivery
    // time to run. The Alive check afterwards shows that the dropped event was freed as well.
    QuireTest::waitUntil([] { return false; }, 100);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(TEventCounted::Alive, 0);
}

TEST(EventBus, AHandlerThatBlocksDoesNotBlockAnotherPoster)
{
    TQzEventBus bus;
    TQzSubscriptions subs;
    std::promise<void> entered, release;
    // A shared future can be copied along with the handler that captures it by value, whereas a
    // plain std::future would make the lambda move-only.
    auto releaseFuture = release.get_future().share();
    subs += bus.Subscribe<TEventCounted>(&key1, [&, releaseFuture](TEventCounted&) {
        entered.set_value();
        releaseFuture.wait(); // e.g. a modal box open in a handler
    });
    int otherCalls = 0;
    subs += bus.Subscribe<TEventOther>(&key2, [&](TEventOther&) { ++otherCalls; });
    std::thread blocked([&] { bus.Post(std::make_unique<TEventCounted>()); });
    // Ensures that the handler is already inside its wait before the other thread starts;
    // otherwise the calls below might finish first and prove nothing.
    entered.get_future().wait();

    auto other = std::async(std::launch::async, [&] {
        bus.Post(std::make_unique<TEventOther>());
        TQzSubscriptionToken passing = bus.Subscribe<TEventOther>(&key3, [](TEventOther&) {});
        bus.Unregister(&key3);
    });
    // The outcome is kept and checked only after the release and the join. A failed check that
    // returned here would destroy a joinable thread, which ends the whole program.
    const bool done = other.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    release.set_value();
    blocked.join();
    EXPECT_TRUE(done) << "another thread's post, subscribe and unregister waited for the handler";
    EXPECT_EQ(otherCalls, 1);
}

TEST(EventBus, ProjectBusAndGlobalBusDoNotMix)
{
    TGlobalEventBus global;
    TWorkspaceEventBus project;
    TQzSubscriptions subs;
    int globalCalls = 0, projectCalls = 0;
    // The same key and event class are used on both buses, so nothing but the bus itself separates
    // the two counters.
    subs += global.Subscribe<TEventDocOpened>(&key1, [&](TEventDocOpened&) { ++globalCalls; });
    subs += project.Subscribe<TEventDocOpened>(&key1, [&](TEventDocOpened&) { ++projectCalls; });
    project.Post(std::make_unique<TEventDocOpened>(nullptr, QStringLiteral("/p/a.docx"), false));
    EXPECT_EQ(globalCalls, 0);
    EXPECT_EQ(projectCalls, 1);
    global.Post(std::make_unique<TEventDocOpened>(nullptr, QStringLiteral("/p/a.docx"), false));
    EXPECT_EQ(globalCalls, 1);
    EXPECT_EQ(projectCalls, 1);
}

TEST(EventBus, ContextPostReachesOnlyThatContext)
{
    TQzEventBus bus;
    TQzSubscriptions subs;
    int plain = 0, ctx = 0;
    subs += bus.Subscribe<TEventOther>(&key1, [&](TEventOther&) { ++plain; });
    subs += bus.Subscribe<TEventOther>(
        &key2, [&](TEventOther&) { ++ctx; }, TThreadMode::Posting, QString(), QStringLiteral("c"));
    bus.Post(std::make_unique<TEventOther>(), QStringLiteral("c"));
    EXPECT_EQ(plain, 0);
    EXPECT_EQ(ctx, 1);
}

TEST(EventBus, ATokenEndsItsOwnSubscriptionOnly)
{
    TQzEventBus bus;
    int first = 0, second = 0;
    TQzSubscriptionToken kept = bus.Subscribe<TEventOther>(&key1, [&](TEventOther&) { ++second; });
    {
        // Shares key1 with the kept token. The post inside the block reaches both handlers; moved
        // then ends at the brace, so the next post reaches just the kept one, giving first = 1 and
        // second = 2.
        TQzSubscriptionToken scoped = bus.Subscribe<TEventOther>(&key1, [&](TEventOther&) { ++first; });
        TQzSubscriptionToken moved = std::move(scoped); // the subscription moves with its token
        EXPECT_FALSE(scoped.IsActive());
        EXPECT_TRUE(moved.IsActive());
        bus.Post(std::make_unique<TEventOther>());
    }
    bus.Post(std::make_unique<TEventOther>());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_TRUE(bus.IsRegistered(&key1)) << "the subscriber keeps its other subscription";
    kept = TQzSubscriptionToken(); // assigning over a token ends what it held
    EXPECT_FALSE(bus.IsRegistered(&key1));
    bus.Post(std::make_unique<TEventOther>());
    EXPECT_EQ(second, 2);
}

TEST(EventBus, ATokenResetBeforeAQueuedDeliveryRunsStopsIt)
{
    TQzEventBus bus;
    int calls = 0;
    TQzSubscriptions subs;
    int markers = 0;
    // Has its own token and event class so that subs.Clear() leaves it subscribed and its arrival
    // can mark the end of the wait.
    TQzSubscriptionToken marker = bus.Subscribe<TEventOther>(
        &key2, [&](TEventOther&) { ++markers; }, TThreadMode::Main);
    subs += bus.Subscribe<TEventCounted>(
        &key1, [&](TEventCounted&) { ++calls; }, TThreadMode::Main);
    std::thread([&] { bus.Post(std::make_unique<TEventCounted>()); }).join();
    subs.Clear();
    EXPECT_TRUE(subs.IsEmpty());
    // Queued deliveries run in order: once the later marker has arrived, the dropped one had its turn.
    std::thread([&] { bus.Post(std::make_unique<TEventOther>()); }).join();
    ASSERT_TRUE(QuireTest::waitUntil([&] { return markers == 1; }, 60000));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(TEventCounted::Alive, 0);
}

TEST(EventBus, ATokenMayOutliveItsBus)
{
    // Declared outside the block so that both outlive the bus, one as a single token and one
    // inside a collection.
    TQzSubscriptions subs;
    TQzSubscriptionToken token;
    {
        TQzEventBus bus;
        token = bus.Subscribe<TEventOther>(&key1, [](TEventOther&) {});
        subs += bus.Subscribe<TEventOther>(&key2, [](TEventOther&) {});
        EXPECT_TRUE(token.IsActive());
    }
    EXPECT_FALSE(token.IsActive());
    token.Reset(); // the bus is gone: nothing to do, nothing touched
    subs.Clear();
}
