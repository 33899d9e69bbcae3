#include "ui/DragTrigger.h"

namespace Quillbase {

void DragTrigger::setLuaCallback(QuillLua::LuaFunction clickCB, QuillLua::LuaValue args, QuillLua::LuaFunction downCB,
                                 QuillLua::LuaFunction upCB, QuillLua::LuaFunction beginDragCB, QuillLua::LuaFunction dragCB,
                                 QuillLua::LuaFunction endDragCB) {
    TouchTrigger::setLuaCallback(std::move(clickCB), std::move(args), std::move(downCB), std::move(upCB));
    // Assigned even when empty, so a drag callback left out of this call replaces the one set
    // earlier.
    _beginDragCB = std::move(beginDragCB);
    _dragCB = std::move(dragCB);
    _endDragCB = std::move(endDragCB);
}

void DragTrigger::OnDestory() {
    TouchTrigger::OnDestory();
    _beginDragCB.Release();
    _dragCB.Release();
    _endDragCB.Release();
}

std::shared_ptr<VellumEngine::Component> DragTrigger::Clone() const {
    auto copy = std::make_shared<DragTrigger>();
    CopySettingsTo(*copy);
    return copy;
}

}  // namespace Quillbase
