#include "engine/url/JarUrlSource.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/platform/FileIdentity.h"
#include "engine/url/FileUrlSource.h"

namespace VellumEngine {

namespace {
constexpr std::string_view kPrefix = "jar:file://";
constexpr size_t kReadPiece = 64 * 1024;
}  // namespace

JarUrlSource::~JarUrlSource() {
    for (OpenPackage& p : open_) zip_discard(p.archive);
}

bool JarUrlSource::Accepts(const std::string& url) const { return url.rfind(kPrefix, 0) == 0; }

bool JarUrlSource::Split(const std::string& url, std::string& package, std::string& entry) {
    if (url.rfind(kPrefix, 0) != 0) return false;
    size_t bang = url.find("!/", kPrefix.size());
    if (bang == std::string::npos) return false;
    package = FileUrlSource::PathOf(url.substr(4, bang - 4));  // the file:// URL inside
    entry = url.substr(bang + 2);
    return true;
}

void JarUrlSource::Fetch(const std::string& url, const Target& target, std::function<void(UrlResult)> done) {
    UrlResult result;
    std::string package, entry;
    if (!Split(url, package, entry)) {
        result.error = "Malformed package URL (no \"!/\"): " + url;
    } else {
        std::lock_guard lock(mutex_);
        if (zip_t* archive = Open(package, result.error)) Read(archive, package, entry, target, result);
    }
    if (!result.error.empty()) result.body = Bytes();
    done(std::move(result));
}

bool JarUrlSource::FetchInline(const std::string& url, const Target& target,
                               const std::function<void(UrlResult)>& done) {
    std::string package, entry;
    if (!Split(url, package, entry)) return false;
    UrlResult result;
    {
        std::lock_guard lock(mutex_);
        zip_t* archive = Open(package, result.error);
        if (archive && !Read(archive, package, entry, target, result, kInlineBytes)) return false;
    }
    if (!result.error.empty()) result.body = Bytes();
    done(std::move(result));
    return true;
}

zip_t* JarUrlSource::Open(const std::string& path, std::string& error) {
    std::string why;
    std::optional<FileIdentity> identity = FileIdentity::Of(path, why);
    if (!identity) {
        error = "Cannot open package " + path + ": " + why;
        return nullptr;
    }
    for (auto it = open_.begin(); it != open_.end(); ++it) {
        if (it->path != path) continue;
        if (it->identity == *identity) {
            open_.splice(open_.begin(), open_, it);
            return it->archive;
        }
        // The file changed since it was opened: its directory is stale.
        zip_discard(it->archive);
        open_.erase(it);
        break;
    }
    if (identity->isFolder) {
        error = "Cannot open package " + path + ": it is a folder";
        return nullptr;
    }
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, code);
        error = "Cannot open package " + path + ": " + zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return nullptr;
    }
    open_.push_front({path, *identity, archive});
    while (open_.size() > kMaxOpenPackages) {
        zip_discard(open_.back().archive);
        open_.pop_back();
    }
    return archive;
}

bool JarUrlSource::Read(zip_t* archive, const std::string& package, const std::string& entry,
                        const Target& target, UrlResult& result, long long maxBytes) {
    zip_int64_t index = zip_name_locate(archive, entry.c_str(), 0);
    zip_stat_t st;
    if (index < 0 || zip_stat_index(archive, zip_uint64_t(index), 0, &st) != 0) {
        result.error = "No entry " + entry + " in package " + package;
        return true;
    }
    const long long expected = (st.valid & ZIP_STAT_SIZE) ? (long long)st.size : -1;
    if (maxBytes >= 0 && (expected < 0 || expected > maxBytes)) return false;
    zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (!file) {
        result.error = "Cannot read " + entry + " in package " + package + ": " + zip_strerror(archive);
        return true;
    }
    Bytes& body = result.body;
    if (expected > 0) body.resize(size_t(expected));
    size_t filled = 0;
    // Straight into the body while the declared size lasts; then on until the reader says
    // the end (which is also where it checks the CRC), in case the size was wrong.
    std::uint8_t spill[kReadPiece];
    while (true) {
        bool inBody = filled < body.size();
        zip_uint64_t want = inBody ? std::min<zip_uint64_t>(kReadPiece, body.size() - filled) : kReadPiece;
        zip_int64_t n = zip_fread(file, inBody ? body.data() + filled : spill, want);
        if (n < 0) {
            result.error = "Cannot read " + entry + " in package " + package + ": " + zip_file_strerror(file);
            break;
        }
        if (n == 0) break;
        if (!inBody) body.insert(body.end(), spill, spill + n);
        filled += size_t(n);
        if (target.report) target.report((long long)filled, expected);
    }
    body.resize(filled);
    zip_fclose(file);
    return true;
}

}  // namespace VellumEngine
