/*
 * Keeps the publishing history of an output folder in a database file inside that folder: the data
 * of the last website compile, the uploaded files and the generated pages. The manager maps each
 * cleaned folder path to one open database and passes row requests on to it. Rows are found by
 * normalized text keys, so the same normalization has to be applied when writing and when looking
 * up. A lock covers the manager's map, and callers get plain pointers to databases the map owns.
 */
#include "publish/framework/PublishHistoryDb.h"
#include "foundation/QzFileUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

// ---- records --------------------------------------------------------------------------------

const TRecordDef& TSQLLastWebsiteCompilation::RecordDef()
{
    // Built once, on the first call, on top of the base record's definition; the model keeps
    // pointers to such definitions, which is why they are static.
    static const TRecordDef def =
        TRecordDefBuilder<TSQLLastWebsiteCompilation>(QStringLiteral("LastWebsiteCompilation"),
                                                      TSQLBaseAppSpecific::RecordDef())
            .Text("LastWebsiteMainMenuContextJson", &TSQLLastWebsiteCompilation::LastWebsiteMainMenuContextJson)
            .Build();
    return def;
}

void TSQLLastWebsiteCompilation::ResetFieldValues()
{
    TSQLBaseAppSpecific::ResetFieldValues();
    LastWebsiteMainMenuContextJson.clear();
}

const TRecordDef& TSQLFileUploadHist::RecordDef()
{
    // The second index serves lookups of a file within one upload target, as the same file can be
    // sent to several targets.
    static const TRecordDef def =
        TRecordDefBuilder<TSQLFileUploadHist>(QStringLiteral("FileUploadHist"), TSQLBaseAppSpecific::RecordDef())
            .DateTime("LastUploadTimeUtc", &TSQLFileUploadHist::LastUploadTimeUtc)
            .Text("FilePath", &TSQLFileUploadHist::FilePath)
            .Int("FileSize", &TSQLFileUploadHist::FileSize)
            .Int("FileHashValue", &TSQLFileUploadHist::FileHashValue)
            .Text("UploadTarget", &TSQLFileUploadHist::UploadTarget)
            .Index({QStringLiteral("FilePath")})
            .Index({QStringLiteral("UploadTarget"), QStringLiteral("FilePath")})
            .Build();
    return def;
}

void TSQLFileUploadHist::ResetFieldValues()
{
    // FileSize and FileHashValue are not reset here, so code that reuses a row must set both.
    TSQLBaseAppSpecific::ResetFieldValues();
    FilePath.clear();
    UploadTarget.clear();
    LastUploadTimeUtc = QDateTime();
}

const TRecordDef& TSQLHtmlFileGenHist::RecordDef()
{
    static const TRecordDef def =
        TRecordDefBuilder<TSQLHtmlFileGenHist>(QStringLiteral("HtmlFileGenHist"), TSQLBaseAppSpecific::RecordDef())
            .DateTime("LastGenTimeUtc", &TSQLHtmlFileGenHist::LastGenTimeUtc)
            .Text("HtmlFilePath", &TSQLHtmlFileGenHist::HtmlFilePath)
            .Text("SourceFilePath", &TSQLHtmlFileGenHist::SourceFilePath)
            .Text("SourceProjectFolder", &TSQLHtmlFileGenHist::SourceProjectFolder)
            .Text("OutputRootFolder", &TSQLHtmlFileGenHist::OutputRootFolder)
            .Bool("GenerationWasError", &TSQLHtmlFileGenHist::GenerationWasError)
            .Index({QStringLiteral("HtmlFilePath")})
            .Build();
    return def;
}

void TSQLHtmlFileGenHist::ResetFieldValues()
{
    TSQLBaseAppSpecific::ResetFieldValues();
    HtmlFilePath.clear();
    SourceFilePath.clear();
    SourceProjectFolder.clear();
    LastGenTimeUtc = QDateTime();
}

// ---- database -------------------------------------------------------------------------------

TQzModel TPublishHistoryDb::CreateModel()
{
    return TQzModel(
        {&TSQLLastWebsiteCompilation::RecordDef(), &TSQLFileUploadHist::RecordDef(), &TSQLHtmlFileGenHist::RecordDef()},
        QStringLiteral("root"));
}

TPublishHistoryDb::TPublishHistoryDb() : TBaseDbSvr(CreateModel()) {}

QString TPublishHistoryDb::HistoryKey(const QString& aPath)
{
    // Only A to Z are folded, by adding 32 ('A' 65 becomes 'a' 97), and backslashes turned:
    // "C:\Site\Über.HTML" gives "c:/site/Über.html". Paths differing just in these points share
    // one row. Dots and double slashes are not resolved.
    QString key = aPath;
    for (QChar& c : key) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
        else if (c == u'\\')
            c = u'/';
    }
    return key;
}

QString TPublishHistoryDb::UploadTargetKey(const QString& aProtocol, const QString& aHost, int aPort,
                                           const QString& aUser, const QString& aRemoteFolder)
{
    // The added leading slash makes relative and absolute spellings equal: "www\site\" and
    // "/www/site" both give "/www/site". An empty folder and "/" both end up adding nothing to the
    // key.
    const QString folder =
        QzFileUtils::RemoveTrailingPathDelimiters(QDir::cleanPath(u'/' + QString(aRemoteFolder).replace(u'\\', u'/')));
    // The user name is percent-encoded, so "a@b" becomes "a%40b" and its @ cannot be taken for the
    // separator before the host. Protocol and host ignore case; user and folder keep it.
    return aProtocol.toLower() + QStringLiteral("://") + QString::fromLatin1(QUrl::toPercentEncoding(aUser)) + u'@'
        + aHost.trimmed().toLower() + u':' + QString::number(aPort)
        + (folder == QStringLiteral("/") ? QString() : folder);
}

bool TPublishHistoryDb::LoadLastWebsiteCompileData(TSQLLastWebsiteCompilation& aRow, bool aCreateIfMissing)
{
    // The table is used as a single row with the fixed ID 1.
    if (Retrieve(qint64(1), aRow, QString(), QStringLiteral("ID")))
        return true;
    if (!aCreateIfMissing)
        return false;
    // The new row is stored with the values the caller's object holds at this point.
    aRow.ID = 1;
    return AddSingleRecordToDb(aRow) > 0;
}

bool TPublishHistoryDb::LoadHtmlFileGenHist(const QString& aPagePath, TSQLHtmlFileGenHist& aRow, const QString& aFields,
                                            bool aCreateIfMissing)
{
    const QString key = HistoryKey(aPagePath);
    // aFields limits what is read from an existing row; a newly added row is copied to the caller
    // in full.
    if (Retrieve(key, aRow, aFields, QStringLiteral("HtmlFilePath")))
        return true;
    if (!aCreateIfMissing)
        return false;
    // The new row is built in a pooled object, so a failed add copies nothing into aRow.
    std::unique_ptr<TSQLHtmlFileGenHist> fresh = TSQLHtmlFileGenHist::AllocFromPool();
    fresh->ResetFieldValues();
    // The reset keeps these two; a new page row starts without them whatever the parked row held.
    fresh->OutputRootFolder.clear();
    fresh->GenerationWasError = false;
    // Stored in normalized form, because the lookup above compares against the normalized path;
    // the raw path would not be found again and another row would be added.
    fresh->HtmlFilePath = key;
    fresh->ID = 0; // drawn by the add, again while another row has it
    const bool added = AddSingleRecordToDb(*fresh) > 0;
    if (added)
        aRow.AssignPublishedPropsFrom(*fresh);
    TSQLHtmlFileGenHist::ReturnToPool(std::move(fresh));
    return added;
}

bool TPublishHistoryDb::IsFileSysObjGeneratedByMe(const QString& aPath)
{
    TSQLHtmlFileGenHist row;
    // Reads just the ID, as the existence of a row is the whole answer. A page whose generation
    // ended in an error counts as well.
    return Retrieve(HistoryKey(aPath), row, QStringLiteral("ID"), QStringLiteral("HtmlFilePath"));
}

// ---- manager --------------------------------------------------------------------------------

TPublishHistoryDbMgr::TPublishHistoryDbMgr(TQzThreadPool* aThreadPool) : FThreadPool(aThreadPool) {}

TPublishHistoryDbMgr::~TPublishHistoryDbMgr()
{
    std::lock_guard lock(Locker());
    FDbs.clear(); // each database runs what is still queued, then closes
}

QString TPublishHistoryDbMgr::FolderKey(const QString& aFolder)
{
    // "out/site/" and "out//site" both become "out/site" and so share one database. Letter case is
    // kept and a relative path stays relative.
    return QDir::cleanPath(aFolder);
}

TPublishHistoryDb* TPublishHistoryDbMgr::GetDb(const QString& aOutputRootFolder, bool aCreateIfMissing)
{
    const QString key = FolderKey(aOutputRootFolder);
    // The root folder already ends in a slash; adding another would give "//publish.metad".
    const QString file = (key == QStringLiteral("/") ? key : key + u'/') + QStringLiteral("publish.metad");
    // Held until the database is open and in the map, so two threads asking for the same folder
    // cannot open its file twice.
    std::lock_guard lock(Locker());
    // An already open database is returned without looking at the file or at aCreateIfMissing. The
    // pointer is valid only while the map holds the entry.
    if (auto it = FDbs.constFind(key); it != FDbs.constEnd())
        return it->get();
    if (!aCreateIfMissing && !QFileInfo::exists(file))
        throw EDbFileNotExist(QStringLiteral("DB file does not exist: ") + file);
    auto db = std::make_shared<TPublishHistoryDb>();
    // If opening throws, nothing has been put in the map yet and the next call tries afresh.
    db->Open(file, 10000, 4096);
    if (FThreadPool)
        db->SetThreadPool(FThreadPool);
    FDbs.insert(key, db);
    return db.get();
}

TPublishHistoryDb* TPublishHistoryDbMgr::FindDb(const QString& aOutputRootFolder)
{
    try {
        return GetDb(aOutputRootFolder, false);
    } catch (const EDbFileNotExist&) {
        // Only a missing file becomes null; other errors of opening still reach the caller.
        return nullptr;
    }
}

bool TPublishHistoryDbMgr::LoadLastWebsiteCompileData(const QString& aFolder, TSQLLastWebsiteCompilation& aRow,
                                                      bool aCreateIfMissing)
{
    // aCreateIfMissing concerns the row alone: the database file is created here even when it is
    // false. FindDb is the way to look without creating one.
    return GetDb(aFolder, true)->LoadLastWebsiteCompileData(aRow, aCreateIfMissing);
}

bool TPublishHistoryDbMgr::LoadHtmlFileGenHist(const QString& aFolder, const QString& aPagePath,
                                               TSQLHtmlFileGenHist& aRow, const QString& aFields, bool aCreateIfMissing)
{
    return GetDb(aFolder, true)->LoadHtmlFileGenHist(aPagePath, aRow, aFields, aCreateIfMissing);
}

bool TPublishHistoryDbMgr::IsFileSysObjGeneratedByMe(const QString& aFolder, const QString& aPath)
{
    // For a folder without history this creates an empty database and then answers false.
    return GetDb(aFolder, true)->IsFileSysObjGeneratedByMe(aPath);
}
