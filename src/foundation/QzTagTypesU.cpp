/*
 * Keeps tags in an owning list and fills it from string lists, delimited text and name arrays. The
 * bulk paths go through AddTag, which refuses a name already present ignoring the case of A to Z,
 * and sort once at the end instead of after each tag. Lookup is a linear scan, so it does not
 * depend on the list being sorted.
 */
#include "foundation/QzTagTypesU.h"

#include "foundation/QzStrUtils.h"
#include "foundation/StringList.h"

#include <algorithm>

namespace {

// Blanks, tabs, line breaks and other control codes up to 0x20 do not count; a no-break space
// (0xA0) does.
bool hasVisibleChar(const QString& s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() > 0x20; });
}

} // namespace

TStringTag::TStringTag(qint64 tagId, const QString& tagName, int usedCount, bool enabled, const QString& description,
                       bool isMenuCommand)
    : FTagId(tagId),
      FTagName(tagName),
      FUsedCount(usedCount),
      FEnabled(enabled),
      FTagDetailedDescription(description),
      FIsMenuCommand(isMenuCommand)
{}

const TPublishedProps* TStringTag::PublishedProps() const
{
    static const TPublishedProps props = [] {
        TPublishedProps p;
        p.Field("TagId", &TStringTag::FTagId)
            .Field("TagName", &TStringTag::FTagName)
            .Field("UsedCount", &TStringTag::FUsedCount)
            .Field("Enabled", &TStringTag::FEnabled)
            .Field("TagDetailedDescription", &TStringTag::FTagDetailedDescription)
            .Field("IsMenuCommand", &TStringTag::FIsMenuCommand);
        return p;
    }();
    return &props;
}

int TStringTagList::IndexOfNoCase(const QString& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (QzStrUtils::SameTextAscii(Items(i)->FTagName, name))
            return i;
    return -1;
}

bool TStringTagList::AddTag(const QString& name, qint64 id, int usedCount, bool sortAlphabetically)
{
    // The tag already there wins: its id and use count stay as they are.
    if (IndexOfNoCase(name) >= 0)
        return false;
    Add(new TStringTag(id, name, usedCount, true));
    if (sortAlphabetically)
        SortByTagName();
    return true;
}

void TStringTagList::AddFromStringList(const QStringList& lines, bool emptyOldTags)
{
    if (lines.isEmpty())
        return;
    if (emptyOldTags)
        ClearAllTags();
    // The lines "b", " ", "a", "B" leave the tags b and a here, and the sort below turns them into
    // a, b.
    for (const QString& line : lines)
        if (hasVisibleChar(line))
            AddTag(line, 0, 0, false);
    SortByTagName();
}

void TStringTagList::AddFromStringList(const TStringList& lines, bool emptyOldTags)
{
    AddFromStringList(lines.ToStringList(), emptyOldTags);
}

void TStringTagList::AddTagsFromCsvString(const QString& text, bool emptyOldTags, QChar delimiter)
{
    TStringList parts;
    parts.SetStrictDelimiter(true);
    parts.SetDelimiter(delimiter);
    parts.SetDelimitedText(text);
    AddFromStringList(parts, emptyOldTags);
}

// Unlike AddFromStringList there is no test for blanks: an empty or blank name becomes a tag too.
void TStringTagList::AddByStringArray(const QStringList& names)
{
    for (const QString& name : names)
        AddTag(name, 0, 0, false);
    SortByTagName();
}

QString TStringTagList::ConvertToCsvString(const QString& delimiter) const
{
    QStringList names;
    for (TStringTag* tag : *this)
        names.append(tag->FTagName);
    return names.join(delimiter);
}

void TStringTagList::SortByTagName()
{
    Sort([](const TObject* a, const TObject* b) {
        return QzStrUtils::CompareLogical(static_cast<const TStringTag*>(a)->FTagName,
                                          static_cast<const TStringTag*>(b)->FTagName)
            < 0;
    });
}
