/*
 * Turns a project's folder of documents into a website. CompileProject builds the main menu, loads
 * the theme, copies its assets and fills the site data; CompileFolder then walks the source tree,
 * makes pages, copies other files and removes output whose source is excluded or gone. ProcessFile
 * guards GenerateHtmlFile, which fills the page data, lets the host convert the document and
 * renders the theme's template. The pages share one root data object, one template context and the
 * caches of a run, so they are made one after another. The publish history tells which pages are
 * current and which output may be deleted.
 */
#include "publish/website/SempareTemplateSiteCompilerImplU.h"

#include "foundation/QzFileUtils.h"
#include "data/MetadataDb.h"
#include "data/QzDataHooks.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/FolderMgr.h"
#include "data/project/ProjectDb.h"
#include "data/publish/SQLPublishProcess.h"
#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzThreadPool.h"
#include "foundation/QzThreadUtilsU.h"
#include "foundation/QzUtils.h"
#include "publish/template/TemplateBuiltins.h"
#include "publish/template/TemplateContext.h"
#include "publish/template/TemplateEngine.h"
#include "publish/website/TemplateDataClassesU.h"
#include "publish/website/TmplFunctions.h"
#include "publish/website/WebsiteGenUtilsU.h"
#include "publish/website/WebsiteThemeMgrU.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QStandardPaths>

using AppCommonTypes::FormatCount;
using AppCommonTypes::FormatPct;
using QzAppHooks::TranslateText;

Q_LOGGING_CATEGORY(lcSiteCompiler, "quire.publish.website")

namespace {

// An empty `what` must not reach QString::replace, which finds an empty string at every position
// and would insert `by` between the characters. Callers pass root folders here, so a root that
// isn't set leaves the path as it is.
QString ReplaceCaseless(QString text, const QString& what, const QString& by)
{
    return what.isEmpty() ? text : text.replace(what, by, Qt::CaseInsensitive);
}

/// A template file's text: a byte-order mark decides, else UTF-8; a missing file is empty.
QString ReadTemplateText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray b = f.readAll();
    // The mark is cut off before decoding, two bytes for UTF-16 and three for UTF-8, so that it
    // can't end up as an invisible character at the start of a rendered page. The bytes FF FE 41
    // 00, for example, give "A".
    if (b.startsWith("\xFF\xFE") || b.startsWith("\xFE\xFF")) {
        QStringDecoder dec(b.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return dec(b.mid(2));
    }
    return QString::fromUtf8(b.startsWith("\xEF\xBB\xBF") ? b.mid(3) : b);
}

/// The error text that goes into a published page: the document's name only. Paths, classes and
/// stack traces go to the log, which stays on this machine.
QString NeutralErrorPage(const QString& aSourcePath)
{
    // The name is escaped because a file name may hold characters such as "&" that mean something
    // in HTML.
    return QStringLiteral("<p><b>Error happened</b>: this page could not be generated from ")
        + TemplateBuiltins::HtmlEscape(QFileInfo(aSourcePath).fileName())
        + QStringLiteral(". The publish log on the author's computer has the details.</p>");
}

} // namespace

// ---- the default host ----------------------------------------------------------------------------

QString TWebsiteCompilerHost::GetGlobalThemesRootFolder()
{
    // A folder set in FThemesRoot goes before the one in the local application data.
    if (!FThemesRoot.isEmpty())
        return FThemesRoot;
    return QzFileUtils::GetLocalAppDataFolder() + QStringLiteral("/Themes");
}

QString TWebsiteCompilerHost::GetHomepageUrlWithSource(const QString& aSource)
{
    return QStringLiteral("https://quirewright.org/?utm_source=") + aSource;
}

bool TWebsiteCompilerHost::SupportsHtmlOutput(const QString& aExt)
{
    // The extension must come with its dot, as GenerateHtmlFile and SupportsPageOutput build it;
    // "docx" alone would not match.
    return aExt.compare(QStringLiteral(".docx"), Qt::CaseInsensitive) == 0
        || aExt.compare(QStringLiteral(".doc"), Qt::CaseInsensitive) == 0;
}

bool TWebsiteCompilerHost::GetHtmlOutput(const TWordDocHtmlPreprocessor::TArgs& aArgs)
{
    return FPreprocessor.PreprocessFileForHtmlOutput(aArgs);
}

// ---- the compiler --------------------------------------------------------------------------------

TSempareTemplateSiteCompilerImpl::TSempareTemplateSiteCompilerImpl(std::shared_ptr<IWebsiteCompilerHost> aHost)
    : FHost(aHost ? std::move(aHost) : std::make_shared<TWebsiteCompilerHost>()),
      FRootData(std::make_unique<TRootTmplData>()),
      FTmplContext(std::make_unique<TTemplateContext>())
{
    // Done once for each compiler: the same context then serves the page templates and the
    // in-document shortcodes of its runs.
    TTmplFunctions::SetupPageTemplateContext(*FTmplContext);
}

TSempareTemplateSiteCompilerImpl::~TSempareTemplateSiteCompilerImpl() = default;

// Remembers the paths that have no metadata row, so that repeated lookups of the same path don't
// go to the base class again. A request with aCreate set passes by this memory, since it may make
// the row, and a row that comes back takes its path out of it. CompileProject empties the memory
// when a run starts, so rows added between two runs are seen.
std::shared_ptr<TSQLFileMeta> TSempareTemplateSiteCompilerImpl::GetCachedFileMetadata(const QString& aPath,
                                                                                      bool aEnsureLoaded, bool aCreate,
                                                                                      bool aAsyncSave)
{
    const QString key = GetMetadataCacheKey(aPath, false);
    if (!aCreate && FMissingMetadata.contains(key))
        return nullptr;
    auto row = TBaseProjectCompiler::GetCachedFileMetadata(aPath, aEnsureLoaded, aCreate, aAsyncSave);
    if (row)
        FMissingMetadata.remove(key);
    else
        FMissingMetadata.insert(key);
    return row;
}

QString TSempareTemplateSiteCompilerImpl::SourceForLog(const QString& aSourcePath) const
{
    // The placeholder is escaped, so it shows as text where the message is displayed as HTML: with
    // the root /home/me/site, the file /home/me/site/docs/a.docx becomes
    // "&lt;SourceRoot&gt;/docs/a.docx".
    return ReplaceCaseless(aSourcePath, FSourceRootFolder,
                           TemplateBuiltins::HtmlEscape(QStringLiteral("<SourceRoot>")));
}

bool TSempareTemplateSiteCompilerImpl::CompileProject(TSQLPublishProcess* aPublishProcess, TQzWorkerThread* aWorker,
                                                      const std::shared_ptr<TQzSignal>& aTerminationSignal,
                                                      const QString& aDestRootFolder, const TPublishContext& aContext,
                                                      TPublishResult* aPublishResult)
{
    TBaseProjectCompiler::CompileProject(aPublishProcess, aWorker, aTerminationSignal, aDestRootFolder, aContext,
                                         aPublishResult);
    // Both caches are valid for one run only: metadata rows may have been added and theme files
    // edited since the last one, and a cached template is found by its path alone, without a look
    // at the file.
    FMissingMetadata.clear();
    FTemplates.clear();
    LoadLastCompileData(aDestRootFolder);
    const QString projectFolder = GetProjectFolder();

    bool result = false;
    QString summary;
    FThemeData = std::make_unique<TWebsiteThemeData>(); // read anew for every run
    qint32 finalState = PublishState::Failed;
    try {
        // The list belongs to the root data, which outlives the run, so the items of the run
        // before must go first or they would show up twice. The menu has to be complete before the
        // first page is rendered, because all pages share it.
        RootData().Site().MainMenuItems().Clear();
        GeneratePageMainMenuTemplateData(projectFolder, FSourceRootFolder, aDestRootFolder,
                                         RootData().Site().MainMenuItems(), 0);

        const QString themeName = FProjectData->GetActivatedOrDefaultTheme();
        TGlobalWebsiteThemesMgr themes(FHost->GetGlobalThemesRootFolder());
        themes.LoadThemeData(themeName, *FThemeData);
        // The template functions get a raw pointer, so the theme data must stay alive as long as
        // pages are rendered.
        TTmplFunctions::SetThemeData(FThemeData.get());
        TTmplFunctions::SetSnippetRootFolder(QzDataHooks::GetProjectWebsiteRootFolder(projectFolder));
        // The theme name becomes part of a path, hence the check. An invalid name gives an empty
        // folder: no assets are copied then, and GetPageTemplateFilePath returns an empty path.
        const QString themeFolder = WebsiteThemeMgrU::IsValidThemeName(themeName)
            ? WebsiteThemeMgrU::JoinPath(themes.ThemesRootFolder(), themeName)
            : QString();
        if (!themeFolder.isEmpty())
            CopyTemplateAssetsToDestFolder(themeFolder, aDestRootFolder);

        if (CheckCancelled())
            return false;
        FillSiteTmplData(*FProjectData, aDestRootFolder, RootData().Site());
        if (CheckCancelled())
            return false;

        // CompileFolder adds one to the level it gets, so the 0 puts the pages of the site's root
        // on level 1 and those one folder down on level 2.
        result = CompileFolder(projectFolder, aDestRootFolder, FSourceRootFolder, aDestRootFolder, themeFolder, 0);
        // Clears what the last GenerateHtmlFile set, so that the template functions don't keep
        // pointing at the folders of a finished page.
        TTmplFunctions::SetCurrentPage(QString(), QString(), QString());
        if (result) {
            NotifyText(QString(), PublishState::LocalOutputReady);
            // Comes only after a walk that went through to its end; a failed or cancelled run
            // doesn't get here, so it can't pass for a complete one.
            SaveLastCompileData(aDestRootFolder);
            // A good run may have compiled nothing, because GenerateHtmlFile passes over pages
            // that are still current. Files that CopyNonPageFileToOutput copies don't add to this
            // count either.
            summary = FPublishResult && FPublishResult->FCompiledFileCount >= 1
                ? FormatCount(FPublishResult->FCompiledFileCount,
                              TranslateText(QStringLiteral("lngGeneratedOneDoc"),
                                            QStringLiteral("Successfully generated % document!")),
                              TranslateText(QStringLiteral("lngGeneratedXDocs"),
                                            QStringLiteral("Successfully generated % documents!")))
                : TranslateText(QStringLiteral("lngNoFilesChangedSinceLastCompile"),
                                QStringLiteral("No documents were changed since last generation."));
            finalState = PublishState::Succeeded;
        }
    } catch (...) {
        // ProcessFile catches the standard exceptions of single documents, so what arrives here
        // comes from the steps around them, such as the menu or the theme, or is of another type.
        // The current page is reset and the host's document services are ended before the error
        // goes on to the caller.
        TTmplFunctions::SetCurrentPage(QString(), QString(), QString());
        FHost->FinalizeDocTypeServices();
        throw;
    }
    if (!result) {
        // A cancelled run has reported that already and ends without a summary; what the run
        // started (the office of its Word service) ends with it all the same.
        if ((FWorker && FWorker->IsStopped()) || (FTerminationSignal && FTerminationSignal->IsSignaled())) {
            FHost->FinalizeDocTypeServices();
            return false;
        }
        // Reached when the walk ended on a document and not on a cancellation; finalState still
        // holds the Failed it started with.
        summary = TranslateText(QStringLiteral("lngCompileFailed"), QStringLiteral("Compilation failed!"));
    }
    NotifyText(
        TranslateText(QStringLiteral("lngCompileFinalizing"), QStringLiteral("Performing compilation finalization...")),
        PublishState::Undefined);
    // The services end before the last message, so whoever acts on the final state finds them
    // closed.
    FHost->FinalizeDocTypeServices();
    NotifyText(
        summary + u' '
            + TranslateText(QStringLiteral("lngRightclickForActions"), QStringLiteral("Right click for actions")),
        finalState);
    return result;
}

// A missing default page is a warning and not a failure: aMessage is filled while the result stays
// true, so a caller has to look at the message after a success as well. False comes only from the
// checks of the base class.
bool TSempareTemplateSiteCompilerImpl::ValidateSettings(const TPublishSettings& aSettings,
                                                        const QString& aProjectFolder, QString& aMessage,
                                                        const TPublishContext& aContext)
{
    if (!TBaseProjectCompiler::ValidateSettings(aSettings, aProjectFolder, aMessage, aContext))
        return false;
    if (!TWebsiteGenUtils::WillProjectGenerateDefaultHtmlFile(
            aProjectFolder, QzDataHooks::GetProjectWebsiteRootFolder(aProjectFolder), aContext))
        aMessage = TranslateText(
            QStringLiteral("lngNoDefaultWebPage"),
            QStringLiteral("You must specify which document will become the default web page of the website!"));
    return true;
}

// The main menu, the sibling lists and the compile walk all read folders through this method,
// which is why they show the entries in the same display order. The caller owns the returned tree
// and must keep it while it works with the items, since those are raw pointers into it.
std::unique_ptr<TFileSysObjEx> TSempareTemplateSiteCompilerImpl::LoadEntries(const QString& aFolder)
{
    auto root = std::make_unique<TFileSysObjEx>();
    // The compiler outlives the walk; the loader only borrows it as its metadata provider.
    const std::shared_ptr<IMetadataProvider> provider(static_cast<IMetadataProvider*>(this), [](IMetadataProvider*) {});
    TFolderMgr::LoadSingleFileSysObj(GetProjectFolder(), aFolder, *root);
    TFolderMgr::LoadFolderContent(GetProjectFolder(), aFolder, true, root.get(), false, QString(), provider,
                                  QStringList(), nullptr);
    if (root->HasChildren())
        root->ChildrenEx()->SortByDisplayIndex(false);
    return root;
}

// Makes the output of one folder and, depth first, of the folders in it. False means a
// cancellation or a failed document and ends the whole walk, because each level of the recursion
// hands it up; what was not reached keeps its earlier output. Excluded entries lose the output of
// earlier runs on the way, and the sweep for deleted sources comes last, once the entries of the
// folder are done.
bool TSempareTemplateSiteCompilerImpl::CompileFolder(const QString& aProjectFolder, const QString& aOutputRoot,
                                                     const QString& aSourceFolder, const QString& aOutputFolder,
                                                     const QString& aThemeFolder, int aPageLevel)
{
    const int level = aPageLevel + 1;
    // Sub-folder names are webalized (lower-cased) already; the root stays as the user wrote it.
    const QString outFolder = aOutputFolder;
    QDir().mkpath(outFolder);
    // The folder gets a history row of its own, by which RemovePagesOfDeletedDocuments can trace
    // an output folder back to its source later. The output root gets none here, as it stands for
    // the site and not for a single source folder that may vanish.
    if (QString::compare(QDir::cleanPath(outFolder), QDir::cleanPath(aOutputRoot), Qt::CaseInsensitive) != 0)
        RecordHtmlFileGeneration(aSourceFolder, outFolder, aProjectFolder, aOutputRoot, false);

    std::unique_ptr<TFileSysObjEx> root = LoadEntries(aSourceFolder);
    if (!root->HasChildren())
        return true;
    TFileSysObjExList* list = root->ChildrenEx();
    for (int i = 0; i < list->Count(); ++i) {
        if (CheckCancelled())
            return false;
        TFileSysObjEx* e = list->Items(i);
        if (e->IsHidden() || e->IsTemporary() || e->IsSymLink()
            || TFolderMgr::IsTempOrInternalFileSysObj(e->GetFileNameAndExt()))
            continue;
        const QString path = e->FullPath();
        if (e->IsDirectory()) {
            // A folder of pictures and other files alone (no document at all) is published for
            // them; a folder whose documents are all excluded is not.
            if (IsIncludedInPublishing(path, true) || HoldsFilesButNoDocuments(path)) {
                if (!CompileFolder(aProjectFolder, aOutputRoot, path,
                                   outFolder + u'/' + TWebsiteGenUtils::WebalizeFolderName(e->GetFileNameAndExt()),
                                   aThemeFolder, level))
                    return false;
            } else {
                RemoveOutputOfExcludedItem(aProjectFolder, aOutputRoot, path, true);
            }
        } else if (IsIncludedInPublishing(path, false)) {
            if (!ProcessFile(aProjectFolder, aOutputRoot, outFolder, path, aThemeFolder, level))
                return false;
        } else {
            RemoveOutputOfExcludedItem(aProjectFolder, aOutputRoot, path, false);
        }
    }
    RemovePagesOfDeletedDocuments(outFolder, aOutputRoot);
    return true;
}

// Searches the whole subtree and stops at the first main document, however deep it lies. A folder
// with one picture gives true; with a document two levels further down it gives false. An empty
// folder, or one with nothing but temporary or internal files, gives false too.
bool TSempareTemplateSiteCompilerImpl::HoldsFilesButNoDocuments(const QString& aFolder) const
{
    bool files = false;
    QDirIterator it(aFolder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (TFolderMgr::IsTempOrInternalFileSysObj(it.fileName()))
            continue;
        if (QzDataHooks::IsMainDocFileExt(QzFileUtils::ExtractFileExt(f)))
            return false;
        files = true;
    }
    return files;
}

// Sweeps one output folder and the images folder in it for generated output whose source has
// disappeared. The history has the say: a file without a row, or whose row names no source, is
// kept, and without a history database nothing is removed at all.
void TSempareTemplateSiteCompilerImpl::RemovePagesOfDeletedDocuments(const QString& aOutputFolder,
                                                                     const QString& aOutputRoot)
{
    if (!FContext.PublishHistoryDbMgr)
        return;
    TPublishHistoryDb* db = FContext.PublishHistoryDbMgr->FindDb(aOutputRoot);
    if (!db)
        return;
    // Only what we generated from a document or folder of this project whose source is gone.
    const auto sourceOf = [&](const QString& aOutput) -> QString {
        // An empty result means "keep it". A missing source outside the current source root gives
        // empty too, so output recorded for another source folder isn't deleted by this run.
        TSQLHtmlFileGenHist row;
        if (!db->LoadHtmlFileGenHist(aOutput, row, QString(), false) || row.SourceFilePath.isEmpty())
            return QString();
        if (QFileInfo::exists(row.SourceFilePath)
            || !TWebsiteGenUtils::IsPathInsideFolder(row.SourceFilePath, FSourceRootFolder))
            return QString();
        return row.SourceFilePath;
    };
    const auto removeStale = [&](const QString& aFolder) {
        // The list is complete before the loop starts, so deleting entries doesn't disturb it.
        // Symbolic links are left out and are therefore neither followed nor removed.
        const QFileInfoList entries =
            QDir(aFolder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
        for (const QFileInfo& entry : entries) {
            const QString source = sourceOf(entry.absoluteFilePath());
            if (source.isEmpty())
                continue;
            NotifyText(FormatPct(QStringLiteral("% => %"), {SourceForLog(source), QStringLiteral("-")}),
                       PublishState::Undefined);
            // A folder loses what we generated in it, and goes when nothing else is left.
            if (entry.isDir())
                RemoveGeneratedOutput(entry.absoluteFilePath());
            else
                QFile::remove(entry.absoluteFilePath());
        }
    };
    removeStale(aOutputFolder);
    // The pictures of this folder's pages are recorded with the page's document.
    const QString images = aOutputFolder + QStringLiteral("/images");
    if (QFileInfo(images).isDir() && !QFileInfo(images).isSymLink()) {
        removeStale(images);
        QDir().rmdir(images); // only when nothing is left in it
    }
}

void TSempareTemplateSiteCompilerImpl::RemoveOutputOfExcludedItem(const QString& aProjectFolder,
                                                                  const QString& aOutputRoot, const QString& aPath,
                                                                  bool aIsFolder)
{
    // Computed by the same function that ProcessFile uses for a page, so it names the place where
    // an earlier run has put the item's output.
    const QString target = TWebsiteGenUtils::CalcTargetHtmlFileFullPath(aProjectFolder, FSourceRootFolder, aPath,
                                                                        aIsFolder, aOutputRoot, FContext);
    // A target equal to the output root would take the generated files of the whole site with it,
    // so it is refused in the same way as one outside the root.
    if (!TWebsiteGenUtils::IsPathInsideFolder(target, aOutputRoot)
        || QDir::cleanPath(target) == QDir::cleanPath(aOutputRoot))
        return;
    // Only what the history says we generated goes; a folder loses only such files, and then
    // itself when nothing else is left in it.
    RemoveGeneratedOutput(target);
}

// Catches the errors of one document. An exception is reported, counted, turned into a neutral
// page and recorded as a failed generation, and the false that follows ends the walk in
// CompileFolder. A false that GenerateHtmlFile returns by itself passes through without these
// steps, since no exception tells what happened.
bool TSempareTemplateSiteCompilerImpl::ProcessFile(const QString& aProjectFolder, const QString& aOutputRoot,
                                                   const QString& aOutputFolder, const QString& aSourcePath,
                                                   const QString& aThemeFolder, int aPageLevel)
{
    const QString pagePath = TWebsiteGenUtils::CalcTargetHtmlFileFullPath(aProjectFolder, FSourceRootFolder,
                                                                          aSourcePath, false, aOutputRoot, FContext);
    try {
        return GenerateHtmlFile(aProjectFolder, aOutputRoot, aOutputFolder, pagePath, aSourcePath, aThemeFolder,
                                aPageLevel);
    } catch (const std::exception& e) {
        NotifyText(QzUtils::ExceptionTextForUser(e) + QStringLiteral("; File: ") + aSourcePath,
                   PublishState::NonFatalError);
        NotifyText(QzAppHooks::CallStackText(), PublishState::Undefined);
        if (FPublishResult)
            ++FPublishResult->FErrorCount;
        // The exception may have come before the path was accepted in GenerateHtmlFile, so the
        // path is tested again and no error page is written outside the output root.
        if (TWebsiteGenUtils::IsPathInsideFolder(pagePath, aOutputRoot))
            WriteUtf8(pagePath, NeutralErrorPage(aSourcePath));
        RecordHtmlFileGeneration(aSourcePath, pagePath, aProjectFolder, aOutputRoot, true);
        return false;
    }
}

// Makes the page of one document or copies a file that the host can't convert. The order matters:
// the path and the history are checked first, so a current page costs no conversion; the page data
// is filled before the host gets it; the history row is written last, so that it stands for a page
// that was saved. True also covers files that were copied, skipped or still current; false means
// that the conversion or the saving failed.
bool TSempareTemplateSiteCompilerImpl::GenerateHtmlFile(const QString& aProjectFolder, const QString& aOutputRoot,
                                                        const QString& aOutputFolder, const QString& aPagePath,
                                                        const QString& aSourcePath, const QString& aThemeFolder,
                                                        int aPageLevel)
{
    const QString ext = u'.' + QFileInfo(aSourcePath).suffix();
    if (!FHost->SupportsHtmlOutput(ext)) {
        // A snippet is neither converted nor copied, yet it counts as handled, so the walk goes
        // on.
        if (ext.compare(QStringLiteral(".htmlsnippet"), Qt::CaseInsensitive) != 0)
            CopyNonPageFileToOutput(aOutputFolder, aSourcePath);
        return true;
    }
    TWebsiteGenUtils::CheckPathInsideOutputFolder(aPagePath, aOutputRoot);
    // A forced run passes this test by. Without a history there is nothing to compare the page
    // with, so it is generated.
    if (!FForced && FContext.PublishHistoryDbMgr) {
        TPublishHistoryDb* db = FContext.PublishHistoryDbMgr->GetDb(aOutputRoot, true);
        if (db && !TWebsiteGenUtils::IsHtmlFileOutOfDated(aProjectFolder, aPagePath, *db, FContext))
            return true;
    }
    // Both paths are shown with placeholders in place of their root folders, which keeps the
    // message short and free of local folder names.
    NotifyText(FormatPct(QStringLiteral("% => %"),
                         {SourceForLog(aSourcePath),
                          ReplaceCaseless(aPagePath, aOutputRoot,
                                          TemplateBuiltins::HtmlEscape(QStringLiteral("<TargetRoot>")))}),
               PublishState::Undefined);
    // One page object serves all documents of the compiler, so whatever differs between two pages
    // must be set again for each of them.
    TPageTmplData& page = RootData().Page();
    FillPageTmplData(aProjectFolder, FSourceRootFolder, page, aSourcePath, aOutputRoot,
                     QFileInfo(aPagePath).absolutePath());
    page.SetPageLevel(aPageLevel);
    const QString templatePath = GetPageTemplateFilePath(aSourcePath, aThemeFolder);

    TWordDocHtmlPreprocessor::TArgs args;
    args.ProjectRoot = aProjectFolder;
    args.SiteRoot = FSourceRootFolder;
    args.OutputRoot = aOutputRoot;
    args.SourcePath = aSourcePath;
    args.TargetPagePath = aPagePath;
    args.Context = FContext;
    args.ThemeData = FThemeData.get();
    args.PublishResult = FPublishResult;
    // The host gets a pointer to the page data that the template reads afterwards. The conversion
    // must therefore follow FillPageTmplData and come before RenderPageWithTemplate.
    args.PageData = &page;
    args.OnStateChange = FOnStateChange;
    if (!FHost->GetHtmlOutput(args))
        return false;
    // Has to be set before rendering: the template functions learn the document's source folder,
    // the output root and the page's output folder from here, and two of these change from folder
    // to folder.
    TTmplFunctions::SetCurrentPage(QFileInfo(aSourcePath).absolutePath(), aOutputRoot,
                                   QFileInfo(aPagePath).absolutePath());
    if (!RenderPageWithTemplate(aSourcePath, aPagePath, templatePath))
        return false;
    if (FPublishResult)
        ++FPublishResult->FCompiledFileCount;
    RecordHtmlFileGeneration(aSourcePath, aPagePath, aProjectFolder, aOutputRoot, false);
    return true;
}

// Finds the theme file for a document. An empty template name in the metadata gives "page.templ",
// and a name with another extension gets the right one, so "landing.html" becomes "landing.templ".
// Without a theme folder the result is empty. The metadata row is requested with aCreate set, so a
// document without one may get it here.
QString TSempareTemplateSiteCompilerImpl::GetPageTemplateFilePath(const QString& aSourcePath,
                                                                  const QString& aThemeFolder)
{
    const auto meta = GetCachedFileMetadata(aSourcePath, true, true, false);
    QString name = meta ? meta->PageTemplateName.trimmed() : QString();
    name =
        name.isEmpty() ? QStringLiteral("page.templ") : TWebsiteGenUtils::ChangeFileExt(name, QStringLiteral(".templ"));
    // A template name from the metadata picks a file of the theme, never one elsewhere.
    if (name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.'))
        name = QStringLiteral("page.templ");
    return aThemeFolder.isEmpty() ? QString() : aThemeFolder + u'/' + name;
}

// Makes missing folders first, as the page may be the first file of its folder. A write error ends
// as a log line and false, not as an exception, so callers have to test the result.
bool TSempareTemplateSiteCompilerImpl::WriteUtf8(const QString& aPath, const QString& aText)
{
    QDir().mkpath(QFileInfo(aPath).absolutePath());
    try {
        QzFileUtils::WriteFileReplacing(aPath, aText.toUtf8());
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcSiteCompiler) << "Could not write" << aPath << ":" << e.what();
        return false;
    }
}

// Works in two passes: the theme's template makes the page, then the shortcodes in that page are
// evaluated. A template that can't be parsed or rendered leaves a neutral page and returns true if
// that page was saved, so the walk goes on. False means that nothing could be written.
bool TSempareTemplateSiteCompilerImpl::RenderPageWithTemplate(const QString& aSourcePath, const QString& aPagePath,
                                                              const QString& aTemplatePath)
{
    QString html;
    try {
        const TTemplateValue data = TTemplateValue::Borrow(static_cast<const ITemplateObject&>(RootData()));
        // Each template is read and parsed once per run.
        std::shared_ptr<const TTemplate>& templ = FTemplates[aTemplatePath];
        // The lookup has already put an empty entry into the cache, and `templ` refers to it. If
        // parsing throws, the entry stays null, so the next page with this template tries again
        // and reports the error for itself.
        if (!templ)
            templ =
                TTemplate::Parse(*FTmplContext, ReadTemplateText(aTemplatePath), QFileInfo(aTemplatePath).fileName());
        html = templ->Render(*FTmplContext, data);
        // This pass sees the whole rendered page, so it also evaluates shortcodes that came in
        // through the page data, such as a title.
        html = ProcessInDocumentShortcodes(html, aSourcePath);
    } catch (const std::exception& e) {
        NotifyText(FormatPct(QStringLiteral("%. \r\n\r\nContent file:%. Template file: %"),
                             {QzUtils::ExceptionTextForUser(e), aSourcePath, aTemplatePath}),
                   PublishState::Undefined);
        return WriteUtf8(aPagePath, NeutralErrorPage(aSourcePath));
    }
    if (!WriteUtf8(aPagePath, html)) {
        NotifyText(QStringLiteral("Failed saving the final html to: ") + aPagePath, PublishState::Failed);
        return false;
    }
    return true;
}

// Turns curly quotes and full-width commas into their ASCII forms, but only from "{{" to "}}", so
// the typography of the running text stays as the author wrote it. {{ f “a”，2 }} becomes {{ f
// "a",2 }}. An opening pair without a closing one ends the search, and the rest of the text stays
// unchanged.
QString TSempareTemplateSiteCompilerImpl::FixShortcodeQuotes(const QString& aText)
{
    QString out;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype open = aText.indexOf(QStringLiteral("{{"), pos);
        if (open < 0)
            break;
        const qsizetype close = aText.indexOf(QStringLiteral("}}"), open + 2);
        if (close < 0)
            break;
        // The piece includes both pairs of braces: with `open` at 5 and `close` at 12 it is 9
        // characters long, positions 5 to 13, and the search goes on at 14.
        QString code = aText.mid(open, close + 2 - open);
        const QString before = code;
        code.replace(QChar(0x201C), u'"').replace(QChar(0x201D), u'"');
        code.replace(QChar(0x2018), u'\'').replace(QChar(0x2019), u'\'').replace(QChar(0xFF0C), u',');
        if (code != before) {
            // An empty `out` means that nothing has changed so far; the copy is made at the first
            // change, and a text without any is returned as it came. The search stays in aText
            // while the changes go into `out`, so a replacement must swap one character for
            // exactly one.
            if (out.isEmpty())
                out = aText;
            out.replace(open, code.size(), code); // same length: positions stay
        }
        pos = close + 2;
    }
    return out.isEmpty() ? aText : out;
}

// True means only that "{{" occurs; a closing pair isn't looked for. In "a{b{{c" the brace at 1 is
// followed by "b" and the one at 3 by another brace, so the answer is true. A brace at the very
// end has no neighbour, and the bound on i + 1 keeps the access inside the text.
bool TSempareTemplateSiteCompilerImpl::MayHoldShortcode(const QString& aPageText)
{
    // Single-character search is the library's fast one; pages are long and braces rare.
    const qsizetype n = aPageText.size();
    for (qsizetype i = aPageText.indexOf(u'{'); i >= 0 && i + 1 < n; i = aPageText.indexOf(u'{', i + 1))
        if (aPageText.at(i + 1) == u'{')
            return true;
    return false;
}

// Evaluates the rendered page as if it were a template itself. A document can switch this off in
// its metadata; without a metadata row it is on. An error is counted and reported, and its text is
// returned in place of the whole page, so the caller saves that text and has no exception to deal
// with.
QString TSempareTemplateSiteCompilerImpl::ProcessInDocumentShortcodes(const QString& aPageText,
                                                                      const QString& aSourcePath)
{
    // Most pages hold no shortcode at all: they skip the second pass.
    if (!MayHoldShortcode(aPageText))
        return aPageText;
    const auto meta = GetCachedFileMetadata(aSourcePath, true, false, false);
    if (meta && meta->DontProcessInPageShortcode)
        return aPageText;
    try {
        const TTemplateValue data = TTemplateValue::Borrow(static_cast<const ITemplateObject&>(RootData()));
        return TemplateEngine::Eval(*FTmplContext, FixShortcodeQuotes(aPageText), data,
                                    QFileInfo(aSourcePath).fileName());
    } catch (const std::exception& e) {
        if (FPublishResult)
            ++FPublishResult->FErrorCount;
        NotifyText(FormatPct(QStringLiteral("Error post-processing document: %. Source file: %"),
                             {QzUtils::ExceptionTextForUser(e), aSourcePath}),
                   PublishState::Undefined);
        return FormatPct(QStringLiteral("Error in in-document shortcode: %: %"),
                         {TemplateBuiltins::HtmlEscape(QFileInfo(aSourcePath).fileName()),
                          TemplateBuiltins::HtmlEscape(QzUtils::ExceptionTextForUser(e))});
    }
}

// Copies the asset files of the theme with their folder structure and returns how many were
// copied. Folders are made even when none of their files is an asset. Hidden entries take part,
// symbolic links don't.
int TSempareTemplateSiteCompilerImpl::CopyTemplateAssetsToDestFolder(const QString& aSourceFolder,
                                                                     const QString& aDestFolder)
{
    QDir().mkpath(aDestFolder);
    int copied = 0;
    const QFileInfoList entries =
        QDir(aSourceFolder)
            .entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& fi : entries) {
        const QString dest = aDestFolder + u'/' + fi.fileName();
        if (fi.isDir()) {
            copied += CopyTemplateAssetsToDestFolder(fi.absoluteFilePath(), dest);
        } else if (WebsiteThemeMgrU::IsThemeAssetFile(fi.fileName())) {
            // QFile::copy doesn't overwrite, so without this an asset changed in the theme would
            // keep its old copy in the site.
            QFile::remove(dest);
            if (QFile::copy(fi.absoluteFilePath(), dest))
                ++copied;
        }
    }
    return copied;
}

void TSempareTemplateSiteCompilerImpl::CopyNonPageFileToOutput(const QString& aOutputFolder, const QString& aSourcePath)
{
    const QString target = aOutputFolder + u'/' + QFileInfo(aSourcePath).fileName();
    if (QFileInfo::exists(target)) {
        // The file is copied again only when the target is older by a second or more, so a small
        // rounding of file times causes no copy. A source at 10.0 s and a target at 9.5 s give
        // -500, which is above -1000, and the target stays; a target at 8.0 s gives -2000 and is
        // replaced.
        const QDateTime s = QFileInfo(aSourcePath).lastModified().toUTC();
        const QDateTime t = QFileInfo(target).lastModified().toUTC();
        if (s.msecsTo(t) > -1000)
            return;
        QFile::remove(target);
    }
    NotifyText(FormatPct(QStringLiteral("%: % to %"),
                         {TranslateText(QStringLiteral("lngCopying"), QStringLiteral("Copying")),
                          QFileInfo(aSourcePath).fileName(), target}),
               PublishState::Undefined);
    QFile::copy(aSourcePath, target);
}

// Keeps one row for each output path, for pages and for folders. A row that exists is loaded first
// and then updated, so fields not set here keep their values. These rows are what later runs rely
// on when they decide whether a page is current and whether output may be deleted.
void TSempareTemplateSiteCompilerImpl::RecordHtmlFileGeneration(const QString& aSourcePath, const QString& aPagePath,
                                                                const QString& aProjectFolder,
                                                                const QString& aOutputRoot, bool aWasError)
{
    if (!FContext.PublishHistoryDbMgr)
        return;
    TPublishHistoryDb* db = FContext.PublishHistoryDbMgr->GetDb(aOutputRoot, true);
    if (!db)
        return;
    TSQLHtmlFileGenHist row;
    const bool found = db->LoadHtmlFileGenHist(aPagePath, row, QString(), false);
    row.LastGenTimeUtc = QDateTime::currentDateTimeUtc();
    row.SourceFilePath = aSourcePath;
    row.HtmlFilePath = TPublishHistoryDb::HistoryKey(aPagePath);
    row.SourceProjectFolder = aProjectFolder;
    row.OutputRootFolder = aOutputRoot;
    row.GenerationWasError = aWasError;
    if (found)
        db->UpdateSingleRecord(row);
    else
        db->AddSingleRecordToDb(row);
}

// ---- site menus and page data --------------------------------------------------------------------

void TSempareTemplateSiteCompilerImpl::FillSiteTmplData(const TSQLProjectData& aProjectData, const QString&,
                                                        TSiteTmplData& aSite)
{
    aSite.SetGeneratorName(FHost->AppDisplayName());
    aSite.SetSiteName(aProjectData.SiteName);
    // The user's own text goes first. Otherwise one is made from the site's name, which fills the
    // first %, and the current year, which fills the second; without a name the text stays empty
    // instead of showing a year alone.
    QString copyright = aProjectData.CopyrightDescription;
    if (copyright.isEmpty() && !aProjectData.SiteName.isEmpty())
        copyright = FormatPct(
            TranslateText(QStringLiteral("lngCopyrightDesc"), QString::fromUtf8("© % % | All rights reserved")),
            {aProjectData.SiteName, QString::number(QDate::currentDate().year())});
    aSite.SetCopyrightDescription(copyright);
    aSite.SetLangCode(aProjectData.GetLangCode());
    aSite.SetGoogleAnalyticsTrackingId(aProjectData.GoogleAnalyticsId.trimmed());
    if (aProjectData.IncludeBackLink) {
        aSite.SetGeneratorBacklink(FHost->GetHomepageUrlWithSource(QStringLiteral("GeneratedSite")));
        aSite.SetGeneratorBacklinkCaption(FHost->GeneratorBacklinkCaption());
    }
}

// A folder counts whatever it holds; for a file the host decides by the extension.
bool TSempareTemplateSiteCompilerImpl::SupportsPageOutput(const QString& aPath, bool aIsFolder)
{
    return aIsFolder || FHost->SupportsHtmlOutput(u'.' + QFileInfo(aPath).suffix());
}

// An item without a metadata row is in the menu; only a row can take it out. The lookup doesn't
// ask for a new row, so a miss is remembered and costs little the next time.
bool TSempareTemplateSiteCompilerImpl::IsIncludedInSiteMainMenu(const QString& aPath)
{
    const auto meta = GetCachedFileMetadata(aPath, true, false, false);
    return !meta || meta->IncludeInSiteMainMenu;
}

// A caption from the metadata goes first unless it is blank. Otherwise a folder shows its full
// name, as the ".2" of "v1.2" is no extension, and a document loses only its last extension, so
// "notes.v2.docx" gives "notes.v2". The default document of a folder shows the translated
// "Overview" instead of its file name.
QString TSempareTemplateSiteCompilerImpl::GetMenuCaption(const TSQLFileMeta* aMeta, const QString& aPath,
                                                         bool aIsFolder) const
{
    const QString caption = aMeta ? aMeta->MenuCaption.trimmed() : QString();
    if (!caption.isEmpty())
        return caption; // raw: themes escape captions where they write them
    const QFileInfo fi(aPath);
    if (aIsFolder || fi.fileName().compare(QzDataHooks::FolderDefaultDocName(), Qt::CaseInsensitive) != 0)
        return aIsFolder ? fi.fileName() : fi.completeBaseName();
    return TranslateText(QStringLiteral("lngFolderIndexFileDefaultMenuItem"), QStringLiteral("Overview"));
}

// Builds the menu as a tree that follows the folders: each folder's entries go into the
// SubMenuItems of its item. The result tells whether this folder added an item; the recursion
// ignores it, so a folder without entries keeps its own item. An aFolder that is no folder throws.
bool TSempareTemplateSiteCompilerImpl::GeneratePageMainMenuTemplateData(const QString& aProjectFolder,
                                                                        const QString& aFolder,
                                                                        const QString& aOutputRoot,
                                                                        TMenuItemTmplDataList& aItems, int aLevel)
{
    if (!QFileInfo(aFolder).isDir())
        throw EAppBaseException(QStringLiteral("GeneratePageMainMenuTemplateData: Wrong param: aFolder: ") + aFolder);
    std::unique_ptr<TFileSysObjEx> root = LoadEntries(aFolder);
    bool added = false;
    if (!root->HasChildren())
        return false;
    TFileSysObjExList* list = root->ChildrenEx();
    for (int i = 0; i < list->Count(); ++i) {
        TFileSysObjEx* e = list->Items(i);
        const QString path = e->FullPath();
        const bool isFolder = e->IsDirectory();
        // A folder that is left out takes its whole subtree with it, because the recursion starts
        // from the folder's item.
        if (e->IsHidden() || e->IsSymLink() || e->IsTemporary() || !IsIncludedInPublishing(path, isFolder)
            || !IsIncludedInSiteMainMenu(path))
            continue;
        TMenuItemTmplData* item = aItems.Add(QString());
        added = true;
        const auto meta = GetCachedFileMetadata(path, true, true, false);
        if (SupportsPageOutput(path, isFolder)) {
            item->SetLevel(aLevel + 1);
            item->SetOriginalFilePath(path);
            QString link = TWebsiteGenUtils::ConvertSourceFilePathToTargetRelativeUrl(
                FSourceRootFolder, path, isFolder, aProjectFolder, aOutputRoot, aOutputRoot, FContext);
            // The link was computed from the output root, so "./docs/a.html" becomes
            // "/docs/a.html". A link from the site's root is right on pages of any depth, which
            // lets all pages share this menu.
            if (link.startsWith(QStringLiteral("./")))
                link.remove(0, 1);
            item->SetMenuLink(link);
            item->SetMenuCaption(GetMenuCaption(meta.get(), path, isFolder));
        }
        if (isFolder)
            GeneratePageMainMenuTemplateData(aProjectFolder, path, aOutputRoot, item->SubMenuItems(), aLevel + 1);
    }
    return added;
}

// Lists the document's own folder and what lies below it, for one page. It differs from the main
// menu in two ways: the menu flag of the metadata plays no part, and links start at the page's
// folder, so the list must be built anew for each page. The recursion passes the same page folder
// down, because links of deeper items still start at that page.
void TSempareTemplateSiteCompilerImpl::GenerateSiblingPagesTemplateData(const QString& aProjectFolder,
                                                                        const QString& aFolder,
                                                                        const QString& aOutputRoot,
                                                                        TMenuItemTmplDataList& aItems,
                                                                        const QString& aPageOutputFolder)
{
    std::unique_ptr<TFileSysObjEx> root = LoadEntries(aFolder);
    if (!root->HasChildren())
        return;
    TFileSysObjExList* list = root->ChildrenEx();
    for (int i = 0; i < list->Count(); ++i) {
        TFileSysObjEx* e = list->Items(i);
        const QString path = e->FullPath();
        const bool isFolder = e->IsDirectory();
        if (e->IsHidden() || e->IsSymLink() || e->IsTemporary() || !IsIncludedInPublishing(path, isFolder))
            continue;
        TMenuItemTmplData* item = aItems.Add(QString());
        const auto meta = GetCachedFileMetadata(path, true, true, false);
        if (SupportsPageOutput(path, isFolder)) {
            item->SetOriginalFilePath(path);
            item->SetMenuLink(TWebsiteGenUtils::ConvertSourceFilePathToTargetRelativeUrl(
                FSourceRootFolder, path, isFolder, aProjectFolder, aOutputRoot, aPageOutputFolder, FContext));
            item->SetMenuCaption(GetMenuCaption(meta.get(), path, isFolder));
        }
        if (isFolder)
            GenerateSiblingPagesTemplateData(aProjectFolder, path, aOutputRoot, item->SubMenuItems(),
                                             aPageOutputFolder);
    }
}

// Sets or clears the mark on each item of the given list, without going into submenus. As the main
// menu is shared, the call for each page is also what wipes the mark of the page before. A
// folder's item is marked through its path: "/site/docs" is the beginning of "/site/docs/a.docx".
void TSempareTemplateSiteCompilerImpl::MarkCurrentPageMenuItems(TMenuItemTmplDataList& aItems,
                                                                const QString& aSourcePath)
{
    for (qsizetype i = 0; i < aItems.Count(); ++i) {
        TMenuItemTmplData* item = aItems.Items(i);
        // An item without a page has an empty path, and each string starts with an empty one, so
        // it has to be ruled out first.
        item->SetIsCurrentPageUnderThisMenuItem(
            !item->OriginalFilePath().isEmpty()
            && aSourcePath.startsWith(item->OriginalFilePath(), Qt::CaseInsensitive));
    }
}

// Gives the way from the page's folder up to the output root without a final slash: "../.." for
// /out/docs/api/a.html below /out. A page in the root itself gets "." and not an empty text, since
// a template that appends "/css" to an empty text would get a link from the server's root.
QString TSempareTemplateSiteCompilerImpl::CalcRelativeSiteRoot(const QString& aProjectFolder,
                                                               const QString& aSourcePath, const QString& aSourceRoot,
                                                               const QString& aOutputRoot)
{
    const QString page = TWebsiteGenUtils::CalcTargetHtmlFileFullPath(aProjectFolder, aSourceRoot, aSourcePath, false,
                                                                      aOutputRoot, FContext);
    const QString rel = QzFileUtils::RemoveTrailingPathDelimiters(
        QDir(QFileInfo(page).absolutePath()).relativeFilePath(QDir::cleanPath(aOutputRoot)));
    return rel.isEmpty() ? QStringLiteral(".") : rel;
}

// Gives the link from a page to the place a project file has in the output. With the roots /src
// and /out, "img\logo.png" becomes /src/img/logo.png and then /out/img/logo.png, which
// MakeRelativeUrl relates to the page's folder.
QString TSempareTemplateSiteCompilerImpl::ConvertResourcePathToPageRelativeUrl(const QString& aResourcePath,
                                                                               const QString& aSourceRoot,
                                                                               const QString& aOutputRoot,
                                                                               const QString& aPageOutputFolder)
{
    QString res = aResourcePath;
    res.replace(u'\\', u'/');
    // An absolute path is reported as a non-fatal error and still used, so the page gets made.
    if (QDir::isAbsolutePath(res))
        NotifyText(
            TranslateText(QStringLiteral("lngResPathShouldBeRelativeToPrjFolder"),
                          QStringLiteral("Resource path should be relative to the project root folder, but it's not"))
                + QStringLiteral(": ") + aResourcePath,
            PublishState::NonFatalError);
    const QString full = QDir::cleanPath(QDir::isAbsolutePath(res) ? res : aSourceRoot + u'/' + res);
    const QString copied = ReplaceCaseless(full, QDir::cleanPath(aSourceRoot), QDir::cleanPath(aOutputRoot));
    return TWebsiteGenUtils::MakeRelativeUrl(copied, aPageOutputFolder);
}

// Fills the shared page object for one document from its metadata and the project's settings.
// aOutputFolder is the folder of the page, where its resource and sibling links start. A document
// without a title shows its file name without the extension.
void TSempareTemplateSiteCompilerImpl::FillPageTmplData(const QString& aProjectFolder, const QString& aSourceRoot,
                                                        TPageTmplData& aPage, const QString& aSourcePath,
                                                        const QString& aOutputRoot, const QString& aOutputFolder)
{
    const auto meta = GetCachedFileMetadata(aSourcePath, true, true, false);
    if (!meta)
        return;
    aPage.SetIsHomePage(TWebsiteGenUtils::SourceFileWillBecomeSiteRootIndexHtmlFile(aProjectFolder, aSourceRoot,
                                                                                    aSourcePath, FContext));
    aPage.SetAuthor(meta->Author);
    aPage.SetTitle(meta->PageTitle.isEmpty() ? QFileInfo(aSourcePath).completeBaseName() : meta->PageTitle);
    aPage.SetPageDescription(meta->PageDescription);
    aPage.SetPageKeyWords(meta->PageKeyWords);
    aPage.SetRelativeSiteRoot(CalcRelativeSiteRoot(aProjectFolder, aSourcePath, aSourceRoot, aOutputRoot));
    const QString logo = FProjectData->SiteLogo;
    // A logo or icon beginning with "http" is taken for a web address and stays as it is; another
    // value is a path inside the project and needs a link from this page.
    if (!logo.isEmpty())
        aPage.SetSiteLogo(logo.startsWith(QStringLiteral("http"), Qt::CaseInsensitive)
                              ? logo
                              : ConvertResourcePathToPageRelativeUrl(logo, aSourceRoot, aOutputRoot, aOutputFolder));
    const QString icon = FProjectData->Favicon;
    aPage.SetFavicon(icon.startsWith(QStringLiteral("http"), Qt::CaseInsensitive)
                         ? icon
                         : ConvertResourcePathToPageRelativeUrl(icon, aSourceRoot, aOutputRoot, aOutputFolder));
    MarkCurrentPageMenuItems(RootData().Site().MainMenuItems(), aSourcePath);
    // GenerateSiblingPagesTemplateData only appends, so the list of the document before is emptied
    // first. The marks come after the filling, as they are set on items that exist.
    aPage.SiblingPages().Clear();
    GenerateSiblingPagesTemplateData(aProjectFolder, QFileInfo(aSourcePath).absolutePath(), aOutputRoot,
                                     aPage.SiblingPages(), aOutputFolder);
    MarkCurrentPageMenuItems(aPage.SiblingPages(), aSourcePath);
}
