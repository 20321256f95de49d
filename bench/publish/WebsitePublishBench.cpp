// Publishing a project of 500 documents as a website: the full run with every conversion through the
// private office, then the incremental run after one document changed. Run alone with
// --benchmark_filter=BM_PublishWebsite (it takes a minute or two).

#include "../BenchSize.h"
#include "publish/framework/PublishHistoryDb.h"
#include "OfficeBenchApp.h"
#include "publish/website/SempareTemplateSiteCompilerImplU.h"
#include "publish/website/WebsiteDocTypeHostU.h"

#include "data/doctype/DocTypeServiceProvider.h"

#include "data/MetadataDbMgr.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/publish/SQLPublishProcess.h"
#include "office/OfficeInstallation.h"
#include "office/OfficeInstance.h"

#include "../../tests/publish/SiteDocxFixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Times two publishes of a generated project in a row: one that has to compile every document, and
// one after a single file's modification time has moved on. The project is written into a fresh
// temporary folder, and a publish context is filled with its own metadata, project and history
// managers. Publish is then called twice with that same context and output folder, because the
// second run builds on what the first left there. The number of compiled files is checked after
// each call, so a run that did too much or too little ends as an error and not as a time.
const int kDocuments = BenchSize::Of(500, 10);

// Host, compiler and process are new on each call; what the incremental run shares with the full
// one comes in through ctx and the two folders. The services host needs the document-type provider
// set up first, which the benchmark does before calling.
bool Publish(const QString& prj, const QString& out, TPublishContext& ctx, TPublishResult& result, bool services)
{
    std::shared_ptr<IWebsiteCompilerHost> host;
    if (services)
        host = std::make_shared<TDocTypeServiceCompilerHost>(QUIRE_BENCH_THEMES_DIR);
    else
        host = std::make_shared<TWebsiteCompilerHost>(QUIRE_BENCH_THEMES_DIR);
    TSempareTemplateSiteCompilerImpl compiler(host);
    TSQLPublishProcess proc;
    proc.ProjectFolder = prj;
    proc.Settings.SetLocalTargetFolder(out);
    return compiler.CompileProject(&proc, nullptr, nullptr, out, ctx, &result);
}

/// state.range(0): 0 converts through the process's private office, 1 through the document-type
/// services.
void BM_PublishWebsite(benchmark::State& state)
{
    const bool services = state.range(0) == 1;
    // A static initialiser runs once per process, so the provider is set up a single time although
    // this function is entered again for the second argument.
    static const bool servicesReady = [] {
        TDocTypeServiceProvider::InitInst(std::make_shared<IDocTypeHost>());
        RegisterStandardDocTypeServices(TDocTypeServiceProvider::GetInst());
        return true;
    }();
    Q_UNUSED(servicesReady);
    if (!PublishBench::StartAppWithOffice(state))
        return;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString prj = dir.path() + "/Book";
        const QString out = dir.path() + "/site";
        // Ten parts of five chapters of ten scenes; every tenth scene has a picture and a link.
        QString changed;
        for (int i = 0; i < kDocuments; ++i) {
            // For i = 499 this gives part 499 / 50 + 1 = 10, chapter 49 % 5 + 1 = 5 and scene 9 +
            // 1 = 10. Scene file names repeat from chapter to chapter, so a file is told apart by
            // its whole path.
            const QString rel =
                QStringLiteral("Part %1/Chapter %2/Scene %3.docx").arg(i / 50 + 1).arg(i / 10 % 5 + 1).arg(i % 10 + 1);
            // The link is relative and percent-encoded: it sits in a chapter's Scene 1.docx and
            // names Scene 2.docx beside it.
            SiteDocxFixture::TDocSpec spec{QStringLiteral("Scene %1").arg(i),
                                           {QStringLiteral("Text of scene %1.").arg(i)},
                                           i % 10 == 0 ? QStringLiteral("Scene%202.docx") : QString(),
                                           i % 10 == 0};
            const QString path = SiteDocxFixture::Write(prj + "/Writings/" + rel, spec);
            // With 500 documents this is i = 126, Part 3/Chapter 3/Scene 7.docx; 126 % 10 is 6, so
            // the changed scene has neither picture nor link.
            if (i == kDocuments / 4 + 1)
                changed = path;
        }
        SiteDocxFixture::Write(prj + "/Writings/Home.docx", SiteDocxFixture::TDocSpec{"Home", {"Welcome."}, {}, false});
        TMetadataDbMgr meta{nullptr};
        TProjectDbMgr projects{nullptr, &meta};
        TPublishHistoryDbMgr history;
        projects.GetProjectDb(prj, true);
        projects.GetCachedProjectData(prj, false)->HomePageFile = "Home.docx";
        TPublishContext ctx;
        ctx.MetadataDbMgr = &meta;
        ctx.ProjectDbMgr = &projects;
        ctx.PublishHistoryDbMgr = &history;
        TOfficeInstance::PrivateInstance()->EnsureStarted(); // the office's own start is not the site's

        QElapsedTimer timer;
        timer.start();
        TPublishResult full;
        // The home page is compiled besides the numbered scenes, so 500 documents must give 501.
        if (!Publish(prj, out, ctx, full, services) || full.FCompiledFileCount != kDocuments + 1) {
            state.SkipWithError("the full publish failed");
            return;
        }
        const double fullSeconds = timer.nsecsElapsed() / 1e9;

        {
            // The contents stay as they are and just the time moves. Five seconds ahead keeps it
            // later than the first publish even where file times are coarse, and the end of the
            // block closes the file before the next run.
            QFile f(changed);
            f.open(QIODevice::ReadWrite);
            f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
        }
        timer.restart();
        TPublishResult incremental;
        if (!Publish(prj, out, ctx, incremental, services) || incremental.FCompiledFileCount != 1) {
            state.SkipWithError("the incremental publish failed");
            return;
        }
        const double incrementalSeconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(fullSeconds + incrementalSeconds);
        state.counters["full_s"] = fullSeconds;
        state.counters["incremental_s"] = incrementalSeconds;
    }
    TOfficeInstance::ReleasePrivateInstance();
}
// Manual time makes the reported figure the sum set in the loop, which leaves out writing the
// project and touching the file.
BENCHMARK(BM_PublishWebsite)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

} // namespace
