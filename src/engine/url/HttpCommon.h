#pragma once
#include <string>
#include <string_view>

namespace VellumEngine {

// What every HTTP client of the shell shares: the transfer settings and the text handling.
class HttpCommon {
public:
    static constexpr long kMaxRedirects = 10;
    static constexpr long kConnectTimeoutSeconds = 15;
    static constexpr long kStallTimeoutSeconds = 60;  // below 1 byte a second for this long fails
    static constexpr long kReceiveBufferBytes = 256 * 1024;
    // The calls that block the frame loop give up sooner; the environment variables
    // QUILLBASE_HTTP_CONNECT_TIMEOUT_S and QUILLBASE_HTTP_STALL_TIMEOUT_S change these.
    static constexpr long kBlockingConnectTimeoutSeconds = 10;
    static constexpr long kBlockingStallTimeoutSeconds = 20;
    // The failure of a transfer stopped because the application quits.
    static constexpr const char* kQuittingError = "the transfer was stopped: the application is quitting";

    struct Timeouts {
        long connectMs;
        long stallSeconds;
    };
    static Timeouts AsyncTimeouts() { return {kConnectTimeoutSeconds * 1000, kStallTimeoutSeconds}; }
    // Read from the environment at each call; a value that is no positive number of
    // seconds keeps the default.
    static Timeouts BlockingTimeouts();

    // Applies those settings to a libcurl easy handle (http and https only, redirects
    // followed, errors written into errorBuffer of CURL_ERROR_SIZE bytes).
    static void ConfigureTransfer(void* easy, const std::string& url, char* errorBuffer,
                                  Timeouts timeouts = AsyncTimeouts());

    static std::string Lower(std::string_view s);
    static std::string_view Trim(std::string_view s);
    // The host part of an http(s) URL, lower case; empty when the URL cannot be parsed.
    static std::string Host(const std::string& url);
    // Names under the reserved top-level name "invalid" never resolve (RFC 6761, 6.4): clients
    // fail them at once instead of costing a query to the name server.
    static bool IsReservedInvalidHost(std::string host);
    // The error text of a status: "404 Not Found", the server's own reason phrase when it gave
    // one, a standard phrase for HTTP/2 (which carries none), else the bare code.
    static std::string StatusText(long status, const std::string& reason);
};

}  // namespace VellumEngine
