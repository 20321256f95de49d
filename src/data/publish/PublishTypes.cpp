/*
 * Stores publish targets and run steps as JSON, finds them in their lists, and translates the
 * shared enumerations and state codes into names, schemes, ports and log levels. A target's data
 * takes two paths: its settings go through WriteJsonMembers and ReadJsonMembers, its password
 * through TPublishSecrets, so a list from FromText has empty passwords until LoadPasswords runs.
 * The class names needed to read lists back are registered during static initialisation. The free
 * functions in AppCommonTypes keep no state, and the settings and step classes lean on them for
 * file names, summaries and status text.
 */
#include "data/publish/PublishTypes.h"

#include "data/publish/PublishSecrets.h"
#include "foundation/QzAppHooks.h"

#include <QStringList>
#include "data/QzRecordCodecs.h"

#include <nlohmann/json.hpp>

namespace {

/// An ordinal read from JSON, kept only when it names a value of the enumeration.
template <typename E>
E JsonGetEnum(const TJson& obj, const char* name, int count, E def)
{
    // The comparison is made on the 64-bit value before the cast, so a huge number cannot wrap
    // round into the valid range. With a count of 7, a stored 6 is kept, while 7 or -1 gives the
    // default.
    const qint64 v = JsonGetInt(obj, name, static_cast<int>(def));
    return (v >= 0 && v < count) ? static_cast<E>(v) : def;
}

// toStdString encodes as UTF-8, the encoding nlohmann::json expects of its strings.
std::string U8(const QString& s)
{
    return s.toStdString();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TPublishSettings

QString TPublishSettings::GetLocalTargetFolder(bool aUseTempFolderIfNotSet) const
{
    // The result can still be empty when neither folder is set. With the flag off, an empty result
    // tells the caller that no folder was chosen.
    if (FLocalTargetFolder.isEmpty() && aUseTempFolderIfNotSet)
        return FTempLocalTargetFolder;
    return FLocalTargetFolder;
}

QString TPublishSettings::GetLocalOutputFilePath(bool aUseTempFolderIfNotSet) const
{
    QString folder = GetLocalTargetFolder(aUseTempFolderIfNotSet);
    if (FLocalTargetFileName.isEmpty())
        return folder;
    // The separator is added only when missing, so "out" and "out/" both lead to "out/a.pdf" for
    // the file name "a.pdf".
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + FLocalTargetFileName;
}

QString TPublishSettings::GenerateUploadTargetSummary() const
{
    // An upload target without a server address gets an empty summary, because FormatServerSummary
    // returns nothing without a host; it does not fall back to the local path.
    if (FUploadProtocol != TFileServerProtocol::fspNone)
        return AppCommonTypes::FormatServerSummary(FUploadProtocol, FServerAddress, FServerPortNum, FRemoteFolder,
                                                   FUserName);
    // The flag is off so that the temporary folder is never presented as the chosen target.
    return GetLocalOutputFilePath(false);
}

QString TPublishSettings::CalcPublishingLogFileName(TPublishType aPubType)
{
    QString kind;
    switch (aPubType) {
    case TPublishType::ptWebsite: kind = QStringLiteral("Website"); break;
    case TPublishType::ptCombinedWordDoc: kind = QStringLiteral("Word"); break;
    case TPublishType::ptChm: kind = QStringLiteral("CHM"); break;
    case TPublishType::ptPdf: kind = QStringLiteral("PDF"); break;
    // The remaining types use their code name: ptMetadataToCsv gives
    // "Log-PublishAs-ptMetadataToCsv.txt". No part of the name is translated, so it does not
    // change with the display language.
    default: kind = AppCommonTypes::GetPublishTypeName(aPubType); break;
    }
    return QStringLiteral("Log-PublishAs-") + kind + QStringLiteral(".txt");
}

// Members are assigned by key, and anything else already in the object stays. That is why an old
// password has to be erased here; leaving it unwritten would keep it.
void TPublishSettings::WriteJsonMembers(TJson& o) const
{
    // Every stored field is written; the password never is.
    o.erase("Password");
    o["Enabled"] = FEnabled;
    o["PublishType"] = static_cast<int>(FPublishType);
    o["UploadProtocol"] = static_cast<int>(FUploadProtocol);
    o["LocalTargetFolder"] = U8(FLocalTargetFolder);
    o["TempLocalTargetFolder"] = U8(FTempLocalTargetFolder);
    o["LocalTargetFileName"] = U8(FLocalTargetFileName);
    o["ServerAddress"] = U8(FServerAddress);
    o["ServerPortNum"] = FServerPortNum;
    o["UserName"] = U8(FUserName);
    o["RemoteFolder"] = U8(FRemoteFolder);
    o["LastCompileSummary"] = U8(FLastCompileSummary);
    o["LastOutputFolder"] = U8(FLastOutputFolder);
    // TActionState is stored by ordinal as well, so inserting a value in the middle of it would
    // change the meaning of settings already saved.
    o["LastCompileState"] = static_cast<int>(FLastCompileState);
    o["LastUploadState"] = static_cast<int>(FLastUploadState);
    o["LastUploadSummary"] = U8(FLastUploadSummary);
    o["WebsiteUrl"] = U8(FWebsiteUrl);
    o["SubFolderToCompile"] = U8(FSubFolderToCompile);
}

// Each field is assigned whether or not its member is present, so an object that is read into a
// second time keeps no values from before.
void TPublishSettings::ReadJsonMembers(const TJson& o)
{
    // The count is taken from asTemp_SendingData as the last value. A state added after it would
    // be read back as asUndefined until this line names the new last one.
    constexpr int actionStateCount = static_cast<int>(TActionState::asTemp_SendingData) + 1;
    FEnabled = JsonGetBool(o, "Enabled", false);
    FPublishType = JsonGetEnum(o, "PublishType", cPublishTypeCount, TPublishType::ptWebsite);
    FUploadProtocol = JsonGetEnum(o, "UploadProtocol", cFileServerProtocolCount, TFileServerProtocol::fspNone);
    FLocalTargetFolder = JsonGetString(o, "LocalTargetFolder");
    FTempLocalTargetFolder = JsonGetString(o, "TempLocalTargetFolder");
    FLocalTargetFileName = JsonGetString(o, "LocalTargetFileName");
    FServerAddress = JsonGetString(o, "ServerAddress");
    FServerPortNum = static_cast<qint32>(JsonGetInt(o, "ServerPortNum", 0));
    FUserName = JsonGetString(o, "UserName");
    // Without this, an object that is reused would carry its earlier password over to the target
    // just read. LoadPasswords therefore has to come after reading.
    FPassword.clear();
    FRemoteFolder = JsonGetString(o, "RemoteFolder");
    FLastCompileSummary = JsonGetString(o, "LastCompileSummary");
    FLastOutputFolder = JsonGetString(o, "LastOutputFolder");
    FLastCompileState = JsonGetEnum(o, "LastCompileState", actionStateCount, TActionState::asUndefined);
    FLastUploadState = JsonGetEnum(o, "LastUploadState", actionStateCount, TActionState::asUndefined);
    FLastUploadSummary = JsonGetString(o, "LastUploadSummary");
    FWebsiteUrl = JsonGetString(o, "WebsiteUrl");
    FSubFolderToCompile = JsonGetString(o, "SubFolderToCompile");
}

void TPublishSettings::RegisterJsonClasses()
{
    // The initialiser of a local static runs once, even with several threads, so repeated calls do
    // not register the classes again.
    static const bool once = [] {
        // The names must stay equal to what JsonClassName returns in each class, since that is the
        // name an object goes by in JSON.
        QzJsonRegistry::RegisterClass(QStringLiteral("TPublishSettings"),
                                      [] { return std::make_unique<TPublishSettings>(); });
        QzJsonRegistry::RegisterClass(QStringLiteral("TPublishStep"), [] { return std::make_unique<TPublishStep>(); });
        return true;
    }();
    (void)once;
}

namespace {
// Registered when the data layer is loaded, so stored lists read back with their classes.
const bool gPublishJsonClassesRegistered = (TPublishSettings::RegisterJsonClasses(), true);
} // namespace

// ---------------------------------------------------------------------------------------------
// TPublishSettingsList

TPublishSettings* TPublishSettingsList::GetItem(int index) const
{
    // The cast gives nullptr for an item of another class, so the loops below test the pointer
    // before using it.
    return dynamic_cast<TPublishSettings*>(Item(index));
}

TPublishSettings* TPublishSettingsList::Add(std::unique_ptr<TPublishSettings> item)
{
    // The pointer is taken before the move, which leaves `item` empty. The list owns the object
    // afterwards, and callers must not delete what they get back.
    TPublishSettings* raw = item.get();
    TQzJsonObjectList::Add(std::move(item));
    return raw;
}

TPublishSettings* TPublishSettingsList::GetSettngsObjectByType(TPublishType aType,
                                                               TFileServerProtocol aUploadTarget) const
{
    // A linear search in list order. Should a pair occur twice, the later object is never returned
    // here, though loops over the whole list still reach it.
    for (int i = 0; i < Count(); ++i) {
        TPublishSettings* item = GetItem(i);
        if (item && item->PublishType() == aType && item->UploadProtocol() == aUploadTarget)
            return item;
    }
    return nullptr;
}

TPublishSettings* TPublishSettingsList::EnsureSettingsObjectExist(TPublishType aPublishFormat,
                                                                  TFileServerProtocol aUploadTarget)
{
    if (TPublishSettings* s = GetSettngsObjectByType(aPublishFormat, aUploadTarget))
        return s;
    // The new target starts disabled and with port 0; the protocol's default port is not filled
    // in.
    return Add(std::make_unique<TPublishSettings>(aPublishFormat, aUploadTarget));
}

void TPublishSettingsList::ApplyLocalOutputSettingsForTheRest(TPublishType aOuputFormat)
{
    // This may append to the list, so it comes before the loop. Nothing is added after that, and
    // the master stays in place while its values are copied.
    const TPublishSettings* master = EnsureSettingsObjectExist(aOuputFormat, TFileServerProtocol::fspNone);
    for (int i = 0; i < Count(); ++i) {
        TPublishSettings* item = GetItem(i);
        // Skipping fspNone also keeps the master from being copied onto itself. For ptPdf, the FTP
        // and SFTP targets are updated while those of ptWebsite are left alone.
        if (!item || item->PublishType() != aOuputFormat || item->UploadProtocol() == TFileServerProtocol::fspNone)
            continue;
        // These are the three fields GetLocalOutputFilePath works from, so afterwards the upload
        // targets resolve to the same local path as the master.
        item->SetTempLocalTargetFolder(master->TempLocalTargetFolder());
        item->SetLocalTargetFolder(master->LocalTargetFolder());
        item->SetLocalTargetFileName(master->LocalTargetFileName());
    }
}

TPublishSettingsList TPublishSettingsList::FromText(const QString& text)
{
    TPublishSettingsList list;
    list.FromJsonText(text);
    return list;
}

void TPublishSettingsList::LoadPasswords(const QString& aProjectFolder)
{
    // Whatever password an item held is overwritten, so one that was typed in but not yet saved is
    // lost by calling this.
    for (int i = 0; i < Count(); ++i)
        if (TPublishSettings* item = GetItem(i))
            item->SetPassword(
                TPublishSecrets::ReadPassword(aProjectFolder, item->PublishType(), item->UploadProtocol()));
}

void TPublishSettingsList::SavePasswords(const QString& aProjectFolder) const
{
    // Entries are gathered first and handed over in one call. Local targets are left out as they
    // have no login, while empty passwords are passed on because they are what clears a stored
    // entry.
    std::vector<TPublishSecrets::TEntry> entries;
    for (int i = 0; i < Count(); ++i)
        if (const TPublishSettings* item = GetItem(i); item && item->UploadProtocol() != TFileServerProtocol::fspNone)
            entries.push_back({item->PublishType(), item->UploadProtocol(), item->Password()});
    TPublishSecrets::WritePasswords(aProjectFolder, entries);
}

// ---------------------------------------------------------------------------------------------
// TPublishStep

void TPublishStep::InitValues()
{
    // Status 0 makes IsValid false but counts as finished in IsPublishStateFinished, so a step
    // that was never started does not hold up AllStepsAreFinished.
    FLastReceivedStatusText.clear();
    FStatus = 0;
    FLastUpdateTimeUtc = QDateTime();
}

QString TPublishStep::GetStatusText() const
{
    // The received text wins over the status. SetStatus does not clear it, so an old text keeps
    // showing after a status change until it is replaced or emptied.
    if (!FLastReceivedStatusText.isEmpty())
        return FLastReceivedStatusText;
    return AppCommonTypes::GetPublishStateDisplayName(FStatus);
}

void TPublishStep::WriteJsonMembers(TJson& o) const
{
    o["StepType"] = static_cast<int>(FStepType);
    o["Status"] = FStatus;
    o["LastReceivedStatusText"] = U8(FLastReceivedStatusText);
    // JSON has no date type, so the time is stored as ISO text and read back through
    // JsonGetDateTime.
    o["LastUpdateTimeUtc"] = U8(QzRecordCodecs::DateTimeToIso(FLastUpdateTimeUtc));
}

void TPublishStep::ReadJsonMembers(const TJson& o)
{
    // The 2 is the number of TPublishStage values. A third stage would be read as psCompile until
    // this is raised.
    FStepType = JsonGetEnum(o, "StepType", 2, TPublishStage::psCompile);
    // The code is not checked against the known states; an unfamiliar one is kept, shows as
    // "Unknown State" and counts as not finished.
    FStatus = static_cast<qint32>(JsonGetInt(o, "Status", 0));
    FLastReceivedStatusText = JsonGetString(o, "LastReceivedStatusText");
    FLastUpdateTimeUtc = JsonGetDateTime(o, "LastUpdateTimeUtc");
}

// ---------------------------------------------------------------------------------------------
// TPublishStepList

TPublishStep* TPublishStepList::GetItem(int index) const
{
    return dynamic_cast<TPublishStep*>(Item(index));
}

TPublishStep* TPublishStepList::Add(std::unique_ptr<TPublishStep> item)
{
    TPublishStep* raw = item.get();
    TQzJsonObjectList::Add(std::move(item));
    return raw;
}

TPublishStep* TPublishStepList::GetStepByType(TPublishStage aStage) const
{
    for (int i = 0; i < Count(); ++i)
        if (TPublishStep* item = GetItem(i); item && item->StepType() == aStage)
            return item;
    return nullptr;
}

bool TPublishStepList::AllStepsAreFinished() const
{
    // Finished does not mean successful: a failed compile (101) with an untouched upload (0) gives
    // true, a succeeded compile (104) with a working upload (2) gives false. Items of another
    // class are ignored.
    for (int i = 0; i < Count(); ++i)
        if (const TPublishStep* item = GetItem(i); item && !AppCommonTypes::IsPublishStateFinished(item->Status()))
            return false;
    return true;
}

TPublishStepList TPublishStepList::FromText(const QString& text)
{
    TPublishStepList list;
    list.FromJsonText(text);
    return list;
}

// ---------------------------------------------------------------------------------------------
// AppCommonTypes

namespace AppCommonTypes {

TSynLogInfo GetPublishStateLogLevel(qint32 aState)
{
    switch (aState) {
    case PublishState::NonFatalError: return TSynLogInfo::sllWarning;
    case PublishState::Debug: return TSynLogInfo::sllDebug;
    case PublishState::Failed: return TSynLogInfo::sllError;
    case PublishState::Succeeded: return TSynLogInfo::sllCustom1;
    // Cancelled lands here too and is logged as information, not as a warning or error.
    default: return TSynLogInfo::sllInfo;
    }
}

QString GetPublishStateDisplayName(qint32 aState)
{
    using QzAppHooks::TranslateText;
    switch (aState) {
    case PublishState::Undefined: return TranslateText(QStringLiteral("lngUndefined"), QStringLiteral("Undefined"));
    case PublishState::Queued: return TranslateText(QStringLiteral("lngQueued"), QStringLiteral("Queued"));
    case PublishState::Working: return TranslateText(QStringLiteral("lngWorking"), QStringLiteral("Working..."));
    case PublishState::NonFatalError:
        return TranslateText(QStringLiteral("lngNonFatalError"), QStringLiteral("Non-fatal Error"));
    case PublishState::Failed: return TranslateText(QStringLiteral("lngFailed"), QStringLiteral("Failed"));
    case PublishState::Cancelled: return TranslateText(QStringLiteral("lngCancelled"), QStringLiteral("Cancelled"));
    case PublishState::Succeeded: return TranslateText(QStringLiteral("lngSucceeded"), QStringLiteral("Succeeded"));
    // LogLineOnly (4), Debug (5) and LocalOutputReady (103) also end here, and this text is not
    // translated.
    default: return QStringLiteral("Unknown State");
    }
}

bool IsPublishStateFinished(qint32 aState)
{
    // The codes are listed one by one because LocalOutputReady (103) lies between the final ones
    // without ending a step; a test such as "above 100" would stop too early.
    return aState == PublishState::Undefined || aState == PublishState::Failed || aState == PublishState::Cancelled
        || aState == PublishState::Succeeded;
}

QString GetPublishTypeName(TPublishType aType)
{
    switch (aType) {
    case TPublishType::ptWebsite: return QStringLiteral("ptWebsite");
    case TPublishType::ptCombinedWordDoc: return QStringLiteral("ptCombinedWordDoc");
    case TPublishType::ptChm: return QStringLiteral("ptChm");
    case TPublishType::ptPdf: return QStringLiteral("ptPdf");
    case TPublishType::ptUndefined: return QStringLiteral("ptUndefined");
    case TPublishType::ptMetadataToCsv: return QStringLiteral("ptMetadataToCsv");
    case TPublishType::ptMetadataToExcel: return QStringLiteral("ptMetadataToExcel");
    }
    // Reached only by a number cast to the enumeration without being one of its values; 9 gives
    // "9".
    return QString::number(static_cast<int>(aType));
}

QString GetPublishTypeDisplayName(TPublishType aType)
{
    // The English text stands as the default so that a text table without the key still shows a
    // readable name.
    using QzAppHooks::TranslateText;
    switch (aType) {
    case TPublishType::ptWebsite: return TranslateText(QStringLiteral("lngptWebsite"), QStringLiteral("Website"));
    case TPublishType::ptCombinedWordDoc:
        return TranslateText(QStringLiteral("lngptCombinedWordDoc"), QStringLiteral("Combined Word Document"));
    case TPublishType::ptPdf: return TranslateText(QStringLiteral("lngptPdf"), QStringLiteral("PDF Document"));
    case TPublishType::ptMetadataToCsv:
        return TranslateText(QStringLiteral("ptMetadataToCsv"), QStringLiteral("Metata to CSV (Excel)"));
    // Types without a case above, ptChm for one, show their untranslated code name.
    default: return GetPublishTypeName(aType);
    }
}

QString GetFileServerProtocolName(TFileServerProtocol aProtocol)
{
    switch (aProtocol) {
    case TFileServerProtocol::fspNone: return QStringLiteral("fspNone");
    case TFileServerProtocol::fspFTP: return QStringLiteral("fspFTP");
    case TFileServerProtocol::fspSFTP: return QStringLiteral("fspSFTP");
    }
    return QString::number(static_cast<int>(aProtocol));
}

QString GetFileServerProtocolDisplayName(TFileServerProtocol aProtocol)
{
    using QzAppHooks::TranslateText;
    switch (aProtocol) {
    case TFileServerProtocol::fspNone: return TranslateText(QStringLiteral("lngupNone"), QStringLiteral("None"));
    case TFileServerProtocol::fspFTP: return TranslateText(QStringLiteral("lngupFTP"), QStringLiteral("FTP Server"));
    case TFileServerProtocol::fspSFTP: return TranslateText(QStringLiteral("lngupSFTP"), QStringLiteral("SFTP Server"));
    }
    return GetFileServerProtocolName(aProtocol);
}

QString GetFileServerProtocolScheme(TFileServerProtocol aProtocol)
{
    switch (aProtocol) {
    case TFileServerProtocol::fspNone: return {};
    case TFileServerProtocol::fspFTP: return QStringLiteral("ftp");
    case TFileServerProtocol::fspSFTP: return QStringLiteral("sftp");
    }
    // mid(3) cuts the "fsp" prefix from a protocol name. A value outside the enumeration is named
    // by its number, so 7 gives "7" and then an empty scheme.
    return GetFileServerProtocolName(aProtocol).mid(3);
}

int GetDefaultPortOfProtocol(TFileServerProtocol aProtocol)
{
    switch (aProtocol) {
    case TFileServerProtocol::fspFTP: return 21;
    // SFTP runs over SSH and so shares its port, unlike FTP.
    case TFileServerProtocol::fspSFTP: return 22;
    default: return 0;
    }
}

QString FormatServerSummary(TFileServerProtocol aProtocol, const QString& aHost, int aPort,
                            const QString& aRemoteFolder, const QString& aUserName)
{
    const int p = static_cast<int>(aProtocol);
    // The range check catches numbers cast to the enumeration, which would otherwise produce a
    // summary with no usable scheme.
    if (aHost.isEmpty() || aProtocol == TFileServerProtocol::fspNone || p < 0 || p >= cFileServerProtocolCount)
        return {};
    const QString scheme = GetFileServerProtocolScheme(aProtocol);
    // The closing "%%" is two placeholders, port and folder, not an escaped percent sign. Nothing
    // separates them, so the folder must bring its own slash: 22 and "/docs" end the text with
    // ":22/docs".
    if (!aUserName.isEmpty())
        return FormatPct(QStringLiteral("%://%@%:%%"),
                         {scheme, aUserName, aHost, QString::number(aPort), aRemoteFolder});
    return FormatPct(QStringLiteral("%://%:%%"), {scheme, aHost, QString::number(aPort), aRemoteFolder});
}

QString FormatCount(qint64 count, const QString& one, const QString& many)
{
    // Zero and negative counts take the `many` form.
    return FormatPct(count == 1 ? one : many, {QString::number(count)});
}

QString FormatPct(const QString& fmt, const QStringList& args)
{
    QString out;
    // The 16 characters per argument are only an estimate that saves reallocations; longer
    // arguments still fit.
    out.reserve(fmt.size() + 16 * args.size());
    qsizetype next = 0;
    // The format is walked once and inserted text is not scanned again, so a "%" inside a folder
    // or user name cannot use up the next argument. "%-%" with the single argument "a" gives
    // "a-%".
    for (const QChar c : fmt) {
        if (c == u'%' && next < args.size())
            out += args.at(next++);
        else
            out += c;
    }
    return out;
}

} // namespace AppCommonTypes
