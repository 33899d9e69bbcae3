#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace VellumEngine {
class Object;
class Component;
class GameObject;
}  // namespace VellumEngine

namespace QuillLua {

// What native code knows of one script-visible class (shared by every VM).
struct ClassInfo {
    std::string fullName;  // "GameLib.socket.ByteArray"; bare name in the global module
    const ClassInfo* base = nullptr;
    void* (*toBase)(void*) = nullptr;  // plain classes: this class's pointer -> base's pointer
    bool engine = false;               // engine objects cross as weak handles
    bool (*isInstance)(const VellumEngine::Object*) = nullptr;     // engine classes
    VellumEngine::Component* (*addTo)(VellumEngine::GameObject&) = nullptr;  // behaviours scripts may add
    int depth = 0;

    bool IsA(const ClassInfo* other) const {
        for (const ClassInfo* c = this; c; c = c->base)
            if (c == other) return true;
        return false;
    }
};

// Constant-initialised, so that reading it on every call costs no initialisation check.
template <class T>
inline ClassInfo classInfoOf{};

template <class T>
ClassInfo& ClassInfoOf() {
    return classInfoOf<T>;
}

// Every userdata the binding layer makes starts with a tag, so that its kind can be told
// without a metatable lookup.
// Bytes hold a shared buffer; CopiedBytes carry their bytes inside the userdata itself.
enum class UserKind : std::uint32_t { Box = 0x51424f58, Bytes = 0x51425954, CopiedBytes = 0x51424350, Int64 = 0x51493634 };

// A script object: a plain native object owned by the Lua collector, or a weak handle to
// an engine object.
struct Box {
    UserKind kind = UserKind::Box;
    const ClassInfo* cls = nullptr;
    void* ptr = nullptr;                             // plain: the object as cls's type
    std::shared_ptr<void> owner;                     // plain: keeps it alive
    VellumEngine::Object* object = nullptr;          // engine: valid while handle lives
    std::weak_ptr<VellumEngine::Object> handle;      // engine
};

}  // namespace QuillLua
