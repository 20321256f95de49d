/*
 * Declares how the project database's records map to columns and JSON, and implements loading,
 * saving and caching on top of those definitions. Each RecordDef builds its definition once, and
 * CreateProjectDbModel collects them into the model that the database base class is constructed
 * with. InitializeEngine brings an opened file up to the current schema version around the base
 * class's own set-up. Project data is a single row with ID 1, with its publish passwords loaded
 * and saved in a separate step. Tags, statuses and labels are also held in memory: their reloads
 * read the table without the lock and swap the result in under it, and lookups hand out shared
 * pointers that outlive a swap.
 */
#include "data/project/ProjectDb.h"

#include "data/publish/SQLPublishProcess.h"
#include "foundation/Int64StringList.h"
#include "foundation/QzStrUtils.h"
#include "foundation/QzTagTypesU.h"

#include <QDate>
#include <QTime>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// The list's own JSON text is parsed again so that it nests as a real array, not as a quoted
// string. Parsing runs with exceptions off: text that does not parse gives a discarded value,
// which is not an array and so ends up as an empty one.
TJson ListToJson(const TQzJsonObjectList& list)
{
    TJson v = TJson::parse(list.ToJsonText().toStdString(), nullptr, false);
    return v.is_array() ? v : TJson::array();
}

// Replaces the list's content in either case: a missing member, or one that is not an array,
// empties the list, so nothing from an earlier read stays behind.
void ListFromJson(TQzJsonObjectList& list, const TJson& obj, const char* name)
{
    auto it = obj.find(name);
    if (it == obj.end() || !it->is_array()) {
        list.Clear();
        return;
    }
    list.FromJsonText(QString::fromStdString(it->dump()));
}

// Stored numbers are accepted from 0 to count - 1 only. With a count of 5, a stored 4 is cast to
// the enum, while 5 or -1 gives the default, so a value outside the known range does not reach a
// switch as an unnamed enumerator.
template <class E>
E JsonGetEnumValue(const TJson& obj, const char* name, int count, E def)
{
    const qint64 v = JsonGetInt(obj, name, static_cast<int>(def));
    return (v >= 0 && v < count) ? static_cast<E>(v) : def;
}

// Relies on fvmCorkboard being the last enumerator. One added after it would be written by number
// but read back as the default until this line follows.
constexpr int cFileViewModeCount = static_cast<int>(TFileViewMode::fvmCorkboard) + 1;

/// Replaces the getter of one column of a definition (for columns that read differently from the
/// member, e.g. with a fallback value).
void OverrideGet(TRecordDef& def, const char* column, std::function<QVariant(const TQzBaseRecord&)> get)
{
    // The assertion works in debug builds only; in a release build a misspelled column would index
    // with -1 converted to a huge size_t.
    const int i = def.FieldIndex(QString::fromLatin1(column));
    Q_ASSERT(i >= 0);
    def.Fields[size_t(i)].Get = std::move(get);
}

} // namespace

// ---- JSON sub-objects ------------------------------------------------------------------------

void TFileSession::WriteJsonMembers(TJson& obj) const
{
    obj["FileRelPath"] = FileRelPath.toStdString();
    obj["ViewMode"] = static_cast<int>(ViewMode);
}

// Members absent from the JSON do not keep their old value: the view mode, for one, falls back to
// fvmUndefined.
void TFileSession::ReadJsonMembers(const TJson& obj)
{
    FileRelPath = JsonGetString(obj, "FileRelPath");
    ViewMode = JsonGetEnumValue(obj, "ViewMode", cFileViewModeCount, TFileViewMode::fvmUndefined);
}

// The list takes ownership and the caller gets a borrowed pointer. It is fetched before the move,
// because the unique_ptr is null afterwards.
TFileSession* TFileSessionList::AddSession(const QString& relPath, TFileViewMode mode)
{
    auto item = std::make_unique<TFileSession>(relPath, mode);
    TFileSession* raw = item.get();
    Add(std::move(item));
    return raw;
}

void TProjectSession::WriteJsonMembers(TJson& obj) const
{
    obj["OpenedFiles"] = ListToJson(OpenedFiles);
    obj["LastSelectedFile"] = LastSelectedFile.toStdString();
    obj["LastOpenedFile"] = LastOpenedFile.toStdString();
    obj["LastOpenedFileMode"] = static_cast<int>(LastOpenedFileMode);
    obj["LastFolderViewMode"] = static_cast<int>(LastFolderViewMode);
}

// Both view modes go through the same range check as a single file's mode, so an unknown number
// reads as undefined, which GetValidLastFolderViewMode later turns into its caller's default.
void TProjectSession::ReadJsonMembers(const TJson& obj)
{
    ListFromJson(OpenedFiles, obj, "OpenedFiles");
    LastSelectedFile = JsonGetString(obj, "LastSelectedFile");
    LastOpenedFile = JsonGetString(obj, "LastOpenedFile");
    LastOpenedFileMode = JsonGetEnumValue(obj, "LastOpenedFileMode", cFileViewModeCount, TFileViewMode::fvmUndefined);
    LastFolderViewMode = JsonGetEnumValue(obj, "LastFolderViewMode", cFileViewModeCount, TFileViewMode::fvmUndefined);
}

void TBibliographySource::WriteJsonMembers(TJson& obj) const
{
    obj["XmlData"] = XmlData.toStdString();
    obj["SourceUid"] = SourceUid.toStdString();
}

void TBibliographySource::ReadJsonMembers(const TJson& obj)
{
    XmlData = JsonGetString(obj, "XmlData");
    SourceUid = JsonGetString(obj, "SourceUid");
}

// Adds without looking for the same uid first; FindByUid returns the earliest entry when there are
// several. The result is borrowed from the list.
TBibliographySource* TBibliographySourceList::AddSource(const QString& sourceUid, const QString& xmlData)
{
    auto item = std::make_unique<TBibliographySource>(sourceUid, xmlData);
    TBibliographySource* raw = item.get();
    Add(std::move(item));
    return raw;
}

// Linear search with an exact, case-sensitive comparison. Null items are stepped over, and the
// result stays owned by the list.
TBibliographySource* TBibliographySourceList::FindByUid(const QString& uid) const
{
    for (int i = 0; i < Count(); ++i)
        if (TBibliographySource* s = GetItem(i); s && s->SourceUid == uid)
            return s;
    return nullptr;
}

// A function-local static runs the registration once, even when several threads arrive together;
// later calls cost only a check.
void RegisterProjectDbJsonClasses()
{
    static const bool once = [] {
        QzJsonRegistry::RegisterClass(QStringLiteral("TFileSession"), [] { return std::make_unique<TFileSession>(); });
        QzJsonRegistry::RegisterClass(QStringLiteral("TBibliographySource"),
                                      [] { return std::make_unique<TBibliographySource>(); });
        TPublishSettings::RegisterJsonClasses();
        return true;
    }();
    (void)once;
}

// ---- TSQLProjectData ---------------------------------------------------------------------------

TSQLProjectData::TSQLProjectData() = default;

// The JSON classes are registered before the definition is handed out, so the list columns can
// create their items by class name as soon as a row is read through it. The definition itself is a
// function-local static, which makes the returned reference valid until the program ends.
const TRecordDef& TSQLProjectData::RecordDef()
{
    RegisterProjectDbJsonClasses();
    using R = TSQLProjectData;
    static const TRecordDef def = [] {
        TRecordDef d = TRecordDefBuilder<R>(QStringLiteral("ProjectData"), TSQLBaseAppSpecific::RecordDef())
                           .Text("ProjectName", &R::ProjectName)
                           .Text("ActivatedTheme", &R::ActivatedTheme)
                           .Text("SiteName", &R::SiteName)
                           .Text("SiteSlogon", &R::SiteSlogon)
                           .Text("CopyrightDescription", &R::CopyrightDescription)
                           .Text("LangCode", &R::LangCode)
                           .Json("PublishSettingsList", &R::PublishSettingsList)
                           .Text("SiteLogo", &R::SiteLogo)
                           .Text("GoogleAnalyticsId", &R::GoogleAnalyticsId)
                           .Bool("IncludeBackLink", &R::IncludeBackLink)
                           .DateTime("SiteGenRelatedDataLastModTimeUtc", &R::SiteGenRelatedDataLastModTimeUtc)
                           .Text("Favicon", &R::Favicon)
                           .Json("ExcludedDirList", &R::ExcludedDirList)
                           .Bool("IsCorkboardFreeformMode", &R::IsCorkboardFreeformMode)
                           .Json("LastUsedFiles", &R::LastUsedFiles)
                           .Text("ProjectNotes", &R::ProjectNotes)
                           .Bool("CountSpacesAsCharacters", &R::CountSpacesAsCharacters)
                           .Member("PendingDocTypesToIndex", TFieldKind::Set, &R::PendingDocTypesToIndex)
                           .Float("CorkboardAdditionalScale", &R::CorkboardAdditionalScale)
                           .Json("MainOutlineOptions", &R::MainOutlineOptions)
                           .Json("LastSession", &R::LastSession)
                           .Text("HomePageFile", &R::HomePageFile)
                           .Int("CorkboardBackColor", &R::CorkboardBackColor)
                           .Enum("CardTextSourceProp", &R::CardTextSourceProp)
                           .Json("BibliographyList", &R::BibliographyList)
                           .Bool("UserAllowOneDriveOfficeSyncIntegration", &R::UserAllowOneDriveOfficeSyncIntegration)
                           .Int("AutoSaveInterval", &R::AutoSaveInterval)
                           .Text("LastBackupTarget", &R::LastBackupTarget)
                           .DateTime("LastBackupTime", &R::LastBackupTime)
                           .OnInitializeTable([](TQzSQLRestServerDB& db, const QString& column) {
                               // A table from before the corkboard colour: its rows get white, not NULL.
                               if (column.compare(QLatin1String("CorkboardBackColor"), Qt::CaseInsensitive) == 0)
                                   db.Execute(QStringLiteral("UPDATE ProjectData SET CorkboardBackColor = ? "
                                                             "WHERE CorkboardBackColor IS NULL"),
                                              {qint64(cCorkboardDefaultBackColor)});
                           })
                           .Build();
        // The set column: a bit mask held in TDocPropTypes.
        const int setIdx = d.FieldIndex(QStringLiteral("PendingDocTypesToIndex"));
        // The member is a set type, so the plain getter is replaced by one that gives its bits as
        // an integer.
        d.Fields[size_t(setIdx)].Get = [](const TQzBaseRecord& r) {
            return QVariant(static_cast<const R&>(r).PendingDocTypesToIndex.Bits());
        };
        // Mirror of the getter above. A NULL converts to 0 and so reads as the empty set.
        d.Fields[size_t(setIdx)].Set = [](TQzBaseRecord& r, const QVariant& v) {
            static_cast<R&>(r).PendingDocTypesToIndex = TDocPropTypes::FromBits(v.toLongLong());
        };
        // Read fix-ups, which are therefore also what is written.
        OverrideGet(d, "LangCode",
                    [](const TQzBaseRecord& r) { return QVariant(static_cast<const R&>(r).GetLangCode()); });
        // A zero or negative scale is read, and therefore stored, as 1.0; 0.5 stays 0.5.
        OverrideGet(d, "CorkboardAdditionalScale", [](const TQzBaseRecord& r) {
            return QVariant(static_cast<const R&>(r).GetCorkboardAdditionalScale());
        });
        // NULL (a column just added) reads as the default, not 0.
        const int colorIdx = d.FieldIndex(QStringLiteral("CorkboardBackColor"));
        // Works together with the table initialisation above: that one fills the NULLs of existing
        // rows, this one covers a NULL that still arrives in a read.
        d.Fields[size_t(colorIdx)].Set = [](TQzBaseRecord& r, const QVariant& v) {
            static_cast<R&>(r).CorkboardBackColor = v.isNull() ? cCorkboardDefaultBackColor : qint32(v.toLongLong());
        };
        return d;
    }();
    return def;
}

// An empty code means English. The member itself stays empty, so direct readers of LangCode must
// handle that themselves.
QString TSQLProjectData::GetLangCode() const
{
    return LangCode.isEmpty() ? QStringLiteral("en") : LangCode;
}

double TSQLProjectData::GetCorkboardAdditionalScale() const
{
    return CorkboardAdditionalScale <= 0 ? 1.0 : CorkboardAdditionalScale;
}

// Gives the fallback without changing the member, whereas LoadProjectData puts the default name
// into the record it loads.
QString TSQLProjectData::GetActivatedOrDefaultTheme() const
{
    return ActivatedTheme.isEmpty() ? QString::fromLatin1(cDefaultWebsiteThemeName) : ActivatedTheme;
}

// An undefined mode and the document content mode do not count as a folder's view, so both give
// the caller's default.
TFileViewMode TSQLProjectData::GetValidLastFolderViewMode(TFileViewMode defaultMode) const
{
    const TFileViewMode m = LastSession.LastFolderViewMode;
    if (m == TFileViewMode::fvmUndefined || m == TFileViewMode::fvmDocContent)
        return defaultMode;
    return m;
}

// The folder is kept with the website settings that have no upload server (fspNone), the same
// entry LoadProjectData fills from older upload settings. The entry is requested through the
// Ensure call, which is why this getter is not const.
QString TSQLProjectData::GetWebsitePublishLocalOutputFolder()
{
    TPublishSettings* s =
        PublishSettingsList.EnsureSettingsObjectExist(TPublishType::ptWebsite, TFileServerProtocol::fspNone);
    return s->GetLocalTargetFolder(true);
}

// Works on its own copy of the list. Sorting ignores case and is stable, so "Docs" and "docs" keep
// the order they came in.
QStringList TSQLProjectData::SortedExcludedDirs(QStringList dirs)
{
    std::stable_sort(dirs.begin(), dirs.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return dirs;
}

// Assigning through here keeps the stored list sorted; a direct assignment to the member would
// not.
void TSQLProjectData::SetExcludedDirList(const QStringList& dirs)
{
    ExcludedDirList = SortedExcludedDirs(dirs);
}

// The stored number has red in its lowest byte, while the result has red in its highest, so the
// outer bytes change places. A stored 0x112233 gives 0x330000 | 0x2200 | 0x11 = 0x332211. With
// anything in the top byte, white is returned.
quint32 TSQLProjectData::GetCorkboardBackColorRgb() const
{
    const quint32 bgr = quint32(CorkboardBackColor);
    if (bgr & 0xFF000000u) // a system colour of the other platform: no meaning here
        return 0xFFFFFFu;
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

// The inverse swap: 0x332211 is stored as 0x112233. An alpha byte in the argument is masked away,
// so the stored number has an empty top byte and GetCorkboardBackColorRgb will not take it for a
// system colour.
void TSQLProjectData::SetCorkboardBackColorRgb(quint32 rgb)
{
    CorkboardBackColor = qint32(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

// The base makes the copy, and the two members assigned here are not among the columns RecordDef
// names. Ownership passes through a raw pointer because a unique_ptr to the base cannot be
// converted down directly.
std::unique_ptr<TSQLProjectData> TSQLProjectData::CloneAsNewCopy() const
{
    std::unique_ptr<TQzBaseRecord> c = TQzBaseRecord::CloneAsNewCopy();
    auto* p = static_cast<TSQLProjectData*>(c.release());
    p->IsOfficeProjectStoredInOneDrive = IsOfficeProjectStoredInOneDrive;
    p->LastStructChangeTime = LastStructChangeTime;
    return std::unique_ptr<TSQLProjectData>(p);
}

// Two members do not go back to empty or zero: IncludeBackLink becomes true and the corkboard
// colour becomes its default.
void TSQLProjectData::ResetFieldValues()
{
    TSQLBaseAppSpecific::ResetFieldValues();
    ActivatedTheme.clear();
    CopyrightDescription.clear();
    Favicon.clear();
    GoogleAnalyticsId.clear();
    LangCode.clear();
    ProjectName.clear();
    SiteLogo.clear();
    SiteName.clear();
    SiteSlogon.clear();
    IncludeBackLink = true;
    PublishSettingsList.Clear();
    ExcludedDirList.clear();
    LastUsedFiles.clear();
    BibliographyList.Clear();
    CorkboardBackColor = cCorkboardDefaultBackColor;
}

// ---- tags, statuses, labels, the rest ----------------------------------------------------------

const TRecordDef& TSQLTag::RecordDef()
{
    using R = TSQLTag;
    // The index serves the lookups by TagName, which run on each load by name and each check
    // before a tag is added.
    static const TRecordDef def = TRecordDefBuilder<R>(QStringLiteral("Tag"), TSQLBaseAppSpecific::RecordDef())
                                      .Text("TagName", &R::TagName)
                                      .Int("ParentGroupId", &R::ParentGroupId)
                                      .Index({QStringLiteral("TagName")})
                                      .Build();
    return def;
}

// The parent group returns to -1, not 0. LoadTagByName relies on this reset to clear leftovers
// before it reuses a record for a new tag.
void TSQLTag::ResetFieldValues()
{
    TSQLBaseAppSpecific::ResetFieldValues();
    TagName.clear();
    ParentGroupId = -1;
}

// The downcast holds because the copy has the type of the record it was made from. The shared_ptr
// takes over the released pointer.
std::shared_ptr<TSQLTag> TSQLTag::Clone() const
{
    return std::shared_ptr<TSQLTag>(static_cast<TSQLTag*>(CloneAsNewCopy().release()));
}

// Compares without case over all of Unicode and returns the first match in list order, or null.
// The returned pointer shares the listed tag and is not a copy.
std::shared_ptr<TSQLTag> TSQLTagList::GetTagByName(const QString& name) const
{
    for (const auto& t : FItems)
        if (t->TagName.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    return nullptr;
}

const TRecordDef& TSQLRecentFile::RecordDef()
{
    using R = TSQLRecentFile;
    static const TRecordDef def = TRecordDefBuilder<R>(QStringLiteral("RecentFile"), TSQLBaseAppSpecific::RecordDef())
                                      .Text("RelPath", &R::RelPath)
                                      .DateTime("LastUseTime", &R::LastUseTime)
                                      .Build();
    return def;
}

const TRecordDef& TSQLStatus::RecordDef()
{
    using R = TSQLStatus;
    static const TRecordDef def = TRecordDefBuilder<R>(QStringLiteral("Status"), TSQLBaseAppSpecific::RecordDef())
                                      .Text("StatusName", &R::StatusName)
                                      .Int("IconIndex", &R::IconIndex)
                                      .Bool("Disabled", &R::Disabled)
                                      .Build();
    return def;
}

// The icon index goes back to -1, the same number GetCachedStatusIconIndexById gives for an
// unknown status.
void TSQLStatus::ResetFieldValues()
{
    TSQLBaseAppSpecific::ResetFieldValues();
    StatusName.clear();
    IconIndex = -1;
    Disabled = false;
}

const TRecordDef& TSQLLabel::RecordDef()
{
    using R = TSQLLabel;
    static const TRecordDef def = TRecordDefBuilder<R>(QStringLiteral("Label"), TSQLBaseAppSpecific::RecordDef())
                                      .Text("LabelName", &R::LabelName)
                                      .Int("IconIndex", &R::IconIndex)
                                      .Bool("Disabled", &R::Disabled)
                                      .Build();
    return def;
}

void TSQLLabel::ResetFieldValues()
{
    TSQLBaseAppSpecific::ResetFieldValues();
    LabelName.clear();
    IconIndex = -1;
    Disabled = false;
}

// Built on the full-text base record, unlike the other definitions here, and its rows are fetched
// by rowid (see LoadFtsRecordById).
const TRecordDef& TSQLDocFTS::RecordDef()
{
    using R = TSQLDocFTS;
    static const TRecordDef def = TRecordDefBuilder<R>(QStringLiteral("DocFTS"), TSQLBaseFTSRecord::RecordDef())
                                      .Text("Content", &R::Content)
                                      .Text("FileName", &R::FileName)
                                      .Build();
    return def;
}

// A new record starts with both times at the unset date instead of an invalid QDateTime, just as
// ResetFieldValues leaves them.
TSQLFileFtsInfo::TSQLFileFtsInfo() : DocContentLastSaveTimeUtc(UnsetDateUtc()), MetadataLastSaveTimeUtc(UnsetDateUtc())
{}

// The marker is midnight of 9 January 1900 in local time, converted to UTC, so its UTC value
// depends on the time zone: where local time was one hour ahead, it is 8 January 23:00. It is
// computed once per run; compare against this function, not against a literal date.
QDateTime TSQLFileFtsInfo::UnsetDateUtc()
{
    static const QDateTime unset = QDateTime(QDate(1900, 1, 9), QTime(0, 0), Qt::LocalTime).toUTC();
    return unset;
}

const TRecordDef& TSQLFileFtsInfo::RecordDef()
{
    using R = TSQLFileFtsInfo;
    static const TRecordDef def = TRecordDefBuilder<R>(QStringLiteral("FileFtsInfo"), TSQLBaseAppSpecific::RecordDef())
                                      .DateTime("DocContentLastSaveTimeUtc", &R::DocContentLastSaveTimeUtc)
                                      .Int("LastSaveFileSize", &R::LastSaveFileSize)
                                      .DateTime("MetadataLastSaveTimeUtc", &R::MetadataLastSaveTimeUtc)
                                      .Text("FileName", &R::FileName)
                                      .Text("RelPath", &R::RelPath)
                                      .Text("FileExt", &R::FileExt)
                                      .Build();
    return def;
}

void TSQLFileFtsInfo::ResetFieldValues()
{
    TSQLBaseAppSpecific::ResetFieldValues();
    DocContentLastSaveTimeUtc = UnsetDateUtc();
    MetadataLastSaveTimeUtc = UnsetDateUtc();
    LastSaveFileSize = 0;
    FileName.clear();
    RelPath.clear();
    FileExt.clear();
}

const TRecordDef& TSQLSingleWordDocCompileOptions::RecordDef()
{
    using R = TSQLSingleWordDocCompileOptions;
    static const TRecordDef def =
        TRecordDefBuilder<R>(QStringLiteral("SingleWordDocCompileOptions"), TSQLBaseAppSpecific::RecordDef())
            .Bool("AppleGlobalStylesToDestFileBeforeCompile", &R::AppleGlobalStylesToDestFileBeforeCompile)
            .Build();
    return def;
}

// ---- TProjectDb ----------------------------------------------------------------------------

TProjectDb::TProjectDb() : TBaseDbSvr(CreateProjectDbModel()) {}

TProjectDb::~TProjectDb() = default;

// Runs while the base class's constructor argument is being made, before any member of TProjectDb
// exists, so it must not depend on instance state. The model receives pointers to the static
// definitions, which live until the program ends. A new record type has to be added to this list
// to be part of the project database.
TQzModel TProjectDb::CreateProjectDbModel()
{
    return TQzModel({&TSQLQzOptionRecord::RecordDef(), &TSQLColumnInfoGroup::RecordDef(), &TSQLProjectData::RecordDef(),
                     &TSQLTag::RecordDef(), &TSQLRecentFile::RecordDef(), &TSQLPublishProcess::RecordDef(),
                     &TSQLStatus::RecordDef(), &TSQLLabel::RecordDef(), &TSQLDocFTS::RecordDef(),
                     &TSQLFileFtsInfo::RecordDef(), &TSQLSingleWordDocCompileOptions::RecordDef()});
}

// The version is read before anything else, as each step depends on what the file was at opening.
// A file at 0 loses its full-text table and its column layouts, one at 2 loses only the layouts,
// and one at 3 or above keeps both.
void TProjectDb::InitializeEngine()
{
    const int version = ReadDbSchemaVersionNum();
    // A file that was never versioned may hold a full-text table of an older layout: build it anew.
    if (version == 0)
        Execute(QStringLiteral("DROP TABLE IF EXISTS DocFTS"));
    // Must follow the drop above, so that the base set-up finds no old DocFTS table, and precede
    // the DELETE below, which needs ColumnInfoGroup to exist even in a brand-new file.
    TBaseDbSvr::InitializeEngine();
    // Column layouts stored before version 3 do not match today's columns.
    if (version < 3)
        Execute(QStringLiteral("DELETE FROM ColumnInfoGroup WHERE ID > 0"));
    // The version is written at once, so that no later opening takes this (now current) file for
    // an unversioned one and drops its index or layouts; the upgrade steps read the version the
    // file had when it was opened.
    FDbSchemaVersionAtOpen = version;
    // Only ever raises the number: a file with a higher version than this program knows keeps its
    // own.
    if (version < cProjectDbSchemaVersion)
        WriteDbSchemaVersionNum(cProjectDbSchemaVersion);
}

namespace {

/// True when a column list (empty: all columns) names the publish settings.
bool FieldsIncludePublishSettings(const QString& fieldsCsv)
{
    // A blank list stands for all columns, as in the record calls it is passed on to.
    if (fieldsCsv.trimmed().isEmpty())
        return true;
    // Whole names are compared, trimmed and without case: "ID, publishsettingslist" matches,
    // "PublishSettings" does not.
    for (const QString& f : fieldsCsv.split(u','))
        if (f.trimmed().compare(QStringLiteral("PublishSettingsList"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

bool TProjectDb::LoadProjectData(TSQLProjectData& rec, const QString& fieldsCsv)
{
    bool ok = Retrieve(qint64(1), rec, fieldsCsv, QStringLiteral("ID"));
    if (!ok) {
        rec.ID = 1;
        rec.CopyrightDescription = QStringLiteral("© MyOrganization.");
        ok = AddSingleRecordToDb(rec) > 0;
    }
    if (ok && rec.ActivatedTheme.isEmpty())
        rec.ActivatedTheme = QString::fromLatin1(cDefaultWebsiteThemeName);

    // Older builds kept the local website output folder in the upload targets' settings; the
    // target without upload is now their master. Only when the publish settings were read: writing
    // back a list that was never loaded would wipe the stored one.
    const bool settingsLoaded = FieldsIncludePublishSettings(fieldsCsv);
    if (ok && settingsLoaded) {
        // The pointer belongs to the settings list and is used for the rest of this block.
        TPublishSettings* local =
            rec.PublishSettingsList.EnsureSettingsObjectExist(TPublishType::ptWebsite, TFileServerProtocol::fspNone);
        if (local->LocalTargetFolder().isEmpty()) {
            // FTP settings come first; SFTP is asked only when there is no FTP entry at all.
            TPublishSettings* old =
                rec.PublishSettingsList.GetSettngsObjectByType(TPublishType::ptWebsite, TFileServerProtocol::fspFTP);
            if (!old)
                old = rec.PublishSettingsList.GetSettngsObjectByType(TPublishType::ptWebsite,
                                                                     TFileServerProtocol::fspSFTP);
            // Copying happens only into an empty local folder and from a filled one. Once it is
            // stored, the next load finds the local folder set and skips this block, so a later
            // choice by the user is not overwritten.
            if (old && !old->LocalTargetFolder().isEmpty()) {
                local->SetLocalTargetFolder(old->LocalTargetFolder());
                local->SetLocalTargetFileName(old->LocalTargetFileName());
                local->SetTempLocalTargetFolder(old->TempLocalTargetFolder());
                // Writes this one column, so the defaults put into rec above, such as the theme,
                // do not reach the database by this path.
                BatchUpdateSingleRecord(rec, QStringLiteral("PublishSettingsList"));
            }
        }
        // Passwords come by a separate call that is given the database's folder path, and need the
        // settings list to be loaded first. SaveProjectData holds the matching save.
        rec.PublishSettingsList.LoadPasswords(FolderPath());
    }
    return ok;
}

// Passwords are saved only when the column list covers the publish settings: with a partial list,
// rec may hold settings that were never loaded. The result reports the row update alone.
bool TProjectDb::SaveProjectData(TSQLProjectData& rec, const QString& fieldsCsv, bool asyncSave)
{
    const bool ok = BatchUpdateSingleRecord(rec, fieldsCsv, false, asyncSave);
    if (FieldsIncludePublishSettings(fieldsCsv))
        rec.PublishSettingsList.SavePasswords(FolderPath());
    return ok;
}

// Keeps one row per publish type: an existing one is loaded, otherwise rec is added with the type
// set. Other members of rec go into the new row with whatever they held.
bool TProjectDb::LoadProjectPublishProcess(TPublishType publishType, TSQLPublishProcess& rec, const QString& fieldsCsv)
{
    if (RetrieveWhere(rec, QStringLiteral("PublishType=?"), {qint64(static_cast<int>(publishType))}, fieldsCsv))
        return true;
    rec.ID = 0; // drawn by the add
    rec.PublishType = publishType;
    return AddSingleRecordToDb(rec) > 0;
}

// ---- tags

// Tag names are compared through the column's caseless collation, as `TagExists` and the cache do:
// SQLite's lower() folds only A to Z, so a name beyond ASCII would never be found and a lookup that
// creates would double the tag.
bool TProjectDb::LoadTagByName(TSQLTag& rec, const QString& name, bool aCreateNewIfNotExist)
{
    // The name is bound as a parameter, so quotes in a tag name need no escaping.
    if (RetrieveWhere(rec, QStringLiteral("TagName=?"), {name}))
        return true;
    if (!aCreateNewIfNotExist)
        return false;
    // Clears what rec held before, so that an earlier tag's group does not end up in the new row.
    // The tag cache is not touched here; a new tag appears there after a forced reload or
    // AddTagToCache.
    rec.ResetFieldValues(); // the id is drawn by the add
    rec.TagName = name;
    return AddSingleRecordToDb(rec) > 0;
}

// Fetches the ID column only. 0 means no such tag, which works as a marker because tag lists are
// read with ID > 0.
qint64 TProjectDb::LoadTagIdByName(const QString& name)
{
    TSQLTag t;
    return RetrieveWhere(t, QStringLiteral("TagName=?"), {name}, QStringLiteral("ID")) ? t.ID : 0;
}

// Asks the table and not the cache, so it also sees tags that were stored but not yet cached.
bool TProjectDb::TagExists(const QString& name)
{
    return QueryValue(QStringLiteral("SELECT ID FROM Tag WHERE TagName=? LIMIT 1"), {name}).isValid();
}

// Has three outcomes: null when the name is taken, a tag with its new ID when it was stored, and a
// tag with ID 0 when storing failed. Callers must check both the pointer and the ID.
std::unique_ptr<TSQLTag> TProjectDb::AddNewTag(const QString& name)
{
    if (TagExists(name))
        return nullptr;
    auto tag = std::make_unique<TSQLTag>();
    tag->TagName = name; // the id is drawn by the add
    // The reload is forced because an unforced one returns at once when tags are already cached.
    // It also puts the new tag in its place by name.
    if (AddSingleRecordToDb(*tag) > 0)
        LoadTagsIntoCache(true);
    else
        tag->ID = 0;
    return tag;
}

// Reads the table directly and appends to the list without clearing it. One record is refilled row
// by row, so each entry takes its values before the next FillOne.
void TProjectDb::LoadTagsAsStringTagObjects(TStringTagList& list, bool orderByName)
{
    TSQLTag t;
    t.FillPrepare(*this, orderByName ? QStringLiteral("ID > 0 ORDER BY TagName") : QStringLiteral("ID > 0"));
    while (t.FillOne())
        list.Add(new TStringTag(t.ID, t.TagName, 0));
}

// Returns a record with the query prepared but no row read yet: the caller steps through the rows
// with FillOne.
std::unique_ptr<TSQLTag> TProjectDb::CreateAndLoadTags(const QString& fieldsCsv, const QString& orderColumn)
{
    auto t = std::make_unique<TSQLTag>();
    QString where = QStringLiteral("ID > 0");
    if (!orderColumn.isEmpty()) {
        // A column name cannot be bound as a parameter and is joined into the SQL text, so only
        // names the Tag definition knows are let through; others throw.
        if (!TSQLTag::RecordDef().IsColumn(orderColumn))
            throw EQzRecordError(QStringLiteral("Tag has no column ") + orderColumn);
        where += QStringLiteral(" ORDER BY ") + orderColumn;
    }
    t->FillPrepare(*this, where, {}, fieldsCsv);
    return t;
}

// Takes no lock itself: callers hold FTagCacheLocker. The index maps an ID to a position in
// FTagCache and must be rebuilt whenever positions shift.
void TProjectDb::RebuildTagIdIndex()
{
    FTagCacheIdIndex.clear();
    for (int i = 0; i < FTagCache.Count(); ++i)
        FTagCacheIdIndex.insert(FTagCache.Items(i)->ID, i);
}

// Two threads may both pass the first check and read; the later swap then wins, and both results
// are complete lists. A project without tags is read again on each call, because an empty cache
// looks like one not loaded.
void TProjectDb::LoadTagsIntoCache(bool aForcedReload)
{
    {
        std::lock_guard<std::recursive_mutex> g(FTagCacheLocker);
        if (FTagCache.Count() > 0 && !aForcedReload)
            return;
    }
    // Read outside the lock; the swap below is what readers see.
    TSQLTagList fresh;
    TSQLTag t;
    t.FillPrepare(*this, QStringLiteral("ID > 0 ORDER BY TagName"));
    while (t.FillOne())
        fresh.CloneAndAdd(t);
    // The list and its index change under one lock, so no reader can pair a new list with old
    // positions.
    std::lock_guard<std::recursive_mutex> g(FTagCacheLocker);
    FTagCache = std::move(fresh);
    RebuildTagIdIndex();
}

int TProjectDb::GetCahcedTagCount() const
{
    std::lock_guard<std::recursive_mutex> g(FTagCacheLocker);
    return FTagCache.Count();
}

// The bounds check matters even for callers that asked for the count first: the lock is released
// between the two calls, and a reload may have shortened the list. Null means out of range.
std::shared_ptr<TSQLTag> TProjectDb::GetCachedTagByIndex(int index) const
{
    std::lock_guard<std::recursive_mutex> g(FTagCacheLocker);
    if (index < 0 || index >= FTagCache.Count())
        return nullptr;
    return FTagCache.Items(index);
}

// Uses the ID index in place of a search. Null means not cached, which is also the answer for
// every ID before the first load.
std::shared_ptr<TSQLTag> TProjectDb::GetCachedTagById(qint64 id) const
{
    std::lock_guard<std::recursive_mutex> g(FTagCacheLocker);
    auto it = FTagCacheIdIndex.constFind(id);
    if (it == FTagCacheIdIndex.constEnd())
        return nullptr;
    return FTagCache.Items(it.value());
}

std::shared_ptr<TSQLTag> TProjectDb::GetCachedTagByName(const QString& name) const
{
    std::lock_guard<std::recursive_mutex> g(FTagCacheLocker);
    return FTagCache.GetTagByName(name);
}

// Appends at the end, so the cache is no longer in name order until the next reload. The ID is
// read before the move, which leaves the parameter null.
int TProjectDb::AddTagToCache(std::shared_ptr<TSQLTag> tag)
{
    std::lock_guard<std::recursive_mutex> g(FTagCacheLocker);
    const int pos = FTagCache.Count();
    FTagCacheIdIndex.insert(tag->ID, pos);
    FTagCache.Add(std::move(tag));
    return pos;
}

bool TProjectDb::DeleteTagFromCache(qint64 tagId)
{
    std::lock_guard<std::recursive_mutex> g(FTagCacheLocker);
    auto it = FTagCacheIdIndex.find(tagId);
    if (it == FTagCacheIdIndex.end())
        return false;
    // Deleting moves the later tags down one place: with IDs 7, 8, 9 at positions 0, 1, 2,
    // removing 8 puts 9 at 1 while the index still says 2. Hence the rebuild before the lock is
    // released.
    FTagCache.Delete(it.value());
    RebuildTagIdIndex();
    return true;
}

// Works from the cache: a tag that is not cached is refused without a query. The row is deleted
// first and the cache entry after it, so a failed delete leaves the tag visible.
bool TProjectDb::DeleteTagById(qint64 tagId)
{
    if (!GetCachedTagById(tagId))
        return false;
    if (!BatchDeleteMultipleRecords(TSQLTag::RecordDef(), {tagId}))
        return false;
    DeleteTagFromCache(tagId);
    return true;
}

QString TProjectDb::GetCahcedTagNamesCsv(const QString& separator) const
{
    std::lock_guard<std::recursive_mutex> g(FTagCacheLocker);
    QStringList names;
    for (int i = 0; i < FTagCache.Count(); ++i)
        names << FTagCache.Items(i)->TagName;
    return names.join(separator);
}

// Names follow the order of tagIds, and IDs that are not cached are left out. The lock is held
// over the whole loop so that the names come from one state of the cache; GetCachedTagById locks
// it again on the same thread, which is why the mutex is recursive.
QString TProjectDb::GetCahcedTagNamesCsv(const TInt64StringList& tagIds, const QString& separator) const
{
    std::lock_guard<std::recursive_mutex> g(FTagCacheLocker);
    QStringList names;
    for (int i = 0; i < tagIds.Count(); ++i)
        if (auto t = GetCachedTagById(tagIds.GetInt64(i)))
            names << t->TagName;
    return names.join(separator);
}

// Appends to the list without clearing it. With sort, the whole list is ordered by name, including
// entries it held before the call.
void TProjectDb::GetCahcedTagsAsStringObjectList(const TInt64StringList& tagIds, TStringTagList& list, bool sort) const
{
    std::lock_guard<std::recursive_mutex> g(FTagCacheLocker);
    for (int i = 0; i < tagIds.Count(); ++i)
        if (auto t = GetCachedTagById(tagIds.GetInt64(i)))
            list.Add(new TStringTag(t->ID, t->TagName, 0, true));
    if (sort && list.Count() > 0)
        list.SortByTagName();
}

// Repeats the template once per cached tag, with no separator. The name is HTML-escaped first:
// "[{{tagName}}]" with the tags R&D and Home gives "[R&amp;D][Home]". The placeholder matches in
// any case.
QString TProjectDb::WrapCahcedTagNamesAsHtml(const TInt64StringList& tagIds, const QString& htmlTemplate) const
{
    std::lock_guard<std::recursive_mutex> g(FTagCacheLocker);
    QString result;
    for (int i = 0; i < tagIds.Count(); ++i)
        if (auto t = GetCachedTagById(tagIds.GetInt64(i)))
            result += QzStrUtils::ReplaceAllIgnoreCase(htmlTemplate, QStringLiteral("{{tagName}}"),
                                                       t->TagName.toHtmlEscaped());
    return result;
}

// ---- statuses and labels (the same code over two tables)

namespace {
// Declared without a body, so using the shared code with a record type that has no specialisation
// fails at link time. The names returned must equal the columns in that type's RecordDef.
template <class R>
const char* NameColumn();
template <>
const char* NameColumn<TSQLStatus>()
{
    return "StatusName";
}
template <>
const char* NameColumn<TSQLLabel>()
{
    return "LabelName";
}

// Needed because the loading loop refills a single record: caching that record itself would leave
// every ID pointing at the last row.
template <class R>
std::shared_ptr<R> CloneRow(const R& row)
{
    return std::shared_ptr<R>(static_cast<R*>(row.CloneAsNewCopy().release()));
}
} // namespace

// Once rows are cached, only a forced call reads the table again. The query runs without the lock,
// so lookups go on with the old rows meanwhile, and rows already handed out stay alive through
// their shared pointers.
template <class R>
void TProjectDb::EnsureAllLoaded(TRowCache<R>& cache, bool forced)
{
    {
        std::lock_guard<std::mutex> g(cache.Lock);
        if (!cache.Rows.empty() && !forced)
            return;
    }
    std::map<qint64, std::shared_ptr<R>> fresh;
    R row;
    row.FillPrepare(*this, QStringLiteral("ID > 0 ORDER BY ID"));
    while (row.FillOne())
        fresh[row.ID] = CloneRow(row);
    std::lock_guard<std::mutex> g(cache.Lock);
    cache.Rows = std::move(fresh);
}

// Looks in the cache first and, with ensureLoaded, then reads the one row. An ID that is not in
// the table is not remembered, so each such lookup queries again.
template <class R>
std::shared_ptr<R> TProjectDb::GetCached(TRowCache<R>& cache, qint64 id, bool ensureLoaded)
{
    {
        std::lock_guard<std::mutex> g(cache.Lock);
        auto it = cache.Rows.find(id);
        if (it != cache.Rows.end())
            return it->second;
    }
    if (!ensureLoaded)
        return nullptr;
    R row;
    if (!Retrieve(id, row, QString(), QStringLiteral("ID")))
        return nullptr;
    auto shared = CloneRow(row);
    std::lock_guard<std::mutex> g(cache.Lock);
    // Another thread may have cached the same ID while this one was reading. emplace keeps the
    // entry already there, and returning it->second gives both callers the same object.
    auto [it, inserted] = cache.Rows.emplace(id, shared);
    return it->second;
}

// Returns the record with its query prepared; rows are read by the caller's FillOne.
template <class R>
std::unique_ptr<R> TProjectDb::CreateAndLoadList(bool enabledOnly, const QString& fieldsCsv)
{
    auto r = std::make_unique<R>();
    QString where = QStringLiteral("ID > 0 ORDER BY ID");
    // The condition goes in front because the text already ends in ORDER BY. IfNull counts a row
    // with no value in Disabled as enabled.
    if (enabledOnly)
        where = QStringLiteral("(IfNull(Disabled, 0)=0) AND ") + where;
    r->FillPrepare(*this, where, {}, fieldsCsv);
    return r;
}

template <class R>
void TProjectDb::LoadListAsTagList(TStringTagList& list, bool enabledOnly, const QString& fieldsCsv)
{
    QString fields = fieldsCsv;
    // An empty list already means all columns and must stay empty. "ID" for statuses becomes
    // "ID,StatusName,Disabled".
    if (!fields.isEmpty()) // the name and the flag are what a tag is made of
        fields = QStringLiteral("%1,%2,Disabled").arg(fields, QLatin1String(NameColumn<R>()));
    auto r = CreateAndLoadList<R>(enabledOnly, fields);
    while (r->FillOne())
        list.Add(new TStringTag(r->ID, r->Name(), 0, !r->Disabled));
}

void TProjectDb::EnsureAllStatusLoadedIntoCache(bool aForcedReload)
{
    EnsureAllLoaded(FStatusCache, aForcedReload);
}
std::shared_ptr<TSQLStatus> TProjectDb::GetCachedStatus(qint64 id, bool aEnsureLoaded)
{
    return GetCached(FStatusCache, id, aEnsureLoaded);
}
// Reads the row when it is not cached, so this can query the database. -1 stands for an unknown
// status as well as for one without an icon.
qint32 TProjectDb::GetCachedStatusIconIndexById(qint64 id)
{
    auto s = GetCachedStatus(id, true);
    return s ? s->IconIndex : -1;
}
QString TProjectDb::GetCachedStatusNameById(qint64 id)
{
    auto s = GetCachedStatus(id, true);
    return s ? s->StatusName : QString();
}
std::unique_ptr<TSQLStatus> TProjectDb::CreateAndLoadStatusList(bool enabledOnly, const QString& fieldsCsv)
{
    return CreateAndLoadList<TSQLStatus>(enabledOnly, fieldsCsv);
}
void TProjectDb::LoadStatusListAsTagList(TStringTagList& list, bool enabledOnly, const QString& fieldsCsv)
{
    LoadListAsTagList<TSQLStatus>(list, enabledOnly, fieldsCsv);
}

void TProjectDb::EnsureAllLabelLoadedIntoCache(bool aForcedReload)
{
    EnsureAllLoaded(FLabelCache, aForcedReload);
}
std::shared_ptr<TSQLLabel> TProjectDb::GetCachedLabel(qint64 id, bool aEnsureLoaded)
{
    return GetCached(FLabelCache, id, aEnsureLoaded);
}
qint32 TProjectDb::GetCachedLabelIconIndexById(qint64 id)
{
    auto s = GetCachedLabel(id, true);
    return s ? s->IconIndex : -1;
}
// An unknown label gives an empty string, not an error; like the status lookup, it may read the
// row from the table.
QString TProjectDb::GetCachedLabelNameById(qint64 id)
{
    auto s = GetCachedLabel(id, true);
    return s ? s->LabelName : QString();
}
std::unique_ptr<TSQLLabel> TProjectDb::CreateAndLoadLabelList(bool enabledOnly, const QString& fieldsCsv)
{
    return CreateAndLoadList<TSQLLabel>(enabledOnly, fieldsCsv);
}
void TProjectDb::LoadLabelListAsTagList(TStringTagList& list, bool enabledOnly, const QString& fieldsCsv)
{
    LoadListAsTagList<TSQLLabel>(list, enabledOnly, fieldsCsv);
}

// Selects by SQLite's rowid, not by an ID column as the other tables do. False when there is no
// such row.
bool TProjectDb::LoadFtsRecordById(qint64 rowId, TSQLDocFTS& rec)
{
    return RetrieveWhere(rec, QStringLiteral("rowid=?"), {rowId});
}
