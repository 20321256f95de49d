#pragma once

// The state of one open project that the data layer's callers share: the project folder, the root of
// its tree (taken from the project manager on first read), the folder view mode of this run, the
// active filters of the outline and corkboard, and which document is current. The project tab of the
// workspace owns one; its user-interface parts (the tab, its event bus) are the workspace's own.

#include "data/project/AppFilterUtils.h"
#include "data/DocPropTypes.h"

#include <QString>
#include <QStringList>

#include <memory>

class IMetadataProvider;
class TFileSysObjEx;
class TProjectDbMgr;
enum class TNavViewType : int;

/// What a layer above keeps with one open project (the workspace: its tab, window and event bus).
/// The context owns it, so it goes when the context goes.
class IWorkSpaceContextState
{
public:
    virtual ~IWorkSpaceContextState() = default;
    /// Whether the project's own tab shows the document in that mode; false when it cannot tell.
    virtual bool IsFileOpened(const QString& aDocPath, TFileViewMode aFileViewMode) const
    {
        Q_UNUSED(aDocPath);
        Q_UNUSED(aFileViewMode);
        return false;
    }
    /// What a copy of the context takes along (the window, not the tab nor the bus); null: nothing.
    virtual std::unique_ptr<IWorkSpaceContextState> CloneForCopy() const { return nullptr; }
};

class TWorkSpaceContext
{
public:
    /// `projectDbMgr` (not owned) may be null: the context then has no tree.
    TWorkSpaceContext(QString projectFolder, TProjectDbMgr* projectDbMgr);

    const QString& ProjectFolder() const { return FProjectFolder; }
    /// Set by the project tab when its project opens.
    void SetProjectFolder(const QString& folder) { FProjectFolder = folder; }
    bool IsRootFolderSet() const { return !FProjectFolder.isEmpty(); }
    TProjectDbMgr* ProjectDbMgr() const { return FProjectDbMgr; }
    TFileViewMode RuntimeLastFolderViewMode() const { return FRuntimeLastFolderViewMode; }
    void SetRuntimeLastFolderViewMode(TFileViewMode mode) { FRuntimeLastFolderViewMode = mode; }

    /// The root of the project's tree: on first read taken from the project's run-time info (the
    /// project opened and its tree loaded, sorted by display order, when needed); null without a
    /// project manager or when the project cannot be opened. The context does not keep the project
    /// open: after the project was closed the next read takes the reopened project's root.
    std::shared_ptr<TFileSysObjEx> RootFso();

    /// The project's metadata provider (its run-time info's), null without one.
    std::shared_ptr<IMetadataProvider> MetadataProvider();
    /// Has the manager (re)load the project's tree for the project folder, then reads the root.
    void LoadProjectRootFSO(bool aRecursive, bool aForceReload, bool aSortByDisplayOrder);

    /// The filters now active in this project's views (empty: everything shows).
    TFilterObjectList& ActiveFilters() { return FActiveFilters; }

    /// The document shown in the active editor, and the paths selected in the outline.
    const QString& CurrentActiveDocPath() const { return FCurrentActiveDocPath; }
    void SetCurrentActiveDocPath(const QString& path) { FCurrentActiveDocPath = path; }
    void SetSelectedPaths(const QStringList& paths) { FSelectedPaths = paths; }
    const QStringList& SelectedPaths() const { return FSelectedPaths; }
    /// The first selected path, empty when nothing is selected. The selection is kept by path, so
    /// a node freed by a reload never leaves a dangling entry.
    QString GetSingleSelectedFilePath() const { return FSelectedPaths.isEmpty() ? QString() : FSelectedPaths.first(); }
    /// Makes the path the only selected one (empty: nothing selected); false when it already was.
    bool SetSingleSelectedPath(const QString& path);
    /// The node of the single selected path in the project's tree, null when none.
    TFileSysObjEx* SingleSelectedFso();

    /// The navigation view last chosen in the find pane (undefined after ResetProps).
    TNavViewType CurrentNavViewType() const { return FCurrentNavViewType; }
    void SetCurrentNavViewType(TNavViewType t) { FCurrentNavViewType = t; }
    /// Empties the selection and the filters, clears the project folder, the active document and
    /// the navigation view; keeps the manager and the folder view mode of this run.
    void ResetProps();
    /// A new context of the same project, manager and window: no selection, no filters, no project
    /// tab, a bus of its own.
    std::unique_ptr<TWorkSpaceContext> Clone() const;
    /// Whether the project's tab shows the document in that mode (its window's other tabs are not
    /// asked); false without a tab.
    bool IsFileOpened(const QString& aDocPath, TFileViewMode aFileViewMode) const;
    /// The single selected path when it exists on disk, else the active document when it exists,
    /// else empty.
    QString GetCurrentRealFile() const;

    /// The state the layers above keep with this project; null until one is set. UI thread only.
    IWorkSpaceContextState* UiState() const { return FUiState.get(); }
    void SetUiState(std::unique_ptr<IWorkSpaceContextState> state) { FUiState = std::move(state); }

private:
    QString FProjectFolder;
    TProjectDbMgr* FProjectDbMgr;
    std::weak_ptr<TFileSysObjEx> FRootFso;
    TFileViewMode FRuntimeLastFolderViewMode = TFileViewMode::fvmUndefined;
    TFilterObjectList FActiveFilters;
    QString FCurrentActiveDocPath;
    QStringList FSelectedPaths;
    std::unique_ptr<IWorkSpaceContextState> FUiState;
    TNavViewType FCurrentNavViewType{};
};
