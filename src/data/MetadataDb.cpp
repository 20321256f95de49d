#include "data/MetadataDb.h"

#include "foundation/QzFileOps.h"
#include "foundation/QzFileUtils.h"

#include <QDir>
#include <QFileInfo>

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

bool TMetadataDb::LoadFileMetadataByFileName(const QString& fileName, TSQLFileMeta& rec, const QString& fieldsCsv,
                                             bool createNewIfNotExist, bool asyncSave)
{
    const QString key = fileName.toLower();
    if (RetrieveWhere(rec, QStringLiteral("FileNameAsKey = ? ORDER BY Id DESC LIMIT 1"), {key}, fieldsCsv))
        return true;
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

std::unordered_map<QString, std::unique_ptr<TSQLFileMeta>> TMetadataDb::LoadAllFileMetadataByKey()
{
    const TRecordDef& def = TSQLFileMeta::RecordDef();
    QString sql = QStringLiteral("SELECT ID");
    for (const TFieldDef& f : def.Fields)
        sql += QLatin1Char(',') + f.Name;
    sql += QStringLiteral(" FROM FileMeta ORDER BY ID");
    std::unordered_map<QString, std::unique_ptr<TSQLFileMeta>> rows;
    Query(sql, {}, [&](const QVariantList& values) {
        auto row = std::make_unique<TSQLFileMeta>();
        row->ID = values.value(0).toLongLong();
        for (size_t i = 0; i < def.Fields.size(); ++i)
            def.Fields[i].Set(*row, values.value(int(i) + 1));
        const QString key = row->FileNameAsKey.toLower();
        rows[key] = std::move(row); // ascending ids: the highest stays
        return true;
    });
    // Read once per folder when a project opens: what the read needed is given back at once, for
    // the next folder's reading to reuse, rather than kept by each of thousands of connections.
    DropIdleStatements();
    ReleaseCacheMemory();
    return rows;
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
    // Rows are found by name without case, so names that differ only in case (made outside the
    // program) share one: while such a twin is still in the folder, the row is its too and stays.
    const QString key = fileName.toLower();
    auto run = [this, key, fileName](bool noneIsFine) {
        const QStringList entries = FilePath().isEmpty()
            ? QStringList()
            : QDir(FolderPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& entry : entries)
            if (entry != fileName && entry.toLower() == key)
                return true;
        TQzIdList ids;
        Query(QStringLiteral("SELECT ID FROM FileMeta WHERE FileNameAsKey = ?"), {key}, [&](const QVariantList& row) {
            ids << row.value(0).toLongLong();
            return true;
        });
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
