/*
 * Hosts a folder tree in an editor tab and decides which folder of the project it shows. The tab
 * is known by a virtual path, the project folder with VirtualExt appended, while the tree's root
 * is a real folder that OpenFile works out from the path or the workspace's selection.
 * ReloadDataToUI goes back through OpenFile with the force flag set. Focus, sidebar and cell-edit
 * requests are handed to FOutline, which the constructor makes and the methods use without a null
 * test.
 */
#include "views/TableViewEditor.h"

#include "foundation/QzAppHooks.h"
#include "app/AppCommonTypes.h"
#include "app/AppLang.h"
#include "app/AppUtils.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzFileUtils.h"
#include "ui/QzStringTree.h"
#include "workspace/ViewHtml.h"
#include "views/outline/FolderTreeView.h"

#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QVBoxLayout>

TfrmTableViewEditor::TfrmTableViewEditor(QObject* AOwner, TAppContext* aAppCtx,
                                         std::shared_ptr<IMainTabs> aMainTabsFormIntf, TWorkSpaceContext* aWorkspaceCtx,
                                         QWidget* aParent)
    : TfrmBaseVirtualFileEditor(AOwner, aAppCtx, aMainTabsFormIntf, aWorkspaceCtx, aParent)
{
    resize(844, 656);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The base class was given aMainTabsFormIntf without a move, so the pointer is still valid
    // here, and this last use can move it.
    FOutline = TfrmBase::CreateForm<TfrmFolderTreeView>(TFolderViewType::fvtMetadataAsOneColumn, this, aAppCtx,
                                                        std::move(aMainTabsFormIntf), aWorkspaceCtx,
                                                        TFileSelectorType::dstMajorColOutliner, false, true, this);
    FOutline->OpenDocInNewTabByDefault = true;
    layout->addWidget(FOutline);
    FOutline->show();
}

// A trailing delimiter is dropped first, so "/work/Book" and "/work/Book/" give the same virtual
// path.
QString TfrmTableViewEditor::TableViewPathOf(const QString& aProjectFolder)
{
    return QzFileUtils::RemoveTrailingPathDelimiter(aProjectFolder) + QLatin1String(VirtualExt);
}

// The extension matches in any letter case, but the folder before it must match exactly, apart
// from a trailing delimiter on the project folder. An empty project folder matches nothing.
bool TfrmTableViewEditor::IsTableViewPathOf(const QString& aFilePath, const QString& aProjectFolder)
{
    const QLatin1String ext(VirtualExt);
    if (aProjectFolder.isEmpty() || !aFilePath.endsWith(ext, Qt::CaseInsensitive))
        return false;
    return aFilePath.chopped(ext.size()) == QzFileUtils::RemoveTrailingPathDelimiter(aProjectFolder);
}

// A file is shown through its parent: "/Book/ch1/a.txt" gives "/Book/ch1". A folder holding only
// its default file is treated like a file, so its parent is shown too. Other paths, including ones
// that do not exist, come back unchanged.
QString TfrmTableViewEditor::FolderToShow(const QString& aPath)
{
    const QFileInfo fi(aPath);
    if (fi.isFile() || (fi.isDir() && TAppUtils::IsFolderWithDefaultFileOnly(aPath)))
        return QzFileUtils::GetParentFolder(aPath);
    return aPath;
}

// Returns true on every path, even when nothing was loaded, so the result does not tell whether
// the outline changed.
bool TfrmTableViewEditor::OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen,
                                   bool aFocusEditor, const QString& AExtraParam, TFileViewMode aFileOpenMode)
{
    // The tab keeps its virtual path as its file: that is what the window asks it about.
    TfrmBaseVirtualFileEditor::OpenFile(aDocPath, AProjectFolder, aForceReopen, aFocusEditor, AExtraParam,
                                        aFileOpenMode);
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    if (!ws)
        return true;
    const QString prj = ws->ProjectFolder();
    QString p = aDocPath;
    // A virtual path names the tab and not a folder, so the selected file decides instead, and
    // without one the project folder does.
    if (p.isEmpty() || AppCommonTypes::IsVirtualFile(p))
        p = ws->GetSingleSelectedFilePath();
    if (p.isEmpty())
        p = prj;
    p = QzFileUtils::RemoveTrailingPathDelimiter(FolderToShow(p));
    if (p.isEmpty())
        return true;
    TFileSysObjEx* shown = FOutline->RootFSO();
    // Reloading the folder already shown is skipped unless forced. Both sides are compared without
    // a trailing delimiter, or the same folder could look different.
    if (!aForceReopen && shown && QzFileUtils::RemoveTrailingPathDelimiter(shown->FullPath()) == p)
        return true;
    auto root = ws->RootFso();
    if (!root)
        return true;
    // The project's root is matched directly; only other paths are searched for below it.
    TFileSysObjEx* n =
        QzFileUtils::RemoveTrailingPathDelimiter(root->FullPath()) == p ? root.get() : root->FindByPath(p, true);
    // A path that is not found, or is not a folder, leaves the outline as it was.
    if (n && n->IsDirectory())
        FOutline->OpenRootFolder(n, GetCurrentFilePath(true), aForceReopen, true);
    return true;
}

bool TfrmTableViewEditor::CloseFile(bool, bool)
{
    return true;
}

void TfrmTableViewEditor::ReloadDataToUI()
{
    // The force flag is needed because the root is the folder already shown, which OpenFile would
    // otherwise skip. An outline without a root has nothing to reload.
    if (TFileSysObjEx* root = FOutline->RootFSO())
        OpenFile(root->FullPath(), GetProjectFolder(), true, false, QString(), TFileViewMode::fvmUndefined);
}

void TfrmTableViewEditor::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    TfrmBaseVirtualFileEditor::PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    FOutline->PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
}

QString TfrmTableViewEditor::GetCaptionForTabHeader(const QString&, TAppContext*) const
{
    return QzAppHooks::Tr("lngProjectTableView", "Detailed Outline");
}

QIcon TfrmTableViewEditor::GetImageForTabHeader() const
{
    const QImage img = ViewHtml::SnippetImage(QStringLiteral("/ImageList/Standard/33"));
    // A missing image gives an empty icon.
    return img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img));
}

// Shows the real folder in the outline instead of the tab's virtual path, and the project folder
// while the outline has no root.
QString TfrmTableViewEditor::GetUrlForAddressBar() const
{
    TFileSysObjEx* root = FOutline->RootFSO();
    const QString path = root ? root->FullPath() : QString();
    return path.isEmpty() ? GetProjectFolder() : path;
}

// File commands get the node selected in the outline, since the tab's own path is virtual.
QString TfrmTableViewEditor::GetFilePathForManipulation() const
{
    return FOutline->GetSelectedFilePath();
}

void TfrmTableViewEditor::AfterEditorTabActivated(TEditorActivationCause aCause)
{
    TfrmBaseVirtualFileEditor::AfterEditorTabActivated(aCause);
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    const QString current = ws ? ws->GetCurrentRealFile() : QString();
    // Without a workspace or a current real file, the outline's selection is left alone.
    if (!current.isEmpty())
        FOutline->SelectNodeByFilePath(current, false, false);
}

bool TfrmTableViewEditor::IsYourFile(const QString& aFilePath) const
{
    // Only this project's table view: with two projects in one window each keeps its own tab.
    return IsTableViewPathOf(aFilePath, GetProjectFolder());
}

int TfrmTableViewEditor::GetWidthForWorkingAsLeftSidebarMode() const
{
    return FOutline->GetWidthForWorkingAsLeftSidebarMode();
}

void TfrmTableViewEditor::OnChangeSidebarMode(bool aEnterSidebarMode)
{
    FOutline->OnChangeSidebarMode(aEnterSidebarMode);
}

bool TfrmTableViewEditor::FormCloseQuery()
{
    // A cell being edited is ended, and what was typed kept, before the tab goes.
    FOutline->EndCellEdit();
    return true;
}

bool TfrmTableViewEditor::FocusEditor()
{
    // Focus goes to the tree inside the outline form, not to the form around it.
    FOutline->treeOutline->setFocus();
    return true;
}
