#pragma once

// The publish service of websites, and the start-up registration of website publishing.

#include "publish/framework/BasePublishImpl.h"

#include <functional>
#include <memory>

class IWebsiteCompilerHost;

class TWebsitePublishImpl : public TBasePublishImpl
{
public:
    int GetServiceCode() override { return 21; }
    bool IsSingleFileOutput() override { return false; }
    bool IsFolderOutput() override { return true; }
};

namespace WebsitePublishing {
/// Registers the website compiler (made with `aHost`, or the default host) and the website publish
/// service with their registries; called once by start-up code.
void Register(std::shared_ptr<IWebsiteCompilerHost> aHost = nullptr);
/// The same with a host of its own for every run, made by `aNewHost`: a host that holds what a run
/// starts (the document services and their office) lets go of it when its run ends, and one run's
/// end never takes what another run still uses.
void Register(std::function<std::shared_ptr<IWebsiteCompilerHost>()> aNewHost);
} // namespace WebsitePublishing
