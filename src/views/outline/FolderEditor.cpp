/*
 * Shows a folder as a tab by embedding an outline rooted at that folder and repeating three of the
 * outline's commands in the tab's top bar. Opening first turns the given path into a folder, then
 * looks that folder up in the workspace's tree, and only when a node is found hands it to the
 * outline and the path to the base class. Between calls the tab keeps just the folder's path, and
 * the node is looked up again when it is needed. A selection made elsewhere is judged by whether
 * its path is found below that root.
 */
#include "views/outline/FolderEditor.h"

#include "foundation/QzAppHooks.h"
#include "app/AppLang.h"
#include "app/AppUtils.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzFileUtils.h"
#include "views/outline/FolderTreeView.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

TfrmFolderEditor::TfrmFolderEditor(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                   TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseFileEditor(AOwner, aAppCtx, aMainTabsFormIntf, aWorkspaceCtx, aParent)
{
    auto* body = new QVBoxLayout(pnlBody);
    body->setContentsMargins(0, 0, 0, 0);
    FOutline = TfrmBase::CreateForm<TfrmFolderTreeView>(TFolderViewType::fvtMetadataAsOneColumn, this, aAppCtx,
                                                        aMainTabsFormIntf, aWorkspaceCtx,
                                                        TFileSelectorType::dstMajorColOutliner, true, false, pnlBody);
    FOutline->setObjectName(QStringLiteral("FolderOutline"));
    FOutline->OpenDocInNewTabByDefault = false;
    body->addWidget(FOutline);
    FOutline->show();

    auto* bar = static_cast<QHBoxLayout*>(pnlFileEditorTopBar->layout());
    // Each entry carries the address of a button member, then the object name, the translation key
    // and the fallback text, so the loop can create a button and store it in its member in one
    // step.
    const std::pair<QToolButton**, std::pair<const char*, std::pair<const char*, const char*>>> buttons[] = {
        {&btnExpand, {"btnExpand", {"lngFullCollapse", "Full Collapse"}}},
        {&btnFullExpand, {"btnFullExpand", {"lngFullExpand", "Full expand"}}},
        {&btnConfigOutlineView,
         {"btnConfigOutlineView", {"lngMoreOutlineDisplayOptions", "More outline display options..."}}}};
    // Matched to the buttons by position: a button added above needs its glyph at the same place
    // here.
    const char* glyphs[] = {"\u2212", "+", "\u2699"};
    int i = 0;
    for (const auto& [btn, spec] : buttons) {
        *btn = new QToolButton(pnlFileEditorTopBar);
        (*btn)->setObjectName(QString::fromLatin1(spec.first));
        (*btn)->setText(QString::fromUtf8(glyphs[i++]));
        (*btn)->setToolTip(QzAppHooks::Tr(spec.second.first, spec.second.second));
        (*btn)->setAutoRaise(true);
        (*btn)->setFixedSize(ScaleControlSize(34), ScaleControlSize(27));
        bar->addWidget(*btn);
    }
    // The levels of the outline's collapse button are offered here too.
    btnExpand->setMenu(FOutline->ExpandCollapseMenu());
    // With MenuButtonPopup the button's face still runs its own click, a full collapse, and only
    // the arrow beside it opens the menu of levels.
    btnExpand->setPopupMode(QToolButton::MenuButtonPopup);
    QzCallbackGuard::Connect(btnExpand, &QToolButton::clicked, this, QStringLiteral("FolderTabCollapse"),
                             [this] { FOutline->FullCollapseTreeView(); });
    QzCallbackGuard::Connect(btnFullExpand, &QToolButton::clicked, this, QStringLiteral("FolderTabExpand"),
                             [this] { FOutline->FullExpandTreeView(); });
    QzCallbackGuard::Connect(btnConfigOutlineView, &QToolButton::clicked, this, QStringLiteral("FolderTabOptions"),
                             [this] { FOutline->ShowOptionsPopupForm(btnConfigOutlineView); });
}

TfrmFolderEditor::~TfrmFolderEditor() = default;

QString TfrmFolderEditor::FolderToShow(const QString& aDocPath, const QString& aProjectFolder)
{
    // For "/p/Part1/a.docx", which is no directory, the parent "/p/Part1" is taken; if that is not
    // on disk either, the project folder is. Trailing delimiters are cut at both ends because
    // OpenFile and rootNow compare the result with the root's path as plain text.
    QString folder = QzFileUtils::RemoveTrailingPathDelimiter(aDocPath);
    if (!QFileInfo(folder).isDir())
        folder = QzFileUtils::GetParentFolder(folder);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = aProjectFolder;
    return QzFileUtils::RemoveTrailingPathDelimiter(folder);
}

bool TfrmFolderEditor::OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen,
                                bool aFocusEditor, const QString& AExtraParam, TFileViewMode aFileOpenMode)
{
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    const QString prj = AProjectFolder.isEmpty() && ws ? ws->ProjectFolder() : AProjectFolder;
    const QString folder = FolderToShow(aDocPath, prj);
    auto root = ws ? ws->RootFso() : nullptr;
    // Without a tree, or below without a node for the folder, the call ends before FRootPath is
    // touched, so the tab keeps the root it had.
    if (!root)
        return true;
    TFileSysObjEx* node = QzFileUtils::RemoveTrailingPathDelimiter(root->FullPath()) == folder
        ? root.get()
        : root->FindByPath(folder, true);
    if (!node)
        return true;
    // Set before the outline opens, since the outline opens with its selection event on and
    // HandleChildFileSelection finds the root through this path.
    FRootPath = folder;
    FOutline->OpenRootFolder(node, AppCtx() ? TAppUtils::ReadProjectLastSelectedFile(*AppCtx(), prj) : QString(),
                             aForceReopen, true);
    TfrmBaseFileEditor::OpenFile(folder, prj, aForceReopen, aFocusEditor, AExtraParam, aFileOpenMode);
    return true;
}

bool TfrmFolderEditor::CloseFile(bool aSave, bool aAllowDelayedClosing)
{
    // The base class's answer is not passed on: closing a folder tab reports success.
    TfrmBaseFileEditor::CloseFile(aSave, aAllowDelayedClosing);
    return true;
}

TFileSysObjEx* TfrmFolderEditor::rootNow() const
{
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    auto root = ws && !FRootPath.isEmpty() ? ws->RootFso() : nullptr;
    if (!root)
        return nullptr;
    return QzFileUtils::RemoveTrailingPathDelimiter(root->FullPath()) == FRootPath ? root.get()
                                                                                   : root->FindByPath(FRootPath, true);
}

QString TfrmFolderEditor::GetUrlForAddressBar() const
{
    return FRootPath.isEmpty() ? GetProjectFolder() : FRootPath;
}

QString TfrmFolderEditor::GetFilePathForManipulation() const
{
    // The path of the selected row, not of the tab's own folder; it is empty while no row is
    // selected.
    return FOutline->GetSelectedFilePath();
}

void TfrmFolderEditor::ReloadDataToUI(bool)
{
    // Runs the normal opening again, forced and without taking the focus. Before a first
    // successful opening the project folder stands in for the missing root.
    OpenFile(FRootPath.isEmpty() ? GetProjectFolder() : FRootPath, GetProjectFolder(), true, false, QString(),
             TFileViewMode::fvmUndefined);
}

bool TfrmFolderEditor::HandleChildFileSelection(const QString& aFilePath, TFileSelectorType aSelectorType)
{
    TFileSysObjEx* root = rootNow();
    TFileSysObjEx* f = root ? root->FindByPath(aFilePath, true) : nullptr;
    // The root itself counts as outside, so choosing the folder this tab already shows is answered
    // with false, like a path that is not below it.
    if (!f || f == root)
        return false;
    return !(aSelectorType == TFileSelectorType::dstMainNavOutline && f->GetChildrenCount(false) > 0);
}

void TfrmFolderEditor::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    TfrmBaseFileEditor::PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    FOutline->PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
}
