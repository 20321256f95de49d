/*
 * Hosts the project outline in the left pane: it creates a folder tree view, fills the pane with
 * it, and forwards opening, closing and scaling to it. The tree exists only after FormCreate, so
 * the other methods test for it first.
 */
#include "views/outline/ProjectOutlineLeftPaneView.h"

#include "data/project/FileSysObjEx.h"
#include "data/project/WorkSpaceContext.h"
#include "views/outline/FolderTreeView.h"

#include <QVBoxLayout>

TfrmProjectOutlineLeftPaneView::TfrmProjectOutlineLeftPaneView(QObject* AOwner, TAppContext* aAppCtx,
                                                               std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                               TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseLeftPaneView(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    setObjectName(QStringLiteral("frmProjectOutlineLeftPaneView"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
}

void TfrmProjectOutlineLeftPaneView::FormCreate()
{
    FOutline = TfrmBase::CreateForm<TfrmFolderTreeView>(TFolderViewType::fvtSingleColumnTree, this, AppCtx(),
                                                        MainTabsFormIntf(), GetWorkspaceCtx(),
                                                        TFileSelectorType::dstMainNavOutline, false, true, this);
    // Relies on the layout that the constructor installed.
    layout()->addWidget(FOutline);
    FOutline->show();
}

// True only when the outline was told to open a folder; false also covers a folder that is already
// shown and not forced to reopen.
bool TfrmProjectOutlineLeftPaneView::OpenProject(const QString& aPrjFolder, const QString& aFileToSelect,
                                                 bool aForceReopen, bool aGenerateSelectEvent)
{
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    const QString folder = OutlineFolderFor(ws, aPrjFolder);
    if (folder.isEmpty() || !ws || !FOutline)
        return false;
    if (!aForceReopen && FOutline->RootFSO() && FOutline->RootFSO()->FullPath() == folder)
        return false;
    const auto root = ws->RootFso();
    if (!root)
        return false;
    TFileSysObjEx* node = root->FullPath() == folder ? root.get() : root->FindByPath(folder, true);
    // A path that names a document opens the folder around it, as a document cannot be the root of
    // the outline.
    if (node && !node->IsDirectory() && node->ParentEx())
        node = node->ParentEx();
    if (!node)
        return false;
    FOutline->OpenRootFolder(node, aFileToSelect, aForceReopen, aGenerateSelectEvent);
    return true;
}

void TfrmProjectOutlineLeftPaneView::CloseProject()
{
    if (FOutline)
        FOutline->CloseRootFolder();
}

// Does not refuse to close. Moving the focus to the tree takes it away from a cell editor that is
// open or about to open.
bool TfrmProjectOutlineLeftPaneView::FormCloseQuery()
{
    if (FOutline && FOutline->treeOutline->IsEditingCellOrAboutToEditCell())
        FOutline->treeOutline->setFocus();
    return true;
}

// The base class scales the pane first, then the outline gets the same values.
void TfrmProjectOutlineLeftPaneView::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    TfrmBaseLeftPaneView::PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    if (FOutline)
        FOutline->PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
}
