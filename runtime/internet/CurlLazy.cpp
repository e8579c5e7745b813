// The HTTP client's functions, its library loaded on the first call
// (platform/system/LazyLibrary.h). Without the library every transfer fails to start, which the
// callers already handle (curl_easy_init gives nullptr).

#define CURL_DISABLE_TYPECHECK
#include "platform/system/LazyLibrary.h"

#include <curl/curl.h>

#include <cstdarg>

namespace {
constexpr const char *kLibrary = "libcurl.so.4";

} // namespace

extern "C" {

CURLcode curl_global_init(long flags)
{
    static auto *const f = lazylib::function<decltype(curl_global_init)>(kLibrary, "curl_global_init");
    return f ? f(flags) : CURLE_FAILED_INIT;
}

CURL *curl_easy_init(void)
{
    static auto *const f = lazylib::function<decltype(curl_easy_init)>(kLibrary, "curl_easy_init");
    return f ? f() : nullptr;
}

void curl_easy_cleanup(CURL *curl)
{
    static auto *const f = lazylib::function<decltype(curl_easy_cleanup)>(kLibrary, "curl_easy_cleanup");
    if (f)
        f(curl);
}

CURLcode curl_easy_perform(CURL *curl)
{
    static auto *const f = lazylib::function<decltype(curl_easy_perform)>(kLibrary, "curl_easy_perform");
    return f ? f(curl) : CURLE_FAILED_INIT;
}

// Every option takes one argument, whose kind the option's number range tells.
CURLcode curl_easy_setopt(CURL *curl, CURLoption option, ...)
{
    static auto *const f = lazylib::function<decltype(curl_easy_setopt)>(kLibrary, "curl_easy_setopt");
    if (!f)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = f(curl, option, va_arg(args, long));
    } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
        result = f(curl, option, va_arg(args, curl_off_t));
    } else {
        // Data, callback and blob pointers alike.
        result = f(curl, option, va_arg(args, void *));
    }
    va_end(args);
    return result;
}

// Every query takes a pointer to where its answer goes.
CURLcode curl_easy_getinfo(CURL *curl, CURLINFO info, ...)
{
    static auto *const f = lazylib::function<decltype(curl_easy_getinfo)>(kLibrary, "curl_easy_getinfo");
    if (!f)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    void *answer = va_arg(args, void *);
    va_end(args);
    return f(curl, info, answer);
}

curl_slist *curl_slist_append(curl_slist *list, const char *text)
{
    static auto *const f = lazylib::function<decltype(curl_slist_append)>(kLibrary, "curl_slist_append");
    return f ? f(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist *list)
{
    static auto *const f = lazylib::function<decltype(curl_slist_free_all)>(kLibrary, "curl_slist_free_all");
    if (f)
        f(list);
}

const char *curl_easy_strerror(CURLcode code)
{
    static auto *const f = lazylib::function<decltype(curl_easy_strerror)>(kLibrary, "curl_easy_strerror");
    return f ? f(code) : "";
}

} // extern "C"
