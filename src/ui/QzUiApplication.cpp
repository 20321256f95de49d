/*
 * Supplies the answers the widget kit gets when no application stands above it, and picks who
 * answers. Questions about the workspace or the project get false, null or empty results, and
 * announcements do nothing. Saving metadata, asking for confirmation and styling trees do have
 * working defaults, which pass the call on to the data layer or the kit's own helpers.
 * QzUiApp::Get() returns the installed host when it implements this interface, else a shared base
 * object.
 */
#include "ui/QzUiApplication.h"

#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/QzDataHooks.h"
#include "data/project/ProjectDbMgr.h"
#include "ui/BaseAppListViewFormU.h"
#include "ui/QzUiUtils.h"

bool IQzUiApplication::TryOpenFileInContainer(QWidget*, const QString&, TFileViewMode, const QString&,
                                              TWorkSpaceContext*, QWidget*)
{
    return false;
}

// `mode` is left untouched, so a caller may read it only after a true result.
bool IQzUiApplication::EditorFileViewModeOf(QWidget*, TFileViewMode&)
{
    return false;
}

bool IQzUiApplication::TakesPartOnWorkspaceBus(QObject*)
{
    return false;
}

// Empty to match TakesPartOnWorkspaceBus, which answers false for every form here: there is no bus
// to join or leave.
void IQzUiApplication::RegisterSubscriber(TWorkSpaceContext*, QObject*) {}

void IQzUiApplication::UnregisterSubscriber(TWorkSpaceContext*, QObject*) {}

INavigatableFormParent* IQzUiApplication::WorkspaceNavigationParent(TWorkSpaceContext*)
{
    return nullptr;
}

TProjectDbMgr* IQzUiApplication::ProjectDbMgrOf(TAppContext*)
{
    return nullptr;
}

QString IQzUiApplication::ReadProjectLastSelectedFile(TAppContext*, const QString&)
{
    return QString();
}

void IQzUiApplication::SaveFileMetadata(TAppContext* ctx, const QString& prjFolder, const QString& path,
                                        TSQLFileMeta& meta, const QString& fieldsCsv)
{
    // ProjectDbMgrOf is virtual, so a host that overrides only that method already gets working
    // saves. With the base answer, null, the save is dropped without a message.
    TProjectDbMgr* projects = ProjectDbMgrOf(ctx);
    TMetadataDbMgr* mgr = projects ? projects->MetadataDbMgr() : nullptr;
    // The rules of every save of a row, as the application core's writer follows them.
    if (mgr)
        mgr->SaveFileMetadata(prjFolder, path, meta, fieldsCsv, true, true);
}

void IQzUiApplication::PostFileMetadataModified(TAppContext*, const QString&, const QString&,
                                                const std::shared_ptr<TSQLFileMeta>&, const QString&)
{}

void IQzUiApplication::PostTagNameChanged(TAppContext*, const QString&, qint64, const QString&) {}

QIcon IQzUiApplication::StatusIcon(TAppContext*, int)
{
    return QIcon();
}

QIcon IQzUiApplication::LabelIcon(TAppContext*, int)
{
    return QIcon();
}

QIcon IQzUiApplication::TagIcon(TAppContext*)
{
    return QIcon();
}

bool IQzUiApplication::ConfirmWarning(const QString& question)
{
    return QzUiUtils::MsgBoxWarningOkCancel(question);
}

QString IQzUiApplication::ReplaceAppNamePlaceholder(const QString& text)
{
    return text;
}

const IQzUiThemeProvider* IQzUiApplication::UiThemeProvider(TAppContext*)
{
    return nullptr;
}

QString IQzUiApplication::CssStylesForHtmlPainting(int ppi, TAppContext*, const IQzUiThemeProvider* theme,
                                                   double appScale, double moduleScale)
{
    return QzTreeLook::DefaultCssStyles(ppi, theme, appScale, moduleScale);
}

void IQzUiApplication::NormizeTreeViewAppearance(TQzStringTree* tree, const IQzUiThemeProvider* theme)
{
    QzTreeLook::DefaultNormize(tree, theme);
}

namespace QzUiApp {
IQzUiApplication& Get()
{
    // Made on the first call and kept until the program ends, so the fallback reference stays
    // valid whatever happens to the host.
    static IQzUiApplication base;
    // The host is installed and replaced on the UI thread, where the kit asks: the slot keeps the
    // object alive for the length of the caller's use.
    auto* app = dynamic_cast<IQzUiApplication*>(QzAppHost::Get().get());
    // The cast gives null both for no host and for a host of another kind, and either way the base
    // answers. It has to be dynamic because IQzAppHost is a virtual base, from which static_cast
    // cannot go down. Ask again for each use instead of storing the reference, since the host can
    // be replaced.
    return app ? *app : base;
}
} // namespace QzUiApp
