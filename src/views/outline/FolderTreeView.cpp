/*
 * Presents one branch of the project's tree as an outline and turns clicks, drags, keys and menu
 * commands into changes of that branch. A row points at a node of the workspace's tree, and a
 * reload replaces those nodes, so work that is put off or that lets other code run remembers a
 * path and looks the row up again. OpenRootFolder fills the rows through RebuildTree; later
 * changes of structure come as bus events and are merged by SyncRowsWithTree, which keeps the rows
 * that still match. FRebuilding and the tree's switchable change handler keep selections and
 * expansions made by code from being taken for the user's.
 */
#include "views/outline/FolderTreeView.h"

#include "data/QzDataHooks.h"
#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppLang.h"
#include "app/AppUtils.h"
#include "app/AppConfig.h"
#include "app/forms/ProjectDialogs.h"
#include "app/GlobalDataModule.h"
#include "data/MetadataDb.h"
#include "data/project/AppFilterUtils.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/FolderMgr.h"
#include "data/project/ProjectDb.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzDateTimeUtilsU.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzShellUtils.h"
#include "foundation/QzStrUtils.h"
#include "ui/QzChromePanel.h"
#include "ui/QzFormClassProvider.h"
#include "ui/QzMetadataChoosersU.h"
#include "ui/QzTaggedText.h"
#include "ui/QzUiApplication.h"
#include "ui/QzUiUtils.h"
#include "ui/QzVirtualTreeStatesUtils.h"
#include "ui/Wait.h"
#include "workspace/AppHtmlDisplayUtils.h"
#include "views/outline/FolderTreeviewUtils.h"
#include "views/outline/OutlineCellEditing.h"
#include "views/outline/OutlineCommands.h"
#include "views/outline/OutlineEditDelegate.h"
#include "views/outline/OutlineHoverButtons.h"
#include "views/outline/OutlineMover.h"
#include "workspace/IWorkspace.h"
#include "workspace/ProjectWorkSpace.h"
#include "workspace/TabOfItsOwn.h"
#include "workspace/ViewIcons.h"

#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QClipboard>
#include <QDesktopServices>
#include <QUrl>
#include <QDrag>
#include <QDropEvent>
#include <QMouseEvent>
#include <QMimeData>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QUuid>

namespace OutlineColumns {

// The position in this list is the column number: the model takes the list as its columns, and
// BuildHeaderMenu reads a caption by its column constant. A column added here needs its width at
// the same place in DefaultWidth.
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
    // A number outside the table gets 100 instead of a read past its end; colCount itself, for
    // example, gives 100.
    return column >= 0 && column < colCount ? widths[column] : 100;
}

bool VisibleByDefault(int column)
{
    // What buildTree leaves visible. A stored layout or the header menu can change it afterwards.
    return column == colStar || column == colFileName || column == colMetadata || column == colModified;
}

const QList<int>& MenuColumns()
{
    // The star, name and metadata columns are not offered, so the header menu cannot hide them.
    static const QList<int> cols{colWords, colChars, colPages, colModified};
    return cols;
}

const QList<int>& RestoredColumns()
{
    // Handed over with the stored layout when RestoreColumnLayout reads it back.
    static const QList<int> cols{colStar, colFileName, colWords, colChars, colModified};
    return cols;
}

QString LayoutKey()
{
    // Saving and restoring both use this text as their key, so changing it leaves the layouts
    // stored under the old one unread.
    return QStringLiteral("MultiOutlineViewColumns_DefaultNew");
}

} // namespace OutlineColumns

using namespace OutlineColumns;

namespace {
/// The selector types whose selections the outline scrolls to even inside collapsed folders.
bool forcesVisible(TFileSelectorType t)
{
    // For a type that is not listed, a row inside a closed folder is selected without scrolling to
    // it, because the scroll would open the folder (see SelectNodeByFilePath).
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

// The order of the steps matters: buildTree needs treeOutline to exist, and SetFolderViewType
// comes last because it sets resize modes on header columns that exist only once the model has its
// captions. FDragSourceToken is a fresh random value per view, by which a drop tells its own rows
// from those of another outline.
TfrmFolderTreeView::TfrmFolderTreeView(TFolderViewType aFolderViewType, QObject* AOwner, TAppContext* aAppCtx,
                                       std::shared_ptr<IMainTabs> aMainTabsFormIntf, TWorkSpaceContext* aWorkspaceCtx,
                                       TFileSelectorType ADocSelectorType, bool ARestoreExpandState,
                                       bool AIsMainNavOutlineView, QWidget* aParent)
    : TfrmWorkspaceAware(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent),
      FSelectorType(ADocSelectorType),
      FRestoreExpand(ARestoreExpandState),
      FIsMainNav(AIsMainNavOutlineView),
      FDragSourceToken(QUuid::createUuid().toByteArray(QUuid::Id128))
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
    btnExpand->setToolTip(QzAppHooks::Tr("lngCollapseAll", "Collapse All"));
    btnExpand->setAutoRaise(true);
    btnFullExpand = new QToolButton(pnlTopBar);
    btnFullExpand->setObjectName(QStringLiteral("btnFullExpand"));
    btnFullExpand->setText(QStringLiteral("+"));
    btnFullExpand->setToolTip(QzAppHooks::Tr("lngExpandAll", "Expand All"));
    btnFullExpand->setAutoRaise(true);
    btnConfigOutlineView = new QToolButton(pnlTopBar);
    btnConfigOutlineView->setObjectName(QStringLiteral("btnConfigOutlineView"));
    btnConfigOutlineView->setText(QStringLiteral("\u2699"));
    btnConfigOutlineView->setToolTip(QzAppHooks::Tr("lngMoreOutlineDisplayOptions", "More outline display options..."));
    btnConfigOutlineView->setAutoRaise(true);
    top->addWidget(btnExpand);
    top->addWidget(btnFullExpand);
    top->addWidget(btnConfigOutlineView);
    // The bar starts hidden; SetFolderViewType shows it for the single-column tree only.
    pnlTopBar->hide();
    v->addWidget(pnlTopBar);
    QzCallbackGuard::Connect(btnExpand, &QToolButton::clicked, this, QStringLiteral("OutlineCollapseAll"),
                             [this] { FullCollapseTreeView(); });
    QzCallbackGuard::Connect(btnFullExpand, &QToolButton::clicked, this, QStringLiteral("OutlineExpandAll"),
                             [this] { FullExpandTreeView(); });
    QzCallbackGuard::Connect(btnConfigOutlineView, &QToolButton::clicked, this, QStringLiteral("OutlineOptions"),
                             [this] { ShowOptionsPopupForm(btnConfigOutlineView); });

    treeOutline = new TQzStringTree(this);
    treeOutline->setObjectName(QStringLiteral("treeOutline"));
    v->addWidget(treeOutline, 1);
    buildTree();
    installDefaultDialogs();
    SetFolderViewType(aFolderViewType);
}

TfrmFolderTreeView::~TfrmFolderTreeView()
{
    // A resize just before the view goes is not lost.
    FlushColumnLayout();
    // The drop-down reports its closing to this form: it goes while the form is still whole.
    delete FOptionsForm.data();
    // The subscriptions end before the painter, the hover buttons and the tree go, so no bus
    // handler runs against a half-dismantled form.
    FSubscriptions.Clear();
    FPainter.reset();
    delete HoverButtons;
    HoverButtons = nullptr;
    // A shown tree that goes lays its rows out once more while it hides, and the rows' callbacks
    // reach into this form: the tree goes while the form is still whole. Its own end sends events
    // (focus out) when its parts are gone already, which this form's filter must not read.
    treeOutline->viewport()->removeEventFilter(this);
    treeOutline->removeEventFilter(this);
    delete treeOutline;
    // Null is the sign that eventFilter, FlushColumnLayout and similar late callers look for
    // before they touch the tree.
    treeOutline = nullptr;
}

void TfrmFolderTreeView::buildTree()
{
    TQzStringTree* t = treeOutline;
    t->setToolTip(QzAppHooks::Tr("lngDblClickOnBottomSpaceAddNode", "Double click on blank area to add a new node"));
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

    // A row carries just its item. Text, hint, icon and the right to edit are worked out when the
    // model asks for them, so after a change of an item it is enough to invalidate its row.
    TQzTreeModel* m = t->Model();
    m->SetColumns(Captions());
    m->OnGetText = [this](PVirtualNode n, int c) { return CellText(n, c); };
    m->OnGetHint = [this](PVirtualNode n, int c) { return cellHint(n, c); };
    m->OnGetIcon = [this](PVirtualNode n, int c) { return cellIcon(n, c); };
    m->OnEditing = [this](PVirtualNode n, int c) { return CanEditCell(n, c); };
    m->OnNewText = [this](PVirtualNode n, int c, const QString& text) { SaveCellText(n, c, text); };
    // A folder's rows are made when first read (see addChildren).
    m->OnMakeChildren = [this](PVirtualNode n) {
        if (TFileSysObjEx* fso = GetFileSysObjByNode(n))
            addChildLevel(n, fso);
    };
    // Counts all items below a folder without making a row for them, again with a stack of its own
    // instead of recursion. A folder with three items, one of which holds two more, adds 3 and
    // then 2, giving 5.
    m->OnCountChildrenToCome = [this](PVirtualNode n) {
        int count = 0;
        std::vector<TFileSysObjEx*> stack{GetFileSysObjByNode(n)};
        while (!stack.empty()) {
            TFileSysObjEx* f = stack.back();
            stack.pop_back();
            // The item may be null for a row without one, and a folder without a list of children
            // adds nothing.
            TFileSysObjExList* kids = f && f->HasChildrenList() ? f->ChildrenEx() : nullptr;
            if (!kids)
                continue;
            count += kids->Count();
            for (int i = 0; i < kids->Count(); ++i)
                if (kids->Items(i)->HasChildren())
                    stack.push_back(kids->Items(i));
        }
        return count;
    };
    // Negative, zero or positive as a sort expects. Names and dates have an order of their own
    // here; two rows compared by another column count as equal.
    m->OnCompareNodes = [this](PVirtualNode a, PVirtualNode b, int c) {
        if (c == colFileName)
            return QzStrUtils::CompareLogical(CellText(a, c), CellText(b, c));
        if (c == colModified) {
            TFileSysObjEx* fa = GetFileSysObjByNode(a);
            TFileSysObjEx* fb = GetFileSysObjByNode(b);
            // The dates come from the disk and not from the cell's text, which words a date for
            // the reader and would not sort by time. An item that is gone gives an invalid date.
            const QDateTime ta = fa ? QFileInfo(fa->FullPath()).lastModified() : QDateTime();
            const QDateTime tb = fb ? QFileInfo(fb->FullPath()).lastModified() : QDateTime();
            return ta < tb ? -1 : (tb < ta ? 1 : 0);
        }
        return 0;
    };

    QHeaderView* h = t->header();
    h->setStretchLastSection(false);
    h->setSectionsMovable(true);
    // Keeps the star column from being dragged; the handler for moved sections below takes care of
    // the name column.
    h->setFirstSectionMovable(false);
    h->setSectionsClickable(true);
    // Qt's own minimum depends on the style and could be wider than the star column is meant to
    // be.
    h->setMinimumSectionSize(10);
    for (int c = 0; c < colCount; ++c) {
        // The star column's width follows the scale of the controls and not the table. Columns are
        // hidden after they are sized, so one that is shown later already has its default width.
        h->resizeSection(c, c == colStar ? ScaleControlSize(20) + 4 : DefaultWidth(c));
        t->setColumnHidden(c, !VisibleByDefault(c));
    }
    h->setContextMenuPolicy(Qt::CustomContextMenu);
    QzCallbackGuard::Connect(h, &QHeaderView::customContextMenuRequested, this, QStringLiteral("OutlineHeaderMenu"),
                             [this](const QPoint& pos) {
                                 // A new menu is built for each request, so its check marks show
                                 // the columns as they are now. It belongs to the form and would
                                 // pile up there if it were not deleted after use.
                                 QMenu* menu = BuildHeaderMenu(this);
                                 menu->exec(treeOutline->header()->mapToGlobal(pos));
                                 menu->deleteLater();
                             });
    // The name column stays second: a drag of it, or onto its place, is undone.
    QzCallbackGuard::Connect(h, &QHeaderView::sectionMoved, this, QStringLiteral("OutlineSectionMoved"),
                             [this](int logical, int, int) {
                                 QHeaderView* hh = treeOutline->header();
                                 if (hh->visualIndex(colFileName) != colFileName) {
                                     // With the header's signals blocked, moving the section back
                                     // does not call this handler a second time.
                                     const QSignalBlocker block(hh);
                                     hh->moveSection(hh->visualIndex(colFileName), colFileName);
                                 }
                                 Q_UNUSED(logical);
                                 // Moves made while a layout is being restored, or before the
                                 // first opening is done, are not the user's and must not
                                 // overwrite the stored layout.
                                 if (FLayoutHandlersAttached)
                                     SaveColumnLayout();
                             });
    QzCallbackGuard::Connect(h, &QHeaderView::sectionResized, this, QStringLiteral("OutlineSectionResized"),
                             [this](int, int, int) {
                                 // Dragging a border sends a resize for each step, so the save is
                                 // put off until the steps stop; resizes that come from rebuilding
                                 // the rows are not saved.
                                 if (FLayoutHandlersAttached && !FRebuilding)
                                     SaveColumnLayoutSoon();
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
    // Resolves the image addresses in the snippets through the global data module. Once that
    // module is gone the snippet is drawn with an empty image.
    FPainter = std::make_unique<TQzHtmlVirtualTreePainter>(t, this, css, [](const QString& src) {
        TdmGlobal* dm = TdmGlobal::Instance();
        return dm ? QImage::fromData(dm->OnGetImageHandlerForHtmlCompLib(src)) : QImage();
    });
    // Receives the delegate the tree has at this moment, so this line has to stay after the steps
    // that may set one.
    t->setItemDelegate(new TOutlineEditDelegate(this, t->itemDelegate()));
    // Both objects are watched because Qt sends mouse, drag and child events to the viewport,
    // while keys and the resize handled in eventFilter are taken from the tree itself.
    t->installEventFilter(this);
    t->viewport()->installEventFilter(this);
    t->viewport()->setAcceptDrops(true);

    buildCommands();
    HoverButtons = new TOutlineHoverButtons(this);
    t->OnHotNodeChanged = [this](TQzStringTree*, PVirtualNode, PVirtualNode) {
        if (FBulkChange)
            return;
        // While a root is being opened the rows are still being made, so the buttons are hidden
        // rather than placed on a row.
        if (FOpening)
            HoverButtons->Hide();
        else
            HoverButtons->HotNodeChanged();
    };
    t->setContextMenuPolicy(Qt::CustomContextMenu);
    QzCallbackGuard::Connect(t, &QWidget::customContextMenuRequested, this, QStringLiteral("OutlineContextMenu"),
                             [this](const QPoint& pos) {
                                 PVirtualNode n = treeOutline->NodeAt(pos);
                                 // A right click on a row outside the selection makes that row the
                                 // selection. On a row inside it, the selection of several rows
                                 // stays, so the menu's commands act on all of them.
                                 if (n && !treeOutline->IsSelected(n))
                                     treeOutline->SetSelectedFocusedNode(n, false);
                                 QMenu* menu = BuildContextMenu(this);
                                 menu->exec(treeOutline->viewport()->mapToGlobal(pos));
                                 menu->deleteLater();
                             });
    QzCallbackGuard::Connect(
        t, &QAbstractItemView::clicked, this, QStringLiteral("OutlineColumnClick"), [this](const QModelIndex& i) {
            // A click with Ctrl or Shift builds a selection and one on the arrow opens a folder.
            // Neither may toggle a star or drop a chooser down, so only a plain click that leaves
            // a single row selected goes on.
            if (QApplication::keyboardModifiers() == Qt::NoModifier && treeOutline->SelectedCount() == 1
                && !treeOutline->LastMouseDownWasOnExpandButton())
                HandleColumnClick(treeOutline->NodeOf(i), i.column());
        });
}

void TfrmFolderTreeView::buildCommands()
{
    // One row per command. UpdateActions reads the position of an action in CommandActions as its
    // TOutlineCommand, so the rows below must stand in the order of that enumeration.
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
        {TOutlineCommand::ocEditContent, "lngEditContent", "&Edit Content (Double Click)", QKeySequence()},
        {TOutlineCommand::ocInsertChildFromTemplate, "lngInsertChild", "&Insert Child", QKeySequence()},
        {TOutlineCommand::ocInsertSiblingFromTemplate, "lngInsertSiblingBelow", "Insert Si&bling Below",
         QKeySequence()},
        {TOutlineCommand::ocDuplicate, "lngDuplicate", "Du&plicate", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {TOutlineCommand::ocConvertFolderToDoc, "lngConvertIntoDocument", "Con&vert Into Document", QKeySequence()},
        {TOutlineCommand::ocSelectAll, "lngSelectAll", "Select &All", QKeySequence()},
        {TOutlineCommand::ocSortAlphabetically, "lngSortByFileNameAlphabetically", "Sort By FileName - Alphabetically",
         QKeySequence()},
        {TOutlineCommand::ocImportInstructions, "lngImportDocumentsFolders", "&Import Documents/Folders",
         QKeySequence()},
        {TOutlineCommand::ocApplyGlobalStyles, "lngApplyGlobalStyles", "&Apply Global Styles", QKeySequence()},
        {TOutlineCommand::ocFullExpandBranch, "lngExpandBranch", "Expand &Branch", QKeySequence()},
        {TOutlineCommand::ocImportDocs, "lngImportDocs", "Import &Docs", QKeySequence()},
        {TOutlineCommand::ocExpand1Level, "lngExpand1Level", "Expand &1 Level", QKeySequence()},
        {TOutlineCommand::ocExpand2Levels, "lngExpand2Levels", "Expand &2 Levels", QKeySequence()},
        {TOutlineCommand::ocExpand3Levels, "lngExpand3Levels", "Expand &3 Levels", QKeySequence()},
        {TOutlineCommand::ocExpandAllLevels, "lngExpandAllLevels", "Expand &All Levels", QKeySequence()},
    };
    CommandActions.clear();
    for (const TDef& d : defs) {
        auto* a = new QAction(QzAppHooks::Tr(d.Key, d.Text), this);
        a->setObjectName(QString::fromLatin1(d.Key));
        a->setShortcut(d.Shortcut);
        // The shortcut works only while the tree or a child of it has the focus. Delete pressed in
        // another pane therefore trashes nothing here, and two outlines in one window do not
        // compete for the same keys.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        treeOutline->addAction(a);
        const int cmd = int(d.Command);
        QzCallbackGuard::Connect(a, &QAction::triggered, this, QString::fromLatin1(d.Key), [this, cmd] {
            // A shortcut comes without a menu having been opened first, so the states are worked
            // out again for the selection of this moment before the command is allowed to run.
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
    CommandAction(int(TOutlineCommand::ocTrash))
        ->setToolTip(QzAppHooks::Tr("lngTrashHint", "Move selected files to the trash bin"));
    CommandAction(int(TOutlineCommand::ocNewSiblingDoc))
        ->setToolTip(QzAppHooks::Tr("lngAddNewSiblingDoc", "Add New Sibling Document"));
    CommandAction(int(TOutlineCommand::ocCollapseAll))
        ->setToolTip(QzAppHooks::Tr("lngCollapseAllHint", "See top-level folders\nby folding the entire outline"));
    CommandAction(int(TOutlineCommand::ocExpandAll))->setToolTip(QzAppHooks::Tr("lngFullExpand", "Full expand"));

    pmExpandCollapse = new QMenu(this);
    pmExpandCollapse->setObjectName(QStringLiteral("pmExpandCollapse"));
    pmExpandCollapse->addAction(CommandAction(int(TOutlineCommand::ocCollapseAll)));
    pmExpandCollapse->addSeparator();
    for (TOutlineCommand c : {TOutlineCommand::ocExpand1Level, TOutlineCommand::ocExpand2Levels,
                              TOutlineCommand::ocExpand3Levels, TOutlineCommand::ocExpandAllLevels})
        pmExpandCollapse->addAction(CommandAction(int(c)));
    // The menu stays alive between uses, unlike the context menu, so its actions are brought up to
    // date each time it opens.
    QzCallbackGuard::Connect(pmExpandCollapse, &QMenu::aboutToShow, this, QStringLiteral("OutlineExpandMenu"),
                             [this] { UpdateActions(); });
    // The collapse button drops the levels down beside its own click.
    btnExpand->setMenu(pmExpandCollapse);
    btnExpand->setPopupMode(QToolButton::MenuButtonPopup);
}

void TfrmFolderTreeView::UpdateActions()
{
    // The facts about the selection are gathered once and then put to each command, which keeps
    // the enabled and visible states of all actions in step with one another.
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
    // The menu borrows the form's shared actions. Deleting the menu after use leaves them, with
    // their shortcuts, in place on the tree; only the menu and its submenus go.
    auto add = [&](QMenu* m, TOutlineCommand c) { m->addAction(CommandAction(int(c))); };
    add(menu, TOutlineCommand::ocOpenInNewTab);
    add(menu, TOutlineCommand::ocEditContent);
    add(menu, TOutlineCommand::ocInsertChildFromTemplate);
    add(menu, TOutlineCommand::ocInsertSiblingFromTemplate);
    add(menu, TOutlineCommand::ocRename);
    add(menu, TOutlineCommand::ocDuplicate);
    add(menu, TOutlineCommand::ocTrash);
    add(menu, TOutlineCommand::ocEmptyTrash);
    add(menu, TOutlineCommand::ocConvertFolderToDoc);
    add(menu, TOutlineCommand::ocSelectAll);
    menu->addSeparator();
    QMenu* sort = menu->addMenu(QzAppHooks::Tr("lngSort", "&Sort"));
    sort->setObjectName(QStringLiteral("pmSort"));
    add(sort, TOutlineCommand::ocSortAlphabetically);
    add(menu, TOutlineCommand::ocImportInstructions);
    add(menu, TOutlineCommand::ocApplyGlobalStyles);
    add(menu, TOutlineCommand::ocCopyPath);
    add(menu, TOutlineCommand::ocShowInFileManager);
    add(menu, TOutlineCommand::ocReload);
    menu->addSeparator();
    QMenu* expand = menu->addMenu(QzAppHooks::Tr("lngExpandCollapse", "Expand/Collapse"));
    expand->setObjectName(QStringLiteral("pmExpandCollapseSub"));
    add(expand, TOutlineCommand::ocExpandAll);
    add(expand, TOutlineCommand::ocCollapseAll);
    expand->addSeparator();
    add(expand, TOutlineCommand::ocFullExpandBranch);
    add(menu, TOutlineCommand::ocIndent);
    add(menu, TOutlineCommand::ocOutdent);
    return menu;
}

void TfrmFolderTreeView::afterInsert(const QString& aNewPath, bool aFromTree)
{
    // An empty path means that nothing was made, so rows, selection and focus stay as they are.
    if (aNewPath.isEmpty())
        return;
    const bool fromTree = aFromTree || treeHoldsFocus();
    RebuildTree(QString(), false);
    // The row is selected silently and then announced once by the next line. If the change handler
    // were left on, the selection could be reported from both places.
    SelectNodeByFilePath(aNewPath, false, true);
    SendDocSelectedEventForCurrentNode(false, false);
    // The user types the new name at once, into the new row whatever was selected meanwhile.
    QzCallbackGuard::Later(this, QStringLiteral("OutlineEditNew"), [this, aNewPath, fromTree] {
        // By now other events have run: the row may have gone, the focus may have moved elsewhere,
        // or the tree may be hidden. In each of these cases no editor opens.
        PVirtualNode n = GetNodeByFullPath(aNewPath);
        if (!n || !(fromTree || treeHoldsFocus()) || !treeOutline->isVisible())
            return;
        SelectNodeByFilePath(aNewPath, false, true);
        treeOutline->setFocus();
        treeOutline->edit(treeOutline->IndexOf(n, colFileName));
    });
}

bool TfrmFolderTreeView::treeHoldsFocus() const
{
    // Right after a menu or a modal chooser closed, the window system gives the window its focus
    // back a moment later: the tree that keeps its window's focus counts as focused, and the name
    // editor it opens gets the keys as soon as the window is active again.
    if (treeOutline->hasFocus())
        return true;
    // For a window that is not active, focusWidget still names the child that gets the keyboard
    // back when the window is activated.
    const QWidget* top = treeOutline->window();
    return top && top->focusWidget() == treeOutline;
}

void TfrmFolderTreeView::ExecuteCommand(int aCommand)
{
    TAppContext* ctx = AppCtx();
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    if (!ctx || !ws)
        return;
    // Commands on a single item use the first selected one; trashing and the commands that read
    // SelectedFsos again act on the whole selection. The pointers hold only until the first change
    // of the tree.
    const QList<TFileSysObjEx*> sel = SelectedFsos();
    TFileSysObjEx* first = sel.isEmpty() ? nullptr : sel.first();
    const QString mainExt = QzDataHooks::MainDocFileExt();
    // Passed where the insert functions expect a file extension, to ask for a folder instead of a
    // document.
    const QString folderExt = QStringLiteral(".Virtual_folder");
    // Asked before anything runs: the document a command makes opens in the middle pane, which
    // takes the focus from the tree before the new row's name is edited.
    const bool fromTree = treeHoldsFocus();
    switch (TOutlineCommand(aCommand)) {
    // With nothing selected value(0) gives null, and OpenNodeInEditor then looks for the row under
    // the mouse. The next command does not want that fallback and tests for null itself.
    case TOutlineCommand::ocOpenInNewTab: OpenNodeInEditor(false, treeOutline->SelectedNodes().value(0), true); break;
    case TOutlineCommand::ocEditContent:
        if (PVirtualNode n = treeOutline->SelectedNodes().value(0))
            OpenNodeInEditor(true, n, false);
        break;
    case TOutlineCommand::ocInsertChildFromTemplate: InsertChildFromTemplate(nullptr); break;
    case TOutlineCommand::ocInsertSiblingFromTemplate: InsertSiblingBelowFromTemplate(); break;
    case TOutlineCommand::ocDuplicate: DuplicateSelected(); break;
    case TOutlineCommand::ocConvertFolderToDoc: ConvertSelectedFoldersToDocs(); break;
    case TOutlineCommand::ocSelectAll: SelectAllRows(); break;
    case TOutlineCommand::ocSortAlphabetically: SortChildren(TFileSortKind::fskSortByFileNameAlphabeticaly); break;
    case TOutlineCommand::ocImportInstructions: ShowImportInstructions(); break;
    case TOutlineCommand::ocApplyGlobalStyles: ApplyProjectGlobalStyles(); break;
    case TOutlineCommand::ocImportDocs: ImportDocs(); break;
    case TOutlineCommand::ocFullExpandBranch:
        if (PVirtualNode n = treeOutline->SelectedNodes().value(0)) {
            // The branch's own row is opened by itself first; ExpandChildNodes then deals with the
            // rows below it.
            treeOutline->expand(treeOutline->IndexOf(n));
            treeOutline->ExpandChildNodes(n, true);
        }
        break;
    case TOutlineCommand::ocExpand1Level:
    case TOutlineCommand::ocExpand2Levels:
    case TOutlineCommand::ocExpand3Levels:
    case TOutlineCommand::ocExpandAllLevels:
        ExpandToLevel(OutlineCommands::ExpandLevelOf(TOutlineCommand(aCommand)));
        break;
    case TOutlineCommand::ocNewChildDoc:
    case TOutlineCommand::ocNewChildFolder:
        afterInsert(OutlineCommands::InsertNewChild(
                        *ctx, *ws, first ? first : FRootFso,
                        TOutlineCommand(aCommand) == TOutlineCommand::ocNewChildDoc ? mainExt : folderExt, this),
                    fromTree);
        break;
    case TOutlineCommand::ocNewSiblingDoc:
    case TOutlineCommand::ocNewSiblingFolder: {
        // With no row selected the last top row of the outline serves as the sibling. In an
        // outline without rows there is no such anchor, and the new item becomes a child of the
        // root.
        TFileSysObjEx* anchor = first;
        if (!anchor && FRootFso && FRootFso->GetChildrenCount(false) > 0)
            anchor = FRootFso->ChildrenEx()->Items(FRootFso->GetChildrenCount(false) - 1);
        if (anchor)
            afterInsert(OutlineCommands::InsertNewSibling(
                            *ctx, *ws, anchor,
                            TOutlineCommand(aCommand) == TOutlineCommand::ocNewSiblingDoc ? mainExt : folderExt, this),
                        fromTree);
        else if (FRootFso)
            afterInsert(OutlineCommands::InsertNewChild(*ctx, *ws, FRootFso, mainExt, this), fromTree);
        break;
    }
    case TOutlineCommand::ocRename: {
        // Works on the focused row, which is where the name editor opens, and not on the first
        // selected one.
        PVirtualNode n = treeOutline->FocusedNode();
        TFileSysObjEx* f = GetFileSysObjByNode(n);
        if (!f || !n || n->IsRoot())
            return;
        QString msg;
        // A refusal can come without a message, and then the command simply ends. The editor
        // opened below does not rename by itself: its text goes through SaveCellText.
        if (!TAppUtils::CanRenameFso(GetProjectFolder(), f, msg)) {
            if (!msg.isEmpty())
                TAppUtils::ShowToast(msg, TNotificationType::ntInfo, 5000);
            return;
        }
        treeOutline->edit(treeOutline->IndexOf(n, colFileName));
        break;
    }
    case TOutlineCommand::ocTrash: {
        // Asked before the trashing, while the items still have their old neighbours. The rows are
        // touched only if at least one item really went.
        const QString next = OutlineCommands::RowToShowAfterTrashing(sel);
        if (OutlineCommands::TrashItems(*ctx, *ws, sel, this) > 0)
            showAfterTrashing(next);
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
        // A folder opens itself; for a document the folder that holds it opens.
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
        // The star was stored under the item, so repainting is enough: no row is added, moved or
        // removed.
        if (first && TAppUtils::ToggleStar(this, GetProjectFolder(), first, *ctx))
            treeOutline->InvalidateAllNodes();
        break;
    case TOutlineCommand::ocExpandAll: FullExpandTreeView(); break;
    case TOutlineCommand::ocCollapseAll: FullCollapseTreeView(); break;
    case TOutlineCommand::ocCount: break;
    }
}

void TfrmFolderTreeView::installDefaultDialogs()
{
    // The questions to the user sit behind replaceable functions, and the commands that use them
    // do nothing when their function is empty. The ones set here show the program's real dialogs.
    Dialogs.ChooseTemplate = [this]() -> TFileSysObjEx* {
        return ProjectDialogs::ShowDocTemplateSelectionDialog(this, AppCtx(), GetWorkspaceCtx(), nullptr, QString(),
                                                              true);
    };
    Dialogs.ChooseSortScope = [](bool& aRecursive) {
        const int r = QzUiUtils::ShowCommandLinkTaskDialog(
            QzAppHooks::Tr("lngChooseSortScope", "Choose Sorting Scope"), QString(), aRecursive,
            {QzAppHooks::Tr("lngEntireProject", "Entire Project"),
             QzAppHooks::Tr("lngOnlySelectedBranches", "Only Selected Branches")},
            {}, 0, QString(), QzAppHooks::Tr("lngSortAllChildDocs", "Sort All Child-Documents"));
        // The dialog reports its command links as -1, -2 and so on. They become 0, 1 and so on: -2
        // gives 1, the selected branches. A result of 0 or more means that no link was chosen and
        // becomes -1, which SortChildren takes as a cancel.
        return r < 0 ? -r - 1 : -1;
    };
    Dialogs.ChooseStyleTargets = [] {
        bool unused = false;
        const int r = QzUiUtils::ShowCommandLinkTaskDialog(
            QzAppHooks::Tr("lngChooseTargetDocs", "Choose Target Documents"), QString(), unused,
            {QzAppHooks::Tr("lngAllDocs", "All Documents"),
             QzAppHooks::Tr("lngOnlySelectedDocs", "Only Selected Documents")},
            {}, 0);
        // The same conversion as for the sorting scope: -1 gives 0 for all documents, -2 gives 1
        // for the selected ones, anything else gives -1.
        return r < 0 ? -r - 1 : -1;
    };
    Dialogs.ConfirmImportInstructions = [](const QString& aText) {
        return TAppUtils::Prompt(TPromptKind::pkWarning, aText);
    };
    Dialogs.ChooseFilesToImport = [this] {
        const QString filter = TDocTypeServiceProvider::GetInst().GetAllSupportedFileExtAsFileOpenDialogSingleFilter(
            QzAppHooks::Tr("lngDocuments", "Documents"));
        // The caption is shared with a menu entry, where the ampersand marks the access key; a
        // window title would show it as a character.
        return QFileDialog::getOpenFileNames(window(), QzAppHooks::Tr("lngImportDocs", "Import &Docs").remove(u'&'),
                                             QString(), filter);
    };
    Dialogs.CopyStyles = [this](const QString& aSource, const TFileSysObjExList& aDocs, QString& aErrorText) {
        TAppContext* ctx = AppCtx();
        if (!ctx || !ctx->App)
            return 0;
        // An own reference keeps the application object alive for as long as the copying runs,
        // whatever happens to the context meanwhile.
        std::shared_ptr<IApp> app = ctx->App;
        int failed = 0;
        TWait wait(this,
                   QzAppHooks::Tr("lngCopyDocStylesFrom", "Copying document styles from %, be patient...")
                       .replace(u'%', QFileInfo(aSource).fileName()),
                   QzAppHooks::Tr("lngPreparing", "Preparing..."));
        wait.SetProgressBarMaxValue(aDocs.Count());
        TWait* w = &wait;
        // The work writes its failure count and the error text by reference, and the count is
        // returned right after, so this relies on Start coming back only when the work is done.
        wait.Start([&] { failed = app->ApplyProjectStylesToDocs(aSource, aDocs, w, aErrorText, false); });
        return failed;
    };
    Dialogs.OpenFolder = [](const QString& aFolder) { QzShellUtils::ShellOpen(aFolder); };
}

bool TfrmFolderTreeView::OpenNodeInEditor(bool aEditContent, PVirtualNode aNode, bool aNewTab)
{
    // The row is looked for in three places in turn: the one given, the one under the mouse, the
    // first selected. The outline's root is refused below.
    PVirtualNode node = aNode;
    if (!node)
        node = treeOutline->HotNode();
    if (!node)
        node = treeOutline->SelectedNodes().value(0);
    TFileSysObjEx* f = GetFileSysObjByNode(node);
    if (!f || node->IsRoot())
        return false;
    const QString path = f->FullPath();
    treeOutline->Model()->InvalidateNode(node);
    // A document, or any item whose content is to be edited, opens as content. A folder opened
    // without that wish gets the outline mode, after GetEditorFileViewMode has had its say.
    TFileViewMode mode = TFileViewMode::fvmDocContent;
    if (!aEditContent && f->IsDirectory())
        mode = GetEditorFileViewMode(TFileViewMode::fvmMajorColOutliner, true);
    std::shared_ptr<IMainTabs> tabs = MainTabsFormIntf();
    if (!aNewTab) {
        // False tells the caller that nothing was newly opened, although a tab that already shows
        // this path in this mode has come to the front.
        if (tabs && tabs->ActivateTabByFilePath(path, TEditorActivationCause::eacUnknown, mode, false))
            return false;
        OpenFileInEditorContainer(path, mode, GetProjectFolder(), GetWorkspaceCtx());
        return true;
    }
    // A tab of its own: the one that shows the item comes to the front, or a further project tab
    // opens on it and this one keeps what it shows.
    return tabs && TabOfItsOwn::Show(*tabs, GetProjectFolder(), path, mode);
}

QString TfrmFolderTreeView::AddNewMainDocAtBottom()
{
    TAppContext* ctx = AppCtx();
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    if (!ctx || !ws || !FRootFso)
        return QString();
    // A name still being typed is stored first, and a rename waiting for it is carried out, so the
    // insert works on a tree with no edit open.
    EndCellEdit();
    // The selection is emptied silently; otherwise the change of selection would be handled as the
    // user's.
    treeOutline->DisableOnChangeEventHandler();
    treeOutline->ClearSelection();
    treeOutline->EnableOnChangeEventHandler();
    const QString path = OutlineCommands::InsertNewChild(*ctx, *ws, FRootFso, QzDataHooks::MainDocFileExt(), this);
    if (path.isEmpty())
        return path;
    // A sync adds the one new row and leaves the others with their expansion. The new row is
    // scrolled into view but not selected here.
    SyncRowsWithTree();
    if (PVirtualNode n = GetNodeByFullPath(path))
        treeOutline->scrollTo(treeOutline->IndexOf(n), QAbstractItemView::EnsureVisible);
    return path;
}

std::shared_ptr<TQzWorkItem> TfrmFolderTreeView::EnsureAllFilesDisplayPositionsAreSaved()
{
    if (!AppCtx() || !FRootFso)
        return nullptr;
    TNodeInfoList items;
    // Walks with ForEachNode and not ForEachMadeNode, because rows that were not made yet need
    // their positions saved too. Index counts from zero among the siblings, so the third row of a
    // folder is stored as 2. The outline's own root has no position here.
    TQzTreeModel::ForEachNode(treeOutline->RootNode(), [&](PVirtualNode n) {
        if (!n->IsRoot())
            if (TFileSysObjEx* f = GetFileSysObjByNode(n))
                items.append({f->FullPath(), n->Index()});
        return true;
    });
    // Hands back the work item of the save so that a caller can follow it; without a context or a
    // root the result is null.
    return TOutlineMover::SaveDisplayPositions(*AppCtx(), GetProjectFolder(), std::move(items));
}

void TfrmFolderTreeView::afterCopy(const QString& aNewPath, bool aEditAfter)
{
    if (aNewPath.isEmpty())
        return;
    // Asked before the copy opens in the middle pane, which may take the focus from the tree.
    const bool fromTree = treeHoldsFocus();
    // The rows are made anew before the selection, since the copy has no row until then. The
    // workspace is told afterwards, with this form as the sender, so this view's own handler
    // ignores the event.
    RebuildTree(QString(), false);
    SelectNodeByFilePath(aNewPath, false, true);
    if (TWorkSpaceContext* ws = GetWorkspaceCtx())
        TAppUtils::SelectFSOInWorkspace(*ws, aNewPath, this, FSelectorType, false);
    if (!aEditAfter)
        return;
    // Carries the path and not the row, because the rows may be rebuilt before this runs.
    QzCallbackGuard::Later(this, QStringLiteral("OutlineEditCopy"), [this, aNewPath, fromTree] {
        PVirtualNode n = GetNodeByFullPath(aNewPath);
        if (!n || !(fromTree || treeHoldsFocus()) || !treeOutline->isVisible())
            return;
        treeOutline->setFocus();
        treeOutline->edit(treeOutline->IndexOf(n, colFileName));
    });
}

void TfrmFolderTreeView::InsertChildFromTemplate(PVirtualNode aNode)
{
    PVirtualNode node = aNode ? aNode : treeOutline->SelectedNodes().value(0);
    // The tree's root row and a missing selection both lead to the outline's root folder, which is
    // what a double click on the blank area relies on.
    TFileSysObjEx* target = node && !node->IsRoot() ? GetFileSysObjByNode(node) : FRootFso;
    TAppContext* ctx = AppCtx();
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    if (!target || !ctx || !ws)
        return;
    // The item that comes back may be another one than was passed in, so the position is counted
    // on the returned one. Null ends the command.
    target = OutlineCommands::PrepareTemplateParent(*ctx, *ws, target);
    if (!target)
        return;
    // The number of children is the index behind the last one: with four children the new item
    // gets index 4 and lands at the bottom.
    InsertNewFromTemplate(target, target->GetChildrenCount(false), true);
}

void TfrmFolderTreeView::InsertSiblingBelowFromTemplate()
{
    TFileSysObjEx* first = SelectedFsos().value(0);
    // Directly below the first selected row: for a row at index 2 the new item goes to 3. Without
    // a selection it goes to the end of the outline's root.
    if (first && first->ParentEx())
        InsertNewFromTemplate(first->ParentEx(), first->GetIndex() + 1, true);
    else if (FRootFso)
        InsertNewFromTemplate(FRootFso, FRootFso->GetChildrenCount(false), true);
}

void TfrmFolderTreeView::InsertNewFromTemplate(TFileSysObjEx* aTargetParent, int aIndex, bool aEditAfter)
{
    TAppContext* ctx = AppCtx();
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    if (!aTargetParent || !ctx || !ws || !Dialogs.ChooseTemplate)
        return;
    // Taken before the chooser opens, since the pointer may be stale by the time it closes.
    const QString parentPath = aTargetParent->FullPath();
    TFileSysObjEx* tmpl = Dialogs.ChooseTemplate();
    if (!tmpl)
        return;
    if (aEditAfter) {
        // The chooser had the focus: it comes back to the tree, where the new row's name is typed.
        if (QWidget* top = treeOutline->window(); top && !top->isActiveWindow())
            top->activateWindow();
        treeOutline->setFocus(Qt::OtherFocusReason);
    }
    // The chooser ran an event loop: the parent is looked up again rather than trusted.
    auto root = ws->RootFso();
    // The root is compared by itself and only other paths are searched for below it. If the parent
    // has gone meanwhile, nothing is inserted.
    TFileSysObjEx* parent = !root        ? nullptr
        : root->FullPath() == parentPath ? root.get()
                                         : root->FindByPath(parentPath, true);
    if (!parent)
        return;
    afterCopy(OutlineCommands::InsertFromTemplate(*ctx, *ws, tmpl, parent, aIndex, this), aEditAfter);
}

void TfrmFolderTreeView::DuplicateSelected()
{
    TAppContext* ctx = AppCtx();
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    TFileSysObjEx* first = SelectedFsos().value(0);
    if (!first || !ctx || !ws)
        return;
    QString made;
    {
        // The inner block ends the busy cursor before afterCopy starts, which rebuilds the rows
        // under a busy cursor of its own. Only the first selected item is duplicated, and its copy
        // does not open for renaming.
        QzUiUtils::TScopedBusyCursor busy;
        made = OutlineCommands::Duplicate(*ctx, *ws, first, this);
    }
    afterCopy(made, false);
}

void TfrmFolderTreeView::ConvertSelectedFoldersToDocs()
{
    TAppContext* ctx = AppCtx();
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    if (!ctx || !ws)
        return;
    // Remembered before the conversion, after which the selected pointers can no longer be relied
    // on. If no row has this path afterwards, SelectNodeByFilePath changes nothing.
    const QString current = GetSelectedFilePath();
    int n = 0;
    {
        QzUiUtils::TScopedBusyCursor busy;
        n = OutlineCommands::ConvertFoldersToDocs(*ctx, *ws, SelectedFsos(), this);
    }
    if (n > 0) {
        RebuildTree(QString(), false);
        SelectNodeByFilePath(current, false, true);
    }
}

void TfrmFolderTreeView::SelectAllRows()
{
    // All rows are selected first and the trash bin's row is taken out again, so a command that
    // then works on the whole selection is not given the bin itself.
    treeOutline->SelectAllChild(treeOutline->RootNode(), true, true);
    if (TFileSysObjEx* trash = FRootFso ? FRootFso->ChildrenEx()->FindTrashBin() : nullptr)
        if (PVirtualNode n = GetNodeByFullPath(trash->FullPath()))
            treeOutline->SetSelected(n, false);
}

void TfrmFolderTreeView::SortChildren(TFileSortKind aKind)
{
    TAppContext* ctx = AppCtx();
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    if (!ctx || !ws || !Dialogs.ChooseSortScope)
        return;
    // The stored choice fills in the dialog's check box, and the dialog writes the new choice back
    // through the reference. It is stored only after the negative result of a cancel has been
    // ruled out.
    bool recursive = ctx->Conf ? ctx->Conf->GetParam(QStringLiteral("confDefaultSortChildDocs")).toBool() : false;
    const int scope = Dialogs.ChooseSortScope(recursive);
    if (scope < 0)
        return;
    if (ctx->Conf)
        ctx->Conf->SetParam(QStringLiteral("confDefaultSortChildDocs"), recursive);
    QList<TFileSysObjEx*> folders;
    // Scope 0 sorts from the workspace's root, so it takes in the whole project even when this
    // outline shows just one folder of it. Otherwise only the folders among the selected rows are
    // sorted and documents are passed over.
    if (scope == 0) {
        if (auto root = ws->RootFso())
            folders << root.get();
    } else {
        for (TFileSysObjEx* f : SelectedFsos())
            if (f->IsDirectory())
                folders << f;
    }
    const QString current = GetSelectedFilePath();
    // The rows are built again only when the sort reports a change, and the row selected before is
    // then found again by its path.
    if (OutlineCommands::SortChildren(*ctx, *ws, folders, aKind, recursive, this)) {
        RebuildTree(QString(), false);
        SelectNodeByFilePath(current, false, true);
    }
}

void TfrmFolderTreeView::ShowImportInstructions()
{
    if (!Dialogs.ConfirmImportInstructions)
        return;
    const QString text = QzUiApp::Get().ReplaceAppNamePlaceholder(QzAppHooks::Tr(
        "lngImportInstructions",
        "Use the file manager to copy documents/folders to the project folder and {{appName}} will **auto "
        "detect** the new files.\n\nClick OK to open this project folder in the file manager."));
    if (!Dialogs.ConfirmImportInstructions(text))
        return;
    // Nothing is copied here; the user does that in the file manager. The folder opened is that of
    // the selection, else the outline's root, else the project folder.
    QString folder = GetSelectedFolder();
    if (folder.isEmpty())
        folder = FRootFso ? FRootFso->FullPath() : GetProjectFolder();
    if (Dialogs.OpenFolder && !folder.isEmpty())
        Dialogs.OpenFolder(folder);
}

void TfrmFolderTreeView::ImportDocs()
{
    TAppContext* ctx = AppCtx();
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    if (!ctx || !ws || !Dialogs.ChooseFilesToImport)
        return;
    // Kept as a path across the file dialog, during which other events can run and the tree can
    // change.
    const QString anchorPath = GetSelectedFilePath();
    const QStringList files = Dialogs.ChooseFilesToImport();
    if (files.isEmpty())
        return;
    auto root = ws->RootFso();
    // Without a selection, or without a tree to search, the outline's root serves as the place for
    // the import.
    TFileSysObjEx* anchor = anchorPath.isEmpty() || !root ? FRootFso : root->FindByPath(anchorPath, true);
    QStringList made;
    {
        QzUiUtils::TScopedBusyCursor busy;
        made = OutlineCommands::ImportFiles(*ctx, *ws, anchor, files, this);
    }
    if (!made.isEmpty()) {
        RebuildTree(QString(), false);
        // Of several imported documents the first one ends up selected.
        SelectNodeByFilePath(made.first(), false, true);
    }
}

void TfrmFolderTreeView::ApplyProjectGlobalStyles()
{
    TAppContext* ctx = AppCtx();
    if (!ctx || !ctx->App || !Dialogs.ChooseStyleTargets)
        return;
    const int choice = Dialogs.ChooseStyleTargets();
    if (choice < 0)
        return;
    // The selection itself is the list of targets, read again in CopyStylesToSelectedDocsFrom. For
    // all documents everything is selected first, then the folder of the website's theme is taken
    // out, as SelectAllRows already did with the trash bin.
    if (choice == 0) {
        SelectAllRows();
        const QString theme = TAppUtils::GetProjectWebsiteThemeFolder(GetProjectFolder());
        if (PVirtualNode n = GetNodeByFullPath(theme))
            treeOutline->SetSelected(n, false);
    }
    if (treeOutline->SelectedCount() == 0)
        return;
    const QString styleFile = ctx->App->GetProjectStyleTemplateFilePath(GetProjectFolder());
    if (styleFile.isEmpty())
        return;
    // With the template on disk the styles are copied and the command is done. The rest of the
    // method deals with a missing template: it is created, shown in the outline and pointed out to
    // the user, but no styles are copied in that run.
    if (QFileInfo::exists(styleFile)) {
        CopyStylesToSelectedDocsFrom(styleFile);
        return;
    }
    TAppUtils::ShowToast(QzAppHooks::Tr("lngPrjGlobalStylesNotExist", "Project styles template doesn't exist: %")
                             .replace(u'%', QFileInfo(styleFile).fileName()),
                         TNotificationType::ntInfo, 5000);
    {
        QzUiUtils::TScopedBusyCursor busy;
        if (ctx->MetadataDbMgr)
            TAppUtils::EnsureProjectStyleTemplateFileExist(*ctx->App, *ctx->MetadataDbMgr, GetProjectFolder(),
                                                           styleFile, -1);
    }
    // Nothing was made (the error was shown where it failed): there is nothing to point at.
    if (!QFileInfo::exists(styleFile))
        return;
    if (TWorkSpaceContext* ws = GetWorkspaceCtx()) {
        // The new file is not in the tree yet: it is read in beside its folder's other rows.
        auto root = ws->RootFso();
        TFileSysObjEx* parent = root ? (QzFileUtils::GetParentFolder(styleFile) == root->FullPath()
                                            ? root.get()
                                            : root->FindByPath(QzFileUtils::GetParentFolder(styleFile), true))
                                     : nullptr;
        // The node is added only when its folder is in the tree and does not hold the file
        // already, which avoids a second row for one file.
        if (parent && QFileInfo::exists(styleFile) && !parent->FindByPath(styleFile, false)) {
            // Until the file has been read the new node belongs to this block, so a failed read
            // frees it. After release the parent's list holds it, and SetParent makes the link
            // upwards.
            auto node = std::make_unique<TFileSysObjEx>(parent->MetadataProvider());
            if (TFolderMgr::LoadSingleFileSysObj(GetProjectFolder(), styleFile, *node)) {
                TFileSysObjEx* raw = node.release();
                parent->ChildrenEx()->Add(raw);
                raw->SetParent(parent);
            }
        }
    }
    // The argument is worked out before the rebuild clears the rows. The next line then moves the
    // selection to the new template.
    RebuildTree(GetSelectedFilePath(), false);
    TFolderTreeviewUtils::SelectNodeByPath(treeOutline, styleFile);
    TAppUtils::Prompt(TPromptKind::pkInfo,
                      QzAppHooks::Tr("lngCreatedDefaultPrjStylesTemplateFile",
                                     "Just created the missing project styles template file. Please change it as you "
                                     "wish, then apply to other documents in the project."));
}

void TfrmFolderTreeView::CopyStylesToSelectedDocsFrom(const QString& aSourcePath)
{
    TAppContext* ctx = AppCtx();
    if (!ctx || !Dialogs.CopyStyles)
        return;
    const QString styleFile = ctx->App ? ctx->App->GetProjectStyleTemplateFilePath(GetProjectFolder()) : QString();
    const QList<TFileSysObjEx*> targets =
        OutlineCommands::StyleTargets(SelectedFsos(), aSourcePath, styleFile, QzDataHooks::MainDocFileExt());
    if (targets.isEmpty())
        return;
    // A list of borrowed pointers, built with false like the others here: the nodes stay with the
    // project's tree when the list goes.
    TFileSysObjExList docs(false);
    for (TFileSysObjEx* f : targets)
        docs.Add(f);
    TAppUtils::EnsureFsoListAreNotLocked(*ctx, docs, this);
    QString error;
    // The result is the number of documents that could not be done. One message names that number
    // and the error text after the whole run, instead of one message per document.
    const int failed = Dialogs.CopyStyles(aSourcePath, docs, error);
    if (failed > 0)
        QzAppHooks::MsgBoxErr(QzAppHooks::Tr("lngNumOfFailedDocs", "Number of failed document(s)")
                              + QStringLiteral(": ") + QString::number(failed) + QStringLiteral("\n")
                              + QzAppHooks::Tr("lngErrorMsg", "Error message") + QStringLiteral(" (")
                              + QzAppHooks::Tr("lngCtrlCToCopyMsg", "Press Ctrl + C to copy the message")
                              + QStringLiteral("):\n") + error);
}

void TfrmFolderTreeView::ExpandToLevel(int aLevel)
{
    // The value -2 stands for a full collapse; any other level is passed on to the tree.
    if (aLevel == -2)
        FullCollapseTreeView();
    else
        treeOutline->ExpandChildNodes(treeOutline->RootNode(), aLevel);
}

PVirtualNode TfrmFolderTreeView::SiteRootNode() const
{
    // Null when this outline has no row for the website's folder, as in a tab rooted at some other
    // folder. The double click on the blank area then falls back to the outline's root.
    return GetNodeByFullPath(TAppUtils::GetProjectWebsiteRootFolder(GetProjectFolder()));
}

bool TfrmFolderTreeView::viewportDoubleClick(QMouseEvent* event)
{
    // False leaves the event to the tree. That is wanted for other buttons and for the expand
    // arrow, where two quick clicks mean opening and closing.
    if (event->button() != Qt::LeftButton || treeOutline->LastMouseDownWasOnExpandButton())
        return false;
    PVirtualNode n = treeOutline->NodeAt(event->position().toPoint());
    if (n) {
        // The tree's own double click (expand, edit) is not wanted: the row opens instead.
        const QString path = GetPathByNode(n);
        // The row is remembered by its path, and a row that has gone by the time this runs opens
        // nothing.
        QzCallbackGuard::Later(this, QStringLiteral("OutlineOpenOnDblClick"), [this, path] {
            if (PVirtualNode node = GetNodeByFullPath(path))
                OpenNodeInEditor(false, node, false);
        });
        return true;
    }
    // After the mouse event: the template chooser is a window of its own.
    QzCallbackGuard::Later(this, QStringLiteral("OutlineInsertOnDblClick"), [this] {
        // A new page goes under the website's folder when the outline shows it, else at the top
        // level. Passing the root row makes InsertChildFromTemplate ignore the selection, which a
        // null would not.
        PVirtualNode site = SiteRootNode();
        InsertChildFromTemplate(site ? site : treeOutline->RootNode());
    });
    return true;
}

TOutlineViewOptions* TfrmFolderTreeView::GetOutlineViewOptions()
{
    // The cached row outlives the call: the project's data cache keeps it while the project is open.
    auto data = GetProjectData();
    return data ? &data->MainOutlineOptions : nullptr;
}

void TfrmFolderTreeView::ExecuteOutlineViewCommand(const QString& aCommand)
{
    // Besides the repaint this command has the tree lay its rows out afresh, which a repaint alone
    // does not do. A command that is not known here ends in a plain repaint.
    if (aCommand == QLatin1String("SecondLineTextSource")) {
        treeOutline->InvalidateAllNodes();
        treeOutline->doItemsLayout();
    } else if (aCommand == QLatin1String("FullExpand")) {
        FullExpandTreeView();
    } else if (aCommand == QLatin1String("FullCollapse")) {
        FullCollapseTreeView();
    } else if (aCommand == QLatin1String("ShowHeaderForAWhile")) {
        // Only the widget is changed and no setting is written.
        treeOutline->setHeaderHidden(false);
        TAppUtils::ShowToast(QzAppHooks::Tr("lngOutlineHdrVisibleUntilNextOpen",
                                            "The header will be visible until you re-open the project."),
                             TNotificationType::ntInfo, 5000);
        TAppUtils::ShowToast(
            QzAppHooks::Tr("lngRightClickHdrForMenu", "Right click on the header to change column visibilities."),
            TNotificationType::ntInfo, 5000);
    } else {
        treeOutline->InvalidateAllNodes();
    }
}

void TfrmFolderTreeView::OutlineViewOptionsClosed(bool aChanged)
{
    if (!aChanged || !AppCtx())
        return;
    auto data = GetProjectData();
    if (!data)
        return;
    QzUiUtils::TScopedBusyCursor busy;
    // The options are written when the drop-down closes with a change, and the save is given the
    // name of the one field concerned.
    TAppUtils::SaveProjectData(GetProjectFolder(), data.get(), *AppCtx(), QStringLiteral("MainOutlineOptions"), false);
}

void TfrmFolderTreeView::ShowOptionsPopupForm(QWidget* aAnchorCtrl)
{
    // The form is made at the first use and then kept, which is why it is told below not to free
    // itself on closing. The destructor deletes it. The pointer turns null by itself if the form
    // goes earlier, and the next use makes a new one.
    if (!FOptionsForm) {
        const TQzFormClassProvider::TFormClass cls =
            TQzFormClassProvider::GetInst().GetFormClassByName(OptionsFormClassName());
        if (!cls)
            throw EAppBaseException(QStringLiteral("No form class was registered for \"outlineOptionsForm\""));
        QWidget* made = cls(this);
        FOptionsForm = qobject_cast<TfrmBaseOutlineOptions*>(made);
        if (!FOptionsForm) {
            // A host's form that is not an options drop-down cannot talk to the outline: the
            // outline's own takes its place.
            delete made;
            FOptionsForm = TfrmBase::CreateForm<TfrmBaseOutlineOptions>(this, AppCtx(), this, GetWorkspaceCtx(), false);
        }
        FOptionsForm->SetFreeOnCloseUp(false);
    }
    QWidget* anchor = aAnchorCtrl ? aAnchorCtrl : treeOutline;
    // The lower left corner of the anchor in screen coordinates: for a button 27 high this is the
    // point (0, 27) of the button, so the form hangs directly below it.
    const QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height()));
    FOptionsForm->DropDown(anchor, at.x(), at.y(), QString(), false);
}

void TfrmFolderTreeView::HandleColumnClick(PVirtualNode aNode, int aColumn)
{
    TFileSysObjEx* f = GetFileSysObjByNode(aNode);
    TAppContext* ctx = AppCtx();
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    if (!f || !aNode || aNode->IsRoot() || !ctx || !ws)
        return;
    // Each chooser gets a list of its own holding just the clicked item. The list passes to the
    // chooser, while the item stays with the project's tree.
    auto operands = [&] {
        auto list = std::make_unique<TFileSysObjExList>(false);
        list->Add(f);
        return list;
    };
    // The clicked row is the workspace's selection first: a row that was already highlighted (picked
    // with the right button, or while the rest of the window showed another) is shown too.
    // What answers it may rebuild the rows: the row is found again by its path.
    const QString path = f->FullPath();
    TAppUtils::SelectFSOInWorkspace(*ws, f, this, FSelectorType, false, true, TFileViewMode::fvmUndefined);
    aNode = GetNodeByFullPath(path);
    f = GetFileSysObjByNode(aNode);
    // The selection's listeners may have removed the item, and then there is no cell left to act
    // on.
    if (!f || !aNode)
        return;
    const QString prj = GetProjectFolder();
    // The choosers drop down under the clicked cell, where the writer looks.
    const QPoint at = treeOutline->viewport()->mapToGlobal(
        treeOutline->visualRect(treeOutline->IndexOf(aNode, aColumn)).bottomLeft());
    // Only these columns answer a click with an action of their own. A click in any other column
    // has done its work with the selection above.
    switch (aColumn) {
    case colStar:
        if (TAppUtils::ToggleStar(this, prj, f, *ctx))
            treeOutline->Model()->InvalidateNode(aNode);
        break;
    case colStatus:
        TStatusChooserUtils::DropDownStatusList(prj, treeOutline, at.x(), at.y(), ctx, ws, operands());
        break;
    case colLabel:
        TLabelChooserUtils::DropDownLabelList(prj, treeOutline, at.x(), at.y(), ctx, ws, operands(), 1.0f);
        break;
    case colTags: TTagChooserUtils::ShowDropDownList(prj, treeOutline, at.x(), at.y(), ctx, ws, operands()); break;
    case colBreakType:
        TBreakChooserUtils::DropDownBreakList(prj, treeOutline, at.x(), at.y(), ctx, ws, operands());
        break;
    case colPublish:
        // The flag is flipped in the item's metadata and saved under its field name, then the row
        // is repainted. An item whose metadata cannot be had ignores the click.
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
    // The dragged rows' full paths as UTF-8, one per line. A drop in this view checks only that
    // the format is there; the rows it moves are those still selected.
    return QStringLiteral("application/x-quirewright-outline-rows");
}

QString TfrmFolderTreeView::SourceMimeType()
{
    // Holds the token of the view the drag started in, which isOwnDrag compares with its own.
    return QStringLiteral("application/x-quirewright-outline-source");
}

QList<TFileSysObjEx*> TfrmFolderTreeView::SelectedFsos() const
{
    // The pointers belong to the project's tree. After a change of structure they must not be used
    // any more, which is why the callers collect paths, or the row to show next, beforehand.
    TFileSysObjExList list(false);
    TAppUtils::GetFileSysObjListFromTreeNodeList(treeOutline->SelectedNodes(), list);
    QList<TFileSysObjEx*> out;
    for (int i = 0; i < list.Count(); ++i)
        out << list.Items(i);
    return out;
}

void TfrmFolderTreeView::afterMove(int aMoved, const QString& aSelect)
{
    // Nothing moved means that rows and selection are still right. Without a path to select, the
    // current file is selected again.
    if (aMoved <= 0)
        return;
    SyncRowsWithTree();
    const QString path = aSelect.isEmpty() ? GetCurrentFilePath(true) : aSelect;
    if (!path.isEmpty())
        SelectNodeByFilePath(path, false, true);
}

int TfrmFolderTreeView::MoveSelectedNodes(int aDropMode, PVirtualNode aTarget)
{
    TFileSysObjEx* target = GetFileSysObjByNode(aTarget);
    if (!target || !AppCtx() || !GetWorkspaceCtx() || aTarget->IsRoot())
        return 0;
    const auto mode = static_cast<TOutlineDropMode>(aDropMode);
    // A drop on a row goes into that item, a drop above or below it goes into the item's parent.
    // This decides whether the move counts as trashing.
    TFileSysObjEx* into = mode == TOutlineDropMode::dmOnNode ? target : target->ParentEx();
    const QList<TFileSysObjEx*> items = SelectedFsos();
    // Into the Trash, as with Del, the row above shows; elsewhere the selection follows the rows.
    const bool toTrash = into && (into->IsTrashFolder() || into->IsUnderTrashBin());
    // Worked out before the move, while the items still stand beside the row that is to take over
    // the selection.
    const QString next = toTrash ? OutlineCommands::RowToShowAfterTrashing(items) : QString();
    TOutlineMover mover(*AppCtx(), *GetWorkspaceCtx(), this);
    const int n = mover.MoveItems(items, target, mode);
    // A move to the Trash ends here and does not go through afterMove, which would select the
    // moved rows in the bin.
    if (toTrash) {
        if (n > 0)
            showAfterTrashing(next);
        return n;
    }
    afterMove(n, mover.PathToSelect());
    if (n > 0)
        SendDocSelectedEventForCurrentNode(false, false);
    return n;
}

void TfrmFolderTreeView::showAfterTrashing(const QString& aRow)
{
    // The rows are matched with the tree first, since the selection below needs the row of the
    // remaining item at its new place.
    SyncRowsWithTree();
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    if (!ws)
        return;
    const auto root = ws->RootFso();
    TFileSysObjEx* row = OutlineCommands::FindRowShownAfterTrashing(root.get(), aRow);
    if (row)
        SelectNodeByFilePath(row->FullPath(), false, true);
    else
        treeOutline->ClearSelection();
    // Every view shows that row, the middle pane too; without one nothing is selected any more,
    // rather than the document now in the Trash.
    TAppUtils::SelectFSOInWorkspace(*ws, row, this, FSelectorType, false, false, TFileViewMode::fvmUndefined);
}

bool TfrmFolderTreeView::TryMoveUpSelectedNodes(bool aIsUp)
{
    if (!AppCtx() || !GetWorkspaceCtx())
        return false;
    const QList<TFileSysObjEx*> items = SelectedFsos();
    // A selection that begins under the trash bin is not reordered.
    if (items.isEmpty() || items.first()->IsUnderTrashBin())
        return false;
    // The rows may be moved or made anew by the sync, so the selection is put together again from
    // the paths.
    QStringList paths;
    for (TFileSysObjEx* f : items)
        paths << f->FullPath();
    TOutlineMover mover(*AppCtx(), *GetWorkspaceCtx(), this);
    if (!mover.MoveUpDown(items, aIsUp))
        return false;
    SyncRowsWithTree();
    treeOutline->DisableOnChangeEventHandler();
    treeOutline->ClearSelection();
    for (const QString& p : paths)
        if (PVirtualNode n = GetNodeByFullPath(p)) {
            // The first row gets the focus in a call that starts a new selection, so it has to
            // come before the others are added to it. The handler is off, because the same items
            // are selected as before.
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
    // Asked before the rows change, as removing or moving them can cost the tree its focus.
    const bool hadFocus = treeOutline->hasFocus();
    const int n = mover.IndentOutdent(items, aIsIndent, FRootFso);
    if (n <= 0)
        return false;
    // The rows take their new places before selectPaths looks for them under the paths the mover
    // reports.
    SyncRowsWithTree();
    // Keyboard outlining goes on: the moved rows stay selected, the focus on the one to follow.
    selectPaths(mover.PathToSelect().isEmpty() ? first : mover.PathToSelect(), mover.MovedPaths());
    if (hadFocus)
        treeOutline->setFocus();
    return true;
}

void TfrmFolderTreeView::selectPaths(const QString& aFocused, const QStringList& aPaths)
{
    PVirtualNode focused = GetNodeByFullPath(aFocused);
    // Without a row to focus the present selection is left as it is rather than emptied.
    if (!focused)
        return;
    treeOutline->DisableOnChangeEventHandler();
    treeOutline->ClearSelection();
    // This step clears the selection, so it stands before the loop that adds the other rows. It
    // also makes the row the current one, from which the arrow keys go on.
    treeOutline->selectionModel()->setCurrentIndex(treeOutline->IndexOf(focused),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    for (const QString& p : aPaths)
        if (PVirtualNode n = GetNodeByFullPath(p))
            treeOutline->SetSelected(n, true);
    treeOutline->scrollTo(treeOutline->IndexOf(focused), QAbstractItemView::EnsureVisible);
    treeOutline->EnableOnChangeEventHandler();
}

PVirtualNode TfrmFolderTreeView::DropTargetAt(const QPoint& aViewportPos, int& aDropMode) const
{
    // Set first, so that a position outside the rows comes back with "nowhere" and a null row.
    aDropMode = int(TOutlineDropMode::dmNowhere);
    const QModelIndex idx = treeOutline->indexAt(aViewportPos);
    PVirtualNode n = treeOutline->NodeOf(idx);
    if (!idx.isValid() || !n || n->IsRoot())
        return nullptr;
    const QRect r = treeOutline->visualRect(idx);
    // The upper and lower quarter of a row mean beside it, the middle means into it. A row 25 high
    // has a band of 6: offsets 0 to 5 are above, 6 to 17 on the row, and 18 to 24 below, as
    // bottom() is the last pixel inside. Very low rows still get a band of 2.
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
    mime->setData(SourceMimeType(), FDragSourceToken);
    auto* drag = new QDrag(treeOutline);
    drag->setMimeData(mime);
    // Comes back only when the drag is over. The drag object takes over the mime data. The rows
    // are not moved here but by the drop handler, a little later.
    drag->exec(Qt::MoveAction);
    treeOutline->EndDragFromRows();
}

bool TfrmFolderTreeView::isOwnDrag(const QMimeData* aMime) const
{
    // Rows dragged from another outline (the left pane beside a folder tab) would move this
    // tree's selection: only a drag that started here is taken.
    return aMime && aMime->hasFormat(RowsMimeType()) && !FDragSourceToken.isEmpty()
        && aMime->data(SourceMimeType()) == FDragSourceToken;
}

// The tree marks a drop in the outline's own terms.
static_assert(int(TDropMode::dmAbove) == int(TOutlineDropMode::dmAbove)
              && int(TDropMode::dmOnNode) == int(TOutlineDropMode::dmOnNode)
              && int(TDropMode::dmBelow) == int(TOutlineDropMode::dmBelow));

bool TfrmFolderTreeView::viewportDragEvent(QEvent* event)
{
    // True means that the event is dealt with and does not reach the tree's own drag handling;
    // leaving the view is passed on after the mark is gone.
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        int mode = 0;
        PVirtualNode target = DropTargetAt(e->position().toPoint(), mode);
        // Entering is accepted for any drag of this view's rows, even over the blank area, because
        // Qt sends no move events to a widget that refused the entry. The moves that follow are
        // then judged row by row.
        const bool ok = isOwnDrag(e->mimeData()) && (event->type() == QEvent::DragEnter || target)
            && (event->type() == QEvent::DragEnter
                || TOutlineMover::CanDropOn(GetFileSysObjByNode(target), SelectedFsos()));
        if (ok)
            e->acceptProposedAction();
        else
            e->ignore();
        // Before the button is let go the writer sees where the rows would land: between two rows,
        // or into the row (a document there becomes a folder).
        if (ok && target
            && (event->type() == QEvent::DragMove
                || TOutlineMover::CanDropOn(GetFileSysObjByNode(target), SelectedFsos())))
            treeOutline->ShowDropMark(target, static_cast<TDropMode>(mode));
        else
            treeOutline->HideDropMark();
        return true;
    }
    case QEvent::DragLeave: treeOutline->HideDropMark(); return false;
    case QEvent::Drop: {
        treeOutline->HideDropMark();
        auto* e = static_cast<QDropEvent*>(event);
        int mode = 0;
        PVirtualNode target = DropTargetAt(e->position().toPoint(), mode);
        // A foreign drag or a drop beside the rows is refused, yet still counts as handled.
        if (!isOwnDrag(e->mimeData()) || !target) {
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
    // The same handlers are registered on the application's bus and on the workspace's. Events
    // about other projects can come through the first, so most handlers compare the project folder
    // before acting.
    if (AppCtx() && AppCtx()->GlobalEventBus)
        subscribe(*AppCtx()->GlobalEventBus);
    if (TQzEventBus* bus = TAppUtils::WorkspaceBusOf(GetWorkspaceCtx()))
        subscribe(*bus);
}

void TfrmFolderTreeView::subscribe(TQzEventBus& bus)
{
    const QString cls = QStringLiteral("TfrmFolderTreeView");
    // An event may be delivered after the form has gone; the guarded pointer is null then and the
    // handler does nothing.
    QPointer<TfrmFolderTreeView> self(this);
    // Every handler touches the tree, so every one is delivered on the UI thread, whoever posts.
    auto guarded = [self](auto fn) {
        return [self, fn](auto& e) {
            // Events sent by this form are skipped, so a method here that changes the tree has to
            // bring the rows up to date itself.
            if (!self || e.Sender == self.data())
                return;
            // An exception is reported here and does not travel on into the bus and its other
            // subscribers.
            try {
                fn(e);
            } catch (...) {
                QzAppHooks::ReportException(std::current_exception(), QStringLiteral("TfrmFolderTreeView"));
            }
        };
    };
    FSubscriptions += bus.Subscribe<TEventDocSelected>(
        this, guarded([this](TEventDocSelected& e) {
            // The path is asked of the workspace and not taken from the event, so a late event
            // still leads to what is selected now. The selection is made silently, or it would be
            // announced again.
            if (TWorkSpaceContext* ws = GetWorkspaceCtx())
                SelectNodeByFilePath(ws->GetSingleSelectedFilePath(), false, forcesVisible(e.SelectorType));
        }),
        TThreadMode::Main, cls);
    auto repaintLater = [this] {
        QzCallbackGuard::Later(this, QStringLiteral("OutlineRepaint"), [this] { treeOutline->InvalidateAllNodes(); });
    };
    FSubscriptions += bus.Subscribe<TEventDocOpened>(
        this, guarded([this, repaintLater](TEventDocOpened&) {
            // A repaint is left out while a cell is being edited, while the view is hidden and
            // while the program is closing.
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
            // The full path noted on the metadata goes before the event's own. Only the path is
            // kept for the later repaint, as the row may be replaced in between.
            const QString path = e.FileMetadata->RTFullPath.isEmpty() ? e.FilePath : e.FileMetadata->RTFullPath;
            QzCallbackGuard::Later(this, QStringLiteral("OutlineMetaRepaint"), [this, path] {
                if (PVirtualNode n = GetNodeByFullPath(path))
                    treeOutline->Model()->InvalidateNode(n);
            });
        }),
        TThreadMode::Main, cls);
    // A rename changes paths, and the selected row is looked for under the current file's path
    // after the rebuild.
    auto rebuildForProject = [this](const QString& prj) {
        if (prj == GetProjectFolder())
            RebuildTree(GetCurrentFilePath(true), false);
    };
    FSubscriptions += bus.Subscribe<TEventFileRenamed>(
        this, guarded([rebuildForProject](TEventFileRenamed& e) { rebuildForProject(e.ProjectFolder); }),
        TThreadMode::Main, cls);
    // A change of the structure touches a few rows; the others, with their expansion, stay.
    FSubscriptions += bus.Subscribe<TEventOutlineStructChanged>(
        this, guarded([this](TEventOutlineStructChanged& e) {
            if (e.ProjectFolder != GetProjectFolder())
                return;
            // A path here means that letGoOfNodes has emptied the outline. There are no rows to
            // compare with the tree, so they are built from scratch.
            if (!FReloadRootPath.isEmpty()) {
                // The rows were let go of before the change: built again from the tree.
                findNodesAgain();
                return;
            }
            SyncRowsWithTree();
            // Our own change already selected its rows (the
            // moved ones, a new one being named): kept.
            if (e.Sender == this || treeOutline->IsEditingCellOrAboutToEditCell())
                return;
            // The change came from elsewhere: the current file is selected again, in case its row
            // was made anew by the sync.
            const QString path = GetCurrentFilePath(true);
            if (!path.isEmpty())
                SelectNodeByFilePath(path, false, true);
        }),
        TThreadMode::Main, cls);
    // Changes made outside the program free nodes before the burst's outline event comes: the rows
    // let go of them first. The program's own changes end with their event at once.
    FSubscriptions += bus.Subscribe<TEventBeforeOutlineStructChange>(
        this, guarded([this](TEventBeforeOutlineStructChange& e) {
            // Only changes announced by the folder watcher empty the outline; those of other
            // senders leave the rows for the sync that follows.
            if (e.ProjectFolder == GetProjectFolder() && AppCtx() && AppCtx()->FolderWatchHandler
                && e.Sender == AppCtx()->FolderWatchHandler.get())
                letGoOfNodes();
        }),
        TThreadMode::Main, cls);
    FSubscriptions += bus.Subscribe<TEventDocsImported>(
        this, guarded([this](TEventDocsImported&) { RebuildTree(GetCurrentFilePath(true), false); }), TThreadMode::Main,
        cls);
    FSubscriptions +=
        bus.Subscribe<TEventBeforeCloseProject>(this, guarded([this](TEventBeforeCloseProject& e) {
                                                    if (e.ProjectFolder != GetProjectFolder())
                                                        return;
                                                    // A waiting save of the column widths is done first,
                                                    // while the project is still open. The layout
                                                    // handlers are off while the editor closes, so that
                                                    // nothing it causes is stored as a layout.
                                                    FlushColumnLayout();
                                                    setLayoutHandlersAttached(false);
                                                    treeOutline->closePersistentEditor(treeOutline->currentIndex());
                                                    setLayoutHandlersAttached(true);
                                                }),
                                                TThreadMode::Main, cls);
    FSubscriptions += bus.Subscribe<TEventBeforeReloadProject>(this, guarded([this](TEventBeforeReloadProject& e) {
                                                                   if (e.ProjectFolder == GetProjectFolder())
                                                                       letGoOfNodes();
                                                               }),
                                                               TThreadMode::Main, cls);
    FSubscriptions += bus.Subscribe<TEventAfterProjectReloaded>(this, guarded([this](TEventAfterProjectReloaded& e) {
                                                                    if (e.ProjectFolder == GetProjectFolder())
                                                                        findNodesAgain();
                                                                }),
                                                                TThreadMode::Main, cls);
}

// Puts the outline into a waiting state: no rows, no root pointer, and the root's path in
// FReloadRootPath. While it lasts RebuildTree and SyncRowsWithTree return at once, as they need a
// root. A second call finds the root already null and so keeps the path noted by the first.
void TfrmFolderTreeView::letGoOfNodes()
{
    setLayoutHandlersAttached(false);
    // The tree nodes are about to be replaced: no row, nor the root, may keep pointing at them.
    FRebuilding = true;
    // Emptying the model changes selection and expansion, and FRebuilding keeps the handlers from
    // reading that as the user's doing.
    treeOutline->Model()->Clear();
    FRebuilding = false;
    if (FRootFso) {
        FReloadRootPath = FRootFso->FullPath();
        FRootFso = nullptr;
    }
    setLayoutHandlersAttached(true);
}

void TfrmFolderTreeView::findNodesAgain()
{
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    // The workspace's selection decides what is shown afterwards, since the outline's own went
    // with its rows.
    const QString path = ws ? ws->GetSingleSelectedFilePath() : QString();
    if (!FRootFso && !FReloadRootPath.isEmpty() && ws)
        if (auto root = ws->RootFso())
            FRootFso = root->FullPath() == FReloadRootPath ? root.get() : root->FindByPath(FReloadRootPath, true);
    // Cleared whether or not the root was found: the waiting state is over. If the root no longer
    // exists, RebuildTree finds none and the outline stays empty.
    FReloadRootPath.clear();
    RebuildTree(QString(), false);
    if (!path.isEmpty())
        SelectNodeByFilePath(path, false, true);
}

void TfrmFolderTreeView::SetFolderViewType(TFolderViewType value)
{
    FFolderViewType = value;
    QHeaderView* h = treeOutline->header();
    // With metadata as one column, that column takes up the spare width. The single-column tree
    // hides the header and what stands right of the name, and leaves the name's width open to
    // singleColumnFit. Showing all columns needs nothing beyond what buildTree set up.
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
    // Empties the rows before the root pointer goes. FOpenFolders and FBuiltRootPath are not
    // reset, so opening the same folder again brings back the folders that were open.
    FRebuilding = true;
    treeOutline->Model()->Clear();
    FRebuilding = false;
    FRootFso = nullptr;
}

TProjectDb* TfrmFolderTreeView::ProjectDb() const
{
    // Null when there is no database for the project, for which the callers test.
    return TAppHtmlDisplayUtils::ProjectDbOf(AppCtx(), GetProjectFolder());
}

bool TfrmFolderTreeView::IsRootTheProjectFolder() const
{
    return FRootFso && FRootFso->FullPath() == GetProjectFolder();
}

void TfrmFolderTreeView::OpenRootFolder(TFileSysObjEx* aRootFso, const QString& aFileToSelect, bool,
                                        bool aGenerateSelectEvent)
{
    // Marks the stretch in which the hover buttons stay hidden. It has to be reset on the error
    // path as well, or they would not come back.
    FOpening = true;
    if (HoverButtons)
        HoverButtons->Hide();
    const bool firstOpen = !FRootFso && !FFirstOpenDone;
    FRootFso = aRootFso;
    QString select = aFileToSelect;
    // An outline of the whole project opens without the file it was given being selected, as its
    // selection comes from the workspace's events; a folder's outline selects the file.
    if (IsRootTheProjectFolder())
        select.clear();
    try {
        RebuildTree(select, aGenerateSelectEvent);
        if (firstOpen) {
            FFirstOpenDone = true;
            // The fit measures the rows laid out, the first layout of a tree of tens of thousands of
            // rows: it runs once the events waiting now are served, not in the same stretch as the
            // rows' making (a resize fits again the same way).
            if (FFolderViewType == TFolderViewType::fvtSingleColumnTree)
                QzCallbackGuard::Later(this, QStringLiteral("OutlineFit"), [this] { singleColumnFit(); });
            else if (FFolderViewType == TFolderViewType::fvtMetadataAsOneColumn)
                RestoreColumnLayout();
        }
        // Switched on only after the layout is restored, so the column moves made by the restore
        // are not saved as new ones.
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
    // The former value is put back at the end and not simply true, so a call before the first
    // opening is done does not switch the saving on early.
    const bool was = FLayoutHandlersAttached;
    FLayoutHandlersAttached = false;
    TQzMormotVirtualTreeStatesUtils::RestoreTreeViewColumnStatusFromDb(treeOutline, *db, RestoredColumns(),
                                                                       LayoutKey());
    // The name column stays in its place whatever the stored layout says.
    QHeaderView* h = treeOutline->header();
    // Visual places can differ from the column numbers after a restore; both columns are moved
    // back to the place equal to their number.
    if (h->visualIndex(colFileName) != colFileName)
        h->moveSection(h->visualIndex(colFileName), colFileName);
    if (h->visualIndex(colStar) != colStar)
        h->moveSection(h->visualIndex(colStar), colStar);
    FLayoutHandlersAttached = was;
}

void TfrmFolderTreeView::SaveColumnLayout()
{
    // This save covers one still waiting.
    if (FColumnLayoutSave)
        FColumnLayoutSave->stop();
    // Without a database nothing is stored, and the signal that the layout was saved is not sent
    // either.
    if (TProjectDb* db = ProjectDb()) {
        TQzMormotVirtualTreeStatesUtils::SaveTreeViewColumnStatusToDb(treeOutline, *db, LayoutKey());
        Q_EMIT ColumnLayoutSaved();
    }
}

void TfrmFolderTreeView::SaveColumnLayoutSoon()
{
    // Made at the first resize. A null timer therefore means that none has come yet, which
    // SaveColumnLayout and FlushColumnLayout both test for.
    if (!FColumnLayoutSave) {
        FColumnLayoutSave = new QTimer(this);
        FColumnLayoutSave->setSingleShot(true);
        FColumnLayoutSave->setInterval(500);
        QzCallbackGuard::Connect(FColumnLayoutSave, &QTimer::timeout, this, QStringLiteral("OutlineColumnLayoutSave"),
                                 [this] { SaveColumnLayout(); });
    }
    // Each resize starts the wait again: one save when the resizes stop.
    FColumnLayoutSave->start();
}

void TfrmFolderTreeView::FlushColumnLayout()
{
    // A running timer means widths that are not stored yet. Without one there is nothing to save,
    // and the database is not written to.
    if (FColumnLayoutSave && FColumnLayoutSave->isActive() && treeOutline)
        SaveColumnLayout();
}

QMenu* TfrmFolderTreeView::BuildHeaderMenu(QWidget* aParent)
{
    auto* menu = new QMenu(aParent);
    menu->setObjectName(QStringLiteral("pmOutlineHeader"));
    const QStringList caps = Captions();
    for (int c : MenuColumns()) {
        QAction* a = menu->addAction(caps[c]);
        a->setCheckable(true);
        // Set before the signal is connected, so that ticking the box for a visible column does
        // not count as the user's click and cause a save.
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
    // The name column is at least as wide as the room beside the star. With a viewport of 300 and
    // a star column of 24, a name column needing 180 is widened to 276, while one needing 400
    // keeps its 400 and the tree scrolls sideways.
    const int avail = treeOutline->viewport()->width() - treeOutline->columnWidth(colStar);
    if (treeOutline->columnWidth(colFileName) < avail)
        treeOutline->setColumnWidth(colFileName, avail);
}

namespace {
int childCount(TFileSysObjEx* aFso)
{
    // This number is noted on a folder whose rows are still to come. SyncRowsWithTree compares it
    // with the number at that time to notice items gained or lost.
    return aFso->HasChildrenList() ? aFso->ChildrenEx()->Count() : 0;
}
} // namespace

void TfrmFolderTreeView::addChildLevel(PVirtualNode aParent, TFileSysObjEx* aFso)
{
    // Makes the rows of one level only. The rows for a child folder's contents are promised with a
    // number and made through this method when the model asks for them.
    TFileSysObjExList* kids = aFso->HasChildrenList() ? aFso->ChildrenEx() : nullptr;
    if (!kids)
        return;
    TQzTreeModel* m = treeOutline->Model();
    m->ReserveChildren(aParent, kids->Count());
    for (int i = 0; i < kids->Count(); ++i) {
        TFileSysObjEx* child = kids->Items(i);
        PVirtualNode n = m->AddChild(aParent, child);
        if (child->HasChildren())
            m->SetChildrenToCome(n, childCount(child)); // noted: a sync tells a folder that changed
    }
}

void TfrmFolderTreeView::addChildren(PVirtualNode aParent, TFileSysObjEx* aFso, bool aRestoreExpanded)
{
    // With no folder to open as its item says, a folder's rows are made when they are first read (the
    // folder opened, a look-up by path, a walk): a project of hundreds of thousands of documents
    // shows its top rows without the UI thread making every row first, in each tree that shows it.
    if (!aRestoreExpanded) {
        addChildLevel(aParent, aFso);
        return;
    }
    // Depth first with an explicit stack, so a deep project does not grow the call stack.
    struct TPending
    {
        PVirtualNode Parent;
        TFileSysObjEx* Fso;
    };
    std::vector<TPending> stack{{aParent, aFso}};
    TQzTreeModel* m = treeOutline->Model();
    // A folder's rows are added in one go and in list order when it is taken off the stack, so the
    // order in which folders are taken does not affect the order of siblings.
    while (!stack.empty()) {
        const TPending p = stack.back();
        stack.pop_back();
        TFileSysObjExList* kids = p.Fso->HasChildrenList() ? p.Fso->ChildrenEx() : nullptr;
        if (!kids)
            continue;
        m->ReserveChildren(p.Parent, kids->Count());
        for (int i = 0; i < kids->Count(); ++i) {
            TFileSysObjEx* child = kids->Items(i);
            PVirtualNode n = m->AddChild(p.Parent, child);
            if (child->HasChildren()) {
                // The trash bin is left closed whatever its item says. The mark has to wait on the
                // row, since opening it now would be undone by the model's reset.
                if (aRestoreExpanded && !child->IsTrashFolder() && child->Expanded())
                    n->Tag = 1; // expanded once the rows are shown
                stack.push_back({n, child});
            }
        }
    }
}

void TfrmFolderTreeView::ExpandFoldersIn(PVirtualNode aParent, const QSet<QString>& aPaths)
{
    // Goes down only into folders that are to be open. With "/p/A" and "/p/A/B" in the set, A
    // opens and then B. With B alone in it, A stays closed and B is not reached.
    for (int i = 0; aParent && i < aParent->ChildCount(); ++i) {
        PVirtualNode c = aParent->Child(i);
        if (!c->HasChildNodes() || !aPaths.contains(GetPathByNode(c)))
            continue;
        treeOutline->SetNodeExpanded(c, true);
        ExpandFoldersIn(c, aPaths);
    }
}

// Makes all rows anew from the root's item and puts back what the user had: open folders, scroll
// position, filter and, if asked for, a selection. Without a root it does nothing. Each switch
// thrown at the start is reset on the normal way out as well as in the catch block; a missed one
// would leave the outline deaf to the user's selections.
void TfrmFolderTreeView::RebuildTree(const QString& aFileToSelect, bool aGenerateEvent)
{
    if (!FRootFso)
        return;
    if (!aGenerateEvent)
        treeOutline->DisableOnChangeEventHandler();
    FRebuilding = true;
    QzUiUtils::TScopedBusyCursor busy;
    const int scroll = treeOutline->verticalScrollBar()->value();
    // The folders open now stay open: a rebuild follows every change of structure, made here, in
    // another view or in the file manager, and must not fold up the outline the writer is working in.
    // They are known by path (the rows may already point at nodes a reload freed); a new root starts
    // from what the root's own rule opens.
    QSet<QString> keepOpen;
    // A different root starts with an empty set, so the folders open under the former root are not
    // looked for.
    if (FBuiltRootPath == FRootFso->FullPath())
        keepOpen = FOpenFolders;
    FOpenFolders.clear(); // filled again as the rows open
    FBuiltRootPath = FRootFso->FullPath();
    try {
        treeOutline->BeginUpdate();
        TQzTreeModel* m = treeOutline->Model();
        m->BeginUpdate();
        m->Clear();
        // The expansion stored with the items counts only in an outline rooted at a folder. For
        // the project's own outline the rows below a folder are made when first read.
        const bool restore = ShouldRestoreTreeNodeExpandedState && !IsRootTheProjectFolder();
        addChildren(m->RootNode(), FRootFso, restore);
        m->EndUpdate();
        // The reset forgot every expansion: expand the rows marked while they were made.
        TQzTreeModel::ForEachMadeNode(m->RootNode(), [&](PVirtualNode n) {
            if (n->Tag == 1) {
                n->Tag = 0;
                treeOutline->SetNodeExpanded(n, true);
            }
            return true;
        });
        if (!keepOpen.isEmpty())
            ExpandFoldersIn(m->RootNode(), keepOpen);
        if (GetWorkspaceCtx() && !GetWorkspaceCtx()->ActiveFilters().IsEmpty())
            applyWorkspaceFilter();
        // The scroll position is set only after the update has ended, as the scroll bar has no
        // range for the new rows before that.
        treeOutline->EndUpdate();
        treeOutline->verticalScrollBar()->setValue(scroll);
    } catch (...) {
        FRebuilding = false;
        if (!aGenerateEvent)
            treeOutline->EnableOnChangeEventHandler();
        throw;
    }
    // The cursor goes back to normal before the selection, which may be announced and set other
    // views to work.
    busy.Restore();
    FRebuilding = false;
    if (!aGenerateEvent)
        treeOutline->EnableOnChangeEventHandler();
    if (treeOutline->RootNode()->ChildCount() == 0)
        treeOutline->SetEmptyListMessage(QzAppHooks::Tr("lngNoDocs", "No child-documents, double click to add new..."));
    else
        treeOutline->SetEmptyListMessage(QString());
    // Given an empty path the rebuild selects nothing, and callers that pass one select a row
    // themselves afterwards. aGenerateEvent decides whether a selection made here reaches the rest
    // of the window.
    if (!aFileToSelect.isEmpty() && treeOutline->RootNode()->ChildCount() > 0) {
        QString path = aFileToSelect;
        if (path.isEmpty())
            path = GetCurrentFilePath(true);
        if (!path.isEmpty())
            SelectNodeByFilePath(path, aGenerateEvent, true);
    }
}

// Brings the rows in line with the tree at the least cost and returns the number of differences
// mended, 0 for none. A first walk only compares. If something differs, a second walk goes down
// both trees together, moves or makes the row wanted at each place, and gathers the parents that
// hold too many. Only after the whole walk are surplus rows deleted, marked folders opened,
// changed branches repainted and the filter applied again.
int TfrmFolderTreeView::SyncRowsWithTree()
{
    if (!FRootFso)
        return 0;
    struct TPending
    {
        PVirtualNode Node;
        TFileSysObjEx* Fso;
    };
    TQzTreeModel* m = treeOutline->Model();
    // Most changes (a reading that found nothing to move, a change of another project's outline)
    // leave the rows as they are: a walk that compares them with the tree, and keeps nothing, tells
    // so before anything is set up for a sync: at a few hundred thousand rows that set-up alone held
    // the UI thread about a tenth of a second.
    {
        std::vector<TPending> same{{m->RootNode(), FRootFso}};
        bool differs = false;
        while (!same.empty() && !differs) {
            const TPending p = same.back();
            same.pop_back();
            // Rows still to come are made from the item when read: they match it whatever it holds. A
            // folder that gained or lost items since (a drop onto it) is changed all the same.
            if (p.Node->ChildrenToCome()) {
                // Noted with five items and now holding six, the folder differs although none of
                // its rows exist.
                differs = p.Node->ChildrenToComeNote() != childCount(p.Fso);
                continue;
            }
            TFileSysObjExList* kids = p.Fso->HasChildrenList() ? p.Fso->ChildrenEx() : nullptr;
            const int count = kids ? kids->Count() : 0;
            differs = p.Node->ChildCount() != count;
            for (int i = 0; i < count && !differs; ++i) {
                TFileSysObjEx* want = kids->Items(i);
                PVirtualNode at = p.Node->Child(i);
                // Compares addresses only and reads nothing through the row's pointer, which may
                // point at an item that is already freed.
                differs = at->Data != static_cast<const TObject*>(want);
                same.push_back({at, want});
            }
        }
        if (!differs)
            return 0;
    }
    const bool restore = ShouldRestoreTreeNodeExpandedState && !IsRootTheProjectFolder();
    // A row's item may have been freed by the change: rows are matched by pointer value only and
    // never read through until they stand at the place of a live item.
    QHash<const TObject*, PVirtualNode> rowOf; // made at the first difference
    // Rows that have found their place in this walk. They are not taken away again for another
    // place.
    QSet<PVirtualNode> placed;
    std::vector<std::pair<PVirtualNode, int>> leftOver;
    std::vector<PVirtualNode> changedParents;
    std::vector<PVirtualNode> made;
    int changes = 0;
    FRebuilding = true;
    treeOutline->DisableOnChangeEventHandler();
    // Undoes both switches on each way out, exceptions included.
    const auto restoreFlags = qScopeGuard([this] {
        FRebuilding = false;
        treeOutline->EnableOnChangeEventHandler();
    });
    std::vector<TPending> stack{{m->RootNode(), FRootFso}};
    while (!stack.empty()) {
        const TPending p = stack.back();
        stack.pop_back();
        if (p.Node->ChildrenToCome()) {
            // Its rows are made from the item when read; a folder whose items changed opens below as
            // any changed parent does when its item says so.
            if (p.Node->ChildrenToComeNote() != childCount(p.Fso)) {
                ++changes;
                changedParents.push_back(p.Node);
            }
            continue;
        }
        TFileSysObjExList* kids = p.Fso->HasChildrenList() ? p.Fso->ChildrenEx() : nullptr;
        const int count = kids ? kids->Count() : 0;
        bool changed = false;
        for (int i = 0; i < count; ++i) {
            TFileSysObjEx* want = kids->Items(i);
            const TObject* key = want;
            PVirtualNode at = p.Node->Child(i);
            // The row fits its place and stays. Its children are still to be compared, so it goes
            // on the stack.
            if (at && at->Data == key) {
                placed.insert(at);
                stack.push_back({at, want});
                continue;
            }
            changed = true;
            ++changes;
            // The index of all made rows is costly on a large project and is built at the first
            // mismatch only. Rows made later in the walk are not in it and do not need to be, as
            // they stand in the right place from the start.
            if (rowOf.isEmpty())
                TQzTreeModel::ForEachMadeNode(m->RootNode(), [&rowOf](PVirtualNode n) {
                    if (n->Data)
                        rowOf.insert(n->Data, n);
                    return true;
                });
            // With rows A, B, C and items A, C, B, the second place wants C but holds B. C is
            // moved before B, which counts as one change, and the third place then already holds
            // B.
            PVirtualNode row = rowOf.value(key);
            const bool moved = row && !placed.contains(row)
                && (at ? m->MoveTo(row, at, TVTNodeAttachMode::amInsertBefore)
                       : m->MoveTo(row, p.Node, TVTNodeAttachMode::amAddChildLast))
                && row->Parent() == p.Node && row->Index() == i;
            if (moved) {
                stack.push_back({row, want});
            } else {
                // No usable row exists, or it could not be brought to this place, so a new one is
                // made with the rows below it. A new row that should be open is only marked for
                // now.
                row = at ? m->InsertNode(at, TVTNodeAttachMode::amInsertBefore, want) : m->AddChild(p.Node, want);
                if (want->HasChildren()) {
                    if (restore && !want->IsTrashFolder() && want->Expanded())
                        row->Tag = 1;
                    addChildren(row, want, restore);
                }
                made.push_back(row);
            }
            placed.insert(row);
        }
        // Rows beyond the items are not deleted at once. When an item went from folder A to folder
        // B and A is visited first, its row is surplus in A until B takes it over, with its
        // expansion.
        if (p.Node->ChildCount() > count)
            leftOver.push_back({p.Node, count});
        if (changed || p.Node->ChildCount() > count)
            changedParents.push_back(p.Node);
    }
    // What a parent still holds past its items went nowhere else: those items are gone.
    for (const auto& [node, count] : leftOver)
        while (node->ChildCount() > count) {
            m->DeleteNode(node->LastChild());
            ++changes;
        }
    if (changes == 0)
        return 0;
    // Marked rows open only now that all rows have their final places; each mark is taken off as
    // it is used, so it cannot open a folder again later.
    for (PVirtualNode n : made) {
        if (n->Tag == 1) {
            n->Tag = 0;
            treeOutline->SetNodeExpanded(n, true);
        }
        TQzTreeModel::ForEachMadeNode(n, [this](PVirtualNode c) {
            if (c->Tag == 1) {
                c->Tag = 0;
                treeOutline->SetNodeExpanded(c, true);
            }
            return true;
        });
    }
    for (PVirtualNode parent : changedParents) {
        // A folder that received rows opens when its item says so (the mover marks the target).
        if (!parent->IsRoot())
            if (TFileSysObjEx* fso = GetFileSysObjByNode(parent); fso && fso->Expanded() && !fso->IsTrashFolder())
                treeOutline->SetNodeExpanded(parent, true);
        // The siblings' display order cells, and the counts of the folders above.
        for (int i = 0; i < parent->ChildCount(); ++i)
            m->InvalidateNode(parent->Child(i));
        // The folders above show figures that include what lies below them, so they are repainted
        // up to the top level.
        for (PVirtualNode a = parent; a && !a->IsRoot(); a = a->Parent())
            m->InvalidateNode(a);
    }
    if (GetWorkspaceCtx() && !GetWorkspaceCtx()->ActiveFilters().IsEmpty())
        applyWorkspaceFilter();
    treeOutline->SetEmptyListMessage(m->RootNode()->ChildCount() == 0
                                         ? QzAppHooks::Tr("lngNoDocs", "No child-documents, double click to add new...")
                                         : QString());
    return changes;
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
    // The recursive call stands to the left of the or on purpose. The other way round, the first
    // visible child would stop the calls, and its later siblings would keep an outdated
    // visibility.
    for (int i = 0; i < aNode->ChildCount(); ++i)
        childVisible = applyFilterTo(aNode->Child(i)) || childVisible;
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    TFileSysObjEx* fso = GetFileSysObjByNode(aNode);
    // A folder stays visible when something below it matches, even if it does not match itself.
    // With no filter every row passes.
    const bool visible = !ws || ws->ActiveFilters().IsEmpty() || childVisible
        || (fso && TAppFilterUtils::FileMatchesFilterObjects(*fso, ws->ActiveFilters()));
    treeOutline->SetNodeVisible(aNode, visible);
    // A match inside a closed folder would not be seen, so the way to it is opened.
    if (childVisible)
        treeOutline->SetNodeExpanded(aNode, true);
    return visible;
}

QString TfrmFolderTreeView::GetSelectedFilePath() const
{
    // With several rows selected the first one counts, and with none the path is empty.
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
    // For a document this is the folder that holds it.
    return fso->IsDirectory() ? fso->FullPath() : fso->ParentFolder();
}

PVirtualNode TfrmFolderTreeView::GetNodeByFullPath(const QString& aPath) const
{
    return TFolderTreeviewUtils::FindNodeByFilePath(treeOutline, aPath);
}

QString TfrmFolderTreeView::GetPathByNode(PVirtualNode aNode) const
{
    // Empty for a null row, for the root row while no root is open, and for a row without an item.
    TFileSysObjEx* fso = GetFileSysObjByNode(aNode);
    return fso ? fso->FullPath() : QString();
}

TFileSysObjEx* TfrmFolderTreeView::GetFileSysObjByNode(PVirtualNode aNode) const
{
    if (!aNode)
        return nullptr;
    // The model's root row is not made from an item, so it is matched with the outline's root
    // here. Callers that must not act on the root therefore test IsRoot as well.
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
    // If the row already leads the selection nothing is done, not even a scroll, so repeated
    // events do not make the view jump. A path without a row leaves the selection as it is.
    if (node && (sel.isEmpty() || sel.first() != node)) {
        // Settled before the selection is changed: the row is scrolled to if the caller insists or
        // if it can be seen without opening a folder.
        const bool visible = aForceSelectedNodeVisible || treeOutline->AllParentAreExpanded(node);
        treeOutline->ClearSelection();
        treeOutline->SetSelectedFocusedNode(node, false);
        // Setting the focus may leave the row unselected, and then it is selected explicitly.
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
    // Folders are not counted. The walk takes in the rows of folders that were never opened, so
    // the number does not depend on what is expanded.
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
    // Works only once there are rows; the file is the one the workspace has as current.
    if (!f.isEmpty())
        TFolderTreeviewUtils::SelectNodeByPath(treeOutline, f);
}

int TfrmFolderTreeView::GetWidthForWorkingAsLeftSidebarMode() const
{
    // Just the star and the name, the two columns a narrow side pane shows.
    return treeOutline->columnWidth(colStar) + treeOutline->columnWidth(colFileName);
}

void TfrmFolderTreeView::FullExpandTreeView()
{
    // The rows are about to shift, and the buttons belong to the row under the mouse.
    if (HoverButtons)
        HoverButtons->Hide();
    treeOutline->ExpandChildNodes(treeOutline->RootNode(), true);
}

void TfrmFolderTreeView::FullCollapseTreeView()
{
    if (HoverButtons)
        HoverButtons->Hide();
    // As no collapsed signal comes, the set of open folders has to be emptied by hand, or the next
    // RebuildTree would open them all again. For the same reason the expansion stored with the
    // items is not changed.
    treeOutline->collapseAll(); // tells no row
    FOpenFolders.clear();
}

void TfrmFolderTreeView::ReloadDataToUI(bool)
{
    // Only the project's main outline reloads the project; other outlines follow through the
    // events posted below.
    if (!FIsMainNav || !GetWorkspaceCtx() || !AppCtx())
        return;
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    const QString path = ws->GetSingleSelectedFilePath();
    const QString prj = GetProjectFolder();
    const QString rootPath = FRootFso ? FRootFso->FullPath() : prj;
    // Tells the other views to let go of their nodes before these are replaced. This form ignores
    // its own event, so the next lines do for it what letGoOfNodes does elsewhere.
    AppCtx()->GlobalEventBus->Post(std::make_unique<TEventBeforeReloadProject>(this, prj));
    FRebuilding = true;
    treeOutline->Model()->Clear();
    FRebuilding = false;
    FRootFso = nullptr;
    ws->LoadProjectRootFSO(true, true, true);
    // The outline's root is found again by its path in the new tree. If it no longer exists, the
    // outline stays empty.
    if (auto root = ws->RootFso())
        FRootFso = rootPath == root->FullPath() ? root.get() : root->FindByPath(rootPath, true);
    RebuildTree(QString(), false);
    if (!path.isEmpty()) {
        TAppUtils::SelectFSOInWorkspace(*ws, path, this, FSelectorType, false);
        SelectNodeByFilePath(path, false, true);
    }
    // Sent last, when the new tree is loaded and selected, because the other views look their
    // roots up in it on receiving this.
    AppCtx()->GlobalEventBus->Post(std::make_unique<TEventAfterProjectReloaded>(this, prj));
}

void TfrmFolderTreeView::SendDocSelectedEventForCurrentNode(bool aForce, bool aQueued)
{
    const TQzPVirtualNodeList sel = treeOutline->SelectedNodes();
    TFileSysObjEx* fso = sel.isEmpty() ? nullptr : GetFileSysObjByNode(sel.first());
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    if (!fso || !ws)
        return;
    // An item the workspace already has selected is not announced again unless forced, which also
    // stops a selection from echoing back and forth.
    if (ws->SingleSelectedFso() == fso && !aForce)
        return;
    const QString path = fso->FullPath();
    // The queued form finds the item anew by its path when it runs, since the pointer may not
    // survive until then.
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
    // Selections changed by rebuilding or by a bulk change are not the user's choice.
    if (FBulkChange || FRebuilding)
        return;
    // A row picked with the right button is the row its context menu acts on; sent to the rest of
    // the window, it would open there, and the middle pane's answer could move the selection
    // before the menu's command runs.
    if (FSelectedByOtherButton)
        return;
    // With a modifier down the user is putting several rows together. A plain press on a row is
    // announced by HandleColumnClick when the click is complete, so what goes on from here is
    // mainly the keyboard moving through the rows.
    if (QApplication::mouseButtons() != Qt::NoButton || QApplication::keyboardModifiers() != Qt::NoModifier)
        return;
    SendDocSelectedEventForCurrentNode(false, false);
}

void TfrmFolderTreeView::onExpandedChanged(const QModelIndex& index, bool expanded)
{
    TFileSysObjEx* fso = GetFileSysObjByNode(treeOutline->NodeOf(index));
    if (fso && fso->IsDirectory()) {
        // The set is kept up during a rebuild too, which is how RebuildTree fills it again after
        // emptying it. Only the storing below is left out then.
        if (expanded)
            FOpenFolders.insert(fso->FullPath());
        else
            FOpenFolders.remove(fso->FullPath());
    }
    if (FRebuilding)
        return;
    if (fso && fso->IsDirectory())
        SaveFolderExpandedFlag(fso, expanded);
}

void TfrmFolderTreeView::SaveFolderExpandedFlag(TFileSysObjEx* aFso, bool aExpanded)
{
    if (!aFso || !AppCtx())
        return;
    auto meta = aFso->MetaData();
    // Saves only a real change, so opening a folder because its item says so writes nothing.
    if (!meta || meta->Expanded == aExpanded)
        return;
    meta->Expanded = aExpanded;
    TAppUtils::SaveFileMetadata(*AppCtx(), GetProjectFolder(), aFso->FullPath(), meta.get(), QStringLiteral("Expanded"),
                                true, false, true, nullptr);
}

std::shared_ptr<TSQLFileMeta> TfrmFolderTreeView::RowToShow(TFileSysObjEx* aFso)
{
    if (std::shared_ptr<TSQLFileMeta> meta = aFso->MetaData())
        return meta;
    // Its folder's metadata file is damaged or out of reach: the node still shows, with its name
    // and what the disk tells, as a row without metadata. The row is never stored.
    auto blank = std::make_shared<TSQLFileMeta>();
    blank->FileName = aFso->NameWithExt();
    blank->FileNameAsKey = blank->FileName.toLower();
    return blank;
}

QString TfrmFolderTreeView::CellText(PVirtualNode aNode, int aColumn) const
{
    TFileSysObjEx* fso = aNode && !aNode->IsRoot() ? GetFileSysObjByNode(aNode) : nullptr;
    if (!fso)
        return QString();
    // Not null even for an item whose metadata is out of reach, so the columns below need no test
    // for it.
    const std::shared_ptr<TSQLFileMeta> meta = RowToShow(fso);
    TAppUtils::TBoxColor color = TAppUtils::TBoxColor::WindowText;
    QString hint;
    switch (aColumn) {
    case colFileName: return fso->NameWithExt();
    // The real content of this column is the HTML from GetHtmlForCell; the text is just a blank.
    case colMetadata: return QStringLiteral(" ");
    case colStatus:
        // An id of 0 or less means that none is set, and the cell stays empty. The same goes for
        // the label.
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
            // Ids whose tag is not found are left out, so the list has no gaps.
            for (const QString& id : meta->TagIdList)
                if (auto tag = db->GetCachedTagById(id.toLongLong()))
                    names << tag->TagName;
            return names.join(QStringLiteral(", "));
        }
        return QString();
    // Colour and hint are required by the helpers but not used here; drawPlainCell decides on the
    // red by itself.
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
        // The date is that of the actual document, if the item leads to one, else that of the
        // item's own file.
        const QString actual = TAppUtils::GetActualDocumentFilePath(fso);
        QDateTime t = QFileInfo(actual.isEmpty() ? fso->FullPath() : actual).lastModified();
        const QDateTime now = QDateTime::currentDateTime();
        // A file dated ahead of this computer's clock is shown as changed a minute ago: at 12:00 a
        // file stamped 12:05 counts as 11:59.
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
    // A suffix that drawPlainCell sets behind the cell's text. It appears only when a name was
    // entered, so an empty cell does not show a lone ending.
    if (aColumn == colHtmlFileName) {
        auto meta = fso->MetaData();
        return meta && !meta->PageFileName.isEmpty() ? QStringLiteral(".html") : QString();
    }
    return QString();
}

QString TfrmFolderTreeView::GetHtmlForCell(PVirtualNode node, int column, bool& handled, bool)
{
    // Decided by the column alone and before the item is looked up, so a cell in this range counts
    // as handled even when it has no snippet.
    handled = column >= colFileName && column <= colTags;
    TFileSysObjEx* fso = node && !node->IsRoot() ? GetFileSysObjByNode(node) : nullptr;
    if (!fso)
        return QString();
    const std::shared_ptr<TSQLFileMeta> meta = RowToShow(fso);
    const QString prj = GetProjectFolder();
    QString html;
    switch (column) {
    case colFileName:
        html = TAppHtmlDisplayUtils::GetHtmlForFileNameColumn(AppCtx(), GetWorkspaceCtx(), prj, QString(), meta.get(),
                                                              fso, true, false, false, node == treeOutline->HotNode(),
                                                              false, true);
        break;
    case colMetadata:
        // A chosen text source other than the synopsis fills the column with that one property.
        // The synopsis setting, or a project without data, gives the full metadata display.
        if (auto data = GetProjectData();
            data && data->MainOutlineOptions.MetadataColumnTextSource != TDocPropType::dptSynopsis)
            html = TAppHtmlDisplayUtils::BuildMetadataColumnFor(ProjectDb(), meta.get(), fso,
                                                                data->MainOutlineOptions.MetadataColumnTextSource);
        else
            html = TAppHtmlDisplayUtils::GetHtmlForAllMetadataColumn(AppCtx(), GetWorkspaceCtx(), prj, meta.get(), fso,
                                                                     false);
        break;
    case colStatus: html = TAppHtmlDisplayUtils::GetHtmlForStatusIcon(ProjectDb(), meta.get(), true); break;
    case colLabel: html = TAppHtmlDisplayUtils::GetHtmlForLabelIcon(ProjectDb(), meta.get(), true); break;
    case colTags: html = TAppHtmlDisplayUtils::GetHtmlForTags(ProjectDb(), meta.get(), false, true); break;
    default: return QString();
    }
    // All snippets pass through this last step, so a new column has to reach it too rather than
    // return its own HTML directly.
    return TAppHtmlDisplayUtils::ForQtRichText(html);
}

void TfrmFolderTreeView::drawPlainCell(QPainter* painter, PVirtualNode node, int column, const QString& text,
                                       const QRect& rect, bool& defaultDraw)
{
    TFileSysObjEx* fso = GetFileSysObjByNode(node);
    if (!fso || node->IsRoot())
        return;
    // An invalid colour means nothing special. With no static text either, the method returns with
    // defaultDraw untouched and the tree draws the cell.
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
    // From here on the cell is drawn by this method alone; the painter's state is saved and
    // restored because the tree goes on drawing with it.
    defaultDraw = false;
    painter->save();
    const QRect r = rect.adjusted(2, 0, -2, 0);
    painter->setPen(color.isValid() ? color : treeOutline->palette().color(QPalette::Text));
    // The text is cut to the cell's width first, and the width of what is really shown tells where
    // the grey suffix begins.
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
    // For the list "Standard" and index 3 the key is "/ImageList/Standard/3", the same form of
    // address the HTML snippets use.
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
    // An empty icon is cached as well, so a missing image is asked for only once until the scale
    // changes and the cache is emptied.
    FIconCache.insert(key, icon);
    return icon;
}

QIcon TfrmFolderTreeView::standardIcon(QStyle::StandardPixmap aKind) const
{
    // The style looks an icon up in the desktop's theme at every call, and the cells ask for one
    // per row painted: each is taken once per style.
    QStyle* style = QApplication::style();
    // The style's address is only compared, to notice that the user switched styles; the icons of
    // the former style are then dropped.
    if (style != FIconStyle) {
        FIconStyle = style;
        FStandardIcons.clear();
    }
    auto it = FStandardIcons.find(aKind);
    if (it == FStandardIcons.end())
        it = FStandardIcons.insert(aKind, style->standardIcon(aKind));
    return it.value();
}

namespace {
// The outline's own icons of the standard list: a file, a folder, a Word document.
constexpr int cFileIconIndex = 0;
constexpr int cFolderIconIndex = 1;
constexpr int cWordDocIconIndex = 2;
} // namespace

QIcon TfrmFolderTreeView::cellIcon(PVirtualNode node, int column) const
{
    TFileSysObjEx* fso = GetFileSysObjByNode(node);
    if (!fso || node->IsRoot())
        return QIcon();
    const std::shared_ptr<TSQLFileMeta> meta = RowToShow(fso);
    switch (column) {
    case colStar:
        if (meta->IsStarred)
            return imageListIcon(QStringLiteral("Standard"), 21);
        return QIcon();
    case colFileName: {
        // A special folder at the top shows its own icon; any other row the program's folder, Word
        // document or file icon, the same whatever the desktop (the style's stand in only while the
        // icon lists are not there).
        int index = -1;
        // Filled in by the look-up for special folders. If it stays null, the icon is taken from
        // the standard list.
        TIconFontImageList* list = nullptr;
        if (fso->IsTopLevel())
            index =
                TAppUtils::GetImageIndexForSpecialFile(GetProjectFolder(), fso->FullPath(), fso->IsDirectory(), list);
        // Still negative for a row below the top level and for a top row that is not special; the
        // kind of item then decides. The extension is compared without regard to case, so ".DOCX"
        // counts too.
        if (index < 0)
            index = fso->IsDirectory()                                                     ? cFolderIconIndex
                : fso->FileExt().compare(QLatin1String(".docx"), Qt::CaseInsensitive) == 0 ? cWordDocIconIndex
                                                                                           : cFileIconIndex;
        const QIcon icon = imageListIcon(list ? list->Name() : ViewIcons::cStandardList, index);
        if (!icon.isNull())
            return icon;
        return standardIcon(fso->IsDirectory() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    }
    case colPublish: return meta->IncludedInPublishing ? standardIcon(QStyle::SP_DialogApplyButton) : QIcon();
    default: return QIcon();
    }
}

QString TfrmFolderTreeView::cellHint(PVirtualNode node, int column) const
{
    TFileSysObjEx* fso = GetFileSysObjByNode(node);
    // Beside the rows the hint tells how to add one, with the same text as the tree's own tooltip.
    if (!fso || node->IsRoot())
        return QzAppHooks::Tr("lngDblClickOnBottomSpaceAddNode", "Double click on blank area to add a new node");
    // Here the metadata may be null, unlike in CellText, so each use tests for it.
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
    case colWords: return QzAppHooks::Tr("lngWordsVsTargetWords", "Words vs. Target Words");
    case colChars: return QzAppHooks::Tr("lngCharsVsTargetChars", "Characters vs. Target Characters");
    // Other columns repeat their full text as the hint, which helps where the cell had to shorten
    // it.
    default: return CellText(node, column);
    }
}

void TfrmFolderTreeView::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    TfrmWorkspaceAware::PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    treeOutline->setIndentation(ScaleControlSize(20));
    // Icons and the painter's images were made for the old scale and are fetched again when next
    // drawn. The style sheet is built anew because it depends on the scale as well.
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
    // The column must be an editable one, the row must stand for an item other than the root, and
    // the item itself must allow the edit. The tests run in this order, so the last one gets a
    // live item.
    return OutlineCellEditing::CanEditColumn(aColumn) && GetFileSysObjByNode(aNode) && !aNode->IsRoot()
        && OutlineCellEditing::CanEditFso(GetProjectFolder(), GetFileSysObjByNode(aNode), aColumn, false);
}

void TfrmFolderTreeView::SaveCellText(PVirtualNode aNode, int aColumn, const QString& aText)
{
    TFileSysObjEx* fso = GetFileSysObjByNode(aNode);
    if (!fso || aNode->IsRoot() || !AppCtx())
        return;
    // A name is not a metadata field: it renames the file, so it takes a way of its own. Other
    // columns are stored at once.
    if (aColumn == colFileName) {
        const QString oldPath = fso->FullPath();
        const QString wasOpen = GetWorkspaceCtx() ? GetWorkspaceCtx()->GetSingleSelectedFilePath() : QString();
        // The rename rebuilds the tree, which frees the row being edited: run it after the edit ends
        // (or at once when the edit is ended from outside, as before the view closes).
        FPendingRename = {oldPath, aText, wasOpen};
        // The rename waits in a member and not in the queued call, so EndCellEdit can run it
        // early. The queued call then finds nothing left to do.
        QzCallbackGuard::Later(this, QStringLiteral("OutlineRename"), [this] { runPendingRename(); });
        return;
    }
    auto meta = fso->MetaData();
    if (!meta) {
        // Its row cannot be had (a damaged or unreachable metadata file, a refused write): what
        // was typed is not stored, and the writer is told why rather than see it vanish.
        TAppUtils::TellMetadataNotSaved(fso->FullPath());
        return;
    }
    // The row is repainted only if the text was accepted and stored.
    if (OutlineCellEditing::SaveCellTextToMetadata(*AppCtx(), GetProjectFolder(), fso, meta.get(), aColumn, aText,
                                                   this))
        treeOutline->Model()->InvalidateNode(aNode);
}

void TfrmFolderTreeView::runPendingRename()
{
    if (!FPendingRename)
        return;
    // Copied and cleared before the rename starts, so a call that comes in while it runs does not
    // carry it out twice.
    const TPendingRename r = *FPendingRename;
    FPendingRename.reset();
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    auto root = ws ? ws->RootFso() : nullptr;
    TFileSysObjEx* f = root && AppCtx() ? root->FindByPath(r.OldPath, true) : nullptr;
    if (!f)
        return;
    // Up or Down in the name editor accepted the name and moved on: the row the writer went to
    // stays the current one. A row below a renamed folder is found under the new name.
    const QString current = GetPathByNode(treeOutline->FocusedNode());
    // The slash keeps similar names apart: after a rename of "/p/Part1", "/p/Part1/a.docx" is
    // affected but "/p/Part10/a.docx" is not.
    const auto isRenamed = [&r](const QString& p) { return p == r.OldPath || p.startsWith(r.OldPath + u'/'); };
    QString err;
    const QString newPath = OutlineCellEditing::RenameFso(*AppCtx(), ws, GetProjectFolder(), f, r.Text, err, this);
    // With an error, or a name that did not change, rows and selection are still right and no
    // event is sent.
    if (!err.isEmpty() || newPath.isEmpty() || newPath == r.OldPath)
        return;
    // This form skips its own event and rebuilds the rows itself in the next line; the event is
    // for the other views.
    AppCtx()->GlobalEventBus->Post(std::make_unique<TEventFileRenamed>(this, FSelectorType, GetProjectFolder()));
    RebuildTree(QString(), false);
    const bool stayed = current.isEmpty() || current == r.OldPath;
    // When "/p/Old" became "/p/New" and the writer moved to "/p/Old/a.docx", the rest "/a.docx" is
    // put behind the new path, giving "/p/New/a.docx". A row elsewhere keeps its path.
    SelectNodeByFilePath(stayed                   ? newPath
                             : isRenamed(current) ? newPath + current.mid(r.OldPath.size())
                                                  : current,
                         false, true);
    // The editor follows the new path when it showed the renamed item and the writer stayed on it;
    // a row moved to has had its own selection announced already.
    if (stayed && isRenamed(r.WasOpen))
        SendDocSelectedEventForCurrentNode(true, true);
}

void TfrmFolderTreeView::EndCellEdit()
{
    // The editor sits in a cell of the current row (the name's, for a rename).
    const QModelIndex current = treeOutline->currentIndex();
    QModelIndex at;
    QWidget* editor = nullptr;
    // Goes through the columns of the current row until one has an editor, as any editable column
    // may be open and not just the name.
    for (int c = 0; current.isValid() && !editor && c < treeOutline->model()->columnCount(current.parent()); ++c) {
        at = current.siblingAtColumn(c);
        editor = treeOutline->indexWidget(at);
    }
    if (editor && treeOutline->IsEditingCellOrAboutToEditCell()) {
        // Accepted as Enter would: the text is stored, then the editor goes.
        QAbstractItemDelegate* d = treeOutline->itemDelegateForIndex(at);
        // The delegate's signals are sent by hand in the order the view expects: the text is
        // stored while the editor still exists, then the editor is closed.
        Q_EMIT d->commitData(editor);
        Q_EMIT d->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    // Storing a name only noted the rename. It is carried out now, so the caller goes on with a
    // tree that has the new name.
    runPendingRename();
}

bool TfrmFolderTreeView::eventFilter(QObject* watched, QEvent* event)
{
    // The tree pointer is null while the form is being taken apart, and nothing may be read
    // through it then.
    if (!treeOutline)
        return TfrmWorkspaceAware::eventFilter(watched, event);
    if (watched == treeOutline->viewport()) {
        // Drags are dealt with first; true keeps the event from the tree, whose own drop handling
        // would otherwise take part.
        if (viewportDragEvent(event))
            return true;
        if (event->type() == QEvent::MouseButtonDblClick && viewportDoubleClick(static_cast<QMouseEvent*>(event)))
            return true;
        // A cell editor arrived: the buttons would cover its end.
        if (event->type() == QEvent::ChildAdded && HoverButtons
            && !qobject_cast<QToolButton*>(static_cast<QChildEvent*>(event)->child()))
            HoverButtons->Hide();
        if (event->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(event);
            FPressed = me->button() == Qt::LeftButton;
            // Stays set after the button is let go, as long as the context menu needs it:
            // onTreeChange reads it when the change of selection arrives. The next press with the
            // left button or a key clears it.
            FSelectedByOtherButton = !FPressed;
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
                // Cleared before the drag, because the drag runs its own event loop and takes the
                // release of the button with it. Left set, the next mouse move would start another
                // drag.
                FPressed = false;
                startRowDrag();
                return true;
            }
        }
    }
    if (watched == treeOutline && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        // From here on the keyboard moves the selection, so changes are announced again even after
        // a right click.
        FSelectedByOtherButton = false;
        if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)
            && !treeOutline->IsEditingCellOrAboutToEditCell()) {
            // Enter with no row selected is swallowed, so the tree does nothing of its own with
            // it.
            if (treeOutline->SelectedCount() == 0)
                return true;
            // Forced, so the document is sent on even if the workspace already has it selected,
            // and sent at once, so it is there before the middle pane gets the focus.
            SendDocSelectedEventForCurrentNode(true, false);
            if (IWorkspace* w = WorkspaceOf(GetWorkspaceCtx()))
                w->FocusMiddlePane();
            return true;
        }
    }
    // Put off until the resize is finished and the viewport has its new width. In views with
    // several columns singleColumnFit returns without doing anything.
    if (watched == treeOutline && event->type() == QEvent::Resize)
        QzCallbackGuard::Later(this, QStringLiteral("OutlineFit"), [this] { singleColumnFit(); });
    return TfrmWorkspaceAware::eventFilter(watched, event);
}
