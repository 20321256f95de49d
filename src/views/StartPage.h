#pragma once

// The start page: the tab the window shows when no project is open. The program's name and
// version, the New/Open/Import menu, the sub pages on the left (made the first time each is shown;
// today one, the recent projects) and the choice to reopen the last project at start-up instead.
// Every project request opens in the current tab, so the project replaces this page.

#include "workspace/FileEditors.h"

class QCheckBox;
class QListWidget;
class QMenu;
class QStackedWidget;
class QToolButton;
class TfrmProjectList;

/// The base of the start page's sub pages.
class TfrmBaseSubStartPage : public TfrmWorkspaceAware
{
    Q_OBJECT
public:
    using TfrmWorkspaceAware::TfrmWorkspaceAware;
};

class TfrmRecentProjectsSubStartPage : public TfrmBaseSubStartPage
{
    Q_OBJECT
public:
    TfrmRecentProjectsSubStartPage(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                   TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize) override;
    TfrmProjectList* ProjectList = nullptr;
};

class TfrmStartPageEditor : public TfrmBaseVirtualFileEditor
{
    Q_OBJECT
public:
    using TSubPageFactory = std::function<TfrmBaseSubStartPage*(TfrmStartPageEditor* owner, QWidget* parent)>;

    TfrmStartPageEditor(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                        TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);

    QString GetCaptionForTabHeader(const QString& aFilePath, TAppContext* aAppCtx) const override;
    QString GetUrlForAddressBar() const override;
    bool IsYourFile(const QString& aFilePath) const override;
    QString GetFilePathForManipulation() const override { return QString(); }
    int GetLeftPaneWidth() const override;
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize) override;
    bool FocusEditor() override;

    /// Adds a sub page whose form is made the first time its tab is shown.
    void AddSubPage(const QString& aCaption, TSubPageFactory aFactory);
    /// The form of a sub page; null until it was first shown.
    TfrmBaseSubStartPage* SubPage(int index) const;
    int SubPageCount() const;
    /// Shows a sub page, making its form first when needed.
    void ShowSubPage(int index);

    QLabel* lblName = nullptr;
    QLabel* lblVer = nullptr;
    QLabel* imgLogo = nullptr;
    QToolButton* btnOpenFromDisk = nullptr;
    QToolButton* btnProjectMainMenu = nullptr;
    /// The application's items (empty when the program made none).
    QMenu* pmMainMenu = nullptr;
    QCheckBox* chkAutoOpenLastPrj = nullptr;
    QListWidget* pcTabs = nullptr;
    QStackedWidget* pcPages = nullptr;
    QAction* actCreateNewProject = nullptr;
    QAction* actOpenDiskFolder = nullptr;
    QAction* actImportOldPlotvellumPrj = nullptr;
    QAction* actSplitAndImportMsWordDoc = nullptr;
    /// New Project, a separator, Open Project, the Word document's split, the Plotvellum import.
    QMenu* pmOpen = nullptr;
    /// Back in the workspace's navigation: hidden, and off on the start page.
    QWidget* pnlTop = nullptr;
    QToolButton* btnGoBack = nullptr;
    QAction* actBack = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildSubPages();
    void chkAutoOpenLastPrjClick();
    std::vector<TSubPageFactory> FFactories;
    bool FShown = false;
};
