#include "engine/ui/RawImage.h"

namespace VellumEngine::UI {

void RawImage::setTexture(std::shared_ptr<Texture> texture) {
    if (texture == texture_) return;
    texture_ = std::move(texture);
    SetVerticesDirty();
}

void RawImage::setUvRect(const Rect& r) {
    if (r == uvRect_) return;
    uvRect_ = r;
    SetVerticesDirty();
}

void RawImage::OnPopulateMesh(UIMesh& mesh) {
    Graphic::OnPopulateMesh(mesh);
    const Rect& s = uvRect_;
    Vector2 uv[4] = {{s.x, s.y + s.height}, {s.x + s.width, s.y + s.height}, {s.x + s.width, s.y}, {s.x, s.y}};
    int first = mesh.vertexCount() - 4;
    for (int k = 0; k < 4; ++k) {
        UIVertex v = mesh.vertex(first + k);
        v.uv0 = uv[k];
        mesh.SetVertex(first + k, v);
    }
}

std::shared_ptr<Component> RawImage::Clone() const {
    auto c = std::make_shared<RawImage>();
    CopyGraphicTo(*c);
    c->texture_ = texture_;
    c->uvRect_ = uvRect_;
    return c;
}

}  // namespace VellumEngine::UI
