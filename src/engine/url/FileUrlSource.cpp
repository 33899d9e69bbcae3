#include "engine/url/FileUrlSource.h"

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace VellumEngine {

namespace {
bool HasScheme(const std::string& url) {
    size_t colon = url.find("://");
    if (colon == std::string::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i)
        if (!std::isalnum(static_cast<unsigned char>(url[i])) && url[i] != '+' && url[i] != '-' && url[i] != '.') return false;
    return true;
}
}  // namespace

bool FileUrlSource::Accepts(const std::string& url) const { return url.rfind("file://", 0) == 0 || !HasScheme(url); }

std::string FileUrlSource::PathOf(const std::string& url) {
    if (url.rfind("file://", 0) != 0) return url;
    std::string rest = url.substr(7);
    // file:///abs and file://localhost/abs both name /abs.
    if (rest.rfind("localhost/", 0) == 0) rest = rest.substr(9);
    return rest;
}

bool FileUrlSource::FetchInline(const std::string& url, const Target& target,
                                const std::function<void(UrlResult)>& done) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(PathOf(url), ec);
    if (!ec && size > std::uintmax_t(kInlineBytes)) return false;  // large: read by the worker
    Fetch(url, target, done);  // small, or missing, or a folder: its answer is as quick
    return true;
}

void FileUrlSource::Fetch(const std::string& url, const Target& target, std::function<void(UrlResult)> done) {
    UrlResult result;
    std::string path = PathOf(url);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        result.error = "Cannot open " + path + ": it is a folder";
        done(std::move(result));
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.error = "Cannot open " + path + ": " + std::strerror(errno);
        done(std::move(result));
        return;
    }
    result.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) result.error = "Cannot read " + path;
    if (target.report) target.report((long long)result.body.size(), (long long)result.body.size());
    done(std::move(result));
}

}  // namespace VellumEngine
