/*
 * Lists a project's documents in one flat, sorted, filterable list and passes the picked one to a
 * client or to the main tabs. The data sits in three layers: FEntries holds the sorted documents,
 * FShown holds indices into it for the current query, and the tree rows carry no data and stand
 * for FShown by position. A reload rebuilds the three together, while typing changes only FShown
 * and the number of rows. Painting, picking and opening go from a row back to its document through
 * EntryOf, so FShown and the rows have to change together. Key presses in the search field and the
 * list pass through one event filter.
 */
#include "workspace/FileSwitcher.h"
#include "foundation/QzAppHooks.h"
#include "workspace/TabOfItsOwn.h"

#include "app/AppLang.h"
#include "app/AppUtils.h"
#include "app/IMainTabs.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzCallbackGuard.h"
#include "ui/QzStringTree.h"
#include "ui/QzUIScaleHelper.h"
#include "workspace/ViewHtml.h"
#include "workspace/ViewIcons.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSizeGrip>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using QzAppHooks::Tr;

// Builds the widgets first, then the model callbacks and the painter, and connects signals last,
// so a handler finds the members it uses already set. The list stays empty until ReloadDataToUI
// runs, for example through DropDownTheList.
TfrmFileSwitcher::TfrmFileSwitcher(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                   IFileSwitcherClient* AClient, TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmWorkspaceAware(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent), FClient(AClient)
{
    setObjectName(QStringLiteral("frmFileSwitcher"));
    // Without a parent the form is a popup window, which Qt closes on a click outside it; with a
    // parent it stays an ordinary child widget.
    if (!aParent)
        setWindowFlags(Qt::Popup);
    resize(ScaleControlSize(420), ScaleControlSize(480));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(1, 1, 1, 1);
    v->setSpacing(0);
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnlTopBar"));
    auto* h = new QHBoxLayout(top);
    h->setContentsMargins(ScaleControlSize(4), ScaleControlSize(4), ScaleControlSize(4), ScaleControlSize(4));
    edtSearch = new QLineEdit(top);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setClearButtonEnabled(true);
    edtSearch->setPlaceholderText(Tr("lngFilterPrompt", "Filter..."));
    btnToggleExpansion = new QToolButton(top);
    btnToggleExpansion->setObjectName(QStringLiteral("btnToggleExpansion"));
    btnToggleExpansion->setText(QStringLiteral("\u229E"));
    h->addWidget(edtSearch, 1);
    h->addWidget(btnToggleExpansion);
    v->addWidget(top);
    treeList = new TQzStringTree(this);
    treeList->setObjectName(QStringLiteral("treeList"));
    treeList->HideTreeviewHeader();
    treeList->setRootIsDecorated(false);
    treeList->setMouseTracking(true);
    treeList->setToolTip(Tr("lngFileSwitcherHint", "Right click for menu (Open In New Tab)"));
    treeList->SetDefaultNodeHeight(ScaleControlSize(26));
    treeList->setContextMenuPolicy(Qt::CustomContextMenu);
    v->addWidget(treeList, 1);
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("pnlBottom"));
    auto* hb = new QHBoxLayout(bottom);
    hb->setContentsMargins(0, 0, 0, 0);
    hb->addStretch(1);
    // A popup window has no frame to drag, so this grip is the handle for resizing it.
    LowerRightReSizeBox = new QSizeGrip(bottom);
    hb->addWidget(LowerRightReSizeBox, 0, Qt::AlignRight | Qt::AlignBottom);
    v->addWidget(bottom);

    actOpenInNewTab = new QAction(Tr("lngOpenInNewTab", "Open in New &Tab"), this);
    auto* menu = new QMenu(this);
    menu->addAction(actOpenInNewTab);

    TQzTreeModel* m = treeList->Model();
    // The callbacks look the entry up at each call instead of storing it in the row. That is what
    // lets ApplyFilter reuse a row for another document without touching its contents.
    m->OnGetText = [this](PVirtualNode node, int) -> QString {
        const TSwitcherEntry* e = EntryOf(node);
        return e ? e->Name : QString();
    };
    m->OnGetHint = [this](PVirtualNode node, int) -> QString {
        return EntryOf(node) ? Tr("lngDblClickToOpenDoc", "Double click to open the document") : QString();
    };
    m->OnGetIcon = [this](PVirtualNode node, int column) -> QIcon {
        const TSwitcherEntry* e = EntryOf(node);
        if (!e || column != 0)
            return {};
        return ViewIcons::DocumentIcon(GetProjectFolder(), e->Path, e->IsDir);
    };
    FPainter = std::make_unique<TQzHtmlVirtualTreePainter>(treeList, this, ViewHtml::PainterCss(AppCtx()),
                                                           &ViewHtml::SnippetImage);

    const QString where = QStringLiteral("TfrmFileSwitcher");
    QzCallbackGuard::Connect(edtSearch, &QLineEdit::textChanged, this, where, [this] { ApplyFilter(); });
    QzCallbackGuard::Connect(treeList, &QTreeView::clicked, this, where, [this](const QModelIndex&) {
        if (treeList->FLastMouseDownButton == Qt::LeftButton)
            PickSelected();
    });
    QzCallbackGuard::Connect(treeList, &QTreeView::doubleClicked, this, where,
                             [this](const QModelIndex& i) { OpenInWindow(treeList->NodeOf(i)); });
    // The point arrives in viewport coordinates, as for every QAbstractScrollArea, so it is mapped
    // through the viewport and not through the tree itself.
    QzCallbackGuard::Connect(treeList, &QWidget::customContextMenuRequested, this, where, [this, menu](QPoint p) {
        actOpenInNewTab->setEnabled(EntryOf(treeList->GetFocusedOrSelectedNode()) != nullptr);
        menu->popup(treeList->viewport()->mapToGlobal(p));
    });
    QzCallbackGuard::Connect(actOpenInNewTab, &QAction::triggered, this, where, [this] { OpenSelectedInNewTab(); });
    QzCallbackGuard::Connect(btnToggleExpansion, &QToolButton::clicked, this, where, [this] {
        // the list is flat: only the button's face changes
        btnToggleExpansion->setText(btnToggleExpansion->text() == QStringLiteral("\u229E") ? QStringLiteral("\u229F")
                                                                                           : QStringLiteral("\u229E"));
    });
    edtSearch->installEventFilter(this);
    treeList->installEventFilter(this);
    // Has to follow the creation of the tree and the painter, because the override below sets the
    // font and row height of the one and the styles of the other.
    PerformUserCustomScale(9, UIScaleHelper().UserCustomScale(), UIScaleHelper().FScaledFontSizeInPoint);
}

// The painter was given the tree and this form, so it goes first, while both still exist. The tree
// is a child widget and is deleted later, by the QWidget base destructor.
TfrmFileSwitcher::~TfrmFileSwitcher()
{
    FPainter.reset();
}

// Walks the project tree depth first and appends to the one list, parents before their children.
// An ordinary folder adds no entry of its own but is still entered: a folder "Notes" holding
// "a.txt" yields just "a.txt". A directory that is a simulated file is listed and its children are
// visited too. A null list adds nothing.
void TfrmFileSwitcher::DoPopulateList(std::vector<TSwitcherEntry>& aDestList, TFileSysObjExList* aSrcList)
{
    if (!aSrcList)
        return;
    for (int i = 0; i < aSrcList->Count(); ++i) {
        TFileSysObjEx* n = aSrcList->Items(i);
        if (!n || n->IsTrashFolder())
            continue; // with everything below it
        const bool isDir = n->IsDirectory();
        if (!n->IsSiteRootFolder() && (!isDir || n->IsSimulatedFile())) {
            QString nameWithExt = n->NameWithExt();
            // Folded once here, so that filtering can compare without folding each name at every
            // key typed. It has to be taken before nameWithExt is moved into the entry.
            QString key = nameWithExt.toCaseFolded();
            aDestList.push_back({n->FullPath(), n->FileName(), std::move(nameWithExt), std::move(key), isDir});
        }
        if (n->HasChildrenList())
            DoPopulateList(aDestList, n->ChildrenEx());
    }
}

// Rebuilds entries and rows from the workspace; without a workspace or root the list ends up
// empty. Pointers obtained from EntryOf before this call are invalid after it, since FEntries is
// cleared and refilled.
void TfrmFileSwitcher::ReloadDataToUI(bool)
{
    treeList->BeginUpdate();
    treeList->Model()->BeginUpdate();
    treeList->Model()->Clear();
    FEntries.clear();
    if (TWorkSpaceContext* ws = GetWorkspaceCtx())
        if (std::shared_ptr<TFileSysObjEx> root = ws->RootFso(); root && root->HasChildrenList())
            DoPopulateList(FEntries, root->ChildrenEx());
    // Names that differ only in case, or not at all, count as equal, and the stable sort leaves
    // them in the order of the tree walk.
    std::stable_sort(FEntries.begin(), FEntries.end(), [](const TSwitcherEntry& a, const TSwitcherEntry& b) {
        return QString::compare(a.NameWithExt, b.NameWithExt, Qt::CaseInsensitive) < 0;
    });
    FShown.resize(FEntries.size());
    for (size_t i = 0; i < FEntries.size(); ++i) {
        FShown[i] = int(i);
        treeList->Model()->AddChild(nullptr);
    }
    // FShown now covers every entry, so the old query no longer describes it. Were it kept, the
    // ApplyFilter call below could take its narrowing path on a false basis.
    FShownFor.clear();
    treeList->Model()->EndUpdate();
    treeList->EndUpdate();
    if (!edtSearch->text().trimmed().isEmpty())
        ApplyFilter();
}

// Maps a top-level row to its entry: with FShown = {4, 9}, row 1 gives FEntries[9] and row 2 gives
// null. The bounds check matters inside ApplyFilter, where FShown is replaced before the surplus
// rows are deleted. The pointer is good only until the next reload.
const TSwitcherEntry* TfrmFileSwitcher::EntryOf(PVirtualNode node) const
{
    if (!node || node->IsRoot() || node->Parent() != treeList->RootNode() || node->Index() >= int(FShown.size()))
        return nullptr;
    return &FEntries[size_t(FShown[size_t(node->Index())])];
}

void TfrmFileSwitcher::ApplyFilter()
{
    const QString q = edtSearch->text().trimmed().toCaseFolded();
    // Every entry that holds the longer text holds the shorter one too.
    std::vector<int> shown;
    // Going from "re" to "rep" searches just the rows already shown; going from "re" to "ra", or
    // back to "r", searches all entries again. An empty FShownFor also forces the full search.
    if (!FShownFor.isEmpty() && q.contains(FShownFor)) {
        shown.reserve(FShown.size());
        for (int i : FShown)
            if (FEntries[size_t(i)].Key.contains(q))
                shown.push_back(i);
    } else {
        shown.reserve(FEntries.size());
        for (size_t i = 0; i < FEntries.size(); ++i)
            if (q.isEmpty() || FEntries[i].Key.contains(q))
                shown.push_back(int(i));
    }
    FShown = std::move(shown);
    // Must be stored along with FShown, because the next call trusts it to say which query those
    // indices answer.
    FShownFor = q;
    // One reset for the whole list; the rows are plain slots that stand for FShown by index.
    TQzTreeModel* m = treeList->Model();
    treeList->BeginUpdate();
    m->BeginUpdate();
    PVirtualNode root = m->RootNode();
    // Only the row count is adjusted: from five matches to two, the last three rows go and the
    // first two stay, now read through the new FShown.
    while (root->ChildCount() > int(FShown.size()))
        m->DeleteNode(root->LastChild());
    while (root->ChildCount() < int(FShown.size()))
        m->AddChild(root);
    m->EndUpdate();
    treeList->EndUpdate();
    // A kept row may stand for another document now, so the old selection means nothing. With a
    // query the first match is selected, ready for Enter; with an empty query nothing is.
    treeList->ClearSelection();
    if (!FShown.empty() && !q.isEmpty())
        treeList->SetSelectedFocusedNode(root->FirstChild(), true);
    treeList->viewport()->update();
}

// The paths come out in sorted order, because both branches of the filter keep the indices in
// FShown ascending.
QStringList TfrmFileSwitcher::VisiblePaths() const
{
    QStringList out;
    for (PVirtualNode n = treeList->RootNode()->FirstChild(); n; n = n->NextSibling())
        if (treeList->IsNodeVisible(n))
            if (const TSwitcherEntry* e = EntryOf(n))
                out << e->Path;
    return out;
}

// Leaves handled untouched and returns an empty string for a row without an entry or for a column
// other than the first.
QString TfrmFileSwitcher::GetHtmlForCell(PVirtualNode node, int column, bool& handled, bool)
{
    const TSwitcherEntry* e = EntryOf(node);
    if (!e || column != 0)
        return QString();
    handled = true;
    // The same cell as every other list of documents: the name, its tags, star, status and label.
    return ViewHtml::DocumentRow(AppCtx(), GetWorkspaceCtx(), GetProjectFolder(), edtSearch->text().trimmed(), e->Path,
                                 e->NameWithExt, node == treeList->HotNode(),
                                 ViewHtml::TDocumentRowParts{.TagsAndIcons = true, .ChildCount = true});
}

void TfrmFileSwitcher::DropDownTheList(QWidget* aAnchorCtrl, int aScreenX, int aScreenY)
{
    ReloadDataToUI(false);
    QPoint at(aScreenX, aScreenY);
    if (QScreen* s = aAnchorCtrl ? aAnchorCtrl->screen() : QApplication::primaryScreen()) {
        const QRect avail = s->availableGeometry();
        // Keeps the form on the screen: with a left edge of 0, a right() of 1919 and a width of
        // 420, a wish for x = 1700 becomes 1499. The inner max serves a form wider than the
        // screen: std::clamp needs its upper bound not to be below the lower one, and the form
        // then starts at the left edge.
        at.setX(std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() - width())));
        at.setY(std::clamp(at.y(), avail.top(), std::max(avail.top(), avail.bottom() - height())));
    }
    move(at);
    show();
    raise();
    if (FClient) {
        const QString initial = FClient->GetFileSwitcherInitialText();
        // The client's text is compared with the full path, including case, not with the name
        // shown. The search covers the rows left by the kept query, so a document filtered out is
        // not selected here.
        for (PVirtualNode n = treeList->RootNode()->FirstChild(); n && !initial.isEmpty(); n = n->NextSibling())
            if (const TSwitcherEntry* e = EntryOf(n); e && e->Path == initial) {
                treeList->SetSelectedFocusedNode(n, true);
                treeList->ScrollIntoViewAndSelectNode(n, false);
                break;
            }
    }
    // The form keeps the last query and its rows; the writer who opens it again mostly looks for
    // another name, so the kept text is selected and the first key typed replaces it.
    edtSearch->setFocus();
    edtSearch->selectAll();
}

// Returns false, with the list still open, when there is no entry to pick or no client. With an
// empty query and no selection Enter therefore does nothing.
bool TfrmFileSwitcher::PickSelected()
{
    const TQzPVirtualNodeList sel = treeList->SelectedNodes();
    const TSwitcherEntry* e = sel.isEmpty() ? nullptr : EntryOf(sel.first());
    if (!e && !edtSearch->text().trimmed().isEmpty()) // typed, then Enter: the first row that matches
        for (PVirtualNode n = treeList->RootNode()->FirstChild(); n && !e; n = n->NextSibling())
            if (treeList->IsNodeVisible(n))
                e = EntryOf(n);
    if (!e || !FClient)
        return false;
    // Copied before the client is called: e points into FEntries, and a reload during that call
    // would leave it dangling.
    const QString path = e->Path;
    hide();
    FClient->OnUserSelectFileInFileSwitcher(path);
    return true;
}

// Goes past FClient and opens the document through the main tabs in content mode. Without an entry
// or main tabs it returns before hiding the list.
void TfrmFileSwitcher::OpenInWindow(PVirtualNode node)
{
    const TSwitcherEntry* e = EntryOf(node);
    if (!e || !MainTabsFormIntf())
        return;
    const QString path = e->Path;
    hide();
    MainTabsFormIntf()->OpenFileInContainer(path, GetProjectFolder(), false, true, QString(), GetWorkspaceCtx(),
                                            nullptr, TFileViewMode::fvmDocContent);
}

// Works on the selected row alone; unlike PickSelected it does not fall back to the first match.
void TfrmFileSwitcher::OpenSelectedInNewTab()
{
    const TQzPVirtualNodeList sel = treeList->SelectedNodes();
    const TSwitcherEntry* e = sel.isEmpty() ? nullptr : EntryOf(sel.first());
    if (!e)
        return;
    const QString path = e->Path;
    treeList->Model()->InvalidateNode(sel.first());
    if (std::shared_ptr<IMainTabs> tabs = MainTabsFormIntf())
        TabOfItsOwn::Show(*tabs, GetProjectFolder(), path, TFileViewMode::fvmUndefined,
                          TEditorActivationCause::eacGoToFileSwitcher);
    hide();
}

// Returning true swallows the key, so the widget never sees it. Keys not handled here go on to the
// base class and then to the widget as usual.
bool TfrmFileSwitcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return TfrmWorkspaceAware::eventFilter(watched, event);
    auto* k = static_cast<QKeyEvent*>(event);
    // Qt marks keys of the numeric pad with KeypadModifier, so its Enter has to be let through as
    // plain. Shift+Enter is not plain and is left alone.
    const bool plain = k->modifiers() == Qt::NoModifier || k->modifiers() == Qt::KeypadModifier;
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    if (watched == edtSearch) {
        if (k->key() == Qt::Key_Down && plain) {
            treeList->setFocus();
            // A match already selected by the filter stays selected; the top row is chosen only
            // when there is no selection.
            if (treeList->SelectedCount() == 0)
                treeList->SelectTopmostNode();
            return true;
        }
        if (enter && plain) {
            PickSelected();
            return true;
        }
        if (k->key() == Qt::Key_PageDown && plain) {
            treeList->setFocus();
            // The key was aimed at the search field, so the list gets a copy of its own. That copy
            // passes through this filter again, matches no branch for the list and reaches the
            // tree.
            QKeyEvent copy(QEvent::KeyPress, k->key(), k->modifiers());
            QCoreApplication::sendEvent(treeList, &copy);
            return true;
        }
        // Replaces the line edit's deletion of a single word with clearing the whole query;
        // textChanged then runs ApplyFilter, which brings back all entries.
        if (k->key() == Qt::Key_Backspace && k->modifiers() == Qt::ControlModifier) {
            QzCallbackGuard::Later(this, QStringLiteral("TfrmFileSwitcher.Clear"), [this] { edtSearch->clear(); });
            return true;
        }
        if (k->key() == Qt::Key_Escape && plain) {
            hide();
            return true;
        }
    } else if (watched == treeList) {
        if (enter && plain) {
            PickSelected();
            return true;
        }
        // Escape works in two steps: from the list it returns to the search field, and from there
        // it hides the form.
        if (k->key() == Qt::Key_Escape && plain) {
            edtSearch->setFocus();
            return true;
        }
    }
    return TfrmWorkspaceAware::eventFilter(watched, event);
}

// The tree font is derived from aBaseFontSize through ScaleFontSize; aScaledFontSize is only
// passed to the base class. The row height and the painter's styles are renewed along with the
// font, since the cells are drawn as HTML from those styles.
void TfrmFileSwitcher::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    TfrmWorkspaceAware::PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    treeList->BeginUpdate();
    QFont f = treeList->font();
    f.setPointSize(ScaleFontSize(aBaseFontSize));
    treeList->setFont(f);
    treeList->SetDefaultNodeHeight(ScaleControlSize(26));
    if (FPainter)
        FPainter->UpdateCssStyles(ViewHtml::PainterCss(AppCtx()));
    treeList->EndUpdate();
}
