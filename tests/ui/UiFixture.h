#pragma once
#include <memory>
#include <string>

#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "lua/LuaFunction.h"
#include "lua/LuaVM.h"
#include "lua/LuaValue.h"
#include "support/EngineFixture.h"

namespace QuillTest {

// A fresh world with a 1280 x 720 screen, one overlay canvas ("Canvas", scale 1, so that
// canvas units are screen pixels) with its raycaster, an event system, and a script VM
// with every script-visible class registered. Scripts record callback calls through rec.
class UiFixture : public EngineFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // An element below parent (the canvas when null) whose lower-left corner sits at (x, y)
    // of its parent's lower-left corner.
    VellumEngine::GameObject* Element(const std::string& name, float x, float y, float w, float h,
                                      VellumEngine::GameObject* parent = nullptr);
    // A press and release at one point, handled by the next frame.
    void Tap(float x, float y);
    // Runs frames for about the given seconds of game time (1/30 s a frame).
    void Seconds(double seconds);

    // A script function that records its calls as "name(arg, ...)".
    QuillLua::LuaFunction Rec(const std::string& name);
    // A script function from a Lua expression.
    QuillLua::LuaFunction Function(const std::string& expression);
    // A script value from a Lua expression.
    QuillLua::LuaValue Value(const std::string& expression);
    // The recorded calls, space separated, and forgets them.
    std::string Calls();

    std::unique_ptr<QuillLua::LuaVM> vm;
    VellumEngine::GameObject* canvas = nullptr;
    VellumEngine::GameObject* eventSystem = nullptr;
};

}  // namespace QuillTest
