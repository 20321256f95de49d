#pragma once

// The rules that tie a source document of the project to the page generated from it: page file
// names, page paths in the output tree, relative URLs, the freshness test of a generated page and
// the table of contents of a page. The compiler, the preprocessor and the preview server all use
// these, so a URL computed anywhere matches the file the compiler writes.

#include <QDateTime>
#include <QString>

struct _xmlNode;
class TMenuItemTmplDataList;
class TPublishHistoryDb;
class TPublishHistoryDbMgr;
struct TPublishContext;

/// Facts about a generated page as its history record holds them.
struct TPageGenRecordFacts
{
    QString SourceFilePath;
    QString SourceProjectFolder;
    QDateTime LastGenTimeUtc;
};

class TWebsiteGenUtils
{
public:
    /// The 23 characters that may not appear in a page file name.
    static const QString& GetUnsafeHtmlFileNameChars();
    /// Blanks become "-", unsafe and control characters "_"; path separators ("/", "\") and "?" are dropped;
    /// ASCII letters are lowered. The extension is treated like the rest.
    static QString RemoveUnsafeCharsFromHtmlFileName(const QString& aFileName);
    /// The name with its extension (text after the last ".") replaced, or appended when it has none.
    static QString ChangeFileExt(const QString& aFileName, const QString& aExt);

    /// The page name computed from a source: the file name itself for a folder; for a document
    /// "index.html" when it is the home page file of a root document or a folder default document,
    /// else the name with ".html"; then made safe. `aHomePageFile` is the project's `HomePageFile`,
    /// `aFolderDefaultDocName` e.g. "Default.docx".
    static QString CalcPageFileName(const QString& aSourcePath, const QString& aSiteRoot, bool aIsFolder,
                                    const QString& aHomePageFile, const QString& aFolderDefaultDocName);
    /// True when a page name the user typed can be used: not empty after the safe-name rule and free
    /// of "..". The user's name is used as `ChooseUserPageFileName` gives it.
    static bool IsUsableUserPageFileName(const QString& aUserPageFileName);
    /// The user's page name through the safe-name rule with ".html"; empty when the name is not
    /// usable (the calculated name then stands).
    static QString ChooseUserPageFileName(const QString& aUserPageFileName);

    /// Lower-cased (ASCII only), each blank replaced by "-", each control character by "_".
    static QString WebalizeFolderName(const QString& aName);
    /// The part of `aPath` below `aRoot` webalized, the root kept as written; the path unchanged
    /// when it does not lie below the root.
    static QString WebalizeSubPath(const QString& aRoot, const QString& aPath);
    /// The path without the leading root folder and its "/"; unchanged when it does not start so.
    static QString RemoveLeadingRootFolder(const QString& aRoot, const QString& aPath);
    /// The full page path of a source with the given page name: its folder webalized below the site
    /// root, moved from the site root to the output root, + "/" + the page name. A source outside the
    /// site root keeps its own folder (and so lies outside the output root).
    static QString CalcTargetHtmlFileFullPath(const QString& aSiteRoot, const QString& aSourcePath,
                                              const QString& aOutputRoot, const QString& aPageFileName);

    /// The relative path from a base folder to a target file by the shell's rule, with "/": "./x" for
    /// a file in or below the base, "../" steps otherwise.
    static QString MakeRelativeUrl(const QString& aTargetFile, const QString& aBaseFolder);
    /// A path inside the project made relative to the project root with "/"; a relative path with
    /// "/" separators; anything else (a URL, a path elsewhere) unchanged.
    static QString ConvertToSiteRootRelativeUrl(const QString& aProjectRoot, const QString& aPathOrUrl);

    /// True when the page name is a default page name ("index.html", any letter case) and the source
    /// lies directly in the site root.
    static bool IsSiteRootIndexPage(const QString& aSourcePath, const QString& aSiteRoot, const QString& aPageFileName);

    // ---- the rules on a project: metadata and project facts come through the publish context ----

    /// The calculated page name of a source, with the open project's `HomePageFile`.
    static QString CalcPageFileNameFromDocFileName(const QString& aProjectRoot, const QString& aSourcePath,
                                                   const QString& aSiteRoot, bool aIsFolder,
                                                   const TPublishContext& aCtx);
    /// The page name the user set in the document's metadata (`PageFileName`, when usable), else the
    /// calculated one.
    static QString GetUserSetOrCalcTargetPageFileName(const QString& aProjectRoot, const QString& aSiteRoot,
                                                      const QString& aSourcePath, bool aIsFolder,
                                                      const TPublishContext& aCtx);
    /// The full path of the source's page under the output root.
    static QString CalcTargetHtmlFileFullPath(const QString& aProjectRoot, const QString& aSiteRoot,
                                              const QString& aSourcePath, bool aIsFolder, const QString& aOutputRoot,
                                              const TPublishContext& aCtx);
    /// The URL of the source's page relative to `aBaseFolder` ("./intro.html", "../part-two/x.html").
    static QString ConvertSourceFilePathToTargetRelativeUrl(const QString& aSiteRoot, const QString& aSourcePath,
                                                            bool aIsFolder, const QString& aProjectRoot,
                                                            const QString& aOutputRoot, const QString& aBaseFolder,
                                                            const TPublishContext& aCtx);
    /// True for the document that becomes the site's home page.
    static bool SourceFileWillBecomeSiteRootIndexHtmlFile(const QString& aProjectRoot, const QString& aSiteRoot,
                                                          const QString& aSourcePath, const TPublishContext& aCtx);
    /// True when some document directly in the site root becomes the home page.
    static bool WillProjectGenerateDefaultHtmlFile(const QString& aProjectRoot, const QString& aSiteRoot,
                                                   const TPublishContext& aCtx);
    /// Freshness of a generated page against the output folder's history database (see
    /// `IsPageOutOfDate`).
    static bool IsHtmlFileOutOfDated(const QString& aProjectRoot, const QString& aPagePath, TPublishHistoryDb& aDb,
                                     const TPublishContext& aCtx);
    /// The same with the database of the project's local website output folder; out of date when that
    /// folder has no history database.
    static bool IsHtmlFileOutOfDated(const QString& aProjectRoot, const QString& aPagePath,
                                     TPublishHistoryDbMgr& aDbMgr, const TPublishContext& aCtx);
    /// True when a document of `aFolderToSearch` (and, when recursive, of its sub-folders) produces
    /// exactly this page path (case ignored).
    static bool WillAnyFileSysObjGenerateThisHtmlNameOrSubfolder(const QString& aProjectRoot, const QString& aSiteRoot,
                                                                 const QString& aFolderToSearch,
                                                                 const QString& aOutputRoot, const QString& aPagePath,
                                                                 bool aRecursive, const TPublishContext& aCtx);
    /// The document's `GenerateToc`; true without metadata.
    static bool ShouldGeneratePageTocMenu(const QString& aProjectRoot, const QString& aSourcePath,
                                          const TPublishContext& aCtx);

    /// The freshness rule of a generated page, on facts already gathered: no page file → out of date;
    /// no history record → up to date; missing source → out of date; otherwise out of date when the
    /// source file, its metadata or the project's site data changed later than the recorded
    /// generation time + 1000 ms (strictly).
    static bool IsPageOutOfDate(bool aPageFileExists, const TPageGenRecordFacts* aRecord, bool aSourceExists,
                                const QDateTime& aSourceModTimeUtc, const QDateTime& aMetadataModTimeUtc,
                                const QDateTime& aSiteDataModTimeUtc);

    /// Fills `aMenuItems` with the page's table of contents from the headings of the wanted levels
    /// below `aRoot`: caption the heading's text (HTML-escaped), link "#" + its id; a heading without
    /// an id gets "TOC" + position + "_" + its text without blanks and line breaks, percent escapes
    /// decoded (an invalid escape stays as written). Empty headings are skipped but count. A deeper
    /// heading opens the previous item's sub-list; a shallower one closes it.
    static void BuildTocMenuDataFromHeadings(_xmlNode* aRoot, TMenuItemTmplDataList& aMenuItems, int aLowestLevel,
                                             int aHighestLevel);
    /// Percent escapes (bytes of UTF-8) decoded; a "%" not followed by two hexadecimal digits stays.
    static QString DecodePercentEscapesLeniently(const QString& aText);

    /// True when `aPath` is `aFolder` itself or lies below it (at a "/" boundary, after "." and ".."
    /// are resolved).
    static bool IsPathInsideFolder(const QString& aPath, const QString& aFolder);
    /// Raises `EAppBaseException` unless `aPath` lies strictly below `aOutputRoot`; every write or
    /// delete of generated output checks its path with it first.
    static void CheckPathInsideOutputFolder(const QString& aPath, const QString& aOutputRoot);
};
