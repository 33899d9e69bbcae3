#pragma once
#include <cstdint>
#include <memory>

#include "engine/Behaviour.h"

namespace Game::Scene {

// A tag on a scene object: a type code and an identifier that scripts choose. Native
// code never reads it.
class SceneData : public VellumEngine::Behaviour {
public:
    std::uint8_t objType = 0;
    double objId = 0;

    std::shared_ptr<VellumEngine::Component> Clone() const override {
        auto copy = std::make_shared<SceneData>();
        copy->objType = objType;
        copy->objId = objId;
        return copy;
    }
};

}  // namespace Game::Scene
