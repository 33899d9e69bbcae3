#include "fx/RollControl.h"

#include "engine/Time.h"
#include "engine/Transform.h"

namespace Quillbase {

void RollControl::Start() {
    VellumEngine::Vector3 p = transform()->position();
    float d = distance, b = bornPercent;
    alongX_ = direction == 0;
    if (alongX_) {
        startP = {p.x - d * b, p.y, p.z};
        endP = {p.x + d * (1 - b), 0, p.z};
        speedDir = {1, 0, 0};
    } else {
        startP = {p.x, p.y, p.z - d * b};
        endP = {p.x, 0, p.z + d * (1 - b)};
        speedDir = {0, 0, 1};
    }
}

void RollControl::Update() {
    VellumEngine::Transform* t = transform();
    VellumEngine::Vector3 p = t->position();
    const bool alongX = alongX_;
    float q = alongX ? p.x : p.z;
    float start = alongX ? startP.x : startP.z;
    float end = alongX ? endP.x : endP.z;
    // The turn is decided on the position before the move, so an end may be overshot by one frame.
    if (q <= start) (alongX ? speedDir.x : speedDir.z) = 1;
    else if (q >= end) (alongX ? speedDir.x : speedDir.z) = -1;
    t->setPosition(p + speedDir * (VellumEngine::Time::deltaTime() * speed));
}

std::shared_ptr<VellumEngine::Component> RollControl::Clone() const {
    // The track ends are not copied: the clone sets its own in Start, from where it then stands.
    auto copy = std::make_shared<RollControl>();
    copy->speed = speed;
    copy->direction = direction;
    copy->bornPercent = bornPercent;
    copy->distance = distance;
    return copy;
}

}  // namespace Quillbase
