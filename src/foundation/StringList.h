#pragma once

// The string list the whole program builds on: lines with an optional object each, optionally sorted,
// with the delimited-text, name=value and line-text conversions the program's callers expect of it.

#include "foundation/AppBaseException.h"

#include <QString>
#include <QStringConverter>
#include <QStringList>
#include <functional>
#include <vector>

class QIODevice;
class TObject;

QUIRE_DECLARE_EXCEPTION(EStringListError, EAppBaseException)

/// How a sorted list treats a line that it holds already.
enum class TDuplicates : int { dupIgnore, dupAccept, dupError };

class TStringList
{
public:
    TStringList() = default;
    /// A list that frees the objects of its lines when they are deleted, cleared or the list goes.
    explicit TStringList(bool ownsObjects) : FOwnsObjects(ownsObjects) {}
    TStringList(bool sorted, bool ownsObjects, TDuplicates duplicates);
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;
    /// Takes over the lines, their objects and the settings of `other`, which is left empty.
    TStringList(TStringList&& other) noexcept;
    TStringList& operator=(TStringList&& other) noexcept;
    virtual ~TStringList();

    int Count() const { return static_cast<int>(FItems.size()); }
    /// The line at `index`; raises EStringListError for an index out of range.
    const QString& Strings(int index) const;
    const QString& operator[](int index) const { return Strings(index); }
    /// Replaces the line at `index` (not allowed on a sorted list, which would lose its order).
    void Put(int index, const QString& s);
    TObject* Objects(int index) const;
    /// Sets the object of a line; the previous object is not freed.
    void SetObjects(int index, TObject* obj);

    /// Adds a line (at its sorted place on a sorted list); its index, or the index of the line it
    /// duplicates when duplicates are ignored.
    int Add(const QString& s);
    int AddObject(const QString& s, TObject* obj);
    void AddStrings(const QStringList& lines);
    /// Adds the lines of another list; their objects too unless this list owns its objects (one
    /// object never gets two owners).
    void AddStrings(const TStringList& other);
    /// Replaces the content by that of another list (same rule for objects as AddStrings).
    void Assign(const TStringList& other);
    void Insert(int index, const QString& s);
    void InsertObject(int index, const QString& s, TObject* obj);
    /// Deletes a line, freeing its object when the list owns its objects.
    void Delete(int index);
    /// Removes a line and hands its object to the caller without freeing it.
    TObject* Extract(int index);
    void Clear();
    void Exchange(int index1, int index2);
    void Move(int curIndex, int newIndex);

    /// First line equal to `s` by the list's comparison (CaseSensitive); -1 when none.
    int IndexOf(const QString& s) const;
    int IndexOfObject(const TObject* obj) const;
    /// On a sorted list: finds `s` by binary search; `index` is its place or where it would go.
    bool Find(const QString& s, int& index) const;

    void Sort();
    /// Sorts with the comparison; the list is left unsorted afterwards.
    void CustomSort(const std::function<int(const TStringList& list, int index1, int index2)>& compare);

    bool Sorted() const { return FSorted; }
    void SetSorted(bool value);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates value) { FDuplicates = value; }
    /// False by default: lines then compare ignoring case.
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool value);
    bool OwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool value) { FOwnsObjects = value; }

    QChar Delimiter() const { return FDelimiter; }
    void SetDelimiter(QChar c) { FDelimiter = c; }
    QChar QuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(QChar c) { FQuoteChar = c; }
    /// When False (the default), blanks and control characters also end an item of delimited text.
    bool StrictDelimiter() const { return FStrictDelimiter; }
    void SetStrictDelimiter(bool value) { FStrictDelimiter = value; }
    QChar NameValueSeparator() const { return FNameValueSeparator; }
    void SetNameValueSeparator(QChar c) { FNameValueSeparator = c; }
    QString LineBreak() const { return FLineBreak; }
    void SetLineBreak(const QString& s) { FLineBreak = s; }

    /// Every line followed by the line break.
    QString Text() const;
    /// Clears the list and adds one line per CR LF, LF or CR separated part (a final break adds
    /// no empty line).
    void SetText(const QString& text);
    QString DelimitedText() const;
    void SetDelimitedText(const QString& text);
    /// Delimited text with "," and '"', non-strict.
    QString CommaText() const;
    void SetCommaText(const QString& text);

    /// The name part of a "name=value" line (empty when the line has no separator).
    QString Names(int index) const;
    QString ValueFromIndex(int index) const;
    int IndexOfName(const QString& name) const;
    QString Values(const QString& name) const;
    /// Sets the value of a name; an empty value deletes the line.
    void SetValues(const QString& name, const QString& value);

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate()
    {
        if (FUpdateCount > 0)
            --FUpdateCount;
    }
    int UpdateCount() const { return FUpdateCount; }

    /// Reads the lines of a text file (a byte-order mark selects UTF-8 or UTF-16, else UTF-8).
    void LoadFromFile(const QString& fileName);
    /// Writes Text() to a new or truncated file; the byte-order mark only on request.
    virtual void SaveToFile(const QString& fileName, QStringConverter::Encoding encoding = QStringConverter::Utf8,
                            bool saveBom = false) const;
    virtual void SaveToStream(QIODevice& stream, QStringConverter::Encoding encoding = QStringConverter::Utf8,
                              bool saveBom = false) const;

    QStringList ToStringList() const;

protected:
    /// The comparison of lines: caseless unless CaseSensitive.
    virtual int CompareStrings(const QString& s1, const QString& s2) const;

private:
    struct Item
    {
        QString Str;
        TObject* Obj = nullptr;
    };
    void checkIndex(int index) const;
    void insertItem(int index, const QString& s, TObject* obj);
    void freeObject(TObject* obj);

    std::vector<Item> FItems;
    bool FSorted = false;
    bool FCaseSensitive = false;
    bool FOwnsObjects = false;
    bool FStrictDelimiter = false;
    TDuplicates FDuplicates = TDuplicates::dupIgnore;
    QChar FDelimiter = u',';
    QChar FQuoteChar = u'"';
    QChar FNameValueSeparator = u'=';
    QString FLineBreak = QStringLiteral("\n");
    int FUpdateCount = 0;
};
