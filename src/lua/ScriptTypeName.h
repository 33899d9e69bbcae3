#pragma once
// The script-side name of a native parameter or result type, for the API reference:
// "number", "string", "boolean", "function", "any", "Bytes", "int64", a math table
// ("Vector3"), a list ("{number}"), a registered class by its full name; a trailing "?"
// where nil is accepted. A LuaType<T> of its own may name itself with kScriptName.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "lua/LuaTypes.h"

namespace QuillLua {

// Declared ahead because ScriptTypeName uses it, while its specializations call ScriptTypeName in
// turn.
template <class T>
struct ScriptTypeNameOf;

template <class T>
std::string ScriptTypeName() {
    // Without the stripping, const std::string& would match no string case.
    return ScriptTypeNameOf<std::remove_cv_t<std::remove_reference_t<T>>>::Get();
}

template <class T>
std::string ScriptClassName() {
    // Read when the name is asked for, so a class whose fullName is still empty is listed as
    // "object".
    const std::string& name = ClassInfoOf<std::remove_cv_t<T>>().fullName;
    return name.empty() ? "object" : name;
}

template <class T>
struct ScriptTypeNameOf {
    static std::string Get() {
        // A name given by LuaType comes first and overrides the cases below. The tests for bool
        // and int64 must stay ahead of is_arithmetic, which is true for both and would call them
        // "number".
        if constexpr (requires { LuaType<T>::kScriptName; }) return LuaType<T>::kScriptName;
        else if constexpr (std::is_void_v<T>) return "nil";
        else if constexpr (std::is_same_v<T, bool>) return "boolean";
        else if constexpr (std::is_same_v<T, std::int64_t>) return "int64";
        else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) return "number";
        else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, const char*> ||
                           std::is_same_v<T, std::string_view>)
            return "string";
        else if constexpr (std::is_same_v<T, LuaFunction>) return "function";
        else if constexpr (std::is_same_v<T, LuaValue>) return "any";
        else if constexpr (std::is_same_v<T, VellumEngine::Vector2>) return "Vector2";
        else if constexpr (std::is_same_v<T, VellumEngine::Vector3>) return "Vector3";
        else if constexpr (std::is_same_v<T, VellumEngine::Vector4>) return "Vector4";
        else if constexpr (std::is_same_v<T, VellumEngine::Color>) return "Color";
        else if constexpr (std::is_same_v<T, VellumEngine::Rect>) return "Rect";
        else if constexpr (std::is_class_v<T>) return ScriptClassName<T>();
        else return "value";
    }
};
template <class T>
struct ScriptTypeNameOf<std::optional<T>> {
    // The inner name is built first: std::optional<float> becomes "number?".
    static std::string Get() { return ScriptTypeName<T>() + "?"; }
};
template <class T>
struct ScriptTypeNameOf<std::vector<T>> {
    // Nests with the other forms: std::vector<std::vector<int>> becomes "{{number}}".
    static std::string Get() { return "{" + ScriptTypeName<T>() + "}"; }
};
template <class T>
struct ScriptTypeNameOf<T*> {
    static std::string Get() { return ScriptClassName<T>() + "?"; }
};
template <class T>
struct ScriptTypeNameOf<std::shared_ptr<T>> {
    static std::string Get() { return ScriptClassName<T>() + "?"; }
};
template <>
struct ScriptTypeNameOf<VellumEngine::BytesPtr> {
    static std::string Get() { return "Bytes"; }
};
template <>
struct ScriptTypeNameOf<VellumEngine::BytesView> {
    static std::string Get() { return "Bytes"; }
};
template <class T>
struct ScriptTypeNameOf<VellumEngine::Handle<T>> {
    static std::string Get() { return ScriptClassName<T>() + "?"; }
};

}  // namespace QuillLua
