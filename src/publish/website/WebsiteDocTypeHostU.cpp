/*
 * Answers whether documents of an extension can become pages and produces their HTML, by asking
 * the document-type service cached for that extension. Word-processor documents go on to the base
 * host's conversion with an office attached, while other kinds are converted by their service into
 * a scratch page that the preprocessor then rewrites. Both questions use the same cacher until the
 * run finalises it.
 */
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

// The header only forward-declares the cacher, and the unique_ptr needs the complete type to
// delete it, so the destructor has to be defined here.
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
    const auto notify = [&aArgs](const QString& text, qint32 state = PublishState::Undefined) {
        if (aArgs.OnStateChange)
            aArgs.OnStateChange(TPublishStage::psCompile, text, state, false, QString(), nullptr, nullptr);
    };
    if (auto* word = dynamic_cast<TMsWordDocTypeServiceImpl*>(svc.get())) {
        // Through the service's own office, which the run's end closes with the service, never
        // through the process's private one, which would stay up after the run.
        TWordDocHtmlPreprocessor::TArgs args = aArgs;
        // An office already supplied by the caller wins; the copy exists because aArgs is const.
        if (!args.WordApp)
            args.WordApp = word->MsWordApp();
        if (!args.WordApp) {
            notify(QStringLiteral("Failed: LibreOffice could not be started; File: ") + aArgs.SourcePath,
                   PublishState::NonFatalError);
            return false;
        }
        return TWebsiteCompilerHost::GetHtmlOutput(args);
    }
    // Any other kind writes its HTML through its service; the same rewrite makes the page body of it.
    QTemporaryDir working(QzFileUtils::GetTempFolder(false) + QStringLiteral("/Tmp-XXXXXX"));
    if (!working.isValid())
        return false;
    const QString page = working.path() + u'/' + QFileInfo(aArgs.TargetPagePath).fileName();
    // A reported success is not enough: the page must also exist as a file.
    if (!svc->ConvertToWebPage(aArgs.SourcePath, page, notify) || !QFileInfo(page).isFile())
        return false;
    // The scratch folder is deleted when this function returns, so the rewrite has to finish with
    // the page before then.
    TWordDocHtmlPreprocessor preprocessor;
    preprocessor.ProcessConvertedHtml(aArgs, page);
    return true;
}

void TDocTypeServiceCompilerHost::FinalizeDocTypeServices()
{
    FCacher->FinalizeCachedDocTypeServices();
}
