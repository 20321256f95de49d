#pragma once

// The corkboard's three small pickers: the list of card backgrounds with thumbnails (a modal
// dialog or a drop-down), the board colour drop-down, and the options drop-down that chooses
// whether cards show the synopsis or the notes. Each reports to the form that dropped it down
// through a one-operation client interface; a form without it leaves the picker silent.

#include "data/DocPropTypes.h"

#include <QDialog>
#include <QFrame>

class ICorkboardImageProvider;
class QButtonGroup;
class QColorDialog;
class QLabel;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class ICardBackgroundSelectionClient
{
public:
    virtual ~ICardBackgroundSelectionClient() = default;
    virtual void CardBackgroundSelected(const QString& aName, bool aForAllCards) = 0;
};

class ICorkboardBackColorDropDownListClient
{
public:
    virtual ~ICorkboardBackColorDropDownListClient() = default;
    virtual void BoardBackColorSelected(const QColor& aColor, bool aFlag) = 0;
};

class ICorkboardOptionsClient
{
public:
    virtual ~ICorkboardOptionsClient() = default;
    virtual void CardTextSourceChanged(TDocPropType aProp) = 0;
};

/// The client of a picker: the form (window) its anchor belongs to, when it implements the
/// interface; else the nearest parent that does.
template <class I>
I* FindPickerClient(QWidget* anchor)
{
    for (QWidget* w = anchor; w; w = w->parentWidget())
        if (auto* c = dynamic_cast<I*>(w))
            return c;
    return nullptr;
}

class TfrmEditCardBgList : public QDialog
{
    Q_OBJECT
public:
    TfrmEditCardBgList(QWidget* AOwner, ICorkboardImageProvider* AGraphicModule,
                       ICardBackgroundSelectionClient* AParentFormIntf);
    /// Drops the list down under the anchor (or at the screen point when there is none).
    void DropDownTheList(QWidget* aAnchorCtrl, int aScreenX, int aScreenY);
    QString GetSelectedCardBackgroundImageName() const;
    /// Chooses the row's background (closes the modal list with OK, or reports to the client).
    void ChooseBackground(bool aForAll);
    /// The hot row (mouse over it): it becomes the selected one, with "Set For All" in it.
    void SetHotRow(int aRow);
    bool IsModalList() const { return FModal; }
    void SetModalList(bool modal);

    QTreeWidget* treeList = nullptr;
    QPushButton* btnSetForBoard = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceSetForAllButton(QTreeWidgetItem* item);
    ICorkboardImageProvider* FImages;
    ICardBackgroundSelectionClient* FClient;
    bool FModal = false;
};

/// Shows the background list modally; true when it closed with OK, and the selected name then.
bool SelectCardBackgroundModal(QWidget* aOwnerForm, ICorkboardImageProvider* aImagesProvider, QString& aName);

class TfrmCorkboardBackColorDropDown : public QFrame
{
    Q_OBJECT
public:
    explicit TfrmCorkboardBackColorDropDown(QWidget* aParent);
    /// Shows the picker under the anchor with its colour; changes report live from then on.
    void DropDown(QWidget* aAnchor, const QColor& aColor);
    QColorDialog* HexaColorPicker = nullptr;

private:
    QWidget* FAnchor = nullptr;
    bool FConnected = false;
};

class TfrmCorkboardOptions : public QFrame
{
    Q_OBJECT
public:
    explicit TfrmCorkboardOptions(QWidget* aParent);
    /// Shows the options under the anchor with the project's current text source.
    void DropDown(QWidget* aAnchor, TDocPropType aCurrent);
    QLabel* lblCardTextSourceLabel = nullptr;
    QToolButton* btnSynopsis = nullptr;
    QToolButton* btnNotes = nullptr;

private:
    QWidget* FAnchor = nullptr;
};
