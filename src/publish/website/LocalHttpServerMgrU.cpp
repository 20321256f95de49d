/*
 * Serves the generated website of open projects to a browser on the same machine and asks for a
 * publishing run when a page is missing or out of date. StartServer binds a loopback port and runs
 * the server loop on its own thread; requests arrive in Impl::Handle, which maps the address to a
 * project and a file in its output folder. Handle then sends the file, a page that reloads itself
 * while generation runs, or an error. Links from the site's root are rewritten on the way out,
 * because the preview lives below a longer address. The managers passed to StartServer must live
 * until ShutdownAndDestroy has joined the thread.
 */
#include "publish/website/LocalHttpServerMgrU.h"

#include "data/QzDataHooks.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzHtmlUtils.h"
#include "publish/framework/PublishContext.h"
#include "publish/framework/PublishHistoryDb.h"
#include "publish/website/PreviewHttpServer.h"
#include "publish/website/WebsiteGenUtilsU.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include <sys/stat.h>

using QzAppHooks::TranslateText;

namespace {

// The refresh tag makes the browser ask again every second, so the finished page appears without
// any push from the server.
const char* const cPageBeingGenerated = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><meta http-equiv="refresh" content="1"><title>Generating Web Page...</title>
<style>.center { margin: auto; width: 60%; padding: 100px; font-size: 20px; }</style></head>
<body><div class="center"><p>Some pages are currently <b>being generated</b>. Auto-reloading in a second...</p></div></body></html>
)";

// Handle replaces the {{{DefaultFiles}}} mark with the address it looked for. The page reloads
// every four seconds and each reload runs through Handle again, which is why
// FirstAskSinceProjectChanged exists.
const char* const cDefaultFilesNotFound = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><meta http-equiv="refresh" content="4"><title>Generating Web Page...</title>
<style>.center { margin: auto; width: 60%; padding: 100px; font-size: 20px; }</style></head>
<body><div class="center"><strong>ERROR:</strong><br>Default html file was NOT found:<p>{{{DefaultFiles}}}</p><p>&nbsp;</p>
<p>Forgot to <strong>set a document as the home page</strong> for web site generation?</p>
<p>Just start the website generation again and this page will be <strong>auto reloaded</strong> shortly...</p></div></body></html>
)";

void AnswerHtml(TPreviewHttpAnswer& res, const QString& html, int status = 200)
{
    res.Status = status;
    // toStdString gives UTF-8, which matches the charset announced below.
    res.Body = html.toStdString();
    res.ContentType = "text/html; charset=UTF-8";
}

void AnswerText(TPreviewHttpAnswer& res, const QString& text, int status)
{
    res.Status = status;
    res.Body = text.toStdString();
    res.ContentType = "text/plain; charset=UTF-8";
}

void Redirect(TPreviewHttpAnswer& res, const std::string& location, int status)
{
    res.Status = status;
    res.Location = location;
}

// Decides the route in Handle: HTML pages are checked for age and have their links rewritten,
// while other files go out as they are.
bool IsHtmlPath(const QString& path)
{
    return path.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive)
        || path.endsWith(QStringLiteral(".htm"), Qt::CaseInsensitive);
}

/// `aPath` with symbolic links and "." / ".." resolved as far as it exists; empty on failure.
QString Canonical(const QString& aPath)
{
    std::error_code ec;
    // The weak form accepts a path whose last parts do not exist, which is needed for pages not
    // generated yet. The error_code form reports failure without throwing.
    const std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::path(aPath.toStdString()), ec);
    return ec ? QString() : QString::fromStdString(p.string());
}

} // namespace

// State shared between the owner and the request handlers. Deps and Port are set before the server
// thread starts and the handlers just read them; PostedStamps changes while requests are served
// and so has its own lock.
struct TLocalHttpServerMgr::Impl
{
    TPreviewServerDeps Deps;
    std::unique_ptr<IPreviewHttpServer> Server;
    std::thread Thread;
    // 0 until StartServer has bound a port, so preview addresses are usable only after it has
    // succeeded.
    int Port = 0;
    int PreferredPort = TLocalHttpServerMgr::cPreferredPort;
    int FallbackPortBase = TLocalHttpServerMgr::cFallbackPortBase;
    bool Started = false;

    TPublishContext Context() const
    {
        TPublishContext ctx;
        ctx.PublishHistoryDbMgr = Deps.PublishHistDbMgr;
        ctx.MetadataDbMgr = Deps.MetadataDbMgr;
        ctx.ProjectDbMgr = Deps.ProjectDbMgr;
        return ctx;
    }

    // Pages that no run will ever make (a folder without a default document) refresh every few
    // seconds; each refresh asking for a run would publish the site again and again. Such a page
    // asks once, and again only when something in the project has changed since.
    std::mutex PostedLock;
    QHash<QString, qint64> PostedStamps; // project + "\n" + page -> the project's stamp then

    bool FirstAskSinceProjectChanged(const QString& aProjectFolder, const QString& aSiteFolder, const QString& aPage);
    void Handle(const std::string& reqPath, TPreviewHttpAnswer& res);
    bool RequestRegenerationIfStale(const QString& aPagePath, const QString& aProjectFolder,
                                    const QString& aOutputFolder);
    void AnswerPage(TPreviewHttpAnswer& res, const QString& aPagePath, int aRuntimeId);
    void AnswerFile(TPreviewHttpAnswer& res, const QString& aPath);
};

TLocalHttpServerMgr::TLocalHttpServerMgr() : d(std::make_unique<Impl>()) {}

TLocalHttpServerMgr::~TLocalHttpServerMgr()
{
    // The handlers hold a pointer to this object, so the server thread must have ended before the
    // members go.
    ShutdownAndDestroy();
}

bool TLocalHttpServerMgr::IsServerStartedAlready() const
{
    return d->Started;
}

int TLocalHttpServerMgr::Port() const
{
    return d->Port;
}

void TLocalHttpServerMgr::SetPorts(int aPreferredPort, int aFallbackPortBase)
{
    // A running server keeps its port, so new values are ignored while it runs.
    if (d->Started)
        return;
    d->PreferredPort = aPreferredPort;
    d->FallbackPortBase = aFallbackPortBase;
}

// Calling it on a running server changes nothing and returns true; the new dependencies are then
// not taken over. On failure Started stays false and the call can be repeated, for instance after
// SetPorts.
bool TLocalHttpServerMgr::StartServer(const TPreviewServerDeps& aDeps)
{
    if (d->Started)
        return true;
    d->Deps = aDeps;
    std::string error;
    // The pattern has no slash after "p", so that "/preview/p" also reaches Handle, which
    // redirects it to "/preview/p/".
    d->Server = PreviewHttpServer::Create(R"(/preview/p.*)", 3,
                                          [this](const std::string& path, TPreviewHttpAnswer& res) {
                                              try {
                                                  d->Handle(path, res);
                                              } catch (const std::exception&) {
                                                  // The answer is emptied first, so that a body or
                                                  // redirect target already filled in does not go out
                                                  // with the 500.
                                                  res = TPreviewHttpAnswer();
                                                  AnswerText(res, QStringLiteral("Internal error"), 500);
                                              }
                                          },
                                          [this](int status, const std::string& path) {
                                              if (d->Deps.OnRequestServed)
                                                  d->Deps.OnRequestServed(status, QString::fromStdString(path));
                                          },
                                          error);
    if (!d->Server) {
        qWarning("Preview server: %s", error.c_str());
        return false;
    }
    // Loopback only: the preview shows the user's unpublished work to the user alone.
    int port = 0;
    if (d->PreferredPort > 0 && d->Server->Bind("127.0.0.1", d->PreferredPort)) {
        port = d->PreferredPort;
    } else {
        // Tries up to 200 ports in a row: a base of 9000 covers 9000 to 9199, and the search ends
        // at 65535. A base of 0 or less tries none.
        for (int p = d->FallbackPortBase; p > 0 && p < d->FallbackPortBase + 200 && p <= 65535; ++p)
            if (d->Server->Bind("127.0.0.1", p)) {
                port = p;
                break;
            }
    }
    if (port == 0) {
        d->Server.reset();
        return false;
    }
    // Set before the thread starts, because the first answer may already need the port to rewrite
    // links.
    d->Port = port;
    d->Thread = std::thread([this] { d->Server->Listen(); });
    // The library's stop only reaches a server whose loop is running: a stop that came earlier
    // would leave the loop to run for ever and the shutdown waiting on it.
    for (int i = 0; i < 5000 && !d->Server->IsRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    d->Started = true;
    return true;
}

// May be called more than once: the destructor calls it again, and the Started flag makes the
// second call do nothing.
void TLocalHttpServerMgr::ShutdownAndDestroy()
{
    if (!d || !d->Started)
        return;
    // Stop makes Listen return, which lets the thread end; joining first would wait for ever.
    d->Server->Stop();
    if (d->Thread.joinable())
        d->Thread.join();
    d->Started = false;
}

QString TLocalHttpServerMgr::GetPreviewRootUrlForProject(const QString& aProjectFolder,
                                                         TProjectDbMgr& aProjectDbMgr) const
{
    return QStringLiteral("http://localhost:%1/preview/p/%2/")
        .arg(d->Port)
        .arg(aProjectDbMgr.GetProjectRuntimeUID(aProjectFolder, true));
}

QString TLocalHttpServerMgr::GetPreviewUrlForFile(const QString& aProjectFolder, const QString& aSiteRootFolder,
                                                  const QString& aSourcePath, TProjectDbMgr& aProjectDbMgr,
                                                  TMetadataDbMgr* aMetadataDbMgr) const
{
    TPublishContext ctx;
    ctx.ProjectDbMgr = &aProjectDbMgr;
    ctx.MetadataDbMgr = aMetadataDbMgr;
    // The project folder is also passed as the fifth argument and is cut off the result again
    // below, which leaves the relative path that the address needs.
    const QString page = TWebsiteGenUtils::CalcTargetHtmlFileFullPath(
        aProjectFolder, aSiteRootFolder, aSourcePath, QFileInfo(aSourcePath).isDir(), aProjectFolder, ctx);
    QString rel = TWebsiteGenUtils::RemoveLeadingRootFolder(aProjectFolder, page);
    rel.replace(u'\\', u'/');
    // Slashes stay as they are because Handle splits the path at them; other special characters
    // are encoded, so "a b/c.html" becomes "a%20b/c.html".
    return GetPreviewRootUrlForProject(aProjectFolder, aProjectDbMgr)
        + QString::fromUtf8(QUrl::toPercentEncoding(rel, "/"));
}

QString TLocalHttpServerMgr::RewriteRootLinks(const QString& aHtml, int aPort, int aRuntimeId)
{
    const QString root = QStringLiteral("http://localhost:%1/preview/p/%2/").arg(aPort).arg(aRuntimeId);
    QString s = aHtml;
    s.replace(QStringLiteral("href=\"/"), QStringLiteral("href=\"") + root);
    s.replace(QStringLiteral("src=\"/"), QStringLiteral("src=\"") + root);
    return s;
}

// True means that a run has been asked for and the caller should show the waiting page instead of
// the old one. False means that the existing page can be served.
bool TLocalHttpServerMgr::Impl::RequestRegenerationIfStale(const QString& aPagePath, const QString& aProjectFolder,
                                                           const QString& aOutputFolder)
{
    const TPublishContext ctx = Context();
    const QString site = QzDataHooks::GetProjectWebsiteRootFolder(aProjectFolder);
    // A page that no source produces is served as it stands: a run would not renew it, and the
    // browser would keep reloading the waiting page.
    if (!TWebsiteGenUtils::WillAnyFileSysObjGenerateThisHtmlNameOrSubfolder(aProjectFolder, site, site, aOutputFolder,
                                                                            aPagePath, true, ctx))
        return false;
    if (!TWebsiteGenUtils::IsHtmlFileOutOfDated(aProjectFolder, aPagePath, *Deps.PublishHistDbMgr, ctx))
        return false;
    Deps.RequestPublish(aProjectFolder);
    return true;
}

namespace {

// Nanoseconds since 1970 of the last change, 0 for a path that is not there.
qint64 ModifiedNs(const std::filesystem::path& path)
{
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    // The nanoseconds are kept so that two changes within one second still differ: 2 s and 5 ns
    // give 2000000005.
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The newest change that can decide which pages a run makes: the project's settings (its
// database), and under the site's folder every folder's entries and metadata.
qint64 ProjectChangeStamp(const QString& aProjectFolder, const QString& aSiteFolder)
{
    namespace fs = std::filesystem;
    const fs::path project(aProjectFolder.toStdString());
    // The "-wal" files are SQLite's write-ahead logs. A change can sit there before the main
    // database file is touched, so both times count.
    qint64 stamp = std::max(ModifiedNs(project / "project.metad"), ModifiedNs(project / "project.metad-wal"));
    const auto folder = [&stamp](const fs::path& dir) {
        // A folder's own time changes when an entry is added, removed or renamed, but not when a
        // document's text is edited. Deleting a subfolder therefore still raises the stamp through
        // its parent.
        stamp = std::max({stamp, ModifiedNs(dir), ModifiedNs(dir / "file.metad"), ModifiedNs(dir / "file.metad-wal")});
    };
    const fs::path site(aSiteFolder.toStdString());
    folder(project);
    folder(site);
    std::error_code ec;
    // An error ends the walk quietly, and the stamp then covers the folders seen so far.
    for (fs::recursive_directory_iterator it(site, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        // Linked folders are left out; the iterator does not enter them either, so a link back to
        // a parent cannot cause an endless walk.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            folder(it->path());
    }
    return stamp;
}

} // namespace

// True when this page has not asked before, or when the project's stamp differs from the one noted
// at its last request. Three reloads of an unchanged project give true, false, false; after a
// document is added the next one gives true again.
bool TLocalHttpServerMgr::Impl::FirstAskSinceProjectChanged(const QString& aProjectFolder, const QString& aSiteFolder,
                                                            const QString& aPage)
{
    // Computed before the lock is taken, so that walking a large site does not hold up other
    // requests.
    const qint64 stamp = ProjectChangeStamp(aProjectFolder, aSiteFolder);
    const QString key = aProjectFolder + u'\n' + aPage;
    std::lock_guard lock(PostedLock);
    const auto it = PostedStamps.constFind(key);
    // The check and the insert below share one lock; otherwise two simultaneous requests with the
    // same stamp could both start a run.
    if (it != PostedStamps.cend() && it.value() == stamp)
        return false;
    PostedStamps.insert(key, stamp);
    return true;
}

void TLocalHttpServerMgr::Impl::AnswerPage(TPreviewHttpAnswer& res, const QString& aPagePath, int aRuntimeId)
{
    QFile f(aPagePath);
    if (!f.open(QIODevice::ReadOnly)) {
        // The message gives just the file's name, so the local folder path does not show in the
        // browser.
        AnswerText(res, QStringLiteral("File not found: ") + QFileInfo(aPagePath).fileName(), 404);
        return;
    }
    // Rewritten in memory: concurrent answers of one page share nothing on disk.
    AnswerHtml(res, TLocalHttpServerMgr::RewriteRootLinks(QString::fromUtf8(f.readAll()), Port, aRuntimeId));
}

void TLocalHttpServerMgr::Impl::AnswerFile(TPreviewHttpAnswer& res, const QString& aPath)
{
    QFile f(aPath);
    if (!f.open(QIODevice::ReadOnly)) {
        AnswerText(res, QStringLiteral("File not found: ") + QFileInfo(aPath).fileName(), 404);
        return;
    }
    const QByteArray data = f.readAll();
    // Built once and shared by all requests; Qt documents QMimeDatabase as thread-safe.
    static const QMimeDatabase mimes;
    // The extension alone decides and the content is not examined. Unknown extensions get Qt's
    // default type, "application/octet-stream".
    const QByteArray type = mimes.mimeTypeForFile(aPath, QMimeDatabase::MatchExtension).name().toUtf8();
    res.Status = 200;
    // Copied with an explicit length, since images and other binary files contain zero bytes.
    res.Body.assign(data.constData(), size_t(data.size()));
    res.ContentType = type.toStdString();
}

// Works in stages whose order matters: address form, project, containment in the output folder,
// readiness of the output, and then the kind of file. The later stages use paths that the earlier
// ones have checked.
void TLocalHttpServerMgr::Impl::Handle(const std::string& reqPath, TPreviewHttpAnswer& res)
{
    // These four checks come before anything else because the code below uses the dependencies
    // without testing them again.
    if (!Deps.RequestPublish)
        return AnswerText(res, QStringLiteral("FGlobalEventBus CANNOT be nil in TLocalRestServer.p()"), 400);
    if (!Deps.ProjectDbMgr)
        return AnswerText(res, QStringLiteral("FProjectDbMgr CANNOT be nil in TLocalRestServer.p()"), 400);
    if (!Deps.PublishHistDbMgr)
        return AnswerText(res, QStringLiteral("FPublishHistDbMgr CANNOT be nil in TLocalRestServer.p()"), 400);
    if (!Deps.MetadataDbMgr)
        return AnswerText(res, QStringLiteral("FMetadataDbMgr CANNOT be nil in TLocalRestServer.p()"), 400);

    // The library has decoded the path once; it is not decoded again, so "%252e" stays a name.
    const QString path = QString::fromStdString(reqPath);
    static const QString prefix = QStringLiteral("/preview/p/");
    if (!path.startsWith(prefix)) {
        if (path == QLatin1String("/preview/p"))
            return Redirect(res, "/preview/p/", 307);
        return AnswerText(res, TranslateText(QStringLiteral("lngInvalidUrl"), QStringLiteral("Invalid URL")), 400);
    }
    const QString rest = path.mid(prefix.size());
    const qsizetype slash = rest.indexOf(u'/');
    bool ok = false;
    // "/preview/p/3/docs/a.html" gives id 3 and the rest "/docs/a.html". With an empty id, as in
    // "/preview/p//x", the whole rest is parsed, which fails and leads to the 400 below.
    const int runtimeId = slash > 0 ? rest.left(slash).toInt(&ok) : rest.toInt(&ok);
    const QString below = slash > 0 ? rest.mid(slash) : QString(); // starts with "/"

    // A folder address without its final slash: the browser must resolve relative links in it.
    const QString lastSegment = path.mid(path.lastIndexOf(u'/') + 1);
    // A last part without a dot is taken for a folder: "docs" is redirected to "docs/", while
    // "a.html" and "logo.png" go on.
    if (!path.endsWith(u'/') && !lastSegment.contains(u'.')) {
        // The path arrived decoded, so it is encoded again for the Location header, where a plain
        // space would be invalid.
        const QByteArray location = QUrl::toPercentEncoding(path + u'/', "/");
        return Redirect(res, location.toStdString(), 307);
    }
    if (!ok || runtimeId <= 0)
        return AnswerText(res, TranslateText(QStringLiteral("lngInvalidUrl"), QStringLiteral("Invalid URL")), 400);

    // Requests for projects that are not open are ignored: nothing is generated for them.
    const QString projectFolder = Deps.ProjectDbMgr->GetProjectPathByRuntimeUID(runtimeId);
    if (projectFolder.isEmpty())
        return AnswerText(res, QStringLiteral("File not found: ") + below, 404);
    const QString outputFolder = Deps.ProjectDbMgr->ReadProjectLocalWebsiteOutputFolder(projectFolder);
    if (outputFolder.isEmpty())
        return AnswerText(res, QStringLiteral("File not found: ") + below, 404);

    // Whatever the request spells, the file served lies inside the output folder: ".." steps,
    // absolute paths and symbolic links leading out are refused.
    const QString outCanon = Canonical(outputFolder);
    const QString joined = QDir::cleanPath(outputFolder + u'/' + below);
    const QString canon = Canonical(joined);
    // The ".." test looks at the request itself because cleanPath has already removed such steps
    // from the joined path. The slash in the prefix test matters: without it "/site/out2" would
    // count as lying inside "/site/out".
    if (below.split(u'/').contains(QStringLiteral("..")) || outCanon.isEmpty() || canon.isEmpty()
        || !(canon == outCanon || canon.startsWith(outCanon + u'/')))
        return AnswerText(res, QStringLiteral("File not found: ") + below, 404);
    // The program's own databases in the output folder (the publish history lists every source
    // path) are no part of the site.
    const QString fileName = QFileInfo(canon).fileName();
    // Tested on the resolved name, so a link pointing to a database is caught too. The second test
    // covers companion files such as "x.metad-wal".
    if (fileName.endsWith(QLatin1String(".metad"), Qt::CaseInsensitive)
        || fileName.contains(QLatin1String(".metad-"), Qt::CaseInsensitive))
        return AnswerText(res, QStringLiteral("File not found: ") + below, 404);
    const bool isFolderRequest = path.endsWith(u'/');
    // cleanPath dropped the final slash. It is put back so that a folder named "x.html" is not
    // mistaken for a page by the test below.
    const QString local = isFolderRequest ? joined + u'/' : joined;

    // Until the output is ready every address of the project gets the waiting page, images
    // included, so no half-written file is sent.
    if (!Deps.ProjectDbMgr->GetProjectLocalCompileOutputReadyState(projectFolder, TPublishType::ptWebsite))
        return AnswerHtml(res, QString::fromUtf8(cPageBeingGenerated));

    const TPublishContext ctx = Context();
    const QString site = QzDataHooks::GetProjectWebsiteRootFolder(projectFolder);
    if (IsHtmlPath(local)) {
        // Two forms of the path are in use from here: the resolved one reads the file, because
        // that is the path that was checked, and the joined one is handed to the generator,
        // because it still begins with the output folder as the project names it.
        if (QFileInfo(canon).isFile()) {
            if (RequestRegenerationIfStale(joined, projectFolder, outputFolder))
                return AnswerHtml(res, QString::fromUtf8(cPageBeingGenerated));
            return AnswerPage(res, canon, runtimeId);
        }
        // The page is missing but a source would produce it. FirstAskSinceProjectChanged is not
        // consulted here, since a run can make this page and so end the repeated requests.
        if (TWebsiteGenUtils::WillAnyFileSysObjGenerateThisHtmlNameOrSubfolder(projectFolder, site, projectFolder,
                                                                               outputFolder, joined, true, ctx)) {
            Deps.RequestPublish(projectFolder);
            return AnswerHtml(
                res,
                TQzHtmlUtils::WrapAsCenteredHtmlPage(
                    TranslateText(
                        QStringLiteral("lngPreviewPageFileNotExist"),
                        QStringLiteral(
                            "Html page for this document hasn't been generated yet, will generate it immediately now...")),
                    TQzHtmlUtils::EscapeHtmlTags(TranslateText(QStringLiteral("lngGeneratingWebPage"),
                                                               QStringLiteral("Generating web page..."))),
                    1));
        }
        // Neither a file nor a source stands behind the address, so a run would not help and none
        // is asked for.
        return AnswerText(
            res,
            TranslateText(
                QStringLiteral("lngInvalidPreviewUrl"),
                QStringLiteral("Invalid link, no source document will be generated as the requested html file.")),
            400);
    }
    if (isFolderRequest) {
        // A folder address stands for its index.html; no other default name is tried.
        const QString candidate = QDir::cleanPath(canon + QStringLiteral("/index.html"));
        if (QFileInfo(candidate).isFile()) {
            if (RequestRegenerationIfStale(QDir::cleanPath(joined + QStringLiteral("/index.html")), projectFolder,
                                           outputFolder))
                return AnswerHtml(res, QString::fromUtf8(cPageBeingGenerated));
            return AnswerPage(res, candidate, runtimeId);
        }
        // The generator's check accepts this folder although it has no index.html. The user is
        // told to generate the site, and no run is started from here.
        if (TWebsiteGenUtils::WillAnyFileSysObjGenerateThisHtmlNameOrSubfolder(projectFolder, site, projectFolder,
                                                                               outputFolder, joined, true, ctx))
            return AnswerHtml(
                res,
                TQzHtmlUtils::WrapAsCenteredHtmlPage(
                    TranslateText(
                        QStringLiteral("lngNoSrcDocWillProduceThisUrl"),
                        QStringLiteral(
                            "<h2>Wrong Link</h2><p>Please re-generate the entire website, or select the source document then click the \"Preview\" button</p>")),
                    TQzHtmlUtils::EscapeHtmlTags(
                        TranslateText(QStringLiteral("lngInvalidUrl"), QStringLiteral("Invalid URL"))),
                    0));
        // The page sent below reloads by itself, so a run is asked for once for each state of the
        // project and not on every reload.
        if (FirstAskSinceProjectChanged(projectFolder, site, joined))
            Deps.RequestPublish(projectFolder);
        QString page = QString::fromUtf8(cDefaultFilesNotFound);
        // The text comes from the request and is escaped before it enters the HTML. It ends in a
        // slash here, so "/docs/" is shown as "/docs/index.html".
        page.replace(QStringLiteral("{{{DefaultFiles}}}"),
                     QStringLiteral("\r\n") + (below + QStringLiteral("index.html")).toHtmlEscaped());
        return AnswerHtml(res, page);
    }
    // What remains is neither a page nor a folder address, such as a style sheet or an image. A
    // missing one gets a 404 and starts no run.
    if (!QFileInfo(canon).isFile())
        return AnswerText(res, QStringLiteral("File not found: ") + below, 404);
    AnswerFile(res, canon);
}
