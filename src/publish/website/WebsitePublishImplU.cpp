#include "publish/website/WebsitePublishImplU.h"

#include "publish/framework/PublishRegistries.h"
#include "publish/website/SempareTemplateSiteCompilerImplU.h"

namespace WebsitePublishing {

void Register(std::shared_ptr<IWebsiteCompilerHost> aHost)
{
    TProjectCompilerProvider::GetInst().RegisterProjectCompiler(TPublishType::ptWebsite, [aHost] {
        return std::shared_ptr<IProjectCompiler>(std::make_shared<TSempareTemplateSiteCompilerImpl>(aHost));
    });
    TPublishServiceProvider::GetInst().RegisterPublishService(TPublishType::ptWebsite, [] {
        return std::shared_ptr<IPublishService>(std::make_shared<TWebsitePublishImpl>());
    });
}

} // namespace WebsitePublishing
