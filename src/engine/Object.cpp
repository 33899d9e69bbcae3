/*
 * Numbers engine objects from one atomic counter starting at 1, so constructors on several threads
 * get distinct ids, and forwards destruction, scene survival and cloning to the Engine instance.
 */
#include "engine/Object.h"

#include <atomic>

#include "engine/Engine.h"

namespace VellumEngine {
namespace {
std::atomic<int> nextInstanceId{1};
}

Object::Object() : id_(nextInstanceId++) {}
Object::Object(std::string name) : name_(std::move(name)), id_(nextInstanceId++) {}
Object::~Object() = default;

void Object::Destroy(Object* object, float delaySeconds) { Engine::Instance().Destroy(object, delaySeconds); }
void Object::DontDestroyOnLoad(Object* object) { Engine::Instance().DontDestroyOnLoad(object); }
GameObject* Object::Instantiate(Object* original) { return Engine::Instance().Instantiate(original); }

}  // namespace VellumEngine
