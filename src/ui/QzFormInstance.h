#pragma once
// The one shared copy of a drop-down form: made on first use, forgotten when it is freed.

#include "foundation/AppBaseException.h"

#include <QPointer>

template <class TForm>
class TQzFormInstance
{
public:
    /// 0: the form or null; 1: the form, made when missing; 2: forgets it (its destructor asks).
    /// Raises "Illegal request %d in AccessInstance" for anything else.
    static TForm* Access(int request)
    {
        static QPointer<TForm> inst;
        switch (request) {
        case 0: return inst.data();
        case 1:
            if (!inst)
                inst = new TForm(nullptr);
            return inst.data();
        case 2: inst = nullptr; return nullptr;
        default: throw EAppBaseException(QStringLiteral("Illegal request %1 in AccessInstance").arg(request));
        }
    }
    static TForm* Instance() { return Access(1); }
    static bool HasInstance() { return Access(0) != nullptr; }
    static void Release() { delete Access(0); }
    /// For the form's destructor.
    static void Forget(const TForm* form)
    {
        if (Access(0) == form)
            Access(2);
    }
};

/// The static accessors of a form kept as one shared copy: class TfrmX : public TBase, public
/// TQzSingleForm<TfrmX>; its destructor calls TQzFormInstance<TfrmX>::Forget(this).
template <class TForm>
class TQzSingleForm
{
public:
    /// The one form, made on first use.
    static TForm* Instance() { return TQzFormInstance<TForm>::Instance(); }
    static bool HasInstance() { return TQzFormInstance<TForm>::HasInstance(); }
    static void ReleaseInstance() { TQzFormInstance<TForm>::Release(); }
    /// 0 answers the form, 1 makes it when missing, 2 forgets it; anything else raises
    /// "Illegal request %d in AccessInstance".
    static TForm* AccessInstance(int request) { return TQzFormInstance<TForm>::Access(request); }
};
