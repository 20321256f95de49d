/*
 * Turns the path of a source into the name, path and relative URL of its page, judges whether a
 * generated page is stale, and builds a table of contents from headings. The basic rules work on
 * plain strings and times; the overloads with a publish context first fetch the home page, the
 * user's page name or the history row, then hand over to them. A page path is made in two steps,
 * name first and folder second, and links and searches take the same steps, so changing either
 * moves files and links together. Building the table of contents also writes ids into the page's
 * tree.
 */
#include "publish/website/WebsiteGenUtilsU.h"

#include "data/publish/PageFileNameRules.h"
#include "data/MetadataDbMgr.h"
#include "data/QzDataHooks.h"
#include "data/project/ProjectDb.h"
#include "data/project/FolderMgr.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/AppBaseException.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzFileUtils.h"
#include "publish/framework/PublishContext.h"
#include "publish/framework/PublishHistoryDb.h"
#include "publish/framework/PublishOutputFolder.h"
#include "publish/website/QzHtmlParserExUtilsU.h"
#include "publish/website/TemplateDataClassesU.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <libxml/tree.h>

namespace {

// Lowers A to Z only, by adding 32 to the code, so "É" keeps its case. The result does not depend
// on the locale, which keeps page names the same on each machine.
QString AsciiLower(const QString& s)
{
    QString r = s;
    for (QChar& c : r)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return r;
}

QString FileNameOf(const QString& path)
{
    const QString p = QzFileUtils::RemoveTrailingPathDelimiters(path);
    const qsizetype i = p.lastIndexOf(u'/');
    return i < 0 ? p : p.mid(i + 1);
}

// Trailing delimiters go first, so a folder written with a closing "/" still gives its parent.
// "/a" gives "/" rather than an empty string, and a bare name without "/" gives a null string.
QString FolderOf(const QString& path)
{
    const QString p = QzFileUtils::RemoveTrailingPathDelimiters(path);
    const qsizetype i = p.lastIndexOf(u'/');
    if (i < 0)
        return QString();
    return i == 0 ? QStringLiteral("/") : p.left(i);
}

/// The part of `path` after `root` + "/", compared without case (the site's own rule) and only at a
/// separator boundary; a null string when the path does not lie below the root.
QString TailBelow(const QString& root, const QString& path)
{
    // With root "/site", "/site/Part One" gives "Part One", while "/site2/a" gives null because
    // the character after the root is "2". The length test keeps at() in range and also turns away
    // the root itself, so a non-null tail has at least one character and callers can rely on
    // isNull().
    const QString r = QzFileUtils::RemoveTrailingPathDelimiters(root);
    if (r.isEmpty() || path.size() <= r.size() + 1)
        return QString();
    if (!path.startsWith(r, Qt::CaseInsensitive) || path.at(r.size()) != u'/')
        return QString();
    return path.mid(r.size() + 1);
}

/// The document's cached metadata row (loaded on a miss, never created); nullptr when it has none.
std::shared_ptr<const TSQLFileMeta> CachedMeta(const TPublishContext& ctx, const QString& projectRoot,
                                               const QString& path)
{
    // Without a metadata manager the answer is the same as for a document that has no row, so
    // callers need only one null test.
    return ctx.MetadataDbMgr ? ctx.MetadataDbMgr->GetCachedFileMetadata(projectRoot, path, true, false, false)
                             : nullptr;
}

/// One level of a folder as the publishing walks see it: documents of the main type (a folder's
/// default document included) and sub-folders; hidden, temporary and internal entries and symbolic
/// links left out; in name order.
QFileInfoList LoadFolderEntries(const QString& folder, const QString& mainDocExt)
{
    QDir dir(folder);
    const QFileInfoList all = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                                QDir::Name | QDir::IgnoreCase);
    QFileInfoList result;
    for (const QFileInfo& fi : all) {
        if (fi.isSymLink())
            continue;
        // The extension filter applies to files only, so sub-folders stay in the list for
        // recursive walks. An empty extension lets every file through.
        if (fi.isDir() || mainDocExt.isEmpty() || fi.fileName().endsWith(mainDocExt, Qt::CaseInsensitive)) {
            if (TFolderMgr::IsTempOrInternalFileSysObj(fi.fileName()))
                continue;
            result << fi;
        }
    }
    return result;
}

QString NodeText(xmlNode* node)
{
    // libxml2 returns a newly allocated copy holding the text of the node and its descendants, so
    // it has to be freed here after the conversion to QString.
    xmlChar* content = xmlNodeGetContent(node);
    const QString text = content ? QString::fromUtf8(reinterpret_cast<const char*>(content)) : QString();
    xmlFree(content);
    return text;
}

QString AttrValue(xmlNode* node, const char* name)
{
    // A missing attribute gives a null string and an empty one an empty string; WalkToc tests with
    // isEmpty(), so it treats both as having no id.
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    const QString text = v ? QString::fromUtf8(reinterpret_cast<const char*>(v)) : QString();
    xmlFree(v);
    return text;
}

/// Trims the characters up to and including the blank, as the caption test wants.
QString TrimControl(const QString& s)
{
    // Only codes up to 32 are trimmed. A non-breaking space (code 160) therefore counts as text,
    // and a heading holding just that still gets a menu item.
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

QString HtmlEscape(const QString& s)
{
    return s.toHtmlEscaped();
}

/// One level of the table of contents; answers the index of the first heading it did not take.
size_t WalkToc(const std::vector<xmlNode*>& hs, size_t i, int& pos, TMenuItemTmplDataList& list)
{
    using QzHtmlParserExUtilsU::GetHeadingLevel;
    while (i < hs.size()) {
        xmlNode* h = hs[i];
        const QString text = NodeText(h);
        // A heading without visible text gets no item and no id, but it still moves the position
        // on, so the numbers in later generated ids depend on it.
        if (TrimControl(text).isEmpty()) {
            ++pos;
            ++i;
            continue;
        }
        QString id = AttrValue(h, "id");
        if (id.isEmpty()) {
            // A first heading "Set up" without an id gets "TOC0_Setup". The position is passed by
            // reference through the recursion, so two headings with the same text still get
            // different generated ids.
            QString compact = text;
            compact.remove(u' ').remove(u'\r').remove(u'\n').remove(QChar(8));
            id = QStringLiteral("TOC") + QString::number(pos) + u'_'
                + TWebsiteGenUtils::DecodePercentEscapesLeniently(compact);
            // The id goes into the tree itself, because the menu link needs an anchor to land on;
            // the page must be written out after this step. The temporary UTF-8 buffer lives until
            // the call ends, and libxml2 keeps its own copy.
            xmlSetProp(h, reinterpret_cast<const xmlChar*>("id"),
                       reinterpret_cast<const xmlChar*>(id.toUtf8().constData()));
        }
        TMenuItemTmplData* item = list.Add(HtmlEscape(text));
        // The link is escaped as HTML text, while the attribute above takes the raw id, since
        // libxml2 escapes attribute values when it writes the tree.
        item->SetMenuLink(u'#' + HtmlEscape(id));
        ++pos;
        ++i;
        if (i >= hs.size())
            break;
        const int level = GetHeadingLevel(h);
        const int next = GetHeadingLevel(hs[i]);
        if (next > level)
            i = WalkToc(hs, i, pos, item->SubMenuItems()); // the parent goes on with where it stopped
        else if (next < level)
            return i;
    }
    return i;
}

} // namespace

const QString& TWebsiteGenUtils::GetUnsafeHtmlFileNameChars()
{
    return PageFileNameRules::UnsafeChars();
}

QString TWebsiteGenUtils::RemoveUnsafeCharsFromHtmlFileName(const QString& aFileName)
{
    // Builds a new string because characters can disappear: "A B/C" becomes "a-bc". The separators
    // and the blank are tested before the general replacement rule, so their own treatment holds
    // even where that rule would match them too.
    QString r;
    r.reserve(aFileName.size());
    for (const QChar c : aFileName) {
        // Separators and "?" would move the page out of its folder or cut its URL: they go.
        if (c == u'/' || c == u'\\' || c == u'?')
            continue;
        if (c == u' ')
            r += u'-';
        else if (PageFileNameRules::IsReplacedInPageName(c))
            r += u'_';
        else
            r += c;
    }
    return AsciiLower(r);
}

QString TWebsiteGenUtils::ChangeFileExt(const QString& aFileName, const QString& aExt)
{
    // The last dot counts only when it comes after the last separator. "a.b.docx" with ".html"
    // gives "a.b.html", but in "v1.2/readme" the dot at 2 lies before the slash at 4, so the
    // extension is appended: "v1.2/readme.html".
    const qsizetype dot = aFileName.lastIndexOf(u'.');
    const qsizetype slash = std::max(aFileName.lastIndexOf(u'/'), aFileName.lastIndexOf(u'\\'));
    if (dot < 0 || dot < slash)
        return aFileName + aExt;
    return aFileName.left(dot) + aExt;
}

QString TWebsiteGenUtils::CalcPageFileName(const QString& aSourcePath, const QString& aSiteRoot, bool aIsFolder,
                                           const QString& aHomePageFile, const QString& aFolderDefaultDocName)
{
    // With site root "/s" and home page "Welcome.docx", "/s/Welcome.docx" becomes "index.html" but
    // "/s/a/Welcome.docx" becomes "welcome.html". The folder default document becomes "index.html"
    // at whatever depth it lies. A folder skips the extension step, so a dot in its name does not
    // cut it short.
    QString name = FileNameOf(aSourcePath);
    if (!aIsFolder) {
        const bool isRootDoc =
            QString::compare(QzFileUtils::RemoveTrailingPathDelimiters(FolderOf(aSourcePath)),
                             QzFileUtils::RemoveTrailingPathDelimiters(aSiteRoot), Qt::CaseInsensitive)
            == 0;
        if (isRootDoc && !aHomePageFile.isEmpty() && QString::compare(name, aHomePageFile, Qt::CaseInsensitive) == 0)
            name = QStringLiteral("index.html");
        else if (!aFolderDefaultDocName.isEmpty()
                 && QString::compare(name, aFolderDefaultDocName, Qt::CaseInsensitive) == 0)
            name = QStringLiteral("index.html");
        name = ChangeFileExt(name, QStringLiteral(".html"));
    }
    // The safe-name rule runs last, so it covers the extension and folder names as well.
    return RemoveUnsafeCharsFromHtmlFileName(name);
}

bool TWebsiteGenUtils::IsUsableUserPageFileName(const QString& aUserPageFileName)
{
    const QString trimmed = aUserPageFileName.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(QStringLiteral("..")))
        return false;
    const QString safe = ChangeFileExt(RemoveUnsafeCharsFromHtmlFileName(trimmed), QStringLiteral(".html"));
    return safe != QStringLiteral(".html");
}

QString TWebsiteGenUtils::ChooseUserPageFileName(const QString& aUserPageFileName)
{
    if (!IsUsableUserPageFileName(aUserPageFileName))
        return QString();
    return ChangeFileExt(RemoveUnsafeCharsFromHtmlFileName(aUserPageFileName), QStringLiteral(".html"));
}

QString TWebsiteGenUtils::WebalizeFolderName(const QString& aName)
{
    // Characters are exchanged one for one and "/" is kept, so a tail of several levels can be
    // passed in whole: "Part Two/Draft" becomes "part-two/draft".
    QString r = AsciiLower(aName);
    for (QChar& c : r) {
        if (c == u' ')
            c = u'-';
        else if (PageFileNameRules::IsControlChar(c))
            c = u'_'; // a browser drops it from a link, and the upload refuses such a folder
    }
    return r;
}

QString TWebsiteGenUtils::WebalizeSubPath(const QString& aRoot, const QString& aPath)
{
    // The root is joined back as the caller wrote it; only the tail is lowered, because the root
    // names a real folder whose spelling must not change.
    const QString tail = TailBelow(aRoot, aPath);
    if (tail.isNull())
        return aPath;
    return QzFileUtils::JoinPath(aRoot, WebalizeFolderName(tail));
}

QString TWebsiteGenUtils::RemoveLeadingRootFolder(const QString& aRoot, const QString& aPath)
{
    const QString tail = TailBelow(aRoot, aPath);
    return tail.isNull() ? aPath : tail;
}

QString TWebsiteGenUtils::CalcTargetHtmlFileFullPath(const QString& aSiteRoot, const QString& aSourcePath,
                                                     const QString& aOutputRoot, const QString& aPageFileName)
{
    const QString folder = FolderOf(aSourcePath);
    const QString root = QzFileUtils::RemoveTrailingPathDelimiters(aSiteRoot);
    QString outFolder;
    // A source directly in the site root needs its own branch: TailBelow gives null for the root
    // itself, which the other branch would take for a folder outside the site.
    if (QString::compare(folder, root, Qt::CaseInsensitive) == 0) {
        outFolder = QzFileUtils::RemoveTrailingPathDelimiters(aOutputRoot);
    } else {
        // With site root "/s" and output root "/out", page "a.html" of "/s/Part Two/A.docx" goes
        // to "/out/part-two/a.html".
        const QString tail = TailBelow(root, folder);
        // Outside the site root the source keeps its own folder.
        outFolder = tail.isNull() ? folder : QzFileUtils::JoinPath(aOutputRoot, WebalizeFolderName(tail));
    }
    return QzFileUtils::JoinPath(outFolder, aPageFileName);
}

QString TWebsiteGenUtils::MakeRelativeUrl(const QString& aTargetFile, const QString& aBaseFolder)
{
    return QzFileUtils::MakeRelativePath(aTargetFile, aBaseFolder, true, true);
}

QString TWebsiteGenUtils::ConvertToSiteRootRelativeUrl(const QString& aProjectRoot, const QString& aPathOrUrl)
{
    // The absolute path inside the project is handled first, because the next test lets paths with
    // a leading "/" fall through unchanged.
    if (QDir::isAbsolutePath(aPathOrUrl) && IsPathInsideFolder(aPathOrUrl, aProjectRoot)) {
        QString rel = MakeRelativeUrl(aPathOrUrl, aProjectRoot);
        return rel;
    }
    if (!aPathOrUrl.contains(QStringLiteral("://")) && !aPathOrUrl.startsWith(u'/')) {
        QString rel = aPathOrUrl;
        return QzFileUtils::NormalizePathDelimiters(rel);
    }
    return aPathOrUrl;
}

bool TWebsiteGenUtils::IsSiteRootIndexPage(const QString& aSourcePath, const QString& aSiteRoot,
                                           const QString& aPageFileName)
{
    // The name alone does not decide it, since a default document in a sub-folder also yields
    // "index.html"; the source must lie directly in the site root too.
    return QString::compare(aPageFileName, QStringLiteral("index.html"), Qt::CaseInsensitive) == 0
        && QString::compare(QzFileUtils::RemoveTrailingPathDelimiters(FolderOf(aSourcePath)),
                            QzFileUtils::RemoveTrailingPathDelimiters(aSiteRoot), Qt::CaseInsensitive)
        == 0;
}

bool TWebsiteGenUtils::IsPageOutOfDate(bool aPageFileExists, const TPageGenRecordFacts* aRecord, bool aSourceExists,
                                       const QDateTime& aSourceModTimeUtc, const QDateTime& aMetadataModTimeUtc,
                                       const QDateTime& aSiteDataModTimeUtc)
{
    // The order of these tests matters: a missing page is stale even without a record, and an
    // existing page without a record is left alone even when its source is missing.
    if (!aPageFileExists)
        return true;
    if (!aRecord)
        return false; // a page the history does not know is left alone
    if (!aSourceExists)
        return true;
    // The extra second absorbs small differences between clocks and file times. For a page
    // generated at 10:00:00.000, a change at 10:00:01.000 still counts as up to date and one at
    // 10:00:01.001 does not.
    const QDateTime limit = aRecord->LastGenTimeUtc.isValid() ? aRecord->LastGenTimeUtc.addMSecs(1000) : QDateTime();
    // An unknown change time never makes a page stale. An unknown generation time does the
    // opposite: any known change time then counts as later.
    const auto later = [&](const QDateTime& t) {
        if (!t.isValid())
            return false;
        return !limit.isValid() || t > limit;
    };
    return later(aSourceModTimeUtc) || later(aMetadataModTimeUtc) || later(aSiteDataModTimeUtc);
}

QString TWebsiteGenUtils::CalcPageFileNameFromDocFileName(const QString& aProjectRoot, const QString& aSourcePath,
                                                          const QString& aSiteRoot, bool aIsFolder,
                                                          const TPublishContext& aCtx)
{
    QString home;
    if (aCtx.ProjectDbMgr) {
        // The lock covers the lookup and the copy of the home page name, and is released before
        // the name is calculated. Without a manager or project data the name stays empty, so only
        // the folder default document can become "index.html".
        std::lock_guard lock(aCtx.ProjectDbMgr->Locker());
        if (const auto data = aCtx.ProjectDbMgr->GetCachedProjectData(aProjectRoot, false))
            home = data->HomePageFile;
    }
    return CalcPageFileName(aSourcePath, aSiteRoot, aIsFolder, home, QzDataHooks::FolderDefaultDocName());
}

QString TWebsiteGenUtils::GetUserSetOrCalcTargetPageFileName(const QString& aProjectRoot, const QString& aSiteRoot,
                                                             const QString& aSourcePath, bool aIsFolder,
                                                             const TPublishContext& aCtx)
{
    // Page paths, links and the home page test all take their name from here, so a name set by the
    // user reaches them alike. A name that cannot be used falls back to the calculated one instead
    // of failing.
    const std::shared_ptr<const TSQLFileMeta> meta = CachedMeta(aCtx, aProjectRoot, aSourcePath);
    if (meta && !meta->PageFileName.isEmpty()) {
        const QString chosen = ChooseUserPageFileName(meta->PageFileName);
        if (!chosen.isEmpty())
            return chosen;
    }
    return CalcPageFileNameFromDocFileName(aProjectRoot, aSourcePath, aSiteRoot, aIsFolder, aCtx);
}

QString TWebsiteGenUtils::CalcTargetHtmlFileFullPath(const QString& aProjectRoot, const QString& aSiteRoot,
                                                     const QString& aSourcePath, bool aIsFolder,
                                                     const QString& aOutputRoot, const TPublishContext& aCtx)
{
    const QString page = GetUserSetOrCalcTargetPageFileName(aProjectRoot, aSiteRoot, aSourcePath, aIsFolder, aCtx);
    return CalcTargetHtmlFileFullPath(aSiteRoot, aSourcePath, aOutputRoot, page);
}

QString TWebsiteGenUtils::ConvertSourceFilePathToTargetRelativeUrl(const QString& aSiteRoot, const QString& aSourcePath,
                                                                   bool aIsFolder, const QString& aProjectRoot,
                                                                   const QString& aOutputRoot,
                                                                   const QString& aBaseFolder,
                                                                   const TPublishContext& aCtx)
{
    // Works out the full output path first and then expresses it from the base folder, so the link
    // follows the page's real place: "/out/part-two/x.html" seen from "/out/part-one" gives
    // "../part-two/x.html".
    const QString page = CalcTargetHtmlFileFullPath(aProjectRoot, aSiteRoot, aSourcePath, aIsFolder, aOutputRoot, aCtx);
    return QzFileUtils::NormalizePathDelimiters(MakeRelativeUrl(page, aBaseFolder));
}

bool TWebsiteGenUtils::SourceFileWillBecomeSiteRootIndexHtmlFile(const QString& aProjectRoot, const QString& aSiteRoot,
                                                                 const QString& aSourcePath,
                                                                 const TPublishContext& aCtx)
{
    // The user's page name counts here, so a document in the site root whose metadata names it
    // "index" is the home page whatever its file is called.
    const QString page = GetUserSetOrCalcTargetPageFileName(aProjectRoot, aSiteRoot, aSourcePath, false, aCtx);
    return IsSiteRootIndexPage(aSourcePath, aSiteRoot, page);
}

bool TWebsiteGenUtils::WillProjectGenerateDefaultHtmlFile(const QString& aProjectRoot, const QString& aSiteRoot,
                                                          const TPublishContext& aCtx)
{
    // Looks at one level only, because a document in a sub-folder cannot produce the root's index
    // page; the first match ends the search.
    for (const QFileInfo& fi : LoadFolderEntries(aSiteRoot, QzDataHooks::MainDocFileExt())) {
        if (fi.isDir())
            continue;
        if (SourceFileWillBecomeSiteRootIndexHtmlFile(aProjectRoot, aSiteRoot, fi.absoluteFilePath(), aCtx))
            return true;
    }
    return false;
}

bool TWebsiteGenUtils::IsHtmlFileOutOfDated(const QString& aProjectRoot, const QString& aPagePath,
                                            TPublishHistoryDb& aDb, const TPublishContext& aCtx)
{
    // Gathers the facts in order of need and leaves as soon as the rule can decide, so metadata
    // and site data are read only for a page that exists, has a record and still has its source.
    const bool pageExists = QFileInfo(aPagePath).isFile();
    if (!pageExists)
        return true;
    TSQLHtmlFileGenHist row;
    if (!aDb.LoadHtmlFileGenHist(aPagePath, row, QString(), false))
        return IsPageOutOfDate(true, nullptr, false, {}, {}, {});
    const TPageGenRecordFacts facts{row.SourceFilePath, row.SourceProjectFolder, row.LastGenTimeUtc};
    // A record with an empty source path is treated like one whose source has gone, which makes
    // the page out of date.
    const bool sourceExists = !row.SourceFilePath.isEmpty() && QFileInfo::exists(row.SourceFilePath);
    if (!sourceExists)
        return IsPageOutOfDate(true, &facts, false, {}, {}, {});
    // Metadata and site data are looked up under the project folder held in the record, the one
    // the page was generated from. A missing manager leaves the time invalid, and the rule then
    // ignores it.
    const QDateTime metaTime = aCtx.MetadataDbMgr
        ? aCtx.MetadataDbMgr->GetFileMetadataModTime_Utc(row.SourceProjectFolder, row.SourceFilePath)
        : QDateTime();
    const QDateTime siteTime = aCtx.ProjectDbMgr
        ? aCtx.ProjectDbMgr->ReadSiteGenRelatedDataLastModTimeUtc(row.SourceProjectFolder)
        : QDateTime();
    return IsPageOutOfDate(true, &facts, true, QzFileUtils::GetFileModificationTimeUtc(row.SourceFilePath), metaTime,
                           siteTime);
}

bool TWebsiteGenUtils::IsHtmlFileOutOfDated(const QString& aProjectRoot, const QString& aPagePath,
                                            TPublishHistoryDbMgr& aDbMgr, const TPublishContext& aCtx)
{
    // Without a project manager or a configured output folder there is no database to ask, and the
    // page is reported as out of date so that it gets generated.
    const QString output =
        aCtx.ProjectDbMgr ? aCtx.ProjectDbMgr->ReadProjectLocalWebsiteOutputFolder(aProjectRoot) : QString();
    TPublishHistoryDb* db = output.isEmpty() ? nullptr : aDbMgr.FindDb(output);
    if (!db)
        return true;
    return IsHtmlFileOutOfDated(aProjectRoot, aPagePath, *db, aCtx);
}

bool TWebsiteGenUtils::WillAnyFileSysObjGenerateThisHtmlNameOrSubfolder(
    const QString& aProjectRoot, const QString& aSiteRoot, const QString& aFolderToSearch, const QString& aOutputRoot,
    const QString& aPagePath, bool aRecursive, const TPublishContext& aCtx)
{
    // The listing is read once and used twice: the documents of this level are tested before any
    // sub-folder is entered. Symbolic links are left out of it, so the recursion cannot run in
    // circles through them.
    const QFileInfoList entries = LoadFolderEntries(aFolderToSearch, QzDataHooks::MainDocFileExt());
    for (const QFileInfo& fi : entries) {
        if (!fi.isFile())
            continue;
        const QString page =
            CalcTargetHtmlFileFullPath(aProjectRoot, aSiteRoot, fi.absoluteFilePath(), false, aOutputRoot, aCtx);
        // Full paths are compared, not just names, so an "index.html" generated for another folder
        // does not match.
        if (QString::compare(page, aPagePath, Qt::CaseInsensitive) == 0)
            return true;
    }
    if (aRecursive) {
        for (const QFileInfo& fi : entries) {
            if (fi.isDir()
                && WillAnyFileSysObjGenerateThisHtmlNameOrSubfolder(aProjectRoot, aSiteRoot, fi.absoluteFilePath(),
                                                                    aOutputRoot, aPagePath, true, aCtx))
                return true;
        }
    }
    return false;
}

bool TWebsiteGenUtils::ShouldGeneratePageTocMenu(const QString& aProjectRoot, const QString& aSourcePath,
                                                 const TPublishContext& aCtx)
{
    const std::shared_ptr<const TSQLFileMeta> meta = CachedMeta(aCtx, aProjectRoot, aSourcePath);
    // The table of contents is on by default; only a metadata row with GenerateToc off suppresses
    // it.
    return !meta || meta->GenerateToc;
}

void TWebsiteGenUtils::BuildTocMenuDataFromHeadings(_xmlNode* aRoot, TMenuItemTmplDataList& aMenuItems,
                                                    int aLowestLevel, int aHighestLevel)
{
    std::vector<xmlNode*> headings;
    QzHtmlParserExUtilsU::CollectHeadingElements(aRoot, headings, aLowestLevel, aHighestLevel);
    if (headings.empty())
        return;
    // Counting starts again at zero for each page, so unchanged headings get the same generated
    // ids on the next run and links to them keep working.
    int pos = 0;
    WalkToc(headings, 0, pos, aMenuItems);
}

QString TWebsiteGenUtils::DecodePercentEscapesLeniently(const QString& aText)
{
    if (!aText.contains(u'%'))
        return aText;
    // Gives the value of a hexadecimal digit, or -1 for any other character, which is how the loop
    // recognises an invalid escape.
    const auto hex = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    };
    // Escapes are bytes of UTF-8; runs of them are decoded together, everything else is kept.
    QString out;
    // "%C3%A9" collects the bytes 195 and 169 and decodes them together to "é"; decoded one at a
    // time, neither byte would be valid UTF-8.
    QByteArray bytes;
    const auto flush = [&] {
        if (!bytes.isEmpty()) {
            out += QString::fromUtf8(bytes);
            bytes.clear();
        }
    };
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const char16_t c = aText.at(i).unicode();
        // The bounds test comes first so that at() stays in range. In "100%" nothing follows the
        // sign, so it is kept as written.
        if (c == u'%' && i + 2 < aText.size() && hex(aText.at(i + 1).unicode()) >= 0
            && hex(aText.at(i + 2).unicode()) >= 0) {
            bytes.append(char(hex(aText.at(i + 1).unicode()) * 16 + hex(aText.at(i + 2).unicode())));
            i += 2;
            continue;
        }
        // Waiting bytes must come out before the ordinary character, or the text would change its
        // order.
        flush();
        out += QChar(c);
    }
    // Text that ends in an escape still has bytes waiting when the loop is over; without this call
    // they would be lost.
    flush();
    return out;
}

bool TWebsiteGenUtils::IsPathInsideFolder(const QString& aPath, const QString& aFolder)
{
    return QzFileUtils::IsPathInsideFolder(aPath, aFolder);
}

void TWebsiteGenUtils::CheckPathInsideOutputFolder(const QString& aPath, const QString& aOutputRoot)
{
    // Answers by exception rather than by a return value, so a caller must place it ahead of the
    // write or delete it guards.
    PublishOutputFolder::CheckPathInside(aPath, aOutputRoot);
}
