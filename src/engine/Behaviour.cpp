/*
 * Forwards a behaviour's routines and delayed calls to the engine's one scheduler, passing itself
 * as the owner, so stopping or cancelling concerns this behaviour's entries.
 */
#include "engine/Behaviour.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Time.h"

namespace VellumEngine {

bool Behaviour::isActiveAndEnabled() const { return enabled_ && gameObject() && gameObject()->activeInHierarchy(); }

void Behaviour::StartRoutine(Routine routine) { Engine::Instance().scheduler().Start(this, std::move(routine)); }
void Behaviour::StopAllRoutines() { Engine::Instance().scheduler().Stop(this); }

void Behaviour::Invoke(const std::string& name, float delaySeconds, std::function<void()> call) {
    // The scheduler takes an absolute time: a delay of 2 at time 10 is due at 12, and a negative
    // delay counts as 0.
    Engine::Instance().scheduler().Invoke(this, name, Time::time() + std::max(0.0f, delaySeconds), std::move(call));
}
void Behaviour::CancelInvoke(const std::string& name) { Engine::Instance().scheduler().CancelInvoke(this, &name); }
void Behaviour::CancelInvoke() { Engine::Instance().scheduler().CancelInvoke(this, nullptr); }
bool Behaviour::IsInvoking(const std::string& name) const { return Engine::Instance().scheduler().IsInvoking(this, name); }

}  // namespace VellumEngine
