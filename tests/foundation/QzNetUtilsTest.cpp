/*
 * Checks URL helpers that work on plain text: cutting the query, taking the last path segment and
 * turning a file URL into a local path. Tables hold ordinary and odd inputs, and malformed escapes
 * must raise an exception with a fixed message.
 */
#include "foundation/QzNetUtils.h"

#include <gtest/gtest.h>

using namespace QzNetUtils;

TEST(QzNetUtils, UrlHelpersTable)
{
    EXPECT_TRUE(IsFileUrl("FILE:///home/a.docx"));
    EXPECT_FALSE(IsFileUrl("file://host/a"));
    EXPECT_FALSE(IsFileUrl("https://example.com/"));

    // A "?" at the very start is not treated as a query: "?only=query" comes back whole, and in
    // the last row the segment "?q" keeps its mark, while "b.html?x=1&y=2" loses everything from
    // the "?".
    const struct
    {
        const char* url;
        const char* stripped;
        const char* last;
    } cases[] = {
        {"https://example.com/a/b.html?x=1&y=2", "https://example.com/a/b.html", "b.html"},
        {"?only=query", "?only=query", ""},
        {"https://example.com/a/", "https://example.com/a/", ""},
        {"no-slash-or-query", "no-slash-or-query", ""},
        {"https://example.com/?q", "https://example.com/", "?q"},
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(StripUrlQuery(tc.url), QString(tc.stripped)) << tc.url;
        EXPECT_EQ(GetUrlLastSegment(tc.url), QString(tc.last)) << tc.url;
    }
    EXPECT_TRUE(EndsWithSlash("https://example.com/"));
    EXPECT_FALSE(EndsWithSlash(""));
}

TEST(QzNetUtils, FileUrlToPathKeepsTheLeadingSlash)
{
    EXPECT_EQ(FileUrlToPath("file:///home/me/Book%20One/Caf%C3%A9.docx"),
              QString::fromUtf8("/home/me/Book One/Café.docx"));
    EXPECT_EQ(FileUrlToPath("file:///home/me/a+b.docx?page=2"), "/home/me/a+b.docx");
    // An escaped "?" is part of the name, not a query.
    EXPECT_EQ(FileUrlToPath("file:///home/me/Why%3F.docx"), "/home/me/Why?.docx");
    // One hex digit, two characters that are not hex, and no digits.
    for (const char* bad : {"file:///a%2", "file:///a%zz", "file:///a%"}) {
        try {
            FileUrlToPath(bad);
            ADD_FAILURE() << bad;
        } catch (const EUrlDecodeError& e) {
            EXPECT_EQ(e.Message(), "String to be decoded contains invalid % escape sequence");
        }
    }
}
