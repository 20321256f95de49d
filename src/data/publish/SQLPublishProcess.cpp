/*
 * Maps a publish run record to its stored columns, copies such records, and picks the folder a run
 * compiles from. Both copy methods let the base record do its part first and then set Steps and
 * PublishInitiator themselves.
 */
#include "data/publish/SQLPublishProcess.h"
#include "foundation/QzFileUtils.h"
#include "data/QzDataHooks.h"

const TRecordDef& TSQLPublishProcess::RecordDef()
{
    // Built on the first call and shared from then on. PublishInitiator has no column here, so it
    // is not stored through this definition.
    static const TRecordDef def =
        TRecordDefBuilder<TSQLPublishProcess>(QStringLiteral("PublishProcess"), TSQLBaseAppSpecific::RecordDef())
            .DateTime("StartTimeUtc", &TSQLPublishProcess::StartTimeUtc)
            .Text("ProjectFolder", &TSQLPublishProcess::ProjectFolder)
            .DateTime("FinishedTimeUtc", &TSQLPublishProcess::FinishedTimeUtc)
            .Int("Status", &TSQLPublishProcess::Status)
            .Text("LogFile", &TSQLPublishProcess::LogFile)
            .Json("Settings", &TSQLPublishProcess::Settings)
            .Json("Steps", &TSQLPublishProcess::Steps)
            .Bool("IsPreviewRequest", &TSQLPublishProcess::IsPreviewRequest)
            .Enum("PublishType", &TSQLPublishProcess::PublishType)
            .Index({QStringLiteral("StartTimeUtc")})
            .Index({QStringLiteral("ProjectFolder")})
            .Build();
    return def;
}

std::unique_ptr<TSQLPublishProcess> TSQLPublishProcess::CloneAsNewCopy() const
{
    std::unique_ptr<TQzBaseRecord> copy = TQzBaseRecord::CloneAsNewCopy();
    // Ownership passes from `copy` to `result`; the cast relies on the base method creating an
    // object of this class.
    std::unique_ptr<TSQLPublishProcess> result(static_cast<TSQLPublishProcess*>(copy.release()));
    result->Steps = Steps;
    result->PublishInitiator = PublishInitiator;
    return result;
}

void TSQLPublishProcess::AssignPublishedPropsFrom(const TSQLPublishProcess& aSrc, const QString& aExcludedFieldsCSV)
{
    TQzBaseRecord::AssignPublishedPropsFrom(aSrc, aExcludedFieldsCSV);
    // These two are copied whatever aExcludedFieldsCSV names, as the exclusion reaches only the
    // base call.
    PublishInitiator = aSrc.PublishInitiator;
    Steps = aSrc.Steps;
}

QString TSQLPublishProcess::GetDraftsRootFolderForCompilation() const
{
    // A subfolder set for the run takes precedence over the project's website root.
    if (!Settings.SubFolderToCompile().isEmpty())
        return QzFileUtils::JoinPath(ProjectFolder, Settings.SubFolderToCompile());
    return QzDataHooks::GetProjectWebsiteRootFolder(ProjectFolder);
}
