/*
 * Builds three pickers for the corkboard and places the drop-down ones on the screen through one
 * shared helper. The background list keeps the raw image name in each row, and its selection is
 * the state that hover, click and keyboard all set and that choosing reads back. A modal list
 * hands the result to its caller through the selection left behind, while a dropped list hides
 * itself and calls its client. The colour and options drop-downs remember the anchor they were
 * last dropped from and search upwards from it for a client at the moment something changes.
 */
#include "views/corkboard/CardBgPickers.h"

#include "foundation/QzAppHooks.h"
#include "views/corkboard/CorkboardGraphics.h"

#include "app/AppLang.h"
#include "foundation/QzCallbackGuard.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const char* kWhere = "CardBgPickers";

/// Places a popup under the anchor, kept on the anchor's screen.
void dropUnder(QWidget* popup, QWidget* anchor, int x, int y)
{
    // Without an anchor the given x and y are taken as global screen coordinates. The popup's size
    // must be final by now, because the limits below are computed from it.
    QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QPoint(x, y);
    if (QScreen* s = anchor ? anchor->screen() : popup->screen()) {
        const QRect avail = s->availableGeometry();
        // On a screen spanning 0 to 1919, a 324 wide popup wanted at x 1800 is pulled back to 1919
        // - 324 = 1595. The inner max keeps the upper limit from dropping below the lower one when
        // the popup is larger than the screen, since std::clamp is undefined for such a range.
        at.setX(std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() - popup->width())));
        at.setY(std::clamp(at.y(), avail.top(), std::max(avail.top(), avail.bottom() - popup->height())));
    }
    popup->move(at);
    popup->show();
    popup->raise();
}
} // namespace

TfrmEditCardBgList::TfrmEditCardBgList(QWidget* AOwner, ICorkboardImageProvider* AGraphicModule,
                                       ICardBackgroundSelectionClient* AParentFormIntf)
    : QDialog(AOwner), FImages(AGraphicModule), FClient(AParentFormIntf)
{
    setWindowTitle(QzAppHooks::Tr("lngCardBackgroundImages", "Card Background Images"));
    resize(324, 518);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* lblTitle = new QLabel(QzAppHooks::Tr("lngSelectCardBackground", "Select Card Background"), this);
    lblTitle->setContentsMargins(10, 8, 10, 8);
    QFont f = lblTitle->font();
    f.setBold(true);
    lblTitle->setFont(f);
    outer->addWidget(lblTitle);
    treeList = new QTreeWidget(this);
    treeList->setHeaderHidden(true);
    treeList->setColumnCount(2);
    treeList->setIndentation(0);
    treeList->setRootIsDecorated(false);
    treeList->setSelectionBehavior(QAbstractItemView::SelectRows);
    // itemEntered is emitted for a plain hover only with mouse tracking on; without it no row
    // would become hot.
    treeList->setMouseTracking(true);
    treeList->viewport()->installEventFilter(this);
    const QSize thumb(TdmCorkboardGraphics::cThumbWidth, TdmCorkboardGraphics::cThumbHeight);
    treeList->setIconSize(thumb);
    treeList->setColumnWidth(0, thumb.width() + 20);
    treeList->setColumnWidth(1, 200);
    treeList->setStyleSheet(QStringLiteral("QTreeView::item:selected { background: #BBD9EE; color: black; }"));
    outer->addWidget(treeList, 1);
    // As a child of the viewport the button floats over the rows and shares the coordinates that
    // visualItemRect returns.
    btnSetForBoard = new QPushButton(QzAppHooks::Tr("lngSetForAll", "Set For All"), treeList->viewport());
    btnSetForBoard->setToolTip(QzAppHooks::Tr("lngSetForAllHint", "Set for all cards in current folder"));
    btnSetForBoard->resize(100, 28);
    btnSetForBoard->hide();
    // The click applies to whichever row is selected at that moment; hovering has already selected
    // the row under the button.
    connect(btnSetForBoard, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(kWhere, [this] { ChooseBackground(true); }));
    auto* status = new QHBoxLayout;
    status->setContentsMargins(8, 4, 8, 6);
    status->addStretch(1);
    btnCancel = new QPushButton(QzAppHooks::Tr("lngBtnCancel", "&Cancel"), this);
    btnCancel->hide();
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    status->addWidget(btnCancel);
    outer->addLayout(status);

    // Without an image provider the list stays empty.
    const int n = FImages ? FImages->GetCardBgCount() : 0;
    for (int i = 0; i < n; ++i) {
        const QString name = FImages->GetCardBgName(i);
        auto* item = new QTreeWidgetItem(treeList);
        // The untranslated name is the row's identity and is what callers and clients receive;
        // column 1 holds display text only.
        item->setData(0, Qt::UserRole, name);
        // There may be fewer thumbnails than names; a row past the last thumbnail is added without
        // an icon.
        if (i < FImages->GetCardBgThumbnails().size())
            item->setIcon(0, QIcon(QPixmap::fromImage(FImages->GetCardBgThumbnails().at(i))));
        // The name serves both as translation key and as fallback text.
        item->setText(1, QzAppHooks::Tr(name.toLatin1().constData(), name));
        item->setSizeHint(0, QSize(thumb.width() + 20, thumb.height() + 5));
    }
    // ChooseBackground reads the selection, so the clicked row has to be made current first. Rows
    // without a name are ignored.
    connect(treeList, &QTreeWidget::itemClicked, this, QzCallbackGuard::Guard(kWhere, [this](QTreeWidgetItem* item) {
                if (item && !item->data(0, Qt::UserRole).toString().isEmpty()) {
                    treeList->setCurrentItem(item);
                    ChooseBackground(false);
                }
            }));
    connect(treeList, &QTreeWidget::itemEntered, this, QzCallbackGuard::Guard(kWhere, [this](QTreeWidgetItem* item) {
                SetHotRow(treeList->indexOfTopLevelItem(item));
            }));
}

// Choosing in a modal list ignores the "for all" wish, so its button is hidden there and Cancel is
// offered instead.
void TfrmEditCardBgList::SetModalList(bool modal)
{
    FModal = modal;
    btnCancel->setVisible(modal);
    if (modal)
        btnSetForBoard->hide();
}

QString TfrmEditCardBgList::GetSelectedCardBackgroundImageName() const
{
    const auto sel = treeList->selectedItems();
    return sel.isEmpty() ? QString() : sel.first()->data(0, Qt::UserRole).toString();
}

void TfrmEditCardBgList::SetHotRow(int aRow)
{
    // A row outside the list, such as the -1 for an item not found, gives null here and leaves the
    // present selection alone.
    QTreeWidgetItem* item = treeList->topLevelItem(aRow);
    if (!item)
        return;
    if (treeList->currentItem() != item)
        treeList->setCurrentItem(item);
    if (!FModal)
        PlaceSetForAllButton(item);
}

void TfrmEditCardBgList::PlaceSetForAllButton(QTreeWidgetItem* item)
{
    const QRect name = treeList->visualItemRect(item);
    const int right = treeList->header()->sectionPosition(1) + treeList->header()->sectionSize(1);
    // The button ends 5 pixels before the right edge of column 1, or of the viewport if that is
    // nearer. With a viewport 320 wide and the column ending at 340, its left is 320 - 5 - 100 =
    // 215.
    btnSetForBoard->move(std::min(right, treeList->viewport()->width()) - 5 - btnSetForBoard->width(), name.top() + 5);
    btnSetForBoard->show();
    btnSetForBoard->raise();
}

// In modal mode this just ends the dialog, and the caller fetches the name from the selection
// afterwards. Otherwise the client is told, unless there is none or no row with a name is
// selected.
void TfrmEditCardBgList::ChooseBackground(bool aForAll)
{
    const QString name = GetSelectedCardBackgroundImageName();
    if (FModal) {
        accept();
        return;
    }
    // The popup is closed before the client runs, so whatever the client does happens without the
    // list on top.
    hide();
    if (FClient && !name.isEmpty())
        FClient->CardBackgroundSelected(name, aForAll);
}

void TfrmEditCardBgList::DropDownTheList(QWidget* aAnchorCtrl, int aScreenX, int aScreenY)
{
    SetModalList(false);
    btnSetForBoard->hide();
    // This replaces all window flags, and Qt hides a widget whose flags change, so it must come
    // before the showing in dropUnder.
    setWindowFlags(Qt::Popup);
    resize(324, 548);
    dropUnder(this, aAnchorCtrl, aScreenX, aScreenY);
    // Focus goes to the tree once it is visible, so that the arrow keys work straight away.
    treeList->setFocus();
}

// Escape counts only without modifiers. Enter picks the current row for a single card, never for
// all; with no current row it falls through to QDialog.
void TfrmEditCardBgList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        reject();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && treeList->currentItem()) {
        ChooseBackground(false);
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmEditCardBgList::eventFilter(QObject* watched, QEvent* event)
{
    // Key presses that reach the viewport are run through the same handler and stop here, so they
    // are not handled a second time.
    if (watched == treeList->viewport() && event->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool SelectCardBackgroundModal(QWidget* aOwnerForm, ICorkboardImageProvider* aImagesProvider, QString& aName)
{
    // No client is passed because the result travels back through aName.
    TfrmEditCardBgList dlg(aOwnerForm, aImagesProvider, nullptr);
    dlg.SetModalList(true);
    dlg.setWindowFlag(Qt::WindowStaysOnTopHint);
    // Starting on the first row lets Enter accept at once.
    if (dlg.treeList->topLevelItemCount() > 0)
        dlg.treeList->setCurrentItem(dlg.treeList->topLevelItem(0));
    const bool ok = dlg.exec() == QDialog::Accepted;
    // The name is read while the dialog object still exists. It is assigned after a cancel as
    // well, and hovering moves the selection, so callers must test the return value before using
    // aName.
    aName = dlg.GetSelectedCardBackgroundImageName();
    return ok;
}

TfrmCorkboardBackColorDropDown::TfrmCorkboardBackColorDropDown(QWidget* aParent) : QFrame(aParent, Qt::Popup)
{
    setFrameShape(QFrame::StyledPanel);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(6, 6, 6, 6);
    auto* title = new QLabel(QzAppHooks::Tr("lngCorkboardBackground", "Corkboard Background"), this);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    lay->addWidget(title);
    HexaColorPicker = new QColorDialog(this);
    // A QColorDialog is normally a window of its own; plain widget flags let it sit in the layout.
    // The native dialog could not be embedded, hence DontUseNativeDialog below.
    HexaColorPicker->setWindowFlags(Qt::Widget);
    HexaColorPicker->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    lay->addWidget(HexaColorPicker);
}

void TfrmCorkboardBackColorDropDown::DropDown(QWidget* aAnchor, const QColor& aColor)
{
    FAnchor = aAnchor;
    {
        // On later drops the connection already exists, so blocking is what keeps the preset
        // colour from being reported as a choice.
        const QSignalBlocker block(HexaColorPicker);
        HexaColorPicker->setCurrentColor(aColor);
    }
    // Connected only now: the colour set above reports nothing.
    if (!FConnected) {
        // Connecting on each drop would report one change several times.
        FConnected = true;
        connect(HexaColorPicker, &QColorDialog::currentColorChanged, this,
                QzCallbackGuard::Guard(kWhere, [this](const QColor& c) {
                    // The anchor is looked up when the colour changes, so the single connection
                    // also serves a later drop from another anchor.
                    if (auto* client = FindPickerClient<ICorkboardBackColorDropDownListClient>(FAnchor))
                        client->BoardBackColorSelected(c, false);
                }));
    }
    // The size must be settled first, as dropUnder uses it to stay on the screen.
    adjustSize();
    dropUnder(this, aAnchor, 0, 0);
}

TfrmCorkboardOptions::TfrmCorkboardOptions(QWidget* aParent) : QFrame(aParent, Qt::Popup)
{
    setFrameShape(QFrame::StyledPanel);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(10, 8, 10, 10);
    auto* title = new QLabel(QzAppHooks::Tr("lngCorkboardOptions", "Corkboard Options"), this);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    lay->addWidget(title);
    lblCardTextSourceLabel =
        new QLabel(QzAppHooks::Tr("lngCardTextSourceLabel", "Text To Display On The Cards:"), this);
    lay->addWidget(lblCardTextSourceLabel);
    auto* row = new QHBoxLayout;
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    btnSynopsis = new QToolButton(this);
    btnSynopsis->setText(QzAppHooks::Tr("lngSynopsis", "Synopsis"));
    btnNotes = new QToolButton(this);
    btnNotes->setText(QzAppHooks::Tr("lngNotes", "Notes"));
    for (QToolButton* b : {btnSynopsis, btnNotes}) {
        b->setCheckable(true);
        b->setMinimumWidth(90);
        group->addButton(b);
        row->addWidget(b);
        // clicked comes from the user and not from setChecked, so the preset in DropDown reports
        // nothing. The exclusive group has updated both buttons by then, which makes testing
        // btnNotes enough.
        connect(b, &QToolButton::clicked, this, QzCallbackGuard::Guard(kWhere, [this] {
                    if (auto* client = FindPickerClient<ICorkboardOptionsClient>(FAnchor))
                        client->CardTextSourceChanged(btnNotes->isChecked() ? TDocPropType::dptNotes
                                                                            : TDocPropType::dptSynopsis);
                }));
    }
    row->addStretch(1);
    lay->addLayout(row);
}

// Any source other than dptNotes checks Synopsis, and the group unchecks the other button.
void TfrmCorkboardOptions::DropDown(QWidget* aAnchor, TDocPropType aCurrent)
{
    FAnchor = aAnchor;
    (aCurrent == TDocPropType::dptNotes ? btnNotes : btnSynopsis)->setChecked(true);
    adjustSize();
    dropUnder(this, aAnchor, 0, 0);
}
