#include "engine/ui/GlyphAtlas.h"

#include <algorithm>

#include "engine/Time.h"

namespace VellumEngine::UI {
namespace {
constexpr int kGap = 1;  // keeps filtering from bleeding between glyphs

std::shared_ptr<Texture2D> NewPageTexture() {
    return std::make_shared<Texture2D>(GlyphAtlas::kPageSize, GlyphAtlas::kPageSize, TextureFormat::Alpha8);
}
}  // namespace

GlyphAtlas::GlyphAtlas() { pages_.push_back({NewPageTexture()}); }

void GlyphAtlas::Touch(int page) {
    if (page >= 0 && page < pageCount()) pages_[size_t(page)].lastUsed = Time::frameCount();
}

bool GlyphAtlas::Fits(const Page& p, int width, int height) {
    int x = p.shelfX, y = p.shelfY;
    if (x + width + kGap > kPageSize) x = kGap, y += p.shelfHeight + kGap;
    return y + height + kGap <= kPageSize;
}

int GlyphAtlas::NextPage(int& emptied) {
    long long now = Time::frameCount();
    if (pageCount() >= pageBudget) {
        int oldest = -1;
        for (int i = 0; i < pageCount(); ++i)
            if (now - pages_[size_t(i)].lastUsed >= std::max(1, idleFrames) && (oldest < 0 || pages_[size_t(i)].lastUsed < pages_[size_t(oldest)].lastUsed))
                oldest = i;
        if (oldest >= 0) {
            Page& p = pages_[size_t(oldest)];
            std::fill(p.texture->pixels().begin(), p.texture->pixels().end(), std::uint8_t(0));
            p.texture->Apply(false);
            p.shelfX = p.shelfY = kGap, p.shelfHeight = 0;
            ++p.generation;
            emptied = oldest;
            return oldest;
        }
    }
    pages_.push_back({NewPageTexture()});
    return pageCount() - 1;
}

bool GlyphAtlas::Add(int width, int height, const std::uint8_t* coverage, int pitch, Place& place, int& emptied) {
    emptied = -1;
    if (width <= 0 || height <= 0) {
        place = {};
        return true;
    }
    if (width + 2 * kGap > kPageSize || height + 2 * kGap > kPageSize) return false;
    if (!Fits(pages_[size_t(current_)], width, height)) current_ = NextPage(emptied);
    Page& p = pages_[size_t(current_)];
    if (p.shelfX + width + kGap > kPageSize) {
        p.shelfY += p.shelfHeight + kGap;
        p.shelfX = kGap;
        p.shelfHeight = 0;
    }
    // Texture rows run bottom up: the glyph's top row goes highest.
    rows_.resize(size_t(width) * size_t(height));
    for (int r = 0; r < height; ++r)
        std::copy(coverage + r * pitch, coverage + r * pitch + width, rows_.begin() + (height - 1 - r) * width);
    p.texture->SetPixelData(p.shelfX, p.shelfY, width, height, rows_.data());
    constexpr float kInv = 1.0f / kPageSize;
    place.page = current_;
    place.uvMin = {float(p.shelfX) * kInv, float(p.shelfY) * kInv};
    place.uvMax = {float(p.shelfX + width) * kInv, float(p.shelfY + height) * kInv};
    p.shelfX += width + kGap;
    p.shelfHeight = std::max(p.shelfHeight, height);
    p.lastUsed = Time::frameCount();
    ++version_;
    return true;
}

}  // namespace VellumEngine::UI
