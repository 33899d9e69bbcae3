#include "fx/Rotate.h"

#include "engine/Quaternion.h"
#include "engine/Time.h"
#include "engine/Transform.h"

namespace Quillbase {

void Rotate::Update() {
    VellumEngine::Transform* t = transform();
    // About the object's own axes: the turn comes after its current rotation.
    t->setLocalRotation(t->localRotation() * VellumEngine::Quaternion::Euler(_RotateSpeed * VellumEngine::Time::deltaTime()));
}

std::shared_ptr<VellumEngine::Component> Rotate::Clone() const {
    auto copy = std::make_shared<Rotate>();
    copy->_RotateSpeed = _RotateSpeed;
    return copy;
}

}  // namespace Quillbase
