#pragma once

// The website compiler's host over the document-type services: a document's page body comes from the
// service of its extension, cached for the run and finalised at its end (the word-processor service
// then ends its office instance). The word-processor service turns documents into pages through the
// preprocessor, which this unit installs into it.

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
    void FinalizeDocTypeServices() override;

    /// Makes the word-processor service convert through the preprocessor; start-up calls it once.
    static void InstallWordPreprocessor();

private:
    std::unique_ptr<TDocTypeServiceCacher> FCacher;
};
