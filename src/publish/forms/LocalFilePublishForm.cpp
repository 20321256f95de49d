/*
 * Shows the local output file when a link is given; with an empty link it runs the replaceable
 * chooser and passes the result to the page's ApplyChosenFile.
 */
#include "publish/forms/LocalFilePublishForm.h"

#include "ui/QzHtmlUtils.h"

void TfrmLocalFilePublishForm::EditDestination(const QString& aLink)
{
    TfrmBasePublishForm::EditDestination(aLink);
    if (!aLink.isEmpty()) {
        TQzHtmlUtils::TryShowLinkedFileInExplorer(aLink);
        return;
    }
    TPublishSettings* settings = GetPublishSettings();
    if (!settings)
        return;
    // Copies: cancelling the chooser leaves the settings as they were.
    QString folder = settings->LocalTargetFolder();
    QString name = settings->LocalTargetFileName();
    if (FChooseFile && FChooseFile(folder, name))
        ApplyChosenFile(folder, name);
}

QString TfrmLocalFilePublishForm::DestinationLink(const TPublishSettings& aSettings) const
{
    return aSettings.GetLocalOutputFilePath(false);
}
