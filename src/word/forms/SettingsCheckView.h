#pragma once

// The settings check in a tab of its own: a log of what was checked, and the buttons to check again,
// copy the result and close. A passed check is remembered (and lets the program start the office
// with itself); a failed one changes nothing that was stored.

#include "workspace/FileEditors.h"
#include "workspace/DocTypeService.h"

#include <functional>

class QPushButton;
class QTextBrowser;

class TfrmBaseSettingsCheck : public TfrmBaseVirtualFileEditor
{
    Q_OBJECT
public:
    TfrmBaseSettingsCheck(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                          TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    static bool SupportsMetadata() { return false; }
    QString GetCaptionForTabHeader(const QString& aFilePath, TAppContext* aAppCtx) const override;

    void AddLogLine(const QString& aText, int aStyle);
    void ClearLog();
    QString LogHtml() const;
    /// Asks before checking again after a passed check; answers whether to go on.
    void PerformSettingsCheck();
    /// Replaces the Yes/No question (tests answer it).
    std::function<bool(const QString& question)> Confirm;

    QTextBrowser* pnlLogs = nullptr;
    QPushButton* btnCheck = nullptr;
    QPushButton* btnCopyLogs = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    virtual QString GetInitialSettingsCheckHtml() { return QString(); }
    virtual bool RunSettingsCheck() { return true; }
    void showEvent(QShowEvent* e) override;
    /// Reads the stored result and shows it (or the initial text); called once constructed.
    void LoadStoredResult();
    bool LastCheckOk() const;

private:
    void updateCopyButton();
    QStringList FLines;
    bool FShownOnce = false;
};

class TfrmMSWordAppSettingsCheck : public TfrmBaseSettingsCheck
{
    Q_OBJECT
public:
    TfrmMSWordAppSettingsCheck(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                               TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);

protected:
    QString GetInitialSettingsCheckHtml() override;
    bool RunSettingsCheck() override;
};

class TMSWordSettingsCheckViewVirtualDocTypeServiceImpl : public IDocTypeService
{
public:
    const TfrmBaseEditorClass* GetEditorFormClass(const QString&, const QString&, TFileViewMode) const override;
};

namespace WordForms {
/// Registers the word layer's editors: .docx in the shared office, and the settings check.
void RegisterDocTypeServices();
} // namespace WordForms
