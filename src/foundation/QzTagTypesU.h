#pragma once

// The in-memory form of tags: one named tag with its id and use count, and a list of tags with
// unique names (ignoring the case of A to Z) kept in natural name order.

#include "foundation/QzObjectList.h"

#include <QStringList>

class TStringList;

class TStringTag : public TObject
{
public:
    TStringTag(qint64 tagId, const QString& tagName, int usedCount = 0, bool enabled = true,
               const QString& description = QString(), bool isMenuCommand = false);
    TObject* Clone() const override { return new TStringTag(*this); }
    const TPublishedProps* PublishedProps() const override;

    qint64 FTagId;
    QString FTagName;
    int FUsedCount;
    bool FEnabled;
    QString FTagDetailedDescription;
    bool FIsMenuCommand;
};

/// An owning list of tags whose names are unique ignoring the case of A to Z.
class TStringTagList : public TQzObjectListOf<TStringTag>
{
public:
    TStringTagList() : TQzObjectListOf<TStringTag>(true) {}
    ~TStringTagList() override { ClearAllTags(); }

    /// Index of the tag of that name (ignoring ASCII case); -1 when none.
    int IndexOfNoCase(const QString& name) const;
    /// False when the name exists; else appends an enabled tag and sorts when asked.
    bool AddTag(const QString& name, qint64 id = 0, int usedCount = 0, bool sortAlphabetically = false);
    /// Nothing for no lines; else clears when asked, adds every line that has a character above a
    /// blank and is not a tag yet (taken unchanged, untrimmed), then sorts.
    void AddFromStringList(const QStringList& lines, bool emptyOldTags = false);
    void AddFromStringList(const TStringList& lines, bool emptyOldTags = false);
    /// Splits at the delimiter only (quotes may enclose a delimiter; blanks stay) and adds the parts.
    void AddTagsFromCsvString(const QString& text, bool emptyOldTags, QChar delimiter);
    /// Adds each name, then sorts.
    void AddByStringArray(const QStringList& names);
    /// The names in list order joined by the delimiter.
    QString ConvertToCsvString(const QString& delimiter) const;
    /// Natural order of names (not stable).
    void SortByTagName();
    /// Frees every tag, from the last to the first.
    void ClearAllTags() { FreeAllItems(); }
};
