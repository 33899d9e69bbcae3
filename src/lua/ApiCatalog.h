#pragma once
#include <string>
#include <utility>
#include <vector>

namespace QuillLua {

// What a VM's registration put where, kept for `quillbase --dump-api`: modules in their
// registration order, classes with their members, each method form with its argument
// counts and types. Filled by LuaBinder while recording is on (for the API reference, not
// at a game's start); costs nothing on calls.
class ApiCatalog {
public:
    // Process-wide: VMs made while it is on fill their catalog and register every class at
    // once (none waits for its first use, so the catalog holds them all, in order).
    static void SetRecording(bool on) { recording_ = on; }
    static bool recording() { return recording_; }

    // Names of a form's parameters and result; computed when asked, after every class
    // has its full name.
    struct Form {
        int minArgs = 0, maxArgs = 0;
        std::vector<std::string> (*parameterTypes)() = nullptr;
        std::string (*resultType)() = nullptr;
    };
    enum class Kind { Constructor, Method, Property, Constant };
    struct Member {
        std::string name;
        Kind kind = Kind::Method;
        bool isStatic = false;
        bool writable = false;     // properties
        std::vector<Form> forms;   // methods: every form; properties: the getter
        std::string value;         // constants, in script form
    };
    struct Class {
        std::string fullName, base;
        bool engine = false, lazy = false;
        std::vector<Member> members;
    };

    void AddModule(const std::string& path);
    void BeginClass(const std::string& fullName, const std::string& base, bool engine);
    void AddForm(const std::string& name, Kind kind, bool isStatic, Form form);
    void AddProperty(const std::string& name, bool isStatic, bool writable, Form getter);
    void AddConstant(const std::string& name, std::string value);
    // A plain function of a module, set without the class machinery.
    void AddFunction(const std::string& fullName, const std::string& form);
    // A class registered only when a script first names it.
    void AddLazyClass(const std::string& fullName);
    // Classes begun while set are marked as registered on first use.
    void SetRegisteringLazily(bool lazily) { registeringLazily_ = lazily; }

    const std::vector<std::string>& modules() const { return modules_; }
    const std::vector<Class>& classes() const { return classes_; }
    const std::vector<std::string>& lazyClasses() const { return lazyClasses_; }

    // One line per module, class and member (the format is told at the top of the text).
    std::string Dump() const;

private:
    Member& MemberNamed(const std::string& name, Kind kind, bool isStatic);

    std::vector<std::string> modules_;
    std::vector<Class> classes_;
    std::vector<std::string> lazyClasses_;
    std::vector<std::pair<std::string, std::string>> functions_;  // full name, form
    bool registeringLazily_ = false;
    static inline bool recording_ = false;
};

}  // namespace QuillLua
