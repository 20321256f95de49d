/*
 * Declares a popup frame that descendants fill through ClientArea() and LoadContent(), and a
 * variant that knows its workspace. The outcome of each closing reaches the outside through
 * closedUp().
 */
#pragma once

// Drop-down forms that are also application forms, with a title bar (the corkboard's colour and
// option drop-downs).

#include "ui/FormBase.h"

class QLabel;
class QStatusBar;
class QSizeGrip;
class TqzChromePanel;

class TfrmBaseAppDropdown : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmBaseAppDropdown(QObject* AOwner);
    TfrmBaseAppDropdown(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf);

    void AfterConstruction() override;
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize) override;
    // Called on each DropDown(), after the popup is shown, so an override must replace old content
    // rather than add to it.
    virtual void LoadContent() {}
    /// Below the control when either coordinate is -1, else at the point; `aExtraParams` is for
    /// descendants.
    virtual void DropDown(QWidget* ADropDownControl, int aScreenX, int aScreenY, const QString& aExtraParams,
                          bool aSetWidthAsControl);
    void CloseUp(bool accept);

    TqzChromePanel* pnlTitle = nullptr;
    QLabel* lblTitle = nullptr;
    QStatusBar* StatusBar = nullptr;
    QSizeGrip* LowerRightReSizeBox = nullptr;

signals:
    void closedUp(bool accepted);

protected:
    QWidget* ClientArea() const { return FClient; }
    void keyPressEvent(QKeyEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void build();
    QWidget* FClient = nullptr;
    // Clears itself if the control is destroyed while the popup is open, so hideEvent() never
    // meets a dangling pointer.
    QPointer<QWidget> FDropDownControl;
    // Meaningful only between CloseUp() and the hideEvent() it causes.
    bool FAccepting = false;
};

class TfrmBaseWorkspaceDropdown : public TfrmBaseAppDropdown
{
    Q_OBJECT
public:
    explicit TfrmBaseWorkspaceDropdown(QObject* AOwner) : TfrmBaseAppDropdown(AOwner) {}
    TfrmBaseWorkspaceDropdown(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                              TWorkSpaceContext* AWorkspaceCtx);
    virtual TWorkSpaceContext* GetWorkspaceCtx() const { return FWorkspaceCtx; }
    void SetWorkspaceCtx(TWorkSpaceContext* ctx) { FWorkspaceCtx = ctx; }
    std::shared_ptr<TSQLProjectData> GetProjectData() const;

private:
    // Not owned. It must outlive its use here or be replaced through SetWorkspaceCtx(); null makes
    // GetProjectData() return null.
    TWorkSpaceContext* FWorkspaceCtx = nullptr;
};
