/*
 * Gives each view that opens as a tab its caption, looked up through Tr, and the name of the form
 * that shows it. No service here opens a file or keeps state: GetEditorFormClass only picks a
 * name, which travels as a string. Most services answer with one fixed form whatever the
 * arguments. The corkboard and publishing services test the view mode first and leave the other
 * modes to the base class, and the unclassified service decides by path.
 */
#include "data/doctype/VirtualDocTypeServices.h"

#include "data/doctype/FileDocTypeServices.h"
#include "foundation/QzAppHooks.h"

namespace {

using QzAppHooks::Tr;

// Because a form class is passed on as a string, the services can name a form without knowing its
// type.
QString form(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

QString TCorkboardViewVirtualDocTypeServiceImpl::GetDocTypeDisplayName()
{
    return Tr("lngCorkboardView", "Corkboard");
}

TfrmBaseEditorClass TCorkboardViewVirtualDocTypeServiceImpl::GetEditorFormClass(const QString& projectFolder,
                                                                                const QString& path,
                                                                                TFileViewMode viewMode)
{
    // fvmCorkboard is tested on its own, so the corkboard opens in that mode whether or not
    // IsDocContentViewMode counts it as a content mode.
    if (IsDocContentViewMode(viewMode) || viewMode == TFileViewMode::fvmCorkboard)
        return form(EditorForms::TfrmCorkboardEditor);
    // A mode newly added to TFileViewMode ends up here unless IsDocContentViewMode accepts it.
    return TBaseDocTypeServiceImpl::GetEditorFormClass(projectFolder, path, viewMode);
}

QString TGlobalSettingsViewVirtualDocTypeServiceImpl::GetDocTypeDisplayName()
{
    return Tr("lngGlobalSettings", "Global Settings");
}

TfrmBaseEditorClass TGlobalSettingsViewVirtualDocTypeServiceImpl::GetEditorFormClass(const QString&, const QString&,
                                                                                     TFileViewMode)
{
    return form(EditorForms::TfrmGlobalSettingsTab);
}

QString TTableViewVirtualDocTypeServiceImpl::GetDocTypeDisplayName()
{
    // The English caption is "Detailed Outline", while the key and the class speak of a table
    // view; search for both when tracing this view.
    return Tr("lngProjectTableView", "Detailed Outline");
}

TfrmBaseEditorClass TTableViewVirtualDocTypeServiceImpl::GetEditorFormClass(const QString&, const QString&,
                                                                            TFileViewMode)
{
    return form(EditorForms::TfrmTableViewEditor);
}

QString TStartPageVirtualDocTypeServiceImpl::GetDocTypeDisplayName()
{
    return Tr("lngStartPage", "Start Page");
}

TfrmBaseEditorClass TStartPageVirtualDocTypeServiceImpl::GetEditorFormClass(const QString&, const QString&,
                                                                            TFileViewMode)
{
    return form(EditorForms::TfrmStartPageEditor);
}

QString TProjectSettingsVirtualDocTypeServiceImpl::GetDocTypeDisplayName()
{
    return Tr("lngProjectSettings", "Project Settings");
}

TfrmBaseEditorClass TProjectSettingsVirtualDocTypeServiceImpl::GetEditorFormClass(const QString&, const QString&,
                                                                                  TFileViewMode)
{
    return form(EditorForms::TfrmProjectSettingsEditor);
}

QString TProjectPublishVirtualDocTypeServiceImpl::GetDocTypeDisplayName()
{
    return Tr("lngPublishDocs", "Publish Documents");
}

TfrmBaseEditorClass TProjectPublishVirtualDocTypeServiceImpl::GetEditorFormClass(const QString& projectFolder,
                                                                                 const QString& path,
                                                                                 TFileViewMode viewMode)
{
    // Unlike the corkboard, this view has no mode of its own, so the content test alone decides.
    if (IsDocContentViewMode(viewMode))
        return form(EditorForms::TfrmProjectPublishEditor);
    return TBaseDocTypeServiceImpl::GetEditorFormClass(projectFolder, path, viewMode);
}

// This service has no caption override, so its display name is whatever the base classes give.
TfrmBaseEditorClass TMSWordSettingsCheckViewVirtualDocTypeServiceImpl::GetEditorFormClass(const QString&,
                                                                                          const QString&, TFileViewMode)
{
    return form(EditorForms::TfrmMSWordSettingsCheckTab);
}

QString TProjectVirtualDocTypeServiceImpl::GetDocTypeDisplayName()
{
    return Tr("lngProject", "Project");
}

TfrmBaseEditorClass TProjectVirtualDocTypeServiceImpl::GetEditorFormClass(const QString&, const QString&, TFileViewMode)
{
    return form(EditorForms::TfrmProjectWorkSpace);
}

TfrmBaseEditorClass TUnclassifiedVirtualDocTypeServiceImpl::GetEditorFormClass(const QString&, const QString& path,
                                                                               TFileViewMode)
{
    // The whole path must match, in any case: "versioncheck.virtual_unclassified" opens the tab,
    // but the same name with a folder in front does not.
    if (path.compare(QLatin1String("VersionCheck.Virtual_Unclassified"), Qt::CaseInsensitive) == 0)
        return form(EditorForms::TfrmVersionCheckTab);
    // An empty class name stands for "no editor"; the base class is not asked, so each further
    // page of this kind needs its own test above.
    return QString();
}
