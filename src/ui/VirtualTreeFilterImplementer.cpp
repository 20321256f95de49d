#include "ui/VirtualTreeFilterImplementer.h"

#include "foundation/ProcQueue.h"
#include "foundation/QzCallbackGuard.h"

#include <QAction>
#include <QLineEdit>
#include <QStyle>

namespace {

// Trims blanks and control characters from both ends.
QString trimControl(const QString& s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && s.at(a).unicode() <= 0x20)
        ++a;
    while (b > a && s.at(b - 1).unicode() <= 0x20)
        --b;
    return s.mid(a, b - a);
}

} // namespace

TVirtualTreeFilterImplementer::TVirtualTreeFilterImplementer(TQzStringTree* tree, QLineEdit* searchBox,
                                                             const QList<int>& filteringColumns,
                                                             bool disableOnChangeEventWhenSearching, QObject* owner,
                                                             IVirtualTreeFilterStringProvider* textProvider)
    : QObject(owner),
      FTree(tree),
      FSearchBox(searchBox),
      FColumns(filteringColumns),
      FDisableOnChange(disableOnChangeEventWhenSearching),
      FProvider(textProvider)
{
    if (!searchBox)
        return;
    // The button's icon is taken when the button first shows: the style looks it up in the desktop's
    // icon theme, whose whole index is read on the first look-up, and a list opened with an empty
    // box (the start page's, at start-up) need not wait for that.
    FClearAction = searchBox->addAction(QIcon(), QLineEdit::TrailingPosition);
    FClearAction->setToolTip(tr("Clear"));
    ShowClearAction();
    connect(FClearAction, &QAction::triggered, searchBox, &QLineEdit::clear);
    connect(searchBox, &QLineEdit::textChanged, this,
            QzCallbackGuard::Guard(QStringLiteral("VirtualTreeFilterImplementer"), [this] { OnSearchTextChanged(); }));
}

TVirtualTreeFilterImplementer::~TVirtualTreeFilterImplementer() = default;

void TVirtualTreeFilterImplementer::OnSearchTextChanged()
{
    // Every change queues one run; each run reads the text current when it runs. Tied to the tree
    // (and through the pointer to this filter) so that a run queued before either goes is dropped.
    QPointer<TVirtualTreeFilterImplementer> self(this);
    ProcQueue::Enqueue(
        [self] {
            if (!self || !self->FSearchBox || !self->FTree)
                return;
            self->ShowClearAction();
            self->ForcePerformFilter();
        },
        FTree.data());
}

void TVirtualTreeFilterImplementer::ShowClearAction()
{
    if (!FClearAction || !FSearchBox)
        return;
    const bool show = !FSearchBox->text().isEmpty();
    if (show && FClearAction->icon().isNull())
        FClearAction->setIcon(FSearchBox->style()->standardIcon(QStyle::SP_LineEditClearButton));
    FClearAction->setVisible(show);
}

void TVirtualTreeFilterImplementer::ForcePerformFilter()
{
    if (!FSearchBox)
        return;
    PerformFilter(trimControl(FSearchBox->text()));
}

bool TVirtualTreeFilterImplementer::Matches(PVirtualNode node, const QString& text)
{
    auto cellMatches = [&](int column) {
        const QString cell = FProvider ? FProvider->GetFilterText(FTree, node, column) : FTree->Text(node, column);
        return cell.contains(text, Qt::CaseInsensitive);
    };
    if (!FColumns.isEmpty()) {
        for (int c : std::as_const(FColumns))
            if (cellMatches(c))
                return true;
        return false;
    }
    const int count = FTree->Model()->HeaderColumnCount();
    for (int c = 0; c < count; ++c)
        if (cellMatches(c))
            return true;
    return false;
}

void TVirtualTreeFilterImplementer::Decide(PVirtualNode parent, const QString& text)
{
    for (int i = 0; i < parent->ChildCount(); ++i) {
        PVirtualNode n = parent->Child(i);
        if (n->ChildCount() > 0)
            Decide(n, text);
        PVirtualNode firstVisibleChild = n->ChildCount() > 0 ? FTree->GetFirstVisibleChild(n) : nullptr;
        const bool visible = text.isEmpty() || firstVisibleChild || Matches(n, text);
        FTree->SetNodeVisible(n, visible);
        if (firstVisibleChild && !FTree->IsNodeExpanded(n))
            FTree->SetNodeExpanded(n, true);
    }
}

void TVirtualTreeFilterImplementer::PerformFilter(const QString& text)
{
    if (!FTree)
        return;
    TQzStringTree* tree = FTree;
    if (FDisableOnChange)
        tree->DisableOnChangeEventHandler();
    struct Restore
    {
        TQzStringTree* tree;
        bool parked;
        ~Restore()
        {
            tree->EndUpdate();
            if (parked)
                tree->EnableOnChangeEventHandler();
        }
    } restore{tree, FDisableOnChange};
    tree->BeginUpdate();
    tree->EnsureAllNodesAreInitialized();
    Decide(tree->RootNode(), text);
    const TQzPVirtualNodeList selected = tree->SelectedNodes();
    PVirtualNode first = selected.isEmpty() ? nullptr : selected.first();
    if (first && tree->IsNodeVisible(first))
        tree->scrollTo(tree->IndexOf(first), QAbstractItemView::PositionAtCenter);
    else
        tree->SelectTopmostNode();
}
