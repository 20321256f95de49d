#pragma once

// The website compiler's host over the document-type services: the service of a document's
// extension says whether it makes pages, and makes the page's HTML. One host serves one run:
// word-processor documents are converted through the private office of the run's Word service,
// which the run's end closes with the services, so no office of a run outlives it.

#include "publish/website/SempareTemplateSiteCompilerImplU.h"

#include <memory>

class TDocTypeServiceCacher;

class TDocTypeServiceCompilerHost : public TWebsiteCompilerHost
{
public:
    explicit TDocTypeServiceCompilerHost(QString aThemesRoot = QString());
    ~TDocTypeServiceCompilerHost() override;

    bool SupportsHtmlOutput(const QString& aExt) override;
    bool GetHtmlOutput(const TWordDocHtmlPreprocessor::TArgs& aArgs) override;
    /// The services cached for the run are finalised and let go.
    void FinalizeDocTypeServices() override;

private:
    std::unique_ptr<TDocTypeServiceCacher> FCacher;
};
