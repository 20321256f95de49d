#pragma once

#include "foundation/QzUtils.h"

/// A list of signed 64-bit numbers kept as the lines' decimal text ("-7" for negatives); the lines
/// carry no objects. Tag-id lists of the metadata rows use it.
class TInt64StringList : public TQzStringList
{
public:
    /// The program creates it unsorted, owning, ignoring duplicates.
    explicit TInt64StringList(bool sorted = false, bool ownsObjects = true,
                              TDuplicates duplicates = TDuplicates::dupIgnore);

    using TQzStringList::Contains;
    /// Adds the value's decimal text; its index.
    int AddInt64(qint64 value);
    /// Index of the value's line; -1 when none.
    int IndexOfInt64(qint64 value) const;
    bool Contains(qint64 value) const { return IndexOfInt64(value) >= 0; }
    /// The line as a number; -1 when it is not one. Raises for an invalid index.
    qint64 GetInt64(int index) const;
    /// Deletes the value's line when present; the index found (-1 when none).
    int RemoveInt64(qint64 value);
};
