/*
 * Passes particle collisions and trigger events on to script functions. Update looks up the
 * particle system, and OnParticleTrigger reads four particle lists from it, sends the filled ones
 * through the virtual relays and writes the lists back.
 */
#include "scene/ParticleTrigger.h"

#include "engine/GameObject.h"
#include "engine/particles/ParticleList.h"
#include "engine/particles/ParticleSystem.h"
#include "lua/ScriptCallback.h"

namespace Game::Scene {

using QuillLua::CallReporting;
using VellumEngine::ParticleList;
using VellumEngine::ParticleTriggerEventType;

VellumEngine::ParticleSystem* ParticleTrigger::particleSystem() const { return _particleSystem.get(); }

// Looking it up anew picks up a system that was added or replaced later. Until the first Update
// the handle is empty, and OnParticleTrigger returns at once.
void ParticleTrigger::Update() { _particleSystem = gameObject()->GetComponent<VellumEngine::ParticleSystem>(); }

void ParticleTrigger::OnParticleCollision(VellumEngine::GameObject* other) {
    CallReporting(onParticleCollision, "ParticleTrigger.onParticleCollision", other);
}

void ParticleTrigger::OnParticleTrigger() {
    VellumEngine::ParticleSystem* system = _particleSystem.get();
    if (!system) return;
    // New lists for every event, in the order enter, exit, inside, outside.
    constexpr ParticleTriggerEventType kKinds[] = {ParticleTriggerEventType::Enter, ParticleTriggerEventType::Exit,
                                                   ParticleTriggerEventType::Inside, ParticleTriggerEventType::Outside};
    std::shared_ptr<ParticleList> lists[4];
    int counts[4];
    // All four lists are read before a callback runs, so a change made by the enter callback
    // cannot alter what the later kinds receive.
    for (int k = 0; k < 4; ++k) {
        lists[k] = std::make_shared<ParticleList>();
        counts[k] = system->GetTriggerParticles(kKinds[k], *lists[k]);
    }
    // Counts of 2, 0, 1, 0 call the enter relay and then the inside relay; exit and outside stay
    // silent.
    if (counts[0] > 0) OnParticleTriggerEnter(lists[0]);
    if (counts[1] > 0) OnParticleTriggerExit(lists[1]);
    if (counts[2] > 0) OnParticleTriggerInside(lists[2]);
    if (counts[3] > 0) OnParticleTriggerOutside(lists[3]);
    // A callback may have destroyed the system; the lists then have nowhere to go.
    system = _particleSystem.get();
    if (!system) return;
    // The callbacks got these same list objects, so their edits are in them. Lists that came back
    // empty are written too.
    for (int k = 0; k < 4; ++k) system->SetTriggerParticles(kKinds[k], *lists[k]);
}

void ParticleTrigger::OnParticleTriggerEnter(const std::shared_ptr<ParticleList>& list) {
    CallReporting(onParticleTriggerEnter, "ParticleTrigger.onParticleTriggerEnter", list);
}
void ParticleTrigger::OnParticleTriggerExit(const std::shared_ptr<ParticleList>& list) {
    CallReporting(onParticleTriggerExit, "ParticleTrigger.onParticleTriggerExit", list);
}
void ParticleTrigger::OnParticleTriggerInside(const std::shared_ptr<ParticleList>& list) {
    CallReporting(onParticleTriggerInside, "ParticleTrigger.onParticleTriggerInside", list);
}
void ParticleTrigger::OnParticleTriggerOutside(const std::shared_ptr<ParticleList>& list) {
    CallReporting(onParticleTriggerOutside, "ParticleTrigger.onParticleTriggerOutside", list);
}

}  // namespace Game::Scene
