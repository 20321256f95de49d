#include "app/QzEventBus.h"

#include "foundation/QzAppHooks.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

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

TQzEventBus::TQzEventBus() = default;
TQzEventBus::~TQzEventBus() = default;

bool TQzEventBus::IsMainThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void TQzEventBus::AddSubscription(std::shared_ptr<TQzSubscription> sub)
{
    std::lock_guard lock(QzEventBusUtils::BusLock());
    FBySubscriber[sub->Subscriber].push_back(sub->EventType);
    FByEvent[sub->EventType].push_back(std::move(sub));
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
        auto found = FByEvent.find(std::type_index(typeid(*event)));
        if (found != FByEvent.end())
            snapshot = found->second;
    }
    const bool isMain = IsMainThread();
    for (const auto& sub : snapshot) {
        if (!sub->Active)
            continue;
        if (!context.isEmpty() && sub->Context != context)
            continue;
        PostToSubscription(sub, CloneEvent(*event), isMain);
    }
    // The posted event goes with `event`, also when a delivery threw.
}

void TQzEventBus::Invoke(TQzSubscription& sub, TQzEvent& event)
{
    try {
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
        std::shared_ptr<TQzEvent> shared(std::move(copy));
        QMetaObject::invokeMethod(
            app, [sub, shared] { InvokeLater(*sub, *shared); }, Qt::QueuedConnection);
        return;
    }
    case TThreadMode::Async:
    case TThreadMode::Background: {
        if (sub->Mode == TThreadMode::Background && !isMainThread) {
            Invoke(*sub, *copy);
            return;
        }
        std::shared_ptr<TQzEvent> shared(std::move(copy));
        std::thread([sub, shared] { InvokeLater(*sub, *shared); }).detach();
        return;
    }
    }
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
