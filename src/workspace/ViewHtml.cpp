/*
 * Builds the HTML of list rows and finds what those rows need: the node of a path, the style sheet
 * and the images. DocumentRow first looks the path up with NodeOfPath and lets the shared snippet
 * builder make the row. Without a node or without a result it falls back to HighlightPlain on the
 * bare name.
 */
#include "workspace/ViewHtml.h"

#include "app/GlobalDataModule.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzFileUtils.h"
#include "ui/QzUIScaleHelper.h"
#include "ui/QzUiUtils.h"
#include "workspace/AppHtmlDisplayUtils.h"

namespace ViewHtml {

QString Escape(const QString& aPlain)
{
    return aPlain.toHtmlEscaped();
}

// The search runs over the plain text and each piece is escaped on its own, so a query such as
// "amp" cannot match inside an entity. The text "a<B" with the query "b" gives "a&lt;" and then a
// red "B", in the text's own case.
QString HighlightPlain(const QString& aPlain, const QString& aQuery)
{
    const QString q = aQuery.trimmed();
    if (q.isEmpty())
        return Escape(aPlain);
    QString out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = aPlain.indexOf(q, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        out += Escape(aPlain.mid(from, at - from));
        out +=
            QStringLiteral("<span style=\"color:red\">") + Escape(aPlain.mid(at, q.size())) + QStringLiteral("</span>");
        // Going on behind the match keeps matches from overlapping: "aa" in "aaa" marks the first
        // two letters and leaves the last one plain.
        from = at + q.size();
    }
    out += Escape(aPlain.mid(from));
    return out;
}

// The title goes in as HTML, so the caller must have escaped it.
QString TitleWithCount(const QString& aTitleHtml, int aCount, const QString& aTitleClass, int aCountPt)
{
    const QString count = QStringLiteral("&nbsp;%1&nbsp;&nbsp;").arg(aCount);
    const QString style = QStringLiteral("font-size:%1pt;").arg(aCountPt);
    const QString countHtml = aCount > 0
        ? QStringLiteral("<b style=\"%1\">%2</b>").arg(style, count)
        : QStringLiteral("<span style=\"color:#808080;%1\">%2</span>").arg(style, count);
    // A table, not a floating span: the rich-text engine ignores float, and a right-aligned cell
    // keeps the count at the row's right edge whatever the title's length.
    return QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr>"
                          "<td><p class=\"%1\">%2</p></td><td align=\"right\" valign=\"top\">%3</td></tr></table>")
        .arg(aTitleClass, aTitleHtml, countHtml);
}

double AppUserScale()
{
    return UIScaleHelper().UserCustomScale();
}

QString PainterCss(TAppContext* aAppCtx)
{
    return TAppHtmlDisplayUtils::GetCssStylesForHtmlPainting(QzUiUtils::ScreenPixelsPerInch(), aAppCtx, 1.0, 1.0);
}

QImage SnippetImage(const QString& aSrc)
{
    TdmGlobal* dm = TdmGlobal::Instance();
    return dm ? QImage::fromData(dm->OnGetImageHandlerForHtmlCompLib(aSrc)) : QImage();
}

TFileSysObjEx* NodeOfPath(TWorkSpaceContext* aWorkspaceCtx, const QString& aPath)
{
    auto root = aWorkspaceCtx ? aWorkspaceCtx->RootFso() : nullptr;
    if (!root)
        return nullptr;
    const QString rootPath = QzFileUtils::RemoveTrailingPathDelimiter(root->FullPath());
    // The separator is part of the comparison, so with the root "/p/Book" the path "/p/Book2/a" is
    // not taken for a child. For "/p/Book/a/b" the look-up gets "a/b".
    if (!aPath.startsWith(rootPath + QLatin1Char('/')))
        return aPath == rootPath ? root.get() : nullptr;
    return root->FindByRelPath(aPath.mid(rootPath.size() + 1));
}

QString DocumentRow(TAppContext* aAppCtx, TWorkSpaceContext* aWorkspaceCtx, const QString& aPrjFolder,
                    const QString& aSearch, const QString& aPath, const QString& aNameWithExt, bool aIsHot,
                    TDocumentRowParts aParts)
{
    if (TFileSysObjEx* n = NodeOfPath(aWorkspaceCtx, aPath)) {
        auto row = n->MetaData();
        const QString html = TAppHtmlDisplayUtils::GetHtmlForFileNameColumn(
            aAppCtx, aWorkspaceCtx, aPrjFolder, aSearch, row.get(), n, true, aParts.TagsAndIcons, aParts.TagsAndIcons,
            aIsHot, false, aParts.ChildCount);
        if (!html.isEmpty())
            return TAppHtmlDisplayUtils::ForQtRichText(html);
    }
    return QStringLiteral("<p>") + HighlightPlain(aNameWithExt, aSearch) + QStringLiteral("</p>");
}

} // namespace ViewHtml
