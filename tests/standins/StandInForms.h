#pragma once

// Small forms the tests register where the program registers its real views: a plain tree for the
// project outline, a details panel for the metadata sidebar and a named empty page for the start
// page. They need nothing above the workspace, so the workspace's own tests open project tabs.

#include "app/QzEventBus.h"
#include "workspace/FileEditors.h"
#include "workspace/LeftPaneViews.h"
#include "workspace/SidebarImplHelper.h"

#include <QAbstractItemModel>

class QLabel;
class QTreeView;
class TFileSysObjEx;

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

/// The metadata sidebar's stand-in: the name, folder, size and date of the document the middle
/// pane shows, following the project's bus.
class TfrmDocDetailsSidebar : public TfrmBaseSidebar
{
    Q_OBJECT
public:
    TfrmDocDetailsSidebar(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                          TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmDocDetailsSidebar() override;
    bool NeedsWorkspaceEventBus() const override { return true; }
    void ShowDocument(const QString& aPath);
    QLabel* lblDetails = nullptr;

protected:
    void FormCreate() override;

private:
    TQzSubscriptions FBusSubscriptions; // ends this form's subscriptions with it
};

/// The start page's tab until the start page exists: the program's name on an empty page.
class TfrmStartPagePlaceholder : public TfrmBaseVirtualFileEditor
{
    Q_OBJECT
public:
    TfrmStartPagePlaceholder(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                             TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    QString GetCaptionForTabHeader(const QString& aFilePath, TAppContext* aAppCtx) const override;
};

namespace StandInForms {
/// Registers the three as fallbacks: a real view registered under the same name still wins.
void Register();
} // namespace StandInForms
