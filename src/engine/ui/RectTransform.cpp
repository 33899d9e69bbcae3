#include "engine/ui/RectTransform.h"

#include <cmath>

#include "engine/render/Camera.h"

#include "engine/Behaviour.h"
#include "engine/Console.h"
#include "engine/GameObject.h"

namespace VellumEngine {

RectTransform* RectTransform::Of(GameObject& go) {
    if (auto* rt = dynamic_cast<RectTransform*>(go.transform())) return rt;
    // The transform becomes a new object, so a go.transform() pointer taken before this call is
    // out of date after it.
    go.ReplaceTransform(std::make_shared<RectTransform>());
    auto* rt = static_cast<RectTransform*>(go.transform());
    rt->Apply();
    return rt;
}

void RectTransform::setAnchorMin(const Vector2& v) { anchorMin_ = v, Apply(); }
void RectTransform::setAnchorMax(const Vector2& v) { anchorMax_ = v, Apply(); }
void RectTransform::setPivot(const Vector2& v) { pivot_ = v, Apply(); }
void RectTransform::setAnchoredPosition(const Vector2& v) { anchoredPosition_ = v, Apply(); }
void RectTransform::setSizeDelta(const Vector2& v) { sizeDelta_ = v, Apply(); }

void RectTransform::Stretch() {
    anchorMin_ = {0, 0}, anchorMax_ = {1, 1}, pivot_ = {0.5f, 0.5f};
    anchoredPosition_ = {0, 0}, sizeDelta_ = {0, 0};
    Apply();
}

Rect RectTransform::ParentRect() const {
    if (auto* p = dynamic_cast<const RectTransform*>(parent())) return p->rect_;
    return {};
}

void RectTransform::setLocalPosition(const Vector3& p) {
    Rect pr = ParentRect();
    // With a parent rectangle from -100, 200 wide, and both anchors at 0, the reference is -100,
    // so p.x = 30 gives an anchored x of 130.
    float refX = pr.x + pr.width * (anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x);
    float refY = pr.y + pr.height * (anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y);
    anchoredPosition_ = {p.x - refX, p.y - refY};
    Transform::setLocalPosition(p);
}

void RectTransform::Apply() {
    Rect pr = ParentRect();
    float w = pr.width * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x;
    float h = pr.height * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y;
    float refX = pr.x + pr.width * (anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x);
    float refY = pr.y + pr.height * (anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y);
    Transform::setLocalPosition({refX + anchoredPosition_.x, refY + anchoredPosition_.y, localPosition().z});
    Rect next{-pivot_.x * w, -pivot_.y * h, w, h};
    // Children depend on this rectangle but not on the position, so a pure move stops here without
    // events or recursion.
    if (next == rect_) return;
    // Stored before the calls below, so that listeners and children read the new rectangle.
    rect_ = next;
    if (GameObject* go = gameObject()) {
        auto components = go->components();  // a listener may add components
        for (const auto& c : components)
            if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->IsDestroyed()) {
                try {
                    b->OnRectTransformDimensionsChange();
                } catch (const std::exception& e) {
                    Console::Write(LogType::Exception, e.what(), "OnRectTransformDimensionsChange of " + go->name());
                }
            }
    }
    for (int i = 0; i < childCount(); ++i)
        if (auto* child = dynamic_cast<RectTransform*>(GetChild(i))) child->Apply();
}

bool RectTransform::ScreenPointToLocalPoint(const Vector2& screen, Camera* camera, Vector3& local) const {
    if (!camera) {
        local = InverseTransformPoint({screen.x, screen.y, 0});
        return true;
    }
    Vector3 a = InverseTransformPoint(camera->ScreenToWorldPoint({screen.x, screen.y, camera->nearClipPlane}));
    Vector3 b = InverseTransformPoint(camera->ScreenToWorldPoint({screen.x, screen.y, camera->farClipPlane}));
    float dz = b.z - a.z;
    if (std::fabs(dz) < 1e-12f) return false;
    float t = -a.z / dz;
    local = a + (b - a) * t;
    local.z = 0;
    return true;
}

void RectTransform::SetRootRect(const Vector2& size, const Vector3& position, float scale) {
    anchorMin_ = anchorMax_ = {0, 0};
    pivot_ = {0.5f, 0.5f};
    sizeDelta_ = size;
    anchoredPosition_ = {position.x, position.y};
    setLocalScale({scale, scale, scale});
    Apply();
    // Apply keeps the old z, so the full position is written last, through the base class to leave
    // anchoredPosition_ as set.
    Transform::setLocalPosition(position);
}

void RectTransform::CopyInto(GameObject& copy) const {
    RectTransform* rt = Of(copy);
    rt->anchorMin_ = anchorMin_, rt->anchorMax_ = anchorMax_, rt->pivot_ = pivot_;
    rt->anchoredPosition_ = anchoredPosition_, rt->sizeDelta_ = sizeDelta_;
    rt->Apply();
}

}  // namespace VellumEngine
