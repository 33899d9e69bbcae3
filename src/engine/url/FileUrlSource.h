#pragma once
#include "engine/url/UrlSource.h"

namespace VellumEngine {

// Plain paths and file:// URLs.
class FileUrlSource : public UrlSource {
public:
    bool Accepts(const std::string& url) const override;
    void Fetch(const std::string& url, const Target& target, std::function<void(UrlResult)> done) override;
    bool FetchInline(const std::string& url, const Target& target, const std::function<void(UrlResult)>& done) override;
    // The local path named by a plain path or file:// URL (file:///a and file://a alike).
    static std::string PathOf(const std::string& url);
};

}  // namespace VellumEngine
