#pragma once

// What the data layer needs from the application core above it, as plain settings that the core
// fills in at start-up (the main document extension, the website root rule), and the report of a
// failed queued write, which reaches the program's host (IDataHost) so the user can be told.

#include <QString>

namespace QzDataHooks {

/// One queued database write that failed after its caller was already answered.
struct TAsyncWriteFailure
{
    QString DbFilePath; ///< the database file
    QString TableName;
    QString Operation; ///< "add", "update", "delete", "option"
    qint64 RecordId = 0;
    QString Message; ///< the engine's or the layer's error text
};

/// Logs the failure and hands it to the program's host when that is an IDataHost (on the worker
/// thread that ran the write). Never throws.
void ReportAsyncWriteFailure(const TAsyncWriteFailure& failure);

// The project facts below have this one home: every layer reads them here.

/// The extension of the Word edition's main document kind, with its dot.
inline constexpr QLatin1String cMainDocFileExt(".docx");
/// The main document extension, with its dot (`cMainDocFileExt` unless the application core sets
/// the edition's own when it starts).
QString MainDocFileExt();
void SetMainDocFileExt(const QString& extWithDot);
/// True when the extension (with its dot, as `QzFileUtils::ExtractFileExt` gives it) is the main
/// document's, ignoring case; never for an empty one. The one test of "a main document" by name.
bool IsMainDocFileExt(const QString& ext);
/// The folder default document name: "Default" + the main document extension.
QString FolderDefaultDocName();
/// Whether a name is the folder default document's, ignoring case (FolderDefaultDocName without
/// making it: asked of every path a row is looked up by).
bool IsFolderDefaultDocName(QStringView name);

/// The name of a project's website root folder, directly below the project folder: "Writings".
QString SiteRootFolderName();
/// The website root folder of a project: the project folder followed by "/" + `SiteRootFolderName`.
QString GetProjectWebsiteRootFolder(const QString& projectFolder);

} // namespace QzDataHooks
