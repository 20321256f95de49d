#pragma once

// The compiler of the website publish type: the documents under the site root become a static
// website in the output folder. Per document: freshness test, page data, page body from the
// document's type service, the theme's page template, the document's own shortcodes, one UTF-8
// page. It copies theme assets and other files of the source tree, removes the output of documents
// no longer published (only what the history says we made) and records every page in the history.

#include "publish/framework/BaseProjectCompiler.h"
#include "publish/website/WordDocHtmlPreprocessorU.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <memory>

class TFileSysObjEx;
class TMenuItemTmplData;
class TMenuItemTmplDataList;
class TPageTmplData;
class TRootTmplData;
class TSiteTmplData;
class TTemplate;
class TTemplateContext;
class TWebsiteThemeData;

/// What the website compiler asks of the application. The application installs its own (themes
/// root, names, the document-type services); `TWebsiteCompilerHost` serves without one.
class IWebsiteCompilerHost
{
public:
    virtual ~IWebsiteCompilerHost() = default;
    /// The per-user folder that holds one sub-folder per theme.
    virtual QString GetGlobalThemesRootFolder() = 0;
    virtual QString AppDisplayName() = 0;
    /// The program's homepage with "?utm_source=" + the source.
    virtual QString GetHomepageUrlWithSource(const QString& aSource) = 0;
    virtual QString GeneratorBacklinkCaption() = 0;
    /// True when the type service of the extension (".docx") makes page bodies.
    virtual bool SupportsHtmlOutput(const QString& aExt) = 0;
    /// The page body of one document (the type service's HTML output); false stops the run.
    virtual bool GetHtmlOutput(const TWordDocHtmlPreprocessor::TArgs& aArgs) = 0;
    /// Called when the run ends: services let go of what they hold (an office instance).
    virtual void FinalizeDocTypeServices() {}
};

/// The host the compiler uses when the application installed none: bundled names, the themes
/// folder given, main documents through the word-processor preprocessor and the private office.
class TWebsiteCompilerHost : public IWebsiteCompilerHost
{
public:
    explicit TWebsiteCompilerHost(QString aThemesRoot = QString()) : FThemesRoot(std::move(aThemesRoot)) {}
    QString GetGlobalThemesRootFolder() override;
    QString AppDisplayName() override { return QStringLiteral("Quirewright"); }
    QString GetHomepageUrlWithSource(const QString& aSource) override;
    QString GeneratorBacklinkCaption() override { return QStringLiteral("Made with Quirewright"); }
    bool SupportsHtmlOutput(const QString& aExt) override;
    bool GetHtmlOutput(const TWordDocHtmlPreprocessor::TArgs& aArgs) override;

private:
    QString FThemesRoot;
    TWordDocHtmlPreprocessor FPreprocessor;
};

class TSempareTemplateSiteCompilerImpl : public TBaseProjectCompiler
{
public:
    explicit TSempareTemplateSiteCompilerImpl(std::shared_ptr<IWebsiteCompilerHost> aHost = nullptr);
    ~TSempareTemplateSiteCompilerImpl() override;

    bool CompileProject(TSQLPublishProcess* aPublishProcess, TQzWorkerThread* aWorker,
                        const std::shared_ptr<TQzSignal>& aTerminationSignal, const QString& aDestRootFolder,
                        const TPublishContext& aContext, TPublishResult* aPublishResult) override;
    /// The base check; then a warning (result still true) when no document becomes the home page.
    bool ValidateSettings(const TPublishSettings& aSettings, const QString& aProjectFolder, QString& aMessage,
                          const TPublishContext& aContext) override;

    /// Missing metadata rows are remembered for the run too, so a document without one is looked
    /// up once.
    std::shared_ptr<TSQLFileMeta> GetCachedFileMetadata(const QString& aPath, bool aEnsureLoaded, bool aCreate,
                                                        bool aAsyncSave) override;

    // ---- site menus and page data ----
    void FillSiteTmplData(const TSQLProjectData& aProjectData, const QString& aOutputRoot, TSiteTmplData& aSite);
    bool GeneratePageMainMenuTemplateData(const QString& aProjectFolder, const QString& aFolder,
                                          const QString& aOutputRoot, TMenuItemTmplDataList& aItems, int aLevel);
    void FillPageTmplData(const QString& aProjectFolder, const QString& aSourceRoot, TPageTmplData& aPage,
                          const QString& aSourcePath, const QString& aOutputRoot, const QString& aOutputFolder);
    void GenerateSiblingPagesTemplateData(const QString& aProjectFolder, const QString& aFolder,
                                          const QString& aOutputRoot, TMenuItemTmplDataList& aItems,
                                          const QString& aPageOutputFolder);
    QString GetMenuCaption(const TSQLFileMeta* aMeta, const QString& aPath, bool aIsFolder) const;
    static void MarkCurrentPageMenuItems(TMenuItemTmplDataList& aItems, const QString& aSourcePath);
    bool SupportsPageOutput(const QString& aPath, bool aIsFolder);
    bool IsIncludedInSiteMainMenu(const QString& aPath);
    QString CalcRelativeSiteRoot(const QString& aProjectFolder, const QString& aSourcePath, const QString& aSourceRoot,
                                 const QString& aOutputRoot);
    QString ConvertResourcePathToPageRelativeUrl(const QString& aResourcePath, const QString& aSourceRoot,
                                                 const QString& aOutputRoot, const QString& aPageOutputFolder);

    TRootTmplData& RootData() { return *FRootData; }
    /// Copies a theme's assets (not templates, design files, metadata, preview or notes) below
    /// `aDestFolder`; answers the number copied.
    static int CopyTemplateAssetsToDestFolder(const QString& aSourceFolder, const QString& aDestFolder);
    /// True when the page holds "{{": only then does it go through the shortcode pass.
    static bool MayHoldShortcode(const QString& aPageText);
    /// Curly quotes and the full-width comma inside every "{{ … }}" made plain; other text unchanged.
    static QString FixShortcodeQuotes(const QString& aText);

private:
    std::unique_ptr<TWebsiteThemeData> FThemeData;

    /// The published entries of one folder in display order (hidden, links, temporary ones left out).
    std::unique_ptr<TFileSysObjEx> LoadEntries(const QString& aFolder);
    bool CompileFolder(const QString& aProjectFolder, const QString& aOutputRoot, const QString& aSourceFolder,
                       const QString& aOutputFolder, const QString& aThemeFolder, int aPageLevel);
    bool ProcessFile(const QString& aProjectFolder, const QString& aOutputRoot, const QString& aOutputFolder,
                     const QString& aSourcePath, const QString& aThemeFolder, int aPageLevel);
    bool GenerateHtmlFile(const QString& aProjectFolder, const QString& aOutputRoot, const QString& aOutputFolder,
                          const QString& aPagePath, const QString& aSourcePath, const QString& aThemeFolder,
                          int aPageLevel);
    QString GetPageTemplateFilePath(const QString& aSourcePath, const QString& aThemeFolder);
    bool RenderPageWithTemplate(const QString& aSourcePath, const QString& aPagePath, const QString& aTemplatePath);
    QString ProcessInDocumentShortcodes(const QString& aPageText, const QString& aSourcePath);
    void RemoveOutputOfExcludedItem(const QString& aProjectFolder, const QString& aOutputRoot, const QString& aPath,
                                    bool aIsFolder);
    /// True when the folder (and below) holds files but no main document.
    bool HoldsFilesButNoDocuments(const QString& aFolder) const;
    /// Pages of the folder that the history says we made from a document that no longer exists.
    void RemovePagesOfDeletedDocuments(const QString& aOutputFolder, const QString& aOutputRoot);
    void CopyNonPageFileToOutput(const QString& aOutputFolder, const QString& aSourcePath);
    void RecordHtmlFileGeneration(const QString& aSourcePath, const QString& aPagePath, const QString& aProjectFolder,
                                  const QString& aOutputRoot, bool aWasError);
    bool WriteUtf8(const QString& aPath, const QString& aText);
    QString SourceForLog(const QString& aSourcePath) const;

    std::shared_ptr<IWebsiteCompilerHost> FHost;
    std::unique_ptr<TRootTmplData> FRootData;
    std::unique_ptr<TTemplateContext> FTmplContext;
    QSet<QString> FMissingMetadata;
    QHash<QString, std::shared_ptr<const TTemplate>> FTemplates;
};
