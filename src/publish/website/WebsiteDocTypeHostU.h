#pragma once

// The website compiler's host over the document-type services: the service of a document's
// extension says whether it makes pages, and makes the page's HTML. Word-processor documents are
// converted through the process's private office, which stays up between runs, so a run that has
// one changed document to convert does not wait for an office to start.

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
