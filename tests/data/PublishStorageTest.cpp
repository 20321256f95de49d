/*
 * Stores publish settings and run records through the project and central databases, then reads
 * them back into new objects. The raw column text is queried as well, because a password that
 * leaked into the JSON would not show through the objects alone. In the project test a password
 * takes its own path: saving the settings list puts it in the user's secrets file, and loading the
 * list brings it back from there. That test therefore needs its own configuration folder, set up
 * before the first database call.
 */
#include "data/project/CentralDb.h"
#include "data/project/ProjectDb.h"
#include "data/publish/PublishSecrets.h"
#include "data/publish/SQLPublishProcess.h"

#include "TestUtils.h"

#include <gtest/gtest.h>

namespace {

/// Points the user's configuration folder at a fresh temporary folder for one test.
class ConfigHome
{
public:
    // FOld is filled in the initializer list, before the body overwrites the variable, so it holds
    // the value from outside the test.
    ConfigHome() : FOld(qgetenv("XDG_CONFIG_HOME")) { qputenv("XDG_CONFIG_HOME", FDir.path().toUtf8()); }
    // The destructor body runs before the members are destroyed, so the variable points back to
    // its old value before the temporary folder goes.
    ~ConfigHome() { qputenv("XDG_CONFIG_HOME", FOld); }

private:
    QuireTest::TempDir FDir;
    QByteArray FOld;
};

} // namespace

TEST(PublishStorage, SettingsAndRunRecordsRoundTripThroughTheProjectDatabase)
{
    ConfigHome config;
    QuireTest::TempDir dir;
    const QString prj = dir.path() + "/Book";
    QDir().mkpath(prj);
    // Declared outside the block so that the reopened database can be checked against the id
    // written by the first one.
    qint64 runId = 0;
    {
        // The block ends this database's life, so what is read after it comes from the files and
        // not from objects still in memory.
        TProjectDb db;
        db.Open(prj + "/project.metad");
        TSQLProjectData data;
        ASSERT_TRUE(db.LoadProjectData(data));
        // The list owns the object; the pointer stays usable while data lives, and further down it
        // is copied into the run record.
        TPublishSettings* ftp =
            data.PublishSettingsList.EnsureSettingsObjectExist(TPublishType::ptWebsite, TFileServerProtocol::fspFTP);
        ftp->SetServerAddress("ftp.example.org");
        ftp->SetUserName("bob");
        ftp->SetPassword("hunter2");
        ftp->SetRemoteFolder("/www");
        data.PublishSettingsList.EnsureSettingsObjectExist(TPublishType::ptWebsite, TFileServerProtocol::fspNone)
            ->SetLocalTargetFolder(dir.path() + "/site");
        ASSERT_TRUE(db.SaveProjectData(data, "PublishSettingsList"));

        const QString json = db.QueryValue("SELECT PublishSettingsList FROM ProjectData WHERE ID=1").toString();
        EXPECT_TRUE(json.contains("ftp.example.org"));
        // The value and the member name are checked apart: a password stored in some changed form
        // would pass the first check and fail the second.
        EXPECT_FALSE(json.contains("hunter2"));
        EXPECT_FALSE(json.contains("Password"));

        TSQLPublishProcess run;
        // This succeeds although the test has stored no run yet, and the record it fills can then
        // be written with an update.
        ASSERT_TRUE(db.LoadProjectPublishProcess(TPublishType::ptWebsite, run));
        run.ProjectFolder = prj;
        run.Status = PublishState::Queued;
        // The copy in memory carries the password along, so it must be left out when the Settings
        // column is written.
        run.Settings = *ftp;
        run.Steps.Add(std::make_unique<TPublishStep>(TPublishStage::psCompile))->SetStatus(PublishState::Working);
        ASSERT_TRUE(db.UpdateSingleRecord(run));
        runId = run.ID;
        const QString settingsJson =
            db.QueryValue("SELECT Settings FROM PublishProcess WHERE ID=?", {runId}).toString();
        EXPECT_TRUE(settingsJson.contains("ftp.example.org"));
        EXPECT_FALSE(settingsJson.contains("hunter2"));
    }

    // Reopening the project: settings from the JSON, the password from the user's secrets file.
    TProjectDb db;
    db.Open(prj + "/project.metad");
    TSQLProjectData data;
    ASSERT_TRUE(db.LoadProjectData(data));
    TPublishSettings* ftp =
        data.PublishSettingsList.GetSettngsObjectByType(TPublishType::ptWebsite, TFileServerProtocol::fspFTP);
    ASSERT_NE(ftp, nullptr);
    // The JSON held no password, so this value can only have come from the secrets file during
    // LoadProjectData.
    EXPECT_EQ(ftp->Password(), "hunter2");
    // No port was set, and a port of 0 is still printed.
    EXPECT_EQ(ftp->GenerateUploadTargetSummary(), "ftp://bob@ftp.example.org:0/www");

    TSQLPublishProcess run;
    ASSERT_TRUE(db.LoadProjectPublishProcess(TPublishType::ptWebsite, run));
    EXPECT_EQ(run.ID, runId);
    EXPECT_EQ(run.Status, PublishState::Queued);
    EXPECT_EQ(run.Settings.ServerAddress(), "ftp.example.org");
    // Loading a run record does not fill in the password, unlike loading the project's settings
    // list.
    EXPECT_EQ(run.Settings.Password(), "");
    ASSERT_EQ(run.Steps.Count(), 1);
    EXPECT_EQ(run.Steps.GetItem(0)->Status(), PublishState::Working);

    // A read without the publish settings leaves the secrets alone; a save of other columns keeps
    // the stored password; a cleared password saved with the settings is forgotten.
    TSQLProjectData partial;
    ASSERT_TRUE(db.LoadProjectData(partial, "ProjectNotes"));
    EXPECT_EQ(partial.PublishSettingsList.Count(), 0);
    ASSERT_TRUE(db.SaveProjectData(partial, "ProjectNotes"));
    EXPECT_EQ(TPublishSecrets::ReadPassword(prj, TPublishType::ptWebsite, TFileServerProtocol::fspFTP), "hunter2");
    ftp->SetPassword(QString());
    // The settings are one of two columns in the list here; being named among others is enough for
    // the cleared password to reach the secrets file.
    ASSERT_TRUE(db.SaveProjectData(data, "LangCode,PublishSettingsList"));
    EXPECT_EQ(TPublishSecrets::ReadPassword(prj, TPublishType::ptWebsite, TFileServerProtocol::fspFTP), "");
    TSQLProjectData again;
    ASSERT_TRUE(db.LoadProjectData(again));
    EXPECT_EQ(again.PublishSettingsList.GetSettngsObjectByType(TPublishType::ptWebsite, TFileServerProtocol::fspFTP)
                  ->Password(),
              "");
}

TEST(PublishStorage, RunRecordsRoundTripThroughTheCentralDatabase)
{
    QuireTest::TempDir dir;
    TCentralDbMgr mgr(dir.path());
    const auto db = mgr.GetCentralDb(true);
    ASSERT_NE(db, nullptr);

    TSQLPublishProcess run;
    run.ProjectFolder = "/home/u/Book";
    run.PublishType = TPublishType::ptMetadataToExcel;
    // A fixed UTC time in whole seconds compares equal after the round trip whatever the clock or
    // time zone of the machine.
    run.StartTimeUtc = QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6), Qt::UTC);
    run.Settings.SetPublishType(TPublishType::ptMetadataToExcel);
    // The word "never" occurs in no other value of the record, so finding it in the Settings
    // column would mean the password was stored.
    run.Settings.SetPassword("never stored");
    TPublishStep* step = run.Steps.Add(std::make_unique<TPublishStep>(TPublishStage::psUpload));
    step->SetStatus(PublishState::Failed);
    step->SetLastReceivedStatusText("no route");
    const qint64 id = db->AddSingleRecordToDb(run);
    ASSERT_GT(id, 0);
    EXPECT_FALSE(db->QueryValue("SELECT Settings FROM PublishProcess WHERE ID=?", {id}).toString().contains("never"));

    TSQLPublishProcess back;
    ASSERT_TRUE(db->Retrieve(id, back, QString(), "ID"));
    EXPECT_EQ(back.ProjectFolder, "/home/u/Book");
    EXPECT_EQ(back.PublishType, TPublishType::ptMetadataToExcel);
    EXPECT_EQ(back.StartTimeUtc, run.StartTimeUtc);
    ASSERT_NE(back.Steps.GetStepByType(TPublishStage::psUpload), nullptr);
    // The received text takes precedence over the display name of the state, which would be
    // "Failed".
    EXPECT_EQ(back.Steps.GetStepByType(TPublishStage::psUpload)->GetStatusText(), "no route");
    // A failed step counts as finished, just as a succeeded or cancelled one does.
    EXPECT_TRUE(back.Steps.AllStepsAreFinished());
}
