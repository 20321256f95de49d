#pragma once

#include "data/QzBaseRecord.h"
#include "data/publish/PublishTypes.h"

/// The record of one publish run (table PublishProcess of the project database and of the central
/// database). The record owns its settings copy and its steps.
class TSQLPublishProcess : public TSQLBaseAppSpecific
{
    QUIRE_RECORD(TSQLPublishProcess)
public:
    QDateTime StartTimeUtc; ///< when the request was accepted
    QString ProjectFolder;
    QDateTime FinishedTimeUtc; ///< time of the last step update once all steps are finished
    qint32 Status = 0;         ///< 1 when queued, then the code that finished the last open step
    QString LogFile;           ///< full path of the run's log file
    TPublishSettings Settings; ///< the target's settings at request time (no password is stored)
    TPublishStepList Steps;
    bool IsPreviewRequest = false;
    TPublishType PublishType = TPublishType::ptWebsite;

    /// Who asked for the run (the publish form, or nothing); not stored. Events about the run are
    /// matched against it.
    const void* PublishInitiator = nullptr;

    /// A copy of every stored column with its own steps, and the initiator.
    std::unique_ptr<TSQLPublishProcess> CloneAsNewCopy() const;
    /// The id and the stored columns except the listed ones, then the initiator; the steps are
    /// always replaced by copies of the source's steps.
    void AssignPublishedPropsFrom(const TSQLPublishProcess& aSrc, const QString& aExcludedFieldsCSV = QString());
    /// The folder a compile starts from: the project folder + `SubFolderToCompile` of the settings
    /// when that is set, else the project's site root folder ("Writings").
    QString GetDraftsRootFolderForCompilation() const;
};
