#include "app/AppLang.h"
#include "app/ProjectUpgrade.h"
#include "data/project/ProjectDb.h"

#include "TestUtils.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class TRecordingSystem : public ISystem
{
public:
    void ScreenBusy(bool) override {}
    void ShellOpenUrl(const QString&) override {}
    void SelectFileInShellExplorer(const QString&) override {}
    void ShowAlert(const QString& text, TAlertType) override { Alerts << text; }
    int ShowDlg(const QString&, TMsgDlgType, int) override { return mrNo; }
    QStringList Alerts;
};

std::unique_ptr<TProjectDb> openProjectDb(const QString& folder)
{
    auto db = std::make_unique<TProjectDb>();
    db->Open(folder + QStringLiteral("/project.metad"));
    return db;
}

} // namespace

TEST(ProjectUpgrade, OldProjectGetsItsCountsRedoneAndItsSiteRootRenamed)
{
    QuireTest::TempDir dir;
    dir.write(QStringLiteral("Documents/Chapter 1.docx"), "x");
    auto db = openProjectDb(dir.path());
    db->WriteDbSchemaVersionNum(2);
    TSQLProjectData row;
    ASSERT_TRUE(db->LoadProjectData(row));
    TRecordingSystem sys;
    const TProjectUpgradeResult r = ProjectUpgrade::UpgradeProjectIfNeeded(dir.path(), *db, row, QStringLiteral(".docx"), &sys);
    EXPECT_TRUE(r.RenamedOldSiteRoot);
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("Writings/Chapter 1.docx"))));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("Documents"))));
    ASSERT_EQ(sys.Alerts.size(), 1);
    EXPECT_TRUE(sys.Alerts[0].contains(QStringLiteral("\"Writings\"")));
    EXPECT_EQ(r.CreatedFolders, (QStringList{QStringLiteral("Templates"), QStringLiteral("Theme"), QStringLiteral("Trash"),
                                             QStringLiteral("Research")}));

    TSQLProjectData stored;
    ASSERT_TRUE(db->LoadProjectData(stored));
    EXPECT_TRUE(stored.PendingDocTypesToIndex.Contains(TDocPropType::dptCharCount));
    EXPECT_TRUE(stored.PendingDocTypesToIndex.Contains(TDocPropType::dptPageCount));
}

TEST(ProjectUpgrade, CurrentProjectChangesNothingAndADeletedResearchFolderStaysDeleted)
{
    QuireTest::TempDir dir;
    auto db = openProjectDb(dir.path());
    db->WriteDbSchemaVersionNum(6);
    TSQLProjectData row;
    ASSERT_TRUE(db->LoadProjectData(row));
    auto first = ProjectUpgrade::UpgradeProjectIfNeeded(dir.path(), *db, row, QStringLiteral(".docx"), nullptr);
    EXPECT_EQ(first.CreatedFolders.size(), 5);
    EXPECT_TRUE(first.ChangedFields.isEmpty());

    auto second = ProjectUpgrade::UpgradeProjectIfNeeded(dir.path(), *db, row, QStringLiteral(".docx"), nullptr);
    EXPECT_TRUE(second.CreatedFolders.isEmpty());
    EXPECT_TRUE(second.ChangedFields.isEmpty());

    ASSERT_TRUE(QDir(dir.file(QStringLiteral("Research"))).removeRecursively());
    db.reset();
    db = openProjectDb(dir.path());
    auto third = ProjectUpgrade::UpgradeProjectIfNeeded(dir.path(), *db, row, QStringLiteral(".docx"), nullptr);
    EXPECT_TRUE(third.CreatedFolders.isEmpty()) << "the user deleted it; it is not made again";
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("Research"))));
}

TEST(ProjectUpgrade, HomePageIsFilledOnlyWhenEmpty)
{
    QuireTest::TempDir dir;
    dir.write(QStringLiteral("Writings/Default.docx"), "x");
    auto db = openProjectDb(dir.path());
    TSQLProjectData row;
    ASSERT_TRUE(db->LoadProjectData(row));
    row.HomePageFile.clear();
    auto r = ProjectUpgrade::UpgradeProjectIfNeeded(dir.path(), *db, row, QStringLiteral(".docx"), nullptr);
    EXPECT_EQ(row.HomePageFile, QStringLiteral("Default.docx"));
    EXPECT_TRUE(r.ChangedFields.contains(QStringLiteral("HomePageFile")));
    TSQLProjectData stored;
    ASSERT_TRUE(db->LoadProjectData(stored));
    EXPECT_EQ(stored.HomePageFile, QStringLiteral("Default.docx"));

    row.HomePageFile = QStringLiteral("Index.docx");
    r = ProjectUpgrade::UpgradeProjectIfNeeded(dir.path(), *db, row, QStringLiteral(".docx"), nullptr);
    EXPECT_EQ(row.HomePageFile, QStringLiteral("Index.docx"));
    EXPECT_FALSE(r.ChangedFields.contains(QStringLiteral("HomePageFile")));
}
