#pragma once

// The registries through which the project tab finds the forms of the views (left-pane views,
// editors, sidebars, navigation views) without knowing their classes. A view layer registers its
// classes once at start-up; the first class registered for a kind wins and later ones are refused.
// A fallback stands in for a kind until a real class is registered, whatever the order of the calls.

#include <QString>

#include <functional>
#include <map>
#include <memory>

class QObject;
class QWidget;
class IMainTabs;
class TAppContext;
class TWorkSpaceContext;

/// A form class as the registries keep it: its name and how to make one (owner, application
/// context, top-level window, workspace context, parent).
template <class Base>
struct TViewFormClass
{
    using TFactory = std::function<Base*(QObject* aOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabs,
                                         TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)>;
    QString ClassName;
    TFactory Create;
};

/// The class record of a form class T (made through TfrmBase::CreateForm, so its set-up runs).
template <class T, class Base>
TViewFormClass<Base> ViewFormClassOf()
{
    return {QString::fromLatin1(T::staticMetaObject.className()),
            [](QObject* o, TAppContext* a, std::shared_ptr<IMainTabs> m, TWorkSpaceContext* w, QWidget* p) -> Base* {
                return T::template CreateForm<T>(o, a, std::move(m), w, p);
            }};
}

/// Kind -> form class; UI thread (filled at start-up, read by the forms).
template <class Key, class FormClass>
class TFormClassRegistry
{
public:
    /// Adds the class for the kind; false, changing nothing, when the kind has one already.
    bool RegisterFormClass(Key aKind, FormClass aClass) { return FClasses.emplace(aKind, std::move(aClass)).second; }
    /// The class used for the kind while no class is registered for it (the first fallback wins).
    bool RegisterFallbackFormClass(Key aKind, FormClass aClass)
    {
        return FFallbacks.emplace(aKind, std::move(aClass)).second;
    }
    /// The registered class of the kind, else its fallback, else null.
    const FormClass* GetFormClass(Key aKind) const
    {
        if (auto it = FClasses.find(aKind); it != FClasses.end())
            return &it->second;
        if (auto it = FFallbacks.find(aKind); it != FFallbacks.end())
            return &it->second;
        return nullptr;
    }
    /// Whether a real class (not a fallback) is registered for the kind.
    bool IsRegistered(Key aKind) const { return FClasses.count(aKind) > 0; }

private:
    std::map<Key, FormClass> FClasses;
    std::map<Key, FormClass> FFallbacks;
};
