/*
 * Maintains the parent and child links of the transform tree and converts between local and world
 * space. Only local values are stored; world values are computed by walking the parents on each
 * call, so moving a parent needs no update of its children. SetParent relies on Detach to keep
 * both directions of a link in step.
 */
#include "engine/Transform.h"

#include <algorithm>

#include "engine/GameObject.h"

namespace VellumEngine {

Transform::~Transform() = default;

void Transform::Detach() {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
    GameObject::HierarchyChanged();
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_ || parent == this) return;
    for (Transform* p = parent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle
    // The world pose must be read before Detach, while the old parent still defines it. Position
    // and rotation are restored under the new parent; the local scale is kept as it is, so the
    // world scale may change.
    Vector3 worldPos = position();
    Quaternion worldRot = rotation();
    Detach();
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    GameObject::HierarchyChanged();
    if (worldPositionStays) {
        setPosition(worldPos);
        setRotation(worldRot);
    }
    OnParentChanged();
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= int(children_.size())) return nullptr;
    return children_[size_t(index)];
}

// Follows one name per level: "a/b" first looks for "a", then for "b" below it. The first living
// child that matches is taken, with no return to a later sibling of the same name.
Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (current) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : current->children_) {
            if (c->gameObject() && !c->gameObject()->IsDestroyed() && c->name() == part) {
                next = c;
                break;
            }
        }
        current = next;
        if (slash == std::string_view::npos) break;
        path = path.substr(slash + 1);
    }
    return const_cast<Transform*>(current);
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto& s = parent_->children_;
    return int(std::find(s.begin(), s.end(), this) - s.begin());
}

Quaternion Transform::rotation() const { return parent_ ? parent_->rotation() * localRotation_ : localRotation_; }

void Transform::setRotation(const Quaternion& q) {
    // Solves world = parent * local for the local rotation.
    localRotation_ = parent_ ? parent_->rotation().Inverse() * q : q;
}

Vector3 Transform::lossyScale() const {
    Vector3 s = localScale_;
    for (Transform* p = parent_; p; p = p->parent_) s = {s.x * p->localScale_.x, s.y * p->localScale_.y, s.z * p->localScale_.z};
    return s;
}

// Scale, rotation, then translation, repeated up to the root. Unrotated, with scale 2 and position
// 5, a local x of 1 becomes 7.
Vector3 Transform::TransformPoint(const Vector3& local) const {
    Vector3 scaled{local.x * localScale_.x, local.y * localScale_.y, local.z * localScale_.z};
    Vector3 inParent = localRotation_ * scaled + localPosition_;
    return parent_ ? parent_->TransformPoint(inParent) : inParent;
}

// Undoes TransformPoint from the root down: x 7 becomes (7 - 5) / 2 = 1. An axis with scale 0
// cannot be inverted and gives 0.
Vector3 Transform::InverseTransformPoint(const Vector3& world) const {
    Vector3 inParent = parent_ ? parent_->InverseTransformPoint(world) : world;
    Vector3 unrotated = localRotation_.Inverse() * (inParent - localPosition_);
    auto safe = [](float v, float s) { return s != 0 ? v / s : 0.0f; };
    return {safe(unrotated.x, localScale_.x), safe(unrotated.y, localScale_.y), safe(unrotated.z, localScale_.z)};
}

Vector3 Transform::position() const { return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_; }

// Goes through the virtual setter so that derived transforms see the change.
void Transform::setPosition(const Vector3& p) { setLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p); }

}  // namespace VellumEngine
