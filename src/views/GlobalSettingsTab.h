#pragma once

// The global settings tab (".Virtual_GlobalSettings"): the user-wide settings by category, one page
// per category, saved into the central database. One category: the connection's SOCKS5 proxy.

#include "workspace/FileEditors.h"

#include <QLineEdit>

#include <memory>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class TCentralDbMgr;
class TSQLGlobalSettings;

class TfrmBaseGlobalSettingsSubForm : public TfrmWorkspaceAware
{
    Q_OBJECT
public:
    TfrmBaseGlobalSettingsSubForm(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                  TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    /// Copies the record into the controls.
    virtual void DataToUI() {}
    /// Copies the controls into the record.
    virtual bool UIToData() { return false; }
    TSQLGlobalSettings* Settings() const { return FSettings.get(); }

    QScrollArea* pnlClient = nullptr;
    QWidget* pnlClientBody = nullptr;
    QWidget* pnlHeader = nullptr;
    QLabel* lblCaption = nullptr;

protected:
    void FormCreate() override;
    std::shared_ptr<TSQLGlobalSettings> FSettings;
};

class TfrmConnectionGlobalSettings : public TfrmBaseGlobalSettingsSubForm
{
    Q_OBJECT
public:
    TfrmConnectionGlobalSettings(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                 TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    void DataToUI() override;
    bool UIToData() override;

    QLineEdit* edtProxyServer = nullptr;
    QLineEdit* edtProxyPort = nullptr;
};

/// One page of a settings pager: the page form once made, and how to make it.
struct TSubFormItem
{
    QWidget* FFormObj = nullptr;
    std::function<QWidget*(QWidget* aParent)> FFormClass;
};

class TfrmGlobalSettingsTabClient : public TfrmWorkspaceAware
{
    Q_OBJECT
public:
    TfrmGlobalSettingsTabClient(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    /// Copies every page that was opened into the record and writes it; false when it could not be
    /// written (the central database failing to open raises).
    bool SaveChanges();
    void Clear() override {}
    /// The page form of an item (null until opened).
    QWidget* PageForm(int index) const;
    int PageCount() const { return int(FItems.size()); }
    void SetActivePage(int index);

    QListWidget* pagerMain = nullptr;
    QStackedWidget* pages = nullptr;

private:
    void pagerMainChangePage(int index);
    std::vector<TSubFormItem> FItems;
};

class TfrmGlobalSettingsTab : public TfrmBaseVirtualFileEditor
{
    Q_OBJECT
public:
    TfrmGlobalSettingsTab(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                          TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    static bool SupportsMetadata() { return false; }

    QString GetCaptionForTabHeader(const QString& aFilePath, TAppContext* aAppCtx) const override;
    QString GetUrlForAddressBar() const override { return QStringLiteral(".Virtual_GlobalSettings"); }
    bool OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen, bool aFocusEditor,
                  const QString& AExtraParam, TFileViewMode aFileOpenMode) override;
    bool CloseFile(bool aSave, bool aAllowDelayedClosing) override;
    std::vector<TMainToolbarButton> GetSupportedTabToolbarButtons() const override;

    /// Saves, telling the user when the settings could not be written. True when written.
    bool Save();

    QWidget* pnlTopBar = nullptr;
    QLabel* lblHeader = nullptr;
    QPushButton* btnSave = nullptr;
    TfrmGlobalSettingsTabClient* Client = nullptr;
};
