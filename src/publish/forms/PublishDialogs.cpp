/*
 * Runs the modal dialogs that let a user pick a publish destination, writing the result back
 * through reference parameters. The local choosers start beside the project when no folder is set,
 * and their return value means "changed", not merely "accepted", so a caller can skip saving. The
 * server editor is looked up in two steps, protocol to server and server to editor class.
 */
#include "publish/forms/PublishDialogs.h"

#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"
#include "publish/forms/BaseFileServerEditor.h"
#include "publish/framework/PublishRegistries.h"
#include "publish/upload/IFileServer.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <memory>

using QzAppHooks::TranslateText;

namespace PublishDialogs {

namespace {

QString ParentOf(const QString& aFolder)
{
    // cleanPath drops a trailing slash first: "C:/Docs/Guide/" gives "C:/Docs", where the slash
    // left on would give "C:/Docs/Guide".
    return QFileInfo(QDir::cleanPath(aFolder)).absolutePath();
}

/// "Word Documents|*.docx" as Qt writes it: "Word Documents (*.docx)".
QString QtFilter(const QString& aFilter)
{
    const QStringList parts = aFilter.split(u'|');
    QStringList out;
    // Takes name and pattern in pairs and ignores an unpaired last part: "Images|*.png;*.jpg"
    // gives "Images (*.png *.jpg)", followed by the all-files entry.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out << parts.at(i) + QStringLiteral(" (") + QString(parts.at(i + 1)).replace(u';', u' ') + u')';
    out << QStringLiteral("All Files (*)");
    return out.join(QStringLiteral(";;"));
}

} // namespace

bool ShowLocalOutputFolderChooserDialog(QString& aFolder, const QString& aProjectFolder, QWidget* aParent)
{
    const QString before = aFolder;
    const QString start = aFolder.isEmpty() ? ParentOf(aProjectFolder) : aFolder;
    const QString chosen = QFileDialog::getExistingDirectory(aParent ? aParent : QApplication::activeWindow(),
                                                             QStringLiteral("Select a folder"), start);
    if (chosen.isEmpty())
        return false;
    // Refusing returns before aFolder is written, so the caller keeps its old folder.
    if (!QDir(chosen).isEmpty()
        && QMessageBox::warning(aParent, QApplication::applicationDisplayName(),
                                TranslateText(QStringLiteral("lngConfirmUseNonEmptyFolder"),
                                              QStringLiteral("The folder is not empty, can you confirm?")),
                                QMessageBox::Ok | QMessageBox::Cancel)
            != QMessageBox::Ok)
        return false;
    aFolder = chosen;
    // aFolder has been set even when this is false, as for "C:/Out" chosen over "c:/out/".
    return QDir::cleanPath(chosen).compare(QDir::cleanPath(before), Qt::CaseInsensitive) != 0;
}

bool ShowLocalOutputFileChooserDialog(QString& aFolder, QString& aFileName, const QString& aProjectFolder,
                                      QWidget* aParent, const QString& aFilter)
{
    const QString oldName = aFileName;
    const QString oldFolder = aFolder.isEmpty() ? ParentOf(aProjectFolder) : aFolder;
    const QString filter = aFilter.isEmpty() ? QStringLiteral("Word Documents|*.docx") : aFilter;
    const QString chosen =
        QFileDialog::getSaveFileName(aParent, QString(), QDir(oldFolder).filePath(aFileName), QtFilter(filter));
    if (chosen.isEmpty())
        return false;
    const QFileInfo fi(chosen);
    aFolder = fi.absolutePath();
    aFileName = fi.fileName();
    return aFileName.compare(oldName, Qt::CaseInsensitive) != 0
        || QDir::cleanPath(aFolder).compare(QDir::cleanPath(oldFolder), Qt::CaseInsensitive) != 0;
}

bool ShowRemoteServerSettingsEditorDialog(QString& aDisplayAddress, TPublishSettings& aSettings, TAppContext* aAppCtx,
                                          TWorkSpaceContext* aWorkspaceCtx, TFileServerProtocol aProtocol,
                                          QWidget* aParent)
{
    // Cancelling or an exception leaves the address empty.
    aDisplayAddress.clear();
    std::shared_ptr<IFileServer> server = TFileServerProvider::GetInst().GetFileServerService(aProtocol);
    // A protocol without a server gives a null form too, so both gaps end in the one exception
    // below.
    std::unique_ptr<TfrmBaseFileServerEditor> form(
        server ? FileServerEditors::Create(server->GetEditorFormClass(), aParent) : nullptr);
    if (!form)
        throw EAppBaseException(AppCommonTypes::GetFileServerProtocolDisplayName(aProtocol)
                                + QStringLiteral(" is not supported yet"));
    form->SetContext(aAppCtx, aWorkspaceCtx);
    // The editor gets a pointer to the caller's own settings, not a copy; exec() blocks, so it
    // stays valid while the dialog is open.
    form->SetSettings(&aSettings);
    if (form->exec() != QDialog::Accepted)
        return false;
    aDisplayAddress = aSettings.GenerateUploadTargetSummary();
    return true;
}

void PopulateUploadProtocolCombobox(QComboBox* aCombo)
{
    aCombo->clear();
    // The protocol value goes in as item data, so the choice can be read without relying on row
    // order or shown text.
    for (TFileServerProtocol p :
         {TFileServerProtocol::fspNone, TFileServerProtocol::fspFTP, TFileServerProtocol::fspSFTP})
        aCombo->addItem(AppCommonTypes::GetFileServerProtocolDisplayName(p), int(p));
}

} // namespace PublishDialogs
