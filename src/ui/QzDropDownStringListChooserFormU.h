#pragma once

// The drop-down chooser of a list of texts, each row optionally with an icon: filtered as the user
// types, the typed text marked red in every row, the row under the mouse tinted (or underlined when
// it is selected); the pick is written back into the control it dropped from. One per process.

#include "foundation/QzObjectList.h"
#include "ui/QzSearchableDropdownU.h"

#include <QIcon>
#include <QList>

/// One row.
class TTextDataObject : public TObject
{
public:
    qintptr FItemType = 0;
    int FImageIndex = -1;
    QString FCaption;
    QString FStringData;
    QString FHintText;
};

class TTextDataObjectList : public TQzObjectList
{
public:
    using TQzObjectList::TQzObjectList;
    TTextDataObject* GetItem(int index) const { return static_cast<TTextDataObject*>(Items(index)); }
    void SetItem(int index, TTextDataObject* obj) { SetItems(index, obj); }
};

class TfrmQzDropDownStringListChooserParms : public TBaseExtraParams
{
public:
    explicit TfrmQzDropDownStringListChooserParms(bool AOwnedByDropDownForm = true)
        : TBaseExtraParams(AOwnedByDropDownForm)
    {}
    /// Take the rows from FDataObjectList (they move into the chooser) instead of FStringList.
    bool FUseDataObjectList = false;
    /// The texts, one per line.
    QString FStringList;
    /// The rows' icons (by FImageIndex); may be empty.
    QList<QIcon> FImages;
    TTextDataObjectList FDataObjectList{true};
    /// The row to show selected (not owned); may be null.
    TTextDataObject* FSelectedDataObject = nullptr;
};

class TfrmQzDropDownStringListChooser : public TfrmQzSearchableDropdown
{
    Q_OBJECT
public:
    explicit TfrmQzDropDownStringListChooser(QWidget* Owner = nullptr);
    ~TfrmQzDropDownStringListChooser() override;

    static TfrmQzDropDownStringListChooser* Instance();
    static bool HasInstance();
    static void ReleaseInstance();

    QString GetSelectedText() const override;
    /// The row of the node that is focused and selected.
    QObject* GetSelectedData() const override { return nullptr; }
    TTextDataObject* GetSelectedRow() const;
    QString GetHtmlForCell(PVirtualNode node, int column, bool& handled, bool forMeasuring) override;
    void PerformUserCustomScale(int aBaseFontSizePt, int aBaseHtmlFontSizePixel, float aScale) override;
    const TTextDataObjectList& Rows() const { return FRows; }

protected:
    void LoadContent() override;
    int ToolbarDesignHeight() const override { return 30; }

private:
    TTextDataObject* RowOf(PVirtualNode node) const;
    TTextDataObjectList FRows{true};
    QList<QIcon> FImages;
};
