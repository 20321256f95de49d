#pragma once

// Reads and writes named properties and calls named methods: through the Qt meta-object system for
// QObjects (forms and controls) and through the property table of TObject for data classes.
// Property names compare ignoring the case of A to Z.

#include "foundation/AppBaseException.h"

#include <QString>
#include <QVariant>
#include <functional>

class QObject;
class TObject;

QUIRE_DECLARE_EXCEPTION(EPropertyError, EAppBaseException)

class TQzFastRttiUtils
{
public:
    static bool HasPublishedProp(const TObject* obj, const QString& propName);
    static bool HasPublishedProp(const QObject* obj, const QString& propName);
    /// The property's value as text (an enumeration as its name, a set as its names joined by "|",
    /// booleans "True"/"False"); empty text when there is no such property.
    static QString GetPublishedPropValue(const TObject* obj, const QString& propName);
    static QString GetPublishedPropValue(const QObject* obj, const QString& propName);
    /// The property as a 64-bit integer; when reading fails (no such property, not a number): -1, or
    /// the EPropertyError raised when `reRaise`.
    static qint64 GetPublishedInt64PropertyValue(const TObject* obj, const QString& propName, bool reRaise = false);
    static qint64 GetPublishedInt64PropertyValue(const QObject* obj, const QString& propName, bool reRaise = false);
    /// Writes a property; raises EPropertyError when there is no such writable property.
    static void SetPublishedPropValue(TObject* obj, const QString& propName, const QVariant& value);
    static void SetPublishedPropValue(QObject* obj, const QString& propName, const QVariant& value);
    /// Makes `handler` the handler of the named signal of `obj` (replacing one set earlier this way;
    /// the signal's arguments are not passed). Raises EPropertyError when there is no such signal.
    static void SetEventHandler(QObject* obj, const std::function<void()>& handler, const QString& eventName);
    /// Calls the named invokable method or slot of `obj` without arguments; True when it was found.
    static bool CallMethodByName(QObject* obj, const QString& methodName);
};
