#pragma once

// Forms found by name: an edition registers a form class under a name at start-up, and the code
// that shows it asks for the name. Names compare ignoring the case of A to Z only.

#include <QHash>
#include <QString>
#include <functional>

class QWidget;

class TQzFormClassProvider
{
public:
    /// Makes a form with the given owner (the one-argument construction path).
    using TFormClass = std::function<QWidget*(QObject* aOwner)>;

    /// False, and nothing changes, when the name is registered already.
    bool RegisterFormClass(const QString& aName, TFormClass aFormClass);
    /// The class registered under the name; an empty function when none.
    TFormClass GetFormClassByName(const QString& aName) const;
    bool IsFormClassRegistered(const QString& aName) const;

    static TQzFormClassProvider& GetInst();

private:
    QHash<QString, TFormClass> FClasses;
};
