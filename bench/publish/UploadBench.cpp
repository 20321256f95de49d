// Uploading a 500-page site to an FTP server on loopback (python3-pyftpdlib, started here): the
// first upload, the second with nothing changed, and curl's command line sending the same files one
// by one over one connection, for comparison. Run alone with --benchmark_filter=BM_Upload.

#include "../BenchSize.h"
#include "publish/framework/PublishHistoryDb.h"
#include "publish/upload/BaseUploadImpl.h"

#include "../../tests/publish/ProtocolServers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Generates a site of small HTML files and sends it to a test FTP server in two ways. The first
// benchmark runs the uploader twice against the same remote folder and records each time in a
// counter of its own, expecting every page to go the first time and none the second. The other
// writes a curl configuration listing the same files and times one curl process working through
// it. Both create the application object before they start the server, and both are skipped when
// it does not start.
const int kPages = BenchSize::Of(500, 5);
const int kFolders = BenchSize::Of(20, 2);

// Writes the pages as it is constructed, and removes them with Dir when it is destroyed. Root is
// built from Dir and so has to follow it.
struct TSite
{
    QTemporaryDir Dir;
    QString Root = Dir.path() + QStringLiteral("/site");
    QStringList Files; // relative paths
    TSite()
    {
        QByteArray page(6000, 'x');
        for (int i = 0; i < kPages; ++i) {
            // Pages are dealt out to the folders in turn: with 20 folders, page 23 becomes
            // part-3/page-23.html.
            const QString rel = QStringLiteral("part-%1/page-%2.html").arg(i % kFolders).arg(i);
            QDir().mkpath(Root + u'/' + QFileInfo(rel).path());
            QFile f(Root + u'/' + rel);
            f.open(QIODevice::WriteOnly);
            // The page number, padded to 16 characters, overwrites the first 16 bytes. Each file
            // thus has its own content while the size stays at 6,000 bytes.
            page.replace(0, 16, QByteArray::number(i).leftJustified(16, ' '));
            f.write(page);
            Files << rel;
        }
    }
};

TPublishSettings Settings(const TTestProtocolServer& server, const QString& remote)
{
    TPublishSettings s(TPublishType::ptWebsite, TFileServerProtocol::fspFTP);
    s.SetServerAddress(QStringLiteral("127.0.0.1"));
    s.SetServerPortNum(server.port());
    s.SetUserName(TTestProtocolServer::user());
    s.SetPassword(TTestProtocolServer::password());
    s.SetRemoteFolder(remote);
    return s;
}

/// The test servers run as processes of ours, which wants an application object.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "bench_publish";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    Q_UNUSED(app);
}

// Gives the number of files sent, or -1 on failure, which keeps a failed upload apart from one
// that had nothing to send. The history manager, the uploader and the result are new for each
// call, so the second upload gets nothing from the first through them.
int Upload(const TSite& site, const TPublishSettings& s)
{
    TPublishHistoryDbMgr history;
    TPublishContext ctx;
    ctx.PublishHistoryDbMgr = &history;
    TWebsiteUploadImpl upload;
    TPublishResult result;
    if (!upload.UploadFolder(nullptr, nullptr, site.Root, s, ctx, result, nullptr, false))
        return -1;
    return result.FUploadedFileCount;
}

void BM_UploadFirstAndSecond(benchmark::State& state)
{
    EnsureApplication();
    // Needed for the uploader alone; the curl benchmark does without it.
    FileServers::Register();
    TTestProtocolServer server(TTestProtocolServer::TKind::Ftp);
    if (!server.started()) {
        state.SkipWithError(server.error().toUtf8().constData());
        return;
    }
    TSite site;
    int run = 0;
    for (auto _ : state) {
        // Clearing up between runs is kept out of the timing. Each run gets a new remote folder,
        // /run1 first, made directly on disk under the server's root. The publish.metad file in
        // the site folder is removed so that a first upload does not find one from an earlier run.
        state.PauseTiming();
        const QString remote = QStringLiteral("/run%1").arg(++run);
        QDir().mkpath(server.root() + remote);
        QFile::remove(site.Root + QStringLiteral("/publish.metad"));
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        const int first = Upload(site, Settings(server, remote));
        // restart() returns the time so far and begins again at zero, so second_ms covers the
        // second upload alone. The counters are assigned, not summed, and would hold the last
        // iteration's figures if there were several.
        state.counters["first_ms"] = double(t.restart());
        const int second = Upload(site, Settings(server, remote));
        state.counters["second_ms"] = double(t.elapsed());
        // A failed upload returns -1, which matches neither expected count.
        if (first != kPages || second != 0)
            state.SkipWithError("the uploads did not send what they should");
    }
}
BENCHMARK(BM_UploadFirstAndSecond)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UploadCurlCommandLine(benchmark::State& state)
{
    EnsureApplication();
    TTestProtocolServer server(TTestProtocolServer::TKind::Ftp);
    if (!server.started()) {
        state.SkipWithError(server.error().toUtf8().constData());
        return;
    }
    TSite site;
    // One curl process, every file as its own transfer on the one connection it keeps.
    QString config;
    // Both values go into one arg() call, so a percent sign in the first is not taken for a
    // placeholder. The ftp-create-dirs option has curl make the part folders on the server.
    config += QStringLiteral("user = \"%1:%2\"\nftp-create-dirs\nssl\n")
                  .arg(TTestProtocolServer::user(), TTestProtocolServer::password());
    // curl pairs each upload-file with the url in the same position, so the two lines must stay
    // together. The relative path fills both places marked %2, which gives the remote tree the
    // same layout as the local one.
    for (const QString& rel : site.Files)
        config += QStringLiteral("upload-file = \"%1/%2\"\nurl = \"ftp://127.0.0.1:%3/%2\"\n")
                      .arg(site.Root, rel)
                      .arg(server.port());
    const QString configPath = site.Dir.filePath(QStringLiteral("curl.conf"));
    QFile f(configPath);
    f.open(QIODevice::WriteOnly);
    f.write(config.toUtf8());
    // Closing flushes the buffered text, so curl finds the whole configuration on disk.
    f.close();
    for (auto _ : state) {
        QProcess curl;
        // The -sS pair hides the progress meter but still prints errors, which the failure message
        // below picks up from standard error.
        curl.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("-K"), configPath});
        if (!curl.waitForFinished(120000) || curl.exitCode() != 0)
            state.SkipWithError(("curl failed: " + curl.readAllStandardError()).constData());
    }
}
BENCHMARK(BM_UploadCurlCommandLine)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
