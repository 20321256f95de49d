#pragma once

// Scope-bound ownership: an object handed to QzGC::GC is freed when the last reference to its guard
// goes, however the holder's scope ends (normally or by an exception).

#include <memory>

/// A guard that owns one object.
class IGarbo
{
public:
    virtual ~IGarbo() = default;
    /// The guarded object, type-erased (TGarbo<T>::Obj gives it typed).
    void* Obj() const { return RawObj(); }
    virtual void* RawObj() const = 0;
};

template <class T>
class TGarbo final : public IGarbo
{
public:
    explicit TGarbo(T* obj) : FObj(obj) {}
    TGarbo(const TGarbo&) = delete;
    TGarbo& operator=(const TGarbo&) = delete;
    ~TGarbo() override { delete FObj; }
    T* Obj() const { return FObj; }
    void* RawObj() const override { return FObj; }

private:
    T* FObj;
};

namespace QzGC {

/// Guards `obj`: it is freed exactly once, when the last copy of the returned pointer goes. Null for
/// null. Holding the result in a local variable ties the object's life to that scope.
template <class T>
std::shared_ptr<TGarbo<T>> GC(T* obj)
{
    if (!obj)
        return nullptr;
    return std::make_shared<TGarbo<T>>(obj);
}

} // namespace QzGC
