#pragma once

// The application-wide actions (about, check for updates, settings check, exit, online manual, submit
// system information, homepage, global settings) that the main menus of the start page and of the
// project tab show, and the About dialog.

#include "app/AppCommonTypes.h"

#include <QDialog>
#include <QObject>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class IMainTabs;
class TAppContext;

class TdmAppActions : public QObject
{
    Q_OBJECT
public:
    explicit TdmAppActions(QObject* parent = nullptr);
    ~TdmAppActions() override;

    /// The set the program made first and that still lives; null when there is none (tests that
    /// draw a menu without the application's items).
    static TdmAppActions* Instance();

    /// The context is handed over by the start-up; empty until then.
    void SetAppCtx(TAppContext* ctx) { FAppCtx = ctx; }
    TAppContext* AppCtx() const { return FAppCtx; }

    /// The top-level window activated last (null when none).
    IMainTabs* ActiveMainTabs() const;
    /// Enables and shows the settings check action when a settings check is registered.
    void UpdateActions();
    /// Adds the application's items to a main menu: check for updates, the "Help and Tools" submenu
    /// (submit system information, the settings check, online manual, homepage, about), then the
    /// global settings. The settings check is brought up to date each time the menu opens.
    void AddToMainMenu(QMenu* menu);
    /// `AddToMainMenu` with the set of `Instance`; nothing when there is none. True when it added.
    static bool AddAppItemsTo(QMenu* menu);

    /// The actions' work (the triggered signals call these).
    void CheckForUpdates();
    void OpenGlobalSettings();
    void ExitWorkspace();
    /// Asks first; raises EFakeExceptionGetSysInfo on Yes.
    void UploadSystemInfo();
    /// The fake error's message for the user name.
    static QString FakeErrorMessage(const QString& userName);
    /// Replaces the Yes/No question (tests).
    std::function<bool(const QString& text)> Confirm;
    /// Replaces how an address is opened (tests).
    std::function<void(const QString& url)> OpenUrl;

    QAction* actAbout = nullptr;
    QAction* actCheckForUpdates = nullptr;
    QAction* actChangeUIFontSize = nullptr;
    QAction* actCheckSettings = nullptr;
    QAction* actExitWorkspace = nullptr;
    QAction* actOnlineDocs = nullptr;
    QAction* actUploadSystemInfo = nullptr;
    QAction* actVisitHomepage = nullptr;
    /// Opens the global settings tab in the active window.
    QAction* actGlobalSettings = nullptr;

private:
    TAppContext* FAppCtx = nullptr;
};

class TfrmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAbout(TAppContext* aAppCtx, QWidget* parent = nullptr);

    QLabel* imgLogo = nullptr;
    QLabel* lblName = nullptr;
    QLabel* lblVer = nullptr;
    QLabel* lblSlogan = nullptr;
    QLabel* lblCopyright = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TAppContext* FAppCtx;
};

namespace AboutForm {
/// The copyright line with the year.
QString CopyrightText(int year);
void ShowAboutDialog(TAppContext* aAppCtx);
} // namespace AboutForm
