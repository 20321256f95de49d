#pragma once

// The settings check in a tab of its own: a log of what was checked, and the buttons to check again,
// copy the result and close. A passed check is remembered (and lets the program start the office
// with itself); a failed one changes nothing that was stored.

#include "workspace/FileEditors.h"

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

namespace WordForms {
/// Makes the word layer's editors known to the tabs under the names the document-type services
/// give: the Word editor and the settings check.
void RegisterEditorForms();
} // namespace WordForms
