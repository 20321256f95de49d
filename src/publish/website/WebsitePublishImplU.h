#pragma once

// The publish service of websites, and the start-up registration of website publishing.

#include "publish/framework/BasePublishImpl.h"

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
} // namespace WebsitePublishing
