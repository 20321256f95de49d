/*
 * Finds properties, signals and methods by name at run time, for a QObject in its meta-object and
 * for a TObject in the table from PublishedProps. Both findProperty overloads feed the readers and
 * writers, which report a missing name as empty text, -1 or EPropertyError. An event handler lives
 * in a relay object that is a child of the sender; the signal fires the relay, which asks
 * TQzSuspendEvent before it calls the function.
 */
#include "foundation/QzFastRttiUtilsU.h"
#include "foundation/QzStrUtils.h"

#include "foundation/Object.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzSuspendEvent.h"
#include "foundation/QzUtils.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>

namespace {

// Meta-object names are Latin-1; compared by the foundation's caseless rule.
bool asciiCaselessEqual(QLatin1StringView a, QStringView b)
{
    return QzStrUtils::SameTextAscii(QString(a), b);
}

// Goes through inherited properties too, lowest index first. A null object gives -1 like an
// unknown name, so callers need only one test.
int findProperty(const QObject* obj, QStringView name)
{
    if (!obj)
        return -1;
    const QMetaObject* mo = obj->metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i)
        if (asciiCaselessEqual(QLatin1StringView(mo->property(i).name()), name))
            return i;
    return -1;
}

// A null object, a class without a table and an unknown name all end in a null pointer.
const TPublishedProp* findProperty(const TObject* obj, QStringView name)
{
    if (!obj || !obj->PublishedProps())
        return nullptr;
    return obj->PublishedProps()->Find(name);
}

QString propertyText(const QMetaProperty& prop, const QVariant& v)
{
    // Qt reports a flag type as an enumeration type as well, so this test has to come first;
    // valueToKey alone would not join several names.
    if (prop.isFlagType())
        return QString::fromLatin1(prop.enumerator().valueToKeys(v.toInt()));
    if (prop.isEnumType())
        return QString::fromLatin1(prop.enumerator().valueToKey(v.toInt()));
    return QzUtils::VarRecToStr(v);
}

qint64 toInt64(const QVariant& v, const QString& propName)
{
    // The failure is an EPropertyError, so the readers' catch treats a value that is no number
    // like a missing property.
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (!ok)
        throw EPropertyError(QStringLiteral("Property %1 cannot be read as an integer").arg(propName));
    return n;
}

EPropertyError noProperty(const QString& propName)
{
    return EPropertyError(QStringLiteral("Property %1 does not exist").arg(propName));
}

// Receives a named signal on behalf of a handler function. A child of the sender, so it goes with it.
class EventHandlerRelay : public QObject
{
    Q_OBJECT
public:
    EventHandlerRelay(QObject* owner, std::function<void()> handler, QByteArray signalName, QByteArray eventName)
        : QObject(owner),
          FHandler(std::move(handler)),
          FSignalName(std::move(signalName)),
          FEventName(std::move(eventName))
    {}
public Q_SLOTS:
    void fire()
    {
        // A guard on the event (under the signal's own name or the name the handler was set by)
        // silences this handler as it silences a handler that asks IsSuspended itself.
        const QObject* owner = parent();
        if (TQzSuspendEvent::IsSuspended(owner, FSignalName.constData())
            || TQzSuspendEvent::IsSuspended(owner, FEventName.constData()))
            return;
        if (FHandler)
            QzCallbackGuard::Invoke(QStringLiteral("event handler"), FHandler);
    }

private:
    std::function<void()> FHandler;
    QByteArray FSignalName;
    QByteArray FEventName;
};

} // namespace

bool TQzFastRttiUtils::HasPublishedProp(const TObject* obj, const QString& propName)
{
    return findProperty(obj, propName) != nullptr;
}

bool TQzFastRttiUtils::HasPublishedProp(const QObject* obj, const QString& propName)
{
    return findProperty(obj, propName) >= 0;
}

QString TQzFastRttiUtils::GetPublishedPropValue(const TObject* obj, const QString& propName)
{
    const TPublishedProp* p = findProperty(obj, propName);
    // An entry without a getter is treated as missing.
    if (!p || !p->Get)
        return QString();
    return QzUtils::VarRecToStr(p->Get(*obj));
}

QString TQzFastRttiUtils::GetPublishedPropValue(const QObject* obj, const QString& propName)
{
    const int i = findProperty(obj, propName);
    // Missing and empty give the same text here; HasPublishedProp tells them apart.
    if (i < 0)
        return QString();
    const QMetaProperty prop = obj->metaObject()->property(i);
    return propertyText(prop, prop.read(obj));
}

qint64 TQzFastRttiUtils::GetPublishedInt64PropertyValue(const TObject* obj, const QString& propName, bool reRaise)
{
    // The error for a missing property is thrown inside the try block on purpose, so that it meets
    // the same reRaise choice as a failed conversion. Other exception types pass through.
    try {
        const TPublishedProp* p = findProperty(obj, propName);
        if (!p || !p->Get)
            throw noProperty(propName);
        return toInt64(p->Get(*obj), propName);
    } catch (const EPropertyError&) {
        if (reRaise)
            throw;
        // -1 can also be a real value; pass reRaise where the difference matters.
        return -1;
    }
}

qint64 TQzFastRttiUtils::GetPublishedInt64PropertyValue(const QObject* obj, const QString& propName, bool reRaise)
{
    try {
        const int i = findProperty(obj, propName);
        if (i < 0)
            throw noProperty(propName);
        return toInt64(obj->metaObject()->property(i).read(obj), propName);
    } catch (const EPropertyError&) {
        if (reRaise)
            throw;
        return -1;
    }
}

void TQzFastRttiUtils::SetPublishedPropValue(TObject* obj, const QString& propName, const QVariant& value)
{
    const TPublishedProp* p = findProperty(obj, propName);
    if (!p || !p->Set)
        throw noProperty(propName);
    p->Set(*obj, value);
}

void TQzFastRttiUtils::SetPublishedPropValue(QObject* obj, const QString& propName, const QVariant& value)
{
    const int i = findProperty(obj, propName);
    // A null object, an unknown name and a read-only property give the same error.
    if (i < 0 || !obj->metaObject()->property(i).isWritable())
        throw noProperty(propName);
    obj->metaObject()->property(i).write(obj, value);
}

void TQzFastRttiUtils::SetEventHandler(QObject* obj, const std::function<void()>& handler, const QString& eventName)
{
    if (!obj)
        throw noProperty(eventName);
    const QMetaObject* mo = obj->metaObject();
    QMetaMethod signal;
    // The list includes inherited signals, and the first match wins when a signal is overloaded.
    for (int i = 0; i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (m.methodType() == QMetaMethod::Signal && asciiCaselessEqual(QLatin1StringView(m.name()), eventName)) {
            signal = m;
            break;
        }
    }
    if (!signal.isValid())
        throw noProperty(eventName);
    // Built from the signal's own spelling, so handlers set as "Clicked" and "clicked" share one
    // relay and replace each other.
    const QString relayName = QStringLiteral("_qzHandler_") + QString::fromLatin1(signal.name());
    // Replaces the handler set earlier through this routine, as storing into an event property does.
    delete obj->findChild<EventHandlerRelay*>(relayName, Qt::FindDirectChildrenOnly);
    // The old relay is gone by now, so passing an empty handler removes the handler.
    if (!handler)
        return;
    auto* relay = new EventHandlerRelay(obj, handler, signal.name(), eventName.toLatin1());
    relay->setObjectName(relayName);
    // The signal is known only at run time, so the slot is needed as a QMetaMethod too. Qt lets a
    // slot take fewer arguments than the signal sends.
    const QMetaMethod slot = relay->metaObject()->method(relay->metaObject()->indexOfSlot("fire()"));
    QObject::connect(obj, signal, relay, slot);
}

bool TQzFastRttiUtils::CallMethodByName(QObject* obj, const QString& methodName)
{
    if (!obj)
        return false;
    const QMetaObject* mo = obj->metaObject();
    for (int i = 0; i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        // Methods with parameters are passed over, so an overload without any can still be found.
        // Signals are left out, as calling one would emit it.
        if (m.parameterCount() == 0 && m.methodType() != QMetaMethod::Signal
            && asciiCaselessEqual(QLatin1StringView(m.name()), methodName))
            return m.invoke(obj, Qt::DirectConnection);
    }
    return false;
}

#include "QzFastRttiUtilsU.moc"
