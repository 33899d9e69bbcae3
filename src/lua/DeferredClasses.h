#pragma once
#include <deque>
#include <string>
#include <unordered_map>

namespace QuillLua {

class LuaBinder;
class LuaVM;
struct ClassInfo;

// Classes whose registration waits until a script first names one of them or native code
// first hands one to a script: most runs use a small part of the script API, and
// registering all of it costs about a millisecond at every start. A group is one
// registrar function and the module it runs in; the first use of any of its classes
// registers all of them.
class DeferredClasses {
public:
    using Registrar = void (*)(LuaBinder&);
    struct Group {
        Registrar registrar = nullptr;
        std::string modulePath;  // "VellumEngine.UI"; empty for the global module
        bool registered = false;
    };

    Group* AddGroup(Registrar registrar, std::string modulePath);
    void AddClass(const ClassInfo* info, Group* group);
    bool Waiting(const ClassInfo* info) const;

    // Registers the group that holds info; false when info waits for nothing.
    bool RegisterClassOf(LuaVM& vm, const ClassInfo* info);
    static void Register(LuaVM& vm, Group& group);

private:
    std::deque<Group> groups_;  // stable addresses: module tables refer to them
    std::unordered_map<const ClassInfo*, Group*> groupOf_;
};

}  // namespace QuillLua
