/*
 * Lets generic code read, write and name data objects through property tables, which each class
 * builds by copying its base class's table and then adding to it.
 */
#include "foundation/Object.h"
#include "foundation/QzStrUtils.h"

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

TPublishedProps::TPublishedProps(const TPublishedProps* inherited)
{
    if (inherited)
        FItems = inherited->FItems;
}

TPublishedProps& TPublishedProps::Add(const QString& name, std::function<QVariant(const TObject&)> get,
                                      std::function<void(TObject&, const QVariant&)> set)
{
    // Replacing in place keeps the inherited position and leaves one entry per name, so Find has a
    // single match.
    for (auto& p : FItems) {
        // A derived class may redefine an inherited property.
        if (QzStrUtils::SameTextAscii(p.Name, name)) {
            p.Get = std::move(get);
            p.Set = std::move(set);
            return *this;
        }
    }
    FItems.append(TPublishedProp{name, std::move(get), std::move(set)});
    return *this;
}

const TPublishedProp* TPublishedProps::Find(QStringView name) const
{
    for (const auto& p : FItems)
        if (QzStrUtils::SameTextAscii(p.Name, name))
            return &p;
    return nullptr;
}

TObject::~TObject() = default;

QString TObject::ClassName() const
{
    // Since TObject is polymorphic, typeid yields the object's dynamic type, not TObject.
    return DemangledTypeName(typeid(*this).name());
}

QString DemangledTypeName(const char* mangled)
{
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString result = QString::fromUtf8(status == 0 && plain ? plain : mangled);
    // The demangler allocates its result with malloc; free also accepts the null of a failure.
    std::free(plain);
    return result;
}
