#include "publish/website/WebsiteDocTypeHostU.h"

#include "data/doctype/DocTypeService.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/doctype/MsWordDocTypeServiceImpl.h"
#include "foundation/QzFileOps.h"

#include <QFileInfo>
#include <QTemporaryDir>

TDocTypeServiceCompilerHost::TDocTypeServiceCompilerHost(QString aThemesRoot)
    : TWebsiteCompilerHost(std::move(aThemesRoot)), FCacher(std::make_unique<TDocTypeServiceCacher>())
{}

TDocTypeServiceCompilerHost::~TDocTypeServiceCompilerHost() = default;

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
    if (dynamic_cast<TMsWordDocTypeServiceImpl*>(svc.get()))
        return TWebsiteCompilerHost::GetHtmlOutput(aArgs);
    // Any other kind writes its HTML through its service; the same rewrite makes the page body of it.
    QTemporaryDir working(QzFileUtils::GetTempFolder(false) + QStringLiteral("/Tmp-XXXXXX"));
    if (!working.isValid())
        return false;
    const QString page = working.path() + u'/' + QFileInfo(aArgs.TargetPagePath).fileName();
    const auto notify = [&aArgs](const QString& text) {
        if (aArgs.OnStateChange)
            aArgs.OnStateChange(TPublishStage::psCompile, text, PublishState::Undefined, false, QString(), nullptr,
                                nullptr);
    };
    if (!svc->ConvertToWebPage(aArgs.SourcePath, page, notify) || !QFileInfo(page).isFile())
        return false;
    TWordDocHtmlPreprocessor preprocessor;
    preprocessor.ProcessConvertedHtml(aArgs, page);
    return true;
}

void TDocTypeServiceCompilerHost::FinalizeDocTypeServices()
{
    FCacher->FinalizeCachedDocTypeServices();
}
