/*
 * Stores numbers as their canonical decimal text, so adding, finding and removing a number all
 * become text operations of the base list.
 */
#include "foundation/Int64StringList.h"

TInt64StringList::TInt64StringList(bool sorted, bool ownsObjects, TDuplicates duplicates)
    : TQzStringList(sorted, ownsObjects, duplicates)
{}

int TInt64StringList::AddInt64(qint64 value)
{
    return Add(QString::number(value));
}

int TInt64StringList::IndexOfInt64(qint64 value) const
{
    return IndexOf(QString::number(value));
}

qint64 TInt64StringList::GetInt64(int index) const
{
    bool ok = false;
    const qint64 v = Strings(index).toLongLong(&ok);
    // A stored -1 gives the same result as unreadable text.
    return ok ? v : -1;
}

int TInt64StringList::RemoveInt64(qint64 value)
{
    const int i = IndexOfInt64(value);
    if (i >= 0)
        Delete(i);
    return i;
}
