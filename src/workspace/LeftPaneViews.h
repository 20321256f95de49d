#pragma once

#include "app/QzEventBus.h"
// The left pane of a project tab shows one of two views, the project outline or the find view.
// Each is a form derived from TfrmBaseLeftPaneView, found through the left-pane registry by its
// view type, so the project tab makes a view the first time it is asked for and never knows its
// class. Until the outline is registered, the plain tree below stands in for it.

#include "app/AppCommonTypes.h"
#include "ui/FormBase.h"
#include "workspace/FormClassRegistry.h"

#include <QAbstractItemModel>

class QTreeView;
class TFileSysObjEx;

class TfrmBaseLeftPaneView : public TfrmWorkspaceAware
{
    Q_OBJECT
public:
    TfrmBaseLeftPaneView(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                         TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);

    /// Shows the project in the view; the base does nothing and answers false.
    virtual bool OpenProject(const QString& aPrjFolder, const QString& aFileToSelect, bool aForceReopen,
                             bool aGenerateSelectEvent);
    virtual TLeftPaneView GetSupportedViewType() const { return TLeftPaneView::lpvUndefined; }
    /// The project is closing.
    virtual void CloseProject() {}
    /// Whether the view may close now.
    virtual bool FormCloseQuery() { return true; }

    /// The folder an outline shows for a request: the given folder, else (empty or a virtual path)
    /// the workspace's selected path, else the project folder; a file, or a folder that holds
    /// nothing but its default document, gives its parent folder. Empty when none.
    static QString OutlineFolderFor(TWorkSpaceContext* aWorkspaceCtx, const QString& aPrjFolder);
};

using TLeftPaneViewFormClass = TViewFormClass<TfrmBaseLeftPaneView>;

/// The left-pane registry: `TLeftPaneView` -> form class, the first registration of a type wins.
class TLeftPaneViewFormClassProvider : public TFormClassRegistry<TLeftPaneView, TLeftPaneViewFormClass>
{
public:
    static TLeftPaneViewFormClassProvider& GetInst();
    const TLeftPaneViewFormClass* GetViewFormClass(TLeftPaneView aViewType) const { return GetFormClass(aViewType); }
    bool IsLeftPaneViewTypeSupported(TLeftPaneView aViewType) const { return GetFormClass(aViewType) != nullptr; }
};

/// What the plain tree shows: the project's folders and documents, copied from the file tree when
/// the view opens, so a later change of the tree never leaves it pointing at a freed node. A path
/// is found by its names, row by row down from the top.
class TProjectTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    using QAbstractItemModel::QAbstractItemModel;
    /// Copies the node and everything below it (the node itself is the one top row).
    void Load(TFileSysObjEx* aRoot, const QString& aMainDocExt);
    QModelIndex IndexOfPath(const QString& aPath) const;
    QString PathOf(const QModelIndex& aIndex) const;
    int NodeCount() const { return int(FItems.size()); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override { return parent.column() > 0 ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct TItem
    {
        QString Base; ///< the name without its extension
        QString Ext;  ///< the extension with its dot; empty for a folder
        QString Path; ///< the top row's only: the others' follow from their names
        bool IsDir = false;
        bool ExtShown = true; ///< documents of the main kind are shown without it
        int Parent = -1;
        int Row = 0;
        std::vector<int> Children;
        bool IsNamed(QStringView aName) const;
    };
    std::vector<TItem> FItems;
};

/// The project's file tree as a plain one-column tree; a click selects the node in the workspace.
class TfrmProjectTreeLeftPaneView : public TfrmBaseLeftPaneView
{
    Q_OBJECT
public:
    TfrmProjectTreeLeftPaneView(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmProjectTreeLeftPaneView() override;

    bool OpenProject(const QString& aPrjFolder, const QString& aFileToSelect, bool aForceReopen,
                     bool aGenerateSelectEvent) override;
    TLeftPaneView GetSupportedViewType() const override { return TLeftPaneView::lpvProjectOutline; }
    bool NeedsWorkspaceEventBus() const override { return true; }

    /// The folder shown as the tree's top row; empty before the first open.
    QString RootFolder() const { return FRootFolder; }
    /// Marks the path's row current (without selecting anything in the workspace).
    void ShowSelectedPath(const QString& aPath);
    /// Copies the shown folder's nodes again, keeping the open folders open and the selection.
    void ReloadTree();

    QTreeView* Tree = nullptr;
    TProjectTreeModel* Model = nullptr;

protected:
    void FormCreate() override;

private:
    void onCurrentChanged(const QModelIndex& current);
    QString FRootFolder;
    bool FSyncing = false;
    bool FReloadQueued = false;

private:
    TQzSubscriptions FBusSubscriptions; // ends this form's subscriptions with it
};

namespace LeftPaneViews {
/// Registers the plain tree as the outline's stand-in (called by the shell at start-up).
void RegisterFallbacks();
} // namespace LeftPaneViews
