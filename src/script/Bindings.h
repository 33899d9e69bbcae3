#pragma once
// Registration functions of the script faces (the *_lua.cpp files), called by the API
// registry in its fixed order.

namespace QuillLua {
class LuaBinder;
}

namespace GameLib::hostLua {
void RegisterHostLuaDelegate(QuillLua::LuaBinder& b);
}
