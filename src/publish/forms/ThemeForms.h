#pragma once

// The website theme forms: the list of installed themes (one HTML row each, the project's active
// theme marked "Activated"), the details of one theme with its preview picture, the manager that
// puts the two side by side and activates the chosen theme, and the editor tab of the project's
// "Theme" folder. A selection travels as a copy of the theme's data in `TEventThemeSelected`, so a
// reload of the list never leaves the manager holding a row that is gone.

#include "app/QzEventBus.h"
#include "ui/FormBase.h"
#include "ui/QzHtmlVirtualTreePainter.h"
#include "workspace/FileEditors.h"

#include <QPixmap>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QPushButton;
class QTextBrowser;
class TEventThemeActivated;
class TEventThemeSelected;
class TGlobalWebsiteThemesMgr;
class TQzStringTree;
class TWebsiteThemeData;

namespace ThemeForms {
/// The list row's HTML: name (with the "Activated" badge for the active theme), author, description,
/// every text escaped.
QString ThemeRowHtml(const TWebsiteThemeData& aTheme, bool aSelected);
/// The list's style sheet at a font size in points.
QString ThemeListCss(int aFontSizePt);
/// The theme's preview picture when it is a file inside the theme's own folder (links resolved);
/// empty otherwise.
QString SafePreviewPath(const TGlobalWebsiteThemesMgr& aMgr, const QString& aThemeName);
} // namespace ThemeForms

/// The per-user themes manager of the application; null without one.
std::shared_ptr<TGlobalWebsiteThemesMgr> ThemesMgrOf(TAppContext* aAppCtx);

class TfrmThemeList : public TfrmWorkspaceAware, public IHtmlTreePainterSupport
{
    Q_OBJECT
public:
    TfrmThemeList(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                  TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmThemeList() override;
    void AfterConstruction() override;
    bool NeedsWorkspaceEventBus() const override { return true; }

    /// Lists the themes root's sub-folders (a missing root is reported and created).
    void ReloadThemeList(bool aSelectTopItem);
    /// Reloads and selects the activated theme.
    void ShowData();
    /// Selects the first activated row and announces it; false when none is activated.
    bool SelectActivatedTheme();
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize) override;
    QString GetHtmlForCell(PVirtualNode node, int column, bool& handled, bool forMeasuring) override;

    int RowCount() const { return int(FRows.size()); }
    std::shared_ptr<TWebsiteThemeData> RowTheme(int aIndex) const;
    /// The theme of the focused row, null for none.
    std::shared_ptr<TWebsiteThemeData> FocusedTheme() const;
    /// Posts `TEventThemeSelected` for a row.
    void AnnounceSelection(PVirtualNode aNode);
    void ActivateFocusedTheme(bool aConfirm);

    /// Where a selection goes when the workspace has no event bus (a form shown on its own).
    std::function<void(std::shared_ptr<TWebsiteThemeData>)> OnThemeSelectedDirect;

    TQzStringTree* treeList = nullptr;
    QAction* actActivateTheme = nullptr;
    QAction* actRefresh = nullptr;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void OnThemeActivated(TEventThemeActivated& aEvent);
    /// The height a row needs for its wrapped text at the list's width.
    int MeasureRow(PVirtualNode aNode);

    std::vector<std::shared_ptr<TWebsiteThemeData>> FRows;
    std::unique_ptr<TQzHtmlVirtualTreePainter> FPainter;
    TQzSubscriptions FSubscriptions;
};

class TfrmThemeDetails : public TfrmWorkspaceAware
{
    Q_OBJECT
public:
    TfrmThemeDetails(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                     TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmThemeDetails() override;
    void AfterConstruction() override;
    bool NeedsWorkspaceEventBus() const override { return true; }

    /// Shows a copy of the theme (nothing when it is the one shown, by name ignoring case; null
    /// clears). Answers whether it showed anew.
    bool HandleThemeSelection(const TWebsiteThemeData* aThemeData);
    void ShowTheme();
    /// Tells how to customise a theme, then shows its folder in the file manager.
    void ShowThemeFolder();
    const TWebsiteThemeData& Theme() const { return *FTheme; }

    QLabel* lblThemeName = nullptr;
    QLabel* lblThemePath = nullptr;
    QTextBrowser* pnlThemeDesc = nullptr;
    QLabel* lblAuthorValue = nullptr;
    QLabel* pnlPreviewImage = nullptr;
    QLabel* lblThemePreviewLabel = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void OnThemeActivated(TEventThemeActivated& aEvent);
    void ShowPreview();
    std::unique_ptr<TWebsiteThemeData> FTheme;
    QPixmap FPreview;
    QString FThemePath;
    TQzSubscriptions FSubscriptions;
};

class TfrmThemeMgr : public TfrmWorkspaceAware
{
    Q_OBJECT
public:
    TfrmThemeMgr(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                 TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmThemeMgr() override;
    void AfterConstruction() override;
    bool NeedsWorkspaceEventBus() const override { return true; }

    void ReloadData();
    void ShowThemeListsAndData();
    void OnThemeSelected(TEventThemeSelected& aEvent);
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize) override;
    /// A copy of the selected theme's data; null for none.
    std::shared_ptr<TWebsiteThemeData> CurrentTheme() const { return FCurrentTheme; }
    void SelectThisTheme(bool aConfirm);

    TfrmThemeList* frmList = nullptr;
    TfrmThemeDetails* frmDetails = nullptr;
    QLabel* lblThemeListTitle = nullptr;
    QLabel* lblThemeDetailsLabel = nullptr;
    QPushButton* btnSelectThisTheme = nullptr;
    QPushButton* btnGoBack = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    std::shared_ptr<TWebsiteThemeData> FCurrentTheme;
    TQzSubscriptions FSubscriptions;
};

class TfrmThemeTopLevelFolderEditor : public TfrmBaseFileEditor
{
    Q_OBJECT
public:
    TfrmThemeTopLevelFolderEditor(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                  TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmThemeTopLevelFolderEditor() override;
    static bool SupportsMetadata() { return false; }
    void AfterConstruction() override;

    /// Shows the project's activated theme.
    void ShowActivatedTheme();

    TfrmThemeDetails* frmDetails = nullptr;
    QPushButton* btnSelectTheme = nullptr;
    QPushButton* btnMoreSiteGenOptions = nullptr;

private:
    void OnThemeActivated(TEventThemeActivated& aEvent);
    QPointer<TfrmThemeMgr> FThemeMgr;
    TQzSubscriptions FSubscriptions;
};
