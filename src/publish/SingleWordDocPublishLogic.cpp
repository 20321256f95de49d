/*
 * Settles what the combined-document publish pages decide: a name is normalised before it is
 * compared or stored, and settings objects are changed in place, while saving them is left to the
 * caller. The functions keep no state between calls; what lasts sits in the passed settings or in
 * the options row with ID 1.
 */
#include "publish/SingleWordDocPublishLogic.h"

#include "app/AppUtils.h"
#include "data/QzSQLRestServerDB.h"
#include "data/project/ProjectDb.h"
#include "data/publish/SQLPublishProcess.h"
#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzFileUtils.h"

#include <QDir>
#include <QFileInfo>
#include <Qt>

namespace SingleWordDocPublishLogic {

QString ForceDocxExtension(const QString& aFileName)
{
    const QString name = aFileName.trimmed();
    if (name.isEmpty())
        return name;
    const QFileInfo fi(name);
    // The suffix is only what follows the last dot, so "Plan.v2" (7 characters, suffix 2) keeps
    // left(4) and becomes "Plan.docx", while "a.b.txt" becomes "a.b.docx".
    const QString stem = fi.suffix().isEmpty() ? name : name.left(name.size() - fi.suffix().size() - 1);
    return stem + QStringLiteral(".docx");
}

bool ApplyChosenDestination(TPublishSettings& aSettings, const QString& aFolder, const QString& aFileName)
{
    // Normalised before the comparison, so choosing "Plan" while "Plan.docx" is stored counts as
    // no change.
    const QString name = ForceDocxExtension(aFileName);
    if (aFolder.compare(aSettings.LocalTargetFolder(), Qt::CaseInsensitive) == 0
        && name.compare(aSettings.LocalTargetFileName(), Qt::CaseInsensitive) == 0)
        return false;
    aSettings.SetLocalTargetFolder(aFolder);
    aSettings.SetLocalTargetFileName(name);
    return true;
}

bool ValidateSettings(const TPublishSettings& aSettings, QString& aMessage)
{
    if (!aSettings.LocalTargetFolder().trimmed().isEmpty() && !aSettings.LocalTargetFileName().trimmed().isEmpty()) {
        aMessage.clear();
        return true;
    }
    aMessage = QzAppHooks::TranslateText(QStringLiteral("lngPlzSetLocalFolderAndFileName"),
                                         QStringLiteral("Please setup the local output folder and filename!"));
    return false;
}

void SetSubFolderToCompile(TPublishSettings* aSettings, const QString& aText)
{
    if (!aSettings)
        throw EAppBaseException(QStringLiteral("GetPublishSettingsObject is nil!"));
    aSettings->SetSubFolderToCompile(aText);
}

QString TextAfterKey(int aQtKey, const QString& aText)
{
    return aQtKey == Qt::Key_Backspace || aQtKey == Qt::Key_Delete ? QString() : aText;
}

bool IsOfferedSubfolder(const QString& aProjectFolder, const QString& aFolder)
{
    const QString trash = QDir::cleanPath(TAppUtils::GetProjectTrashFolder(aProjectFolder));
    // relative paths are relative to the project folder, as the chooser gives them
    const QString folder =
        QDir::cleanPath(QDir::isAbsolutePath(aFolder) ? aFolder : QzFileUtils::JoinPath(aProjectFolder, aFolder));
    // The slash in the prefix test keeps a sibling folder on offer when its name merely begins
    // with the trash folder's name.
    return !(folder.compare(trash, Qt::CaseInsensitive) == 0
             || folder.startsWith(trash + QLatin1Char('/'), Qt::CaseInsensitive));
}

QString DocumentToOpenAfter(const TSQLPublishProcess& aRecord, qint32 aState, TPublishStage aStage)
{
    if (aState != PublishState::LocalOutputReady || aStage != TPublishStage::psCompile)
        return QString();
    const QString path = aRecord.Settings.GetLocalOutputFilePath(false);
    // The disk is asked as well as the state, so an output since removed, or a folder of that
    // name, gives an empty path.
    return QFileInfo(path).isFile() ? path : QString();
}

std::unique_ptr<TSQLSingleWordDocCompileOptions> LoadOrCreateOptions(TQzSQLRestServerDB& aDb)
{
    auto row = std::make_unique<TSQLSingleWordDocCompileOptions>();
    if (!aDb.Retrieve(qint64(1), *row)) {
        // Starts again from a new object, so that defaults are stored rather than anything a
        // failed read may have left. The fixed ID lets the next call find this row.
        row = std::make_unique<TSQLSingleWordDocCompileOptions>();
        row->ID = 1;
        aDb.AddSingleRecordToDb(*row, false);
    }
    return row;
}

} // namespace SingleWordDocPublishLogic
