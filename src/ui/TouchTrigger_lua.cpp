// Script face of TouchTrigger, in the global module.
#include "ui/TouchTrigger.h"

#include "lua/LuaBinder.h"
#include "script/Bindings.h"

namespace Quillbase {

// The pointer handlers are bound so that a script can feed in events of its own; these pass
// through the same enable, double-click and hand-on steps as real ones. OnDestory is bound under
// exactly this spelling, which scripts have to use.
void RegisterTouchTrigger(QuillLua::LuaBinder& b) {
    using QuillLua::LuaFunction;
    using QuillLua::LuaValue;
    using T = TouchTrigger;
    b.Class<T, VellumEngine::Behaviour>("TouchTrigger")
        .Method("setLuaCallback", QuillLua::Defaults(2),
                [](T& t, LuaFunction click, LuaValue args, LuaFunction down, LuaFunction up) {
                    // Each call replaces all three callbacks and the target, so an empty down or
                    // up function clears the one set earlier.
                    t.setLuaCallback(std::move(click), std::move(args), std::move(down), std::move(up));
                })
        .Method("setLuaDoubleClick", [](T& t, LuaFunction f, LuaValue args) { t.setLuaDoubleClick(std::move(f), std::move(args)); })
        .Method("setParamStyle", &T::setParamStyle)
        .Method("setIsSwallow", &T::setIsSwallow)
        .Method("setTouchEnabled", &T::setTouchEnabled)
        .Method("OnPointerClick", [](T& t, T::PointerEventPtr e) { t.OnPointerClick(e); })
        .Method("OnPointerDown", [](T& t, T::PointerEventPtr e) { t.OnPointerDown(e); })
        .Method("OnPointerUp", [](T& t, T::PointerEventPtr e) { t.OnPointerUp(e); })
        .Method("OnDestory", [](T& t) { t.OnDestory(); })
        .Addable()
        .End();
}

}  // namespace Quillbase
