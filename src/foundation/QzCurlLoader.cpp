// libcurl, loaded when it is first used. libcurl and the libraries it brings (TLS, Kerberos, LDAP,
// SSH, IDN: two dozen of them, with constructors of their own) were a quarter of the program's start
// before its first window, yet only an upload or a call to a remote database uses them. The program
// does not link libcurl: the libcurl functions it calls are defined here, and the first call opens the
// installed libcurl.so.4 and passes every call on to it. Where the library cannot be opened, every
// call fails as libcurl's own calls fail (no handle, CURLE_FAILED_INIT) and the message says why.
//
// The definitions are hidden: were they exported, a library that links libcurl itself could find
// these in place of libcurl's own. The library is opened with its symbols kept to itself, so its own
// calls never come back here.

#define CURL_DISABLE_TYPECHECK
#pragma GCC visibility push(hidden)
#include <curl/curl.h>
#pragma GCC visibility pop

#include "foundation/QzCurlLoader.h"
#include "foundation/QzModuleLoader.h"

#include <cstdarg>
#include <string>

#undef curl_easy_setopt
#undef curl_easy_getinfo

namespace {

struct TCurlApi
{
    TQzLateLibrary Lib{"libcurl.so.4", "libcurl"};
    // Every function was found: an older libcurl than the program needs is not used at all.
    bool All = false;

    CURLcode (*GlobalInit)(long) = nullptr;
    CURL* (*EasyInit)() = nullptr;
    void (*EasyCleanup)(CURL*) = nullptr;
    void (*EasyReset)(CURL*) = nullptr;
    CURLcode (*EasyPerform)(CURL*) = nullptr;
    CURLcode (*EasySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*EasyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    const char* (*EasyStrerror)(CURLcode) = nullptr;
    CURLM* (*MultiInit)() = nullptr;
    CURLMcode (*MultiCleanup)(CURLM*) = nullptr;
    CURLMcode (*MultiAddHandle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*MultiRemoveHandle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*MultiPerform)(CURLM*, int*) = nullptr;
    CURLMcode (*MultiPoll)(CURLM*, struct curl_waitfd[], unsigned int, int, int*) = nullptr;
    CURLMsg* (*MultiInfoRead)(CURLM*, int*) = nullptr;
    curl_slist* (*SlistAppend)(curl_slist*, const char*) = nullptr;
    void (*SlistFreeAll)(curl_slist*) = nullptr;

    TCurlApi()
    {
        if (!Lib.IsOpen())
            return;
        All = Lib.Bind(GlobalInit, "curl_global_init") && Lib.Bind(EasyInit, "curl_easy_init")
            && Lib.Bind(EasyCleanup, "curl_easy_cleanup") && Lib.Bind(EasyReset, "curl_easy_reset")
            && Lib.Bind(EasyPerform, "curl_easy_perform") && Lib.Bind(EasySetopt, "curl_easy_setopt")
            && Lib.Bind(EasyGetinfo, "curl_easy_getinfo") && Lib.Bind(EasyStrerror, "curl_easy_strerror")
            && Lib.Bind(MultiInit, "curl_multi_init") && Lib.Bind(MultiCleanup, "curl_multi_cleanup")
            && Lib.Bind(MultiAddHandle, "curl_multi_add_handle")
            && Lib.Bind(MultiRemoveHandle, "curl_multi_remove_handle") && Lib.Bind(MultiPerform, "curl_multi_perform")
            && Lib.Bind(MultiPoll, "curl_multi_poll") && Lib.Bind(MultiInfoRead, "curl_multi_info_read")
            && Lib.Bind(SlistAppend, "curl_slist_append") && Lib.Bind(SlistFreeAll, "curl_slist_free_all");
    }

    bool Ok() const { return All; }
};

const TCurlApi& Api()
{
    static const TCurlApi api; // opened once, by whichever thread first needs it
    return api;
}

} // namespace

// libcurl's own declarations end the named arguments of its two variadic calls with an enum; its own
// definitions start the variable arguments after it just as these do.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif

extern "C" {

CURLcode curl_global_init(long flags)
{
    const TCurlApi& a = Api();
    return a.Ok() ? a.GlobalInit(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init()
{
    const TCurlApi& a = Api();
    return a.Ok() ? a.EasyInit() : nullptr;
}

void curl_easy_cleanup(CURL* curl)
{
    const TCurlApi& a = Api();
    if (a.Ok())
        a.EasyCleanup(curl);
}

void curl_easy_reset(CURL* curl)
{
    const TCurlApi& a = Api();
    if (a.Ok() && curl)
        a.EasyReset(curl);
}

CURLcode curl_easy_perform(CURL* curl)
{
    const TCurlApi& a = Api();
    return a.Ok() ? a.EasyPerform(curl) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...)
{
    const TCurlApi& a = Api();
    if (!a.Ok())
        return CURLE_FAILED_INIT;
    // The option's number says the type of its one argument, as libcurl reads it.
    va_list ap;
    va_start(ap, option);
    CURLcode rc;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        rc = a.EasySetopt(curl, option, va_arg(ap, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        rc = a.EasySetopt(curl, option, va_arg(ap, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        rc = a.EasySetopt(curl, option, va_arg(ap, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        rc = a.EasySetopt(curl, option, va_arg(ap, curl_off_t));
    else
        rc = a.EasySetopt(curl, option, va_arg(ap, void*));
    va_end(ap);
    return rc;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...)
{
    const TCurlApi& a = Api();
    if (!a.Ok())
        return CURLE_FAILED_INIT;
    // Every item is answered through one pointer.
    va_list ap;
    va_start(ap, info);
    void* out = va_arg(ap, void*);
    va_end(ap);
    return a.EasyGetinfo(curl, info, out);
}

const char* curl_easy_strerror(CURLcode code)
{
    const TCurlApi& a = Api();
    return a.Ok() ? a.EasyStrerror(code) : a.Lib.Failure().c_str();
}

CURLM* curl_multi_init()
{
    const TCurlApi& a = Api();
    return a.Ok() ? a.MultiInit() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi)
{
    const TCurlApi& a = Api();
    return a.Ok() ? a.MultiCleanup(multi) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl)
{
    const TCurlApi& a = Api();
    return a.Ok() ? a.MultiAddHandle(multi, curl) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl)
{
    const TCurlApi& a = Api();
    return a.Ok() ? a.MultiRemoveHandle(multi, curl) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running)
{
    const TCurlApi& a = Api();
    return a.Ok() ? a.MultiPerform(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra[], unsigned int count, int timeoutMs, int* ret)
{
    const TCurlApi& a = Api();
    return a.Ok() ? a.MultiPoll(multi, extra, count, timeoutMs, ret) : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued)
{
    const TCurlApi& a = Api();
    return a.Ok() ? a.MultiInfoRead(multi, queued) : nullptr;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    const TCurlApi& a = Api();
    return a.Ok() ? a.SlistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list)
{
    const TCurlApi& a = Api();
    if (a.Ok())
        a.SlistFreeAll(list);
}

} // extern "C"

namespace QzCurlLoader {

bool Available(std::string* failure)
{
    const TCurlApi& a = Api();
    if (!a.Ok() && failure)
        *failure = a.Lib.Failure();
    return a.Ok();
}

} // namespace QzCurlLoader
