#pragma once

// The publishing dialogs the project's forms share: the local output folder and file choosers, the
// remote server settings editor of a protocol, and the protocol list of a combo box.

#include "data/publish/PublishTypes.h"

#include <QString>

class QComboBox;
class QWidget;
class TAppContext;
class TWorkSpaceContext;

namespace PublishDialogs {
/// The folder dialog ("Select a folder"), starting at the folder or beside the project; a chosen
/// folder that is not empty needs a confirmation. True when the folder changed.
bool ShowLocalOutputFolderChooserDialog(QString& aFolder, const QString& aProjectFolder, QWidget* aParent);
/// The save dialog for an output file; `aFilter` as "Name|*.ext" (empty: Word documents). True
/// when the folder or the file name changed; both are written back.
bool ShowLocalOutputFileChooserDialog(QString& aFolder, QString& aFileName, const QString& aProjectFolder,
                                      QWidget* aParent, const QString& aFilter);
/// The protocol's settings editor over the settings; on Save `aDisplayAddress` gets the settings'
/// summary (never the password). Raises "<protocol> is not supported yet" for a protocol without a
/// client or an editor.
bool ShowRemoteServerSettingsEditorDialog(QString& aDisplayAddress, TPublishSettings& aSettings, TAppContext* aAppCtx,
                                          TWorkSpaceContext* aWorkspaceCtx, TFileServerProtocol aProtocol,
                                          QWidget* aParent);
/// None, FTP and SFTP by their display names.
void PopulateUploadProtocolCombobox(QComboBox* aCombo);
} // namespace PublishDialogs
