#pragma once

// What publishing asks of the application's managers. The application context fills one of these
// for a run (the metadata manager's cached lookup, the project database manager's facts about an
// open project, the publish history manager); tests fill what they need.

#include <QDateTime>
#include <QString>
#include <functional>

class TMetadataDbMgr;
class TPublishHistoryDbMgr;

struct TPublishContext
{
    TPublishHistoryDbMgr* PublishHistoryDbMgr = nullptr;
    /// The metadata manager (documents' metadata rows).
    TMetadataDbMgr* MetadataDbMgr = nullptr;
    /// `HomePageFile` of an open project's settings; empty when it is not open.
    std::function<QString(const QString& aProjectFolder)> ReadHomePageFile;
    /// `SiteGenRelatedDataLastModTimeUtc` of an open project; invalid when it is not open.
    std::function<QDateTime(const QString& aProjectFolder)> ReadSiteGenRelatedDataLastModTimeUtc;
    /// The local website output folder of an open project's publish settings.
    std::function<QString(const QString& aProjectFolder)> ReadProjectLocalWebsiteOutputFolder;
    /// The main document extension of the host (".docx").
    QString MainDocFileExt = QStringLiteral(".docx");
};
