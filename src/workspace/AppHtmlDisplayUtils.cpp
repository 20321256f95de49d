/*
 * Builds the HTML snippets and the stylesheet with which file lists and cards show names, icons,
 * tags, synopses, notes and counts. The methods with a Build prefix put a cell together from small
 * helpers that each answer an empty string when there is nothing to show, so the parts can simply
 * be joined. The GetHtmlFor column methods first look up the project database and the open state,
 * then call those builders. User text is escaped on its way into a template, by the helpers here
 * or by the database for tag names. ForQtRichText adapts finished HTML to Qt's own renderer and
 * depends on the exact markup produced here.
 */
#include "workspace/AppHtmlDisplayUtils.h"

#include "data/QzDataHooks.h"
#include "foundation/QzAppHooks.h"
#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppLang.h"
#include "data/MetadataDb.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/Int64StringList.h"
#include "foundation/QzStrUtils.h"
#include "ui/QzChromePanel.h"
#include "ui/QzHtmlUtils.h"
#include "workspace/IWorkspace.h"

#include <cmath>

namespace {

const QString kLineWrapperOpen = QStringLiteral("<div style=\"margin: 0px 0px 2px 0px;\" class=\"keepInSameLine\">");
// ForQtRichText recognises a complete line by this exact ending and measures it by its length.
const QString kLineWrapperClose = QStringLiteral("</div>");
// Two kinds of placeholder are used in these templates: "%" is filled by position through fill(),
// while a name in double braces is replaced by name.
const QString kStarTemplate = QStringLiteral("<img style=\"vertical-align: middle\" src=\"/ImageList/%/%\">");
const QString kChipWithIconTemplate =
    QStringLiteral("<span class=\"tag\"><img src=\"/ImageList/%/%\">{{tagName}}</span>");
// ForQtRichText looks for the end of one chip directly followed by this opening span, so the class
// attribute must stay spelled the same in both places.
const QString kTagChipTemplate = QStringLiteral("<span class=\"tag\">{{tagName}}</span>");
const QString kNotesTemplate = QStringLiteral("&nbsp; &nbsp;<span class=\"notes\"><b>%</b>: %</span>");
const QString kColumnSynopsisTemplate = QStringLiteral(" <span class=\"columnSynopsis\">%</span>");
const QString kChildCountTemplate = QStringLiteral(" <span class=\"silverText\">(%)</span>");
const QString kCountTemplate = QStringLiteral("(%)");
const QString kCardTextTemplate = QStringLiteral("<p class=\"cardSynopsis\">{{synopsis}}</p>");
const QString kFilterMatchOpen = QStringLiteral("<span style=\"color: red\">");

/// Fills each "%" in order with the next argument, as the snippets' templates are written.
QString fill(const QString& pattern, const QStringList& args)
{
    QString out;
    out.reserve(pattern.size() + 32);
    int next = 0;
    for (const QChar c : pattern) {
        // The pattern is read once and arguments are never scanned, so a "%" in a note or synopsis
        // stays as text. When the arguments run out, further "%" signs are copied: "(%)" with "12"
        // gives "(12)", and with no arguments stays "(%)".
        if (c == u'%' && next < args.size())
            out += args[next++];
        else
            out += c;
    }
    return out;
}

QString wrapLine(const QString& html)
{
    return kLineWrapperOpen + html + kLineWrapperClose;
}

QString esc(const QString& s)
{
    return s.toHtmlEscaped();
}

// The names in double braces are replaced in GetCssStylesForHtmlPainting; a new one added here
// needs its own replacement there, or it stays in the stylesheet as written.
const QString kCss = QStringLiteral("p {\r\n"
                                    "  font-size: {{normalFontSize}}pt;\r\n"
                                    "  margin: 0 0 0 0;\r\n"
                                    "  overflow: hidden;\r\n"
                                    "  text-overflow: ellipsis;\r\n"
                                    "}\r\n"
                                    "p.title {\r\n"
                                    "  font-size: {{titleFontSize}}pt;\r\n"
                                    "  vertical-align: top;\r\n"
                                    "  white-space: nowrap;\r\n"
                                    "  display:inline-block;\r\n"
                                    "}\r\n"
                                    "p.bigTitle {\r\n"
                                    "  font-size: {{bigTitleFontSize}}pt;\r\n"
                                    "  vertical-align: top;\r\n"
                                    "  white-space: nowrap;\r\n"
                                    "  display:inline-block;\r\n"
                                    "}\r\n"
                                    "p.cardSynopsis {\r\n"
                                    "  font-size: {{synopsisFontSize}}pt;\r\n"
                                    "  margin: 0 0 0 0;\r\n"
                                    "  overflow: hidden;\r\n"
                                    "  text-overflow: ellipsis;\r\n"
                                    "  vertical-align: top;\r\n"
                                    "}\r\n"
                                    ".grayText {\r\n"
                                    "  color: gray;\r\n"
                                    "}\r\n"
                                    ".silverText {\r\n"
                                    "  color: silver;\r\n"
                                    "}\r\n"
                                    ".lightBg {\r\n"
                                    "  background-color: #f2f2f2;\r\n"
                                    "  color: #5f5f5f;\r\n"
                                    "}\r\n"
                                    ".darkBg {\r\n"
                                    "  background-color: #c7c7c7;\r\n"
                                    "  color: #494949;\r\n"
                                    "}\r\n"
                                    ".tag {\r\n"
                                    "  display: inline-block;\r\n"
                                    "  vertical-align: top;\r\n"
                                    "  margin: 2px 1px 2px 4px;\r\n"
                                    "  padding: 0px 2px 0px 2px;\r\n"
                                    "  overflow: hidden;\r\n"
                                    "  text-overflow: ellipsis;\r\n"
                                    "  font-size: {{tagFontSize}}pt;\r\n"
                                    "  background-color: {{tagBackColor}};\r\n"
                                    "  color: {{tagForeColor}};\r\n"
                                    "}\r\n"
                                    ".tag img {\r\n"
                                    "  vertical-align: middle;\r\n"
                                    "}\r\n"
                                    ".columnSynopsis {\r\n"
                                    "  display: inline-block;\r\n"
                                    "  color: black;\r\n"
                                    "  margin: 1px 1px 1px 1px;\r\n"
                                    "  overflow: hidden;\r\n"
                                    "  text-overflow: ellipsis;\r\n"
                                    "  font-size: {{notesFontSize}}pt;\r\n"
                                    "}\r\n"
                                    ".notes {\r\n"
                                    "  display: inline-block;\r\n"
                                    "  color: gray;\r\n"
                                    "  margin: 1px 1px 1px 1px;\r\n"
                                    "  overflow: hidden;\r\n"
                                    "  text-overflow: ellipsis;\r\n"
                                    "  font-style: italic;\r\n"
                                    "  font-size: {{notesFontSize}}pt;\r\n"
                                    "}\r\n"
                                    ".keepInSameLine {\r\n"
                                    "  white-space: nowrap;\r\n"
                                    "}\r\n");

} // namespace

int TAppHtmlDisplayUtils::ScaledHtmlFontSize(int aBase, int aDpi, double aScale1, double aScale2)
{
    // A base of 0 stands for the normal size, and a scale of zero or less counts as no scaling.
    if (aBase == 0)
        aBase = 13;
    if (aScale1 <= 0)
        aScale1 = 1.0;
    if (aScale2 <= 0)
        aScale2 = 1.0;
    // MulDiv: the exact product divided with rounding half away from zero.
    const qint64 num = qint64(aBase) * aDpi;
    // Adding 65, half of the divisor 130, before the integer division does the rounding; negatives
    // are mirrored because C++ division truncates towards zero. Base 13 at 96 dpi: 1248 + 65 =
    // 1313, divided by 130 gives 10. Base 15 gives 1505 / 130 = 11. The 64-bit product keeps large
    // values from overflowing.
    const qint64 scaled = num >= 0 ? (num + 65) / 130 : -((-num + 65) / 130);
    // The user scales are applied to the already rounded size and the result is cut, not rounded:
    // 10 with scales 1.25 and 1.0 is 12.5 and becomes 12.
    return int(std::trunc(double(scaled) * aScale1 * aScale2));
}

QString TAppHtmlDisplayUtils::GetCssStylesForHtmlPainting(int aDpi, TAppContext* aAppCtx,
                                                          double aAppScopeUserCustomScale,
                                                          double aModuleUserCustomScale)
{
    // The shared pointer stays in this scope until the other overload returns, which keeps the raw
    // theme pointer valid during the call. Without a context or application it is null, and the
    // overload uses its default theme.
    std::shared_ptr<IQzUiThemeProvider> theme;
    if (aAppCtx && aAppCtx->App)
        theme = aAppCtx->App->GetUiThemeProvider();
    return GetCssStylesForHtmlPainting(aDpi, theme.get(), aAppScopeUserCustomScale, aModuleUserCustomScale);
}

QString TAppHtmlDisplayUtils::GetCssStylesForHtmlPainting(int aDpi, const IQzUiThemeProvider* aTheme,
                                                          double aAppScopeUserCustomScale,
                                                          double aModuleUserCustomScale)
{
    // Lives on the stack for the length of this call, so the theme pointer below is never null and
    // must not be kept beyond it.
    const TBaseUiThemeProvider fallback;
    const IQzUiThemeProvider* theme = aTheme ? aTheme : &fallback;
    // Each size goes through the same dpi and the same two user scales, so the proportions between
    // text kinds follow from the base numbers alone, apart from rounding. At 96 dpi without
    // scaling, bases 12, 13 and 15 give 9, 10 and 11 pt.
    auto size = [&](int base) {
        return QString::number(ScaledHtmlFontSize(base, aDpi, aAppScopeUserCustomScale, aModuleUserCustomScale));
    };
    QString css = kCss;
    css.replace(QStringLiteral("{{normalFontSize}}"), size(13));
    css.replace(QStringLiteral("{{titleFontSize}}"), size(13));
    css.replace(QStringLiteral("{{bigTitleFontSize}}"), size(15));
    css.replace(QStringLiteral("{{synopsisFontSize}}"), size(13));
    css.replace(QStringLiteral("{{tagFontSize}}"), size(12));
    css.replace(QStringLiteral("{{notesFontSize}}"), size(12));
    css.replace(QStringLiteral("{{tagBackColor}}"), theme->GetTagBackColorHtml());
    css.replace(QStringLiteral("{{tagForeColor}}"), theme->GetTagForeColorHtml());
    return css;
}

// Answers a plain pointer without ownership, or null when the context, the manager or the folder
// name is missing. The builders take null as "draw nothing".
TProjectDb* TAppHtmlDisplayUtils::ProjectDbOf(TAppContext* aAppCtx, const QString& aPrjFolder)
{
    if (!aAppCtx || !aAppCtx->ProjectDbMgr || aPrjFolder.isEmpty())
        return nullptr;
    try {
        // The manager keeps the database while the project is open; the cell is drawn meanwhile.
        return aAppCtx->ProjectDbMgr->GetProjectDb(aPrjFolder, false).get();
    } catch (const std::exception&) {
        // A database that cannot be had leaves the cell empty; the exception must not travel on
        // into the drawing of a list.
        return nullptr;
    }
}

QString TAppHtmlDisplayUtils::GetHtmlForFileNameColumn(TAppContext* aAppCtx, TWorkSpaceContext* aWorkspaceCtx,
                                                       const QString& aPrjFolder, const QString& aFilterStr,
                                                       TSQLFileMeta* aMeta, TFileSysObjEx* aFso, bool aShowFileNameText,
                                                       bool aShowTags, bool aShowIcons, bool /*aIsHot*/,
                                                       bool /*aForDarkBackground*/, bool aShowChildCount)
{
    // Without a file object, a context or a workspace the file counts as not open, and its name is
    // not set in bold.
    bool open = false;
    if (aFso && aWorkspaceCtx)
        if (IWorkspace* ws = WorkspaceOf(aWorkspaceCtx))
            open = ws->IsFileOpened(aFso->FullPath(), TFileViewMode::fvmUndefined, false);
    return BuildFileNameColumn(ProjectDbOf(aAppCtx, aPrjFolder), QzDataHooks::MainDocFileExt(), open, aFilterStr, aMeta,
                               aFso, aShowFileNameText, aShowTags, aShowIcons, aShowChildCount);
}

QString TAppHtmlDisplayUtils::BuildFileNameColumn(TProjectDb* aPrjDb, const QString& aMainDocExt, bool aIsOpen,
                                                  const QString& aFilterStr, TSQLFileMeta* aMeta, TFileSysObjEx* aFso,
                                                  bool aShowFileNameText, bool aShowTags, bool aShowIcons,
                                                  bool aShowChildCount)
{
    // Neither may be missing. The answer is then a truly empty string, without even the line
    // wrapper.
    if (!aPrjDb || !aFso)
        return QString();
    QString result;
    if (aShowFileNameText) {
        // The page suffix of the site root is added before the filter is marked, so a filter can
        // match inside it too.
        QString plain = aFso->FileName();
        if (aFso->IsSiteRootFolder())
            plain += QStringLiteral(" (") + QzAppHooks::Tr("lngPages", "Pages") + u')';
        // Marked on the plain name, each piece escaped on its own: a filter such as "amp" or "lt"
        // must not match inside the entities escaping makes, nor "span" inside the marks.
        QString text = aFilterStr.isEmpty() ? esc(plain) : HighlightPlainText(aFilterStr, plain);
        // The extension is appended after marking, so a filter match is never coloured inside it.
        // Files with the main document extension show none, whatever its case; folders show none
        // either.
        if (!aFso->IsDirectory() && aFso->FileExt().compare(aMainDocExt, Qt::CaseInsensitive) != 0)
            text += TQzHtmlUtils::WrapAsGraySpan(esc(aFso->FileExt()));
        // Files left out of publishing are struck through. Without metadata the name stays plain.
        if (aMeta && !aMeta->IncludedInPublishing)
            text = QStringLiteral("<strike>") + text + QStringLiteral("</strike>");
        // Bold goes around the strike, so an open, unpublished file becomes b, then strike, then
        // the name.
        if (aIsOpen)
            text = QStringLiteral("<b>") + text + QStringLiteral("</b>");
        result = QStringLiteral("<p class=\"title\">") + text + QStringLiteral("</p>");
    }
    // Icons, tags and child count follow the closed title paragraph on the same line.
    // ForQtRichText has to move that closing tag for Qt's renderer.
    if (aShowIcons)
        result += GetHtmlForIcons(aPrjDb, aMeta);
    if (aShowTags)
        result += GetHtmlForTags(aPrjDb, aMeta, false, false);
    if (aShowChildCount)
        result += GetHtmlForChildCount(aFso);
    // The wrapper is written even when all parts were switched off or empty.
    return wrapLine(result);
}

QString TAppHtmlDisplayUtils::GetHtmlForIcons(TProjectDb* aPrjDb, TSQLFileMeta* aMeta)
{
    // The order of the parts is the order on screen: star, status, label. A part that is not set
    // adds nothing.
    return GetHtmlForStarIcon(aMeta) + GetHtmlForStatusIcon(aPrjDb, aMeta, false)
        + GetHtmlForLabelIcon(aPrjDb, aMeta, false);
}

QString TAppHtmlDisplayUtils::GetHtmlForStarIcon(TSQLFileMeta* aMeta)
{
    if (!aMeta || !aMeta->IsStarred)
        return QString();
    // Gives the image path /ImageList/Standard/21.
    return fill(kStarTemplate, {QStringLiteral("Standard"), QStringLiteral("21")});
}

QString TAppHtmlDisplayUtils::GetHtmlForStatusIcon(TProjectDb* aPrjDb, TSQLFileMeta* aMeta, bool aKeepInOneLine)
{
    // An id of zero or less means that no status is set.
    if (!aPrjDb || !aMeta || aMeta->StatusId <= 0)
        return QString();
    const auto status = aPrjDb->GetCachedStatus(aMeta->StatusId, true);
    // An id without a cached status still gives a chip, with an empty name and icon index -1,
    // instead of a null access.
    return GetHtmlFor_TagWithIcon(status ? status->StatusName : QString(), QStringLiteral("Status"),
                                  status ? status->IconIndex : -1, false, aKeepInOneLine);
}

QString TAppHtmlDisplayUtils::GetHtmlForLabelIcon(TProjectDb* aPrjDb, TSQLFileMeta* aMeta, bool aKeepInOneLine)
{
    // Follows the same rules as the status chip: no chip for an id of zero or less, and an empty
    // name with index -1 when the label is not found.
    if (!aPrjDb || !aMeta || aMeta->LabelId <= 0)
        return QString();
    const auto label = aPrjDb->GetCachedLabel(aMeta->LabelId, true);
    return GetHtmlFor_TagWithIcon(label ? label->LabelName : QString(), QStringLiteral("Label"),
                                  label ? label->IconIndex : -1, false, aKeepInOneLine);
}

QString TAppHtmlDisplayUtils::GetHtmlFor_TagWithIcon(const QString& aTagName, const QString& aIconType, int aIconIdx,
                                                     bool /*aForDarkBackground*/, bool aKeepInOneLine)
{
    // The icon path is filled first and the name put in afterwards, so a "%" in a name cannot be
    // taken for a path placeholder. Type "Status" with index 3 gives /ImageList/Status/3.
    QString html = fill(kChipWithIconTemplate, {aIconType, QString::number(aIconIdx)});
    html = QzStrUtils::ReplaceAllIgnoreCase(html, QStringLiteral("{{tagName}}"), esc(aTagName));
    // The wrapper is for a chip that stands alone. The column builders pass false, as they wrap
    // the whole line once themselves.
    return aKeepInOneLine ? wrapLine(html) : html;
}

QString TAppHtmlDisplayUtils::GetHtmlForTags(TProjectDb* aPrjDb, TSQLFileMeta* aMeta, bool /*aForDarkBackground*/,
                                             bool aKeepInOneLine)
{
    if (!aPrjDb || !aMeta || aMeta->TagIdList.isEmpty())
        return QString();
    // The metadata holds the ids as strings, while the database wants them in its own list type;
    // they are added in their stored order.
    TInt64StringList ids;
    for (const QString& id : aMeta->TagIdList)
        ids.Add(id);
    // The database escapes each tag name as it fills the template.
    const QString html = aPrjDb->WrapCahcedTagNamesAsHtml(ids, kTagChipTemplate);
    return aKeepInOneLine ? wrapLine(html) : html;
}

QString TAppHtmlDisplayUtils::GetHtmlForAllMetadataColumn(TAppContext* aAppCtx, TWorkSpaceContext*,
                                                          const QString& aPrjFolder, TSQLFileMeta* aMeta,
                                                          TFileSysObjEx* aFso, bool)
{
    // The context and the flag play no part here; the column depends on the project database, the
    // metadata and the file object.
    return BuildAllMetadataColumn(ProjectDbOf(aAppCtx, aPrjFolder), aMeta, aFso);
}

QString TAppHtmlDisplayUtils::BuildAllMetadataColumn(TProjectDb* aPrjDb, TSQLFileMeta* aMeta, TFileSysObjEx* aFso)
{
    // Unlike the name column, this one needs just the database. Missing metadata or a missing file
    // object leaves out the parts that depend on them, and the line wrapper is still written.
    if (!aPrjDb)
        return QString();
    const QString html = GetHtmlForStatusIcon(aPrjDb, aMeta, false) + GetHtmlForLabelIcon(aPrjDb, aMeta, false)
        + GetHtmlForTags(aPrjDb, aMeta, false, false) + GetSynopsisHtmlForMetadataColumn(aFso, aMeta)
        + GetNotesHtmlForMetadataColumn(aMeta);
    return wrapLine(html);
}

QString TAppHtmlDisplayUtils::BuildMetadataColumnFor(TProjectDb* aPrjDb, TSQLFileMeta* aMeta, TFileSysObjEx* aFso,
                                                     TDocPropType aTextSource)
{
    // The text source picks what follows the chips: the synopsis source gives the full column,
    // notes included; the notes source gives chips and notes; any other source gives the chips
    // alone.
    if (aTextSource == TDocPropType::dptSynopsis)
        return BuildAllMetadataColumn(aPrjDb, aMeta, aFso);
    if (!aPrjDb)
        return QString();
    QString html = GetHtmlForStatusIcon(aPrjDb, aMeta, false) + GetHtmlForLabelIcon(aPrjDb, aMeta, false)
        + GetHtmlForTags(aPrjDb, aMeta, false, false);
    if (aTextSource == TDocPropType::dptNotes)
        html += GetNotesHtmlForMetadataColumn(aMeta);
    return wrapLine(html);
}

QString TAppHtmlDisplayUtils::GetSynopsisHtmlForMetadataColumn(TFileSysObjEx* aFso, TSQLFileMeta* aMeta)
{
    // The page description has precedence. The descriptive text of a special file object fills in
    // when the description is empty or there is no metadata at all.
    QString text = aMeta ? aMeta->PageDescription : QString();
    if (text.isEmpty() && aFso)
        text = aFso->GetSpecialSysObjDescriptiveSynopsis();
    if (text.isEmpty())
        return QString();
    return fill(kColumnSynopsisTemplate, {esc(text)});
}

QString TAppHtmlDisplayUtils::GetNotesHtmlForMetadataColumn(TSQLFileMeta* aMeta)
{
    if (!aMeta || aMeta->Notes.isEmpty())
        return QString();
    // Heading and text are both escaped, since a translated word may hold special characters just
    // as a note may. The two "%" take them in this order.
    return fill(kNotesTemplate, {esc(QzAppHooks::Tr("lngNotes", "Notes")), esc(aMeta->Notes)});
}

QString TAppHtmlDisplayUtils::GetHtmlForCardSynopsis(TSQLFileMeta* aMeta, TFileSysObjEx*, TDocPropType aProp)
{
    // Notes are used for the notes property and the page description for any other. Without
    // metadata the text stays empty, but the card still gets its paragraph.
    QString text;
    if (aMeta)
        text = aProp == TDocPropType::dptNotes ? aMeta->Notes : aMeta->PageDescription;
    return QzStrUtils::ReplaceAllIgnoreCase(kCardTextTemplate, QStringLiteral("{{synopsis}}"),
                                            TQzHtmlUtils::EscapeHtmlTags(text));
}

QString TAppHtmlDisplayUtils::GetHtmlForWordCount(TSQLFileMeta* aMeta)
{
    // A count of zero or less is treated as unknown and shows nothing, so "(0)" never appears; 250
    // shows as a grey "(250)".
    if (!aMeta || aMeta->WordCount <= 0)
        return QString();
    return TQzHtmlUtils::WrapAsGraySpan(fill(kCountTemplate, {QString::number(aMeta->WordCount)}));
}

QString TAppHtmlDisplayUtils::GetHtmlForPageCount(TSQLFileMeta* aMeta)
{
    // Same rule as for words: nothing is shown for zero or less.
    if (!aMeta || aMeta->PageCount <= 0)
        return QString();
    return TQzHtmlUtils::WrapAsGraySpan(fill(kCountTemplate, {QString::number(aMeta->PageCount)}));
}

// Works on text that is already in its final form: both strings are put out without escaping. For
// a plain name use HighlightPlainText, which escapes the pieces itself.
QString TAppHtmlDisplayUtils::HighlightMatchingText(const QString& aSearchStr, const QString& aOriginal)
{
    // Needed for the loop to end: an empty string is found at every position and would not move
    // the start forward.
    if (aSearchStr.isEmpty())
        return aOriginal;
    const QString span = kFilterMatchOpen + aSearchStr + QStringLiteral("</span>");
    QString out;
    int from = 0;
    for (;;) {
        const int at = aOriginal.indexOf(aSearchStr, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        out += QStringView(aOriginal).mid(from, at - from);
        out += span;
        // The search goes on behind the match, so matches never overlap: "aa" in "aaa" marks the
        // first two letters and leaves the last one.
        from = at + int(aSearchStr.size());
    }
    out += QStringView(aOriginal).mid(from);
    return out;
}

QString TAppHtmlDisplayUtils::HighlightPlainText(const QString& aSearchStr, const QString& aPlain)
{
    // An empty filter would keep the loop below at the same position for ever; the text is just
    // escaped instead.
    if (aSearchStr.isEmpty())
        return esc(aPlain);
    // Built once, as the same marked piece is inserted for each match.
    const QString span = kFilterMatchOpen + esc(aSearchStr) + QStringLiteral("</span>");
    QString out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = aPlain.indexOf(aSearchStr, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        // Positions belong to the plain text, and escaping happens as pieces are copied out. With
        // filter "b" and text "a&b" the match is at 2, the piece before it becomes "a&amp;", and
        // the marked "b" follows.
        out += esc(aPlain.mid(from, at - from));
        out += span;
        // Advances by the plain length of the filter, not the escaped one: a filter "&" moves one
        // place although five characters were written for it.
        from = at + aSearchStr.size();
    }
    // The rest behind the last match, or the whole text when nothing matched.
    out += esc(aPlain.mid(from));
    return out;
}

QString TAppHtmlDisplayUtils::GetHtmlForChildCount(TFileSysObjEx* aNode)
{
    // A missing node counts as having no children, and then nothing is added to the name.
    const int n = aNode ? aNode->GetChildrenCount(false) : 0;
    if (n <= 0)
        return QString();
    return fill(kChildCountTemplate, {QString::number(n)});
}

QString TAppHtmlDisplayUtils::ForQtRichText(const QString& aHtml)
{
    // Looking for the end of the tag finds the opening and the closing form with one search.
    const bool strike = aHtml.contains(QLatin1String("strike>"));
    const QLatin1String chips("</span><span class=\"tag\">");
    // A title paragraph is an inline block for the cell; Qt's renderer knows only blocks, so what
    // follows the title on its line (a child count, icons) would wrap below it, out of the row.
    const QLatin1String titleOpen("<p class=\"title\">");
    // The first title paragraph is the one handled; a cell built here has at most one.
    const int title = aHtml.indexOf(titleOpen);
    const int titleEnd = title < 0 ? -1 : aHtml.indexOf(QLatin1String("</p>"), title);
    // True when something stands between the title's closing tag, 4 characters long, and the
    // closing wrapper. If the title is the last thing on the line, both positions are equal and
    // the paragraph can stay as it is.
    const bool inlineAfterTitle =
        titleEnd >= 0 && aHtml.endsWith(kLineWrapperClose) && titleEnd + 4 < aHtml.size() - kLineWrapperClose.size();
    // HTML that needs none of the three changes is returned as it came.
    if (!strike && !aHtml.contains(chips) && !inlineAfterTitle)
        return aHtml;
    QString out = aHtml;
    if (inlineAfterTitle) {
        // The paragraph closes at the end of the line instead: the same line, the title's own style kept.
        out.chop(kLineWrapperClose.size());
        // The position was found in the unchanged text and is still valid, because so far
        // characters were cut from the end alone. A title "A" followed by " (3)" changes from
        // A</p> (3)</div> to A (3)</p></div>.
        out.remove(titleEnd, 4);
        out += QLatin1String("</p>") + kLineWrapperClose;
    }
    // Matches the tags without attributes, just as BuildFileNameColumn writes them.
    out.replace(QLatin1String("<strike>"), QLatin1String("<s>"));
    out.replace(QLatin1String("</strike>"), QLatin1String("</s>"));
    // Qt's renderer drops a span's margins: chips side by side would run into one word.
    out.replace(chips, QLatin1String("</span>&nbsp;<span class=\"tag\">"));
    return out;
}
