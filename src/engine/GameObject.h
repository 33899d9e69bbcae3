#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Object.h"

namespace VellumEngine {

class Component;
class Transform;

// A scene object: a name, an active flag, a transform and components.
class GameObject : public Object {
public:
    // Creates a scene object in the current scene.
    static GameObject* Create(std::string name = "New Game Object");
    // The active object with this name; a name with "/" is a path from a root object.
    static GameObject* Find(std::string_view name);

    Transform* transform() const { return transform_; }

    bool activeSelf() const { return active_; }
    // Active and every parent active, none destroyed. Cached: the cache holds until any
    // object's active flag, parent or destruction changes (HierarchyChanged).
    bool activeInHierarchy() const;
    void SetActive(bool active) {
        if (active != active_) HierarchyChanged();
        active_ = active;
    }
    // Every place that changes an active flag, a parent or a destruction calls this.
    static void HierarchyChanged() { ++hierarchyVersion_; }
    // Changes with every HierarchyChanged: a system that caches what depends on the
    // hierarchy compares it with the version it saw.
    static std::uint64_t hierarchyVersion() { return hierarchyVersion_; }

    std::string tag = "Untagged";
    int layer = 0;

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        return static_cast<T*>(AddComponent(std::make_shared<T>(std::forward<Args>(args)...)));
    }
    // Attaches the component; a behaviour's creation event runs before this returns.
    Component* AddComponent(std::shared_ptr<Component> component);

    Component* GetComponent(const std::function<bool(const Component*)>& match) const;
    template <class T>
    T* GetComponent() const {
        return static_cast<T*>(GetComponent([](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; }));
    }
    template <class T>
    T* GetComponentInChildren() const;

    const std::vector<std::shared_ptr<Component>>& components() const { return components_; }
    void RemoveComponent(Component* component);

    // Delivers a message to every behaviour of this object.
    void SendMessage(const std::string& method, const std::string& argument);

    // Puts a transform of a derived kind in place of the current one, keeping its place in
    // the hierarchy, its position, rotation and scale (UI elements get a rect transform).
    void ReplaceTransform(std::shared_ptr<Transform> replacement);

    explicit GameObject(std::string name);  // use Create(); public for make_shared
    ~GameObject() override;

private:
    friend class Engine;
    friend class Transform;
    std::vector<std::shared_ptr<Component>> components_;
    Transform* transform_ = nullptr;
    std::shared_ptr<Component> replacedTransform_;
    bool active_ = true;
    mutable bool cachedActiveInHierarchy_ = true;
    mutable std::uint64_t cachedAtVersion_ = 0;  // 0: never computed
    static inline std::uint64_t hierarchyVersion_ = 1;
    bool dontDestroyOnLoad_ = false;
};

}  // namespace VellumEngine

#include "engine/Transform.h"

template <class T>
T* VellumEngine::GameObject::GetComponentInChildren() const {
    if (!activeInHierarchy()) return nullptr;
    if (T* own = GetComponent<T>()) return own;
    for (int i = 0; i < transform_->childCount(); ++i)
        if (T* c = transform_->GetChild(i)->gameObject()->GetComponentInChildren<T>()) return c;
    return nullptr;
}
