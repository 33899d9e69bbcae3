/*
 * Keeps one process-wide list of render textures and lends them by raw pointer. Get reuses an idle
 * entry that matches or makes a new one, Release marks it idle, and EndFrame drops entries that
 * stay idle too long. The entries own the textures, so a borrower's pointer is good only while its
 * entry lives.
 */
#include "engine/render/TemporaryTexturePool.h"

#include <algorithm>

#include "engine/Engine.h"

namespace VellumEngine {

TemporaryTexturePool& TemporaryTexturePool::Instance() {
    static TemporaryTexturePool pool;
    return pool;
}

RenderTexture* TemporaryTexturePool::Get(int width, int height, int depth, RenderTextureFormat format) {
    // Default and ARGB32 requests must compare equal below to share entries.
    if (format == RenderTextureFormat::Default) format = RenderTextureFormat::ARGB32;
    long long frame = Engine::Instance().frame();
    // A script may have destroyed a texture it borrowed: such entries are gone for good.
    std::erase_if(entries_, [](const Entry& e) { return e.texture->IsDestroyed(); });
    for (Entry& e : entries_) {
        RenderTexture& t = *e.texture;
        if (!e.lent && t.width() == width && t.height() == height && t.depth() == depth && e.format == format) {
            e.lent = true;
            e.lastUsed = frame;
            return &t;
        }
    }
    auto texture = std::make_shared<RenderTexture>(width, height, depth, format);
    texture->setName("TempBuffer " + std::to_string(entries_.size()) + " " + std::to_string(width) + "x" + std::to_string(height));
    entries_.push_back({texture, format, true, frame});
    return texture.get();
}

void TemporaryTexturePool::Release(RenderTexture* texture) {
    for (Entry& e : entries_)
        if (e.texture.get() == texture) {
            e.lent = false;
            // The idle time counts from the return, not from the loan.
            e.lastUsed = Engine::Instance().frame();
            return;
        }
}

void TemporaryTexturePool::EndFrame(long long frame) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](Entry& e) {
                                      // After a restart at frame 3, a lastUsed of 5000 becomes 3;
                                      // otherwise the entry would look fresh for thousands of
                                      // frames.
                                      e.lastUsed = std::min(e.lastUsed, frame);  // the frame count may start again
                                      // Last used at frame 10, a texture survives frame 25 and
                                      // goes at 26.
                                      if (e.lent || frame - e.lastUsed <= kIdleFrames) return false;
                                      e.texture->Release();
                                      return true;
                                  }),
                   entries_.end());
}

// Drops lent textures as well, so pointers still held by borrowers must not be used afterwards.
void TemporaryTexturePool::Clear() {
    for (Entry& e : entries_) e.texture->Release();
    entries_.clear();
}

int TemporaryTexturePool::lentCount() const {
    return int(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.lent; }));
}

}  // namespace VellumEngine
