#pragma once

// The application's managers a publish run works with. The application context fills one of these
// for a run; tests fill what they need. Every member may be empty. Project facts (the main document
// extension, the site root folder) are not repeated here: they are read from QzDataHooks.

#include <QString>

#include <functional>
#include <memory>

class TMetadataDbMgr;
class TSQLGlobalSettings;
class TProjectDbMgr;
class TPublishHistoryDbMgr;

struct TPublishContext
{
    TPublishHistoryDbMgr* PublishHistoryDbMgr = nullptr;
    /// The metadata manager (documents' metadata rows).
    TMetadataDbMgr* MetadataDbMgr = nullptr;
    /// The manager of open projects (settings rows, run-time facts).
    TProjectDbMgr* ProjectDbMgr = nullptr;
    /// A copy of the writer's global settings (the proxy of uploads) as they stand now; called on the
    /// thread that accepts a run, the copy goes with the run.
    std::function<std::shared_ptr<const TSQLGlobalSettings>()> GlobalSettings;
};
