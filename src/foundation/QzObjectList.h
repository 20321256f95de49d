#pragma once

// The object list most typed lists of the program build on: a list of TObject pointers that owns
// (frees) its objects unless told otherwise, with range copying, moving, visiting, cloning and lookup
// by a named property.

#include "foundation/AppBaseException.h"
#include "foundation/Object.h"

#include <QString>
#include <functional>
#include <vector>

class TStringList;

QUIRE_DECLARE_EXCEPTION(EObjectListError, EAppBaseException)

/// Visits one object; setting `stop` ends the visit.
using TQzObjectListEachProc = std::function<void(TObject* obj, bool& stop)>;

namespace QzObjectList {
/// A deep copy of the object (its Clone()); raises EObjectListError when its class cannot be copied.
TObject* CloneByProperties(const TObject* source);
} // namespace QzObjectList

class TQzObjectList : public TObject
{
public:
    explicit TQzObjectList(bool ownsObjects = true) : FOwnsObjects(ownsObjects) {}
    TQzObjectList(const TQzObjectList&) = delete;
    TQzObjectList& operator=(const TQzObjectList&) = delete;
    ~TQzObjectList() override;

    bool OwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool value) { FOwnsObjects = value; }

    int Count() const { return static_cast<int>(FItems.size()); }
    /// The object at `index`; raises EObjectListError for an invalid index.
    TObject* Items(int index) const;
    TObject* operator[](int index) const { return Items(index); }
    /// Replaces the object at `index`, freeing the previous one when the list owns its objects.
    void SetItems(int index, TObject* obj);
    TObject* First() const { return IsEmpty() ? nullptr : FItems.front(); }
    TObject* Last() const { return IsEmpty() ? nullptr : FItems.back(); }
    int Add(TObject* obj);
    /// Makes room for `count` objects in all, so that adding up to them allocates nothing.
    void Reserve(int count)
    {
        if (count > 0)
            FItems.reserve(size_t(count));
    }
    void Insert(int index, TObject* obj);
    /// Removes the object at `index`, freeing it when the list owns its objects.
    void Delete(int index);
    /// Removes the object (freeing it when owned); its former index, -1 when absent.
    int Remove(TObject* obj);
    /// Removes the object without freeing it; the object, null when absent.
    TObject* Extract(TObject* obj);
    int IndexOf(const TObject* obj) const;
    void Exchange(int index1, int index2);
    /// Frees (when owned) and removes every object.
    void Clear();
    void Sort(const std::function<bool(const TObject* a, const TObject* b)>& less);

    std::vector<TObject*>::const_iterator begin() const { return FItems.begin(); }
    std::vector<TObject*>::const_iterator end() const { return FItems.end(); }

    /// Appends the source's objects, or copies of them with `clone` (objects that cannot be copied
    /// are skipped); the number appended. Without `clone`, an owning list may not take the objects
    /// of another owning list (each would have two owners): EObjectListError.
    int AddRange(const TQzObjectList& source, bool clone = false);
    /// Appends the source's objects 0..count-1; `extract` removes them from the source without freeing
    /// them. Raises when the source holds fewer than `count`.
    void CopyFromLeft(int count, TQzObjectList& source, bool extract);
    /// Appends the source's objects count-1 down to 0; `extract` as CopyFromLeft.
    void CopyFromRight(int count, TQzObjectList& source, bool extract);
    void Each(const std::function<void(TObject* obj)>& proc) const;
    /// Visits in order until the procedure sets its stop flag; False when stopped.
    bool Each(const TQzObjectListEachProc& proc) const;
    /// The first object whose named property, as text, equals `value` (exactly, or ignoring the case
    /// of A to Z); null when none.
    TObject* GetObjectByStringPropValue(const QString& propName, const QString& value, bool caseSensitive) const;
    /// Adds the named property's text of every object (empty text when it has none); True when the
    /// string list has lines afterwards.
    bool FillStringListWithFieldValue(TStringList& list, const QString& propName) const;
    QString GetOneFieldValueForAllObjectsAsCSV(const QString& propName, const QString& separator) const;
    /// Appends a deep copy of every object of the source; with `replaceContent` the list is emptied
    /// first. Raises EObjectListError (appending nothing) when an object cannot be copied.
    void CloneFrom(const TQzObjectList& source, bool replaceContent = false);
    /// Appends a copy of the object.
    void ClonePublishedPropsAndAdd(const TObject* obj);
    /// Removes (freeing when owned) every object the source does not hold, then appends the source's
    /// objects the list lacks; True when anything changed. Both owning: EObjectListError.
    bool UpdateByList(const TQzObjectList& source);
    bool Contains(const TObject* obj) const { return IndexOf(obj) >= 0; }
    bool IsIndexValid(int index) const { return index >= 0 && index < Count(); }
    bool IsEmpty() const { return Count() <= 0; }
    /// A negative index becomes 0; else, on a non-empty list, one past the end becomes the last.
    void EnsureIndexInRange(int& index) const;
    /// Removes and returns the object at `index` without freeing it; null for an invalid index.
    TObject* ExtractByIndex(int index);
    /// Moves the object at `oldIndex` to `newIndex` (counted in the list without it); False when both
    /// are equal or either is invalid.
    bool MoveObject(int oldIndex, int& newIndex);
    /// Moves the given objects, in their order, to `newIndex`, `newIndex` + 1, ...; the number moved.
    int MoveObjectsToPosition(int newIndex, const std::vector<TObject*>& objects);
    /// Empties the list from the last entry to the first, freeing every object once.
    void FreeAllItems();
    /// -1 for an empty list; current + 1 while below Count; else 0 with `rewind`, else Count - 1.
    int GetNextIndex(int currentIndex, bool rewind) const;

protected:
    void checkIndex(int index) const;
    void checkNotDoublyOwned(const TQzObjectList& source, const char* operation) const;

    std::vector<TObject*> FItems;
    bool FOwnsObjects;
};

/// A typed view of TQzObjectList for lists of one class.
template <class T>
class TQzObjectListOf : public TQzObjectList
{
public:
    using TQzObjectList::TQzObjectList;
    T* Items(int index) const { return static_cast<T*>(TQzObjectList::Items(index)); }
    T* operator[](int index) const { return Items(index); }
    T* First() const { return static_cast<T*>(TQzObjectList::First()); }
    T* Last() const { return static_cast<T*>(TQzObjectList::Last()); }
    int Add(T* obj) { return TQzObjectList::Add(obj); }
    T* ExtractByIndex(int index) { return static_cast<T*>(TQzObjectList::ExtractByIndex(index)); }

    class const_iterator
    {
    public:
        explicit const_iterator(std::vector<TObject*>::const_iterator it) : FIt(it) {}
        T* operator*() const { return static_cast<T*>(*FIt); }
        const_iterator& operator++()
        {
            ++FIt;
            return *this;
        }
        bool operator!=(const const_iterator& o) const { return FIt != o.FIt; }
        bool operator==(const const_iterator& o) const { return FIt == o.FIt; }

    private:
        std::vector<TObject*>::const_iterator FIt;
    };
    const_iterator begin() const { return const_iterator(FItems.begin()); }
    const_iterator end() const { return const_iterator(FItems.end()); }
};
