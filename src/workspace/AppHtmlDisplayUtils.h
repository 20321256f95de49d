#pragma once

// The one builder of the HTML snippets that the outline, the corkboard cards, the group-by lists, the
// search results and the quick file switcher paint, and of the style sheet those snippets rely on. It
// lives with the workspace so that the project tab's own lists (the switcher) paint the same cells. Every text that comes from
// a name, a tag, a status, notes or a synopsis is escaped before it goes into the markup: Linux file
// names may hold "<", ">" and "&".

#include "data/DocPropTypes.h"

#include <QString>

class IQzUiThemeProvider;
class TAppContext;
class TFileSysObjEx;
class TProjectDb;
class TSQLFileMeta;
class TWorkSpaceContext;

class TAppHtmlDisplayUtils
{
public:
    /// The style sheet at `aDpi`; a scale of 0 or less counts as 1.0. Tag colours come from the
    /// application's theme (the kit's light theme without one).
    static QString GetCssStylesForHtmlPainting(int aDpi, TAppContext* aAppCtx, double aAppScopeUserCustomScale,
                                               double aModuleUserCustomScale);
    static QString GetCssStylesForHtmlPainting(int aDpi, const IQzUiThemeProvider* aTheme,
                                               double aAppScopeUserCustomScale, double aModuleUserCustomScale);
    /// Trunc(MulDiv(base, dpi, 130) x s1 x s2), MulDiv rounding; a base of 0 stands for 13.
    static int ScaledHtmlFontSize(int aBase, int aDpi, double aScale1, double aScale2);

    /// The name cell of a document or folder. `aIsHot` and `aForDarkBackground` do not change it.
    static QString GetHtmlForFileNameColumn(TAppContext* aAppCtx, TWorkSpaceContext* aWorkspaceCtx,
                                            const QString& aPrjFolder, const QString& aFilterStr, TSQLFileMeta* aMeta,
                                            TFileSysObjEx* aFso, bool aShowFileNameText, bool aShowTags,
                                            bool aShowIcons, bool aIsHot, bool aForDarkBackground,
                                            bool aShowChildCount);
    /// The same over what the cell needs, given directly: the project database (null: empty), the
    /// main document extension, and whether the object is open.
    static QString BuildFileNameColumn(TProjectDb* aPrjDb, const QString& aMainDocExt, bool aIsOpen,
                                       const QString& aFilterStr, TSQLFileMeta* aMeta, TFileSysObjEx* aFso,
                                       bool aShowFileNameText, bool aShowTags, bool aShowIcons, bool aShowChildCount);

    static QString GetHtmlForIcons(TProjectDb* aPrjDb, TSQLFileMeta* aMeta);
    static QString GetHtmlForStarIcon(TSQLFileMeta* aMeta);
    static QString GetHtmlForStatusIcon(TProjectDb* aPrjDb, TSQLFileMeta* aMeta, bool aKeepInOneLine);
    static QString GetHtmlForLabelIcon(TProjectDb* aPrjDb, TSQLFileMeta* aMeta, bool aKeepInOneLine);
    /// A chip with the icon of `aIconType` ("Status", "Label") at `aIconIdx`; `aTagName` is plain text.
    static QString GetHtmlFor_TagWithIcon(const QString& aTagName, const QString& aIconType, int aIconIdx,
                                          bool aForDarkBackground, bool aKeepInOneLine);
    static QString GetHtmlForTags(TProjectDb* aPrjDb, TSQLFileMeta* aMeta, bool aForDarkBackground,
                                  bool aKeepInOneLine);

    static QString GetHtmlForAllMetadataColumn(TAppContext* aAppCtx, TWorkSpaceContext* aWorkspaceCtx,
                                               const QString& aPrjFolder, TSQLFileMeta* aMeta, TFileSysObjEx* aFso,
                                               bool aForDarkBackground);
    static QString BuildAllMetadataColumn(TProjectDb* aPrjDb, TSQLFileMeta* aMeta, TFileSysObjEx* aFso);
    /// The metadata line as the outline's display options want it: the synopsis source gives the
    /// whole line (as above), notes give the chips and the notes, any other the chips alone.
    static QString BuildMetadataColumnFor(TProjectDb* aPrjDb, TSQLFileMeta* aMeta, TFileSysObjEx* aFso,
                                          TDocPropType aTextSource);
    static QString GetSynopsisHtmlForMetadataColumn(TFileSysObjEx* aFso, TSQLFileMeta* aMeta);
    static QString GetNotesHtmlForMetadataColumn(TSQLFileMeta* aMeta);

    /// A card's text: the notes for dptNotes, else the synopsis.
    static QString GetHtmlForCardSynopsis(TSQLFileMeta* aMeta, TFileSysObjEx* aFso, TDocPropType aProp);
    static QString GetHtmlForWordCount(TSQLFileMeta* aMeta);
    static QString GetHtmlForPageCount(TSQLFileMeta* aMeta);

    /// Marks every case-insensitive occurrence of the search text in red. Both texts are HTML (the
    /// caller escapes them); the span carries the search text as passed.
    static QString HighlightMatchingText(const QString& aSearchStr, const QString& aOriginal);
    /// The same over plain text: the pieces between the matches and the search text are escaped
    /// one by one, so neither the escaping's entities nor the marks can be matched.
    static QString HighlightPlainText(const QString& aSearchStr, const QString& aPlain);
    /// " (n)" in silver for a node with children, else empty.
    static QString GetHtmlForChildCount(TFileSysObjEx* aNode);

    /// The project database of a project folder when it is open, else null.
    static TProjectDb* ProjectDbOf(TAppContext* aAppCtx, const QString& aPrjFolder);

    /// What the painter is given: Qt's rich text knows "<s>", not "<strike>", and gives inline
    /// chips no margin, so a space goes between two chips.
    static QString ForQtRichText(const QString& aHtml);
};
