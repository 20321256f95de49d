#pragma once

// Small modal pickers over a flat, searchable list of objects drawn as HTML rows: a search box, the
// list, and Select / Cancel (hidden in single-click mode, where one left click picks a row). The
// picked object is read with GetSelectedObject once the modal result is known. TfrmDocTemplateList
// ("New From Template") lists the documents of the project's templates folder.

#include "foundation/QzObjectList.h"
#include "ui/FormBase.h"
#include "ui/QzHtmlVirtualTreePainter.h"
#include "ui/VirtualTreeFilterImplementer.h"

#include <functional>
#include <memory>

class QAction;
class QEventLoop;
class QLineEdit;
class QMenu;
class QPushButton;
class IQzUiThemeProvider;
class IVirtualTreeNodeDataObject;
class TqzChromePanel;
class TQzSearchListKeys;

/// The picker's client; held for the caller, not called by the base.
class IListViewClient
{
public:
    virtual ~IListViewClient() = default;
};

namespace QzTreeLook {
/// The kit's style sheet: p, p.title, p.bigTitle, p.cardSynopsis, colour classes, tag chips, the
/// synopsis and notes columns; 13, 15 and 12 points scaled. A scale of 0 or below counts as 1.
QString DefaultCssStyles(int ppi, const IQzUiThemeProvider* theme, double appScale, double moduleScale);
void DefaultNormize(TQzStringTree* tree, const IQzUiThemeProvider* theme);
} // namespace QzTreeLook

class TfrmBaseAppListView : public TfrmWorkspaceAware,
                            public IHtmlTreePainterSupport,
                            public IVirtualTreeFilterStringProvider
{
    Q_OBJECT
public:
    explicit TfrmBaseAppListView(QObject* AOwner);
    TfrmBaseAppListView(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                        TWorkSpaceContext* aWorkspaceCtx, bool ASingleClickSelectMode,
                        std::shared_ptr<IListViewClient> AClient, QWidget* aParent);
    ~TfrmBaseAppListView() override;

    void AfterConstruction() override;

    QString GetHtmlForCell(PVirtualNode node, int column, bool& handled, bool forMeasuring) override;
    QString GetFilterText(TQzStringTree* tree, PVirtualNode node, int column) override;
    /// Ends the modal loop with OK.
    virtual void ConfirmSelection(PVirtualNode node);
    /// Rebuilds the rows from LoadDataList; refilters when the search box holds text.
    virtual void ReloadList(bool aGenerateEvent);
    void ReloadDataToUI(bool aGenerateEvent) override { ReloadList(aGenerateEvent); }
    virtual int GetDefaultRowHeight() const { return 26; }
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize) override;

    /// The object of the first selected row; null when none.
    TObject* GetSelectedObject() const;
    bool SingleClickSelectMode() const { return FSingleClickSelectMode; }
    void SetSingleClickSelectMode(bool value);
    std::shared_ptr<IListViewClient> Client() const { return FClient; }
    TQzObjectList* DataList() const { return FDataList.get(); }

    /// Shows the form modally; answers OK (1) or Cancel (2).
    int ShowModal();
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int result);

    TqzChromePanel* pnlTopBar = nullptr;
    QLineEdit* edtSearch = nullptr;
    TqzChromePanel* pnlClient = nullptr;
    TQzStringTree* treeList = nullptr;
    TqzChromePanel* pnlBottom = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QAction* actConfirmSelect = nullptr;
    QAction* actCancel = nullptr;
    QMenu* pmTreeview = nullptr;

protected:
    /// Fills the data list; empty in the base.
    virtual void LoadDataList() {}
    /// The data list (not owning its objects).
    virtual TQzObjectList* NewDataList() const { return new TQzObjectList(false); }
    /// The row's icon; none in the base.
    virtual QIcon GetRowIcon(PVirtualNode node, int column) const;
    IVirtualTreeNodeDataObject* RowObject(PVirtualNode node) const;
    const IQzUiThemeProvider* Theme() const;
    void closeEvent(QCloseEvent* e) override;

private:
    void build();
    void UpdateActions();

    std::unique_ptr<TQzObjectList> FDataList;
    std::unique_ptr<TQzHtmlVirtualTreePainter> FPainter;
    TVirtualTreeFilterImplementer* FFilter = nullptr;
    TQzSearchListKeys* FKeys = nullptr;
    std::shared_ptr<IListViewClient> FClient;
    bool FSingleClickSelectMode = false;
    int FModalResult = 0;
    QEventLoop* FLoop = nullptr;
};

class TfrmDocTemplateList : public TfrmBaseAppListView
{
    Q_OBJECT
public:
    using TfrmBaseAppListView::TfrmBaseAppListView;
    void AfterConstruction() override;

protected:
    void LoadDataList() override;
    TQzObjectList* NewDataList() const override;
    QIcon GetRowIcon(PVirtualNode node, int column) const override;
};
