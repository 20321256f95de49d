#pragma once

// The small HTML pieces the navigation views put into their rows. Everything that comes from the
// user or the project (names, the search text) is escaped first; the marks of a match are added to
// the escaped text afterwards, so a query can never reach into the markup. When the program's one
// builder of cell snippets lands, these rows take its helpers instead.

#include <QString>

namespace ViewHtml {
/// The text escaped for HTML.
QString Escape(const QString& aPlain);
/// The plain text escaped, each case-insensitive occurrence of `aQuery` (trimmed; nothing when
/// empty) wrapped in a red span.
QString HighlightPlain(const QString& aPlain, const QString& aQuery);
/// A group or file row: the title, then the count at the right, bold above 0 and grey at 0.
QString TitleWithCount(const QString& aTitleHtml, int aCount, const QString& aTitleClass, int aCountPt);
} // namespace ViewHtml
