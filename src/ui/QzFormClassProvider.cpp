/*
 * Maps form names to factory functions in one table shared by the whole program. Registering and
 * both lookups fold the name first, so "FrmList" and "frmlist" reach the same entry.
 */
#include "ui/QzFormClassProvider.h"

namespace {
QString asciiLower(const QString& s)
{
    QString out = s;
    for (QChar& c : out)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return out;
}
} // namespace

bool TQzFormClassProvider::RegisterFormClass(const QString& aName, TFormClass aFormClass)
{
    const QString key = asciiLower(aName);
    if (FClasses.contains(key))
        return false;
    FClasses.insert(key, std::move(aFormClass));
    return true;
}

TQzFormClassProvider::TFormClass TQzFormClassProvider::GetFormClassByName(const QString& aName) const
{
    // A miss gives a default-constructed, empty function, which must be tested before it is
    // called.
    return FClasses.value(asciiLower(aName));
}

bool TQzFormClassProvider::IsFormClassRegistered(const QString& aName) const
{
    return FClasses.contains(asciiLower(aName));
}

TQzFormClassProvider& TQzFormClassProvider::GetInst()
{
    static TQzFormClassProvider inst;
    return inst;
}
