// Script face of DragTrigger, in the global module; the scripts see TouchTrigger as its base.
#include "ui/DragTrigger.h"

#include "lua/LuaBinder.h"
#include "script/Bindings.h"

namespace Quillbase {

// Binds the drag class with its own setLuaCallback, which takes three more functions than the
// base's. The event handlers are bound too, so a script can call them with an event and run the
// same relay as a real drag.
void RegisterDragTrigger(QuillLua::LuaBinder& b) {
    using QuillLua::LuaFunction;
    using QuillLua::LuaValue;
    using T = DragTrigger;
    b.Class<T, TouchTrigger>("DragTrigger")
        .Method("setLuaCallback", QuillLua::Defaults(5),
                [](T& t, LuaFunction click, LuaValue args, LuaFunction down, LuaFunction up, LuaFunction begin,
                   LuaFunction drag, LuaFunction end) {
                    // Scripts may leave out the last five arguments. The parameters are the
                    // lambda's own copies, so they are moved on.
                    t.setLuaCallback(std::move(click), std::move(args), std::move(down), std::move(up), std::move(begin),
                                     std::move(drag), std::move(end));
                })
        .Method("OnBeginDrag", [](T& t, T::PointerEventPtr e) { t.OnBeginDrag(e); })
        .Method("OnDrag", [](T& t, T::PointerEventPtr e) { t.OnDrag(e); })
        .Method("OnEndDrag", [](T& t, T::PointerEventPtr e) { t.OnEndDrag(e); })
        .Method("OnDestory", [](T& t) { t.OnDestory(); })
        .Addable()
        .End();
}

}  // namespace Quillbase
