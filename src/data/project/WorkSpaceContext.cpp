/*
 * Answers questions about one open project by asking the project manager for its tree and metadata
 * each time, and keeps only a weak reference to the root it last saw. The selection and the active
 * document are held as paths, which are turned into nodes or checked on disk when someone asks.
 * Loading goes through the manager and then through the root lookup, so the remembered root
 * follows what the manager holds.
 */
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
    // Only a root not seen before gets here, and it is loaded only when it has no children. A
    // project that is really empty is therefore not loaded again on each call.
    if (root && root != FRootFso.lock()) {
        if (!root->HasChildren())
            FProjectDbMgr->LoadRootFSOForProject(FProjectFolder, true, false, {}, true);
        FRootFso = root;
    }
    return root;
}

QString TWorkSpaceContext::GetCurrentRealFile() const
{
    // With two or more paths selected the selection is passed over and the active document is
    // tried.
    if (FSelectedPaths.size() == 1 && QFileInfo::exists(FSelectedPaths.first()))
        return FSelectedPaths.first();
    if (!FCurrentActiveDocPath.isEmpty() && QFileInfo::exists(FCurrentActiveDocPath))
        return FCurrentActiveDocPath;
    return QString();
}

std::shared_ptr<IMetadataProvider> TWorkSpaceContext::MetadataProvider()
{
    if (!FProjectDbMgr || FProjectFolder.isEmpty())
        return nullptr;
    return FProjectDbMgr->GetProjectMetadataProvider(FProjectFolder, true);
}

void TWorkSpaceContext::LoadProjectRootFSO(bool aRecursive, bool aForceReload, bool aSortByDisplayOrder)
{
    if (!FProjectDbMgr || FProjectFolder.isEmpty())
        return;
    FProjectDbMgr->LoadRootFSOForProject(FProjectFolder, MetadataProvider(), aRecursive, aForceReload, {},
                                         aSortByDisplayOrder);
    // Called for its side effect: it remembers the root that the load has just left with the
    // manager.
    RootFso();
}

bool TWorkSpaceContext::SetSingleSelectedPath(const QString& path)
{
    // Compares the whole selection: with a and b selected, asking for a still reduces the list to
    // a and returns true.
    if (FSelectedPaths.size() == 1 && FSelectedPaths.first() == path)
        return false;
    if (path.isEmpty() && FSelectedPaths.isEmpty())
        return false;
    FSelectedPaths.clear();
    if (!path.isEmpty())
        FSelectedPaths << path;
    return true;
}

TFileSysObjEx* TWorkSpaceContext::SingleSelectedFso()
{
    const QString path = GetSingleSelectedFilePath();
    if (path.isEmpty())
        return nullptr;
    const auto root = RootFso();
    if (!root)
        return nullptr;
    // The root is compared here first, and the search then covers what lies below it.
    if (root->FullPath() == path)
        return root.get();
    return root->FindByPath(path, true);
}

void TWorkSpaceContext::ResetProps()
{
    FSelectedPaths.clear();
    FActiveFilters.Clear();
    FProjectFolder.clear();
    FCurrentActiveDocPath.clear();
    FCurrentNavViewType = TNavViewType{};
}

std::unique_ptr<TWorkSpaceContext> TWorkSpaceContext::Clone() const
{
    // The folder view mode is not carried over, so the copy starts with it undefined.
    auto c = std::make_unique<TWorkSpaceContext>(FProjectFolder, FProjectDbMgr);
    if (FUiState)
        c->FUiState = FUiState->CloneForCopy();
    return c;
}

bool TWorkSpaceContext::IsFileOpened(const QString& aDocPath, TFileViewMode aFileViewMode) const
{
    return FUiState && FUiState->IsFileOpened(aDocPath, aFileViewMode);
}
