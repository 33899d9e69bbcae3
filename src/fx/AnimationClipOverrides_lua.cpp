// Script face of the clip override list: AnimationClipOverrides (global module).
#include <memory>
#include <string>

#include "engine/animation/AnimationClip.h"
#include "fx/AnimationClipOverrides.h"
#include "lua/LuaBinder.h"

namespace Quillbase {

namespace {
using Overrides = AnimationClipOverrides;
using Clip = std::shared_ptr<VellumEngine::AnimationClip>;

// Shared by both indexer functions, for a missing list as well as for GuardedCall.
const char kIndexerError[] = "invalid arguments to method: AnimationClipOverrides.this";

// The list travels as the first upvalue of the closures made in MakeIndexer, not as a call
// argument.
Overrides& IndexerTarget(lua_State* L) {
    auto list = QuillLua::ArgType<std::shared_ptr<Overrides>>::Get(L, lua_upvalueindex(1));
    if (!list) throw QuillLua::LuaError(kIndexerError);
    return *list;
}

// list.this[name] and list.this[name] = clip: the indexer, read and written with a name.
int IndexerGet(lua_State* L) {
    return QuillLua::GuardedCall(L, kIndexerError, [L] {
        // Lua passes the indexer table itself in slot 1, so the name is in slot 2.
        QuillLua::ArgType<Clip>::Push(L, IndexerTarget(L).Get(QuillLua::GetChecked<std::string>(L, 2)));
        return 1;
    });
}

int IndexerSet(lua_State* L) {
    return QuillLua::GuardedCall(L, kIndexerError, [L] {
        // Slot 2 holds the name and slot 3 the clip. A name that matches no pair changes nothing
        // and raises no error.
        IndexerTarget(L).Set(QuillLua::GetChecked<std::string>(L, 2), QuillLua::GetChecked<Clip>(L, 3));
        return 0;
    });
}

// Builds an empty table whose metatable leads to the list. The table must stay empty, since Lua
// calls __index and __newindex only for keys that are absent.
QuillLua::LuaValue MakeIndexer(const std::shared_ptr<Overrides>& list) {
    lua_State* L = QuillLua::CallingState::Current();
    lua_newtable(L);
    lua_createtable(L, 0, 2);
    QuillLua::ArgType<std::shared_ptr<Overrides>>::Push(L, list);
    // Each closure takes one value off the stack as its upvalue, so the list is needed twice.
    lua_pushvalue(L, -1);
    lua_pushcclosure(L, IndexerSet, 1);
    // The stack is now table, metatable, list, closure, which puts the metatable at -3. Below, the
    // second closure has used up the list, so the metatable is at -2.
    lua_setfield(L, -3, "__newindex");
    lua_pushcclosure(L, IndexerGet, 1);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    // The value is taken from the stack top before the pop removes the table.
    QuillLua::LuaValue indexer(L, -1);
    lua_pop(L, 1);
    return indexer;
}

// Bounds check for GetKey and GetValue. The reference points into the list's pairs and must be
// used before the list changes.
const VellumEngine::AnimationClipPairList::Pair& PairAt(const Overrides& list, int index) {
    if (index < 0 || size_t(index) >= list.pairs.size()) throw QuillLua::LuaError("index " + std::to_string(index) + " is out of range");
    return list.pairs[size_t(index)];
}
}  // namespace

// Scripts reach a pair by name through get_Item, set_Item or "this", which builds a new indexer
// table at each read, or by position through GetKey and GetValue. Add does not look for an
// existing name, so a second pair with the same name is found only by position.
void RegisterAnimationClipOverrides(QuillLua::LuaBinder& b) {
    // The base list's members are repeated here: this class is registered before the
    // engine's modules, so it cannot take them over from its base class.
    b.Class<Overrides, VellumEngine::AnimationClipPairList>("AnimationClipOverrides")
        .Constructor([](int capacity) { return std::make_shared<Overrides>(capacity); })
        .Method("get_Item", [](Overrides& o, std::string name) { return o.Get(name); })
        .Method("set_Item", [](Overrides& o, std::string name, Clip value) { o.Set(name, value); })
        .Property("this", [](std::shared_ptr<Overrides> o) { return MakeIndexer(o); })
        .Property("Count", [](Overrides& o) { return int(o.pairs.size()); })
        .Method("Add", [](Overrides& o, Clip key, Clip value) { o.pairs.emplace_back(key, value); })
        .Method("Clear", [](Overrides& o) { o.pairs.clear(); })
        .Method("GetKey", [](Overrides& o, int i) { return PairAt(o, i).first; })
        .Method("GetValue", [](Overrides& o, int i) { return PairAt(o, i).second; })
        .End();
}

}  // namespace Quillbase
