#pragma once
#include <memory>

#include "engine/Object.h"

namespace VellumEngine {

class GameObject;
class Transform;

// Something attached to a scene object. Its name is its object's name.
class Component : public Object {
public:
    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;

    const std::string& name() const override;
    void setName(std::string name) override;

    // Copy for Instantiate of a scene object; components that return null are not copied.
    virtual std::shared_ptr<Component> Clone() const { return nullptr; }
    // Runs inside AddComponent once the component has its object (before a behaviour's Awake).
    virtual void OnAttached() {}

protected:
    Component() = default;

private:
    friend class GameObject;
    GameObject* gameObject_ = nullptr;
};

}  // namespace VellumEngine
