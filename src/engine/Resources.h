#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/Object.h"

namespace VellumEngine {

class GameObject;

// A template of a scene object hierarchy; Instantiate builds a fresh copy.
class Prefab : public Object {
public:
    using Builder = std::function<void(GameObject& root)>;
    Prefab(std::string name, Builder builder) : Object(std::move(name)), builder_(std::move(builder)) {}
    // Builds a new root object named after the template with " (Clone)" style suffix.
    GameObject* Build() const;

private:
    Builder builder_;
};

// Resources registered by path, loaded by path.
class Resources {
public:
    // The builder fills a new root object (already named after the last path component).
    static void Register(const std::string& path, Prefab::Builder builder);
    static void Unregister(const std::string& path);
    // The registered template, or null.
    static std::shared_ptr<Prefab> Load(const std::string& path);
};

}  // namespace VellumEngine
