#include "publish/website/WebsiteDocTypeHostU.h"

#include "data/doctype/DocTypeService.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/doctype/MsWordDocTypeServiceImpl.h"
#include "word/engine/WordObjectModel.h"

namespace {

/// The page's arguments while its service converts it on this thread: the service's conversion
/// call carries only the file names and its office, the rest comes from here.
thread_local const TWordDocHtmlPreprocessor::TArgs* tCurrentPage = nullptr;

} // namespace

TDocTypeServiceCompilerHost::TDocTypeServiceCompilerHost(QString aThemesRoot)
    : TWebsiteCompilerHost(std::move(aThemesRoot)), FCacher(std::make_unique<TDocTypeServiceCacher>())
{
}

TDocTypeServiceCompilerHost::~TDocTypeServiceCompilerHost() = default;

void TDocTypeServiceCompilerHost::InstallWordPreprocessor()
{
    TMsWordDocTypeServiceImpl::SetHtmlPreprocessor(
        [](const QString& aSrcFile, const QString& aDestFile, const IWordApplicationPtr& aApp) {
            if (!tCurrentPage || tCurrentPage->SourcePath != aSrcFile || tCurrentPage->TargetPagePath != aDestFile)
                return false; // a conversion that is no page of a website run of ours
            TWordDocHtmlPreprocessor::TArgs args = *tCurrentPage;
            args.WordApp = aApp;
            TWordDocHtmlPreprocessor preprocessor;
            return preprocessor.PreprocessFileForHtmlOutput(args);
        });
}

bool TDocTypeServiceCompilerHost::SupportsHtmlOutput(const QString& aExt)
{
    const IDocTypeServicePtr svc = FCacher->GetCachedOrCreateDocTypeService(aExt);
    return svc && svc->SupportsHtmlOutput();
}

bool TDocTypeServiceCompilerHost::GetHtmlOutput(const TWordDocHtmlPreprocessor::TArgs& aArgs)
{
    const IDocTypeServicePtr svc = FCacher->GetDocTypeServiceByFullPath(aArgs.SourcePath);
    if (!svc || !svc->SupportsHtmlOutput())
        return false;
    struct TCurrent
    {
        explicit TCurrent(const TWordDocHtmlPreprocessor::TArgs* a) { tCurrentPage = a; }
        ~TCurrent() { tCurrentPage = nullptr; }
    } current(&aArgs);
    const auto notify = [&aArgs](const QString& text) {
        if (aArgs.OnStateChange)
            aArgs.OnStateChange(TPublishStage::psCompile, text, PublishState::Undefined, false, QString(), nullptr, nullptr);
    };
    return svc->ConvertToWebPage(aArgs.SourcePath, aArgs.TargetPagePath, notify);
}

void TDocTypeServiceCompilerHost::FinalizeDocTypeServices()
{
    FCacher->FinalizeCachedDocTypeServices();
}
