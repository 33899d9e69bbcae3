/*
 * Holds an object's components and keeps its transform among them. Creation and lookup by name go
 * to the engine, and behaviours attached here are registered there too. The active state is
 * computed by walking up the parents and is kept until the shared hierarchy version moves on.
 */
#include "engine/GameObject.h"

#include <algorithm>

#include "engine/Behaviour.h"
#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/Transform.h"

namespace VellumEngine {

// The transform takes the first slot of components_; ReplaceTransform relies on finding it there.
GameObject::GameObject(std::string name) : Object(std::move(name)) {
    auto t = std::make_shared<Transform>();
    t->gameObject_ = this;
    transform_ = t.get();
    components_.push_back(std::move(t));
}

GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name) { return Engine::Instance().CreateGameObject(std::move(name)); }
GameObject* GameObject::Find(std::string_view name) { return Engine::Instance().Find(name); }

bool GameObject::activeInHierarchy() const {
    // An equal version means no flag, parent or destruction changed since the last walk, so the
    // stored answer still holds.
    if (cachedAtVersion_ == hierarchyVersion_) return cachedActiveInHierarchy_;
    bool active = true;
    for (const Transform* t = transform_; t && active; t = t->parent()) {
        const GameObject* go = t->gameObject();
        active = go->active_ && !go->IsDestroyed();
    }
    cachedActiveInHierarchy_ = active;
    cachedAtVersion_ = hierarchyVersion_;
    return active;
}

Component* GameObject::AddComponent(std::shared_ptr<Component> component) {
    if (!component || IsDestroyed()) return nullptr;
    component->gameObject_ = this;
    Component* raw = component.get();
    components_.push_back(std::move(component));
    // The owner is set and the component listed before this hook and Awake run, so both can
    // already reach the object and its other components.
    raw->OnAttached();
    if (auto* b = dynamic_cast<Behaviour*>(raw)) {
        Engine::Instance().RegisterBehaviour(b);
        try {
            b->Awake();
        } catch (const std::exception& e) {
            // A throwing Awake is logged and goes no further: the behaviour stays attached and
            // registered, and the caller still gets its pointer.
            Console::Write(LogType::Exception, e.what(), "Awake of a behaviour on " + name());
        }
    }
    return raw;
}

// Returns the first match in the order of attachment, passing over destroyed components that are
// still listed.
Component* GameObject::GetComponent(const std::function<bool(const Component*)>& match) const {
    for (const auto& c : components_)
        if (!c->IsDestroyed() && match(c.get())) return c.get();
    return nullptr;
}

void GameObject::RemoveComponent(Component* component) {
    components_.erase(std::remove_if(components_.begin(), components_.end(),
                                     [component](const std::shared_ptr<Component>& c) { return c.get() == component; }),
                      components_.end());
}

void GameObject::ReplaceTransform(std::shared_ptr<Transform> replacement) {
    Transform* old = transform_;
    Transform* t = replacement.get();
    t->gameObject_ = this;
    t->localPosition_ = old->localPosition_;
    t->localRotation_ = old->localRotation_;
    t->localScale_ = old->localScale_;
    t->parent_ = old->parent_;
    t->children_ = std::move(old->children_);
    // Replaced in place, so the object keeps its position among its siblings.
    if (t->parent_) std::replace(t->parent_->children_.begin(), t->parent_->children_.end(), old, t);
    for (Transform* c : t->children_) c->parent_ = t;
    // The old transform is cut off from the tree, as its parent and children now belong to the
    // replacement.
    old->parent_ = nullptr;
    old->children_.clear();
    // Kept alive with the object: a caller may still hold a pointer to it in this frame.
    replacedTransform_ = components_.front();
    components_.front() = std::move(replacement);
    transform_ = t;
}

void GameObject::SendMessage(const std::string& method, const std::string& argument) {
    // Copy: a receiver may add components.
    auto targets = components_;
    // The copy shares ownership, so a component removed by an earlier receiver stays valid here,
    // and the check at delivery skips it if it was destroyed. Components added meanwhile miss this
    // message.
    for (const auto& c : targets)
        if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->IsDestroyed()) b->OnMessage(method, argument);
}

}  // namespace VellumEngine
