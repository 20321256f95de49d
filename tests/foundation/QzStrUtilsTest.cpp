/*
 * Table-driven checks of the string helpers: replacing, trimming, searching, natural-order
 * comparison, tag pairs, and delimited text in both directions. Positions returned by the search
 * and tag functions count from 1, with 0 for "not found", whereas indexes into a list of prefixes
 * or suffixes count from 0 and use -1. Many rows pin down empty input, overlapping matches and
 * letters whose upper case is longer.
 */
#include "foundation/QzStrUtils.h"
#include "foundation/StringList.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace QzStrUtils;

TEST(QzStrUtils, ReplaceTable)
{
    struct Case
    {
        QString text, oldP, newP;
        int flags;
        QString expected;
    };
    using namespace StrUtilsEx;
    // In the first row the match at the start uses up two letters and the search resumes behind
    // it, so the single "a" left over stays: "ba".
    const Case cases[] = {
        {"aaa", "aa", "b", rfReplaceAll, "ba"},                    // no overlapping matches
        {"AbCab", "ab", "x", rfReplaceAll | rfIgnoreCase, "xCx"},  //
        {"abcabc", "b", "XYZ", 0, "aXYZcabc"},                     // first only
        {"abcabc", "", "X", rfReplaceAll, "abcabc"},               // empty pattern does nothing
        {"", "a", "b", rfReplaceAll, ""},                          //
        {"a1-1b", "1-1", "#", rfReplaceAll | rfIgnoreCase, "a#b"}, // pattern without letters
        {"abab", "ab", "", rfReplaceAll, ""},                      // shrinking
        {"abab", "ab", "cd", rfReplaceAll, "cdcd"},                // same length in place
        // Caseless search must not shift positions when a letter's full upper case is longer.
        {"Straße und STRASSE", "strasse", "X", rfReplaceAll | rfIgnoreCase, "Straße und X"},
        {"ßa ßA", "ßa", "s", rfReplaceAll | rfIgnoreCase, "s s"},
        {"ﬁne FINE", "fine", "ok", rfReplaceAll | rfIgnoreCase, "ﬁne ok"},
        {"xﬁy", "y", "Z", rfReplaceAll | rfIgnoreCase, "xﬁZ"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FastStringReplace(c.text, c.oldP, c.newP, c.flags), c.expected) << c.text.toStdString();
    EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(ReplaceAllIgnoreCase("AbCab", "ab", "x"), "xCx");
}

TEST(QzStrUtils, LineBreaksBlanksAndControls)
{
    // A carriage return followed by a line feed counts as one break and gives one "|", not two.
    EXPECT_EQ(ReplaceLineBreaks("a\r\nb\nc\rd", "|"), "a|b|c|d");
    EXPECT_EQ(ReplaceLineBreaksAndCommas("a,b\r\nc", " "), "a b c");
    // With both flags off only the spaces go; with both on, the line breaks and the backspace go
    // too.
    EXPECT_EQ(RemoveBlanks(" a b\n\r\bc ", false, false), "ab\n\r\bc");
    EXPECT_EQ(RemoveBlanks(" a b\n\r\bc ", true, true), "abc");
    EXPECT_EQ(RemoveControlChars("a\tb\nc\rd\be", false, false), "ab\nc\rd\be");
    EXPECT_EQ(RemoveControlChars("a\tb\nc\rd\be", true, true), "abcde");
    EXPECT_EQ(RemoveSuffix("file.txt", ".txt"), "file");
    EXPECT_EQ(RemoveSuffix("file.TXT", ".txt"), "file.TXT");
    EXPECT_EQ(RemoveLastChars("abc", 2), "a");
    // Asking for more characters than the text has leaves it unchanged instead of emptying it.
    EXPECT_EQ(RemoveLastChars("abc", 4), "abc");
}

TEST(QzStrUtils, SearchingBackwardsAndCounting)
{
    EXPECT_EQ(LastPos("ab", "xacxac"), 0); // only whole matches count
    EXPECT_EQ(LastPos("ab", "abxab"), 4);
    // The second match starts at 4, past the limit of 3, so the first one is returned. A limit
    // beyond the end of the text is allowed.
    EXPECT_EQ(LastPosBefore("ab", "abxab", 3), 1);
    EXPECT_EQ(LastPosBefore("ab", "abxab", 100), 4);
    EXPECT_EQ(LastPos("", "abc"), 0);
    // Matches do not overlap: five letters hold two pairs, and the last letter is left over.
    EXPECT_EQ(CountOccurrences("aa", "aaaaa"), 2);
    EXPECT_EQ(CountOccurrences("", "aaa"), 0);
    EXPECT_TRUE(StartsWith("ab", "ABC", false));
    EXPECT_FALSE(StartsWith("ab", "ABC", true));
    EXPECT_EQ(IndexOfPrefix("Chapter1", {"Part", "chap"}, false), 1);
    EXPECT_EQ(IndexOfPrefix("Chapter1", {"Part", "chap"}, true), -1);
    EXPECT_EQ(IndexOfSuffix("photo.JPG", {".png", ".jpg"}), 1);
    EXPECT_TRUE(Contains("Hello", "ELL", false));
    EXPECT_FALSE(Contains("Hello", "ELL", true));
    EXPECT_FALSE(Contains("Hello", "", false));
    EXPECT_EQ(TextBefore("key = value", "="), "key ");
    EXPECT_EQ(TextBefore("key = value", "=", true), "key");
    EXPECT_EQ(TextAfter("key = value", "=", true), "value");
    // Without a separator both functions return the whole text, so the caller cannot tell from the
    // result whether one was found.
    EXPECT_EQ(TextAfter("no separator", "="), "no separator");
    EXPECT_EQ(TextBefore("no separator", "="), "no separator");
}

TEST(QzStrUtils, CompareLogicalTable)
{
    struct Case
    {
        QString a, b;
        int sign;
    };
    // Digit runs compare by value first, so "x002" follows "x1" despite its zeros; leading zeros
    // decide between "x01" and "x1", where the values are equal. The last row has numbers too
    // large for 64 bits, so converting the digits to an integer would not do.
    const Case cases[] = {
        {"Chapter 2", "Chapter 10", -1},
        {"Chapter 10", "Chapter 2", 1},
        {"chapter 2", "Chapter 2", 0},
        {"a", "B", -1},
        {"file9.txt", "file10.txt", -1},
        {"x01", "x1", -1}, // more zeros first
        {"x01a", "x1b", -1},
        {"x002", "x1", 1},
        {"abc", "ab", 1},
        {"", "a", -1},
        {"a_b", "ab", -1},
        {"a-1", "a1", -1},
        {"99999999999999999999", "100000000000000000000", -1},
    };
    for (const auto& c : cases) {
        const int r = CompareLogical(c.a, c.b);
        // Only the sign of the result is compared, so its size does not matter.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a.toStdString() << " vs " << c.b.toStdString();
    }
}

TEST(QzStrUtils, TagPairsDoNotNest)
{
    TStringPosInfoList list;
    // Each pair holds the positions where the opening and closing tags start. The second opens at
    // 8 and ends at the first closing tag, at 14; the inner "{{" is ignored and the final "}}"
    // matches nothing. Len is the difference, 5 - 2 = 3.
    FindTagPairs("a{{b}}c{{d{{e}}f}}", "{{", "}}", list);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0], (TStringPosInfo{2, 5}));
    EXPECT_EQ(list[1], (TStringPosInfo{8, 14}));
    EXPECT_EQ(list[0].Len(), 3);
    TStringPosInfoList none;
    FindTagPairs("a{{b", "{{", "}}", none);
    EXPECT_TRUE(none.isEmpty());
}

TEST(QzStrUtils, TrimCharSets)
{
    QString s = "--ab--";
    EXPECT_EQ(TrimCharSetLeft(s, {u'-'}), 2);
    EXPECT_EQ(s, "ab--");
    s = "xx-ab-yx";
    // The result counts characters removed from both ends: "xx-" and "-yx" make 6.
    EXPECT_EQ(TrimCharSet(s, TCharSet(u"xy-")), 6);
    EXPECT_EQ(s, "ab");
    s = QString::fromUtf16(u"\u0100ab");
    EXPECT_EQ(TrimCharSetLeft(s, TCharSet::Range(0, 255)), 0); // above U+00FF never in a set
    s = "aaa";
    EXPECT_EQ(TrimCharSetRight(s, {u'a'}), 3);
    EXPECT_TRUE(s.isEmpty());
}

TEST(QzStrUtils, DelimitedValueTable)
{
    struct Case
    {
        QString line, value, sep, quote;
        bool clean;
        QString expected;
    };
    // In the first row cleaning replaces the comma as well, although the separator is a semicolon.
    const Case cases[] = {
        {"", "a,b", ";", "\"", true, "\"a b\""},                       // no separator in front of the first field
        {"x", "a", ";", "\"", false, "x;\"a\""},                       //
        {"x", "", ";", "\"", false, "x;"},                             // empty field: bare separator
        {"", "", ";", "\"", false, ""},                                // an empty first value adds nothing
        {"x", "a\r\nb", ",", "", true, "x,a b"},                       //
        {"x", "say \"hi\"", ",", "\"", false, "x,\"say \"\"hi\"\"\""}, // embedded quote doubled
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppendDelimitedValue(c.line, c.value, c.sep, c.quote, c.clean, " "), c.expected);
    EXPECT_EQ(AppendDelimitedInt("a", -7, ";", ""), "a;-7");
    EXPECT_EQ(JoinWithSeparator("", "b", "/"), "b");
    EXPECT_EQ(JoinWithSeparator("a", "b", "/"), "a/b");
}

TEST(QzStrUtils, DelimitedLineKeepsEmptyFirstField)
{
    // Unlike appending to a plain string, the row knows that an empty first field was added, so
    // the next value still gets its separator: four fields, three commas. Integers are quoted as
    // well.
    TDelimitedLine row(",", "\"");
    row.AddValue("").AddValue("b").AddInt(3).AddValue("");
    EXPECT_EQ(row.Text(), ",\"b\",\"3\",");
    EXPECT_EQ(row.FieldCount(), 4);
}

TEST(QzStrUtils, SplitToStringListTable)
{
    struct Case
    {
        QString text;
        QChar delim;
        QStringList expected;
    };
    const Case cases[] = {
        {"*.docx;*.txt", u';', {"*.docx", "*.txt"}},
        {"a b;c", u';', {"a", "b", "c"}},  // blanks also end an item
        {"\"a b\";c", u';', {"a b", "c"}}, // quotes keep blanks
        {"  a ; b  ", u';', {"a", "b"}},   //
        {"a;", u';', {"a", ""}},           // trailing delimiter adds an empty item
        {"\"say \"\"x\"\"\",y", u',', {"say \"x\"", "y"}},
        {"", u';', {}},
    };
    for (const auto& c : cases) {
        TStringList list;
        // This leftover item must vanish, which shows that splitting replaces the contents of the
        // list.
        list.Add("old");
        SplitToStringList(c.text, list, c.delim);
        EXPECT_EQ(list.ToStringList(), c.expected) << c.text.toStdString();
        // Strict mode is on afterwards, even though blanks outside quotes separated items during
        // the split.
        EXPECT_TRUE(list.StrictDelimiter());
    }
}

TEST(QzStrUtils, FormatThousandsUsesGroupSeparator)
{
    const QLocale loc = QLocale::system();
    // The separator depends on the system locale, so the expected text is built from it instead of
    // being fixed.
    EXPECT_EQ(FormatThousands(1234567), QString("1") + loc.groupSeparator() + "234" + loc.groupSeparator() + "567");
    EXPECT_EQ(FormatThousands(-12), "-12");
}
