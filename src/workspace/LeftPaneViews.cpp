/*
 * Gives the left-pane views their shared base form and the rule by which an outline picks its
 * folder, and holds the one registry of view classes.
 */
#include "workspace/LeftPaneViews.h"

#include "app/AppContext.h"
#include "app/AppUtils.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzFileUtils.h"

#include <QFileInfo>

TfrmBaseLeftPaneView::TfrmBaseLeftPaneView(QObject* AOwner, TAppContext* aAppCtx,
                                           std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                           TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmWorkspaceAware(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{}

bool TfrmBaseLeftPaneView::OpenProject(const QString&, const QString&, bool, bool)
{
    return false;
}

// The fallbacks run in order, each only while the path is still empty or virtual, and without a
// workspace just the given folder counts.
QString TfrmBaseLeftPaneView::OutlineFolderFor(TWorkSpaceContext* ws, const QString& aPrjFolder)
{
    QString f = aPrjFolder;
    if ((f.isEmpty() || AppCommonTypes::IsVirtualFile(f)) && ws)
        f = ws->GetSingleSelectedFilePath();
    if (f.isEmpty() && ws)
        f = ws->ProjectFolder();
    if (f.isEmpty())
        return QString();
    const QFileInfo fi(f);
    // With /p/a.txt given, the outline shows /p, where the file is listed as a row.
    if (fi.isFile() || (fi.isDir() && TAppUtils::IsFolderWithDefaultFileOnly(f)))
        f = QzFileUtils::GetParentFolder(f);
    return QzFileUtils::RemoveTrailingPathDelimiter(f);
}

TLeftPaneViewFormClassProvider& TLeftPaneViewFormClassProvider::GetInst()
{
    static TLeftPaneViewFormClassProvider inst;
    return inst;
}
