#pragma once

// The local preview server: the generated website of an open project, shown in the user's browser
// at http://localhost:<port>/preview/p/<runtime id>/<path>. It listens on the loopback address only,
// serves only files inside the project's output folder, regenerates a stale page on request and
// keeps root links of served pages inside the preview address space.

#include <QString>
#include <functional>
#include <memory>

class TMetadataDbMgr;
class TProjectDbMgr;
class TPublishHistoryDbMgr;

/// What the server works with; the application fills it at start.
struct TPreviewServerDeps
{
    /// Posts the preview publish request of a project (the global bus's `TEvenNeedPublishProject`).
    std::function<void(const QString& aProjectFolder)> RequestPublish;
    TProjectDbMgr* ProjectDbMgr = nullptr;
    TPublishHistoryDbMgr* PublishHistDbMgr = nullptr;
    TMetadataDbMgr* MetadataDbMgr = nullptr;
    /// Told of every answer (status and decoded path), for the application's log.
    std::function<void(int aStatus, const QString& aPath)> OnRequestServed;
    /// The main document extension of the host.
};

class TLocalHttpServerMgr
{
public:
    /// The port tried first; on Linux it needs privileges, so the server usually falls back.
    static constexpr int cPreferredPort = 866;
    /// Where the search for a free port starts when the preferred one cannot be had.
    static constexpr int cFallbackPortBase = 8866;

    TLocalHttpServerMgr();
    ~TLocalHttpServerMgr();
    TLocalHttpServerMgr(const TLocalHttpServerMgr&) = delete;
    TLocalHttpServerMgr& operator=(const TLocalHttpServerMgr&) = delete;

    /// The ports `StartServer` tries (before a start): `aPreferredPort` first, then the first free one
    /// of the 200 from `aFallbackPortBase`.
    void SetPorts(int aPreferredPort, int aFallbackPortBase);
    /// Starts the server once on 127.0.0.1 (the preferred port, else the first free one from the
    /// fallback base); a second call changes nothing. False when no port could be bound.
    bool StartServer(const TPreviewServerDeps& aDeps);
    bool IsServerStartedAlready() const;
    /// The port actually bound (0 before a start).
    int Port() const;
    /// "http://localhost:<port>/preview/p/<runtime id>/".
    QString GetPreviewRootUrlForProject(const QString& aProjectFolder, TProjectDbMgr& aProjectDbMgr) const;
    /// The preview address of a document's or folder's page (a folder's without the final "/").
    QString GetPreviewUrlForFile(const QString& aProjectFolder, const QString& aSiteRootFolder,
                                 const QString& aSourcePath, TProjectDbMgr& aProjectDbMgr,
                                 TMetadataDbMgr* aMetadataDbMgr) const;
    /// Stops the server and waits for its threads; harmless when it never started.
    void ShutdownAndDestroy();

    /// "href=\"/" and "src=\"/" turned into addresses below the project's preview root.
    static QString RewriteRootLinks(const QString& aHtml, int aPort, int aRuntimeId);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};
