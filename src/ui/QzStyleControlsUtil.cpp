/*
 * Moves widgets and item models to a wanted state from code, and answers which item, page or tab
 * applies. Rows are built in AddGpComboxListBoxItem, and the check functions read back what it
 * stores: the check state, the enabled flag and the DataRole value. Overloads that take a view or
 * a tab bar reduce it to plain indexes and hand these to the overload holding the rule. A null
 * widget gives a do-nothing return, -1, false or an empty string, but the functions that add items
 * need a real model.
 */
#include "ui/QzStyleControlsUtil.h"

#include "ui/QzChromePanel.h"
#include "ui/QzUiUtils.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabBar>

int TQzStyleControlsUtil::FindPageIndex(const QStackedWidget* aPageList, const QWidget* aPage)
{
    // The cast drops const for indexOf, which does not change the page. A page outside the stack
    // gives -1, the same as a null argument.
    return aPageList && aPage ? aPageList->indexOf(const_cast<QWidget*>(aPage)) : -1;
}

void TQzStyleControlsUtil::SetDownWithoutCallingClick(QAbstractButton* aBtn, bool aDown)
{
    if (!aBtn)
        return;
    const bool current = aBtn->isCheckable() ? aBtn->isChecked() : aBtn->isDown();
    if (current == aDown)
        return;
    // Blocks `toggled` until the end of the scope, then restores the earlier blocking state, so a
    // caller that had already blocked the button keeps it blocked.
    const QSignalBlocker block(aBtn);
    if (aBtn->isCheckable())
        aBtn->setChecked(aDown);
    else
        aBtn->setDown(aDown);
}

void TQzStyleControlsUtil::SetTextWithoutOnChange(QLineEdit* aEdit, const QString& aStr)
{
    if (aEdit)
        QzUiUtils::SetTextWithoutOnChange(aEdit, aStr);
}

void TQzStyleControlsUtil::SetCheckedWithoutFiringEvent(QAbstractButton* aCheckbox, bool aChecked)
{
    if (!aCheckbox)
        return;
    const QSignalBlocker block(aCheckbox);
    aCheckbox->setChecked(aChecked);
}

void TQzStyleControlsUtil::AddGpComboxListBoxItem(QStandardItemModel* aListItems, const QString& aText,
                                                  const QString& aDetailsText, bool aChecked, int aImageIndex,
                                                  const QVariant& aCustomData, bool aEnabled, bool aIsItemGroupHeader,
                                                  int aIndentLevel)
{
    // The item is filled before it joins the model, so handlers of the row insertion see a
    // complete row and no change signal fires per value. From appendRow on, the model owns it.
    auto* item = new QStandardItem(aText);
    item->setData(aDetailsText, DetailRole);
    item->setCheckable(true);
    item->setCheckState(aChecked ? Qt::Checked : Qt::Unchecked);
    item->setData(aCustomData, DataRole);
    item->setEnabled(aEnabled);
    item->setData(aImageIndex, ImageIndexRole);
    item->setData(aIsItemGroupHeader, HeaderRole);
    item->setData(aIndentLevel, IndentRole);
    aListItems->appendRow(item);
}

void TQzStyleControlsUtil::PopulateComboxItemsByStrings(QStandardItemModel* aListItems, const QStringList& aStrings)
{
    // These rows carry an invalid QVariant as data and -1 as image index, so they can be told
    // apart by row or text but not through DataRole.
    for (const QString& s : aStrings)
        AddGpComboxListBoxItem(aListItems, s, QString(), false, -1, QVariant(), true, false, 0);
}

// With three rows and row 0 checked, index 2 writes rows 0 and 2 and returns true; the same call
// again writes nothing and returns false. Each row must hold an item in column 0, as appended rows
// do.
bool TQzStyleControlsUtil::CheckOnlyOneItem(QStandardItemModel* aItems, int aItemIndex, bool aMustBeEnabledItem)
{
    if (!aItems || aItemIndex < 0 || aItemIndex >= aItems->rowCount())
        return false;
    if (aMustBeEnabledItem && !aItems->item(aItemIndex)->isEnabled())
        return false;
    bool changed = false;
    for (int i = 0; i < aItems->rowCount(); ++i) {
        QStandardItem* item = aItems->item(i);
        const Qt::CheckState want = i == aItemIndex ? Qt::Checked : Qt::Unchecked;
        if (item->checkState() != want) {
            item->setCheckState(want);
            changed = true;
        }
    }
    return changed;
}

bool TQzStyleControlsUtil::CheckOnlySelectedItem(QAbstractItemView* aListbox, bool aMustBeEnabledItem)
{
    if (!aListbox)
        return false;
    // Works on the current row, not the selection. Without a current item the row is -1, and a
    // model of another type casts to null; CheckOnlyOneItem turns both away with false.
    return CheckOnlyOneItem(qobject_cast<QStandardItemModel*>(aListbox->model()), aListbox->currentIndex().row(),
                            aMustBeEnabledItem);
}

// The result tells whether a match exists, not whether a check state changed, unlike
// CheckOnlyOneItem. Without a match, the items all end up unchecked.
bool TQzStyleControlsUtil::CheckOnlyOneItemByData(QStandardItemModel* aItems, const QVariant& aData)
{
    bool any = false;
    for (int i = 0; aItems && i < aItems->rowCount(); ++i) {
        QStandardItem* item = aItems->item(i);
        const bool match = item->data(DataRole) == aData;
        item->setCheckState(match ? Qt::Checked : Qt::Unchecked);
        any = any || match;
    }
    return any;
}

QVariant TQzStyleControlsUtil::GetFirstCheckedItemData(const QStandardItemModel* aItems, bool aMustBeEnabledItem)
{
    for (int i = 0; aItems && i < aItems->rowCount(); ++i) {
        const QStandardItem* item = aItems->item(i);
        if (item->checkState() == Qt::Checked && (!aMustBeEnabledItem || item->isEnabled()))
            return item->data(DataRole);
    }
    // An invalid result can also come from a checked item that was added without data.
    return QVariant();
}

QString TQzStyleControlsUtil::GetSelectedItemCaption(const QAbstractItemView* aListbox)
{
    if (!aListbox || !aListbox->currentIndex().isValid())
        return QString();
    return aListbox->currentIndex().data(Qt::DisplayRole).toString();
}

QString TQzStyleControlsUtil::GetSelectedItemCaption(const QComboBox* aCmbBox)
{
    return aCmbBox && aCmbBox->currentIndex() >= 0 ? aCmbBox->itemText(aCmbBox->currentIndex()) : QString();
}

// The count is taken before the close, the result is an index after it. With 3 tabs, closing 2
// gives 1, and closing 0 gives 0, where the former tab 1 now sits. The final qMax turns a negative
// index into 0.
int TQzStyleControlsUtil::WhichTabToActivateIfClosingThis(int aTabCount, int aTabIdxToClose)
{
    if (aTabCount <= 1)
        return -1;
    const int next = aTabIdxToClose >= aTabCount - 1 ? aTabCount - 2 : aTabIdxToClose;
    return qMax(0, next);
}

int TQzStyleControlsUtil::WhichTabToActivateIfClosingThis(const QTabBar* aTabs, int aTabIdxToClose)
{
    return aTabs ? WhichTabToActivateIfClosingThis(aTabs->count(), aTabIdxToClose) : -1;
}

int TQzStyleControlsUtil::GetTabAt(const QTabBar* aTabs, int aClientX, int aClientY)
{
    return aTabs ? aTabs->tabAt(QPoint(aClientX, aClientY)) : -1;
}

int TQzStyleControlsUtil::GetTabAtMousePos(const QTabBar* aTabs)
{
    if (!aTabs)
        return -1;
    // tabAt expects coordinates of the tab bar, while the cursor position is in screen
    // coordinates.
    const QPoint p = aTabs->mapFromGlobal(QCursor::pos());
    return GetTabAt(aTabs, p.x(), p.y());
}

void TQzStyleControlsUtil::SimulateButtonDownState(QAbstractButton* aGpBtn, bool aIsDown,
                                                   const IQzUiThemeProvider* aUiTheme)
{
    if (!aGpBtn || !aUiTheme)
        return;
    const QColor color = aIsDown ? aUiTheme->GetButtonPressedColor() : aUiTheme->GetButtonNormalColor();
    QPalette pal = aGpBtn->palette();
    if (pal.color(QPalette::Button) == color)
        return;
    // The disabled group keeps its own colour, so a disabled button does not take on the pressed
    // or normal look.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
        pal.setColor(g, QPalette::Button, color);
    aGpBtn->setPalette(pal);
    // Makes Qt fill the button's background from the palette before the button paints itself.
    aGpBtn->setAutoFillBackground(true);
}
