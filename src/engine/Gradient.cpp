#include "engine/Gradient.h"

#include <algorithm>
#include <cmath>

namespace VellumEngine {

namespace {
template <class Key>
void Prepare(std::vector<Key>& keys) {
    keys.erase(std::remove_if(keys.begin(), keys.end(), [](const Key& k) { return !std::isfinite(k.time); }), keys.end());
    for (Key& k : keys) k.time = std::clamp(k.time, 0.0f, 1.0f);
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
}

// The two keys around t and how far t lies from the first to the second.
template <class Key>
float Between(const std::vector<Key>& keys, float t, size_t& a, size_t& b) {
    a = b = 0;
    if (t <= keys.front().time) return 0;
    a = b = keys.size() - 1;
    if (t >= keys.back().time) return 0;
    b = 1;
    while (keys[b].time < t) ++b;
    a = b - 1;
    float span = keys[b].time - keys[a].time;
    return span > 0 ? (t - keys[a].time) / span : 1.0f;
}
}  // namespace

void Gradient::SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys) {
    Prepare(colorKeys);
    Prepare(alphaKeys);
    colorKeys_ = std::move(colorKeys);
    alphaKeys_ = std::move(alphaKeys);
}

Color Gradient::Evaluate(float time) const {
    float t = std::isfinite(time) ? std::clamp(time, 0.0f, 1.0f) : 0.0f;
    Color out{1, 1, 1, 1};
    size_t a = 0, b = 0;
    if (!colorKeys_.empty()) {
        float f = Between(colorKeys_, t, a, b);
        const Color &ca = colorKeys_[a].color, &cb = colorKeys_[b].color;
        out.r = ca.r + (cb.r - ca.r) * f;
        out.g = ca.g + (cb.g - ca.g) * f;
        out.b = ca.b + (cb.b - ca.b) * f;
    }
    if (!alphaKeys_.empty()) {
        float f = Between(alphaKeys_, t, a, b);
        out.a = alphaKeys_[a].alpha + (alphaKeys_[b].alpha - alphaKeys_[a].alpha) * f;
    }
    return out;
}

}  // namespace VellumEngine
