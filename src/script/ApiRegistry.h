#pragma once

namespace QuillLua {
class LuaVM;
}

namespace Quillbase {

// Places every script-visible class into its module, in the fixed registration order.
class ApiRegistry {
public:
    static void Register(QuillLua::LuaVM& vm);
};

}  // namespace Quillbase
