/*
 * Shows a searchable list of tags, either as a drop-down for choosing one or inside a modal dialog
 * for renaming and deleting them. LoadRows takes the tags over from the caller's list into
 * FTagList, RefreshTreeview makes one tree node per tag, and FilterNow hides the nodes whose name
 * does not contain the search text. Each node holds a bare pointer to a tag in FTagList, so nodes
 * and list must change together. Choices, new names, ticks and deletions are reported through
 * handlers, and the last three are kept only if the handler returns true.
 */
#include "ui/QzTagsChooserFormU.h"

#include "foundation/QzAppHooks.h"
#include "ui/QzChromePanel.h"
#include "ui/QzHtmlUtils.h"
#include "ui/QzStringTree.h"
#include "ui/QzUiUtils.h"
#include "foundation/QzCallbackGuard.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSizeGrip>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>

namespace {
constexpr int kDesignDpi = 130;
// A QPointer turns null when the form is deleted by whatever route, so Inst() makes a new one
// afterwards and FreeInst() may be called twice.
QPointer<TfrmQzTagsChooser> gInst;

// Cuts off characters up to code 32 at both ends, control characters included. A non-breaking
// space (160) stays, unlike with QString::trimmed().
QString TrimLow(const QString& s)
{
    int b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

/// The name with every match of the search text painted red, escaped piece by piece so that
/// neither the name nor the search text can break the row's mark-up.
QString HighlightMatches(const QString& name, const QString& search)
{
    // indexOf finds an empty string at every position, so without this return the loop below would
    // never move on.
    if (search.isEmpty())
        return TQzHtmlUtils::EscapeHtmlTags(name);
    QString out;
    int from = 0;
    for (;;) {
        const int at = name.indexOf(search, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        out += TQzHtmlUtils::EscapeHtmlTags(name.mid(from, at - from));
        out += QStringLiteral("<span style=\"color: red\">") + TQzHtmlUtils::EscapeHtmlTags(name.mid(at, search.size()))
            + QStringLiteral("</span>");
        // Continues after the match, so matches do not overlap: searching "ana" in "banana" marks
        // the letters at 1 to 3 and leaves the final "na" plain.
        from = at + search.size();
    }
    return out + TQzHtmlUtils::EscapeHtmlTags(name.mid(from));
}
} // namespace

TfrmQzTagsChooser::TfrmQzTagsChooser(QWidget* AOwner, TFormMode aFormMode, bool aCheckboxEnabled)
    : TfrmQzBaseDropdown(AOwner), FFormMode(aFormMode)
{
    CheckboxEnabled = aCheckboxEnabled;
    // build() creates the tree that the next two steps use. SetOnTagDeleted with an empty handler
    // hides the Delete column until a real one is set.
    build();
    SetOnTagDeleted({});
    FPainter = std::make_unique<TQzHtmlVirtualTreePainter>(treeTags, this, QString());
}

TfrmQzTagsChooser::~TfrmQzTagsChooser()
{
    // The painter was given the tree and this form, so it goes first, while both are intact. The
    // search box is a child widget that outlives this destructor's body; cutting its connections
    // keeps its signals from reaching a half-destroyed form.
    FPainter.reset();
    if (edtSearch)
        edtSearch->disconnect(this);
}

void TfrmQzTagsChooser::build()
{
    setWindowTitle(QString());
    QFont f = font();
    f.setFamily(QStringLiteral("Segoe UI"));
    setFont(f);
    const float rate = QzUiUtils::ScreenFactor();
    resize(QzUiUtils::ScaleSizeByFactors(300, rate, 1), QzUiUtils::ScaleSizeByFactors(460, rate, 1));

    auto* lay = new QVBoxLayout(ClientArea());
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    pnlSearch = new TqzChromePanel(ClientArea());
    pnlSearch->SetLook(palette().button().color(), palette().button().color(), 0);
    auto* sl = new QHBoxLayout(pnlSearch);
    sl->setContentsMargins(8, 4, 8, 4);
    edtSearch = new QLineEdit(pnlSearch);
    edtSearch->setPlaceholderText(QStringLiteral("search..."));
    edtSearch->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    actClear = edtSearch->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton), QLineEdit::TrailingPosition);
    actClear->setToolTip(QStringLiteral("Clear input"));
    actClear->setVisible(false);
    connect(actClear, &QAction::triggered, edtSearch, &QLineEdit::clear);
    sl->addWidget(edtSearch);
    lay->addWidget(pnlSearch);

    btnCreateTag = new QPushButton(QStringLiteral("Create New"), ClientArea());
    QFont bf = btnCreateTag->font();
    bf.setBold(true);
    btnCreateTag->setFont(bf);
    btnCreateTag->setCursor(Qt::PointingHandCursor);
    btnCreateTag->setVisible(false);
    lay->addWidget(btnCreateTag);
    connect(btnCreateTag, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("QzTagsChooserFormU"), [this] { CreateNewFromSearch(); }));

    treeTags = new TQzStringTree(ClientArea());
    treeTags->Model()->SetColumns({QStringLiteral("Name"), QStringLiteral("Delete")});
    treeTags->HideTreeviewHeader();
    treeTags->header()->setStretchLastSection(false);
    treeTags->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    treeTags->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    treeTags->header()->resizeSection(1, 70);
    treeTags->setRootIsDecorated(false);
    treeTags->SetDefaultNodeHeight(28);
    treeTags->ChangeDelay = 20;
    treeTags->KeepHotNodeWhenLostFocus = false;
    treeTags->setSelectionBehavior(QAbstractItemView::SelectRows);
    treeTags->setEditTriggers(FFormMode == TFormMode::fmEditTags
                                  ? QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked
                                  : QAbstractItemView::NoEditTriggers);
    treeTags->setMouseTracking(true);
    treeTags->installEventFilter(this);
    lay->addWidget(treeTags, 1);

    TQzTreeModel* m = treeTags->Model();
    m->OnGetText = [this](PVirtualNode n, int c) { return GetCellText(n, c); };
    m->OnGetHint = [this](PVirtualNode n, int) {
        TStringTag* t = RowOf(n);
        return t ? t->FTagDetailedDescription : QString();
    };
    m->OnGetIcon = [this](PVirtualNode n, int c) {
        TStringTag* t = RowOf(n);
        if (!OnGetTagImageIndex || !t || c != 0)
            return QIcon();
        return OnGetTagImageIndex(this, t, c);
    };
    // OnTagEdited is tested when editing is about to start, so a caller may set it after the form
    // is built; without it names stay read-only.
    m->OnEditing = [this](PVirtualNode n, int c) {
        return FFormMode == TFormMode::fmEditTags && c == 0 && OnTagEdited && RowOf(n);
    };
    m->OnNewText = [this](PVirtualNode n, int c, const QString& t) { HandleNewText(n, c, t); };
    m->OnChecked = [this](PVirtualNode n) { HandleChecked(n); };
    treeTags->OnBeforeCellPaint = [this](TQzStringTree*, QPainter* p, PVirtualNode n, int, const QRect& r) {
        if (TStringTag* t = RowOf(n); t && t->FIsMenuCommand)
            p->fillRect(r, palette().button());
    };
    connect(treeTags, &QAbstractItemView::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("QzTagsChooserFormU"), [this](const QModelIndex& idx) {
                // A click on the checkbox arrives here as well; without this test, ticking a tag
                // would also choose it or open its editor.
                if (treeTags->LastMouseDownWasOnCheckbox())
                    return;
                HandleColumnClick(treeTags->NodeOf(idx), idx.column());
            }));
    connect(treeTags, &TQzStringTree::HotNodeChanged, this,
            QzCallbackGuard::Guard(QStringLiteral("QzTagsChooserFormU"), [this](PVirtualNode, PVirtualNode n) {
                treeTags->viewport()->setCursor(
                    n && treeTags->columnAt(treeTags->viewport()->mapFromGlobal(QCursor::pos()).x()) == 1
                        ? Qt::PointingHandCursor
                        : Qt::ArrowCursor);
            }));

    btnEdit = new QPushButton(QStringLiteral("&Manage"), StatusBar);
    btnEdit->setFlat(true);
    btnEdit->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    StatusBar->addWidget(btnEdit);
    connect(btnEdit, &QPushButton::clicked, this, QzCallbackGuard::Guard(QStringLiteral("QzTagsChooserFormU"), [this] {
                if (OnEditTagsButtonClicked)
                    OnEditTagsButtonClicked(btnEdit);
            }));

    connect(edtSearch, &QLineEdit::textChanged, this,
            QzCallbackGuard::Guard(QStringLiteral("QzTagsChooserFormU"), [this](const QString& text) {
                actClear->setVisible(!text.isEmpty());
                // The filter runs from the event loop, after the box has finished handling the
                // change, and reads the text as it is then. The form is the timer's context
                // object, so a pending call is dropped if the form is deleted first.
                QTimer::singleShot(
                    0, this, QzCallbackGuard::Guard(QStringLiteral("QzTagsChooserFormU"), [this] { FilterNow(); }));
            }));
    edtSearch->installEventFilter(this);
    setFocusProxy(edtSearch);
}

TfrmQzTagsChooser* TfrmQzTagsChooser::Inst()
{
    if (!gInst)
        gInst = new TfrmQzTagsChooser(nullptr, TFormMode::fmDropdownList, false);
    return gInst;
}

void TfrmQzTagsChooser::FreeInst()
{
    delete gInst.data();
}

// Gives null for a null node, so callers need to test only the result. The pointer must not be
// kept past a LoadRows() or a deletion.
TStringTag* TfrmQzTagsChooser::RowOf(PVirtualNode node) const
{
    return node ? static_cast<TStringTag*>(node->Data) : nullptr;
}

PVirtualNode TfrmQzTagsChooser::NodeOfRow(int index) const
{
    return treeTags->RootNode()->Child(index);
}

QString TfrmQzTagsChooser::TrimmedSearchText() const
{
    return TrimLow(edtSearch->text());
}

void TfrmQzTagsChooser::SetSearchPrompt(const QString& text)
{
    edtSearch->setPlaceholderText(text);
}

// Handlers have to be set through here, because the visibility of column 1 depends on the handler
// and the mode together: it shows only in edit mode with a handler present.
void TfrmQzTagsChooser::SetOnTagDeleted(TOnTagDeleted handler)
{
    FOnTagDeleted = std::move(handler);
    treeTags->ShowHideColumn(1, FOnTagDeleted && FFormMode == TFormMode::fmEditTags);
}

// Empties aTagList: its tags move to FTagList, and the caller no longer finds them in its own
// list. FTagList is cleared first, so aTagList must be a different list.
void TfrmQzTagsChooser::LoadRows(TStringTagList& aTagList)
{
    treeTags->BeginUpdate();
    FTagList.ClearAllTags();
    const bool owned = aTagList.OwnsObjects();
    // Ownership is off while the list is emptied, so Clear() forgets the tags instead of deleting
    // them. The old setting is then put back, and the caller can go on using the empty list as
    // before.
    aTagList.SetOwnsObjects(false);
    for (int i = 0; i < aTagList.Count(); ++i)
        FTagList.Add(aTagList.Items(i));
    aTagList.Clear();
    aTagList.SetOwnsObjects(owned);
    treeTags->EndUpdate();
    RefreshTreeview();
}

// Rebuilds all nodes in the order of FTagList, with ticks taken from FEnabled. It applies no
// filter itself; DropdownAt calls FilterNow() for that.
void TfrmQzTagsChooser::RefreshTreeview()
{
    treeTags->BeginUpdate();
    treeTags->RealClearAllTreeNodes();
    for (int i = 0; i < FTagList.Count(); ++i) {
        PVirtualNode n = treeTags->Model()->AddChild(treeTags->RootNode(), FTagList.Items(i));
        if (CheckboxEnabled) {
            n->HasCheckBox = true;
            n->CheckState = FTagList.Items(i)->FEnabled ? Qt::Checked : Qt::Unchecked;
        }
    }
    treeTags->EndUpdate();
    treeTags->viewport()->update();
}

void TfrmQzTagsChooser::DropdownAt(TStringTagList& aTagList, QWidget* aAnchorCtrl, int aScreenX, int aScreenY,
                                   bool aFocusSearchBox)
{
    if (FFormMode != TFormMode::fmDropdownList)
        return;
    btnEdit->setVisible(static_cast<bool>(OnEditTagsButtonClicked));
    // A drop-down closed without a choice (Esc, a click beside it) kept what was typed; the shared
    // form starts each drop-down with an empty search box, so the next name is not added to it.
    {
        // With the signals blocked, textChanged neither hides the clear icon nor starts the
        // filter, so both are done by hand below. FilterNow() has to come after LoadRows(), which
        // replaces the nodes it works on.
        const QSignalBlocker block(edtSearch);
        edtSearch->clear();
    }
    actClear->setVisible(false);
    LoadRows(aTagList);
    FilterNow();
    DropDown(aAnchorCtrl, false, QString(), QString(), nullptr, aScreenX, aScreenY);
    if (aFocusSearchBox)
        QTimer::singleShot(
            0, this, QzCallbackGuard::Guard(QStringLiteral("QzTagsChooserFormU"), [this] { TryFocusSearchBox(); }));
}

// Lends the form to a dialog for the length of the modal loop and returns that loop's result.
// LoadRows empties the caller's list, so edits reach the caller through the handlers.
int TfrmQzTagsChooser::ShowAsEditMode(QWidget* aParentForm, TStringTagList& aTagList, const QString& aDialogCaption)
{
    btnEdit->setVisible(false);
    LoadRows(aTagList);
    QDialog dlg(aParentForm);
    dlg.setWindowTitle(aDialogCaption);
    auto* lay = new QVBoxLayout(&dlg);
    lay->setContentsMargins(0, 0, 0, 0);
    const QSize sz = size();
    QWidget* oldParent = parentWidget();
    setParent(&dlg, Qt::Widget);
    lay->addWidget(this);
    show();
    dlg.resize(sz);
    FDialog = &dlg;
    const int result = QzUiUtils::ShowFormModal(&dlg, aParentForm, false);
    FDialog = nullptr;
    lay->removeWidget(this);
    hide();
    // The dialog is on the stack and deletes its children when it goes out of scope; taking the
    // form back before then keeps it alive.
    setParent(oldParent, Qt::Widget);
    return result;
}

void TfrmQzTagsChooser::TryFocusSearchBox()
{
    if (isVisible() && edtSearch->isEnabled())
        QzUiUtils::TrySetFocus(edtSearch);
}

int TfrmQzTagsChooser::GetCurrentMonitorDpi()
{
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? qRound(s->logicalDotsPerInch()) : 96;
}

float TfrmQzTagsChooser::GetCurrentMonitorDpiVsDesignTimeDpiRate()
{
    // At 96 dpi this gives 96 / 130, about 0.74; at 130 dpi it is 1.
    return float(GetCurrentMonitorDpi()) / float(kDesignDpi);
}

void TfrmQzTagsChooser::PerformUserCustomScale(int aBaseFontSize, int aBaseHtmlFontSizePt, float aUserScale)
{
    TfrmQzBaseDropdown::PerformUserCustomScale(aBaseFontSize, aBaseHtmlFontSizePt, aUserScale);
    const float rate = QzUiUtils::ScreenFactor();
    FHtmlFontSizePt = QzUiUtils::ScaleFontSizeByFactors(aBaseHtmlFontSizePt, rate, aUserScale, true);
    // Never below the application's own font: on a 96-dpi screen the scaled size comes out at a
    // hard-to-read 7 points.
    const int fontPt = qMax(QzUiUtils::ScaleFontSizeByFactors(aBaseFontSize, rate, aUserScale, true),
                            QApplication::font().pointSize());
    StatusBar->setFixedHeight(QzUiUtils::ScaleSizeByFactors(32, rate, aUserScale));
    treeTags->BeginUpdate();
    QFont tf = treeTags->font();
    tf.setPointSize(fontPt);
    treeTags->setFont(tf);
    const int rowH = QzUiUtils::ScaleSizeByFactors(25, rate, aUserScale);
    treeTags->SetDefaultNodeHeight(rowH);
    treeTags->UpdateAllNodeHeights(rowH);
    treeTags->EndUpdate();
    QFont bf = btnCreateTag->font();
    bf.setPointSize(fontPt);
    btnCreateTag->setFont(bf);
    btnCreateTag->setFixedHeight(QzUiUtils::ScaleSizeByFactors(40, rate, aUserScale));
    pnlSearch->setFixedHeight(QzUiUtils::ScaleSizeByFactors(40, rate, aUserScale));
}

QString TfrmQzTagsChooser::GetCellText(PVirtualNode Node, int Column) const
{
    TStringTag* t = RowOf(Node);
    if (!t)
        return QString();
    if (Column == 0)
        return t->FTagName;
    if (Column == 1)
        return Node == treeTags->HotNode() ? QStringLiteral(" ") : QString();
    return QString();
}

// aHandled is set only where markup is returned: in column 0 for a tag with a name, and in column
// 1 for the hot row. Otherwise it keeps the caller's value and the result is empty.
QString TfrmQzTagsChooser::GetHtmlForCell(PVirtualNode Node, int Column, bool& aHandled, bool aForMeasuring)
{
    Q_UNUSED(aForMeasuring);
    TStringTag* t = RowOf(Node);
    if (!t)
        return QString();
    const bool hot = Node == treeTags->HotNode();
    if (Column == 0 && !t->FTagName.isEmpty()) {
        QString s = HighlightMatches(t->FTagName, TrimmedSearchText());
        if (OnGetTagNameDisplayFontStyles && OnGetTagNameDisplayFontStyles(this, t))
            s = TQzHtmlUtils::WrapAsStrongTag(s);
        QString dyna;
        if (hot)
            dyna = treeTags->IsSelected(Node) ? QStringLiteral("text-decoration: underline;")
                                              : QStringLiteral("background-color: #d5ebff;");
        if (!t->FEnabled)
            dyna += QStringLiteral("text-decoration: line-through;");
        aHandled = true;
        // The name goes in last, in one pass with the style, so a "%1" or "%2" inside it is not
        // taken for a place marker.
        return QStringLiteral("<p style=\"font-size: %1pt; %2\">%3</p>").arg(FHtmlFontSizePt).arg(dyna, s);
    }
    if (Column == 1 && hot) {
        aHandled = true;
        return QStringLiteral("<p style=\"font-size:%1pt; color: blue; text-decoration: underline; \">%2</p>")
            .arg(FHtmlFontSizePt)
            .arg(TQzHtmlUtils::EscapeHtmlTags(
                QzAppHooks::TranslateText(QStringLiteral("lngDelete"), QStringLiteral("Delete"))));
    }
    return QString();
}

// With CreateNewButtonEnabled set and the tags "Work" and "Home", the search "wo" keeps Work and
// hides the Create New button, while "xyz" hides both rows and shows the button. An empty search
// shows every row and hides it.
void TfrmQzTagsChooser::FilterNow()
{
    const QString search = TrimmedSearchText();
    bool anyVisible = false;
    treeTags->BeginUpdate();
    for (int i = 0; i < treeTags->RootNode()->ChildCount(); ++i) {
        PVirtualNode n = treeTags->RootNode()->Child(i);
        TStringTag* t = RowOf(n);
        const bool vis = !t || search.isEmpty() || t->FTagName.contains(search, Qt::CaseInsensitive);
        treeTags->SetNodeVisible(n, vis);
        anyVisible = anyVisible || vis;
    }
    treeTags->EndUpdate();
    if (CreateNewButtonEnabled)
        btnCreateTag->setVisible(!anyVisible && !search.isEmpty());
    treeTags->viewport()->update();
}

// The handler is called before the form closes and before the box is cleared. Clearing a box that
// held text posts a FilterNow() through textChanged, which shows all rows again.
void TfrmQzTagsChooser::ChooseFocusedRow()
{
    PVirtualNode n = treeTags->FocusedNode();
    if (!n)
        n = treeTags->GetFocusedOrSelectedNode();
    TStringTag* t = RowOf(n);
    if (t) {
        if (OnTagSelected)
            OnTagSelected(this, t, QString());
        if (FFormMode == TFormMode::fmDropdownList)
            CloseUp(true);
    } else if (FFormMode == TFormMode::fmDropdownList) {
        CloseUp(false);
    }
    edtSearch->clear();
}

// Reports the new name with a null tag, which is how a handler tells it from the choice of an
// existing one. This needs a name that is not blank and no visible row. The name is read first,
// because the box is cleared at the end in either case.
void TfrmQzTagsChooser::CreateNewFromSearch()
{
    const QString name = TrimmedSearchText();
    bool anyVisible = false;
    for (int i = 0; i < treeTags->RootNode()->ChildCount(); ++i)
        anyVisible = anyVisible || treeTags->IsNodeVisible(treeTags->RootNode()->Child(i));
    if (!anyVisible && !name.isEmpty()) {
        if (OnTagSelected)
            OnTagSelected(this, nullptr, name);
        if (FFormMode == TFormMode::fmDropdownList)
            CloseUp(true);
    }
    edtSearch->clear();
}

void TfrmQzTagsChooser::HandleNewText(PVirtualNode Node, int Column, const QString& NewText)
{
    TStringTag* t = RowOf(Node);
    if (!t || Column != 0 || !OnTagEdited)
        return;
    if (TrimLow(NewText).isEmpty() || NewText == t->FTagName)
        return;
    // The handler gets this copy, and FTagName takes it over only on true, so a refusal leaves the
    // old name.
    QString edited = NewText;
    if (OnTagEdited(this, t->FTagId, edited))
        t->FTagName = edited;
}

void TfrmQzTagsChooser::HandleChecked(PVirtualNode Node)
{
    TStringTag* t = RowOf(Node);
    if (!t || !OnTagEnabled)
        return;
    const bool checked = Node->CheckState == Qt::Checked;
    // The node already shows the new tick. On a refusal it is set back from FEnabled, which still
    // holds the old state.
    if (OnTagEnabled(this, t->FTagId, checked))
        t->FEnabled = checked;
    else
        Node->CheckState = t->FEnabled ? Qt::Checked : Qt::Unchecked;
}

void TfrmQzTagsChooser::DeleteRowOfNode(PVirtualNode Node)
{
    TStringTag* t = RowOf(Node);
    if (!FOnTagDeleted || !t)
        return;
    treeTags->BeginUpdate();
    if (FOnTagDeleted(this, t)) {
        // The node goes before the tag because its Data points at the tag; the other way round,
        // the tree would still hold a pointer to a tag that had left the list.
        treeTags->Model()->DeleteNode(Node);
        FTagList.Remove(t);
    }
    treeTags->EndUpdate();
}

// In the drop-down only column 0 reacts, and it chooses the focused row, not `node`, so the click
// must already have moved the focus there.
void TfrmQzTagsChooser::HandleColumnClick(PVirtualNode node, int column)
{
    if (!node)
        return;
    if (FFormMode == TFormMode::fmDropdownList) {
        if (column == 0)
            ChooseFocusedRow();
        return;
    }
    TStringTag* t = RowOf(node);
    StatusBar->showMessage(t ? t->FTagDetailedDescription : QString());
    if (column == 0)
        treeTags->StartEditFocusedNode(0);
    else if (column == 1)
        DeleteRowOfNode(node);
}

// eventFilter posts this call so that it runs after the search box has handled the key. The form
// may have closed in between, hence the visibility test.
void TfrmQzTagsChooser::HandleSearchKey(int key, Qt::KeyboardModifiers mods)
{
    if (!isVisible())
        return;
    const bool none = mods == Qt::NoModifier;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (btnCreateTag->isVisible())
            CreateNewFromSearch();
        break;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        if (!none)
            break;
        if (btnCreateTag->isVisible()) {
            btnCreateTag->setFocus();
        } else {
            treeTags->setFocus();
            if (key == Qt::Key_Down) {
                if (treeTags->SelectedCount() == 0)
                    treeTags->SelectTopmostNode();
            } else {
                // The original key press went to the search box, so the tree is sent its own; one
                // press then both moves the focus and pages the list.
                QKeyEvent ev(QEvent::KeyPress, key, mods);
                QApplication::sendEvent(treeTags, &ev);
            }
        }
        break;
    case Qt::Key_Backspace:
        if (mods == Qt::ControlModifier)
            QTimer::singleShot(
                0, this, QzCallbackGuard::Guard(QStringLiteral("QzTagsChooserFormU"), [this] { edtSearch->clear(); }));
        break;
    case Qt::Key_Escape:
        if (none && treeTags->GetFirstVisibleChild(treeTags->RootNode()))
            treeTags->setFocus();
        break;
    default: break;
    }
}

bool TfrmQzTagsChooser::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (watched == edtSearch) {
            const int key = ke->key();
            // Keypad keys carry an extra modifier, which would make a plain Down from the keypad
            // fail the test for no modifiers.
            const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
            // Key and modifiers are copied because the event object is gone when the timer fires.
            // Returning false below lets the box process the key itself.
            QTimer::singleShot(0, this, QzCallbackGuard::Guard(QStringLiteral("QzTagsChooserFormU"), [this, key, mods] {
                                   HandleSearchKey(key, mods);
                               }));
            return false;
        }
        // While a cell is being edited, its keys skip these shortcuts, so Enter and Esc do not
        // choose a row or move the focus.
        if (watched == treeTags && !treeTags->IsEditingCellOrAboutToEditCell()) {
            const bool none = (ke->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
            if (none && (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)) {
                if (FFormMode == TFormMode::fmDropdownList)
                    ChooseFocusedRow();
                return true;
            }
            if (none && ke->key() == Qt::Key_Up) {
                const TQzPVirtualNodeList sel = treeTags->SelectedNodes();
                if (!sel.isEmpty() && sel.first() == treeTags->GetFirstVisibleChild(treeTags->RootNode())) {
                    TryFocusSearchBox();
                    return true;
                }
            }
            if (none && ke->key() == Qt::Key_Escape && FFormMode == TFormMode::fmEditTags) {
                TryFocusSearchBox();
                return true;
            }
        }
    }
    return TfrmQzBaseDropdown::eventFilter(watched, event);
}

void TfrmQzTagsChooser::keyPressEvent(QKeyEvent* e)
{
    // In the editor Esc only moves the focus (handled by the box and the list); the dialog closes
    // by its window's close button.
    if (e->key() == Qt::Key_Escape && FFormMode == TFormMode::fmEditTags) {
        // Accepting stops the key here; passed up to the parent, Esc would make QDialog reject and
        // close.
        e->accept();
        return;
    }
    TfrmQzBaseDropdown::keyPressEvent(e);
}
