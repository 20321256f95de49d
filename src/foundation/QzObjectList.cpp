/*
 * Keeps raw object pointers in the vector FItems and lets FOwnsObjects, read at the moment of each
 * removal, decide whether a removed object is also deleted. Delete, Remove, SetItems and Clear
 * follow that flag, while ExtractByIndex and the extracting copies hand objects over without
 * freeing them. Operations that would share objects between two lists first pass
 * checkNotDoublyOwned. Searches compare pointers from the front, so they cost time in proportion
 * to the list's length.
 */
#include "foundation/QzObjectList.h"
#include "foundation/QzStrUtils.h"

#include "foundation/QzClassHelpers.h"
#include "foundation/QzFastRttiUtilsU.h"
#include "foundation/QzUtils.h"

#include <algorithm>
#include <unordered_set>

namespace QzObjectList {

// Null gives null, so an empty slot is copied as an empty slot; only a real object whose Clone
// gives null raises. The caller owns the copy.
TObject* CloneByProperties(const TObject* source)
{
    if (!source)
        return nullptr;
    TObject* copy = source->Clone();
    if (!copy)
        throw EObjectListError(QStringLiteral("Objects of class %1 cannot be copied").arg(source->ClassName()));
    return copy;
}

} // namespace QzObjectList

TQzObjectList::~TQzObjectList()
{
    Clear();
}

void TQzObjectList::checkIndex(int index) const
{
    if (!IsIndexValid(index))
        throw EObjectListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// Sharing is allowed when at most one of the two lists owns, or when both are the same list.
void TQzObjectList::checkNotDoublyOwned(const TQzObjectList& source, const char* operation) const
{
    if (FOwnsObjects && source.FOwnsObjects && &source != this)
        throw EObjectListError(QStringLiteral("%1: both lists own their objects; an object may have one owner only")
                                   .arg(QLatin1StringView(operation)));
}

TObject* TQzObjectList::Items(int index) const
{
    checkIndex(index);
    return FItems[size_t(index)];
}

void TQzObjectList::SetItems(int index, TObject* obj)
{
    checkIndex(index);
    TObject* old = FItems[size_t(index)];
    FItems[size_t(index)] = obj;
    // The slot already holds the new pointer when the old object's destructor runs. Storing the
    // same pointer again must not free it.
    if (FOwnsObjects && old != obj)
        delete old;
}

// Null and repeated pointers are accepted; the result is the new entry's index.
int TQzObjectList::Add(TObject* obj)
{
    FItems.push_back(obj);
    return Count() - 1;
}

void TQzObjectList::Insert(int index, TObject* obj)
{
    // An index equal to Count is valid here and appends, which checkIndex would refuse.
    if (index < 0 || index > Count())
        throw EObjectListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    FItems.insert(FItems.begin() + index, obj);
}

void TQzObjectList::Delete(int index)
{
    checkIndex(index);
    TObject* obj = FItems[size_t(index)];
    FItems.erase(FItems.begin() + index);
    // Freed only after its entry is gone, so the destructor never meets a list that still holds
    // the object.
    if (FOwnsObjects)
        delete obj;
}

int TQzObjectList::Remove(TObject* obj)
{
    // Only the first entry is removed when the object is listed more than once.
    const int i = IndexOf(obj);
    if (i >= 0)
        Delete(i);
    return i;
}

TObject* TQzObjectList::Extract(TObject* obj)
{
    const int i = IndexOf(obj);
    return i >= 0 ? ExtractByIndex(i) : nullptr;
}

int TQzObjectList::IndexOf(const TObject* obj) const
{
    auto it = std::find(FItems.begin(), FItems.end(), obj);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

void TQzObjectList::Exchange(int index1, int index2)
{
    checkIndex(index1);
    checkIndex(index2);
    std::swap(FItems[size_t(index1)], FItems[size_t(index2)]);
}

void TQzObjectList::Clear()
{
    FreeAllItems();
}

void TQzObjectList::Sort(const std::function<bool(const TObject*, const TObject*)>& less)
{
    // Objects that compare equal may change their relative order, and `less` must be a strict
    // ordering (false for an object against itself).
    std::sort(FItems.begin(), FItems.end(), less);
}

int TQzObjectList::AddRange(const TQzObjectList& source, bool clone)
{
    // Adding to the vector being walked would invalidate the loop's iterators.
    if (&source == this)
        return 0;
    int added = 0;
    if (clone) {
        for (TObject* obj : source.FItems) {
            TObject* copy = nullptr;
            if (TQzUtils::TryCloneObject(obj, copy)) {
                Add(copy);
                ++added;
            }
        }
        return added;
    }
    checkNotDoublyOwned(source, "AddRange");
    for (TObject* obj : source.FItems) {
        Add(obj);
        ++added;
    }
    return added;
}

void TQzObjectList::CopyFromLeft(int count, TQzObjectList& source, bool extract)
{
    if (source.Count() < count)
        throw EObjectListError(
            QStringLiteral("Number of objects to extract must be less than the count of the target list!"));
    // With `extract` the entries leave the source below, so no object ends up with two owners and
    // the check is not needed.
    if (!extract)
        checkNotDoublyOwned(source, "CopyFromLeft");
    for (int i = 0; i < count; ++i)
        Add(source.FItems[size_t(i)]);
    // A negative count copies nothing above, and the clamp to 0 makes this an empty range as well.
    if (extract)
        source.FItems.erase(source.FItems.begin(), source.FItems.begin() + std::max(0, count));
}

void TQzObjectList::CopyFromRight(int count, TQzObjectList& source, bool extract)
{
    if (source.Count() < count)
        throw EObjectListError(
            QStringLiteral("Number of objects to extract must be less than the count of the target list!"));
    if (!extract)
        checkNotDoublyOwned(source, "CopyFromRight");
    // From a source A, B, C, D a count of 3 appends C, B, A.
    for (int i = count - 1; i >= 0; --i)
        Add(source.FItems[size_t(i)]);
    if (extract)
        source.FItems.erase(source.FItems.begin(), source.FItems.begin() + std::max(0, count));
}

void TQzObjectList::Each(const std::function<void(TObject*)>& proc) const
{
    // The procedure must not add or remove entries of this list: that would invalidate the
    // iterators of this loop.
    for (TObject* obj : FItems)
        proc(obj);
}

bool TQzObjectList::Each(const TQzObjectListEachProc& proc) const
{
    for (TObject* obj : FItems) {
        bool stop = false;
        proc(obj, stop);
        if (stop)
            return false;
    }
    return true;
}

TObject* TQzObjectList::GetObjectByStringPropValue(const QString& propName, const QString& value,
                                                   bool caseSensitive) const
{
    for (TObject* obj : FItems) {
        const QString v = TQzFastRttiUtils::GetPublishedPropValue(obj, propName);
        if (caseSensitive ? v == value : QzStrUtils::SameTextAscii(v, value))
            return obj;
    }
    return nullptr;
}

bool TQzObjectList::FillStringListWithFieldValue(TStringList& list, const QString& propName) const
{
    list.BeginUpdate();
    for (TObject* obj : FItems)
        list.Add(TQzFastRttiUtils::GetPublishedPropValue(obj, propName));
    list.EndUpdate();
    // Lines that were in the list before the call count too.
    return list.Count() > 0;
}

QString TQzObjectList::GetOneFieldValueForAllObjectsAsCSV(const QString& propName, const QString& separator) const
{
    if (IsEmpty())
        return QString();
    TStringList lines;
    FillStringListWithFieldValue(lines, propName);
    return QzClassHelpers::JoinStrings(lines, separator);
}

void TQzObjectList::CloneFrom(const TQzObjectList& source, bool replaceContent)
{
    if (&source == this) {
        // Replacing a list by copies of itself is skipped. Without `replaceContent` the work goes
        // on, and A, B becomes A, B and a copy of each.
        if (replaceContent)
            return;
    }
    // Copy everything first, so a failure leaves the list as it was.
    std::vector<TObject*> copies;
    try {
        for (TObject* obj : source.FItems)
            copies.push_back(QzObjectList::CloneByProperties(obj));
    } catch (...) {
        // No list holds these copies yet, so they are freed here before the error goes on to the
        // caller.
        for (TObject* c : copies)
            delete c;
        throw;
    }
    if (replaceContent)
        Clear();
    for (TObject* c : copies)
        Add(c);
}

void TQzObjectList::ClonePublishedPropsAndAdd(const TObject* obj)
{
    Add(QzObjectList::CloneByProperties(obj));
}

bool TQzObjectList::UpdateByList(const TQzObjectList& source)
{
    if (&source == this)
        return false;
    checkNotDoublyOwned(source, "UpdateByList");
    bool changed = false;
    // Walking backwards keeps the indexes still to be visited unchanged when Delete closes a gap.
    for (int i = Count() - 1; i >= 0; --i) {
        if (!source.Contains(FItems[size_t(i)])) {
            Delete(i);
            changed = true;
        }
    }
    for (TObject* obj : source.FItems) {
        // Tested against the growing list, so an object the source lists twice is appended once.
        if (!Contains(obj)) {
            Add(obj);
            changed = true;
        }
    }
    return changed;
}

// In a list of 3, -1 becomes 0 and 7 becomes 2. An empty list leaves a positive index as it is, so
// the result can still be invalid.
void TQzObjectList::EnsureIndexInRange(int& index) const
{
    if (index < 0)
        index = 0;
    else if (!IsEmpty() && index > Count() - 1)
        index = Count() - 1;
}

TObject* TQzObjectList::ExtractByIndex(int index)
{
    if (!IsIndexValid(index))
        return nullptr;
    TObject* obj = FItems[size_t(index)];
    FItems.erase(FItems.begin() + index);
    return obj;
}

bool TQzObjectList::MoveObject(int oldIndex, int& newIndex)
{
    if (oldIndex == newIndex || !IsIndexValid(oldIndex) || !IsIndexValid(newIndex))
        return false;
    TObject* obj = FItems[size_t(oldIndex)];
    FItems.erase(FItems.begin() + oldIndex);
    // The index counts after the removal: moving 0 to 2 in A, B, C, D first leaves B, C, D and
    // then gives B, C, A, D.
    FItems.insert(FItems.begin() + newIndex, obj);
    return true;
}

int TQzObjectList::MoveObjectsToPosition(int newIndex, const std::vector<TObject*>& objects)
{
    if (!IsIndexValid(newIndex))
        return 0;
    int moved = 0;
    int target = newIndex;
    // For position 0 and the objects C, D, the list A, B, C, D becomes C, A, B, D and then C, D,
    // A, B. An object not in the list is skipped without using up a position.
    for (TObject* obj : objects) {
        const int cur = IndexOf(obj);
        if (cur < 0)
            continue;
        if (MoveObject(cur, target))
            ++moved;
        // An object already in its place is not counted as moved but still takes the position.
        ++target;
    }
    return moved;
}

void TQzObjectList::FreeAllItems()
{
    // An object listed more than once (Add does not refuse that) is still freed only once.
    std::unordered_set<TObject*> freed;
    while (!FItems.empty()) {
        TObject* obj = FItems.back();
        // Removed before it is freed, and the loop reads the end of the list afresh each turn, so
        // no iterator is held across a destructor call.
        FItems.pop_back();
        if (FOwnsObjects && obj && freed.insert(obj).second)
            delete obj;
    }
}

// In a list of 3, -1 gives 0 and 1 gives 2; from 2 it goes to 0 with `rewind` and stays at 2
// without.
int TQzObjectList::GetNextIndex(int currentIndex, bool rewind) const
{
    if (IsEmpty())
        return -1;
    if (currentIndex + 1 < Count())
        return currentIndex + 1;
    return rewind ? 0 : Count() - 1;
}
