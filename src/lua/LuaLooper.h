#pragma once
#include "engine/Behaviour.h"
#include "lua/LuaFunction.h"

namespace QuillLua {

class LuaVM;

// The frame pump: raises the scripts' own frame, late-step and fixed-step events (the base
// script's global Update, LateUpdate and FixedUpdate) at those moments of the frame.
class LuaLooper : public VellumEngine::Behaviour {
public:
    void SetVM(LuaVM* vm);
    // Stops the events: the base script's handlers are cleared and released.
    void Destroy();

    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    void OnDestroy() override { Destroy(); }

private:
    LuaFunction update_, lateUpdate_, fixedUpdate_;
};

}  // namespace QuillLua
