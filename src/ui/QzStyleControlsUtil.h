#pragma once

// Helpers over buttons, check boxes, edits, item lists and tab bars: set a state from code without
// running what the user's action would run, find tabs and pages, add list items in one call, and
// the rules of checking exactly one item and of which tab follows a closed one.
//
// In Qt a programmatic change never emits `clicked`, but it does emit `toggled` and the text
// signals; the setters here block the widget's signals for the change, so no handler runs.

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>

class QAbstractButton;
class QAbstractItemView;
class QComboBox;
class QLineEdit;
class QStackedWidget;
class QStandardItemModel;
class QTabBar;
class QWidget;
class IQzUiThemeProvider;

/// The two states of a switch.
enum class TscSwitchState : int { scswOff, scswOn };

class TQzStyleControlsUtil
{
public:
    /// Item roles of the list and combo items (beside the display text, check state and icon).
    enum : int {
        DetailRole = Qt::UserRole + 40,
        DataRole,
        HeaderRole,
        IndentRole,
        ImageIndexRole,
    };

    static int FindPageIndex(const QStackedWidget* aPageList, const QWidget* aPage);
    /// Down is the checked state of a checkable button, the pressed look otherwise. Nothing happens
    /// when the button is already in that state.
    static void SetDownWithoutCallingClick(QAbstractButton* aBtn, bool aDown);
    static void SetTextWithoutOnChange(QLineEdit* aEdit, const QString& aStr);
    static void SetCheckedWithoutFiringEvent(QAbstractButton* aCheckbox, bool aChecked);
    static TscSwitchState BoolToSwitchState(bool aValue)
    {
        return aValue ? TscSwitchState::scswOn : TscSwitchState::scswOff;
    }

    /// Appends an item with these values, in this order.
    static void AddGpComboxListBoxItem(QStandardItemModel* aListItems, const QString& aText,
                                       const QString& aDetailsText, bool aChecked, int aImageIndex,
                                       const QVariant& aCustomData, bool aEnabled, bool aIsItemGroupHeader,
                                       int aIndentLevel);
    /// One plain item per string; existing items stay.
    static void PopulateComboxItemsByStrings(QStandardItemModel* aListItems, const QStringList& aStrings);
    /// Checks the item at the index and unchecks every other. False when the index is out of
    /// range, when the item is disabled and `aMustBeEnabledItem`, or when no check state changed.
    static bool CheckOnlyOneItem(QStandardItemModel* aItems, int aItemIndex, bool aMustBeEnabledItem);
    static bool CheckOnlySelectedItem(QAbstractItemView* aListbox, bool aMustBeEnabledItem);
    /// Checks every item whose data is `aData` and unchecks the others; true when one was checked.
    static bool CheckOnlyOneItemByData(QStandardItemModel* aItems, const QVariant& aData);
    /// The data of the first checked item (and enabled, when asked); invalid when none.
    static QVariant GetFirstCheckedItemData(const QStandardItemModel* aItems, bool aMustBeEnabledItem);
    static QString GetSelectedItemCaption(const QAbstractItemView* aListbox);
    static QString GetSelectedItemCaption(const QComboBox* aCmbBox);

    /// The tab to show after closing one: -1 with one tab or none; the previous one when the last
    /// tab closes; otherwise the same index (the next tab moves into it).
    static int WhichTabToActivateIfClosingThis(int aTabCount, int aTabIdxToClose);
    static int WhichTabToActivateIfClosingThis(const QTabBar* aTabs, int aTabIdxToClose);
    /// The tab under a point of the tab bar; -1 when none.
    static int GetTabAt(const QTabBar* aTabs, int aClientX, int aClientY);
    static int GetTabAtMousePos(const QTabBar* aTabs);
    // A vertical tab bar is a QTabBar with a west or east shape: the same rules.
    static int WhichVertTabToActivateIfClosingThis(const QTabBar* aTabs, int aTabIdxToClose)
    {
        return WhichTabToActivateIfClosingThis(aTabs, aTabIdxToClose);
    }
    static int GetVertTabAt(const QTabBar* aTabs, int aClientX, int aClientY)
    {
        return GetTabAt(aTabs, aClientX, aClientY);
    }
    static int GetVertTabAtMousePos(const QTabBar* aTabs) { return GetTabAtMousePos(aTabs); }

    /// Gives the button the theme's pressed colour, or its normal colour, without changing its state.
    static void SimulateButtonDownState(QAbstractButton* aGpBtn, bool aIsDown, const IQzUiThemeProvider* aUiTheme);
};
