// Script face of the particle relay: Game.Scene.ParticleTrigger.
#include <memory>

#include "engine/particles/ParticleList.h"
#include "lua/LuaBinder.h"
#include "scene/ParticleTrigger.h"

namespace Game::Scene {

// Each kind has two script names that differ in the case of the first letter: the field
// onParticleTriggerEnter holds the callback, the method OnParticleTriggerEnter fires it. A
// callback that calls its own kind's method therefore calls itself again.
void RegisterParticleTrigger(QuillLua::LuaBinder& b) {
    using P = ParticleTrigger;
    using List = std::shared_ptr<VellumEngine::ParticleList>;
    // The methods go through the virtual relays, so an override in a derived class runs. Called
    // this way, a relay writes nothing back to the particle system.
    b.Class<P, VellumEngine::Behaviour>("ParticleTrigger")
        .Field("onParticleCollision", &P::onParticleCollision)
        .Field("onParticleTriggerEnter", &P::onParticleTriggerEnter)
        .Field("onParticleTriggerExit", &P::onParticleTriggerExit)
        .Field("onParticleTriggerInside", &P::onParticleTriggerInside)
        .Field("onParticleTriggerOutside", &P::onParticleTriggerOutside)
        .Method("OnParticleTriggerEnter", [](P& p, List list) { p.OnParticleTriggerEnter(list); })
        .Method("OnParticleTriggerExit", [](P& p, List list) { p.OnParticleTriggerExit(list); })
        .Method("OnParticleTriggerInside", [](P& p, List list) { p.OnParticleTriggerInside(list); })
        .Method("OnParticleTriggerOutside", [](P& p, List list) { p.OnParticleTriggerOutside(list); })
        .Addable()
        .End();
}

}  // namespace Game::Scene
