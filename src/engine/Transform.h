#pragma once
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Quaternion.h"

namespace VellumEngine {

// Position, rotation and scale of a scene object, and its place in the hierarchy.
class Transform : public Component {
public:
    Transform() = default;
    Transform(const Transform&) = delete;  // its place in the hierarchy is not copied
    Transform* parent() const { return parent_; }
    // worldPositionStays keeps the world position and rotation while re-parenting.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* root();
    int childCount() const { return int(children_.size()); }
    Transform* GetChild(int index) const;
    // The descendant at a slash-separated relative path ("a/b/c"), or null.
    Transform* Find(std::string_view path) const;
    int GetSiblingIndex() const;

    Vector3 localPosition() const { return localPosition_; }
    // Virtual: a rect transform keeps its anchored position in step.
    virtual void setLocalPosition(const Vector3& p) { localPosition_ = p; }
    Vector3 position() const;
    void setPosition(const Vector3& p);

    Quaternion localRotation() const { return localRotation_; }
    void setLocalRotation(const Quaternion& q) { localRotation_ = q; }
    Quaternion rotation() const;
    void setRotation(const Quaternion& q);

    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void setLocalEulerAngles(const Vector3& e) { localRotation_ = Quaternion::Euler(e); }
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void setEulerAngles(const Vector3& e) { setRotation(Quaternion::Euler(e)); }

    Vector3 localScale() const { return localScale_; }
    void setLocalScale(const Vector3& s) { localScale_ = s; }
    Vector3 lossyScale() const;

    Vector3 TransformPoint(const Vector3& local) const;
    Vector3 InverseTransformPoint(const Vector3& world) const;

    ~Transform() override;

    // Instantiate: lets a derived transform carry its own settings into the copy's object.
    virtual void CopyInto(GameObject& /*copy*/) const {}

protected:
    // After SetParent has attached this transform to its new parent.
    virtual void OnParentChanged() {}

private:
    friend class GameObject;
    friend class Engine;
    void Detach();

    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vector3 localPosition_;
    Quaternion localRotation_;
    Vector3 localScale_{1, 1, 1};
};

}  // namespace VellumEngine
