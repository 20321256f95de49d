#pragma once

// The project tab's left-pane outline: one outline form in its one-column layout, rooted at the
// folder a request names (a document's folder for a document).

#include "workspace/LeftPaneViews.h"

class TfrmFolderTreeView;

class TfrmProjectOutlineLeftPaneView : public TfrmBaseLeftPaneView
{
    Q_OBJECT
public:
    TfrmProjectOutlineLeftPaneView(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                   TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);

    bool OpenProject(const QString& aPrjFolder, const QString& aFileToSelect, bool aForceReopen,
                     bool aGenerateSelectEvent) override;
    TLeftPaneView GetSupportedViewType() const override { return TLeftPaneView::lpvProjectOutline; }
    void CloseProject() override;
    bool FormCloseQuery() override;
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize) override;

    TfrmFolderTreeView* Outline() const { return FOutline; }

protected:
    void FormCreate() override;

private:
    TfrmFolderTreeView* FOutline = nullptr;
};
