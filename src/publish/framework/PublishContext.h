#pragma once

// The application's managers a publish run works with. The application context fills one of these
// for a run; tests fill what they need. Every member may be empty. Project facts (the main document
// extension, the site root folder) are not repeated here: they are read from QzDataHooks.

#include <QString>

class TMetadataDbMgr;
class TProjectDbMgr;
class TPublishHistoryDbMgr;

struct TPublishContext
{
    TPublishHistoryDbMgr* PublishHistoryDbMgr = nullptr;
    /// The metadata manager (documents' metadata rows).
    TMetadataDbMgr* MetadataDbMgr = nullptr;
    /// The manager of open projects (settings rows, run-time facts).
    TProjectDbMgr* ProjectDbMgr = nullptr;
};
