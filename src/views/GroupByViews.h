#pragma once

// Five navigation views that list every document of the project grouped by one metadata property:
// status, label, tag, star or card background. The grouping itself (TGroupByBuilder) needs no
// display; the views show its groups as a two-level tree and rebuild it whenever the field they
// group by changes anywhere in the project.

#include "app/AppCommonTypes.h"
#include "app/QzEventBus.h"
#include "ui/QzHtmlVirtualTreePainter.h"
#include "views/NavViews.h"

#include <memory>
#include <vector>

class QLineEdit;
class QToolButton;
class TFileSysObjEx;
class TProjectDb;
class TEventFileMetadataModified;

/// One document of a group, kept by path (the tree's nodes may go at any time).
struct TGroupDoc
{
    QString Path;
    QString NameWithExt;
    bool IsDir = false;
};

/// One group: what its row shows and the documents under it.
struct TGroupByGroup
{
    int Index = 0;
    QString DisplayName;
    QString ImageList; ///< "Standard", "Status" or "Label"; empty for a card background
    int ImageIndex = -1;
    bool ExpandedByDefault = false;
    QString Key; ///< the card background's name
    std::vector<TGroupDoc> Docs;
};

class TGroupByBuilder
{
public:
    /// The groups of the kind over every node below `aRoot`, in their order; one walk of the tree.
    /// Without a database the status, label, tag and star kinds have no groups. `aNoTagsInProject`
    /// (may be null) is set when the tag kind found no tag at all.
    static std::vector<TGroupByGroup> Build(TNavViewType aKind, TProjectDb* aDb, TFileSysObjEx* aRoot,
                                            bool* aNoTagsInProject = nullptr);
    /// The metadata field a kind groups by ("StatusId", "LabelId", "TagIdList", "IsStarred",
    /// "CardBkImgName").
    static QString MetadataFieldName(TNavViewType aKind);
    /// Whether a change announced with `aFieldList` (one field or several, comma-separated) touches
    /// `aField` (ignoring case).
    static bool FieldListContains(const QString& aFieldList, const QString& aField);
    /// The card backgrounds, in order; the first is the default one (a card without a background).
    static const QStringList& CardBackgroundNames();
    /// The colour a card background is drawn in.
    static QColor CardBackgroundColor(const QString& aName);
};

class TfrmBaseGroupByView : public TfrmBaseNavView, public IHtmlTreePainterSupport
{
    Q_OBJECT
public:
    TfrmBaseGroupByView(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                        TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmBaseGroupByView() override;

    bool NeedsWorkspaceEventBus() const override { return true; }
    virtual TFileSelectorType GetDocSelectorType() const { return TFileSelectorType::dstUndefined; }
    QString GetMetadataFieldName() const { return TGroupByBuilder::MetadataFieldName(GetSupportedViewType()); }
    virtual double GetGroupRowHeightFactor() const { return 1.2; }
    virtual QString Caption() const = 0;

    /// Reads the groups again and shows them (expansion, selection and scroll position are lost).
    void RebuildGroups();
    void ReloadDataToUI(bool aGenerateEvent) override { RebuildGroups(); }
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize) override;
    QString GetHtmlForCell(PVirtualNode node, int column, bool& handled, bool forMeasuring) override;
    /// A group row's display name, empty for anything else.
    QString GetFilterString(PVirtualNode node, int column) const;

    const std::vector<TGroupByGroup>& Groups() const { return FGroups; }
    int RebuildCount() const { return FRebuildCount; }
    /// The group of a group row, the document of a document row; null otherwise.
    const TGroupByGroup* GroupOf(PVirtualNode node) const;
    const TGroupDoc* DocOf(PVirtualNode node) const;
    /// Selects the document row's document in the workspace, or (with the flag) opens it in a new
    /// project tab; false for anything but a document row.
    bool SelectDocumentRow(bool aInNewTab);
    /// Opens the document row's document in the window's tabs.
    void OpenDocumentRow(PVirtualNode node);
    void ToggleExpansion();

    QLabel* lblCaption = nullptr;
    QLineEdit* edtSearch = nullptr;
    QToolButton* btnToggleExpansion = nullptr;
    QToolButton* btnGoBack = nullptr;
    TQzStringTree* treeList = nullptr;
    QAction* actOpenInNewTab = nullptr;

protected:
    void FormCreate() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void OnFileMetadataModified(TEventFileMetadataModified& e);

private:
    std::vector<TGroupByGroup> FGroups;
    std::unique_ptr<TQzHtmlVirtualTreePainter> FPainter;
    TQzSubscriptions FSubscriptions;
    int FRebuildCount = 0;
    bool FExpandedAll = false;
};

class TfrmGroupByStatusView : public TfrmBaseGroupByView
{
    Q_OBJECT
public:
    using TfrmBaseGroupByView::TfrmBaseGroupByView;
    TNavViewType GetSupportedViewType() const override { return TNavViewType::nvtGroupByStatus; }
    TFileSelectorType GetDocSelectorType() const override { return TFileSelectorType::dstGroupByStatusView; }
    QString Caption() const override;
};

class TfrmGroupByLabelView : public TfrmBaseGroupByView
{
    Q_OBJECT
public:
    using TfrmBaseGroupByView::TfrmBaseGroupByView;
    TNavViewType GetSupportedViewType() const override { return TNavViewType::nvtGroupByLabel; }
    TFileSelectorType GetDocSelectorType() const override { return TFileSelectorType::dstGroupByLabelView; }
    QString Caption() const override;
};

class TfrmGroupByTagView : public TfrmBaseGroupByView
{
    Q_OBJECT
public:
    using TfrmBaseGroupByView::TfrmBaseGroupByView;
    TNavViewType GetSupportedViewType() const override { return TNavViewType::nvtGroupByTag; }
    TFileSelectorType GetDocSelectorType() const override { return TFileSelectorType::dstGroupByTagView; }
    QString Caption() const override;
};

class TfrmGroupByStarView : public TfrmBaseGroupByView
{
    Q_OBJECT
public:
    using TfrmBaseGroupByView::TfrmBaseGroupByView;
    TNavViewType GetSupportedViewType() const override { return TNavViewType::nvtGroupByStar; }
    TFileSelectorType GetDocSelectorType() const override { return TFileSelectorType::dstGroupByStarView; }
    QString Caption() const override;
};

class TfrmGroupByCardBackgroundView : public TfrmBaseGroupByView
{
    Q_OBJECT
public:
    using TfrmBaseGroupByView::TfrmBaseGroupByView;
    TNavViewType GetSupportedViewType() const override { return TNavViewType::nvtGroupByCardBackground; }
    TFileSelectorType GetDocSelectorType() const override { return TFileSelectorType::dstGroupByCardBackgroundView; }
    double GetGroupRowHeightFactor() const override { return 3; }
    QString Caption() const override;
};
