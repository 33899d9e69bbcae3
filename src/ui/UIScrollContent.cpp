#include "ui/UIScrollContent.h"

#include "engine/GameObject.h"
#include "lua/ScriptCallback.h"

namespace GameLib::ui {

using VellumEngine::RectTransform;
using VellumEngine::Vector3;

void UIScrollContent::Awake() {
    RectTransform* rt = RectTransform::Of(*gameObject());
    _transform = rt;
    if (copied_) return;
    _rect = rt->rect();
    _oldPosition = rt->localPosition();
}

void UIScrollContent::OnRectTransformDimensionsChange() {
    RectTransform* rt = _transform.get();
    if (!rt) return;
    if (rt->rect() == _rect) return;  // exactly the rectangle of its creation
    auto event = onSizeChange;
    if (event) event->Invoke();
}

void UIScrollContent::Update() {
    RectTransform* rt = _transform.get();
    if (!onPositionChange || !rt) return;
    Vector3 d = rt->localPosition() - _oldPosition;
    // Compares squared lengths, so moves under 0.00001 units are ignored; as _oldPosition stays
    // put, a slow drift adds up until it is reported.
    if (d.x * d.x + d.y * d.y + d.z * d.z < 1e-10f) return;
    QuillLua::CallReporting(onPositionChange, "UIScrollContent onPositionChange");
    // Looked up again because the callback may have destroyed the element.
    if ((rt = _transform.get())) _oldPosition = rt->localPosition();
}

std::shared_ptr<VellumEngine::Component> UIScrollContent::Clone() const {
    auto copy = std::make_shared<UIScrollContent>();
    copy->_rect = _rect;
    copy->_oldPosition = _oldPosition;
    copy->copied_ = true;
    return copy;
}

}  // namespace GameLib::ui
