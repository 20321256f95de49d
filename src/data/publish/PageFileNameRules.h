#pragma once

// The rules for the file names of website pages that a writer may set on a document: which
// characters are unsafe in a page's name, and the name kept from what the writer typed. The value
// lives in the document's metadata, which may arrive with someone else's project, so a name never
// holds a separator and never begins with a dot: the page stays inside its folder.

#include <QString>

namespace PageFileNameRules {
/// The characters a page name never keeps (blank, quotes, brackets, URL and shell specials).
const QString& UnsafeChars();
/// True for a control character (below U+0020, DEL, U+0080 to U+009F) or a line or paragraph
/// separator: a browser drops it from a link and a server command could end on it, so no page or
/// folder name of a website keeps one, and the upload refuses a name that holds one.
bool IsControlChar(QChar aChar);
/// True for a character a page name gets as "_": the unsafe ones and the control characters.
bool IsReplacedInPageName(QChar aChar);
/// True for a character typed into a page name box that is dropped at once: the unsafe ones and
/// the path separators.
bool IsRejectedKey(QChar aChar);
/// The name kept from the box's text: trimmed, without its extension (from the last dot), blanks
/// as "-", unsafe and control characters and "/", "\" as "_", ASCII letters lowered, leading dots removed.
/// Empty for ".", "..", a name of dots or an extension alone.
QString NormalizePageFileName(const QString& aText);
} // namespace PageFileNameRules
