/*
 * Checks that a publishing run survives being saved and loaded, being copied in memory, and being
 * asked for its drafts folder. FillRun gives the first two tests the same run, with settings, two
 * steps and a password. The password is the point where the paths differ: a copy in memory keeps
 * it, while the database row must not contain it. The round trip closes the database and opens it
 * again from the same path, so what it reads back comes from the file.
 */
#include "data/QzSQLRestServerDB.h"
#include "data/publish/PublishSecrets.h"
#include "data/publish/SQLPublishProcess.h"

#include "TestUtils.h"

#include <gtest/gtest.h>

namespace {

// The model holds this one table. There is no separate step to create it: the first add follows
// directly on Open.
std::unique_ptr<TBaseDbSvr> OpenRunDb(const QString& path)
{
    auto db = std::make_unique<TBaseDbSvr>(TQzModel({&TSQLPublishProcess::RecordDef()}));
    db->Open(path);
    return db;
}

// FinishedTimeUtc is left unset on purpose of the round trip, which expects it to come back
// invalid. The steps differ in status, so a mix-up between them would show.
void FillRun(TSQLPublishProcess& run)
{
    run.StartTimeUtc = QDateTime(QDate(2024, 6, 1), QTime(8, 30, 15), Qt::UTC);
    run.ProjectFolder = "/home/u/Book";
    run.Status = PublishState::Queued;
    run.LogFile = "/home/u/site/Log-PublishAs-Website.txt";
    run.IsPreviewRequest = true;
    run.PublishType = TPublishType::ptMetadataToCsv;
    // Differs from the run's own PublishType above, so the two cannot be confused unnoticed.
    run.Settings.SetPublishType(TPublishType::ptWebsite);
    run.Settings.SetUploadProtocol(TFileServerProtocol::fspFTP);
    run.Settings.SetServerAddress("ftp.example.org");
    run.Settings.SetUserName("bob");
    run.Settings.SetPassword("hunter2");
    run.Settings.SetSubFolderToCompile("Writings/Part");
    // Add takes over the step and returns a plain pointer to it, which stays owned by the list.
    TPublishStep* c = run.Steps.Add(std::make_unique<TPublishStep>(TPublishStage::psCompile));
    c->SetStatus(PublishState::Succeeded);
    c->SetLastReceivedStatusText("done");
    c->SetLastUpdateTimeUtc(QDateTime(QDate(2024, 6, 1), QTime(8, 31, 0), Qt::UTC));
    run.Steps.Add(std::make_unique<TPublishStep>(TPublishStage::psUpload))->SetStatus(PublishState::Working);
}

} // namespace

TEST(SQLPublishProcess, RoundTripsThroughADatabaseWithoutThePassword)
{
    QuireTest::TempDir dir;
    const QString path = dir.file("project.metad");
    qint64 id = 0;
    {
        // Lives in an inner block so that the database is closed before the same file is opened
        // again below.
        auto db = OpenRunDb(path);
        TSQLPublishProcess run;
        FillRun(run);
        id = db->AddSingleRecordToDb(run);
        ASSERT_GT(id, 0);

        // Reads the raw column, so the check does not depend on how the settings are loaded. Not
        // even the name of the password field may appear in it.
        const QString stored = db->QueryValue("SELECT Settings FROM PublishProcess WHERE ID=?", {id}).toString();
        EXPECT_TRUE(stored.contains("ftp.example.org"));
        EXPECT_FALSE(stored.contains("hunter2"));
        EXPECT_FALSE(stored.contains("Password"));

        QStringList indexes;
        db->Query("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='PublishProcess'", {},
                  [&](const QVariantList& r) {
                      indexes << r.at(0).toString();
                      return true;
                  });
        EXPECT_TRUE(indexes.contains("IndexPublishProcessRecordModTime"));
        EXPECT_TRUE(indexes.contains("IndexPublishProcessStartTimeUtc"));
        EXPECT_TRUE(indexes.contains("IndexPublishProcessProjectFolder"));
    }
    auto db = OpenRunDb(path);
    TSQLPublishProcess back;
    ASSERT_TRUE(db->Retrieve(id, back, QString(), "ID"));
    EXPECT_EQ(back.StartTimeUtc, QDateTime(QDate(2024, 6, 1), QTime(8, 30, 15), Qt::UTC));
    EXPECT_EQ(back.ProjectFolder, "/home/u/Book");
    EXPECT_FALSE(back.FinishedTimeUtc.isValid());
    // Queued is stored and read back as the number 1.
    EXPECT_EQ(back.Status, 1);
    EXPECT_EQ(back.LogFile, "/home/u/site/Log-PublishAs-Website.txt");
    EXPECT_TRUE(back.IsPreviewRequest);
    EXPECT_EQ(back.PublishType, TPublishType::ptMetadataToCsv);
    EXPECT_EQ(back.Settings.ServerAddress(), "ftp.example.org");
    EXPECT_EQ(back.Settings.UploadProtocol(), TFileServerProtocol::fspFTP);
    EXPECT_EQ(back.Settings.Password(), "");
    ASSERT_EQ(back.Steps.Count(), 2);
    EXPECT_EQ(back.Steps.GetStepByType(TPublishStage::psCompile)->GetStatusText(), "done");
    EXPECT_EQ(back.Steps.GetStepByType(TPublishStage::psUpload)->Status(), PublishState::Working);
    EXPECT_FALSE(back.Steps.AllStepsAreFinished());
}

TEST(SQLPublishProcess, CopiesCarryStepsAndInitiator)
{
    // Only its address matters: it stands for whatever object started the run.
    int initiator = 0;
    TSQLPublishProcess run;
    FillRun(run);
    run.ID = 42;
    run.PublishInitiator = &initiator;

    const std::unique_ptr<TSQLPublishProcess> copy = run.CloneAsNewCopy();
    EXPECT_EQ(copy->ID, 42);
    EXPECT_EQ(copy->PublishInitiator, &initiator);
    EXPECT_EQ(copy->Settings.Password(), "hunter2"); // the in-memory copy still logs in
    ASSERT_EQ(copy->Steps.Count(), 2);
    EXPECT_NE(copy->Steps.GetItem(0), run.Steps.GetItem(0)); // its own steps
    // Changing the original after the copy shows that the two share no step.
    run.Steps.GetItem(0)->SetStatus(PublishState::Failed);
    EXPECT_EQ(copy->Steps.GetItem(0)->Status(), PublishState::Succeeded);

    // Assigning with excluded columns keeps those columns but always takes the steps.
    TSQLPublishProcess target;
    target.LogFile = "keep me";
    // One step is already there, so a count of two afterwards shows that the list was replaced and
    // not added to.
    target.Steps.Add(std::make_unique<TPublishStep>(TPublishStage::psUpload));
    target.AssignPublishedPropsFrom(run, "LogFile,Steps");
    EXPECT_EQ(target.ID, 42);
    EXPECT_EQ(target.LogFile, "keep me");
    EXPECT_EQ(target.ProjectFolder, "/home/u/Book");
    EXPECT_EQ(target.PublishInitiator, &initiator);
    ASSERT_EQ(target.Steps.Count(), 2);
    // The run's first step was set to Failed above, so the target took its present state.
    EXPECT_EQ(target.Steps.GetItem(0)->Status(), PublishState::Failed);
}

TEST(SQLPublishProcess, DraftsRootFolder)
{
    TSQLPublishProcess run;
    // The trailing slash must not end up doubled in the result.
    run.ProjectFolder = "/home/u/Book/";
    EXPECT_EQ(run.GetDraftsRootFolderForCompilation(), "/home/u/Book/Writings");
    run.Settings.SetSubFolderToCompile("Writings/Part Two");
    // The subfolder is taken relative to the project folder and replaces the default "Writings",
    // so that name appears only once.
    EXPECT_EQ(run.GetDraftsRootFolderForCompilation(), "/home/u/Book/Writings/Part Two");
}
