#include "data/MetadataDb.h"

#include "foundation/QzFileOps.h"
#include "foundation/QzFileUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <functional>

Q_LOGGING_CATEGORY(lcMetaDb, "quire.data.metadatadb")

// ---- TSQLFileMeta --------------------------------------------------------------------------

TSQLFileMeta::TSQLFileMeta() = default;

const TRecordDef& TSQLFileMeta::RecordDef()
{
    using R = TSQLFileMeta;
    static const TRecordDef def = TRecordDefBuilder<R>(QStringLiteral("FileMeta"), TSQLBaseAppSpecific::RecordDef())
                                      .Text("FileName", &R::FileName)
                                      .Text("FileNameAsKey", &R::FileNameAsKey)
                                      .Text("Notes", &R::Notes)
                                      .Text("Author", &R::Author)
                                      .Text("PageFileName", &R::PageFileName)
                                      .Text("PageTitle", &R::PageTitle)
                                      .Text("PageDescription", &R::PageDescription)
                                      .Text("PageKeyWords", &R::PageKeyWords)
                                      .Text("PageTemplateName", &R::PageTemplateName)
                                      .Text("MenuCaption", &R::MenuCaption)
                                      .Bool("IncludedInPublishing", &R::IncludedInPublishing)
                                      .Bool("IncludeInSiteMainMenu", &R::IncludeInSiteMainMenu)
                                      .Int("DisplayOrder", &R::DisplayOrder)
                                      .Json("TagIdList", &R::TagIdList)
                                      .Json("TagNameList", &R::TagNameList)
                                      .Bool("IsStarred", &R::IsStarred)
                                      .DateTime("DueDateUtc", &R::DueDateUtc)
                                      .Int("WordCount", &R::WordCount)
                                      .Int("TargetWordCount", &R::TargetWordCount)
                                      .Int("CharCount", &R::CharCount)
                                      .Int("TargetCharCount", &R::TargetCharCount)
                                      .Bool("IsDefaultFile", &R::IsDefaultFile)
                                      .Bool("Expanded", &R::Expanded)
                                      .Bool("DontProcessInPageShortcode", &R::DontProcessInPageShortcode)
                                      .Enum("BreakTypeToInsertBefore", &R::BreakTypeToInsertBefore)
                                      .DateTime("TextPropsModTimeUtc", &R::TextPropsModTimeUtc)
                                      .Text("ProjectFolder", &R::ProjectFolder)
                                      .IdRef("StatusId", &R::StatusId)
                                      .Bool("CorkboardFreeformMode", &R::CorkboardFreeformMode)
                                      .Int("CardXPos", &R::CardXPos)
                                      .Int("CardYPos", &R::CardYPos)
                                      .Text("CardBkImgName", &R::CardBkImgName)
                                      .IdRef("LabelId", &R::LabelId)
                                      .Int("DocLastTopLine", &R::DocLastTopLine)
                                      .Int("DocLastSelectionStart", &R::DocLastSelectionStart)
                                      .Int("DocLastSelectionEnd", &R::DocLastSelectionEnd)
                                      .Bool("SynopsisWasAutoExtracted", &R::SynopsisWasAutoExtracted)
                                      .DateTime("FileModTimeUtc", &R::FileModTimeUtc)
                                      .DateTime("FileCreatedTimeUtc", &R::FileCreatedTimeUtc)
                                      .Bool("GenerateToc", &R::GenerateToc)
                                      .Int("PageCount", &R::PageCount)
                                      .Int("TargetPageCount", &R::TargetPageCount)
                                      .Index({QStringLiteral("FileNameAsKey")})
                                      .Build();
    return def;
}

void TSQLFileMeta::ResetFieldValues()
{
    // Every column, not only some: a reused row must not carry the previous file's status, counts
    // or tag names.
    TSQLBaseAppSpecific::ResetFieldValues();
    FileName.clear();
    FileNameAsKey.clear();
    Notes.clear();
    Author.clear();
    PageFileName.clear();
    PageTitle.clear();
    PageDescription.clear();
    PageKeyWords.clear();
    PageTemplateName.clear();
    MenuCaption.clear();
    IncludedInPublishing = true;
    IncludeInSiteMainMenu = true;
    DisplayOrder = -1;
    TagIdList.clear();
    TagNameList.clear();
    IsStarred = false;
    DueDateUtc = QDateTime();
    WordCount = 0;
    TargetWordCount = 0;
    CharCount = 0;
    TargetCharCount = 0;
    IsDefaultFile = false;
    Expanded = false;
    DontProcessInPageShortcode = false;
    BreakTypeToInsertBefore = TDocBreakType::dbtNoBreak;
    TextPropsModTimeUtc = QDateTime();
    ProjectFolder.clear();
    StatusId = 0;
    CorkboardFreeformMode = false;
    CardXPos = 0;
    CardYPos = 0;
    CardBkImgName.clear();
    LabelId = 0;
    DocLastTopLine = 0;
    DocLastSelectionStart = 0;
    DocLastSelectionEnd = 0;
    SynopsisWasAutoExtracted = false;
    FileModTimeUtc = QDateTime();
    FileCreatedTimeUtc = QDateTime();
    GenerateToc = true;
    PageCount = 0;
    TargetPageCount = 0;
    RTFullPath.clear();
}

bool TSQLFileMeta::TryAddTag(qint64 tagId, const QString& tagName)
{
    if (ContainsTagId(tagId))
        return false;
    TagIdList.append(QString::number(tagId));
    TagNameList.append(tagName);
    return true;
}

bool TSQLFileMeta::TryRemoveTag(qint64 tagId)
{
    const int i = TagIdList.indexOf(QString::number(tagId));
    if (i < 0)
        return false;
    TagIdList.removeAt(i);
    if (i < TagNameList.size())
        TagNameList.removeAt(i);
    return true;
}

bool TSQLFileMeta::ContainsTagId(qint64 tagId) const
{
    return TagIdList.contains(QString::number(tagId));
}

// ---- TMetadataDb ---------------------------------------------------------------------------

namespace {

// Whole seconds, as the column stores them, so the row in memory equals the stored one.
QDateTime WholeSeconds(QDateTime dt)
{
    return dt.isValid() ? dt.addMSecs(-dt.time().msec()) : dt;
}

// The file's times in UTC (future ones clamped); null for a path where nothing exists.
void ReadFileTimesUtc(const QString& path, QDateTime& created, QDateTime& modified)
{
    created = WholeSeconds(QzFileUtils::GetFileCreationTimeUtc(path, true));
    modified = WholeSeconds(QzFileUtils::GetFileModificationTimeUtc(path, true));
}

} // namespace

TMetadataDb::TMetadataDb() : TBaseDbSvr(CreateMetadataDbModel()) {}

TQzModel TMetadataDb::CreateMetadataDbModel()
{
    return TQzModel({&TSQLFileMeta::RecordDef()}, QStringLiteral("root"));
}

void TMetadataDb::InitializeEngine()
{
    TBaseDbSvr::InitializeEngine();
    Execute(QStringLiteral("PRAGMA cache_size=16"));
}

bool TMetadataDb::SoleEntryOfKey(const QString& fileName) const
{
    if (FilePath().isEmpty())
        return false;
    const QString key = fileName.toLower();
    const QStringList entries =
        QDir(FolderPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    bool self = false;
    for (const QString& entry : entries) {
        if (entry == fileName)
            self = true;
        else if (entry.toLower() == key)
            return false;
    }
    return self;
}

TQzIdList TMetadataDb::RowIdsOfName(const QString& fileName, bool* allExact)
{
    // A file's identity is its exact name: rows are looked up by their lower-case key (the indexed
    // column) and told apart by the exact name, so that "Notes.docx" and "notes.docx" in one folder
    // are two documents with two rows. A row of the key under another letter case is this file's
    // only while the file is there and no other entry of the folder has a name of that key: the
    // file was renamed in case only while nobody watched, or the row came from a system whose names
    // ignore case.
    const QString key = fileName.toLower();
    TQzIdList exact;
    TQzIdList other;
    Query(QStringLiteral("SELECT ID, FileName = ?2 COLLATE BINARY FROM FileMeta WHERE FileNameAsKey = ?1 "
                         "ORDER BY ID DESC"),
          {key, fileName}, [&](const QVariantList& row) {
              (row.value(1).toBool() ? exact : other) << row.value(0).toLongLong();
              return true;
          });
    if (allExact)
        *allExact = true;
    if (!other.isEmpty() && SoleEntryOfKey(fileName)) {
        exact += other;
        std::sort(exact.begin(), exact.end(), std::greater<qint64>());
        if (allExact)
            *allExact = false;
    }
    return exact;
}

bool TMetadataDb::MergeRowsOfName(const QString& fileName, const TQzIdList& ids)
{
    // Rows left by the time when names were compared without case: the newest one stays, as readers
    // always took it, and takes over what only an older one held (a status, a synopsis typed into a
    // row that was later shadowed); the older ones go. The survivor is named exactly as the file.
    if (ids.isEmpty())
        return false;
    // Writes still queued for these rows land first (a caller in a transaction of its own has them
    // joined to it already).
    if (!InTransaction())
        WaitForQueuedWrites();
    std::vector<std::unique_ptr<TSQLFileMeta>> rows;
    for (qint64 id : ids) {
        auto row = std::make_unique<TSQLFileMeta>();
        if (Retrieve(id, *row))
            rows.push_back(std::move(row));
    }
    if (rows.empty())
        return false;
    TSQLFileMeta& keep = *rows.front();
    if (rows.size() == 1 && keep.FileName == fileName)
        return true;
    const TRecordDef& def = TSQLFileMeta::RecordDef();
    const TSQLFileMeta fresh;
    static const QStringList ownColumns = {QStringLiteral("RecordModTime"), QStringLiteral("RecordCreationTime"),
                                           QStringLiteral("FileName"), QStringLiteral("FileNameAsKey")};
    QStringList changed = {QStringLiteral("FileName"), QStringLiteral("FileNameAsKey")};
    for (const TFieldDef& f : def.Fields) {
        if (ownColumns.contains(f.Name) || f.Get(keep) != f.Get(fresh))
            continue;
        for (size_t i = 1; i < rows.size(); ++i) {
            if (f.Get(*rows[i]) != f.Get(fresh)) {
                f.Copy(keep, *rows[i]);
                changed << f.Name;
                break;
            }
        }
    }
    keep.FileName = fileName;
    keep.FileNameAsKey = fileName.toLower();
    TQzBatch batch;
    batch.Update(keep, changed.join(u','), false);
    for (size_t i = 1; i < rows.size(); ++i)
        batch.Delete(def, rows[i]->ID);
    if (!SendBatch(batch))
        return false;
    if (rows.size() > 1)
        qCInfo(lcMetaDb).noquote() << "Merged" << rows.size() << "metadata rows of" << fileName << "in" << FilePath();
    return true;
}

bool TMetadataDb::LoadFileMetadataByFileName(const QString& fileName, TSQLFileMeta& rec, const QString& fieldsCsv,
                                             bool createNewIfNotExist, bool asyncSave)
{
    const QString key = fileName.toLower();
    bool allExact = true;
    const TQzIdList ids = RowIdsOfName(fileName, &allExact);
    if (!ids.isEmpty()) {
        // Several rows, or one under another letter case: made one row of this exact name first.
        // Should that fail (a read-only folder), the newest row is read all the same.
        if (ids.size() > 1 || !allExact) {
            try {
                MergeRowsOfName(fileName, ids);
            } catch (const std::exception& e) {
                qCWarning(lcMetaDb).noquote()
                    << "Rows of" << fileName << "in" << FilePath() << "not merged:" << e.what();
            }
        }
        if (RetrieveWhere(rec, QStringLiteral("ID = ?"), {ids.first()}, fieldsCsv))
            return true;
    }
    if (!createNewIfNotExist) {
        rec.ResetFieldValues();
        return false;
    }
    TSQLFileMeta fresh;
    fresh.FileName = fileName;
    fresh.FileNameAsKey = key;
    // The id is drawn by the add, which draws again while the file has a row of it already.
    ReadFileTimesUtc(QzFileUtils::GetSiblingPath(FilePath(), fileName), fresh.FileCreatedTimeUtc, fresh.FileModTimeUtc);
    rec.AssignPublishedPropsFrom(fresh);
    return AddSingleRecordToDb(rec, asyncSave) > 0;
}

namespace {
/// A new row as the map of a whole folder's rows holds it: a shared one with its count beside it.
template <class TRow>
TRow NewRow();
template <>
std::unique_ptr<TSQLFileMeta> NewRow()
{
    return std::make_unique<TSQLFileMeta>();
}
template <>
std::shared_ptr<TSQLFileMeta> NewRow()
{
    return std::make_shared<TSQLFileMeta>();
}
} // namespace

template <class TRow>
std::unordered_map<QString, TRow> TMetadataDb::LoadAllRowsByName()
{
    const TRecordDef& def = TSQLFileMeta::RecordDef();
    static const QString sql = [&def] {
        QString text = QStringLiteral("SELECT ID");
        for (const TFieldDef& f : def.Fields)
            text += QLatin1Char(',') + f.Name;
        return text + QStringLiteral(" FROM FileMeta ORDER BY ID");
    }();
    std::unordered_map<QString, TRow> rows;
    QSet<QString> repeated;
    QueryColumns(sql, {}, [&](const TQzColumns& values) {
        TRow row = NewRow<TRow>();
        row->ID = values.Int64(0);
        for (size_t i = 0; i < def.Fields.size(); ++i)
            values.SetField(def.Fields[i], *row, int(i) + 1);
        TRow& slot = rows[row->FileName];
        if (slot)
            repeated.insert(row->FileName);
        slot = std::move(row); // ascending ids: the highest stays
        return true;
    });
    // Names with several rows (left by the time names were compared without case) are made one row
    // each, and that row read again.
    for (const QString& name : std::as_const(repeated)) {
        TQzIdList ids;
        Query(QStringLiteral("SELECT ID FROM FileMeta WHERE FileNameAsKey = ? AND FileName = ? COLLATE BINARY "
                             "ORDER BY ID DESC"),
              {name.toLower(), name}, [&](const QVariantList& row) {
                  ids << row.value(0).toLongLong();
                  return true;
              });
        try {
            if (MergeRowsOfName(name, ids)) {
                TRow row = NewRow<TRow>();
                if (Retrieve(ids.first(), *row))
                    rows[name] = std::move(row);
            }
        } catch (const std::exception& e) {
            // The newest row, read above, serves meanwhile.
            qCWarning(lcMetaDb).noquote() << "Rows of" << name << "in" << FilePath() << "not merged:" << e.what();
        }
    }
    // Read once per folder when a project opens: what the read needed is given back at once, for
    // the next folder's reading to reuse, rather than kept by each of thousands of connections.
    DropIdleStatements();
    ReleaseCacheMemory();
    return rows;
}

std::unordered_map<QString, std::unique_ptr<TSQLFileMeta>> TMetadataDb::LoadAllFileMetadataByName()
{
    return LoadAllRowsByName<std::unique_ptr<TSQLFileMeta>>();
}

std::unordered_map<QString, std::shared_ptr<TSQLFileMeta>> TMetadataDb::LoadAllSharedRowsByName()
{
    return LoadAllRowsByName<std::shared_ptr<TSQLFileMeta>>();
}

bool TMetadataDb::LoadFileMetadataByFullPath(const QString& fullPath, TSQLFileMeta& rec, const QString& fieldsCsv,
                                             bool createNewIfNotExist, bool asyncSave)
{
    return LoadFileMetadataByFileName(QFileInfo(fullPath).fileName(), rec, fieldsCsv, createNewIfNotExist, asyncSave);
}

bool TMetadataDb::DeleteFileMetadataByFileNameOnly(const QString& fileName, bool asyncSave)
{
    // Every row of the name goes: a duplicate left behind would bring the deleted metadata back on
    // the next load. Queued, the rows are looked up when the delete runs, after writes queued before.
    // A twin whose name differs only in case keeps its own row.
    auto run = [this, fileName](bool noneIsFine) {
        const TQzIdList ids = RowIdsOfName(fileName);
        if (ids.isEmpty())
            return noneIsFine;
        return BatchDeleteMultipleRecords(TSQLFileMeta::RecordDef(), ids, false);
    };
    if (asyncSave && HasThreadPool()) {
        Enqueue(QStringLiteral("delete"), TSQLFileMeta::RecordDef().TableName, 0, [run] { return run(true); });
        return true;
    }
    return run(false);
}
