// The libcurl functions the engine calls, loaded with the library at the first call (see DeferredLibrary.h): a
// game that never downloads never loads libcurl and the TLS, name-service and directory libraries it needs, which
// took a tenth of the player's start. The declarations come from libcurl's header, so a signature here that does
// not match it fails to compile; a function the engine starts calling is added here, or the program does not link.
#include "Runtime/Foundation/Utilities/DeferredLibrary.h"

#include <cstdarg>
#include <curl/curl.h>

namespace {
DeferredLibrary g_Curl("libcurl.so.4");

template <typename Function> Function Resolved(const char* name)
{
    return reinterpret_cast<Function>(g_Curl.Resolve(name));
}
} // namespace

#define ORBEL_CURL_IMPORT(Return, Name, Parameters, Arguments)                                                         \
    ORBEL_DEFERRED_IMPORT(g_Curl, Return, Name, Parameters, Arguments)

ORBEL_CURL_IMPORT(CURLcode, curl_global_init, (long flags), (flags))
ORBEL_CURL_IMPORT(void, curl_global_cleanup, (), ())
ORBEL_CURL_IMPORT(CURL*, curl_easy_init, (), ())
ORBEL_CURL_IMPORT(CURLcode, curl_easy_perform, (CURL * handle), (handle))
ORBEL_CURL_IMPORT(void, curl_easy_cleanup, (CURL * handle), (handle))
ORBEL_CURL_IMPORT(void, curl_easy_reset, (CURL * handle), (handle))
ORBEL_CURL_IMPORT(const char*, curl_easy_strerror, (CURLcode code), (code))
ORBEL_CURL_IMPORT(curl_slist*, curl_slist_append, (curl_slist * list, const char* text), (list, text))
ORBEL_CURL_IMPORT(void, curl_slist_free_all, (curl_slist * list), (list))
ORBEL_CURL_IMPORT(void, curl_free, (void* pointer), (pointer))
ORBEL_CURL_IMPORT(CURLU*, curl_url, (), ())
ORBEL_CURL_IMPORT(void, curl_url_cleanup, (CURLU * handle), (handle))
ORBEL_CURL_IMPORT(CURLUcode, curl_url_get, (CURLU * handle, CURLUPart what, char** part, unsigned int flags),
                  (handle, what, part, flags))
ORBEL_CURL_IMPORT(CURLUcode, curl_url_set, (CURLU * handle, CURLUPart what, const char* part, unsigned int flags),
                  (handle, what, part, flags))

// The header names an enumeration as the last parameter before the values, which clang flags for va_start: such a
// parameter is promoted to an integer of the same size, passed the same way, and libcurl's own definitions start
// their lists from it just so.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif

// The option's number says the type of its one value, as libcurl itself reads it.
CURLcode(curl_easy_setopt)(CURL* handle, CURLoption option, ...)
{
    static const auto real = Resolved<decltype(&(curl_easy_setopt))>("curl_easy_setopt");
    va_list values;
    va_start(values, option);
    CURLcode result;
    switch (option / 10000 * 10000) {
    case CURLOPTTYPE_LONG:
        result = real(handle, option, va_arg(values, long));
        break;
    case CURLOPTTYPE_FUNCTIONPOINT:
        result = real(handle, option, va_arg(values, void (*)()));
        break;
    case CURLOPTTYPE_OFF_T:
        result = real(handle, option, va_arg(values, curl_off_t));
        break;
    default: // object, text and list pointers, blobs
        result = real(handle, option, va_arg(values, void*));
        break;
    }
    va_end(values);
    return result;
}

// Every piece of information is written through the one pointer given.
CURLcode(curl_easy_getinfo)(CURL* handle, CURLINFO info, ...)
{
    static const auto real = Resolved<decltype(&(curl_easy_getinfo))>("curl_easy_getinfo");
    va_list values;
    va_start(values, info);
    void* target = va_arg(values, void*);
    va_end(values);
    return real(handle, info, target);
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif
