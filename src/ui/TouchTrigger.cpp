#include "ui/TouchTrigger.h"

#include <algorithm>
#include <vector>

#include "engine/Time.h"
#include "engine/ui/EventSystem.h"
#include "lua/ScriptCallback.h"

namespace Quillbase {

using VellumEngine::UI::EventSystem;
using VellumEngine::UI::PointerClickHandler;
using VellumEngine::UI::RaycastResult;

void TouchTrigger::setLuaCallback(QuillLua::LuaFunction clickCB, QuillLua::LuaValue args, QuillLua::LuaFunction downCB,
                                  QuillLua::LuaFunction upCB) {
    _clickCB = std::move(clickCB);
    _downCB = std::move(downCB);
    _upCB = std::move(upCB);
    _target = std::move(args);
}

// Writes the same _target as setLuaCallback, so the later of the two calls decides the first
// argument of all four callbacks.
void TouchTrigger::setLuaDoubleClick(QuillLua::LuaFunction doubleClick, QuillLua::LuaValue args) {
    _doubleClick = std::move(doubleClick);
    _target = std::move(args);
}

void TouchTrigger::CallWithStyle(const QuillLua::LuaFunction& callback, const PointerEventPtr& e, const char* what) const {
    if (_paramStyle == 0) {
        QuillLua::CallReporting(callback, what, 1, _target);
    } else if (_paramStyle == 1) {
        // A null event is reported as position 0, 0.
        float x = e ? e->position.x : 0, y = e ? e->position.y : 0;
        QuillLua::CallReporting(callback, what, 1, _target, x, y);
    } else {
        QuillLua::CallReporting(callback, what, 1, _target, e);
    }
}

void TouchTrigger::Relay(const QuillLua::LuaFunction& callback, const PointerEventPtr& e, const char* what) const {
    if (!_touchEnabled || !callback) return;
    CallWithStyle(callback, e, what);
}

void TouchTrigger::OnPointerUp(const PointerEventPtr& e) { Relay(_upCB, e, "TouchTrigger up callback"); }
void TouchTrigger::OnPointerDown(const PointerEventPtr& e) { Relay(_downCB, e, "TouchTrigger down callback"); }

void TouchTrigger::OnPointerClick(const PointerEventPtr& e) {
    if (!_touchEnabled) return;
    // Pointer events are handled before the frame's delayed calls: a waiting click whose
    // time is up is reported first, and this click is a new one.
    if (_isHasClick && double(VellumEngine::Time::time()) >= _clickDue) {
        CancelInvoke("clickHandler");
        clickHandler();
        if (!_touchEnabled) return;  // its callback may have turned touch off
    }
    if (!_doubleClick) {
        SingleClick(e);
        return;
    }
    _lastEventData = e;
    if (_isHasClick) {
        CancelInvoke("clickHandler");
        _isHasClick = false;
        DoubleClick(e);
    } else {
        _isHasClick = true;
        _clickDue = double(VellumEngine::Time::time() + kDoubleClickDelay);
        Invoke("clickHandler", kDoubleClickDelay, [this] { clickHandler(); });
    }
}

void TouchTrigger::clickHandler() {
    // The local copy keeps the event alive during the callback, which may itself reach OnDestory
    // and so clear _lastEventData.
    PointerEventPtr e = _lastEventData;
    _isHasClick = false;
    SingleClick(e);
    _lastEventData.reset();
}

void TouchTrigger::SingleClick(const PointerEventPtr& e) {
    // Checked again because touches may have been disabled while the click was waiting.
    if (_touchEnabled && _clickCB) CallWithStyle(_clickCB, e, "TouchTrigger click callback");
    if (!_isSwallow) HandOn(e);
}

void TouchTrigger::DoubleClick(const PointerEventPtr& e) {
    if (_touchEnabled && _doubleClick) CallWithStyle(_doubleClick, e, "TouchTrigger double-click callback");
    if (!_isSwallow) HandOn(e);
}

void TouchTrigger::HandOn(const PointerEventPtr& e) const {
    EventSystem* system = EventSystem::current();
    if (!system || !e) return;
    // The click has reached the object hit and this relay; stacked relays that do not
    // swallow hand it on to each other, so each object takes it once at most (also across
    // the delayed calls of waiting clicks, which keep the event).
    auto& reached = e->clickReached;
    auto remember = [&](VellumEngine::GameObject* go) {
        if (go && std::find(reached.begin(), reached.end(), go) == reached.end()) reached.emplace_back(go);
    };
    remember(e->pointerCurrentRaycast.gameObject.get());
    remember(gameObject());
    std::vector<RaycastResult> results;
    system->RaycastAll(*e, results);
    for (const RaycastResult& r : results) {
        VellumEngine::GameObject* other = r.gameObject.get();
        if (!other || std::find(reached.begin(), reached.end(), other) != reached.end()) continue;
        reached.emplace_back(other);
        EventSystem::Execute<PointerClickHandler>(other, [&](PointerClickHandler& h) { h.OnPointerClick(e); });
        return;
    }
}

void TouchTrigger::CopySettingsTo(TouchTrigger& other) const {
    other._touchEnabled = _touchEnabled;
    other._paramStyle = _paramStyle;
    other._isSwallow = _isSwallow;
}

std::shared_ptr<VellumEngine::Component> TouchTrigger::Clone() const {
    auto copy = std::make_shared<TouchTrigger>();
    CopySettingsTo(*copy);
    return copy;
}

void TouchTrigger::OnDestory() {
    _upCB.Release();
    _target = {};
    _lastEventData.reset();
    _doubleClick.Release();
    _clickCB.Release();
    _downCB.Release();
    _isHasClick = false;
    CancelInvoke("clickHandler");
}

}  // namespace Quillbase
