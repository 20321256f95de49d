/*
 * Puts two factories in the publish registries under the website type, one for compilers and one
 * for the publish service. Each compiler gets its host from `aNewHost` when it is made, not at
 * registration.
 */
#include "publish/website/WebsitePublishImplU.h"

#include "publish/framework/PublishRegistries.h"
#include "publish/website/SempareTemplateSiteCompilerImplU.h"

namespace WebsitePublishing {

void Register(std::shared_ptr<IWebsiteCompilerHost> aHost)
{
    // Wrapped like this, the same host goes to all compilers made.
    Register([aHost] { return aHost; });
}

void Register(std::function<std::shared_ptr<IWebsiteCompilerHost>()> aNewHost)
{
    TProjectCompilerProvider::GetInst().RegisterProjectCompiler(TPublishType::ptWebsite, [aNewHost] {
        return std::shared_ptr<IProjectCompiler>(std::make_shared<TSempareTemplateSiteCompilerImpl>(aNewHost()));
    });
    TPublishServiceProvider::GetInst().RegisterPublishService(TPublishType::ptWebsite, [] {
        return std::shared_ptr<IPublishService>(std::make_shared<TWebsitePublishImpl>());
    });
}

} // namespace WebsitePublishing
