#include "engine/url/UrlLoad.h"

#include <stdexcept>

#include "engine/platform/TextEncoding.h"
#include "engine/url/UrlLoader.h"
#include "engine/render/Texture2D.h"

namespace VellumEngine {

std::shared_ptr<UrlLoad> UrlLoad::Start(std::string url) {
    auto load = std::make_shared<UrlLoad>(std::move(url));
    UrlLoader::Instance().Begin(load);
    return load;
}

std::shared_ptr<UrlLoad> UrlLoad::StartToFile(std::string url, std::string path) {
    auto load = std::make_shared<UrlLoad>(std::move(url));
    load->bodyFile_ = std::move(path);
    UrlLoader::Instance().Begin(load);
    return load;
}

float UrlLoad::progress() const {
    if (done_) return 1;
    long long expected = expected_.load(), received = received_.load();
    return expected > 0 ? float(double(received) / double(expected)) : 0;
}

BytesPtr UrlLoad::bytes() const {
    static const BytesPtr empty = std::make_shared<const Bytes>();
    return body_ ? body_ : empty;
}

std::string UrlLoad::text() const {
    auto type = result_.headers.find("content-type");
    std::string charset = type == result_.headers.end() ? std::string() : TextEncoding::CharsetOf(type->second);
    return TextEncoding::ToUtf8(*bytes(), charset);
}

std::shared_ptr<Texture2D> UrlLoad::texture() {
    auto t = std::make_shared<Texture2D>(2, 2);
    std::string why;
    try {
        if (t->LoadImage(*bytes(), &why)) return t;
        why = url_ + " is not an image: " + why;
    } catch (const std::invalid_argument& e) {  // an image larger than textures may be
        why = url_ + ": " + e.what();
    }
    // A load that failed keeps its own error; one that brought something else says so.
    if (done_ && result_.error.empty()) result_.error = why;
    return Texture2D::Placeholder();
}

void UrlLoad::Dispose() {
    if (!done_ && !disposed_) UrlLoader::Instance().Abandon(weak_from_this());
    disposed_ = true;
    body_.reset();
}

void UrlLoad::WaitUntilDone() {
    while (!done_ && !disposed_) {
        UrlLoader::Instance().DeliverCompleted();
        if (done_) break;
        UrlLoader::Instance().WaitForCompletion(50);
    }
}

}  // namespace VellumEngine
