#pragma once
#include <cstdint>
#include <list>
#include <mutex>
#include <string>

#include "engine/platform/FileIdentity.h"
#include "engine/url/UrlSource.h"

typedef struct zip zip_t;

namespace VellumEngine {

// jar:file://PACKAGE!/path: the entry path of the zip package PACKAGE, as content is read
// from an application package on an Android device. Entries are read on the loader's
// worker, small ones on the calling thread. Opened packages stay open for the next loads (an installation reads thousands
// of entries from one package) and are opened again once the file on disk has changed.
class JarUrlSource : public UrlSource {
public:
    JarUrlSource() = default;
    ~JarUrlSource() override;
    JarUrlSource(const JarUrlSource&) = delete;
    JarUrlSource& operator=(const JarUrlSource&) = delete;

    bool Accepts(const std::string& url) const override;
    void Fetch(const std::string& url, const Target& target, std::function<void(UrlResult)> done) override;
    bool FetchInline(const std::string& url, const Target& target, const std::function<void(UrlResult)>& done) override;

    // Splits a jar:file:// URL into the package's local path and the entry name; false
    // when the URL has no "!/".
    static bool Split(const std::string& url, std::string& package, std::string& entry);

    static constexpr size_t kMaxOpenPackages = 4;

private:
    // A package file as it was when it was opened.
    struct OpenPackage {
        std::string path;
        FileIdentity identity;
        zip_t* archive = nullptr;
    };
    // The open archive of path, opened afresh when the file changed; nullptr with error set
    // when it cannot be opened.
    zip_t* Open(const std::string& path, std::string& error);
    // maxBytes >= 0: reads only an entry of at most that size, else returns false.
    bool Read(zip_t* archive, const std::string& package, const std::string& entry, const Target& target,
              UrlResult& result, long long maxBytes = -1);

    std::mutex mutex_;
    std::list<OpenPackage> open_;  // most recently used first
};

}  // namespace VellumEngine
