#pragma once
#include <deque>
#include <string>
#include <unordered_map>

namespace QuillLua {

class LuaBinder;
class LuaVM;
struct ClassInfo;

// Classes whose registration waits until a script first names one or native code first
// hands one to a script: most runs use a small part of the script API, and registering
// all of it costs about a millisecond at every start. A group is one registrar function
// and the module it runs in; registering a class runs its group's registrar with the
// binder skipping every other class.
class DeferredClasses {
public:
    using Registrar = void (*)(LuaBinder&);
    struct Group {
        Registrar registrar = nullptr;
        std::string modulePath;  // "VellumEngine.UI"; empty for the global module
    };

    Group* AddGroup(Registrar registrar, std::string modulePath);
    void AddClass(const ClassInfo* info, const Group* group);
    bool Waiting(const ClassInfo* info) const { return groupOf_.count(info) != 0; }

    // Registers info if it waits; false when it does not.
    bool RegisterClassOf(LuaVM& vm, const ClassInfo* info);

private:
    std::deque<Group> groups_;  // stable addresses
    std::unordered_map<const ClassInfo*, const Group*> groupOf_;
};

}  // namespace QuillLua
