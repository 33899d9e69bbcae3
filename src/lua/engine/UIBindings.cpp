// UI (module VellumEngine.UI): enumerations, Canvas, CanvasScaler, GraphicRaycaster,
// Graphic, Image, RawImage, Text, Button, ScrollRect, RectMask2D, Mask; the event system (module
// VellumEngine.EventSystems) and the UI's event objects (module VellumEngine.Events).
#include "engine/Behaviour.h"
#include "engine/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "lua/EngineBindings.h"
#include "lua/LuaBinder.h"
#include "lua/engine/AreaBindings.h"
#include "lua/ScriptCallback.h"

namespace QuillLua {
namespace {
using namespace VellumEngine;
using namespace VellumEngine::UI;

// A script listener is found again by its function.
class ScriptListenerKey : public ListenerKey {
public:
    // The handle is taken by value and moved into the member, so a caller that is done with its
    // own can give it away.
    explicit ScriptListenerKey(LuaFunction f) : function(std::move(f)) {}
    // Two handles can be different C++ objects and still refer to one Lua function, so the
    // comparison is made on the Lua values. A key of another ListenerKey class fails the cast and
    // counts as different.
    bool Same(const ListenerKey& other) const override {
        auto* o = dynamic_cast<const ScriptListenerKey*>(&other);
        lua_State* L = function.state();
        // Values can be compared on one stack only when both belong to the same state, so a handle
        // without a state, or with a different one, matches nothing.
        if (!o || !L || o->function.state() != L) return false;
        // The chain below stops at the first failure and may leave no, one or two values pushed.
        // Restoring the saved top covers each of these cases.
        int top = lua_gettop(L);
        // Raw equality is identity. Writing the same function body twice gives two closures that
        // do not match, so a script must keep the function it added in order to remove it later.
        bool same = function.Push(L) && o->function.Push(L) && lua_rawequal(L, -1, -2);
        lua_settop(L, top);
        return same;
    }
    LuaFunction function;
};

// Args sets the whole signature of an event class: what its listeners receive and what Invoke
// expects from the script. Listeners are stored as C++ closures, which cannot be compared, so
// AddListener stores a key beside each one and RemoveListener builds a temporary key for the
// search.
template <class... Args>
void RegisterEvent(LuaBinder& b, const char* name) {
    using E = UIEvent<Args...>;
    // Each argument list makes E a distinct C++ type, so every instantiation registers a class of
    // its own under the given name. Scripts can construct events as well as use those that belong
    // to UI components.
    b.Class<E>(name)
        .Constructor([] { return std::make_shared<E>(); })
        .Method("AddListener",
                [](E& e, LuaFunction f) {
                    // A nil function is dropped here, so it adds no entry that would fail on
                    // Invoke.
                    if (!f) return;
                    // The function is held twice, once in the closure that calls it and once in
                    // the key that finds it. The call goes through CallReporting, with a text that
                    // says where the function was called from.
                    e.AddListener([f](Args... a) { CallReporting(f, "a UI event listener", a...); },
                                  std::make_shared<ScriptListenerKey>(f));
                })
        .Method("RemoveListener", [](E& e, LuaFunction f) { e.RemoveListener(ScriptListenerKey(std::move(f))); })
        .Method("RemoveAllListeners", [](E& e) { e.RemoveAllListeners(); })
        .Method("Invoke", [](E& e, Args... a) { e.Invoke(a...); })
        .Property("listenerCount", [](E& e) { return e.listenerCount(); })
        .End();
}

// T selects the class being registered and has no part in the numbers, which are plain ints from
// the list. They have to agree with the C++ enumerators by hand.
template <class T>
void Enum(LuaBinder& b, const char* name, std::initializer_list<std::pair<const char*, int>> values) {
    // The builder is kept in a variable because a loop cannot extend a call chain; End follows
    // after the last constant, as it does in the chained form.
    auto c = b.Class<T>(name);
    for (const auto& [n, v] : values) c.Constant(n, v);
    c.End();
}
}  // namespace

void RegisterEngineUI(LuaBinder& b) {
    Enum<RenderMode>(b, "RenderMode", {{"ScreenSpaceOverlay", 0}, {"ScreenSpaceCamera", 1}, {"WorldSpace", 2}});
    Enum<TextAnchor>(b, "TextAnchor",
                     {{"UpperLeft", 0}, {"UpperCenter", 1}, {"UpperRight", 2}, {"MiddleLeft", 3}, {"MiddleCenter", 4},
                      {"MiddleRight", 5}, {"LowerLeft", 6}, {"LowerCenter", 7}, {"LowerRight", 8}});
    Enum<HorizontalWrapMode>(b, "HorizontalWrapMode", {{"Wrap", 0}, {"Overflow", 1}});
    Enum<VerticalWrapMode>(b, "VerticalWrapMode", {{"Truncate", 0}, {"Overflow", 1}});
    Enum<FontStyle>(b, "FontStyle", {{"Normal", 0}, {"Bold", 1}, {"Italic", 2}, {"BoldAndItalic", 3}});

    b.Class<Canvas, Behaviour>("Canvas")
        .Field("sortingOrder", &Canvas::sortingOrder)
        .Property("renderMode", [](Canvas& c) { return c.renderMode; }, [](Canvas& c, RenderMode m) { c.renderMode = m; })
        .Property("worldCamera", [](Canvas& c) { return c.worldCamera(); }, [](Canvas& c, Camera* camera) { c.setWorldCamera(camera); })
        .Field("planeDistance", &Canvas::planeDistance)
        .Property("scaleFactor", [](Canvas& c) { return c.scaleFactor(); })
        .Property("isRootCanvas", [](Canvas& c) { return c.isRootCanvas(); })
        .Addable()
        .End();
    b.Class<CanvasScaler, Behaviour>("CanvasScaler")
        .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight)
        .Field("referenceResolution", &CanvasScaler::referenceResolution)
        .Addable()
        .End();
    b.Class<GraphicRaycaster, Behaviour>("GraphicRaycaster").Addable().End();
    b.Class<Graphic, Behaviour>("Graphic")
        .Property("color", [](Graphic& g) { return g.color(); }, [](Graphic& g, Color c) { g.setColor(c); })
        .Field("raycastTarget", &Graphic::raycastTarget)
        .Property("rectTransform", [](Graphic& g) { return g.rectTransform(); })
        .Property("canvas", [](Graphic& g) { return g.canvas(); })
        .Property("depth", [](Graphic& g) { return g.depth(); })
        .Property("vertexCount", [](Graphic& g) { return g.mesh().vertexCount(); })
        .Method("SetVerticesDirty", [](Graphic& g) { g.SetVerticesDirty(); })
        .Method("Rebuild", [](Graphic& g) { g.Rebuild(); })
        .End();
    b.Class<Image, Graphic>("Image").Field("sprite", &Image::sprite).Addable().End();
    b.Class<RawImage, Graphic>("RawImage")
        .Property("texture", [](RawImage& r) { return r.texture().get(); },
                  [](RawImage& r, Texture* t) {
                      r.setTexture(t ? std::static_pointer_cast<Texture>(t->shared_from_this()) : nullptr);
                  })
        .Property("uvRect", [](RawImage& r) { return r.uvRect(); }, [](RawImage& r, Rect uv) { r.setUvRect(uv); })
        .Addable()
        .End();
    b.Class<RectMask2D, Behaviour>("RectMask2D").Addable().End();
    b.Class<Mask, Behaviour>("Mask")
        .Property("showMaskGraphic", [](Mask& m) { return m.showMaskGraphic(); }, [](Mask& m, bool show) { m.setShowMaskGraphic(show); })
        .Addable()
        .End();
    b.Class<Text, Graphic>("Text")
        .Property("text", [](Text& t) { return t.text(); }, [](Text& t, std::string s) { t.setText(std::move(s)); })
        .Property("fontSize", [](Text& t) { return t.fontSize(); }, [](Text& t, int s) { t.setFontSize(s); })
        .Property("fontStyle", [](Text& t) { return t.fontStyle(); }, [](Text& t, FontStyle s) { t.setFontStyle(s); })
        .Property("supportRichText", [](Text& t) { return t.supportRichText(); }, [](Text& t, bool on) { t.setSupportRichText(on); })
        .Property("alignment", [](Text& t) { return t.alignment(); }, [](Text& t, TextAnchor a) { t.setAlignment(a); })
        .Property("horizontalOverflow", [](Text& t) { return t.horizontalOverflow(); },
                  [](Text& t, HorizontalWrapMode m) { t.setHorizontalOverflow(m); })
        .Property("verticalOverflow", [](Text& t) { return t.verticalOverflow(); },
                  [](Text& t, VerticalWrapMode m) { t.setVerticalOverflow(m); })
        .Property("lineSpacing", [](Text& t) { return t.lineSpacing(); }, [](Text& t, float s) { t.setLineSpacing(s); })
        .Property("pixelsPerUnit", [](Text& t) { return t.pixelsPerUnit(); })
        .Property("preferredWidth", [](Text& t) { return t.preferredWidth(); })
        .Property("preferredHeight", [](Text& t) { return t.preferredHeight(); })
        .Addable()
        .End();
    b.Class<Button, Behaviour>("Button")
        .Field("interactable", &Button::interactable)
        .Field("onClick", &Button::onClick)
        .Addable()
        .End();
    b.Class<ScrollRect, Behaviour>("ScrollRect")
        .Property("content", [](ScrollRect& s) { return s.content(); }, [](ScrollRect& s, RectTransform* c) { s.setContent(c); })
        .Property("viewport", [](ScrollRect& s) { return s.viewport(); }, [](ScrollRect& s, RectTransform* v) { s.setViewport(v); })
        .Field("horizontal", &ScrollRect::horizontal)
        .Field("vertical", &ScrollRect::vertical)
        .Field("inertia", &ScrollRect::inertia)
        .Field("decelerationRate", &ScrollRect::decelerationRate)
        .Field("velocity", &ScrollRect::velocity)
        .Field("onValueChanged", &ScrollRect::onValueChanged)
        .Property("horizontalNormalizedPosition", [](ScrollRect& s) { return s.horizontalNormalizedPosition(); },
                  [](ScrollRect& s, float v) { s.setHorizontalNormalizedPosition(v); })
        .Property("verticalNormalizedPosition", [](ScrollRect& s) { return s.verticalNormalizedPosition(); },
                  [](ScrollRect& s, float v) { s.setVerticalNormalizedPosition(v); })
        .Addable()
        .End();
}

void RegisterEventSystemClasses(LuaBinder& b) {
    // A hit is read-only for scripts. The game object is kept in a handle, and get() turns it into
    // the plain pointer that the binder takes.
    b.Class<RaycastResult>("RaycastResult")
        .Property("gameObject", [](RaycastResult& r) { return r.gameObject.get(); })
        .Property("depth", [](RaycastResult& r) { return r.depth; })
        .Property("sortingOrder", [](RaycastResult& r) { return r.sortingOrder; })
        .Property("screenPosition", [](RaycastResult& r) { return r.screenPosition; })
        .Property("isValid", [](RaycastResult& r) { return r.isValid(); })
        .End();
    // The constructor accepts one optional argument and ignores it, so PointerEventData() and
    // PointerEventData(x) build the same empty event. Scripts may set the positions and click
    // data; the press and drag targets are read-only. Each read of a raycast property returns a
    // new copy, so an object read earlier does not follow later changes of the event.
    b.Class<PointerEventData>("PointerEventData")
        .Constructor(Defaults(1), [](std::optional<LuaValue>) { return std::make_shared<PointerEventData>(); })
        .Field("position", &PointerEventData::position)
        .Field("pressPosition", &PointerEventData::pressPosition)
        .Field("delta", &PointerEventData::delta)
        .Field("clickCount", &PointerEventData::clickCount)
        .Field("clickTime", &PointerEventData::clickTime)
        .Property("dragging", [](PointerEventData& e) { return e.dragging; })
        .Property("pointerPress", [](PointerEventData& e) { return e.pointerPress.get(); })
        .Property("rawPointerPress", [](PointerEventData& e) { return e.rawPointerPress.get(); })
        .Property("pointerDrag", [](PointerEventData& e) { return e.pointerDrag.get(); })
        .Property("pressEventCamera", [](PointerEventData& e) { return e.pressEventCamera.get(); })
        .Property("pointerCurrentRaycast", [](PointerEventData& e) { return std::make_shared<RaycastResult>(e.pointerCurrentRaycast); })
        .Property("pointerPressRaycast", [](PointerEventData& e) { return std::make_shared<RaycastResult>(e.pointerPressRaycast); })
        .End();
    b.Class<EventSystem, Behaviour>("EventSystem")
        .StaticProperty("current", [] { return EventSystem::current(); })
        .Field("pixelDragThreshold", &EventSystem::pixelDragThreshold)
        .Method("RaycastAll",
                [](EventSystem& s, std::shared_ptr<PointerEventData> e) {
                    // Without an event the raycast is skipped and the script receives an empty
                    // list instead of an error.
                    std::vector<RaycastResult> hits;
                    if (e) s.RaycastAll(*e, hits);
                    // Scripts get just the objects, in the order RaycastAll left the hits: the
                    // third hit becomes the third entry. Depth and sorting order are dropped here.
                    std::vector<GameObject*> objects;
                    for (const auto& h : hits) objects.push_back(h.gameObject.get());
                    return objects;
                })
        .Addable()
        .End();
}

void RegisterUIEventClasses(LuaBinder& b) {
    // The empty argument list gives an event whose listeners are called with no arguments. An
    // event with another signature needs its own line here before scripts can use it.
    RegisterEvent<>(b, "UIEvent");
    RegisterEvent<int>(b, "UIEventInt");
    RegisterEvent<Vector2>(b, "UIEventVector2");
}

}  // namespace QuillLua
