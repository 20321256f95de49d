#pragma once

// The website pages of the project settings: the website generation page (site name, logo,
// favicon, home page, analytics id, footer text, back link) and the page that hosts the theme
// chooser of publishing. Both are pushed as nested pages on a navigation parent.

#include "app/QzEventBus.h"
#include "views/ProjectSettingsEditor.h"

#include <functional>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class TEventThemeActivated;

class TfrmProjectSettingsWebsiteGen : public TfrmBaseProjectSettingsSubForm
{
    Q_OBJECT
public:
    /// The image files the logo and favicon choosers list.
    static constexpr const char* ImageExtensions = ".png;.jpg;.jpeg;.svg;.gif;.webp;.bgp;.bmp;.ico";

    TfrmProjectSettingsWebsiteGen(bool aAsNestedForm, QObject* AOwner, TAppContext* aAppCtx,
                                  std::shared_ptr<IMainTabs> aMainTabsFormIntf, TWorkSpaceContext* aWorkspaceCtx,
                                  QWidget* aParent);
    void AfterConstruction() override;
    void ShowProjectSettings() override;
    void ApplyUIToProjectData() override;
    TPublishType GetPublishType() const override { return TPublishType::ptWebsite; }

    /// The chooser's rule: a file is taken only from inside the site root.
    bool AcceptChosenFile(const QString& aFullPath) const;
    /// Drops the file chooser below one of the three path edits.
    void DropDownFileChooser(QLineEdit* aEdit);
    /// The theme link's text (the activated theme, or "No theme is selected").
    void RefreshThemeLink();
    /// Pushes the themes page on the navigation parent (nothing without one).
    void OpenThemesPage();

    QLineEdit* edtSiteName = nullptr;
    QLineEdit* edtSiteLogo = nullptr;
    QLineEdit* edtFavicon = nullptr;
    QLineEdit* edtHomePageFile = nullptr;
    QLineEdit* edtGAId = nullptr;
    QPlainTextEdit* memPageFooterCopyrightText = nullptr;
    QCheckBox* chkIncludeBacklink = nullptr;
    QWidget* pnlThemeRow = nullptr;
    QLabel* lblThemeName = nullptr;

private:
    /// A theme activated anywhere in the project: the theme link follows.
    void OnThemeActivated(TEventThemeActivated& aEvent);
    TQzSubscriptions FSubscriptions;
};

class TfrmProjectSettingsWebsiteThemes : public TfrmBaseProjectSettingsSubForm
{
    Q_OBJECT
public:
    TfrmProjectSettingsWebsiteThemes(bool aAsNestedForm, QObject* AOwner, TAppContext* aAppCtx,
                                     std::shared_ptr<IMainTabs> aMainTabsFormIntf, TWorkSpaceContext* aWorkspaceCtx,
                                     QWidget* aParent);
    void ShowProjectSettings() override;

    /// Makes publishing's theme manager form inside a page (installed by publishing's forms;
    /// unset, the page stays empty).
    using TThemeMgrFactory = std::function<QWidget*(TfrmProjectSettingsWebsiteThemes& aPage, QWidget* aParent)>;
    static TThemeMgrFactory& ThemeMgrFactory();
    /// What the theme manager shows when the page is shown (installed with the factory).
    using TThemeMgrShow = std::function<void(QWidget* aThemeMgr)>;
    static TThemeMgrShow& ThemeMgrShow();

    QWidget* ThemeMgr = nullptr;
};
