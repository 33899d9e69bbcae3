// The libcurl functions the shell calls, forwarded to the library opened on first use.
#define CURL_DISABLE_TYPECHECK  // these definitions are the functions the checking macros wrap
#include "engine/url/CurlLibrary.h"

#include <curl/curl.h>

#include <cstdarg>

#include "engine/platform/LibraryTable.h"

#define QB_CURL_FUNCTIONS(X)                                                                                       \
    X(curl_global_init) X(curl_global_cleanup) X(curl_free) X(curl_easy_init) X(curl_easy_setopt)                  \
    X(curl_easy_perform) X(curl_easy_cleanup) X(curl_easy_getinfo) X(curl_easy_strerror) X(curl_url)             \
    X(curl_url_cleanup) X(curl_url_get) X(curl_url_set) X(curl_multi_init) X(curl_multi_add_handle)              \
    X(curl_multi_remove_handle) X(curl_multi_perform) X(curl_multi_cleanup) X(curl_multi_info_read)              \
    X(curl_multi_strerror) X(curl_multi_poll) X(curl_multi_wakeup)

namespace {

struct CurlApi : VellumEngine::LibraryTable {
    QB_CURL_FUNCTIONS(QB_LIBRARY_FIELD)
};

bool Fill(VellumEngine::SharedLibrary& library, CurlApi& table) {
    return true QB_CURL_FUNCTIONS(QB_LIBRARY_RESOLVE);
}

// Opened once, kept for the life of the process: threads may call curl until exit.
const CurlApi& Api() {
    return VellumEngine::OpenLibraryOnce<CurlApi>("the HTTP library libcurl",
                                                  {"libcurl.so.4", "libcurl.so", "libcurl-4.dll", "libcurl.dll"}, Fill);
}

}  // namespace

namespace VellumEngine::CurlLibrary {
bool Available() { return Api().available; }
std::string LoadError() { return Api().error; }
bool Opened() { return VellumEngine::LibraryOpened<CurlApi>(); }
}  // namespace VellumEngine::CurlLibrary

// Each forwarder answers as the library does for a failed set-up when it could not be opened.
CURLcode curl_global_init(long flags) { return Api().available ? Api().curl_global_init(flags) : CURLE_FAILED_INIT; }
void curl_global_cleanup() {
    if (Api().available) Api().curl_global_cleanup();
}
void curl_free(void* p) {
    if (Api().available) Api().curl_free(p);
}
CURL* curl_easy_init() { return Api().available ? Api().curl_easy_init() : nullptr; }

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    if (!Api().available) return CURLE_FAILED_INIT;
    // The option number says the type of its argument, as curl's own headers define.
    va_list arguments;
    va_start(arguments, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) result = Api().curl_easy_setopt(curl, option, va_arg(arguments, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT) result = Api().curl_easy_setopt(curl, option, va_arg(arguments, void*));
    else if (option < CURLOPTTYPE_OFF_T) result = Api().curl_easy_setopt(curl, option, va_arg(arguments, void (*)()));
    else if (option < CURLOPTTYPE_BLOB) result = Api().curl_easy_setopt(curl, option, va_arg(arguments, curl_off_t));
    else result = Api().curl_easy_setopt(curl, option, va_arg(arguments, void*));
    va_end(arguments);
    return result;
}

CURLcode curl_easy_perform(CURL* curl) { return Api().available ? Api().curl_easy_perform(curl) : CURLE_FAILED_INIT; }
void curl_easy_cleanup(CURL* curl) {
    if (Api().available) Api().curl_easy_cleanup(curl);
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    if (!Api().available) return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, info);
    void* where = va_arg(arguments, void*);  // every kind of information is written through a pointer
    va_end(arguments);
    return Api().curl_easy_getinfo(curl, info, where);
}

const char* curl_easy_strerror(CURLcode code) {
    return Api().available ? Api().curl_easy_strerror(code) : "the HTTP library libcurl could not be opened";
}
CURLU* curl_url() { return Api().available ? Api().curl_url() : nullptr; }
void curl_url_cleanup(CURLU* handle) {
    if (Api().available) Api().curl_url_cleanup(handle);
}
CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags) {
    return Api().available ? Api().curl_url_get(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}
CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
    return Api().available ? Api().curl_url_set(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}
CURLM* curl_multi_init() { return Api().available ? Api().curl_multi_init() : nullptr; }
CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl) {
    return Api().available ? Api().curl_multi_add_handle(multi, curl) : CURLM_BAD_HANDLE;
}
CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl) {
    return Api().available ? Api().curl_multi_remove_handle(multi, curl) : CURLM_BAD_HANDLE;
}
CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    return Api().available ? Api().curl_multi_perform(multi, running) : CURLM_BAD_HANDLE;
}
CURLMcode curl_multi_cleanup(CURLM* multi) { return Api().available ? Api().curl_multi_cleanup(multi) : CURLM_BAD_HANDLE; }
CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    return Api().available ? Api().curl_multi_info_read(multi, left) : nullptr;
}
const char* curl_multi_strerror(CURLMcode code) {
    return Api().available ? Api().curl_multi_strerror(code) : "the HTTP library libcurl could not be opened";
}
CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int count, int timeoutMs, int* ready) {
    return Api().available ? Api().curl_multi_poll(multi, extra, count, timeoutMs, ready) : CURLM_BAD_HANDLE;
}
CURLMcode curl_multi_wakeup(CURLM* multi) { return Api().available ? Api().curl_multi_wakeup(multi) : CURLM_BAD_HANDLE; }
