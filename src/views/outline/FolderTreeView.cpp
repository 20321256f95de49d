#include "views/outline/FolderTreeView.h"

#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppLang.h"
#include "app/AppUtils.h"
#include "app/GlobalDataModule.h"
#include "data/MetadataDb.h"
#include "data/project/AppFilterUtils.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzDateTimeUtilsU.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzStrUtils.h"
#include "ui/QzChromePanel.h"
#include "ui/QzMetadataChoosersU.h"
#include "ui/QzTaggedText.h"
#include "ui/QzUiApplication.h"
#include "ui/QzUiUtils.h"
#include "ui/QzVirtualTreeStatesUtils.h"
#include "views/corkboard/AppHtmlDisplayUtils.h"
#include "views/outline/FolderTreeviewUtils.h"
#include "views/outline/OutlineCellEditing.h"
#include "views/outline/OutlineCommands.h"
#include "views/outline/OutlineEditDelegate.h"
#include "views/outline/OutlineMover.h"
#include "workspace/IWorkspace.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QUrl>
#include <QDrag>
#include <QDropEvent>
#include <QMouseEvent>
#include <QMimeData>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace OutlineColumns {

QStringList Captions()
{
    return {QString(),
            QStringLiteral("File Name"),
            QStringLiteral("Metadata"),
            QStringLiteral("Status"),
            QStringLiteral("Label"),
            QStringLiteral("Tags"),
            QStringLiteral("Words/Target"),
            QStringLiteral("Chars/Target"),
            QStringLiteral("Pages/Target"),
            QStringLiteral("Notes"),
            QStringLiteral("Synopsis/Page Description"),
            QStringLiteral("Page Title"),
            QStringLiteral("Page Template"),
            QStringLiteral("HTML File Name"),
            QStringLiteral("Menu Caption"),
            QStringLiteral("Publish?"),
            QStringLiteral("Break Type"),
            QStringLiteral("Modified"),
            QStringLiteral("Size")};
}

int DefaultWidth(int column)
{
    static const int widths[colCount] = {32,  294, 508, 130, 130, 120, 110, 110, 110, 140,
                                         200, 120, 120, 140, 120, 74,  150, 130, 94};
    return column >= 0 && column < colCount ? widths[column] : 100;
}

bool VisibleByDefault(int column)
{
    return column == colStar || column == colFileName || column == colMetadata || column == colModified;
}

const QList<int>& MenuColumns()
{
    static const QList<int> cols{colWords, colChars, colPages, colModified};
    return cols;
}

const QList<int>& RestoredColumns()
{
    static const QList<int> cols{colStar, colFileName, colWords, colChars, colModified};
    return cols;
}

QString LayoutKey()
{
    return QStringLiteral("MultiOutlineViewColumns_DefaultNew");
}

} // namespace OutlineColumns

using namespace OutlineColumns;

namespace {
/// The selector types whose selections the outline scrolls to even inside collapsed folders.
bool forcesVisible(TFileSelectorType t)
{
    switch (t) {
    case TFileSelectorType::dstMainNavOutline:
    case TFileSelectorType::dstNextPrevButtons:
    case TFileSelectorType::dstSearchResultList:
    case TFileSelectorType::dstGroupByStarView:
    case TFileSelectorType::dstGroupByStatusView:
    case TFileSelectorType::dstGroupByLabelView:
    case TFileSelectorType::dstGroupByTagView:
    case TFileSelectorType::dstGroupByCardBackgroundView:
    case TFileSelectorType::dstFileSwitcher: return true;
    default: return false;
    }
}
} // namespace

TfrmFolderTreeView::TfrmFolderTreeView(TFolderViewType aFolderViewType, QObject* AOwner, TAppContext* aAppCtx,
                                       std::shared_ptr<IMainTabs> aMainTabsFormIntf, TWorkSpaceContext* aWorkspaceCtx,
                                       TFileSelectorType ADocSelectorType, bool ARestoreExpandState,
                                       bool AIsMainNavOutlineView, QWidget* aParent)
    : TfrmWorkspaceAware(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent),
      FSelectorType(ADocSelectorType),
      FRestoreExpand(ARestoreExpandState),
      FIsMainNav(AIsMainNavOutlineView)
{
    setObjectName(QStringLiteral("frmFolderTreeView"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    pnlTopBar = new QFrame(this);
    pnlTopBar->setObjectName(QStringLiteral("pnlTopBar"));
    auto* top = new QHBoxLayout(pnlTopBar);
    top->setContentsMargins(2, 1, 2, 1);
    top->addStretch(1);
    btnExpand = new QToolButton(pnlTopBar);
    btnExpand->setObjectName(QStringLiteral("btnExpand"));
    btnExpand->setText(QStringLiteral("−"));
    btnExpand->setToolTip(AppLang::Tr("lngCollapseAll", "Collapse All"));
    btnExpand->setAutoRaise(true);
    btnFullExpand = new QToolButton(pnlTopBar);
    btnFullExpand->setObjectName(QStringLiteral("btnFullExpand"));
    btnFullExpand->setText(QStringLiteral("+"));
    btnFullExpand->setToolTip(AppLang::Tr("lngExpandAll", "Expand All"));
    btnFullExpand->setAutoRaise(true);
    top->addWidget(btnExpand);
    top->addWidget(btnFullExpand);
    pnlTopBar->hide();
    v->addWidget(pnlTopBar);
    QzCallbackGuard::Connect(btnExpand, &QToolButton::clicked, this, QStringLiteral("OutlineCollapseAll"),
                             [this] { FullCollapseTreeView(); });
    QzCallbackGuard::Connect(btnFullExpand, &QToolButton::clicked, this, QStringLiteral("OutlineExpandAll"),
                             [this] { FullExpandTreeView(); });

    treeOutline = new TQzStringTree(this);
    treeOutline->setObjectName(QStringLiteral("treeOutline"));
    v->addWidget(treeOutline, 1);
    buildTree();
    SetFolderViewType(aFolderViewType);
}

TfrmFolderTreeView::~TfrmFolderTreeView()
{
    FSubscriptions.Clear();
    FPainter.reset();
}

void TfrmFolderTreeView::buildTree()
{
    TQzStringTree* t = treeOutline;
    t->setToolTip(AppLang::Tr("lngDblClickOnBottomSpaceAddNode", "Double click on blank area to add a new node"));
    t->setSelectionMode(QAbstractItemView::ExtendedSelection);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    t->setIndentation(ScaleControlSize(20));
    // The tree (branch arrows and indentation) belongs to the name, not to the narrow star column.
    t->setTreePosition(colFileName);
    t->setFrameShape(QFrame::NoFrame);
    t->setAllColumnsShowFocus(true);
    t->ChangeDelay = 50;
    t->SetDefaultNodeHeight(ScaleControlSize(25));
    t->ImageTopSpacing = ScaleControlSize(2);
    t->DblClickToShowPopupEditor = false;
    TFolderTreeviewUtils::NormizeTreeViewAppearance(t, QzUiApp::Get().UiThemeProvider(AppCtx()));
    if (const IQzUiThemeProvider* theme = QzUiApp::Get().UiThemeProvider(AppCtx()))
        t->EnableHotNodeBackgroundColor(QzColors::FromQColor(theme->GetTreeHotRowColor()));

    TQzTreeModel* m = t->Model();
    m->SetColumns(Captions());
    m->OnGetText = [this](PVirtualNode n, int c) { return CellText(n, c); };
    m->OnGetHint = [this](PVirtualNode n, int c) { return cellHint(n, c); };
    m->OnGetIcon = [this](PVirtualNode n, int c) { return cellIcon(n, c); };
    m->OnEditing = [this](PVirtualNode n, int c) { return CanEditCell(n, c); };
    m->OnNewText = [this](PVirtualNode n, int c, const QString& text) { SaveCellText(n, c, text); };
    m->OnCompareNodes = [this](PVirtualNode a, PVirtualNode b, int c) {
        if (c == colFileName)
            return QzStrUtils::CompareLogical(CellText(a, c), CellText(b, c));
        if (c == colModified) {
            TFileSysObjEx* fa = GetFileSysObjByNode(a);
            TFileSysObjEx* fb = GetFileSysObjByNode(b);
            const QDateTime ta = fa ? QFileInfo(fa->FullPath()).lastModified() : QDateTime();
            const QDateTime tb = fb ? QFileInfo(fb->FullPath()).lastModified() : QDateTime();
            return ta < tb ? -1 : (tb < ta ? 1 : 0);
        }
        return 0;
    };

    QHeaderView* h = t->header();
    h->setStretchLastSection(false);
    h->setSectionsMovable(true);
    h->setFirstSectionMovable(false);
    h->setSectionsClickable(true);
    h->setMinimumSectionSize(10);
    for (int c = 0; c < colCount; ++c) {
        h->resizeSection(c, c == colStar ? ScaleControlSize(20) + 4 : DefaultWidth(c));
        t->setColumnHidden(c, !VisibleByDefault(c));
    }
    h->setContextMenuPolicy(Qt::CustomContextMenu);
    QzCallbackGuard::Connect(h, &QHeaderView::customContextMenuRequested, this, QStringLiteral("OutlineHeaderMenu"),
                             [this](const QPoint& pos) {
                                 QMenu* menu = BuildHeaderMenu(this);
                                 menu->exec(treeOutline->header()->mapToGlobal(pos));
                                 menu->deleteLater();
                             });
    // The name column stays second: a drag of it, or onto its place, is undone.
    QzCallbackGuard::Connect(h, &QHeaderView::sectionMoved, this, QStringLiteral("OutlineSectionMoved"),
                             [this](int logical, int, int) {
                                 QHeaderView* hh = treeOutline->header();
                                 if (hh->visualIndex(colFileName) != colFileName) {
                                     const QSignalBlocker block(hh);
                                     hh->moveSection(hh->visualIndex(colFileName), colFileName);
                                 }
                                 Q_UNUSED(logical);
                                 if (FLayoutHandlersAttached)
                                     SaveColumnLayout();
                             });
    QzCallbackGuard::Connect(h, &QHeaderView::sectionResized, this, QStringLiteral("OutlineSectionResized"),
                             [this](int, int, int) {
                                 if (FLayoutHandlersAttached && !FRebuilding)
                                     SaveColumnLayout();
                             });

    t->OnChange = [this](TQzStringTree*, PVirtualNode) { onTreeChange(); };
    QzCallbackGuard::Connect(t, &QTreeView::expanded, this, QStringLiteral("OutlineExpanded"),
                             [this](const QModelIndex& i) { onExpandedChanged(i, true); });
    QzCallbackGuard::Connect(t, &QTreeView::collapsed, this, QStringLiteral("OutlineCollapsed"),
                             [this](const QModelIndex& i) { onExpandedChanged(i, false); });

    // Plain cells keep the tree's own drawing except where a colour or a static text is due; the
    // HTML painter takes the cells it has a snippet for.
    t->OnDrawText = [this](TQzStringTree*, QPainter* p, PVirtualNode n, int c, const QString& text, const QRect& r,
                           bool& def) { drawPlainCell(p, n, c, text, r, def); };
    const QString css =
        TAppHtmlDisplayUtils::GetCssStylesForHtmlPainting(QzUiUtils::ScreenPixelsPerInch(), AppCtx(), 1.0, 1.0);
    FPainter = std::make_unique<TQzHtmlVirtualTreePainter>(t, this, css, [](const QString& src) {
        TdmGlobal* dm = TdmGlobal::Instance();
        return dm ? QImage::fromData(dm->OnGetImageHandlerForHtmlCompLib(src)) : QImage();
    });
    t->setItemDelegate(new TOutlineEditDelegate(this, t->itemDelegate()));
    t->installEventFilter(this);
    t->viewport()->installEventFilter(this);
    t->viewport()->setAcceptDrops(true);

    buildCommands();
    t->setContextMenuPolicy(Qt::CustomContextMenu);
    QzCallbackGuard::Connect(t, &QWidget::customContextMenuRequested, this, QStringLiteral("OutlineContextMenu"),
                             [this](const QPoint& pos) {
                                 PVirtualNode n = treeOutline->NodeAt(pos);
                                 if (n && !treeOutline->IsSelected(n))
                                     treeOutline->SetSelectedFocusedNode(n, false);
                                 QMenu* menu = BuildContextMenu(this);
                                 menu->exec(treeOutline->viewport()->mapToGlobal(pos));
                                 menu->deleteLater();
                             });
    QzCallbackGuard::Connect(
        t, &QAbstractItemView::clicked, this, QStringLiteral("OutlineColumnClick"), [this](const QModelIndex& i) {
            if (QApplication::keyboardModifiers() == Qt::NoModifier && treeOutline->SelectedCount() == 1
                && !treeOutline->LastMouseDownWasOnExpandButton())
                HandleColumnClick(treeOutline->NodeOf(i), i.column());
        });
}

void TfrmFolderTreeView::buildCommands()
{
    struct TDef
    {
        TOutlineCommand Command;
        const char* Key;
        const char* Text;
        QKeySequence Shortcut;
    };
    // Ctrl+Insert belongs to the new sibling alone: two actions with one shortcut would fire neither.
    const TDef defs[] = {
        {TOutlineCommand::ocOpenInNewTab, "lngOpenInNewTab", "Open In New Tab", QKeySequence(Qt::CTRL | Qt::Key_T)},
        {TOutlineCommand::ocNewChildDoc, "lngNewChildDoc", "Insert Child &Blank Document",
         QKeySequence(Qt::Key_Insert)},
        {TOutlineCommand::ocNewChildFolder, "lngNewChildFolder", "Insert Child &Folder", QKeySequence()},
        {TOutlineCommand::ocNewSiblingDoc, "lngNewSiblingDoc", "Insert Sibling Blank &Document",
         QKeySequence(Qt::CTRL | Qt::Key_Insert)},
        {TOutlineCommand::ocNewSiblingFolder, "lngNewSiblingFolder", "Insert Sibling F&older",
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
        {TOutlineCommand::ocRename, "lngRename", "&Rename", QKeySequence(Qt::Key_F2)},
        {TOutlineCommand::ocTrash, "lngTrash", "&Trash", QKeySequence(Qt::Key_Delete)},
        {TOutlineCommand::ocEmptyTrash, "lngEmptyTrashBin", "&Empty Trash Bin", QKeySequence()},
        {TOutlineCommand::ocCopyPath, "lngCopyFilePath", "Copy File Full &Path", QKeySequence()},
        {TOutlineCommand::ocShowInFileManager, "lngShowInFileManager", "Show in File &Manager", QKeySequence()},
        {TOutlineCommand::ocReload, "lngReloadProject", "&Reload Project", QKeySequence(Qt::Key_F5)},
        {TOutlineCommand::ocMoveUp, "lngMoveUp", "Move &Up", QKeySequence(Qt::ALT | Qt::Key_Up)},
        {TOutlineCommand::ocMoveDown, "lngMoveDown", "Move &Down", QKeySequence(Qt::ALT | Qt::Key_Down)},
        {TOutlineCommand::ocIndent, "lngIndent", "&Indent", QKeySequence(Qt::ALT | Qt::Key_Right)},
        {TOutlineCommand::ocOutdent, "lngOutdent", "&Outdent", QKeySequence(Qt::ALT | Qt::Key_Left)},
        {TOutlineCommand::ocToggleStar, "lngToggleStar", "Toggle Star", QKeySequence()},
        {TOutlineCommand::ocExpandAll, "lngExpandAll", "Expand All", QKeySequence()},
        {TOutlineCommand::ocCollapseAll, "lngCollapseAll", "Collapse All", QKeySequence()},
    };
    CommandActions.clear();
    for (const TDef& d : defs) {
        auto* a = new QAction(AppLang::Tr(d.Key, d.Text), this);
        a->setObjectName(QString::fromLatin1(d.Key));
        a->setShortcut(d.Shortcut);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        treeOutline->addAction(a);
        const int cmd = int(d.Command);
        QzCallbackGuard::Connect(a, &QAction::triggered, this, QString::fromLatin1(d.Key), [this, cmd] {
            UpdateActions();
            if (QAction* act = CommandAction(cmd); act && act->isEnabled())
                ExecuteCommand(cmd);
        });
        CommandActions << a;
    }
    actMoveUp = CommandAction(int(TOutlineCommand::ocMoveUp));
    actMoveDown = CommandAction(int(TOutlineCommand::ocMoveDown));
    actIndent = CommandAction(int(TOutlineCommand::ocIndent));
    actOutdent = CommandAction(int(TOutlineCommand::ocOutdent));
    actRename = CommandAction(int(TOutlineCommand::ocRename));
}

void TfrmFolderTreeView::UpdateActions()
{
    const TOutlineSelectionFacts facts =
        TOutlineSelectionFacts::Of(SelectedFsos(), treeOutline->RootNode()->ChildCount() > 0, FIsMainNav);
    for (int c = 0; c < CommandActions.size(); ++c) {
        CommandActions[c]->setEnabled(OutlineCommands::IsEnabled(TOutlineCommand(c), facts));
        CommandActions[c]->setVisible(OutlineCommands::IsVisible(TOutlineCommand(c), facts));
    }
}

QMenu* TfrmFolderTreeView::BuildContextMenu(QWidget* aParent)
{
    UpdateActions();
    auto* menu = new QMenu(aParent);
    menu->setObjectName(QStringLiteral("pmOutline"));
    auto add = [&](TOutlineCommand c) { menu->addAction(CommandAction(int(c))); };
    add(TOutlineCommand::ocOpenInNewTab);
    QMenu* insert = menu->addMenu(AppLang::Tr("lngInsert", "&Insert"));
    insert->addAction(CommandAction(int(TOutlineCommand::ocNewChildDoc)));
    insert->addAction(CommandAction(int(TOutlineCommand::ocNewChildFolder)));
    insert->addSeparator();
    insert->addAction(CommandAction(int(TOutlineCommand::ocNewSiblingDoc)));
    insert->addAction(CommandAction(int(TOutlineCommand::ocNewSiblingFolder)));
    add(TOutlineCommand::ocRename);
    add(TOutlineCommand::ocTrash);
    add(TOutlineCommand::ocEmptyTrash);
    add(TOutlineCommand::ocToggleStar);
    menu->addSeparator();
    add(TOutlineCommand::ocCopyPath);
    add(TOutlineCommand::ocShowInFileManager);
    add(TOutlineCommand::ocReload);
    menu->addSeparator();
    QMenu* expand = menu->addMenu(AppLang::Tr("lngExpandCollapse", "Expand/Collapse"));
    expand->addAction(CommandAction(int(TOutlineCommand::ocExpandAll)));
    expand->addAction(CommandAction(int(TOutlineCommand::ocCollapseAll)));
    add(TOutlineCommand::ocMoveUp);
    add(TOutlineCommand::ocMoveDown);
    add(TOutlineCommand::ocIndent);
    add(TOutlineCommand::ocOutdent);
    return menu;
}

void TfrmFolderTreeView::afterInsert(const QString& aNewPath)
{
    if (aNewPath.isEmpty())
        return;
    RebuildTree(QString(), false);
    SelectNodeByFilePath(aNewPath, false, true);
    SendDocSelectedEventForCurrentNode(false, false);
    // The user types the new name at once.
    QzCallbackGuard::Later(this, QStringLiteral("OutlineEditNew"), [this, aNewPath] {
        if (PVirtualNode n = GetNodeByFullPath(aNewPath); n && treeOutline->hasFocus())
            treeOutline->edit(treeOutline->IndexOf(n, colFileName));
    });
}

void TfrmFolderTreeView::ExecuteCommand(int aCommand)
{
    TAppContext* ctx = AppCtx();
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    if (!ctx || !ws)
        return;
    const QList<TFileSysObjEx*> sel = SelectedFsos();
    TFileSysObjEx* first = sel.isEmpty() ? nullptr : sel.first();
    const QString mainExt = TAppHtmlDisplayUtils::MainDocExtOf(ctx);
    const QString folderExt = QStringLiteral(".Virtual_folder");
    switch (TOutlineCommand(aCommand)) {
    case TOutlineCommand::ocOpenInNewTab:
        if (first && MainTabsFormIntf())
            MainTabsFormIntf()->OpenProjectInTab(GetProjectFolder(), false, true, first->FullPath(),
                                                 TFileViewMode::fvmDocContent);
        break;
    case TOutlineCommand::ocNewChildDoc:
    case TOutlineCommand::ocNewChildFolder:
        afterInsert(OutlineCommands::InsertNewChild(
            *ctx, *ws, first ? first : FRootFso,
            TOutlineCommand(aCommand) == TOutlineCommand::ocNewChildDoc ? mainExt : folderExt, this));
        break;
    case TOutlineCommand::ocNewSiblingDoc:
    case TOutlineCommand::ocNewSiblingFolder: {
        TFileSysObjEx* anchor = first;
        if (!anchor && FRootFso && FRootFso->GetChildrenCount(false) > 0)
            anchor = FRootFso->ChildrenEx()->Items(FRootFso->GetChildrenCount(false) - 1);
        if (anchor)
            afterInsert(OutlineCommands::InsertNewSibling(
                *ctx, *ws, anchor, TOutlineCommand(aCommand) == TOutlineCommand::ocNewSiblingDoc ? mainExt : folderExt,
                this));
        else if (FRootFso)
            afterInsert(OutlineCommands::InsertNewChild(*ctx, *ws, FRootFso, mainExt, this));
        break;
    }
    case TOutlineCommand::ocRename: {
        PVirtualNode n = treeOutline->FocusedNode();
        TFileSysObjEx* f = GetFileSysObjByNode(n);
        if (!f || !n || n->IsRoot())
            return;
        QString msg;
        if (!TAppUtils::CanRenameFso(GetProjectFolder(), f, msg)) {
            if (!msg.isEmpty())
                TAppUtils::ShowToast(msg, TNotificationType::ntInfo, 5000);
            return;
        }
        treeOutline->edit(treeOutline->IndexOf(n, colFileName));
        break;
    }
    case TOutlineCommand::ocTrash: {
        const int n = OutlineCommands::TrashItems(*ctx, *ws, sel, this);
        afterMove(n, QString());
        break;
    }
    case TOutlineCommand::ocEmptyTrash:
        if (OutlineCommands::EmptyTrashBin(
                *ctx, *ws, [](const QString& q) { return QzUiApp::Get().ConfirmWarning(q); }, this))
            RebuildTree(QString(), false);
        break;
    case TOutlineCommand::ocCopyPath:
        if (first)
            QApplication::clipboard()->setText(first->FullPath());
        break;
    case TOutlineCommand::ocShowInFileManager:
        if (first)
            QDesktopServices::openUrl(
                QUrl::fromLocalFile(first->IsDirectory() ? first->FullPath() : first->ParentFolder()));
        break;
    case TOutlineCommand::ocReload: ReloadDataToUI(true); break;
    case TOutlineCommand::ocMoveUp: TryMoveUpSelectedNodes(true); break;
    case TOutlineCommand::ocMoveDown: TryMoveUpSelectedNodes(false); break;
    case TOutlineCommand::ocIndent: TryIndentSelectedNodes(true); break;
    case TOutlineCommand::ocOutdent: TryIndentSelectedNodes(false); break;
    case TOutlineCommand::ocToggleStar:
        if (first && TAppUtils::ToggleStar(this, GetProjectFolder(), first, *ctx))
            treeOutline->InvalidateAllNodes();
        break;
    case TOutlineCommand::ocExpandAll: FullExpandTreeView(); break;
    case TOutlineCommand::ocCollapseAll: FullCollapseTreeView(); break;
    case TOutlineCommand::ocCount: break;
    }
}

void TfrmFolderTreeView::HandleColumnClick(PVirtualNode aNode, int aColumn)
{
    TFileSysObjEx* f = GetFileSysObjByNode(aNode);
    TAppContext* ctx = AppCtx();
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    if (!f || !aNode || aNode->IsRoot() || !ctx || !ws)
        return;
    auto operands = [&] {
        auto list = std::make_unique<TFileSysObjExList>(false);
        list->Add(f);
        return list;
    };
    const QString prj = GetProjectFolder();
    switch (aColumn) {
    case colStar:
        if (TAppUtils::ToggleStar(this, prj, f, *ctx))
            treeOutline->Model()->InvalidateNode(aNode);
        break;
    case colStatus: TStatusChooserUtils::DropDownStatusList(prj, treeOutline, -1, -1, ctx, ws, operands()); break;
    case colLabel: TLabelChooserUtils::DropDownLabelList(prj, treeOutline, -1, -1, ctx, ws, operands(), 1.0f); break;
    case colTags: TTagChooserUtils::ShowDropDownList(prj, treeOutline, -1, -1, ctx, ws, operands()); break;
    case colPublish:
        if (auto meta = f->MetaData()) {
            meta->IncludedInPublishing = !meta->IncludedInPublishing;
            TAppUtils::SaveFileMetadata(*ctx, prj, f->FullPath(), meta.get(), QStringLiteral("IncludedInPublishing"),
                                        true, true, true, this);
            treeOutline->Model()->InvalidateNode(aNode);
        }
        break;
    default: break;
    }
}

QString TfrmFolderTreeView::RowsMimeType()
{
    return QStringLiteral("application/x-quirewright-outline-rows");
}

QList<TFileSysObjEx*> TfrmFolderTreeView::SelectedFsos() const
{
    QList<TFileSysObjEx*> out;
    for (PVirtualNode n : treeOutline->SelectedNodes())
        if (TFileSysObjEx* f = GetFileSysObjByNode(n); f && !n->IsRoot())
            out << f;
    return out;
}

void TfrmFolderTreeView::afterMove(int aMoved, const QString& aSelect)
{
    if (aMoved <= 0)
        return;
    RebuildTree(QString(), false);
    const QString path = aSelect.isEmpty() ? GetCurrentFilePath(true) : aSelect;
    if (!path.isEmpty())
        SelectNodeByFilePath(path, false, true);
}

int TfrmFolderTreeView::MoveSelectedNodes(int aDropMode, PVirtualNode aTarget)
{
    TFileSysObjEx* target = GetFileSysObjByNode(aTarget);
    if (!target || !AppCtx() || !GetWorkspaceCtx() || aTarget->IsRoot())
        return 0;
    TOutlineMover mover(*AppCtx(), *GetWorkspaceCtx(), this);
    const int n = mover.MoveItems(SelectedFsos(), target, static_cast<TOutlineDropMode>(aDropMode));
    // Into the Trash the selection stays where it was; elsewhere it follows the rows.
    afterMove(n, target->IsUnderTrashBin() ? QString() : mover.PathToSelect());
    if (n > 0)
        SendDocSelectedEventForCurrentNode(false, false);
    return n;
}

bool TfrmFolderTreeView::TryMoveUpSelectedNodes(bool aIsUp)
{
    if (!AppCtx() || !GetWorkspaceCtx())
        return false;
    const QList<TFileSysObjEx*> items = SelectedFsos();
    if (items.isEmpty() || items.first()->IsUnderTrashBin())
        return false;
    QStringList paths;
    for (TFileSysObjEx* f : items)
        paths << f->FullPath();
    TOutlineMover mover(*AppCtx(), *GetWorkspaceCtx(), this);
    if (!mover.MoveUpDown(items, aIsUp))
        return false;
    RebuildTree(QString(), false);
    treeOutline->DisableOnChangeEventHandler();
    treeOutline->ClearSelection();
    for (const QString& p : paths)
        if (PVirtualNode n = GetNodeByFullPath(p)) {
            if (p == paths.first())
                treeOutline->SetSelectedFocusedNode(n, false);
            treeOutline->SetSelected(n, true);
        }
    treeOutline->EnableOnChangeEventHandler();
    return true;
}

bool TfrmFolderTreeView::TryIndentSelectedNodes(bool aIsIndent)
{
    if (!AppCtx() || !GetWorkspaceCtx())
        return false;
    TOutlineMover mover(*AppCtx(), *GetWorkspaceCtx(), this);
    const QList<TFileSysObjEx*> items = SelectedFsos();
    const QString first = items.isEmpty() ? QString() : items.first()->FullPath();
    const int n = mover.IndentOutdent(items, aIsIndent);
    afterMove(n, mover.PathToSelect().isEmpty() ? first : mover.PathToSelect());
    return n > 0;
}

PVirtualNode TfrmFolderTreeView::DropTargetAt(const QPoint& aViewportPos, int& aDropMode) const
{
    aDropMode = int(TOutlineDropMode::dmNowhere);
    const QModelIndex idx = treeOutline->indexAt(aViewportPos);
    PVirtualNode n = treeOutline->NodeOf(idx);
    if (!idx.isValid() || !n || n->IsRoot())
        return nullptr;
    const QRect r = treeOutline->visualRect(idx);
    const int band = qMax(2, r.height() / 4);
    if (aViewportPos.y() < r.top() + band)
        aDropMode = int(TOutlineDropMode::dmAbove);
    else if (aViewportPos.y() >= r.bottom() - band)
        aDropMode = int(TOutlineDropMode::dmBelow);
    else
        aDropMode = int(TOutlineDropMode::dmOnNode);
    return n;
}

void TfrmFolderTreeView::startRowDrag()
{
    const QList<TFileSysObjEx*> items = SelectedFsos();
    if (items.isEmpty())
        return;
    QStringList paths;
    for (TFileSysObjEx* f : items)
        paths << f->FullPath();
    auto* mime = new QMimeData;
    mime->setData(RowsMimeType(), paths.join(u'\n').toUtf8());
    auto* drag = new QDrag(treeOutline);
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
}

bool TfrmFolderTreeView::viewportDragEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        int mode = 0;
        PVirtualNode target = DropTargetAt(e->position().toPoint(), mode);
        const bool ok = e->mimeData()->hasFormat(RowsMimeType()) && (event->type() == QEvent::DragEnter || target)
            && (event->type() == QEvent::DragEnter
                || TOutlineMover::CanDropOn(GetFileSysObjByNode(target), SelectedFsos()));
        if (ok)
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        int mode = 0;
        PVirtualNode target = DropTargetAt(e->position().toPoint(), mode);
        if (!e->mimeData()->hasFormat(RowsMimeType()) || !target) {
            e->ignore();
            return true;
        }
        e->acceptProposedAction();
        // The drop's own event handling ends before the rows are remade.
        const QString targetPath = GetPathByNode(target);
        QzCallbackGuard::Later(this, QStringLiteral("OutlineDrop"), [this, targetPath, mode] {
            if (PVirtualNode t = GetNodeByFullPath(targetPath))
                MoveSelectedNodes(mode, t);
        });
        return true;
    }
    default: return false;
    }
}

void TfrmFolderTreeView::FormCreate()
{
    if (AppCtx() && AppCtx()->GlobalEventBus)
        subscribe(*AppCtx()->GlobalEventBus);
    if (TQzEventBus* bus = TAppUtils::WorkspaceBusOf(GetWorkspaceCtx()))
        subscribe(*bus);
}

void TfrmFolderTreeView::subscribe(TQzEventBus& bus)
{
    const QString cls = QStringLiteral("TfrmFolderTreeView");
    QPointer<TfrmFolderTreeView> self(this);
    // Every handler touches the tree, so every one is delivered on the UI thread, whoever posts.
    auto guarded = [self](auto fn) {
        return [self, fn](auto& e) {
            if (!self || e.Sender == self.data())
                return;
            try {
                fn(e);
            } catch (...) {
                QzAppHooks::ReportException(std::current_exception(), QStringLiteral("TfrmFolderTreeView"));
            }
        };
    };
    FSubscriptions += bus.Subscribe<TEventDocSelected>(
        this, guarded([this](TEventDocSelected& e) {
            if (TWorkSpaceContext* ws = GetWorkspaceCtx())
                SelectNodeByFilePath(ws->GetSingleSelectedFilePath(), false, forcesVisible(e.SelectorType));
        }),
        TThreadMode::Main, cls);
    auto repaintLater = [this] {
        QzCallbackGuard::Later(this, QStringLiteral("OutlineRepaint"), [this] { treeOutline->InvalidateAllNodes(); });
    };
    FSubscriptions += bus.Subscribe<TEventDocOpened>(
        this, guarded([this, repaintLater](TEventDocOpened&) {
            if (isVisible() && !treeOutline->IsEditingCellOrAboutToEditCell() && !AppGlobals::IsAppClosing())
                repaintLater();
        }),
        TThreadMode::Main, cls);
    FSubscriptions +=
        bus.Subscribe<TEventDocClosed>(this, guarded([this, repaintLater](TEventDocClosed& e) {
                                           if (isVisible() && !treeOutline->IsEditingCellOrAboutToEditCell()
                                               && !AppGlobals::IsAppClosing() && e.ProjectFolder == GetProjectFolder())
                                               repaintLater();
                                       }),
                                       TThreadMode::Main, cls);
    FSubscriptions += bus.Subscribe<TEventFileMetadataModified>(
        this, guarded([this](TEventFileMetadataModified& e) {
            if (AppGlobals::IsAppClosing() || !e.FileMetadata)
                return;
            const QString path = e.FileMetadata->RTFullPath.isEmpty() ? e.FilePath : e.FileMetadata->RTFullPath;
            QzCallbackGuard::Later(this, QStringLiteral("OutlineMetaRepaint"), [this, path] {
                if (PVirtualNode n = GetNodeByFullPath(path))
                    treeOutline->Model()->InvalidateNode(n);
            });
        }),
        TThreadMode::Main, cls);
    auto rebuildForProject = [this](const QString& prj) {
        if (prj == GetProjectFolder())
            RebuildTree(GetCurrentFilePath(true), false);
    };
    FSubscriptions += bus.Subscribe<TEventFileRenamed>(
        this, guarded([rebuildForProject](TEventFileRenamed& e) { rebuildForProject(e.ProjectFolder); }),
        TThreadMode::Main, cls);
    FSubscriptions += bus.Subscribe<TEventOutlineStructChanged>(
        this, guarded([rebuildForProject](TEventOutlineStructChanged& e) { rebuildForProject(e.ProjectFolder); }),
        TThreadMode::Main, cls);
    FSubscriptions += bus.Subscribe<TEventDocsImported>(
        this, guarded([this](TEventDocsImported&) { RebuildTree(GetCurrentFilePath(true), false); }), TThreadMode::Main,
        cls);
    FSubscriptions +=
        bus.Subscribe<TEventBeforeCloseProject>(this, guarded([this](TEventBeforeCloseProject& e) {
                                                    if (e.ProjectFolder != GetProjectFolder())
                                                        return;
                                                    setLayoutHandlersAttached(false);
                                                    treeOutline->closePersistentEditor(treeOutline->currentIndex());
                                                    setLayoutHandlersAttached(true);
                                                }),
                                                TThreadMode::Main, cls);
    FSubscriptions += bus.Subscribe<TEventBeforeReloadProject>(this, guarded([this](TEventBeforeReloadProject& e) {
                                                                   if (e.ProjectFolder != GetProjectFolder())
                                                                       return;
                                                                   setLayoutHandlersAttached(false);
                                                                   // The tree nodes are about to be replaced: no row, nor the root, may keep pointing at them.
                                                                   FRebuilding = true;
                                                                   treeOutline->Model()->Clear();
                                                                   FRebuilding = false;
                                                                   if (FRootFso) {
                                                                       FReloadRootPath = FRootFso->FullPath();
                                                                       FRootFso = nullptr;
                                                                   }
                                                                   setLayoutHandlersAttached(true);
                                                               }),
                                                               TThreadMode::Main, cls);
    FSubscriptions += bus.Subscribe<TEventAfterProjectReloaded>(
        this, guarded([this](TEventAfterProjectReloaded& e) {
            if (e.ProjectFolder != GetProjectFolder())
                return;
            TWorkSpaceContext* ws = GetWorkspaceCtx();
            const QString path = ws ? ws->GetSingleSelectedFilePath() : QString();
            if (!FRootFso && !FReloadRootPath.isEmpty() && ws)
                if (auto root = ws->RootFso())
                    FRootFso =
                        root->FullPath() == FReloadRootPath ? root.get() : root->FindByPath(FReloadRootPath, true);
            FReloadRootPath.clear();
            RebuildTree(QString(), false);
            if (!path.isEmpty())
                SelectNodeByFilePath(path, false, true);
        }),
        TThreadMode::Main, cls);
}

void TfrmFolderTreeView::SetFolderViewType(TFolderViewType value)
{
    FFolderViewType = value;
    QHeaderView* h = treeOutline->header();
    switch (value) {
    case TFolderViewType::fvtMetadataAsOneColumn:
        treeOutline->ShowTreeviewHeader();
        h->setSectionResizeMode(colMetadata, QHeaderView::Stretch);
        break;
    case TFolderViewType::fvtSingleColumnTree:
        pnlTopBar->show();
        treeOutline->HideTreeviewHeader();
        treeOutline->ShowColumnsToTheRight(colFileName, false);
        h->setSectionResizeMode(colFileName, QHeaderView::Interactive);
        break;
    case TFolderViewType::fvtAllColumns: break;
    }
}

void TfrmFolderTreeView::Clear()
{
    CloseRootFolder();
}

void TfrmFolderTreeView::CloseRootFolder()
{
    FRebuilding = true;
    treeOutline->Model()->Clear();
    FRebuilding = false;
    FRootFso = nullptr;
}

TProjectDb* TfrmFolderTreeView::ProjectDb() const
{
    return TAppHtmlDisplayUtils::ProjectDbOf(AppCtx(), GetProjectFolder());
}

bool TfrmFolderTreeView::IsRootTheProjectFolder() const
{
    return FRootFso && FRootFso->FullPath() == GetProjectFolder();
}

void TfrmFolderTreeView::OpenRootFolder(TFileSysObjEx* aRootFso, const QString& aFileToSelect, bool,
                                        bool aGenerateSelectEvent)
{
    FOpening = true;
    const bool firstOpen = !FRootFso && !FFirstOpenDone;
    FRootFso = aRootFso;
    QString select = aFileToSelect;
    if (IsRootTheProjectFolder())
        select.clear();
    try {
        RebuildTree(select, aGenerateSelectEvent);
        if (firstOpen) {
            FFirstOpenDone = true;
            if (FFolderViewType == TFolderViewType::fvtSingleColumnTree)
                singleColumnFit();
            else if (FFolderViewType == TFolderViewType::fvtMetadataAsOneColumn)
                RestoreColumnLayout();
        }
        setLayoutHandlersAttached(true);
    } catch (...) {
        FOpening = false;
        throw;
    }
    FOpening = false;
}

void TfrmFolderTreeView::setLayoutHandlersAttached(bool aAttached)
{
    FLayoutHandlersAttached = aAttached;
}

void TfrmFolderTreeView::RestoreColumnLayout()
{
    TProjectDb* db = ProjectDb();
    if (!db)
        return;
    const bool was = FLayoutHandlersAttached;
    FLayoutHandlersAttached = false;
    TQzMormotVirtualTreeStatesUtils::RestoreTreeViewColumnStatusFromDb(treeOutline, *db, RestoredColumns(),
                                                                       LayoutKey());
    // The name column stays in its place whatever the stored layout says.
    QHeaderView* h = treeOutline->header();
    if (h->visualIndex(colFileName) != colFileName)
        h->moveSection(h->visualIndex(colFileName), colFileName);
    if (h->visualIndex(colStar) != colStar)
        h->moveSection(h->visualIndex(colStar), colStar);
    FLayoutHandlersAttached = was;
}

void TfrmFolderTreeView::SaveColumnLayout()
{
    if (TProjectDb* db = ProjectDb())
        TQzMormotVirtualTreeStatesUtils::SaveTreeViewColumnStatusToDb(treeOutline, *db, LayoutKey());
}

QMenu* TfrmFolderTreeView::BuildHeaderMenu(QWidget* aParent)
{
    auto* menu = new QMenu(aParent);
    menu->setObjectName(QStringLiteral("pmOutlineHeader"));
    const QStringList caps = Captions();
    for (int c : MenuColumns()) {
        QAction* a = menu->addAction(caps[c]);
        a->setCheckable(true);
        a->setChecked(!treeOutline->isColumnHidden(c));
        a->setData(c);
        QzCallbackGuard::Connect(a, &QAction::toggled, this, QStringLiteral("OutlineHeaderColumn"), [this, c](bool on) {
            treeOutline->ShowHideColumn(c, on);
            if (FLayoutHandlersAttached)
                SaveColumnLayout();
        });
    }
    return menu;
}

void TfrmFolderTreeView::singleColumnFit()
{
    if (FFolderViewType != TFolderViewType::fvtSingleColumnTree)
        return;
    treeOutline->resizeColumnToContents(colFileName);
    const int avail = treeOutline->viewport()->width() - treeOutline->columnWidth(colStar);
    if (treeOutline->columnWidth(colFileName) < avail)
        treeOutline->setColumnWidth(colFileName, avail);
}

void TfrmFolderTreeView::addChildren(PVirtualNode aParent, TFileSysObjEx* aFso, bool aRestoreExpanded)
{
    // Depth first with an explicit stack, so a deep project does not grow the call stack.
    struct TPending
    {
        PVirtualNode Parent;
        TFileSysObjEx* Fso;
    };
    std::vector<TPending> stack{{aParent, aFso}};
    TQzTreeModel* m = treeOutline->Model();
    while (!stack.empty()) {
        const TPending p = stack.back();
        stack.pop_back();
        TFileSysObjExList* kids = p.Fso->HasChildrenList() ? p.Fso->ChildrenEx() : nullptr;
        if (!kids)
            continue;
        for (int i = 0; i < kids->Count(); ++i) {
            TFileSysObjEx* child = kids->Items(i);
            PVirtualNode n = m->AddChild(p.Parent, child);
            if (child->HasChildren()) {
                if (aRestoreExpanded && !child->IsTrashFolder() && child->Expanded())
                    n->Tag = 1; // expanded once the rows are shown
                stack.push_back({n, child});
            }
        }
    }
}

void TfrmFolderTreeView::RebuildTree(const QString& aFileToSelect, bool aGenerateEvent)
{
    if (!FRootFso)
        return;
    if (!aGenerateEvent)
        treeOutline->DisableOnChangeEventHandler();
    FRebuilding = true;
    QzUiUtils::TScopedBusyCursor busy;
    const int scroll = treeOutline->verticalScrollBar()->value();
    try {
        treeOutline->BeginUpdate();
        TQzTreeModel* m = treeOutline->Model();
        m->BeginUpdate();
        m->Clear();
        const bool restore = ShouldRestoreTreeNodeExpandedState && !IsRootTheProjectFolder();
        addChildren(m->RootNode(), FRootFso, restore);
        m->EndUpdate();
        // The reset forgot every expansion: expand the rows marked while they were made.
        TQzTreeModel::ForEachNode(m->RootNode(), [&](PVirtualNode n) {
            if (n->Tag == 1) {
                n->Tag = 0;
                treeOutline->SetNodeExpanded(n, true);
            }
            return true;
        });
        if (GetWorkspaceCtx() && !GetWorkspaceCtx()->ActiveFilters().IsEmpty())
            applyWorkspaceFilter();
        treeOutline->EndUpdate();
        treeOutline->verticalScrollBar()->setValue(scroll);
    } catch (...) {
        FRebuilding = false;
        if (!aGenerateEvent)
            treeOutline->EnableOnChangeEventHandler();
        throw;
    }
    busy.Restore();
    FRebuilding = false;
    if (!aGenerateEvent)
        treeOutline->EnableOnChangeEventHandler();
    if (treeOutline->Model()->TotalCount() == 0)
        treeOutline->SetEmptyListMessage(AppLang::Tr("lngNoDocs", "No child-documents, double click to add new..."));
    else
        treeOutline->SetEmptyListMessage(QString());
    if (!aFileToSelect.isEmpty() && treeOutline->RootNode()->ChildCount() > 0) {
        QString path = aFileToSelect;
        if (path.isEmpty())
            path = GetCurrentFilePath(true);
        if (!path.isEmpty())
            SelectNodeByFilePath(path, aGenerateEvent, true);
    }
}

void TfrmFolderTreeView::applyWorkspaceFilter()
{
    PVirtualNode root = treeOutline->RootNode();
    for (int i = 0; i < root->ChildCount(); ++i)
        applyFilterTo(root->Child(i));
}

bool TfrmFolderTreeView::applyFilterTo(PVirtualNode aNode)
{
    bool childVisible = false;
    for (int i = 0; i < aNode->ChildCount(); ++i)
        childVisible = applyFilterTo(aNode->Child(i)) || childVisible;
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    TFileSysObjEx* fso = GetFileSysObjByNode(aNode);
    const bool visible = !ws || ws->ActiveFilters().IsEmpty() || childVisible
        || (fso && TAppFilterUtils::FileMatchesFilterObjects(*fso, ws->ActiveFilters()));
    treeOutline->SetNodeVisible(aNode, visible);
    if (childVisible)
        treeOutline->SetNodeExpanded(aNode, true);
    return visible;
}

QString TfrmFolderTreeView::GetSelectedFilePath() const
{
    const TQzPVirtualNodeList sel = treeOutline->SelectedNodes();
    if (sel.isEmpty())
        return QString();
    TFileSysObjEx* fso = GetFileSysObjByNode(sel.first());
    return fso ? fso->FullPath() : QString();
}

QString TfrmFolderTreeView::GetSelectedFolder() const
{
    const TQzPVirtualNodeList sel = treeOutline->SelectedNodes();
    TFileSysObjEx* fso = sel.isEmpty() ? nullptr : GetFileSysObjByNode(sel.first());
    if (!fso)
        return QString();
    return fso->IsDirectory() ? fso->FullPath() : fso->ParentFolder();
}

PVirtualNode TfrmFolderTreeView::GetNodeByFullPath(const QString& aPath) const
{
    return TFolderTreeviewUtils::FindNodeByFilePath(treeOutline, aPath);
}

QString TfrmFolderTreeView::GetPathByNode(PVirtualNode aNode) const
{
    TFileSysObjEx* fso = GetFileSysObjByNode(aNode);
    return fso ? fso->FullPath() : QString();
}

TFileSysObjEx* TfrmFolderTreeView::GetFileSysObjByNode(PVirtualNode aNode) const
{
    if (!aNode)
        return nullptr;
    if (aNode->IsRoot())
        return FRootFso;
    return TFolderTreeviewUtils::FsoOf(aNode);
}

void TfrmFolderTreeView::SelectNodeByFilePath(const QString& aPath, bool aGenerateEvent, bool aForceSelectedNodeVisible)
{
    if (aPath.isEmpty())
        return;
    if (!aGenerateEvent)
        treeOutline->DisableOnChangeEventHandler();
    PVirtualNode node = GetNodeByFullPath(aPath);
    const TQzPVirtualNodeList sel = treeOutline->SelectedNodes();
    if (node && (sel.isEmpty() || sel.first() != node)) {
        const bool visible = aForceSelectedNodeVisible || treeOutline->AllParentAreExpanded(node);
        treeOutline->ClearSelection();
        treeOutline->SetSelectedFocusedNode(node, false);
        if (!treeOutline->IsSelected(node))
            treeOutline->SetSelected(node, true);
        // scrollTo opens collapsed folders, so only a selection that must show scrolls.
        if (visible)
            treeOutline->scrollTo(treeOutline->IndexOf(node), QAbstractItemView::PositionAtCenter);
    }
    if (!aGenerateEvent)
        treeOutline->EnableOnChangeEventHandler();
}

int TfrmFolderTreeView::CalcFileCount() const
{
    int n = 0;
    TQzTreeModel::ForEachNode(treeOutline->RootNode(), [&](PVirtualNode node) {
        if (TFileSysObjEx* f = GetFileSysObjByNode(node); f && !f->IsDirectory())
            ++n;
        return true;
    });
    return n;
}

void TfrmFolderTreeView::TrySelectWorkSpaceActiveDoc()
{
    if (treeOutline->RootNode()->ChildCount() == 0 || !GetWorkspaceCtx())
        return;
    const QString f = GetWorkspaceCtx()->GetCurrentRealFile();
    if (!f.isEmpty())
        TFolderTreeviewUtils::SelectNodeByPath(treeOutline, f);
}

int TfrmFolderTreeView::GetWidthForWorkingAsLeftSidebarMode() const
{
    return treeOutline->columnWidth(colStar) + treeOutline->columnWidth(colFileName);
}

void TfrmFolderTreeView::FullExpandTreeView()
{
    treeOutline->ExpandChildNodes(treeOutline->RootNode(), true);
}

void TfrmFolderTreeView::FullCollapseTreeView()
{
    treeOutline->collapseAll();
}

void TfrmFolderTreeView::ReloadDataToUI(bool)
{
    if (!FIsMainNav || !GetWorkspaceCtx() || !AppCtx())
        return;
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    const QString path = ws->GetSingleSelectedFilePath();
    const QString prj = GetProjectFolder();
    const QString rootPath = FRootFso ? FRootFso->FullPath() : prj;
    AppCtx()->GlobalEventBus->Post(std::make_unique<TEventBeforeReloadProject>(this, prj));
    FRebuilding = true;
    treeOutline->Model()->Clear();
    FRebuilding = false;
    FRootFso = nullptr;
    ws->LoadProjectRootFSO(true, true, true);
    if (auto root = ws->RootFso())
        FRootFso = rootPath == root->FullPath() ? root.get() : root->FindByPath(rootPath, true);
    RebuildTree(QString(), false);
    if (!path.isEmpty()) {
        TAppUtils::SelectFSOInWorkspace(*ws, path, this, FSelectorType, false);
        SelectNodeByFilePath(path, false, true);
    }
    AppCtx()->GlobalEventBus->Post(std::make_unique<TEventAfterProjectReloaded>(this, prj));
}

void TfrmFolderTreeView::SendDocSelectedEventForCurrentNode(bool aForce, bool aQueued)
{
    const TQzPVirtualNodeList sel = treeOutline->SelectedNodes();
    TFileSysObjEx* fso = sel.isEmpty() ? nullptr : GetFileSysObjByNode(sel.first());
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    if (!fso || !ws)
        return;
    if (ws->SingleSelectedFso() == fso && !aForce)
        return;
    const QString path = fso->FullPath();
    auto push = [this, path, aForce] {
        if (TWorkSpaceContext* w = GetWorkspaceCtx())
            if (auto root = w->RootFso()) {
                TFileSysObjEx* f = root->FullPath() == path ? root.get() : root->FindByPath(path, true);
                if (f)
                    TAppUtils::SelectFSOInWorkspace(*w, f, this, FSelectorType, false, aForce,
                                                    TFileViewMode::fvmUndefined);
            }
    };
    if (aQueued)
        QzCallbackGuard::Later(this, QStringLiteral("OutlineSelectLater"), push);
    else
        TAppUtils::SelectFSOInWorkspace(*ws, fso, this, FSelectorType, false, aForce, TFileViewMode::fvmUndefined);
}

void TfrmFolderTreeView::onTreeChange()
{
    if (FBulkChange || FRebuilding)
        return;
    if (QApplication::mouseButtons() != Qt::NoButton || QApplication::keyboardModifiers() != Qt::NoModifier)
        return;
    SendDocSelectedEventForCurrentNode(false, false);
}

void TfrmFolderTreeView::onExpandedChanged(const QModelIndex& index, bool expanded)
{
    if (FRebuilding)
        return;
    TFileSysObjEx* fso = GetFileSysObjByNode(treeOutline->NodeOf(index));
    if (fso && fso->IsDirectory())
        SaveFolderExpandedFlag(fso, expanded);
}

void TfrmFolderTreeView::SaveFolderExpandedFlag(TFileSysObjEx* aFso, bool aExpanded)
{
    if (!aFso || !AppCtx())
        return;
    auto meta = aFso->MetaData();
    if (!meta || meta->Expanded == aExpanded)
        return;
    meta->Expanded = aExpanded;
    TAppUtils::SaveFileMetadata(*AppCtx(), GetProjectFolder(), aFso->FullPath(), meta.get(), QStringLiteral("Expanded"),
                                true, false, true, nullptr);
}

QString TfrmFolderTreeView::CellText(PVirtualNode aNode, int aColumn) const
{
    TFileSysObjEx* fso = aNode && !aNode->IsRoot() ? GetFileSysObjByNode(aNode) : nullptr;
    if (!fso)
        return QString();
    auto meta = fso->MetaData();
    if (!meta)
        return QString();
    TAppUtils::TBoxColor color = TAppUtils::TBoxColor::WindowText;
    QString hint;
    switch (aColumn) {
    case colFileName: return fso->NameWithExt();
    case colMetadata: return QStringLiteral(" ");
    case colStatus:
        if (TProjectDb* db = ProjectDb())
            return meta->StatusId > 0 ? db->GetCachedStatusNameById(meta->StatusId) : QString();
        return QString();
    case colLabel:
        if (TProjectDb* db = ProjectDb())
            return meta->LabelId > 0 ? db->GetCachedLabelNameById(meta->LabelId) : QString();
        return QString();
    case colTags:
        if (TProjectDb* db = ProjectDb()) {
            QStringList names;
            for (const QString& id : meta->TagIdList)
                if (auto tag = db->GetCachedTagById(id.toLongLong()))
                    names << tag->TagName;
            return names.join(QStringLiteral(", "));
        }
        return QString();
    case colWords: return TAppUtils::GetWordCountBoxDisplayText(fso, color, hint, false);
    case colChars: return TAppUtils::GetCharCountBoxDisplayText(fso, color, hint, false);
    case colPages: return TAppUtils::GetPageCountBoxDisplayText(fso, color, hint, false);
    case colNotes: return meta->Notes;
    case colSynopsis: return meta->PageDescription;
    case colPageTitle: return meta->PageTitle;
    case colPageTemplate: return meta->PageTemplateName;
    case colHtmlFileName: return meta->PageFileName;
    case colMenuCaption: return meta->MenuCaption;
    case colBreakType: return AppCommonTypes::GetDocBreakTypeDisplayName(meta->BreakTypeToInsertBefore);
    case colModified: {
        const QString actual = TAppUtils::GetActualDocumentFilePath(fso);
        QDateTime t = QFileInfo(actual.isEmpty() ? fso->FullPath() : actual).lastModified();
        const QDateTime now = QDateTime::currentDateTime();
        if (t > now)
            t = now.addSecs(-60);
        return t.isValid() ? TQzDateTimeUtils::DateTimeToUserFriendlyStr(t) : QString();
    }
    case colSize:
        return fso->IsDirectory() ? QString() : QzFileUtils::FormatFileSize(QFileInfo(fso->FullPath()).size());
    default: return QString();
    }
}

QString TfrmFolderTreeView::StaticText(PVirtualNode aNode, int aColumn) const
{
    TFileSysObjEx* fso = GetFileSysObjByNode(aNode);
    if (!fso || aNode->IsRoot())
        return QString();
    if (aColumn == colHtmlFileName) {
        auto meta = fso->MetaData();
        return meta && !meta->PageFileName.isEmpty() ? QStringLiteral(".html") : QString();
    }
    return QString();
}

QString TfrmFolderTreeView::GetHtmlForCell(PVirtualNode node, int column, bool& handled, bool)
{
    handled = column >= colFileName && column <= colTags;
    TFileSysObjEx* fso = node && !node->IsRoot() ? GetFileSysObjByNode(node) : nullptr;
    if (!fso)
        return QString();
    auto meta = fso->MetaData();
    if (!meta)
        return QString();
    const QString prj = GetProjectFolder();
    QString html;
    switch (column) {
    case colFileName:
        html = TAppHtmlDisplayUtils::GetHtmlForFileNameColumn(AppCtx(), GetWorkspaceCtx(), prj, QString(), meta.get(),
                                                              fso, true, false, false, node == treeOutline->HotNode(),
                                                              false, true);
        break;
    case colMetadata:
        html =
            TAppHtmlDisplayUtils::GetHtmlForAllMetadataColumn(AppCtx(), GetWorkspaceCtx(), prj, meta.get(), fso, false);
        break;
    case colStatus: html = TAppHtmlDisplayUtils::GetHtmlForStatusIcon(ProjectDb(), meta.get(), true); break;
    case colLabel: html = TAppHtmlDisplayUtils::GetHtmlForLabelIcon(ProjectDb(), meta.get(), true); break;
    case colTags: html = TAppHtmlDisplayUtils::GetHtmlForTags(ProjectDb(), meta.get(), false, true); break;
    default: return QString();
    }
    return TAppHtmlDisplayUtils::ForQtRichText(html);
}

void TfrmFolderTreeView::drawPlainCell(QPainter* painter, PVirtualNode node, int column, const QString& text,
                                       const QRect& rect, bool& defaultDraw)
{
    TFileSysObjEx* fso = GetFileSysObjByNode(node);
    if (!fso || node->IsRoot())
        return;
    QColor color;
    if (column == colNotes || column == colSynopsis)
        color = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
    else if (column == colTags) {
        if (const IQzUiThemeProvider* theme = QzUiApp::Get().UiThemeProvider(AppCtx()))
            color = theme->GetTagForeColor();
    } else if (column == colWords && fso->GetTotalWords() < fso->GetTotalTargetWords())
        color = Qt::red;
    else if (column == colChars && fso->GetTotalChars() < fso->GetTotalTargetChars())
        color = Qt::red;
    const QString stat = StaticText(node, column);
    if (!color.isValid() && stat.isEmpty())
        return;
    defaultDraw = false;
    painter->save();
    const QRect r = rect.adjusted(2, 0, -2, 0);
    painter->setPen(color.isValid() ? color : treeOutline->palette().color(QPalette::Text));
    const QString shown = painter->fontMetrics().elidedText(text, Qt::ElideRight, r.width());
    painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (!stat.isEmpty()) {
        painter->setPen(QColor(0x80, 0x80, 0x80));
        const int w = painter->fontMetrics().horizontalAdvance(shown);
        painter->drawText(r.adjusted(w, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, stat);
    }
    painter->restore();
}

QIcon TfrmFolderTreeView::imageListIcon(const QString& list, int index) const
{
    const QString key = QStringLiteral("/ImageList/%1/%2").arg(list).arg(index);
    auto it = FIconCache.constFind(key);
    if (it != FIconCache.cend())
        return *it;
    QIcon icon;
    if (TdmGlobal* dm = TdmGlobal::Instance()) {
        const QImage img = QImage::fromData(dm->OnGetImageHandlerForHtmlCompLib(key));
        if (!img.isNull())
            icon = QIcon(QPixmap::fromImage(img));
    }
    FIconCache.insert(key, icon);
    return icon;
}

QIcon TfrmFolderTreeView::cellIcon(PVirtualNode node, int column) const
{
    TFileSysObjEx* fso = GetFileSysObjByNode(node);
    if (!fso || node->IsRoot())
        return QIcon();
    auto meta = fso->MetaData();
    if (!meta)
        return QIcon();
    switch (column) {
    case colStar:
        if (meta->IsStarred)
            return imageListIcon(QStringLiteral("Standard"), 21);
        return QIcon();
    case colFileName:
        return QApplication::style()->standardIcon(fso->IsDirectory() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    case colPublish:
        return meta->IncludedInPublishing ? QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton) : QIcon();
    default: return QIcon();
    }
}

QString TfrmFolderTreeView::cellHint(PVirtualNode node, int column) const
{
    TFileSysObjEx* fso = GetFileSysObjByNode(node);
    if (!fso || node->IsRoot())
        return AppLang::Tr("lngDblClickOnBottomSpaceAddNode", "Double click on blank area to add a new node");
    auto meta = fso->MetaData();
    switch (column) {
    case colMetadata: return QString();
    case colStatus:
        if (TProjectDb* db = ProjectDb(); db && meta)
            return db->GetCachedStatusNameById(meta->StatusId);
        return QString();
    case colLabel:
        if (TProjectDb* db = ProjectDb(); db && meta)
            return db->GetCachedLabelNameById(meta->LabelId);
        return QString();
    case colWords: return AppLang::Tr("lngWordsVsTargetWords", "Words vs. Target Words");
    case colChars: return AppLang::Tr("lngCharsVsTargetChars", "Characters vs. Target Characters");
    default: return CellText(node, column);
    }
}

void TfrmFolderTreeView::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    TfrmWorkspaceAware::PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    treeOutline->setIndentation(ScaleControlSize(20));
    FIconCache.clear();
    if (FPainter) {
        FPainter->ResetCachedImages();
        FPainter->UpdateCssStyles(
            TAppHtmlDisplayUtils::GetCssStylesForHtmlPainting(QzUiUtils::ScreenPixelsPerInch(), AppCtx(), 1.0, 1.0));
    }
    treeOutline->SetDefaultNodeHeight(ScaleControlSize(25));
    treeOutline->ImageTopSpacing = ScaleControlSize(2);
}

bool TfrmFolderTreeView::CanEditCell(PVirtualNode aNode, int aColumn) const
{
    return OutlineCellEditing::CanEditColumn(aColumn) && GetFileSysObjByNode(aNode) && !aNode->IsRoot()
        && OutlineCellEditing::CanEditFso(GetProjectFolder(), GetFileSysObjByNode(aNode), aColumn, false);
}

void TfrmFolderTreeView::SaveCellText(PVirtualNode aNode, int aColumn, const QString& aText)
{
    TFileSysObjEx* fso = GetFileSysObjByNode(aNode);
    if (!fso || aNode->IsRoot() || !AppCtx())
        return;
    if (aColumn == colFileName) {
        const QString oldPath = fso->FullPath();
        const QString wasOpen = GetWorkspaceCtx() ? GetWorkspaceCtx()->GetSingleSelectedFilePath() : QString();
        // The rename rebuilds the tree, which frees the row being edited: run it after the edit ends.
        QzCallbackGuard::Later(this, QStringLiteral("OutlineRename"), [this, oldPath, aText, wasOpen] {
            TWorkSpaceContext* ws = GetWorkspaceCtx();
            auto root = ws ? ws->RootFso() : nullptr;
            TFileSysObjEx* f = root ? root->FindByPath(oldPath, true) : nullptr;
            if (!f)
                return;
            QString err;
            const QString newPath = OutlineCellEditing::RenameFso(*AppCtx(), GetProjectFolder(), f, aText, err);
            if (!err.isEmpty() || newPath.isEmpty() || newPath == oldPath)
                return;
            AppCtx()->GlobalEventBus->Post(
                std::make_unique<TEventFileRenamed>(this, FSelectorType, GetProjectFolder()));
            RebuildTree(QString(), false);
            SelectNodeByFilePath(newPath, false, true);
            if (wasOpen == oldPath || wasOpen.startsWith(oldPath + u'/'))
                SendDocSelectedEventForCurrentNode(true, true);
        });
        return;
    }
    auto meta = fso->MetaData();
    if (!meta)
        return;
    if (OutlineCellEditing::SaveCellTextToMetadata(*AppCtx(), GetProjectFolder(), fso, meta.get(), aColumn, aText,
                                                   this))
        treeOutline->Model()->InvalidateNode(aNode);
}

bool TfrmFolderTreeView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == treeOutline->viewport()) {
        if (viewportDragEvent(event))
            return true;
        if (event->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(event);
            FPressed = me->button() == Qt::LeftButton;
            FPressPos = me->position().toPoint();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            FPressed = false;
        } else if (event->type() == QEvent::MouseMove && FPressed) {
            auto* me = static_cast<QMouseEvent*>(event);
            // Dragging starts only with the left button held, from a selected row.
            if ((me->buttons() & Qt::LeftButton)
                && (me->position().toPoint() - FPressPos).manhattanLength() >= QApplication::startDragDistance()
                && treeOutline->IsSelected(treeOutline->NodeAt(FPressPos))
                && !treeOutline->IsEditingCellOrAboutToEditCell()) {
                FPressed = false;
                startRowDrag();
                return true;
            }
        }
    }
    if (watched == treeOutline && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)
            && !treeOutline->IsEditingCellOrAboutToEditCell()) {
            SendDocSelectedEventForCurrentNode(true, false);
            return true;
        }
    }
    if (watched == treeOutline && event->type() == QEvent::Resize)
        QzCallbackGuard::Later(this, QStringLiteral("OutlineFit"), [this] { singleColumnFit(); });
    return TfrmWorkspaceAware::eventFilter(watched, event);
}
