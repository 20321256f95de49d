/*
 * Searches, replaces, trims, compares and builds UTF-16 texts, and fills a string list from
 * delimited text. All replacing goes through FastStringReplace, which gathers the match positions
 * first and builds the result afterwards. Non-empty values of delimited rows all pass through
 * DelimitedField, so cleaning and quoting follow one rule whichever row builder is used. The free
 * functions keep no state between calls; only a TDelimitedLine carries its growing row and field
 * count from one call to the next. Offsets are 0-based while a routine works, and LastPosBefore
 * and FindTagPairs add 1 when they hand positions out.
 */
#include "foundation/QzStrUtils.h"

#include "foundation/StringList.h"

#include <QLocale>
#include <vector>

namespace {

// Upper-cases each UTF-16 unit on its own. Full case mapping ("ß" -> "SS") would change the length
// and make the positions found in the folded text wrong for the original.
QString foldUnits(const QString& s)
{
    QString r(s.size(), Qt::Uninitialized);
    QChar* out = r.data();
    for (qsizetype i = 0; i < s.size(); ++i)
        out[i] = s[i].toUpper();
    return r;
}

// The test stops at U+0020, so a no-break space (U+00A0) and other Unicode spaces count as text
// and survive TrimBlanks.
bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20;
}

// Only "0" to "9" count: CompareLogical strips "0" and compares digits by code unit, which works
// only when both runs use the same ten characters. Digits of other scripts are compared there as
// ordinary characters.
bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

} // namespace

namespace StrUtilsEx {

QString FastStringReplace(const QString& text, const QString& oldPattern, const QString& newText, int flags)
{
    if (text.isEmpty())
        return QString();
    if (oldPattern.isEmpty())
        return text;

    // Ignoring case, both sides are folded unit by unit: the folded text has the same length as
    // the text, so every position found there is a position in the text.
    QString folded;
    QString pattern = oldPattern;
    // Points at the text itself, or at its folded copy when case is ignored. The copy is declared
    // outside the branch so that it outlives the search.
    const QString* haystack = &text;
    if (flags & rfIgnoreCase) {
        pattern = foldUnits(oldPattern);
        folded = foldUnits(text);
        haystack = &folded;
    }

    std::vector<qsizetype> matches;
    matches.reserve(32);
    qsizetype from = 0;
    for (;;) {
        qsizetype p = haystack->indexOf(pattern, from, Qt::CaseSensitive);
        if (p < 0)
            break;
        matches.push_back(p);
        // Searching goes on behind the match, so "aa" is found once in "aaa". The pattern is not
        // empty here, so each match moves the search forward and the loop ends.
        from = p + pattern.size();
        if (!(flags & rfReplaceAll))
            break;
    }
    if (matches.empty())
        return text;

    const qsizetype oldLen = oldPattern.size();
    // With equal lengths each replacement leaves the later positions valid, so the matches can be
    // overwritten in place in one copy.
    if (newText.size() == oldLen) {
        QString result = text;
        for (qsizetype p : matches)
            result.replace(p, oldLen, newText);
        return result;
    }

    QString result;
    // This is the exact final length: replacing "," by ", " in "a,b,c" gives 5 + 2 * (2 - 1) = 7.
    // The sizes are signed, so a shorter new text simply lowers the sum.
    result.reserve(text.size() + qsizetype(matches.size()) * (newText.size() - oldLen));
    qsizetype last = 0;
    for (qsizetype p : matches) {
        // The parts between matches come from the original text, not from the folded one, so their
        // case is kept.
        result.append(QStringView(text).mid(last, p - last));
        result.append(newText);
        last = p + oldLen;
    }
    result.append(QStringView(text).mid(last));
    return result;
}

} // namespace StrUtilsEx

TCharSet::TCharSet(std::initializer_list<char16_t> chars)
{
    for (char16_t c : chars)
        if (c < 256)
            FBits.set(c);
}

TCharSet::TCharSet(QStringView chars)
{
    for (QChar c : chars)
        if (c.unicode() < 256)
            FBits.set(c.unicode());
}

TCharSet TCharSet::Range(char16_t first, char16_t last)
{
    TCharSet s;
    // The counter is wider than char16_t, so it cannot wrap when `last` is 0xFFFF, and it stops at
    // the end of the bit set. A `first` above `last` gives an empty set.
    for (unsigned c = first; c <= last && c < 256; ++c)
        s.FBits.set(c);
    return s;
}

TCharSet& TCharSet::operator+=(const TCharSet& other)
{
    FBits |= other.FBits;
    return *this;
}

namespace QzStrUtils {

bool SameTextAscii(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= u'a' && x <= u'z')
            x -= 32;
        if (y >= u'a' && y <= u'z')
            y -= 32;
        if (x != y)
            return false;
    }
    return true;
}

QString TrimBlanks(const QString& text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && isBlankOrControl(text[b]))
        ++b;
    while (e > b && isBlankOrControl(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

QString ReplaceAll(const QString& text, const QString& oldText, const QString& newText)
{
    return StrUtilsEx::FastStringReplace(text, oldText, newText, StrUtilsEx::rfReplaceAll);
}

QString ReplaceAllIgnoreCase(const QString& text, const QString& oldText, const QString& newText)
{
    return StrUtilsEx::FastStringReplace(text, oldText, newText, StrUtilsEx::rfReplaceAll | StrUtilsEx::rfIgnoreCase);
}

QString ReplaceLineBreaks(const QString& text, const QString& replacement)
{
    // CR LF goes first, or one such break would be replaced twice. The later passes also search
    // what the earlier ones inserted, so the replacement must hold no line break itself.
    QString r = ReplaceAll(text, QStringLiteral("\r\n"), replacement);
    r = ReplaceAll(r, QStringLiteral("\n"), replacement);
    return ReplaceAll(r, QStringLiteral("\r"), replacement);
}

QString ReplaceLineBreaksAndCommas(const QString& text, const QString& replacement)
{
    return ReplaceAll(ReplaceLineBreaks(text, replacement), QStringLiteral(","), replacement);
}

QString RemoveBlanks(const QString& text, bool alsoLineBreaks, bool alsoBackspaces)
{
    QString r;
    r.reserve(text.size());
    for (QChar c : text) {
        if (c == u' ')
            continue;
        if (alsoLineBreaks && (c == u'\n' || c == u'\r'))
            continue;
        if (alsoBackspaces && c == u'\b')
            continue;
        r += c;
    }
    return r;
}

QString RemoveControlChars(const QString& text, bool dropBackspaces, bool dropLineBreaks)
{
    QString r;
    r.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() < 0x20) {
            const bool keep = (c == u'\b' && !dropBackspaces) || ((c == u'\n' || c == u'\r') && !dropLineBreaks);
            if (!keep)
                continue;
        }
        r += c;
    }
    return r;
}

QString RemoveSuffix(const QString& text, const QString& suffix)
{
    if (!suffix.isEmpty() && text.endsWith(suffix, Qt::CaseSensitive))
        return text.left(text.size() - suffix.size());
    return text;
}

QString RemoveLastChars(const QString& text, int count)
{
    if (count > 0 && text.size() >= count)
        return text.left(text.size() - count);
    return text;
}

// Steps back from the start position and compares at each place. For "ab" in "abcab", a startPos
// of 4 returns 4, while 3 tries "ca" and "bc" and returns 1. A startPos below 1 returns 0.
int LastPosBefore(const QString& subStr, const QString& text, int startPos)
{
    const qsizetype m = subStr.size();
    if (m == 0 || text.size() < m)
        return 0;
    // The last position where the whole substring still fits.
    qsizetype pos = std::min<qsizetype>(startPos, text.size() - m + 1);
    for (; pos >= 1; --pos)
        if (QStringView(text).mid(pos - 1, m) == subStr)
            return int(pos);
    return 0;
}

int LastPos(const QString& subStr, const QString& text)
{
    return LastPosBefore(subStr, text, int(text.size() - subStr.size() + 1));
}

int CountOccurrences(const QString& subStr, const QString& text)
{
    if (subStr.isEmpty())
        return 0;
    int n = 0;
    qsizetype from = 0;
    for (;;) {
        qsizetype p = text.indexOf(subStr, from);
        if (p < 0)
            return n;
        ++n;
        from = p + subStr.size();
    }
}

bool StartsWith(const QString& prefix, const QString& text, bool caseSensitive)
{
    return text.startsWith(prefix, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

int IndexOfPrefix(const QString& text, const QStringList& prefixes, bool caseSensitive)
{
    for (int i = 0; i < prefixes.size(); ++i)
        if (StartsWith(prefixes[i], text, caseSensitive))
            return i;
    return -1;
}

int IndexOfSuffix(const QString& text, const QStringList& suffixes, bool caseSensitive)
{
    for (int i = 0; i < suffixes.size(); ++i)
        if (text.endsWith(suffixes[i], caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive))
            return i;
    return -1;
}

bool Contains(const QString& text, const QString& subStr, bool caseSensitive)
{
    // Qt reports an empty text as contained, so this case is answered here.
    if (subStr.isEmpty())
        return false;
    return text.contains(subStr, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

namespace {
/// QChar::toLower's answer, at once for ASCII (names are mostly that, and a sort asks for every
/// letter of both names at each comparison).
inline char16_t LowerForCompare(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u;
    return c.toLower().unicode();
}
} // namespace

// Walks both texts together and compares digit runs as text, never converting them, so numbers of
// any length cannot overflow. "file9" comes before "file10" because its run is shorter, and
// "file007" before "file7" by the zero tie.
int CompareLogical(const QString& s1, const QString& s2)
{
    const qsizetype n1 = s1.size(), n2 = s2.size();
    qsizetype i = 0, j = 0;
    // Equal numbers written with different leading zeros decide only when nothing else does:
    // the one with more zeros comes first.
    int zeroTie = 0;
    while (i < n1 && j < n2) {
        if (isAsciiDigit(s1[i]) && isAsciiDigit(s2[j])) {
            qsizetype z1 = i, z2 = j;
            while (z1 < n1 && s1[z1] == u'0')
                ++z1;
            while (z2 < n2 && s2[z2] == u'0')
                ++z2;
            qsizetype e1 = z1, e2 = z2;
            while (e1 < n1 && isAsciiDigit(s1[e1]))
                ++e1;
            while (e2 < n2 && isAsciiDigit(s2[e2]))
                ++e2;
            // Without leading zeros the longer run is the larger number; at equal length the first
            // differing digit decides. A run of zeros alone has length 0 and so equals any other
            // such run.
            const qsizetype len1 = e1 - z1, len2 = e2 - z2;
            if (len1 != len2)
                return len1 < len2 ? -1 : 1;
            for (qsizetype k = 0; k < len1; ++k)
                if (s1[z1 + k] != s2[z2 + k])
                    return s1[z1 + k] < s2[z2 + k] ? -1 : 1;
            // Only the first difference in zeros is kept, so "a01b1" comes before "a1b01".
            if (zeroTie == 0 && (z1 - i) != (z2 - j))
                zeroTie = (z1 - i) > (z2 - j) ? -1 : 1;
            i = e1;
            j = e2;
            continue;
        }
        const char16_t c1 = LowerForCompare(s1[i]);
        const char16_t c2 = LowerForCompare(s2[j]);
        if (c1 != c2)
            return c1 < c2 ? -1 : 1;
        ++i;
        ++j;
    }
    // A text that ends first comes first, and this outranks the zero tie: "a1" comes before
    // "a01b".
    if (i < n1)
        return 1;
    if (j < n2)
        return -1;
    return zeroTie;
}

QString TextBefore(const QString& text, const QString& separator, bool trim)
{
    // An empty separator counts as absent; indexOf would find it at 0 and leave nothing before it.
    const qsizetype p = separator.isEmpty() ? -1 : text.indexOf(separator);
    const QString r = p < 0 ? text : text.left(p);
    return trim ? QzStrUtils::TrimBlanks(r) : r;
}

QString TextAfter(const QString& text, const QString& separator, bool trim)
{
    const qsizetype p = separator.isEmpty() ? -1 : text.indexOf(separator);
    const QString r = p < 0 ? text : text.mid(p + separator.size());
    return trim ? QzStrUtils::TrimBlanks(r) : r;
}

void FindTagPairs(const QString& text, const QString& startTag, const QString& endTag, TStringPosInfoList& list)
{
    if (startTag.isEmpty() || endTag.isEmpty())
        return;
    qsizetype from = 0;
    for (;;) {
        const qsizetype s = text.indexOf(startTag, from);
        if (s < 0)
            return;
        // The end tag is sought behind the start tag, so both may be the same text: "%" in "%a%"
        // gives the positions 1 and 3. A start tag without an end tag adds no entry and ends the
        // scan.
        const qsizetype e = text.indexOf(endTag, s + startTag.size());
        if (e < 0)
            return;
        list.append(TStringPosInfo{int(s + 1), int(e + 1)});
        from = e + endTag.size();
    }
}

int TrimCharSetLeft(QString& text, const TCharSet& chars)
{
    qsizetype n = 0;
    while (n < text.size() && chars.Contains(text[n]))
        ++n;
    text.remove(0, n);
    return int(n);
}

int TrimCharSetRight(QString& text, const TCharSet& chars)
{
    qsizetype e = text.size();
    while (e > 0 && chars.Contains(text[e - 1]))
        --e;
    const int removed = int(text.size() - e);
    text.truncate(e);
    return removed;
}

int TrimCharSet(QString& text, const TCharSet& chars)
{
    // The left trim has its own statement because the operands of + have no fixed order. A text
    // wholly in the set is emptied here, and the right trim then adds 0.
    const int left = TrimCharSetLeft(text, chars);
    return left + TrimCharSetRight(text, chars);
}

QString JoinWithSeparator(const QString& first, const QString& second, const QString& separator)
{
    if (first.isEmpty())
        return second;
    return first + separator + second;
}

// Cleaning comes before doubling, so a quote brought in by the replacement is doubled too. With a
// double quote as quote text and a blank as replacement, a"b,c becomes a"b c, then a""b c, and is
// then wrapped. An empty quote text leaves the value unwrapped.
QString DelimitedField(const QString& value, const QString& quote, bool cleanValue, const QString& replacement)
{
    QString v = cleanValue ? ReplaceLineBreaksAndCommas(value, replacement) : value;
    // A quote inside a quoted field is doubled, or the reader would end the field there.
    if (!quote.isEmpty())
        v = ReplaceAll(v, quote, quote + quote);
    return quote + v + quote;
}

QString AppendDelimitedValue(const QString& line, const QString& value, const QString& separator, const QString& quote,
                             bool cleanValue, const QString& replacement)
{
    QString r = line;
    // The separator is written before the value is looked at, so an empty value after "a" with ";"
    // gives "a;" and keeps its column.
    if (!r.isEmpty())
        r += separator;
    if (!value.isEmpty())
        r += DelimitedField(value, quote, cleanValue, replacement);
    return r;
}

QString AppendDelimitedInt(const QString& line, qint64 value, const QString& separator, const QString& quote)
{
    return AppendDelimitedValue(line, QString::number(value), separator, quote, false, QStringLiteral(" "));
}

void SplitToStringList(const QString& text, TStringList& list, QChar delimiter)
{
    list.BeginUpdate();
    // Delimiter and strictness are set before the text because they govern how it is split. The
    // list's earlier settings are not restored.
    list.SetDelimiter(delimiter);
    list.SetStrictDelimiter(false);
    list.SetDelimitedText(text);
    list.EndUpdate();
    list.SetStrictDelimiter(true);
}

QString FormatThousands(qint64 value)
{
    QLocale locale = QLocale::system();
    // The C locale leaves group separators out by default; this routine always wants them.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(value);
}

} // namespace QzStrUtils

TDelimitedLine& TDelimitedLine::AddValue(const QString& value, bool cleanValue, const QString& replacement)
{
    // The count decides, not the line's length: an empty field followed by "x" with ";" gives
    // ";x". Empty fields must therefore be counted below as well.
    if (FFieldCount > 0)
        FLine += FSeparator;
    if (!value.isEmpty())
        FLine += QzStrUtils::DelimitedField(value, FQuote, cleanValue, replacement);
    ++FFieldCount;
    return *this;
}

TDelimitedLine& TDelimitedLine::AddInt(qint64 value)
{
    return AddValue(QString::number(value));
}
