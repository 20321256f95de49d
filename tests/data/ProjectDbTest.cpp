/*
 * Exercises the SQLite-backed project database through real files: each database test makes a
 * temporary folder, opens a file in it and checks both what the loaders return and what raw SQL
 * finds in the tables. Tests of persistence or upgrades open the same file twice, with the first
 * handle held in an inner block so that it is destroyed before the second open. Settings, tags,
 * statuses, publish processes and the text index are covered this way, while the colour, row pool
 * and date tests need no file. Where a cache is involved, the order of calls inside the test
 * matters.
 */
#include "DataTestUtils.h"
#include "TestUtils.h"
#include "data/project/ProjectDb.h"
#include "data/publish/SQLPublishProcess.h"
#include "foundation/Int64StringList.h"
#include "foundation/QzTagTypesU.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Hands ownership to the caller, so the database lives exactly as long as the returned pointer.
// Tests that reopen a file rely on this by letting the pointer leave its scope first.
std::unique_ptr<TProjectDb> OpenDb(const QString& file)
{
    auto db = std::make_unique<TProjectDb>();
    db->Open(file);
    return db;
}

QStringList TableNames(TProjectDb& db)
{
    QStringList names;
    // The second pattern needs at least one character after "DocFTS", so the full-text table
    // itself stays in the result while the helper tables SQLite creates for it, such as
    // DocFTS_data, are dropped.
    db.Query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' "
                            "AND name NOT LIKE 'DocFTS_%' ORDER BY name"),
             {}, [&](const QVariantList& row) {
                 names << row.value(0).toString();
                 return true;
             });
    return names;
}

// Keeps the order of the arguments, which matters to the tag tests because their expected text
// follows the order of the ids.
TInt64StringList Ids(std::initializer_list<qint64> ids)
{
    TInt64StringList l;
    for (qint64 id : ids)
        l.AddInt64(id);
    return l;
}

} // namespace

TEST(TProjectDb, NewFileHasElevenTablesAndSettingsRowOne)
{
    QuireTest::TempDir dir;
    auto db = OpenDb(dir.file(QStringLiteral("project.metad")));
    // Must stay in the order of the query's ORDER BY, since the lists are compared element by
    // element; a new table has to be inserted at its sorted place.
    QStringList expected = {"ColumnInfoGroup", "DocFTS",      "FileFtsInfo",
                            "Label",           "ProjectData", "PublishProcess",
                            "QzOptionRecord",  "RecentFile",  "SingleWordDocCompileOptions",
                            "Status",          "Tag"};
    EXPECT_EQ(TableNames(*db), expected);

    TSQLProjectData pd;
    ASSERT_TRUE(db->LoadProjectData(pd));
    EXPECT_EQ(pd.ID, 1);
    EXPECT_EQ(pd.CopyrightDescription, QStringLiteral("© MyOrganization."));
    EXPECT_EQ(pd.ActivatedTheme, QStringLiteral("Bootstrap4DocsTheme"));
    EXPECT_TRUE(pd.IncludeBackLink);
    // 16777215 is 0xFFFFFF, white, which reads the same whether the bytes are taken as BGR or RGB.
    EXPECT_EQ(pd.CorkboardBackColor, 16777215);
    EXPECT_EQ(pd.CardTextSourceProp, TDocPropType::dptSynopsis);
    // The theme default is in memory only.
    EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT ActivatedTheme FROM ProjectData WHERE ID=1")).toString(),
              QString());
    // Read fix-ups: stored empty / non-positive values read (and so write) as the defaults.
    EXPECT_EQ(pd.GetLangCode(), QStringLiteral("en"));
    pd.CorkboardAdditionalScale = -2;
    EXPECT_DOUBLE_EQ(pd.GetCorkboardAdditionalScale(), 1.0);
    ASSERT_TRUE(db->UpdateSingleRecord(pd, QStringLiteral("LangCode,CorkboardAdditionalScale")));
    // No WHERE clause is needed here because the project's settings live in a single row.
    EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT LangCode FROM ProjectData")).toString(), QStringLiteral("en"));
    EXPECT_DOUBLE_EQ(db->QueryValue(QStringLiteral("SELECT CorkboardAdditionalScale FROM ProjectData")).toDouble(),
                     1.0);
}

// Runs in three stages: a full write of nested values, a raw SQL edit followed by a load and
// rewrite from a second object, then a reopen that checks both generations of changes together.
TEST(TProjectDb, SettingsRowRoundTripKeepsJsonPartsAndUnknownMembers)
{
    QuireTest::TempDir dir;
    const QString file = dir.file(QStringLiteral("project.metad"));
    {
        auto db = OpenDb(file);
        TSQLProjectData pd;
        ASSERT_TRUE(db->LoadProjectData(pd));
        pd.LastSession.OpenedFiles.AddSession(QStringLiteral("Writings/a.docx"), TFileViewMode::fvmDocContent);
        pd.LastSession.LastFolderViewMode = TFileViewMode::fvmCorkboard;
        pd.BibliographyList.AddSource(QStringLiteral("uid1"), QStringLiteral("<b:Source/>"));
        // Given out of order on purpose: the list comes back with "Archive" before "writings/old",
        // so callers can't count on their own order being kept.
        pd.SetExcludedDirList({QStringLiteral("writings/old"), QStringLiteral("Archive")});
        pd.PendingDocTypesToIndex = {TDocPropType::dptCharCount, TDocPropType::dptPageCount};
        pd.MainOutlineOptions.VisibleColumns = {TDocPropType::dptStatus};
        pd.SiteSlogon = QStringLiteral("slogan");
        pd.AutoSaveInterval = 5;
        ASSERT_TRUE(db->UpdateSingleRecord(pd));
        // Another build's member inside the session object survives our rewrite.
        db->Execute(QStringLiteral("UPDATE ProjectData SET LastSession = json_set(LastSession, '$.FutureMember', 7)"));
        TSQLProjectData again;
        ASSERT_TRUE(db->LoadProjectData(again));
        // Changes a field unrelated to the session, so the full write that follows has to put
        // LastSession back without losing the member just added by SQL.
        again.ProjectName = QStringLiteral("Book");
        ASSERT_TRUE(db->UpdateSingleRecord(again));
    }
    auto db = OpenDb(file);
    TSQLProjectData pd;
    ASSERT_TRUE(db->LoadProjectData(pd));
    ASSERT_EQ(pd.LastSession.OpenedFiles.Count(), 1);
    EXPECT_EQ(pd.LastSession.OpenedFiles.GetItem(0)->FileRelPath, QStringLiteral("Writings/a.docx"));
    EXPECT_EQ(pd.LastSession.OpenedFiles.GetItem(0)->ViewMode, TFileViewMode::fvmDocContent);
    // The argument differs from the saved mode, so a getter that merely returned its fallback
    // would fail here.
    EXPECT_EQ(pd.GetValidLastFolderViewMode(TFileViewMode::fvmAllColOutliner), TFileViewMode::fvmCorkboard);
    ASSERT_NE(pd.BibliographyList.FindByUid(QStringLiteral("uid1")), nullptr);
    // Source uids are matched case-sensitively, unlike tag names.
    EXPECT_EQ(pd.BibliographyList.FindByUid(QStringLiteral("UID1")), nullptr);
    EXPECT_EQ(pd.ExcludedDirList, QStringList({QStringLiteral("Archive"), QStringLiteral("writings/old")}));
    EXPECT_TRUE(pd.PendingDocTypesToIndex.Contains(TDocPropType::dptPageCount));
    // The set is stored as one integer with a bit for each member: bits 10 and 15 give 1024 +
    // 32768 = 33792. Renumbering these enum values would therefore change the meaning of existing
    // files.
    EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT PendingDocTypesToIndex FROM ProjectData")).toLongLong(),
              (1 << 10) | (1 << 15));
    EXPECT_TRUE(pd.MainOutlineOptions.VisibleColumns.Contains(TDocPropType::dptStatus));
    EXPECT_EQ(pd.AutoSaveInterval, 5);
    EXPECT_EQ(pd.ProjectName, QStringLiteral("Book"));
    EXPECT_EQ(
        db->QueryValue(QStringLiteral("SELECT json_extract(LastSession, '$.FutureMember') FROM ProjectData")).toInt(),
        7);
}

// The stored form keeps red in the lowest byte and blue in the third, so conversion swaps those
// two: stored 0x0000FF becomes RGB 0xFF0000, and RGB 0x0000FF is stored as 0xFF0000.
TEST(TProjectDb, CorkboardColourConvertsBetweenStoredBgrAndRgb)
{
    TSQLProjectData pd;
    pd.CorkboardBackColor = 0x000000FF; // red in the stored form
    EXPECT_EQ(pd.GetCorkboardBackColorRgb(), 0xFF0000u);
    pd.SetCorkboardBackColorRgb(0x0000FF); // blue
    EXPECT_EQ(pd.CorkboardBackColor, 0x00FF0000);
    // The set top byte makes this negative as a qint32 (-16777211). Such a value is not split into
    // channels; the getter answers white instead.
    pd.CorkboardBackColor = qint32(0xFF000005); // a system colour of the other platform
    EXPECT_EQ(pd.GetCorkboardBackColorRgb(), 0xFFFFFFu);
}

// A full load of the settings creates a local website target from the folders of the FTP one and
// saves it, whereas a load of selected columns leaves the stored list alone.
TEST(TProjectDb, LocalWebsiteOutputIsCarriedOverFromTheFtpTarget)
{
    QuireTest::TempDir dir;
    const QString file = dir.file(QStringLiteral("project.metad"));
    {
        auto db = OpenDb(file);
        TSQLProjectData pd;
        ASSERT_TRUE(db->LoadProjectData(pd));
        // Starting from an empty list makes the later count of exactly one meaningful.
        pd.PublishSettingsList.Clear();
        TPublishSettings* ftp =
            pd.PublishSettingsList.EnsureSettingsObjectExist(TPublishType::ptWebsite, TFileServerProtocol::fspFTP);
        ftp->SetLocalTargetFolder(QStringLiteral("/out/site"));
        ftp->SetTempLocalTargetFolder(QStringLiteral("/tmp/site"));
        ASSERT_TRUE(db->UpdateSingleRecord(pd, QStringLiteral("PublishSettingsList")));
    }
    auto db = OpenDb(file);
    // Reading only some columns must not write the (unread) publish settings back.
    TSQLProjectData partial;
    ASSERT_TRUE(db->LoadProjectData(partial, QStringLiteral("ProjectName")));
    TSQLProjectData check;
    // Retrieve reads the row as stored, without the carry-over that LoadProjectData performs, so
    // it can show whether the partial load wrote anything.
    ASSERT_TRUE(db->Retrieve(qint64(1), check, QString(), QStringLiteral("ID")));
    EXPECT_EQ(check.PublishSettingsList.Count(), 1);

    TSQLProjectData pd;
    ASSERT_TRUE(db->LoadProjectData(pd));
    EXPECT_EQ(pd.GetWebsitePublishLocalOutputFolder(), QStringLiteral("/out/site"));
    // Read into a separate object after the full load, to prove that the new target reached the
    // file and not just the memory of pd.
    TSQLProjectData stored;
    ASSERT_TRUE(db->Retrieve(qint64(1), stored, QString(), QStringLiteral("ID")));
    TPublishSettings* local =
        stored.PublishSettingsList.GetSettngsObjectByType(TPublishType::ptWebsite, TFileServerProtocol::fspNone);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->TempLocalTargetFolder(), QStringLiteral("/tmp/site"));
}

// The pool holds one row at a time: returning a row resets it and parks it, and the next
// allocation hands out that same object.
TEST(TProjectDb, PooledSettingsRowsComeBackResetOnTheirThread)
{
    std::unique_ptr<TSQLProjectData> row = TSQLProjectData::AllocFromPool();
    // Kept only to compare addresses; after the move below, the pool decides the object's
    // lifetime.
    TSQLProjectData* raw = row.get();
    row->ProjectName = QStringLiteral("Book");
    row->ProjectNotes = QStringLiteral("notes");
    row->IncludeBackLink = false;
    row->PublishSettingsList.EnsureSettingsObjectExist(TPublishType::ptWebsite, TFileServerProtocol::fspFTP)
        ->SetPassword(QStringLiteral("pw"));
    TSQLProjectData::ReturnToPool(std::move(row));
    TSQLProjectData::ReturnToPool(std::make_unique<TSQLProjectData>()); // the slot is taken: freed

    std::unique_ptr<TSQLProjectData> again = TSQLProjectData::AllocFromPool();
    EXPECT_EQ(again.get(), raw);
    EXPECT_TRUE(again->ProjectName.isEmpty());
    EXPECT_TRUE(again->IncludeBackLink);
    EXPECT_EQ(again->PublishSettingsList.Count(), 0);        // no password outlives its row
    EXPECT_EQ(again->ProjectNotes, QStringLiteral("notes")); // columns the reset does not name are kept
    // The slot is empty again, so this call has to make a new object. As "again" is still alive,
    // its address can't be reused and the comparison is reliable.
    EXPECT_NE(TSQLProjectData::AllocFromPool().get(), raw);
}

// An older file loses derived or outdated content on opening, depending on its version: at 0 both
// column layouts and the text index go, at 2 only the layouts, and at 3 both stay.
TEST(TProjectDb, SchemaRulesByUserVersion)
{
    struct Case
    {
        int version;
        bool layoutsKept;
        bool ftsKept;
    };
    for (const Case c : {Case{0, false, false}, Case{2, false, true}, Case{3, true, true}}) {
        SCOPED_TRACE(c.version);
        QuireTest::TempDir dir;
        const QString file = dir.file(QStringLiteral("project.metad"));
        {
            auto db = OpenDb(file);
            db->Execute(
                QStringLiteral("INSERT INTO ColumnInfoGroup(ID, GroupId, ColumnInfoList) VALUES (5, 'g', '[]')"));
            db->Execute(QStringLiteral("INSERT INTO DocFTS(rowid, Content, FileName) VALUES (9, 'old text', 'a')"));
            // Has to come after OpenDb, which raises the version to the current one; written last,
            // the old number is what the next open finds.
            db->WriteDbSchemaVersionNum(c.version);
        }
        auto db = OpenDb(file);
        EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT COUNT(*) FROM ColumnInfoGroup")).toInt(),
                  c.layoutsKept ? 1 : 0);
        TSQLDocFTS fts;
        EXPECT_EQ(db->LoadFtsRecordById(9, fts), c.ftsKept);
        // Raised to the current version on opening; the upgrade steps read the one it had.
        EXPECT_EQ(db->ReadDbSchemaVersionNum(), cProjectDbSchemaVersion);
        // Still holds the number found in the file, even though the stored one has been raised by
        // now.
        EXPECT_EQ(db->FDbSchemaVersionAtOpen, c.version);
    }
}

// A file must be stamped with the current version when it is created. Left at 0, it would be taken
// for an old one on the second open and lose its layouts and index.
TEST(TProjectDb, ANewFileKeepsItsIndexAndLayoutsWhenOpenedAgain)
{
    QuireTest::TempDir dir;
    const QString file = dir.file(QStringLiteral("project.metad"));
    {
        auto db = OpenDb(file);
        db->Execute(QStringLiteral("INSERT INTO ColumnInfoGroup(ID, GroupId, ColumnInfoList) VALUES (5, 'g', '[]')"));
        db->Execute(QStringLiteral("INSERT INTO DocFTS(rowid, Content, FileName) VALUES (9, 'text', 'a')"));
    }
    auto db = OpenDb(file);
    TSQLDocFTS fts;
    EXPECT_TRUE(db->LoadFtsRecordById(9, fts));
    EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT COUNT(*) FROM ColumnInfoGroup")).toInt(), 1);
    EXPECT_EQ(db->FDbSchemaVersionAtOpen, cProjectDbSchemaVersion);
}

TEST(TProjectDb, AddedCorkboardColourColumnGivesExistingRowsWhite)
{
    QuireTest::TempDir dir;
    const QString file = dir.file(QStringLiteral("project.metad"));
    {
        auto db = OpenDb(file);
        TSQLProjectData pd;
        ASSERT_TRUE(db->LoadProjectData(pd));
    }
    // Turns the file into one from before the column existed. The earlier handle is closed by now,
    // and the next open has to add the column and fill the existing row.
    DataTest::ExecRaw(file, QStringLiteral("ALTER TABLE ProjectData DROP COLUMN CorkboardBackColor;"));
    auto db = OpenDb(file);
    EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT CorkboardBackColor FROM ProjectData WHERE ID=1")).toLongLong(),
              16777215);
}

TEST(TProjectDb, TagsAndTheirCache)
{
    QuireTest::TempDir dir;
    auto db = OpenDb(dir.file(QStringLiteral("project.metad")));
    auto a = db->AddNewTag(QStringLiteral("beta"));
    auto b = db->AddNewTag(QStringLiteral("Alpha"));
    auto c = db->AddNewTag(QStringLiteral("gamma <b>"));
    ASSERT_TRUE(a && b && c);
    // A duplicate yields null rather than the existing tag, so callers wanting that one must look
    // it up by name.
    EXPECT_EQ(db->AddNewTag(QStringLiteral("ALPHA")), nullptr); // exists in another case
    EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT COUNT(*) FROM Tag")).toInt(), 3);
    EXPECT_EQ(db->LoadTagIdByName(QStringLiteral("BETA")), a->ID);
    // Names beyond ASCII are found in any case too, so a lookup that creates never doubles a tag.
    auto accented = db->AddNewTag(QStringLiteral("Été"));
    ASSERT_TRUE(accented);
    EXPECT_EQ(db->LoadTagIdByName(QStringLiteral("ÉTÉ")), accented->ID);
    TSQLTag found;
    ASSERT_TRUE(db->LoadTagByName(found, QStringLiteral("été"), true));
    EXPECT_EQ(found.ID, accented->ID);
    // Removed again so that the cache checks below start from exactly three tags.
    EXPECT_TRUE(db->DeleteTagById(accented->ID));

    // The cache is in name order and the id index follows deletions.
    ASSERT_EQ(db->GetCahcedTagCount(), 3);
    EXPECT_EQ(db->GetCahcedTagNamesCsv(QStringLiteral(",")), QStringLiteral("Alpha,beta,gamma <b>"));
    // Touches the cache alone; the row stays in the table, which is why Alpha is back after the
    // forced reload below. It is first in name order, so its removal would expose an index still
    // pointing at old positions.
    EXPECT_TRUE(db->DeleteTagFromCache(b->ID));
    EXPECT_EQ(db->GetCachedTagById(a->ID)->TagName, QStringLiteral("beta"));
    EXPECT_EQ(db->GetCachedTagById(c->ID)->TagName, QStringLiteral("gamma <b>"));
    EXPECT_EQ(db->GetCachedTagById(b->ID), nullptr);
    db->LoadTagsIntoCache(true);

    // Names are user text: escaped in HTML; ids without a cached tag contribute nothing.
    EXPECT_EQ(db->WrapCahcedTagNamesAsHtml(Ids({c->ID, 424242, a->ID}), QStringLiteral("<i>{{TAGNAME}}</i>")),
              QStringLiteral("<i>gamma &lt;b&gt;</i><i>beta</i>"));
    EXPECT_EQ(db->GetCahcedTagNamesCsv(Ids({a->ID, b->ID}), QStringLiteral(";")), QStringLiteral("beta;Alpha"));

    // A row handed out survives a reload of the cache.
    std::shared_ptr<TSQLTag> held = db->GetCachedTagByName(QStringLiteral("BETA"));
    db->AddNewTag(QStringLiteral("delta"));
    EXPECT_EQ(held->TagName, QStringLiteral("beta"));
    // Adding a tag replaced the cached objects, so the same tag now has another address. Compare
    // tags by ID, and don't expect a held row to pick up later changes.
    EXPECT_NE(db->GetCachedTagById(a->ID).get(), held.get());

    EXPECT_TRUE(db->DeleteTagById(a->ID));
    EXPECT_FALSE(db->TagExists(QStringLiteral("beta")));
    // A second delete finds no row and reports false, so the result tells whether something was
    // really removed.
    EXPECT_FALSE(db->DeleteTagById(a->ID));

    TStringTagList list;
    db->LoadTagsAsStringTagObjects(list, true);
    EXPECT_EQ(list.ConvertToCsvString(QStringLiteral(",")), QStringLiteral("Alpha,delta,gamma <b>"));
    // The column list is checked before it becomes part of the SQL, and anything other than plain
    // column names raises an exception.
    EXPECT_THROW(db->CreateAndLoadTags(QString(), QStringLiteral("TagName; DROP TABLE Tag")), EQzRecordError);
}

TEST(TProjectDb, StatusCacheAndLists)
{
    QuireTest::TempDir dir;
    auto db = OpenDb(dir.file(QStringLiteral("project.metad")));
    for (int i = 1; i <= 3; ++i) {
        TSQLStatus s;
        s.ID = i;
        s.StatusName = QStringLiteral("S%1").arg(i);
        s.IconIndex = i == 3 ? 1000 : i - 1;
        s.Disabled = i == 2;
        ASSERT_GT(db->BatchAddSingleRecord(s, false), 0);
    }
    // With false the lookup stays within the cache, so a row that exists in the table but was not
    // loaded yet gives null. With true it is fetched and kept, and later calls return the same
    // object.
    EXPECT_EQ(db->GetCachedStatus(2, false), nullptr);
    auto s2 = db->GetCachedStatus(2, true);
    ASSERT_TRUE(s2);
    EXPECT_EQ(s2->StatusName, QStringLiteral("S2"));
    EXPECT_EQ(db->GetCachedStatus(2, false), s2);
    EXPECT_EQ(db->GetCachedStatus(99, true), nullptr);
    // An unknown id gives -1 here, since 0 is a usable icon index.
    EXPECT_EQ(db->GetCachedStatusIconIndexById(99), -1);
    EXPECT_EQ(db->GetCachedStatusNameById(3), QStringLiteral("S3"));

    db->EnsureAllStatusLoadedIntoCache(true);
    EXPECT_EQ(s2->StatusName, QStringLiteral("S2")); // still valid after the reload

    TStringTagList enabled;
    db->LoadStatusListAsTagList(enabled, true, QStringLiteral("ID"));
    EXPECT_EQ(enabled.ConvertToCsvString(QStringLiteral(",")), QStringLiteral("S1,S3"));
    TStringTagList all;
    db->LoadStatusListAsTagList(all, false);
    ASSERT_EQ(all.Count(), 3);
    // Status 2 was saved as disabled; the unfiltered list still includes it, with the flag
    // inverted into FEnabled.
    EXPECT_FALSE(all.Items(1)->FEnabled);
}

// The first load for a publish type creates its row and later loads find it again, so the ID stays
// stable per type and differs between types.
TEST(TProjectDb, PublishProcessRowPerType)
{
    QuireTest::TempDir dir;
    auto db = OpenDb(dir.file(QStringLiteral("project.metad")));
    TSQLPublishProcess p;
    ASSERT_TRUE(db->LoadProjectPublishProcess(TPublishType::ptPdf, p));
    const qint64 id = p.ID;
    TSQLPublishProcess again;
    ASSERT_TRUE(db->LoadProjectPublishProcess(TPublishType::ptPdf, again));
    EXPECT_EQ(again.ID, id);
    TSQLPublishProcess other;
    ASSERT_TRUE(db->LoadProjectPublishProcess(TPublishType::ptWebsite, other));
    EXPECT_NE(other.ID, id);
}

TEST(TProjectDb, FtsInfoStartsAtTheUnsetDate)
{
    TSQLFileFtsInfo info;
    const QDateTime unset = TSQLFileFtsInfo::UnsetDateUtc();
    // Compared in local time because the UTC calendar day of the same instant can differ with the
    // time zone of the machine.
    EXPECT_EQ(unset.toLocalTime().date(), QDate(1900, 1, 9));
    EXPECT_EQ(info.DocContentLastSaveTimeUtc, unset);
    EXPECT_EQ(info.MetadataLastSaveTimeUtc, unset);
    TSQLSingleWordDocCompileOptions o;
    EXPECT_TRUE(o.AppleGlobalStylesToDestFileBeforeCompile);
}
