#pragma once

// The one list-picking form behind the status, label, break-kind and tag choosers and the project
// menu: a searchable list of named rows that drops down below a control (pick by click or Enter,
// create a new row from the search text where allowed), or opens as a modal editor (rename in
// place, enable by check box, delete by a link column). The form knows nothing of what the rows
// are; everything specific comes through its handlers. It owns the rows it shows.

#include "foundation/QzTagTypesU.h"
#include "ui/QzBaseDropdownFormU.h"
#include "ui/QzHtmlVirtualTreePainter.h"

#include <QIcon>
#include <functional>
#include <memory>

class QAction;
class QDialog;
class QLineEdit;
class QPushButton;
class TqzChromePanel;
class TQzStringTree;

enum class TFormMode : int { fmDropdownList, fmEditTags };

class TfrmQzTagsChooser;

using TTagSelectNotify =
    std::function<bool(TfrmQzTagsChooser* aSender, TStringTag* aExistingTagObj, const QString& aNewTagName)>;
/// The icon of a row (a null icon: none).
using TOnGetTagImageIndex = std::function<QIcon(TfrmQzTagsChooser* aSender, TStringTag* aTagObj, int aColumn)>;
using TOnEditButtonClicked = std::function<void(QObject* aSender)>;
using TOnTagDeleted = std::function<bool(TfrmQzTagsChooser* aSender, TStringTag* aTagObj)>;
using TOnTagEdited = std::function<bool(TfrmQzTagsChooser* aSender, qint64 aTagId, QString& aEditedTagName)>;
using TOnTagEnabled = std::function<bool(TfrmQzTagsChooser* aSender, qint64 aTagId, bool aEnabled)>;
/// Whether the row's name is shown bold (the only style honoured).
using TOnGetTagNameDisplayFontStyles = std::function<bool(TfrmQzTagsChooser* aSender, TStringTag* aTagObj)>;

class TfrmQzTagsChooser : public TfrmQzBaseDropdown, public IHtmlTreePainterSupport
{
    Q_OBJECT
public:
    TfrmQzTagsChooser(QWidget* AOwner, TFormMode aFormMode, bool aCheckboxEnabled);
    ~TfrmQzTagsChooser() override;

    /// Takes the rows out of `aTagList` (which is left empty) and drops down below the anchor, or at
    /// the screen point when neither coordinate is -1. Does nothing in edit mode.
    void DropdownAt(TStringTagList& aTagList, QWidget* aAnchorCtrl, int aScreenX, int aScreenY, bool aFocusSearchBox);
    /// Takes the rows and shows the form as a modal editor over the parent; the dialog's result.
    int ShowAsEditMode(QWidget* aParentForm, TStringTagList& aTagList, const QString& aDialogCaption);
    /// Takes the rows without showing anything (the two showing calls start with this).
    void LoadRows(TStringTagList& aTagList);
    void RefreshTreeview();
    void TryFocusSearchBox();
    void PerformUserCustomScale(int aBaseFontSize, int aBaseHtmlFontSizePt, float aUserScale) override;
    void LoadContent() override {}
    static int GetCurrentMonitorDpi();
    static float GetCurrentMonitorDpiVsDesignTimeDpiRate();
    /// A shared drop-down instance without check boxes, created on first use.
    static TfrmQzTagsChooser* Inst();
    /// Frees the shared instance (before the application object goes).
    static void FreeInst();

    QString GetHtmlForCell(PVirtualNode Node, int Column, bool& aHandled, bool aForMeasuring) override;
    /// The text of a cell (measuring, searching, hints).
    QString GetCellText(PVirtualNode Node, int Column) const;

    TFormMode FormMode() const { return FFormMode; }
    const TStringTagList& TagList() const { return FTagList; }
    QString TrimmedSearchText() const;
    /// Runs the filter now (it normally runs one turn after a change of the search text).
    void FilterNow();
    /// Chooses the focused row (drop-down mode); clears the search box.
    void ChooseFocusedRow();
    /// Reports the search text as a new name when nothing matches; clears the search box.
    void CreateNewFromSearch();
    /// What the editor does on a rename, a check box change and a delete click of a row.
    void HandleNewText(PVirtualNode Node, int Column, const QString& NewText);
    void HandleChecked(PVirtualNode Node);
    void DeleteRowOfNode(PVirtualNode Node);
    void SetOnTagDeleted(TOnTagDeleted handler);
    void SetSearchPrompt(const QString& text);
    PVirtualNode NodeOfRow(int index) const;

    TTagSelectNotify OnTagSelected;
    TOnGetTagImageIndex OnGetTagImageIndex;
    bool CreateNewButtonEnabled = true;
    TOnEditButtonClicked OnEditTagsButtonClicked;
    TOnTagEdited OnTagEdited;
    TOnTagEnabled OnTagEnabled;
    bool CheckboxEnabled = false;
    TOnGetTagNameDisplayFontStyles OnGetTagNameDisplayFontStyles;

    TqzChromePanel* pnlSearch = nullptr;
    QLineEdit* edtSearch = nullptr;
    QAction* actClear = nullptr;
    QPushButton* btnCreateTag = nullptr;
    TQzStringTree* treeTags = nullptr;
    QPushButton* btnEdit = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void build();
    void HandleSearchKey(int key, Qt::KeyboardModifiers mods);
    void HandleColumnClick(PVirtualNode node, int column);
    TStringTag* RowOf(PVirtualNode node) const;

    TFormMode FFormMode;
    TStringTagList FTagList;
    TOnTagDeleted FOnTagDeleted;
    std::unique_ptr<TQzHtmlVirtualTreePainter> FPainter;
    int FHtmlFontSizePt = 13;
    QDialog* FDialog = nullptr;
};
