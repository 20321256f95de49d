#pragma once

// The outline's display options drop-down: what the metadata column shows, expand and collapse,
// and the header shown for a while to adjust the columns. It edits the project's stored outline
// options through the outline that opened it, which writes them when the drop-down closes.

#include "ui/BaseAppDropdown.h"

class QComboBox;
class QPushButton;
class TOutlineViewOptions;

/// What the options drop-down asks of the outline it belongs to.
class IOutlineViewOptionsParent
{
public:
    virtual ~IOutlineViewOptionsParent() = default;
    /// The project's stored outline options (null without project data).
    virtual TOutlineViewOptions* GetOutlineViewOptions() = 0;
    /// "SecondLineTextSource", "FullExpand", "FullCollapse", "ShowHeaderForAWhile"; anything else
    /// repaints.
    virtual void ExecuteOutlineViewCommand(const QString& aCommand) = 0;
    /// The drop-down closed; `aChanged` when an option changed.
    virtual void OutlineViewOptionsClosed(bool aChanged) = 0;
};

class TfrmBaseOutlineOptions : public TfrmBaseWorkspaceDropdown
{
    Q_OBJECT
public:
    /// The outline that owns it is its parent (the form-class registry's construction path).
    explicit TfrmBaseOutlineOptions(QObject* AOwner);
    TfrmBaseOutlineOptions(QObject* AOwner, TAppContext* aAppCtx, IOutlineViewOptionsParent* aParentOutlineView,
                           TWorkSpaceContext* aWorkspaceCtx, bool AFreeOnCloseUp);

    /// Combo row ↔ text source: 1 synopsis, 2 notes, 0 anything else.
    static int ComboIndexOf(TDocPropType aSource);
    static TDocPropType TextSourceOfComboIndex(int aIndex);

    bool FreeOnCloseUp() const { return FFreeOnCloseUp; }
    void SetFreeOnCloseUp(bool value) { FFreeOnCloseUp = value; }
    bool Changed() const { return FChanged; }
    IOutlineViewOptionsParent* ParentOutlineView() const { return FParent; }
    /// Shows the parent's current text source without counting it as a change.
    void LoadContent() override;

    QWidget* pnlClient = nullptr;
    QWidget* pnlMetadataTextSrc = nullptr;
    QLabel* lblMetadataTextSrc = nullptr;
    QComboBox* cmbMetadataTextSrc = nullptr;
    QWidget* pnlExpandNodes = nullptr;
    QPushButton* btnFullExpand = nullptr;
    QPushButton* btnFullCollapse = nullptr;
    QWidget* pnlButtons = nullptr;
    QPushButton* btnShowHeader = nullptr;

private:
    void build();
    void runAndClose(const QString& aCommand);
    IOutlineViewOptionsParent* FParent = nullptr;
    bool FChanged = false;
    bool FFreeOnCloseUp = false;
};
