#pragma once

// The common base of the program's plain data objects: the objects that lines of a string list carry,
// the items of object lists and the rows of the record layer. It gives every such object a class
// name, an optional deep copy and an optional table of named properties, so that lists can clone
// their items and find items by a property's text.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class TObject;

/// One named property of a data class: how to read it (and, when `Set` is given, write it).
/// Enumerations read as their names.
struct TPublishedProp
{
    QString Name;
    std::function<QVariant(const TObject&)> Get;
    std::function<void(TObject&, const QVariant&)> Set;
};

/// The property table of a data class, built once per class (usually a function-local static).
class TPublishedProps
{
public:
    TPublishedProps() = default;
    /// Starts from the table of the base class, so a derived class only adds its own properties.
    explicit TPublishedProps(const TPublishedProps* inherited);

    /// Adds a property read (and optionally written) through the given functions.
    TPublishedProps& Add(const QString& name, std::function<QVariant(const TObject&)> get,
                         std::function<void(TObject&, const QVariant&)> set = {});

    /// Adds a property that reads and writes a data member of class `C` directly.
    template <class C, class V>
    TPublishedProps& Field(const QString& name, V C::*member)
    {
        return Add(
            name, [member](const TObject& o) { return QVariant::fromValue(static_cast<const C&>(o).*member); },
            [member](TObject& o, const QVariant& v) { static_cast<C&>(o).*member = v.value<V>(); });
    }

    /// Adds an enumeration data member of class `C` that reads as the name of its value (`names` in
    /// declaration order) and is written from a name or a number.
    template <class C, class E>
    TPublishedProps& Enum(const QString& name, E C::*member, const QStringList& names)
    {
        return Add(
            name,
            [member, names](const TObject& o) {
                const int v = static_cast<int>(static_cast<const C&>(o).*member);
                return QVariant(v >= 0 && v < names.size() ? names[v] : QString::number(v));
            },
            [member, names](TObject& o, const QVariant& v) {
                int i = names.indexOf(v.toString());
                if (i < 0)
                    i = v.toInt();
                static_cast<C&>(o).*member = static_cast<E>(i);
            });
    }

    /// The property of that name (names compare ignoring the case of A to Z); null when absent.
    const TPublishedProp* Find(QStringView name) const;
    const QList<TPublishedProp>& Items() const { return FItems; }

private:
    QList<TPublishedProp> FItems;
};

/// Base of the program's plain data objects.
class TObject
{
public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject();

    /// The class name used in messages and logs (the C++ type name unless a class says otherwise).
    virtual QString ClassName() const;
    /// A new deep copy owned by the caller; null when the class cannot be copied.
    virtual TObject* Clone() const { return nullptr; }
    /// The class's property table; null when it publishes none.
    virtual const TPublishedProps* PublishedProps() const { return nullptr; }
};

/// The readable name of a C++ type (demangled, namespaces kept).
QString DemangledTypeName(const char* mangled);
