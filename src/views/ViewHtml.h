#pragma once

// The small HTML pieces the navigation views put into their rows. Everything that comes from the
// user or the project (names, the search text) is escaped first; the marks of a match are added to
// the escaped text afterwards, so a query can never reach into the markup. A document's row and the
// style sheet come from the views' one snippet builder (TAppHtmlDisplayUtils).

#include <QImage>
#include <QString>

class TAppContext;
class TFileSysObjEx;
class TWorkSpaceContext;

namespace ViewHtml {
/// The text escaped for HTML.
QString Escape(const QString& aPlain);
/// The plain text escaped, each case-insensitive occurrence of `aQuery` (trimmed; nothing when
/// empty) wrapped in a red span.
QString HighlightPlain(const QString& aPlain, const QString& aQuery);
/// A group or file row: the title, then the count at the right, bold above 0 and grey at 0.
/// The design size in points of the count at the right of a group or file row.
constexpr int kRowCountPt = 16;
QString TitleWithCount(const QString& aTitleHtml, int aCount, const QString& aTitleClass, int aCountPt);
/// The application-wide user scale of the interface.
double AppUserScale();
/// The style sheet the navigation views paint their rows with (screen resolution, scales 1.0).
QString PainterCss(TAppContext* aAppCtx);
/// The image a row snippet names ("/ImageList/<list>/<index>"), from the global data module.
QImage SnippetImage(const QString& aSrc);
/// The node of a path below the workspace's root, found by its path's names one level at a time
/// (never a walk of the whole tree); null when there is none.
TFileSysObjEx* NodeOfPath(TWorkSpaceContext* aWorkspaceCtx, const QString& aPath);
/// A document's row: the builder's name cell with the search marked; when the project's database
/// or the node is missing, the escaped name with the extension.
QString DocumentRow(TAppContext* aAppCtx, TWorkSpaceContext* aWorkspaceCtx, const QString& aPrjFolder,
                    const QString& aSearch, const QString& aPath, const QString& aNameWithExt, bool aIsHot);
} // namespace ViewHtml
