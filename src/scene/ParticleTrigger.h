#pragma once
#include <memory>

#include "engine/Behaviour.h"
#include "engine/Object.h"
#include "lua/LuaFunction.h"

namespace VellumEngine {
class ParticleList;
class ParticleSystem;
}  // namespace VellumEngine

namespace Game::Scene {

// Relays the particle events of the particle system on its object to the callbacks that
// scripts assign. A trigger event hands each kind's particles (enter, exit, inside,
// outside) to its relay and then writes all four lists back to the system, so that what
// a callback changed in its list reaches the particles.
class ParticleTrigger : public VellumEngine::Behaviour {
public:
    QuillLua::LuaFunction onParticleCollision;
    QuillLua::LuaFunction onParticleTriggerEnter;
    QuillLua::LuaFunction onParticleTriggerExit;
    QuillLua::LuaFunction onParticleTriggerInside;
    QuillLua::LuaFunction onParticleTriggerOutside;

    // A copy starts with empty slots: script functions are not part of a scene.
    std::shared_ptr<VellumEngine::Component> Clone() const override { return std::make_shared<ParticleTrigger>(); }

    void Update() override;
    void OnParticleCollision(VellumEngine::GameObject* other) override;
    void OnParticleTrigger() override;
    // The relays, one per kind; a derived class may change what a kind does.
    virtual void OnParticleTriggerEnter(const std::shared_ptr<VellumEngine::ParticleList>& list);
    virtual void OnParticleTriggerExit(const std::shared_ptr<VellumEngine::ParticleList>& list);
    virtual void OnParticleTriggerInside(const std::shared_ptr<VellumEngine::ParticleList>& list);
    virtual void OnParticleTriggerOutside(const std::shared_ptr<VellumEngine::ParticleList>& list);

    VellumEngine::ParticleSystem* particleSystem() const;

private:
    VellumEngine::Handle<VellumEngine::ParticleSystem> _particleSystem;  // refreshed every frame
};

}  // namespace Game::Scene
