// Project folders on a real temporary tree: the may-this-be-a-project checks with scripted answers,
// registration and the recent list in a real central database, the last-use state round trip, the
// project's notes, website data time and auto-save timer, and the opening checks' limits.
#include "app/App.h"
#include "app/AppConfig.h"
#include "app/AppContext.h"
#include "app/AppGlobals.h"
#include "app/AppEvents.h"
#include "app/AppUtils.h"
#include "app/QzEventBus.h"
#include "data/DocPropTypes.h"
#include "data/project/CentralDb.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/ParamManager.h"
#include "foundation/QzNestedWork.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzStrUtils.h"
#include "foundation/QzTagTypesU.h"
#include "foundation/QzThreadPool.h"

#include "TestUtils.h"
#include "AppTestHost.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>
#include <utility>

namespace {

/// Answers the questions in order and records every text shown.
struct ScriptedPrompts
{
    QList<bool> answers;
    QStringList shown;
    /// The folder dialog's answer (none when left empty) and the captions it was shown with.
    std::function<QString(const QzFileUtils::TFolderDialogRequest&)> chooseFolder;
    std::shared_ptr<QuireTest::TTestAppHost<>> host = std::make_shared<QuireTest::TTestAppHost<>>();
    QzAppHost::TScopedHost installed{host};
    ScriptedPrompts()
    {
        host->OnPrompt = [this](TPromptKind, const QString& text) {
            shown << text;
            return answers.isEmpty() ? false : answers.takeFirst();
        };
        host->OnChooseFolder = [this](const QzFileUtils::TFolderDialogRequest& r) {
            return chooseFolder ? chooseFolder(r) : QString();
        };
    }
};

void MakeProject(const QString& folder)
{
    QDir().mkpath(folder);
    QFile f(folder + "/project.metad");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST(AppUtilsProject, FolderChecks)
{
    QuireTest::TempDir dir;
    const QString base = dir.path();
    TCentralDbMgr central(base + "/central");
    ScriptedPrompts prompts;

    // Missing folder: an error box, refused.
    EXPECT_FALSE(TAppUtils::IsProjectFolderValid(base + "/missing", &central));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0], "The selected folder does NOT exist: " + base + "/missing");

    // Inside another project: asked while unregistered, accepted without asking once registered as
    // a project; asked again when its project files are gone (removed in the shell), listed or not.
    MakeProject(base + "/outer");
    QDir().mkpath(base + "/outer/inner");
    prompts.shown.clear();
    EXPECT_FALSE(TAppUtils::IsProjectFolderValid(base + "/outer/inner/", &central));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].contains("subfolder of another project"));
    TAppUtils::EnsureProjectRegisteredInCentralDb(base + "/outer/inner", central);
    MakeProject(base + "/outer/inner");
    prompts.shown.clear();
    EXPECT_TRUE(TAppUtils::IsProjectFolderValid(base + "/outer/inner", &central));
    EXPECT_TRUE(prompts.shown.isEmpty());
    ASSERT_TRUE(QFile::remove(base + "/outer/inner/project.metad"));
    EXPECT_FALSE(TAppUtils::IsProjectFolderValid(base + "/outer/inner", &central));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].contains("subfolder of another project"));

    // A project two levels below: the parent question; OK accepts.
    MakeProject(base + "/top/a/b");
    prompts.shown.clear();
    prompts.answers = {true};
    EXPECT_TRUE(TAppUtils::IsProjectFolderValid(base + "/top", &central));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].contains("parent folder of another project"));

    // A link loop below the folder ends the walk instead of trapping it.
    QDir().mkpath(base + "/loop/x");
    ASSERT_TRUE(QFile::link(base + "/loop", base + "/loop/x/back"));
    EXPECT_FALSE(TAppUtils::AnySubfolderIsAProject(base + "/loop"));
    prompts.shown.clear();
    EXPECT_TRUE(TAppUtils::IsProjectFolderValid(base + "/loop", &central));
    EXPECT_TRUE(prompts.shown.isEmpty());
    // A project reached only through a link is not one of this folder's.
    QDir().mkpath(base + "/linked");
    ASSERT_TRUE(QFile::link(base + "/outer", base + "/linked/to-outer"));
    EXPECT_FALSE(TAppUtils::AnySubfolderIsAProject(base + "/linked"));
    // The folder's own database is not another project's, however the folder is written, and a
    // folder that only bears the database's name makes no project.
    MakeProject(base + "/own");
    QDir().mkpath(base + "/own/part/project.metad");
    EXPECT_FALSE(TAppUtils::AnySubfolderIsAProject(base + "/own"));
    EXPECT_FALSE(TAppUtils::AnySubfolderIsAProject(base + "/own/"));

    // The root and the system's own folders are refused outright (a notification, no question).
    prompts.shown.clear();
    EXPECT_FALSE(TAppUtils::IsProjectFolderValid("/", &central));
    EXPECT_FALSE(TAppUtils::IsProjectFolderValid("/usr", &central));
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST(AppUtilsProject, RegistrationAndRecentList)
{
    QuireTest::TempDir dir;
    const QString base = dir.path();
    TCentralDbMgr central(base + "/central");
    auto db = central.GetCentralDb(true);
    ASSERT_TRUE(db);
    for (const char* n : {"zeta", "alpha", "gone"})
        QDir().mkpath(base + "/" + n);
    TSQLDeletedProject removed;
    removed.ProjectFolder = base + "/alpha";
    ASSERT_GT(db->AddSingleRecordToDb(removed), 0);

    TAppUtils::EnsureProjectRegisteredInCentralDb(base + "/zeta", central);
    TAppUtils::EnsureProjectRegisteredInCentralDb(base + "/alpha", central);
    TAppUtils::EnsureProjectRegisteredInCentralDb(base + "/gone", central);
    TAppUtils::EnsureProjectRegisteredInCentralDb(base + "/alpha", central); // once only
    EXPECT_EQ(db->QueryValue("SELECT COUNT(*) FROM RecentPrject").toInt(), 3);
    EXPECT_EQ(db->QueryValue("SELECT COUNT(*) FROM DeletedProject").toInt(), 0)
        << "registering a removed project forgets its removal";

    QDir(base + "/gone").removeRecursively();
    TProjectInfoList list;
    TAppUtils::LoadRecentProjects(*db, list, TProjectSortMode::psmByProjectName);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0).FProjectName, "alpha");
    EXPECT_EQ(list.Items(1).FProjectName, "zeta");
    EXPECT_EQ(db->QueryValue("SELECT COUNT(*) FROM RecentPrject").toInt(), 3) << "a missing folder's row stays";

    EXPECT_EQ(TAppUtils::DetectKnownFolderType(base + "/zeta"), TKnownFolderType::kftUnknown);

    // The same list as tags for choosers: two projects of one name both stay, told apart by path.
    QDir().mkpath(base + "/other/zeta");
    TAppUtils::EnsureProjectRegisteredInCentralDb(base + "/other/zeta", central);
    TStringTagList tags;
    tags.AddTag("stale");
    TAppUtils::LoadRecentProjectsAsStringTagList(*db, tags, TProjectSortMode::psmByProjectName);
    ASSERT_EQ(tags.Count(), 3);
    EXPECT_EQ(tags.Items(0)->FTagName, "alpha");
    EXPECT_EQ(tags.Items(0)->FTagDetailedDescription, base + "/alpha");
    EXPECT_GT(tags.Items(0)->FTagId, 0);
    EXPECT_EQ(tags.Items(1)->FTagName, "zeta");
    EXPECT_EQ(tags.Items(2)->FTagName, "zeta");
    EXPECT_NE(tags.Items(1)->FTagDetailedDescription, tags.Items(2)->FTagDetailedDescription);
    // Newest first.
    TSQLRecentPrject newest;
    ASSERT_TRUE(db->Retrieve("FolderPath = ?", {base + "/other/zeta"}, newest));
    newest.LastUseTime = QDateTime::currentDateTimeUtc().addSecs(3600);
    ASSERT_TRUE(db->UpdateSingleRecord(newest, "LastUseTime"));
    TAppUtils::LoadRecentProjectsAsStringTagList(*db, tags, TProjectSortMode::psmByLastUseTime);
    ASSERT_EQ(tags.Count(), 3);
    EXPECT_EQ(tags.Items(0)->FTagDetailedDescription, base + "/other/zeta");

    // An empty table leaves the list as it was.
    TCentralDbMgr empty(base + "/central2");
    TAppUtils::LoadRecentProjectsAsStringTagList(*empty.GetCentralDb(true), tags, TProjectSortMode::psmByLastUseTime);
    EXPECT_EQ(tags.Count(), 3);
}

TEST(AppUtilsProject, LastUseNotesWebsiteTimeAndAutoSaveTimer)
{
    QuireTest::TempDir dir;
    const QString prj = dir.path() + "/Book";
    QDir().mkpath(prj);
    TParamManager store;
    TAppContext ctx(QSize(800, 600), &store);
    ctx.App = std::make_shared<TBaseAppImpl>(*ctx.GlobalEventBus, *ctx.ThreadPool);
    auto central = ctx.App->GetCentralDbMgr().GetCentralDb(true);
    ASSERT_TRUE(central);
    auto rowsOf = [&](const QString& folder) {
        return central->QueryValue("SELECT COUNT(*) FROM RecentPrject WHERE FolderPath = ?", {folder}).toInt();
    };

    // Last use: the first stamp adds the project's row, the next one updates that row.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    TAppUtils::AsyncSaveToRecentProjectList(prj, ctx);
    ASSERT_TRUE(ctx.DbThreadPool->WaitUntilIdle(5000));
    TSQLRecentPrject row;
    ASSERT_TRUE(central->Retrieve("FolderPath = ?", {prj}, row));
    EXPECT_GE(row.LastUseTime, before);
    row.LastUseTime = before.addDays(-3);
    ASSERT_TRUE(central->UpdateSingleRecord(row, "LastUseTime"));
    TAppUtils::AsyncSaveToRecentProjectList(prj, ctx);
    TAppUtils::AsyncSaveToRecentProjectList(QString(), ctx);
    ASSERT_TRUE(ctx.DbThreadPool->WaitUntilIdle(5000));
    EXPECT_EQ(rowsOf(prj), 1);
    TSQLRecentPrject again;
    ASSERT_TRUE(central->Retrieve("FolderPath = ?", {prj}, again));
    EXPECT_EQ(again.ID, row.ID);
    EXPECT_GE(again.LastUseTime, before);

    // Notes go to the project's row and to the central list.
    TAppUtils::SetAndSaveProjectNotes(prj, ctx, "second draft due in May");
    EXPECT_EQ(ctx.ProjectDbMgr->GetCachedProjectData(prj, false)->ProjectNotes, "second draft due in May");
    ASSERT_TRUE(central->Retrieve("FolderPath = ?", {prj}, again));
    EXPECT_EQ(again.ProjectNotes, "second draft due in May");
    const QString other = dir.path() + "/Unlisted";
    QDir().mkpath(other);
    TAppUtils::SaveProjectNotesToCentralDb(ctx, other, "registered on the way");
    ASSERT_TRUE(central->Retrieve("FolderPath = ?", {other}, again));
    EXPECT_EQ(again.ProjectNotes, "registered on the way");

    // The website data time is stored, and read back by a reopened project.
    const QDateTime t0 = QDateTime::currentDateTimeUtc().addSecs(-1);
    TAppUtils::UpdateProjectSiteGenRelatedDataLastModTime(prj, ctx, false);
    ASSERT_TRUE(ctx.ProjectDbMgr->CloseProjectDb(prj));
    ASSERT_TRUE(ctx.ProjectDbMgr->GetProjectDb(prj, true));
    const QDateTime stored = ctx.ProjectDbMgr->ReadSiteGenRelatedDataLastModTimeUtc(prj);
    EXPECT_GE(stored, t0);
    EXPECT_LE(stored, QDateTime::currentDateTimeUtc().addSecs(1));

    // The auto-save timer follows the project's setting: minutes armed, 0 stopped.
    auto data = ctx.ProjectDbMgr->GetCachedProjectData(prj, false);
    data->AutoSaveInterval = 3;
    TAppUtils::UpdateProjectAutoSaveTimer(ctx, prj);
    auto info = ctx.ProjectDbMgr->GetProjectRuntimeInfo(prj, false);
    ASSERT_TRUE(info && info->AutoSaveTimer);
    EXPECT_TRUE(info->AutoSaveTimer->isActive());
    EXPECT_EQ(info->AutoSaveTimer->interval(), 3 * 60000);
    data->AutoSaveInterval = 0;
    TAppUtils::UpdateProjectAutoSaveTimer(ctx, prj);
    EXPECT_FALSE(info->AutoSaveTimer->isActive());
    // A closed project is opened for it; a folder that is gone is let be.
    data->AutoSaveInterval = 1;
    ASSERT_TRUE(TAppUtils::SaveProjectData(prj, data.get(), ctx, "AutoSaveInterval", false));
    info.reset();
    data.reset();
    ASSERT_TRUE(ctx.ProjectDbMgr->CloseProjectDb(prj));
    TAppUtils::UpdateProjectAutoSaveTimer(ctx, prj);
    info = ctx.ProjectDbMgr->GetProjectRuntimeInfo(prj, false);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->AutoSaveTimer->isActive());
    EXPECT_EQ(info->AutoSaveTimer->interval(), 60000);
    info.reset();
    TAppUtils::UpdateProjectAutoSaveTimer(ctx, dir.path() + "/missing");
    EXPECT_FALSE(ctx.ProjectDbMgr->GetProjectRuntimeInfo(dir.path() + "/missing", false));

    ctx.Shutdown(5000, 5);
}

TEST(AppUtilsProject, LastUseStateRoundTrip)
{
    QuireTest::TempDir dir;
    const QString prj = dir.path() + "/Book";
    QDir().mkpath(prj + "/Writings/Part 1");
    QFile(prj + "/Writings/Part 1/Default.docx").open(QIODevice::WriteOnly);
    TParamManager store;
    auto ctx = std::make_unique<TAppContext>(QSize(800, 600), &store);

    // A default document outside the site root is remembered as its folder; twice writes once.
    EXPECT_TRUE(TAppUtils::SaveProjectLastSelectedFile(*ctx, prj, prj + "/Writings/Part 1/Default.docx", false));
    EXPECT_FALSE(TAppUtils::SaveProjectLastSelectedFile(*ctx, prj, prj + "/Writings/Part 1/Default.docx", false));
    EXPECT_EQ(TAppUtils::ReadProjectLastSelectedFile(*ctx, prj), prj + "/Writings/Part 1");
    EXPECT_TRUE(TAppUtils::SaveProjectLastSelectedFile(*ctx, prj, prj + "/Writings/Default.docx", false));
    EXPECT_EQ(TAppUtils::ReadProjectLastSelectedFile(*ctx, prj), prj + "/Writings/Default.docx");
    EXPECT_FALSE(TAppUtils::SaveProjectLastSelectedFile(*ctx, prj, "/elsewhere/x.docx", false));

    EXPECT_TRUE(
        TAppUtils::SaveProjectLastOpenedFile(*ctx, prj, prj + "/Writings/a.docx", TFileViewMode::fvmDocContent, false));
    EXPECT_FALSE(
        TAppUtils::SaveProjectLastOpenedFile(*ctx, prj, prj + "/Writings/a.docx", TFileViewMode::fvmDocContent, false));
    EXPECT_TRUE(
        TAppUtils::SaveProjectLastOpenedFile(*ctx, prj, prj + "/Writings/a.docx", TFileViewMode::fvmCorkboard, false))
        << "another view mode writes again";
    EXPECT_EQ(TAppUtils::ReadProjectLastOpenedFile(*ctx, prj), prj + "/Writings/a.docx");
    EXPECT_EQ(TAppUtils::ReadProjectLastOpenedFileMode(*ctx, prj), TFileViewMode::fvmCorkboard);
    EXPECT_TRUE(
        TAppUtils::SaveProjectLastOpenedFile(*ctx, prj, "/outside/b.docx", TFileViewMode::fvmDocContent, false));
    EXPECT_EQ(TAppUtils::ReadProjectLastOpenedFile(*ctx, prj), "/outside/b.docx");
    // The project's own folder is an empty text (it reads back as the root a copy of the project
    // has); a stored folder of another project, as older versions wrote the root, reads as the root.
    for (const QString& root : {prj, prj + u'/'}) {
        TAppUtils::SaveProjectLastOpenedFile(*ctx, prj, root, TFileViewMode::fvmDocContent, false);
        EXPECT_TRUE(ctx->ProjectDbMgr->GetCachedProjectData(prj, false)->LastSession.LastOpenedFile.isEmpty());
        EXPECT_EQ(TAppUtils::ReadProjectLastOpenedFile(*ctx, prj), QString());
    }
    const QString original = dir.path() + "/Original";
    QDir().mkpath(original);
    QFile(original + "/project.metad").open(QIODevice::WriteOnly);
    QDir().mkpath(prj + "/Writings/Inner"); // a project kept inside this one, stored relative
    QFile(prj + "/Writings/Inner/project.metad").open(QIODevice::WriteOnly);
    const QString notAProject = dir.path() + "/Elsewhere";
    QDir().mkpath(notAProject);
    for (const auto& [stored, read] :
         {std::pair{original, QString()}, std::pair{original + "/", QString()}, std::pair{notAProject, notAProject},
          std::pair{prj, prj}, std::pair{QString("Writings/Inner"), prj + "/Writings/Inner"}}) {
        ctx->ProjectDbMgr->GetCachedProjectData(prj, false)->LastSession.LastOpenedFile = stored;
        EXPECT_EQ(TAppUtils::ReadProjectLastOpenedFile(*ctx, prj), read) << qPrintable(stored);
    }

    EXPECT_FALSE(TAppUtils::SaveProjectLastViewModeForFolders(*ctx, prj, TFileViewMode::fvmDocContent, false));
    EXPECT_TRUE(TAppUtils::SaveProjectLastViewModeForFolders(*ctx, prj, TFileViewMode::fvmAllColOutliner, false));
    EXPECT_FALSE(TAppUtils::SaveProjectLastViewModeForFolders(*ctx, prj, TFileViewMode::fvmAllColOutliner, false));

    // Stored paths written on Windows use "\".
    auto data = ctx->ProjectDbMgr->GetCachedProjectData(prj, false);
    ASSERT_TRUE(data);
    data->LastSession.LastOpenedFile = "Writings\\Part 2\\c.docx";
    data->LastSession.LastSelectedFile = "Writings\\Part 2";
    EXPECT_EQ(TAppUtils::ReadProjectLastOpenedFile(*ctx, prj), prj + "/Writings/Part 2/c.docx");
    EXPECT_EQ(TAppUtils::ReadProjectLastSelectedFile(*ctx, prj), prj + "/Writings/Part 2");

    // What was saved is what a fresh process reads.
    data->LastSession.LastOpenedFile = "Writings/a.docx";
    ASSERT_TRUE(TAppUtils::SaveProjectData(prj, data.get(), *ctx, "LastSession", false));
    ctx->Shutdown(5000, 5);
    ctx.reset();
    TParamManager store2;
    auto ctx2 = std::make_unique<TAppContext>(QSize(800, 600), &store2);
    EXPECT_EQ(TAppUtils::ReadProjectLastOpenedFile(*ctx2, prj), prj + "/Writings/a.docx");
    EXPECT_EQ(TAppUtils::ReadProjectLastOpenedFileMode(*ctx2, prj), TFileViewMode::fvmDocContent);
    ctx2->Shutdown(5000, 5);
}

TEST(AppUtilsProject, OpeningCheckLimits)
{
    QuireTest::TempDir dir;
    TParamManager store;
    TAppContext ctx(QSize(800, 600), &store);
    ScriptedPrompts prompts;

    // Path lengths: a project folder of 237 characters opens, 238 does not.
    auto folderOfLength = [&](int len) {
        QString p = dir.path() + "/";
        const int parts = (len - p.size()) / 100;
        for (int i = 0; i < parts; ++i)
            p += QString(99, QChar('a' + i)) + "/";
        p += QString(len - p.size(), 'z');
        EXPECT_EQ(p.size(), len);
        QDir().mkpath(p);
        return p;
    };
    const QString ok237 = folderOfLength(237);
    EXPECT_TRUE(TAppUtils::CanOpenProject(ok237, ctx));
    const QString bad238 = folderOfLength(238);
    EXPECT_FALSE(TAppUtils::CanOpenProject(bad238, ctx));
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.last(), "The project folder is too long to be allowed by the system!");

    // A sub-folder of 239 characters passes; 240 is refused and named.
    const QString prj = dir.path() + "/p";
    QDir().mkpath(prj);
    QString sub = prj + "/" + QString(239 - prj.size() - 1, 's');
    ASSERT_EQ(sub.size(), 239);
    QDir().mkpath(sub);
    prompts.shown.clear();
    EXPECT_TRUE(TAppUtils::CanOpenProject(prj, ctx));
    QString sub240 = prj + "/" + QString(240 - prj.size() - 1, 't');
    QDir().mkpath(sub240);
    EXPECT_FALSE(TAppUtils::CanOpenProject(prj, ctx));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].contains(sub240));

    // More than 10000 entries ask (with the count), 10000 do not; never once project.metad exists.
    const QString big = dir.path() + "/big";
    QDir().mkpath(big);
    for (int i = 0; i < 10000; ++i)
        QFile(big + QString("/f%1").arg(i)).open(QIODevice::WriteOnly);
    prompts.shown.clear();
    EXPECT_TRUE(TAppUtils::CanOpenProject(big, ctx));
    EXPECT_TRUE(prompts.shown.isEmpty());
    QDir().mkpath(big + "/one-more");
    prompts.answers = {false};
    EXPECT_FALSE(TAppUtils::CanOpenProject(big, ctx));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith("This project folder has " + QzStrUtils::FormatThousands(10001)
                                            + " files/subfolders"))
        << qPrintable(prompts.shown[0]);
    EXPECT_TRUE(prompts.shown[0].endsWith("Project folder: " + big));

    // The walks serve the window's events: a close that came meanwhile stops the open there, and
    // nothing is asked.
    QObject owner;
    bool closeRan = false;
    {
        const QzNestedWork::TScope opening;
        QzNestedWork::RequestStop();
        QzNestedWork::WhenIdle(&owner, [&] { closeRan = true; });
        prompts.shown.clear();
        prompts.answers = {true};
        EXPECT_FALSE(TAppUtils::CanOpenProject(big, ctx));
        EXPECT_TRUE(prompts.shown.isEmpty());
        EXPECT_FALSE(closeRan);
    }
    ASSERT_TRUE(QuireTest::waitUntil([&] { return closeRan; }));
    prompts.answers.clear();
    QFile(big + "/project.metad").open(QIODevice::WriteOnly);
    prompts.shown.clear();
    EXPECT_TRUE(TAppUtils::CanOpenProject(big, ctx));
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST(AppUtilsProject, TheChecksBeforeAnOpenAskInTheirOrderWithTheirAnswers)
{
    // CanOpenProject, then IsProjectFolderValid: the second's walk for a project below runs beside
    // the first's, but its question still comes after the first's refusals, and only when reached.
    QuireTest::TempDir dir;
    TParamManager store;
    TAppContext ctx(QSize(800, 600), &store);
    ScriptedPrompts prompts;
    const QString base = dir.path();
    for (int i = 0; i < 50; ++i)
        QDir().mkpath(base + QString("/plain/part%1/chapter").arg(i));
    MakeProject(base + "/around/a/b");
    MakeProject(base + "/long/a/b");
    const QString tooLong = base + "/long/" + QString(240 - base.size() - 6, 't');
    ASSERT_EQ(tooLong.size(), 240);
    QDir().mkpath(tooLong);
    MakeProject(base + "/outer");
    MakeProject(base + "/outer/inner/below");
    struct TCase
    {
        const char* folder;
        QList<bool> answers;
        bool opens;
        QStringList asked; ///< a part of each text shown, in order
    };
    const TCase cases[] = {
        {"plain", {}, true, {}},
        {"around", {true}, true, {"parent folder of another project"}},
        {"around", {false}, false, {"parent folder of another project"}},
        {"long", {true}, false, {"too long to allow creating the metadata database"}},
        {"outer/inner", {false}, false, {"subfolder of another project"}},
        {"outer/inner", {true, true}, true, {"subfolder of another project", "parent folder of another project"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.folder);
        prompts.shown.clear();
        prompts.answers = c.answers;
        EXPECT_EQ(TAppUtils::CheckProjectFolderBeforeOpen(base + "/" + c.folder, ctx), c.opens);
        ASSERT_EQ(prompts.shown.size(), c.asked.size()) << qPrintable(prompts.shown.join(u'|'));
        for (int i = 0; i < c.asked.size(); ++i)
            EXPECT_TRUE(prompts.shown[i].contains(c.asked[i])) << qPrintable(prompts.shown[i]);
    }
}

TEST(AppUtilsProject, TheNextProjectDialogStartsBesideTheFolderChosenLast)
{
    QuireTest::TempDir dir;
    TParamManager store;
    TAppContext ctx(QSize(800, 600), &store);
    const QString key = QString::fromLatin1(AppConfigKeys::confLastOpenPrjFolder);
    // The parameters are the process's: the next test finds the default again.
    struct TForget
    {
        TAppContext& Ctx;
        QString Key;
        ~TForget() { Ctx.Conf->SetParam(Key, QString()); }
    } forget{ctx, key};
    ctx.Conf->SetParam(key, QString());
    ScriptedPrompts prompts;
    QString chosen;
    QString startedIn;
    prompts.chooseFolder = [&](const QzFileUtils::TFolderDialogRequest& r) {
        startedIn = r.StartFolder;
        return chosen;
    };
    const QString book = dir.path() + "/Shelf/Book";
    const QString fresh = dir.path() + "/Drafts/New Book";
    QDir().mkpath(book);
    QDir().mkpath(fresh);
    // Each dialog, then the folder the next one (either of them) starts in.
    struct TStep
    {
        const char* What;
        bool NewProject;
        QString Chosen; ///< empty: the writer cancels
        QString NextStart;
    };
    const TStep steps[] = {
        {"a project opened", false, book + "/", dir.path() + "/Shelf"},
        {"a cancelled new project", true, QString(), dir.path() + "/Shelf"},
        {"a new project", true, fresh, dir.path() + "/Drafts"},
        {"a cancelled open", false, QString(), dir.path() + "/Drafts"},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.What);
        chosen = step.Chosen;
        if (step.NewProject)
            TAppUtils::ShowCreateNewProjectFolderDialog(ctx, *ctx.GlobalEventBus, true);
        else
            TAppUtils::ShowOpenProjectDialog(ctx, *ctx.GlobalEventBus, true);
        chosen.clear();
        for (bool newProject : {false, true}) {
            startedIn.clear();
            if (newProject)
                TAppUtils::ShowCreateNewProjectFolderDialog(ctx, *ctx.GlobalEventBus, true);
            else
                TAppUtils::ShowOpenProjectDialog(ctx, *ctx.GlobalEventBus, true);
            EXPECT_EQ(startedIn, step.NextStart) << (newProject ? "new project" : "open project");
        }
    }
    EXPECT_EQ(ctx.Conf->GetParam(key).toString(), fresh);
    ctx.Shutdown(5000, 5);
}

TEST(AppUtilsProject, FolderDialogsPostTheOpeningRequest)
{
    QuireTest::TempDir dir;
    TParamManager store;
    TAppContext ctx(QSize(800, 600), &store);
    // The dialogs remember the folder chosen in the process's parameters: the next test finds the
    // default again.
    struct TForget
    {
        TAppContext& Ctx;
        ~TForget() { Ctx.Conf->SetParam(QString::fromLatin1(AppConfigKeys::confLastOpenPrjFolder), QString()); }
    } forget{ctx};
    ScriptedPrompts prompts;
    QString chosen;
    QStringList captions;
    prompts.chooseFolder = [&](const QzFileUtils::TFolderDialogRequest& r) {
        captions << r.Caption;
        return chosen;
    };
    QList<TEventNeedOpenProject> posted;
    TQzSubscriptionToken postedSub =
        ctx.GlobalEventBus->Subscribe<TEventNeedOpenProject>(&posted, [&](TEventNeedOpenProject& e) { posted << e; });

    // Cancel: nothing.
    TAppUtils::ShowCreateNewProjectFolderDialog(ctx, *ctx.GlobalEventBus, true);
    EXPECT_TRUE(posted.isEmpty());
    ASSERT_EQ(captions.size(), 1);
    EXPECT_EQ(captions[0], "Create a new project folder");

    // A new folder is accepted and opened in the current tab.
    chosen = dir.path() + "/New Book";
    QDir().mkpath(chosen);
    TAppUtils::ShowCreateNewProjectFolderDialog(ctx, *ctx.GlobalEventBus, true);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].ProjectFolder, chosen);
    EXPECT_TRUE(posted[0].OpenInCurrentTab);

    // Opening an existing project brings its last document along; a plain folder gets no database.
    const QString prj = dir.path() + "/Book";
    QDir().mkpath(prj);
    ASSERT_TRUE(
        TAppUtils::SaveProjectLastOpenedFile(ctx, prj, prj + "/Writings/a.docx", TFileViewMode::fvmCorkboard, false));
    chosen = prj;
    TAppUtils::ShowOpenProjectDialog(ctx, *ctx.GlobalEventBus, false);
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted[1].FileToOpen, prj + "/Writings/a.docx");
    EXPECT_EQ(posted[1].FileOpenMode, TFileViewMode::fvmCorkboard);
    EXPECT_EQ(captions.last(), "Open Project Folder");
    chosen = dir.path() + "/plain";
    QDir().mkpath(chosen);
    TAppUtils::ShowOpenProjectDialog(ctx, *ctx.GlobalEventBus, false);
    ASSERT_EQ(posted.size(), 3);
    EXPECT_TRUE(posted[2].FileToOpen.isEmpty());
    EXPECT_FALSE(QFile::exists(chosen + "/project.metad"));

    postedSub.Reset();
    ctx.Shutdown(5000, 5);
}
