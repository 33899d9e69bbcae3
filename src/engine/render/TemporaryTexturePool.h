#pragma once
#include <memory>
#include <vector>

#include "engine/render/RenderTexture.h"

namespace VellumEngine {

// Render textures lent out for a short while. A texture given back is lent again to the
// next request of the same size, depth and format, with the sampling settings its last
// borrower left; one not asked for again for a few frames is freed.
class TemporaryTexturePool {
public:
    static TemporaryTexturePool& Instance();

    RenderTexture* Get(int width, int height, int depth, RenderTextureFormat format);
    // Textures that are not from this pool are ignored.
    void Release(RenderTexture* texture);
    // Frees the textures idle for more than kIdleFrames frames (the frame loop calls it).
    void EndFrame(long long frame);
    void Clear();

    int lentCount() const;   // taken and not given back
    int liveCount() const { return int(entries_.size()); }  // lent or idle

    static constexpr int kIdleFrames = 15;

private:
    struct Entry {
        std::shared_ptr<RenderTexture> texture;
        RenderTextureFormat format;
        bool lent;
        long long lastUsed;
    };
    std::vector<Entry> entries_;
};

}  // namespace VellumEngine
