/*
 * Loads the HTTP module on the first call and makes each preview server through the module's one
 * create function.
 */
#include "publish/website/PreviewHttpServer.h"

#include "foundation/QzModuleLoader.h"

std::unique_ptr<IPreviewHttpServer> PreviewHttpServer::Create(const std::string& pathPattern, int threads,
                                                              IPreviewHttpServer::THandler handler,
                                                              IPreviewHttpServer::TLogger logger, std::string& error)
{
    // Loaded once, by the first server; the module stays for the rest of the run.
    static const auto entry = [] {
        // A failed load is kept too: later calls don't try again and return null with the same
        // reason.
        QString why;
        auto fn = reinterpret_cast<TPreviewHttpModuleCreateFn>(
            QzModuleLoader::Resolve(QStringLiteral("quire_preview_http.so"), QUIRE_PREVIEW_HTTP_MODULE_ENTRY,
                                    QStringLiteral("preview server"), why));
        return std::make_pair(fn, why.toStdString());
    }();
    if (!entry.first) {
        error = entry.second;
        return nullptr;
    }
    // The caller owns the server that the module's function made.
    return std::unique_ptr<IPreviewHttpServer>(entry.first(pathPattern, threads, handler, logger));
}
