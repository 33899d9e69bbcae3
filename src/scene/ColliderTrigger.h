#pragma once
#include <memory>

#include "engine/Behaviour.h"
#include "lua/LuaFunction.h"

namespace Game::Scene {

// Relays the physics events of its object to the callbacks that scripts assign; an
// empty slot swallows its event.
class ColliderTrigger : public VellumEngine::Behaviour {
public:
    QuillLua::LuaFunction onCollisionEnter;
    QuillLua::LuaFunction onCollisionExit;
    QuillLua::LuaFunction onCollisionStay;
    QuillLua::LuaFunction onTriggerEnter;
    QuillLua::LuaFunction onTriggerExit;
    QuillLua::LuaFunction onControllerColliderHit;

    // A copy starts with empty slots: script functions are not part of a scene.
    std::shared_ptr<VellumEngine::Component> Clone() const override { return std::make_shared<ColliderTrigger>(); }

    void OnCollisionEnter(const std::shared_ptr<VellumEngine::Collision>& collision) override;
    void OnCollisionExit(const std::shared_ptr<VellumEngine::Collision>& collision) override;
    void OnCollisionStay(const std::shared_ptr<VellumEngine::Collision>& collision) override;
    void OnTriggerEnter(VellumEngine::Collider* other) override;
    void OnTriggerExit(VellumEngine::Collider* other) override;
    void OnControllerColliderHit(const std::shared_ptr<VellumEngine::ControllerColliderHit>& hit) override;
};

}  // namespace Game::Scene
