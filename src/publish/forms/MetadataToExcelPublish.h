#pragma once

// The "Metadata to Excel" page: the project's metadata as a workbook in a chosen folder under a
// chosen name (always with the extension ".xlsx").

#include "publish/forms/BasePublishForm.h"

#include <functional>

class TfrmMetadataToExcelPublish : public TfrmBasePublishForm
{
    Q_OBJECT
public:
    TfrmMetadataToExcelPublish(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                               TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);

    TPublishType GetSupportedPublishType() const override { return TPublishType::ptMetadataToExcel; }
    TFileServerProtocol GetSupportedFileServerProtocol() const override { return TFileServerProtocol::fspNone; }
    TPublishStages GetPublishActions() const override { return {TPublishStage::psCompile}; }
    /// The base's step, then both the folder and the file name set.
    bool ValidateSettings(TPublishSettings& aSettings, bool aShowMessage) override;
    /// The link shows the workbook in the file manager; the edit button chooses folder and name.
    void EditDestination(const QString& aLink) override;
    /// Stores a chosen folder and name, the name's extension made ".xlsx"; nothing is stored when
    /// both equal the stored ones (ignoring case). True when it stored.
    bool ApplyChosenFile(const QString& aFolder, const QString& aFileName);
    /// The name with its extension replaced by (or given) ".xlsx".
    static QString ForceXlsxExtension(const QString& aFileName);

    /// How folder and name are chosen (tests replace it): true when the user chose.
    using TFileChooser = std::function<bool(QString& aFolder, QString& aFileName)>;
    void SetFileChooser(TFileChooser aChooser) { FChooseFile = std::move(aChooser); }

protected:
    QString DestinationLink(const TPublishSettings& aSettings) const override;

private:
    TFileChooser FChooseFile;
};
