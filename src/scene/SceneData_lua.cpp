// Script face of the scene tag: Game.Scene.SceneData.
#include "lua/LuaBinder.h"
#include "scene/SceneData.h"

namespace Game::Scene {

void RegisterSceneData(QuillLua::LuaBinder& b) {
    b.Class<SceneData, VellumEngine::Behaviour>("SceneData")
        .Field("objType", &SceneData::objType)
        .Field("objId", &SceneData::objId)
        .Addable()
        .End();
}

}  // namespace Game::Scene
