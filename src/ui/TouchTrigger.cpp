/*
 * Passes pointer events on to script functions and tells single clicks from double ones by means
 * of a delayed call. Down and up go straight through Relay. A click is reported at once when no
 * double-click callback is set; otherwise it waits, with _isHasClick raised and its event in
 * _lastEventData, until a second click or clickHandler settles it. Both outcomes call the script
 * first and then, when not swallowing, give the event to HandOn.
 */
#include "ui/TouchTrigger.h"

#include <vector>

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
    if (!_doubleClick) {
        SingleClick(e);
        return;
    }
    _lastEventData = e;
    if (_isHasClick) {
        // Without this the first click would be reported as a single one too. With clicks at 0 s
        // and 0.1 s, the call due at 0.25 s is dropped and one double click is reported; a third
        // click at 0.2 s starts a new wait.
        CancelInvoke("clickHandler");
        _isHasClick = false;
        DoubleClick(e);
    } else {
        _isHasClick = true;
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
    std::vector<RaycastResult> results;
    system->RaycastAll(*e, results);
    VellumEngine::GameObject* hit = e->pointerCurrentRaycast.gameObject.get();
    for (const RaycastResult& r : results) {
        VellumEngine::GameObject* other = r.gameObject.get();
        // Never back to the relay itself: an event made by a script has no raycast of its
        // own, and the click would come round again without end.
        if (!other || other == hit || other == gameObject()) continue;
        // The first other element ends the search, whether or not it handles clicks.
        EventSystem::Execute<PointerClickHandler>(other, [&](PointerClickHandler& h) { h.OnPointerClick(e); });
        return;
    }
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
