#pragma once

// What the "As Combined Document" publish page and its settings page decide, without their widgets:
// the target file (always a .docx), the check before a run, the subfolder to combine alone, the
// document to open after a run, and the project's combined-document options row.

#include "data/publish/PublishTypes.h"

#include <QString>
#include <memory>

class TQzSQLRestServerDB;
class TSQLPublishProcess;
class TSQLSingleWordDocCompileOptions;

namespace SingleWordDocPublishLogic {

/// The file name with the main document extension (".docx") in place of any other or none.
QString ForceDocxExtension(const QString& aFileName);

/// Stores a folder and file name chosen in the file dialog (the name made a .docx). False, and the
/// settings untouched, when both equal the stored ones ignoring case: nothing to save then.
bool ApplyChosenDestination(TPublishSettings& aSettings, const QString& aFolder, const QString& aFileName);

/// True when both the local folder and the file name are set; otherwise false with the message.
bool ValidateSettings(const TPublishSettings& aSettings, QString& aMessage);

/// Stores the subfolder edit's text. Raises "GetPublishSettingsObject is nil!" without settings.
void SetSubFolderToCompile(TPublishSettings* aSettings, const QString& aText);

/// The edit's text after a key: Backspace and Delete clear all of it; other keys leave it.
QString TextAfterKey(int aQtKey, const QString& aText);

/// Whether the subfolder chooser offers a folder: never the project's trash or anything inside it.
bool IsOfferedSubfolder(const QString& aProjectFolder, const QString& aFolder);

/// The combined document to open after a report of the run: its path for state 103 of the compile
/// stage when the file exists; empty otherwise.
QString DocumentToOpenAfter(const TSQLPublishProcess& aRecord, qint32 aState, TPublishStage aStage);

/// The options row (ID 1) of the project database, added (ticked) when the database has none.
std::unique_ptr<TSQLSingleWordDocCompileOptions> LoadOrCreateOptions(TQzSQLRestServerDB& aDb);

} // namespace SingleWordDocPublishLogic
