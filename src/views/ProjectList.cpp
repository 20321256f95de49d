/*
 * Shows the recent projects as a filterable tree of two-line HTML rows, from which a project can
 * be opened, shown in the file manager or removed. The projects live in FList, and a tree node
 * holds only an index into it in Tag, which ProjectOf turns back into a project for text, icons,
 * painting and actions alike. Hovering selects a row, so keys and the menu act on the focused or
 * selected node. Opening is posted to the event bus and done elsewhere; removal goes to the
 * central database first and then to the tree.
 */
#include "views/ProjectList.h"

#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/QzEventBus.h"
#include "foundation/ProcQueue.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzDateTimeUtilsU.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzShellUtils.h"
#include "ui/QzHtmlUtils.h"
#include "ui/QzNotificationWindowU.h"
#include "ui/QzShellIconServiceU.h"
#include "ui/QzUiUtils.h"
#include "ui/VirtualTreeFilterImplementer.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

namespace {

using QzAppHooks::Tr;

const QString kWhere = QStringLiteral("ProjectList");

/// The raw name with every case-insensitive match of `search` wrapped in red (showing the text as
/// typed); every piece escaped on its own, so no text of the name or the search becomes markup.
QString highlightEscaped(const QString& name, const QString& search)
{
    // An empty search would match at every position without moving on, and the loop below would
    // never end.
    if (search.isEmpty())
        return name.toHtmlEscaped();
    QString out;
    // Searching for "do" in "MyDocs" matches at 2: "My" is copied, "do" goes out in red and pos
    // moves to 4, from where "cs" is added at the end.
    qsizetype pos = 0;
    for (;;) {
        const qsizetype at = name.indexOf(search, pos, Qt::CaseInsensitive);
        if (at < 0)
            break;
        out += name.mid(pos, at - pos).toHtmlEscaped();
        out += TQzHtmlUtils::WrapAsRedSpan(search.toHtmlEscaped());
        pos = at + search.size();
    }
    return out + name.mid(pos).toHtmlEscaped();
}

// Cuts white space and control characters from both ends; those inside stay. A string of nothing
// else ends with b equal to e and gives an empty result.
QString trimmedOfControls(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && (s[b].isSpace() || s[b].category() == QChar::Other_Control))
        ++b;
    while (e > b && (s[e - 1].isSpace() || s[e - 1].category() == QChar::Other_Control))
        --e;
    return s.mid(b, e - b);
}

} // namespace

TfrmProjectList::TfrmProjectList(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                 TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmWorkspaceAware(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(ScaleControlSize(6));
    pnlTopBar = new QWidget(this);
    auto* bar = new QVBoxLayout(pnlTopBar);
    bar->setContentsMargins(0, 0, 0, 0);
    edtSearch = new QLineEdit(pnlTopBar);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setPlaceholderText(Tr("lngFilterPrompt", "Filter..."));
    edtSearch->installEventFilter(this);
    bar->addWidget(edtSearch);
    lay->addWidget(pnlTopBar);
    treeList = new TQzStringTree(this);
    treeList->setObjectName(QStringLiteral("treeList"));
    treeList->installEventFilter(this);
    // Mouse events arrive at the viewport and keys at the tree itself, so both are watched.
    treeList->viewport()->installEventFilter(this);
    lay->addWidget(treeList, 1);
    actShowInWinExplorer = new QAction(Tr("lngShowInFileManager", "&Show in File Manager"), this);
    pmProjectList = new QMenu(this);
    pmProjectList->addAction(actShowInWinExplorer);
    connect(actShowInWinExplorer, &QAction::triggered, this, QzCallbackGuard::Guard(kWhere, [this] {
                if (const TProjectInfo* p = ProjectOf(treeList->GetFocusedOrSelectedNode()))
                    QzShellUtils::ShowInExplorer(p->FFullPath, this, true);
            }));
    SetupTree();
    FFilter = new TVirtualTreeFilterImplementer(treeList, edtSearch, QList<int>{0}, false, this);
    ReloadDataToUI();
}

TfrmProjectList::~TfrmProjectList()
{
    // treeList is a child widget, deleted by the QWidget destructor after members such as FList
    // are gone. The painter, which was given the tree, goes while the tree still exists, and the
    // nodes are removed so that none is left to look up in FList.
    FPainter.reset();
    treeList->Model()->Clear();
}

QString TfrmProjectList::ListCss(int fontSizePt)
{
    return QStringLiteral("p { font-size: %1pt; margin: 0 0 0 0 } p.nowrap { white-space: nowrap } a { color: "
                          "#0088cc } .grayText { color: gray }")
        .arg(fontSizePt);
}

void TfrmProjectList::SetupTree()
{
    treeList->Model()->SetColumns({QString(), Tr("lngDelete", "Delete")});
    treeList->setHeaderHidden(true);
    treeList->setRootIsDecorated(false);
    treeList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    treeList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Without tracking Qt sends mouse moves only while a button is held, and the cursor shape
    // would not follow the mouse.
    treeList->setMouseTracking(true);
    treeList->setContextMenuPolicy(Qt::CustomContextMenu);
    // Column 0 takes whatever width the fixed Delete column leaves; with a stretched last section
    // Delete would grow instead.
    treeList->header()->setStretchLastSection(false);
    treeList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    treeList->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    treeList->header()->resizeSection(1, ScaleControlSize(108));
    // Room for the two lines that ProjectRowHtml makes: a scaled size of 26 gives 57.2, rounded to
    // 57. PerformUserCustomScale repeats this sum, and the two must be kept the same.
    treeList->SetDefaultNodeHeight(qRound(ScaleControlSize(26) * 2.2));
    treeList->ChangeDelay = 50;
    treeList->Model()->OnGetText = [this](PVirtualNode node, int column) {
        const TProjectInfo* p = ProjectOf(node);
        return column == 0 && p ? p->FProjectName : QStringLiteral(" ");
    };
    const int iconSize = ScaleControlSize(32);
    treeList->setIconSize(QSize(iconSize, iconSize));
    treeList->Model()->OnGetIcon = [this](PVirtualNode node, int column) { return RowIcon(ProjectOf(node), column); };
    // The selection follows the mouse. When no row is hot the node is null and the last row stays
    // selected, so the keyboard goes on from there.
    treeList->OnHotNodeChanged = [this](TQzStringTree*, PVirtualNode, PVirtualNode node) {
        if (node)
            treeList->SetSelectedFocusedNode(node, false);
    };
    FFontSize = ScaleFontSize(13);
    FPainter = std::make_unique<TQzHtmlVirtualTreePainter>(treeList, this, ListCss(FFontSize));
    connect(treeList, &QAbstractItemView::clicked, this,
            QzCallbackGuard::Guard(kWhere, [this](const QModelIndex& index) { treeListColumnClick(index); }));
    connect(treeList, &QWidget::customContextMenuRequested, this,
            QzCallbackGuard::Guard(kWhere, [this](const QPoint& pos) {
                // The menu's action needs a project to work on, so over empty space no menu opens.
                if (ProjectOf(treeList->NodeAt(pos)))
                    pmProjectList->exec(treeList->viewport()->mapToGlobal(pos));
            }));
}

void TfrmProjectList::ReloadDataToUI(bool)
{
    // Without an application or a database the list stays empty, and the tree gets no rows.
    TProjectInfoList list;
    if (AppCtx() && AppCtx()->App)
        if (std::shared_ptr<TCentralDb> db = AppCtx()->App->GetCentralDbMgr().GetCentralDb(false))
            TAppUtils::LoadRecentProjects(*db, list, TProjectSortMode::psmByLastUseTime);
    SetProjects(std::move(list));
}

void TfrmProjectList::SetProjects(TProjectInfoList list)
{
    treeList->BeginUpdate();
    // The nodes go before FList is replaced, so no old Tag can point into the new list.
    treeList->Model()->Clear();
    FList = std::move(list);
    // Tag is the position in FList, so FList must not be reordered or shortened while nodes exist.
    for (int i = 0; i < FList.Count(); ++i)
        treeList->Model()->AddChild(nullptr)->Tag = i;
    treeList->EndUpdate();
    treeList->SetEmptyListMessage(Tr("lngNoRecentProjects", "No recent projects"));
}

// Gives null for no node, for the root and for a Tag outside FList, so callers test the result and
// not the node. The pointer leads into FList and must not be kept past the next SetProjects.
const TProjectInfo* TfrmProjectList::ProjectOf(PVirtualNode node) const
{
    if (!node || node->IsRoot() || node->Tag < 0 || node->Tag >= FList.Count())
        return nullptr;
    return &FList.Items(int(node->Tag));
}

QString TfrmProjectList::GetSearchText() const
{
    return trimmedOfControls(edtSearch->text());
}

void TfrmProjectList::SetFocus()
{
    edtSearch->setFocus();
}

// Builds two paragraphs: the name with last use and notes, then the path. The underline of the hot
// row and the bold of an opened project apply to the first one only. The project's texts are
// escaped before they are joined in.
QString TfrmProjectList::ProjectRowHtml(const TProjectInfo& item, const QString& search, bool hot, bool opened,
                                        bool selected)
{
    QString first = highlightEscaped(item.FProjectName, search);
    QString hotStyle = hot ? QStringLiteral("text-decoration: underline;") : QString();
    if (opened)
        hotStyle += QStringLiteral("font-weight: bold;");
    // A time at or before the epoch counts as not set and is left out.
    if (item.FLastOpenTime.isValid() && item.FLastOpenTime.toMSecsSinceEpoch() > 0)
        first += TQzHtmlUtils::WrapAsGraySpan(
            QStringLiteral("  -  ")
            + TQzDateTimeUtils::DateTimeToUserFriendlyStr(item.FLastOpenTime.toLocalTime()).toHtmlEscaped());
    const QString notes = item.FProjectNotes.trimmed();
    if (!notes.isEmpty())
        first += TQzHtmlUtils::WrapAsGraySpan(QStringLiteral("  -  <i>%1</i>").arg(notes.toHtmlEscaped()));
    const QString second = TQzHtmlUtils::WrapAsGraySpan(item.FFullPath.toHtmlEscaped());
    const QString cls = selected ? QStringLiteral("selected") : QString();
    // The values go in through one arg call, which fills the markers in a single pass. With
    // chained calls a project named "50%2" would have the path put into its own name.
    return QStringLiteral("<p class=\"nowrap %1\" style=\"%2\">%3</p><p class=\"nowrap %1\">%4</p>")
        .arg(cls, hotStyle, first, second);
}

QIcon TfrmProjectList::RowIcon(const TProjectInfo* item, int column)
{
    if (!item || column != 0)
        return QIcon();
    TQzShellIconService& svc = TQzShellIconService::GetInst();
    return svc.LargeIcon(svc.GetShellLargeIconIndexByExt(QString()));
}

Qt::CursorShape TfrmProjectList::CursorFor(const TProjectInfo* item, int column)
{
    return item && column == 1 ? Qt::PointingHandCursor : Qt::ArrowCursor;
}

void TfrmProjectList::treeListMouseMove(const QPoint& pos)
{
    const QModelIndex index = treeList->indexAt(pos);
    // Off the rows the column is -1, for which CursorFor gives the arrow.
    const Qt::CursorShape shape = CursorFor(ProjectOf(treeList->NodeAt(pos)), index.isValid() ? index.column() : -1);
    if (treeList->viewport()->cursor().shape() != shape)
        treeList->viewport()->setCursor(shape);
}

void TfrmProjectList::treeListMouseEnter()
{
    // The list under the mouse takes the keys, as long as the program is the one the user works in.
    if (QGuiApplication::applicationState() == Qt::ApplicationActive && !treeList->hasFocus())
        treeList->setFocus(Qt::MouseFocusReason);
}

// handled stays untouched for a node without a project and for a Delete cell that is not hot, so
// the Delete link is made only for the row under the mouse.
QString TfrmProjectList::GetHtmlForCell(PVirtualNode node, int column, bool& handled, bool)
{
    const TProjectInfo* p = ProjectOf(node);
    if (!p)
        return QString();
    if (column == 0) {
        handled = true;
        const bool opened = AppCtx() && AppCtx()->IsProjectOpened(p->FFullPath);
        // The search text is read from the box each time a cell is built, so the red marks follow
        // what is typed.
        return ProjectRowHtml(*p, GetSearchText(), node == treeList->HotNode(), opened, treeList->IsSelected(node));
    }
    if (column == 1 && node == treeList->HotNode()) {
        handled = true;
        return QStringLiteral(
                   "<p style=\"font-size:%1pt; color:blue; text-decoration:underline; margin-top: %2px;\">%3</p>")
            .arg(qRound(1.4 * ScaleFontSize(9)))
            .arg(ScaleControlSize(8, 8))
            .arg(Tr("lngDelete", "Delete").toHtmlEscaped());
    }
    return QString();
}

void TfrmProjectList::treeListColumnClick(const QModelIndex& index)
{
    PVirtualNode node = treeList->NodeOf(index);
    if (!node)
        return;
    if (index.column() == 0)
        TryOpenCurrentlySelectedProject(node);
    else if (index.column() == 1) {
        // DeleteSelectedProject takes no node but reads the focused or selected one, so the
        // clicked row is made that first.
        treeList->SetSelectedFocusedNode(node, true);
        DeleteSelectedProject();
    }
}

void TfrmProjectList::TryOpenCurrentlySelectedProject(PVirtualNode aVTNode)
{
    // A click passes its node; Enter passes none, and the focused or selected one is taken.
    PVirtualNode node = aVTNode ? aVTNode : treeList->GetFocusedOrSelectedNode();
    const TProjectInfo* p = ProjectOf(node);
    if (!p)
        return;
    // Copied, because p points into FList, which may be gone when the queued lambda runs.
    const QString folder = p->FFullPath;
    // A missing folder gives a notice for five seconds; the project stays in the list.
    if (!QzFileUtils::IsExistingFolder(folder)) {
        QzNotificationWindowHelper::ShowNotification(
            Tr("lngFolderXNotFound", "Folder not found: %").replace(QLatin1Char('%'), folder),
            TNotificationType::ntError, 5000);
        return;
    }
    TAppContext* ctx = AppCtx();
    // Only an address to tell the sender by. The lambda captures neither this nor p, so it does
    // not need the list to exist any more when it runs.
    const void* sender = this;
    // Queued: the project replaces this list, which must not be freed inside its own click.
    ProcQueue::Enqueue([ctx, sender, folder] {
        if (!ctx || !ctx->GlobalEventBus)
            return;
        const QString file = TAppUtils::ReadProjectLastOpenedFile(*ctx, folder);
        const TFileViewMode mode = TAppUtils::ReadProjectLastOpenedFileMode(*ctx, folder);
        ctx->GlobalEventBus->Post(std::make_unique<TEventNeedOpenProject>(sender, folder, mode, file, true));
    });
}

void TfrmProjectList::DeleteSelectedProject()
{
    PVirtualNode node = treeList->GetFocusedOrSelectedNode();
    const TProjectInfo* p = ProjectOf(node);
    if (!p || !AppCtx() || !AppCtx()->App)
        return;
    const QString msg = AppGlobals::ReplaceAppNamePlaceholder(
        Tr("lngConfirmDeleteProject",
           "Remove the project from {{appName}}?\n\nYour project folder and documents will be safe and stayed in "
           "your computer, but will be no longer listed here."));
    if (!QzUiUtils::MsgBoxWarningOkCancel(msg))
        return;
    std::shared_ptr<TCentralDb> db = AppCtx()->App->GetCentralDbMgr().GetCentralDb(false);
    if (!db)
        return;
    const bool busy = QzUiUtils::SetScreenBusyCursor(true);
    treeList->BeginUpdate();
    // The row goes only if the database has removed the project. FList keeps its entry, so the
    // other Tags stay right: with the second of three rows removed, the last still has Tag 2 and
    // finds its project.
    if (db->DeleteProject(p->FFullPath))
        treeList->Model()->DeleteNode(node);
    treeList->EndUpdate();
    if (busy)
        QzUiUtils::SetScreenBusyCursor(false);
}

void TfrmProjectList::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    TfrmWorkspaceAware::PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    treeList->BeginUpdate();
    // The text in the rows takes its size from the style sheet, not from the widget's font, so the
    // painter needs a new sheet besides the font set on the tree below.
    FFontSize = ScaleFontSize(13);
    if (FPainter)
        FPainter->UpdateCssStyles(ListCss(FFontSize));
    QFont tf = treeList->font();
    // QFont accepts only point sizes above 0, hence the lower limit.
    tf.setPointSize(std::max(1, ScaleFontSize(aBaseFontSize)));
    treeList->setFont(tf);
    treeList->SetDefaultNodeHeight(qRound(ScaleControlSize(26) * 2.2));
    treeList->EndUpdate();
    QFont f = edtSearch->font();
    f.setPointSize(std::max(6, aScaledFontSize));
    edtSearch->setFont(f);
    // The bar is as high as a line of the box's font, with the space the box keeps around its text
    // (its frame and padding, as the style draws them) and the bar's own margins.
    const int text = QzUiUtils::GetTextSizeWithPadding(f, QStringLiteral("|"), 0, 0).height();
    // The hint depends on the font, so this must come after setFont. A hint of 24 with a font line
    // of 14 leaves 10 around the text; a measured text of 16 then makes the bar 26 high, plus its
    // margins.
    const int aroundText = std::max(0, edtSearch->sizeHint().height() - QFontMetrics(f).height());
    const QMargins outer = pnlTopBar->layout()->contentsMargins();
    pnlTopBar->setFixedHeight(text + aroundText + outer.top() + outer.bottom());
}

bool TfrmProjectList::eventFilter(QObject* watched, QEvent* event)
{
    // Mouse events are only looked at here and then passed on, so the tree can still use them for
    // its own hover and click handling.
    if (watched == treeList->viewport()) {
        if (event->type() == QEvent::MouseMove)
            treeListMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        else if (event->type() == QEvent::Enter)
            treeListMouseEnter();
        return TfrmWorkspaceAware::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return TfrmWorkspaceAware::eventFilter(watched, event);
    auto* k = static_cast<QKeyEvent*>(event);
    // Keys on the numeric pad carry KeypadModifier, which is masked out; otherwise Enter there
    // would not count as plain.
    const bool plain = (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    if (watched == edtSearch) {
        // Down moves from the box into the list. The topmost row is selected only if none is, so
        // an earlier selection survives.
        if (plain && k->key() == Qt::Key_Down) {
            treeList->setFocus();
            if (treeList->SelectedCount() == 0)
                treeList->SelectTopmostNode();
            return true;
        }
        // Opens the focused or selected row without moving the focus, so a project can be filtered
        // and opened from the box alone.
        if (plain && enter) {
            TryOpenCurrentlySelectedProject();
            return true;
        }
        if (plain && k->key() == Qt::Key_PageDown) {
            treeList->setFocus();
            // The list gets the same key, so that one press both moves there and pages down.
            // sendEvent delivers at once and takes no ownership, so the copy can live on the
            // stack. It passes through this filter again as a key of treeList, where no branch
            // takes PageDown.
            QKeyEvent copy(QEvent::KeyPress, k->key(), k->modifiers());
            QCoreApplication::sendEvent(treeList, &copy);
            return true;
        }
        // Empties the whole box, where QLineEdit itself would delete only a word.
        if (k->modifiers() == Qt::ControlModifier && k->key() == Qt::Key_Backspace) {
            ProcQueue::Enqueue([this] { edtSearch->clear(); }, this);
            return true;
        }
        // The first Escape clears the filter; the next one, with the box empty, goes to the list.
        // Escape in the list leads back to the box.
        if (plain && k->key() == Qt::Key_Escape) {
            if (!edtSearch->text().isEmpty())
                edtSearch->clear();
            else
                treeList->setFocus();
            return true;
        }
    } else if (watched == treeList) {
        if (k->modifiers() == Qt::ControlModifier && k->key() == Qt::Key_F) {
            edtSearch->setFocus();
            return true;
        }
        // Swallowed even with nothing selected, so the tree does not act on Enter itself.
        if (plain && enter) {
            if (treeList->SelectedCount() > 0)
                TryOpenCurrentlySelectedProject();
            return true;
        }
        // The first row the filter leaves visible, not the first of all: Up on it returns to the
        // box, while further down Up is left to the tree.
        const PVirtualNode first = treeList->GetFirstVisibleChild(treeList->RootNode());
        if (plain
            && ((k->key() == Qt::Key_Up && treeList->GetFocusedOrSelectedNode() == first)
                || k->key() == Qt::Key_Escape)) {
            edtSearch->setFocus();
            return true;
        }
    }
    // Keys not taken above go to the base class, and on to their widget if it does not take them
    // either.
    return TfrmWorkspaceAware::eventFilter(watched, event);
}
