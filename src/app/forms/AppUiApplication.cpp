/*
 * Passes the widget kit's requests on to the context, `TAppUtils`, `AppGlobals` and the global
 * event bus, and keeps no state of its own. A null context is allowed throughout: the getters then
 * answer null or an empty string and the others do nothing. Only `UiThemeProvider` first looks for
 * the application's own context.
 */
#include "app/forms/AppUiApplication.h"

#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/QzEventBus.h"
#include "data/project/ProjectDbMgr.h"

TProjectDbMgr* TAppUiApplication::ProjectDbMgrOf(TAppContext* ctx)
{
    // Borrowed: the context goes on owning the manager, so the caller must not delete it.
    return ctx ? ctx->ProjectDbMgr.get() : nullptr;
}

QString TAppUiApplication::ReadProjectLastSelectedFile(TAppContext* ctx, const QString& projectFolder)
{
    // An empty folder gives an empty string without any read.
    return ctx && !projectFolder.isEmpty() ? TAppUtils::ReadProjectLastSelectedFile(*ctx, projectFolder) : QString();
}

void TAppUiApplication::SaveFileMetadata(TAppContext* ctx, const QString& prjFolder, const QString& path,
                                         TSQLFileMeta& meta, const QString& fieldsCsv)
{
    if (ctx)
        TAppUtils::SaveFileMetadata(*ctx, prjFolder, path, &meta, fieldsCsv, true, false, true, nullptr);
}

void TAppUiApplication::PostFileMetadataModified(TAppContext* ctx, const QString& projectFolder, const QString& path,
                                                 const std::shared_ptr<TSQLFileMeta>& meta, const QString& fieldName)
{
    // The event is built only once a bus is there to take it; while the program closes, the change
    // is dropped.
    if (ctx && ctx->GlobalEventBus && !AppGlobals::IsAppClosing())
        ctx->GlobalEventBus->Post(
            std::make_unique<TEventFileMetadataModified>(nullptr, projectFolder, path, meta, fieldName, false));
}

void TAppUiApplication::PostTagNameChanged(TAppContext* ctx, const QString& projectFolder, qint64 tagId,
                                           const QString& tagName)
{
    if (ctx && ctx->GlobalEventBus)
        ctx->GlobalEventBus->Post(std::make_unique<TEventTagNameChanged>(nullptr, projectFolder, tagId, tagName));
}

QString TAppUiApplication::ReplaceAppNamePlaceholder(const QString& text)
{
    return AppGlobals::ReplaceAppNamePlaceholder(text);
}

const IQzUiThemeProvider* TAppUiApplication::UiThemeProvider(TAppContext* ctx)
{
    // Trees take the application object's theme once there is one.
    if (!ctx)
        ctx = AppCtxOrNull();
    // Null as well while the context has no `App` yet, so callers must be ready for no theme.
    return ctx && ctx->App ? ctx->App->GetUiThemeProvider().get() : nullptr;
}
