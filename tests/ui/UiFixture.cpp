/*
 * Builds the world that the UI tests run in and gives them short helpers for input, time and
 * scripts. SetUp starts the script VM and loads a small Lua recorder, then creates the canvas and
 * the event system. Tests put recorder functions on components, inject touches, run frames and
 * read back what was called. The Lua globals calls, __value and __calls carry data between the two
 * sides, so scripts in tests should leave them alone.
 */
#include "UiFixture.h"

#include <cmath>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "script/ApiRegistry.h"

extern "C" {
#include <luajit-2.1/lua.h>
}

namespace QuillTest {

using namespace VellumEngine;

namespace {
// describe turns numbers into short text, so 150.0 is written as 150, and an event into its
// position. select("#", ...) counts nil arguments too, so a trailing nil is recorded and not lost.
constexpr const char* kRecorder = R"lua(
calls = {}
local function describe(v)
    if type(v) == "number" then return string.format("%g", v) end
    if type(v) == "userdata" and tostring(v):find("PointerEventData") then
        return string.format("event(%g,%g)", v.position.x, v.position.y)
    end
    return tostring(v)
end
function rec(name)
    return function(...)
        local parts = {}
        for i = 1, select("#", ...) do parts[i] = describe((select(i, ...))) end
        calls[#calls + 1] = name .. "(" .. table.concat(parts, ",") .. ")"
    end
end
)lua";
}  // namespace

void UiFixture::SetUp() {
    EngineFixture::SetUp();
    Screen::SetResolution(1280, 720);
    vm = std::make_unique<QuillLua::LuaVM>();
    // Classes are registered before Start, and the recorder is loaded after it.
    Quillbase::ApiRegistry::Register(*vm);
    vm->Start();
    vm->DoString(kRecorder);
    canvas = GameObject::Create("Canvas");
    canvas->AddComponent<UI::Canvas>();
    canvas->AddComponent<UI::GraphicRaycaster>();
    eventSystem = GameObject::Create("EventSystem");
    eventSystem->AddComponent<UI::EventSystem>();
    UI::Canvas::UpdateAll(false);
}

void UiFixture::TearDown() {
    // Goes before the VM: components hold Lua functions and values, which need a living VM when
    // they are released.
    Engine::Instance().Reset();
    vm.reset();
    EngineFixture::TearDown();
}

GameObject* UiFixture::Element(const std::string& name, float x, float y, float w, float h, GameObject* parent) {
    GameObject* go = GameObject::Create(name);
    RectTransform* rt = RectTransform::Of(*go);
    rt->SetParent((parent ? parent : canvas)->transform(), false);
    // Both anchors and the pivot are at the lower-left corner, so sizeDelta is the plain size and
    // anchoredPosition the plain offset.
    rt->setAnchorMin({0, 0});
    rt->setAnchorMax({0, 0});
    rt->setPivot({0, 0});
    rt->setSizeDelta({w, h});
    rt->setAnchoredPosition({x, y});
    return go;
}

void UiFixture::Tap(float x, float y) {
    Input::InjectTouchDown(x, y);
    Input::InjectTouchUp(x, y);
    Frames(1);
}

// Rounds up to whole frames: 0.5 s gives 15. The small subtraction keeps a rounding error just
// above a whole number from adding a frame.
void UiFixture::Seconds(double seconds) { Frames(int(std::ceil(seconds * 30 - 1e-9))); }

QuillLua::LuaFunction UiFixture::Function(const std::string& expression) {
    vm->DoString("__value = " + expression);
    lua_State* L = vm->L();
    lua_getglobal(L, "__value");
    // Wrapped while the value is still on the stack; the pop then leaves the stack as it was.
    QuillLua::LuaFunction f(L, -1);
    lua_pop(L, 1);
    return f;
}

QuillLua::LuaFunction UiFixture::Rec(const std::string& name) { return Function("rec(\"" + name + "\")"); }

QuillLua::LuaValue UiFixture::Value(const std::string& expression) {
    vm->DoString("__value = " + expression);
    lua_State* L = vm->L();
    lua_getglobal(L, "__value");
    QuillLua::LuaValue v(L, -1);
    lua_pop(L, 1);
    return v;
}

std::string UiFixture::Calls() {
    vm->DoString("__calls = table.concat(calls, \" \"); calls = {}");
    lua_State* L = vm->L();
    lua_getglobal(L, "__calls");
    // Copied before the pop, because Lua may free the string once nothing refers to it. With no
    // calls recorded the result is an empty string.
    std::string s = lua_tostring(L, -1);
    lua_pop(L, 1);
    return s;
}

}  // namespace QuillTest
