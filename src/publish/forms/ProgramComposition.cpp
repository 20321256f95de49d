/*
 * Joins the program's layers at start-up: hooks, editors, views and publish pages are registered,
 * the data module gets its icon font, and the application context is filled in.
 */
#include "publish/forms/ProgramComposition.h"

#include "app/App.h"
#include "app/AppContext.h"
#include "app/GlobalDataModule.h"
#include "app/forms/AppForms.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "publish/PublishStartup.h"
#include "publish/forms/PublishForms.h"
#include "views/Views.h"
#include "word/AppImplForMSWord.h"
#include "word/forms/SettingsCheckView.h"
#include "workspace/WorkspaceHooks.h"

namespace ProgramComposition {

void RegisterAll(const std::shared_ptr<TWorkspaceUiApplication>& host)
{
    AppForms::InstallFormHooks();
    WorkspaceHooks::Install(host);
    WordForms::RegisterEditorForms();
    Views::RegisterViews();
    PublishForms::RegisterForms();
    // Registers a factory; the Word host itself is made only when this is called with a bus and a
    // pool.
    SetAppImplementationClass([](TQzEventBus& bus, TQzThreadPool& pool) -> std::shared_ptr<IApp> {
        return std::make_shared<TAppImplForMSWord>(bus, pool);
    });
}

bool StartDataModule(TdmGlobal& dm)
{
    if (!dm.LoadIconFont())
        return false;
    Views::RegisterCardIcons(dm);
    return true;
}

void CompleteContext(TAppContext& ctx)
{
    // A cacher already in the context is kept.
    if (!ctx.DocTypeSvcCacher)
        ctx.DocTypeSvcCacher = std::make_shared<TDocTypeServiceCacher>();
    PublishStartup::InstallInto(ctx);
    PublishStartup::ConnectToApplication();
}

} // namespace ProgramComposition
