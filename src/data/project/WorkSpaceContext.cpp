#include "data/project/WorkSpaceContext.h"

#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDbMgr.h"

#include <QFileInfo>

TWorkSpaceContext::TWorkSpaceContext(QString projectFolder, TProjectDbMgr* projectDbMgr)
    : FProjectFolder(std::move(projectFolder)), FProjectDbMgr(projectDbMgr)
{
}

TFileSysObjEx* TWorkSpaceContext::RootFso()
{
    if (!FRootFso && FProjectDbMgr) {
        TFileSysObjEx* root = FProjectDbMgr->GetProjectRootFSO(FProjectFolder, true);
        if (root && !root->HasChildren())
            FProjectDbMgr->LoadRootFSOForProject(FProjectFolder, true, false, {}, true);
        FRootFso = root;
    }
    return FRootFso;
}

QString TWorkSpaceContext::GetCurrentRealFile() const
{
    if (FSelectedPaths.size() == 1 && QFileInfo::exists(FSelectedPaths.first()))
        return FSelectedPaths.first();
    if (!FCurrentActiveDocPath.isEmpty() && QFileInfo::exists(FCurrentActiveDocPath))
        return FCurrentActiveDocPath;
    return QString();
}
