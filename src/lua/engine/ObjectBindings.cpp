// Objects: Object, GameObject, Component, Transform, RectTransform, Behaviour, Prefab.
#include "engine/Behaviour.h"
#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/Transform.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/RectTransform.h"
#include "lua/LuaBinder.h"
#include "lua/engine/AreaBindings.h"

namespace QuillLua {

// A class table passed by a script (GameObject:AddComponent(VellumEngine.UI.Image)).
struct ScriptClass {
    // The helpers below dereference this without a test, so it must be non-null by the time they
    // run.
    const ClassInfo* info = nullptr;
};

// Lets bound functions take a ScriptClass parameter straight from the Lua stack. Check and Get use
// the same lookup, so a value that passes Check gives a non-null info in Get.
template <>
struct LuaType<ScriptClass> {
    // ScriptTypeNameOf looks for this member before its other cases, so the API reference shows
    // "class" for such parameters.
    static constexpr const char* kScriptName = "class";
    static bool Check(lua_State* L, int i) { return LuaBinder::ClassOfTable(L, i) != nullptr; }
    static ScriptClass Get(lua_State* L, int i) { return {LuaBinder::ClassOfTable(L, i)}; }
};

namespace {
using namespace VellumEngine;

// The wanted type is known only at run time, so the search hands GameObject a predicate built on
// the class's isInstance instead of a template argument.
Component* FindComponent(const GameObject& go, const ScriptClass& cls) {
    // A class without an instance test can match nothing, so the script gets nil and not an error.
    if (!cls.info->isInstance) return nullptr;
    return go.GetComponent([&](const Component* c) { return cls.info->isInstance(c); });
}

// Depth-first search: the object's own components come first, then each child's whole subtree in
// sibling order. If child 0 has a matching grandchild and child 1 matches itself, the one under
// child 0 is returned.
Component* FindInChildren(const GameObject& go, const ScriptClass& cls) {
    // An inactive object ends the search of its branch, and a search started on an inactive object
    // finds nothing.
    if (!go.activeInHierarchy()) return nullptr;
    if (Component* c = FindComponent(go, cls)) return c;
    // The child count is read again on each pass, and the first match ends the loop at every level
    // of the recursion.
    for (int i = 0; i < go.transform()->childCount(); ++i)
        if (Component* c = FindInChildren(*go.transform()->GetChild(i)->gameObject(), cls)) return c;
    return nullptr;
}

// Attaches a component through the class's addTo function, which returns the new component as its
// base type.
Component* AddComponentOf(GameObject& go, const ScriptClass& cls) {
    // Classes with no addTo function end here, and the error names the class so that the script's
    // author sees which one was refused.
    if (!cls.info->addTo) throw LuaError("AddComponent: " + cls.info->fullName + " cannot be added by scripts");
    return cls.info->addTo(go);
}
}  // namespace

void RegisterEngineObjects(LuaBinder& b) {
    b.Class<Object>("Object")
        .Property("name", [](Object& o) { return o.name(); }, [](Object& o, std::string n) { o.setName(std::move(n)); })
        .Method("GetInstanceID", [](Object& o) { return o.GetInstanceID(); })
        .StaticMethod("Destroy", Defaults(1), [](Object* o, std::optional<float> delay) { Object::Destroy(o, delay.value_or(0)); })
        .StaticMethod("DontDestroyOnLoad", [](Object* o) { Object::DontDestroyOnLoad(o); })
        .StaticMethod("Instantiate", [](Object* original) { return Object::Instantiate(original); })
        .StaticMethod("IsNull", [](Object* o) { return o == nullptr; })
        .End();

    b.Class<GameObject, Object>("GameObject")
        .Constructor(Defaults(1), [](std::optional<std::string> name) { return GameObject::Create(name.value_or("New Game Object")); })
        .StaticMethod("Find", [](std::string name) { return GameObject::Find(name); })
        .Property("transform", [](GameObject& g) { return g.transform(); })
        .Property("activeSelf", [](GameObject& g) { return g.activeSelf(); })
        .Property("activeInHierarchy", [](GameObject& g) { return g.activeInHierarchy(); })
        .Property("tag", [](GameObject& g) { return g.tag; }, [](GameObject& g, std::string t) { g.tag = std::move(t); })
        .Property("layer", [](GameObject& g) { return g.layer; }, [](GameObject& g, int l) { g.layer = l; })
        .Property("gameObject", [](GameObject& g) { return &g; })
        .StaticMethod("CreatePrimitive", [](PrimitiveType type) { return MeshRenderer::CreatePrimitive(type); })
        .Method("SetActive", [](GameObject& g, bool active) { g.SetActive(active); })
        .Method("AddComponent", [](GameObject& g, ScriptClass cls) { return AddComponentOf(g, cls); })
        .Method("GetComponent", [](GameObject& g, ScriptClass cls) { return FindComponent(g, cls); })
        .Method("GetComponentInChildren", [](GameObject& g, ScriptClass cls) { return FindInChildren(g, cls); })
        .Method("SendMessage", Defaults(1), [](GameObject& g, std::string method, std::optional<std::string> arg) {
            g.SendMessage(method, arg.value_or(""));
        })
        .End();

    b.Class<Component, Object>("Component")
        .Property("gameObject", [](Component& c) { return c.gameObject(); })
        .Property("transform", [](Component& c) { return c.transform(); })
        .Method("GetComponent", [](Component& c, ScriptClass cls) { return FindComponent(*c.gameObject(), cls); })
        .End();

    b.Class<Transform, Component>("Transform")
        .Property("parent", [](Transform& t) { return t.parent(); }, [](Transform& t, Transform* p) { t.SetParent(p); })
        .Property("root", [](Transform& t) { return t.root(); })
        .Property("childCount", [](Transform& t) { return t.childCount(); })
        // The vectors a game reads and writes most; their accessors only do arithmetic (Leaf).
        .Property("position", Leaf{}, [](Transform& t) { return t.position(); }, [](Transform& t, Vector3 v) { t.setPosition(v); })
        .Property("localPosition", Leaf{}, [](Transform& t) { return t.localPosition(); },
                  [](Transform& t, Vector3 v) { t.setLocalPosition(v); })
        .Property("eulerAngles", Leaf{}, [](Transform& t) { return t.eulerAngles(); },
                  [](Transform& t, Vector3 v) { t.setEulerAngles(v); })
        .Property("localEulerAngles", Leaf{}, [](Transform& t) { return t.localEulerAngles(); },
                  [](Transform& t, Vector3 v) { t.setLocalEulerAngles(v); })
        .Property("localScale", Leaf{}, [](Transform& t) { return t.localScale(); },
                  [](Transform& t, Vector3 v) { t.setLocalScale(v); })
        .Method("GetChild", [](Transform& t, int i) { return t.GetChild(i); })
        .Method("Find", [](Transform& t, std::string path) { return t.Find(path); })
        .Method("SetParent", Defaults(1), [](Transform& t, Transform* p, std::optional<bool> stays) { t.SetParent(p, stays.value_or(true)); })
        .Method("GetSiblingIndex", [](Transform& t) { return t.GetSiblingIndex(); })
        .Method("TransformPoint", [](Transform& t, Vector3 v) { return t.TransformPoint(v); })
        .Method("InverseTransformPoint", [](Transform& t, Vector3 v) { return t.InverseTransformPoint(v); })
        .End();

    b.Class<RectTransform, Transform>("RectTransform")
        .Property("anchorMin", [](RectTransform& t) { return t.anchorMin(); }, [](RectTransform& t, Vector2 v) { t.setAnchorMin(v); })
        .Property("anchorMax", [](RectTransform& t) { return t.anchorMax(); }, [](RectTransform& t, Vector2 v) { t.setAnchorMax(v); })
        .Property("pivot", [](RectTransform& t) { return t.pivot(); }, [](RectTransform& t, Vector2 v) { t.setPivot(v); })
        .Property("anchoredPosition", [](RectTransform& t) { return t.anchoredPosition(); },
                  [](RectTransform& t, Vector2 v) { t.setAnchoredPosition(v); })
        .Property("sizeDelta", [](RectTransform& t) { return t.sizeDelta(); }, [](RectTransform& t, Vector2 v) { t.setSizeDelta(v); })
        .Property("rect", [](RectTransform& t) { return t.rect(); })
        .Method("Stretch", [](RectTransform& t) { t.Stretch(); })
        .End();
    // Adding one puts it in place of the element's plain transform.
    ClassInfoOf<RectTransform>().addTo = [](GameObject& go) -> Component* { return RectTransform::Of(go); };

    b.Class<Behaviour, Component>("Behaviour")
        .Property("enabled", [](Behaviour& x) { return x.enabled(); }, [](Behaviour& x, bool e) { x.setEnabled(e); })
        .Property("isActiveAndEnabled", [](Behaviour& x) { return x.isActiveAndEnabled(); })
        .End();

    b.Class<Prefab, Object>("Prefab").End();
}

}  // namespace QuillLua
