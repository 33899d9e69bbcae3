#pragma once
#include "ui/TouchTrigger.h"

namespace Quillbase {

// A TouchTrigger that also relays begin drag, drag (once per pointer move while dragging)
// and end drag.
class DragTrigger : public TouchTrigger,
                    public VellumEngine::UI::BeginDragHandler,
                    public VellumEngine::UI::DragHandler,
                    public VellumEngine::UI::EndDragHandler {
public:
    QuillLua::LuaFunction _beginDragCB, _dragCB, _endDragCB;

    // Sets the whole group in one call. The defaults are empty functions, so a call with only
    // clickCB and args also clears the drag callbacks.
    void setLuaCallback(QuillLua::LuaFunction clickCB, QuillLua::LuaValue args, QuillLua::LuaFunction downCB = {},
                        QuillLua::LuaFunction upCB = {}, QuillLua::LuaFunction beginDragCB = {},
                        QuillLua::LuaFunction dragCB = {}, QuillLua::LuaFunction endDragCB = {});

    void OnBeginDrag(const PointerEventPtr& e) override { Relay(_beginDragCB, e, "DragTrigger begin-drag callback"); }
    void OnDrag(const PointerEventPtr& e) override { Relay(_dragCB, e, "DragTrigger drag callback"); }
    void OnEndDrag(const PointerEventPtr& e) override { Relay(_endDragCB, e, "DragTrigger end-drag callback"); }
    void OnDestory() override;

    std::shared_ptr<VellumEngine::Component> Clone() const override;
};

}  // namespace Quillbase
