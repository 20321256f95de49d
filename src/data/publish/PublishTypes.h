#pragma once

// The vocabulary every publishing part shares: publish types, stages, upload protocols, the
// integer state codes of a run, a target's settings (stored as JSON in the project data), the
// counters of one run and the steps of a run record. Ordinals are stored in databases and JSON,
// so the enumerations keep their order.

#include "data/QzRecordJson.h"
#include "foundation/QzLogger.h"
#include "foundation/QzUtils.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

enum class TPublishType : int {
    ptWebsite,
    ptCombinedWordDoc,
    ptChm,
    ptPdf,
    ptUndefined,
    ptMetadataToCsv,
    ptMetadataToExcel
};
constexpr int cPublishTypeCount = 7;

enum class TPublishStage : int { psCompile, psUpload };

/// A set of publish stages: bit n for the stage of ordinal n (1 = compile, 2 = upload, 3 = both).
class TPublishStages
{
public:
    constexpr TPublishStages() = default;
    constexpr TPublishStages(std::initializer_list<TPublishStage> stages)
    {
        for (TPublishStage s : stages)
            FBits |= Bit(s);
    }
    static constexpr TPublishStages FromBits(int bits)
    {
        TPublishStages r;
        r.FBits = bits & 3;
        return r;
    }
    constexpr int Bits() const { return FBits; }
    constexpr bool Contains(TPublishStage s) const { return (FBits & Bit(s)) != 0; }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr void Include(TPublishStage s) { FBits |= Bit(s); }
    constexpr void Exclude(TPublishStage s) { FBits &= ~Bit(s); }
    constexpr TPublishStages operator|(TPublishStages o) const { return FromBits(FBits | o.FBits); }
    constexpr TPublishStages operator-(TPublishStages o) const { return FromBits(FBits & ~o.FBits); }
    constexpr bool operator==(const TPublishStages&) const = default;

private:
    static constexpr int Bit(TPublishStage s) { return 1 << static_cast<int>(s); }
    int FBits = 0;
};

enum class TFileServerProtocol : int { fspNone, fspFTP, fspSFTP };
constexpr int cFileServerProtocolCount = 3;

/// The integer state codes a publish run reports (stored in the `Status` of steps and run records).
namespace PublishState {
constexpr int Undefined = 0; ///< a plain progress line
constexpr int Queued = 1;
constexpr int Working = 2;
constexpr int NonFatalError = 3; ///< a warning
constexpr int LogLineOnly = 4;
constexpr int Debug = 5;
constexpr int Failed = 101;
constexpr int Cancelled = 102;
constexpr int LocalOutputReady = 103; ///< pages of the local output can be previewed
constexpr int Succeeded = 104;
} // namespace PublishState

/// Counters of one publish run, handed by reference to the compiler and the uploader.
struct TPublishResult
{
    qint32 FCompiledFileCount = 0;
    qint32 FUploadedFileCount = 0;
    /// State-101 notifications of the run plus the errors a compiler counts itself.
    qint32 FErrorCount = 0;
};

/// The settings of one publish target, the pair (PublishType, UploadProtocol). Stored as a JSON
/// object in the project data's publish settings list and in each run record. The password is never
/// part of that JSON: it lives in the user's secrets file (`TPublishSecrets`), keyed by project
/// folder and target; `TPublishSettingsList::LoadPasswords` / `SavePasswords` move it.
class TPublishSettings : public TQzJsonObject
{
public:
    TPublishSettings() = default;
    TPublishSettings(TPublishType type, TFileServerProtocol protocol) : FPublishType(type), FUploadProtocol(protocol) {}

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v) { FEnabled = v; }
    TPublishType PublishType() const { return FPublishType; }
    void SetPublishType(TPublishType v) { FPublishType = v; }
    TFileServerProtocol UploadProtocol() const { return FUploadProtocol; }
    void SetUploadProtocol(TFileServerProtocol v) { FUploadProtocol = v; }
    const QString& LocalTargetFolder() const { return FLocalTargetFolder; }
    void SetLocalTargetFolder(const QString& v) { FLocalTargetFolder = v; }
    const QString& TempLocalTargetFolder() const { return FTempLocalTargetFolder; }
    void SetTempLocalTargetFolder(const QString& v) { FTempLocalTargetFolder = v; }
    const QString& LocalTargetFileName() const { return FLocalTargetFileName; }
    void SetLocalTargetFileName(const QString& v) { FLocalTargetFileName = v; }
    const QString& ServerAddress() const { return FServerAddress; }
    void SetServerAddress(const QString& v) { FServerAddress = v; }
    qint32 ServerPortNum() const { return FServerPortNum; }
    void SetServerPortNum(qint32 v) { FServerPortNum = v; }
    const QString& UserName() const { return FUserName; }
    void SetUserName(const QString& v) { FUserName = v; }
    /// The login password in plain text, in memory only.
    const QString& Password() const { return FPassword; }
    void SetPassword(const QString& v) { FPassword = v; }
    const QString& RemoteFolder() const { return FRemoteFolder; }
    void SetRemoteFolder(const QString& v) { FRemoteFolder = v; }
    const QString& LastCompileSummary() const { return FLastCompileSummary; }
    void SetLastCompileSummary(const QString& v) { FLastCompileSummary = v; }
    const QString& LastOutputFolder() const { return FLastOutputFolder; }
    void SetLastOutputFolder(const QString& v) { FLastOutputFolder = v; }
    TActionState LastCompileState() const { return FLastCompileState; }
    void SetLastCompileState(TActionState v) { FLastCompileState = v; }
    TActionState LastUploadState() const { return FLastUploadState; }
    void SetLastUploadState(TActionState v) { FLastUploadState = v; }
    const QString& LastUploadSummary() const { return FLastUploadSummary; }
    void SetLastUploadSummary(const QString& v) { FLastUploadSummary = v; }
    const QString& WebsiteUrl() const { return FWebsiteUrl; }
    void SetWebsiteUrl(const QString& v) { FWebsiteUrl = v; }
    const QString& SubFolderToCompile() const { return FSubFolderToCompile; }
    void SetSubFolderToCompile(const QString& v) { FSubFolderToCompile = v; }

    /// `LocalTargetFolder`; `TempLocalTargetFolder` when that is empty and the flag is set.
    QString GetLocalTargetFolder(bool aUseTempFolderIfNotSet) const;
    /// The target folder + "/" + `LocalTargetFileName` when a file name is set, else the folder.
    QString GetLocalOutputFilePath(bool aUseTempFolderIfNotSet) const;
    /// The server summary for an upload target, the local output path for a local one.
    QString GenerateUploadTargetSummary() const;
    /// "Log-PublishAs-" + kind + ".txt".
    static QString CalcPublishingLogFileName(TPublishType aPubType);

    QString JsonClassName() const override { return QStringLiteral("TPublishSettings"); }
    /// Writes every stored field; a "Password" member (written by older builds) is dropped.
    void WriteJsonMembers(TJson& obj) const override;
    /// Reads the stored fields; a stored "Password" is ignored, missing members give defaults.
    void ReadJsonMembers(const TJson& obj) override;
    std::unique_ptr<TQzJsonObject> CloneJsonObject() const override
    {
        return std::make_unique<TPublishSettings>(*this);
    }
    /// Registers the settings class (and the list's item class) for reading object lists.
    static void RegisterJsonClasses();

private:
    bool FEnabled = false;
    TPublishType FPublishType = TPublishType::ptWebsite;
    TFileServerProtocol FUploadProtocol = TFileServerProtocol::fspNone;
    QString FLocalTargetFolder;
    QString FTempLocalTargetFolder;
    QString FLocalTargetFileName;
    QString FServerAddress;
    qint32 FServerPortNum = 0;
    QString FUserName;
    QString FPassword;
    QString FRemoteFolder;
    QString FLastCompileSummary;
    QString FLastOutputFolder;
    TActionState FLastCompileState = TActionState::asUndefined;
    TActionState FLastUploadState = TActionState::asUndefined;
    QString FLastUploadSummary;
    QString FWebsiteUrl;
    QString FSubFolderToCompile;
};

/// The owning list of a project's publish targets; at most one object per (type, protocol) pair is
/// expected, and lookups take the first match.
class TPublishSettingsList : public TQzJsonObjectList
{
public:
    /// The item at the index as settings; nullptr for an item of a foreign class (kept as read).
    TPublishSettings* GetItem(int index) const;
    TPublishSettings* Add(std::unique_ptr<TPublishSettings> item);
    void CloneFrom(const TPublishSettingsList& other) { *this = other; }

    /// The first object of that pair, or nullptr.
    TPublishSettings* GetSettngsObjectByType(TPublishType aType, TFileServerProtocol aUploadTarget) const;
    /// That object, or a new one with only the two key fields set, appended.
    TPublishSettings* EnsureSettingsObjectExist(TPublishType aPublishFormat, TFileServerProtocol aUploadTarget);
    /// Copies the local output fields of the type's local-folder target (created when missing) into
    /// every upload target of the same type: the local target is their master.
    void ApplyLocalOutputSettingsForTheRest(TPublishType aOuputFormat);

    /// A list read from the text of a stored column (empty or malformed text: an empty list).
    static TPublishSettingsList FromText(const QString& text);

    /// Fills every item's password from the user's secrets file (empty where none is stored).
    void LoadPasswords(const QString& aProjectFolder);
    /// Writes every item's password to the user's secrets file (an empty one removes the entry).
    void SavePasswords(const QString& aProjectFolder) const;
};

/// One stage of a publish run.
class TPublishStep : public TQzJsonObject
{
public:
    TPublishStep() { InitValues(); }
    explicit TPublishStep(TPublishStage type) : FStepType(type) { InitValues(); }

    TPublishStage StepType() const { return FStepType; }
    void SetStepType(TPublishStage v) { FStepType = v; }
    qint32 Status() const { return FStatus; }
    void SetStatus(qint32 v) { FStatus = v; }
    const QString& LastReceivedStatusText() const { return FLastReceivedStatusText; }
    void SetLastReceivedStatusText(const QString& v) { FLastReceivedStatusText = v; }
    /// Time of the last notification (UTC); invalid for none.
    const QDateTime& LastUpdateTimeUtc() const { return FLastUpdateTimeUtc; }
    void SetLastUpdateTimeUtc(const QDateTime& v) { FLastUpdateTimeUtc = v; }

    /// Clears text, status and time; the step type stays.
    void InitValues();
    /// The last received text, or the display name of the status when there is none.
    QString GetStatusText() const;
    bool IsValid() const { return FStatus != 0; }

    QString JsonClassName() const override { return QStringLiteral("TPublishStep"); }
    void WriteJsonMembers(TJson& obj) const override;
    void ReadJsonMembers(const TJson& obj) override;
    std::unique_ptr<TQzJsonObject> CloneJsonObject() const override { return std::make_unique<TPublishStep>(*this); }

private:
    TPublishStage FStepType = TPublishStage::psCompile;
    qint32 FStatus = 0;
    QString FLastReceivedStatusText;
    QDateTime FLastUpdateTimeUtc;
};

/// The owning list of a run's steps; a prepared run holds one step per stage.
class TPublishStepList : public TQzJsonObjectList
{
public:
    /// The item at the index as a step; nullptr for an item of a foreign class (kept as read).
    TPublishStep* GetItem(int index) const;
    TPublishStep* Add(std::unique_ptr<TPublishStep> item);
    void CloneFrom(const TPublishStepList& other) { *this = other; }

    /// The first step of that stage, or nullptr.
    TPublishStep* GetStepByType(TPublishStage aStage) const;
    /// True when every step's status is 0, 101, 102 or 104 (also for an empty list).
    bool AllStepsAreFinished() const;

    static TPublishStepList FromText(const QString& text);
};

class TSQLPublishProcess;

/// The handler every publish progress report goes through.
using TPublishStateNotifyFunc =
    std::function<void(TPublishStage aPublishStage, const QString& aNewStateText, qint32 aNewState, bool aLogFileOnly,
                       const QString& aStringData, TSQLPublishProcess* aPublishProcessRecord, const void* Sender)>;

namespace AppCommonTypes {

/// Log level of the run's log file for a state code (sllCustom1 for success).
TSynLogInfo GetPublishStateLogLevel(qint32 aState);
/// Translated display name of a state code; "Unknown State" for codes without a name.
QString GetPublishStateDisplayName(qint32 aState);
/// True for the codes that end a step: 0, 101, 102, 104.
bool IsPublishStateFinished(qint32 aState);
QString GetPublishTypeDisplayName(TPublishType aType);
QString GetPublishTypeName(TPublishType aType);
QString GetFileServerProtocolDisplayName(TFileServerProtocol aProtocol);
QString GetFileServerProtocolName(TFileServerProtocol aProtocol);
/// "ftp", "sftp"; empty for fspNone.
QString GetFileServerProtocolScheme(TFileServerProtocol aProtocol);
/// 21 for FTP, 22 for SFTP, otherwise 0.
int GetDefaultPortOfProtocol(TFileServerProtocol aProtocol);
/// "scheme://user@host:portfolder" (no user part without a user); empty without a host or for
/// fspNone.
QString FormatServerSummary(TFileServerProtocol aProtocol, const QString& aHost, int aPort,
                            const QString& aRemoteFolder, const QString& aUserName);
/// Fills each "%" of `fmt` with the next argument in order; surplus arguments are ignored and a "%"
/// left without an argument stays.
QString FormatPct(const QString& fmt, const QStringList& args);
/// A count in words: `one` when the count is 1, else `many`, its "%" filled with the count
/// ("Merged 1 document!", "Merged 3 documents!").
QString FormatCount(qint64 count, const QString& one, const QString& many);

} // namespace AppCommonTypes
