/*
 * Holds back class registration until a class is asked for. AddGroup and AddClass record which
 * registrar serves which class; RegisterClassOf then reopens the group's module path, runs the
 * registrar for the one class and restores the Lua stack height.
 */
#include "lua/DeferredClasses.h"

#include "lua/LuaBinder.h"
#include "lua/LuaVM.h"

namespace QuillLua {

DeferredClasses::Group* DeferredClasses::AddGroup(Registrar registrar, std::string modulePath) {
    groups_.push_back(Group{registrar, std::move(modulePath)});
    // AddClass stores this pointer, so a group must keep its address while classes refer to it.
    return &groups_.back();
}

void DeferredClasses::AddClass(const ClassInfo* info, const Group* group) { groupOf_[info] = group; }

bool DeferredClasses::RegisterClassOf(LuaVM& vm, const ClassInfo* info) {
    auto it = groupOf_.find(info);
    // Nothing is waiting for this class, which is also the answer once it has been registered
    // here.
    if (it == groupOf_.end()) return false;
    const Group& group = *it->second;
    groupOf_.erase(it);  // before it runs: its base may be registered on the way
    lua_State* L = vm.L();
    const int top = lua_gettop(L);
    {
        LuaBinder binder(vm);
        const std::string& path = group.modulePath;
        // Opens the modules from the outside in: "GameLib.socket" begins "GameLib", then "socket";
        // an empty path begins none.
        for (size_t start = 0; start < path.size();) {
            size_t dot = path.find('.', start);
            if (dot == std::string::npos) dot = path.size();
            binder.BeginModule(path.substr(start, dot - start));
            start = dot + 1;
        }
        binder.RegisterOnly(info);
        vm.catalog().SetRegisteringLazily(true);
        try {
            group.registrar(binder);
        } catch (...) {
            vm.catalog().SetRegisteringLazily(false);
            throw;
        }
        vm.catalog().SetRegisteringLazily(false);
    }  // the binder completes the inheritance of what it registered
    lua_settop(L, top);
    return true;
}

}  // namespace QuillLua
