#include "engine/Behaviour.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"

namespace VellumEngine {

bool Behaviour::isActiveAndEnabled() const { return enabled_ && gameObject() && gameObject()->activeInHierarchy(); }

void Behaviour::StartRoutine(Routine routine) { Engine::Instance().StartRoutine(this, std::move(routine)); }
void Behaviour::StopAllRoutines() { Engine::Instance().StopRoutines(this); }

void Behaviour::Invoke(const std::string& name, float delaySeconds, std::function<void()> call) {
    Engine::Instance().Invoke(this, name, delaySeconds, std::move(call));
}
void Behaviour::CancelInvoke(const std::string& name) { Engine::Instance().CancelInvoke(this, &name); }
void Behaviour::CancelInvoke() { Engine::Instance().CancelInvoke(this, nullptr); }
bool Behaviour::IsInvoking(const std::string& name) const { return Engine::Instance().IsInvoking(this, name); }

}  // namespace VellumEngine
