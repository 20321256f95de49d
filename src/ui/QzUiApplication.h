#pragma once

// The widget kit's part of the program's host (IQzAppHost): what the kit asks the application above
// it and only the application knows: the editor containers and editors of the workspace, a
// project's event bus and navigation, the project manager, and how a metadata change is saved and
// announced. The program's one host object implements it (with the application core's IAppHost) and
// is installed once at start-up with QzAppHost::Install; until then (and in tests of the kit alone)
// the base class answers as a program without those layers would.
//
//     class TMyUiApplication : public IQzUiApplication { ... overrides ... };
//     QzAppHost::Install(std::make_shared<TMyUiApplication>());
//     QzUiApp::Get().ProjectDbMgrOf(ctx);

#include "data/DocPropTypes.h"
#include "foundation/QzAppHost.h"

#include <QIcon>
#include <QString>

#include <memory>

class QObject;
class QWidget;
class INavigatableFormParent;
class IQzUiThemeProvider;
class TQzStringTree;
class TAppContext;
class TProjectDbMgr;
class TSQLFileMeta;
class TWorkSpaceContext;

class IQzUiApplication : public virtual IQzAppHost
{
public:
    virtual ~IQzUiApplication() = default;

    // ---- the workspace ----
    /// Opens the file when `candidate` is an editor container; answers whether it was one.
    virtual bool TryOpenFileInContainer(QWidget* candidate, const QString& filePath, TFileViewMode viewMode,
                                        const QString& projectFolder, TWorkSpaceContext* ctx, QWidget* sender);
    /// The supported view mode when `candidate` is a file editor; false when it is none.
    virtual bool EditorFileViewModeOf(QWidget* candidate, TFileViewMode& mode);
    /// Whether the form takes part on its project's event bus.
    virtual bool TakesPartOnWorkspaceBus(QObject* form);
    /// Registers and unregisters a form on its project's bus. Unregistering a form the bus does
    /// not hold does nothing.
    virtual void RegisterSubscriber(TWorkSpaceContext* ctx, QObject* form);
    virtual void UnregisterSubscriber(TWorkSpaceContext* ctx, QObject* form);
    /// The navigation host of a project's workspace; null when it has none.
    virtual INavigatableFormParent* WorkspaceNavigationParent(TWorkSpaceContext* ctx);

    // ---- the application core ----
    /// The project manager of an application context; null without one.
    virtual TProjectDbMgr* ProjectDbMgrOf(TAppContext* ctx);
    /// The file last selected in the project, as the application core stored it; empty when unknown.
    virtual QString ReadProjectLastSelectedFile(TAppContext* ctx, const QString& projectFolder);
    /// Saves fields of one row (asynchronously) as a text field: the text-properties time is
    /// stamped. The application core saves through its one writer (TAppUtils::SaveFileMetadata);
    /// base: by the same rules, without announcing it.
    virtual void SaveFileMetadata(TAppContext* ctx, const QString& prjFolder, const QString& path, TSQLFileMeta& meta,
                                  const QString& fieldsCsv);
    /// Announces a metadata change of one document, and a tag's new name. Base: nothing.
    virtual void PostFileMetadataModified(TAppContext* ctx, const QString& projectFolder, const QString& path,
                                          const std::shared_ptr<TSQLFileMeta>& meta, const QString& fieldName);
    virtual void PostTagNameChanged(TAppContext* ctx, const QString& projectFolder, qint64 tagId,
                                    const QString& tagName);
    /// Icons of the status, label and tag lists (base: none).
    virtual QIcon StatusIcon(TAppContext* ctx, int iconIndex);
    virtual QIcon LabelIcon(TAppContext* ctx, int iconIndex);
    virtual QIcon TagIcon(TAppContext* ctx);
    /// Asks before something is deleted (base: a warning box with OK and Cancel).
    virtual bool ConfirmWarning(const QString& question);
    /// Replaces the application-name placeholder in a text (base: the text unchanged).
    virtual QString ReplaceAppNamePlaceholder(const QString& text);

    // ---- the look of trees ----
    /// The application's theme; null for the kit's light theme.
    virtual const IQzUiThemeProvider* UiThemeProvider(TAppContext* ctx);
    /// The style sheet of HTML-painted trees (base: the kit's, QzTreeLook::DefaultCssStyles).
    virtual QString CssStylesForHtmlPainting(int ppi, TAppContext* ctx, const IQzUiThemeProvider* theme,
                                             double appScale, double moduleScale);
    /// Gives a tree the application's look (base: QzTreeLook::DefaultNormize).
    virtual void NormizeTreeViewAppearance(TQzStringTree* tree, const IQzUiThemeProvider* theme);
};

namespace QzUiApp {
/// The installed host's kit part (UI thread); the base class's answers while the installed host
/// (QzAppHost::Install) is none or no IQzUiApplication.
IQzUiApplication& Get();
} // namespace QzUiApp
