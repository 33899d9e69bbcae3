#pragma once
#include "engine/Behaviour.h"
#include "engine/Math.h"

namespace Quillbase {

// Shuttles its object along a straight track of the world x axis (direction 0) or z axis
// (any other direction). The track is fixed when the behaviour starts: it reaches
// distance × bornPercent behind the start position and the rest ahead of it; later
// changes of direction, bornPercent and distance leave it as it is.
class RollControl : public VellumEngine::Behaviour {
public:
    float speed = 3;  // world units per second, read every frame
    int direction = 0;
    float bornPercent = 0;
    float distance = 10;

    void Start() override;
    void Update() override;
    std::shared_ptr<VellumEngine::Component> Clone() const override;

    VellumEngine::Vector3 trackStart() const { return startP; }
    VellumEngine::Vector3 trackEnd() const { return endP; }
    VellumEngine::Vector3 currentDirection() const { return speedDir; }

private:
    VellumEngine::Vector3 speedDir{0, 0, 1};
    VellumEngine::Vector3 startP;
    VellumEngine::Vector3 endP;  // only x and z are used
    bool alongX_ = true;         // the track's axis, fixed with the track at start
};

}  // namespace Quillbase
