/*
 * Prepares URL and header text for comparison and builds the error line of an HTTP status, without
 * any shared state. Host lowers its result through Lower, which is the form IsReservedInvalidHost
 * compares against.
 */
#include "engine/HttpText.h"

#include <curl/curl.h>

#include <cctype>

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
}  // namespace

std::string HttpText::Lower(std::string_view s) {
    std::string out(s);
    // The cast matters for bytes above 127: a negative char passed to tolower is undefined
    // behaviour.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The result points into the caller's characters, so it must not outlive them; text of nothing but
// spaces gives an empty view.
std::string_view HttpText::Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string HttpText::Host(const std::string& url) {
    std::string host;
    CURLU* parsed = curl_url();
    char* part = nullptr;
    // The host is copied into a string of its own before the parser's memory is freed.
    if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK)
        host = Lower(part);
    curl_free(part);
    curl_url_cleanup(parsed);
    return host;
}

// Taken by value so that one trailing dot can be cut off. "notinvalid" does not match, since the
// suffix includes its dot.
bool HttpText::IsReservedInvalidHost(std::string host) {
    if (!host.empty() && host.back() == '.') host.pop_back();
    return host == "invalid" || (host.size() > 8 && host.ends_with(".invalid"));
}

std::string HttpText::StatusText(long status, const std::string& reason) {
    // With no reason given, 503 becomes "503 Service Unavailable", while 418, which has no entry
    // in the table, becomes just "418".
    std::string_view phrase = reason.empty() ? StandardReason(status) : std::string_view(reason);
    return phrase.empty() ? std::to_string(status) : std::to_string(status) + " " + std::string(phrase);
}

}  // namespace VellumEngine
