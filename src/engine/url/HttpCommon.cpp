#include "engine/url/HttpCommon.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace VellumEngine {
namespace {
// HTTP/2 and later carry no reason phrase; these stand in for the common codes.
std::string_view StandardReason(long status) {
    switch (status) {
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 410: return "Gone";
        case 416: return "Range Not Satisfiable";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "";
    }
}

double SecondsFromEnvironment(const char* name, double fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    return *end == '\0' && value > 0 && value <= 86400 ? value : fallback;
}
}  // namespace

HttpCommon::Timeouts HttpCommon::BlockingTimeouts() {
    double connect = SecondsFromEnvironment("QUILLBASE_HTTP_CONNECT_TIMEOUT_S", kBlockingConnectTimeoutSeconds);
    double stall = SecondsFromEnvironment("QUILLBASE_HTTP_STALL_TIMEOUT_S", kBlockingStallTimeoutSeconds);
    // libcurl measures the stall in whole seconds.
    return {std::max(1L, std::lround(connect * 1000)), std::max(1L, long(std::ceil(stall)))};
}

void HttpCommon::ConfigureTransfer(void* easy, const std::string& url, char* errorBuffer, Timeouts timeouts) {
    CURL* e = static_cast<CURL*>(easy);
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeouts.connectMs);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, timeouts.stallSeconds);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Quillbase");
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
}

std::string HttpCommon::Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view HttpCommon::Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string HttpCommon::Host(const std::string& url) {
    std::string host;
    CURLU* parsed = curl_url();
    char* part = nullptr;
    if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK)
        host = Lower(part);
    curl_free(part);
    curl_url_cleanup(parsed);
    return host;
}

bool HttpCommon::IsReservedInvalidHost(std::string host) {
    if (!host.empty() && host.back() == '.') host.pop_back();
    return host == "invalid" || (host.size() > 8 && host.ends_with(".invalid"));
}

std::string HttpCommon::StatusText(long status, const std::string& reason) {
    std::string_view phrase = reason.empty() ? StandardReason(status) : std::string_view(reason);
    return phrase.empty() ? std::to_string(status) : std::to_string(status) + " " + std::string(phrase);
}

}  // namespace VellumEngine
