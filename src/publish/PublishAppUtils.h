#pragma once

// The publishing operations the project's forms share: activating a website theme, the stage list
// of a run, the compile settings check, making sure a website compile has an output folder, and
// previewing a document's page in the browser through the local preview server. The dialogs that
// go with them (folder and file choosers, the server settings editor) are in forms/PublishDialogs.

#include "data/publish/PublishTypes.h"
#include "publish/framework/PublishContext.h"

#include <QString>
#include <functional>

class TAppContext;
class TProjectDbMgr;
class TQzEventBus;
class TSQLProjectData;

class TPublishAppUtils
{
public:
    /// Asks (with `aConfirm`), then sets the project's active theme and its site-generation time in
    /// one store, shows "Activated: <theme>" and posts `TEventThemeActivated` on the bus. False when
    /// nothing was done (no row, no such theme folder, cancelled).
    static bool HandleThemeActivation(const QString& aProjectFolder, TSQLProjectData* aRow,
                                      const QString& aThemeFolderName, TAppContext& aCtx, TQzEventBus* aWorkspaceBus,
                                      const void* aSender, bool aConfirm);
    /// One step per stage, compile then upload, reset; status 1 for the stages asked for, else 0.
    static void CreatePublishSteps(TPublishStepList& aSteps, TPublishStages aStages);
    /// A protocol, server, user and password, and a local folder (or the temporary one).
    static bool HasUploadSettingsProvided(const TPublishSettings& aSettings);
    static bool ValidateProjectCompileSettings(const TPublishSettings& aSettings, const QString& aProjectFolder,
                                               TAppContext& aCtx, QString& aError);
    /// The same check with a run's managers (the publish process manager's).
    static bool ValidateProjectCompileSettings(const TPublishSettings& aSettings, const QString& aProjectFolder,
                                               const TPublishContext& aCtx, QString& aError);
    /// The folder of a website compile without a local folder: "<temp>/<project name>TmpSite", with
    /// "02", "03"... appended while the path exists.
    static QString NewTempOutputFolder(const QString& aTempRoot, const QString& aProjectFolder);
    /// Gives the project's (type, no upload) settings a temporary output folder when they have no
    /// folder at all, creates it and stores the settings list. False when the project data is missing.
    static bool EnsureHasCompilationOutputFolder(const QString& aProjectFolder, TAppContext& aCtx, TPublishType aType);
    /// The same over the manager of open projects alone; says nothing when the project data is missing.
    static bool EnsureHasCompilationOutputFolder(const QString& aProjectFolder, TProjectDbMgr& aProjects,
                                                 TPublishType aType);
    /// True when the site root folder holds a file (not in a subfolder) that can become a page.
    static bool SiteRootHasDocumentSupportsHtmlOutput(const QString& aSiteRoot);

    /// What previewing a document leads to.
    enum class TPreviewOutcome { Open, CannotOutputHtml, NeedDocInRoot, NotIncluded };
    struct TPreviewPlan
    {
        TPreviewOutcome Outcome = TPreviewOutcome::CannotOutputHtml;
        /// The document previewed (the project's default document in place of Trash, the site root
        /// or nothing).
        QString Source;
    };
    /// The decision of a preview: `aIncluded` answers whether a document is published.
    static TPreviewPlan PlanPreview(const QString& aProjectFolder, const QString& aSourceFile,
                                    const std::function<bool(const QString&)>& aIncluded);
    /// Previews the document's page in the browser: the preview server's address of its page is
    /// opened by the desktop; otherwise a notification says why not.
    static void PreviewFileInBrowser(const QString& aProjectFolder, const QString& aSiteRootFolder,
                                     const QString& aSourceFile, TAppContext& aCtx);
    /// True when the file's extension has a document-type service that makes HTML pages.
    static bool SupportsHtmlOutput(const QString& aFilePath);
};
