#pragma once

// The "Metadata to Excel" page: the project's metadata as a workbook in a chosen folder under a
// chosen name (always with the extension ".xlsx").

#include "publish/forms/LocalFilePublishForm.h"

class TfrmMetadataToExcelPublish : public TfrmLocalFilePublishForm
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
    /// Stores a chosen folder and name, the name's extension made ".xlsx"; nothing is stored when
    /// both equal the stored ones (ignoring case). True when it stored.
    bool ApplyChosenFile(const QString& aFolder, const QString& aFileName) override;
    /// The name with its extension replaced by (or given) ".xlsx".
    static QString ForceXlsxExtension(const QString& aFileName);
};
