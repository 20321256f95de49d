/*
 * Builds a project tree pane, a document details sidebar and a start page from plain Qt widgets,
 * and registers them as fallback forms. OpenProject and ReloadTree look up a node in the
 * workspace's file tree, have the model copy it with everything below it, and then mark a row. The
 * view works on positions in the copied vector, which double as the internal ids of the model's
 * indexes. Selection runs both ways: a click becomes a path sent to the workspace, and a workspace
 * event becomes a row, with FSyncing keeping the second from setting off the first.
 */
#include "StandInForms.h"

#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "data/doctype/DocTypeService.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzFileUtils.h"
#include "ui/QzUiUtils.h"
#include "workspace/BaseEditor.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

// ---- the plain tree's model ----

void TProjectTreeModel::Load(TFileSysObjEx* aRoot, const QString& aMainDocExt)
{
    // The rows are made before the reset and swapped in: the view sees one reset, never a half
    // filled model. A row keeps its node's name parts (shared with the node, no copy is made), not
    // its path: tens of thousands of paths would be the most of the time the copy takes.
    std::vector<TItem> items;
    // A null root leaves the list empty, so the swap below clears the tree.
    if (aRoot) {
        // Depth first with an explicit stack: deep trees do not grow the call stack.
        struct TPending
        {
            TFileSysObjEx* Node;
            int Parent;
        };
        // Parent -1 marks the node that has no row above it. Only the root gets it, and as the
        // first one popped it lands at position 0, which the other methods rely on.
        std::vector<TPending> stack{{aRoot, -1}};
        items.reserve(size_t(aRoot->GetChildrenCount(true)) + 1);
        while (!stack.empty()) {
            // Taken by value: the pop destroys the element, and the pushes further down may move
            // the stack's storage.
            const TPending p = stack.back();
            stack.pop_back();
            TItem item;
            item.Base = p.Node->FileName();
            item.Ext = p.Node->FileExt();
            item.IsDir = p.Node->IsDirectory();
            // With ".docx" as the main extension, "Plan.DOCX" is shown as "Plan" and "Logo.png"
            // keeps its ending. Folders are always shown with their full name.
            item.ExtShown = item.IsDir || item.Ext.compare(aMainDocExt, Qt::CaseInsensitive) != 0;
            item.Parent = p.Parent;
            if (p.Parent < 0)
                item.Path = p.Node->FullPath();
            // The position is the node's identity from here on. Positions are kept instead of
            // pointers because a push_back may move the items.
            const int me = int(items.size());
            items.push_back(std::move(item));
            // The parent was popped and stored before its children were even pushed, so its
            // position is already valid.
            if (p.Parent >= 0)
                items[size_t(p.Parent)].Children.push_back(me);
            if (TFileSysObjExList* kids = p.Node->HasChildrenList() ? p.Node->ChildrenEx() : nullptr) {
                items[size_t(me)].Children.reserve(size_t(kids->Count()));
                // Pushed last to first, so that the first child is popped first: for a, b, c the
                // stack receives c, b, a.
                for (int i = kids->Count() - 1; i >= 0; --i)
                    stack.push_back({kids->Items(i), me});
            }
        }
        // Each list came out in the tree's order (a child's whole subtree is popped before its
        // next sibling); its position there is the row the view asks for.
        for (TItem& it : items)
            for (size_t r = 0; r < it.Children.size(); ++r)
                items[size_t(it.Children[r])].Row = int(r);
    }
    // Indexes handed out earlier hold positions in the old list, which may mean other nodes in the
    // new one. The reset tells the view to drop them.
    beginResetModel();
    FItems.swap(items);
    endResetModel();
}

bool TProjectTreeModel::TItem::IsNamed(QStringView aName) const
{
    // With equal lengths the two parts must meet exactly, without overlap or gap: "logo" and
    // ".png" make up the 8 characters of "logo.png", while "logo.old.png" has 12 and fails. The
    // comparison is case-sensitive and builds no joined string.
    return aName.size() == Base.size() + Ext.size() && aName.startsWith(Base) && aName.endsWith(Ext);
}

// Walks down from the top row, matching one name per level among the children, so only the
// siblings along the way are compared. The result is invalid as soon as one name has no row.
QModelIndex TProjectTreeModel::IndexOfPath(const QString& aPath) const
{
    if (FItems.empty() || aPath.isEmpty())
        return {};
    const QString& top = FItems.front().Path;
    if (aPath == top)
        return createIndex(0, 0, quintptr(0));
    // Below the top row the path is the top's and the names of the rows down to it, each after a "/".
    const qsizetype skip = top.endsWith(u'/') ? top.size() : top.size() + 1;
    // With "/w/prj" on top, skip is 7. "/w/prj2/a" starts with the same text, but has "2" at
    // position 6 and is turned down. The length test comes first and keeps at() within the string.
    if (aPath.size() <= skip || !aPath.startsWith(top) || (!top.endsWith(u'/') && aPath.at(top.size()) != u'/'))
        return {};
    int at = 0;
    // Empty parts are kept by split, so a path with a trailing or doubled "/" asks for a row with
    // an empty name and normally finds none.
    for (const QStringView part : QStringView(aPath).mid(skip).split(u'/')) {
        const TItem& parent = FItems[size_t(at)];
        int found = -1;
        for (const int c : parent.Children)
            if (FItems[size_t(c)].IsNamed(part)) {
                found = c;
                break;
            }
        // No nearest folder is offered in place of a missing row; ShowSelectedPath tries the
        // parent folder itself.
        if (found < 0)
            return {};
        at = found;
    }
    // The stored row has to go in with the position: Qt compares both when it decides whether two
    // indexes are equal.
    return createIndex(FItems[size_t(at)].Row, 0, quintptr(at));
}

// The reverse of IndexOfPath: climbs through the parents to the top, then appends the names on the
// way back down.
QString TProjectTreeModel::PathOf(const QModelIndex& aIndex) const
{
    if (!aIndex.isValid())
        return QString();
    std::vector<int> chain;
    // Stops before position 0, whose name is already part of the stored top path.
    for (int at = int(aIndex.internalId()); at > 0; at = FItems[size_t(at)].Parent)
        chain.push_back(at);
    QString path = FItems.front().Path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // A top path such as "/" already ends in the separator, and a second one would make a path
        // that IndexOfPath can't match.
        if (!path.endsWith(u'/'))
            path += u'/';
        path += FItems[size_t(*it)].Base + FItems[size_t(*it)].Ext;
    }
    return path;
}

QModelIndex TProjectTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    // The invalid parent stands for the level above the tree, which holds just the one top row.
    if (!parent.isValid())
        return row == 0 && !FItems.empty() ? createIndex(0, 0, quintptr(0)) : QModelIndex();
    const TItem& p = FItems[size_t(parent.internalId())];
    if (row >= int(p.Children.size()))
        return {};
    // The row is only the place among the siblings; the id is the child's position in FItems, from
    // which the other methods continue.
    return createIndex(row, 0, quintptr(p.Children[size_t(row)]));
}

QModelIndex TProjectTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    const int p = FItems[size_t(child.internalId())].Parent;
    // Uses the parent's own stored row, so this index equals the one that index() gives for the
    // same node.
    return p < 0 ? QModelIndex() : createIndex(FItems[size_t(p)].Row, 0, quintptr(p));
}

int TProjectTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return FItems.empty() ? 0 : 1;
    // By Qt's convention children hang below column 0 only.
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
    case Qt::DisplayRole: return it.ExtShown ? it.Base + it.Ext : it.Base;
    // Paths are put together on demand, for the one row under the mouse.
    case Qt::ToolTipRole: return PathOf(index);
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
    // Lets the view take one row's height for all instead of measuring each, which counts in a
    // tree of many thousands of rows.
    Tree->setUniformRowHeights(true);
    Tree->setFrameShape(QFrame::NoFrame);
    // Owned by this form as its parent, since setModel takes no ownership.
    Model = new TProjectTreeModel(this);
    Tree->setModel(Model);
    v->addWidget(Tree);
    // Has to follow setModel, which creates the selection model. Load resets the same model
    // object, so this connection outlasts every reload.
    connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            QzCallbackGuard::Guard(QStringLiteral("ProjectTree"),
                                   [this](const QModelIndex& cur, const QModelIndex&) { onCurrentChanged(cur); }));
}

TfrmProjectTreeLeftPaneView::~TfrmProjectTreeLeftPaneView()
{
    // The same QObject pointer was given as the subscriber in FormCreate. Only the workspace's bus
    // is handled here; the subscriptions on the global bus end with FBusSubscriptions.
    if (TQzEventBus* bus = TAppUtils::WorkspaceBusOf(GetWorkspaceCtx()))
        bus->Unregister(static_cast<QObject*>(this));
}

void TfrmProjectTreeLeftPaneView::FormCreate()
{
    // Selections made elsewhere (previous/next, the find views) show here too.
    if (TQzEventBus* bus = TAppUtils::WorkspaceBusOf(GetWorkspaceCtx())) {
        // Turns null when the form is destroyed, so a handler that runs late does nothing.
        QPointer<TfrmProjectTreeLeftPaneView> self(this);
        FBusSubscriptions += bus->Subscribe<TEventDocSelected>(
            static_cast<QObject*>(this),
            [self](TEventDocSelected& e) {
                // Events that name this form as their sender are skipped, so the tree does not
                // answer its own selections.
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
            // Besides a form that is gone, this drops events while a reload is already waiting,
            // before the first open, and for other projects.
            if (!ws || self->FReloadQueued || self->FRootFolder.isEmpty() || prj != ws->ProjectFolder())
                return;
            self->FReloadQueued = true;
            QzCallbackGuard::Later(self.data(), QStringLiteral("ProjectTree reload"), [self] {
                // Cleared before the reload, so a change reported while it runs can queue another
                // one.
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

// Open folders and the current row are remembered as paths, because the positions behind the
// indexes lose their meaning once Load has run.
void TfrmProjectTreeLeftPaneView::ReloadTree()
{
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    const auto root = ws ? ws->RootFso() : nullptr;
    if (!root || FRootFolder.isEmpty())
        return;
    QStringList expanded;
    // In an empty model this first index is invalid and the loop ends without collecting anything.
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
    // Must be read before Load, as the reset clears the current index.
    const QString current = Model->PathOf(Tree->currentIndex());
    // The shown folder itself may have gone: the project folder is shown then.
    TFileSysObjEx* node = root->FullPath() == FRootFolder ? root.get() : root->FindByPath(FRootFolder, true);
    if (!node)
        node = root.get();
    const QString ext = AppCtx() && AppCtx()->App ? AppCtx()->App->GetMainDocFileExt() : QStringLiteral(".docx");
    // Stored again because the node may now be the project folder instead of the one shown before.
    FRootFolder = node->FullPath();
    {
        // Keeps changes of the current row during the swap from reaching onCurrentChanged, which
        // would select something in the workspace.
        const QSignalBlocker block(Tree->selectionModel());
        Model->Load(node, ext);
        Tree->expand(Model->index(0, 0));
        // A folder that has been removed or renamed no longer gives a valid index and is passed
        // over.
        for (const QString& p : expanded)
            if (const QModelIndex i = Model->IndexOfPath(p); i.isValid())
                Tree->expand(i);
    }
    // The workspace's own selection comes first; the row that was current before serves only when
    // there is none.
    const QString selected = ws->GetSingleSelectedFilePath();
    ShowSelectedPath(selected.isEmpty() ? current : selected);
}

// True means that the tree was filled anew. False covers both a folder that is already shown and
// one that can't be found.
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
    // A path that leads to a file opens the folder holding it.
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
    // The workspace is told first, with this form as the sender; the row is then marked below,
    // which sends no second selection.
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
    // A path outside the shown folder leaves the present row current.
    if (!i.isValid())
        return;
    // setCurrentIndex calls onCurrentChanged before it returns, and the flag makes that call end
    // at once. The signals themselves stay on, since the view listens to them to redraw its rows.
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

// ---- the document-details stand-in ----

TfrmDocDetailsSidebar::TfrmDocDetailsSidebar(QObject* AOwner, TAppContext* aAppCtx,
                                             std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                             TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseSidebar(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    setObjectName(QStringLiteral("frmDocDetailsSidebar"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(10, 10, 10, 10);
    lblDetails = new QLabel(this);
    lblDetails->setObjectName(QStringLiteral("lblDetails"));
    lblDetails->setWordWrap(true);
    // The text is read as markup, so ShowDocument escapes each value it puts in.
    lblDetails->setTextFormat(Qt::RichText);
    lblDetails->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    lblDetails->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(lblDetails, 1);
}

TfrmDocDetailsSidebar::~TfrmDocDetailsSidebar()
{
    if (TQzEventBus* bus = TAppUtils::WorkspaceBusOf(GetWorkspaceCtx()))
        bus->Unregister(static_cast<QObject*>(this));
}

void TfrmDocDetailsSidebar::FormCreate()
{
    if (TQzEventBus* bus = TAppUtils::WorkspaceBusOf(GetWorkspaceCtx())) {
        QPointer<TfrmDocDetailsSidebar> self(this);
        FBusSubscriptions += bus->Subscribe<TEventDocOpened>(
            static_cast<QObject*>(this),
            [self](TEventDocOpened& e) {
                if (self)
                    self->ShowDocument(e.Path);
            },
            TThreadMode::Main, QStringLiteral("TfrmDocDetailsSidebar"));
    }
    // A document opened before this subscription existed has already sent its event, so the
    // present one is fetched directly.
    if (TWorkSpaceContext* ws = GetWorkspaceCtx())
        ShowDocument(ws->GetCurrentRealFile());
}

void TfrmDocDetailsSidebar::ShowDocument(const QString& aPath)
{
    const QFileInfo fi(aPath);
    // Clears the panel, so that the details of the previous document don't stay on screen.
    if (aPath.isEmpty() || !fi.exists()) {
        lblDetails->setText(QString());
        return;
    }
    const QString prj = GetProjectFolder();
    // Without escaping, a file named "a<b>.txt" would lose part of its name to a bold tag.
    QString html = QStringLiteral("<p><b>%1</b></p>").arg(fi.fileName().toHtmlEscaped());
    html +=
        QStringLiteral("<p>%1</p>").arg(TAppUtils::CalcPathRelativeToProject(fi.absolutePath(), prj).toHtmlEscaped());
    // A folder gets no size line.
    if (fi.isFile())
        html += QStringLiteral("<p>%1</p>").arg(QLocale().formattedDataSize(fi.size()).toHtmlEscaped());
    html +=
        QStringLiteral("<p>%1</p>").arg(QLocale().toString(fi.lastModified(), QLocale::ShortFormat).toHtmlEscaped());
    lblDetails->setText(html);
}

// ---- TfrmStartPagePlaceholder ----

TfrmStartPagePlaceholder::TfrmStartPagePlaceholder(QObject* AOwner, TAppContext* aAppCtx,
                                                   std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                   TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseVirtualFileEditor(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    auto* l = new QVBoxLayout(this);
    auto* name = new QLabel(AppGlobals::AppDisplayName(), this);
    name->setAlignment(Qt::AlignCenter);
    QFont f = name->font();
    f.setPointSize(ScaleFontSize(24));
    name->setFont(f);
    // The palette is a copy, so the changed one must be set back on the label.
    QPalette pal = name->palette();
    pal.setColor(QPalette::WindowText, QColor(0x88, 0x88, 0x88));
    name->setPalette(pal);
    l->addWidget(name);
}

QString TfrmStartPagePlaceholder::GetCaptionForTabHeader(const QString&, TAppContext*) const
{
    return QzAppHooks::TranslateText(QStringLiteral("lngStartPage"), QStringLiteral("Start Page"));
}

namespace StandInForms {
void Register()
{
    TEditorFormClass start = EditorClassOf<TfrmStartPagePlaceholder>();
    // The class creates the placeholder but carries the start page editor's name, so a lookup
    // under that name finds it.
    start.ClassName = QString::fromLatin1(EditorForms::TfrmStartPageEditor);
    EditorFormRegistry::RegisterFallback(start);
    TLeftPaneViewFormClassProvider::GetInst().RegisterFallbackFormClass(
        TLeftPaneView::lpvProjectOutline, ViewFormClassOf<TfrmProjectTreeLeftPaneView, TfrmBaseLeftPaneView>());
    TSidebarFormClassProvider::GetInst().RegisterFallbackFormClass(
        TSidebarFormClassProvider::cMetadataSidebarType, ViewFormClassOf<TfrmDocDetailsSidebar, TfrmBaseSidebar>());
}
} // namespace StandInForms
