#pragma once
#include <memory>

#include "engine/Object.h"

namespace VellumEngine {

class CloneMap;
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
    // A copyable component returns std::make_shared<Its>(*this): its copy constructor copies
    // every field, so a new field needs no line here.
    virtual std::shared_ptr<Component> Clone() const { return nullptr; }
    // Once Instantiate has copied the whole hierarchy: points the copy at the copies of the
    // objects this component refers to inside it.
    virtual void CloneReferences(Component& /*copy*/, const CloneMap& /*map*/) const {}
    // Runs inside AddComponent once the component has its object (before a behaviour's Awake).
    virtual void OnAttached() {}
    // Whether it is a Behaviour: asked for every contact of a physics step, where a
    // dynamic_cast per component would cost more than the question.
    virtual bool isBehaviour() const { return false; }

protected:
    Component() = default;
    // The copy is a new object (its own instance id) and belongs to no scene object until
    // it is added to one. (A component's name is its object's.)
    Component(const Component&) : Object() {}

private:
    friend class GameObject;
    GameObject* gameObject_ = nullptr;
};

}  // namespace VellumEngine
