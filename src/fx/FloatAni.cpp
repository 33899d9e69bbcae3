/*
 * Moves an object along sine waves around the position stored by Start, which must run before
 * Update.
 */
#include "fx/FloatAni.h"

#include <cmath>

#include "engine/Time.h"
#include "engine/Transform.h"

namespace Quillbase {

void FloatAni::Start() { _OriginalPos = transform()->position(); }

void FloatAni::Update() {
    float t = VellumEngine::Time::timeSinceLevelLoad();
    VellumEngine::Vector3 wave{std::sin(t * _Speed.x) * _Amplitude.x, std::sin(t * _Speed.y) * _Amplitude.y,
                               std::sin(t * _Speed.z) * _Amplitude.z};
    // Computed from the start position, not the current one, so nothing accumulates and position
    // changes made elsewhere are overwritten.
    transform()->setPosition(_OriginalPos + _Offset + wave);
}

std::shared_ptr<VellumEngine::Component> FloatAni::Clone() const {
    auto copy = std::make_shared<FloatAni>();
    copy->_Amplitude = _Amplitude;
    copy->_Speed = _Speed;
    copy->_Offset = _Offset;
    return copy;
}

}  // namespace Quillbase
