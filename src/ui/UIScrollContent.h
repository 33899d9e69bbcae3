#pragma once
#include <memory>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIEvent.h"
#include "lua/LuaFunction.h"

namespace GameLib::ui {

using SizeChangeEvent = VellumEngine::UI::UIEvent<>;

// Watches its element's rectangle: raises onSizeChange when a dimension change leaves the
// rectangle different from the one it had at creation, and calls onPositionChange on the
// frame after the element's local position moved.
class UIScrollContent : public VellumEngine::Behaviour {
public:
    std::shared_ptr<SizeChangeEvent> onSizeChange = std::make_shared<SizeChangeEvent>();
    QuillLua::LuaFunction onPositionChange;

    VellumEngine::Handle<VellumEngine::RectTransform> _transform;
    VellumEngine::Rect _rect;
    VellumEngine::Vector3 _oldPosition;

    void Awake() override;
    void Update() override;
    void OnRectTransformDimensionsChange() override;

    // A copy keeps the rectangle and position of the original's creation; its event has no
    // listeners and its callback slot is empty.
    std::shared_ptr<VellumEngine::Component> Clone() const override;

private:
    bool copied_ = false;
};

}  // namespace GameLib::ui
