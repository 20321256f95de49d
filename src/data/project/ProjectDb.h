#pragma once

// The project database "project.metad" in a project's root folder: the settings row, tags, statuses,
// labels, recently used files, publish runs, the full-text tables, the one-document compiler's
// options, the options table and stored column layouts; and the in-memory caches of tags, statuses and
// labels.
//
// Cached rows are handed out as shared pointers: a reload replaces the cache's entries, but a row a
// caller still holds stays alive (and keeps its values) until the caller lets it go. Each cache has
// its own lock, so the caches can be read from publish workers while the UI thread reloads them.

#include "data/DocPropTypes.h"
#include "data/QzSQLRestServerDB.h"
#include "data/publish/PublishTypes.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

class TInt64StringList;
class TStringTagList;
class TSQLPublishProcess;

/// The name of the website theme used when a project has chosen none.
inline constexpr const char* cDefaultWebsiteThemeName = "Bootstrap4DocsTheme";
/// A corkboard background colour in the stored form 0x00BBGGRR: white.
inline constexpr qint32 cCorkboardDefaultBackColor = 16777215;

/// One file open in the project's last session.
class TFileSession : public TQzJsonObject
{
public:
    TFileSession() = default;
    TFileSession(QString relPath, TFileViewMode mode) : FileRelPath(std::move(relPath)), ViewMode(mode) {}
    QString FileRelPath;
    TFileViewMode ViewMode = TFileViewMode::fvmUndefined;

    QString JsonClassName() const override { return QStringLiteral("TFileSession"); }
    void WriteJsonMembers(TJson& obj) const override;
    void ReadJsonMembers(const TJson& obj) override;
    std::unique_ptr<TQzJsonObject> CloneJsonObject() const override { return std::make_unique<TFileSession>(*this); }
};

class TFileSessionList : public TQzJsonObjectList
{
public:
    /// The item as a file session; nullptr for an item of a class this build does not know.
    TFileSession* GetItem(int index) const { return dynamic_cast<TFileSession*>(Item(index)); }
    TFileSession* AddSession(const QString& relPath, TFileViewMode mode);
};

/// The project's state when it was last used (JSON column `LastSession`).
class TProjectSession : public TQzJsonObject
{
public:
    TFileSessionList OpenedFiles;
    QString LastSelectedFile;
    QString LastOpenedFile;
    TFileViewMode LastOpenedFileMode = TFileViewMode::fvmUndefined;
    TFileViewMode LastFolderViewMode = TFileViewMode::fvmUndefined;

    QString JsonClassName() const override { return QStringLiteral("TProjectSession"); }
    void WriteJsonMembers(TJson& obj) const override;
    void ReadJsonMembers(const TJson& obj) override;
    std::unique_ptr<TQzJsonObject> CloneJsonObject() const override { return std::make_unique<TProjectSession>(*this); }
};

/// One bibliography source of the project.
class TBibliographySource : public TQzJsonObject
{
public:
    TBibliographySource() = default;
    TBibliographySource(QString sourceUid, QString xmlData)
        : XmlData(std::move(xmlData)), SourceUid(std::move(sourceUid))
    {}
    QString XmlData;
    QString SourceUid;

    QString JsonClassName() const override { return QStringLiteral("TBibliographySource"); }
    void WriteJsonMembers(TJson& obj) const override;
    void ReadJsonMembers(const TJson& obj) override;
    std::unique_ptr<TQzJsonObject> CloneJsonObject() const override
    {
        return std::make_unique<TBibliographySource>(*this);
    }
};

class TBibliographySourceList : public TQzJsonObjectList
{
public:
    TBibliographySource* GetItem(int index) const { return dynamic_cast<TBibliographySource*>(Item(index)); }
    TBibliographySource* AddSource(const QString& sourceUid, const QString& xmlData);
    /// The first source whose uid equals the text exactly; nullptr when none.
    TBibliographySource* FindByUid(const QString& uid) const;
};

/// Registers the classes of the project database's JSON columns for reading object lists.
void RegisterProjectDbJsonClasses();

/// The project's settings: one row, id 1 (table ProjectData).
class TSQLProjectData : public TSQLBaseAppSpecific
{
    QUIRE_RECORD(TSQLProjectData)
public:
    TSQLProjectData();

    QString ProjectName;
    QString ActivatedTheme;
    QString SiteName;
    QString SiteSlogon;
    QString CopyrightDescription;
    QString LangCode; ///< read through GetLangCode()
    TPublishSettingsList PublishSettingsList;
    QString SiteLogo;
    QString GoogleAnalyticsId;
    bool IncludeBackLink = true;
    QDateTime SiteGenRelatedDataLastModTimeUtc;
    QString Favicon;
    QStringList ExcludedDirList; ///< kept sorted without case; see SetExcludedDirList
    bool IsCorkboardFreeformMode = false;
    QStringList LastUsedFiles;
    QString ProjectNotes;
    bool CountSpacesAsCharacters = false;
    TDocPropTypes PendingDocTypesToIndex;
    double CorkboardAdditionalScale = 1.0; ///< read through GetCorkboardAdditionalScale()
    TOutlineViewOptions MainOutlineOptions;
    TProjectSession LastSession;
    QString HomePageFile;
    qint32 CorkboardBackColor = cCorkboardDefaultBackColor; ///< 0x00BBGGRR, as stored
    TDocPropType CardTextSourceProp = TDocPropType::dptSynopsis;
    TBibliographySourceList BibliographyList;
    bool UserAllowOneDriveOfficeSyncIntegration = false;
    qint32 AutoSaveInterval = 0; ///< minutes; 0 is off
    QString LastBackupTarget;
    QDateTime LastBackupTime;

    // Run-time only, not stored.
    bool IsOfficeProjectStoredInOneDrive = false;
    quint32 LastStructChangeTime = 0;

    /// The language code, "en" when none is stored.
    QString GetLangCode() const;
    /// The corkboard's extra zoom, 1.0 when the stored value is 0 or less.
    double GetCorkboardAdditionalScale() const;
    /// `ActivatedTheme`, or the default theme's name when it is empty.
    QString GetActivatedOrDefaultTheme() const;
    /// The last folder view mode of the session, or `defaultMode` when that is undefined or the
    /// document-content mode.
    TFileViewMode GetValidLastFolderViewMode(TFileViewMode defaultMode) const;
    /// The local folder of the website target without upload (created in the list when missing),
    /// its temporary folder when none is set.
    QString GetWebsitePublishLocalOutputFolder();
    /// Sets the excluded folders, sorted without regard to case (duplicates kept), so that readers
    /// can search the list without ever sorting it themselves.
    void SetExcludedDirList(const QStringList& dirs);
    /// `CorkboardBackColor` as a Qt RGB value (the stored form is 0x00BBGGRR). A system-colour
    /// value (high byte set) gives white.
    quint32 GetCorkboardBackColorRgb() const;
    void SetCorkboardBackColorRgb(quint32 rgb);

    std::unique_ptr<TSQLProjectData> CloneAsNewCopy() const;
    void ResetFieldValues() override;

    /// The row parked for this thread, or a new one; rows are reset (`ResetFieldValues`) when parked.
    static std::unique_ptr<TSQLProjectData> AllocFromPool()
    {
        return TQzRecordPool<TSQLProjectData, true>::AllocFromPool();
    }
    static void ReturnToPool(std::unique_ptr<TSQLProjectData> rec)
    {
        TQzRecordPool<TSQLProjectData, true>::ReturnToPool(std::move(rec));
    }

    /// The excluded folder list sorted the way lookups expect (without case, stable).
    static QStringList SortedExcludedDirs(QStringList dirs);
};

/// A tag of the project (table Tag).
class TSQLTag : public TSQLBaseAppSpecific
{
    QUIRE_RECORD(TSQLTag)
public:
    QString TagName;
    qint64 ParentGroupId = -1;
    void ResetFieldValues() override;
    std::shared_ptr<TSQLTag> Clone() const;

    /// The row parked for this thread, or a new one; rows are reset when parked.
    static std::unique_ptr<TSQLTag> AllocFromPool() { return TQzRecordPool<TSQLTag, true>::AllocFromPool(); }
    static void ReturnToPool(std::unique_ptr<TSQLTag> rec)
    {
        TQzRecordPool<TSQLTag, true>::ReturnToPool(std::move(rec));
    }
};

/// Tags in a list (the tag cache keeps them in name order).
class TSQLTagList
{
public:
    int Count() const { return int(FItems.size()); }
    const std::shared_ptr<TSQLTag>& Items(int i) const { return FItems[size_t(i)]; }
    void Add(std::shared_ptr<TSQLTag> tag) { FItems.push_back(std::move(tag)); }
    void Delete(int i) { FItems.erase(FItems.begin() + i); }
    void Clear() { FItems.clear(); }
    /// The first tag whose name equals `name`, ignoring the case of A to Z; nullptr when none.
    std::shared_ptr<TSQLTag> GetTagByName(const QString& name) const;
    /// Appends a copy of the tag.
    void CloneAndAdd(const TSQLTag& tag) { FItems.push_back(tag.Clone()); }

private:
    std::vector<std::shared_ptr<TSQLTag>> FItems;
};

/// A file of the project's recently used list (table RecentFile).
class TSQLRecentFile : public TSQLBaseAppSpecific
{
    QUIRE_RECORD(TSQLRecentFile)
public:
    QString RelPath;
    QDateTime LastUseTime;
};

/// A status a document can be in (table Status); id 1 means "no status".
class TSQLStatus : public TSQLBaseAppSpecific
{
    QUIRE_RECORD(TSQLStatus)
public:
    QString StatusName;
    qint32 IconIndex = -1;
    bool Disabled = false;
    void ResetFieldValues() override;
    QString Name() const { return StatusName; }
};

/// A label a document can carry (table Label); id 1 means "no label".
class TSQLLabel : public TSQLBaseAppSpecific
{
    QUIRE_RECORD(TSQLLabel)
public:
    QString LabelName;
    qint32 IconIndex = -1;
    bool Disabled = false;
    void ResetFieldValues() override;
    QString Name() const { return LabelName; }
};

/// The full-text table of the project's documents; the row id ties a row to a metadata row.
class TSQLDocFTS : public TSQLBaseFTSRecord
{
    QUIRE_RECORD(TSQLDocFTS)
public:
    QString Content;
    QString FileName;
};

/// The full-text bookkeeping of one document (table FileFtsInfo).
class TSQLFileFtsInfo : public TSQLBaseAppSpecific
{
    QUIRE_RECORD(TSQLFileFtsInfo)
public:
    TSQLFileFtsInfo();
    QDateTime DocContentLastSaveTimeUtc;
    qint64 LastSaveFileSize = 0;
    QDateTime MetadataLastSaveTimeUtc;
    QString FileName;
    QString RelPath;
    QString FileExt;
    void ResetFieldValues() override;

    /// "Never": 9 January 1900, 00:00 local time, in UTC (taken once per process).
    static QDateTime UnsetDateUtc();
};

/// Options of the one-document compiler (table SingleWordDocCompileOptions).
class TSQLSingleWordDocCompileOptions : public TSQLBaseAppSpecific
{
    QUIRE_RECORD(TSQLSingleWordDocCompileOptions)
public:
    bool AppleGlobalStylesToDestFileBeforeCompile = true;
};

/// The schema version of a current project database (SQLite's user version).
inline constexpr int cProjectDbSchemaVersion = 7;

/// A cached tag's id -> its position in the tag cache.
using TTagIdIndex = QHash<qint64, int>;

/// The open "project.metad" of one project.
class TProjectDb : public TBaseDbSvr
{
public:
    TProjectDb();
    ~TProjectDb() override;

    QString GetDefaultDbFileName() const override { return QStringLiteral("project.metad"); }
    /// The eleven tables of the project database, in their order.
    static TQzModel CreateProjectDbModel();

    /// The file did not exist when the project was opened.
    bool FIsNewlyCreatedDb = false;
    /// The file's schema version when it was opened (before it was raised to the current one).
    int FDbSchemaVersionAtOpen = 0;

    // ---- settings row, publish runs ----------------------------------------------------------
    /// Reads row 1 into `rec` (the listed columns, empty: all), creating it when missing; sets an
    /// empty theme to the default one in memory; carries old local website output settings over.
    /// Upload passwords come from the user's secrets file when the publish settings are read.
    bool LoadProjectData(TSQLProjectData& rec, const QString& fieldsCsv = QString());
    /// Writes the listed columns (empty: all) of the settings row as a one-row batch update
    /// (asynchronously when asked); when the publish settings are among them, their passwords go to
    /// the user's secrets file (never into the database). Raises when that file cannot be written.
    bool SaveProjectData(TSQLProjectData& rec, const QString& fieldsCsv = QString(), bool asyncSave = false);
    /// Reads the publish-run row of the type, adding one when there is none.
    bool LoadProjectPublishProcess(TPublishType publishType, TSQLPublishProcess& rec,
                                   const QString& fieldsCsv = QString());

    // ---- tags ----------------------------------------------------------------------------------
    bool LoadTagByName(TSQLTag& rec, const QString& name, bool aCreateNewIfNotExist);
    qint64 LoadTagIdByName(const QString& name);
    bool TagExists(const QString& name);
    /// nullptr when the tag exists; else a new tag added at once (the tag cache is reloaded after a
    /// successful add). The caller owns the returned row, also when the add failed (id 0).
    std::unique_ptr<TSQLTag> AddNewTag(const QString& name);
    void LoadTagsAsStringTagObjects(TStringTagList& list, bool orderByName);
    /// A tag record prepared over all tags, ordered by `orderColumn` when given (a column of the
    /// table, else EQzRecordError).
    std::unique_ptr<TSQLTag> CreateAndLoadTags(const QString& fieldsCsv, const QString& orderColumn = QString());
    void LoadTagsIntoCache(bool aForcedReload);
    int GetCahcedTagCount() const;
    std::shared_ptr<TSQLTag> GetCachedTagByIndex(int index) const;
    std::shared_ptr<TSQLTag> GetCachedTagById(qint64 id) const;
    std::shared_ptr<TSQLTag> GetCachedTagByName(const QString& name) const;
    /// Appends the tag to the cache; its position.
    int AddTagToCache(std::shared_ptr<TSQLTag> tag);
    /// Removes the tag of that id from the cache; true when it was cached.
    bool DeleteTagFromCache(qint64 tagId);
    /// Deletes the cached tag's row, then its cache entry; false when not cached or the delete failed.
    bool DeleteTagById(qint64 tagId);
    QString GetCahcedTagNamesCsv(const QString& separator) const;
    QString GetCahcedTagNamesCsv(const TInt64StringList& tagIds, const QString& separator) const;
    void GetCahcedTagsAsStringObjectList(const TInt64StringList& tagIds, TStringTagList& list, bool sort) const;
    /// The template once per id with a cached tag, "{{tagName}}" (any case) replaced by the tag's
    /// name, HTML-escaped (names are user text).
    QString WrapCahcedTagNamesAsHtml(const TInt64StringList& tagIds, const QString& htmlTemplate) const;

    // ---- statuses and labels -----------------------------------------------------------------
    void EnsureAllStatusLoadedIntoCache(bool aForcedReload);
    /// The cached status (read and cached on a miss with `aEnsureLoaded`); nullptr when none.
    std::shared_ptr<TSQLStatus> GetCachedStatus(qint64 id, bool aEnsureLoaded = true);
    qint32 GetCachedStatusIconIndexById(qint64 id);
    QString GetCachedStatusNameById(qint64 id);
    std::unique_ptr<TSQLStatus> CreateAndLoadStatusList(bool enabledOnly, const QString& fieldsCsv = QString());
    void LoadStatusListAsTagList(TStringTagList& list, bool enabledOnly, const QString& fieldsCsv = QString());

    void EnsureAllLabelLoadedIntoCache(bool aForcedReload);
    std::shared_ptr<TSQLLabel> GetCachedLabel(qint64 id, bool aEnsureLoaded = true);
    qint32 GetCachedLabelIconIndexById(qint64 id);
    QString GetCachedLabelNameById(qint64 id);
    std::unique_ptr<TSQLLabel> CreateAndLoadLabelList(bool enabledOnly, const QString& fieldsCsv = QString());
    void LoadLabelListAsTagList(TStringTagList& list, bool enabledOnly, const QString& fieldsCsv = QString());

    bool LoadFtsRecordById(qint64 rowId, TSQLDocFTS& rec);

protected:
    /// Drops a full-text table of a file never versioned, creates the tables, and forgets stored
    /// column layouts of files below version 3.
    void InitializeEngine() override;

private:
    template <class R>
    struct TRowCache
    {
        mutable std::mutex Lock;
        std::map<qint64, std::shared_ptr<R>> Rows;
    };
    template <class R>
    void EnsureAllLoaded(TRowCache<R>& cache, bool forced);
    template <class R>
    std::shared_ptr<R> GetCached(TRowCache<R>& cache, qint64 id, bool ensureLoaded);
    template <class R>
    std::unique_ptr<R> CreateAndLoadList(bool enabledOnly, const QString& fieldsCsv);
    template <class R>
    void LoadListAsTagList(TStringTagList& list, bool enabledOnly, const QString& fieldsCsv);
    void RebuildTagIdIndex();

    mutable std::recursive_mutex FTagCacheLocker;
    TSQLTagList FTagCache;
    TTagIdIndex FTagCacheIdIndex;
    TRowCache<TSQLStatus> FStatusCache;
    TRowCache<TSQLLabel> FLabelCache;
};
