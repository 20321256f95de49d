/*
 * Floats small buttons over the outline row under the mouse, to insert a document next to it or
 * move it up and down. A change of hot row starts a short timer, whose timeout calls ShowFor; that
 * remembers the row's path in FNodePath, matches the colours to the row and lays the buttons out.
 * Clicks look the node up again from that path instead of keeping a node pointer. Hide clears the
 * path, so a handler that hides first has to copy it beforehand.
 */
#include "views/outline/OutlineHoverButtons.h"

#include "data/QzDataHooks.h"
#include "foundation/QzAppHooks.h"
#include "app/AppLang.h"
#include "data/project/FileSysObjEx.h"
#include "foundation/QzCallbackGuard.h"
#include "ui/QzChromePanel.h"
#include "ui/QzUiApplication.h"
#include "workspace/AppHtmlDisplayUtils.h"
#include "views/outline/FolderTreeView.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

// Works in viewport coordinates and keeps both slots inside the viewport when the column runs past
// its edge. With a cell 200 wide starting at 0, a viewport of 180 and buttons of 20, x is min(160,
// 140) = 140: insert takes 140 to 159 and the move buttons start at 160.
TOutlineHoverButtonRects TOutlineHoverButtonRects::Place(const QRect& aCell, int aViewportWidth, int aButtonWidth,
                                                         bool aCanInsert)
{
    TOutlineHoverButtonRects r;
    // QRect::right() is left + width - 1, hence the + 1.
    const int x = qMin(aCell.right() + 1 - 2 * aButtonWidth, aViewportWidth - 2 * aButtonWidth);
    const QRect insert(x, aCell.top(), aButtonWidth, aCell.height());
    // Otherwise Insert keeps its default, and the move buttons stay in the second slot either way.
    if (aCanInsert)
        r.Insert = insert;
    // The move buttons share the next slot, which reaches a third of a row above and below it.
    const int grow = aCell.height() / 3;
    // A cell 21 high gives grow 7 and a slot 35 high, split into 17 for up and 18 for down; taking
    // the remainder for down leaves no gap.
    const QRect slot(x + aButtonWidth, aCell.top() - grow, aButtonWidth, aCell.height() + 2 * grow);
    r.MoveUp = QRect(slot.left(), slot.top(), slot.width(), slot.height() / 2);
    r.MoveDown = QRect(slot.left(), slot.top() + slot.height() / 2, slot.width(), slot.height() - slot.height() / 2);
    return r;
}

// Shifts only the lightness, with the delta on a scale of 240 while Qt uses 255: -20 becomes -21
// and -40 becomes -42 after integer division. The result is clamped, so very dark or light colours
// stop at the end of the range.
QColor ColorAdjustLuma(const QColor& aColor, int aDelta)
{
    QColor hsl = aColor.toHsl();
    const int l = qBound(0, hsl.lightness() + (aDelta * 255) / 240, 255);
    hsl.setHsl(hsl.hslHue(), hsl.hslSaturation(), l, hsl.alpha());
    return hsl.toRgb();
}

TOutlineHoverButtons::TOutlineHoverButtons(TfrmFolderTreeView* aView) : QObject(aView), FView(aView)
{
    // The buttons are children of the viewport, not of the tree, so the rectangles visualRect
    // returns can be used on them unchanged.
    QWidget* vp = FView->treeOutline->viewport();
    auto make = [&](const char* name, const QString& text, const QString& hint) {
        auto* b = new QToolButton(vp);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setAutoRaise(false);
        // A click must not take the keyboard focus away from the tree.
        b->setFocusPolicy(Qt::NoFocus);
        b->hide();
        b->installEventFilter(this);
        return b;
    };
    btnInsertNewNode = make("btnInsertNewNode", QStringLiteral("+"),
                            QzAppHooks::Tr("lngAddNewDocHotBtnHint",
                                           "Click to insert child node.\nRight click to insert sibling node below."));
    btnEditDoc = make("btnEditDoc", QStringLiteral("\u270E"), QzAppHooks::Tr("lngOpenInNewTab", "Open In New Tab"));
    // The caption is shared with menus, where & marks the shortcut letter; a tooltip would show it
    // literally.
    btnHotMoveUp = make("btnHotMoveUp", QStringLiteral("\u25B2"), QzAppHooks::Tr("lngMoveUp", "Move &Up").remove(u'&'));
    btnHotMoveDown =
        make("btnHotMoveDown", QStringLiteral("\u25BC"), QzAppHooks::Tr("lngMoveDown", "Move &Down").remove(u'&'));
    const IQzUiThemeProvider* theme = QzUiApp::Get().UiThemeProvider(FView->AppCtx());
    setColors(theme ? theme->GetTreeHotRowColor() : QColor(0xE5, 0xF3, 0xFF));

    timerShowHotButtons = new QTimer(this);
    timerShowHotButtons->setSingleShot(true);
    timerShowHotButtons->setInterval(10);
    QzCallbackGuard::Connect(timerShowHotButtons, &QTimer::timeout, this, QStringLiteral("OutlineHotButtons"), [this] {
        // The timer follows the mouse: without a row under it there is nothing to show.
        if (!FView->treeOutline->IsEditingCellOrAboutToEditCell() && FView->treeOutline->HotNode())
            ShowFor(QString());
        else if (!mouseOverAny())
            Hide();
    });
    QzCallbackGuard::Connect(btnInsertNewNode, &QToolButton::clicked, this, QStringLiteral("OutlineHotInsert"), [this] {
        // Copied before Hide, which empties FNodePath.
        const QString path = FNodePath;
        Hide();
        if (PVirtualNode n = FView->GetNodeByFullPath(path)) {
            FView->treeOutline->SetSelectedFocusedNode(n, false);
            FView->InsertChildFromTemplate(nullptr);
        }
    });
    QzCallbackGuard::Connect(btnEditDoc, &QToolButton::clicked, this, QStringLiteral("OutlineHotEdit"), [this] {
        const QString path = FNodePath;
        Hide();
        if (PVirtualNode n = FView->GetNodeByFullPath(path))
            FView->OpenNodeInEditor(true, n, true);
    });
    QzCallbackGuard::Connect(btnHotMoveUp, &QToolButton::clicked, this, QStringLiteral("OutlineHotUp"),
                             [this] { moveClicked(true); });
    QzCallbackGuard::Connect(btnHotMoveDown, &QToolButton::clicked, this, QStringLiteral("OutlineHotDown"),
                             [this] { moveClicked(false); });
    // The rows moved under the buttons: they follow the row under the mouse, and go when the mouse
    // is elsewhere (a scroll from the keyboard or a selection made by another view).
    QzCallbackGuard::Connect(FView->treeOutline->verticalScrollBar(), &QScrollBar::valueChanged, this,
                             QStringLiteral("OutlineHotScroll"), [this](int) {
                                 if (mouseOverAny())
                                     timerShowHotButtons->start();
                                 else
                                     Hide();
                             });
    // Leave events of the tree itself arrive in eventFilter only through this.
    FView->treeOutline->installEventFilter(this);
}

void TOutlineHoverButtons::setColors(const QColor& aColor)
{
    // ShowFor calls this each time it places the buttons, so an unchanged colour returns before
    // four style sheets are set again.
    if (aColor == FColor)
        return;
    FColor = aColor;
    const QString css =
        QStringLiteral("QToolButton { background: %1; border: 1px solid %1; padding: 0; }"
                       "QToolButton:hover { background: %2; border: 1px solid %3; }")
            .arg(aColor.name(), ColorAdjustLuma(aColor, -20).name(), ColorAdjustLuma(aColor, -40).name());
    for (QToolButton* b : {btnInsertNewNode, btnEditDoc, btnHotMoveUp, btnHotMoveDown})
        b->setStyleSheet(css);
}

// Rows of the Trash, the folder itself included, get no buttons, and no row does while a cell is
// being edited or about to be.
bool TOutlineHoverButtons::canShowFor(const QString& aPath) const
{
    TFileSysObjEx* f = FView->GetFileSysObjByNode(FView->GetNodeByFullPath(aPath));
    return f && !aPath.isEmpty() && !f->IsTrashFolder() && !f->IsUnderTrashBin()
        && !FView->treeOutline->IsEditingCellOrAboutToEditCell();
}

void TOutlineHoverButtons::HotNodeChanged()
{
    const QString path = FView->GetPathByNode(FView->treeOutline->HotNode());
    if (FView->treeOutline->HotNode() && canShowFor(path)) {
        // A running timer is not restarted, so sweeping the mouse across rows cannot keep
        // postponing the buttons.
        if (!timerShowHotButtons->isActive())
            timerShowHotButtons->start();
    } else if (!mouseOverAny()) {
        Hide();
    }
}

// Without a path it takes the hot row, then the selected one. A row that is not found or not
// allowed leaves the buttons and FNodePath as they were.
void TOutlineHoverButtons::ShowFor(const QString& aPath)
{
    QString path = aPath;
    if (path.isEmpty())
        path = FView->GetPathByNode(FView->treeOutline->HotNode());
    if (path.isEmpty())
        path = FView->GetSelectedFilePath();
    PVirtualNode n = FView->GetNodeByFullPath(path);
    if (!n || !canShowFor(path))
        return;
    FNodePath = path;
    TFileSysObjEx* f = FView->GetFileSysObjByNode(n);
    const IQzUiThemeProvider* theme = QzUiApp::Get().UiThemeProvider(FView->AppCtx());
    // The buttons take the background of the row they cover, which differs between a selected row
    // and a merely hot one.
    if (FView->treeOutline->IsSelected(n))
        setColors(theme ? theme->GetTreeSelectionColor() : FView->palette().highlight().color());
    else
        setColors(theme ? theme->GetTreeHotRowColor() : QColor(0xE5, 0xF3, 0xFF));
    const QRect cell = FView->treeOutline->visualRect(FView->treeOutline->IndexOf(n, OutlineColumns::colFileName));
    // Folders and documents of the main kind can take a child; for other files the insert
    // rectangle is empty and place hides that button.
    const bool canInsert = f->IsDirectory() || QzDataHooks::IsMainDocFileExt(f->FileExt());
    const TOutlineHoverButtonRects r = TOutlineHoverButtonRects::Place(
        cell, FView->treeOutline->viewport()->width(), FView->ScaleControlSize(DesignButtonWidth), canInsert);
    auto place = [](QToolButton* b, const QRect& rect) {
        if (rect.isEmpty()) {
            b->hide();
            return;
        }
        // Already in place: skipping the calls avoids needless repaints when the same row is shown
        // again.
        if (b->isVisible() && b->geometry() == rect)
            return;
        b->setGeometry(rect);
        b->show();
        b->raise();
    };
    place(btnInsertNewNode, r.Insert);
    place(btnHotMoveUp, r.MoveUp);
    place(btnHotMoveDown, r.MoveDown);
}

void TOutlineHoverButtons::Hide()
{
    // A pending timeout would otherwise bring the buttons back right after they were hidden.
    timerShowHotButtons->stop();
    for (QToolButton* b : {btnInsertNewNode, btnEditDoc, btnHotMoveUp, btnHotMoveDown})
        b->hide();
    FNodePath.clear();
}

// The hovered row becomes the selection first, since the move acts on the selected nodes. If its
// path no longer resolves, the existing selection is moved, and with none nothing happens.
void TOutlineHoverButtons::moveClicked(bool aIsUp)
{
    if (PVirtualNode n = FView->GetNodeByFullPath(FNodePath))
        FView->treeOutline->SetSelectedFocusedNode(n, false);
    if (FView->treeOutline->SelectedCount() == 0)
        return;
    FView->TryMoveUpSelectedNodes(aIsUp);
    // Asks for the selected path again because the row now sits elsewhere; the buttons must be
    // placed there before the pointer is set on one.
    ShowFor(FView->GetSelectedFilePath());
    // The pointer follows the button, so clicking on keeps moving the same row.
    QToolButton* b = aIsUp ? btnHotMoveUp : btnHotMoveDown;
    if (b->isVisible())
        QCursor::setPos(b->mapToGlobal(b->rect().center()));
}

// Tests the real cursor position instead of tracking enter and leave events. The whole tree widget
// counts, so this is true over its empty area too; hidden buttons do not count.
bool TOutlineHoverButtons::mouseOverAny() const
{
    const QPoint pos = QCursor::pos();
    for (QWidget* w : {static_cast<QWidget*>(FView->treeOutline), static_cast<QWidget*>(btnInsertNewNode),
                       static_cast<QWidget*>(btnHotMoveUp), static_cast<QWidget*>(btnHotMoveDown)})
        if (w->isVisible() && w->rect().contains(w->mapFromGlobal(pos)))
            return true;
    return false;
}

bool TOutlineHoverButtons::eventFilter(QObject* watched, QEvent* event)
{
    // Going from a move button back to the row also sends Leave, but the pointer is then still
    // over the tree and the buttons stay.
    if (event->type() == QEvent::Leave
        && (watched == FView->treeOutline || watched == btnHotMoveUp || watched == btnHotMoveDown) && !mouseOverAny())
        Hide();
    // QToolButton emits clicked for the left button only, so the right click that inserts a
    // sibling below is caught here on release and consumed.
    if (watched == btnInsertNewNode && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        const QString path = FNodePath;
        Hide();
        if (PVirtualNode n = FView->GetNodeByFullPath(path)) {
            FView->treeOutline->SetSelectedFocusedNode(n, false);
            FView->InsertSiblingBelowFromTemplate();
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}
