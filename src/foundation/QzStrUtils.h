#pragma once

#include <QStringView>

// Plain text routines on UTF-16 texts. Positions given and returned are 1-based, 0 meaning "not found",
// as the program's callers count them.

#include <QList>
#include <QString>
#include <QStringList>
#include <bitset>
#include <initializer_list>

class TStringList;

namespace StrUtilsEx {

/// Replace flags: bit 1 replaces every occurrence (else only the first), bit 2 ignores case.
enum TReplaceFlag : int { rfReplaceAll = 1, rfIgnoreCase = 2 };

/// The text with the occurrences of `oldPattern` replaced by `newText`: matches found left to right,
/// never overlapping; an empty pattern replaces nothing. Ignoring case folds each UTF-16 unit on its
/// own, so the matches are cut from the original text at exactly the positions found.
QString FastStringReplace(const QString& text, const QString& oldPattern, const QString& newText, int flags);

} // namespace StrUtilsEx

/// A start tag and its end tag found in a text (1-based positions of both tags).
struct TStringPosInfo
{
    int Start = 0;
    int _End = 0;
    int Len() const { return _End - Start; }
    bool operator==(const TStringPosInfo&) const = default;
};
using TStringPosInfoList = QList<TStringPosInfo>;

/// A set of 8-bit characters for the trim routines; a character above U+00FF is never in it.
class TCharSet
{
public:
    TCharSet() = default;
    TCharSet(std::initializer_list<char16_t> chars);
    /// Every character of `chars` (those up to U+00FF).
    explicit TCharSet(QStringView chars);
    /// The characters from `first` to `last`.
    static TCharSet Range(char16_t first, char16_t last);
    TCharSet& operator+=(const TCharSet& other);
    bool Contains(QChar c) const { return c.unicode() < 256 && FBits.test(c.unicode()); }

private:
    std::bitset<256> FBits;
};

namespace QzStrUtils {

// Replacing and removing

/// Every occurrence replaced, case-sensitive.
QString ReplaceAll(const QString& text, const QString& oldText, const QString& newText);
/// Every occurrence replaced, ignoring case.
QString ReplaceAllIgnoreCase(const QString& text, const QString& oldText, const QString& newText);
/// Every CR LF, then every remaining LF, then every remaining CR replaced.
QString ReplaceLineBreaks(const QString& text, const QString& replacement);
/// ReplaceLineBreaks, then every "," replaced.
QString ReplaceLineBreaksAndCommas(const QString& text, const QString& replacement);
/// Every blank removed; optionally also LF and CR, and U+0008.
QString RemoveBlanks(const QString& text, bool alsoLineBreaks = false, bool alsoBackspaces = false);
/// Characters below U+0020 removed, except U+0008 unless `dropBackspaces` and LF/CR unless
/// `dropLineBreaks` (tabs always go).
QString RemoveControlChars(const QString& text, bool dropBackspaces = true, bool dropLineBreaks = true);
/// The text without `suffix` when it ends with it (case-sensitive).
QString RemoveSuffix(const QString& text, const QString& suffix);
/// The text without its last `count` characters when it has that many, else unchanged.
QString RemoveLastChars(const QString& text, int count);

// Searching and comparing

/// Position of the last occurrence of `subStr` starting at or before `startPos`; 0 when none.
int LastPosBefore(const QString& subStr, const QString& text, int startPos);
/// Position of the last occurrence of `subStr`; 0 when none.
int LastPos(const QString& subStr, const QString& text);
/// Number of non-overlapping occurrences, counted from the left.
int CountOccurrences(const QString& subStr, const QString& text);
/// True when the text starts with the prefix.
bool StartsWith(const QString& prefix, const QString& text, bool caseSensitive);
/// 0-based index of the first prefix the text starts with (case-sensitively or not); -1 when none.
int IndexOfPrefix(const QString& text, const QStringList& prefixes, bool caseSensitive);
/// 0-based index of the first suffix the text ends with (case-sensitively or not); -1 when none.
/// For callers that test endings ("is it one of these extensions").
int IndexOfSuffix(const QString& text, const QStringList& suffixes, bool caseSensitive = false);
/// True when `subStr` occurs in the text (an empty `subStr` never does).
bool Contains(const QString& text, const QString& subStr, bool caseSensitive);
/// Natural order: digit runs compare by their value, other characters ignoring case.
/// Negative, 0 or positive.
int CompareLogical(const QString& s1, const QString& s2);
/// The text before the first `separator` (the whole text when absent), trimmed of blanks and
/// control characters on request.
QString TextBefore(const QString& text, const QString& separator, bool trim = false);
/// The text after the first `separator` (the whole text when absent), trimmed on request.
QString TextAfter(const QString& text, const QString& separator, bool trim = false);
/// Adds one entry per start-tag/end-tag pair; pairs do not nest.
void FindTagPairs(const QString& text, const QString& startTag, const QString& endTag, TStringPosInfoList& list);

// Trimming, building and splitting

/// Equal when the texts differ at most in the case of the letters A to Z (the foundation's caseless rule).
bool SameTextAscii(QStringView a, QStringView b);
/// The text without leading and trailing blanks and control characters (every character up to U+0020).
QString TrimBlanks(const QString& text);

/// Removes the leading characters of the set; the number removed.
int TrimCharSetLeft(QString& text, const TCharSet& chars);
/// Removes the trailing characters of the set; the number removed.
int TrimCharSetRight(QString& text, const TCharSet& chars);
/// Both ends, left first; the total removed.
int TrimCharSet(QString& text, const TCharSet& chars);
/// first + separator + second; only second when first is empty.
QString JoinWithSeparator(const QString& first, const QString& second, const QString& separator);
/// The line with one more field: the separator when the line is not empty, then the value (cleaned of
/// line breaks and commas on request, then wrapped in `quote`). An empty value adds nothing.
/// Note: an empty first field leaves the line empty, so the next field takes its place; a writer of
/// rows with a fixed column order uses TDelimitedLine.
QString AppendDelimitedValue(const QString& line, const QString& value, const QString& separator, const QString& quote,
                             bool cleanValue = false, const QString& replacement = QStringLiteral(" "));
/// One field as AppendDelimitedValue writes it: cleaned on request, quotes inside doubled, wrapped in
/// the quote text.
QString DelimitedField(const QString& value, const QString& quote, bool cleanValue, const QString& replacement);
/// AppendDelimitedValue of the integer's decimal text, not cleaned.
QString AppendDelimitedInt(const QString& line, qint64 value, const QString& separator, const QString& quote);
/// Fills the list from delimited text: the list is cleared; blanks and control characters also end an
/// item; items may be enclosed in double quotes. The list is strict-delimited afterwards.
void SplitToStringList(const QString& text, TStringList& list, QChar delimiter);
/// The number with the user's thousands separator and no decimals.
QString FormatThousands(qint64 value);

} // namespace QzStrUtils

/// Builds one delimited row field by field. Unlike AppendDelimitedValue it counts fields, not the
/// line's length, so an empty first field keeps its column: every field after the first is preceded
/// by the separator.
class TDelimitedLine
{
public:
    TDelimitedLine(const QString& separator, const QString& quote) : FSeparator(separator), FQuote(quote) {}
    /// Adds a field; a non-empty value is cleaned on request and wrapped in the quote text.
    TDelimitedLine& AddValue(const QString& value, bool cleanValue = false,
                             const QString& replacement = QStringLiteral(" "));
    TDelimitedLine& AddInt(qint64 value);
    const QString& Text() const { return FLine; }
    int FieldCount() const { return FFieldCount; }
    void Clear()
    {
        FLine.clear();
        FFieldCount = 0;
    }

private:
    QString FSeparator;
    QString FQuote;
    QString FLine;
    int FFieldCount = 0;
};
