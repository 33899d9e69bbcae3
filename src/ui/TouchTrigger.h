#pragma once
#include <string>

#include "engine/Behaviour.h"
#include "engine/ui/EventHandlers.h"
#include "lua/LuaFunction.h"
#include "lua/LuaValue.h"

namespace Quillbase {

// Relays an element's pointer down, up and click to script callbacks. With a double-click
// callback set, a second click within 0.25 s of the first is a double click and a lone
// click is reported 0.25 s late (game time: a second click at 0.25 s or later is a new
// click, even when it is handled before the delayed call of that frame). When not
// swallowing, every relayed click is also handed to the first element under the pointer
// that this click has not reached yet.
class TouchTrigger : public VellumEngine::Behaviour,
                     public VellumEngine::UI::PointerUpHandler,
                     public VellumEngine::UI::PointerDownHandler,
                     public VellumEngine::UI::PointerClickHandler {
public:
    using PointerEventPtr = VellumEngine::UI::PointerEventPtr;
    static constexpr float kDoubleClickDelay = 0.25f;

    bool _isHasClick = false;
    PointerEventPtr _lastEventData;
    QuillLua::LuaFunction _doubleClick, _clickCB, _downCB, _upCB;
    bool _touchEnabled = true;
    QuillLua::LuaValue _target;
    int _paramStyle = 0;
    bool _isSwallow = true;

    void setLuaCallback(QuillLua::LuaFunction clickCB, QuillLua::LuaValue args, QuillLua::LuaFunction downCB = {},
                        QuillLua::LuaFunction upCB = {});
    void setLuaDoubleClick(QuillLua::LuaFunction doubleClick, QuillLua::LuaValue args);
    void setParamStyle(int style) { _paramStyle = style; }
    void setIsSwallow(bool swallow) { _isSwallow = swallow; }
    void setTouchEnabled(bool enabled) { _touchEnabled = enabled; }

    // A copy keeps the settings; its callback slots and target start empty.
    std::shared_ptr<VellumEngine::Component> Clone() const override;

    void OnPointerUp(const PointerEventPtr& e) override;
    void OnPointerDown(const PointerEventPtr& e) override;
    void OnPointerClick(const PointerEventPtr& e) override;
    // Releases every callback, the target and a waiting click (the delayed call too).
    virtual void OnDestory();

    // The delayed call of a waiting click: reports it as a single click.
    void clickHandler();

protected:
    // Calls a callback with the arguments that _paramStyle chooses.
    void CallWithStyle(const QuillLua::LuaFunction& callback, const PointerEventPtr& e, const char* what) const;
    // A pointer event other than click: its callback when enabled, never handed on.
    void Relay(const QuillLua::LuaFunction& callback, const PointerEventPtr& e, const char* what) const;
    void CopySettingsTo(TouchTrigger& other) const;

private:
    void SingleClick(const PointerEventPtr& e);
    void DoubleClick(const PointerEventPtr& e);
    void HandOn(const PointerEventPtr& e) const;

    double _clickDue = 0;  // game time at which the waiting click is reported alone
};

}  // namespace Quillbase
