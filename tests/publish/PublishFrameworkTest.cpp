/*
 * Drives publishing runs through their layers: the registries that give a compiler and a service
 * for a publish type, the service that runs the steps and counts errors, the process manager that
 * checks a request and reports on it, and the bridge to the event bus. Project supplies a small
 * project with its databases and output folder, and refills the registries when it is constructed.
 * Reports flow from a compiler through the service to a handler, or through the manager to a Host,
 * which keeps them for the checks. Upload tests send the result to servers running on this
 * machine.
 */
#include "publish/framework/BasePublishImpl.h"
#include "publish/framework/PublishBusBridge.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/QzEventBus.h"
#include "publish/framework/BaseProjectCompiler.h"
#include "publish/framework/PublishProcessMgr.h"
#include "publish/framework/PublishRegistries.h"
#include "publish/website/SempareTemplateSiteCompilerImplU.h"
#include "publish/website/TemplateDataClassesU.h"
#include "publish/website/WebsitePublishImplU.h"

#include "data/MetadataDbMgr.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/publish/SQLPublishProcess.h"
#include "foundation/AppBaseException.h"
#include "foundation/QzThreadUtilsU.h"
#include "publish/framework/PublishHistoryDb.h"

#include "ProtocolServers.h"
#include "TestUtils.h"
#include "data/project/CentralDb.h"
#include "publish/upload/BaseUploadImpl.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Gives every page the same fixed body, so a website run does not depend on the content of the
// .docx files, which hold only an "x". The page list, names and templates still come from the real
// website compiler.
class TTextBodies : public TWebsiteCompilerHost
{
public:
    using TWebsiteCompilerHost::TWebsiteCompilerHost;
    bool GetHtmlOutput(const TWordDocHtmlPreprocessor::TArgs& a) override
    {
        a.PageData->SetPageContent("<p>page</p>");
        return true;
    }
};

/// A compiler that reports a failure, for the metadata export's slot (not built here).
class TFailingCompiler : public TBaseProjectCompiler
{
public:
    // Sends two reports and returns false. Only the second one carries the state Failed, so a run
    // with this compiler must end with an error count of 1.
    bool CompileProject(TSQLPublishProcess*, TQzWorkerThread*, const std::shared_ptr<TQzSignal>&, const QString&,
                        const TPublishContext&, TPublishResult*) override
    {
        // The fourth argument marks the report as meant for the log alone; the handler set on the
        // service must not receive it.
        FOnStateChange(TPublishStage::psCompile, "log only", PublishState::Undefined, true, QString(), nullptr,
                       nullptr);
        FOnStateChange(TPublishStage::psCompile, "one error", PublishState::Failed, false, QString(), nullptr, nullptr);
        return false;
    }
};

/// A compiler that ends its run on an exception, reporting its failure first as the combined document does.
class TThrowingCompiler : public TBaseProjectCompiler
{
public:
    bool CompileProject(TSQLPublishProcess*, TQzWorkerThread*, const std::shared_ptr<TQzSignal>&, const QString&,
                        const TPublishContext&, TPublishResult*) override
    {
        // The failure reaches the service twice, first as this report and then as the exception.
        // The service has to count the two as one error.
        FOnStateChange(TPublishStage::psCompile, "Compilation failed!", PublishState::Failed, false, QString(), nullptr,
                       nullptr);
        throw EAppBaseException(QStringLiteral("the office ended"));
    }
};

// The registries are the process's: every test that publishes puts its own registrations in place
// (the first registration of a kind wins, and another test may have registered another one).
void RegisterOnce()
{
    TProjectCompilerProvider::GetInst().Registry().Clear();
    TPublishServiceProvider::GetInst().Registry().Clear();
    WebsitePublishing::Register(std::make_shared<TTextBodies>(QUIRE_TEST_THEMES_DIR));
    TProjectCompilerProvider::GetInst().RegisterProjectCompiler(TPublishType::ptMetadataToCsv, [] {
        return std::shared_ptr<IProjectCompiler>(std::make_shared<TFailingCompiler>());
    });
    TPublishServiceProvider::GetInst().RegisterPublishService(TPublishType::ptMetadataToCsv, [] {
        return std::shared_ptr<IPublishService>(std::make_shared<TBasePublishImpl>());
    });
    // The Excel type gets a compiler but no publish service. Its test constructs TBasePublishImpl
    // itself, so only the compiler is looked up.
    TProjectCompilerProvider::GetInst().RegisterProjectCompiler(TPublishType::ptMetadataToExcel, [] {
        return std::shared_ptr<IProjectCompiler>(std::make_shared<TThrowingCompiler>());
    });
}

// A report copied by value, since the publish record it came from is owned by the run and may be
// gone when the checks read it.
struct Report
{
    TPublishStage Stage;
    QString Text;
    qint32 State;
};

// Answers the manager's questions and keeps whatever it is told. Confirm sets the answer to the
// overwrite question, and Confirms shows how often it was asked, so a test can tell a cancelled
// run from one refused earlier.
struct Host : IPublishProcessHost
{
    QStringList Notices;
    bool Confirm = true;
    int Confirms = 0;
    std::vector<Report> Events;
    QStringList Logs;
    void ShowNotification(const QString& t, TNoticeKind) override { Notices << t; }
    bool ConfirmOverwrite(const QString&) override
    {
        ++Confirms;
        return Confirm;
    }
    void PostPublishProcessLog(const TSQLPublishProcess&, const QString& t) override { Logs << t; }
    // The event brings a state and a stage but no text, so the text is read from the step of that
    // stage. A record without such a step gives an empty text.
    void PostPublishProcessStateChanged(const TSQLPublishProcess& r, qint32 s, TPublishStage st) override
    {
        Events.push_back(
            {st, r.Steps.GetStepByType(st) ? r.Steps.GetStepByType(st)->LastReceivedStatusText() : QString(), s});
    }
};

// The order of the members matters. Dir comes first because Prj and Out are built from its path,
// and Meta comes before Projects, which keeps its address. Destruction runs the other way, so the
// databases go before their folder does. Ctx points at members of this same object, so a Project
// must stay where it was constructed: a copy would still point at the old one.
struct Project
{
    QuireTest::TempDir Dir;
    QString Prj = Dir.path() + "/Book";
    // The output lies beside the project folder, because the manager refuses a target inside it.
    QString Out = Dir.path() + "/site";
    TMetadataDbMgr Meta{nullptr};
    TProjectDbMgr Projects{nullptr, &Meta};
    TPublishHistoryDbMgr History;
    TPublishContext Ctx;
    Project()
    {
        RegisterOnce();
        Dir.write("Book/Writings/Home.docx", "x");
        Dir.write("Book/Writings/Part/Intro.docx", "x");
        // The folder is new, so the database has to be made here before the cached project data is
        // dereferenced.
        EXPECT_NE(Projects.GetProjectDb(Prj, true), nullptr);
        // This is a reference to the cached object itself. Changes made through it are what the
        // manager sees at the next request, without being written to the database first.
        TSQLProjectData& data = *Projects.GetCachedProjectData(Prj, false);
        data.HomePageFile = "Home.docx";
        data.PublishSettingsList.EnsureSettingsObjectExist(TPublishType::ptWebsite, TFileServerProtocol::fspNone)
            ->SetLocalTargetFolder(Out);
        Ctx.MetadataDbMgr = &Meta;
        Ctx.ProjectDbMgr = &Projects;
        Ctx.PublishHistoryDbMgr = &History;
    }
    /// The website's target on a test server of 127.0.0.1 (its root as the remote folder), and the
    /// request of a run that compiles and uploads to it.
    TPublishRequest UploadTo(TFileServerProtocol protocol, int port)
    {
        // The entry for this protocol is made when absent and holds only the server side. The
        // local output folder stays on the fspNone entry that the constructor filled.
        TPublishSettings* target =
            Projects.GetCachedProjectData(Prj, false)
                ->PublishSettingsList.EnsureSettingsObjectExist(TPublishType::ptWebsite, protocol);
        target->SetServerAddress("127.0.0.1");
        target->SetServerPortNum(port);
        target->SetUserName(TTestProtocolServer::user());
        target->SetPassword(TTestProtocolServer::password());
        target->SetRemoteFolder("/");
        TPublishRequest r;
        r.ProjectFolder = Prj;
        r.PublishType = TPublishType::ptWebsite;
        r.Actions = {TPublishStage::psCompile, TPublishStage::psUpload};
        // The request names the protocol whose settings entry was filled above; with another one
        // the run would look for a different entry.
        r.UploadTarget = protocol;
        return r;
    }
    // Builds the record for tests that call a service's Publish directly and so do without the
    // manager.
    std::unique_ptr<TSQLPublishProcess> Record(TPublishType type, TFileServerProtocol protocol, TPublishStages actions)
    {
        auto r = std::make_unique<TSQLPublishProcess>();
        // Loading comes first because it fills the record from the database; the fields set below
        // must have the last word. The result is ignored, as a project that has not been published
        // yet has nothing stored.
        Projects.GetProjectDb(Prj, false)->LoadProjectPublishProcess(type, *r);
        r->ProjectFolder = Prj;
        r->Settings = TPublishSettings(type, protocol);
        r->Settings.SetLocalTargetFolder(Out);
        r->PublishType = type;
        for (TPublishStage s : {TPublishStage::psCompile, TPublishStage::psUpload}) {
            auto step = std::make_unique<TPublishStep>(s);
            // Both steps are added whatever is asked for, and the status tells them apart. With
            // actions {psCompile}, compile gets 1 and upload 0.
            step->SetStatus(actions.Contains(s) ? 1 : 0);
            r->Steps.Add(std::move(step));
        }
        return r;
    }
};

} // namespace

TEST(PublishRegistries, FirstRegistrationWinsAndEveryLookupIsNew)
{
    TPublishRegistry<TPublishType, IProjectCompiler> reg;
    int made = 0;
    // The factory counts its calls, which shows below whether a lookup makes a new object or hands
    // out an old one.
    EXPECT_TRUE(reg.Register(TPublishType::ptWebsite, [&] {
        ++made;
        return std::shared_ptr<IProjectCompiler>(std::make_shared<TFailingCompiler>());
    }));
    // This factory would return null. Had it replaced the first one, the check that both lookups
    // gave an object would fail.
    EXPECT_FALSE(reg.Register(TPublishType::ptWebsite, [] { return std::shared_ptr<IProjectCompiler>(); }));
    const auto a = reg.Get(TPublishType::ptWebsite);
    const auto b = reg.Get(TPublishType::ptWebsite);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    // Two lookups ran the factory twice: registering makes no object, and none is kept for the
    // next lookup.
    EXPECT_EQ(made, 2);
    EXPECT_EQ(reg.Get(TPublishType::ptChm), nullptr);
    EXPECT_FALSE(reg.IsSupported(TPublishType::ptChm));

    // From here on the process-wide providers are asked instead of the local registry. A type
    // without a registration, and the protocol fspNone, must give null and not an exception.
    RegisterOnce();
    EXPECT_EQ(TProjectCompilerProvider::GetInst().GetProjectCompiler(TPublishType::ptChm), nullptr);
    EXPECT_EQ(TPublishServiceProvider::GetInst().GetPublishService(TPublishType::ptPdf), nullptr);
    EXPECT_EQ(TUploadServiceProvider::GetInst().GetUploadService(TPublishType::ptChm), nullptr);
    EXPECT_EQ(TFileServerProvider::GetInst().GetFileServerService(TFileServerProtocol::fspNone), nullptr);
    auto site = TPublishServiceProvider::GetInst().GetPublishService(TPublishType::ptWebsite);
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(site->GetServiceCode(), 21);
    EXPECT_TRUE(site->IsFolderOutput());
    EXPECT_FALSE(site->IsSingleFileOutput());
}

TEST(PublishService, WebsiteRunLogsStoresStepsAndForwards)
{
    Project p;
    auto owned = std::make_unique<TWebsitePublishImpl>();
    // The reference allows plain calls while the unique_ptr keeps the ownership, so that the
    // service can be destroyed halfway through the test, before the log file is read.
    TWebsitePublishImpl& service = *owned;
    std::vector<Report> reports;
    // The handler must get a record with each report and no report marked for the log alone.
    service.SetOnPublishStateChange([&](TPublishStage st, const QString& t, qint32 s, bool logOnly, const QString&,
                                        TSQLPublishProcess* rec, const void*) {
        EXPECT_FALSE(logOnly);
        EXPECT_NE(rec, nullptr);
        reports.push_back({st, t, s});
    });
    TPublishResult result;
    // The record is moved into the service, so the test can no longer read it. The stages are
    // given twice, as step statuses in the record and as the last argument, and the two have to
    // agree.
    ASSERT_TRUE(
        service.Publish(p.Record(TPublishType::ptWebsite, TFileServerProtocol::fspNone, {TPublishStage::psCompile}),
                        nullptr, nullptr, p.Ctx, &result, nullptr, {TPublishStage::psCompile}));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().State, PublishState::Working);
    EXPECT_EQ(reports.back().State, PublishState::Succeeded);
    // A run without errors: the final text ends with ". " and nothing after it.
    EXPECT_TRUE(reports.back().Text.endsWith("Right click for actions. ")) << reports.back().Text.toStdString();
    const QString log = p.Out + "/" + TPublishSettings::CalcPublishingLogFileName(TPublishType::ptWebsite);
    owned.reset(); // the log is flushed and closed with the service
    EXPECT_TRUE(QFileInfo(log).size() > 0);

    // A fresh object loaded from the database shows what the run stored, not what its record held
    // in memory.
    TSQLPublishProcess stored;
    p.Projects.GetProjectDb(p.Prj, false)->LoadProjectPublishProcess(TPublishType::ptWebsite, stored);
    EXPECT_EQ(stored.LogFile, log);
    EXPECT_EQ(stored.Status, PublishState::Succeeded);
    ASSERT_NE(stored.Steps.GetStepByType(TPublishStage::psCompile), nullptr);
    EXPECT_EQ(stored.Steps.GetStepByType(TPublishStage::psCompile)->Status(), PublishState::Succeeded);
    EXPECT_TRUE(p.Projects.GetProjectLocalCompileOutputReadyState(p.Prj, TPublishType::ptWebsite));
}

TEST(PublishService, FailedCompileSkipsTheUploadAndCountsErrors)
{
    Project p;
    TBasePublishImpl service;
    std::vector<Report> reports;
    // While the compile step fails, the upload step must keep status 1, requested but not begun.
    // An ASSERT inside the lambda leaves only the lambda, so the run itself goes on.
    service.SetOnPublishStateChange(
        [&](TPublishStage st, const QString& t, qint32 s, bool, const QString&, TSQLPublishProcess* rec, const void*) {
            reports.push_back({st, t, s});
            ASSERT_NE(rec->Steps.GetStepByType(TPublishStage::psUpload), nullptr);
            EXPECT_EQ(rec->Steps.GetStepByType(TPublishStage::psUpload)->Status(), 1);
        });
    TPublishResult result;
    const TPublishStages both{TPublishStage::psCompile, TPublishStage::psUpload};
    auto record = p.Record(TPublishType::ptMetadataToCsv, TFileServerProtocol::fspFTP, both);
    // Marks the run as a preview, for the check at the end that no log file is stored.
    record->IsPreviewRequest = true;
    EXPECT_FALSE(service.Publish(std::move(record), nullptr, nullptr, p.Ctx, &result, nullptr, both));
    // The compiler sent one report with state Undefined and one with Failed, and returned false.
    // Only the Failed one may count: neither the log line nor the return value adds a second
    // error.
    EXPECT_EQ(result.FErrorCount, 1);
    // The log-only line went to the log but not to the handler.
    for (const Report& r : reports)
        EXPECT_NE(r.Text, "log only");
    // The final text is the last error, then ". ", then the count, so "one error" becomes "one
    // error. 1 error (" with the number in red.
    ASSERT_FALSE(reports.empty());
    // One error is named in the singular.
    EXPECT_TRUE(reports.back().Text.startsWith("one error. <strong style=\"color: red\">1</strong> error ("))
        << reports.back().Text.toStdString();
    // A report of the upload stage would mean that the upload was tried after the failed compile.
    for (const Report& r : reports)
        EXPECT_EQ(r.Stage, TPublishStage::psCompile);
    // A preview does not store its log file.
    TSQLPublishProcess stored;
    p.Projects.GetProjectDb(p.Prj, false)->LoadProjectPublishProcess(TPublishType::ptMetadataToCsv, stored);
    EXPECT_TRUE(stored.LogFile.isEmpty());
}

TEST(PublishService, ACompilerThatFailsOnAnExceptionCountsOneError)
{
    Project p;
    TBasePublishImpl service;
    QStringList reports;
    // Only failures are collected, so that their number can be set against the error count.
    service.SetOnPublishStateChange(
        [&](TPublishStage, const QString& t, qint32 s, bool, const QString&, TSQLPublishProcess*, const void*) {
            if (s == PublishState::Failed)
                reports << t;
        });
    TPublishResult result;
    const TPublishStages compile{TPublishStage::psCompile};
    auto record = p.Record(TPublishType::ptMetadataToExcel, TFileServerProtocol::fspNone, compile);
    record->IsPreviewRequest = true;
    EXPECT_FALSE(service.Publish(std::move(record), nullptr, nullptr, p.Ctx, &result, nullptr, compile));
    EXPECT_EQ(result.FErrorCount, 1);
    // The two failures are the compiler's own "Compilation failed!" and the closing report for the
    // exception. Both are shown, yet the error count stays at 1.
    ASSERT_EQ(reports.size(), 2);
    EXPECT_TRUE(reports.back().startsWith("Error: ")) << reports.back().toStdString();
    EXPECT_TRUE(reports.back().contains("the office ended. <strong style=\"color: red\">1</strong> error ("))
        << reports.back().toStdString();
    // The count is marked up with one <strong>. A second one would mean that the closing sentence
    // had been added twice to the same text.
    EXPECT_EQ(reports.back().count("<strong"), 1) << reports.back().toStdString();
}

TEST(PublishService, AStoppedRunGoesSilent)
{
    Project p;
    TWebsitePublishImpl service;
    int calls = 0;
    service.SetOnPublishStateChange([&](TPublishStage, const QString&, qint32, bool, const QString&,
                                        TSQLPublishProcess*, const void*) { ++calls; });
    auto stop = std::make_shared<TQzSignal>();
    // The signal is set before Publish is called, so the run is a stopped one from its very start.
    stop->Signal();
    TPublishResult result;
    // A stopped run returns true although it made no page and sent no report. The return value
    // alone therefore does not show that there is output.
    EXPECT_TRUE(
        service.Publish(p.Record(TPublishType::ptWebsite, TFileServerProtocol::fspNone, {TPublishStage::psCompile}),
                        nullptr, stop, p.Ctx, &result, nullptr, {TPublishStage::psCompile}));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(QFileInfo::exists(p.Out + "/index.html"));
}

// One request object is changed step by step, each time clearing the last obstacle and setting up
// the next, so the order of the blocks matters. The checks read the host right after each call and
// so rely on the run being over when HandlePublishRequest returns.
TEST(PublishProcessMgr, RefusalsInOrderAndARun)
{
    Project p;
    auto host = std::make_shared<Host>();
    TdmPublishProcessMgr mgr(host, p.Ctx, nullptr);
    TPublishRequest r;
    r.ProjectFolder = p.Prj;

    EXPECT_FALSE(mgr.HandlePublishRequest(r)); // no actions: silent
    EXPECT_TRUE(host->Notices.isEmpty());

    // With an action set, the next check to fail is the publish type, as nothing is registered for
    // ptChm.
    r.Actions = {TPublishStage::psCompile};
    r.PublishType = TPublishType::ptChm;
    EXPECT_FALSE(mgr.HandlePublishRequest(r));
    EXPECT_EQ(host->Notices.last(), "Publishing function NOT implemented yet for this output type!");

    r.PublishType = TPublishType::ptWebsite;
    // This folder does not exist, so the type passes and loading the project data fails.
    r.ProjectFolder = p.Dir.path() + "/Nowhere";
    EXPECT_FALSE(mgr.HandlePublishRequest(r));
    EXPECT_EQ(host->Notices.last(), "Failed loading project data for: " + r.ProjectFolder);
    r.ProjectFolder = p.Prj;

    // An output folder inside the project is refused by the compiler's check.
    p.Projects.GetCachedProjectData(p.Prj, false)
        ->PublishSettingsList.GetSettngsObjectByType(TPublishType::ptWebsite, TFileServerProtocol::fspNone)
        ->SetLocalTargetFolder(p.Prj + "/out");
    // The refusal comes from comparing paths: the folder "out" was never made on disk.
    EXPECT_FALSE(mgr.HandlePublishRequest(r));
    EXPECT_EQ(host->Notices.last(), "The target folder CANNOT be inside the project folder!");
    // The good folder is put back in the cached settings, as the requests below would otherwise be
    // refused for the same reason.
    p.Projects.GetCachedProjectData(p.Prj, false)
        ->PublishSettingsList.GetSettngsObjectByType(TPublishType::ptWebsite, TFileServerProtocol::fspNone)
        ->SetLocalTargetFolder(p.Out);

    // A cancelled overwrite question: no notice, no run.
    const int notices = int(host->Notices.size());
    host->Confirm = false;
    // An upload on its own, with no compile before it, is what brings up the overwrite question
    // here.
    r.Actions = {TPublishStage::psUpload};
    r.UploadTarget = TFileServerProtocol::fspFTP;
    EXPECT_FALSE(mgr.HandlePublishRequest(r));
    // One question in total: none of the refusals above got as far as asking.
    EXPECT_EQ(host->Confirms, 1);
    EXPECT_EQ(host->Notices.size(), notices);

    // Busy: a second request is refused with the project's name; a preview joins the run.
    r.Actions = {TPublishStage::psCompile};
    r.UploadTarget = TFileServerProtocol::fspNone;
    // Marks the project as busy by hand, so that no real run has to be caught in progress. The
    // call with false further down takes the mark away again; without it the last run would be
    // refused too.
    p.Projects.UpdateProjectCurrentPublishingActions(p.Prj, {TPublishStage::psCompile}, true);
    EXPECT_FALSE(mgr.HandlePublishRequest(r));
    EXPECT_EQ(host->Notices.last(), "Project [Book] is already currently being published!");
    r.IsPreviewRequest = true;
    // The preview is accepted, but no event follows: it relies on the run under way and starts
    // none of its own.
    EXPECT_TRUE(mgr.HandlePublishRequest(r));
    EXPECT_TRUE(host->Events.empty());
    p.Projects.UpdateProjectCurrentPublishingActions(p.Prj, {TPublishStage::psCompile}, false);

    // A run: the record is stored queued, reports become events, the run writes its log, and the
    // project is free again.
    r.IsPreviewRequest = false;
    const QString logFile = p.Out + "/" + TPublishSettings::CalcPublishingLogFileName(TPublishType::ptWebsite);
    // Reads the file anew at each call. A file that cannot be opened gives an empty list, so a log
    // that does not exist yet counts as 0 lines.
    const auto logLines = [&] {
        QFile f(logFile);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                           : QStringList();
    };
    // Counting before and after makes the check hold whether or not a log was there already; only
    // new lines prove that this run wrote to it.
    const qsizetype linesBefore = logLines().size();
    EXPECT_TRUE(mgr.HandlePublishRequest(r));
    ASSERT_FALSE(host->Events.empty());
    EXPECT_EQ(host->Events.back().State, PublishState::Succeeded);
    const QStringList lines = logLines();
    ASSERT_GT(lines.size(), linesBefore) << "the run wrote no log line to " << logFile.toStdString();
    EXPECT_TRUE(lines.last().contains(QStringLiteral("Right click for actions."))) << lines.last().toStdString();
    // If an action stayed behind here, each later request for this project would be refused as
    // busy.
    EXPECT_TRUE(p.Projects.GetProjectRuntimeInfo(p.Prj, true)->CurrentPublishingActions.IsEmpty());
    EXPECT_TRUE(QFileInfo::exists(p.Out + "/index.html"));
}

TEST(PublishProcessMgr, ARunWithoutAnOutputFolderGetsTheProjectsTemporaryFolderMadeAndStored)
{
    // Two projects whose folders end in the same name, each asked to run without a folder of its own.
    Project first;
    Project second;
    // Both project folders are called Book, so both temporary folders start with the same name and
    // the second one has to get a number.
    const QString prefix = AppGlobals::GetAppTempFolder() + QStringLiteral("/BookTmpSite");
    QStringList made;
    for (Project* p : {&first, &second}) {
        auto host = std::make_shared<Host>();
        TdmPublishProcessMgr mgr(host, p->Ctx, nullptr);
        TPublishRequest r;
        r.ProjectFolder = p->Prj;
        r.PublishType = TPublishType::ptMetadataToCsv;
        r.Actions = {TPublishStage::psCompile};
        // The compiler registered for this type fails, yet the result is true: it says that the
        // request was accepted and run, not that the compile succeeded.
        EXPECT_TRUE(mgr.HandlePublishRequest(r)) << host->Notices.join(u'\n').toStdString();
        // Loaded from the database into a fresh object, which shows that the new folder was stored
        // and not merely set in the cached data.
        TSQLProjectData stored;
        ASSERT_TRUE(p->Projects.GetProjectDb(p->Prj, false)->LoadProjectData(stored, "PublishSettingsList"));
        const TPublishSettings* settings = stored.PublishSettingsList.GetSettngsObjectByType(
            TPublishType::ptMetadataToCsv, TFileServerProtocol::fspNone);
        ASSERT_TRUE(settings);
        const QString folder = settings->TempLocalTargetFolder();
        EXPECT_TRUE(folder.startsWith(prefix)) << folder.toStdString();
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
        TSQLPublishProcess run;
        ASSERT_TRUE(
            p->Projects.GetProjectDb(p->Prj, false)->LoadProjectPublishProcess(TPublishType::ptMetadataToCsv, run));
        // The stored run must name the same folder as the settings, or a later look at the run
        // would lead to another place.
        EXPECT_EQ(run.Settings.TempLocalTargetFolder(), folder);
        made << folder;
    }
    ASSERT_EQ(made.size(), 2);
    EXPECT_NE(made[0], made[1]);
    // What follows the prefix is the number: "BookTmpSite02" leaves "02", two characters with the
    // value 2. Only the second folder is checked for it, as the first may have a number as well
    // when an earlier folder of that name is still there. A suffix that is no number gives 0 and
    // fails.
    const QString suffix = made[1].mid(prefix.size());
    EXPECT_TRUE(suffix.size() >= 2 && suffix.toInt() >= 2) << made[1].toStdString();
    // These folders lie in the application's temporary folder and not in the project's, so they do
    // not go with the Project objects. Left in place, they would push the numbers up at the next
    // run.
    for (const QString& folder : made)
        QDir(folder).removeRecursively();
}

TEST(PublishProcessMgr, AnUploadGoesThroughTheWritersProxy)
{
    TTestProtocolServer ftp(TTestProtocolServer::TKind::Ftp);
    TTestProtocolServer proxy(TTestProtocolServer::TKind::Socks5);
    ASSERT_TRUE(ftp.started()) << ftp.error().toStdString();
    ASSERT_TRUE(proxy.started()) << proxy.error().toStdString();
    // The upload services have to be registered before the request; RegisterOnce covers only the
    // compilers and the publish services.
    FileServers::Register();
    Project p;
    const TPublishRequest r = p.UploadTo(TFileServerProtocol::fspFTP, ftp.port());
    // The settings as the writer has them when the run is asked for; changed afterwards, the run
    // keeps its copy.
    auto globals = std::make_shared<TSQLGlobalSettings>();
    globals->ProxyServer = "127.0.0.1";
    globals->ProxyPort = QString::number(proxy.port());
    // Each call returns a new object, so a run shares nothing with the settings the writer edits.
    // The lambda refers to the local variable, which is declared before the manager and so
    // outlives it.
    p.Ctx.GlobalSettings = [&globals]() -> std::shared_ptr<const TSQLGlobalSettings> {
        auto copy = std::make_shared<TSQLGlobalSettings>();
        copy->AssignPublishedPropsFrom(*globals);
        return copy;
    };
    auto host = std::make_shared<Host>();
    TdmPublishProcessMgr mgr(host, p.Ctx, nullptr);
    ASSERT_TRUE(mgr.HandlePublishRequest(r));
    ASSERT_FALSE(host->Events.empty());
    EXPECT_EQ(host->Events.back().State, PublishState::Succeeded) << host->Events.back().Text.toStdString();
    // The remote folder is "/", so the page lies directly in the folder the server shows as its
    // root.
    EXPECT_TRUE(QFileInfo::exists(ftp.root() + "/index.html"));
    // The port is that of the FTP server's control connection. A run that went straight to the
    // server would leave no such line in the proxy's log.
    EXPECT_TRUE(proxy.log().contains(QStringLiteral("CONNECT 127.0.0.1:%1").arg(ftp.port())))
        << "the control connection went through the proxy: " << proxy.log().toStdString();
    // The notice has no fixed place among the reports, so all of them are searched.
    bool said = false;
    for (const Report& e : host->Events)
        said = said || e.Text == QStringLiteral("Through Socks5 Proxy: 127.0.0.1:%1").arg(proxy.port());
    EXPECT_TRUE(said) << "the run says so";
}

namespace {

/// Every file and folder below `root`, relative, sorted.
QStringList TreeBelow(const QString& root)
{
    QStringList names;
    // Hidden entries are listed too, so a dot file left on a server would show up in a comparison.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    // Cuts off the root and the slash after it: with root "/tmp/r", "/tmp/r/part/a.html" loses 7
    // characters and becomes "part/a.html". The root must therefore come without a slash at its
    // end.
    while (it.hasNext())
        names << it.next().mid(root.size() + 1);
    // The iterator promises no order, and the lists are compared as a whole.
    names.sort();
    return names;
}

} // namespace

TEST(PublishProcessMgr, PageAndFolderNamesReachTheServerWithoutControlCharacters)
{
    // A TAB (or another control character) in a document's or a folder's name never reaches the
    // name of its page or folder: a browser drops it from the link, and the upload refuses such a
    // name. Names without one come out as they always did.
    TTestProtocolServer ftp(TTestProtocolServer::TKind::Ftp);
    TTestProtocolServer sftp(TTestProtocolServer::TKind::Sftp);
    ASSERT_TRUE(ftp.started()) << ftp.error().toStdString();
    ASSERT_TRUE(sftp.started()) << sftp.error().toStdString();
    // The key is taken from the running server, so this comes after the check that it started, and
    // before the first run that connects to it.
    TrustSftpServer(sftp.port());
    FileServers::Register();
    for (TTestProtocolServer* server : {&ftp, &sftp}) {
        const TFileServerProtocol protocol =
            server == &sftp ? TFileServerProtocol::fspSFTP : TFileServerProtocol::fspFTP;
        SCOPED_TRACE(server == &sftp ? "SFTP" : "FTP");
        // Each protocol gets a project of its own, so the second upload starts with an empty
        // output folder and no upload history from the first.
        Project p;
        p.Dir.write("Book/Writings/Tab\tName.docx", "x");
        // This folder and "Part One" differ only in TAB and blank and must stay apart in the
        // output: a control character becomes an underscore and a blank a hyphen, which gives
        // part_one and part-one. In the same way "Bell\aRing" turns into bell_ring.html and
        // "Chapter 1" into chapter-1.html.
        p.Dir.write("Book/Writings/Part\tOne/Bell\aRing.docx", "x");
        p.Dir.write("Book/Writings/Part One/Chapter 1.docx", "x");
        const TPublishRequest r = p.UploadTo(protocol, server->port());
        auto host = std::make_shared<Host>();
        TdmPublishProcessMgr mgr(host, p.Ctx, nullptr);
        ASSERT_TRUE(mgr.HandlePublishRequest(r));
        ASSERT_FALSE(host->Events.empty());
        EXPECT_EQ(host->Events.back().State, PublishState::Succeeded) << host->Events.back().Text.toStdString();
        const QStringList remote = TreeBelow(server->root());
        for (const QString& page :
             {"index.html", "tab_name.html", "part/intro.html", "part_one/bell_ring.html", "part-one/chapter-1.html"})
            EXPECT_TRUE(remote.contains(page)) << qPrintable(page) << " in " << remote.join(", ").toStdString();
        for (const QString& name : remote)
            EXPECT_FALSE(name.contains(u'\t') || name.contains(u'\a')) << qPrintable(name);
        // Only names with .html are compared, as the output folder also holds files of the run
        // itself, such as its log.
        EXPECT_EQ(TreeBelow(p.Out).filter(".html"), remote.filter(".html"));

        // A file that is no page keeps its name, and an upload that meets one it cannot send still
        // stops there and says so.
        p.Dir.write("Book/Writings/Notes\t1.txt", "notes");
        // The events of the good run are dropped, so that the checks below see only the second
        // one.
        host->Events.clear();
        // Accepted once more, although the run ends in failure; the failure shows only in the
        // events.
        ASSERT_TRUE(mgr.HandlePublishRequest(r));
        ASSERT_FALSE(host->Events.empty());
        EXPECT_EQ(host->Events.back().State, PublishState::Failed);
        EXPECT_EQ(host->Events.back().Stage, TPublishStage::psUpload);
        bool named = false;
        for (const Report& e : host->Events)
            named = named || e.Text.contains("cannot be uploaded: \"/Notes\\t1.txt\"");
        EXPECT_TRUE(named);
        EXPECT_FALSE(QFileInfo::exists(server->root() + "/Notes\t1.txt"));
        // The full lists are compared, so a page removed, renamed or added by the run that stopped
        // would be noticed.
        EXPECT_EQ(TreeBelow(server->root()), remote) << "the pages on the server are as they were";
    }
}

TEST(PublishBusBridge, RequestsAndReportsTravelOnTheBus)
{
    Project p;
    TQzEventBus bus;
    // The bus tells its users apart by address. The value of this variable, and of listener below,
    // plays no part.
    int sender = 0;
    auto host = std::make_shared<TBusPublishProcessHost>(bus, &sender);
    TdmPublishProcessMgr mgr(host, p.Ctx, nullptr);
    TQzSubscriptions subs;
    // The manager hears requests from the bus only after this, so it has to come before the
    // preview is requested.
    subs += PublishBusBridge::Subscribe(bus, mgr);
    std::vector<qint32> states;
    int listener = 0;
    subs += bus.Subscribe<TEventPublishProcessStateChanged>(&listener, [&](TEventPublishProcessStateChanged& e) {
        ASSERT_NE(e.PublishProcess, nullptr);
        EXPECT_EQ(e.PublishProcess->ProjectFolder, p.Prj);
        states.push_back(e.State);
    });
    // The preview server's request, as the bus carries it.
    PublishBusBridge::PreviewRequester(bus, &sender)(p.Prj);
    // The first reports have other states, such as Working, so the wait lasts until the latest one
    // is Succeeded. The empty check comes first because back() on an empty vector is undefined.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !states.empty() && states.back() == PublishState::Succeeded; }));
    EXPECT_TRUE(QFileInfo::exists(p.Out + "/index.html"));
    // The handlers refer to the manager, the project and the list of states, so they are taken off
    // the bus while all of these still exist.
    subs.Clear();
}
