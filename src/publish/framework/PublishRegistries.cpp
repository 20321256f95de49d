/*
 * Holds the one instance of each publishing registry as a function-local static, built on the
 * first GetInst call, which C++ makes thread-safe.
 */
#include "publish/framework/PublishRegistries.h"

TProjectCompilerProvider& TProjectCompilerProvider::GetInst()
{
    static TProjectCompilerProvider inst;
    return inst;
}

TPublishServiceProvider& TPublishServiceProvider::GetInst()
{
    static TPublishServiceProvider inst;
    return inst;
}

TUploadServiceProvider& TUploadServiceProvider::GetInst()
{
    static TUploadServiceProvider inst;
    return inst;
}

TFileServerProvider& TFileServerProvider::GetInst()
{
    static TFileServerProvider inst;
    return inst;
}
