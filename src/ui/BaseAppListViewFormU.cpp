/*
 * Shows a filterable list of data objects from which the user picks one, either modally or with a
 * single click. The constructors only build the widgets; AfterConstruction() creates the data
 * list, connects the model, filter, painter and keys to it, and loads the rows. The tree rows hold
 * pointers to the objects in the data list, so the rows are always cleared before the list
 * changes. Confirming and cancelling both end in SetModalResult(), which stores the result and
 * wakes the loop of ShowModal(). The last class fills such a list with the project's document
 * templates.
 */
#include "ui/BaseAppListViewFormU.h"
#include "ui/QzUiApplication.h"

#include "data/project/FileSysObjEx.h"
#include "data/project/WorkSpaceContext.h"
#include "ui/QzChromePanel.h"
#include "ui/QzEditControlKeyboardEnhancer.h"
#include "ui/QzHtmlUtils.h"
#include "ui/QzSearchableListCore.h"
#include "ui/QzShellIconServiceU.h"
#include "ui/QzUIScaleHelper.h"
#include "ui/QzUiUtils.h"
#include "foundation/QzCallbackGuard.h"

#include <QAction>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>

namespace QzTreeLook {

QString DefaultCssStyles(int ppi, const IQzUiThemeProvider* theme, double appScale, double moduleScale)
{
    // A scale of zero or less counts as 1.0, so an unset value cannot shrink the text to nothing.
    if (appScale <= 0)
        appScale = 1.0;
    if (moduleScale <= 0)
        moduleScale = 1.0;
    // The sizes are based on 130 pixels per inch: 130 gives a factor of 1.0 and 195 gives 1.5.
    // Without a usable ppi the factor of the screen is taken.
    const float factor = ppi > 0 ? ppi / 130.0f : QzUiUtils::ScreenFactor();
    auto pt = [&](int v) {
        return QzUiUtils::ScaleFontSizeByFactors(v, factor, static_cast<float>(appScale * moduleScale), true);
    };
    const QString tagBack = theme ? theme->GetTagBackColorHtml() : QStringLiteral("#deecf4");
    const QString tagFore = theme ? theme->GetTagForeColorHtml() : QStringLiteral("#39739d");
    // Each arg() call fills every occurrence of the lowest marker still left, so the order of the
    // calls matters: 13 goes to %1, 15 to %2 and 12 to %3, each scaled by pt(). The two colours
    // then fill %4 and %5 together.
    return QStringLiteral("p { font-size: %1pt; margin: 0px; }\n"
                          "p.title { font-size: %1pt; font-weight: bold; }\n"
                          "p.bigTitle { font-size: %2pt; font-weight: bold; }\n"
                          "p.cardSynopsis { font-size: %1pt; }\n"
                          ".grayText { color: #808080; }\n"
                          ".silverText { color: #c0c0c0; }\n"
                          ".lightBg { background-color: #f7f7f7; }\n"
                          ".darkBg { background-color: #e0e0e0; }\n"
                          ".tag { font-size: %3pt; background-color: %4; color: %5; }\n"
                          ".synopsis { font-size: %1pt; color: #606060; }\n"
                          ".notes { font-size: %3pt; color: #606060; }\n"
                          ".keepInSameLine { white-space: nowrap; }\n")
        .arg(pt(13))
        .arg(pt(15))
        .arg(pt(12))
        .arg(tagBack, tagFore);
}

void DefaultNormize(TQzStringTree* tree, const IQzUiThemeProvider* theme)
{
    if (!tree)
        return;
    QFont f = tree->font();
    // Without a computed size the tree keeps the point size it has.
    if (UIScaleHelper().FScaledFontSizeInPoint > 0)
        f.setPointSize(UIScaleHelper().FScaledFontSizeInPoint);
    tree->setFont(f);
    // The font is set even without a theme; only the colours need one.
    if (!theme)
        return;
    QPalette pal = tree->palette();
    pal.setColor(QPalette::Active, QPalette::Highlight, theme->GetTreeSelectionColor());
    pal.setColor(QPalette::Inactive, QPalette::Highlight, theme->GetTreeUnfocusedSelectionColor());
    // The selected text is black with and without focus, so only the background changes when the
    // focus moves away.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
        pal.setColor(g, QPalette::HighlightedText, Qt::black);
    tree->setPalette(pal);
}

} // namespace QzTreeLook

TfrmBaseAppListView::TfrmBaseAppListView(QObject* AOwner) : TfrmWorkspaceAware(AOwner)
{
    build();
}

TfrmBaseAppListView::TfrmBaseAppListView(QObject* AOwner, TAppContext* aAppCtx,
                                         std::shared_ptr<IMainTabs> aMainTabsFormIntf, TWorkSpaceContext* aWorkspaceCtx,
                                         bool ASingleClickSelectMode, std::shared_ptr<IListViewClient> AClient,
                                         QWidget* aParent)
    : TfrmWorkspaceAware(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent),
      FClient(std::move(AClient))
{
    // Must come before SetSingleClickSelectMode(), which uses the bottom panel made here.
    build();
    SetSingleClickSelectMode(ASingleClickSelectMode);
}

TfrmBaseAppListView::~TfrmBaseAppListView()
{
    // The painter was given the tree, so it goes first, while the tree still exists.
    FPainter.reset();
    // rows point into the data list
    treeList->Model()->Clear();
}

void TfrmBaseAppListView::build()
{
    setWindowTitle(QStringLiteral("Select"));
    resize(ScaleControlSize(382), ScaleControlSize(483));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    pnlTopBar = new TqzChromePanel(this);
    pnlTopBar->setObjectName(QStringLiteral("pnlTopBar"));
    pnlTopBar->SetLook(QColor(0xF2, 0xF2, 0xF2), QColor(0xF2, 0xF2, 0xF2), TqzChromePanel::frBottom);
    pnlTopBar->setFixedHeight(ScaleControlSize(36));
    auto* top = new QHBoxLayout(pnlTopBar);
    top->setContentsMargins(4, 3, 4, 3);
    edtSearch = new QLineEdit(pnlTopBar);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setPlaceholderText(QStringLiteral("Filter..."));
    top->addWidget(edtSearch);
    lay->addWidget(pnlTopBar);

    pnlClient = new TqzChromePanel(this);
    pnlClient->SetLook(Qt::white, Qt::white, 0);
    auto* mid = new QVBoxLayout(pnlClient);
    mid->setContentsMargins(0, 0, 0, 0);
    treeList = new TQzStringTree(pnlClient);
    treeList->setObjectName(QStringLiteral("treeList"));
    treeList->setFrameShape(QFrame::NoFrame);
    treeList->setRootIsDecorated(false);
    treeList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    treeList->SetEmptyListMessage(QStringLiteral("Loading..."));
    mid->addWidget(treeList);
    lay->addWidget(pnlClient, 1);

    pnlBottom = new TqzChromePanel(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->Frames = TqzChromePanel::frTop;
    pnlBottom->setFixedHeight(ScaleControlSize(45));
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(4, 4, 4, 4);
    bottom->addStretch(1);
    actConfirmSelect = new QAction(QStringLiteral("&Select"), this);
    actConfirmSelect->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    actCancel = new QAction(QStringLiteral("&Cancel"), this);
    actCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    btnOK = new QPushButton(pnlBottom);
    btnCancel = new QPushButton(pnlBottom);
    for (const auto& [button, action] : {std::pair{btnOK, actConfirmSelect}, std::pair{btnCancel, actCancel}}) {
        // Plain copies, because before C++20 a lambda cannot capture a structured binding.
        QPushButton* b = button;
        QAction* a = action;
        b->setText(a->text());
        b->setIcon(a->icon());
        // Keeps Enter from pressing a button by default once the form is a dialog; Enter in the
        // list is handled by FKeys.
        b->setAutoDefault(false);
        b->setMinimumWidth(ScaleControlSize(130));
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        // The button follows its action's enabled state, so code elsewhere, such as
        // UpdateActions(), only has to change the action. Text and icon are copied once and do not
        // follow.
        connect(a, &QAction::changed, b, QzCallbackGuard::Guard(QStringLiteral("BaseAppListViewFormU"), [b, a] {
                    b->setEnabled(a->isEnabled());
                }));
        bottom->addWidget(b);
    }
    lay->addWidget(pnlBottom);
    pnlBottom->hide();
    connect(actConfirmSelect, &QAction::triggered, this,
            QzCallbackGuard::Guard(QStringLiteral("BaseAppListViewFormU"), [this] {
                // Without a selected row the action does nothing and the form stays open.
                if (GetSelectedObject())
                    SetModalResult(mrOk);
            }));
    connect(actCancel, &QAction::triggered, this,
            QzCallbackGuard::Guard(QStringLiteral("BaseAppListViewFormU"), [this] { SetModalResult(mrCancel); }));
    pmTreeview = new QMenu(this);
}

void TfrmBaseAppListView::AfterConstruction()
{
    TfrmWorkspaceAware::AfterConstruction();
    // This runs after construction because a base constructor cannot reach a descendant's
    // overrides, and descendants supply the list and its content. The list must exist before
    // ReloadList() at the end.
    FDataList.reset(NewDataList());
    // every column; a list without header columns still shows its one column
    const QList<int> columns = treeList->Model()->HeaderColumnCount() == 0 ? QList<int>{0} : QList<int>{};
    FFilter = new TVirtualTreeFilterImplementer(treeList, edtSearch, columns, true, this, this);
    new TQzEditControlKeyboardEnhancer(edtSearch, this);
    FKeys = new TQzSearchListKeys(edtSearch, treeList, this);
    FKeys->OnSearchEscape = [this] {
        SetModalResult(mrCancel);
        return true;
    };
    FKeys->OnTreeEnter = [this] {
        const TQzPVirtualNodeList sel = treeList->SelectedNodes();
        ConfirmSelection(sel.isEmpty() ? nullptr : sel.first());
        return true;
    };

    TQzTreeModel* model = treeList->Model();
    // The model asks for texts when it needs them, so the rows store only the object pointer. A
    // row whose object lacks the interface shows an empty text.
    model->OnGetText = [this](PVirtualNode node, int column) {
        IVirtualTreeNodeDataObject* obj = RowObject(node);
        return obj ? obj->GetDisplayText(column) : QString();
    };
    model->OnGetHint = [this](PVirtualNode node, int column) {
        IVirtualTreeNodeDataObject* obj = RowObject(node);
        return obj ? obj->GetHintText(column) : QString();
    };
    model->OnGetIcon = [this](PVirtualNode node, int column) { return GetRowIcon(node, column); };

    IQzUiApplication& app = QzUiApp::Get();
    const IQzUiThemeProvider* theme = Theme();
    app.NormizeTreeViewAppearance(treeList, theme);
    const QString css = app.CssStylesForHtmlPainting(QzUiUtils::ScreenPixelsPerInch(), AppCtx(), theme, 1.0, 1.0);
    FPainter = std::make_unique<TQzHtmlVirtualTreePainter>(treeList, this, css);
    treeList->setHeaderHidden(true);
    treeList->SetDefaultNodeHeight(ScaleControlSize(GetDefaultRowHeight()));
    treeList->ChangeDelay = 150;
    treeList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (theme)
        treeList->EnableHotNodeBackgroundColor(QzColors::FromQColor(theme->GetTreeHotRowColor()));
    treeList->AutoInvalidateChangedHotNodes = true;

    // Select follows the selection (there is no idle update here)
    connect(treeList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            QzCallbackGuard::Guard(QStringLiteral("BaseAppListViewFormU"), [this] { UpdateActions(); }));
    // A model reset clears the selection without a selectionChanged signal, so the Select action
    // needs this second trigger.
    connect(treeList->Model(), &QAbstractItemModel::modelReset, this,
            QzCallbackGuard::Guard(QStringLiteral("BaseAppListViewFormU"), [this] { UpdateActions(); }));
    connect(treeList, &QAbstractItemView::doubleClicked, this,
            QzCallbackGuard::Guard(QStringLiteral("BaseAppListViewFormU"), [this](const QModelIndex& index) {
                if (index.isValid())
                    ConfirmSelection(treeList->NodeOf(index));
            }));
    connect(treeList, &QAbstractItemView::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("BaseAppListViewFormU"), [this](const QModelIndex& index) {
                if (FSingleClickSelectMode && index.isValid() && treeList->FLastMouseDownButton == Qt::LeftButton)
                    ConfirmSelection(treeList->NodeOf(index));
            }));
    // The hand cursor shows that one click on the row will choose it; off the rows the normal
    // cursor returns.
    connect(treeList, &TQzStringTree::HotNodeChanged, this,
            QzCallbackGuard::Guard(QStringLiteral("BaseAppListViewFormU"), [this](PVirtualNode, PVirtualNode hot) {
                if (FSingleClickSelectMode && hot)
                    treeList->viewport()->setCursor(Qt::PointingHandCursor);
                else
                    treeList->viewport()->unsetCursor();
            }));
    treeList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(treeList, &QWidget::customContextMenuRequested, this,
            QzCallbackGuard::Guard(QStringLiteral("BaseAppListViewFormU"), [this](const QPoint& p) {
                // The menu is created empty, so no popup appears until something adds entries to
                // it.
                if (!pmTreeview->isEmpty())
                    pmTreeview->popup(treeList->viewport()->mapToGlobal(p));
            }));

    // The scaling comes after the painter exists, so its styles are refreshed too, and before the
    // load, so that new rows start with the right default height.
    PerformUserCustomScale(9, UIScaleHelper().UserCustomScale(), UIScaleHelper().FScaledFontSizeInPoint);
    ReloadList(true);
}

const IQzUiThemeProvider* TfrmBaseAppListView::Theme() const
{
    if (const IQzUiThemeProvider* t = QzUiApp::Get().UiThemeProvider(AppCtx()))
        return t;
    // The fallback makes the result never null. It is static, so the pointer stays valid after the
    // call and is shared by all forms; callers must not delete it.
    static const TWinLightUiThemeProvider light;
    return &light;
}

void TfrmBaseAppListView::SetSingleClickSelectMode(bool value)
{
    FSingleClickSelectMode = value;
    // With single-click selection a click on a row already confirms, so the bar with the Select
    // and Cancel buttons is hidden.
    pnlBottom->setVisible(!value);
}

IVirtualTreeNodeDataObject* TfrmBaseAppListView::RowObject(PVirtualNode node) const
{
    // Gives null both for a missing node and for data that does not implement the interface; the
    // callers here treat the two alike.
    return node ? dynamic_cast<IVirtualTreeNodeDataObject*>(node->Data) : nullptr;
}

TObject* TfrmBaseAppListView::GetSelectedObject() const
{
    const TQzPVirtualNodeList sel = treeList->SelectedNodes();
    // The object itself is returned, not a copy, and of several selected rows only the first
    // counts.
    return sel.isEmpty() ? nullptr : sel.first()->Data;
}

QIcon TfrmBaseAppListView::GetRowIcon(PVirtualNode node, int column) const
{
    Q_UNUSED(node);
    Q_UNUSED(column);
    return QIcon();
}

void TfrmBaseAppListView::UpdateActions()
{
    actConfirmSelect->setEnabled(GetSelectedObject() != nullptr);
}

QString TfrmBaseAppListView::GetHtmlForCell(PVirtualNode node, int column, bool& handled, bool forMeasuring)
{
    Q_UNUSED(forMeasuring);
    IVirtualTreeNodeDataObject* obj = RowObject(node);
    if (!obj)
        return QString();
    // The trimmed search text is handed to the object along with the column, so its HTML can
    // depend on what is being searched.
    const QString html = obj->GetHtmlDisplayText(QzChooserText::TrimSearch(edtSearch->text()), column);
    // Empty HTML sets `handled` to false. For a row without an object the method has already
    // returned, and `handled` keeps the value the caller gave it.
    handled = !html.isEmpty();
    return html;
}

QString TfrmBaseAppListView::GetFilterText(TQzStringTree* tree, PVirtualNode node, int column)
{
    Q_UNUSED(tree);
    IVirtualTreeNodeDataObject* obj = RowObject(node);
    return obj ? obj->GetFilterText(column) : QString();
}

void TfrmBaseAppListView::ConfirmSelection(PVirtualNode node)
{
    Q_UNUSED(node);
    // The node is not needed here: after the form closes, the caller can read the choice through
    // GetSelectedObject().
    SetModalResult(mrOk);
}

void TfrmBaseAppListView::ReloadList(bool aGenerateEvent)
{
    Q_UNUSED(aGenerateEvent);
    treeList->BeginUpdate();
    // The rows go before LoadDataList() runs, because it may clear or rebuild the list they point
    // into.
    treeList->Model()->Clear();
    LoadDataList();
    // The rows are added at the top level in list order, so any sorting has to be done by
    // LoadDataList().
    for (int i = 0; FDataList && i < FDataList->Count(); ++i)
        treeList->Model()->AddChild(nullptr, FDataList->Items(i));
    treeList->EndUpdate();
    // Fresh rows come in unfiltered. If the box still holds a search text, the filter must run
    // again; a text of blanks only counts as none.
    if (!QzChooserText::TrimSearch(edtSearch->text()).isEmpty())
        FFilter->ForcePerformFilter();
    UpdateActions();
}

void TfrmBaseAppListView::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    TfrmWorkspaceAware::PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    treeList->BeginUpdate();
    // The painter does not exist until AfterConstruction() has made it, and this method must also
    // work before that.
    if (FPainter)
        FPainter->UpdateCssStyles(
            QzUiApp::Get().CssStylesForHtmlPainting(QzUiUtils::ScreenPixelsPerInch(), AppCtx(), Theme(), 1.0, 1.0));
    QFont f = treeList->font();
    // Qt rejects point sizes of zero or less, so 1 is the floor.
    f.setPointSize(qMax(1, ScaleFontSize(aBaseFontSize)));
    treeList->setFont(f);
    const int h = ScaleControlSize(GetDefaultRowHeight());
    // The default height covers rows added later; the next call brings the existing rows to the
    // same height.
    treeList->SetDefaultNodeHeight(h);
    treeList->UpdateAllNodeHeights(h);
    treeList->EndUpdate();
}

void TfrmBaseAppListView::SetModalResult(int result)
{
    // The result is stored even when no loop is running, and ShowModal() reads it from here once
    // its loop has ended.
    FModalResult = result;
    if (FLoop)
        FLoop->quit();
}

int TfrmBaseAppListView::ShowModal()
{
    // Clears the result of an earlier run, so the same form can be shown again.
    FModalResult = mrNone;
    // Changing window flags hides a visible widget, and a change of modality has no effect on a
    // visible window, so both come before show().
    setWindowFlag(Qt::Dialog, true);
    setWindowModality(Qt::ApplicationModal);
    // Over the middle of the window it was asked from, as a dialog would be: not every window
    // manager places a plain window that became a dialog (and without one it lands in a corner).
    if (const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr; owner && owner->isVisible())
        move(owner->geometry().center() - rect().center());
    show();
    edtSearch->setFocus();
    QEventLoop loop;
    FLoop = &loop;
    // If something already set a result while the form was being shown, the loop must not start: a
    // quit() sent before exec() is lost, and the form would wait for another answer.
    if (FModalResult == mrNone)
        loop.exec(QEventLoop::DialogExec);
    // The loop is a local variable, so the pointer is cleared before it goes away; a later
    // SetModalResult() then only stores its value.
    FLoop = nullptr;
    hide();
    // A loop that ended without any result counts as cancelled, so the caller never gets mrNone.
    return FModalResult == mrNone ? mrCancel : FModalResult;
}

void TfrmBaseAppListView::closeEvent(QCloseEvent* e)
{
    // Closing the window by its frame would otherwise leave ShowModal() waiting. A result that is
    // already set is kept.
    if (FLoop && FModalResult == mrNone)
        SetModalResult(mrCancel);
    TfrmWorkspaceAware::closeEvent(e);
}

// --- TfrmDocTemplateList ---------------------------------------------------------------------

void TfrmDocTemplateList::AfterConstruction()
{
    setWindowTitle(QStringLiteral("New From Template"));
    resize(ScaleControlSize(384), ScaleControlSize(471));
    // Must come before the inherited call, which counts the header columns to choose what the
    // filter covers: with this one column it passes an empty list, meaning every column.
    treeList->Model()->SetColumns({QStringLiteral("Name")});
    TfrmBaseAppListView::AfterConstruction();
}

TQzObjectList* TfrmDocTemplateList::NewDataList() const
{
    return new TFileSysObjExList(false, nullptr);
}

void TfrmDocTemplateList::LoadDataList()
{
    TWorkSpaceContext* ctx = GetWorkspaceCtx();
    // Without a workspace the list is left as it is; the later early returns come after Clear()
    // and leave it empty.
    if (!ctx)
        return;
    // The cast is unchecked and relies on NewDataList() creating exactly this type, so the two
    // must change together.
    auto* list = static_cast<TFileSysObjExList*>(DataList());
    list->Clear();
    const auto root = ctx->RootFso();
    if (!root || !root->HasChildren())
        return;
    TFileSysObjEx* templates = static_cast<TFileSysObjExList*>(root->Children())->FindDocTemplatesFolder();
    if (!templates || !templates->HasChildren())
        return;
    TQzTreeNodeList* children = templates->Children();
    // Only the direct children of the templates folder are taken, folders included. They are the
    // project tree's own objects, not copies.
    for (int i = 0; i < children->Count(); ++i)
        list->Add(children->Items(i));
    list->SortByDisplayIndex(false);
}

QIcon TfrmDocTemplateList::GetRowIcon(PVirtualNode node, int column) const
{
    auto* fso = node ? dynamic_cast<TFileSysObj*>(node->Data) : nullptr;
    if (!fso || column != 0)
        return QIcon();
    TQzShellIconService& svc = TQzShellIconService::GetInst();
    // A folder gets its icon through an empty extension, a file through its full path.
    return svc.SmallIcon(fso->IsDirectory() ? svc.GetShellSmallIconIndexByExt(QString())
                                            : svc.GetShellSmallIconIndexFromPath(fso->FullPath()));
}
