#pragma once

// The "As Combined Document" page: the combined document's folder and file name (always a .docx),
// optionally one subfolder of the project to combine alone, and, once a run has made it, the
// document opened in a tab of its own. Its settings page is the project's combined-document option.

#include "publish/forms/LocalFilePublishForm.h"

class QLineEdit;
class QToolButton;

class TfrmSingleWordDocPublish : public TfrmLocalFilePublishForm
{
    Q_OBJECT
public:
    TfrmSingleWordDocPublish(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                             TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);

    TPublishType GetSupportedPublishType() const override { return TPublishType::ptCombinedWordDoc; }
    TFileServerProtocol GetSupportedFileServerProtocol() const override { return TFileServerProtocol::fspNone; }
    TPublishStages GetPublishActions() const override { return {TPublishStage::psCompile}; }
    /// The base's destination, then the subfolder edit (without storing it again).
    void ShowDestination(TPublishSettings& aSettings) override;
    /// The base's step, then both the folder and the file name set.
    bool ValidateSettings(TPublishSettings& aSettings, bool aShowMessage) override;
    /// The base's report, then the combined document opened after its compile stage ended well.
    void UpdateFromPublishProcess(const TSQLPublishProcess& aRecord, qint32 aState, TPublishStage aStage) override;
    bool HasSettingsSubForm() const override { return true; }
    QWidget* CreateSettingsSubForm(QWidget* aParent) override;
    /// Stores the chosen folder and name (a .docx) unless they are the stored ones.
    bool ApplyChosenFile(const QString& aFolder, const QString& aFileName) override;
    /// Drops the subfolder chooser below the edit (queued, so that the click ends first).
    void ChooseSubfolder();

    QWidget* pnlSrcSubFolder = nullptr;
    QLabel* lblSrcSubFolder = nullptr;
    QLineEdit* edtSubfolder = nullptr;
    QToolButton* btnChooseSubfolder = nullptr;
    QToolButton* btnClearnSubFolder = nullptr;
    QAction* actClearSubfolder = nullptr;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void SubfolderChanged(const QString& aText);
    void OpenCombinedDocument(const TSQLPublishProcess& aRecord, qint32 aState, TPublishStage aStage);
};
