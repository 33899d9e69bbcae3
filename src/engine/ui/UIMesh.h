#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/Math.h"

namespace VellumEngine::UI {

// A colour with four 8-bit channels, as mesh vertices carry it.
struct Color32 {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
    bool operator==(const Color32&) const = default;
    static Color32 From(const Color& c);
};

struct UIVertex {
    Vector3 position;
    Color32 color;
    Vector2 uv0;
    std::uint16_t page = 0;  // the texture page uv0 refers to (glyph atlas pages)
};

// The mesh of a UI graphic: quads of four vertices each, in the order upper-left,
// upper-right, lower-right, lower-left.
class UIMesh {
public:
    void Clear() { vertices_.clear(); }
    int vertexCount() const { return int(vertices_.size()); }
    const UIVertex& vertex(int i) const { return vertices_[std::size_t(i)]; }
    void SetVertex(int i, const UIVertex& v) { vertices_[std::size_t(i)] = v; }
    void AddVertex(const UIVertex& v) { vertices_.push_back(v); }
    void AddQuad(const UIVertex (&quad)[4]) { vertices_.insert(vertices_.end(), quad, quad + 4); }
    const std::vector<UIVertex>& vertices() const { return vertices_; }
    std::vector<UIVertex>& vertices() { return vertices_; }

private:
    std::vector<UIVertex> vertices_;
};

}  // namespace VellumEngine::UI
