#pragma once

// The rows of the finding views (the group-by lists, the search results, the quick file switcher):
// every one of them builds its rows here. Everything that comes from the user or the project (names,
// the search text) is escaped first; the marks of a match are added to the escaped text afterwards,
// so a query can never reach into the markup. A document's row and the style sheet come from the
// one snippet builder (TAppHtmlDisplayUtils), its icon from the global image lists (ViewIcons).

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
/// What a document's row shows besides its name.
struct TDocumentRowParts
{
    bool TagsAndIcons = false; ///< the tags, the star and the status and label chips
    bool ChildCount = false;   ///< "(n)" for a folder with children
};
/// A document's row: the builder's name cell with the search marked and the parts asked for; when
/// the project's database or the node is missing, the escaped name with the extension.
QString DocumentRow(TAppContext* aAppCtx, TWorkSpaceContext* aWorkspaceCtx, const QString& aPrjFolder,
                    const QString& aSearch, const QString& aPath, const QString& aNameWithExt, bool aIsHot,
                    TDocumentRowParts aParts = {});
} // namespace ViewHtml
