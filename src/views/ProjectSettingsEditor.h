#pragma once

// The project settings tab ("<project>/.Virtual_ProjectSettings"): a pager of settings pages, each
// editing fields of the project's settings row and saving them into "project.metad" inside a
// transaction; the page base every project settings page derives from (the website pages and the
// publishing pages too); and the "General" page (notes, auto-save interval).

#include "views/GlobalSettingsTab.h"

#include "data/publish/PublishTypes.h"

#include <memory>
#include <optional>

class QPlainTextEdit;
class QSpinBox;
class TQzSQLRestServerDB;

class TfrmBaseProjectSettingsSubForm : public TfrmWorkspaceAware
{
    Q_OBJECT
public:
    TfrmBaseProjectSettingsSubForm(bool aAsNestedForm, QObject* AOwner, TAppContext* aAppCtx,
                                   std::shared_ptr<IMainTabs> aMainTabsFormIntf, TWorkSpaceContext* aWorkspaceCtx,
                                   QWidget* aParent);

    bool NeedsWorkspaceEventBus() const override { return true; }
    virtual bool GetIsDirty() const { return FIsDirty; }
    /// Copies the controls into the project's cached settings row.
    virtual void ApplyUIToProjectData() {}
    virtual bool ValidateInput(bool aShowMsg) { return true; }
    /// The row's fields a save writes, comma-separated; empty: every field.
    virtual QString GetFieldsToUpdate() const { return QString(); }
    virtual QString GetExtraQuery1() const { return QString(); }
    virtual QString GetExtraQuery2() const { return QString(); }
    virtual TPublishType GetPublishType() const { return TPublishType::ptUndefined; }
    /// Updates the settings row in the database; true on success.
    virtual bool WriteProjectData(TQzSQLRestServerDB& aDb);
    /// Validates, copies the controls into the row and writes it in a transaction; the page stays
    /// dirty when the write fails. Raises "Could not start project database transaction!".
    virtual bool SaveProjectSettings(bool aShowMsg);
    /// Loads the settings row into the controls (never marking the page dirty).
    virtual void ShowProjectSettings() {}

    bool IsDirty() const { return GetIsDirty(); }
    void SetDirty(bool dirty) { FIsDirty = dirty; }
    bool IsNested() const { return FAsNestedForm; }

    QScrollArea* pnlClient = nullptr;
    QWidget* pnlClientBody = nullptr;
    QWidget* pnlHeader = nullptr;
    QLabel* lblCaption = nullptr;
    QPushButton* btnSave = nullptr;
    QWidget* pnlTopToolbar = nullptr;
    QPushButton* btnGoBack = nullptr;

protected:
    /// Runs after a committed write (the General page re-arms the auto-save timer here).
    virtual void AfterProjectSettingsSaved() {}
    void showEvent(QShowEvent* e) override;
    bool FIsDirty = false;

private:
    bool FAsNestedForm;
};

class TfrmProjectSettingsGeneral : public TfrmBaseProjectSettingsSubForm
{
    Q_OBJECT
public:
    TfrmProjectSettingsGeneral(bool aAsNestedForm, QObject* AOwner, TAppContext* aAppCtx,
                               std::shared_ptr<IMainTabs> aMainTabsFormIntf, TWorkSpaceContext* aWorkspaceCtx,
                               QWidget* aParent);
    void ShowProjectSettings() override;
    void ApplyUIToProjectData() override;
    bool SaveProjectSettings(bool aShowMsg) override;

    QPlainTextEdit* memNotes = nullptr;
    QSpinBox* edtAutoSaveInterval = nullptr;

protected:
    void AfterProjectSettingsSaved() override;

private:
    /// The interval as the database holds it (known after a load or a committed write).
    std::optional<int> FStoredInterval;
    bool FIntervalEdited = false; // typed since the last load or save
};

class TfrmProjectSettingsEditor : public TfrmBaseVirtualFileEditor
{
    Q_OBJECT
public:
    TfrmProjectSettingsEditor(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                              TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmProjectSettingsEditor() override;
    static bool SupportsMetadata() { return false; }

    /// The tab's address for a project.
    static QString AddressOf(const QString& aProjectFolder);
    /// Opens (or activates) the project's settings tab in the window.
    static void OpenProjectSettings(IMainTabs& aMainTabs, const QString& aProjectFolder,
                                    TWorkSpaceContext* aWorkspaceCtx);

    QString GetCaptionForTabHeader(const QString& aFilePath, TAppContext* aAppCtx) const override;
    QString GetUrlForAddressBar() const override;
    bool OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen, bool aFocusEditor,
                  const QString& AExtraParam, TFileViewMode aFileOpenMode) override;
    bool CloseFile(bool aSave, bool aAllowDelayedClosing) override;
    bool IsSingleton() const override { return true; }

    /// Saves every created page (`aForceSave`) or the dirty ones, and shows one toast. False when a
    /// page failed; nothing is saved without a project.
    bool SaveSettingChanges(bool aForceSave);
    TfrmBaseProjectSettingsSubForm* PageForm(int index) const;
    int PageCount() const { return int(FItems.size()); }

    QListWidget* pagerMain = nullptr;
    QStackedWidget* pages = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnGoBack = nullptr;
    QLabel* lblProjectCaption = nullptr;
    QLabel* lblProjectName = nullptr;

protected:
    void FormCreate() override;

private:
    void pagerMainChangePage(int index);
    std::unique_ptr<TWorkSpaceContext> FOwnCtx;
    std::vector<TSubFormItem> FItems;
};
