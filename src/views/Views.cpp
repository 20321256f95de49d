#include "views/Views.h"

#include "data/QzDataHooks.h"
#include "views/DocMetadataSidebar.h"
#include "views/DocMetadataSubpanel.h"
#include "views/GlobalSettingsTab.h"
#include "views/NavViews.h"
#include "views/ProjectSettingsEditor.h"
#include "views/VersionCheckTab.h"
#include "views/corkboard/CorkboardEditor.h"
#include "views/corkboard/CorkboardGraphics.h"
#include "app/GlobalDataModule.h"
#include "views/MainDocMetadataSubpanel.h"
#include "app/PublishTargetGlobalsU.h"
#include "data/project/FileSysObjEx.h"
#include "workspace/BaseEditor.h"
#include "workspace/SidebarImplHelper.h"
#include "views/PdfViewer.h"
#include "views/StartPage.h"
#include "views/TableViewEditor.h"
#include "views/TextEditor.h"
#include "views/Viewers.h"
#include "views/outline/FolderEditor.h"
#include "views/outline/OutlineOptions.h"
#include "views/outline/ProjectOutlineLeftPaneView.h"
#include "ui/QzFormClassProvider.h"
#include "workspace/LeftPaneViews.h"

namespace Views {

void RegisterViews()
{
    // Each view adds its registration here as it lands; the order does not matter, since a
    // registry keeps the first class registered for a kind.
    EditorFormRegistry::Register(EditorClassOf<TfrmGlobalSettingsTab>());
    EditorFormRegistry::Register(EditorClassOf<TfrmProjectSettingsEditor>());
    EditorFormRegistry::Register(EditorClassOf<TfrmVersionCheckTab>());
    EditorFormRegistry::Register(EditorClassOf<TfrmStartPageEditor>());
    EditorFormRegistry::Register(EditorClassOf<TfrmTextEditor>());
    EditorFormRegistry::Register(EditorClassOf<TfrmImageViewer>());
    EditorFormRegistry::Register(EditorClassOf<TfrmSvgViewer>());
    EditorFormRegistry::Register(EditorClassOf<TfrmPdfViewer>());
    EditorFormRegistry::Register(EditorClassOf<TfrmCorkboardEditor>());
    EditorFormRegistry::Register(EditorClassOf<TfrmTableViewEditor>());
    EditorFormRegistry::Register(EditorClassOf<TfrmFolderEditor>());
    // The outline's own display options; a host edition that registered its own first keeps it.
    TQzFormClassProvider::GetInst().RegisterFormClass(
        QStringLiteral("outlineOptionsForm"),
        [](QObject* aOwner) -> QWidget* { return TfrmBase::CreateForm<TfrmBaseOutlineOptions>(aOwner); });
    // The find view of the left pane and the navigation views it hosts.
    NavViews::Register();
    TLeftPaneViewFormClassProvider::GetInst().RegisterFormClass(
        TLeftPaneView::lpvProjectOutline, ViewFormClassOf<TfrmProjectOutlineLeftPaneView, TfrmBaseLeftPaneView>());
    TSidebarFormClassProvider::GetInst().RegisterFormClass(TSidebarFormClassProvider::cMetadataSidebarType,
                                                           ViewFormClassOf<TfrmDocMetadata, TfrmBaseSidebar>());
    // The main document's page; every other kind shares the sidebar's any-file page.
    const auto mainDocPage = ViewFormClassOf<TfrmMainDocMetadataSubpanel, TfrmBaseDocMetadataSubpanel>();
    TMetadataSubpanelClasses::GetInst().Register(mainDocPage);
    // The host registers it under its main document extension too; the first registration wins.
    TMetadataFormClassProvider::GetInst().RegisterFormClass(QzDataHooks::MainDocFileExt(), mainDocPage.ClassName);
}

void RegisterCardIcons(TdmGlobal& dm)
{
    TdmCorkboardGraphics& cards = TdmCorkboardGraphics::GetInstance();
    cards.ClearFileTypeIconCache();
    for (const TdmGlobal::TCardIcon& icon : TdmGlobal::CardIconTable())
        cards.AddFileTypeIconPng(icon.Key, dm.CardIconPng(icon.Key));
    for (const TdmGlobal::TCardIcon& icon : TdmGlobal::CardIconTable())
        for (const QString& ext : icon.Aliases)
            cards.RegisterFileExtensionAlias(ext, icon.Key);
}

} // namespace Views
