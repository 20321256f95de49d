// A project with a damaged database opened in a tab: a damaged folder database leaves the project
// open and the writer told which file, in plain words, once the open is over; a damaged project
// database keeps the project closed with the same kind of message, not the engine's text. A file
// whose name is not text is left out of the tree and named to the writer, also once the open is over.

#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppConfig.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "data/project/CentralDb.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/ParamManager.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzThreadPool.h"
#include "workspace/MainTabs.h"
#include "workspace/ProjectWorkSpace.h"
#include "workspace/WorkspaceHooks.h"

#include "StandInForms.h"

#include "TestUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

/// The workspace's host with the error boxes and crash reports kept by the test.
struct TBoxHost : TWorkspaceUiApplication
{
    QStringList Boxes;
    QStringList Reports;
    void MsgBoxErr(const QString& message) override { Boxes << message; }
    void ReportException(std::exception_ptr error, const QString&, bool) override
    {
        Reports << QzAppHooks::DescribeException(error);
    }
    bool Prompt(TPromptKind, const QString&) override { return false; }
    void ShowToast(const QString&, TNotificationType, int) override {}
};

class DamagedProjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = std::make_shared<TBoxHost>();
        WorkspaceHooks::Install(host);
        StandInForms::Register();
        ctx = std::make_unique<TAppContext>(QSize(1600, 900), &store);
        ctx->App = std::make_shared<TBaseAppImpl>(*ctx->GlobalEventBus, *ctx->ThreadPool);
        prj = QDir(dir.path()).filePath(QStringLiteral("Novel"));
        for (const char* rel : {"Writings/Part A/one.docx", "Writings/Part B/two.docx"}) {
            const QString p = prj + u'/' + QString::fromLatin1(rel);
            QDir().mkpath(QFileInfo(p).path());
            ASSERT_TRUE(TAppUtils::CreateBlankMainDocFile(p));
        }
        w = new TfrmMainTabs(ctx.get());
        w->MarkFirstShowHandled();
        // A first open makes every database; the tab is closed again before the file is damaged.
        ASSERT_NE(open(), nullptr);
        delete w;
        w = new TfrmMainTabs(ctx.get());
        w->MarkFirstShowHandled();
        ctx->MetadataDbMgr->WaitForQueuedWrites();
        host->Boxes.clear();
    }
    void TearDown() override
    {
        delete w;
        ctx->DbThreadPool->WaitUntilIdle(5000);
        ctx->Shutdown(5000, 5);
        QzAppHost::Install(std::make_shared<TWorkspaceUiApplication>());
    }
    TfrmProjectWorkSpace* open()
    {
        return dynamic_cast<TfrmProjectWorkSpace*>(
            w->OpenProjectInTab(prj, false, false, QString(), TFileViewMode::fvmUndefined));
    }
    static void Damage(const QString& file)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(8192, '\x5a'));
    }
    static QByteArray ReadAll(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QuireTest::TempDir dir;
    TParamManager store;
    std::shared_ptr<TBoxHost> host;
    std::unique_ptr<TAppContext> ctx;
    QString prj;
    TfrmMainTabs* w = nullptr;
};

} // namespace

TEST_F(DamagedProjectTest, ADamagedFolderDatabaseLeavesTheProjectOpenAndTheWriterTold)
{
    const QString file = prj + QStringLiteral("/Writings/Part A/file.metad");
    Damage(file);
    const QByteArray before = ReadAll(file);
    TfrmProjectWorkSpace* tab = open();
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(host->Reports.isEmpty()) << host->Reports.join(u'\n').toStdString();
    auto info = ctx->ProjectDbMgr->GetProjectRuntimeInfo(prj, false);
    ASSERT_TRUE(info && info->RootFso);
    EXPECT_TRUE(info->RootFso->FindByPath(prj + QStringLiteral("/Writings/Part A/one.docx"), true));
    EXPECT_TRUE(info->RootFso->FindByPath(prj + QStringLiteral("/Writings/Part B/two.docx"), true));
    // Told after the open, once, which file and what to do.
    EXPECT_TRUE(QuireTest::waitUntil([&] { return !host->Boxes.isEmpty(); }, 60000));
    ASSERT_EQ(host->Boxes.size(), 1);
    EXPECT_TRUE(host->Boxes.first().contains(file)) << host->Boxes.first().toStdString();
    EXPECT_TRUE(host->Boxes.first().contains(QStringLiteral("damaged"))) << host->Boxes.first().toStdString();
    EXPECT_FALSE(host->Boxes.first().contains(QStringLiteral("not a database"))) << host->Boxes.first().toStdString();
    delete w;
    w = nullptr;
    ctx->MetadataDbMgr->WaitForQueuedWrites();
    EXPECT_EQ(ReadAll(file), before);
}

TEST_F(DamagedProjectTest, ADamagedProjectDatabaseIsAPlainMessageNotAnIssueReport)
{
    const QString file = prj + QStringLiteral("/project.metad");
    Damage(file);
    const QByteArray before = ReadAll(file);
    EXPECT_EQ(open(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(host->Reports.isEmpty()) << host->Reports.join(u'\n').toStdString();
    ASSERT_EQ(host->Boxes.size(), 1) << host->Boxes.join(u'\n').toStdString();
    EXPECT_TRUE(host->Boxes.first().contains(file)) << host->Boxes.first().toStdString();
    EXPECT_FALSE(host->Boxes.first().contains(QStringLiteral("not a database"))) << host->Boxes.first().toStdString();
    EXPECT_EQ(ReadAll(file), before);
}

TEST_F(DamagedProjectTest, ADamagedProjectDatabaseAtStartUpIsAPlainMessageAndTheStartPage)
{
    // The window's first show reopens the last project: its damaged database is told in a plain
    // message naming the file, and the start page opens, not an issue report.
    TSQLRecentPrject recent;
    recent.FolderPath = prj;
    recent.LastUseTime = QDateTime::currentDateTimeUtc().addDays(1);
    ASSERT_GT(ctx->App->GetCentralDbMgr().GetCentralDb(true)->AddSingleRecordToDb(recent), 0);
    ASSERT_EQ(ctx->App->GetCentralDbMgr().GetLastProject(), prj);
    const QString file = prj + QStringLiteral("/project.metad");
    Damage(file);
    ctx->Conf->SetParam(QString::fromLatin1(AppConfigKeys::confAutoOpenLastPrj), true);
    delete w;
    w = new TfrmMainTabs(ctx.get());
    w->show();
    ASSERT_TRUE(QuireTest::waitUntil(
        [&] { return w->GetActiveFilePath().endsWith(QStringLiteral(".Virtual_StartPage")); }, 10000))
        << w->GetActiveFilePath().toStdString();
    EXPECT_TRUE(QuireTest::waitUntil([&] { return !host->Boxes.isEmpty(); }, 3000));
    EXPECT_TRUE(host->Reports.isEmpty()) << host->Reports.join(u'\n').toStdString();
    ASSERT_EQ(host->Boxes.size(), 1) << host->Boxes.join(u'\n').toStdString();
    EXPECT_TRUE(host->Boxes.first().contains(file)) << host->Boxes.first().toStdString();
    EXPECT_EQ(w->GetProjectTabCount(), 0);
}

TEST_F(DamagedProjectTest, AFileWhoseNameIsNotTextIsLeftOutAndTheWriterToldWhichToRename)
{
    // A real document under a Latin-1 name: read as text its name leads to no file, so in the tree
    // it could only ever be a document of 0 words that opens nothing.
    const QByteArray raw = QFile::encodeName(prj) + "/Writings/Part A/caf\xe9.docx";
    const QByteArray doc = ReadAll(prj + QStringLiteral("/Writings/Part A/one.docx"));
    {
        QFile f;
        ASSERT_TRUE(f.open(::fopen(raw.constData(), "wx"), QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        f.write(doc);
    }
    TfrmProjectWorkSpace* tab = open();
    ASSERT_NE(tab, nullptr);
    auto info = ctx->ProjectDbMgr->GetProjectRuntimeInfo(prj, false);
    ASSERT_TRUE(info && info->RootFso);
    TFileSysObjEx* part = info->RootFso->FindByPath(prj + QStringLiteral("/Writings/Part A"), true);
    ASSERT_NE(part, nullptr);
    ASSERT_NE(part->ChildrenEx(), nullptr);
    QStringList shown;
    for (int i = 0; i < part->ChildrenEx()->Count(); ++i)
        shown << part->ChildrenEx()->Items(i)->NameWithExt();
    EXPECT_EQ(shown, QStringList({QStringLiteral("one.docx")}));

    EXPECT_TRUE(QuireTest::waitUntil([&] { return !host->Boxes.isEmpty(); }, 60000));
    ASSERT_EQ(host->Boxes.size(), 1) << host->Boxes.join(u'\n').toStdString();
    EXPECT_TRUE(host->Boxes.first().contains(QStringLiteral("Writings/Part A/caf\\xe9.docx")))
        << host->Boxes.first().toStdString();
    EXPECT_TRUE(host->Reports.isEmpty()) << host->Reports.join(u'\n').toStdString();
    QFile kept;
    ASSERT_TRUE(kept.open(::fopen(raw.constData(), "r"), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    EXPECT_EQ(kept.readAll(), doc);
    kept.close();
    (void)::unlink(raw.constData()); // the temporary folder's clean-up cannot name it
}
