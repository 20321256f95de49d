/*
 * Fills the registries through which publishing's editors and pages are created by class. Editors
 * go to the editor registry, and target pages go to FormClasses() under their class names, where
 * TfrmProjectPublishEditor looks them up. The website theme page and the project tab get callbacks
 * instead, which lead to the theme manager and the browser preview.
 */
#include "publish/forms/PublishForms.h"

#include "publish/PublishAppUtils.h"
#include "publish/forms/BasePublishForm.h"
#include "publish/forms/BaseWebsitePublish.h"
#include "publish/forms/MetadataToExcelPublish.h"
#include "publish/forms/ProjectPublishEditor.h"
#include "publish/forms/SingleWordDocPublish.h"
#include "publish/forms/ThemeForms.h"
#include "views/WebsiteSettingsPages.h"
#include "workspace/BaseEditor.h"
#include "workspace/ProjectWorkspaceInner.h"

namespace PublishForms {

TFormClassRegistry<QString, TPublishFormClass>& FormClasses()
{
    // Made on the first call, so it exists whenever a registration or lookup comes, whatever the
    // order of static initialisation.
    static TFormClassRegistry<QString, TPublishFormClass> registry;
    return registry;
}

namespace {
template <class T>
void RegisterPage()
{
    const TPublishFormClass cls = ViewFormClassOf<T, TfrmBasePublishForm>();
    // The key must equal the target's PublishFormClass; a name not found here makes
    // EnsureTargetForm show its "not available" note.
    FormClasses().RegisterFormClass(cls.ClassName, cls);
}
} // namespace

void RegisterForms()
{
    EditorFormRegistry::Register(EditorClassOf<TfrmProjectPublishEditor>());
    RegisterPage<TfrmLocalFolderWebsitePublish>();
    RegisterPage<TfrmSftpWebsitePublish>();
    RegisterPage<TfrmFtpWebsitePublish>();
    RegisterPage<TfrmMetadataToExcelPublish>();
    RegisterPage<TfrmSingleWordDocPublish>();
    EditorFormRegistry::Register(EditorClassOf<TfrmThemeTopLevelFolderEditor>());
    // The website settings' theme page hosts the theme manager.
    TfrmProjectSettingsWebsiteThemes::ThemeMgrFactory() = [](TfrmProjectSettingsWebsiteThemes& aPage,
                                                             QWidget* aParent) -> QWidget* {
        return TfrmBase::CreateForm<TfrmThemeMgr>(&aPage, aPage.AppCtx(), aPage.MainTabsFormIntf(),
                                                  aPage.GetWorkspaceCtx(), aParent);
    };
    TfrmProjectSettingsWebsiteThemes::ThemeMgrShow() = [](QWidget* aThemeMgr) {
        // The cast gives null for a null or different widget, and then nothing is shown.
        if (auto* mgr = qobject_cast<TfrmThemeMgr*>(aThemeMgr))
            mgr->ShowThemeListsAndData();
    };
    // The project tab's Preview button opens the document's page of the preview server.
    TfrmProjectWorkspaceInner::WebPreviewHandler() = [](const QString& aProjectFolder, const QString& aSiteRootFolder,
                                                        const QString& aSourceFile, TAppContext& aCtx) {
        TPublishAppUtils::PreviewFileInBrowser(aProjectFolder, aSiteRootFolder, aSourceFile, aCtx);
    };
}

} // namespace PublishForms
