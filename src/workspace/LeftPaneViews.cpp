#include "workspace/LeftPaneViews.h"

#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppUtils.h"
#include "app/App.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzFileUtils.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QPointer>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

TfrmBaseLeftPaneView::TfrmBaseLeftPaneView(QObject* AOwner, TAppContext* aAppCtx,
                                           std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                           TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmWorkspaceAware(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{}

bool TfrmBaseLeftPaneView::OpenProject(const QString&, const QString&, bool, bool)
{
    return false;
}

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
    if (fi.isFile() || (fi.isDir() && TAppUtils::IsFolderWithDefaultFileOnly(f)))
        f = QzFileUtils::GetParentFolder(f);
    return QzFileUtils::RemoveTrailingPathDelimiter(f);
}

TLeftPaneViewFormClassProvider& TLeftPaneViewFormClassProvider::GetInst()
{
    static TLeftPaneViewFormClassProvider inst;
    return inst;
}

// ---- the plain tree's model ----

void TProjectTreeModel::Load(TFileSysObjEx* aRoot, const QString& aMainDocExt)
{
    beginResetModel();
    FItems.clear();
    FByPath.clear();
    if (aRoot) {
        // Depth first with an explicit stack: deep trees do not grow the call stack.
        struct TPending
        {
            TFileSysObjEx* Node;
            int Parent;
            int Row;
        };
        std::vector<TPending> stack{{aRoot, -1, 0}};
        FItems.reserve(size_t(aRoot->GetChildrenCount(true)) + 1);
        while (!stack.empty()) {
            const TPending p = stack.back();
            stack.pop_back();
            TItem item;
            item.Path = p.Node->FullPath();
            item.IsDir = p.Node->IsDirectory();
            const QString ext = p.Node->FileExt();
            item.Caption = !item.IsDir && ext.compare(aMainDocExt, Qt::CaseInsensitive) == 0 ? p.Node->FileName()
                                                                                             : p.Node->NameWithExt();
            item.Parent = p.Parent;
            item.Row = p.Row;
            const int me = int(FItems.size());
            FByPath.insert(item.Path, me);
            FItems.push_back(std::move(item));
            if (p.Parent >= 0)
                FItems[size_t(p.Parent)].Children.push_back(me);
            if (TFileSysObjExList* kids = p.Node->HasChildrenList() ? p.Node->ChildrenEx() : nullptr) {
                for (int i = kids->Count() - 1; i >= 0; --i)
                    stack.push_back({kids->Items(i), me, i});
            }
        }
        // Each list came out in the tree's order (a child's whole subtree is popped before its
        // next sibling); its position there is the row the view asks for.
        for (TItem& it : FItems)
            for (size_t r = 0; r < it.Children.size(); ++r)
                FItems[size_t(it.Children[r])].Row = int(r);
    }
    endResetModel();
}

QModelIndex TProjectTreeModel::IndexOfPath(const QString& aPath) const
{
    auto it = FByPath.constFind(aPath);
    if (it == FByPath.cend())
        return {};
    return createIndex(FItems[size_t(*it)].Row, 0, quintptr(*it));
}

QString TProjectTreeModel::PathOf(const QModelIndex& aIndex) const
{
    return aIndex.isValid() ? FItems[size_t(aIndex.internalId())].Path : QString();
}

QModelIndex TProjectTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row == 0 && !FItems.empty() ? createIndex(0, 0, quintptr(0)) : QModelIndex();
    const TItem& p = FItems[size_t(parent.internalId())];
    if (row >= int(p.Children.size()))
        return {};
    return createIndex(row, 0, quintptr(p.Children[size_t(row)]));
}

QModelIndex TProjectTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    const int p = FItems[size_t(child.internalId())].Parent;
    return p < 0 ? QModelIndex() : createIndex(FItems[size_t(p)].Row, 0, quintptr(p));
}

int TProjectTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return FItems.empty() ? 0 : 1;
    if (parent.column() > 0)
        return 0;
    return int(FItems[size_t(parent.internalId())].Children.size());
}

QVariant TProjectTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const TItem& it = FItems[size_t(index.internalId())];
    switch (role) {
    case Qt::DisplayRole: return it.Caption;
    case Qt::ToolTipRole: return it.Path;
    case Qt::DecorationRole:
        return QApplication::style()->standardIcon(it.IsDir ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    default: return {};
    }
}

// ---- the plain tree ----

TfrmProjectTreeLeftPaneView::TfrmProjectTreeLeftPaneView(QObject* AOwner, TAppContext* aAppCtx,
                                                         std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                         TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseLeftPaneView(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    setObjectName(QStringLiteral("frmProjectTreeLeftPaneView"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    Tree = new QTreeView(this);
    Tree->setObjectName(QStringLiteral("tvProjectTree"));
    Tree->setHeaderHidden(true);
    Tree->setUniformRowHeights(true);
    Tree->setFrameShape(QFrame::NoFrame);
    Model = new TProjectTreeModel(this);
    Tree->setModel(Model);
    v->addWidget(Tree);
    connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            QzCallbackGuard::Guard(QStringLiteral("ProjectTree"),
                                   [this](const QModelIndex& cur, const QModelIndex&) { onCurrentChanged(cur); }));
}

TfrmProjectTreeLeftPaneView::~TfrmProjectTreeLeftPaneView()
{
    if (TQzEventBus* bus = TAppUtils::WorkspaceBusOf(GetWorkspaceCtx()))
        bus->Unregister(static_cast<QObject*>(this));
}

void TfrmProjectTreeLeftPaneView::FormCreate()
{
    // Selections made elsewhere (previous/next, the find views) show here too.
    if (TQzEventBus* bus = TAppUtils::WorkspaceBusOf(GetWorkspaceCtx())) {
        QPointer<TfrmProjectTreeLeftPaneView> self(this);
        FBusSubscriptions += bus->Subscribe<TEventDocSelected>(
            static_cast<QObject*>(this),
            [self](TEventDocSelected& e) {
                if (self && e.Sender != self.data() && self->GetWorkspaceCtx())
                    self->ShowSelectedPath(self->GetWorkspaceCtx()->GetSingleSelectedFilePath());
            },
            TThreadMode::Main, QStringLiteral("TfrmProjectTreeLeftPaneView"));
    }
    // The project's structure changed (another view, or another program through the folder
    // watcher): one reload for a burst of changes. The model holds copies, never the tree's nodes.
    if (AppCtx() && AppCtx()->GlobalEventBus) {
        QPointer<TfrmProjectTreeLeftPaneView> self(this);
        const auto reloadLater = [self](const QString& prj) {
            TWorkSpaceContext* ws = self ? self->GetWorkspaceCtx() : nullptr;
            if (!ws || self->FReloadQueued || self->FRootFolder.isEmpty() || prj != ws->ProjectFolder())
                return;
            self->FReloadQueued = true;
            QzCallbackGuard::Later(self.data(), QStringLiteral("ProjectTree reload"), [self] {
                self->FReloadQueued = false;
                self->ReloadTree();
            });
        };
        TQzEventBus& bus = *AppCtx()->GlobalEventBus;
        FBusSubscriptions += bus.Subscribe<TEventOutlineStructChanged>(
            static_cast<QObject*>(this), [reloadLater](TEventOutlineStructChanged& e) { reloadLater(e.ProjectFolder); },
            TThreadMode::Main, QStringLiteral("TfrmProjectTreeLeftPaneView"));
        FBusSubscriptions += bus.Subscribe<TEventAfterProjectReloaded>(
            static_cast<QObject*>(this), [reloadLater](TEventAfterProjectReloaded& e) { reloadLater(e.ProjectFolder); },
            TThreadMode::Main, QStringLiteral("TfrmProjectTreeLeftPaneView"));
    }
}

void TfrmProjectTreeLeftPaneView::ReloadTree()
{
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    const auto root = ws ? ws->RootFso() : nullptr;
    if (!root || FRootFolder.isEmpty())
        return;
    QStringList expanded;
    std::vector<QModelIndex> stack{Model->index(0, 0)};
    while (!stack.empty()) {
        const QModelIndex i = stack.back();
        stack.pop_back();
        if (!i.isValid())
            continue;
        // A folder below a closed one stays open too, as the view remembers it.
        if (Tree->isExpanded(i))
            expanded << Model->PathOf(i);
        for (int r = 0; r < Model->rowCount(i); ++r)
            stack.push_back(Model->index(r, 0, i));
    }
    const QString current = Model->PathOf(Tree->currentIndex());
    // The shown folder itself may have gone: the project folder is shown then.
    TFileSysObjEx* node = root->FullPath() == FRootFolder ? root.get() : root->FindByPath(FRootFolder, true);
    if (!node)
        node = root.get();
    const QString ext = AppCtx() && AppCtx()->App ? AppCtx()->App->GetMainDocFileExt() : QStringLiteral(".docx");
    FRootFolder = node->FullPath();
    {
        const QSignalBlocker block(Tree->selectionModel());
        Model->Load(node, ext);
        Tree->expand(Model->index(0, 0));
        for (const QString& p : expanded)
            if (const QModelIndex i = Model->IndexOfPath(p); i.isValid())
                Tree->expand(i);
    }
    const QString selected = ws->GetSingleSelectedFilePath();
    ShowSelectedPath(selected.isEmpty() ? current : selected);
}

bool TfrmProjectTreeLeftPaneView::OpenProject(const QString& aPrjFolder, const QString& aFileToSelect,
                                              bool aForceReopen, bool aGenerateSelectEvent)
{
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    const QString folder = OutlineFolderFor(ws, aPrjFolder);
    if (folder.isEmpty() || !ws)
        return false;
    if (!aForceReopen && folder == FRootFolder)
        return false;
    const auto root = ws->RootFso();
    if (!root)
        return false;
    TFileSysObjEx* node = root->FullPath() == folder ? root.get() : root->FindByPath(folder, true);
    if (node && !node->IsDirectory() && node->ParentEx())
        node = node->ParentEx();
    if (!node)
        return false;
    const QString ext = AppCtx() && AppCtx()->App ? AppCtx()->App->GetMainDocFileExt() : QStringLiteral(".docx");
    FRootFolder = node->FullPath();
    {
        const QSignalBlocker block(Tree->selectionModel());
        Model->Load(node, ext);
        Tree->expand(Model->index(0, 0));
    }
    const QString select = aFileToSelect.isEmpty() ? ws->GetSingleSelectedFilePath() : aFileToSelect;
    if (aGenerateSelectEvent && !select.isEmpty())
        TAppUtils::SelectFSOInWorkspace(*ws, select, this, TFileSelectorType::dstMainNavOutline, false);
    ShowSelectedPath(select);
    return true;
}

void TfrmProjectTreeLeftPaneView::ShowSelectedPath(const QString& aPath)
{
    QModelIndex i = Model->IndexOfPath(aPath);
    if (!i.isValid() && !aPath.isEmpty())
        i = Model->IndexOfPath(QzFileUtils::GetParentFolder(aPath)); // a folder's default document
    if (!i.isValid())
        return;
    FSyncing = true;
    Tree->setCurrentIndex(i);
    Tree->scrollTo(i);
    FSyncing = false;
}

void TfrmProjectTreeLeftPaneView::onCurrentChanged(const QModelIndex& current)
{
    if (FSyncing || !current.isValid() || !GetWorkspaceCtx())
        return;
    TAppUtils::SelectFSOInWorkspace(*GetWorkspaceCtx(), Model->PathOf(current), this,
                                    TFileSelectorType::dstMainNavOutline, false);
}

namespace LeftPaneViews {
void RegisterFallbacks()
{
    TLeftPaneViewFormClassProvider::GetInst().RegisterFallbackFormClass(
        TLeftPaneView::lpvProjectOutline, ViewFormClassOf<TfrmProjectTreeLeftPaneView, TfrmBaseLeftPaneView>());
}
} // namespace LeftPaneViews
