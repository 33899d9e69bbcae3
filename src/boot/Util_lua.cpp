// Script faces of Quillbase.Util and Quillbase.AppConst.
#include <charconv>
#include <cstdlib>

#include "boot/AppConst.h"
#include "boot/Util.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "lua/LuaBinder.h"

namespace QuillLua {

// Lets a binding take a loosely typed argument: Check decides whether a Lua value is acceptable,
// and Get turns it into the variant that the Util conversions expect. Tables, functions and
// userdata are refused.
template <>
struct LuaType<Quillbase::Util::Convertible> {
    static constexpr const char* kScriptName = "boolean|number|string?";
    static bool Check(lua_State* L, int i) {
        // LUA_TNONE is an argument left out altogether. It is accepted like nil, so Util.Int()
        // gives 0, the same as Util.Int(nil).
        int t = lua_type(L, i);
        return t == LUA_TNIL || t == LUA_TNONE || t == LUA_TBOOLEAN || t == LUA_TNUMBER || t == LUA_TSTRING;
    }
    static Quillbase::Util::Convertible Get(lua_State* L, int i) {
        // Chooses by the value's actual type, since Lua's own conversions would let numbers and
        // numeric texts pass for each other. The text "2.5" therefore stays a text and Int refuses
        // it, while the number 2.5 is rounded to 2.
        switch (lua_type(L, i)) {
            case LUA_TBOOLEAN: return lua_toboolean(L, i) != 0;
            case LUA_TNUMBER: return double(lua_tonumber(L, i));
            case LUA_TSTRING: return LuaType<std::string>::Get(L, i);
            default: return std::monostate{};
        }
    }
};

}  // namespace QuillLua

namespace Quillbase {
namespace {
// Goes through the shortest text that identifies the float, because widening it directly would
// expose its binary error: 2.35 held in 32 bits widens to about 2.3499999, but prints as "2.35"
// and is read back as the double nearest 2.35.
double ShortestDecimal(float v) {
    char buffer[32];
    // to_chars writes no terminator, so the zero that strtod needs is added at the returned end.
    // The shortest form of a float is far below 32 characters, which leaves room for it.
    auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    *end = 0;
    return std::strtod(buffer, nullptr);
}
}  // namespace

using VellumEngine::GameObject;
using VellumEngine::Transform;

void RegisterUtil(QuillLua::LuaBinder& b) {
    using U = Util;
    // Child, Peer and ClearChild are each registered for both a GameObject and a Transform. A null
    // GameObject is passed on as a null Transform, which Util answers with null or by doing
    // nothing.
    b.Class<U>("Util")
        .Constructor([] { return std::make_shared<U>(); })
        .StaticProperty("DataPath", [] { return U::DataPath(); })
        .StaticMethod("AppContentPath", [] { return U::AppContentPath(); })
        .StaticMethod("GetRelativePath", [] { return U::GetRelativePath(); })
        .StaticMethod("AddResSearchPath", [](std::string p) { U::AddResSearchPath(p); })
        .StaticMethod("GetResSearchPath", [](std::string p) { return U::GetResSearchPath(p); })
        .StaticMethod("CheckRuntimeFile", [] { return U::CheckRuntimeFile(); })
        .StaticMethod("CheckEnvironment", [] { return U::CheckEnvironment(); })
        .StaticMethod("Int", [](U::Convertible o) { return U::Int(o); })
        // The 32-bit result crosses as the number its decimal form names (2.35, not 2.3499999).
        .StaticMethod("Float", [](U::Convertible o) { return ShortestDecimal(U::Float(o)); })
        .StaticMethod("Long", [](U::Convertible o) { return U::Long(o); })
        .StaticMethod("Random", [](float min, float max) { return U::Random(min, max); })
        .StaticMethod("Uid", [](std::string uid) { return U::Uid(uid); })
        .StaticMethod("GetTime", [] { return U::GetTime(); })
        .StaticMethod("Child", [](GameObject* go, std::string s) { return U::Child(go ? go->transform() : nullptr, s); })
        .StaticMethod("Child", [](Transform* t, std::string s) { return U::Child(t, s); })
        .StaticMethod("Peer", [](GameObject* go, std::string s) { return U::Peer(go ? go->transform() : nullptr, s); })
        .StaticMethod("Peer", [](Transform* t, std::string s) { return U::Peer(t, s); })
        .StaticMethod("ClearChild", [](Transform* t) { U::ClearChild(t); })
        .StaticMethod("ClearChild", [](GameObject* go) { U::ClearChild(go ? go->transform() : nullptr); })
        .StaticMethod("md5", [](std::string s) { return U::md5(s); })
        .StaticMethod("md5file", [](std::string f) { return U::md5file(f); })
        .StaticMethod("GetFileText", [](std::string p) { return U::GetFileText(p); })
        .StaticProperty("NetAvailable", [] { return U::NetAvailable(); })
        .StaticProperty("IsWifi", [] { return U::IsWifi(); })
        .StaticMethod("Log", [](std::string s) { U::Log(s); })
        .StaticMethod("LogWarning", [](std::string s) { U::LogWarning(s); })
        .StaticMethod("LogError", [](std::string s) { U::LogError(s); })
        .End();
}

void RegisterAppConst(QuillLua::LuaBinder& b) {
    using A = AppConst;
    // Makes a getter and setter pair for one static string. Capturing the address is sound because
    // the field lives as long as the process, and both closures work on the live value.
    auto text = [](std::string* field) {
        return std::make_pair([field] { return *field; }, [field](std::string v) { *field = std::move(v); });
    };
    // A script that changes Version should do so before the first use of a path built from it:
    // Util keeps the computed path, and ResetCaches is not among the functions registered above.
    auto [getVersion, setVersion] = text(&A::Version);
    auto [getLua, setLua] = text(&A::PcLuaPath);
    auto [getRes, setRes] = text(&A::PcResPath);
    auto [getPc, setPc] = text(&A::PcQuillbase);
    // Constants are fixed at registration, while the properties are read at each access. The flags
    // cross as 1 or 0, and Lua treats 0 as true, so scripts must compare them with 1.
    b.Class<A>("AppConst")
        .Constructor([] { return std::make_shared<A>(); })
        .Constant("DebugMode", A::DebugMode ? 1 : 0)
        .Constant("PlayerMode", A::PlayerMode)
        .Constant("LuaByteMode", A::LuaByteMode ? 1 : 0)
        .Constant("LuaBundleMode", A::LuaBundleMode ? 1 : 0)
        .Constant("TimerInterval", A::TimerInterval)
        .Constant("GameFrameRate", A::GameFrameRate)
        .Constant("AppName", std::string(A::AppName))
        .Constant("LuaTempDir", std::string(A::LuaTempDir))
        .Constant("AppPrefix", std::string(A::AppPrefix))
        .Constant("ExtName", std::string(A::ExtName))
        .Constant("AssetDir", std::string(A::AssetDir))
        .StaticProperty("FrameworkRoot", [] { return A::FrameworkRoot(); })
        .StaticProperty("Version", getVersion, setVersion)
        .StaticProperty("PcLuaPath", getLua, setLua)
        .StaticProperty("PcResPath", getRes, setRes)
        .StaticProperty("PcQuillbase", getPc, setPc)
        .End();
}

}  // namespace Quillbase
