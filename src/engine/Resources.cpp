/*
 * Maps paths to shared prefabs; Build runs a prefab's builder on a newly created scene object each
 * time.
 */
#include "engine/Resources.h"

#include <map>
#include <mutex>

#include "engine/GameObject.h"

namespace VellumEngine {
namespace {
std::map<std::string, std::shared_ptr<Prefab>>& Registry() {
    static std::map<std::string, std::shared_ptr<Prefab>> r;
    return r;
}
}  // namespace

GameObject* Prefab::Build() const {
    GameObject* root = GameObject::Create(name() + "(Clone)");
    builder_(*root);
    return root;
}

void Resources::Register(const std::string& path, Prefab::Builder builder) {
    // "ui/Panel" gives "Panel"; without a slash npos + 1 wraps to 0 and the whole path is the
    // name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    // Registering a path again replaces its prefab; holders of the old one keep it alive.
    Registry()[path] = std::make_shared<Prefab>(name, std::move(builder));
}

void Resources::Unregister(const std::string& path) { Registry().erase(path); }

std::shared_ptr<Prefab> Resources::Load(const std::string& path) {
    auto it = Registry().find(path);
    return it == Registry().end() ? nullptr : it->second;
}

}  // namespace VellumEngine
