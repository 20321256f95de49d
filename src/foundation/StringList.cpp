/*
 * Keeps text lines, each with an optional object pointer, in one vector, and converts them to and
 * from line text, delimited text and files. Additions go through AddObject, which in a sorted list
 * asks Find for the place and applies the duplicate rule before inserting. The parsers and the
 * file loader add their lines the same way, so sorting and duplicate handling apply to loaded text
 * too. CompareStrings is the shared order behind Find, Sort and the name lookup, and the binary
 * search works only while the lines follow it. In an owning list, Delete and Clear free the
 * objects.
 */
#include "foundation/StringList.h"

#include "foundation/Object.h"
#include "foundation/QzFileOps.h"

#include <QFile>
#include <QIODevice>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>

TStringList::TStringList(bool sorted, bool ownsObjects, TDuplicates duplicates)
    : FSorted(sorted), FOwnsObjects(ownsObjects), FDuplicates(duplicates)
{}

TStringList::TStringList(TStringList&& other) noexcept
{
    *this = std::move(other);
}

TStringList& TStringList::operator=(TStringList&& other) noexcept
{
    if (&other == this)
        return *this;
    // The present lines must go while FOwnsObjects still has this list's value; after the copy
    // below, the other list's flag would decide whether they are freed.
    Clear();
    FItems = std::move(other.FItems);
    // Leaves the source without lines, so its destructor cannot free objects that now belong here.
    other.FItems.clear();
    FSorted = other.FSorted;
    FCaseSensitive = other.FCaseSensitive;
    FOwnsObjects = other.FOwnsObjects;
    FStrictDelimiter = other.FStrictDelimiter;
    FDuplicates = other.FDuplicates;
    FDelimiter = other.FDelimiter;
    FQuoteChar = other.FQuoteChar;
    FNameValueSeparator = other.FNameValueSeparator;
    FLineBreak = other.FLineBreak;
    return *this;
}

TStringList::~TStringList()
{
    Clear();
}

void TStringList::checkIndex(int index) const
{
    // Checked before the cast to size_t, which would turn a negative index into a huge one.
    if (index < 0 || index >= Count())
        throw EStringListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

void TStringList::freeObject(TObject* obj)
{
    if (FOwnsObjects)
        delete obj;
}

const QString& TStringList::Strings(int index) const
{
    checkIndex(index);
    // The reference points into the vector, so it is good only until lines are added, removed or
    // changed.
    return FItems[size_t(index)].Str;
}

void TStringList::Put(int index, const QString& s)
{
    // Text written at a chosen place could break the order that Find's binary search depends on.
    if (FSorted)
        throw EStringListError(QStringLiteral("Operation not allowed on sorted list"));
    checkIndex(index);
    FItems[size_t(index)].Str = s;
}

TObject* TStringList::Objects(int index) const
{
    checkIndex(index);
    return FItems[size_t(index)].Obj;
}

void TStringList::SetObjects(int index, TObject* obj)
{
    checkIndex(index);
    // The previous object is overwritten without being freed, even in an owning list; the caller
    // has to take care of it.
    FItems[size_t(index)].Obj = obj;
}

int TStringList::Add(const QString& s)
{
    return AddObject(s, nullptr);
}

int TStringList::AddObject(const QString& s, TObject* obj)
{
    int index = Count();
    if (FSorted) {
        // Find replaces the default end position with the sorted one. With duplicates accepted, a
        // new "b" in "a", "b", "b", "c" gets index 1, ahead of its equals.
        if (Find(s, index)) {
            switch (FDuplicates) {
            case TDuplicates::dupIgnore:
                // The object stays with the caller.
                return index;
            case TDuplicates::dupError: throw EStringListError(QStringLiteral("String list does not allow duplicates"));
            case TDuplicates::dupAccept: break;
            }
        }
    }
    insertItem(index, s, obj);
    return index;
}

void TStringList::AddStrings(const QStringList& lines)
{
    BeginUpdate();
    for (const auto& s : lines)
        Add(s);
    EndUpdate();
}

void TStringList::AddStrings(const TStringList& other)
{
    if (&other == this)
        return;
    BeginUpdate();
    // An owning list takes the texts only, as two lists freeing the same object would delete it
    // twice. A list that does not own its objects shares the pointers.
    for (const auto& it : other.FItems)
        AddObject(it.Str, FOwnsObjects ? nullptr : it.Obj);
    EndUpdate();
}

void TStringList::Assign(const TStringList& other)
{
    // Clearing the list would otherwise destroy the very lines about to be copied.
    if (&other == this)
        return;
    BeginUpdate();
    Clear();
    // Formatting settings come from the source, but sorting, case rule, duplicate rule and
    // ownership stay as they are here, so the copied lines may end up in another order.
    FDelimiter = other.FDelimiter;
    FQuoteChar = other.FQuoteChar;
    FStrictDelimiter = other.FStrictDelimiter;
    FNameValueSeparator = other.FNameValueSeparator;
    FLineBreak = other.FLineBreak;
    AddStrings(other);
    EndUpdate();
}

void TStringList::Insert(int index, const QString& s)
{
    InsertObject(index, s, nullptr);
}

void TStringList::InsertObject(int index, const QString& s, TObject* obj)
{
    if (FSorted)
        throw EStringListError(QStringLiteral("Operation not allowed on sorted list"));
    // Index Count() is allowed and appends.
    if (index < 0 || index > Count())
        throw EStringListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    insertItem(index, s, obj);
}

void TStringList::insertItem(int index, const QString& s, TObject* obj)
{
    FItems.insert(FItems.begin() + index, Item{s, obj});
}

void TStringList::Delete(int index)
{
    checkIndex(index);
    TObject* obj = FItems[size_t(index)].Obj;
    FItems.erase(FItems.begin() + index);
    // Freed after the line is erased, so a destructor that looks at the list no longer finds the
    // dying object.
    freeObject(obj);
}

// The line goes but its object is not freed, even in an owning list; the caller takes it over.
TObject* TStringList::Extract(int index)
{
    checkIndex(index);
    TObject* obj = FItems[size_t(index)].Obj;
    FItems.erase(FItems.begin() + index);
    return obj;
}

void TStringList::Clear()
{
    std::vector<Item> items;
    // The lines are moved out first, so object destructors that reach back to this list find it
    // empty. Objects are then freed from the last line to the first.
    items.swap(FItems);
    if (FOwnsObjects)
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            delete it->Obj;
}

void TStringList::Exchange(int index1, int index2)
{
    checkIndex(index1);
    checkIndex(index2);
    std::swap(FItems[size_t(index1)], FItems[size_t(index2)]);
}

void TStringList::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    checkIndex(curIndex);
    checkIndex(newIndex);
    Item item = FItems[size_t(curIndex)];
    FItems.erase(FItems.begin() + curIndex);
    // newIndex is the place after the removal: moving 0 to 2 in "a", "b", "c", "d" gives "b", "c",
    // "a", "d". The last valid index becomes the end of the shortened vector, still a legal place
    // to insert.
    FItems.insert(FItems.begin() + newIndex, item);
}

int TStringList::IndexOf(const QString& s) const
{
    if (FSorted) {
        int index = 0;
        return Find(s, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(FItems[size_t(i)].Str, s) == 0)
            return i;
    return -1;
}

int TStringList::IndexOfObject(const TObject* obj) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].Obj == obj)
            return i;
    return -1;
}

bool TStringList::Find(const QString& s, int& index) const
{
    // Binary search that lands on the first of equal lines (as duplicates may be accepted).
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        // Looking for "b" in "a", "b", "b", "c": mid 1 matches and hi becomes 0, then mid 0 is
        // smaller and lo becomes 1, the first "b".
        int mid = (lo + hi) / 2;
        int c = CompareStrings(FItems[size_t(mid)].Str, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // Without accepted duplicates one match is enough: lo = mid with hi = mid - 1 ends
                // the loop at once.
                if (FDuplicates != TDuplicates::dupAccept)
                    lo = mid;
            }
        }
    }
    // When nothing matches, this is where the text belongs: "bb" in "a", "c" gives 1. AddObject
    // inserts there.
    index = lo;
    return found;
}

void TStringList::Sort()
{
    // A stable sort keeps lines that compare equal in their earlier order, which shows when case
    // is ignored.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [this](const Item& a, const Item& b) { return CompareStrings(a.Str, b.Str) < 0; });
}

void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& compare)
{
    // The comparison speaks in indexes; sort a permutation and apply it once.
    std::vector<int> order(FItems.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // FItems stays untouched during the sort, so the indexes handed to the comparison keep their
    // meaning throughout. A negative result puts the first line ahead.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
    std::vector<Item> sorted;
    sorted.reserve(FItems.size());
    for (int i : order)
        sorted.push_back(FItems[size_t(i)]);
    FItems.swap(sorted);
    // The new order need not agree with CompareStrings, so lookups must go back to the linear
    // search.
    FSorted = false;
}

void TStringList::SetSorted(bool value)
{
    // Sorting existing lines does not apply the duplicate rule; equal lines already present
    // remain. Switching off keeps the current order.
    if (value && !FSorted)
        Sort();
    FSorted = value;
}

void TStringList::SetCaseSensitive(bool value)
{
    if (value == FCaseSensitive)
        return;
    // Set before sorting, because CompareStrings reads it and the lines must be put in order by
    // the new rule.
    FCaseSensitive = value;
    if (FSorted)
        Sort();
}

int TStringList::CompareStrings(const QString& s1, const QString& s2) const
{
    return QString::compare(s1, s2, FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

QString TStringList::Text() const
{
    QString result;
    for (const auto& it : FItems) {
        result += it.Str;
        // The last line gets a break too, so a list with one empty line differs from an empty
        // list.
        result += FLineBreak;
    }
    return result;
}

void TStringList::SetText(const QString& text)
{
    BeginUpdate();
    Clear();
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        QChar c = text[i];
        // CR, LF and the pair CR LF each end one line: "a\r\n\nb" gives "a", an empty line and
        // "b".
        if (c == u'\r' || c == u'\n') {
            Add(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            ++i;
            start = i;
        } else {
            ++i;
        }
    }
    // Text after the last break is a line of its own, but a final break adds no empty one, so
    // "a\nb\n" reads back as two lines.
    if (start < n)
        Add(text.mid(start));
    EndUpdate();
}

namespace {

bool isBlankOrControl(QChar c)
{
    // The null character is left out; DelimitedText tests for it separately because it needs
    // quotes in strict mode as well.
    return c.unicode() >= 1 && c.unicode() <= 0x20;
}

QString quoted(const QString& s, QChar quote)
{
    QString result = quote;
    for (QChar c : s) {
        result += c;
        // Inner quotes are doubled, so a"b becomes "a""b", the form SetDelimitedText undoes.
        if (c == quote)
            result += quote;
    }
    result += quote;
    return result;
}

} // namespace

QString TStringList::DelimitedText() const
{
    // A single empty line is written as a pair of quotes, since plain empty text already means an
    // empty list.
    if (Count() == 1 && FItems[0].Str.isEmpty())
        return QString(FQuoteChar) + FQuoteChar;
    QString result;
    for (int i = 0; i < Count(); ++i) {
        const QString& s = FItems[size_t(i)].Str;
        bool needsQuotes = false;
        for (QChar c : s) {
            if (c.unicode() == 0 || c == FQuoteChar || c == FDelimiter || (!FStrictDelimiter && isBlankOrControl(c))) {
                needsQuotes = true;
                break;
            }
        }
        if (i > 0)
            result += FDelimiter;
        result += needsQuotes ? quoted(s, FQuoteChar) : s;
    }
    return result;
}

void TStringList::SetDelimitedText(const QString& text)
{
    BeginUpdate();
    Clear();
    const qsizetype n = text.size();
    qsizetype p = 0;
    // Reading past the end gives a null character, so looking one ahead needs no bounds test.
    auto at = [&](qsizetype i) { return i < n ? text[i] : QChar(); };
    auto skipBlanks = [&] {
        if (!FStrictDelimiter)
            while (p < n && isBlankOrControl(text[p]))
                ++p;
    };
    skipBlanks();
    while (p < n) {
        QString s;
        if (at(p) == FQuoteChar) {
            // A quoted item: a doubled quote stands for one; an unterminated item runs to the end.
            ++p;
            while (p < n) {
                if (text[p] == FQuoteChar) {
                    if (at(p + 1) == FQuoteChar) {
                        s += FQuoteChar;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += text[p++];
            }
        } else {
            qsizetype start = p;
            // Outside strict mode blanks separate items as well: "a b" gives two items, while
            // strict mode keeps it as one.
            while (p < n && text[p] != FDelimiter && (FStrictDelimiter || !isBlankOrControl(text[p])))
                ++p;
            s = text.mid(start, p - start);
        }
        Add(s);
        skipBlanks();
        if (at(p) == FDelimiter) {
            // A delimiter at the very end stands for one more empty item, so "a," reads back as
            // "a" and an empty line. The loop would stop before adding it.
            if (p + 1 >= n)
                Add(QString());
            do {
                ++p;
            } while (!FStrictDelimiter && p < n && isBlankOrControl(text[p]));
        }
    }
    EndUpdate();
}

QString TStringList::CommaText() const
{
    // DelimitedText takes its settings from the members, so the comma form is set for the call and
    // the list's own values are put back afterwards.
    TStringList* self = const_cast<TStringList*>(this);
    const QChar d = FDelimiter, q = FQuoteChar;
    const bool strict = FStrictDelimiter;
    self->FDelimiter = u',';
    self->FQuoteChar = u'"';
    self->FStrictDelimiter = false;
    QString result = DelimitedText();
    self->FDelimiter = d;
    self->FQuoteChar = q;
    self->FStrictDelimiter = strict;
    return result;
}

void TStringList::SetCommaText(const QString& text)
{
    const QChar d = FDelimiter, q = FQuoteChar;
    const bool strict = FStrictDelimiter;
    FDelimiter = u',';
    FQuoteChar = u'"';
    FStrictDelimiter = false;
    SetDelimitedText(text);
    FDelimiter = d;
    FQuoteChar = q;
    FStrictDelimiter = strict;
}

QString TStringList::Names(int index) const
{
    const QString& s = Strings(index);
    qsizetype p = s.indexOf(FNameValueSeparator);
    // A line starting with the separator has no name, though ValueFromIndex still returns its
    // value. Only the first separator counts: "a=b=c" is name "a" with value "b=c".
    return p > 0 ? s.left(p) : QString();
}

QString TStringList::ValueFromIndex(int index) const
{
    const QString& s = Strings(index);
    qsizetype p = s.indexOf(FNameValueSeparator);
    return p >= 0 ? s.mid(p + 1) : QString();
}

int TStringList::IndexOfName(const QString& name) const
{
    // Searched line by line even when sorted, as the order covers whole lines, not names. The
    // first match wins.
    for (int i = 0; i < Count(); ++i) {
        const QString& s = FItems[size_t(i)].Str;
        qsizetype p = s.indexOf(FNameValueSeparator);
        if (p > 0 && CompareStrings(s.left(p), name) == 0)
            return i;
    }
    return -1;
}

QString TStringList::Values(const QString& name) const
{
    int i = IndexOfName(name);
    return i >= 0 ? ValueFromIndex(i) : QString();
}

void TStringList::SetValues(const QString& name, const QString& value)
{
    int i = IndexOfName(name);
    // An empty value removes the line, along with its object in an owning list. Changing an
    // existing value replaces only the text and keeps the object.
    if (value.isEmpty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    const QString line = name + FNameValueSeparator + value;
    if (i < 0)
        Add(line);
    else
        FItems[size_t(i)].Str = line;
}

void TStringList::LoadFromFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EStringListError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
    const QByteArray data = f.readAll();
    // A byte order mark decides the encoding; without one the data is read as UTF-8. The lines are
    // replaced only after the file has been opened and decoded, so a failed open leaves them as
    // they were.
    auto enc = QStringConverter::encodingForData(data);
    QStringDecoder decoder(enc.value_or(QStringConverter::Utf8), QStringConverter::Flag::Default);
    const QString text = decoder.decode(data);
    SetText(text);
}

void TStringList::SaveToFile(const QString& fileName, QStringConverter::Encoding encoding, bool saveBom) const
{
    // Replaced as a whole: a full disk leaves the old file, never a cut one.
    QStringEncoder encoder(encoding, saveBom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    try {
        QzFileUtils::WriteFileReplacing(fileName, encoder.encode(Text()));
    } catch (const EFileOpError& e) {
        throw EStringListError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, e.Message()));
    }
}

void TStringList::SaveToStream(QIODevice& stream, QStringConverter::Encoding encoding, bool saveBom) const
{
    QStringEncoder encoder(encoding, saveBom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    const QByteArray bytes = encoder.encode(Text());
    // A short write counts as a failure just like -1. Bytes already accepted stay in the stream.
    if (stream.write(bytes) != bytes.size())
        throw EStringListError(QStringLiteral("Stream write error. %1").arg(stream.errorString()));
}

QStringList TStringList::ToStringList() const
{
    QStringList result;
    result.reserve(Count());
    for (const auto& it : FItems)
        result.append(it.Str);
    return result;
}
