#include "foundation/QzSuspendEvent.h"

#include <QVariant>

namespace {

// The suspension count of an event lives in a dynamic property of the object itself, so it goes
// with the object and needs no registry.
QByteArray propertyName(const char* eventName)
{
    return QByteArray("_qzSuspended_") + eventName;
}

} // namespace

TQzSuspendEvent::TQzSuspendEvent(QObject* object, const char* eventName)
{
    if (!object)
        return;
    const QByteArray name = propertyName(eventName);
    object->setProperty(name.constData(), object->property(name.constData()).toInt() + 1);
    QPointer<QObject> guarded(object);
    FRestore = [guarded, name] {
        if (!guarded)
            return;
        const int n = guarded->property(name.constData()).toInt() - 1;
        guarded->setProperty(name.constData(), n > 0 ? QVariant(n) : QVariant());
    };
}

TQzSuspendEvent::~TQzSuspendEvent()
{
    if (FRestore)
        FRestore();
}

bool TQzSuspendEvent::IsSuspended(const QObject* object, const char* eventName)
{
    return object && object->property(propertyName(eventName).constData()).toInt() > 0;
}
