#include "data/project/WorkSpaceContext.h"

#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDbMgr.h"

#include <QFileInfo>

TWorkSpaceContext::TWorkSpaceContext(QString projectFolder, TProjectDbMgr* projectDbMgr)
    : FProjectFolder(std::move(projectFolder)), FProjectDbMgr(projectDbMgr)
{}

std::shared_ptr<TFileSysObjEx> TWorkSpaceContext::RootFso()
{
    if (!FProjectDbMgr)
        return nullptr;
    // Asked of the manager every time: a root held from before the project was closed (someone
    // may still hold that project) is not this project's root any more.
    std::shared_ptr<TFileSysObjEx> root = FProjectDbMgr->GetProjectRootFSO(FProjectFolder, true);
    if (root && root != FRootFso.lock()) {
        if (!root->HasChildren())
            FProjectDbMgr->LoadRootFSOForProject(FProjectFolder, true, false, {}, true);
        FRootFso = root;
    }
    return root;
}

QString TWorkSpaceContext::GetCurrentRealFile() const
{
    if (FSelectedPaths.size() == 1 && QFileInfo::exists(FSelectedPaths.first()))
        return FSelectedPaths.first();
    if (!FCurrentActiveDocPath.isEmpty() && QFileInfo::exists(FCurrentActiveDocPath))
        return FCurrentActiveDocPath;
    return QString();
}
