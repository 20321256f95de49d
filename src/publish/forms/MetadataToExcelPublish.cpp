/*
 * Turns the shared local-file page into one for an .xlsx workbook. The constructor supplies the
 * chooser that the base class runs for its edit button; the chosen pair comes back through
 * ApplyChosenFile, which fixes the extension, stores only a real change, then refreshes the
 * display and saves.
 */
#include "publish/forms/MetadataToExcelPublish.h"

#include "foundation/QzAppHooks.h"
#include "app/AppLang.h"
#include "app/AppUtils.h"
#include "publish/forms/PublishDialogs.h"

#include <QFileInfo>
#include <QLabel>

TfrmMetadataToExcelPublish::TfrmMetadataToExcelPublish(QObject* AOwner, TAppContext* aAppCtx,
                                                       std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                       TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmLocalFilePublishForm(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    lblDestination->setText(QStringLiteral("Target File:"));
    FChooseFile = [this](QString& folder, QString& name) {
        return PublishDialogs::ShowLocalOutputFileChooserDialog(folder, name, GetProjectFolder(), this,
                                                                QStringLiteral("Excel Files|*.xlsx"));
    };
}

bool TfrmMetadataToExcelPublish::ValidateSettings(TPublishSettings& aSettings, bool aShowMessage)
{
    // The base's result is not used; folder and name alone decide the answer.
    TfrmBasePublishForm::ValidateSettings(aSettings, aShowMessage);
    if (!aSettings.LocalTargetFolder().isEmpty() && !aSettings.LocalTargetFileName().isEmpty())
        return true;
    if (aShowMessage)
        TAppUtils::ShowToast(
            QzAppHooks::Tr("lngPlzSetLocalFolderAndFileName", "Please setup the local output folder and filename!"),
            TNotificationType::ntError, 5000);
    return false;
}

QString TfrmMetadataToExcelPublish::ForceXlsxExtension(const QString& aFileName)
{
    if (aFileName.isEmpty())
        return aFileName;
    const QFileInfo fi(aFileName);
    const QString suffix = fi.suffix();
    QString base = aFileName;
    // suffix() is what follows the last dot, and the 1 added is the dot itself: "a.b.xls" loses
    // four characters and ends as "a.b.xlsx".
    if (!suffix.isEmpty())
        base.chop(suffix.size() + 1);
    return base + QStringLiteral(".xlsx");
}

bool TfrmMetadataToExcelPublish::ApplyChosenFile(const QString& aFolder, const QString& aFileName)
{
    TPublishSettings* settings = GetPublishSettings();
    if (!settings)
        return false;
    const QString name = ForceXlsxExtension(aFileName);
    // Compared after the extension is forced: picking "Report.xls" in the same folder while
    // "report.xlsx" is stored is no change, so nothing is saved.
    if (aFolder.compare(settings->LocalTargetFolder(), Qt::CaseInsensitive) == 0
        && name.compare(settings->LocalTargetFileName(), Qt::CaseInsensitive) == 0)
        return false;
    settings->SetLocalTargetFolder(aFolder);
    settings->SetLocalTargetFileName(name);
    ShowDestination(*settings);
    SavePublishSettings();
    return true;
}
