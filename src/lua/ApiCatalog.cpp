/*
 * Records what registration makes visible to scripts and prints it as a text listing. Members go
 * to the class begun last, so BeginClass must come before the members it owns; while recording is
 * off, the Add calls leave the catalog as it is. Types are kept as function pointers and become
 * text only when Dump walks the lists in the order they were filled.
 */
#include "lua/ApiCatalog.h"

#include <algorithm>

namespace QuillLua {

void ApiCatalog::AddModule(const std::string& path) {
    if (!recording_) return;
    // A module registered again keeps its first place in the list.
    if (std::find(modules_.begin(), modules_.end(), path) == modules_.end()) modules_.push_back(path);
}

void ApiCatalog::BeginClass(const std::string& fullName, const std::string& base, bool engine) {
    if (!recording_) return;
    // The lazy mark is copied here, so a later change of the flag does not alter classes already
    // begun.
    classes_.push_back({fullName, base, engine, registeringLazily_, {}});
}

// Finds or adds a member of the last class; callers check that there is one. Name and kind
// identify it, so overloads gather as forms of one member, and isStatic stays as first given.
// Adding another member may invalidate the reference, so callers use it at once.
ApiCatalog::Member& ApiCatalog::MemberNamed(const std::string& name, Kind kind, bool isStatic) {
    auto& members = classes_.back().members;
    for (Member& m : members)
        if (m.name == name && m.kind == kind) return m;
    members.push_back({name, kind, isStatic, false, {}, {}});
    return members.back();
}

void ApiCatalog::AddForm(const std::string& name, Kind kind, bool isStatic, Form form) {
    if (!recording_ || classes_.empty()) return;
    MemberNamed(name, kind, isStatic).forms.push_back(form);
}

void ApiCatalog::AddProperty(const std::string& name, bool isStatic, bool writable, Form getter) {
    if (!recording_ || classes_.empty()) return;
    Member& m = MemberNamed(name, Kind::Property, isStatic);
    m.writable = writable;
    // Assigned, not appended: a property registered again has its getter replaced, and Dump reads
    // just the first form.
    m.forms = {getter};
}

void ApiCatalog::AddConstant(const std::string& name, std::string value) {
    if (!recording_ || classes_.empty()) return;
    MemberNamed(name, Kind::Constant, true).value = std::move(value);
}

void ApiCatalog::AddFunction(const std::string& fullName, const std::string& form) {
    if (!recording_) return;
    functions_.emplace_back(fullName, form);
}

void ApiCatalog::AddLazyClass(const std::string& fullName) {
    if (recording_) lazyClasses_.push_back(fullName);
}

namespace {

// "args 1-3 (string[, number, function?]) -> nil": the parameters a call may leave out
// are in brackets. skip drops the object itself of an instance member.
std::string FormText(const ApiCatalog::Form& form, int skip) {
    std::vector<std::string> types = form.parameterTypes ? form.parameterTypes() : std::vector<std::string>{};
    // The min keeps the erase in range when the form names fewer types than skip, as when
    // parameterTypes is null.
    types.erase(types.begin(), types.begin() + std::min<size_t>(size_t(skip), types.size()));
    // With skip 1, a form taking 2 to 4 arguments prints "args 1-3"; the max with 0 keeps a count
    // from going negative.
    const int minArgs = std::max(0, form.minArgs - skip), maxArgs = std::max(0, form.maxArgs - skip);
    std::string text = "args " + std::to_string(minArgs);
    if (maxArgs != minArgs) text += "-" + std::to_string(maxArgs);
    text += " (";
    for (size_t i = 0; i < types.size(); ++i) {
        // The bracket opens at the first parameter past the required ones: three types give "a[,
        // b, c]" with minArgs 1 and "[a, b, c]" with minArgs 0.
        if (int(i) == minArgs) text += i == 0 ? "[" : "[, ";
        else if (i > 0) text += ", ";
        text += types[i];
    }
    // Holds exactly when the loop opened a bracket, so the two stay paired.
    if (minArgs < int(types.size())) text += "]";
    text += ")";
    if (form.resultType) text += " -> " + form.resultType();
    return text;
}

}  // namespace

std::string ApiCatalog::Dump() const {
    std::string out =
        "# The script API as the registry holds it, one line each:\n"
        "#   module PATH\n"
        "#   function FULL.NAME args N[-M] (TYPES) -> RESULT\n"
        "#   class FULL.NAME [: BASE] [engine] [first-use]\n"
        "#     constructor New args N[-M] (TYPES) -> RESULT      one line per form\n"
        "#     method NAME static|instance args N[-M] (TYPES) -> RESULT\n"
        "#     property NAME static|instance TYPE read-only|writable\n"
        "#     constant NAME = VALUE\n"
        "# Instance members are called on an object (obj:name(...)), their counts leave the object\n"
        "# out; parameters in brackets may be left out; \"?\" accepts nil; \"engine\" classes are weak\n"
        "# handles to engine objects; \"first-use\" classes are registered when a script names them.\n";
    for (const std::string& module : modules_) out += "module " + module + "\n";
    for (const auto& [name, form] : functions_) out += "function " + name + " " + form + "\n";
    for (const Class& c : classes_) {
        out += "class " + c.fullName;
        if (!c.base.empty()) out += " : " + c.base;
        if (c.engine) out += " engine";
        if (c.lazy) out += " first-use";
        out += "\n";
        for (const Member& m : c.members) {
            // Static members and constructors have no object in front of their arguments, so
            // nothing is dropped for them.
            const int skip = m.isStatic || m.kind == Kind::Constructor ? 0 : 1;
            const std::string scope = m.isStatic ? " static " : " instance ";
            switch (m.kind) {
                case Kind::Constructor:
                    for (const Form& f : m.forms) out += "  constructor " + m.name + " " + FormText(f, 0) + "\n";
                    break;
                case Kind::Method:
                    for (const Form& f : m.forms) out += "  method " + m.name + scope + FormText(f, skip) + "\n";
                    break;
                case Kind::Property: {
                    const Form& getter = m.forms.front();
                    out += "  property " + m.name + scope + (getter.resultType ? getter.resultType() : "value") +
                           (m.writable ? " writable" : " read-only") + "\n";
                    break;
                }
                case Kind::Constant: out += "  constant " + m.name + " = " + m.value + "\n"; break;
            }
        }
    }
    return out;
}

}  // namespace QuillLua
