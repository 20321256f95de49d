#pragma once

// What publishing asks of the application's managers. The application context fills one of these
// for a run (the metadata manager's cached lookup, the project database manager's facts about an
// open project, the publish history manager); tests fill what they need.

#include <QDateTime>
#include <QString>
#include <functional>

class TPublishHistoryDbMgr;
class TSQLFileMeta;

struct TPublishContext
{
    TPublishHistoryDbMgr* PublishHistoryDbMgr = nullptr;
    /// Loads a document's metadata row (its folder database, through the metadata manager's cache),
    /// creating a missing row when asked, saving asynchronously when asked; false when there is none.
    std::function<bool(const QString& aProjectFolder, const QString& aPath, TSQLFileMeta& aRow, bool aCreate,
                       bool aAsyncSave)>
        LoadFileMetadata;
    /// Modification time (UTC) of a document's cached metadata row; invalid when there is none.
    std::function<QDateTime(const QString& aPath)> GetFileMetadataModTimeUtc;
    /// `HomePageFile` of an open project's settings; empty when it is not open.
    std::function<QString(const QString& aProjectFolder)> ReadHomePageFile;
    /// `SiteGenRelatedDataLastModTimeUtc` of an open project; invalid when it is not open.
    std::function<QDateTime(const QString& aProjectFolder)> ReadSiteGenRelatedDataLastModTimeUtc;
    /// The local website output folder of an open project's publish settings.
    std::function<QString(const QString& aProjectFolder)> ReadProjectLocalWebsiteOutputFolder;
    /// The main document extension of the host (".docx").
    QString MainDocFileExt = QStringLiteral(".docx");

    /// "Default" + the main document extension: the name of a folder's default document.
    QString FolderDefaultDocName() const { return QStringLiteral("Default") + MainDocFileExt; }
};
